// Window classes, window creation and destruction, the window tree, window data and the default
// window procedure.
#include "user_internal.h"
#include "win32/hooks.h"

#include "win32/process.h"
#include "win32/text.h"

#include "../backend/backend.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <unordered_map>

namespace marvane::user {

std::recursive_mutex& TreeLock() {
    static auto* m = new std::recursive_mutex;
    return *m;
}

namespace {

struct Tables {
    std::unordered_map<uintptr_t, std::unique_ptr<Wnd>> windows;
    std::vector<Wnd*> tops;
    std::vector<std::shared_ptr<Class>> classes;
    uintptr_t nextHandle = 0x10010;
    ATOM nextAtom = 0xC100;
    std::map<std::string, UINT> messages;
    UINT nextMessage = 0xC000;
};

Tables& T() {
    static auto* t = new Tables;
    return *t;
}

bool SameName(const std::string& a, LPCSTR b) {
    return strcasecmp(a.c_str(), b) == 0;
}

std::shared_ptr<Class> FindClass(LPCSTR name, HINSTANCE inst, bool exactInstance) {
    RegisterSystemClasses();
    auto& cs = T().classes;
    if (IS_INTRESOURCE(name)) {
        ATOM a = (ATOM)(ULONG_PTR)name;
        for (auto& c : cs)
            if (c->atom == a)
                return c;
        return nullptr;
    }
    for (auto& c : cs)
        if (!c->system && !c->global && c->inst == inst && SameName(c->name, name))
            return c;
    if (exactInstance)
        return nullptr;
    for (auto& c : cs)
        if (c->global && SameName(c->name, name))
            return c;
    for (auto& c : cs)
        if (c->system && SameName(c->name, name))
            return c;
    // Modules share one address space: a class of another module is found too.
    for (auto& c : cs)
        if (SameName(c->name, name))
            return c;
    return nullptr;
}

} // namespace

std::vector<Wnd*>& TopLevels() {
    return T().tops;
}

Wnd* Find(HWND h) {
    if (!h)
        return nullptr;
    auto& w = T().windows;
    auto it = w.find((uintptr_t)h);
    return it == w.end() ? nullptr : it->second.get();
}

Wnd* FindOrFail(HWND h) {
    Wnd* w = Find(h);
    if (!w)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

Wnd* Root(Wnd* w) {
    while (w && w->parent)
        w = w->parent;
    return w;
}

bool IsVisibleChain(const Wnd* w) {
    for (; w; w = w->parent)
        if (!(w->style & WS_VISIBLE) || (!w->parent && (w->style & WS_MINIMIZE)))
            return false;
    return true;
}

bool IsDescendant(const Wnd* ancestor, const Wnd* w) {
    for (w = w ? w->parent : nullptr; w; w = w->parent)
        if (w == ancestor)
            return true;
    return false;
}

RECT NcInsets(DWORD style, DWORD exStyle) {
    int frame = 0;
    if (style & WS_THICKFRAME)
        frame = 4;
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        frame = 3;
    else if (style & WS_BORDER)
        frame = 1;
    int edge = (exStyle & WS_EX_CLIENTEDGE) ? 2 : (exStyle & WS_EX_STATICEDGE) ? 1 : 0;
    int caption = ((style & WS_CAPTION) == WS_CAPTION) ? 20 : 0;
    int vscroll = (style & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    int hscroll = (style & WS_HSCROLL) ? GetSystemMetrics(SM_CYHSCROLL) : 0;
    return RECT{frame + edge, frame + edge + caption, frame + edge + vscroll,
                frame + edge + hscroll};
}

RECT ClientInsetsOf(const Wnd* w) {
    return w->ownInsets ? w->ncInsets : NcInsetsOf(w);
}

void TakeClientRect(Wnd* w, const RECT& window, const RECT& client) {
    RECT in{client.left - window.left, client.top - window.top, window.right - client.right,
            window.bottom - client.bottom};
    RECT def = NcInsetsOf(w);
    w->ownInsets = in.left != def.left || in.top != def.top || in.right != def.right ||
                   in.bottom != def.bottom;
    w->ncInsets = w->ownInsets ? in : RECT{};
}

RECT ClientRectIn(const Wnd* w) {
    RECT in = ClientInsetsOf(w);
    RECT r{w->rect.left + in.left, w->rect.top + in.top, w->rect.right - in.right,
           w->rect.bottom - in.bottom};
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

POINT ScreenOfWindow(const Wnd* w) {
    POINT p{w->rect.left, w->rect.top};
    if (w->parent) {
        POINT o = ScreenOfClient(w->parent);
        p.x += o.x;
        p.y += o.y;
    }
    return p;
}

POINT ScreenOfClient(const Wnd* w) {
    RECT c = ClientRectIn(w);
    POINT p{c.left, c.top};
    if (w->parent) {
        POINT o = ScreenOfClient(w->parent);
        p.x += o.x;
        p.y += o.y;
    }
    return p;
}

DialogInfo* DialogOf(Wnd* w) {
    if (!w)
        return nullptr;
    if (!w->dlg && w->cls && w->cls->atom == (ATOM)(ULONG_PTR)WC_DIALOG)
        w->dlg = std::make_unique<DialogInfo>();
    return w->dlg.get();
}

namespace {

void Unlink(Wnd* w) {
    auto& list = w->parent ? w->parent->children : T().tops;
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
}

void LinkTop(Wnd* w) {
    auto& tops = T().tops;
    size_t at = 0;
    if (!(w->exStyle & WS_EX_TOPMOST))
        while (at < tops.size() && (tops[at]->exStyle & WS_EX_TOPMOST))
            at++;
    tops.insert(tops.begin() + at, w);
}

std::shared_ptr<Class> MakeClass(const WNDCLASSEXA& wc) {
    auto c = std::make_shared<Class>();
    c->name = wc.lpszClassName;
    c->style = wc.style;
    c->proc = wc.lpfnWndProc;
    c->clsExtra = std::max(0, wc.cbClsExtra);
    c->wndExtra = std::max(0, wc.cbWndExtra);
    c->inst = wc.hInstance;
    c->icon = wc.hIcon;
    c->iconSm = wc.hIconSm;
    c->cursor = wc.hCursor;
    c->background = wc.hbrBackground;
    if (wc.lpszMenuName && !IS_INTRESOURCE(wc.lpszMenuName))
        c->menu = wc.lpszMenuName;
    else if (wc.lpszMenuName) { // an identifier, as "#<number>"
        char id[16];
        std::snprintf(id, sizeof id, "#%u", (unsigned)(ULONG_PTR)wc.lpszMenuName);
        c->menu = id;
    }
    c->extra.assign(c->clsExtra, 0);
    c->global = (wc.style & CS_GLOBALCLASS) != 0;
    return c;
}

} // namespace

// Classes the window system itself provides.
void RegisterSystemClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS | CS_SAVEBITS;
        wc.lpfnWndProc = DefDlgProcA;
        wc.cbWndExtra = DLGWINDOWEXTRA;
        wc.lpszClassName = "#32770";
        auto c = MakeClass(wc);
        c->atom = (ATOM)(ULONG_PTR)WC_DIALOG;
        c->system = true;
        T().classes.push_back(c);
        wc.style = CS_SAVEBITS;
        wc.lpfnWndProc = PopupMenuProc;
        wc.cbWndExtra = 0;
        wc.lpszClassName = "#32768";
        c = MakeClass(wc);
        c->atom = 32768;
        c->system = true;
        T().classes.push_back(c);
    });
}

} // namespace marvane::user

