// Menu tracking: the modal menu loop of menu bars and pop-up menus, the pop-up menu windows
// ("#32768"), TrackPopupMenu(Ex) and EndMenu.
#include "menu_internal.h"

#include "win32/kernel/utf8.h"

#include <algorithm>

using namespace marvane::user;
using namespace marvane::user::menus;

namespace {

struct Level {
    HMENU menu = nullptr;
    HWND wnd = nullptr; // pop-up window; null for the bar
    int sel = -1;
    Measured measured; // sizes of owner-drawn items, measured as the pop-up opened
};

struct Tracker {
    HWND owner = nullptr;
    bool bar = false; // levels[0] is the owner's menu bar
    UINT flags = 0;   // TPM_*
    bool notify = true;
    bool system = false; // the window menu: WM_MENUSELECT and WM_INITMENUPOPUP say so
    std::vector<Level> levels;
    bool done = false;
    bool chosen = false;
    UINT cmd = 0;
    bool altDown = false;
    bool refused = false; // another menu was being tracked
};

Tracker* g_active = nullptr; // one menu is tracked at a time (tree lock)

bool IsBarLevel(const Tracker& t, size_t i) {
    return t.bar && i == 0;
}

// A copy of a menu's items (lock taken).
bool Snapshot(HMENU h, Menu* out) {
    Lock l(TreeLock());
    Menu* m = Find(h);
    if (!m)
        return false;
    *out = *m;
    return true;
}

void Repaint(Tracker& t, size_t level) {
    if (IsBarLevel(t, level))
        RedrawWindow(t.owner, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
    else if (t.levels[level].wnd)
        InvalidateRect(t.levels[level].wnd, nullptr, FALSE);
}

void Select(Tracker& t, size_t level, int item, bool mouse) {
    Level& lv = t.levels[level];
    Menu m;
    if (!Snapshot(lv.menu, &m))
        return;
    if (item >= (int)m.items.size() || (item >= 0 && m.items[item].Separator()))
        item = -1;
    if (lv.sel == item)
        return;
    lv.sel = item;
    Repaint(t, level);
    if (!t.notify || item < 0)
        return;
    const Item& it = m.items[item];
    UINT f = (it.state & (MF_GRAYED | MF_DISABLED | MF_CHECKED)) | MF_HILITE |
             (mouse ? MF_MOUSESELECT : 0) | (it.sub ? MF_POPUP : 0) | (t.system ? MF_SYSMENU : 0);
    WORD id = it.sub ? (WORD)item : (WORD)it.id;
    SendMessageA(t.owner, WM_MENUSELECT, MAKEWPARAM(id, f), (LPARAM)lv.menu);
}

void CloseAbove(Tracker& t, size_t level) {
    while (t.levels.size() > level + 1) {
        Level lv = t.levels.back();
        t.levels.pop_back();
        if (lv.wnd)
            DestroyWindow(lv.wnd);
        if (t.notify)
            SendMessageA(t.owner, WM_UNINITMENUPOPUP, (WPARAM)lv.menu, 0);
    }
}

int FirstSelectable(const Menu& m, int from, int step) {
    int n = (int)m.items.size();
    for (int k = 0; k < n; k++) {
        int i = ((from + step * k) % n + n) % n;
        if (!m.items[i].Separator())
            return i;
    }
    return -1;
}

POINT KeepOnScreen(POINT p, SIZE s, const RECT* avoid, bool vertical) {
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    if (p.x + s.cx > sw)
        p.x = avoid && !vertical ? avoid->left - s.cx : sw - s.cx;
    if (p.y + s.cy > sh)
        p.y = avoid && vertical ? avoid->top - s.cy : sh - s.cy;
    p.x = std::max(0L, (long)p.x);
    p.y = std::max(0L, (long)p.y);
    return p;
}

// Creates the window of a pop-up level at a screen point and shows it without activation.
HWND ShowPopup(Tracker& t, HMENU menu, POINT at, const Measured& measured) {
    Menu m;
    if (!Snapshot(menu, &m))
        return nullptr;
    SIZE s;
    PopupLayout(m, &s, &measured);
    HWND w = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, "#32768", "",
                             WS_POPUP | WS_CLIPSIBLINGS, at.x, at.y, s.cx, s.cy, t.owner, nullptr,
                             nullptr, nullptr);
    if (w)
        SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    return w;
}

// Opens the sub-menu of the selected item of a level; selects its first item when asked.
void OpenSub(Tracker& t, size_t level, bool selectFirst) {
    Level lv = t.levels[level];
    Menu m;
    if (lv.sel < 0 || !Snapshot(lv.menu, &m) || lv.sel >= (int)m.items.size())
        return;
    const Item& it = m.items[lv.sel];
    if (!it.sub || it.Grayed())
        return;
    if (t.levels.size() > level + 1 && t.levels[level + 1].menu == it.sub)
        return;
    CloseAbove(t, level);
    if (t.notify)
        SendMessageA(t.owner, WM_INITMENUPOPUP, (WPARAM)it.sub, MAKELPARAM(lv.sel, t.system));
    Menu sub;
    if (!Snapshot(it.sub, &sub) || sub.items.empty())
        return;
    Measured measured = MeasureOwnerDrawn(t.owner, sub);
    SIZE s;
    PopupLayout(sub, &s, &measured);
    RECT anchor;
    POINT at;
    bool vertical;
    if (IsBarLevel(t, level)) {
        GetMenuItemRect(t.owner, lv.menu, (UINT)lv.sel, &anchor);
        at = POINT{anchor.left, anchor.bottom};
        vertical = true;
    } else {
        RECT wr;
        GetWindowRect(lv.wnd, &wr);
        std::vector<RECT> rects = PopupLayout(m, nullptr, &lv.measured);
        anchor = wr;
        at = POINT{wr.right - 3, wr.top + rects[lv.sel].top - 3};
        vertical = false;
    }
    at = KeepOnScreen(at, s, &anchor, vertical);
    HWND w = ShowPopup(t, it.sub, at, measured);
    if (!w)
        return;
    {
        Lock l(TreeLock());
        t.levels.push_back(Level{it.sub, w, -1, std::move(measured)});
    }
    if (selectFirst)
        Select(t, t.levels.size() - 1, FirstSelectable(sub, 0, 1), false);
}

void Execute(Tracker& t, UINT id) {
    t.chosen = true;
    t.cmd = id;
    t.done = true;
}

// The level and item under a screen point: level -1 outside every menu.
void HitAt(Tracker& t, POINT pt, int* level, int* item) {
    *level = -1;
    *item = -1;
    for (size_t i = t.levels.size(); i-- > 0;) {
        const Level& lv = t.levels[i];
        if (IsBarLevel(t, i)) {
            Lock l(TreeLock());
            Wnd* w = marvane::user::Find(t.owner);
            if (w && InMenuBar(w, pt)) {
                *level = 0;
                *item = BarItemAt(w, pt);
                return;
            }
            continue;
        }
        RECT wr;
        if (!GetWindowRect(lv.wnd, &wr) || !PtInRect(&wr, pt))
            continue;
        *level = (int)i;
        Menu m;
        if (!Snapshot(lv.menu, &m))
            return;
        std::vector<RECT> rects = PopupLayout(m, nullptr, &lv.measured);
        POINT p{pt.x - wr.left, pt.y - wr.top};
        for (size_t k = 0; k < rects.size(); k++)
            if (PtInRect(&rects[k], p))
                *item = (int)k;
        return;
    }
}

bool ItemOf(const Level& lv, int item, Item* out) {
    Menu m;
    if (item < 0 || !Snapshot(lv.menu, &m) || item >= (int)m.items.size())
        return false;
    *out = m.items[item];
    return true;
}

void BarSelect(Tracker& t, int item, bool open, bool selectFirst) {
    CloseAbove(t, 0);
    Select(t, 0, item, !selectFirst);
    if (open) {
        Repaint(t, 0);
        OpenSub(t, 0, selectFirst);
    }
}

bool BarOpen(const Tracker& t) {
    return t.bar && t.levels.size() > 1;
}

void OnMouse(Tracker& t, UINT msg, POINT pt) {
    int level, item;
    HitAt(t, pt, &level, &item);
    bool down = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_NCLBUTTONDOWN ||
                msg == WM_NCRBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK;
    bool up = msg == WM_LBUTTONUP || msg == WM_RBUTTONUP || msg == WM_NCLBUTTONUP ||
              msg == WM_NCRBUTTONUP;
    bool right = msg == WM_RBUTTONDOWN || msg == WM_RBUTTONUP || msg == WM_NCRBUTTONDOWN ||
                 msg == WM_NCRBUTTONUP || msg == WM_RBUTTONDBLCLK;
    bool held = (GetKeyState(VK_LBUTTON) & 0x8000) != 0;
    if (level < 0) {
        if (down)
            t.done = true; // a press outside closes the menu
        else if (!up && !t.levels.empty() && !IsBarLevel(t, t.levels.size() - 1)) {
            // leaving a pop-up takes its highlight away unless it shows a sub-menu
            size_t top = t.levels.size() - 1;
            Level& lv = t.levels[top];
            Item it;
            if (lv.sel >= 0 && !(ItemOf(lv, lv.sel, &it) && it.sub)) {
                lv.sel = -1;
                Repaint(t, top);
            }
        }
        return;
    }
    if (IsBarLevel(t, level)) {
        if (item < 0)
            return;
        if (down) {
            if (item == t.levels[0].sel && BarOpen(t))
                t.done = true; // the open item again closes the menu
            else
                BarSelect(t, item, true, false);
        } else if (up) {
            Item it;
            if (!right && item == t.levels[0].sel && ItemOf(t.levels[0], item, &it) && !it.sub &&
                !it.Grayed())
                Execute(t, it.id);
        } else if (item != t.levels[0].sel) {
            // the highlight follows the mouse; an open pop-up (or a held button) follows too
            BarSelect(t, item, BarOpen(t) || held, false);
        }
        return;
    }
    if (item != t.levels[level].sel) {
        CloseAbove(t, (size_t)level);
        Select(t, (size_t)level, item, true);
    }
    Item it;
    if (!ItemOf(t.levels[level], item, &it) || it.Separator())
        return;
    if (it.sub) {
        OpenSub(t, (size_t)level, false);
        return;
    }
    bool allowed = !right || (!t.bar && (t.flags & TPM_RIGHTBUTTON));
    if (up && allowed && !it.Grayed())
        Execute(t, it.id);
}

// Mnemonic of a level: select (and open or choose) the item whose '&' letter is typed.
void OnChar(Tracker& t, WPARAM ch) {
    size_t top = t.levels.size() - 1;
    // in the bar with a pop-up open, letters go to the pop-up
    Level& lv = t.levels[top];
    Menu m;
    if (!Snapshot(lv.menu, &m))
        return;
    char32_t c = marvane::utf8::ToLower((char32_t)ch);
    std::vector<int> matches;
    for (size_t i = 0; i < m.items.size(); i++)
        if (!m.items[i].Separator() && Mnemonic(m.items[i].text) == c)
            matches.push_back((int)i);
    int pick = -1;
    bool run = false;
    if (matches.empty()) {
        LRESULT r =
            SendMessageA(t.owner, WM_MENUCHAR,
                         MAKEWPARAM((WORD)ch, IsBarLevel(t, top) ? 0 : MF_POPUP), (LPARAM)lv.menu);
        switch (HIWORD(r)) {
        case MNC_CLOSE:
            t.done = true;
            return;
        case MNC_EXECUTE:
            pick = LOWORD(r);
            run = true;
            break;
        case MNC_SELECT:
            pick = LOWORD(r);
            break;
        default:
            return;
        }
    } else if (matches.size() == 1) {
        pick = matches[0];
        run = true;
    } else {
        pick = matches[0];
        for (int i : matches)
            if (i > lv.sel) {
                pick = i;
                break;
            }
    }
    if (pick < 0 || pick >= (int)m.items.size())
        return;
    const Item& it = m.items[pick];
    if (IsBarLevel(t, top)) {
        BarSelect(t, pick, run && it.sub, true);
        if (run && !it.sub && !it.Grayed())
            Execute(t, it.id);
        return;
    }
    Select(t, top, pick, false);
    if (!run)
        return;
    if (it.sub)
        OpenSub(t, top, true);
    else if (!it.Grayed())
        Execute(t, it.id);
}

void OnKey(Tracker& t, const MSG& msg) {
    UINT vk = (UINT)msg.wParam;
    size_t top = t.levels.size() - 1;
    bool inBar = IsBarLevel(t, top);
    Level& lv = t.levels[top];
    Menu m;
    if (!Snapshot(lv.menu, &m)) {
        t.done = true;
        return;
    }
    size_t rootPopup = t.bar ? 1 : 0;
    switch (vk) {
    case VK_ESCAPE:
        if (inBar || top == 0)
            t.done = true;
        else {
            CloseAbove(t, top - 1);
            Repaint(t, top - 1);
        }
        return;
    case VK_MENU:
    case VK_F10:
        if (!(msg.lParam & (1 << 30)))
            t.altDown = true;
        return;
    case VK_LEFT:
        if (!inBar && top > rootPopup) {
            CloseAbove(t, top - 1);
        } else if (t.bar) {
            Menu bar;
            Snapshot(t.levels[0].menu, &bar);
            bool open = BarOpen(t);
            int next = FirstSelectable(bar, t.levels[0].sel - 1, -1);
            BarSelect(t, next, open, true);
        }
        return;
    case VK_RIGHT: {
        Item it;
        if (!inBar && ItemOf(lv, lv.sel, &it) && it.sub && !it.Grayed()) {
            OpenSub(t, top, true);
        } else if (t.bar) {
            Menu bar;
            Snapshot(t.levels[0].menu, &bar);
            bool open = BarOpen(t);
            int next = FirstSelectable(bar, t.levels[0].sel + 1, 1);
            BarSelect(t, next, open, true);
        }
        return;
    }
    case VK_UP:
    case VK_DOWN: {
        int step = vk == VK_DOWN ? 1 : -1;
        if (inBar) {
            OpenSub(t, 0, false);
            if (t.levels.size() > 1) {
                Menu sub;
                Snapshot(t.levels[1].menu, &sub);
                Select(t, 1, FirstSelectable(sub, step > 0 ? 0 : (int)sub.items.size() - 1, step),
                       false);
            }
            return;
        }
        int from = lv.sel < 0 ? (step > 0 ? 0 : (int)m.items.size() - 1) : lv.sel + step;
        CloseAbove(t, top);
        Select(t, top, FirstSelectable(m, from, step), false);
        return;
    }
    case VK_RETURN: {
        Item it;
        if (!ItemOf(lv, lv.sel, &it))
            return;
        if (it.sub)
            OpenSub(t, top, true);
        else if (it.Grayed())
            t.done = true;
        else
            Execute(t, it.id);
        return;
    }
    default: {
        MSG copy = msg;
        TranslateMessage(&copy);
        return;
    }
    }
}

bool IsMouse(UINT m) {
    return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_NCMOUSEMOVE && m <= 0xA9);
}

