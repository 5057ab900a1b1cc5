// Static texts: alignment, colours asked from the parent, fonts.
#include "controls_test_util.h"

#include <gtest/gtest.h>

using namespace ctltest;

namespace {

// Leftmost and rightmost columns that hold a pixel other than c.
std::pair<int, int> InkColumns(HWND h, int w, int hgt, COLORREF c) {
    int lo = -1, hi = -1;
    for (int x = 0; x < w; x++) {
        RECT col{x, 0, x + 1, hgt};
        if (CountOther(h, col, c) > 0) {
            if (lo < 0)
                lo = x;
            hi = x;
        }
    }
    return {lo, hi};
}

TEST(StaticTest, AlignmentStylesPlaceTheText) {
    Parent parent;
    parent.staticBrush = (HBRUSH)GetStockObject(WHITE_BRUSH);
    struct Case {
        DWORD style;
        int minLeft, maxLeft, minRight, maxRight;
    } cases[] = {
        {SS_LEFT, 0, 1, 0, 150},
        {SS_RIGHT, 0, 200, 197, 199},
        {SS_CENTER, 0, 200, 0, 200},
    };
    int width = -1;
    for (const Case& c : cases) {
        HWND s = parent.Child(WC_STATICA, "Label", c.style, 10, 10, 200, 20, 1);
        MarvaneSaveWindowAsPngA(parent.hwnd, "/dev/null");
        auto [lo, hi] = InkColumns(s, 200, 20, kWhite);
        ASSERT_GE(lo, 0) << c.style;
        EXPECT_GE(lo, c.minLeft);
        EXPECT_LE(lo, c.maxLeft);
        EXPECT_GE(hi, c.minRight);
        EXPECT_LE(hi, c.maxRight);
        if (c.style == SS_LEFT)
            width = hi - lo;
        if (c.style == SS_CENTER) {
            EXPECT_EQ(hi - lo, width);
            EXPECT_LE(std::abs((lo + hi) / 2 - 100), 2);
        }
        DestroyWindow(s);
    }
}

TEST(StaticTest, ParentColoursAndDefaultColours) {
    Parent parent;
    HWND s = parent.Child(WC_STATICA, "Text", SS_LEFT, 10, 10, 100, 20, 4);
    MarvaneSaveWindowAsPngA(parent.hwnd, "/dev/null");
    auto asks = parent.Of(WM_CTLCOLORSTATIC);
    ASSERT_FALSE(asks.empty());
    EXPECT_EQ((HWND)asks.back().lp, s);
    EXPECT_EQ(Pixel(s, 90, 10), kFace);

    HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
    parent.staticBrush = yellow;
    parent.staticText = RGB(0, 0, 255);
    InvalidateRect(s, nullptr, TRUE);
    MarvaneSaveWindowAsPngA(parent.hwnd, "/dev/null");
    EXPECT_EQ(Pixel(s, 90, 10), RGB(255, 255, 0));
    // Some text pixel carries the parent's text colour.
    RECT text{0, 0, 40, 20};
    int blue = 0;
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 40; x++)
            if (Pixel(s, x, y) == RGB(0, 0, 255))
                blue++;
    EXPECT_GT(blue, 3);
    (void)text;
    DestroyWindow(s);
    DeleteObject(yellow);
}

TEST(StaticTest, FontAndTextChanges) {
    Parent parent;
    parent.staticBrush = (HBRUSH)GetStockObject(WHITE_BRUSH);
    HWND s = parent.Child(WC_STATICA, "", SS_LEFT, 10, 10, 200, 40, 4);
    MarvaneSaveWindowAsPngA(parent.hwnd, "/dev/null");
    EXPECT_EQ(CountOther(s, RECT{0, 0, 200, 40}, kWhite), 0);
    SetWindowTextA(s, "Wide");
    MarvaneSaveWindowAsPngA(parent.hwnd, "/dev/null");
    int small = InkColumns(s, 200, 40, kWhite).second;
    HFONT big = CreateFontA(-30, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    SendMessageA(s, WM_SETFONT, (WPARAM)big, TRUE);
    EXPECT_EQ((HFONT)SendMessageA(s, WM_GETFONT, 0, 0), big);
    MarvaneSaveWindowAsPngA(parent.hwnd, "/dev/null");
    EXPECT_GT(InkColumns(s, 200, 40, kWhite).second, small + 10);
    DestroyWindow(s);
    DeleteObject(big);
}

TEST(StaticTest, NotifyStyleReportsClicks) {
    Parent parent;
    HWND s = parent.Child(WC_STATICA, "Click me", SS_NOTIFY, 10, 10, 100, 20, 8);
    Click(s, 5, 5);
    EXPECT_EQ(parent.Commands(STN_CLICKED, 8), 1);
    EXPECT_EQ(SendMessageA(s, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

} // namespace
