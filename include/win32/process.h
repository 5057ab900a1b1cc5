#pragma once
// The current process and thread, environment, computer and user names.
#include "win32/types.h"

#define MAX_COMPUTERNAME_LENGTH 15
#define UNLEN 256

extern "C" {
MARVANE_API DWORD WINAPI GetCurrentThreadId(void);
MARVANE_API DWORD WINAPI GetCurrentProcessId(void);
// Pseudo handles: (HANDLE)-1 for the process, (HANDLE)-2 for the thread.
MARVANE_API HANDLE WINAPI GetCurrentProcess(void);
MARVANE_API HANDLE WINAPI GetCurrentThread(void);
MARVANE_API DWORD WINAPI GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize);
MARVANE_API BOOL WINAPI SetEnvironmentVariableA(LPCSTR lpName, LPCSTR lpValue);
// The host name up to its first dot.
MARVANE_API BOOL WINAPI GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize);
// The login name of the effective user.
MARVANE_API BOOL WINAPI GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer);
// Runs static destructors and ends the process with the code.
[[noreturn]] MARVANE_API void WINAPI ExitProcess(UINT uExitCode);
}
