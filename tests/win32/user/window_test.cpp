// Window classes, creation and destruction, the tree, window data and subclassing.
#include "user_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

// Borrowed pointer to the log of the running test, whose vector is a local there. While it is
// null, LoggingProc records nothing, so it has to be reset before that vector goes away.
std::vector<std::string>* g_log = nullptr;

// Appends "event:title" for the three lifetime messages. The title is read from the window while
// the message is handled, so the log also relies on the text still being readable during
// WM_NCDESTROY. The message then goes on to DefWindowProcA in either case.
LRESULT CALLBACK LoggingProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (g_log && (m == WM_CREATE || m == WM_DESTROY || m == WM_NCDESTROY)) {
        char name[64];
        GetWindowTextA(h, name, sizeof name);
        const char* what = m == WM_CREATE ? "create" : m == WM_DESTROY ? "destroy" : "ncdestroy";
        g_log->push_back(std::string(what) + ":" + name);
    }
    return DefWindowProcA(h, m, wp, lp);
}

// Follows one class from registration to removal, reaching it by name in another case and by atom,
// and checks the error code of each refused step.
TEST(WindowClasses, RegisterLookupAndUnregister) {
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = DefWindowProcA;
    wc.cbWndExtra = 16;
    wc.lpszClassName = "MvTestClass";
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    ATOM a = RegisterClassA(&wc);
    ASSERT_NE(a, 0);
    EXPECT_EQ(RegisterClassA(&wc), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_CLASS_ALREADY_EXISTS);

    WNDCLASSA got{};
    ASSERT_TRUE(GetClassInfoA(nullptr, "mvtestclass", &got)); // names ignore case
    EXPECT_EQ(got.style, (UINT)CS_DBLCLKS);
    EXPECT_EQ(got.cbWndExtra, 16);

    // The atom stands in for the class name here. GetClassNameA must still give back the
    // registered spelling, whose 11 characters are counted without the terminator.
    HWND h = CreateWindowExA(0, MAKEINTRESOURCEA(a), "w", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    char cls[32];
    EXPECT_EQ(GetClassNameA(h, cls, sizeof cls), 11);
    EXPECT_STREQ(cls, "MvTestClass");
    // A class can't be removed while one of its windows exists, so the same call succeeds only
    // after DestroyWindow below.
    EXPECT_FALSE(UnregisterClassA("MvTestClass", nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_CLASS_HAS_WINDOWS);
    DestroyWindow(h);
    EXPECT_TRUE(UnregisterClassA("MvTestClass", nullptr));
    EXPECT_FALSE(GetClassInfoA(nullptr, "MvTestClass", &got));
    EXPECT_EQ(
        CreateWindowExA(0, "MvTestClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_CANNOT_FIND_WND_CLASS);
}

// Builds top with children a and b, and a1 under a, then checks navigation through the tree and
// the order of the teardown messages. Destroying top before the test ends also lets the destructor
// of cls unregister the class.
TEST(Windows, DestructionOrderAndTree) {
    mvtest::Class cls("MvLog", LoggingProc);
    std::vector<std::string> log;
    g_log = &log;
    HWND top = CreateWindowExA(0, "MvLog", "top", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
    HWND a =
        CreateWindowExA(0, "MvLog", "a", WS_CHILD, 0, 0, 10, 10, top, (HMENU)11, nullptr, nullptr);
    HWND b =
        CreateWindowExA(0, "MvLog", "b", WS_CHILD, 0, 0, 10, 10, top, (HMENU)12, nullptr, nullptr);
    HWND a1 =
        CreateWindowExA(0, "MvLog", "a1", WS_CHILD, 0, 0, 5, 5, a, (HMENU)13, nullptr, nullptr);
    ASSERT_TRUE(top && a && b && a1);
    EXPECT_EQ(GetParent(a1), a);
    EXPECT_EQ(GetAncestor(a1, GA_ROOT), top);
    EXPECT_TRUE(IsChild(top, a1));
    EXPECT_FALSE(IsChild(a, b));
    EXPECT_EQ(GetDlgItem(top, 12), b);
    EXPECT_EQ(GetDlgItem(top, 13), nullptr); // only direct children
    EXPECT_EQ(GetDlgCtrlID(a1), 13);
    // creation order is the order of the children (tab order)
    EXPECT_EQ(GetWindow(top, GW_CHILD), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    // a child window needs a parent
    EXPECT_EQ(
        CreateWindowExA(0, "MvLog", "x", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_TLW_WITH_WSCHILD);

    // Drops the "create" entries logged so far, so that the comparison below sees destruction
    // alone.
    log.clear();
    EXPECT_TRUE(DestroyWindow(top));
    // WM_DESTROY runs from parent to child, so top comes first and a1 directly after a.
    // WM_NCDESTROY runs the other way: a1 before a, and top last, once both its children are gone.
    std::vector<std::string> want{"destroy:top",  "destroy:a",   "destroy:a1",  "destroy:b",
                                  "ncdestroy:a1", "ncdestroy:a", "ncdestroy:b", "ncdestroy:top"};
    EXPECT_EQ(log, want);
    EXPECT_FALSE(IsWindow(a1));
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(DestroyWindow(top));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
    g_log = nullptr;
}

// Returning -1 from WM_CREATE cancels the creation: the system destroys the half-made window and
// CreateWindowExA returns null, which leaves the test nothing to destroy.
LRESULT CALLBACK FailCreateProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_CREATE)
        return -1;
    return DefWindowProcA(h, m, wp, lp);
}

TEST(Windows, CreateRefusedByTheWindow) {
    mvtest::Class cls("MvFail", FailCreateProc);
    EXPECT_EQ(
        CreateWindowExA(0, "MvFail", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
        nullptr);
}

// The procedure that SubclassProc replaced and forwards to; it must be set before the first
// message reaches SubclassProc.
WNDPROC g_prev = nullptr;
int g_subclassed = 0;
// Adds 100 to the reply of the replaced procedure, so a single result shows that both ran: 5 from
// BaseProc becomes 105. Other messages pass through unchanged.
LRESULT CALLBACK SubclassProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_USER + 1) {
        g_subclassed++;
        return 100 + CallWindowProcA(g_prev, h, m, wp, lp);
    }
    return CallWindowProcA(g_prev, h, m, wp, lp);
}

LRESULT CALLBACK BaseProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_USER + 1)
        return 5;
    return DefWindowProcA(h, m, wp, lp);
}

TEST(Windows, WindowDataAndSubclassing) {
    // Reserves two pointer-sized slots per window, at offsets 0 and sizeof(LONG_PTR).
    mvtest::Class cls("MvBase", BaseProc, 0, 2 * sizeof(LONG_PTR));
    HWND h = CreateWindowExA(WS_EX_TOOLWINDOW, "MvBase", "text", WS_POPUP | WS_BORDER, 0, 0, 50, 50,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(SendMessageA(h, WM_USER + 1, 0, 0), 5);
    g_subclassed = 0;
    // SetWindowLongPtrA returns the value it replaces, here the old procedure, which is kept both
    // for forwarding and for undoing the subclassing below.
    g_prev = (WNDPROC)SetWindowLongPtrA(h, GWLP_WNDPROC, (LONG_PTR)SubclassProc);
    EXPECT_EQ(g_prev, BaseProc);
    EXPECT_EQ(SendMessageA(h, WM_USER + 1, 0, 0), 105);
    EXPECT_EQ(g_subclassed, 1);
    SetWindowLongPtrA(h, GWLP_WNDPROC, (LONG_PTR)g_prev);
    EXPECT_EQ(SendMessageA(h, WM_USER + 1, 0, 0), 5);

    // The return value is again the previous one, and 0 shows that user data and extra bytes start
    // out zeroed.
    EXPECT_EQ(SetWindowLongPtrA(h, GWLP_USERDATA, 77), 0);
    EXPECT_EQ(GetWindowLongPtrA(h, GWLP_USERDATA), 77);
    EXPECT_EQ(SetWindowLongPtrA(h, sizeof(LONG_PTR), -9), 0);
    EXPECT_EQ(GetWindowLongPtrA(h, sizeof(LONG_PTR)), -9);
    // This offset equals the size of the extra bytes, so it lies just past the second slot. An
    // unused slot would read as 0 too, hence the check of the error code.
    EXPECT_EQ(GetWindowLongPtrA(h, 2 * sizeof(LONG_PTR)), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_INDEX);
    EXPECT_TRUE(GetWindowLongPtrA(h, GWL_STYLE) & WS_BORDER);
    EXPECT_TRUE(GetWindowLongPtrA(h, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    // Writes the whole style word rather than adding to it, so WS_BORDER is gone because the new
    // value leaves it out.
    SetWindowLongPtrA(h, GWL_STYLE, WS_POPUP);
    EXPECT_FALSE(GetWindowLongPtrA(h, GWL_STYLE) & WS_BORDER);

    // Room for seven characters and the terminator: "text" fits and returns 4, while only the
    // first 7 of the 13 characters in the longer title are copied.
    char buf[8];
    EXPECT_EQ(GetWindowTextA(h, buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "text");
    SetWindowTextA(h, "a longer text");
    EXPECT_EQ(GetWindowTextLengthA(h), 13);
    EXPECT_EQ(GetWindowTextA(h, buf, sizeof buf), 7); // truncated to the buffer
    EXPECT_STREQ(buf, "a longe");
    DestroyWindow(h);
}

} // namespace

TEST(Windows, ThreadWindowsPopupsAndShowingFromAnotherThread) {
    mvtest::Class cls("MvOwned", DefWindowProcA);
    HWND owner = CreateWindowExA(0, "MvOwned", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100,
                                 80, nullptr, nullptr, nullptr, nullptr);
    HWND pop1 = CreateWindowExA(0, "MvOwned", "pop1", WS_POPUP | WS_VISIBLE, 10, 10, 50, 40, owner,
                                nullptr, nullptr, nullptr);
    HWND pop2 = CreateWindowExA(0, "MvOwned", "pop2", WS_POPUP, 20, 20, 50, 40, owner, nullptr,
                                nullptr, nullptr);
    // the thread's top-level windows, each once
    std::vector<HWND> seen;
    // The vector travels through the LPARAM because a lambda with captures can't convert to the
    // callback type. Returning TRUE keeps the enumeration going.
    EXPECT_TRUE(EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND h, LPARAM lp) {
            reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
            return TRUE;
        },
        (LPARAM)&seen));
    for (HWND h : {owner, pop1, pop2})
        EXPECT_EQ(std::count(seen.begin(), seen.end(), h), 1);
    // Starts as TRUE so that the FALSE expected below can only come from the call. The thread id
    // is taken inside the new thread, which owns no windows.
    BOOL none = TRUE;
    std::thread t([&] {
        none = EnumThreadWindows(
            GetCurrentThreadId(), [](HWND, LPARAM) { return TRUE; }, 0);
    });
    t.join();
    EXPECT_FALSE(none); // a thread without windows
    // the owned window that was active last, while it is visible
    SetActiveWindow(pop1);
    // The owner is active now, yet pop1 was the last of its popups to be active, so it is the
    // answer until it is hidden.
    SetActiveWindow(owner);
    EXPECT_EQ(GetLastActivePopup(owner), pop1);
    ShowWindow(pop1, SW_HIDE);
    EXPECT_EQ(GetLastActivePopup(owner), owner);
    EXPECT_EQ(GetLastActivePopup(pop2), pop2);
    // ShowWindowAsync: at once on the window's thread, from another thread when it pumps
    EXPECT_TRUE(ShowWindowAsync(pop1, SW_SHOWNA));
    EXPECT_TRUE(IsWindowVisible(pop1));
    BOOL posted = FALSE;
    // The window belongs to the test's thread, so TRUE means only that the request was queued.
    // Joining before pumping makes the order certain: pop2 stays hidden until MarvanePumpMessages
    // handles the request.
    std::thread u([&] { posted = ShowWindowAsync(pop2, SW_SHOWNA); });
    u.join();
    EXPECT_TRUE(posted);
    EXPECT_FALSE(IsWindowVisible(pop2));
    MarvanePumpMessages();
    EXPECT_TRUE(IsWindowVisible(pop2));
    DestroyWindow(owner);
    EXPECT_FALSE(IsWindow(pop1)); // owned windows go with their owner
    EXPECT_FALSE(ShowWindowAsync(pop1, SW_SHOW));
}
