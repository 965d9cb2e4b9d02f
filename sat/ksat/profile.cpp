/*
 * Measures run time per solver module in a map keyed by module id. A start stores the current run
 * time in the module's record, and a stop adds the time elapsed since then to its total; the
 * public wrappers reach both only while profiling is enabled. Printing reads just the totals, so
 * an update has to come first if modules still running are to count up to now.
 */
#include "sat/ksat/profile.h"

#include "framework/logs/log.h"
#include "framework/util/time_utils.h"

namespace kis {

using zk::logs::category_type;
using zk::logs::level_type;

namespace {
struct module_row {
    const char* name;
    std::int32_t level;
};
// The constructor casts the row index to the module id, so rows must stay in enum order: row 4 is
// "collect", whose enumerator is 4. At profile level 2, "probe" (2) is timed and "sort" (4) is
// not.
constexpr module_row kModules[profile_module_count] = {
    {"none", 7},      {"analyze", 3},  {"backbone", 2},  {"bump", 3},       {"collect", 3},    {"decide", 4},
    {"deduce", 3},    {"definition", 3}, {"defrag", 3},  {"dominate", 4},   {"eliminate", 2},  {"extend", 2},
    {"focused", 2},   {"forward", 4},  {"minimize", 3},  {"parse", 1},      {"probe", 2},      {"propagate", 4},
    {"radix", 4},     {"reduce", 2},   {"rephase", 3},   {"restart", 3},    {"search", 1},     {"shrink", 3},
    {"simplify", 1},  {"sort", 4},     {"stable", 2},    {"sweep", 2},      {"substitute", 2}, {"subsume", 2},
    {"total", 0},     {"vivify", 2},   {"walking", 2},   {"warmup", 2},
};
}  // namespace

profile_system::profile_system() {
    for (std::uint32_t i = 0; i < profile_module_count; ++i) {
        profile_record r;
        r.name = kModules[i].name;
        r.level = kModules[i].level;
        modules_.emplace(static_cast<kis_profile_module>(i), r);
    }
}

bool profile_system::start_timed(kis_profile_module m) {
    profile_record& r = modules_[m];
    if (r.level > level_) return false;
    // Starts of one module do not nest: a second start keeps the first start time, and the next
    // stop ends the timing.
    if (!r.active) {
        r.start = zk::get_run_time_sec();
        r.active = true;
        return true;
    }
    ZK_LOG(level_type::warning, category_type::ksat, "kis::profile_system::start_profiling_data",
           "Such profiling <%s>(%d) is already started (active).", r.name, static_cast<int>(m));
    return false;
}

bool profile_system::stop_timed(kis_profile_module m) {
    profile_record& r = modules_[m];
    if (r.level > level_) return false;
    if (r.active) {
        r.total += zk::get_run_time_sec() - r.start;
        r.active = false;
        return true;
    }
    ZK_LOG(level_type::warning, category_type::ksat, "kis::profile_system::stop_profiling_data",
           "Such profiling <%s>(%d) has not been started (not active).", r.name, static_cast<int>(m));
    return false;
}

void profile_system::update_profiling_data() {
    if (!enabled_) return;
    const double now = zk::get_run_time_sec();
    for (auto& [id, r] : modules_) {
        if (r.active && r.level <= level_) {
            r.total += now - r.start;
            // Moving the start forward keeps the same seconds from being added twice: start at 10,
            // update at 15 and stop at 18 give 5 + 3 = 8.
            r.start = now;
        }
    }
}

void profile_system::print_profile() const {
    if (!enabled_) return;
    auto it = modules_.find(kis_profile_module::total);
    // A total of 0 makes the shares print as 0 instead of dividing by zero.
    const double total = it != modules_.end() ? it->second.total : 0.0;
    for (const auto& [id, r] : modules_) {
        if (r.level > level_ || id == kis_profile_module::none) continue;
        ZK_LOG(level_type::info, category_type::ksat, "kis::profile_system::print_profile",
               "%12.2f %6.2f %% %s", r.total, total > 0 ? 100.0 * r.total / total : 0.0, r.name);
    }
}

}  // namespace kis
