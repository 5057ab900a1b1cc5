// The trackbar: a thumb on a channel with tick marks, horizontal or vertical, moved by the mouse
// (drag, page presses repeating on a timer) and the keys; WM_HSCROLL or WM_VSCROLL tell the
// parent with the TB_ codes.
#include "internal.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace marvane::ctl {
namespace {

// Keeps a trackbar's state in one struct and turns window messages into position changes, repaints
// and parent notifications. TrackbarProc fetches the state and dispatches; mouse, key and timer
// input goes through SetPos, which clamps and repaints before Notify reports. Layout derives the
// pixel geometry afresh from client size, style and state, so painting, hit testing and the TBM_
// queries agree without a cache to refresh. The drag field is the mode that mouse moves, the
// repeat timer and EndDrag consult, and it must return to idle before capture is released.
// Positions set by the program through TBM_SETPOS send no notification.
struct Trackbar {
    int min = 0, max = 100;
    int pos = 0;
    int line = 1;
    int page = 20;
    bool pageSet = false; // TBM_SETPAGESIZE was used: range changes keep it
    int freq = 1;
    std::vector<DWORD> tics; // custom ticks (TBM_SETTIC), sorted
    int selStart = 0, selEnd = 0;
    int thumbLength = 21;
    HWND buddies[2] = {nullptr, nullptr}; // left/top and right/bottom
    bool focus = false;
    // mouse
    enum { kIdle, kThumb, kPage } drag = kIdle;
    // Fixed when the button goes down, so paging never turns back if the cursor crosses the thumb.
    int pageDir = 0; // -1 page up, +1 page down
    // Distance along the axis from the thumb's leading edge to the press; subtracting it on each
    // move keeps the thumb from jumping to the cursor.
    int grab = 0;
    // Last cursor position in client coordinates. Mouse moves refresh it even while paging,
    // because the timer has no coordinates of its own.
    POINT pt{};
    HFONT font = nullptr;
};

constexpr int kThumbWidth = 11; // along the channel
constexpr int kMargin = 8;      // from the ends of the window to the channel
constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT kFirstDelay = 400;
constexpr UINT kRepeatDelay = 100;

bool Vert(DWORD style) {
    return (style & TBS_VERT) != 0;
}

// Divides rounding to nearest, halves away from zero: 7/2 gives 4 and -7/2 gives -4. Negative
// values are mirrored because C++ division truncates towards zero. Expects b not to be negative;
// the callers pass a range or a travel.
int RoundDiv(int64_t a, int64_t b) {
    if (b == 0)
        return 0;
    return (int)(a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b));
}

struct Geometry {
    RECT channel{};
    RECT thumb{};
    int travelStart = 0; // along the axis: where the thumb's leading edge is at min
    int travel = 0;      // pixels from min to max
    int thumbTop = 0;    // across the axis
    int length = 0;      // thumb size across the axis
};

int Along(DWORD style, POINT p) {
    return Vert(style) ? p.y : p.x;
}

// Example: a horizontal bar 200 wide has its channel from 8 to 192 and a travel of 192 - 8 - 11 =
// 173. At position 50 of 0..100 the offset is 86.5, rounded to 87, so the thumb spans 95 to 106.
Geometry Layout(HWND h, const Trackbar& t) {
    RECT rc;
    GetClientRect(h, &rc);
    DWORD style = StyleOf(h);
    bool vert = Vert(style);
    int along = vert ? rc.bottom : rc.right;
    int across = vert ? rc.right : rc.bottom;
    Geometry g;
    bool ticksBefore = !(style & TBS_NOTICKS) && (style & (TBS_TOP | TBS_BOTH));
    // Leaves 4 pixels of the window free across the axis but never drops below 4: a 21 pixel thumb
    // in a 20 pixel high window becomes 16.
    g.length = std::max(4, std::min(t.thumbLength, across - 4));
    // Ticks above or left of the thumb need the extra room; the longest start 2 pixels before it
    // and run 4 outwards.
    g.thumbTop = ticksBefore ? 8 : 4;
    // The sunken edge takes 2 pixels on each side, so a selection can only show inside the thicker
    // channel.
    int thick = (style & TBS_ENABLESELRANGE) ? 8 : 4;
    int mid = g.thumbTop + g.length / 2;
    int a0 = kMargin, a1 = std::max(kMargin, along - kMargin);
    g.travelStart = a0;
    g.travel = std::max(0, a1 - a0 - kThumbWidth);
    int range = t.max - t.min;
    // The product is widened to 64 bits since travel times a large range can exceed an int. An
    // empty or inverted range puts the thumb at the start.
    int off = range > 0 ? RoundDiv((int64_t)g.travel * (t.pos - t.min), range) : 0;
    int th0 = a0 + off;
    if (vert) {
        g.channel = RECT{mid - thick / 2, a0, mid - thick / 2 + thick, a1};
        g.thumb = RECT{g.thumbTop, th0, g.thumbTop + g.length, th0 + kThumbWidth};
    } else {
        g.channel = RECT{a0, mid - thick / 2, a1, mid - thick / 2 + thick};
        g.thumb = RECT{th0, g.thumbTop, th0 + kThumbWidth, g.thumbTop + g.length};
    }
    return g;
}

