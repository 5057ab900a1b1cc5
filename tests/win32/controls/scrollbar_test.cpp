// Scroll bars: the ScrollBar class and the window scroll bars, their values, layout, mouse and
// keyboard, auto-repeat on the test clock, and window scrolling.
#include "controls_test_util.h"

#include <gtest/gtest.h>

#include <string>

using namespace ctltest;

namespace {

struct ScrollBarTest : ::testing::Test {
    ScrollBarTest() {
        MarvaneTestClockEnable(TRUE);
        bar = parent.Child(WC_SCROLLBARA, "", SBS_VERT | WS_TABSTOP, 10, 10, 16, 200, 7);
        SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 20, 40, 0};
        SetScrollInfo(bar, SB_CTL, &si, TRUE);
        MarvanePumpMessages();
        parent.records.clear();
    }
    ~ScrollBarTest() override { MarvaneTestClockEnable(FALSE); }
    void Advance(DWORD ms) {
        MarvaneTestClockAdvance(ms);
        MarvanePumpMessages();
    }
    Parent parent;
    HWND bar;
};

// Arrows of 16 pixels; thumb = track x page / (range + 1), at least 8; its offset runs from the
// arrow to the end of the track as the position runs from min to max - page + 1.
TEST_F(ScrollBarTest, ThumbSizeAndPosition) {
    struct Case {
        int min, max;
        UINT page;
        int pos;
        int top, bottom; // thumb, from the bar's top; 0, 0 without a thumb
    } cases[] = {
        {0, 99, 20, 40, 83, 117},  // 168 * 20 / 100 = 34 long
        {0, 99, 20, 0, 16, 50},    // first position against the top arrow
        {0, 99, 20, 80, 150, 184}, // last position (max - page + 1) against the bottom arrow
        {0, 99, 0, 99, 168, 184},  // no page: a square thumb
        {0, 9999, 1, 0, 16, 24},   // tiny page: the smallest thumb
        {0, 9, 10, 0, 0, 0},       // the page holds everything: no thumb
        {5, 5, 0, 5, 0, 0},        // empty range
    };
    for (const Case& c : cases) {
        SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, c.min, c.max, c.page, c.pos, 0};
        SetScrollInfo(bar, SB_CTL, &si, TRUE);
        SCROLLBARINFO bi{};
        bi.cbSize = sizeof bi;
        ASSERT_TRUE(GetScrollBarInfo(bar, OBJID_CLIENT, &bi));
        EXPECT_EQ(bi.dxyLineButton, 16);
        EXPECT_EQ(bi.xyThumbTop, c.top) << c.max << "/" << c.page << "/" << c.pos;
        EXPECT_EQ(bi.xyThumbBottom, c.bottom) << c.max << "/" << c.page << "/" << c.pos;
    }
}

TEST_F(ScrollBarTest, PictureOfArrowsTrackAndThumb) {
    SavePicture(parent.hwnd, "scrollbar");
    // Raised arrow boxes with a black arrow (7 pixels at its base, 4 rows).
    EXPECT_EQ(Pixel(bar, 0, 0), kLight);
    EXPECT_EQ(Pixel(bar, 15, 15), kBlack);
    EXPECT_EQ(Pixel(bar, 7, 6), kBlack);
    EXPECT_EQ(CountOther(bar, RECT{4, 9, 11, 10}, kBlack), 0);
    EXPECT_EQ(Pixel(bar, 3, 9), kFace);
    EXPECT_EQ(Pixel(bar, 7, 199 - 6), kBlack);
    // The track is a white and grey dither; the thumb a raised box from 83 to 117.
    COLORREF a = Pixel(bar, 5, 30), b = Pixel(bar, 6, 30);
    EXPECT_NE(a, b);
    EXPECT_TRUE((a == kWhite && b == kFace) || (a == kFace && b == kWhite));
    EXPECT_EQ(Pixel(bar, 0, 83), kLight);
    EXPECT_EQ(Pixel(bar, 15, 116), kBlack);
    EXPECT_EQ(Pixel(bar, 8, 100), kFace);
}

