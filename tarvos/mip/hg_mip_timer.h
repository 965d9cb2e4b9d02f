#pragma once
// The MIP clock set: named clocks on the solver's timer, switched on by bit
// value 128 of "analysis_level"; every call does nothing while disabled,
// except on the three clocks of the solving report ("MIP presolve", "MIP
// solve", "MIP postsolve"), which always measure.
#include <string>
#include <unordered_map>
#include <vector>

#include "tarvos/base/hg_timer.h"

class MipTimer {
public:
    void setup(HgTimer* timer, const std::string& model_name, bool enabled);
    bool enabled() const { return enabled_; }
    void start(const char* clock);
    void stop(const char* clock);
    bool running(const char* clock) const;
    double read(const char* clock) const;
    // How often the clock was stopped (0 while disabled).
    int numCalls(const char* clock) const;
    // Prints the clock table (standard output, not through the engine log).
    void report(const std::vector<const char*>& clocks, const char* title) const;

private:
    int clockIndex(const char* clock);
    int findClock(const char* clock) const;
    HgTimer* timer_ = nullptr;
    bool enabled_ = false;
    std::string model_name_;
    std::unordered_map<std::string, int> index_;
};
