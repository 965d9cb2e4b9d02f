// Thread registry, worker pool and job packing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "framework/platform/system_info.h"
#include "tests/framework_platform/log_capture.h"
#include "framework/threads/qthread_pool.h"
#include "framework/threads/thread_manager.h"
#include "framework/threads/work_function.h"

namespace {

using namespace std::chrono_literals;
using zk::threads::create_work_function;
using zk::threads::qthread_pool;
using zk::threads::thread_manager;

// Spins until pred holds or 5 s pass.
template <typename P>
bool eventually(P pred) {
    auto end = std::chrono::steady_clock::now() + 5s;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(WorkFunction, StoresDecayedCopiesAndKeepsSharedObjectsAlive) {
    int calls = 0;
    auto counter = std::make_shared<int>(0);
    std::string text = "abc";
    auto job = create_work_function(
        [&calls](std::shared_ptr<int> p, const std::string& s, int k) {
            *p += k + static_cast<int>(s.size());
            ++calls;
            return 42;  // result is dropped
        },
        counter, text, 4);
    text = "changed";  // the job holds its own copy
    EXPECT_EQ(counter.use_count(), 2);
    job();
    job();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(*counter, 14);
    job = nullptr;
    EXPECT_EQ(counter.use_count(), 1);
}

TEST(ThreadManager, PoolSizeForProcessorCounts) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{1, 2}, {2, 2}, {3, 2}, {4, 3}, {8, 7}, {64, 63}};
    for (auto [n, want] : cases) EXPECT_EQ(thread_manager::pool_size_for(n), want) << n;
    thread_manager tm;
    ASSERT_TRUE(tm.init());
    EXPECT_EQ(tm.get_thread_pool().get_workers_count(),
              thread_manager::pool_size_for(zk::user_and_system_info::get_logical_processor_count()));
}

TEST(ThreadManager, EmptyAndDuplicateNames) {
    thread_manager tm;
    EXPECT_EQ(tm.create_thread("", true, [] {}), nullptr);
    EXPECT_EQ(tm.get_thread_by_name("", true), nullptr);

    std::atomic<int> first{0}, second{0};
    std::atomic<bool> release{false};
    auto* a = tm.create_thread("worker", false, [&] {
        ++first;
        while (!release) std::this_thread::sleep_for(1ms);
    });
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->is_joinable());
    auto* b = tm.create_thread("worker", true, [&] { ++second; });
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a->is_joinable()) << "a duplicate must not start the existing thread";

    EXPECT_TRUE(tm.start_thread("worker"));
    EXPECT_TRUE(tm.start_thread("worker"));  // already launched: no second run
    release = true;
    EXPECT_TRUE(tm.waiting_thread_end("worker", true));
    EXPECT_EQ(first.load(), 1);
    EXPECT_EQ(second.load(), 0);
    EXPECT_EQ(tm.get_thread_by_name("worker", true), nullptr);
}

TEST(ThreadManager, StartAndWaitEdgeCases) {
    thread_manager tm;
    ASSERT_NE(tm.create_thread("empty", false, std::function<void()>()), nullptr);
    EXPECT_FALSE(tm.start_thread("empty"));
    EXPECT_FALSE(tm.start_thread("missing"));
    EXPECT_FALSE(tm.waiting_thread_end("missing", false));
    EXPECT_FALSE(tm.waiting_thread_end("missing", true));

    std::atomic<int> runs{0};
    auto* t = tm.create_thread("quick", true, [&] { ++runs; });
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(eventually([&] { return !t->is_running(); }));
    EXPECT_TRUE(tm.start_thread("quick"));  // finished but not joined: not launched again
    EXPECT_TRUE(tm.waiting_thread_end("quick", true));
    EXPECT_EQ(runs.load(), 1);
    // The name is free again.
    ASSERT_NE(tm.create_thread("quick", true, [&] { ++runs; }), nullptr);
    EXPECT_TRUE(tm.waiting_thread_end("quick", true));
    EXPECT_EQ(runs.load(), 2);
}

