#include "win32/windows.h"

#include <gtest/gtest.h>

#include "testing_support.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

TEST(Modules, SystemInterfaceNamesTheLibrary) {
    HMODULE k = GetModuleHandleA("kernel32");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(GetModuleHandleA("Marvane_Dravon.dll"), k);
    EXPECT_EQ(GetModuleHandleA("MARVANE_DRAVON"), k);
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(k, path, MAX_PATH);
    ASSERT_GT(n, 0u);
    EXPECT_NE(std::string(path).find("libMarvane_Dravon.so"), std::string::npos);
    EXPECT_EQ(GetModuleHandleA("no_such_module"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(Modules, FileNameTruncatesWithinBuffer) {
    HMODULE k = GetModuleHandleA("kernel32");
    char full[MAX_PATH];
    DWORD n = GetModuleFileNameA(k, full, MAX_PATH);
    ASSERT_GT(n, 4u);
    char small[5];
    std::memset(small, 'Z', sizeof small);
    EXPECT_EQ(GetModuleFileNameA(k, small, 4), 4u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(small[3], 0);
    EXPECT_EQ(small[4], 'Z');
    EXPECT_EQ(std::string(small), std::string(full, 3));
}

TEST(Modules, LoadLibraryFindsExportedSymbols) {
    HMODULE h = LoadLibraryA(MARVANE_LIBRARY_FILE);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h, GetModuleHandleA("kernel32"));
    EXPECT_NE(GetProcAddress(h, "GetLastError"), nullptr);
    EXPECT_EQ(GetProcAddress(h, "NoSuchFunction"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    // Symbols of the C library are not the module's own.
    EXPECT_EQ(GetProcAddress(h, "malloc"), nullptr);
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(LoadLibraryA("/no/such/lib.so"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

// Module file names have no length limit on this platform.
TEST(Modules, NamesLongerThanMaxPath) {
    marvane_test::TempDir root;
    std::string deep = root.path();
    while (deep.size() < 400)
        deep += "/" + std::string(40, 'm');
    std::filesystem::create_directories(deep);
    const std::string copy = deep + "/Res040C.dll";
    std::filesystem::copy_file(MARVANE_TEST_RESOURCE_MODULE, copy);
    HMODULE h = LoadLibraryA(copy.c_str());
    ASSERT_NE(h, nullptr) << GetLastError();
    EXPECT_EQ(GetModuleHandleA(copy.c_str()), h);
    std::vector<char> name(copy.size() + 1);
    EXPECT_EQ(GetModuleFileNameA(h, name.data(), static_cast<DWORD>(name.size())), copy.size());
    EXPECT_EQ(std::string(name.data()), copy);
    EXPECT_TRUE(FreeLibrary(h));
}
