// CWnd: handle maps, the framework's window procedure, message maps and reflection.
#include "framework/CWnd.h"
#include "framework/CMenu.h"

#include "framework/CWinApp.h"
#include "framework/DataExchange.h"
#include "framework/Exceptions.h"
#include "win32/controls.h"
#include "win32/errors.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

// Ties window handles to CWnd objects and carries each message from the system to a handler and,
// if none takes it, on to the procedure the window had before. Creation and subclassing enter the
// object in a process-wide map and install AfxWndProc, which finds the object again by handle,
// records the message in thread-local state and calls WindowProc. From there OnWndMsg searches the
// message maps, while commands, notifications and owner-draw requests may first be reflected to
// the child control that caused them. Default and the reflection calls read the recorded message
// instead of taking it as arguments, so they make sense only while a message is being handled on
// that thread. Handles without an attached object get temporary wrappers, which do not own their
// window and last until their thread's map is cleared or the handle is attached.
IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

namespace {

// Attached windows are found from any thread; temporary wrappers belong to the thread that made
// them.
struct PermanentMap {
    // Guards the map below. It is not recursive, so no code that looks up, attaches or detaches a
    // window may run while it is held.
    std::mutex m;
    std::unordered_map<HWND, CWnd*> map;
};
// The map is allocated once and never freed, so CWnd objects that are destroyed during static
// destruction can still take themselves out of it.
PermanentMap& Permanent() {
    static auto* p = new PermanentMap;
    return *p;
}

// Owns its wrappers: they are deleted by Clear or when the thread ends. A pointer that FromHandle
// made for an unattached window must therefore not be kept beyond that.
struct TempMap {
    std::unordered_map<HWND, CWnd*> map;
    ~TempMap() { Clear(); }
    void Clear() {
        // The entries are moved out before any wrapper is deleted, so a destructor that touches
        // the map cannot disturb the loop. A moved-from map has no specified content, hence the
        // explicit clear that follows.
        auto old = std::move(map);
        map.clear();
        for (auto& [h, w] : old) {
            // The wrapper only borrowed the handle; clearing it before the delete leaves the
            // window alone.
            w->m_hWnd = nullptr;
            delete w;
        }
    }
};
thread_local TempMap t_temp;

// The window whose control notifications are ignored while UpdateData runs on this thread.
thread_local HWND t_lockout = nullptr;

// The message being handled on this thread (for Default and reflection).
thread_local MSG t_current{};

// Makes one message the current one for the length of a scope. Handling a message often sends
// others on the same thread, so the previous one is put back at the end; without that, a Default
// call made after a nested SendMessage would forward the wrong message.
struct CurrentScope {
    MSG saved;
    CurrentScope(HWND h, UINT m, WPARAM wp, LPARAM lp) : saved(t_current) {
        // Time and cursor position are left zero; only the window, the message and its two
        // parameters are recorded.
        t_current = MSG{h, m, wp, lp, 0, {}};
    }
    ~CurrentScope() { t_current = saved; }
};

// Runs during CreateWindowExA with the CWnd that CreateEx registered as context, so the object is
// attached while its window is still being created and can handle messages before CreateEx
// returns.
void CreateHook(HWND h, void* ctx) {
    auto* w = static_cast<CWnd*>(ctx);
    w->SubclassWindow(h);
}

const AFX_MSGMAP_ENTRY* FindEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id,
                                  bool command) {
    return CWnd::FindMessageEntry(map, message, code, id, command);
}

} // namespace

CWnd* AfxWndFromHandle(HWND h) {
    return h ? CWnd::FromHandle(h) : nullptr;
}

CWnd::CWnd() : m_hWnd(nullptr), m_pfnSuper(nullptr), m_bTemporary(false) {}

CWnd::~CWnd() {
    // A thread's main window that goes away stops being its main window.
    if (!m_bTemporary)
        if (CWinThread* t = AfxGetThread())
            if (t->m_pMainWnd == this)
                t->m_pMainWnd = nullptr;
    // A temporary wrapper skips all this, since its window belongs to someone else.
    if (m_hWnd && !m_bTemporary) {
        HWND h = m_hWnd;
        // The old procedure is put back only while AfxWndProc is still the installed one. If other
        // code has subclassed the window since, overwriting its procedure would cut that code out.
        bool ours =
            ::IsWindow(h) && (WNDPROC)::GetWindowLongPtrA(h, GWLP_WNDPROC) == &CWnd::AfxWndProc;
        if (ours && m_pfnSuper)
            ::SetWindowLongPtrA(h, GWLP_WNDPROC, (LONG_PTR)m_pfnSuper);
        // Detaching comes before DestroyWindow so that the messages sent during destruction no
        // longer find this half-destroyed object. They go to the restored procedure or, where
        // AfxWndProc is still reached, to DefWindowProcA.
        Detach();
        // The window goes with its object.
        if (::IsWindow(h))
            ::DestroyWindow(h);
    }
}

const AFX_MSGMAP* CWnd::GetMessageMap() const {
    return GetThisMessageMap();
}

