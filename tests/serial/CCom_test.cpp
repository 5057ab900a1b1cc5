// CCom over real pseudo-terminals: opening, settings, copies, blocks, frames and deadlines,
// with a simulated device on the master side.
#include "CCom.h"
#include "pty_device.h"
#include "testing_support.h"
#include "win32/windows.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace serial_test;
using marvane_test::ScopedEnv;
using Clock = std::chrono::steady_clock;

namespace {

// Records the traffic that passes the hook and opens the protected members to the tests.
class Recorder : public CCom {
public:
    using CCom::CCom;
    // One entry per hook call, in call order, so a test can check both what passed and that the
    // request came before the reply.
    std::vector<std::pair<std::string, e_Flux>> seen;
    // The string is built from pointer and count, so a block holding NUL bytes is kept whole and
    // not cut at the first one.
    void Ajoute(char* p, int n, e_Flux f) override { seen.emplace_back(std::string(p, n), f); }
    DCB& Dcb() { return m_Dcb; }
    HANDLE Handle() const { return m_hCom; }
    const char* Port() const { return m_sPort; }
};

// EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value; if the
// query fails, the caller still gets a zeroed structure and the test is marked failed.
COMMTIMEOUTS Timeouts(HANDLE h) {
    COMMTIMEOUTS t{};
    EXPECT_TRUE(GetCommTimeouts(h, &t));
    return t;
}

// A failed query counts as 0 bytes, so an unusable port looks the same as an empty queue here.
DWORD Waiting(HANDLE h) {
    DWORD errors;
    COMSTAT st{};
    return ClearCommError(h, &errors, &st) ? st.cbInQue : 0;
}

// Polls until at least n bytes are queued, for up to 2 seconds. Bytes written on the master side
// may take a moment to show up on the port, so tests that depend on what is already waiting call
// this first. More than n also gives true; an exact count needs Waiting.
bool WaitWaiting(HANDLE h, DWORD n) {
    auto start = Clock::now();
    while (MsSince(start) < 2000) {
        if (Waiting(h) >= n)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

class ComTest : public ::testing::Test {
protected:
    // m_env is built from m_pty.path(), so m_pty has to stay declared before m_env: members are
    // initialised in declaration order, whatever the order in the initialiser list.
    ComTest() : m_env("MARVANE_COM5", m_pty.path()) {}
    Pty m_pty;
    ScopedEnv m_env;
};

} // namespace

// Before the calls that must report an empty reception, n is set to a non-zero value, so reading 0
// afterwards proves that the call wrote it.
TEST(CComOpen, MissingPortRecordsOuverture) {
    ScopedEnv env("MARVANE_COM9", "/nonexistent/tty");
    Recorder com("COM9", 9600, 8, NOPARITY, ONESTOPBIT);
    EXPECT_EQ(com.Donne_ErrCom(), CCom::ErrCom_Ouverture);
    EXPECT_EQ(com.Handle(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(com.Emission("x", 1), CCom::ErrCom_Emission);
    EXPECT_TRUE(com.seen.empty());
    char c;
    unsigned int n = 0;
    // No exchange on a port that is not open succeeds, and each one says it received nothing.
    n = 7;
    EXPECT_EQ(com.Reception(&c, 1, &n, true), CCom::ErrCom_Reception);
    EXPECT_EQ(n, 0u);
    char reply[8];
    // For this call n is also an input, the number of reply bytes expected; it must come back as 0
    // because nothing was received.
    n = 4;
    EXPECT_EQ(com.EmissionReception(const_cast<char*>("?"), 1, reply, sizeof reply, &n, 0),
              CCom::ErrCom_Emission);
    EXPECT_EQ(n, 0u);
    com.DefinitionTrame('[', ']', 0);
    // With or without time to wait, the closed port must show up as a reception failure and not as
    // a time-out.
    for (unsigned long timeOut : {0ul, 50ul}) {
        n = 7;
        EXPECT_EQ(com.ReceptionTrameReperee(reply, sizeof reply, &n, timeOut),
                  CCom::ErrCom_Reception);
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(com.Donne_ErrCom(), CCom::ErrCom_Reception);
    }
    // One byte of content, two delimiters and one spare byte make exactly the 4 bytes of the
    // buffer, so the frame fits and the error reported is that of the send, not ErrCom_Trame.
    char request[4] = {'?'};
    unsigned int length = 1;
    EXPECT_EQ(com.EmissionReceptionTramesReperees(request, &length, sizeof request, reply,
                                                  sizeof reply, &n, 50),
              CCom::ErrCom_Emission);
    // A null name fails like a missing port, and the stored name reads as an empty string.
    Recorder none(nullptr, 9600, 8, NOPARITY, ONESTOPBIT);
    EXPECT_EQ(none.Donne_ErrCom(), CCom::ErrCom_Ouverture);
    EXPECT_STREQ(none.Port(), "");
}

TEST_F(ComTest, ConstructorAppliesSettingsAndWriteTimeouts) {
    Recorder com("COM5", 19200, 8, EVENPARITY, TWOSTOPBITS);
    ASSERT_EQ(com.Donne_ErrCom(), CCom::ErrCom_Ok);
    // The settings are checked twice: as read back from the port, and in the copy the object
    // keeps.
    DCB dcb{};
    ASSERT_TRUE(GetCommState(com.Handle(), &dcb));
    EXPECT_EQ(dcb.BaudRate, 19200u);
    EXPECT_EQ(dcb.Parity, EVENPARITY);
    EXPECT_EQ(dcb.StopBits, TWOSTOPBITS);
    EXPECT_EQ(com.Dcb().BaudRate, 19200u);
    // Under the Win32 rule, a write may take the multiplier times the byte count plus the
    // constant: with 100 and 1000, a 5-byte block gets 1500 ms.
    COMMTIMEOUTS t = Timeouts(com.Handle());
    EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 100u);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, 1000u);
    EXPECT_EQ(t.ReadIntervalTimeout, 0u);

    // Five different values, so two parameters stored in each other's place would be noticed. The
    // order is read interval, read multiplier, read constant, write multiplier, write constant.
    com.SetTimeOuts(1, 2, 3, 4, 5);
    t = Timeouts(com.Handle());
    EXPECT_EQ(t.ReadIntervalTimeout, 1u);
    EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 2u);
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 3u);
    EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 4u);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, 5u);
}

