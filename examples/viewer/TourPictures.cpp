// The tour's pictures: drawn scenes written in each format.
#include "Tour.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <tiffio.h>

namespace {

// A landscape drawn with the system's drawing calls: sky, sun, hills, a house and a tree.
struct Scene {
    // In pixels. Positions and sizes of the drawn parts are fractions of these two, so a scene
    // keeps its layout at other sizes.
    int width, height;
    // The sky colour applies to the top row; Draw fades it to a fixed pale tone further down.
    COLORREF sky, ground, sun;
};

// Returns a bitmap that the caller owns and must delete. The bitmap is made compatible with the
// screen DC because a new memory DC starts with a one-pixel monochrome bitmap and would give a
// monochrome picture.
HBITMAP Draw(const Scene& s) {
    HDC screen = GetDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(screen, s.width, s.height);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    // The sky takes the upper two thirds, one line per row. With a height of 240 that is 160 rows;
    // at row 80 t is 0.5, so a sky red of 90 becomes 45 + 125 = 170.
    for (int y = 0; y < s.height * 2 / 3; y++) {
        double t = double(y) / (s.height * 2 / 3);
        COLORREF c = RGB(int(GetRValue(s.sky) * (1 - t) + 250 * t),
                         int(GetGValue(s.sky) * (1 - t) + 240 * t),
                         int(GetBValue(s.sky) * (1 - t) + 230 * t));
        HPEN pen = CreatePen(PS_SOLID, 1, c);
        HGDIOBJ op = SelectObject(dc, pen);
        MoveToEx(dc, 0, y, nullptr);
        LineTo(dc, s.width, y);
        // GDI does not delete an object while it is selected in a DC, so the old pen goes back
        // first. The brushes below follow the same order.
        SelectObject(dc, op);
        DeleteObject(pen);
    }
    HBRUSH sun = CreateSolidBrush(s.sun);
    HGDIOBJ ob = SelectObject(dc, sun);
    // The empty pen stays selected until the end, so the shapes below have no outline. It is a
    // stock object and needs no deletion.
    HGDIOBJ opn = SelectObject(dc, GetStockObject(NULL_PEN));
    // For 320 x 240 the radius is 30 and the centre lies at (240, 48).
    int r = s.height / 8;
    Ellipse(dc, s.width * 3 / 4 - r, s.height / 5 - r, s.width * 3 / 4 + r, s.height / 5 + r);
    SelectObject(dc, ob);
    DeleteObject(sun);
    std::vector<POINT> hill;
    // The outline starts and ends in the bottom corners, so the polygon fills all that lies below
    // the ridge.
    hill.push_back({0, s.height});
    // The ridge makes one and a half sine waves over the width. With a height of 240 it swings
    // about 14 rows around row 148.
    for (int x = 0; x <= s.width; x += 4)
        hill.push_back(
            {x, int(s.height * 0.62 + s.height * 0.06 * std::sin(x * 6.28 / s.width * 1.5))});
    hill.push_back({s.width, s.height});
    HBRUSH ground = CreateSolidBrush(s.ground);
    ob = SelectObject(dc, ground);
    Polygon(dc, hill.data(), int(hill.size()));
    SelectObject(dc, ob);
    DeleteObject(ground);
    // The house: walls, roof, door and window.
    int hx = s.width / 5, hy = s.height * 58 / 100, hw = s.width / 5, hh = s.height / 5;
    HBRUSH wall = CreateSolidBrush(RGB(230, 220, 200));
    ob = SelectObject(dc, wall);
    Rectangle(dc, hx, hy, hx + hw, hy + hh);
    SelectObject(dc, ob);
    DeleteObject(wall);
    HBRUSH roof = CreateSolidBrush(RGB(170, 40, 30));
    ob = SelectObject(dc, roof);
    // The roof overhangs the walls by an eighth of their width on both sides. For 320 x 240 the
    // walls start at (64, 139) and measure 64 x 48, so the roof spans x 56 to 136 with its tip at
    // (96, 107).
    POINT tri[3] = {{hx - hw / 8, hy}, {hx + hw / 2, hy - hh * 2 / 3}, {hx + hw + hw / 8, hy}};
    Polygon(dc, tri, 3);
    SelectObject(dc, ob);
    DeleteObject(roof);
    HBRUSH wood = CreateSolidBrush(RGB(100, 60, 30));
    // FillRect takes the brush as an argument, so door, trunk and window pane need no selecting.
    RECT door{hx + hw / 6, hy + hh / 3, hx + hw / 6 + hw / 5, hy + hh};
    FillRect(dc, &door, wood);
    RECT trunk{s.width * 3 / 5, s.height * 55 / 100, s.width * 3 / 5 + s.width / 40,
               s.height * 72 / 100};
    FillRect(dc, &trunk, wood);
    DeleteObject(wood);
    HBRUSH glass = CreateSolidBrush(RGB(120, 180, 230));
    RECT pane{hx + hw * 3 / 5, hy + hh / 4, hx + hw * 3 / 5 + hw / 4, hy + hh / 4 + hh / 4};
    FillRect(dc, &pane, glass);
    DeleteObject(glass);
    HBRUSH leaves = CreateSolidBrush(RGB(30, 110, 40));
    ob = SelectObject(dc, leaves);
    // The middle of the trunk: its left edge plus half of its width of one fortieth. For a width
    // of 320 this is 192 + 4 = 196.
    int tx = s.width * 3 / 5 + s.width / 80;
    Ellipse(dc, tx - s.width / 14, s.height * 38 / 100, tx + s.width / 14, s.height * 60 / 100);
    SelectObject(dc, ob);
    DeleteObject(leaves);
    SelectObject(dc, opn);
    // The bitmap must leave the DC before it is returned, because GetDIBits in Pixels requires one
    // that is not selected in a DC.
    SelectObject(dc, old);
    DeleteDC(dc);
    return bmp;
}

// The drawn pixels, top row first, as blue, green, red bytes.
std::vector<unsigned char> Pixels(HBITMAP bmp, int w, int h) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    // A negative height asks for the top row first; a positive one would deliver the picture
    // bottom-up.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    // DIB rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16.
    int stride = (w * 3 + 3) / 4 * 4;
    std::vector<unsigned char> raw(size_t(stride) * h), out(size_t(w) * h * 3);
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, bmp, 0, UINT(h), raw.data(), &bi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    // Copies the rows without their padding, so the writers can find a pixel at (y * w + x) * 3.
    for (int y = 0; y < h; y++)
        std::copy_n(raw.data() + size_t(y) * stride, size_t(w) * 3, out.data() + size_t(y) * w * 3);
    return out;
}

