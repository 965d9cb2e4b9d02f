// Random generator of the solver and its range draw.
#include "sat/cdst/search/random.h"

#include <chrono>

#include "framework/logs/log.h"

namespace cdst {

random_generator_impl::random_generator_impl() {
    std::random_device device;
    engine_.seed(device());
    const auto ticks = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    engine_.seed(std::uint32_t(ticks));
    engine_.seed(std::uint32_t(pick_int(-2147483647 - 1, 2147483647)));
}

// Lemire's nearly divisionless method: one multiplication, and a division
// only when the first draw falls into the biased zone.
int random_generator_impl::pick_int(int low, int high) {
    if (high < low) {
        ZK_LOG(zk::logs::level_type::error, zk::logs::category_type::cdst, "cdst::random_generator_impl::pick_int",
               "Error in pick_int(): low(%d) > high(%d)", low, high);
        return 0;
    }
    const std::uint32_t n = std::uint32_t(high) - std::uint32_t(low) + 1u;
    if (n == 0) return int(std::uint32_t(low) + next());
    std::uint64_t m = std::uint64_t(next()) * n;
    if (std::uint32_t(m) < n) {
        const std::uint32_t t = (0u - n) % n;
        while (std::uint32_t(m) < t) m = std::uint64_t(next()) * n;
    }
    return int(std::uint32_t(low) + std::uint32_t(m >> 32));
}

}  // namespace cdst
