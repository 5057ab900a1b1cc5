// The tab control: a row of tabs with text and image above a raised panel, selected by mouse
// and keyboard (TCN_SELCHANGING, TCN_SELCHANGE); the panel's interior is left to the parent
// and the sibling controls shown on it, which also get the mouse input there.
#include "internal.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace marvane::ctl {
namespace {

struct Tab {
    std::string text;
    int image = -1;
    LPARAM param = 0;
    DWORD state = 0;
};

struct TabCtrl {
    std::vector<Tab> tabs;
    int cur = -1;
    int first = 0; // first tab shown when they do not all fit
    HIMAGELIST images = nullptr;
    int fixedW = 0, fixedH = 0; // TCM_SETITEMSIZE
    int padX = 6, padY = 3;     // TCM_SETPADDING
    int minWidth = 0;
    bool focus = false;
    HFONT font = nullptr;
};

constexpr int kLead = 2;    // space left of the first tab
constexpr int kRaise = 2;   // the selected tab stands out this much on each side
constexpr int kMargin = 4;  // between the panel's edge and the display area
constexpr int kArrows = 32; // width of the scroll arrows shown when the tabs do not fit

int Count(const TabCtrl& t) {
    return (int)t.tabs.size();
}

TEXTMETRICA Metrics(HFONT f) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FontOr(f));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return tm;
}

SIZE ImageSize(HIMAGELIST il) {
    int cx = 0, cy = 0;
    if (il)
        ImageList_GetIconSize(il, &cx, &cy);
    return SIZE{cx, cy};
}

int TabHeight(const TabCtrl& t) {
    if (t.fixedH > 0)
        return t.fixedH;
    return std::max((int)Metrics(t.font).tmHeight, (int)ImageSize(t.images).cy) + 2 * t.padY + 1;
}

int TabWidth(const TabCtrl& t, int i) {
    if (t.fixedW > 0)
        return std::max(t.fixedW, t.minWidth);
    const Tab& tab = t.tabs[(size_t)i];
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FontOr(t.font));
    SIZE sz{};
    GetTextExtentPoint32A(dc, tab.text.c_str(), (int)tab.text.size(), &sz);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    int w = sz.cx + 2 * t.padX;
    if (t.images && tab.image >= 0)
        w += ImageSize(t.images).cx + 3;
    return std::max(w, t.minWidth);
}

bool Multi(HWND h) {
    return (StyleOf(h) & TCS_MULTILINE) != 0;
}

// Rows of a TCS_MULTILINE control as shown, top to bottom: the row holding the selection is the
// bottom one, next to the panel.
std::vector<std::vector<int>> Rows(HWND h, const TabCtrl& t) {
    RECT rc;
    GetClientRect(h, &rc);
    int room = rc.right - kLead - kRaise;
    std::vector<std::vector<int>> rows(1);
    int x = 0;
    for (int i = 0; i < Count(t); i++) {
        int w = TabWidth(t, i);
        if (!rows.back().empty() && x + w > room) {
            rows.emplace_back();
            x = 0;
        }
        rows.back().push_back(i);
        x += w;
    }
    for (size_t r = 0; r < rows.size(); r++)
        if (std::find(rows[r].begin(), rows[r].end(), t.cur) != rows[r].end()) {
            std::rotate(rows.begin(), rows.begin() + (long)r + 1, rows.end());
            break;
        }
    return rows;
}

int RowCount(HWND h, const TabCtrl& t) {
    return Multi(h) ? (int)Rows(h, t).size() : 1;
}

// The strip of tabs is at the top: tabs start below the raise of the selected one.
int StripBottom(HWND h, const TabCtrl& t) {
    return kRaise + RowCount(h, t) * TabHeight(t);
}

bool Overflows(HWND h, const TabCtrl& t) {
    if (Multi(h))
        return false;
    RECT rc;
    GetClientRect(h, &rc);
    int x = kLead;
    for (int i = 0; i < Count(t); i++)
        x += TabWidth(t, i);
    return x + kRaise > rc.right;
}

