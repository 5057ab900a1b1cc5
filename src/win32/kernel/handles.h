#pragma once
// The kernel handle table: every HANDLE the system interface hands out names a KernelObject.
#include "win32/kernel.h"

#include <memory>

namespace marvane::kernel {

class KernelObject {
public:
    virtual ~KernelObject() = default;
    // Called when the last handle naming the object is closed.
    virtual void OnLastHandleClosed() {}
    // The Linux descriptor behind the object, or -1; its close-on-exec flag is the inverse of
    // the handles' HANDLE_FLAG_INHERIT.
    virtual int Descriptor() const { return -1; }
    // For an object with a descriptor: a second object over a new descriptor of the same open
    // file, inheritable or not; null when Linux refuses one.
    virtual std::shared_ptr<KernelObject> WithOwnDescriptor(bool /*inherit*/) const {
        return nullptr;
    }
};

// Registers the object and returns a new handle for it (never NULL or INVALID_HANDLE_VALUE).
HANDLE NewHandle(std::shared_ptr<KernelObject> object);

// The object a handle names, or null (last error ERROR_INVALID_HANDLE) for an unknown handle.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);

template <class T> std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
    auto p = std::dynamic_pointer_cast<T>(LookupHandle(handle));
    return p;
}

// Adds a second handle to the object that handle names.
HANDLE DuplicateKernelHandle(HANDLE handle);

// Removes a handle; false when the handle was unknown.
bool CloseKernelHandle(HANDLE handle);

// The HANDLE_FLAG_ bits of a handle; false (last error ERROR_INVALID_HANDLE) for an unknown one.
bool GetHandleFlags(HANDLE handle, DWORD* flags);
// Changes the bits of mask to those of flags.
bool SetHandleFlags(HANDLE handle, DWORD mask, DWORD flags);
// True when HANDLE_FLAG_PROTECT_FROM_CLOSE is set on the handle.
bool HandleProtected(HANDLE handle);

} // namespace marvane::kernel
