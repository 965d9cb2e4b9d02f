// Shared services of the root-level simplifiers and the scheduling of the
// probing and subsumption phases from the search loop.
#include <algorithm>
#include <cmath>

#include "sat/cdst/internal.h"

namespace cdst {

// Effort of a simplifier in its own units: the search propagations since its
// last run times the whole part of a per-mille factor (so factors below 1000
// add nothing and the budget is the minimum), clamped to [lo, hi]; the
// product is formed in 128 bits.
std::int64_t InternalState::effort_budget(std::int64_t since, std::int64_t rel, std::int64_t lo,
                                          std::int64_t hi) const {
    std::int64_t delta = stats.propagations - since;
    if (delta < 0) delta = 0;
    const __int128 scaled = __int128(delta) * __int128(rel < 0 ? 0 : rel / 1000);
    std::int64_t limit = scaled > __int128(INT64_MAX) ? INT64_MAX : std::int64_t(scaled);
    if (limit < lo) limit = lo;
    if (limit > hi) limit = hi;
    return limit;
}

// Pre: level 0. Makes lit a root unit (proof event included) and propagates;
// a false lit or a propagation conflict derives the empty clause.
void InternalState::learn_root_unit(int lit) {
    if (unsat) return;
    if (vals[lit] > 0) return;
    if (vals[lit] < 0) {
        learn_empty_clause();
        return;
    }
    search_assign(lit, 0, k_no_reason);
    if (!propagate()) learn_empty_clause();
}

// Replaces clause `old` by the (shorter or rewritten) literal list: a new
// record with the same redundancy and glue is created, announced and watched
// before the old one is deleted. One literal becomes a root unit, none the
// empty clause. Answers the new record or k_no_reason.
cref InternalState::replace_clause(cref old, const std::vector<int>& lits) {
    if (lits.empty()) {
        learn_empty_clause();
        return k_no_reason;
    }
    if (lits.size() == 1) {
        learn_root_unit(lits[0]);
        if (!cl(old)->garbage()) mark_garbage(old);
        return k_no_reason;
    }
    check_learned_against_solution(lits.data(), lits.size());
    const bool red = cl(old)->redundant();
    const unsigned glue = cl(old)->glue;
    const cref r = new_clause(lits, red, glue ? glue : unsigned(lits.size()));
    Clause* c = cl(r);
    if (red && cl(old)->keep()) c->set_keep(true);
    if (proof) emit(1, c->id, c->lits(), c->size);
    watch_clause(r);
    mark_garbage(old);
    return r;
}

void InternalState::make_irredundant(cref r) {
    Clause* c = cl(r);
    if (!c->redundant() || c->garbage()) return;
    c->set_redundant(false);
    c->set_keep(true);
    c->set_hyper(false);
    stats.redundant_current--;
    stats.irredundant_current++;
    stats.irredundant_literals += c->size;
}

bool InternalState::probe_due() {
    if (!simp.limits_set) {
        simp.limits_set = true;
        const std::int64_t a = active_variables();
        double f = 1;
        if (a > 0 && double(stats.irredundant_current) / double(a) > 2)
            f = std::log2(double(stats.irredundant_current) / double(a));
        simp.probe_limit = stats.conflicts + live->probe_interval;
        simp.subsume_limit = stats.conflicts + std::int64_t(std::max(1.0, f * double(opts.subsume_interval)));
    }
    if (!opts.probe_use || !opts.inprocessing) return false;
    if (simp.last_probe_reductions >= 0 && simp.last_probe_reductions == stats.reductions) return false;
    return stats.conflicts >= simp.probe_limit;
}

bool InternalState::subsume_due() {
    if (!(opts.subsume || opts.vivify) || !opts.inprocessing || !simp.limits_set) return false;
    if (opts.reducing && stats.conflicts != last_reduce) return false;
    return stats.conflicts >= simp.subsume_limit;
}

// The subsumption phase: subsumption and strengthening, vivification of the
// irredundant then the redundant clauses, transitive reduction, and the next
// conflict limit. Pre/post: level 0 afterwards, watches connected.
void InternalState::subsume_round(bool update_limits) {
    simp.stats.subsume_phases++;
    if (stats.redundant_current + stats.irredundant_current > 0) {
        if (unsat) return;
        if (level() > 0) backtrack(0);
        if (!propagate()) {
            learn_empty_clause();
            return;
        }
        if (opts.subsume) subsume_clauses();
        if (opts.vivify && !unsat && stats.irredundant_current > 0 && !terminated_asynchronously(1)) {
            // the irredundant round gets the whole budget, the redundant one the
            // whole part of its per-mille share (none below 1000); both run in
            // one bracket
            {
                simplifier_scope bracket(*this, pm_vivify, mode_bit::vivify);
                simp.stats.vivify_phases++;
                const std::int64_t budget = effort_budget(simp.last_vivify_props, opts.vivify_rel_eff,
                                                          opts.vivify_min_eff, opts.vivify_max_eff);
                const std::int64_t red = budget * (opts.vivify_redundant_eff / 1000);
                vivify_round(false, budget);
                if (!unsat) vivify_round(true, red);
            }
            simp.last_vivify_props = stats.propagations;
        }
        if (live->trans_reduct_mode && !unsat) transitive_reduction();
    }
    if (update_limits) {
        const std::int64_t n = opts.subsume_interval * (simp.stats.subsume_phases + 1);
        const std::int64_t a = active_variables();
        const double r = double(stats.irredundant_current);
        double f = 1;
        if (a > 0 && r / double(a) > 2) f = std::log(r / double(a)) / std::log(2.0);
        simp.subsume_limit = stats.conflicts + std::int64_t(std::max(1.0, f * double(n)));
    }
}

}  // namespace cdst
