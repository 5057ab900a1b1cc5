#pragma once
// Common dialogs: choosing a file to open or save. Paths are given and returned in this
// platform's form ('/' separated).
#include "win32/types.h"
#include "win32/print.h"

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_SHOWHELP 0x00000010
#define OFN_NOVALIDATE 0x00000100
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_EXTENSIONDIFFERENT 0x00000400
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_EXPLORER 0x00080000
#define OFN_NODEREFERENCELINKS 0x00100000
#define OFN_ENABLESIZING 0x00800000
#define OFN_FORCESHOWHIDDEN 0x10000000

// CommDlgExtendedError
#define CDERR_DIALOGFAILURE 0xFFFF
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define CDERR_MEMALLOCFAILURE 0x0009
#define FNERR_SUBCLASSFAILURE 0x3001
#define FNERR_INVALIDFILENAME 0x3002
#define FNERR_BUFFERTOOSMALL 0x3003

// Control identifiers of the file dialog.
#define MARVANE_OFN_LIST 0x0460
#define MARVANE_OFN_LOOKIN 0x0471
#define MARVANE_OFN_FILTER 0x0470
#define MARVANE_OFN_NAME 0x047C
#define MARVANE_OFN_UP 0x0480

typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagOFNA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter; // "Description\0*.bmp;*.dib\0...\0\0"
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex; // 1-based
    LPSTR lpstrFile;    // in: initial name or path; out: the path (or folder\0name\0name\0\0)
    DWORD nMaxFile;
    LPSTR lpstrFileTitle; // out: the name alone
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
} OPENFILENAMEA, *LPOPENFILENAMEA;

// ChooseColorA
#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_PREVENTFULLOPEN 0x00000004
#define CC_SHOWHELP 0x00000008
#define CC_SOLIDCOLOR 0x00000080
#define CC_ANYCOLOR 0x00000100

// Control identifiers of the colour dialog.
#define MARVANE_CC_BASIC 0x02D0
#define MARVANE_CC_CUSTOM 0x02D1
#define MARVANE_CC_RED 0x02C2
#define MARVANE_CC_GREEN 0x02C3
#define MARVANE_CC_BLUE 0x02C4
#define MARVANE_CC_ADD 0x02C8

typedef UINT_PTR(CALLBACK* LPCCHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagCHOOSECOLORA {
    DWORD lStructSize;
    HWND hwndOwner;
    HWND hInstance;
    COLORREF rgbResult;     // in with CC_RGBINIT, out
    COLORREF* lpCustColors; // 16 colours, read and written
    DWORD Flags;
    LPARAM lCustData;
    LPCCHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
} CHOOSECOLORA, *LPCHOOSECOLORA;

extern "C" {
// The colour dialog: 48 basic colours, the 16 custom ones, and the red, green and blue values
// of a colour to add to the custom ones (not with CC_PREVENTFULLOPEN).
MARVANE_API BOOL WINAPI ChooseColorA(LPCHOOSECOLORA lpcc);
// Modal file dialogs; FALSE on cancel (CommDlgExtendedError 0) or failure (its code).
MARVANE_API BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA lpofn);
MARVANE_API BOOL WINAPI GetSaveFileNameA(LPOPENFILENAMEA lpofn);
// The calling thread's last common-dialog error.
MARVANE_API DWORD WINAPI CommDlgExtendedError(void);
}