using namespace marvane::user;

namespace {

ATOM Register(const WNDCLASSEXA& wc) {
    if (!wc.lpszClassName || !wc.lpfnWndProc)
        return Fail(ERROR_INVALID_PARAMETER, (ATOM)0);
    Lock l(TreeLock());
    RegisterSystemClasses();
    if (IS_INTRESOURCE(wc.lpszClassName) || !*wc.lpszClassName)
        return Fail(ERROR_INVALID_PARAMETER, (ATOM)0);
    for (auto& c : T().classes) {
        if (!strcasecmp(c->name.c_str(), wc.lpszClassName) &&
            (c->global || c->system || (wc.style & CS_GLOBALCLASS) || c->inst == wc.hInstance))
            return Fail(ERROR_CLASS_ALREADY_EXISTS, (ATOM)0);
    }
    auto c = MakeClass(wc);
    c->atom = T().nextAtom++;
    T().classes.push_back(c);
    SetLastError(ERROR_SUCCESS);
    return c->atom;
}

LONG_PTR* ExtraSlot(std::vector<uint8_t>& v, int index) {
    if (index < 0 || size_t(index) + sizeof(LONG_PTR) > v.size())
        return nullptr;
    return reinterpret_cast<LONG_PTR*>(v.data() + index);
}

void SendTo(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    SendMessageA(h, m, wp, lp);
}

void DestroyTree(HWND h);

thread_local MARVANE_CREATE_HOOK t_createHook = nullptr;
thread_local void* t_createContext = nullptr;

} // namespace

extern "C" {

ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass) {
    if (!lpWndClass)
        return Fail(ERROR_INVALID_PARAMETER, (ATOM)0);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = lpWndClass->style;
    wc.lpfnWndProc = lpWndClass->lpfnWndProc;
    wc.cbClsExtra = lpWndClass->cbClsExtra;
    wc.cbWndExtra = lpWndClass->cbWndExtra;
    wc.hInstance = lpWndClass->hInstance;
    wc.hIcon = lpWndClass->hIcon;
    wc.hCursor = lpWndClass->hCursor;
    wc.hbrBackground = lpWndClass->hbrBackground;
    wc.lpszMenuName = lpWndClass->lpszMenuName;
    wc.lpszClassName = lpWndClass->lpszClassName;
    return Register(wc);
}

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* lpwcx) {
    if (!lpwcx || lpwcx->cbSize != sizeof(WNDCLASSEXA))
        return Fail(ERROR_INVALID_PARAMETER, (ATOM)0);
    return Register(*lpwcx);
}

BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance) {
    if (!lpClassName)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    Lock l(TreeLock());
    auto c = FindClass(lpClassName, hInstance, true);
    if (!c) {
        for (auto& g : T().classes)
            if (g->global && (IS_INTRESOURCE(lpClassName) ? g->atom == (ATOM)(ULONG_PTR)lpClassName
                                                          : SameName(g->name, lpClassName)))
                c = g;
    }
    if (!c || c->system)
        return Fail(ERROR_CLASS_DOES_NOT_EXIST, FALSE);
    if (c->windows > 0)
        return Fail(ERROR_CLASS_HAS_WINDOWS, FALSE);
    auto& cs = T().classes;
    cs.erase(std::remove(cs.begin(), cs.end(), c), cs.end());
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI GetClassInfoExA(HINSTANCE hInstance, LPCSTR lpszClass, LPWNDCLASSEXA lpwcx) {
    if (!lpszClass || !lpwcx)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    Lock l(TreeLock());
    auto c = FindClass(lpszClass, hInstance, false);
    if (!c)
        return Fail(ERROR_CLASS_DOES_NOT_EXIST, FALSE);
    lpwcx->style = c->style;
    lpwcx->lpfnWndProc = c->proc;
    lpwcx->cbClsExtra = c->clsExtra;
    lpwcx->cbWndExtra = c->wndExtra;
    lpwcx->hInstance = c->inst;
    lpwcx->hIcon = c->icon;
    lpwcx->hIconSm = c->iconSm;
    lpwcx->hCursor = c->cursor;
    lpwcx->hbrBackground = c->background;
    lpwcx->lpszMenuName = c->menu.empty() ? nullptr : c->menu.c_str();
    lpwcx->lpszClassName = c->name.c_str();
    SetLastError(ERROR_SUCCESS);
    return c->atom;
}

BOOL WINAPI GetClassInfoA(HINSTANCE hInstance, LPCSTR lpClassName, LPWNDCLASSA lpWndClass) {
    if (!lpWndClass)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    if (!GetClassInfoExA(hInstance, lpClassName, &wc))
        return FALSE;
    lpWndClass->style = wc.style;
    lpWndClass->lpfnWndProc = wc.lpfnWndProc;
    lpWndClass->cbClsExtra = wc.cbClsExtra;
    lpWndClass->cbWndExtra = wc.cbWndExtra;
    lpWndClass->hInstance = wc.hInstance;
    lpWndClass->hIcon = wc.hIcon;
    lpWndClass->hCursor = wc.hCursor;
    lpWndClass->hbrBackground = wc.hbrBackground;
    lpWndClass->lpszMenuName = wc.lpszMenuName;
    lpWndClass->lpszClassName = wc.lpszClassName;
    return TRUE;
}

int WINAPI GetClassNameA(HWND hWnd, LPSTR lpClassName, int nMaxCount) {
    Lock l(TreeLock());
    Wnd* w = FindOrFail(hWnd);
    if (!w)
        return 0;
    if (!lpClassName || nMaxCount <= 0)
        return Fail(ERROR_INVALID_PARAMETER, 0);
    int n = std::min<int>((int)w->cls->name.size(), nMaxCount - 1);
    std::memcpy(lpClassName, w->cls->name.data(), n);
    lpClassName[n] = 0;
    SetLastError(ERROR_SUCCESS);
    return n;
}

ULONG_PTR WINAPI GetClassLongPtrA(HWND hWnd, int nIndex) {
    Lock l(TreeLock());
    Wnd* w = FindOrFail(hWnd);
    if (!w)
        return 0;
    Class& c = *w->cls;
    SetLastError(ERROR_SUCCESS);
    switch (nIndex) {
    case GCLP_HBRBACKGROUND:
        return (ULONG_PTR)c.background;
    case GCLP_HCURSOR:
        return (ULONG_PTR)c.cursor;
    case GCLP_HICON:
        return (ULONG_PTR)c.icon;
    case GCLP_HMODULE:
        return (ULONG_PTR)c.inst;
    case GCL_CBWNDEXTRA:
        return c.wndExtra;
    case GCL_CBCLSEXTRA:
        return c.clsExtra;
    case GCLP_WNDPROC:
        return (ULONG_PTR)c.proc;
    case GCL_STYLE:
        return c.style;
    case GCW_ATOM:
        return c.atom;
    default:
        if (LONG_PTR* p = ExtraSlot(c.extra, nIndex))
            return *p;
        return Fail(ERROR_INVALID_INDEX, (ULONG_PTR)0);
    }
}

ULONG_PTR WINAPI SetClassLongPtrA(HWND hWnd, int nIndex, LONG_PTR v) {
    Lock l(TreeLock());
    Wnd* w = FindOrFail(hWnd);
    if (!w)
        return 0;
    Class& c = *w->cls;
    ULONG_PTR old = 0;
    SetLastError(ERROR_SUCCESS);
    switch (nIndex) {
    case GCLP_HBRBACKGROUND:
        old = (ULONG_PTR)c.background, c.background = (HBRUSH)v;
        break;
    case GCLP_HCURSOR:
        old = (ULONG_PTR)c.cursor, c.cursor = (HCURSOR)v;
        break;
    case GCLP_HICON:
        old = (ULONG_PTR)c.icon, c.icon = (HICON)v;
        break;
    case GCLP_WNDPROC:
        old = (ULONG_PTR)c.proc, c.proc = (WNDPROC)v;
        break;
    case GCL_STYLE:
        old = c.style, c.style = (UINT)v;
        break;
    default:
        if (LONG_PTR* p = ExtraSlot(c.extra, nIndex)) {
            old = *p;
            *p = v;
            break;
        }
        return Fail(ERROR_INVALID_INDEX, (ULONG_PTR)0);
    }
    return old;
}

HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle,
                            int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                            HINSTANCE hInstance, LPVOID lpParam) {
    if (!lpClassName)
        return Fail(ERROR_INVALID_PARAMETER, (HWND) nullptr);
    HWND h;
    CREATESTRUCTA cs{};
    {
        Lock l(TreeLock());
        auto cls = FindClass(lpClassName, hInstance, false);
        if (!cls)
            return Fail(ERROR_CANNOT_FIND_WND_CLASS, (HWND) nullptr);
        Wnd* parent = nullptr;
        HWND owner = nullptr;
        if (hWndParent == HWND_MESSAGE)
            hWndParent = nullptr;
        if (hWndParent) {
            Wnd* p = FindOrFail(hWndParent);
            if (!p)
                return nullptr;
            if (dwStyle & WS_CHILD)
                parent = p;
            else
                owner = Root(p)->h;
        } else if (dwStyle & WS_CHILD) {
            return Fail(ERROR_TLW_WITH_WSCHILD, (HWND) nullptr);
        }
        auto w = std::make_unique<Wnd>();
        h = (HWND)T().nextHandle;
        T().nextHandle += 4;
        w->h = h;
        w->cls = cls;
        w->proc = cls->proc;
        w->style = dwStyle & ~WS_VISIBLE;
        if (!(dwStyle & (WS_CHILD | WS_POPUP)))
            w->style |= WS_CLIPSIBLINGS | WS_CAPTION;
        w->exStyle = dwExStyle;
        if (!(dwStyle & WS_CHILD) && (dwStyle & WS_CAPTION) == WS_CAPTION)
            w->exStyle |= WS_EX_WINDOWEDGE;
        w->parent = parent;
        w->owner = owner;
        w->id = (dwStyle & WS_CHILD) ? (UINT_PTR)hMenu : 0;
        if (!(dwStyle & WS_CHILD) && hMenu && !IsMenuHandle(hMenu))
            return Fail(ERROR_INVALID_MENU_HANDLE, (HWND) nullptr);
        w->menu = (dwStyle & WS_CHILD) ? nullptr : hMenu;
        if (!w->menu && !(dwStyle & WS_CHILD) && !cls->menu.empty())
            w->menu = LoadMenuA(cls->inst ? cls->inst : hInstance, cls->menu.c_str());
        w->inst = hInstance;
        w->extra.assign(cls->wndExtra, 0);
        w->tid = GetCurrentThreadId();
        w->queue = CurrentQueue();
        if (X == CW_USEDEFAULT) {
            X = parent ? 0 : 40;
            Y = parent ? 0 : 40;
        }
        if (nWidth == CW_USEDEFAULT) {
            nWidth = parent ? 0 : 640;
            nHeight = parent ? 0 : 480;
        }
        w->rect = RECT{X, Y, X + std::max(0, nWidth), Y + std::max(0, nHeight)};
        cls->windows++;
        Wnd* raw = w.get();
        T().windows[(uintptr_t)h] = std::move(w);
        if (parent)
            parent->children.push_back(raw);
        else {
            LinkTop(raw);
            ResizeSurface(raw);
            marvane::backend::Current().TopCreated(h);
        }
        cs.lpCreateParams = lpParam;
        cs.hInstance = hInstance;
        cs.hMenu = hMenu;
        cs.hwndParent = parent ? parent->h : owner;
        cs.x = X;
        cs.y = Y;
        cs.cx = nWidth;
        cs.cy = nHeight;
        cs.style = (LONG)dwStyle;
        cs.lpszName = lpWindowName;
        cs.lpszClass = lpClassName;
        cs.dwExStyle = dwExStyle;
    }
    if (MARVANE_CREATE_HOOK hook = t_createHook) {
        t_createHook = nullptr;
        hook(h, t_createContext);
    }
    if (!(dwStyle & WS_CHILD) && (dwStyle & WS_THICKFRAME)) {
        // A resizable top-level window may limit its size; the creation size stays within the
        // largest tracking size.
        MINMAXINFO mm{};
        mm.ptMaxSize = POINT{GetSystemMetrics(SM_CXMAXIMIZED), GetSystemMetrics(SM_CYMAXIMIZED)};
        mm.ptMaxPosition = POINT{-GetSystemMetrics(SM_CXFRAME), -GetSystemMetrics(SM_CYFRAME)};
        mm.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
        mm.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
        SendMessageA(h, WM_GETMINMAXINFO, 0, (LPARAM)&mm);
        Lock l(TreeLock());
        Wnd* w = Find(h);
        if (!w)
            return Fail(ERROR_INVALID_WINDOW_HANDLE, (HWND) nullptr);
        if (cs.cx > mm.ptMaxTrackSize.x || cs.cy > mm.ptMaxTrackSize.y) {
            cs.cx = std::min(cs.cx, (int)mm.ptMaxTrackSize.x);
            cs.cy = std::min(cs.cy, (int)mm.ptMaxTrackSize.y);
            w->rect.right = w->rect.left + std::max(0, cs.cx);
            w->rect.bottom = w->rect.top + std::max(0, cs.cy);
            ResizeSurface(w);
            marvane::backend::Current().TopChanged(h, w->rect, false);
        }
    }
    if (AnyHooks()) { // a watching program may refuse the window
        CBT_CREATEWNDA cbt{&cs, HWND_TOP};
        if (RunHooks(WH_CBT, HCBT_CREATEWND, (WPARAM)h, (LPARAM)&cbt) != 0) {
            DestroyWindow(h);
            return Fail(ERROR_ACCESS_DENIED, (HWND) nullptr);
        }
        if (!IsWindow(h))
            return Fail(ERROR_INVALID_WINDOW_HANDLE, (HWND) nullptr);
    }
    if (!SendMessageA(h, WM_NCCREATE, 0, (LPARAM)&cs)) {
        DestroyWindow(h);
        return Fail(ERROR_INVALID_PARAMETER, (HWND) nullptr);
    }
    if (!IsWindow(h))
        return Fail(ERROR_INVALID_WINDOW_HANDLE, (HWND) nullptr);
    {
        // The client area is what the window answers for its rectangle.
        RECT r;
        {
            Lock l(TreeLock());
            Wnd* w = Find(h);
            if (!w)
                return Fail(ERROR_INVALID_WINDOW_HANDLE, (HWND) nullptr);
            r = w->rect;
        }
        SendMessageA(h, WM_NCCALCSIZE, FALSE, (LPARAM)&r);
        Lock l(TreeLock());
        Wnd* w = Find(h);
        if (!w)
            return Fail(ERROR_INVALID_WINDOW_HANDLE, (HWND) nullptr);
        TakeClientRect(w, w->rect, r);
    }
    if (SendMessageA(h, WM_CREATE, 0, (LPARAM)&cs) == -1) {
        DestroyWindow(h);
        return Fail(ERROR_INVALID_PARAMETER, (HWND) nullptr);
    }
    RECT rc{};
    HWND parentH = nullptr;
    bool notify = false;
    UINT_PTR id = 0;
    {
        Lock l(TreeLock());
        Wnd* w = Find(h);
        if (!w)
            return Fail(ERROR_INVALID_WINDOW_HANDLE, (HWND) nullptr);
        w->created = true;
        RECT c = ClientRectIn(w);
        rc = RECT{c.left, c.top, c.right - c.left, c.bottom - c.top};
        if (w->parent) {
            parentH = w->parent->h;
            notify = !(w->exStyle & WS_EX_NOPARENTNOTIFY);
            id = w->id;
        }
    }
    SendMessageA(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
    SendMessageA(h, WM_MOVE, 0, MAKELPARAM(rc.left, rc.top));
    if (dwStyle & WS_VISIBLE)
        ShowWindow(h, SW_SHOW);
    if (!IsWindow(h))
        return Fail(ERROR_INVALID_WINDOW_HANDLE, (HWND) nullptr);
    // The parent hears of the child just before creation returns.
    if (notify)
        SendMessageA(parentH, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, id), (LPARAM)h);
    if (!IsWindow(h))
        return Fail(ERROR_INVALID_WINDOW_HANDLE, (HWND) nullptr);
    SetLastError(ERROR_SUCCESS);
    return h;
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
    if (AnyHooks() && IsWindow(hWnd) && RunHooks(WH_CBT, HCBT_DESTROYWND, (WPARAM)hWnd, 0) != 0)
        return Fail(ERROR_ACCESS_DENIED, FALSE);
    HWND parentH = nullptr;
    UINT_PTR id = 0;
    bool notify = false;
    RECT area{};
    {
        Lock l(TreeLock());
        Wnd* w = FindOrFail(hWnd);
        if (!w)
            return FALSE;
        if (w->destroying)
            return TRUE;
        if (w->tid != GetCurrentThreadId())
            return Fail(ERROR_ACCESS_DENIED, FALSE);
        w->destroying = true;
        if (w->parent) {
            parentH = w->parent->h;
            id = w->id;
            notify = !(w->exStyle & WS_EX_NOPARENTNOTIFY);
            if (w->style & WS_VISIBLE)
                area = w->rect;
        }
    }
    if (notify)
        SendMessageA(parentH, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, id), (LPARAM)hWnd);
    // Owned windows go first.
    for (;;) {
        HWND owned = nullptr;
        {
            Lock l(TreeLock());
            for (Wnd* t : T().tops)
                if (t->owner == hWnd && !t->destroying) {
                    owned = t->h;
                    break;
                }
        }
        if (!owned)
            break;
        DestroyWindow(owned);
    }
    ShowWindow(hWnd, SW_HIDE);
    DestroyTree(hWnd);
    if (parentH) {
        Lock l(TreeLock());
        if (Wnd* p = Find(parentH))
            InvalidateParentArea(p, area);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND hWnd) {
    Lock l(TreeLock());
    return Find(hWnd) ? TRUE : FALSE;
}

BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd) {
    Lock l(TreeLock());
    Wnd* p = Find(hWndParent);
    Wnd* w = Find(hWnd);
    SetLastError(ERROR_SUCCESS);
    if (!p || !w)
        return FALSE;
    for (Wnd* a = w->parent; a; a = a->parent) {
        if (a == p)
            return TRUE;
    }
    return FALSE;
}

HWND WINAPI GetParent(HWND hWnd) {
    Lock l(TreeLock());
    Wnd* w = FindOrFail(hWnd);
    if (!w)
        return nullptr;
    SetLastError(ERROR_SUCCESS);
    if (w->style & WS_CHILD)
        return w->parent ? w->parent->h : nullptr;
    return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND WINAPI SetParent(HWND hWndChild, HWND hWndNewParent) {
    Lock l(TreeLock());
    Wnd* w = FindOrFail(hWndChild);
    if (!w)
        return nullptr;
    Wnd* np = nullptr;
    if (hWndNewParent) {
        np = FindOrFail(hWndNewParent);
        if (!np)
            return nullptr;
        if (np == w || IsDescendant(w, np))
            return Fail(ERROR_INVALID_PARAMETER, (HWND) nullptr);
    }
    HWND old = w->parent ? w->parent->h : nullptr;
    if (w->parent)
        InvalidateParentArea(w->parent, w->rect);
    bool wasTop = !w->parent;
    Unlink(w);
    if (wasTop)
        DropDCsOf(w);
    w->parent = np;
    if (np) {
        np->children.insert(np->children.begin(), w);
        w->pixels.clear();
        w->pixels.shrink_to_fit();
    } else {
        w->style &= ~WS_CHILD;
        LinkTop(w);
        ResizeSurface(w);
    }
    InvalidateWindow(w, nullptr, true, true, true);
    SetLastError(ERROR_SUCCESS);
    return old;
}

HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags) {
    Lock l(TreeLock());
    Wnd* w = FindOrFail(hwnd);
    if (!w)
        return nullptr;
    SetLastError(ERROR_SUCCESS);
    switch (gaFlags) {
    case GA_PARENT:
        return w->parent ? w->parent->h : nullptr;
    case GA_ROOT:
        return Root(w)->h;
    case GA_ROOTOWNER: {
        Wnd* r = Root(w);
        while (Wnd* o = Find(r->owner))
            r = Root(o);
        return r->h;
    }
    default:
        return Fail(ERROR_INVALID_PARAMETER, (HWND) nullptr);
    }
}