// The end of the map chain for windows, continued by CCmdTarget's map. Only messages that may need
// routing to a control or a menu item are listed; others without an entry in a derived class make
// OnWndMsg return FALSE and go straight to DefWindowProc. The all-zero entry ends the table.
const AFX_MSGMAP* CWnd::GetThisMessageMap() {
    typedef CWnd ThisClass;
    // clang-format off
    static const AFX_MSGMAP_ENTRY entries[] = {
        ON_WM_CTLCOLOR()
        ON_WM_DRAWITEM()
        ON_WM_MEASUREITEM()
        ON_WM_DELETEITEM()
        ON_WM_COMPAREITEM()
        ON_WM_HSCROLL()
        ON_WM_VSCROLL()
        {0, 0, 0, 0, nullptr}};
    // clang-format on
    static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, entries};
    return &map;
}

// ---- Handle maps ----------------------------------------------------------------------------

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    if (!hWnd)
        return nullptr;
    // The lock covers the lookup only, not the use of the returned object. The caller has to know
    // that the window's owner is not deleting it on another thread.
    auto& p = Permanent();
    std::lock_guard<std::mutex> g(p.m);
    auto it = p.map.find(hWnd);
    return it == p.map.end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND hWnd) {
    if (!hWnd)
        return nullptr;
    // An attached object takes precedence, so a window with its own CWnd is never given a second,
    // temporary one here.
    if (CWnd* w = FromHandlePermanent(hWnd))
        return w;
    auto it = t_temp.map.find(hWnd);
    if (it != t_temp.map.end())
        return it->second;
    // The first request on this thread makes a wrapper and later ones return the same pointer. The
    // flag keeps the destructor from destroying the window and Detach from searching the permanent
    // map.
    CWnd* w = new CWnd;
    w->m_hWnd = hWnd;
    w->m_bTemporary = true;
    t_temp.map.emplace(hWnd, w);
    return w;
}

void CWnd::DeleteTempMap() {
    t_temp.Clear();
}

BOOL CWnd::Attach(HWND hWndNew) {
    // Fails for a null or dead handle and for an object that already has a window; Detach has to
    // come first in that case.
    if (!hWndNew || m_hWnd || !::IsWindow(hWndNew))
        return FALSE;
    auto& p = Permanent();
    {
        // Check and insert happen under one lock, so two threads cannot both claim the handle. The
        // block ends the lock before the temporary wrapper is deleted below.
        std::lock_guard<std::mutex> g(p.m);
        if (p.map.count(hWndNew))
            return FALSE;
        p.map[hWndNew] = this;
    }
    // A temporary wrapper of the same handle is retired.
    auto it = t_temp.map.find(hWndNew);
    if (it != t_temp.map.end()) {
        // Pointers to this wrapper obtained earlier from FromHandle on this thread are invalid
        // from here on.
        it->second->m_hWnd = nullptr;
        delete it->second;
        t_temp.map.erase(it);
    }
    m_hWnd = hWndNew;
    return TRUE;
}

// Breaks the link between object and handle without destroying the window or restoring its
// procedure. Use UnsubclassWindow when the window should go back to its earlier procedure.
HWND CWnd::Detach() {
    HWND h = m_hWnd;
    if (h && !m_bTemporary) {
        auto& p = Permanent();
        std::lock_guard<std::mutex> g(p.m);
        auto it = p.map.find(h);
        // The entry is removed only if it still names this object, so another object's claim to
        // the handle stays intact.
        if (it != p.map.end() && it->second == this)
            p.map.erase(it);
    }
    m_hWnd = nullptr;
    return h;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
    // The object is attached before the procedure is swapped, because AfxWndProc finds its object
    // through the map. In the other order, messages arriving in between would go to DefWindowProcA
    // and miss both the object and the control's own procedure.
    if (!Attach(hWnd))
        return FALSE;
    WNDPROC old = (WNDPROC)::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, (LONG_PTR)&CWnd::AfxWndProc);
    // If AfxWndProc was already installed, it must not be stored as the previous procedure:
    // DefWindowProc would call it, it would call WindowProc, and an unhandled message would go
    // round without end.
    if (old != &CWnd::AfxWndProc)
        m_pfnSuper = old;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
    if (!pParent || !pParent->m_hWnd)
        return FALSE;
    HWND h = ::GetDlgItem(pParent->m_hWnd, (int)nID);
    return h ? SubclassWindow(h) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
    if (!m_hWnd)
        return nullptr;
    // The procedure is restored first because Detach clears m_hWnd.
    if (m_pfnSuper)
        ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, (LONG_PTR)m_pfnSuper);
    m_pfnSuper = nullptr;
    return Detach();
}

// ---- Creation -------------------------------------------------------------------------------

