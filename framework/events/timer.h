#pragma once
// A named timer record of the event dispatcher.
#include <cstdint>

namespace zk::events {

// All zero when created or created again. Times in microseconds of the
// process-wide time base; a timer that is not running is ignored by solvers.
struct timer {
    std::int64_t start_mks = 0;        // time base value when last started
    std::int64_t accumulated_mks = 0;  // time counted by earlier runs
    std::int64_t limit_mks = 0;        // 0 = no limit
    bool running = false;              // counting since start_mks

    void reset() { *this = timer{}; }
};

}  // namespace zk::events
