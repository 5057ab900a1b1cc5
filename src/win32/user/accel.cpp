// Accelerator tables: creation, the ACCELERATORS resource form and key translation.
#include "menu_internal.h"

#include "win32/resources.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

using namespace marvane::user;

namespace {

// The map owns the entries and the handle is only a key into it, so an unknown or destroyed handle
// is found by a failed lookup and no pointer is followed.
struct Tables {
    std::mutex m;
    std::map<uintptr_t, std::vector<ACCEL>> tables;
    uintptr_t next = 0x3000008;
};

Tables& T() {
    static auto* t = new Tables;
    return *t;
}

// next moves on by 8 for each table and is not turned back when one is destroyed, so an old handle
// does not soon come to mean a newer table.
HACCEL Store(std::vector<ACCEL> entries) {
    std::lock_guard<std::mutex> g(T().m);
    HACCEL h = (HACCEL)T().next;
    T().next += 8;
    T().tables[(uintptr_t)h] = std::move(entries);
    SetLastError(ERROR_SUCCESS);
    return h;
}

// Hands out a copy, so callers work on the entries without the lock. TranslateAcceleratorA needs
// this: it sends messages, and a window procedure may create or destroy tables meanwhile.
bool Entries(HACCEL h, std::vector<ACCEL>* out) {
    std::lock_guard<std::mutex> g(T().m);
    auto it = T().tables.find((uintptr_t)h);
    if (it == T().tables.end())
        return false;
    *out = it->second;
    return true;
}

// The high bit of GetKeyState tells that the key is down; the low bit is only the toggle state.
bool Down(int vk) {
    return (GetKeyState(vk) & 0x8000) != 0;
}

// Sends WM_INITMENU and WM_INITMENUPOPUP for the menu item of cmd, as if the menu were opened,
// and tells whether the item (when there is one) is enabled.
bool PrepareMenuItem(HWND h, WORD cmd) {
    HMENU bar = GetMenu(h);
    // Without a menu bar, or with a command that is not in the menu, nothing can disable the
    // command, so the answer is true.
    if (!bar)
        return true;
    HMENU holder = nullptr, parent = nullptr;
    int posInParent = 0;
    {
        // The lock covers only the walk through the menus. It is released at the end of this
        // block, before any message is sent.
        Lock l(TreeLock());
        menus::Menu* m;
        int pos;
        if (!menus::Locate(bar, cmd, false, &m, &pos))
            return true;
        holder = m->h;
        // where the holding menu hangs in the bar or in its parent pop-up
        std::vector<HMENU> todo{bar};
        // Searches the menus from the bar down for the item whose pop-up is holder. If the item
        // sits in the bar itself, parent stays null and only WM_INITMENU is sent.
        while (!todo.empty() && !parent) {
            menus::Menu* p = menus::Find(todo.back());
            todo.pop_back();
            if (!p)
                continue;
            for (size_t i = 0; i < p->items.size(); i++) {
                if (p->items[i].sub == holder) {
                    parent = p->h;
                    posInParent = (int)i;
                    break;
                }
                if (p->items[i].sub)
                    todo.push_back(p->items[i].sub);
            }
        }
    }
    // A disabled window or an active mouse capture suppresses the messages, but the item's state
    // is still checked below.
    if (IsWindowEnabled(h) && !GetCapture()) {
        SendMessageA(h, WM_INITMENU, (WPARAM)bar, 0);
        if (parent)
            SendMessageA(h, WM_INITMENUPOPUP, (WPARAM)holder, MAKELPARAM(posInParent, FALSE));
    }
    // Read only after the messages, because programs commonly enable or grey their items while
    // handling them. A result of -1 means that the item is not there, which counts as enabled.
    UINT state = GetMenuState(bar, cmd, MF_BYCOMMAND);
    return state == (UINT)-1 || !(state & (MF_GRAYED | MF_DISABLED));
}

} // namespace

