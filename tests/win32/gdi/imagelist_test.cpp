// Image lists: their bitmaps through ImageList_GetImageInfo, a new picture size, and the drag
// image drawn over a window's real pixels and taken away again.
#include "canvas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using gdi_test::BitmapOf;

namespace {

// The pixels of a bitmap's rectangle as text rows (see gdi_test::Palette).
std::string TextOf(HBITMAP b, RECT r) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, b);
    std::string out;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            COLORREF c = GetPixel(dc, x, y);
            char ch = '?';
            for (auto& [k, v] : gdi_test::Palette())
                if (v == c)
                    ch = k;
            out += ch;
        }
        out += '\n';
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    return out;
}

TEST(ImageListInfo, BitmapsAndRectangles) {
    HIMAGELIST il = ImageList_Create(2, 2, ILC_COLOR24 | ILC_MASK, 4, 4);
    HBITMAP strip = BitmapOf({"mRBm", "#mmB"});
    ASSERT_EQ(ImageList_AddMasked(il, strip, RGB(255, 0, 255)), 0);
    IMAGEINFO info{};
    ASSERT_TRUE(ImageList_GetImageInfo(il, 1, &info));
    EXPECT_EQ(info.rcImage.left, 2);
    EXPECT_EQ(info.rcImage.right, 4);
    EXPECT_EQ(info.rcImage.bottom, 2);
    // Masked pixels are black in the image and white in the mask.
    EXPECT_EQ(TextOf(info.hbmImage, RECT{0, 0, 4, 2}), "#RB#\n###B\n");
    ASSERT_NE(info.hbmMask, nullptr);
    EXPECT_EQ(TextOf(info.hbmMask, RECT{0, 0, 4, 2}), ".##.\n#..#\n");
    BITMAP bm{};
    ASSERT_EQ(GetObjectA(info.hbmImage, sizeof bm, &bm), (int)sizeof bm);
    EXPECT_EQ(bm.bmWidth, 4);

    // A later picture shows in the bitmaps handed out next.
    HBITMAP blue = BitmapOf({"BB", "BB"});
    ASSERT_EQ(ImageList_Add(il, blue, nullptr), 2);
    IMAGEINFO more{};
    ASSERT_TRUE(ImageList_GetImageInfo(il, 2, &more));
    EXPECT_EQ(TextOf(more.hbmImage, more.rcImage), "BB\nBB\n");

    EXPECT_FALSE(ImageList_GetImageInfo(il, 3, &info));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_INDEX);
    EXPECT_FALSE(ImageList_GetImageInfo(il, 0, nullptr));
    HBITMAP handedOut = more.hbmImage;
    ASSERT_TRUE(ImageList_Destroy(il));
    EXPECT_EQ(GetObjectA(handedOut, sizeof bm, &bm), 0); // the list's bitmaps went with it
    EXPECT_FALSE(ImageList_GetImageInfo(il, 0, &info));

    HIMAGELIST plain = ImageList_Create(2, 2, ILC_COLOR24, 1, 1);
    ASSERT_EQ(ImageList_Add(plain, blue, nullptr), 0);
    ASSERT_TRUE(ImageList_GetImageInfo(plain, 0, &info));
    EXPECT_EQ(info.hbmMask, nullptr);
    ImageList_Destroy(plain);
    DeleteObject(blue);
    DeleteObject(strip);
}

TEST(ImageListInfo, SetIconSizeEmptiesTheList) {
    HIMAGELIST il = ImageList_Create(2, 2, ILC_COLOR24, 1, 1);
    HBITMAP strip = BitmapOf({"RRBBGG", "RRBBGG"});
    ASSERT_EQ(ImageList_Add(il, strip, nullptr), 0);
    EXPECT_EQ(ImageList_GetImageCount(il), 3);
    ASSERT_TRUE(ImageList_SetIconSize(il, 3, 2));
    EXPECT_EQ(ImageList_GetImageCount(il), 0);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(il, &cx, &cy);
    EXPECT_EQ(cx, 3);
    EXPECT_EQ(cy, 2);
    EXPECT_EQ(ImageList_Add(il, strip, nullptr), 0); // now two pictures of 3 x 2
    EXPECT_EQ(ImageList_GetImageCount(il), 2);
    for (auto [w, h] : {std::pair{0, 2}, {2, -1}, {5000, 2}})
        EXPECT_FALSE(ImageList_SetIconSize(il, w, h));
    ImageList_Destroy(il);
    EXPECT_FALSE(ImageList_SetIconSize(il, 4, 4));
    DeleteObject(strip);
}

// A window painted in 4-pixel squares of two colours.
LRESULT CALLBACK CheckerProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT rc;
        GetClientRect(h, &rc);
        for (int y = 0; y < rc.bottom; y += 4)
            for (int x = 0; x < rc.right; x += 4) {
                RECT sq{x, y, x + 4, y + 4};
                FillRect(dc, &sq,
                         GetSysColorBrush(((x + y) / 4) % 2 ? COLOR_WINDOW : COLOR_BTNSHADOW));
            }
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProcA(h, m, wp, lp);
}

std::vector<COLORREF> Pixels(HWND w, int cx, int cy) {
    HBITMAP shot = MarvaneCaptureWindow(w);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, shot);
    std::vector<COLORREF> v;
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x)
            v.push_back(GetPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(shot);
    return v;
}

