#include "win32/windows.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

void ShortPause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

struct Shared {
    std::atomic<int> runs{0};
    std::atomic<DWORD> tid{0};
    std::atomic<int> nice{-100};
    HANDLE go = nullptr;
};

DWORD WINAPI Worker(LPVOID p) {
    auto* s = static_cast<Shared*>(p);
    s->tid = static_cast<DWORD>(syscall(SYS_gettid));
    if (s->go)
        WaitForSingleObject(s->go, INFINITE);
    s->nice = getpriority(PRIO_PROCESS, 0);
    ++s->runs;
    return 42;
}

TEST(Threads, RunningThreadSignalsItsHandleWithTheExitCode) {
    Shared s;
    s.go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    HANDLE t = CreateThread(nullptr, 0, Worker, &s, 0, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, 0u);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(t, 20), WAIT_TIMEOUT);
    SetEvent(s.go);
    EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0); // stays signalled
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(s.tid.load(), id);
    EXPECT_EQ(GetThreadId(t), id);
    CloseHandle(t);
    CloseHandle(s.go);
}

TEST(Threads, SuspendedThreadStartsOnResume) {
    Shared s;
    HANDLE t = CreateThread(nullptr, 64 * 1024, Worker, &s, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(SuspendThread(t), 1u); // a second hold on a thread that has not started
    EXPECT_EQ(ResumeThread(t), 2u);
    ShortPause();
    EXPECT_EQ(s.runs.load(), 0);
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(GetThreadId(t), 0u); // no Linux thread yet
    EXPECT_EQ(ResumeThread(t), 1u);
    EXPECT_NE(GetThreadId(t), 0u);
    EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(s.tid.load(), GetThreadId(t));
    EXPECT_EQ(s.runs.load(), 1);
    EXPECT_EQ(ResumeThread(t), 0u);
    EXPECT_EQ(SuspendThread(t), static_cast<DWORD>(-1)); // already ran
    CloseHandle(t);
}

TEST(Threads, ExitThreadEndsTheThreadAndUnwinds) {
    static std::atomic<bool> unwound;
    unwound = false;
    struct Mark {
        ~Mark() { unwound = true; }
    };
    auto body = [](LPVOID) -> DWORD {
        Mark m;
        ExitThread(7);
        return 1;
    };
    HANDLE t = CreateThread(nullptr, 0, body, nullptr, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 7u);
    EXPECT_TRUE(unwound.load());
    CloseHandle(t);
}

TEST(Threads, PriorityIsRememberedAndAppliedAsNice) {
    struct Case {
        int priority;
        int nice;
    } cases[] = {
        {THREAD_PRIORITY_NORMAL, 0},
        {THREAD_PRIORITY_BELOW_NORMAL, 5},
        {THREAD_PRIORITY_LOWEST, 10},
        {THREAD_PRIORITY_IDLE, 19},
    };
    int base = getpriority(PRIO_PROCESS, 0);
    for (const Case& c : cases) {
        Shared s;
        HANDLE t = CreateThread(nullptr, 0, Worker, &s, CREATE_SUSPENDED, nullptr);
        EXPECT_TRUE(SetThreadPriority(t, c.priority));
        EXPECT_EQ(GetThreadPriority(t), c.priority);
        ResumeThread(t);
        WaitForSingleObject(t, 5000);
        if (base == 0) {
            EXPECT_EQ(s.nice.load(), c.nice) << c.priority;
        }
        EXPECT_EQ(GetThreadPriority(t), c.priority); // kept after the end
        CloseHandle(t);
    }
    // A running thread changes at once.
    Shared s;
    s.go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE t = CreateThread(nullptr, 0, Worker, &s, 0, nullptr);
    EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(GetThreadId(t))), base == 0 ? 5 : base);
    // Raising may be refused by Linux; it is remembered all the same.
    EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_HIGHEST));
    EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_HIGHEST);
    EXPECT_FALSE(SetThreadPriority(t, 7));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SetEvent(s.go);
    WaitForSingleObject(t, 5000);
    CloseHandle(t);
    CloseHandle(s.go);
    EXPECT_EQ(GetThreadPriority(reinterpret_cast<HANDLE>(0x7777)), THREAD_PRIORITY_ERROR_RETURN);
}

TEST(Threads, BadCallsFail) {
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(ResumeThread(e), static_cast<DWORD>(-1)); // an event is no thread
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    DWORD code;
    EXPECT_FALSE(GetExitCodeThread(e, &code));
    CloseHandle(e);
}

TEST(Threads, RefusedThreadIsReported) {
    int r = marvane_test::RunUnprivileged([] {
        struct rlimit none = {0, 0};
        if (setrlimit(RLIMIT_NPROC, &none) != 0)
            return 10;
        Shared s;
        if (CreateThread(nullptr, 0, Worker, &s, 0, nullptr) != nullptr)
            return 11;
        if (GetLastError() != ERROR_NOT_ENOUGH_MEMORY)
            return 12;
        HANDLE t = CreateThread(nullptr, 0, Worker, &s, CREATE_SUSPENDED, nullptr);
        if (!t)
            return 13;
        if (ResumeThread(t) != static_cast<DWORD>(-1))
            return 14;
        DWORD code = 0;
        GetExitCodeThread(t, &code);
        CloseHandle(t);
        return code == STILL_ACTIVE && s.runs == 0 ? 0 : 15;
    });
    EXPECT_EQ(r, 0);
}

TEST(Threads, ManyThreadsAtOnce) {
    Shared s;
    s.go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE t[MAXIMUM_WAIT_OBJECTS];
    for (HANDLE& h : t)
        h = CreateThread(nullptr, 0, Worker, &s, 0, nullptr);
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, t, FALSE, 0), WAIT_TIMEOUT);
    SetEvent(s.go);
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, t, TRUE, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(s.runs.load(), MAXIMUM_WAIT_OBJECTS);
    for (HANDLE h : t)
        CloseHandle(h);
    CloseHandle(s.go);
}

} // namespace
