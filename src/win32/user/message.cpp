// Message queues: sent messages (also across threads), posted messages, WM_QUIT, paints and
// timers driven by the tick count.
#include "user_internal.h"

#include "win32/process.h"
#include "win32/hooks.h"
#include "win32/sync.h"
#include "win32/time.h"

#include <algorithm>
#include <unistd.h>
#include <chrono>
#include <thread>
#include <unordered_map>

namespace marvane::user {

namespace {

struct Registry {
    std::mutex m;
    std::unordered_map<DWORD, std::weak_ptr<Queue>> queues;
};
Registry& Reg() {
    static auto* r = new Registry;
    return *r;
}

void EndOfThread(Queue& q);

struct QueueHolder {
    std::shared_ptr<Queue> q;
    ~QueueHolder() {
        if (!q)
            return;
        EndOfThread(*q);
        std::lock_guard<std::mutex> g(Reg().m);
        Reg().queues.erase(q->tid);
    }
};

thread_local QueueHolder t_queue;
thread_local int t_inSend = 0;

bool InRange(UINT m, UINT lo, UINT hi) {
    return (lo == 0 && hi == 0) || (m >= lo && m <= hi);
}

bool MatchesWindow(HWND filter, HWND h) {
    if (!filter || filter == h)
        return true;
    if (filter == (HWND)(LONG_PTR)-1)
        return h == nullptr;
    return IsChild(filter, h) != FALSE;
}

DWORD PackPos(POINT p) {
    return (DWORD)MAKELONG((short)p.x, (short)p.y);
}

// The posted message that carries ShowWindowAsync to the window's thread.
UINT ShowAsyncMessage() {
    static const UINT m = RegisterWindowMessageA("MarvaneShowWindowAsync");
    return m;
}

// A sent message through the window procedure, between the hooks that watch sent messages.
LRESULT CallSent(WNDPROC proc, HWND h, UINT m, WPARAM wp, LPARAM lp, bool fromThisThread) {
    if (!AnyHooks())
        return proc ? proc(h, m, wp, lp) : 0;
    CWPSTRUCT cwp{lp, wp, m, h};
    RunHooks(WH_CALLWNDPROC, HC_ACTION, fromThisThread, (LPARAM)&cwp);
    LRESULT r = proc ? proc(h, m, wp, lp) : 0;
    CWPRETSTRUCT ret{r, lp, wp, m, h};
    RunHooks(WH_CALLWNDPROCRET, HC_ACTION, fromThisThread, (LPARAM)&ret);
    return r;
}

LRESULT CallProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    WNDPROC proc;
    {
        Lock l(TreeLock());
        Wnd* w = Find(h);
        if (!w)
            return 0;
        proc = w->proc;
    }
    return CallSent(proc, h, m, wp, lp, false);
}

void Reply(const std::shared_ptr<SentMsg>& s, LRESULT r) {
    if (s->done)
        return;
    if (!s->wait) {
        s->done = true;
        return;
    }
    std::lock_guard<std::mutex> g(s->sender->m);
    s->result = r;
    s->done = true;
    s->sender->version++;
    s->sender->cv.notify_all();
}

// Takes one due timer of the queue as a WM_TIMER message.
bool TakeTimer(Queue& q, HWND filter, UINT lo, UINT hi, bool remove, MSG* out) {
    if (!InRange(WM_TIMER, lo, hi))
        return false;
    ULONGLONG now = GetTickCount64();
    std::lock_guard<std::mutex> g(q.m);
    Timer* best = nullptr;
    for (Timer& t : q.timers) {
        if (t.due <= now && MatchesWindow(filter, t.h) && (!best || t.due < best->due))
            best = &t;
    }
    if (!best)
        return false;
    *out = MSG{best->h, WM_TIMER, best->id, (LPARAM)best->proc, (DWORD)now, {}};
    if (remove)
        best->due = now + std::max<UINT>(best->period, 1);
    return true;
}

} // namespace

