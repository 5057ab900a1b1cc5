// libFuzzer entry: .bmp data of any shape must be refused or read, never overrun.
#include "win32/windows.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HBITMAP b = MarvaneCreateBitmapFromBmpData(data, size);
    if (b) {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, b);
        GetPixel(dc, 0, 0);
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(b);
    }
    HICON ic = MarvaneCreateIconFromIcoData(data, size, 32, 32);
    if (ic)
        DestroyIcon(ic);
    return 0;
}
