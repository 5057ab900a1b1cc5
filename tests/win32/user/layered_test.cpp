// Layered windows in the composed screen: constant alpha, colour keys and per-pixel alpha read
// back from the screen's pixels.
#include "dib_info.h"
#include "user_test_util.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Fills its client area with the colour in GWLP_USERDATA, and a green square at the top left.
LRESULT CALLBACK FillProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT rc;
        GetClientRect(h, &rc);
        HBRUSH b = CreateSolidBrush((COLORREF)GetWindowLongPtrA(h, GWLP_USERDATA));
        FillRect(dc, &rc, b);
        DeleteObject(b);
        RECT sq{0, 0, 20, 20};
        HBRUSH g = CreateSolidBrush(RGB(0, 255, 0));
        FillRect(dc, &sq, g);
        DeleteObject(g);
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProcA(h, m, wp, lp);
}

COLORREF ScreenPixel(int x, int y) {
    RECT r{x, y, x + 1, y + 1};
    HBITMAP bmp = MarvaneCaptureScreen(&r);
    if (!bmp)
        return CLR_INVALID;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    COLORREF c = GetPixel(dc, 0, 0);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
    return c;
}

struct Layered : ::testing::Test {
    Layered() : cls("MvLayer", FillProc) {
        below = Make(0, 100, 100, 200, 200, RGB(255, 0, 0));
        layer = Make(WS_EX_LAYERED, 150, 150, 100, 100, RGB(0, 0, 255));
        MarvanePumpMessages();
    }
    ~Layered() override {
        DestroyWindow(layer);
        DestroyWindow(below);
        MarvanePumpMessages();
    }
    HWND Make(DWORD ex, int x, int y, int w, int h, COLORREF c) {
        HWND wnd = CreateWindowExA(ex, "MvLayer", "", WS_POPUP, x, y, w, h, nullptr, nullptr,
                                   nullptr, nullptr);
        SetWindowLongPtrA(wnd, GWLP_USERDATA, (LONG_PTR)c);
        ShowWindow(wnd, SW_SHOWNOACTIVATE);
        return wnd;
    }
    mvtest::Class cls;
    HWND below = nullptr, layer = nullptr;
};

struct BlendCase {
    const char* name;
    DWORD flags; // 0: SetLayeredWindowAttributes not called
    BYTE alpha;
    COLORREF key;
    COLORREF body;   // the screen where the layered window is blue
    COLORREF square; // where it is green
};

TEST_F(Layered, BlendsWithWhatLiesBelow) {
    const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255), green = RGB(0, 255, 0);
    const BlendCase cases[] = {
        {"not yet layered", 0, 0, 0, red, red},
        {"opaque", LWA_ALPHA, 255, 0, blue, green},
        {"half", LWA_ALPHA, 128, 0, RGB(127, 0, 128), RGB(127, 128, 0)},
        {"transparent", LWA_ALPHA, 0, 0, red, red},
        {"colour key", LWA_COLORKEY, 0, blue, red, green},
        {"key and alpha", LWA_COLORKEY | LWA_ALPHA, 128, blue, red, RGB(127, 128, 0)},
        {"key unused", LWA_COLORKEY, 0, RGB(1, 2, 3), blue, green},
    };
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.flags) {
            ASSERT_TRUE(SetLayeredWindowAttributes(layer, c.key, c.alpha, c.flags));
        }
        EXPECT_EQ(ScreenPixel(200, 200), c.body);
        EXPECT_EQ(ScreenPixel(155, 155), c.square);
        EXPECT_EQ(ScreenPixel(120, 120), red); // the window below, beside the layered one
        EXPECT_EQ(ScreenPixel(50, 50), GetSysColor(COLOR_DESKTOP));
        EXPECT_EQ(ScreenPixel(260, 280), red); // the layered window ends at 250
        if (c.flags) {
            COLORREF key = 0;
            BYTE alpha = 0;
            DWORD flags = 0;
            ASSERT_TRUE(GetLayeredWindowAttributes(layer, &key, &alpha, &flags));
            EXPECT_EQ(flags, c.flags);
            EXPECT_EQ(alpha, c.alpha);
            EXPECT_EQ(key, c.key);
        }
    }
    SetLayeredWindowAttributes(layer, 0, 128, LWA_ALPHA);
    RECT area{90, 90, 310, 310};
    MarvaneSaveScreenAsPngA(&area, MARVANE_BINARY_DIR "/layered_alpha.png");
    // without the style the window is opaque again and forgets its layering
    SetWindowLongPtrA(layer, GWL_EXSTYLE, 0);
    EXPECT_EQ(ScreenPixel(200, 200), RGB(0, 0, 255));
    SetWindowLongPtrA(layer, GWL_EXSTYLE, WS_EX_LAYERED);
    EXPECT_EQ(ScreenPixel(200, 200), RGB(255, 0, 0));
    EXPECT_FALSE(GetLayeredWindowAttributes(layer, nullptr, nullptr, nullptr));
}

