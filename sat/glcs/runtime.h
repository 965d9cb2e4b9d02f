#pragma once
// What the glcs solver takes from its surroundings: the global timer, the
// process memory figure and the random generator.
#include <cstdint>
#include <memory>

#include "framework/events/timer.h"
#include "framework/util/time_utils.h"

namespace glcs {

// The process-wide timer "global_timer" of the live manager's event
// dispatcher; empty without a manager or without such a timer.
std::shared_ptr<zk::events::timer> fetch_global_timer();

// A timer has expired when it runs, has a limit, and its time reached it.
inline bool timer_expired(const zk::events::timer& t) {
    if (t.limit_mks <= 0 || !t.running) return false;
    return zk::get_run_time_mks() - t.start_mks + t.accumulated_mks >= t.limit_mks;
}

// A limit in seconds as a stopwatch limit in microseconds (0 = none).
inline std::uint64_t limit_mks(double seconds) {
    if (!(seconds > 0)) return 0;
    if (seconds >= 1.8e13) return ~std::uint64_t{0};
    return static_cast<std::uint64_t>(seconds * 1e6);
}

// Peak process memory in MB (0 when the system cannot tell).
double peak_memory_mb();

// Depth of the glcs log category on the live log manager.
void set_log_depth(int depth);

// The C runtime's generator (per thread): integers 0..32767, seeded like srand.
void random_seed(unsigned seed);
int random_next();
inline double random_draw() { return random_next() / 32767.0; }  // in [0, 1]

}  // namespace glcs
