/*
 * Makes random queue names and answers questions about queues through short-lived
 * message_queue_unit objects that are not entered in the dispatcher's maps.
 */
#include "framework/events/dispatcher.h"

#include <mutex>
#include <random>

namespace zk::events {

std::string dispatcher::random_queue_name() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890";
    static std::mutex engine_mutex;
    static std::mt19937 engine{std::random_device{}()};
    // Both bounds are inclusive: 0 to 61 covers the 62 letters and digits and never picks the
    // terminating NUL at index 62.
    std::uniform_int_distribution<int> pick(0, 61);
    std::string name(20, ' ');
    // Every caller shares the one engine, which is not thread-safe by itself.
    std::lock_guard<std::mutex> lock(engine_mutex);
    for (char& c : name) c = alphabet[pick(engine)];
    return name;
}

bool dispatcher::queue_exists(const std::string& name) {
    message_queue_unit unit(name, impl_->get_thread_manager());
    return unit.is_open();
}

bool dispatcher::probe_message_queue(std::uint64_t, std::uint64_t, bool, probe_info& info) {
    message_queue_unit unit(random_queue_name(), impl_->get_thread_manager());
    unit.close();
    return unit.is_open() && info.capacity != 0;
}

}  // namespace zk::events
