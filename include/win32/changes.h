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

extern "C" {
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
