#pragma once
// Description of one socket: handle, peer, resolved address and kind.
// Family, type and protocol numbers are the operating system's own.
#include <cstdint>
#include <string>

namespace zk::net {

// Room for an IPv4 or IPv6 socket address (family in host order at offset 0,
// port in network order at 2-3, IPv4 address at 4-7, IPv6 address at 8-23).
struct socket_address {
    unsigned char bytes[32] = {};  // all zero when unset

    std::uint16_t family() const;
    std::uint16_t port() const;  // host byte order
    bool is_zero() const;
    // "a.b.c.d", eight groups of four hex digits for IPv6, "[none]" otherwise.
    const char* to_string() const;
    // Reverse lookup (name where known, numeric otherwise); "[none]" on failure.
    const char* to_host_name() const;
    // Compares the address bytes of the family of this address.
    bool equals(const socket_address& other) const;
};
static_assert(sizeof(socket_address) == 32, "socket address is 32 bytes");

struct socket_desc {
    std::int32_t family = 0;    // AF_INET, AF_INET6, ...
    std::int32_t type = 0;      // SOCK_STREAM, SOCK_DGRAM, SOCK_RAW, ...
    std::int32_t protocol = 0;  // IPPROTO_TCP, IPPROTO_UDP, IPPROTO_ICMP, ...

    // "family=%d(%s), type=%d(%s), protocol=%d(%s)"
    const char* to_string() const;
};

constexpr std::int64_t invalid_socket = -1;
constexpr std::uint16_t unset_port = 0xFFFF;

struct socket_info {
    std::int64_t socket = invalid_socket;  // open handle, or -1
    std::string host;                       // peer name or numeric text; empty = any local address
    std::uint16_t port = unset_port;        // host byte order; 0xFFFF = unset
    socket_address ip;                      // resolved address
    std::uint32_t ip_len = 0;               // valid bytes of ip, 0..32
    socket_desc desc;                       // kind of socket

    socket_info() = default;
    socket_info(std::string h, std::uint16_t p, std::int32_t family, std::int32_t type, std::int32_t protocol)
        : host(std::move(h)), port(p), desc{family, type, protocol} {}

    bool is_valid() const;
    // Datagram UDP or raw ICMP/ICMPv6: addressed per datagram.
    bool is_connectionless() const;
    // "{ host='%s', port=%d, desc{%s}, ip=%s, socket=%d }"
    const char* to_string() const;
};

}  // namespace zk::net
