#pragma once
// Translation of the paths callers write (drive letters, UNC names, either separator) into host
// paths.
#include "win32/types.h"

#include <string>

namespace marvane::paths {

inline bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Translates path into a host path. Returns false and sets *error (a Win32 code) when the path is
// null, too long (MAX_PATH characters or more), on an unmapped drive or share, or a device name.
//   X:... -> the folder of drive X (C: is "/", others MARVANE_DRIVE_X)
//   \\server\share\... -> MARVANE_SHARE_server_share
//   anything else -> the same text with every '\' turned into '/'
bool ToNative(const char* path, std::string& native, DWORD* error);
// The same for names that have no length limit on this platform (module file names).
bool ToNativeAnyLength(const char* path, std::string& native, DWORD* error);

// The host folder of drive letter (A-Z, either case), or empty when the letter is unmapped.
std::string DriveRoot(char letter);

// True for \\.\ device names (ports).
bool IsDeviceName(const char* path);

} // namespace marvane::paths
