// The menu bar of top-level windows: layout in the non-client area, painting, hit testing,
// SetMenu/GetMenu/DrawMenuBar and the default handling of menu keys, clicks and context menus.
#include "menu_internal.h"

#include <algorithm>

namespace marvane::user::menus {

namespace {

// Lays out a window's menu bar in rows below the caption and answers painting, hit tests and item
// queries from that one layout, BarLayout, so that they agree on where items are.
// MenuDefWindowProc turns bar clicks and menu keys into WM_SYSCOMMAND, whose handling then starts
// the menu loop. An Alt tap spans several messages, so a per-thread flag carries it from key press
// to release. The handlers and exported functions look up windows under the tree lock and release
// it before they send messages or enter a menu loop.
constexpr int kBarPad = 7; // on each side of a bar item's text

// The bar's area (window coordinates) without its height: left, top and right.
RECT BarFrame(const Wnd* w) {
    RECT in = NcInsets(w->style, w->exStyle);
    int edge = (w->exStyle & WS_EX_CLIENTEDGE) ? 2 : (w->exStyle & WS_EX_STATICEDGE) ? 1 : 0;
    // The left inset includes the client or static edge, which belongs inside the bar: an inset of
    // 5 with WS_EX_CLIENTEDGE leaves a frame of 3.
    int frame = in.left - edge;
    // WS_CAPTION is made of two style bits, so both must be set; a window with only WS_BORDER has
    // no caption.
    int caption = ((w->style & WS_CAPTION) == WS_CAPTION) ? 20 : 0;
    int width = w->rect.right - w->rect.left;
    // A window narrower than its two frames gets an empty span instead of right < left: width 4
    // and frame 3 give 3 to 3.
    return RECT{frame, frame + caption, std::max(frame, width - frame), 0};
}

} // namespace

// Returns one rectangle per item, separators included, so indexes match the menu's item positions.
// Without a bar (null window, no valid menu, or a child, whose menu field is not used as a menu)
// the list is empty and the height 0. A menu without items still takes one row.
std::vector<RECT> BarLayout(Wnd* w, int* height) {
    std::vector<RECT> rects;
    *height = 0;
    if (!w || !w->menu || (w->style & WS_CHILD))
        return rects;
    Menu* m = Find(w->menu);
    if (!m)
        return rects;
    RECT f = BarFrame(w);
    int row = GetSystemMetrics(SM_CYMENU);
    int x = f.left, y = f.top;
    for (const Item& it : m->items) {
        int iw = it.Separator() ? kBarPad : ItemWidth(it) + 2 * kBarPad;
        bool breakHere = (it.type & (MFT_MENUBARBREAK | MFT_MENUBREAK)) != 0;
        // The first item of a row never wraps, so an item wider than the bar cannot leave an empty
        // row. With a span of 3 to 103, items 60 and 50 wide land at 3 to 63 and, one row down, 3
        // to 53.
        if (x > f.left && (breakHere || x + iw > f.right)) {
            x = f.left;
            y += row;
        }
        rects.push_back(RECT{x, y, x + iw, y + row});
        x += iw;
    }
    // Items from the first right-justified one on end at the right of their row.
    for (size_t i = 0; i < m->items.size(); i++) {
        if (!(m->items[i].type & MFT_RIGHTJUSTIFY))
            continue;
        size_t last = i;
        while (last + 1 < rects.size() && rects[last + 1].top == rects[i].top)
            last++;
        // The group moves as a block until its last item touches the right end: a last right of 80
        // in a bar ending at 103 shifts it by 23. A row that is already full or too wide stays
        // put.
        int shift = f.right - rects[last].right;
        for (size_t k = i; k <= last && shift > 0; k++)
            OffsetRect(&rects[k], shift, 0);
        break;
    }
    *height = y + row - f.top;
    return rects;
}

int BarHeight(const Wnd* w) {
    if (!w->menu || (w->style & WS_CHILD))
        return 0;
    int h = 0;
    // The cast is only for the signature; BarLayout does not change the window.
    BarLayout(const_cast<Wnd*>(w), &h);
    return h;
}

// Item rectangles are in window coordinates, so the screen point is first made relative to the
// window's origin. Separators can be returned too, since they have rectangles.
int BarItemAt(Wnd* w, POINT screen) {
    int h;
    std::vector<RECT> rects = BarLayout(w, &h);
    POINT o = ScreenOfWindow(w);
    POINT p{screen.x - o.x, screen.y - o.y};
    for (size_t i = 0; i < rects.size(); i++)
        if (PtInRect(&rects[i], p))
            return (int)i;
    return -1;
}

} // namespace marvane::user::menus

