// The default window procedure.
#include "user_internal.h"

#include "../backend/backend.h"

#include <algorithm>
#include <cstring>

using namespace marvane::user;

namespace {

HBRUSH BrushOf(HBRUSH b) {
    ULONG_PTR v = (ULONG_PTR)b;
    if (v && v <= COLOR_MENUBAR + 1)
        return GetSysColorBrush((int)v - 1);
    return b;
}

LRESULT HitTest(HWND h, LPARAM lp) {
    POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    Lock l(TreeLock());
    Wnd* w = Find(h);
    if (!w)
        return HTNOWHERE;
    POINT wo = ScreenOfWindow(w);
    int x = pt.x - wo.x, y = pt.y - wo.y;
    int cw = w->rect.right - w->rect.left, ch = w->rect.bottom - w->rect.top;
    if (x < 0 || y < 0 || x >= cw || y >= ch)
        return HTNOWHERE;
    RECT ci = ClientInsetsOf(w); // the client area the window's WM_NCCALCSIZE gave
    if (x >= ci.left && y >= ci.top && x < cw - ci.right && y < ch - ci.bottom)
        return HTCLIENT;
    RECT in = NcInsets(w->style, w->exStyle);
    if (LRESULT sb = NcScrollHitTest(w, x, y))
        return sb;
    if (LRESULT button = CaptionButtonHit(w, x, y))
        return button;
    if ((w->style & WS_CAPTION) == WS_CAPTION && y < in.top && y >= in.top - 20 && x >= in.left &&
        x < cw - in.right)
        return HTCAPTION;
    if (w->style & WS_THICKFRAME) {
        bool left = x < in.left, right = x >= cw - in.right;
        bool top = y < 4, bottom = y >= ch - in.bottom;
        if (top)
            return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
        if (bottom)
            return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
        return left ? HTLEFT : HTRIGHT;
    }
    return (in.left || in.top || in.right || in.bottom) ? HTBORDER : HTNOWHERE;
}

} // namespace

