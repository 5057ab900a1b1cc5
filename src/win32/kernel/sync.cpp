// Events, mutexes and the wait functions.
#include "win32/kernel/sync_objects.h"

#include "win32/errors.h"

#include <chrono>
#include <cstring>
#include <map>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace marvane::kernel {

SyncState& Sync() {
    static SyncState* state = new SyncState; // never destroyed: threads may end during teardown
    return *state;
}

// Not cached: a child made by fork has a new id on the same thread.
DWORD CurrentThreadId() {
    return static_cast<DWORD>(syscall(SYS_gettid));
}

namespace {

// Named events and mutexes of this process share one name space, as on Windows.
struct NameTable {
    std::mutex lock;
    std::map<std::string, std::weak_ptr<Waitable>> objects;
};
NameTable& Names() {
    static NameTable* table = new NameTable;
    return *table;
}

void ForgetName(const std::string& name, const Waitable* object) {
    if (name.empty())
        return;
    NameTable& n = Names();
    std::lock_guard<std::mutex> g(n.lock);
    auto it = n.objects.find(name);
    if (it != n.objects.end()) {
        auto alive = it->second.lock();
        if (!alive || alive.get() == object)
            n.objects.erase(it);
    }
}

bool NameTooLong(LPCSTR name) {
    return name && std::strlen(name) >= MAX_PATH;
}

// The mutexes a thread owns, so that its end can abandon them.
struct OwnedMutexes {
    std::vector<std::weak_ptr<Mutex>> list;
    ~OwnedMutexes() { Abandon(); }
    void Abandon() {
        if (list.empty())
            return;
        DWORD tid = CurrentThreadId();
        {
            std::lock_guard<std::mutex> g(Sync().lock);
            for (auto& w : list) {
                if (auto m = w.lock(); m && m->owner == tid) {
                    m->owner = 0;
                    m->count = 0;
                    m->abandoned = true;
                }
            }
        }
        list.clear();
        Sync().changed.notify_all();
    }
};
thread_local OwnedMutexes t_owned;

template <class T> std::shared_ptr<T> LookupOrFail(HANDLE h) {
    auto p = LookupHandleAs<T>(h);
    if (!p)
        SetLastError(ERROR_INVALID_HANDLE);
    return p;
}

} // namespace

void Event::OnLastHandleClosed() {
    ForgetName(name, this);
}

bool Mutex::Acquire(DWORD tid) {
    bool wasAbandoned = abandoned;
    abandoned = false;
    if (owner != tid) {
        owner = tid;
        count = 0;
        // Drop entries of mutexes that are gone or no longer ours before adding this one.
        auto& l = t_owned.list;
        std::erase_if(l, [tid](const std::weak_ptr<Mutex>& w) {
            auto m = w.lock();
            return !m || m->owner != tid;
        });
        l.push_back(weak_from_this());
    }
    ++count;
    return wasAbandoned;
}

void Mutex::OnLastHandleClosed() {
    if (name.empty())
        return;
    // The claim is dropped under the name lock, so that a new mutex of this name in this
    // process cannot see our claim as another process's.
    NameTable& n = Names();
    std::lock_guard<std::mutex> g(n.lock);
    auto it = n.objects.find(name);
    if (it != n.objects.end()) {
        auto alive = it->second.lock();
        if (!alive || alive.get() == this)
            n.objects.erase(it);
    }
    file.reset();
}

void AbandonOwnedMutexes() {
    t_owned.Abandon();
}

} // namespace marvane::kernel

using namespace marvane::kernel;

