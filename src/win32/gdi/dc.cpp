// Device contexts: creation, saved states, attributes, coordinates, selection and clipping.
#include "gdi_internal.h"

#include <strings.h>
#include <utility>

namespace marvane::gdi {

namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

std::vector<uint32_t>& ScreenPixels() {
    static auto* v = new std::vector<uint32_t>(size_t(kScreenWidth) * kScreenHeight, 0);
    return *v;
}

void InitState(DCState& st) {
    st = DCState{};
    st.hPen = GetStockObject(BLACK_PEN);
    st.hBrush = GetStockObject(WHITE_BRUSH);
    st.hFont = GetStockObject(SYSTEM_FONT);
    st.pen = FindAs<Pen>(st.hPen, Kind::Pen);
    st.brush = FindAs<Brush>(st.hBrush, Kind::Brush);
    st.font = FindAs<Font>(st.hFont, Kind::Font);
}

void SetBitmapOf(DC& dc, std::shared_ptr<Bitmap> bmp, void* h) {
    if (dc.st.bitmap && dc.st.bitmap->owner == &dc)
        dc.st.bitmap->owner = nullptr;
    dc.st.bitmap = std::move(bmp);
    dc.st.hBitmap = h;
    if (dc.st.bitmap && !dc.st.bitmap->stock)
        dc.st.bitmap->owner = &dc;
    dc.clipDirty = true;
}

std::shared_ptr<DC> NewMemoryDC() {
    auto dc = std::make_shared<DC>();
    InitState(dc->st);
    dc->memory = true;
    SetBitmapOf(*dc, DefaultBitmap(), DefaultBitmapHandle());
    return dc;
}

POINT Offset(const DCState& st) {
    return POINT{st.vpOrg.x - st.winOrg.x, st.vpOrg.y - st.winOrg.y};
}

// Device-space bounds of what the context can draw on.
RECT DeviceBounds(DC& dc) {
    Surface s = SurfaceOf(dc);
    return RECT{-dc.origin.x, -dc.origin.y, s.width - dc.origin.x, s.height - dc.origin.y};
}

int Fail(DWORD err, int v = 0) {
    SetLastError(err);
    return v;
}

} // namespace

std::shared_ptr<DC> DCOf(HDC h) {
    auto dc = FindAs<DC>(h, Kind::DC);
    if (!dc)
        SetLastError(ERROR_INVALID_HANDLE);
    return dc;
}

Surface SurfaceOf(DC& dc) {
    if (dc.memory)
        return dc.st.bitmap ? dc.st.bitmap->surf : Surface{};
    return dc.ext;
}

void UpdateClip(DC& dc) {
    if (!dc.clipDirty)
        return;
    Surface s = SurfaceOf(dc);
    Rgn clip = Rgn::FromRect(RECT{0, 0, s.width, s.height});
    if (dc.hasVis)
        clip = Combine(clip, dc.vis, RGN_AND);
    if (dc.st.hasClip) {
        Rgn user = dc.st.clip;
        user.Offset(dc.origin.x, dc.origin.y);
        clip = Combine(clip, user, RGN_AND);
    }
    dc.clipRects = std::move(clip.rects);
    RECT box{0, 0, 0, 0};
    if (!dc.clipRects.empty()) {
        Rgn tmp;
        tmp.rects = dc.clipRects;
        box = tmp.Box();
    }
    dc.clipBox = box;
    dc.clipDirty = false;
}

bool Target::Visible(int x, int y) const {
    if (x < box.left || x >= box.right || y < box.top || y >= box.bottom)
        return false;
    if (clip->size() == 1)
        return true;
    for (const RECT& r : *clip) {
        if (r.top > y)
            break;
        if (y < r.bottom && x >= r.left && x < r.right)
            return true;
    }
    return false;
}

Target Begin(DC& dc) {
    UpdateClip(dc);
    Target t;
    t.s = SurfaceOf(dc);
    t.clip = &dc.clipRects;
    t.box = dc.clipBox;
    t.mono = dc.memory && dc.st.bitmap && dc.st.bitmap->mono;
    POINT o = Offset(dc.st);
    t.ox = o.x + dc.origin.x;
    t.oy = o.y + dc.origin.y;
    t.dx = dc.origin.x;
    t.dy = dc.origin.y;
    if (dc.memory && dc.st.bitmap && dc.st.bitmap->Shadowed()) {
        t.sync = dc.st.bitmap.get();
        t.sync->Pull();
    }
    return t;
}

