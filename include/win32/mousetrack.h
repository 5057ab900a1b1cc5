#pragma once
// Mouse tracking: WM_MOUSELEAVE when the cursor leaves a window (its client area, or its
// non-client area with TME_NONCLIENT), WM_MOUSEHOVER when it rests within the hover rectangle for
// the hover time. Each report ends its request, as on Windows; hovering is timed by a thread
// timer of the window's thread, so it follows the test clock.
#include "win32/user.h"

#define TME_HOVER 0x00000001
#define TME_LEAVE 0x00000002
#define TME_NONCLIENT 0x00000010
#define TME_QUERY 0x40000000
#define TME_CANCEL 0x80000000
#define HOVER_DEFAULT 0xFFFFFFFF
#ifndef WM_MOUSEHOVER
#define WM_MOUSEHOVER 0x02A1
#define WM_NCMOUSEHOVER 0x02A0
#define WM_NCMOUSELEAVE 0x02A2
#endif

typedef struct tagTRACKMOUSEEVENT {
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime; // HOVER_DEFAULT: 400 ms
} TRACKMOUSEEVENT, *LPTRACKMOUSEEVENT;

extern "C" {
MARVANE_API BOOL WINAPI TrackMouseEvent(LPTRACKMOUSEEVENT lpEventTrack);
}

namespace marvane::user {
// Called by the window system for every cursor move, with the window under the cursor (null for
// none), whether the point is in its client area, and the point in client coordinates.
void MouseTrackMoved(HWND target, bool client, POINT clientPoint);
} // namespace marvane::user
