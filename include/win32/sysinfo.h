#pragma once
// System and process information, file types, temporary names, code pages, atoms, process
// snapshots, time zones, character classes and keyboard queries.
#include "win32/files.h"
#include "win32/process.h"
#include "win32/types.h"

#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_AMD_X8664 8664
typedef struct _SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
} SYSTEM_INFO, *LPSYSTEM_INFO;

#define PF_MMX_INSTRUCTIONS_AVAILABLE 3
#define PF_XMMI_INSTRUCTIONS_AVAILABLE 6
#define PF_RDTSC_INSTRUCTION_AVAILABLE 8
#define PF_XMMI64_INSTRUCTIONS_AVAILABLE 10
#define PF_SSE3_INSTRUCTIONS_AVAILABLE 13
#define PF_COMPARE_EXCHANGE128 14
#define PF_NX_ENABLED 12
#define PF_SSSE3_INSTRUCTIONS_AVAILABLE 36
#define PF_SSE4_1_INSTRUCTIONS_AVAILABLE 37
#define PF_SSE4_2_INSTRUCTIONS_AVAILABLE 38
#define PF_AVX_INSTRUCTIONS_AVAILABLE 39
#define PF_AVX2_INSTRUCTIONS_AVAILABLE 40
#define PF_AVX512F_INSTRUCTIONS_AVAILABLE 41

#define FILE_TYPE_UNKNOWN 0x0000
#define FILE_TYPE_DISK 0x0001
#define FILE_TYPE_CHAR 0x0002
#define FILE_TYPE_PIPE 0x0003

#define MAX_DEFAULTCHAR 2
#define MAX_LEADBYTES 12
typedef struct _cpinfo {
    UINT MaxCharSize;
    BYTE DefaultChar[MAX_DEFAULTCHAR];
    BYTE LeadByte[MAX_LEADBYTES];
} CPINFO, *LPCPINFO;

#define TH32CS_SNAPPROCESS 0x00000002
typedef struct tagPROCESSENTRY32 {
    DWORD dwSize;
    DWORD cntUsage;
    DWORD th32ProcessID;
    ULONG_PTR th32DefaultHeapID;
    DWORD th32ModuleID;
    DWORD cntThreads;
    DWORD th32ParentProcessID;
    LONG pcPriClassBase;
    DWORD dwFlags;
    CHAR szExeFile[MAX_PATH];
} PROCESSENTRY32, *LPPROCESSENTRY32;

#define IDLE_PRIORITY_CLASS 0x00000040
#define BELOW_NORMAL_PRIORITY_CLASS 0x00004000
#define ABOVE_NORMAL_PRIORITY_CLASS 0x00008000
#define HIGH_PRIORITY_CLASS 0x00000080
#define REALTIME_PRIORITY_CLASS 0x00000100

#define TIME_ZONE_ID_INVALID ((DWORD)0xFFFFFFFF)
#define TIME_ZONE_ID_UNKNOWN 0
#define TIME_ZONE_ID_STANDARD 1
#define TIME_ZONE_ID_DAYLIGHT 2
typedef struct _TIME_ZONE_INFORMATION {
    LONG Bias; // minutes: UTC = local time + Bias
    WCHAR StandardName[32];
    SYSTEMTIME StandardDate; // the change to standard time: month, day of week, week (5: last)
    LONG StandardBias;
    WCHAR DaylightName[32];
    SYSTEMTIME DaylightDate;
    LONG DaylightBias;
} TIME_ZONE_INFORMATION, *PTIME_ZONE_INFORMATION, *LPTIME_ZONE_INFORMATION;

#define MAPVK_VK_TO_VSC 0
#define MAPVK_VSC_TO_VK 1
#define MAPVK_VK_TO_CHAR 2
#define MAPVK_VSC_TO_VK_EX 3
typedef void* HKL;

extern "C" {
MARVANE_API void WINAPI GetSystemInfo(LPSYSTEM_INFO lpSystemInfo);
MARVANE_API void WINAPI GetNativeSystemInfo(LPSYSTEM_INFO lpSystemInfo);
MARVANE_API BOOL WINAPI IsProcessorFeaturePresent(DWORD ProcessorFeature);
MARVANE_API DWORD WINAPI GetFileType(HANDLE hFile);
// Makes "<path>\<prefix><hex>.TMP" (an empty file when uUnique is 0, which picks an unused
// number); returns the number.
MARVANE_API UINT WINAPI GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique,
                                         LPSTR lpTempFileName);