void End(Target& t) {
    if (t.sync)
        t.sync->Push();
}

HDC CreateSurfaceDC(const Surface& surface, POINT origin) {
    Guard g(Lock());
    auto dc = std::make_shared<DC>();
    InitState(dc->st);
    dc->memory = false;
    dc->ext = surface;
    dc->origin = origin;
    return static_cast<HDC>(Insert(dc));
}

bool SetSurfaceDCSurface(HDC hdc, const Surface& surface) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc || dc->memory)
        return false;
    dc->ext = surface;
    dc->clipDirty = true;
    return true;
}

bool SetSurfaceDCOrigin(HDC hdc, POINT origin) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc || dc->memory)
        return false;
    dc->origin = origin;
    dc->clipDirty = true;
    return true;
}

bool SetSurfaceDCVisible(HDC hdc, const RECT* rects, int count) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc || dc->memory)
        return false;
    dc->hasVis = rects != nullptr;
    dc->vis = Rgn{};
    for (int i = 0; rects && i < count; ++i)
        dc->vis = Combine(dc->vis, Rgn::FromRect(rects[i]), RGN_OR);
    dc->clipDirty = true;
    return true;
}

bool ResetContext(HDC hdc) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return false;
    auto bmp = dc->st.bitmap;
    void* hb = dc->st.hBitmap;
    InitState(dc->st);
    dc->st.bitmap = bmp;
    dc->st.hBitmap = hb;
    dc->saved.clear();
    dc->clipDirty = true;
    return true;
}

Surface ScreenSurface() {
    Guard g(Lock());
    auto& px = ScreenPixels();
    return Surface{px.data(), kScreenWidth, kScreenHeight, kScreenWidth};
}

} // namespace marvane::gdi

using namespace marvane::gdi;

namespace {

template <class R, class F> R OnDC(HDC h, R bad, F f) {
    Guard g(Lock());
    auto dc = DCOf(h);
    if (!dc)
        return bad;
    SetLastError(ERROR_SUCCESS);
    return f(*dc);
}

int ClipResult(DC& dc) {
    UpdateClip(dc);
    return dc.clipRects.empty()       ? NULLREGION
           : dc.clipRects.size() == 1 ? SIMPLEREGION
                                      : COMPLEXREGION;
}

// Device coordinates of a logical rectangle.
RECT ToDevice(DC& dc, int l, int t, int r, int b) {
    POINT o{dc.st.vpOrg.x - dc.st.winOrg.x, dc.st.vpOrg.y - dc.st.winOrg.y};
    l = Coord(l);
    t = Coord(t);
    r = Coord(r);
    b = Coord(b);
    return RECT{std::min(l, r) + o.x, std::min(t, b) + o.y, std::max(l, r) + o.x,
                std::max(t, b) + o.y};
}

Rgn CurrentClip(DC& dc) {
    if (dc.st.hasClip)
        return dc.st.clip;
    return Rgn::FromRect(DeviceBounds(dc));
}

} // namespace

