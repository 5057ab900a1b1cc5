#pragma once
// The shell's notification area: icons that applications add, change and remove with
// Shell_NotifyIconA, and a query interface that shows what the area holds.
#include "win32/com.h"
#include "win32/errors.h"
#include "win32/types.h"

#include <stddef.h>

// Messages.
#define NIM_ADD 0x00000000
#define NIM_MODIFY 0x00000001
#define NIM_DELETE 0x00000002
#define NIM_SETFOCUS 0x00000003
#define NIM_SETVERSION 0x00000004

// Which fields of the record are valid.
#define NIF_MESSAGE 0x00000001
#define NIF_ICON 0x00000002
#define NIF_TIP 0x00000004
#define NIF_STATE 0x00000008
#define NIF_INFO 0x00000010
#define NIF_GUID 0x00000020
#define NIF_REALTIME 0x00000040
#define NIF_SHOWTIP 0x00000080

// Icon states.
#define NIS_HIDDEN 0x00000001
#define NIS_SHAREDICON 0x00000002

// Balloon kinds and options.
#define NIIF_NONE 0x00000000
#define NIIF_INFO 0x00000001
#define NIIF_WARNING 0x00000002
#define NIIF_ERROR 0x00000003
#define NIIF_USER 0x00000004
#define NIIF_ICON_MASK 0x0000000F
#define NIIF_NOSOUND 0x00000010
#define NIIF_LARGE_ICON 0x00000020
#define NIIF_RESPECT_QUIET_TIME 0x00000080

// Behaviour versions (NIM_SETVERSION).
#define NOTIFYICON_VERSION 3
#define NOTIFYICON_VERSION_4 4

// Notifications sent with the callback message (WM_USER based).
#define NIN_SELECT (0x0400 + 0)
#define NINF_KEY 0x1
#define NIN_KEYSELECT (NIN_SELECT | NINF_KEY)
#define NIN_BALLOONSHOW (0x0400 + 2)
#define NIN_BALLOONHIDE (0x0400 + 3)
#define NIN_BALLOONTIMEOUT (0x0400 + 4)
#define NIN_BALLOONUSERCLICK (0x0400 + 5)
#define NIN_POPUPOPEN (0x0400 + 6)
#define NIN_POPUPCLOSE (0x0400 + 7)

typedef struct _NOTIFYICONDATAA {
    DWORD cbSize; // selects the record's version; see below
    HWND hWnd;    // receives uCallbackMessage; with uID, names the icon
    UINT uID;
    UINT uFlags; // NIF_*
    UINT uCallbackMessage;
    HICON hIcon; // not owned: the shell keeps the handle as given
    CHAR szTip[128];
    DWORD dwState; // NIS_*, changed where dwStateMask has bits
    DWORD dwStateMask;
    CHAR szInfo[256]; // balloon text; empty removes the balloon
    union {
        UINT uTimeout;
        UINT uVersion; // NIM_SETVERSION
    };
    CHAR szInfoTitle[64];
    DWORD dwInfoFlags; // NIIF_*
    GUID guidItem;     // with NIF_GUID, names the icon instead of hWnd and uID
    HICON hBalloonIcon;
} NOTIFYICONDATAA, *PNOTIFYICONDATAA;

// Sizes of the record's versions in this layout (104, 504, 520; the whole record is 528).
//   version 1: up to a 64-byte szTip;  version 2: up to dwInfoFlags (tip of 128 bytes, state,
//   balloon, NIM_SETVERSION);  version 3: with guidItem;  version 4: the whole record.
// cbSize may also hold the 32-bit Windows sizes 88 (version 1), 488 (version 2) and 508
// (version 4); 504 is this layout's version 2.
#define NOTIFYICONDATAA_V1_SIZE (offsetof(NOTIFYICONDATAA, szTip) + 64)
#define NOTIFYICONDATAA_V2_SIZE offsetof(NOTIFYICONDATAA, guidItem)
#define NOTIFYICONDATAA_V3_SIZE offsetof(NOTIFYICONDATAA, hBalloonIcon)

// Receives every change of the notification area: the message (NIM_ADD, NIM_MODIFY,
// NIM_DELETE, NIM_SETVERSION) and the icon's state after it (before it, for NIM_DELETE).
typedef void (*MARVANE_NOTIFYICON_LISTENER)(void* context, DWORD dwMessage,
                                            const NOTIFYICONDATAA* pIcon);

extern "C" {
// Adds, changes or removes the icon named by hWnd and uID (or guidItem with NIF_GUID). Fails
// with ERROR_INVALID_PARAMETER (bad record, size or message), ERROR_INVALID_WINDOW_HANDLE (no
// window), ERROR_ALREADY_EXISTS (NIM_ADD of an icon that exists) or ERROR_NOT_FOUND (no such
// icon). Texts longer than their field are cut at a character boundary, always terminated.
MARVANE_API BOOL WINAPI Shell_NotifyIconA(DWORD dwMessage, PNOTIFYICONDATAA lpData);

// The area as the shell keeps it, icons in the order they were added. A filled record has
// cbSize = sizeof(NOTIFYICONDATAA) and in uFlags the NIF_ bits of what the icon holds
// (NIF_MESSAGE, NIF_ICON, NIF_TIP, NIF_INFO for a balloon, NIF_GUID, NIF_SHOWTIP); uVersion
// holds the icon's version, uTimeout is not kept apart from it.
MARVANE_API UINT WINAPI MarvaneNotifyIconCount(void);
MARVANE_API BOOL WINAPI MarvaneNotifyIconGet(UINT uIndex, PNOTIFYICONDATAA pIcon);
MARVANE_API BOOL WINAPI MarvaneNotifyIconFind(HWND hWnd, UINT uID, PNOTIFYICONDATAA pIcon);
// Mouse activity on the icon of hWnd and uID, as the shell reports it: posts the icon's callback
// message to its window. Versions 0 to 3: wParam = uID, lParam = uMouseMessage; version 4:
// wParam = MAKEWPARAM(x, y) (the anchor point on the screen), lParam = MAKELPARAM(
// uMouseMessage, uID). The display backend calls it for a tray; headless, nothing does unless
// asked. TRUE with nothing posted for an icon without a callback message; ERROR_NOT_FOUND when
// there is no such icon or it is hidden.
MARVANE_API BOOL WINAPI MarvaneNotifyIconInput(HWND hWnd, UINT uID, UINT uMouseMessage, int x,
                                               int y);
// Installs (or with NULL removes) the process-wide listener; it is called outside the area's
// lock, on the thread that made the change.
MARVANE_API void WINAPI MarvaneSetNotifyIconListener(MARVANE_NOTIFYICON_LISTENER listener,
                                                     void* context);
}