BOOL CWnd::PreCreateWindow(CREATESTRUCTA& cs) {
    // A null class name means a plain window: arrow cursor, double-click messages and the window
    // colour. Adding 1 to the colour index is the Win32 convention for passing a system colour as
    // a class brush.
    if (!cs.lpszClass)
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW),
                                           (HBRUSH)(COLOR_WINDOW + 1));
    return TRUE;
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                    int x, int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu,
                    LPVOID lpParam) {
    // One object holds one window at a time, so a second creation is refused.
    if (m_hWnd)
        return FALSE;
    CREATESTRUCTA cs{};
    cs.dwExStyle = dwExStyle;
    cs.lpszClass = lpszClassName;
    cs.lpszName = lpszWindowName;
    cs.style = (LONG)dwStyle;
    cs.x = x;
    cs.y = y;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.hwndParent = hWndParent;
    cs.hMenu = nIDorHMenu;
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpCreateParams = lpParam;
    // An override may change any field here, and the call below uses the changed values. Returning
    // FALSE cancels the creation before a window exists.
    if (!PreCreateWindow(cs))
        return FALSE;
    // The hook is set just before the call and cleared just after it, so that a window created
    // later is not taken for this object's.
    MarvaneSetCreateHook(&CreateHook, this);
    HWND h =
        ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, (DWORD)cs.style, cs.x, cs.y,
                          cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    MarvaneSetCreateHook(nullptr, nullptr);
    if (!h) {
        // Creation can fail after the hook has attached the object, for instance when a handler
        // rejects WM_CREATE. Detaching leaves the object free for another attempt.
        if (m_hWnd)
            Detach();
        return FALSE;
    }
    // True only if the hook attached this object to the window just made. A window that exists but
    // was not attached counts as failure.
    return m_hWnd == h;
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                    const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam) {
    // Converts the corners to a size: left 10, top 20, right 110, bottom 50 become position 10, 20
    // and size 100 by 30. The child id travels in the menu parameter, as Win32 expects for child
    // windows.
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top,
                    pParentWnd ? pParentWnd->m_hWnd : nullptr, (HMENU)(UINT_PTR)nID, lpParam);
}

BOOL CWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, void* pContext) {
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID,
                    pContext);
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd)
        return FALSE;
    return ::DestroyWindow(m_hWnd);
}

void CWnd::PostNcDestroy() {}

// ---- Message handling -----------------------------------------------------------------------

LRESULT CALLBACK CWnd::AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* w = FromHandlePermanent(hWnd);
    // No object is attached, for example after Detach without restoring the procedure; the window
    // still gets standard behaviour.
    if (!w)
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    CurrentScope scope(hWnd, message, wParam, lParam);
    LRESULT r = w->WindowProc(message, wParam, lParam);
    // The map is asked again because a handler may have detached or deleted the object meanwhile.
    // The comparison uses only the pointer value and does not touch the object.
    if (message == WM_NCDESTROY && FromHandlePermanent(hWnd) == w) {
        // The end of a thread's main window ends its message loop.
        CWinThread* t = AfxGetThread();
        if (t && t->m_pMainWnd == w) {
            t->m_pMainWnd = nullptr;
            ::PostQuitMessage(0);
        }
        // The window is gone after this message, so its old procedure is forgotten and the object
        // can be used for another window. PostNcDestroy comes last because an override may delete
        // the object; nothing after it may use w.
        w->m_pfnSuper = nullptr;
        w->Detach();
        w->PostNcDestroy();
    }
    return r;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT r = 0;
    // The default procedure runs only when no handler took the message. A handler that also wants
    // the default behaviour calls Default itself.
    if (!OnWndMsg(message, wParam, lParam, &r))
        r = DefWindowProc(message, wParam, lParam);
    return r;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    LRESULT r = 0;
    // Commands and notifications are matched by id and code as well as by message, so they leave
    // here for their own routines and skip the plain lookup below.
    if (message == WM_COMMAND) {
        if (OnCommand(wParam, lParam)) {
            *pResult = 1;
            return TRUE;
        }
        return FALSE;
    }
    if (message == WM_NOTIFY) {
        if (OnNotify(wParam, lParam, &r)) {
            *pResult = r;
            return TRUE;
        }
        return FALSE;
    }
    // The seven control colour messages share one map entry. WM_CTLCOLOREDIT, 0x0133, is looked up
    // as WM_CTLCOLOR, and its reflected form as the reflected WM_CTLCOLOR. The handler is still
    // passed the original message number and can tell the control types apart.
    UINT key = message;
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)
        key = WM_CTLCOLOR;
    else if (message >= WM_REFLECT_BASE + WM_CTLCOLORMSGBOX &&
             message <= WM_REFLECT_BASE + WM_CTLCOLORSTATIC)
        key = WM_REFLECT_BASE + WM_CTLCOLOR;
    const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), key, 0, 0, false);
    if (!e)
        return FALSE;
    // An entry may decline by returning FALSE. The message then counts as unhandled and the
    // caller's result stays untouched.
    if (!e->pfn(this, message, wParam, lParam, &r))
        return FALSE;
    *pResult = r;
    return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A subclassed control must get its messages back through its original procedure, or it would
    // lose its own drawing and input handling.
    if (m_pfnSuper)
        return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
    // Forwards the message exactly as it arrived. Changes a handler made to its own parameters
    // have no effect here.
    return DefWindowProc(t_current.message, t_current.wParam, t_current.lParam);
}

const MSG* CWnd::GetCurrentMessage() {
    return &t_current;
}

