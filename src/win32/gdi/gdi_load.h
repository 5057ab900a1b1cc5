#pragma once
// Pictures from module resources, for LoadImageA, LoadBitmapA and LoadIconA.
#include "win32/gdi.h"

namespace marvane::gdi {

// A bitmap or an icon from a module's resource table; null with the loader's error.
HANDLE LoadModuleImage(HINSTANCE inst, LPCSTR name, UINT type, int cx, int cy);

// The shared standard icon IDI_APPLICATION ... IDI_SHIELD; null for another name.
HICON StandardIcon(LPCSTR name);

} // namespace marvane::gdi
