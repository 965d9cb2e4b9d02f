/*
 * Opens, closes and uses sockets through the system calls, keeping the connection state in the
 * caller's socket_info, while the started_ flag gates resolving, opening, sending and receiving.
 * Opening resolves the host into info.ip, which connect and sendto then use as the destination;
 * receiving on a connectionless socket can replace it with the sender's address. Where errno is
 * reported, it is copied before the log call, which could change it.
 */
#include "framework/net/network_manager.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "framework/logs/log.h"

namespace zk::net {

using zk::logs::category_type;
using zk::logs::level_type;

// Passes through the stopped state even on a repeated call: started_ is set only after the ping
// payload is filled.
bool network_manager::init() {
    deinit();
    fill_ping_payload();
    started_ = true;
    return true;
}

void network_manager::deinit() { started_ = false; }

bool network_manager::get_address_info(socket_info& info) {
    if (!started_) {
        ZK_LOG(level_type::warning, category_type::core, "zk::net::network_manager::get_address_info",
               "Network service is not initialized (%s)", "get address_info");
        return false;
    }
    addrinfo hints {};
    hints.ai_family = info.desc.family;
    hints.ai_socktype = info.desc.type;
    hints.ai_protocol = info.desc.protocol;
    // An empty host goes to the resolver as null with AI_PASSIVE, which yields the wildcard
    // address instead of a remote one.
    hints.ai_flags = info.host.empty() ? AI_PASSIVE : 0;
    std::string service = std::to_string(static_cast<unsigned>(info.port));
    addrinfo* list = nullptr;
    // Raw sockets have no ports: the resolver refuses a service for them.
    const char* service_text = info.desc.type == SOCK_RAW ? nullptr : service.c_str();
    int rc = getaddrinfo(info.host.empty() ? nullptr : info.host.c_str(), service_text, &hints, &list);
    if (rc != 0) {
        ZK_LOG(level_type::warning, category_type::core, "zk::net::network_manager::get_address_info",
               "Network: get_addr_info returns error: %d", rc);
        return false;
    }
    bool found = false;
    for (addrinfo* a = list; a; a = a->ai_next) {
        // An entry must equal the request in all three fields, so a zero protocol in the
        // descriptor matches only an entry that also reports zero.
        if (a->ai_family != hints.ai_family || a->ai_socktype != hints.ai_socktype ||
            a->ai_protocol != hints.ai_protocol)
            continue;
        if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) || !a->ai_addr || a->ai_addrlen == 0) continue;
        info.ip = socket_address{};
        // The cap cuts neither family: on Linux sockaddr_in takes 16 bytes and sockaddr_in6 takes
        // 28.
        info.ip_len = a->ai_addrlen > 32 ? 32u : static_cast<std::uint32_t>(a->ai_addrlen);
        std::memcpy(info.ip.bytes, a->ai_addr, info.ip_len);
        found = true;
        break;
    }
    // The first match was copied by value, so info.ip stays valid after the list is gone.
    freeaddrinfo(list);
    return found;
}

// On success info.socket holds a new descriptor that close_socket has to release. A descriptor
// already held must be closed beforehand, as reopen_socket does, because the new value replaces
// it.
bool network_manager::open_socket(socket_info& info) {
    if (!started_) {
        ZK_LOG(level_type::warning, category_type::core, "zk::net::network_manager::open_socket",
               "Network service is not initialized");
        return false;
    }
    if (!get_address_info(info)) {
        // Drops the address of an earlier call, so a failed lookup leaves no stale destination
        // behind.
        info.ip = socket_address{};
        info.ip_len = 0;
        ZK_LOG(level_type::error, category_type::core, "zk::net::network_manager::open_socket",
               "Network manager failed to get address by host: %s", info.host);
        return false;
    }
    // SOCK_CLOEXEC keeps the descriptor from being inherited by a program started through exec.
    int s = ::socket(info.desc.family, info.desc.type | SOCK_CLOEXEC, info.desc.protocol);
    if (s < 0) {
        int err = errno;
        info.socket = invalid_socket;
        ZK_LOG(level_type::error, category_type::core, "zk::net::network_manager::open_socket",
               "Network socket creation failed with error: %d (%d).  Socket_data:%s", err, s, info.to_string());
        return false;
    }
    info.socket = s;
    // Only TCP connects here; other sockets are returned unconnected, with the resolved address in
    // info.ip.
    if (info.desc.type == SOCK_STREAM && info.desc.protocol == IPPROTO_TCP) {
        int rc = ::connect(s, reinterpret_cast<const sockaddr*>(info.ip.bytes), info.ip_len);
        if (rc != 0) {
            int err = errno;
            ZK_LOG(level_type::error, category_type::core, "zk::net::network_manager::open_socket",
                   "Network socket connection failed with error: %d (%d).  Socket_data:%s", err, rc, info.to_string());
            // Releases the descriptor and resets info.socket, so a failed connection leaves
            // nothing for the caller to close.
            close_socket(info);
            return false;
        }
    }
    return true;
}

