#pragma once
// Helpers over windows and dialog controls: the dialog button calls, finding child windows,
// deferred window positioning, and the CreateWindow form without extended styles.
#include "win32/controls.h"
#include "win32/user.h"

#ifndef CreateWindowA
#define CreateWindowA(lpClassName, lpWindowName, dwStyle, x, y, nWidth, nHeight, hWndParent,       \
                      hMenu, hInstance, lpParam)                                                   \
    CreateWindowExA(0L, lpClassName, lpWindowName, dwStyle, x, y, nWidth, nHeight, hWndParent,     \
                    hMenu, hInstance, lpParam)
#define CreateWindow CreateWindowA
#endif

typedef struct MarvaneDeferredPositions* HDWP;

#define WPF_SETMINPOSITION 0x0001
#define WPF_RESTORETOMAXIMIZED 0x0002
#define WPF_ASYNCWINDOWPLACEMENT 0x0004
typedef struct tagWINDOWPLACEMENT {
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
} WINDOWPLACEMENT, *PWINDOWPLACEMENT, *LPWINDOWPLACEMENT;

extern "C" {
// BM_SETCHECK / BM_GETCHECK on a dialog's button.
MARVANE_API BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
MARVANE_API UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton);
// Checks nIDCheckButton and clears every other button from nIDFirstButton to nIDLastButton.
MARVANE_API BOOL WINAPI CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton,
                                         int nIDCheckButton);
// The next child of hWndParent after hWndChildAfter (null: the first) whose class and text match
// (null: any); with a null parent, the top-level windows.
MARVANE_API HWND WINAPI FindWindowExA(HWND hWndParent, HWND hWndChildAfter, LPCSTR lpszClass,
                                      LPCSTR lpszWindow);
// Positions gathered by DeferWindowPos are applied by EndDeferWindowPos, in order. A failed
// DeferWindowPos frees the gathering and returns null, as on Windows.
MARVANE_API HDWP WINAPI BeginDeferWindowPos(int nNumWindows);
MARVANE_API HDWP WINAPI DeferWindowPos(HDWP hWinPosInfo, HWND hWnd, HWND hWndInsertAfter, int x,
                                       int y, int cx, int cy, UINT uFlags);
MARVANE_API BOOL WINAPI EndDeferWindowPos(HDWP hWinPosInfo);
// The window's show state and the rectangle it has in the normal state (the current one when it
// is neither minimised nor maximised), in the coordinates SetWindowPos takes; minimised and
// maximised positions are not kept (-1, -1). length must be sizeof(WINDOWPLACEMENT).
MARVANE_API BOOL WINAPI GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* lpwndpl);
// Sets the normal rectangle (moving the window there when it is in the normal state) and then
// applies showCmd.
MARVANE_API BOOL WINAPI SetWindowPlacement(HWND hWnd, const WINDOWPLACEMENT* lpwndpl);
}

#define FindWindowEx FindWindowExA
