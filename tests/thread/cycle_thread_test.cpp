// CCycleThread on real threads: cycling, KillThread, the shared end event, failure to start.
#include "CCycleThread.h"

#include "win32/windows.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

std::atomic<int> g_destroyed{0};

class Counter : public CCycleThread {
public:
    ~Counter() override { ++g_destroyed; }
    void Cycle() override {
        ++cycles;
        priority = ::GetThreadPriority(GetCurrentThread());
    }
    std::atomic<long> cycles{0};
    std::atomic<int> priority{THREAD_PRIORITY_ERROR_RETURN};
    HANDLE KillEvent() const { return m_hEventKill; }
    HANDLE DeadEvent() const { return m_hEventDead; }
};

void Drain(HANDLE autoReset) {
    while (WaitForSingleObject(autoReset, 0) == WAIT_OBJECT_0) {
    }
}

HANDLE KeepHandle(HANDLE h) {
    HANDLE copy = nullptr;
    EXPECT_TRUE(DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    return copy;
}

std::mutex g_outputLock;
std::string g_output;

void Receive(void*, const char* text) {
    std::lock_guard<std::mutex> g(g_outputLock);
    g_output += text;
}

TEST(CycleThread, RuntimeClassAndNewObject) {
    const CRuntimeClass* c = RUNTIME_CLASS(CCycleThread);
    EXPECT_STREQ(c->m_lpszClassName, "CCycleThread");
    EXPECT_TRUE(c->IsDerivedFrom(RUNTIME_CLASS(CWinThread)));
    EXPECT_EQ(CRuntimeClass::FromName("CCycleThread"), c);
    CObject* o = c->CreateObject();
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->IsKindOf(RUNTIME_CLASS(CCycleThread)));
    auto* t = static_cast<CCycleThread*>(o);
    EXPECT_FALSE(t->m_bAutoDelete);
    EXPECT_EQ(t->m_hThread, nullptr);
    delete t; // never started: closes its two events

    // The shared end event exists from load on and resets itself.
    HANDLE any = CCycleThread::m_hAnotherDead;
    ASSERT_NE(any, nullptr);
    Drain(any);
    EXPECT_TRUE(SetEvent(any));
    EXPECT_EQ(WaitForSingleObject(any, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(any, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(CycleThread, CyclesUntilKilledThenDeletesItself) {
    Drain(CCycleThread::m_hAnotherDead);
    MarvaneSetDebugReceiver(Receive, nullptr);
    g_output.clear();
    g_destroyed = 0;
    auto* t = new Counter;
    ASSERT_TRUE(t->DemarreThread(THREAD_PRIORITY_BELOW_NORMAL));
    HANDLE h = KeepHandle(t->m_hThread);
    HANDLE dead = KeepHandle(t->DeadEvent());
    long seen = 0;
    for (int round = 0; round < 3; ++round) { // the count keeps growing
        for (int i = 0; i < 1000 && t->cycles.load() <= seen; ++i)
            Sleep(1);
        EXPECT_GT(t->cycles.load(), seen);
        seen = t->cycles.load();
    }
    EXPECT_EQ(t->priority.load(), THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_EQ(WaitForSingleObject(CCycleThread::m_hAnotherDead, 0),
              static_cast<DWORD>(WAIT_TIMEOUT));
    t->KillThread();
    // The thread has ended, the object is gone and the shared event was set once.
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(dead, 0), WAIT_OBJECT_0); // set by Delete
    CloseHandle(dead);
    EXPECT_EQ(g_destroyed.load(), 1);
    EXPECT_EQ(WaitForSingleObject(CCycleThread::m_hAnotherDead, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(CCycleThread::m_hAnotherDead, 0),
              static_cast<DWORD>(WAIT_TIMEOUT));
    DWORD code = 1;
    EXPECT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, 0u);
    CloseHandle(h);
    MarvaneSetDebugReceiver(nullptr, nullptr);
    EXPECT_EQ(g_output, "\nCCycleThread::InitInstance()");
}

TEST(CycleThread, AWaiterLearnsThatSomeThreadEnded) {
    Drain(CCycleThread::m_hAnotherDead);
    auto* t = new Counter;
    ASSERT_TRUE(t->DemarreThread(THREAD_PRIORITY_NORMAL));
    std::atomic<DWORD> woke{WAIT_FAILED};
    HANDLE waiter = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            static_cast<std::atomic<DWORD>*>(p)->store(
                WaitForSingleObject(CCycleThread::m_hAnotherDead, 10000));
            return 0;
        },
        &woke, 0, nullptr);
    ASSERT_NE(waiter, nullptr);
    t->KillThread();
    ASSERT_EQ(WaitForSingleObject(waiter, 10000), WAIT_OBJECT_0);
    CloseHandle(waiter);
    EXPECT_EQ(woke.load(), WAIT_OBJECT_0);
    // The waiter took the signal.
    EXPECT_EQ(WaitForSingleObject(CCycleThread::m_hAnotherDead, 0),
              static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(CycleThread, StartedThroughTheClassForm) {
    CWinThread* t = AfxBeginThread(RUNTIME_CLASS(CCycleThread));
    ASSERT_NE(t, nullptr);
    auto* cycle = static_cast<CCycleThread*>(t);
    HANDLE h = KeepHandle(t->m_hThread);
    EXPECT_EQ(WaitForSingleObject(h, 20), static_cast<DWORD>(WAIT_TIMEOUT)); // cycling
    cycle->KillThread();
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
    CloseHandle(h);
}

TEST(CycleThread, ManyAtOnceAndManyInARow) {
    g_destroyed = 0;
    std::vector<Counter*> threads;
    for (int i = 0; i < 64; ++i) {
        threads.push_back(new Counter);
        ASSERT_TRUE(threads.back()->DemarreThread(THREAD_PRIORITY_NORMAL));
    }
    for (Counter* t : threads)
        for (int i = 0; i < 2000 && t->cycles.load() == 0; ++i)
            Sleep(1);
    for (Counter* t : threads) {
        EXPECT_GT(t->cycles.load(), 0);
        t->KillThread();
    }
    EXPECT_EQ(g_destroyed.load(), 64);
    for (int i = 0; i < 1000; ++i) {
        auto* t = new Counter;
        ASSERT_TRUE(t->DemarreThread(THREAD_PRIORITY_NORMAL)) << i;
        t->KillThread();
    }
    EXPECT_EQ(g_destroyed.load(), 1064);
}

// A second start of a running thread is refused; the object and its thread stay as they were.
TEST(CycleThread, SecondStartOfARunningThreadIsRefused) {
    g_destroyed = 0;
    auto* t = new Counter;
    ASSERT_TRUE(t->DemarreThread(THREAD_PRIORITY_NORMAL));
    HANDLE h = t->m_hThread;
    EXPECT_FALSE(t->DemarreThread(THREAD_PRIORITY_LOWEST));
    EXPECT_EQ(g_destroyed.load(), 0);
    EXPECT_EQ(t->m_hThread, h);
    long seen = t->cycles.load();
    for (int i = 0; i < 1000 && t->cycles.load() <= seen; ++i)
        Sleep(1);
    EXPECT_GT(t->cycles.load(), seen); // still cycling
    EXPECT_EQ(t->GetThreadPriority(), THREAD_PRIORITY_NORMAL);
    t->KillThread();
    EXPECT_EQ(g_destroyed.load(), 1);
}

TEST(CycleThread, FailedStartDeletesTheObject) {
    int r = marvane_test::RunUnprivileged([] {
        struct rlimit none = {0, 0}; // no new thread for this user
        if (setrlimit(RLIMIT_NPROC, &none) != 0)
            return 10;
        g_destroyed = 0;
        auto* t = new Counter;
        if (t->DemarreThread(THREAD_PRIORITY_NORMAL))
            return 11;
        return g_destroyed.load() == 1 ? 0 : 12;
    });
    EXPECT_EQ(r, 0);
}

} // namespace
