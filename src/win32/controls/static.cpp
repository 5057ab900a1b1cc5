// The static class: texts with their alignment styles, rectangles, frames, etched lines, bitmaps,
// icons and owner-drawn statics.
#include "internal.h"

namespace marvane::ctl {
namespace {

struct Static {
    HFONT font = nullptr;
    HANDLE image = nullptr;
    HANDLE loaded = nullptr; // the picture its text named, released with the control
};

UINT TextFlags(DWORD style) {
    UINT f = 0;
    switch (style & SS_TYPEMASK) {
    case SS_CENTER:
        f = DT_CENTER | DT_WORDBREAK;
        break;
    case SS_RIGHT:
        f = DT_RIGHT | DT_WORDBREAK;
        break;
    case SS_SIMPLE:
        f = DT_LEFT | DT_SINGLELINE;
        break;
    case SS_LEFTNOWORDWRAP:
        f = DT_LEFT | DT_EXPANDTABS;
        break;
    default:
        f = DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS;
    }
    if (style & SS_NOPREFIX)
        f |= DT_NOPREFIX;
    if (style & SS_CENTERIMAGE)
        f = (f & ~(UINT)DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
    switch (style & SS_ELLIPSISMASK) {
    case SS_ENDELLIPSIS:
        f |= DT_END_ELLIPSIS;
        break;
    case SS_PATHELLIPSIS:
        f |= DT_PATH_ELLIPSIS;
        break;
    case SS_WORDELLIPSIS:
        f |= DT_WORD_ELLIPSIS;
        break;
    default:
        break;
    }
    return f;
}

void Paint(HWND h, HDC hdc, Static& s) {
    DWORD style = StyleOf(h);
    DWORD type = style & SS_TYPEMASK;
    RECT rc;
    GetClientRect(h, &rc);
    switch (type) {
    case SS_OWNERDRAW: {
        HWND p = NotifyTarget(h);
        if (!p)
            return;
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_STATIC;
        dis.CtlID = (UINT)GetDlgCtrlID(h);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = IsWindowEnabled(h) ? 0 : ODS_DISABLED;
        dis.hwndItem = h;
        dis.hDC = hdc;
        dis.rcItem = rc;
        SendMessageA(p, WM_DRAWITEM, dis.CtlID, (LPARAM)&dis);
        return;
    }
    case SS_BLACKRECT:
    case SS_GRAYRECT:
    case SS_WHITERECT: {
        int c = type == SS_BLACKRECT  ? COLOR_WINDOWFRAME
                : type == SS_GRAYRECT ? COLOR_BTNSHADOW
                                      : COLOR_WINDOW;
        FillRect(hdc, &rc, GetSysColorBrush(c));
        return;
    }
    case SS_BLACKFRAME:
    case SS_GRAYFRAME:
    case SS_WHITEFRAME: {
        int c = type == SS_BLACKFRAME  ? COLOR_WINDOWFRAME
                : type == SS_GRAYFRAME ? COLOR_BTNSHADOW
                                       : COLOR_WINDOW;
        FrameRect(hdc, &rc, GetSysColorBrush(c));
        return;
    }
    case SS_ETCHEDHORZ: {
        RECT r{rc.left, rc.top, rc.right, rc.top + 2};
        DrawEdge(hdc, &r, EDGE_ETCHED, BF_TOP);
        return;
    }
    case SS_ETCHEDVERT: {
        RECT r{rc.left, rc.top, rc.left + 2, rc.bottom};
        DrawEdge(hdc, &r, EDGE_ETCHED, BF_LEFT);
        return;
    }
    case SS_ETCHEDFRAME:
        DrawEdge(hdc, &rc, EDGE_ETCHED, BF_RECT);
        return;
    default:
        break;
    }
    HBRUSH bg = CtlColor(h, hdc, WM_CTLCOLORSTATIC);
    FillRect(hdc, &rc, bg);
    if (type == SS_BITMAP || type == SS_ICON) {
        if (!s.image)
            return;
        if (type == SS_ICON) {
            DrawIconEx(hdc, 0, 0, (HICON)s.image, 0, 0, 0, nullptr, DI_NORMAL);
            return;
        }
        BITMAP bm{};
        if (!GetObjectA(s.image, sizeof bm, &bm))
            return;
        int x = 0, y = 0;
        if (style & SS_CENTERIMAGE) {
            x = ((rc.right - rc.left) - bm.bmWidth) / 2;
            y = ((rc.bottom - rc.top) - bm.bmHeight) / 2;
        }
        HDC mem = CreateCompatibleDC(hdc);
        HGDIOBJ old = SelectObject(mem, s.image);
        BitBlt(hdc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
        return;
    }
    std::string text = TextOf(h);
    if (text.empty())
        return;
    HGDIOBJ oldFont = SelectObject(hdc, FontOr(s.font));
    UINT f = TextFlags(style);
    if (IsWindowEnabled(h)) {
        DrawTextA(hdc, text.c_str(), (int)text.size(), &rc, f);
    } else {
        int mode = SetBkMode(hdc, TRANSPARENT);
        COLORREF old = SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
        DrawTextA(hdc, text.c_str(), (int)text.size(), &rc, f);
        SetTextColor(hdc, old);
        SetBkMode(hdc, mode);
    }
    SelectObject(hdc, oldFont);
}

LRESULT CALLBACK StaticProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_NCDESTROY)
        if (Static* s = StateOf<Static>(h); s && s->loaded) {
            if ((StyleOf(h) & SS_TYPEMASK) == SS_ICON)
                DestroyIcon((HICON)s->loaded);
            else
                DeleteObject(s->loaded);
        }
    Static* s = Track<Static>(h, m);
    if (!s)
        return DefWindowProcA(h, m, wp, lp);
    if (LRESULT r; PaintAndFontMessage(h, m, wp, lp, *s, Paint, &r))
        return r;
    switch (m) {
    case WM_CREATE: {
        // An icon or bitmap static of a dialog template names its picture in its text ("#128"
        // or a name), a resource of the creating module.
        auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lp);
        DWORD type = StyleOf(h) & SS_TYPEMASK;
        if ((type == SS_ICON || type == SS_BITMAP) && cs && cs->lpszName && *cs->lpszName &&
            !s->image) {
            DWORD saved = GetLastError();
            s->loaded =
                LoadImageA(cs->hInstance, cs->lpszName, type == SS_ICON ? IMAGE_ICON : IMAGE_BITMAP,
                           0, 0, type == SS_ICON ? LR_DEFAULTSIZE : 0);
            s->image = s->loaded;
            // The control takes the picture's size (the template's is ignored).
            SIZE size{0, 0};
            if (type == SS_ICON) {
                ICONINFO ii{};
                BITMAP bm{};
                if (s->loaded && GetIconInfo((HICON)s->loaded, &ii)) {
                    GetObjectA(ii.hbmMask, sizeof bm, &bm);
                    size = SIZE{bm.bmWidth, bm.bmHeight};
                    DeleteObject(ii.hbmColor);
                    DeleteObject(ii.hbmMask);
                }
            } else if (BITMAP bm{}; s->loaded && GetObjectA(s->loaded, sizeof bm, &bm)) {
                size = SIZE{bm.bmWidth, bm.bmHeight};
            }
            if (size.cx > 0 && !(StyleOf(h) & SS_CENTERIMAGE))
                SetWindowPos(h, nullptr, 0, 0, size.cx, size.cy,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            SetLastError(saved);
        }
        return DefWindowProcA(h, m, wp, lp);
    }
    case WM_NCHITTEST:
        return (StyleOf(h) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcA(h, m, wp, lp);
        InvalidateRect(h, nullptr, TRUE);
        return r;
    }
    case WM_ENABLE:
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_LBUTTONDOWN:
        if (StyleOf(h) & SS_NOTIFY)
            Command(h, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (StyleOf(h) & SS_NOTIFY)
            Command(h, STN_DBLCLK);
        return 0;
    case STM_SETIMAGE:
    case STM_SETICON: {
        HANDLE old = s->image;
        s->image = m == STM_SETICON ? (HANDLE)wp : (HANDLE)lp;
        InvalidateRect(h, nullptr, TRUE);
        return (LRESULT)old;
    }
    case STM_GETIMAGE:
    case STM_GETICON:
        return (LRESULT)s->image;
    default:
        return DefWindowProcA(h, m, wp, lp);
    }
}

} // namespace

void RegisterStatic() {
    RegisterControlClass(WC_STATICA, StaticProc, CS_DBLCLKS);
}

} // namespace marvane::ctl