namespace {

// A thread that ends takes its windows with it (not the main thread, whose windows may belong
// to objects already gone at exit); messages still waiting for it are answered with 0.
void EndOfThread(Queue& q) {
    if ((pid_t)q.tid != getpid()) {
        for (;;) {
            HWND h = nullptr;
            {
                Lock l(TreeLock());
                for (Wnd* t : TopLevels())
                    if (t->tid == q.tid && !t->destroying) {
                        h = t->h;
                        break;
                    }
            }
            if (!h)
                break;
            DestroyWindow(h);
        }
    }
    std::deque<std::shared_ptr<SentMsg>> left;
    {
        std::lock_guard<std::mutex> g(q.m);
        left.swap(q.sent);
        q.timers.clear();
        q.posted.clear();
    }
    for (auto& s : left)
        Reply(s, 0);
}

} // namespace

std::shared_ptr<Queue> CurrentQueue() {
    if (!t_queue.q) {
        auto q = std::make_shared<Queue>();
        q->tid = GetCurrentThreadId();
        std::lock_guard<std::mutex> g(Reg().m);
        Reg().queues[q->tid] = q;
        t_queue.q = q;
    }
    return t_queue.q;
}

std::shared_ptr<Queue> QueueOfThread(DWORD tid) {
    std::lock_guard<std::mutex> g(Reg().m);
    auto it = Reg().queues.find(tid);
    return it == Reg().queues.end() ? nullptr : it->second.lock();
}

void Wake(Queue& q) {
    std::lock_guard<std::mutex> g(q.m);
    q.version++;
    q.cv.notify_all();
}

void PostTo(Queue& q, const MSG& m) {
    std::lock_guard<std::mutex> g(q.m);
    if (m.message == WM_MOUSEMOVE && !q.posted.empty() && q.posted.back().message == WM_MOUSEMOVE &&
        q.posted.back().hwnd == m.hwnd)
        q.posted.back() = m; // moves coalesce
    else
        q.posted.push_back(m);
    q.version++;
    q.cv.notify_all();
}

void PurgeWindow(Queue& q, HWND h) {
    std::lock_guard<std::mutex> g(q.m);
    q.posted.erase(
        std::remove_if(q.posted.begin(), q.posted.end(), [h](const MSG& m) { return m.hwnd == h; }),
        q.posted.end());
    q.timers.erase(
        std::remove_if(q.timers.begin(), q.timers.end(), [h](const Timer& t) { return t.h == h; }),
        q.timers.end());
}

void ProcessSent(Queue& q) {
    for (;;) {
        std::shared_ptr<SentMsg> s;
        {
            std::lock_guard<std::mutex> g(q.m);
            if (q.sent.empty())
                return;
            s = q.sent.front();
            q.sent.pop_front();
            q.handling.push_back(s);
        }
        t_inSend++;
        LRESULT r = CallProc(s->h, s->m, s->wp, s->lp);
        t_inSend--;
        {
            std::lock_guard<std::mutex> g(q.m);
            q.handling.erase(std::find(q.handling.begin(), q.handling.end(), s));
        }
        Reply(s, r);
    }
}

// Retrieves the next message without waiting. Sent messages are handled on the way.
bool PeekInternal(MSG* out, HWND filter, UINT lo, UINT hi, UINT flags) {
    auto q = CurrentQueue();
    q->looked = q->version.load();
    CaretBlink();
    FlashTick();
    ProcessSent(*q);
    bool remove = (flags & PM_REMOVE) != 0;
    {
        std::unique_lock<std::mutex> g(q->m);
        for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
            if (!InRange(it->message, lo, hi) || !MatchesWindow(filter, it->hwnd))
                continue;
            *out = *it;
            if (remove)
                q->posted.erase(it);
            q->lastTime = out->time;
            q->lastPos = PackPos(out->pt);
            g.unlock();
            if (remove)
                ActivateOnClick(*out);
            return true;
        }
        if (q->quit && InRange(WM_QUIT, lo, hi)) {
            *out = MSG{nullptr, WM_QUIT, (WPARAM)q->quitCode, 0, GetTickCount(), {}};
            if (remove)
                q->quit = false;
            return true;
        }
    }
    if (InRange(WM_PAINT, lo, hi)) {
        HWND p = FindPaintWindow(q->tid, filter);
        if (p) {
            *out = MSG{p, WM_PAINT, 0, 0, GetTickCount(), {}};
            return true;
        }
    }
    return TakeTimer(*q, filter, lo, hi, remove, out);
}

} // namespace marvane::user

