// Item identifier lists of the shell's name space.
#include "shell_ids.h"
#include "win32/com.h"
#include "win32/shell.h"

#include <cctype>
#include <cstring>

namespace marvane::files {
std::string HomeDir();
}

namespace marvane::shell {

namespace {
constexpr size_t kMaxIds = 4096;
}

bool IdTexts(const ITEMIDLIST* pidl, std::vector<std::string>& texts) {
    texts.clear();
    if (!pidl)
        return false;
    const BYTE* p = reinterpret_cast<const BYTE*>(pidl);
    for (;;) {
        WORD cb;
        std::memcpy(&cb, p, sizeof cb);
        if (cb == 0)
            return true;
        if (cb <= sizeof(WORD) || texts.size() >= kMaxIds)
            return false;
        const char* s = reinterpret_cast<const char*>(p + sizeof(WORD));
        size_t room = cb - sizeof(WORD);
        size_t n = strnlen(s, room);
        if (n == room)
            return false;
        texts.emplace_back(s, n);
        p += cb;
    }
}

ITEMIDLIST* MakeIdList(const std::vector<std::string>& texts) {
    size_t total = sizeof(WORD);
    for (const std::string& t : texts) {
        if (t.size() + 1 + sizeof(WORD) > 0xFFFF)
            return nullptr;
        total += sizeof(WORD) + t.size() + 1;
    }
    auto* mem = static_cast<BYTE*>(CoTaskMemAlloc(total));
    if (!mem)
        return nullptr;
    BYTE* p = mem;
    for (const std::string& t : texts) {
        WORD cb = WORD(sizeof(WORD) + t.size() + 1);
        std::memcpy(p, &cb, sizeof cb);
        std::memcpy(p + sizeof cb, t.c_str(), t.size() + 1);
        p += cb;
    }
    WORD end = 0;
    std::memcpy(p, &end, sizeof end);
    return reinterpret_cast<ITEMIDLIST*>(mem);
}

namespace {
bool Absolute(const std::string& t) {
    return (!t.empty() && (t[0] == '/' || t[0] == '\\')) ||
           (t.size() >= 2 && t[1] == ':' && std::isalpha(static_cast<unsigned char>(t[0])));
}
} // namespace

std::string PathOfIds(const std::string& base, const std::vector<std::string>& texts) {
    std::string path = base;
    for (const std::string& t : texts) {
        if (Absolute(t))
            path = t;
        else if (path.empty())
            path = DesktopPath() + "/" + t;
        else
            path += (path.back() == '/' ? "" : "/") + t;
    }
    return path;
}

std::string DesktopPath() {
    char buf[MAX_PATH];
    if (SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, buf) != S_OK)
        return files::HomeDir(); // no desktop folder: the user's home stands for it
    return buf;
}

} // namespace marvane::shell
