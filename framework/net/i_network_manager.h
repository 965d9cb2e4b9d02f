#pragma once
// Thin layer over the BSD socket interface.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/net/socket_info.h"
#include "framework/text/static_string.h"

namespace zk::net {

// Decides whether a receive error (errno value) ends a receive quietly.
using accept_error_fn = bool (*)(int code);

class i_network_manager {
public:
    virtual ~i_network_manager() = default;
    virtual bool init() = 0;
    virtual void deinit() = 0;
    // Resolves host:port into info.ip and creates the socket (connects TCP sockets).
    virtual bool open_socket(socket_info& info) = 0;
    virtual bool close_socket(socket_info& info) = 0;
    virtual bool reopen_socket(socket_info& info) = 0;
    virtual bool send_data(const socket_info& info, const void* data, std::uint64_t size) = 0;
    bool send_data(const socket_info& info, const std::vector<unsigned char>& data) {
        return send_data(info, data.data(), data.size());
    }
    template <std::size_t N>
    bool send_data(const socket_info& info, const zk::static_string_t<N>& text) {
        return send_data(info, text.text, text.length);
    }
    bool send_data(const socket_info& info, const std::string& text) {
        return send_data(info, text.data(), text.size());
    }
    // Appends received blocks to out; a receive error passes when accept_error says so.
    virtual bool receive_data(socket_info& info, std::vector<unsigned char>& out, accept_error_fn accept_error) = 0;
    // Readiness wait: > 0 ready, 0 time-out, -1 failure.
    virtual int wait_socket(std::int64_t socket, std::uint64_t timeout_ms, bool for_read, bool for_write) = 0;
    // Numeric addresses of the up and running non-loopback interfaces.
    virtual bool get_my_ip(std::vector<std::string>& addresses, bool ipv4_only) = 0;
    // ICMP echo of host, count times; true when every request was answered.
    virtual bool ping(const std::string& host, bool quiet, std::uint64_t count, std::uint64_t pause_ms) = 0;
};

}  // namespace zk::net