TEST(ThreadManager, ThreadCannotWaitForItselfAndExceptionsStayInside) {
    thread_manager tm;
    std::atomic<int> self_wait{-1};
    tm.create_thread("self", true, [&] { self_wait = tm.waiting_thread_end("self", true) ? 1 : 0; });
    ASSERT_TRUE(eventually([&] { return self_wait.load() >= 0; }));
    EXPECT_EQ(self_wait.load(), 0);
    EXPECT_TRUE(tm.waiting_thread_end("self", true));

    auto* t = tm.create_thread("thrower", true, [] { throw std::runtime_error("boom"); });
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(eventually([&] { return !t->is_running(); }));
    EXPECT_TRUE(tm.waiting_thread_end("thrower", true));
}

TEST(ThreadManager, DestroyJoinsEveryRegisteredThread) {
    thread_manager tm;
    ASSERT_TRUE(tm.init());
    std::atomic<int> done{0};
    for (const char* n : {"a", "b"})
        tm.create_thread(n, true, [&] {
            std::this_thread::sleep_for(20ms);
            ++done;
        });
    tm.destroy();
    EXPECT_EQ(done.load(), 2);
    EXPECT_EQ(tm.get_thread_by_name("a", true), nullptr);
    EXPECT_EQ(tm.get_thread_by_name("b", true), nullptr);
    EXPECT_EQ(tm.get_thread_pool().get_workers_count(), 0u);
}

TEST(ThreadManager, Messages) {
    zk::test::log_capture cap;
    ASSERT_TRUE(cap.ready());
    thread_manager tm;
    tm.create_thread("", true, [] {});
    EXPECT_EQ(cap.count("Thread name is empty!"), 1u);
    tm.create_thread("dup", false, [] {});
    tm.create_thread("dup", true, [] {});
    EXPECT_TRUE(cap.contains("Thread <dup> already exists!"));
    cap.clear();
    tm.waiting_thread_end("ghost", true);
    EXPECT_EQ(cap.text(), "");
    tm.waiting_thread_end("ghost", false);
    EXPECT_TRUE(cap.contains("Thread with name <ghost> not found!"));
    EXPECT_TRUE(cap.contains("Thread <ghost> does not exist and cannot be stopped!"));
    tm.start_thread("ghost");
    EXPECT_TRUE(cap.contains("Thread with name <ghost> not found and cannot be started!"));
    tm.create_thread("second", true, [] {});
    cap.clear();
    tm.destroy();
    EXPECT_TRUE(cap.contains("Not all threads were stopped  (turned off)!   2 threads are still running:"));
    EXPECT_TRUE(cap.contains("... waiting for completion of thread <dup>"));
    EXPECT_TRUE(cap.contains("... waiting for completion of thread <second>"));
    EXPECT_TRUE(cap.contains("All threads are finished."));
    cap.clear();
    tm.destroy();  // nothing registered: nothing logged
    EXPECT_EQ(cap.text(), "");

    qthread_pool pool;
    pool.init(0, "");
    EXPECT_TRUE(cap.contains("qthread pool initialization failed (thread count = 0)."));
    pool.init(1, "p_");
    pool.add_task("bad job", [] { throw std::runtime_error("disk full"); });
    pool.start();
    pool.wait_all();
    EXPECT_TRUE(cap.contains("Task <bad job> (id 0) on worker <p_0> failed with an exception: disk full"));
}

TEST(WorkerPool, InitCountsAndNames) {
    qthread_pool pool;
    EXPECT_FALSE(pool.init(0, ""));
    EXPECT_EQ(pool.get_workers_count(), 0u);
    ASSERT_TRUE(pool.init(3, ""));
    EXPECT_EQ(pool.get_worker_names(),
              (std::vector<std::string>{"qthread_pool_worker_0", "qthread_pool_worker_1", "qthread_pool_worker_2"}));
    // Same count: workers (and their names) are kept even with a new prefix.
    ASSERT_TRUE(pool.init(3, "other_"));
    EXPECT_EQ(pool.get_worker_names().front(), "qthread_pool_worker_0");
    // Another count rebuilds with the stored prefix.
    ASSERT_TRUE(pool.init(2, "enc_"));
    EXPECT_EQ(pool.get_worker_names(), (std::vector<std::string>{"enc_0", "enc_1"}));
    EXPECT_FALSE(pool.init(0, "x"));
    EXPECT_EQ(pool.get_workers_count(), 2u);
}

