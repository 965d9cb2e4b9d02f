#include "framework/threads/qthread.h"

#include <exception>
#include <system_error>

#include "framework/logs/log.h"

namespace zk::threads {

qthread::qthread(std::string name, std::function<void()> function)
    : name_(std::move(name)), function_(std::move(function)) {}

qthread::~qthread() {
    join();
    // Only a thread that destroys its own record is still joinable here.
    if (thread_.joinable()) thread_.detach();
    function_ = nullptr;
}

bool qthread::start() {
    if (!function_) return false;
    if (thread_.joinable()) return true;
    running_.store(true);
    try {
        thread_ = std::thread([this] { body(); });
    } catch (...) {
        running_.store(false);
        throw;
    }
    return true;
}

void qthread::join() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    running_.store(false);
}

void qthread::body() {
    // Nothing may leave a thread body: an escaped exception would end the process.
    try {
        function_();
    } catch (const std::exception& e) {
        ZK_LOG(zk::logs::level_type::error, zk::logs::category_type::core, "zk::threads::qthread::body",
               "Thread <%s> ended by an exception: %s", name_, e.what());
    } catch (...) {
        ZK_LOG(zk::logs::level_type::error, zk::logs::category_type::core, "zk::threads::qthread::body",
               "Thread <%s> ended by an unknown exception.", name_);
    }
    running_.store(false);
}

}  // namespace zk::threads
