// Mutex names shared between processes.
//
// Each name is a file in the per-user runtime folder ($XDG_RUNTIME_DIR/marvane, else
// /tmp/marvane-<uid>). Every process that has the name open holds a shared flock on that file;
// the kernel drops the lock when the process ends in any way, crashes included. Whether another
// process holds the name is learnt by trying an exclusive lock without waiting. The folder's
// ".guard" file serialises claims and releases, so two processes never both see a name as new.
#include "win32/kernel/sync_objects.h"

#include "win32/errors.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marvane::kernel {
namespace {

int Flock(int fd, int op) {
    int r;
    do {
        r = flock(fd, op);
    } while (r != 0 && errno == EINTR);
    return r;
}

bool UsableFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 022) == 0;
}

// The folder, or empty when neither place is a private folder of this user.
std::string RuntimeFolder() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && xdg[0] == '/') {
        std::string p = std::string(xdg) + "/marvane";
        if (UsableFolder(p))
            return p;
    }
    std::string p = "/tmp/marvane-" + std::to_string(geteuid());
    return UsableFolder(p) ? p : std::string();
}

// A file name for any mutex name: safe bytes kept, others as %XX; long names end in a hash.
std::string FileNameFor(const std::string& name) {
    std::string out = "mutex.";
    for (unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.') {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    if (out.size() > 200) {
        uint64_t h = 1469598103934665603ull;
        for (unsigned char c : name)
            h = (h ^ c) * 1099511628211ull;
        char buf[20];
        std::snprintf(buf, sizeof buf, "~%016llx", static_cast<unsigned long long>(h));
        out = out.substr(0, 160) + buf;
    }
    return out;
}

class Guard {
public:
    explicit Guard(const std::string& folder) {
        m_fd = open((folder + "/.guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd >= 0 && Flock(m_fd, LOCK_EX) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~Guard() {
        if (m_fd >= 0)
            close(m_fd); // drops the lock
    }
    bool ok() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

DWORD ErrorFromErrno(int e) {
    switch (e) {
    case EACCES:
    case EPERM:
    case ELOOP:
        return ERROR_ACCESS_DENIED;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    default:
        return ERROR_GEN_FAILURE;
    }
}

} // namespace

std::string UserRuntimeFolder() {
    return RuntimeFolder();
}

std::unique_ptr<NamedMutexFile> NamedMutexFile::Claim(const std::string& name, bool create,
                                                      bool* existed, DWORD* error) {
    *existed = false;
    std::string folder = RuntimeFolder();
    if (folder.empty()) {
        *error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    Guard guard(folder);
    if (!guard.ok()) {
        *error = ErrorFromErrno(errno);
        return nullptr;
    }
    std::string path = folder + "/" + FileNameFor(name);
    int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
    int fd = open(path.c_str(), flags, 0600);
    if (fd < 0) {
        *error = ErrorFromErrno(errno);
        return nullptr;
    }
    if (Flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // No other process holds the name.
        if (!create) {
            unlink(path.c_str());
            close(fd);
            *error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
    } else if (errno == EWOULDBLOCK) {
        *existed = true;
    } else {
        *error = ErrorFromErrno(errno);
        close(fd);
        return nullptr;
    }
    // Every holder keeps a shared lock; claims and releases happen under the guard, so the
    // change from exclusive to shared is never observed half-way.
    if (Flock(fd, LOCK_SH) != 0) {
        *error = ErrorFromErrno(errno);
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<NamedMutexFile>(new NamedMutexFile(fd, std::move(path)));
}

NamedMutexFile::~NamedMutexFile() {
    std::string folder = m_path.substr(0, m_path.rfind('/'));
    Guard guard(folder);
    // The last holder removes the file; the exclusive try fails while another process holds it.
    if (guard.ok() && Flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        unlink(m_path.c_str());
    close(m_fd);
}

} // namespace marvane::kernel
