#pragma once
// Run-time accumulation per solver phase: 34 timed modules, each timed when
// profiling is enabled and its level is at most the profile level.
#include <cstdint>
#include <map>
#include <string>

namespace kis {

enum class kis_profile_module : std::uint32_t {
    none = 0, analyze, backbone, bump, collect, decide, deduce, definition, defrag, dominate, eliminate, extend,
    focused, forward, minimize, parse, probe, propagate, radix, reduce, rephase, restart, search, shrink,
    simplify, sort, stable, sweep, substitute, subsume, total, vivify, walking, warmup
};
constexpr std::uint32_t profile_module_count = 34;

struct profile_record {
    std::string name;     // display name
    std::int32_t level = 0;
    double start = 0;     // run-time seconds at the last start
    double total = 0;     // accumulated seconds
    bool active = false;
};

class profile_system {
public:
    profile_system();

    void configure(std::int32_t level) {
        level_ = level;
        enabled_ = level > 0;
    }
    bool enabled() const { return enabled_; }
    std::int32_t level() const { return level_; }

    bool start_profiling_data(kis_profile_module m) {
        if (!enabled_) return false;
        return start_timed(m);
    }
    bool stop_profiling_data(kis_profile_module m) {
        if (!enabled_) return false;
        return stop_timed(m);
    }
    void update_profiling_data();
    // The record of m (a new empty one for an id outside the table).
    profile_record& record(kis_profile_module m) { return modules_[m]; }
    bool is_timed(kis_profile_module m) { return enabled_ && record(m).level <= level_; }
    // Logs one line per timed module (name, seconds, share of "total").
    void print_profile() const;

private:
    bool start_timed(kis_profile_module m);
    bool stop_timed(kis_profile_module m);

    bool enabled_ = false;                                   // set when the level is above 0
    std::int32_t level_ = 0;                                 // ksat.profile_level
    std::map<kis_profile_module, profile_record> modules_;   // by module id
};

// Starts a module on construction and stops it on destruction.
class profile_scope {
public:
    profile_scope(profile_system& p, kis_profile_module m) : p_(p), m_(m) { p_.start_profiling_data(m_); }
    ~profile_scope() { p_.stop_profiling_data(m_); }
    profile_scope(const profile_scope&) = delete;
    profile_scope& operator=(const profile_scope&) = delete;

private:
    profile_system& p_;
    kis_profile_module m_;
};

}  // namespace kis