bool network_manager::close_socket(socket_info& info) {
    // Closing a record that holds no socket counts as success, which lets reopen_socket work on
    // one that was never opened.
    if (info.socket == invalid_socket) return true;
    int rc = ::close(static_cast<int>(info.socket));
    if (rc != 0 && errno != EINTR) {
        int err = errno;
        ZK_LOG(level_type::warning, category_type::core, "zk::net::network_manager::close_socket",
               "Network socket closing error: %d (%d).  Socket_data:%s", err, rc, info.to_string());
        return false;
    }
    // After EINTR the descriptor is released all the same.
    info.socket = invalid_socket;
    return true;
}

bool network_manager::reopen_socket(socket_info& info) {
    if (!close_socket(info)) return false;
    return open_socket(info);
}

// True means that one system call took the whole buffer; a short send is reported, not continued.
bool network_manager::send_data(const socket_info& info, const void* data, std::uint64_t size) {
    if (!started_) {
        ZK_LOG(level_type::warning, category_type::core, "zk::net::network_manager::send_data",
               "Network service is not initialized (%s)", "send_data");
        return false;
    }
    if (!info.is_valid()) {
        ZK_LOG(level_type::warning, category_type::core, "zk::net::network_manager::send_data",
               "Sending: socket data is invalid: %s", info.to_string());
        return false;
    }
    // A size of 3,000,000,000 becomes a count of 2,147,483,647, and the comparison with the full
    // size below then gives false even if all of that was sent.
    int count = size > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(size);
    ssize_t sent;
    // MSG_NOSIGNAL makes a write to a connection closed by the peer fail with EPIPE instead of
    // raising SIGPIPE, which by default ends the process.
    if (info.is_connectionless())
        sent = ::sendto(static_cast<int>(info.socket), data, static_cast<std::size_t>(count), MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr*>(info.ip.bytes), info.ip_len);
    else
        sent = ::send(static_cast<int>(info.socket), data, static_cast<std::size_t>(count), MSG_NOSIGNAL);
    if (sent < 0) {
        int err = errno;
        ZK_LOG(level_type::error, category_type::core, "zk::net::network_manager::send_data",
               "Network sending failed with error: %d (%d).  Socket_data:%s", err, static_cast<int>(sent),
               info.to_string());
        return false;
    }
    // Part of the data has already gone out here, so repeating the whole call on a stream would
    // send that part twice.
    if (static_cast<std::uint64_t>(sent) != size) {
        ZK_LOG(level_type::warning, category_type::core, "zk::net::network_manager::send_data",
               "Network sending failed: sent_bytes(%d) != data_size(%d).  Socket_data:%s", static_cast<int>(sent),
               count, info.to_string());
        return false;
    }
    return true;
}