TEST_F(Layered, RefusesWindowsThatAreNotLayered) {
    EXPECT_FALSE(SetLayeredWindowAttributes(below, 0, 128, LWA_ALPHA));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(GetLayeredWindowAttributes(below, nullptr, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    // asked before it was set
    EXPECT_FALSE(GetLayeredWindowAttributes(layer, nullptr, nullptr, nullptr));
    EXPECT_FALSE(SetLayeredWindowAttributes(layer, 0, 128, 0x10));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(SetLayeredWindowAttributes((HWND)(UINT_PTR)0x7654321, 0, 1, LWA_ALPHA));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
    // a window given its layering by SetLayeredWindowAttributes takes no picture
    ASSERT_TRUE(SetLayeredWindowAttributes(layer, 0, 200, LWA_ALPHA));
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    POINT at{0, 0};
    EXPECT_FALSE(
        UpdateLayeredWindow(layer, nullptr, &at, nullptr, nullptr, nullptr, 0, &bf, ULW_ALPHA));
}

// A 32-bit top-down DIB section of premultiplied pixels: the left half opaque blue, the right
// half white at half alpha.
HBITMAP PremultipliedPicture(int w, int h) {
    BITMAPINFO bi = marvane_test::TopDown32(w, h);
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bmp)
        return nullptr;
    auto* px = static_cast<uint32_t*>(bits);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            px[y * w + x] = x < w / 2 ? 0xFF0000FFu : 0x80808080u;
    return bmp;
}

TEST_F(Layered, UpdateLayeredWindowBlendsEachPixel) {
    HBITMAP bmp = PremultipliedPicture(100, 100);
    ASSERT_NE(bmp, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    POINT dst{120, 120}, src{0, 0};
    SIZE size{100, 100};
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(UpdateLayeredWindow(layer, nullptr, &dst, &size, dc, &src, 0, &bf, ULW_ALPHA));
    RECT wr;
    GetWindowRect(layer, &wr);
    EXPECT_EQ(wr.left, 120);
    EXPECT_EQ(wr.top, 120);
    EXPECT_EQ(ScreenPixel(130, 150), RGB(0, 0, 255));
    EXPECT_EQ(ScreenPixel(200, 150), RGB(255, 128, 128)); // white at half over red
    EXPECT_EQ(ScreenPixel(240, 150), RGB(255, 0, 0));     // beyond it: the window below
    RECT area{90, 90, 310, 310};
    MarvaneSaveScreenAsPngA(&area, MARVANE_BINARY_DIR "/layered_update.png");
    // the constant alpha scales the picture's
    bf.SourceConstantAlpha = 0;
    ASSERT_TRUE(
        UpdateLayeredWindow(layer, nullptr, nullptr, nullptr, nullptr, nullptr, 0, &bf, ULW_ALPHA));
    EXPECT_EQ(ScreenPixel(130, 150), RGB(255, 0, 0));
    // opaque: the picture as it is
    ASSERT_TRUE(UpdateLayeredWindow(layer, nullptr, nullptr, nullptr, nullptr, nullptr, 0, &bf,
                                    ULW_OPAQUE));
    EXPECT_EQ(ScreenPixel(200, 150), RGB(128, 128, 128));
    // a new size needs a new picture; a size of nothing is refused
    SIZE bigger{150, 150};
    EXPECT_FALSE(
        UpdateLayeredWindow(layer, nullptr, nullptr, &bigger, nullptr, nullptr, 0, &bf, ULW_ALPHA));
    SIZE none{0, 10};
    EXPECT_FALSE(UpdateLayeredWindow(layer, nullptr, nullptr, &none, dc, &src, 0, &bf, ULW_ALPHA));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(
        UpdateLayeredWindow(below, nullptr, nullptr, nullptr, dc, &src, 0, &bf, ULW_ALPHA));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
}

} // namespace
