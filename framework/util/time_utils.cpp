#include "framework/util/time_utils.h"

#include <chrono>
#include <ctime>

#include "framework/text/ring_format.h"

namespace zk {

std::int64_t get_system_time_mks() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t get_time_base_mks() {
    static const std::int64_t base = get_system_time_mks();
    return base;
}

std::int64_t get_run_time_mks() {
    std::int64_t base = get_time_base_mks();
    return get_system_time_mks() - base;
}

double get_run_time_sec() { return static_cast<double>(get_run_time_mks()) / 1e6; }

std::int64_t get_coarse_clock_ms() {
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) != 0) return get_run_time_mks() / 1000;
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool to_local_time(std::int64_t system_mks, date_time& t) {
    std::int64_t secs = system_mks / 1000000;
    std::int64_t rest = system_mks % 1000000;
    if (rest < 0) {
        rest += 1000000;
        --secs;
    }
    std::time_t tt = static_cast<std::time_t>(secs);
    std::tm tm{};
    if (!localtime_r(&tt, &tm)) return false;
    t.year = tm.tm_year + 1900;
    t.month = static_cast<std::uint8_t>(tm.tm_mon + 1);
    t.day = static_cast<std::uint8_t>(tm.tm_mday);
    t.hour = static_cast<std::uint8_t>(tm.tm_hour);
    t.minute = static_cast<std::uint8_t>(tm.tm_min);
    t.second = static_cast<std::uint8_t>(tm.tm_sec);
    t.millisecond = static_cast<std::uint32_t>(rest / 1000);
    t.microsecond = static_cast<std::uint32_t>(rest % 1000);
    t.reserved = 0;
    return true;
}

bool get_local_time(date_time& t) { return to_local_time(get_system_time_mks(), t); }

void stopwatch::start() {
    start_time = stop_time = get_run_time_mks();
    accumulated = 0;
    running = true;
}

std::int64_t stopwatch::stop() {
    if (!running) return 0;
    stop_time = get_run_time_mks();
    std::int64_t lap = stop_time - start_time;
    accumulated += lap;
    running = false;
    return lap;
}

double stopwatch::elapsed_seconds() const { return static_cast<double>(get_run_time_mks() - start_time) / 1e6; }

const char* stopwatch::elapsed_text() const {
    std::int64_t d = get_run_time_mks() - start_time;
    return duration_to_string(d < 0 ? 0u : static_cast<std::uint64_t>(d));
}

bool stopwatch::expired() const {
    if (limit == 0 || !running) return false;
    std::int64_t used = get_run_time_mks() - start_time + accumulated;
    return used >= 0 && static_cast<std::uint64_t>(used) >= limit;
}

const char* duration_to_string(std::uint64_t mks) {
    double d = static_cast<double>(mks);
    double s = d / 1e6;
    double m = s / 60.0;
    double value = d;
    const char* unit = "mks";
    if (m > 3.0) {
        value = m;
        unit = "min";
    } else if (s > 1.0) {
        value = s;
        unit = "sec";
    } else if (d / 1000.0 > 1.0) {
        value = d / 1000.0;
        unit = "ms";
    }
    return ring_format("%.3f (%s)", value, unit).c_str();
}

}  // namespace zk