TEST_F(ScrollBarTest, ArrowClickRepeatsOnTheClock) {
    Press(bar, 8, 195);
    EXPECT_EQ(parent.ScrollCodes(), (std::vector<int>{SB_LINEDOWN}));
    EXPECT_EQ((HWND)parent.Of(WM_VSCROLL)[0].lp, bar);
    // Pushed look: a flat shadow frame.
    EXPECT_EQ(Pixel(bar, 0, 184), kShadow);
    Advance(399);
    EXPECT_EQ(parent.ScrollCodes().size(), 1u);
    Advance(1);
    EXPECT_EQ(parent.ScrollCodes().size(), 2u);
    Advance(50);
    EXPECT_EQ(parent.ScrollCodes().size(), 3u);
    // Outside the arrow the repeat pauses.
    MoveTo(bar, 8, 100);
    Advance(200);
    EXPECT_EQ(parent.ScrollCodes().size(), 3u);
    Release();
    EXPECT_EQ(parent.ScrollCodes().back(), SB_ENDSCROLL);
    EXPECT_EQ(GetCapture(), nullptr);
    Advance(500);
    EXPECT_EQ(parent.ScrollCodes().back(), SB_ENDSCROLL);
}

TEST_F(ScrollBarTest, PageAreasStopUnderTheThumb) {
    Press(bar, 8, 30);
    Release();
    Press(bar, 8, 160);
    EXPECT_EQ(parent.ScrollCodes(), (std::vector<int>{SB_PAGEUP, SB_ENDSCROLL, SB_PAGEDOWN}));
    // The owner moves the thumb under the cursor: the repeat stops.
    SetScrollPos(bar, SB_CTL, 80, TRUE);
    Advance(1000);
    EXPECT_EQ(parent.ScrollCodes().size(), 3u);
    Release();
}

TEST_F(ScrollBarTest, ThumbDragTracksWithoutMovingThePosition) {
    Press(bar, 8, 100);
    EXPECT_TRUE(parent.ScrollCodes().empty());
    MoveTo(bar, 8, 100 + 67);
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(bar, SB_CTL, &si);
    EXPECT_EQ(si.nTrackPos, 80);
    EXPECT_EQ(si.nPos, 40);
    MoveTo(bar, 8, 1000); // clamped
    MoveTo(bar, 8, 100 - 67 / 2);
    Release();
    auto v = parent.Of(WM_VSCROLL);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(LOWORD(v[0].wp), SB_THUMBTRACK);
    EXPECT_EQ(HIWORD(v[0].wp), 80);
    EXPECT_EQ(LOWORD(v[1].wp), SB_THUMBTRACK);
    EXPECT_EQ(HIWORD(v[1].wp), 20);
    EXPECT_EQ(LOWORD(v[2].wp), SB_THUMBPOSITION);
    EXPECT_EQ(HIWORD(v[2].wp), 20);
    EXPECT_EQ(LOWORD(v[3].wp), SB_ENDSCROLL);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 40);
}

TEST_F(ScrollBarTest, KeysAndDisabledArrows) {
    SetFocus(bar);
    MarvanePumpMessages();
    parent.records.clear();
    for (UINT vk : {VK_DOWN, VK_UP, VK_NEXT, VK_PRIOR, VK_HOME, VK_END})
        Key(vk);
    EXPECT_EQ(parent.ScrollCodes(),
              (std::vector<int>{SB_LINEDOWN, SB_ENDSCROLL, SB_LINEUP, SB_ENDSCROLL, SB_PAGEDOWN,
                                SB_ENDSCROLL, SB_PAGEUP, SB_ENDSCROLL, SB_TOP, SB_ENDSCROLL,
                                SB_BOTTOM, SB_ENDSCROLL}));
    parent.records.clear();
    EXPECT_TRUE(EnableScrollBar(bar, SB_CTL, ESB_DISABLE_DOWN));
    EXPECT_FALSE(EnableScrollBar(bar, SB_CTL, ESB_DISABLE_DOWN));
    Click(bar, 8, 195);
    EXPECT_TRUE(parent.ScrollCodes().empty());
    Click(bar, 8, 5);
    EXPECT_EQ(parent.ScrollCodes(), (std::vector<int>{SB_LINEUP, SB_ENDSCROLL}));
}