extern "C" {

HDC WINAPI CreateCompatibleDC(HDC hdc) {
    Guard g(Lock());
    if (hdc && !DCOf(hdc))
        return nullptr;
    void* h = Insert(NewMemoryDC());
    SetLastError(h ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY);
    return static_cast<HDC>(h);
}

HDC WINAPI CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR, const void* devmode) {
    const char* name = driver ? driver : device;
    if (name && strcasecmp(name, "DISPLAY") != 0 && strcasecmp(name, "\\\\.\\DISPLAY1") != 0 &&
        device)
        return CreatePrinterContext(device, devmode, false);
    if (!name || (strcasecmp(name, "DISPLAY") != 0 && strcasecmp(name, "\\\\.\\DISPLAY1") != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HDC h = CreateSurfaceDC(ScreenSurface(), POINT{0, 0});
    SetLastError(h ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY);
    return h;
}

BOOL WINAPI DeleteDC(HDC hdc) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return FALSE;
    if (dc->st.bitmap && dc->st.bitmap->owner == dc.get())
        dc->st.bitmap->owner = nullptr;
    for (auto& s : dc->saved)
        if (s.bitmap && s.bitmap->owner == dc.get())
            s.bitmap->owner = nullptr;
    Remove(hdc);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

int WINAPI SaveDC(HDC hdc) {
    return OnDC(hdc, 0, [](DC& dc) {
        dc.saved.push_back(dc.st);
        return int(dc.saved.size());
    });
}

BOOL WINAPI RestoreDC(HDC hdc, int n) {
    return OnDC(hdc, FALSE, [n](DC& dc) -> BOOL {
        int count = int(dc.saved.size());
        int level = n < 0 ? count + 1 + n : n;
        if (n == 0 || level < 1 || level > count) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        DCState st = dc.saved[size_t(level - 1)];
        dc.saved.resize(size_t(level - 1));
        auto bmp = st.bitmap;
        void* hb = st.hBitmap;
        dc.st = st;
        dc.st.bitmap = nullptr;
        SetBitmapOf(dc, bmp, hb);
        dc.clipDirty = true;
        return TRUE;
    });
}

int WINAPI GetDeviceCaps(HDC hdc, int index) {
    return OnDC(hdc, 0, [index](DC& dc) {
        if (dc.printer) {
            bool known = false;
            int v = PrinterCaps(*dc.printer, index, &known);
            if (known)
                return v;
        }
        Surface s = dc.memory ? ScreenSurface() : dc.ext;
        switch (index) {
        case DRIVERVERSION:
            return 0x4000;
        case TECHNOLOGY:
            return DT_RASDISPLAY;
        case HORZRES:
        case DESKTOPHORZRES:
            return s.width;
        case VERTRES:
        case DESKTOPVERTRES:
            return s.height;
        case HORZSIZE:
            return s.width * 254 / 960;
        case VERTSIZE:
            return s.height * 254 / 960;
        case BITSPIXEL:
            return dc.memory && dc.st.bitmap && dc.st.bitmap->mono ? 1 : 32;
        case PLANES:
            return 1;
        case NUMCOLORS:
            return -1;
        case NUMBRUSHES:
        case NUMPENS:
            return -1;
        case NUMFONTS:
            return 0;
        case ASPECTX:
        case ASPECTY:
            return 36;
        case ASPECTXY:
            return 51;
        case LOGPIXELSX:
        case LOGPIXELSY:
            return 96;
        case SIZEPALETTE:
        case NUMRESERVED:
            return 0;
        case COLORRES:
            return 24;
        case RASTERCAPS:
            return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT |
                   RC_STRETCHDIB;
        case VREFRESH:
            return 60;
        case SHADEBLENDCAPS:
            return 0;
        }
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    });
}

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
    Guard g(Lock());
    auto dc = DCOf(hdc);
    if (!dc)
        return nullptr;
    auto o = Find(h);
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    DCState& st = dc->st;
    void* prev = nullptr;
    switch (o->kind) {
    case Kind::Pen:
        prev = st.hPen;
        st.pen = std::static_pointer_cast<Pen>(o);
        st.hPen = h;
        return prev;
    case Kind::Brush:
        prev = st.hBrush;
        st.brush = std::static_pointer_cast<Brush>(o);
        st.hBrush = h;
        return prev;
    case Kind::Font:
        prev = st.hFont;
        st.font = std::static_pointer_cast<Font>(o);
        st.hFont = h;
        return prev;
    case Kind::Bitmap: {
        auto bmp = std::static_pointer_cast<Bitmap>(o);
        if (!dc->memory || (bmp->owner && bmp->owner != dc.get())) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        prev = st.hBitmap;
        SetBitmapOf(*dc, bmp, h);
        return prev;
    }
    case Kind::Region: {
        int r = SelectClipRgn(hdc, static_cast<HRGN>(h));
        return reinterpret_cast<HGDIOBJ>(intptr_t(r));
    }
    default:
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
}

HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type) {
    return OnDC(hdc, static_cast<HGDIOBJ>(nullptr), [type](DC& dc) -> HGDIOBJ {
        switch (type) {
        case OBJ_PEN:
            return dc.st.hPen;
        case OBJ_BRUSH:
            return dc.st.hBrush;
        case OBJ_FONT:
            return dc.st.hFont;
        case OBJ_BITMAP:
            return dc.st.hBitmap;
        }
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    });
}

BOOL WINAPI GdiFlush(void) {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

#define MARVANE_DC_ATTR(Set, Get, Type, field, bad)                                                \
    Type WINAPI Set(HDC hdc, Type v) {                                                             \
        return OnDC(hdc, Type(bad), [v](DC& dc) {                                                  \
            Type old = dc.st.field;                                                                \
            dc.st.field = v;                                                                       \
            return old;                                                                            \
        });                                                                                        \
    }                                                                                              \
    Type WINAPI Get(HDC hdc) {                                                                     \
        return OnDC(hdc, Type(bad), [](DC& dc) { return Type(dc.st.field); });                     \
    }

MARVANE_DC_ATTR(SetTextColor, GetTextColor, COLORREF, textColor, CLR_INVALID)
MARVANE_DC_ATTR(SetBkColor, GetBkColor, COLORREF, bkColor, CLR_INVALID)
MARVANE_DC_ATTR(SetDCBrushColor, GetDCBrushColor, COLORREF, dcBrush, CLR_INVALID)
MARVANE_DC_ATTR(SetDCPenColor, GetDCPenColor, COLORREF, dcPen, CLR_INVALID)
MARVANE_DC_ATTR(SetTextAlign, GetTextAlign, UINT, textAlign, GDI_ERROR)

int WINAPI SetBkMode(HDC hdc, int mode) {
    if (mode != TRANSPARENT && mode != OPAQUE)
        return Fail(ERROR_INVALID_PARAMETER);
    return OnDC(hdc, 0, [mode](DC& dc) { return std::exchange(dc.st.bkMode, mode); });
}
int WINAPI GetBkMode(HDC hdc) {
    return OnDC(hdc, 0, [](DC& dc) { return dc.st.bkMode; });
}
int WINAPI SetROP2(HDC hdc, int rop2) {
    if (rop2 < R2_BLACK || rop2 > R2_WHITE)
        return Fail(ERROR_INVALID_PARAMETER);
    return OnDC(hdc, 0, [rop2](DC& dc) { return std::exchange(dc.st.rop2, rop2); });
}
int WINAPI GetROP2(HDC hdc) {
    return OnDC(hdc, 0, [](DC& dc) { return dc.st.rop2; });
}
int WINAPI SetStretchBltMode(HDC hdc, int mode) {
    if (mode < BLACKONWHITE || mode > HALFTONE)
        return Fail(ERROR_INVALID_PARAMETER);
    return OnDC(hdc, 0, [mode](DC& dc) { return std::exchange(dc.st.stretchMode, mode); });
}
int WINAPI GetStretchBltMode(HDC hdc) {
    return OnDC(hdc, 0, [](DC& dc) { return dc.st.stretchMode; });
}
int WINAPI SetPolyFillMode(HDC hdc, int mode) {
    if (mode != ALTERNATE && mode != WINDING)
        return Fail(ERROR_INVALID_PARAMETER);
    return OnDC(hdc, 0, [mode](DC& dc) { return std::exchange(dc.st.polyFill, mode); });
}
int WINAPI GetPolyFillMode(HDC hdc) {
    return OnDC(hdc, 0, [](DC& dc) { return dc.st.polyFill; });
}
BOOL WINAPI SetMiterLimit(HDC hdc, FLOAT limit, FLOAT* old) {
    if (!(limit >= 1.0f)) // also refuses NaN
        return Fail(ERROR_INVALID_PARAMETER);
    return OnDC(hdc, FALSE, [&](DC& dc) -> BOOL {
        float prev = std::exchange(dc.st.miterLimit, limit);
        if (old)
            *old = prev;
        return TRUE;
    });
}
BOOL WINAPI GetMiterLimit(HDC hdc, FLOAT* limit) {
    if (!limit)
        return Fail(ERROR_INVALID_PARAMETER);
    return OnDC(hdc, FALSE, [&](DC& dc) -> BOOL {
        *limit = dc.st.miterLimit;
        return TRUE;
    });
}
int WINAPI SetMapMode(HDC hdc, int mode) {
    if (mode != MM_TEXT)
        return Fail(ERROR_NOT_SUPPORTED);
    return OnDC(hdc, 0, [](DC&) { return MM_TEXT; });
}
int WINAPI GetMapMode(HDC hdc) {
    return OnDC(hdc, 0, [](DC&) { return MM_TEXT; });
}

#define MARVANE_DC_POINT(Set, Get, OffsetFn, field, clipChanges)                                   \
    BOOL WINAPI Set(HDC hdc, int x, int y, LPPOINT old) {                                          \
        return OnDC(hdc, FALSE, [&](DC& dc) {                                                      \
            if (old)                                                                               \
                *old = dc.st.field;                                                                \
            dc.st.field = POINT{Coord(x), Coord(y)};                                               \
            return TRUE;                                                                           \
        });                                                                                        \
    }                                                                                              \
    BOOL WINAPI Get(HDC hdc, LPPOINT pt) {                                                         \
        return OnDC(hdc, FALSE, [&](DC& dc) {                                                      \
            if (!pt) {                                                                             \
                SetLastError(ERROR_INVALID_PARAMETER);                                             \
                return FALSE;                                                                      \
            }                                                                                      \
            *pt = dc.st.field;                                                                     \
            return TRUE;                                                                           \
        });                                                                                        \
    }                                                                                              \
    BOOL WINAPI OffsetFn(HDC hdc, int x, int y, LPPOINT old) {                                     \
        return OnDC(hdc, FALSE, [&](DC& dc) {                                                      \
            if (old)                                                                               \
                *old = dc.st.field;                                                                \
            dc.st.field.x = Coord(int64_t(dc.st.field.x) + x);                                     \
            dc.st.field.y = Coord(int64_t(dc.st.field.y) + y);                                     \
            return TRUE;                                                                           \
        });                                                                                        \
    }

MARVANE_DC_POINT(SetViewportOrgEx, GetViewportOrgEx, OffsetViewportOrgEx, vpOrg, true)
MARVANE_DC_POINT(SetWindowOrgEx, GetWindowOrgEx, OffsetWindowOrgEx, winOrg, true)

BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old) {
    return OnDC(hdc, FALSE, [&](DC& dc) {
        if (old)
            *old = dc.st.brushOrg;
        dc.st.brushOrg = POINT{Coord(x), Coord(y)};
        return TRUE;
    });
}
BOOL WINAPI GetBrushOrgEx(HDC hdc, LPPOINT pt) {
    return OnDC(hdc, FALSE, [&](DC& dc) {
        if (!pt)
            return Fail(ERROR_INVALID_PARAMETER);
        *pt = dc.st.brushOrg;
        return TRUE;
    });
}

BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT pt) {
    return OnDC(hdc, FALSE, [&](DC& dc) {
        if (!pt)
            return Fail(ERROR_INVALID_PARAMETER);
        *pt = dc.st.pos;
        return TRUE;
    });
}

