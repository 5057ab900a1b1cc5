#pragma once
// Locale information and formatting: GetLocaleInfoA, GetDateFormatA, GetTimeFormatA,
// GetNumberFormatA, CompareStringA.
//
// A locale identifier names the C library locale of its language and country ("fr_FR.UTF-8" for
// 0x040C); LOCALE_USER_DEFAULT and LOCALE_SYSTEM_DEFAULT are the locale of the environment
// (LC_ALL, else the category's variable, else LANG) and LOCALE_INVARIANT is the C locale with
// English names. Date and time pictures are Windows' (d dd ddd dddd M MM MMM MMMM y yy yyyy gg,
// h hh H HH m mm s ss t tt, text in single quotes); the pictures a locale gives are built from its
// C library formats. There is no long date format in the C library: LOCALE_SLONGDATE is made from
// the short date's order of day, month and year with the full day and month names.
#include "win32/errors.h"
#include "win32/locale.h"
#include "win32/types.h"

typedef DWORD LCTYPE;

#define LOCALE_NEUTRAL 0x0000
#define LOCALE_INVARIANT 0x007F
#define LOCALE_NOUSEROVERRIDE 0x80000000
#define LOCALE_USE_CP_ACP 0x40000000
#define LOCALE_RETURN_NUMBER 0x20000000

#define LOCALE_ILANGUAGE 0x0001
#define LOCALE_SLANGUAGE 0x0002
#define LOCALE_SENGLANGUAGE 0x1001
#define LOCALE_SENGLISHLANGUAGENAME 0x1001
#define LOCALE_SABBREVLANGNAME 0x0003
#define LOCALE_SNATIVELANGNAME 0x0004
#define LOCALE_ICOUNTRY 0x0005
#define LOCALE_SCOUNTRY 0x0006
#define LOCALE_SENGCOUNTRY 0x1002
#define LOCALE_SENGLISHCOUNTRYNAME 0x1002
#define LOCALE_IDEFAULTLANGUAGE 0x0009
#define LOCALE_IDEFAULTCOUNTRY 0x000A
#define LOCALE_IDEFAULTCODEPAGE 0x000B
#define LOCALE_IDEFAULTANSICODEPAGE 0x1004
#define LOCALE_SLIST 0x000C
#define LOCALE_IMEASURE 0x000D
#define LOCALE_SDECIMAL 0x000E
#define LOCALE_STHOUSAND 0x000F
#define LOCALE_SGROUPING 0x0010
#define LOCALE_IDIGITS 0x0011
#define LOCALE_ILZERO 0x0012
#define LOCALE_INEGNUMBER 0x1010
#define LOCALE_SNATIVEDIGITS 0x0013
#define LOCALE_SCURRENCY 0x0014
#define LOCALE_SINTLSYMBOL 0x0015
#define LOCALE_SMONDECIMALSEP 0x0016
#define LOCALE_SMONTHOUSANDSEP 0x0017
#define LOCALE_ICURRDIGITS 0x0019
#define LOCALE_SDATE 0x001D
#define LOCALE_STIME 0x001E
#define LOCALE_SSHORTDATE 0x001F
#define LOCALE_SLONGDATE 0x0020
#define LOCALE_STIMEFORMAT 0x1003
#define LOCALE_SYEARMONTH 0x1006
#define LOCALE_IDATE 0x0021
#define LOCALE_ILDATE 0x0022
#define LOCALE_ITIME 0x0023
#define LOCALE_ICENTURY 0x0024
#define LOCALE_ITLZERO 0x0025
#define LOCALE_IDAYLZERO 0x0026
#define LOCALE_IMONLZERO 0x0027
#define LOCALE_S1159 0x0028
#define LOCALE_S2359 0x0029
#define LOCALE_IFIRSTDAYOFWEEK 0x100C
#define LOCALE_SDAYNAME1 0x002A
#define LOCALE_SDAYNAME7 0x0030
#define LOCALE_SABBREVDAYNAME1 0x0031
#define LOCALE_SABBREVDAYNAME7 0x0037
#define LOCALE_SMONTHNAME1 0x0038
#define LOCALE_SMONTHNAME12 0x0043
#define LOCALE_SABBREVMONTHNAME1 0x0044
#define LOCALE_SABBREVMONTHNAME12 0x004F
#define LOCALE_SPOSITIVESIGN 0x0050
#define LOCALE_SNEGATIVESIGN 0x0051
#define LOCALE_SISO639LANGNAME 0x0059
#define LOCALE_SISO3166CTRYNAME 0x005A
#define LOCALE_SNAME 0x005C

