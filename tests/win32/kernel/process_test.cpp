#include "testing_support.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

using marvane_test::ScopedEnv;
using marvane_test::TempDir;

TEST(Process, IdsAndPseudoHandles) {
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
    DWORD main = GetCurrentThreadId();
    DWORD other = 0;
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(main, other);
    EXPECT_EQ(GetCurrentProcess(), reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)));
    EXPECT_EQ(GetCurrentThread(), reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)));
}

TEST(Process, EnvironmentVariables) {
    ASSERT_TRUE(SetEnvironmentVariableA("MARVANE_T_VAR", "value"));
    char buf[16];
    EXPECT_EQ(GetEnvironmentVariableA("MARVANE_T_VAR", buf, sizeof buf), 5u);
    EXPECT_STREQ(buf, "value");
    EXPECT_EQ(GetEnvironmentVariableA("MARVANE_T_VAR", buf, 5), 6u); // size needed
    EXPECT_EQ(GetEnvironmentVariableA("MARVANE_T_VAR", nullptr, 0), 6u);
    ASSERT_TRUE(SetEnvironmentVariableA("MARVANE_T_VAR", nullptr));
    EXPECT_EQ(GetEnvironmentVariableA("MARVANE_T_VAR", buf, sizeof buf), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
    EXPECT_FALSE(SetEnvironmentVariableA("A=B", "x"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Process, ComputerAndUserNames) {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    std::string expected(host);
    expected = expected.substr(0, expected.find('.'));
    char buf[256];
    DWORD size = sizeof buf;
    ASSERT_TRUE(GetComputerNameA(buf, &size));
    EXPECT_EQ(std::string(buf), expected);
    EXPECT_EQ(size, expected.size());
    size = 1;
    EXPECT_FALSE(GetComputerNameA(buf, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
    EXPECT_EQ(size, expected.size() + 1);

    size = sizeof buf;
    ASSERT_TRUE(GetUserNameA(buf, &size));
    EXPECT_EQ(size, strlen(buf) + 1); // the terminator counts here
    if (geteuid() == 0) {
        EXPECT_STREQ(buf, "root");
    }
    DWORD need = 1;
    EXPECT_FALSE(GetUserNameA(buf, &need));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(need, size);
}

TEST(Process, ExitProcessEndsWithTheCode) {
    int status = marvane_test::RunInChild([] {
        ExitProcess(42);
        return 0;
    });
    EXPECT_EQ(status, 42);
}

namespace {
void Collect(void* ctx, const char* text) {
    static_cast<std::vector<std::string>*>(ctx)->push_back(text);
}
} // namespace

TEST(Debug, ReceiverAndFileSink) {
    TempDir dir;
    std::string log = dir / "debug.log";
    std::vector<std::string> got;
    MarvaneSetDebugReceiver(Collect, &got);
    {
        ScopedEnv env("MARVANE_DEBUG_OUTPUT", log);
        OutputDebugStringA("first\n");
        OutputDebugStringA("second\n");
    }
    OutputDebugStringA("not in file\n");
    MarvaneSetDebugReceiver(nullptr, nullptr);
    OutputDebugStringA("nowhere\n");
    EXPECT_EQ(got, (std::vector<std::string>{"first\n", "second\n", "not in file\n"}));
    EXPECT_EQ(marvane_test::ReadFile(log), "first\nsecond\n");
    EXPECT_FALSE(IsDebuggerPresent());
}

TEST(Debug, StderrSinkAndDiscard) {
    TempDir dir;
    std::string captured = dir / "stderr.txt";
    int status = marvane_test::RunInChild([&] {
        FILE* f = freopen(captured.c_str(), "w", stderr);
        if (f == nullptr)
            return 3;
        unsetenv("MARVANE_DEBUG_OUTPUT");
        OutputDebugStringA("dropped\n");
        setenv("MARVANE_DEBUG_OUTPUT", "stderr", 1);
        OutputDebugStringA("to stderr\n");
        return 0;
    });
    ASSERT_EQ(status, 0);
    EXPECT_EQ(marvane_test::ReadFile(captured), "to stderr\n");
}
