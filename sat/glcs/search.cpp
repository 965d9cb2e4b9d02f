// The search loop: restarts, restart blocking, decisions and adaptation.
#include <algorithm>

#include "framework/logs/log.h"
#include "sat/glcs/gs_solver.h"

namespace glcs {

// Returns the next decision literal, or lit_Undef once the heap runs out, which search takes as a
// complete assignment. The variable comes from a random draw or else from the heap by activity;
// the sign comes from the preferred value, then the restart phase rules, then the stored polarity.
Lit gs_solver::pickBranchLit() {
    Var next = -1;
    // One draw at every decision, whatever the frequency: the generator is shared, so
    // its sequence must not depend on whether random decisions are on.
    if (random_draw() < random_var_freq && !order_heap_.empty()) {
        int pos = static_cast<int>(random_draw() * order_heap_.size());
        // random_draw can return exactly 1.0, so with 8 entries the position may come out as 8;
        // the clamp makes it 7.
        if (pos >= order_heap_.size()) pos = order_heap_.size() - 1;
        // The entry is read, not popped, so it may be assigned already; the loop below tests it
        // again and falls back to removeMax.
        next = order_heap_[pos];
        if (value_var(next) == l_Undef && decision_[next]) ++stats_[st::rnd_decisions];
    }
    for (;;) {
        // Popped variables that are assigned or not open to decisions are dropped here. Code that
        // unassigns a variable must therefore put it back with insertVarOrder, as the copy
        // constructor does.
        if (next >= 0 && value_var(next) == l_Undef && decision_[next]) {
            if (use_preferred_ && static_cast<std::size_t>(next) < preferred_.size() &&
                preferred_[next] != l_Undef)
                return mkLit(next, preferred_[next] == l_False);
            break;
        }
        if (order_heap_.empty()) return lit_Undef;
        next = order_heap_.removeMax(activity_);
    }
    int d = decision_level();
    // Holds only from a restart to the next conflict and only on even levels; odd levels fall
    // through to the rules below.
    if (rand_phase_restart && !fix_rand_phase_restart && new_descent_ && (d % 2) == 0)
        return mkLit(next, ((rnd_descent_ >> (d % 32)) & 1) != 0);
    if (fix_rand_phase_restart && d < 7) return mkLit(next, ((rnd_descent_ >> d) & 1) != 0);
    if (force_unsat && new_descent_ && conf_phase_[next] != 0) return mkLit(next, conf_phase_[next] < 0);
    return mkLit(next, polarity_[next] != 0);
}

// Pre: ok_, decision level 0 (or the level the solve driver left).
// Post: 10 with a complete assignment, 20 (level-0 conflict or a failed
// assumption, final conflict set), 0 to restart, 102 on a time limit
// (back at level 0, timed-out flag set).
zk::result_status gs_solver::search(int conflict_limit) {
    // This watch starts again with each search call, while solve_watch_ is started once per solve
    // and spans the restarts.
    search_watch_.limit = limit_mks(search_time_limit_);
    search_watch_.start();
    ++searches_;
    call_conflicts_ = 0;
    bool decided = false;
    bool blocked = false;

    // The reduction further down only requests this pass; it waits for the next search call, which
    // a restart begins at level 0.
    if (use_lcm && lcm_due_) {
        lcm_due_ = false;
        sort_learnts_by_lbd(learnts_);
        if (!lcm_simplify_all()) return zk::result_status::unsat;
    }

    for (;;) {
        CRef confl = propagate();

        if (stop_on_time_limit(search_watch_, "glcs::gs_solver::search", "search", "local search"))
            return zk::result_status::timeout;

        if (confl != CRef_Undef) {
            new_descent_ = false;
            // Counts conflicts reached without a new decision or assumption since the last one,
            // such as those that follow straight from a learnt clause's asserted literal.
            // adapt_solver bases its choices on this count.
            if (!decided) ++stats_[st::no_decision_conflicts];
            decided = false;
            stats_[st::sum_decision_levels] += static_cast<std::uint64_t>(decision_level());
            stats_[st::sum_trail] += trail_.size();
            ++conflicts_;
            ++call_conflicts_;
            ++conflicts_restarts_;
            // From 0.80 to a maximum of 0.95 this ramp takes about 15 steps, or 75000 conflicts.
            if (conflicts_ % 5000 == 0 && var_decay < max_var_decay) var_decay += 0.01;
            if (conflicts_ % (10u * static_cast<std::uint64_t>(progress_interval)) == 0) {
                ZK_LOG(zk::logs::level_type::info, zk::logs::category_type::glcs, "glcs::gs_solver::search",
                       "     %s search: current number of conflicts = %zd   [mem %.0f MB]", "GLCS",
                       static_cast<std::size_t>(conflicts_), peak_memory_mb());
            }
            // No decision or assumption is involved, so the clauses themselves are contradictory.
            // conflict_ is empty here, which is how solve_ knows to clear ok_.
            if (decision_level() == 0) return zk::result_status::unsat;

            // Adaptation can remove clauses, so the trail is undone first and the pending conflict
            // is dropped without analysis. Returning unknown makes solve_ call search again under
            // the new settings.
            if (adapt_strategies && conflicts_ == adapt_threshold_) {
                cancelUntil(0);
                adapt_solver();
                adapt_strategies = false;
                return zk::result_status::unknown;
            }

            trail_queue_.push(static_cast<std::uint32_t>(trail_.size()));
            // Blocks a restart while the trail is unusually long, a sign of nearing a full
            // assignment. With R = 1.4 and an average of 1000, a trail of 1500 exceeds 1400;
            // clearing the LBD queue delays the restart until the queue is valid again.
            if (conflicts_restarts_ > 10000 && lbd_queue_.isvalid() &&
                static_cast<double>(trail_.size()) > R * trail_queue_.avg()) {
                lbd_queue_.fastclear();
                ++stats_[st::blocked_restarts];
                if (!blocked) {
                    stats_[st::last_blocked_search] = searches_;
                    ++stats_[st::blocked_search_calls];
                    blocked = true;
                }
            }

            int backtrack_level;
            unsigned nblevels;
            analyze(confl, learnt_clause_, backtrack_level, nblevels);
            stats_[st::sum_learnt_size] += learnt_clause_.size();
            lbd_queue_.push(nblevels);
            sum_lbd_ += nblevels;
            // Must come before the enqueue below: learnt_clause_[0] is false at the conflict and
            // becomes free only through this backjump.
            cancelUntil(backtrack_level);

            if (learnt_clause_.size() == 1) {
                uncheckedEnqueue(learnt_clause_[0]);
                ++stats_[st::unit_learnts];
            } else {
                CRef cr;
                // A permanent clause is allocated as not learnt, so it has no activity word and
                // must not be bumped: three literals take 6 words here, 7 as a learnt clause.
                bool perm = permanent_tier && nblevels <= static_cast<unsigned>(permanent_lbd_bound);
                cr = ca_.alloc(learnt_clause_.data(), static_cast<std::uint32_t>(learnt_clause_.size()), !perm);
                if (cr == CRef_Undef) {
                    // The region cannot grow: answer an error rather than
                    // assert a literal without its reason clause.
                    cancelUntil(0);
                    return zk::result_status::error;
                }
                Clause c = cl(cr);
                c.lbd(nblevels);
                if (perm) {
                    permanent_.push_back(cr);
                    ++stats_[st::permanent_learnts];
                } else {
                    c.oneWatched(false);
                    learnts_.push_back(cr);
                    claBumpActivity(c);
                }
                if (nblevels <= 2) ++stats_[st::lbd2_learnts];
                if (c.size() == 2) ++stats_[st::bin_learnts];
                attachClause(cr);
                uncheckedEnqueue(learnt_clause_[0], cr);
            }
            varDecayActivity();
            claDecayActivity();
            continue;
        }

        // No conflict.
        bool restart;
        if (luby_restart) {
            restart = call_conflicts_ >= static_cast<std::uint64_t>(conflict_limit < 0 ? 0 : conflict_limit);
        } else {
            // Restarts when recent LBDs are worse than the long-run mean. With K = 0.8, a recent
            // average of 10 and a mean of 7.5, 8 > 7.5 restarts. The test for conflicts_restarts_
            // > 0 keeps the division valid.
            restart = lbd_queue_.isvalid() && conflicts_restarts_ > 0 &&
                      static_cast<double>(lbd_queue_.avg()) * K > sum_lbd_ / static_cast<double>(conflicts_restarts_);
        }
        if (restart) {
            lbd_queue_.fastclear();
            new_descent_ = true;
            if (rand_phase_restart || fix_rand_phase_restart) rnd_descent_ = static_cast<int>(random_draw());
            cancelUntil(0);
            return zk::result_status::unknown;
        }

        if (decision_level() == 0 && !simplify()) {
            ok_ = false;
            return zk::result_status::unsat;
        }

        if (reduce_due()) {
            // With 4500 conflicts and an interval of 2000 the round becomes 2 + 1 = 3.
            reduce_round_ = static_cast<int>(conflicts_ / static_cast<std::uint64_t>(reduce_interval_)) + 1;
            reduce_learnts();
            lcm_due_ = true;
            reduce_interval_ += inc_reduce_db;
            // A negative inc_reduce_db shrinks the interval; it must stay at least 1 because it is
            // the divisor above.
            if (reduce_interval_ < 1) reduce_interval_ = 1;
        }

        Lit next = lit_Undef;
        // The decision level doubles as the index of the next assumption, so one that is already
        // true still opens an empty level. Without it the loop would look at the same assumption
        // forever.
        while (decision_level() < static_cast<int>(assumptions_.size())) {
            Lit p = assumptions_[decision_level()];
            if (val(p) == l_True) {
                newDecisionLevel();
            } else if (val(p) == l_False) {
                // The earlier assumptions force ~p. The reason goes into conflict_, so solve_
                // leaves ok_ set and the clauses can be solved again under other assumptions.
                analyzeFinal(~p, conflict_);
                return zk::result_status::unsat;
            } else {
                next = p;
                break;
            }
        }
        if (next == lit_Undef) {
            ++decisions_;
            next = pickBranchLit();
            if (next == lit_Undef) {
                search_watch_.stop();
                // The trail stays in place, because solve_ copies the values into model_ before it
                // cancels to level 0.
                return zk::result_status::sat;
            }
        }
        newDecisionLevel();
        uncheckedEnqueue(next);
        decided = true;
    }
}

// Chooses new settings from the statistics gathered so far. The tests run in order and a later one
// overrides an earlier one: with 1.1 decisions per conflict and 60000 no-decision conflicts,
// permanent_lbd_bound is first 4 and ends as 3.
void gs_solver::adapt_solver() {
    bool adjusted = false;
    bool reinit = false;
    double decpc = conflicts_ ? static_cast<double>(decisions_) / static_cast<double>(conflicts_) : 0.0;
    if (decpc <= static_cast<double>(1.2f)) {
        permanent_tier = true;
        permanent_lbd_bound = 4;
        glu_reduction = true;
        first_reduce_db = 2000;
        inc_reduce_db = 0;
        reduce_interval_ = 2000;
        reduce_round_ = static_cast<int>(conflicts_ / 2000) + 1;
        adjusted = true;
        reinit = true;
    }
    if (stats_[st::no_decision_conflicts] < 30000) {
        luby_restart = true;
        var_decay = max_var_decay = 0.999;
        luby_restart_factor = 100;
        adjusted = true;
    }
    if (stats_[st::no_decision_conflicts] > 54400) {
        permanent_tier = true;
        var_decay = max_var_decay = 0.99;
        glu_reduction = true;
        permanent_lbd_bound = 3;
        first_reduce_db = 30000;
        rand_phase_restart = true;
        adjusted = true;
    }
    if (stats_[st::lbd2_learnts] > stats_[st::bin_learnts] + 20000) {
        var_decay = max_var_decay = 0.91;
        adjusted = true;
    }
    if (!adjusted) return;
    // The sum and its conflict count form one mean and must be reset together. The zero count also
    // turns restart blocking off until more than 10000 further conflicts have passed.
    lbd_queue_.fastclear();
    sum_lbd_ = 0;
    conflicts_restarts_ = 0;
    if (permanent_tier) {
        std::size_t j = 0;
        for (CRef cr : learnts_) {
            Clause c = cl(cr);
            if (c.lbd() <= static_cast<unsigned>(permanent_lbd_bound)) {
                // The clause is promoted in place and its reference stays valid. Its extra word
                // remains too, since words() goes by the extra bits and not by the learnt bit.
                c.learnt(false);
                stats_[st::learnt_literals] -= c.size();
                stats_[st::orig_literals] += c.size();
                permanent_.push_back(cr);
                ++stats_[st::permanent_learnts];
            } else {
                learnts_[j++] = cr;
            }
        }
        learnts_.resize(j);
    }
    if (reinit) {
        // Clauses within the LBD bound have just moved to permanent_, so only the weaker ones are
        // removed. The list is emptied before check_garbage so that it holds no removed reference.
        for (CRef cr : learnts_) removeClause(cr);
        learnts_.clear();
        check_garbage();
    }
}

}  // namespace glcs
