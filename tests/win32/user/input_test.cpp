// Injected mouse and keyboard input: hit testing, capture, double clicks, focus and keys.
#include "user_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

struct Event {
    HWND h;
    UINT m;
    WPARAM wp;
    int x, y;
};
std::vector<Event>* g_events = nullptr;

LRESULT CALLBACK InputProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_LBUTTONDOWN:
        SetCapture(h);
        [[fallthrough]];
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
        if (g_events)
            g_events->push_back({h, m, wp, GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        if (m == WM_LBUTTONUP && GetCapture() == h)
            ReleaseCapture();
        return 0;
    case WM_HOTKEY:
        if (g_events)
            g_events->push_back({h, m, wp, LOWORD(lp), HIWORD(lp)});
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_CAPTURECHANGED:
        if (g_events)
            g_events->push_back({h, m, wp, 0, 0});
        return 0;
    }
    return DefWindowProcA(h, m, wp, lp);
}

struct InputTest : ::testing::Test {
    InputTest() : plain("MvInput", InputProc), dbl("MvInputDbl", InputProc, CS_DBLCLKS) {
        g_events = &events;
        top = CreateWindowExA(0, "MvInput", "", WS_POPUP | WS_VISIBLE, 100, 100, 200, 200, nullptr,
                              nullptr, nullptr, nullptr);
        a = CreateWindowExA(0, "MvInput", "", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, top, (HMENU)1,
                            nullptr, nullptr);
        b = CreateWindowExA(0, "MvInputDbl", "", WS_CHILD | WS_VISIBLE, 100, 10, 50, 50, top,
                            (HMENU)2, nullptr, nullptr);
        MarvanePumpMessages();
        events.clear();
    }
    ~InputTest() override {
        DestroyWindow(top);
        g_events = nullptr;
        MarvaneTestClockEnable(FALSE);
    }
    std::vector<Event> Only(UINT m) const {
        std::vector<Event> v;
        for (auto& e : events)
            if (e.m == m)
                v.push_back(e);
        return v;
    }
    mvtest::Class plain, dbl;
    HWND top, a, b;
    std::vector<Event> events;
};

TEST_F(InputTest, PressDragReleaseKeepsTheCapture) {
    POINT p = mvtest::ScreenPoint(a, 5, 6);
    MarvaneInjectMouseMove(p.x, p.y);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, TRUE);
    MarvanePumpMessages();
    EXPECT_EQ(GetCapture(), a);
    // dragging over the other child and outside the top-level window still reaches a
    POINT q = mvtest::ScreenPoint(b, 5, 5);
    MarvaneInjectMouseMove(q.x, q.y);
    MarvanePumpMessages();
    MarvaneInjectMouseMove(0, 0);
    MarvanePumpMessages();
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
    MarvanePumpMessages();
    EXPECT_EQ(GetCapture(), nullptr);
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].m, (UINT)WM_MOUSEMOVE);
    EXPECT_EQ(events[1].m, (UINT)WM_LBUTTONDOWN);
    EXPECT_EQ(events[1].x, 5);
    EXPECT_EQ(events[1].y, 6);
    EXPECT_TRUE(events[1].wp & MK_LBUTTON);
    EXPECT_EQ(events[2].h, a);
    EXPECT_EQ(events[2].x, 95); // b's point in a's client coordinates
    EXPECT_EQ(events[3].x, -110);
    EXPECT_EQ(events[3].y, -110);
    EXPECT_EQ(events[4].m, (UINT)WM_LBUTTONUP);
    EXPECT_FALSE(events[4].wp & MK_LBUTTON);
    EXPECT_EQ(events[5].m, (UINT)WM_CAPTURECHANGED);
    // without capture the move goes to the window under the cursor
    events.clear();
    MarvaneInjectMouseMove(q.x, q.y);
    MarvanePumpMessages();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].h, b);
}

TEST_F(InputTest, DoubleClicksOnlyForClassesThatAskAndInTime) {
    MarvaneTestClockEnable(TRUE);
    mvtest::Click(a, 5, 5);
    mvtest::Click(a, 5, 5);
    EXPECT_EQ(Only(WM_LBUTTONDBLCLK).size(), 0u);
    EXPECT_EQ(Only(WM_LBUTTONDOWN).size(), 2u);
    events.clear();
    mvtest::Click(b, 5, 5);
    mvtest::Click(b, 6, 6);
    EXPECT_EQ(Only(WM_LBUTTONDBLCLK).size(), 1u);
    EXPECT_EQ(Only(WM_LBUTTONDOWN).size(), 1u);
    // a third click starts again; a late second click is a plain press
    events.clear();
    mvtest::Click(b, 5, 5);
    MarvaneTestClockAdvance(GetDoubleClickTime() + 1);
    mvtest::Click(b, 5, 5);
    EXPECT_EQ(Only(WM_LBUTTONDBLCLK).size(), 0u);
    EXPECT_EQ(Only(WM_LBUTTONDOWN).size(), 2u);
    // too far away
    MarvaneTestClockAdvance(GetDoubleClickTime() + 1);
    events.clear();
    mvtest::Click(b, 5, 5);
    mvtest::Click(b, 20, 5);
    EXPECT_EQ(Only(WM_LBUTTONDBLCLK).size(), 0u);
}

