#include "framework/net/socket_info.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "framework/text/ring_format.h"

namespace zk::net {

std::uint16_t socket_address::family() const {
    std::uint16_t f = 0;
    std::memcpy(&f, bytes, 2);
    return f;
}

std::uint16_t socket_address::port() const { return static_cast<std::uint16_t>((bytes[2] << 8) | bytes[3]); }

bool socket_address::is_zero() const {
    for (unsigned char b : bytes)
        if (b) return false;
    return true;
}

const char* socket_address::to_string() const {
    const unsigned char* b = bytes;
    if (family() == AF_INET) return ring_format("%d.%d.%d.%d", b[4], b[5], b[6], b[7]).c_str();
    if (family() == AF_INET6)
        return ring_format("%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x", b[8], b[9],
                           b[10], b[11], b[12], b[13], b[14], b[15], b[16], b[17], b[18], b[19], b[20], b[21], b[22],
                           b[23])
            .c_str();
    return ring_format("[none]").c_str();
}

const char* socket_address::to_host_name() const {
    socklen_t len = family() == AF_INET ? 16 : family() == AF_INET6 ? 28 : 0;
    char host[1025] = {};
    char service[32] = {};
    if (len == 0 ||
        getnameinfo(reinterpret_cast<const sockaddr*>(bytes), len, host, sizeof host, service, sizeof service,
                    NI_NUMERICSERV) != 0)
        return ring_format("[none]").c_str();
    return ring_format("%s", host).c_str();
}

bool socket_address::equals(const socket_address& other) const {
    if (family() == AF_INET) return std::memcmp(bytes + 4, other.bytes + 4, 4) == 0;
    if (family() == AF_INET6) return std::memcmp(bytes + 8, other.bytes + 8, 16) == 0;
    return false;
}

namespace {
const char* family_name(int f) {
    switch (f) {
        case AF_UNSPEC: return "unspecified";
        case AF_UNIX: return "unix_local";
        case AF_INET: return "inet_v4";
        case AF_INET6: return "inet_v6";
        case AF_BLUETOOTH: return "bluetooth";
        case AF_VSOCK: return "Hyper-V";
        default: return "*";
    }
}
const char* type_name(int t) {
    switch (t) {
        case 0: return "unknown";
        case SOCK_STREAM: return "stream";
        case SOCK_DGRAM: return "datagram";
        case SOCK_RAW: return "raw";
        case SOCK_RDM: return "reliably-delivered_message";
        case SOCK_SEQPACKET: return "sequenced_packet_stream";
        default: return "-";
    }
}
const char* protocol_name(int p) {
    switch (p) {
        case 0: return "Hop-by-Hop_v6";
        case 1: return "ICMP";
        case 4: return "IP_v4";
        case 6: return "TCP";
        case 17: return "UDP";
        case 22: return "IDP";
        case 27: return "RDP";
        case 41: return "IP_v6";
        default: return "#";
    }
}
}  // namespace

const char* socket_desc::to_string() const {
    return ring_format("family=%d(%s), type=%d(%s), protocol=%d(%s)", family, family_name(family), type,
                       type_name(type), protocol, protocol_name(protocol))
        .c_str();
}

bool socket_info::is_valid() const {
    return socket != invalid_socket && !host.empty() && port != unset_port && !ip.is_zero() && ip_len != 0 &&
           desc.family != 0 && desc.type != 0 && desc.protocol != 0;
}

bool socket_info::is_connectionless() const {
    return (desc.type == SOCK_DGRAM && desc.protocol == IPPROTO_UDP) ||
           (desc.type == SOCK_RAW && (desc.protocol == IPPROTO_ICMP || desc.protocol == IPPROTO_ICMPV6));
}

const char* socket_info::to_string() const {
    return ring_format("{ host='%s', port=%d, desc{%s}, ip=%s, socket=%d }", host, static_cast<int>(port),
                       desc.to_string(), ip.to_string(), static_cast<std::int32_t>(socket))
        .c_str();
}

}  // namespace zk::net
