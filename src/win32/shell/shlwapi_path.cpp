// Path helpers of the shell (PathFindFileNameA, PathMatchSpecA, PathCombineA, ...).
#include "win32/shlwapi.h"

#include "../kernel/file_common.h"
#include "win32/errors.h"
#include "win32/files.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

bool IsSep(char c) {
    return c == '\\' || c == '/';
}

// The separator that a path uses: '/' for a path with '/' only, '\' otherwise.
char SepOf(const std::string& path) {
    return path.find('/') != std::string::npos && path.find('\\') == std::string::npos ? '/' : '\\';
}

bool HasDrive(const char* p) {
    return ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':';
}

// Length of the root: "X:\" 3, "X:" 2, "\\server\share\" to its end, "\" or "/" 1, else 0.
size_t RootLength(const std::string& p) {
    if (p.size() >= 2 && HasDrive(p.c_str()))
        return p.size() >= 3 && IsSep(p[2]) ? 3 : 2;
    if (p.size() >= 2 && IsSep(p[0]) && IsSep(p[1])) {
        size_t i = 2, parts = 0;
        while (i < p.size() && parts < 2) {
            if (IsSep(p[i]))
                parts++;
            i++;
        }
        return i;
    }
    return !p.empty() && IsSep(p[0]) ? 1 : 0;
}

// Writes text into a MAX_PATH buffer; false (buffer unchanged) when it does not fit.
bool Store(LPSTR buf, const std::string& text) {
    if (text.size() >= MAX_PATH) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    std::memcpy(buf, text.c_str(), text.size() + 1);
    return true;
}

std::string Canonical(const std::string& path) {
    size_t root = RootLength(path);
    std::string head = path.substr(0, root);
    char sep = SepOf(path);
    std::vector<std::string> parts;
    std::string part;
    bool trailing = false;
    auto flush = [&](bool last) {
        if (part == ".") {
            trailing = !last;
        } else if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            trailing = !last;
        } else if (!part.empty()) {
            parts.push_back(part);
            trailing = false;
        }
        part.clear();
    };
    for (size_t i = root; i < path.size(); i++) {
        if (IsSep(path[i])) {
            flush(false);
            trailing = true;
        } else {
            part += path[i];
        }
    }
    flush(true);
    std::string out = head;
    for (size_t i = 0; i < parts.size(); i++) {
        if (i)
            out += sep;
        out += parts[i];
    }
    if (trailing && !parts.empty())
        out += sep;
    return out;
}

// The longest start of s, cut between characters, of at most n bytes.
size_t CutAt(const std::string& s, size_t n) {
    if (n >= s.size())
        return s.size();
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

} // namespace

