/*
 * Forwards the i_dispatcher interface to one dispatcher_impl, which holds the queues, the timers
 * and the stop flag. The facade itself adds only the existence check, the probe, the random names
 * and a stop that also empties the sending queues.
 */
#pragma once
// The event dispatcher facade of the manager holder.
#include <memory>

#include "framework/events/dispatcher_impl.h"
#include "framework/events/i_dispatcher.h"

namespace zk::events {

class dispatcher final : public i_dispatcher {
public:
    // threads: the thread manager for receive and verification threads (may be set later).
    explicit dispatcher(zk::threads::i_thread_manager* threads = nullptr)
        : impl_(std::make_shared<dispatcher_impl>(threads)) {}
    ~dispatcher() override { impl_.reset(); }

    // Units built earlier keep the pointer they were given; the new manager serves later units and
    // the starting and ending of receive threads.
    void set_thread_manager(zk::threads::i_thread_manager* threads) { impl_->set_thread_manager(threads); }
    // The reference must not outlive the facade, whose destructor releases impl_.
    dispatcher_impl& impl() { return *impl_; }

    bool set_message_handler(const std::string& name, message_handler handler, bool keep,
                             std::uint64_t max_message_size, std::uint64_t max_queue_count) override {
        return impl_->set_message_handler(name, std::move(handler), keep, max_message_size, max_queue_count);
    }
    bool queue_exists(const std::string& name) override;
    bool send_message(const std::string& name, const std::string& text, bool reset) override {
        return impl_->send_message(name, text, reset);
    }
    // Blocks the calling thread until stop when the name has a receiver with a handler; otherwise
    // returns false at once.
    bool receive_messages(const std::string& name) override { return impl_->receive_messages(name); }
    bool start_receiving_all_messages() override { return impl_->start_receiving_all_messages(); }
    bool create_queue(const std::string& name) override { return impl_->create_queue(name); }
    bool delete_queue(const std::string& name) override { return impl_->delete_queue(name); }
    void stop() override {
        // dispatcher_impl::stop leaves queues_ alone, so the sending queues are emptied here. This
        // happens on every call, while the second line does its work only once.
        impl_->clear_queues();
        impl_->stop();
    }
    bool probe_message_queue(std::uint64_t max_message_size, std::uint64_t max_queue_count, bool keep,
                             probe_info& info) override;
    std::shared_ptr<timer> create_timer(const std::string& name) override { return impl_->create_timer(name); }
    bool delete_timer(const std::string& name) override { return impl_->delete_timer(name); }
    std::shared_ptr<timer> get_timer(const std::string& name) override { return impl_->get_timer(name); }

    // 20 characters drawn from A-Z, a-z and 1234567890 with one process-wide engine.
    static std::string random_queue_name();

private:
    std::shared_ptr<dispatcher_impl> impl_;  // created with the facade
};

}  // namespace zk::events
