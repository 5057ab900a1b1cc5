#pragma once
// Opening documents, folders and addresses, and running programs through the shell.
//
// "open" (or no verb) of an address (scheme:...), a document or a folder hands it to the
// desktop's default application through xdg-open, found on PATH; "explore" opens a folder the
// same way. A file the user may run is started directly with the parameters split by Windows'
// command-line rules. No shell ever interprets the names or the parameters. Other verbs
// ("edit", "print", ...) have no handler here and give SE_ERR_NOASSOC.
#include "win32/process.h"
#include "win32/registry.h"
#include "win32/types.h"

#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_SHARE 26
#define SE_ERR_ASSOCINCOMPLETE 27
#define SE_ERR_DDETIMEOUT 28
#define SE_ERR_DDEFAIL 29
#define SE_ERR_DDEBUSY 30
#define SE_ERR_NOASSOC 31
#define SE_ERR_DLLNOTFOUND 32

#define SEE_MASK_DEFAULT 0x00000000
#define SEE_MASK_CLASSNAME 0x00000001
#define SEE_MASK_NOCLOSEPROCESS 0x00000040
#define SEE_MASK_FLAG_DDEWAIT 0x00000100
#define SEE_MASK_NOASYNC 0x00000100
#define SEE_MASK_DOENVSUBST 0x00000200
#define SEE_MASK_FLAG_NO_UI 0x00000400
#define SEE_MASK_UNICODE 0x00004000
#define SEE_MASK_NO_CONSOLE 0x00008000
#define SEE_MASK_WAITFORINPUTIDLE 0x02000000

typedef struct _SHELLEXECUTEINFOA {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCSTR lpVerb;
    LPCSTR lpFile;
    LPCSTR lpParameters;
    LPCSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp; // > 32 on success, else an SE_ERR_ code
    void* lpIDList;
    LPCSTR lpClass;
    HKEY hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;
    HANDLE hProcess; // with SEE_MASK_NOCLOSEPROCESS: the started process, null if none
} SHELLEXECUTEINFOA, *LPSHELLEXECUTEINFOA;

extern "C" {
// Returns a value greater than 32 on success, else an SE_ERR_ code (0 for a null file).
MARVANE_API HINSTANCE WINAPI ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile,
                                           LPCSTR lpParameters, LPCSTR lpDirectory, INT nShowCmd);
MARVANE_API BOOL WINAPI ShellExecuteExA(SHELLEXECUTEINFOA* pExecInfo);
}

extern "C" {
// Icons of a file: an .ico file holds one icon; a module (a library with compiled resources)
// holds its icon groups, counted in the order of its resource directory (named groups first).
// nIconIndex -1 with no arrays: the number of icons. Otherwise up to nIcons icons from
// nIconIndex on (for a negative index, from the group whose identifier is its absolute value),
// in the large (SM_CXICON) and small (SM_CXSMICON) sizes asked for; the count extracted, 0 for a
// file that is neither. The caller destroys the icons.
MARVANE_API UINT WINAPI ExtractIconExA(LPCSTR lpszFile, int nIconIndex, HICON* phiconLarge,
                                       HICON* phiconSmall, UINT nIcons);
// The large icon at nIconIndex, or for nIconIndex (UINT)-1 the number of icons as a handle value.
MARVANE_API HICON WINAPI ExtractIconA(HINSTANCE hInst, LPCSTR pszExeFileName, UINT nIconIndex);
}

#define ShellExecute ShellExecuteA
#define ShellExecuteEx ShellExecuteExA
#define SHELLEXECUTEINFO SHELLEXECUTEINFOA
#define LPSHELLEXECUTEINFO LPSHELLEXECUTEINFOA
