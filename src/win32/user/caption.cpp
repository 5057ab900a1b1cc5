// The buttons of a window's caption: close, maximise or restore, minimise. A press shows the
// button pushed while the pointer stays on it; a release on it sends the WM_SYSCOMMAND.
#include "menu_internal.h"
#include "win32/framecontrol.h"

namespace marvane::user {

namespace {

constexpr int kButtonW = 16, kButtonH = 14, kCaption = 20;

struct Buttons {
    bool any = false, minmax = false;
    RECT close{}, max{}, min{};
};

// The buttons' places in window coordinates (lock held).
Buttons Layout(const Wnd* w) {
    Buttons b;
    // WS_CAPTION consists of two bits, one of which is WS_BORDER, so the whole mask has to be
    // compared; a window with only a border has no caption.
    if ((w->style & WS_CAPTION) != WS_CAPTION || !(w->style & WS_SYSMENU))
        return b;
    RECT in = NcInsets(w->style, w->exStyle);
    int edge = (w->exStyle & WS_EX_CLIENTEDGE) ? 2 : (w->exStyle & WS_EX_STATICEDGE) ? 1 : 0;
    // The insets include the client edge, which lies inside the caption, so it is taken off to get
    // the outer frame alone.
    int frame = in.left - edge;
    int width = w->rect.right - w->rect.left;
    int top = frame + (kCaption - kButtonH) / 2;
    b.any = true;
    // Places run from right to left. In a window 200 wide with a frame of 4, close covers 178 to
    // 194, maximise 160 to 176 and minimise 144 to 160.
    b.close = RECT{width - frame - 2 - kButtonW, top, width - frame - 2, top + kButtonH};
    // Either style brings both buttons; the one whose style is missing is drawn inactive and
    // ignores presses, as Enabled decides.
    b.minmax = (w->style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) && !(w->exStyle & WS_EX_TOOLWINDOW);
    if (b.minmax) {
        b.max = RECT{b.close.left - 2 - kButtonW, top, b.close.left - 2, top + kButtonH};
        b.min = RECT{b.max.left - kButtonW, top, b.max.left, top + kButtonH};
    }
    return b;
}

// Right and bottom are exclusive, so a point on the border shared by minimise and maximise belongs
// to only one of them.
bool In(const RECT& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Whether the button answers presses (its window style, the class, the window menu's Close).
bool Enabled(HWND h, LRESULT hit) {
    DWORD style = (DWORD)GetWindowLongPtrA(h, GWL_STYLE);
    switch (hit) {
    case HTMINBUTTON:
        return (style & WS_MINIMIZEBOX) != 0;
    case HTMAXBUTTON:
        return (style & WS_MAXIMIZEBOX) != 0;
    case HTCLOSE: {
        if (GetClassLongPtrA(h, GCL_STYLE) & CS_NOCLOSE)
            return false;
        HMENU sys = nullptr;
        {
            Lock l(TreeLock());
            if (Wnd* w = Find(h))
                sys = w->sysMenu;
        }
        // Asked after the lock is released. Without a window menu, or when the menu has no Close
        // item, the button counts as enabled; only a greyed or disabled item turns it off.
        UINT st = sys ? GetMenuState(sys, SC_CLOSE, MF_BYCOMMAND) : 0;
        return st == (UINT)-1 || !(st & (MF_GRAYED | MF_DISABLED));
    }
    }
    return false;
}

UINT CommandOf(HWND h, LRESULT hit) {
    if (hit == HTCLOSE)
        return SC_CLOSE;
    // A button whose state is already in force restores the window instead, so minimise on an
    // iconic window sends SC_RESTORE.
    if (hit == HTMINBUTTON)
        return IsIconic(h) ? SC_RESTORE : SC_MINIMIZE;
    return IsZoomed(h) ? SC_RESTORE : SC_MAXIMIZE;
}

void RedrawFrame(HWND h) {
    RedrawWindow(h, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
}

// The hit of a screen point on h's caption buttons.
LRESULT HitAt(HWND h, POINT screen) {
    // Held until the return, since CaptionButtonHit reads the window's fields. A window that is
    // gone gives 0, which equals none of the button codes.
    Lock l(TreeLock());
    Wnd* w = Find(h);
    if (!w)
        return 0;
    POINT o = ScreenOfWindow(w);
    return CaptionButtonHit(w, screen.x - o.x, screen.y - o.y);
}

// The press loop: the button stays pushed while the pointer is on it, until the release.
void Track(HWND h, LRESULT hit) {
    // The capture brings mouse messages here even when the pointer leaves the window.
    SetCapture(h);
    bool inside = true;
    // Stores the pushed button for PaintCaptionButtons to read, then redraws the frame. The lock
    // ends before the redraw.
    auto show = [&](bool pushed) {
        {
            Lock l(TreeLock());
            if (Wnd* w = Find(h))
                w->captionPressed = pushed ? (int)hit : 0;
        }
        RedrawFrame(h);
    };
    show(true);
    bool released = false;
    // Losing the capture or the window ends the loop with released still false, so no command is
    // sent.
    while (!released && IsWindow(h) && GetCapture() == h) {
        MSG m;
        if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            WaitMessage();
            continue;
        }
        if (m.message == WM_QUIT) {
            // The quit message was taken from the queue here, so it is posted again for the outer
            // message loop to see.
            PostQuitMessage((int)m.wParam);
            break;
        }
        if (m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE) {
            bool now = HitAt(h, m.pt) == hit;
            // Redraws only when the pointer enters or leaves the button, not on every move.
            if (now != inside) {
                inside = now;
                show(inside);
            }
        } else if (m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP) {
            // The place of the release decides, even if no move message came before it.
            inside = HitAt(h, m.pt) == hit;
            released = true;
        } else if ((m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
                   (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK)) {
            // other buttons are ignored while this one is held
        } else {
            // All other messages go on as usual, so timers and painting keep running during the
            // press. Their handlers may destroy the window, hence the IsWindow tests.
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    if (GetCapture() == h)
        ReleaseCapture();
    if (!IsWindow(h))
        return;
    // The button is released before the command is sent, because SC_CLOSE may destroy the window.
    show(false);
    if (released && inside)
        SendMessageA(h, WM_SYSCOMMAND, CommandOf(h, hit), 0);
}

} // namespace

// Expects the lock held and the point relative to the window's top left corner, not to the client
// area. Returns 0 when the point is on no button.
LRESULT CaptionButtonHit(const Wnd* w, int x, int y) {
    Buttons b = Layout(w);
    if (!b.any)
        return 0;
    if (In(b.close, x, y))
        return HTCLOSE;
    if (b.minmax && In(b.max, x, y))
        return HTMAXBUTTON;
    if (b.minmax && In(b.min, x, y))
        return HTMINBUTTON;
    return 0;
}

// Returns the x where the buttons begin, which is the window's width when there are none, or 0 for
// an unknown window. The fields are copied under the lock and the drawing happens after it is
// released.
int PaintCaptionButtons(HWND h, HDC hdc) {
    Buttons b;
    int pressed = 0;
    DWORD style = 0;
    int right = 0;
    {
        Lock l(TreeLock());
        Wnd* w = Find(h);
        if (!w)
            return 0;
        b = Layout(w);
        pressed = w->captionPressed;
        style = w->style;
        right = w->rect.right - w->rect.left;
    }
    if (!b.any)
        return right;
    auto draw = [&](RECT r, UINT kind, LRESULT hit) {
        UINT state =
            kind | (pressed == hit ? DFCS_PUSHED : 0) | (Enabled(h, hit) ? 0 : DFCS_INACTIVE);
        DrawFrameControl(hdc, &r, DFC_CAPTION, state);
    };
    draw(b.close, DFCS_CAPTIONCLOSE, HTCLOSE);
    if (!b.minmax)
        return b.close.left;
    draw(b.max, (style & WS_MAXIMIZE) ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMAX, HTMAXBUTTON);
    draw(b.min, (style & WS_MINIMIZE) ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMIN, HTMINBUTTON);
    return b.min.left;
}

bool CaptionDefWindowProc(HWND h, UINT m, WPARAM wp, LPARAM, LRESULT* result) {
    if (m != WM_NCLBUTTONDOWN || (wp != HTCLOSE && wp != HTMAXBUTTON && wp != HTMINBUTTON))
        return false;
    *result = 0;
    // A press on a disabled button is still reported as handled, with a result of 0, but starts no
    // tracking.
    if (Enabled(h, (LRESULT)wp))
        Track(h, (LRESULT)wp);
    return true;
}

} // namespace marvane::user