// Code pages 65001 (UTF-8, the system code page), 20127 (ASCII), 1252 and 28591 (Latin-1) and
// CP_ACP/CP_OEMCP.
MARVANE_API BOOL WINAPI IsValidCodePage(UINT CodePage);
MARVANE_API BOOL WINAPI GetCPInfo(UINT CodePage, LPCPINFO lpCPInfo);
// Process times as FILETIMEs: creation and exit times since 1601, kernel and user times as
// durations.
MARVANE_API BOOL WINAPI GetProcessTimes(HANDLE hProcess, LPFILETIME lpCreationTime,
                                        LPFILETIME lpExitTime, LPFILETIME lpKernelTime,
                                        LPFILETIME lpUserTime);
// Priority classes map onto nice values (idle 19, below normal 10, normal 0, above normal -5,
// high -10, real time -20); raising needs the right to.
MARVANE_API BOOL WINAPI SetPriorityClass(HANDLE hProcess, DWORD dwPriorityClass);
MARVANE_API DWORD WINAPI GetPriorityClass(HANDLE hProcess);
MARVANE_API BOOL WINAPI QueryFullProcessImageNameA(HANDLE hProcess, DWORD dwFlags, LPSTR lpExeName,
                                                   PDWORD lpdwSize);
// Process-wide atom table of strings (case-insensitive, counted) and integer atoms below 0xC000.
MARVANE_API WORD WINAPI GlobalAddAtomA(LPCSTR lpString);
MARVANE_API WORD WINAPI GlobalFindAtomA(LPCSTR lpString);
MARVANE_API WORD WINAPI GlobalDeleteAtom(WORD nAtom);
MARVANE_API UINT WINAPI GlobalGetAtomNameA(WORD nAtom, LPSTR lpBuffer, int nSize);
// Snapshots of the running processes (from /proc).
MARVANE_API HANDLE WINAPI CreateToolhelp32Snapshot(DWORD dwFlags, DWORD th32ProcessID);
MARVANE_API BOOL WINAPI Process32First(HANDLE hSnapshot, LPPROCESSENTRY32 lppe);
MARVANE_API BOOL WINAPI Process32Next(HANDLE hSnapshot, LPPROCESSENTRY32 lppe);
// The time zone of the C library (TZ): its offsets, names and this year's changes.
MARVANE_API DWORD WINAPI GetTimeZoneInformation(LPTIME_ZONE_INFORMATION lpTimeZoneInformation);
// A null zone: the C library's zone with its history; a given zone: its bias and yearly rules.
MARVANE_API BOOL WINAPI SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* lpTimeZone,
                                                        const SYSTEMTIME* lpUniversalTime,
                                                        LPSYSTEMTIME lpLocalTime);
MARVANE_API BOOL WINAPI TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* lpTimeZone,
                                                        const SYSTEMTIME* lpLocalTime,
                                                        LPSYSTEMTIME lpUniversalTime);
// Character classes: of an ASCII byte (bytes of longer UTF-8 characters are no letters), or of a
// whole character given as its code point.
MARVANE_API BOOL WINAPI IsCharAlphaA(CHAR ch);
MARVANE_API BOOL WINAPI IsCharAlphaNumericA(CHAR ch);
MARVANE_API BOOL WINAPI IsCharUpperA(CHAR ch);
MARVANE_API BOOL WINAPI IsCharLowerA(CHAR ch);
MARVANE_API BOOL WINAPI IsCharAlphaW(WCHAR ch);
MARVANE_API BOOL WINAPI IsCharAlphaNumericW(WCHAR ch);
// The US keyboard's virtual keys and scan codes (set 1), the layout of the user's language.
MARVANE_API UINT WINAPI MapVirtualKeyA(UINT uCode, UINT uMapType);
MARVANE_API HKL WINAPI GetKeyboardLayout(DWORD idThread);
MARVANE_API UINT WINAPI GetCaretBlinkTime(void);
MARVANE_API BOOL WINAPI SetCaretBlinkTime(UINT uMSeconds);
}

#define GetTempFileName GetTempFileNameA
#define QueryFullProcessImageName QueryFullProcessImageNameA
#define GlobalAddAtom GlobalAddAtomA
#define GlobalFindAtom GlobalFindAtomA
#define GlobalGetAtomName GlobalGetAtomNameA
#define IsCharAlpha IsCharAlphaA
#define IsCharAlphaNumeric IsCharAlphaNumericA
#define IsCharUpper IsCharUpperA
#define IsCharLower IsCharLowerA
#define MapVirtualKey MapVirtualKeyA
#define PROCESSENTRY32A PROCESSENTRY32
