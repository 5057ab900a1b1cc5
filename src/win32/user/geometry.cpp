// Window geometry, showing and hiding, enabling, z-order, coordinates and hit testing.
#include "user_internal.h"
#include "win32/hooks.h"

#include "win32/scrollbar.h"

#include "../backend/backend.h"

#include <algorithm>

using namespace marvane::user;

namespace {

bool Contains(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Puts a window at its place in its sibling list.
void Restack(Wnd* w, HWND after) {
    auto& list = w->parent ? w->parent->children : TopLevels();
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
    size_t at = 0;
    if (after == HWND_TOPMOST) {
        if (!w->parent)
            w->exStyle |= WS_EX_TOPMOST;
        at = 0;
    } else if (after == HWND_NOTOPMOST || after == HWND_TOP) {
        if (after == HWND_NOTOPMOST && !w->parent)
            w->exStyle &= ~WS_EX_TOPMOST;
        at = 0;
        if (!w->parent && !(w->exStyle & WS_EX_TOPMOST))
            while (at < list.size() && (list[at]->exStyle & WS_EX_TOPMOST))
                at++;
    } else if (after == HWND_BOTTOM) {
        at = list.size();
        if (!w->parent && (w->exStyle & WS_EX_TOPMOST))
            w->exStyle &= ~WS_EX_TOPMOST;
    } else {
        auto it = std::find_if(list.begin(), list.end(), [&](Wnd* s) { return s->h == after; });
        at = it == list.end() ? 0 : size_t(it - list.begin()) + 1;
    }
    list.insert(list.begin() + at, w);
    if (!w->parent && after != HWND_BOTTOM) {
        // Owned windows stay above their owner.
        std::vector<Wnd*> owned;
        for (Wnd* t : list)
            if (t->owner == w->h)
                owned.push_back(t);
        for (Wnd* o : owned) {
            list.erase(std::remove(list.begin(), list.end(), o), list.end());
            auto pos = std::find(list.begin(), list.end(), w);
            list.insert(pos, o);
        }
    }
}

Wnd* ChildAt(Wnd* parent, POINT clientPt, UINT flags, bool recurse) {
    for (Wnd* c : parent->children) {
        if ((flags & CWP_SKIPINVISIBLE) && !(c->style & WS_VISIBLE))
            continue;
        if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED))
            continue;
        if ((flags & CWP_SKIPTRANSPARENT) && (c->exStyle & WS_EX_TRANSPARENT))
            continue;
        if (!Contains(c->rect, clientPt))
            continue;
        if (!recurse)
            return c;
        if (c->style & WS_DISABLED)
            return parent;
        RECT cr = ClientRectIn(c);
        if (!Contains(cr, clientPt))
            return c;
        POINT inner{clientPt.x - cr.left, clientPt.y - cr.top};
        Wnd* deeper = ChildAt(c, inner, flags, true);
        return deeper ? deeper : c;
    }
    return nullptr;
}

// Sets or clears WS_VISIBLE and repaints what it uncovers; false when nothing changed.
bool ChangeShowState(Wnd* w, bool show) {
    if (show == ((w->style & WS_VISIBLE) != 0))
        return false;
    if (show)
        w->style |= WS_VISIBLE;
    else
        w->style &= ~WS_VISIBLE;
    if (w->parent)
        InvalidateParentArea(w->parent, w->rect);
    if (show)
        InvalidateWindow(w, nullptr, true, true, true);
    if (!w->parent)
        marvane::backend::Current().TopChanged(w->h, w->rect, show);
    return true;
}

// Another top-level window to activate when w goes away or hides.
HWND NextActive(Wnd* w) {
    if (Wnd* o = Find(w->owner))
        if ((o->style & WS_VISIBLE) && !(o->style & WS_DISABLED))
            return o->h;
    for (Wnd* t : TopLevels())
        if (t != w && t->tid == w->tid && (t->style & WS_VISIBLE) && !(t->style & WS_DISABLED) &&
            !(t->exStyle & WS_EX_NOACTIVATE))
            return t->h;
    return nullptr;
}

} // namespace

