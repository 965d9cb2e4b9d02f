#pragma once
// One named message queue of the event dispatcher. No transport queue is ever
// opened here: a send cuts its message into packs, runs the watched send and
// drops the packs; a receive finds no queue.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/events/sending_pack.h"

namespace zk::threads {
class i_thread_manager;
}

namespace zk::events {

using message_handler = std::function<bool(const char*)>;

class message_queue_unit {
public:
    // threads: the thread manager that runs the sending-verification thread (not owned, may be null).
    message_queue_unit(std::string name, zk::threads::i_thread_manager* threads);
    message_queue_unit(const message_queue_unit&) = delete;
    message_queue_unit& operator=(const message_queue_unit&) = delete;
    ~message_queue_unit();

    // Ends the verification thread, drops transport and handler, clears owned; true.
    bool close();
    // Packs the message and runs one verified send; false when the message cannot be packed.
    bool send(const std::string& message, std::uint64_t unused = 0);
    // Takes one message from the transport; without one logs and gives false.
    bool receive(std::string& text, std::uint64_t unused = 0) const;

    bool is_open() const { return static_cast<bool>(transport_); }
    const std::string& get_name() const { return name_; }
    const std::string& get_ims_name() const { return ims_name_; }
    bool has_handler() const { return static_cast<bool>(handler_); }
    void set_handler(message_handler h) { handler_ = std::move(h); }
    void set_owned(bool on) { owned_ = on; }
    bool is_owned() const { return owned_; }
    void set_max_queue_count(std::uint64_t n) { max_queue_count_ = n; }
    std::uint64_t get_max_queue_count() const { return max_queue_count_; }
    std::uint64_t get_max_message_size() const { return max_message_size_; }
    bool get_remove_after_send() const { return remove_after_send_; }
    bool is_send_finished() const { return send_finished_.load(); }
    bool is_sending_ok() const { return sending_ok_.load(); }

    // Cuts a message into packs (ids from the process-wide counter); false when
    // empty or needing 65535 packs or more.
    static bool create_send_pack_list(const std::string& message, std::vector<sending_pack>& packs);
    // Packs needed for a message of length bytes.
    static std::uint64_t pack_count_for(std::uint64_t length) { return (length + pack_data_size - 1) / pack_data_size; }
    // True when a message of length bytes needs fewer than 65535 packs.
    static bool fits_in_packs(std::uint64_t length) { return pack_count_for(length) < 0xFFFFu; }

    static constexpr const char* verification_thread = "message_queue_sending_verification_function";

private:
    void sending_verification(const std::string& ims_name, std::uint64_t period_ms);
    void watch(std::uint64_t period_ms, const std::string& ims_name);

    std::string name_;                          // queue name
    std::string ims_name_;                      // transport queue name (= name_)
    std::shared_ptr<void> transport_;           // open transport queue; always empty here
    message_handler handler_;                   // receiver's handler; empty until installed
    std::uint64_t max_queue_count_ = 64;        // transport capacity in messages
    std::uint64_t max_message_size_ = pack_size;  // transport message size, never changed
    bool owned_ = false;                        // the unit created its transport
    bool remove_after_send_ = false;            // the last send overran its verification
    std::atomic<bool> send_finished_{false};    // the current send has finished
    std::string verification_thread_name_;      // shared name of the verification thread
    std::atomic<bool> sending_ok_{false};       // cleared by the watch when a send overran
    zk::threads::i_thread_manager* threads_;    // not owned; may be null
};

}  // namespace zk::events
