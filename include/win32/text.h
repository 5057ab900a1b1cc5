#pragma once
// Narrow (UTF-8, code page 65001) and wide (UTF-32) text services.
#include "win32/types.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_THREAD_ACP 3
#define CP_UTF8 65001
#define CP_UTF32 12000

#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_NO_BEST_FIT_CHARS 0x00000400
#define WC_ERR_INVALID_CHARS 0x00000080

#define IS_TEXT_UNICODE_ASCII16 0x0001
#define IS_TEXT_UNICODE_REVERSE_ASCII16 0x0010
#define IS_TEXT_UNICODE_STATISTICS 0x0002
#define IS_TEXT_UNICODE_REVERSE_STATISTICS 0x0020
#define IS_TEXT_UNICODE_CONTROLS 0x0004
#define IS_TEXT_UNICODE_REVERSE_CONTROLS 0x0040
#define IS_TEXT_UNICODE_SIGNATURE 0x0008
#define IS_TEXT_UNICODE_REVERSE_SIGNATURE 0x0080
#define IS_TEXT_UNICODE_ILLEGAL_CHARS 0x0100
#define IS_TEXT_UNICODE_ODD_LENGTH 0x0200
#define IS_TEXT_UNICODE_DBCS_LEADBYTE 0x0400
#define IS_TEXT_UNICODE_NULL_BYTES 0x1000
#define IS_TEXT_UNICODE_UNICODE_MASK 0x000F
#define IS_TEXT_UNICODE_REVERSE_MASK 0x00F0
#define IS_TEXT_UNICODE_NOT_UNICODE_MASK 0x0F00
#define IS_TEXT_UNICODE_NOT_ASCII_MASK 0xF000

extern "C" {
// Whether iSize bytes look like UTF-16 text (the form of Unicode files, whatever WCHAR is
// here). *lpiResult names the tests to apply (all of them when lpiResult is null) and receives
// those that held. The text passes when the signature 0xFEFF leads it, or when an
// IS_TEXT_UNICODE_UNICODE_MASK test holds (a reversed-order test, when only those were asked)
// and no IS_TEXT_UNICODE_NOT_UNICODE_MASK test does; a reversed signature fails it. A 0 as
// the last character is a terminator. The ANSI code page (UTF-8) has no DBCS lead bytes.
MARVANE_API BOOL WINAPI IsTextUnicode(const VOID* lpv, int iSize, LPINT lpiResult);
MARVANE_API LPSTR WINAPI CharUpperA(LPSTR lpsz);
MARVANE_API LPSTR WINAPI CharLowerA(LPSTR lpsz);
MARVANE_API DWORD WINAPI CharUpperBuffA(LPSTR lpsz, DWORD cchLength);
MARVANE_API DWORD WINAPI CharLowerBuffA(LPSTR lpsz, DWORD cchLength);
MARVANE_API LPSTR WINAPI CharNextA(LPCSTR lpsz);
MARVANE_API LPSTR WINAPI CharPrevA(LPCSTR lpszStart, LPCSTR lpszCurrent);
MARVANE_API int WINAPI lstrcmpA(LPCSTR a, LPCSTR b);
MARVANE_API int WINAPI lstrcmpiA(LPCSTR a, LPCSTR b);
MARVANE_API int WINAPI lstrlenA(LPCSTR s);
MARVANE_API LPSTR WINAPI lstrcpyA(LPSTR dst, LPCSTR src);
MARVANE_API LPSTR WINAPI lstrcpynA(LPSTR dst, LPCSTR src, int iMaxLength);
MARVANE_API LPSTR WINAPI lstrcatA(LPSTR dst, LPCSTR src);
MARVANE_API UINT WINAPI GetACP(void);
MARVANE_API UINT WINAPI GetOEMCP(void);

// Narrow side: UTF-8 for CP_ACP, CP_OEMCP, CP_THREAD_ACP and CP_UTF8; raw native-endian UTF-32
// units for CP_UTF32. Wide side: wchar_t (UTF-32).
MARVANE_API int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr,
                                           int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar);
MARVANE_API int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr,
                                           int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
                                           LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar);
// True for the lead byte of a multibyte UTF-8 sequence (0xC2..0xF4).
MARVANE_API BOOL WINAPI IsDBCSLeadByte(BYTE TestChar);
MARVANE_API BOOL WINAPI IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar);
}
