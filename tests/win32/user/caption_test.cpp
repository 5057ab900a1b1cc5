// The caption's buttons (hit tests, presses, looks) and DrawFrameControl.
#include "win32/windows.h"

#include "testing_support.h"
#include "user_test_util.h"
#include "../gdi/canvas.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<UINT> g_sys;

LRESULT CALLBACK RecordProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_SYSCOMMAND)
        g_sys.push_back((UINT)wp & 0xFFF0);
    return DefWindowProcA(h, m, wp, lp);
}

// Screen point at (x, y) from the window's top right corner, y from its top.
POINT FromTopRight(HWND h, int x, int y) {
    RECT r;
    GetWindowRect(h, &r);
    return POINT{r.right - x, r.top + y};
}

struct Captions : ::testing::Test {
    Captions() : cls("MvCaption", RecordProc, 0, 0, (HBRUSH)(COLOR_WINDOW + 1)) {
        g_sys.clear();
        wnd = CreateWindowExA(0, "MvCaption", "Buttons", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                              300, 200, nullptr, nullptr, nullptr, nullptr);
        MarvanePumpMessages();
        frame = GetSystemMetrics(SM_CXFRAME);
    }
    ~Captions() override {
        if (IsWindow(wnd))
            DestroyWindow(wnd);
        MarvanePumpMessages();
    }
    // The button's centre, counted from the right: 0 close, 1 maximise, 2 minimise.
    POINT Button(int i) const {
        int right = frame + 2 + (i >= 1 ? 16 + 2 : 0) + (i >= 2 ? 16 : 0);
        return FromTopRight(wnd, right + 8, frame + 3 + 7);
    }
    mvtest::Class cls;
    HWND wnd = nullptr;
    int frame = 0;
};

void Press(POINT p, POINT release) {
    MarvaneInjectMouseMove(p.x, p.y);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, TRUE);
    MarvaneInjectMouseMove(release.x, release.y);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
    MarvanePumpMessages();
}

} // namespace

TEST_F(Captions, HitTestsOfTheButtons) {
    struct Case {
        int button;
        LRESULT hit;
    };
    for (Case c : {Case{0, HTCLOSE}, Case{1, HTMAXBUTTON}, Case{2, HTMINBUTTON}}) {
        POINT p = Button(c.button);
        EXPECT_EQ(SendMessageA(wnd, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), c.hit) << c.button;
    }
    POINT gap = FromTopRight(wnd, frame + 2 + 16 + 1, frame + 10); // between close and maximise
    EXPECT_EQ(SendMessageA(wnd, WM_NCHITTEST, 0, MAKELPARAM(gap.x, gap.y)), HTCAPTION);
    POINT title = FromTopRight(wnd, 200, frame + 10);
    EXPECT_EQ(SendMessageA(wnd, WM_NCHITTEST, 0, MAKELPARAM(title.x, title.y)), HTCAPTION);
}

TEST_F(Captions, PressesSendTheirCommands) {
    Press(Button(1), Button(1));
    EXPECT_EQ(g_sys, std::vector<UINT>{SC_MAXIMIZE});
    EXPECT_TRUE(IsZoomed(wnd));
    g_sys.clear();
    Press(Button(1), Button(1)); // the same button restores a maximised window
    EXPECT_EQ(g_sys, std::vector<UINT>{SC_RESTORE});
    EXPECT_FALSE(IsZoomed(wnd));
    g_sys.clear();
    Press(Button(0), FromTopRight(wnd, 150, 60)); // released elsewhere: nothing
    EXPECT_TRUE(g_sys.empty());
    Press(Button(2), Button(2));
    EXPECT_EQ(g_sys, std::vector<UINT>{SC_MINIMIZE});
    EXPECT_TRUE(IsIconic(wnd));
    ShowWindow(wnd, SW_RESTORE);
    MarvanePumpMessages();
    g_sys.clear();
    Press(Button(0), Button(0));
    EXPECT_EQ(g_sys, std::vector<UINT>{SC_CLOSE});
    EXPECT_FALSE(IsWindow(wnd)); // the default of SC_CLOSE: WM_CLOSE, then destruction
}

