// Work-stealing scheduler: parallel loops against the serial sum with 1 to 8
// workers, cancellation, exceptions carried to the waiter, full deques and
// scheduler resets.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

#include "tarvos/base/hg_scheduler.h"
#include "tests/tarvos/tarvos_test_support.h"

namespace {

// Each test owns the thread's scheduler and resets it at the end.
class TarvosScheduler : public ::testing::Test {
protected:
    void TearDown() override { resetGlobalScheduler(true); }
};

long long serialSum(int n) {
    long long s = 0;
    for (int i = 0; i < n; ++i) s += static_cast<long long>(i) * i % 1000;
    return s;
}

}  // namespace

TEST_F(TarvosScheduler, ForEachEqualsSerialSumWithOneToEightWorkers) {
    const int n = 200000;
    const long long want = serialSum(n);
    for (int workers = 1; workers <= 8; ++workers) {
        resetGlobalScheduler(true);
        HgTaskScheduler::initScheduler(workers);
        ASSERT_EQ(tarvo::parallel::max_threads(), workers);
        for (int grain : {1, 64, 5000}) {
            std::atomic<long long> total{0};
            std::atomic<int> calls{0};
            tarvo::parallel::for_each(
                0, n,
                [&](int start, int end) {
                    long long s = 0;
                    for (int i = start; i < end; ++i) s += static_cast<long long>(i) * i % 1000;
                    total.fetch_add(s, std::memory_order_relaxed);
                    calls.fetch_add(1, std::memory_order_relaxed);
                },
                grain);
            EXPECT_EQ(total.load(), want) << workers << " workers, grain " << grain;
            EXPECT_GE(calls.load(), n / grain / 2);
        }
    }
    // A range within the grain is one call and spawns nothing.
    int calls = 0;
    tarvo::parallel::for_each(3, 10, [&](int s, int e) { calls += (s == 3 && e == 10); }, 7);
    EXPECT_EQ(calls, 1);
}

TEST_F(TarvosScheduler, NestedGroupsFromStolenTasks) {
    HgTaskScheduler::initScheduler(4);
    std::atomic<long long> total{0};
    tarvo::parallel::for_each(
        0, 64,
        [&](int start, int end) {
            for (int i = start; i < end; ++i)
                tarvo::parallel::for_each(
                    0, 1000, [&](int s, int e) { total.fetch_add(e - s, std::memory_order_relaxed); }, 10);
        },
        1);
    EXPECT_EQ(total.load(), 64000);
}

TEST_F(TarvosScheduler, OneWorkerRunsTasksLastInFirstOut) {
    HgTaskScheduler::initScheduler(1);
    std::vector<int> order;
    {
        tarvo::parallel::TaskGroup tg;
        for (int i = 0; i < 5; ++i) tg.spawn([&order, i]() { order.push_back(i); });
        tg.taskWait();
    }
    EXPECT_EQ(order, (std::vector<int>{4, 3, 2, 1, 0}));
}

// With one worker the loop's pieces come in a fixed order; the halving point
// is (start + end) / 2 rounded toward zero, also for negative ranges.
TEST_F(TarvosScheduler, ForEachSplitsAtTheTruncatedMidpoint) {
    HgTaskScheduler::initScheduler(1);
    using Ranges = std::vector<std::pair<int, int>>;
    struct Case {
        int start, end, grain;
        Ranges pieces;
    };
    const Case cases[] = {
        {0, 7, 2, {{0, 1}, {1, 3}, {3, 5}, {5, 7}}},
        {-7, 0, 2, {{-7, -5}, {-5, -3}, {-3, -1}, {-1, 0}}},
        {-3, 4, 2, {{-3, -1}, {-1, 0}, {0, 2}, {2, 4}}},
        {2, 4, 2, {{2, 4}}},
    };
    for (const Case& c : cases) {
        Ranges seen;
        tarvo::parallel::for_each(
            c.start, c.end, [&seen](int a, int b) { seen.emplace_back(a, b); }, c.grain);
        EXPECT_EQ(seen, c.pieces) << "range [" << c.start << ", " << c.end << ") grain " << c.grain;
    }
}

