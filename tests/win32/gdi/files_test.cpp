// Pictures as files: the .bmp reader against valid and broken data, PNG and .bmp writing.
#include "canvas.h"
#include "testing_support.h"

#include <filesystem>
#include <png.h>
#include <sys/stat.h>

using gdi_test::Canvas;

namespace {

std::string CorpusDir() {
    return std::string(MARVANE_SOURCE_DIR) + "/tests/win32/gdi/bmp_corpus";
}

// Every corpus file goes through the readers; "ok-" files load, "bad-" files fail cleanly, and
// the inputs the fuzzer found (found/) only have to be read without fault.
TEST(BmpReader, ReplaysTheCorpus) {
    int seen = 0;
    for (auto& e : std::filesystem::recursive_directory_iterator(CorpusDir())) {
        if (!e.is_regular_file())
            continue;
        std::string name = e.path().filename().string();
        std::string data = marvane_test::ReadFile(e.path().string());
        HBITMAP b = MarvaneCreateBitmapFromBmpData(data.data(), data.size());
        HICON ic = MarvaneCreateIconFromIcoData(data.data(), data.size(), 32, 32);
        if (ic)
            DestroyIcon(ic);
        if (name.rfind("ok-", 0) == 0) {
            EXPECT_NE(b, nullptr) << name;
        } else if (name.rfind("bad-", 0) == 0) {
            EXPECT_EQ(b, nullptr) << name;
            EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA)) << name;
        }
        // every prefix of the data is read without fault as well
        for (size_t n = 0; n < data.size(); n += 7) {
            HBITMAP p = MarvaneCreateBitmapFromBmpData(data.data(), n);
            if (p)
                DeleteObject(p);
        }
        if (b)
            DeleteObject(b);
        ++seen;
    }
    EXPECT_GT(seen, 10);
}

TEST(BmpReader, PixelsOfKnownFiles) {
    std::string data = marvane_test::ReadFile(CorpusDir() + "/ok-24bpp.bmp");
    HBITMAP b = MarvaneCreateBitmapFromBmpData(data.data(), data.size());
    ASSERT_NE(b, nullptr);
    BITMAP bm;
    GetObjectA(b, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 4);
    EXPECT_EQ(bm.bmHeight, 3);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, b);
    // file rows are bottom-up: row y of the file is picture row 2 - y
    EXPECT_EQ(GetPixel(dc, 1, 2), RGB(200, 0, 40));
    EXPECT_EQ(GetPixel(dc, 3, 0), RGB(200, 120, 120));
    SelectObject(dc, old);
    DeleteObject(b);
    std::string rle = marvane_test::ReadFile(CorpusDir() + "/ok-rle8.bmp");
    HBITMAP r = MarvaneCreateBitmapFromBmpData(rle.data(), rle.size());
    ASSERT_NE(r, nullptr);
    SelectObject(dc, r);
    // bottom row: a run of three index-1 pixels, then an absolute run 2 3 4 cut at the width;
    // top row: a run of two index-5 pixels. Palette i -> (i/2, 255-i, i)
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 254, 1));
    EXPECT_EQ(GetPixel(dc, 3, 1), RGB(1, 253, 2));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(2, 250, 5));
    EXPECT_EQ(GetPixel(dc, 2, 0), RGB(0, 255, 0));
    SelectObject(dc, old);
    DeleteObject(r);
    DeleteDC(dc);
}

TEST(PictureFiles, WritesPngAndBmp) {
    marvane_test::TempDir tmp;
    Canvas c(7, 5);
    SetPixel(c.dc(), 1, 1, RGB(255, 0, 0));
    SetPixel(c.dc(), 6, 4, RGB(0, 0, 255));
    std::string png = tmp / "canvas.png", bmp = tmp / "canvas.bmp";
    ASSERT_TRUE(MarvaneSaveDCAsPngA(c.dc(), png.c_str()));
    ASSERT_TRUE(MarvaneSaveBitmapAsBmpA(c.bitmap(), bmp.c_str()));
    // the PNG reads back with the same pixels
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&img, png.c_str()));
    EXPECT_EQ(img.width, 7u);
    EXPECT_EQ(img.height, 5u);
    img.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, px.data(), 0, nullptr));
    EXPECT_EQ(px[(1 * 7 + 1) * 3], 255);
    EXPECT_EQ(px[(1 * 7 + 1) * 3 + 1], 0);
    EXPECT_EQ(px[(4 * 7 + 6) * 3 + 2], 255);
    EXPECT_EQ(px[0], 255);
    // the .bmp reads back through the reader
    std::string data = marvane_test::ReadFile(bmp);
    HBITMAP b = MarvaneCreateBitmapFromBmpData(data.data(), data.size());
    ASSERT_NE(b, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, b);
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 6, 4), RGB(0, 0, 255));
    SelectObject(dc, old);
    DeleteObject(b);
    DeleteDC(dc);
    HANDLE loaded = LoadImageA(nullptr, bmp.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    EXPECT_NE(loaded, nullptr);
    DeleteObject(loaded);
}

TEST(PictureFiles, ErrorsAreReported) {
    marvane_test::TempDir tmp;
    Canvas c(2, 2);
    EXPECT_FALSE(MarvaneSaveDCAsPngA(c.dc(), (tmp / "missing/dir/x.png").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(MarvaneSaveBitmapAsPngA(nullptr, (tmp / "x.png").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(LoadImageA(nullptr, (tmp / "none.bmp").c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE),
              nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    std::string dir = tmp / "ro";
    std::filesystem::create_directories(dir);
    chmod(tmp.path().c_str(), 0755);
    chmod(dir.c_str(), 0555);
    int r = marvane_test::RunUnprivileged([&] {
        Canvas d(2, 2);
        bool ok = MarvaneSaveDCAsBmpA(d.dc(), (dir + "/x.bmp").c_str());
        return !ok && GetLastError() == ERROR_ACCESS_DENIED ? 0 : 1;
    });
    EXPECT_EQ(r, 0);
    EXPECT_FALSE(std::filesystem::exists(dir + "/x.bmp"));
}

} // namespace