BOOL WINAPI DPtoLP(HDC hdc, LPPOINT pts, int c) {
    return OnDC(hdc, FALSE, [&](DC& dc) {
        if (!pts && c > 0)
            return Fail(ERROR_INVALID_PARAMETER);
        for (int i = 0; i < c; ++i) {
            pts[i].x += dc.st.winOrg.x - dc.st.vpOrg.x;
            pts[i].y += dc.st.winOrg.y - dc.st.vpOrg.y;
        }
        return TRUE;
    });
}

BOOL WINAPI LPtoDP(HDC hdc, LPPOINT pts, int c) {
    return OnDC(hdc, FALSE, [&](DC& dc) {
        if (!pts && c > 0)
            return Fail(ERROR_INVALID_PARAMETER);
        for (int i = 0; i < c; ++i) {
            pts[i].x += dc.st.vpOrg.x - dc.st.winOrg.x;
            pts[i].y += dc.st.vpOrg.y - dc.st.winOrg.y;
        }
        return TRUE;
    });
}

// ---- Clipping ---------------------------------------------------------------------------------
int WINAPI ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode) {
    return OnDC(hdc, int(ERROR), [&](DC& dc) {
        if (mode < RGN_AND || mode > RGN_COPY)
            return Fail(ERROR_INVALID_PARAMETER, ERROR);
        if (!hrgn) {
            if (mode != RGN_COPY)
                return Fail(ERROR_INVALID_PARAMETER, ERROR);
            dc.st.hasClip = false;
            dc.st.clip = Rgn{};
            dc.clipDirty = true;
            return ClipResult(dc);
        }
        Rgn* r = RegionData(hrgn);
        if (!r)
            return Fail(ERROR_INVALID_HANDLE, ERROR);
        Rgn next = mode == RGN_COPY ? *r : Combine(CurrentClip(dc), *r, mode);
        dc.st.clip = std::move(next);
        dc.st.hasClip = true;
        dc.clipDirty = true;
        return ClipResult(dc);
    });
}

