#pragma once
// A fixed set of named workers running queued jobs first in, first out.
#include <cstdint>
#include <functional>
#include <string>

namespace zk::threads {

class i_qthread_pool {
public:
    virtual ~i_qthread_pool() = default;
    // count workers named prefix + index (empty prefix: "qthread_pool_worker_");
    // false for count 0. The same count keeps the existing workers.
    virtual bool init(std::uint32_t count, const std::string& prefix) = 0;
    // Launches the workers; returns the number of workers.
    virtual std::uint64_t start() = 0;
    // Joins every worker; queued jobs stay queued.
    virtual void stop() = 0;
    virtual void add_task(const std::string& name, std::function<void()> function) = 0;
    // Returns when every added job has finished, no worker runs, or the pool is stopping.
    virtual void wait_all() = 0;
    virtual std::uint64_t get_workers_count() const = 0;
    virtual std::uint64_t get_waiting_tasks_count() const = 0;
    virtual std::uint64_t get_finished_tasks_count() const = 0;
    virtual std::uint64_t get_done_waiting_tasks_count() = 0;
};

}  // namespace zk::threads