TEST_F(TarvosScheduler, FullDequeRunsAtPush) {
    HgTaskScheduler::initScheduler(1);
    HgSplitDeque* deque = HgTaskScheduler::getThisWorkerDeque();
    int ran_at_push = 0;
    {
        tarvo::parallel::TaskGroup tg;
        for (std::uint32_t i = 0; i < HgSplitDeque::kTaskArraySize; ++i) tg.spawn([]() {});
        tg.spawn([&]() { ran_at_push++; });
        EXPECT_EQ(ran_at_push, 1);
        auto [status, task] = deque->pop();
        EXPECT_EQ(status, HgSplitDeque::Status::kOverflown);
        auto [status2, task2] = deque->pop();
        EXPECT_EQ(status2, HgSplitDeque::Status::kWork);
        EXPECT_EQ(task2, deque->getTask(HgSplitDeque::kTaskArraySize - 1));
        tg.taskWait();
    }
    EXPECT_EQ(deque->getCurrentHead(), 0u);
}

TEST_F(TarvosScheduler, CancelStopsSpawnedWork) {
    for (int workers : {1, 4}) {
        resetGlobalScheduler(true);
        HgTaskScheduler::initScheduler(workers);
        std::atomic<int> ran{0};
        const int spawned = 4000;
        {
            tarvo::parallel::TaskGroup tg;
            for (int i = 0; i < spawned; ++i)
                tg.spawn([&ran]() {
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                    ran.fetch_add(1);
                });
            tg.cancel();
            tg.taskWait();
        }
        if (workers == 1) {
            EXPECT_EQ(ran.load(), 0);
        } else {
            EXPECT_LT(ran.load(), spawned / 2);  // only tasks already taken by thieves ran
        }
        // A group destroyed without waiting runs none of its unstarted tasks.
        std::atomic<int> ran2{0};
        {
            tarvo::parallel::TaskGroup tg;
            for (int i = 0; i < 100; ++i) tg.spawn([&ran2]() { ran2.fetch_add(1); });
        }
        if (workers == 1) {
            EXPECT_EQ(ran2.load(), 0);
        }
        EXPECT_EQ(HgTaskScheduler::getThisWorkerDeque()->getCurrentHead(), 0u);
    }
}

TEST_F(TarvosScheduler, TaskExceptionsReachTheWaiter) {
    for (int workers : {1, 2, 8}) {
        resetGlobalScheduler(true);
        HgTaskScheduler::initScheduler(workers);
        for (int round = 0; round < 5; ++round) {
            std::atomic<int> done{0};
            bool caught = false;
            try {
                tarvo::parallel::for_each(
                    0, 256,
                    [&](int start, int end) {
                        for (int i = start; i < end; ++i) {
                            if (i == 77) throw std::runtime_error("task 77 failed");
                            done.fetch_add(1);
                        }
                    },
                    1);
            } catch (const std::runtime_error& e) {
                caught = std::string(e.what()) == "task 77 failed";
            }
            EXPECT_TRUE(caught) << workers << " workers, round " << round;
            EXPECT_EQ(HgTaskScheduler::getThisWorkerDeque()->getCurrentHead(), 0u);
        }
        // The scheduler still works afterwards.
        std::atomic<int> count{0};
        tarvo::parallel::for_each(0, 1000, [&](int s, int e) { count.fetch_add(e - s); }, 8);
        EXPECT_EQ(count.load(), 1000);
    }
}

