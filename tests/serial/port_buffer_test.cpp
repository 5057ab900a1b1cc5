// The port's receive buffer and event waits over real pseudo-terminals: reads from two threads,
// purges and hang-ups while bytes are buffered, the buffer's size, WaitCommEvent and the
// non-waiting read.
#include "pty_device.h"
#include "win32/windows.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace serial_test;
using Clock = std::chrono::steady_clock;

namespace {

// Opens the path of a pseudo-terminal as a port through CreateFileA, while the test plays the
// device by writing to the master side or closing it. Written bytes may reach the port late or in
// pieces, so a test first writes, then waits in WaitInQueue until they are counted, and only then
// checks exact counts and reads. Every test gets a new terminal and handle, so masks, timeouts and
// buffered bytes do not carry over. TearDown closes the handle before the terminal member is
// destroyed.
class PortBuffer : public ::testing::Test {
protected:
    void SetUp() override {
        m_h = CreateFileA(m_pty.path().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                          OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(m_h, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when there is no handle to close.
        if (m_h != INVALID_HANDLE_VALUE)
            CloseHandle(m_h);
    }
    // A failed ClearCommError also gives 0, so a test that must tell an empty queue from a lost
    // device calls ClearCommError itself.
    DWORD InQueue() {
        DWORD errors = 0;
        COMSTAT st{};
        return ClearCommError(m_h, &errors, &st) ? st.cbInQue : 0;
    }
    // Waits until the input queue counts at least n bytes (the terminal may pass them on in
    // pieces).
    bool WaitInQueue(DWORD n) {
        auto start = Clock::now();
        while (MsSince(start) < 2000) {
            if (InQueue() >= n)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // A failed assertion here returns only from this helper: the test is marked as failed, but its
    // body goes on.
    void SetTimeouts(DWORD interval, DWORD multiplier, DWORD constant) {
        COMMTIMEOUTS t{interval, multiplier, constant, 0, 0};
        ASSERT_TRUE(SetCommTimeouts(m_h, &t));
    }
    std::string Read(DWORD n) {
        std::string s(n, '\0');
        DWORD got = 0;
        EXPECT_TRUE(ReadFile(m_h, s.data(), n, &got, nullptr));
        // Cuts the string to the bytes delivered, so a short or timed-out read shows up as a
        // shorter string in the caller's comparison.
        s.resize(got);
        return s;
    }

    Pty m_pty;
    HANDLE m_h = INVALID_HANDLE_VALUE;
};

std::string Pattern(size_t n) {
    std::string s(n, '\0');
    // The letters run from 'A' to 'W' and repeat every 23 bytes. 'z' never occurs, which lets
    // TwoReaderThreads use it as filler, and blocks of 500 or 64 bytes do not line up with the
    // period, so a swapped block changes the text.
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('A' + i % 23);
    return s;
}

TEST_F(PortBuffer, ByteReadsKeepOrderAndCount) {
    const std::string sent = Pattern(3000);
    ASSERT_TRUE(m_pty.Write(sent));
    ASSERT_TRUE(WaitInQueue(3000));
    std::string got;
    for (DWORD left = 3000; left > 0; --left) {
        // The count must fall by exactly one per read: 3000 before the first, 1 before the last.
        ASSERT_EQ(InQueue(), left);
        got += Read(1);
    }
    EXPECT_EQ(got, sent);
    EXPECT_EQ(InQueue(), 0u);
}

TEST_F(PortBuffer, QueueSeesLaterBytes) {
    ASSERT_TRUE(m_pty.Write("abc"));
    ASSERT_TRUE(WaitInQueue(3));
    // Leaves "bc" unread, so the four bytes written next bring the count to 6.
    EXPECT_EQ(Read(1), "a");
    ASSERT_TRUE(m_pty.Write("defg"));
    // Without a read in between, the queue is asked again and counts the new bytes.
    ASSERT_TRUE(WaitInQueue(6));
    EXPECT_EQ(InQueue(), 6u);
    EXPECT_EQ(Read(6), "bcdefg");
}

TEST_F(PortBuffer, TwoReaderThreads) {
    // A read that gets nothing ends after 500 ms, so a reader comes back to check the stop flag.
    SetTimeouts(0, 0, 500);
    const size_t total = 20000;
    std::atomic<bool> stop{false};
    std::vector<std::string> parts(2);
    auto reader = [&](int k) {
        char buf[7];
        while (!stop) {
            DWORD got = 0;
            // Reader 0 asks for 1 byte and reader 1 for 7, which is exactly the size of buf.
            if (!ReadFile(m_h, buf, 1 + k * 6, &got, nullptr))
                break;
            for (DWORD i = 0; i < got; ++i)
                parts[k] += buf[i];
            // The result is dropped; the call makes queue queries run alongside the other thread's
            // reads.
            InQueue();
        }
    };
    std::thread a(reader, 0), b(reader, 1);
    const std::string sent = Pattern(total);
    for (size_t i = 0; i < total; i += 500)
        ASSERT_TRUE(m_pty.Write(sent.substr(i, 500)));
    auto start = Clock::now();
    while (parts[0].size() + parts[1].size() < total && MsSince(start) < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The flag is set before the purge and the filler bytes, so a reader woken by either finds it
    // set and leaves its loop. The 14 filler bytes cover one full read by each thread, 7 + 1.
    stop = true;
    PurgeComm(m_h, PURGE_RXABORT);
    m_pty.Write(std::string(14, 'z')); // ends the reads that still wait
    a.join();
    b.join();
    // Every byte came out once: each reader's bytes are in the order they were sent.
    std::string all = parts[0] + parts[1];
    all.erase(std::remove(all.begin(), all.end(), 'z'), all.end());
    ASSERT_EQ(all.size(), total);
    for (const std::string& part : parts) {
        size_t at = 0;
        for (char c : part) {
            if (c == 'z')
                continue;
            // Searches on from just after the previous match, so the part must be a subsequence of
            // what was sent: for "AC" in "ABC", A matches at 0, the search resumes at 1 and C
            // matches at 2.
            at = sent.find(c, at);
            ASSERT_NE(at, std::string::npos);
            ++at;
        }
    }
    // Comparing the sorted letters catches what the size check can't, such as one letter lost and
    // a different one delivered twice.
    std::string sorted = all, expect = sent;
    std::sort(sorted.begin(), sorted.end());
    std::sort(expect.begin(), expect.end());
    EXPECT_EQ(sorted, expect);
}

TEST_F(PortBuffer, PurgeDropsBufferedBytes) {
    ASSERT_TRUE(m_pty.Write("0123456789"));
    ASSERT_TRUE(WaitInQueue(10));
    EXPECT_EQ(Read(2), "01");
    EXPECT_EQ(InQueue(), 8u);
    ASSERT_TRUE(PurgeComm(m_h, PURGE_RXCLEAR));
    EXPECT_EQ(InQueue(), 0u);
    // This combination makes ReadFile return at once with whatever is there; otherwise the read on
    // the purged, empty queue could wait.
    SetTimeouts(MAXDWORD, 0, 0);
    EXPECT_EQ(Read(10), "");
    ASSERT_TRUE(m_pty.Write("xy"));
    ASSERT_TRUE(WaitInQueue(2));
    EXPECT_EQ(Read(10), "xy");
}

TEST_F(PortBuffer, TxPurgeKeepsBufferedBytes) {
    ASSERT_TRUE(m_pty.Write("keep"));
    ASSERT_TRUE(WaitInQueue(4));
    ASSERT_TRUE(PurgeComm(m_h, PURGE_TXCLEAR));
    EXPECT_EQ(InQueue(), 4u);
    EXPECT_EQ(Read(4), "keep");
}

TEST_F(PortBuffer, HangUpWithBufferedBytes) {
    ASSERT_TRUE(m_pty.Write("last"));
    ASSERT_TRUE(WaitInQueue(4));
    // Closes the master side only after all four bytes were counted, so none is still on its way.
    m_pty.HangUp();
    // The buffered bytes are still there to read; after them the device is gone.
    EXPECT_EQ(InQueue(), 4u);
    EXPECT_EQ(Read(3), "las");
    EXPECT_EQ(InQueue(), 1u);
    EXPECT_EQ(Read(1), "t");
    DWORD errors = 0;
    COMSTAT st{};
    EXPECT_FALSE(ClearCommError(m_h, &errors, &st));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_REMOVED));
    char c;
    // Starts at a nonzero value to prove that the failing read sets the count to 0.
    DWORD got = 9;
    EXPECT_FALSE(ReadFile(m_h, &c, 1, &got, nullptr));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_REMOVED));
}

TEST_F(PortBuffer, NulBytesDroppedInBuffer) {
    DCB dcb{};
    ASSERT_TRUE(GetCommState(m_h, &dcb));
    dcb.fNull = 1;
    ASSERT_TRUE(SetCommState(m_h, &dcb));
    // The explicit length is needed because the literal holds NULs. Of the 8 bytes only a, b and c
    // remain, and the queue count must leave out the dropped ones too.
    ASSERT_TRUE(m_pty.Write(std::string("\0a\0\0b\0c\0", 8)));
    ASSERT_TRUE(WaitInQueue(3));
    EXPECT_EQ(InQueue(), 3u);
    EXPECT_EQ(Read(1), "a");
    EXPECT_EQ(InQueue(), 2u);
    EXPECT_EQ(Read(2), "bc");
}

TEST_F(PortBuffer, SetupCommSizesBuffer) {
    ASSERT_TRUE(SetupComm(m_h, 64, 64));
    const std::string sent = Pattern(1000);
    ASSERT_TRUE(m_pty.Write(sent));
    // A fill takes at most 64 bytes; the rest still counts, as the terminal holds it.
    ASSERT_TRUE(WaitInQueue(1000));
    EXPECT_EQ(Read(10), sent.substr(0, 10));
    EXPECT_EQ(InQueue(), 990u);
    // Resizing keeps what the buffer holds.
    ASSERT_TRUE(SetupComm(m_h, 16, 16));
    EXPECT_EQ(Read(990), sent.substr(10));
}

TEST_F(PortBuffer, WaitCommEventNeedsMask) {
    DWORD ev = 0;
    // No mask has been set on this new handle, so the call must fail rather than block.
    EXPECT_FALSE(WaitCommEvent(m_h, &ev, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    ASSERT_TRUE(SetCommMask(m_h, EV_RXCHAR | EV_ERR));
    DWORD mask = 0;
    ASSERT_TRUE(GetCommMask(m_h, &mask));
    EXPECT_EQ(mask, static_cast<DWORD>(EV_RXCHAR | EV_ERR));
}

TEST_F(PortBuffer, WaitCommEventForByte) {
    ASSERT_TRUE(SetCommMask(m_h, EV_RXCHAR));
    Device device([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_pty.Write("q");
    });
    DWORD ev = 0;
    auto start = Clock::now();
    ASSERT_TRUE(WaitCommEvent(m_h, &ev, nullptr));
    EXPECT_EQ(ev, static_cast<DWORD>(EV_RXCHAR));
    // The bound is below the 50 ms sleep because the device thread may start sleeping before start
    // is taken.
    EXPECT_GE(MsSince(start), 40);
    device.Join();
    // Buffered bytes end the wait at once.
    ASSERT_TRUE(WaitInQueue(1));
    ev = 0;
    // The first wait reported the byte without consuming it, so a second wait sees it again and
    // Read still returns it.
    ASSERT_TRUE(WaitCommEvent(m_h, &ev, nullptr));
    EXPECT_EQ(ev, static_cast<DWORD>(EV_RXCHAR));
    EXPECT_EQ(Read(1), "q");
}

TEST_F(PortBuffer, SetCommMaskEndsWait) {
    ASSERT_TRUE(SetCommMask(m_h, EV_RXCHAR));
    Device other([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Setting the same mask again is enough to end the wait, which then succeeds with no
        // event; ev starts at 99 to show that 0 was really written.
        SetCommMask(m_h, EV_RXCHAR);
    });
    DWORD ev = 99;
    ASSERT_TRUE(WaitCommEvent(m_h, &ev, nullptr));
    EXPECT_EQ(ev, 0u);
}

TEST_F(PortBuffer, WaitEndsOnHangUp) {
    m_pty.HangUp();
    DWORD ev = 99;
    EXPECT_FALSE(MarvaneWaitCommEvent(m_h, EV_RXCHAR, &ev, 2000));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_REMOVED));
}

TEST_F(PortBuffer, TimedWaitOnTestClock) {
    MarvaneTestClockEnable(TRUE);
    // The wait starts at 1000 on the test clock and is due at 51000; the advance moves the clock
    // to 61000. A timeout counts as success with ev 0, and the real time spent stays short.
    MarvaneTestClockSet(1000);
    Device clock([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        MarvaneTestClockAdvance(60000);
    });
    DWORD ev = 99;
    auto start = Clock::now();
    ASSERT_TRUE(MarvaneWaitCommEvent(m_h, EV_RXCHAR, &ev, 50000));
    EXPECT_EQ(ev, 0u);
    EXPECT_LT(MsSince(start), 5000);
    clock.Join();
    // The test clock is not tied to the fixture's handle, so it is switched off here, after the
    // thread that advances it has been joined.
    MarvaneTestClockEnable(FALSE);
}

TEST_F(PortBuffer, ReadWaitingStopsAfterByte) {
    ASSERT_TRUE(m_pty.Write("ab]cd]ef"));
    ASSERT_TRUE(WaitInQueue(8));
    char buf[16];
    DWORD got = 0;
    ASSERT_TRUE(MarvaneReadCommWaiting(m_h, buf, sizeof buf, ']', &got));
    EXPECT_EQ(std::string(buf, got), "ab]");
    // The two-byte limit ends this read before the next ']', which therefore comes first in the
    // following read. There, -1 means no stop byte, so the ']' doesn't end it.
    ASSERT_TRUE(MarvaneReadCommWaiting(m_h, buf, 2, ']', &got));
    EXPECT_EQ(std::string(buf, got), "cd");
    ASSERT_TRUE(MarvaneReadCommWaiting(m_h, buf, sizeof buf, -1, &got));
    EXPECT_EQ(std::string(buf, got), "]ef");
    // Nothing waits: no byte and no wait.
    auto start = Clock::now();
    ASSERT_TRUE(MarvaneReadCommWaiting(m_h, buf, sizeof buf, -1, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_LT(MsSince(start), 1000);
    // 256 is the first value above the byte range, so it is refused as a stop byte.
    EXPECT_FALSE(MarvaneReadCommWaiting(m_h, buf, sizeof buf, 256, &got));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

} // namespace
