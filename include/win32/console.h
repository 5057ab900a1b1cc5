#pragma once
// Consoles. A console is the process's controlling terminal; console handles are the standard
// handles (and other file handles) over a terminal's descriptor. Input handles (opened for
// reading) carry the input modes, the others the output modes.
#include "win32/types.h"

#define ATTACH_PARENT_PROCESS ((DWORD)-1)

#define ENABLE_PROCESSED_INPUT 0x0001
#define ENABLE_LINE_INPUT 0x0002
#define ENABLE_ECHO_INPUT 0x0004
#define ENABLE_WINDOW_INPUT 0x0008
#define ENABLE_MOUSE_INPUT 0x0010
#define ENABLE_INSERT_MODE 0x0020
#define ENABLE_QUICK_EDIT_MODE 0x0040
#define ENABLE_EXTENDED_FLAGS 0x0080
#define ENABLE_AUTO_POSITION 0x0100
#define ENABLE_VIRTUAL_TERMINAL_INPUT 0x0200

#define ENABLE_PROCESSED_OUTPUT 0x0001
#define ENABLE_WRAP_AT_EOL_OUTPUT 0x0002
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#define DISABLE_NEWLINE_AUTO_RETURN 0x0008
#define ENABLE_LVB_GRID_WORLDWIDE 0x0010

extern "C" {
// Input: ENABLE_PROCESSED_INPUT is the terminal's signal characters (ISIG), ENABLE_LINE_INPUT
// its line editing (ICANON), ENABLE_ECHO_INPUT its echo (ECHO; only with ENABLE_LINE_INPUT,
// else ERROR_INVALID_PARAMETER). Output: ENABLE_PROCESSED_OUTPUT is output processing (OPOST),
// DISABLE_NEWLINE_AUTO_RETURN clears ONLCR; a terminal always wraps and interprets escape
// sequences. Other bits are kept and given back. A handle that is no terminal fails with
// ERROR_INVALID_HANDLE, as a redirected handle does on Windows.
MARVANE_API BOOL WINAPI GetConsoleMode(HANDLE hConsoleHandle, LPDWORD lpMode);
MARVANE_API BOOL WINAPI SetConsoleMode(HANDLE hConsoleHandle, DWORD dwMode);
// Writes to a terminal; other handles fail with ERROR_INVALID_HANDLE. Counts are characters;
// wide text reaches the terminal as UTF-8.
MARVANE_API BOOL WINAPI WriteConsoleA(HANDLE hConsoleOutput, const VOID* lpBuffer,
                                      DWORD nNumberOfCharsToWrite, LPDWORD lpNumberOfCharsWritten,
                                      LPVOID lpReserved);
MARVANE_API BOOL WINAPI WriteConsoleW(HANDLE hConsoleOutput, const VOID* lpBuffer,
                                      DWORD nNumberOfCharsToWrite, LPDWORD lpNumberOfCharsWritten,
                                      LPVOID lpReserved);
// The process has a console while it has a controlling terminal and has not called FreeConsole.
// AllocConsole fails with ERROR_ACCESS_DENIED while it has one; it gives back the controlling
// terminal after FreeConsole; without a controlling terminal there is no terminal to open
// (ERROR_NOT_SUPPORTED). AttachConsole(ATTACH_PARENT_PROCESS) succeeds whenever the process has a
// controlling terminal (a process started from a terminal has one from the start); for a process
// named by its id, when that process has the same controlling terminal. It fails with
// ERROR_INVALID_HANDLE otherwise, ERROR_INVALID_PARAMETER when the process does not exist.
// CreateFileA opens "CONIN$", "CONOUT$" and "CON" as handles over the controlling terminal
// (ERROR_INVALID_HANDLE without a console); a CONIN$ handle carries the input modes.
MARVANE_API BOOL WINAPI AllocConsole(void);
MARVANE_API BOOL WINAPI AttachConsole(DWORD dwProcessId);
MARVANE_API BOOL WINAPI FreeConsole(void);
// A terminal has no window of this process: always null.
MARVANE_API HWND WINAPI GetConsoleWindow(void);
// Sets the terminal's title through its escape sequence (OSC 0); ERROR_INVALID_HANDLE without a
// console.
MARVANE_API BOOL WINAPI SetConsoleTitleA(LPCSTR lpConsoleTitle);
}
