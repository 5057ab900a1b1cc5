#pragma once
// Text helpers shared by the library: copies and conversions between narrow (UTF-8) and wide
// text, searching, in-place replacement, hexadecimal reading and the file-name checksum.
#include "win32/export.h"

class MARVANE_API CUtil {
public:
    CUtil() = default;
    CUtil(const CUtil&) = default;
    CUtil& operator=(const CUtil&) = default;
    virtual ~CUtil();

    // Byte copy, terminator included; dst holds strlen(src) + 1 bytes.
    static void ChaineTCharVersChar(const char* src, char* dst);
    static void ChaineCharVersTChar(const char* src, char* dst);
    // Narrow to wide; dst holds strlen(src) + 1 wide characters.
    static void ChaineTCharVersWChar(const char* src, wchar_t* dst);
    // Wide to narrow into wcslen(src) + 1 bytes; when the UTF-8 form is longer, the longest
    // prefix of whole characters that fits is kept, always terminated.
    static void ChaineWCharVersTChar(const wchar_t* src, char* dst);
    // Index of the first occurrence of searched starting at or after position, or -1.
    static int FindAfterPos(const char* text, const char* searched, int position);
    // Replaces every single-byte character oldChar by newChar in place.
    static void ReplaceInString(char* text, char oldChar, char newChar);
};

// Reads text as a hexadecimal number (32-bit value); false at the first other character.
MARVANE_API bool ToHexa(const char* text, unsigned long& value);
// Folds the bytes of the path's last component into start (32-bit value).
MARVANE_API unsigned long Calcul_CheckSum(const char* path, unsigned long start);