// Expects the packed rows that Pixels returns. The result is false if the file cannot be opened or
// if closing it fails.
bool WriteJpeg(const std::string& path, const std::vector<unsigned char>& bgr, int w, int h) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    // This colour space of libjpeg-turbo takes blue, green, red rows as they are, so no swapped
    // copy is needed. It must be set before jpeg_set_defaults, which derives the file's colour
    // space from it.
    c.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&c);
    // Comes after the defaults, which would otherwise put back their own quality.
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    // The library advances next_scanline with each row written, which ends the loop.
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(bgr.data()) + size_t(c.next_scanline) * w * 3;
        jpeg_write_scanlines(&c, &row, 1);
    }
    // Writes out what the compressor still holds, so it has to come before the file is closed.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(f) == 0;
}

// Converts and writes one row at a time; a failed row ends the loop and makes the result false.
bool WriteTiff(const std::string& path, const std::vector<unsigned char>& bgr, int w, int h) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t)
        return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    std::vector<unsigned char> row(size_t(w) * 3);
    bool ok = true;
    for (int y = 0; y < h && ok; y++) {
        // TIFF's RGB order is the reverse of the source: k = 0 takes byte 2 (red) and k = 2 takes
        // byte 0 (blue).
        for (int x = 0; x < w; x++)
            for (int k = 0; k < 3; k++)
                row[size_t(x) * 3 + k] = bgr[(size_t(y) * w + x) * 3 + 2 - k];
        ok = TIFFWriteScanline(t, row.data(), uint32_t(y), 0) >= 0;
    }
    // Also reached after a failed row, so the handle is released either way.
    TIFFClose(t);
    return ok;
}

