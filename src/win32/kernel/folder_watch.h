#pragma once
// Watching a folder (and, when asked, the folders below it) with inotify on a thread of its own.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace marvane::kernel {

class FolderWatcher {
public:
    struct Change {
        uint32_t mask = 0;   // inotify event bits (IN_ISDIR for a folder, IN_Q_OVERFLOW: lost)
        uint32_t cookie = 0; // pairs IN_MOVED_FROM with its IN_MOVED_TO
        std::string path;    // below the watched folder, '/' between names
    };
    // Called on the watching thread with each batch of changes.
    using Sink = std::function<void(const std::vector<Change>&)>;

    ~FolderWatcher() { Stop(); }
    // Starts watching root for the inotify events of mask; false (errno set) when it cannot.
    // Entries found in a folder made inside a watched subtree are told as IN_CREATE, since
    // they may have come before its watch.
    bool Start(const std::string& root, bool subtree, uint32_t mask, Sink sink);
    // Ends the watching thread; the sink is not called after it returns.
    void Stop();

private:
    bool Add(const std::string& dir, bool top);
    void Scan(const std::string& dir, std::vector<Change>& out);
    void Run();

    std::string m_root;
    bool m_subtree = false;
    uint32_t m_mask = 0;
    Sink m_sink;
    int m_fd = -1, m_stop = -1;
    std::map<int, std::string> m_dirs; // used by the watching thread once it runs
    std::thread m_thread;
};

} // namespace marvane::kernel
