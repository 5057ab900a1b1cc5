// Handle flags: inheritance by child processes and protection from closing.
#include "testing_support.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

using marvane_test::ReadFile;
using marvane_test::TempDir;

namespace {

HANDLE OpenFile(const std::string& path, LPSECURITY_ATTRIBUTES sa = nullptr) {
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, sa, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

DWORD FlagsOf(HANDLE h) {
    DWORD flags = 0xFFFF;
    EXPECT_TRUE(GetHandleInformation(h, &flags)) << GetLastError();
    return flags;
}

// Runs a shell in a child that writes the targets of its open descriptors to list; returns them.
std::string DescriptorsOfChild(const TempDir& dir, BOOL inherit) {
    std::string list = dir / "fds.txt";
    std::string line = "sh -c \"for f in /proc/$$/fd/*; do readlink $f; done > " + list + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, inherit, 0, nullptr, nullptr,
                               &si, &pi))
        << GetLastError();
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return ReadFile(list);
}

std::multiset<std::string> Lines(const std::string& text) {
    std::multiset<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.insert(line);
    return lines;
}

} // namespace

TEST(HandleInformation, InheritanceDecidesWhatAChildGets) {
    TempDir dir;
    struct Case {
        const char* name;
        DWORD flags;
        BOOL inheritHandles;
        bool seen;
    } cases[] = {
        {"inheritable, inherited", HANDLE_FLAG_INHERIT, TRUE, true},
        {"not inheritable", 0, TRUE, false},
        {"inheritable, no inheritance", HANDLE_FLAG_INHERIT, FALSE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string marker = dir / "marker";
        HANDLE h = OpenFile(marker);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        EXPECT_EQ(FlagsOf(h), 0u);
        ASSERT_TRUE(SetHandleInformation(h, HANDLE_FLAG_INHERIT, c.flags));
        EXPECT_EQ(FlagsOf(h), c.flags);
        std::string fds = DescriptorsOfChild(dir, c.inheritHandles);
        EXPECT_NE(fds.find("fds.txt"), std::string::npos) << fds; // the listing itself works
        EXPECT_EQ(fds.find(marker) != std::string::npos, c.seen) << fds;
        CloseHandle(h);
    }
}

TEST(HandleInformation, SecurityAttributesMakeHandlesInheritable) {
    TempDir dir;
    std::multiset<std::string> before = Lines(DescriptorsOfChild(dir, TRUE));
    SECURITY_ATTRIBUTES sa{};
    sa.nLength = sizeof sa;
    sa.bInheritHandle = TRUE;
    HANDLE r = nullptr, w = nullptr;
    ASSERT_TRUE(CreatePipe(&r, &w, &sa, 0));
    EXPECT_EQ(FlagsOf(r), static_cast<DWORD>(HANDLE_FLAG_INHERIT));
    EXPECT_EQ(FlagsOf(w), static_cast<DWORD>(HANDLE_FLAG_INHERIT));
    HANDLE f = OpenFile(dir / "a", &sa);
    EXPECT_EQ(FlagsOf(f), static_cast<DWORD>(HANDLE_FLAG_INHERIT));
    sa.bInheritHandle = FALSE;
    HANDLE g = OpenFile(dir / "b", &sa);
    EXPECT_EQ(FlagsOf(g), 0u);
    // A child that inherits handles gets the inheritable ones only.
    std::string fds = DescriptorsOfChild(dir, TRUE);
    EXPECT_NE(fds.find(dir / "a"), std::string::npos) << fds;
    EXPECT_EQ(fds.find(dir / "b"), std::string::npos) << fds;
    size_t pipeEnds = 0;
    for (const std::string& line : Lines(fds))
        pipeEnds += line.rfind("pipe:", 0) == 0 && before.count(line) == 0;
    EXPECT_EQ(pipeEnds, 2u) << fds;
    for (HANDLE h : {r, w, f, g})
        CloseHandle(h);
}

TEST(HandleInformation, ProtectionFromClose) {
    HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    TempDir dir;
    HANDLE file = OpenFile(dir / "p");
    for (HANDLE h : {ev, file}) {
        ASSERT_TRUE(SetHandleInformation(h, HANDLE_FLAG_PROTECT_FROM_CLOSE | HANDLE_FLAG_INHERIT,
                                         HANDLE_FLAG_PROTECT_FROM_CLOSE | HANDLE_FLAG_INHERIT));
        EXPECT_EQ(FlagsOf(h),
                  static_cast<DWORD>(HANDLE_FLAG_PROTECT_FROM_CLOSE | HANDLE_FLAG_INHERIT));
        // The mask limits the change to the bits it names.
        ASSERT_TRUE(SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0));
        EXPECT_EQ(FlagsOf(h), static_cast<DWORD>(HANDLE_FLAG_PROTECT_FROM_CLOSE));
        SetLastError(0);
        EXPECT_FALSE(CloseHandle(h));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        HANDLE copy = nullptr;
        // Closing the source through DuplicateHandle leaves it open as well.
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE));
        EXPECT_EQ(FlagsOf(copy), 0u); // flags belong to the handle, not the object
        EXPECT_EQ(FlagsOf(h), static_cast<DWORD>(HANDLE_FLAG_PROTECT_FROM_CLOSE));
        EXPECT_TRUE(CloseHandle(copy));
        ASSERT_TRUE(SetHandleInformation(h, HANDLE_FLAG_PROTECT_FROM_CLOSE, 0));
        EXPECT_TRUE(CloseHandle(h));
        DWORD flags = 0;
        SetLastError(0);
        EXPECT_FALSE(GetHandleInformation(h, &flags));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0));
    }
    EXPECT_FALSE(GetHandleInformation(ev, nullptr));
}

