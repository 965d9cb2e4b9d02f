#include "framework/threads/thread_manager.h"

#include <memory>
#include <vector>

#include "framework/logs/log.h"
#include "framework/platform/system_info.h"

namespace zk::threads {

using zk::logs::category_type;
using zk::logs::level_type;

thread_manager::~thread_manager() { destroy(); }

bool thread_manager::init() {
    return pool_.init(pool_size_for(zk::user_and_system_info::get_logical_processor_count()), std::string());
}

qthread* thread_manager::find_locked(const std::string& name) {
    auto it = threads_.find(name);
    return it == threads_.end() ? nullptr : &it->second;
}

qthread* thread_manager::create_thread(const std::string& name, bool start_now, std::function<void()> function) {
    if (name.empty()) {
        ZK_LOG(level_type::error, category_type::core, "zk::threads::thread_manager::create_thread",
               "Thread name is empty!");
        return nullptr;
    }
    qthread* t = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (qthread* existing = find_locked(name)) {
            ZK_LOG(level_type::warning, category_type::core, "zk::threads::thread_manager::create_thread",
                   "Thread <%s> already exists!", name);
            return existing;
        }
        auto [it, inserted] = threads_.try_emplace(name, name, std::move(function));
        if (!inserted) {
            ZK_LOG(level_type::error, category_type::core, "zk::threads::thread_manager::create_thread",
                   "Thread <%s> cannot be created!", name);
            return nullptr;
        }
        t = &it->second;
        if (start_now) t->start();
    }
    return t;
}

qthread* thread_manager::get_thread_by_name(const std::string& name, bool quiet) {
    if (name.empty()) {
        ZK_LOG(level_type::error, category_type::core, "zk::threads::thread_manager::get_thread_by_name",
               "Thread name is empty!");
        return nullptr;
    }
    qthread* t = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        t = find_locked(name);
    }
    if (!t && !quiet)
        ZK_LOG(level_type::warning, category_type::core, "zk::threads::thread_manager::get_thread_by_name",
               "Thread with name <%s> not found!", name);
    return t;
}

bool thread_manager::start_thread(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    qthread* t = name.empty() ? nullptr : find_locked(name);
    if (!t) {
        ZK_LOG(level_type::error, category_type::core, "zk::threads::thread_manager::start_thread",
               "Thread with name <%s> not found and cannot be started!", name);
        return false;
    }
    return t->start();
}

bool thread_manager::waiting_thread_end(const std::string& name, bool quiet) {
    if (!get_thread_by_name(name, quiet)) {
        if (!quiet)
            ZK_LOG(level_type::warning, category_type::core, "zk::threads::thread_manager::waiting_thread_end",
                   "Thread <%s> does not exist and cannot be stopped!", name);
        return false;
    }
    std::unordered_map<std::string, qthread>::node_type node;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = threads_.find(name);
        if (it == threads_.end()) return false;  // removed meanwhile by another caller
        if (it->second.is_current_thread()) {
            ZK_LOG(level_type::error, category_type::core, "zk::threads::thread_manager::waiting_thread_end",
                   "Thread <%s> cannot wait for its own end!", name);
            return false;
        }
        node = threads_.extract(it);
    }
    // Destroying the node joins the thread, outside the lock.
    return true;
}

void thread_manager::destroy() {
    pool_.stop();
    std::unordered_map<std::string, qthread> all;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        all.swap(threads_);
    }
    if (all.empty()) return;
    ZK_LOG(level_type::warning, category_type::core, "zk::threads::thread_manager::destroy",
           "Not all threads were stopped  (turned off)!   %zd threads are still running:", all.size());
    for (auto& [name, t] : all) {
        ZK_LOG(level_type::warning, category_type::core, "zk::threads::thread_manager::destroy",
               "... waiting for completion of thread <%s>", name);
        t.join();
    }
    ZK_LOG(level_type::notice, category_type::core, "zk::threads::thread_manager::destroy",
           "All threads are finished.");
}

}  // namespace zk::threads
