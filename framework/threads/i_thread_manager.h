#pragma once
// Registry of long-lived named threads; owns the framework's worker pool.
#include <functional>
#include <string>

#include "framework/threads/i_qthread_pool.h"
#include "framework/threads/qthread.h"

namespace zk::threads {

class i_thread_manager {
public:
    virtual ~i_thread_manager() = default;
    // Sizes the pool: logical processors - 1 when at least 3, else 2.
    virtual bool init() = 0;
    // Stops the pool and joins every registered thread (without signalling them).
    virtual void destroy() = 0;
    // Null for an empty name; the existing thread (not started) for a duplicate.
    virtual qthread* create_thread(const std::string& name, bool start_now, std::function<void()> function) = 0;
    virtual qthread* get_thread_by_name(const std::string& name, bool quiet) = 0;
    virtual bool start_thread(const std::string& name) = 0;
    // Joins the thread (no time-out) and removes it; false when unknown.
    virtual bool waiting_thread_end(const std::string& name, bool quiet) = 0;
    virtual i_qthread_pool& get_thread_pool() = 0;
};

}  // namespace zk::threads
