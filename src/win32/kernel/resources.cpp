// Resource lookup in the tables that modules carry, string loading and version records.
#include "win32/resources.h"
#include "win32/errors.h"
#include "win32/modules.h"

#include "win32/kernel/module_table.h"
#include "win32/kernel/utf8.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

constexpr DWORD kVersionMagic = 0x3152564D; // "MVR1"
constexpr size_t kVersionHeader = 8 + sizeof(VS_FIXEDFILEINFO) + 4 + 4;

// What an HRSRC points at: the bytes of one resource (stored or built on demand).
struct Record {
    const unsigned char* data = nullptr;
    DWORD size = 0;
    std::vector<unsigned char> owned;
};

std::mutex g_mutex;
std::map<std::pair<const void*, uint32_t>, std::unique_ptr<Record>> g_records;
std::unordered_set<const Record*> g_known;

const MARVANE_RESOURCE_TABLE* LookUpTable(HMODULE module) {
    auto fn = reinterpret_cast<MARVANE_RESOURCE_TABLE_FN>(
        marvane::modules::FindSymbol(module, MARVANE_RESOURCE_TABLE_SYMBOL));
    const MARVANE_RESOURCE_TABLE* table = fn != nullptr ? fn() : nullptr;
    return table != nullptr && table->formatVersion == 1 ? table : nullptr;
}

const MARVANE_RESOURCE_TABLE* TableOf(HMODULE module) {
    static const HMODULE selfModule = marvane::modules::Self();
    static const MARVANE_RESOURCE_TABLE* self = LookUpTable(selfModule);
    if (module != nullptr && module == selfModule)
        return self;
    return LookUpTable(module);
}

// A resource type or name: an identifier, or an upper-cased text ("#123" is identifier 123).
struct Key {
    bool isId = true;
    WORD id = 0;
    std::string text;
};

bool ParseKey(LPCSTR s, Key& key) {
    if (s == nullptr)
        return false;
    if (IS_INTRESOURCE(s)) {
        key.isId = true;
        key.id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(s));
        return true;
    }
    if (s[0] == '#' && s[1] != 0) {
        char* end = nullptr;
        unsigned long v = std::strtoul(s + 1, &end, 10);
        if (*end == 0 && v <= 0xFFFF) {
            key.isId = true;
            key.id = static_cast<WORD>(v);
            return true;
        }
    }
    key.isId = false;
    key.text = s;
    for (char& c : key.text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return true;
}

bool Matches(const Key& key, WORD id, const char* text) {
    if (key.isId)
        return text == nullptr && id == key.id;
    return text != nullptr && key.text == text;
}

HRSRC Remember(const void* owner, uint32_t kind, std::vector<unsigned char> bytes,
               const unsigned char* data, DWORD size) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto& slot = g_records[{owner, kind}];
    if (!slot) {
        slot = std::make_unique<Record>();
        slot->owned = std::move(bytes);
        slot->data = data != nullptr ? data : slot->owned.data();
        slot->size = data != nullptr ? size : static_cast<DWORD>(slot->owned.size());
        g_known.insert(slot.get());
    }
    return reinterpret_cast<HRSRC>(slot.get());
}

const Record* Known(HRSRC h) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto* r = reinterpret_cast<const Record*>(h);
    return g_known.count(r) != 0 ? r : nullptr;
}

// Picks the best language among candidates: exact, then neutral request takes the first,
// then the same primary language, then neutral entries.
template <typename T, typename Lang>
const T* PickLanguage(const std::vector<const T*>& found, WORD wanted, bool any, Lang lang) {
    if (found.empty())
        return nullptr;
    if (any)
        return found.front();
    for (const T* e : found)
        if (lang(e) == wanted)
            return e;
    if (wanted == 0)
        return found.front();
    for (const T* e : found)
        if (PRIMARYLANGID(lang(e)) == PRIMARYLANGID(wanted))
            return e;
    for (const T* e : found)
        if (lang(e) == 0)
            return e;
    return nullptr;
}