namespace {

// Waits for one (waitAll false) or all of the objects; the heart of both wait functions.
DWORD WaitFor(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll, DWORD ms) {
    using Clock = std::chrono::steady_clock;
    const DWORD tid = CurrentThreadId();
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    SyncState& s = Sync();
    std::unique_lock<std::mutex> g(s.lock);

    std::vector<Event*> events(objects.size(), nullptr);
    std::vector<uint64_t> seen(objects.size(), 0);
    for (size_t i = 0; i < objects.size(); ++i) {
        events[i] = dynamic_cast<Event*>(objects[i].get());
        if (events[i]) {
            seen[i] = events[i]->pulseGen;
            ++events[i]->waiters;
        }
    }
    auto pulsed = [&](size_t i) {
        Event* e = events[i];
        return e && e->pulseGen > seen[i] && (e->manual || e->pulseLeft > 0);
    };
    auto takePulse = [&](size_t i) {
        if (!events[i]->manual)
            --events[i]->pulseLeft;
    };
    auto ready = [&](size_t i) { return objects[i]->IsReady(tid) || pulsed(i); };
    auto take = [&](size_t i) {
        if (!objects[i]->IsReady(tid)) {
            takePulse(i);
            return false;
        }
        return objects[i]->Acquire(tid);
    };

    DWORD result = WAIT_TIMEOUT;
    for (;;) {
        bool done = false;
        if (waitAll) {
            bool all = true;
            for (size_t i = 0; i < objects.size() && all; ++i)
                all = ready(i);
            if (all) {
                result = WAIT_OBJECT_0;
                for (size_t i = 0; i < objects.size(); ++i)
                    if (take(i) && result == WAIT_OBJECT_0)
                        result = WAIT_ABANDONED_0 + static_cast<DWORD>(i);
                done = true;
            }
        } else {
            for (size_t i = 0; i < objects.size(); ++i) {
                if (ready(i)) {
                    result = (take(i) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + static_cast<DWORD>(i);
                    done = true;
                    break;
                }
            }
        }
        if (done)
            break;
        for (size_t i = 0; i < objects.size(); ++i)
            if (events[i] && events[i]->pulseGen > seen[i] && !pulsed(i))
                seen[i] = events[i]->pulseGen; // a pulse another waiter took
        if (ms == 0)
            break;
        if (ms == INFINITE) {
            s.changed.wait(g);
        } else if (s.changed.wait_until(g, deadline) == std::cv_status::timeout) {
            ms = 0; // one last look at the objects, then time out
        }
    }
    for (Event* e : events)
        if (e)
            --e->waiters;
    g.unlock();
    if (result != WAIT_TIMEOUT && !objects.empty())
        s.changed.notify_all(); // mutex ownership and event states changed
    return result;
}

HANDLE AddNamed(std::shared_ptr<Waitable> object, const std::string& name) {
    if (!name.empty())
        Names().objects[name] = object;
    return NewHandle(std::move(object));
}

} // namespace

extern "C" {

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState,
                           LPCSTR lpName) {
    if (NameTooLong(lpName)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    std::string name = lpName ? lpName : "";
    NameTable& n = Names();
    std::lock_guard<std::mutex> g(n.lock);
    if (!name.empty()) {
        auto it = n.objects.find(name);
        if (it != n.objects.end()) {
            if (auto existing = it->second.lock()) {
                if (!std::dynamic_pointer_cast<Event>(existing)) {
                    SetLastError(ERROR_INVALID_HANDLE);
                    return nullptr;
                }
                HANDLE h = NewHandle(existing);
                SetLastError(ERROR_ALREADY_EXISTS);
                return h;
            }
        }
    }
    auto e = std::make_shared<Event>(bManualReset != FALSE, bInitialState != FALSE);
    e->name = name;
    HANDLE h = AddNamed(e, name);
    SetLastError(ERROR_SUCCESS);
    return h;
}

HANDLE WINAPI OpenEventA(DWORD, BOOL, LPCSTR lpName) {
    if (!lpName || !*lpName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    NameTable& n = Names();
    std::lock_guard<std::mutex> g(n.lock);
    auto it = n.objects.find(lpName);
    std::shared_ptr<Waitable> existing = it == n.objects.end() ? nullptr : it->second.lock();
    if (!existing) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    if (!std::dynamic_pointer_cast<Event>(existing)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    HANDLE h = NewHandle(existing);
    SetLastError(ERROR_SUCCESS);
    return h;
}

BOOL WINAPI SetEvent(HANDLE hEvent) {
    auto e = LookupOrFail<Event>(hEvent);
    if (!e)
        return FALSE;
    {
        std::lock_guard<std::mutex> g(Sync().lock);
        e->signalled = true;
    }
    Sync().changed.notify_all();
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI ResetEvent(HANDLE hEvent) {
    auto e = LookupOrFail<Event>(hEvent);
    if (!e)
        return FALSE;
    {
        std::lock_guard<std::mutex> g(Sync().lock);
        e->signalled = false;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI PulseEvent(HANDLE hEvent) {
    auto e = LookupOrFail<Event>(hEvent);
    if (!e)
        return FALSE;
    bool wake = false;
    {
        std::lock_guard<std::mutex> g(Sync().lock);
        e->signalled = false;
        if (e->waiters > 0) {
            ++e->pulseGen;
            e->pulseLeft = e->manual ? 0 : std::min(e->pulseLeft + 1, e->waiters);
            wake = true;
        }
    }
    if (wake)
        Sync().changed.notify_all();
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR lpName) {
    if (NameTooLong(lpName)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    std::string name = lpName ? lpName : "";
    NameTable& n = Names();
    std::unique_lock<std::mutex> g(n.lock);
    std::shared_ptr<Mutex> m;
    bool existed = false;
    if (!name.empty()) {
        auto it = n.objects.find(name);
        if (auto existing = it == n.objects.end() ? nullptr : it->second.lock()) {
            m = std::dynamic_pointer_cast<Mutex>(existing);
            if (!m) {
                SetLastError(ERROR_INVALID_HANDLE);
                return nullptr;
            }
            existed = true;
        }
    }
    if (!m) {
        m = std::make_shared<Mutex>();
        m->name = name;
        if (!name.empty()) {
            DWORD error = 0;
            m->file = NamedMutexFile::Claim(name, true, &existed, &error);
            if (!m->file) {
                SetLastError(error);
                return nullptr;
            }
        }
    }
    HANDLE h = existed ? NewHandle(m) : AddNamed(m, name);
    g.unlock();
    if (bInitialOwner && !existed) {
        std::lock_guard<std::mutex> sg(Sync().lock);
        m->Acquire(CurrentThreadId());
    }
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

HANDLE WINAPI OpenMutexA(DWORD, BOOL, LPCSTR lpName) {
    if (!lpName || !*lpName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (NameTooLong(lpName)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    NameTable& n = Names();
    std::lock_guard<std::mutex> g(n.lock);
    auto it = n.objects.find(lpName);
    if (auto existing = it == n.objects.end() ? nullptr : it->second.lock()) {
        if (!std::dynamic_pointer_cast<Mutex>(existing)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        HANDLE h = NewHandle(existing);
        SetLastError(ERROR_SUCCESS);
        return h;
    }
    // Held by another process only: open our own claim on the name.
    DWORD error = 0;
    bool existed = false;
    auto file = NamedMutexFile::Claim(lpName, false, &existed, &error);
    if (!file) {
        SetLastError(error);
        return nullptr;
    }
    auto m = std::make_shared<Mutex>();
    m->name = lpName;
    m->file = std::move(file);
    HANDLE h = AddNamed(m, m->name);
    SetLastError(ERROR_SUCCESS);
    return h;
}

BOOL WINAPI ReleaseMutex(HANDLE hMutex) {
    auto m = LookupOrFail<Mutex>(hMutex);
    if (!m)
        return FALSE;
    bool freed = false;
    {
        std::lock_guard<std::mutex> g(Sync().lock);
        if (m->owner != CurrentThreadId()) {
            SetLastError(ERROR_NOT_OWNER);
            return FALSE;
        }
        if (--m->count == 0) {
            m->owner = 0;
            freed = true;
        }
    }
    if (freed)
        Sync().changed.notify_all();
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                    DWORD dwMilliseconds) {
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<Waitable>> objects;
    objects.reserve(nCount);
    for (DWORD i = 0; i < nCount; ++i) {
        auto w = LookupHandleAs<Waitable>(lpHandles[i]);
        if (!w) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        if (bWaitAll) {
            for (const auto& o : objects) {
                if (o == w) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return WAIT_FAILED;
                }
            }
        }
        objects.push_back(std::move(w));
    }
    DWORD r = WaitFor(objects, bWaitAll != FALSE, dwMilliseconds);
    SetLastError(ERROR_SUCCESS);
    return r;
}

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}
}
