#include "win32/kernel/handles.h"
#include "win32/kernel/overlapped.h"

#include "win32/errors.h"
#include "win32/kernel.h"

#include <fcntl.h>
#include <mutex>
#include <unordered_map>

namespace marvane::kernel {
namespace {

struct Table {
    std::mutex lock;
    std::unordered_map<ULONG_PTR, std::shared_ptr<KernelObject>> entries;
    std::unordered_map<KernelObject*, int> counts;
    // Flags kept by the table: protection from closing, and inheritance of objects without a
    // descriptor.
    std::unordered_map<ULONG_PTR, DWORD> flags;
    ULONG_PTR next = 0x1000;
};

Table& GetTable() {
    static Table* table = new Table; // never destroyed: handles may be closed during teardown
    return *table;
}

} // namespace

HANDLE NewHandle(std::shared_ptr<KernelObject> object) {
    if (!object)
        return nullptr;
    Table& t = GetTable();
    std::lock_guard<std::mutex> g(t.lock);
    ULONG_PTR value = t.next;
    t.next += 4;
    ++t.counts[object.get()];
    t.entries.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
    Table& t = GetTable();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.entries.find(reinterpret_cast<ULONG_PTR>(handle));
    if (it == t.entries.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second;
}

HANDLE DuplicateKernelHandle(HANDLE handle) {
    auto object = LookupHandle(handle);
    if (!object)
        return nullptr;
    return NewHandle(std::move(object));
}

bool CloseKernelHandle(HANDLE handle) {
    std::shared_ptr<KernelObject> object;
    bool last = false;
    {
        Table& t = GetTable();
        std::lock_guard<std::mutex> g(t.lock);
        auto it = t.entries.find(reinterpret_cast<ULONG_PTR>(handle));
        if (it == t.entries.end())
            return false;
        object = std::move(it->second);
        t.entries.erase(it);
        t.flags.erase(reinterpret_cast<ULONG_PTR>(handle));
        auto c = t.counts.find(object.get());
        if (--c->second == 0) {
            t.counts.erase(c);
            last = true;
        }
    }
    if (last) {
        object->OnLastHandleClosed();
        CancelRequestsOf(object.get());
    }
    return true;
}

bool HandleProtected(HANDLE handle) {
    Table& t = GetTable();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.flags.find(reinterpret_cast<ULONG_PTR>(handle));
    return it != t.flags.end() && (it->second & HANDLE_FLAG_PROTECT_FROM_CLOSE);
}

bool GetHandleFlags(HANDLE handle, DWORD* flags) {
    auto object = LookupHandle(handle);
    if (!object)
        return false;
    DWORD kept = 0;
    {
        Table& t = GetTable();
        std::lock_guard<std::mutex> g(t.lock);
        auto it = t.flags.find(reinterpret_cast<ULONG_PTR>(handle));
        if (it != t.flags.end())
            kept = it->second;
    }
    int fd = object->Descriptor();
    if (fd >= 0) {
        int fdFlags = fcntl(fd, F_GETFD);
        kept = (kept & ~HANDLE_FLAG_INHERIT) |
               (fdFlags >= 0 && !(fdFlags & FD_CLOEXEC) ? HANDLE_FLAG_INHERIT : 0);
    }
    *flags = kept;
    return true;
}

bool SetHandleFlags(HANDLE handle, DWORD mask, DWORD flags) {
    auto object = LookupHandle(handle);
    if (!object)
        return false;
    mask &= HANDLE_FLAG_INHERIT | HANDLE_FLAG_PROTECT_FROM_CLOSE;
    int fd = object->Descriptor();
    if (fd >= 0 && (mask & HANDLE_FLAG_INHERIT)) {
        int fdFlags = fcntl(fd, F_GETFD);
        if (fdFlags < 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        fdFlags = flags & HANDLE_FLAG_INHERIT ? fdFlags & ~FD_CLOEXEC : fdFlags | FD_CLOEXEC;
        if (fcntl(fd, F_SETFD, fdFlags) != 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
    }
    Table& t = GetTable();
    std::lock_guard<std::mutex> g(t.lock);
    auto key = reinterpret_cast<ULONG_PTR>(handle);
    if (!t.entries.count(key)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    DWORD kept = t.flags.count(key) ? t.flags[key] : 0;
    kept = (kept & ~mask) | (flags & mask);
    if (kept)
        t.flags[key] = kept;
    else
        t.flags.erase(key);
    return true;
}

} // namespace marvane::kernel

extern "C" {

BOOL WINAPI CloseHandle(HANDLE hObject) {
    if (marvane::kernel::HandleProtected(hObject)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!marvane::kernel::CloseKernelHandle(hObject)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle,
                            HANDLE hTargetProcessHandle, LPHANDLE lpTargetHandle,
                            DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwOptions) {
    (void)hSourceProcessHandle;
    (void)hTargetProcessHandle;
    (void)dwDesiredAccess;
    if (!lpTargetHandle) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    using namespace marvane::kernel;
    auto object = LookupHandle(hSourceHandle);
    if (!object)
        return FALSE;
    // A descriptor's inheritance is shared by all its handles: a copy that is to differ gets a
    // descriptor of its own.
    HANDLE h;
    int fd = object->Descriptor();
    int fdFlags = fd >= 0 ? fcntl(fd, F_GETFD) : -1;
    bool sourceInherits = fdFlags >= 0 && !(fdFlags & FD_CLOEXEC);
    if (fdFlags >= 0 && sourceInherits != (bInheritHandle != FALSE)) {
        auto own = object->WithOwnDescriptor(bInheritHandle != FALSE);
        if (!own) {
            SetLastError(ERROR_TOO_MANY_OPEN_FILES);
            return FALSE;
        }
        h = NewHandle(std::move(own));
    } else {
        h = NewHandle(std::move(object));
        if (fd < 0 && bInheritHandle)
            SetHandleFlags(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    if ((dwOptions & DUPLICATE_CLOSE_SOURCE) && !marvane::kernel::HandleProtected(hSourceHandle))
        marvane::kernel::CloseKernelHandle(hSourceHandle);
    *lpTargetHandle = h;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI GetHandleInformation(HANDLE hObject, LPDWORD lpdwFlags) {
    if (!lpdwFlags) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return marvane::kernel::GetHandleFlags(hObject, lpdwFlags) ? TRUE : FALSE;
}

BOOL WINAPI SetHandleInformation(HANDLE hObject, DWORD dwMask, DWORD dwFlags) {
    return marvane::kernel::SetHandleFlags(hObject, dwMask, dwFlags) ? TRUE : FALSE;
}
}
