#pragma once
// Virtual-memory queries over the process's address space.
//
// VirtualQuery describes the region that holds an address: a mapping of the process (committed
// when it grants any access, reserved when it grants none) or a gap between mappings (free), up
// to the top of the user address space. Querying at or above that top fails with
// ERROR_INVALID_PARAMETER, which ends a walk of the whole space.
#include "win32/errors.h"
#include "win32/types.h"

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

extern "C" {
// Fills *lpBuffer for the region holding lpAddress; returns the bytes written, 0 on failure
// (ERROR_INVALID_PARAMETER beyond the user address space or for a null buffer, ERROR_BAD_LENGTH
// for a buffer smaller than the record).
MARVANE_API SIZE_T WINAPI VirtualQuery(LPCVOID lpAddress, PMEMORY_BASIC_INFORMATION lpBuffer,
                                       SIZE_T dwLength);
// Physical memory and swap from the system, the user address space and its unmapped part.
MARVANE_API BOOL WINAPI GlobalMemoryStatusEx(LPMEMORYSTATUSEX lpBuffer);
}
