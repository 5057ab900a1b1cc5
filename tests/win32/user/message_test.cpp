// Message queues: posting, sending across threads, quitting and timers on the test clock.
#include "user_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::vector<UINT>* g_seen = nullptr;

LRESULT CALLBACK RecordProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_USER + 20) // sends back to the window named by lp, on its own thread
        return SendMessageA((HWND)lp, WM_USER + 5, wp, 0) + 1;
    if (m >= WM_USER && m < WM_USER + 100) {
        if (g_seen)
            g_seen->push_back(m);
        return (LRESULT)(wp * 2 + lp);
    }
    if (m == WM_TIMER && g_seen) {
        g_seen->push_back((UINT)(WM_TIMER * 1000 + wp));
        return 0;
    }
    return DefWindowProcA(h, m, wp, lp);
}

struct Messages : ::testing::Test {
    Messages() : cls("MvRecord", RecordProc) {
        hwnd = CreateWindowExA(0, "MvRecord", "", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr, nullptr,
                               nullptr);
        g_seen = &seen;
    }
    ~Messages() override {
        DestroyWindow(hwnd);
        g_seen = nullptr;
        MarvaneTestClockEnable(FALSE);
    }
    mvtest::Class cls;
    HWND hwnd;
    std::vector<UINT> seen;
};

TEST_F(Messages, PostedMessagesComeInOrderThenQuit) {
    PostMessageA(hwnd, WM_USER + 1, 0, 0);
    PostMessageA(hwnd, WM_USER + 2, 0, 0);
    PostQuitMessage(7);
    PostMessageA(hwnd, WM_USER + 3, 0, 0);
    MSG m;
    // a filter picks a later message first
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
    EXPECT_EQ(m.message, (UINT)WM_USER + 2);
    // PM_NOREMOVE leaves it
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, (UINT)WM_USER + 1);
    std::vector<UINT> order;
    while (GetMessageA(&m, nullptr, 0, 0)) {
        order.push_back(m.message);
        DispatchMessageA(&m);
    }
    EXPECT_EQ(m.message, (UINT)WM_QUIT);
    EXPECT_EQ(m.wParam, 7u);
    // WM_QUIT comes once the posted messages are all taken
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 3}));
    EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 3}));
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Messages, SendReturnsTheResultAndFailsOnBadWindow) {
    EXPECT_EQ(SendMessageA(hwnd, WM_USER + 5, 20, 2), 42);
    EXPECT_EQ(SendMessageA((HWND)0x1234, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(PostMessageA((HWND)0x1234, WM_USER, 0, 0));
}

TEST_F(Messages, SendAcrossThreadsRunsOnTheOwnerThread) {
    std::atomic<HWND> other{nullptr};
    std::atomic<bool> stop{false};
    std::atomic<DWORD> ownerTid{0};
    std::thread t([&] {
        ownerTid = GetCurrentThreadId();
        HWND h = CreateWindowExA(0, "MvRecord", "", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr,
                                 nullptr);
        other = h;
        MSG m;
        while (GetMessageA(&m, nullptr, 0, 0))
            DispatchMessageA(&m);
        DestroyWindow(h);
    });
    while (!other)
        std::this_thread::yield();
    EXPECT_EQ(GetWindowThreadProcessId(other, nullptr), ownerTid.load());
    for (int i = 0; i < 50; i++)
        EXPECT_EQ(SendMessageA(other, WM_USER + 10, i, 1), 2 * i + 1);
    // A send that calls back into the waiting thread does not block.
    EXPECT_EQ(SendMessageA(other, WM_USER + 20, 3, (LPARAM)hwnd), 7);
    PostThreadMessageA(ownerTid, WM_QUIT, 0, 0);
    t.join();
    (void)stop;
}

TEST_F(Messages, TimersFollowTheTestClock) {
    MarvaneTestClockEnable(TRUE);
    MarvaneTestClockSet(100000);
    ASSERT_EQ(SetTimer(hwnd, 1, 100, nullptr), 1u);
    ASSERT_EQ(SetTimer(hwnd, 2, 250, nullptr), 2u);
    MarvanePumpMessages();
    EXPECT_TRUE(seen.empty());
    MarvaneTestClockAdvance(99);
    MarvanePumpMessages();
    EXPECT_TRUE(seen.empty());
    MarvaneTestClockAdvance(1);
    MarvanePumpMessages();
    EXPECT_EQ(seen, (std::vector<UINT>{WM_TIMER * 1000 + 1}));
    seen.clear();
    // a late timer fires once, not once per missed period
    MarvaneTestClockAdvance(400);
    MarvanePumpMessages();
    EXPECT_EQ(seen, (std::vector<UINT>{WM_TIMER * 1000 + 1, WM_TIMER * 1000 + 2}));
    seen.clear();
    EXPECT_TRUE(KillTimer(hwnd, 1));
    EXPECT_FALSE(KillTimer(hwnd, 1));
    MarvaneTestClockAdvance(250);
    MarvanePumpMessages();
    EXPECT_EQ(seen, (std::vector<UINT>{WM_TIMER * 1000 + 2}));
    // destroying the window removes its timers
    seen.clear();
    DestroyWindow(hwnd);
    MarvaneTestClockAdvance(1000);
    MarvanePumpMessages();
    EXPECT_TRUE(seen.empty());
    hwnd = nullptr;
}

int g_procCalls = 0;
void CALLBACK CountTimer(HWND, UINT, UINT_PTR, DWORD) {
    g_procCalls++;
}

TEST_F(Messages, TimerProcedureAndThreadTimer) {
    g_procCalls = 0;
    MarvaneTestClockEnable(TRUE);
    UINT_PTR id = SetTimer(nullptr, 0, 50, CountTimer);
    ASSERT_NE(id, 0u);
    MarvaneTestClockAdvance(50);
    MarvanePumpMessages();
    EXPECT_EQ(g_procCalls, 1);
    EXPECT_TRUE(KillTimer(nullptr, id));
}

TEST_F(Messages, SendTimesOutWhenTheOwnerDoesNotPump) {
    std::atomic<HWND> other{nullptr};
    std::atomic<bool> go{false};
    std::thread t([&] {
        HWND h = CreateWindowExA(0, "MvRecord", "", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr,
                                 nullptr);
        other = h;
        while (!go)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        MarvanePumpMessages(); // the late message is still handled, its reply dropped
        DestroyWindow(h);
    });
    while (!other)
        std::this_thread::yield();
    DWORD_PTR r = 123;
    EXPECT_FALSE(SendMessageTimeoutA(other, WM_USER + 5, 1, 0, SMTO_NORMAL, 30, &r));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_TIMEOUT);
    EXPECT_EQ(r, 123u);
    go = true;
    t.join();
    EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 5}));
}

