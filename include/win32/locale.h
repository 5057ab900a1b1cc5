#pragma once
// The user's language and the date conversions of the user's locale.
//
// The language comes from the locale environment (LC_ALL, else LC_MESSAGES, else LANG):
// language and country map onto Windows language identifiers; C, POSIX, an empty or an unknown
// locale gives 0x0409 (English, United States).
//
// Dates are OLE Automation dates: days since 30 December 1899, the fraction being the time of day
// (for dates before that day, the fraction still counts forward from midnight). Text uses the
// C library's locale for times (LC_ALL, else LC_TIME, else LANG): its short date format, with the
// year always in four digits, and its time format.
#include "win32/errors.h"
#include "win32/types.h"
#if __has_include("win32/resources.h")
#include "win32/resources.h"
#endif

typedef double DATE;

#ifndef MAKELANGID
#define MAKELANGID(p, s) ((WORD)((((WORD)(s)) << 10) | (WORD)(p)))
#endif
#ifndef PRIMARYLANGID
#define PRIMARYLANGID(lgid) ((WORD)(lgid)&0x3ff)
#endif
#ifndef SUBLANGID
#define SUBLANGID(lgid) ((WORD)(lgid) >> 10)
#endif
#ifndef MAKELCID
#define MAKELCID(lgid, srtid) ((DWORD)((((DWORD)((WORD)(srtid))) << 16) | ((DWORD)((WORD)(lgid)))))
#endif
#ifndef LANGIDFROMLCID
#define LANGIDFROMLCID(lcid) ((WORD)(lcid))
#endif
#ifndef SORT_DEFAULT
#define SORT_DEFAULT 0x0
#endif

#ifndef LANG_NEUTRAL
#define LANG_NEUTRAL 0x00
#endif
#ifndef LANG_ENGLISH
#define LANG_ENGLISH 0x09
#endif
#ifndef LANG_FRENCH
#define LANG_FRENCH 0x0c
#endif
#ifndef LANG_GERMAN
#define LANG_GERMAN 0x07
#endif
#ifndef SUBLANG_NEUTRAL
#define SUBLANG_NEUTRAL 0x00
#endif
#ifndef SUBLANG_DEFAULT
#define SUBLANG_DEFAULT 0x01
#endif
#ifndef SUBLANG_SYS_DEFAULT
#define SUBLANG_SYS_DEFAULT 0x02
#endif
#ifndef SUBLANG_ENGLISH_US
#define SUBLANG_ENGLISH_US 0x01
#endif
#ifndef LANG_SYSTEM_DEFAULT
#define LANG_SYSTEM_DEFAULT MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT)
#endif
#ifndef LANG_USER_DEFAULT
#define LANG_USER_DEFAULT MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)
#endif
#ifndef LOCALE_SYSTEM_DEFAULT
#define LOCALE_SYSTEM_DEFAULT MAKELCID(LANG_SYSTEM_DEFAULT, SORT_DEFAULT)
#endif
#ifndef LOCALE_USER_DEFAULT
#define LOCALE_USER_DEFAULT MAKELCID(LANG_USER_DEFAULT, SORT_DEFAULT)
#endif

// Flags of the date conversions.
#ifndef VAR_TIMEVALUEONLY
#define VAR_TIMEVALUEONLY ((DWORD)0x00000001)
#define VAR_DATEVALUEONLY ((DWORD)0x00000002)
#endif

extern "C" {
MARVANE_API LANGID WINAPI GetUserDefaultLangID(void);
MARVANE_API LCID WINAPI GetUserDefaultLCID(void);
MARVANE_API LANGID WINAPI GetSystemDefaultLangID(void);
MARVANE_API LCID WINAPI GetSystemDefaultLCID(void);

// Calendar conversions of OLE Automation dates (years 100 to 9999, to the second).
MARVANE_API INT WINAPI SystemTimeToVariantTime(LPSYSTEMTIME lpSystemTime, DATE* pvtime);
MARVANE_API INT WINAPI VariantTimeToSystemTime(DATE vtime, LPSYSTEMTIME lpSystemTime);

// The date as text in the user's locale: short date and time; the date alone when the time is
// midnight, the time alone on day 0 (VAR_DATEVALUEONLY / VAR_TIMEVALUEONLY force one part).
// Returns the length written (without the zero), 0 when the date is out of range or the buffer
// too small (ERROR_INVALID_PARAMETER, ERROR_INSUFFICIENT_BUFFER).
MARVANE_API int WINAPI MarvaneDateToTextA(DATE date, DWORD dwFlags, LPSTR lpBuffer, int cchBuffer);
// Reads a date written as above (date and time, the date alone at midnight, the time alone on
// day 0), also in ISO form (yyyy-mm-dd[ hh:mm[:ss]]). FALSE (ERROR_INVALID_DATA) for other text.
MARVANE_API BOOL WINAPI MarvaneTextToDateA(LPCSTR lpText, DWORD dwFlags, DATE* pDate);
}