extern "C" {

HACCEL WINAPI CreateAcceleratorTableA(LPACCEL paccel, int cAccel) {
    if (!paccel || cAccel <= 0)
        return Fail(ERROR_INVALID_PARAMETER, (HACCEL) nullptr);
    std::vector<ACCEL> v(paccel, paccel + cAccel);
    // Only the five known flags are kept, so other bits in the caller's entries do not come back
    // through CopyAcceleratorTableA.
    for (ACCEL& a : v)
        a.fVirt &= FVIRTKEY | FNOINVERT | FSHIFT | FCONTROL | FALT;
    return Store(std::move(v));
}

BOOL WINAPI DestroyAcceleratorTable(HACCEL hAccel) {
    std::lock_guard<std::mutex> g(T().m);
    if (!T().tables.erase((uintptr_t)hAccel))
        return Fail(ERROR_INVALID_ACCEL_HANDLE, FALSE);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

int WINAPI CopyAcceleratorTableA(HACCEL hAccelSrc, LPACCEL lpAccelDst, int cAccelEntries) {
    std::vector<ACCEL> v;
    if (!Entries(hAccelSrc, &v))
        return Fail(ERROR_INVALID_ACCEL_HANDLE, 0);
    SetLastError(ERROR_SUCCESS);
    // A null destination asks for the number of entries. Otherwise the smaller of the two counts
    // is copied, and a negative count copies nothing and returns 0.
    if (!lpAccelDst)
        return (int)v.size();
    int n = std::min<int>(cAccelEntries, (int)v.size());
    for (int i = 0; i < n; i++)
        lpAccelDst[i] = v[i];
    return std::max(n, 0);
}

HACCEL WINAPI LoadAcceleratorsA(HINSTANCE hInstance, LPCSTR lpTableName) {
    if (!lpTableName)
        return Fail(ERROR_INVALID_PARAMETER, (HACCEL) nullptr);
    HRSRC res = FindResourceA((HMODULE)hInstance, lpTableName, RT_ACCELERATOR);
    if (!res)
        return nullptr;
    HGLOBAL g = LoadResource((HMODULE)hInstance, res);
    const uint8_t* p = g ? static_cast<const uint8_t*>(LockResource(g)) : nullptr;
    DWORD size = SizeofResource((HMODULE)hInstance, res);
    if (!p)
        return Fail(ERROR_RESOURCE_DATA_NOT_FOUND, (HACCEL) nullptr);
    // Entries of 8 bytes: flags, key, command, padding; the last one has flag 0x80.
    std::vector<ACCEL> v;
    // An incomplete entry at the end is not read, and the data's size ends the loop even if no
    // entry carries the end flag. The entry with that flag is itself stored, without the flag.
    for (DWORD off = 0; off + 8 <= size; off += 8) {
        WORD f, key, cmd;
        // Copied byte by byte, so the resource data need not be aligned for a WORD.
        std::memcpy(&f, p + off, 2);
        std::memcpy(&key, p + off + 2, 2);
        std::memcpy(&cmd, p + off + 4, 2);
        v.push_back(ACCEL{(BYTE)(f & (FVIRTKEY | FNOINVERT | FSHIFT | FCONTROL | FALT)), key, cmd});
        if (f & 0x80)
            break;
    }
    if (v.empty())
        return Fail(ERROR_INVALID_DATA, (HACCEL) nullptr);
    return Store(std::move(v));
}

int WINAPI TranslateAcceleratorA(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg) {
    if (!lpMsg)
        return Fail(ERROR_INVALID_PARAMETER, 0);
    std::vector<ACCEL> v;
    if (!Entries(hAccTable, &v))
        return Fail(ERROR_INVALID_ACCEL_HANDLE, 0);
    if (!IsWindow(hWnd))
        return Fail(ERROR_INVALID_WINDOW_HANDLE, 0);
    UINT m = lpMsg->message;
    bool key = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
    bool chr = m == WM_CHAR || m == WM_SYSCHAR;
    // Cleared before the search, so a return of 0 with no error means that nothing matched, unlike
    // the failures above.
    SetLastError(ERROR_SUCCESS);
    if (!key && !chr)
        return 0;
    bool shift = Down(VK_SHIFT), ctrl = Down(VK_CONTROL);
    // For a character message the Alt state comes from bit 29 of lParam, which was set when the
    // key was pressed; for a key message it is asked from the keyboard state.
    bool alt = key ? Down(VK_MENU) : (lpMsg->lParam & (1 << 29)) != 0;
    for (const ACCEL& a : v) {
        bool virt = (a.fVirt & FVIRTKEY) != 0;
        // Virtual-key entries match only key-down messages and the others only characters. An
        // entry for S with FVIRTKEY and FCONTROL matches wParam 0x53 while Ctrl is down and Shift
        // and Alt are up.
        if (virt != key || a.key != (WORD)lpMsg->wParam)
            continue;
        if (((a.fVirt & FALT) != 0) != alt)
            continue;
        // The modifiers must match exactly, so an extra Shift prevents a match. Character entries
        // skip this test, because Shift and Ctrl have already shaped the character.
        if (virt && (((a.fVirt & FSHIFT) != 0) != shift || ((a.fVirt & FCONTROL) != 0) != ctrl))
            continue;
        menus::CancelAltTap();
        // A disabled menu item takes the key without a command.
        if (PrepareMenuItem(hWnd, a.cmd))
            SendMessageA(hWnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        // The first matching entry ends the search. The result is 1 even when the item is
        // disabled, so the message loop does not also dispatch the key as ordinary input.
        return 1;
    }
    return 0;
}

} // extern "C"
