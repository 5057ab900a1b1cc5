#include "MemoryInformationProvider.h"

#include "testing_support.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cstdio>
#include <vector>

struct MemoryInformationProviderTestAccess {
    static void Insert(long long size, long long* sizes, int count) {
        MemoryInformationProvider::InsertIntoStorage(size, sizes, count);
    }
};

namespace {

constexpr long long kMiB = 1024 * 1024;

// Direct system calls: mapping the whole address space must not go through interceptors.
void* RawMap(uintptr_t address, uintptr_t size) {
    long r = syscall(SYS_mmap, address, size, PROT_NONE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    return reinterpret_cast<void*>(r);
}
bool RawUnmap(uintptr_t address, uintptr_t size) {
    return syscall(SYS_munmap, address, size) == 0;
}

struct Region {
    uintptr_t base, size;
};

// The free regions of a walk, without the one that runs to the top of the space (never offered).
std::vector<Region> FreeRegions() {
    std::vector<Region> out;
    MEMORY_BASIC_INFORMATION info;
    uintptr_t address = 0;
    while (VirtualQuery(reinterpret_cast<void*>(address), &info, sizeof info)) {
        if (info.State == MEM_FREE)
            out.push_back({address, info.RegionSize});
        address += info.RegionSize;
    }
    if (!out.empty() && out.back().base + out.back().size == address)
        out.pop_back();
    return out;
}

} // namespace

TEST(MemoryInformationProvider, InsertKeepsTheLargestAscending) {
    struct Case {
        long long size;
        std::vector<long long> expected;
    } cases[] = {
        {7, {5, 7, 9}},   {1, {1, 5, 9}},                 // not larger than the smallest: not kept
        {10, {5, 9, 10}}, {0, {1, 5, 9}}, {5, {5, 5, 9}}, // a tie goes below the older entry
        {9, {5, 9, 9}},   {2, {2, 5, 9}},
    };
    for (const Case& c : cases) {
        std::vector<long long> sizes = {1, 5, 9};
        MemoryInformationProviderTestAccess::Insert(c.size, sizes.data(), 3);
        EXPECT_EQ(sizes, c.expected) << c.size;
    }
    long long one[1] = {4};
    MemoryInformationProviderTestAccess::Insert(6, one, 1);
    EXPECT_EQ(one[0], 6);
    MemoryInformationProviderTestAccess::Insert(100, one, 0); // count 0: nothing
    EXPECT_EQ(one[0], 6);
}

TEST(MemoryInformationProvider, LargestFreeBlocksOfThisProcess) {
    long long sizes[6] = {-1, -1, -1, -1, -1, -1};
    MemoryInformationProvider::FindLargestSizeOfMemory(sizes, 0); // count 0 writes nothing
    EXPECT_EQ(sizes[0], -1);
    MemoryInformationProvider::FindLargestSizeOfMemory(nullptr, 6);
    MemoryInformationProvider::FindLargestSizeOfMemory(sizes, -1);
    EXPECT_EQ(sizes[0], -1);

    MemoryInformationProvider::FindLargestSizeOfMemory(sizes, 6);
    for (int i = 1; i < 6; ++i)
        EXPECT_LE(sizes[i - 1], sizes[i]);
    EXPECT_GT(sizes[5], 64 * kMiB); // a 64-bit process has vast free ranges
    // Every reported block is at most the largest free region sum seen by a walk, and the
    // largest one can hold a real mapping of a good part of its size.
    EXPECT_TRUE(MemoryInformationProvider::AreThereChunksAvailable(sizes[5] / 2, 1));
    EXPECT_FALSE(MemoryInformationProvider::AreThereChunksAvailable(sizes[5] + 1, 1));
}

TEST(MemoryInformationProvider, ChunkArguments) {
    EXPECT_TRUE(MemoryInformationProvider::AreThereChunksAvailable(0, 3));
    EXPECT_FALSE(MemoryInformationProvider::AreThereChunksAvailable(4096, 0));
    EXPECT_FALSE(MemoryInformationProvider::AreThereChunksAvailable(4096, -2));
    EXPECT_FALSE(MemoryInformationProvider::AreThereChunksAvailable(-1, 3));
}

// In a child whose address space is filled up except for free blocks of 8, 4 and 2 MiB, the
// survey sees exactly those and counts chunks block by block.
TEST(MemoryInformationProvider, SurveyOfAKnownAddressSpace) {
    int r = marvane_test::RunInChild([] {
        std::vector<Region> free = FreeRegions();
        if (free.empty())
            return 10;
        size_t biggest = 0;
        for (size_t i = 0; i < free.size(); ++i)
            if (free[i].size > free[biggest].size)
                biggest = i;
        if (free[biggest].size < 1024 * uintptr_t(kMiB))
            return 11;
        // Nothing may be mapped below the system's lowest address (vm.mmap_min_addr).
        uintptr_t lowest = 65536;
        if (FILE* f = std::fopen("/proc/sys/vm/mmap_min_addr", "r")) {
            unsigned long v = 0;
            if (std::fscanf(f, "%lu", &v) == 1)
                lowest = v;
            std::fclose(f);
        }
        for (Region f : free) {
            if (f.base < lowest) {
                if (f.base + f.size <= lowest)
                    continue;
                f.size -= lowest - f.base;
                f.base = lowest;
            }
            if (RawMap(f.base, f.size) != reinterpret_cast<void*>(f.base) && f.size >= 1 * kMiB)
                return 12;
        }
        // Holes inside the biggest former gap, apart from each other.
        uintptr_t at = free[biggest].base + 512 * kMiB;
        for (long long hole : {8 * kMiB, 4 * kMiB, 2 * kMiB}) {
            if (!RawUnmap(at, static_cast<uintptr_t>(hole)))
                return 13;
            at += static_cast<uintptr_t>(hole) + 16 * kMiB;
        }
        long long sizes[3] = {};
        MemoryInformationProvider::FindLargestSizeOfMemory(sizes, 3);
        if (sizes[0] != 2 * kMiB || sizes[1] != 4 * kMiB || sizes[2] != 8 * kMiB)
            return 20;
        struct Case {
            long long size;
            int n;
            bool expected;
        } cases[] = {
            {3 * kMiB, 3, true},  // 2 + 1 chunks
            {3 * kMiB, 4, false}, // the 2 MiB block holds none, which ends the count at 3
            {4 * kMiB, 3, true},      {5 * kMiB, 2, false}, {8 * kMiB, 1, true},
            {8 * kMiB + 1, 1, false}, {kMiB, 14, true},     {kMiB, 15, false},
        };
        int bad = 0;
        for (const Case& c : cases)
            bad += MemoryInformationProvider::AreThereChunksAvailable(c.size, c.n) != c.expected;
        return bad == 0 ? 0 : 30 + bad;
    });
    EXPECT_EQ(r, 0);
}