// The modal loop. Input of the thread's queue goes to the menu; other messages are dispatched.
void Run(Tracker& t) {
    SetCapture(t.owner);
    while (!t.done) {
        if (!IsWindow(t.owner) || GetCapture() != t.owner)
            break;
        MSG m;
        if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            HWND top = t.levels.back().wnd;
            SendMessageA(t.owner, WM_ENTERIDLE, MSGF_MENU, (LPARAM)top);
            if (t.done || !IsWindow(t.owner) || GetCapture() != t.owner)
                break;
            if (!PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE))
                WaitMessage();
            continue;
        }
        if (m.message == WM_QUIT) {
            PostQuitMessage((int)m.wParam);
            break;
        }
        if (IsMouse(m.message)) {
            OnMouse(t, m.message, m.pt);
        } else if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
            OnKey(t, m);
        } else if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP) {
            if ((m.wParam == VK_MENU || m.wParam == VK_F10) && t.altDown)
                t.done = true;
        } else if (m.message == WM_CHAR || m.message == WM_SYSCHAR) {
            OnChar(t, m.wParam);
        } else {
            DispatchMessageA(&m);
        }
    }
    CloseAbove(t, 0);
    if (!t.bar && !t.levels.empty()) {
        if (t.levels[0].wnd)
            DestroyWindow(t.levels[0].wnd);
        if (t.notify)
            SendMessageA(t.owner, WM_UNINITMENUPOPUP, (WPARAM)t.levels[0].menu, 0);
    }
    if (GetCapture() == t.owner)
        ReleaseCapture();
}

