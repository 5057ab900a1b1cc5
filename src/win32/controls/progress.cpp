// The progress bar: range, position and step, segmented or smooth, horizontal or vertical, and
// the marquee that runs on a timer.
#include "internal.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace marvane::ctl {
namespace {

struct Progress {
    int min = 0, max = 100;
    int pos = 0;
    int step = 10;
    bool marquee = false;
    int marqueeAt = 0; // offset of the marquee's blocks in pixels
    UINT interval = 30;
    COLORREF bar = CLR_DEFAULT;
    COLORREF bk = CLR_DEFAULT;
    int state = PBST_NORMAL;
    HFONT font = nullptr;
};

constexpr UINT_PTR kMarqueeTimer = 1;
constexpr int kGap = 2; // between two blocks
constexpr int kMarqueeBlocks = 5;

COLORREF Or(COLORREF c, int sys) {
    return c == CLR_DEFAULT ? GetSysColor(sys) : c;
}

// Width of one block of a segmented bar: two thirds of the bar's thickness.
int BlockSize(const RECT& in, bool vert) {
    int thick = vert ? in.right - in.left : in.bottom - in.top;
    return std::max(1, thick * 2 / 3);
}

void Paint(HWND h, HDC hdc, Progress& p) {
    RECT rc;
    GetClientRect(h, &rc);
    DWORD style = StyleOf(h);
    bool vert = (style & PBS_VERTICAL) != 0;
    RECT e = rc;
    DrawEdge(hdc, &e, BDR_SUNKENOUTER, BF_RECT);
    RECT in = rc;
    InflateRect(&in, -1, -1);
    HBRUSH bk = CreateSolidBrush(Or(p.bk, COLOR_BTNFACE));
    FillRect(hdc, &in, bk);
    DeleteObject(bk);
    // An error bar is red and a paused one yellow, whatever its own colour.
    COLORREF barColour = p.state == PBST_ERROR    ? RGB(255, 0, 0)
                         : p.state == PBST_PAUSED ? RGB(255, 255, 0)
                                                  : Or(p.bar, COLOR_HIGHLIGHT);
    HBRUSH bar = CreateSolidBrush(barColour);
    int len = vert ? in.bottom - in.top : in.right - in.left;
    bool smooth = (style & PBS_SMOOTH) != 0;
    int block = BlockSize(in, vert);
    // The part to fill, as offsets along the bar from its start (left, or bottom when vertical).
    int from = 0, to = 0;
    if ((style & PBS_MARQUEE) && p.marquee) {
        int span = kMarqueeBlocks * (block + kGap);
        from = p.marqueeAt - span;
        to = p.marqueeAt;
    } else if (p.max > p.min) {
        to = (int)((int64_t)len * (p.pos - p.min) / ((int64_t)p.max - p.min));
    }
    from = std::max(from, 0);
    to = std::min(to, len);
    auto fill = [&](int a, int b) {
        RECT r = vert ? RECT{in.left, in.bottom - b, in.right, in.bottom - a}
                      : RECT{in.left + a, in.top, in.left + b, in.bottom};
        if (r.right > r.left && r.bottom > r.top)
            FillRect(hdc, &r, bar);
    };
    if (smooth) {
        fill(from, to);
    } else {
        // Whole blocks from the start; the last one shows once the position reaches into it.
        int first = from / (block + kGap);
        for (int x = first * (block + kGap); x < to; x += block + kGap)
            fill(std::max(x, from), std::min(x + block, len));
    }
    DeleteObject(bar);
}

int SetPos(HWND h, Progress& p, int pos) {
    int old = p.pos;
    p.pos = std::clamp(pos, p.min, std::max(p.min, p.max));
    if (old != p.pos)
        InvalidateRect(h, nullptr, FALSE);
    return old;
}

LRESULT CALLBACK ProgressProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    Progress* p = Track<Progress>(h, m);
    if (!p)
        return DefWindowProcA(h, m, wp, lp);
    LRESULT r;
    if (PaintAndFontMessage<Progress>(h, m, wp, lp, *p, Paint, &r))
        return r;
    switch (m) {
    case WM_SIZE:
        InvalidateRect(h, nullptr, FALSE);
        return 0;
    case WM_TIMER:
        if (wp == kMarqueeTimer) {
            RECT rc;
            GetClientRect(h, &rc);
            bool vert = (StyleOf(h) & PBS_VERTICAL) != 0;
            InflateRect(&rc, -1, -1);
            int len = vert ? rc.bottom - rc.top : rc.right - rc.left;
            int block = BlockSize(rc, vert);
            int span = kMarqueeBlocks * (block + kGap);
            p->marqueeAt += block + kGap;
            if (p->marqueeAt - span >= len)
                p->marqueeAt = 0;
            InvalidateRect(h, nullptr, FALSE);
            return 0;
        }
        return DefWindowProcA(h, m, wp, lp);
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
        LRESULT old = MAKELONG((WORD)p->min, (WORD)p->max);
        if (m == PBM_SETRANGE) {
            p->min = (int)(short)LOWORD(lp);
            p->max = (int)(short)HIWORD(lp);
        } else {
            p->min = (int)wp;
            p->max = (int)lp;
        }
        p->pos = std::clamp(p->pos, p->min, std::max(p->min, p->max));
        InvalidateRect(h, nullptr, FALSE);
        return old;
    }
    case PBM_GETRANGE: {
        if (auto* pr = (PBRANGE*)lp) {
            pr->iLow = p->min;
            pr->iHigh = p->max;
        }
        return wp ? p->min : p->max;
    }
    case PBM_SETPOS:
        return SetPos(h, *p, (int)wp);
    case PBM_GETPOS:
        return p->pos;
    case PBM_DELTAPOS:
        return SetPos(h, *p, p->pos + (int)wp);
    case PBM_SETSTEP: {
        int old = p->step;
        p->step = (int)wp;
        return old;
    }
    case PBM_GETSTEP:
        return p->step;
    case PBM_STEPIT: {
        // Past the end the bar starts again from the beginning.
        int next = p->pos + p->step;
        if (next > p->max)
            next = p->min + (next - p->max);
        else if (next < p->min)
            next = p->max - (p->min - next);
        int old = p->pos;
        SetPos(h, *p, next);
        return old;
    }
    case PBM_SETBARCOLOR: {
        COLORREF old = p->bar;
        p->bar = (COLORREF)lp;
        InvalidateRect(h, nullptr, FALSE);
        return old;
    }
    case PBM_GETBARCOLOR:
        return p->bar;
    case PBM_SETSTATE: {
        if (wp != PBST_NORMAL && wp != PBST_ERROR && wp != PBST_PAUSED)
            return 0;
        int old = std::exchange(p->state, (int)wp);
        InvalidateRect(h, nullptr, FALSE);
        return old;
    }
    case PBM_GETSTATE:
        return p->state;
    case PBM_SETBKCOLOR: {
        COLORREF old = p->bk;
        p->bk = (COLORREF)lp;
        InvalidateRect(h, nullptr, FALSE);
        return old;
    }
    case PBM_GETBKCOLOR:
        return p->bk;
    case PBM_SETMARQUEE:
        p->marquee = wp != 0;
        if (p->marquee) {
            p->interval = lp ? (UINT)lp : 30;
            SetTimer(h, kMarqueeTimer, p->interval, nullptr);
        } else {
            KillTimer(h, kMarqueeTimer);
            p->marqueeAt = 0;
        }
        InvalidateRect(h, nullptr, FALSE);
        return TRUE;
    case WM_DESTROY:
        KillTimer(h, kMarqueeTimer);
        return 0;
    default:
        return DefWindowProcA(h, m, wp, lp);
    }
}

} // namespace

void RegisterProgress() {
    RegisterControlClass(PROGRESS_CLASSA, ProgressProc, CS_HREDRAW | CS_VREDRAW,
                         LoadCursorA(nullptr, IDC_ARROW));
}

} // namespace marvane::ctl
