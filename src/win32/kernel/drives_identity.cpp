// Identity of files and folders across paths, for walks that must not enter a folder twice.
#include "win32/drives.h"

#include "win32/kernel/paths.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>

extern "C" {

BOOL WINAPI MarvaneGetFileIdentityA(LPCSTR lpFileName, PULARGE_INTEGER lpVolume,
                                    PULARGE_INTEGER lpIndex, LPBOOL lpIsLink) {
    std::string native;
    DWORD error = ERROR_SUCCESS;
    if (!marvane::paths::ToNative(lpFileName, native, &error)) {
        SetLastError(error);
        return FALSE;
    }
    struct stat st;
    if (::stat(native.c_str(), &st) != 0) {
        SetLastError(errno == ENOENT    ? ERROR_FILE_NOT_FOUND
                     : errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                     : errno == EACCES  ? ERROR_ACCESS_DENIED
                                        : ERROR_GEN_FAILURE);
        return FALSE;
    }
    if (lpIsLink) {
        // A trailing separator would make the link's own status follow it.
        while (native.size() > 1 && native.back() == '/')
            native.pop_back();
        struct stat own;
        *lpIsLink = ::lstat(native.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
    }
    if (lpVolume)
        lpVolume->QuadPart = static_cast<ULONGLONG>(st.st_dev);
    if (lpIndex)
        lpIndex->QuadPart = static_cast<ULONGLONG>(st.st_ino);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
}
