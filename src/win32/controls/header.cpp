// The header control: a row of column buttons with their widths, clicked (HDS_BUTTONS) and
// resized by dragging their dividers; the list view's report view puts one above its rows.
#include "internal.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace marvane::ctl {
namespace {

struct Column {
    std::string text;
    int width = 0;
    int fmt = HDF_LEFT | HDF_STRING;
    LPARAM param = 0;
    int image = -1;
};

struct Header {
    std::vector<Column> cols;
    HIMAGELIST images = nullptr;
    HFONT font = nullptr;
    int pressed = -1; // the item pushed by the mouse
    bool pressedIn = false;
    int sizing = -1; // the item whose divider is dragged
    int grab = 0;    // cursor offset from that item's right edge
};

constexpr int kDivider = 4; // pixels either side of a divider that grab it
constexpr int kMargin = 6;  // text margin inside an item

int Count(const Header& hd) {
    return (int)hd.cols.size();
}

RECT ItemRect(HWND h, const Header& hd, int i) {
    RECT rc;
    GetClientRect(h, &rc);
    int x = 0;
    for (int k = 0; k < i; k++)
        x += hd.cols[(size_t)k].width;
    return RECT{x, 0, x + hd.cols[(size_t)i].width, rc.bottom};
}

int Height(const Header& hd) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FontOr(hd.font));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return tm.tmHeight + 6;
}

// Index of the item under x and what part of it: HHT_ONDIVIDER within kDivider of its right
// edge (the last divider wins where two are near), else HHT_ONHEADER; HHT_NOWHERE past the end.
int HitTest(HWND h, const Header& hd, POINT pt, UINT* flags) {
    RECT rc;
    GetClientRect(h, &rc);
    if (pt.y < 0 || pt.y >= rc.bottom || pt.x < 0) {
        *flags = HHT_NOWHERE;
        return -1;
    }
    int x = 0;
    for (int i = 0; i < Count(hd); i++) {
        int right = x + hd.cols[(size_t)i].width;
        bool nextNear = i + 1 < Count(hd) && hd.cols[(size_t)i + 1].width < kDivider;
        if (pt.x >= right - kDivider && pt.x < right + kDivider && !nextNear) {
            *flags = HHT_ONDIVIDER;
            return i;
        }
        if (pt.x >= x && pt.x < right) {
            *flags = HHT_ONHEADER;
            return i;
        }
        x = right;
    }
    *flags = HHT_NOWHERE;
    return -1;
}

LRESULT NotifyItem(HWND h, UINT code, int item, HDITEMA* it = nullptr, int button = 0) {
    NMHEADERA nm{};
    nm.hdr = NMHDR{h, (UINT_PTR)GetDlgCtrlID(h), code};
    nm.iItem = item;
    nm.iButton = button;
    nm.pitem = it;
    HWND p = NotifyTarget(h);
    return p ? SendMessageA(p, WM_NOTIFY, nm.hdr.idFrom, (LPARAM)&nm) : 0;
}

void Fill(const Column& c, HDITEMA* it) {
    if (it->mask & HDI_WIDTH)
        it->cxy = c.width;
    if ((it->mask & HDI_TEXT) && it->pszText && it->cchTextMax > 0) {
        size_t n = std::min(c.text.size(), (size_t)it->cchTextMax - 1);
        std::memcpy(it->pszText, c.text.data(), n);
        it->pszText[n] = 0;
    }
    if (it->mask & HDI_FORMAT)
        it->fmt = c.fmt;
    if (it->mask & HDI_LPARAM)
        it->lParam = c.param;
    if (it->mask & HDI_IMAGE)
        it->iImage = c.image;
}

void Apply(Column& c, const HDITEMA& it) {
    if (it.mask & HDI_WIDTH)
        c.width = std::max(0, it.cxy);
    if ((it.mask & HDI_TEXT))
        c.text = it.pszText && it.pszText != LPSTR_TEXTCALLBACKA ? it.pszText : "";
    if (it.mask & HDI_FORMAT)
        c.fmt = it.fmt;
    if (it.mask & HDI_LPARAM)
        c.param = it.lParam;
    if (it.mask & HDI_IMAGE)
        c.image = it.iImage;
}

// Sets an item's width the way the user does: HDN_ITEMCHANGING may refuse, HDN_ITEMCHANGED
// follows.
bool ChangeWidth(HWND h, Header& hd, int i, int width) {
    HDITEMA it{};
    it.mask = HDI_WIDTH;
    it.cxy = std::max(0, width);
    if (NotifyItem(h, HDN_ITEMCHANGINGA, i, &it) || !IsWindow(h))
        return false;
    if (i >= Count(hd))
        return false;
    hd.cols[(size_t)i].width = it.cxy;
    InvalidateRect(h, nullptr, TRUE);
    NotifyItem(h, HDN_ITEMCHANGEDA, i, &it);
    return true;
}

