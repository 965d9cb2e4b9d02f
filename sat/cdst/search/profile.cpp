// Profiling modules: clocks per module, the level filter and the report.
#include "sat/cdst/search/profile.h"

#include "framework/logs/log.h"
#include "framework/util/time_utils.h"

namespace cdst {

namespace {

struct module_row {
    const char* name;
    int level;
};

constexpr module_row k_rows[pm_count] = {
    {"none", 7},       {"analyze", 3},     {"backward", 3},    {"block", 2},      {"bump", 4},
    {"checking", 2},   {"cdcl", 1},        {"collect", 3},     {"compact", 3},    {"condition", 2},
    {"connecting", 3}, {"copy", 4},        {"cover", 2},       {"decide", 3},     {"decompose", 3},
    {"elim", 2},       {"extend", 3},      {"instantiate", 2}, {"lucky", 2},      {"lookahead", 2},
    {"minimize", 4},   {"shrink", 4},      {"parse", 0},       {"probe", 2},      {"deduplicate", 3},
    {"propagate", 4},  {"reduce", 3},      {"restart", 3},     {"restore", 2},    {"search", 1},
    {"solve", 0},      {"stable", 2},      {"preprocess", 2},  {"simplify", 1},   {"subsume", 2},
    {"ternary", 2},    {"transred", 3},    {"unstable", 2},    {"vivify", 2},     {"walk", 2},
};

}  // namespace

profile_system::profile_system(const std::int64_t* level) : level_(level) {
    for (int m = 0; m < pm_count; m++) {
        modules[std::size_t(m)].name = k_rows[m].name;
        modules[std::size_t(m)].level = k_rows[m].level;
    }
}

bool profile_system::start_timed(profile_module m) {
    profile_record& r = modules[std::size_t(m)];
    if (*level_ < r.level) return false;
    if (!r.active) {
        r.started = zk::get_run_time_sec();
        r.active = true;
        return true;
    }
    ZK_LOG(zk::logs::level_type::warning, zk::logs::category_type::cdst, "cdst::profile_system::start_profiling_module",
           "Such profiling <%s>(%d) is already started (active).", r.name, int(m));
    return false;
}

bool profile_system::stop_timed(profile_module m) {
    profile_record& r = modules[std::size_t(m)];
    if (*level_ < r.level) return false;
    if (r.active) {
        r.total += zk::get_run_time_sec() - r.started;
        r.active = false;
        return true;
    }
    ZK_LOG(zk::logs::level_type::warning, zk::logs::category_type::cdst, "cdst::profile_system::stop_profiling_module",
           "Such profiling <%s>(%d) has not been started (not active).", r.name, int(m));
    return false;
}

void profile_system::update_totals() {
    const double now = zk::get_run_time_sec();
    for (profile_record& r : modules)
        if (r.active && r.level <= *level_) {
            r.total += now - r.started;
            r.started = now;
        }
}

double profile_system::solve_time() {
    if (!enabled) return 0.0;
    update_totals();
    return modules[pm_solve].total;
}

void profile_system::print_report() const {
    const double solve = modules[pm_solve].total;
    for (int m = 1; m < pm_count; m++) {
        const profile_record& r = modules[std::size_t(m)];
        if (r.level > *level_ || r.total <= 0) continue;
        ZK_LOG(zk::logs::level_type::info, zk::logs::category_type::cdst, "cdst::profile_system::print_report",
               "%12.2f %7.2f%% %s", r.total, solve > 0 ? 100.0 * r.total / solve : 0.0, r.name);
    }
}

}  // namespace cdst
