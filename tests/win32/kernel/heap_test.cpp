#include "win32/windows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

TEST(GlobalMemory, FixedBlockIsItsOwnAddress) {
    HGLOBAL h = GlobalAlloc(GPTR, 100);
    ASSERT_NE(h, nullptr);
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    EXPECT_EQ(p, h);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(p[i], 0);
    EXPECT_EQ(GlobalSize(h), 100u);
    EXPECT_EQ(GlobalHandle(p), h);
    EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemory, MoveableBlockCountsLocks) {
    HGLOBAL h = GlobalAlloc(GHND, 16);
    ASSERT_NE(h, nullptr);
    void* p = GlobalLock(h);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p, h);
    EXPECT_EQ(GlobalLock(h), p);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
    EXPECT_EQ(GlobalHandle(p), h);
    EXPECT_TRUE(GlobalUnlock(h));
    SetLastError(1234);
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), (DWORD)NO_ERROR);
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_LOCKED);
    EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemory, ReAllocKeepsContentAndZeroesGrowth) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
    ASSERT_NE(h, nullptr);
    std::memcpy(GlobalLock(h), "abcdefgh", 8);
    GlobalUnlock(h);
    HGLOBAL h2 = GlobalReAlloc(h, 1 << 20, GMEM_MOVEABLE | GMEM_ZEROINIT);
    ASSERT_EQ(h2, h); // a moveable block keeps its handle
    auto* p = static_cast<char*>(GlobalLock(h));
    EXPECT_EQ(std::memcmp(p, "abcdefgh", 8), 0);
    EXPECT_EQ(p[(1 << 20) - 1], 0);
    EXPECT_EQ(GlobalSize(h), (SIZE_T)1 << 20);
    GlobalUnlock(h);
    // Size 0 discards the block; the handle stays valid and locks give null.
    EXPECT_EQ(GlobalReAlloc(h, 0, GMEM_MOVEABLE), h);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_TRUE(GlobalFlags(h) & GMEM_DISCARDED);
    EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemory, FixedBlockMovesOnlyWhenAllowed) {
    HGLOBAL h = GlobalAlloc(GMEM_FIXED, 16);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalReAlloc(h, 1 << 22, 0), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(GlobalSize(h), 16u);
    HGLOBAL moved = GlobalReAlloc(h, 1 << 22, GMEM_MOVEABLE);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(GlobalSize(moved), (SIZE_T)1 << 22);
    EXPECT_EQ(GlobalFree(moved), nullptr);
}

TEST(GlobalMemory, ForeignOrFreedHandlesFail) {
    int local = 0;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_EQ(GlobalFree(h), nullptr);
    struct Case {
        HGLOBAL handle;
    } cases[] = {{h}, {&local}, {reinterpret_cast<HGLOBAL>(0x10)}};
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(GlobalLock(c.handle), nullptr);
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
        EXPECT_EQ(GlobalSize(c.handle), 0u);
        EXPECT_EQ(GlobalFree(c.handle), c.handle);
        EXPECT_EQ(GlobalFlags(c.handle), (UINT)GMEM_INVALID_HANDLE);
    }
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
    EXPECT_EQ(GlobalAlloc(0x8000000, 4), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

TEST(GlobalMemory, ModifyTurnsFixedIntoMoveable) {
    HGLOBAL h = GlobalAlloc(GMEM_FIXED, 4);
    std::memcpy(h, "xyz", 4);
    HGLOBAL m = GlobalReAlloc(h, 0, GMEM_MODIFY | GMEM_MOVEABLE);
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m, h);
    auto* p = static_cast<char*>(GlobalLock(m));
    EXPECT_STREQ(p, "xyz");
    GlobalUnlock(m);
    EXPECT_EQ(GlobalFree(m), nullptr);
}

TEST(LocalMemory, SharesTheGlobalFamily) {
    HLOCAL h = LocalAlloc(LHND, 32);
    ASSERT_NE(h, nullptr);
    auto* p = static_cast<char*>(LocalLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[31], 0);
    EXPECT_EQ(LocalSize(h), 32u);
    EXPECT_EQ(LocalHandle(p), h);
    LocalUnlock(h);
    EXPECT_EQ(LocalFree(h), nullptr);
    HLOCAL f = LocalAlloc(LPTR, 10);
    EXPECT_EQ(LocalLock(f), f);
    EXPECT_EQ(LocalFree(f), nullptr);
}