TEST(HandleInformation, DuplicatesMayDifferInInheritance) {
    TempDir dir;
    std::multiset<std::string> before = Lines(DescriptorsOfChild(dir, TRUE));
    SECURITY_ATTRIBUTES sa{};
    sa.nLength = sizeof sa;
    sa.bInheritHandle = TRUE;
    HANDLE r = nullptr, w = nullptr;
    ASSERT_TRUE(CreatePipe(&r, &w, &sa, 0));
    // The parent's end made private: a copy that is not inheritable, the original closed.
    HANDLE mine = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), w, GetCurrentProcess(), &mine, 0, FALSE,
                                DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE));
    EXPECT_EQ(FlagsOf(mine), 0u);
    EXPECT_EQ(FlagsOf(r), static_cast<DWORD>(HANDLE_FLAG_INHERIT));
    // The child gets the read end only (both ends name the same pipe).
    std::multiset<std::string> pipes;
    for (const std::string& line : Lines(DescriptorsOfChild(dir, TRUE)))
        if (line.rfind("pipe:", 0) == 0 && before.count(line) == 0)
            pipes.insert(line);
    EXPECT_EQ(pipes.size(), 1u);
    // The copy still writes into the same pipe.
    DWORD n = 0;
    char buf[4] = {};
    ASSERT_TRUE(WriteFile(mine, "abc", 3, &n, nullptr));
    ASSERT_TRUE(ReadFile(r, buf, 3, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "abc");
    // And an inheritable copy of a private handle leaves the original private.
    HANDLE shared = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), mine, GetCurrentProcess(), &shared, 0, TRUE,
                                DUPLICATE_SAME_ACCESS));
    EXPECT_EQ(FlagsOf(shared), static_cast<DWORD>(HANDLE_FLAG_INHERIT));
    EXPECT_EQ(FlagsOf(mine), 0u);
    HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr), evCopy = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), ev, GetCurrentProcess(), &evCopy, 0, TRUE,
                                DUPLICATE_SAME_ACCESS));
    EXPECT_EQ(FlagsOf(evCopy), static_cast<DWORD>(HANDLE_FLAG_INHERIT));
    EXPECT_EQ(FlagsOf(ev), 0u);
    for (HANDLE h : {r, mine, shared, ev, evCopy})
        EXPECT_TRUE(CloseHandle(h));
}