namespace marvane::user {

// Tests the full width of the bar, including the space beside the items, where BarItemAt gives -1.
bool InMenuBar(Wnd* w, POINT screen) {
    if (!w || !w->menu || (w->style & WS_CHILD))
        return false;
    int h;
    menus::BarLayout(w, &h);
    if (!h)
        return false;
    RECT f = menus::BarFrame(w);
    POINT o = ScreenOfWindow(w);
    RECT bar{f.left + o.x, f.top + o.y, f.right + o.x, f.top + h + o.y};
    return PtInRect(&bar, screen) != FALSE;
}

// Returns the height painted, 0 without a bar. Only the background follows rect; the items keep
// their window coordinates, so hdc and rect must use the window's origin as well.
int PaintMenuBarIn(HWND h, HDC hdc, const RECT& rect) {
    menus::Menu copy;
    std::vector<RECT> rects;
    int height = 0;
    {
        Lock l(TreeLock());
        Wnd* w = Find(h);
        if (!w)
            return 0;
        rects = menus::BarLayout(w, &height);
        if (!height)
            return 0;
        // A nonzero height means BarLayout has just found this menu under the same lock, so the
        // pointer is not null. The copy lets painting go on after the lock is released.
        copy = *menus::Find(w->menu);
    }
    int sel = -1;
    bool open = false;
    menus::BarSelection(h, &sel, &open);
    RECT bar{rect.left, rect.top, rect.right, rect.top + height};
    menus::PaintBar(hdc, copy, rects, bar, sel, open);
    return height;
}

void AttachDialogMenu(HWND dlg, HINSTANCE inst, const std::string& name, WORD ordinal) {
    if (name.empty() && !ordinal)
        return;
    HMENU m = LoadMenuA(inst, ordinal ? MAKEINTRESOURCEA(ordinal) : name.c_str());
    if (!m)
        return;
    // The bar takes its rows from the client area, so the window grows by the height lost: a
    // client height of 200 that drops to 180 adds 20 to the window.
    RECT before, after;
    GetClientRect(dlg, &before);
    SetMenu(dlg, m);
    GetClientRect(dlg, &after);
    RECT wr;
    GetWindowRect(dlg, &wr);
    SetWindowPos(dlg, nullptr, 0, 0, wr.right - wr.left,
                 wr.bottom - wr.top + (before.bottom - after.bottom),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {
thread_local bool t_altAlone = false; // Alt pressed and no other key since

HWND RootOf(HWND h) {
    HWND r = GetAncestor(h, GA_ROOT);
    return r ? r : h;
}

bool HasBar(HWND h) {
    Lock l(TreeLock());
    Wnd* w = Find(h);
    return w && !(w->style & WS_CHILD) && menus::Find(w->menu);
}

LPARAM ScreenOfClientPoint(HWND h, LPARAM lp) {
    POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    ClientToScreen(h, &p);
    // Each coordinate is cut to 16 bits and keeps its sign when read back with GET_X_LPARAM, so
    // points left of or above the primary monitor survive.
    return MAKELPARAM((short)p.x, (short)p.y);
}
} // namespace

void menus::CancelAltTap() {
    t_altAlone = false;
}

// Returns true when the message is dealt with and *result is its answer; false leaves it to the
// caller.
bool MenuDefWindowProc(HWND h, UINT m, WPARAM wp, LPARAM lp, LRESULT* result) {
    *result = 0;
    switch (m) {
    case WM_NCHITTEST: {
        Lock l(TreeLock());
        if (InMenuBar(Find(h), POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)})) {
            *result = HTMENU;
            return true;
        }
        return false;
    }
    case WM_NCCALCSIZE: {
        if (!lp)
            return true;
        RECT* r = wp ? &((NCCALCSIZE_PARAMS*)lp)->rgrc[0] : (RECT*)lp;
        Lock l(TreeLock());
        Wnd* w = Find(h);
        if (!w)
            return true;
        // The frame of the proposed rectangle: the menu bar's rows follow the width.
        RECT current = w->rect;
        // NcInsetsOf reads the window's own rectangle, so the proposed one is put in its place for
        // the call and then taken out again. The lock must cover the whole swap, or other threads
        // could see a size that is not yet in force.
        w->rect = *r;
        RECT in = NcInsetsOf(w);
        w->rect = current;
        r->left += in.left;
        r->top += in.top;
        r->right = std::max(r->left, r->right - in.right);
        r->bottom = std::max(r->top, r->bottom - in.bottom);
        return true;
    }
    case WM_NCLBUTTONDOWN:
        if (wp != HTMENU)
            return false;
        SendMessageA(h, WM_SYSCOMMAND, SC_MOUSEMENU + HTMENU, lp);
        return true;
    case WM_SYSCOMMAND: {
        // The low four bits of the command carry extra data, here the hit code added for
        // WM_NCLBUTTONDOWN, and must be masked off before comparing.
        UINT sc = (UINT)wp & 0xFFF0;
        if (sc != SC_MOUSEMENU && sc != SC_KEYMENU)
            return false;
        HWND root = RootOf(h);
        if (sc == SC_KEYMENU && lp == VK_SPACE) { // Alt+Space
            menus::TrackWindowMenu(root, false, POINT{});
            return true;
        }
        if (HasBar(root))
            menus::TrackBar(root, sc == SC_MOUSEMENU, lp);
        return true;
    }
    case WM_KEYDOWN:
        t_altAlone = false;
        return false;
    // Alt counts as tapped only if no other key comes between its press and release. Bit 30 of lp
    // is set for auto-repeat, which must not set the flag again after another key cleared it.
    case WM_SYSKEYDOWN:
        if (wp != VK_MENU)
            t_altAlone = false;
        else if (!(lp & (1 << 30)))
            t_altAlone = true; // a first press; repeats keep the state
        if (wp == VK_F10)
            return true;
        return false;
    case WM_SYSKEYUP:
    case WM_KEYUP: {
        bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
        // Shift+F10 must be tested before plain F10, which would otherwise enter the menu bar. The
        // position -1 marks a context menu asked for by keyboard.
        if ((wp == VK_F10 && shift) || wp == VK_APPS) {
            t_altAlone = false;
            SendMessageA(h, WM_CONTEXTMENU, (WPARAM)h, (LPARAM)-1);
            return true;
        }
        if ((wp == VK_MENU && t_altAlone) || wp == VK_F10) {
            t_altAlone = false;
            SendMessageA(RootOf(h), WM_SYSCOMMAND, SC_KEYMENU, 0);
            return true;
        }
        return false;
    }
    case WM_SYSCHAR:
        t_altAlone = false;
        // Space passes even without a bar, because Alt+Space opens the window menu.
        if (!HasBar(RootOf(h)) && wp != VK_SPACE)
            return false;
        SendMessageA(RootOf(h), WM_SYSCOMMAND, SC_KEYMENU, (LPARAM)wp);
        return true;
    case WM_RBUTTONUP:
        SendMessageA(h, WM_CONTEXTMENU, (WPARAM)h, ScreenOfClientPoint(h, lp));
        return true;
    case WM_NCRBUTTONUP:
        SendMessageA(h, WM_CONTEXTMENU, (WPARAM)h, lp);
        return true;
    case WM_CONTEXTMENU: {
        // children leave it to their parent
        HWND parent = nullptr;
        {
            Lock l(TreeLock());
            Wnd* w = Find(h);
            if (w && (w->style & WS_CHILD) && w->parent)
                parent = w->parent->h;
        }
        // wp stays the window first clicked while the message climbs the parents. At the top, only
        // a mouse click on the caption opens the window menu; -1 has no point to test.
        if (parent)
            *result = SendMessageA(parent, WM_CONTEXTMENU, wp, lp);
        else if (lp != -1 && SendMessageA(h, WM_NCHITTEST, 0, lp) == HTCAPTION)
            menus::TrackWindowMenu(h, true, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        return true;
    }
    default:
        return false;
    }
}

} // namespace marvane::user

using namespace marvane::user;

extern "C" {

HMENU WINAPI GetMenu(HWND hWnd) {
    Lock l(TreeLock());
    Wnd* w = FindOrFail(hWnd);
    if (!w)
        return nullptr;
    // A null result with ERROR_SUCCESS tells a window without a menu from a failed call.
    SetLastError(ERROR_SUCCESS);
    return (w->style & WS_CHILD) ? nullptr : w->menu;
}

BOOL WINAPI SetMenu(HWND hWnd, HMENU hMenu) {
    SIZE before{}, after{};
    {
        Lock l(TreeLock());
        Wnd* w = FindOrFail(hWnd);
        if (!w)
            return FALSE;
        if (w->style & WS_CHILD)
            return Fail(ERROR_CHILD_WINDOW_MENU, FALSE);
        if (hMenu && !menus::Find(hMenu))
            return Fail(ERROR_INVALID_MENU_HANDLE, FALSE);
        // The client size is taken before the menu changes, for the comparison below. The former
        // menu is only detached, not destroyed.
        RECT c = ClientRectIn(w);
        before = SIZE{c.right - c.left, c.bottom - c.top};
        w->menu = hMenu;
    }
    // SWP_FRAMECHANGED has the frame calculated again, which is where the bar gains or loses its
    // space; position, size and z-order stay.
    SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    RECT c{};
    GetClientRect(hWnd, &c);
    after = SIZE{c.right, c.bottom};
    if (before.cx != after.cx || before.cy != after.cy)
        SendMessageA(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(after.cx, after.cy));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI DrawMenuBar(HWND hWnd) {
    {
        Lock l(TreeLock());
        Wnd* w = FindOrFail(hWnd);
        if (!w)
            return FALSE;
        if (w->style & WS_CHILD)
            return Fail(ERROR_CHILD_WINDOW_MENU, FALSE);
    }
    // Only marks the frame for repainting; the bar is drawn when the window next paints.
    RedrawWindow(hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI GetMenuItemRect(HWND hWnd, HMENU hMenu, UINT uItem, LPRECT lprcItem) {
    if (!lprcItem)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    {
        Lock l(TreeLock());
        if (!menus::FindOrFail(hMenu))
            return FALSE;
        Wnd* w = hWnd ? Find(hWnd) : nullptr;
        // A bar item is looked up only if this window really carries hMenu; otherwise the menu may
        // be an open pop-up, tried after the lock is released.
        if (w && w->menu == hMenu) {
            int h;
            std::vector<RECT> rects = menus::BarLayout(w, &h);
            if (uItem >= rects.size())
                return Fail(ERROR_MENU_ITEM_NOT_FOUND, FALSE);
            POINT o = ScreenOfWindow(w);
            *lprcItem = rects[uItem];
            OffsetRect(lprcItem, o.x, o.y);
            SetLastError(ERROR_SUCCESS);
            return TRUE;
        }
    }
    if (menus::OpenPopupItemRect(hMenu, uItem, lprcItem)) {
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    return Fail(ERROR_MENU_ITEM_NOT_FOUND, FALSE);
}

} // extern "C"