using namespace marvane::user;

extern "C" {

LRESULT WINAPI SendMessageTimeoutA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags,
                                   UINT uTimeout, PDWORD_PTR lpdwResult) {
    (void)fuFlags;
    std::shared_ptr<Queue> target;
    WNDPROC proc;
    {
        Lock l(TreeLock());
        Wnd* w = FindOrFail(hWnd);
        if (!w)
            return 0;
        target = w->queue;
        proc = w->proc;
    }
    auto self = CurrentQueue();
    if (target == self) {
        SetLastError(ERROR_SUCCESS);
        LRESULT r = CallSent(proc, hWnd, Msg, wParam, lParam, true);
        if (lpdwResult)
            *lpdwResult = (DWORD_PTR)r;
        return TRUE;
    }
    auto s = std::make_shared<SentMsg>();
    s->h = hWnd;
    s->m = Msg;
    s->wp = wParam;
    s->lp = lParam;
    s->sender = self;
    {
        std::lock_guard<std::mutex> g(target->m);
        target->sent.push_back(s);
        target->version++;
        target->cv.notify_all();
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(uTimeout);
    for (;;) {
        // Messages sent to this thread while it waits are handled, so that two threads that
        // send to each other do not block.
        ProcessSent(*self);
        // A reply usually comes within microseconds: look a few times before sleeping.
        uint64_t seenVersion = self->version.load();
        for (int i = 0; i < 200 && !s->done.load() && self->version.load() == seenVersion; i++)
            std::this_thread::yield();
        std::unique_lock<std::mutex> g(self->m);
        if (s->done)
            break;
        if (!self->sent.empty())
            continue;
        if (uTimeout == INFINITE) {
            self->cv.wait(g);
        } else if (self->cv.wait_until(g, deadline) == std::cv_status::timeout && !s->done &&
                   self->sent.empty()) {
            s->wait = false; // the reply, if any, is dropped
            return Fail(ERROR_TIMEOUT, (LRESULT)0);
        }
    }
    if (lpdwResult)
        *lpdwResult = (DWORD_PTR)s->result;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (hWnd == HWND_BROADCAST) {
        std::vector<HWND> tops;
        {
            Lock l(TreeLock());
            for (Wnd* t : TopLevels())
                tops.push_back(t->h);
        }
        for (HWND h : tops)
            SendMessageA(h, Msg, wParam, lParam);
        return 0;
    }
    DWORD_PTR r = 0;
    if (!SendMessageTimeoutA(hWnd, Msg, wParam, lParam, SMTO_NORMAL, INFINITE, &r))
        return 0;
    return (LRESULT)r;
}

BOOL WINAPI SendNotifyMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<Queue> target;
    {
        Lock l(TreeLock());
        Wnd* w = FindOrFail(hWnd);
        if (!w)
            return FALSE;
        target = w->queue;
    }
    if (target == CurrentQueue()) {
        SendMessageA(hWnd, Msg, wParam, lParam);
        return TRUE;
    }
    auto s = std::make_shared<SentMsg>();
    s->h = hWnd;
    s->m = Msg;
    s->wp = wParam;
    s->lp = lParam;
    s->wait = false;
    {
        std::lock_guard<std::mutex> g(target->m);
        target->sent.push_back(s);
        target->version++;
        target->cv.notify_all();
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI InSendMessage(void) {
    return t_inSend > 0;
}

BOOL WINAPI ReplyMessage(LRESULT lResult) {
    auto q = CurrentQueue();
    std::shared_ptr<SentMsg> s;
    {
        std::lock_guard<std::mutex> g(q->m);
        if (q->handling.empty())
            return FALSE;
        s = q->handling.back();
    }
    if (s->done)
        return FALSE;
    Reply(s, lResult);
    return TRUE;
}

BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<Queue> q;
    if (hWnd == HWND_BROADCAST) {
        std::vector<HWND> tops;
        {
            Lock l(TreeLock());
            for (Wnd* t : TopLevels())
                tops.push_back(t->h);
        }
        for (HWND h : tops)
            PostMessageA(h, Msg, wParam, lParam);
        return TRUE;
    }
    if (!hWnd) {
        q = CurrentQueue();
    } else {
        Lock l(TreeLock());
        Wnd* w = FindOrFail(hWnd);
        if (!w)
            return FALSE;
        q = w->queue;
    }
    POINT pt;
    {
        Lock l(TreeLock());
        pt = Input().cursor;
    }
    PostTo(*q, MSG{hWnd, Msg, wParam, lParam, GetTickCount(), pt});
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI PostThreadMessageA(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
    auto q = idThread == GetCurrentThreadId() ? CurrentQueue() : QueueOfThread(idThread);
    if (!q)
        return Fail(ERROR_INVALID_THREAD_ID, FALSE);
    PostTo(*q, MSG{nullptr, Msg, wParam, lParam, GetTickCount(), {}});
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

void WINAPI PostQuitMessage(int nExitCode) {
    auto q = CurrentQueue();
    std::lock_guard<std::mutex> g(q->m);
    q->quit = true;
    q->quitCode = nExitCode;
    q->version++;
    q->cv.notify_all();
    SetLastError(ERROR_SUCCESS);
}

BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                         UINT wRemoveMsg) {
    if (!lpMsg)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    SetLastError(ERROR_SUCCESS);
    for (;;) {
        if (!PeekInternal(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg))
            return FALSE;
        if (!HookDropsMessage(*lpMsg, (wRemoveMsg & PM_REMOVE) != 0))
            return TRUE;
    }
}

BOOL WINAPI WaitMessage(void) {
    auto q = CurrentQueue();
    MSG m;
    for (;;) {
        uint64_t seen;
        {
            std::lock_guard<std::mutex> g(q->m);
            seen = q->version;
        }
        if (PeekInternal(&m, nullptr, 0, 0, PM_NOREMOVE))
            return TRUE;
        std::unique_lock<std::mutex> g(q->m);
        if (q->version != seen)
            continue;
        // Timers follow the tick count, which a test clock may move: look again soon.
        if (!q->timers.empty())
            q->cv.wait_for(g, std::chrono::milliseconds(2));
        else
            q->cv.wait_for(g, std::chrono::milliseconds(50));
    }
}

BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    if (!lpMsg)
        return Fail(ERROR_INVALID_PARAMETER, -1);
    auto q = CurrentQueue();
    for (;;) {
        uint64_t seen;
        {
            std::lock_guard<std::mutex> g(q->m);
            seen = q->version;
        }
        if (PeekInternal(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, PM_REMOVE)) {
            if (HookDropsMessage(*lpMsg, true))
                continue;
            SetLastError(ERROR_SUCCESS);
            return lpMsg->message != WM_QUIT;
        }
        for (int i = 0; i < 200 && q->version.load() == seen; i++)
            std::this_thread::yield();
        std::unique_lock<std::mutex> g(q->m);
        if (q->version != seen)
            continue;
        if (!q->timers.empty())
            q->cv.wait_for(g, std::chrono::milliseconds(2));
        else
            q->cv.wait_for(g, std::chrono::milliseconds(50));
    }
}

DWORD WINAPI GetQueueStatus(UINT flags) {
    auto q = CurrentQueue();
    DWORD s = 0;
    {
        std::lock_guard<std::mutex> g(q->m);
        for (const MSG& m : q->posted) {
            if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST)
                s |= QS_KEY;
            else if (m.message == WM_MOUSEMOVE)
                s |= QS_MOUSEMOVE;
            else if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST)
                s |= QS_MOUSEBUTTON;
            else
                s |= QS_POSTMESSAGE;
        }
        if (q->quit)
            s |= QS_POSTMESSAGE;
        if (!q->sent.empty())
            s |= QS_SENDMESSAGE;
        ULONGLONG now = GetTickCount64();
        for (const Timer& t : q->timers)
            if (t.due <= now)
                s |= QS_TIMER;
    }
    if (FindPaintWindow(q->tid, nullptr))
        s |= QS_PAINT;
    SetLastError(ERROR_SUCCESS);
    s &= flags;
    return (s << 16) | s;
}

DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD nCount, const HANDLE* pHandles, DWORD dwMilliseconds,
                                         DWORD dwWakeMask, DWORD dwFlags) {
    if ((nCount && !pHandles) || nCount >= MAXIMUM_WAIT_OBJECTS ||
        (dwFlags & ~(MWMO_WAITALL | MWMO_ALERTABLE | MWMO_INPUTAVAILABLE))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    auto q = CurrentQueue();
    bool all = (dwFlags & MWMO_WAITALL) != 0;
    ULONGLONG start = GetTickCount64();
    for (;;) {
        uint64_t seen = q->version;
        // the objects first: all of them with MWMO_WAITALL (then input as well), else any
        DWORD r = nCount ? WaitForMultipleObjects(nCount, pHandles, all, 0) : WAIT_TIMEOUT;
        if (r == WAIT_FAILED)
            return WAIT_FAILED;
        bool objects = r != WAIT_TIMEOUT;
        if (objects && !all)
            return r;
        // input of the asked kinds: new since the thread last looked, or any with
        // MWMO_INPUTAVAILABLE
        bool input = (GetQueueStatus(dwWakeMask) & 0xFFFF) != 0 &&
                     ((dwFlags & MWMO_INPUTAVAILABLE) || seen > q->looked);
        if (input && (!all || objects || nCount == 0))
            return WAIT_OBJECT_0 + nCount;
        ULONGLONG now = GetTickCount64();
        if (dwMilliseconds != INFINITE && now - start >= dwMilliseconds)
            return WAIT_TIMEOUT;
        // objects do not wake the queue: look again after a short wait
        std::unique_lock<std::mutex> g(q->m);
        if (q->version == seen)
            q->cv.wait_for(g, std::chrono::milliseconds(2));
    }
}

DWORD WINAPI MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll,
                                       DWORD dwMilliseconds, DWORD dwWakeMask) {
    return MsgWaitForMultipleObjectsEx(nCount, pHandles, dwMilliseconds, dwWakeMask,
                                       fWaitAll ? MWMO_WAITALL : 0);
}

