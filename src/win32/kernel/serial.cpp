// Serial ports over Linux terminal devices: exclusive opens, DCB <-> termios, COMMTIMEOUTS
// applied by reads and writes, queues, purges and modem lines.
#include "win32/kernel/serial_port.h"

#include "win32/errors.h"
#include "win32/kernel.h"
#include "win32/kernel/handles.h"
#include "win32/kernel/overlapped.h"
#include "win32/time.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace marvane::serial {
namespace {

// The receive buffer's size until SetupComm sets another, and the bounds of what it may set.
constexpr size_t kDefaultInQueue = 4096;
constexpr size_t kMinInQueue = 16;
constexpr size_t kMaxInQueue = size_t{1} << 20;

constexpr DWORD kGenericRead = 0x80000000u;
constexpr DWORD kGenericWrite = 0x40000000u;
constexpr DWORD kGenericAll = 0x10000000u;
constexpr DWORD kOpenExisting = 3;
constexpr DWORD kOpenAlways = 4;
constexpr DWORD kFlagOverlapped = 0x40000000u;

// The kernel's termios with explicit speeds (any baud rate through BOTHER).
struct Termios2 {
    tcflag_t c_iflag;
    tcflag_t c_oflag;
    tcflag_t c_cflag;
    tcflag_t c_lflag;
    cc_t c_line;
    cc_t c_cc[19];
    speed_t c_ispeed;
    speed_t c_ospeed;
};
constexpr unsigned long kTcGets2 = _IOR('T', 0x2A, Termios2);
constexpr unsigned long kTcSets2 = _IOW('T', 0x2B, Termios2);
constexpr tcflag_t kBother = 0010000;
constexpr int kIbShift = 16;

struct BaudCode {
    DWORD rate;
    speed_t code;
};
constexpr BaudCode kBauds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

bool StandardBaud(DWORD rate, speed_t& code) {
    for (const BaudCode& b : kBauds)
        if (b.rate == rate) {
            code = b.code;
            return true;
        }
    return false;
}

uint64_t RealMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

// Elapsed time of one transfer. Waits happen in the kernel in real time; when the test clock
// runs, a time-out also ends once the tick count has moved on by its length, and waits are cut
// into short slices so that a test advancing the clock is noticed promptly.
class Stopwatch {
public:
    Stopwatch() : m_real(RealMs()), m_test(MarvaneTestClockEnabled() != FALSE) {
        if (m_test)
            m_tick = GetTickCount64();
    }
    uint64_t Elapsed() const {
        uint64_t e = RealMs() - m_real;
        if (m_test) {
            uint64_t now = GetTickCount64();
            if (now > m_tick)
                e = std::max(e, now - m_tick);
        }
        return e;
    }
    int Slice(uint64_t remaining) const {
        uint64_t cap = m_test ? 5 : static_cast<uint64_t>(INT_MAX);
        return static_cast<int>(std::min(remaining, cap));
    }

private:
    uint64_t m_real;
    uint64_t m_tick = 0;
    bool m_test;
};

DWORD ErrnoToWin32(int err) {
    switch (err) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EAGAIN:
        return ERROR_ACCESS_DENIED;
    case EIO:
    case EPIPE:
        return ERROR_DEVICE_REMOVED;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_GEN_FAILURE;
    }
}

BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

BOOL FailErrno() {
    return Fail(ErrnoToWin32(errno));
}

// True when a modem-control request failed only because the device has no such lines (a
// pseudo-terminal, for one).
bool NoModemLines(int err) {
    return err == ENOTTY || err == EINVAL || err == ENOTSUP;
}

} // namespace

class Port : public kernel::KernelObject {
public:
    std::atomic<int> fd{-1};
    int rxWake = -1; // eventfds that end a waiting read or write (purge abort, close)
    int txWake = -1;
    // Wakes a waiting read when bytes were taken ahead into the buffer (the terminal then
    // holds nothing to wake it).
    int rxData = -1;
    std::atomic<bool> readerWaiting{false};
    DWORD access = 0;
    bool overlapped = false; // opened with FILE_FLAG_OVERLAPPED: overlapped transfers pend
    bool pseudo = false;     // a pseudo-terminal's slave side
    std::string device;

    std::mutex stateLock; // dcb, timeouts, counters
    DCB dcb{};
    COMMTIMEOUTS timeouts{};
    serial_icounter_struct counts{};
    bool haveCounts = false;
    DWORD inQueue = 0, outQueue = 0;

    std::mutex readLock, writeLock;
    std::atomic<bool> closing{false};

    // The port's receive buffer. When bytes are asked for and it is empty, one read takes all
    // that the terminal holds (up to its size); ReadFile and ClearCommError are served from it
    // while it holds bytes. Every read from the terminal happens under inLock, so the order of
    // the bytes holds.
    std::mutex inLock;
    std::vector<char> inBuf = std::vector<char>(kDefaultInQueue);
    size_t inHead = 0, inTail = 0;
    // What the terminal still held after the last fill (asked only when the fill filled the
    // buffer, else 0).
    size_t deviceHeld = 0;
    // ReadFile took bytes since the last ClearCommError: the next one answers from the buffer.
    bool takenSinceAsk = false;
    std::atomic<bool> dropNul{false};   // fNull of the settings in force
    std::atomic<DWORD> lastOutQueue{0}; // the output queue at the last ClearCommError that asked
    // Wakes a WaitCommEvent that waits (SetCommMask from another thread, or bytes taken ahead).
    int evWake = -1;
    std::atomic<DWORD> eventMask{0};
    std::atomic<unsigned> maskChanges{0};
    std::atomic<unsigned> eventCancels{0}; // CancelIo of an overlapped WaitCommEvent
    std::atomic<int> eventWaiters{0};

    size_t Buffered() const { return inTail - inHead; }

