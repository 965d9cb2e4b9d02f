#pragma once
// The manager holder's service for named message queues and named timers.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/events/message_queue_unit.h"
#include "framework/events/timer.h"

namespace zk::events {

// Last argument of probe_message_queue; a probe passes only with capacity != 0.
struct probe_info {
    std::uint64_t sent = 0;
    std::uint64_t received = 0;
    std::uint64_t capacity = 0;  // must be non-zero for a true probe
    std::uint64_t reserved = 0;
};

class i_dispatcher {
public:
    virtual ~i_dispatcher() = default;
    virtual bool set_message_handler(const std::string& name, message_handler handler, bool keep,
                                     std::uint64_t max_message_size, std::uint64_t max_queue_count) = 0;
    virtual bool queue_exists(const std::string& name) = 0;
    virtual bool send_message(const std::string& name, const std::string& text, bool reset) = 0;
    virtual bool receive_messages(const std::string& name) = 0;
    virtual bool start_receiving_all_messages() = 0;
    virtual bool create_queue(const std::string& name) = 0;
    virtual bool delete_queue(const std::string& name) = 0;
    virtual void stop() = 0;
    virtual bool probe_message_queue(std::uint64_t max_message_size, std::uint64_t max_queue_count, bool keep,
                                     probe_info& info) = 0;
    // The timer of that name, zeroed again when it exists already.
    virtual std::shared_ptr<timer> create_timer(const std::string& name) = 0;
    virtual bool delete_timer(const std::string& name) = 0;
    virtual std::shared_ptr<timer> get_timer(const std::string& name) = 0;
};

}  // namespace zk::events