TEST_F(ComTest, SettingsConstructorAndRejectedSettings) {
    DCB dcb{};
    ASSERT_TRUE(BuildCommDCBA("baud=4800 parity=n data=8 stop=1", &dcb));
    // Here the device path itself serves as the port name, and the settings come from a ready DCB
    // instead of separate values.
    Recorder com(m_pty.path().c_str(), &dcb);
    ASSERT_EQ(com.Donne_ErrCom(), CCom::ErrCom_Ok);
    EXPECT_EQ(com.Dcb().BaudRate, 4800u);
    DCB bad = dcb;
    // A byte size of 3 is what gets the record refused; the rest of it is still the valid 4800
    // baud record.
    bad.ByteSize = 3;
    com.Initialise(&bad); // refused: the settings in force stay
    EXPECT_EQ(com.Dcb().ByteSize, 8);
    // A refusal leaves no error code behind, so a caller has to compare the settings to notice it.
    EXPECT_EQ(com.Donne_ErrCom(), CCom::ErrCom_Ok);
    // Read back from the port to show that the refused record did not reach it in part either.
    DCB now{};
    ASSERT_TRUE(GetCommState(com.Handle(), &now));
    EXPECT_EQ(now.BaudRate, 4800u);
}

TEST_F(ComTest, InitialiseEmptiesTheInputQueue) {
    Recorder com("COM5", 9600, 8, NOPARITY, ONESTOPBIT);
    ASSERT_TRUE(m_pty.Write("stale"));
    // Without this wait the bytes could arrive after the queue was emptied, and the final check
    // would fail now and then.
    ASSERT_TRUE(WaitWaiting(com.Handle(), 5));
    // A null record is accepted and still empties the queue.
    com.Initialise(nullptr);
    EXPECT_EQ(Waiting(com.Handle()), 0u);
}

