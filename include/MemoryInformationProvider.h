#pragma once
// Survey of the free blocks of the process's address space.
#include "win32/export.h"

class MARVANE_API MemoryInformationProvider {
public:
    // Fills sizes[0..count) with the sizes in bytes of the count largest free blocks, ascending
    // (sizes[count - 1] the largest); entries stay 0 when fewer blocks exist. Nothing is done
    // for a null array or a negative count.
    static void FindLargestSizeOfMemory(long long* sizes, int count);
    // Whether nChunks chunks of chunkSize bytes fit in the free blocks.
    static bool AreThereChunksAvailable(long long chunkSize, int nChunks);

    MemoryInformationProvider& operator=(const MemoryInformationProvider&) { return *this; }

private:
    // Keeps sizes[0..count) holding the count largest sizes offered, ascending.
    static void InsertIntoStorage(long long size, long long* sizes, int count);

    MemoryInformationProvider() = default;
    // Lets the unit tests reach the private steps.
    friend struct MemoryInformationProviderTestAccess;
};
