#pragma once
// The framework's network manager.
#include "framework/net/i_network_manager.h"
#include "framework/net/ping_packet.h"

namespace zk::net {

class network_manager final : public i_network_manager {
public:
    network_manager() = default;
    network_manager(const network_manager&) = delete;
    network_manager& operator=(const network_manager&) = delete;
    ~network_manager() override { deinit(); }

    using i_network_manager::send_data;

    bool init() override;
    void deinit() override;
    bool open_socket(socket_info& info) override;
    bool close_socket(socket_info& info) override;
    bool reopen_socket(socket_info& info) override;
    bool send_data(const socket_info& info, const void* data, std::uint64_t size) override;
    bool receive_data(socket_info& info, std::vector<unsigned char>& out, accept_error_fn accept_error) override;
    int wait_socket(std::int64_t socket, std::uint64_t timeout_ms, bool for_read, bool for_write) override;
    bool get_my_ip(std::vector<std::string>& addresses, bool ipv4_only) override;
    bool ping(const std::string& host, bool quiet, std::uint64_t count, std::uint64_t pause_ms) override;

    bool is_started() const { return started_; }

private:
    bool get_address_info(socket_info& info);
    bool ping_one(socket_info& target, ping_packet& request, socket_info& sender, bool quiet, std::uint16_t seq);

    bool started_ = false;  // init ran and deinit has not
};

}  // namespace zk::net
