#pragma once
// Standard handles, anonymous pipes, file mappings, module loading with flags, the error mode,
// SearchPathA and the packed version number.
#include "win32/files.h"
#include "win32/modules.h"
#include "win32/types.h"

#define STD_INPUT_HANDLE ((DWORD)-10)
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define STD_ERROR_HANDLE ((DWORD)-12)

#define FILE_MAP_COPY 0x0001
#define FILE_MAP_WRITE 0x0002
#define FILE_MAP_READ 0x0004
#define FILE_MAP_ALL_ACCESS 0x000F001F
#define FILE_MAP_EXECUTE 0x0020
#define SEC_COMMIT 0x08000000

#define DONT_RESOLVE_DLL_REFERENCES 0x00000001
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008
#define LOAD_IGNORE_CODE_AUTHZ_LEVEL 0x00000010
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100
#define LOAD_LIBRARY_SEARCH_APPLICATION_DIR 0x00000200
#define LOAD_LIBRARY_SEARCH_USER_DIRS 0x00000400
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000

typedef PVOID DLL_DIRECTORY_COOKIE;
typedef PVOID* PDLL_DIRECTORY_COOKIE;

#define SEM_FAILCRITICALERRORS 0x0001
#define SEM_NOGPFAULTERRORBOX 0x0002
#define SEM_NOALIGNMENTFAULTEXCEPT 0x0004
#define SEM_NOOPENFILEERRORBOX 0x8000

extern "C" {
// Handles over descriptors 0, 1 and 2 (the same handle on every call until SetStdHandle).
MARVANE_API HANDLE WINAPI GetStdHandle(DWORD nStdHandle);
MARVANE_API BOOL WINAPI SetStdHandle(DWORD nStdHandle, HANDLE hHandle);
// A pipe: ReadFile on the read end waits for data, returns what has arrived, and fails with
// ERROR_BROKEN_PIPE once every write end is closed. Handles are inherited by CreateProcessA's
// standard handles.
MARVANE_API BOOL WINAPI CreatePipe(PHANDLE hReadPipe, PHANDLE hWritePipe,
                                   LPSECURITY_ATTRIBUTES lpPipeAttributes, DWORD nSize);
// A mapping of a file (or, with INVALID_HANDLE_VALUE, of memory of its own); named mappings of
// memory are shared between processes of the same user. Views are mmap regions.
MARVANE_API HANDLE WINAPI CreateFileMappingA(HANDLE hFile,
                                             LPSECURITY_ATTRIBUTES lpFileMappingAttributes,
                                             DWORD flProtect, DWORD dwMaximumSizeHigh,
                                             DWORD dwMaximumSizeLow, LPCSTR lpName);
MARVANE_API HANDLE WINAPI OpenFileMappingA(DWORD dwDesiredAccess, BOOL bInheritHandle,
                                           LPCSTR lpName);
MARVANE_API LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess,
                                        DWORD dwFileOffsetHigh, DWORD dwFileOffsetLow,
                                        SIZE_T dwNumberOfBytesToMap);
MARVANE_API BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress);
MARVANE_API BOOL WINAPI FlushViewOfFile(LPCVOID lpBaseAddress, SIZE_T dwNumberOfBytesToFlush);
// The LOAD_LIBRARY_SEARCH_* flags choose the folders searched for a name without a full path,
// as SetDefaultDllDirectories does for every load; the flags that only change how Windows maps
// the module are accepted, and a module is always loaded as LoadLibraryA loads it, which also
// serves its resources. LOAD_WITH_ALTERED_SEARCH_PATH with a search flag, a name with a
// relative folder when search flags apply, or LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR alone for a name
// without a full path fail with ERROR_INVALID_PARAMETER.
MARVANE_API HMODULE WINAPI LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
// A folder searched after the program's own, before the system's libraries; while one is set
// (an empty one too) the current folder is not searched. NULL restores the standard order. A
// relative folder is taken from the current folder at the time of the call.
MARVANE_API BOOL WINAPI SetDllDirectoryA(LPCSTR lpPathName);
// The folder as SetDllDirectoryA was given it; the size needed with its 0 when the buffer is
// too small; 0 when none is set.
MARVANE_API DWORD WINAPI GetDllDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);
// Replaces the standard order, for the rest of the process, by the folders the
// LOAD_LIBRARY_SEARCH_* flags name: the program's folder, the folders of AddDllDirectory and
// SetDllDirectoryA, the system's libraries. The current folder is never searched then.
MARVANE_API BOOL WINAPI SetDefaultDllDirectories(DWORD DirectoryFlags);
// A folder for LOAD_LIBRARY_SEARCH_USER_DIRS: an absolute path ("." and ".." resolved); a
// relative one fails with ERROR_INVALID_PARAMETER. Folders are searched in the order added.
MARVANE_API DLL_DIRECTORY_COOKIE WINAPI AddDllDirectory(PCWSTR NewDirectory);
MARVANE_API BOOL WINAPI RemoveDllDirectory(DLL_DIRECTORY_COOKIE Cookie);
// Kept and given back; this platform shows no critical-error boxes either way.
MARVANE_API UINT WINAPI SetErrorMode(UINT uMode);
MARVANE_API UINT WINAPI GetErrorMode(void);
// Looks for a file in lpPath (folders separated by ';') or, when null, in the folder of this
// program, the current folder, the system folder and PATH. lpExtension is added to a name
// without one. Returns the length of the full path, or the size needed with its 0.
MARVANE_API DWORD WINAPI SearchPathA(LPCSTR lpPath, LPCSTR lpFileName, LPCSTR lpExtension,
                                     DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart);
// Windows 10's version packed as GetVersion packs it (build in the high word).
MARVANE_API DWORD WINAPI GetVersion(void);
}

#define CreateFileMapping CreateFileMappingA
#define OpenFileMapping OpenFileMappingA
#define LoadLibraryEx LoadLibraryExA
#define SearchPath SearchPathA
