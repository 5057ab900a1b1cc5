#pragma once
// Resources compiled into modules: bitmaps, icons, string tables, raw data and the version
// record. Each module carries its table, returned by its exported function MarvaneResourceTable
// (see cmake/MarvaneResources.cmake, which generates it from a res/ folder).
#include "win32/types.h"

#define RT_CURSOR MAKEINTRESOURCEA(1)
#define RT_BITMAP MAKEINTRESOURCEA(2)
#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_MENU MAKEINTRESOURCEA(4)
#define RT_DIALOG MAKEINTRESOURCEA(5)
#define RT_STRING MAKEINTRESOURCEA(6)
#define RT_RCDATA MAKEINTRESOURCEA(10)
// Icons are stored as whole .ico files under RT_GROUP_ICON.
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)
#define RT_VERSION MAKEINTRESOURCEA(16)

#define VS_VERSION_INFO 1
#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VS_FFI_STRUCVERSION 0x00010000u
#define VS_FFI_FILEFLAGSMASK 0x0000003Fu
#define VOS_NT_WINDOWS32 0x00040004u
#define VFT_APP 0x00000001u
#define VFT_DLL 0x00000002u

#define LANG_NEUTRAL 0x00
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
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

// Layout of a compiled table (written by the generator, read by the functions below).
typedef struct MARVANE_RESOURCE_ENTRY {
    WORD typeId;          // used when typeName is NULL
    const char* typeName; // upper case
    WORD nameId;          // used when name is NULL
    const char* name;     // upper case
    WORD language;
    const unsigned char* data;
    DWORD size;
} MARVANE_RESOURCE_ENTRY;

typedef struct MARVANE_RESOURCE_STRING {
    WORD id;
    WORD language;
    const char* text; // UTF-8
} MARVANE_RESOURCE_STRING;

typedef struct MARVANE_RESOURCE_VERSION {
    WORD fileVersion[4];
    WORD productVersion[4];
    DWORD fileType;
    WORD language;
    WORD codePage;
    const char* const* strings; // key, value, key, value...
    DWORD stringCount;          // number of pairs
} MARVANE_RESOURCE_VERSION;

typedef struct MARVANE_RESOURCE_TABLE {
    DWORD formatVersion; // 1
    const MARVANE_RESOURCE_ENTRY* entries;
    DWORD entryCount;
    const MARVANE_RESOURCE_STRING* strings;
    DWORD stringCount;
    const MARVANE_RESOURCE_VERSION* version; // NULL when the module has none
} MARVANE_RESOURCE_TABLE;

// Each module exports: extern "C" const MARVANE_RESOURCE_TABLE* MarvaneResourceTable(void).
#define MARVANE_RESOURCE_TABLE_SYMBOL "MarvaneResourceTable"
typedef const MARVANE_RESOURCE_TABLE* (*MARVANE_RESOURCE_TABLE_FN)(void);

extern "C" {
MARVANE_API HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
MARVANE_API HRSRC WINAPI FindResourceExA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName,
                                         WORD wLanguage);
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
