/*
 * Accumulates wall time per clock and prints tables of how the time is shared out. One signed
 * start record per clock tells both whether it runs and since when, so start and stop must
 * alternate. The report takes clock 0 as the whole run, and the simplex functions translate their
 * own clock numbers to timer indices before calling it.
 */
#include "tarvos/base/hg_timer.h"

#include <algorithm>
#include <chrono>

#include "tarvos/base/hg_text.h"

using tarvo::text::fprint;

double HgTimer::getWallTime() {
    using namespace std::chrono;
    // A steady clock does not go back when the system time is changed; its origin is arbitrary, so
    // only differences between two readings mean anything.
    return static_cast<double>(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count()) / 1e9;
}

int HgTimer::defineClock(const char* name) {
    // The four vectors grow together, so the index returned is valid in each of them.
    clock_num_call.push_back(0);
    clock_start.push_back(initial_clock_start);
    clock_time.push_back(0.0);
    clock_names.push_back(name);
    return num_clock++;
}

void HgTimer::start(int i_clock) {
    // The message does not prevent the restart: the record is overwritten, and the time since the
    // earlier start is not added.
    if (i_clock != 9 && clock_start[i_clock] <= 0)
        fprint(stdout, "Clock %d - %s - still running\n", i_clock, clock_names[i_clock].c_str());
    clock_start[i_clock] = -getWallTime();
}

void HgTimer::stop(int i_clock) {
    if (clock_start[i_clock] > 0)
        fprint(stdout, "Clock %d - %s - not running\n", i_clock, clock_names[i_clock].c_str());
    double now = getWallTime();
    // The start record is negated, so adding it subtracts the start: started at 100 and stopped at
    // 103, the clock gains 103 + (-100) = 3 seconds.
    clock_time[i_clock] += now + clock_start[i_clock];
    clock_num_call[i_clock]++;
    clock_start[i_clock] = now;
}

double HgTimer::read(int i_clock) const {
    // Includes the interval still open without closing it, so a running clock can be read
    // repeatedly.
    if (clock_start[i_clock] < 0) return clock_time[i_clock] + getWallTime() + clock_start[i_clock];
    return clock_time[i_clock];
}

bool HgTimer::reportClocks(const char* grep_stamp, const std::vector<int>& clock_list, double ideal_sum_time,
                           double tolerance_percent_report) const {
    double current_run_time = read(0);
    if (clock_list.empty()) return false;
    long long sum_calls = 0;
    double sum_clock_times = 0;
    for (int i : clock_list) {
        if (clock_start[i] < 0) fprint(stdout, "Clock %d - %s - still running\n", i, clock_names[i].c_str());
        sum_calls += clock_num_call[i];
        // Takes completed intervals only; a clock still running counts with what it had at its
        // last stop.
        sum_clock_times += clock_time[i];
    }
    if (sum_calls == 0 || sum_clock_times < 0) return false;
    std::vector<double> percent(clock_list.size());
    double max_percent = 0;
    for (std::size_t k = 0; k < clock_list.size(); ++k) {
        percent[k] = clock_time[clock_list[k]] * 100 / sum_clock_times;
        max_percent = std::max(max_percent, percent[k]);
    }
    if (tolerance_percent_report > max_percent) return false;
    fprint(stdout, "\n%s-time  Operation                       :    Time     ( Total", grep_stamp);
    if (ideal_sum_time > 0) fprint(stdout, ";  Ideal");
    fprint(stdout, ";  Local):    Calls  Time/Call\n");
    double sum_time = 0;
    for (std::size_t k = 0; k < clock_list.size(); ++k) {
        int i = clock_list[k];
        double time = clock_time[i];
        long calls = clock_num_call[i];
        // With times 6, 3 and 1 and a tolerance of 20, the shares are 60, 30 and 10 percent: the
        // third line is left out, but its time still enters the SUM line.
        if (calls > 0 && (tolerance_percent_report <= 0 || percent[k] >= tolerance_percent_report)) {
            fprint(stdout, "%s-time  %-32s: %11.4e (%5.1f%%", grep_stamp, clock_names[i].c_str(), time,
                   time * 100 / current_run_time);
            if (ideal_sum_time > 0) fprint(stdout, "; %5.1f%%", time * 100 / ideal_sum_time);
            fprint(stdout, "; %5.1f%%):%9ld %11.4e\n", percent[k], calls, time / calls);
        }
        sum_time += time;
    }
    fprint(stdout, "%s-time  SUM                             : %11.4e (%5.1f%%", grep_stamp, sum_time,
           sum_time * 100 / current_run_time);
    if (ideal_sum_time > 0) fprint(stdout, "; %5.1f%%", sum_time * 100 / ideal_sum_time);
    fprint(stdout, "; %5.1f%%)\n", 100.0);
    fprint(stdout, "%s-time  TOTAL                           : %11.4e\n", grep_stamp, current_run_time);
    return true;
}

bool reportSimplexClockList(std::vector<int> simplex_clock_list, HgTimerClock& simplex_timer_clock,
                            double tolerance_percent_report) {
    HgTimer& timer = *simplex_timer_clock.timer_pointer;
    const std::vector<int>& clock = simplex_timer_clock.clock_;
    std::vector<int> list;
    list.reserve(simplex_clock_list.size());
    for (int c : simplex_clock_list) list.push_back(clock[c]);
    double ideal_sum_time = timer.clock_time[clock[0]];
    // A negative tolerance selects 1e-8, which hides clocks with practically no time, while 0 is
    // kept and shows each clock that was called.
    double tolerance = tolerance_percent_report >= 0 ? tolerance_percent_report : 1e-8;
    return timer.reportClocks("SimplexInner", list, ideal_sum_time, tolerance);
}

bool reportSimplexInnerClocks(HgTimerClock& simplex_timer_clock, double tolerance_percent_report) {
    // These are component numbers, printed in this order; the largest is 81, so clock_ must hold
    // at least 82 entries.
    static const std::vector<int> kInnerClocks = {
        18, 24, 25, 23, 76, 26, 29, 30, 34, 31, 32, 33, 35, 36, 27, 37, 28, 41, 42, 43, 44, 45, 46, 48, 49,
        50, 51, 58, 66, 38, 39, 40, 60, 63, 61, 64, 74, 71, 67, 68, 62, 65, 59, 77, 78, 75, 73, 79, 80, 81};
    return reportSimplexClockList(kInnerClocks, simplex_timer_clock, tolerance_percent_report);
}
