// ReadDirectoryChangesW: the changes in a folder as FILE_NOTIFY_INFORMATION records, kept per
// folder handle from the first call on.
#include "win32/changes.h"
#include "win32/errors.h"
#include "win32/kernel/file_common.h"
#include "win32/kernel/folder_watch.h"
#include "win32/kernel/overlapped.h"
#include "win32/kernel/utf8.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace marvane;
using namespace marvane::kernel;

namespace {

constexpr DWORD kKnownFilters = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SIZE |
                                FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_LAST_ACCESS |
                                FILE_NOTIFY_CHANGE_CREATION | FILE_NOTIFY_CHANGE_SECURITY;
constexpr uint32_t kNameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr size_t kHeaderSize = offsetof(FILE_NOTIFY_INFORMATION, FileName);

// The inotify events that can make a record the filter asks for. Creation times cannot change
// here, so FILE_NOTIFY_CHANGE_CREATION alone sees nothing.
uint32_t MaskOf(DWORD filter) {
    uint32_t m = 0;
    if (filter & (FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME))
        m |= kNameEvents;
    if (filter & (FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE))
        m |= IN_MODIFY;
    if (filter & (FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SECURITY |
                  FILE_NOTIFY_CHANGE_LAST_WRITE))
        m |= IN_ATTRIB;
    if (filter & FILE_NOTIFY_CHANGE_LAST_ACCESS)
        m |= IN_ACCESS;
    return m;
}

std::wstring Wide(const std::string& path) {
    std::wstring out;
    for (size_t i = 0; i < path.size();) {
        size_t used = 1;
        char32_t c = utf8::Decode(path.data() + i, path.size() - i, &used);
        out += c == U'/' ? L'\\' : static_cast<wchar_t>(c);
        i += used;
    }
    return out;
}

size_t RecordSize(const std::wstring& name) {
    size_t n = kHeaderSize + name.size() * sizeof(WCHAR);
    return (n + 3) & ~size_t{3};
}

struct Record {
    DWORD action;
    std::wstring name;
};

class DirWatch {
public:
    DirWatch(DWORD filter, size_t capacity) : m_filter(filter), m_capacity(capacity) {
        ready = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }
    ~DirWatch() {
        m_watcher.Stop();
        if (ready >= 0)
            close(ready);
    }

    bool Start(const std::string& root, bool subtree) {
        return m_watcher.Start(root, subtree, MaskOf(m_filter),
                               [this](const std::vector<FolderWatcher::Change>& c) { Take(c); });
    }

    void Close() {
        m_watcher.Stop();
        std::lock_guard<std::mutex> g(lock);
        closed = true;
        uint64_t one = 1;
        (void)!write(ready, &one, sizeof one);
    }

    // Under lock: whether a call would return now.
    bool HasResult() const { return overflow || !records.empty() || closed; }

    // Under lock: fills the caller's buffer with the kept records and forgets them.
    IoResult Fill(void* buffer, DWORD size) {
        if (closed && records.empty() && !overflow)
            return {ERROR_OPERATION_ABORTED, 0};
        uint64_t one;
        while (read(ready, &one, sizeof one) > 0) {
        }
        if (overflow || bytes > size) {
            records.clear();
            bytes = 0;
            overflow = false;
            return {ERROR_NOTIFY_ENUM_DIR, 0};
        }
        char* out = static_cast<char*>(buffer);
        size_t at = 0;
        for (size_t i = 0; i < records.size(); ++i) {
            const Record& r = records[i];
            const size_t length = RecordSize(r.name);
            FILE_NOTIFY_INFORMATION head{};
            head.NextEntryOffset = i + 1 < records.size() ? static_cast<DWORD>(length) : 0;
            head.Action = r.action;
            head.FileNameLength = static_cast<DWORD>(r.name.size() * sizeof(WCHAR));
            std::memset(out + at, 0, length);
            std::memcpy(out + at, &head, kHeaderSize);
            std::memcpy(out + at + kHeaderSize, r.name.data(), head.FileNameLength);
            at += length;
        }
        records.clear();
        bytes = 0;
        return {ERROR_SUCCESS, static_cast<DWORD>(at)};
    }

    std::mutex lock;
    int ready = -1; // readable while records wait
    std::vector<Record> records;
    size_t bytes = 0;
    bool overflow = false;
    bool closed = false;

private:
    bool Wants(uint32_t mask) const {
        if (mask & kNameEvents)
            return m_filter &
                   ((mask & IN_ISDIR) ? FILE_NOTIFY_CHANGE_DIR_NAME : FILE_NOTIFY_CHANGE_FILE_NAME);
        return (mask & MaskOf(m_filter)) != 0;
    }

    void Add(DWORD action, const std::string& path) {
        Record r{action, Wide(path)};
        // Several writes to one file in a row make one record.
        if (action == FILE_ACTION_MODIFIED && !records.empty() && records.back().action == action &&
            records.back().name == r.name)
            return;
        bytes += RecordSize(r.name);
        records.push_back(std::move(r));
        if (bytes > m_capacity) {
            overflow = true;
            records.clear();
            bytes = 0;
        }
    }

