// Progress bars, trackbars and up-down controls: values, mouse and keys, auto-repeat and
// acceleration on the test clock, notifications and pictures.
#include "controls_test_util.h"

#include <gtest/gtest.h>

#include <string>

using namespace ctltest;

namespace {

struct Clocked : ::testing::Test {
    Clocked() { MarvaneTestClockEnable(TRUE); }
    ~Clocked() override { MarvaneTestClockEnable(FALSE); }
    void Advance(DWORD ms) {
        MarvaneTestClockAdvance(ms);
        MarvanePumpMessages();
    }
    Parent parent;
};

// ---- Progress bar -------------------------------------------------------------------------------

using ProgressTest = Clocked;

TEST_F(ProgressTest, RangePositionAndStep) {
    HWND p = parent.Child(PROGRESS_CLASSA, "", 0, 10, 10, 200, 20, 1);
    EXPECT_EQ(SendMessageA(p, PBM_SETRANGE, 0, MAKELPARAM(10, 60)), MAKELONG(0, 100));
    PBRANGE r{};
    EXPECT_EQ(SendMessageA(p, PBM_GETRANGE, TRUE, (LPARAM)&r), 10);
    EXPECT_EQ(r.iHigh, 60);
    EXPECT_EQ(SendMessageA(p, PBM_GETPOS, 0, 0), 10); // clamped into the new range
    EXPECT_EQ(SendMessageA(p, PBM_SETPOS, 500, 0), 10);
    EXPECT_EQ(SendMessageA(p, PBM_GETPOS, 0, 0), 60);
    EXPECT_EQ(SendMessageA(p, PBM_SETSTEP, 15, 0), 10);
    SendMessageA(p, PBM_SETPOS, 40, 0);
    EXPECT_EQ(SendMessageA(p, PBM_STEPIT, 0, 0), 40);
    EXPECT_EQ(SendMessageA(p, PBM_GETPOS, 0, 0), 55);
    SendMessageA(p, PBM_STEPIT, 0, 0); // past the end: starts again
    EXPECT_EQ(SendMessageA(p, PBM_GETPOS, 0, 0), 20);
    EXPECT_EQ(SendMessageA(p, PBM_DELTAPOS, (WPARAM)-5, 0), 20);
    EXPECT_EQ(SendMessageA(p, PBM_GETPOS, 0, 0), 15);
    SendMessageA(p, PBM_SETRANGE32, (WPARAM)-100000, 100000);
    EXPECT_EQ(SendMessageA(p, PBM_GETRANGE, FALSE, 0), 100000);
}

TEST_F(ProgressTest, BlocksSmoothVerticalAndMarquee) {
    HWND seg = parent.Child(PROGRESS_CLASSA, "", 0, 10, 10, 200, 20, 1);
    HWND smooth = parent.Child(PROGRESS_CLASSA, "", PBS_SMOOTH, 10, 40, 200, 20, 2);
    HWND vert = parent.Child(PROGRESS_CLASSA, "", PBS_SMOOTH | PBS_VERTICAL, 220, 10, 20, 100, 3);
    HWND marquee = parent.Child(PROGRESS_CLASSA, "", PBS_MARQUEE, 10, 70, 200, 20, 4);
    SendMessageA(seg, PBM_SETPOS, 50, 0);
    SendMessageA(smooth, PBM_SETPOS, 50, 0);
    SendMessageA(vert, PBM_SETPOS, 25, 0);
    SendMessageA(marquee, PBM_SETMARQUEE, TRUE, 30);
    Advance(30);
    SavePicture(parent.hwnd, "progress");
    // A one-pixel sunken frame; blocks of 12 (two thirds of 18) with 2-pixel gaps up to 99.
    EXPECT_EQ(Pixel(seg, 0, 0), kShadow);
    EXPECT_EQ(Pixel(seg, 199, 19), kWhite);
    EXPECT_EQ(Pixel(seg, 1, 10), kNavy);
    EXPECT_EQ(Pixel(seg, 12, 10), kNavy);
    EXPECT_EQ(Pixel(seg, 13, 10), kFace);
    EXPECT_EQ(Pixel(seg, 15, 10), kNavy);
    EXPECT_EQ(Pixel(seg, 150, 10), kFace);
    EXPECT_EQ(Pixel(smooth, 99, 10), kNavy);
    EXPECT_EQ(Pixel(smooth, 100, 10), kFace);
    // Vertical fills from the bottom: 24 of 98 pixels.
    EXPECT_EQ(Pixel(vert, 10, 98), kNavy);
    EXPECT_EQ(Pixel(vert, 10, 75), kNavy);
    EXPECT_EQ(Pixel(vert, 10, 74), kFace);
    // The marquee's blocks move with the clock.
    RECT in{1, 1, 199, 19};
    int before = CountOther(marquee, in, kFace);
    EXPECT_GT(before, 0);
    COLORREF at = Pixel(marquee, 20, 10);
    Advance(30 * 4);
    EXPECT_NE(Pixel(marquee, 20, 10), at);
    SendMessageA(marquee, PBM_SETMARQUEE, FALSE, 0);
    MarvaneSaveWindowAsPngA(parent.hwnd, "/dev/null");
    EXPECT_EQ(CountOther(marquee, in, kFace), 0);
}

TEST_F(ProgressTest, StatesColourTheBar) {
    HWND p = parent.Child(PROGRESS_CLASSA, "", PBS_SMOOTH, 10, 10, 200, 20, 1);
    SendMessageA(p, PBM_SETPOS, 50, 0);
    SendMessageA(p, PBM_SETBARCOLOR, 0, RGB(0, 128, 0));
    struct Case {
        int state;
        COLORREF bar;
    } cases[] = {{PBST_ERROR, RGB(255, 0, 0)},
                 {PBST_PAUSED, RGB(255, 255, 0)},
                 {PBST_NORMAL, RGB(0, 128, 0)}}; // its own colour again
    int previous = PBST_NORMAL;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(SendMessageA(p, PBM_SETSTATE, c.state, 0), previous);
        EXPECT_EQ(SendMessageA(p, PBM_GETSTATE, 0, 0), c.state);
        MarvanePumpMessages();
        EXPECT_EQ(Pixel(p, 50, 10), c.bar);
        EXPECT_EQ(Pixel(p, 150, 10), kFace);
        previous = c.state;
    }
    EXPECT_EQ(SendMessageA(p, PBM_SETSTATE, 7, 0), 0); // not a state: kept
    EXPECT_EQ(SendMessageA(p, PBM_GETSTATE, 0, 0), PBST_NORMAL);
}

