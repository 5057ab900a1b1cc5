// Mouse and keyboard input: injection, hit testing, capture, double clicks, focus, activation
// and key state.
#include "user_internal.h"
#include "win32/hooks.h"
#include "win32/mousetrack.h"

#include "../backend/backend.h"

#include "win32/process.h"
#include "win32/time.h"

#include <algorithm>
#include <cstdlib>

namespace marvane::user {

InputState& Input() {
    static auto* s = new InputState;
    return *s;
}

void ForgetInputOf(HWND h) {
    CaretWindowGoes(h);
    HWND parent = GetParent(h);
    bool focusInside = false, wasCapture = false, wasActive = false;
    HWND next = nullptr;
    {
        Lock l(TreeLock());
        Wnd* w = Find(h);
        if (!w)
            return;
        Wnd* f = Find(Input().focus);
        focusInside = f && (f == w || IsDescendant(w, f));
        auto& keys = Input().hotKeys; // a window's hot keys go with it
        keys.erase(std::remove_if(keys.begin(), keys.end(),
                                  [&](const InputState::HotKey& k) { return k.h == h; }),
                   keys.end());
        wasCapture = Input().capture == h;
        wasActive = Input().active == h;
        if (wasActive) {
            if (Wnd* o = Find(w->owner); o && (o->style & WS_VISIBLE) && !o->destroying)
                next = o->h;
        }
        if (Input().lastDownWnd == h)
            Input().lastDownWnd = nullptr;
    }
    if (wasCapture)
        ReleaseCapture();
    if (focusInside) {
        Lock l(TreeLock());
        // The focus moves to the parent, or nowhere; no message goes to the window itself.
        Wnd* p = Find(parent);
        Input().focus =
            (p && !p->destroying && (GetWindowLongPtrA(h, GWL_STYLE) & WS_CHILD)) ? p->h : nullptr;
    }
    if (wasActive) {
        {
            Lock l(TreeLock());
            Input().active = nullptr;
        }
        if (next)
            SetActiveWindow(next);
    }
}

void ActivateOnClick(const MSG& m) {
    // The cursor shape is asked for as mouse messages are taken, as on a real display.
    if (m.hwnd && ((m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
                   (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCLBUTTONDBLCLK))) {
        bool capture;
        {
            Lock l(TreeLock());
            capture = Input().capture == m.hwnd;
        }
        if (!capture) {
            WORD hit = m.message >= WM_MOUSEFIRST ? (WORD)HTCLIENT : (WORD)m.wParam;
            UINT mouse =
                m.message >= WM_MOUSEFIRST ? m.message : m.message - WM_NCMOUSEMOVE + WM_MOUSEMOVE;
            SendMessageA(m.hwnd, WM_SETCURSOR, (WPARAM)m.hwnd, MAKELPARAM(hit, mouse));
        }
    }
    bool press = m.message == WM_LBUTTONDOWN || m.message == WM_RBUTTONDOWN ||
                 m.message == WM_MBUTTONDOWN || m.message == WM_NCLBUTTONDOWN ||
                 m.message == WM_LBUTTONDBLCLK || m.message == WM_RBUTTONDBLCLK;
    if (!press || !m.hwnd)
        return;
    HWND top;
    {
        Lock l(TreeLock());
        Wnd* w = Find(m.hwnd);
        if (!w)
            return;
        Wnd* r = Root(w);
        if (Input().active == r->h || (r->exStyle & WS_EX_NOACTIVATE) || (r->style & WS_DISABLED))
            return;
        top = r->h;
    }
    LRESULT ma =
        SendMessageA(m.hwnd, WM_MOUSEACTIVATE, (WPARAM)top, MAKELPARAM(HTCLIENT, m.message));
    if (ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT || ma == 0) {
        SetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SetActiveWindow(top);
    }
}

} // namespace marvane::user

using namespace marvane::user;

namespace {

bool Contains(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

WPARAM MouseKeys() {
    const BYTE* k = Input().keys;
    WPARAM f = 0;
    if (k[VK_LBUTTON] & 0x80)
        f |= MK_LBUTTON;
    if (k[VK_RBUTTON] & 0x80)
        f |= MK_RBUTTON;
    if (k[VK_MBUTTON] & 0x80)
        f |= MK_MBUTTON;
    if (k[VK_SHIFT] & 0x80)
        f |= MK_SHIFT;
    if (k[VK_CONTROL] & 0x80)
        f |= MK_CONTROL;
    return f;
}

// Where a mouse event at the cursor goes: the window and whether the point is in its client area.
bool RouteMouse(HWND* target, bool* client, POINT* clientPt, LRESULT* hit) {
    Lock l(TreeLock());
    InputState& in = Input();
    POINT pt = in.cursor;
    Wnd* w = Find(in.capture);
    if (w) {
        POINT o = ScreenOfClient(w);
        *target = w->h;
        *client = true;
        *clientPt = POINT{pt.x - o.x, pt.y - o.y};
        *hit = HTCLIENT;
        if (LRESULT sb = NcScrollTrackingHit(w)) {
            *client = false;
            *hit = sb;
        }
        return true;
    }
    l.unlock();
    HWND h = WindowFromPoint(pt);
    l.lock();
    w = Find(h);
    if (!w)
        return false;
    // A disabled top-level window (under a modal dialog) takes no mouse input.
    Wnd* r = Root(w);
    if (r->style & WS_DISABLED)
        return false;
    POINT o = ScreenOfClient(w);
    RECT cr = ClientRectIn(w);
    RECT local{0, 0, cr.right - cr.left, cr.bottom - cr.top};
    POINT cp{pt.x - o.x, pt.y - o.y};
    *target = w->h;
    *clientPt = cp;
    *client = Contains(local, cp);
    if (*client) {
        *hit = HTCLIENT;
    } else {
        POINT wo = ScreenOfWindow(w);
        RECT in = NcInsets(w->style, w->exStyle);
        int y = pt.y - wo.y;
        *hit = ((w->style & WS_CAPTION) == WS_CAPTION && y < in.top && y >= in.top - 20) ? HTCAPTION
                                                                                         : HTBORDER;
        if (LRESULT sb = NcScrollHitTest(w, pt.x - wo.x, y))
            *hit = sb;
        else if (LRESULT button = CaptionButtonHit(w, pt.x - wo.x, y))
            *hit = button;
    }
    if (!*client && InMenuBar(w, pt))
        *hit = HTMENU;
    return true;
}

void Post(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    std::shared_ptr<Queue> q;
    POINT pt;
    {
        Lock l(TreeLock());
        Wnd* w = Find(h);
        if (!w)
            return;
        q = w->queue;
        pt = Input().cursor;
    }
    PostTo(*q, MSG{h, m, wp, lp, GetTickCount(), pt});
}

WCHAR CharOf(UINT vk, bool shift, bool caps, bool ctrl) {
    if (vk >= 'A' && vk <= 'Z') {
        if (ctrl)
            return (WCHAR)(vk - 'A' + 1);
        return (WCHAR)((shift != caps) ? vk : vk + 32);
    }
    if (ctrl)
        return 0;
    if (vk >= '0' && vk <= '9') {
        static const char shifted[] = ")!@#$%^&*(";
        return (WCHAR)(shift ? shifted[vk - '0'] : vk);
    }
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return (WCHAR)('0' + vk - VK_NUMPAD0);
    switch (vk) {
    case VK_SPACE:
        return ' ';
    case VK_RETURN:
        return '\r';
    case VK_BACK:
        return 8;
    case VK_TAB:
        return 9;
    case VK_ESCAPE:
        return 27;
    case VK_MULTIPLY:
        return '*';
    case VK_ADD:
        return '+';
    case VK_SUBTRACT:
        return '-';
    case VK_DECIMAL:
        return '.';
    case VK_DIVIDE:
        return '/';
    case VK_OEM_1:
        return shift ? ':' : ';';
    case VK_OEM_PLUS:
        return shift ? '+' : '=';
    case VK_OEM_COMMA:
        return shift ? '<' : ',';
    case VK_OEM_MINUS:
        return shift ? '_' : '-';
    case VK_OEM_PERIOD:
        return shift ? '>' : '.';
    case VK_OEM_2:
        return shift ? '?' : '/';
    case VK_OEM_3:
        return shift ? '~' : '`';
    case VK_OEM_4:
        return shift ? '{' : '[';
    case VK_OEM_5:
        return shift ? '|' : '\\';
    case VK_OEM_6:
        return shift ? '}' : ']';
    case VK_OEM_7:
        return shift ? '"' : '\'';
    default:
        return 0;
    }
}

} // namespace

extern "C" {

HWND WINAPI SetCapture(HWND hWnd) {
    HWND old;
    {
        Lock l(TreeLock());
        if (!FindOrFail(hWnd))
            return nullptr;
        old = Input().capture;
        Input().capture = hWnd;
    }
    if (old && old != hWnd)
        SendMessageA(old, WM_CAPTURECHANGED, 0, (LPARAM)hWnd);
    SetLastError(ERROR_SUCCESS);
    return old;
}

BOOL WINAPI ReleaseCapture(void) {
    HWND old;
    {
        Lock l(TreeLock());
        old = Input().capture;
        Input().capture = nullptr;
    }
    if (old && IsWindow(old))
        SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

HWND WINAPI GetCapture(void) {
    Lock l(TreeLock());
    SetLastError(ERROR_SUCCESS);
    return Input().capture;
}

BOOL WINAPI GetCursorPos(LPPOINT lpPoint) {
    if (!lpPoint)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    Lock l(TreeLock());
    *lpPoint = Input().cursor;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI SetCursorPos(int X, int Y) {
    return MarvaneInjectMouseMove(X, Y);
}

HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
    if (!lpCursorName)
        return Fail(ERROR_INVALID_PARAMETER, (HCURSOR) nullptr);
    if (hInstance) // a cursor of the module's resources
        return (HCURSOR)LoadImageA(hInstance, lpCursorName, IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE);
    if (!IS_INTRESOURCE(lpCursorName))
        return Fail(ERROR_RESOURCE_NOT_FOUND, (HCURSOR) nullptr);
    // System cursors: one shared arrow-shaped cursor object per identifier.
    static std::mutex m;
    static std::map<ULONG_PTR, HCURSOR> cursors;
    std::lock_guard<std::mutex> g(m);
    ULONG_PTR id = (ULONG_PTR)lpCursorName;
    if (id < 32512 || id > 32650)
        return Fail(ERROR_RESOURCE_NOT_FOUND, (HCURSOR) nullptr);
    auto it = cursors.find(id);
    if (it != cursors.end()) {
        SetLastError(ERROR_SUCCESS);
        return it->second;
    }
    BYTE andBits[32 * 4], xorBits[32 * 4];
    for (int y = 0; y < 32; y++)
        for (int b = 0; b < 4; b++) {
            // an arrow: a triangle of black with the rest transparent
            BYTE andByte = 0xFF, xorByte = 0;
            for (int bit = 0; bit < 8; bit++) {
                int x = b * 8 + bit;
                if (y < 16 && x <= y / 2) {
                    andByte &= (BYTE) ~(0x80 >> bit);
                }
            }
            andBits[y * 4 + b] = andByte;
            xorBits[y * 4 + b] = xorByte;
        }
    HBITMAP mask = CreateBitmap(32, 32, 1, 1, andBits);
    HBITMAP color = CreateBitmap(32, 32, 1, 1, xorBits);
    ICONINFO ii{};
    ii.fIcon = FALSE;
    ii.hbmMask = mask;
    ii.hbmColor = color;
    HCURSOR c = (HCURSOR)CreateIconIndirect(&ii);
    marvane::gdi::MarkIconShared(c); // the system's cursors outlive every DestroyCursor
    DeleteObject(mask);
    DeleteObject(color);
    if (c)
        cursors[id] = c;
    SetLastError(c ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY);
    return c;
}

HCURSOR WINAPI SetCursor(HCURSOR hCursor) {
    Lock l(TreeLock());
    HCURSOR old = Input().currentCursor;
    Input().currentCursor = hCursor;
    SetLastError(ERROR_SUCCESS);
    return old;
}

HCURSOR WINAPI GetCursor(void) {
    Lock l(TreeLock());
    SetLastError(ERROR_SUCCESS);
    return Input().currentCursor;
}

int WINAPI ShowCursor(BOOL bShow) {
    Lock l(TreeLock());
    int& n = Input().cursorCount;
    n += bShow ? 1 : -1;
    SetLastError(ERROR_SUCCESS);
    return n;
}

BOOL WINAPI GetCursorInfo(PCURSORINFO pci) {
    if (!pci || pci->cbSize != sizeof(CURSORINFO))
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    Lock l(TreeLock());
    pci->flags = Input().cursorCount >= 0 ? CURSOR_SHOWING : 0;
    pci->hCursor = Input().currentCursor;
    pci->ptScreenPos = Input().cursor;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

HWND WINAPI SetFocus(HWND hWnd) {
    HWND old;
    HWND top = nullptr;
    {
        Lock l(TreeLock());
        old = Input().focus;
        if (hWnd) {
            Wnd* w = FindOrFail(hWnd);
            if (!w)
                return nullptr;
            // A window under a disabled ancestor cannot take the focus.
            for (Wnd* a = w->parent; a; a = a->parent)
                if (a->style & WS_DISABLED)
                    return Fail(ERROR_ACCESS_DENIED, (HWND) nullptr);
            top = Root(w)->h;
        }
        if (old == hWnd) {
            SetLastError(ERROR_SUCCESS);
            return old;
        }
    }
    if (AnyHooks() && RunHooks(WH_CBT, HCBT_SETFOCUS, (WPARAM)hWnd, (LPARAM)old) != 0)
        return Fail(ERROR_ACCESS_DENIED, (HWND) nullptr);
    if (top && GetActiveWindow() != top) {
        SetActiveWindow(top);
        Lock l(TreeLock());
        old = Input().focus;
        if (old == hWnd)
            return old;
    }
    {
        Lock l(TreeLock());
        Input().focus = hWnd;
    }
    if (old && IsWindow(old))
        SendMessageA(old, WM_KILLFOCUS, (WPARAM)hWnd, 0);
    {
        Lock l(TreeLock());
        if (Input().focus != hWnd)
            return old; // the focus moved on during WM_KILLFOCUS
    }
    if (hWnd && IsWindow(hWnd))
        SendMessageA(hWnd, WM_SETFOCUS, (WPARAM)old, 0);
    SetLastError(ERROR_SUCCESS);
    return old;
}

HWND WINAPI GetFocus(void) {
    Lock l(TreeLock());
    SetLastError(ERROR_SUCCESS);
    return Input().focus;
}

HWND WINAPI SetActiveWindow(HWND hWnd) {
    HWND old;
    {
        Lock l(TreeLock());
        if (hWnd) {
            Wnd* w = FindOrFail(hWnd);
            if (!w)
                return nullptr;
            hWnd = Root(w)->h;
        }
        old = Input().active;
        if (old == hWnd) {
            SetLastError(ERROR_SUCCESS);
            return old;
        }
    }
    if (hWnd && AnyHooks()) {
        CBTACTIVATESTRUCT cbt{FALSE, old};
        if (RunHooks(WH_CBT, HCBT_ACTIVATE, (WPARAM)hWnd, (LPARAM)&cbt) != 0)
            return Fail(ERROR_ACCESS_DENIED, (HWND) nullptr);
    }
    {
        Lock l(TreeLock());
        Wnd* w = Find(hWnd);
        if (hWnd && !w)
            return Fail(ERROR_INVALID_WINDOW_HANDLE, (HWND) nullptr);
        old = Input().active;
        Input().active = hWnd;
        // each owner up the chain remembers its most recently active pop-up
        for (Wnd* o = w ? Find(w->owner) : nullptr; o; o = Find(o->owner))
            o->lastPopup = hWnd;
    }
    if (old && IsWindow(old)) {
        SendMessageA(old, WM_NCACTIVATE, FALSE, 0);
        SendMessageA(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), (LPARAM)hWnd);
    }
    if (hWnd && IsWindow(hWnd)) {
        {
            Lock l(TreeLock());
            if (Input().active != hWnd)
                return old;
        }
        SendMessageA(hWnd, WM_NCACTIVATE, TRUE, 0);
        SendMessageA(hWnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, IsIconic(hWnd)), (LPARAM)old);
        marvane::backend::Current().TopActivated(hWnd);
    } else if (!hWnd) {
        Lock l(TreeLock());
        Input().focus = nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return old;
}

HWND WINAPI GetActiveWindow(void) {
    Lock l(TreeLock());
    SetLastError(ERROR_SUCCESS);
    return Input().active;
}

BOOL WINAPI SetForegroundWindow(HWND hWnd) {
    if (!IsWindow(hWnd))
        return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    if (ForegroundLocked())
        return Fail(ERROR_ACCESS_DENIED, FALSE);
    SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetActiveWindow(hWnd);
    return TRUE;
}

HWND WINAPI GetForegroundWindow(void) {
    return GetActiveWindow();
}

SHORT WINAPI GetKeyState(int nVirtKey) {
    Lock l(TreeLock());
    SetLastError(ERROR_SUCCESS);
    BYTE k = Input().keys[nVirtKey & 0xFF];
    return (SHORT)(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

SHORT WINAPI GetAsyncKeyState(int vKey) {
    Lock l(TreeLock());
    SetLastError(ERROR_SUCCESS);
    return (Input().keys[vKey & 0xFF] & 0x80) ? (SHORT)0x8000 : 0;
}

BOOL WINAPI GetKeyboardState(PBYTE lpKeyState) {
    if (!lpKeyState)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    Lock l(TreeLock());
    std::memcpy(lpKeyState, Input().keys, 256);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

UINT WINAPI GetDoubleClickTime(void) {
    Lock l(TreeLock());
    return Input().dblTime;
}

BOOL WINAPI SetDoubleClickTime(UINT uInterval) {
    Lock l(TreeLock());
    Input().dblTime = uInterval ? uInterval : 500;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI TranslateMessage(const MSG* lpMsg) {
    if (!lpMsg)
        return FALSE;
    UINT m = lpMsg->message;
    if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN)
        return (m == WM_KEYUP || m == WM_SYSKEYUP) ? TRUE : FALSE;
    bool shift, caps, ctrl;
    {
        Lock l(TreeLock());
        const BYTE* k = Input().keys;
        shift = (k[VK_SHIFT] & 0x80) != 0;
        caps = (k[VK_CAPITAL] & 1) != 0;
        ctrl = (k[VK_CONTROL] & 0x80) != 0 && !(k[VK_MENU] & 0x80);
    }
    WCHAR c = CharOf((UINT)lpMsg->wParam, shift, caps, ctrl);
    if (c)
        Post(lpMsg->hwnd, m == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, c, lpMsg->lParam);
    return TRUE;
}

BOOL WINAPI MarvaneInjectMouseMove(int x, int y) {
    {
        Lock l(TreeLock());
        Input().cursor = POINT{x, y};
    }
    HWND target;
    bool client;
    POINT cp;
    LRESULT hit;
    if (RouteMouse(&target, &client, &cp, &hit)) {
        if (client)
            Post(target, WM_MOUSEMOVE, MouseKeys(), MAKELPARAM((short)cp.x, (short)cp.y));
        else
            Post(target, WM_NCMOUSEMOVE, hit, MAKELPARAM((short)x, (short)y));
        MouseTrackMoved(target, client, cp);
    } else {
        MouseTrackMoved(nullptr, false, POINT{x, y});
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI MarvaneInjectMouseButton(int button, BOOL down) {
    static const int vks[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
    static const UINT downMsg[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static const UINT upMsg[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    static const UINT dblMsg[] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
    if (button < 0 || button > 2)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    if (down)
        ForegroundUnlock(); // the user's press may change the foreground window again
    HWND target;
    bool client;
    POINT cp;
    LRESULT hit;
    {
        Lock l(TreeLock());
        BYTE& k = Input().keys[vks[button]];
        if (down)
            k = (BYTE)((k ^ 1) | 0x80);
        else
            k &= ~0x80;
    }
    if (!RouteMouse(&target, &client, &cp, &hit)) {
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    UINT msg = down ? downMsg[button] : upMsg[button];
    if (down) {
        Lock l(TreeLock());
        InputState& in = Input();
        ULONGLONG now = GetTickCount64();
        Wnd* w = Find(target);
        bool dbl =
            w && (w->cls->style & CS_DBLCLKS) && in.lastDownWnd == target &&
            in.lastDownButton == button && now - in.lastDownTime <= in.dblTime &&
            std::abs(in.cursor.x - in.lastDownPt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
            std::abs(in.cursor.y - in.lastDownPt.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        if (dbl) {
            msg = dblMsg[button];
            in.lastDownWnd = nullptr;
        } else {
            in.lastDownWnd = target;
            in.lastDownButton = button;
            in.lastDownTime = now;
            in.lastDownPt = in.cursor;
        }
    }
    POINT pt;
    {
        Lock l(TreeLock());
        pt = Input().cursor;
    }
    if (client)
        Post(target, msg, MouseKeys(), MAKELPARAM((short)cp.x, (short)cp.y));
    else
        Post(target, msg - WM_LBUTTONDOWN + WM_NCLBUTTONDOWN, hit,
             MAKELPARAM((short)pt.x, (short)pt.y));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

namespace {
struct HotKeyHit {
    HWND h;
    int id;
    DWORD tid;
    LPARAM lp;
};
} // namespace

BOOL WINAPI RegisterHotKey(HWND hWnd, int id, UINT fsModifiers, UINT vk) {
    if (vk == 0 || vk > 0xFF ||
        (fsModifiers & ~(MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN | MOD_NOREPEAT)))
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    Lock l(TreeLock());
    if (hWnd) {
        Wnd* w = FindOrFail(hWnd);
        if (!w)
            return FALSE;
        if (w->tid != GetCurrentThreadId())
            return Fail(ERROR_WINDOW_OF_OTHER_THREAD, FALSE);
    }
    auto& keys = Input().hotKeys;
    DWORD tid = GetCurrentThreadId();
    auto same = [&](const InputState::HotKey& k) {
        return k.h == hWnd && k.id == id && (hWnd || k.tid == tid);
    };
    for (const auto& k : keys)
        if (!same(k) && k.vk == vk && (k.mods & ~MOD_NOREPEAT) == (fsModifiers & ~MOD_NOREPEAT))
            return Fail(ERROR_HOTKEY_ALREADY_REGISTERED, FALSE);
    for (auto& k : keys)
        if (same(k)) {
            k.mods = fsModifiers;
            k.vk = vk;
            SetLastError(ERROR_SUCCESS);
            return TRUE;
        }
    keys.push_back(InputState::HotKey{hWnd, id, fsModifiers, vk, tid});
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI UnregisterHotKey(HWND hWnd, int id) {
    Lock l(TreeLock());
    auto& keys = Input().hotKeys;
    DWORD tid = GetCurrentThreadId();
    for (auto it = keys.begin(); it != keys.end(); ++it)
        if (it->h == hWnd && it->id == id && (hWnd || it->tid == tid)) {
            keys.erase(it);
            SetLastError(ERROR_SUCCESS);
            return TRUE;
        }
    return Fail(ERROR_HOTKEY_NOT_REGISTERED, FALSE);
}

BOOL WINAPI MarvaneInjectKey(UINT vk, BOOL down) {
    if (vk == 0 || vk > 0xFF)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    HWND target;
    bool wasDown;
    bool alt, ctrl;
    {
        Lock l(TreeLock());
        BYTE* k = Input().keys;
        wasDown = (k[vk] & 0x80) != 0;
        auto set = [&](UINT v) {
            if (down)
                k[v] = (BYTE)((wasDown ? k[v] : (k[v] ^ 1)) | 0x80);
            else
                k[v] &= ~0x80;
        };
        set(vk);
        if (vk == VK_LSHIFT || vk == VK_RSHIFT)
            set(VK_SHIFT);
        else if (vk == VK_LCONTROL || vk == VK_RCONTROL)
            set(VK_CONTROL);
        else if (vk == VK_LMENU || vk == VK_RMENU)
            set(VK_MENU);
        alt = (k[VK_MENU] & 0x80) != 0 ||
              (!down && (vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU));
        ctrl = (k[VK_CONTROL] & 0x80) != 0;
        if (down) { // a hot key's press goes to its window, not to the focus
            UINT mods = (alt ? MOD_ALT : 0) | (ctrl ? MOD_CONTROL : 0) |
                        ((k[VK_SHIFT] & 0x80) ? MOD_SHIFT : 0) |
                        (((k[VK_LWIN] | k[VK_RWIN]) & 0x80) ? MOD_WIN : 0);
            for (const auto& hk : Input().hotKeys) {
                if (hk.vk != vk || (hk.mods & ~MOD_NOREPEAT) != mods ||
                    (wasDown && (hk.mods & MOD_NOREPEAT)))
                    continue;
                HotKeyHit hit{hk.h, hk.id, hk.tid, MAKELPARAM(mods, vk)};
                l.unlock();
                if (hit.h)
                    PostMessageA(hit.h, WM_HOTKEY, (WPARAM)hit.id, hit.lp);
                else
                    PostThreadMessageA(hit.tid, WM_HOTKEY, (WPARAM)hit.id, hit.lp);
                SetLastError(ERROR_SUCCESS);
                return TRUE;
            }
        }
        target = Input().focus ? Input().focus : Input().active;
        if (!Find(target))
            target = nullptr;
    }
    if (!target) {
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    bool sys = (alt && !ctrl) || vk == VK_F10;
    UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    LPARAM lp = 1 | ((LPARAM)(vk & 0xFF) << 16);
    if (alt && !ctrl)
        lp |= (LPARAM)1 << 29;
    if (wasDown)
        lp |= (LPARAM)1 << 30;
    if (!down)
        lp |= (LPARAM)1 << 31 | (LPARAM)1 << 30;
    Post(target, msg, vk, (LPARAM)(DWORD)lp);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

} // extern "C"
