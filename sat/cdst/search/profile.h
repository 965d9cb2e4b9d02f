#pragma once
// Profiling modules of the cdst solver: a running clock per named phase
// (search, propagation, each simplifier, ...) adding up the seconds spent in
// it. A module is timed only while the system is enabled and its level is at
// most the profiling level; when the system is off every start and stop is
// one predictable branch.
#include <array>
#include <cstdint>
#include <string>

namespace cdst {

enum profile_module : int {
    pm_none = 0, pm_analyze, pm_backward, pm_block, pm_bump, pm_checking, pm_cdcl, pm_collect, pm_compact,
    pm_condition, pm_connecting, pm_copy, pm_cover, pm_decide, pm_decompose, pm_elim, pm_extend, pm_instantiate,
    pm_lucky, pm_lookahead, pm_minimize, pm_shrink, pm_parse, pm_probe, pm_deduplicate, pm_propagate, pm_reduce,
    pm_restart, pm_restore, pm_search, pm_solve, pm_stable, pm_preprocess, pm_simplify, pm_subsume, pm_ternary,
    pm_transred, pm_unstable, pm_vivify, pm_walk,
    pm_count
};

// Bits of the solver's phase word `mode`.
namespace mode_bit {
constexpr std::uint32_t block = 0x0001, condition = 0x0002, cover = 0x0004, decompose = 0x0008;
constexpr std::uint32_t deduplicate = 0x0010, elim = 0x0020, probe = 0x0080, search = 0x0100;
constexpr std::uint32_t simplify = 0x0200, subsume = 0x0400, ternary = 0x0800, transred = 0x1000;
constexpr std::uint32_t vivify = 0x2000, walk = 0x4000;
}  // namespace mode_bit

struct profile_record {
    bool active = false;   // the clock runs
    double total = 0;      // seconds accumulated
    double started = 0;    // when the clock last started or was brought up to date
    const char* name = "";
    int level = 0;
};

class profile_system {
public:
    // level: the profiling level option, read at every call.
    explicit profile_system(const std::int64_t* level);

    bool enabled = false;  // master switch
    std::array<profile_record, pm_count> modules;

    bool start_profiling_module(profile_module m) { return enabled && start_timed(m); }
    bool stop_profiling_module(profile_module m) { return enabled && stop_timed(m); }
    // Brings every running clock up to date and answers the "solve" total (0 when off).
    double solve_time();
    // Brings every running clock up to date.
    void flush_profiles() {
        if (enabled) update_totals();
    }
    void update_totals();
    // Logs one line per timed module with its seconds and share of the solve time.
    void print_report() const;

private:
    bool start_timed(profile_module m);
    bool stop_timed(profile_module m);
    const std::int64_t* level_;
};

// Starts a module for the length of a scope.
class profile_scope {
public:
    profile_scope(profile_module m, profile_system& p) : module_(m), system_(&p) { p.start_profiling_module(m); }
    ~profile_scope() { system_->stop_profiling_module(profile_module(module_)); }
    profile_scope(const profile_scope&) = delete;
    profile_scope& operator=(const profile_scope&) = delete;

private:
    std::int32_t module_;
    profile_system* system_;
};

}  // namespace cdst
