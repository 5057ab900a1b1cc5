// Pictures as files: .bmp reading (files and packed DIBs), .bmp and PNG writing, LoadImageA.
#include "gdi_internal.h"
#include "gdi_load.h"
#include "win32/kernel/paths.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <iterator>
#include <png.h>

namespace marvane::gdi {

std::shared_ptr<Icon> IconFromIco(const uint8_t* d, size_t size, int cx, int cy);

namespace {

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

// A 32-bit DIB section from .bmp data; every size and offset is checked against the data.
std::shared_ptr<Bitmap> BitmapFromBmp(const uint8_t* d, size_t size) {
    if (!d || size < 12)
        return nullptr;
    const uint8_t* info = d;
    size_t infoSize = size;
    const uint8_t* bits = nullptr;
    size_t bitsSize = 0;
    bool file = size >= 14 && d[0] == 'B' && d[1] == 'M';
    if (file) {
        info = d + 14;
        infoSize = size - 14;
    }
    DibFormat f;
    if (!ParseInfo(reinterpret_cast<const BITMAPINFO*>(info), DIB_RGB_COLORS, f, infoSize))
        return nullptr;
    if (file) {
        uint32_t off = Le32(d + 10);
        // a lying offset falls back on the data right after the colour table
        if (off < 14 + f.headerSize || off >= size)
            off = uint32_t(14 + f.headerSize);
        if (off >= size)
            return nullptr;
        bits = d + off;
        bitsSize = size - off;
    } else {
        if (f.headerSize >= infoSize)
            return nullptr;
        bits = info + f.headerSize;
        bitsSize = infoSize - f.headerSize;
    }
    std::vector<uint8_t> idx;
    if (f.compression == BI_RLE4 || f.compression == BI_RLE8) {
        if (!DecodeRle(f, bits, bitsSize, idx))
            return nullptr;
        f.bpp = 8;
        f.compression = BI_RGB;
        f.topDown = true;
        f.stride = size_t(f.width);
        f.palette.resize(256, 0);
        bits = idx.data();
        bitsSize = idx.size();
    }
    if (bitsSize / f.stride < size_t(f.height)) // truncated pixels
        return nullptr;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = f.width;
    bi.bmiHeader.biHeight = -f.height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bool ok;
    auto b = NewDibSection(&bi, DIB_RGB_COLORS, &ok);
    if (!b)
        return nullptr;
    for (int y = 0; y < f.height; ++y) {
        uint32_t* row = b->surf.Row(y);
        ReadDibRow(f, bits, y, 0, f.width, row);
        if (f.bpp != 32 || f.compression != BI_RGB)
            for (int x = 0; x < f.width; ++x)
                row[x] &= 0xFFFFFF;
    }
    return b;
}

namespace {

// The pixels of a bitmap or of the bitmap in a memory context, top-down 0x00RRGGBB.
bool Snapshot(const void* h, int& w, int& hgt, std::vector<uint32_t>& px) {
    Guard g(Lock());
    std::shared_ptr<Bitmap> b = FindAs<Bitmap>(h, Kind::Bitmap);
    Surface s;
    if (b) {
        if (b->Shadowed())
            b->Pull();
        s = b->surf;
    } else if (auto dc = FindAs<DC>(h, Kind::DC)) {
        s = SurfaceOf(*dc);
        if (dc->memory && dc->st.bitmap && dc->st.bitmap->Shadowed())
            dc->st.bitmap->Pull();
    } else {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (!s.bits || s.width <= 0 || s.height <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    w = s.width;
    hgt = s.height;
    px.resize(size_t(w) * hgt);
    for (int y = 0; y < hgt; ++y)
        std::memcpy(&px[size_t(y) * w], s.Row(y), size_t(w) * 4);
    return true;
}

bool NativePath(const char* path, std::string& out) {
    DWORD err = 0;
    if (!paths::ToNative(path, out, &err)) {
        SetLastError(err ? err : ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

DWORD ErrnoToWin32(int e) {
    switch (e) {
    case ENOENT:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case ENOSPC:
        return ERROR_DISK_FULL;
    }
    return ERROR_WRITE_FAULT;
}

// Writes through a temporary file renamed into place, so that a failed write leaves no torn file.
template <class F> bool WriteAtomically(const std::string& path, F write) {
    std::string tmp = path + ".tmp-XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) {
        SetLastError(ErrnoToWin32(errno));
        return false;
    }
    FILE* fp = fdopen(fd, "wb");
    if (!fp) {
        close(fd);
        unlink(tmp.c_str());
        SetLastError(ERROR_WRITE_FAULT);
        return false;
    }
    bool ok = write(fp);
    if (fflush(fp) != 0)
        ok = false;
    int e = errno;
    fclose(fp);
    if (ok) {
        chmod(tmp.c_str(), 0644);
        if (rename(tmp.c_str(), path.c_str()) != 0) {
            e = errno;
            ok = false;
        }
    }
    if (!ok) {
        unlink(tmp.c_str());
        SetLastError(ErrnoToWin32(e));
        return false;
    }
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool WriteBmp(FILE* fp, int w, int h, const std::vector<uint32_t>& px) {
    size_t stride = size_t(w) * 3 + (4 - size_t(w) * 3 % 4) % 4;
    size_t image = stride * size_t(h);
    uint8_t head[54] = {};
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            head[at + i] = uint8_t(v >> (8 * i));
    };
    head[0] = 'B';
    head[1] = 'M';
    put32(2, uint32_t(54 + image));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    head[26] = 1;
    head[28] = 24;
    put32(34, uint32_t(image));
    put32(38, 3780); // 96 dots per inch
    put32(42, 3780);
    if (fwrite(head, 1, sizeof head, fp) != sizeof head)
        return false;
    std::vector<uint8_t> row(stride, 0);
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            uint32_t c = px[size_t(y) * w + x];
            row[size_t(x) * 3] = uint8_t(c);
            row[size_t(x) * 3 + 1] = uint8_t(c >> 8);
            row[size_t(x) * 3 + 2] = uint8_t(c >> 16);
        }
        if (fwrite(row.data(), 1, stride, fp) != stride)
            return false;
    }
    return true;
}

bool WritePng(FILE* fp, int w, int h, const std::vector<uint32_t>& px) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<uint8_t> row(size_t(w) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, fp);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t c = px[size_t(y) * w + x];
            row[size_t(x) * 3] = uint8_t(c >> 16);
            row[size_t(x) * 3 + 1] = uint8_t(c >> 8);
            row[size_t(x) * 3 + 2] = uint8_t(c);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

BOOL Save(const void* h, LPCSTR path, bool png) {
    std::string native;
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int w = 0, hgt = 0;
    std::vector<uint32_t> px;
    if (!Snapshot(h, w, hgt, px))
        return FALSE;
    if (!NativePath(path, native))
        return FALSE;
    return WriteAtomically(native, [&](FILE* fp) {
        return png ? WritePng(fp, w, hgt, px) : WriteBmp(fp, w, hgt, px);
    });
}

} // namespace

} // namespace marvane::gdi

using namespace marvane::gdi;

extern "C" {

HBITMAP WINAPI MarvaneCreateBitmapFromBmpData(const void* data, SIZE_T size) {
    auto b = BitmapFromBmp(static_cast<const uint8_t*>(data), size);
    if (!b) {
        SetLastError(data ? ERROR_INVALID_DATA : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void* h = Insert(b);
    SetLastError(h ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY);
    return static_cast<HBITMAP>(h);
}

BOOL WINAPI MarvaneSaveBitmapAsPngA(HBITMAP hbm, LPCSTR path) {
    return Save(hbm, path, true);
}
BOOL WINAPI MarvaneSaveBitmapAsBmpA(HBITMAP hbm, LPCSTR path) {
    return Save(hbm, path, false);
}
BOOL WINAPI MarvaneSaveDCAsPngA(HDC hdc, LPCSTR path) {
    return Save(hdc, path, true);
}
BOOL WINAPI MarvaneSaveDCAsBmpA(HDC hdc, LPCSTR path) {
    return Save(hdc, path, false);
}

HANDLE WINAPI LoadImageA(HINSTANCE hInst, LPCSTR name, UINT type, int cx, int cy, UINT fuLoad) {
    if (fuLoad & LR_DEFAULTSIZE) {
        cx = cx ? cx : 32;
        cy = cy ? cy : 32;
    }
    if (!(fuLoad & LR_LOADFROMFILE))
        return LoadModuleImage(hInst, name, type, cx, cy);
    if (!name || IS_INTRESOURCE(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string native;
    if (!NativePath(name, native))
        return nullptr;
    std::ifstream in(native, std::ios::binary);
    if (!in) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    if (type == IMAGE_BITMAP)
        return MarvaneCreateBitmapFromBmpData(data.data(), data.size());
    if (type == IMAGE_ICON || type == IMAGE_CURSOR) {
        return MarvaneCreateIconFromIcoData(data.data(), data.size(), cx, cy);
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

} // extern "C"
