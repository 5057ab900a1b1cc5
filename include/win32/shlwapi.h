#pragma once
// Path helpers of the shell. Both '\' and '/' separate folders; functions that change a path in
// place take a buffer of MAX_PATH characters and refuse (FALSE or null, the buffer unchanged) a
// result that would not fit. Separators that they add follow the path: '/' for a path written
// with '/' only, '\' otherwise. Wildcards are those of FindFirstFileA.
#include "win32/registry.h"
#include "win32/types.h"

#define PMSF_NORMAL 0x00000000
#define PMSF_MULTIPLE 0x00000001
#define PMSF_DONT_STRIP_SPACES 0x00010000

typedef DWORD ASSOCF;
#define ASSOCF_NONE 0x00000000
#define ASSOCF_INIT_NOREMAPCLSID 0x00000001
#define ASSOCF_INIT_BYEXENAME 0x00000002
#define ASSOCF_OPEN_BYEXENAME 0x00000002
#define ASSOCF_INIT_DEFAULTTOSTAR 0x00000004
#define ASSOCF_INIT_DEFAULTTOFOLDER 0x00000008
#define ASSOCF_NOUSERSETTINGS 0x00000010
#define ASSOCF_NOTRUNCATE 0x00000020
#define ASSOCF_VERIFY 0x00000040
#define ASSOCF_REMAPRUNDLL 0x00000080
#define ASSOCF_NOFIXUPS 0x00000100
#define ASSOCF_IGNOREBASECLASS 0x00000200
#define ASSOCF_INIT_IGNOREUNKNOWN 0x00000400

typedef enum {
    ASSOCSTR_COMMAND = 1,
    ASSOCSTR_EXECUTABLE,
    ASSOCSTR_FRIENDLYDOCNAME,
    ASSOCSTR_FRIENDLYAPPNAME,
    ASSOCSTR_NOOPEN,
    ASSOCSTR_SHELLNEWVALUE,
    ASSOCSTR_DDECOMMAND,
    ASSOCSTR_DDEIFEXEC,
    ASSOCSTR_DDEAPPLICATION,
    ASSOCSTR_DDETOPIC,
    ASSOCSTR_INFOTIP,
    ASSOCSTR_QUICKTIP,
    ASSOCSTR_TILEINFO,
    ASSOCSTR_CONTENTTYPE,
    ASSOCSTR_DEFAULTICON,
    ASSOCSTR_SHELLEXTENSION,
    ASSOCSTR_MAX
} ASSOCSTR;