DWORD WINAPI GetMessageTime(void) {
    return CurrentQueue()->lastTime;
}

DWORD WINAPI GetMessagePos(void) {
    return CurrentQueue()->lastPos;
}

BOOL WINAPI ShowWindowAsync(HWND hWnd, int nCmdShow) {
    DWORD tid = GetWindowThreadProcessId(hWnd, nullptr);
    if (!tid)
        return FALSE;
    if (tid == GetCurrentThreadId()) {
        ShowWindow(hWnd, nCmdShow);
        return TRUE;
    }
    return PostMessageA(hWnd, ShowAsyncMessage(), (WPARAM)nCmdShow, 0);
}

LRESULT WINAPI DispatchMessageA(const MSG* lpMsg) {
    if (!lpMsg)
        return Fail(ERROR_INVALID_PARAMETER, (LRESULT)0);
    if (lpMsg->message == ShowAsyncMessage() && lpMsg->hwnd) { // for the system, not the window
        ShowWindow(lpMsg->hwnd, (int)lpMsg->wParam);
        return 0;
    }
    if ((lpMsg->message == WM_TIMER) && lpMsg->lParam) {
        ((TIMERPROC)lpMsg->lParam)(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, GetTickCount());
        return 0;
    }
    if (!lpMsg->hwnd)
        return 0;
    WNDPROC proc;
    {
        Lock l(TreeLock());
        Wnd* w = FindOrFail(lpMsg->hwnd);
        if (!w)
            return 0;
        if (w->tid != GetCurrentThreadId())
            return Fail(ERROR_WINDOW_OF_OTHER_THREAD, (LRESULT)0);
        proc = w->proc;
    }
    SetLastError(ERROR_SUCCESS);
    LRESULT r = proc ? proc(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam) : 0;
    if (lpMsg->message == WM_PAINT) {
        // A window that paints nothing is validated so that it is not painted forever.
        Lock l(TreeLock());
        if (Wnd* w = Find(lpMsg->hwnd)) {
            w->internalPaint = false;
            if (w->ncPaint && w->update.Empty())
                w->ncPaint = false;
        }
    }
    return r;
}

UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
    std::shared_ptr<Queue> q;
    if (hWnd) {
        Lock l(TreeLock());
        Wnd* w = FindOrFail(hWnd);
        if (!w)
            return 0;
        q = w->queue;
    } else {
        q = CurrentQueue();
    }
    uElapse = std::clamp<UINT>(uElapse, 10, 0x7FFFFFFF);
    ULONGLONG due = GetTickCount64() + uElapse;
    std::lock_guard<std::mutex> g(q->m);
    if (!hWnd) {
        // Timers without a window get an identifier of their own.
        UINT_PTR id = nIDEvent;
        if (!id || std::none_of(q->timers.begin(), q->timers.end(),
                                [&](const Timer& t) { return !t.h && t.id == id; })) {
            static UINT_PTR next = 0x7000;
            id = id ? id : ++next;
        }
        for (Timer& t : q->timers)
            if (!t.h && t.id == id) {
                t = Timer{nullptr, id, uElapse, due, lpTimerFunc};
                q->version++;
                q->cv.notify_all();
                SetLastError(ERROR_SUCCESS);
                return id;
            }
        q->timers.push_back(Timer{nullptr, id, uElapse, due, lpTimerFunc});
        q->version++;
        q->cv.notify_all();
        SetLastError(ERROR_SUCCESS);
        return id;
    }
    for (Timer& t : q->timers)
        if (t.h == hWnd && t.id == nIDEvent) {
            t.period = uElapse;
            t.due = due;
            t.proc = lpTimerFunc;
            q->version++;
            q->cv.notify_all();
            SetLastError(ERROR_SUCCESS);
            return nIDEvent ? nIDEvent : 1;
        }
    q->timers.push_back(Timer{hWnd, nIDEvent, uElapse, due, lpTimerFunc});
    q->version++;
    q->cv.notify_all();
    SetLastError(ERROR_SUCCESS);
    return nIDEvent ? nIDEvent : 1;
}

BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
    std::shared_ptr<Queue> q;
    if (hWnd) {
        Lock l(TreeLock());
        Wnd* w = FindOrFail(hWnd);
        if (!w)
            return FALSE;
        q = w->queue;
    } else {
        q = CurrentQueue();
    }
    std::lock_guard<std::mutex> g(q->m);
    auto it = std::find_if(q->timers.begin(), q->timers.end(),
                           [&](const Timer& t) { return t.h == hWnd && t.id == uIDEvent; });
    if (it == q->timers.end())
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    q->timers.erase(it);
    // A WM_TIMER already taken from the queue is not recalled; none is left waiting.
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

int WINAPI MarvanePumpMessages(void) {
    int n = 0;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            PostQuitMessage((int)m.wParam);
            return -1;
        }
        TranslateMessage(&m);
        DispatchMessageA(&m);
        n++;
    }
    return n;
}

} // extern "C"
