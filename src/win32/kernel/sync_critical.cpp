// Critical sections and interlocked operations.
#include "win32/kernel/sync_objects.h"

#include "win32/errors.h"

#include <new>

namespace {

// The lock behind a critical section; DebugInfo points to it.
struct CriticalLock {
    std::recursive_mutex lock;
};

CriticalLock* LockOf(LPCRITICAL_SECTION cs) {
    return static_cast<CriticalLock*>(cs->DebugInfo);
}

HANDLE OwnerValue() {
    return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(marvane::kernel::CurrentThreadId()));
}

} // namespace

extern "C" {

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs) {
    InitializeCriticalSectionAndSpinCount(cs, 0);
}

BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD dwSpinCount) {
    if (!cs) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    cs->DebugInfo = new (std::nothrow) CriticalLock;
    if (!cs->DebugInfo) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    cs->LockCount = -1;
    cs->RecursionCount = 0;
    cs->OwningThread = nullptr;
    cs->LockSemaphore = nullptr;
    cs->SpinCount = dwSpinCount;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs) {
    LockOf(cs)->lock.lock();
    cs->OwningThread = OwnerValue();
    ++cs->RecursionCount;
    __atomic_add_fetch(&cs->LockCount, 1, __ATOMIC_SEQ_CST);
    SetLastError(ERROR_SUCCESS);
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
    if (!LockOf(cs)->lock.try_lock()) {
        SetLastError(ERROR_SUCCESS);
        return FALSE;
    }
    cs->OwningThread = OwnerValue();
    ++cs->RecursionCount;
    __atomic_add_fetch(&cs->LockCount, 1, __ATOMIC_SEQ_CST);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs) {
    // Leaving a section the thread does not own is a caller fault; it is ignored.
    if (cs->OwningThread != OwnerValue() || cs->RecursionCount <= 0) {
        SetLastError(ERROR_NOT_OWNER);
        return;
    }
    if (--cs->RecursionCount == 0)
        cs->OwningThread = nullptr;
    __atomic_sub_fetch(&cs->LockCount, 1, __ATOMIC_SEQ_CST);
    LockOf(cs)->lock.unlock();
    SetLastError(ERROR_SUCCESS);
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs) {
    if (cs) {
        delete LockOf(cs);
        cs->DebugInfo = nullptr;
    }
    SetLastError(ERROR_SUCCESS);
}

LONG WINAPI InterlockedIncrement(LONG volatile* Addend) {
    return __atomic_add_fetch(Addend, 1, __ATOMIC_SEQ_CST);
}

LONG WINAPI InterlockedDecrement(LONG volatile* Addend) {
    return __atomic_sub_fetch(Addend, 1, __ATOMIC_SEQ_CST);
}

LONG WINAPI InterlockedExchange(LONG volatile* Target, LONG Value) {
    return __atomic_exchange_n(Target, Value, __ATOMIC_SEQ_CST);
}

LONG WINAPI InterlockedExchangeAdd(LONG volatile* Addend, LONG Value) {
    return __atomic_fetch_add(Addend, Value, __ATOMIC_SEQ_CST);
}

LONG WINAPI InterlockedCompareExchange(LONG volatile* Destination, LONG Exchange, LONG Comperand) {
    LONG expected = Comperand;
    __atomic_compare_exchange_n(Destination, &expected, Exchange, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    return expected;
}

PVOID WINAPI InterlockedExchangePointer(PVOID volatile* Target, PVOID Value) {
    return __atomic_exchange_n(Target, Value, __ATOMIC_SEQ_CST);
}

PVOID WINAPI InterlockedCompareExchangePointer(PVOID volatile* Destination, PVOID Exchange,
                                               PVOID Comperand) {
    PVOID expected = Comperand;
    __atomic_compare_exchange_n(Destination, &expected, Exchange, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    return expected;
}
}
