// Framework threads: both forms of AfxBeginThread, CreateThread, suspension, priorities,
// auto-delete, AfxEndThread and AfxGetThread, on real threads.
#include "framework/framework.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <sys/resource.h>
#include <vector>

// Dynamic but not creatable, and creatable but not a thread.
class ThreadTestNotCreatable : public CWinThread {
    DECLARE_DYNAMIC(ThreadTestNotCreatable)
};
IMPLEMENT_DYNAMIC(ThreadTestNotCreatable, CWinThread)
class ThreadTestNotAThread : public CObject {
    DECLARE_DYNCREATE(ThreadTestNotAThread)
};
IMPLEMENT_DYNCREATE(ThreadTestNotAThread, CObject)

namespace {

// A second handle on the thread, so that its end can be awaited after the object is gone.
HANDLE KeepHandle(CWinThread* thread) {
    HANDLE copy = nullptr;
    EXPECT_TRUE(DuplicateHandle(GetCurrentProcess(), thread->m_hThread, GetCurrentProcess(), &copy,
                                0, FALSE, DUPLICATE_SAME_ACCESS));
    return copy;
}

// Waits (bounded) for the thread's end and gives its exit code.
DWORD AwaitEnd(HANDLE h) {
    EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(h, &code));
    CloseHandle(h);
    return code;
}

struct WorkerSeen {
    std::atomic<int> calls{0};
    std::atomic<DWORD> tid{0};
    std::atomic<CWinThread*> current{nullptr};
    std::atomic<int> priority{THREAD_PRIORITY_ERROR_RETURN};
    std::atomic<int> nice{100};
    std::atomic<size_t> stack{0};
};

UINT Worker(LPVOID p) {
    auto* seen = static_cast<WorkerSeen*>(p);
    seen->tid = GetCurrentThreadId();
    seen->current = AfxGetThread();
    seen->priority = GetThreadPriority(GetCurrentThread());
    errno = 0;
    seen->nice = getpriority(PRIO_PROCESS, static_cast<id_t>(GetCurrentThreadId()));
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        size_t size = 0;
        pthread_attr_getstacksize(&attr, &size);
        seen->stack = size;
        pthread_attr_destroy(&attr);
    }
    ++seen->calls;
    return 7;
}

// Records what the framework called on a thread class.
struct Trace {
    std::atomic<int> init{0}, run{0}, exit{0}, destroyed{0};
    std::atomic<CWinThread*> current{nullptr};
    std::atomic<bool> initResult{true};
    std::atomic<bool> endInRun{false};
};
Trace g_trace;

class TracedThread : public CWinThread {
    DECLARE_DYNCREATE(TracedThread)
public:
    ~TracedThread() override { ++g_trace.destroyed; }
    BOOL InitInstance() override {
        ++g_trace.init;
        g_trace.current = AfxGetThread();
        return g_trace.initResult ? TRUE : FALSE;
    }
    int Run() override {
        ++g_trace.run;
        if (g_trace.endInRun)
            AfxEndThread(99);
        return 11;
    }
    int ExitInstance() override {
        ++g_trace.exit;
        return 22;
    }
};
IMPLEMENT_DYNCREATE(TracedThread, CWinThread)

// A thread with a message loop: WM_APP adds its wParam; with wParam 0 it quits with lParam.
std::atomic<int> g_loopSum{0};
std::atomic<CWinThread*> g_loopCurrent{nullptr};

class LoopThread : public CWinThread {
    DECLARE_DYNCREATE(LoopThread)
public:
    BOOL InitInstance() override { return TRUE; }
    BOOL PreTranslateMessage(MSG* pMsg) override {
        if (pMsg->message != WM_APP)
            return CWinThread::PreTranslateMessage(pMsg);
        g_loopCurrent = AfxGetThread();
        if (pMsg->wParam == 0)
            PostQuitMessage(static_cast<int>(pMsg->lParam));
        g_loopSum += static_cast<int>(pMsg->wParam);
        return TRUE;
    }
};
IMPLEMENT_DYNCREATE(LoopThread, CWinThread)

void ResetTrace() {
    g_trace.init = g_trace.run = g_trace.exit = g_trace.destroyed = 0;
    g_trace.current = nullptr;
    g_trace.initResult = true;
    g_trace.endInRun = false;
}

TEST(FrameworkThread, WorkerFormRunsTheFunctionAndDeletesItsObject) {
    WorkerSeen seen;
    CWinThread* t = AfxBeginThread(Worker, &seen, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->m_bAutoDelete);
    EXPECT_NE(t->m_hThread, nullptr);
    EXPECT_EQ(static_cast<HANDLE>(*t), t->m_hThread);
    DWORD id = t->m_nThreadID;
    EXPECT_NE(id, 0u);
    EXPECT_EQ(t->m_pThreadParams, &seen);
    HANDLE h = KeepHandle(t);
    EXPECT_EQ(t->ResumeThread(), 1u);
    EXPECT_EQ(AwaitEnd(h), 7u); // the function's result is the exit code
    EXPECT_EQ(seen.calls.load(), 1);
    EXPECT_EQ(seen.tid.load(), id);
    EXPECT_NE(seen.tid.load(), GetCurrentThreadId());
    EXPECT_EQ(seen.current.load(), t); // AfxGetThread on the thread: its own object
    // Not a framework thread: the application object.
    EXPECT_EQ(AfxGetThread(), static_cast<CWinThread*>(AfxGetApp()));
}

