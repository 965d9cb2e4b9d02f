#pragma once
// The log manager's path to a syslog server. The network layer provides the
// concrete sender; a log manager without one keeps its syslog sink off.
#include <cstddef>
#include <string>

#include "framework/logs/log_types.h"
#include "framework/net/socket_info.h"

namespace zk::logs {

class syslog_sender {
public:
    virtual ~syslog_sender() = default;
    // Opens the datagram socket towards host:port (a port below 1 means 514).
    virtual bool init(const std::string& host, int port) = 0;
    // Sends one message of the given level (1..7); true when a datagram went out.
    virtual bool send(level_type level, const char* text, std::size_t length) = 0;
    // True while the socket is open.
    virtual bool is_open() const = 0;
    // The socket record: handle (-1 while closed), host, port, address and kind.
    virtual const zk::net::socket_info& get_socket() const = 0;
    // Clears the open flag and closes the socket.
    virtual void close() = 0;
};

}  // namespace zk::logs
