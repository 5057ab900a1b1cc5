// Threads: creation (running or suspended), exit codes, priorities.
//
// A thread handle names a Thread object that becomes signalled when the thread ends. Priorities
// map onto the Linux per-thread nice value; a value the process may not set is still remembered
// and reported.
#include "win32/kernel/exceptions_internal.h"
#include "win32/kernel/sync_objects.h"

#include "win32/errors.h"

#include <cerrno>
#include <climits>
#include <pthread.h>
#include <sys/resource.h>

namespace marvane::kernel {
namespace {

// The pseudo handle that names the calling thread.
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));

class Thread final : public Waitable {
public:
    bool IsReady(DWORD) const override { return ended; }
    bool Acquire(DWORD) override { return false; }

    LPTHREAD_START_ROUTINE start = nullptr;
    LPVOID parameter = nullptr;
    size_t stackSize = 0;
    DWORD suspendCount = 0;
    bool started = false;
    bool ended = false;
    DWORD exitCode = STILL_ACTIVE;
    DWORD tid = 0;
    int priority = THREAD_PRIORITY_NORMAL;
    std::shared_ptr<Thread> self; // keeps the object alive while the thread runs
};

// The Thread object of the calling thread, when this library created it.
thread_local Thread* t_current = nullptr;
// The remembered priority of a thread this library did not create.
thread_local int t_foreignPriority = THREAD_PRIORITY_NORMAL;

bool ValidPriority(int p) {
    return p == THREAD_PRIORITY_IDLE || p == THREAD_PRIORITY_TIME_CRITICAL ||
           (p >= THREAD_PRIORITY_LOWEST && p <= THREAD_PRIORITY_HIGHEST);
}

int NiceFor(int priority) {
    switch (priority) {
    case THREAD_PRIORITY_IDLE:
        return 19;
    case THREAD_PRIORITY_LOWEST:
        return 10;
    case THREAD_PRIORITY_BELOW_NORMAL:
        return 5;
    case THREAD_PRIORITY_ABOVE_NORMAL:
        return -5;
    case THREAD_PRIORITY_HIGHEST:
        return -10;
    case THREAD_PRIORITY_TIME_CRITICAL:
        return -20;
    default:
        return 0;
    }
}

// Best effort: raising above the process's limit is refused by Linux and ignored here.
void ApplyNice(DWORD tid, int priority) {
    if (tid != 0)
        (void)setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceFor(priority));
}

// Marks the thread ended when the start routine returns or ExitThread unwinds the stack.
struct EndGuard {
    Thread* t;
    ~EndGuard() {
        AbandonOwnedMutexes();
        std::shared_ptr<Thread> keep;
        {
            std::lock_guard<std::mutex> g(Sync().lock);
            t->ended = true;
            keep = std::move(t->self);
        }
        t_current = nullptr;
        Sync().changed.notify_all();
    }
};

void* Trampoline(void* arg) {
    Thread* t = static_cast<Thread*>(arg);
    t_current = t;
    PrepareThreadForFaults();
    int priority;
    {
        std::lock_guard<std::mutex> g(Sync().lock);
        t->tid = CurrentThreadId();
        priority = t->priority;
    }
    Sync().changed.notify_all(); // CreateThread may wait for the id
    if (priority != THREAD_PRIORITY_NORMAL)
        ApplyNice(t->tid, priority);
    EndGuard guard{t};
    DWORD code = t->start(t->parameter);
    std::lock_guard<std::mutex> g(Sync().lock);
    t->exitCode = code;
    return nullptr;
}

// Starts the thread's Linux thread; false (last error set) when Linux refuses.
bool Launch(const std::shared_ptr<Thread>& t) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (t->stackSize != 0) {
        size_t minimum = static_cast<size_t>(PTHREAD_STACK_MIN);
        size_t size = t->stackSize < minimum ? minimum : t->stackSize;
        pthread_attr_setstacksize(&attr, size);
    }
    t->self = t;
    pthread_t id;
    int r = pthread_create(&id, &attr, Trampoline, t.get());
    pthread_attr_destroy(&attr);
    if (r != 0) {
        t->self.reset();
        SetLastError(r == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : ERROR_GEN_FAILURE);
        return false;
    }
    return true;
}

std::shared_ptr<Thread> LookupThread(HANDLE h) {
    auto t = LookupHandleAs<Thread>(h);
    if (!t)
        SetLastError(ERROR_INVALID_HANDLE);
    return t;
}

} // namespace
} // namespace marvane::kernel

using namespace marvane::kernel;

