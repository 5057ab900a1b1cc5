// Scroll bars: the engine shared with the window scroll bars (values, layout, drawing, mouse
// tracking with auto-repeat) and the ScrollBar class (horizontal, vertical, size box).
#include "scrollbar_internal.h"

#include "internal.h"

#include <algorithm>
#include <cstdint>

namespace marvane::ctl::sb {

namespace {

constexpr int kMinThumb = 8;
constexpr UINT_PTR kTimerId = 0x5B5B;
constexpr UINT kFirstDelay = 400; // ms before an arrow or page press repeats
constexpr UINT kRepeatDelay = 50;

int RoundDiv(int64_t a, int64_t b) {
    if (b == 0)
        return 0;
    bool neg = (a < 0) != (b < 0);
    a = a < 0 ? -a : a;
    b = b < 0 ? -b : b;
    int64_t q = (a + b / 2) / b;
    return (int)(neg ? -q : q);
}

int ArrowSize(bool vert) {
    return GetSystemMetrics(vert ? SM_CXVSCROLL : SM_CYHSCROLL);
}

// A dithered brush of two colours (the classic track), made once per colour pair.
HBRUSH Dither(COLORREF a, COLORREF b) {
    struct Cached {
        COLORREF a, b;
        HBRUSH brush;
    };
    static thread_local Cached cache[2] = {{CLR_INVALID, CLR_INVALID, nullptr},
                                           {CLR_INVALID, CLR_INVALID, nullptr}};
    for (auto& c : cache)
        if (c.brush && c.a == a && c.b == b)
            return c.brush;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 8, 8);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            SetPixel(dc, x, y, ((x + y) & 1) ? b : a);
    SelectObject(dc, old);
    DeleteDC(dc);
    HBRUSH br = CreatePatternBrush(bmp);
    DeleteObject(bmp);
    static thread_local int next = 0;
    Cached& slot = cache[next];
    next ^= 1;
    if (slot.brush)
        DeleteObject(slot.brush);
    slot = Cached{a, b, br};
    return br;
}

// A triangle pointing up, down, left or right, centred in r.
void Glyph(HDC hdc, const RECT& r, int dir, COLORREF colour) {
    int w = r.right - r.left, h = r.bottom - r.top;
    int rows = std::clamp((std::min(w, h) + 1) / 4, 1, 8);
    HBRUSH b = CreateSolidBrush(colour);
    bool vert = dir == 0 || dir == 1;
    int cx = r.left + (w - 1) / 2, cy = r.top + (h - 1) / 2;
    for (int i = 0; i < rows; i++) {
        RECT line;
        if (vert) {
            int y = dir == 0 ? r.top + (h - rows) / 2 + i : r.top + (h - rows) / 2 + rows - 1 - i;
            line = RECT{cx - i, y, cx + i + 1, y + 1};
        } else {
            int x = dir == 2 ? r.left + (w - rows) / 2 + i : r.left + (w - rows) / 2 + rows - 1 - i;
            line = RECT{x, cy - i, x + 1, cy + i + 1};
        }
        FillRect(hdc, &line, b);
    }
    DeleteObject(b);
}

void Button(HDC hdc, const RECT& r, int dir, bool pushed, bool disabled) {
    RECT e = r;
    if (pushed) {
        FrameRect(hdc, &e, GetSysColorBrush(COLOR_BTNSHADOW));
        InflateRect(&e, -1, -1);
        FillRect(hdc, &e, GetSysColorBrush(COLOR_BTNFACE));
    } else {
        DrawEdge(hdc, &e, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    }
    RECT g = r;
    if (pushed)
        OffsetRect(&g, 1, 1);
    if (disabled) {
        RECT lit = g;
        OffsetRect(&lit, 1, 1);
        Glyph(hdc, lit, dir, GetSysColor(COLOR_BTNHIGHLIGHT));
        Glyph(hdc, g, dir, GetSysColor(COLOR_BTNSHADOW));
    } else {
        Glyph(hdc, g, dir, GetSysColor(COLOR_BTNTEXT));
    }
}

struct Track {
    HWND h = nullptr;
    int which = -1;
    Part part = kNone;
    bool inside = false;
    int grab = 0; // cursor offset from the thumb's start along the bar
    POINT pt{};
    bool hadCapture = false; // the window held the capture before and keeps it afterwards
};

// Tracking belongs to the thread whose window holds the capture (timers fire on that thread).
thread_local Track g_track;

bool GetBar(HWND h, int which, Bar* b) {
    return which == SB_CTL ? CtlBar(h, b) : NcBar(h, which, b);
}

void SetTracking(HWND h, int which, bool on, int pos) {
    if (which == SB_CTL)
        CtlSetTracking(h, on, pos);
    else
        NcSetTracking(h, which, on, pos);
}

void Redraw(HWND h, int which) {
    if (which == SB_CTL)
        CtlRedraw(h);
    else
        NcRedraw(h, which);
}

int CodeOf(Part p) {
    switch (p) {
    case kArrow1:
        return SB_LINEUP;
    case kArrow2:
        return SB_LINEDOWN;
    case kPage1:
        return SB_PAGEUP;
    case kPage2:
        return SB_PAGEDOWN;
    default:
        return -1;
    }
}

bool Contains(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Whether the held part is under the cursor: arrows by their rectangle, page areas while the
// thumb has not reached the cursor.
bool StillInside(const Bar& b, POINT pt) {
    Layout l = Compute(b.rect, b.vert, b.info, b.enabled);
    if (g_track.part == kPage1 || g_track.part == kPage2)
        return HitPart(l, pt) == g_track.part;
    return Contains(PartRect(l, g_track.part), pt);
}

void CALLBACK RepeatProc(HWND h, UINT, UINT_PTR id, DWORD) {
    if (g_track.h != h || g_track.part == kThumb || g_track.part == kNone) {
        KillTimer(h, id);
        return;
    }
    SetTimer(h, kTimerId, kRepeatDelay, RepeatProc);
    Bar b;
    if (!GetBar(h, g_track.which, &b))
        return;
    bool in = StillInside(b, g_track.pt);
    if (in != g_track.inside) {
        g_track.inside = in;
        Redraw(h, g_track.which);
    }
    if (in)
        Notify(h, g_track.which, CodeOf(g_track.part), 0);
}

int Along(const Bar& b, POINT pt) {
    return b.vert ? pt.y - b.rect.top : pt.x - b.rect.left;
}

} // namespace

int MaxPos(const Info& s) {
    int64_t m = s.page ? (int64_t)s.max - (int64_t)s.page + 1 : (int64_t)s.max;
    return (int)std::max<int64_t>(m, s.min);
}

bool Scrollable(const Info& s) {
    return MaxPos(s) > s.min;
}

int Apply(Info& s, const SCROLLINFO& si) {
    if (si.fMask & SIF_RANGE) {
        s.min = si.nMin;
        s.max = std::max(si.nMax, si.nMin);
    }
    if (si.fMask & SIF_PAGE)
        s.page = si.nPage;
    int64_t span = (int64_t)s.max - s.min + 1;
    if ((int64_t)s.page > span)
        s.page = (UINT)span;
    if (si.fMask & SIF_POS)
        s.pos = si.nPos;
    s.pos = std::clamp(s.pos, s.min, MaxPos(s));
    return s.pos;
}

void Fill(const Info& s, SCROLLINFO* si) {
    if (si->fMask & SIF_RANGE) {
        si->nMin = s.min;
        si->nMax = s.max;
    }
    if (si->fMask & SIF_PAGE)
        si->nPage = s.page;
    if (si->fMask & SIF_POS)
        si->nPos = s.pos;
    if (si->fMask & SIF_TRACKPOS)
        si->nTrackPos = s.tracking ? s.trackPos : s.pos;
}

Layout Compute(const RECT& bar, bool vert, const Info& s, bool enabled) {
    Layout l;
    l.bar = bar;
    l.vert = vert;
    int len = vert ? bar.bottom - bar.top : bar.right - bar.left;
    len = std::max(len, 0);
    l.arrow = std::min(ArrowSize(vert), len / 2);
    int track = len - 2 * l.arrow;
    if (!enabled || !Scrollable(s) || s.arrows == ESB_DISABLE_BOTH)
        return l;
    int64_t span = (int64_t)s.max - s.min + 1;
    int thumb = s.page ? RoundDiv((int64_t)track * s.page, span) : ArrowSize(vert);
    thumb = std::max(thumb, kMinThumb);
    if (thumb > track)
        return l;
    int pos = s.tracking ? s.trackPos : s.pos;
    int range = MaxPos(s) - s.min;
    l.thumbLen = thumb;
    l.thumbStart = l.arrow + RoundDiv((int64_t)(track - thumb) * (pos - s.min), range);
    return l;
}

RECT PartRect(const Layout& l, Part p) {
    RECT b = l.bar;
    int len = l.vert ? b.bottom - b.top : b.right - b.left;
    int from = 0, to = 0;
    int t0 = l.thumbLen ? l.thumbStart : l.arrow;
    int t1 = l.thumbLen ? l.thumbStart + l.thumbLen : l.arrow;
    switch (p) {
    case kArrow1:
        from = 0, to = l.arrow;
        break;
    case kPage1:
        from = l.arrow, to = l.thumbLen ? t0 : len - l.arrow;
        break;
    case kThumb:
        from = t0, to = t1;
        break;
    case kPage2:
        from = l.thumbLen ? t1 : len - l.arrow, to = len - l.arrow;
        break;
    case kArrow2:
        from = len - l.arrow, to = len;
        break;
    default:
        return RECT{};
    }
    if (l.vert)
        return RECT{b.left, b.top + from, b.right, b.top + to};
    return RECT{b.left + from, b.top, b.left + to, b.bottom};
}

Part HitPart(const Layout& l, POINT pt) {
    if (!Contains(l.bar, pt))
        return kNone;
    for (Part p : {kArrow1, kArrow2, kThumb, kPage1, kPage2}) {
        if (p == kThumb && !l.thumbLen)
            continue;
        if ((p == kPage1 || p == kPage2) && !l.thumbLen)
            continue;
        if (Contains(PartRect(l, p), pt))
            return p;
    }
    return kNone;
}

void Draw(HDC hdc, const Layout& l, const Info& s, bool enabled, Part pressed) {
    bool off1 = !enabled || (s.arrows & ESB_DISABLE_LTUP);
    bool off2 = !enabled || (s.arrows & ESB_DISABLE_RTDN);
    if (l.arrow > 0) {
        Button(hdc, PartRect(l, kArrow1), l.vert ? 0 : 2, pressed == kArrow1, off1);
        Button(hdc, PartRect(l, kArrow2), l.vert ? 1 : 3, pressed == kArrow2, off2);
    }
    HBRUSH normal = Dither(GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNFACE));
    HBRUSH dark = Dither(GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DSHADOW));
    if (!l.thumbLen) {
        RECT t = PartRect(l, kPage1);
        if (t.right > t.left && t.bottom > t.top)
            FillRect(hdc, &t, normal);
        return;
    }
    for (Part p : {kPage1, kPage2}) {
        RECT t = PartRect(l, p);
        if (t.right > t.left && t.bottom > t.top)
            FillRect(hdc, &t, pressed == p ? dark : normal);
    }
    RECT th = PartRect(l, kThumb);
    DrawEdge(hdc, &th, EDGE_RAISED, BF_RECT | BF_MIDDLE);
}