TEST_F(ComTest, CopiesShareThePortAndTheLastClosesIt) {
    // Allocated on the heap so that the original can be destroyed while its copy lives on.
    auto* first = new Recorder("COM5", 9600, 8, NOPARITY, ONESTOPBIT);
    ASSERT_EQ(first->Donne_ErrCom(), CCom::ErrCom_Ok);
    Recorder copy(*first);
    EXPECT_EQ(copy.Handle(), first->Handle());
    delete first;
    // Sending after the delete proves that the destructor of the original left the shared handle
    // open.
    EXPECT_EQ(copy.Emission("still", 5), CCom::ErrCom_Ok);
    EXPECT_EQ(m_pty.Read(5, 2000), "still");
    {
        Recorder blocked("COM5", 9600, 8, NOPARITY, ONESTOPBIT); // the copy holds it
        EXPECT_EQ(blocked.Donne_ErrCom(), CCom::ErrCom_Ouverture);
    }
    // Assignment gives up the old port and shares the new one.
    Pty other;
    ScopedEnv env("MARVANE_COM6", other.path());
    Recorder second("COM6", 9600, 8, NOPARITY, ONESTOPBIT);
    ASSERT_EQ(second.Donne_ErrCom(), CCom::ErrCom_Ok);
    // The copy held the last share of COM5, so this assignment must close that port as well as
    // join the other one.
    copy = second;
    Recorder& same = copy;
    copy = same; // assigning an object to itself keeps its share
    EXPECT_EQ(copy.Handle(), second.Handle());
    // A port in use cannot be opened a second time, as the blocked object showed, so success here
    // proves that the assignment released COM5.
    Recorder reopened("COM5", 9600, 8, NOPARITY, ONESTOPBIT);
    EXPECT_EQ(reopened.Donne_ErrCom(), CCom::ErrCom_Ok);
    EXPECT_EQ(copy.Emission("two", 3), CCom::ErrCom_Ok);
    EXPECT_EQ(other.Read(3, 2000), "two");
}

TEST_F(ComTest, OuvreAgainReopensTheSamePort) {
    Recorder com("COM5", 9600, 8, NOPARITY, ONESTOPBIT);
    ASSERT_EQ(com.Donne_ErrCom(), CCom::ErrCom_Ok);
    // Opening a port that is still held fails, so a reopen works only if the object gives up its
    // own handle first; the send below shows that the new handle is usable.
    EXPECT_EQ(com.Ouvre(), CCom::ErrCom_Ok);
    EXPECT_EQ(com.Emission("ok", 2), CCom::ErrCom_Ok);
    EXPECT_EQ(m_pty.Read(2, 2000), "ok");
}

TEST_F(ComTest, EmissionPassesTheBlockToTheHook) {
    Recorder com("COM5", 9600, 8, NOPARITY, ONESTOPBIT);
    // The length is explicit because the block contains a NUL; together with 0xFF it shows that
    // bytes go out untranslated.
    std::string block("a\0b\xff", 4);
    EXPECT_EQ(com.Emission(block.data(), 4), CCom::ErrCom_Ok);
    EXPECT_EQ(m_pty.Read(4, 2000), block);
    ASSERT_EQ(com.seen.size(), 1u);
    EXPECT_EQ(com.seen[0].first, block);
    EXPECT_EQ(com.seen[0].second, CCom::Flux_Emission);
}

TEST_F(ComTest, EmissionCutShortByTheWriteTimeoutFails) {
    Recorder com("COM5", 9600, 8, NOPARITY, ONESTOPBIT);
    // No per-byte share and a constant of 100 ms: the whole write gets 100 ms, whatever its size.
    com.SetTimeOuts(0, 0, 0, 0, 100);
    // 4194304 bytes are far more than the line buffers while nobody reads. With the constructor's
    // 100 ms per byte this write would be allowed over four days.
    std::string big(4 << 20, 'q'); // the device reads nothing
    auto start = Clock::now();
    EXPECT_EQ(com.Emission(big.data(), static_cast<unsigned int>(big.size())),
              CCom::ErrCom_Emission);
    EXPECT_EQ(com.Donne_ErrCom(), CCom::ErrCom_Emission);
    // Part of the block may have gone out, yet the hook sees nothing, since it is called for
    // completed sends.
    EXPECT_TRUE(com.seen.empty());
    EXPECT_LT(MsSince(start), 2000);
}

