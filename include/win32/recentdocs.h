#pragma once
// The desktop's list of recently used documents: the freedesktop recently-used bookmark file
// ($XDG_DATA_HOME/recently-used.xbel, else ~/.local/share/recently-used.xbel), which file
// choosers and desktop menus read.
#include "win32/types.h"

#define SHARD_PIDL 0x00000001
#define SHARD_PATHA 0x00000002
#define SHARD_PATHW 0x00000003
#define SHARD_PATH SHARD_PATHA

extern "C" {
// SHARD_PATHA: adds the document (or refreshes its entry, counting this program's use); a null
// pv empties the list. The file is rewritten whole beside itself and renamed over, under a lock,
// so other programs reading or adding at the same time see a whole list.
MARVANE_API void WINAPI SHAddToRecentDocs(UINT uFlags, LPCVOID pv);
}
