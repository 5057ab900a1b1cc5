// String helpers of the shell, and folder creation.
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/shell.h"
#include "win32/shlwapi.h"
#include "win32/text.h"

#include <cctype>
#include <cstring>
#include <cwctype>
#include <string>

namespace {

// The bytes of character ch: itself below 0x80, else its UTF-8 form.
std::string Encoded(WORD ch) {
    // A code from 0x80 up becomes two or three bytes: 0xE9 gives 0xC3 0xA9, since 0xE9 >> 6 is 3
    // and 0xE9 & 0x3F is 0x29. A zero gives one zero byte, which SameAt does not match, so a
    // search for the terminator finds nothing.
    std::string s;
    if (ch < 0x80) {
        s += char(ch);
    } else if (ch < 0x800) {
        s += char(0xC0 | (ch >> 6));
        s += char(0x80 | (ch & 0x3F));
    } else {
        s += char(0xE0 | (ch >> 12));
        s += char(0x80 | ((ch >> 6) & 0x3F));
        s += char(0x80 | (ch & 0x3F));
    }
    return s;
}

// The test for the terminator at p[i] keeps the comparison from reading past the end of the text
// when what is longer than the rest. Folding goes byte by byte through tolower, and the unsigned
// casts matter because tolower is undefined for negative values.
bool SameAt(const char* p, const std::string& what, bool fold) {
    for (size_t i = 0; i < what.size(); ++i) {
        if (!p[i])
            return false;
        unsigned char a = (unsigned char)p[i], b = (unsigned char)what[i];
        if (fold ? std::tolower(a) != std::tolower(b) : a != b)
            return false;
    }
    return true;
}

// A null text and an empty search string both give null, so an empty string counts as not found
// rather than as a match at the start.
LPSTR Find(LPCSTR s, const std::string& what, bool fold) {
    if (!s || what.empty())
        return nullptr;
    for (const char* p = s; *p; ++p)
        if (SameAt(p, what, fold))
            return const_cast<LPSTR>(p);
    return nullptr;
}

// Scans forward and keeps overwriting found, so the last match remains. The end is exclusive, and
// a null end means the whole string. The terminator also stops the scan when end lies beyond it.
LPSTR FindLast(LPCSTR s, LPCSTR end, WORD ch, bool fold) {
    if (!s)
        return nullptr;
    std::string what = Encoded(ch);
    if (!end)
        end = s + std::strlen(s);
    LPSTR found = nullptr;
    for (const char* p = s; p < end && *p; ++p)
        if (SameAt(p, what, fold))
            found = const_cast<LPSTR>(p);
    return found;
}

// lstrcmpA and lstrcmpiA promise only the sign of their result; this brings it to exactly -1, 0 or
// 1.
int Sign(int v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

// Returns buf on success. When the text with its terminator does not fit, the result is null and
// the buffer is left as it was, because the text is built elsewhere first.
LPSTR ByteSize(unsigned long long n, LPSTR buf, UINT cch) {
    if (!buf || cch == 0)
        return nullptr;
    std::string text;
    if (n < 1024) {
        text = std::to_string(n) + " bytes";
    } else {
        static const char* units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
        int u = 0;
        unsigned long long whole = n / 1024, rest = n % 1024; // in the unit, and its remainder
        // Each round moves up one unit and keeps only the remainder of the last division. 1234567
        // gives 1205 KB, then 1 MB with rest 181, which prints as "1.17 MB". The bound on u keeps
        // the index inside units; the largest 64-bit value ends at 15 EB.
        while (whole >= 1024 && u < 5) {
            rest = whole % 1024;
            whole /= 1024;
            ++u;
        }
        // three significant digits, the rest cut
        unsigned long long hundredths = rest * 100 / 1024;
        char b[32];
        // hundredths is at most 99, because rest is at most 1023 and the division cuts. One
        // decimal is therefore hundredths / 10, and the form with two decimals needs the zero
        // padding: 5 must print as "1.05", not "1.5".
        if (whole >= 100)
            std::snprintf(b, sizeof b, "%llu %s", whole, units[u]);
        else if (whole >= 10)
            std::snprintf(b, sizeof b, "%llu.%llu %s", whole, hundredths / 10, units[u]);
        else
            std::snprintf(b, sizeof b, "%llu.%02llu %s", whole, hundredths, units[u]);
        text = b;
    }
    if (text.size() + 1 > cch)
        return nullptr;
    std::memcpy(buf, text.c_str(), text.size() + 1);
    return buf;
}

} // namespace

extern "C" {

// The character is turned into its bytes first, so a code above 0x7F is looked up as a whole UTF-8
// sequence and the result points to its first byte.
LPSTR WINAPI StrChrA(LPCSTR pszStart, WORD wMatch) {
    return Find(pszStart, Encoded(wMatch), false);
}

LPSTR WINAPI StrChrIA(LPCSTR pszStart, WORD wMatch) {
    return Find(pszStart, Encoded(wMatch), true);
}

LPSTR WINAPI StrRChrA(LPCSTR pszStart, LPCSTR pszEnd, WORD wMatch) {
    return FindLast(pszStart, pszEnd, wMatch, false);
}

LPSTR WINAPI StrRChrIA(LPCSTR pszStart, LPCSTR pszEnd, WORD wMatch) {
    return FindLast(pszStart, pszEnd, wMatch, true);
}

// Null must be caught here, because Find takes a std::string and building one from a null pointer
// is undefined.
LPSTR WINAPI StrStrA(LPCSTR pszFirst, LPCSTR pszSrch) {
    return pszSrch ? Find(pszFirst, pszSrch, false) : nullptr;
}

LPSTR WINAPI StrStrIA(LPCSTR pszFirst, LPCSTR pszSrch) {
    return pszSrch ? Find(pszFirst, pszSrch, true) : nullptr;
}

// Trims in place and returns TRUE only when something was removed. With " " as the trim set, "  ab
// " has start 2 and end 4, so two bytes move to the front and the terminator goes to index 2.
BOOL WINAPI StrTrimA(LPSTR psz, LPCSTR pszTrimChars) {
    if (!psz || !pszTrimChars)
        return FALSE;
    size_t n = std::strlen(psz);
    size_t start = 0, end = n;
    // strchr also matches the terminator of the set, so the bound on start is what stops the loop
    // at the end of the text. If every character is trimmed, start reaches end, the second loop
    // does nothing and the string becomes empty.
    while (start < end && std::strchr(pszTrimChars, psz[start]))
        ++start;
    while (end > start && std::strchr(pszTrimChars, psz[end - 1]))
        --end;
    if (start == 0 && end == n)
        return FALSE;
    // Source and destination overlap whenever fewer bytes were cut at the front than remain, which
    // memcpy does not allow.
    std::memmove(psz, psz + start, end - start);
    psz[end - start] = 0;
    return TRUE;
}

int WINAPI StrCmpA(LPCSTR psz1, LPCSTR psz2) {
    return Sign(lstrcmpA(psz1, psz2));
}

int WINAPI StrCmpIA(LPCSTR psz1, LPCSTR psz2) {
    return Sign(lstrcmpiA(psz1, psz2));
}

// lstrcmpA needs terminated strings, so both sides are copied and cut to nChar bytes; substr
// leaves a shorter string whole. Null counts as empty, and a count of zero or less makes any two
// strings equal.
int WINAPI StrCmpNA(LPCSTR psz1, LPCSTR psz2, int nChar) {
    if (nChar <= 0)
        return 0;
    std::string a(psz1 ? psz1 : ""), b(psz2 ? psz2 : "");
    return Sign(lstrcmpA(a.substr(0, size_t(nChar)).c_str(), b.substr(0, size_t(nChar)).c_str()));
}

int WINAPI StrCmpNIA(LPCSTR psz1, LPCSTR psz2, int nChar) {
    if (nChar <= 0)
        return 0;
    std::string a(psz1 ? psz1 : ""), b(psz2 ? psz2 : "");
    return Sign(lstrcmpiA(a.substr(0, size_t(nChar)).c_str(), b.substr(0, size_t(nChar)).c_str()));
}

// Compares text without regard to case, but runs of digits by their value: "file2" comes before
// "file10", and "a01" equals "a1". Null counts as an empty string.
int WINAPI StrCmpLogicalW(LPCWSTR psz1, LPCWSTR psz2) {
    const wchar_t* a = psz1 ? psz1 : L"";
    const wchar_t* b = psz2 ? psz2 : L"";
    while (*a && *b) {
        if (std::iswdigit(*a) && std::iswdigit(*b)) {
            // the values of the digit runs: leading zeros do not count, then the longer is larger
            while (*a == L'0' && std::iswdigit(a[1]))
                ++a;
            while (*b == L'0' && std::iswdigit(b[1]))
                ++b;
            const wchar_t *ea = a, *eb = b;
            while (std::iswdigit(*ea))
                ++ea;
            while (std::iswdigit(*eb))
                ++eb;
            // With leading zeros gone, the run with more digits is the larger number. Runs of
            // equal length are decided by their first differing digit, so no number is ever built
            // and long runs cannot overflow.
            if (ea - a != eb - b)
                return ea - a < eb - b ? -1 : 1;
            for (; a < ea; ++a, ++b)
                if (*a != *b)
                    return *a < *b ? -1 : 1;
            continue;
        }
        wint_t x = std::towlower(*a), y = std::towlower(*b);
        if (x != y)
            return x < y ? -1 : 1;
        ++a;
        ++b;
    }
    // At least one string has ended here with all before it equal, so the one with text left is
    // the larger.
    return *a ? 1 : *b ? -1 : 0;
}

LPSTR WINAPI StrFormatByteSizeA(DWORD dw, LPSTR pszBuf, UINT cchBuf) {
    return ByteSize(dw, pszBuf, cchBuf);
}

LPSTR WINAPI StrFormatByteSize64A(LONGLONG qdw, LPSTR pszBuf, UINT cchBuf) {
    return ByteSize((unsigned long long)qdw, pszBuf, cchBuf);
}

// Gives 0 for A up to 25 for Z, in either case: "c:\x" gives 2. The second character is read only
// after the first proved to be a letter, so an empty string is not read past its end.
int WINAPI PathGetDriveNumberA(LPCSTR pszPath) {
    if (!pszPath || !std::isalpha((unsigned char)pszPath[0]) || pszPath[1] != ':')
        return -1;
    return std::toupper((unsigned char)pszPath[0]) - 'A';
}

// Creates the folder and each missing parent, and returns the error code itself instead of setting
// a result flag. An existing target is reported as an error, with different codes for a folder and
// for a file.
int WINAPI SHCreateDirectoryExA(HWND, LPCSTR pszPath, const void*) {
    if (!pszPath || !*pszPath)
        return ERROR_BAD_PATHNAME;
    // A leading separator or a drive letter with a colon is enough; what follows the colon is not
    // looked at.
    bool absolute = pszPath[0] == '\\' || pszPath[0] == '/' ||
                    (std::isalpha((unsigned char)pszPath[0]) && pszPath[1] == ':');
    if (!absolute)
        return ERROR_BAD_PATHNAME;
    DWORD a = GetFileAttributesA(pszPath);
    if (a != INVALID_FILE_ATTRIBUTES)
        return (a & FILE_ATTRIBUTE_DIRECTORY) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
    std::string path = pszPath;
    // Each prefix that ends before a separator, and lastly the whole path, is checked in turn,
    // parents first. "C:\a\b" gives "C:", which is skipped, then "C:\a" and "C:\a\b". Starting at
    // 1 keeps a leading separator from giving an empty prefix.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '\\' && path[i] != '/')
            continue;
        std::string part = path.substr(0, i);
        if (part.size() == 2 && part[1] == ':')
            continue; // a drive
        DWORD pa = GetFileAttributesA(part.c_str());
        if (pa != INVALID_FILE_ATTRIBUTES) {
            if (!(pa & FILE_ATTRIBUTE_DIRECTORY))
                return ERROR_PATH_NOT_FOUND; // a file on the way
            continue;
        }
        // The folder may appear between the attribute check and this call, for instance through
        // another process, so an already existing one does not end the walk.
        if (!CreateDirectoryA(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return (int)GetLastError();
    }
    return ERROR_SUCCESS;
}

} // extern "C"
