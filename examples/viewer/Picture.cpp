// Picture decoding into device-independent bitmaps.
#include "Picture.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace {

// Largest picture accepted: 16384 pixels a side, 64 megapixels.
bool SizeAccepted(long long w, long long h) {
    // The side limits are tested before the product, so the multiplication cannot overflow. Both
    // limits count: 8192 x 8192 is exactly 64 megapixels and passes, while 16384 x 16384 has
    // acceptable sides but four times too many pixels.
    return w > 0 && h > 0 && w <= 16384 && h <= 16384 && w * h <= 64ll * 1024 * 1024;
}

std::string Extension(const char* path) {
    std::string p = path;
    size_t dot = p.find_last_of('.');
    size_t sep = p.find_last_of("/\\");
    // A dot before the last separator belongs to a folder name: "scans.v2/page" has no extension.
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep))
        return "";
    std::string e = p.substr(dot + 1);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // accented bytes give where char is signed.
    for (char& c : e)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

// The whole file, read through the framework (paths in the system's form); files over 256 MB
// are refused.
bool ReadWhole(const char* path, std::vector<unsigned char>& out, std::string& error) {
    CFile f;
    if (!f.Open(path, CFile::modeRead | CFile::shareDenyWrite)) {
        error = "cannot open";
        return false;
    }
    ULONGLONG size = f.GetLength();
    if (size > 256ull * 1024 * 1024) {
        error = "too large";
        return false;
    }
    out.resize(static_cast<size_t>(size));
    size_t done = 0;
    // Read may deliver less than asked, so it is repeated until the buffer is full or it returns
    // 0. The size limit above keeps the remaining count within a UINT.
    while (done < out.size()) {
        UINT n = f.Read(out.data() + done, static_cast<UINT>(out.size() - done));
        if (n == 0)
            break;
        done += n;
    }
    // Drops the unfilled tail if the file ended sooner than its length announced.
    out.resize(done);
    if (out.empty()) {
        error = "empty file";
        return false;
    }
    return true;
}

// A memory buffer read by the TIFF and GIF libraries.
struct Reader {
    // Points to the caller's buffer, which must outlive the decoder handle using this reader.
    const std::vector<unsigned char>* data;
    // Next byte to read, never beyond the size of data; the read callbacks rely on this when they
    // subtract it from the size.
    size_t at;
};

} // namespace

int CPicture::Width() const {
    return IsValid() ? reinterpret_cast<const BITMAPINFOHEADER*>(m_header.data())->biWidth : 0;
}
int CPicture::Height() const {
    if (!IsValid())
        return 0;
    // The sign of biHeight only tells the row order, so it is removed here; TopDown reads it.
    LONG h = reinterpret_cast<const BITMAPINFOHEADER*>(m_header.data())->biHeight;
    return h < 0 ? -h : h;
}
int CPicture::BitCount() const {
    return IsValid() ? reinterpret_cast<const BITMAPINFOHEADER*>(m_header.data())->biBitCount : 0;
}
bool CPicture::TopDown() const {
    return IsValid() && reinterpret_cast<const BITMAPINFOHEADER*>(m_header.data())->biHeight < 0;
}
int CPicture::Stride() const {
    // Bitmap rows are padded to a multiple of four bytes. Five pixels at 24 bits give (120 + 31) /
    // 32 * 4 = 16 bytes, 15 of pixels and one of padding.
    return (Width() * BitCount() + 31) / 32 * 4;
}

// Positions outside the picture, or any position when none is loaded, give 0. Only the depths that
// Make is called with are handled: 8-bit paletted and 24-bit.
double CPicture::Brightness(int x, int y) const {
    if (!IsValid() || x < 0 || y < 0 || x >= Width() || y >= Height())
        return 0;
    // Turns y, counted from the top, into a stored row: in a bottom-up picture of 10 rows, y = 0
    // is row 9.
    int row = TopDown() ? y : Height() - 1 - y;
    const unsigned char* p = m_bits.data() + static_cast<size_t>(row) * Stride();
    unsigned char b, g, r;
    if (BitCount() == 8) {
        const RGBQUAD* pal =
            reinterpret_cast<const RGBQUAD*>(m_header.data() + sizeof(BITMAPINFOHEADER));
        const RGBQUAD& q = pal[p[x]];
        b = q.rgbBlue, g = q.rgbGreen, r = q.rgbRed;
    } else {
        b = p[3 * x], g = p[3 * x + 1], r = p[3 * x + 2];
    }
    // The weights add up to 1, so white gives 255 and pure red about 76.
    return 0.299 * r + 0.587 * g + 0.114 * b;
}

