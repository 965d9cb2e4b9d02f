#include "tarvos/mip/hg_mip_timer.h"

#include <cstdio>
#include <cstring>

namespace {
// The clocks of the solving report's presolve, solve and postsolve times:
// measured whether or not the clock set is switched on.
bool reportClock(const char* clock) {
    return clock[0] == 'M' && (std::strcmp(clock, "MIP presolve") == 0 || std::strcmp(clock, "MIP solve") == 0 ||
                               std::strcmp(clock, "MIP postsolve") == 0);
}
}  // namespace

void MipTimer::setup(HgTimer* timer, const std::string& model_name, bool enabled) {
    timer_ = timer;
    model_name_ = model_name;
    enabled_ = enabled && timer != nullptr;
    index_.clear();
    if (timer_ == nullptr) return;
    for (const char* c : {"MIP presolve", "MIP solve", "MIP postsolve"}) clockIndex(c);
    if (!enabled_) return;
    static const char* const kClocks[] = {"MIP presolve", "Initialise", "Run presolve", "MIP solve", "Run setup",
                                          "Trivial heuristics", "Evaluate root node", "Search", "Dive",
                                          "Evaluate node", "Node search", "Backtrack plunge", "Domain propagate",
                                          "Prune infeasible nodes", "Update local domain", "Store basis",
                                          "MIP postsolve", "Solve LP", "Solve LP: IPM"};
    for (const char* c : kClocks) clockIndex(c);
}

int MipTimer::clockIndex(const char* clock) {
    auto it = index_.find(clock);
    if (it != index_.end()) return it->second;
    const int i = timer_->defineClock(clock);
    index_.emplace(clock, i);
    return i;
}

int MipTimer::findClock(const char* clock) const {
    auto it = index_.find(clock);
    return it == index_.end() ? -1 : it->second;
}

void MipTimer::start(const char* clock) {
    if (!enabled_ && !(timer_ && reportClock(clock))) return;
    const int i = clockIndex(clock);
    if (!timer_->isRunning(i)) timer_->start(i);
}

void MipTimer::stop(const char* clock) {
    if (!enabled_ && !(timer_ && reportClock(clock))) return;
    const int i = findClock(clock);
    if (i >= 0 && timer_->isRunning(i)) timer_->stop(i);
}

bool MipTimer::running(const char* clock) const {
    if (!enabled_ && !(timer_ && reportClock(clock))) return false;
    const int i = findClock(clock);
    return i >= 0 && timer_->isRunning(i);
}

double MipTimer::read(const char* clock) const {
    if (!enabled_ && !(timer_ && reportClock(clock))) return 0;
    const int i = findClock(clock);
    return i >= 0 ? timer_->read(i) : 0;
}

int MipTimer::numCalls(const char* clock) const {
    if (!enabled_ && !(timer_ && reportClock(clock))) return 0;
    const int i = findClock(clock);
    return i >= 0 ? timer_->clock_num_call[i] : 0;
}

void MipTimer::report(const std::vector<const char*>& clocks, const char* title) const {
    if (!enabled_) return;
    const double total = timer_->read(0);
    std::printf("%s-MIP-Timing: %s\n", model_name_.c_str(), title);
    for (const char* c : clocks) {
        const int i = findClock(c);
        if (i < 0) continue;
        const double t = timer_->read(i);
        std::printf("  %-24s %10.3f (%5.1f%%)\n", c, t, total > 0 ? 100.0 * t / total : 0.0);
    }
}
