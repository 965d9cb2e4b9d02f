/*
 * Cuts messages into numbered packs and runs each send under a watch thread. A send first ends the
 * previous watch and clears send_finished_, then packs the text, starts a new watch and sets the
 * flag again. The watch polls that flag and clears sending_ok_ if the send takes too long, and
 * send returns that value. The two threads signal each other through these atomics alone, so the
 * order in which send touches them is essential.
 */
#include "framework/events/message_queue_unit.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "framework/logs/log.h"
#include "framework/threads/i_thread_manager.h"
#include "framework/threads/work_function.h"

namespace zk::events {

using zk::logs::category_type;
using zk::logs::level_type;

namespace {
// Process-wide message id: 1, 2, ..., 0xFFFFFFFE, 0, 1, ...
std::atomic<std::uint64_t> g_message_id{0};

// When another thread took an id first, the exchange fails, cur is reloaded and the step is
// computed again. Two messages therefore share an id only after the counter has wrapped.
std::uint32_t next_message_id() {
    std::uint64_t cur = g_message_id.load();
    std::uint64_t next;
    do {
        next = cur + 1;
        if (next > 0xFFFFFFFEull) next = 0;
    } while (!g_message_id.compare_exchange_weak(cur, next));
    return static_cast<std::uint32_t>(next);
}
}  // namespace

message_queue_unit::message_queue_unit(std::string name, zk::threads::i_thread_manager* threads)
    : name_(std::move(name)), verification_thread_name_(verification_thread), threads_(threads) {
    ims_name_ = std::string() + name_;
}

// The watch thread works on this object, so it must be ended before the members are destroyed.
message_queue_unit::~message_queue_unit() { close(); }

// The handler is dropped only together with a transport. The queue capacity and remove_after_send_
// survive a close.
bool message_queue_unit::close() {
    if (threads_) threads_->waiting_thread_end(verification_thread_name_, false);
    if (transport_) {
        transport_.reset();
        handler_ = nullptr;
    }
    owned_ = false;
    return true;
}

bool message_queue_unit::create_send_pack_list(const std::string& message, std::vector<sending_pack>& packs) {
    packs.clear();
    if (message.empty()) {
        ZK_LOG(level_type::error, category_type::core, "zk::events::message_queue_unit::create_send_pack_list",
               "P message sending error: sending data is empty.");
        return false;
    }
    const std::uint64_t count = pack_count_for(message.size());
    // The limit keeps pack_number and pack_count within 16 bits. The largest message is 65534 *
    // 4060 = 266068040 bytes; one byte more would need 65535 packs and is refused.
    if (!fits_in_packs(message.size())) {
        ZK_LOG(level_type::error, category_type::core, "zk::events::message_queue_unit::create_send_pack_list",
               "P message sending error: sending data is too large (%zd).", message.size());
        return false;
    }
    // Drawn only after the checks, so a refused message uses up no id.
    const std::uint32_t id = next_message_id();
    packs.resize(static_cast<std::size_t>(count));
    // A message of 10000 bytes gives (10000 + 4059) / 4060 = 3 packs at offsets 0, 4060 and 8120,
    // holding 4060, 4060 and 1880 bytes.
    for (std::uint64_t k = 1; k <= count; ++k) {
        sending_pack& p = packs[static_cast<std::size_t>(k - 1)];
        const std::uint64_t offset = (k - 1) * pack_data_size;
        p.message_id = id;
        p.pack_number = static_cast<std::uint16_t>(k);
        p.pack_count = static_cast<std::uint16_t>(count);
        p.data_size = std::min<std::uint64_t>(pack_data_size, message.size() - offset);
        const char* src = message.data() + offset;
        std::size_t n = 0;
        while (n < p.data_size && src[n] != '\0') ++n;
        std::memcpy(p.data, src, n);
        // n is at most 4060, so the terminator still fits into the 4061 bytes of data.
        p.data[n] = '\0';
    }
    return true;
}

bool message_queue_unit::send(const std::string& message, std::uint64_t) {
    if (max_message_size_ != pack_size) {
        ZK_LOG(level_type::error, category_type::core, "zk::events::message_queue_unit::send",
               "P message sending error: max_message_size (%zd) does not equal pack size (%zd).",
               static_cast<std::size_t>(max_message_size_), static_cast<std::size_t>(pack_size));
        return false;
    }
    // The previous watch ends before the flag is cleared: a watch that still
    // sleeps would otherwise take the new send for its own and overrun.
    if (threads_) threads_->waiting_thread_end(verification_thread_name_, true);
    send_finished_.exchange(false);
    const std::string ims = ims_name_;
    std::vector<sending_pack> packs;
    // A refused message returns before a watch is started, and sending_ok_ keeps the value of the
    // send before it.
    if (!create_send_pack_list(message, packs)) return false;
    sending_verification(ims, 5);
    // With an open transport the packs would be written here, one per transport message.
    send_finished_.exchange(true);
    // An overrun marks the unit, and dispatcher_impl::send_message then erases it from its map.
    if (!sending_ok_.load()) remove_after_send_ = true;
    return sending_ok_.load();
}

void message_queue_unit::sending_verification(const std::string& ims_name, std::uint64_t period_ms) {
    if (threads_) threads_->waiting_thread_end(verification_thread_name_, true);
    // Must be set before the thread starts, since the watch only ever clears it. Without a watch
    // the value stays true and the send counts as good.
    sending_ok_.exchange(true);
    zk::threads::qthread* t = nullptr;
    if (threads_)
        t = threads_->create_thread(verification_thread_name_, true,
                                    zk::threads::create_work_function(
                                        [this](std::uint64_t period, const std::string& ims) { watch(period, ims); },
                                        period_ms, ims_name));
    // Covers both a missing thread manager and a failed creation. The send goes on unwatched.
    if (!t)
        ZK_LOG(level_type::warning, category_type::core, "zk::events::message_queue_unit::sending_verification",
               "Unable to create thread <%s>", verification_thread_name_);
}

void message_queue_unit::watch(std::uint64_t period_ms, const std::string&) {
    if (send_finished_.load()) return;
    bool overran = false;
    for (std::uint64_t round = 1;; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(period_ms));
        // Rounds 1 to 2000 end by testing the flag; round 2001 gives up. With the 5 ms period used
        // by send that is at least 2001 * 5 = 10005 ms.
        if (round == 2001) {
            ZK_LOG(level_type::error, category_type::core, "zk::events::message_queue_unit::watch",
                   "Message sending verification: Error in blocking of sending thread. Waiting for result failed. "
                   "___ IMS queue: <%s>",
                   ims_name_);
            overran = true;
            break;
        }
        if (send_finished_.load()) return;
    }
    // The flag is tested once more because the send may have finished while the error was being
    // logged; it then still counts as good.
    if (overran && !send_finished_.load()) {
        sending_ok_.exchange(false);
        ZK_LOG(level_type::warning, category_type::core, "zk::events::message_queue_unit::watch",
               "Message sending verification: Sending thread will be reset. ___ IMS queue: <%s>", ims_name_);
    }
}

bool message_queue_unit::receive(std::string& text, std::uint64_t) const {
    // Emptied first, so a failed receive never leaves an earlier message in the caller's string.
    text.clear();
    if (!transport_) {
        ZK_LOG(level_type::error, category_type::core, "zk::events::message_queue_unit::receive",
               "P message receiving error. Such queue does not exist.");
        return false;
    }
    return false;
}

}  // namespace zk::events