int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn) {
    return ExtSelectClipRgn(hdc, hrgn, RGN_COPY);
}

int WINAPI IntersectClipRect(HDC hdc, int l, int t, int r, int b) {
    return OnDC(hdc, int(ERROR), [&](DC& dc) {
        dc.st.clip = Combine(CurrentClip(dc), Rgn::FromRect(ToDevice(dc, l, t, r, b)), RGN_AND);
        dc.st.hasClip = true;
        dc.clipDirty = true;
        return ClipResult(dc);
    });
}

int WINAPI ExcludeClipRect(HDC hdc, int l, int t, int r, int b) {
    return OnDC(hdc, int(ERROR), [&](DC& dc) {
        dc.st.clip = Combine(CurrentClip(dc), Rgn::FromRect(ToDevice(dc, l, t, r, b)), RGN_DIFF);
        dc.st.hasClip = true;
        dc.clipDirty = true;
        return ClipResult(dc);
    });
}

int WINAPI OffsetClipRgn(HDC hdc, int x, int y) {
    return OnDC(hdc, int(ERROR), [&](DC& dc) {
        if (dc.st.hasClip) {
            dc.st.clip.Offset(x, y);
            dc.clipDirty = true;
        }
        return ClipResult(dc);
    });
}

int WINAPI GetClipBox(HDC hdc, LPRECT rc) {
    return OnDC(hdc, int(ERROR), [&](DC& dc) {
        if (!rc)
            return Fail(ERROR_INVALID_PARAMETER, ERROR);
        int res = ClipResult(dc);
        RECT b = dc.clipBox;
        if (res != NULLREGION) {
            POINT o{dc.st.vpOrg.x - dc.st.winOrg.x + dc.origin.x,
                    dc.st.vpOrg.y - dc.st.winOrg.y + dc.origin.y};
            b.left -= o.x;
            b.right -= o.x;
            b.top -= o.y;
            b.bottom -= o.y;
        }
        *rc = b;
        return res;
    });
}

