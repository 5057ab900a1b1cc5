#pragma once
// Events, mutexes, waits, threads, critical sections and interlocked operations.
#include "win32/errors.h"
#include "win32/kernel.h"
#include "win32/types.h"

#ifndef WAIT_OBJECT_0
#define WAIT_OBJECT_0 0x00000000u
#endif
#ifndef WAIT_ABANDONED
#define WAIT_ABANDONED 0x00000080u
#endif
#ifndef WAIT_ABANDONED_0
#define WAIT_ABANDONED_0 0x00000080u
#endif
#ifndef WAIT_TIMEOUT
#define WAIT_TIMEOUT 258u
#endif
#ifndef WAIT_FAILED
#define WAIT_FAILED 0xFFFFFFFFu
#endif
#ifndef MAXIMUM_WAIT_OBJECTS
#define MAXIMUM_WAIT_OBJECTS 64
#endif

#ifndef STILL_ACTIVE
#define STILL_ACTIVE 259u
#endif
#ifndef CREATE_SUSPENDED
#define CREATE_SUSPENDED 0x00000004u
#endif
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

#define SYNCHRONIZE 0x00100000u
#define EVENT_MODIFY_STATE 0x0002u
#define EVENT_ALL_ACCESS 0x001F0003u
#define MUTEX_MODIFY_STATE 0x0001u
#define MUTEX_ALL_ACCESS 0x001F0001u

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);
typedef LPTHREAD_START_ROUTINE PTHREAD_START_ROUTINE;

// The documented record; DebugInfo holds the lock that the functions below use.
typedef struct _RTL_CRITICAL_SECTION {
    PVOID DebugInfo;
    LONG LockCount;
    LONG RecursionCount;
    HANDLE OwningThread;
    HANDLE LockSemaphore;
    ULONG_PTR SpinCount;
} RTL_CRITICAL_SECTION, CRITICAL_SECTION, *PCRITICAL_SECTION, *LPCRITICAL_SECTION;

extern "C" {

// Events.
MARVANE_API HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                                       BOOL bInitialState, LPCSTR lpName);
MARVANE_API HANDLE WINAPI OpenEventA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
MARVANE_API BOOL WINAPI SetEvent(HANDLE hEvent);
MARVANE_API BOOL WINAPI ResetEvent(HANDLE hEvent);
MARVANE_API BOOL WINAPI PulseEvent(HANDLE hEvent);

// Mutexes.
MARVANE_API HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner,
                                       LPCSTR lpName);
MARVANE_API HANDLE WINAPI OpenMutexA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
MARVANE_API BOOL WINAPI ReleaseMutex(HANDLE hMutex);

// Waits on events, mutexes and threads.
MARVANE_API DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
MARVANE_API DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles,
                                                BOOL bWaitAll, DWORD dwMilliseconds);

// Threads.
MARVANE_API HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                                       LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                                       DWORD dwCreationFlags, LPDWORD lpThreadId);
MARVANE_API DWORD WINAPI ResumeThread(HANDLE hThread);
MARVANE_API DWORD WINAPI SuspendThread(HANDLE hThread);
MARVANE_API BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
MARVANE_API void WINAPI ExitThread(DWORD dwExitCode);
MARVANE_API BOOL WINAPI SetThreadPriority(HANDLE hThread, int nPriority);
MARVANE_API int WINAPI GetThreadPriority(HANDLE hThread);
MARVANE_API DWORD WINAPI GetThreadId(HANDLE hThread);

// Critical sections.
MARVANE_API void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
MARVANE_API BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection,
                                                              DWORD dwSpinCount);
MARVANE_API void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
MARVANE_API BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
MARVANE_API void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
MARVANE_API void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// Interlocked operations (full barriers).
MARVANE_API LONG WINAPI InterlockedIncrement(LONG volatile* Addend);
MARVANE_API LONG WINAPI InterlockedDecrement(LONG volatile* Addend);
MARVANE_API LONG WINAPI InterlockedExchange(LONG volatile* Target, LONG Value);
MARVANE_API LONG WINAPI InterlockedExchangeAdd(LONG volatile* Addend, LONG Value);
MARVANE_API LONG WINAPI InterlockedCompareExchange(LONG volatile* Destination, LONG Exchange,
                                                   LONG Comperand);
MARVANE_API PVOID WINAPI InterlockedExchangePointer(PVOID volatile* Target, PVOID Value);
MARVANE_API PVOID WINAPI InterlockedCompareExchangePointer(PVOID volatile* Destination,
                                                           PVOID Exchange, PVOID Comperand);
}
