// Round trips of framed requests, of requests with an expected reply length, and block sends over
// a pseudo-terminal: CCom against the same exchange written directly with termios and poll. Also
// the processor time that a reception waiting for a silent device takes.
#include "CCom.h"
#include "ratios.h"
#include "win32/windows.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// What the simulated device does with what it receives.
enum class Mode { Drain, EchoFrames, EchoAll };

// The device: the master side of a pseudo-terminal, run by a thread that echoes every frame
// "[...]" it receives, echoes every byte, or drains whatever comes.
class Device {
public:
    // true selects EchoFrames and false selects Drain; EchoAll can be had only through the Mode
    // constructor.
    explicit Device(bool echo) : Device(echo ? Mode::EchoFrames : Mode::Drain) {}
    // grantpt and unlockpt must come before anyone opens the path, and the thread starts last
    // because Run uses m_master at once.
    explicit Device(Mode mode) {
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        grantpt(m_master);
        unlockpt(m_master);
        char name[128];
        ptsname_r(m_master, name, sizeof name);
        m_path = name;
        // Raw mode turns off echo, line buffering and newline translation, so the bytes cross the
        // terminal unchanged and a reply is available without waiting for an end of line.
        termios t;
        tcgetattr(m_master, &t);
        cfmakeraw(&t);
        tcsetattr(m_master, TCSANOW, &t);
        m_thread = std::thread([this, mode] { Run(mode); });
    }
    // The order matters: Run reads m_master until it sees m_stop, so the descriptor may be closed
    // only after the join. The benchmarks declare the device before their port object, so that
    // object is destroyed first.
    ~Device() {
        m_stop = true;
        m_thread.join();
        close(m_master);
    }
    const std::string& path() const { return m_path; }

private:
    void Run(Mode mode) {
        std::string pending;
        char buf[65536];
        while (!m_stop) {
            pollfd p{m_master, POLLIN, 0};
            // The 20 ms limit lets an idle thread look at m_stop again, which bounds how long the
            // destructor waits in join.
            if (poll(&p, 1, 20) <= 0)
                continue;
            ssize_t n = read(m_master, buf, sizeof buf);
            if (n <= 0) {
                // With the other side closed, poll reports a hang-up immediately instead of
                // waiting, so without this pause the loop would spin on a core and disturb the
                // timings.
                if (n < 0 && errno == EIO) // no port open on the other side yet
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            if (mode == Mode::Drain)
                continue;
            if (mode == Mode::EchoAll) {
                WriteAll(buf, static_cast<size_t>(n));
                continue;
            }
            // A read can end in the middle of a frame, so the unfinished part stays in pending
            // until later reads bring its ']'.
            pending.append(buf, static_cast<size_t>(n));
            size_t end;
            while ((end = pending.find(']')) != std::string::npos) {
                // For "x[ab]", start is 1 and end is 4, so the four bytes "[ab]" are echoed and
                // all five are erased. For "a]b[c]", the first ']' comes before any '[': "a]" is
                // dropped without a reply, and the next pass echoes "[c]".
                size_t start = pending.find('[');
                if (start != std::string::npos && start < end)
                    WriteAll(pending.data() + start, end - start + 1);
                pending.erase(0, end + 1);
            }
        }
    }
    // Loops because write may accept only part of the block. An error abandons the remainder
    // without a report, and the benchmark then notices it as a missing or short reply.
    void WriteAll(const char* p, size_t n) {
        while (n > 0) {
            ssize_t w = write(m_master, p, n);
            if (w <= 0)
                return;
            p += w;
            n -= static_cast<size_t>(w);
        }
    }

    int m_master = -1;
    std::string m_path;
    // Atomic because the destructor sets it in one thread while Run reads it in another.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Lower-case letters only, repeating after 26 bytes, so a payload can never contain the '[' or ']'
// that delimit frames.
std::vector<char> Payload(size_t n) {
    std::vector<char> p(n);
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<char>('a' + i % 26);
    return p;
}

// Times one framed request and its echo per iteration. Opening the port, defining the frame marks
// and allocating the buffers stay outside the timed loop; any failure stops the benchmark with an
// error instead of yielding a misleading time.
void BM_CComRoundTrip(benchmark::State& state) {
    Device device(true);
    const size_t size = static_cast<size_t>(state.range(0));
    CCom com(device.path().c_str(), 115200, 8, NOPARITY, ONESTOPBIT);
    if (com.Donne_ErrCom() != CCom::ErrCom_Ok) {
        state.SkipWithError("port did not open");
        return;
    }
    com.DefinitionTrame('[', ']', 0);
    std::vector<char> payload = Payload(size);
    // The payload fills only size bytes of the request; the spare room leaves space for the frame
    // marks, which the caller does not write itself.
    std::vector<char> request(size + 8), reply(size + 64);
    for (auto _ : state) {
        // The request and its length are handed over as modifiable, so both are set afresh for
        // each exchange. A 16-byte payload must come back as 18 bytes, the two marks included.
        std::memcpy(request.data(), payload.data(), size);
        unsigned int len = static_cast<unsigned int>(size), got = 0;
        if (com.EmissionReceptionTramesReperees(
                request.data(), &len, static_cast<unsigned int>(request.size()), reply.data(),
                static_cast<unsigned int>(reply.size()), &got, 2000) != CCom::ErrCom_Ok ||
            got != size + 2) {
            state.SkipWithError("exchange failed");
            return;
        }
        benchmark::DoNotOptimize(reply.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// The baseline: the same framed exchange on a raw terminal, reading in bulk with poll.
void BM_TermiosRoundTrip(benchmark::State& state) {
    Device device(true);
    const size_t size = static_cast<size_t>(state.range(0));
    // Non-blocking, so that a full or empty terminal makes write or read return at once and all
    // waiting happens in poll, under its time limit.
    int fd = open(device.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios t;
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    cfsetspeed(&t, B115200);
    tcsetattr(fd, TCSANOW, &t);
    std::vector<char> payload = Payload(size);
    std::vector<char> request(size + 2), reply(size + 64);
    for (auto _ : state) {
        request[0] = '[';
        std::memcpy(request.data() + 1, payload.data(), size);
        request[size + 1] = ']';
        size_t sent = 0;
        // A write may take only part of the frame. When it takes nothing, poll waits for room and
        // the loop simply tries again, whatever poll returned.
        while (sent < request.size()) {
            ssize_t w = write(fd, request.data() + sent, request.size() - sent);
            if (w > 0)
                sent += static_cast<size_t>(w);
            else {
                pollfd p{fd, POLLOUT, 0};
                poll(&p, 1, 2000);
            }
        }
        size_t got = 0;
        bool done = false;
        while (!done) {
            pollfd p{fd, POLLIN, 0};
            // The same 2000 ms limit as the CCom call. The descriptor has no owning object, so
            // this early exit has to close it.
            if (poll(&p, 1, 2000) <= 0) {
                state.SkipWithError("no reply");
                close(fd);
                return;
            }
            ssize_t r = read(fd, reply.data() + got, reply.size() - got);
            if (r > 0) {
                // Only the newly read bytes are searched, as earlier ones held no ']'. The payload
                // has none either, so the first one found is the end of the frame.
                done = std::memchr(reply.data() + got, ']', static_cast<size_t>(r)) != nullptr;
                got += static_cast<size_t>(r);
            }
        }
        benchmark::DoNotOptimize(reply.data());
    }
    close(fd);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// The draining device keeps making room in the terminal, so sends can go on indefinitely without
// any reply to wait for.
void BM_CComEmission(benchmark::State& state) {
    Device device(false);
    CCom com(device.path().c_str(), 115200, 8, NOPARITY, ONESTOPBIT);
    if (com.Donne_ErrCom() != CCom::ErrCom_Ok) {
        state.SkipWithError("port did not open");
        return;
    }
    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<char> block = Payload(size);
    for (auto _ : state) {
        if (com.Emission(block.data(), static_cast<unsigned int>(size)) != CCom::ErrCom_Ok) {
            state.SkipWithError("send failed");
            return;
        }
    }
    // Counts payload bytes, so the table shows a throughput that can be compared between the
    // 64-byte and 65536-byte blocks.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// An iteration ends once the terminal has accepted the whole block, not when the device has read
// it; waiting for room in a full terminal is part of the measured time.
void BM_TermiosWrite(benchmark::State& state) {
    Device device(false);
    int fd = open(device.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios t;
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<char> block = Payload(size);
    for (auto _ : state) {
        size_t sent = 0;
        while (sent < size) {
            ssize_t w = write(fd, block.data() + sent, size - sent);
            if (w > 0)
                sent += static_cast<size_t>(w);
            else {
                pollfd p{fd, POLLOUT, 0};
                poll(&p, 1, 2000);
            }
        }
    }
    close(fd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// EmissionReception with the reply's length given, against a device that echoes every byte.
void BM_CComExpected(benchmark::State& state) {
    Device device(Mode::EchoAll);
    const size_t size = static_cast<size_t>(state.range(0));
    CCom com(device.path().c_str(), 115200, 8, NOPARITY, ONESTOPBIT);
    if (com.Donne_ErrCom() != CCom::ErrCom_Ok) {
        state.SkipWithError("port did not open");
        return;
    }
    std::vector<char> request = Payload(size), reply(size + 64);
    for (auto _ : state) {
        // got works both ways: it carries the expected length in and the received count out, so it
        // must be reset before every call.
        unsigned int got = static_cast<unsigned int>(size);
        if (com.EmissionReception(request.data(), static_cast<unsigned int>(size), reply.data(),
                                  static_cast<unsigned int>(reply.size()), &got,
                                  2000) != CCom::ErrCom_Ok ||
            got != size) {
            state.SkipWithError("exchange failed");
            return;
        }
        benchmark::DoNotOptimize(reply.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// The baseline: write the request, then poll and read until as many bytes came back.
void BM_TermiosExpected(benchmark::State& state) {
    Device device(Mode::EchoAll);
    const size_t size = static_cast<size_t>(state.range(0));
    int fd = open(device.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios t;
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    cfsetspeed(&t, B115200);
    tcsetattr(fd, TCSANOW, &t);
    std::vector<char> request = Payload(size), reply(size + 64);
    for (auto _ : state) {
        size_t sent = 0;
        while (sent < size) {
            ssize_t w = write(fd, request.data() + sent, size - sent);
            if (w > 0)
                sent += static_cast<size_t>(w);
            else {
                pollfd p{fd, POLLOUT, 0};
                poll(&p, 1, 2000);
            }
        }
        size_t got = 0;
        // There are no frame marks here, so the byte count alone ends the reply. Each read asks
        // for no more than what is still missing: after 10 of 16 bytes, at most 6.
        while (got < size) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 2000) <= 0) {
                state.SkipWithError("no reply");
                close(fd);
                return;
            }
            ssize_t r = read(fd, reply.data() + got, size - got);
            if (r > 0)
                got += static_cast<size_t>(r);
        }
        benchmark::DoNotOptimize(reply.data());
    }
    close(fd);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// This clock covers the calling thread alone, so the device thread's work does not enter
// cpu_share.
double ThreadCpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The monotonic clock has an arbitrary origin and does not jump when the system time is set, so
// only differences between two readings have a meaning.
double WallSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A frame reception waiting 1 s for a device that never answers: cpu_share is the calling
// thread's processor time over the wall time.
void BM_CComSilentWait(benchmark::State& state) {
    Device device(Mode::Drain);
    CCom com(device.path().c_str(), 115200, 8, NOPARITY, ONESTOPBIT);
    if (com.Donne_ErrCom() != CCom::ErrCom_Ok) {
        state.SkipWithError("port did not open");
        return;
    }
    com.DefinitionTrame('[', ']', 0);
    char reply[256];
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
        unsigned int got = 0;
        // Here the time-out is the expected outcome; any other result, even a received frame,
        // means the wait was not the one to be measured.
        if (com.ReceptionTrameReperee(reply, sizeof reply, &got, 1000) != CCom::ErrCom_TimeOut) {
            state.SkipWithError("expected a time-out");
            return;
        }
        cpu += ThreadCpuSeconds() - c0;
        wall += WallSeconds() - w0;
    }
    // Both sums run over all iterations: 0.003 s of processor time over 3 s of waiting gives
    // 0.001, while a busy wait would come close to 1.
    state.counters["cpu_share"] = wall > 0 ? cpu / wall : 0;
}

// Real time is used because much of an exchange is spent waiting for the device thread, which the
// benchmark thread's processor time would not show. A benchmark and its baseline need the same
// arguments and options, or their name suffixes differ and no ratio is printed.
BENCHMARK(BM_CComRoundTrip)->Arg(16)->Arg(1024)->UseRealTime();
BENCHMARK(BM_TermiosRoundTrip)->Arg(16)->Arg(1024)->UseRealTime();
BENCHMARK(BM_CComEmission)->Arg(64)->Arg(65536)->UseRealTime();
BENCHMARK(BM_TermiosWrite)->Arg(64)->Arg(65536)->UseRealTime();
BENCHMARK(BM_CComExpected)->Arg(16)->Arg(1024)->UseRealTime();
BENCHMARK(BM_TermiosExpected)->Arg(16)->Arg(1024)->UseRealTime();
// Each iteration blocks for about a second, so the count is fixed at three rather than left to the
// library's search for a suitable number.
BENCHMARK(BM_CComSilentWait)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // In each pair CCom comes first, so a ratio below 1 means it was faster than the direct calls.
    // The silent wait has no peer and appears in the table only.
    return bench_ratios::Main(argc, argv,
                              {{"BM_CComRoundTrip", "BM_TermiosRoundTrip"},
                               {"BM_CComEmission", "BM_TermiosWrite"},
                               {"BM_CComExpected", "BM_TermiosExpected"}});
}