TEST_F(ComTest, ReceptionReadsAtMostOneWaitingByte) {
    Recorder com("COM5", 9600, 8, NOPARITY, ONESTOPBIT);
    char buf[4] = {};
    // An arbitrary mark that shows whether the call wrote to n.
    unsigned int n = 77;
    EXPECT_EQ(com.Reception(buf, 4, &n, false), CCom::ErrCom_Ok);
    EXPECT_EQ(n, 77u); // nothing waited: left as the caller set it
    ASSERT_TRUE(m_pty.Write("xy"));
    // Both bytes must be queued before the reads, or the count of 1 left over at the end could not
    // be relied on.
    ASSERT_TRUE(WaitWaiting(com.Handle(), 2));
    n = 0;
    // A capacity of 0 takes nothing, even with two bytes waiting.
    EXPECT_EQ(com.Reception(buf, 0, &n, false), CCom::ErrCom_Ok);
    EXPECT_EQ(n, 0u);
    // Room for 4 and two bytes waiting, yet one is read: a caller that wants more has to loop.
    EXPECT_EQ(com.Reception(buf, 4, &n, false), CCom::ErrCom_Ok);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(Waiting(com.Handle()), 1u);
    // Single reads bypass the hook; the calls that collect a whole reply are the ones that report
    // receptions.
    EXPECT_TRUE(com.seen.empty());
}

TEST_F(ComTest, EmissionReceptionWithAnExpectedLength) {
    Recorder com("COM5", 9600, 8, NOPARITY, ONESTOPBIT);
    // The device has to run alongside the test, because the call below does not return until the
    // reply is in.
    Device device([&] {
        if (m_pty.Read(3, 2000) == "REQ")
            m_pty.Write("ABCDEF");
    });
    char reply[16];
    // In and out: the number of bytes expected on entry, the number received on return. Reaching 4
    // ends the call with Ok, without waiting for the deadline.
    unsigned int len = 4;
    EXPECT_EQ(com.EmissionReception(const_cast<char*>("REQ"), 3, reply, sizeof reply, &len, 2000),
              CCom::ErrCom_Ok);
    device.Join();
    EXPECT_EQ(len, 4u);
    EXPECT_EQ(std::string(reply, 4), "ABCD");
    ASSERT_EQ(com.seen.size(), 2u);
    EXPECT_EQ(com.seen[0], std::make_pair(std::string("REQ"), CCom::Flux_Emission));
    EXPECT_EQ(com.seen[1], std::make_pair(std::string("ABCD"), CCom::Flux_Reception));
    // Six bytes sent less four taken leaves two.
    ASSERT_TRUE(WaitWaiting(com.Handle(), 2)); // the rest waits for the next call
}

TEST_F(ComTest, EmissionReceptionTakesTheExpectedLengthOnEntry) {
    // A hook that clears the caller's length when the request goes out: the expected length
    // is the one given.
    class Clearing : public CCom {
    public:
        using CCom::CCom;
        // Null until the test sets it, so the hook has no effect before then.
        unsigned int* length = nullptr;
        void Ajoute(char*, int, e_Flux f) override {
            // The emission hook runs between the send and the reception. If the call read the
            // length again after it, it would find 0, which means no expected length, and would
            // run on to a time-out instead of returning Ok.
            if (f == Flux_Emission && length)
                *length = 0;
        }
    } com("COM5", 9600, 8, NOPARITY, ONESTOPBIT);
    Device device([&] {
        if (m_pty.Read(1, 2000) == "?")
            m_pty.Write("OK");
    });
    char reply[16];
    unsigned int len = 2;
    com.length = &len;
    EXPECT_EQ(com.EmissionReception(const_cast<char*>("?"), 1, reply, sizeof reply, &len, 3000),
              CCom::ErrCom_Ok);
    device.Join();
    EXPECT_EQ(len, 2u);
    EXPECT_EQ(std::string(reply, 2), "OK");
}

TEST_F(ComTest, EmissionReceptionWithoutLengthRunsToTheDeadline) {
    Recorder com("COM5", 9600, 8, NOPARITY, ONESTOPBIT);
    Device device([&] {
        m_pty.Read(1, 2000);
        m_pty.Write("OK");
    });
    char reply[16];
    // With 0 the call cannot tell when the reply is complete, so it reads until the deadline and
    // returns ErrCom_TimeOut even though a reply came. The bytes and their count are still valid.
    unsigned int len = 0;
    auto start = Clock::now();
    EXPECT_EQ(com.EmissionReception(const_cast<char*>("?"), 1, reply, sizeof reply, &len, 150),
              CCom::ErrCom_TimeOut);
    EXPECT_GE(MsSince(start), 150);
    EXPECT_LT(MsSince(start), 1500);
    EXPECT_EQ(len, 2u);
    EXPECT_EQ(std::string(reply, 2), "OK");
    ASSERT_EQ(com.seen.size(), 1u); // no reception hook after a time-out
    // A failed send receives nothing and reports an empty reply.
    ScopedEnv env("MARVANE_COM9", "/nonexistent/tty");
    Recorder closed("COM9", 9600, 8, NOPARITY, ONESTOPBIT);
    // The expected length must not survive the failed send: 5 on entry, 0 on return.
    len = 5;
    EXPECT_EQ(closed.EmissionReception(const_cast<char*>("?"), 1, reply, sizeof reply, &len, 10),
              CCom::ErrCom_Emission);
    EXPECT_EQ(len, 0u);
}

