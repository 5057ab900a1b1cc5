// Icons (from .ico data and from bitmaps), state drawing and image lists.
#include "gdi_internal.h"
#include "gdi_text.h"
#include "win32/imagelist.h"

#include <cstring>
#include <utility>

namespace marvane::gdi {

namespace {

inline unsigned Luma(uint32_t p) {
    return (((p >> 16) & 0xFF) * 299 + ((p >> 8) & 0xFF) * 587 + (p & 0xFF) * 114) / 1000;
}

inline uint32_t BlendStraight(uint32_t d, uint32_t c, unsigned a) {
    if (a >= 255)
        return c & 0xFFFFFF;
    unsigned ia = 255 - a;
    uint32_t r = (((d >> 16) & 0xFF) * ia + ((c >> 16) & 0xFF) * a + 127) / 255;
    uint32_t g = (((d >> 8) & 0xFF) * ia + ((c >> 8) & 0xFF) * a + 127) / 255;
    uint32_t b = ((d & 0xFF) * ia + (c & 0xFF) * a + 127) / 255;
    return r << 16 | g << 8 | b;
}

// A picture with coverage: what DrawState and image lists draw.
struct Picture {
    int w = 0, h = 0;
    std::vector<uint32_t> color;
    std::vector<uint8_t> alpha; // 0 = nothing drawn, 255 = opaque
};

Picture FromIcon(const Icon& ic, int cx, int cy) {
    Picture p;
    p.w = cx;
    p.h = cy;
    p.color.resize(size_t(cx) * cy);
    p.alpha.resize(size_t(cx) * cy);
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x) {
            int sx = int(int64_t(x) * ic.width / cx), sy = int(int64_t(y) * ic.height / cy);
            size_t s = size_t(sy) * ic.width + sx, d = size_t(y) * cx + x;
            uint32_t c = ic.color[s];
            p.color[d] = c & 0xFFFFFF;
            p.alpha[d] = ic.alpha ? uint8_t(c >> 24) : (ic.andMask[s] ? 0 : 255);
        }
    return p;
}

void DrawPicture(Target& t, const Picture& p, int x, int y) {
    ForEachClipped(t, RECT{x, y, x + p.w, y + p.h}, [&](const RECT& r) {
        for (int yy = r.top; yy < r.bottom; ++yy) {
            uint32_t* row = t.s.Row(yy);
            for (int xx = r.left; xx < r.right; ++xx) {
                size_t i = size_t(yy - y) * p.w + (xx - x);
                if (!p.alpha[i])
                    continue;
                uint32_t v = BlendStraight(row[xx], p.color[i], p.alpha[i]);
                row[xx] = t.mono ? Quantize(v) : v;
            }
        }
    });
}

// Ink for the disabled and mono looks: opaque pixels darker than the light greys.
std::vector<uint8_t> InkOf(const Picture& p) {
    std::vector<uint8_t> ink(p.color.size());
    for (size_t i = 0; i < ink.size(); ++i)
        ink[i] = p.alpha[i] >= 128 && Luma(p.color[i]) < 192;
    return ink;
}

void DrawInk(Target& t, const std::vector<uint8_t>& ink, int w, int h, int x, int y, uint32_t c) {
    ForEachClipped(t, RECT{x, y, x + w, y + h}, [&](const RECT& r) {
        for (int yy = r.top; yy < r.bottom; ++yy) {
            uint32_t* row = t.s.Row(yy);
            for (int xx = r.left; xx < r.right; ++xx)
                if (ink[size_t(yy - y) * w + (xx - x)])
                    row[xx] = t.mono ? Quantize(c) : c;
        }
    });
}

std::shared_ptr<Icon> IconFromBitmaps(Bitmap* color, Bitmap* mask) {
    auto ic = std::make_shared<Icon>();
    if (!mask)
        return nullptr;
    if (mask->Shadowed())
        mask->Pull();
    if (color) {
        if (color->Shadowed())
            color->Pull();
        ic->width = color->width;
        ic->height = color->height;
    } else {
        ic->width = mask->width;
        ic->height = mask->height / 2; // monochrome icon: AND half above the XOR half
    }
    if (ic->width <= 0 || ic->height <= 0)
        return nullptr;
    size_t n = size_t(ic->width) * ic->height;
    ic->color.assign(n, 0);
    ic->andMask.assign(n, 0);
    bool anyAlpha = false;
    for (int y = 0; y < ic->height; ++y)
        for (int x = 0; x < ic->width; ++x) {
            size_t i = size_t(y) * ic->width + x;
            if (color) {
                uint32_t c = color->surf.Row(y)[x];
                if (color->dib && color->bpp == 32 && (c >> 24))
                    anyAlpha = true;
                ic->color[i] = c;
            } else if (y + ic->height < mask->height) {
                ic->color[i] = mask->surf.Row(y + ic->height)[x] & 0xFFFFFF;
            }
            bool transparent =
                y < mask->height && x < mask->width && (mask->surf.Row(y)[x] & 0xFFFFFF);
            ic->andMask[i] = transparent ? 1 : 0;
        }
    ic->alpha = anyAlpha;
    if (!anyAlpha)
        for (auto& c : ic->color)
            c &= 0xFFFFFF;
    return ic;
}

} // namespace

