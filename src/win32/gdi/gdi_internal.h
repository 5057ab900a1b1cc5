#pragma once
// Internals of the drawing engine: the object table, surfaces, regions and device contexts.
#include "win32/errors.h"
#include "win32/gdi.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace marvane::gdi {

enum class Kind : uint8_t { Pen = 1, Brush, Font, Bitmap, Region, DC, Icon, ImageList };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
    bool stock = false; // stock objects ignore DeleteObject
};

// One lock guards every object and context; drawing calls hold it for their whole run.
std::recursive_mutex& Lock();
using Guard = std::lock_guard<std::recursive_mutex>;

// The object table. Handles carry a generation so that a stale handle never finds a new object.
void* Insert(std::shared_ptr<Object> obj);
std::shared_ptr<Object> Find(const void* h);
bool Remove(const void* h);
template <class T> std::shared_ptr<T> FindAs(const void* h, Kind k) {
    auto o = Find(h);
    if (!o || o->kind != k)
        return nullptr;
    return std::static_pointer_cast<T>(o);
}

// Coordinates are kept within +-2^24 so that no sum of a coordinate and an origin overflows.
constexpr int kCoordLimit = 1 << 24;
inline int Coord(int64_t v) {
    return int(v < -kCoordLimit ? -kCoordLimit : v > kCoordLimit ? kCoordLimit : v);
}