TEST_F(ScrollBarTest, ValuesAreClamped) {
    EXPECT_EQ(SetScrollPos(bar, SB_CTL, 500, FALSE), 40);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 80); // max - page + 1
    SCROLLINFO si{sizeof si, SIF_PAGE, 0, 0, 1000, 0, 0};
    SetScrollInfo(bar, SB_CTL, &si, FALSE);
    si.fMask = SIF_ALL;
    GetScrollInfo(bar, SB_CTL, &si);
    EXPECT_EQ(si.nPage, 100u); // at most the range
    EXPECT_EQ(si.nPos, 0);
    EXPECT_TRUE(SetScrollRange(bar, SB_CTL, 10, 5, FALSE));
    int lo = -1, hi = -1;
    EXPECT_TRUE(GetScrollRange(bar, SB_CTL, &lo, &hi));
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(hi, 10);
    SCROLLINFO bad{0, SIF_ALL, 0, 0, 0, 0, 0};
    EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &bad, FALSE), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    // A new control has an empty range.
    HWND h = parent.Child(WC_SCROLLBARA, "", SBS_HORZ, 40, 10, 100, 16, 8);
    EXPECT_TRUE(GetScrollRange(h, SB_CTL, &lo, &hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
}

TEST_F(ScrollBarTest, HorizontalBarAndAlignment) {
    HWND h = parent.Child(WC_SCROLLBARA, "", SBS_HORZ | SBS_BOTTOMALIGN, 40, 10, 200, 50, 8);
    RECT r;
    GetClientRect(h, &r);
    EXPECT_EQ(r.bottom, 16);
    GetWindowRect(h, &r);
    POINT tl{r.left, r.top};
    ScreenToClient(parent.hwnd, &tl);
    EXPECT_EQ(tl.y, 10 + 50 - 16);
    SetScrollRange(h, SB_CTL, 0, 10, TRUE);
    Click(h, 195, 8);
    Click(h, 3, 8);
    EXPECT_EQ(parent.ScrollCodes(WM_HSCROLL),
              (std::vector<int>{SB_LINERIGHT, SB_ENDSCROLL, SB_LINELEFT, SB_ENDSCROLL}));
    // Left arrow glyph: the apex column left of the base.
    EXPECT_EQ(Pixel(h, 6, 7), kBlack);
    EXPECT_EQ(Pixel(h, 9, 4), kBlack);
}

// A top-level window with window scroll bars that records what it gets.
struct Scrolled {
    Scrolled(DWORD style) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
        wc.lpszClassName = "MvScrolled";
        RegisterClassA(&wc);
        h = CreateWindowExA(0, "MvScrolled", "", WS_POPUP | WS_VISIBLE | style, 40, 40, 200, 150,
                            nullptr, nullptr, nullptr, this);
        MarvanePumpMessages();
        msgs.clear();
    }
    ~Scrolled() {
        DestroyWindow(h);
        MarvanePumpMessages();
        UnregisterClassA("MvScrolled", nullptr);
    }
    std::vector<int> Codes(UINT m) const {
        std::vector<int> v;
        for (auto& r : msgs)
            if (r.msg == m)
                v.push_back(LOWORD(r.wp));
        return v;
    }
    int Count(UINT m) const {
        int n = 0;
        for (auto& r : msgs)
            n += r.msg == m;
        return n;
    }
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
        if (m == WM_NCCREATE)
            SetWindowLongPtrA(h, GWLP_USERDATA, (LONG_PTR)((CREATESTRUCTA*)lp)->lpCreateParams);
        auto* self = (Scrolled*)GetWindowLongPtrA(h, GWLP_USERDATA);
        if (self && (m == WM_VSCROLL || m == WM_HSCROLL || m == WM_SIZE || m == WM_LBUTTONDOWN ||
                     m == WM_LBUTTONUP || m == WM_MOUSEMOVE))
            self->msgs.push_back({m, wp, lp});
        return DefWindowProcA(h, m, wp, lp);
    }
    HWND h;
    std::vector<Record> msgs;
};

// Window coordinates to a screen point.
void AtWindow(HWND h, int x, int y) {
    RECT r;
    GetWindowRect(h, &r);
    MarvaneInjectMouseMove(r.left + x, r.top + y);
    MarvanePumpMessages();
}

void Button(BOOL down) {
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, down);
    MarvanePumpMessages();
}

