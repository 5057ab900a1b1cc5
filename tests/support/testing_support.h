#pragma once
// Shared helpers for the tests: temporary folders, environment overrides and child processes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace marvane_test {

// A fresh folder under the system's temporary folder, removed with its content at the end.
class TempDir {
public:
    TempDir() {
        std::string templ = (std::filesystem::temp_directory_path() / "marvane-XXXXXX").string();
        char* p = mkdtemp(templ.data());
        if (!p)
            throw std::runtime_error("mkdtemp failed");
        m_path = p;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& rel) const { return m_path + "/" + rel; }

    // Writes a file (creating its folders) and returns its full path.
    std::string Write(const std::string& rel, const std::string& content) const {
        std::filesystem::path full = std::filesystem::path(m_path) / rel;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << content;
        return full.string();
    }

private:
    std::string m_path;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Sets an environment variable for the life of the object, restoring the old value after.
class ScopedEnv {
public:
    ScopedEnv(const std::string& name, const std::string& value) : m_name(name) {
        const char* old = std::getenv(name.c_str());
        m_had = old != nullptr;
        if (old)
            m_old = old;
        setenv(name.c_str(), value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name, m_old;
    bool m_had = false;
};

// Runs fn in a forked child; returns the child's exit status (fn's result), or -signal when it
// was killed by a signal.
inline int RunInChild(const std::function<int()>& fn) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int r = 1;
        try {
            r = fn();
        } catch (...) {
            r = 99;
        }
        _exit(r);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? -WTERMSIG(status) : -1000;
}

// In a child: gives up root so that file permissions apply (user and group "nobody").
inline bool DropPrivileges() {
    if (geteuid() != 0)
        return true;
    return setgid(65534) == 0 && setuid(65534) == 0;
}

// Runs fn in a child process that runs as an unprivileged user.
inline int RunUnprivileged(const std::function<int()>& fn) {
    return RunInChild([&] { return DropPrivileges() ? fn() : 98; });
}

// Runs fn in a child process in which the folder dir is a memory file system of its own (in
// the child's own mount table) of `bytes` bytes. Needs the privilege to mount, which CI has.
inline int RunOnSmallDisk(const std::string& dir, size_t bytes, const std::function<int()>& fn) {
    return RunInChild([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr))
            return 97;
        const std::string options = "size=" + std::to_string(bytes);
        if (mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0)
            return 96;
        return fn();
    });
}

// Fills the disk that holds dir with a file of its own, so that the next write that needs
// room meets a full disk. False when nothing could be written.
inline bool FillDisk(const std::string& dir) {
    int fd = open((dir + "/.filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    static const char block[4096] = {};
    size_t total = 0;
    for (ssize_t n; (n = write(fd, block, sizeof block)) > 0;)
        total += static_cast<size_t>(n);
    for (ssize_t n; (n = write(fd, block, 1)) > 0;) // the last bytes of a partial block
        total += static_cast<size_t>(n);
    close(fd);
    return total > 0;
}

} // namespace marvane_test
