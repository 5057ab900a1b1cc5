// CDialogEx: a dialog's background colour and image, with static texts and buttons drawn over
// it transparently.
#include "framework/CDialogEx.h"
#include "win32/dlgtemplate.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

COLORREF Pixel(HWND h, int x, int y) {
    HBITMAP bmp = MarvaneCaptureWindow(h);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
    return c;
}

// A point of the client area in the coordinates of the window's picture.
POINT InPicture(HWND h, int x, int y) {
    RECT w;
    GetWindowRect(h, &w);
    POINT p{x, y};
    ClientToScreen(h, &p);
    return POINT{p.x - w.left, p.y - w.top};
}

// A bitmap of w x h pixels, the left half red and the right half blue.
HBITMAP Halves(int w, int h) {
    HDC screen = GetDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT left{0, 0, w / 2, h}, right{w / 2, 0, w, h};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &left, red);
    FillRect(dc, &right, blue);
    DeleteObject(red);
    DeleteObject(blue);
    SelectObject(dc, old);
    DeleteDC(dc);
    return bmp;
}

struct DialogBackground : ::testing::Test {
    DialogBackground()
        : tpl(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME, 40, 40, 240, 120,
              "Background", 0, "Arial", 8) {
        tpl.Add(MARVANE_DLG_STATIC, "A static text", 10, SS_LEFT, 10, 10, 120, 20);
        tpl.Add(MARVANE_DLG_BUTTON, "A check box", 11, BS_AUTOCHECKBOX, 10, 40, 120, 20);
        tpl.Add(MARVANE_DLG_BUTTON, "OK", IDOK, BS_DEFPUSHBUTTON, 160, 85, 70, 24);
    }
    ~DialogBackground() override {
        if (dlg.m_hWnd)
            dlg.DestroyWindow();
    }
    MarvaneDialogTemplate tpl;
    CDialogEx dlg;
};

// The client point at the right end of control id, halfway down.
POINT RightOf(HWND dlg, int id) {
    RECT r;
    GetWindowRect(GetDlgItem(dlg, id), &r);
    POINT p{r.right - 3, (r.top + r.bottom) / 2};
    ScreenToClient(dlg, &p);
    return p;
}

SIZE Client(HWND dlg) {
    RECT r;
    GetClientRect(dlg, &r);
    return SIZE{r.right, r.bottom};
}

TEST_F(DialogBackground, ColourFillsTheDialogAndShowsThroughTexts) {
    ASSERT_TRUE(dlg.CreateIndirect(tpl.Get()));
    MarvanePumpMessages();
    SIZE c = Client(dlg.m_hWnd);
    POINT open = InPicture(dlg.m_hWnd, c.cx - 4, 4);
    EXPECT_EQ(Pixel(dlg.m_hWnd, open.x, open.y), GetSysColor(COLOR_BTNFACE));
    dlg.SetBackgroundColor(RGB(0, 128, 128));
    MarvanePumpMessages();
    EXPECT_EQ(Pixel(dlg.m_hWnd, open.x, open.y), RGB(0, 128, 128));
    // Behind the static's text and the check box's label.
    for (int id : {10, 11}) {
        POINT p = RightOf(dlg.m_hWnd, id);
        POINT at = InPicture(dlg.m_hWnd, p.x, p.y);
        EXPECT_EQ(Pixel(dlg.m_hWnd, at.x, at.y), RGB(0, 128, 128)) << id;
    }
    if (const char* dir = std::getenv("MARVANE_TEST_PNG_DIR"))
        MarvaneSaveWindowAsPngA(dlg.m_hWnd, (std::string(dir) + "/dialogex_colour.png").c_str());
}

TEST_F(DialogBackground, ImageTilesOrSitsInACorner) {
    ASSERT_TRUE(dlg.CreateIndirect(tpl.Get()));
    dlg.SetBackgroundImage(Halves(20, 10));
    MarvanePumpMessages();
    SIZE c = Client(dlg.m_hWnd);
    struct Probe {
        int x, y;
        COLORREF c;
    };
    // Tiles from the client's origin: red then blue every 10 pixels.
    for (Probe p : {Probe{5, c.cy - 3, RGB(255, 0, 0)}, Probe{15, c.cy - 3, RGB(0, 0, 255)},
                    Probe{c.cx - 4, 3, (c.cx - 4) % 20 < 10 ? RGB(255, 0, 0) : RGB(0, 0, 255)},
                    Probe{105, c.cy - 3, RGB(255, 0, 0)}}) {
        POINT at = InPicture(dlg.m_hWnd, p.x, p.y);
        EXPECT_EQ(Pixel(dlg.m_hWnd, at.x, at.y), p.c) << p.x << "," << p.y;
    }
    if (const char* dir = std::getenv("MARVANE_TEST_PNG_DIR"))
        MarvaneSaveWindowAsPngA(dlg.m_hWnd, (std::string(dir) + "/dialogex_tiles.png").c_str());

    dlg.SetBackgroundImage(Halves(20, 10), CDialogEx::BACKGR_BOTTOMRIGHT);
    dlg.SetBackgroundColor(RGB(255, 255, 0));
    MarvanePumpMessages();
    POINT corner = InPicture(dlg.m_hWnd, c.cx - 2, c.cy - 2);
    EXPECT_EQ(Pixel(dlg.m_hWnd, corner.x, corner.y), RGB(0, 0, 255));
    POINT left = InPicture(dlg.m_hWnd, c.cx - 18, c.cy - 2);
    EXPECT_EQ(Pixel(dlg.m_hWnd, left.x, left.y), RGB(255, 0, 0));
    POINT away = InPicture(dlg.m_hWnd, 3, 3);
    EXPECT_EQ(Pixel(dlg.m_hWnd, away.x, away.y), RGB(255, 255, 0));
    EXPECT_FALSE(dlg.SetBackgroundImage(4242u)) << "no such bitmap resource";
}

} // namespace
