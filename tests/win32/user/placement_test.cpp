/*
 * Checks that a window keeps its normal rectangle through maximising, minimising and restoring,
 * and that the rectangle and state can be read and set through WINDOWPLACEMENT. One window goes
 * through the states in a fixed order, and the same structure is filled, changed and passed back
 * along the way. Later steps therefore depend on what earlier ones left in the window and in the
 * structure.
 */
#include "win32/windows.h"

#include "user_test_util.h"

#include <gtest/gtest.h>

namespace {

LRESULT CALLBACK Plain(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcA(h, m, w, l);
}

RECT RectOf(HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    return r;
}

bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

TEST(Placement, RestoreGoesBackToTheNormalRectangle) {
    mvtest::Class cls("PlacedWindow", Plain);
    HWND h = CreateWindowExA(0, "PlacedWindow", "placed", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 30,
                             300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    RECT normal = RectOf(h);
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    ASSERT_TRUE(GetWindowPlacement(h, &wp));
    EXPECT_EQ(wp.showCmd, (UINT)SW_SHOWNORMAL);
    EXPECT_TRUE(Same(wp.rcNormalPosition, normal));

    ShowWindow(h, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(IsZoomed(h));
    EXPECT_FALSE(Same(RectOf(h), normal));
    ASSERT_TRUE(GetWindowPlacement(h, &wp));
    EXPECT_EQ(wp.showCmd, (UINT)SW_SHOWMAXIMIZED);
    EXPECT_TRUE(Same(wp.rcNormalPosition, normal));
    ShowWindow(h, SW_MINIMIZE);
    ASSERT_TRUE(GetWindowPlacement(h, &wp));
    EXPECT_EQ(wp.showCmd, (UINT)SW_SHOWMINIMIZED);
    EXPECT_EQ(wp.flags, (UINT)WPF_RESTORETOMAXIMIZED);
    ShowWindow(h, SW_RESTORE); // back to the maximised state it was minimised from
    EXPECT_TRUE(IsZoomed(h));
    ShowWindow(h, SW_RESTORE);
    EXPECT_FALSE(IsZoomed(h));
    EXPECT_TRUE(Same(RectOf(h), normal));

    // Setting the placement moves a normal window and applies the state.
    wp.showCmd = SW_SHOWNORMAL;
    // The last query was made while minimised and left WPF_RESTORETOMAXIMIZED here, so it is
    // cleared before the structure is used for setting.
    wp.flags = 0;
    wp.rcNormalPosition = RECT{10, 20, 210, 170};
    ASSERT_TRUE(SetWindowPlacement(h, &wp));
    EXPECT_TRUE(Same(RectOf(h), wp.rcNormalPosition));
    wp.showCmd = SW_SHOWMAXIMIZED;
    // Set while maximised, this rectangle shows only after the next SW_SHOWNORMAL.
    wp.rcNormalPosition = RECT{50, 60, 250, 160};
    ASSERT_TRUE(SetWindowPlacement(h, &wp));
    EXPECT_TRUE(IsZoomed(h));
    ShowWindow(h, SW_SHOWNORMAL);
    EXPECT_TRUE(Same(RectOf(h), wp.rcNormalPosition));
    // The length field tells the call which structure it gets, so zero must be refused.
    wp.length = 0;
    EXPECT_FALSE(GetWindowPlacement(h, &wp));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    DestroyWindow(h);
}
