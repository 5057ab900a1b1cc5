// The button class: push and default push buttons, check boxes, radio buttons, group boxes and
// owner-drawn buttons.
#include "internal.h"

#include <algorithm>

namespace marvane::ctl {
namespace {

// Keeps the state of one button window and turns its messages into looks and parent notifications.
// ButtonProc fetches the state through Track, lets PaintAndFontMessage take the messages it
// handles, then acts on the type bits of the window style. Mouse and keyboard input move the
// pushed flag, and a finished press goes to Clicked, which updates the check of the automatic
// types before it reports BN_CLICKED. Changes of press, check or focus go through Refresh, which
// either asks the owner to draw or invalidates the window so that Paint picks the routine for the
// type. RegisterButton has to run before such a window can be created.
struct Button {
    // Holds 0 to 2: BM_SETCHECK reduces other values and Clicked steps within that range.
    // BM_SETSTYLE can change the type later, so readers of the check test the type again.
    UINT check = BST_UNCHECKED;
    // The pressed look, set by mouse, space bar or BM_SETSTATE. It is separate from tracking,
    // because during a held press it drops and returns as the pointer leaves and re-enters.
    bool pushed = false;
    bool focus = false;
    bool tracking = false; // left button held after a press inside
    bool spaceDown = false;
    HFONT font = nullptr;
    HANDLE image = nullptr;
};

// The button types are numbers packed in the low style bits, not separate flags: BS_AUTOCHECKBOX
// is 3 and BS_CHECKBOX is 2, so they share a bit. Mask first and compare with ==, never test with
// &.
DWORD TypeOf(DWORD style) {
    return style & BS_TYPEMASK;
}

bool IsCheckType(DWORD t) {
    return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE ||
           t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON;
}

bool IsRadio(DWORD t) {
    return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON;
}

// Leaves out BS_OWNERDRAW, which ButtonProc adds by hand where it answers WM_GETDLGCODE. Paint
// doesn't ask this function; push buttons are simply its last case.
bool IsPushType(DWORD t) {
    return t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || t == BS_PUSHBOX || t == BS_USERBUTTON;
}

constexpr int kBox = 13;    // check box square
constexpr int kRadio = 12;  // radio circle
constexpr int kTextGap = 4; // between the box and the text

// Builds the ODS_ flags afresh for each request, so the owner sees the state as it is after the
// change that caused the drawing. An indeterminate check does not count as ODS_CHECKED.
UINT OwnerState(HWND h, const Button& b) {
    UINT s = 0;
    if (b.pushed)
        s |= ODS_SELECTED;
    if (b.focus)
        s |= ODS_FOCUS;
    if (!IsWindowEnabled(h))
        s |= ODS_DISABLED;
    if (b.check == BST_CHECKED)
        s |= ODS_CHECKED;
    return s;
}

// Sends the request synchronously, since dis lives on the stack and hdc is valid only until the
// caller releases it or ends painting. Without a notify target nothing is drawn.
void SendDrawItem(HWND h, HDC hdc, UINT action, const Button& b) {
    HWND p = NotifyTarget(h);
    if (!p)
        return;
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = (UINT)GetDlgCtrlID(h);
    dis.itemID = 0;
    dis.itemAction = action;
    dis.itemState = OwnerState(h, b);
    dis.hwndItem = h;
    dis.hDC = hdc;
    GetClientRect(h, &dis.rcItem);
    SendMessageA(p, WM_DRAWITEM, dis.CtlID, (LPARAM)&dis);
}

// Text placement flags of the alignment styles.
UINT TextFormat(DWORD style, UINT defH) {
    UINT f = 0;
    // BS_CENTER is both horizontal bits together, so it serves as mask and as value. With neither
    // bit set the caller's default applies: centred for push buttons, beside the box for check
    // types.
    switch (style & BS_CENTER) {
    case BS_LEFT:
        f |= DT_LEFT;
        break;
    case BS_RIGHT:
        f |= DT_RIGHT;
        break;
    case BS_CENTER:
        f |= DT_CENTER;
        break;
    default:
        f |= defH;
    }
    if (!(style & BS_MULTILINE))
        f |= DT_SINGLELINE;
    else
        f |= DT_WORDBREAK;
    return f;
}

// Draws the text in the rectangle with the vertical alignment of the style; returns where it went.
RECT DrawLabel(HDC hdc, const std::string& text, RECT rc, DWORD style, UINT defH, bool enabled) {
    UINT f = TextFormat(style, defH);
    // Measured on a copy, because DT_CALCRECT rewrites the rectangle: a single line changes its
    // right edge, wrapped text its bottom. The copy gives the text size and rc stays the area to
    // align in.
    RECT calc = rc;
    DrawTextA(hdc, text.c_str(), (int)text.size(), &calc, f | DT_CALCRECT);
    int th = calc.bottom - calc.top;
    int y;
    switch (style & BS_VCENTER) {
    case BS_TOP:
        y = rc.top;
        break;
    case BS_BOTTOM:
        y = rc.bottom - th;
        break;
    default:
        // Default and BS_VCENTER both centre: a 20 pixel high area with 14 pixel text starts 3
        // pixels down.
        y = rc.top + ((rc.bottom - rc.top) - th) / 2;
    }
    // Keeps the full width of rc, so that DT_CENTER and DT_RIGHT in f still have room to act on.
    RECT out{rc.left, y, rc.right, y + th};
    if (enabled) {
        DrawTextA(hdc, text.c_str(), (int)text.size(), &out, f);
    } else {
        // Disabled text is embossed: a highlight copy one pixel down and right, then the
        // shadow-coloured text over it. The order matters, as the second drawing must cover the
        // first where they overlap.
        COLORREF old = SetTextColor(hdc, GetSysColor(COLOR_BTNHIGHLIGHT));
        RECT sh = out;
        OffsetRect(&sh, 1, 1);
        DrawTextA(hdc, text.c_str(), (int)text.size(), &sh, f);
        SetTextColor(hdc, GetSysColor(COLOR_BTNSHADOW));
        DrawTextA(hdc, text.c_str(), (int)text.size(), &out, f);
        SetTextColor(hdc, old);
    }
    // The drawn text's own box, for the focus rectangle.
    int tw = calc.right - calc.left;
    // DT_LEFT is zero and can't be tested, so left is the starting value and the other two
    // alignments override it.
    int x = out.left;
    if (f & DT_CENTER)
        x = rc.left + ((rc.right - rc.left) - tw) / 2;
    else if (f & DT_RIGHT)
        x = rc.right - tw;
    return RECT{x, out.top, x + tw, out.bottom};
}

// The frames shrink rc step by step, so the text and focus rectangles follow from what is left. A
// default button is drawn one pixel smaller inside its dark frame, and a pressed one gets that
// frame too, whatever its type.
void PaintPush(HWND h, HDC hdc, const Button& b, DWORD style) {
    RECT rc;
    GetClientRect(h, &rc);
    CtlColor(h, hdc, WM_CTLCOLORBTN);
    bool def = TypeOf(style) == BS_DEFPUSHBUTTON;
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    if (def || b.pushed) {
        FrameRect(hdc, &rc, GetSysColorBrush(COLOR_WINDOWFRAME));
        InflateRect(&rc, -1, -1);
    }
    if (b.pushed) {
        FrameRect(hdc, &rc, GetSysColorBrush(COLOR_BTNSHADOW));
        RECT in = rc;
        InflateRect(&in, -1, -1);
        FillRect(hdc, &in, face);
    } else {
        // BF_MIDDLE fills the face as well, which matches the FillRect of the pressed branch. One
        // of them must cover the interior, since Refresh invalidates without erasing.
        DrawEdge(hdc, &rc, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    }
    RECT tr = rc;
    InflateRect(&tr, -3, -3);
    if (b.pushed)
        OffsetRect(&tr, 1, 1);
    SetBkMode(hdc, TRANSPARENT);
    HGDIOBJ oldFont = SelectObject(hdc, FontOr(b.font));
    std::string text = TextOf(h);
    RECT drawn = DrawLabel(hdc, text, tr, style, DT_CENTER, IsWindowEnabled(h));
    SelectObject(hdc, oldFont);
    (void)drawn;
    if (b.focus) {
        // Taken from rc and not from tr, so the focus frame stays in place while the label shifts
        // by a pixel on a press.
        RECT fr = rc;
        InflateRect(&fr, -3, -3);
        DrawFocusRect(hdc, &fr);
    }
}

void DrawCheckMark(HDC hdc, int x, int y, COLORREF c) {
    // A 7 x 7 tick, three pixels thick.
    static const POINT pts[] = {{0, 2}, {2, 4}, {6, 0}};
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ old = SelectObject(hdc, pen);
    // Each pass draws the same line one pixel lower, which gives the thickness. LineTo leaves out
    // its end point, so the last stroke aims one pixel further up and right: for d = 0 it heads
    // for (7, -1) and the last pixel set is (6, 0).
    for (int d = 0; d < 3; d++) {
        MoveToEx(hdc, x + pts[0].x, y + pts[0].y + d, nullptr);
        LineTo(hdc, x + pts[1].x, y + pts[1].y + d);
        LineTo(hdc, x + pts[2].x + 1, y + pts[2].y + d - 1);
    }
    SelectObject(hdc, old);
    DeleteObject(pen);
}

// Fills the whole client area first, then draws box or circle, then the label in the space beside
// it. BS_LEFTTEXT moves the box to the right edge and makes the text right-aligned by default.
void PaintCheck(HWND h, HDC hdc, const Button& b, DWORD style) {
    RECT rc;
    GetClientRect(h, &rc);
    HBRUSH bg = CtlColor(h, hdc, WM_CTLCOLORSTATIC);
    FillRect(hdc, &rc, bg);
    DWORD t = TypeOf(style);
    bool radio = IsRadio(t);
    int size = radio ? kRadio : kBox;
    bool right = (style & BS_LEFTTEXT) != 0;
    int bx = right ? rc.right - size : rc.left;
    // Centred on the full height whatever the text alignment: a 13 pixel box in a 21 pixel high
    // window starts 4 pixels down.
    int by = rc.top + ((rc.bottom - rc.top) - size) / 2;
    bool enabled = IsWindowEnabled(h);
    if (style & BS_PUSHLIKE) {
        // A push-like check stays pressed while it is checked or indeterminate. The change is made
        // on a copy, so the real pushed flag, which BM_GETSTATE reports, is untouched. The type
        // bits are replaced by BS_PUSHBUTTON so that PaintPush doesn't see a default button.
        Button look = b;
        look.pushed = b.pushed || b.check != BST_UNCHECKED;
        PaintPush(h, hdc, look, (style & ~BS_TYPEMASK) | BS_PUSHBUTTON);
        return;
    }
    COLORREF ink = enabled ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT);
    if (radio) {
        HBRUSH fill = GetSysColorBrush(b.pushed || !enabled ? COLOR_BTNFACE : COLOR_WINDOW);
        HPEN dark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
        HGDIOBJ op = SelectObject(hdc, dark);
        HGDIOBJ ob = SelectObject(hdc, fill);
        Ellipse(hdc, bx, by, bx + size, by + size);
        // The pen and brush must be out of the DC before the pen is deleted. The brush comes from
        // GetSysColorBrush and must not be deleted.
        SelectObject(hdc, op);
        SelectObject(hdc, ob);
        DeleteObject(dark);
        if (b.check == BST_CHECKED) {
            HBRUSH dot = CreateSolidBrush(ink);
            HGDIOBJ od = SelectObject(hdc, dot);
            HGDIOBJ np = SelectObject(hdc, GetStockObject(NULL_PEN));
            // With NULL_PEN the ellipse comes out a pixel smaller at the right and bottom, which
            // the + 1 makes up for. For size 12 the dot's box runs from 3 to 10.
            Ellipse(hdc, bx + 3, by + 3, bx + size - 3 + 1, by + size - 3 + 1);
            SelectObject(hdc, od);
            SelectObject(hdc, np);
            DeleteObject(dot);
        }
    } else {
        RECT box{bx, by, bx + size, by + size};
        DrawEdge(hdc, &box, EDGE_SUNKEN, BF_RECT);
        RECT in = box;
        // The sunken edge takes two pixels a side, leaving 9 of the 13. The 7 pixel tick placed
        // one pixel in is therefore centred.
        InflateRect(&in, -2, -2);
        bool grey = b.pushed || !enabled || b.check == BST_INDETERMINATE;
        FillRect(hdc, &in, GetSysColorBrush(grey ? COLOR_BTNFACE : COLOR_WINDOW));
        if (b.check == BST_CHECKED || b.check == BST_INDETERMINATE)
            DrawCheckMark(hdc, in.left + 1, in.top + 1,
                          b.check == BST_INDETERMINATE ? GetSysColor(COLOR_BTNSHADOW) : ink);
    }
    RECT tr = rc;
    if (right)
        tr.right = bx - kTextGap;
    else
        tr.left = bx + size + kTextGap;
    SetBkMode(hdc, TRANSPARENT);
    HGDIOBJ oldFont = SelectObject(hdc, FontOr(b.font));
    std::string text = TextOf(h);
    RECT drawn = DrawLabel(hdc, text, tr, style, right ? DT_RIGHT : DT_LEFT, enabled);
    SelectObject(hdc, oldFont);
    if (b.focus && !text.empty()) {
        InflateRect(&drawn, 1, 1);
        // The widened focus box could pass the client area when the text is long, so it is cut
        // back to it.
        IntersectRect(&drawn, &drawn, &rc);
        DrawFocusRect(hdc, &drawn);
    }
}

// Draws just the frame and the caption strip and leaves the interior alone. That is why a new
// caption makes ButtonProc invalidate the parent's area, so that the old text gets erased.
void PaintGroup(HWND h, HDC hdc, const Button& b, DWORD style) {
    RECT rc;
    GetClientRect(h, &rc);
    HBRUSH bg = CtlColor(h, hdc, WM_CTLCOLORSTATIC);
    HGDIOBJ oldFont = SelectObject(hdc, FontOr(b.font));
    TEXTMETRICA tm{};
    GetTextMetricsA(hdc, &tm);
    std::string text = TextOf(h);
    RECT frame = rc;
    // Lowers the frame by half a text line, so its top edge runs through the middle of the
    // caption. The caption's background is then filled over the edge to make the gap.
    frame.top += tm.tmHeight / 2;
    DrawEdge(hdc, &frame, EDGE_ETCHED, BF_RECT);
    if (!text.empty()) {
        RECT tr{rc.left + 8, rc.top, rc.right - 8, rc.top + tm.tmHeight};
        RECT calc = tr;
        DrawTextA(hdc, text.c_str(), (int)text.size(), &calc, DT_SINGLELINE | DT_CALCRECT);
        // Adds two pixels of gap on each side of the text, as t2 starts two pixels in. The strip
        // ends at least 8 pixels before the right edge, and a longer caption is clipped there.
        calc.right = std::min(calc.right + 4, tr.right);
        calc.bottom = calc.top + tm.tmHeight;
        FillRect(hdc, &calc, bg);
        RECT t2 = calc;
        t2.left += 2;
        SetBkMode(hdc, TRANSPARENT);
        UINT f = DT_SINGLELINE | DT_LEFT | DT_TOP;
        if (IsWindowEnabled(h)) {
            DrawTextA(hdc, text.c_str(), (int)text.size(), &t2, f);
        } else {
            SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
            DrawTextA(hdc, text.c_str(), (int)text.size(), &t2, f);
        }
    }
    (void)style;
    SelectObject(hdc, oldFont);
}

void Paint(HWND h, HDC hdc, Button& b) {
    DWORD style = StyleOf(h);
    DWORD t = TypeOf(style);
    if (t == BS_OWNERDRAW)
        SendDrawItem(h, hdc, ODA_DRAWENTIRE, b);
    else if (t == BS_GROUPBOX)
        PaintGroup(h, hdc, b, style);
    else if (IsCheckType(t))
        PaintCheck(h, hdc, b, style);
    else
        PaintPush(h, hdc, b, style);
}

// Shows a change of look at once; owner-drawn buttons get the matching partial action.
void Refresh(HWND h, Button& b, UINT action) {
    if (!IsWindowVisible(h))
        return;
    if (TypeOf(StyleOf(h)) == BS_OWNERDRAW) {
        HDC hdc = GetDC(h);
        if (hdc) {
            SendDrawItem(h, hdc, action, b);
            ReleaseDC(h, hdc);
        }
        return;
    }
    InvalidateRect(h, nullptr, FALSE);
    UpdateWindow(h);
}

// An unchanged state returns early, so the stream of mouse moves during a press doesn't redraw the
// button each time.
void SetPushed(HWND h, Button& b, bool on) {
    if (b.pushed == on)
        return;
    b.pushed = on;
    Refresh(h, b, ODA_SELECT);
}

void SetCheck(HWND h, Button& b, UINT v) {
    if (b.check == v)
        return;
    b.check = v;
    Refresh(h, b, ODA_SELECT);
}

// Unchecks the other automatic radio buttons of the button's group.
void UncheckGroup(HWND h) {
    HWND parent = GetParent(h);
    if (!parent)
        return;
    // Walks back to the sibling with WS_GROUP, or to the first sibling if there is none, then
    // forward until the next WS_GROUP. With A (WS_GROUP), B, C, D (WS_GROUP) and a click on C, it
    // visits A and B and stops at D.
    HWND first = h;
    while (!(StyleOf(first) & WS_GROUP)) {
        HWND prev = GetWindow(first, GW_HWNDPREV);
        if (!prev)
            break;
        first = prev;
    }
    for (HWND c = first; c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (c != first && (StyleOf(c) & WS_GROUP))
            break;
        if (c == h)
            continue;
        char cls[16];
        // The class has to be checked before the type, since the low style bits mean something
        // else in other classes.
        if (!GetClassNameA(c, cls, sizeof cls) || lstrcmpiA(cls, WC_BUTTONA) != 0)
            continue;
        // Sent as a message, so that each button changes and redraws its own state. Radio buttons
        // of the plain type are left to the parent.
        if (TypeOf(StyleOf(c)) == BS_AUTORADIOBUTTON)
            SendMessageA(c, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

// Check first, notification last, so the parent reads the new state in its handler. Types that are
// not automatic keep their check here; the parent sets it with BM_SETCHECK.
void Clicked(HWND h, Button& b) {
    switch (TypeOf(StyleOf(h))) {
    case BS_AUTOCHECKBOX:
        SetCheck(h, b, b.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        break;
    case BS_AUTO3STATE:
        // Steps unchecked, checked, indeterminate and back: 0, 1, 2, 0.
        SetCheck(h, b, (b.check + 1) % 3);
        break;
    case BS_AUTORADIOBUTTON:
        SetCheck(h, b, BST_CHECKED);
        UncheckGroup(h);
        break;
    default:
        break;
    }
    Command(h, BN_CLICKED);
}

// A group box lets mouse input through to the sibling controls it frames.
LRESULT ForwardMouse(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    ClientToScreen(h, &pt);
    // Tries the siblings after the group box in z-order and hands the message to the first
    // visible, enabled one under the point. The position passes through screen coordinates because
    // each window counts from its own client corner. With no match the message is dropped.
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

bool Inside(HWND h, LPARAM lp) {
    RECT rc;
    GetClientRect(h, &rc);
    // The coordinates are signed: with the capture held, a pointer left of or above the window
    // gives negative values, which must count as outside.
    POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    return PtInRect(&rc, pt) != FALSE;
}

LRESULT CALLBACK ButtonProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    Button* b = Track<Button>(h, m);
    if (!b)
        return DefWindowProcA(h, m, wp, lp);
    if (LRESULT r; PaintAndFontMessage(h, m, wp, lp, *b, Paint, &r))
        return r;
    // Read from the style on each message, as BM_SETSTYLE can turn the button into another type at
    // any time.
    DWORD type = TypeOf(StyleOf(h));
    switch (m) {
    case WM_NCCREATE:
        return DefWindowProcA(h, m, wp, lp);
    case WM_NCHITTEST:
        if (type == BS_GROUPBOX)
            return HTTRANSPARENT;
        return DefWindowProcA(h, m, wp, lp);
    case WM_GETDLGCODE:
        // Tells the dialog manager how to treat the button; the DEFPUSHBUTTON and UNDEFPUSHBUTTON
        // answers let it move the default look between push buttons. A group box answers as static
        // text, so it isn't treated as a button.
        if (type == BS_GROUPBOX)
            return DLGC_STATIC;
        if (type == BS_DEFPUSHBUTTON)
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (IsPushType(type) || type == BS_OWNERDRAW)
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        if (IsRadio(type))
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        return DLGC_BUTTON;
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcA(h, m, wp, lp);
        if (type == BS_GROUPBOX) {
            RECT wr;
            GetWindowRect(h, &wr);
            HWND p = GetParent(h);
            MapWindowPoints(nullptr, p, (POINT*)&wr, 2);
            InvalidateRect(p, &wr, TRUE);
        } else {
            InvalidateRect(h, nullptr, TRUE);
        }
        return r;
    }
    case WM_ENABLE:
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_SETFOCUS:
        b->focus = true;
        Refresh(h, *b, ODA_FOCUS);
        if (StyleOf(h) & BS_NOTIFY)
            Command(h, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        b->focus = false;
        // Losing the focus abandons a press by space bar without a click, as the key release will
        // go to another window. The flag is cleared directly and the one Refresh below shows both
        // changes.
        if (b->spaceDown) {
            b->spaceDown = false;
            b->pushed = false;
        }
        Refresh(h, *b, ODA_FOCUS);
        if (StyleOf(h) & BS_NOTIFY)
            Command(h, BN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (type == BS_GROUPBOX)
            return ForwardMouse(h, m, wp, lp);
        if (m == WM_LBUTTONDBLCLK &&
            (IsRadio(type) || type == BS_OWNERDRAW || (StyleOf(h) & BS_NOTIFY)))
            Command(h, BN_DOUBLECLICKED);
        if (GetFocus() != h)
            SetFocus(h);
        // The capture brings the release here even when it happens outside the window. Without it,
        // tracking and pushed would stay set.
        SetCapture(h);
        b->tracking = true;
        SetPushed(h, *b, true);
        return 0;
    case WM_MOUSEMOVE:
        if (type == BS_GROUPBOX)
            return ForwardMouse(h, m, wp, lp);
        if (b->tracking)
            SetPushed(h, *b, Inside(h, lp));
        return 0;
    case WM_LBUTTONUP:
        if (type == BS_GROUPBOX)
            return ForwardMouse(h, m, wp, lp);
        if (b->tracking) {
            // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that case
            // would otherwise take the release for a cancelled press. The look is restored before
            // Clicked, whose notification may run for long, for instance in a modal dialog.
            b->tracking = false;
            bool inside = Inside(h, lp);
            if (GetCapture() == h)
                ReleaseCapture();
            SetPushed(h, *b, false);
            if (inside)
                Clicked(h, *b);
        }
        return 0;
    case WM_CAPTURECHANGED:
        // The capture went elsewhere during a press, so the press ends without a click.
        if (b->tracking) {
            b->tracking = false;
            SetPushed(h, *b, false);
        }
        return 0;
    case WM_KEYDOWN:
        if (wp == VK_SPACE && type != BS_GROUPBOX && !b->tracking) {
            // Auto-repeat sends further WM_KEYDOWN messages while the key is held, and just the
            // first one counts. The click follows on WM_KEYUP.
            if (!b->spaceDown) {
                b->spaceDown = true;
                SetPushed(h, *b, true);
            }
            return 0;
        }
        return DefWindowProcA(h, m, wp, lp);
    case WM_KEYUP:
        if (wp == VK_SPACE && b->spaceDown) {
            b->spaceDown = false;
            SetPushed(h, *b, false);
            Clicked(h, *b);
            return 0;
        }
        return DefWindowProcA(h, m, wp, lp);
    case BM_GETCHECK:
        return IsCheckType(type) ? b->check : BST_UNCHECKED;
    case BM_SETCHECK:
        if (IsCheckType(type)) {
            UINT v = (UINT)wp;
            // Two-state types turn BST_INDETERMINATE into checked, and values above it become
            // unchecked for all types: 2 sent to a BS_AUTOCHECKBOX gives 1, and 7 gives 0.
            if (v > BST_INDETERMINATE ||
                (v == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE))
                v = v == BST_INDETERMINATE ? BST_CHECKED : BST_UNCHECKED;
            SetCheck(h, *b, v);
        }
        return 0;
    case BM_GETSTATE:
        // The check sits in the low two bits with the flags above it, so a checked button with the
        // focus gives 1 | 8 = 9.
        return (IsCheckType(type) ? b->check : 0) | (b->pushed ? BST_PUSHED : 0) |
               (b->focus ? BST_FOCUS : 0);
    case BM_SETSTATE:
        SetPushed(h, *b, wp != 0);
        return 0;
    case BM_SETSTYLE: {
        DWORD old = StyleOf(h);
        // Replaces the low word, where the button styles live, and keeps the WS_ bits of the high
        // word.
        DWORD ns = (old & 0xFFFF0000u) | (DWORD)LOWORD(wp);
        SetWindowLongA(h, GWL_STYLE, (LONG)ns);
        if (lp)
            InvalidateRect(h, nullptr, TRUE);
        return 0;
    }
    case BM_CLICK:
        if (!IsWindowEnabled(h) || type == BS_GROUPBOX)
            return 0;
        // Plays a real press and release at client point (0, 0), so a click from code takes the
        // same path as the mouse, including focus, capture and BN_CLICKED.
        SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        SendMessageA(h, WM_LBUTTONUP, 0, 0);
        return 0;
    case BM_GETIMAGE:
        return (LRESULT)b->image;
    case BM_SETIMAGE: {
        // The previous handle goes back to the caller; the button frees neither the old nor the
        // new one.
        HANDLE old = b->image;
        b->image = (HANDLE)lp;
        InvalidateRect(h, nullptr, TRUE);
        return (LRESULT)old;
    }
    default:
        return DefWindowProcA(h, m, wp, lp);
    }
}

} // namespace

void RegisterButton() {
    // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK; without it a quick second click would arrive as a
    // plain press and BN_DOUBLECLICKED would not be sent.
    RegisterControlClass(WC_BUTTONA, ButtonProc, CS_DBLCLKS);
}

} // namespace marvane::ctl
