#include "CWorkingThread.h"

#include "win32/windows.h"

#include "testing_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

long ElapsedMs(Clock::time_point since) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

void Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

class Counter : public CWorkingThread {
public:
    std::atomic<int> cycles{0};
    std::atomic<bool> inCycle{false};
    int cycleMs = 0;
    std::mutex lock;
    std::set<std::thread::id> workers;

    HANDLE StopEvent() const { return m_hEventStop; }
    HANDLE DoneEvent() const { return m_hEventDone; }

protected:
    void Cycle() override {
        inCycle = true;
        {
            std::lock_guard<std::mutex> g(lock);
            workers.insert(std::this_thread::get_id());
        }
        if (cycleMs)
            Pause(cycleMs);
        ++cycles;
        inCycle = false;
    }
};

TEST(WorkingThread, NewObjectIsStoppedWithBothEventsSignalled) {
    Counter c;
    EXPECT_EQ(c.GetTimeout(), -1);
    EXPECT_EQ(WaitForSingleObject(c.StopEvent(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(c.DoneEvent(), 0), WAIT_OBJECT_0);
    SetEvent(c.DoneEvent()); // auto-reset: the look above took it
    c.SetTimeout(25);
    EXPECT_EQ(c.GetTimeout(), 25);
}

TEST(WorkingThread, DefaultTimeoutNeverCycles) {
    Counter c;
    auto t0 = Clock::now();
    c.StartCycling();
    Pause(20);
    c.StopCycling();
    EXPECT_LT(ElapsedMs(t0), 1000);
    EXPECT_EQ(c.cycles.load(), 0);
}

TEST(WorkingThread, CyclesOncePerTimeoutUntilStopped) {
    Counter c;
    c.SetTimeout(10);
    c.StartCycling();
    Pause(200);
    c.StopCycling();
    int n = c.cycles.load();
    EXPECT_GE(n, 5);
    EXPECT_LE(n, 21);
    Pause(50);
    EXPECT_EQ(c.cycles.load(), n); // nothing after the stop
    // It can be started again.
    c.StartCycling();
    Pause(60);
    c.StopCycling();
    EXPECT_GT(c.cycles.load(), n);
}

TEST(WorkingThread, StopWaitsForTheCurrentCycle) {
    Counter c;
    c.SetTimeout(0);
    c.cycleMs = 40;
    c.StartCycling();
    while (!c.inCycle)
        Pause(1);
    c.StopCycling();
    EXPECT_FALSE(c.inCycle.load());
    int n = c.cycles.load();
    EXPECT_GE(n, 1);
    Pause(60);
    EXPECT_EQ(c.cycles.load(), n);
}

TEST(WorkingThread, RepeatedStartsAndStopsDoNothing) {
    Counter c;
    auto t0 = Clock::now();
    c.StopCycling(); // stopped already: returns at once
    EXPECT_LT(ElapsedMs(t0), 100);
    c.SetTimeout(1);
    c.StartCycling();
    c.StartCycling();
    c.StartCycling();
    Pause(50);
    c.StopCycling();
    c.StopCycling();
    EXPECT_EQ(c.workers.size(), 1u);
}

TEST(WorkingThread, DestroyingANeverStartedObjectTakesHalfASecond) {
    auto c = std::make_unique<Counter>();
    auto t0 = Clock::now();
    c.reset();
    long ms = ElapsedMs(t0);
    EXPECT_GE(ms, 490);
    EXPECT_LT(ms, 2000);
}

TEST(WorkingThread, CopiesShareTheEventsAndTheLastClosesThem) {
    HANDLE stop;
    {
        Counter a;
        a.SetTimeout(5);
        stop = a.StopEvent();
        {
            CWorkingThread copy(a);
            EXPECT_EQ(copy.GetTimeout(), 5);
            CWorkingThread assigned;
            assigned = a;
            EXPECT_EQ(assigned.GetTimeout(), 5);
        }
        // Both copies are gone; the events still work for the original.
        EXPECT_EQ(WaitForSingleObject(stop, 0), WAIT_OBJECT_0);
        a.StartCycling();
        for (int i = 0; i < 10000 && a.cycles.load() == 0; ++i) // the worker may start late
            Pause(1);
        a.StopCycling();
        EXPECT_GT(a.cycles.load(), 0);
    }
    EXPECT_EQ(WaitForSingleObject(stop, 0), WAIT_FAILED);
}

// A copy made while its source cycles carries the running state; once the shared worker has
// been stopped through another copy, stopping this one finds nothing to wait for.
TEST(WorkingThread, StoppingACopyAfterItsWorkerEndedReturns) {
    // In a child process, so that a stop that never returns cannot keep the tests waiting.
    int r = marvane_test::RunInChild([] {
        for (int order = 0; order < 2; ++order) {
            Counter a;
            a.SetTimeout(2);
            a.StartCycling();
            CWorkingThread copy(a);
            CWorkingThread assigned;
            assigned = a;
            // Until the worker has cycled (a loaded machine may start it late).
            for (int i = 0; i < 200 && a.cycles.load() == 0; ++i)
                Pause(10);
            CWorkingThread& first = order == 0 ? static_cast<CWorkingThread&>(a) : copy;
            first.StopCycling();
            int seen = a.cycles.load();
            if (seen == 0)
                return 10 + order;
            std::atomic<bool> returned{false};
            std::thread stopper([&] {
                copy.StopCycling();
                assigned.StopCycling();
                a.StopCycling();
                returned = true;
            });
            for (int i = 0; i < 200 && !returned; ++i)
                Pause(10);
            if (!returned)
                _exit(20 + order); // a stop hangs
            stopper.join();
            Pause(10);
            if (a.cycles.load() != seen)
                return 30 + order;
            // The copies can start the worker again, and stop it.
            copy.StartCycling();
            Pause(10);
            copy.StopCycling();
        }
        return 0;
    });
    EXPECT_EQ(r, 0);
}

TEST(WorkingThread, StartThatCannotMakeAThreadLeavesTheObjectStopped) {
    int r = marvane_test::RunUnprivileged([] {
        struct rlimit none = {0, 0}; // no new process or thread for this user
        if (setrlimit(RLIMIT_NPROC, &none) != 0)
            return 10;
        Counter c;
        c.SetTimeout(0);
        c.StartCycling();
        if (WaitForSingleObject(c.StopEvent(), 0) != WAIT_OBJECT_0)
            return 11;
        auto t0 = Clock::now();
        c.StopCycling(); // nothing to wait for
        if (ElapsedMs(t0) > 100)
            return 12;
        return c.cycles.load() == 0 ? 0 : 13;
    });
    EXPECT_EQ(r, 0);
}

TEST(WorkingThread, TenThousandStartStopCycles) {
    for (int timeout : {0, -1}) {
        Counter c;
        c.SetTimeout(timeout);
        auto t0 = Clock::now();
        for (int i = 0; i < 10000; ++i) {
            c.StartCycling();
            c.StopCycling();
            ASSERT_FALSE(c.inCycle.load()) << i;
        }
        EXPECT_LT(ElapsedMs(t0), 120000);
        if (timeout == -1) {
            EXPECT_EQ(c.cycles.load(), 0);
        }
    }
}

TEST(WorkingThread, SixtyFourWorkersAtOnce) {
    std::vector<std::unique_ptr<Counter>> workers;
    for (int i = 0; i < 64; ++i) {
        workers.push_back(std::make_unique<Counter>());
        workers.back()->SetTimeout(i % 3); // 0, 1 and 2 ms
        workers.back()->StartCycling();
    }
    Pause(100);
    for (auto& w : workers) {
        w->StopCycling();
        EXPECT_FALSE(w->inCycle.load());
    }
    std::vector<int> counts;
    for (auto& w : workers) {
        EXPECT_GT(w->cycles.load(), 0);
        counts.push_back(w->cycles.load());
    }
    Pause(20);
    for (size_t i = 0; i < workers.size(); ++i)
        EXPECT_EQ(workers[i]->cycles.load(), counts[i]);
    // Each destructor waits half a second: destroy them side by side.
    std::vector<std::thread> destroyers;
    for (auto& w : workers)
        destroyers.emplace_back([p = w.release()] { delete p; });
    for (auto& t : destroyers)
        t.join();
}

} // namespace