// ---- Trackbar -----------------------------------------------------------------------------------

struct TrackbarTest : Clocked {
    TrackbarTest() {
        tb = parent.Child(TRACKBAR_CLASSA, "", TBS_AUTOTICKS | WS_TABSTOP, 10, 10, 200, 30, 9);
        MarvanePumpMessages();
        parent.records.clear();
    }
    int Pos() const { return (int)SendMessageA(tb, TBM_GETPOS, 0, 0); }
    RECT Thumb() const {
        RECT r{};
        SendMessageA(tb, TBM_GETTHUMBRECT, 0, (LPARAM)&r);
        return r;
    }
    HWND tb;
};

TEST_F(TrackbarTest, LayoutOfChannelThumbAndTicks) {
    RECT ch{};
    SendMessageA(tb, TBM_GETCHANNELRECT, 0, (LPARAM)&ch);
    EXPECT_EQ(ch.left, 8);
    EXPECT_EQ(ch.right, 192);
    EXPECT_EQ(ch.top, 12);
    EXPECT_EQ(ch.bottom, 16);
    struct Case {
        int pos, left;
    } cases[] = {{0, 8}, {50, 8 + 87}, {100, 8 + 173}};
    for (const Case& c : cases) {
        SendMessageA(tb, TBM_SETPOS, TRUE, c.pos);
        RECT t = Thumb();
        EXPECT_EQ(t.left, c.left) << c.pos;
        EXPECT_EQ(t.right - t.left, 11);
        EXPECT_EQ(t.top, 4);
        EXPECT_EQ(t.bottom, 25);
    }
    EXPECT_EQ(SendMessageA(tb, TBM_GETNUMTICS, 0, 0), 101);
    SendMessageA(tb, TBM_SETTICFREQ, 10, 0);
    EXPECT_EQ(SendMessageA(tb, TBM_GETNUMTICS, 0, 0), 11);
    EXPECT_TRUE(SendMessageA(tb, TBM_SETTIC, 0, 33));
    EXPECT_FALSE(SendMessageA(tb, TBM_SETTIC, 0, 300));
    EXPECT_EQ(SendMessageA(tb, TBM_GETTIC, 0, 0), 33);
    EXPECT_EQ(SendMessageA(tb, TBM_GETTICPOS, 0, 0), 8 + 57 + 5);
    SendMessageA(tb, TBM_SETPOS, TRUE, 50);
    SetFocus(tb);
    SavePicture(parent.hwnd, "trackbar");
    // Ticks below the thumb, every 10, the first and last longer.
    EXPECT_EQ(Pixel(tb, 8 + 5, 27), kBlack);
    EXPECT_EQ(Pixel(tb, 8 + 5, 26), kFace);       // a pixel between thumb and ticks
    EXPECT_EQ(Pixel(tb, 8 + 17 + 5, 27), kBlack); // 10 of 100 over 173 pixels
    // The channel is sunken; the thumb raised and pointed.
    EXPECT_EQ(Pixel(tb, 40, 12), kShadow);
    EXPECT_EQ(Pixel(tb, 95, 4), kWhite);
    EXPECT_EQ(Pixel(tb, 95 + 10, 10), kBlack);
    EXPECT_EQ(Pixel(tb, 95, 24), kFace); // cut away by the point
    EXPECT_EQ(Pixel(tb, 95 + 5, 24), kBlack);
}

