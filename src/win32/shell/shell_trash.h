#pragma once
// The desktop's trash (freedesktop.org layout): files/ holds the items, info/ a .trashinfo
// record of each item's former place and deletion time.
#include "win32/types.h"

#include <string>

namespace marvane::shell {

// Moves the host path native (a file, folder or link, never followed) to the trash of the
// user's data folder when it is on the same file system, else to the trash at the top of its
// own file system. Returns 0 or a Win32 error code; on failure the item stays where it was.
DWORD MoveToTrash(const std::string& native);

// The user's trash folder ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash).
std::string HomeTrash();

} // namespace marvane::shell
