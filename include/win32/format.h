#pragma once
// Message texts and formatted text: FormatMessageA with the system's message table and message
// tables of modules, wsprintfA, and MulDiv.
//
// The system messages are the English texts of the Win32 codes this interface sets; any language
// identifier gets them. Inserts follow FormatMessage's rules: %1 to %99 with an optional
// !printf format! (s by default; no floating point), %0, %%, %n, %r, %t, %space, %. and %!.
#include "win32/errors.h"
#include "win32/types.h"

#include <stdarg.h>

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF

#ifndef RT_MESSAGETABLE
#define RT_MESSAGETABLE MAKEINTRESOURCEA(11)
#endif

// The stored form of a message table resource.
typedef struct _MESSAGE_RESOURCE_ENTRY {
    WORD Length;
    WORD Flags; // 0: the text is in the system code page; 1: UTF-16
    BYTE Text[1];
} MESSAGE_RESOURCE_ENTRY, *PMESSAGE_RESOURCE_ENTRY;
typedef struct _MESSAGE_RESOURCE_BLOCK {
    DWORD LowId;
    DWORD HighId;
    DWORD OffsetToEntries;
} MESSAGE_RESOURCE_BLOCK, *PMESSAGE_RESOURCE_BLOCK;
typedef struct _MESSAGE_RESOURCE_DATA {
    DWORD NumberOfBlocks;
    MESSAGE_RESOURCE_BLOCK Blocks[1];
} MESSAGE_RESOURCE_DATA, *PMESSAGE_RESOURCE_DATA;

extern "C" {
// Returns the characters stored, not counting the terminating 0; 0 on failure
// (ERROR_MR_MID_NOT_FOUND for an unknown message, ERROR_INSUFFICIENT_BUFFER when nSize is too
// small, ERROR_INVALID_PARAMETER). With FORMAT_MESSAGE_ALLOCATE_BUFFER, lpBuffer is an LPSTR*
// that receives a buffer from LocalAlloc, which the caller frees with LocalFree.
MARVANE_API DWORD WINAPI FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId,
                                        DWORD dwLanguageId, LPSTR lpBuffer, DWORD nSize,
                                        va_list* Arguments);
// At most 1024 characters with the terminating 0, as on Windows; returns the characters stored.
MARVANE_API int WINAPIV wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...);
MARVANE_API int WINAPI wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist);
// nNumber * nNumerator / nDenominator in 64 bits, rounded half away from zero; -1 when the
// denominator is 0 or the result does not fit in an int.
MARVANE_API int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator);
}

#define FormatMessage FormatMessageA
#define wsprintf wsprintfA
#define wvsprintf wvsprintfA
