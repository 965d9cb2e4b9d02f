#pragma once
// State and operations of the event dispatcher.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/events/message_queue_unit.h"
#include "framework/events/timer.h"

namespace zk::threads {
class i_thread_manager;
}

namespace zk::events {

class dispatcher_impl {
public:
    explicit dispatcher_impl(zk::threads::i_thread_manager* threads = nullptr) : threads_(threads) {}
    dispatcher_impl(const dispatcher_impl&) = delete;
    dispatcher_impl& operator=(const dispatcher_impl&) = delete;
    ~dispatcher_impl();

    void set_thread_manager(zk::threads::i_thread_manager* threads) { threads_ = threads; }
    zk::threads::i_thread_manager* get_thread_manager() const { return threads_; }

    bool set_message_handler(const std::string& name, message_handler handler, bool keep,
                             std::uint64_t max_message_size, std::uint64_t max_queue_count);
    bool send_message(const std::string& name, const std::string& text, bool reset);
    bool receive_messages(const std::string& name);
    bool start_receiving_all_messages();
    bool create_queue(const std::string& name);
    bool delete_queue(const std::string& name);
    void clear_queues() { queues_.clear(); }
    void stop();
    std::shared_ptr<timer> create_timer(const std::string& name);
    bool delete_timer(const std::string& name);
    std::shared_ptr<timer> get_timer(const std::string& name);

    // For inspection: the registered sending queue of a name, or empty.
    std::shared_ptr<message_queue_unit> find_queue(const std::string& name) const;

private:
    using unit_map = std::unordered_map<std::string, std::shared_ptr<message_queue_unit>>;

    unit_map receivers_;   // queues with a message handler; one receive thread each
    unit_map queues_;      // queues used for sending
    std::unordered_map<std::string, std::shared_ptr<timer>> timers_;  // named timers
    std::vector<std::string> receive_threads_;  // names of the started receive threads
    std::atomic<bool> stopped_{false};          // set by stop, never cleared
    std::mutex mutex_;                          // serialises queue creation and sends
    zk::threads::i_thread_manager* threads_;    // not owned; may be null
};

}  // namespace zk::events