// Offset along the axis of the tick (the thumb's centre) for value v.
int TickAt(const Trackbar& t, const Geometry& g, int v) {
    int range = t.max - t.min;
    int off = range > 0 ? RoundDiv((int64_t)g.travel * (v - t.min), range) : 0;
    return g.travelStart + off + kThumbWidth / 2;
}

// Only the low 16 bits of pos fit in the message; a parent with a wider range has to ask with
// TBM_GETPOS. Codes other than the thumb ones carry 0.
void Notify(HWND h, int code, int pos = 0) {
    bool vert = Vert(StyleOf(h));
    if (HWND p = NotifyTarget(h))
        SendMessageA(p, vert ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM((WORD)code, (WORD)pos),
                     (LPARAM)h);
}

// UpdateWindow paints at once instead of waiting for the queue to empty, so the thumb keeps up
// with a drag and is already drawn when the parent is notified.
void Redraw(HWND h) {
    InvalidateRect(h, nullptr, TRUE);
    UpdateWindow(h);
}

// Returns whether the position changed, which lets dragging skip notifications for moves within
// one step. The upper bound is max(min, max) because std::clamp requires ordered limits; an
// inverted range yields min.
bool SetPos(HWND h, Trackbar& t, int pos) {
    pos = std::clamp(pos, t.min, std::max(t.min, t.max));
    if (pos == t.pos)
        return false;
    t.pos = pos;
    Redraw(h);
    return true;
}

// ---- Drawing ------------------------------------------------------------------------------------

void Line(HDC hdc, int x0, int y0, int x1, int y1, COLORREF c) {
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ old = SelectObject(hdc, pen);
    MoveToEx(hdc, x0, y0, nullptr);
    LineTo(hdc, x1, y1);
    SelectObject(hdc, old);
    DeleteObject(pen);
}

// The thumb: a raised box, pointed towards the ticks when they are on one side only.
void DrawThumb(HDC hdc, const RECT& r, DWORD style) {
    bool vert = Vert(style);
    bool pointed = !(style & (TBS_BOTH | TBS_NOTICKS));
    bool pointBefore = (style & TBS_TOP) != 0;
    COLORREF hi = GetSysColor(COLOR_BTNHIGHLIGHT), sh = GetSysColor(COLOR_BTNSHADOW),
             dk = GetSysColor(COLOR_3DDKSHADOW);
    if (!pointed) {
        RECT e = r;
        DrawEdge(hdc, &e, EDGE_RAISED, BF_RECT | BF_MIDDLE);
        return;
    }
    int w = vert ? r.bottom - r.top : r.right - r.left;   // along the axis
    int len = vert ? r.right - r.left : r.bottom - r.top; // across, towards the point
    // The point narrows by one pixel on each side per row. With w = 11 and len = 21, tip is 5 and
    // body 16: rows 0 to 15 are full width, row 16 is 9 wide and row 20 a single pixel.
    int tip = w / 2;
    int body = std::max(1, len - tip);
    // a: along the axis from the thumb's start; c: across from the side away from the point.
    auto map = [&](int a, int c) -> POINT {
        // Mirroring this one coordinate lets the same drawing code serve thumbs that point up or
        // left.
        int cc = pointBefore ? len - 1 - c : c;
        return vert ? POINT{r.left + cc, r.top + a} : POINT{r.left + a, r.top + cc};
    };
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    for (int c = 0; c < len; c++) {
        int inset = c < body ? 0 : c - body + 1;
        if (w - 2 * inset <= 0)
            break;
        POINT p0 = map(inset, c), p1 = map(w - 1 - inset, c);
        // Mapping may swap the ends, hence min and max; the + 1 is there because FillRect leaves
        // out the right and bottom edges.
        RECT row{std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::max(p0.x, p1.x) + 1,
                 std::max(p0.y, p1.y) + 1};
        FillRect(hdc, &row, face);
    }
    auto seg = [&](int a0, int c0, int a1, int c1, COLORREF col) {
        POINT p = map(a0, c0), q = map(a1, c1);
        Line(hdc, p.x, p.y, q.x, q.y, col);
        // LineTo stops short of its end point, so the last pixel is set separately to close the
        // corners and the tip.
        SetPixel(hdc, q.x, q.y, col);
    };
    seg(0, 0, w - 1, 0, hi);                        // base
    seg(0, 0, 0, body - 1, hi);                     // leading side
    seg(w - 1, 0, w - 1, body - 1, dk);             // trailing side
    seg(w - 2, 1, w - 2, body - 1, sh);             // its inner shadow
    seg(0, body - 1, tip, len - 1, hi);             // the point
    seg(w - 1, body - 1, w - 1 - tip, len - 1, dk); //
    seg(w - 2, body - 1, w - 1 - tip, len - 2, sh); //
}

