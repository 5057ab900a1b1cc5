// The window menu of top-level windows: GetSystemMenu, its items' states and its tracking.
// Its commands reach the window as WM_SYSCOMMAND.
#include "menu_internal.h"

namespace marvane::user::menus {

namespace {

// The default items for the window's styles (moving and sizing by keyboard are not offered).
HMENU BuildWindowMenu(DWORD style) {
    HMENU m = CreatePopupMenu();
    if (!m)
        return nullptr;
    bool restore = (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) != 0;
    if (restore)
        AppendMenuA(m, MF_STRING, SC_RESTORE, "&Restore");
    if (style & WS_MINIMIZEBOX)
        AppendMenuA(m, MF_STRING, SC_MINIMIZE, "Mi&nimize");
    if (style & WS_MAXIMIZEBOX)
        AppendMenuA(m, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
    if (restore)
        AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(m, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    return m;
}

// Greys what the window's state does not allow, before the menu is shown.
void UpdateStates(HWND h, HMENU m) {
    bool iconic = IsIconic(h), zoomed = IsZoomed(h);
    auto state = [&](UINT id, bool on) {
        EnableMenuItem(m, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
    };
    state(SC_RESTORE, iconic || zoomed);
    state(SC_MINIMIZE, !iconic);
    state(SC_MAXIMIZE, !zoomed);
    if (GetClassLongPtrA(h, GCL_STYLE) & CS_NOCLOSE)
        state(SC_CLOSE, false);
}

} // namespace

void TrackWindowMenu(HWND h, bool mouse, POINT at) {
    HMENU m = GetSystemMenu(h, FALSE);
    if (!m)
        return;
    if (!mouse) { // below the caption's left end
        RECT wr;
        GetWindowRect(h, &wr);
        RECT in;
        {
            Lock l(TreeLock());
            Wnd* w = marvane::user::Find(h);
            if (!w)
                return;
            in = NcInsets(w->style, w->exStyle);
        }
        at = POINT{wr.left + in.left, wr.top + in.top};
    }
    UpdateStates(h, m);
    UINT cmd = 0;
    TrackPopup(m, TPM_RETURNCMD | TPM_LEFTALIGN | (mouse ? TPM_RIGHTBUTTON : 0), at.x, at.y, h,
               nullptr, true, &cmd);
    if (cmd && IsWindow(h))
        PostMessageA(h, WM_SYSCOMMAND, cmd, mouse ? MAKELPARAM(at.x, at.y) : 0);
}

} // namespace marvane::user::menus

using namespace marvane::user;

extern "C" {

HMENU WINAPI GetSystemMenu(HWND hWnd, BOOL bRevert) {
    DWORD style;
    HMENU old = nullptr;
    {
        Lock l(TreeLock());
        Wnd* w = FindOrFail(hWnd);
        if (!w)
            return nullptr;
        if (w->sysMenu && !menus::Find(w->sysMenu))
            w->sysMenu = nullptr; // destroyed by the caller
        if (bRevert) {
            old = w->sysMenu;
            w->sysMenu = nullptr;
        } else if (w->sysMenu || !(w->style & WS_SYSMENU) || (w->style & WS_CHILD)) {
            SetLastError(ERROR_SUCCESS);
            return w->sysMenu;
        }
        style = w->style;
    }
    if (bRevert) { // back to the default items, made again at the next call
        if (old)
            DestroyMenu(old);
        SetLastError(ERROR_SUCCESS);
        return nullptr;
    }
    HMENU made = menus::BuildWindowMenu(style);
    HMENU mine = made;
    {
        Lock l(TreeLock());
        Wnd* w = Find(hWnd);
        if (!w || w->sysMenu) // gone, or made meanwhile by another thread
            mine = w ? w->sysMenu : nullptr;
        else
            w->sysMenu = made;
    }
    if (mine != made && made)
        DestroyMenu(made);
    SetLastError(ERROR_SUCCESS);
    return mine;
}

} // extern "C"
