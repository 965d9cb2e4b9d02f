// The solve driver: assumptions, budgets, time limits and implied-literal queries.
#include <cmath>

#include "framework/logs/log.h"
#include "sat/glcs/gs_solver.h"

namespace glcs {

namespace {
double luby(double y, int x) {
    int size = 1, seq = 0;
    while (size < x + 1) {
        ++seq;
        size = 2 * size + 1;
    }
    while (size - 1 != x) {
        size = (size - 1) >> 1;
        --seq;
        x = x % size;
    }
    return std::pow(y, seq);
}
}  // namespace

zk::result_status gs_solver::solve_limited(const std::vector<Lit>& assumps, bool do_simp, bool turn_off_simp) {
    for (Lit p : assumps) {
        if (p.x < 0) {
            ZK_LOG(zk::logs::level_type::error, zk::logs::category_type::glcs, "glcs::gs_solver::solve_limited",
                   "Invalid assumption literal code (%d).", p.x);
            return zk::result_status::error;
        }
        while (var(p) >= var_count()) create_var(true, true);
    }
    assumptions_.assign(assumps.begin(), assumps.end());
    return solve_(do_simp, turn_off_simp);
}

bool gs_solver::stop_on_time_limit(zk::stopwatch& watch, const char* fn, const char* what, const char* local_label) {
    if (interrupted_.load(std::memory_order_relaxed)) {
        watch.stop();
        cancelUntil(0);
        timed_out_ = true;
        ZK_LOG(zk::logs::level_type::warning, zk::logs::category_type::glcs, fn, "%s %s interrupted on request",
               "GLCS", what);
        return true;
    }
    // The search asks after every propagation: there the two clocks are read
    // again only once the coarse clock has moved on (a few milliseconds at
    // most), and always at a solve's first check. Every other watch (the
    // solve's, asked once per search call) is read each time: the search's
    // checks in the same millisecond must not hide it.
    if (&watch == &search_watch_) {
        const std::int64_t coarse = zk::get_coarse_clock_ms();
        if (coarse == last_time_check_ms_) return false;
        last_time_check_ms_ = coarse;
    }
    const bool glob = global_expired();
    if (!glob && !watch.expired()) return false;
    watch.stop();
    cancelUntil(0);
    timed_out_ = true;
    std::int64_t el = glob ? zk::get_run_time_mks() - global_->start_mks : watch.stop_time - watch.start_time;
    std::uint64_t lim = glob ? static_cast<std::uint64_t>(global_->limit_mks) : watch.limit;
    ZK_LOG(zk::logs::level_type::warning, zk::logs::category_type::glcs, fn,
           "%s %s aborted after <%s> timeout: %s {limit = %s}", "GLCS", what, glob ? "global" : local_label,
           std::string(zk::duration_to_string(static_cast<std::uint64_t>(el))),
           std::string(zk::duration_to_string(lim)));
    return true;
}

bool gs_solver::check_global_timer(const char* where) {
    if (!global_ || !timer_expired(*global_)) return true;
    timed_out_ = true;
    ZK_LOG(zk::logs::level_type::warning, zk::logs::category_type::glcs, "glcs::gs_solver::check_global_timer",
           "%s aborted after <%s> timeout: %s {limit = %s}", where, "global",
           std::string(zk::duration_to_string(static_cast<std::uint64_t>(zk::get_run_time_mks() - global_->start_mks))),
           std::string(zk::duration_to_string(static_cast<std::uint64_t>(global_->limit_mks))));
    return false;
}

// Pre: decision level 0. Post: decision level 0; 10 with model_ filled,
// 20 (final conflict set when assumptions failed, else ok_ false), 0 when a
// budget ran out, 102 on a time limit (timed-out flag set; the clause set
// stays usable and a later call searches again).
zk::result_status gs_solver::solve_(bool /*do_simp*/, bool /*turn_off_simp*/) {
    // A global timer that is not running is ignored.
    global_ = fetch_global_timer();
    last_time_check_ms_ = -1;
    solve_watch_.limit = limit_mks(search_time_limit_);
    solve_watch_.start();
    model_.clear();
    conflict_.clear();
    timed_out_ = false;
    if (!ok_) {
        solve_watch_.stop();
        return zk::result_status::unsat;
    }
    ++solves_;

    zk::result_status status = zk::result_status::unknown;
    for (int i = 0;; ++i) {
        int limit = luby_restart ? static_cast<int>(luby(restart_inc, i) * luby_restart_factor) : 0;
        status = search(limit);
        std::int64_t secs = (zk::get_run_time_mks() - solve_watch_.start_time) / 1000000;
        if (status != zk::result_status::unknown) break;
        if (conflict_budget_ >= 0 && conflicts_ >= static_cast<std::uint64_t>(conflict_budget_)) break;
        if (propagation_budget_ >= 0 && propagations_ >= static_cast<std::uint64_t>(propagation_budget_)) break;
        if (time_budget_ >= 0 && secs >= time_budget_) break;
        if (stop_on_time_limit(solve_watch_, "glcs::gs_solver::solve_", "solution", "local"))
            return zk::result_status::timeout;
    }
    solve_watch_.stop();
    if (status == zk::result_status::sat) {
        model_.resize(static_cast<std::size_t>(var_count()));
        for (Var v = 0; v < var_count(); ++v) model_[static_cast<std::size_t>(v)] = value_var(v);
    } else if (status == zk::result_status::unsat && conflict_.empty()) {
        ok_ = false;
    }
    cancelUntil(0);
    return status;
}

// Assumes each literal on a level of its own and propagates, stopping at a
// false literal or a conflict; with implied_out, collects the trail from the
// first opened level (and after a conflict the conflicting clause's first
// literal). Post: back at the entry level, phase-saving rule restored.
bool gs_solver::assume_and_propagate(const std::vector<Lit>& lits, std::vector<Lit>* implied_out, int ps) {
    if (implied_out) implied_out->clear();
    if (!ok_) return false;
    int saved = phase_saving;
    phase_saving = ps;
    int entry = decision_level();
    bool good = true;
    CRef confl = CRef_Undef;
    for (Lit p : lits) {
        if (p.x < 0) continue;
        while (var(p) >= var_count()) create_var(true, true);
        lbool v = val(p);
        if (v == l_False) {
            good = false;
            break;
        }
        if (v == l_True) continue;
        newDecisionLevel();
        uncheckedEnqueue(p);
        confl = propagate();
        if (confl != CRef_Undef) {
            good = false;
            break;
        }
    }
    if (implied_out && decision_level() > entry) {
        for (int i = trail_lim_[entry]; i < static_cast<int>(trail_.size()); ++i) implied_out->push_back(trail_[i]);
        if (confl != CRef_Undef) implied_out->push_back(cl(confl)[0]);
    }
    cancelUntil(entry);
    phase_saving = saved;
    return good;
}

bool gs_solver::propagate_implied(const std::vector<Lit>& lits, std::vector<Lit>& implied_out, int ps) {
    return assume_and_propagate(lits, &implied_out, ps);
}

bool gs_solver::propagate_check(const std::vector<Lit>& lits, int ps) { return assume_and_propagate(lits, nullptr, ps); }

}  // namespace glcs
