// Folder change notifications over inotify.
#include "win32/changes.h"
#include "win32/errors.h"
#include "win32/kernel/file_common.h"
#include "win32/kernel/folder_watch.h"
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
    ~ChangeWatch() override { m_watcher.Stop(); }
    bool IsReady(DWORD) const override { return signalled; }
    bool Acquire(DWORD) override { return false; } // stays signalled until re-armed
    void OnLastHandleClosed() override { m_watcher.Stop(); }

    bool Start(const std::string& root, bool subtree, DWORD filter) {
        m_filter = filter;
        m_mask = MaskOf(filter);
        return m_watcher.Start(root, subtree, m_mask,
                               [this](const std::vector<FolderWatcher::Change>& changes) {
                                   for (const auto& c : changes)
                                       if (Wanted(c.mask)) {
                                           Signal();
                                           return;
                                       }
                               });
    }

    bool signalled = false; // under Sync().lock

private:
    void Signal() {
        {
            std::lock_guard<std::mutex> g(Sync().lock);
            signalled = true;
        }
        Sync().changed.notify_all();
    }

    // Whether an event is one the filter asked for.
    bool Wanted(uint32_t mask) const {
        bool dir = mask & IN_ISDIR;
        if (mask & IN_Q_OVERFLOW)
            return true;
        if (mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) {
            if (m_filter & FILE_NOTIFY_CHANGE_CREATION)
                return true;
            return dir ? (m_filter & FILE_NOTIFY_CHANGE_DIR_NAME)
                       : (m_filter & FILE_NOTIFY_CHANGE_FILE_NAME);
        }
        return (mask & m_mask) != 0;
    }

    DWORD m_filter = 0;
    uint32_t m_mask = 0;
    FolderWatcher m_watcher;
};

// Passes each entry of a folder but "." and ".." to f, as its path and whether it is a folder.
template <class F> void EachEntry(const std::string& dir, F f) {
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..")
            continue;
        std::string child = dir + "/" + n;
        struct stat st;
        f(child, lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    }
    closedir(d);
}

} // namespace

namespace marvane::kernel {

bool FolderWatcher::Start(const std::string& root, bool subtree, uint32_t mask, Sink sink) {
    m_root = root;
    while (m_root.size() > 1 && m_root.back() == '/')
        m_root.pop_back();
    m_subtree = subtree;
    m_mask = mask;
    m_sink = std::move(sink);
    m_fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    m_stop = eventfd(0, EFD_CLOEXEC);
    if (m_fd < 0 || m_stop < 0)
        return false;
    if (!Add(m_root, true))
        return false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

bool FolderWatcher::Add(const std::string& dir, bool top) {
    uint32_t mask = m_mask | (m_subtree ? IN_CREATE | IN_MOVED_TO : 0) | IN_ONLYDIR;
    int wd = inotify_add_watch(m_fd, dir.c_str(), mask);
    if (wd < 0)
        return !top;
    m_dirs[wd] = dir; // a folder moved within the tree keeps its watch under its new name
    if (!m_subtree)
        return true;
    EachEntry(dir, [this](const std::string& child, bool isDir) {
        if (isDir)
            Add(child, false);
    });
    return true;
}

// The entries of a folder just made, as creations (its folders' entries too).
void FolderWatcher::Scan(const std::string& dir, std::vector<Change>& out) {
    EachEntry(dir, [&](const std::string& child, bool isDir) {
        out.push_back({IN_CREATE | (isDir ? IN_ISDIR : 0u), 0, child.substr(m_root.size() + 1)});
        if (isDir)
            Scan(child, out);
    });
}

void FolderWatcher::Run() {
    alignas(inotify_event) char buf[8192];
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stop, POLLIN, 0}};
    std::vector<Change> changes;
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
        changes.clear();
        for (char* p = buf; p < buf + n;) {
            auto* e = reinterpret_cast<inotify_event*>(p);
            p += sizeof(inotify_event) + e->len;
            if (e->mask & IN_IGNORED) {
                m_dirs.erase(e->wd);
                continue;
            }
            if (e->mask & IN_Q_OVERFLOW) {
                changes.push_back({IN_Q_OVERFLOW, 0, {}});
                continue;
            }
            auto it = m_dirs.find(e->wd);
            if (it == m_dirs.end() || !e->len)
                continue;
            std::string full = it->second + "/" + e->name;
            if (e->mask & m_mask)
                changes.push_back({e->mask, e->cookie, full.substr(m_root.size() + 1)});
            if (m_subtree && (e->mask & IN_ISDIR) && (e->mask & (IN_CREATE | IN_MOVED_TO))) {
                Add(full, false);
                if (e->mask & IN_CREATE)
                    Scan(full, changes);
            }
        }
        if (!changes.empty())
            m_sink(changes);
    }
}

void FolderWatcher::Stop() {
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

} // namespace marvane::kernel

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