extern "C" {

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (LRESULT r; MenuDefWindowProc(hWnd, Msg, wParam, lParam, &r))
        return r;
    if (LRESULT r; CaptionDefWindowProc(hWnd, Msg, wParam, lParam, &r))
        return r;
    SetLastError(ERROR_SUCCESS);
    if (NcScrollMessage(hWnd, Msg, wParam, lParam))
        return 0;
    switch (Msg) {
    case WM_NCCREATE: {
        auto* cs = (CREATESTRUCTA*)lParam;
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
            Lock l(TreeLock());
            if (Wnd* w = Find(hWnd))
                w->text = cs->lpszName;
        }
        return TRUE;
    }
    case WM_NCCALCSIZE:
        return 0;
    case WM_SETTEXT: {
        Lock l(TreeLock());
        Wnd* w = Find(hWnd);
        if (!w)
            return FALSE;
        w->text = lParam ? (const char*)lParam : "";
        if ((w->style & WS_CAPTION) == WS_CAPTION) {
            w->ncPaint = true;
            Wake(*w->queue);
        }
        if (!w->parent) {
            l.unlock();
            marvane::backend::Current().TopTextChanged(hWnd);
        }
        return TRUE;
    }
    case WM_GETTEXT: {
        if (!lParam || wParam == 0)
            return 0;
        Lock l(TreeLock());
        Wnd* w = Find(hWnd);
        if (!w)
            return 0;
        size_t n = std::min(w->text.size(), (size_t)wParam - 1);
        std::memcpy((char*)lParam, w->text.data(), n);
        ((char*)lParam)[n] = 0;
        return (LRESULT)n;
    }
    case WM_GETTEXTLENGTH: {
        Lock l(TreeLock());
        Wnd* w = Find(hWnd);
        return w ? (LRESULT)w->text.size() : 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hWnd, &ps);
        EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        return 0;
    case WM_PRINT: {
        HDC hdc = (HDC)wParam;
        if (lParam & PRF_NONCLIENT)
            DrawFrame(hWnd, hdc);
        if (lParam & (PRF_CLIENT | PRF_ERASEBKGND)) {
            RECT in;
            {
                Lock l(TreeLock());
                Wnd* w = Find(hWnd);
                in = w ? ClientInsetsOf(w) : RECT{};
            }
            POINT old;
            if (lParam & PRF_NONCLIENT)
                OffsetViewportOrgEx(hdc, in.left, in.top, &old);
            if (lParam & PRF_ERASEBKGND)
                SendMessageA(hWnd, WM_ERASEBKGND, wParam, 0);
            if (lParam & PRF_CLIENT)
                SendMessageA(hWnd, WM_PRINTCLIENT, wParam, lParam);
            if (lParam & PRF_NONCLIENT)
                SetViewportOrgEx(hdc, old.x, old.y, nullptr);
        }
        return 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH b;
        {
            Lock l(TreeLock());
            Wnd* w = Find(hWnd);
            if (!w)
                return 0;
            b = BrushOf(w->cls->background);
        }
        if (!b)
            return 0;
        RECT rc;
        GetClientRect(hWnd, &rc);
        FillRect((HDC)wParam, &rc, b);
        return 1;
    }
    case WM_NCPAINT: {
        HDC hdc = GetWindowDC(hWnd);
        DrawFrame(hWnd, hdc);
        ReleaseDC(hWnd, hdc);
        return 0;
    }
    case WM_NCACTIVATE: {
        Lock l(TreeLock());
        if (Wnd* w = Find(hWnd); w && (w->style & WS_CAPTION) == WS_CAPTION) {
            w->ncPaint = true;
            Wake(*w->queue);
        }
        return TRUE;
    }
    case WM_NCHITTEST:
        return HitTest(hWnd, lParam);
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            SendMessageA(hWnd, WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            ShowWindow(hWnd, SW_MINIMIZE);
            break;
        case SC_MAXIMIZE:
            ShowWindow(hWnd, SW_SHOWMAXIMIZED);
            break;
        case SC_RESTORE:
            ShowWindow(hWnd, SW_RESTORE);
            break;
        }
        return 0;
    case WM_SETICON:
    case WM_GETICON: {
        // The window's own icons, kept as properties; the display shows the top-level ones.
        // The previous icon is returned; ICON_SMALL2 asks for the small icon, else the big one.
        if (wParam != ICON_BIG && wParam != ICON_SMALL &&
            !(Msg == WM_GETICON && wParam == ICON_SMALL2))
            return 0;
        const char* key = wParam == ICON_BIG ? "MarvaneIconBig" : "MarvaneIconSmall";
        HANDLE old;
        bool top;
        {
            Lock l(TreeLock());
            Wnd* w = Find(hWnd);
            if (!w)
                return 0;
            auto it = w->props.find(key);
            old = it != w->props.end() ? it->second : nullptr;
            if (Msg == WM_GETICON && !old && wParam == ICON_SMALL2) {
                auto big = w->props.find("MarvaneIconBig");
                old = big != w->props.end() ? big->second : nullptr;
            }
            if (Msg == WM_GETICON)
                return (LRESULT)old;
            if (lParam)
                w->props[key] = (HANDLE)lParam;
            else
                w->props.erase(key);
            top = !w->parent;
        }
        if (top)
            marvane::backend::Current().TopIconChanged(hWnd);
        return (LRESULT)old;
    }
    case WM_SYSKEYDOWN:
        if (wParam == VK_F4 && (lParam & (1 << 29)))
            SendMessageA(GetAncestor(hWnd, GA_ROOT), WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_WINDOWPOSCHANGED: {
        auto* wp = (WINDOWPOS*)lParam;
        if (!wp)
            return 0;
        RECT c;
        {
            Lock l(TreeLock());
            Wnd* w = Find(hWnd);
            if (!w)
                return 0;
            c = ClientRectIn(w);
        }
        if (!(wp->flags & SWP_NOMOVE))
            SendMessageA(hWnd, WM_MOVE, 0, MAKELPARAM(c.left, c.top));
        if (!(wp->flags & SWP_NOSIZE)) {
            WPARAM kind = IsIconic(hWnd)   ? SIZE_MINIMIZED
                          : IsZoomed(hWnd) ? SIZE_MAXIMIZED
                                           : SIZE_RESTORED;
            SendMessageA(hWnd, WM_SIZE, kind, MAKELPARAM(c.right - c.left, c.bottom - c.top));
        }
        return 0;
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam))
            SetFocus(hWnd);
        return 0;
    case WM_MOUSEACTIVATE: {
        HWND parent = nullptr;
        {
            Lock l(TreeLock());
            Wnd* w = Find(hWnd);
            if (w && (w->style & WS_CHILD) && w->parent)
                parent = w->parent->h;
        }
        if (parent)
            if (LRESULT r = SendMessageA(parent, WM_MOUSEACTIVATE, wParam, lParam))
                return r;
        return MA_ACTIVATE;
    }
    case WM_SETCURSOR: {
        // The parent may choose first.
        HWND parent = nullptr;
        {
            Lock l(TreeLock());
            Wnd* w = Find(hWnd);
            if (w && (w->style & WS_CHILD) && w->parent)
                parent = w->parent->h;
        }
        if (parent && SendMessageA(parent, WM_SETCURSOR, wParam, lParam))
            return TRUE;
        if (LOWORD(lParam) != HTCLIENT) {
            SetCursor(LoadCursorA(nullptr, IDC_ARROW));
            return FALSE;
        }
        // the cursor of the window under the mouse (wParam), whoever answers
        HCURSOR c = (HCURSOR)GetClassLongPtrA(wParam ? (HWND)wParam : hWnd, GCLP_HCURSOR);
        if (c)
            SetCursor(c);
        return c != nullptr;
    }
    case WM_SETREDRAW: {
        bool redraw = wParam != 0;
        {
            Lock l(TreeLock());
            Wnd* w = Find(hWnd);
            if (!w)
                return 0;
            w->noRedraw = !redraw;
        }
        if (redraw)
            Wake(*marvane::user::CurrentQueue());
        return 0;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
        HDC hdc = (HDC)wParam;
        bool window = Msg == WM_CTLCOLOREDIT || Msg == WM_CTLCOLORLISTBOX;
        SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(hdc, GetSysColor(window ? COLOR_WINDOW : COLOR_BTNFACE));
        return (LRESULT)GetSysColorBrush(window ? COLOR_WINDOW : COLOR_BTNFACE);
    }
    case WM_GETDLGCODE:
    case WM_GETFONT:
    case WM_SETFONT:
    case WM_SHOWWINDOW:
    case WM_PARENTNOTIFY:
    case WM_CAPTURECHANGED:
    default:
        return 0;
    }
}

} // extern "C"
