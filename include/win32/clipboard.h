#pragma once
// The clipboard. The process keeps its own contents; on a display they are offered to other
// programs (text and pictures) and another program's contents can be read back.
#include "win32/types.h"

#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_OEMTEXT 7
#define CF_DIB 8
#define CF_UNICODETEXT 13
#define CF_PRIVATEFIRST 0x0200
#define CF_PRIVATELAST 0x02FF

#ifndef WM_CUT
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#endif
#ifndef WM_RENDERFORMAT
#define WM_RENDERFORMAT 0x0305
#define WM_RENDERALLFORMATS 0x0306
#define WM_DESTROYCLIPBOARD 0x0307
#endif

#ifndef WM_DRAWCLIPBOARD
#define WM_DRAWCLIPBOARD 0x0308
#define WM_CHANGECBCHAIN 0x030D
#define WM_CLIPBOARDUPDATE 0x031D
#endif

#ifndef ERROR_CLIPBOARD_NOT_OPEN
#define ERROR_CLIPBOARD_NOT_OPEN 1418L
#endif

extern "C" {
// Opens the clipboard for the calling thread (hWndNewOwner may be null); fails with
// ERROR_ACCESS_DENIED while another thread has it open.
MARVANE_API BOOL WINAPI OpenClipboard(HWND hWndNewOwner);
MARVANE_API BOOL WINAPI CloseClipboard(void);
// Frees the contents; the window that opened the clipboard becomes its owner.
MARVANE_API BOOL WINAPI EmptyClipboard(void);
// hMem (from GlobalAlloc with GMEM_MOVEABLE) becomes the clipboard's; null promises the data
// later through WM_RENDERFORMAT to the owner.
MARVANE_API HANDLE WINAPI SetClipboardData(UINT uFormat, HANDLE hMem);
// The clipboard's block (not to be freed); CF_TEXT, CF_OEMTEXT and CF_UNICODETEXT are converted
// into one another.
MARVANE_API HANDLE WINAPI GetClipboardData(UINT uFormat);
MARVANE_API BOOL WINAPI IsClipboardFormatAvailable(UINT format);
MARVANE_API UINT WINAPI EnumClipboardFormats(UINT format);
MARVANE_API int WINAPI CountClipboardFormats(void);
// Same name (ignoring case), same number, from 0xC000.
MARVANE_API UINT WINAPI RegisterClipboardFormatA(LPCSTR lpszFormat);
MARVANE_API int WINAPI GetClipboardFormatNameA(UINT format, LPSTR lpszFormatName, int cchMaxCount);
MARVANE_API HWND WINAPI GetClipboardOwner(void);
MARVANE_API HWND WINAPI GetOpenClipboardWindow(void);
MARVANE_API DWORD WINAPI GetClipboardSequenceNumber(void);
// The chain of clipboard viewers: hWndNewViewer becomes its first window and gets
// WM_DRAWCLIPBOARD; returns the window that was first (which the new one passes messages on to).
// Every change of the contents sends WM_DRAWCLIPBOARD to the first window.
MARVANE_API HWND WINAPI SetClipboardViewer(HWND hWndNewViewer);
MARVANE_API HWND WINAPI GetClipboardViewer(void);
// Takes hWndRemove out of the chain: WM_CHANGECBCHAIN (wParam hWndRemove, lParam hWndNewNext)
// goes to the first window, which passes it on; returns its answer. When hWndRemove is the first
// window, hWndNewNext becomes the first, nothing is sent and the result is TRUE.
MARVANE_API BOOL WINAPI ChangeClipboardChain(HWND hWndRemove, HWND hWndNewNext);
// Windows that get WM_CLIPBOARDUPDATE (posted) at every change of the contents.
MARVANE_API BOOL WINAPI AddClipboardFormatListener(HWND hwnd);
MARVANE_API BOOL WINAPI RemoveClipboardFormatListener(HWND hwnd);
}
