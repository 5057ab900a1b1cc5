#pragma once
// Path helpers of the shell. Both '\' and '/' separate folders; functions that change a path in
// place take a buffer of MAX_PATH characters and refuse (FALSE or null, the buffer unchanged) a
// result that would not fit. Separators that they add follow the path: '/' for a path written
// with '/' only, '\' otherwise. Wildcards are those of FindFirstFileA.
#include "win32/types.h"

#define PMSF_NORMAL 0x00000000
#define PMSF_MULTIPLE 0x00000001
#define PMSF_DONT_STRIP_SPACES 0x00010000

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
}
