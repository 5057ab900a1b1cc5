// Dialog button helpers, FindWindowExA and deferred window positioning.
#include "win32/winhelpers.h"
#include "win32/errors.h"

#include <cstring>
#include <mutex>
#include <set>
#include <strings.h>
#include <vector>

// An HDWP is a pointer to one of these, so it may be dereferenced only after Live() is known to
// contain it.
struct MarvaneDeferredPositions {
    struct Entry {
        HWND hwnd, after;
        int x, y, cx, cy;
        UINT flags;
    };
    std::vector<Entry> entries;
};

namespace {

// Guards the Live() set and, while DeferWindowPos appends, the entries of the batch.
std::mutex g_lock;
// The set is allocated once and never freed, so it stays usable while static objects are being
// destroyed at exit.
std::set<HDWP>& Live() {
    static auto* s = new std::set<HDWP>;
    return *s;
}

// A null class or text matches anything. Class names compare without regard to case, window text
// compares exactly.
bool Matches(HWND h, LPCSTR cls, LPCSTR text) {
    if (cls) {
        char name[256];
        // An atom is a small integer in a pointer's place, so it is compared as a number; reading
        // it as a string would crash.
        if (IS_INTRESOURCE(cls)) {
            if (GetClassLongPtrA(h, GCW_ATOM) != (ULONG_PTR)(UINT_PTR)cls)
                return false;
        } else if (!GetClassNameA(h, name, sizeof name) || strcasecmp(name, cls) != 0) {
            return false;
        }
    }
    if (text) {
        int n = GetWindowTextLengthA(h);
        std::vector<char> buf(n + 1);
        GetWindowTextA(h, buf.data(), n + 1);
        if (std::strcmp(buf.data(), text) != 0)
            return false;
    }
    return true;
}

} // namespace

extern "C" {

MARVANE_API BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
    HWND b = GetDlgItem(hDlg, nIDButton);
    if (!b)
        return FALSE;
    SendMessageA(b, BM_SETCHECK, uCheck, 0);
    return TRUE;
}

MARVANE_API UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton) {
    HWND b = GetDlgItem(hDlg, nIDButton);
    return b ? static_cast<UINT>(SendMessageA(b, BM_GETCHECK, 0, 0)) : 0;
}

MARVANE_API BOOL WINAPI CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton,
                                         int nIDCheckButton) {
    if (!IsWindow(hDlg)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Both ends are included and ids without a control are skipped. With 10, 12 and 11, button 11
    // is checked while 10 and 12 are cleared; a check id outside the range clears them all.
    for (int id = nIDFirstButton; id <= nIDLastButton; ++id)
        if (HWND b = GetDlgItem(hDlg, id))
            SendMessageA(b, BM_SETCHECK, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

MARVANE_API HWND WINAPI FindWindowExA(HWND hWndParent, HWND hWndChildAfter, LPCSTR lpszClass,
                                      LPCSTR lpszWindow) {
    if (!hWndParent) {
        if (!hWndChildAfter)
            return FindWindowA(lpszClass, lpszWindow);
        for (HWND h = GetWindow(hWndChildAfter, GW_HWNDNEXT); h; h = GetWindow(h, GW_HWNDNEXT))
            if (Matches(h, lpszClass, lpszWindow))
                return h;
        // Clearing the last error lets a caller tell "no match" from the invalid handle case,
        // which also returns null.
        SetLastError(ERROR_SUCCESS);
        return nullptr;
    }
    if (!IsWindow(hWndParent) || (hWndChildAfter && GetParent(hWndChildAfter) != hWndParent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    HWND h =
        hWndChildAfter ? GetWindow(hWndChildAfter, GW_HWNDNEXT) : GetWindow(hWndParent, GW_CHILD);
    for (; h; h = GetWindow(h, GW_HWNDNEXT))
        if (Matches(h, lpszClass, lpszWindow))
            return h;
    SetLastError(ERROR_SUCCESS);
    return nullptr;
}

MARVANE_API HDWP WINAPI BeginDeferWindowPos(int nNumWindows) {
    if (nNumWindows < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* d = new MarvaneDeferredPositions;
    // This only sets capacity: zero is accepted and a batch may grow past the announced number.
    d->entries.reserve(static_cast<size_t>(nNumWindows));
    std::lock_guard<std::mutex> g(g_lock);
    Live().insert(d);
    return d;
}

MARVANE_API HDWP WINAPI DeferWindowPos(HDWP hWinPosInfo, HWND hWnd, HWND hWndInsertAfter, int x,
                                       int y, int cx, int cy, UINT uFlags) {
    std::lock_guard<std::mutex> g(g_lock);
    if (!Live().count(hWinPosInfo)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // One bad window discards the whole batch, so after this null return the old handle must not
    // be passed on to EndDeferWindowPos.
    if (!IsWindow(hWnd)) {
        Live().erase(hWinPosInfo);
        delete hWinPosInfo;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    hWinPosInfo->entries.push_back({hWnd, hWndInsertAfter, x, y, cx, cy, uFlags});
    return hWinPosInfo;
}

MARVANE_API BOOL WINAPI EndDeferWindowPos(HDWP hWinPosInfo) {
    {
        // Erasing under the lock claims the batch, so a second call with the same handle fails
        // instead of freeing it twice. The lock is released before windows move, because
        // SetWindowPos can run window procedures that call back into these functions and the mutex
        // is not recursive.
        std::lock_guard<std::mutex> g(g_lock);
        if (!Live().erase(hWinPosInfo)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    BOOL ok = TRUE;
    // Windows destroyed since they were queued are skipped without counting as failures. A failed
    // move makes the result FALSE, but the remaining entries are still applied.
    for (const auto& e : hWinPosInfo->entries)
        if (IsWindow(e.hwnd) && !SetWindowPos(e.hwnd, e.after, e.x, e.y, e.cx, e.cy, e.flags))
            ok = FALSE;
    delete hWinPosInfo;
    return ok;
}

} // extern "C"
