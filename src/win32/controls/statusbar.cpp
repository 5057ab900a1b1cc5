// The status bar: a strip along its parent's bottom (or top) edge made of parts, each with a
// text (tabs split it into left, centred and right pieces), an optional icon and its own border;
// simple mode shows one text over the whole width. Owner-drawn parts are drawn by the parent.
#include "internal.h"
#include "win32/framecontrol.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace marvane::ctl {
namespace {

struct Part {
    std::string text;
    UINT type = 0;   // SBT_* flags
    LPARAM data = 0; // of owner-drawn parts
    HICON icon = nullptr;
};

struct StatusBar {
    std::vector<int> edges{-1}; // right edge of each part; -1 runs to the end
    std::vector<Part> parts{Part{}};
    Part simplePart;
    bool simple = false;
    int minHeight = 0;
    COLORREF bk = CLR_DEFAULT;
    HFONT font = nullptr;
};

constexpr int kBorderY = 2;   // above and below the parts
constexpr int kBetween = 2;   // between two parts
constexpr int kGrip = 16;     // width of the size grip
constexpr int kTextInset = 3; // left of the text in its part
constexpr int kMaxParts = 256;

bool HasGrip(HWND h) {
    HWND p = GetParent(h);
    return (StyleOf(h) & SBARS_SIZEGRIP) && !(p && IsZoomed(p));
}

int Height(HWND h, StatusBar& s) {
    HDC dc = GetDC(h);
    HGDIOBJ old = SelectObject(dc, FontOr(s.font));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(h, dc);
    return std::max<int>(s.minHeight, tm.tmHeight + 3) + 2 * kBorderY;
}

// Fits the bar to its parent's client area unless its styles keep it where it is.
void Align(HWND h, StatusBar& s) {
    DWORD style = StyleOf(h);
    HWND p = GetParent(h);
    if (!p || (style & CCS_NOPARENTALIGN) || (style & CCS_NORESIZE))
        return;
    RECT pc;
    GetClientRect(p, &pc);
    int hh = Height(h, s);
    bool top = (style & CCS_BOTTOM) == CCS_TOP;
    int y = top ? 0 : pc.bottom - hh;
    SetWindowPos(h, nullptr, 0, y, pc.right, hh, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The rectangle of part i (SB_SIMPLEID: the simple part) in client coordinates.
bool PartRect(HWND h, StatusBar& s, int i, RECT* out) {
    RECT rc;
    GetClientRect(h, &rc);
    int right = rc.right - (HasGrip(h) ? kGrip : 0);
    if (s.simple || i == SB_SIMPLEID) {
        if (!s.simple && i == SB_SIMPLEID)
            return false;
        *out = RECT{0, kBorderY, right, rc.bottom - kBorderY};
        return true;
    }
    if (i < 0 || i >= (int)s.edges.size())
        return false;
    int left = i == 0 ? 0 : s.edges[size_t(i - 1)] + kBetween;
    int r = s.edges[size_t(i)] < 0 ? right : s.edges[size_t(i)];
    if (i > 0 && s.edges[size_t(i - 1)] < 0)
        left = right;
    *out = RECT{left, kBorderY, std::max(left, r), rc.bottom - kBorderY};
    return true;
}

void DrawPart(HWND h, HDC dc, const Part& p, RECT r, int index) {
    if (!(p.type & SBT_NOBORDERS)) {
        RECT e = r;
        DrawEdge(dc, &e, (p.type & SBT_POPOUT) ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
    }
    RECT in = r;
    InflateRect(&in, -1, -1);
    if (p.type & SBT_OWNERDRAW) {
        DRAWITEMSTRUCT dis{};
        dis.CtlID = (UINT)GetDlgCtrlID(h);
        dis.itemID = (UINT)index;
        dis.hwndItem = h;
        dis.hDC = dc;
        dis.rcItem = in;
        dis.itemData = (ULONG_PTR)p.data;
        if (HWND t = NotifyTarget(h))
            SendMessageA(t, WM_DRAWITEM, dis.CtlID, (LPARAM)&dis);
        return;
    }
    in.left += kTextInset;
    if (p.icon) {
        int iy = in.top + (in.bottom - in.top - 16) / 2;
        DrawIconEx(dc, in.left, iy, p.icon, 16, 16, 0, nullptr, DI_NORMAL);
        in.left += 16 + kTextInset;
    }
    // Tabs split the text: the piece after the first is centred, after the second right-aligned.
    std::string pieces[3];
    if (p.type & SBT_NOTABPARSING) {
        pieces[0] = p.text;
    } else {
        size_t k = 0;
        for (char c : p.text)
            if (c == '\t' && k < 2)
                k++;
            else
                pieces[k] += c;
    }
    const UINT align[3] = {DT_LEFT, DT_CENTER, DT_RIGHT};
    in.right -= kTextInset;
    for (int k = 0; k < 3; ++k)
        if (!pieces[k].empty())
            DrawTextA(dc, pieces[k].c_str(), (int)pieces[k].size(), &in,
                      align[k] | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void Paint(HWND h, HDC dc, StatusBar& s) {
    RECT rc;
    GetClientRect(h, &rc);
    HBRUSH bk = s.bk == CLR_DEFAULT ? GetSysColorBrush(COLOR_BTNFACE) : CreateSolidBrush(s.bk);
    FillRect(dc, &rc, bk);
    if (s.bk != CLR_DEFAULT)
        DeleteObject(bk);
    HGDIOBJ old = SelectObject(dc, FontOr(s.font));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    if (s.simple) {
        RECT r;
        PartRect(h, s, SB_SIMPLEID, &r);
        DrawPart(h, dc, s.simplePart, r, SB_SIMPLEID);
    } else {
        for (size_t i = 0; i < s.parts.size(); ++i) {
            RECT r;
            if (PartRect(h, s, int(i), &r) && r.right > r.left)
                DrawPart(h, dc, s.parts[i], r, int(i));
        }
    }
    if (HasGrip(h)) {
        RECT g{rc.right - kGrip, rc.bottom - kGrip, rc.right, rc.bottom};
        DrawFrameControl(dc, &g, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
    }
    SelectObject(dc, old);
}

Part* PartOf(StatusBar& s, int i) {
    if (i == SB_SIMPLEID)
        return &s.simplePart;
    return i >= 0 && i < (int)s.parts.size() ? &s.parts[size_t(i)] : nullptr;
}

void InvalidatePart(HWND h, StatusBar& s, int i) {
    RECT r;
    if (PartRect(h, s, i, &r))
        InvalidateRect(h, &r, TRUE);
}

LRESULT CALLBACK StatusProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    StatusBar* s = Track<StatusBar>(h, m);
    if (!s)
        return DefWindowProcA(h, m, wp, lp);
    LRESULT r;
    if (m != WM_SETFONT && PaintAndFontMessage(h, m, wp, lp, *s, Paint, &r))
        return r;
    switch (m) {
    case WM_CREATE: {
        auto* cs = (CREATESTRUCTA*)lp;
        if (cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
            s->parts[0].text = cs->lpszName;
        Align(h, *s);
        return 0;
    }
    case WM_SETFONT:
        s->font = (HFONT)wp;
        Align(h, *s);
        if (lp)
            InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_SIZE:
        // The parent forwards its own WM_SIZE; the bar follows the parent's new size.
        Align(h, *s);
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_SETTEXT:
        s->parts[0].text = lp ? (const char*)lp : "";
        s->parts[0].type = 0;
        InvalidatePart(h, *s, 0);
        return TRUE;
    case WM_GETTEXTLENGTH:
        return (LRESULT)s->parts[0].text.size();
    case WM_GETTEXT: {
        if (!wp || !lp)
            return 0;
        size_t n = std::min(s->parts[0].text.size(), size_t(wp) - 1);
        memcpy((char*)lp, s->parts[0].text.data(), n);
        ((char*)lp)[n] = 0;
        return (LRESULT)n;
    }
    case WM_NCHITTEST: {
        if (HasGrip(h)) {
            POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            ScreenToClient(h, &p);
            RECT rc;
            GetClientRect(h, &rc);
            if (p.x >= rc.right - kGrip && p.y >= rc.bottom - kGrip && p.x < rc.right &&
                p.y < rc.bottom)
                return HTBOTTOMRIGHT;
        }
        return DefWindowProcA(h, m, wp, lp);
    }
    case SB_SETPARTS: {
        int n = (int)wp;
        if (n <= 0 || n > kMaxParts || !lp)
            return FALSE;
        const int* e = (const int*)lp;
        s->edges.assign(e, e + n);
        s->parts.resize(size_t(n));
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case SB_GETPARTS: {
        int n = (int)s->edges.size();
        if (lp)
            for (int i = 0; i < std::min(n, (int)wp); ++i)
                ((int*)lp)[i] = s->edges[size_t(i)];
        return n;
    }
    case SB_SETTEXTA: {
        Part* p = PartOf(*s, LOBYTE(LOWORD(wp)));
        if (!p)
            return FALSE;
        p->type = (UINT)(wp & 0xFF00);
        if (p->type & SBT_OWNERDRAW) {
            p->data = lp;
            p->text.clear();
        } else {
            p->text = lp ? (const char*)lp : "";
        }
        InvalidatePart(h, *s, LOBYTE(LOWORD(wp)));
        return TRUE;
    }
    case SB_GETTEXTA:
    case SB_GETTEXTLENGTHA: {
        Part* p = PartOf(*s, (int)LOBYTE(LOWORD(wp)));
        if (!p)
            return 0;
        if (p->type & SBT_OWNERDRAW)
            return m == SB_GETTEXTA ? p->data : 0;
        if (m == SB_GETTEXTA && lp)
            memcpy((char*)lp, p->text.c_str(), p->text.size() + 1);
        return MAKELONG(p->text.size(), p->type);
    }
    case SB_SIMPLE:
        s->simple = wp != 0;
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case SB_ISSIMPLE:
        return s->simple;
    case SB_GETRECT:
        return lp && PartRect(h, *s, (int)wp, (RECT*)lp);
    case SB_GETBORDERS:
        if (!lp)
            return FALSE;
        ((int*)lp)[0] = 0;
        ((int*)lp)[1] = kBorderY;
        ((int*)lp)[2] = kBetween;
        return TRUE;
    case SB_SETMINHEIGHT:
        s->minHeight = (int)wp;
        return 0;
    case SB_SETBKCOLOR: {
        COLORREF old = std::exchange(s->bk, (COLORREF)lp);
        InvalidateRect(h, nullptr, TRUE);
        return old;
    }
    case SB_SETICON: {
        Part* p = PartOf(*s, (int)wp == -1 ? SB_SIMPLEID : (int)wp);
        if (!p)
            return FALSE;
        p->icon = (HICON)lp;
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case SB_GETICON: {
        Part* p = PartOf(*s, (int)wp == -1 ? SB_SIMPLEID : (int)wp);
        return p ? (LRESULT)p->icon : 0;
    }
    default:
        return DefWindowProcA(h, m, wp, lp);
    }
}

} // namespace

void RegisterStatusBar() {
    RegisterControlClass(STATUSCLASSNAMEA, StatusProc, CS_DBLCLKS, LoadCursorA(nullptr, IDC_ARROW));
}

} // namespace marvane::ctl

extern "C" HWND WINAPI CreateStatusWindowA(LONG style, LPCSTR lpszText, HWND hwndParent, UINT wID) {
    return CreateWindowExA(0, STATUSCLASSNAMEA, lpszText, (DWORD)style, 0, 0, 0, 0, hwndParent,
                           (HMENU)(UINT_PTR)wID, nullptr, nullptr);
}
