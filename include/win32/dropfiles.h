#pragma once
// Files dropped on windows: WM_DROPFILES carries an HDROP, a global memory block in the
// documented DROPFILES layout (the point, then the names one after another, each ended by a 0,
// the list by a second 0). Names are host paths. Windows that accept files
// (DragAcceptFiles, WS_EX_ACCEPTFILES) receive the drops of the X11 backend and of
// MarvaneInjectDropFiles.
#include "win32/memory.h"
#include "win32/user.h"

#ifndef WM_DROPFILES
#define WM_DROPFILES 0x0233
#endif

MARVANE_DECLARE_HANDLE(HDROP);

typedef struct _DROPFILES {
    DWORD pFiles; // offset of the file list from the start of the block
    POINT pt;     // drop point, client coordinates of the window (or window coordinates if fNC)
    BOOL fNC;     // the point is in the non-client area
    BOOL fWide;   // names are wide characters
} DROPFILES, *LPDROPFILES;

extern "C" {
MARVANE_API void WINAPI DragAcceptFiles(HWND hWnd, BOOL fAccept);
// iFile 0xFFFFFFFF: the number of files. A null buffer: the length of the name without its 0.
// Otherwise copies at most cch - 1 characters and returns how many were copied.
MARVANE_API UINT WINAPI DragQueryFileA(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch);
// The drop point; TRUE when it is in the client area.
MARVANE_API BOOL WINAPI DragQueryPoint(HDROP hDrop, POINT* ppt);
MARVANE_API void WINAPI DragFinish(HDROP hDrop);

// Builds the HDROP of a drop at a screen point for the window under it that takes files (the
// window itself or its nearest ancestor): a window with a registered drop target gets, on the
// thread that registered it, DragEnter with a CF_HDROP data object and then Drop (or DragLeave
// when it takes none of copy, move, link); a window that accepts files gets WM_DROPFILES.
// Both are posted. FALSE when no window takes files.
MARVANE_API BOOL WINAPI MarvaneInjectDropFiles(int x, int y, const char* const* paths, UINT count);
}

#define DragQueryFile DragQueryFileA
