/*
 * Exercises the Win32 synchronisation calls: events, waits on one or several handles, mutexes,
 * critical sections and interlocked arithmetic. Waits with a zero timeout serve as probes of an
 * object's state, but a successful probe also consumes an auto-reset signal or takes a mutex, so
 * the order of the checks matters. Cross-thread cases use short pauses to let other threads reach
 * their wait, and bounded timeouts in most waiters so that a lost wake-up usually fails a check
 * instead of hanging. The named mutex tests also start child processes and talk to them over
 * pipes, because a name must be visible beyond the process that made it.
 */
#include "win32/windows.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

long ElapsedMs(Clock::time_point since) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// A delay, not a handshake: it gives another thread time to block, or an unwanted wake-up time to
// show.
void ShortPause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

TEST(Events, ManualAndAutoReset) {
    struct Case {
        BOOL manual;
        BOOL initial;
        DWORD first, second;
    } cases[] = {
        {TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0}, // stays signalled
        {FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT}, // one wait resets it
        {TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},  // never set
        {FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
    };
    for (const Case& c : cases) {
        HANDLE e = CreateEventA(nullptr, c.manual, c.initial, nullptr);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(WaitForSingleObject(e, 0), c.first) << c.manual << c.initial;
        EXPECT_EQ(WaitForSingleObject(e, 0), c.second) << c.manual << c.initial;
        EXPECT_TRUE(SetEvent(e));
        // An auto-reset event is already cleared by this wait, so the reset that follows changes
        // state only in the manual rows, yet must succeed in all four.
        EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
        EXPECT_TRUE(ResetEvent(e));
        EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
        EXPECT_TRUE(CloseHandle(e));
    }
}

TEST(Events, FiniteTimeoutWaitsAboutThatLong) {
    HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    auto t0 = Clock::now();
    EXPECT_EQ(WaitForSingleObject(e, 40), WAIT_TIMEOUT);
    long ms = ElapsedMs(t0);
    // ElapsedMs drops fractions, so a wait of 39.9 ms would read as 39 and fail. The upper bound
    // is loose to tolerate a busy machine.
    EXPECT_GE(ms, 40);
    EXPECT_LT(ms, 1000);
    CloseHandle(e);
}

TEST(Events, SetFromAnotherThreadEndsAnInfiniteWait) {
    HANDLE e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::thread setter([e] {
        ShortPause();
        SetEvent(e);
    });
    // The result does not depend on timing: if the set came first, the event would stay signalled
    // until this wait took it.
    EXPECT_EQ(WaitForSingleObject(e, INFINITE), WAIT_OBJECT_0);
    setter.join();
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT); // the wait took the signal
    CloseHandle(e);
}

TEST(Events, AutoResetReleasesOneWaiterPerSet) {
    HANDLE e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (WaitForSingleObject(e, 2000) == WAIT_OBJECT_0)
                ++released;
        });
    ShortPause();
    SetEvent(e);
    auto t0 = Clock::now();
    // Waits for the first release; the pause after it gives a wrong second release time to appear
    // before the count is checked.
    while (released.load() == 0 && ElapsedMs(t0) < 2000)
        std::this_thread::yield();
    ShortPause();
    EXPECT_EQ(released.load(), 1);
    SetEvent(e);
    SetEvent(e); // may coalesce with the previous set if no waiter ran in between
    ShortPause();
    // If the two sets above merged, one waiter is still blocked and this set frees it. If they did
    // not, all three are already through and the signal is left unused.
    SetEvent(e);
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(released.load(), 3);
    CloseHandle(e);
}