    // Runs on the watching thread.
    void Take(const std::vector<FolderWatcher::Change>& changes) {
        std::lock_guard<std::mutex> g(lock);
        std::vector<bool> paired(changes.size());
        for (size_t i = 0; i < changes.size(); ++i) {
            const auto& c = changes[i];
            if (c.mask & IN_Q_OVERFLOW) {
                overflow = true;
                records.clear();
                bytes = 0;
                continue;
            }
            if (!Wants(c.mask) || paired[i])
                continue;
            if (c.mask & IN_CREATE)
                Add(FILE_ACTION_ADDED, c.path);
            else if (c.mask & IN_DELETE)
                Add(FILE_ACTION_REMOVED, c.path);
            else if (c.mask & IN_MOVED_FROM) {
                // A rename inside the watched tree shows both names; a move out is a removal.
                size_t to = i + 1;
                while (to < changes.size() &&
                       !((changes[to].mask & IN_MOVED_TO) && changes[to].cookie == c.cookie))
                    ++to;
                if (to < changes.size()) {
                    paired[to] = true;
                    Add(FILE_ACTION_RENAMED_OLD_NAME, c.path);
                    Add(FILE_ACTION_RENAMED_NEW_NAME, changes[to].path);
                } else {
                    Add(FILE_ACTION_REMOVED, c.path);
                }
            } else if (c.mask & IN_MOVED_TO)
                Add(FILE_ACTION_ADDED, c.path);
            else
                Add(FILE_ACTION_MODIFIED, c.path);
        }
        if (overflow || !records.empty()) {
            uint64_t one = 1;
            (void)!write(ready, &one, sizeof one);
        }
    }

    const DWORD m_filter;
    const size_t m_capacity;
    FolderWatcher m_watcher;
};

std::mutex g_watchesLock;
std::map<const KernelObject*, std::shared_ptr<DirWatch>>& Watches() {
    static auto* map = new std::map<const KernelObject*, std::shared_ptr<DirWatch>>;
    return *map;
}

void OnFolderClosed(const KernelObject* object) {
    std::shared_ptr<DirWatch> w;
    {
        std::lock_guard<std::mutex> g(g_watchesLock);
        auto it = Watches().find(object);
        if (it == Watches().end())
            return;
        w = it->second;
        Watches().erase(it);
    }
    w->Close();
}

// Waits for the watch's next result and fills the buffer with it.
IoResult WaitAndFill(DirWatch& w, void* buffer, DWORD size, IoRequest* request) {
    pollfd p[2] = {{w.ready, POLLIN, 0}, {request ? request->CancelFd() : -1, POLLIN, 0}};
    for (;;) {
        {
            std::lock_guard<std::mutex> g(w.lock);
            if (w.HasResult())
                return w.Fill(buffer, size);
        }
        int r = poll(p, 2, -1);
        if (r < 0 && errno != EINTR)
            return {ERROR_INVALID_HANDLE, 0};
        if (p[1].revents)
            return {ERROR_OPERATION_ABORTED, 0};
    }
}

} // namespace

extern "C" {

BOOL WINAPI ReadDirectoryChangesW(HANDLE hDirectory, LPVOID lpBuffer, DWORD nBufferLength,
                                  BOOL bWatchSubtree, DWORD dwNotifyFilter, LPDWORD lpBytesReturned,
                                  LPOVERLAPPED lpOverlapped,
                                  LPOVERLAPPED_COMPLETION_ROUTINE lpCompletionRoutine) {
    auto object = LookupHandle(hDirectory);
    int fd = files::DescriptorOf(hDirectory);
    if (!object || fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || dwNotifyFilter == 0 ||
        (dwNotifyFilter & ~kKnownFilters) || (!lpBuffer && nBufferLength)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (lpCompletionRoutine) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (lpBytesReturned)
        *lpBytesReturned = 0;
    std::shared_ptr<DirWatch> w;
    {
        static const bool listening = (AddCloseListener(OnFolderClosed), true);
        (void)listening;
        std::lock_guard<std::mutex> g(g_watchesLock);
        auto& slot = Watches()[object.get()];
        if (!slot) {
            // The folder's present name: it may have been renamed since it was opened.
            char path[PATH_MAX];
            std::string link = "/proc/self/fd/" + std::to_string(fd);
            ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
            auto watch = std::make_shared<DirWatch>(dwNotifyFilter, nBufferLength);
            if (n <= 0 ||
                !watch->Start(std::string(path, static_cast<size_t>(n)), bWatchSubtree != FALSE)) {
                Watches().erase(object.get());
                SetLastError(errno == ENOSPC || errno == EMFILE ? ERROR_TOO_MANY_OPEN_FILES
                                                                : ERROR_ACCESS_DENIED);
                return FALSE;
            }
            slot = watch;
        }
        w = slot;
    }
    if (lpOverlapped) {
        {
            std::lock_guard<std::mutex> g(w->lock);
            if (w->HasResult())
                return FinishNow(lpOverlapped, w->Fill(lpBuffer, nBufferLength), lpBytesReturned);
        }
        return StartPending(object, lpOverlapped, [w, lpBuffer, nBufferLength](IoRequest& r) {
            return WaitAndFill(*w, lpBuffer, nBufferLength, &r);
        });
    }
    IoResult result = WaitAndFill(*w, lpBuffer, nBufferLength, nullptr);
    if (lpBytesReturned)
        *lpBytesReturned = result.bytes;
    SetLastError(result.error);
    return result.error == ERROR_SUCCESS || result.error == ERROR_NOTIFY_ENUM_DIR;
}

} // extern "C"