void PutU16(std::vector<unsigned char>& out, uint32_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void PutU32(std::vector<unsigned char>& out, uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

std::vector<unsigned char> BuildVersionBlob(const MARVANE_RESOURCE_VERSION& v) {
    std::vector<unsigned char> out;
    PutU32(out, kVersionMagic);
    PutU32(out, 0); // total size, patched below
    const uint32_t fixed[13] = {VS_FFI_SIGNATURE,
                                VS_FFI_STRUCVERSION,
                                (uint32_t(v.fileVersion[0]) << 16) | v.fileVersion[1],
                                (uint32_t(v.fileVersion[2]) << 16) | v.fileVersion[3],
                                (uint32_t(v.productVersion[0]) << 16) | v.productVersion[1],
                                (uint32_t(v.productVersion[2]) << 16) | v.productVersion[3],
                                VS_FFI_FILEFLAGSMASK,
                                0,
                                VOS_NT_WINDOWS32,
                                v.fileType,
                                0,
                                0,
                                0};
    for (uint32_t f : fixed)
        PutU32(out, f);
    PutU16(out, v.language);
    PutU16(out, v.codePage);
    PutU32(out, v.stringCount);
    for (DWORD i = 0; i < v.stringCount * 2; ++i) {
        const char* s = v.strings[i];
        out.insert(out.end(), s, s + std::strlen(s) + 1);
    }
    uint32_t total = static_cast<uint32_t>(out.size());
    std::memcpy(out.data() + 4, &total, 4);
    return out;
}

// String tables group identifiers by sixteen: block n + 1 holds identifiers 16n..16n+15, each
// as a 16-bit byte count followed by that many UTF-8 bytes.
HRSRC FindStringBlock(const MARVANE_RESOURCE_TABLE* t, WORD block, WORD lang, bool any) {
    if (block == 0)
        return nullptr;
    std::vector<const MARVANE_RESOURCE_STRING*> found;
    for (DWORD i = 0; i < t->stringCount; ++i)
        if (t->strings[i].id / 16 + 1 == block)
            found.push_back(&t->strings[i]);
    auto langOf = [](const MARVANE_RESOURCE_STRING* s) { return s->language; };
    const MARVANE_RESOURCE_STRING* pick = PickLanguage(found, lang, any, langOf);
    if (pick == nullptr)
        return nullptr;
    WORD chosen = pick->language;
    std::vector<unsigned char> bytes;
    for (unsigned k = 0; k < 16; ++k) {
        const char* text = "";
        for (const MARVANE_RESOURCE_STRING* s : found)
            if (s->language == chosen && s->id == (block - 1) * 16 + k)
                text = s->text;
        size_t n = std::strlen(text);
        PutU16(bytes, static_cast<uint32_t>(n));
        bytes.insert(bytes.end(), text, text + n);
    }
    return Remember(t, (6u << 16 | block) ^ (uint32_t(chosen) << 20), std::move(bytes), nullptr, 0);
}

HRSRC Find(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD lang, bool any) {
    Key type, name;
    if (!ParseKey(lpType, type) || !ParseKey(lpName, name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const MARVANE_RESOURCE_TABLE* t = TableOf(hModule);
    if (t == nullptr) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    if (type.isId && type.id == 6) {
        bool typePresent = t->stringCount != 0;
        HRSRC h = name.isId ? FindStringBlock(t, name.id, lang, any) : nullptr;
        if (h == nullptr) {
            SetLastError(typePresent ? ERROR_RESOURCE_NAME_NOT_FOUND
                                     : ERROR_RESOURCE_TYPE_NOT_FOUND);
            return nullptr;
        }
        SetLastError(ERROR_SUCCESS);
        return h;
    }
    if (type.isId && type.id == 16 && t->version != nullptr) {
        if (!name.isId || name.id != VS_VERSION_INFO) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
        if (!any && lang != 0 && PRIMARYLANGID(lang) != PRIMARYLANGID(t->version->language)) {
            SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
            return nullptr;
        }
        SetLastError(ERROR_SUCCESS);
        return Remember(t->version, 16, BuildVersionBlob(*t->version), nullptr, 0);
    }
    bool typeSeen = false;
    std::vector<const MARVANE_RESOURCE_ENTRY*> found;
    for (DWORD i = 0; i < t->entryCount; ++i) {
        const MARVANE_RESOURCE_ENTRY& e = t->entries[i];
        if (!Matches(type, e.typeId, e.typeName))
            continue;
        typeSeen = true;
        if (Matches(name, e.nameId, e.name))
            found.push_back(&e);
    }
    auto langOf = [](const MARVANE_RESOURCE_ENTRY* e) { return e->language; };
    const MARVANE_RESOURCE_ENTRY* pick = PickLanguage(found, lang, any, langOf);
    if (pick == nullptr) {
        SetLastError(!typeSeen       ? ERROR_RESOURCE_TYPE_NOT_FOUND
                     : found.empty() ? ERROR_RESOURCE_NAME_NOT_FOUND
                                     : ERROR_RESOURCE_LANG_NOT_FOUND);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return Remember(pick, 0, {}, pick->data, pick->size);
}

// The stored text of string uID, or NULL.
const char* FindString(HMODULE module, UINT uID) {
    const MARVANE_RESOURCE_TABLE* t = TableOf(module);
    if (t == nullptr || uID > 0xFFFF)
        return nullptr;
    for (DWORD i = 0; i < t->stringCount; ++i)
        if (t->strings[i].id == uID)
            return t->strings[i].text; // the first language listed wins
    return nullptr;
}

HMODULE ModuleForFile(LPCSTR name, bool& loaded) {
    loaded = false;
    if (name == nullptr || *name == 0)
        return nullptr;
    HMODULE m = GetModuleHandleA(name);
    if (m == nullptr) {
        m = LoadLibraryA(name);
        loaded = m != nullptr;
    }
    return m;
}

// Copies the version record of a named module; empty when it has none.
std::vector<unsigned char> VersionOf(LPCSTR name, DWORD& error) {
    bool loaded;
    HMODULE m = ModuleForFile(name, loaded);
    if (m == nullptr) {
        error = ERROR_FILE_NOT_FOUND;
        return {};
    }
    std::vector<unsigned char> blob;
    const MARVANE_RESOURCE_TABLE* t = TableOf(m);
    if (t != nullptr && t->version != nullptr)
        blob = BuildVersionBlob(*t->version);
    else
        error = ERROR_RESOURCE_TYPE_NOT_FOUND;
    if (loaded)
        FreeLibrary(m);
    return blob;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

extern "C" {

HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
    return Find(hModule, lpType, lpName, 0, true);
}

HRSRC WINAPI FindResourceExA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD wLanguage) {
    return Find(hModule, lpType, lpName, wLanguage, false);
}

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC hResInfo) {
    const Record* r = Known(hResInfo);
    if (r == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return const_cast<unsigned char*>(r->data);
}

LPVOID WINAPI LockResource(HGLOBAL hResData) {
    SetLastError(ERROR_SUCCESS);
    return hResData;
}

DWORD WINAPI SizeofResource(HMODULE, HRSRC hResInfo) {
    const Record* r = Known(hResInfo);
    if (r == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    SetLastError(ERROR_SUCCESS);
    return r->size;
}

BOOL WINAPI FreeResource(HGLOBAL) {
    // Resources live as long as their module; there is nothing to release.
    SetLastError(ERROR_SUCCESS);
    return FALSE;
}

int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
    if (lpBuffer == nullptr || cchBufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char* text = FindString(reinterpret_cast<HMODULE>(hInstance), uID);
    if (cchBufferMax == 0) {
        *reinterpret_cast<const char**>(lpBuffer) = text;
        if (text == nullptr) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return 0;
        }
        SetLastError(ERROR_SUCCESS);
        return static_cast<int>(std::strlen(text));
    }
    if (text == nullptr) {
        lpBuffer[0] = 0;
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // Copy at most cchBufferMax - 1 bytes, never splitting a character.
    size_t limit = static_cast<size_t>(cchBufferMax) - 1;
    size_t n = 0;
    while (text[n] != 0) {
        size_t len = marvane::utf8::CharLength(text + n);
        if (n + len > limit)
            break;
        n += len;
    }
    std::memcpy(lpBuffer, text, n);
    lpBuffer[n] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<int>(n);
}

DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle) {
    if (lpdwHandle != nullptr)
        *lpdwHandle = 0;
    DWORD error = ERROR_SUCCESS;
    std::vector<unsigned char> blob = VersionOf(lptstrFilename, error);
    if (blob.empty()) {
        SetLastError(error == ERROR_SUCCESS ? ERROR_RESOURCE_TYPE_NOT_FOUND : error);
        return 0;
    }
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(blob.size());
}

BOOL WINAPI GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
    if (lpData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD error = ERROR_SUCCESS;
    std::vector<unsigned char> blob = VersionOf(lptstrFilename, error);
    if (blob.empty()) {
        SetLastError(error == ERROR_SUCCESS ? ERROR_RESOURCE_TYPE_NOT_FOUND : error);
        return FALSE;
    }
    if (dwLen < blob.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(lpData, blob.data(), blob.size());
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen) {
    auto* base = static_cast<const unsigned char*>(pBlock);
    DWORD magic = 0, total = 0;
    if (base != nullptr) {
        std::memcpy(&magic, base, 4);
        std::memcpy(&total, base + 4, 4);
    }
    if (base == nullptr || lpSubBlock == nullptr || lplpBuffer == nullptr ||
        magic != kVersionMagic || total < kVersionHeader) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto answer = [&](const void* p, UINT len) {
        *lplpBuffer = const_cast<void*>(p);
        if (puLen != nullptr)
            *puLen = len;
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    };
    std::string path = lpSubBlock;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    if (path == "\\" || path.empty())
        return answer(base + 8, sizeof(VS_FIXEDFILEINFO));
    const unsigned char* translation = base + 8 + sizeof(VS_FIXEDFILEINFO);
    if (EqualNoCase(path, "\\VarFileInfo\\Translation"))
        return answer(translation, 4);
    const std::string prefix = "\\StringFileInfo\\";
    if (path.size() > prefix.size() + 9 && EqualNoCase(path.substr(0, prefix.size()), prefix) &&
        path[prefix.size() + 8] == '\\') {
        WORD lang, cp;
        std::memcpy(&lang, translation, 2);
        std::memcpy(&cp, translation + 2, 2);
        char expected[9];
        std::snprintf(expected, sizeof expected, "%04x%04x", lang, cp);
        std::string key = path.substr(prefix.size() + 9);
        if (EqualNoCase(path.substr(prefix.size(), 8), expected)) {
            DWORD pairs;
            std::memcpy(&pairs, translation + 4, 4);
            const char* p = reinterpret_cast<const char*>(base + kVersionHeader);
            const char* end = reinterpret_cast<const char*>(base + total);
            for (DWORD i = 0; i < pairs && p < end; ++i) {
                const char* k = p;
                const char* v = k + std::strlen(k) + 1;
                if (v >= end)
                    break;
                p = v + std::strlen(v) + 1;
                if (EqualNoCase(k, key))
                    return answer(v, static_cast<UINT>(std::strlen(v) + 1));
            }
        }
    }
    *lplpBuffer = nullptr;
    if (puLen != nullptr)
        *puLen = 0;
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
}

} // extern "C"
