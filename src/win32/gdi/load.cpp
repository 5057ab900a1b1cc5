// Bitmaps and icons from a module's resources (RT_BITMAP packed DIBs, RT_GROUP_ICON .ico data).
#include "gdi_internal.h"
#include "gdi_load.h"

#if __has_include("win32/resources.h")
#include "win32/resources.h"
#define MARVANE_GDI_HAVE_RESOURCES 1
#endif

namespace marvane::gdi {

HANDLE LoadModuleImage(HINSTANCE inst, LPCSTR name, UINT type, int cx, int cy) {
#ifdef MARVANE_GDI_HAVE_RESOURCES
    LPCSTR rt = type == IMAGE_BITMAP ? RT_BITMAP : RT_GROUP_ICON;
    if (type != IMAGE_BITMAP && type != IMAGE_ICON && type != IMAGE_CURSOR) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HRSRC res = FindResourceA(inst, name, rt);
    if (!res)
        return nullptr; // the resource loader set the error
    HGLOBAL g = LoadResource(inst, res);
    const void* data = g ? LockResource(g) : nullptr;
    DWORD size = SizeofResource(inst, res);
    if (!data || size == 0) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    if (type == IMAGE_BITMAP)
        return MarvaneCreateBitmapFromBmpData(data, size);
    return MarvaneCreateIconFromIcoData(data, size, cx, cy);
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
    return static_cast<HICON>(LoadModuleImage(hInstance, lpIconName, IMAGE_ICON, 32, 32));
}

} // extern "C"
