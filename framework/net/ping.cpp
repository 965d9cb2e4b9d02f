// The network manager's ICMP echo (ping) over one raw IPv4 socket.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "framework/logs/log.h"
#include "framework/net/network_manager.h"
#include "framework/util/time_utils.h"

namespace zk::net {

using zk::logs::category_type;
using zk::logs::level_type;

namespace {

constexpr std::uint64_t reply_wait_ms = 900;
constexpr std::size_t reply_min_size = sizeof(recv_ping_packet);  // 84

// Microseconds since the process-wide time base.
std::uint64_t now_mks() { return static_cast<std::uint64_t>(zk::get_run_time_mks()); }

// A receive time-out ends a receive quietly with what has arrived.
bool accept_timeout(int code) { return code == EAGAIN || code == EWOULDBLOCK || code == ETIMEDOUT; }

bool set_timeout_option(int socket, int option, const char* name, bool quiet) {
    timeval tv{};
    tv.tv_sec = 1;
    tv.tv_usec = 0;
    if (setsockopt(socket, SOL_SOCKET, option, &tv, sizeof tv) == 0) return true;
    int err = errno;
    if (!quiet)
        ZK_LOG(level_type::error, category_type::core, "zk::net::network_manager::ping",
               "Ping: cannot set socket option %s: error %d, value = %d", name, err, 1000);
    return false;
}

}  // namespace

bool network_manager::ping(const std::string& host, bool quiet, std::uint64_t count, std::uint64_t pause_ms) {
    socket_info target(host, 0, AF_INET, SOCK_RAW, IPPROTO_ICMP);
    socket_info sender(std::string(), 0, AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (!open_socket(target)) return false;
    sender.socket = target.socket;
    const int s = static_cast<int>(target.socket);
    if (!set_timeout_option(s, SO_RCVTIMEO, "SO_RCVTIMEO, receive timeout", quiet) ||
        !set_timeout_option(s, SO_SNDTIMEO, "SO_SNDTIMEO, send timeout", quiet)) {
        close_socket(target);
        return false;
    }
    ping_packet request;
    request.id = static_cast<std::uint16_t>(getpid() & 0xFFFF);
    std::memcpy(request.data, ping_payload(), ping_payload_size);
    wait_socket(target.socket, reply_wait_ms, true, true);

    const std::uint16_t wanted = static_cast<std::uint16_t>(count & 0xFFFF);
    std::uint16_t answered = 0;
    for (std::uint16_t i = 0; i < wanted; ++i) {
        if (ping_one(target, request, sender, quiet, i)) ++answered;
        if (pause_ms) std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    }
    close_socket(target);
    return answered == count;  // a count above 65535 cannot be met
}

// Pre: target holds an open raw ICMP socket, sender shares it; request holds id and payload.
// Post: true when a reply answering exactly this request arrived within 900 ms; then
// request.time holds the round trip in microseconds. Datagrams that answer something
// else (the socket also sees its own request on loopback, and other processes'
// traffic) are skipped until the time-out.
bool network_manager::ping_one(socket_info& target, ping_packet& request, socket_info& sender, bool quiet,
                               std::uint16_t seq) {
    request.prepare(seq, now_mks());
    if (!send_data(target, &request, sizeof request)) {
        if (!quiet)
            ZK_LOG(level_type::error, category_type::core, "zk::net::network_manager::ping_one",
                   "Ping: data sending error: %d,   pack{ %s }", errno, request.to_string());
        return false;
    }
    const std::uint64_t deadline = now_mks() + reply_wait_ms * 1000;
    bool skipped = false;
    bool last_was_short = false;
    bool last_was_foreign = false;
    std::size_t last_size = 0;
    recv_ping_packet last_reply;
    ping_match last_mismatch = ping_match::ok;
    std::vector<unsigned char> bytes;
    for (;;) {
        std::uint64_t now = now_mks();
        if (now >= deadline) break;
        std::uint64_t remaining_ms = (deadline - now + 999) / 1000;
        int w = wait_socket(target.socket, remaining_ms, true, false);
        if (w < 0) {
            ZK_LOG(level_type::error, category_type::core, "zk::net::network_manager::ping_one",
                   "Waiting data from socket failed: %d", errno);
            return false;
        }
        if (w == 0) break;
        bool ok = receive_data(sender, bytes, accept_timeout);
        std::uint64_t arrived = now_mks();
        if (!ok) {
            if (!quiet)
                ZK_LOG(level_type::error, category_type::core, "zk::net::network_manager::ping_one",
                       "Ping: data receiving error: %d", errno);
            return false;
        }
        skipped = true;
        last_was_short = last_was_foreign = false;
        if (!sender.is_valid() || (sender.host != target.host && !sender.ip.equals(target.ip))) {
            last_was_foreign = true;
            continue;
        }
        if (bytes.size() < reply_min_size) {
            last_was_short = true;
            last_size = bytes.size();
            continue;
        }
        recv_ping_packet reply;
        std::memcpy(&reply, bytes.data(), reply_min_size);
        ping_match m = reply.check(request);
        if (m == ping_match::ok) {
            request.time = arrived - request.time;
            return true;
        }
        last_reply = reply;
        last_mismatch = m;
    }
    // No answer in time: report what the last unmatched datagram was.
    if (skipped) {
        if (last_was_foreign) {
            if (!quiet)
                ZK_LOG(level_type::warning, category_type::core, "zk::net::network_manager::ping_one",
                       "Ping: received socket info is invalid: %s", sender.to_string());
        } else if (last_was_short) {
            ZK_LOG(level_type::warning, category_type::core, "zk::net::network_manager::ping_one",
                   "Ping: too few bytes in received packet = %d,   min = %d", static_cast<int>(last_size),
                   static_cast<int>(reply_min_size));
        } else if (last_mismatch != ping_match::ok) {
            last_reply.log_mismatch(last_mismatch, request);
            if (!quiet)
                ZK_LOG(level_type::warning, category_type::core, "zk::net::network_manager::ping_one",
                       "Ping: received data is invalid.");
        }
    }
    return false;
}

}  // namespace zk::net
