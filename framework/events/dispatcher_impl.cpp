/*
 * Keeps two maps of message queue units, one for receivers with a handler and one for sending,
 * together with the named timers and the names of the receive threads. A send looks its unit up by
 * name and builds one on first use; a receive thread polls its unit until stopped_ is set. Calling
 * stop is final: the flag stays set, so a receive loop entered later ends without polling.
 */
#include "framework/events/dispatcher_impl.h"

#include <chrono>
#include <new>
#include <thread>

#include "framework/logs/log.h"
#include "framework/threads/i_thread_manager.h"
#include "framework/threads/work_function.h"

namespace zk::events {

using zk::logs::category_type;
using zk::logs::level_type;

namespace {
// Turns an allocation failure into an empty pointer, so callers test the result instead of
// catching. Other exceptions pass through.
std::shared_ptr<message_queue_unit> make_unit(const std::string& name, zk::threads::i_thread_manager* threads) {
    try {
        return std::make_shared<message_queue_unit>(name, threads);
    } catch (const std::bad_alloc&) {
        return {};
    }
}
}  // namespace

dispatcher_impl::~dispatcher_impl() {
    queues_.clear();
    // The receive threads run a lambda that captures this, so they have to be ended before the
    // members are destroyed.
    stop();
    receive_threads_.clear();
    timers_.clear();
    receivers_.clear();
}

// With keep the unit must already be open; without it the unit is closed first and, if open
// afterwards, marked as owned. The unit enters receivers_ only on success, replacing an earlier
// one of the same name; on failure the earlier receiver stays in place.
bool dispatcher_impl::set_message_handler(const std::string& name, message_handler handler, bool keep,
                                          std::uint64_t max_message_size, std::uint64_t max_queue_count) {
    auto unit = make_unit(name, threads_);
    if (!unit) return false;
    unit->set_max_queue_count(max_queue_count);
    bool ok = false;
    if (keep) {
        if (unit->is_open()) {
            unit->set_handler(handler);
            ok = true;
        }
    } else {
        unit->close();
        if (unit->is_open()) {
            unit->set_owned(true);
            unit->set_handler(handler);
            ok = true;
        }
    }
    if (ok) {
        receivers_[name] = unit;
        ZK_LOG(level_type::info, category_type::core, "zk::events::dispatcher_impl::set_message_handler",
               "      IMS queue : <%s>. Message handler for this IMS queue set.   Max message size: <%zd>, max queue "
               "count: <%zd>",
               name, static_cast<std::size_t>(max_message_size), static_cast<std::size_t>(max_queue_count));
    }
    return ok;
}

// A unit already registered is used as it stands, so reset matters only for a name that is not in
// queues_. A new unit without reset is registered whether or not it is open. With reset it is
// registered only if open after the close; otherwise it serves this one send and is then dropped.
bool dispatcher_impl::send_message(const std::string& name, const std::string& text, bool reset) {
    std::shared_ptr<message_queue_unit> unit;
    auto it = queues_.find(name);
    if (it != queues_.end()) {
        unit = it->second;
        if (!unit) {
            ZK_LOG(level_type::error, category_type::core, "zk::events::dispatcher_impl::send_message",
                   "Cannot send message to queue: <%s>. Error getting queue.", name);
            return false;
        }
    } else {
        unit = make_unit(name, threads_);
        if (!unit) {
            ZK_LOG(level_type::error, category_type::core, "zk::events::dispatcher_impl::send_message",
                   "Cannot create queue: <%s>. Memory error in <send_message>.", name);
            return false;
        }
        bool register_unit = true;
        if (reset) {
            unit->close();
            if (unit->is_open())
                unit->set_owned(true);
            else
                register_unit = false;
        }
        if (register_unit) {
            std::lock_guard<std::mutex> lock(mutex_);
            queues_[name] = unit;
        }
    }
    bool ok;
    {
        // One lock covers the sends of all queues, so a slow send also holds up sends to other
        // names and create_queue.
        std::lock_guard<std::mutex> lock(mutex_);
        ok = unit->send(text);
    }
    // The local shared pointer keeps the unit alive while its map entry is erased. The next send
    // to this name then builds a new unit.
    if (unit->get_remove_after_send()) delete_queue(name);
    return ok;
}

bool dispatcher_impl::receive_messages(const std::string& name) {
    auto it = receivers_.find(name);
    if (it == receivers_.end() || !it->second || !it->second->has_handler()) return false;
    // A shared copy, so the unit survives for the whole loop even if its entry in receivers_ is
    // replaced or cleared.
    std::shared_ptr<message_queue_unit> unit = it->second;
    std::string text;
    // Only stopped_ ends the loop. It is tested once per round, so a stop is noticed after the
    // current receive and the 2 ms pause.
    while (!stopped_.load()) {
        unit->receive(text);
        text.clear();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool dispatcher_impl::start_receiving_all_messages() {
    // Having no thread manager counts as success, and so does a thread that could not be created:
    // it is merely left out of receive_threads_.
    if (!threads_) return true;
    for (auto& [name, unit] : receivers_) {
        // The queue "a" gets the thread "dispatcher_a". The name is recorded because stop finds
        // the threads by name.
        std::string thread_name = "dispatcher_" + name;
        auto* t = threads_->create_thread(
            thread_name, true,
            zk::threads::create_work_function([this](const std::string& n) { receive_messages(n); }, name));
        if (t) receive_threads_.push_back(thread_name);
    }
    return true;
}

bool dispatcher_impl::create_queue(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto unit = make_unit(name, threads_);
    if (!unit) {
        ZK_LOG(level_type::error, category_type::core, "zk::events::dispatcher_impl::create_queue",
               "Cannot create queue: <%s>. Memory error in <create_queue>.", name);
        return false;
    }
    // Only a unit that is open after the close is registered. On success it replaces the unit of
    // the same name; on failure the old entry remains.
    unit->close();
    if (!unit->is_open()) return false;
    unit->set_owned(true);
    queues_[name] = unit;
    return true;
}

bool dispatcher_impl::delete_queue(const std::string& name) { return queues_.erase(name) > 0; }

void dispatcher_impl::stop() {
    // The exchange lets only the first caller go on. Setting the flag before the waits matters,
    // because the receive loops end only when they see it.
    if (stopped_.exchange(true)) return;
    for (const std::string& t : receive_threads_)
        if (threads_) threads_->waiting_thread_end(t, false);
    receive_threads_.clear();
    receivers_.clear();
}

std::shared_ptr<timer> dispatcher_impl::create_timer(const std::string& name) {
    auto it = timers_.find(name);
    if (it != timers_.end() && it->second) {
        ZK_LOG(level_type::info, category_type::core, "zk::events::dispatcher_impl::create_timer",
               "Such timer <%s> already exists.", name);
        // The timer is zeroed in place, so everyone who already holds this pointer sees the reset
        // too.
        it->second->reset();
        return it->second;
    }
    std::shared_ptr<timer> t;
    try {
        t = std::make_shared<timer>();
        timers_[name] = t;
    } catch (const std::bad_alloc&) {
        ZK_LOG(level_type::error, category_type::core, "zk::events::dispatcher_impl::create_timer",
               "Cannot create timer: <%s>. Memory error in <create timer>.", name);
        return {};
    }
    return t;
}

// True only if the name was known. Whoever still holds the shared pointer keeps the timer itself
// alive.
bool dispatcher_impl::delete_timer(const std::string& name) { return timers_.erase(name) > 0; }

std::shared_ptr<timer> dispatcher_impl::get_timer(const std::string& name) {
    auto it = timers_.find(name);
    return it == timers_.end() ? std::shared_ptr<timer>() : it->second;
}

std::shared_ptr<message_queue_unit> dispatcher_impl::find_queue(const std::string& name) const {
    auto it = queues_.find(name);
    return it == queues_.end() ? std::shared_ptr<message_queue_unit>() : it->second;
}

}  // namespace zk::events
