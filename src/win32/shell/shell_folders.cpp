// Special folders of the shell, mapped onto the host's well-known places.
#include "win32/files.h"
#include "win32/shell.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace marvane::files {
std::string WindowsDir();
std::string HomeDir();
} // namespace marvane::files

namespace {

// Unset and empty variables look the same to callers, so either one leads to the fallback.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : std::string();
}

// Reads XDG_<key>_DIR from user-dirs.dirs: a line KEY="value" where value may start with $HOME.
std::string XdgUserDir(const char* key) {
    std::string config = Env("XDG_CONFIG_HOME");
    if (config.empty())
        config = marvane::files::HomeDir() + "/.config";
    // If the file cannot be opened the loop below does not run, and the empty result sends the
    // caller to its default.
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line, want = std::string("XDG_") + key + "_DIR=";
    std::string found;
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        // The wanted text includes the equals sign, so a longer key with the same beginning does
        // not match.
        if (line.compare(start, want.size(), want) != 0)
            continue;
        std::string value = line.substr(start + want.size());
        // Trailing spaces and the carriage return of a CRLF line would hide the closing quote from
        // the next test.
        while (!value.empty() && (value.back() == '\r' || value.back() == ' '))
            value.pop_back();
        if (value.size() < 2 || value.front() != '"' || value.back() != '"')
            continue;
        value = value.substr(1, value.size() - 2);
        std::string out;
        for (size_t i = 0; i < value.size(); ++i) {
            // A backslash makes the next character literal, so \" yields a quote. A backslash at
            // the very end is kept.
            if (value[i] == '\\' && i + 1 < value.size())
                out += value[++i];
            else
                out += value[i];
        }
        // $HOME is five characters long, so $HOME/Docs becomes the home folder followed by /Docs.
        // Other values must be absolute or the line is skipped.
        if (out.compare(0, 5, "$HOME") == 0)
            out = marvane::files::HomeDir() + out.substr(5);
        else if (out.empty() || out[0] != '/')
            continue;
        // The search goes on, so the last valid line for the key wins.
        found = out;
    }
    return found;
}

// A MARVANE_ variable comes first where one exists, then the XDG setting for folders that have
// one, then a fixed default. An unknown id gives an empty string, which Resolve reports as an
// invalid parameter.
std::string FolderOf(int csidl) {
    auto pick = [](const char* var, const std::string& fallback) {
        std::string v = Env(var);
        return v.empty() ? fallback : v;
    };
    const std::string home = marvane::files::HomeDir();
    switch (csidl & ~CSIDL_FLAG_MASK) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: {
        std::string v = Env("MARVANE_DESKTOP");
        if (v.empty())
            v = XdgUserDir("DESKTOP");
        return v.empty() ? home + "/Desktop" : v;
    }
    case CSIDL_PERSONAL: {
        std::string v = Env("MARVANE_PERSONAL");
        if (v.empty())
            v = XdgUserDir("DOCUMENTS");
        return v.empty() ? home + "/Documents" : v;
    }
    case CSIDL_LOCAL_APPDATA: {
        std::string v = Env("MARVANE_LOCAL_APPDATA");
        if (v.empty())
            v = Env("XDG_DATA_HOME");
        return v.empty() ? home + "/.local/share" : v;
    }
    case CSIDL_COMMON_APPDATA:
        return pick("MARVANE_COMMON_APPDATA", "/var/lib");
    case CSIDL_PROGRAM_FILES:
        return pick("MARVANE_PROGRAM_FILES", "/opt");
    case CSIDL_PROGRAM_FILESX86:
        return pick("MARVANE_PROGRAM_FILESX86", "/opt");
    case CSIDL_WINDOWS:
        return marvane::files::WindowsDir();
    case CSIDL_SYSTEM:
        return pick("MARVANE_SYSTEM_DIR", "/etc");
    default:
        return std::string();
    }
}

// Creates the folder and its missing parents.
bool MakeFolders(const std::string& path) {
    // Starting at 1 skips the leading slash. "/a/b" creates "/a" when i is 2 and "/a/b" when i is
    // 4; parts that already exist are accepted.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
                return false;
        }
    }
    // EEXIST is also reported for a plain file, so the end result must be checked to be a
    // directory.
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Common work; returns a Win32 error code.
DWORD Resolve(int csidl, bool create, LPSTR pszPath) {
    if (!pszPath)
        return ERROR_INVALID_PARAMETER;
    // Every later failure leaves the caller with an empty string.
    pszPath[0] = '\0';
    std::string folder = FolderOf(csidl);
    if (folder.empty())
        return ERROR_INVALID_PARAMETER;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // The terminator must fit as well, so the caller's buffer needs MAX_PATH bytes. Testing before
    // the folder is created avoids making one whose path could not be returned.
    if (folder.size() >= MAX_PATH)
        return ERROR_FILENAME_EXCED_RANGE;
    struct stat st;
    // A plain file in this place counts as missing. With create set, MakeFolders then fails and
    // the result is ERROR_ACCESS_DENIED.
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (!create)
            return ERROR_FILE_NOT_FOUND;
        if (!MakeFolders(folder))
            return ERROR_ACCESS_DENIED;
    }
    std::memcpy(pszPath, folder.c_str(), folder.size() + 1);
    return ERROR_SUCCESS;
}

} // namespace

extern "C" {

BOOL WINAPI SHGetSpecialFolderPathA(HWND, LPSTR pszPath, int csidl, BOOL fCreate) {
    // Creation can be requested by the argument or by the flag inside csidl. The last error is set
    // on success too, to ERROR_SUCCESS.
    DWORD e = Resolve(csidl, fCreate || (csidl & CSIDL_FLAG_CREATE), pszPath);
    SetLastError(e);
    return e == ERROR_SUCCESS;
}

HRESULT WINAPI SHGetFolderPathA(HWND, int csidl, HANDLE, DWORD dwFlags, LPSTR pszPath) {
    if (dwFlags > SHGFP_TYPE_DEFAULT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return E_INVALIDARG;
    }
    // There is no separate create argument here, so only the flag inside csidl asks for creation.
    DWORD e = Resolve(csidl, (csidl & CSIDL_FLAG_CREATE) != 0, pszPath);
    SetLastError(e);
    if (e == ERROR_SUCCESS)
        return S_OK;
    if (e == ERROR_INVALID_PARAMETER)
        return E_INVALIDARG;
    // A folder that does not exist, for example, becomes 0x80070002.
    return HRESULT_FROM_WIN32(e);
}

// The handle is not examined: the answer is FALSE for any process.
BOOL WINAPI IsWow64Process(HANDLE, PBOOL Wow64Process) {
    if (!Wow64Process) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *Wow64Process = FALSE;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

} // extern "C"