HWND WINAPI GetWindow(HWND hWnd, UINT uCmd) {
    Lock l(TreeLock());
    Wnd* w = FindOrFail(hWnd);
    if (!w)
        return nullptr;
    SetLastError(ERROR_SUCCESS);
    auto& list = w->parent ? w->parent->children : T().tops;
    auto it = std::find(list.begin(), list.end(), w);
    switch (uCmd) {
    case GW_HWNDFIRST:
        return list.empty() ? nullptr : list.front()->h;
    case GW_HWNDLAST:
        return list.empty() ? nullptr : list.back()->h;
    case GW_HWNDNEXT:
        return (it == list.end() || it + 1 == list.end()) ? nullptr : (*(it + 1))->h;
    case GW_HWNDPREV:
        return (it == list.begin() || it == list.end()) ? nullptr : (*(it - 1))->h;
    case GW_OWNER:
        return w->owner;
    case GW_CHILD:
        return w->children.empty() ? nullptr : w->children.front()->h;
    case GW_ENABLEDPOPUP:
        for (Wnd* t : T().tops)
            if (t->owner == hWnd && (t->style & WS_VISIBLE) && !(t->style & WS_DISABLED))
                return t->h;
        return nullptr;
    default:
        return Fail(ERROR_INVALID_PARAMETER, (HWND) nullptr);
    }
}