// Rectangle of tab i as unselected (the selected one is drawn kRaise larger).
RECT ItemRect(HWND h, const TabCtrl& t, int i) {
    int th = TabHeight(t);
    if (Multi(h)) {
        auto rows = Rows(h, t);
        for (size_t r = 0; r < rows.size(); r++) {
            int x = kLead;
            for (int k : rows[r]) {
                if (k == i) {
                    int y = kRaise + (int)r * th;
                    return RECT{x, y, x + TabWidth(t, k), y + th};
                }
                x += TabWidth(t, k);
            }
        }
        return RECT{};
    }
    int x = kLead;
    for (int k = t.first; k < i; k++)
        x += TabWidth(t, k);
    if (i < t.first) {
        x = kLead;
        for (int k = i; k < t.first; k++)
            x -= TabWidth(t, k);
    }
    return RECT{x, kRaise, x + TabWidth(t, i), kRaise + th};
}

int HitTest(HWND h, const TabCtrl& t, POINT pt, UINT* flags) {
    RECT rc;
    GetClientRect(h, &rc);
    bool arrows = Overflows(h, t);
    for (int i = Multi(h) ? 0 : t.first; i < Count(t); i++) {
        RECT r = ItemRect(h, t, i);
        if (i == t.cur)
            InflateRect(&r, kRaise, 0), r.top -= kRaise;
        if (arrows && r.left >= rc.right - kArrows)
            break;
        if (PtInRect(&r, pt)) {
            if (flags) {
                *flags = TCHT_ONITEMLABEL;
                SIZE is = ImageSize(t.images);
                if (t.images && t.tabs[(size_t)i].image >= 0 && pt.x < r.left + t.padX + is.cx)
                    *flags = TCHT_ONITEMICON;
            }
            return i;
        }
    }
    if (flags)
        *flags = TCHT_NOWHERE;
    return -1;
}

NMHDR Hdr(HWND h, UINT code) {
    return NMHDR{h, (UINT_PTR)GetDlgCtrlID(h), code};
}

LRESULT Notify(HWND h, UINT code) {
    NMHDR hdr = Hdr(h, code);
    HWND p = NotifyTarget(h);
    return p ? SendMessageA(p, WM_NOTIFY, hdr.idFrom, (LPARAM)&hdr) : 0;
}

void Redraw(HWND h) {
    InvalidateRect(h, nullptr, TRUE);
}

// Makes tab i visible when the strip scrolls.
void ShowTab(HWND h, TabCtrl& t, int i) {
    if (i < 0)
        return;
    if (i < t.first) {
        t.first = i;
        return;
    }
    RECT rc;
    GetClientRect(h, &rc);
    int room = rc.right - (Overflows(h, t) ? kArrows : 0);
    while (!Multi(h) && t.first < i && ItemRect(h, t, i).right + kRaise > room)
        t.first++;
}

// The user picks tab i: TCN_SELCHANGING may refuse, TCN_SELCHANGE follows.
void UserSelect(HWND h, TabCtrl& t, int i) {
    if (i < 0 || i >= Count(t) || i == t.cur)
        return;
    if (Notify(h, TCN_SELCHANGING) || !IsWindow(h))
        return;
    t.cur = i;
    ShowTab(h, t, i);
    Redraw(h);
    Notify(h, TCN_SELCHANGE);
}

void Line(HDC hdc, int x0, int y0, int x1, int y1, int sys) {
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(sys));
    HGDIOBJ old = SelectObject(hdc, pen);
    MoveToEx(hdc, x0, y0, nullptr);
    LineTo(hdc, x1, y1);
    SelectObject(hdc, old);
    DeleteObject(pen);
}