TEST_F(TarvosScheduler, ResetAndRecreate) {
    resetGlobalScheduler(true);  // no scheduler: nothing happens
    EXPECT_FALSE(HgTaskScheduler::hasScheduler());
    HgTaskScheduler::initScheduler(3);
    HgTaskScheduler::initScheduler(5);  // kept: the thread already has one
    EXPECT_EQ(tarvo::parallel::max_threads(), 3);
    resetGlobalScheduler(true);
    EXPECT_FALSE(HgTaskScheduler::hasScheduler());
    HgTaskScheduler::initScheduler(5);
    EXPECT_EQ(tarvo::parallel::max_threads(), 5);
    std::atomic<int> count{0};
    tarvo::parallel::for_each(0, 5000, [&](int s, int e) { count.fetch_add(e - s); }, 16);
    EXPECT_EQ(count.load(), 5000);
    // Another thread gets a scheduler of its own and releases it when it ends.
    std::thread other([]() {
        HgTaskScheduler::initScheduler(2);
        std::atomic<int> c{0};
        tarvo::parallel::for_each(0, 100, [&](int s, int e) { c.fetch_add(e - s); }, 1);
        EXPECT_EQ(c.load(), 100);
        EXPECT_EQ(tarvo::parallel::max_threads(), 2);
    });
    other.join();
    EXPECT_EQ(tarvo::parallel::max_threads(), 5);
    // A thread that never made a scheduler gets one when it first spawns work.
    std::thread fresh([]() {
        std::atomic<int> c{0};
        tarvo::parallel::for_each(0, 64, [&](int s, int e) { c.fetch_add(e - s); }, 1);
        EXPECT_EQ(c.load(), 64);
        EXPECT_TRUE(HgTaskScheduler::hasScheduler());
    });
    fresh.join();
}

