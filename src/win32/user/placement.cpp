// GetWindowPlacement and SetWindowPlacement over the normal rectangle the window system keeps.
#include "user_internal.h"
#include "win32/winhelpers.h"

using namespace marvane::user;

extern "C" {

// Fills in the placement under the tree lock. The length must match the structure size exactly, or
// the call fails before the window is looked up.
BOOL WINAPI GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* wp) {
    if (!wp || wp->length != sizeof(WINDOWPLACEMENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Lock l(TreeLock());
    Wnd* w = FindOrFail(hWnd);
    if (!w)
        return FALSE;
    bool min = w->style & WS_MINIMIZE, max = w->style & WS_MAXIMIZE;
    wp->flags = min && w->restoreMaximized ? WPF_RESTORETOMAXIMIZED : 0;
    wp->showCmd = min ? SW_SHOWMINIMIZED : max ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    wp->ptMinPosition = POINT{-1, -1};
    wp->ptMaxPosition = POINT{-1, -1};
    // The stored rectangle counts only while the window is minimized or maximized; otherwise, or
    // when none was stored, the current one is returned.
    wp->rcNormalPosition = (min || max) && w->hasNormal ? w->normalRect : w->rect;
    return TRUE;
}

BOOL WINAPI SetWindowPlacement(HWND hWnd, const WINDOWPLACEMENT* wp) {
    if (!wp || wp->length != sizeof(WINDOWPLACEMENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const RECT& r = wp->rcNormalPosition;
    bool normal;
    {
        Lock l(TreeLock());
        Wnd* w = FindOrFail(hWnd);
        if (!w)
            return FALSE;
        normal = !(w->style & (WS_MINIMIZE | WS_MAXIMIZE));
        w->normalRect = r;
        w->hasNormal = true;
        w->restoreMaximized = (wp->flags & WPF_RESTORETOMAXIMIZED) != 0;
    }
    // Runs after the lock is released. A minimized or maximized window only has its stored
    // rectangle replaced. For a normal one, {10, 20, 310, 220} becomes position 10, 20 and size
    // 300 by 200.
    if (normal)
        SetWindowPos(hWnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    // ShowWindow is skipped only when a normal, already visible window is asked to be normal.
    if (wp->showCmd != SW_SHOWNORMAL || !normal)
        ShowWindow(hWnd, static_cast<int>(wp->showCmd));
    else if (!IsWindowVisible(hWnd))
        ShowWindow(hWnd, SW_SHOWNORMAL);
    return TRUE;
}

} // extern "C"