// Clearing the header is what makes IsValid false, so a failed load leaves no half-decoded
// picture. Returning false lets callers fail and return in one statement.
bool CPicture::Fail(const std::string& reason) {
    m_header.clear();
    m_bits.clear();
    m_error = reason;
    return false;
}

// Lays out an empty picture for the loaders to fill: header and palette in one block, as
// BITMAPINFO requires, and the rows in another. Sizes must have passed SizeAccepted already.
void CPicture::Make(int width, int height, int bitCount, bool topDown, int colours) {
    // Zero filling leaves unused palette entries black. With 256 colours the block is 40 + 1024 =
    // 1064 bytes.
    m_header.assign(sizeof(BITMAPINFOHEADER) + 4 * static_cast<size_t>(colours), 0);
    auto* bi = reinterpret_cast<BITMAPINFOHEADER*>(m_header.data());
    bi->biSize = sizeof(BITMAPINFOHEADER);
    bi->biWidth = width;
    bi->biHeight = topDown ? -height : height;
    bi->biPlanes = 1;
    bi->biBitCount = static_cast<WORD>(bitCount);
    bi->biCompression = BI_RGB;
    bi->biClrUsed = static_cast<DWORD>(colours);
    // Stride reads the width and bit count back from the header, so those fields must be set
    // before this line.
    m_bits.assign(static_cast<size_t>(Stride()) * height, 0);
    bi->biSizeImage = static_cast<DWORD>(m_bits.size());
}

// The extension alone chooses the decoder. Any earlier picture is dropped first, so a failed load
// does not leave the old one showing.
bool CPicture::Load(const char* pszPath) {
    m_error.clear();
    m_header.clear();
    m_bits.clear();
    std::string ext = Extension(pszPath);
    if (ext == "bmp")
        return LoadBmp(pszPath) || Fail(m_error.empty() ? "unreadable" : m_error);
    std::vector<unsigned char> data;
    if (!ReadWhole(pszPath, data, m_error))
        return Fail(m_error);
    bool ok = false;
    if (ext == "jpg" || ext == "jpeg")
        ok = LoadJpeg(data);
    else if (ext == "png")
        ok = LoadPng(data);
    else if (ext == "tif" || ext == "tiff")
        ok = LoadTiff(data);
    else if (ext == "gif")
        ok = LoadGif(data);
    else
        return Fail("unknown format");
    // The loaders normally give their own reason through Fail; this covers one that returned false
    // without any.
    if (!ok && m_error.empty())
        Fail("unreadable");
    return ok;
}

