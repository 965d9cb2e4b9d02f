#pragma once
// A named thread of the thread manager or the worker pool.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace zk::threads {

class qthread {
public:
    qthread(std::string name, std::function<void()> function);
    qthread(const qthread&) = delete;
    qthread& operator=(const qthread&) = delete;
    // Joins the thread when joinable, clears running.
    ~qthread();

    // Launches the thread once: false with an empty function, true when already
    // launched (even if finished). Raises std::system_error when the system
    // refuses a thread; running is then false again.
    bool start();
    // Joins when joinable (never from the thread itself) and clears running.
    void join();

    const std::string& get_name() const { return name_; }
    bool is_running() const { return running_.load(); }
    bool is_joinable() const { return thread_.joinable(); }
    bool has_function() const { return static_cast<bool>(function_); }
    // True when called on this record's own thread.
    bool is_current_thread() const { return thread_.joinable() && thread_.get_id() == std::this_thread::get_id(); }

private:
    void body();

    std::string name_;                // registry key
    std::thread thread_;              // joinable from launch until joined
    std::function<void()> function_;  // the body; may be empty
    std::atomic<bool> running_{false};  // true from launch until the function returns
};

}  // namespace zk::threads
