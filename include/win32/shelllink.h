#pragma once
// The shell-link component: IShellLinkA and IPersistFile of CLSID_ShellLink.
//
// A file name ending in ".desktop" (any case) is a freedesktop desktop entry; every other name
// is a shortcut file in the Windows binary format.
#include "win32/com.h"
#include "win32/types.h"

// The find record comes with the file services when they are present.
#if __has_include("win32/files.h")
#include "win32/files.h"
#else
typedef struct _WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *PWIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;
#endif

// GetPath flags.
#define SLGP_SHORTPATH 0x1
#define SLGP_UNCPRIORITY 0x2
#define SLGP_RAWPATH 0x4

// Resolve flags.
#define SLR_NO_UI 0x0001
#define SLR_UPDATE 0x0004

// Hot key modifiers (high byte of the hot key word).
#ifndef HOTKEYF_SHIFT
#define HOTKEYF_SHIFT 0x01
#define HOTKEYF_CONTROL 0x02
#define HOTKEYF_ALT 0x04
#define HOTKEYF_EXT 0x08
#endif

// Show commands a shortcut keeps.
#ifndef SW_SHOWNORMAL
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10
#endif

// Item identifier lists are not kept by this component (see GetIDList).
typedef struct _ITEMIDLIST ITEMIDLIST;
typedef ITEMIDLIST* PIDLIST_ABSOLUTE;
typedef const ITEMIDLIST* PCIDLIST_ABSOLUTE;

struct IPersist : public IUnknown {
    STDMETHOD(GetClassID)(CLSID* pClassID) PURE;
};

struct IPersistFile : public IPersist {
    // S_OK when the object changed since it was last saved or loaded, else S_FALSE.
    STDMETHOD(IsDirty)() PURE;
    // Reads the file; on failure the object keeps its previous settings.
    STDMETHOD(Load)(LPCOLESTR pszFileName, DWORD dwMode) PURE;
    // Writes the file (null: the current file); fRemember makes it the current file.
    STDMETHOD(Save)(LPCOLESTR pszFileName, BOOL fRemember) PURE;
    STDMETHOD(SaveCompleted)(LPCOLESTR pszFileName) PURE;
    // The current file in task memory (CoTaskMemFree), or S_FALSE and null without one.
    STDMETHOD(GetCurFile)(LPOLESTR* ppszFileName) PURE;
};
typedef IPersistFile* LPPERSISTFILE;

struct IShellLinkA : public IUnknown {
    // The target; S_FALSE and an empty text when there is none. Text longer than the buffer
    // is cut. pfd, when not null, gets the target's attributes, times, size and name as saved.
    STDMETHOD(GetPath)(LPSTR pszFile, int cch, WIN32_FIND_DATAA* pfd, DWORD fFlags) PURE;
    // Identifier lists are not supported: E_NOTIMPL.
    STDMETHOD(GetIDList)(PIDLIST_ABSOLUTE* ppidl) PURE;
    STDMETHOD(SetIDList)(PCIDLIST_ABSOLUTE pidl) PURE;
    STDMETHOD(GetDescription)(LPSTR pszName, int cch) PURE;
    STDMETHOD(SetDescription)(LPCSTR pszName) PURE;
    STDMETHOD(GetWorkingDirectory)(LPSTR pszDir, int cch) PURE;
    STDMETHOD(SetWorkingDirectory)(LPCSTR pszDir) PURE;
    STDMETHOD(GetArguments)(LPSTR pszArgs, int cch) PURE;
    STDMETHOD(SetArguments)(LPCSTR pszArgs) PURE;
    STDMETHOD(GetHotkey)(WORD* pwHotkey) PURE;
    STDMETHOD(SetHotkey)(WORD wHotkey) PURE;
    STDMETHOD(GetShowCmd)(int* piShowCmd) PURE;
    STDMETHOD(SetShowCmd)(int iShowCmd) PURE;
    STDMETHOD(GetIconLocation)(LPSTR pszIconPath, int cch, int* piIcon) PURE;
    STDMETHOD(SetIconLocation)(LPCSTR pszIconPath, int iIcon) PURE;
    STDMETHOD(SetRelativePath)(LPCSTR pszPathRel, DWORD dwReserved) PURE;
    // S_OK when the target exists, else the Win32 error as an HRESULT.
    STDMETHOD(Resolve)(HWND hwnd, DWORD fFlags) PURE;
    STDMETHOD(SetPath)(LPCSTR pszFile) PURE;
};
typedef IShellLinkA* LPSHELLLINKA;
