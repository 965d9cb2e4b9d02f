// Vivification of the learned clauses, tier 2 first, then tier 1: the
// negations of a candidate's literals are decided one by one, most frequent
// literal first, with the candidate ignored in propagation; a true literal
// shows the candidate implied, a conflict a shorter implied clause or an
// existing clause that subsumes it, literals implied false can be dropped.
#include <algorithm>
#include <cmath>

#include "framework/logs/log.h"
#include "sat/ksat/ksat_solver.h"

namespace kis {

using zk::logs::category_type;
using zk::logs::level_type;

double percent(std::uint64_t a, std::uint64_t b);

namespace {
constexpr category_type kCat = category_type::ksat;
// Occurrence counts stop growing here instead of wrapping around. Literals that reach the cap tie
// and are then ordered by their number.
constexpr std::uint32_t occurrence_saturation = 0x7FFFFFFFu;

// Puts the literal with more occurrences first and, on a tie, the larger literal. With occ[4] = 7,
// occ[9] = 3 and occ[12] = 3 the order is 4, 12, 9. Since distinct literals never compare equal,
// both sorting methods below give the same result.
struct occurrence_order {
    const std::vector<std::uint32_t>& occ;
    bool operator()(std::uint32_t x, std::uint32_t y) const { return occ[x] != occ[y] ? occ[x] > occ[y] : x > y; }
};
}  // namespace

void ksat_solver::sort_by_occurrences(std::size_t n, unaligned_u32* lits, const std::vector<std::uint32_t>& occ) {
    profile_scope scope(profile, kis_profile_module::sort);
    const occurrence_order before{occ};
    // Clause literals can sit at unaligned addresses, which std::sort would access through
    // ordinary aligned references, so longer runs are sorted in an aligned copy and written back.
    if (n > 16) {
        std::vector<std::uint32_t> tmp(lits, lits + n);
        std::sort(tmp.begin(), tmp.end(), before);
        std::copy(tmp.begin(), tmp.end(), lits);
        return;
    }
    // Insertion sort for the short ones.
    for (std::size_t i = 1; i < n; ++i) {
        const std::uint32_t x = lits[i];
        std::size_t j = i;
        for (; j > 0 && before(x, lits[j - 1]); --j) lits[j] = lits[j - 1];
        lits[j] = x;
    }
}

// Takes one tick budget for the phase and splits it between the tiers in proportion to their
// parameters: with t1 = 1 and t2 = 3, tier 2 gets three quarters. Each tier starts its share from
// the tick count it finds, so ticks left over by tier 2 do not pass to tier 1.
void ksat_solver::vivify_phase() {
    if (inconsistent || !p_bool(pid::vivify_use)) return;
    if (stats.get(stat_id::clauses_redundant) == 0) return;
    const std::uint64_t t1 = static_cast<std::uint64_t>(p_int(pid::vivify_tier1));
    const std::uint64_t t2 = static_cast<std::uint64_t>(p_int(pid::vivify_tier2));
    // With both weights zero there is nothing to do, and the division by their sum below would
    // have a zero divisor.
    if (t1 + t2 == 0) return;
    profile_scope scope(profile, kis_profile_module::vivify);
    stats.inc(stat_id::vivifications);
    if (debug) vivifying = true;
    const std::uint64_t limit =
        compute_effort_limit(pid::vivify_effort, stat_id::probing_ticks,
                             stats.get(stat_id::clauses_irredundant) + stats.get(stat_id::clauses_redundant) + 1);
    const std::uint64_t now = stats.get(stat_id::probing_ticks);
    // The counter may already be past the limit; the unsigned difference would then wrap to a huge
    // budget.
    const std::uint64_t effort = limit > now ? limit - now : 0;
    const double sum = static_cast<double>(t1 + t2);
    vivify_tier(2, effort, static_cast<double>(t2) / sum);
    if (!inconsistent && !check_terminate(17)) vivify_tier(1, effort, static_cast<double>(t1) / sum);
    if (debug) vivifying = false;
}

// Runs one tier: detach the large clauses, schedule, sort, attach them again, then try candidates
// until the schedule, the ticks or the run ends. The watches have to be gone while scheduling and
// sorting, because both reorder or drop literals inside clauses, and so change which two come
// first.
void ksat_solver::vivify_tier(int tier, std::uint64_t effort, double share) {
    ksat_flush_large_watches();
    std::vector<std::uint32_t> occ(variables_literals(), 0);
    const char* name = tier == 2 ? "vivify-redundant-tier2" : "vivify-redundant-tier1";
    std::vector<std::uint32_t> schedule;
    schedule_vivify_candidates(name, schedule, occ, tier);
    sort_vivify_schedule(schedule, occ);
    watch_all_large_clauses();
    const std::size_t n = schedule.size();
    // The extra term grows with the schedule and grants some work even when the effort is zero:
    // for n = 90 it is log10(100) * 91 = 182 ticks. The limit is tested between candidates, so a
    // single candidate can run past it.
    const std::uint64_t limit =
        stats.get(stat_id::probing_ticks) + static_cast<std::uint64_t>(static_cast<double>(effort) * share) +
        static_cast<std::uint64_t>(std::log10(static_cast<double>(n) + 10) * (static_cast<double>(n) + 1));
    const std::uint64_t redundant = stats.get(stat_id::clauses_redundant);
    ksat_phase(name, stat_id::vivifications,
               zk::ring_format("scheduled %zu clauses %.0f%% of %zu", n, percent(n, redundant),
                               static_cast<std::size_t>(redundant))
                   .c_str());
    std::vector<std::uint32_t> buffer;
    std::size_t tried = 0, vivified = 0;
    while (!schedule.empty()) {
        if (stats.get(stat_id::probing_ticks) > limit) break;
        if (check_terminate(16)) break;
        // Candidates leave from the back, so the sort order puts the most urgent clause last.
        const std::uint32_t ref = schedule.back();
        schedule.pop_back();
        clause* c = ksat_dereference_clause(ref);
        if (c == nullptr) break;
        if (c->garbage()) continue;
        ++tried;
        if (vivify_candidate(c, buffer, occ)) ++vivified;
        c = ksat_unchecked_dereference_clause(ref);
        // The mark goes once a clause has been tried, whatever the outcome. Clauses the budget did
        // not reach keep it, and the next run of this tier tries them first.
        c->flags &= static_cast<std::uint8_t>(~clause::prioritized_bit);
        if (inconsistent) break;
    }
    // Decisions are deliberately left standing between candidates so that they can be reused; here
    // the last ones are undone.
    if (level > 0) backtrack(0);
    // Root units implied out of order above the root are moved down by the
    // backtrack; they are propagated before the next phase.
    if (!inconsistent && propagated < trail.size()) probing_propagate(nullptr, true);
    if (!quiet) {
        ksat_phase(name, stat_id::vivifications,
                   zk::ring_format("vivified %zu clauses %.0f%% out of %zu tried", vivified, percent(vivified, tried),
                                   tried)
                       .c_str());
        if (!inconsistent) {
            if (schedule.empty()) {
                ksat_phase(name, stat_id::vivifications, "all scheduled clauses tried");
            } else {
                const std::size_t r = schedule.size();
                ksat_phase(name, stat_id::vivifications,
                           zk::ring_format("%zu clauses remain %.0f%% out of %zu scheduled", r, percent(r, n), n)
                               .c_str());
                // This count empties the schedule, which is not needed any more at this point.
                std::size_t p = 0;
                while (!schedule.empty()) {
                    clause* c = ksat_dereference_clause(schedule.back());
                    schedule.pop_back();
                    if (c == nullptr) break;
                    if (!c->garbage() && (c->flags & clause::prioritized_bit)) ++p;
                }
                if (p > 0)
                    ksat_phase(name, stat_id::vivifications,
                               zk::ring_format("keeping %zu clauses prioritized %.0f%%", p, percent(p, r)).c_str());
                else
                    ksat_phase(name, stat_id::vivifications, "no prioritized clauses left");
            }
        }
    }
    if (!quiet && (vivified > 0 || report_level() > 1)) report();
}

// Collects the clauses whose glue falls in the tier's range, in two passes: unmarked ones first,
// then the prioritized ones. The second pass also counts literal occurrences over all clauses that
// are not garbage, input clauses included, so that the counts reflect what the first pass already
// simplified.
void ksat_solver::schedule_vivify_candidates(const char* name, std::vector<std::uint32_t>& schedule,
                                             std::vector<std::uint32_t>& occ, int tier) {
    const std::uint32_t t1 = static_cast<std::uint32_t>(opt.tier1);
    // The ranges do not overlap: with tier limits 2 and 6, tier 1 takes glue 0 to 2 and tier 2
    // takes glue 3 to 6.
    const std::uint32_t lo = tier == 1 ? 0 : t1 + 1;
    const std::uint32_t hi = tier == 1 ? t1 : static_cast<std::uint32_t>(opt.tier2);
    for (clause* c = arena_begin(); c < arena_end(); c = next_clause(c)) {
        if (c->garbage() || !c->redundant() || c->glue < lo || c->glue > hi) continue;
        if (c->flags & clause::prioritized_bit) continue;
        const std::uint32_t ref = ref_of(c);
        if (!simplify_vivification_candidate(c)) schedule.push_back(ref);
    }
    std::size_t prioritized = 0;
    for (clause* c = arena_begin(); c < arena_end(); c = next_clause(c)) {
        if (c->garbage()) continue;
        const unaligned_u32* lits = c->lits();
        for (std::uint32_t i = 0; i < c->size; ++i)
            if (occ[lits[i]] < occurrence_saturation) ++occ[lits[i]];
        if (!c->redundant() || c->glue < lo || c->glue > hi || !(c->flags & clause::prioritized_bit)) continue;
        const std::uint32_t ref = ref_of(c);
        if (!simplify_vivification_candidate(c)) {
            schedule.push_back(ref);
            ++prioritized;
        }
    }
    if (prioritized > 0) {
        ksat_phase(name, stat_id::vivifications,
                   zk::ring_format("prioritized %zu clauses %.0f%%", prioritized, percent(prioritized, schedule.size()))
                       .c_str());
    } else {
        ksat_phase(name, stat_id::vivifications,
                   zk::ring_format("prioritizing all %zu scheduled clauses", schedule.size()).c_str());
        // No candidate was left over from an earlier round, so a new round begins with every
        // scheduled clause marked. Marks are then removed one by one as clauses are tried.
        for (std::uint32_t ref : schedule) ksat_unchecked_dereference_clause(ref)->flags |= clause::prioritized_bit;
    }
}

// Removes root-false literals from a learned clause, or deletes the clause if a literal is true at
// the root. Returns true just for that deletion; false means the caller schedules the reference.
// Must run at level 0, where every value is a root value, with clause_lits empty, and it leaves
// watches alone because the tier has flushed them.
bool ksat_solver::simplify_vivification_candidate(clause* const c) {
    constexpr const char* fn = "kis::ksat_solver::simplify_vivification_candidate";
    if (level != 0) {
        ZK_LOG(level_type::warning, kCat, fn, "Simplify vivification: level <%d> != 0", static_cast<int>(level));
        return false;
    }
    if (!c->redundant()) {
        ZK_LOG(level_type::warning, kCat, fn, "Simplify vivification: clause is not redundant");
        return false;
    }
    if (!clause_lits.empty()) {
        ZK_LOG(level_type::warning, kCat, fn, "Simplify vivification: clause sstack is not empty.");
        return false;
    }
    unaligned_u32* lits = c->lits();
    const std::uint32_t old_size = c->size;
    for (std::uint32_t i = 0; i < old_size; ++i) {
        const std::uint32_t x = lits[i];
        const std::int8_t v = values[x];
        if (v > 0) {
            delete_clause(c);
            stats.add(stat_id::arena_garbage, clause_rounded(c));
            clause_lits.clear();
            return true;
        }
        if (v == 0) clause_lits.push_back(x);
    }
    const std::uint32_t k = static_cast<std::uint32_t>(clause_lits.size());
    if (k == old_size) {
        clause_lits.clear();
        return false;
    }
    // A clause with two literals left is replaced by a new binary clause. The old one becomes
    // garbage but false is returned, so its reference still enters the schedule; the sort and the
    // candidate loop test for garbage and pass over it.
    if (k == 2) {
        new_binary_clause(false, true, clause_lits[0], clause_lits[1]);
        delete_clause(c);
        stats.add(stat_id::arena_garbage, clause_rounded(c));
        clause_lits.clear();
        return false;
    }
    if (k < 2) {
        // Root propagation leaves no unit or falsified clause behind.
        ZK_LOG(level_type::warning, kCat, fn, "Simplify vivification: new size[%d] <= 2", static_cast<int>(k));
        clause_lits.clear();
        return false;
    }
    // The shortened clause follows from the old one and the root units, so it is added before the
    // old one is removed. Both removals also read the old literals, which is why the compaction in
    // place comes afterwards.
    checker_add_clause(k, clause_lits.data());
    if (proof_active()) proof_add_clause(k, clause_lits.data());
    checker_remove_clause(c);
    proof_delete_clause(old_size, lits);
    std::uint32_t g = 0;
    for (std::uint32_t i = 0; i < old_size; ++i) {
        const std::uint32_t x = lits[i];
        if (values[x] == 0) lits[g++] = x;
    }
    clause_lits.clear();
    if (g != k) {
        ZK_LOG(level_type::warning, kCat, fn, "Simplify vivification: new size[%d] != non false count[%d]",
               static_cast<int>(g), static_cast<int>(k));
        return false;
    }
    if (g >= old_size) {
        ZK_LOG(level_type::warning, kCat, fn, "Simplify vivification: new size[%d] >= ols size[%d]",
               static_cast<int>(g), static_cast<int>(old_size));
        return false;
    }
    c->size = g;
    // Position 2 is the first literal behind the two watched ones; the former search position
    // could lie beyond the new size.
    c->searched = 2;
    // Keeps the glue below the size: a clause of glue 5 cut down to 4 literals is promoted to glue
    // 3.
    if (c->glue >= g) ksat_promote_clause(c, g - 1);
    // The end marker goes into the last slot of the original literal area. A clause that shrank
    // before keeps its earlier marker, since old_size - 1 is no longer that slot.
    if (!c->shrunken()) {
        lits[old_size - 1] = 0xFFFFFFFFu;
        c->set_flag(clause::shrunken_bit, true);
    }
    return false;
}

// Sorts the literals inside each clause first, because the schedule order compares clauses literal
// by literal. Clauses with a common prefix of frequent literals end up next to each other, which
// lets vivify_candidate keep the decisions for that prefix.
void ksat_solver::sort_vivify_schedule(std::vector<std::uint32_t>& schedule, const std::vector<std::uint32_t>& occ) {
    for (std::uint32_t ref : schedule) {
        clause* c = ksat_unchecked_dereference_clause(ref);
        if (!c->garbage()) sort_by_occurrences(c->size, c->lits(), occ);
    }
    {
        profile_scope scope(profile, kis_profile_module::sort);
        std::sort(schedule.begin(), schedule.end(), [&](std::uint32_t a, std::uint32_t b) {
            const clause* c = ksat_unchecked_dereference_clause(a);
            const clause* d = ksat_unchecked_dereference_clause(b);
            const bool pc = (c->flags & clause::prioritized_bit) != 0, pd = (d->flags & clause::prioritized_bit) != 0;
            // Unmarked clauses go to the front, so the prioritized ones are popped first.
            if (pc != pd) return !pc;
            const std::uint32_t n = std::min(c->size, d->size);
            const unaligned_u32* cl = c->lits();
            const unaligned_u32* dl = d->lits();
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::uint32_t x = cl[i], y = dl[i];
                if (x == y) continue;
                // At the first difference the clause with the more frequent literal comes later
                // and is tried earlier. Ties favour the larger literal, in agreement with
                // occurrence_order.
                if (occ[x] != occ[y]) return occ[x] < occ[y];
                return x < y;
            }
            if (c->size != d->size) return c->size < d->size;
            // Distinct references decide what is left, so the schedule does not depend on how
            // std::sort treats equal elements.
            return a < b;
        });
    }
    if (debug)
        for (std::size_t i = 1; i < schedule.size(); ++i) {
            (void)ksat_dereference_clause(schedule[i - 1]);
            (void)ksat_dereference_clause(schedule[i]);
        }
}