TEST(Events, PulseReleasesCurrentWaitersOnly) {
    for (BOOL manual : {TRUE, FALSE}) {
        HANDLE e = CreateEventA(nullptr, manual, FALSE, nullptr);
        EXPECT_TRUE(PulseEvent(e)); // nobody waits: no effect
        EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
        std::atomic<int> released{0}, ready{0};
        std::vector<std::thread> waiters;
        for (int i = 0; i < 3; ++i)
            waiters.emplace_back([&] {
                ++ready;
                if (WaitForSingleObject(e, 1000) == WAIT_OBJECT_0)
                    ++released;
            });
        // ready only shows that each thread has started, since it is raised just before the wait;
        // hence the further pause before the pulse.
        while (ready.load() < 3)
            std::this_thread::yield();
        ShortPause(); // all three are inside their wait by now
        EXPECT_TRUE(PulseEvent(e));
        for (auto& t : waiters)
            t.join();
        // With an auto-reset event one waiter gets the pulse and the other two run into their 1000
        // ms timeout, which is how they end before the join.
        EXPECT_EQ(released.load(), manual ? 3 : 1) << manual;
        EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
        CloseHandle(e);
    }
}

TEST(Events, NamesAreSharedWithinTheProcess) {
    HANDLE a = CreateEventA(nullptr, TRUE, FALSE, "marvane-test-event");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // The name exists, so the type and initial state passed here are ignored and b refers to the
    // same event as a.
    HANDLE b = CreateEventA(nullptr, FALSE, TRUE, "marvane-test-event");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    HANDLE c = OpenEventA(EVENT_ALL_ACCESS, FALSE, "marvane-test-event");
    ASSERT_NE(c, nullptr);
    SetEvent(a);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(c, 0), WAIT_OBJECT_0); // manual, as first created
    // A mutex cannot take an event's name.
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, "marvane-test-event"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(a);
    CloseHandle(b);
    CloseHandle(c);
    // Closing the last of the three handles destroys the event and frees its name.
    EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, "marvane-test-event"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Waits, AnyAndAll) {
    HANDLE e[3];
    for (HANDLE& h : e)
        h = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_TIMEOUT);
    SetEvent(e[2]);
    SetEvent(e[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 1); // lowest index first
    // The previous wait consumed only e[1], so the signal on e[2] is still there.
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 2);
    // Wait-all takes nothing until every object is ready.
    SetEvent(e[0]);
    SetEvent(e[1]);
    // e[2] was consumed above, so only two of the three are ready and the wait runs out.
    EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 20), WAIT_TIMEOUT);
    // Shows that the failed wait-all left e[0] signalled. This probe consumes it, so it is set
    // again below; e[1] was not probed and is still set.
    EXPECT_EQ(WaitForSingleObject(e[0], 0), WAIT_OBJECT_0);
    SetEvent(e[0]);
    std::thread late([&] {
        ShortPause();
        SetEvent(e[2]);
    });
    EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 2000), WAIT_OBJECT_0);
    late.join();
    for (HANDLE h : e) {
        EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT); // all three taken
        CloseHandle(h);
    }
}

TEST(Waits, BadArgumentsFail) {
    HANDLE e = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    HANDLE bogus = reinterpret_cast<HANDLE>(0x7777);
    // count is kept apart from handles so that a row can pass zero with a valid array. The last
    // two rows are one handle over the limit of 64, and the same handle twice in a wait-all.
    struct Case {
        DWORD count;
        std::vector<HANDLE> handles;
        BOOL all;
        DWORD error;
    } cases[] = {
        {1, {bogus}, FALSE, ERROR_INVALID_HANDLE},
        {2, {e, bogus}, FALSE, ERROR_INVALID_HANDLE},
        {0, {e}, FALSE, ERROR_INVALID_PARAMETER},
        {65, std::vector<HANDLE>(65, e), FALSE, ERROR_INVALID_PARAMETER},
        {2, {e, e}, TRUE, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        // Clears the code left by the previous row, so a call that fails without setting an error
        // cannot pass.
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles.data(), c.all, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), c.error) << c.count;
    }
    // An invalid handle has to fail at once even with no time limit; otherwise the test would hang
    // here.
    EXPECT_EQ(WaitForSingleObject(bogus, INFINITE), WAIT_FAILED);
    EXPECT_FALSE(SetEvent(bogus));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(e);
}

