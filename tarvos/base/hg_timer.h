#pragma once
// Named clocks. A negative start record means running (minus the wall time
// of the start); a positive one means stopped (wall time of the last stop,
// or initial_clock_start).
#include <string>
#include <vector>

class HgTimer {
public:
    double initial_clock_start = 1.0;      // start record of a new clock
    int num_clock = 0;                     // number of clocks defined
    std::vector<int> clock_num_call;       // per clock: stops counted
    std::vector<double> clock_start;       // per clock: start record
    std::vector<double> clock_time;        // per clock: accumulated seconds
    std::vector<std::string> clock_names;  // per clock: name

    HgTimer() = default;
    virtual ~HgTimer() = default;

    static double getWallTime();
    int defineClock(const char* name);
    void start(int i_clock);
    void stop(int i_clock);
    double read(int i_clock) const;
    bool isRunning(int i_clock) const { return clock_start[i_clock] < 0; }
    bool reportClocks(const char* grep_stamp, const std::vector<int>& clock_list, double ideal_sum_time = 0,
                      double tolerance_percent_report = 0) const;
};

// A component's clock numbering mapped onto timer clocks.
struct HgTimerClock {
    HgTimer* timer_pointer = nullptr;  // not owned
    std::vector<int> clock_;           // component clock i -> timer clock index
};

bool reportSimplexClockList(std::vector<int> simplex_clock_list, HgTimerClock& simplex_timer_clock,
                            double tolerance_percent_report);
bool reportSimplexInnerClocks(HgTimerClock& simplex_timer_clock, double tolerance_percent_report);
