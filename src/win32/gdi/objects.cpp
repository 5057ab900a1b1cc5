// The object table, stock objects, pens, brushes, selection, deletion and system colours.
#include "gdi_internal.h"

#include <unordered_map>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace marvane::gdi {

std::recursive_mutex& Lock() {
    static auto* m = new std::recursive_mutex; // outlives every static destructor
    return *m;
}

namespace {

constexpr uint64_t kTag = 0x47ull << 40;
constexpr uint64_t kIndexMask = 0xFFFFFF;

struct Slot {
    std::shared_ptr<Object> obj;
    uint16_t gen = 1;
};

struct Table {
    std::vector<Slot> slots;
    std::vector<uint32_t> free;
};

Table& Tab() {
    static auto* t = new Table;
    return *t;
}

uint64_t Encode(uint32_t idx, uint16_t gen) {
    return kTag | (uint64_t(gen) << 24) | uint64_t(idx + 1);
}

bool Decode(const void* h, uint32_t* idx) {
    uint64_t v = reinterpret_cast<uintptr_t>(h);
    if ((v & ~((1ull << 40) - 1)) != kTag)
        return false;
    uint64_t i = v & kIndexMask;
    if (i == 0)
        return false;
    Table& t = Tab();
    if (i - 1 >= t.slots.size())
        return false;
    const Slot& s = t.slots[i - 1];
    if (!s.obj || Encode(uint32_t(i - 1), s.gen) != v)
        return false;
    *idx = uint32_t(i - 1);
    return true;
}

} // namespace

void* Insert(std::shared_ptr<Object> obj) {
    Guard g(Lock());
    Table& t = Tab();
    uint32_t idx;
    if (!t.free.empty()) {
        idx = t.free.back();
        t.free.pop_back();
    } else {
        if (t.slots.size() >= kIndexMask - 1)
            return nullptr;
        idx = uint32_t(t.slots.size());
        t.slots.emplace_back();
    }
    t.slots[idx].obj = std::move(obj);
    return reinterpret_cast<void*>(uintptr_t(Encode(idx, t.slots[idx].gen)));
}

std::shared_ptr<Object> Find(const void* h) {
    Guard g(Lock());
    uint32_t idx;
    if (!Decode(h, &idx))
        return nullptr;
    return Tab().slots[idx].obj;
}

bool Remove(const void* h) {
    Guard g(Lock());
    uint32_t idx;
    if (!Decode(h, &idx))
        return false;
    Slot& s = Tab().slots[idx];
    std::shared_ptr<Object> keep = std::move(s.obj); // released after the slot is free
    s.obj.reset();
    s.gen = uint16_t(s.gen + 1 == 0 ? 1 : s.gen + 1);
    Tab().free.push_back(idx);
    return true;
}

// ---- Mixes
// ----------------------------------------------------------------------------------------
uint32_t Mix2(int rop2, uint32_t p, uint32_t d) {
    unsigned t = unsigned(rop2 - 1) & 15;
    uint32_t r = 0;
    if (t & 8)
        r |= p & d;
    if (t & 4)
        r |= p & ~d;
    if (t & 2)
        r |= ~p & d;
    if (t & 1)
        r |= ~p & ~d;
    return r & 0xFFFFFF;
}

uint32_t Mix3(uint8_t rop3, uint32_t p, uint32_t s, uint32_t d) {
    uint32_t r = 0;
    for (int m = 0; m < 8; ++m)
        if (rop3 & (1 << m))
            r |= ((m & 4) ? p : ~p) & ((m & 2) ? s : ~s) & ((m & 1) ? d : ~d);
    return r;
}

// Stores one value over n pixels with plain vector stores.
static void FillPixels(uint32_t* d, int n, uint32_t v) {
#if defined(__SSE2__)
    int i = 0;
    __m128i x = _mm_set1_epi32(int(v));
    for (; i + 16 <= n; i += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), x);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 4), x);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 8), x);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 12), x);
    }
    for (; i < n; ++i)
        d[i] = v;
#else
    std::fill_n(d, n, v);
#endif
}