// Tries one clause and returns true when it was deleted as implied or subsumed, or replaced by
// something shorter. Example: for (a b c d), deciding not a makes c false, and deciding not b and
// not d brings no conflict. The decided literals a, b, d remain and c is dropped. The decisions
// still standing at the end are left for the next candidate.
bool ksat_solver::vivify_candidate(clause* c, std::vector<std::uint32_t>& buffer,
                                   const std::vector<std::uint32_t>& occ) {
    const std::uint32_t ref = ref_of(c);
    buffer.clear();
    {
        const unaligned_u32* lits = c->lits();
        for (std::uint32_t i = 0; i < c->size; ++i) {
            const std::uint32_t x = lits[i];
            // The trail may still hold decisions of the previous candidate, so the root value is
            // asked for instead of the current one.
            const std::int8_t rv = root_value(x);
            if (rv > 0) {
                delete_clause(c);
                stats.add(stat_id::arena_garbage, clause_rounded(c));
                break;
            }
            if (rv == 0) buffer.push_back(x);
        }
    }
    if (c->garbage() || buffer.size() <= 2) return false;
    stats.inc(stat_id::vivify_checks);
    {
        // A candidate that is the reason of its only true literal would be
        // ignored as a reason: that literal is undone first.
        std::uint32_t true_lit = invalid_lit, n_true = 0, n_false = 0;
        const unaligned_u32* lits = c->lits();
        for (std::uint32_t i = 0; i < c->size; ++i) {
            const std::int8_t v = values[lits[i]];
            if (v > 0) {
                true_lit = lits[i];
                ++n_true;
            } else if (v < 0) {
                ++n_false;
            }
        }
        if (n_true == 1 && n_false + 1 == c->size) {
            const assigned_t& a = assigned[true_lit >> 1];
            if (!a.binary() && a.reason == ref && a.level > 0) backtrack(a.level - 1);
        }
    }
    // Using the same order as the schedule sort lines this buffer up with the decisions left by
    // the previous candidate.
    sort_by_occurrences(buffer.size(), buffer.data(), occ);
    clause* conflict_found = nullptr;
    bool implied = false;
    std::size_t implied_false = 0;
    std::uint32_t j = 0;
    for (std::uint32_t L : buffer) {
        // Compares the literals with the standing decisions, level by level. If literals 20, 14, 8
        // were tried before, levels 1 to 3 hold decisions 21, 15, 9. For 20, 14, 6 the first two
        // match, and the third backtracks to level 2. After a mismatch j is never below level
        // again, so later literals are handled afresh.
        if (j < level) {
            ++j;
            if (frames[j].decision == static_cast<std::int32_t>(L ^ 1u)) {
                stats.inc(stat_id::vivify_reused);
                stats.inc(stat_id::vivify_probes);
                continue;
            }
            backtrack(j - 1);
        } else {
            ++j;
        }
        const std::int8_t v = values[L];
        if (v < 0) {
            ++implied_false;
            continue;
        }
        // The negated literals before L already force L without help from the candidate, so the
        // other clauses imply it and it can go.
        if (v > 0) {
            delete_clause(c);
            stats.add(stat_id::arena_garbage, clause_rounded(c));
            stats.inc(stat_id::vivify_implied);
            implied = true;
            break;
        }
        stats.inc(stat_id::vivify_probes);
        ++level;
        // The frame records the trail height before the decision is assigned, so the decision
        // itself belongs to the new level.
        frames.push_back(frame_t{0, static_cast<std::int32_t>(L ^ 1u), static_cast<std::uint32_t>(trail.size()), 0, 0});
        assign_literal(true, level, false, false, L ^ 1u, decision_reason);
        // The candidate must be ignored here: once all but one of its literals are false it would
        // propagate the last one itself and look implied.
        conflict_found = probing_propagate(c, false);
        if (conflict_found != nullptr) {
            const unaligned_u32* cl = conflict_found->lits();
            // Seeds the analysis with the literals of the conflict; those false at the root
            // contribute nothing to a learned clause.
            for (std::uint32_t i = 0; i < conflict_found->size; ++i) {
                assigned_t& a = assigned[cl[i] >> 1];
                if (a.level == 0 || (a.bits & assigned_t::analyzed_bit)) continue;
                a.bits |= assigned_t::analyzed_bit;
                analyzed.push_back(cl[i]);
            }
            break;
        }
    }
    bool outcome = false;
    if (implied) {
        outcome = true;
    } else if (conflict_found != nullptr || implied_false > 0) {
        bool irredundant = false;
        bool subsumed = false;
        if (conflict_found != nullptr) {
            // The analysis reads values and reasons of the conflicting level, so that level is
            // dropped only after it.
            subsumed = vivify_analyze_conflict(c, conflict_found, irredundant);
            if (level > 0) backtrack(level - 1);
        } else {
            // Without a conflict, the literals that had to be decided form the new clause. The
            // others became false by propagation from these and are left out.
            for (std::uint32_t L : buffer) {
                assigned_t& a = assigned[L >> 1];
                if (values[L] >= 0 || a.reason != decision_reason || (a.bits & assigned_t::analyzed_bit)) continue;
                a.bits |= assigned_t::analyzed_bit;
                analyzed.push_back(L);
                clause_lits.push_back(L);
            }
        }
        if (subsumed) {
            delete_clause(c);
            stats.add(stat_id::arena_garbage, clause_rounded(c));
            stats.inc(stat_id::vivify_subsumed);
            stats.inc(stat_id::subsumed);
            outcome = true;
        } else {
            outcome = vivify_apply_learned(c, static_cast<std::uint32_t>(buffer.size()), irredundant);
        }
        // The marks are cleared last because vivify_apply_learned still uses them to tell which
        // literals to keep.
        for (std::uint32_t lit : analyzed)
            assigned[lit >> 1].bits &= static_cast<std::uint16_t>(~assigned_t::analyzed_bit);
        analyzed.clear();
        clause_lits.clear();
    }
    if (outcome) stats.inc(stat_id::vivified);
    return outcome;
}

