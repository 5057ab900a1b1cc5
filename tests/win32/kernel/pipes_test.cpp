// Named pipes over real sockets: between threads and between processes, byte and message
// pipes, instances, overlapped connects and reads, and refused names.
#include "win32/windows.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using marvane_test::RunInChild;
using marvane_test::RunUnprivileged;
using marvane_test::ScopedEnv;
using marvane_test::TempDir;

namespace {

// Every test has a runtime folder of its own, so the socket files are where it can see them.
class Pipe : public ::testing::Test {
protected:
    Pipe() : m_env("XDG_RUNTIME_DIR", m_runtime.path()) {}

    std::string PipeFolder() const { return m_runtime / "marvane/pipes"; }

    static HANDLE Server(const std::string& name, DWORD pipeMode = PIPE_TYPE_BYTE,
                         DWORD instances = 1, DWORD openMode = PIPE_ACCESS_DUPLEX) {
        return CreateNamedPipeA(name.c_str(), openMode, pipeMode, instances, 4096, 4096, 0,
                                nullptr);
    }
    static HANDLE Client(const std::string& name, DWORD access = GENERIC_READ | GENERIC_WRITE,
                         DWORD flags = 0) {
        return CreateFileA(name.c_str(), access, 0, nullptr, OPEN_EXISTING, flags, nullptr);
    }
    static bool Write(HANDLE h, const std::string& s) {
        DWORD n = 0;
        return WriteFile(h, s.data(), static_cast<DWORD>(s.size()), &n, nullptr) && n == s.size();
    }
    // One ReadFile of up to max bytes; the bytes and the last error.
    static std::pair<std::string, DWORD> Read(HANDLE h, DWORD max) {
        std::string buf(max, '\0');
        DWORD n = 0;
        BOOL ok = ReadFile(h, buf.data(), max, &n, nullptr);
        DWORD err = ok ? ERROR_SUCCESS : GetLastError();
        buf.resize(n);
        return {buf, err};
    }

    TempDir m_runtime;
    ScopedEnv m_env;
};

const char kName[] = "\\\\.\\pipe\\marvane-test";

} // namespace

TEST_F(Pipe, BytesBothWaysBetweenThreadsThenBrokenPipe) {
    HANDLE server = Server(kName);
    ASSERT_NE(server, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_EQ(GetFileType(server), static_cast<DWORD>(FILE_TYPE_PIPE));
    std::string clientGot;
    std::thread client([&] {
        HANDLE c = Client(kName);
        ASSERT_NE(c, INVALID_HANDLE_VALUE) << GetLastError();
        EXPECT_TRUE(Write(c, "hello "));
        EXPECT_TRUE(Write(c, "server"));
        while (clientGot.size() < 5) {
            auto [s, err] = Read(c, 64);
            ASSERT_EQ(err, static_cast<DWORD>(ERROR_SUCCESS));
            clientGot += s;
        }
        CloseHandle(c);
    });
    if (!ConnectNamedPipe(server, nullptr)) {
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_CONNECTED));
    }
    std::string got;
    while (got.size() < 12) {
        auto [s, err] = Read(server, 64);
        ASSERT_EQ(err, static_cast<DWORD>(ERROR_SUCCESS));
        got += s;
    }
    EXPECT_EQ(got, "hello server");
    EXPECT_TRUE(Write(server, "reply"));
    client.join();
    EXPECT_EQ(clientGot, "reply");
    // The client is gone: reads end, writes are refused.
    EXPECT_EQ(Read(server, 8).second, static_cast<DWORD>(ERROR_BROKEN_PIPE));
    DWORD n = 9;
    EXPECT_FALSE(WriteFile(server, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_DATA));
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(CloseHandle(server));
    // The name is free again once its last instance closed.
    EXPECT_EQ(Client(kName), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(std::filesystem::exists(PipeFolder() + "/pipe.marvane-test"));
}