// Common start and end of both kinds of tracking; returns the chosen command or 0.
UINT Track(Tracker& t) {
    {
        Lock l(TreeLock());
        t.refused = g_active != nullptr;
        if (!t.refused)
            g_active = &t;
    }
    if (t.refused) {
        // another thread's menu came first: this one's windows go
        for (const Level& lv : t.levels)
            if (lv.wnd)
                DestroyWindow(lv.wnd);
        return Fail(ERROR_POPUP_ALREADY_ACTIVE, 0u);
    }
    Run(t);
    {
        Lock l(TreeLock());
        g_active = nullptr;
    }
    if (t.bar && IsWindow(t.owner))
        RedrawWindow(t.owner, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
    if (t.notify && IsWindow(t.owner)) {
        SendMessageA(t.owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
        SendMessageA(t.owner, WM_EXITMENULOOP, t.bar ? FALSE : TRUE, 0);
    }
    return t.chosen ? t.cmd : 0;
}

} // namespace

namespace marvane::user {

LRESULT CALLBACK PopupMenuProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        Menu copy;
        Measured measured;
        HWND owner = nullptr;
        int sel = -1;
        bool found = false;
        {
            Lock l(TreeLock());
            if (g_active)
                for (const Level& lv : g_active->levels)
                    if (lv.wnd == h && menus::Find(lv.menu)) {
                        copy = *menus::Find(lv.menu);
                        measured = lv.measured;
                        owner = g_active->owner;
                        sel = lv.sel;
                        found = true;
                    }
        }
        if (found)
            PaintPopup(dc, copy, sel, &measured, owner);
        EndPaint(h, &ps);
        return 0;
    }
    }
    return DefWindowProcA(h, m, wp, lp);
}

} // namespace marvane::user