BOOL CWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    return CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The low word is the id and the high word the notification code. From a control, 0x03000005
    // means id 5 with code 0x0300; from an accelerator, 0x00010005 means id 5 with code 1, which
    // is set to 0 below so that one map entry serves menus and accelerators.
    UINT nID = LOWORD(wParam);
    int nCode = HIWORD(wParam);
    HWND hCtl = (HWND)lParam;
    if (hCtl) {
        // Setting control texts during data exchange notifies nobody.
        if (t_lockout && t_lockout == m_hWnd)
            return TRUE;
        // The control sees its own notification first.
        if (ReflectLastMsg(hCtl))
            return TRUE;
    } else {
        nCode = 0; // menus (0) and accelerators (1) are both plain commands
    }
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) {
    auto* n = (NMHDR*)lParam;
    if (!n)
        return FALSE;
    // The control is offered the notification first; only if it declines is this window's map
    // searched by code and sender id.
    if (n->hwndFrom && ReflectLastMsg(n->hwndFrom, pResult))
        return TRUE;
    const AFX_MSGMAP_ENTRY* e =
        FindEntry(GetMessageMap(), WM_NOTIFY, n->code, (UINT)n->idFrom, true);
    if (!e)
        return FALSE;
    return e->pfn(this, WM_NOTIFY, (WPARAM)n->idFrom, lParam, pResult);
}

// Runs on the control's object and looks in its map for the reflected form of a message its parent
// received. The offset WM_REFLECT_BASE keeps a control's reflected messages apart from those sent
// to the control itself. FALSE lets the parent go on with its own handling.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    LRESULT r = 0;
    switch (message) {
    case WM_COMMAND: {
        // Matched by notification code with id 0, since the control needs no id to recognise
        // itself. Only the handler's return value counts; the value in r is dropped.
        const AFX_MSGMAP_ENTRY* e =
            FindEntry(GetMessageMap(), WM_REFLECT_BASE + WM_COMMAND, HIWORD(wParam), 0, true);
        if (!e)
            return FALSE;
        return e->pfn(this, WM_REFLECT_BASE + WM_COMMAND, wParam, lParam, &r);
    }
    case WM_NOTIFY: {
        auto* n = (NMHDR*)lParam;
        const AFX_MSGMAP_ENTRY* e =
            FindEntry(GetMessageMap(), WM_REFLECT_BASE + WM_NOTIFY, n->code, 0, true);
        if (!e)
            return FALSE;
        BOOL done = e->pfn(this, WM_REFLECT_BASE + WM_NOTIFY, wParam, lParam, &r);
        // Some callers, such as OnDrawItem, pass no place for a result.
        if (pResult)
            *pResult = r;
        return done;
    }
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_COMPAREITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_PARENTNOTIFY:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        // These go through the ordinary map lookup under the shifted number, which also folds the
        // colour messages into one entry.
        if (!OnWndMsg(WM_REFLECT_BASE + message, wParam, lParam, &r))
            return FALSE;
        if (pResult)
            *pResult = r;
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    // The point where a control class can step in before the map lookup by overriding this method.
    return ReflectChildNotify(message, wParam, lParam, pResult);
}

BOOL CWnd::SendChildNotifyLastMsg(LRESULT* pResult) {
    // Uses the message that the parent is handling on this thread, so it has to be called from
    // within that handling.
    return OnChildNotify(t_current.message, t_current.wParam, t_current.lParam, pResult);
}

BOOL CWnd::ReflectLastMsg(HWND hWndChild, LRESULT* pResult) {
    // Only attached controls can take reflected messages. A temporary wrapper has no handlers of
    // its own, so none is created here.
    CWnd* c = FromHandlePermanent(hWndChild);
    if (!c)
        return FALSE;
    return c->SendChildNotifyLastMsg(pResult);
}

BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

BOOL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg) {
    // Climbs from the target window through its parents and gives each attached one the chance to
    // consume the message. GA_PARENT does not return owners, so the walk does not pass from a
    // dialog to the window that owns it. A message without a window ends the loop at once.
    for (HWND h = pMsg->hwnd; h; h = ::GetAncestor(h, GA_PARENT)) {
        if (CWnd* w = FromHandlePermanent(h))
            if (w->PreTranslateMessage(pMsg))
                return TRUE;
        // Tested after the offer, so hWndStop itself still sees the message.
        if (h == hWndStop)
            break;
    }
    return FALSE;
}

void CWnd::DrawItem(LPDRAWITEMSTRUCT) {}
void CWnd::MeasureItem(LPMEASUREITEMSTRUCT) {}

// ---- Default handlers -------------------------------------------------------------------------

