#pragma once
// Monitors and the work area: the display's screens, the part of each not taken by panels, and
// the system parameters that report them.
#include "win32/types.h"

MARVANE_DECLARE_HANDLE(HMONITOR);

#define MONITOR_DEFAULTTONULL 0x00000000
#define MONITOR_DEFAULTTOPRIMARY 0x00000001
#define MONITOR_DEFAULTTONEAREST 0x00000002
#define MONITORINFOF_PRIMARY 0x00000001
#define CCHDEVICENAME 32

#define SPI_GETWORKAREA 0x0030

// GetSystemMetrics of the virtual screen and maximised windows.
#ifndef SM_XVIRTUALSCREEN
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#endif
#ifndef SM_CXMAXIMIZED
#define SM_CXMAXIMIZED 61
#define SM_CYMAXIMIZED 62
#endif
#ifndef ERROR_INVALID_MONITOR_HANDLE
#define ERROR_INVALID_MONITOR_HANDLE 1461L
#endif

typedef struct tagMONITORINFO {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
} MONITORINFO, *LPMONITORINFO;

typedef struct tagMONITORINFOEXA {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
    CHAR szDevice[CCHDEVICENAME];
} MONITORINFOEXA, *LPMONITORINFOEXA;

typedef BOOL(CALLBACK* MONITORENUMPROC)(HMONITOR, HDC, LPRECT, LPARAM);

extern "C" {
MARVANE_API HMONITOR WINAPI MonitorFromWindow(HWND hwnd, DWORD dwFlags);
MARVANE_API HMONITOR WINAPI MonitorFromPoint(POINT pt, DWORD dwFlags);
MARVANE_API HMONITOR WINAPI MonitorFromRect(LPCRECT lprc, DWORD dwFlags);
// lpmi: a MONITORINFO, or a MONITORINFOEXA (by cbSize) that also gets the device name.
MARVANE_API BOOL WINAPI GetMonitorInfoA(HMONITOR hMonitor, LPMONITORINFO lpmi);
// Calls lpfnEnum for each monitor (meeting lprcClip when given); hdc is passed through.
MARVANE_API BOOL WINAPI EnumDisplayMonitors(HDC hdc, LPCRECT lprcClip, MONITORENUMPROC lpfnEnum,
                                            LPARAM dwData);
// SPI_GETWORKAREA: pvParam is a RECT that gets the primary monitor's work area.
MARVANE_API BOOL WINAPI SystemParametersInfoA(UINT uiAction, UINT uiParam, PVOID pvParam,
                                              UINT fWinIni);
}
