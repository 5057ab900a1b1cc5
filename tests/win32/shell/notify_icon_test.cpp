// Icons from a module's resource table in the notification area: LoadIconA, DestroyIcon.
#include "win32/windows.h"

#include <gtest/gtest.h>

namespace {

// The colour that the icon draws at (x, y) on a white 32 x 32 canvas.
COLORREF DrawnAt(HICON icon, int x, int y) {
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 32;
    bi.bmiHeader.biHeight = -32;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP canvas = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, canvas);
    RECT all = {0, 0, 32, 32};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &all, white);
    DeleteObject(white);
    DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
    COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteObject(canvas);
    DeleteDC(dc);
    return c;
}

TEST(NotifyIconResources, IconsFromAResourceTableInTheArea) {
    HMODULE module = LoadLibraryA(MARVANE_TEST_ICON_MODULE);
    ASSERT_NE(module, nullptr);
    HICON byNumber = LoadIconA(module, MAKEINTRESOURCEA(3));
    HICON byName = LoadIconA(module, "tray"); // names are found without regard to case
    ASSERT_NE(byNumber, nullptr);
    ASSERT_NE(byName, nullptr);

    // The 32 x 32 picture of the file is the one taken.
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(byNumber, &info));
    EXPECT_TRUE(info.fIcon);
    BITMAP bm = {};
    ASSERT_NE(info.hbmColor, nullptr);
    ASSERT_EQ(GetObjectA(info.hbmColor, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 32);
    EXPECT_EQ(bm.bmHeight, 32);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    EXPECT_EQ(DrawnAt(byName, 20, 20), RGB(0, 0, 255));

    SetLastError(0);
    EXPECT_EQ(LoadIconA(module, MAKEINTRESOURCEA(4)), nullptr);
    EXPECT_NE(GetLastError(), 0u);

    // The area keeps the handle; the icon can then be changed and destroyed.
    NOTIFYICONDATAA d = {};
    d.cbSize = 488;
    d.hWnd = reinterpret_cast<HWND>(0x77);
    d.uFlags = NIF_ICON | NIF_TIP;
    d.hIcon = byNumber;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &d));
    NOTIFYICONDATAA got;
    ASSERT_TRUE(MarvaneNotifyIconFind(d.hWnd, 0, &got));
    EXPECT_EQ(got.hIcon, byNumber);
    d.uFlags = NIF_ICON;
    d.hIcon = byName;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &d));
    ASSERT_TRUE(MarvaneNotifyIconFind(d.hWnd, 0, &got));
    EXPECT_EQ(DrawnAt(got.hIcon, 3, 3), RGB(0, 0, 255));
    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &d));

    EXPECT_TRUE(DestroyIcon(byNumber));
    EXPECT_TRUE(DestroyIcon(byName));
    EXPECT_FALSE(DestroyIcon(byName)); // destroyed already
    EXPECT_TRUE(FreeLibrary(module));
}

} // namespace