TEST(ImageListDrag, DrawnOverTheWindowAndTakenAway) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = CheckerProc;
    wc.lpszClassName = "MvDragTarget";
    RegisterClassA(&wc);
    // A red 8 x 8 picture whose top-left 2 x 2 corner is masked.
    HIMAGELIST il = ImageList_Create(8, 8, ILC_COLOR24 | ILC_MASK, 1, 1);
    std::vector<std::string> rows(8, std::string(8, 'R'));
    rows[0][0] = rows[0][1] = rows[1][0] = rows[1][1] = 'm';
    HBITMAP pic = BitmapOf(rows);
    ASSERT_EQ(ImageList_AddMasked(il, pic, RGB(255, 0, 255)), 0);

    struct Case {
        const char* name;
        DWORD style;
    } cases[] = {{"pop-up", WS_POPUP | WS_VISIBLE},
                 {"framed: positions include the frame", WS_POPUP | WS_CAPTION | WS_VISIBLE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int W = 120, H = 90;
        HWND w = CreateWindowExA(0, "MvDragTarget", "Drag", c.style, 100, 100, W, H, nullptr,
                                 nullptr, nullptr, nullptr);
        MarvanePumpMessages();
        std::vector<COLORREF> before = Pixels(w, W, H);
        auto at = [&](const std::vector<COLORREF>& v, int x, int y) {
            return v[size_t(y) * W + size_t(x)];
        };

        ASSERT_TRUE(ImageList_BeginDrag(il, 0, 2, 3));
        ASSERT_TRUE(ImageList_DragEnter(w, 30, 40)); // the picture's corner at (28, 37)
        std::vector<COLORREF> shown = Pixels(w, W, H);
        if (c.style & WS_CAPTION) {
            std::string dir = std::string(MARVANE_BINARY_DIR) + "/pictures";
            CreateDirectoryA(dir.c_str(), nullptr);
            MarvaneSaveWindowAsPngA(w, (dir + "/imagelist_drag.png").c_str());
        }
        EXPECT_EQ(at(shown, 28 + 4, 37 + 4), RGB(255, 0, 0));
        EXPECT_EQ(at(shown, 28 + 7, 37 + 7), RGB(255, 0, 0));
        EXPECT_EQ(at(shown, 28, 37), at(before, 28, 37)); // masked: the window shows through
        EXPECT_EQ(at(shown, 28 + 8, 37 + 8), at(before, 28 + 8, 37 + 8));
        int changed = 0;
        for (size_t i = 0; i < before.size(); ++i)
            changed += shown[i] != before[i];
        EXPECT_GT(changed, 20);
        EXPECT_LE(changed, 60);

        POINT pos{}, hot{};
        HIMAGELIST drag = ImageList_GetDragImage(&pos, &hot);
        ASSERT_NE(drag, nullptr);
        EXPECT_NE(drag, il); // a copy
        EXPECT_EQ(ImageList_GetImageCount(drag), 1);
        EXPECT_EQ(pos.x, 30);
        EXPECT_EQ(pos.y, 40);
        EXPECT_EQ(hot.x, 2);
        EXPECT_EQ(hot.y, 3);

        ASSERT_TRUE(ImageList_DragMove(70, 50));
        std::vector<COLORREF> moved = Pixels(w, W, H);
        EXPECT_EQ(at(moved, 28 + 4, 37 + 4), at(before, 28 + 4, 37 + 4)); // put back
        EXPECT_EQ(at(moved, 68 + 4, 47 + 4), RGB(255, 0, 0));

        ASSERT_TRUE(ImageList_DragShowNolock(FALSE));
        EXPECT_EQ(Pixels(w, W, H), before);
        ASSERT_TRUE(ImageList_DragShowNolock(TRUE));
        EXPECT_EQ(Pixels(w, W, H), moved);

        ASSERT_TRUE(ImageList_DragMove(-3, -2)); // partly outside
        EXPECT_EQ(at(Pixels(w, W, H), 2, 2), RGB(255, 0, 0));
        EXPECT_FALSE(ImageList_DragLeave(GetDesktopWindow())); // not the window entered
        ASSERT_TRUE(ImageList_DragLeave(w));
        EXPECT_EQ(Pixels(w, W, H), before);
        ImageList_EndDrag();
        EXPECT_EQ(ImageList_GetDragImage(nullptr, nullptr), nullptr);
        EXPECT_FALSE(ImageList_DragMove(10, 10));
        EXPECT_FALSE(ImageList_DragEnter(w, 10, 10));
        DestroyWindow(w);
        MarvanePumpMessages();
    }
    EXPECT_FALSE(ImageList_BeginDrag(il, 1, 0, 0)); // no such picture
    EXPECT_EQ(ImageList_GetDragImage(nullptr, nullptr), nullptr);
    ImageList_Destroy(il);
    DeleteObject(pic);
    UnregisterClassA("MvDragTarget", nullptr);
}

TEST(ImageListDrag, EndingTheDragPutsThePixelsBack) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = CheckerProc;
    wc.lpszClassName = "MvDragTarget2";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "MvDragTarget2", "", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr,
                             nullptr, nullptr, nullptr);
    MarvanePumpMessages();
    std::vector<COLORREF> before = Pixels(w, 40, 40);
    HIMAGELIST il = ImageList_Create(4, 4, ILC_COLOR24, 1, 1);
    HBITMAP pic = BitmapOf({"BBBB", "BBBB", "BBBB", "BBBB"});
    ImageList_Add(il, pic, nullptr);
    ASSERT_TRUE(ImageList_BeginDrag(il, 0, 0, 0));
    ImageList_Destroy(il); // the drag keeps its own copy
    ASSERT_TRUE(ImageList_DragEnter(w, 10, 10));
    EXPECT_EQ(Pixels(w, 40, 40)[10 * 40 + 10], RGB(0, 0, 255));
    ImageList_EndDrag(); // without DragLeave
    EXPECT_EQ(Pixels(w, 40, 40), before);
    DestroyWindow(w);
    MarvanePumpMessages();
    DeleteObject(pic);
    UnregisterClassA("MvDragTarget2", nullptr);
}

} // namespace
