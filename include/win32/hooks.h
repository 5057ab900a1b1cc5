#pragma once
// Window hooks: procedures that see messages and window events before their windows do.
//
// A hook belongs to one thread (dwThreadId) or, with 0, to every thread of the process; the
// newest hook runs first and passes on with CallNextHookEx. Supported kinds: WH_KEYBOARD (key
// messages as they are taken from the queue), WH_GETMESSAGE (every message GetMessageA/PeekMessageA
// return), WH_CALLWNDPROC and WH_CALLWNDPROCRET (messages sent with SendMessageA and its kin,
// around the window procedure), WH_CBT (window creation and destruction, activation, focus,
// minimising and maximising), WH_MOUSE (mouse messages as they are taken from the queue).
// WH_MSGFILTER and the low-level hooks of the whole desktop are not offered.
#include "win32/types.h"
#include "win32/user.h"

#define WH_MSGFILTER (-1)
#define WH_KEYBOARD 2
#define WH_GETMESSAGE 3
#define WH_CALLWNDPROC 4
#define WH_CBT 5
#define WH_MOUSE 7
#define WH_CALLWNDPROCRET 12
#define WH_KEYBOARD_LL 13
#define WH_MOUSE_LL 14

#define HC_ACTION 0
#define HC_NOREMOVE 3

#define HCBT_MOVESIZE 0
#define HCBT_MINMAX 1
#define HCBT_CREATEWND 3
#define HCBT_DESTROYWND 4
#define HCBT_ACTIVATE 5
#define HCBT_SETFOCUS 9

MARVANE_DECLARE_HANDLE(HHOOK);
typedef LRESULT(CALLBACK* HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);

typedef struct tagCWPSTRUCT {
    LPARAM lParam;
    WPARAM wParam;
    UINT message;
    HWND hwnd;
} CWPSTRUCT, *PCWPSTRUCT, *LPCWPSTRUCT;

typedef struct tagCWPRETSTRUCT {
    LRESULT lResult;
    LPARAM lParam;
    WPARAM wParam;
    UINT message;
    HWND hwnd;
} CWPRETSTRUCT, *PCWPRETSTRUCT, *LPCWPRETSTRUCT;

typedef struct tagMOUSEHOOKSTRUCT {
    POINT pt;
    HWND hwnd;
    UINT wHitTestCode;
    ULONG_PTR dwExtraInfo;
} MOUSEHOOKSTRUCT, *PMOUSEHOOKSTRUCT, *LPMOUSEHOOKSTRUCT;

typedef struct tagCBT_CREATEWNDA {
    LPCREATESTRUCTA lpcs;
    HWND hwndInsertAfter;
} CBT_CREATEWNDA, *LPCBT_CREATEWNDA;

typedef struct tagCBTACTIVATESTRUCT {
    BOOL fMouse;
    HWND hWndActive;
} CBTACTIVATESTRUCT, *LPCBTACTIVATESTRUCT;

extern "C" {
// Null with ERROR_INVALID_HOOK_FILTER for a kind not offered, ERROR_INVALID_FILTER_PROC for a
// null procedure, ERROR_INVALID_PARAMETER for a thread that does not exist.
MARVANE_API HHOOK WINAPI SetWindowsHookExA(int idHook, HOOKPROC lpfn, HINSTANCE hmod,
                                           DWORD dwThreadId);
MARVANE_API BOOL WINAPI UnhookWindowsHookEx(HHOOK hhk);
// The next hook of the chain after hhk, or 0 when there is none.
MARVANE_API LRESULT WINAPI CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam);
}
