// The CDCL loop with its limits: restarts, modes, rephasing, reduction, the
// time check, the progress report, table growth and model extension.
#include <algorithm>
#include <cmath>

#include "framework/app/manager_holder.h"
#include "framework/logs/log.h"
#include "framework/platform/system_info.h"
#include "framework/util/time_utils.h"
#include "sat/ksat/ksat_solver.h"

namespace kis {

using zk::logs::category_type;
using zk::logs::level_type;
// Runs conflict-driven clause learning on the loaded clauses until a model, a contradiction, a
// limit or an outside stop ends it. ksat_search() drives it: start_search() sets up mode, averages
// and limits, each pass then propagates and takes one action, and stop_search() closes the timers.
// Upkeep is paced by counters in stats, which are compared with limits that the actions move
// forward. The flag stable selects the restart rule and is set before the steps that read it. Once
// a model exists, extend() computes the values of eliminated variables from the extension stack.
constexpr category_type kCat = category_type::ksat;

namespace {
// The growth functions turn a round count into a factor for update_limit(). This one grows
// slowest: after 100 reductions the factor is 10.
double growth_sqrt(double n) { return std::sqrt(n); }
// A count of 1 gives log10(10) = 1 and thus one plain interval; a count of 91 gives 91 * 8 = 728.
// Elimination and probing use lower powers and so come round sooner, with 364 and 182 at the same
// count.
double growth_rephase(double n) { return n * std::pow(std::log10(n + 9), 3); }
double growth_eliminate(double n) { return n * std::pow(std::log10(n + 9), 2); }
double growth_probe(double n) { return n * std::log10(n + 9); }
}  // namespace

int ksat_solver::report_level() const {
    if (opt.log_level > 0) return 3;
    return quiet ? -1 : opt.verbose_level;
}

// With verbose_only set a report needs level 2 or more, otherwise level 0 is enough. The quiet
// test stands first because report_level() still answers 3 for a quiet solver whose log_level is
// positive.
void ksat_solver::report_if_verbose(bool verbose_only) {
    if (quiet) return;
    const int r = report_level();
    if (r < 0 || (verbose_only && r <= 1)) return;
    report();
}

const char* ksat_solver::format_named_real(const char* format, const char* name, double value) {
    return zk::ring_format(format, name, value).c_str();
}

const char* ksat_solver::format_named_count(const char* name, std::uint64_t count) {
    return zk::ring_format("%s = %zd", name, static_cast<std::size_t>(count)).c_str();
}

// Fifteen texts, one log line each, in a fixed order.
void ksat_solver::report() {
    if (!debug) return;
    constexpr const char* fn = "kis::ksat_solver::report";
    const std::uint64_t peak = zk::user_and_system_info().get_app_ram_size(true);
    profile.update_profiling_data();
    mode_block& m = current_mode();
    // Entry 0 belongs to no variable, since literal 0 is not valid, so the count is one less than
    // the size. An empty table gives 0, which the percentage below tests before it divides.
    const std::size_t externals = internals.empty() ? 0 : internals.size() - 1;
    const char* texts[] = {
        zk::ring_format("%s = %s", "stable", stable ? "true" : "false").c_str(),
        format_named_real("%s = %.2f seconds", "time", profile.record(kis_profile_module::total).total),
        format_named_real("%s = %.0f MB", "memory", static_cast<double>(peak) / (1 << 20)),
        format_named_real("%s = %.0f", "level", m.level.value),
        format_named_count("switched", stats.get(stat_id::switched_modes)),
        format_named_count("reductions", stats.get(stat_id::reductions)),
        format_named_count("restarts", stats.get(stat_id::restarts)),
        format_named_real("%s = %.0f", "rate", m.decision_rate.value),
        format_named_count("conflicts", stats.get(stat_id::conflicts)),
        format_named_count("redundant", stats.get(stat_id::clauses_redundant)),
        format_named_real("%s = %.0f %%", "trail", m.trail.value),
        format_named_real("%s = %.0f", "glue", m.slow_glue.value),
        format_named_count("irredundant", stats.get(stat_id::clauses_irredundant)),
        zk::ring_format("%s = %d", "variables", static_cast<int>(active)).c_str(),
        format_named_real("%s = %.0f %%", "remaining",
                          externals ? 100.0 * active / static_cast<double>(externals) : 0.0),
    };
    for (const char* text : texts) ZK_LOG(level_type::info, kCat, fn, "%s", text);
}

// ---- table growth and model extension ----------------------------------------------

void ksat_solver::resize_phases(std::uint32_t n) {
    // New variables get 0, which stands for no phase: apply_rephase() passes over a best value of
    // 0.
    saved.resize(n, 0);
    target.resize(n, 0);
    best.resize(n, 0);
}

// Grows the tables to n variables, or does nothing if size already covers n. Tables indexed by
// variable get n entries and those indexed by literal 2 * n, because variable v owns the literals
// 2v and 2v + 1. Pointers and references into these vectors may become invalid.
bool ksat_solver::ksat_increase_size(std::uint32_t n) {
    if (size >= n) return true;
    try {
        assigned.resize(n);
        flags.resize(n, 0);
        links.resize(n);
        resize_phases(n);
        marks.resize(2ull * n, 0);
        watches.resize(2ull * n);
        values.resize(2ull * n, 0);
        trail.reserve(n);
        if (heap) heap->resize_scores(n);
    } catch (const std::bad_alloc&) {
        ZK_LOG(level_type::critical, kCat, "kis::ksat_solver::ksat_increase_size",
               "out-of-memory allocating tables for %u variables", n);
        // size still has its old value, although some vectors may already be longer. A repeated
        // call with the same n therefore runs all the resizes again, and those that succeeded
        // before change nothing.
        return false;
    }
    const std::uint32_t old = size;
    size = n;
    if (metrics)
        ZK_LOG(level_type::info, kCat, "kis::ksat_solver::ksat_increase_size",
               "%s after increasing size from <%u> to <%u>", format_bytes(static_cast<std::uint64_t>(n) * 64), old, n);
    return true;
}

// Entries from vars on are lost, so the variables in use must already be numbered below vars.
// shrink_to_fit() is called because a smaller resize() keeps the capacity.
void ksat_solver::shrink_variable_tables() {
    assigned.resize(vars);
    assigned.shrink_to_fit();
    flags.resize(vars);
    flags.shrink_to_fit();
    links.resize(vars);
    links.shrink_to_fit();
    marks.resize(2ull * vars);
    marks.shrink_to_fit();
    values.resize(2ull * vars);
    values.shrink_to_fit();
    watches.resize(2ull * vars);
    watches.shrink_to_fit();
    resize_phases(vars);
    size = vars;
}

// Gives eliminated variables values that satisfy the clauses kept on the extension stack. Each
// group there is one clause, with its witness literal first and marked by bit 31. Groups are
// handled from the newest to the oldest, so a value set for a newer group is seen by the older
// ones. ksat_value() calls this on demand.
void ksat_solver::extend() {
    profile_scope scope(profile, kis_profile_module::extend);
    extended = true;
    // Undoes the choices of an earlier run through the recorded slots, so the new values depend on
    // the present model alone.
    while (!extended_slots.empty()) {
        eliminated_values[extended_slots.back()] = 0;
        extended_slots.pop_back();
    }
    // Bit 31 is the witness mark, which leaves 31 bits for the signed literal. A stored 0x7FFFFFFD
    // has bit 30 set, so bit 31 is put back and 0xFFFFFFFD, or -3, results. A witness 5 is stored
    // as 0x80000005 and reads as 5.
    auto literal_of = [](std::uint32_t e) {
        std::uint32_t x = e & 0x7FFFFFFFu;
        if (x & 0x40000000u) x |= 0x80000000u;  // sign-extend 31 bits
        return static_cast<std::int32_t>(x);
    };
    std::size_t end = extension_stack.size();
    while (end > 0) {
        std::size_t begin = end;
        while (begin > 0 && !(extension_stack[begin - 1] & 0x80000000u)) --begin;
        if (begin == 0) break;
        --begin;  // the witness entry
        bool satisfied = false;
        std::int32_t candidate = 0;
        std::uint32_t candidate_slot = 0;
        for (std::size_t i = end; i-- > begin && !satisfied;) {
            const std::int32_t lit = literal_of(extension_stack[i]);
            const std::uint32_t m = static_cast<std::uint32_t>(lit < 0 ? -lit : lit);
            if (m >= internals.size()) continue;
            const std::uint32_t entry = internals[m];
            int v;
            if (entry & 0x80000000u) {
                const std::uint32_t slot = entry & 0x3FFFFFFFu;
                v = eliminated_values[slot];
                if (lit < 0) v = -v;
                // Of the eliminated literals without a value, the one with the highest slot is
                // kept. Using an open variable satisfies the clause without turning over a value
                // that another group may rely on.
                if (v == 0 && (candidate == 0 || slot > candidate_slot)) {
                    candidate = lit;
                    candidate_slot = slot;
                }
            } else {
                v = values[entry & 0x3FFFFFFFu];
                if (lit < 0) v = -v;
            }
            if (v > 0) satisfied = true;
        }
        if (!satisfied) {
            const std::int32_t witness_lit = literal_of(extension_stack[begin]);
            // Without an open literal the witness is made true, even if it had the opposite value.
            // In the group 3, -5, 8, with all three eliminated, 3 and 8 false and 5 open, the pick
            // is -5 and variable 5 gets -1.
            const std::int32_t pick = (candidate != 0 && candidate != witness_lit) ? candidate : witness_lit;
            const std::uint32_t m = static_cast<std::uint32_t>(pick < 0 ? -pick : pick);
            const std::uint32_t entry = internals[m];
            if (entry & 0x80000000u) {
                const std::uint32_t slot = entry & 0x3FFFFFFFu;
                eliminated_values[slot] = pick > 0 ? 1 : -1;
                extended_slots.push_back(slot);
            }
        }
        end = begin;
    }
}

// ---- search loop ----------------------------------------------------------------------

bool ksat_solver::check_terminate(int mode_bit) {
    // The request is left set here; stop_search() clears it. A relaxed load is enough, since
    // seeing the flag late merely delays the stop.
    if (!terminate.load(std::memory_order_relaxed)) return false;
    ZK_LOG(level_type::error, kCat, "kis::ksat_solver::check_terminate", "Terminated triggered (bit = %d)", mode_bit);
    return true;
}

bool ksat_solver::search_tick() {
    if (time_limit == 0) return true;
    // The loop comes here once per decision and conflict. The coarse clock
    // costs a fraction of the run clock's read, so the run clock is compared
    // only once the coarse one has moved on (a few milliseconds at most).
    const std::int64_t coarse = zk::get_coarse_clock_ms();
    if (coarse == last_tick_coarse) return true;
    last_tick_coarse = coarse;
    const double elapsed = static_cast<double>(zk::get_run_time_mks()) / 1e6 - solve_start;
    if (elapsed <= time_limit) return true;
    ZK_LOG(level_type::warning, kCat, "kis::ksat_solver::search_tick",
           "Running time of algorithm has exceeded limited time (after %.1f seconds).", time_limit);
    if (zk::holder_ptr h = zk::global_manager_holder()) h->get_log_manager().flush_log_file();
    // ksat_search() sets its result to 102 right after this return. Its last test for abort asks
    // for a result of 0, so the timeout is not turned into 103.
    abort.exchange(1);
    return false;
}

// The order matters: stable is settled first, then the averages, the restart schedule and the
// score heap that depend on it, and then init_limits(), which reads stable to decide whether a
// restart limit is due.
void ksat_solver::start_search() {
    profile.start_profiling_data(kis_profile_module::search);
    stats.inc(stat_id::searches);
    report_if_verbose(false);
    // Mode 2 stays stable throughout. Modes 0 and 1 begin focused, and with 1
    // switching_search_mode() lets the two alternate.
    stable = opt.stable_mode == 2;
    if (!quiet && params && (opt.log_level > 0 || opt.verbose_level >= 1))
        ksat_phase("search", stat_id::searches,
                   zk::ring_format("initializing <%s> search after <%zu> conflicts", stable ? "stable" : "focus",
                                   stats.get(stat_id::conflicts))
                       .c_str());
    init_mode_averages(current_mode());
    if (stable) {
        init_reluctant();
        fill_score_heap();
    }
    init_limits();
    seed = static_cast<std::uint64_t>(p_int(pid::seed));
    if (!quiet) {
        profile.start_profiling_data(stable ? kis_profile_module::stable : kis_profile_module::focused);
        report_if_verbose(false);
    }
}

void ksat_solver::stop_search(int) {
    if (terminate.load()) {
        ZK_LOG(level_type::warning, kCat, "kis::ksat_solver::stop_search", "Termination forced externally");
        // The request is used up here; left set, it would end the next search as well.
        terminate.exchange(0);
    }
    if (!quiet) {
        report_if_verbose(false);
        if (stable) {
            profile.stop_profiling_data(kis_profile_module::stable);
            stable = false;
        } else {
            profile.stop_profiling_data(kis_profile_module::focused);
        }
        report_if_verbose(false);
    }
    profile.stop_profiling_data(kis_profile_module::search);
}

// Pre: the clauses are loaded. Post: 10 with every variable assigned, 20 with
// the empty clause derived, 102 after the time limit, 103 on abort, 101 on an
// internal fault, 0 when stopped from outside.
zk::result_status ksat_solver::ksat_search() {
    start_search();
    int r = inconsistent ? 20 : 0;
    std::uint64_t c = 0;
    // iterations left until the next tick line (a countdown, not a division per iteration)
    std::uint64_t tick_countdown = static_cast<std::uint64_t>(tick_log_interval);
    if (!abort.load(std::memory_order_acquire)) {
        // After propagation the first branch whose condition holds is taken, and a decision is
        // made when nothing else is due. Conflicts and complete models come before all upkeep, so
        // a finished search is not held up by a reduction or a mode switch. A non-zero r ends the
        // loop at its next head.
        for (;;) {
            if (r != 0) break;
            if (!search_tick()) {
                r = 102;
                break;
            }
            ++c;
            // An interval of 0 turns the line off; the first test then keeps the countdown from
            // being decremented at 0 and wrapping.
            if (tick_log_interval != 0 && --tick_countdown == 0) {
                tick_countdown = static_cast<std::uint64_t>(tick_log_interval);
                ZK_LOG(level_type::notice, kCat, "kis::ksat_solver::ksat_search", "global search ticks = %zu (%.1f mln)",
                       c, static_cast<double>(c) / 1e6);
            }
            if (clause* conflict_ptr = search_propagate()) {
                r = analyze_conflict(conflict_ptr);
            } else if (iterating) {
                iterating = false;
                report_if_verbose(false);
            } else if (unassigned == 0) {
                r = 10;
            } else if (terminate.load(std::memory_order_relaxed)) {
                ZK_LOG(level_type::error, kCat, "kis::ksat_solver::ksat_search", "Terminated triggered (bit = %d)", 7);
                break;
            } else if (opt.reduce && stats.get(stat_id::clauses_redundant) != 0 &&
                       stats.get(stat_id::conflicts) >= reduce_limit) {
                r = ksat_reduce();
            } else if (switching_search_mode()) {
                // Counted before the switch, because new_mode_limit() derives the length of the
                // new phase from this counter.
                stats.inc(stat_id::switched_modes);
                if (stable)
                    switch_to_focused_mode();
                else
                    switch_to_stable_mode();
                current_mode().last_decisions = stats.get(stat_id::decisions);
            } else if (opt.restart && level != 0 && stats.get(stat_id::conflicts) >= restart_limit &&
                       (stable ? reluctant_trigger
                               : modes[0].fast_glue.value >=
                                     (opt.restart_margin + 100) / 100.0 * modes[0].slow_glue.value)) {
                // Stable mode restarts when reluctant_countdown() has fired, focused mode when the
                // recent glue is clearly worse than the long average. With restart_margin 10 and a
                // slow average of 20, the fast one must reach 22. At level 0 there is no decision
                // to undo, so no restart is made.
                profile_scope scope(profile, kis_profile_module::restart);
                if (stable) reluctant_trigger = false;
                stats.inc(stat_id::restarts);
                stats.inc(stable ? stat_id::stable_restarts : stat_id::focused_restarts);
                // The phases are taken from the trail, so this comes before backtrack(0) gives the
                // assignment up.
                update_target_and_best();
                backtrack(0);
                if (!stable) new_restart_limit();
                if (report_level() >= 2) report_if_verbose(true);
            } else if (opt.rephase && stable && stats.get(stat_id::conflicts) > rephase_limit) {
                if (level != 0) {
                    update_target_and_best();
                    backtrack(0);
                    // A conflict at the root leaves no decision to revise, so the formula is
                    // unsatisfiable.
                    if (probing ? probing_propagate(nullptr, true) != nullptr : search_propagate() != nullptr) {
                        r = 20;
                        continue;
                    }
                }
                profile_scope scope(profile, kis_profile_module::rephase);
                stats.inc(stat_id::rephased);
                reset_phases();
                report_if_verbose(false);
            } else if (eliminate_enabled && stats.get(stat_id::clauses_irredundant) != 0 &&
                       stats.get(stat_id::reductions) >= eliminate_after_reductions &&
                       stats.get(stat_id::conflicts) >= eliminate_limit &&
                       (stats.get(stat_id::variables_added) > max_bound_added ||
                        stats.get(stat_id::variables_removed) > max_bound_removed)) {
                stats.inc(stat_id::eliminations);
                ksat_eliminate();
                update_limit(pid::eliminate_interval, stat_id::eliminations, growth_eliminate, true, eliminate_limit);
                // At least one more reduction must happen before the next elimination, even if the
                // conflict limit is reached sooner.
                eliminate_after_reductions = stats.get(stat_id::reductions) + 1;
                last_eliminate_ticks = stats.get(stat_id::search_ticks);
                if (inconsistent) r = 20;
            } else if (probe_enabled && stats.get(stat_id::reductions) >= probe_after_reductions &&
                       stats.get(stat_id::conflicts) >= probe_limit) {
                stats.inc(stat_id::probings);
                // The flag covers the whole call: compute_effort_limit() takes its reference point
                // by it, and ksat_reduce() its propagation.
                probing = true;
                ksat_probe();
                update_limit(pid::probe_interval, stat_id::probings, growth_probe, true, probe_limit);
                probe_after_reductions = stats.get(stat_id::reductions) + 1;
                last_probe_ticks = stats.get(stat_id::search_ticks);
                probing = false;
                if (inconsistent) r = 20;
            } else {
                decide();
            }
            if (abort.load(std::memory_order_acquire)) break;
        }
    }
    // An answer or a timeout already in r outranks the abort.
    if (abort.load(std::memory_order_acquire) && r == 0) r = 103;
    stop_search(r);
    return static_cast<zk::result_status>(r);
}

// ---- averages, reluctant doubling, limits, modes, rephasing ----------------------------

void ksat_solver::init_mode_averages(mode_block& m) {
    if (m.averages_initialised) return;
    const double slow = opt.ema_slow, fast = opt.ema_fast;
    // A quiet solver makes no report and leaves these three out. The glue averages below steer the
    // focused restarts and are set up in either case.
    if (!quiet) {
        m.level.init("level", slow);
        m.size.init("size", slow);
        m.trail.init("trail", slow);
    }
    m.fast_glue.init("fast_glue", fast);
    m.slow_glue.init("slow_glue", slow);
    m.decision_rate.init("decision_rate", slow);
    m.averages_initialised = true;
}

void ksat_solver::init_reluctant() {
    if (!opt.reluctant) {
        reluctant_period = 0;
        return;
    }
    reluctant_trigger = false;
    reluctant_limited = opt.reluctant_limit != 0;
    reluctant_u = reluctant_v = 1;
    reluctant_wait = reluctant_period = static_cast<std::uint64_t>(opt.reluctant_interval);
    reluctant_limit = static_cast<std::uint64_t>(opt.reluctant_limit);
}

// Counts down to the next stable restart. The pair u, v runs through the Luby sequence 1, 1, 2, 1,
// 1, 2, 4, so a period of 1024 gives waits of 1024, 1024, 2048, 1024, 1024, 2048, 4096. The count
// stands still while a trigger waits to be used.
void ksat_solver::reluctant_countdown() {
    if (reluctant_period == 0 || reluctant_trigger) return;
    if (reluctant_wait == 0 || --reluctant_wait != 0) return;
    // The right side isolates the lowest set bit of u. From u = 2, v = 1 that bit is 2, so v
    // doubles; then the two match and the pair becomes 3, 1.
    if (reluctant_v == (reluctant_u & (~reluctant_u + 1))) {
        ++reluctant_u;
        reluctant_v = 1;
    } else {
        reluctant_v *= 2;
    }
    std::uint64_t wait = reluctant_period * reluctant_v;
    // A wait beyond the limit starts the sequence over instead of being cut to the limit. With
    // period 1024 and limit 2048 the factor 4 is too large, and the next wait is 1024.
    if (reluctant_limited && wait > reluctant_limit) {
        reluctant_u = reluctant_v = 1;
        wait = reluctant_period;
    }
    reluctant_wait = wait;
    reluctant_trigger = true;
}

void ksat_solver::new_restart_limit() {
    std::uint64_t delta = static_cast<std::uint64_t>(opt.restart_interval);
    const std::uint64_t restarts = stats.get(stat_id::restarts);
    // With a count of at least 1 the logarithm is at least 1, so the subtraction cannot wrap. The
    // first restarts add 0, and the 91st adds log10(100) - 1 = 1.
    if (restarts > 0) delta += static_cast<std::uint64_t>(std::log10(static_cast<double>(restarts) + 9)) - 1;
    restart_limit = stats.get(stat_id::conflicts) + delta;
}

void ksat_solver::init_mode() {
    if (opt.stable_mode != 1) return;
    // The first phase ends by conflicts, later ones by ticks. A non-zero conflict limit is the
    // sign that the first phase is still running.
    mode_ticks_limit = 0;
    mode_conflicts_limit = stats.get(stat_id::conflicts) + static_cast<std::uint64_t>(opt.mode_init);
    mode_start_ticks = stats.get(stat_id::search_ticks);
    if (!quiet) {
        mode_start_conflicts = stats.get(stat_id::conflicts);
        if (metrics) mode_start_propagations = stats.get(stat_id::search_propagations);
        mode_watch.start();
    }
}

void ksat_solver::init_limits() {
    const bool simplify = p_bool(pid::simplify_use);
    eliminate_enabled = simplify && p_bool(pid::eliminate_use);
    probe_enabled = simplify && p_bool(pid::probing_use) &&
                    (p_bool(pid::substitute_use) || p_bool(pid::sweep_use) || p_bool(pid::vivify_use));
    // The limits are set relative to the present number of conflicts, because start_search() does
    // not reset the counters of an earlier search.
    const std::uint64_t c = stats.get(stat_id::conflicts);
    if (opt.reduce) reduce_limit = c + static_cast<std::uint64_t>(p_int(pid::reduce_init_interval));
    if (opt.rephase) rephase_limit = c + static_cast<std::uint64_t>(p_int(pid::rephase_init_interval));
    if (!stable) new_restart_limit();
    init_mode();
    if (eliminate_enabled) {
        eliminate_limit = c + scale_limit(static_cast<std::uint64_t>(p_int(pid::eliminate_init_interval)));
        // Each search starts elimination again from the smallest bound.
        max_bound_completions = 0;
        elimination_bound = 0;
    }
    if (probe_enabled) probe_limit = c + scale_limit(static_cast<std::uint64_t>(p_int(pid::probe_init_interval)));
}

bool ksat_solver::switching_search_mode() {
    if (opt.stable_mode != 1) return false;
    if (mode_conflicts_limit != 0) return stats.get(stat_id::conflicts) >= mode_conflicts_limit;
    return stats.get(stat_id::search_ticks) >= mode_ticks_limit;
}

void ksat_solver::restart_mode_timer() {
    if (quiet || !(opt.log_level > 0 || opt.verbose_level >= 2)) return;
    mode_watch.stop();
    mode_watch.start();
}

void ksat_solver::new_mode_limit() {
    init_mode_averages(current_mode());
    const std::uint64_t ticks = stats.get(stat_id::search_ticks);
    if (mode_conflicts_limit != 0) {
        // At the end of the first phase its ticks become the unit for later phases. Clearing the
        // conflict limit makes switching_search_mode() compare ticks from now on.
        mode_ticks = ticks - mode_start_ticks;
        mode_conflicts_limit = 0;
    }
    // The integer division gives two successive phases the same n, so both modes get equal work:
    // switches 1 and 2 give 1, switches 3 and 4 give 2. The new phase lasts mode_ticks for n = 1
    // and about 2.35 times that for n = 2.
    const double n = static_cast<double>((stats.get(stat_id::switched_modes) + 1) / 2);
    const std::uint64_t delta =
        static_cast<std::uint64_t>(n * std::pow(std::log10(n + 9), 4) * static_cast<double>(mode_ticks));
    mode_ticks_limit = ticks + delta;
    if (!quiet) {
        if (params && (opt.log_level > 0 || opt.verbose_level >= 1)) {
            if (stable)
                ksat_phase("stable", stat_id::stable_modes,
                           zk::ring_format("new focused mode switching limit of <%zu> after <%zu> limit ticks",
                                           mode_ticks_limit, delta)
                               .c_str());
            else
                ksat_phase("focus", stat_id::focused_modes,
                           zk::ring_format("new stable mode switching limit of <%zu> after <%zu> limit ticks",
                                           mode_ticks_limit, delta)
                               .c_str());
        }
        mode_start_conflicts = stats.get(stat_id::conflicts);
        if (metrics) mode_start_propagations = stats.get(stat_id::search_propagations);
    }
    mode_start_ticks = ticks;
}

void ksat_solver::switch_to_focused_mode() {
    restart_mode_timer();
    report_if_verbose(false);
    profile.stop_profiling_data(kis_profile_module::stable);
    stats.inc(stat_id::focused_modes);
    if (params && (opt.log_level > 0 || opt.verbose_level >= 1))
        ksat_phase("focus", stat_id::focused_modes,
                   zk::ring_format("switching to focused mode after <%zu> conflicts", stats.get(stat_id::conflicts))
                       .c_str());
    stable = false;
    new_mode_limit();
    profile.start_profiling_data(kis_profile_module::focused);
    report_if_verbose(false);
    // The position in the queue may be out of date after a stable phase, so the search for a
    // decision begins at the last entry again. An empty queue has last = -1 and takes the stamp 0.
    queue.search = queue.last;
    queue.search_stamp = queue.last >= 0 ? links[static_cast<std::uint32_t>(queue.last)].stamp : 0;
    // Restarts in stable mode do not move restart_limit, so it is computed anew for the focused
    // phase.
    new_restart_limit();
}

void ksat_solver::switch_to_stable_mode() {
    restart_mode_timer();
    report_if_verbose(false);
    profile.stop_profiling_data(kis_profile_module::focused);
    stats.inc(stat_id::stable_modes);
    stable = true;
    if (params && (opt.log_level > 0 || opt.verbose_level >= 1))
        ksat_phase("stable", stat_id::stable_modes,
                   zk::ring_format("switched to stable mode after <%zu> conflicts", stats.get(stat_id::conflicts))
                       .c_str());
    new_mode_limit();
    profile.start_profiling_data(kis_profile_module::stable);
    report_if_verbose(false);
    init_reluctant();
    fill_score_heap();
}

// Overwrites saved by the rule chosen and returns its letter. Kinds 0 to 5 make the cycle best,
// walking, inverted, best, walking, original.
char ksat_solver::apply_rephase(unsigned kind) {
    switch (kind) {
        case 0:
        case 3:
            for (std::uint32_t v = 0; v < vars; ++v)
                if (best[v] != 0) saved[v] = best[v];
            stats.inc(stat_id::rephased_best);
            return 'B';
        case 1:
        case 4:
            // The rephase timer pauses so that the time of the local search is not counted as
            // rephasing.
            profile.stop_profiling_data(kis_profile_module::rephase);
            ksat_local_search();
            profile.start_profiling_data(kis_profile_module::rephase);
            stats.inc(stat_id::rephased_walking);
            return 'W';
        case 2:
            std::fill(saved.begin(), saved.begin() + vars, static_cast<std::int8_t>(opt.phase ? -1 : 1));
            stats.inc(stat_id::rephased_inverted);
            return 'I';
        default:
            std::fill(saved.begin(), saved.begin() + vars, static_cast<std::int8_t>(opt.phase ? 1 : -1));
            stats.inc(stat_id::rephased_original);
            return 'O';
    }
}

char ksat_solver::reset_phases() {
    // The counter must have been raised before this call, since 1 is subtracted: rounds 1 to 6
    // give kinds 0 to 5, and round 7 starts over.
    const unsigned kind_index = static_cast<unsigned>((stats.get(stat_id::rephased) - 1) % 6);
    const char kind = apply_rephase(kind_index);
    if (params && (opt.log_level > 0 || opt.verbose_level >= 1)) {
        const char* name = kind == 'B' ? "best" : kind == 'W' ? "walking" : kind == 'I' ? "inverted" : "original";
        ksat_phase("rephase", stat_id::rephased,
                   zk::ring_format("%s phases in %s search mode", name, stable ? "stable" : "focused").c_str());
    }
    std::copy(saved.begin(), saved.begin() + vars, target.begin());
    update_limit(pid::rephase_interval, stat_id::rephased, growth_rephase, false, rephase_limit);
    target_assigned = 0;
    // The best phases were just taken over, so their record starts again; other kinds leave it for
    // a later round.
    if (kind == 'B') best_assigned = 0;
    return kind;
}

// Makes larger formulas wait longer. With 990 irredundant clauses the logarithm is 3, so a value
// of 1000 becomes about 9000. The added 10 gives a factor of 1 when there are no clauses.
std::uint64_t ksat_solver::scale_limit(std::uint64_t value) const {
    const double f = std::log10(static_cast<double>(stats.get(stat_id::clauses_irredundant)) + 10);
    return static_cast<std::uint64_t>(static_cast<double>(value) * f * f);
}

double ksat_solver::log_power_scale(std::uint64_t value, int power) {
    return static_cast<double>(value) * std::pow(std::log10(static_cast<double>(value) + 9), power);
}

// Sets out to the present conflicts plus the interval times the floored growth factor. With
// interval 1000 and 10 reductions, sqrt(10) is floored to 3 and delta is 3000. The callers raise
// the counter first, because a count of 0 gives a factor of 0 and a limit that is already reached.
void ksat_solver::update_limit(zk::store::param interval, stat_id count, double (*growth)(double), bool scaled,
                               std::uint64_t& out) {
    if (inconsistent) return;
    const double n = static_cast<double>(stats.get(count));
    std::uint64_t delta = static_cast<std::uint64_t>(p_int(interval)) * static_cast<std::uint64_t>(std::floor(growth(n)));
    if (scaled) delta = scale_limit(delta);
    out = stats.get(stat_id::conflicts) + delta;
    if (!quiet && params && (opt.log_level > 0 || opt.verbose_level >= 1)) {
        std::string key;
        if (zk::holder_ptr h = zk::global_manager_holder()) key = h->get_param_manager().get_param_name(interval);
        ksat_phase(key.c_str(), count, zk::ring_format("new limit of <%zu> after <%zu> conflicts", out, delta).c_str());
    }
}

// Allows a simplification a share of the search ticks spent since the last one, with effort in
// thousandths. With 5000000 ticks since then, min_effort 10 and effort 100, the share is 500000,
// added to the ticks already used and base. After a short search, min_effort * 1000 is the least
// amount the share is taken from.
std::uint64_t ksat_solver::compute_effort_limit(zk::store::param effort, stat_id ticks, std::uint64_t base) {
    const std::uint64_t search = stats.get(stat_id::search_ticks);
    const std::uint64_t last = probing ? last_probe_ticks : last_eliminate_ticks;
    const std::uint64_t since = search > last ? search - last : 0;
    const std::uint64_t eff = std::max<std::uint64_t>(since, static_cast<std::uint64_t>(p_int(pid::min_effort)) * 1000);
    return static_cast<std::uint64_t>(std::floor(p_int(effort) * 0.001 * static_cast<double>(eff))) + stats.get(ticks) +
           base;
}

// ---- reduction ------------------------------------------------------------------------------

bool ksat_solver::collect_reducibles(std::vector<reducible>& v, std::uint32_t start) {
    clause* c = reinterpret_cast<clause*>(arena.data() + start);
    clause* const end = arena_end();
    while (c < end && !(c->redundant() && !c->keep())) c = next_clause(c);
    if (c >= end) {
        first_reducible = invalid_ref;
        return false;
    }
    // The next reduction starts at this clause, as none before it qualified.
    first_reducible = ref_of(c);
    const std::uint32_t tier2 = static_cast<std::uint32_t>(opt.tier2);
    for (; c < end; c = next_clause(c)) {
        if (!c->redundant() || c->keep() || c->reason() || c->garbage()) continue;
        // Recent use buys time for clauses of low glue. With tier2 = 6, a clause with glue 5 and
        // used = 2 is passed over in two rounds and becomes a candidate in the third, unless it is
        // used again. Above tier2 the count drops too, but the clause is a candidate at once.
        if (c->used > 0) {
            --c->used;
            if (c->glue <= tier2) continue;
        }
        // Complementing both parts gives the least useful clause the smallest rank: glue 9 comes
        // before glue 3 in ascending order, and at equal glue the longer clause comes first.
        // mark_less_useful_clauses() takes from the front.
        const std::uint64_t rank = (static_cast<std::uint64_t>(~c->glue) << 32) | static_cast<std::uint32_t>(~c->size);
        v.push_back(reducible{rank, ref_of(c)});
    }
    return !v.empty();
}

void ksat_solver::mark_less_useful_clauses(std::vector<reducible>& v) {
    const std::size_t n = v.size();
    // Rounded down: 1000 candidates at 75 percent give 750, while a single one gives 0.
    const std::size_t target_count = n * static_cast<std::size_t>(opt.reduce_fraction) / 100;
    if (!quiet && params && (opt.log_level > 0 || opt.verbose_level >= 1)) {
        const double all = static_cast<double>(stats.get(stat_id::clauses_redundant) + stats.get(stat_id::clauses_irredundant));
        ksat_phase("reduce", stat_id::reductions,
                   zk::ring_format("reducing %zu (%.0f%%) out of %zu (%.0f%%) reducible clauses", target_count,
                                   n ? 100.0 * static_cast<double>(target_count) / n : 0.0, n,
                                   all > 0 ? 100.0 * static_cast<double>(n) / all : 0.0)
                       .c_str());
    }
    std::size_t marked = 0;
    for (const reducible& r : v) {
        if (marked >= target_count) break;
        clause* c = ksat_dereference_clause(r.ref);
        if (c == nullptr) break;
        // The clause stays readable after this call, as its size is still needed for the garbage
        // count. collect_garbage() runs once the marking is done.
        delete_clause(c);
        stats.add(stat_id::arena_garbage, clause_rounded(c));
        ++marked;
    }
    stats.add(stat_id::clauses_reduced, marked);
}

int ksat_solver::ksat_reduce() {
    profile_scope scope(profile, kis_profile_module::reduce);
    stats.inc(stat_id::reductions);
    const bool verbose = !quiet && params && (opt.log_level > 0 || opt.verbose_level >= 1);
    if (verbose)
        ksat_phase("reduce", stat_id::reductions,
                   zk::ring_format("reduce limit %zu hit after %zu conflicts", reduce_limit,
                                   stats.get(stat_id::conflicts))
                       .c_str());
    // With many inactive variables the collection takes the whole arena and
    // renumbers the variables at the same time.
    const std::uint64_t inactive = vars - active;
    // Of 1000 variables with 850 active, 150 are inactive; 15000 exceeds 10 * 1000, so a
    // compact_lim of 10 leads to compaction. That starts at 0, since renumbering concerns every
    // clause.
    const bool compact = opt.compact_gc && inactive * 100 > static_cast<std::uint64_t>(opt.compact_lim) * vars;
    std::uint32_t start = compact ? 0 : first_reducible;
    if (!compact && start == invalid_ref) {
        ksat_phase("reduce", stat_id::reductions, "nothing to reduce");
    } else {
        if (verbose) {
            const std::size_t words = arena.size() - start;
            ksat_phase("reduce", stat_id::reductions,
                       zk::ring_format("reducing clauses after offset <%d> in arena", static_cast<int>(start)).c_str());
            ksat_phase("reduce", stat_id::reductions,
                       zk::ring_format("reducing %zu double-word %s = %.0f%%", words, format_bytes(16 * words),
                                       arena.empty() ? 0.0 : 100.0 * static_cast<double>(words) / arena.size())
                           .c_str());
        }
        // Reasons keep their place; with new root units pending the search
        // goes back to the root instead, where they satisfy their reasons.
        if (new_units == 0) {
            mark_reason_clauses(start);
        } else if (level > 0) {
            update_target_and_best();
            backtrack(0);
            if (probing)
                probing_propagate(nullptr, true);
            else
                search_propagate();
        }
        std::vector<reducible> v;
        if (!inconsistent && collect_reducibles(v, start)) {
            sort_reducibles(v);
            mark_less_useful_clauses(v);
            std::vector<reducible>().swap(v);
            collect_garbage(compact, start);
        } else if (!inconsistent && compact) {
            collect_garbage(compact, start);
        } else {
            // No collection follows on this path, so the reason marks are taken off here; left on,
            // they would keep these clauses out of later reductions. Binary, decision and unit
            // reasons have no arena clause, and references before start lie outside this pass.
            for (std::uint32_t lit : trail) {
                const assigned_t& a = assigned[lit >> 1];
                if (a.binary() || a.reason == decision_reason || a.reason == unit_reason || a.reason < start) continue;
                if (clause* c = ksat_unchecked_dereference_clause(a.reason)) c->set_flag(clause::reason_bit, false);
            }
        }
    }
    // The limit moves even if nothing was reduced, otherwise the same branch would be taken again
    // on the next pass.
    update_limit(pid::reduce_interval, stat_id::reductions, growth_sqrt, false, reduce_limit);
    if (!quiet) report_if_verbose(false);
    return inconsistent ? 20 : 0;
}

}  // namespace kis