// GIF with a 6 x 6 x 6 colour cube.
bool WriteGif(const std::string& path, const std::vector<unsigned char>& bgr, int w, int h) {
    int err = 0;
    GifFileType* g = EGifOpenFileName(path.c_str(), false, &err);
    if (!g)
        return false;
    // giflib accepts only powers of two as the number of colours, so 256 are made for the 216 that
    // are used.
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    // Entry i stands for 36 * red + 6 * green + blue, each a level from 0 to 5 times 51. Entry 123
    // has the levels 3, 2, 3 and so the colour 153, 102, 153.
    for (int i = 0; i < 216; i++)
        map->Colors[i] = GifColorType{GifByteType(i / 36 * 51), GifByteType(i / 6 % 6 * 51),
                                      GifByteType(i % 6 * 51)};
    // The format needs the screen description, then the image description, then the rows. Without
    // a colour map of its own the image uses the screen's.
    bool ok = EGifPutScreenDesc(g, w, h, 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(g, 0, 0, w, h, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> line(static_cast<size_t>(w));
    for (int y = 0; y < h && ok; y++) {
        for (int x = 0; x < w; x++) {
            const unsigned char* p = &bgr[(size_t(y) * w + x) * 3];
            // Rounds to the nearest of the six levels: 25 gives 0, 26 gives 1 and 255 gives 5.
            auto q = [](unsigned char v) { return (v + 25) / 51; };
            line[size_t(x)] = GifPixelType(q(p[2]) * 36 + q(p[1]) * 6 + q(p[0]));
        }
        ok = EGifPutLine(g, line.data(), w) == GIF_OK;
    }
    // The screen description keeps its own copy of the map, so this one is freed here.
    GifFreeMapObject(map);
    // The close stands first in the condition so that it also runs when a row has failed.
    return EGifCloseFile(g, &err) == GIF_OK && ok;
}

} // namespace

// A full run returns 7: the six scenes and the broken JPEG. A scene that cannot be written is left
// out of the count and the others still follow.
int WriteTourPictures(const std::string& folder) {
    namespace fs = std::filesystem;
    // Makes the folder and its sub-folder in one call; folders that exist already are accepted.
    fs::create_directories(folder + "/more");
    struct Item {
        const char* name;
        Scene scene;
    } items[] = {
        {"a_meadow.bmp", {320, 240, RGB(90, 150, 230), RGB(70, 150, 60), RGB(255, 220, 60)}},
        {"b_harbour.jpg", {400, 240, RGB(40, 90, 200), RGB(60, 110, 150), RGB(255, 250, 210)}},
        {"c_orchard.png", {300, 300, RGB(120, 170, 240), RGB(110, 170, 40), RGB(255, 200, 80)}},
        {"d_dunes.tif", {360, 200, RGB(200, 150, 90), RGB(220, 180, 100), RGB(255, 255, 255)}},
        {"e_evening.gif", {240, 320, RGB(60, 40, 110), RGB(50, 80, 50), RGB(255, 140, 60)}},
        {"more/g_valley.png", {320, 180, RGB(100, 160, 220), RGB(80, 140, 70), RGB(255, 230, 120)}},
    };
    int written = 0;
    for (const Item& it : items) {
        HBITMAP bmp = Draw(it.scene);
        std::string path = folder + "/" + it.name;
        // Relies on extensions of three letters. The last branch below takes whatever is not bmp,
        // png, jpg or tif as GIF, so a new format needs its own case.
        std::string ext = path.substr(path.size() - 3);
        bool ok;
        if (ext == "bmp")
            ok = MarvaneSaveBitmapAsBmpA(bmp, path.c_str()) != FALSE;
        else if (ext == "png")
            ok = MarvaneSaveBitmapAsPngA(bmp, path.c_str()) != FALSE;
        else {
            auto px = Pixels(bmp, it.scene.width, it.scene.height);
            ok = ext == "jpg"   ? WriteJpeg(path, px, it.scene.width, it.scene.height)
                 : ext == "tif" ? WriteTiff(path, px, it.scene.width, it.scene.height)
                                : WriteGif(path, px, it.scene.width, it.scene.height);
        }
        DeleteObject(bmp);
        written += ok ? 1 : 0;
    }
    // A JPEG cut short after its first bytes.
    if (FILE* f = std::fopen((folder + "/f_broken.jpg").c_str(), "wb")) {
        const unsigned char start[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0};
        std::fwrite(start, 1, sizeof start, f);
        std::fclose(f);
        written++;
    }
    return written;
}
