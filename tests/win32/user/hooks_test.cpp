// Window hooks: chains, their order and scope, and each kind's place in the message flow.
#include "win32/windows.h"

#include "user_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> g_log;
HHOOK g_first = nullptr, g_second = nullptr;

LRESULT CALLBACK Recorder(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_KEYDOWN)
        g_log.push_back("keydown " + std::to_string(wp));
    else if (m == WM_LBUTTONDOWN)
        g_log.push_back("lbuttondown");
    else if (m == WM_USER + 1) {
        g_log.push_back("user " + std::to_string(wp));
        return 40 + (LRESULT)wp;
    }
    return DefWindowProcA(h, m, wp, lp);
}

struct Hooks : ::testing::Test {
    Hooks() : cls("MvHooked", Recorder) {
        g_log.clear();
        wnd = CreateWindowExA(0, "MvHooked", "hooked", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 30,
                              200, 120, nullptr, nullptr, nullptr, nullptr);
        SetActiveWindow(wnd);
        SetFocus(wnd);
        MarvanePumpMessages();
        g_log.clear();
    }
    ~Hooks() override {
        for (HHOOK h : {g_first, g_second})
            if (h)
                UnhookWindowsHookEx(h);
        g_first = g_second = nullptr;
        if (IsWindow(wnd))
            DestroyWindow(wnd);
        MarvanePumpMessages();
    }
    mvtest::Class cls;
    HWND wnd = nullptr;
};

LRESULT CALLBACK DropF5(int code, WPARAM wp, LPARAM lp) {
    if (code == HC_ACTION) {
        g_log.push_back("hook key " + std::to_string(wp) + ((lp & (1u << 31)) ? " up" : " down"));
        if (wp == VK_F5)
            return 1;
    }
    return CallNextHookEx(g_first, code, wp, lp);
}

LRESULT CALLBACK DropClicks(int code, WPARAM wp, LPARAM lp) {
    if (code == HC_ACTION && wp == WM_LBUTTONDOWN) {
        auto* mh = (MOUSEHOOKSTRUCT*)lp;
        g_log.push_back("hook click " + std::to_string(mh->wHitTestCode));
        return 1;
    }
    return CallNextHookEx(g_first, code, wp, lp);
}

LRESULT CALLBACK Rewrite(int code, WPARAM wp, LPARAM lp) {
    auto* m = (MSG*)lp;
    if (code == HC_ACTION && wp == PM_REMOVE && m->message == WM_USER + 1)
        m->wParam = 7;
    return CallNextHookEx(g_first, code, wp, lp);
}

LRESULT CALLBACK AroundSends(int code, WPARAM wp, LPARAM lp) {
    auto* c = (CWPSTRUCT*)lp;
    if (c->message == WM_USER + 1)
        g_log.push_back("before " + std::to_string(c->wParam) + (wp ? " here" : " there"));
    return CallNextHookEx(g_first, code, wp, lp);
}

LRESULT CALLBACK AfterSends(int code, WPARAM wp, LPARAM lp) {
    auto* c = (CWPRETSTRUCT*)lp;
    if (c->message == WM_USER + 1)
        g_log.push_back("after " + std::to_string(c->lResult));
    return CallNextHookEx(g_second, code, wp, lp);
}

std::string g_refuseTitle;
LRESULT CALLBACK Watch(int code, WPARAM wp, LPARAM lp) {
    switch (code) {
    case HCBT_CREATEWND: {
        auto* c = (CBT_CREATEWNDA*)lp;
        std::string title = c->lpcs->lpszName ? c->lpcs->lpszName : "";
        g_log.push_back("create " + title);
        if (title == g_refuseTitle)
            return 1;
        break;
    }
    case HCBT_DESTROYWND:
        g_log.push_back("destroy");
        return g_refuseTitle == "keep" ? 1 : 0;
    case HCBT_ACTIVATE:
        g_log.push_back("activate");
        break;
    case HCBT_SETFOCUS:
        g_log.push_back("focus");
        return g_refuseTitle == "nofocus" ? 1 : 0;
    case HCBT_MINMAX:
        g_log.push_back("minmax " + std::to_string(lp));
        return g_refuseTitle == "stay" ? 1 : 0;
    }
    (void)wp;
    return CallNextHookEx(g_first, code, wp, lp);
}

} // namespace

TEST_F(Hooks, KeyboardAndMouseHooksCanDropInput) {
    g_first = SetWindowsHookExA(WH_KEYBOARD, DropF5, nullptr, GetCurrentThreadId());
    ASSERT_NE(g_first, nullptr);
    mvtest::Key(VK_F5);
    mvtest::Key(VK_F6);
    EXPECT_EQ(g_log,
              (std::vector<std::string>{"hook key 116 down", "hook key 116 up", "hook key 117 down",
                                        "keydown 117", "hook key 117 up"}));
    UnhookWindowsHookEx(g_first);
    g_log.clear();
    g_first = SetWindowsHookExA(WH_MOUSE, DropClicks, nullptr, 0);
    mvtest::Click(wnd, 20, 20);
    EXPECT_EQ(g_log, std::vector<std::string>{"hook click 1"}); // HTCLIENT; the click dropped
    UnhookWindowsHookEx(g_first);
    g_first = nullptr;
    g_log.clear();
    mvtest::Click(wnd, 20, 20);
    EXPECT_EQ(g_log, std::vector<std::string>{"lbuttondown"});
}

