// CCom's receive loops taking several waiting bytes per pass and waiting in the kernel: the
// bytes left in the port are those that passes of one byte each leave, and a silent device
// costs no processor time.
#include "CCom.h"
#include "pty_device.h"
#include "testing_support.h"
#include "win32/windows.h"

#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace serial_test;
using marvane_test::ScopedEnv;
using Clock = std::chrono::steady_clock;

namespace {

class Hooked : public CCom {
public:
    using CCom::CCom;
    std::vector<std::pair<std::string, e_Flux>> seen;
    void Ajoute(char* p, int n, e_Flux f) override { seen.emplace_back(std::string(p, n), f); }
    HANDLE Handle() const { return m_hCom; }
};

DWORD Waiting(HANDLE h) {
    DWORD errors;
    COMSTAT st{};
    return ClearCommError(h, &errors, &st) ? st.cbInQue : 0;
}

bool WaitWaiting(HANDLE h, DWORD n) {
    auto start = Clock::now();
    while (MsSince(start) < 2000) {
        if (Waiting(h) >= n)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// What waits in the port, read without waiting.
std::string Left(HANDLE h) {
    COMMTIMEOUTS t{MAXDWORD, 0, 0, 0, 0};
    COMMTIMEOUTS was{};
    GetCommTimeouts(h, &was);
    SetCommTimeouts(h, &t);
    std::string s(256, '\0');
    DWORD got = 0;
    ReadFile(h, s.data(), 256, &got, nullptr);
    s.resize(got);
    SetCommTimeouts(h, &was);
    return s;
}

double ThreadCpuMs() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

class ComTake : public ::testing::Test {
protected:
    ComTake() : m_env("MARVANE_COM6", m_pty.path()) {}
    Pty m_pty;
    ScopedEnv m_env;
};

TEST_F(ComTake, FramesLeaveTheRestInThePort) {
    struct Case {
        char debut, fin;
        int longueur;
        unsigned int capacity;
        std::string sent, frame, left;
    } cases[] = {
        {'[', ']', 0, 64, "xx[AB]yy[CD]", "[AB]", "yy[CD]"},
        {'[', ']', 0, 64, "a]b][c]]d", "[c]", "]d"},
        {'#', '#', 0, 64, "x#ab#c#", "#ab#", "c#"},
        {'[', ']', 0, 5, "[ABCDEFG]", "[ABCD", "EFG]"},
        {'S', 'E', 5, 64, "aSbcdefg", "Sbcde", "fg"},
        {'S', 'E', 5, 64, "SS1234", "SS123", "4"},
        {'S', 'E', 3, 64, "abcdeS12S", "S12", "S"},
        {'S', 'E', -1, 6, "S123456789", "S12345", "6789"},
    };
    for (const Case& c : cases) {
        Hooked com("COM6", 9600, 8, NOPARITY, ONESTOPBIT);
        com.DefinitionTrame(c.debut, c.fin, c.longueur);
        ASSERT_TRUE(m_pty.Write(c.sent));
        ASSERT_TRUE(WaitWaiting(com.Handle(), static_cast<DWORD>(c.sent.size())));
        std::string reply(64, '\x7f');
        unsigned int got = 0;
        EXPECT_EQ(com.ReceptionTrameReperee(reply.data(), c.capacity, &got, 2000), CCom::ErrCom_Ok)
            << c.sent;
        EXPECT_EQ(std::string(reply.data(), got), c.frame) << c.sent;
        EXPECT_EQ(Left(com.Handle()), c.left) << c.sent;
        ASSERT_EQ(com.seen.size(), 1u) << c.sent;
        EXPECT_EQ(com.seen[0].first, c.frame) << c.sent;
    }
}

TEST_F(ComTake, ExpectedLengthLeavesTheRest) {
    Hooked com("COM6", 9600, 8, NOPARITY, ONESTOPBIT);
    Device device([&] {
        if (m_pty.Read(1, 2000) == "?")
            m_pty.Write("123456789");
    });
    char reply[32] = {};
    unsigned int n = 4;
    EXPECT_EQ(com.EmissionReception(const_cast<char*>("?"), 1, reply, sizeof reply, &n, 2000),
              CCom::ErrCom_Ok);
    device.Join();
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::string(reply, 4), "1234");
    EXPECT_EQ(reply[4], '\0');
    ASSERT_TRUE(WaitWaiting(com.Handle(), 5));
    EXPECT_EQ(Left(com.Handle()), "56789");
}

TEST_F(ComTake, ReplyLongerThanTheBuffer) {
    Hooked com("COM6", 9600, 8, NOPARITY, ONESTOPBIT);
    Device device([&] {
        if (m_pty.Read(1, 2000) == "?")
            m_pty.Write("abcdefghij");
    });
    char reply[8] = {};
    unsigned int n = 0;
    EXPECT_EQ(com.EmissionReception(const_cast<char*>("?"), 1, reply, 6, &n, 2000),
              CCom::ErrCom_Ok);
    device.Join();
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(std::string(reply, 6), "abcdef");
    EXPECT_EQ(reply[6], '\0');
    ASSERT_TRUE(WaitWaiting(com.Handle(), 4));
    EXPECT_EQ(Left(com.Handle()), "ghij");
}

TEST_F(ComTake, HangUpWithBytesBuffered) {
    Hooked com("COM6", 9600, 8, NOPARITY, ONESTOPBIT);
    com.DefinitionTrame('[', ']', 0);
    ASSERT_TRUE(m_pty.Write("[AB"));
    ASSERT_TRUE(WaitWaiting(com.Handle(), 3));
    m_pty.HangUp();
    char reply[16] = {};
    unsigned int got = 0;
    auto start = Clock::now();
    // The buffered bytes are received, then the loop ends at once with the failed read.
    EXPECT_EQ(com.ReceptionTrameReperee(reply, sizeof reply, &got, 3000), CCom::ErrCom_Reception);
    EXPECT_LT(MsSince(start), 2000);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(std::string(reply, 3), "[AB");
    ASSERT_EQ(com.seen.size(), 1u);
    EXPECT_EQ(com.seen[0].first, "[AB");
}

TEST_F(ComTake, SilentWaitUsesNoProcessor) {
    Hooked com("COM6", 9600, 8, NOPARITY, ONESTOPBIT);
    com.DefinitionTrame('[', ']', 0);
    char reply[16];
    unsigned int got = 0;
    const double cpu = ThreadCpuMs();
    auto start = Clock::now();
    EXPECT_EQ(com.ReceptionTrameReperee(reply, sizeof reply, &got, 300), CCom::ErrCom_TimeOut);
    const long long wall = MsSince(start);
    EXPECT_GE(wall, 300);
    // A loop that polled would spend the whole wait on the processor.
    EXPECT_LT(ThreadCpuMs() - cpu, 0.25 * static_cast<double>(wall));
    unsigned int n = 0;
    const double cpu2 = ThreadCpuMs();
    EXPECT_EQ(com.EmissionReception(const_cast<char*>("?"), 1, reply, sizeof reply, &n, 300),
              CCom::ErrCom_TimeOut);
    EXPECT_LT(ThreadCpuMs() - cpu2, 0.25 * 300);
}

TEST_F(ComTake, LateByteWakesTheWait) {
    Hooked com("COM6", 9600, 8, NOPARITY, ONESTOPBIT);
    com.DefinitionTrame('[', ']', 0);
    Device device([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        m_pty.Write("[A");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        m_pty.Write("]z");
    });
    char reply[16];
    unsigned int got = 0;
    auto start = Clock::now();
    EXPECT_EQ(com.ReceptionTrameReperee(reply, sizeof reply, &got, 5000), CCom::ErrCom_Ok);
    EXPECT_LT(MsSince(start), 4000);
    device.Join();
    EXPECT_EQ(std::string(reply, got), "[A]");
    ASSERT_TRUE(WaitWaiting(com.Handle(), 1));
    EXPECT_EQ(Left(com.Handle()), "z");
}

} // namespace