TEST(WindowScrollBars, TakeTheirSpaceAndFollowTheValues) {
    Scrolled w(WS_VSCROLL | WS_HSCROLL);
    RECT c;
    GetClientRect(w.h, &c);
    EXPECT_EQ(c.right, 200 - 16);
    EXPECT_EQ(c.bottom, 150 - 16);
    int lo = -1, hi = -1;
    EXPECT_TRUE(GetScrollRange(w.h, SB_VERT, &lo, &hi));
    EXPECT_EQ(hi, 100);
    // A page that holds the whole range hides the bar; the client area grows.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, 9, 10, 0, 0};
    SetScrollInfo(w.h, SB_VERT, &si, TRUE);
    EXPECT_FALSE(GetWindowLongA(w.h, GWL_STYLE) & WS_VSCROLL);
    GetClientRect(w.h, &c);
    EXPECT_EQ(c.right, 200);
    EXPECT_EQ(w.Count(WM_SIZE), 1);
    si.nPage = 5;
    SetScrollInfo(w.h, SB_VERT, &si, TRUE);
    EXPECT_TRUE(GetWindowLongA(w.h, GWL_STYLE) & WS_VSCROLL);
    // With SIF_DISABLENOSCROLL the bar stays, disabled.
    si.fMask = SIF_PAGE | SIF_DISABLENOSCROLL;
    si.nPage = 10;
    SetScrollInfo(w.h, SB_VERT, &si, TRUE);
    EXPECT_TRUE(GetWindowLongA(w.h, GWL_STYLE) & WS_VSCROLL);
    SCROLLBARINFO bi{};
    bi.cbSize = sizeof bi;
    ASSERT_TRUE(GetScrollBarInfo(w.h, OBJID_VSCROLL, &bi));
    EXPECT_TRUE(bi.rgstate[0] & STATE_SYSTEM_UNAVAILABLE);
    si.fMask = SIF_PAGE;
    si.nPage = 3;
    SetScrollInfo(w.h, SB_VERT, &si, TRUE);
    ASSERT_TRUE(GetScrollBarInfo(w.h, OBJID_VSCROLL, &bi));
    EXPECT_FALSE(bi.rgstate[0] & STATE_SYSTEM_UNAVAILABLE);
    EXPECT_TRUE(ShowScrollBar(w.h, SB_BOTH, FALSE));
    GetClientRect(w.h, &c);
    EXPECT_EQ(c.right, 200);
    EXPECT_EQ(c.bottom, 150);
    // A window without scroll bars answers nothing.
    HWND plain = CreateWindowExA(0, "MvScrolled", "", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                                 nullptr, nullptr);
    EXPECT_FALSE(GetScrollInfo(plain, SB_VERT, &si));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_SCROLLBARS);
    DestroyWindow(plain);
}

TEST(WindowScrollBars, MouseScrollsTheWindowItself) {
    MarvaneTestClockEnable(TRUE);
    Scrolled w(WS_VSCROLL | WS_HSCROLL);
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
    SetScrollInfo(w.h, SB_VERT, &si, TRUE);
    w.msgs.clear();
    // Down arrow: bottom of the vertical bar, above the corner.
    AtWindow(w.h, 192, 150 - 16 - 4);
    Button(TRUE);
    MarvaneTestClockAdvance(400);
    MarvanePumpMessages();
    Button(FALSE);
    EXPECT_EQ(w.Codes(WM_VSCROLL), (std::vector<int>{SB_LINEDOWN, SB_LINEDOWN, SB_ENDSCROLL}));
    EXPECT_EQ(w.Count(WM_LBUTTONDOWN) + w.Count(WM_LBUTTONUP), 0);
    // Thumb drag: the client sees no mouse messages.
    w.msgs.clear();
    SCROLLBARINFO bi{};
    bi.cbSize = sizeof bi;
    ASSERT_TRUE(GetScrollBarInfo(w.h, OBJID_VSCROLL, &bi));
    EXPECT_EQ(bi.xyThumbTop, 16);
    EXPECT_EQ(bi.xyThumbBottom, 16 + 10);
    AtWindow(w.h, 192, 20);
    Button(TRUE);
    AtWindow(w.h, 192, 20 + 50);
    AtWindow(w.h, 192, 20 + 50);
    Button(FALSE);
    auto codes = w.Codes(WM_VSCROLL);
    ASSERT_EQ(codes.size(), 3u);
    EXPECT_EQ(codes[0], SB_THUMBTRACK);
    EXPECT_EQ(codes[1], SB_THUMBPOSITION);
    EXPECT_EQ(codes[2], SB_ENDSCROLL);
    EXPECT_EQ(HIWORD(w.msgs[0].wp), 50 * 90 / 92 + 1); // 92 pixels of travel for 90 positions
    EXPECT_EQ(w.Count(WM_MOUSEMOVE), 0);
    EXPECT_EQ(GetCapture(), nullptr);
    // Horizontal bar: the right arrow.
    w.msgs.clear();
    AtWindow(w.h, 200 - 16 - 4, 142);
    Button(TRUE);
    Button(FALSE);
    EXPECT_EQ(w.Codes(WM_HSCROLL), (std::vector<int>{SB_LINERIGHT, SB_ENDSCROLL}));
    SavePicture(w.h, "window-scrollbars");
    // Bar pixels in window coordinates: the vertical bar's top arrow and the corner.
    EXPECT_EQ(Pixel(w.h, 184, 0), kLight);
    EXPECT_EQ(Pixel(w.h, 190, 140), kFace);
    MarvaneTestClockEnable(FALSE);
}