void DrawArrowButton(HDC hdc, const RECT& r, int dir, bool pushed, bool disabled) {
    Button(hdc, r, dir, pushed, disabled);
}

void DrawCorner(HDC hdc, const RECT& r, bool grip) {
    FillRect(hdc, &r, GetSysColorBrush(COLOR_BTNFACE));
    if (!grip)
        return;
    // Three pairs of diagonal lines in the bottom-right corner.
    HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    HPEN dark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ old = SelectObject(hdc, dark);
    int size = std::min(r.right - r.left, r.bottom - r.top);
    for (int i = 0; i < 3; i++) {
        int d = 3 + 4 * i;
        if (d + 2 > size)
            break;
        for (int k = 0; k < 2; k++) {
            SelectObject(hdc, dark);
            MoveToEx(hdc, r.right - 1 - (d - k), r.bottom - 1, nullptr);
            LineTo(hdc, r.right, r.bottom - 1 - (d - k) - 1);
        }
        SelectObject(hdc, light);
        MoveToEx(hdc, r.right - 1 - (d + 1), r.bottom - 1, nullptr);
        LineTo(hdc, r.right, r.bottom - 1 - (d + 1) - 1);
    }
    SelectObject(hdc, old);
    DeleteObject(light);
    DeleteObject(dark);
}