TEST_F(Captions, InactiveButtonsTakeNoPress) {
    HWND dlg = CreateWindowExA(0, "MvCaption", "Dialog",
                               WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE, 20,
                               20, 240, 120, nullptr, nullptr, nullptr, nullptr);
    MarvanePumpMessages();
    std::swap(dlg, wnd);
    frame = GetSystemMetrics(SM_CXFIXEDFRAME);
    POINT max = Button(1);
    EXPECT_EQ(SendMessageA(wnd, WM_NCHITTEST, 0, MAKELPARAM(max.x, max.y)), HTMAXBUTTON);
    Press(max, max); // no WS_MAXIMIZEBOX: drawn greyed, does nothing
    EXPECT_TRUE(g_sys.empty());
    EXPECT_FALSE(IsZoomed(wnd));
    // Close greyed in the window menu greys the close button too
    EnableMenuItem(GetSystemMenu(wnd, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    Press(Button(0), Button(0));
    EXPECT_TRUE(g_sys.empty());
    EXPECT_TRUE(IsWindow(wnd));
    std::swap(dlg, wnd);
    DestroyWindow(dlg);
}

TEST_F(Captions, Looks) {
    RECT wr;
    GetWindowRect(wnd, &wr);
    int w = wr.right - wr.left;
    // the close button's face and the dark X in its middle
    int cx = w - frame - 2 - 16, cy = frame + 3;
    EXPECT_EQ(mvtest::PixelOf(wnd, cx + 2, cy + 2), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(mvtest::PixelOf(wnd, cx + 7, cy + 6), GetSysColor(COLOR_BTNTEXT));
    EXPECT_EQ(mvtest::PixelOf(wnd, cx, cy), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(mvtest::PixelOf(wnd, cx + 15, cy + 13), GetSysColor(COLOR_3DDKSHADOW));
    if (const char* dir = std::getenv("MARVANE_TEST_PICTURES")) {
        std::string path = std::string(dir) + "/caption.png";
        MarvaneSaveWindowAsPngA(wnd, path.c_str());
    }
}

TEST(FrameControls, Pictures) {
    gdi_test::Canvas cv(120, 40, GetSysColor(COLOR_BTNFACE));
    HDC dc = cv.dc();
    auto px = [&](int x, int y) { return cv.At(x, y); };
    // a check box: sunken edge, white inside, the mark when checked
    RECT box{0, 0, 13, 13};
    ASSERT_TRUE(DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED));
    EXPECT_EQ(px(0, 0), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(px(12, 12), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(px(3, 3), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(px(3, 6), GetSysColor(COLOR_WINDOWTEXT)); // the tick's left stroke
    // a pushed button with DFCS_ADJUSTRECT gives back its inside
    RECT push{20, 0, 60, 20};
    ASSERT_TRUE(DrawFrameControl(dc, &push, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT));
    EXPECT_EQ(push.left, 22);
    EXPECT_EQ(push.bottom, 18);
    // an inactive caption glyph is embossed: a light copy below right of the shadow one
    RECT cap{70, 0, 86, 14};
    ASSERT_TRUE(DrawFrameControl(dc, &cap, DFC_CAPTION, DFCS_CAPTIONMIN | DFCS_INACTIVE));
    EXPECT_EQ(px(70 + 4, 9), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(px(70 + 10, 11), GetSysColor(COLOR_BTNHIGHLIGHT));
    // a menu bullet, transparent around it
    RECT mark{90, 0, 104, 14};
    ASSERT_TRUE(DrawFrameControl(dc, &mark, DFC_MENU, DFCS_MENUBULLET));
    EXPECT_EQ(px(97, 7), GetSysColor(COLOR_MENUTEXT));
    EXPECT_EQ(px(91, 1), GetSysColor(COLOR_BTNFACE));
    EXPECT_FALSE(DrawFrameControl(dc, &mark, 99, 0));
    EXPECT_FALSE(DrawFrameControl(dc, nullptr, DFC_BUTTON, DFCS_BUTTONPUSH));
    EXPECT_FALSE(DrawFrameControl(dc, &mark, DFC_CAPTION, 9));
    if (const char* dir = std::getenv("MARVANE_TEST_PICTURES")) {
        RECT radio{106, 0, 119, 13}, up{0, 20, 16, 36}, close{20, 22, 36, 36};
        DrawFrameControl(dc, &radio, DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED);
        DrawFrameControl(dc, &up, DFC_SCROLL, DFCS_SCROLLUP);
        DrawFrameControl(dc, &close, DFC_CAPTION, DFCS_CAPTIONCLOSE | DFCS_PUSHED);
        MarvaneSaveBitmapAsPngA(cv.bitmap(), (std::string(dir) + "/frame-controls.png").c_str());
    }
}
