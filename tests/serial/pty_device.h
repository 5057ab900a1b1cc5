#pragma once
// A simulated serial device: the master side of a pseudo-terminal pair, whose slave side the
// code under test opens as a port. The device can run in a thread of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace serial_test {

class Pty {
public:
    Pty() {
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            throw std::runtime_error("posix_openpt failed");
        char name[128];
        if (ptsname_r(m_master, name, sizeof name) != 0)
            throw std::runtime_error("ptsname failed");
        m_path = name;
    }
    ~Pty() { HangUp(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    int master() const { return m_master; }
    const std::string& path() const { return m_path; }

    // Sends bytes to the port (blocking until the pseudo-terminal took them all).
    bool Write(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    // Reads what the port sent: up to n bytes, waiting at most timeoutMs for them in all.
    std::string Read(size_t n, int timeoutMs) {
        std::string out;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (out.size() < n) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            end - std::chrono::steady_clock::now())
                            .count();
            if (left <= 0)
                break;
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0)
                continue;
            char buf[4096];
            ssize_t r = ::read(m_master, buf, std::min(sizeof buf, n - out.size()));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            out.append(buf, static_cast<size_t>(r));
        }
        return out;
    }

    // Reads until the byte end arrives (included) or the time runs out.
    std::string ReadUntil(char end, int timeoutMs) {
        std::string out;
        auto stop = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < stop) {
            std::string c = Read(1, 20);
            out += c;
            if (!c.empty() && c[0] == end)
                break;
        }
        return out;
    }

    void HangUp() {
        if (m_master >= 0) {
            ::close(m_master);
            m_master = -1;
        }
    }

private:
    int m_master = -1;
    std::string m_path;
};

// Runs fn on a thread of its own; joins it on destruction.
class Device {
public:
    explicit Device(std::function<void()> fn) : m_thread(std::move(fn)) {}
    ~Device() {
        if (m_thread.joinable())
            m_thread.join();
    }
    void Join() { m_thread.join(); }

private:
    std::thread m_thread;
};

inline long long MsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 t)
        .count();
}

} // namespace serial_test
