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

// ChooseFontA
#define CF_SCREENFONTS 0x00000001
#define CF_PRINTERFONTS 0x00000002
#define CF_BOTH (CF_SCREENFONTS | CF_PRINTERFONTS)
#define CF_SHOWHELP 0x00000004
#define CF_ENABLEHOOK 0x00000008
#define CF_ENABLETEMPLATE 0x00000010
#define CF_ENABLETEMPLATEHANDLE 0x00000020
#define CF_INITTOLOGFONTSTRUCT 0x00000040
#define CF_USESTYLE 0x00000080
#define CF_EFFECTS 0x00000100
#define CF_APPLY 0x00000200
#define CF_ANSIONLY 0x00000400
#define CF_SCRIPTSONLY CF_ANSIONLY
#define CF_NOVECTORFONTS 0x00000800
#define CF_NOOEMFONTS CF_NOVECTORFONTS
#define CF_NOSIMULATIONS 0x00001000
#define CF_LIMITSIZE 0x00002000
#define CF_FIXEDPITCHONLY 0x00004000
#define CF_WYSIWYG 0x00008000
#define CF_FORCEFONTEXIST 0x00010000
#define CF_SCALABLEONLY 0x00020000
#define CF_TTONLY 0x00040000
#define CF_NOFACESEL 0x00080000
#define CF_NOSTYLESEL 0x00100000
#define CF_NOSIZESEL 0x00200000
#define CF_SELECTSCRIPT 0x00400000
#define CF_NOSCRIPTSEL 0x00800000
#define CF_NOVERTFONTS 0x01000000

// CHOOSEFONTA::nFontType
#define SIMULATED_FONTTYPE 0x8000
#define PRINTER_FONTTYPE 0x4000
#define SCREEN_FONTTYPE 0x2000
#define BOLD_FONTTYPE 0x0100
#define ITALIC_FONTTYPE 0x0200
#define REGULAR_FONTTYPE 0x0400

// The font dialog's current logical font into the LOGFONTA that lParam points at.
#define WM_CHOOSEFONT_GETLOGFONT (WM_USER + 1)

#define CDERR_NOHOOK 0x000B
#define CFERR_NOFONTS 0x2001
#define CFERR_MAXLESSTHANMIN 0x2002

// Control identifiers of the font dialog.
#define MARVANE_CF_FACE 0x0470
#define MARVANE_CF_STYLE 0x0471
#define MARVANE_CF_SIZE 0x0472
#define MARVANE_CF_COLOR 0x0473
#define MARVANE_CF_SCRIPT 0x0474
#define MARVANE_CF_FACE_EDIT 0x0480
#define MARVANE_CF_STYLE_EDIT 0x0481
#define MARVANE_CF_SIZE_EDIT 0x0482
#define MARVANE_CF_STRIKEOUT 0x0410
#define MARVANE_CF_UNDERLINE 0x0411
#define MARVANE_CF_SAMPLE 0x0444

typedef UINT_PTR(CALLBACK* LPCFHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagCHOOSEFONTA {
    DWORD lStructSize;
    HWND hwndOwner;
    HDC hDC;
    struct tagLOGFONTA* lpLogFont; // in with CF_INITTOLOGFONTSTRUCT, out
    INT iPointSize;                // out: tenths of a point
    DWORD Flags;
    COLORREF rgbColors; // in and out with CF_EFFECTS
    LPARAM lCustData;
    LPCFHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
    HINSTANCE hInstance;
    LPSTR lpszStyle; // with CF_USESTYLE: in and out (LF_FACESIZE bytes)
    WORD nFontType;
    WORD ___MISSING_ALIGNMENT__;
    INT nSizeMin; // points, with CF_LIMITSIZE
    INT nSizeMax;
} CHOOSEFONTA, *LPCHOOSEFONTA;

extern "C" {
// The colour dialog: 48 basic colours, the 16 custom ones, and the red, green and blue values
// of a colour to add to the custom ones (not with CC_PREVENTFULLOPEN).
MARVANE_API BOOL WINAPI ChooseColorA(LPCHOOSECOLORA lpcc);
// The font dialog: face, style and size lists over the enumerated faces, the effects (with
// CF_EFFECTS) and a sample; FALSE on cancel (CommDlgExtendedError 0) or failure (its code).
MARVANE_API BOOL WINAPI ChooseFontA(LPCHOOSEFONTA lpcf);
// Modal file dialogs; FALSE on cancel (CommDlgExtendedError 0) or failure (its code).
MARVANE_API BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA lpofn);
MARVANE_API BOOL WINAPI GetSaveFileNameA(LPOPENFILENAMEA lpofn);
// The calling thread's last common-dialog error.
MARVANE_API DWORD WINAPI CommDlgExtendedError(void);
}
