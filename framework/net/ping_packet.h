#pragma once
// ICMP echo request and reply records of the network manager's ping.
#include <cstddef>
#include <cstdint>

namespace zk::net {

constexpr std::size_t ping_payload_size = 48;
constexpr std::uint8_t icmp_echo_request = 8;
constexpr std::uint8_t icmp_echo_reply = 0;
constexpr std::uint8_t icmp_echo_reply_alt = 69;  // the second reply type a ping accepts

// The process-wide payload: '0' (0x30) + i for i = 0..46, then one zero byte.
const unsigned char* ping_payload();
// Writes the payload (done by the network manager's init).
void fill_ping_payload();

// RFC 1071 Internet checksum: sum of 16-bit words in machine order, carries
// folded twice, ones' complement. An odd trailing byte counts as a low byte.
std::uint16_t internet_checksum(const void* data, std::size_t size);

#pragma pack(push, 1)
// The echo request on the wire, 64 bytes; multi-byte fields in machine order.
struct ping_packet {
    std::uint8_t type = icmp_echo_request;       // 8
    std::uint8_t code = 0;                       // 0
    std::uint16_t checksum = 0;                  // checksum of all 64 bytes
    std::uint16_t id = 0;                        // low 16 bits of the process id
    std::uint16_t seq = 0;                       // 0, 1, ... within one ping
    unsigned char data[ping_payload_size] = {};  // the payload
    std::uint64_t time = 0;                      // send time (us since time base); round trip after a reply

    // Sets seq, time and checksum.
    void prepare(std::uint16_t sequence, std::uint64_t now_mks);
    // "icmp_header{type=%d, code=%d, id=%d, seq=%d, checksum=%d}, time=%d, data=%lx"
    const char* to_string() const;
};

// Outcome of matching a reply with its request.
enum class ping_match : std::uint8_t { ok = 0, wrong_type, wrong_code, wrong_id, wrong_seq, wrong_data };

// A reply on the raw socket: IPv4 header then the ICMP echo, 84 bytes.
struct recv_ping_packet {
    unsigned char ip_header[20] = {};            // not examined
    std::uint8_t type = 0;
    std::uint8_t code = 0;
    std::uint16_t checksum = 0;                  // not examined
    std::uint16_t id = 0;
    std::uint16_t seq = 0;
    unsigned char data[ping_payload_size] = {};
    std::uint64_t time = 0;                      // not examined

    // Checks type (echo reply only), code, id, seq and data, in that order.
    ping_match check(const ping_packet& sent) const;
    // check, logging the first mismatch as a warning.
    bool compare(const ping_packet& sent) const;
    // Logs the warning of a mismatch.
    void log_mismatch(ping_match m, const ping_packet& sent) const;
};
#pragma pack(pop)

static_assert(sizeof(ping_packet) == 64, "echo request is 64 bytes");
static_assert(sizeof(recv_ping_packet) == 84, "echo reply with IPv4 header is 84 bytes");

}  // namespace zk::net