void DrawIconPixels(Target& t, const Icon& ic, int x, int y, int cx, int cy, UINT flags) {
    if (cx <= 0 || cy <= 0)
        return;
    bool useMask = flags & DI_MASK, useImage = flags & DI_IMAGE;
    ForEachClipped(t, RECT{x, y, x + cx, y + cy}, [&](const RECT& r) {
        for (int yy = r.top; yy < r.bottom; ++yy) {
            uint32_t* row = t.s.Row(yy);
            int sy = int(int64_t(yy - y) * ic.height / cy);
            for (int xx = r.left; xx < r.right; ++xx) {
                int sx = int(int64_t(xx - x) * ic.width / cx);
                size_t i = size_t(sy) * ic.width + sx;
                uint32_t c = ic.color[i];
                uint32_t v = row[xx];
                if (ic.alpha && useMask && useImage) {
                    v = BlendStraight(v, c, c >> 24);
                } else {
                    if (useMask)
                        v &= ic.andMask[i] ? 0xFFFFFFu : 0u;
                    if (useImage)
                        v = useMask ? (v ^ (c & 0xFFFFFF)) : (c & 0xFFFFFF);
                }
                row[xx] = t.mono ? Quantize(v) : v & 0xFFFFFF;
            }
        }
    });
}

// Reads one icon image: a packed DIB whose height covers the XOR and AND bitmaps.
std::shared_ptr<Icon> IconFromImage(const uint8_t* data, size_t size) {
    DibFormat f;
    if (size < sizeof(BITMAPINFOHEADER) ||
        !ParseInfo(reinterpret_cast<const BITMAPINFO*>(data), DIB_RGB_COLORS, f, size))
        return nullptr;
    if (f.compression != BI_RGB && f.compression != BI_BITFIELDS)
        return nullptr;
    if (f.topDown || f.height < 2)
        return nullptr;
    int h = f.height / 2, w = f.width;
    DibFormat xorF = f;
    xorF.height = h;
    size_t xorSize = xorF.stride * size_t(h);
    DibFormat andF;
    andF.width = w;
    andF.height = h;
    andF.bpp = 1;
    andF.palette = {0, 0xFFFFFF};
    andF.stride = (size_t(w) + 31) / 32 * 4;
    size_t andSize = andF.stride * size_t(h);
    const uint8_t* bits = data + f.headerSize;
    size_t rest = size - f.headerSize;
    if (rest < xorSize)
        return nullptr;
    bool haveAnd = rest >= xorSize + andSize;
    auto ic = std::make_shared<Icon>();
    ic->width = w;
    ic->height = h;
    ic->color.resize(size_t(w) * h);
    ic->andMask.assign(size_t(w) * h, 0);
    std::vector<uint32_t> row(static_cast<size_t>(w));
    bool anyAlpha = false;
    for (int y = 0; y < h; ++y) {
        ReadDibRow(xorF, bits, y, 0, w, &ic->color[size_t(y) * w]);
        if (f.bpp == 32)
            for (int x = 0; x < w; ++x)
                anyAlpha = anyAlpha || (ic->color[size_t(y) * w + x] >> 24) != 0;
        if (haveAnd) {
            ReadDibRow(andF, bits + xorSize, y, 0, w, row.data());
            for (int x = 0; x < w; ++x)
                ic->andMask[size_t(y) * w + x] = row[size_t(x)] ? 1 : 0;
        }
    }
    ic->alpha = anyAlpha;
    if (!anyAlpha)
        for (auto& c : ic->color)
            c &= 0xFFFFFF;
    return ic;
}