extern "C" {

BOOL WINAPI PathMatchSpecA(LPCSTR pszFile, LPCSTR pszSpec) {
    return PathMatchSpecExA(pszFile, pszSpec, PMSF_MULTIPLE) == S_OK;
}

HRESULT WINAPI PathMatchSpecExA(LPCSTR pszFile, LPCSTR pszSpec, DWORD dwFlags) {
    if (!pszFile || !pszSpec) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return E_INVALIDARG;
    }
    std::string spec = pszSpec;
    std::vector<std::string> patterns;
    if (dwFlags & PMSF_MULTIPLE) {
        size_t at = 0;
        while (at <= spec.size()) {
            size_t end = spec.find(';', at);
            std::string one = spec.substr(at, end == std::string::npos ? end : end - at);
            if (!(dwFlags & PMSF_DONT_STRIP_SPACES))
                one.erase(0, one.find_first_not_of(' ') == std::string::npos
                                 ? one.size()
                                 : one.find_first_not_of(' '));
            if (!one.empty())
                patterns.push_back(one);
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
    } else {
        patterns.push_back(spec);
    }
    SetLastError(ERROR_SUCCESS);
    size_t n = std::strlen(pszFile);
    for (const std::string& p : patterns)
        if (marvane::files::NamePattern(p).Matches(pszFile, n))
            return S_OK;
    return S_FALSE;
}

LPSTR WINAPI PathFindFileNameA(LPCSTR pszPath) {
    if (!pszPath)
        return nullptr;
    const char* name = pszPath;
    for (const char* p = pszPath; *p; p++)
        if ((IsSep(*p) || *p == ':') && p[1] && !IsSep(p[1]))
            name = p + 1;
    return const_cast<LPSTR>(name);
}

LPSTR WINAPI PathFindExtensionA(LPCSTR pszPath) {
    if (!pszPath)
        return nullptr;
    const char* dot = nullptr;
    const char* p = pszPath;
    for (; *p; p++) {
        if (IsSep(*p) || *p == ':')
            dot = nullptr;
        else if (*p == '.')
            dot = p;
    }
    return const_cast<LPSTR>(dot ? dot : p);
}

LPSTR WINAPI PathFindNextComponentA(LPCSTR pszPath) {
    if (!pszPath || !*pszPath)
        return nullptr;
    const char* p = pszPath;
    while (*p && !IsSep(*p))
        p++;
    if (!*p)
        return const_cast<LPSTR>(p);
    return const_cast<LPSTR>(p + 1);
}

BOOL WINAPI PathRemoveFileSpecA(LPSTR pszPath) {
    if (!pszPath)
        return FALSE;
    std::string p = pszPath;
    size_t root = RootLength(p);
    size_t sep = p.find_last_of("\\/");
    std::string out;
    if (sep == std::string::npos || sep < root) {
        // No separator past the root: the root alone stays, or nothing.
        out = p.substr(0, root);
    } else if (sep + 1 == root) {
        out = p.substr(0, root);
    } else {
        out = p.substr(0, sep);
    }
    if (out == p)
        return FALSE;
    std::memcpy(pszPath, out.c_str(), out.size() + 1);
    return TRUE;
}

BOOL WINAPI PathRenameExtensionA(LPSTR pszPath, LPCSTR pszExt) {
    if (!pszPath || !pszExt)
        return FALSE;
    char* ext = PathFindExtensionA(pszPath);
    std::string out(pszPath, (size_t)(ext - pszPath));
    out += pszExt;
    return Store(pszPath, out);
}

void WINAPI PathRemoveExtensionA(LPSTR pszPath) {
    if (pszPath)
        *PathFindExtensionA(pszPath) = '\0';
}

BOOL WINAPI PathAddExtensionA(LPSTR pszPath, LPCSTR pszExt) {
    if (!pszPath)
        return FALSE;
    if (*PathFindExtensionA(pszPath))
        return FALSE;
    return Store(pszPath, std::string(pszPath) + (pszExt ? pszExt : ".exe"));
}

LPSTR WINAPI PathCombineA(LPSTR pszDest, LPCSTR pszDir, LPCSTR pszFile) {
    if (!pszDest || (!pszDir && !pszFile)) {
        if (pszDest)
            pszDest[0] = '\0';
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string dir = pszDir ? pszDir : "";
    std::string file = pszFile ? pszFile : "";
    std::string joined;
    if (file.empty()) {
        joined = dir;
    } else if (dir.empty() || HasDrive(file.c_str()) ||
               (file.size() >= 2 && IsSep(file[0]) && IsSep(file[1]))) {
        joined = file;
    } else if (IsSep(file[0])) {
        // A file from the root of the folder's drive.
        joined = dir.substr(0, RootLength(dir) ? (HasDrive(dir.c_str()) ? 2 : 0) : 0) + file;
    } else {
        joined = dir;
        if (!IsSep(joined.back()))
            joined += SepOf(dir);
        joined += file;
    }
    std::string out = Canonical(joined);
    if (out.empty())
        out = std::string(1, SepOf(joined));
    if (!Store(pszDest, out)) {
        pszDest[0] = '\0';
        return nullptr;
    }
    return pszDest;
}

BOOL WINAPI PathCanonicalizeA(LPSTR pszBuf, LPCSTR pszPath) {
    if (!pszBuf || !pszPath) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string out = Canonical(pszPath);
    if (out.empty() && *pszPath)
        out = std::string(1, SepOf(pszPath));
    return Store(pszBuf, out);
}

BOOL WINAPI PathAppendA(LPSTR pszPath, LPCSTR pszMore) {
    if (!pszPath || !pszMore)
        return FALSE;
    const char* more = pszMore;
    // pszMore is relative to the path even when it starts with a separator.
    if (!(IsSep(more[0]) && IsSep(more[1])))
        while (IsSep(*more))
            more++;
    char buf[MAX_PATH];
    if (!PathCombineA(buf, *pszPath ? pszPath : nullptr, more))
        return FALSE;
    return Store(pszPath, buf);
}

LPSTR WINAPI PathAddBackslashA(LPSTR pszPath) {
    if (!pszPath)
        return nullptr;
    size_t n = std::strlen(pszPath);
    if (n && IsSep(pszPath[n - 1]))
        return pszPath + n;
    if (n + 1 >= MAX_PATH) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nullptr;
    }
    pszPath[n] = SepOf(pszPath);
    pszPath[n + 1] = '\0';
    return pszPath + n + 1;
}

LPSTR WINAPI PathRemoveBackslashA(LPSTR pszPath) {
    if (!pszPath)
        return nullptr;
    size_t n = std::strlen(pszPath);
    if (n && IsSep(pszPath[n - 1]) && !PathIsRootA(pszPath)) {
        pszPath[n - 1] = '\0';
        return pszPath + n - 1;
    }
    return pszPath + n;
}

void WINAPI PathStripPathA(LPSTR pszPath) {
    if (!pszPath)
        return;
    char* name = PathFindFileNameA(pszPath);
    if (name != pszPath)
        std::memmove(pszPath, name, std::strlen(name) + 1);
}

BOOL WINAPI PathStripToRootA(LPSTR pszPath) {
    if (!pszPath)
        return FALSE;
    size_t root = RootLength(pszPath);
    if (!root)
        return FALSE;
    pszPath[root] = '\0';
    return TRUE;
}

BOOL WINAPI PathFileExistsA(LPCSTR pszPath) {
    if (!pszPath || !*pszPath)
        return FALSE;
    return GetFileAttributesA(pszPath) != INVALID_FILE_ATTRIBUTES;
}

BOOL WINAPI PathIsDirectoryA(LPCSTR pszPath) {
    if (!pszPath || !*pszPath)
        return FALSE;
    DWORD a = GetFileAttributesA(pszPath);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) ? FILE_ATTRIBUTE_DIRECTORY
                                                                          : FALSE;
}

