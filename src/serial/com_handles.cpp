// Holder counts of the port handles that copies of CCom share.
#include "serial/com_handles.h"

#include "win32/kernel.h"

#include <mutex>
#include <unordered_map>

namespace marvane::com {
namespace {

struct Holders {
    std::mutex lock;
    std::unordered_map<HANDLE, int> counts;
};

Holders& Table() {
    static Holders* table = new Holders; // outlives objects destroyed at exit
    return *table;
}

} // namespace

void Adopt(HANDLE h) {
    Holders& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    t.counts[h] = 1;
}

void Retain(HANDLE h) {
    Holders& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.counts.find(h);
    if (it != t.counts.end())
        ++it->second;
}

void Release(HANDLE h) {
    Holders& t = Table();
    {
        std::lock_guard<std::mutex> g(t.lock);
        auto it = t.counts.find(h);
        if (it != t.counts.end() && --it->second > 0)
            return;
        if (it != t.counts.end())
            t.counts.erase(it);
    }
    CloseHandle(h);
}

} // namespace marvane::com