TEST(CComFrames, Detection) {
    // A longueur of 0 ends the frame at fin, looked for after the start character, so "#" alone is
    // no frame while "#ab#" is. A positive one counts bytes from the start character and ignores
    // fin: with 5, "aSbcdef" gives "Sbcde" though no E occurs. A negative one finds nothing.
    struct Case {
        char debut, fin;
        int longueur;
        std::string in;
        bool found;
        std::string frame;
    } cases[] = {
        {'[', ']', 0, "xx[AB]yy", true, "[AB]"},
        {'[', ']', 0, "[AB", false, ""},
        {'#', '#', 0, "#ab#c", true, "#ab#"},
        {'#', '#', 0, "#", false, ""},
        {'S', 'E', 5, "aSbcdef", true, "Sbcde"},
        {'S', 'E', 5, "aSbcd", false, ""},
        {'S', 'E', 3, "abc", false, ""},
        {'S', 'E', -1, "S12345", false, ""},
        {'[', ']', 0, "", false, ""},
        {'[', ']', 0, std::string("[A\0B]", 5), true, std::string("[A\0B]", 5)},
        {'[', ']', 0, std::string("\0\0[\0\0]\0", 7), true, std::string("[\0\0]", 4)},
    };
    for (const Case& c : cases) {
        // Detection works on the buffer and the frame definition alone, so an object without an
        // open port will do.
        CCom com(nullptr, 0, 8, 0, 0);
        com.DefinitionTrame(c.debut, c.fin, c.longueur);
        // The extra character lies just past the count handed over, so a result that included it
        // would be noticed.
        std::string buf = c.in + "~";
        int count = static_cast<int>(c.in.size());
        bool found = com.DetecteTrame(buf.data(), &count);
        EXPECT_EQ(found, c.found) << c.in;
        if (found) {
            // A found frame is moved to the front and the count becomes its length: "xx[AB]yy"
            // with 8 turns into "[AB]" with 4.
            EXPECT_EQ(count, static_cast<int>(c.frame.size())) << c.in;
            EXPECT_EQ(buf.substr(0, c.frame.size()), c.frame) << c.in;
        } else {
            // Without a frame neither the count nor the buffer changes, so a caller can append
            // more bytes and try again.
            EXPECT_EQ(count, static_cast<int>(c.in.size()));
            EXPECT_EQ(buf, c.in + "~");
        }
    }
    CCom com(nullptr, 0, 8, 0, 0);
    com.DefinitionTrame('[', ']', 0);
    char b[] = "[x]";
    // A negative count is taken as no data.
    int negative = -3;
    EXPECT_FALSE(com.DetecteTrame(b, &negative));
}

TEST(CComFrames, Building) {
    CCom com(nullptr, 0, 8, 0, 0);
    char buf[8] = "abc";
    unsigned int len = 3;
    EXPECT_FALSE(com.FabriqueTrame(buf, &len, 8)); // no frame defined yet
    // The length 4 applies to detection; building ignores it, as the 5-byte frame below shows.
    com.DefinitionTrame('<', '>', 4);
    // Three characters, two delimiters and the spare byte need 6, so 5 is refused with buffer and
    // length untouched.
    EXPECT_FALSE(com.FabriqueTrame(buf, &len, 5)); // needs the frame plus one byte
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(len, 3u);
    // The content moves up one place to make room for the start character, and the length grows by
    // 2.
    EXPECT_TRUE(com.FabriqueTrame(buf, &len, 6));
    EXPECT_EQ(len, 5u);
    EXPECT_EQ(std::string(buf, 5), "<abc>");
    // Adding 3 to this length in 32 bits would wrap to 2 and seem to fit in 8 bytes.
    unsigned int huge = 0xFFFFFFFFu;
    EXPECT_FALSE(com.FabriqueTrame(buf, &huge, 8)); // no wrap past the buffer
    // Empty content is valid and gives the two delimiters alone, in the smallest buffer that
    // passes, 3 bytes.
    unsigned int empty = 0;
    EXPECT_TRUE(com.FabriqueTrame(buf, &empty, 3));
    EXPECT_EQ(std::string(buf, 2), "<>");
}

