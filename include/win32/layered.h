#pragma once
// Drawing attention to a window (flashing its caption and its task bar entry), layered windows
// (blended with what lies below them, or with a colour left out), and the foreground lock.
#include "win32/types.h"

#define FLASHW_STOP 0x00000000
#define FLASHW_CAPTION 0x00000001
#define FLASHW_TRAY 0x00000002
#define FLASHW_ALL (FLASHW_CAPTION | FLASHW_TRAY)
#define FLASHW_TIMER 0x00000004
#define FLASHW_TIMERNOFG 0x0000000C

typedef struct {
    UINT cbSize;
    HWND hwnd;
    DWORD dwFlags;
    UINT uCount;
    DWORD dwTimeout;
} FLASHWINFO, *PFLASHWINFO;

#define LWA_COLORKEY 0x00000001
#define LWA_ALPHA 0x00000002

#define ULW_COLORKEY 0x00000001
#define ULW_ALPHA 0x00000002
#define ULW_OPAQUE 0x00000004
#define ULW_EX_NORESIZE 0x00000008

#ifndef AC_SRC_OVER
#define AC_SRC_OVER 0x00
#define AC_SRC_ALPHA 0x01
typedef struct _BLENDFUNCTION {
    BYTE BlendOp;
    BYTE BlendFlags;
    BYTE SourceConstantAlpha;
    BYTE AlphaFormat;
} BLENDFUNCTION, *PBLENDFUNCTION;
#endif

#define ASFW_ANY ((DWORD)-1)
#define LSFW_LOCK 1
#define LSFW_UNLOCK 2

extern "C" {
// Flashes the caption once: bInvert gives it the look of the other activation state, FALSE
// gives it back its own. A window that is not the active one also asks the display for
// attention while its caption is inverted. Returns whether the caption was drawn active before.
MARVANE_API BOOL WINAPI FlashWindow(HWND hWnd, BOOL bInvert);
// Flashes the caption and/or the task bar entry uCount times (a flash: the other look for
// dwTimeout milliseconds, 0 for GetCaretBlinkTime, then the own look as long), on the window
// thread's tick count; FLASHW_TIMER until FLASHW_STOP, FLASHW_TIMERNOFG until the window is the
// foreground one. The task bar entry keeps asking for attention after the count until the window
// is the foreground one or FLASHW_STOP. Returns whether the caption was drawn active before.
MARVANE_API BOOL WINAPI FlashWindowEx(PFLASHWINFO pfwi);

// A top-level window with WS_EX_LAYERED is blended with the desktop below it: LWA_ALPHA by bAlpha
// (0 transparent, 255 opaque), LWA_COLORKEY leaves out the pixels of colour crKey.
MARVANE_API BOOL WINAPI SetLayeredWindowAttributes(HWND hwnd, COLORREF crKey, BYTE bAlpha,
                                                   DWORD dwFlags);
// What SetLayeredWindowAttributes set; fails for a window it was not called for.
MARVANE_API BOOL WINAPI GetLayeredWindowAttributes(HWND hwnd, COLORREF* pcrKey, BYTE* pbAlpha,
                                                   DWORD* pdwFlags);
// Gives a layered window its picture from hdcSrc at pptSrc (a 32-bit bitmap with premultiplied
// alpha for ULW_ALPHA with AC_SRC_ALPHA), and moves (pptDst) and sizes (psize) it.
MARVANE_API BOOL WINAPI UpdateLayeredWindow(HWND hWnd, HDC hdcDst, POINT* pptDst, SIZE* psize,
                                            HDC hdcSrc, POINT* pptSrc, COLORREF crKey,
                                            BLENDFUNCTION* pblend, DWORD dwFlags);

// The process lets another one (or any, ASFW_ANY) set the foreground window. Fails with
// ERROR_INVALID_PARAMETER for a process that does not exist, ERROR_ACCESS_DENIED while the
// foreground is locked.
MARVANE_API BOOL WINAPI AllowSetForegroundWindow(DWORD dwProcessId);
// LSFW_LOCK: SetForegroundWindow fails until LSFW_UNLOCK; a click of the user unlocks it too.
MARVANE_API BOOL WINAPI LockSetForegroundWindow(UINT uLockCode);

// The desktop as the display would show it: the visible top-level windows from the bottom up
// over the desktop colour, layered ones blended. lprc: a part of the screen, null for all.
MARVANE_API HBITMAP WINAPI MarvaneCaptureScreen(const RECT* lprc);
MARVANE_API BOOL WINAPI MarvaneSaveScreenAsPngA(const RECT* lprc, LPCSTR path);
// Whether the display is asked to draw attention to the top-level window (its urgency).
MARVANE_API BOOL WINAPI MarvaneDisplayWindowUrgent(HWND hWnd);
}
