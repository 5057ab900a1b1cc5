#pragma once
// Kernel handles.
#include "win32/errors.h"
#include "win32/types.h"

#define DUPLICATE_CLOSE_SOURCE 0x00000001
#define DUPLICATE_SAME_ACCESS 0x00000002

extern "C" {
MARVANE_API BOOL WINAPI CloseHandle(HANDLE hObject);
// nNumber * nNumerator / nDenominator through 64 bits, rounded half away from zero; -1 when the
// denominator is 0 or the result does not fit.
MARVANE_API int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator);
MARVANE_API BOOL WINAPI DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle,
                                        HANDLE hTargetProcessHandle, LPHANDLE lpTargetHandle,
                                        DWORD dwDesiredAccess, BOOL bInheritHandle,
                                        DWORD dwOptions);
}
