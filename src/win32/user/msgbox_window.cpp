// The message box of a real display: a modal window with the text and one button per answer.
// Enter gives the default button, Escape the Cancel (or the only) button.
#include "user_internal.h"
#include "win32/kernel.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace marvane::user {

namespace {

const char* const kBoxClass = "MarvaneMessageBox";
const char* const kButtonClass = "MarvaneMessageBoxButton";

struct BoxState {
    std::string text;
    int result = 0;
    int defId = IDOK;
    int cancelId = 0;
    RECT textMargins{}; // left, top, right and bottom (the button row) around the text
};

const char* ButtonText(int id) {
    switch (id) {
    case IDOK:
        return "OK";
    case IDCANCEL:
        return "Cancel";
    case IDABORT:
        return "Abort";
    case IDRETRY:
        return "Retry";
    case IDIGNORE:
        return "Ignore";
    case IDYES:
        return "Yes";
    case IDNO:
        return "No";
    case IDTRYAGAIN:
        return "Try Again";
    case IDCONTINUE:
        return "Continue";
    default:
        return "";
    }
}

LRESULT CALLBACK ButtonProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_LBUTTONDOWN:
        SetCapture(h);
        SetFocus(h);
        return 0;
    case WM_LBUTTONUP: {
        bool had = GetCapture() == h;
        ReleaseCapture();
        RECT rc;
        GetClientRect(h, &rc);
        POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        if (had && PtInRect(&rc, p))
            SendMessageA(GetParent(h), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), BN_CLICKED),
                         (LPARAM)h);
        return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT rc;
        GetClientRect(h, &rc);
        FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, &rc, EDGE_RAISED, BF_RECT);
        if (GetFocus() == h) {
            RECT f = rc;
            InflateRect(&f, -4, -4);
            DrawFocusRect(dc, &f);
        }
        char text[32];
        int n = GetWindowTextA(h, text, sizeof text);
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        DrawTextA(dc, text, n, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SelectObject(dc, old);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_GETDLGCODE:
        return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON; // Enter presses it
    }
    return DefWindowProcA(h, m, wp, lp);
}

LRESULT CALLBACK BoxProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    auto* s = reinterpret_cast<BoxState*>(GetWindowLongPtrA(h, GWLP_USERDATA));
    switch (m) {
    case WM_COMMAND:
        // Escape (IDCANCEL) answers Cancel, or the only button; a box without either ignores it.
        if (s && LOWORD(wp))
            s->result = LOWORD(wp) == IDCANCEL ? s->cancelId : LOWORD(wp);
        return 0;
    case WM_CLOSE:
        if (s)
            s->result = s->cancelId;
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT rc;
        GetClientRect(h, &rc);
        FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
        if (s) {
            RECT tr{s->textMargins.left, s->textMargins.top, rc.right - s->textMargins.right,
                    rc.bottom - s->textMargins.bottom};
            HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            DrawTextA(dc, s->text.c_str(), (int)s->text.size(), &tr, DT_LEFT | DT_WORDBREAK);
            SelectObject(dc, old);
        }
        EndPaint(h, &ps);
        return 0;
    }
    case DM_GETDEFID:
        return s ? MAKELRESULT(s->defId, DC_HASDEFID) : 0;
    }
    return DefWindowProcA(h, m, wp, lp);
}

void RegisterBoxClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = BoxProc;
        wc.style = CS_GLOBALCLASS;
        wc.lpszClassName = kBoxClass;
        RegisterClassA(&wc);
        wc.lpfnWndProc = ButtonProc;
        wc.lpszClassName = kButtonClass;
        RegisterClassA(&wc);
    });
}

} // namespace