void MixRow(uint32_t* d, int n, uint32_t p, int rop2) {
    switch (rop2) {
    case R2_COPYPEN:
        FillPixels(d, n, p);
        return;
    case R2_BLACK:
        FillPixels(d, n, 0u);
        return;
    case R2_WHITE:
        FillPixels(d, n, 0xFFFFFFu);
        return;
    case R2_NOP:
        return;
    case R2_XORPEN:
        for (int i = 0; i < n; ++i)
            d[i] = (d[i] ^ p) & 0xFFFFFF;
        return;
    case R2_NOT:
        for (int i = 0; i < n; ++i)
            d[i] = ~d[i] & 0xFFFFFF;
        return;
    default:
        for (int i = 0; i < n; ++i)
            d[i] = Mix2(rop2, p, d[i]);
    }
}

// ---- System colours (the classic grey scheme)
// -------------------------------------------------------
namespace {
const COLORREF kSysColors[31] = {
    RGB(192, 192, 192), // COLOR_SCROLLBAR
    RGB(0, 128, 128),   // COLOR_BACKGROUND
    RGB(0, 0, 128),     // COLOR_ACTIVECAPTION
    RGB(128, 128, 128), // COLOR_INACTIVECAPTION
    RGB(192, 192, 192), // COLOR_MENU
    RGB(255, 255, 255), // COLOR_WINDOW
    RGB(0, 0, 0),       // COLOR_WINDOWFRAME
    RGB(0, 0, 0),       // COLOR_MENUTEXT
    RGB(0, 0, 0),       // COLOR_WINDOWTEXT
    RGB(255, 255, 255), // COLOR_CAPTIONTEXT
    RGB(192, 192, 192), // COLOR_ACTIVEBORDER
    RGB(192, 192, 192), // COLOR_INACTIVEBORDER
    RGB(128, 128, 128), // COLOR_APPWORKSPACE
    RGB(0, 0, 128),     // COLOR_HIGHLIGHT
    RGB(255, 255, 255), // COLOR_HIGHLIGHTTEXT
    RGB(192, 192, 192), // COLOR_BTNFACE
    RGB(128, 128, 128), // COLOR_BTNSHADOW
    RGB(128, 128, 128), // COLOR_GRAYTEXT
    RGB(0, 0, 0),       // COLOR_BTNTEXT
    RGB(192, 192, 192), // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255), // COLOR_BTNHIGHLIGHT
    RGB(0, 0, 0),       // COLOR_3DDKSHADOW
    RGB(223, 223, 223), // COLOR_3DLIGHT
    RGB(0, 0, 0),       // COLOR_INFOTEXT
    RGB(255, 255, 225), // COLOR_INFOBK
    RGB(180, 180, 180), // 25 (unused slot)
    RGB(0, 0, 255),     // COLOR_HOTLIGHT
    RGB(16, 132, 208),  // COLOR_GRADIENTACTIVECAPTION
    RGB(181, 181, 181), // COLOR_GRADIENTINACTIVECAPTION
    RGB(0, 0, 128),     // COLOR_MENUHILIGHT
    RGB(192, 192, 192), // COLOR_MENUBAR
};

std::shared_ptr<Pen> MakePen(UINT style, int width, COLORREF c) {
    auto p = std::make_shared<Pen>();
    p->style = style;
    p->width = width < 1 ? 1 : width;
    p->color = c & 0xFFFFFF;
    return p;
}

std::shared_ptr<Brush> MakeSolid(COLORREF c) {
    auto b = std::make_shared<Brush>();
    b->style = BS_SOLID;
    b->color = c & 0xFFFFFF;
    return b;
}

struct Stock {
    void* handles[20] = {};
    void* sysBrushes[31] = {};
    void* defaultBitmap = nullptr;
    std::shared_ptr<Bitmap> defaultBmp;
};

void* AddStock(std::shared_ptr<Object> o) {
    o->stock = true;
    return Insert(std::move(o));
}

Stock& Stocks() {
    static Stock* s = [] {
        auto* st = new Stock;
        st->handles[WHITE_BRUSH] = AddStock(MakeSolid(RGB(255, 255, 255)));
        st->handles[LTGRAY_BRUSH] = AddStock(MakeSolid(RGB(192, 192, 192)));
        st->handles[GRAY_BRUSH] = AddStock(MakeSolid(RGB(128, 128, 128)));
        st->handles[DKGRAY_BRUSH] = AddStock(MakeSolid(RGB(64, 64, 64)));
        st->handles[BLACK_BRUSH] = AddStock(MakeSolid(RGB(0, 0, 0)));
        auto nb = std::make_shared<Brush>();
        nb->style = BS_NULL;
        st->handles[NULL_BRUSH] = AddStock(nb);
        st->handles[WHITE_PEN] = AddStock(MakePen(PS_SOLID, 1, RGB(255, 255, 255)));
        st->handles[BLACK_PEN] = AddStock(MakePen(PS_SOLID, 1, 0));
        st->handles[NULL_PEN] = AddStock(MakePen(PS_NULL, 1, 0));
        auto font = [&](const char* face, LONG h, LONG w, BYTE pitch) {
            auto f = std::make_shared<Font>();
            f->lf.lfHeight = h;
            f->lf.lfWeight = w;
            f->lf.lfPitchAndFamily = pitch;
            std::strncpy(f->lf.lfFaceName, face, LF_FACESIZE - 1);
            return AddStock(f);
        };
        st->handles[OEM_FIXED_FONT] = font("Liberation Mono", 16, FW_NORMAL, FIXED_PITCH);
        st->handles[ANSI_FIXED_FONT] = font("Liberation Mono", 16, FW_NORMAL, FIXED_PITCH);
        st->handles[ANSI_VAR_FONT] = font("Liberation Sans", 16, FW_NORMAL, VARIABLE_PITCH);
        st->handles[SYSTEM_FONT] = font("Liberation Sans", 16, FW_BOLD, VARIABLE_PITCH);
        st->handles[DEVICE_DEFAULT_FONT] = font("Liberation Sans", 16, FW_NORMAL, VARIABLE_PITCH);
        st->handles[SYSTEM_FIXED_FONT] = font("Liberation Mono", 16, FW_NORMAL, FIXED_PITCH);
        st->handles[DEFAULT_GUI_FONT] = font("Liberation Sans", -11, FW_NORMAL, VARIABLE_PITCH);
        auto dcb = MakeSolid(RGB(255, 255, 255));
        dcb->dcBrush = true;
        st->handles[DC_BRUSH] = AddStock(dcb);
        auto dcp = MakePen(PS_SOLID, 1, 0);
        dcp->dcPen = true;
        st->handles[DC_PEN] = AddStock(dcp);
        for (int i = 0; i < 31; ++i)
            st->sysBrushes[i] = AddStock(MakeSolid(kSysColors[i]));
        auto bmp = NewBitmap(1, 1, true);
        bmp->store[0] = 0xFFFFFF;
        st->defaultBmp = bmp;
        st->defaultBitmap = AddStock(bmp);
        return st;
    }();
    return *s;
}

} // namespace