TEST_F(Pipe, MessagesKeepTheirBoundaries) {
    HANDLE server = Server(kName, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE);
    ASSERT_NE(server, INVALID_HANDLE_VALUE) << GetLastError();
    HANDLE client = Client(kName);
    ASSERT_NE(client, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_TRUE(Write(client, "first message"));
    EXPECT_TRUE(Write(client, ""));
    EXPECT_TRUE(Write(client, "second"));
    EXPECT_TRUE(Write(client, "third"));

    // Peeking shows the first message and leaves it there.
    char peek[8];
    DWORD read = 0, avail = 0, left = 0;
    for (int i = 0; i < 100 && avail < 24; ++i) // until every byte has arrived
        ASSERT_TRUE(PeekNamedPipe(server, peek, sizeof peek, &read, &avail, &left));
    EXPECT_EQ(std::string(peek, read), "first me");
    EXPECT_EQ(avail, 24u);
    EXPECT_EQ(left, 5u);

    auto part = Read(server, 5);
    EXPECT_EQ(part.first, "first");
    EXPECT_EQ(part.second, static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(Read(server, 64), std::make_pair(std::string(" message"), DWORD{ERROR_SUCCESS}));
    EXPECT_EQ(Read(server, 64), std::make_pair(std::string(), DWORD{ERROR_SUCCESS}));
    EXPECT_EQ(Read(server, 64), std::make_pair(std::string("second"), DWORD{ERROR_SUCCESS}));
    // In byte read mode a message pipe reads across the boundaries.
    DWORD mode = PIPE_READMODE_BYTE;
    ASSERT_TRUE(SetNamedPipeHandleState(server, &mode, nullptr, nullptr));
    EXPECT_TRUE(Write(client, "fourth"));
    std::string rest;
    while (rest.size() < 11)
        rest += Read(server, 64).first;
    EXPECT_EQ(rest, "thirdfourth");

    // The client reads bytes until it asks for messages.
    EXPECT_TRUE(Write(server, "abc"));
    EXPECT_TRUE(Write(server, "def"));
    std::string bytes;
    while (bytes.size() < 6)
        bytes += Read(client, 64).first;
    EXPECT_EQ(bytes, "abcdef");
    mode = PIPE_READMODE_MESSAGE;
    ASSERT_TRUE(SetNamedPipeHandleState(client, &mode, nullptr, nullptr));
    EXPECT_TRUE(Write(server, "ghi"));
    EXPECT_TRUE(Write(server, "jkl"));
    EXPECT_EQ(Read(client, 64).first, "ghi");
    EXPECT_EQ(Read(client, 64).first, "jkl");

    DWORD flags = 0, out = 0, in = 0, max = 0;
    ASSERT_TRUE(GetNamedPipeInfo(server, &flags, &out, &in, &max));
    EXPECT_EQ(flags, static_cast<DWORD>(PIPE_SERVER_END | PIPE_TYPE_MESSAGE));
    EXPECT_EQ(max, 1u);
    ASSERT_TRUE(GetNamedPipeInfo(client, &flags, &out, &in, &max));
    EXPECT_EQ(flags, static_cast<DWORD>(PIPE_CLIENT_END | PIPE_TYPE_MESSAGE));
    EXPECT_EQ(out, 4096u);
    EXPECT_EQ(max, 1u);
    CloseHandle(client);
    CloseHandle(server);
}

TEST_F(Pipe, ByteReadModesAndModeRefusals) {
    HANDLE server = Server(kName);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    HANDLE client = Client(kName);
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    DWORD mode = PIPE_READMODE_MESSAGE;
    EXPECT_FALSE(SetNamedPipeHandleState(client, &mode, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    DWORD count = 4;
    EXPECT_FALSE(SetNamedPipeHandleState(server, nullptr, &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // A no-wait end reads what is there or nothing.
    mode = PIPE_NOWAIT;
    ASSERT_TRUE(SetNamedPipeHandleState(server, &mode, nullptr, nullptr));
    EXPECT_EQ(Read(server, 8).second, static_cast<DWORD>(ERROR_NO_DATA));
    DWORD read = 1, avail = 1, left = 1;
    ASSERT_TRUE(PeekNamedPipe(server, nullptr, 0, &read, &avail, &left));
    EXPECT_EQ(avail, 0u);
    EXPECT_EQ(left, 0u);
    EXPECT_TRUE(Write(client, "0123456789"));
    for (int i = 0; i < 100 && avail < 10; ++i)
        ASSERT_TRUE(PeekNamedPipe(server, nullptr, 0, &read, &avail, &left));
    EXPECT_EQ(avail, 10u);
    EXPECT_EQ(left, 0u); // a byte pipe has no messages
    EXPECT_EQ(Read(server, 4).first, "0123");
    EXPECT_EQ(Read(server, 64).first, "456789");
    CloseHandle(client);
    CloseHandle(server);
}

TEST_F(Pipe, NamesOutsideThePipeFolderAreRefused) {
    for (const char* bad :
         {"\\\\.\\pipe\\", "\\\\.\\pipe\\..", "\\\\.\\pipe\\.", "\\\\.\\pipe\\a/b",
          "\\\\.\\pipe\\..\\x", "\\\\.\\pipe\\sub\\x", "\\\\.\\pipe\\../../etc"}) {
        SetLastError(0);
        EXPECT_EQ(Server(bad), INVALID_HANDLE_VALUE) << bad;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME)) << bad;
        EXPECT_EQ(Client(bad), INVALID_HANDLE_VALUE) << bad;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME)) << bad;
        EXPECT_FALSE(WaitNamedPipeA(bad, 0)) << bad;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME)) << bad;
    }
    // Names are told apart without regard to case; odd bytes stay inside the folder.
    const std::string odd = "\\\\.\\pipe\\Odd Name%..$";
    HANDLE server = Server(odd);
    ASSERT_NE(server, INVALID_HANDLE_VALUE) << GetLastError();
    HANDLE client = Client("\\\\.\\PIPE\\odd name%..$");
    EXPECT_NE(client, INVALID_HANDLE_VALUE) << GetLastError();
    std::vector<std::string> entries;
    for (const auto& e : std::filesystem::directory_iterator(PipeFolder()))
        entries.push_back(e.path().filename().string());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], "pipe.odd%20name%25..%24");
    struct stat st;
    ASSERT_EQ(lstat(PipeFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(lstat((PipeFolder() + "/" + entries[0]).c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A long name is kept by a hash, still in the folder.
    HANDLE longer = Server("\\\\.\\pipe\\" + std::string(200, 'x'));
    EXPECT_NE(longer, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(PipeFolder()),
                            std::filesystem::directory_iterator()),
              2);
    CloseHandle(longer);
    CloseHandle(client);
    CloseHandle(server);

    EXPECT_EQ(Client("\\\\.\\pipe\\nobody-serves-this"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(WaitNamedPipeA("\\\\.\\pipe\\nobody-serves-this", 10));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Pipe, InstancesBusyAndWaiting) {
    HANDLE first = Server(kName, PIPE_TYPE_BYTE, 2);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    HANDLE second = Server(kName, PIPE_TYPE_BYTE, 2);
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Server(kName, PIPE_TYPE_BYTE, 2), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_BUSY));
    EXPECT_EQ(CreateNamedPipeA(kName, PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE, 0, 2, 0,
                               0, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    EXPECT_TRUE(WaitNamedPipeA(kName, NMPWAIT_USE_DEFAULT_WAIT));
    HANDLE a = Client(kName);
    HANDLE b = Client(kName);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    ASSERT_NE(b, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Client(kName), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_BUSY));
    EXPECT_FALSE(WaitNamedPipeA(kName, 20));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SEM_TIMEOUT));
    // Each client has an instance of its own.
    EXPECT_TRUE(Write(a, "to-first"));
    EXPECT_TRUE(Write(b, "to-second"));
    EXPECT_FALSE(ConnectNamedPipe(first, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_CONNECTED));
    std::string one = Read(first, 64).first, two = Read(second, 64).first;
    EXPECT_TRUE((one == "to-first" && two == "to-second") ||
                (one == "to-second" && two == "to-first"))
        << one << " " << two;

    // A waiting client is let in when an instance listens again.
    bool waited = false;
    std::thread waiter([&] { waited = WaitNamedPipeA(kName, NMPWAIT_WAIT_FOREVER); });
    EXPECT_TRUE(DisconnectNamedPipe(first));
    EXPECT_EQ(Read(first, 8).second, static_cast<DWORD>(ERROR_PIPE_NOT_CONNECTED));
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    OVERLAPPED ov{};
    ov.hEvent = event;
    // Not opened for overlapped use: the connect waits in the call.
    std::thread connector([&] { EXPECT_TRUE(ConnectNamedPipe(first, &ov)); });
    waiter.join();
    EXPECT_TRUE(waited);
    HANDLE c = Client(kName);
    ASSERT_NE(c, INVALID_HANDLE_VALUE) << GetLastError();
    connector.join();
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    DWORD n = 5;
    EXPECT_TRUE(GetOverlappedResult(first, &ov, &n, FALSE));
    EXPECT_EQ(n, 0u);
    // The old client of the instance was cut off.
    EXPECT_EQ(Read(one == "to-first" ? a : b, 8).second, static_cast<DWORD>(ERROR_BROKEN_PIPE));
    for (HANDLE h : {a, b, c, first, second, event})
        CloseHandle(h);

    // Unlimited instances.
    std::vector<HANDLE> many;
    for (int i = 0; i < 6; ++i) {
        many.push_back(Server(kName, PIPE_TYPE_BYTE, PIPE_UNLIMITED_INSTANCES));
        EXPECT_NE(many.back(), INVALID_HANDLE_VALUE) << i;
    }
    for (HANDLE h : many)
        CloseHandle(h);
    for (DWORD bad : {0u, 256u}) {
        EXPECT_EQ(Server(kName, PIPE_TYPE_BYTE, bad), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    EXPECT_EQ(Server(kName, PIPE_TYPE_BYTE | PIPE_READMODE_MESSAGE), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Pipe, ServerStatesWithoutAClient) {
    HANDLE server = Server(kName);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Read(server, 8).second, static_cast<DWORD>(ERROR_PIPE_LISTENING));
    EXPECT_FALSE(DisconnectNamedPipe(server));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_LISTENING));
    HANDLE client = Client(kName);
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(ConnectNamedPipe(client, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    CloseHandle(client);
    // A client that came and went before the connect.
    EXPECT_FALSE(ConnectNamedPipe(server, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_DATA));
    EXPECT_TRUE(DisconnectNamedPipe(server));
    EXPECT_EQ(Read(server, 8).second, static_cast<DWORD>(ERROR_PIPE_NOT_CONNECTED));
    DWORD mode = PIPE_NOWAIT;
    ASSERT_TRUE(SetNamedPipeHandleState(server, &mode, nullptr, nullptr));
    EXPECT_FALSE(ConnectNamedPipe(server, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_LISTENING));
    CloseHandle(server);
}

TEST_F(Pipe, DirectionLimitsBothEnds) {
    HANDLE in = Server(kName, PIPE_TYPE_BYTE, 2, PIPE_ACCESS_INBOUND);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Client(kName, GENERIC_READ | GENERIC_WRITE), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Another instance must have the same direction.
    EXPECT_EQ(Server(kName, PIPE_TYPE_BYTE, 2, PIPE_ACCESS_DUPLEX), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    HANDLE client = Client(kName, GENERIC_WRITE);
    ASSERT_NE(client, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD n;
    EXPECT_FALSE(WriteFile(in, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    char c;
    EXPECT_FALSE(ReadFile(client, &c, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(Write(client, "y"));
    EXPECT_EQ(Read(in, 1).first, "y");
    CloseHandle(client);
    CloseHandle(in);
}

TEST_F(Pipe, ParentAndChildTalk) {
    HANDLE server = Server(kName, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    std::thread parent([&] {
        if (!ConnectNamedPipe(server, nullptr)) {
            ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_CONNECTED));
        }
        auto [got, err] = Read(server, 64);
        EXPECT_EQ(got, "from the child");
        EXPECT_TRUE(Write(server, "from the parent"));
        EXPECT_EQ(Read(server, 64).second, static_cast<DWORD>(ERROR_BROKEN_PIPE));
    });
    int status = RunInChild([] {
        HANDLE c = Client(kName);
        if (c == INVALID_HANDLE_VALUE)
            return 11;
        DWORD mode = PIPE_READMODE_MESSAGE;
        if (!SetNamedPipeHandleState(c, &mode, nullptr, nullptr))
            return 12;
        if (!Write(c, "from the child"))
            return 13;
        auto [reply, err] = Read(c, 64);
        if (reply != "from the parent" || err != ERROR_SUCCESS)
            return 14;
        return 0; // the child's end goes with the process
    });
    parent.join();
    EXPECT_EQ(status, 0);
    CloseHandle(server);
}

TEST_F(Pipe, AnotherUserCannotReachThePipe) {
    HANDLE server = Server(kName);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    const std::string socketPath = PipeFolder() + "/pipe.marvane-test";
    int status = RunUnprivileged([&] {
        if (Client(kName) != INVALID_HANDLE_VALUE)
            return 1;
        int s = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, socketPath.c_str());
        if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            return 2;
        return errno == EACCES ? 0 : 3;
    });
    EXPECT_EQ(status, 0);
    CloseHandle(server);
}

TEST_F(Pipe, LeftOverSocketIsReplaced) {
    std::filesystem::create_directories(PipeFolder());
    std::filesystem::permissions(PipeFolder(), std::filesystem::perms::owner_all);
    const std::string path = PipeFolder() + "/pipe.marvane-test";
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(s); // nobody listens: what an ended process leaves
    HANDLE server = Server(kName);
    ASSERT_NE(server, INVALID_HANDLE_VALUE) << GetLastError();
    HANDLE client = Client(kName);
    EXPECT_NE(client, INVALID_HANDLE_VALUE) << GetLastError();
    CloseHandle(client);
    // A name served by a live listener is not taken over.
    CloseHandle(server);
    s = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(s, 1), 0);
    EXPECT_EQ(Server(kName), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    close(s);
    unlink(path.c_str());
}
