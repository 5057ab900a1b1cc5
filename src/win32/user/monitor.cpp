// Monitors and the work area, as the display reports them.
#include "user_internal.h"

#include "win32/monitor.h"

#include "../backend/backend.h"

#include <climits>
#include <cstdio>

using marvane::backend::Monitor;
using marvane::user::Fail;

namespace {

std::vector<Monitor> Monitors() {
    return marvane::backend::Current().Monitors();
}

HMONITOR HandleOf(size_t i) {
    return (HMONITOR)(uintptr_t)(i + 1);
}

// The monitor that shares most of r with it; with none, by flags.
HMONITOR FromRect(const RECT& r, DWORD flags) {
    std::vector<Monitor> mons = Monitors();
    long best = -1;
    size_t which = 0;
    for (size_t i = 0; i < mons.size(); i++) {
        RECT x;
        if (IntersectRect(&x, &mons[i].rect, &r)) {
            long area = (long)(x.right - x.left) * (x.bottom - x.top);
            if (area > best) {
                best = area;
                which = i;
            }
        }
    }
    // A point or an empty rectangle inside a monitor.
    if (best < 0)
        for (size_t i = 0; i < mons.size(); i++)
            if (r.left >= mons[i].rect.left && r.left < mons[i].rect.right &&
                r.top >= mons[i].rect.top && r.top < mons[i].rect.bottom) {
                best = 0;
                which = i;
                break;
            }
    if (best >= 0)
        return HandleOf(which);
    if (flags == MONITOR_DEFAULTTONULL)
        return nullptr;
    if (flags & MONITOR_DEFAULTTONEAREST) {
        long nearest = LONG_MAX;
        for (size_t i = 0; i < mons.size(); i++) {
            const RECT& m = mons[i].rect;
            long dx = r.right <= m.left   ? m.left - r.right + 1
                      : r.left >= m.right ? r.left - m.right + 1
                                          : 0;
            long dy = r.bottom <= m.top   ? m.top - r.bottom + 1
                      : r.top >= m.bottom ? r.top - m.bottom + 1
                                          : 0;
            long d = dx * dx + dy * dy;
            if (d < nearest) {
                nearest = d;
                which = i;
            }
        }
        return HandleOf(which);
    }
    return HandleOf(0);
}

} // namespace

namespace marvane::user {

// Screen metrics of GetSystemMetrics that the display decides; -1 for other indexes.
int ScreenMetric(int index) {
    std::vector<Monitor> mons = Monitors();
    RECT all = mons[0].rect;
    for (const Monitor& m : mons)
        UnionRect(&all, &all, &m.rect);
    const RECT& p = mons[0].rect;
    const RECT& w = mons[0].work;
    switch (index) {
    case SM_CXSCREEN:
        return p.right - p.left;
    case SM_CYSCREEN:
        return p.bottom - p.top;
    case SM_CXFULLSCREEN:
        return w.right - w.left;
    case SM_CYFULLSCREEN:
        return w.bottom - w.top - GetSystemMetrics(SM_CYCAPTION);
    case SM_XVIRTUALSCREEN:
        return all.left;
    case SM_YVIRTUALSCREEN:
        return all.top;
    case SM_CXVIRTUALSCREEN:
        return all.right - all.left;
    case SM_CYVIRTUALSCREEN:
        return all.bottom - all.top;
    case SM_CMONITORS:
        return (int)mons.size();
    case SM_CXMAXIMIZED:
        return w.right - w.left + 2 * GetSystemMetrics(SM_CXFRAME);
    case SM_CYMAXIMIZED:
        return w.bottom - w.top + 2 * GetSystemMetrics(SM_CYFRAME);
    default:
        return -1;
    }
}

// The work area of the monitor that holds most of the window (the primary one without a window).
RECT WorkAreaOf(HWND h) {
    HMONITOR m = h ? MonitorFromWindow(h, MONITOR_DEFAULTTOPRIMARY)
                   : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    if (!GetMonitorInfoA(m, &mi))
        return Monitors()[0].work;
    return mi.rcWork;
}

} // namespace marvane::user

extern "C" {

HMONITOR WINAPI MonitorFromRect(LPCRECT lprc, DWORD dwFlags) {
    if (!lprc)
        return Fail(ERROR_INVALID_PARAMETER, (HMONITOR) nullptr);
    SetLastError(ERROR_SUCCESS);
    return FromRect(*lprc, dwFlags);
}

HMONITOR WINAPI MonitorFromPoint(POINT pt, DWORD dwFlags) {
    RECT r{pt.x, pt.y, pt.x, pt.y};
    return MonitorFromRect(&r, dwFlags);
}

HMONITOR WINAPI MonitorFromWindow(HWND hwnd, DWORD dwFlags) {
    RECT r;
    if (!GetWindowRect(hwnd, &r)) {
        if (dwFlags == MONITOR_DEFAULTTONULL)
            return nullptr;
        return HandleOf(0);
    }
    if (IsIconic(hwnd)) // the minimised window keeps its place on its monitor
        r = RECT{r.left, r.top, r.left + 1, r.top + 1};
    return MonitorFromRect(&r, dwFlags);
}

BOOL WINAPI GetMonitorInfoA(HMONITOR hMonitor, LPMONITORINFO lpmi) {
    if (!lpmi || (lpmi->cbSize != sizeof(MONITORINFO) && lpmi->cbSize != sizeof(MONITORINFOEXA)))
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    std::vector<Monitor> mons = Monitors();
    size_t i = (size_t)(uintptr_t)hMonitor;
    if (i == 0 || i > mons.size())
        return Fail(ERROR_INVALID_MONITOR_HANDLE, FALSE);
    const Monitor& m = mons[i - 1];
    lpmi->rcMonitor = m.rect;
    lpmi->rcWork = m.work;
    lpmi->dwFlags = m.primary ? MONITORINFOF_PRIMARY : 0;
    if (lpmi->cbSize == sizeof(MONITORINFOEXA))
        std::snprintf(reinterpret_cast<LPMONITORINFOEXA>(lpmi)->szDevice, CCHDEVICENAME,
                      "\\\\.\\DISPLAY%zu", i);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI EnumDisplayMonitors(HDC hdc, LPCRECT lprcClip, MONITORENUMPROC lpfnEnum,
                                LPARAM dwData) {
    if (!lpfnEnum)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    std::vector<Monitor> mons = Monitors();
    for (size_t i = 0; i < mons.size(); i++) {
        RECT r = mons[i].rect;
        if (lprcClip && !IntersectRect(&r, &r, lprcClip))
            continue;
        if (!lpfnEnum(HandleOf(i), hdc, &r, dwData))
            break;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI SystemParametersInfoA(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni) {
    (void)uiParam;
    (void)fWinIni;
    switch (uiAction) {
    case SPI_GETWORKAREA:
        if (!pvParam)
            return Fail(ERROR_INVALID_PARAMETER, FALSE);
        *static_cast<RECT*>(pvParam) = Monitors()[0].work;
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    default:
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    }
}

} // extern "C"
