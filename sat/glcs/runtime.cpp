#include "sat/glcs/runtime.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace glcs {

namespace {
std::chrono::steady_clock::time_point time_base() {
    static const std::chrono::steady_clock::time_point base = std::chrono::steady_clock::now();
    return base;
}

std::mutex& source_mutex() {
    static std::mutex m;
    return m;
}
global_timer_source& source() {
    static global_timer_source s;
    return s;
}

thread_local unsigned rand_state = 1;

// Reads a "Vm...:  N kB" line of /proc/self/status in bytes.
std::uint64_t status_kb(const char* key) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return 0;
    char line[256];
    std::uint64_t v = 0;
    std::size_t klen = std::strlen(key);
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, key, klen) == 0) {
            unsigned long long kb = 0;
            if (std::sscanf(line + klen, " %llu", &kb) == 1) v = kb * 1024ull;
            break;
        }
    }
    std::fclose(f);
    return v;
}
}  // namespace

std::int64_t now_mks() {
    time_base();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - time_base())
        .count();
}

std::string duration_text(std::int64_t mks) {
    char buf[64];
    double d = static_cast<double>(mks);
    if (d > 180e6) std::snprintf(buf, sizeof buf, "%.3f (min)", d / 60e6);
    else if (d > 1e6) std::snprintf(buf, sizeof buf, "%.3f (sec)", d / 1e6);
    else if (d > 1e3) std::snprintf(buf, sizeof buf, "%.3f (ms)", d / 1e3);
    else std::snprintf(buf, sizeof buf, "%.3f (mks)", d);
    return buf;
}

double peak_memory_mb() {
    std::uint64_t peak = status_kb("VmPeak:");
    std::uint64_t hwm = status_kb("VmHWM:");
    return static_cast<double>(peak > hwm ? peak : hwm) / 1048576.0;
}

void set_global_timer_source(global_timer_source s) {
    std::lock_guard<std::mutex> g(source_mutex());
    source() = std::move(s);
}

std::shared_ptr<stopwatch> fetch_global_timer() {
    std::lock_guard<std::mutex> g(source_mutex());
    return source() ? source()() : std::shared_ptr<stopwatch>();
}

void random_seed(unsigned seed) { rand_state = seed; }

int random_next() {
    rand_state = rand_state * 214013u + 2531011u;
    return static_cast<int>((rand_state >> 16) & 0x7FFFu);
}

}  // namespace glcs