void Notify(HWND h, int which, int code, int pos) {
    WPARAM wp = MAKEWPARAM((WORD)code, (WORD)pos);
    if (which == SB_CTL) {
        bool vert = (StyleOf(h) & SBS_VERT) != 0;
        if (HWND p = NotifyTarget(h))
            SendMessageA(p, vert ? WM_VSCROLL : WM_HSCROLL, wp, (LPARAM)h);
        return;
    }
    SendMessageA(h, which == SB_VERT ? WM_VSCROLL : WM_HSCROLL, wp, 0);
}

bool TrackPress(HWND h, int which, POINT pt) {
    Bar b;
    if (!GetBar(h, which, &b) || !b.enabled || !b.visible)
        return false;
    Layout l = Compute(b.rect, b.vert, b.info, b.enabled);
    Part p = HitPart(l, pt);
    if (p == kNone || (p == kArrow1 && (b.info.arrows & ESB_DISABLE_LTUP)) ||
        (p == kArrow2 && (b.info.arrows & ESB_DISABLE_RTDN)))
        return false;
    if (g_track.h)
        TrackCancel(g_track.h);
    g_track = Track{h, which, p, true, 0, pt, GetCapture() == h};
    SetCapture(h);
    if (p == kThumb) {
        g_track.grab = Along(b, pt) - l.thumbStart;
        SetTracking(h, which, true, b.info.pos);
        Redraw(h, which);
        return true;
    }
    Redraw(h, which);
    SetTimer(h, kTimerId, kFirstDelay, RepeatProc);
    Notify(h, which, CodeOf(p), 0);
    return true;
}

