// Global and local memory, heaps and virtual memory over the C allocator and mmap.
#include "win32/errors.h"
#include "win32/memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// ------------------------------------------------------------------ global and local memory

struct Block {
    void* data = nullptr; // null for a moveable block of size 0 (discarded)
    SIZE_T size = 0;
    bool moveable = false;
    UINT lockCount = 0;
};

struct GlobalTable {
    std::mutex lock;
    std::unordered_map<void*, Block*> byHandle; // fixed: the address; moveable: the Block
    std::unordered_map<void*, Block*> byData;   // every block's address
};
GlobalTable& Globals() {
    static auto* t = new GlobalTable; // outlives static destructors that free memory
    return *t;
}

Block* FindBlock(GlobalTable& t, HGLOBAL h) {
    auto it = t.byHandle.find(h);
    return it == t.byHandle.end() ? nullptr : it->second;
}

void* AllocData(SIZE_T bytes, bool zero) {
    void* p = zero ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
    return p;
}

HGLOBAL MemAlloc(UINT flags, SIZE_T bytes) {
    if (flags & ~(UINT)(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_NOCOMPACT | GMEM_NODISCARD |
                        GMEM_DISCARDABLE | GMEM_SHARE | LMEM_DISCARDABLE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* b = new Block;
    b->moveable = (flags & GMEM_MOVEABLE) != 0;
    b->size = bytes;
    if (bytes || !b->moveable) {
        b->data = AllocData(bytes, flags & GMEM_ZEROINIT);
        if (!b->data) {
            delete b;
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    auto& t = Globals();
    std::lock_guard<std::mutex> g(t.lock);
    void* handle = b->moveable ? static_cast<void*>(b) : b->data;
    t.byHandle[handle] = b;
    if (b->data)
        t.byData[b->data] = b;
    return handle;
}

LPVOID MemLock(HGLOBAL h) {
    auto& t = Globals();
    std::lock_guard<std::mutex> g(t.lock);
    Block* b = FindBlock(t, h);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!b->moveable)
        return b->data;
    if (!b->data) {
        SetLastError(ERROR_DISCARDED);
        return nullptr;
    }
    if (b->lockCount < GMEM_LOCKCOUNT)
        ++b->lockCount;
    return b->data;
}

BOOL MemUnlock(HGLOBAL h) {
    auto& t = Globals();
    std::lock_guard<std::mutex> g(t.lock);
    Block* b = FindBlock(t, h);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (b->lockCount == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    if (--b->lockCount == 0) {
        SetLastError(NO_ERROR);
        return FALSE;
    }
    return TRUE;
}

HGLOBAL MemFree(HGLOBAL h) {
    if (!h)
        return nullptr;
    Block* b;
    {
        auto& t = Globals();
        std::lock_guard<std::mutex> g(t.lock);
        b = FindBlock(t, h);
        if (!b) {
            SetLastError(ERROR_INVALID_HANDLE);
            return h;
        }
        t.byHandle.erase(h);
        if (b->data)
            t.byData.erase(b->data);
    }
    std::free(b->data);
    delete b;
    return nullptr;
}

SIZE_T MemSize(HGLOBAL h) {
    auto& t = Globals();
    std::lock_guard<std::mutex> g(t.lock);
    Block* b = FindBlock(t, h);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return b->size;
}

UINT MemFlags(HGLOBAL h) {
    auto& t = Globals();
    std::lock_guard<std::mutex> g(t.lock);
    Block* b = FindBlock(t, h);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return GMEM_INVALID_HANDLE;
    }
    return b->lockCount | (b->moveable && !b->data ? GMEM_DISCARDED : 0);
}

HGLOBAL MemHandle(LPCVOID p) {
    auto& t = Globals();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.byData.find(const_cast<void*>(p));
    if (it == t.byData.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    Block* b = it->second;
    return b->moveable ? static_cast<void*>(b) : b->data;
}

HGLOBAL MemReAlloc(HGLOBAL h, SIZE_T bytes, UINT flags) {
    auto& t = Globals();
    std::lock_guard<std::mutex> g(t.lock);
    Block* b = FindBlock(t, h);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (flags & GMEM_MODIFY) {
        // Only a fixed block turned moveable changes anything: it gets a handle of its own.
        if ((flags & GMEM_MOVEABLE) && !b->moveable) {
            t.byHandle.erase(h);
            b->moveable = true;
            t.byHandle[b] = b;
            return b;
        }
        return h;
    }
    // A fixed block, or a locked moveable one, may move only when the caller allows it.
    bool mayMove =
        b->moveable ? (b->lockCount == 0 || (flags & GMEM_MOVEABLE)) : (flags & GMEM_MOVEABLE) != 0;
    if (b->moveable && bytes == 0) {
        if (b->lockCount) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        if (b->data)
            t.byData.erase(b->data);
        std::free(b->data);
        b->data = nullptr;
        b->size = 0;
        return h;
    }
    void* old = b->data;
    void* data = old;
    if (!old) {
        data = AllocData(bytes, flags & GMEM_ZEROINIT);
    } else if (bytes <= malloc_usable_size(old)) {
        data = old;
    } else if (mayMove) {
        data = std::realloc(old, bytes);
    } else {
        data = nullptr;
    }
    if (!data) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if ((flags & GMEM_ZEROINIT) && bytes > b->size)
        std::memset(static_cast<char*>(data) + b->size, 0, bytes - b->size);
    if (old != data) {
        if (old)
            t.byData.erase(old);
        t.byData[data] = b;
    }
    b->data = data;
    b->size = bytes;
    if (b->moveable)
        return h;
    if (old != data) {
        t.byHandle.erase(old);
        t.byHandle[data] = b;
    }
    return data;
}

// -------------------------------------------------------------------------------- heaps

constexpr uint32_t kHeapMagic = 0x48454150;

struct Heap;
struct alignas(16) BlockHeader {
    Heap* heap;
    SIZE_T size;
    uint32_t magic;
    uint32_t pad;
};
static_assert(sizeof(BlockHeader) % 16 == 0, "heap blocks keep the allocator's alignment");

struct Heap {
    std::mutex lock;
    std::unordered_set<void*> blocks; // user addresses
};

struct HeapTable {
    std::mutex lock;
    std::unordered_set<Heap*> heaps;
    Heap* process = nullptr;
};
HeapTable& Heaps() {
    static auto* t = [] {
        auto* h = new HeapTable;
        h->process = new Heap;
        h->heaps.insert(h->process);
        return h;
    }();
    return *t;
}

Heap* FindHeap(HANDLE h) {
    auto& t = Heaps();
    std::lock_guard<std::mutex> g(t.lock);
    auto* p = static_cast<Heap*>(h);
    return t.heaps.count(p) ? p : nullptr;
}

BlockHeader* HeaderOf(void* p) {
    return static_cast<BlockHeader*>(p) - 1;
}

// ------------------------------------------------------------------------ virtual memory

constexpr SIZE_T kGranularity = 64 * 1024;

struct Reservation {
    SIZE_T size;
    std::vector<DWORD> protect; // per page; 0 while reserved only
};

struct VirtualTable {
    std::mutex lock;
    std::map<uintptr_t, Reservation> regions; // by base
};
VirtualTable& Virtuals() {
    static auto* t = new VirtualTable;
    return *t;
}

SIZE_T PageSize() {
    static const SIZE_T s = static_cast<SIZE_T>(sysconf(_SC_PAGESIZE));
    return s;
}

bool ProtOf(DWORD protect, int* prot) {
    switch (protect & 0xFF) {
    case PAGE_NOACCESS:
        *prot = PROT_NONE;
        return true;
    case PAGE_READONLY:
        *prot = PROT_READ;
        return true;
    case PAGE_READWRITE:
    case PAGE_WRITECOPY:
        *prot = PROT_READ | PROT_WRITE;
        return true;
    case PAGE_EXECUTE:
        *prot = PROT_EXEC;
        return true;
    case PAGE_EXECUTE_READ:
        *prot = PROT_READ | PROT_EXEC;
        return true;
    case PAGE_EXECUTE_READWRITE:
    case PAGE_EXECUTE_WRITECOPY:
        *prot = PROT_READ | PROT_WRITE | PROT_EXEC;
        return true;
    default:
        return false;
    }
}

// The reservation that holds [addr, addr + size), or null.
std::map<uintptr_t, Reservation>::iterator FindRegion(VirtualTable& t, uintptr_t addr,
                                                      SIZE_T size) {
    auto it = t.regions.upper_bound(addr);
    if (it == t.regions.begin())
        return t.regions.end();
    --it;
    if (addr + size > it->first + it->second.size || addr + size < addr)
        return t.regions.end();
    return it;
}

void* Reserve(uintptr_t want, SIZE_T size) {
    if (want) {
        void* p = mmap(reinterpret_cast<void*>(want), size, PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
        if (p == MAP_FAILED)
            return nullptr;
        if (reinterpret_cast<uintptr_t>(p) != want) { // kernels without MAP_FIXED_NOREPLACE
            munmap(p, size);
            return nullptr;
        }
        return p;
    }
    SIZE_T span = size + kGranularity;
    void* p = mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    uintptr_t base = reinterpret_cast<uintptr_t>(p);
    uintptr_t aligned = (base + kGranularity - 1) & ~(kGranularity - 1);
    if (aligned > base)
        munmap(p, aligned - base);
    uintptr_t end = base + span;
    if (end > aligned + size)
        munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    return reinterpret_cast<void*>(aligned);
}

} // namespace

extern "C" {

MARVANE_API HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
    return MemAlloc(uFlags, dwBytes);
}
MARVANE_API HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
    return MemReAlloc(hMem, dwBytes, uFlags);
}
MARVANE_API LPVOID WINAPI GlobalLock(HGLOBAL hMem) {
    return MemLock(hMem);
}
MARVANE_API BOOL WINAPI GlobalUnlock(HGLOBAL hMem) {
    return MemUnlock(hMem);
}
MARVANE_API HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) {
    return MemFree(hMem);
}
MARVANE_API SIZE_T WINAPI GlobalSize(HGLOBAL hMem) {
    return MemSize(hMem);
}
MARVANE_API UINT WINAPI GlobalFlags(HGLOBAL hMem) {
    return MemFlags(hMem);
}
MARVANE_API HGLOBAL WINAPI GlobalHandle(LPCVOID pMem) {
    return MemHandle(pMem);
}

MARVANE_API HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) {
    return MemAlloc(uFlags, uBytes);
}
MARVANE_API HLOCAL WINAPI LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags) {
    return MemReAlloc(hMem, uBytes, uFlags);
}
MARVANE_API LPVOID WINAPI LocalLock(HLOCAL hMem) {
    return MemLock(hMem);
}
MARVANE_API BOOL WINAPI LocalUnlock(HLOCAL hMem) {
    return MemUnlock(hMem);
}
MARVANE_API HLOCAL WINAPI LocalFree(HLOCAL hMem) {
    return MemFree(hMem);
}
MARVANE_API SIZE_T WINAPI LocalSize(HLOCAL hMem) {
    return MemSize(hMem);
}
MARVANE_API UINT WINAPI LocalFlags(HLOCAL hMem) {
    return MemFlags(hMem);
}
MARVANE_API HLOCAL WINAPI LocalHandle(LPCVOID pMem) {
    return MemHandle(pMem);
}