TEST_F(TrackbarTest, PagePressesRepeatUntilTheThumb) {
    Press(tb, 150, 14);
    EXPECT_EQ(Pos(), 20);
    EXPECT_EQ(parent.ScrollCodes(WM_HSCROLL), (std::vector<int>{TB_PAGEDOWN}));
    EXPECT_EQ((HWND)parent.Of(WM_HSCROLL)[0].lp, tb);
    Advance(400);
    EXPECT_EQ(Pos(), 40);
    Advance(100);
    Advance(100);
    EXPECT_EQ(Pos(), 80); // thumb now at 8 + 138: under the cursor
    Advance(100);
    EXPECT_EQ(Pos(), 80);
    Release();
    EXPECT_EQ(parent.ScrollCodes(WM_HSCROLL).back(), TB_ENDTRACK);
    Click(tb, 20, 14);
    EXPECT_EQ(Pos(), 60);
}

TEST_F(TrackbarTest, ThumbDragAndKeys) {
    RECT t = Thumb();
    Press(tb, t.left + 5, 14);
    MoveTo(tb, t.left + 5 + 87, 14);
    EXPECT_EQ(Pos(), 50);
    MoveTo(tb, 500, 14);
    EXPECT_EQ(Pos(), 100);
    Release();
    auto v = parent.Of(WM_HSCROLL);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(LOWORD(v[0].wp), TB_THUMBTRACK);
    EXPECT_EQ(HIWORD(v[0].wp), 50);
    EXPECT_EQ(LOWORD(v[2].wp), TB_THUMBPOSITION);
    EXPECT_EQ(HIWORD(v[2].wp), 100);
    EXPECT_EQ(LOWORD(v[3].wp), TB_ENDTRACK);
    parent.records.clear();
    SendMessageA(tb, TBM_SETLINESIZE, 0, 3);
    EXPECT_EQ(SendMessageA(tb, TBM_SETPAGESIZE, 0, 25), 20);
    struct Case {
        UINT vk;
        int code, pos;
    } keys[] = {{VK_LEFT, TB_LINEUP, 97},  {VK_PRIOR, TB_PAGEUP, 72},  {VK_HOME, TB_TOP, 0},
                {VK_DOWN, TB_LINEDOWN, 3}, {VK_NEXT, TB_PAGEDOWN, 28}, {VK_END, TB_BOTTOM, 100}};
    for (const Case& k : keys) {
        parent.records.clear();
        Key(k.vk);
        EXPECT_EQ(Pos(), k.pos) << k.vk;
        EXPECT_EQ(parent.ScrollCodes(WM_HSCROLL), (std::vector<int>{k.code, TB_ENDTRACK}));
    }
    // Messages move the thumb without notifying.
    parent.records.clear();
    SendMessageA(tb, TBM_SETRANGE, TRUE, MAKELONG(-10, 10));
    EXPECT_EQ(Pos(), 10);
    EXPECT_TRUE(parent.Of(WM_HSCROLL).empty());
}

