// The message box of a real display: a modal window with its icon, the text and one button per
// answer, centred on its owner (else on the work area). Enter gives the focused button (the
// default one at first), Escape the Cancel (or the only) button.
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
    UINT icon = 0; // MB_ICONHAND, MB_ICONQUESTION, MB_ICONEXCLAMATION, MB_ICONASTERISK or 0
    HICON userIcon = nullptr; // MB_USERICON: drawn instead
    RECT textRect{};
    const MessageBoxExtras* extras = nullptr;
    HWND owner = nullptr;
};

// Layout in pixels.
constexpr int kMargin = 11;  // around the icon and the text
constexpr int kIcon = 32;    // icon size
constexpr int kIconGap = 14; // between the icon and the text
constexpr int kButtonW = 75; // push buttons
constexpr int kButtonH = 23;
constexpr int kButtonGap = 6;
constexpr int kButtonBand = 12 + kButtonH + 11; // space below the text for the buttons

// The classic icons, drawn at (x, y) in a 32 by 32 box.
void DrawBoxIcon(HDC dc, int x, int y, UINT icon) {
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    auto brush = [](COLORREF c) { return CreateSolidBrush(c); };
    auto glyph = [&](const char* text, COLORREF colour, RECT r, int height) {
        HFONT f = CreateFontA(-height, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                              "Times New Roman");
        HGDIOBJ old = SelectObject(dc, f);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, colour);
        DrawTextA(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, old);
        DeleteObject(f);
    };
    switch (icon) {
    case MB_ICONHAND: { // a red disc with a white cross
        HBRUSH red = brush(RGB(255, 0, 0));
        SelectObject(dc, red);
        HPEN edge = CreatePen(PS_SOLID, 1, RGB(128, 0, 0));
        SelectObject(dc, edge);
        Ellipse(dc, x + 1, y + 1, x + 31, y + 31);
        HPEN cross = CreatePen(PS_SOLID, 4, RGB(255, 255, 255));
        SelectObject(dc, cross);
        MoveToEx(dc, x + 10, y + 10, nullptr);
        LineTo(dc, x + 22, y + 22);
        MoveToEx(dc, x + 22, y + 10, nullptr);
        LineTo(dc, x + 10, y + 22);
        SelectObject(dc, GetStockObject(BLACK_PEN));
        SelectObject(dc, GetStockObject(WHITE_BRUSH));
        DeleteObject(cross);
        DeleteObject(edge);
        DeleteObject(red);
        break;
    }
    case MB_ICONEXCLAMATION: { // a yellow triangle with a black exclamation mark
        HBRUSH yellow = brush(RGB(255, 255, 0));
        SelectObject(dc, yellow);
        POINT tri[] = {{x + 16, y + 1}, {x + 31, y + 29}, {x + 1, y + 29}};
        Polygon(dc, tri, 3);
        SelectObject(dc, GetStockObject(BLACK_BRUSH));
        POINT bar[] = {{x + 14, y + 9}, {x + 18, y + 9}, {x + 17, y + 21}, {x + 15, y + 21}};
        Polygon(dc, bar, 4);
        Rectangle(dc, x + 14, y + 23, x + 18, y + 27);
        SelectObject(dc, GetStockObject(WHITE_BRUSH));
        DeleteObject(yellow);
        break;
    }
    case MB_ICONQUESTION:
    case MB_ICONASTERISK: { // a white speech balloon with a blue question mark or "i"
        Ellipse(dc, x + 1, y + 1, x + 31, y + 25);
        POINT tail[] = {{x + 8, y + 21}, {x + 14, y + 23}, {x + 5, y + 31}};
        Polygon(dc, tail, 3);
        HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
        SelectObject(dc, white);
        Rectangle(dc, x + 8, y + 19, x + 14, y + 23); // hides the seam of the tail
        SelectObject(dc, GetStockObject(BLACK_PEN));
        DeleteObject(white);
        if (icon == MB_ICONQUESTION) {
            glyph("?", RGB(0, 0, 255), RECT{x + 1, y + 1, x + 31, y + 25}, 22);
        } else {
            HBRUSH blue = brush(RGB(0, 0, 255));
            HPEN bluePen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
            SelectObject(dc, blue);
            SelectObject(dc, bluePen);
            Ellipse(dc, x + 14, y + 4, x + 19, y + 9);
            Rectangle(dc, x + 14, y + 11, x + 19, y + 20);
            Rectangle(dc, x + 12, y + 11, x + 15, y + 13);
            Rectangle(dc, x + 12, y + 19, x + 21, y + 21);
            SelectObject(dc, GetStockObject(BLACK_PEN));
            SelectObject(dc, GetStockObject(WHITE_BRUSH));
            DeleteObject(bluePen);
            DeleteObject(blue);
        }
        break;
    }
    default:
        break;
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
}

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
    case IDHELP:
        return "Help";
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
        // The focused push button is the default one, as Enter presses it.
        SendMessageA(GetParent(h), DM_SETDEFID, (WPARAM)GetDlgCtrlID(h), 0);
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_KILLFOCUS:
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_KEYDOWN:
        if (wp == VK_F1 && GetDlgItem(GetParent(h), IDHELP))
            SendMessageA(GetParent(h), WM_COMMAND, MAKEWPARAM(IDHELP, BN_CLICKED), 0);
        return 0;
    case WM_KEYUP:
        if (wp == VK_SPACE)
            SendMessageA(GetParent(h), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), BN_CLICKED),
                         (LPARAM)h);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT rc;
        GetClientRect(h, &rc);
        FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
        RECT edge = rc;
        if (GetFocus() == h) { // the default button: a black frame around the raised edge
            FrameRect(dc, &edge, (HBRUSH)GetStockObject(BLACK_BRUSH));
            InflateRect(&edge, -1, -1);
        }
        DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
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
        if (s && LOWORD(wp) == IDHELP) { // help leaves the box up
            HELPINFO hi{};
            hi.cbSize = sizeof hi;
            hi.iContextType = HELPINFO_WINDOW;
            hi.iCtrlId = IDHELP;
            hi.hItemHandle = h;
            hi.dwContextId = s->extras ? s->extras->contextId : 0;
            GetCursorPos(&hi.MousePos);
            if (s->extras && s->extras->callback)
                s->extras->callback(&hi);
            else if (s->owner)
                SendMessageA(s->owner, WM_HELP, 0, (LPARAM)&hi);
            return 0;
        }
        // Escape (IDCANCEL) answers Cancel, or the only button; a box without either ignores it.
        if (s && LOWORD(wp))
            s->result = LOWORD(wp) == IDCANCEL ? s->cancelId : LOWORD(wp);
        if (s && s->result)
            PostMessageA(h, WM_NULL, 0, 0); // the modal loop sees the answer even when idle
        return 0;
    case WM_CLOSE:
        if (s)
            s->result = s->cancelId;
        if (s && s->result)
            PostMessageA(h, WM_NULL, 0, 0);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT rc;
        GetClientRect(h, &rc);
        FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
        if (s) {
            if (s->userIcon)
                DrawIconEx(dc, kMargin + 3, kMargin + 3, s->userIcon, kIcon, kIcon, 0, nullptr,
                           DI_NORMAL);
            else if (s->icon)
                DrawBoxIcon(dc, kMargin + 3, kMargin + 3, s->icon);
            RECT tr = s->textRect;
            HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            DrawTextA(dc, s->text.c_str(), (int)s->text.size(), &tr,
                      DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
            SelectObject(dc, old);
        }
        EndPaint(h, &ps);
        return 0;
    }
    case DM_GETDEFID:
        return s ? MAKELRESULT(s->defId, DC_HASDEFID) : 0;
    case DM_SETDEFID:
        if (s)
            s->defId = (int)wp;
        return TRUE;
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
    return PresentMessageBoxEx(hWnd, lpText, lpCaption, uType, MessageBoxExtras{});
}