MARVANE_API HANDLE WINAPI GetProcessHeap(void) {
    return Heaps().process;
}

MARVANE_API HANDLE WINAPI HeapCreate(DWORD, SIZE_T, SIZE_T) {
    auto* h = new Heap;
    auto& t = Heaps();
    std::lock_guard<std::mutex> g(t.lock);
    t.heaps.insert(h);
    return h;
}

MARVANE_API BOOL WINAPI HeapDestroy(HANDLE hHeap) {
    auto& t = Heaps();
    Heap* h = static_cast<Heap*>(hHeap);
    {
        std::lock_guard<std::mutex> g(t.lock);
        if (!t.heaps.count(h) || h == t.process) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        t.heaps.erase(h);
    }
    for (void* p : h->blocks)
        std::free(HeaderOf(p));
    delete h;
    return TRUE;
}

MARVANE_API LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
    Heap* h = FindHeap(hHeap);
    if (!h || dwBytes > SIZE_MAX - sizeof(BlockHeader)) {
        SetLastError(h ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    SIZE_T total = sizeof(BlockHeader) + dwBytes;
    void* raw = (dwFlags & HEAP_ZERO_MEMORY) ? std::calloc(1, total) : std::malloc(total);
    if (!raw) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* hdr = static_cast<BlockHeader*>(raw);
    *hdr = BlockHeader{h, dwBytes, kHeapMagic, 0};
    void* p = hdr + 1;
    std::lock_guard<std::mutex> g(h->lock);
    h->blocks.insert(p);
    return p;
}

MARVANE_API LPVOID WINAPI HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes) {
    Heap* h = FindHeap(hHeap);
    if (!h) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::lock_guard<std::mutex> g(h->lock);
    if (!lpMem || !h->blocks.count(lpMem) || dwBytes > SIZE_MAX - sizeof(BlockHeader)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    BlockHeader* hdr = HeaderOf(lpMem);
    SIZE_T oldSize = hdr->size;
    SIZE_T total = sizeof(BlockHeader) + dwBytes;
    BlockHeader* moved = hdr;
    if (total > malloc_usable_size(hdr)) {
        if (dwFlags & HEAP_REALLOC_IN_PLACE_ONLY) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        moved = static_cast<BlockHeader*>(std::realloc(hdr, total));
        if (!moved) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    moved->size = dwBytes;
    void* p = moved + 1;
    if ((dwFlags & HEAP_ZERO_MEMORY) && dwBytes > oldSize)
        std::memset(static_cast<char*>(p) + oldSize, 0, dwBytes - oldSize);
    if (p != lpMem) {
        h->blocks.erase(lpMem);
        h->blocks.insert(p);
    }
    return p;
}

MARVANE_API BOOL WINAPI HeapFree(HANDLE hHeap, DWORD, LPVOID lpMem) {
    if (!lpMem)
        return TRUE;
    Heap* h = FindHeap(hHeap);
    if (!h) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> g(h->lock);
        if (!h->blocks.erase(lpMem)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    std::free(HeaderOf(lpMem));
    return TRUE;
}

MARVANE_API SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD, LPCVOID lpMem) {
    Heap* h = FindHeap(hHeap);
    if (!h) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<SIZE_T>(-1);
    }
    std::lock_guard<std::mutex> g(h->lock);
    if (!h->blocks.count(const_cast<void*>(lpMem))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return static_cast<SIZE_T>(-1);
    }
    return HeaderOf(const_cast<void*>(lpMem))->size;
}

MARVANE_API LPVOID WINAPI VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType,
                                       DWORD flProtect) {
    int prot;
    DWORD kind = flAllocationType & (MEM_COMMIT | MEM_RESERVE | MEM_RESET);
    if (!dwSize || !ProtOf(flProtect, &prot) || !(kind & (MEM_COMMIT | MEM_RESERVE)) ||
        dwSize > (SIZE_T{1} << 46)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const SIZE_T page = PageSize();
    auto& t = Virtuals();
    std::lock_guard<std::mutex> g(t.lock);
    uintptr_t addr = reinterpret_cast<uintptr_t>(lpAddress);
    if (kind & MEM_RESERVE) {
        uintptr_t base = addr & ~(kGranularity - 1);
        SIZE_T size = ((addr + dwSize + page - 1) & ~(page - 1)) - base;
        if (!addr)
            size = (dwSize + page - 1) & ~(page - 1);
        void* p = Reserve(base, size);
        if (!p) {
            SetLastError(addr ? ERROR_INVALID_ADDRESS : ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        Reservation r{size, std::vector<DWORD>(size / page, 0)};
        if (kind & MEM_COMMIT) {
            if (mprotect(p, size, prot) != 0) {
                munmap(p, size);
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return nullptr;
            }
            std::fill(r.protect.begin(), r.protect.end(), flProtect);
        }
        t.regions[reinterpret_cast<uintptr_t>(p)] = std::move(r);
        return p;
    }
    // Commit inside an existing reservation.
    uintptr_t first = addr & ~(page - 1);
    uintptr_t last = (addr + dwSize + page - 1) & ~(page - 1);
    auto it = addr ? FindRegion(t, first, last - first) : t.regions.end();
    if (it == t.regions.end()) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return nullptr;
    }
    if (mprotect(reinterpret_cast<void*>(first), last - first, prot) != 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    for (uintptr_t a = first; a < last; a += page)
        it->second.protect[(a - it->first) / page] = flProtect;
    return reinterpret_cast<void*>(first);
}

MARVANE_API BOOL WINAPI VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType) {
    const SIZE_T page = PageSize();
    auto& t = Virtuals();
    std::lock_guard<std::mutex> g(t.lock);
    uintptr_t addr = reinterpret_cast<uintptr_t>(lpAddress);
    if (dwFreeType == MEM_RELEASE) {
        auto it = t.regions.find(addr);
        if (dwSize != 0 || it == t.regions.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        munmap(lpAddress, it->second.size);
        t.regions.erase(it);
        return TRUE;
    }
    if (dwFreeType != MEM_DECOMMIT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    uintptr_t first = addr & ~(page - 1);
    auto it = FindRegion(t, first, 1);
    if (it == t.regions.end()) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    uintptr_t last =
        dwSize ? (addr + dwSize + page - 1) & ~(page - 1) : it->first + it->second.size;
    if (!dwSize && first != it->first) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (last > it->first + it->second.size) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    void* p = reinterpret_cast<void*>(first);
    madvise(p, last - first, MADV_DONTNEED);
    mprotect(p, last - first, PROT_NONE);
    for (uintptr_t a = first; a < last; a += page)
        it->second.protect[(a - it->first) / page] = 0;
    return TRUE;
}

MARVANE_API BOOL WINAPI VirtualProtect(LPVOID lpAddress, SIZE_T dwSize, DWORD flNewProtect,
                                       PDWORD lpflOldProtect) {
    int prot;
    if (!lpflOldProtect || !dwSize || !ProtOf(flNewProtect, &prot)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const SIZE_T page = PageSize();
    auto& t = Virtuals();
    std::lock_guard<std::mutex> g(t.lock);
    uintptr_t addr = reinterpret_cast<uintptr_t>(lpAddress);
    uintptr_t first = addr & ~(page - 1);
    uintptr_t last = (addr + dwSize + page - 1) & ~(page - 1);
    auto it = FindRegion(t, first, last - first);
    if (it == t.regions.end()) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    auto& pages = it->second.protect;
    for (uintptr_t a = first; a < last; a += page)
        if (pages[(a - it->first) / page] == 0) { // reserved only
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
    if (mprotect(reinterpret_cast<void*>(first), last - first, prot) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpflOldProtect = pages[(first - it->first) / page];
    for (uintptr_t a = first; a < last; a += page)
        pages[(a - it->first) / page] = flNewProtect;
    return TRUE;
}

} // extern "C"
