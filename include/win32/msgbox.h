#pragma once
// Message boxes. Headless, the text goes to standard error and the default button is the answer;
// a handler installed with MarvaneSetMessageBoxHandler sees every box first and may answer it.
#include "win32/resdefs.h"
#include "win32/types.h"

#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_CANCELTRYCONTINUE 0x00000006L
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_USERICON 0x00000080L
#define MB_ICONMASK 0x000000F0L
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFBUTTON4 0x00000300L
#define MB_DEFMASK 0x00000F00L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_HELP 0x00004000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_TOPMOST 0x00040000L

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDCLOSE 8
#define IDHELP 9
#define IDTRYAGAIN 10
#define IDCONTINUE 11

#ifndef WM_HELP
#define WM_HELP 0x0053
#define HELPINFO_WINDOW 0x0001
#define HELPINFO_MENUITEM 0x0002
typedef struct tagHELPINFO {
    UINT cbSize;
    int iContextType;
    int iCtrlId;
    HANDLE hItemHandle;
    DWORD_PTR dwContextId;
    POINT MousePos;
} HELPINFO, *LPHELPINFO;
#endif

typedef void(CALLBACK* MSGBOXCALLBACK)(LPHELPINFO lpHelpInfo);
typedef struct tagMSGBOXPARAMSA {
    UINT cbSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpszText;
    LPCSTR lpszCaption;
    DWORD dwStyle;
    LPCSTR lpszIcon;
    DWORD_PTR dwContextHelpId;
    MSGBOXCALLBACK lpfnMsgBoxCallback;
    DWORD dwLanguageId;
} MSGBOXPARAMSA, *PMSGBOXPARAMSA, *LPMSGBOXPARAMSA;
typedef const MSGBOXPARAMSA* LPCMSGBOXPARAMSA;

// Returns the answer (an ID value), or 0 to let the box take its normal course.
typedef int (*MARVANE_MESSAGEBOX_HANDLER)(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType,
                                          void* context);
// A display-backed box, installed by the window system; null while headless.
typedef int (*MARVANE_MESSAGEBOX_PRESENTER)(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);

extern "C" {
MARVANE_API int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
// A box of MessageBoxA with more: MB_USERICON shows the icon lpszIcon of hInstance's resources,
// MB_HELP adds a Help button whose presses call lpfnMsgBoxCallback (or send WM_HELP to the
// owner) with dwContextHelpId. dwLanguageId is ignored: buttons are in the system's language.
// 0 with ERROR_INVALID_PARAMETER for a null lpMbp or a cbSize other than sizeof(MSGBOXPARAMSA).
MARVANE_API int WINAPI MessageBoxIndirectA(const MSGBOXPARAMSA* lpMbp);
MARVANE_API int WINAPI MessageBeep(UINT uType);
MARVANE_API void MarvaneSetMessageBoxHandler(MARVANE_MESSAGEBOX_HANDLER handler, void* context);
MARVANE_API void MarvaneSetMessageBoxPresenter(MARVANE_MESSAGEBOX_PRESENTER presenter);
// The window system's modal box, as shown on a display; installed with
// MarvaneSetMessageBoxPresenter it shows real boxes headless too.
MARVANE_API int WINAPI MarvaneMessageBoxWindow(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption,
                                               UINT uType);
// The answer a box of this type gives by default (its default button).
MARVANE_API int MarvaneMessageBoxDefaultAnswer(UINT uType);
}
