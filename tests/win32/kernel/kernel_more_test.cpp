#include "win32/windows.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using marvane_test::ReadFile;
using marvane_test::TempDir;

TEST(Pipes, CarryBytesAndAChildsOutput) {
    HANDLE r, w;
    ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(w, "hello", 5, &n, nullptr));
    char buf[16] = {};
    ASSERT_TRUE(ReadFile(r, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "hello");
    // A child writes into the pipe through its standard output.
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = w;
    PROCESS_INFORMATION pi{};
    char line[] = "sh -c \"printf from-child\"";
    ASSERT_TRUE(
        CreateProcessA(nullptr, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(w);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
    std::string got;
    while (ReadFile(r, buf, sizeof buf, &n, nullptr) && n)
        got.append(buf, n);
    EXPECT_EQ(got, "from-child"); // and the end once every writer is gone
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    CloseHandle(r);
    EXPECT_FALSE(CreatePipe(nullptr, &w, nullptr, 0));
}

TEST(FileMapping, ViewsOfAFileReadAndWriteIt) {
    TempDir dir;
    std::string path = dir.Write("data.bin", std::string(100000, 'a'));
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    HANDLE m = CreateFileMappingA(f, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    ASSERT_NE(m, nullptr);
    auto* view = static_cast<char*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 65536, 10));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view[0], 'a');
    std::memcpy(view, "MAPPED", 6);
    EXPECT_TRUE(FlushViewOfFile(view, 0));
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_FALSE(UnmapViewOfFile(view));
    EXPECT_EQ(ReadFile(path).substr(65536, 7), "MAPPEDa");
    struct Case {
        DWORD offset;
        SIZE_T bytes;
        DWORD error;
    } cases[] = {{100, 10, ERROR_MAPPED_ALIGNMENT}, {65536, 50000, ERROR_ACCESS_DENIED}};
    for (const auto& c : cases) {
        EXPECT_EQ(MapViewOfFile(m, FILE_MAP_READ, 0, c.offset, c.bytes), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    CloseHandle(m);
    CloseHandle(f);
    // Read-only handles give read-only mappings only; empty files none.
    HANDLE ro = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(CreateFileMappingA(ro, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    HANDLE rm = CreateFileMappingA(ro, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(rm, nullptr);
    EXPECT_EQ(MapViewOfFile(rm, FILE_MAP_WRITE, 0, 0, 0), nullptr);
    auto* cow = static_cast<char*>(MapViewOfFile(rm, FILE_MAP_COPY, 0, 0, 0));
    ASSERT_NE(cow, nullptr);
    cow[0] = 'Z'; // a private copy
    UnmapViewOfFile(cow);
    EXPECT_EQ(ReadFile(path)[0], 'a');
    CloseHandle(rm);
    CloseHandle(ro);
    std::string empty = dir.Write("empty", "");
    HANDLE e = CreateFileA(empty.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(CreateFileMappingA(e, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_INVALID);
    CloseHandle(e);
}

TEST(FileMapping, NamedMemoryIsSharedWithAnotherProcess) {
    std::string name = "marvane-test-" + std::to_string(getpid());
    HANDLE m =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
    auto* p = static_cast<char*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(p, nullptr);
    int rc = marvane_test::RunInChild([&] {
        HANDLE o = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name.c_str());
        if (!o)
            return 1;
        auto* q = static_cast<char*>(MapViewOfFile(o, FILE_MAP_WRITE, 0, 0, 0));
        if (!q)
            return 2;
        std::strcpy(q, "written by the child");
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_STREQ(p, "written by the child");
    HANDLE again =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    CloseHandle(again);
    UnmapViewOfFile(p);
    CloseHandle(m);
    shm_unlink(("/marvane-" + std::to_string(getuid()) + "-" + name).c_str());
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, "marvane-no-such-mapping"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

TEST(KernelMore, StdHandlesSearchPathModulesVersion) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetStdHandle(STD_OUTPUT_HANDLE), out);
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(out, "", 0, &n, nullptr));
    EXPECT_EQ(GetStdHandle(7), INVALID_HANDLE_VALUE);

    TempDir dir;
    dir.Write("b/tool.cfg", "x");
    std::string list = dir / "a" + ";" + dir / "b";
    char buf[512];
    LPSTR part = nullptr;
    DWORD len = SearchPathA(list.c_str(), "tool", ".cfg", sizeof buf, buf, &part);
    ASSERT_GT(len, 0u);
    EXPECT_EQ(std::string(buf), dir / "b/tool.cfg");
    EXPECT_STREQ(part, "tool.cfg");
    EXPECT_EQ(SearchPathA(list.c_str(), "tool.cfg", nullptr, 4, buf, nullptr), len + 1);
    EXPECT_EQ(SearchPathA(list.c_str(), "none.cfg", nullptr, sizeof buf, buf, nullptr), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);

    HMODULE lib = LoadLibraryExA(MARVANE_LIBRARY_FILE, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(lib, nullptr);
    EXPECT_NE(GetProcAddress(lib, "GetVersion"), nullptr);
    FreeLibrary(lib);
    UINT old = SetErrorMode(SEM_FAILCRITICALERRORS);
    EXPECT_EQ(SetErrorMode(old), (UINT)SEM_FAILCRITICALERRORS);
    EXPECT_EQ(GetVersion() & 0xFF, 10u);
    EXPECT_EQ(GetVersion() >> 16, 19045u);
}
