// Named pipes over Unix-domain sockets.
//
// A pipe name is a socket in the "pipes" folder of the user's runtime folder (the folder 0700,
// the socket 0600). The process that creates a name's first instance listens on the socket; a
// thread of it accepts connections and hands each to a listening instance. A client first
// sends one request byte: 'C' (connect, followed by its access) is answered 'Y' with the pipe's
// settings, 'B' when no instance listens or 'D' when the access does not suit the pipe's
// direction; 'W' (wait) is answered 'Y' as soon as an instance listens. Message pipes carry each
// write as a 4-byte length and the bytes.
#include "win32/kernel/pipe_object.h"

#include "win32/errors.h"
#include "win32/kernel/handles.h"
#include "win32/kernel/overlapped.h"
#include "win32/kernel/sync_objects.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <semaphore>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace marvane::pipes {
namespace {

using kernel::IoRequest;
using kernel::IoResult;

constexpr char kPrefix[] = "\\\\.\\pipe\\";
constexpr size_t kPrefixLength = sizeof kPrefix - 1;
constexpr size_t kMaxNameLength = 256;
// How long a client waits for the server's answer to its request byte.
constexpr int kAnswerMs = 5000;

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

void Wake(int fd) {
    uint64_t one = 1;
    (void)!write(fd, &one, sizeof one);
}

void Drain(int fd) {
    uint64_t v;
    while (read(fd, &v, sizeof v) > 0) {
    }
}

// The socket path for a pipe name (already checked), or empty when there is no runtime folder.
std::string SocketPath(const std::string& key) {
    std::string folder = kernel::UserRuntimeFolder();
    if (folder.empty())
        return {};
    folder += "/pipes";
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 077) != 0)
        return {};
    std::string file = "pipe.";
    for (unsigned char c : key) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.') {
            file += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            file += buf;
        }
    }
    // Socket paths are short: long names are known by a hash.
    if (folder.size() + 1 + file.size() >= sizeof(sockaddr_un::sun_path)) {
        uint64_t h = 1469598103934665603ull;
        for (unsigned char c : key)
            h = (h ^ c) * 1099511628211ull;
        char buf[24];
        std::snprintf(buf, sizeof buf, "pipe~%016llx", static_cast<unsigned long long>(h));
        file = buf;
    }
    std::string path = folder + "/" + file;
    return path.size() < sizeof(sockaddr_un::sun_path) ? path : std::string();
}