std::shared_ptr<Icon> IconFromIco(const uint8_t* d, size_t size, int cx, int cy) {
    if (size >= 6 && d[0] == 0 && d[1] == 0 && (d[2] == 1 || d[2] == 2) && d[3] == 0) {
        size_t count = size_t(d[4] | d[5] << 8);
        if (count == 0 || size < 6 + 16 * count)
            return nullptr;
        int best = -1;
        long bestScore = 0;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* e = d + 6 + 16 * i;
            int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
            int bpp = e[6] | e[7] << 8;
            long score = (cx <= 0 && cy <= 0)
                             ? long(i)
                             : long(std::abs(w - cx) + std::abs(h - cy)) * 64 - bpp;
            if (best < 0 || score < bestScore) {
                best = int(i);
                bestScore = score;
            }
        }
        // the nearest entry first, then the others in order
        std::vector<size_t> order{size_t(best)};
        for (size_t i = 0; i < count; ++i)
            if (i != size_t(best))
                order.push_back(i);
        for (size_t i : order) {
            const uint8_t* e = d + 6 + 16 * i;
            uint32_t len = uint32_t(e[8] | e[9] << 8 | e[10] << 16 | uint32_t(e[11]) << 24);
            uint32_t off = uint32_t(e[12] | e[13] << 8 | e[14] << 16 | uint32_t(e[15]) << 24);
            if (off >= size || len > size - off)
                continue;
            if (auto ic = IconFromImage(d + off, len)) {
                if (d[2] == 2)
                    ic->hotspot = POINT{e[4] | e[5] << 8, e[6] | e[7] << 8};
                ic->fIcon = d[2] == 1;
                return ic;
            }
        }
        return nullptr;
    }
    return IconFromImage(d, size);
}

} // namespace marvane::gdi

using namespace marvane::gdi;

namespace {

struct ImageList : Object {
    ImageList() : Object(Kind::ImageList) {}
    int cx = 0, cy = 0;
    UINT flags = 0;
    COLORREF bk = CLR_NONE;
    std::vector<std::shared_ptr<Icon>> images;
    // The pictures side by side, as ImageList_GetImageInfo hands them out.
    HBITMAP infoImage = nullptr, infoMask = nullptr;
};

std::shared_ptr<ImageList> GetList(HIMAGELIST h) {
    auto l = FindAs<ImageList>(h, Kind::ImageList);
    if (!l)
        SetLastError(ERROR_INVALID_HANDLE);
    return l;
}

BOOL Bad(DWORD e) {
    SetLastError(e);
    return FALSE;
}

} // namespace

namespace marvane::gdi {
void MarkIconShared(HICON icon) {
    if (auto ic = FindAs<Icon>(icon, Kind::Icon))
        ic->stock = true;
}
} // namespace marvane::gdi

