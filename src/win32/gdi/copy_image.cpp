// CopyImage: bitmaps, icons and cursors copied, stretched or reduced to one bit a pixel.
#include "win32/errors.h"
#include "win32/gdi.h"

namespace {

// The source stretched into a new bitmap of cx x cy.
HBITMAP Stretched(HBITMAP src, const BITMAP& bm, int cx, int cy, bool mono, bool dib) {
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    HBITMAP out = nullptr;
    // Mono is tested first, so it wins over a DIB request.
    if (mono) {
        out = CreateBitmap(cx, cy, 1, 1, nullptr);
    } else if (dib) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = cx;
        bi.bmiHeader.biHeight = cy; // bottom-up, as DIB sections made by the system are
        bi.bmiHeader.biPlanes = 1;
        // Depths above 8 are kept, so 16 stays 16 and 24 stays 24. Anything lower becomes 32,
        // which needs no colour table.
        bi.bmiHeader.biBitCount = bm.bmBitsPixel > 8 ? bm.bmBitsPixel : 32;
        void* bits = nullptr;
        out = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    } else {
        out = CreateCompatibleBitmap(screen, cx, cy);
    }
    if (out) {
        HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
        HGDIOBJ oldFrom = SelectObject(from, src), oldTo = SelectObject(to, out);
        SetStretchBltMode(to, COLORONCOLOR);
        StretchBlt(to, 0, 0, cx, cy, from, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
        // Both bitmaps must leave their DCs before these are deleted, since GDI won't delete a
        // bitmap or select it elsewhere while a DC holds it.
        SelectObject(from, oldFrom);
        SelectObject(to, oldTo);
        DeleteDC(from);
        DeleteDC(to);
    }
    DeleteDC(screen);
    return out;
}

HANDLE CopyBitmap(HBITMAP src, int cx, int cy, UINT flags) {
    DIBSECTION ds{};
    // The byte count tells the kinds apart: a DIB section fills the whole DIBSECTION, a
    // device-dependent bitmap only the leading BITMAP.
    int got = GetObjectA(src, sizeof ds, &ds);
    if (got < (int)sizeof(BITMAP)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const BITMAP& bm = ds.dsBm;
    // Each zero dimension falls back by itself, with no regard to proportion: a 64x32 source with
    // cx 0 and cy 16 gives 64x16.
    int w = cx > 0 ? cx : bm.bmWidth, h = cy > 0 ? cy : bm.bmHeight;
    bool mono = (flags & LR_MONOCHROME) != 0;
    bool dib = (flags & LR_CREATEDIBSECTION) || got == (int)sizeof(DIBSECTION);
    // Returning here skips LR_COPYDELETEORG below, so the handle handed back stays alive.
    if ((flags & LR_COPYRETURNORG) && w == bm.bmWidth && h == bm.bmHeight &&
        (!mono || bm.bmBitsPixel == 1)) {
        SetLastError(ERROR_SUCCESS);
        return src;
    }
    HBITMAP out = Stretched(src, bm, w, h, mono, dib && !mono);
    if (!out)
        return nullptr;
    // The source goes only once the copy exists; on failure the caller still owns it.
    if (flags & LR_COPYDELETEORG)
        DeleteObject(src);
    SetLastError(ERROR_SUCCESS);
    return out;
}

HANDLE CopyIconImage(HICON src, int cx, int cy, UINT flags) {
    ICONINFO ii{};
    // GetIconInfo creates new bitmaps for colour and mask, which this function must delete on its
    // way out.
    if (!GetIconInfo(src, &ii)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    BITMAP bm{};
    GetObjectA(ii.hbmColor ? ii.hbmColor : ii.hbmMask, sizeof bm, &bm);
    int ownH = ii.hbmColor ? bm.bmHeight : bm.bmHeight / 2; // a mask-only icon holds two halves
    int w = cx > 0 ? cx : bm.bmWidth, h = cy > 0 ? cy : ownH;
    HANDLE out;
    if (w == bm.bmWidth && h == ownH) {
        out = (flags & LR_COPYRETURNORG) ? src : CopyIcon(src);
    } else {
        BITMAP mb{};
        GetObjectA(ii.hbmMask, sizeof mb, &mb);
        ICONINFO made = ii;
        made.hbmColor = ii.hbmColor ? Stretched(ii.hbmColor, bm, w, h, false, false) : nullptr;
        // With no colour bitmap both halves must scale: a 32x64 mask asked for at 48x48 becomes
        // 48x96.
        made.hbmMask = Stretched(ii.hbmMask, mb, w, ii.hbmColor ? h : 2 * h, true, false);
        if (!ii.fIcon) { // the hot spot keeps its place in the picture
            // Multiplying first keeps the integer division from losing the position: 10 of 32 at
            // width 48 gives 10 * 48 / 32 = 15.
            made.xHotspot = ii.xHotspot * (DWORD)w / (DWORD)bm.bmWidth;
            made.yHotspot = ii.yHotspot * (DWORD)h / (DWORD)ownH;
        }
        // CreateIconIndirect copies the bitmaps, so the stretched ones are deleted whether or not
        // it succeeds.
        out = CreateIconIndirect(&made);
        if (made.hbmColor)
            DeleteObject(made.hbmColor);
        DeleteObject(made.hbmMask);
    }
    if (ii.hbmColor)
        DeleteObject(ii.hbmColor);
    DeleteObject(ii.hbmMask);
    // When the source itself is the result it must survive, whatever the delete flag says.
    if (out && out != src && (flags & LR_COPYDELETEORG))
        DestroyIcon(src);
    if (out)
        SetLastError(ERROR_SUCCESS);
    return out;
}

} // namespace

extern "C" {

HANDLE WINAPI CopyImage(HANDLE h, UINT type, int cx, int cy, UINT flags) {
    // Zero sizes pass, as they mean the source's own size.
    if (!h || cx < 0 || cy < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    switch (type) {
    case IMAGE_BITMAP:
        return CopyBitmap((HBITMAP)h, cx, cy, flags);
    // Both types share one path; fIcon from the handle, not this type, decides whether the hot
    // spot is scaled.
    case IMAGE_ICON:
    case IMAGE_CURSOR:
        return CopyIconImage((HICON)h, cx, cy, flags);
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

} // extern "C"