TEST_F(TrackbarTest, VerticalTellsWithVScroll) {
    HWND v = parent.Child(TRACKBAR_CLASSA, "", TBS_VERT | TBS_BOTH, 250, 10, 30, 150, 10);
    RECT t{};
    SendMessageA(v, TBM_GETTHUMBRECT, 0, (LPARAM)&t);
    EXPECT_EQ(t.top, 8);
    EXPECT_EQ(t.bottom - t.top, 11);
    Click(v, 14, 140);
    EXPECT_EQ(SendMessageA(v, TBM_GETPOS, 0, 0), 20);
    EXPECT_EQ(parent.ScrollCodes(WM_VSCROLL), (std::vector<int>{TB_PAGEDOWN, TB_ENDTRACK}));
    SavePicture(parent.hwnd, "trackbar-vertical");
}

// ---- Up-down ------------------------------------------------------------------------------------

struct UpDownTest : Clocked {
    UpDownTest() {
        edit = parent.Child(WC_EDITA, "", WS_TABSTOP, 10, 10, 80, 22, 20);
        ud = parent.Child(UPDOWN_CLASSA, "",
                          UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 0, 0,
                          16, 22, 21);
        SendMessageA(ud, UDM_SETRANGE32, 0, 1500);
        MarvanePumpMessages();
        parent.records.clear();
    }
    std::string Text() const {
        char buf[32] = {};
        GetWindowTextA(edit, buf, sizeof buf);
        return buf;
    }
    int Pos() const { return (int)SendMessageA(ud, UDM_GETPOS32, 0, 0); }
    HWND edit, ud;
};

TEST_F(UpDownTest, BuddyIsAlignedAndShowsThePosition) {
    EXPECT_EQ((HWND)SendMessageA(ud, UDM_GETBUDDY, 0, 0), edit);
    RECT e, u;
    GetWindowRect(edit, &e);
    GetWindowRect(ud, &u);
    EXPECT_EQ(e.right - e.left, 80 - 16);
    EXPECT_EQ(u.left, e.right);
    EXPECT_EQ(u.top, e.top);
    EXPECT_EQ(u.bottom, e.bottom);
    SendMessageA(ud, UDM_SETPOS32, 0, 999);
    EXPECT_EQ(Text(), "999");
    SendMessageA(ud, UDM_SETPOS32, 0, 1234);
    EXPECT_EQ(Text(), "1,234");
    // A typed number is read back; a wrong one reports an error.
    SetWindowTextA(edit, "77");
    EXPECT_EQ(Pos(), 77);
    SetWindowTextA(edit, "abc");
    BOOL err = FALSE;
    SendMessageA(ud, UDM_GETPOS32, 0, (LPARAM)&err);
    EXPECT_TRUE(err);
    EXPECT_NE(HIWORD(SendMessageA(ud, UDM_GETPOS, 0, 0)), 0);
    SendMessageA(ud, UDM_SETBASE, 16, 0);
    SendMessageA(ud, UDM_SETPOS32, 0, 255);
    EXPECT_EQ(Text(), "0x00FF");
    EXPECT_EQ(Pos(), 255);
    SavePicture(parent.hwnd, "updown");
}

