// Window subclassing: the chain's order, reference data, changes during a call, destruction.
#include "win32/windows.h"
#include "popup_window.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> g_calls;

LRESULT CALLBACK Own(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_USER) {
        g_calls.push_back("own");
        return 1;
    }
    if (m == WM_NCDESTROY)
        g_calls.push_back("own ncdestroy");
    return DefWindowProcA(h, m, wp, lp);
}

LRESULT CALLBACK First(HWND h, UINT m, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR ref) {
    if (m == WM_USER) {
        g_calls.push_back("first " + std::to_string(id) + " " + std::to_string(ref));
        return DefSubclassProc(h, m, wp, lp) * 10;
    }
    if (m == WM_NCDESTROY)
        g_calls.push_back("first ncdestroy");
    return DefSubclassProc(h, m, wp, lp);
}

LRESULT CALLBACK Second(HWND h, UINT m, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR ref) {
    if (m == WM_USER) {
        g_calls.push_back("second " + std::to_string(id) + " " + std::to_string(ref));
        if (wp == 1) // takes itself out while it runs; the rest of the chain still follows
            RemoveWindowSubclass(h, Second, id);
        return DefSubclassProc(h, m, wp, lp) + 2;
    }
    return DefSubclassProc(h, m, wp, lp);
}

struct Subclass : ::testing::Test {
    Subclass() {
        wnd = marvane_test::PopupWindow("MvSubclassed", Own, 10, 10);
        g_calls.clear();
    }
    ~Subclass() override {
        if (IsWindow(wnd))
            DestroyWindow(wnd);
        UnregisterClassA("MvSubclassed", nullptr);
    }
    HWND wnd = nullptr;
};

} // namespace

TEST_F(Subclass, NewestFirstThenTheWindowsOwn) {
    ASSERT_TRUE(SetWindowSubclass(wnd, First, 1, 100));
    ASSERT_TRUE(SetWindowSubclass(wnd, Second, 2, 200));
    EXPECT_EQ(SendMessageA(wnd, WM_USER, 0, 0), 12); // ((own 1) * 10) + 2
    EXPECT_EQ(g_calls, (std::vector<std::string>{"second 2 200", "first 1 100", "own"}));
    // the same procedure and identifier again: new reference data, not a second entry
    ASSERT_TRUE(SetWindowSubclass(wnd, First, 1, 101));
    DWORD_PTR ref = 0;
    EXPECT_TRUE(GetWindowSubclass(wnd, First, 1, &ref));
    EXPECT_EQ(ref, 101u);
    EXPECT_FALSE(GetWindowSubclass(wnd, First, 9, &ref));
    g_calls.clear();
    SendMessageA(wnd, WM_USER, 0, 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"second 2 200", "first 1 101", "own"}));
}

TEST_F(Subclass, RemovalDuringACallAndRestoringTheProcedure) {
    ASSERT_TRUE(SetWindowSubclass(wnd, First, 1, 0));
    ASSERT_TRUE(SetWindowSubclass(wnd, Second, 2, 0));
    EXPECT_EQ(SendMessageA(wnd, WM_USER, 1, 0), 12);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"second 2 0", "first 1 0", "own"}));
    g_calls.clear();
    SendMessageA(wnd, WM_USER, 0, 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"first 1 0", "own"}));
    EXPECT_FALSE(RemoveWindowSubclass(wnd, Second, 2));
    EXPECT_TRUE(RemoveWindowSubclass(wnd, First, 1));
    EXPECT_EQ((WNDPROC)GetWindowLongPtrA(wnd, GWLP_WNDPROC), Own); // the window's own again
    g_calls.clear();
    EXPECT_EQ(SendMessageA(wnd, WM_USER, 0, 0), 1);
    EXPECT_EQ(g_calls, std::vector<std::string>{"own"});
}

TEST_F(Subclass, DestructionEndsTheChain) {
    ASSERT_TRUE(SetWindowSubclass(wnd, First, 1, 0));
    DestroyWindow(wnd);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"first ncdestroy", "own ncdestroy"}));
    EXPECT_FALSE(GetWindowSubclass(wnd, First, 1, nullptr));
    // a new window that happens to get the same handle starts without subclasses
    wnd = CreateWindowExA(0, "MvSubclassed", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                          nullptr);
    g_calls.clear();
    SendMessageA(wnd, WM_USER, 0, 0);
    EXPECT_EQ(g_calls, std::vector<std::string>{"own"});
}

TEST_F(Subclass, Refusals) {
    EXPECT_FALSE(SetWindowSubclass(wnd, nullptr, 1, 0));
    EXPECT_FALSE(SetWindowSubclass(nullptr, First, 1, 0));
    BOOL other = TRUE;
    DWORD error = 0;
    std::thread t([&] {
        other = SetWindowSubclass(wnd, First, 1, 0);
        error = GetLastError();
    });
    t.join();
    EXPECT_FALSE(other);
    EXPECT_EQ(error, DWORD(ERROR_WINDOW_OF_OTHER_THREAD));
    EXPECT_FALSE(RemoveWindowSubclass(wnd, First, 1));
}
