// Flashing: a window's caption takes the look of the other activation state and back, and the
// display is asked to draw attention to the window (its task bar entry). Timed flashing runs on
// the tick count of the window's thread as it looks at its queue, like the caret's blinking.
#include "user_internal.h"
#include "win32/layered.h"
#include "win32/sysinfo.h"
#include "win32/time.h"

#include "../backend/backend.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <map>
#include <signal.h>

namespace marvane::user {

namespace {

struct Flash {
    DWORD tid = 0;
    DWORD flags = 0;
    UINT steps = 0; // changes of look left (two a flash); unused with FLASHW_TIMER
    DWORD period = 0;
    ULONGLONG next = 0;
    bool trayOnly =
        false; // the count is done; the task bar entry asks until the window is in front
};

std::mutex& FlashLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}
std::map<HWND, Flash>& Flashes() {
    static auto* m = new std::map<HWND, Flash>;
    return *m;
}
// How many windows flash, kept with the table (lock held), so that a thread looking at its
// queue passes by without the lock while none does.
std::atomic<size_t> g_flashing{0};
void Counted() {
    g_flashing.store(Flashes().size(), std::memory_order_release);
}

// Whether the caption is drawn active now (lock held).
bool DrawnActive(const Wnd* w) {
    return (Input().active == Root(const_cast<Wnd*>(w))->h) != w->flashInverted;
}

void RedrawCaption(HWND h) {
    RedrawWindow(h, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
}

// Sets the caption's look and the urgency; redraws and tells the display what changed.
void Apply(HWND h, int inverted, int urgent) {
    bool redraw = false, tell = false;
    {
        Lock l(TreeLock());
        Wnd* w = Find(h);
        if (!w)
            return;
        if (inverted >= 0 && w->flashInverted != (inverted != 0)) {
            w->flashInverted = inverted != 0;
            redraw = true;
        }
        if (urgent >= 0 && !w->parent && w->urgent != (urgent != 0)) {
            w->urgent = urgent != 0;
            tell = true;
        }
    }
    if (redraw)
        RedrawCaption(h);
    if (tell)
        marvane::backend::Current().TopUrgencyChanged(h, urgent != 0);
}

bool IsForeground(HWND h) {
    Lock l(TreeLock());
    Wnd* w = Find(h);
    return w && Input().active == Root(w)->h;
}

std::atomic<bool> g_foregroundLocked{false};

} // namespace

bool ForegroundLocked() {
    return g_foregroundLocked.load();
}

void ForegroundUnlock() {
    g_foregroundLocked.store(false);
}

void FlashTick() {
    if (g_flashing.load(std::memory_order_acquire) == 0)
        return;
    DWORD tid = GetCurrentThreadId();
    ULONGLONG now = GetTickCount64();
    struct Step {
        HWND h;
        int inverted, urgent;
    };
    std::vector<Step> steps;
    {
        std::lock_guard<std::mutex> g(FlashLock());
        auto& all = Flashes();
        for (auto it = all.begin(); it != all.end();) {
            HWND h = it->first;
            Flash& f = it->second;
            if (f.tid != tid) {
                ++it;
                continue;
            }
            if (!IsWindow(h)) {
                it = all.erase(it);
                continue;
            }
            bool front = IsForeground(h);
            if (f.trayOnly) {
                if (front) {
                    steps.push_back({h, -1, 0});
                    it = all.erase(it);
                } else {
                    ++it;
                }
                continue;
            }
            if ((f.flags & FLASHW_TIMERNOFG) == FLASHW_TIMERNOFG && front) {
                steps.push_back({h, 0, 0});
                it = all.erase(it);
                continue;
            }
            if (now < f.next) {
                ++it;
                continue;
            }
            bool timed = (f.flags & FLASHW_TIMER) != 0;
            if (!timed && f.steps == 0) {
                // The count is done: the caption is back; the task bar entry goes on asking
                // until the window comes to the front.
                bool tray = (f.flags & FLASHW_TRAY) && !front;
                steps.push_back({h, 0, tray ? -1 : 0});
                if (tray) {
                    f.trayOnly = true;
                    ++it;
                } else {
                    it = all.erase(it);
                }
                continue;
            }
            bool inverted;
            {
                Lock l(TreeLock());
                Wnd* w = Find(h);
                inverted = w && w->flashInverted;
            }
            steps.push_back(
                {h, (f.flags & FLASHW_CAPTION) ? !inverted : -1, (f.flags & FLASHW_TRAY) ? 1 : -1});
            if (!timed)
                f.steps--;
            f.next = now + f.period;
            ++it;
        }
        Counted();
    }
    for (const Step& s : steps)
        Apply(s.h, s.inverted, s.urgent);
}

} // namespace marvane::user

