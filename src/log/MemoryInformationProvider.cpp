#include "MemoryInformationProvider.h"

#include "win32/memory.h"

#include <cstdint>
#include <memory>
#include <new>

void MemoryInformationProvider::FindLargestSizeOfMemory(long long* sizes, int count) {
    if (!sizes || count < 0)
        return;
    for (int i = 0; i < count; ++i)
        sizes[i] = 0;
    MEMORY_BASIC_INFORMATION info;
    uintptr_t address = 0;
    long long block = 0;
    bool open = false;
    while (VirtualQuery(reinterpret_cast<LPCVOID>(address), &info, sizeof info) != 0) {
        if (info.State == MEM_FREE) {
            block += static_cast<long long>(info.RegionSize);
            open = true;
        } else if (open) {
            InsertIntoStorage(block, sizes, count);
            block = 0;
            open = false;
        }
        const uintptr_t next = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
        if (info.RegionSize == 0 || next <= address)
            break;
        address = next;
    }
    // A free block still open at the end of the walk is not offered.
}

bool MemoryInformationProvider::AreThereChunksAvailable(long long chunkSize, int nChunks) {
    if (nChunks <= 0 || chunkSize < 0)
        return false;
    if (chunkSize == 0)
        return true;
    long long total = 0;
    std::unique_ptr<long long[]> sizes(new (std::nothrow) long long[static_cast<size_t>(nChunks)]);
    if (sizes) {
        FindLargestSizeOfMemory(sizes.get(), nChunks);
        for (int i = nChunks - 1; i >= 0; --i) {
            if (total > nChunks)
                break;
            const long long fit = sizes[i] / chunkSize;
            if (fit == 0)
                break;
            total += fit;
        }
    }
    return total >= nChunks;
}

void MemoryInformationProvider::InsertIntoStorage(long long size, long long* sizes, int count) {
    if (count <= 0 || size <= sizes[0])
        return;
    int i = 0;
    while (i + 1 < count && size > sizes[i + 1]) {
        sizes[i] = sizes[i + 1];
        ++i;
    }
    sizes[i] = size;
}
