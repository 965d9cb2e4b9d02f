#pragma once
// The log manager's syslog sender: framed messages over UDP.
#include <cstdint>
#include <functional>
#include <string>

#include "framework/logs/syslog_sender.h"
#include "framework/net/i_network_manager.h"

namespace zk::logs {

class udp_syslog_sender final : public syslog_sender {
public:
    // net: the network manager that opens, sends and closes (not owned, may be
    // set later); log_name: gives the application's log name at each init.
    explicit udp_syslog_sender(zk::net::i_network_manager* net = nullptr,
                               std::function<std::string()> log_name = {});
    // Releases the texts only; the socket is closed by close().
    ~udp_syslog_sender() override = default;

    void set_network_manager(zk::net::i_network_manager* net) { net_ = net; }
    void set_log_name_source(std::function<std::string()> log_name) { log_name_source_ = std::move(log_name); }

    // Opens a UDP socket towards host:port (port < 1 means 514). A failure
    // leaves the sender closed.
    bool init(const std::string& host, int port) override;
    // "<level+8>" + piece for each 895-character piece of
    // "[zelsolver^<log name>][pid:%5d]_<text>" (at most 2042 characters).
    bool send(level_type level, const char* text, std::size_t length) override;
    bool is_open() const override { return open_; }
    void close() override;

    const zk::net::socket_info& get_socket() const override { return socket_; }

    static constexpr std::size_t piece_size = 895;
    static constexpr int default_port = 514;

private:
    zk::net::socket_info socket_;        // the UDP socket record; socket -1 while closed
    std::uint32_t process_id_ = 0;       // recorded at each init
    std::string log_name_;               // application's log name, recorded at each init
    bool open_ = false;                  // socket open and usable
    zk::net::i_network_manager* net_;    // not owned; may be null
    std::function<std::string()> log_name_source_;  // empty: "app"
};

}  // namespace zk::logs