TEST(FrameworkThread, WorkerKeptWhenAutoDeleteIsCleared) {
    WorkerSeen seen;
    CWinThread* t = AfxBeginThread(Worker, &seen, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(t, nullptr);
    t->m_bAutoDelete = FALSE;
    t->ResumeThread();
    ASSERT_EQ(WaitForSingleObject(t->m_hThread, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t->m_hThread, &code));
    EXPECT_EQ(code, 7u);
    delete t; // the handle is closed with the object
}

TEST(FrameworkThread, ClassFormCallsInitInstanceThenRunOrExitInstance) {
    struct Case {
        bool initResult;
        int run, exit;
        DWORD code;
    };
    const Case cases[] = {{true, 1, 0, 11}, {false, 0, 1, 22}};
    for (const auto& c : cases) {
        ResetTrace();
        g_trace.initResult = c.initResult;
        CWinThread* t = AfxBeginThread(RUNTIME_CLASS(TracedThread), THREAD_PRIORITY_NORMAL, 0,
                                       CREATE_SUSPENDED);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->IsKindOf(RUNTIME_CLASS(TracedThread)));
        EXPECT_EQ(t->m_pThreadParams, nullptr);
        HANDLE h = KeepHandle(t);
        EXPECT_EQ(g_trace.init.load(), 0); // suspended: nothing ran
        t->ResumeThread();
        EXPECT_EQ(AwaitEnd(h), c.code) << c.initResult;
        EXPECT_EQ(g_trace.init.load(), 1);
        EXPECT_EQ(g_trace.run.load(), c.run);
        EXPECT_EQ(g_trace.exit.load(), c.exit);
        EXPECT_EQ(g_trace.current.load(), t);
        EXPECT_EQ(g_trace.destroyed.load(), 1); // auto-delete
    }
}