TEST(Heaps, BlocksBelongToTheirHeap) {
    HANDLE heap = HeapCreate(0, 0, 0);
    ASSERT_NE(heap, nullptr);
    auto* a = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 64));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    EXPECT_EQ(a[63], 0);
    EXPECT_EQ(HeapSize(heap, 0, a), 64u);
    std::memset(a, 7, 64);
    a = static_cast<unsigned char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, a, 4096));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a[63], 7);
    EXPECT_EQ(a[64], 0);
    EXPECT_EQ(a[4095], 0);
    // A block of one heap is not freed through another.
    EXPECT_FALSE(HeapFree(GetProcessHeap(), 0, a));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_EQ(HeapSize(GetProcessHeap(), 0, a), (SIZE_T)-1);
    HeapAlloc(heap, 0, 100); // freed with the heap
    EXPECT_TRUE(HeapDestroy(heap));
    EXPECT_FALSE(HeapDestroy(heap));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    EXPECT_FALSE(HeapDestroy(GetProcessHeap()));
}

TEST(Heaps, InPlaceOnlyReAllocRefusesToMove) {
    HANDLE heap = GetProcessHeap();
    void* p = HeapAlloc(heap, 0, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 1 << 24), nullptr);
    EXPECT_EQ(HeapSize(heap, 0, p), 16u);
    EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 8), p);
    EXPECT_EQ(HeapSize(heap, 0, p), 8u);
    EXPECT_TRUE(HeapFree(heap, 0, p));
    EXPECT_TRUE(HeapFree(heap, 0, nullptr));
}

TEST(Heaps, ProcessHeapIsSafeFromSeveralThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 2000; ++i) {
                void* p = HeapAlloc(GetProcessHeap(), 0, 1 + i % 200);
                ASSERT_NE(p, nullptr);
                ASSERT_TRUE(HeapFree(GetProcessHeap(), 0, p));
            }
        });
    for (auto& t : threads)
        t.join();
}

TEST(VirtualMemory, ReserveCommitDecommitRelease) {
    const SIZE_T size = 256 * 1024;
    auto* base = static_cast<char*>(VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 65536, 0u);
    MEMORY_BASIC_INFORMATION info{};
    ASSERT_EQ(VirtualQuery(base, &info, sizeof info), sizeof info);
    EXPECT_EQ(info.State, (DWORD)MEM_RESERVE);
    char* page = static_cast<char*>(VirtualAlloc(base + 5000, 100, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_EQ(page, base + 4096);
    EXPECT_EQ(page[0], 0);
    page[0] = 42;
    ASSERT_EQ(VirtualQuery(page, &info, sizeof info), sizeof info);
    EXPECT_EQ(info.State, (DWORD)MEM_COMMIT);
    DWORD old = 0;
    EXPECT_TRUE(VirtualProtect(page, 1, PAGE_READONLY, &old));
    EXPECT_EQ(old, (DWORD)PAGE_READWRITE);
    EXPECT_FALSE(VirtualProtect(base, 1, PAGE_READONLY, &old)); // only reserved
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_ADDRESS);
    EXPECT_TRUE(VirtualFree(page, 4096, MEM_DECOMMIT));
    ASSERT_NE(VirtualAlloc(page, 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(page[0], 0); // decommitted pages come back zeroed
    EXPECT_FALSE(VirtualFree(base + 4096, 0, MEM_RELEASE));
    EXPECT_FALSE(VirtualFree(base, size, MEM_RELEASE));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
    ASSERT_EQ(VirtualQuery(base, &info, sizeof info), sizeof info);
    EXPECT_EQ(info.State, (DWORD)MEM_FREE);
}

TEST(VirtualMemory, BadArguments) {
    EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_COMMIT, 0x1234), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    int local;
    EXPECT_FALSE(VirtualFree(&local, 0, MEM_RELEASE));
}

TEST(MemoryMacros, ZeroCopyMoveFill) {
    char b[8] = "abcdefg";
    MoveMemory(b + 1, b, 3);
    EXPECT_STREQ(b, "aabcefg");
    FillMemory(b, 2, 'z');
    EXPECT_STREQ(b, "zzbcefg");
    CopyMemory(b, "XY", 2);
    EXPECT_EQ(b[1], 'Y');
    ZeroMemory(b, sizeof b);
    EXPECT_EQ(b[6], 0);
}