extern "C" {

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize,
                           LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                           DWORD dwCreationFlags, LPDWORD lpThreadId) {
    if (!lpStartAddress) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto t = std::make_shared<Thread>();
    t->start = lpStartAddress;
    t->parameter = lpParameter;
    t->stackSize = dwStackSize;
    HANDLE h = NewHandle(t);
    if (dwCreationFlags & CREATE_SUSPENDED) {
        t->suspendCount = 1;
    } else {
        std::unique_lock<std::mutex> g(Sync().lock);
        t->started = true;
        if (!Launch(t)) {
            g.unlock();
            DWORD e = GetLastError();
            CloseKernelHandle(h);
            SetLastError(e);
            return nullptr;
        }
        // The id is known once the thread runs; wait for it so that it is never reported as 0.
        Sync().changed.wait(g, [&] { return t->tid != 0 || t->ended; });
    }
    if (lpThreadId) {
        std::lock_guard<std::mutex> g(Sync().lock);
        *lpThreadId = t->tid;
    }
    SetLastError(ERROR_SUCCESS);
    return h;
}

DWORD WINAPI ResumeThread(HANDLE hThread) {
    auto t = LookupThread(hThread);
    if (!t)
        return static_cast<DWORD>(-1);
    std::unique_lock<std::mutex> g(Sync().lock);
    DWORD previous = t->suspendCount;
    if (previous > 0 && --t->suspendCount == 0 && !t->started) {
        t->started = true;
        if (!Launch(t)) {
            t->started = false;
            t->suspendCount = previous;
            return static_cast<DWORD>(-1);
        }
        Sync().changed.wait(g, [&] { return t->tid != 0 || t->ended; });
    }
    SetLastError(ERROR_SUCCESS);
    return previous;
}

DWORD WINAPI SuspendThread(HANDLE hThread) {
    auto t = LookupThread(hThread);
    if (!t)
        return static_cast<DWORD>(-1);
    std::lock_guard<std::mutex> g(Sync().lock);
    // Only a thread that has not started yet can be held back.
    if (t->started) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return static_cast<DWORD>(-1);
    }
    if (t->suspendCount >= 127) { // MAXIMUM_SUSPEND_COUNT
        SetLastError(ERROR_TOO_MANY_POSTS);
        return static_cast<DWORD>(-1);
    }
    SetLastError(ERROR_SUCCESS);
    return t->suspendCount++;
}

BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
    auto t = LookupThread(hThread);
    if (!t)
        return FALSE;
    if (!lpExitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(Sync().lock);
    *lpExitCode = t->ended ? t->exitCode : STILL_ACTIVE;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

void WINAPI ExitThread(DWORD dwExitCode) {
    if (Thread* t = t_current) {
        std::lock_guard<std::mutex> g(Sync().lock);
        t->exitCode = dwExitCode;
    }
    SetLastError(ERROR_SUCCESS);
    pthread_exit(nullptr); // unwinds the stack; the end guard then marks the thread ended
}

BOOL WINAPI SetThreadPriority(HANDLE hThread, int nPriority) {
    if (!ValidPriority(nPriority)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD tid = 0;
    if (hThread == kCurrentThread) {
        if (Thread* t = t_current) {
            std::lock_guard<std::mutex> g(Sync().lock);
            t->priority = nPriority;
        } else {
            t_foreignPriority = nPriority;
        }
        tid = CurrentThreadId();
    } else {
        auto t = LookupThread(hThread);
        if (!t)
            return FALSE;
        std::lock_guard<std::mutex> g(Sync().lock);
        t->priority = nPriority;
        if (t->started && !t->ended)
            tid = t->tid; // 0 until the thread runs; the thread then applies it itself
    }
    ApplyNice(tid, nPriority);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

int WINAPI GetThreadPriority(HANDLE hThread) {
    if (hThread == kCurrentThread) {
        SetLastError(ERROR_SUCCESS);
        if (Thread* t = t_current) {
            std::lock_guard<std::mutex> g(Sync().lock);
            return t->priority;
        }
        return t_foreignPriority;
    }
    auto t = LookupThread(hThread);
    if (!t)
        return THREAD_PRIORITY_ERROR_RETURN;
    std::lock_guard<std::mutex> g(Sync().lock);
    SetLastError(ERROR_SUCCESS);
    return t->priority;
}

DWORD WINAPI GetThreadId(HANDLE hThread) {
    if (hThread == kCurrentThread) {
        SetLastError(ERROR_SUCCESS);
        return CurrentThreadId();
    }
    auto t = LookupThread(hThread);
    if (!t)
        return 0;
    std::lock_guard<std::mutex> g(Sync().lock);
    SetLastError(ERROR_SUCCESS);
    return t->tid;
}
}