// Once the checks pass, out is emptied and then collects the received blocks. The result is true
// only if at least one byte arrived, so an accepted error or a closed connection without data
// gives false.
bool network_manager::receive_data(socket_info& info, std::vector<unsigned char>& out, accept_error_fn accept_error) {
    if (!started_) {
        ZK_LOG(level_type::warning, category_type::core, "zk::net::network_manager::receive_data",
               "Network service is not initialized (%s)", "receive data");
        return false;
    }
    if (info.socket == invalid_socket) {
        ZK_LOG(level_type::warning, category_type::core, "zk::net::network_manager::receive_data",
               "Receiving: socket data is invalid: %s", info.to_string());
        return false;
    }
    out.clear();
    unsigned char block[2048];
    socket_address from{};
    socklen_t from_len = 0;
    const bool per_datagram = info.is_connectionless();
    for (;;) {
        std::memset(block, 0, sizeof block);
        ssize_t n;
        if (per_datagram) {
            // recvfrom reads this as the buffer size and overwrites it with the address length, so
            // it is set again before each call.
            from_len = sizeof from.bytes;
            n = ::recvfrom(static_cast<int>(info.socket), block, sizeof block, 0,
                           reinterpret_cast<sockaddr*>(from.bytes), &from_len);
        } else {
            n = ::recv(static_cast<int>(info.socket), block, sizeof block, 0);
        }
        if (n > 0) out.insert(out.end(), block, block + n);
        if (n < 0) {
            int err = errno;
            // An accepted error does not cause a retry: n is negative, so the loop ends below and
            // blocks gathered earlier are still returned.
            if (!accept_error || !accept_error(err)) {
                ZK_LOG(level_type::warning, category_type::core, "zk::net::network_manager::receive_data",
                       "Received data failed with error: %d (%d).  Socket_data:%s", err, static_cast<int>(n),
                       info.to_string());
                return false;
            }
        }
        // A datagram socket delivers whole messages: one datagram is one receive.
        if (info.desc.type == SOCK_DGRAM) break;
        // Short blocks, or an IPv4 header that says more fragments follow, ask for more.
        bool more_fragments = n > 20 && ((block[6] << 8 | block[7]) & 0x2000) != 0;
        // Bytes 6 and 7 of an IPv4 header hold the flags and fragment offset, with 0x2000 as the
        // more-fragments bit. A block of 20 bytes asks for another; one of 21 stops unless that
        // bit is set, as in 0x20 0x00; 0 bytes stop.
        if (!(n >= 1 && (n <= 20 || more_fragments))) break;
    }
    if (out.empty()) return false;
    // For connected sockets from stays zero and info keeps its address. Otherwise the last sender
    // replaces address, host and port, so a later sendto through the same info answers that peer.
    if (!from.is_zero() && from_len != 0) {
        info.ip = socket_address{};
        info.ip_len = from_len > 32 ? 32u : static_cast<std::uint32_t>(from_len);
        std::memcpy(info.ip.bytes, from.bytes, info.ip_len);
        if (!info.ip.is_zero() && info.ip_len != 0) {
            info.host = info.ip.to_host_name();
            info.port = info.ip.port();
        }
    }
    return true;
}

int network_manager::wait_socket(std::int64_t socket, std::uint64_t timeout_ms, bool for_read, bool for_write) {
    pollfd p{};
    p.fd = static_cast<int>(static_cast<std::int32_t>(socket));
    p.events = static_cast<short>((for_read ? POLLIN : 0) | (for_write ? POLLOUT : 0));
    // poll takes a signed int and waits without limit on a negative one, so longer times are held
    // at 2,147,483,647 ms, about 24.8 days.
    int timeout = timeout_ms > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(timeout_ms);
    int rc = ::poll(&p, 1, timeout);
    // poll counts a descriptor that is not open as ready, so that case is turned into a failure.
    // POLLERR and POLLHUP still pass as ready, leaving the next send or receive to report the
    // cause.
    if (rc > 0 && (p.revents & POLLNVAL)) return -1;
    return rc;
}

bool network_manager::get_my_ip(std::vector<std::string>& addresses, bool ipv4_only) {
    addresses.clear();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        ZK_LOG(level_type::warning, category_type::core, "zk::net::network_manager::get_my_ip",
               "Cannot get my ip: %s", "adapter addresses getting error");
        return false;
    }
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // An interface entry may carry no address, so this test comes before sa_family is read.
        if (!a->ifa_addr) continue;
        if (a->ifa_flags & IFF_LOOPBACK) continue;
        if (!(a->ifa_flags & IFF_UP) || !(a->ifa_flags & IFF_RUNNING)) continue;
        int family = a->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        if (ipv4_only && family != AF_INET) continue;
        socket_address addr{};
        // The length follows from the family, because a Linux sockaddr has no length field of its
        // own.
        std::size_t len = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        std::memcpy(addr.bytes, a->ifa_addr, len);
        if (addr.is_zero()) continue;
        addresses.emplace_back(addr.to_string());
    }
    freeifaddrs(list);
    // False also covers a query that worked but left no address after filtering; only the failed
    // query is logged.
    return !addresses.empty();
}

}  // namespace zk::net
