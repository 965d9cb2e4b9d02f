/*
 * Connects the solver to its process: the manager's timer and log depth, the kernel's memory
 * figures and the C-style random generator. The manager is looked up at each call; without one the
 * timer comes back empty and a depth change is dropped.
 */
#include "sat/glcs/runtime.h"

#include <cstdio>
#include <cstring>

#include "framework/platform/crt_random.h"
#include "framework/app/manager_holder.h"
#include "framework/logs/log.h"

namespace glcs {

namespace {
// A "Vm...:  N kB" line of /proc/self/status in bytes (0 when unreadable).
std::uint64_t status_bytes(const char* key) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return 0;
    char line[256];
    std::uint64_t v = 0;
    std::size_t klen = std::strlen(key);
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, key, klen) == 0) {
            unsigned long long kb = 0;
            // The kernel gives kB: a value of 2048 becomes 2097152 bytes, which peak_memory_mb
            // returns as 2.0.
            if (std::sscanf(line + klen, " %llu", &kb) == 1) v = kb * 1024ull;
            break;
        }
    }
    std::fclose(f);
    return v;
}
}  // namespace

std::shared_ptr<zk::events::timer> fetch_global_timer() {
    zk::holder_ptr h = zk::global_manager_holder();
    if (!h) return {};
    return h->get_dispatcher().get_timer("global_timer");
}

double peak_memory_mb() {
    std::uint64_t peak = status_bytes("VmPeak:");
    std::uint64_t hwm = status_bytes("VmHWM:");
    if (peak == 0 && hwm == 0) {
        ZK_LOG(zk::logs::level_type::warning, zk::logs::category_type::core, "zk::user_and_system_info::get_app_ram_size",
               "Failed at GetProcessMemoryInfo.");
    }
    // VmPeak counts address space and VmHWM resident memory; a line that could not be read is 0
    // and loses the comparison.
    return static_cast<double>(peak > hwm ? peak : hwm) / 1048576.0;
}

void set_log_depth(int depth) {
    zk::holder_ptr h = zk::global_manager_holder();
    if (h) h->get_log_manager().set_debug_depth(zk::logs::category_type::glcs, depth);
}

void random_seed(unsigned seed) { zk::crt_srand(seed); }

int random_next() { return zk::crt_rand(); }

}  // namespace glcs