void DrawTab(HDC hdc, TabCtrl& t, int i, RECT r, bool selected) {
    // Left and top in highlight with a cut corner, right in shadows; no bottom line.
    RECT face{r.left + 1, r.top + 1, r.right - 1, r.bottom + (selected ? 1 : 0)};
    FillRect(hdc, &face, GetSysColorBrush(COLOR_BTNFACE));
    Line(hdc, r.left, r.bottom - 1 + (selected ? 1 : 0), r.left, r.top + 2, COLOR_BTNHIGHLIGHT);
    Line(hdc, r.left, r.top + 2, r.left + 2, r.top, COLOR_BTNHIGHLIGHT);
    Line(hdc, r.left + 2, r.top, r.right - 2, r.top, COLOR_BTNHIGHLIGHT);
    Line(hdc, r.right - 2, r.top + 1, r.right - 2, r.bottom + (selected ? 1 : 0), COLOR_BTNSHADOW);
    Line(hdc, r.right - 2, r.top + 1, r.right - 1, r.top + 2, COLOR_3DDKSHADOW);
    Line(hdc, r.right - 1, r.top + 2, r.right - 1, r.bottom + (selected ? 1 : 0), COLOR_3DDKSHADOW);
    const Tab& tab = t.tabs[(size_t)i];
    RECT tr{r.left + t.padX, r.top, r.right - t.padX, r.bottom};
    if (selected)
        OffsetRect(&tr, 0, -1);
    SIZE is = ImageSize(t.images);
    if (t.images && tab.image >= 0) {
        ImageList_Draw(t.images, tab.image, hdc, tr.left, tr.top + (tr.bottom - tr.top - is.cy) / 2,
                       ILD_NORMAL);
        tr.left += is.cx + 3;
    }
    SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
    DrawTextA(hdc, tab.text.c_str(), (int)tab.text.size(), &tr,
              DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (selected && t.focus) {
        RECT f{r.left + 3, r.top + 3, r.right - 3, r.bottom - 1};
        DrawFocusRect(hdc, &f);
    }
}

void Paint(HWND h, HDC hdc, TabCtrl& t) {
    RECT rc;
    GetClientRect(h, &rc);
    HGDIOBJ oldFont = SelectObject(hdc, FontOr(t.font));
    SetBkMode(hdc, TRANSPARENT);
    int strip = StripBottom(h, t);
    RECT top{0, 0, rc.right, strip};
    FillRect(hdc, &top, GetSysColorBrush(COLOR_BTNFACE));
    // The panel's raised frame; its interior belongs to the parent and the pages.
    Line(hdc, 0, strip, rc.right - 1, strip, COLOR_BTNHIGHLIGHT);
    Line(hdc, 0, strip, 0, rc.bottom - 1, COLOR_BTNHIGHLIGHT);
    Line(hdc, rc.right - 2, strip + 1, rc.right - 2, rc.bottom - 2, COLOR_BTNSHADOW);
    Line(hdc, 1, rc.bottom - 2, rc.right - 1, rc.bottom - 2, COLOR_BTNSHADOW);
    Line(hdc, rc.right - 1, strip, rc.right - 1, rc.bottom, COLOR_3DDKSHADOW);
    Line(hdc, 0, rc.bottom - 1, rc.right, rc.bottom - 1, COLOR_3DDKSHADOW);
    bool arrows = Overflows(h, t);
    int room = rc.right - (arrows ? kArrows : 0);
    // Top row first: each row covers the foot of the one above.
    std::vector<int> order;
    if (Multi(h)) {
        for (auto& row : Rows(h, t))
            order.insert(order.end(), row.begin(), row.end());
    } else {
        for (int i = t.first; i < Count(t); i++)
            order.push_back(i);
    }
    for (int i : order) {
        RECT r = ItemRect(h, t, i);
        if (r.left >= room)
            break;
        if (i != t.cur)
            DrawTab(hdc, t, i, r, false);
    }
    if (t.cur >= (Multi(h) ? 0 : t.first) && t.cur < Count(t)) {
        RECT r = ItemRect(h, t, t.cur);
        if (r.left < room) {
            InflateRect(&r, kRaise, 0);
            r.top -= kRaise;
            DrawTab(hdc, t, t.cur, r, true);
        }
    }
    if (arrows) {
        int a = rc.right - kArrows;
        RECT left{a, strip - 16, a + 16, strip}, right{a + 16, strip - 16, a + 32, strip};
        FillRect(hdc, &left, GetSysColorBrush(COLOR_BTNFACE));
        FillRect(hdc, &right, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(hdc, &left, EDGE_RAISED, BF_RECT);
        DrawEdge(hdc, &right, EDGE_RAISED, BF_RECT);
        for (int side = 0; side < 2; side++) {
            int cx = side ? right.left + 6 : left.left + 9, cy = left.top + 7;
            HBRUSH b = GetSysColorBrush(COLOR_BTNTEXT);
            for (int k = 0; k < 4; k++) {
                RECT col = side ? RECT{cx + k, cy - 3 + k, cx + k + 1, cy + 4 - k}
                                : RECT{cx - k, cy - 3 + k, cx - k + 1, cy + 4 - k};
                FillRect(hdc, &col, b);
            }
        }
    }
    SelectObject(hdc, oldFont);
}

// A point inside the panel goes to the sibling control below the tab control there.
LRESULT ForwardMouse(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    ClientToScreen(h, &pt);
    for (HWND c = GetWindow(h, GW_HWNDNEXT); c; c = GetWindow(c, GW_HWNDNEXT)) {
        DWORD s = StyleOf(c);
        if (!(s & WS_VISIBLE) || (s & WS_DISABLED))
            continue;
        RECT r;
        GetWindowRect(c, &r);
        if (!PtInRect(&r, pt))
            continue;
        POINT cp = pt;
        ScreenToClient(c, &cp);
        return SendMessageA(c, m, wp, MAKELPARAM((short)cp.x, (short)cp.y));
    }
    return 0;
}

void Fill(const Tab& tab, TCITEMA* it) {
    if ((it->mask & TCIF_TEXT) && it->pszText && it->cchTextMax > 0) {
        size_t n = std::min(tab.text.size(), (size_t)it->cchTextMax - 1);
        std::memcpy(it->pszText, tab.text.data(), n);
        it->pszText[n] = 0;
    }
    if (it->mask & TCIF_IMAGE)
        it->iImage = tab.image;
    if (it->mask & TCIF_PARAM)
        it->lParam = tab.param;
    if (it->mask & TCIF_STATE)
        it->dwState = tab.state & it->dwStateMask;
}

void Apply(Tab& tab, const TCITEMA& it) {
    if (it.mask & TCIF_TEXT)
        tab.text = it.pszText && it.pszText != LPSTR_TEXTCALLBACKA ? it.pszText : "";
    if (it.mask & TCIF_IMAGE)
        tab.image = it.iImage;
    if (it.mask & TCIF_PARAM)
        tab.param = it.lParam;
    if (it.mask & TCIF_STATE)
        tab.state = (tab.state & ~it.dwStateMask) | (it.dwState & it.dwStateMask);
}

LRESULT CALLBACK TabProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    TabCtrl* t = Track<TabCtrl>(h, m);
    if (!t)
        return DefWindowProcA(h, m, wp, lp);
    LRESULT r;
    if (PaintAndFontMessage<TabCtrl>(h, m, wp, lp, *t, Paint, &r))
        return r;
    switch (m) {
    case WM_SIZE:
        ShowTab(h, *t, t->cur);
        Redraw(h);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        t->focus = m == WM_SETFOCUS;
        Redraw(h);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
    case WM_RBUTTONDOWN: {
        POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        if (pt.y >= StripBottom(h, *t))
            return ForwardMouse(h, m, wp, lp);
        if (m != WM_LBUTTONDOWN && m != WM_LBUTTONDBLCLK)
            return 0;
        RECT rc;
        GetClientRect(h, &rc);
        if (Overflows(h, *t) && pt.x >= rc.right - kArrows) {
            bool right = pt.x >= rc.right - kArrows / 2;
            int first = t->first + (right ? 1 : -1);
            if (first >= 0 && first < Count(*t)) {
                t->first = first;
                Redraw(h);
            }
            return 0;
        }
        int i = HitTest(h, *t, pt, nullptr);
        if (i < 0)
            return 0;
        if (!(StyleOf(h) & TCS_FOCUSNEVER))
            SetFocus(h);
        UserSelect(h, *t, i);
        if (IsWindow(h))
            Notify(h, NM_CLICK);
        return 0;
    }
    case WM_KEYDOWN: {
        NMTCKEYDOWN kd{};
        kd.hdr = Hdr(h, TCN_KEYDOWN);
        kd.wVKey = (WORD)wp;
        if (HWND p = NotifyTarget(h))
            SendMessageA(p, WM_NOTIFY, kd.hdr.idFrom, (LPARAM)&kd);
        if (!IsWindow(h))
            return 0;
        if (wp == VK_LEFT || wp == VK_UP)
            UserSelect(h, *t, t->cur - 1);
        else if (wp == VK_RIGHT || wp == VK_DOWN)
            UserSelect(h, *t, t->cur + 1);
        else if (wp == VK_HOME)
            UserSelect(h, *t, 0);
        else if (wp == VK_END)
            UserSelect(h, *t, Count(*t) - 1);
        return 0;
    }
    case TCM_GETITEMCOUNT:
        return Count(*t);
    case TCM_INSERTITEMA: {
        auto* it = (const TCITEMA*)lp;
        if (!it)
            return -1;
        int i = std::clamp((int)wp, 0, Count(*t));
        Tab tab;
        Apply(tab, *it);
        t->tabs.insert(t->tabs.begin() + i, tab);
        if (t->cur >= i)
            t->cur++;
        if (t->cur < 0)
            t->cur = 0;
        Redraw(h);
        return i;
    }
    case TCM_DELETEITEM: {
        int i = (int)wp;
        if (i < 0 || i >= Count(*t))
            return FALSE;
        t->tabs.erase(t->tabs.begin() + i);
        if (t->cur == i)
            t->cur = -1;
        else if (t->cur > i)
            t->cur--;
        t->first = std::clamp(t->first, 0, std::max(0, Count(*t) - 1));
        Redraw(h);
        return TRUE;
    }
    case TCM_DELETEALLITEMS:
        t->tabs.clear();
        t->cur = -1;
        t->first = 0;
        Redraw(h);
        return TRUE;
    case TCM_GETITEMA: {
        auto* it = (TCITEMA*)lp;
        if (!it || (int)wp < 0 || (int)wp >= Count(*t))
            return FALSE;
        Fill(t->tabs[wp], it);
        return TRUE;
    }
    case TCM_SETITEMA: {
        auto* it = (const TCITEMA*)lp;
        if (!it || (int)wp < 0 || (int)wp >= Count(*t))
            return FALSE;
        Apply(t->tabs[wp], *it);
        Redraw(h);
        return TRUE;
    }
    case TCM_GETCURSEL:
        return t->cur;
    case TCM_SETCURSEL: {
        int old = t->cur;
        int i = (int)wp;
        if (i < 0 || i >= Count(*t))
            return -1;
        t->cur = i;
        ShowTab(h, *t, i);
        Redraw(h);
        return old;
    }
    case TCM_GETCURFOCUS:
        return t->cur;
    case TCM_SETCURFOCUS:
        UserSelect(h, *t, (int)wp);
        return 0;
    case TCM_GETITEMRECT: {
        auto* rc = (RECT*)lp;
        if (!rc || (int)wp < 0 || (int)wp >= Count(*t))
            return FALSE;
        *rc = ItemRect(h, *t, (int)wp);
        return TRUE;
    }
    case TCM_HITTEST: {
        auto* ht = (TCHITTESTINFO*)lp;
        return ht ? HitTest(h, *t, ht->pt, &ht->flags) : -1;
    }
    case TCM_ADJUSTRECT: {
        auto* rc = (RECT*)lp;
        if (!rc)
            return 0;
        int top = StripBottom(h, *t) + kMargin, side = kMargin;
        if (wp) { // from a display rectangle to the window rectangle
            rc->left -= side;
            rc->right += side;
            rc->top -= top;
            rc->bottom += side;
        } else {
            rc->left += side;
            rc->right -= side;
            rc->top += top;
            rc->bottom -= side;
        }
        return 0;
    }
    case TCM_SETIMAGELIST: {
        HIMAGELIST old = t->images;
        t->images = (HIMAGELIST)lp;
        Redraw(h);
        return (LRESULT)old;
    }
    case TCM_GETIMAGELIST:
        return (LRESULT)t->images;
    case TCM_SETITEMSIZE: {
        LRESULT old =
            MAKELONG((WORD)(Count(*t) ? TabWidth(*t, 0) : t->fixedW), (WORD)TabHeight(*t));
        t->fixedW = (StyleOf(h) & TCS_FIXEDWIDTH) ? (short)LOWORD(lp) : 0;
        t->fixedH = (short)HIWORD(lp);
        Redraw(h);
        return old;
    }
    case TCM_SETPADDING:
        t->padX = (short)LOWORD(lp);
        t->padY = (short)HIWORD(lp);
        Redraw(h);
        return 0;
    case TCM_SETMINTABWIDTH: {
        int old = t->minWidth;
        t->minWidth = std::max(0, (int)lp);
        Redraw(h);
        return old;
    }
    case TCM_GETROWCOUNT:
        return RowCount(h, *t);
    default:
        return DefWindowProcA(h, m, wp, lp);
    }
}

} // namespace

void RegisterTab() {
    RegisterControlClass(WC_TABCONTROLA, TabProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW,
                         LoadCursorA(nullptr, IDC_ARROW));
}

} // namespace marvane::ctl