TEST(Mutexes, RecursiveOwnershipByThread) {
    HANDLE m = CreateMutexA(nullptr, TRUE, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); // owned twice now
    // Ownership belongs to a thread, so the probe needs a fresh one; the calling thread would
    // simply succeed again. It releases what it gets, because ending as owner would abandon the
    // mutex.
    auto tryOther = [m] {
        DWORD r = 0;
        std::thread t([&] {
            r = WaitForSingleObject(m, 0);
            if (r == WAIT_OBJECT_0)
                ReleaseMutex(m);
        });
        t.join();
        return r;
    };
    EXPECT_EQ(tryOther(), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(m));
    // One release takes the ownership count from 2 to 1, so other threads are still shut out; the
    // next takes it to 0.
    EXPECT_EQ(tryOther(), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(tryOther(), WAIT_OBJECT_0);
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    CloseHandle(m);
}

TEST(Mutexes, WaiterGetsTheMutexWhenReleased) {
    HANDLE m = CreateMutexA(nullptr, TRUE, nullptr);
    std::atomic<bool> got{false};
    std::thread t([&] {
        got = WaitForSingleObject(m, 2000) == WAIT_OBJECT_0;
        ReleaseMutex(m);
    });
    ShortPause();
    // The thread is still blocked, as this thread has owned the mutex since creation.
    EXPECT_FALSE(got.load());
    ReleaseMutex(m);
    t.join();
    EXPECT_TRUE(got.load());
    CloseHandle(m);
}

TEST(Mutexes, OwnerThatEndsAbandonsTheMutex) {
    HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
    HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread t([m] { EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); });
    // The join ensures the owner has ended before the wait below looks at the mutex.
    t.join();
    // The mutex sits at index 1 behind an event that is never set, so the result must carry the
    // index: WAIT_ABANDONED_0 + 1.
    HANDLE both[2] = {e, m};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_ABANDONED_0 + 1);
    // The abandoned wait made this thread the owner; the next wait is an ordinary one.
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(m);
    CloseHandle(e);
}

