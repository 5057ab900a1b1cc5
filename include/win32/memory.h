#pragma once
// Virtual-memory queries over the process's address space.
//
// VirtualQuery describes the region that holds an address: a mapping of the process (committed
// when it grants any access, reserved when it grants none) or a gap between mappings (free), up
// to the top of the user address space. Querying at or above that top fails with
// ERROR_INVALID_PARAMETER, which ends a walk of the whole space.
#include "win32/errors.h"
#include "win32/types.h"

#include <string.h>

#define MEM_COMMIT 0x00001000
#define MEM_RESERVE 0x00002000
#define MEM_FREE 0x00010000
#define MEM_PRIVATE 0x00020000
#define MEM_MAPPED 0x00040000
#define MEM_IMAGE 0x01000000

#define PAGE_NOACCESS 0x01
#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04
#define PAGE_WRITECOPY 0x08
#define PAGE_EXECUTE 0x10
#define PAGE_EXECUTE_READ 0x20
#define PAGE_EXECUTE_READWRITE 0x40
#define PAGE_EXECUTE_WRITECOPY 0x80
#define PAGE_GUARD 0x100
#define PAGE_NOCACHE 0x200
#define PAGE_WRITECOMBINE 0x400

typedef struct _MEMORY_BASIC_INFORMATION {
    PVOID BaseAddress;       // start of the region (the queried address rounded down to a page)
    PVOID AllocationBase;    // start of the mapping that holds it; NULL for a free region
    DWORD AllocationProtect; // protection of the mapping when it was made (PAGE_*), 0 when free
    SIZE_T RegionSize;       // bytes from BaseAddress to the end of the region
    DWORD State;             // MEM_COMMIT, MEM_RESERVE or MEM_FREE
    DWORD Protect; // current protection (PAGE_*); PAGE_NOACCESS when free, 0 when reserved
    DWORD Type;    // MEM_IMAGE, MEM_MAPPED or MEM_PRIVATE; 0 when free
} MEMORY_BASIC_INFORMATION, *PMEMORY_BASIC_INFORMATION;

typedef struct _MEMORYSTATUSEX {
    DWORD dwLength; // set to sizeof(MEMORYSTATUSEX) by the caller
    DWORD dwMemoryLoad;
    DWORDLONG ullTotalPhys;
    DWORDLONG ullAvailPhys;
    DWORDLONG ullTotalPageFile;
    DWORDLONG ullAvailPageFile;
    DWORDLONG ullTotalVirtual;
    DWORDLONG ullAvailVirtual;
    DWORDLONG ullAvailExtendedVirtual;
} MEMORYSTATUSEX, *LPMEMORYSTATUSEX;

// Global and local memory: the two families are the same allocator. A fixed block's handle is its
// address; a moveable block's handle is an opaque value that GlobalLock turns into the address
// and counts the locks on. Every handle and fixed address is checked against the live blocks, so
// a stale or foreign one fails with ERROR_INVALID_HANDLE instead of corrupting memory.
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
#define GMEM_DISCARDED 0x4000
#define GMEM_INVALID_HANDLE 0x8000
#define GMEM_LOCKCOUNT 0x00FF
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_NOCOMPACT 0x0010
#define LMEM_NODISCARD 0x0020
#define LMEM_ZEROINIT 0x0040
#define LMEM_MODIFY 0x0080
#define LMEM_DISCARDABLE 0x0F00
#define LMEM_DISCARDED 0x4000
#define LMEM_INVALID_HANDLE 0x8000
#define LMEM_LOCKCOUNT 0x00FF
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define NONZEROLHND LMEM_MOVEABLE
#define NONZEROLPTR LMEM_FIXED

// Heaps: blocks of a heap are freed with it by HeapDestroy. GetProcessHeap's heap lives as long
// as the process.
#define HEAP_NO_SERIALIZE 0x00000001
#define HEAP_GENERATE_EXCEPTIONS 0x00000004
#define HEAP_ZERO_MEMORY 0x00000008
#define HEAP_REALLOC_IN_PLACE_ONLY 0x00000010
#define HEAP_CREATE_ENABLE_EXECUTE 0x00040000

// Virtual memory: reservations are aligned to the 64 KiB allocation granularity; committed pages
// read as zero until written.
#define MEM_DECOMMIT 0x00004000
#define MEM_RELEASE 0x00008000
#define MEM_RESET 0x00080000
#define MEM_TOP_DOWN 0x00100000

#ifndef ZeroMemory
#define ZeroMemory(Destination, Length) memset((Destination), 0, (Length))
#define SecureZeroMemory(Destination, Length) memset((Destination), 0, (Length))
#define CopyMemory(Destination, Source, Length) memcpy((Destination), (Source), (Length))
#define MoveMemory(Destination, Source, Length) memmove((Destination), (Source), (Length))
#define FillMemory(Destination, Length, Fill) memset((Destination), (Fill), (Length))
#endif

extern "C" {
MARVANE_API HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
MARVANE_API HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
MARVANE_API LPVOID WINAPI GlobalLock(HGLOBAL hMem);
MARVANE_API BOOL WINAPI GlobalUnlock(HGLOBAL hMem);
MARVANE_API HGLOBAL WINAPI GlobalFree(HGLOBAL hMem);
MARVANE_API SIZE_T WINAPI GlobalSize(HGLOBAL hMem);
MARVANE_API UINT WINAPI GlobalFlags(HGLOBAL hMem);
MARVANE_API HGLOBAL WINAPI GlobalHandle(LPCVOID pMem);
MARVANE_API HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes);
MARVANE_API HLOCAL WINAPI LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags);
MARVANE_API LPVOID WINAPI LocalLock(HLOCAL hMem);
MARVANE_API BOOL WINAPI LocalUnlock(HLOCAL hMem);
MARVANE_API HLOCAL WINAPI LocalFree(HLOCAL hMem);
MARVANE_API SIZE_T WINAPI LocalSize(HLOCAL hMem);
MARVANE_API UINT WINAPI LocalFlags(HLOCAL hMem);
MARVANE_API HLOCAL WINAPI LocalHandle(LPCVOID pMem);

MARVANE_API HANDLE WINAPI GetProcessHeap(void);
MARVANE_API HANDLE WINAPI HeapCreate(DWORD flOptions, SIZE_T dwInitialSize, SIZE_T dwMaximumSize);
MARVANE_API BOOL WINAPI HeapDestroy(HANDLE hHeap);
MARVANE_API LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
MARVANE_API LPVOID WINAPI HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes);
MARVANE_API BOOL WINAPI HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
MARVANE_API SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem);

MARVANE_API LPVOID WINAPI VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType,
                                       DWORD flProtect);
MARVANE_API BOOL WINAPI VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType);
MARVANE_API BOOL WINAPI VirtualProtect(LPVOID lpAddress, SIZE_T dwSize, DWORD flNewProtect,
                                       PDWORD lpflOldProtect);

// Fills *lpBuffer for the region holding lpAddress; returns the bytes written, 0 on failure
// (ERROR_INVALID_PARAMETER beyond the user address space or for a null buffer, ERROR_BAD_LENGTH
// for a buffer smaller than the record).
MARVANE_API SIZE_T WINAPI VirtualQuery(LPCVOID lpAddress, PMEMORY_BASIC_INFORMATION lpBuffer,
                                       SIZE_T dwLength);
// Physical memory and swap from the system, the user address space and its unmapped part.
MARVANE_API BOOL WINAPI GlobalMemoryStatusEx(LPMEMORYSTATUSEX lpBuffer);
}
