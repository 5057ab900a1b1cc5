#include "win32/kernel/handles.h"
#include "win32/kernel/overlapped.h"

#include "win32/errors.h"
#include "win32/kernel.h"

#include <mutex>
#include <unordered_map>

namespace marvane::kernel {
namespace {

struct Table {
    std::mutex lock;
    std::unordered_map<ULONG_PTR, std::shared_ptr<KernelObject>> entries;
    std::unordered_map<KernelObject*, int> counts;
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

} // namespace marvane::kernel

extern "C" {

BOOL WINAPI CloseHandle(HANDLE hObject) {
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
    (void)bInheritHandle;
    if (!lpTargetHandle) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HANDLE h = marvane::kernel::DuplicateKernelHandle(hSourceHandle);
    if (!h)
        return FALSE;
    if (dwOptions & DUPLICATE_CLOSE_SOURCE)
        marvane::kernel::CloseKernelHandle(hSourceHandle);
    *lpTargetHandle = h;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
}