namespace marvane::user::menus {

bool BarSelection(HWND h, int* item, bool* open) {
    Lock l(TreeLock());
    *item = -1;
    *open = false;
    if (!g_active || !g_active->bar || g_active->owner != h || g_active->levels.empty())
        return false;
    *item = g_active->levels[0].sel;
    *open = g_active->levels.size() > 1;
    return true;
}

bool OpenPopupItemRect(HMENU menu, UINT pos, RECT* out) {
    HWND w = nullptr;
    Measured measured;
    {
        Lock l(TreeLock());
        if (!g_active)
            return false;
        for (const Level& lv : g_active->levels)
            if (lv.menu == menu && lv.wnd) {
                w = lv.wnd;
                measured = lv.measured;
            }
    }
    Menu m;
    RECT wr;
    if (!w || !Snapshot(menu, &m) || !GetWindowRect(w, &wr))
        return false;
    std::vector<RECT> rects = PopupLayout(m, nullptr, &measured);
    if (pos >= rects.size())
        return false;
    *out = rects[pos];
    OffsetRect(out, wr.left, wr.top);
    return true;
}

void TrackBar(HWND h, bool mouse, LPARAM arg) {
    Tracker t;
    t.owner = h;
    t.bar = true;
    HMENU bar = GetMenu(h);
    Menu m;
    if (!bar || !Snapshot(bar, &m) || m.items.empty())
        return;
    {
        Lock l(TreeLock());
        if (g_active)
            return;
    }
    int start = -1;
    bool open = false, choose = false;
    if (mouse) {
        Lock l(TreeLock());
        start = BarItemAt(marvane::user::Find(h), POINT{GET_X_LPARAM(arg), GET_Y_LPARAM(arg)});
        open = true;
        if (start < 0)
            return;
    } else if (arg) {
        char32_t c = marvane::utf8::ToLower((char32_t)arg);
        for (size_t i = 0; i < m.items.size() && start < 0; i++)
            if (!m.items[i].Separator() && Mnemonic(m.items[i].text) == c)
                start = (int)i;
        if (start < 0)
            return; // no item of that letter
        open = m.items[start].sub != nullptr;
        choose = !open;
    } else {
        start = FirstSelectable(m, 0, 1);
    }
    SendMessageA(h, WM_ENTERMENULOOP, FALSE, 0);
    SendMessageA(h, WM_INITMENU, (WPARAM)bar, 0);
    t.levels.push_back(Level{bar, nullptr, -1, {}});
    BarSelect(t, start, open, !mouse);
    if (choose && !m.items[start].Grayed())
        Execute(t, m.items[start].id);
    UINT cmd = Track(t);
    if (t.chosen && !t.refused && IsWindow(h))
        PostMessageA(h, WM_COMMAND, MAKEWPARAM(cmd, 0), 0);
}

} // namespace marvane::user::menus