BOOL WINAPI PathIsRelativeA(LPCSTR pszPath) {
    if (!pszPath || !*pszPath)
        return TRUE;
    return !(IsSep(pszPath[0]) || HasDrive(pszPath));
}

BOOL WINAPI PathIsRootA(LPCSTR pszPath) {
    if (!pszPath || !*pszPath)
        return FALSE;
    std::string p = pszPath;
    size_t root = RootLength(p);
    // "X:" alone names the drive's current folder, not its root.
    if (!root || (p.size() == 2 && HasDrive(pszPath)))
        return FALSE;
    return root == p.size();
}

BOOL WINAPI PathIsFileSpecA(LPCSTR pszPath) {
    if (!pszPath)
        return FALSE;
    return std::strpbrk(pszPath, "\\/:") == nullptr;
}

BOOL WINAPI PathQuoteSpacesA(LPSTR lpsz) {
    if (!lpsz || !std::strchr(lpsz, ' '))
        return FALSE;
    return Store(lpsz, "\"" + std::string(lpsz) + "\"");
}

void WINAPI PathUnquoteSpacesA(LPSTR lpsz) {
    if (!lpsz)
        return;
    size_t n = std::strlen(lpsz);
    if (n >= 2 && lpsz[0] == '"' && lpsz[n - 1] == '"') {
        std::memmove(lpsz, lpsz + 1, n - 2);
        lpsz[n - 2] = '\0';
    }
}

BOOL WINAPI PathCompactPathExA(LPSTR pszOut, LPCSTR pszSrc, UINT cchMax, DWORD) {
    if (!pszOut || !pszSrc || cchMax == 0)
        return FALSE;
    std::string src = pszSrc, out;
    size_t room = cchMax - 1;
    size_t sep = src.find_last_of("\\/");
    if (src.size() <= room) {
        out = src;
    } else if (sep != std::string::npos && sep + 1 < src.size() && src.size() - sep + 3 <= room) {
        // the start of the folder up to a separator, the ellipsis, then the name with its
        // separator before it
        std::string name = src.substr(sep);
        size_t keep = 0;
        for (size_t i = 0; i < sep; ++i)
            if ((src[i] == '\\' || src[i] == '/') && i + 1 + 3 + name.size() <= room)
                keep = i + 1;
        out = src.substr(0, keep) + "..." + name;
    } else {
        // the name alone (or the whole text, without a separator), cut before an ellipsis
        std::string name = sep == std::string::npos ? src : src.substr(sep + 1);
        if (room <= 3)
            out = std::string(room, '.');
        else
            out = name.substr(0, CutAt(name, room - 3)) + "...";
    }
    std::memcpy(pszOut, out.c_str(), out.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

} // extern "C"
