#pragma once
// The shell's folder picker: SHBrowseForFolderA shows the folders as a tree and gives the chosen
// one as an item identifier list (in task memory: CoTaskMemFree or ILFree), which
// SHGetPathFromIDListA turns into a path in this platform's form.
#include "win32/types.h"
#include "win32/user.h"

#pragma pack(push, 1)
typedef struct _SHITEMID {
    WORD cb; // the size of the identifier, cb included; 0 ends a list
    BYTE abID[1];
} SHITEMID;
// Lists made here hold one identifier: the folder's path with its terminator.
struct _ITEMIDLIST {
    SHITEMID mkid;
};
#pragma pack(pop)
typedef struct _ITEMIDLIST ITEMIDLIST;
typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
typedef ITEMIDLIST* PIDLIST_ABSOLUTE;
typedef const ITEMIDLIST* PCIDLIST_ABSOLUTE;

typedef int(CALLBACK* BFFCALLBACK)(HWND hwnd, UINT uMsg, LPARAM lParam, LPARAM lpData);

#define BIF_RETURNONLYFSDIRS 0x00000001
#define BIF_DONTGOBELOWDOMAIN 0x00000002
#define BIF_STATUSTEXT 0x00000004
#define BIF_EDITBOX 0x00000010
#define BIF_NEWDIALOGSTYLE 0x00000040
#define BIF_USENEWUI (BIF_NEWDIALOGSTYLE | BIF_EDITBOX)

// Messages to the callback, and from it to the dialog.
#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
#define BFFM_SETSTATUSTEXTA (WM_USER + 100)
#define BFFM_ENABLEOK (WM_USER + 101)
#define BFFM_SETSELECTIONA (WM_USER + 102)
#define BFFM_SETSELECTION BFFM_SETSELECTIONA

#define MARVANE_BFF_TREE 0x3741
#define MARVANE_BFF_STATUS 0x3743

typedef struct _browseinfoA {
    HWND hwndOwner;
    PCIDLIST_ABSOLUTE pidlRoot; // the tree's top folder; null for the file system's root
    LPSTR pszDisplayName;       // out: the chosen folder's name (MAX_PATH bytes)
    LPCSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
} BROWSEINFOA, *LPBROWSEINFOA;

extern "C" {
// The chosen folder, or null on cancel.
MARVANE_API PIDLIST_ABSOLUTE WINAPI SHBrowseForFolderA(LPBROWSEINFOA lpbi);
// pszPath gets the path (MAX_PATH bytes); FALSE for a list that names no folder or file.
MARVANE_API BOOL WINAPI SHGetPathFromIDListA(PCIDLIST_ABSOLUTE pidl, LPSTR pszPath);
// A list for an existing path, or null.
MARVANE_API PIDLIST_ABSOLUTE WINAPI ILCreateFromPathA(LPCSTR pszPath);
MARVANE_API void WINAPI ILFree(PIDLIST_ABSOLUTE pidl);
}
