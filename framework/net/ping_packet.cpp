#include "framework/net/ping_packet.h"

#include <cstring>

#include "framework/logs/log.h"

namespace zk::net {

using zk::logs::category_type;
using zk::logs::level_type;

namespace {
unsigned char g_payload[ping_payload_size];  // written by fill_ping_payload, read afterwards

std::uint32_t first_word(const unsigned char* d) {
    return static_cast<std::uint32_t>(d[0]) | (static_cast<std::uint32_t>(d[1]) << 8) |
           (static_cast<std::uint32_t>(d[2]) << 16) | (static_cast<std::uint32_t>(d[3]) << 24);
}
}  // namespace

const unsigned char* ping_payload() { return g_payload; }

void fill_ping_payload() {
    for (std::size_t i = 0; i + 1 < ping_payload_size; ++i) g_payload[i] = static_cast<unsigned char>(0x30 + i);
    g_payload[ping_payload_size - 1] = 0;
}

std::uint16_t internet_checksum(const void* data, std::size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    std::uint32_t sum = 0;
    std::size_t i = 0;
    for (; i + 1 < size; i += 2) {
        std::uint16_t w;
        std::memcpy(&w, p + i, 2);
        sum += w;
    }
    if (i < size) sum += p[i];
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    return static_cast<std::uint16_t>(~sum & 0xFFFF);
}

void ping_packet::prepare(std::uint16_t sequence, std::uint64_t now_mks) {
    checksum = 0;
    seq = sequence;
    time = now_mks;
    checksum = internet_checksum(this, sizeof *this);
}

const char* ping_packet::to_string() const {
    const char* header = ring_format("type=%d, code=%d, id=%d, seq=%d, checksum=%d", type, code, id, seq, checksum)
                             .c_str();
    return ring_format("icmp_header{%s}, time=%d, data=%lx", header, static_cast<std::int32_t>(time),
                       static_cast<unsigned long>(first_word(data)))
        .c_str();
}

ping_match recv_ping_packet::check(const ping_packet& sent) const {
    if (type != icmp_echo_reply && type != icmp_echo_reply_alt) return ping_match::wrong_type;
    if (code != sent.code) return ping_match::wrong_code;
    if (id != sent.id) return ping_match::wrong_id;
    if (seq != sent.seq) return ping_match::wrong_seq;
    if (std::memcmp(data, sent.data, ping_payload_size) != 0) return ping_match::wrong_data;
    return ping_match::ok;
}

void recv_ping_packet::log_mismatch(ping_match m, const ping_packet& sent) const {
    const char* fn = "zk::net::recv_ping_packet::compare";
    switch (m) {
        case ping_match::wrong_type:
            ZK_LOG(level_type::warning, category_type::core, fn, "Ping: wrong icmp type = %d (right types = %d or %d)",
                   type, icmp_echo_reply, icmp_echo_reply_alt);
            break;
        case ping_match::wrong_code:
            ZK_LOG(level_type::warning, category_type::core, fn, "Ping: wrong icmp code = %d (right code = %d)", code,
                   sent.code);
            break;
        case ping_match::wrong_id:
            ZK_LOG(level_type::warning, category_type::core, fn, "Ping: wrong process id = %d (right id = %d)", id,
                   sent.id);
            break;
        case ping_match::wrong_seq:
            ZK_LOG(level_type::warning, category_type::core, fn, "Ping: wrong sequence = %d (right sequence = %d)",
                   seq, sent.seq);
            break;
        case ping_match::wrong_data:
            ZK_LOG(level_type::warning, category_type::core, fn, "Ping: wrong data = %x", first_word(data));
            break;
        case ping_match::ok: break;
    }
}

bool recv_ping_packet::compare(const ping_packet& sent) const {
    ping_match m = check(sent);
    if (m != ping_match::ok) log_mismatch(m, sent);
    return m == ping_match::ok;
}

}  // namespace zk::net
