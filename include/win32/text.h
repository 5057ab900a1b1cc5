#pragma once
// Narrow (UTF-8, code page 65001) and wide (UTF-32) text services.
#include "win32/types.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_THREAD_ACP 3
#define CP_UTF8 65001
#define CP_UTF32 12000

extern "C" {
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
}
