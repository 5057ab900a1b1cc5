// Bitmaps, icons and cursors from a module's resources: RT_BITMAP packed DIBs, and the images
// (RT_ICON, RT_CURSOR) that the group directories (RT_GROUP_ICON, RT_GROUP_CURSOR) list.
#include "gdi_internal.h"
#include "gdi_load.h"

#include <cstdlib>

#if __has_include("win32/resources.h")
#include "win32/resources.h"
#define MARVANE_GDI_HAVE_RESOURCES 1
#endif

namespace marvane::gdi {

#ifdef MARVANE_GDI_HAVE_RESOURCES
namespace {

const unsigned char* ResourceBytes(HINSTANCE inst, LPCSTR name, LPCSTR type, DWORD& size) {
    HRSRC res = FindResourceA(inst, name, type);
    if (!res)
        return nullptr; // the resource loader set the error
    HGLOBAL g = LoadResource(inst, res);
    const void* data = g ? LockResource(g) : nullptr;
    size = SizeofResource(inst, res);
    if (!data || size == 0) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return static_cast<const unsigned char*>(data);
}

} // namespace
#endif

HANDLE LoadModuleImage(HINSTANCE inst, LPCSTR name, UINT type, int cx, int cy) {
#ifdef MARVANE_GDI_HAVE_RESOURCES
    if (type != IMAGE_BITMAP && type != IMAGE_ICON && type != IMAGE_CURSOR) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DWORD size = 0;
    if (type == IMAGE_BITMAP) {
        const unsigned char* data = ResourceBytes(inst, name, RT_BITMAP, size);
        return data ? MarvaneCreateBitmapFromBmpData(data, size) : nullptr;
    }
    // A group directory names the images; the nearest in size is loaded.
    bool icon = type == IMAGE_ICON;
    const unsigned char* dir =
        ResourceBytes(inst, name, icon ? RT_GROUP_ICON : RT_GROUP_CURSOR, size);
    if (!dir)
        return nullptr;
    if (size < 6 || size < 6 + 14 * size_t(dir[4] | dir[5] << 8)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    int id = LookupIconIdFromDirectoryEx(const_cast<PBYTE>(dir), icon, cx, cy, 0);
    if (id == 0) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    const unsigned char* image =
        ResourceBytes(inst, MAKEINTRESOURCEA(id), icon ? RT_ICON : RT_CURSOR, size);
    if (!image)
        return nullptr;
    return CreateIconFromResourceEx(const_cast<PBYTE>(image), size, icon, 0x00030000, cx, cy, 0);
#else
    (void)inst;
    (void)name;
    (void)type;
    (void)cx;
    (void)cy;
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
#endif
}

} // namespace marvane::gdi

using namespace marvane::gdi;

extern "C" {

int WINAPI LookupIconIdFromDirectoryEx(PBYTE presbits, BOOL fIcon, int cxDesired, int cyDesired,
                                       UINT Flags) {
    (void)Flags;
    const unsigned char* d = presbits;
    // A group directory: reserved 0, type 1 (icons) or 2 (cursors), count, then 14-byte entries.
    if (!d || d[0] != 0 || d[1] != 0 || d[2] != (fIcon ? 1 : 2) || d[3] != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int count = d[4] | d[5] << 8;
    if (cxDesired == 0)
        cxDesired = 32;
    if (cyDesired == 0)
        cyDesired = 32;
    int best = 0;
    long bestScore = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned char* e = d + 6 + 14 * i;
        int w, h, bpp;
        if (fIcon) {
            w = e[0] ? e[0] : 256;
            h = e[1] ? e[1] : 256;
            bpp = e[6] | e[7] << 8;
        } else { // cursor entries hold 16-bit sizes, the height counting both masks
            w = e[0] | e[1] << 8;
            h = (e[2] | e[3] << 8) / 2;
            bpp = e[6] | e[7] << 8;
        }
        long score = long(std::abs(w - cxDesired) + std::abs(h - cyDesired)) * 64 - bpp;
        if (best == 0 || score < bestScore) {
            best = e[12] | e[13] << 8;
            bestScore = score;
        }
    }
    SetLastError(best ? ERROR_SUCCESS : ERROR_INVALID_DATA);
    return best;
}

HBITMAP WINAPI LoadBitmapA(HINSTANCE hInstance, LPCSTR lpBitmapName) {
    if (!lpBitmapName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return static_cast<HBITMAP>(LoadModuleImage(hInstance, lpBitmapName, IMAGE_BITMAP, 0, 0));
}

HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName) {
    if (!lpIconName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!hInstance) // the system's standard icons
        return StandardIcon(lpIconName);
    return static_cast<HICON>(LoadModuleImage(hInstance, lpIconName, IMAGE_ICON, 32, 32));
}

} // extern "C"
