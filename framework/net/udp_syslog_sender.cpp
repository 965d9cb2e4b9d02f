#include "framework/net/udp_syslog_sender.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "framework/logs/log.h"

namespace zk::logs {

udp_syslog_sender::udp_syslog_sender(zk::net::i_network_manager* net, std::function<std::string()> log_name)
    : net_(net), log_name_source_(std::move(log_name)) {}

bool udp_syslog_sender::init(const std::string& host, int port) {
    if (host.empty()) {
        ZK_LOG(level_type::error, category_type::core, "zk::logs::syslog_sender::init",
               "Syslog sender cannot be initialized: host empty.");
        return false;
    }
    if (port < 1) port = default_port;
    if (port >= static_cast<int>(zk::net::unset_port)) {
        ZK_LOG(level_type::error, category_type::core, "zk::logs::syslog_sender::init",
               "Syslog sender cannot be initialized: port %d out of range.", port);
        return false;
    }
    zk::net::socket_info record(host, static_cast<std::uint16_t>(port), AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (net_ && socket_.socket != zk::net::invalid_socket) net_->close_socket(socket_);
    // A failed init leaves the sender closed, never pointing at a dead socket.
    open_ = false;
    process_id_ = static_cast<std::uint32_t>(getpid());
    log_name_ = log_name_source_ ? log_name_source_() : std::string("app");
    socket_ = record;
    if (net_ && net_->open_socket(socket_)) {
        open_ = true;
        return true;
    }
    ZK_LOG(level_type::error, category_type::core, "zk::logs::syslog_sender::init",
           "Syslog sender cannot open socket.  Socket_data: %s", socket_.to_string());
    return false;
}

bool udp_syslog_sender::send(level_type level, const char* text, std::size_t length) {
    if (!open_ || length == 0 || text == nullptr || net_ == nullptr) return false;
    std::string body(text, strnlen(text, length));
    const slot_string_t& message = ring_format("[%s%s][pid:%5d]_%s", "zelsolver^", log_name_, process_id_, body);
    const std::string whole(message.c_str(), message.length);
    const int priority = static_cast<int>(level) + 8;
    bool any = false;
    for (std::size_t off = 0; off < whole.size(); off += piece_size) {
        std::string piece = whole.substr(off, piece_size);
        const slot_string_t& datagram = ring_format("<%d>%s", priority, piece);
        if (net_->send_data(socket_, datagram)) any = true;
    }
    return any;
}

void udp_syslog_sender::close() {
    open_ = false;
    if (net_) net_->close_socket(socket_);
}

}  // namespace zk::logs