// Walks from the conflict back through the reasons to the decisions, which it collects in
// clause_lits. On the way it looks for a clause whose literals, apart from root-false ones, all
// occur in the candidate. Returns true if one subsumes it; irredundant is written only when the
// result is false, and says whether all clauses met were irredundant.
bool ksat_solver::vivify_analyze_conflict(clause* c, clause* conflict_clause, bool& irredundant) {
    const unaligned_u32* lits = c->lits();
    for (std::uint32_t i = 0; i < c->size; ++i) marks[lits[i]] = 1;
    const bool candidate_redundant = c->redundant();
    bool subsumed = false;
    // A learned candidate may give way to any clause, an irredundant one only to another
    // irredundant clause; otherwise a later removal of the learned clause would lose a constraint.
    if (candidate_redundant || !conflict_clause->redundant()) {
        subsumed = true;
        const unaligned_u32* cl = conflict_clause->lits();
        for (std::uint32_t i = 0; i < conflict_clause->size && subsumed; ++i) {
            const std::uint32_t x = cl[i];
            if (values[x] < 0 && assigned[x >> 1].level == 0) continue;
            if (!marks[x]) subsumed = false;
        }
    }
    bool irr = !conflict_clause->redundant();
    // The list grows while it is walked, hence the index. The analyzed bit keeps a variable from
    // being entered twice.
    for (std::size_t k = 0; k < analyzed.size(); ++k) {
        const std::uint32_t f = analyzed[k];
        const assigned_t a = assigned[f >> 1];
        if (a.reason == decision_reason) {
            clause_lits.push_back(f);
            continue;
        }
        if (a.binary()) {
            const std::uint32_t g = a.reason;
            if (a.redundant()) irr = false;
            // For a binary reason the record holds the other literal, so the clause is (not f, g);
            // with both marked it lies within the candidate.
            if ((candidate_redundant || !a.redundant()) && marks[f ^ 1u] && marks[g]) subsumed = true;
            assigned_t& ag = assigned[g >> 1];
            if (ag.level > 0 && !(ag.bits & assigned_t::analyzed_bit)) {
                ag.bits |= assigned_t::analyzed_bit;
                analyzed.push_back(g);
            }
            continue;
        }
        if (a.reason == unit_reason) continue;
        const clause* r = ksat_unchecked_dereference_clause(a.reason);
        if (r == nullptr) continue;
        if (r->redundant()) irr = false;
        // The entry f is false, so its reason clause contains the opposite literal, which must be
        // in the candidate as well.
        bool all_marked = marks[f ^ 1u] != 0;
        const unaligned_u32* rl = r->lits();
        for (std::uint32_t i = 0; i < r->size; ++i) {
            const std::uint32_t g = rl[i];
            if (g == f || g == (f ^ 1u)) continue;
            assigned_t& ag = assigned[g >> 1];
            if (ag.level == 0) continue;
            if (!marks[g]) all_marked = false;
            if (!(ag.bits & assigned_t::analyzed_bit)) {
                ag.bits |= assigned_t::analyzed_bit;
                analyzed.push_back(g);
            }
        }
        if ((candidate_redundant || !r->redundant()) && all_marked) subsumed = true;
    }
    for (std::uint32_t i = 0; i < c->size; ++i) marks[lits[i]] = 0;
    // A single decision gives a unit, which is stronger than deleting the candidate as subsumed,
    // so that case goes on to vivify_apply_learned.
    if (subsumed && clause_lits.size() != 1) return true;
    irredundant = irr;
    return false;
}

