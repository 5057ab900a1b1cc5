// Icons from .ico data, icon drawing, state drawing and image lists.
#include "canvas.h"

#include <cstring>
#include <vector>

using gdi_test::BitmapOf;
using gdi_test::Canvas;
using gdi_test::Picture;

namespace {

// A .ico file with one w x h image: 24-bit colours from a picture ('R', 'B', '#', '.') and an
// AND mask where ' ' is transparent; or 32-bit pixels with alpha.
std::vector<uint8_t> IcoFile(int w, int h, const std::vector<std::string>& rows,
                             bool alpha = false) {
    int bpp = alpha ? 32 : 24;
    size_t xorStride = (size_t(w) * bpp + 31) / 32 * 4, andStride = (size_t(w) + 31) / 32 * 4;
    std::vector<uint8_t> img(40 + xorStride * h + andStride * h, 0);
    BITMAPINFOHEADER ih{};
    ih.biSize = 40;
    ih.biWidth = w;
    ih.biHeight = 2 * h;
    ih.biPlanes = 1;
    ih.biBitCount = WORD(bpp);
    std::memcpy(img.data(), &ih, 40);
    for (int y = 0; y < h; ++y) {
        uint8_t* x0 = img.data() + 40 + xorStride * size_t(h - 1 - y);
        uint8_t* a0 = img.data() + 40 + xorStride * h + andStride * size_t(h - 1 - y);
        for (int x = 0; x < w; ++x) {
            char c = rows[size_t(y)][size_t(x)];
            uint32_t px = c == 'R' ? 0xFF0000 : c == 'B' ? 0x0000FF : c == '.' ? 0xFFFFFF : 0;
            if (alpha)
                px |= c == ' ' ? 0 : c == 'h' ? 0x80000000u : 0xFF000000u;
            std::memcpy(x0 + x * (bpp / 8), &px, size_t(bpp / 8));
            if (c == ' ')
                a0[x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    }
    std::vector<uint8_t> file(6 + 16, 0);
    file[2] = 1;
    file[4] = 1;
    file[6] = uint8_t(w);
    file[7] = uint8_t(h);
    file[10] = 1;
    file[12] = uint8_t(bpp);
    uint32_t len = uint32_t(img.size()), off = 22;
    std::memcpy(&file[14], &len, 4);
    std::memcpy(&file[18], &off, 4);
    size_t at = file.size();
    file.resize(at + img.size());
    if (!img.empty())
        std::memcpy(file.data() + at, img.data(), img.size());
    return file;
}

TEST(Icons, MaskKeepsTheScreen) {
    auto ico = IcoFile(3, 2, {"R B", " # "});
    HICON ic = MarvaneCreateIconFromIcoData(ico.data(), ico.size(), 32, 32);
    ASSERT_NE(ic, nullptr);
    Canvas c(5, 3, RGB(0, 255, 0));
    ASSERT_TRUE(DrawIcon(c.dc(), 1, 1, ic));
    EXPECT_EQ(c.Text(), Picture({"GGGGG", "GRGBG", "GG#GG"}));
    Canvas big(6, 4, RGB(0, 255, 0));
    ASSERT_TRUE(DrawIconEx(big.dc(), 0, 0, ic, 6, 4, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(big.Text(), Picture({"RRGGBB", "RRGGBB", "GG##GG", "GG##GG"}));
    ICONINFO ii;
    ASSERT_TRUE(GetIconInfo(ic, &ii));
    BITMAP bm;
    GetObjectA(ii.hbmColor, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 3);
    HICON again = CreateIconIndirect(&ii);
    Canvas d(3, 2, RGB(0, 255, 0));
    DrawIcon(d.dc(), 0, 0, again);
    EXPECT_EQ(d.Text(), Picture({"RGB", "G#G"}));
    DeleteObject(ii.hbmColor);
    DeleteObject(ii.hbmMask);
    EXPECT_TRUE(DestroyIcon(again));
    EXPECT_TRUE(DestroyIcon(ic));
    EXPECT_FALSE(DestroyIcon(ic));
    EXPECT_FALSE(DrawIcon(c.dc(), 0, 0, ic));
}

TEST(Icons, AlphaIconsBlend) {
    auto ico = IcoFile(2, 1, {"#h"}, true);
    HICON ic = MarvaneCreateIconFromIcoData(ico.data(), ico.size(), 0, 0);
    ASSERT_NE(ic, nullptr);
    Canvas c(3, 1);
    DrawIcon(c.dc(), 0, 0, ic);
    EXPECT_EQ(c.At(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(c.At(1, 0), RGB(127, 127, 127));
    EXPECT_EQ(c.At(2, 0), RGB(255, 255, 255));
    DestroyIcon(ic);
}

TEST(Icons, BrokenIcoDataFails) {
    auto ico = IcoFile(3, 2, {"R B", " # "});
    for (size_t n : {size_t(0), size_t(5), size_t(21), size_t(40), ico.size() - 20}) {
        EXPECT_EQ(MarvaneCreateIconFromIcoData(ico.data(), n, 32, 32), nullptr) << n;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
    }
    auto lying = ico;
    lying[18] = 0xF0; // image offset past the end
    EXPECT_EQ(MarvaneCreateIconFromIcoData(lying.data(), lying.size(), 32, 32), nullptr);
}

TEST(DrawState, BitmapNormalAndDisabled) {
    HBITMAP b = BitmapOf({"ss#s", "s#Rs"});
    Canvas n(5, 3, RGB(0, 255, 0));
    ASSERT_TRUE(DrawStateA(n.dc(), nullptr, nullptr, LPARAM(b), 0, 1, 0, 0, 0, DST_BITMAP));
    EXPECT_EQ(n.Text(), Picture({"Gss#s", "Gs#Rs", "GGGGG"}));
    // a bitmap larger than the size asked is cut to its top-left part
    Canvas part(3, 1, RGB(0, 255, 0));
    DrawStateA(part.dc(), nullptr, nullptr, LPARAM(b), 0, 0, 0, 2, 1, DST_BITMAP);
    EXPECT_EQ(part.Text(), Picture({"ssG"}));
    // disabled: the dark pixels embossed, highlight one pixel down-right under the shadow
    Canvas d(5, 3, RGB(0, 255, 0));
    DrawStateA(d.dc(), nullptr, nullptr, LPARAM(b), 0, 0, 0, 0, 0, DST_BITMAP | DSS_DISABLED);
    EXPECT_EQ(d.Text(), Picture({"GGgGG", "Ggg.G", "GG..G"}));
    DeleteObject(b);
}

TEST(DrawState, IconAndText) {
    auto ico = IcoFile(2, 2, {"# ", " #"});
    HICON ic = MarvaneCreateIconFromIcoData(ico.data(), ico.size(), 32, 32);
    Canvas c(3, 3, RGB(0, 255, 0));
    DrawStateA(c.dc(), nullptr, nullptr, LPARAM(ic), 0, 0, 0, 0, 0, DST_ICON);
    EXPECT_EQ(c.Text(), Picture({"#GG", "G#G", "GGG"}));
    Canvas d(3, 3, RGB(0, 255, 0));
    DrawStateA(d.dc(), nullptr, nullptr, LPARAM(ic), 0, 0, 0, 0, 0, DST_ICON | DSS_DISABLED);
    EXPECT_EQ(d.Text(), Picture({"gGG", "GgG", "GG."}));
    DestroyIcon(ic);
    Canvas t(60, 24, RGB(0, 255, 0));
    HFONT f = CreateFontA(-16, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, NONANTIALIASED_QUALITY, 0, "Arial");
    SelectObject(t.dc(), f);
    ASSERT_TRUE(
        DrawStateA(t.dc(), nullptr, nullptr, LPARAM("Ab"), 0, 2, 2, 0, 0, DST_TEXT | DSS_DISABLED));
    int shadow = 0, light = 0, other = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 60; ++x) {
            COLORREF p = t.At(x, y);
            shadow += p == RGB(128, 128, 128);
            light += p == RGB(255, 255, 255);
            other += p != RGB(128, 128, 128) && p != RGB(255, 255, 255) && p != RGB(0, 255, 0);
        }
    EXPECT_GT(shadow, 10);
    EXPECT_GT(light, 3);
    EXPECT_EQ(other, 0);
    SelectObject(t.dc(), GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}

TEST(ImageLists, AddMaskedDrawAndCount) {
    HIMAGELIST il = ImageList_Create(2, 2, ILC_COLOR24 | ILC_MASK, 4, 4);
    ASSERT_NE(il, nullptr);
    HBITMAP strip = BitmapOf({"mRBm", "#mmB"});
    EXPECT_EQ(ImageList_AddMasked(il, strip, RGB(255, 0, 255)), 0);
    EXPECT_EQ(ImageList_GetImageCount(il), 2);
    Canvas c(4, 2, RGB(0, 255, 0));
    ASSERT_TRUE(ImageList_Draw(il, 0, c.dc(), 0, 0, ILD_TRANSPARENT));
    ASSERT_TRUE(ImageList_Draw(il, 1, c.dc(), 2, 0, ILD_NORMAL));
    EXPECT_EQ(c.Text(), Picture({"GRBG", "#GGB"}));
    Canvas m(2, 2, RGB(0, 255, 0));
    ImageList_Draw(il, 0, m.dc(), 0, 0, ILD_MASK);
    EXPECT_EQ(m.Text(), Picture({".#", "#."}));
    EXPECT_FALSE(ImageList_Draw(il, 2, c.dc(), 0, 0, ILD_NORMAL));
    int cx, cy;
    EXPECT_TRUE(ImageList_GetIconSize(il, &cx, &cy));
    EXPECT_EQ(cx, 2);
    // the key colour of the source bitmap has become black
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, strip);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
    SelectObject(dc, old);
    DeleteDC(dc);
    HBITMAP mask = CreateBitmap(2, 2, 1, 1, nullptr);
    EXPECT_EQ(ImageList_Add(il, strip, mask), 2);
    EXPECT_EQ(ImageList_GetImageCount(il), 4); // the strip holds two images
    EXPECT_TRUE(ImageList_Remove(il, 0));
    EXPECT_EQ(ImageList_GetImageCount(il), 3);
    EXPECT_TRUE(ImageList_Destroy(il));
    EXPECT_FALSE(ImageList_Destroy(il));
    EXPECT_EQ(ImageList_GetImageCount(il), 0);
    DeleteObject(mask);
    DeleteObject(strip);
}

} // namespace

TEST(Cursors, DestroyCursorFreesMadeCursorsOnly) {
    HDC screen = GetDC(nullptr);
    HBITMAP color = CreateCompatibleBitmap(screen, 16, 16);
    HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);
    ReleaseDC(nullptr, screen);
    ICONINFO ii{FALSE, 3, 4, mask, color};
    HCURSOR made = (HCURSOR)CreateIconIndirect(&ii);
    ASSERT_NE(made, nullptr);
    ICONINFO back{};
    ASSERT_TRUE(GetIconInfo(made, &back));
    EXPECT_EQ(back.xHotspot, 3u);
    DeleteObject(back.hbmColor);
    DeleteObject(back.hbmMask);
    EXPECT_TRUE(DestroyCursor(made));
    EXPECT_FALSE(DestroyCursor(made)); // gone
    HCURSOR shared = LoadCursorA(nullptr, IDC_ARROW);
    EXPECT_TRUE(DestroyCursor(shared));
    EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), shared); // the system's own stays
    ICONINFO still{};
    ASSERT_TRUE(GetIconInfo(shared, &still));
    DeleteObject(still.hbmColor);
    DeleteObject(still.hbmMask);
    HICON sysIcon = LoadIconA(nullptr, IDI_APPLICATION);
    EXPECT_TRUE(DestroyIcon(sysIcon));
    ASSERT_TRUE(GetIconInfo(sysIcon, &still)); // so do its icons
    DeleteObject(still.hbmColor);
    DeleteObject(still.hbmMask);
    DeleteObject(color);
    DeleteObject(mask);
}

TEST(CopyImages, BitmapsAndIconsStretchedOrKept) {
    // a 4 x 2 DIB section: left half red, right half blue
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 4;
    bi.bmiHeader.biHeight = -2;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP src = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(src, nullptr);
    auto* px = static_cast<uint32_t*>(bits);
    for (int i = 0; i < 8; ++i)
        px[i] = (i % 4) < 2 ? 0xFF0000u : 0x0000FFu;
    auto pixel = [](HBITMAP b, int x, int y) {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, b);
        COLORREF c = GetPixel(dc, x, y);
        SelectObject(dc, old);
        DeleteDC(dc);
        return c;
    };
    HBITMAP big = (HBITMAP)CopyImage(src, IMAGE_BITMAP, 8, 4, 0);
    ASSERT_NE(big, nullptr);
    DIBSECTION ds{};
    EXPECT_EQ(GetObjectA(big, sizeof ds, &ds), (int)sizeof ds); // a DIB section stays one
    EXPECT_EQ(ds.dsBm.bmWidth, 8);
    EXPECT_EQ(ds.dsBm.bmHeight, 4);
    EXPECT_EQ(pixel(big, 3, 3), RGB(255, 0, 0));
    EXPECT_EQ(pixel(big, 4, 0), RGB(0, 0, 255));
    HBITMAP mono = (HBITMAP)CopyImage(src, IMAGE_BITMAP, 0, 0, LR_MONOCHROME);
    BITMAP mb{};
    GetObjectA(mono, sizeof mb, &mb);
    EXPECT_EQ(mb.bmBitsPixel, 1);
    EXPECT_EQ(mb.bmWidth, 4);
    EXPECT_EQ(CopyImage(src, IMAGE_BITMAP, 0, 0, LR_COPYRETURNORG), (HANDLE)src);
    HBITMAP moved = (HBITMAP)CopyImage(src, IMAGE_BITMAP, 2, 2, LR_COPYDELETEORG);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(GetObjectA(src, sizeof mb, &mb), 0); // the original went
    // an icon enlarged keeps its picture
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    HBITMAP color = CreateCompatibleBitmap(screen, 16, 16);
    HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);
    DeleteDC(screen);
    ICONINFO ii{TRUE, 0, 0, mask, color};
    HICON icon = CreateIconIndirect(&ii);
    HICON large = (HICON)CopyImage(icon, IMAGE_ICON, 32, 32, 0);
    ASSERT_NE(large, nullptr);
    ICONINFO back{};
    ASSERT_TRUE(GetIconInfo(large, &back));
    BITMAP cb{};
    GetObjectA(back.hbmColor, sizeof cb, &cb);
    EXPECT_EQ(cb.bmWidth, 32);
    DeleteObject(back.hbmColor);
    DeleteObject(back.hbmMask);
    HICON same = (HICON)CopyImage(icon, IMAGE_ICON, 0, 0, 0);
    EXPECT_NE(same, icon);
    EXPECT_EQ(CopyImage(icon, 7, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    for (HICON h : {icon, large, same})
        DestroyIcon(h);
    for (HBITMAP b : {big, mono, moved, color, mask})
        DeleteObject(b);
}