extern "C" {

HICON WINAPI CreateIconIndirect(PICONINFO ii) {
    Guard g(Lock());
    if (!ii) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto mask = FindAs<Bitmap>(ii->hbmMask, Kind::Bitmap);
    auto color = ii->hbmColor ? FindAs<Bitmap>(ii->hbmColor, Kind::Bitmap) : nullptr;
    if (!mask || (ii->hbmColor && !color)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto ic = IconFromBitmaps(color.get(), mask.get());
    if (!ic) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ic->fIcon = ii->fIcon;
    ic->hotspot = POINT{LONG(ii->xHotspot), LONG(ii->yHotspot)};
    void* h = Insert(ic);
    SetLastError(h ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY);
    return static_cast<HICON>(h);
}

HICON WINAPI CreateIconFromResourceEx(PBYTE bits, DWORD size, BOOL fIcon, DWORD, int, int, UINT) {
    if (!bits) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const uint8_t* d = bits;
    size_t n = size;
    POINT hot{0, 0};
    if (!fIcon) { // cursors start with their hot spot
        if (n < 4) {
            SetLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
        hot = POINT{d[0] | d[1] << 8, d[2] | d[3] << 8};
        d += 4;
        n -= 4;
    }
    auto ic = IconFromImage(d, n);
    if (!ic) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    ic->fIcon = fIcon;
    ic->hotspot = hot;
    void* h = Insert(ic);
    SetLastError(h ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY);
    return static_cast<HICON>(h);
}

HICON WINAPI MarvaneCreateIconFromIcoData(const void* data, SIZE_T size, int cx, int cy) {
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto ic = IconFromIco(static_cast<const uint8_t*>(data), size, cx, cy);
    if (!ic) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    void* h = Insert(ic);
    SetLastError(h ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY);
    return static_cast<HICON>(h);
}

HICON WINAPI CopyIcon(HICON hIcon) {
    auto ic = FindAs<Icon>(hIcon, Kind::Icon);
    if (!ic) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto copy = std::make_shared<Icon>(*ic);
    copy->stock = false;
    SetLastError(ERROR_SUCCESS);
    return static_cast<HICON>(Insert(copy));
}

BOOL WINAPI DestroyIcon(HICON hIcon) {
    auto ic = FindAs<Icon>(hIcon, Kind::Icon);
    if (!ic)
        return Bad(ERROR_INVALID_HANDLE);
    if (!ic->stock)
        Remove(hIcon);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI DestroyCursor(HICON hCursor) {
    return DestroyIcon(hCursor);
}

BOOL WINAPI GetIconInfo(HICON hIcon, PICONINFO ii) {
    Guard g(Lock());
    auto ic = FindAs<Icon>(hIcon, Kind::Icon);
    if (!ic)
        return Bad(ERROR_INVALID_HANDLE);
    if (!ii)
        return Bad(ERROR_INVALID_PARAMETER);
    HBITMAP mask = CreateBitmap(ic->width, ic->height, 1, 1, nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = ic->width;
    bi.bmiHeader.biHeight = -ic->height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP color = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto m = FindAs<Bitmap>(mask, Kind::Bitmap);
    if (!m || !color) {
        DeleteObject(mask);
        DeleteObject(color);
        return Bad(ERROR_NOT_ENOUGH_MEMORY);
    }
    std::memcpy(bits, ic->color.data(), ic->color.size() * 4);
    for (int y = 0; y < ic->height; ++y)
        for (int x = 0; x < ic->width; ++x)
            m->surf.Row(y)[x] = ic->andMask[size_t(y) * ic->width + x] ? 0xFFFFFF : 0;
    ii->fIcon = ic->fIcon;
    ii->xHotspot = DWORD(ic->hotspot.x);
    ii->yHotspot = DWORD(ic->hotspot.y);
    ii->hbmMask = mask;
    ii->hbmColor = color;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI DrawIconEx(HDC hdc, int x, int y, HICON hIcon, int cx, int cy, UINT, HBRUSH,
                       UINT flags) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return FALSE;
    auto ic = FindAs<Icon>(hIcon, Kind::Icon);
    if (!ic)
        return Bad(ERROR_INVALID_HANDLE);
    if (cx == 0)
        cx = (flags & DI_DEFAULTSIZE) ? 32 : ic->width;
    if (cy == 0)
        cy = (flags & DI_DEFAULTSIZE) ? 32 : ic->height;
    if ((flags & DI_NORMAL) == 0)
        flags |= DI_NORMAL;
    Drawing d(*dc);
    DrawIconPixels(d.t, *ic, x + d.t.ox, y + d.t.oy, cx, cy, flags);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI DrawIcon(HDC hdc, int x, int y, HICON hIcon) {
    return DrawIconEx(hdc, x, y, hIcon, 0, 0, 0, nullptr, DI_NORMAL);
}

BOOL WINAPI DrawStateA(HDC hdc, HBRUSH hbrFore, DRAWSTATEPROC proc, LPARAM lData, WPARAM wData,
                       int x, int y, int cx, int cy, UINT flags) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return FALSE;
    UINT type = flags & 0x000F;
    Picture pic;
    std::u32string text;
    FontFace* face = nullptr;
    switch (type) {
    case DST_TEXT:
    case DST_PREFIXTEXT: {
        const char* s = reinterpret_cast<const char*>(lData);
        if (!s)
            return Bad(ERROR_INVALID_PARAMETER);
        size_t n = wData ? size_t(wData) : std::strlen(s);
        face = FaceOf(dc->st);
        if (!face)
            return Bad(ERROR_INVALID_HANDLE);
        text = Decode(s, n);
        if (type == DST_PREFIXTEXT) {
            std::u32string out;
            for (size_t i = 0; i < text.size(); ++i) {
                if (text[i] == U'&' && i + 1 < text.size())
                    ++i;
                else if (text[i] == U'&')
                    continue;
                out.push_back(text[i]);
            }
            text = out;
        }
        if (cx == 0)
            cx = Measure(*face, text);
        if (cy == 0)
            cy = face->height;
        break;
    }
    case DST_ICON: {
        auto ic = FindAs<Icon>(reinterpret_cast<HICON>(lData), Kind::Icon);
        if (!ic)
            return Bad(ERROR_INVALID_HANDLE);
        if (cx == 0)
            cx = ic->width;
        if (cy == 0)
            cy = ic->height;
        if (cx <= 0 || cy <= 0)
            return Bad(ERROR_INVALID_PARAMETER);
        pic = FromIcon(*ic, cx, cy);
        break;
    }
    case DST_BITMAP: {
        auto b = FindAs<Bitmap>(reinterpret_cast<HBITMAP>(lData), Kind::Bitmap);
        if (!b)
            return Bad(ERROR_INVALID_HANDLE);
        if (b->Shadowed())
            b->Pull();
        if (cx == 0)
            cx = b->width;
        if (cy == 0)
            cy = b->height;
        cx = std::min(cx, b->width);
        cy = std::min(cy, b->height);
        if (cx <= 0 || cy <= 0)
            return Bad(ERROR_INVALID_PARAMETER);
        pic.w = cx;
        pic.h = cy;
        pic.color.resize(size_t(cx) * cy);
        pic.alpha.assign(size_t(cx) * cy, 255);
        for (int yy = 0; yy < cy; ++yy)
            for (int xx = 0; xx < cx; ++xx)
                pic.color[size_t(yy) * cx + xx] = b->surf.Row(yy)[xx] & 0xFFFFFF;
        break;
    }
    case DST_COMPLEX: {
        if (!proc || cx <= 0 || cy <= 0)
            return Bad(ERROR_INVALID_PARAMETER);
        // the callback draws on a white off-screen bitmap at (0, 0)
        HDC mem = CreateCompatibleDC(hdc);
        HBITMAP bm = CreateBitmap(cx, cy, 1, 32, nullptr);
        HGDIOBJ old = SelectObject(mem, bm);
        RECT all{0, 0, cx, cy};
        FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SelectObject(mem, dc->st.hFont);
        proc(mem, lData, wData, cx, cy);
        auto b = FindAs<Bitmap>(bm, Kind::Bitmap);
        pic.w = cx;
        pic.h = cy;
        pic.color.resize(size_t(cx) * cy);
        pic.alpha.resize(size_t(cx) * cy);
        for (int yy = 0; yy < cy; ++yy)
            for (int xx = 0; xx < cx; ++xx) {
                uint32_t c = b->surf.Row(yy)[xx] & 0xFFFFFF;
                pic.color[size_t(yy) * cx + xx] = c;
                pic.alpha[size_t(yy) * cx + xx] = c == 0xFFFFFF ? 0 : 255;
            }
        SelectObject(mem, old);
        DeleteObject(bm);
        DeleteDC(mem);
        break;
    }
    default:
        return Bad(ERROR_INVALID_PARAMETER);
    }
    Drawing d(*dc);
    Target& t = d.t;
    int sx = x + t.ox, sy = y + t.oy;
    if (!text.empty() || type == DST_TEXT || type == DST_PREFIXTEXT) {
        // text becomes a picture of its coverage in the text colour
        std::vector<uint32_t> px(size_t(cx) * cy, 0);
        Target tt;
        tt.s = Surface{px.data(), cx, cy, cx};
        std::vector<RECT> all{RECT{0, 0, cx, cy}};
        tt.clip = &all;
        tt.box = all[0];
        DrawGlyphs(tt, *face, 0, face->ascent, text, nullptr, 0xFFFFFF, nullptr);
        pic.w = cx;
        pic.h = cy;
        pic.color.assign(px.size(), t.Color(dc->st.textColor));
        pic.alpha.resize(px.size());
        for (size_t i = 0; i < px.size(); ++i)
            pic.alpha[i] = uint8_t(px[i] & 0xFF);
    }
    UINT state = flags & 0xFFF0;
    if (state & DSS_DISABLED) {
        std::vector<uint8_t> ink = InkOf(pic);
        if (type == DST_TEXT || type == DST_PREFIXTEXT)
            for (size_t i = 0; i < ink.size(); ++i)
                ink[i] = pic.alpha[i] >= 128;
        DrawInk(t, ink, pic.w, pic.h, sx + 1, sy + 1, SysPixel(COLOR_BTNHIGHLIGHT));
        DrawInk(t, ink, pic.w, pic.h, sx, sy, SysPixel(COLOR_BTNSHADOW));
    } else if (state & DSS_MONO) {
        auto b = hbrFore ? FindAs<Brush>(hbrFore, Kind::Brush) : nullptr;
        uint32_t c = b ? t.Color(BrushColor(*b, dc->st)) : t.Color(dc->st.textColor);
        std::vector<uint8_t> ink(pic.alpha.size());
        for (size_t i = 0; i < ink.size(); ++i)
            ink[i] = pic.alpha[i] >= 128;
        DrawInk(t, ink, pic.w, pic.h, sx, sy, c);
    } else {
        DrawPicture(t, pic, sx, sy);
        if (state & DSS_UNION) { // dithered with the highlight colour
            std::vector<uint8_t> ink(pic.alpha.size());
            for (int yy = 0; yy < pic.h; ++yy)
                for (int xx = 0; xx < pic.w; ++xx)
                    ink[size_t(yy) * pic.w + xx] =
                        pic.alpha[size_t(yy) * pic.w + xx] >= 128 && ((sx + xx + sy + yy) & 1) == 0;
            DrawInk(t, ink, pic.w, pic.h, sx, sy, SysPixel(COLOR_HIGHLIGHT));
        }
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// ---- Image lists
// ----------------------------------------------------------------------------------
HIMAGELIST WINAPI ImageList_Create(int cx, int cy, UINT flags, int, int) {
    if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto l = std::make_shared<ImageList>();
    l->cx = cx;
    l->cy = cy;
    l->flags = flags;
    void* h = Insert(l);
    SetLastError(h ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY);
    return static_cast<HIMAGELIST>(h);
}

BOOL WINAPI ImageList_Destroy(HIMAGELIST himl) {
    Guard g(Lock());
    auto l = GetList(himl);
    if (!l)
        return FALSE;
    if (l->infoImage)
        DeleteObject(l->infoImage);
    if (l->infoMask)
        DeleteObject(l->infoMask);
    Remove(himl);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

namespace {
int AddImages(HIMAGELIST himl, HBITMAP hbm, HBITMAP hbmMask, bool useKey, COLORREF key) {
    Guard g(Lock());
    auto l = GetList(himl);
    if (!l)
        return -1;
    auto b = FindAs<Bitmap>(hbm, Kind::Bitmap);
    auto m = hbmMask ? FindAs<Bitmap>(hbmMask, Kind::Bitmap) : nullptr;
    if (!b || (hbmMask && !m)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    if (b->Shadowed())
        b->Pull();
    if (m && m->Shadowed())
        m->Pull();
    int n = b->width / l->cx;
    if (n <= 0 || b->height < l->cy) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    int first = int(l->images.size());
    bool masked = l->flags & ILC_MASK;
    uint32_t keyPx = ToPixel(key);
    for (int k = 0; k < n; ++k) {
        auto ic = std::make_shared<Icon>();
        ic->width = l->cx;
        ic->height = l->cy;
        ic->color.resize(size_t(l->cx) * l->cy);
        ic->andMask.assign(size_t(l->cx) * l->cy, 0);
        bool anyAlpha = false;
        for (int y = 0; y < l->cy; ++y)
            for (int x = 0; x < l->cx; ++x) {
                uint32_t c = b->surf.Row(y)[k * l->cx + x];
                size_t i = size_t(y) * l->cx + x;
                if (b->dib && b->bpp == 32 && (l->flags & 0xFE) == ILC_COLOR32 && (c >> 24))
                    anyAlpha = true;
                ic->color[i] = c;
                if (masked && useKey && (c & 0xFFFFFF) == keyPx)
                    ic->andMask[i] = 1;
                if (masked && m && y < m->height && k * l->cx + x < m->width &&
                    (m->surf.Row(y)[k * l->cx + x] & 0xFFFFFF))
                    ic->andMask[i] = 1;
            }
        ic->alpha = anyAlpha;
        for (size_t i = 0; i < ic->color.size(); ++i) {
            if (!anyAlpha)
                ic->color[i] &= 0xFFFFFF;
            if (ic->andMask[i] && !anyAlpha)
                ic->color[i] = 0; // masked pixels are black in the image
        }
        l->images.push_back(ic);
    }
    if (useKey && masked && !b->stock) { // the source's key colour becomes black, as documented
        for (int y = 0; y < b->height; ++y)
            for (int x = 0; x < b->width; ++x)
                if ((b->surf.Row(y)[x] & 0xFFFFFF) == keyPx)
                    b->surf.Row(y)[x] = 0;
        if (b->Shadowed())
            b->Push();
    }
    SetLastError(ERROR_SUCCESS);
    return first;
}
} // namespace

int WINAPI ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask) {
    return AddImages(himl, hbmImage, hbmMask, false, 0);
}

int WINAPI ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask) {
    return AddImages(himl, hbmImage, nullptr, crMask != CLR_NONE, crMask);
}

int WINAPI ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon) {
    Guard g(Lock());
    auto l = GetList(himl);
    if (!l)
        return -1;
    auto ic = FindAs<Icon>(hicon, Kind::Icon);
    if (!ic) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    if (i < -1 || i >= int(l->images.size())) {
        SetLastError(ERROR_INVALID_INDEX);
        return -1;
    }
    auto img = std::make_shared<Icon>();
    img->width = l->cx;
    img->height = l->cy;
    img->alpha = ic->alpha;
    img->color.resize(size_t(l->cx) * l->cy);
    img->andMask.resize(size_t(l->cx) * l->cy);
    for (int y = 0; y < l->cy; ++y)
        for (int x = 0; x < l->cx; ++x) {
            size_t s = size_t(y * ic->height / l->cy) * ic->width + size_t(x * ic->width / l->cx);
            img->color[size_t(y) * l->cx + x] = ic->color[s];
            img->andMask[size_t(y) * l->cx + x] = ic->andMask[s];
        }
    SetLastError(ERROR_SUCCESS);
    if (i == -1) {
        l->images.push_back(img);
        return int(l->images.size()) - 1;
    }
    l->images[size_t(i)] = img;
    return i;
}

int WINAPI ImageList_AddIcon(HIMAGELIST himl, HICON hicon) {
    return ImageList_ReplaceIcon(himl, -1, hicon);
}

BOOL WINAPI ImageList_Remove(HIMAGELIST himl, int i) {
    Guard g(Lock());
    auto l = GetList(himl);
    if (!l)
        return FALSE;
    if (i == -1) {
        l->images.clear();
    } else if (i < 0 || i >= int(l->images.size())) {
        return Bad(ERROR_INVALID_INDEX);
    } else {
        l->images.erase(l->images.begin() + i);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI ImageList_RemoveAll(HIMAGELIST himl) {
    return ImageList_Remove(himl, -1);
}

int WINAPI ImageList_GetImageCount(HIMAGELIST himl) {
    Guard g(Lock());
    auto l = GetList(himl);
    if (!l)
        return 0;
    SetLastError(ERROR_SUCCESS);
    return int(l->images.size());
}

BOOL WINAPI ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy) {
    Guard g(Lock());
    auto l = GetList(himl);
    if (!l)
        return FALSE;
    if (!cx || !cy)
        return Bad(ERROR_INVALID_PARAMETER);
    *cx = l->cx;
    *cy = l->cy;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI ImageList_SetIconSize(HIMAGELIST himl, int cx, int cy) {
    Guard g(Lock());
    auto l = GetList(himl);
    if (!l)
        return FALSE;
    if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096)
        return Bad(ERROR_INVALID_PARAMETER);
    l->cx = cx;
    l->cy = cy;
    l->images.clear(); // pictures of the old size go
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI ImageList_GetImageInfo(HIMAGELIST himl, int i, IMAGEINFO* info) {
    Guard g(Lock());
    auto l = GetList(himl);
    if (!l)
        return FALSE;
    if (!info)
        return Bad(ERROR_INVALID_PARAMETER);
    if (i < 0 || i >= int(l->images.size()))
        return Bad(ERROR_INVALID_INDEX);
    // The list's bitmaps hold the pictures in one row; they are made again when the row's size
    // changed and their pixels written from the pictures on every call.
    int w = l->cx * int(l->images.size()), h = l->cy;
    bool masked = (l->flags & ILC_MASK) != 0;
    auto fits = [&](HBITMAP b) {
        auto bm = b ? FindAs<Bitmap>(b, Kind::Bitmap) : nullptr;
        return bm && bm->width == w && bm->height == h;
    };
    auto make = [&](HBITMAP& b, bool mono) {
        if (fits(b))
            return true;
        if (b)
            DeleteObject(b);
        auto bm = NewBitmap(w, h, mono);
        b = bm ? static_cast<HBITMAP>(Insert(bm)) : nullptr;
        return b != nullptr;
    };
    if (!make(l->infoImage, false) || (masked && !make(l->infoMask, true)))
        return Bad(ERROR_NOT_ENOUGH_MEMORY);
    auto img = FindAs<Bitmap>(l->infoImage, Kind::Bitmap);
    auto mask = masked ? FindAs<Bitmap>(l->infoMask, Kind::Bitmap) : nullptr;
    for (size_t k = 0; k < l->images.size(); ++k) {
        const Icon& ic = *l->images[k];
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < l->cx; ++x) {
                size_t at = size_t(y) * l->cx + x;
                img->surf.Row(y)[int(k) * l->cx + x] = ic.color[at];
                if (mask)
                    mask->surf.Row(y)[int(k) * l->cx + x] = ic.andMask[at] ? 0xFFFFFF : 0;
            }
    }
    if (img->Shadowed())
        img->Push();
    if (mask && mask->Shadowed())
        mask->Push();
    info->hbmImage = l->infoImage;
    info->hbmMask = masked ? l->infoMask : nullptr;
    info->Unused1 = info->Unused2 = 0;
    info->rcImage = RECT{i * l->cx, 0, (i + 1) * l->cx, l->cy};
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

COLORREF WINAPI ImageList_SetBkColor(HIMAGELIST himl, COLORREF clr) {
    Guard g(Lock());
    auto l = GetList(himl);
    if (!l)
        return CLR_NONE;
    SetLastError(ERROR_SUCCESS);
    return std::exchange(l->bk, clr);
}

COLORREF WINAPI ImageList_GetBkColor(HIMAGELIST himl) {
    Guard g(Lock());
    auto l = GetList(himl);
    if (!l)
        return CLR_NONE;
    SetLastError(ERROR_SUCCESS);
    return l->bk;
}

BOOL WINAPI ImageList_Draw(HIMAGELIST himl, int i, HDC hdc, int x, int y, UINT style) {
    Guard g(Lock());
    auto l = GetList(himl);
    if (!l)
        return FALSE;
    auto dc = DCOf(hdc);
    if (!dc)
        return FALSE;
    if (i < 0 || i >= int(l->images.size()))
        return Bad(ERROR_INVALID_INDEX);
    const Icon& ic = *l->images[size_t(i)];
    Drawing d(*dc);
    Target& t = d.t;
    int sx = x + t.ox, sy = y + t.oy;
    bool masked = (l->flags & ILC_MASK) || ic.alpha;
    Picture p = FromIcon(ic, ic.width, ic.height);
    if (!masked || (l->bk != CLR_NONE && !(style & ILD_TRANSPARENT))) {
        uint32_t bk = l->bk == CLR_NONE ? 0 : ToPixel(l->bk);
        for (size_t k = 0; k < p.alpha.size(); ++k) {
            p.color[k] = BlendStraight(bk, p.color[k], masked ? p.alpha[k] : 255);
            p.alpha[k] = 255;
        }
    }
    if (style & ILD_MASK) {
        for (size_t k = 0; k < p.alpha.size(); ++k) {
            p.color[k] = p.alpha[k] >= 128 ? 0 : 0xFFFFFF;
            p.alpha[k] = 255;
        }
    } else if (style & (ILD_BLEND25 | ILD_BLEND50)) {
        unsigned a = (style & ILD_BLEND50) ? 128 : 64;
        for (size_t k = 0; k < p.alpha.size(); ++k)
            p.color[k] = BlendStraight(p.color[k], SysPixel(COLOR_HIGHLIGHT), a);
    }
    if (style & ILD_IMAGE)
        std::fill(p.alpha.begin(), p.alpha.end(), uint8_t(255));
    DrawPicture(t, p, sx, sy);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

HICON WINAPI ImageList_GetIcon(HIMAGELIST himl, int i, UINT) {
    Guard g(Lock());
    auto l = GetList(himl);
    if (!l)
        return nullptr;
    if (i < 0 || i >= int(l->images.size())) {
        SetLastError(ERROR_INVALID_INDEX);
        return nullptr;
    }
    auto copy = std::make_shared<Icon>(*l->images[size_t(i)]);
    SetLastError(ERROR_SUCCESS);
    return static_cast<HICON>(Insert(copy));
}

} // extern "C"
