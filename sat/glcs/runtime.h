#pragma once
// Clock, timers, memory query and the random generator used by the glcs solver.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace glcs {

// Microseconds since the process-wide time base.
std::int64_t now_mks();

// "%.3f (unit)" duration text of a microsecond count.
std::string duration_text(std::int64_t mks);

// Peak process memory in MB (0 when the system cannot tell).
double peak_memory_mb();

// A stopwatch: stamps and accumulated time in microseconds; limit 0 = none.
struct stopwatch {
    std::int64_t start_mks = 0;        // stamp of the last start
    std::int64_t stop_mks = 0;         // stamp of the last stop
    std::int64_t accumulated_mks = 0;  // time summed over stops since the last start
    std::uint64_t limit_mks = 0;       // 0 = no limit; left alone by start and stop
    bool running = false;

    void start() {
        start_mks = stop_mks = now_mks();
        accumulated_mks = 0;
        running = true;
    }
    std::int64_t stop() {
        if (!running) return 0;
        stop_mks = now_mks();
        accumulated_mks += stop_mks - start_mks;
        running = false;
        return stop_mks - start_mks;
    }
    double elapsed_seconds() const { return static_cast<double>(now_mks() - start_mks) / 1e6; }
    // Expired: a limit is set, it runs, and its time (plus accumulated) reached the limit.
    bool expired() const {
        if (limit_mks == 0 || !running) return false;
        std::int64_t t = now_mks() - start_mks + accumulated_mks;
        return t >= 0 && static_cast<std::uint64_t>(t) >= limit_mks;
    }
};

// The process-wide timer named "global_timer"; the source answers an empty
// pointer when there is none. The default source answers none.
using global_timer_source = std::function<std::shared_ptr<stopwatch>()>;
void set_global_timer_source(global_timer_source source);
std::shared_ptr<stopwatch> fetch_global_timer();

// The process-wide generator: integers 0..32767, seeded like the C runtime's.
void random_seed(unsigned seed);
int random_next();
inline double random_draw() { return random_next() / 32767.0; }  // in [0, 1]

}  // namespace glcs
