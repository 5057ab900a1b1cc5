#pragma once
// Copying, moving, renaming and deleting files and folders through the shell.
//
// The source and destination lists are sequences of names, each ended by a 0, the whole list
// ended by a second 0. A source's last component may hold the wildcards * and ?. Folders are
// copied, moved and deleted with everything they hold; a folder copied or moved onto an existing
// folder is merged into it. FOF_ALLOWUNDO on a delete moves the items to the desktop's trash
// (the freedesktop.org trash of the user's data folder, or of the item's own file system) where
// they can be restored; an item that cannot go there is left in place and the operation fails.
// Questions (replacing a file, deleting, creating a folder) and errors are shown in message
// boxes unless the flags say otherwise. There is no progress window.
//
// The result is 0 on success, else a Win32 error code (ERROR_FILE_NOT_FOUND for a missing
// source, ERROR_CANCELLED when the user stopped the operation, the failing call's code) or one of
// the DE_ codes below for a request that cannot be carried out as asked.
#include "win32/types.h"

#define FO_MOVE 0x0001
#define FO_COPY 0x0002
#define FO_DELETE 0x0003
#define FO_RENAME 0x0004

#define FOF_MULTIDESTFILES 0x0001
#define FOF_CONFIRMMOUSE 0x0002
#define FOF_SILENT 0x0004
#define FOF_RENAMEONCOLLISION 0x0008
#define FOF_NOCONFIRMATION 0x0010
#define FOF_WANTMAPPINGHANDLE 0x0020
#define FOF_ALLOWUNDO 0x0040
#define FOF_FILESONLY 0x0080
#define FOF_SIMPLEPROGRESS 0x0100
#define FOF_NOCONFIRMMKDIR 0x0200
#define FOF_NOERRORUI 0x0400
#define FOF_NOCOPYSECURITYATTRIBS 0x0800
#define FOF_NORECURSION 0x1000
#define FOF_NO_CONNECTED_ELEMENTS 0x2000
#define FOF_WANTNUKEWARNING 0x4000
#define FOF_NORECURSEREPARSE 0x8000
#define FOF_NO_UI (FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_NOCONFIRMMKDIR)

#define DE_SAMEFILE 0x71
#define DE_MANYSRC1DEST 0x72
#define DE_DIFFDIR 0x73
#define DE_ROOTDIR 0x74
#define DE_OPCANCELLED 0x75
#define DE_DESTSUBTREE 0x76
#define DE_ACCESSDENIEDSRC 0x78
#define DE_PATHTOODEEP 0x79
#define DE_MANYDEST 0x7A
#define DE_INVALIDFILES 0x7C
#define DE_DESTSAMETREE 0x7D
#define DE_FLDDESTISFILE 0x7E
#define DE_FILEDESTISFLD 0x80
#define DE_FILENAMETOOLONG 0x81
#define DE_ERROR_MAX 0xB7

typedef WORD FILEOP_FLAGS;

typedef struct _SHFILEOPSTRUCTA {
    HWND hwnd;                  // owner of the question and error boxes
    UINT wFunc;                 // FO_
    LPCSTR pFrom;               // list of sources
    LPCSTR pTo;                 // list of destinations (FO_COPY, FO_MOVE, FO_RENAME)
    FILEOP_FLAGS fFlags;        // FOF_
    BOOL fAnyOperationsAborted; // set when an item was skipped or the operation stopped
    LPVOID hNameMappings;       // FOF_WANTMAPPINGHANDLE: the names given on collision
    LPCSTR lpszProgressTitle;
} SHFILEOPSTRUCTA, *LPSHFILEOPSTRUCTA;

// One renamed item of a FOF_RENAMEONCOLLISION operation.
typedef struct _SHNAMEMAPPINGA {
    LPSTR pszOldPath;
    LPSTR pszNewPath;
    int cchOldPath;
    int cchNewPath;
} SHNAMEMAPPINGA, *LPSHNAMEMAPPINGA;

// What hNameMappings points to.
typedef struct _HANDLETOMAPPINGS {
    UINT uNumberOfMappings;
    LPSHNAMEMAPPINGA lpSHNameMapping;
} HANDLETOMAPPINGS, *LPHANDLETOMAPPINGS;

extern "C" {
MARVANE_API int WINAPI SHFileOperationA(LPSHFILEOPSTRUCTA lpFileOp);
MARVANE_API void WINAPI SHFreeNameMappings(HANDLE hNameMappings);
}
