#include "log/log_folders.h"

namespace {

// A path from a root (a separator first) or with a drive letter. The folder check takes every
// path relative to the current directory; such a path names no folder there, and its folders
// must not be made below the current directory.
bool IsAbsolute(const char* p) {
    const bool letter = (p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z');
    return p[0] == '/' || p[0] == '\\' || (letter && p[1] == ':');
}

} // namespace

#if __has_include("CFichier.h")
#include "CFichier.h"

namespace marvane::log {

void EnsureFolderOfFile(const char* path) {
    if (path && !IsAbsolute(path))
        CFichier::VerifiePathRelatifVersFichier(path, true);
}

} // namespace marvane::log

#else
#include "win32/windows.h"

#include <string>

namespace marvane::log {

// The file object's check, over the system interface: the folder part of the path (before its
// last backslash), below the current directory, created level by level when missing.
void EnsureFolderOfFile(const char* path) {
    if (!path || IsAbsolute(path))
        return;
    const std::string p = path;
    const size_t last = p.rfind('\\');
    if (last == std::string::npos)
        return;
    char cwd[MAX_PATH];
    const DWORD n = GetCurrentDirectoryA(sizeof cwd, cwd);
    if (n == 0 || n >= sizeof cwd)
        return;
    const std::string folder = std::string(cwd) + "\\" + p.substr(0, last);
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return;
    for (size_t i = std::string(cwd).size() + 1; i <= folder.size(); ++i)
        if (i == folder.size() || folder[i] == '\\' || folder[i] == '/')
            CreateDirectoryA(folder.substr(0, i).c_str(), nullptr);
}

} // namespace marvane::log
#endif
