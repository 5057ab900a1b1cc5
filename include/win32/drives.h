#pragma once
// Drives: the mapped drive letters, their type, space and volume information.
#include "win32/errors.h"
#include "win32/types.h"

#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6

#define FILE_CASE_SENSITIVE_SEARCH 0x00000001
#define FILE_CASE_PRESERVED_NAMES 0x00000002
#define FILE_UNICODE_ON_DISK 0x00000004
#define FILE_PERSISTENT_ACLS 0x00000008
#define FILE_SUPPORTS_HARD_LINKS 0x00400000
#define FILE_READ_ONLY_VOLUME 0x00080000

#ifndef ERROR_DIR_NOT_ROOT
#define ERROR_DIR_NOT_ROOT 144L
#endif

extern "C" {
// One bit per mapped drive letter: bit 0 is A:, bit 2 is C:.
MARVANE_API DWORD WINAPI GetLogicalDrives(void);
// "A:\", "C:\", ... each ending with a zero, then a final zero. Returns the length written
// without the final zero, or the size needed (final zero included) when the buffer is too small.
MARVANE_API DWORD WINAPI GetLogicalDriveStringsA(DWORD nBufferLength, LPSTR lpBuffer);
// The type of the drive or share whose root is given (null: the current directory's).
MARVANE_API UINT WINAPI GetDriveTypeA(LPCSTR lpRootPathName);
MARVANE_API BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR lpDirectoryName,
                                            PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                                            PULARGE_INTEGER lpTotalNumberOfBytes,
                                            PULARGE_INTEGER lpTotalNumberOfFreeBytes);
// The root must end with a separator (C:\, \\server\share\); null: the current directory's.
// Each name buffer holds at most MAX_PATH + 1 characters.
MARVANE_API BOOL WINAPI GetVolumeInformationA(LPCSTR lpRootPathName, LPSTR lpVolumeNameBuffer,
                                              DWORD nVolumeNameSize, LPDWORD lpVolumeSerialNumber,
                                              LPDWORD lpMaximumComponentLength,
                                              LPDWORD lpFileSystemFlags,
                                              LPSTR lpFileSystemNameBuffer,
                                              DWORD nFileSystemNameSize);

// Identity of what a path leads to (its device and file numbers, symbolic links followed): two
// paths name the same file or folder when both numbers match. *lpIsLink tells whether the path
// itself is a symbolic link. Any output may be null.
MARVANE_API BOOL WINAPI MarvaneGetFileIdentityA(LPCSTR lpFileName, PULARGE_INTEGER lpVolume,
                                                PULARGE_INTEGER lpIndex, LPBOOL lpIsLink);
}