uint32_t SysPixel(int index) {
    return index >= 0 && index < 31 ? ToPixel(kSysColors[index]) : 0;
}

std::shared_ptr<Bitmap> DefaultBitmap() {
    Guard g(Lock());
    return Stocks().defaultBmp;
}
void* DefaultBitmapHandle() {
    Guard g(Lock());
    return Stocks().defaultBitmap;
}

COLORREF BrushColor(const Brush& b, const DCState& st) {
    return b.dcBrush ? st.dcBrush : b.color;
}
COLORREF PenColor(const Pen& p, const DCState& st) {
    return p.dcPen ? st.dcPen : p.color;
}

} // namespace marvane::gdi

using namespace marvane::gdi;

namespace {

void* Fail(DWORD err) {
    SetLastError(err);
    return nullptr;
}

template <class T> T* Ok(T* v) {
    SetLastError(ERROR_SUCCESS);
    return v;
}

} // namespace

extern "C" {

HGDIOBJ WINAPI GetStockObject(int i) {
    Guard g(Lock());
    if (i < 0 || i >= 20 || i == 9 || i == DEFAULT_PALETTE)
        return Fail(ERROR_INVALID_PARAMETER);
    return Ok(Stocks().handles[i]);
}

DWORD WINAPI GetSysColor(int nIndex) {
    if (nIndex < 0 || nIndex >= 31) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    SetLastError(ERROR_SUCCESS);
    return kSysColors[nIndex];
}

HBRUSH WINAPI GetSysColorBrush(int nIndex) {
    Guard g(Lock());
    if (nIndex < 0 || nIndex >= 31)
        return static_cast<HBRUSH>(Fail(ERROR_INVALID_PARAMETER));
    return static_cast<HBRUSH>(Ok(Stocks().sysBrushes[nIndex]));
}

HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color) {
    int type = iStyle & PS_STYLE_MASK;
    if (type > PS_INSIDEFRAME || iStyle < 0)
        return static_cast<HPEN>(Fail(ERROR_INVALID_PARAMETER));
    auto p = MakePen(UINT(iStyle), cWidth, color);
    void* h = Insert(p);
    return static_cast<HPEN>(h ? Ok(h) : Fail(ERROR_NOT_ENOUGH_MEMORY));
}

