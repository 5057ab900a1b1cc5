#pragma once
// Modules: shared objects loaded into the process, named by their base address.
#include "win32/types.h"

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004

extern "C" {
MARVANE_API HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);
MARVANE_API BOOL WINAPI GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule);
MARVANE_API DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
MARVANE_API HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
MARVANE_API BOOL WINAPI FreeLibrary(HMODULE hLibModule);
MARVANE_API FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
}