TEST_F(InputTest, FocusAndKeys) {
    EXPECT_EQ(GetActiveWindow(), top);
    SetFocus(a);
    MarvanePumpMessages();
    EXPECT_EQ(GetFocus(), a);
    events.clear();
    SetFocus(b);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].h, a);
    EXPECT_EQ(events[0].m, (UINT)WM_KILLFOCUS);
    EXPECT_EQ((HWND)events[0].wp, b);
    EXPECT_EQ(events[1].h, b);
    EXPECT_EQ(events[1].m, (UINT)WM_SETFOCUS);
    EXPECT_EQ((HWND)events[1].wp, a);

    events.clear();
    MarvaneInjectKey(VK_SHIFT, TRUE);
    mvtest::Key('A');
    MarvaneInjectKey(VK_SHIFT, FALSE);
    mvtest::Key('B');
    mvtest::Key('1');
    std::string typed;
    for (auto& e : Only(WM_CHAR))
        typed += (char)e.wp;
    EXPECT_EQ(typed, "Ab1");
    for (auto& e : events)
        EXPECT_EQ(e.h, b);
    EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);
    MarvaneInjectKey(VK_CONTROL, TRUE);
    EXPECT_TRUE(GetKeyState(VK_CONTROL) & 0x8000);
    EXPECT_TRUE(GetAsyncKeyState(VK_CONTROL) & 0x8000);
    MarvaneInjectKey(VK_CONTROL, FALSE);
    MarvanePumpMessages();

    // Alt+Down is a system key
    events.clear();
    MarvaneInjectKey(VK_MENU, TRUE);
    mvtest::Key(VK_DOWN);
    MarvaneInjectKey(VK_MENU, FALSE);
    MarvanePumpMessages();
    auto sys = Only(WM_SYSKEYDOWN);
    ASSERT_EQ(sys.size(), 2u);
    EXPECT_EQ(sys[1].wp, (WPARAM)VK_DOWN);

    // destroying the focused window leaves the focus on its parent, without messages to it
    DestroyWindow(b);
    EXPECT_EQ(GetFocus(), top);
}

TEST_F(InputTest, HidingTheActiveWindowActivatesAnother) {
    HWND other = CreateWindowExA(0, "MvInput", "", WS_POPUP | WS_VISIBLE, 600, 100, 50, 50, nullptr,
                                 nullptr, nullptr, nullptr);
    EXPECT_EQ(GetActiveWindow(), other);
    EXPECT_EQ(GetFocus(), other);
    ShowWindow(other, SW_HIDE);
    EXPECT_EQ(GetActiveWindow(), top);
    EXPECT_EQ(GetFocus(), top);
    // hiding a child that has the focus gives it to the parent
    SetFocus(a);
    ShowWindow(a, SW_HIDE);
    EXPECT_EQ(GetFocus(), top);
    DestroyWindow(other);
}

TEST_F(InputTest, ClickActivatesAndDisabledOwnerTakesNoInput) {
    HWND other = CreateWindowExA(0, "MvInput", "", WS_POPUP | WS_VISIBLE, 600, 100, 50, 50, nullptr,
                                 nullptr, nullptr, nullptr);
    EXPECT_EQ(GetActiveWindow(), other);
    mvtest::Click(a, 1, 1);
    EXPECT_EQ(GetActiveWindow(), top);
    EnableWindow(top, FALSE);
    events.clear();
    mvtest::Click(a, 1, 1);
    EXPECT_TRUE(Only(WM_LBUTTONDOWN).empty());
    DestroyWindow(other);
}

} // namespace

