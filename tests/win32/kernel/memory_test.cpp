#include "win32/windows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace {

const uintptr_t kPage = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));

MEMORY_BASIC_INFORMATION Query(const void* address) {
    MEMORY_BASIC_INFORMATION info{};
    EXPECT_EQ(VirtualQuery(address, &info, sizeof info), sizeof info);
    return info;
}

// A private anonymous mapping of n pages, unmapped at the end.
struct Mapping {
    explicit Mapping(size_t pages, int prot = PROT_READ | PROT_WRITE) : size(pages * kPage) {
        base = static_cast<char*>(
            mmap(nullptr, size, prot, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
        EXPECT_NE(base, MAP_FAILED);
    }
    ~Mapping() {
        if (base != MAP_FAILED)
            munmap(base, size);
    }
    char* base;
    size_t size;
};

} // namespace

TEST(VirtualQuery, WalkCoversTheUserAddressSpaceWithoutGapsOrOverlaps) {
    uintptr_t address = 0;
    int regions = 0, free = 0, committed = 0;
    MEMORY_BASIC_INFORMATION info;
    SetLastError(0);
    while (VirtualQuery(reinterpret_cast<void*>(address), &info, sizeof info) == sizeof info) {
        ASSERT_EQ(reinterpret_cast<uintptr_t>(info.BaseAddress), address);
        ASSERT_GT(info.RegionSize, 0u);
        ASSERT_EQ(info.RegionSize % kPage, 0u);
        ASSERT_TRUE(info.State == MEM_FREE || info.State == MEM_COMMIT ||
                    info.State == MEM_RESERVE);
        if (info.State == MEM_FREE) {
            EXPECT_EQ(info.AllocationBase, nullptr);
            EXPECT_EQ(info.Protect, static_cast<DWORD>(PAGE_NOACCESS));
            EXPECT_EQ(info.Type, 0u);
            ++free;
        }
        committed += info.State == MEM_COMMIT;
        address += info.RegionSize;
        ++regions;
        ASSERT_LT(regions, 1000000);
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_GE(address, uintptr_t{0x7ffffffff000}); // the walk reached the top of the space
    EXPECT_GT(free, 1);
    EXPECT_GT(committed, 3);
    // The first region starts at address 0 and is free (nothing is mapped at the null page).
    EXPECT_EQ(Query(nullptr).State, static_cast<DWORD>(MEM_FREE));
}

TEST(VirtualQuery, DescribesAnAnonymousMappingFromTheQueriedPage) {
    Mapping m(16);
    const char* inside = m.base + 5 * kPage + 123;
    MEMORY_BASIC_INFORMATION info = Query(inside);
    EXPECT_EQ(info.BaseAddress, m.base + 5 * kPage);
    EXPECT_EQ(info.AllocationBase, m.base);
    EXPECT_EQ(info.RegionSize, 11 * kPage);
    EXPECT_EQ(info.State, static_cast<DWORD>(MEM_COMMIT));
    EXPECT_EQ(info.Protect, static_cast<DWORD>(PAGE_READWRITE));
    EXPECT_EQ(info.Type, static_cast<DWORD>(MEM_PRIVATE));
    EXPECT_EQ(GetLastError(), 0u);
}

TEST(VirtualQuery, ProtectionsAndReservedPages) {
    struct Case {
        int prot;
        DWORD state, protect;
    } cases[] = {
        {PROT_READ, MEM_COMMIT, PAGE_READONLY},
        {PROT_READ | PROT_WRITE, MEM_COMMIT, PAGE_READWRITE},
        {PROT_READ | PROT_EXEC, MEM_COMMIT, PAGE_EXECUTE_READ},
        {PROT_READ | PROT_WRITE | PROT_EXEC, MEM_COMMIT, PAGE_EXECUTE_READWRITE},
        {PROT_NONE, MEM_RESERVE, 0},
    };
    for (const Case& c : cases) {
        Mapping m(4, PROT_EXEC); // a protection no case uses, so the middle pages stand apart
        ASSERT_EQ(mprotect(m.base + kPage, 2 * kPage, c.prot), 0);
        MEMORY_BASIC_INFORMATION info = Query(m.base + kPage);
        EXPECT_EQ(info.State, c.state) << c.prot;
        EXPECT_EQ(info.Protect, c.protect) << c.prot;
        EXPECT_EQ(info.RegionSize, 2 * kPage) << c.prot;
    }
}

TEST(VirtualQuery, UnmappedRangeIsPartOfAFreeRegion) {
    char* base;
    size_t size;
    {
        Mapping m(64);
        base = m.base;
        size = m.size;
    }
    // Nothing else is expected to land there at once; the region holding it is free and spans it.
    MEMORY_BASIC_INFORMATION info = Query(base + size / 2);
    ASSERT_EQ(info.State, static_cast<DWORD>(MEM_FREE));
    EXPECT_EQ(info.BaseAddress, base + size / 2);
    EXPECT_GE(reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize,
              reinterpret_cast<uintptr_t>(base + size));
}

TEST(VirtualQuery, LibraryCodeIsAnImageBasedAtItsModuleHandle) {
    HMODULE self = GetModuleHandleA("kernel32");
    ASSERT_NE(self, nullptr);
    MEMORY_BASIC_INFORMATION info = Query(reinterpret_cast<const void*>(&VirtualQuery));
    EXPECT_EQ(info.State, static_cast<DWORD>(MEM_COMMIT));
    EXPECT_EQ(info.Protect, static_cast<DWORD>(PAGE_EXECUTE_READ));
    EXPECT_EQ(info.Type, static_cast<DWORD>(MEM_IMAGE));
    EXPECT_EQ(info.AllocationBase, reinterpret_cast<void*>(self));
    // The first, read-only segment of the library belongs to the same image.
    EXPECT_EQ(Query(self).Type, static_cast<DWORD>(MEM_IMAGE));
}

TEST(VirtualQuery, BadArguments) {
    MEMORY_BASIC_INFORMATION info;
    struct Case {
        const void* address;
        PMEMORY_BASIC_INFORMATION buffer;
        SIZE_T length;
        DWORD error;
    } cases[] = {
        {nullptr, nullptr, sizeof info, ERROR_INVALID_PARAMETER},
        {nullptr, &info, sizeof info - 1, ERROR_BAD_LENGTH},
        {reinterpret_cast<void*>(uintptr_t{0x7ffffffff000}), &info, sizeof info,
         ERROR_INVALID_PARAMETER},
        {reinterpret_cast<void*>(~uintptr_t{0}), &info, sizeof info, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(VirtualQuery(c.address, c.buffer, c.length), 0u);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST(GlobalMemoryStatusEx, ReportsMemoryAndAddressSpace) {
    MEMORYSTATUSEX st{};
    SetLastError(0);
    EXPECT_FALSE(GlobalMemoryStatusEx(&st)); // dwLength not set
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    st.dwLength = sizeof st;
    ASSERT_TRUE(GlobalMemoryStatusEx(&st));
    EXPECT_GT(st.ullTotalPhys, 0u);
    EXPECT_LE(st.ullAvailPhys, st.ullTotalPhys);
    EXPECT_LE(st.dwMemoryLoad, 100u);
    EXPECT_GE(st.ullTotalVirtual, uint64_t{0x7ffffffff000});
    EXPECT_LT(st.ullAvailVirtual, st.ullTotalVirtual);
}