// The key of a pipe name (its part past the prefix, ASCII letters lowered), or false with the
// last error set for a name that is not a valid pipe name.
bool PipeKey(const char* name, std::string& key) {
    if (!IsPipeName(name)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    key = name + kPrefixLength;
    if (key.empty() || key.size() > kMaxNameLength || key == "." || key == ".." ||
        key.find_first_of("/\\") != std::string::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return true;
}

bool MakeAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Writes all of data to a blocking or non-blocking socket, waiting as needed (up to ms).
bool SendAll(int fd, const void* data, size_t size, int ms) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = send(fd, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            p += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd pf{fd, POLLOUT, 0};
            if (poll(&pf, 1, ms) <= 0)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

// Reads exactly size bytes within ms milliseconds.
bool ReceiveAll(int fd, void* data, size_t size, int ms) {
    char* p = static_cast<char*>(data);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (size > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        until - std::chrono::steady_clock::now())
                        .count();
        pollfd pf{fd, POLLIN, 0};
        if (left <= 0 || poll(&pf, 1, static_cast<int>(left)) <= 0)
            return false;
        ssize_t n = recv(fd, p, size, MSG_DONTWAIT);
        if (n == 0)
            return false;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// What a server tells a client that it accepted.
struct Settings {
    uint8_t type = 0; // PIPE_TYPE_MESSAGE or 0
    uint8_t maxInstances = 1;
    uint32_t outSize = 0, inSize = 0;
};

struct Name;

// A connection's socket, closed when the last transfer that uses it lets it go.
struct Connection {
    explicit Connection(int fd) : fd(fd) {}
    ~Connection() { close(fd); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    const int fd;
};

} // namespace

class PipeEnd final : public kernel::KernelObject {
public:
    PipeEnd() { wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }
    ~PipeEnd() override {
        Shut();
        if (wake >= 0)
            close(wake);
    }
    void OnLastHandleClosed() override;

    enum class State { Listening, Connected, Disconnected, Closed };

    // Set once at creation.
    bool server = false;
    bool messageType = false;
    bool overlapped = false;
    DWORD access = 0; // GENERIC_READ / GENERIC_WRITE this end may do
    Settings settings;
    std::shared_ptr<Name> name;

    std::atomic<bool> readMessage{false};
    std::atomic<bool> noWait{false};

    // Under g_lock; conn is set while Connected.
    State state = State::Listening;
    std::shared_ptr<Connection> conn;

    // Signalled on every change of state (a client came, a disconnect, the close).
    int wake = -1;

    // readLock guards the inbox. The write turn keeps each write's bytes together; a write that
    // pends part-way hands it to its worker thread, which gives it back when done.
    std::mutex readLock;
    std::binary_semaphore writeTurn{1};

    // The receive side, under readLock. Each segment is a message (a byte pipe has one that
    // grows); complete once all of its bytes arrived.
    struct Segment {
        std::string data;
        bool complete = false;
    };
    std::deque<Segment> inbox;
    size_t taken = 0; // bytes of the first segment already read
    char header[4]{};
    size_t headerHave = 0;
    uint32_t bodyLeft = 0;
    bool eof = false;

    void Feed(const char* p, size_t n);
    // Takes what the socket holds without waiting; false on an error other than "nothing".
    void Pull(int sock);
    size_t Available() const;
    // Shuts the connection down so that waits on it end (fd stays open), under g_lock.
    void Shut() {
        if (conn)
            shutdown(conn->fd, SHUT_RDWR);
    }
    void ResetInbox() {
        inbox.clear();
        taken = headerHave = 0;
        bodyLeft = 0;
        eof = false;
    }
};

namespace {

std::mutex g_lock; // names, instance states and connection descriptors

struct Name {
    std::string key, path;
    DWORD openMode = 0;
    DWORD maxInstances = 1;
    Settings settings;
    int listenFd = -1;
    int stopFd = -1;
    std::thread acceptThread;
    std::vector<PipeEnd*> instances;
    std::vector<int> waiters; // connections of WaitNamedPipeA callers
};

std::map<std::string, std::shared_ptr<Name>>& Names() {
    static auto* names = new std::map<std::string, std::shared_ptr<Name>>;
    return *names;
}

// Under g_lock: an instance of the name that listens, or null.
PipeEnd* ListeningInstance(Name& n) {
    for (PipeEnd* e : n.instances)
        if (e->state == PipeEnd::State::Listening)
            return e;
    return nullptr;
}

// Under g_lock: tells every waiting client that an instance listens.
void ReleaseWaiters(Name& n) {
    if (!ListeningInstance(n))
        return;
    for (int w : n.waiters) {
        SendAll(w, "Y", 1, 0);
        close(w);
    }
    n.waiters.clear();
}

// Serves one new connection of a client.
void Serve(Name& n, int conn) {
    char request[2] = {0, 0};
    if (!ReceiveAll(conn, request, 1, kAnswerMs) ||
        (request[0] == 'C' && !ReceiveAll(conn, request + 1, 1, kAnswerMs))) {
        close(conn);
        return;
    }
    std::lock_guard<std::mutex> g(g_lock);
    if (request[0] == 'W') {
        if (ListeningInstance(n)) {
            SendAll(conn, "Y", 1, 0);
            close(conn);
        } else {
            n.waiters.push_back(conn);
        }
        return;
    }
    if (request[0] != 'C') {
        close(conn);
        return;
    }
    // The client's access against the pipe's direction (inbound: the server reads).
    bool wantsRead = request[1] & 1, wantsWrite = request[1] & 2;
    if ((wantsRead && !(n.openMode & PIPE_ACCESS_OUTBOUND)) ||
        (wantsWrite && !(n.openMode & PIPE_ACCESS_INBOUND))) {
        SendAll(conn, "D", 1, 0);
        close(conn);
        return;
    }
    PipeEnd* e = ListeningInstance(n);
    if (!e) {
        SendAll(conn, "B", 1, 0);
        close(conn);
        return;
    }
    char answer[11];
    answer[0] = 'Y';
    answer[1] = static_cast<char>(n.settings.type);
    answer[2] = static_cast<char>(n.settings.maxInstances);
    std::memcpy(answer + 3, &n.settings.outSize, 4);
    std::memcpy(answer + 7, &n.settings.inSize, 4);
    if (!SendAll(conn, answer, sizeof answer, kAnswerMs)) {
        close(conn);
        return;
    }
    e->conn = std::make_shared<Connection>(conn);
    e->state = PipeEnd::State::Connected;
    Wake(e->wake);
}

void AcceptLoop(Name* n) {
    for (;;) {
        pollfd p[2] = {{n->listenFd, POLLIN, 0}, {n->stopFd, POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (p[1].revents)
            return;
        int conn = accept4(n->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn >= 0)
            Serve(*n, conn);
    }
}

// Binds and listens on the name's socket; a socket nobody listens on is left from an ended
// process and is replaced. ERROR_SUCCESS or the error of CreateNamedPipeA.
DWORD Listen(Name& n) {
    sockaddr_un addr;
    if (!MakeAddress(n.path, addr))
        return ERROR_ACCESS_DENIED;
    for (int attempt = 0; attempt < 2; ++attempt) {
        int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s < 0)
            return ERROR_TOO_MANY_OPEN_FILES;
        if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            chmod(n.path.c_str(), 0600);
            if (listen(s, 64) != 0) {
                close(s);
                unlink(n.path.c_str());
                return ERROR_ACCESS_DENIED;
            }
            n.listenFd = s;
            return ERROR_SUCCESS;
        }
        int err = errno;
        close(s);
        if (err != EADDRINUSE)
            return ERROR_ACCESS_DENIED;
        int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bool live =
            probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (probe >= 0)
            close(probe);
        if (live)
            return ERROR_ACCESS_DENIED; // another process serves the name
        unlink(n.path.c_str());
    }
    return ERROR_ACCESS_DENIED;
}

// Stops serving a name whose last instance closed.
void StopName(const std::shared_ptr<Name>& n) {
    Wake(n->stopFd);
    if (n->acceptThread.joinable()) {
        if (n->acceptThread.get_id() == std::this_thread::get_id())
            n->acceptThread.detach();
        else
            n->acceptThread.join();
    }
    unlink(n->path.c_str());
    close(n->listenFd);
    close(n->stopFd);
    for (int w : n->waiters)
        close(w);
    n->waiters.clear();
}

// Ends the connection of an end; transfers waiting on it return.
void CloseConnection(PipeEnd& e, PipeEnd::State next) {
    {
        std::lock_guard<std::mutex> g(g_lock);
        e.Shut();
        Wake(e.wake);
    }
    std::lock_guard<std::mutex> io(e.readLock);
    e.writeTurn.acquire();
    {
        std::lock_guard<std::mutex> g(g_lock);
        e.conn.reset();
        e.state = next;
        e.ResetInbox();
        Wake(e.wake);
    }
    e.writeTurn.release();
}

DWORD AccessOf(DWORD desired) {
    DWORD a = 0;
    if (desired & (GENERIC_READ | GENERIC_ALL))
        a |= GENERIC_READ;
    if (desired & (GENERIC_WRITE | GENERIC_ALL))
        a |= GENERIC_WRITE;
    return a;
}

// The error of an end that has no connection to read or write.
DWORD UnconnectedError(PipeEnd::State s) {
    switch (s) {
    case PipeEnd::State::Listening:
        return ERROR_PIPE_LISTENING;
    case PipeEnd::State::Disconnected:
        return ERROR_PIPE_NOT_CONNECTED;
    default:
        return ERROR_INVALID_HANDLE;
    }
}

// The end's connection for a transfer, or null with *error set.
std::shared_ptr<Connection> ConnectionOf(PipeEnd& e, DWORD* error) {
    std::lock_guard<std::mutex> g(g_lock);
    if (e.state != PipeEnd::State::Connected || !e.conn) {
        *error = UnconnectedError(e.state);
        return nullptr;
    }
    return e.conn;
}

// Waits until sock is ready for events, the end changes state or the request is cancelled.
// False when the wait ended for anything but sock.
bool WaitSocket(PipeEnd& e, int sock, short events, IoRequest* request, DWORD* error) {
    pollfd p[3] = {{sock, events, 0}, {e.wake, POLLIN, 0}, {-1, POLLIN, 0}};
    if (request)
        p[2].fd = request->CancelFd();
    for (;;) {
        int r = poll(p, 3, -1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            *error = ERROR_INVALID_HANDLE;
            return false;
        }
        if (p[2].revents) {
            *error = ERROR_OPERATION_ABORTED;
            return false;
        }
        if (p[0].revents)
            return true;
        if (p[1].revents) {
            Drain(e.wake);
            std::lock_guard<std::mutex> g(g_lock);
            if (e.state != PipeEnd::State::Connected) {
                *error = e.state == PipeEnd::State::Closed ? ERROR_OPERATION_ABORTED
                                                           : ERROR_PIPE_NOT_CONNECTED;
                return false;
            }
        }
    }
}

// Takes what a read returns from the inbox (readLock held); false when nothing is there to
// take yet.
bool TakeFromInbox(PipeEnd& e, char* dst, DWORD count, IoResult& result) {
    const bool messages = e.messageType && e.readMessage;
    if (messages) {
        if (e.inbox.empty())
            return false;
        auto& s = e.inbox.front();
        size_t left = s.data.size() - e.taken;
        if (!s.complete && left <= count)
            return false; // the rest of the message is on its way
        size_t k = std::min<size_t>(left, count);
        if (k)
            std::memcpy(dst, s.data.data() + e.taken, k);
        result.bytes = static_cast<DWORD>(k);
        if (k < left) {
            e.taken += k;
            result.error = ERROR_MORE_DATA;
        } else {
            e.inbox.pop_front();
            e.taken = 0;
            result.error = ERROR_SUCCESS;
        }
        return true;
    }
    // Empty messages carry nothing for a byte read.
    while (e.messageType && !e.inbox.empty() && e.inbox.front().complete &&
           e.inbox.front().data.size() == e.taken) {
        e.inbox.pop_front();
        e.taken = 0;
    }
    if (e.Available() == 0)
        return false;
    DWORD done = 0;
    while (done < count && !e.inbox.empty()) {
        auto& s = e.inbox.front();
        size_t k = std::min<size_t>(s.data.size() - e.taken, count - done);
        std::memcpy(dst + done, s.data.data() + e.taken, k);
        done += static_cast<DWORD>(k);
        e.taken += k;
        if (e.taken == s.data.size()) {
            if (!s.complete && e.messageType)
                break;
            if (!e.messageType) {
                s.data.clear();
                e.taken = 0;
                break;
            }
            e.inbox.pop_front();
            e.taken = 0;
        }
    }
    result = {ERROR_SUCCESS, done};
    return true;
}

// A read: at once when wait is false (nothing there: ERROR_NO_DATA for a no-wait end, else
// false to go on waiting).
bool ReadStep(PipeEnd& e, char* dst, DWORD count, bool wait, IoRequest* request, IoResult& result) {
    for (;;) {
        DWORD error = ERROR_SUCCESS;
        std::shared_ptr<Connection> c;
        {
            // Waits happen outside the lock, so that each waiting read can be cancelled.
            std::lock_guard<std::mutex> l(e.readLock);
            c = ConnectionOf(e, &error);
            if (!c) {
                result = {error, 0};
                return true;
            }
            e.Pull(c->fd);
            if (TakeFromInbox(e, dst, count, result))
                return true;
            if (e.eof) {
                result = {ERROR_BROKEN_PIPE, 0};
                return true;
            }
            if (e.noWait) {
                result = {ERROR_NO_DATA, 0};
                return true;
            }
        }
        if (!wait)
            return false;
        if (!WaitSocket(e, c->fd, POLLIN, request, &error)) {
            result = {error, 0};
            return true;
        }
    }
}

// Sends bytes (with the message header first on a message pipe) from offset sent on;
// returns when all went, when the socket is full and wait is false, or on an error.
// The caller holds the end's write turn.
IoResult WriteStep(PipeEnd& e, const char* src, DWORD count, size_t& sent, bool wait,
                   IoRequest* request) {
    DWORD error = ERROR_SUCCESS;
    auto c = ConnectionOf(e, &error);
    if (!c)
        return {error, 0};
    const int sock = c->fd;
    char header[4];
    std::memcpy(header, &count, 4);
    const size_t headerSize = e.messageType ? 4 : 0;
    const size_t total = headerSize + count;
    while (sent < total) {
        iovec iov[2];
        int n = 0;
        if (sent < headerSize)
            iov[n++] = {header + sent, headerSize - sent};
        size_t bodyFrom = sent > headerSize ? sent - headerSize : 0;
        if (count > bodyFrom)
            iov[n++] = {const_cast<char*>(src) + bodyFrom, count - bodyFrom};
        msghdr m{};
        m.msg_iov = iov;
        m.msg_iovlen = static_cast<size_t>(n);
        ssize_t r = sendmsg(sock, &m, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r > 0) {
            sent += static_cast<size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 && errno == EAGAIN) {
            if (!wait)
                break;
            // A message once begun is finished: a cut one would break the framing.
            IoRequest* cancel = e.messageType && sent > 0 ? nullptr : request;
            if (!WaitSocket(e, sock, POLLOUT, cancel, &error))
                return {error, static_cast<DWORD>(sent > headerSize ? sent - headerSize : 0)};
            continue;
        }
        return {ERROR_NO_DATA, static_cast<DWORD>(sent > headerSize ? sent - headerSize : 0)};
    }
    return {ERROR_SUCCESS, static_cast<DWORD>(sent > headerSize ? sent - headerSize : 0)};
}

} // namespace

void PipeEnd::Feed(const char* p, size_t n) {
    if (!messageType) {
        if (inbox.empty())
            inbox.emplace_back();
        inbox.back().data.append(p, n);
        return;
    }
    while (n > 0) {
        if (bodyLeft == 0) {
            size_t k = std::min(n, sizeof header - headerHave);
            std::memcpy(header + headerHave, p, k);
            headerHave += k;
            p += k;
            n -= k;
            if (headerHave < sizeof header)
                return;
            headerHave = 0;
            uint32_t length;
            std::memcpy(&length, header, 4);
            inbox.emplace_back();
            inbox.back().complete = length == 0;
            bodyLeft = length;
            continue;
        }
        size_t k = std::min<size_t>(n, bodyLeft);
        inbox.back().data.append(p, k);
        bodyLeft -= static_cast<uint32_t>(k);
        p += k;
        n -= k;
        if (bodyLeft == 0)
            inbox.back().complete = true;
    }
}

void PipeEnd::Pull(int sock) {
    char buf[65536];
    while (!eof) {
        ssize_t n = recv(sock, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            Feed(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        eof = true; // the other end closed (or the connection broke)
    }
}

size_t PipeEnd::Available() const {
    size_t total = 0;
    for (const auto& s : inbox)
        total += s.data.size();
    return total - taken;
}

void PipeEnd::OnLastHandleClosed() {
    CloseConnection(*this, State::Closed);
    if (!server)
        return;
    std::shared_ptr<Name> stop;
    {
        std::lock_guard<std::mutex> g(g_lock);
        auto& v = name->instances;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
        if (v.empty()) {
            Names().erase(name->key);
            stop = name;
        }
    }
    if (stop)
        StopName(stop);
}

bool IsPipeName(const char* name) {
    if (!name || std::strlen(name) < kPrefixLength)
        return false;
    for (size_t i = 0; i < kPrefixLength; ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != kPrefix[i])
            return false;
    }
    return true;
}

std::shared_ptr<PipeEnd> PipeOf(HANDLE handle) {
    DWORD saved = GetLastError();
    auto p = kernel::LookupHandleAs<PipeEnd>(handle);
    SetLastError(saved);
    return p;
}

namespace {

// Connects to the name's socket and sends the request; -1 with *error set when no server is
// there.
int Request(const std::string& key, const char* request, size_t size, DWORD* error) {
    sockaddr_un addr;
    if (!MakeAddress(SocketPath(key), addr)) {
        *error = ERROR_FILE_NOT_FOUND;
        return -1;
    }
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        *error = ERROR_TOO_MANY_OPEN_FILES;
        return -1;
    }
    if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        *error = errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
        close(s);
        return -1;
    }
    if (!SendAll(s, request, size, kAnswerMs)) {
        *error = ERROR_PIPE_BUSY;
        close(s);
        return -1;
    }
    return s;
}

// Zeroes the count a read or write reports and checks the end's access right and the buffer;
// false with the error set.
bool StartTransfer(const PipeEnd& end, DWORD right, const void* buffer, DWORD count, DWORD* done) {
    if (done)
        *done = 0;
    if (!(end.access & right))
        return Fail(ERROR_ACCESS_DENIED);
    if (!buffer && count)
        return Fail(ERROR_INVALID_PARAMETER);
    return true;
}

} // namespace

HANDLE OpenClient(const char* name, DWORD desired, DWORD flags) {
    std::string key;
    if (!PipeKey(name, key))
        return INVALID_HANDLE_VALUE;
    DWORD access = AccessOf(desired);
    char request[2] = {'C', static_cast<char>(((access & GENERIC_READ) ? 1 : 0) |
                                              ((access & GENERIC_WRITE) ? 2 : 0))};
    DWORD error = ERROR_SUCCESS;
    int s = Request(key, request, sizeof request, &error);
    if (s < 0) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    char answer[11];
    if (!ReceiveAll(s, answer, 1, kAnswerMs) || answer[0] != 'Y') {
        close(s);
        SetLastError(answer[0] == 'D' ? ERROR_ACCESS_DENIED : ERROR_PIPE_BUSY);
        return INVALID_HANDLE_VALUE;
    }
    if (!ReceiveAll(s, answer + 1, sizeof answer - 1, kAnswerMs)) {
        close(s);
        SetLastError(ERROR_PIPE_BUSY);
        return INVALID_HANDLE_VALUE;
    }
    auto e = std::make_shared<PipeEnd>();
    e->server = false;
    e->settings.type = static_cast<uint8_t>(answer[1]);
    e->settings.maxInstances = static_cast<uint8_t>(answer[2]);
    std::memcpy(&e->settings.outSize, answer + 3, 4);
    std::memcpy(&e->settings.inSize, answer + 7, 4);
    e->messageType = e->settings.type & PIPE_TYPE_MESSAGE;
    e->overlapped = flags & FILE_FLAG_OVERLAPPED;
    e->access = access;
    e->conn = std::make_shared<Connection>(s);
    e->state = PipeEnd::State::Connected;
    SetLastError(ERROR_SUCCESS);
    return kernel::NewHandle(e);
}

BOOL ReadPipe(const std::shared_ptr<PipeEnd>& end, void* buffer, DWORD count, DWORD* read,
              OVERLAPPED* ov) {
    if (!StartTransfer(*end, GENERIC_READ, buffer, count, read))
        return FALSE;
    char* dst = static_cast<char*>(buffer);
    IoResult result;
    const bool pend = ov && end->overlapped;
    if (ReadStep(*end, dst, count, !pend, nullptr, result))
        return kernel::FinishNow(ov, result, read);
    return kernel::StartPending(end, ov, [end, dst, count](IoRequest& r) {
        IoResult res;
        ReadStep(*end, dst, count, true, &r, res);
        return res;
    });
}

BOOL WritePipe(const std::shared_ptr<PipeEnd>& end, const void* buffer, DWORD count, DWORD* written,
               OVERLAPPED* ov) {
    if (!StartTransfer(*end, GENERIC_WRITE, buffer, count, written))
        return FALSE;
    const char* src = static_cast<const char*>(buffer);
    const bool pend = ov && end->overlapped;
    size_t sent = 0;
    if (!pend) {
        end->writeTurn.acquire();
        IoResult result = WriteStep(*end, src, count, sent, true, nullptr);
        end->writeTurn.release();
        return kernel::FinishNow(ov, result, written);
    }
    // Another write holds the turn: this one waits for it on its worker.
    const bool haveTurn = end->writeTurn.try_acquire();
    if (haveTurn) {
        IoResult result = WriteStep(*end, src, count, sent, false, nullptr);
        const size_t total = count + (end->messageType ? 4 : 0);
        if (result.error != ERROR_SUCCESS || sent == total) {
            end->writeTurn.release();
            return kernel::FinishNow(ov, result, written);
        }
    }
    return kernel::StartPending(end, ov, [end, src, count, sent, haveTurn](IoRequest& r) mutable {
        if (!haveTurn)
            end->writeTurn.acquire();
        IoResult result = WriteStep(*end, src, count, sent, true, &r);
        end->writeTurn.release();
        return result;
    });
}

} // namespace marvane::pipes

using namespace marvane;
using namespace marvane::pipes;

namespace {

std::shared_ptr<PipeEnd> LookupPipe(HANDLE h) {
    auto e = kernel::LookupHandleAs<PipeEnd>(h);
    if (!e)
        SetLastError(ERROR_INVALID_HANDLE);
    return e;
}

// Waits (under no lock) until the server end has a client; the error that ends the wait.
DWORD WaitForClient(PipeEnd& e, IoRequest* request) {
    pollfd p[2] = {{e.wake, POLLIN, 0}, {request ? request->CancelFd() : -1, POLLIN, 0}};
    for (;;) {
        {
            std::lock_guard<std::mutex> g(g_lock);
            if (e.state == PipeEnd::State::Connected)
                return ERROR_SUCCESS;
            if (e.state != PipeEnd::State::Listening)
                return ERROR_OPERATION_ABORTED;
        }
        int r = poll(p, 2, -1);
        if (r < 0 && errno != EINTR)
            return ERROR_INVALID_HANDLE;
        if (p[1].revents)
            return ERROR_OPERATION_ABORTED;
        if (p[0].revents)
            Drain(e.wake);
    }
}

} // namespace

extern "C" {

HANDLE WINAPI CreateNamedPipeA(LPCSTR lpName, DWORD dwOpenMode, DWORD dwPipeMode,
                               DWORD nMaxInstances, DWORD nOutBufferSize, DWORD nInBufferSize,
                               DWORD, LPSECURITY_ATTRIBUTES) {
    std::string key;
    if (!PipeKey(lpName, key))
        return INVALID_HANDLE_VALUE;
    const DWORD direction = dwOpenMode & PIPE_ACCESS_DUPLEX;
    const bool message = dwPipeMode & PIPE_TYPE_MESSAGE;
    if (direction == 0 || nMaxInstances == 0 || nMaxInstances > PIPE_UNLIMITED_INSTANCES ||
        (!message && (dwPipeMode & PIPE_READMODE_MESSAGE)) || (dwPipeMode & ~DWORD{0xF}) ||
        (dwOpenMode &
         ~DWORD{PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED |
                FILE_FLAG_WRITE_THROUGH | 0x000C0000 | 0x01000000})) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto e = std::make_shared<PipeEnd>();
    e->server = true;
    e->messageType = message;
    e->readMessage = dwPipeMode & PIPE_READMODE_MESSAGE;
    e->noWait = dwPipeMode & PIPE_NOWAIT;
    e->overlapped = dwOpenMode & FILE_FLAG_OVERLAPPED;
    e->access = ((direction & PIPE_ACCESS_INBOUND) ? GENERIC_READ : 0) |
                ((direction & PIPE_ACCESS_OUTBOUND) ? GENERIC_WRITE : 0);
    std::lock_guard<std::mutex> g(g_lock);
    auto it = Names().find(key);
    std::shared_ptr<Name> n;
    if (it != Names().end()) {
        n = it->second;
        if ((dwOpenMode & FILE_FLAG_FIRST_PIPE_INSTANCE) || n->openMode != direction) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        if (n->maxInstances != PIPE_UNLIMITED_INSTANCES && n->instances.size() >= n->maxInstances) {
            SetLastError(ERROR_PIPE_BUSY);
            return INVALID_HANDLE_VALUE;
        }
    } else {
        n = std::make_shared<Name>();
        n->key = key;
        n->path = SocketPath(key);
        n->openMode = direction;
        n->maxInstances = nMaxInstances;
        n->settings.type = message ? PIPE_TYPE_MESSAGE : 0;
        n->settings.maxInstances = static_cast<uint8_t>(nMaxInstances);
        n->settings.outSize = nOutBufferSize;
        n->settings.inSize = nInBufferSize;
        if (n->path.empty()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        if (DWORD err = Listen(*n)) {
            SetLastError(err);
            return INVALID_HANDLE_VALUE;
        }
        n->stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        n->acceptThread = std::thread(AcceptLoop, n.get());
        Names()[key] = n;
    }
    e->settings = n->settings;
    e->name = n;
    n->instances.push_back(e.get());
    ReleaseWaiters(*n);
    SetLastError(ERROR_SUCCESS);
    return kernel::NewHandle(e);
}

BOOL WINAPI ConnectNamedPipe(HANDLE hNamedPipe, LPOVERLAPPED lpOverlapped) {
    auto e = LookupPipe(hNamedPipe);
    if (!e)
        return FALSE;
    if (!e->server)
        return Fail(ERROR_INVALID_FUNCTION);
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (e->state == PipeEnd::State::Connected) {
            // A client that came and already went leaves nothing to connect to.
            char c;
            bool gone = e->conn && recv(e->conn->fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
            return Fail(gone ? ERROR_NO_DATA : ERROR_PIPE_CONNECTED);
        }
        if (e->state == PipeEnd::State::Disconnected) {
            e->state = PipeEnd::State::Listening;
            ReleaseWaiters(*e->name);
        }
        if (e->noWait)
            return Fail(ERROR_PIPE_LISTENING);
    }
    if (lpOverlapped && e->overlapped)
        return kernel::StartPending(e, lpOverlapped, [e](IoRequest& r) {
            return IoResult{WaitForClient(*e, &r), 0};
        });
    return kernel::FinishNow(lpOverlapped, {WaitForClient(*e, nullptr), 0}, nullptr);
}

BOOL WINAPI DisconnectNamedPipe(HANDLE hNamedPipe) {
    auto e = LookupPipe(hNamedPipe);
    if (!e)
        return FALSE;
    if (!e->server)
        return Fail(ERROR_INVALID_FUNCTION);
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (e->state == PipeEnd::State::Listening)
            return Fail(ERROR_PIPE_LISTENING);
    }
    CloseConnection(*e, PipeEnd::State::Disconnected);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI WaitNamedPipeA(LPCSTR lpNamedPipeName, DWORD nTimeOut) {
    std::string key;
    if (!PipeKey(lpNamedPipeName, key))
        return FALSE;
    DWORD error = ERROR_SUCCESS;
    int s = Request(key, "W", 1, &error);
    if (s < 0)
        return Fail(error);
    // The default wait of a pipe is 50 ms.
    int ms = nTimeOut == NMPWAIT_WAIT_FOREVER ? -1
             : nTimeOut == NMPWAIT_USE_DEFAULT_WAIT
                 ? 50
                 : static_cast<int>(std::min<DWORD>(nTimeOut, INT32_MAX));
    pollfd p{s, POLLIN, 0};
    int r;
    do {
        r = poll(&p, 1, ms);
    } while (r < 0 && errno == EINTR);
    char c = 0;
    bool free = r > 0 && recv(s, &c, 1, 0) == 1 && c == 'Y';
    close(s);
    if (!free)
        return Fail(r > 0 ? ERROR_FILE_NOT_FOUND : ERROR_SEM_TIMEOUT);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI PeekNamedPipe(HANDLE hNamedPipe, LPVOID lpBuffer, DWORD nBufferSize,
                          LPDWORD lpBytesRead, LPDWORD lpTotalBytesAvail,
                          LPDWORD lpBytesLeftThisMessage) {
    auto e = LookupPipe(hNamedPipe);
    if (!e)
        return FALSE;
    if (!lpBuffer && nBufferSize)
        return Fail(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> l(e->readLock);
    DWORD error = ERROR_SUCCESS;
    auto c = ConnectionOf(*e, &error);
    if (!c)
        return Fail(error);
    e->Pull(c->fd);
    const size_t avail = e->Available();
    if (avail == 0 && e->eof)
        return Fail(ERROR_BROKEN_PIPE);
    // A message pipe shows its first message only.
    DWORD copied = 0, left = 0;
    if (!e->inbox.empty()) {
        char* dst = static_cast<char*>(lpBuffer);
        size_t skip = e->taken;
        for (const auto& s : e->inbox) {
            size_t have = s.data.size() - skip;
            size_t k = std::min<size_t>(have, nBufferSize - copied);
            if (k)
                std::memcpy(dst + copied, s.data.data() + skip, k);
            copied += static_cast<DWORD>(k);
            skip = 0;
            if (e->messageType) {
                left = static_cast<DWORD>(have - k);
                break;
            }
            if (copied == nBufferSize)
                break;
        }
    }
    if (lpBytesRead)
        *lpBytesRead = copied;
    if (lpTotalBytesAvail)
        *lpTotalBytesAvail = static_cast<DWORD>(avail);
    if (lpBytesLeftThisMessage)
        *lpBytesLeftThisMessage = left;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI SetNamedPipeHandleState(HANDLE hNamedPipe, LPDWORD lpMode, LPDWORD lpMaxCollectionCount,
                                    LPDWORD lpCollectDataTimeout) {
    auto e = LookupPipe(hNamedPipe);
    if (!e)
        return FALSE;
    // Collection applies to remote clients only; a server end refuses it.
    if (e->server && (lpMaxCollectionCount || lpCollectDataTimeout))
        return Fail(ERROR_INVALID_PARAMETER);
    if (lpMode) {
        if ((*lpMode & ~DWORD{PIPE_READMODE_MESSAGE | PIPE_NOWAIT}) ||
            ((*lpMode & PIPE_READMODE_MESSAGE) && !e->messageType))
            return Fail(ERROR_INVALID_PARAMETER);
        e->readMessage = *lpMode & PIPE_READMODE_MESSAGE;
        e->noWait = *lpMode & PIPE_NOWAIT;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI GetNamedPipeInfo(HANDLE hNamedPipe, LPDWORD lpFlags, LPDWORD lpOutBufferSize,
                             LPDWORD lpInBufferSize, LPDWORD lpMaxInstances) {
    auto e = LookupPipe(hNamedPipe);
    if (!e)
        return FALSE;
    if (lpFlags)
        *lpFlags = (e->server ? PIPE_SERVER_END : PIPE_CLIENT_END) |
                   (e->messageType ? PIPE_TYPE_MESSAGE : 0);
    if (lpOutBufferSize)
        *lpOutBufferSize = e->settings.outSize;
    if (lpInBufferSize)
        *lpInBufferSize = e->settings.inSize;
    if (lpMaxInstances)
        *lpMaxInstances = e->settings.maxInstances;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

} // extern "C"