void Paint(HWND h, HDC hdc, Trackbar& t) {
    RECT rc;
    GetClientRect(h, &rc);
    DWORD style = StyleOf(h);
    bool vert = Vert(style);
    HBRUSH bg = CtlColor(h, hdc, WM_CTLCOLORSTATIC);
    FillRect(hdc, &rc, bg);
    Geometry g = Layout(h, t);
    RECT ch = g.channel;
    // BF_ADJUST shrinks ch to the inside of the edge, and the selection fills below rely on that
    // to leave the border intact.
    DrawEdge(hdc, &ch, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    if (style & TBS_ENABLESELRANGE) {
        FillRect(hdc, &ch, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
        if (t.selEnd > t.selStart) {
            int a = TickAt(t, g, t.selStart), b = TickAt(t, g, t.selEnd);
            RECT s = vert ? RECT{ch.left, a, ch.right, b} : RECT{a, ch.top, b, ch.bottom};
            FillRect(hdc, &s, GetSysColorBrush(COLOR_HIGHLIGHT));
        }
    }
    if (!(style & TBS_NOTICKS)) {
        COLORREF tc = GetSysColor(COLOR_BTNTEXT);
        auto tick = [&](int v, int size) {
            int a = TickAt(t, g, v);
            // TBS_BOTH overrides the side chosen by TBS_TOP; with neither style, ticks go only
            // below or to the right.
            bool after = !(style & TBS_TOP) || (style & TBS_BOTH);
            bool before = (style & (TBS_TOP | TBS_BOTH)) != 0;
            if (after) {
                int c = g.thumbTop + g.length + 2;
                if (vert)
                    Line(hdc, c, a, c + size, a, tc);
                else
                    Line(hdc, a, c, a, c + size, tc);
            }
            if (before) {
                int c = g.thumbTop - 2;
                if (vert)
                    Line(hdc, c, a, c - size, a, tc);
                else
                    Line(hdc, a, c, a, c - size, tc);
            }
        };
        tick(t.min, 4);
        tick(t.max, 4);
        // The ends already have their longer ticks, so this draws strictly between them: 0..100
        // with a frequency of 30 gives 30, 60 and 90. The 64-bit counter keeps the last addition
        // from overflowing when max is near the int limit.
        if ((style & TBS_AUTOTICKS) && t.freq > 0)
            for (int64_t v = (int64_t)t.min + t.freq; v < t.max; v += t.freq)
                tick((int)v, 3);
        for (DWORD v : t.tics)
            tick((int)v, 3);
    }
    if (!(style & TBS_NOTHUMB))
        DrawThumb(hdc, g.thumb, style);
    if (t.focus) {
        RECT f = rc;
        DrawFocusRect(hdc, &f);
    }
}

// ---- Input --------------------------------------------------------------------------------------

void PageStep(HWND h, Trackbar& t) {
    Geometry g = Layout(h, t);
    DWORD style = StyleOf(h);
    int a = Along(style, t.pt);
    int t0 = Vert(style) ? g.thumb.top : g.thumb.left;
    int t1 = t0 + kThumbWidth;
    // The repeat stops once the thumb reaches the cursor.
    if ((t.pageDir < 0 && a >= t0) || (t.pageDir > 0 && a < t1))
        return;
    SetPos(h, t, t.pos + t.pageDir * t.page);
    Notify(h, t.pageDir < 0 ? TB_PAGEUP : TB_PAGEDOWN);
}

void CALLBACK RepeatProc(HWND h, UINT, UINT_PTR id, DWORD) {
    Trackbar* t = StateOf<Trackbar>(h);
    // A tick can still arrive after the drag has ended, for instance when the parent's handler for
    // the first page step ended it; the timer then removes itself.
    if (!t || t->drag != Trackbar::kPage) {
        KillTimer(h, id);
        return;
    }
    // Setting the same timer id replaces the timer, which turns the long first delay into the
    // short repeat. It comes before PageStep so that if the notification ends the drag, EndDrag
    // kills this timer too.
    SetTimer(h, kRepeatTimer, kRepeatDelay, RepeatProc);
    PageStep(h, *t);
}

// Called for both button release and loss of capture; whichever comes second finds kIdle and does
// nothing, so the parent gets one TB_ENDTRACK per drag.
void EndDrag(HWND h, Trackbar& t, bool notify) {
    auto was = t.drag;
    if (was == Trackbar::kIdle)
        return;
    // Must precede ReleaseCapture, which sends WM_CAPTURECHANGED straight back into this function.
    t.drag = Trackbar::kIdle;
    KillTimer(h, kRepeatTimer);
    if (GetCapture() == h)
        ReleaseCapture();
    if (!notify)
        return;
    if (was == Trackbar::kThumb)
        Notify(h, TB_THUMBPOSITION, t.pos);
    Notify(h, TB_ENDTRACK);
}

// Arrow keys act the same in both orientations: left and up decrease, right and down increase.
// TB_LINEUP is 0, so "not ours" has to be negative.
int KeyCode(UINT vk) {
    switch (vk) {
    case VK_LEFT:
    case VK_UP:
        return TB_LINEUP;
    case VK_RIGHT:
    case VK_DOWN:
        return TB_LINEDOWN;
    case VK_PRIOR:
        return TB_PAGEUP;
    case VK_NEXT:
        return TB_PAGEDOWN;
    case VK_HOME:
        return TB_TOP;
    case VK_END:
        return TB_BOTTOM;
    default:
        return -1;
    }
}

// Puts the buddy against one end, centred across the axis: for a horizontal bar at x = 100, 200
// wide, a buddy 40 wide goes to x = 60 or x = 300. Coordinates are relative to the bar's parent,
// so a child buddy should share that parent.
void PlaceBuddy(HWND h, Trackbar& t, int which) {
    HWND b = t.buddies[which];
    if (!b || !IsWindow(b))
        return;
    HWND parent = GetParent(h);
    RECT me, br;
    GetWindowRect(h, &me);
    GetWindowRect(b, &br);
    POINT tl{me.left, me.top};
    ScreenToClient(parent, &tl);
    int w = me.right - me.left, ht = me.bottom - me.top;
    int bw = br.right - br.left, bh = br.bottom - br.top;
    int x, y;
    if (Vert(StyleOf(h))) {
        x = tl.x + (w - bw) / 2;
        y = which == 0 ? tl.y - bh : tl.y + ht;
    } else {
        x = which == 0 ? tl.x - bw : tl.x + w;
        y = tl.y + (ht - bh) / 2;
    }
    SetWindowPos(b, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK TrackbarProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    Trackbar* t = Track<Trackbar>(h, m);
    if (!t)
        return DefWindowProcA(h, m, wp, lp);
    LRESULT r;
    if (PaintAndFontMessage<Trackbar>(h, m, wp, lp, *t, Paint, &r))
        return r;
    DWORD style = StyleOf(h);
    switch (m) {
    case WM_SIZE:
    case WM_ENABLE:
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_GETDLGCODE:
        // Without this a dialog would use the arrow keys to move the focus between controls.
        return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        t->focus = m == WM_SETFOCUS;
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_LBUTTONDOWN:
    // The class has CS_DBLCLKS, so the second of two quick presses arrives as a double click and
    // must act as an ordinary press.
    case WM_LBUTTONDBLCLK: {
        SetFocus(h);
        POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        Geometry g = Layout(h, *t);
        t->pt = pt;
        SetCapture(h);
        if (!(style & TBS_NOTHUMB) && PtInRect(&g.thumb, pt)) {
            t->drag = Trackbar::kThumb;
            t->grab = Along(style, pt) - (Vert(style) ? g.thumb.top : g.thumb.left);
            return 0;
        }
        int a = Along(style, pt);
        int t0 = Vert(style) ? g.thumb.top : g.thumb.left;
        t->drag = Trackbar::kPage;
        // A press level with the thumb but not on it also gets direction 1; PageStep then does
        // nothing until the cursor passes the thumb's far edge.
        t->pageDir = a < t0 ? -1 : 1;
        PageStep(h, *t);
        SetTimer(h, kRepeatTimer, kFirstDelay, RepeatProc);
        return 0;
    }
    case WM_MOUSEMOVE: {
        t->pt = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        if (t->drag != Trackbar::kThumb)
            return 0;
        Geometry g = Layout(h, *t);
        int off = Along(style, t->pt) - t->grab - g.travelStart;
        int range = t->max - t->min;
        // The inverse of Layout's mapping. With travel 173, range 0..100 and a thumb grabbed 4
        // pixels in, a cursor at 109 gives off = 109 - 4 - 8 = 97 and position 56. Offsets outside
        // the channel are left for SetPos to clamp.
        int pos = t->min + (g.travel > 0 ? RoundDiv((int64_t)off * range, g.travel) : 0);
        if (SetPos(h, *t, pos))
            Notify(h, TB_THUMBTRACK, t->pos);
        return 0;
    }
    case WM_LBUTTONUP:
        EndDrag(h, *t, true);
        return 0;
    case WM_CAPTURECHANGED:
        // lp is the window gaining the capture; taking it again ourselves must not end the drag.
        if ((HWND)lp != h)
            EndDrag(h, *t, true);
        return 0;
    case WM_KEYDOWN: {
        int code = KeyCode((UINT)wp);
        if (code < 0)
            return 0;
        int pos = t->pos;
        switch (code) {
        case TB_LINEUP:
            pos -= t->line;
            break;
        case TB_LINEDOWN:
            pos += t->line;
            break;
        case TB_PAGEUP:
            pos -= t->page;
            break;
        case TB_PAGEDOWN:
            pos += t->page;
            break;
        case TB_TOP:
            pos = t->min;
            break;
        // Only TB_BOTTOM is left here, since KeyCode returns no other code.
        default:
            pos = t->max;
            break;
        }
        SetPos(h, *t, pos);
        // Sent even if the position did not change, unlike the thumb tracking notification.
        Notify(h, code);
        return 0;
    }
    case WM_KEYUP:
        if (KeyCode((UINT)wp) >= 0)
            Notify(h, TB_ENDTRACK);
        return 0;
    case WM_DESTROY:
        KillTimer(h, kRepeatTimer);
        return 0;

    case TBM_GETPOS:
        return t->pos;
    case TBM_GETRANGEMIN:
        return t->min;
    case TBM_GETRANGEMAX:
        return t->max;
    case TBM_SETPOS:
        t->pos = std::clamp((int)lp, t->min, std::max(t->min, t->max));
        if (wp)
            InvalidateRect(h, nullptr, TRUE);
        return 0;
    case TBM_SETRANGE:
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX:
        if (m == TBM_SETRANGE) {
            // Both limits travel in one lParam as signed 16-bit values; the separate min and max
            // messages take a full int.
            t->min = (int)(short)LOWORD(lp);
            t->max = (int)(short)HIWORD(lp);
        } else if (m == TBM_SETRANGEMIN) {
            t->min = (int)lp;
        } else {
            t->max = (int)lp;
        }
        // The default page is a fifth of the range, at least 1: 0..100 gives 20 and 0..3 gives 1.
        if (!t->pageSet)
            t->page = std::max(1, (t->max - t->min) / 5);
        // Setting min and max by separate messages can pass through an inverted range; the
        // position then rests at min until the other limit arrives.
        t->pos = std::clamp(t->pos, t->min, std::max(t->min, t->max));
        if (wp)
            InvalidateRect(h, nullptr, TRUE);
        return 0;
    case TBM_SETTIC: {
        int v = (int)lp;
        if (v < t->min || v > t->max)
            return FALSE;
        auto it = std::lower_bound(t->tics.begin(), t->tics.end(), (DWORD)v);
        // A duplicate is not stored again but still reports TRUE.
        if (it == t->tics.end() || *it != (DWORD)v)
            t->tics.insert(it, (DWORD)v);
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case TBM_GETTIC:
        return (size_t)wp < t->tics.size() ? (LRESULT)t->tics[wp] : -1;
    case TBM_GETTICPOS: {
        if ((size_t)wp >= t->tics.size())
            return -1;
        return TickAt(*t, Layout(h, *t), (int)t->tics[wp]);
    }
    case TBM_GETPTICS:
        // Points into the vector itself, so the caller must not keep it across TBM_SETTIC or
        // TBM_CLEARTICS.
        return t->tics.empty() ? 0 : (LRESULT)t->tics.data();
    case TBM_GETNUMTICS:
        if (style & TBS_NOTICKS)
            return 0;
        if ((style & TBS_AUTOTICKS) && t->freq > 0)
            return (t->max - t->min + t->freq - 1) / t->freq + 1;
        // The two extra ticks are those at min and max, which are drawn but not stored.
        return (LRESULT)t->tics.size() + 2;
    case TBM_CLEARTICS:
        t->tics.clear();
        if (wp)
            InvalidateRect(h, nullptr, TRUE);
        return 0;
    case TBM_SETTICFREQ:
        t->freq = std::max(1, (int)wp);
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case TBM_SETPAGESIZE: {
        int old = t->page;
        t->page = (int)lp;
        t->pageSet = true;
        return old;
    }
    case TBM_GETPAGESIZE:
        return t->page;
    case TBM_SETLINESIZE: {
        int old = t->line;
        t->line = (int)lp;
        return old;
    }
    case TBM_GETLINESIZE:
        return t->line;
    case TBM_SETSEL:
        t->selStart = (int)(short)LOWORD(lp);
        t->selEnd = (int)(short)HIWORD(lp);
        if (wp)
            InvalidateRect(h, nullptr, TRUE);
        return 0;
    case TBM_SETSELSTART:
    case TBM_SETSELEND:
        (m == TBM_SETSELSTART ? t->selStart : t->selEnd) = (int)lp;
        if (wp)
            InvalidateRect(h, nullptr, TRUE);
        return 0;
    case TBM_GETSELSTART:
        return t->selStart;
    case TBM_GETSELEND:
        return t->selEnd;
    case TBM_CLEARSEL:
        // Equal ends mean no selection, as Paint fills only when the end is greater than the
        // start.
        t->selStart = t->selEnd = 0;
        if (wp)
            InvalidateRect(h, nullptr, TRUE);
        return 0;
    case TBM_GETTHUMBRECT:
        if (lp)
            *(RECT*)lp = Layout(h, *t).thumb;
        return 0;
    case TBM_GETCHANNELRECT:
        if (lp)
            *(RECT*)lp = Layout(h, *t).channel;
        return 0;
    case TBM_SETTHUMBLENGTH:
        if (style & TBS_FIXEDLENGTH) {
            t->thumbLength = std::max(4, (int)wp);
            InvalidateRect(h, nullptr, TRUE);
        }
        return 0;
    case TBM_GETTHUMBLENGTH:
        // The length after fitting to the window, which can be less than the one set: 40 in a 30
        // pixel high horizontal bar reports 26.
        return Layout(h, *t).length;
    case TBM_SETBUDDY: {
        // A nonzero wParam selects the left or top buddy, stored at index 0.
        int which = wp ? 0 : 1;
        HWND old = t->buddies[which];
        t->buddies[which] = (HWND)lp;
        PlaceBuddy(h, *t, which);
        return (LRESULT)old;
    }
    case TBM_GETBUDDY:
        return (LRESULT)t->buddies[wp ? 0 : 1];
    default:
        return DefWindowProcA(h, m, wp, lp);
    }
}

} // namespace

void RegisterTrackbar() {
    RegisterControlClass(TRACKBAR_CLASSA, TrackbarProc, CS_DBLCLKS,
                         LoadCursorA(nullptr, IDC_ARROW));
}

} // namespace marvane::ctl