    // Pulls what waits in the terminal into the buffer with one read (again only when NUL bytes
    // were dropped from a full read), discarding NUL bytes when dropNul (so that they are never
    // counted as received); false with err set on a failure (0 for the other side hanging
    // up). Called with inLock held.
    bool TopUp(int& err) {
        const bool drop = dropNul;
        if (inHead == inTail)
            inHead = inTail = 0;
        else if (inTail == inBuf.size() && inHead > 0) {
            std::memmove(inBuf.data(), inBuf.data() + inHead, Buffered());
            inTail -= inHead;
            inHead = 0;
        }
        const size_t was = inTail;
        struct Notify {
            Port& port;
            size_t was;
            ~Notify() {
                if (port.inTail > was) {
                    if (port.readerWaiting)
                        Wake(port.rxData);
                    if (port.eventWaiters > 0)
                        Wake(port.evWake);
                }
            }
        } notify{*this, was};
        deviceHeld = 0;
        while (inTail < inBuf.size()) {
            const size_t space = inBuf.size() - inTail;
            ssize_t n = ::read(fd, inBuf.data() + inTail, space);
            if (n > 0) {
                char* from = inBuf.data() + inTail;
                char* end = from + n;
                inTail += static_cast<size_t>((drop ? std::remove(from, end, '\0') : end) - from);
                if (static_cast<size_t>(n) < space)
                    return true; // the terminal held no more
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                return true;
            err = n == 0 ? 0 : errno;
            return false;
        }
        int more = 0;
        if (ioctl(fd, FIONREAD, &more) == 0 && more > 0)
            deviceHeld = static_cast<size_t>(more);
        return true;
    }

    // Takes buffered bytes, else fills the buffer (or, for a read at least as large as the
    // buffer, reads the terminal straight into dst): like read(2), errno in err. NUL bytes are
    // already gone from what comes from the buffer. Called with inLock held.
    ssize_t TakeOrRead(char* dst, size_t max, int& err, bool& filtered) {
        filtered = true;
        if (Buffered() == 0 && max < inBuf.size()) {
            err = 0;
            if (!TopUp(err) && Buffered() == 0)
                return err == 0 ? 0 : -1;
            if (Buffered() == 0) {
                err = EAGAIN;
                return -1;
            }
        }
        if (size_t have = Buffered()) {
            size_t n = std::min(have, max);
            std::memcpy(dst, inBuf.data() + inHead, n);
            inHead += n;
            takenSinceAsk = true;
            return static_cast<ssize_t>(n);
        }
        filtered = false;
        ssize_t n;
        do
            n = ::read(fd, dst, max);
        while (n < 0 && errno == EINTR);
        err = n < 0 ? errno : 0;
        if (n > 0)
            takenSinceAsk = true;
        return n;
    }

    ~Port() override { Close(); }
    void OnLastHandleClosed() override { Close(); }

    void Close() {
        closing = true;
        Wake(rxWake);
        Wake(txWake);
        Wake(evWake);
        std::scoped_lock g(readLock, writeLock, stateLock, inLock);
        if (fd >= 0) {
            ioctl(fd, TIOCNXCL);
            ::close(fd);
            fd = -1;
        }
        for (int* w : {&rxWake, &txWake, &rxData, &evWake})
            if (*w >= 0) {
                ::close(*w);
                *w = -1;
            }
    }

    static void Wake(int efd) {
        if (efd >= 0) {
            uint64_t one = 1;
            ssize_t r = ::write(efd, &one, sizeof one);
            (void)r;
        }
    }
    static void Drain(int efd) {
        uint64_t v;
        ssize_t r = ::read(efd, &v, sizeof v);
        (void)r;
    }
};

namespace {

std::shared_ptr<Port> LookupPort(HANDLE h) {
    auto p = kernel::LookupHandleAs<Port>(h);
    if (!p || p->fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return p;
}

// The port number of "COMn", "\\.\COMn" or "\\?\COMn" (either separator), with an optional trailing
// ':', or 0.
int PortNumber(const char* name) {
    const char* p = name;
    if ((p[0] == '\\' || p[0] == '/') && (p[1] == '\\' || p[1] == '/') &&
        (p[2] == '.' || p[2] == '?') && (p[3] == '\\' || p[3] == '/'))
        p += 4;
    if ((p[0] != 'C' && p[0] != 'c') || (p[1] != 'O' && p[1] != 'o') ||
        (p[2] != 'M' && p[2] != 'm'))
        return 0;
    p += 3;
    if (*p < '1' || *p > '9')
        return 0;
    int n = 0;
    for (int digits = 0; *p >= '0' && *p <= '9'; ++p) {
        if (++digits > 3)
            return 0;
        n = n * 10 + (*p - '0');
    }
    if (*p == ':')
        ++p;
    return *p == '\0' && n <= 255 ? n : 0;
}

bool ReadTermios2(int fd, Termios2& t) {
    return ioctl(fd, kTcGets2, &t) == 0;
}

DWORD BaudOf(int fd, const termios& t) {
    Termios2 t2;
    if (ReadTermios2(fd, t2) && t2.c_ospeed != 0)
        return t2.c_ospeed;
    speed_t code = cfgetospeed(&t);
    for (const BaudCode& b : kBauds)
        if (b.code == code)
            return b.rate;
    return 0;
}

// Fills the line fields of dcb from the terminal's settings.
void LineFromTermios(int fd, const termios& t, DCB& dcb) {
    dcb.BaudRate = BaudOf(fd, t);
    switch (t.c_cflag & CSIZE) {
    case CS5:
        dcb.ByteSize = 5;
        break;
    case CS6:
        dcb.ByteSize = 6;
        break;
    case CS7:
        dcb.ByteSize = 7;
        break;
    default:
        dcb.ByteSize = 8;
        break;
    }
    if (!(t.c_cflag & PARENB))
        dcb.Parity = NOPARITY;
    else if (t.c_cflag & CMSPAR)
        dcb.Parity = (t.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
    else
        dcb.Parity = (t.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
    if (!(t.c_cflag & CSTOPB))
        dcb.StopBits = ONESTOPBIT;
    else
        dcb.StopBits = dcb.ByteSize == 5 ? ONE5STOPBITS : TWOSTOPBITS;
    dcb.fParity = (t.c_iflag & INPCK) ? 1 : 0;
    dcb.fOutX = (t.c_iflag & IXON) ? 1 : 0;
    dcb.fInX = (t.c_iflag & IXOFF) ? 1 : 0;
    dcb.XonChar = static_cast<char>(t.c_cc[VSTART]);
    dcb.XoffChar = static_cast<char>(t.c_cc[VSTOP]);
    bool hw = (t.c_cflag & CRTSCTS) != 0;
    bool kept = dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE;
    if (hw && !kept)
        dcb.fOutxCtsFlow = 1;
    if (!hw) {
        dcb.fOutxCtsFlow = 0;
        if (dcb.fRtsControl == RTS_CONTROL_HANDSHAKE)
            dcb.fRtsControl = RTS_CONTROL_ENABLE;
    }
}

bool SetModemLine(int fd, int line, bool on) {
    if (ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0)
        return true;
    return NoModemLines(errno);
}

bool ValidDcb(const DCB& d) {
    if (d.BaudRate == 0 || d.BaudRate > 0x7FFFFFFFu || d.ByteSize < 5 || d.ByteSize > 8 ||
        d.Parity > SPACEPARITY || d.StopBits > TWOSTOPBITS)
        return false;
    if (d.StopBits == ONE5STOPBITS && d.ByteSize != 5)
        return false;
    if (d.StopBits == TWOSTOPBITS && d.ByteSize == 5)
        return false;
    if ((d.fOutX || d.fInX) && d.XonChar == d.XoffChar)
        return false;
    return true;
}

// Applies dcb to the terminal; false with errno set when the device refuses. A device that
// takes only part of the settings is put back as it was (EINVAL). A pseudo-terminal carries
// whole bytes and no parity bit, so its data bits and parity are not held by the terminal.
bool ApplyDcb(int fd, const DCB& d, bool pseudo) {
    termios t;
    if (tcgetattr(fd, &t) != 0)
        return false;
    const termios before = t;
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= kSizes[d.ByteSize - 5] | CREAD | CLOCAL;
    switch (d.Parity) {
    case ODDPARITY:
        t.c_cflag |= PARENB | PARODD;
        break;
    case EVENPARITY:
        t.c_cflag |= PARENB;
        break;
    case MARKPARITY:
        t.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case SPACEPARITY:
        t.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    if (pseudo) {
        // The terminal keeps its own byte size and parity; asking for others would be refused.
        const tcflag_t held = CSIZE | PARENB;
        t.c_cflag = (t.c_cflag & ~held) | (before.c_cflag & held);
    }
    if (d.StopBits != ONESTOPBIT)
        t.c_cflag |= CSTOPB;
    if (d.fOutxCtsFlow || d.fRtsControl == RTS_CONTROL_HANDSHAKE)
        t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK);
    if (d.fOutX)
        t.c_iflag |= IXON;
    if (d.fInX)
        t.c_iflag |= IXOFF;
    if (d.fParity && d.Parity != NOPARITY)
        t.c_iflag |= INPCK;
    t.c_cc[VSTART] = static_cast<cc_t>(d.XonChar);
    t.c_cc[VSTOP] = static_cast<cc_t>(d.XoffChar);
    speed_t code;
    bool standard = StandardBaud(d.BaudRate, code);
    if (standard)
        cfsetspeed(&t, code);
    if (tcsetattr(fd, TCSANOW, &t) != 0)
        return false;
    if (!standard) {
        Termios2 t2;
        if (!ReadTermios2(fd, t2))
            return false;
        t2.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << kIbShift));
        t2.c_cflag |= kBother | (kBother << kIbShift);
        t2.c_ospeed = t2.c_ispeed = d.BaudRate;
        if (ioctl(fd, kTcSets2, &t2) != 0) {
            tcsetattr(fd, TCSANOW, &before);
            return false;
        }
    }
    termios now;
    if (tcgetattr(fd, &now) != 0)
        return false;
    tcflag_t checked = CSTOPB | CRTSCTS | PARODD | CMSPAR;
    if (!pseudo)
        checked |= CSIZE | PARENB;
    Termios2 t2;
    bool speedKept =
        standard ? cfgetospeed(&now) == code : ReadTermios2(fd, t2) && t2.c_ospeed == d.BaudRate;
    if ((now.c_cflag & checked) != (t.c_cflag & checked) || !speedKept ||
        (now.c_iflag & (IXON | IXOFF | INPCK)) != (t.c_iflag & (IXON | IXOFF | INPCK))) {
        tcsetattr(fd, TCSANOW, &before);
        errno = EINVAL;
        return false;
    }
    bool ok = SetModemLine(fd, TIOCM_DTR, d.fDtrControl != DTR_CONTROL_DISABLE);
    ok = SetModemLine(fd, TIOCM_RTS,
                      d.fRtsControl == RTS_CONTROL_ENABLE ||
                          d.fRtsControl == RTS_CONTROL_HANDSHAKE) &&
         ok;
    return ok;
}

HANDLE OpenDevice(const std::string& device, DWORD access, bool mustBeTty, bool* notTty) {
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(ErrnoToWin32(errno));
        return INVALID_HANDLE_VALUE;
    }
    if (!isatty(fd)) {
        ::close(fd);
        if (notTty)
            *notTty = true;
        SetLastError(mustBeTty ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS);
        return INVALID_HANDLE_VALUE;
    }
    // Exclusive: an open file description lock refuses every other open that uses this
    // library (root included); TIOCEXCL refuses other programs that do not run as root.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    ioctl(fd, TIOCEXCL);

    termios t;
    if (tcgetattr(fd, &t) != 0) {
        DWORD e = ErrnoToWin32(errno);
        ioctl(fd, TIOCNXCL);
        ::close(fd);
        SetLastError(e);
        return INVALID_HANDLE_VALUE;
    }
    // A port moves bytes unchanged: no line editing, echo, signals, output processing or
    // software flow control until SetCommState asks for it.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXANY | IMAXBEL | IUCLC | IXON | IXOFF);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CREAD | CLOCAL;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);

    auto port = std::make_shared<Port>();
    port->fd = fd;
    port->device = device;
    port->access = access;
    struct stat st;
    port->pseudo = fstat(fd, &st) == 0 && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
    port->rxWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    port->txWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    port->rxData = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    port->evWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (port->rxWake < 0 || port->txWake < 0 || port->rxData < 0 || port->evWake < 0) {
        DWORD e = ErrnoToWin32(errno);
        port->Close();
        SetLastError(e);
        return INVALID_HANDLE_VALUE;
    }
    DCB& d = port->dcb;
    d.DCBlength = sizeof(DCB);
    d.fBinary = 1;
    d.fDtrControl = DTR_CONTROL_ENABLE;
    d.fRtsControl = (t.c_cflag & CRTSCTS) ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    d.fOutxCtsFlow = (t.c_cflag & CRTSCTS) ? 1 : 0;
    d.XonLim = 2048;
    d.XoffLim = 512;
    LineFromTermios(fd, t, d);
    port->haveCounts = ioctl(fd, TIOCGICOUNT, &port->counts) == 0;

    HANDLE h = kernel::NewHandle(port);
    SetLastError(ERROR_SUCCESS);
    return h;
}

// Total time-out of a transfer of count bytes: multiplier * count + constant.
uint64_t TotalTimeout(DWORD multiplier, DWORD constant, DWORD count) {
    return static_cast<uint64_t>(multiplier) * count + constant;
}

// Waits for fd to be ready for events, for the wake eventfd or for the data eventfd (-1 for
// none); returns 1 when fd or data is ready, 0 on time-out, -1 when woken (abort) and -2 on a
// poll failure.
int WaitReady(int fd, short events, int wake, int timeoutMs, int data = -1) {
    pollfd p[3] = {{fd, events, 0}, {wake, POLLIN, 0}, {data, POLLIN, 0}};
    int r = ::poll(p, data >= 0 ? 3 : 2, timeoutMs);
    if (r < 0)
        return errno == EINTR ? 0 : -2;
    if (p[1].revents & POLLIN)
        return -1;
    if (p[0].revents & POLLNVAL)
        return -1;
    return r > 0 ? 1 : 0;
}

// Checks a read or write before it takes its lock: no overlapped form, the access it needs and a
// buffer for a non-empty count. Clears *moved; FALSE (last error set) when refused.
BOOL StartTransfer(const Port& port, DWORD access, const void* buffer, DWORD count, DWORD* moved,
                   const void* overlapped) {
    if (moved)
        *moved = 0;
    if (overlapped)
        return Fail(ERROR_INVALID_PARAMETER);
    if (!(port.access & access))
        return Fail(ERROR_ACCESS_DENIED);
    if (!buffer && count)
        return Fail(ERROR_INVALID_PARAMETER);
    return TRUE;
}

// Called before each wait of a transfer. An abort asked before the transfer first had to wait is
// not for it and is dropped. The error that ends the transfer, or ERROR_SUCCESS.
DWORD BeforeWait(Port& port, int wake, bool& waited) {
    if (waited)
        return ERROR_SUCCESS;
    Port::Drain(wake);
    waited = true;
    return port.closing ? ERROR_OPERATION_ABORTED : ERROR_SUCCESS;
}

// The error that ends a transfer after WaitReady returned w, or ERROR_SUCCESS to go on.
DWORD AfterWait(const Port& port, int w) {
    if (w == -1 || port.closing)
        return ERROR_OPERATION_ABORTED;
    if (w == -2)
        return ErrnoToWin32(errno);
    return ERROR_SUCCESS;
}

// Waits until an event of mask happens on the port: EV_RXCHAR when bytes wait (at once when
// the buffer holds some). Ends with *events = 0 when timeoutMs (INFINITE: none) passes or,
// for byMask, when SetCommMask changes the mask (after *changesAtCall changes, when given).
// FALSE with the last error set when the port closes, the device hangs up or an overlapped wait
// is cancelled.
BOOL WaitEvent(Port& port, DWORD mask, DWORD* events, DWORD timeoutMs, bool byMask,
               const unsigned* changesAtCall = nullptr) {
    const unsigned changes = changesAtCall ? *changesAtCall : port.maskChanges.load();
    const unsigned cancels = port.eventCancels;
    Stopwatch clock;
    struct Waiter {
        Port& port;
        explicit Waiter(Port& p) : port(p) { ++port.eventWaiters; }
        ~Waiter() { --port.eventWaiters; }
    } waiter{port};
    for (;;) {
        Port::Drain(port.evWake);
        if (port.closing || port.fd < 0 || port.eventCancels != cancels)
            return Fail(ERROR_OPERATION_ABORTED);
        if (mask & EV_RXCHAR) {
            std::lock_guard<std::mutex> l(port.inLock);
            if (port.Buffered() > 0) {
                *events = EV_RXCHAR;
                SetLastError(ERROR_SUCCESS);
                return TRUE;
            }
        }
        if (byMask && port.maskChanges != changes) {
            *events = 0;
            SetLastError(ERROR_SUCCESS);
            return TRUE;
        }
        uint64_t remaining = UINT64_MAX;
        if (timeoutMs != INFINITE) {
            uint64_t elapsed = clock.Elapsed();
            if (elapsed >= timeoutMs) {
                *events = 0;
                SetLastError(ERROR_SUCCESS);
                return TRUE;
            }
            remaining = timeoutMs - elapsed;
        }
        pollfd p[2] = {{port.fd, static_cast<short>((mask & EV_RXCHAR) ? POLLIN : 0), 0},
                       {port.evWake, POLLIN, 0}};
        int r = ::poll(p, 2, clock.Slice(remaining));
        if (r < 0 && errno != EINTR)
            return FailErrno();
        if (r <= 0)
            continue;
        if (p[0].revents & POLLNVAL)
            return Fail(ERROR_OPERATION_ABORTED);
        if (p[0].revents & (POLLHUP | POLLERR))
            return Fail(ERROR_DEVICE_REMOVED);
        if (p[0].revents & POLLIN) {
            *events = EV_RXCHAR;
            SetLastError(ERROR_SUCCESS);
            return TRUE;
        }
    }
}

// Records that a port handle was opened for overlapped transfers.
void MarkOverlapped(HANDLE h, bool overlapped) {
    if (h == INVALID_HANDLE_VALUE)
        return;
    DWORD saved = GetLastError();
    if (auto port = kernel::LookupHandleAs<Port>(h))
        port->overlapped = overlapped;
    SetLastError(saved);
}

} // namespace

bool OpenIfPort(const char* name, DWORD access, DWORD, DWORD disposition, DWORD flags,
                HANDLE* handle) {
    if (name == nullptr)
        return false;
    std::string device;
    bool byNumber = false;
    if (int n = PortNumber(name)) {
        std::string var = "MARVANE_COM" + std::to_string(n);
        const char* env = std::getenv(var.c_str());
        device = env && *env ? env : "/dev/ttyS" + std::to_string(n - 1);
        byNumber = true;
    } else if (name[0] == '/') {
        struct stat st;
        if (stat(name, &st) != 0 || !S_ISCHR(st.st_mode))
            return false;
        device = name;
    } else {
        return false;
    }
    DWORD rights = 0;
    if (access & (kGenericRead | kGenericAll))
        rights |= kGenericRead;
    if (access & (kGenericWrite | kGenericAll))
        rights |= kGenericWrite;
    if (byNumber) {
        if (disposition != kOpenExisting && disposition != kOpenAlways) {
            *handle = INVALID_HANDLE_VALUE;
            SetLastError(ERROR_INVALID_PARAMETER);
            return true;
        }
        *handle = OpenDevice(device, rights, true, nullptr);
        MarkOverlapped(*handle, flags & kFlagOverlapped);
        return true;
    }
    // A device path is a port only when it names a terminal; other devices are files.
    bool notTty = false;
    HANDLE h = OpenDevice(device, rights, false, &notTty);
    if (notTty)
        return false;
    if (h != INVALID_HANDLE_VALUE && disposition != kOpenExisting && disposition != kOpenAlways) {
        CloseHandle(h);
        *handle = INVALID_HANDLE_VALUE;
        SetLastError(ERROR_INVALID_PARAMETER);
        return true;
    }
    MarkOverlapped(h, flags & kFlagOverlapped);
    *handle = h;
    return true;
}

std::shared_ptr<Port> PortOf(HANDLE handle) {
    DWORD saved = GetLastError();
    auto p = kernel::LookupHandleAs<Port>(handle);
    SetLastError(saved);
    return p;
}

BOOL ReadPort(Port& port, void* buffer, DWORD count, DWORD* read, const void* overlapped) {
    if (!StartTransfer(port, kGenericRead, buffer, count, read, overlapped))
        return FALSE;
    std::lock_guard<std::mutex> g(port.readLock);
    if (port.fd < 0)
        return Fail(ERROR_INVALID_HANDLE);
    if (port.closing)
        return Fail(ERROR_OPERATION_ABORTED);
    // Served from the buffer when it holds the whole count: every form of time-out returns
    // at once then.
    {
        std::lock_guard<std::mutex> l(port.inLock);
        if (port.Buffered() >= count && count > 0) {
            std::memcpy(buffer, port.inBuf.data() + port.inHead, count);
            port.inHead += count;
            port.takenSinceAsk = true;
            if (read)
                *read = count;
            SetLastError(ERROR_SUCCESS);
            return TRUE;
        }
    }
    COMMTIMEOUTS t;
    {
        std::lock_guard<std::mutex> s(port.stateLock);
        t = port.timeouts;
    }
    // The forms of COMMTIMEOUTS: MAXDWORD/0/0 returns at once with what waits; MAXDWORD/
    // MAXDWORD/c returns as soon as a byte is there, waiting up to c ms for the first one;
    // otherwise a total time-out (multiplier * count + constant, when either is set) and an
    // interval time-out between two bytes (when set and not MAXDWORD) bound the read.
    const bool atOnce = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
                        t.ReadTotalTimeoutConstant == 0;
    const bool firstByte = t.ReadIntervalTimeout == MAXDWORD &&
                           t.ReadTotalTimeoutMultiplier == MAXDWORD &&
                           t.ReadTotalTimeoutConstant > 0 && t.ReadTotalTimeoutConstant < MAXDWORD;
    const bool hasTotal =
        !firstByte && (t.ReadTotalTimeoutMultiplier != 0 || t.ReadTotalTimeoutConstant != 0);
    const uint64_t total =
        firstByte ? t.ReadTotalTimeoutConstant
                  : TotalTimeout(t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant, count);
    const bool hasInterval =
        !firstByte && t.ReadIntervalTimeout != 0 && t.ReadIntervalTimeout != MAXDWORD;

    char* p = static_cast<char*>(buffer);
    DWORD done = 0;
    Stopwatch clock;
    uint64_t lastByte = 0;
    bool waited = false;
    BOOL result = TRUE;
    DWORD error = ERROR_SUCCESS;
    while (done < count) {
        ssize_t n;
        int err = 0;
        bool filtered = true;
        {
            std::lock_guard<std::mutex> l(port.inLock);
            n = port.TakeOrRead(p + done, count - done, err, filtered);
        }
        if (n > 0) {
            DWORD got = static_cast<DWORD>(n);
            if (!filtered && port.dropNul)
                got = static_cast<DWORD>(std::remove(p + done, p + done + got, '\0') - (p + done));
            done += got;
            if (got > 0)
                lastByte = clock.Elapsed();
            continue;
        }
        if (n == 0 || err != EAGAIN) {
            // End of file on a terminal: the other side hung up.
            error = n == 0 ? ERROR_DEVICE_REMOVED : ErrnoToWin32(err);
            result = done > 0 ? TRUE : FALSE;
            if (result)
                error = ERROR_SUCCESS;
            break;
        }
        // Nothing more waits: these forms return with what they have (the first-byte form
        // once it has any).
        if (atOnce || (firstByte && done > 0))
            break;
        uint64_t remaining = UINT64_MAX;
        uint64_t elapsed = clock.Elapsed();
        if (firstByte || hasTotal) {
            if (elapsed >= total)
                break;
            remaining = total - elapsed;
        }
        if (hasInterval && done > 0) {
            uint64_t since = elapsed - lastByte;
            if (since >= t.ReadIntervalTimeout)
                break;
            remaining = std::min<uint64_t>(remaining, t.ReadIntervalTimeout - since);
        }
        if (DWORD e = BeforeWait(port, port.rxWake, waited)) {
            result = FALSE;
            error = e;
            break;
        }
        // Bytes that ClearCommError takes ahead from now on wake the wait; those it took
        // before are served at once.
        port.readerWaiting = true;
        Port::Drain(port.rxData);
        bool buffered;
        {
            std::lock_guard<std::mutex> l(port.inLock);
            buffered = port.Buffered() > 0;
        }
        int w = buffered ? 1
                         : WaitReady(port.fd, POLLIN, port.rxWake,
                                     remaining == UINT64_MAX ? clock.Slice(UINT64_MAX)
                                                             : clock.Slice(remaining),
                                     port.rxData);
        port.readerWaiting = false;
        if (DWORD e = AfterWait(port, w)) {
            result = FALSE;
            error = e;
            break;
        }
    }
    if (read)
        *read = done;
    SetLastError(error);
    return result;
}

BOOL WritePort(Port& port, const void* buffer, DWORD count, DWORD* written,
               const void* overlapped) {
    if (!StartTransfer(port, kGenericWrite, buffer, count, written, overlapped))
        return FALSE;
    std::lock_guard<std::mutex> g(port.writeLock);
    if (port.fd < 0)
        return Fail(ERROR_INVALID_HANDLE);
    COMMTIMEOUTS t;
    bool toggle;
    {
        std::lock_guard<std::mutex> s(port.stateLock);
        t = port.timeouts;
        toggle = port.dcb.fRtsControl == RTS_CONTROL_TOGGLE;
    }
    if (port.closing)
        return Fail(ERROR_OPERATION_ABORTED);
    const bool hasTotal = t.WriteTotalTimeoutMultiplier != 0 || t.WriteTotalTimeoutConstant != 0;
    const uint64_t total =
        TotalTimeout(t.WriteTotalTimeoutMultiplier, t.WriteTotalTimeoutConstant, count);
    if (toggle && count > 0)
        SetModemLine(port.fd, TIOCM_RTS, true);
    const char* p = static_cast<const char*>(buffer);
    DWORD done = 0;
    Stopwatch clock;
    bool waited = false;
    BOOL result = TRUE;
    DWORD error = ERROR_SUCCESS;
    while (done < count) {
        ssize_t n = ::write(port.fd, p + done, count - done);
        if (n > 0) {
            done += static_cast<DWORD>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            result = FALSE;
            error = ErrnoToWin32(errno);
            break;
        }
        uint64_t remaining = UINT64_MAX;
        if (hasTotal) {
            uint64_t elapsed = clock.Elapsed();
            if (elapsed >= total)
                break; // time-out: the call succeeds with the count written so far
            remaining = total - elapsed;
        }
        if (DWORD e = BeforeWait(port, port.txWake, waited)) {
            result = FALSE;
            error = e;
            break;
        }
        int w = WaitReady(port.fd, POLLOUT, port.txWake, clock.Slice(remaining));
        if (DWORD e = AfterWait(port, w)) {
            result = FALSE;
            error = e;
            break;
        }
    }
    if (toggle && count > 0) {
        tcdrain(port.fd);
        SetModemLine(port.fd, TIOCM_RTS, false);
    }
    if (written)
        *written = done;
    SetLastError(error);
    return result;
}

BOOL TransferPort(const std::shared_ptr<Port>& port, bool write, void* buffer, DWORD count,
                  DWORD* moved, OVERLAPPED* ov) {
    auto run = [port, write, buffer, count](DWORD* m) {
        return write ? WritePort(*port, buffer, count, m, nullptr)
                     : ReadPort(*port, buffer, count, m, nullptr);
    };
    auto runRequest = [run] {
        DWORD m = 0;
        BOOL ok = run(&m);
        return kernel::IoResult{ok ? static_cast<DWORD>(ERROR_SUCCESS) : GetLastError(), m};
    };
    if (!ov)
        return run(moved);
    if (moved)
        *moved = 0;
    if (!(port->access & (write ? kGenericWrite : kGenericRead)))
        return Fail(ERROR_ACCESS_DENIED);
    if (!buffer && count)
        return Fail(ERROR_INVALID_PARAMETER);
    bool now = !port->overlapped || count == 0;
    if (!now && !write) {
        // A read of bytes that have already arrived does not wait.
        int held = 0;
        std::lock_guard<std::mutex> l(port->inLock);
        if (ioctl(port->fd, FIONREAD, &held) != 0)
            held = 0;
        now = port->Buffered() + static_cast<size_t>(std::max(held, 0)) >= count;
    }
    if (now)
        return kernel::FinishNow(ov, runRequest(), moved);
    return kernel::StartPending(
        port, ov, [runRequest](kernel::IoRequest&) { return runRequest(); },
        [port, write] { Port::Wake(write ? port->txWake : port->rxWake); });
}

BOOL FlushPort(Port& port) {
    if (!(port.access & kGenericWrite))
        return Fail(ERROR_ACCESS_DENIED);
    std::lock_guard<std::mutex> g(port.writeLock);
    if (port.fd < 0)
        return Fail(ERROR_INVALID_HANDLE);
    if (tcdrain(port.fd) != 0)
        return FailErrno();
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

} // namespace marvane::serial

using marvane::serial::Fail;
using marvane::serial::FailErrno;
using marvane::serial::LookupPort;
using marvane::serial::NoModemLines;

extern "C" {

BOOL WINAPI GetCommState(HANDLE hFile, LPDCB lpDCB) {
    auto port = LookupPort(hFile);
    if (!port)
        return FALSE;
    if (!lpDCB)
        return Fail(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> s(port->stateLock);
    termios t;
    if (tcgetattr(port->fd, &t) != 0)
        return FailErrno();
    *lpDCB = port->dcb;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI SetCommState(HANDLE hFile, LPDCB lpDCB) {
    auto port = LookupPort(hFile);
    if (!port)
        return FALSE;
    if (!lpDCB || !marvane::serial::ValidDcb(*lpDCB))
        return Fail(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> s(port->stateLock);
    if (!marvane::serial::ApplyDcb(port->fd, *lpDCB, port->pseudo))
        return FailErrno();
    port->dcb = *lpDCB;
    port->dcb.DCBlength = sizeof(DCB);
    port->dcb.fBinary = 1;
    port->dropNul = lpDCB->fNull != 0;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI GetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts) {
    auto port = LookupPort(hFile);
    if (!port)
        return FALSE;
    if (!lpCommTimeouts)
        return Fail(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> s(port->stateLock);
    *lpCommTimeouts = port->timeouts;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts) {
    auto port = LookupPort(hFile);
    if (!port)
        return FALSE;
    if (!lpCommTimeouts)
        return Fail(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> s(port->stateLock);
    port->timeouts = *lpCommTimeouts;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI ClearCommError(HANDLE hFile, LPDWORD lpErrors, LPCOMSTAT lpStat) {
    auto port = LookupPort(hFile);
    if (!port)
        return FALSE;
    size_t in = 0;
    {
        std::lock_guard<std::mutex> l(port->inLock);
        // Asks the terminal when the buffer is empty, or when nothing was read since the last
        // call (a caller watching the queue grow); otherwise answers from the buffer, with the
        // output queue and the error counters of that last call.
        const bool ask = port->Buffered() == 0 || !port->takenSinceAsk;
        port->takenSinceAsk = false;
        if (!ask) {
            in = port->Buffered() + port->deviceHeld;
            if (lpErrors)
                *lpErrors = 0;
            if (lpStat) {
                std::memset(lpStat, 0, sizeof *lpStat);
                lpStat->cbInQue = static_cast<DWORD>(in);
                lpStat->cbOutQue = port->lastOutQueue;
            }
            SetLastError(ERROR_SUCCESS);
            return TRUE;
        }
        int err = 0;
        bool ok = port->TopUp(err);
        in = port->Buffered();
        if (!ok && in == 0)
            return Fail(err == 0 ? ERROR_DEVICE_REMOVED : marvane::serial::ErrnoToWin32(err));
        in += port->deviceHeld;
    }
    // A pseudo-terminal hands what is written straight to the other side: nothing waits.
    int out = 0;
    if (!port->pseudo && ioctl(port->fd, TIOCOUTQ, &out) != 0)
        out = 0;
    port->lastOutQueue = static_cast<DWORD>(out);
    DWORD errors = 0;
    {
        std::lock_guard<std::mutex> s(port->stateLock);
        serial_icounter_struct now{};
        if (port->haveCounts && ioctl(port->fd, TIOCGICOUNT, &now) == 0) {
            const serial_icounter_struct& was = port->counts;
            if (now.frame != was.frame)
                errors |= CE_FRAME;
            if (now.parity != was.parity)
                errors |= CE_RXPARITY;
            if (now.overrun != was.overrun)
                errors |= CE_OVERRUN;
            if (now.buf_overrun != was.buf_overrun)
                errors |= CE_RXOVER;
            if (now.brk != was.brk)
                errors |= CE_BREAK;
            port->counts = now;
        }
    }
    if (lpErrors)
        *lpErrors = errors;
    if (lpStat) {
        std::memset(lpStat, 0, sizeof *lpStat);
        lpStat->cbInQue = static_cast<DWORD>(in);
        lpStat->cbOutQue = static_cast<DWORD>(out);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI PurgeComm(HANDLE hFile, DWORD dwFlags) {
    auto port = LookupPort(hFile);
    if (!port)
        return FALSE;
    if (dwFlags &
        ~static_cast<DWORD>(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR))
        return Fail(ERROR_INVALID_PARAMETER);
    if (dwFlags & PURGE_RXABORT)
        marvane::serial::Port::Wake(port->rxWake);
    if (dwFlags & PURGE_TXABORT)
        marvane::serial::Port::Wake(port->txWake);
    int queue = -1;
    if ((dwFlags & PURGE_RXCLEAR) && (dwFlags & PURGE_TXCLEAR))
        queue = TCIOFLUSH;
    else if (dwFlags & PURGE_RXCLEAR)
        queue = TCIFLUSH;
    else if (dwFlags & PURGE_TXCLEAR)
        queue = TCOFLUSH;
    std::lock_guard<std::mutex> l(port->inLock);
    if (dwFlags & PURGE_RXCLEAR) {
        port->inHead = port->inTail = 0;
        port->deviceHeld = 0;
    }
    if (queue >= 0 && tcflush(port->fd, queue) != 0)
        return FailErrno();
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI EscapeCommFunction(HANDLE hFile, DWORD dwFunc) {
    auto port = LookupPort(hFile);
    if (!port)
        return FALSE;
    int fd = port->fd;
    bool ok = true;
    switch (dwFunc) {
    case SETXOFF:
        ok = tcflow(fd, TCOOFF) == 0;
        break;
    case SETXON:
        ok = tcflow(fd, TCOON) == 0;
        break;
    case SETRTS:
    case CLRRTS:
        ok = marvane::serial::SetModemLine(fd, TIOCM_RTS, dwFunc == SETRTS);
        break;
    case SETDTR:
    case CLRDTR:
        ok = marvane::serial::SetModemLine(fd, TIOCM_DTR, dwFunc == SETDTR);
        break;
    case RESETDEV:
        break;
    case SETBREAK:
        ok = ioctl(fd, TIOCSBRK) == 0 || NoModemLines(errno);
        break;
    case CLRBREAK:
        ok = ioctl(fd, TIOCCBRK) == 0 || NoModemLines(errno);
        break;
    default:
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (!ok)
        return FailErrno();
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI SetCommMask(HANDLE hFile, DWORD dwEvtMask) {
    auto port = LookupPort(hFile);
    if (!port)
        return FALSE;
    port->eventMask = dwEvtMask;
    ++port->maskChanges;
    marvane::serial::Port::Wake(port->evWake);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI GetCommMask(HANDLE hFile, LPDWORD lpEvtMask) {
    auto port = LookupPort(hFile);
    if (!port)
        return FALSE;
    if (!lpEvtMask)
        return Fail(ERROR_INVALID_PARAMETER);
    *lpEvtMask = port->eventMask;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI WaitCommEvent(HANDLE hFile, LPDWORD lpEvtMask, LPOVERLAPPED lpOverlapped) {
    auto port = LookupPort(hFile);
    if (!port)
        return FALSE;
    const DWORD mask = port->eventMask;
    if (!lpEvtMask || mask == 0)
        return Fail(ERROR_INVALID_PARAMETER);
    if (!lpOverlapped)
        return marvane::serial::WaitEvent(*port, mask, lpEvtMask, INFINITE, true);
    // A mask set after the call ends the wait, even before the wait's thread runs.
    const unsigned changes = port->maskChanges;
    auto wait = [port, mask, lpEvtMask, changes] {
        BOOL ok = marvane::serial::WaitEvent(*port, mask, lpEvtMask, INFINITE, true, &changes);
        return marvane::kernel::IoResult{ok ? static_cast<DWORD>(ERROR_SUCCESS) : GetLastError(),
                                         0};
    };
    // An event that is there already completes at once.
    bool now = !port->overlapped;
    if (!now && (mask & EV_RXCHAR)) {
        std::lock_guard<std::mutex> l(port->inLock);
        int held = 0;
        now = port->Buffered() > 0 || (ioctl(port->fd, FIONREAD, &held) == 0 && held > 0);
    }
    if (now)
        return marvane::kernel::FinishNow(lpOverlapped, wait(), nullptr);
    return marvane::kernel::StartPending(
        port, lpOverlapped, [wait](marvane::kernel::IoRequest&) { return wait(); },
        [port] {
            ++port->eventCancels;
            marvane::serial::Port::Wake(port->evWake);
        });
}

BOOL WINAPI MarvaneWaitCommEvent(HANDLE hFile, DWORD dwEvtMask, LPDWORD lpEvtMask,
                                 DWORD dwMilliseconds) {
    auto port = LookupPort(hFile);
    if (!port)
        return FALSE;
    if (!lpEvtMask || dwEvtMask == 0)
        return Fail(ERROR_INVALID_PARAMETER);
    return marvane::serial::WaitEvent(*port, dwEvtMask, lpEvtMask, dwMilliseconds, false);
}

BOOL WINAPI MarvaneReadCommWaiting(HANDLE hFile, LPVOID lpBuffer, DWORD nMax, int nStop,
                                   LPDWORD lpRead) {
    auto port = LookupPort(hFile);
    if (!port)
        return FALSE;
    if (lpRead)
        *lpRead = 0;
    if (!(port->access & GENERIC_READ))
        return Fail(ERROR_ACCESS_DENIED);
    if ((!lpBuffer && nMax) || nStop < -1 || nStop > 255)
        return Fail(ERROR_INVALID_PARAMETER);
    char* dst = static_cast<char*>(lpBuffer);
    DWORD done = 0;
    bool filled = false, stopped = false;
    std::lock_guard<std::mutex> l(port->inLock);
    while (done < nMax && !stopped) {
        if (port->Buffered() == 0) {
            if (filled)
                break;
            filled = true;
            int err = 0;
            if (!port->TopUp(err) && port->Buffered() == 0) {
                if (done > 0)
                    break;
                return Fail(err == 0 ? ERROR_DEVICE_REMOVED : marvane::serial::ErrnoToWin32(err));
            }
            if (port->Buffered() == 0)
                break;
        }
        const char* from = port->inBuf.data() + port->inHead;
        size_t n = std::min<size_t>(port->Buffered(), nMax - done);
        if (nStop >= 0)
            if (const void* hit = std::memchr(from, nStop, n)) {
                n = static_cast<size_t>(static_cast<const char*>(hit) - from) + 1;
                stopped = true;
            }
        std::memcpy(dst + done, from, n);
        port->inHead += n;
        port->takenSinceAsk = true;
        done += static_cast<DWORD>(n);
    }
    if (lpRead)
        *lpRead = done;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI SetCommBreak(HANDLE hFile) {
    return EscapeCommFunction(hFile, SETBREAK);
}

BOOL WINAPI ClearCommBreak(HANDLE hFile) {
    return EscapeCommFunction(hFile, CLRBREAK);
}

BOOL WINAPI SetupComm(HANDLE hFile, DWORD dwInQueue, DWORD dwOutQueue) {
    auto port = LookupPort(hFile);
    if (!port)
        return FALSE;
    {
        // The receive buffer takes the size asked for (within bounds, never below what it
        // holds); 0 keeps the current size.
        std::lock_guard<std::mutex> l(port->inLock);
        if (dwInQueue != 0) {
            size_t want = std::clamp<size_t>(dwInQueue, marvane::serial::kMinInQueue,
                                             marvane::serial::kMaxInQueue);
            const size_t have = port->Buffered();
            std::memmove(port->inBuf.data(), port->inBuf.data() + port->inHead, have);
            port->inHead = 0;
            port->inTail = have;
            port->inBuf.resize(std::max(want, have));
            port->inBuf.shrink_to_fit();
        }
    }
    std::lock_guard<std::mutex> s(port->stateLock);
    port->inQueue = dwInQueue;
    port->outQueue = dwOutQueue;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI GetCommModemStatus(HANDLE hFile, LPDWORD lpModemStat) {
    auto port = LookupPort(hFile);
    if (!port)
        return FALSE;
    if (!lpModemStat)
        return Fail(ERROR_INVALID_PARAMETER);
    int lines = 0;
    if (ioctl(port->fd, TIOCMGET, &lines) != 0) {
        if (!NoModemLines(errno))
            return FailErrno();
        lines = 0;
    }
    DWORD s = 0;
    if (lines & TIOCM_CTS)
        s |= MS_CTS_ON;
    if (lines & TIOCM_DSR)
        s |= MS_DSR_ON;
    if (lines & TIOCM_RNG)
        s |= MS_RING_ON;
    if (lines & TIOCM_CAR)
        s |= MS_RLSD_ON;
    *lpModemStat = s;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI GetCommConfig(HANDLE hCommDev, LPCOMMCONFIG lpCC, LPDWORD lpdwSize) {
    if (!lpdwSize)
        return Fail(ERROR_INVALID_PARAMETER);
    if (!lpCC || *lpdwSize < sizeof(COMMCONFIG)) {
        if (!LookupPort(hCommDev))
            return FALSE;
        *lpdwSize = sizeof(COMMCONFIG);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    DCB dcb;
    if (!GetCommState(hCommDev, &dcb))
        return FALSE;
    std::memset(lpCC, 0, sizeof(COMMCONFIG));
    lpCC->dwSize = sizeof(COMMCONFIG);
    lpCC->wVersion = 1;
    lpCC->dcb = dcb;
    lpCC->dwProviderSubType = PST_RS232;
    *lpdwSize = sizeof(COMMCONFIG);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI SetCommConfig(HANDLE hCommDev, LPCOMMCONFIG lpCC, DWORD dwSize) {
    if (!lpCC || dwSize < offsetof(COMMCONFIG, dcb) + sizeof(DCB))
        return Fail(ERROR_INVALID_PARAMETER);
    return SetCommState(hCommDev, &lpCC->dcb);
}

} // extern "C"