namespace {

TEST(Cursor, ClassCursorFollowsTheMouse) {
    HCURSOR hand = LoadCursorA(nullptr, IDC_HAND);
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    ASSERT_TRUE(hand && arrow && hand != arrow);
    EXPECT_EQ(LoadCursorA(nullptr, IDC_HAND), hand); // system cursors are shared
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hCursor = hand;
    wc.lpszClassName = "MvHand";
    RegisterClassA(&wc);
    wc.hCursor = arrow;
    wc.lpszClassName = "MvArrow";
    RegisterClassA(&wc);
    HWND top = CreateWindowExA(0, "MvArrow", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                               nullptr, nullptr, nullptr);
    CreateWindowExA(0, "MvHand", "", WS_CHILD | WS_VISIBLE, 50, 50, 20, 20, top, nullptr, nullptr,
                    nullptr);
    MarvaneInjectMouseMove(55, 55);
    MarvanePumpMessages();
    EXPECT_EQ(GetCursor(), hand);
    MarvaneInjectMouseMove(5, 5);
    MarvanePumpMessages();
    EXPECT_EQ(GetCursor(), arrow);
    DestroyWindow(top);
    UnregisterClassA("MvHand", nullptr);
    UnregisterClassA("MvArrow", nullptr);
}

} // namespace

TEST(Cursor, DisplayCountAndInfo) {
    CURSORINFO ci{};
    ci.cbSize = sizeof ci;
    ASSERT_TRUE(GetCursorInfo(&ci));
    int start = ShowCursor(TRUE) - 1; // what the count was (other tests leave it at 0)
    EXPECT_EQ(ShowCursor(FALSE), start);
    // hidden below 0, shown again at 0
    EXPECT_EQ(ShowCursor(FALSE), start - 1);
    EXPECT_EQ(ShowCursor(FALSE), start - 2);
    ASSERT_TRUE(GetCursorInfo(&ci));
    EXPECT_EQ(ci.flags & CURSOR_SHOWING, start - 2 >= 0 ? DWORD(CURSOR_SHOWING) : 0u);
    ShowCursor(TRUE);
    ShowCursor(TRUE);
    ASSERT_TRUE(GetCursorInfo(&ci));
    EXPECT_EQ(ci.flags & CURSOR_SHOWING, start >= 0 ? DWORD(CURSOR_SHOWING) : 0u);
    // the cursor set and where the pointer is
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    HCURSOR old = SetCursor(arrow);
    MarvaneInjectMouseMove(123, 45);
    MarvanePumpMessages();
    ASSERT_TRUE(GetCursorInfo(&ci));
    EXPECT_EQ(ci.hCursor, arrow);
    EXPECT_EQ(ci.ptScreenPos.x, 123);
    EXPECT_EQ(ci.ptScreenPos.y, 45);
    SetCursor(old);
    ci.cbSize = 4;
    EXPECT_FALSE(GetCursorInfo(&ci));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(InputTest, HotKeysGoToTheirWindowNotTheFocus) {
    SetFocus(a);
    ASSERT_TRUE(RegisterHotKey(b, 7, MOD_CONTROL | MOD_SHIFT, 'K'));
    ASSERT_TRUE(RegisterHotKey(b, 8, MOD_NOREPEAT, VK_F9));
    events.clear();
    // the press with its modifiers is the hot key; the same key without them is a key
    MarvaneInjectKey(VK_CONTROL, TRUE);
    MarvaneInjectKey(VK_SHIFT, TRUE);
    MarvaneInjectKey('K', TRUE);
    MarvaneInjectKey('K', FALSE);
    MarvaneInjectKey(VK_SHIFT, FALSE);
    MarvaneInjectKey(VK_CONTROL, FALSE);
    mvtest::Key('K');
    MarvanePumpMessages();
    std::vector<Event> hot = Only(WM_HOTKEY);
    ASSERT_EQ(hot.size(), 1u);
    EXPECT_EQ(hot[0].h, b);
    EXPECT_EQ(hot[0].wp, 7u);
    EXPECT_EQ(hot[0].x, MOD_CONTROL | MOD_SHIFT);
    EXPECT_EQ(hot[0].y, 'K');
    int kDowns = 0;
    for (const Event& e : Only(WM_KEYDOWN))
        kDowns += e.h == a && e.wp == 'K';
    EXPECT_EQ(kDowns, 1); // only the plain K reached the focus
    // MOD_NOREPEAT: a held key's repeats are not hot keys again
    events.clear();
    MarvaneInjectKey(VK_F9, TRUE);
    MarvaneInjectKey(VK_F9, TRUE);
    MarvaneInjectKey(VK_F9, FALSE);
    MarvanePumpMessages();
    EXPECT_EQ(Only(WM_HOTKEY).size(), 1u);
    // a key taken by another hot key; the same identifier is replaced; unregistering
    EXPECT_FALSE(RegisterHotKey(a, 1, MOD_CONTROL | MOD_SHIFT, 'K'));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_HOTKEY_ALREADY_REGISTERED));
    ASSERT_TRUE(RegisterHotKey(b, 7, MOD_ALT, 'J'));
    EXPECT_TRUE(RegisterHotKey(a, 1, MOD_CONTROL | MOD_SHIFT, 'K')); // freed by the replacement
    EXPECT_TRUE(UnregisterHotKey(a, 1));
    EXPECT_FALSE(UnregisterHotKey(a, 1));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_HOTKEY_NOT_REGISTERED));
    EXPECT_FALSE(RegisterHotKey(b, 9, 0x100, 'Q'));
    // a thread's hot key without a window arrives in its queue
    ASSERT_TRUE(RegisterHotKey(nullptr, 3, MOD_ALT, VK_F2));
    MarvaneInjectKey(VK_MENU, TRUE);
    MarvaneInjectKey(VK_F2, TRUE);
    MarvaneInjectKey(VK_F2, FALSE);
    MarvaneInjectKey(VK_MENU, FALSE);
    MSG m;
    bool got = false;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        if (m.hwnd == nullptr && m.message == WM_HOTKEY && m.wParam == 3)
            got = true;
        else
            DispatchMessageA(&m);
    EXPECT_TRUE(got);
    EXPECT_TRUE(UnregisterHotKey(nullptr, 3));
    // a window's hot keys go with it
    DestroyWindow(b);
    EXPECT_FALSE(UnregisterHotKey(b, 8));
    EXPECT_TRUE(RegisterHotKey(a, 2, MOD_NOREPEAT, VK_F9));
    EXPECT_TRUE(UnregisterHotKey(a, 2));
}

