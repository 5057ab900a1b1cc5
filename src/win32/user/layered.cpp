// Layered windows and the desktop's composition: the visible top-level windows from the bottom
// up over the desktop colour, a layered one blended by its constant alpha, without the pixels of
// its colour key, or by the per-pixel alpha of the picture UpdateLayeredWindow gave it.
#include "user_internal.h"
#include "win32/gdi.h"
#include "win32/layered.h"

#include "../backend/backend.h"

#include <algorithm>

namespace marvane::user {

namespace {

// A layered top-level window of the caller's choice (lock held); null with the error set.
Wnd* LayeredTop(HWND h) {
    Wnd* w = FindOrFail(h);
    if (!w)
        return nullptr;
    if (!(w->exStyle & WS_EX_LAYERED) || w->parent) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return w;
}

inline uint32_t Mix(uint32_t src, uint32_t dst, unsigned a) { // src over dst by a of 255
    uint32_t out = 0;
    for (int sh = 0; sh <= 16; sh += 8) {
        unsigned s = (src >> sh) & 0xFF, d = (dst >> sh) & 0xFF;
        out |= ((s * a + d * (255 - a) + 127) / 255) << sh;
    }
    return out;
}

// Premultiplied src (0xAARRGGBB) scaled by the constant alpha ca, over dst.
inline uint32_t Over(uint32_t src, uint32_t dst, unsigned ca) {
    unsigned sa = ((src >> 24) * ca + 127) / 255;
    uint32_t out = 0;
    for (int sh = 0; sh <= 16; sh += 8) {
        unsigned s = (((src >> sh) & 0xFF) * ca + 127) / 255, d = (dst >> sh) & 0xFF;
        out |= std::min(255u, s + (d * (255 - sa) + 127) / 255) << sh;
    }
    return out;
}

// Draws one top-level window into the screen picture px (area r of the screen) (lock held).
void Compose(const Wnd* w, std::vector<uint32_t>& px, const RECT& r) {
    int width = r.right - r.left;
    bool layered = (w->exStyle & WS_EX_LAYERED) != 0;
    bool picture = layered && !w->layerSet && !w->layerPixels.empty();
    if (layered && !w->layerSet && !picture)
        return; // a layered window shows nothing until it is given its layering
    const std::vector<uint32_t>& src = picture ? w->layerPixels : w->pixels;
    int sw = picture ? w->lw : w->sw, sh = picture ? w->lh : w->sh;
    bool keyed = false, alpha = false, perPixel = false;
    uint32_t key = 0;
    unsigned a = 255;
    if (layered && w->layerSet) {
        keyed = (w->layerFlags & LWA_COLORKEY) != 0;
        key = gdi::ToPixel(w->layerKey);
        alpha = (w->layerFlags & LWA_ALPHA) != 0;
        a = alpha ? w->layerAlpha : 255;
    } else if (picture && !(w->layerUpdateFlags & ULW_OPAQUE)) {
        keyed = (w->layerUpdateFlags & ULW_COLORKEY) != 0;
        key = gdi::ToPixel(w->layerUpdateKey);
        alpha = (w->layerUpdateFlags & ULW_ALPHA) != 0;
        perPixel = alpha && w->layerPerPixel;
        a = alpha ? w->layerUpdateAlpha : 255;
    }
    int w0 = std::min<int>(sw, w->rect.right - w->rect.left);
    int h0 = std::min<int>(sh, w->rect.bottom - w->rect.top);
    for (int y = 0; y < h0; y++) {
        int dy = w->rect.top + y - r.top;
        if (dy < 0 || dy >= r.bottom - r.top)
            continue;
        for (int x = 0; x < w0; x++) {
            int dx = w->rect.left + x - r.left;
            if (dx < 0 || dx >= width)
                continue;
            uint32_t s = src[size_t(y) * sw + x];
            uint32_t& d = px[size_t(dy) * width + dx];
            if (keyed && (s & 0xFFFFFF) == key)
                continue;
            if (perPixel)
                d = Over(s, d, a);
            else if (a == 255)
                d = s & 0xFFFFFF;
            else
                d = Mix(s, d, a);
        }
    }
}

// The picture of a bitmap as premultiplied 0xAARRGGBB: a 32-bit DIB section gives its alpha, other
// bitmaps are opaque.
bool ReadPicture(HBITMAP bmp, int x0, int y0, int cx, int cy, std::vector<uint32_t>* out) {
    DIBSECTION ds{};
    int got = GetObjectA(bmp, sizeof ds, &ds);
    if (got < (int)sizeof(BITMAP))
        return false;
    out->assign(size_t(cx) * cy, 0);
    const BITMAP& bm = ds.dsBm;
    if (got == (int)sizeof(DIBSECTION) && bm.bmBitsPixel == 32 && bm.bmBits) {
        bool topDown = ds.dsBmih.biHeight < 0;
        const auto* bits = static_cast<const uint8_t*>(bm.bmBits);
        for (int y = 0; y < cy; y++) {
            int sy = y0 + y;
            if (sy < 0 || sy >= bm.bmHeight)
                continue;
            const auto* row = reinterpret_cast<const uint32_t*>(
                bits + size_t(topDown ? sy : bm.bmHeight - 1 - sy) * bm.bmWidthBytes);
            for (int x = 0; x < cx; x++) {
                int sx = x0 + x;
                if (sx >= 0 && sx < bm.bmWidth)
                    (*out)[size_t(y) * cx + x] = row[sx];
            }
        }
        return true;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    for (int y = 0; y < cy; y++)
        for (int x = 0; x < cx; x++) {
            COLORREF c = GetPixel(dc, x0 + x, y0 + y);
            if (c != CLR_INVALID)
                (*out)[size_t(y) * cx + x] = 0xFF000000u | gdi::ToPixel(c);
        }
    SelectObject(dc, old);
    DeleteDC(dc);
    return true;
}

} // namespace

} // namespace marvane::user

using namespace marvane::user;

extern "C" {

BOOL WINAPI SetLayeredWindowAttributes(HWND hwnd, COLORREF crKey, BYTE bAlpha, DWORD dwFlags) {
    if (dwFlags & ~(DWORD)(LWA_ALPHA | LWA_COLORKEY))
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    {
        Lock l(TreeLock());
        Wnd* w = LayeredTop(hwnd);
        if (!w)
            return FALSE;
        w->layerSet = true;
        w->layerFlags = dwFlags;
        w->layerKey = crKey & 0xFFFFFF;
        w->layerAlpha = bAlpha;
        w->layerPixels.clear();
        w->lw = w->lh = 0;
    }
    marvane::backend::Current().TopLayeringChanged(hwnd);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI GetLayeredWindowAttributes(HWND hwnd, COLORREF* pcrKey, BYTE* pbAlpha,
                                       DWORD* pdwFlags) {
    Lock l(TreeLock());
    Wnd* w = LayeredTop(hwnd);
    if (!w)
        return FALSE;
    if (!w->layerSet)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    if (pcrKey)
        *pcrKey = w->layerKey;
    if (pbAlpha)
        *pbAlpha = w->layerAlpha;
    if (pdwFlags)
        *pdwFlags = w->layerFlags;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI UpdateLayeredWindow(HWND hWnd, HDC hdcDst, POINT* pptDst, SIZE* psize, HDC hdcSrc,
                                POINT* pptSrc, COLORREF crKey, BLENDFUNCTION* pblend,
                                DWORD dwFlags) {
    (void)hdcDst; // the screen's context: the window is always composed on the screen
    if (dwFlags & ~(DWORD)(ULW_ALPHA | ULW_COLORKEY | ULW_OPAQUE | ULW_EX_NORESIZE))
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    if ((dwFlags & ULW_ALPHA) && !pblend)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    if (psize && (psize->cx <= 0 || psize->cy <= 0))
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    RECT rect;
    bool hasPicture;
    {
        Lock l(TreeLock());
        Wnd* w = LayeredTop(hWnd);
        if (!w)
            return FALSE;
        if (w->layerSet) // given its layering by SetLayeredWindowAttributes already
            return Fail(ERROR_INVALID_PARAMETER, FALSE);
        rect = w->rect;
        hasPicture = !w->layerPixels.empty();
    }
    int cx = psize ? psize->cx : rect.right - rect.left;
    int cy = psize ? psize->cy : rect.bottom - rect.top;
    if ((dwFlags & ULW_EX_NORESIZE) &&
        (cx != rect.right - rect.left || cy != rect.bottom - rect.top))
        return Fail(ERROR_INCORRECT_SIZE, FALSE);
    std::vector<uint32_t> pic;
    if (hdcSrc) {
        HBITMAP bmp = (HBITMAP)GetCurrentObject(hdcSrc, OBJ_BITMAP);
        POINT src = pptSrc ? *pptSrc : POINT{0, 0};
        if (!bmp || !ReadPicture(bmp, src.x, src.y, cx, cy, &pic))
            return Fail(ERROR_INVALID_PARAMETER, FALSE);
    } else if (!hasPicture || psize) {
        return Fail(ERROR_INVALID_PARAMETER, FALSE); // a new size needs a new picture
    }
    int x = pptDst ? pptDst->x : rect.left, y = pptDst ? pptDst->y : rect.top;
    if (x != rect.left || y != rect.top || cx != rect.right - rect.left ||
        cy != rect.bottom - rect.top)
        SetWindowPos(hWnd, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
    std::vector<uint32_t> shown;
    int sw = 0, sh = 0;
    {
        Lock l(TreeLock());
        Wnd* w = Find(hWnd);
        if (!w)
            return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
        if (!pic.empty()) {
            w->layerPixels = std::move(pic);
            w->lw = cx;
            w->lh = cy;
            // The window's own picture shows the same pixels (for captures and displays that
            // show windows opaque).
            for (int yy = 0; yy < std::min(cy, w->sh); yy++)
                for (int xx = 0; xx < std::min(cx, w->sw); xx++)
                    w->pixels[size_t(yy) * w->sw + xx] =
                        w->layerPixels[size_t(yy) * cx + xx] & 0xFFFFFF;
        }
        w->layerUpdateFlags = dwFlags;
        w->layerUpdateKey = crKey & 0xFFFFFF;
        w->layerUpdateAlpha = pblend ? pblend->SourceConstantAlpha : 255;
        w->layerPerPixel = pblend && (pblend->AlphaFormat & AC_SRC_ALPHA);
        shown = w->pixels;
        sw = w->sw;
        sh = w->sh;
    }
    marvane::backend::Current().TopLayeringChanged(hWnd);
    if (sw > 0 && sh > 0)
        marvane::backend::Current().Present(hWnd, shown.data(), sw, sh, RECT{0, 0, sw, sh});
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

HBITMAP WINAPI MarvaneCaptureScreen(const RECT* lprc) {
    RECT r =
        lprc ? *lprc : RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0)
        return Fail(ERROR_INVALID_PARAMETER, (HBITMAP) nullptr);
    std::vector<HWND> tops;
    {
        Lock l(TreeLock());
        for (Wnd* t : TopLevels())
            if ((t->style & WS_VISIBLE) && !(t->style & WS_MINIMIZE) && t->created)
                tops.push_back(t->h);
    }
    for (HWND h : tops)
        SendPaintNow(h, true);
    std::vector<uint32_t> px(size_t(width) * height,
                             marvane::gdi::ToPixel(GetSysColor(COLOR_DESKTOP)));
    {
        Lock l(TreeLock());
        auto& all = TopLevels(); // topmost first: drawn from the bottom up
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            Wnd* t = *it;
            if ((t->style & WS_VISIBLE) && !(t->style & WS_MINIMIZE) && t->created)
                Compose(t, px, r);
        }
    }
    return CaptureBitmap(width, height, px);
}

BOOL WINAPI MarvaneSaveScreenAsPngA(const RECT* lprc, LPCSTR path) {
    if (!path)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    HBITMAP bmp = MarvaneCaptureScreen(lprc);
    return bmp ? SaveCaptureAsPng(bmp, path) : FALSE;
}

} // extern "C"
