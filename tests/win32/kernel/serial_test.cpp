// Serial ports over real pseudo-terminals: opening, line settings as the terminal sees them,
// the time-out forms of reads and writes, queues, purges, escapes and hang-ups.
#include "../../serial/pty_device.h"
#include "testing_support.h"
#include "win32/windows.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>

using namespace serial_test;
using marvane_test::ScopedEnv;
using Clock = std::chrono::steady_clock;

namespace {

HANDLE OpenPort(const std::string& name, DWORD access = GENERIC_READ | GENERIC_WRITE) {
    return CreateFileA(name.c_str(), access, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

// Waits until the port's input queue holds at least n bytes.
bool WaitInQueue(HANDLE h, DWORD n) {
    auto start = Clock::now();
    COMSTAT st{};
    while (MsSince(start) < 2000) {
        DWORD errors;
        if (ClearCommError(h, &errors, &st) && st.cbInQue >= n)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void SetTimeouts(HANDLE h, DWORD ri, DWORD rm, DWORD rc, DWORD wm = 0, DWORD wc = 0) {
    COMMTIMEOUTS t{ri, rm, rc, wm, wc};
    ASSERT_TRUE(SetCommTimeouts(h, &t));
}

class SerialPort : public ::testing::Test {
protected:
    void SetUp() override {
        m_env = std::make_unique<ScopedEnv>("MARVANE_COM7", m_pty.path());
        m_h = OpenPort("COM7");
        ASSERT_NE(m_h, INVALID_HANDLE_VALUE) << GetLastError();
    }
    void TearDown() override {
        if (m_h != INVALID_HANDLE_VALUE)
            CloseHandle(m_h);
    }
    termios Slave() {
        termios t{};
        EXPECT_EQ(tcgetattr(m_pty.master(), &t), 0); // a master reports its slave's settings
        return t;
    }

    Pty m_pty;
    std::unique_ptr<ScopedEnv> m_env;
    HANDLE m_h = INVALID_HANDLE_VALUE;
};

} // namespace

TEST(SerialOpen, PortNamesAndDevicePaths) {
    Pty pty;
    ScopedEnv env("MARVANE_COM12", pty.path());
    for (std::string name :
         {std::string("COM12"), std::string("com12"), std::string("\\\\.\\COM12"),
          std::string("//./COM12"), std::string("COM12:"), pty.path()}) {
        HANDLE h = OpenPort(name);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << name << " error " << GetLastError();
        DCB dcb{};
        EXPECT_TRUE(GetCommState(h, &dcb)) << name;
        EXPECT_TRUE(CloseHandle(h));
    }
}

TEST(SerialOpen, MissingOrUnsuitableDevices) {
    ScopedEnv missing("MARVANE_COM9", "/nonexistent/tty");
    ScopedEnv notTty("MARVANE_COM8", "/dev/null");
    ScopedEnv unset("MARVANE_COM250", "");
    struct Case {
        const char* name;
        DWORD error;
    } cases[] = {
        {"COM9", ERROR_FILE_NOT_FOUND},
        {"COM8", ERROR_FILE_NOT_FOUND},
        {"COM250", ERROR_FILE_NOT_FOUND}, // /dev/ttyS249
        {"\\\\.\\COM9", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(OpenPort(c.name), INVALID_HANDLE_VALUE) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    // A device path that is no terminal stays a file.
    HANDLE h = CreateFileA("/dev/null", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DCB dcb;
    EXPECT_FALSE(GetCommState(h, &dcb));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(h);
}

TEST(SerialOpen, ExclusiveUntilTheLastHandleCloses) {
    Pty pty;
    ScopedEnv env("MARVANE_COM3", pty.path());
    HANDLE h = OpenPort("COM3");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    for (std::string other : {std::string("COM3"), pty.path()}) {
        EXPECT_EQ(OpenPort(other), INVALID_HANDLE_VALUE) << other;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    // Another process is refused too.
    EXPECT_EQ(marvane_test::RunInChild([&] {
                  HANDLE c = OpenPort("COM3");
                  return c == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED ? 0 : 1;
              }),
              0);
    HANDLE dup = nullptr;
    ASSERT_TRUE(DuplicateHandle(nullptr, h, nullptr, &dup, 0, FALSE, DUPLICATE_SAME_ACCESS));
    CloseHandle(h);
    EXPECT_EQ(OpenPort("COM3"), INVALID_HANDLE_VALUE); // the duplicate still holds it
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(dup, "x", 1, &n, nullptr));
    EXPECT_EQ(pty.Read(1, 1000), "x");
    CloseHandle(dup);
    HANDLE again = OpenPort("COM3");
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);
}

TEST(SerialOpen, RefusedOpenForms) {
    Pty pty;
    ScopedEnv env("MARVANE_COM4", pty.path());
    EXPECT_EQ(CreateFileA("COM4", GENERIC_READ, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // Access rights of the handle hold.
    HANDLE ro = OpenPort("COM4", GENERIC_READ);
    ASSERT_NE(ro, INVALID_HANDLE_VALUE);
    DWORD n = 7;
    EXPECT_FALSE(WriteFile(ro, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(n, 0u);
    OVERLAPPED ov{};
    EXPECT_FALSE(WriteFile(ro, "x", 1, &n, &ov));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(ro);
}

TEST_F(SerialPort, BytesPassUnchangedBothWays) {
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(m_h, all.data(), static_cast<DWORD>(all.size()), &n, nullptr));
    EXPECT_EQ(n, all.size());
    EXPECT_EQ(m_pty.Read(all.size(), 2000), all);
    ASSERT_TRUE(FlushFileBuffers(m_h));

    ASSERT_TRUE(m_pty.Write(all));
    std::string got(all.size(), '\0');
    ASSERT_TRUE(ReadFile(m_h, got.data(), static_cast<DWORD>(got.size()), &n, nullptr));
    EXPECT_EQ(n, all.size());
    EXPECT_EQ(got, all);
}

TEST_F(SerialPort, SameSettingsApplyAgain) {
    // Reopening a port re-applies the saved settings: a byte size and parity that the
    // pseudo-terminal does not hold must not make the second application fail.
    DCB dcb{};
    ASSERT_TRUE(GetCommState(m_h, &dcb));
    dcb.BaudRate = 19200;
    dcb.ByteSize = 7;
    dcb.Parity = EVENPARITY;
    dcb.fParity = TRUE;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(SetCommState(m_h, &dcb)) << "pass " << i << " error " << GetLastError();
    DCB back{};
    ASSERT_TRUE(GetCommState(m_h, &back));
    EXPECT_EQ(back.ByteSize, 7);
    EXPECT_EQ(back.Parity, EVENPARITY);
}

TEST_F(SerialPort, LineSettingsReachTheTerminal) {
    struct Case {
        DWORD baud;
        BYTE size, parity, stop;
        tcflag_t parityBits;
        bool cstopb;
    } cases[] = {
        {9600, 8, NOPARITY, ONESTOPBIT, 0, false},
        {19200, 7, EVENPARITY, ONESTOPBIT, PARENB, false},
        {115200, 7, ODDPARITY, TWOSTOPBITS, PARENB | PARODD, true},
        {1200, 6, MARKPARITY, TWOSTOPBITS, PARENB | PARODD | CMSPAR, true},
        {300, 5, SPACEPARITY, ONE5STOPBITS, PARENB | CMSPAR, true},
        {4800, 5, NOPARITY, ONESTOPBIT, 0, false},
    };
    for (const Case& c : cases) {
        DCB dcb{};
        ASSERT_TRUE(GetCommState(m_h, &dcb));
        dcb.BaudRate = c.baud;
        dcb.ByteSize = c.size;
        dcb.Parity = c.parity;
        dcb.StopBits = c.stop;
        dcb.fParity = c.parity != NOPARITY;
        ASSERT_TRUE(SetCommState(m_h, &dcb)) << c.baud << " error " << GetLastError();
        // A pseudo-terminal keeps CS8 and no PARENB whatever it is told; the rest it holds.
        termios t = Slave();
        EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), c.parityBits & (PARODD | CMSPAR)) << c.baud;
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.cstopb) << c.baud;
        EXPECT_EQ((t.c_iflag & INPCK) != 0, c.parity != NOPARITY) << c.baud;
        DCB back{};
        ASSERT_TRUE(GetCommState(m_h, &back));
        EXPECT_EQ(back.BaudRate, c.baud);
        EXPECT_EQ(back.ByteSize, c.size);
        EXPECT_EQ(back.Parity, c.parity);
        EXPECT_EQ(back.StopBits, c.stop);
    }
    speed_t expected = B115200;
    DCB dcb{};
    ASSERT_TRUE(GetCommState(m_h, &dcb));
    dcb.BaudRate = 115200;
    ASSERT_TRUE(SetCommState(m_h, &dcb));
    termios t = Slave();
    EXPECT_EQ(cfgetospeed(&t), expected);
}

TEST_F(SerialPort, BaudRatesWithoutATermiosCode) {
    for (DWORD rate : {14400u, 56000u, 128000u, 256000u, 9600u}) {
        DCB dcb{};
        ASSERT_TRUE(GetCommState(m_h, &dcb));
        dcb.BaudRate = rate;
        ASSERT_TRUE(SetCommState(m_h, &dcb)) << rate;
        DCB back{};
        ASSERT_TRUE(GetCommState(m_h, &back));
        EXPECT_EQ(back.BaudRate, rate);
    }
}

TEST_F(SerialPort, FlowControlAndCharacters) {
    DCB dcb{};
    ASSERT_TRUE(GetCommState(m_h, &dcb));
    dcb.fOutX = 1;
    dcb.fInX = 1;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.fOutxCtsFlow = 1;
    dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    ASSERT_TRUE(SetCommState(m_h, &dcb));
    termios t = Slave();
    EXPECT_TRUE(t.c_iflag & IXON);
    EXPECT_TRUE(t.c_iflag & IXOFF);
    EXPECT_TRUE(t.c_cflag & CRTSCTS);
    EXPECT_EQ(t.c_cc[VSTART], 0x11);
    EXPECT_EQ(t.c_cc[VSTOP], 0x13);
    DCB back{};
    ASSERT_TRUE(GetCommState(m_h, &back));
    EXPECT_EQ(back.fOutX, 1u);
    EXPECT_EQ(back.fInX, 1u);
    EXPECT_EQ(back.fOutxCtsFlow, 1u);
    EXPECT_EQ(back.fRtsControl, static_cast<DWORD>(RTS_CONTROL_HANDSHAKE));
    EXPECT_EQ(back.fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));

    dcb.fOutX = dcb.fInX = 0;
    dcb.fOutxCtsFlow = 0;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    ASSERT_TRUE(SetCommState(m_h, &dcb));
    t = Slave();
    EXPECT_FALSE(t.c_iflag & (IXON | IXOFF));
    EXPECT_FALSE(t.c_cflag & CRTSCTS);
    ASSERT_TRUE(GetCommState(m_h, &back));
    EXPECT_EQ(back.fRtsControl, static_cast<DWORD>(RTS_CONTROL_DISABLE));
    EXPECT_EQ(back.fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE));
}

TEST_F(SerialPort, XonXoffStopsAndResumesOutput) {
    DCB dcb{};
    ASSERT_TRUE(GetCommState(m_h, &dcb));
    dcb.fOutX = 1;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    ASSERT_TRUE(SetCommState(m_h, &dcb));
    ASSERT_TRUE(m_pty.Write("\x13"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    DWORD n = 0;
    Device writer([&] { WriteFile(m_h, "held", 4, &n, nullptr); }); // waits for XON
    EXPECT_EQ(m_pty.Read(4, 100), "");
    ASSERT_TRUE(m_pty.Write("\x11"));
    EXPECT_EQ(m_pty.Read(4, 2000), "held");
    writer.Join();
    EXPECT_EQ(n, 4u);
}

TEST_F(SerialPort, InvalidSettingsAreRefusedAndChangeNothing) {
    DCB good{};
    ASSERT_TRUE(GetCommState(m_h, &good));
    good.BaudRate = 19200;
    good.ByteSize = 8;
    good.Parity = NOPARITY;
    good.StopBits = ONESTOPBIT;
    ASSERT_TRUE(SetCommState(m_h, &good));
    auto bad = [&](auto change) {
        DCB d = good;
        change(d);
        return d;
    };
    DCB cases[] = {
        bad([](DCB& d) { d.BaudRate = 0; }),
        bad([](DCB& d) { d.ByteSize = 4; }),
        bad([](DCB& d) { d.ByteSize = 9; }),
        bad([](DCB& d) { d.Parity = 5; }),
        bad([](DCB& d) { d.StopBits = 3; }),
        bad([](DCB& d) { d.ByteSize = 5, d.StopBits = TWOSTOPBITS; }),
        bad([](DCB& d) { d.ByteSize = 8, d.StopBits = ONE5STOPBITS; }),
        bad([](DCB& d) { d.fOutX = 1, d.XonChar = d.XoffChar = 'A'; }),
    };
    for (DCB& d : cases) {
        EXPECT_FALSE(SetCommState(m_h, &d));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    EXPECT_FALSE(SetCommState(m_h, nullptr));
    EXPECT_FALSE(GetCommState(m_h, nullptr));
    DCB now{};
    ASSERT_TRUE(GetCommState(m_h, &now));
    EXPECT_EQ(now.BaudRate, 19200u);
    EXPECT_EQ(now.ByteSize, 8);
    EXPECT_EQ(now.StopBits, ONESTOPBIT);
}

TEST_F(SerialPort, TimeoutsAreKeptPerHandle) {
    COMMTIMEOUTS t{1, 2, 3, 4, 5}, back{};
    ASSERT_TRUE(SetCommTimeouts(m_h, &t));
    ASSERT_TRUE(GetCommTimeouts(m_h, &back));
    EXPECT_EQ(std::memcmp(&t, &back, sizeof t), 0);
    EXPECT_FALSE(SetCommTimeouts(m_h, nullptr));
    EXPECT_FALSE(GetCommTimeouts(reinterpret_cast<HANDLE>(0x7777), &back));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(SerialPort, ReadReturnsAtOnceWithWhatWaits) {
    SetTimeouts(m_h, MAXDWORD, 0, 0);
    char buf[16];
    DWORD n = 99;
    auto start = Clock::now();
    ASSERT_TRUE(ReadFile(m_h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(n, 0u);
    EXPECT_LT(MsSince(start), 100);
    ASSERT_TRUE(m_pty.Write("abc"));
    ASSERT_TRUE(WaitInQueue(m_h, 3));
    ASSERT_TRUE(ReadFile(m_h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "abc");
}

TEST_F(SerialPort, ReadWaitsForTheFirstByteOnly) {
    SetTimeouts(m_h, MAXDWORD, MAXDWORD, 300);
    char buf[16];
    DWORD n = 99;
    auto start = Clock::now();
    ASSERT_TRUE(ReadFile(m_h, buf, sizeof buf, &n, nullptr)); // nothing comes
    EXPECT_EQ(n, 0u);
    EXPECT_GE(MsSince(start), 290);
    EXPECT_LT(MsSince(start), 1500);

    Device device([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_pty.Write("xy");
    });
    start = Clock::now();
    ASSERT_TRUE(ReadFile(m_h, buf, sizeof buf, &n, nullptr));
    EXPECT_GE(n, 1u);
    EXPECT_LT(MsSince(start), 280);
    device.Join();
    ASSERT_TRUE(WaitInQueue(m_h, 2 - n));
    DWORD more = 0;
    ASSERT_TRUE(ReadFile(m_h, buf + n, sizeof buf - n, &more, nullptr));
    EXPECT_EQ(std::string(buf, n + more), "xy");
}

TEST_F(SerialPort, ReadWaitingForTheFirstByteTakesAllThatWaits) {
    // More than the port takes ahead when counting: part waits in the port, part in the
    // terminal, and the read returns both.
    std::string sent(5000, '\0');
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<char>('a' + i % 26);
    ASSERT_TRUE(m_pty.Write(sent));
    ASSERT_TRUE(WaitInQueue(m_h, 5000));
    SetTimeouts(m_h, MAXDWORD, MAXDWORD, 300);
    std::string buf(8192, '\0');
    DWORD n = 0;
    auto start = Clock::now();
    ASSERT_TRUE(ReadFile(m_h, buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr));
    EXPECT_LT(MsSince(start), 280);
    EXPECT_EQ(n, 5000u);
    EXPECT_EQ(buf.substr(0, n), sent.substr(0, n));
}

TEST_F(SerialPort, TotalTimeoutIsMultiplierTimesCountPlusConstant) {
    SetTimeouts(m_h, 0, 20, 100); // 5 bytes: 200 ms
    char buf[5];
    DWORD n = 99;
    ASSERT_TRUE(m_pty.Write("ab"));
    auto start = Clock::now();
    ASSERT_TRUE(ReadFile(m_h, buf, sizeof buf, &n, nullptr));
    long long took = MsSince(start);
    EXPECT_EQ(std::string(buf, n), "ab");
    EXPECT_GE(took, 190);
    EXPECT_LT(took, 1500);
}

TEST_F(SerialPort, IntervalTimeoutEndsAReadAfterSilence) {
    SetTimeouts(m_h, 50, 0, 0);
    Device device([&] {
        m_pty.Write("ab");
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        m_pty.Write("cd");
    });
    char buf[10];
    DWORD n = 0;
    auto start = Clock::now();
    ASSERT_TRUE(ReadFile(m_h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "ab");
    EXPECT_LT(MsSince(start), 380);
    device.Join();
}

TEST_F(SerialPort, NoTimeoutWaitsForTheWholeCount) {
    SetTimeouts(m_h, 0, 0, 0);
    Device device([&] {
        m_pty.Write("12");
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        m_pty.Write("34");
    });
    char buf[4];
    DWORD n = 0;
    ASSERT_TRUE(ReadFile(m_h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "1234");
}

TEST_F(SerialPort, CountingInAnotherThreadWakesAWaitingRead) {
    // Bytes that ClearCommError takes ahead while a read waits end that wait at once, not at
    // the read's time-out.
    SetTimeouts(m_h, 0, 0, 1000);
    std::atomic<bool> stop{false};
    std::thread counter([&] {
        while (!stop) {
            DWORD errors;
            COMSTAT st{};
            ClearCommError(m_h, &errors, &st);
        }
    });
    int late = 0;
    for (int i = 0; i < 100; ++i) {
        Device device([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            m_pty.Write("x");
        });
        char c = 0;
        DWORD n = 0;
        auto start = Clock::now();
        EXPECT_TRUE(ReadFile(m_h, &c, 1, &n, nullptr));
        if (MsSince(start) > 500 || n != 1 || c != 'x')
            ++late;
    }
    stop = true;
    counter.join();
    EXPECT_EQ(late, 0);
}

TEST_F(SerialPort, TestClockEndsATimedWait) {
    SetTimeouts(m_h, 0, 0, 600000); // ten minutes of real time
    MarvaneTestClockEnable(TRUE);
    Device ticker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        MarvaneTestClockAdvance(600000);
    });
    char buf[4];
    DWORD n = 99;
    auto start = Clock::now();
    EXPECT_TRUE(ReadFile(m_h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(n, 0u);
    EXPECT_LT(MsSince(start), 2000);
    ticker.Join();
    MarvaneTestClockEnable(FALSE);
}

TEST_F(SerialPort, WriteTimeoutCutsAWriteShort) {
    SetTimeouts(m_h, 0, 0, 0, 0, 150);
    std::string big(4 << 20, 'z'); // far more than the pseudo-terminal holds
    DWORD n = 0;
    auto start = Clock::now();
    EXPECT_TRUE(WriteFile(m_h, big.data(), static_cast<DWORD>(big.size()), &n, nullptr));
    EXPECT_LT(n, big.size());
    EXPECT_GT(n, 0u);
    EXPECT_GE(MsSince(start), 140);
    EXPECT_LT(MsSince(start), 2000);
}

TEST_F(SerialPort, QueuesAndPurges) {
    ASSERT_TRUE(m_pty.Write("12345"));
    ASSERT_TRUE(WaitInQueue(m_h, 5));
    DWORD errors = 99;
    COMSTAT st{};
    ASSERT_TRUE(ClearCommError(m_h, &errors, &st));
    EXPECT_EQ(errors, 0u);
    EXPECT_EQ(st.cbInQue, 5u);
    ASSERT_TRUE(ClearCommError(m_h, nullptr, nullptr));

    ASSERT_TRUE(PurgeComm(m_h, PURGE_RXCLEAR | PURGE_TXCLEAR));
    ASSERT_TRUE(ClearCommError(m_h, &errors, &st));
    EXPECT_EQ(st.cbInQue, 0u);
    SetTimeouts(m_h, MAXDWORD, 0, 0);
    char buf[8];
    DWORD n = 99;
    ASSERT_TRUE(ReadFile(m_h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(n, 0u);

    EXPECT_FALSE(PurgeComm(m_h, 0x10));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(SetupComm(m_h, 4096, 4096));
}

TEST_F(SerialPort, CountedBytesStayInOrderAndPurge) {
    std::string first, second;
    for (int i = 0; i < 3000; ++i) {
        first += static_cast<char>('a' + i % 26);
        second += static_cast<char>('0' + i % 10);
    }
    ASSERT_TRUE(m_pty.Write(first));
    ASSERT_TRUE(WaitInQueue(m_h, 3000));
    ASSERT_TRUE(m_pty.Write(second));
    ASSERT_TRUE(WaitInQueue(m_h, 6000)); // counted while some are taken ahead
    SetTimeouts(m_h, 0, 0, 2000);
    std::string got(6000, '\0');
    DWORD n = 0;
    ASSERT_TRUE(ReadFile(m_h, got.data(), 6000, &n, nullptr));
    EXPECT_EQ(n, 6000u);
    EXPECT_EQ(got, first + second);

    ASSERT_TRUE(m_pty.Write("gone"));
    ASSERT_TRUE(WaitInQueue(m_h, 4));
    ASSERT_TRUE(PurgeComm(m_h, PURGE_RXCLEAR));
    ASSERT_TRUE(m_pty.Write("kept"));
    ASSERT_TRUE(WaitInQueue(m_h, 4));
    char buf[8];
    SetTimeouts(m_h, MAXDWORD, 0, 0);
    ASSERT_TRUE(ReadFile(m_h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "kept");
}

TEST_F(SerialPort, AbortAndCloseEndAWaitingRead) {
    SetTimeouts(m_h, 0, 0, 0); // waits without end
    for (bool viaClose : {false, true}) {
        BOOL ok = TRUE;
        DWORD error = 0;
        std::atomic<bool> done{false};
        Device reader([&] {
            char buf[4];
            DWORD n;
            ok = ReadFile(m_h, buf, sizeof buf, &n, nullptr);
            error = GetLastError();
            done = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(done);
        auto start = Clock::now();
        if (viaClose) {
            ASSERT_TRUE(CloseHandle(m_h));
            m_h = INVALID_HANDLE_VALUE;
        } else {
            ASSERT_TRUE(PurgeComm(m_h, PURGE_RXABORT));
        }
        reader.Join();
        EXPECT_LT(MsSince(start), 1000);
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    }
}

TEST_F(SerialPort, EscapeFunctionsAndModemStatus) {
    for (DWORD f : {SETDTR, CLRDTR, SETRTS, CLRRTS, SETBREAK, CLRBREAK, RESETDEV})
        EXPECT_TRUE(EscapeCommFunction(m_h, f)) << f;
    for (DWORD f : {0u, 10u, 100u}) {
        EXPECT_FALSE(EscapeCommFunction(m_h, f)) << f;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    // SETXOFF holds output as a received XOFF would; SETXON releases it.
    ASSERT_TRUE(EscapeCommFunction(m_h, SETXOFF));
    DWORD n = 0;
    Device writer([&] { WriteFile(m_h, "wait", 4, &n, nullptr); });
    EXPECT_EQ(m_pty.Read(4, 100), "");
    ASSERT_TRUE(EscapeCommFunction(m_h, SETXON));
    EXPECT_EQ(m_pty.Read(4, 2000), "wait");
    writer.Join();
    EXPECT_EQ(n, 4u);
    DWORD status = 99;
    ASSERT_TRUE(GetCommModemStatus(m_h, &status)); // a pseudo-terminal has no modem lines
    EXPECT_EQ(status, 0u);
    EXPECT_FALSE(GetCommModemStatus(m_h, nullptr));
}

TEST_F(SerialPort, NullBytesDroppedWhenAsked) {
    DCB dcb{};
    ASSERT_TRUE(GetCommState(m_h, &dcb));
    dcb.fNull = 1;
    ASSERT_TRUE(SetCommState(m_h, &dcb));
    ASSERT_TRUE(m_pty.Write(std::string("a\0b\0\0c", 6)));
    // Discarded as they are received: the input queue never counts them.
    ASSERT_TRUE(WaitInQueue(m_h, 3));
    DWORD errors;
    COMSTAT st{};
    ASSERT_TRUE(ClearCommError(m_h, &errors, &st));
    EXPECT_EQ(st.cbInQue, 3u);
    SetTimeouts(m_h, MAXDWORD, 0, 0);
    char buf[8];
    DWORD n = 0;
    ASSERT_TRUE(ReadFile(m_h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "abc");
}

TEST_F(SerialPort, HangUpFailsTransfersInsteadOfWaiting) {
    SetTimeouts(m_h, 0, 0, 0);
    Device device([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_pty.HangUp();
    });
    char buf[4];
    DWORD n = 99;
    auto start = Clock::now();
    EXPECT_FALSE(ReadFile(m_h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_REMOVED));
    EXPECT_EQ(n, 0u);
    EXPECT_LT(MsSince(start), 2000);
    device.Join();
    EXPECT_FALSE(WriteFile(m_h, "x", 1, &n, nullptr));
    DWORD errors;
    COMSTAT st;
    EXPECT_FALSE(ClearCommError(m_h, &errors, &st));
}

TEST_F(SerialPort, CommConfigCarriesTheSettings) {
    DWORD size = 0;
    EXPECT_FALSE(GetCommConfig(m_h, nullptr, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_EQ(size, sizeof(COMMCONFIG));
    COMMCONFIG cc{};
    ASSERT_TRUE(GetCommConfig(m_h, &cc, &size));
    EXPECT_EQ(cc.dwSize, sizeof(COMMCONFIG));
    cc.dcb.BaudRate = 2400;
    cc.dcb.ByteSize = 7;
    ASSERT_TRUE(SetCommConfig(m_h, &cc, size));
    DCB dcb{};
    ASSERT_TRUE(GetCommState(m_h, &dcb));
    EXPECT_EQ(dcb.BaudRate, 2400u);
    EXPECT_EQ(dcb.ByteSize, 7);
    EXPECT_FALSE(SetCommConfig(m_h, &cc, 4));
}

TEST(SerialBuildDcb, DeviceControlTexts) {
    struct Case {
        const char* text;
        bool ok;
        DWORD baud;
        BYTE size, parity, stop;
        DWORD outX, cts;
    } cases[] = {
        {"9600,n,8,1", true, 9600, 8, NOPARITY, ONESTOPBIT, 0, 0},
        {"COM1: 96,e,7,2", true, 9600, 7, EVENPARITY, TWOSTOPBITS, 0, 0},
        {"com2:19200,o,8,1,x", true, 19200, 8, ODDPARITY, ONESTOPBIT, 1, 0},
        {"1200,m,5,1.5,p", true, 1200, 5, MARKPARITY, ONE5STOPBITS, 0, 1},
        {"baud=115200 parity=s data=6 stop=2 xon=on octs=off", true, 115200, 6, SPACEPARITY,
         TWOSTOPBITS, 1, 0},
        {"COM3 baud=2400 parity=N data=8 stop=1 octs=on", true, 2400, 8, NOPARITY, ONESTOPBIT, 0,
         1},
        {"", false, 0, 0, 0, 0, 0, 0},
        {"fast", false, 0, 0, 0, 0, 0, 0},
        {"9600,q,8,1", false, 0, 0, 0, 0, 0, 0},
        {"9600,n,9,1", false, 0, 0, 0, 0, 0, 0},
        {"9600,n,8,3", false, 0, 0, 0, 0, 0, 0},
        {"baud=9600 colour=red", false, 0, 0, 0, 0, 0, 0},
        {"baud=", false, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        DCB dcb{};
        dcb.BaudRate = 1;
        BOOL ok = BuildCommDCBA(c.text, &dcb);
        EXPECT_EQ(ok != FALSE, c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
            EXPECT_EQ(dcb.BaudRate, 1u) << c.text; // untouched
            continue;
        }
        EXPECT_EQ(dcb.BaudRate, c.baud) << c.text;
        EXPECT_EQ(dcb.ByteSize, c.size) << c.text;
        EXPECT_EQ(dcb.Parity, c.parity) << c.text;
        EXPECT_EQ(dcb.StopBits, c.stop) << c.text;
        EXPECT_EQ(dcb.fOutX, c.outX) << c.text;
        EXPECT_EQ(dcb.fOutxCtsFlow, c.cts) << c.text;
    }
    EXPECT_FALSE(BuildCommDCBA(nullptr, nullptr));
}