namespace marvane::user::menus {

// A pop-up menu tracked for hwnd; the chosen command (0 for none) is returned through *cmd, and
// posted as WM_COMMAND when asked. Returns FALSE on failure.
BOOL TrackPopup(HMENU hMenu, UINT uFlags, int x, int y, HWND hwnd, LPTPMPARAMS lptpm, bool system,
                UINT* chosen) {
    *chosen = 0;
    Menu m;
    if (!Snapshot(hMenu, &m))
        return Fail(ERROR_INVALID_MENU_HANDLE, FALSE);
    if (!IsWindow(hwnd))
        return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    if (lptpm && lptpm->cbSize != sizeof(TPMPARAMS))
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    {
        Lock l(TreeLock());
        if (g_active)
            return Fail(ERROR_POPUP_ALREADY_ACTIVE, FALSE);
    }
    Tracker t;
    t.owner = hwnd;
    t.flags = uFlags;
    t.notify = !(uFlags & TPM_NONOTIFY);
    t.system = system;
    if (t.notify) {
        SendMessageA(hwnd, WM_ENTERMENULOOP, !system, 0); // TRUE: through TrackPopupMenu
        SendMessageA(hwnd, WM_INITMENU, (WPARAM)hMenu, 0);
        SendMessageA(hwnd, WM_INITMENUPOPUP, (WPARAM)hMenu, MAKELPARAM(0, system));
        if (!Snapshot(hMenu, &m))
            return Fail(ERROR_INVALID_MENU_HANDLE, FALSE);
    }
    if (m.items.empty()) {
        SetLastError(ERROR_SUCCESS);
        return FALSE;
    }
    Measured measured = MeasureOwnerDrawn(hwnd, m);
    SIZE s;
    PopupLayout(m, &s, &measured);
    POINT at{x, y};
    if (uFlags & TPM_CENTERALIGN)
        at.x -= s.cx / 2;
    else if (uFlags & TPM_RIGHTALIGN)
        at.x -= s.cx;
    if (uFlags & TPM_VCENTERALIGN)
        at.y -= s.cy / 2;
    else if (uFlags & TPM_BOTTOMALIGN)
        at.y -= s.cy;
    const RECT* avoid = lptpm ? &lptpm->rcExclude : nullptr;
    if (avoid) {
        RECT mine{at.x, at.y, at.x + s.cx, at.y + s.cy}, both;
        if (IntersectRect(&both, &mine, avoid)) {
            if (uFlags & TPM_VERTICAL)
                at.y = avoid->bottom;
            else
                at.x = avoid->right;
        }
    }
    at = KeepOnScreen(at, s, avoid, (uFlags & TPM_VERTICAL) != 0);
    HWND w = ShowPopup(t, hMenu, at, measured);
    if (!w)
        return FALSE;
    t.levels.push_back(Level{hMenu, w, -1, std::move(measured)});
    UINT cmd = Track(t);
    if (t.refused)
        return FALSE;
    SetLastError(ERROR_SUCCESS);
    *chosen = t.chosen ? cmd : 0;
    if (uFlags & TPM_RETURNCMD)
        return (BOOL)cmd;
    if (t.chosen && t.notify && IsWindow(hwnd))
        PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(cmd, 0), 0);
    return TRUE;
}

} // namespace marvane::user::menus

extern "C" {

BOOL WINAPI TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int x, int y, HWND hwnd, LPTPMPARAMS lptpm) {
    UINT chosen;
    return menus::TrackPopup(hMenu, uFlags, x, y, hwnd, lptpm, false, &chosen);
}

BOOL WINAPI TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd,
                           const RECT* prcRect) {
    (void)nReserved;
    (void)prcRect; // ignored, as documented
    return TrackPopupMenuEx(hMenu, uFlags, x, y, hWnd, nullptr);
}

BOOL WINAPI EndMenu(void) {
    HWND owner = nullptr;
    {
        Lock l(TreeLock());
        if (g_active) {
            g_active->done = true;
            owner = g_active->owner;
        }
    }
    if (owner)
        PostMessageA(owner, WM_NULL, 0, 0);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

} // extern "C"