TEST(WorkerPool, OneWorkerRunsJobsInOrderAdded) {
    qthread_pool pool;
    ASSERT_TRUE(pool.init(1, "solo_"));
    std::vector<int> order;
    for (int i = 0; i < 50; ++i) pool.add_task("t", [&order, i] { order.push_back(i); });
    EXPECT_EQ(pool.get_waiting_tasks_count(), 50u);
    EXPECT_EQ(pool.get_done_waiting_tasks_count(), 0u);
    EXPECT_EQ(pool.start(), 1u);
    pool.wait_all();
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
    EXPECT_EQ(pool.get_finished_tasks_count(), 50u);
    EXPECT_EQ(pool.get_waiting_tasks_count(), 0u);
}

TEST(WorkerPool, ManyWorkersFinishEveryJobAddedBeforeAndAfterStart) {
    qthread_pool pool;
    ASSERT_TRUE(pool.init(4, ""));
    std::atomic<long> sum{0};
    for (int i = 1; i <= 100; ++i) pool.add_task("before", [&sum, i] { sum += i; });
    pool.start();
    for (int i = 101; i <= 200; ++i) pool.add_task("after", [&sum, i] { sum += i; });
    pool.wait_all();
    EXPECT_EQ(sum.load(), 200L * 201 / 2);
    EXPECT_EQ(pool.get_finished_tasks_count(), 200u);
}

TEST(WorkerPool, WaitAllBeforeStartReturnsAtOnce) {
    qthread_pool pool;
    ASSERT_TRUE(pool.init(2, ""));
    std::atomic<int> ran{0};
    pool.add_task("t", [&] { ++ran; });
    auto t0 = std::chrono::steady_clock::now();
    pool.wait_all();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 500ms);
    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(pool.get_waiting_tasks_count(), 1u);
}

TEST(WorkerPool, StopKeepsQueuedJobsAndReinitRunsThem) {
    qthread_pool pool;
    ASSERT_TRUE(pool.init(1, ""));
    std::atomic<bool> started{false}, release{false};
    std::atomic<int> later{0};
    pool.add_task("blocker", [&] {
        started = true;
        while (!release) std::this_thread::sleep_for(1ms);
    });
    for (int i = 0; i < 3; ++i) pool.add_task("queued", [&] { ++later; });
    pool.start();
    ASSERT_TRUE(eventually([&] { return started.load(); }));
    std::thread releaser([&] {
        std::this_thread::sleep_for(30ms);
        release = true;
    });
    pool.stop();  // joins the worker once the running job returns
    releaser.join();
    EXPECT_EQ(later.load(), 0);
    EXPECT_EQ(pool.get_waiting_tasks_count(), 3u);
    EXPECT_EQ(pool.get_finished_tasks_count(), 1u);
    EXPECT_EQ(pool.get_workers_count(), 0u);
    pool.wait_all();  // stopping: returns at once

    // Same count after a stop rebuilds the workers; the accounting restarts
    // with the queued jobs counted as added.
    ASSERT_TRUE(pool.init(1, ""));
    EXPECT_EQ(pool.get_workers_count(), 1u);
    EXPECT_EQ(pool.get_finished_tasks_count(), 0u);
    pool.add_task("new", [&] { ++later; });
    pool.start();
    pool.wait_all();
    EXPECT_EQ(later.load(), 4);
    EXPECT_EQ(pool.get_finished_tasks_count(), 4u);
}

TEST(WorkerPool, FailingJobsAreCountedAndThePoolGoesOn) {
    qthread_pool pool;
    ASSERT_TRUE(pool.init(2, ""));
    std::atomic<int> ok{0};
    pool.add_task("throws", [] { throw std::runtime_error("job failed"); });
    pool.add_task("throws int", [] { throw 7; });
    pool.add_task("empty", std::function<void()>());
    for (int i = 0; i < 5; ++i) pool.add_task("fine", [&] { ++ok; });
    pool.start();
    pool.wait_all();
    EXPECT_EQ(ok.load(), 5);
    EXPECT_EQ(pool.get_finished_tasks_count(), 8u);
    EXPECT_EQ(pool.get_failed_tasks_count(), 3u);
    EXPECT_EQ(pool.get_workers_count(), 2u);
}

TEST(WorkerPool, DestructionDiscardsQueuedJobsUnrun) {
    std::atomic<int> ran{0};
    {
        qthread_pool pool;
        ASSERT_TRUE(pool.init(2, ""));
        for (int i = 0; i < 4; ++i) pool.add_task("never", [&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 0);
}

}  // namespace