int CWnd::OnCreate(LPCREATESTRUCTA) {
    // This handler and those down to OnChildActivate ignore their unpacked arguments and forward
    // the recorded message. An override that calls its base version therefore gets the standard
    // processing with the original parameters, even if it passes different ones.
    return (int)Default();
}
void CWnd::OnDestroy() {
    Default();
}
void CWnd::OnNcDestroy() {
    Default();
}
void CWnd::OnClose() {
    Default();
}
void CWnd::OnPaint() {
    Default();
}
BOOL CWnd::OnEraseBkgnd(CDC*) {
    return (BOOL)Default();
}
void CWnd::OnSize(UINT, int, int) {
    Default();
}
void CWnd::OnMove(int, int) {
    Default();
}
void CWnd::OnShowWindow(BOOL, UINT) {
    Default();
}
void CWnd::OnEnable(BOOL) {
    Default();
}
void CWnd::OnTimer(UINT_PTR) {
    Default();
}
void CWnd::OnMouseMove(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonDblClk(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonDblClk(UINT, CPoint) {
    Default();
}
void CWnd::OnKeyDown(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnKeyUp(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnChar(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnSysKeyDown(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnSetFocus(CWnd*) {
    Default();
}
void CWnd::OnKillFocus(CWnd*) {
    Default();
}
void CWnd::OnCaptureChanged(CWnd*) {
    Default();
}
UINT CWnd::OnGetDlgCode() {
    return (UINT)Default();
}
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) {
    return (BOOL)Default();
}

HCURSOR CWnd::OnQueryDragIcon() {
    return (HCURSOR)Default();
}
void CWnd::OnContextMenu(CWnd*, CPoint) {
    Default();
}
void CWnd::OnSysCommand(UINT, LPARAM) {
    Default();
}
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) {
    return (BOOL)Default();
}
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) {
    Default();
}
void CWnd::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*) {
    Default();
}
LRESULT CWnd::OnNcHitTest(CPoint) {
    return Default();
}
void CWnd::OnWindowPosChanging(WINDOWPOS*) {
    Default();
}
void CWnd::OnWindowPosChanged(WINDOWPOS*) {
    Default();
}
void CWnd::OnChildActivate() {
    Default();
}

HBRUSH CWnd::OnCtlColor(CDC*, CWnd* pWnd, UINT) {
    LRESULT r = 0;
    // The control may choose its own brush. Otherwise the default procedure supplies one for the
    // original colour message.
    if (pWnd && ReflectLastMsg(pWnd->m_hWnd, &r))
        return (HBRUSH)r;
    return (HBRUSH)Default();
}

void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT lpDrawItemStruct) {
    // Owner-drawn menu items arrive through the same message as controls, so the menu code is
    // asked first, then the control, and the default procedure last.
    if (CMenu::RouteOwnerDraw(WM_DRAWITEM, (LPARAM)lpDrawItemStruct))
        return;
    if (lpDrawItemStruct && ReflectLastMsg(lpDrawItemStruct->hwndItem))
        return;
    Default();
}

void CWnd::OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct) {
    if (CMenu::RouteOwnerDraw(WM_MEASUREITEM, (LPARAM)lpMeasureItemStruct))
        return;
    // The measure structure carries no window handle, so the control is found by its id; id 0
    // belongs to menus and has no child to look up.
    HWND child = nIDCtl ? ::GetDlgItem(m_hWnd, nIDCtl) : nullptr;
    if (child && ReflectLastMsg(child))
        return;
    (void)lpMeasureItemStruct;
    Default();
}

// ---- Data exchange and command updates -----------------------------------------------------

void CWnd::DoDataExchange(CDataExchange*) {}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
    if (!m_hWnd)
        return FALSE;
    CDataExchange dx(this, bSaveAndValidate);
    // The previous value is kept because an exchange may lead to another UpdateData on this
    // thread, and the outer window must be locked again once the inner call ends.
    HWND oldLockout = t_lockout;
    t_lockout = m_hWnd;
    BOOL ok = FALSE;
    try {
        // DoDataExchange reports failure by throwing, so ok becomes TRUE only if it returns
        // normally. Both handlers below delete the exception and leave FALSE as the result.
        // CUserException is caught first so that its message is not shown a second time.
        DoDataExchange(&dx);
        ok = TRUE;
    } catch (CUserException* e) {
        // A validation failed: the user has been told and the focus is on the control.
        e->Delete();
    } catch (CException* e) {
        e->ReportError(MB_ICONEXCLAMATION);
        e->Delete();
    }
    t_lockout = oldLockout;
    return ok;
}

// Offers a command-UI update for each direct child that has a usable id, so that pTarget can
// enable, check or retitle it. The same CCmdUI object is reused and gets its id and window anew
// for each control.
void CWnd::UpdateDialogControls(CCmdTarget* pTarget, BOOL bDisableIfNoHndler) {
    if (!m_hWnd || !pTarget)
        return;
    CCmdUI ui;
    for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        UINT id = (UINT)::GetDlgCtrlID(c);
        if (id == 0 || id == 0xFFFF)
            continue;
        ui.m_nID = id;
        ui.m_pOther = CWnd::FromHandle(c);
        // A control's own class (a button) may take the update first.
        if (CWnd* own = FromHandlePermanent(c))
            if (own->OnCmdMsg(id, (int)CN_UPDATE_COMMAND_UI, &ui, nullptr))
                continue;
        ui.DoUpdate(pTarget, bDisableIfNoHndler);
    }
}

// ---- Wrappers -------------------------------------------------------------------------------

DWORD CWnd::GetStyle() const {
    return (DWORD)::GetWindowLongPtrA(m_hWnd, GWL_STYLE);
}
DWORD CWnd::GetExStyle() const {
    return (DWORD)::GetWindowLongPtrA(m_hWnd, GWL_EXSTYLE);
}
BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    DWORD s = GetStyle();
    // Bits are removed before others are added, so a bit named in both ends up set. With style
    // 0x50000000, removing 0x10000000 and adding 0x00010000 gives 0x40010000. If nothing changes,
    // the result is FALSE, which does not mean an error.
    DWORD n = (s & ~dwRemove) | dwAdd;
    if (s == n)
        return FALSE;
    ::SetWindowLongPtrA(m_hWnd, GWL_STYLE, (LONG_PTR)(LONG)n);
    // Some style changes show only after SetWindowPos, for which the caller passes flags such as
    // SWP_FRAMECHANGED. Size, position, order and activation are kept.
    if (nFlags)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}
BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    DWORD s = GetExStyle();
    DWORD n = (s & ~dwRemove) | dwAdd;
    if (s == n)
        return FALSE;
    ::SetWindowLongPtrA(m_hWnd, GWL_EXSTYLE, (LONG_PTR)(LONG)n);
    if (nFlags)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}
CWnd* CWnd::GetParent() const {
    return AfxWndFromHandle(::GetParent(m_hWnd));
}
CWnd* CWnd::GetOwner() const {
    HWND o = ::GetWindow(m_hWnd, GW_OWNER);
    // Child windows have no owner in the Win32 sense, so their parent is returned instead.
    return AfxWndFromHandle(o ? o : ::GetParent(m_hWnd));
}
CWnd* CWnd::GetTopLevelParent() const {
    return AfxWndFromHandle(::GetAncestor(m_hWnd, GA_ROOT));
}
CWnd* CWnd::SetParent(CWnd* pWndNewParent) {
    return AfxWndFromHandle(::SetParent(m_hWnd, pWndNewParent ? pWndNewParent->m_hWnd : nullptr));
}
CWnd* CWnd::GetDlgItem(int nID) const {
    return AfxWndFromHandle(::GetDlgItem(m_hWnd, nID));
}
void CWnd::GetDlgItem(int nID, HWND* phWnd) const {
    *phWnd = ::GetDlgItem(m_hWnd, nID);
}
int CWnd::GetDlgCtrlID() const {
    return ::GetDlgCtrlID(m_hWnd);
}
int CWnd::SetDlgCtrlID(int nID) {
    return (int)::SetWindowLongPtrA(m_hWnd, GWLP_ID, nID);
}
CWnd* CWnd::GetWindow(UINT nCmd) const {
    return AfxWndFromHandle(::GetWindow(m_hWnd, nCmd));
}
BOOL CWnd::IsChild(const CWnd* pWnd) const {
    return pWnd && ::IsChild(m_hWnd, pWnd->m_hWnd);
}
void CWnd::SetWindowText(LPCSTR lpszString) {
    ::SetWindowTextA(m_hWnd, lpszString);
}
int CWnd::GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const {
    return ::GetWindowTextA(m_hWnd, lpszStringBuf, nMaxCount);
}
void CWnd::GetWindowText(CString& rString) const {
    int n = ::GetWindowTextLengthA(m_hWnd);
    // One extra character makes room for the terminating null. The reported length may exceed the
    // real one, so the string is taken up to the first null and not by its length.
    std::string buf((size_t)n + 1, '\0');
    ::GetWindowTextA(m_hWnd, buf.data(), n + 1);
    rString = buf.c_str();
}
int CWnd::GetWindowTextLength() const {
    return ::GetWindowTextLengthA(m_hWnd);
}
void CWnd::SetDlgItemText(int nID, LPCSTR lpszString) {
    ::SetDlgItemTextA(m_hWnd, nID, lpszString);
}
int CWnd::GetDlgItemText(int nID, LPSTR lpStr, int nMaxCount) const {
    return (int)::GetDlgItemTextA(m_hWnd, nID, lpStr, nMaxCount);
}
int CWnd::GetDlgItemText(int nID, CString& rString) const {
    HWND c = ::GetDlgItem(m_hWnd, nID);
    // Emptied first, so a missing control gives an empty string and 0 and not the caller's old
    // text.
    rString = "";
    if (!c)
        return 0;
    CWnd::FromHandle(c)->GetWindowText(rString);
    return rString.GetLength();
}
void CWnd::SetDlgItemInt(int nID, UINT nValue, BOOL bSigned) {
    ::SetDlgItemInt(m_hWnd, nID, nValue, bSigned);
}
UINT CWnd::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL bSigned) const {
    return ::GetDlgItemInt(m_hWnd, nID, lpTrans, bSigned);
}
void CWnd::CheckDlgButton(int nIDButton, UINT nCheck) {
    ::SendDlgItemMessageA(m_hWnd, nIDButton, BM_SETCHECK, nCheck, 0);
}
UINT CWnd::IsDlgButtonChecked(int nIDButton) const {
    return (UINT)::SendDlgItemMessageA(m_hWnd, nIDButton, BM_GETCHECK, 0, 0);
}
void CWnd::CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
    // Sets one button and clears the rest of the range. For ids 100 to 102 with 101 chosen, 100
    // and 102 are cleared; an id outside the range clears them all.
    for (int id = nIDFirstButton; id <= nIDLastButton; id++)
        ::SendDlgItemMessageA(m_hWnd, id, BM_SETCHECK, id == nIDCheckButton ? BST_CHECKED : 0, 0);
}
int CWnd::GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) const {
    for (int id = nIDFirstButton; id <= nIDLastButton; id++)
        if (::SendDlgItemMessageA(m_hWnd, id, BM_GETCHECK, 0, 0) == BST_CHECKED)
            return id;
    // 0 means that no button in the range is checked, so 0 is of no use as an id in such a group.
    return 0;
}
HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
    return (HICON)::SendMessageA(m_hWnd, WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL,
                                 (LPARAM)hIcon);
}
HICON CWnd::GetIcon(BOOL bBigIcon) const {
    return (HICON)::SendMessageA(m_hWnd, WM_GETICON, bBigIcon ? ICON_BIG : ICON_SMALL, 0);
}
void CWnd::SetFont(CFont* pFont, BOOL bRedraw) {
    ::SendMessageA(m_hWnd, WM_SETFONT, (WPARAM)(pFont ? pFont->m_hObject : nullptr), bRedraw);
}
CFont* CWnd::GetFont() const {
    HFONT f = (HFONT)::SendMessageA(m_hWnd, WM_GETFONT, 0, 0);
    return f ? CFont::FromHandle(f) : nullptr;
}
void CWnd::GetClientRect(LPRECT lpRect) const {
    ::GetClientRect(m_hWnd, lpRect);
}
void CWnd::GetWindowRect(LPRECT lpRect) const {
    ::GetWindowRect(m_hWnd, lpRect);
}
void CWnd::ClientToScreen(LPPOINT lpPoint) const {
    ::ClientToScreen(m_hWnd, lpPoint);
}
void CWnd::ClientToScreen(LPRECT lpRect) const {
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->left));
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->right));
}
void CWnd::ScreenToClient(LPPOINT lpPoint) const {
    ::ScreenToClient(m_hWnd, lpPoint);
}
void CWnd::ScreenToClient(LPRECT lpRect) const {
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->left));
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->right));
}
void CWnd::MapWindowPoints(CWnd* pwndTo, LPPOINT lpPoint, UINT nCount) const {
    ::MapWindowPoints(m_hWnd, pwndTo ? pwndTo->m_hWnd : nullptr, lpPoint, nCount);
}
void CWnd::MapWindowPoints(CWnd* pwndTo, LPRECT lpRect) const {
    ::MapWindowPoints(m_hWnd, pwndTo ? pwndTo->m_hWnd : nullptr, reinterpret_cast<LPPOINT>(lpRect),
                      2);
}
void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}
void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint) {
    ::MoveWindow(m_hWnd, lpRect->left, lpRect->top, lpRect->right - lpRect->left,
                 lpRect->bottom - lpRect->top, bRepaint);
}
BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
    HWND after = nullptr;
    // These pointers are not objects but Win32 placement values cast to CWnd*, and null stands for
    // the top. They are passed on as handles and must not be dereferenced like the real window in
    // the other branch.
    if (pWndInsertAfter == reinterpret_cast<const CWnd*>(HWND_TOPMOST) ||
        pWndInsertAfter == reinterpret_cast<const CWnd*>(HWND_NOTOPMOST) ||
        pWndInsertAfter == reinterpret_cast<const CWnd*>(HWND_BOTTOM) || !pWndInsertAfter)
        after = reinterpret_cast<HWND>(const_cast<CWnd*>(pWndInsertAfter));
    else
        after = pWndInsertAfter->m_hWnd;
    return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, nFlags);
}
void CWnd::CenterWindow(CWnd* pAlternateOwner) {
    RECT area{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    HWND around = pAlternateOwner ? pAlternateOwner->m_hWnd : nullptr;
    // Without an alternate, a child is centred in its parent and a top-level window over its
    // owner. If there is neither, the screen size set above stays in use.
    if (!around)
        around = (GetStyle() & WS_CHILD) ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
    if (around) {
        // SetWindowPos takes parent client coordinates for a child and screen coordinates for a
        // top-level window, so the area is read in the matching system.
        if (GetStyle() & WS_CHILD) {
            ::GetClientRect(around, &area);
        } else {
            ::GetWindowRect(around, &area);
        }
    }
    RECT r;
    ::GetWindowRect(m_hWnd, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    // In an area 1920 by 1080 at 0, 0, a window of 400 by 300 is placed at 760, 390. A window
    // larger than the area gets a position left of or above its edge.
    int x = area.left + (area.right - area.left - w) / 2;
    int y = area.top + (area.bottom - area.top - h) / 2;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
BOOL CWnd::ShowWindow(int nCmdShow) {
    return ::ShowWindow(m_hWnd, nCmdShow);
}
BOOL CWnd::IsWindowVisible() const {
    return ::IsWindowVisible(m_hWnd);
}
BOOL CWnd::EnableWindow(BOOL bEnable) {
    return ::EnableWindow(m_hWnd, bEnable);
}
BOOL CWnd::IsWindowEnabled() const {
    return ::IsWindowEnabled(m_hWnd);
}
BOOL CWnd::IsIconic() const {
    return ::IsIconic(m_hWnd);
}
BOOL CWnd::IsZoomed() const {
    return ::IsZoomed(m_hWnd);
}
CWnd* CWnd::ChildWindowFromPoint(POINT point) const {
    return AfxWndFromHandle(::ChildWindowFromPoint(m_hWnd, point));
}
CWnd* CWnd::WindowFromPoint(POINT point) {
    return AfxWndFromHandle(::WindowFromPoint(point));
}
void CWnd::BringWindowToTop() {
    ::BringWindowToTop(m_hWnd);
}
CWnd* CWnd::SetActiveWindow() {
    return AfxWndFromHandle(::SetActiveWindow(m_hWnd));
}
CWnd* CWnd::GetActiveWindow() {
    return AfxWndFromHandle(::GetActiveWindow());
}
void CWnd::Invalidate(BOOL bErase) {
    ::InvalidateRect(m_hWnd, nullptr, bErase);
}
void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase) {
    ::InvalidateRect(m_hWnd, lpRect, bErase);
}
void CWnd::InvalidateRgn(CRgn* pRgn, BOOL bErase) {
    ::InvalidateRgn(m_hWnd, pRgn ? (HRGN)pRgn->m_hObject : nullptr, bErase);
}
void CWnd::ValidateRect(LPCRECT lpRect) {
    ::ValidateRect(m_hWnd, lpRect);
}
void CWnd::UpdateWindow() {
    ::UpdateWindow(m_hWnd);
}
BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, CRgn* prgnUpdate, UINT flags) {
    return ::RedrawWindow(m_hWnd, lpRectUpdate, prgnUpdate ? (HRGN)prgnUpdate->m_hObject : nullptr,
                          flags);
}
void CWnd::SetRedraw(BOOL bRedraw) {
    ::SendMessageA(m_hWnd, WM_SETREDRAW, bRedraw, 0);
}
CDC* CWnd::GetDC() {
    HDC h = ::GetDC(m_hWnd);
    return h ? CDC::FromHandle(h) : nullptr;
}
CDC* CWnd::GetWindowDC() {
    HDC h = ::GetWindowDC(m_hWnd);
    return h ? CDC::FromHandle(h) : nullptr;
}
int CWnd::ReleaseDC(CDC* pDC) {
    if (!pDC)
        return 0;
    // The context must be released through the window it was obtained from, and contexts from
    // BeginPaint end with EndPaint instead.
    HDC h = pDC->m_hDC;
    return ::ReleaseDC(m_hWnd, h);
}
CDC* CWnd::BeginPaint(LPPAINTSTRUCT lpPaint) {
    HDC h = ::BeginPaint(m_hWnd, lpPaint);
    return h ? CDC::FromHandle(h) : nullptr;
}
void CWnd::EndPaint(LPPAINTSTRUCT lpPaint) {
    ::EndPaint(m_hWnd, lpPaint);
}
UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer) {
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}
BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
    return ::KillTimer(m_hWnd, nIDEvent);
}
CWnd* CWnd::SetCapture() {
    return AfxWndFromHandle(::SetCapture(m_hWnd));
}
CWnd* CWnd::GetCapture() {
    return AfxWndFromHandle(::GetCapture());
}
CWnd* CWnd::SetFocus() {
    return AfxWndFromHandle(::SetFocus(m_hWnd));
}
CWnd* CWnd::GetFocus() {
    return AfxWndFromHandle(::GetFocus());
}
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
}
LRESULT CWnd::SendDlgItemMessage(int nID, UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendDlgItemMessageA(m_hWnd, nID, message, wParam, lParam);
}
int CWnd::MessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) {
    return ::MessageBoxA(m_hWnd, lpszText, lpszCaption ? lpszCaption : AfxGetAppName(), nType);
}

