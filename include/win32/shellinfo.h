#pragma once
// The shell's view of files, folders and drive roots: display names, type names, attributes and
// icons from a process-wide system image list fed by the desktop's icon theme.
#include "win32/errors.h"
#include "win32/gdi.h"
#include "win32/imagelist.h"
#include "win32/types.h"

#define SHGFI_LARGEICON 0x000000000
#define SHGFI_SMALLICON 0x000000001
#define SHGFI_OPENICON 0x000000002
#define SHGFI_SHELLICONSIZE 0x000000004
#define SHGFI_PIDL 0x000000008
#define SHGFI_USEFILEATTRIBUTES 0x000000010
#define SHGFI_ADDOVERLAYS 0x000000020
#define SHGFI_OVERLAYINDEX 0x000000040
#define SHGFI_ICON 0x000000100
#define SHGFI_DISPLAYNAME 0x000000200
#define SHGFI_TYPENAME 0x000000400
#define SHGFI_ATTRIBUTES 0x000000800
#define SHGFI_ICONLOCATION 0x000001000
#define SHGFI_EXETYPE 0x000002000
#define SHGFI_SYSICONINDEX 0x000004000
#define SHGFI_LINKOVERLAY 0x000008000
#define SHGFI_SELECTED 0x000010000
#define SHGFI_ATTR_SPECIFIED 0x000020000

#define SFGAO_CANCOPY 0x00000001L
#define SFGAO_CANMOVE 0x00000002L
#define SFGAO_CANLINK 0x00000004L
#define SFGAO_STORAGE 0x00000008L
#define SFGAO_CANRENAME 0x00000010L
#define SFGAO_CANDELETE 0x00000020L
#define SFGAO_HASPROPSHEET 0x00000040L
#define SFGAO_LINK 0x00010000L
#define SFGAO_SHARE 0x00020000L
#define SFGAO_READONLY 0x00040000L
#define SFGAO_HIDDEN 0x00080000L
#define SFGAO_STREAM 0x00400000L
#define SFGAO_STORAGEANCESTOR 0x00800000L
#define SFGAO_REMOVABLE 0x02000000L
#define SFGAO_FILESYSANCESTOR 0x10000000L
#define SFGAO_FOLDER 0x20000000L
#define SFGAO_FILESYSTEM 0x40000000L
#define SFGAO_HASSUBFOLDER 0x80000000L

typedef struct _SHFILEINFOA {
    HICON hIcon;        // SHGFI_ICON: a new icon, for the caller to destroy
    int iIcon;          // index in the system image list
    DWORD dwAttributes; // SHGFI_ATTRIBUTES: SFGAO_* flags
    CHAR szDisplayName[MAX_PATH];
    CHAR szTypeName[80];
} SHFILEINFOA, *LPSHFILEINFOA;
typedef SHFILEINFOA SHFILEINFO;

extern "C" {
// Information on a file, a folder or a drive root (X:\). pszPath may use either separator and
// may be a host path. Returns 0 and writes nothing when the path does not exist (unless
// SHGFI_USEFILEATTRIBUTES, which takes dwFileAttributes instead of asking the file system);
// with SHGFI_SYSICONINDEX the system image list of the asked size, else non-zero.
MARVANE_API DWORD_PTR WINAPI SHGetFileInfoA(LPCSTR pszPath, DWORD dwFileAttributes,
                                            SHFILEINFOA* psfi, UINT cbFileInfo, UINT uFlags);

// The system image lists (16 x 16 and 32 x 32, 32 bits with alpha), shared by the whole
// process; the caller does not destroy them.
MARVANE_API HIMAGELIST WINAPI MarvaneGetSystemImageList(BOOL bSmall);

// The PNG file of a named icon (freedesktop icon names) at a size in pixels in the desktop's
// icon theme: the theme named by MARVANE_ICON_THEME, else the one the desktop settings name,
// else Adwaita, then what it inherits, Adwaita and hicolor, then the pixmaps folder. Returns the
// length written, 0 when there is none, or the size needed when cch is too small.
MARVANE_API DWORD WINAPI MarvaneLookupIconA(LPCSTR pszName, int nSize, LPSTR pszPath, DWORD cch);

// The shell's form of a host path: X:\... for the drive whose folder holds it (the deepest
// drive folder wins; C: is the host root). Returns the length written, 0 when no drive holds
// the path or the buffer is too small (ERROR_INSUFFICIENT_BUFFER).
MARVANE_API DWORD WINAPI MarvaneShellPathFromHostA(LPCSTR pszHostPath, LPSTR pszPath, DWORD cch);
}

#define SHGetFileInfo SHGetFileInfoA