bool CPicture::LoadBmp(const char* path) {
    HBITMAP bmp = static_cast<HBITMAP>(
        LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    if (!bmp)
        return Fail("not a bitmap");
    BITMAP info{};
    GetObjectA(bmp, sizeof info, &info);
    if (!SizeAccepted(info.bmWidth, info.bmHeight)) {
        DeleteObject(bmp);
        return Fail("too large");
    }
    // Whatever depth the file has, GetDIBits converts it to the 24-bit bottom-up layout described
    // by this header. Make must therefore run before the call, which reads Info and writes to
    // m_bits.
    Make(info.bmWidth, info.bmHeight, 24, false, 0);
    HDC dc = GetDC(nullptr);
    int rows = GetDIBits(dc, bmp, 0, static_cast<UINT>(info.bmHeight), m_bits.data(), Info(),
                         DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    DeleteObject(bmp);
    // GetDIBits returns the number of rows copied; fewer than the full height counts as a failure.
    if (rows != info.bmHeight)
        return Fail("bitmap rows unreadable");
    return true;
}

namespace {
struct JpegError {
    // Must stay the first member: libjpeg knows only this part, and JpegExit casts its address
    // back to the whole structure.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
};
void JpegQuiet(j_common_ptr, int) {}
// libjpeg requires that error_exit does not return. The message is formatted while the decoder
// still exists, then the jump lands at the setjmp in LoadJpeg.
void JpegExit(j_common_ptr c) {
    auto* e = reinterpret_cast<JpegError*>(c->err);
    c->err->format_message(c, e->text);
    std::longjmp(e->jump, 1);
}
} // namespace

bool CPicture::LoadJpeg(const std::vector<unsigned char>& data) {
    jpeg_decompress_struct cinfo{};
    JpegError err{};
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegExit;
    err.mgr.emit_message = JpegQuiet;
    // setjmp gives 0 when called and 1 when JpegExit jumps back. It has to come before the first
    // libjpeg call that can fail, and cinfo starts zeroed so that it can be destroyed even after
    // an early error.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return Fail(std::string("JPEG: ") + err.text);
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    // A libjpeg-turbo colour space in the blue, green, red order of 24-bit bitmaps, so rows decode
    // straight into m_bits. It must be chosen between reading the header and starting
    // decompression.
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    if (!SizeAccepted(cinfo.output_width, cinfo.output_height)) {
        jpeg_destroy_decompress(&cinfo);
        return Fail("too large");
    }
    Make(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), 24, true, 0);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Each row starts at a multiple of the padded stride; the decoder writes only the pixels,
        // leaving the padding at zero.
        JSAMPROW row = m_bits.data() + static_cast<size_t>(cinfo.output_scanline) * Stride();
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool CPicture::LoadPng(const std::vector<unsigned char>& data) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
        return Fail(std::string("PNG: ") + image.message);
    if (!SizeAccepted(image.width, image.height)) {
        png_image_free(&image);
        return Fail("too large");
    }
    // Set after the header is read and before the pixels are, since libpng converts to the format
    // requested here.
    image.format = PNG_FORMAT_BGR;
    Make(static_cast<int>(image.width), static_cast<int>(image.height), 24, true, 0);
    // The output has no alpha channel, so transparent pixels are blended onto white.
    png_color white{255, 255, 255};
    // A positive row stride writes the top row first, matching the top-down header. libpng
    // releases the image itself in this call, whether it succeeds or fails.
    if (!png_image_finish_read(&image, &white, m_bits.data(), Stride(), nullptr))
        return Fail(std::string("PNG: ") + image.message);
    return true;
}

namespace {
tsize_t TiffRead(thandle_t h, tdata_t buf, tsize_t n) {
    auto* r = static_cast<Reader*>(h);
    size_t left = r->data->size() - r->at;
    // Limits the copy to the bytes left; at the end of the buffer this returns 0, and a negative
    // count is treated as 0.
    size_t k = std::min(left, static_cast<size_t>(n < 0 ? 0 : n));
    std::memcpy(buf, r->data->data() + r->at, k);
    r->at += k;
    return static_cast<tsize_t>(k);
}
tsize_t TiffWrite(thandle_t, tdata_t, tsize_t) {
    return 0;
}
toff_t TiffSeek(thandle_t h, toff_t off, int whence) {
    auto* r = static_cast<Reader*>(h);
    long long base = whence == SEEK_CUR   ? static_cast<long long>(r->at)
                     : whence == SEEK_END ? static_cast<long long>(r->data->size())
                                          : 0;
    // toff_t is unsigned, so a backward offset arrives as a huge value; the cast makes it negative
    // again.
    long long to = base + static_cast<long long>(off);
    // A target outside the buffer is refused and the position stays as it was. The end itself is
    // allowed, and reading there gives 0 bytes.
    if (to < 0 || to > static_cast<long long>(r->data->size()))
        return static_cast<toff_t>(-1);
    r->at = static_cast<size_t>(to);
    return static_cast<toff_t>(to);
}
int TiffClose(thandle_t) {
    return 0;
}
toff_t TiffSize(thandle_t h) {
    return static_cast<Reader*>(h)->data->size();
}
// Returning 0 declines memory mapping, so libtiff fetches its data through TiffRead.
int TiffMap(thandle_t, tdata_t*, toff_t*) {
    return 0;
}
void TiffUnmap(thandle_t, tdata_t, toff_t) {}
} // namespace

bool CPicture::LoadTiff(const std::vector<unsigned char>& data) {
    // These handlers are global to libtiff: its messages are silenced for the whole process, not
    // just for this file.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    Reader reader{&data, 0};
    TIFF* tif = TIFFClientOpen("picture", "rm", &reader, TiffRead, TiffWrite, TiffSeek, TiffClose,
                               TiffSize, TiffMap, TiffUnmap);
    if (!tif)
        return Fail("TIFF: cannot open");
    // A missing tag leaves its 0 in place, and SizeAccepted refuses that.
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    if (!SizeAccepted(w, h)) {
        TIFFClose(tif);
        return Fail("too large");
    }
    std::vector<uint32_t> rgba(static_cast<size_t>(w) * h);
    // Bottom row first, as a bottom-up bitmap stores it.
    bool ok = TIFFReadRGBAImageOriented(tif, w, h, rgba.data(), ORIENTATION_BOTLEFT, 0) != 0;
    TIFFClose(tif);
    if (!ok)
        return Fail("TIFF: unreadable");
    Make(static_cast<int>(w), static_cast<int>(h), 24, false, 0);
    for (uint32_t y = 0; y < h; y++) {
        // rgba holds its rows without gaps while the bitmap pads them, so the two row offsets are
        // computed separately.
        unsigned char* out = m_bits.data() + static_cast<size_t>(y) * Stride();
        for (uint32_t x = 0; x < w; x++) {
            // Each pixel is a packed 32-bit value, taken apart with libtiff's macros and stored as
            // blue, green, red.
            uint32_t p = rgba[static_cast<size_t>(y) * w + x];
            out[3 * x] = static_cast<unsigned char>(TIFFGetB(p));
            out[3 * x + 1] = static_cast<unsigned char>(TIFFGetG(p));
            out[3 * x + 2] = static_cast<unsigned char>(TIFFGetR(p));
        }
    }
    return true;
}

namespace {
int GifRead(GifFileType* g, GifByteType* buf, int n) {
    // DGifOpen stored the address of the Reader in UserData. A return shorter than n tells the
    // library that the data has ended.
    auto* r = static_cast<Reader*>(g->UserData);
    size_t k = std::min(r->data->size() - r->at, static_cast<size_t>(n < 0 ? 0 : n));
    std::memcpy(buf, r->data->data() + r->at, k);
    r->at += k;
    return static_cast<int>(k);
}
} // namespace

bool CPicture::LoadGif(const std::vector<unsigned char>& data) {
    int error = 0;
    Reader reader{&data, 0};
    GifFileType* gif = DGifOpen(&reader, GifRead, &error);
    if (!gif)
        return Fail(std::string("GIF: ") + GifErrorString(error));
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
        // Copied before DGifCloseFile, which frees the handle that holds the error code.
        std::string why = GifErrorString(gif->Error);
        DGifCloseFile(gif, &error);
        return Fail("GIF: " + why);
    }
    const SavedImage& first = gif->SavedImages[0];
    // The image's own colour table takes precedence over the one shared by the whole file.
    const ColorMapObject* map =
        first.ImageDesc.ColorMap ? first.ImageDesc.ColorMap : gif->SColorMap;
    // The picture takes the size of the logical screen; the first image may cover only part of it.
    int w = gif->SWidth, h = gif->SHeight;
    if (!map || !SizeAccepted(w, h)) {
        DGifCloseFile(gif, &error);
        return Fail("GIF: no colours or too large");
    }
    // 8-bit paletted, top-down, as the file stores it.
    Make(w, h, 8, true, 256);
    auto* pal = reinterpret_cast<RGBQUAD*>(m_header.data() + sizeof(BITMAPINFOHEADER));
    // GIF tables may have fewer than 256 entries; the rest stay black from Make.
    for (int i = 0; i < map->ColorCount && i < 256; i++)
        pal[i] = RGBQUAD{map->Colors[i].Blue, map->Colors[i].Green, map->Colors[i].Red, 0};
    const GifImageDesc& d = first.ImageDesc;
    for (int y = 0; y < d.Height; y++) {
        // The image is placed at its offset and clipped to the screen. Pixels it does not cover
        // keep index 0.
        int ty = d.Top + y;
        if (ty < 0 || ty >= h)
            continue;
        for (int x = 0; x < d.Width; x++) {
            int tx = d.Left + x;
            if (tx >= 0 && tx < w)
                m_bits[static_cast<size_t>(ty) * Stride() + tx] =
                    first.RasterBits[static_cast<size_t>(y) * d.Width + x];
        }
    }
    DGifCloseFile(gif, &error);
    return true;
}
