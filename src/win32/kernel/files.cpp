// File handles: opening with share modes, reading, writing, positions, sizes and times.
#include "console_internal.h"
#include "file_common.h"
#include "handles.h"
#include "overlapped.h"
#include "pipe_object.h"
#include "serial_port.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

using namespace marvane;
using namespace marvane::files;

namespace {

// Cross-process sharing uses open file description locks on marker bytes far past any real
// data. Each open holds a shared lock on the markers of the access it has and of the access it
// denies; an open conflicts when another open holds a marker that it must not meet.
constexpr off_t kMarkerBase = 0x7FFFFFFF00000000LL;
enum Marker { kHasRead, kHasWrite, kDeniesRead, kDeniesWrite, kDeniesDelete, kMarkers };

bool LockMarker(int fd, int marker) {
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kMarkerBase + marker;
    fl.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// True when another open description holds the marker.
bool MarkerHeld(int fd, int marker) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kMarkerBase + marker;
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0)
        return false;
    return fl.l_type != F_UNLCK;
}

struct OpenEntry {
    DWORD access;
    DWORD share;
};

struct FileKey {
    dev_t dev;
    ino_t ino;
    bool operator<(const FileKey& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

std::mutex g_shareMutex;
std::map<FileKey, std::vector<OpenEntry*>>& ShareTable() {
    static auto* table = new std::map<FileKey, std::vector<OpenEntry*>>;
    return *table;
}

bool Conflicts(const OpenEntry& a, const OpenEntry& b) {
    auto check = [](const OpenEntry& x, const OpenEntry& y) {
        return ((x.access & GENERIC_READ) && !(y.share & FILE_SHARE_READ)) ||
               ((x.access & GENERIC_WRITE) && !(y.share & FILE_SHARE_WRITE));
    };
    return check(a, b) || check(b, a);
}

class FileObject : public kernel::KernelObject {
public:
    int fd = -1;
    FileKey key{};
    OpenEntry entry{};
    bool registered = false;
    bool stream = false;     // a pipe or terminal: reads return what has arrived
    bool overlapped = false; // opened with FILE_FLAG_OVERLAPPED
    std::string native;
    std::mutex ioMutex;

    ~FileObject() override { Release(); }
    void OnLastHandleClosed() override { Release(); }
    int Descriptor() const override { return fd; }
    // The same open file under a descriptor of its own, so that its inheritance can differ.
    std::shared_ptr<kernel::KernelObject> WithOwnDescriptor(bool inherit) const override {
        int own = fcntl(fd, inherit ? F_DUPFD : F_DUPFD_CLOEXEC, 3);
        if (own < 0)
            return nullptr;
        auto f = std::make_shared<FileObject>();
        f->fd = own;
        f->key = key;
        f->entry = entry;
        f->stream = stream;
        f->native = native;
        if (registered) {
            std::lock_guard<std::mutex> lock(g_shareMutex);
            ShareTable()[key].push_back(&f->entry);
            f->registered = true;
        }
        return f;
    }
    void Release() {
        if (registered) {
            std::lock_guard<std::mutex> lock(g_shareMutex);
            auto& v = ShareTable()[key];
            for (auto it = v.begin(); it != v.end(); ++it)
                if (*it == &entry) {
                    v.erase(it);
                    break;
                }
            if (v.empty())
                ShareTable().erase(key);
            registered = false;
        }
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
};

// Checks the new open against every open of the file and takes its markers. False (last error
// set) on a sharing violation.
bool AcquireShare(FileObject& f, bool lockable) {
    std::lock_guard<std::mutex> lock(g_shareMutex);
    auto& v = ShareTable()[f.key];
    for (OpenEntry* e : v)
        if (Conflicts(*e, f.entry)) {
            if (v.empty())
                ShareTable().erase(f.key);
            SetLastError(ERROR_SHARING_VIOLATION);
            return false;
        }
    if (lockable) {
        const DWORD a = f.entry.access, s = f.entry.share;
        bool ok = true;
        if (a & GENERIC_READ)
            ok = ok && LockMarker(f.fd, kHasRead);
        if (a & GENERIC_WRITE)
            ok = ok && LockMarker(f.fd, kHasWrite);
        if (!(s & FILE_SHARE_READ))
            ok = ok && LockMarker(f.fd, kDeniesRead);
        if (!(s & FILE_SHARE_WRITE))
            ok = ok && LockMarker(f.fd, kDeniesWrite);
        if (!(s & FILE_SHARE_DELETE))
            ok = ok && LockMarker(f.fd, kDeniesDelete);
        // Markers are taken before the test, so two racing opens can only both fail.
        bool conflict = ((a & GENERIC_READ) && MarkerHeld(f.fd, kDeniesRead)) ||
                        ((a & GENERIC_WRITE) && MarkerHeld(f.fd, kDeniesWrite)) ||
                        (!(s & FILE_SHARE_READ) && MarkerHeld(f.fd, kHasRead)) ||
                        (!(s & FILE_SHARE_WRITE) && MarkerHeld(f.fd, kHasWrite));
        if (!ok || conflict) {
            if (v.empty())
                ShareTable().erase(f.key);
            SetLastError(ERROR_SHARING_VIOLATION);
            return false;
        }
    }
    v.push_back(&f.entry);
    f.registered = true;
    return true;
}

std::shared_ptr<FileObject> LookupFile(HANDLE h) {
    auto f = kernel::LookupHandleAs<FileObject>(h);
    if (!f || f->fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return f;
}

// The open file behind h when it was opened with the given access; null (last error set)
// otherwise.
std::shared_ptr<FileObject> LookupFileFor(HANDLE h, DWORD access) {
    auto f = LookupFile(h);
    if (f && !(f->entry.access & access)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return f;
}

// Moves the bytes of a read or write: at the overlapped offset when one is given, else at the
// file pointer. A read ends early at the end of the file.
// Serial ports have their own transfer.
template <bool Write, class Buffer>
BOOL TransferNow(HANDLE hFile, Buffer buffer, DWORD size, LPDWORD lpDone, LPOVERLAPPED ov) {
    if (lpDone)
        *lpDone = 0;
    auto f = LookupFileFor(hFile, Write ? GENERIC_WRITE : GENERIC_READ);
    if (!f)
        return FALSE;
    if (!buffer && size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto* p = static_cast<std::conditional_t<Write, const char*, char*>>(buffer);
    DWORD done = 0;
    off_t at =
        ov ? static_cast<off_t>((static_cast<uint64_t>(ov->OffsetHigh) << 32) | ov->Offset) : -1;
    while (done < size) {
        ssize_t n;
        if constexpr (Write)
            n = at >= 0 ? ::pwrite(f->fd, p + done, size - done, at + done)
                        : ::write(f->fd, p + done, size - done);
        else
            n = at >= 0 ? ::pread(f->fd, p + done, size - done, at + done)
                        : ::read(f->fd, p + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (lpDone)
                *lpDone = done;
            return FailErrno(f->native);
        }
        if (!Write && n == 0) {
            if (f->stream && done == 0) { // every writer of the pipe is gone
                if (lpDone)
                    *lpDone = 0;
                SetLastError(ERROR_BROKEN_PIPE);
                return FALSE;
            }
            break;
        }
        done += static_cast<DWORD>(n);
        if (!Write && f->stream)
            break;
    }
    if (lpDone)
        *lpDone = done;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// A read or write on any handle that ReadFile and WriteFile take. Pipes and ports pend on an
// overlapped handle; a file completes at once, its record taking the result.
template <bool Write, class Buffer>
BOOL TransferFile(HANDLE hFile, Buffer buffer, DWORD size, LPDWORD lpDone, LPOVERLAPPED ov) {
    if (auto pipe = pipes::PipeOf(hFile)) {
        if constexpr (Write)
            return pipes::WritePipe(pipe, buffer, size, lpDone, ov);
        else
            return pipes::ReadPipe(pipe, buffer, size, lpDone, ov);
    }
    if (auto port = serial::PortOf(hFile))
        return serial::TransferPort(
            port, Write, const_cast<void*>(static_cast<const void*>(buffer)), size, lpDone, ov);
    auto f = kernel::LookupHandleAs<FileObject>(hFile);
    if (!ov || !f)
        return TransferNow<Write>(hFile, buffer, size, lpDone, ov);
    DWORD done = 0;
    BOOL ok = TransferNow<Write>(hFile, buffer, size, &done, ov);
    kernel::IoResult result{ok ? static_cast<DWORD>(ERROR_SUCCESS) : GetLastError(), done};
    // An overlapped read at the end of the file fails.
    if (!Write && ok && done == 0 && size > 0 && f->overlapped && !f->stream)
        result.error = ERROR_HANDLE_EOF;
    return kernel::FinishNow(ov, result, lpDone);
}

} // namespace

namespace marvane::files {

// True when some open of native (in this process or another) refuses deletion or renaming.
bool DeleteRefused(const std::string& native) {
    struct stat st;
    if (stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    {
        std::lock_guard<std::mutex> lock(g_shareMutex);
        auto it = ShareTable().find(FileKey{st.st_dev, st.st_ino});
        if (it != ShareTable().end())
            for (OpenEntry* e : it->second)
                if (!(e->share & FILE_SHARE_DELETE))
                    return true;
    }
    int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool held = MarkerHeld(fd, kDeniesDelete);
    ::close(fd);
    return held;
}

// A file handle over a descriptor it then owns, opened for the given access.
HANDLE HandleForDescriptor(int fd, DWORD access) {
    auto f = std::make_shared<FileObject>();
    f->fd = fd;
    struct stat st;
    f->stream = fstat(fd, &st) == 0 &&
                (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode));
    f->entry.access = access;
    f->entry.share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    return kernel::NewHandle(f);
}

// The descriptor behind a file handle, or -1.
int DescriptorOf(HANDLE h) {
    auto f = kernel::LookupHandleAs<FileObject>(h);
    return f ? f->fd : -1;
}

DWORD AccessOf(HANDLE h) {
    auto f = kernel::LookupHandleAs<FileObject>(h);
    return f ? f->entry.access : 0;
}

} // namespace marvane::files

extern "C" {

HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE) {
    if (pipes::IsPipeName(lpFileName))
        return pipes::OpenClient(lpFileName, dwDesiredAccess, dwFlagsAndAttributes);
    HANDLE port;
    if (console::OpenIfConsole(lpFileName, dwDesiredAccess, &port))
        return port;
    if (serial::OpenIfPort(lpFileName, dwDesiredAccess, dwShareMode, dwCreationDisposition,
                           dwFlagsAndAttributes, &port))
        return port;
    std::string native;
    if (!Native(lpFileName, native))
        return INVALID_HANDLE_VALUE;
    if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING ||
        (dwCreationDisposition == TRUNCATE_EXISTING && !(dwDesiredAccess & GENERIC_WRITE))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    DWORD access = 0;
    if (dwDesiredAccess & (GENERIC_READ | GENERIC_ALL | GENERIC_EXECUTE))
        access |= GENERIC_READ;
    if (dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL))
        access |= GENERIC_WRITE;

    struct stat before;
    bool existed = stat(native.c_str(), &before) == 0;
    if (existed && S_ISDIR(before.st_mode)) {
        // A folder opens only for its times and attributes, with backup semantics.
        if (!(dwFlagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) ||
            (dwCreationDisposition != OPEN_EXISTING && dwCreationDisposition != OPEN_ALWAYS)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        int dfd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd < 0) {
            FailErrno(native);
            return INVALID_HANDLE_VALUE;
        }
        auto d = std::make_shared<FileObject>();
        d->fd = dfd;
        d->native = native;
        d->entry = OpenEntry{0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE};
        HANDLE h = kernel::NewHandle(d);
        SetLastError(dwCreationDisposition == OPEN_ALWAYS ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
        return h;
    }
    if (existed && dwCreationDisposition == CREATE_NEW) {
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
    }
    if (!existed &&
        (dwCreationDisposition == OPEN_EXISTING || dwCreationDisposition == TRUNCATE_EXISTING)) {
        FailErrno(native); // ENOENT from stat
        return INVALID_HANDLE_VALUE;
    }
    bool truncate =
        dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING;
    // A read-only file refuses writing, truncation and replacement, whoever asks.
    if (existed && !(before.st_mode & S_IWUSR) && ((access & GENERIC_WRITE) || truncate)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }

    int flags = O_CLOEXEC;
    if (dwCreationDisposition == CREATE_NEW)
        flags |= O_CREAT | O_EXCL;
    else if (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS)
        flags |= O_CREAT;
    if (dwFlagsAndAttributes & FILE_FLAG_WRITE_THROUGH)
        flags |= O_DSYNC;
    bool writeOnly = (access & GENERIC_WRITE) && !(access & GENERIC_READ);
    // Locks need read access; a write-only open reads too when the permissions allow it.
    int mode = (access & GENERIC_WRITE) ? O_RDWR : O_RDONLY;
    if (access == 0 && !truncate)
        mode = O_RDONLY;
    else if (access == 0)
        mode = O_RDWR;
    // A create that may open an existing file first tries to create it alone, so that
    // "created" is known for sure even when another process creates the file at the same time.
    int fd = -1;
    bool created = false;
    if ((flags & O_CREAT) && !(flags & O_EXCL) && !existed) {
        fd = ::open(native.c_str(), flags | O_EXCL | mode, 0666);
        if (fd >= 0) {
            created = true;
        } else if (errno == EEXIST) {
            existed = true;
            flags &= ~O_CREAT;
        }
    }
    if (fd < 0)
        fd = ::open(native.c_str(), flags | mode, 0666);
    if (fd >= 0 && (flags & O_EXCL))
        created = true;
    bool lockable = true;
    if (fd < 0 && errno == EACCES && writeOnly) {
        fd = ::open(native.c_str(), flags | O_WRONLY, 0666);
        lockable = false;
    }
    if (fd < 0 && errno == EACCES && access == 0) {
        fd = ::open(native.c_str(), flags | O_PATH, 0666);
        lockable = false;
    }
    if (fd < 0) {
        SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : ErrnoToWin32(errno, native));
        return INVALID_HANDLE_VALUE;
    }
    auto f = std::make_shared<FileObject>();
    f->fd = fd;
    f->native = native;
    f->entry = OpenEntry{access, dwShareMode};
    f->overlapped = dwFlagsAndAttributes & FILE_FLAG_OVERLAPPED;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        FailErrno(native);
        return INVALID_HANDLE_VALUE;
    }
    f->key = FileKey{st.st_dev, st.st_ino};
    // A refused share means another opener holds the file: it is never removed here, even when
    // this call created it an instant before.
    if (!AcquireShare(*f, lockable)) {
        f->Release();
        return INVALID_HANDLE_VALUE;
    }
    if (truncate && existed && ftruncate(fd, 0) != 0) {
        FailErrno(native);
        return INVALID_HANDLE_VALUE;
    }
    if (created && (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY))
        fchmod(fd, st.st_mode & ~0222 & 07777);
    if (lpSecurityAttributes && lpSecurityAttributes->bInheritHandle)
        fcntl(fd, F_SETFD, 0);
    HANDLE h = kernel::NewHandle(f);
    SetLastError(
        existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS)
            ? ERROR_ALREADY_EXISTS
            : ERROR_SUCCESS);
    return h;
}

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                     LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
    return TransferFile<false>(hFile, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead,
                               lpOverlapped);
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                      LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
    return TransferFile<true>(hFile, lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten,
                              lpOverlapped);
}

BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove,
                             PLARGE_INTEGER lpNewFilePointer, DWORD dwMoveMethod) {
    auto f = LookupFile(hFile);
    if (!f)
        return FALSE;
    int whence = dwMoveMethod == FILE_BEGIN     ? SEEK_SET
                 : dwMoveMethod == FILE_CURRENT ? SEEK_CUR
                 : dwMoveMethod == FILE_END     ? SEEK_END
                                                : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(f->ioMutex);
    off_t cur = ::lseek(f->fd, 0, SEEK_CUR);
    off_t base = whence == SEEK_SET ? 0 : cur;
    if (whence == SEEK_END) {
        struct stat st;
        if (fstat(f->fd, &st) != 0)
            return FailErrno(f->native);
        base = st.st_size;
    }
    if (liDistanceToMove.QuadPart < 0 && base + liDistanceToMove.QuadPart < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return FALSE;
    }
    off_t r = ::lseek(f->fd, base + liDistanceToMove.QuadPart, SEEK_SET);
    if (r < 0)
        return FailErrno(f->native);
    if (lpNewFilePointer)
        lpNewFilePointer->QuadPart = r;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                            DWORD dwMoveMethod) {
    LARGE_INTEGER d, out;
    if (lpDistanceToMoveHigh)
        d.QuadPart = static_cast<LONGLONG>(
            (static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
            static_cast<uint32_t>(lDistanceToMove));
    else
        d.QuadPart = lDistanceToMove;
    if (!SetFilePointerEx(hFile, d, &out, dwMoveMethod))
        return INVALID_SET_FILE_POINTER;
    if (lpDistanceToMoveHigh)
        *lpDistanceToMoveHigh = out.u.HighPart;
    else if (out.QuadPart > 0xFFFFFFFELL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    SetLastError(ERROR_SUCCESS);
    return out.u.LowPart;
}

BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
    auto f = LookupFile(hFile);
    if (!f)
        return FALSE;
    if (!lpFileSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat st;
    if (fstat(f->fd, &st) != 0)
        return FailErrno(f->native);
    lpFileSize->QuadPart = st.st_size;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(hFile, &size))
        return INVALID_FILE_SIZE;
    if (lpFileSizeHigh)
        *lpFileSizeHigh = static_cast<DWORD>(size.u.HighPart);
    SetLastError(ERROR_SUCCESS);
    return size.u.LowPart;
}

BOOL WINAPI SetEndOfFile(HANDLE hFile) {
    auto f = LookupFileFor(hFile, GENERIC_WRITE);
    if (!f)
        return FALSE;
    off_t cur = ::lseek(f->fd, 0, SEEK_CUR);
    if (cur < 0 || ftruncate(f->fd, cur) != 0)
        return FailErrno(f->native);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
    if (auto port = serial::PortOf(hFile))
        return serial::FlushPort(*port);
    if (pipes::PipeOf(hFile)) {
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    auto f = LookupFileFor(hFile, GENERIC_WRITE);
    if (!f)
        return FALSE;
    if (fsync(f->fd) != 0 && errno != EINVAL)
        return FailErrno(f->native);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                        LPFILETIME lpLastWriteTime) {
    auto f = LookupFile(hFile);
    if (!f)
        return FALSE;
    struct stat st;
    if (fstat(f->fd, &st) != 0)
        return FailErrno(f->native);
    if (lpCreationTime)
        *lpCreationTime = ToFileTime(CreationTime(nullptr, f->fd, st));
    if (lpLastAccessTime)
        *lpLastAccessTime = ToFileTime(st.st_atim);
    if (lpLastWriteTime)
        *lpLastWriteTime = ToFileTime(st.st_mtim);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI SetFileTime(HANDLE hFile, const FILETIME*, const FILETIME* lpLastAccessTime,
                        const FILETIME* lpLastWriteTime) {
    auto f = LookupFile(hFile);
    if (!f)
        return FALSE;
    struct timespec ts[2];
    auto take = [](const FILETIME* ft, struct timespec& t) {
        // Null, zero and all-ones leave the time as it is.
        if (!ft || (ft->dwLowDateTime == 0 && ft->dwHighDateTime == 0) ||
            (ft->dwLowDateTime == 0xFFFFFFFFu && ft->dwHighDateTime == 0xFFFFFFFFu)) {
            t.tv_sec = 0;
            t.tv_nsec = UTIME_OMIT;
            return true;
        }
        return FromFileTime(*ft, t);
    };
    if (!take(lpLastAccessTime, ts[0]) || !take(lpLastWriteTime, ts[1])) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The creation time is kept by the file system itself and cannot be set.
    if (futimens(f->fd, ts) != 0)
        return FailErrno(f->native);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

} // extern "C"
