// TrackMouseEvent: leave and hover reports.
#include "user_internal.h"
#include "win32/mousetrack.h"
#include "win32/errors.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

namespace {

struct Track {
    DWORD flags = 0; // TME_HOVER, TME_LEAVE, TME_NONCLIENT
    DWORD hoverTime = 400;
    POINT anchor{};     // where the cursor started resting, client coordinates
    UINT_PTR timer = 0; // thread timer timing the hover
};

std::mutex g_lock;
std::map<HWND, Track>& Tracks() {
    static auto* t = new std::map<HWND, Track>;
    return *t;
}
std::map<UINT_PTR, HWND>& Timers() {
    static auto* t = new std::map<UINT_PTR, HWND>;
    return *t;
}

constexpr int kHoverSize = 4; // the hover rectangle: 4 by 4 pixels around the resting point

void CALLBACK HoverTimer(HWND, UINT, UINT_PTR id, DWORD);

// Starts (or restarts) the hover timing of a window (lock held).
void StartHover(HWND h, Track& t) {
    if (t.timer) {
        KillTimer(nullptr, t.timer);
        Timers().erase(t.timer);
    }
    t.timer = SetTimer(nullptr, 0, t.hoverTime, HoverTimer);
    if (t.timer)
        Timers()[t.timer] = h;
}

void StopHover(Track& t) {
    if (t.timer) {
        KillTimer(nullptr, t.timer);
        Timers().erase(t.timer);
        t.timer = 0;
    }
}

void CALLBACK HoverTimer(HWND, UINT, UINT_PTR id, DWORD) {
    HWND h;
    POINT at;
    bool nonClient;
    {
        std::lock_guard<std::mutex> g(g_lock);
        auto it = Timers().find(id);
        if (it == Timers().end()) {
            KillTimer(nullptr, id);
            return;
        }
        h = it->second;
        Track& t = Tracks()[h];
        StopHover(t);
        if (!(t.flags & TME_HOVER))
            return;
        t.flags &= ~TME_HOVER;
        at = t.anchor;
        nonClient = t.flags & TME_NONCLIENT;
        if (!(t.flags & TME_LEAVE))
            Tracks().erase(h);
    }
    if (nonClient) {
        POINT s = at;
        ClientToScreen(h, &s);
        PostMessageA(h, WM_NCMOUSEHOVER, HTCLIENT, MAKELPARAM((short)s.x, (short)s.y));
    } else {
        PostMessageA(h, WM_MOUSEHOVER, marvane::user::ThreadMouseKeys(),
                     MAKELPARAM((short)at.x, (short)at.y));
    }
}

// Where the cursor is: the window under it, whether in its client area, the client point.
void CursorOver(HWND* target, bool* client, POINT* pt) {
    POINT s;
    GetCursorPos(&s);
    *target = WindowFromPoint(s);
    *pt = s;
    *client = false;
    if (*target) {
        ScreenToClient(*target, pt);
        RECT r;
        GetClientRect(*target, &r);
        *client = PtInRect(&r, *pt) != FALSE;
    }
}

} // namespace

namespace marvane::user {

WPARAM ThreadMouseKeys() {
    WPARAM k = 0;
    if (GetKeyState(VK_LBUTTON) < 0)
        k |= MK_LBUTTON;
    if (GetKeyState(VK_RBUTTON) < 0)
        k |= MK_RBUTTON;
    if (GetKeyState(VK_MBUTTON) < 0)
        k |= MK_MBUTTON;
    if (GetKeyState(VK_SHIFT) < 0)
        k |= MK_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0)
        k |= MK_CONTROL;
    return k;
}

void MouseTrackMoved(HWND target, bool client, POINT clientPoint) {
    std::vector<std::pair<HWND, UINT>> leaves;
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (Tracks().empty())
            return;
        for (auto it = Tracks().begin(); it != Tracks().end();) {
            HWND h = it->first;
            Track& t = it->second;
            bool nc = t.flags & TME_NONCLIENT;
            bool inside = target == h && client != nc;
            if (!inside || !IsWindow(h)) {
                if ((t.flags & TME_LEAVE) && IsWindow(h))
                    leaves.push_back({h, nc ? WM_NCMOUSELEAVE : WM_MOUSELEAVE});
                StopHover(t);
                it = Tracks().erase(it); // leaving ends every request of the window
                continue;
            }
            if ((t.flags & TME_HOVER) && (std::abs(clientPoint.x - t.anchor.x) > kHoverSize / 2 ||
                                          std::abs(clientPoint.y - t.anchor.y) > kHoverSize / 2)) {
                t.anchor = clientPoint; // moved out of the hover rectangle: start again
                StartHover(h, t);
            }
            ++it;
        }
    }
    for (const auto& [h, m] : leaves)
        PostMessageA(h, m, 0, 0);
}

} // namespace marvane::user

extern "C" {

MARVANE_API BOOL WINAPI TrackMouseEvent(LPTRACKMOUSEEVENT e) {
    if (!e || e->cbSize != sizeof(TRACKMOUSEEVENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (e->dwFlags & TME_QUERY) {
        std::lock_guard<std::mutex> g(g_lock);
        for (auto& [h, t] : Tracks())
            if (!e->hwndTrack || h == e->hwndTrack) {
                e->dwFlags = t.flags;
                e->hwndTrack = h;
                e->dwHoverTime = t.hoverTime;
                return TRUE;
            }
        e->dwFlags = 0;
        e->hwndTrack = nullptr;
        return TRUE;
    }
    HWND h = e->hwndTrack;
    if (!IsWindow(h)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    DWORD kinds = e->dwFlags & (TME_HOVER | TME_LEAVE);
    bool nc = e->dwFlags & TME_NONCLIENT;
    if (e->dwFlags & TME_CANCEL) {
        std::lock_guard<std::mutex> g(g_lock);
        auto it = Tracks().find(h);
        if (it != Tracks().end()) {
            it->second.flags &= ~kinds;
            if (!(it->second.flags & TME_HOVER))
                StopHover(it->second);
            if (!(it->second.flags & (TME_HOVER | TME_LEAVE)))
                Tracks().erase(it);
        }
        return TRUE;
    }
    HWND target;
    bool client;
    POINT pt;
    CursorOver(&target, &client, &pt);
    if (target != h || client == nc) {
        // Not over the window now: a leave request is answered at once, a hover one dropped.
        if (kinds & TME_LEAVE)
            PostMessageA(h, nc ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0);
        return TRUE;
    }
    std::lock_guard<std::mutex> g(g_lock);
    Track& t = Tracks()[h];
    t.flags = (t.flags & (TME_HOVER | TME_LEAVE)) | kinds | (nc ? TME_NONCLIENT : 0);
    if (kinds & TME_HOVER) {
        t.hoverTime = e->dwHoverTime == HOVER_DEFAULT || e->dwHoverTime == 0 ? 400 : e->dwHoverTime;
        t.anchor = pt;
        StartHover(h, t);
    }
    return TRUE;
}

} // extern "C"