#define DATE_SHORTDATE 0x00000001
#define DATE_LONGDATE 0x00000002
#define DATE_USE_ALT_CALENDAR 0x00000004
#define DATE_YEARMONTH 0x00000008
#define TIME_NOMINUTESORSECONDS 0x00000001
#define TIME_NOSECONDS 0x00000002
#define TIME_NOTIMEMARKER 0x00000004
#define TIME_FORCE24HOURFORMAT 0x00000008

#define NORM_IGNORECASE 0x00000001
#define NORM_IGNORENONSPACE 0x00000002
#define NORM_IGNORESYMBOLS 0x00000004
#define SORT_DIGITSASNUMBERS 0x00000008
#define LINGUISTIC_IGNORECASE 0x00000010
#define NORM_IGNOREKANATYPE 0x00010000
#define NORM_IGNOREWIDTH 0x00020000
#define SORT_STRINGSORT 0x00001000
#define CSTR_LESS_THAN 1
#define CSTR_EQUAL 2
#define CSTR_GREATER_THAN 3

typedef struct _numberfmtA {
    UINT NumDigits;
    UINT LeadingZero;
    UINT Grouping; // 3 for groups of three, 32 for 3;2
    LPSTR lpDecimalSep;
    LPSTR lpThousandSep;
    UINT NegativeOrder; // 0 (1.1), 1 -1.1, 2 - 1.1, 3 1.1-, 4 1.1 -
} NUMBERFMTA, *LPNUMBERFMTA;

extern "C" {
// Returns the characters written with the terminating 0 (the size needed when cchData is 0);
// 0 on failure: ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_FLAGS for an unknown LCType,
// ERROR_INVALID_PARAMETER for a locale whose C library locale is not installed.
MARVANE_API int WINAPI GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData);
// lpDate/lpTime null: now, local time. Month names take their genitive form where the picture
// also shows the day number (as the C library's %B and %OB tell them apart).
MARVANE_API int WINAPI GetDateFormatA(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpDate,
                                      LPCSTR lpFormat, LPSTR lpDateStr, int cchDate);
MARVANE_API int WINAPI GetTimeFormatA(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpTime,
                                      LPCSTR lpFormat, LPSTR lpTimeStr, int cchTime);
// lpValue: an optional '-', digits, optionally '.' and digits.
MARVANE_API int WINAPI GetNumberFormatA(LCID Locale, DWORD dwFlags, LPCSTR lpValue,
                                        const NUMBERFMTA* lpFormat, LPSTR lpNumberStr,
                                        int cchNumber);
// The locale's collation; returns CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN, 0 on failure.
MARVANE_API int WINAPI CompareStringA(LCID Locale, DWORD dwCmpFlags, LPCSTR lpString1,
                                      int cchCount1, LPCSTR lpString2, int cchCount2);
MARVANE_API LANGID WINAPI GetUserDefaultUILanguage(void);
MARVANE_API LANGID WINAPI GetSystemDefaultUILanguage(void);
MARVANE_API LCID WINAPI GetThreadLocale(void);
}

#define GetLocaleInfo GetLocaleInfoA
#define GetDateFormat GetDateFormatA
#define GetTimeFormat GetTimeFormatA
#define GetNumberFormat GetNumberFormatA
#define CompareString CompareStringA
#define NUMBERFMT NUMBERFMTA