TEST_F(UpDownTest, ButtonsNotifyAndAccelerate) {
    SendMessageA(ud, UDM_SETPOS32, 0, 10);
    Press(ud, 8, 3);
    auto n = parent.Of(WM_NOTIFY);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].code, UDN_DELTAPOS);
    EXPECT_EQ(n[0].nmud.iPos, 10);
    EXPECT_EQ(n[0].nmud.iDelta, 1);
    EXPECT_EQ(Pos(), 11);
    EXPECT_EQ(Text(), "11");
    auto s = parent.Of(WM_VSCROLL);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(LOWORD(s[0].wp), SB_THUMBPOSITION);
    EXPECT_EQ(HIWORD(s[0].wp), 11);
    // Held: repeats after half a second, then every 100 ms; after 2 s by 5, after 5 s by 20.
    Advance(499);
    EXPECT_EQ(Pos(), 11);
    Advance(1);
    EXPECT_EQ(Pos(), 12);
    // (Timers do not catch up: the clock moves a period at a time.)
    for (int i = 0; i < 14; i++) // 1.9 s held: single steps
        Advance(100);
    EXPECT_EQ(Pos(), 26);
    Advance(100); // 2.0 s
    EXPECT_EQ(Pos(), 31);
    for (int i = 0; i < 30; i++) // to 5.0 s: 29 steps of 5, the last of 20
        Advance(100);
    EXPECT_EQ(Pos(), 31 + 29 * 5 + 20);
    Release();
    EXPECT_EQ(parent.ScrollCodes().back(), SB_ENDSCROLL);
    // The lower button; the parent may refuse a step.
    parent.records.clear();
    Click(ud, 8, 18);
    EXPECT_EQ(Pos(), 195);
    EXPECT_EQ(parent.Of(WM_NOTIFY)[0].nmud.iDelta, -1);
    parent.deltaAnswer = 1;
    Click(ud, 8, 18);
    EXPECT_EQ(Pos(), 195);
    parent.deltaAnswer = 0;
    // Arrow keys in the buddy.
    SetFocus(edit);
    Key(VK_UP);
    Key(VK_UP);
    EXPECT_EQ(Pos(), 197);
    Key(VK_DOWN);
    EXPECT_EQ(Pos(), 196);
}

TEST_F(UpDownTest, RangeLimitsWrapAndDefaults) {
    SendMessageA(ud, UDM_SETPOS32, 0, 1500);
    Click(ud, 8, 3);
    EXPECT_EQ(Pos(), 1500); // at the top, without UDS_WRAP
    HWND wrap = parent.Child(UPDOWN_CLASSA, "", UDS_WRAP, 200, 10, 16, 24, 22);
    SendMessageA(wrap, UDM_SETRANGE, 0, MAKELPARAM(5, 1)); // upper 5, lower 1
    EXPECT_EQ(SendMessageA(wrap, UDM_GETRANGE, 0, 0), MAKELONG(5, 1));
    SendMessageA(wrap, UDM_SETPOS, 0, 5);
    Click(wrap, 8, 3);
    EXPECT_EQ(LOWORD(SendMessageA(wrap, UDM_GETPOS, 0, 0)), 1);
    // A new control runs from 100 (lower) to 0 (upper): the up button moves towards 0.
    HWND def = parent.Child(UPDOWN_CLASSA, "", 0, 230, 10, 16, 24, 23);
    EXPECT_EQ(SendMessageA(def, UDM_GETRANGE, 0, 0), MAKELONG(0, 100));
    SendMessageA(def, UDM_SETPOS, 0, 50);
    Click(def, 8, 3);
    EXPECT_EQ(LOWORD(SendMessageA(def, UDM_GETPOS, 0, 0)), 49);
    UDACCEL acc[2] = {{0, 2}, {1, 10}};
    EXPECT_TRUE(SendMessageA(def, UDM_SETACCEL, 2, (LPARAM)acc));
    UDACCEL back[3] = {};
    EXPECT_EQ(SendMessageA(def, UDM_GETACCEL, 3, (LPARAM)back), 2);
    EXPECT_EQ(back[1].nInc, 10u);
}

TEST(CommonControls, InitCommonControlsEx) {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    EXPECT_TRUE(InitCommonControlsEx(&icc));
    icc.dwSize = 3;
    EXPECT_FALSE(InitCommonControlsEx(&icc));
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    for (const char* n :
         {WC_LISTBOXA, WC_SCROLLBARA, PROGRESS_CLASSA, TRACKBAR_CLASSA, UPDOWN_CLASSA})
        EXPECT_TRUE(GetClassInfoExA(nullptr, n, &wc)) << n;
}

} // namespace
