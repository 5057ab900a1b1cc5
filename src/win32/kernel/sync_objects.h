#pragma once
// Waitable kernel objects. Every object's state is guarded by one process-wide lock, and every
// state change wakes the waiters, so a wait on several objects sees them consistently.
#include "win32/kernel/handles.h"
#include "win32/sync.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace marvane::kernel {

struct SyncState {
    std::mutex lock;
    std::condition_variable changed;
};
SyncState& Sync();

// Id of the calling thread (the Linux thread id).
DWORD CurrentThreadId();

class Waitable : public KernelObject {
public:
    // Both run under Sync().lock. IsReady tells whether a wait by thread tid would succeed now;
    // Acquire takes the object for tid (resets an auto-reset event, owns a mutex) and returns
    // true when the object was abandoned.
    virtual bool IsReady(DWORD tid) const = 0;
    virtual bool Acquire(DWORD tid) = 0;
};

class Event final : public Waitable {
public:
    Event(bool manual, bool signalled) : manual(manual), signalled(signalled) {}
    bool IsReady(DWORD) const override { return signalled; }
    bool Acquire(DWORD) override {
        if (!manual)
            signalled = false;
        return false;
    }
    void OnLastHandleClosed() override;

    const bool manual;
    bool signalled;
    // Pulses: a waiter that saw generation g is released by any pulse after g (an auto-reset
    // event releases as many such waiters as pulseLeft allows).
    uint64_t pulseGen = 0;
    int pulseLeft = 0;
    int waiters = 0;
    std::string name;
};

class NamedMutexFile;

class Mutex final : public Waitable, public std::enable_shared_from_this<Mutex> {
public:
    bool IsReady(DWORD tid) const override { return owner == 0 || owner == tid; }
    bool Acquire(DWORD tid) override;
    void OnLastHandleClosed() override;

    DWORD owner = 0;
    LONG count = 0;
    bool abandoned = false;
    std::string name;
    std::unique_ptr<NamedMutexFile> file; // the cross-process claim on the name
};

// Called when a thread ends (takes Sync().lock): the mutexes it owns become abandoned.
void AbandonOwnedMutexes();

// The per-user runtime folder ($XDG_RUNTIME_DIR/marvane, else /tmp/marvane-<uid>), private to
// the user; empty when neither place can be one.
std::string UserRuntimeFolder();

// A claim on a name in the per-user runtime folder, held by every process that has the name
// open; see sync_names.cpp.
class NamedMutexFile {
public:
    ~NamedMutexFile();
    // create: the name is claimed, *existed tells whether another process held it. Otherwise
    // the claim succeeds only when another process holds the name. Null with *error set on
    // failure.
    static std::unique_ptr<NamedMutexFile> Claim(const std::string& name, bool create,
                                                 bool* existed, DWORD* error);

private:
    NamedMutexFile(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
    int m_fd;
    std::string m_path;
};

} // namespace marvane::kernel
