// Shared helpers of the file functions.
#include "file_common.h"
#include "paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace marvane::files {

bool Native(const char* path, std::string& native) {
    DWORD error = 0;
    if (!paths::ToNative(path, native, &error)) {
        SetLastError(error);
        return false;
    }
    return true;
}

static bool ParentExists(const std::string& native) {
    std::string parent;
    size_t slash = native.find_last_of('/');
    if (slash == std::string::npos)
        parent = ".";
    else if (slash == 0)
        parent = "/";
    else
        parent = native.substr(0, slash);
    struct stat st;
    return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

DWORD ErrnoToWin32(int err, const std::string& native) {
    switch (err) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ParentExists(native) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    case EBUSY:
        return ERROR_BUSY;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EFBIG:
        return ERROR_DISK_FULL;
    case ELOOP:
        return ERROR_PATH_NOT_FOUND;
    default:
        return ERROR_GEN_FAILURE;
    }
}

BOOL FailErrno(const std::string& native) {
    SetLastError(ErrnoToWin32(errno, native));
    return FALSE;
}

static constexpr int64_t kEpochDiff = 11644473600LL; // seconds from 1601 to 1970

FILETIME ToFileTime(const struct timespec& ts) {
    int64_t ticks = (static_cast<int64_t>(ts.tv_sec) + kEpochDiff) * 10000000LL + ts.tv_nsec / 100;
    if (ticks < 0)
        ticks = 0;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
    return ft;
}

bool FromFileTime(const FILETIME& ft, struct timespec& ts) {
    uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    if (ticks > static_cast<uint64_t>(INT64_MAX))
        return false;
    int64_t t = static_cast<int64_t>(ticks);
    ts.tv_sec = static_cast<time_t>(t / 10000000LL - kEpochDiff);
    ts.tv_nsec = static_cast<long>((t % 10000000LL) * 100);
    return true;
}

DWORD AttributesOf(const struct stat& st, const std::string& name) {
    DWORD a = 0;
    if (S_ISDIR(st.st_mode))
        a |= FILE_ATTRIBUTE_DIRECTORY;
    else
        a |= FILE_ATTRIBUTE_ARCHIVE;
    if (!(st.st_mode & S_IWUSR))
        a |= FILE_ATTRIBUTE_READONLY;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..")
        a |= FILE_ATTRIBUTE_HIDDEN;
    return a;
}

struct timespec CreationTime(const char* native, int fd, const struct stat& st) {
    struct statx sx;
    int r = native ? statx(AT_FDCWD, native, 0, STATX_BTIME, &sx)
                   : statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx);
    if (r == 0 && (sx.stx_mask & STATX_BTIME)) {
        struct timespec ts;
        ts.tv_sec = sx.stx_btime.tv_sec;
        ts.tv_nsec = sx.stx_btime.tv_nsec;
        return ts;
    }
    return st.st_ctim;
}

DWORD CopyOut(const std::string& text, char* buffer, DWORD size) {
    if (!buffer || size <= text.size())
        return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

std::string LastComponent(const std::string& native) {
    std::string s = native;
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    size_t slash = s.find_last_of('/');
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

} // namespace marvane::files

extern "C" {

int _get_doserrno(unsigned long* pValue) {
    if (!pValue)
        return EINVAL;
    *pValue = marvane::files::ErrnoToWin32(errno, ".");
    return 0;
}

} // extern "C"