HPEN WINAPI ExtCreatePen(DWORD dwPenStyle, DWORD cWidth, const LOGBRUSH* plbrush, DWORD cStyle,
                         const DWORD* pstyle) {
    DWORD type = dwPenStyle & PS_STYLE_MASK, kind = dwPenStyle & PS_TYPE_MASK;
    DWORD cap = dwPenStyle & PS_ENDCAP_MASK, join = dwPenStyle & PS_JOIN_MASK;
    bool known =
        (dwPenStyle & ~(PS_STYLE_MASK | PS_ENDCAP_MASK | PS_JOIN_MASK | PS_TYPE_MASK)) == 0;
    bool ok = known && plbrush && cStyle == 0 && !pstyle && cap <= PS_ENDCAP_FLAT &&
              join <= PS_JOIN_MITER && cWidth <= DWORD(kCoordLimit);
    if (ok && kind == PS_COSMETIC)
        ok = cWidth == 1 && type <= PS_NULL && cap == 0 && join == 0;
    else if (ok)
        ok = kind == PS_GEOMETRIC && type <= PS_INSIDEFRAME;
    if (ok)
        ok = plbrush->lbStyle == BS_SOLID || plbrush->lbStyle == BS_NULL;
    if (!ok)
        return static_cast<HPEN>(Fail(ERROR_INVALID_PARAMETER));
    if (plbrush->lbStyle == BS_NULL)
        dwPenStyle = (dwPenStyle & ~PS_STYLE_MASK) | PS_NULL;
    auto p = MakePen(UINT(dwPenStyle), int(cWidth), plbrush->lbColor);
    void* h = Insert(p);
    return static_cast<HPEN>(h ? Ok(h) : Fail(ERROR_NOT_ENOUGH_MEMORY));
}

HPEN WINAPI CreatePenIndirect(const LOGPEN* lp) {
    if (!lp)
        return static_cast<HPEN>(Fail(ERROR_INVALID_PARAMETER));
    return CreatePen(int(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor);
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    void* h = Insert(MakeSolid(color));
    return static_cast<HBRUSH>(h ? Ok(h) : Fail(ERROR_NOT_ENOUGH_MEMORY));
}

HBRUSH WINAPI CreateHatchBrush(int iHatch, COLORREF color) {
    if (iHatch < HS_HORIZONTAL || iHatch > HS_DIAGCROSS)
        return static_cast<HBRUSH>(Fail(ERROR_INVALID_PARAMETER));
    auto b = std::make_shared<Brush>();
    b->style = BS_HATCHED;
    b->hatch = iHatch;
    b->color = color & 0xFFFFFF;
    void* h = Insert(b);
    return static_cast<HBRUSH>(h ? Ok(h) : Fail(ERROR_NOT_ENOUGH_MEMORY));
}

HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm) {
    Guard g(Lock());
    auto bmp = FindAs<Bitmap>(hbm, Kind::Bitmap);
    if (!bmp || bmp->width <= 0 || bmp->height <= 0)
        return static_cast<HBRUSH>(Fail(ERROR_INVALID_HANDLE));
    if (bmp->Shadowed())
        bmp->Pull();
    auto b = std::make_shared<Brush>();
    b->style = BS_PATTERN;
    b->pw = bmp->width;
    b->ph = bmp->height;
    b->patternMono = bmp->mono;
    b->pattern.resize(size_t(b->pw) * b->ph);
    for (int y = 0; y < b->ph; ++y)
        std::memcpy(&b->pattern[size_t(y) * b->pw], bmp->surf.Row(y), size_t(b->pw) * 4);
    void* h = Insert(b);
    return static_cast<HBRUSH>(h ? Ok(h) : Fail(ERROR_NOT_ENOUGH_MEMORY));
}

HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* lb) {
    if (!lb)
        return static_cast<HBRUSH>(Fail(ERROR_INVALID_PARAMETER));
    switch (lb->lbStyle) {
    case BS_SOLID:
        return CreateSolidBrush(lb->lbColor);
    case BS_HATCHED:
        return CreateHatchBrush(int(lb->lbHatch), lb->lbColor);
    case BS_NULL: {
        auto b = std::make_shared<Brush>();
        b->style = BS_NULL;
        return static_cast<HBRUSH>(Ok(Insert(b)));
    }
    case BS_PATTERN:
        return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    }
    return static_cast<HBRUSH>(Fail(ERROR_INVALID_PARAMETER));
}

BOOL WINAPI DeleteObject(HGDIOBJ ho) {
    Guard g(Lock());
    auto o = Find(ho);
    if (!o || o->kind == Kind::DC || o->kind == Kind::Icon || o->kind == Kind::ImageList) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!o->stock)
        Remove(ho); // a context that still holds the object keeps it alive until deselected
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD WINAPI GetObjectType(HGDIOBJ h) {
    auto o = Find(h);
    SetLastError(o ? ERROR_SUCCESS : ERROR_INVALID_HANDLE);
    if (!o)
        return 0;
    switch (o->kind) {
    case Kind::Pen:
        return OBJ_PEN;
    case Kind::Brush:
        return OBJ_BRUSH;
    case Kind::Font:
        return OBJ_FONT;
    case Kind::Bitmap:
        return OBJ_BITMAP;
    case Kind::Region:
        return OBJ_REGION;
    case Kind::DC:
        return std::static_pointer_cast<DC>(o)->memory ? OBJ_MEMDC : OBJ_DC;
    default:
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
}

int WINAPI GetObjectA(HANDLE h, int c, LPVOID pv) {
    Guard g(Lock());
    auto o = Find(h);
    if (!o || c < 0) {
        SetLastError(o ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return 0;
    }
    auto put = [&](const void* data, int size) {
        if (!pv) {
            SetLastError(ERROR_SUCCESS);
            return size;
        }
        int n = std::min(c, size);
        std::memcpy(pv, data, size_t(n));
        SetLastError(ERROR_SUCCESS);
        return n;
    };
    switch (o->kind) {
    case Kind::Pen: {
        auto& p = static_cast<Pen&>(*o);
        LOGPEN lp{p.style, {p.width, 0}, p.color};
        return put(&lp, sizeof lp);
    }
    case Kind::Brush: {
        auto& b = static_cast<Brush&>(*o);
        LOGBRUSH lb{b.style, b.color, ULONG_PTR(b.hatch)};
        return put(&lb, sizeof lb);
    }
    case Kind::Font: {
        auto& f = static_cast<Font&>(*o);
        return put(&f.lf, sizeof f.lf);
    }
    case Kind::Bitmap: {
        auto& b = static_cast<Bitmap&>(*o);
        DIBSECTION ds{};
        ds.dsBm.bmType = 0;
        ds.dsBm.bmWidth = b.width;
        ds.dsBm.bmHeight = b.height;
        ds.dsBm.bmPlanes = 1;
        ds.dsBm.bmBitsPixel = WORD(b.bpp);
        if (b.dib) {
            ds.dsBm.bmWidthBytes = LONG((size_t(b.width) * b.bpp + 31) / 32 * 4);
            ds.dsBm.bmBits = b.dibBits;
            ds.dsBmih = b.bih;
            std::memcpy(ds.dsBitfields, b.masks, sizeof ds.dsBitfields);
            if (c >= int(sizeof(DIBSECTION)))
                return put(&ds, sizeof ds);
        } else {
            ds.dsBm.bmWidthBytes = LONG((size_t(b.width) * b.bpp + 15) / 16 * 2);
        }
        return put(&ds.dsBm, sizeof(BITMAP));
    }
    default:
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
}

} // extern "C"