extern "C" {

BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy,
                         UINT uFlags) {
    WINDOWPOS wp{hWnd, hWndInsertAfter, X, Y, cx, cy, uFlags};
    bool top;
    {
        Lock l(TreeLock());
        Wnd* w = FindOrFail(hWnd);
        if (!w)
            return FALSE;
        top = !w->parent;
        if (uFlags & SWP_NOMOVE) {
            wp.x = w->rect.left;
            wp.y = w->rect.top;
        }
        if (uFlags & SWP_NOSIZE) {
            wp.cx = w->rect.right - w->rect.left;
            wp.cy = w->rect.bottom - w->rect.top;
        }
    }
    if (!(uFlags & SWP_NOSENDCHANGING))
        SendMessageA(hWnd, WM_WINDOWPOSCHANGING, 0, (LPARAM)&wp);
    // A new size or frame asks the window for its client area.
    RECT nr{wp.x, wp.y, wp.x + std::max(0, wp.cx), wp.y + std::max(0, wp.cy)};
    NCCALCSIZE_PARAMS calc{};
    bool recalc;
    {
        Lock l(TreeLock());
        Wnd* w = FindOrFail(hWnd);
        if (!w)
            return FALSE;
        RECT old = w->rect;
        recalc = (wp.flags & SWP_FRAMECHANGED) || (nr.right - nr.left) != (old.right - old.left) ||
                 (nr.bottom - nr.top) != (old.bottom - old.top);
        calc.rgrc[0] = nr;
        calc.rgrc[1] = old;
        calc.rgrc[2] = ClientRectIn(w);
        calc.lppos = &wp;
    }
    if (recalc)
        SendMessageA(hWnd, WM_NCCALCSIZE, TRUE, (LPARAM)&calc);
    UINT done = wp.flags;
    bool changed = (wp.flags & SWP_FRAMECHANGED) != 0;
    bool activate = false;
    bool childActivate = false;
    bool hidingFocus = false;
    HWND nextActive = nullptr;
    {
        Lock l(TreeLock());
        Wnd* w = FindOrFail(hWnd);
        if (!w)
            return FALSE;
        RECT old = w->rect;
        bool moved = nr.left != old.left || nr.top != old.top;
        bool sized = (nr.right - nr.left) != (old.right - old.left) ||
                     (nr.bottom - nr.top) != (old.bottom - old.top);
        if (!moved)
            done |= SWP_NOMOVE;
        if (!sized)
            done |= SWP_NOSIZE;
        changed = changed || moved || sized;
        bool visible = (w->style & WS_VISIBLE) != 0;
        bool redraw = !(wp.flags & SWP_NOREDRAW) && IsVisibleChain(w->parent ? w->parent : w);
        if ((moved || sized) && visible && w->parent && redraw)
            InvalidateParentArea(w->parent, old);
        w->rect = nr;
        if (recalc)
            TakeClientRect(w, nr, calc.rgrc[0]);
        if (sized && !w->parent)
            ResizeSurface(w);
        if (!(wp.flags & SWP_NOZORDER)) {
            HWND before = nullptr;
            auto& list = w->parent ? w->parent->children : TopLevels();
            auto it = std::find(list.begin(), list.end(), w);
            if (it + 1 != list.end())
                before = (*(it + 1))->h;
            size_t at = size_t(it - list.begin());
            Restack(w, wp.hwndInsertAfter);
            auto it2 = std::find(list.begin(), list.end(), w);
            HWND after2 = (it2 + 1 != list.end()) ? (*(it2 + 1))->h : nullptr;
            if (before != after2 && visible && redraw)
                InvalidateWindow(w, nullptr, true, true, true);
            changed = changed || before != after2 || at != size_t(it2 - list.begin());
        }
        if (visible && redraw && (moved || sized)) {
            if (w->parent)
                InvalidateWindow(w, nullptr, true, true, true);
            else if (sized)
                InvalidateWindow(w, nullptr, true, true, true);
        }
        if (wp.flags & SWP_FRAMECHANGED)
            InvalidateWindow(w, nullptr, true, true, true);
        if (wp.flags & SWP_SHOWWINDOW)
            changed = ChangeShowState(w, true) || changed;
        if (wp.flags & SWP_HIDEWINDOW) {
            Wnd* f = Find(Input().focus);
            if (f && (f == w || IsDescendant(w, f)))
                hidingFocus = true;
            if (!w->parent && Input().active == hWnd)
                nextActive = NextActive(w);
            changed = ChangeShowState(w, false) || changed;
        }
        if (!w->parent && (moved || sized))
            marvane::backend::Current().TopChanged(hWnd, w->rect, (w->style & WS_VISIBLE) != 0);
        activate = top && !(wp.flags & (SWP_NOACTIVATE | SWP_HIDEWINDOW)) &&
                   (w->style & WS_VISIBLE) && !(w->exStyle & WS_EX_NOACTIVATE) &&
                   !(w->style & WS_DISABLED);
        childActivate =
            !top && (w->style & WS_CHILD) && !(wp.flags & (SWP_NOACTIVATE | SWP_HIDEWINDOW));
    }
    if (hidingFocus) {
        if (top) {
            SetActiveWindow(nextActive);
            if (!nextActive)
                SetFocus(nullptr);
        } else {
            SetFocus(GetParent(hWnd));
        }
    } else if (nextActive || ((uFlags & SWP_HIDEWINDOW) && top && GetActiveWindow() == hWnd)) {
        SetActiveWindow(nextActive);
    }
    if (activate)
        SetActiveWindow(hWnd);
    if (childActivate)
        SendMessageA(hWnd, WM_CHILDACTIVATE, 0, 0);
    // Nothing moved, resized, restacked, shown or hidden: no WM_WINDOWPOSCHANGED.
    if (changed) {
        wp.flags = done;
        SendMessageA(hWnd, WM_WINDOWPOSCHANGED, 0, (LPARAM)&wp);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
    return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight,
                        SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW));
}

} // extern "C"