using namespace marvane::user;

extern "C" {

BOOL WINAPI FlashWindow(HWND hWnd, BOOL bInvert) {
    bool before, front;
    {
        Lock l(TreeLock());
        Wnd* w = FindOrFail(hWnd);
        if (!w)
            return FALSE;
        before = DrawnActive(w);
        front = Input().active == Root(w)->h;
    }
    bool inverted;
    {
        Lock l(TreeLock());
        Wnd* w = Find(hWnd);
        inverted = bInvert ? !w->flashInverted : false;
    }
    Apply(hWnd, inverted, inverted && !front);
    SetLastError(ERROR_SUCCESS);
    return before;
}

BOOL WINAPI FlashWindowEx(PFLASHWINFO pfwi) {
    if (!pfwi || pfwi->cbSize != sizeof(FLASHWINFO))
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    HWND h = pfwi->hwnd;
    bool before;
    DWORD tid;
    {
        Lock l(TreeLock());
        Wnd* w = FindOrFail(h);
        if (!w)
            return FALSE;
        before = DrawnActive(w);
        tid = w->tid;
    }
    DWORD flags = pfwi->dwFlags & (FLASHW_ALL | FLASHW_TIMERNOFG);
    {
        std::lock_guard<std::mutex> g(FlashLock());
        Flashes().erase(h);
        Counted();
    }
    if (flags == FLASHW_STOP || !(flags & FLASHW_ALL)) {
        Apply(h, 0, 0);
        SetLastError(ERROR_SUCCESS);
        return before;
    }
    Flash f;
    f.tid = tid;
    f.flags = flags;
    f.period = pfwi->dwTimeout ? pfwi->dwTimeout : GetCaretBlinkTime();
    if (f.period == INFINITE || f.period == 0)
        f.period = 500;
    // The first change of look is now; a flash is two of them.
    f.steps = pfwi->uCount > 0x7FFFFFFF ? 0xFFFFFFFF : pfwi->uCount * 2;
    bool timed = (flags & FLASHW_TIMER) != 0;
    if (!timed && f.steps == 0) {
        Apply(h, (flags & FLASHW_CAPTION) ? 0 : -1, (flags & FLASHW_TRAY) ? 0 : -1);
        SetLastError(ERROR_SUCCESS);
        return before;
    }
    // The caption starts from its own look; a task bar entry that is not flashed stops asking.
    Apply(h, 0, (flags & FLASHW_TRAY) ? -1 : 0);
    {
        std::lock_guard<std::mutex> g(FlashLock());
        f.next = 0;
        Flashes()[h] = f;
        Counted();
    }
    if (tid == GetCurrentThreadId())
        FlashTick();
    else if (auto q = QueueOfThread(tid))
        Wake(*q);
    SetLastError(ERROR_SUCCESS);
    return before;
}

BOOL WINAPI AllowSetForegroundWindow(DWORD dwProcessId) {
    if (dwProcessId != ASFW_ANY && (dwProcessId == 0 || dwProcessId > (DWORD)INT_MAX ||
                                    (kill((pid_t)dwProcessId, 0) != 0 && errno != EPERM)))
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    if (ForegroundLocked())
        return Fail(ERROR_ACCESS_DENIED, FALSE);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI LockSetForegroundWindow(UINT uLockCode) {
    if (uLockCode != LSFW_LOCK && uLockCode != LSFW_UNLOCK)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    g_foregroundLocked.store(uLockCode == LSFW_LOCK);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI MarvaneDisplayWindowUrgent(HWND hWnd) {
    if (!IsWindow(hWnd))
        return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    SetLastError(ERROR_SUCCESS);
    return marvane::backend::Current().TopUrgent(GetAncestor(hWnd, GA_ROOT));
}

} // extern "C"
