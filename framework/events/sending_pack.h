#pragma once
// One pack of a queued message, 4077 bytes.
#include <cstdint>

namespace zk::events {

constexpr std::uint64_t pack_size = 4077;       // bytes of one pack
constexpr std::uint64_t pack_data_size = 4060;  // message bytes per pack
constexpr std::uint64_t max_pack_count = 65534; // packs of the largest message

#pragma pack(push, 1)
struct sending_pack {
    std::uint32_t message_id = 0;   // shared by all packs of one message
    std::uint16_t pack_number = 0;  // 1-based
    std::uint16_t pack_count = 0;   // packs of the message
    std::uint64_t data_size = 0;    // message bytes in this pack, <= 4060
    char data[4061] = {};           // this pack's slice, NUL-terminated
};
#pragma pack(pop)
static_assert(sizeof(sending_pack) == pack_size, "a sending pack is 4077 bytes");

}  // namespace zk::events