extern "C" {
// Whether pszFile matches the pattern pszSpec ('*', '?', without regard to case).
MARVANE_API BOOL WINAPI PathMatchSpecA(LPCSTR pszFile, LPCSTR pszSpec);
// With PMSF_MULTIPLE, pszSpec holds patterns separated by ';' (leading blanks skipped unless
// PMSF_DONT_STRIP_SPACES). S_OK on a match, S_FALSE otherwise, E_INVALIDARG for null texts.
MARVANE_API HRESULT WINAPI PathMatchSpecExA(LPCSTR pszFile, LPCSTR pszSpec, DWORD dwFlags);
// The last component (a trailing separator stays with it); the text itself when it has no
// separator.
MARVANE_API LPSTR WINAPI PathFindFileNameA(LPCSTR pszPath);
// The '.' of the last component's extension, or the terminating zero when it has none.
MARVANE_API LPSTR WINAPI PathFindExtensionA(LPCSTR pszPath);
// The component after the first separator, the terminating zero at the last one, null at the end.
MARVANE_API LPSTR WINAPI PathFindNextComponentA(LPCSTR pszPath);
// Removes the last component and its separator (a root keeps its separator); TRUE when
// something was removed.
MARVANE_API BOOL WINAPI PathRemoveFileSpecA(LPSTR pszPath);
// Replaces the extension with pszExt (or adds it).
MARVANE_API BOOL WINAPI PathRenameExtensionA(LPSTR pszPath, LPCSTR pszExt);
MARVANE_API void WINAPI PathRemoveExtensionA(LPSTR pszPath);
// Adds pszExt (".exe" when null) to a path that has no extension.
MARVANE_API BOOL WINAPI PathAddExtensionA(LPSTR pszPath, LPCSTR pszExt);
// Appends pszMore with one separator between, then removes "." and ".." components.
MARVANE_API BOOL WINAPI PathAppendA(LPSTR pszPath, LPCSTR pszMore);
// pszDest = pszDir + pszFile (pszFile alone when it is absolute), canonicalised; pszDest may
// be either source. Null on failure.
MARVANE_API LPSTR WINAPI PathCombineA(LPSTR pszDest, LPCSTR pszDir, LPCSTR pszFile);
// Removes "." components and resolves ".." components by text (never above the root).
MARVANE_API BOOL WINAPI PathCanonicalizeA(LPSTR pszBuf, LPCSTR pszPath);
// Adds a trailing separator; returns the terminating zero, or null when it does not fit.
MARVANE_API LPSTR WINAPI PathAddBackslashA(LPSTR pszPath);
// Removes one trailing separator unless the path is a root; returns the terminating zero.
MARVANE_API LPSTR WINAPI PathRemoveBackslashA(LPSTR pszPath);
// Keeps the last component only.
MARVANE_API void WINAPI PathStripPathA(LPSTR pszPath);
// Keeps the root only ("C:\", "\", "/"); FALSE when the path has no root.
MARVANE_API BOOL WINAPI PathStripToRootA(LPSTR pszPath);
MARVANE_API BOOL WINAPI PathFileExistsA(LPCSTR pszPath);
// FILE_ATTRIBUTE_DIRECTORY for an existing folder, else FALSE.
MARVANE_API BOOL WINAPI PathIsDirectoryA(LPCSTR pszPath);
MARVANE_API BOOL WINAPI PathIsRelativeA(LPCSTR pszPath);
MARVANE_API BOOL WINAPI PathIsRootA(LPCSTR pszPath);
// TRUE when the path holds no separator and no drive.
MARVANE_API BOOL WINAPI PathIsFileSpecA(LPCSTR pszPath);
// Puts quotes around a path that holds a blank; FALSE when it has none or would not fit.
MARVANE_API BOOL WINAPI PathQuoteSpacesA(LPSTR lpsz);
MARVANE_API void WINAPI PathUnquoteSpacesA(LPSTR lpsz);

// ---- Strings ------------------------------------------------------------------------------------
// The first (StrChrA) or last (StrRChrA, before pszEnd when it is not null) occurrence of ch: a
// byte below 0x80, else the UTF-8 form of the character ch; null when there is none. The I
// forms ignore the case of ASCII letters.
MARVANE_API LPSTR WINAPI StrChrA(LPCSTR pszStart, WORD wMatch);
MARVANE_API LPSTR WINAPI StrChrIA(LPCSTR pszStart, WORD wMatch);
MARVANE_API LPSTR WINAPI StrRChrA(LPCSTR pszStart, LPCSTR pszEnd, WORD wMatch);
MARVANE_API LPSTR WINAPI StrRChrIA(LPCSTR pszStart, LPCSTR pszEnd, WORD wMatch);
MARVANE_API LPSTR WINAPI StrStrA(LPCSTR pszFirst, LPCSTR pszSrch);
MARVANE_API LPSTR WINAPI StrStrIA(LPCSTR pszFirst, LPCSTR pszSrch);
// Removes the characters of pszTrimChars from both ends; TRUE when any was removed.
MARVANE_API BOOL WINAPI StrTrimA(LPSTR psz, LPCSTR pszTrimChars);
// Comparisons as lstrcmpA/lstrcmpiA (N: the first nChar bytes at most).
MARVANE_API int WINAPI StrCmpA(LPCSTR psz1, LPCSTR psz2);
MARVANE_API int WINAPI StrCmpIA(LPCSTR psz1, LPCSTR psz2);
MARVANE_API int WINAPI StrCmpNA(LPCSTR psz1, LPCSTR psz2, int nChar);
MARVANE_API int WINAPI StrCmpNIA(LPCSTR psz1, LPCSTR psz2, int nChar);
// The order of file names as the shell sorts them: runs of digits by their value, the rest
// without case.
MARVANE_API int WINAPI StrCmpLogicalW(LPCWSTR psz1, LPCWSTR psz2);
// "532 bytes", "1.50 KB", "10.0 MB", "100 GB": three significant digits, cut, not rounded.
// Returns pszBuf, or null when it is too small.
MARVANE_API LPSTR WINAPI StrFormatByteSizeA(DWORD dw, LPSTR pszBuf, UINT cchBuf);
MARVANE_API LPSTR WINAPI StrFormatByteSize64A(LONGLONG qdw, LPSTR pszBuf, UINT cchBuf);
// 0 for "A:...", 25 for "Z:...", -1 for a path without a drive letter.
MARVANE_API int WINAPI PathGetDriveNumberA(LPCSTR pszPath);
// Shortens a path to at most cchMax - 1 characters: the path as it is when it fits; else the
// start of its folder up to a separator, "..." and the last separator with the name
// ("C:\...\report.txt", "/home/.../notes"); else the name cut before a "..." ("My Fil..."),
// never inside a character. The flags are not used.
MARVANE_API BOOL WINAPI PathCompactPathExA(LPSTR pszOut, LPCSTR pszSrc, UINT cchMax, DWORD dwFlags);

// Deletes the subkey with everything below it (ERROR_INVALID_PARAMETER for no subkey, so that
// hkey itself is never emptied by mistake).
MARVANE_API LSTATUS WINAPI SHDeleteKeyA(HKEY hkey, LPCSTR pszSubKey);
// Deletes a value of a subkey (null or "": of hkey).
MARVANE_API LSTATUS WINAPI SHDeleteValueA(HKEY hkey, LPCSTR pszSubKey, LPCSTR pszValue);

// Strings of an association, from the desktop's MIME associations: pszAssoc is an extension
// (".txt", typed through the shared MIME database) or a MIME type; its default application is
// the first installed one that the mimeapps.list files name (user files first, then the
// system's, desktop-specific ones before each plain one; Default Applications, then Added
// Associations), else the first of mimeinfo.cache. ASSOCSTR_EXECUTABLE: the program of its
// Exec line, found on PATH; ASSOCSTR_COMMAND: that program quoted and the arguments, with the
// file field codes as "%1" (added at the end when there are none); ASSOCSTR_FRIENDLYAPPNAME:
// its Name; ASSOCSTR_CONTENTTYPE: the MIME type; ASSOCSTR_FRIENDLYDOCNAME: the type's
// description. pszExtra is the verb: only "open" (or none) has an answer. A null pszOut gives
// the size needed with S_FALSE; a short buffer takes the start of the text, or with
// ASSOCF_NOTRUNCATE gives E_POINTER and the size needed. No answer:
// HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION). ASSOCF_NOUSERSETTINGS leaves the user's files out.
MARVANE_API HRESULT WINAPI AssocQueryStringA(ASSOCF flags, ASSOCSTR str, LPCSTR pszAssoc,
                                             LPCSTR pszExtra, LPSTR pszOut, DWORD* pcchOut);
}