// ---- Colours ----------------------------------------------------------------------------------
inline uint32_t ToPixel(COLORREF c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF ToColorRef(uint32_t p) {
    return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
}
inline uint32_t Quantize(uint32_t p) { // nearest of black and white, for monochrome bitmaps
    unsigned sum = ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
    return sum >= 384 ? 0xFFFFFFu : 0u;
}
uint32_t Mix2(int rop2, uint32_t pen, uint32_t dst);
uint32_t Mix3(uint8_t rop3, uint32_t pat, uint32_t src, uint32_t dst);
// Applies a mix to n pixels with one pen colour.
void MixRow(uint32_t* d, int n, uint32_t pen, int rop2);

// ---- Surfaces -----------------------------------------------------------------------------------
struct Surface {
    uint32_t* bits = nullptr;
    int width = 0;
    int height = 0;
    ptrdiff_t stride = 0; // in pixels; negative for bottom-up storage
    uint32_t* Row(int y) const { return bits + y * stride; }
};

// ---- Regions: y-x banded rectangles, each band sorted by left, bands sorted by top
// ----------------
struct Rgn {
    std::vector<RECT> rects;
    bool Empty() const { return rects.empty(); }
    RECT Box() const;
    int Complexity() const {
        return rects.empty() ? NULLREGION : rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
    }
    bool Contains(int x, int y) const;
    void Offset(int dx, int dy);
    static Rgn FromRect(const RECT& r);
};
Rgn Combine(const Rgn& a, const Rgn& b, int mode);
Rgn* RegionData(const void* h); // null unless h is a region
void* NewRegion(const Rgn& g);

// ---- Objects ------------------------------------------------------------------------------------
struct Pen : Object {
    Pen() : Object(Kind::Pen) {}
    UINT style = PS_SOLID; // full style (type, caps, joins)
    int width = 1;
    COLORREF color = 0;
    bool dcPen = false; // the DC_PEN stock object: colour from the context
    int Type() const { return style & PS_STYLE_MASK; }
};

struct Brush : Object {
    Brush() : Object(Kind::Brush) {}
    UINT style = BS_SOLID;
    COLORREF color = 0;
    int hatch = 0;
    bool dcBrush = false;
    // pattern brushes: 32-bit copy of the bitmap; monochrome patterns take text/background colours
    std::vector<uint32_t> pattern;
    int pw = 0, ph = 0;
    bool patternMono = false;
};

struct Bitmap : Object {
    Bitmap() : Object(Kind::Bitmap) {}
    ~Bitmap() override;
    int width = 0, height = 0;
    int bpp = 32;      // as reported: 1 (monochrome) or 32 for device bitmaps, any DIB depth
    bool mono = false; // pixels are kept black or white
    std::vector<uint32_t> store; // pixels (device bitmaps) or the 32-bit shadow of a DIB section
    Surface surf;
    // DIB sections
    bool dib = false;
    uint8_t* dibBits = nullptr;
    size_t dibSize = 0;
    BITMAPINFOHEADER bih{};
    std::vector<RGBQUAD> colors;
    DWORD masks[3] = {0, 0, 0};
    bool Shadowed() const { return dib && bih.biBitCount != 32; }
    void Pull();                // DIB bits -> shadow
    void Push();                // shadow -> DIB bits
    struct DC* owner = nullptr; // the memory context it is selected into
};

struct FontFace; // realised FreeType face (text.cpp)
struct Font : Object {
    Font() : Object(Kind::Font) {}
    LOGFONTA lf{};
    std::shared_ptr<FontFace> face; // realised on first use
};

struct Icon : Object {
    Icon() : Object(Kind::Icon) {}
    int width = 0, height = 0;
    std::vector<uint32_t> color;  // 0xAARRGGBB when alpha, else 0x00RRGGBB
    std::vector<uint8_t> andMask; // 1 = transparent (screen kept)
    bool alpha = false;
    BOOL fIcon = TRUE;
    POINT hotspot{0, 0};
};

struct DCState {
    std::shared_ptr<Pen> pen;
    std::shared_ptr<Brush> brush;
    std::shared_ptr<Font> font;
    std::shared_ptr<Bitmap> bitmap;
    void* hPen = nullptr;
    void* hBrush = nullptr;
    void* hFont = nullptr;
    void* hBitmap = nullptr;
    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int stretchMode = BLACKONWHITE;
    int polyFill = ALTERNATE;
    float miterLimit = 10.0f;
    UINT textAlign = TA_LEFT | TA_TOP;
    POINT pos{0, 0};
    POINT vpOrg{0, 0};
    POINT winOrg{0, 0};
    POINT brushOrg{0, 0};
    COLORREF dcBrush = 0xFFFFFF;
    COLORREF dcPen = 0;
    bool hasClip = false;
    Rgn clip; // device coordinates of the context
};

struct Printer; // printer contexts (print.cpp)
struct DC : Object {
    DC() : Object(Kind::DC) {}
    std::shared_ptr<Printer> printer;
    DCState st;
    std::vector<DCState> saved;
    bool memory = true; // draws into its selected bitmap
    // contexts over a caller's surface (windows, screen)
    Surface ext;
    POINT origin{0, 0}; // surface position of device (0, 0)
    bool hasVis = false;
    Rgn vis; // surface coordinates
    // effective clip in surface coordinates, recomputed when something changes
    bool clipDirty = true;
    std::vector<RECT> clipRects;
    RECT clipBox{0, 0, 0, 0};
};

// A drawing target: what a call draws into, with the effective clip.
struct Target {
    Surface s;
    const std::vector<RECT>* clip = nullptr;
    RECT box{0, 0, 0, 0};
    bool mono = false;
    int ox = 0, oy = 0; // logical + (ox, oy) = surface position
    int dx = 0, dy = 0; // surface position of device (0, 0): brushes are aligned to it
    Bitmap* sync = nullptr;
    bool Visible(int x, int y) const;
    uint32_t Color(COLORREF c) const { return mono ? Quantize(ToPixel(c)) : ToPixel(c); }
};

// Context lookup and drawing preparation. Begin pulls a shadowed DIB, End pushes it back.
std::shared_ptr<DC> DCOf(HDC h);
Target Begin(DC& dc);
void End(Target& t);
struct Drawing {
    explicit Drawing(DC& dc) : t(Begin(dc)) {}
    ~Drawing() { End(t); }
    Target t;
};
void UpdateClip(DC& dc);
Surface SurfaceOf(DC& dc);

std::shared_ptr<Bitmap> NewBitmap(int w, int h, bool mono);
std::shared_ptr<Bitmap> NewDibSection(const BITMAPINFO* bmi, UINT usage, bool* ok);
std::shared_ptr<Bitmap> DefaultBitmap();
void* DefaultBitmapHandle();

// Raster helpers (surface coordinates, clipped to the target).
void FillBox(Target& t, RECT r, uint32_t color, int rop2);
void FillBoxBrush(Target& t, RECT r, const Brush& b, const DCState& st, int rop2);
void FillRgnBrush(Target& t, const Rgn& rgn, const Brush& b, const DCState& st, int rop2);
bool BrushPixel(const Brush& b, const DCState& st, const Target& t, int x, int y, uint32_t* out);
COLORREF BrushColor(const Brush& b, const DCState& st);
COLORREF PenColor(const Pen& p, const DCState& st);
template <class F> void ForEachClipped(const Target& t, RECT r, F&& f) {
    if (r.left < t.box.left)
        r.left = t.box.left;
    if (r.top < t.box.top)
        r.top = t.box.top;
    if (r.right > t.box.right)
        r.right = t.box.right;
    if (r.bottom > t.box.bottom)
        r.bottom = t.box.bottom;
    if (r.left >= r.right || r.top >= r.bottom)
        return;
    for (const RECT& c : *t.clip) {
        if (c.top >= r.bottom)
            break;
        RECT p{std::max(r.left, c.left), std::max(r.top, c.top), std::min(r.right, c.right),
               std::min(r.bottom, c.bottom)};
        if (p.left < p.right && p.top < p.bottom)
            f(p);
    }
}

// Coverage of one shape over a box of the surface: 0 nothing, 1 brush, 2 pen, 3 pen gap.
struct Mask {
    RECT box{0, 0, 0, 0};
    int w = 0, h = 0;
    std::vector<uint8_t> m;
    void Init(RECT b, const RECT& clip) {
        box = RECT{std::max(b.left, clip.left), std::max(b.top, clip.top),
                   std::min(b.right, clip.right), std::min(b.bottom, clip.bottom)};
        w = std::max<LONG>(0, box.right - box.left);
        h = std::max<LONG>(0, box.bottom - box.top);
        if (w == 0 || h == 0)
            w = h = 0;
        m.assign(size_t(w) * h, 0);
    }
    bool Empty() const { return w == 0; }
    uint8_t* At(int x, int y) {
        if (x < box.left || y < box.top || x >= box.right || y >= box.bottom)
            return nullptr;
        return &m[size_t(y - box.top) * w + (x - box.left)];
    }
    void Set(int x, int y, uint8_t v, bool keepPen = true) {
        uint8_t* p = At(x, y);
        if (p && !(keepPen && *p == 2))
            *p = v;
    }
    // Gives v to row y from x0 to x1 (excluded), within the box. The pen (2) takes any pixel,
    // its gaps (3) any but the pen's, the brush (1) only empty ones.
    void Span(int y, int64_t x0, int64_t x1, uint8_t v) {
        if (y < box.top || y >= box.bottom)
            return;
        x0 = std::max<int64_t>(x0, box.left) - box.left;
        x1 = std::min<int64_t>(x1, box.right) - box.left;
        uint8_t* row = &m[size_t(y - box.top) * w];
        for (int64_t x = x0; x < x1; ++x) {
            uint8_t o = row[x];
            if (v == 2 || o == 0 || (o == 1 && v == 3))
                row[x] = v;
        }
    }
};

// Exact positions for filling and stroking: sixteenths of a pixel, where pixel (x, y) covers
// [16x, 16x + 16) and its centre is (16x + 8, 16y + 8). Integer vertices of a polygon are pixel
// corners; the points of a pen's path are pixel centres.
constexpr int kFix = 16;
struct FixPoint {
    int64_t x, y;
};
inline FixPoint FixCorner(POINT p) {
    return FixPoint{int64_t(p.x) * kFix, int64_t(p.y) * kFix};
}
inline FixPoint FixCentre(POINT p) {
    return FixPoint{int64_t(p.x) * kFix + kFix / 2, int64_t(p.y) * kFix + kFix / 2};
}

// Fills the pixels whose centres the polygon holds (ALTERNATE or WINDING) with v, as Span. A centre
// exactly on a left edge is outside, on a right edge inside; a row takes an edge from its top end
// up to, not including, its bottom end.
void FillFixPolygon(Mask& mk, const FixPoint* pts, size_t n, int mode, uint8_t v);

// Strokes a path of pen positions with the context's pen as a geometric line into the mask:
// the union of each segment's band, the joins and (for an open path) the end caps, filled by
// the polygon rule above. A dash pattern (lengths in pen widths: on, off, ...) cuts the path
// into dashes, starting phase pixels into it; each dash takes the caps. Pen pixels get 2; in
// OPAQUE mode the rest of a dashed line's stroke gets 3. The mask box should hold the stroke
// (StrokePad beyond the path). A closed path may repeat its first point at the end.
void StrokePath(Mask& mk, const DCState& st, const std::vector<int>* dashes, const FixPoint* pts,
                size_t n, bool closed, double phase = 0);
// How far a stroke with the context's pen reaches beyond its path, in whole pixels.
int StrokePad(const DCState& st);

// Pixel formats of device-independent bitmaps.
struct DibFormat {
    int width = 0, height = 0; // height > 0 always; topDown tells the order
    bool topDown = false;
    int bpp = 0;
    DWORD compression = BI_RGB;
    DWORD masks[3] = {0, 0, 0};
    std::vector<uint32_t> palette; // 0x00RRGGBB
    size_t stride = 0;
    size_t headerSize = 0; // header plus colour table
};
// Reads a BITMAPINFO (header and colour table) that the caller gives; false when inconsistent.
bool ParseInfo(const BITMAPINFO* bmi, UINT usage, DibFormat& f, size_t available = SIZE_MAX);
// Converts row y of DIB bits (top-down row index) into 32-bit pixels.
void ReadDibRow(const DibFormat& f, const uint8_t* bits, int y, int x0, int n, uint32_t* out);
void WriteDibRow(const DibFormat& f, uint8_t* bits, int y, const uint32_t* in);
// Decodes RLE4/RLE8 data into 8-bit indexes, top-down; false when malformed.
bool DecodeRle(const DibFormat& f, const uint8_t* data, size_t size, std::vector<uint8_t>& idx);

// Text (text.cpp)
void ReleaseFontCache();

// Icons (icon.cpp)
void DrawIconPixels(Target& t, const Icon& ic, int x, int y, int cx, int cy, UINT flags);

// System colours
uint32_t SysPixel(int index);

} // namespace marvane::gdi

