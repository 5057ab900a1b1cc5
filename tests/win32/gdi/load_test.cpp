// Bitmaps and icons from module resources.
#include "canvas.h"

namespace {

TEST(LoadFromModule, MissingPicturesFailCleanly) {
    HMODULE self = GetModuleHandleA("kernel32");
    EXPECT_EQ(LoadBitmapA(self, MAKEINTRESOURCEA(31999)), nullptr);
    EXPECT_NE(GetLastError(), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(LoadIconA(self, "NO_SUCH_ICON"), nullptr);
    EXPECT_EQ(LoadBitmapA(self, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

#if __has_include("win32/resources.h")
// The library's own bitmap 129: ten 16 x 16 pictures side by side (and a spare column).
TEST(LoadFromModule, LibraryBitmap) {
    HBITMAP b = LoadBitmapA(GetModuleHandleA("kernel32"), MAKEINTRESOURCEA(129));
    ASSERT_NE(b, nullptr);
    BITMAP bm;
    ASSERT_EQ(GetObjectA(b, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmHeight, 16);
    EXPECT_EQ(bm.bmWidth / 16, 10);
    HIMAGELIST il = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 10, 0);
    EXPECT_EQ(ImageList_AddMasked(il, b, RGB(255, 0, 255)), 0);
    EXPECT_EQ(ImageList_GetImageCount(il), 10);
    ImageList_Destroy(il);
    DeleteObject(b);
    HANDLE same =
        LoadImageA(GetModuleHandleA("kernel32"), MAKEINTRESOURCEA(129), IMAGE_BITMAP, 0, 0, 0);
    EXPECT_NE(same, nullptr);
    DeleteObject(same);
}
#endif

} // namespace
