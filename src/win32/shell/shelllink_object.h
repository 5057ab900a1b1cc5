#pragma once
// The shell-link component's data, its two file formats and its COM object.
#include "win32/com.h"
#include "win32/shelllink.h"

#include <cstdint>
#include <string>

namespace marvane::shell {

// Everything a shortcut keeps. Texts are UTF-8.
struct LinkData {
    std::string path;        // the target, as the caller gave it (or the local path read)
    std::string networkPath; // read only: the target on its network share, when the file has it
    std::string description;
    std::string relativePath;
    std::string workingDirectory;
    std::string arguments;
    std::string iconLocation;
    int iconIndex = 0;
    WORD hotkey = 0;
    int showCommand = SW_SHOWNORMAL;
    // The target as seen when the shortcut was saved.
    DWORD attributes = 0;
    uint64_t creationTime = 0, accessTime = 0, writeTime = 0; // FILETIME values
    DWORD fileSize = 0;
    DWORD driveType = 0;
    DWORD driveSerial = 0;
    std::string volumeLabel;
};

// The Windows shortcut binary format.
std::string EncodeShortcut(const LinkData& link);
// False (nothing changed in *link) when the bytes are no well-formed shortcut.
bool DecodeShortcut(const unsigned char* data, size_t size, LinkData* link);

// The freedesktop desktop entry.
std::string EncodeDesktopEntry(const LinkData& link);
bool DecodeDesktopEntry(const std::string& text, LinkData* link);

// A new shell-link object with one reference, or null without memory.
IUnknown* NewShellLink();

} // namespace marvane::shell