HWND WINAPI GetTopWindow(HWND hWnd) {
    if (!hWnd) {
        Lock l(TreeLock());
        SetLastError(ERROR_SUCCESS);
        return T().tops.empty() ? nullptr : T().tops.front()->h;
    }
    return GetWindow(hWnd, GW_CHILD);
}

HWND WINAPI GetDesktopWindow(void) {
    SetLastError(ERROR_SUCCESS);
    return nullptr;
}

HWND WINAPI FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName) {
    Lock l(TreeLock());
    for (Wnd* t : T().tops) {
        if (lpClassName) {
            bool match = IS_INTRESOURCE(lpClassName) ? t->cls->atom == (ATOM)(ULONG_PTR)lpClassName
                                                     : SameName(t->cls->name, lpClassName);
            if (!match)
                continue;
        }
        if (lpWindowName && t->text != lpWindowName)
            continue;
        SetLastError(ERROR_SUCCESS);
        return t->h;
    }
    return Fail(ERROR_FILE_NOT_FOUND, (HWND) nullptr);
}

BOOL WINAPI EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam) {
    if (!lpEnumFunc)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    std::vector<HWND> all;
    {
        Lock l(TreeLock());
        std::vector<Wnd*> start;
        if (hWndParent) {
            Wnd* p = FindOrFail(hWndParent);
            if (!p)
                return FALSE;
            start = p->children;
        } else {
            start = T().tops;
        }
        std::vector<Wnd*> stack(start.rbegin(), start.rend());
        while (!stack.empty()) {
            Wnd* w = stack.back();
            stack.pop_back();
            all.push_back(w->h);
            for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
                stack.push_back(*it);
        }
    }
    SetLastError(ERROR_SUCCESS);
    for (HWND h : all)
        if (IsWindow(h) && !lpEnumFunc(h, lParam))
            return FALSE;
    return TRUE;
}

BOOL WINAPI EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam) {
    if (!lpEnumFunc)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    std::vector<HWND> all;
    {
        Lock l(TreeLock());
        for (Wnd* t : T().tops)
            all.push_back(t->h);
    }
    SetLastError(ERROR_SUCCESS);
    for (HWND h : all)
        if (IsWindow(h) && !lpEnumFunc(h, lParam))
            return FALSE;
    return TRUE;
}

BOOL WINAPI EnumThreadWindows(DWORD dwThreadId, WNDENUMPROC lpfn, LPARAM lParam) {
    if (!lpfn)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    std::vector<HWND> mine;
    {
        Lock l(TreeLock());
        for (Wnd* t : T().tops)
            if (t->tid == dwThreadId)
                mine.push_back(t->h);
    }
    SetLastError(ERROR_SUCCESS);
    bool any = false;
    for (HWND h : mine) {
        if (!IsWindow(h))
            continue;
        any = true;
        if (!lpfn(h, lParam))
            return FALSE;
    }
    return any ? TRUE : FALSE;
}

HWND WINAPI GetLastActivePopup(HWND hWnd) {
    Lock l(TreeLock());
    Wnd* w = FindOrFail(hWnd);
    if (!w)
        return nullptr;
    SetLastError(ERROR_SUCCESS);
    Wnd* p = Find(w->lastPopup);
    if (!p || (p->style & (WS_VISIBLE | WS_DISABLED)) != WS_VISIBLE)
        return hWnd;
    for (Wnd* o = Find(p->owner); o; o = Find(o->owner))
        if (o == w)
            return p->h; // still owned by hWnd
    return hWnd;
}

DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
    Lock l(TreeLock());
    Wnd* w = FindOrFail(hWnd);
    if (!w)
        return 0;
    if (lpdwProcessId)
        *lpdwProcessId = GetCurrentProcessId();
    SetLastError(ERROR_SUCCESS);
    return w->tid;
}

HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem) {
    Lock l(TreeLock());
    Wnd* w = FindOrFail(hDlg);
    if (!w)
        return nullptr;
    for (Wnd* c : w->children)
        if ((int)c->id == nIDDlgItem) {
            SetLastError(ERROR_SUCCESS);
            return c->h;
        }
    return Fail(ERROR_CONTROL_ID_NOT_FOUND, (HWND) nullptr);
}

int WINAPI GetDlgCtrlID(HWND hWnd) {
    Lock l(TreeLock());
    Wnd* w = FindOrFail(hWnd);
    if (!w)
        return 0;
    SetLastError(ERROR_SUCCESS);
    return (w->style & WS_CHILD) ? (int)w->id : 0;
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int nIndex) {
    Lock l(TreeLock());
    Wnd* w = FindOrFail(hWnd);
    if (!w)
        return 0;
    SetLastError(ERROR_SUCCESS);
    switch (nIndex) {
    case GWLP_WNDPROC:
        return (LONG_PTR)w->proc;
    case GWLP_HINSTANCE:
        return (LONG_PTR)w->inst;
    case GWLP_HWNDPARENT:
        return (LONG_PTR)(w->parent ? w->parent->h : w->owner);
    case GWL_STYLE:
        return (LONG_PTR)(LONG)w->style;
    case GWL_EXSTYLE:
        return (LONG_PTR)(LONG)w->exStyle;
    case GWLP_USERDATA:
        return w->user;
    case GWLP_ID:
        return (LONG_PTR)w->id;
    default:
        if (LONG_PTR* p = ExtraSlot(w->extra, nIndex))
            return *p;
        return Fail(ERROR_INVALID_INDEX, (LONG_PTR)0);
    }
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR v) {
    STYLESTRUCT ss{};
    int styleIndex = 0;
    bool layering = false;
    {
        Lock l(TreeLock());
        Wnd* w = FindOrFail(hWnd);
        if (!w)
            return 0;
        SetLastError(ERROR_SUCCESS);
        LONG_PTR old;
        switch (nIndex) {
        case GWLP_WNDPROC:
            if (!v)
                return Fail(ERROR_INVALID_PARAMETER, (LONG_PTR)0);
            old = (LONG_PTR)w->proc;
            w->proc = (WNDPROC)v;
            return old;
        case GWLP_HINSTANCE:
            old = (LONG_PTR)w->inst, w->inst = (HINSTANCE)v;
            return old;
        case GWLP_HWNDPARENT:
            if (w->parent)
                return Fail(ERROR_INVALID_PARAMETER, (LONG_PTR)0);
            old = (LONG_PTR)w->owner;
            w->owner = (HWND)v;
            return old;
        case GWLP_USERDATA:
            old = w->user, w->user = v;
            return old;
        case GWLP_ID:
            old = (LONG_PTR)w->id, w->id = (UINT_PTR)v;
            return old;
        case GWL_STYLE:
        case GWL_EXSTYLE:
            styleIndex = nIndex;
            ss.styleOld = nIndex == GWL_STYLE ? w->style : w->exStyle;
            ss.styleNew = (DWORD)v;
            break;
        default:
            if (LONG_PTR* p = ExtraSlot(w->extra, nIndex)) {
                old = *p;
                *p = v;
                return old;
            }
            return Fail(ERROR_INVALID_INDEX, (LONG_PTR)0);
        }
    }
    SendMessageA(hWnd, WM_STYLECHANGING, styleIndex, (LPARAM)&ss);
    {
        Lock l(TreeLock());
        Wnd* w = FindOrFail(hWnd);
        if (!w)
            return 0;
        if (styleIndex == GWL_STYLE)
            w->style = ss.styleNew;
        else
            w->exStyle = ss.styleNew;
        if (styleIndex == GWL_EXSTYLE && ((ss.styleOld ^ ss.styleNew) & WS_EX_LAYERED)) {
            // A window that stops being layered forgets its layering.
            if (!(ss.styleNew & WS_EX_LAYERED)) {
                w->layerSet = false;
                w->layerFlags = 0;
                w->layerPixels.clear();
                w->lw = w->lh = 0;
            }
            if (!w->parent && w->created)
                layering = true;
        }
    }
    if (layering)
        marvane::backend::Current().TopLayeringChanged(hWnd);
    SendMessageA(hWnd, WM_STYLECHANGED, styleIndex, (LPARAM)&ss);
    SetLastError(ERROR_SUCCESS);
    return (LONG_PTR)(LONG)ss.styleOld;
}

LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex) {
    return (LONG)GetWindowLongPtrA(hWnd, nIndex);
}

LONG WINAPI SetWindowLongA(HWND hWnd, int nIndex, LONG v) {
    return (LONG)SetWindowLongPtrA(hWnd, nIndex, nIndex >= 0 ? (LONG_PTR)v : (LONG_PTR)v);
}

BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString) {
    if (!IsWindow(hWnd))
        return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    BOOL r = (BOOL)SendMessageA(hWnd, WM_SETTEXT, 0, (LPARAM)(lpString ? lpString : ""));
    SetLastError(ERROR_SUCCESS);
    return r;
}

int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
    if (!lpString || nMaxCount <= 0)
        return Fail(ERROR_INVALID_PARAMETER, 0);
    lpString[0] = 0;
    if (!IsWindow(hWnd))
        return Fail(ERROR_INVALID_WINDOW_HANDLE, 0);
    int n = (int)SendMessageA(hWnd, WM_GETTEXT, nMaxCount, (LPARAM)lpString);
    SetLastError(ERROR_SUCCESS);
    return n;
}