namespace {

using marvane::user::Wnd;

// Keeps the normal rectangle when a window in the normal state is minimised or maximised
// (lock held).
void RememberPlacement(Wnd* w, int cmd) {
    bool toMin = cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE;
    bool toMax = cmd == SW_SHOWMAXIMIZED;
    DWORD state = w->style & (WS_MINIMIZE | WS_MAXIMIZE);
    if ((toMin || toMax) && !state) {
        w->normalRect = w->rect;
        w->hasNormal = true;
    }
    if (toMin && !(w->style & WS_MINIMIZE))
        w->restoreMaximized = (w->style & WS_MAXIMIZE) != 0;
    if (toMax)
        w->restoreMaximized = false;
}

// A restored window goes back to its normal rectangle, or to the maximised state it was
// minimised from.
void RestorePlacement(HWND h, DWORD before) {
    RECT r{};
    bool toMax = false, have = false;
    {
        Lock l(TreeLock());
        Wnd* w = Find(h);
        if (!w)
            return;
        toMax = (before & WS_MINIMIZE) && w->restoreMaximized;
        have = w->hasNormal;
        r = w->normalRect;
        w->restoreMaximized = false;
        if (toMax)
            w->style |= WS_MAXIMIZE; // the normal rectangle stays the one kept before
    }
    if (toMax)
        ShowWindow(h, SW_SHOWMAXIMIZED);
    else if (have)
        SetWindowPos(h, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

extern "C" {

BOOL WINAPI BringWindowToTop(HWND hWnd) {
    return SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
    bool wasVisible;
    bool top;
    bool parentHidden;
    DWORD stateBefore = 0;
    {
        Lock l(TreeLock());
        Wnd* w = FindOrFail(hWnd);
        if (!w)
            return FALSE;
        wasVisible = (w->style & WS_VISIBLE) != 0;
        top = !w->parent;
        parentHidden = false; // an ancestor without WS_VISIBLE (a minimised one still shows)
        for (Wnd* a = w->parent; a; a = a->parent)
            parentHidden = parentHidden || !(a->style & WS_VISIBLE);
        stateBefore = w->style & (WS_MINIMIZE | WS_MAXIMIZE);
        RememberPlacement(w, nCmdShow);
    }
    if (nCmdShow == SW_SHOWNORMAL && stateBefore)
        nCmdShow = SW_RESTORE; // showing a minimised or maximised window normally restores it
    bool minMax = nCmdShow == SW_MINIMIZE || nCmdShow == SW_SHOWMINIMIZED ||
                  nCmdShow == SW_SHOWMINNOACTIVE || nCmdShow == SW_SHOWMAXIMIZED ||
                  nCmdShow == SW_RESTORE;
    if (minMax && AnyHooks() && RunHooks(WH_CBT, HCBT_MINMAX, (WPARAM)hWnd, nCmdShow) != 0) {
        SetLastError(ERROR_SUCCESS);
        return wasVisible; // a watching program kept the window as it was
    }
    bool show = nCmdShow != SW_HIDE;
    bool plain = nCmdShow != SW_MINIMIZE && nCmdShow != SW_SHOWMINIMIZED &&
                 nCmdShow != SW_SHOWMINNOACTIVE && nCmdShow != SW_SHOWMAXIMIZED &&
                 nCmdShow != SW_RESTORE;
    if (parentHidden && plain) {
        // Under a hidden parent nothing is seen to move: WM_SHOWWINDOW alone, no WINDOWPOS.
        if (show == wasVisible) {
            SetLastError(ERROR_SUCCESS);
            return wasVisible;
        }
        SendMessageA(hWnd, WM_SHOWWINDOW, show, 0);
        bool hidingFocus = false;
        {
            Lock l(TreeLock());
            Wnd* w = Find(hWnd);
            if (!w)
                return wasVisible;
            Wnd* f = Find(Input().focus);
            hidingFocus = !show && f && (f == w || IsDescendant(w, f));
            ChangeShowState(w, show);
        }
        if (hidingFocus)
            SetFocus(GetParent(hWnd));
        SetLastError(ERROR_SUCCESS);
        return wasVisible;
    }
    UINT flags = SWP_NOSIZE | SWP_NOMOVE;
    switch (nCmdShow) {
    case SW_HIDE:
        flags |= SWP_HIDEWINDOW | SWP_NOZORDER | SWP_NOACTIVATE;
        break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
    case SW_SHOWMINNOACTIVE:
        flags |= SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER;
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED: {
        Lock l(TreeLock());
        if (Wnd* w = Find(hWnd))
            w->style |= WS_MINIMIZE;
        flags |= SWP_SHOWWINDOW | SWP_NOACTIVATE;
        break;
    }
    case SW_SHOWMAXIMIZED: {
        Lock l(TreeLock());
        if (Wnd* w = Find(hWnd)) {
            w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
            flags &= ~(SWP_NOSIZE | SWP_NOMOVE);
        }
        flags |= SWP_SHOWWINDOW;
        break;
    }
    case SW_RESTORE: {
        Lock l(TreeLock());
        if (Wnd* w = Find(hWnd))
            w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        flags |= SWP_SHOWWINDOW | SWP_FRAMECHANGED;
        break;
    }
    default:
        flags |= SWP_SHOWWINDOW;
        break;
    }
    if (!top)
        flags |= SWP_NOACTIVATE | SWP_NOZORDER;
    if (show != wasVisible)
        SendMessageA(hWnd, WM_SHOWWINDOW, show, 0);
    if (!IsWindow(hWnd))
        return wasVisible;
    if (nCmdShow == SW_SHOWMAXIMIZED) {
        // The work area of the window's monitor, the sizing border outside it.
        RECT wa = WorkAreaOf(hWnd);
        int fx = 0, fy = 0;
        {
            Lock l(TreeLock());
            if (Wnd* w = Find(hWnd); w && (w->style & WS_THICKFRAME)) {
                fx = GetSystemMetrics(SM_CXFRAME);
                fy = GetSystemMetrics(SM_CYFRAME);
            }
        }
        SetWindowPos(hWnd, nullptr, wa.left - fx, wa.top - fy, wa.right - wa.left + 2 * fx,
                     wa.bottom - wa.top + 2 * fy, flags);
    } else if (show != wasVisible || (show && !(flags & SWP_NOACTIVATE)) ||
               nCmdShow == SW_RESTORE || nCmdShow == SW_MINIMIZE)
        SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, flags);
    if (nCmdShow == SW_RESTORE && stateBefore)
        RestorePlacement(hWnd, stateBefore);
    {
        // A top-level window minimised, maximised or restored: the display follows.
        Lock l(TreeLock());
        Wnd* w = Find(hWnd);
        if (w && !w->parent && (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) != stateBefore)
            marvane::backend::Current().TopChanged(hWnd, w->rect, (w->style & WS_VISIBLE) != 0);
    }
    SetLastError(ERROR_SUCCESS);
    return wasVisible;
}

BOOL WINAPI IsWindowVisible(HWND hWnd) {
    Lock l(TreeLock());
    Wnd* w = Find(hWnd);
    if (!w)
        return FALSE;
    for (; w; w = w->parent)
        if (!(w->style & WS_VISIBLE))
            return FALSE;
    return TRUE;
}

BOOL WINAPI IsIconic(HWND hWnd) {
    Lock l(TreeLock());
    Wnd* w = Find(hWnd);
    return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL WINAPI IsZoomed(HWND hWnd) {
    Lock l(TreeLock());
    Wnd* w = Find(hWnd);
    return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable) {
    bool wasDisabled;
    bool hadFocus = false;
    {
        Lock l(TreeLock());
        Wnd* w = FindOrFail(hWnd);
        if (!w)
            return FALSE;
        wasDisabled = (w->style & WS_DISABLED) != 0;
        if (wasDisabled == !bEnable) {
            SetLastError(ERROR_SUCCESS);
            return wasDisabled;
        }
        if (bEnable) {
            w->style &= ~WS_DISABLED;
        } else {
            w->style |= WS_DISABLED;
            Wnd* f = Find(Input().focus);
            hadFocus = f && (f == w || IsDescendant(w, f));
            if (Input().capture == hWnd)
                Input().capture = nullptr;
        }
    }
    if (hadFocus)
        SetFocus(nullptr);
    SendMessageA(hWnd, WM_ENABLE, bEnable, 0);
    SetLastError(ERROR_SUCCESS);
    return wasDisabled;
}

BOOL WINAPI IsWindowEnabled(HWND hWnd) {
    Lock l(TreeLock());
    Wnd* w = Find(hWnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
    if (!lpRect)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    Lock l(TreeLock());
    Wnd* w = FindOrFail(hWnd);
    if (!w)
        return FALSE;
    RECT c = ClientRectIn(w);
    *lpRect = RECT{0, 0, c.right - c.left, c.bottom - c.top};
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
    if (!lpRect)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    Lock l(TreeLock());
    if (!hWnd) {
        *lpRect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        return TRUE;
    }
    Wnd* w = FindOrFail(hWnd);
    if (!w)
        return FALSE;
    POINT p = ScreenOfWindow(w);
    *lpRect =
        RECT{p.x, p.y, p.x + (w->rect.right - w->rect.left), p.y + (w->rect.bottom - w->rect.top)};
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu, DWORD dwExStyle) {
    if (!lpRect)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    RECT in = NcInsets(dwStyle, dwExStyle);
    if (bMenu && !(dwStyle & WS_CHILD))
        in.top += GetSystemMetrics(SM_CYMENU);
    lpRect->left -= in.left;
    lpRect->top -= in.top;
    lpRect->right += in.right;
    lpRect->bottom += in.bottom;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI AdjustWindowRect(LPRECT lpRect, DWORD dwStyle, BOOL bMenu) {
    return AdjustWindowRectEx(lpRect, dwStyle, bMenu, 0);
}

BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
    if (!lpPoint)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    Lock l(TreeLock());
    Wnd* w = FindOrFail(hWnd);
    if (!w)
        return FALSE;
    POINT o = ScreenOfClient(w);
    lpPoint->x += o.x;
    lpPoint->y += o.y;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
    if (!lpPoint)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    Lock l(TreeLock());
    Wnd* w = FindOrFail(hWnd);
    if (!w)
        return FALSE;
    POINT o = ScreenOfClient(w);
    lpPoint->x -= o.x;
    lpPoint->y -= o.y;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

int WINAPI MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints) {
    Lock l(TreeLock());
    POINT from{0, 0}, to{0, 0};
    if (hWndFrom) {
        Wnd* w = FindOrFail(hWndFrom);
        if (!w)
            return 0;
        from = ScreenOfClient(w);
    }
    if (hWndTo) {
        Wnd* w = FindOrFail(hWndTo);
        if (!w)
            return 0;
        to = ScreenOfClient(w);
    }
    int dx = from.x - to.x, dy = from.y - to.y;
    for (UINT i = 0; lpPoints && i < cPoints; i++) {
        lpPoints[i].x += dx;
        lpPoints[i].y += dy;
    }
    SetLastError(ERROR_SUCCESS);
    return MAKELONG((short)dx, (short)dy);
}

HWND WINAPI WindowFromPoint(POINT pt) {
    Lock l(TreeLock());
    SetLastError(ERROR_SUCCESS);
    for (Wnd* t : TopLevels()) {
        if (!(t->style & WS_VISIBLE) || (t->style & WS_MINIMIZE) || !Contains(t->rect, pt))
            continue;
        RECT cr = ClientRectIn(t);
        if (!Contains(cr, pt))
            return t->h;
        Wnd* c = ChildAt(t, POINT{pt.x - cr.left, pt.y - cr.top}, CWP_SKIPINVISIBLE, true);
        return c ? c->h : t->h;
    }
    return nullptr;
}

HWND WINAPI ChildWindowFromPointEx(HWND hwnd, POINT pt, UINT flags) {
    Lock l(TreeLock());
    Wnd* w = FindOrFail(hwnd);
    if (!w)
        return nullptr;
    SetLastError(ERROR_SUCCESS);
    RECT cr = ClientRectIn(w);
    if (!Contains(RECT{0, 0, cr.right - cr.left, cr.bottom - cr.top}, pt))
        return nullptr;
    Wnd* c = ChildAt(w, pt, flags, false);
    return c ? c->h : hwnd;
}

HWND WINAPI ChildWindowFromPoint(HWND hWndParent, POINT pt) {
    return ChildWindowFromPointEx(hWndParent, pt, CWP_ALL);
}

int WINAPI GetSystemMetrics(int nIndex) {
    SetLastError(ERROR_SUCCESS);
    int screen = marvane::user::ScreenMetric(nIndex);
    if (screen >= 0)
        return screen;
    switch (nIndex) {
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
        return 16;
    case SM_CYCAPTION:
        return 20;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CYMENU:
        return 20;
    case SM_MOUSEPRESENT:
        return 1;
    case SM_CMOUSEBUTTONS:
        return 3;
    case SM_SWAPBUTTON:
        return 0;
    case SM_CXMIN:
        return 112;
    case SM_CYMIN:
        return 27;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4;
    case SM_CXDRAG:
    case SM_CYDRAG:
        return 4;
    case SM_CMONITORS:
        return 1;
    case SM_CXSIZE:
    case SM_CYSIZE:
    case SM_CXMENUSIZE:
    case SM_CYMENUSIZE:
        return 18;
    case SM_CYSMCAPTION:
        return 16;
    case SM_CXSMSIZE:
    case SM_CYSMSIZE:
        return 14;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK:
        return 13;
    case SM_CXMINTRACK:
        return GetSystemMetrics(SM_CXMIN);
    case SM_CYMINTRACK:
        return GetSystemMetrics(SM_CYMIN);
    case SM_CXMAXIMIZED:
        return marvane::gdi::ScreenSurface().width + 2 * 4;
    case SM_CYMAXIMIZED:
        return marvane::gdi::ScreenSurface().height + 2 * 4;
    case SM_CXMAXTRACK:
        return marvane::gdi::ScreenSurface().width + 12;
    case SM_CYMAXTRACK:
        return marvane::gdi::ScreenSurface().height + 12;
    case SM_CXMINIMIZED:
    case SM_CXMINSPACING:
        return 160;
    case SM_CYMINIMIZED:
    case SM_CYMINSPACING:
        return 24;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING:
        return 75;
    case SM_CXFOCUSBORDER:
    case SM_CYFOCUSBORDER:
        return 1;
    case SM_MOUSEWHEELPRESENT:
    case SM_SAMEDISPLAYFORMAT:
        return 1;
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
        return 0; // the virtual screen starts at the origin
    default:
        // Flags of features this platform does not have (debug system, pen windows, double-byte
        // text, right-to-left, tablet, remote session, ...) and unknown indices.
        return 0;
    }
}

} // extern "C"
