#pragma once
// Tick counts, performance counter, wall-clock time and file-time conversions.
//
// A process-wide test clock can replace the tick source: once enabled, GetTickCount,
// GetTickCount64 and QueryPerformanceCounter read it, and Sleep/SleepEx advance it by the
// requested time instead of waiting (Sleep(INFINITE) still blocks). Wall-clock functions
// (GetSystemTime, GetLocalTime, GetSystemTimeAsFileTime) always read the real time.
#include "win32/types.h"

#define WAIT_IO_COMPLETION 0x000000C0L

extern "C" {
MARVANE_API DWORD WINAPI GetTickCount(void);
MARVANE_API ULONGLONG WINAPI GetTickCount64(void);
MARVANE_API void WINAPI Sleep(DWORD dwMilliseconds);
MARVANE_API DWORD WINAPI SleepEx(DWORD dwMilliseconds, BOOL bAlertable);
MARVANE_API BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
MARVANE_API BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);

MARVANE_API void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime);
MARVANE_API void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime);
MARVANE_API void WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);
MARVANE_API BOOL WINAPI FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
MARVANE_API BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
// Local file times use the time zone's current offset from UTC.
MARVANE_API BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* lpFileTime,
                                                LPFILETIME lpLocalFileTime);
MARVANE_API BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime,
                                                LPFILETIME lpFileTime);
MARVANE_API LONG WINAPI CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2);

// Test clock. Enabling starts it at the current real tick count; Set and Advance move it
// (Set also works while disabled and takes effect once enabled).
MARVANE_API void WINAPI MarvaneTestClockEnable(BOOL bEnable);
MARVANE_API BOOL WINAPI MarvaneTestClockEnabled(void);
MARVANE_API void WINAPI MarvaneTestClockAdvance(DWORD dwMilliseconds);
MARVANE_API void WINAPI MarvaneTestClockSet(ULONGLONG ullMilliseconds);
}