// Puts the literals of clause_lits in place of the candidate: one becomes a root unit, two a new
// binary clause, and more are kept by shortening the clause in place. The argument n counts the
// candidate's literals that are not false at the root. Returns false if nothing changed.
bool ksat_solver::vivify_apply_learned(clause* c, std::uint32_t n, bool irredundant) {
    const std::size_t d = clause_lits.size();
    if (d == 1) {
        const std::uint32_t unit = clause_lits[0];
        // A unit holds without any decision, so it is assigned and propagated at the root.
        if (level > 0) backtrack(0);
        assign_root_unit(unit);
        iterating = true;
        delete_clause(c);
        stats.add(stat_id::arena_garbage, clause_rounded(c));
        if (!inconsistent) probing_propagate(nullptr, true);
        stats.inc(stat_id::vivify_strengthened);
        stats.inc(stat_id::strengthened);
        stats.inc(stat_id::vivify_units);
        return true;
    }
    if (d == 0) {
        if (level > 0) backtrack(0);
    } else {
        std::uint32_t unassigned_count = 0, highest = 0;
        for (std::uint32_t x : clause_lits) {
            if (values[x] == 0)
                ++unassigned_count;
            else
                highest = std::max(highest, assigned[x >> 1].level);
        }
        // Picks the level to return to if fewer than two literals are unassigned. With none
        // unassigned the highest level is skipped: levels 1, 2, 3 give target 2, which frees the
        // last literal. With one unassigned and the others on levels 1 and 2, the target is also
        // 2.
        if (!(unassigned_count > 0 && unassigned_count >= 2)) {
            std::uint32_t target = 0;
            for (std::uint32_t x : clause_lits) {
                if (values[x] == 0) continue;
                const std::uint32_t l = assigned[x >> 1].level;
                if (unassigned_count == 0 && l == highest) continue;
                target = std::max(target, l);
            }
            if (target < level) backtrack(target);
        }
    }
    if (d == 2) {
        // The binary clause is added while the candidate still exists, since without a conflict
        // its derivation rests on the candidate.
        new_clause(false, c->redundant(), 1, 2, clause_lits.data());
        delete_clause(c);
        stats.add(stat_id::arena_garbage, clause_rounded(c));
        stats.inc(stat_id::vivify_strengthened);
        stats.inc(stat_id::strengthened);
        return true;
    }
    // Root-false literals are not in n, so they alone do not count as progress: five literals with
    // one false at the root give n = 4, and a result of d = 4 leaves the clause as it is.
    if (d >= n) {
        if (irredundant && !c->redundant()) {
            delete_clause(c);
            stats.add(stat_id::arena_garbage, clause_rounded(c));
            stats.inc(stat_id::vivify_subsumed);
            stats.inc(stat_id::subsumed);
            return true;
        }
        return false;
    }
    // As in the root simplification, the new clause is recorded first and the old one removed
    // while its literals are still intact.
    checker_add_clause(d, clause_lits.data());
    if (proof_active()) proof_add_clause(d, clause_lits.data());
    checker_remove_clause(c);
    proof_delete_clause(c->size, c->lits());
    const std::uint32_t ref = ref_of(c);
    unaligned_u32* lits = c->lits();
    // The first two literals are the watched ones; they are remembered because the compaction may
    // overwrite them and the old watches must still be found.
    const std::uint32_t old_size = c->size, old0 = lits[0], old1 = lits[1];
    const bool irr = !c->redundant();
    std::uint32_t k = 0;
    for (std::uint32_t i = 0; i < old_size; ++i) {
        const std::uint32_t x = lits[i];
        const assigned_t& a = assigned[x >> 1];
        // Some of these variables may have been unassigned by the backtracking above, so this test
        // relies on the reason and the analyzed bit outlasting the assignment.
        if ((a.bits & assigned_t::analyzed_bit) && a.reason == decision_reason) {
            lits[k++] = x;
            // For an irredundant clause, the variables kept are marked for subsumption and those
            // dropped for elimination, as their clauses have changed.
            if (irr) mark_subsume(x >> 1);
        } else if (irr) {
            mark_eliminate(x >> 1);
        }
    }
    if (!c->shrunken()) {
        lits[old_size - 1] = 0xFFFFFFFFu;
        c->set_flag(clause::shrunken_bit, true);
    }
    c->size = k;
    if (c->redundant() && c->glue >= k) ksat_promote_clause(c, k - 1);
    c->searched = 2;
    // The old watches are removed and the new first two literals watch the clause, each with the
    // other as its blocking literal.
    ksat_unwatch_blocking(old0, ref);
    ksat_unwatch_blocking(old1, ref);
    ksat_watch_blocking(lits[0], lits[1], ref);
    ksat_watch_blocking(lits[1], lits[0], ref);
    stats.inc(stat_id::vivify_strengthened);
    stats.inc(stat_id::strengthened);
    return true;
}

}  // namespace kis
