// The drag image of image lists: a copy of one picture drawn straight onto a window's pixels at
// the drag position less its hot spot. The pixels it covers are kept and put back before it moves
// or disappears, so the window is left as it was.
#include "win32/errors.h"
#include "win32/imagelist.h"
#include "win32/user.h"

#include <mutex>

namespace {

struct DragState {
    HIMAGELIST list = nullptr; // the copy being dragged; one picture
    int cx = 0, cy = 0;
    POINT hotspot{};
    POINT pos{}; // drag position, relative to the window's upper-left corner
    HWND window = nullptr;
    bool entered = false;    // between DragEnter and DragLeave
    bool shown = false;      // shown while entered
    bool drawn = false;      // the picture is on the window now
    POINT drawnAt{};         // where it was drawn
    HBITMAP under = nullptr; // the pixels it covers
};

std::mutex g_mutex;
DragState g_drag;

// Puts back the pixels under the picture.
void Erase(DragState& d) {
    if (!d.drawn)
        return;
    HDC wdc = GetWindowDC(d.window);
    HDC mem = CreateCompatibleDC(wdc);
    HGDIOBJ old = SelectObject(mem, d.under);
    BitBlt(wdc, d.drawnAt.x, d.drawnAt.y, d.cx, d.cy, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(d.window, wdc);
    d.drawn = false;
}

// Keeps the pixels at the current position, then draws the picture over them.
void Draw(DragState& d) {
    if (d.drawn || !d.entered || !d.shown)
        return;
    HDC wdc = GetWindowDC(d.window);
    if (!wdc)
        return;
    POINT at{d.pos.x - d.hotspot.x, d.pos.y - d.hotspot.y};
    if (!d.under)
        d.under = CreateCompatibleBitmap(wdc, d.cx, d.cy);
    HDC mem = CreateCompatibleDC(wdc);
    HGDIOBJ old = SelectObject(mem, d.under);
    BitBlt(mem, 0, 0, d.cx, d.cy, wdc, at.x, at.y, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    ImageList_Draw(d.list, 0, wdc, at.x, at.y, ILD_TRANSPARENT);
    ReleaseDC(d.window, wdc);
    d.drawnAt = at;
    d.drawn = true;
}

void Finish(DragState& d) {
    Erase(d);
    if (d.under)
        DeleteObject(d.under);
    if (d.list)
        ImageList_Destroy(d.list);
    d = DragState{};
}

} // namespace

extern "C" {

BOOL WINAPI ImageList_BeginDrag(HIMAGELIST himlTrack, int iTrack, int dxHotspot, int dyHotspot) {
    int cx = 0, cy = 0;
    if (!ImageList_GetIconSize(himlTrack, &cx, &cy))
        return FALSE;
    HICON picture = ImageList_GetIcon(himlTrack, iTrack, ILD_NORMAL);
    if (!picture)
        return FALSE;
    HIMAGELIST copy = ImageList_Create(cx, cy, ILC_COLOR32 | ILC_MASK, 1, 0);
    bool ok = copy && ImageList_AddIcon(copy, picture) == 0;
    DestroyIcon(picture);
    if (!ok) {
        if (copy)
            ImageList_Destroy(copy);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(g_mutex);
    Finish(g_drag); // a drag still going ends
    g_drag.list = copy;
    g_drag.cx = cx;
    g_drag.cy = cy;
    g_drag.hotspot = POINT{dxHotspot, dyHotspot};
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI ImageList_DragEnter(HWND hwndLock, int x, int y) {
    std::lock_guard<std::mutex> g(g_mutex);
    if (!g_drag.list)
        return FALSE;
    if (!hwndLock)
        hwndLock = GetDesktopWindow();
    if (!IsWindow(hwndLock)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Erase(g_drag);
    g_drag.window = hwndLock;
    g_drag.pos = POINT{x, y};
    g_drag.entered = g_drag.shown = true;
    Draw(g_drag);
    return TRUE;
}

BOOL WINAPI ImageList_DragMove(int x, int y) {
    std::lock_guard<std::mutex> g(g_mutex);
    if (!g_drag.list)
        return FALSE;
    Erase(g_drag);
    g_drag.pos = POINT{x, y};
    Draw(g_drag);
    return TRUE;
}

BOOL WINAPI ImageList_DragShowNolock(BOOL fShow) {
    std::lock_guard<std::mutex> g(g_mutex);
    if (!g_drag.list)
        return FALSE;
    g_drag.shown = fShow != FALSE;
    if (g_drag.shown)
        Draw(g_drag);
    else
        Erase(g_drag);
    return TRUE;
}

BOOL WINAPI ImageList_DragLeave(HWND hwndLock) {
    std::lock_guard<std::mutex> g(g_mutex);
    if (!g_drag.list)
        return FALSE;
    if (!hwndLock)
        hwndLock = GetDesktopWindow();
    if (g_drag.entered && hwndLock != g_drag.window)
        return FALSE;
    Erase(g_drag);
    g_drag.entered = false;
    g_drag.window = nullptr;
    return TRUE;
}

void WINAPI ImageList_EndDrag(void) {
    std::lock_guard<std::mutex> g(g_mutex);
    Finish(g_drag);
}

HIMAGELIST WINAPI ImageList_GetDragImage(POINT* ppt, POINT* pptHotspot) {
    std::lock_guard<std::mutex> g(g_mutex);
    if (!g_drag.list)
        return nullptr;
    if (ppt)
        *ppt = g_drag.pos;
    if (pptHotspot)
        *pptHotspot = g_drag.hotspot;
    return g_drag.list;
}

} // extern "C"
