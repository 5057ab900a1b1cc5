// Conversions between narrow text (UTF-8, or UTF-32 units for CP_UTF32) and wide text (UTF-32).
#include "win32/errors.h"
#include "win32/text.h"

#include "win32/kernel/utf8.h"

#include <cstring>

namespace {

enum class Narrow { Utf8, Utf32, Unknown };

Narrow NarrowForm(UINT cp) {
    switch (cp) {
    case CP_ACP:
    case CP_OEMCP:
    case CP_THREAD_ACP:
    case CP_UTF8:
        return Narrow::Utf8;
    case CP_UTF32:
        return Narrow::Utf32;
    default:
        return Narrow::Unknown;
    }
}

bool Valid(char32_t cp) {
    return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

size_t EncodeTo(char32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

int Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

} // namespace

extern "C" {

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar) {
    Narrow form = NarrowForm(CodePage);
    if (form == Narrow::Unknown || lpMultiByteStr == nullptr || cbMultiByte == 0 ||
        cbMultiByte < -1 || cchWideChar < 0 || (cchWideChar > 0 && lpWideCharStr == nullptr) ||
        (cchWideChar > 0 && static_cast<const void*>(lpMultiByteStr) == lpWideCharStr))
        return Fail(ERROR_INVALID_PARAMETER);
    if (dwFlags & ~static_cast<DWORD>(MB_PRECOMPOSED | MB_ERR_INVALID_CHARS))
        return Fail(ERROR_INVALID_FLAGS);
    const bool strict = (dwFlags & MB_ERR_INVALID_CHARS) != 0;
    size_t n = static_cast<size_t>(cbMultiByte);
    if (cbMultiByte == -1) {
        if (form == Narrow::Utf8) {
            n = std::strlen(lpMultiByteStr) + 1;
        } else {
            // Up to and including the first zero unit.
            n = 0;
            uint32_t unit;
            do {
                std::memcpy(&unit, lpMultiByteStr + n, 4);
                n += 4;
            } while (unit != 0);
        }
    }
    const unsigned char* s = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
    size_t written = 0;
    size_t capacity = static_cast<size_t>(cchWideChar);
    size_t i = 0;
    while (i < n) {
        char32_t cp;
        if (form == Narrow::Utf8) {
            if (s[i] < 0x80) {
                cp = s[i];
                ++i;
            } else {
                size_t len = marvane::utf8::SequenceLength(s + i, n - i);
                if (len == 0) {
                    if (strict)
                        return Fail(ERROR_NO_UNICODE_TRANSLATION);
                    cp = marvane::utf8::kReplacement;
                    ++i;
                } else {
                    size_t used = 0;
                    cp = marvane::utf8::Decode(lpMultiByteStr + i, len, &used);
                    i += len;
                }
            }
        } else {
            if (n - i < 4) {
                if (strict)
                    return Fail(ERROR_NO_UNICODE_TRANSLATION);
                cp = marvane::utf8::kReplacement;
                i = n;
            } else {
                uint32_t unit;
                std::memcpy(&unit, s + i, 4);
                i += 4;
                cp = unit;
                if (!Valid(cp)) {
                    if (strict)
                        return Fail(ERROR_NO_UNICODE_TRANSLATION);
                    cp = marvane::utf8::kReplacement;
                }
            }
        }
        if (capacity != 0) {
            if (written == capacity)
                return Fail(ERROR_INSUFFICIENT_BUFFER);
            lpWideCharStr[written] = static_cast<wchar_t>(cp);
        }
        ++written;
    }
    SetLastError(ERROR_SUCCESS);
    return static_cast<int>(written);
}

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                               LPBOOL lpUsedDefaultChar) {
    Narrow form = NarrowForm(CodePage);
    if (form == Narrow::Unknown || lpWideCharStr == nullptr || cchWideChar == 0 ||
        cchWideChar < -1 || cbMultiByte < 0 || (cbMultiByte > 0 && lpMultiByteStr == nullptr) ||
        (cbMultiByte > 0 && static_cast<const void*>(lpWideCharStr) == lpMultiByteStr))
        return Fail(ERROR_INVALID_PARAMETER);
    if (dwFlags & ~static_cast<DWORD>(WC_NO_BEST_FIT_CHARS | WC_ERR_INVALID_CHARS))
        return Fail(ERROR_INVALID_FLAGS);
    const bool strict = (dwFlags & WC_ERR_INVALID_CHARS) != 0;
    size_t n =
        cchWideChar == -1 ? std::wcslen(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
    const char* fallback = (lpDefaultChar != nullptr && *lpDefaultChar != 0) ? lpDefaultChar : "?";
    size_t fallbackLen = std::strlen(fallback);
    if (lpUsedDefaultChar != nullptr)
        *lpUsedDefaultChar = FALSE;
    size_t capacity = static_cast<size_t>(cbMultiByte);
    size_t written = 0;
    for (size_t i = 0; i < n; ++i) {
        char32_t cp = static_cast<char32_t>(lpWideCharStr[i]);
        char buf[8];
        const char* bytes = buf;
        size_t len;
        if (!Valid(cp)) {
            if (strict)
                return Fail(ERROR_NO_UNICODE_TRANSLATION);
            if (lpUsedDefaultChar != nullptr)
                *lpUsedDefaultChar = TRUE;
            if (form == Narrow::Utf8) {
                bytes = fallback;
                len = fallbackLen;
            } else {
                uint32_t unit = static_cast<unsigned char>(fallback[0]);
                std::memcpy(buf, &unit, 4);
                len = 4;
            }
        } else if (form == Narrow::Utf8) {
            len = EncodeTo(cp, buf);
        } else {
            uint32_t unit = cp;
            std::memcpy(buf, &unit, 4);
            len = 4;
        }
        if (capacity != 0) {
            if (capacity - written < len)
                return Fail(ERROR_INSUFFICIENT_BUFFER);
            std::memcpy(lpMultiByteStr + written, bytes, len);
        }
        written += len;
    }
    SetLastError(ERROR_SUCCESS);
    return static_cast<int>(written);
}

BOOL WINAPI IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar) {
    if (NarrowForm(CodePage) != Narrow::Utf8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TestChar >= 0xC2 && TestChar <= 0xF4;
}

BOOL WINAPI IsDBCSLeadByte(BYTE TestChar) {
    return IsDBCSLeadByteEx(CP_ACP, TestChar);
}

} // extern "C"