namespace {
LRESULT CALLBACK WhiteProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT r;
        GetClientRect(h, &r);
        FillRect(dc, &r, (HBRUSH)GetStockObject(WHITE_BRUSH));
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProcA(h, m, wp, lp);
}
} // namespace

TEST(Caret, ShownHiddenBlinkingAndKeptThroughPainting) {
    mvtest::Class cls("MvCaretWnd", WhiteProc);
    HWND w = CreateWindowExA(0, "MvCaretWnd", "", WS_POPUP | WS_VISIBLE, 0, 0, 60, 40, nullptr,
                             nullptr, nullptr, nullptr);
    MarvanePumpMessages();
    MarvaneTestClockEnable(TRUE);
    MarvaneTestClockSet(10000);
    const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
    EXPECT_FALSE(ShowCaret(w)); // no caret yet
    ASSERT_TRUE(CreateCaret(w, nullptr, 2, 10));
    ASSERT_TRUE(SetCaretPos(5, 4));
    EXPECT_EQ(mvtest::PixelOf(w, 5, 4), white); // made hidden
    ASSERT_TRUE(ShowCaret(w));
    EXPECT_EQ(mvtest::PixelOf(w, 5, 4), black);
    EXPECT_EQ(mvtest::PixelOf(w, 6, 13), black);
    EXPECT_EQ(mvtest::PixelOf(w, 7, 4), white); // 2 pixels wide
    // it blinks on the clock as the thread takes messages
    MarvaneTestClockAdvance(GetCaretBlinkTime());
    MarvanePumpMessages();
    EXPECT_EQ(mvtest::PixelOf(w, 5, 4), white);
    MarvaneTestClockAdvance(GetCaretBlinkTime());
    MarvanePumpMessages();
    EXPECT_EQ(mvtest::PixelOf(w, 5, 4), black);
    // a repaint does not leave it doubled or lost
    InvalidateRect(w, nullptr, TRUE);
    UpdateWindow(w);
    EXPECT_EQ(mvtest::PixelOf(w, 5, 4), black);
    // moving it erases the old place; hiding is counted
    ASSERT_TRUE(SetCaretPos(20, 4));
    EXPECT_EQ(mvtest::PixelOf(w, 5, 4), white);
    EXPECT_EQ(mvtest::PixelOf(w, 20, 4), black);
    POINT p{};
    ASSERT_TRUE(GetCaretPos(&p));
    EXPECT_EQ(p.x, 20);
    HideCaret(w);
    HideCaret(w);
    ShowCaret(w);
    EXPECT_EQ(mvtest::PixelOf(w, 20, 4), white);
    ShowCaret(w);
    EXPECT_EQ(mvtest::PixelOf(w, 20, 4), black);
    // another thread has no caret of its own to show, nor may it give this window one
    BOOL shown = TRUE, made = TRUE;
    std::thread t([&] {
        shown = ShowCaret(w);
        made = CreateCaret(w, nullptr, 1, 1);
    });
    t.join();
    EXPECT_FALSE(shown);
    EXPECT_FALSE(made);
    ASSERT_TRUE(DestroyCaret());
    EXPECT_EQ(mvtest::PixelOf(w, 20, 4), white);
    EXPECT_FALSE(DestroyCaret());
    // the window takes its caret with it
    ASSERT_TRUE(CreateCaret(w, nullptr, 1, 5));
    DestroyWindow(w);
    EXPECT_FALSE(GetCaretPos(&p));
    MarvaneTestClockEnable(FALSE);
}