// The internal interface that the window system uses to draw into its own surfaces.
namespace marvane::gdi {

// A context that draws into a caller-owned 32-bit surface (0x00RRGGBB pixels, stride in pixels,
// negative for bottom-up). Logical (0, 0) lands at origin; drawing is limited to the surface and,
// when given, to the visible rectangles (surface coordinates). The caller keeps the surface
// alive until DeleteDC or until it attaches another one.
HDC CreateSurfaceDC(const Surface& surface, POINT origin);
bool SetSurfaceDCSurface(HDC hdc, const Surface& surface);
bool SetSurfaceDCOrigin(HDC hdc, POINT origin);
// Visible region in surface coordinates; null/0 removes the limit.
bool SetSurfaceDCVisible(HDC hdc, const RECT* rects, int count);
// Puts the context back to its defaults (objects, colours, clip) as a fresh GetDC gives it.
bool ResetContext(HDC hdc);
// Device capabilities of a printer context (print.cpp).
int PrinterCaps(const Printer& p, int index, bool* known);
// A printer context or information context for a printer of this system; null when unknown.
HDC CreatePrinterContext(LPCSTR device, const void* devmode, bool info);
// The process-wide screen surface (width x height, memory-backed) behind CreateDCA("DISPLAY").
Surface ScreenSurface();

// Makes an icon or cursor one of the system's shared ones: DestroyIcon and DestroyCursor leave it.
void MarkIconShared(HICON icon);

} // namespace marvane::gdi