void TrackMove(HWND h, int which, POINT pt) {
    if (g_track.h != h || g_track.which != which)
        return;
    g_track.pt = pt;
    Bar b;
    if (!GetBar(h, which, &b))
        return;
    if (g_track.part != kThumb) {
        bool in = StillInside(b, pt);
        if (in != g_track.inside) {
            g_track.inside = in;
            Redraw(h, which);
        }
        return;
    }
    Layout l = Compute(b.rect, b.vert, b.info, b.enabled);
    int len = b.vert ? b.rect.bottom - b.rect.top : b.rect.right - b.rect.left;
    int span = len - 2 * l.arrow - l.thumbLen;
    int range = MaxPos(b.info) - b.info.min;
    int offset = Along(b, pt) - g_track.grab - l.arrow;
    int pos = b.info.min + (span > 0 ? RoundDiv((int64_t)offset * range, span) : 0);
    pos = std::clamp(pos, b.info.min, MaxPos(b.info));
    if (pos == b.info.trackPos)
        return;
    SetTracking(h, which, true, pos);
    Redraw(h, which);
    Notify(h, which, SB_THUMBTRACK, pos);
}

void TrackRelease(HWND h, int which, POINT pt) {
    if (g_track.h != h || g_track.which != which)
        return;
    TrackMove(h, which, pt);
    if (g_track.h != h)
        return;
    Part part = g_track.part;
    bool keep = g_track.hadCapture;
    g_track = Track{};
    KillTimer(h, kTimerId);
    int pos = 0;
    if (part == kThumb) {
        Bar b;
        if (GetBar(h, which, &b))
            pos = b.info.trackPos;
    }
    if (!keep && GetCapture() == h)
        ReleaseCapture();
    if (part == kThumb)
        Notify(h, which, SB_THUMBPOSITION, pos);
    if (part == kThumb)
        SetTracking(h, which, false, pos);
    Redraw(h, which);
    Notify(h, which, SB_ENDSCROLL, 0);
}

void TrackCancel(HWND h) {
    if (g_track.h != h)
        return;
    int which = g_track.which;
    Part part = g_track.part;
    bool keep = g_track.hadCapture;
    g_track = Track{};
    KillTimer(h, kTimerId);
    if (part == kThumb)
        SetTracking(h, which, false, 0);
    if (!keep && GetCapture() == h)
        ReleaseCapture();
    Redraw(h, which);
    Notify(h, which, SB_ENDSCROLL, 0);
}

int Tracking(HWND h) {
    return g_track.h && g_track.h == h ? g_track.which : -1;
}

Part PressedPart(HWND h, int which) {
    if (g_track.h != h || g_track.which != which || !g_track.inside)
        return kNone;
    return g_track.part;
}

} // namespace marvane::ctl::sb