void SortArrow(HDC hdc, int x, int cy, bool up) {
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ old = SelectObject(hdc, pen);
    for (int i = 0; i < 4; i++) {
        int y = up ? cy - 2 + i : cy + 1 - i;
        MoveToEx(hdc, x - i, y, nullptr);
        LineTo(hdc, x + i + 1, y);
    }
    SelectObject(hdc, old);
    DeleteObject(pen);
}

void Paint(HWND h, HDC hdc, Header& hd) {
    RECT rc;
    GetClientRect(h, &rc);
    HGDIOBJ oldFont = SelectObject(hdc, FontOr(hd.font));
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
    int x = 0;
    for (int i = 0; i < Count(hd); i++) {
        const Column& c = hd.cols[(size_t)i];
        RECT r{x, 0, x + c.width, rc.bottom};
        x = r.right;
        if (r.right <= r.left)
            continue;
        bool down = hd.pressed == i && hd.pressedIn;
        RECT e = r;
        if (down) {
            FillRect(hdc, &e, GetSysColorBrush(COLOR_BTNFACE));
            FrameRect(hdc, &e, GetSysColorBrush(COLOR_BTNSHADOW));
        } else {
            DrawEdge(hdc, &e, EDGE_RAISED, BF_RECT | BF_MIDDLE);
        }
        RECT tr{r.left + kMargin, r.top, r.right - kMargin, r.bottom};
        if (down)
            OffsetRect(&tr, 1, 1);
        if ((c.fmt & HDF_IMAGE) && hd.images && c.image >= 0) {
            int cx = 0, cy = 0;
            ImageList_GetIconSize(hd.images, &cx, &cy);
            ImageList_Draw(hd.images, c.image, hdc, tr.left, tr.top + (rc.bottom - cy) / 2,
                           ILD_NORMAL);
            tr.left += cx + 4;
        }
        if (c.fmt & (HDF_SORTUP | HDF_SORTDOWN)) {
            tr.right -= 12;
            SortArrow(hdc, tr.right + 6, (r.top + r.bottom) / 2, (c.fmt & HDF_SORTUP) != 0);
        }
        UINT align = (c.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT    ? DT_RIGHT
                     : (c.fmt & HDF_JUSTIFYMASK) == HDF_CENTER ? DT_CENTER
                                                               : DT_LEFT;
        DrawTextA(hdc, c.text.c_str(), (int)c.text.size(), &tr,
                  align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    if (x < rc.right) {
        RECT rest{x, 0, rc.right, rc.bottom};
        DrawEdge(hdc, &rest, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    }
    SelectObject(hdc, oldFont);
}

LRESULT CALLBACK HeaderProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    Header* hd = Track<Header>(h, m);
    if (!hd)
        return DefWindowProcA(h, m, wp, lp);
    LRESULT r;
    if (PaintAndFontMessage<Header>(h, m, wp, lp, *hd, Paint, &r))
        return r;
    switch (m) {
    case WM_SIZE:
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_SETCURSOR: {
        POINT pt;
        GetCursorPos(&pt);
        ScreenToClient(h, &pt);
        UINT flags;
        HitTest(h, *hd, pt, &flags);
        if (hd->sizing >= 0 || flags == HHT_ONDIVIDER) {
            SetCursor(LoadCursorA(nullptr, IDC_SIZEWE));
            return TRUE;
        }
        return DefWindowProcA(h, m, wp, lp);
    }
    case WM_LBUTTONDOWN: {
        POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        UINT flags;
        int i = HitTest(h, *hd, pt, &flags);
        if (i < 0)
            return 0;
        if (flags == HHT_ONDIVIDER) {
            HDITEMA it{};
            it.mask = HDI_WIDTH;
            it.cxy = hd->cols[(size_t)i].width;
            if (NotifyItem(h, HDN_BEGINTRACKA, i, &it) || !IsWindow(h))
                return 0;
            hd->sizing = i;
            hd->grab = pt.x - ItemRect(h, *hd, i).right;
            SetCapture(h);
            return 0;
        }
        if (GetWindowLongA(h, GWL_STYLE) & HDS_BUTTONS) {
            hd->pressed = i;
            hd->pressedIn = true;
            SetCapture(h);
            InvalidateRect(h, nullptr, TRUE);
        }
        return 0;
    }
    case WM_LBUTTONDBLCLK: {
        POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        UINT flags;
        int i = HitTest(h, *hd, pt, &flags);
        if (i >= 0)
            NotifyItem(h, flags == HHT_ONDIVIDER ? HDN_DIVIDERDBLCLICKA : HDN_ITEMDBLCLICKA, i);
        return 0;
    }
    case WM_MOUSEMOVE: {
        POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        if (hd->sizing >= 0) {
            int i = hd->sizing;
            int width = std::max(0, pt.x - hd->grab - (int)ItemRect(h, *hd, i).left);
            HDITEMA it{};
            it.mask = HDI_WIDTH;
            it.cxy = width;
            if (NotifyItem(h, HDN_TRACKA, i, &it) || !IsWindow(h))
                return 0;
            if (hd->sizing >= 0 && width != hd->cols[(size_t)i].width)
                ChangeWidth(h, *hd, i, width);
            return 0;
        }
        if (hd->pressed >= 0) {
            RECT ir = ItemRect(h, *hd, hd->pressed);
            bool in = PtInRect(&ir, pt) != FALSE;
            if (in != hd->pressedIn) {
                hd->pressedIn = in;
                InvalidateRect(h, nullptr, TRUE);
            }
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        if (hd->sizing >= 0) {
            int i = hd->sizing;
            hd->sizing = -1;
            ReleaseCapture();
            HDITEMA it{};
            it.mask = HDI_WIDTH;
            it.cxy = i < Count(*hd) ? hd->cols[(size_t)i].width : 0;
            NotifyItem(h, HDN_ENDTRACKA, i, &it);
            return 0;
        }
        if (hd->pressed >= 0) {
            int i = hd->pressed;
            bool in = hd->pressedIn;
            hd->pressed = -1;
            ReleaseCapture();
            InvalidateRect(h, nullptr, TRUE);
            if (in)
                NotifyItem(h, HDN_ITEMCLICKA, i);
        }
        return 0;
    }
    case WM_CAPTURECHANGED:
        if ((HWND)lp != h && (hd->pressed >= 0 || hd->sizing >= 0)) {
            hd->pressed = -1;
            hd->sizing = -1;
            InvalidateRect(h, nullptr, TRUE);
        }
        return 0;
    case HDM_GETITEMCOUNT:
        return Count(*hd);
    case HDM_INSERTITEMA: {
        auto* it = (const HDITEMA*)lp;
        if (!it)
            return -1;
        int i = std::clamp((int)wp, 0, Count(*hd));
        Column c;
        Apply(c, *it);
        hd->cols.insert(hd->cols.begin() + i, c);
        InvalidateRect(h, nullptr, TRUE);
        return i;
    }
    case HDM_DELETEITEM:
        if ((int)wp < 0 || (int)wp >= Count(*hd))
            return FALSE;
        hd->cols.erase(hd->cols.begin() + (int)wp);
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    case HDM_GETITEMA: {
        auto* it = (HDITEMA*)lp;
        if (!it || (int)wp < 0 || (int)wp >= Count(*hd))
            return FALSE;
        Fill(hd->cols[wp], it);
        return TRUE;
    }
    case HDM_SETITEMA: {
        auto* it = (const HDITEMA*)lp;
        if (!it || (int)wp < 0 || (int)wp >= Count(*hd))
            return FALSE;
        HDITEMA copy = *it;
        if (NotifyItem(h, HDN_ITEMCHANGINGA, (int)wp, &copy) || !IsWindow(h))
            return FALSE;
        if ((int)wp >= Count(*hd))
            return FALSE;
        Apply(hd->cols[wp], *it);
        InvalidateRect(h, nullptr, TRUE);
        NotifyItem(h, HDN_ITEMCHANGEDA, (int)wp, &copy);
        return TRUE;
    }
    case HDM_GETITEMRECT: {
        auto* rc = (RECT*)lp;
        if (!rc || (int)wp < 0 || (int)wp >= Count(*hd))
            return FALSE;
        *rc = ItemRect(h, *hd, (int)wp);
        return TRUE;
    }
    case HDM_HITTEST: {
        auto* ht = (HDHITTESTINFO*)lp;
        if (!ht)
            return -1;
        ht->iItem = HitTest(h, *hd, ht->pt, &ht->flags);
        return ht->iItem;
    }
    case HDM_LAYOUT: {
        auto* l = (HDLAYOUT*)lp;
        if (!l || !l->prc || !l->pwpos)
            return FALSE;
        int height = (GetWindowLongA(h, GWL_STYLE) & HDS_HIDDEN) ? 0 : Height(*hd);
        RECT& p = *l->prc;
        *l->pwpos = WINDOWPOS{h, nullptr, p.left, p.top, p.right - p.left, height, 0};
        p.top += height;
        return TRUE;
    }
    case HDM_SETIMAGELIST: {
        HIMAGELIST old = hd->images;
        hd->images = (HIMAGELIST)lp;
        InvalidateRect(h, nullptr, TRUE);
        return (LRESULT)old;
    }
    case HDM_GETIMAGELIST:
        return (LRESULT)hd->images;
    default:
        return DefWindowProcA(h, m, wp, lp);
    }
}

} // namespace

void RegisterHeader() {
    RegisterControlClass(WC_HEADERA, HeaderProc, CS_DBLCLKS, LoadCursorA(nullptr, IDC_ARROW));
}

} // namespace marvane::ctl