// Rows of colours, scrolled up by 10 pixels: the rows move, the strip left behind is invalid.
TEST(WindowScrolling, MovesPixelsAndInvalidatesWhatIsLeft) {
    Scrolled w(0);
    HDC dc = GetDC(w.h);
    for (int y = 0; y < 150; y++) {
        RECT r{0, y, 200, y + 1};
        HBRUSH b = CreateSolidBrush(RGB(y, 0, 0));
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    ReleaseDC(w.h, dc);
    RECT upd{};
    int kind = ScrollWindowEx(w.h, 0, -10, nullptr, nullptr, nullptr, &upd, 0);
    EXPECT_EQ(kind, SIMPLEREGION);
    EXPECT_EQ(upd.top, 140);
    EXPECT_EQ(upd.bottom, 150);
    EXPECT_EQ(upd.left, 0);
    EXPECT_EQ(upd.right, 200);
    HDC check = GetDC(w.h);
    EXPECT_EQ(GetPixel(check, 5, 0), RGB(10, 0, 0));
    EXPECT_EQ(GetPixel(check, 5, 100), RGB(110, 0, 0));
    ReleaseDC(w.h, check);
    EXPECT_FALSE(GetUpdateRect(w.h, nullptr, FALSE)); // without SW_INVALIDATE
    // Within a rectangle, invalidating.
    RECT area{50, 50, 100, 100};
    EXPECT_TRUE(ScrollWindow(w.h, 5, 0, &area, &area));
    RECT inv;
    EXPECT_TRUE(GetUpdateRect(w.h, &inv, FALSE));
    EXPECT_EQ(inv.left, 50);
    EXPECT_EQ(inv.right, 55);
    EXPECT_EQ(inv.top, 50);
    EXPECT_EQ(inv.bottom, 100);
}

TEST(WindowScrolling, MovesChildren) {
    Parent p;
    HWND child = p.Child(WC_STATICA, "x", 0, 20, 30, 40, 20, 1);
    ScrollWindow(p.hwnd, 0, -25, nullptr, nullptr);
    RECT r;
    GetWindowRect(child, &r);
    POINT tl{r.left, r.top};
    ScreenToClient(p.hwnd, &tl);
    EXPECT_EQ(tl.x, 20);
    EXPECT_EQ(tl.y, 5);
}

} // namespace

namespace {

// The combo box's list scrolls with the same bars and stays open meanwhile.
TEST(ComboListScrollBar, ArrowsScrollTheOpenList) {
    Parent p;
    HWND combo = p.Child(WC_COMBOBOXA, "", CBS_DROPDOWNLIST | WS_VSCROLL, 10, 10, 120, 100, 3);
    EXPECT_FALSE(GetWindowLongA(combo, GWL_STYLE) & WS_VSCROLL);
    for (int i = 0; i < 20; i++)
        SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)("Item " + std::to_string(i)).c_str());
    Click(combo, 110, 8);
    ASSERT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    RECT lr;
    SendMessageA(combo, CB_GETDROPPEDCONTROLRECT, 0, (LPARAM)&lr);
    RECT cr;
    GetWindowRect(combo, &cr);
    HWND list = WindowFromPoint(POINT{cr.left + 20, cr.bottom + 10});
    ASSERT_NE(list, combo);
    RECT wr;
    GetWindowRect(list, &wr);
    EXPECT_EQ(GetScrollPos(list, SB_VERT), 0);
    MarvaneInjectMouseMove(wr.right - 9, wr.bottom - 9);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, TRUE);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
    MarvanePumpMessages();
    EXPECT_EQ(GetScrollPos(list, SB_VERT), 1);
    EXPECT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(GetCapture(), list);
    SavePicture(list, "combo-list");
    Key(VK_ESCAPE);
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
}

} // namespace