TEST_F(ComTest, FramesBeforeAnyDefinition) {
    Recorder com("COM5", 9600, 8, NOPARITY, ONESTOPBIT);
    // A send of no bytes accepts a null pointer.
    com.Emission(nullptr, 0);
    char buf[16] = "abc";
    unsigned int len = 3;
    // The frame cannot be built, so the call stops before sending; the last check of this test
    // confirms that the device got nothing.
    EXPECT_EQ(com.EmissionTrameReperee(buf, &len, sizeof buf), CCom::ErrCom_Trame);
    EXPECT_EQ(com.Donne_ErrCom(), CCom::ErrCom_Trame);
    com.Emission(nullptr, 0); // back to Ok
    // This mark must survive: without a frame definition the reception returns before it touches
    // the count.
    unsigned int got = 99;
    EXPECT_EQ(com.ReceptionTrameReperee(buf, sizeof buf, &got, 10), CCom::ErrCom_Trame);
    EXPECT_EQ(com.Donne_ErrCom(), CCom::ErrCom_Ok); // not recorded
    EXPECT_EQ(got, 99u);
    EXPECT_EQ(m_pty.Read(1, 100), "");
}

TEST_F(ComTest, FramedExchangeWithNoiseAndTrailingBytes) {
    Recorder com("COM5", 9600, 8, NOPARITY, ONESTOPBIT);
    com.DefinitionTrame('[', ']', 0);
    Device device([&] {
        if (m_pty.ReadUntil(']', 2000) == "[PING]")
            m_pty.Write("noise[PONG]trail");
    });
    char req[16] = "PING";
    unsigned int len = 4;
    char reply[32];
    unsigned int got = 0;
    // The request is framed in its own buffer, which is why it needs room to grow: "PING" becomes
    // "[PING]" and len goes from 4 to 6.
    EXPECT_EQ(
        com.EmissionReceptionTramesReperees(req, &len, sizeof req, reply, sizeof reply, &got, 2000),
        CCom::ErrCom_Ok);
    device.Join();
    EXPECT_EQ(len, 6u);
    EXPECT_EQ(got, 6u);
    EXPECT_EQ(std::string(reply, got), "[PONG]");
    ASSERT_EQ(com.seen.size(), 2u);
    EXPECT_EQ(com.seen[0], std::make_pair(std::string("[PING]"), CCom::Flux_Emission));
    // The bytes before the frame are dropped before the hook is called, so a log built on it shows
    // frames without line noise.
    EXPECT_EQ(com.seen[1], std::make_pair(std::string("[PONG]"), CCom::Flux_Reception));
    EXPECT_TRUE(WaitWaiting(com.Handle(), 5)); // "trail" stays in the port
}