int PresentMessageBoxEx(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType,
                        const MessageBoxExtras& extras) {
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
    if (uType & MB_HELP)
        ids.push_back(IDHELP);
    BoxState state;
    state.text = lpText;
    state.defId = MarvaneMessageBoxDefaultAnswer(uType);
    for (int id : ids)
        if (id == IDCANCEL)
            state.cancelId = IDCANCEL;
    if (ids.size() == 1)
        state.cancelId = ids[0];

    state.icon = uType & MB_ICONMASK;
    if (state.icon != MB_ICONHAND && state.icon != MB_ICONQUESTION &&
        state.icon != MB_ICONEXCLAMATION && state.icon != MB_ICONASTERISK)
        state.icon = 0;
    state.extras = &extras;
    if ((uType & MB_ICONMASK) == MB_USERICON && extras.icon) {
        state.userIcon = extras.icon;
        state.icon = MB_USERICON; // takes the icon's room
    }

    // The owner's monitor bounds the box; the text wraps at five eighths of its work area.
    HWND owner = hWnd ? GetAncestor(hWnd, GA_ROOT) : nullptr;
    state.owner = owner;
    RECT work = WorkAreaOf(owner);
    int wrap = std::max(200, (int)(work.right - work.left) * 5 / 8);
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, GetStockObject(DEFAULT_GUI_FONT));
    RECT tr{0, 0, wrap, 0};
    DrawTextA(screen, lpText, (int)std::strlen(lpText), &tr,
              DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    TEXTMETRICA tm{};
    GetTextMetricsA(screen, &tm);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    int textW = std::max<int>(tr.right, 1), textH = std::max<int>(tr.bottom, tm.tmHeight);
    int iconW = state.icon ? kIcon + 6 + kIconGap : 0;
    int topH = std::max(textH, state.icon ? kIcon + 6 : 0);
    int textX = kMargin + iconW;
    int textY = kMargin + (topH - textH) / 2 + (state.icon ? 3 : 0);
    int buttons = (int)ids.size() * (kButtonW + kButtonGap) - kButtonGap;
    int cw = std::max(textX + textW + kMargin + 8, buttons + 2 * kMargin);
    int ch = kMargin + topH + kButtonBand;
    state.textRect = RECT{textX, textY, textX + textW, textY + textH};
    RECT wr{0, 0, cw, ch};
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    AdjustWindowRectEx(&wr, style, FALSE, WS_EX_DLGMODALFRAME);
    int w = wr.right - wr.left, h = wr.bottom - wr.top;
    RECT area = work;
    if (owner && IsWindowVisible(owner) && !IsIconic(owner))
        GetWindowRect(owner, &area);
    int x = area.left + ((area.right - area.left) - w) / 2;
    int y = area.top + ((area.bottom - area.top) - h) / 2;
    // Kept on the work area.
    x = std::max<int>(work.left, std::min<int>(x, work.right - w));
    y = std::max<int>(work.top, std::min<int>(y, work.bottom - h));
    HWND box =
        CreateWindowExA(WS_EX_DLGMODALFRAME | ((uType & MB_TOPMOST) ? WS_EX_TOPMOST : 0), kBoxClass,
                        lpCaption, style, x, y, w, h, owner, nullptr, nullptr, nullptr);
    if (!box)
        return MarvaneMessageBoxDefaultAnswer(uType);
    SetWindowLongPtrA(box, GWLP_USERDATA, (LONG_PTR)&state);
    int bx = (cw - buttons) / 2;
    int by = ch - 11 - kButtonH;
    HWND first = nullptr;
    for (int id : ids) {
        HWND b =
            CreateWindowExA(0, kButtonClass, ButtonText(id), WS_CHILD | WS_VISIBLE | WS_TABSTOP, bx,
                            by, kButtonW, kButtonH, box, (HMENU)(UINT_PTR)id, nullptr, nullptr);
        if (id == state.defId)
            first = b;
        bx += kButtonW + kButtonGap;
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

extern "C" int WINAPI MarvaneMessageBoxWindow(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption,
                                              UINT uType) {
    return marvane::user::PresentMessageBox(hWnd, lpText ? lpText : "",
                                            lpCaption ? lpCaption : "Error", uType);
}
