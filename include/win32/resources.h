#pragma once
// Resources compiled into modules, in their Win32 stored forms. Each module carries the data the
// resource compiler made of its script, returned by its exported function MarvaneResourceTable
// (see cmake/MarvaneResources.cmake).
#include "win32/resdefs.h"
#include "win32/types.h"

#define RT_CURSOR MAKEINTRESOURCEA(1)
#define RT_BITMAP MAKEINTRESOURCEA(2)
#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_MENU MAKEINTRESOURCEA(4)
#define RT_DIALOG MAKEINTRESOURCEA(5)
#define RT_STRING MAKEINTRESOURCEA(6)
#define RT_FONTDIR MAKEINTRESOURCEA(7)
#define RT_FONT MAKEINTRESOURCEA(8)
#define RT_ACCELERATOR MAKEINTRESOURCEA(9)
#define RT_RCDATA MAKEINTRESOURCEA(10)
#define RT_MESSAGETABLE MAKEINTRESOURCEA(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCEA(12)
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)
#define RT_VERSION MAKEINTRESOURCEA(16)
#define RT_HTML MAKEINTRESOURCEA(23)
#define RT_MANIFEST MAKEINTRESOURCEA(24)

#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
#define PRIMARYLANGID(lgid) ((WORD)(lgid)&0x3ff)
#define SUBLANGID(lgid) ((WORD)(lgid) >> 10)

typedef struct tagVS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;

// A compiled table: the .res data that the resource compiler wrote for the module's script
// (resource headers, each followed by its data, all aligned on 4 bytes).
#define MARVANE_RESOURCE_TABLE_FORMAT 2
typedef struct MARVANE_RESOURCE_TABLE {
    DWORD formatVersion; // MARVANE_RESOURCE_TABLE_FORMAT
    const unsigned char* res;
    DWORD resSize;
} MARVANE_RESOURCE_TABLE;

// Each module exports: extern "C" const MARVANE_RESOURCE_TABLE* MarvaneResourceTable(void).
#define MARVANE_RESOURCE_TABLE_SYMBOL "MarvaneResourceTable"
typedef const MARVANE_RESOURCE_TABLE* (*MARVANE_RESOURCE_TABLE_FN)(void);

typedef BOOL(CALLBACK* ENUMRESNAMEPROCA)(HMODULE hModule, LPCSTR lpType, LPSTR lpName,
                                         LONG_PTR lParam);

extern "C" {
MARVANE_API HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
MARVANE_API HRSRC WINAPI FindResourceExA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName,
                                         WORD wLanguage);
// Calls lpEnumFunc with each name of the module's resources of type lpType (a text name in
// upper case) until it returns FALSE (then FALSE, ERROR_RESOURCE_ENUM_USER_STOP); FALSE with
// ERROR_RESOURCE_TYPE_NOT_FOUND when there are none.
MARVANE_API BOOL WINAPI EnumResourceNamesA(HMODULE hModule, LPCSTR lpType,
                                           ENUMRESNAMEPROCA lpEnumFunc, LONG_PTR lParam);
MARVANE_API HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo);
MARVANE_API LPVOID WINAPI LockResource(HGLOBAL hResData);
MARVANE_API DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo);
MARVANE_API BOOL WINAPI FreeResource(HGLOBAL hResData);
// With cchBufferMax 0, lpBuffer is taken as a char** that receives a read-only pointer to the
// stored (terminated) text.
MARVANE_API int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);

// A file name names a loaded module (as GetModuleHandleA takes it) or a shared object path.
MARVANE_API DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle);
MARVANE_API BOOL WINAPI GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen,
                                            LPVOID lpData);
MARVANE_API BOOL WINAPI VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer,
                                       PUINT puLen);
}
