#include "log/log_folders.h"

#include "CFichier.h"

namespace marvane::log {
namespace {

// A path from a root (a separator first) or with a drive letter. The folder check takes every
// path relative to the current directory; such a path names no folder there, and its folders
// must not be made below the current directory.
bool IsAbsolute(const char* p) {
    const bool letter = (p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z');
    return p[0] == '/' || p[0] == '\\' || (letter && p[1] == ':');
}

} // namespace

void EnsureFolderOfFile(const char* path) {
    if (path && !IsAbsolute(path))
        CFichier::VerifiePathRelatifVersFichier(path, true);
}

} // namespace marvane::log