int PresentMessageBox(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    RegisterBoxClasses();
    static const int sets[][3] = {{IDOK, 0, 0},
                                  {IDOK, IDCANCEL, 0},
                                  {IDABORT, IDRETRY, IDIGNORE},
                                  {IDYES, IDNO, IDCANCEL},
                                  {IDYES, IDNO, 0},
                                  {IDRETRY, IDCANCEL, 0},
                                  {IDCANCEL, IDTRYAGAIN, IDCONTINUE}};
    UINT type = uType & MB_TYPEMASK;
    if (type > 6)
        type = 0;
    std::vector<int> ids;
    for (int id : sets[type])
        if (id)
            ids.push_back(id);
    BoxState state;
    state.text = lpText;
    state.defId = MarvaneMessageBoxDefaultAnswer(uType);
    for (int id : ids)
        if (id == IDCANCEL)
            state.cancelId = IDCANCEL;
    if (ids.size() == 1)
        state.cancelId = ids[0];

    // Layout in dialog units of the box's font ("MS Shell Dlg" 8): the text, wrapped at 267
    // units, above a row of 53 x 16 buttons.
    SIZE units = DialogFontBaseUnits((HFONT)GetStockObject(DEFAULT_GUI_FONT), "MS Shell Dlg", 8);
    auto X = [&](int d) { return MulDiv(d, units.cx, 4); };
    auto Y = [&](int d) { return MulDiv(d, units.cy, 8); };
    const int buttonW = X(53), buttonH = Y(16), gap = X(5), marginX = X(11), marginY = Y(10);
    const int belowText = Y(10), below = Y(9);
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, GetStockObject(DEFAULT_GUI_FONT));
    RECT tr{0, 0, X(267), 0};
    DrawTextA(screen, lpText, (int)std::strlen(lpText), &tr, DT_CALCRECT | DT_WORDBREAK);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    int buttons = (int)ids.size() * (buttonW + gap) - gap;
    int cw = std::max<int>(tr.right + 2 * marginX, buttons + 2 * marginX);
    int ch = marginY + tr.bottom + belowText + buttonH + below;
    state.textMargins = RECT{marginX, marginY, marginX, belowText + buttonH + below};
    RECT wr{0, 0, cw, ch};
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    AdjustWindowRectEx(&wr, style, FALSE, WS_EX_DLGMODALFRAME);
    int w = wr.right - wr.left, h = wr.bottom - wr.top;
    HWND owner = hWnd ? GetAncestor(hWnd, GA_ROOT) : nullptr;
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (owner)
        GetWindowRect(owner, &area);
    int x = area.left + ((area.right - area.left) - w) / 2;
    int y = area.top + ((area.bottom - area.top) - h) / 2;
    HWND box =
        CreateWindowExA(WS_EX_DLGMODALFRAME | ((uType & MB_TOPMOST) ? WS_EX_TOPMOST : 0), kBoxClass,
                        lpCaption, style, x, y, w, h, owner, nullptr, nullptr, nullptr);
    if (!box)
        return MarvaneMessageBoxDefaultAnswer(uType);
    SetWindowLongPtrA(box, GWLP_USERDATA, (LONG_PTR)&state);
    int bx = (cw - buttons) / 2;
    HWND first = nullptr;
    for (int id : ids) {
        HWND b = CreateWindowExA(0, kButtonClass, ButtonText(id),
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP, bx, ch - below - buttonH,
                                 buttonW, buttonH, box, (HMENU)(UINT_PTR)id, nullptr, nullptr);
        if (id == state.defId)
            first = b;
        bx += buttonW + gap;
    }
    bool disabled = owner && IsWindowEnabled(owner);
    if (disabled)
        EnableWindow(owner, FALSE);
    ShowWindow(box, SW_SHOW);
    if (first)
        SetFocus(first);
    MSG m;
    while (!state.result && IsWindow(box)) {
        BOOL got = GetMessageA(&m, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0)
                PostQuitMessage((int)m.wParam);
            break;
        }
        if (!IsDialogMessageA(box, &m)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    if (disabled)
        EnableWindow(owner, TRUE);
    if (owner && GetActiveWindow() == box)
        SetActiveWindow(owner);
    int result = state.result ? state.result : (state.cancelId ? state.cancelId : state.defId);
    if (IsWindow(box)) {
        SetWindowLongPtrA(box, GWLP_USERDATA, 0);
        DestroyWindow(box);
    }
    return result;
}

} // namespace marvane::user