// ---- The ScrollBar class
// --------------------------------------------------------------------------
namespace marvane::ctl {
namespace {

struct ScrollCtl {
    sb::Info info;
    bool focus = false;
    HFONT font = nullptr;
};

bool SizeBox(DWORD style) {
    return (style & (SBS_SIZEBOX | SBS_SIZEGRIP)) != 0;
}

void Paint(HWND h, HDC hdc, ScrollCtl& s) {
    RECT rc;
    GetClientRect(h, &rc);
    DWORD style = StyleOf(h);
    if (SizeBox(style)) {
        sb::DrawCorner(hdc, rc, true);
        return;
    }
    bool vert = (style & SBS_VERT) != 0;
    bool enabled = IsWindowEnabled(h) != FALSE;
    sb::Layout l = sb::Compute(rc, vert, s.info, enabled);
    sb::Draw(hdc, l, s.info, enabled, sb::PressedPart(h, SB_CTL));
    if (s.focus && l.thumbLen) {
        RECT th = sb::PartRect(l, sb::kThumb);
        InflateRect(&th, -2, -2);
        DrawFocusRect(hdc, &th);
    }
}

// Gives the bar its standard thickness when an alignment style asks for it.
void Align(HWND h, DWORD style, const CREATESTRUCTA* cs) {
    if (!cs || SizeBox(style))
        return;
    int x = cs->x, y = cs->y, w = cs->cx, ht = cs->cy;
    if (style & SBS_VERT) {
        int t = GetSystemMetrics(SM_CXVSCROLL);
        if (style & SBS_LEFTALIGN)
            w = t;
        else if (style & SBS_RIGHTALIGN)
            x += w - t, w = t;
        else
            return;
    } else {
        int t = GetSystemMetrics(SM_CYHSCROLL);
        if (style & SBS_TOPALIGN)
            ht = t;
        else if (style & SBS_BOTTOMALIGN)
            y += ht - t, ht = t;
        else
            return;
    }
    SetWindowPos(h, nullptr, x, y, w, ht, SWP_NOZORDER | SWP_NOACTIVATE);
}

int KeyCode(UINT vk, bool vert) {
    switch (vk) {
    case VK_UP:
        return vert ? SB_LINEUP : -1;
    case VK_DOWN:
        return vert ? SB_LINEDOWN : -1;
    case VK_LEFT:
        return vert ? -1 : SB_LINELEFT;
    case VK_RIGHT:
        return vert ? -1 : SB_LINERIGHT;
    case VK_PRIOR:
        return SB_PAGEUP;
    case VK_NEXT:
        return SB_PAGEDOWN;
    case VK_HOME:
        return SB_TOP;
    case VK_END:
        return SB_BOTTOM;
    default:
        return -1;
    }
}

LRESULT CALLBACK ScrollProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    ScrollCtl* s = Track<ScrollCtl>(h, m);
    if (!s)
        return DefWindowProcA(h, m, wp, lp);
    LRESULT r;
    if (PaintAndFontMessage<ScrollCtl>(h, m, wp, lp, *s, Paint, &r))
        return r;
    POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    DWORD style = StyleOf(h);
    switch (m) {
    case WM_CREATE:
        Align(h, style, (const CREATESTRUCTA*)lp);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (SizeBox(style))
            return 0;
        if (style & WS_TABSTOP)
            SetFocus(h);
        sb::TrackPress(h, SB_CTL, pt);
        return 0;
    case WM_MOUSEMOVE:
        sb::TrackMove(h, SB_CTL, pt);
        return 0;
    case WM_LBUTTONUP:
        sb::TrackRelease(h, SB_CTL, pt);
        return 0;
    case WM_CAPTURECHANGED:
        if ((HWND)lp != h)
            sb::TrackCancel(h);
        return 0;
    case WM_CANCELMODE:
        sb::TrackCancel(h);
        return 0;
    case WM_KEYDOWN: {
        int code = KeyCode((UINT)wp, (style & SBS_VERT) != 0);
        if (code >= 0 && !SizeBox(style))
            sb::Notify(h, SB_CTL, code, 0);
        return 0;
    }
    case WM_KEYUP:
        if (KeyCode((UINT)wp, (style & SBS_VERT) != 0) >= 0 && !SizeBox(style))
            sb::Notify(h, SB_CTL, SB_ENDSCROLL, 0);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        s->focus = m == WM_SETFOCUS;
        InvalidateRect(h, nullptr, FALSE);
        return 0;
    case WM_ENABLE:
    case WM_SIZE:
        InvalidateRect(h, nullptr, FALSE);
        return 0;
    case SBM_SETPOS: {
        int old = s->info.pos;
        SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, (int)wp, 0};
        sb::Apply(s->info, si);
        if (lp)
            InvalidateRect(h, nullptr, FALSE);
        return old;
    }
    case SBM_GETPOS:
        return s->info.pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
        int old = s->info.pos;
        SCROLLINFO si{sizeof si, SIF_RANGE, (int)wp, (int)lp, 0, 0, 0};
        sb::Apply(s->info, si);
        if (m == SBM_SETRANGEREDRAW)
            InvalidateRect(h, nullptr, FALSE);
        return old;
    }
    case SBM_GETRANGE:
        if (wp)
            *(LPINT)wp = s->info.min;
        if (lp)
            *(LPINT)lp = s->info.max;
        return 0;
    case SBM_ENABLE_ARROWS: {
        UINT a = (UINT)wp & ESB_DISABLE_BOTH;
        if (a == s->info.arrows)
            return FALSE;
        s->info.arrows = a;
        InvalidateRect(h, nullptr, FALSE);
        return TRUE;
    }
    case SBM_SETSCROLLINFO: {
        auto* si = (const SCROLLINFO*)lp;
        if (!si)
            return s->info.pos;
        int pos = sb::Apply(s->info, *si);
        if (wp)
            InvalidateRect(h, nullptr, FALSE);
        return pos;
    }
    case SBM_GETSCROLLINFO: {
        auto* si = (SCROLLINFO*)lp;
        if (!si || !(si->fMask & SIF_ALL))
            return FALSE;
        sb::Fill(s->info, si);
        return TRUE;
    }
    case SBM_GETSCROLLBARINFO: {
        auto* bi = (SCROLLBARINFO*)lp;
        if (!bi)
            return FALSE;
        RECT rc;
        GetClientRect(h, &rc);
        bool vert = (style & SBS_VERT) != 0;
        sb::Layout l = sb::Compute(rc, vert, s->info, IsWindowEnabled(h) != FALSE);
        GetWindowRect(h, &bi->rcScrollBar);
        bi->dxyLineButton = l.arrow;
        bi->xyThumbTop = l.thumbLen ? l.thumbStart : 0;
        bi->xyThumbBottom = l.thumbLen ? l.thumbStart + l.thumbLen : 0;
        bi->reserved = 0;
        for (DWORD& st : bi->rgstate)
            st = 0;
        if (!IsWindowVisible(h))
            bi->rgstate[0] |= STATE_SYSTEM_INVISIBLE;
        if (!IsWindowEnabled(h))
            bi->rgstate[0] |= STATE_SYSTEM_UNAVAILABLE;
        if (!l.thumbLen)
            bi->rgstate[2] = bi->rgstate[3] = bi->rgstate[4] = STATE_SYSTEM_INVISIBLE;
        if (sb::Part p = sb::PressedPart(h, SB_CTL))
            bi->rgstate[p] |= STATE_SYSTEM_PRESSED;
        return TRUE;
    }
    default:
        return DefWindowProcA(h, m, wp, lp);
    }
}

} // namespace

namespace sb {

bool CtlBar(HWND h, Bar* b) {
    ScrollCtl* s = StateOf<ScrollCtl>(h);
    if (!s)
        return false;
    b->info = s->info;
    GetClientRect(h, &b->rect);
    b->vert = (StyleOf(h) & SBS_VERT) != 0;
    b->enabled = IsWindowEnabled(h) != FALSE;
    b->visible = true;
    return true;
}

void CtlSetTracking(HWND h, bool tracking, int trackPos) {
    if (ScrollCtl* s = StateOf<ScrollCtl>(h)) {
        s->info.tracking = tracking;
        s->info.trackPos = trackPos;
    }
}

void CtlRedraw(HWND h) {
    InvalidateRect(h, nullptr, FALSE);
    UpdateWindow(h);
}

} // namespace sb

void RegisterScrollBar() {
    RegisterControlClass(WC_SCROLLBARA, ScrollProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW,
                         LoadCursorA(nullptr, IDC_ARROW));
}

} // namespace marvane::ctl
