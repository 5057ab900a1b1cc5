#pragma once
// The shell's special folders and the process-kind question.
#include "win32/errors.h"
#include "win32/types.h"

#define CSIDL_DESKTOP 0x0000
#define CSIDL_PERSONAL 0x0005
#define CSIDL_MYDOCUMENTS CSIDL_PERSONAL
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_LOCAL_APPDATA 0x001C
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_WINDOWS 0x0024
#define CSIDL_SYSTEM 0x0025
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_PROGRAM_FILESX86 0x002A
#define CSIDL_FLAG_CREATE 0x8000
#define CSIDL_FLAG_MASK 0xFF00

#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1

extern "C" {
// Fills pszPath (MAX_PATH bytes) with the native folder of csidl; fCreate makes it when missing.
MARVANE_API BOOL WINAPI SHGetSpecialFolderPathA(HWND hwndOwner, LPSTR pszPath, int csidl,
                                                BOOL fCreate);
MARVANE_API HRESULT WINAPI SHGetFolderPathA(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags,
                                            LPSTR pszPath);
MARVANE_API BOOL WINAPI IsWow64Process(HANDLE hProcess, PBOOL Wow64Process);
// Makes a folder and the folders on its way. ERROR_SUCCESS, ERROR_ALREADY_EXISTS when it is there,
// ERROR_BAD_PATHNAME for a relative path, else the failing call's code.
MARVANE_API int WINAPI SHCreateDirectoryExA(HWND hwnd, LPCSTR pszPath, const void* psa);
}

#define SHGetSpecialFolderPath SHGetSpecialFolderPathA
#define SHGetFolderPath SHGetFolderPathA

#include "win32/shellinfo.h"
