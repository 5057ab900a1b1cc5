#pragma once
// Path splitting and time conversion shared by the framework's file classes.
#include "framework/CString.h"
#include "framework/CTime.h"
#include "win32/files.h"

namespace marvane::framework {

inline bool IsSep(char c) {
    return c == '\\' || c == '/';
}

// True for paths that name their root: a separator, a drive letter or a UNC name first.
inline bool IsAbsolute(const char* p) {
    if (!p || !*p)
        return false;
    return IsSep(p[0]) || (((p[0] | 0x20) >= 'a' && (p[0] | 0x20) <= 'z') && p[1] == ':');
}

// The path as written when it is absolute, else its full form from the current folder.
inline CString FullPath(const char* p) {
    if (IsAbsolute(p))
        return CString(p);
    char buf[MAX_PATH];
    DWORD n = GetFullPathNameA(p, MAX_PATH, buf, nullptr);
    if (n == 0 || n >= MAX_PATH)
        return CString(p);
    return CString(buf);
}

inline CString NameOf(const CString& path) {
    int i = path.GetLength();
    while (i > 0 && !IsSep(path[i - 1]))
        --i;
    return path.Mid(i);
}

inline CString TitleOf(const CString& name) {
    int dot = name.ReverseFind('.');
    return dot < 0 ? name : name.Left(dot);
}

inline CTime TimeOf(const FILETIME& ft) {
    uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    if (ticks == 0)
        return CTime(0);
    return CTime(static_cast<int64_t>(ticks / 10000000ULL) - 11644473600LL);
}

inline FILETIME FileTimeOf(CTime t) {
    int64_t ticks = (t.GetTime() + 11644473600LL) * 10000000LL;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
    return ft;
}

} // namespace marvane::framework
