// Operations on named files and folders: delete, move, copy, attributes, folders.
#include "file_common.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace marvane::files;

namespace marvane::files {
bool DeleteRefused(const std::string& native);
}

namespace {

bool Exists(const std::string& native, struct stat* st = nullptr) {
    struct stat s;
    bool ok = lstat(native.c_str(), &s) == 0;
    if (ok && st)
        *st = s;
    return ok;
}

// CopyFileExA's progress routine and cancel flag.
struct CopyProgress {
    LPPROGRESS_ROUTINE routine = nullptr;
    LPVOID data = nullptr;
    LPBOOL cancel = nullptr;
    bool quiet = false;
};

// Asks the progress routine (and the cancel flag) whether to go on; false with *keep set when
// the copy is to end, keeping what was copied for PROGRESS_STOP.
bool GoOn(CopyProgress* p, LONGLONG total, LONGLONG done, DWORD reason, HANDLE in, HANDLE out,
          bool* keep) {
    if (!p)
        return true;
    if (p->cancel && *p->cancel)
        return false;
    if (!p->routine || p->quiet)
        return true;
    LARGE_INTEGER size, copied;
    size.QuadPart = total;
    copied.QuadPart = done;
    switch (p->routine(size, copied, size, copied, 1, reason, in, out, p->data)) {
    case PROGRESS_CONTINUE:
        break;
    case PROGRESS_QUIET:
        p->quiet = true;
        break;
    case PROGRESS_STOP:
        *keep = true;
        return false;
    default:
        return false;
    }
    return !(p->cancel && *p->cancel);
}

// Copies content, times and permission bits; the target must not be open elsewhere without
// write sharing.
BOOL CopyNative(const std::string& src, const std::string& dst, LPCSTR srcName, LPCSTR dstName,
                BOOL bFailIfExists, CopyProgress* progress = nullptr) {
    struct stat sst, dst_st;
    if (stat(src.c_str(), &sst) != 0)
        return FailErrno(src);
    if (S_ISDIR(sst.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (stat(dst.c_str(), &dst_st) == 0) {
        if (dst_st.st_dev == sst.st_dev && dst_st.st_ino == sst.st_ino) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return FALSE;
        }
        if (bFailIfExists) {
            SetLastError(ERROR_FILE_EXISTS);
            return FALSE;
        }
    }
    HANDLE in =
        CreateFileA(srcName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return FALSE;
    HANDLE out = CreateFileA(dstName, GENERIC_WRITE, 0, nullptr,
                             bFailIfExists ? CREATE_NEW : CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        CloseHandle(in);
        SetLastError(e);
        return FALSE;
    }
    std::vector<char> buf(1 << 16);
    BOOL ok = TRUE;
    DWORD e = ERROR_SUCCESS;
    bool keep = false;
    const auto total = static_cast<LONGLONG>(sst.st_size);
    LONGLONG done = 0;
    if (!GoOn(progress, total, 0, CALLBACK_STREAM_SWITCH, in, out, &keep)) {
        ok = FALSE;
        e = ERROR_REQUEST_ABORTED;
    }
    while (ok) {
        DWORD n = 0;
        if (!ReadFile(in, buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr)) {
            ok = FALSE;
            e = GetLastError();
            break;
        }
        if (n == 0)
            break;
        DWORD w = 0;
        if (!WriteFile(out, buf.data(), n, &w, nullptr)) {
            ok = FALSE;
            e = GetLastError();
            break;
        }
        done += n;
        if (!GoOn(progress, total, done, CALLBACK_CHUNK_FINISHED, in, out, &keep)) {
            ok = FALSE;
            e = ERROR_REQUEST_ABORTED;
        }
    }
    if (ok) {
        FILETIME ft[3];
        GetFileTime(in, &ft[0], &ft[1], &ft[2]);
        SetFileTime(out, nullptr, &ft[1], &ft[2]);
    }
    CloseHandle(in);
    CloseHandle(out);
    if (!ok) {
        if (!keep)
            ::unlink(dst.c_str());
        SetLastError(e);
        return FALSE;
    }
    ::chmod(dst.c_str(), sst.st_mode & 07777);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

} // namespace

extern "C" {

BOOL WINAPI DeleteFileA(LPCSTR lpFileName) {
    std::string native;
    if (!Native(lpFileName, native))
        return FALSE;
    struct stat st;
    if (!Exists(native, &st))
        return FailErrno(native);
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (DeleteRefused(native)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    if (::unlink(native.c_str()) != 0)
        return FailErrno(native);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
    std::string from, to;
    if (!Native(lpExistingFileName, from) || !Native(lpNewFileName, to))
        return FALSE;
    struct stat sst, dst;
    if (!Exists(from, &sst))
        return FailErrno(from);
    if (DeleteRefused(from)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    bool replace = (dwFlags & MOVEFILE_REPLACE_EXISTING) != 0;
    if (Exists(to, &dst) && !(dst.st_dev == sst.st_dev && dst.st_ino == sst.st_ino)) {
        if (!replace) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        if (S_ISDIR(dst.st_mode) || !(dst.st_mode & S_IWUSR) || DeleteRefused(to)) {
            SetLastError(S_ISDIR(dst.st_mode) || !(dst.st_mode & S_IWUSR)
                             ? ERROR_ACCESS_DENIED
                             : ERROR_SHARING_VIOLATION);
            return FALSE;
        }
    }
    int r = replace ? ::rename(from.c_str(), to.c_str())
                    : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (r != 0 && !replace && errno == EINVAL) {
        // The file system cannot refuse replacement itself; the target was checked above.
        r = ::rename(from.c_str(), to.c_str());
    }
    if (r != 0 && errno == EXDEV) {
        if (S_ISDIR(sst.st_mode) || !(dwFlags & MOVEFILE_COPY_ALLOWED)) {
            SetLastError(ERROR_NOT_SAME_DEVICE);
            return FALSE;
        }
        if (!CopyNative(from, to, lpExistingFileName, lpNewFileName, !replace))
            return FALSE;
        if (::unlink(from.c_str()) != 0) {
            DWORD e = ErrnoToWin32(errno, from);
            ::unlink(to.c_str());
            SetLastError(e);
            return FALSE;
        }
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    if (r != 0) {
        if (errno == EEXIST) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        return FailErrno(errno == ENOENT ? to : from);
    }
    if (dwFlags & MOVEFILE_WRITE_THROUGH)
        ::sync();
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI ReplaceFileA(LPCSTR lpReplacedFileName, LPCSTR lpReplacementFileName,
                         LPCSTR lpBackupFileName, DWORD dwReplaceFlags, LPVOID lpExclude,
                         LPVOID lpReserved) {
    if (lpExclude || lpReserved) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string replaced, replacement, backup;
    if (!Native(lpReplacedFileName, replaced) || !Native(lpReplacementFileName, replacement) ||
        (lpBackupFileName && !Native(lpBackupFileName, backup)))
        return FALSE;
    struct stat rst, nst;
    if (stat(replaced.c_str(), &rst) != 0)
        return FailErrno(replaced);
    if (stat(replacement.c_str(), &nst) != 0)
        return FailErrno(replacement);
    if (!S_ISREG(rst.st_mode) || !S_ISREG(nst.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The replaced file is opened for reading with every sharing and must be deletable; the
    // replacement must not be held open against deletion either.
    HANDLE h = CreateFileA(lpReplacedFileName, GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return FALSE;
    CloseHandle(h);
    if (!(rst.st_mode & S_IWUSR)) {
        SetLastError(ERROR_UNABLE_TO_REMOVE_REPLACED);
        return FALSE;
    }
    if (DeleteRefused(replaced) || DeleteRefused(replacement)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    // A link is followed: the file it names is the one replaced.
    std::string target = replaced;
    if (char* real = realpath(replaced.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    ::chmod(replacement.c_str(), rst.st_mode & 07777);
    if (geteuid() == 0 && (rst.st_uid != nst.st_uid || rst.st_gid != nst.st_gid))
        (void)!::chown(replacement.c_str(), rst.st_uid, rst.st_gid);
    if (!backup.empty()) {
        ::unlink(backup.c_str());
        if (::link(target.c_str(), backup.c_str()) != 0) {
            SetLastError(ERROR_UNABLE_TO_REMOVE_REPLACED);
            return FALSE;
        }
    }
    if (::rename(replacement.c_str(), target.c_str()) != 0) {
        const int e = errno;
        if (!backup.empty())
            ::unlink(backup.c_str());
        SetLastError(e == EXDEV ? ERROR_UNABLE_TO_MOVE_REPLACEMENT : ErrnoToWin32(e, replacement));
        return FALSE;
    }
    if (dwReplaceFlags & REPLACEFILE_WRITE_THROUGH)
        ::sync();
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName) {
    return MoveFileExA(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}

BOOL WINAPI CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) {
    std::string from, to;
    if (!Native(lpExistingFileName, from) || !Native(lpNewFileName, to))
        return FALSE;
    return CopyNative(from, to, lpExistingFileName, lpNewFileName, bFailIfExists);
}

BOOL WINAPI CopyFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName,
                        LPPROGRESS_ROUTINE lpProgressRoutine, LPVOID lpData, LPBOOL pbCancel,
                        DWORD dwCopyFlags) {
    std::string from, to;
    if (!Native(lpExistingFileName, from) || !Native(lpNewFileName, to))
        return FALSE;
    CopyProgress progress{lpProgressRoutine, lpData, pbCancel};
    return CopyNative(from, to, lpExistingFileName, lpNewFileName,
                      (dwCopyFlags & COPY_FILE_FAIL_IF_EXISTS) != 0, &progress);
}

BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES) {
    std::string native;
    if (!Native(lpPathName, native))
        return FALSE;
    if (::mkdir(native.c_str(), 0777) != 0)
        return FailErrno(native);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI RemoveDirectoryA(LPCSTR lpPathName) {
    std::string native;
    if (!Native(lpPathName, native))
        return FALSE;
    struct stat st;
    if (!Exists(native, &st))
        return FailErrno(native);
    if (!S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    // A read-only folder is not removed, whoever asks.
    if (!(st.st_mode & S_IWUSR)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::rmdir(native.c_str()) != 0)
        return FailErrno(native);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI GetFileAttributesExA(LPCSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId,
                                 LPVOID lpFileInformation) {
    if (fInfoLevelId != GetFileExInfoStandard || !lpFileInformation) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string native;
    if (!Native(lpFileName, native))
        return FALSE;
    struct stat st;
    if (stat(native.c_str(), &st) != 0)
        return FailErrno(native);
    auto* d = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(lpFileInformation);
    d->dwFileAttributes = AttributesOf(st, LastComponent(native));
    d->ftCreationTime = ToFileTime(CreationTime(native.c_str(), -1, st));
    d->ftLastAccessTime = ToFileTime(st.st_atim);
    d->ftLastWriteTime = ToFileTime(st.st_mtim);
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    d->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    d->nFileSizeLow = static_cast<DWORD>(size);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD WINAPI GetCompressedFileSizeA(LPCSTR lpFileName, LPDWORD lpFileSizeHigh) {
    std::string native;
    if (!Native(lpFileName, native))
        return INVALID_FILE_SIZE;
    struct stat st;
    if (stat(native.c_str(), &st) != 0) {
        FailErrno(native);
        return INVALID_FILE_SIZE;
    }
    // the room the data takes: less than the size for a sparse file, never more than the size
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    uint64_t used = static_cast<uint64_t>(st.st_blocks) * 512;
    if (used < size)
        size = used;
    if (lpFileSizeHigh)
        *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
    SetLastError(ERROR_SUCCESS); // tells a low part of 0xFFFFFFFF from a failure
    return static_cast<DWORD>(size);
}

DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName) {
    std::string native;
    if (!Native(lpFileName, native))
        return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    if (stat(native.c_str(), &st) != 0) {
        FailErrno(native);
        return INVALID_FILE_ATTRIBUTES;
    }
    SetLastError(ERROR_SUCCESS);
    return AttributesOf(st, LastComponent(native));
}

BOOL WINAPI SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes) {
    std::string native;
    if (!Native(lpFileName, native))
        return FALSE;
    struct stat st;
    if (stat(native.c_str(), &st) != 0)
        return FailErrno(native);
    // Only the read-only bit of a file maps onto the host: it takes or gives the write bits.
    if (!S_ISDIR(st.st_mode)) {
        mode_t mode = st.st_mode & 07777;
        mode_t want = (dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~0222)
                      : (mode & S_IWUSR)                           ? mode
                                                                   : (mode | S_IWUSR);
        if (want != mode && ::chmod(native.c_str(), want) != 0)
            return FailErrno(native);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

} // extern "C"
