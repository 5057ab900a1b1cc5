#pragma once
// Change notifications on folders: a handle that waits take, signalled when something the
// filter names changes in the folder (or below it), and re-armed by FindNextChangeNotification.
// Built on inotify; a watched subtree follows folders made in it after the call.
#include "win32/files.h"
#include "win32/sync.h"

#define FILE_NOTIFY_CHANGE_FILE_NAME 0x00000001
#define FILE_NOTIFY_CHANGE_DIR_NAME 0x00000002
#define FILE_NOTIFY_CHANGE_ATTRIBUTES 0x00000004
#define FILE_NOTIFY_CHANGE_SIZE 0x00000008
#define FILE_NOTIFY_CHANGE_LAST_WRITE 0x00000010
#define FILE_NOTIFY_CHANGE_LAST_ACCESS 0x00000020
#define FILE_NOTIFY_CHANGE_CREATION 0x00000040
#define FILE_NOTIFY_CHANGE_SECURITY 0x00000100

#define FILE_LIST_DIRECTORY 0x0001

#define FILE_ACTION_ADDED 0x00000001
#define FILE_ACTION_REMOVED 0x00000002
#define FILE_ACTION_MODIFIED 0x00000003
#define FILE_ACTION_RENAMED_OLD_NAME 0x00000004
#define FILE_ACTION_RENAMED_NEW_NAME 0x00000005

// One change of ReadDirectoryChangesW: the name (FileNameLength bytes, no terminating zero) is
// relative to the watched folder, '\\' between its parts. NextEntryOffset is 0 on the last.
typedef struct _FILE_NOTIFY_INFORMATION {
    DWORD NextEntryOffset;
    DWORD Action;
    DWORD FileNameLength;
    WCHAR FileName[1];
} FILE_NOTIFY_INFORMATION, *PFILE_NOTIFY_INFORMATION;

typedef void(WINAPI* LPOVERLAPPED_COMPLETION_ROUTINE)(DWORD dwErrorCode,
                                                      DWORD dwNumberOfBytesTransfered,
                                                      LPOVERLAPPED lpOverlapped);

extern "C" {
// The changes in a folder opened by CreateFileA with FILE_FLAG_BACKUP_SEMANTICS. Watching
// starts with the first call on the handle, whose filter and subtree choice hold from then on;
// changes are kept between calls up to the first call's buffer size. When they do not fit (or
// were too many to keep) the call succeeds with no bytes and ERROR_NOTIFY_ENUM_DIR. With an
// OVERLAPPED record the call returns ERROR_IO_PENDING until a change comes. There are no
// asynchronous procedure calls: a completion routine is refused (ERROR_NOT_SUPPORTED).
MARVANE_API BOOL WINAPI ReadDirectoryChangesW(HANDLE hDirectory, LPVOID lpBuffer,
                                              DWORD nBufferLength, BOOL bWatchSubtree,
                                              DWORD dwNotifyFilter, LPDWORD lpBytesReturned,
                                              LPOVERLAPPED lpOverlapped,
                                              LPOVERLAPPED_COMPLETION_ROUTINE lpCompletionRoutine);
// INVALID_HANDLE_VALUE on failure (ERROR_PATH_NOT_FOUND, ERROR_DIRECTORY for a file,
// ERROR_INVALID_PARAMETER for an empty filter, ERROR_TOO_MANY_OPEN_FILES past the watch limit).
MARVANE_API HANDLE WINAPI FindFirstChangeNotificationA(LPCSTR lpPathName, BOOL bWatchSubtree,
                                                       DWORD dwNotifyFilter);
MARVANE_API BOOL WINAPI FindNextChangeNotification(HANDLE hChangeHandle);
MARVANE_API BOOL WINAPI FindCloseChangeNotification(HANDLE hChangeHandle);
// There are no asynchronous procedure calls: alertable waits are ordinary waits.
MARVANE_API DWORD WINAPI WaitForSingleObjectEx(HANDLE hHandle, DWORD dwMilliseconds,
                                               BOOL bAlertable);
}

#define FindFirstChangeNotification FindFirstChangeNotificationA
