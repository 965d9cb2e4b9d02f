#include "framework/threads/qthread_pool.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>
#include <vector>

#include "framework/logs/log.h"
#include "framework/threads/work_function.h"

namespace zk::threads {

using zk::logs::category_type;
using zk::logs::level_type;

qthread_pool::~qthread_pool() {
    stop();
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
}

bool qthread_pool::init(std::uint32_t count, const std::string& prefix) {
    if (count == 0) {
        ZK_LOG(level_type::error, category_type::core, "zk::threads::qthread_pool::init",
               "qthread pool initialization failed (thread count = 0).");
        return false;
    }
    prefix_ = prefix.empty() ? std::string("qthread_pool_worker_") : prefix;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (count == worker_count_ && !workers_.empty()) return true;
    }
    stop();
    worker_count_ = count;
    stopping_.store(false);
    create_workers();
    return true;
}

void qthread_pool::create_workers() {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_.store(0);
    failed_.store(0);
    added_ = queue_.size();
    for (std::uint32_t i = 0; i < worker_count_; ++i) {
        std::string name = prefix_ + std::to_string(i);
        auto fn = create_work_function([this](const std::string& n) { worker_thread_run(n); }, name);
        workers_.try_emplace(name, name, std::move(fn));
    }
}

std::uint64_t qthread_pool::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [name, worker] : workers_)
        if (worker.has_function() && !worker.is_joinable()) worker.start();
    return workers_.size();
}

void qthread_pool::worker_thread_run(const std::string& name) {
    while (!stopping_.load()) {
        qthread_task task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_.load() || !queue_.empty(); });
            if (stopping_.load() || queue_.empty()) continue;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        // A job's exception ends neither the worker nor the process.
        try {
            task.function();
        } catch (const std::exception& e) {
            failed_.fetch_add(1);
            ZK_LOG(level_type::error, category_type::core, "zk::threads::qthread_pool::worker_thread_run",
                   "Task <%s> (id %llu) on worker <%s> failed with an exception: %s", task.name,
                   static_cast<unsigned long long>(task.id), name, e.what());
        } catch (...) {
            failed_.fetch_add(1);
            ZK_LOG(level_type::error, category_type::core, "zk::threads::qthread_pool::worker_thread_run",
                   "Task <%s> (id %llu) on worker <%s> failed with an unknown exception.", task.name,
                   static_cast<unsigned long long>(task.id), name);
        }
        task.done = true;
        finished_.fetch_add(1);
    }
}

void qthread_pool::add_task(const std::string& name, std::function<void()> function) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(qthread_task{name, added_, std::move(function), false});
        ++added_;
    }
    wake_.notify_one();
}

void qthread_pool::wait_all() {
    while (!stopping_.load()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            bool any_running = false;
            for (auto& [name, worker] : workers_)
                if (worker.is_running()) {
                    any_running = true;
                    break;
                }
            if (!any_running) return;
            if (finished_.load() == added_ || workers_.empty()) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void qthread_pool::stop() {
    {
        // The flag is set under the mutex so that no worker misses the wake-up.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_.store(true);
    }
    wake_.notify_all();
    std::vector<qthread*> all;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& [name, worker] : workers_) all.push_back(&worker);
    }
    for (qthread* w : all) w->join();
    std::lock_guard<std::mutex> lock(mutex_);
    workers_.clear();
}

std::uint64_t qthread_pool::get_workers_count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return workers_.size();
}

std::uint64_t qthread_pool::get_waiting_tasks_count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

std::vector<std::string> qthread_pool::get_worker_names() const {
    std::vector<std::string> names;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [name, worker] : workers_) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::uint64_t qthread_pool::get_finished_tasks_count() const { return finished_.load(); }

std::uint64_t qthread_pool::get_done_waiting_tasks_count() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::uint64_t n = 0;
    for (const auto& t : queue_)
        if (t.done) ++n;
    return n;
}

}  // namespace zk::threads
