// Folder change notifications over inotify.
#include "win32/changes.h"
#include "win32/errors.h"
#include "win32/kernel/file_common.h"
#include "win32/kernel/sync_objects.h"

#include <cerrno>
#include <dirent.h>
#include <map>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace marvane;
using namespace marvane::kernel;

namespace {

uint32_t MaskOf(DWORD filter) {
    uint32_t m = 0;
    if (filter &
        (FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_CREATION))
        m |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
    if (filter & (FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SECURITY))
        m |= IN_ATTRIB;
    if (filter & (FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE))
        m |= IN_MODIFY | IN_CLOSE_WRITE;
    if (filter & FILE_NOTIFY_CHANGE_LAST_ACCESS)
        m |= IN_ACCESS;
    return m;
}

class ChangeWatch final : public Waitable {
public:
    ~ChangeWatch() override { Stop(); }
    bool IsReady(DWORD) const override { return signalled; }
    bool Acquire(DWORD) override { return false; } // stays signalled until re-armed
    void OnLastHandleClosed() override { Stop(); }

    bool Start(const std::string& root, bool subtree, DWORD filter) {
        m_filter = filter;
        m_subtree = subtree;
        m_mask = MaskOf(filter);
        m_fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        m_stop = eventfd(0, EFD_CLOEXEC);
        if (m_fd < 0 || m_stop < 0)
            return false;
        if (!Add(root, true))
            return false;
        m_thread = std::thread([this] { Run(); });
        return true;
    }

    bool signalled = false; // under Sync().lock

private:
    bool Add(const std::string& dir, bool top) {
        uint32_t mask = m_mask | (m_subtree ? IN_CREATE | IN_MOVED_TO : 0) | IN_ONLYDIR;
        int wd = inotify_add_watch(m_fd, dir.c_str(), mask);
        if (wd < 0)
            return !top;
        m_dirs[wd] = dir;
        if (!m_subtree)
            return true;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string n = e->d_name;
                if (n == "." || n == "..")
                    continue;
                std::string child = dir + "/" + n;
                struct stat st;
                if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                    Add(child, false);
            }
            closedir(d);
        }
        return true;
    }

    static bool HasEntries(const std::string& dir) {
        DIR* d = opendir(dir.c_str());
        if (!d)
            return false;
        bool any = false;
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                any = true;
        closedir(d);
        return any;
    }

    // Whether an event is one the filter asked for.
    bool Wanted(const inotify_event& e) const {
        bool dir = e.mask & IN_ISDIR;
        if (e.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) {
            if (m_filter & FILE_NOTIFY_CHANGE_CREATION)
                return true;
            return dir ? (m_filter & FILE_NOTIFY_CHANGE_DIR_NAME)
                       : (m_filter & FILE_NOTIFY_CHANGE_FILE_NAME);
        }
        return (e.mask & m_mask) != 0;
    }

    void Run() {
        alignas(inotify_event) char buf[8192];
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stop, POLLIN, 0}};
        for (;;) {
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents)
                return;
            ssize_t n = read(m_fd, buf, sizeof buf);
            if (n <= 0)
                continue;
            bool hit = false;
            for (char* p = buf; p < buf + n;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                p += sizeof(inotify_event) + e->len;
                if (m_subtree && (e->mask & IN_ISDIR) && (e->mask & (IN_CREATE | IN_MOVED_TO)) &&
                    e->len) {
                    auto it = m_dirs.find(e->wd);
                    if (it != m_dirs.end()) {
                        std::string made = it->second + "/" + e->name;
                        Add(made, false);
                        // Names made in it before its watch existed are changes too.
                        if ((m_filter &
                             (FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                              FILE_NOTIFY_CHANGE_CREATION)) &&
                            HasEntries(made))
                            hit = true;
                    }
                }
                if (Wanted(*e))
                    hit = true;
            }
            if (hit) {
                {
                    std::lock_guard<std::mutex> g(Sync().lock);
                    signalled = true;
                }
                Sync().changed.notify_all();
            }
        }
    }

    void Stop() {
        if (m_thread.joinable()) {
            uint64_t one = 1;
            (void)!write(m_stop, &one, sizeof one);
            if (m_thread.get_id() == std::this_thread::get_id())
                m_thread.detach();
            else
                m_thread.join();
        }
        if (m_fd >= 0)
            close(m_fd);
        if (m_stop >= 0)
            close(m_stop);
        m_fd = m_stop = -1;
    }

    DWORD m_filter = 0;
    bool m_subtree = false;
    uint32_t m_mask = 0;
    int m_fd = -1, m_stop = -1;
    std::map<int, std::string> m_dirs; // used by the watching thread once it runs
    std::thread m_thread;
};

} // namespace

extern "C" {

MARVANE_API HANDLE WINAPI FindFirstChangeNotificationA(LPCSTR lpPathName, BOOL bWatchSubtree,
                                                       DWORD dwNotifyFilter) {
    if (!dwNotifyFilter || (dwNotifyFilter & ~0x17Fu)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string native;
    if (!files::Native(lpPathName, native))
        return INVALID_HANDLE_VALUE;
    struct stat st;
    if (stat(native.c_str(), &st) != 0) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (!S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return INVALID_HANDLE_VALUE;
    }
    auto w = std::make_shared<ChangeWatch>();
    if (!w->Start(native, bWatchSubtree != FALSE, dwNotifyFilter)) {
        SetLastError(errno == ENOSPC || errno == EMFILE ? ERROR_TOO_MANY_OPEN_FILES
                                                        : ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return NewHandle(w);
}

MARVANE_API BOOL WINAPI FindNextChangeNotification(HANDLE hChangeHandle) {
    auto w = LookupHandleAs<ChangeWatch>(hChangeHandle);
    if (!w) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(Sync().lock);
    w->signalled = false;
    return TRUE;
}

MARVANE_API BOOL WINAPI FindCloseChangeNotification(HANDLE hChangeHandle) {
    if (!LookupHandleAs<ChangeWatch>(hChangeHandle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(hChangeHandle);
}

MARVANE_API DWORD WINAPI WaitForSingleObjectEx(HANDLE hHandle, DWORD dwMilliseconds, BOOL) {
    return WaitForSingleObject(hHandle, dwMilliseconds);
}

} // extern "C"
