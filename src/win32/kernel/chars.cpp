// Character-level text calls over UTF-8.
#include "win32/errors.h"
#include "win32/kernel/utf8.h"
#include "win32/text.h"

#include <cstring>

extern "C" {

LPSTR WINAPI CharUpperA(LPSTR lpsz) {
    if (IS_INTRESOURCE(lpsz)) {
        // A single character passed in the low word.
        auto c = static_cast<unsigned char>(reinterpret_cast<ULONG_PTR>(lpsz) & 0xFF);
        if (c >= 'a' && c <= 'z')
            c -= 32;
        return reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(c));
    }
    marvane::utf8::MapInPlace(lpsz, std::strlen(lpsz), true);
    SetLastError(ERROR_SUCCESS);
    return lpsz;
}

LPSTR WINAPI CharLowerA(LPSTR lpsz) {
    if (IS_INTRESOURCE(lpsz)) {
        auto c = static_cast<unsigned char>(reinterpret_cast<ULONG_PTR>(lpsz) & 0xFF);
        if (c >= 'A' && c <= 'Z')
            c += 32;
        return reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(c));
    }
    marvane::utf8::MapInPlace(lpsz, std::strlen(lpsz), false);
    SetLastError(ERROR_SUCCESS);
    return lpsz;
}

DWORD WINAPI CharUpperBuffA(LPSTR lpsz, DWORD cchLength) {
    if (!lpsz) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    marvane::utf8::MapInPlace(lpsz, cchLength, true);
    SetLastError(ERROR_SUCCESS);
    return cchLength;
}

DWORD WINAPI CharLowerBuffA(LPSTR lpsz, DWORD cchLength) {
    if (!lpsz) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    marvane::utf8::MapInPlace(lpsz, cchLength, false);
    SetLastError(ERROR_SUCCESS);
    return cchLength;
}

LPSTR WINAPI CharNextA(LPCSTR lpsz) {
    if (!lpsz)
        return nullptr;
    return const_cast<LPSTR>(lpsz + marvane::utf8::CharLength(lpsz));
}

LPSTR WINAPI CharPrevA(LPCSTR lpszStart, LPCSTR lpszCurrent) {
    if (!lpszStart || !lpszCurrent || lpszCurrent <= lpszStart)
        return const_cast<LPSTR>(lpszStart);
    // Walk forward from the start so malformed bytes are stepped the same way as CharNextA.
    LPCSTR p = lpszStart, prev = lpszStart;
    while (p < lpszCurrent && *p) {
        prev = p;
        p += marvane::utf8::CharLength(p);
    }
    return const_cast<LPSTR>(prev);
}

int WINAPI lstrcmpA(LPCSTR a, LPCSTR b) {
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
    int r = std::strcmp(a, b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int WINAPI lstrcmpiA(LPCSTR a, LPCSTR b) {
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
    return marvane::utf8::CompareNoCase(a, b);
}

int WINAPI lstrlenA(LPCSTR s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

LPSTR WINAPI lstrcpyA(LPSTR dst, LPCSTR src) {
    if (!dst || !src)
        return nullptr;
    return std::strcpy(dst, src);
}

LPSTR WINAPI lstrcpynA(LPSTR dst, LPCSTR src, int iMaxLength) {
    if (!dst || !src || iMaxLength <= 0)
        return dst;
    size_t i = 0;
    for (; i + 1 < static_cast<size_t>(iMaxLength) && src[i]; ++i)
        dst[i] = src[i];
    dst[i] = 0;
    return dst;
}

LPSTR WINAPI lstrcatA(LPSTR dst, LPCSTR src) {
    if (!dst || !src)
        return nullptr;
    return std::strcat(dst, src);
}

UINT WINAPI GetACP(void) { return CP_UTF8; }
UINT WINAPI GetOEMCP(void) { return CP_UTF8; }
}
