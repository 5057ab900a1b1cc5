// The caret: one per thread, shown in its window by inverting its rectangle, blinking as the
// thread looks at its queue, hidden while its window paints.
#include "user_internal.h"
#include "win32/process.h"
#include "win32/sysinfo.h"
#include "win32/time.h"

namespace marvane::user {

namespace {

struct Caret {
    HWND h = nullptr;
    HBITMAP bitmap = nullptr; // the caret's shape, or null for a solid (or grey) block
    bool grey = false;
    int cx = 0, cy = 0;
    POINT pos{0, 0};
    int hidden = 1;     // ShowCaret takes it to 0
    bool drawn = false; // inverted on the screen now
    int paintHidden = 0;
    ULONGLONG nextBlink = 0;
};

thread_local Caret t_caret;

// Inverts the caret's pixels: drawing it and erasing it are the same.
void Invert(Caret& c) {
    HDC dc = GetDC(c.h);
    if (!dc)
        return;
    if (c.bitmap) {
        HDC src = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(src, c.bitmap);
        BitBlt(dc, c.pos.x, c.pos.y, c.cx, c.cy, src, 0, 0, SRCINVERT);
        SelectObject(src, old);
        DeleteDC(src);
    } else if (c.grey) {
        HGDIOBJ old = SelectObject(dc, GetStockObject(GRAY_BRUSH));
        PatBlt(dc, c.pos.x, c.pos.y, c.cx, c.cy, PATINVERT);
        SelectObject(dc, old);
    } else {
        PatBlt(dc, c.pos.x, c.pos.y, c.cx, c.cy, DSTINVERT);
    }
    ReleaseDC(c.h, dc);
    c.drawn = !c.drawn;
}

bool Shows(const Caret& c) {
    return c.h && c.hidden == 0 && c.paintHidden == 0;
}

void Erase(Caret& c) {
    if (c.drawn)
        Invert(c);
}

void Restart(Caret& c) {
    if (Shows(c) && !c.drawn)
        Invert(c);
    c.nextBlink = GetTickCount64() + GetCaretBlinkTime();
}

bool Owns(HWND h) {
    return !h || t_caret.h == h;
}

} // namespace

void CaretBlink() {
    Caret& c = t_caret;
    if (!c.h || !Shows(c) || GetCaretBlinkTime() == INFINITE)
        return;
    ULONGLONG now = GetTickCount64();
    if (now < c.nextBlink)
        return;
    if (IsWindow(c.h))
        Invert(c);
    c.nextBlink = now + GetCaretBlinkTime();
}

void CaretPaintBegins(HWND h) {
    Caret& c = t_caret;
    if (c.h != h)
        return;
    Erase(c);
    c.paintHidden++;
}

void CaretPaintEnds(HWND h) {
    Caret& c = t_caret;
    if (c.h != h || c.paintHidden == 0)
        return;
    c.paintHidden--;
    Restart(c);
}

void CaretWindowGoes(HWND h) {
    if (t_caret.h == h) {
        t_caret.drawn = false; // nothing to erase in a window that goes
        DestroyCaret();
    }
}

} // namespace marvane::user

using namespace marvane::user;

extern "C" {

BOOL WINAPI CreateCaret(HWND hWnd, HBITMAP hBitmap, int nWidth, int nHeight) {
    DWORD pid = 0;
    DWORD tid = GetWindowThreadProcessId(hWnd, &pid);
    if (!tid)
        return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    if (tid != GetCurrentThreadId())
        return Fail(ERROR_ACCESS_DENIED, FALSE);
    DestroyCaret();
    Caret& c = t_caret;
    c = Caret{};
    c.h = hWnd;
    c.grey = hBitmap == (HBITMAP)1;
    c.bitmap = c.grey ? nullptr : hBitmap;
    if (c.bitmap) {
        BITMAP bm{};
        GetObjectA(c.bitmap, sizeof bm, &bm);
        c.cx = bm.bmWidth;
        c.cy = bm.bmHeight;
    } else {
        c.cx = nWidth > 0 ? nWidth : GetSystemMetrics(SM_CXBORDER);
        c.cy = nHeight > 0 ? nHeight : GetSystemMetrics(SM_CYBORDER);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI DestroyCaret(void) {
    Caret& c = t_caret;
    if (!c.h)
        return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (IsWindow(c.h))
        Erase(c);
    c = Caret{};
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI ShowCaret(HWND hWnd) {
    Caret& c = t_caret;
    if (!c.h || !Owns(hWnd))
        return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (c.hidden > 0 && --c.hidden == 0)
        Restart(c);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI HideCaret(HWND hWnd) {
    Caret& c = t_caret;
    if (!c.h || !Owns(hWnd))
        return Fail(ERROR_ACCESS_DENIED, FALSE);
    Erase(c);
    c.hidden++;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI SetCaretPos(int X, int Y) {
    Caret& c = t_caret;
    if (!c.h)
        return Fail(ERROR_ACCESS_DENIED, FALSE);
    Erase(c);
    c.pos = POINT{X, Y};
    Restart(c);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI GetCaretPos(LPPOINT lpPoint) {
    if (!lpPoint)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    if (!t_caret.h)
        return Fail(ERROR_ACCESS_DENIED, FALSE);
    *lpPoint = t_caret.pos;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

} // extern "C"
