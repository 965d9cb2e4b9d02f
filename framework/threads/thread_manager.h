#pragma once
// The framework's registry of named threads, with its worker pool.
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "framework/threads/i_thread_manager.h"
#include "framework/threads/qthread_pool.h"

namespace zk::threads {

class thread_manager final : public i_thread_manager {
public:
    thread_manager() = default;
    thread_manager(const thread_manager&) = delete;
    thread_manager& operator=(const thread_manager&) = delete;
    // destroy, then the pool and the map.
    ~thread_manager() override;

    bool init() override;
    void destroy() override;
    qthread* create_thread(const std::string& name, bool start_now, std::function<void()> function) override;
    qthread* get_thread_by_name(const std::string& name, bool quiet) override;
    bool start_thread(const std::string& name) override;
    bool waiting_thread_end(const std::string& name, bool quiet) override;
    i_qthread_pool& get_thread_pool() override { return pool_; }

    // Pool size that init asks for on a machine with n logical processors.
    static std::uint32_t pool_size_for(std::uint32_t processors) { return processors >= 3 ? processors - 1 : 2; }

private:
    qthread* find_locked(const std::string& name);

    std::mutex mutex_;  // guards threads_; never held while joining
    std::unordered_map<std::string, qthread> threads_;  // name -> thread; the map owns the threads
    qthread_pool pool_;                                  // the framework's worker pool
};

}  // namespace zk::threads