TEST_F(Hooks, MessageAndSendHooks) {
    g_first = SetWindowsHookExA(WH_GETMESSAGE, Rewrite, nullptr, GetCurrentThreadId());
    PostMessageA(wnd, WM_USER + 1, 1, 0);
    MarvanePumpMessages();
    EXPECT_EQ(g_log, std::vector<std::string>{"user 7"}); // changed on its way out of the queue
    UnhookWindowsHookEx(g_first);
    g_log.clear();
    g_first = SetWindowsHookExA(WH_CALLWNDPROC, AroundSends, nullptr, 0);
    g_second = SetWindowsHookExA(WH_CALLWNDPROCRET, AfterSends, nullptr, 0);
    EXPECT_EQ(SendMessageA(wnd, WM_USER + 1, 2, 0), 42);
    std::thread other([&] { SendMessageA(wnd, WM_USER + 1, 3, 0); });
    while (g_log.size() < 6)
        MarvanePumpMessages(); // the other thread's send is handled here
    other.join();
    EXPECT_EQ(g_log, (std::vector<std::string>{"before 2 here", "user 2", "after 42",
                                               "before 3 there", "user 3", "after 43"}));
    // posted messages do not pass the send hooks
    g_log.clear();
    PostMessageA(wnd, WM_USER + 1, 4, 0);
    MarvanePumpMessages();
    EXPECT_EQ(g_log, std::vector<std::string>{"user 4"});
}

TEST_F(Hooks, WindowEventsCanBeRefused) {
    g_first = SetWindowsHookExA(WH_CBT, Watch, nullptr, GetCurrentThreadId());
    g_refuseTitle = "refused";
    EXPECT_EQ(CreateWindowExA(0, "MvHooked", "refused", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr),
              nullptr);
    HWND other = CreateWindowExA(0, "MvHooked", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 100, 60, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(g_log[0], "create refused");
    EXPECT_EQ(g_log[1], "destroy"); // the refused window goes
    EXPECT_EQ(g_log[2], "create other");
    g_log.clear();
    SetActiveWindow(wnd); // "other" came up active; back to the first window
    ASSERT_FALSE(g_log.empty());
    EXPECT_EQ(g_log[0], "activate");
    g_refuseTitle = "nofocus";
    HWND before = GetFocus();
    EXPECT_EQ(SetFocus(other), nullptr);
    EXPECT_EQ(GetFocus(), before);
    g_refuseTitle = "stay";
    ShowWindow(other, SW_MINIMIZE);
    EXPECT_FALSE(IsIconic(other));
    g_refuseTitle = "keep";
    EXPECT_FALSE(DestroyWindow(other));
    EXPECT_TRUE(IsWindow(other));
    g_refuseTitle.clear();
    EXPECT_TRUE(DestroyWindow(other));
}

LRESULT CALLBACK First(int code, WPARAM wp, LPARAM lp) {
    g_log.push_back("first");
    return CallNextHookEx(g_first, code, wp, lp);
}
LRESULT CALLBACK Second(int code, WPARAM wp, LPARAM lp) {
    g_log.push_back("second");
    return CallNextHookEx(g_second, code, wp, lp) + 5;
}

TEST_F(Hooks, ChainsScopesAndRefusals) {
    g_first = SetWindowsHookExA(WH_GETMESSAGE, First, nullptr, 0);
    g_second = SetWindowsHookExA(WH_GETMESSAGE, Second, nullptr, GetCurrentThreadId());
    PostMessageA(wnd, WM_USER + 2, 0, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, wnd, WM_USER + 2, WM_USER + 2, PM_REMOVE));
    EXPECT_EQ(g_log, (std::vector<std::string>{"second", "first"})); // newest first
    // a hook of this thread is not called on another thread; a process-wide one is
    g_log.clear();
    std::thread t([] {
        MSG q;
        PostThreadMessageA(GetCurrentThreadId(), WM_USER + 3, 0, 0);
        PeekMessageA(&q, nullptr, 0, 0, PM_REMOVE);
    });
    t.join();
    EXPECT_EQ(g_log, std::vector<std::string>{"first"});
    EXPECT_TRUE(UnhookWindowsHookEx(g_second));
    EXPECT_FALSE(UnhookWindowsHookEx(g_second));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HOOK_HANDLE));
    g_second = nullptr;
    EXPECT_EQ(CallNextHookEx(nullptr, HC_ACTION, 0, 0), 0);
    // refusals
    EXPECT_EQ(SetWindowsHookExA(WH_KEYBOARD_LL, First, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HOOK_FILTER));
    EXPECT_EQ(SetWindowsHookExA(WH_CBT, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FILTER_PROC));
    EXPECT_EQ(SetWindowsHookExA(WH_CBT, First, nullptr, 0x7FFFFFF0), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}