TEST_F(Messages, WindowsGoWithTheirThread) {
    HWND h = nullptr;
    std::thread t([&] {
        h = CreateWindowExA(0, "MvRecord", "", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr,
                            nullptr);
    });
    t.join();
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(SendMessageA(h, WM_USER + 5, 1, 0), 0); // no wait on a thread that is gone
}

TEST_F(Messages, GetMessageWaitsForAnotherThreadsPost) {
    DWORD tid = GetCurrentThreadId();
    std::thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PostThreadMessageA(tid, WM_USER + 7, 1, 2);
    });
    MSG m;
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, (UINT)WM_USER + 7);
    EXPECT_EQ(m.hwnd, nullptr);
    t.join();
}

} // namespace

TEST_F(Messages, MsgWaitReturnsForObjectsOrInput) {
    MarvanePumpMessages();
    HANDLE a = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE b = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE both[2] = {a, b};
    // nothing yet
    EXPECT_EQ(MsgWaitForMultipleObjects(2, both, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
    // an object set by another thread while waiting
    std::thread t([&] { SetEvent(b); });
    EXPECT_EQ(MsgWaitForMultipleObjects(2, both, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    t.join();
    ResetEvent(b);
    // a message posted from another thread: the input result, one past the objects
    std::thread p([&] { PostMessageA(hwnd, WM_USER + 1, 0, 0); });
    EXPECT_EQ(MsgWaitForMultipleObjects(2, both, FALSE, INFINITE, QS_POSTMESSAGE),
              WAIT_OBJECT_0 + 2);
    p.join();
    // input the thread has looked at is not new; MWMO_INPUTAVAILABLE takes it all the same
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(MsgWaitForMultipleObjects(2, both, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(2, both, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE),
              WAIT_OBJECT_0 + 2);
    // kinds outside the wake mask do not end the wait
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_KEY, MWMO_INPUTAVAILABLE),
              WAIT_TIMEOUT);
    // all objects and input: neither alone is enough
    SetEvent(a);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(2, both, 0, QS_ALLINPUT, MWMO_WAITALL), WAIT_TIMEOUT);
    SetEvent(b);
    EXPECT_EQ(
        MsgWaitForMultipleObjectsEx(2, both, 0, QS_ALLINPUT, MWMO_WAITALL | MWMO_INPUTAVAILABLE),
        WAIT_OBJECT_0 + 2);
    MarvanePumpMessages();
    EXPECT_EQ(seen, std::vector<UINT>{WM_USER + 1});
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(2, both, 0, QS_ALLINPUT, MWMO_WAITALL), WAIT_TIMEOUT);
    // the timeout follows the test clock: a second of it passes while another thread moves it
    MarvaneTestClockEnable(TRUE);
    MarvaneTestClockSet(5000);
    std::atomic<bool> done{false};
    std::thread c([&] {
        while (!done) {
            MarvaneTestClockAdvance(5);
            std::this_thread::yield();
        }
    });
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_KEY), WAIT_TIMEOUT);
    done = true;
    c.join();
    // refusals
    EXPECT_EQ(MsgWaitForMultipleObjects(1, nullptr, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, both, 0, QS_ALLINPUT, 0x80), WAIT_FAILED);
    CloseHandle(a);
    CloseHandle(b);
}
