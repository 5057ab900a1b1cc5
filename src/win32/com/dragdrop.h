#pragma once
// Drag and drop inside the system interface: files dropped from outside reach registered drop
// targets through this.
#include "win32/ole.h"

namespace marvane::ole {

// The window that takes a drop at hwnd: hwnd or its nearest ancestor with a registered drop
// target; null when none has one.
HWND DropTargetWindow(HWND hwnd);
// Hands a CF_HDROP block to the drop target of hwnd, on the thread that registered it (posted,
// like WM_DROPFILES): DragEnter, then Drop or DragLeave. Takes the block in every case; false
// when it could not be posted.
bool PostFileDrop(HWND hwnd, POINT screen, HGLOBAL hdrop);

} // namespace marvane::ole