namespace {

// A fixed amount of arithmetic, some 100 us.
double pieceOfWork(double seed) {
    volatile double x = seed;
    for (int i = 0; i < 60000; ++i) x = x * 0.999999 + 1e-9;
    return x;
}

// Wall time of `pieces` pieces of work on the calling thread, each after a
// parallel phase of one small task when `phases` is set.
double secondsOfWork(int pieces, bool phases) {
    std::atomic<double> sink{0};
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < pieces; ++k) {
        if (phases) {
            tarvo::parallel::TaskGroup tg;
            tg.spawn([&sink]() { sink.store(sink.load() + 1); });
            tg.taskWait();
        }
        pieceOfWork(k);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST_F(TarvosScheduler, IdleWorkersLeaveASharedCoreToTheThreadWithWork) {
#if defined(__linux__)
    // A scheduler whose threads all share one core, as on a machine with
    // more runnable threads than cores: between its parallel phases the
    // owner works alone, and the workers waiting for the next phase must
    // not take the core from it. The load of other processes on that core
    // varies, so the serial time is measured right before, and the best of
    // three tries counts.
    double best_ratio = 1e9;
    bool pinned = false;
    std::thread runner([&]() {
        cpu_set_t one_core;
        CPU_ZERO(&one_core);
        const int cpu = sched_getcpu();
        if (cpu < 0) return;
        CPU_SET(cpu, &one_core);
        if (pthread_setaffinity_np(pthread_self(), sizeof(one_core), &one_core) != 0) return;
        pinned = true;
        for (int attempt = 0; attempt < 3 && best_ratio >= 1.6; ++attempt) {
            const double serial = secondsOfWork(200, false);
            HgTaskScheduler::initScheduler(4);  // the workers inherit the one core
            secondsOfWork(20, true);           // the workers are awake and waiting
            const double with_phases = secondsOfWork(200, true);
            resetGlobalScheduler(true);
            best_ratio = std::min(best_ratio, with_phases / serial);
        }
    });
    runner.join();
    if (!pinned) GTEST_SKIP() << "cannot pin a thread to one core";
    EXPECT_LT(best_ratio, 1.6);
#else
    GTEST_SKIP() << "needs thread affinity";
#endif
}

#if defined(__linux__)
namespace {

// The thread ids of this process.
std::vector<std::string> taskIds() {
    std::vector<std::string> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.push_back(entry.path().filename().string());
    std::sort(ids.begin(), ids.end());
    return ids;
}

// How often the thread was put on a core (the third field of its schedstat).
long long timesScheduled(const std::string& id) {
    std::ifstream in("/proc/self/task/" + id + "/schedstat");
    long long run_ns = 0, wait_ns = 0, slices = -1;
    in >> run_ns >> wait_ns >> slices;
    return slices;
}

void busyFor(std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
    }
}

}  // namespace
#endif

TEST_F(TarvosScheduler, NewWorkersOnASharedCoreFallAsleepAfterTheirSpin) {
#if defined(__linux__)
    // Workers that find no work spin for a few milliseconds and then sleep.
    // With more runnable threads than cores each yield of that spin lasts a
    // time slice of the thread with the work, so the time limit must be
    // looked at after every yield: here four fresh workers share one core
    // with a busy owner, and from 150 ms on none of them may still be put on
    // the core.
    bool pinned = false;
    long long late_slices = -1;
    std::thread runner([&]() {
        cpu_set_t one_core;
        CPU_ZERO(&one_core);
        const int cpu = sched_getcpu();
        if (cpu < 0) return;
        CPU_SET(cpu, &one_core);
        if (pthread_setaffinity_np(pthread_self(), sizeof(one_core), &one_core) != 0) return;
        pinned = true;
        const std::vector<std::string> before = taskIds();
        HgTaskScheduler::initScheduler(4);  // the workers inherit the one core
        std::vector<std::string> workers;
        for (const std::string& id : taskIds())
            if (!std::binary_search(before.begin(), before.end(), id)) workers.push_back(id);
        busyFor(std::chrono::milliseconds(150));
        std::vector<long long> at_150;
        for (const std::string& id : workers) at_150.push_back(timesScheduled(id));
        busyFor(std::chrono::milliseconds(150));
        late_slices = 0;
        for (std::size_t k = 0; k < workers.size(); ++k) late_slices += timesScheduled(workers[k]) - at_150[k];
        resetGlobalScheduler(true);
    });
    runner.join();
    if (!pinned) GTEST_SKIP() << "cannot pin a thread to one core";
    EXPECT_LE(late_slices, 2);
#else
    GTEST_SKIP() << "needs thread affinity";
#endif
}

namespace {

// Waits up to a second for a condition; true when it came.
template <typename F>
bool waitFor(F&& condition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!condition())
        if (std::chrono::steady_clock::now() > until) return false;
    return true;
}

// A stolen task T, cancelled while it runs, is interrupted with a sub-task S
// still in its deque that the owner has stolen back; S leaves a task U in
// the owner's deque. T's worker must wait for S without taking U (running U
// would interrupt it a second time and leave T unfinished), and S then runs
// U itself.
int interruptWithStolenSubTask() {
    HgTaskScheduler::initScheduler(2);
    // Let the worker fall asleep, so that T is handed to it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    HgSplitDeque* owner = HgTaskScheduler::getThisWorkerDeque();
    std::atomic<bool> t_started{false}, abandoned{false}, s_ran_on_owner{false}, u_ran{false};
    HgTask* t_slot = owner->getTask(owner->getCurrentHead());
    {
        tarvo::parallel::TaskGroup tg;
        tg.spawn([&]() {
            if (abandoned) return;
            HgSplitDeque* worker = HgTaskScheduler::getThisWorkerDeque();
            HgTask* s_slot = worker->getTask(worker->getCurrentHead());
            worker->push([&, owner, t_slot]() {
                HgSplitDeque* here = HgTaskScheduler::getThisWorkerDeque();
                s_ran_on_owner = here == owner;
                t_slot->metadata.fetch_or(2);  // cancel T
                HgTask* u_slot = here->getTask(here->getCurrentHead());
                here->push([&]() { u_ran = true; });
                // Give T's worker the chance to take U; then run it here.
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
                while (u_slot->metadata.load() == 0 && std::chrono::steady_clock::now() < until) {
                }
                auto [status, task] = here->pop();
                if (status == HgSplitDeque::Status::kWork) {
                    task->run();
                } else if (status == HgSplitDeque::Status::kStolen) {
                    here->waitForTask(task);
                }
            });
            t_started = true;
            waitFor([&]() { return s_slot->metadata.load() != 0; });
            throw HgTask::Interrupt();
        });
        if (!waitFor([&]() { return t_started.load(); })) abandoned = true;
        tg.taskWait();
    }
    resetGlobalScheduler(true);
    if (abandoned) return 5;
    return s_ran_on_owner && u_ran ? 0 : 3;
}

}  // namespace

TEST(TarvosSchedulerDeath, InterruptedTaskWaitsForItsStolenSubTaskWithoutRunningOtherWork) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            int code = 4;
            std::thread runner([&code]() { code = interruptWithStolenSubTask(); });
            runner.join();
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(0), "");
}
