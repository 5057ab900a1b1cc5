// The current folder, the well-known folders and full path names.
#include "file_common.h"
#include "paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace marvane::files;

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : std::string();
}

std::string Home() {
    std::string h = Env("HOME");
    if (h.empty()) {
        if (const struct passwd* pw = getpwuid(getuid()))
            h = pw->pw_dir ? pw->pw_dir : "";
    }
    return h.empty() ? "/" : h;
}

bool CurrentDir(std::string& out) {
    std::vector<char> buf(4096);
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE)
            return false;
        buf.resize(buf.size() * 2);
    }
    out = buf.data();
    return true;
}

// Removes "." and ".." components and doubled separators of an absolute host path.
std::string Normalize(const std::string& abs) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < abs.size()) {
        size_t j = abs.find('/', i);
        if (j == std::string::npos)
            j = abs.size();
        std::string part = abs.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (const auto& p : parts) {
        out.push_back('/');
        out.append(p);
    }
    if (out.empty())
        out.assign(1, '/');
    else if (!abs.empty() && abs.back() == '/')
        out.push_back('/');
    return out;
}

} // namespace

namespace marvane::files {
std::string WindowsDir() {
    std::string d = Env("MARVANE_WINDOWS_DIR");
    if (d.empty())
        d = Env("XDG_CONFIG_HOME");
    if (d.empty())
        d = Home() + "/.config";
    return d;
}
std::string HomeDir() {
    return Home();
}
} // namespace marvane::files

extern "C" {

DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
    std::string cwd;
    if (!CurrentDir(cwd)) {
        SetLastError(ErrnoToWin32(errno, "."));
        return 0;
    }
    SetLastError(ERROR_SUCCESS);
    return CopyOut(cwd, lpBuffer, nBufferLength);
}

BOOL WINAPI SetCurrentDirectoryA(LPCSTR lpPathName) {
    std::string native;
    if (!Native(lpPathName, native))
        return FALSE;
    struct stat st;
    if (stat(native.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    if (::chdir(native.c_str()) != 0) {
        DWORD e = ErrnoToWin32(errno, native);
        SetLastError(e == ERROR_FILE_NOT_FOUND ? ERROR_FILE_NOT_FOUND : e);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) {
    std::string d = Env("MARVANE_SYSTEM_DIR");
    SetLastError(ERROR_SUCCESS);
    return CopyOut(d.empty() ? "/etc" : d, lpBuffer, uSize);
}

UINT WINAPI GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) {
    SetLastError(ERROR_SUCCESS);
    return CopyOut(WindowsDir(), lpBuffer, uSize);
}

DWORD WINAPI GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) {
    std::string d = Env("TMPDIR");
    if (d.empty())
        d = Env("TMP");
    if (d.empty())
        d = Env("TEMP");
    if (d.empty())
        d = "/tmp";
    if (d.back() != '/')
        d += '/';
    SetLastError(ERROR_SUCCESS);
    return CopyOut(d, lpBuffer, nBufferLength);
}

DWORD WINAPI GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer,
                              LPSTR* lpFilePart) {
    if (lpFilePart)
        *lpFilePart = nullptr;
    if (!lpFileName || !*lpFileName) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    std::string native;
    if (!Native(lpFileName, native))
        return 0;
    if (native.empty() || native[0] != '/') {
        std::string cwd;
        if (!CurrentDir(cwd)) {
            SetLastError(ErrnoToWin32(errno, "."));
            return 0;
        }
        native = cwd + "/" + native;
    }
    std::string full = Normalize(native);
    DWORD r = CopyOut(full, lpBuffer, nBufferLength);
    if (r == full.size() && lpFilePart && full.back() != '/')
        *lpFilePart = lpBuffer + full.find_last_of('/') + 1;
    SetLastError(ERROR_SUCCESS);
    return r;
}

// Host names have no short form: both directions hand back the name as written, for an
// existing entry.
static DWORD SameName(LPCSTR in, LPSTR out, DWORD cch) {
    std::string native;
    if (!in) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!Native(in, native))
        return 0;
    struct stat st;
    if (stat(native.c_str(), &st) != 0) {
        FailErrno(native);
        return 0;
    }
    std::string text = in;
    if (out == in && cch > text.size()) {
        SetLastError(ERROR_SUCCESS);
        return static_cast<DWORD>(text.size());
    }
    SetLastError(ERROR_SUCCESS);
    return CopyOut(text, out, cch);
}

DWORD WINAPI GetShortPathNameA(LPCSTR lpszLongPath, LPSTR lpszShortPath, DWORD cchBuffer) {
    return SameName(lpszLongPath, lpszShortPath, cchBuffer);
}

DWORD WINAPI GetLongPathNameA(LPCSTR lpszShortPath, LPSTR lpszLongPath, DWORD cchBuffer) {
    return SameName(lpszShortPath, lpszLongPath, cchBuffer);
}

} // extern "C"
