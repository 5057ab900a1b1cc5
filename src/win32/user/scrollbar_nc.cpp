// The window scroll bars of WS_HSCROLL and WS_VSCROLL (drawn in the non-client area, inside the
// client edge), the scroll functions and window scrolling.
#include "user_internal.h"

#include "../controls/scrollbar_internal.h"

#include <algorithm>

using namespace marvane::user;
namespace sb = marvane::ctl::sb;

namespace {

// Scroll values of one window, indexed by SB_HORZ (0) and SB_VERT (1). They hang off
// Wnd::scrollBars and outlive the style bits, so hiding a bar keeps its range and position.
struct NcBars {
    sb::Info bar[2];
    // Lets SetNc give back only the arrows it took away itself; EnableScrollBar clears the mark,
    // so an explicit disable survives later range changes.
    bool autoDisabled[2] = {false, false}; // disabled by SIF_DISABLENOSCROLL
    NcBars() {
        for (auto& b : bar)
            b.max = 100;
    }
};

DWORD StyleBit(int which) {
    return which == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
}

// The window's values, made with the defaults (0 to 100) on first use (lock held).
NcBars& BarsOf(Wnd* w) {
    if (!w->scrollBars)
        w->scrollBars = std::make_shared<NcBars>();
    // The cast relies on nothing but an NcBars being stored in this pointer.
    return *static_cast<NcBars*>(w->scrollBars.get());
}

RECT ClientInWindow(const Wnd* w) {
    RECT in = NcInsetsOf(w); // below the menu bar
    int cw = w->rect.right - w->rect.left, ch = w->rect.bottom - w->rect.top;
    // The max calls keep right and bottom from falling below left and top when the insets exceed
    // the window. With a width of 100 and insets of 4 and 20, the client runs from 4 to 80.
    RECT c{in.left, in.top, std::max((int)in.left, cw - (int)in.right),
           std::max((int)in.top, ch - (int)in.bottom)};
    return c;
}

// The bar's rectangle in window coordinates; false when the window shows no such bar.
bool BarRect(const Wnd* w, int which, RECT* r) {
    if (!(w->style & StyleBit(which)))
        return false;
    RECT c = ClientInWindow(w);
    // Each bar starts where the client area ends: with c.right at 80 and a metric of 17, the
    // vertical bar covers x from 80 up to 97.
    if (which == SB_VERT)
        *r = RECT{c.right, c.top, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom};
    else
        *r = RECT{c.left, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
    return true;
}

bool Inside(const RECT& r, int x, int y) {
    // Right and bottom are exclusive, so a point on the shared edge of client area and bar belongs
    // to one of them only.
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Works from the copy NcBar makes under the lock, so it needs no Wnd pointer while it draws.
void DrawBar(HWND h, HDC hdc, int which) {
    sb::Bar b;
    if (!sb::NcBar(h, which, &b) || !b.visible)
        return;
    sb::Layout l = sb::Compute(b.rect, b.vert, b.info, b.enabled);
    sb::Draw(hdc, l, b.info, b.enabled, sb::PressedPart(h, which));
}

// Shows or hides bars by their style bits; the client area changes (WM_SIZE when it did).
void ChangeBars(HWND h, DWORD bits, bool show) {
    RECT before, after;
    {
        Lock l(TreeLock());
        Wnd* w = Find(h);
        if (!w)
            return;
        DWORD style = show ? (w->style | bits) : (w->style & ~bits);
        // Nothing changes when the bits already stand as asked, which spares the window a frame
        // change and a WM_SIZE.
        if (style == w->style)
            return;
        before = ClientRectIn(w);
        w->style = style;
        // Makes the values exist even if none were set, so GetScrollInfo still answers after the
        // bar is hidden instead of failing with ERROR_NO_SCROLLBARS.
        BarsOf(w);
    }
    // Called without the lock because it can send messages to the window. Position and size are
    // ignored by the flags; SWP_FRAMECHANGED has the client area worked out again for the new
    // style.
    SetWindowPos(h, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    {
        Lock l(TreeLock());
        // The window is looked up again, since it may have been destroyed while the lock was free.
        Wnd* w = Find(h);
        if (!w)
            return;
        after = ClientRectIn(w);
    }
    int w0 = before.right - before.left, h0 = before.bottom - before.top;
    int w1 = after.right - after.left, h1 = after.bottom - after.top;
    if (w0 != w1 || h0 != h1)
        SendMessageA(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w1, h1));
}

// Stores the values and takes every decision under the lock, then changes the frame or redraws
// after releasing it. The result is what sb::Apply returned, or 0 when the window is not found.
int SetNc(HWND h, int which, const SCROLLINFO& si, bool redraw) {
    int pos;
    bool visible, scrollable;
    DWORD style;
    bool reenable = false;
    {
        Lock l(TreeLock());
        Wnd* w = FindOrFail(h);
        if (!w)
            return 0;
        NcBars& bars = BarsOf(w);
        sb::Info& info = bars.bar[which];
        pos = sb::Apply(info, si);
        style = w->style;
        visible = (style & StyleBit(which)) != 0;
        scrollable = sb::Scrollable(info);
        // Only a bar that was disabled automatically is enabled again once it can scroll.
        if (scrollable && bars.autoDisabled[which]) {
            bars.autoDisabled[which] = false;
            info.arrows = ESB_ENABLE_BOTH;
            reenable = true;
        }
        // A bar already fully disabled is not marked as automatic; otherwise the next scrollable
        // range would undo a disable made through EnableScrollBar.
        if (!scrollable && (si.fMask & SIF_DISABLENOSCROLL) && info.arrows != ESB_DISABLE_BOTH) {
            bars.autoDisabled[which] = true;
            info.arrows = ESB_DISABLE_BOTH;
        }
    }
    // With SIF_DISABLENOSCROLL the bar is shown even when it cannot scroll, and is never hidden
    // here.
    if (si.fMask & SIF_DISABLENOSCROLL) {
        if (!visible) {
            ChangeBars(h, StyleBit(which), true);
            return pos;
        }
    } else if (si.fMask & (SIF_RANGE | SIF_PAGE)) {
        if (scrollable != visible) {
            ChangeBars(h, StyleBit(which), scrollable);
            return pos;
        }
    }
    // Arrows that were just enabled are redrawn even if the caller asked for no redraw.
    if (redraw || reenable)
        sb::NcRedraw(h, which);
    return pos;
}

// Accepts the full structure or the one shorter by an int, which lacks the trailing nTrackPos.
bool ValidInfo(LPCSCROLLINFO si) {
    return si &&
           (si->cbSize == sizeof(SCROLLINFO) || si->cbSize == sizeof(SCROLLINFO) - sizeof(int));
}

} // namespace

namespace marvane::ctl::sb {

// Copies the bar's state under the lock. True means only that the window exists; callers must test
// visible, and a bar that is not shown gets an empty rectangle.
bool NcBar(HWND h, int which, Bar* b) {
    if (which != SB_HORZ && which != SB_VERT)
        return false;
    Lock l(TreeLock());
    Wnd* w = Find(h);
    if (!w)
        return false;
    b->visible = BarRect(w, which, &b->rect);
    if (!b->visible)
        b->rect = RECT{};
    // Falls back to a temporary with the defaults, so merely asking does not create stored values.
    b->info =
        w->scrollBars ? static_cast<NcBars*>(w->scrollBars.get())->bar[which] : NcBars{}.bar[which];
    b->vert = which == SB_VERT;
    b->enabled = !(w->style & WS_DISABLED);
    return true;
}

void NcSetTracking(HWND h, int which, bool tracking, int trackPos) {
    Lock l(TreeLock());
    if (Wnd* w = Find(h)) {
        sb::Info& info = BarsOf(w).bar[which];
        info.tracking = tracking;
        info.trackPos = trackPos;
    }
}

void NcRedraw(HWND h, int which) {
    {
        Lock l(TreeLock());
        Wnd* w = Find(h);
        // These tests need the lock, while the drawing below runs after it is released.
        if (!w || !IsVisibleChain(w) || !(w->style & StyleBit(which)))
            return;
    }
    // A window DC is needed because the bars lie outside the client area.
    HDC hdc = GetWindowDC(h);
    if (!hdc)
        return;
    DrawBar(h, hdc, which);
    ReleaseDC(h, hdc);
}

} // namespace marvane::ctl::sb

namespace marvane::user {

// Takes window coordinates, as BarRect gives them. Returns 0 when the point is on neither bar.
LRESULT NcScrollHitTest(const Wnd* w, int x, int y) {
    RECT r;
    if (BarRect(w, SB_VERT, &r) && Inside(r, x, y))
        return HTVSCROLL;
    if (BarRect(w, SB_HORZ, &r) && Inside(r, x, y))
        return HTHSCROLL;
    return 0;
}

// Names the bar being tracked wherever the mouse is, so a drag keeps its hit code after the
// pointer leaves the bar.
LRESULT NcScrollTrackingHit(const Wnd* w) {
    int which = sb::Tracking(w->h);
    if (which == SB_VERT)
        return HTVSCROLL;
    if (which == SB_HORZ)
        return HTHSCROLL;
    return 0;
}

void DrawNcScrollBars(HWND h, HDC hdc) {
    bool both;
    RECT corner{};
    {
        Lock l(TreeLock());
        Wnd* w = Find(h);
        if (!w || !(w->style & (WS_HSCROLL | WS_VSCROLL)))
            return;
        both = (w->style & (WS_HSCROLL | WS_VSCROLL)) == (WS_HSCROLL | WS_VSCROLL);
        RECT c = ClientInWindow(w);
        // The square neither bar covers: the vertical bar ends at c.bottom and the horizontal one
        // at c.right.
        corner = RECT{c.right, c.bottom, c.right + GetSystemMetrics(SM_CXVSCROLL),
                      c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
    }
    DrawBar(h, hdc, SB_VERT);
    DrawBar(h, hdc, SB_HORZ);
    if (both)
        sb::DrawCorner(hdc, corner, false);
}

// True means the message was used up by a scroll bar; false leaves it to the caller.
bool NcScrollMessage(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCMOUSEMOVE:
    case WM_NCLBUTTONUP:
        break;
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
        // WM_CAPTURECHANGED carries the window gaining the capture, so tracking goes on if that is
        // this window. Both messages return false and can still be processed further.
        if (sb::Tracking(h) == SB_HORZ || sb::Tracking(h) == SB_VERT)
            if (m == WM_CANCELMODE || (HWND)lp != h)
                sb::TrackCancel(h);
        return false;
    default:
        return false;
    }
    int tracking = sb::Tracking(h);
    // With no window bar being tracked, only a press can start something; moves and releases are
    // passed on.
    if (tracking != SB_HORZ && tracking != SB_VERT && m != WM_NCLBUTTONDOWN &&
        m != WM_NCLBUTTONDBLCLK)
        return false;
    if (tracking < 0 && wp != HTVSCROLL && wp != HTHSCROLL)
        return false;
    POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    {
        Lock l(TreeLock());
        Wnd* w = Find(h);
        if (!w)
            return false;
        // Non-client mouse messages carry screen coordinates, while the bars are laid out from the
        // window's corner. A point at 510, 340 in a window at 500, 300 becomes 10, 40.
        POINT o = ScreenOfWindow(w);
        pt.x -= o.x;
        pt.y -= o.y;
    }
    switch (m) {
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        // A double click counts as a press, so quick clicks on an arrow are not lost. A press
        // during tracking is swallowed without starting again.
        if (tracking < 0)
            sb::TrackPress(h, wp == HTVSCROLL ? SB_VERT : SB_HORZ, pt);
        return true;
    case WM_NCMOUSEMOVE:
        sb::TrackMove(h, tracking, pt);
        return true;
    // Only WM_NCLBUTTONUP gets here, as the first switch returned for the rest.
    default:
        sb::TrackRelease(h, tracking, pt);
        return true;
    }
}

} // namespace marvane::user

extern "C" {

int WINAPI SetScrollInfo(HWND hwnd, int nBar, LPCSCROLLINFO lpsi, BOOL redraw) {
    if (!ValidInfo(lpsi))
        return Fail(ERROR_INVALID_PARAMETER, 0);
    if (nBar == SB_CTL)
        return (int)SendMessageA(hwnd, SBM_SETSCROLLINFO, (WPARAM)redraw, (LPARAM)lpsi);
    if (nBar != SB_HORZ && nBar != SB_VERT)
        return Fail(ERROR_INVALID_PARAMETER, 0);
    // Zero is also a valid position, so the last error is cleared first to let callers tell it
    // from a failure.
    SetLastError(ERROR_SUCCESS);
    return SetNc(hwnd, nBar, *lpsi, redraw != FALSE);
}

BOOL WINAPI GetScrollInfo(HWND hwnd, int nBar, LPSCROLLINFO lpsi) {
    if (!ValidInfo(lpsi) || !(lpsi->fMask & SIF_ALL))
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    if (nBar == SB_CTL)
        return (BOOL)SendMessageA(hwnd, SBM_GETSCROLLINFO, 0, (LPARAM)lpsi);
    if (nBar != SB_HORZ && nBar != SB_VERT)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    Lock l(TreeLock());
    Wnd* w = FindOrFail(hwnd);
    if (!w)
        return FALSE;
    // Fails only if the bar is absent and no values were ever made. A window with the style but no
    // values gets the defaults through BarsOf.
    if (!w->scrollBars && !(w->style & StyleBit(nBar)))
        return Fail(ERROR_NO_SCROLLBARS, FALSE);
    sb::Fill(BarsOf(w).bar[nBar], lpsi);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

int WINAPI SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw) {
    SCROLLINFO old{sizeof old, SIF_POS, 0, 0, 0, 0, 0};
    // The old position has to be read before the new one is stored; a failed read counts as 0.
    if (!GetScrollInfo(hWnd, nBar, &old))
        old.nPos = 0;
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, nPos, 0};
    SetScrollInfo(hWnd, nBar, &si, bRedraw);
    return old.nPos;
}

int WINAPI GetScrollPos(HWND hWnd, int nBar) {
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
    return GetScrollInfo(hWnd, nBar, &si) ? si.nPos : 0;
}

BOOL WINAPI SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw) {
    // Widened so the subtraction cannot overflow: -2000000000 to 2000000000 spans 4000000000,
    // above the limit of 2147483647, and is refused.
    if ((long long)nMaxPos - nMinPos > 0x7FFFFFFF)
        return Fail(ERROR_INVALID_SCROLLBAR_RANGE, FALSE);
    if (!IsWindow(hWnd))
        return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    SCROLLINFO si{sizeof si, SIF_RANGE, nMinPos, nMaxPos, 0, 0, 0};
    SetScrollInfo(hWnd, nBar, &si, bRedraw);
    return TRUE;
}

BOOL WINAPI GetScrollRange(HWND hWnd, int nBar, LPINT lpMinPos, LPINT lpMaxPos) {
    if (!lpMinPos || !lpMaxPos)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
    // Both outputs are written even on failure, as zeros.
    BOOL ok = GetScrollInfo(hWnd, nBar, &si);
    *lpMinPos = ok ? si.nMin : 0;
    *lpMaxPos = ok ? si.nMax : 0;
    return ok;
}

BOOL WINAPI ShowScrollBar(HWND hWnd, int wBar, BOOL bShow) {
    if (!IsWindow(hWnd))
        return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    SetLastError(ERROR_SUCCESS);
    switch (wBar) {
    case SB_CTL:
        // For SB_CTL the handle is the control itself, so the whole window is shown or hidden.
        ShowWindow(hWnd, bShow ? SW_SHOW : SW_HIDE);
        return TRUE;
    case SB_HORZ:
    case SB_VERT:
        ChangeBars(hWnd, StyleBit(wBar), bShow != FALSE);
        return TRUE;
    case SB_BOTH:
        ChangeBars(hWnd, WS_HSCROLL | WS_VSCROLL, bShow != FALSE);
        return TRUE;
    default:
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    }
}

BOOL WINAPI EnableScrollBar(HWND hWnd, UINT wSBflags, UINT wArrows) {
    if (wSBflags == SB_CTL)
        return (BOOL)SendMessageA(hWnd, SBM_ENABLE_ARROWS, wArrows, 0);
    // The value is unsigned, so negative numbers passed by a caller are refused here too.
    if (wSBflags > SB_BOTH)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    bool changed[2] = {false, false};
    {
        Lock l(TreeLock());
        Wnd* w = FindOrFail(hWnd);
        if (!w)
            return FALSE;
        NcBars& bars = BarsOf(w);
        for (int which : {SB_HORZ, SB_VERT}) {
            if (wSBflags != SB_BOTH && (int)wSBflags != which)
                continue;
            // The bits name the arrows to disable, so 0 enables both.
            UINT a = wArrows & ESB_DISABLE_BOTH;
            changed[which] = bars.bar[which].arrows != a;
            bars.bar[which].arrows = a;
            bars.autoDisabled[which] = false;
        }
    }
    for (int which : {SB_HORZ, SB_VERT})
        if (changed[which])
            sb::NcRedraw(hWnd, which);
    SetLastError(ERROR_SUCCESS);
    // TRUE only if an arrow state changed; repeating the same call returns FALSE with the last
    // error cleared.
    return changed[0] || changed[1];
}

BOOL WINAPI GetScrollBarInfo(HWND hwnd, LONG idObject, PSCROLLBARINFO psbi) {
    if (!psbi || psbi->cbSize != sizeof(SCROLLBARINFO))
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    if (idObject == OBJID_CLIENT)
        return (BOOL)SendMessageA(hwnd, SBM_GETSCROLLBARINFO, 0, (LPARAM)psbi);
    if (idObject != OBJID_HSCROLL && idObject != OBJID_VSCROLL)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    int which = idObject == OBJID_VSCROLL ? SB_VERT : SB_HORZ;
    sb::Bar b;
    if (!sb::NcBar(hwnd, which, &b))
        return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    POINT o;
    {
        Lock l(TreeLock());
        Wnd* w = Find(hwnd);
        if (!w)
            return FALSE;
        o = ScreenOfWindow(w);
    }
    sb::Layout l = sb::Compute(b.rect, b.vert, b.info, b.enabled);
    psbi->rcScrollBar = b.rect;
    OffsetRect(&psbi->rcScrollBar, o.x, o.y);
    psbi->dxyLineButton = l.arrow;
    // Thumb offsets run along the bar, not the screen: a start of 30 and a length of 20 give 30
    // and 50. Without a thumb both are 0.
    psbi->xyThumbTop = l.thumbLen ? l.thumbStart : 0;
    psbi->xyThumbBottom = l.thumbLen ? l.thumbStart + l.thumbLen : 0;
    psbi->reserved = 0;
    for (DWORD& s : psbi->rgstate)
        s = 0;
    if (!b.visible)
        psbi->rgstate[0] |= STATE_SYSTEM_INVISIBLE;
    if (!b.enabled || b.info.arrows == ESB_DISABLE_BOTH)
        psbi->rgstate[0] |= STATE_SYSTEM_UNAVAILABLE;
    if (b.info.arrows & ESB_DISABLE_LTUP)
        psbi->rgstate[1] |= STATE_SYSTEM_UNAVAILABLE;
    if (b.info.arrows & ESB_DISABLE_RTDN)
        psbi->rgstate[5] |= STATE_SYSTEM_UNAVAILABLE;
    // Entry 0 is the bar, 1 and 5 the arrows, 2 and 4 the page areas and 3 the thumb. This assigns
    // rather than adds, so it must come before the pressed state is merged in.
    if (!l.thumbLen)
        psbi->rgstate[2] = psbi->rgstate[3] = psbi->rgstate[4] = STATE_SYSTEM_INVISIBLE;
    // The part number serves directly as the index, so sb::Part must keep this order, with 0 for
    // no part.
    if (sb::Part p = sb::PressedPart(hwnd, which))
        psbi->rgstate[p] |= STATE_SYSTEM_PRESSED;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Moves the pixels, carries pending paint along, optionally moves the children, and reports the
// uncovered region. Returns the region kind, or ERROR if the window is not found.
int WINAPI ScrollWindowEx(HWND hWnd, int dx, int dy, const RECT* prcScroll, const RECT* prcClip,
                          HRGN hrgnUpdate, LPRECT prcUpdate, UINT flags) {
    RECT client;
    bool visible;
    {
        Lock l(TreeLock());
        Wnd* w = FindOrFail(hWnd);
        if (!w)
            return ERROR;
        RECT c = ClientRectIn(w);
        client = RECT{0, 0, c.right - c.left, c.bottom - c.top};
        visible = IsVisibleChain(w);
    }
    RECT area = client, clip = client;
    if (prcScroll && !IntersectRect(&area, prcScroll, &client))
        area = RECT{};
    if (prcClip && !IntersectRect(&clip, prcClip, &client))
        clip = RECT{};
    RECT shown{};
    IntersectRect(&shown, &area, &clip);
    // Pixels that stay visible move; what they leave becomes the update region.
    RECT moved = area;
    OffsetRect(&moved, dx, dy);
    RECT dest{};
    // Only pixels landing inside the shown area are copied. In a 100 by 100 client with dy -10,
    // dest is rows 0 to 90, and rows 90 to 100 remain in the update region.
    IntersectRect(&dest, &moved, &shown);
    HRGN update = CreateRectRgnIndirect(&shown);
    if (dest.right > dest.left && dest.bottom > dest.top) {
        // A hidden window has no pixels to copy, but its update region is still worked out.
        if (visible) {
            HDC hdc = GetDCEx(hWnd, nullptr, DCX_CACHE | DCX_CLIPCHILDREN);
            if (hdc) {
                int w = dest.right - dest.left, h = dest.bottom - dest.top;
                HDC mem = CreateCompatibleDC(hdc);
                HBITMAP bmp = CreateCompatibleBitmap(hdc, w, h);
                HGDIOBJ old = SelectObject(mem, bmp);
                // Source and destination usually overlap, so the pixels go through a bitmap. The
                // source is dest shifted back by dx and dy.
                BitBlt(mem, 0, 0, w, h, hdc, dest.left - dx, dest.top - dy, SRCCOPY);
                BitBlt(hdc, dest.left, dest.top, w, h, mem, 0, 0, SRCCOPY);
                // The bitmap must be selected out of the DC before it can be deleted.
                SelectObject(mem, old);
                DeleteObject(bmp);
                DeleteDC(mem);
                ReleaseDC(hWnd, hdc);
            }
        }
        HRGN d = CreateRectRgnIndirect(&dest);
        CombineRgn(update, update, d, RGN_DIFF);
        DeleteObject(d);
    }
    // What was waiting to be painted inside the area moves with the pixels.
    HRGN pending = CreateRectRgn(0, 0, 0, 0);
    // ERROR and NULLREGION both fail this test, leaving only regions with something in them.
    if (GetUpdateRgn(hWnd, pending, FALSE) > NULLREGION) {
        HRGN a = CreateRectRgnIndirect(&area);
        // Pending paint is cut to the scrolled area, shifted, then cut to what is shown. With dy
        // -10, unpainted rows 40 to 50 become rows 30 to 40; otherwise the stale pixels copied
        // there would never be repainted.
        CombineRgn(pending, pending, a, RGN_AND);
        OffsetRgn(pending, dx, dy);
        HRGN s = CreateRectRgnIndirect(&shown);
        CombineRgn(pending, pending, s, RGN_AND);
        CombineRgn(update, update, pending, RGN_OR);
        DeleteObject(s);
        DeleteObject(a);
    }
    DeleteObject(pending);
    if (flags & SW_SCROLLCHILDREN) {
        for (HWND c = GetWindow(hWnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            RECT r;
            GetWindowRect(c, &r);
            POINT tl{r.left, r.top};
            ScreenToClient(hWnd, &tl);
            RECT inParent{tl.x, tl.y, tl.x + (r.right - r.left), tl.y + (r.bottom - r.top)};
            RECT x;
            // Given a scroll rectangle, only children touching it move; without one, all of them
            // do.
            if (prcScroll && !IntersectRect(&x, &inParent, &area))
                continue;
            // SWP_NOZORDER leaves the sibling order alone, which the GW_HWNDNEXT walk depends on.
            SetWindowPos(c, nullptr, tl.x + dx, tl.y + dy, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    // Without SW_INVALIDATE the region is only reported and repainting is left to the caller.
    if (flags & SW_INVALIDATE)
        InvalidateRgn(hWnd, update, (flags & SW_ERASE) ? TRUE : FALSE);
    RECT box{};
    int kind = GetRgnBox(update, &box);
    if (prcUpdate)
        *prcUpdate = box;
    // The caller's region must already exist; its contents are replaced by a copy, and update
    // stays owned here.
    if (hrgnUpdate)
        CombineRgn(hrgnUpdate, update, nullptr, RGN_COPY);
    DeleteObject(update);
    SetLastError(ERROR_SUCCESS);
    return kind;
}

BOOL WINAPI ScrollWindow(HWND hWnd, int XAmount, int YAmount, const RECT* lpRect,
                         const RECT* lpClipRect) {
    // Children move along only when the whole client area scrolls, that is, when lpRect is null.
    UINT flags = SW_INVALIDATE | SW_ERASE | (lpRect ? 0 : SW_SCROLLCHILDREN);
    return ScrollWindowEx(hWnd, XAmount, YAmount, lpRect, lpClipRect, nullptr, nullptr, flags) !=
           ERROR;
}

} // extern "C"