// A process of its own that holds a named mutex until its input closes.
class Holder {
public:
    // Starts the child and blocks until it has written one line or closed its output, so first()
    // is complete once construction ends.
    explicit Holder(const std::string& name) {
        int in[2], out[2];
        // Close-on-exec keeps these descriptors out of Holders started later. A copy of the write
        // end in another child would keep this child's input open after Stop closes m_in. The dup2
        // copies on 0 and 1 do not carry the flag and survive the exec.
        EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        m_pid = fork();
        if (m_pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            execl(SYNC_NAME_HOLDER, SYNC_NAME_HOLDER, name.c_str(), static_cast<char*>(nullptr));
            // Reached only if execl fails. The parent then reads end of file and first() stays
            // empty.
            _exit(127);
        }
        close(in[0]);
        // Without this the parent would hold a write end itself, and the read loop would never see
        // end of file if the child died early.
        close(out[1]);
        m_in = in[1];
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            m_first += c;
        close(out[0]);
    }
    ~Holder() { Stop(); }
    const std::string& first() const { return m_first; }
    // Closing the input tells the child to finish, and waitpid returns only once it has gone, so
    // callers can test the name straight afterwards. Repeated calls do nothing, which lets the
    // destructor follow an explicit Stop.
    void Stop() {
        if (m_pid <= 0)
            return;
        close(m_in);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    // Ends the child with no chance to clean up, then reaps it through Stop. Valid only before
    // Stop, while m_pid still names the child.
    void Kill() {
        kill(m_pid, SIGKILL);
        Stop();
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    std::string m_first;
};

class NamedMutexes : public ::testing::Test {
protected:
    // Must be declared before env, whose initialiser calls runtime.path(); destruction then runs
    // in the reverse order.
    marvane_test::TempDir runtime;
    marvane_test::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path()};
};

TEST_F(NamedMutexes, NameIsTakenWhileAnyProcessHoldsIt) {
    Holder first("app.single");
    EXPECT_EQ(first.first(), "created");
    Holder second("app.single");
    EXPECT_EQ(second.first(), "exists");
    HANDLE h = CreateMutexA(nullptr, FALSE, "app.single");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Drops this process's own handle, so from here on only the child processes keep the name
    // alive.
    CloseHandle(h);
    first.Stop();
    Holder third("app.single");
    EXPECT_EQ(third.first(), "exists"); // the second still holds it
    second.Stop();
    third.Stop();
    Holder fourth("app.single");
    EXPECT_EQ(fourth.first(), "created");
}

TEST_F(NamedMutexes, KilledHolderFreesTheName) {
    Holder holder("crash.name");
    ASSERT_EQ(holder.first(), "created");
    HANDLE opened = OpenMutexA(SYNCHRONIZE, FALSE, "crash.name");
    ASSERT_NE(opened, nullptr);
    // An open handle here would keep the name in existence after the kill and defeat the check
    // below.
    CloseHandle(opened);
    holder.Kill();
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "crash.name"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    HANDLE h = CreateMutexA(nullptr, FALSE, "crash.name");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    Holder later("crash.name");
    EXPECT_EQ(later.first(), "exists");
    later.Stop();
    CloseHandle(h);
}

TEST_F(NamedMutexes, InProcessNamesAndOddCharacters) {
    // 177 characters with a backslash, a slash, a colon and spaces: it must work both here and in
    // a child, while the 300 character name at the end is refused as too long.
    std::string odd = "Global\\Odd name/with:chars " + std::string(150, 'x');
    HANDLE a = CreateMutexA(nullptr, TRUE, odd.c_str());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE b = CreateMutexA(nullptr, TRUE, odd.c_str());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Same object: the creator owns it, and the second call did not take ownership.
    EXPECT_TRUE(ReleaseMutex(b));
    // The single release through b already freed the mutex, so there is nothing left to release.
    EXPECT_FALSE(ReleaseMutex(a));
    Holder other(odd);
    EXPECT_EQ(other.first(), "exists");
    other.Stop();
    CloseHandle(a);
    CloseHandle(b);
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, odd.c_str()), nullptr);
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, std::string(300, 'n').c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

TEST(CriticalSections, ExcludeAndNest) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    // A plain variable: only the critical section keeps increments from being lost, so the exact
    // total of 40000 proves exclusion.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 5000; ++k) {
                EnterCriticalSection(&cs);
                EnterCriticalSection(&cs);
                ++counter;
                LeaveCriticalSection(&cs);
                LeaveCriticalSection(&cs);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 8 * 5000);
    EnterCriticalSection(&cs);
    // Starts as TRUE so that the check passes only if the thread really stored a failure.
    BOOL otherGot = TRUE;
    std::thread t([&] { otherGot = TryEnterCriticalSection(&cs); });
    t.join();
    EXPECT_FALSE(otherGot);
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    // One enter and one successful try by the same thread give 2, and each needs its own leave.
    EXPECT_EQ(cs.RecursionCount, 2);
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    DeleteCriticalSection(&cs);
}

TEST(Interlocked, Operations) {
    // Increment and decrement return the new value, the exchange calls the old one: v goes 5, 6,
    // 5, 9, 12.
    LONG v = 5;
    EXPECT_EQ(InterlockedIncrement(&v), 6);
    EXPECT_EQ(InterlockedDecrement(&v), 5);
    EXPECT_EQ(InterlockedExchange(&v, 9), 5);
    EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
    // The new value comes before the comparand: 12 is compared with 7, and 1 would be stored on a
    // match.
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 7), 12); // no match: unchanged
    EXPECT_EQ(v, 12);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 12), 12);
    EXPECT_EQ(v, 1);
    LONG shared = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 10000; ++k)
                InterlockedIncrement(&shared);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(shared, 80000);
}

} // namespace
