// Vivification of the learned clauses of tiers 1 and 2, then of the
// irredundant clauses: the negations of a candidate's literals are decided
// one by one (the candidate ignored); a conflict or an implied literal shows
// a shorter clause that is implied.
#include <algorithm>

#include "framework/logs/log.h"
#include "sat/ksat/ksat_solver.h"

namespace kis {

double percent(std::uint64_t a, std::uint64_t b);

namespace {
constexpr std::uint32_t decision_ref = 0xFFFFFFFFu;
}

void ksat_solver::ksat_vivify() {
    if (inconsistent || !p_bool(pid::vivify_use)) return;
    if (stats.get(stat_id::clauses_redundant) == 0) return;
    profile_scope scope(profile, kis_profile_module::vivify);
    stats.inc(stat_id::vivifications);
    vivifying = true;
    const std::uint64_t t1 = static_cast<std::uint64_t>(p_int(pid::vivify_tier1));
    const std::uint64_t t2 = static_cast<std::uint64_t>(p_int(pid::vivify_tier2));
    const std::uint64_t start = stats.get(stat_id::probing_ticks);
    const std::uint64_t limit =
        compute_effort_limit(pid::vivify_effort, stat_id::probing_ticks,
                             stats.get(stat_id::clauses_irredundant) + stats.get(stat_id::clauses_redundant) + 1);
    const std::uint64_t total = limit > start ? limit - start : 0;
    const std::uint64_t share2 = total * t2 / (t1 + t2);
    vivify_tier(2, start + share2);
    if (!inconsistent) {
        if (check_terminate(17)) {
            vivifying = false;
            return;
        }
        vivify_tier(1, stats.get(stat_id::probing_ticks) + (total - share2));
    }
    // The irredundant clauses get ksat.vivify_irred parts on top of the
    // tier shares, so the learned tiers keep their budgets.
    const std::uint64_t irred = static_cast<std::uint64_t>(p_int(pid::vivify_irred));
    if (!inconsistent && irred > 0 && t1 + t2 > 0) {
        if (check_terminate(17)) {
            vivifying = false;
            return;
        }
        vivify_tier(0, stats.get(stat_id::probing_ticks) + total * irred / (t1 + t2));
    }
    vivifying = false;
}

void ksat_solver::vivify_tier(int tier, std::uint64_t tick_limit) {
    const std::uint32_t tier1 = static_cast<std::uint32_t>(opt.tier1);
    const std::uint32_t tier2 = std::max(tier1, static_cast<std::uint32_t>(opt.tier2));
    // Occurrence counts over all non-garbage clauses.
    std::vector<std::uint32_t> occ(variables_literals(), 0);
    std::vector<std::uint32_t> schedule;
    std::uint64_t prioritized = 0;
    for (clause* c = arena_begin(); c < arena_end(); c = next_clause(c)) {
        if (c->garbage()) continue;
        const unaligned_u32* lits = c->lits();
        for (std::uint32_t i = 0; i < c->size; ++i)
            if (occ[lits[i]] != ~0u) ++occ[lits[i]];
        if (c->redundant() != (tier != 0)) continue;
        const bool in_tier = tier == 0   ? true
                             : tier == 1 ? c->glue <= tier1
                                         : (c->glue > tier1 && c->glue <= tier2);
        if (!in_tier) continue;
        schedule.push_back(ref_of(c));
        if (c->flags & clause::prioritized_bit) ++prioritized;
    }
    if (schedule.empty()) return;
    if (prioritized == 0)
        for (std::uint32_t r : schedule) ksat_unchecked_dereference_clause(r)->flags |= clause::prioritized_bit;
    auto lit_before = [&](std::uint32_t x, std::uint32_t y) {
        return occ[x] != occ[y] ? occ[x] > occ[y] : x > y;
    };
    {
        profile_scope sort_scope(profile, kis_profile_module::sort);
        for (std::uint32_t r : schedule) {
            clause* c = ksat_unchecked_dereference_clause(r);
            std::vector<std::uint32_t> ls(c->lits(), c->lits() + c->size);
            std::sort(ls.begin(), ls.end(), lit_before);
            std::copy(ls.begin(), ls.end(), c->lits());
        }
        std::sort(schedule.begin(), schedule.end(), [&](std::uint32_t a, std::uint32_t b) {
            const clause* c = ksat_unchecked_dereference_clause(a);
            const clause* d = ksat_unchecked_dereference_clause(b);
            const bool pc = (c->flags & clause::prioritized_bit) != 0, pd = (d->flags & clause::prioritized_bit) != 0;
            if (pc != pd) return !pc;
            const std::uint32_t n = std::min(c->size, d->size);
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::uint32_t x = c->lits()[i], y = d->lits()[i];
                if (x == y) continue;
                if (occ[x] != occ[y]) return occ[x] < occ[y];
                return x < y;
            }
            if (c->size != d->size) return c->size > d->size;
            return a < b;
        });
    }
    // Sorting n candidates earns the tier log10(n + 10) (n + 1) ticks more.
    tick_limit += static_cast<std::uint64_t>(std::log10(static_cast<double>(schedule.size()) + 10) *
                                             (static_cast<double>(schedule.size()) + 1));
    // The candidate clauses keep their watches: a literal order change of
    // their first two literals is repaired by rewatching them.
    remove_large_watches();
    watch_all_large_clauses();
    std::size_t tried = 0, improved = 0;
    while (!schedule.empty() && !inconsistent) {
        if (stats.get(stat_id::probing_ticks) > tick_limit) break;
        if (terminate.load(std::memory_order_relaxed)) {
            check_terminate(16);
            break;
        }
        const std::uint32_t r = schedule.back();
        schedule.pop_back();
        clause* c = ksat_unchecked_dereference_clause(r);
        if (c->garbage()) continue;
        c->flags &= static_cast<std::uint8_t>(~clause::prioritized_bit);
        ++tried;
        if (vivify_candidate(c, occ)) {
            ++improved;
            stats.inc(stat_id::vivified);
        }
    }
    if (level != 0) backtrack(0);
    if (!inconsistent && propagated < trail.size()) probing_propagate(nullptr, true);
    if (phase_messages())
        ksat_phase("vivify", stat_id::vivifications,
                   zk::ring_format("vivified %zu %s clauses %.0f%% out of %zu tried", improved,
                                   tier == 0 ? "irredundant" : tier == 1 ? "tier1" : "tier2", percent(improved, tried),
                                   tried)
                       .c_str());
    if (!schedule.empty() && phase_messages())
        ksat_phase("vivify", stat_id::vivifications,
                   zk::ring_format("keeping %zu clauses prioritized %.0f%%", schedule.size(),
                                   percent(schedule.size(), schedule.size() + tried))
                       .c_str());
}