int WINAPI GetWindowTextLengthA(HWND hWnd) {
    if (!IsWindow(hWnd))
        return Fail(ERROR_INVALID_WINDOW_HANDLE, 0);
    int n = (int)SendMessageA(hWnd, WM_GETTEXTLENGTH, 0, 0);
    SetLastError(ERROR_SUCCESS);
    return n;
}

extern "C++" {
namespace {
// Property names: the text itself, or "#n" for an atom passed in the low word.
std::string PropKey(LPCSTR lpString) {
    if (!IS_INTRESOURCE(lpString))
        return std::string(lpString);
    std::string key(1, '#');
    key += std::to_string(reinterpret_cast<ULONG_PTR>(lpString));
    return key;
}
} // namespace
}

BOOL WINAPI SetPropA(HWND hWnd, LPCSTR lpString, HANDLE hData) {
    if (!lpString)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    Lock l(TreeLock());
    Wnd* w = FindOrFail(hWnd);
    if (!w)
        return FALSE;
    std::string key = PropKey(lpString);
    w->props[key] = hData;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

HANDLE WINAPI GetPropA(HWND hWnd, LPCSTR lpString) {
    if (!lpString)
        return Fail(ERROR_INVALID_PARAMETER, (HANDLE) nullptr);
    Lock l(TreeLock());
    Wnd* w = FindOrFail(hWnd);
    if (!w)
        return nullptr;
    std::string key = PropKey(lpString);
    auto it = w->props.find(key);
    SetLastError(ERROR_SUCCESS);
    return it == w->props.end() ? nullptr : it->second;
}

HANDLE WINAPI RemovePropA(HWND hWnd, LPCSTR lpString) {
    if (!lpString)
        return Fail(ERROR_INVALID_PARAMETER, (HANDLE) nullptr);
    Lock l(TreeLock());
    Wnd* w = FindOrFail(hWnd);
    if (!w)
        return nullptr;
    std::string key = PropKey(lpString);
    auto it = w->props.find(key);
    SetLastError(ERROR_SUCCESS);
    if (it == w->props.end())
        return nullptr;
    HANDLE v = it->second;
    w->props.erase(it);
    return v;
}

LRESULT WINAPI CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam,
                               LPARAM lParam) {
    if (!lpPrevWndFunc)
        return Fail(ERROR_INVALID_PARAMETER, (LRESULT)0);
    return lpPrevWndFunc(hWnd, Msg, wParam, lParam);
}

void WINAPI MarvaneSetCreateHook(MARVANE_CREATE_HOOK hook, void* context) {
    t_createHook = hook;
    t_createContext = context;
    SetLastError(ERROR_SUCCESS);
}

UINT WINAPI RegisterWindowMessageA(LPCSTR lpString) {
    if (!lpString || !*lpString)
        return Fail(ERROR_INVALID_PARAMETER, 0u);
    Lock l(TreeLock());
    std::string key(lpString);
    for (auto& c : key)
        c = (char)tolower((unsigned char)c);
    auto& m = T().messages;
    auto it = m.find(key);
    SetLastError(ERROR_SUCCESS);
    if (it != m.end())
        return it->second;
    if (T().nextMessage == 0xFFFF)
        return Fail(ERROR_NOT_ENOUGH_MEMORY, 0u);
    UINT v = T().nextMessage++;
    m[key] = v;
    return v;
}

} // extern "C"

namespace {

void SendDestroy(HWND h) {
    {
        Lock l(TreeLock());
        Wnd* w = Find(h);
        if (!w)
            return;
        w->destroying = true;
    }
    SendTo(h, WM_DESTROY, 0, 0);
    ForgetInputOf(h);
    ClipboardViewerGoes(h);
    std::vector<HWND> kids;
    {
        Lock l(TreeLock());
        Wnd* w = Find(h);
        if (!w)
            return;
        for (Wnd* c : w->children)
            kids.push_back(c->h);
    }
    for (HWND c : kids) {
        {
            Lock l(TreeLock());
            Wnd* cw = Find(c);
            if (!cw || cw->destroying)
                continue;
        }
        SendDestroy(c);
    }
}

void FreeTree(HWND h);

// WM_DESTROY goes to the window and then, depth first, to its descendants; WM_NCDESTROY goes
// to the descendants first and to the window last.
void DestroyTree(HWND h) {
    SendDestroy(h);
    FreeTree(h);
}

void FreeTree(HWND h) {
    std::vector<HWND> kids;
    {
        Lock l(TreeLock());
        Wnd* w = Find(h);
        if (!w)
            return;
        for (Wnd* c : w->children)
            kids.push_back(c->h);
    }
    for (HWND c : kids)
        FreeTree(c);
    SendTo(h, WM_NCDESTROY, 0, 0);
    std::unique_ptr<Wnd> dead;
    {
        Lock l(TreeLock());
        Wnd* w = Find(h);
        if (!w)
            return;
        // children created during destruction go too
        while (!w->children.empty()) {
            HWND c = w->children.front()->h;
            l.unlock();
            DestroyTree(c);
            l.lock();
            w = Find(h);
            if (!w)
                return;
        }
        bool top = !w->parent;
        ForgetMenusOf(w);
        Unlink(w);
        DropDCsOf(w);
        PurgeWindow(*w->queue, h);
        w->cls->windows--;
        auto it = T().windows.find((uintptr_t)h);
        dead = std::move(it->second);
        T().windows.erase(it);
        if (top)
            marvane::backend::Current().TopDestroyed(h);
    }
}

} // namespace
