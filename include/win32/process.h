#pragma once
// The current process and thread, environment, computer and user names.
#include "win32/types.h"

#define MAX_COMPUTERNAME_LENGTH 15

// Processes. Command lines follow Windows' rules: the program name ends at the first blank or,
// when it starts with a quote, at the next quote; arguments split at blanks outside quotes, 2n
// backslashes before a quote give n backslashes and the quote opens or closes quoting, 2n+1
// give n backslashes and a literal quote, "" inside quotes gives a quote. A program named
// without a folder is looked for in the folder of this program, the current folder, the system
// folder and the folders of PATH; a name ending in ".exe" that is not found is also tried without
// it. Children get argv as parsed (no shell ever runs).
#ifndef STILL_ACTIVE
#define STILL_ACTIVE 259u
#endif
#define PROCESS_TERMINATE 0x0001
#define PROCESS_QUERY_INFORMATION 0x0400
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000
#ifndef SYNCHRONIZE
#define SYNCHRONIZE 0x00100000u
#endif
#define PROCESS_ALL_ACCESS 0x001FFFFF
#define DEBUG_PROCESS 0x00000001
#ifndef CREATE_SUSPENDED
#define CREATE_SUSPENDED 0x00000004u
#endif
#define DETACHED_PROCESS 0x00000008
#define CREATE_NEW_CONSOLE 0x00000010
#define NORMAL_PRIORITY_CLASS 0x00000020
#define CREATE_NEW_PROCESS_GROUP 0x00000200
#define CREATE_UNICODE_ENVIRONMENT 0x00000400
#define CREATE_NO_WINDOW 0x08000000
#define STARTF_USESHOWWINDOW 0x00000001
#define STARTF_USESTDHANDLES 0x00000100

typedef struct _STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;

typedef struct _PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;

typedef struct _OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
} OSVERSIONINFOA, *POSVERSIONINFOA, *LPOSVERSIONINFOA;
typedef struct _OSVERSIONINFOEXA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
} OSVERSIONINFOEXA, *POSVERSIONINFOEXA, *LPOSVERSIONINFOEXA;
#define VER_PLATFORM_WIN32_NT 2
#define VER_NT_WORKSTATION 1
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

// Starts a program. Handles: the process handle is signalled when it ends; the thread handle
// (its main thread) likewise. CREATE_SUSPENDED and DEBUG_PROCESS are refused with
// ERROR_NOT_SUPPORTED; the console and window flags have nothing to act on and are accepted.
MARVANE_API BOOL WINAPI CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine,
                                       LPSECURITY_ATTRIBUTES lpProcessAttributes,
                                       LPSECURITY_ATTRIBUTES lpThreadAttributes,
                                       BOOL bInheritHandles, DWORD dwCreationFlags,
                                       LPVOID lpEnvironment, LPCSTR lpCurrentDirectory,
                                       LPSTARTUPINFOA lpStartupInfo,
                                       LPPROCESS_INFORMATION lpProcessInformation);
// A handle on a running process. Waiting works for any process; the exit code is known only
// for processes this one started: for others GetExitCodeProcess gives STILL_ACTIVE while they
// run and fails with ERROR_ACCESS_DENIED once they have ended.
MARVANE_API HANDLE WINAPI OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle,
                                      DWORD dwProcessId);
// STILL_ACTIVE while it runs; its exit status, the code given to TerminateProcess, or 128 plus
// the signal number for a process that a signal ended.
MARVANE_API BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
MARVANE_API BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode);
MARVANE_API DWORD WINAPI GetProcessId(HANDLE Process);
// This program's command line, its arguments quoted by the rules above.
MARVANE_API LPSTR WINAPI GetCommandLineA(void);
MARVANE_API LPWSTR WINAPI GetCommandLineW(void);
// Splits a command line by the rules above into one LocalAlloc block; free it with LocalFree.
// An empty command line gives this program's path.
MARVANE_API LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR lpCmdLine, int* pNumArgs);
// Replaces each %NAME% by the variable's value (names without regard to case); unknown names
// stay. Returns the size needed with the terminating 0 (the buffer holds the text only when
// nSize is at least that), 0 on failure.
MARVANE_API DWORD WINAPI ExpandEnvironmentStringsA(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize);
// Reports Windows 10 (10.0, build 19045, NT platform), the version whose behaviour this interface
// follows; szCSDVersion is empty.
MARVANE_API BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);
}

#define CreateProcess CreateProcessA
#define GetCommandLine GetCommandLineA
#define ExpandEnvironmentStrings ExpandEnvironmentStringsA
#define GetVersionEx GetVersionExA
#define STARTUPINFO STARTUPINFOA
#define LPSTARTUPINFO LPSTARTUPINFOA
#define OSVERSIONINFO OSVERSIONINFOA
#define LPOSVERSIONINFO LPOSVERSIONINFOA
#define OSVERSIONINFOEX OSVERSIONINFOEXA