bool ksat_solver::vivify_candidate(clause* c, const std::vector<std::uint32_t>& occ) {
    std::vector<std::uint32_t> buffer;
    const unaligned_u32* lits = c->lits();
    for (std::uint32_t i = 0; i < c->size; ++i) {
        const std::uint32_t x = lits[i];
        const std::int8_t rv = root_value(x);
        if (rv > 0) {
            if (level != 0) backtrack(0);
            delete_clause(c);
            stats.add(stat_id::arena_garbage, clause_rounded(c));
            return false;
        }
        if (rv < 0) continue;
        buffer.push_back(x);
    }
    if (buffer.size() <= 2) return false;
    stats.inc(stat_id::vivify_checks);
    // The candidate must not be the reason of one of its own literals.
    {
        std::uint32_t true_lit = invalid_lit, n_true = 0, n_false = 0;
        for (std::uint32_t x : buffer) {
            if (values[x] > 0) {
                true_lit = x;
                ++n_true;
            } else if (values[x] < 0) {
                ++n_false;
            }
        }
        if (n_true == 1 && n_false + 1 == buffer.size()) {
            const assigned_t& a = assigned[true_lit >> 1];
            if (!a.binary() && a.reason == ref_of(c) && a.level > 0) backtrack(a.level - 1);
        }
    }
    std::sort(buffer.begin(), buffer.end(), [&](std::uint32_t x, std::uint32_t y) {
        return occ[x] != occ[y] ? occ[x] > occ[y] : x > y;
    });
    clause* conflict_found = nullptr;
    bool implied = false, implied_false = false;
    std::uint32_t lvl = 0;  // levels of this candidate's decisions so far
    for (std::uint32_t L : buffer) {
        if (lvl < level) {
            if (frames[lvl + 1].decision == static_cast<std::int32_t>(L ^ 1u)) {
                ++lvl;
                stats.inc(stat_id::vivify_reused);
                stats.inc(stat_id::vivify_probes);
                continue;
            }
            backtrack(lvl);
        }
        const std::int8_t v = values[L];
        if (v < 0) {
            implied_false = true;
            continue;
        }
        if (v > 0) {
            implied = true;
            break;
        }
        stats.inc(stat_id::vivify_probes);
        ++level;
        ++lvl;
        frames.push_back(frame_t{0, static_cast<std::int32_t>(L ^ 1u), static_cast<std::uint32_t>(trail.size()), 0, 0});
        assign_literal(true, level, false, false, L ^ 1u, decision_ref);
        conflict_found = probing_propagate(c, false);
        if (conflict_found || inconsistent) break;
    }
    if (inconsistent) return false;
    std::vector<std::uint32_t> derived;
    if (implied) {
        // An irredundant clause implied with the help of learned clauses may
        // be what those were learned from: it stays.
        if (!c->redundant()) return false;
        if (level != 0) backtrack(0);
        delete_clause(c);
        stats.add(stat_id::arena_garbage, clause_rounded(c));
        stats.inc(stat_id::vivify_implied);
        return true;
    }
    if (conflict_found) {
        // Decisions behind the conflict: their negations form the clause.
        std::vector<std::uint32_t> work, seen_vars;
        auto visit = [&](std::uint32_t lit) {
            const std::uint32_t v = lit >> 1;
            assigned_t& a = assigned[v];
            if (a.level == 0 || (a.bits & assigned_t::analyzed_bit)) return;
            a.bits |= assigned_t::analyzed_bit;
            seen_vars.push_back(v);
            work.push_back(lit);
        };
        const unaligned_u32* cl = conflict_found->lits();
        for (std::uint32_t i = 0; i < conflict_found->size; ++i) visit(cl[i]);
        for (std::size_t k = 0; k < work.size(); ++k) {
            const std::uint32_t f = work[k];  // a false literal
            const assigned_t& a = assigned[f >> 1];
            if (a.reason == decision_ref) {
                derived.push_back(f);
            } else if (a.binary()) {
                visit(a.reason);
            } else {
                const clause* r = ksat_unchecked_dereference_clause(a.reason);
                const unaligned_u32* rl = r->lits();
                for (std::uint32_t i = 0; i < r->size; ++i)
                    if (rl[i] != (f ^ 1u)) visit(rl[i]);
            }
        }
        for (std::uint32_t v : seen_vars) assigned[v].bits &= static_cast<std::uint16_t>(~assigned_t::analyzed_bit);
    } else if (implied_false) {
        for (std::uint32_t L : buffer)
            if (values[L] < 0 && assigned[L >> 1].reason == decision_ref) derived.push_back(L);
    } else {
        return false;
    }
    if (derived.empty() || derived.size() >= buffer.size()) return false;
    // Keep the candidate's literal order.
    for (std::uint32_t x : derived) marks[x] = 1;
    std::vector<std::uint32_t> kept;
    for (std::uint32_t x : buffer)
        if (marks[x]) kept.push_back(x);
    for (std::uint32_t x : derived) marks[x] = 0;
    backtrack(0);
    const bool red = c->redundant();
    const std::uint32_t glue = std::min<std::uint32_t>(c->glue, static_cast<std::uint32_t>(kept.size()) - 1);
    if (kept.size() == 1) {
        assign_unit_with_proof(kept[0]);
        stats.inc(stat_id::vivify_units);
        iterating = true;
        delete_clause(c);
        stats.add(stat_id::arena_garbage, clause_rounded(c));
        probing_propagate(nullptr, true);
    } else {
        const std::uint32_t ref = ref_of(c);
        new_clause(false, red, glue, static_cast<std::uint32_t>(kept.size()), kept.data());
        c = ksat_unchecked_dereference_clause(ref);  // the arena may have moved
        delete_clause(c);
        stats.add(stat_id::arena_garbage, clause_rounded(c));
    }
    stats.inc(stat_id::vivify_strengthened);
    stats.inc(stat_id::strengthened);
    return true;
}

}  // namespace kis