TEST_F(ComTest, BinaryFrameSplitOverManyReadsArrivesWhole) {
    Recorder com("COM5", 9600, 8, NOPARITY, ONESTOPBIT);
    com.DefinitionTrame('\x02', '\x03', 0);
    // The explicit length 8 keeps the NUL bytes, which a plain C string would stop at.
    const std::string frame("\x02\0A\0\0B\x01\x03", 8);
    Device device([&] {
        // One byte every 3 ms forces the receiver to gather the frame over many reads, about 24 ms
        // in all.
        for (char c : frame) {
            m_pty.Write(std::string(1, c));
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    char reply[32];
    unsigned int got = 0;
    EXPECT_EQ(com.ReceptionTrameReperee(reply, sizeof reply, &got, 3000), CCom::ErrCom_Ok);
    device.Join();
    EXPECT_EQ(std::string(reply, got), frame);
    ASSERT_EQ(com.seen.size(), 1u);
    EXPECT_EQ(com.seen[0].first, frame);
}

TEST_F(ComTest, FixedLengthFrames) {
    struct Case {
        int longueur;
        unsigned int capacity;
        std::string sent;
        CCom::e_ErrCom code;
        std::string result;
    } cases[] = {
        {5, 32, "aSbcdefg", CCom::ErrCom_Ok, "Sbcde"},
        {40, 8, "S1234567890", CCom::ErrCom_Ok, "S1234567"}, // longer than the buffer: fills it
        {-2, 6, "S12345", CCom::ErrCom_Ok, "S12345"},        // never detects: fills the buffer
    };
    for (const Case& c : cases) {
        // Destroyed at the end of the round, which closes the port; otherwise the next round could
        // not open it.
        Recorder com("COM5", 9600, 8, NOPARITY, ONESTOPBIT);
        com.DefinitionTrame('S', 'E', c.longueur);
        ASSERT_TRUE(m_pty.Write(c.sent));
        // Everything sent is queued before the reception, so the result does not depend on timing.
        ASSERT_TRUE(WaitWaiting(com.Handle(), static_cast<DWORD>(c.sent.size())));
        std::string reply(64, '\x7f');
        unsigned int got = 0;
        // Traced for the second case: a frame of 40 can never fit in 8 bytes, so reading stops
        // when "S1234567" has filled the buffer, and the result is Ok.
        EXPECT_EQ(com.ReceptionTrameReperee(reply.data(), c.capacity, &got, 2000), c.code)
            << c.longueur;
        EXPECT_EQ(std::string(reply.data(), got), c.result) << c.longueur;
        EXPECT_EQ(reply[c.capacity], '\x7f') << c.longueur; // nothing past the capacity
        // The first round leaves "fg" in the port and the second "890"; they must not reach the
        // next round.
        PurgeComm(com.Handle(), PURGE_RXCLEAR);
    }
}

TEST_F(ComTest, BufferFullBeforeAFrameEndsWithoutError) {
    Recorder com("COM5", 9600, 8, NOPARITY, ONESTOPBIT);
    com.DefinitionTrame('[', ']', 0);
    // The frame starts at position 10, past the 8 bytes of room, so the buffer fills up before its
    // start is seen.
    ASSERT_TRUE(m_pty.Write("0123456789[AB]"));
    ASSERT_TRUE(WaitWaiting(com.Handle(), 14));
    char reply[9] = {};
    unsigned int got = 0;
    // Ok therefore does not prove that a frame was found; a caller has to look at the contents.
    EXPECT_EQ(com.ReceptionTrameReperee(reply, 8, &got, 2000), CCom::ErrCom_Ok);
    EXPECT_EQ(got, 8u);
    EXPECT_EQ(std::string(reply, 8), "01234567");
    EXPECT_EQ(reply[8], '\0');
    ASSERT_EQ(com.seen.size(), 1u);
    EXPECT_EQ(com.seen[0].first, "01234567");
}

TEST_F(ComTest, SilentOrHungUpDeviceEndsAtTheDeadline) {
    for (bool hangUp : {false, true}) {
        // A new terminal per round, because a hang-up ends its use.
        Pty pty;
        ScopedEnv env("MARVANE_COM11", pty.path());
        Recorder com("COM11", 9600, 8, NOPARITY, ONESTOPBIT);
        ASSERT_EQ(com.Donne_ErrCom(), CCom::ErrCom_Ok);
        com.DefinitionTrame('[', ']', 0);
        Device device([&] {
            if (!hangUp)
                return;
            pty.Write("[AB");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            pty.HangUp();
        });
        char reply[16];
        unsigned int got = 0;
        auto start = Clock::now();
        CCom::e_ErrCom code = com.ReceptionTrameReperee(reply, sizeof reply, &got, 200);
        long long took = MsSince(start);
        device.Join();
        // Either code is accepted: a silent device runs into the deadline, while a hang-up may be
        // reported as a failed reception.
        EXPECT_TRUE(code == CCom::ErrCom_TimeOut || code == CCom::ErrCom_Reception) << code;
        EXPECT_LT(took, 1500);
        // A time-out must leave the hook uncalled; a reception failure may hand over the partial
        // data.
        EXPECT_TRUE(com.seen.empty() || code == CCom::ErrCom_Reception);
        EXPECT_LE(got, 3u);
    }
}

// A device that hangs up ends the receive loops at once with a reception failure, long before
// their deadline; what came before the hang-up is kept and reaches the hook.
TEST_F(ComTest, HangUpEndsTheReceiveLoops) {
    for (bool framed : {false, true}) {
        Pty pty;
        ScopedEnv env("MARVANE_COM12", pty.path());
        Recorder com("COM12", 9600, 8, NOPARITY, ONESTOPBIT);
        ASSERT_EQ(com.Donne_ErrCom(), CCom::ErrCom_Ok);
        com.DefinitionTrame('[', ']', 0);
        Device device([&] {
            // The device waits for the request, so the hang-up cannot come before the exchange has
            // started.
            if (pty.Read(1, 2000) == "?") {
                pty.Write("[AB");
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                pty.HangUp();
            }
        });
        char reply[16];
        unsigned int got = 0;
        CCom::e_ErrCom code;
        if (framed) {
            ASSERT_EQ(com.Emission("?", 1), CCom::ErrCom_Ok);
            // The 20-second deadline is far beyond the hang-up, so a loop that missed it would end
            // in a time-out and not in the code expected below.
            code = com.ReceptionTrameReperee(reply, sizeof reply, &got, 20000);
        } else {
            // Five bytes are expected and three will come, which keeps the loop waiting when the
            // line drops.
            got = 5;
            code =
                com.EmissionReception(const_cast<char*>("?"), 1, reply, sizeof reply, &got, 20000);
        }
        device.Join();
        EXPECT_EQ(code, CCom::ErrCom_Reception) << framed;
        EXPECT_EQ(std::string(reply, got), "[AB") << framed;
        ASSERT_FALSE(com.seen.empty());
        // The last entry is compared, because the request has been recorded before it.
        EXPECT_EQ(com.seen.back(), std::make_pair(std::string("[AB"), CCom::Flux_Reception));
    }
}

TEST_F(ComTest, DiscardedNulBytesNeverHoldUpAReception) {
    DCB dcb{};
    ASSERT_TRUE(BuildCommDCBA("baud=9600 parity=n data=8 stop=1", &dcb));
    dcb.fNull = 1; // the line drops received NUL bytes
    Recorder com(m_pty.path().c_str(), &dcb);
    ASSERT_EQ(com.Donne_ErrCom(), CCom::ErrCom_Ok);
    com.DefinitionTrame('[', ']', 0);
    Device device([&] {
        // Four bytes are sent and two arrive, so a receiver counting on the dropped ones would
        // wait for data that never comes.
        m_pty.Write(std::string("[A\0\0", 4));
        // A reception blocked until the next byte would return after about 700 ms and break the
        // 500 ms limit below.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        m_pty.Write("]");
    });
    char reply[16];
    unsigned int got = 0;
    auto start = Clock::now();
    EXPECT_EQ(com.ReceptionTrameReperee(reply, sizeof reply, &got, 100), CCom::ErrCom_TimeOut);
    EXPECT_LT(MsSince(start), 500);
    EXPECT_EQ(std::string(reply, got), "[A");
    device.Join();
}

TEST_F(ComTest, TestClockDrivesTheDeadline) {
    Recorder com("COM5", 9600, 8, NOPARITY, ONESTOPBIT);
    com.DefinitionTrame('[', ']', 0);
    // From here time-outs follow the test clock, which moves only when the test sets or advances
    // it.
    MarvaneTestClockEnable(TRUE);
    char reply[16];
    unsigned int got = 5;
    // A time-out of 0 on a frozen clock: one pass, and the deadline has not passed.
    EXPECT_EQ(com.ReceptionTrameReperee(reply, sizeof reply, &got, 0), CCom::ErrCom_Ok);
    EXPECT_EQ(got, 0u);
    // Ending with Ok calls the hook even though the block is empty.
    ASSERT_EQ(com.seen.size(), 1u);
    // An hour's deadline ends as soon as the clock passes it, whatever the real time.
    Device ticker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // One millisecond past the deadline of 3600000.
        MarvaneTestClockAdvance(3600001);
    });
    // Measured with the steady clock of the standard library, which the test clock does not
    // affect.
    auto start = Clock::now();
    EXPECT_EQ(com.ReceptionTrameReperee(reply, sizeof reply, &got, 3600000), CCom::ErrCom_TimeOut);
    EXPECT_LT(MsSince(start), 2000);
    ticker.Join();
    // Across the wrap of the 32-bit tick count the deadline still lies ahead until it passes.
    MarvaneTestClockSet(0xFFFFFFF0ull);
    std::atomic<bool> advanced{false};
    Device wrap([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        // Set before the clock moves, so a reception that ends because of the advance is sure to
        // find it true, and one that ends too early finds it false.
        advanced = true;
        MarvaneTestClockAdvance(100);
    });
    EXPECT_EQ(com.ReceptionTrameReperee(reply, sizeof reply, &got, 50), CCom::ErrCom_TimeOut);
    EXPECT_TRUE(advanced);
    wrap.Join();
    // Back to real time, which the time-outs of the tests that follow depend on.
    MarvaneTestClockEnable(FALSE);
}
