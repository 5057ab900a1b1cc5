// Serial ports over Linux terminal devices: exclusive opens, DCB <-> termios, COMMTIMEOUTS
// applied by reads and writes, queues, purges and modem lines.
#include "win32/kernel/serial_port.h"

#include "win32/errors.h"
#include "win32/kernel.h"
#include "win32/kernel/handles.h"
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

namespace marvane::serial {
namespace {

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
    bool pseudo = false; // a pseudo-terminal's slave side
    std::string device;

    std::mutex stateLock; // dcb, timeouts, counters
    DCB dcb{};
    COMMTIMEOUTS timeouts{};
    serial_icounter_struct counts{};
    bool haveCounts = false;
    DWORD inQueue = 0, outQueue = 0;

    std::mutex readLock, writeLock;
    std::atomic<bool> closing{false};

    // Received bytes taken from the terminal ahead of ReadFile (by ClearCommError, which so
    // counts them with one read). They are older than anything still in the terminal, and every
    // read from the terminal happens under inLock, so the order of the bytes holds.
    std::mutex inLock;
    char inBuf[4096];
    size_t inHead = 0, inTail = 0;

    size_t Buffered() const { return inTail - inHead; }

    // Pulls what waits in the terminal into the buffer, discarding NUL bytes when dropNul (so
    // that they are never counted as received); false with err set on a failure (0 for the
    // other side hanging up). Called with inLock held.
    bool TopUp(int& err, bool dropNul) {
        if (inHead == inTail)
            inHead = inTail = 0;
        else if (inTail == sizeof inBuf && inHead > 0) {
            std::memmove(inBuf, inBuf + inHead, Buffered());
            inTail -= inHead;
            inHead = 0;
        }
        const size_t was = inTail;
        struct Notify {
            Port& port;
            size_t was;
            ~Notify() {
                if (port.inTail > was && port.readerWaiting)
                    Wake(port.rxData);
            }
        } notify{*this, was};
        while (inTail < sizeof inBuf) {
            ssize_t n = ::read(fd, inBuf + inTail, sizeof inBuf - inTail);
            if (n > 0) {
                char* from = inBuf + inTail;
                char* end = from + n;
                inTail +=
                    static_cast<size_t>((dropNul ? std::remove(from, end, '\0') : end) - from);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                return true;
            err = n == 0 ? 0 : errno;
            return false;
        }
        return true;
    }

    // Takes buffered bytes, else reads the terminal: like read(2), errno in err. Called with
    // inLock held.
    ssize_t TakeOrRead(char* dst, size_t max, int& err) {
        if (size_t have = Buffered()) {
            size_t n = std::min(have, max);
            std::memcpy(dst, inBuf + inHead, n);
            inHead += n;
            return static_cast<ssize_t>(n);
        }
        ssize_t n;
        do
            n = ::read(fd, dst, max);
        while (n < 0 && errno == EINTR);
        err = n < 0 ? errno : 0;
        return n;
    }

    ~Port() override { Close(); }
    void OnLastHandleClosed() override { Close(); }

    void Close() {
        closing = true;
        Wake(rxWake);
        Wake(txWake);
        std::scoped_lock g(readLock, writeLock, stateLock, inLock);
        if (fd >= 0) {
            ioctl(fd, TIOCNXCL);
            ::close(fd);
            fd = -1;
        }
        for (int* w : {&rxWake, &txWake, &rxData})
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
    if (port->rxWake < 0 || port->txWake < 0 || port->rxData < 0) {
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
        if (flags & kFlagOverlapped) {
            *handle = INVALID_HANDLE_VALUE;
            SetLastError(ERROR_NOT_SUPPORTED);
            return true;
        }
        *handle = OpenDevice(device, rights, true, nullptr);
        return true;
    }
    // A device path is a port only when it names a terminal; other devices are files.
    bool notTty = false;
    HANDLE h = OpenDevice(device, rights, false, &notTty);
    if (notTty)
        return false;
    if (h != INVALID_HANDLE_VALUE &&
        ((disposition != kOpenExisting && disposition != kOpenAlways) ||
         (flags & kFlagOverlapped))) {
        CloseHandle(h);
        *handle = INVALID_HANDLE_VALUE;
        SetLastError((flags & kFlagOverlapped) ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
        return true;
    }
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
    COMMTIMEOUTS t;
    bool dropNul;
    {
        std::lock_guard<std::mutex> s(port.stateLock);
        t = port.timeouts;
        dropNul = port.dcb.fNull != 0;
    }
    if (port.closing)
        return Fail(ERROR_OPERATION_ABORTED);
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
        int err;
        {
            std::lock_guard<std::mutex> l(port.inLock);
            n = port.TakeOrRead(p + done, count - done, err);
        }
        if (n > 0) {
            DWORD got = static_cast<DWORD>(n);
            if (dropNul)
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
    bool dropNul;
    {
        std::lock_guard<std::mutex> s(port->stateLock);
        dropNul = port->dcb.fNull != 0;
    }
    size_t in = 0;
    {
        std::lock_guard<std::mutex> l(port->inLock);
        int err = 0;
        bool ok = port->TopUp(err, dropNul);
        in = port->Buffered();
        if (!ok && in == 0)
            return Fail(err == 0 ? ERROR_DEVICE_REMOVED : marvane::serial::ErrnoToWin32(err));
        int more = 0;
        if (ok && in == sizeof port->inBuf && ioctl(port->fd, FIONREAD, &more) == 0)
            in += static_cast<size_t>(more);
    }
    // A pseudo-terminal hands what is written straight to the other side: nothing waits.
    int out = 0;
    if (!port->pseudo && ioctl(port->fd, TIOCOUTQ, &out) != 0)
        out = 0;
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
    if (dwFlags & PURGE_RXCLEAR)
        port->inHead = port->inTail = 0;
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