int WINAPI GetClipRgn(HDC hdc, HRGN hrgn) {
    return OnDC(hdc, -1, [&](DC& dc) {
        Rgn* r = RegionData(hrgn);
        if (!r)
            return Fail(ERROR_INVALID_HANDLE, -1);
        if (!dc.st.hasClip)
            return 0;
        *r = dc.st.clip;
        return 1;
    });
}

BOOL WINAPI PtVisible(HDC hdc, int x, int y) {
    return OnDC(hdc, FALSE, [&](DC& dc) {
        Target t = Begin(dc);
        bool v = t.Visible(x + t.ox, y + t.oy);
        t.sync = nullptr;
        return BOOL(v);
    });
}

BOOL WINAPI RectVisible(HDC hdc, const RECT* rc) {
    return OnDC(hdc, FALSE, [&](DC& dc) {
        if (!rc)
            return Fail(ERROR_INVALID_PARAMETER);
        UpdateClip(dc);
        Rgn clip;
        clip.rects = dc.clipRects;
        POINT o{dc.st.vpOrg.x - dc.st.winOrg.x + dc.origin.x,
                dc.st.vpOrg.y - dc.st.winOrg.y + dc.origin.y};
        RECT r{rc->left + o.x, rc->top + o.y, rc->right + o.x, rc->bottom + o.y};
        return BOOL(!Combine(clip, Rgn::FromRect(r), RGN_AND).Empty());
    });
}

} // extern "C"
