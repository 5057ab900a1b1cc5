// Overlapped reads and writes on files, pipes and serial ports: results through the record,
// its event and GetOverlappedResult, pending requests and their cancellation.
#include "../../serial/pty_device.h"
#include "testing_support.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>
#include <thread>

using marvane_test::ScopedEnv;
using marvane_test::TempDir;
using serial_test::Pty;

namespace {

class Record {
public:
    Record() {
        m_ov.hEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr); // set: the start resets it
    }
    ~Record() { CloseHandle(m_ov.hEvent); }
    OVERLAPPED* get() { return &m_ov; }
    OVERLAPPED* at(uint64_t offset) {
        m_ov.Offset = static_cast<DWORD>(offset);
        m_ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
        return &m_ov;
    }
    bool Signalled() const { return WaitForSingleObject(m_ov.hEvent, 0) == WAIT_OBJECT_0; }
    bool WaitSignalled() const { return WaitForSingleObject(m_ov.hEvent, 10000) == WAIT_OBJECT_0; }
    OVERLAPPED m_ov{};
};

} // namespace

TEST(OverlappedFile, TransfersAtTheRecordsOffsetCompleteAtOnce) {
    TempDir dir;
    std::string path = dir.Write("data.bin", "0123456789");
    for (DWORD flags : {DWORD{0}, DWORD{FILE_FLAG_OVERLAPPED}}) {
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, flags, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        Record r;
        char buf[8] = {};
        DWORD n = 0;
        ASSERT_TRUE(ReadFile(h, buf, 4, &n, r.at(6))) << flags;
        EXPECT_EQ(std::string(buf, n), "6789");
        EXPECT_TRUE(r.Signalled());
        EXPECT_TRUE(HasOverlappedIoCompleted(r.get()));
        DWORD got = 0;
        EXPECT_TRUE(GetOverlappedResult(h, r.get(), &got, FALSE));
        EXPECT_EQ(got, 4u);
        ASSERT_TRUE(WriteFile(h, "AB", 2, &n, r.at(2)));
        EXPECT_TRUE(GetOverlappedResult(h, r.get(), &got, TRUE));
        EXPECT_EQ(got, 2u);
        // The file pointer is not moved by overlapped transfers.
        ASSERT_TRUE(ReadFile(h, buf, 4, &n, nullptr));
        EXPECT_EQ(std::string(buf, n), "01AB");
        // At the end of the file: an overlapped handle fails, the other reads nothing.
        BOOL ok = ReadFile(h, buf, 4, &n, r.at(10));
        EXPECT_EQ(n, 0u);
        if (flags) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HANDLE_EOF));
            EXPECT_FALSE(GetOverlappedResult(h, r.get(), &got, TRUE));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HANDLE_EOF));
        } else {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(GetOverlappedResult(h, r.get(), &got, TRUE));
        }
        EXPECT_EQ(got, 0u);
        EXPECT_TRUE(r.Signalled());
        CloseHandle(h);
    }
    HANDLE ro = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr);
    Record r;
    DWORD n;
    EXPECT_FALSE(WriteFile(ro, "x", 1, &n, r.at(0)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(CancelIoEx(ro, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
    EXPECT_TRUE(CancelIo(ro));
    CloseHandle(ro);
    EXPECT_FALSE(CancelIo(ro));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

namespace {

const char kPipe[] = "\\\\.\\pipe\\marvane-overlapped";

class OverlappedPipe : public ::testing::Test {
protected:
    void SetUp() override {
        m_server = CreateNamedPipeA(kPipe, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                    PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1, 0, 0, 0, nullptr);
        ASSERT_NE(m_server, INVALID_HANDLE_VALUE) << GetLastError();
    }
    void TearDown() override {
        if (m_client != INVALID_HANDLE_VALUE)
            CloseHandle(m_client);
        CloseHandle(m_server);
    }
    void Connect() {
        m_client = CreateFileA(kPipe, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OVERLAPPED, nullptr);
        ASSERT_NE(m_client, INVALID_HANDLE_VALUE) << GetLastError();
    }

    TempDir m_runtime;
    ScopedEnv m_env{"XDG_RUNTIME_DIR", m_runtime.path()};
    HANDLE m_server = INVALID_HANDLE_VALUE;
    HANDLE m_client = INVALID_HANDLE_VALUE;
};

} // namespace

TEST_F(OverlappedPipe, ConnectAndReadPendUntilTheyComplete) {
    Record connect;
    ASSERT_FALSE(ConnectNamedPipe(m_server, connect.get()));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    EXPECT_FALSE(connect.Signalled());
    DWORD n = 3;
    EXPECT_FALSE(GetOverlappedResult(m_server, connect.get(), &n, FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE));
    EXPECT_FALSE(GetOverlappedResultEx(m_server, connect.get(), &n, 10, FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(WAIT_TIMEOUT));
    Connect();
    EXPECT_TRUE(connect.WaitSignalled());
    EXPECT_TRUE(GetOverlappedResult(m_server, connect.get(), &n, TRUE));

    Record read;
    char buf[16];
    ASSERT_FALSE(ReadFile(m_server, buf, 4, nullptr, read.get()));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    Record write;
    // There is room in the socket: the write is done at once.
    ASSERT_TRUE(WriteFile(m_client, "message", 7, &n, write.get()));
    EXPECT_EQ(n, 7u);
    EXPECT_TRUE(read.WaitSignalled());
    EXPECT_FALSE(GetOverlappedResult(m_server, read.get(), &n, TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(std::string(buf, n), "mess");
    // What is there is read at once.
    ASSERT_TRUE(ReadFile(m_server, buf, sizeof buf, &n, read.get()));
    EXPECT_EQ(std::string(buf, n), "age");
    EXPECT_TRUE(GetOverlappedResult(m_server, read.get(), &n, FALSE));
    EXPECT_EQ(n, 3u);

    // A record without an event is waited on by itself.
    OVERLAPPED bare{};
    ASSERT_FALSE(ReadFile(m_client, buf, sizeof buf, nullptr, &bare));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    std::thread late([&] {
        DWORD w;
        Record wr;
        EXPECT_TRUE(WriteFile(m_server, "reply", 5, &w, wr.get()));
    });
    EXPECT_TRUE(GetOverlappedResult(m_client, &bare, &n, TRUE));
    late.join();
    EXPECT_EQ(std::string(buf, n), "reply");
}

TEST_F(OverlappedPipe, CancelEndsOnlyTheCallersRequests) {
    Connect();
    Record mine, theirs;
    char a[8], b[8];
    ASSERT_FALSE(ReadFile(m_server, a, sizeof a, nullptr, mine.get()));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    std::thread other([&] {
        EXPECT_FALSE(ReadFile(m_server, b, sizeof b, nullptr, theirs.get()));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    });
    other.join();
    ASSERT_TRUE(CancelIo(m_server)); // this thread's request only
    DWORD n = 1;
    EXPECT_FALSE(GetOverlappedResult(m_server, mine.get(), &n, TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(theirs.Signalled());
    ASSERT_TRUE(CancelIoEx(m_server, theirs.get()));
    EXPECT_FALSE(GetOverlappedResult(m_server, theirs.get(), &n, TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    // Nothing was taken from the pipe by the cancelled reads.
    DWORD w;
    Record wr;
    ASSERT_TRUE(WriteFile(m_client, "kept", 4, &w, wr.get()));
    Record again;
    BOOL ok = ReadFile(m_server, a, sizeof a, &n, again.get());
    if (!ok) {
        ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    }
    EXPECT_TRUE(GetOverlappedResult(m_server, again.get(), &n, TRUE));
    EXPECT_EQ(std::string(a, n), "kept");

    // Closing the other end ends a pending read.
    ASSERT_FALSE(ReadFile(m_server, a, sizeof a, nullptr, mine.get()));
    CloseHandle(m_client);
    m_client = INVALID_HANDLE_VALUE;
    EXPECT_FALSE(GetOverlappedResult(m_server, mine.get(), &n, TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
}

TEST_F(OverlappedPipe, LargeMessagesPendAndArriveWhole) {
    Connect();
    // Each message is far larger than the socket takes at once.
    const size_t size = 1 << 20;
    std::vector<std::string> messages;
    for (char c : {'a', 'b', 'c'})
        messages.push_back(std::string(size, c) + "-end");
    Record writes[3];
    int pending = 0;
    for (int i = 0; i < 3; ++i) {
        DWORD n;
        if (!WriteFile(m_client, messages[i].data(), static_cast<DWORD>(messages[i].size()), &n,
                       writes[i].get())) {
            ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING)) << i;
            ++pending;
        }
    }
    EXPECT_GT(pending, 0);
    std::vector<std::string> got;
    std::string buf(size + 16, '\0');
    for (int i = 0; i < 3; ++i) {
        Record read;
        DWORD n = 0;
        if (!ReadFile(m_server, buf.data(), static_cast<DWORD>(buf.size()), &n, read.get())) {
            ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
        }
        ASSERT_TRUE(GetOverlappedResult(m_server, read.get(), &n, TRUE)) << GetLastError();
        got.push_back(buf.substr(0, n));
    }
    for (int i = 0; i < 3; ++i) {
        DWORD n = 0;
        EXPECT_TRUE(GetOverlappedResult(m_client, writes[i].get(), &n, TRUE));
        EXPECT_EQ(n, messages[i].size());
    }
    std::sort(got.begin(), got.end());
    EXPECT_TRUE(got == messages); // whole, whatever the order of the waiting writes
}

TEST(OverlappedSerial, ReadPendsUntilBytesComeAndCancels) {
    Pty pty;
    ScopedEnv env("MARVANE_COM9", pty.path());
    HANDLE port = CreateFileA("COM9", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
    Record read;
    char buf[8] = {};
    ASSERT_FALSE(ReadFile(port, buf, 3, nullptr, read.get()));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    EXPECT_FALSE(read.Signalled());
    ASSERT_TRUE(pty.Write("xyz"));
    EXPECT_TRUE(read.WaitSignalled());
    DWORD n = 0;
    EXPECT_TRUE(GetOverlappedResult(port, read.get(), &n, TRUE));
    EXPECT_EQ(std::string(buf, n), "xyz");

    Record write;
    BOOL ok = WriteFile(port, "out", 3, nullptr, write.get());
    if (!ok) {
        ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    }
    EXPECT_TRUE(GetOverlappedResult(port, write.get(), &n, TRUE));
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(pty.Read(3, 2000), "out");

    ASSERT_FALSE(ReadFile(port, buf, 3, nullptr, read.get()));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    ASSERT_TRUE(CancelIo(port));
    EXPECT_FALSE(GetOverlappedResult(port, read.get(), &n, TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    // Bytes already there are read at once; the port still works after the cancel.
    ASSERT_TRUE(pty.Write("ab"));
    for (int i = 0; i < 1000; ++i) {
        COMSTAT st{};
        DWORD errors;
        if (ClearCommError(port, &errors, &st) && st.cbInQue >= 2)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(ReadFile(port, buf, 2, &n, read.get()));
    EXPECT_EQ(std::string(buf, n), "ab");
    CloseHandle(port);

    // A port opened without the flag completes the record before the call returns.
    HANDLE plain =
        CreateFileA("COM9", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(plain, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(pty.Write("q"));
    Record sync;
    ASSERT_TRUE(ReadFile(plain, buf, 1, &n, sync.get()));
    EXPECT_EQ(buf[0], 'q');
    EXPECT_TRUE(sync.Signalled());
    EXPECT_TRUE(GetOverlappedResult(plain, sync.get(), &n, FALSE));
    EXPECT_EQ(n, 1u);
    CloseHandle(plain);
}

TEST(OverlappedSerial, WaitCommEventPendsAndCancels) {
    Pty pty;
    ScopedEnv env("MARVANE_COM9", pty.path());
    HANDLE port = CreateFileA("COM9", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
    ASSERT_TRUE(SetCommMask(port, EV_RXCHAR));
    Record wait;
    DWORD events = 77, n = 0;
    ASSERT_FALSE(WaitCommEvent(port, &events, wait.get()));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    EXPECT_FALSE(wait.Signalled());
    ASSERT_TRUE(pty.Write("z"));
    EXPECT_TRUE(GetOverlappedResult(port, wait.get(), &n, TRUE));
    EXPECT_EQ(events, static_cast<DWORD>(EV_RXCHAR));
    // A byte waits: the next wait completes at once.
    events = 0;
    EXPECT_TRUE(WaitCommEvent(port, &events, wait.get()));
    EXPECT_EQ(events, static_cast<DWORD>(EV_RXCHAR));
    EXPECT_TRUE(wait.Signalled());
    char c;
    Record read;
    ASSERT_TRUE(ReadFile(port, &c, 1, &n, read.get()));
    EXPECT_EQ(c, 'z');

    ASSERT_FALSE(WaitCommEvent(port, &events, wait.get()));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    ASSERT_TRUE(CancelIoEx(port, wait.get()));
    EXPECT_FALSE(GetOverlappedResult(port, wait.get(), &n, TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    // The mask changing ends a pending wait with no event.
    events = 5;
    ASSERT_FALSE(WaitCommEvent(port, &events, wait.get()));
    ASSERT_TRUE(SetCommMask(port, EV_RXCHAR));
    EXPECT_TRUE(GetOverlappedResult(port, wait.get(), &n, TRUE));
    EXPECT_EQ(events, 0u);
    CloseHandle(port);
}
