#pragma once
// Helpers of the window-system tests.
#include "win32/windows.h"

namespace mvtest {

// Registers a window class for the life of the object.
class Class {
public:
    Class(const char* name, WNDPROC proc, UINT style = 0, int wndExtra = 0,
          HBRUSH background = nullptr)
        : m_name(name) {
        WNDCLASSA wc{};
        wc.style = style;
        wc.lpfnWndProc = proc;
        wc.cbWndExtra = wndExtra;
        wc.hbrBackground = background;
        wc.lpszClassName = name;
        m_atom = RegisterClassA(&wc);
    }
    ~Class() { UnregisterClassA(m_name, nullptr); }
    ATOM atom() const { return m_atom; }

private:
    const char* m_name;
    ATOM m_atom = 0;
};

// The pixel at (x, y) of a window's picture (frame included), as COLORREF.
inline COLORREF PixelOf(HWND h, int x, int y) {
    HBITMAP bmp = MarvaneCaptureWindow(h);
    if (!bmp)
        return CLR_INVALID;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
    return c;
}

// Screen point of a client point of a window.
inline POINT ScreenPoint(HWND h, int x, int y) {
    POINT p{x, y};
    ClientToScreen(h, &p);
    return p;
}

inline void Click(HWND h, int x, int y) {
    POINT p = ScreenPoint(h, x, y);
    MarvaneInjectMouseMove(p.x, p.y);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, TRUE);
    MarvaneInjectMouseButton(MARVANE_BUTTON_LEFT, FALSE);
    MarvanePumpMessages();
}

inline void Key(UINT vk) {
    MarvaneInjectKey(vk, TRUE);
    MarvaneInjectKey(vk, FALSE);
    MarvanePumpMessages();
}

} // namespace mvtest
