#include "win32/windows.h"

#include "user_test_util.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<UINT> g_seen;
POINT g_hoverAt{};

LRESULT CALLBACK Tracked(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_MOUSELEAVE || m == WM_MOUSEHOVER || m == WM_NCMOUSELEAVE) {
        g_seen.push_back(m);
        if (m == WM_MOUSEHOVER)
            g_hoverAt = POINT{(short)LOWORD(l), (short)HIWORD(l)};
        return 0;
    }
    return DefWindowProcA(h, m, w, l);
}

class MouseTrack : public ::testing::Test {
protected:
    MouseTrack() {
        g_seen.clear();
        MarvaneTestClockEnable(TRUE);
        a = CreateWindowExA(0, "MouseTracked", "a", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                            nullptr, nullptr, nullptr);
        b = CreateWindowExA(0, "MouseTracked", "b", WS_POPUP | WS_VISIBLE, 200, 0, 100, 100,
                            nullptr, nullptr, nullptr, nullptr);
    }
    ~MouseTrack() override {
        DestroyWindow(a);
        DestroyWindow(b);
        MarvaneTestClockEnable(FALSE);
    }
    void Move(int x, int y) {
        MarvaneInjectMouseMove(x, y);
        MarvanePumpMessages();
    }
    BOOL Track(HWND h, DWORD flags, DWORD hover = HOVER_DEFAULT) {
        TRACKMOUSEEVENT t{sizeof t, flags, h, hover};
        return TrackMouseEvent(&t);
    }
    void Wait(DWORD ms) {
        for (DWORD i = 0; i < ms; i += 10) {
            MarvaneTestClockAdvance(10);
            MarvanePumpMessages();
        }
    }
    mvtest::Class cls{"MouseTracked", Tracked};
    HWND a, b;
};

} // namespace

TEST_F(MouseTrack, LeaveIsReportedOnceWhenTheCursorGoes) {
    Move(50, 50);
    ASSERT_TRUE(Track(a, TME_LEAVE));
    TRACKMOUSEEVENT q{sizeof q, TME_QUERY, a, 0};
    ASSERT_TRUE(TrackMouseEvent(&q));
    EXPECT_EQ(q.dwFlags, (DWORD)TME_LEAVE);
    Move(60, 60);
    EXPECT_TRUE(g_seen.empty());
    Move(250, 50); // into the other window
    EXPECT_EQ(g_seen, std::vector<UINT>{WM_MOUSELEAVE});
    Move(50, 50);
    Move(250, 50);
    EXPECT_EQ(g_seen.size(), 1u); // the request ended with its report
    // Asked while the cursor is elsewhere: answered at once.
    ASSERT_TRUE(Track(a, TME_LEAVE));
    MarvanePumpMessages();
    EXPECT_EQ(g_seen.size(), 2u);
}

TEST_F(MouseTrack, HoverAfterRestingAndCancel) {
    Move(30, 30);
    ASSERT_TRUE(Track(a, TME_HOVER | TME_LEAVE, 200));
    Wait(100);
    Move(40, 40); // out of the hover rectangle: timing starts again
    Wait(150);
    EXPECT_TRUE(g_seen.empty());
    Wait(100);
    ASSERT_EQ(g_seen, std::vector<UINT>{WM_MOUSEHOVER});
    EXPECT_EQ(g_hoverAt.x, 40);
    EXPECT_EQ(g_hoverAt.y, 40);
    Wait(500);
    EXPECT_EQ(g_seen.size(), 1u); // once
    ASSERT_TRUE(Track(a, TME_CANCEL | TME_LEAVE));
    Move(250, 50);
    EXPECT_EQ(g_seen.size(), 1u); // the leave request was cancelled
    TRACKMOUSEEVENT bad{0, TME_LEAVE, a, 0};
    EXPECT_FALSE(TrackMouseEvent(&bad));
    EXPECT_FALSE(Track((HWND)0x1234, TME_LEAVE));
}
