#pragma once
// Kernel handles.
#include "win32/errors.h"
#include "win32/types.h"

#define DUPLICATE_CLOSE_SOURCE 0x00000001
#define DUPLICATE_SAME_ACCESS 0x00000002
#define HANDLE_FLAG_INHERIT 0x00000001
#define HANDLE_FLAG_PROTECT_FROM_CLOSE 0x00000002

extern "C" {
// Fails with ERROR_INVALID_HANDLE for a handle protected by HANDLE_FLAG_PROTECT_FROM_CLOSE.
MARVANE_API BOOL WINAPI CloseHandle(HANDLE hObject);
// nNumber * nNumerator / nDenominator through 64 bits, rounded half away from zero; -1 when the
// denominator is 0 or the result does not fit.
MARVANE_API int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator);
// A copy whose bInheritHandle differs from the source's inheritance gets a descriptor of its own
// when the source has one.
MARVANE_API BOOL WINAPI DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle,
                                        HANDLE hTargetProcessHandle, LPHANDLE lpTargetHandle,
                                        DWORD dwDesiredAccess, BOOL bInheritHandle,
                                        DWORD dwOptions);
// HANDLE_FLAG_INHERIT is the inverse of close-on-exec of the descriptor behind a handle that has
// one (a file, pipe or terminal), so it holds for every handle of that object; for other objects
// it is kept per handle. Inheritable descriptors reach a child of CreateProcessA with
// bInheritHandles under their own numbers; without bInheritHandles a child gets none.
MARVANE_API BOOL WINAPI GetHandleInformation(HANDLE hObject, LPDWORD lpdwFlags);
MARVANE_API BOOL WINAPI SetHandleInformation(HANDLE hObject, DWORD dwMask, DWORD dwFlags);
}
