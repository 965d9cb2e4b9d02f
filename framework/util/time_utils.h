#pragma once
// The process-wide time base, run-time clocks, local calendar time, the
// stopwatch with its scope guard and duration texts.
//
// The time base is the system clock in microseconds, taken once at the first
// use by any run-time clock, stopwatch or the log manager; every run-time
// value counts microseconds from it.
#include <cstdint>

namespace zk {

// System clock now, microseconds since 1970.
std::int64_t get_system_time_mks();

// System-clock microseconds of the time base (taken on first call).
std::int64_t get_time_base_mks();

// Microseconds since the time base.
std::int64_t get_run_time_mks();

// Seconds since the time base.
double get_run_time_sec();

// Milliseconds of the coarse monotonic clock: a few milliseconds of
// resolution for a fraction of the run clock's cost. Checks made at every
// search step read the run clock only once this value has moved on.
std::int64_t get_coarse_clock_ms();

// Local calendar time; a fresh record reads 0001-01-01 00:00:00.
struct date_time {
    std::int32_t year = 1;
    std::uint8_t month = 1;        // 1-12
    std::uint8_t day = 1;          // 1-31
    std::uint8_t hour = 0;         // 0-23
    std::uint8_t minute = 0;       // 0-59
    std::uint8_t second = 0;       // 0-60
    std::uint32_t millisecond = 0; // 0-999
    std::uint32_t microsecond = 0; // within the millisecond, 0-999
    std::uint32_t reserved = 0;    // stays 0
};

// Fills t from the system clock in local time; false (t unchanged) when the
// conversion fails.
bool get_local_time(date_time& t);

// Same for a given system-clock time in microseconds since 1970.
bool to_local_time(std::int64_t system_mks, date_time& t);

// Interval timer on the run-time clock. Owners zero it before the first start.
struct stopwatch {
    std::int64_t start_time = 0;   // run-time microseconds at start
    std::int64_t stop_time = 0;    // run-time microseconds at the last stop
    std::int64_t accumulated = 0;  // microseconds summed over stops since start
    std::uint64_t limit = 0;       // microseconds, 0 = none; set by the owner only
    bool running = false;

    // start = stop = now, accumulated = 0, running.
    void start();
    // When running: adds the lap to accumulated, stops and returns the lap; else 0.
    std::int64_t stop();
    // (now - start) in seconds, running or not.
    double elapsed_seconds() const;
    // duration_to_string(now - start), running or not.
    const char* elapsed_text() const;
    // True when a limit is set, the watch runs and now - start + accumulated >= limit.
    bool expired() const;
};

// Stops its stopwatch when it goes out of scope.
class stopwatch_guard {
public:
    explicit stopwatch_guard(stopwatch& watch) : watch_(watch) {}
    ~stopwatch_guard() { watch_.stop(); }
    stopwatch_guard(const stopwatch_guard&) = delete;
    stopwatch_guard& operator=(const stopwatch_guard&) = delete;

private:
    stopwatch& watch_;
};

// "%.3f (%s)" of a duration in min (above 3 minutes), sec (above 1 s), ms
// (above 1 ms) or mks, in a rotating text slot.
const char* duration_to_string(std::uint64_t mks);

}  // namespace zk