// ---- Classes and the main window ---------------------------------------------------------------

CWnd* AfxGetMainWnd() {
    // The main window is kept per thread, so a worker thread does not get the main thread's window
    // here.
    CWinThread* t = AfxGetThread();
    return t ? t->m_pMainWnd : nullptr;
}

LPCSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon) {
    static std::mutex m;
    // The returned pointers lead into this set. Its nodes do not move when names are added and the
    // set is never freed, so callers may keep a name for the life of the process.
    static std::set<std::string>* names = new std::set<std::string>;
    char name[96];
    // The name spells out all the attributes, so equal requests give the same class and different
    // ones cannot collide. With 64-bit pointers printed with a 0x prefix the longest name is 4 + 4
    // * 18 + 8 + 4 = 88 characters, which fits with its null.
    std::snprintf(name, sizeof name, "Afx:%p:%x:%p:%p:%p", (void*)AfxGetInstanceHandle(),
                  nClassStyle, (void*)hCursor, (void*)hbrBackground, (void*)hIcon);
    std::lock_guard<std::mutex> g(m);
    auto it = names->find(name);
    if (it != names->end())
        return it->c_str();
    WNDCLASSA wc{};
    wc.style = nClassStyle;
    // The class itself needs no framework procedure. Windows made through CreateEx get AfxWndProc
    // by subclassing, and this one then serves as their previous procedure.
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hIcon = hIcon;
    wc.hCursor = hCursor;
    wc.hbrBackground = hbrBackground;
    wc.lpszClassName = name;
    // A class that already exists under this name has the same attributes, so it is used like a
    // new one. Other failures return null and are not cached, so a later call tries again.
    if (!::RegisterClassA(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return nullptr;
    return names->insert(name).first->c_str();
}
