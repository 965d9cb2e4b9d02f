#pragma once
// Worker pool: a fixed set of named workers that take queued jobs in order.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/threads/i_qthread_pool.h"
#include "framework/threads/qthread.h"

namespace zk::threads {

// One queued job.
struct qthread_task {
    std::string name;                 // caller's label, informational
    std::uint64_t id = 0;             // value of the added counter when queued
    std::function<void()> function;   // the work
    bool done = false;                // set on the worker's own copy after the run
};

class qthread_pool final : public i_qthread_pool {
public:
    qthread_pool() = default;
    qthread_pool(const qthread_pool&) = delete;
    qthread_pool& operator=(const qthread_pool&) = delete;
    // Stops the workers and discards queued jobs unrun.
    ~qthread_pool() override;

    bool init(std::uint32_t count, const std::string& prefix) override;
    std::uint64_t start() override;
    void stop() override;
    void add_task(const std::string& name, std::function<void()> function) override;
    void wait_all() override;
    std::uint64_t get_workers_count() const override;
    std::uint64_t get_waiting_tasks_count() const override;
    std::uint64_t get_finished_tasks_count() const override;
    std::uint64_t get_done_waiting_tasks_count() override;

    // Jobs that ended by an exception since the accounting restarted (they count as finished).
    std::uint64_t get_failed_tasks_count() const { return failed_.load(); }
    // Names of the current workers, sorted.
    std::vector<std::string> get_worker_names() const;

private:
    void create_workers();
    void worker_thread_run(const std::string& name);

    std::uint32_t worker_count_ = 0;            // workers asked for by the last successful init
    std::uint64_t added_ = 0;                   // jobs added since the accounting restarted; under mutex_
    std::atomic<bool> stopping_{false};         // set by stop, cleared when init rebuilds
    std::atomic<std::uint64_t> finished_{0};    // jobs whose function returned (or threw)
    std::atomic<std::uint64_t> failed_{0};      // jobs that ended by an exception
    std::string prefix_;                        // worker-name prefix
    mutable std::mutex mutex_;                  // guards queue_, added_, workers_
    std::condition_variable wake_;              // idle workers sleep here
    std::unordered_map<std::string, qthread> workers_;  // worker name -> worker
    std::deque<qthread_task> queue_;            // FIFO of waiting jobs
};

}  // namespace zk::threads