TEST(FrameworkThread, UserInterfaceThreadRunsItsMessageLoopUntilQuit) {
    g_loopSum = 0;
    g_loopCurrent = nullptr;
    CWinThread* t =
        AfxBeginThread(RUNTIME_CLASS(LoopThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(t, nullptr);
    HANDLE h = KeepHandle(t);
    // The queue exists before the thread first runs.
    EXPECT_TRUE(t->PostThreadMessage(WM_APP, 5, 0));
    EXPECT_TRUE(t->PostThreadMessage(WM_APP, 6, 0));
    EXPECT_TRUE(t->PostThreadMessage(WM_APP, 0, 42));
    t->ResumeThread();
    EXPECT_EQ(AwaitEnd(h), 42u); // Run: the loop's WM_QUIT code through ExitInstance
    EXPECT_EQ(g_loopSum.load(), 11);
    EXPECT_EQ(g_loopCurrent.load(), t);
    // The queue went with the thread.
    SetLastError(0);
    EXPECT_FALSE(PostThreadMessageA(GetThreadId(h), WM_APP, 1, 0));
}

TEST(FrameworkThread, ClassFormRefusesClassesThatAreNotCreatableThreads) {
    SetLastError(0);
    EXPECT_EQ(AfxBeginThread(RUNTIME_CLASS(ThreadTestNotCreatable)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(AfxBeginThread(RUNTIME_CLASS(ThreadTestNotAThread)), nullptr);
    EXPECT_EQ(AfxBeginThread(static_cast<CRuntimeClass*>(nullptr)), nullptr);
    EXPECT_EQ(AfxBeginThread(static_cast<AFX_THREADPROC>(nullptr), nullptr), nullptr);
}

TEST(FrameworkThread, AfxEndThreadEndsTheThreadWithItsCode) {
    ResetTrace();
    g_trace.endInRun = true;
    CWinThread* t =
        AfxBeginThread(RUNTIME_CLASS(TracedThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(t, nullptr);
    HANDLE h = KeepHandle(t);
    t->ResumeThread();
    EXPECT_EQ(AwaitEnd(h), 99u);
    EXPECT_EQ(g_trace.run.load(), 1);
    EXPECT_EQ(g_trace.exit.load(), 0); // Run did not return
    EXPECT_EQ(g_trace.destroyed.load(), 1);

    // bDelete FALSE keeps the object.
    static std::atomic<bool> after{false};
    CWinThread* kept = AfxBeginThread(
        [](LPVOID) -> UINT {
            AfxEndThread(5, FALSE);
            after = true; // never reached
            return 0;
        },
        nullptr, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(kept, nullptr);
    kept->ResumeThread();
    ASSERT_EQ(WaitForSingleObject(kept->m_hThread, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(kept->m_hThread, &code));
    EXPECT_EQ(code, 5u);
    EXPECT_FALSE(after.load());
    delete kept;
}

TEST(FrameworkThread, SuspendCountHoldsTheStart) {
    WorkerSeen seen;
    CWinThread* t = AfxBeginThread(Worker, &seen, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(t, nullptr);
    HANDLE h = KeepHandle(t);
    EXPECT_EQ(t->SuspendThread(), 1u);
    EXPECT_EQ(t->ResumeThread(), 2u);
    EXPECT_EQ(WaitForSingleObject(h, 30), WAIT_TIMEOUT); // still held at 1
    EXPECT_EQ(seen.calls.load(), 0);
    EXPECT_EQ(t->ResumeThread(), 1u);
    EXPECT_EQ(AwaitEnd(h), 7u);
    EXPECT_EQ(seen.calls.load(), 1);
}

TEST(FrameworkThread, PrioritiesAndStackSize) {
    WorkerSeen seen;
    const UINT stack = 4u << 20;
    CWinThread* t =
        AfxBeginThread(Worker, &seen, THREAD_PRIORITY_BELOW_NORMAL, stack, CREATE_SUSPENDED);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetThreadPriority(), THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_TRUE(t->SetThreadPriority(THREAD_PRIORITY_LOWEST));
    EXPECT_EQ(t->GetThreadPriority(), THREAD_PRIORITY_LOWEST);
    HANDLE h = KeepHandle(t);
    t->ResumeThread();
    AwaitEnd(h);
    EXPECT_EQ(seen.priority.load(), THREAD_PRIORITY_LOWEST);
    EXPECT_EQ(seen.nice.load(), 10); // lowering is always allowed
    EXPECT_GE(seen.stack.load(), static_cast<size_t>(stack));

    // A value that is not a priority: no thread is left behind and the function never runs.
    WorkerSeen never;
    SetLastError(0);
    EXPECT_EQ(AfxBeginThread(Worker, &never, 7), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    ResetTrace();
    EXPECT_EQ(AfxBeginThread(RUNTIME_CLASS(TracedThread), 7), nullptr);
    EXPECT_EQ(g_trace.destroyed.load(), 1); // the object made for the call is deleted
    Sleep(20);
    EXPECT_EQ(never.calls.load(), 0);
    EXPECT_EQ(g_trace.init.load(), 0);
}

TEST(FrameworkThread, CreateThreadOnAnObject) {
    ResetTrace();
    {
        TracedThread thread;
        thread.m_bAutoDelete = FALSE;
        ASSERT_TRUE(thread.CreateThread());
        EXPECT_NE(thread.m_nThreadID, 0u);
        ASSERT_EQ(WaitForSingleObject(thread.m_hThread, 10000), WAIT_OBJECT_0);
        EXPECT_EQ(g_trace.run.load(), 1);
        SetLastError(0);
        EXPECT_FALSE(thread.CreateThread()); // one thread per object
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    EXPECT_EQ(g_trace.destroyed.load(), 1);
    // Suspended and destroyed without a resume: the thread ends without running.
    ResetTrace();
    auto* held = new TracedThread;
    ASSERT_TRUE(held->CreateThread(CREATE_SUSPENDED));
    HANDLE h = KeepHandle(held);
    delete held;
    AwaitEnd(h);
    EXPECT_EQ(g_trace.init.load(), 0);
}

TEST(FrameworkThread, ManyAutoDeletingThreadsAtOnce) {
    static std::atomic<int> done{0};
    done = 0;
    std::vector<HANDLE> handles;
    for (int i = 0; i < 200; ++i) {
        CWinThread* t = AfxBeginThread(
            [](LPVOID) -> UINT {
                ++done;
                return 0;
            },
            nullptr, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
        ASSERT_NE(t, nullptr);
        handles.push_back(KeepHandle(t));
        t->ResumeThread();
    }
    for (HANDLE h : handles)
        AwaitEnd(h);
    EXPECT_EQ(done.load(), 200);
}

TEST(FrameworkThread, RefusedThreadLeavesNothingBehind) {
    int r = marvane_test::RunUnprivileged([] {
        struct rlimit none = {0, 0}; // no new thread for this user
        if (setrlimit(RLIMIT_NPROC, &none) != 0)
            return 10;
        WorkerSeen seen;
        if (AfxBeginThread(Worker, &seen) != nullptr)
            return 11;
        ResetTrace();
        if (AfxBeginThread(RUNTIME_CLASS(TracedThread)) != nullptr)
            return 12;
        if (g_trace.destroyed.load() != 1)
            return 13;
        TracedThread thread;
        if (thread.CreateThread() || thread.m_hThread != nullptr)
            return 14;
        return seen.calls.load() == 0 ? 0 : 15;
    });
    EXPECT_EQ(r, 0);
}

} // namespace
