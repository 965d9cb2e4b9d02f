// Conflict analysis: chronological backtracking to the conflict level, level-1
// units, first-UIP deduction with on-the-fly strengthening, learning, and the
// tier promotion of analysed clauses.
#include <algorithm>

#include "framework/logs/log.h"
#include "sat/ksat/ksat_solver.h"

namespace kis {

using zk::logs::category_type;
using zk::logs::level_type;
constexpr category_type kCat = category_type::ksat;

// Resets what one deduction leaves behind, walking the recorded variables and levels instead of
// the whole tables. The analyzed list is left alone, since analyze_conflict may still bump those
// variables and clears their bits itself.
void ksat_solver::clear_analysis_levels() {
    for (std::uint32_t v : removable_vars) assigned[v].bits &= static_cast<std::uint16_t>(~assigned_t::removable_bit);
    removable_vars.clear();
    for (std::uint32_t l : levels) frames[l].used = 0;
    levels.clear();
    clause_lits.clear();
}

// Pre: c is the conflict of a search propagation. Post: 0 go on (the solver
// learned or re-assigned and may propagate), 20 unsatisfiable, 101 an internal
// inconsistency of the conflict.
int ksat_solver::analyze_conflict(clause* c) {
    // The two checks of the conflict belong to the conflict-level scan.
    constexpr const char* fn = "kis::ksat_solver::one_literal_on_conflict_level";
    if (inconsistent) return 20;
    if (c == nullptr || c->size < 2) {
        // A missing or too short conflict is an internal fault, never a proof.
        if (c == nullptr)
            ZK_LOG(level_type::error, kCat, fn, "Conflict is null!");
        else
            ZK_LOG(level_type::error, kCat, fn, "Conflict size <%d> is less 1.", static_cast<int>(c->size));
        return 101;
    }
    profile_scope scope(profile, kis_profile_module::analyze);
    if (!probing) {
        mode_block& m = current_mode();
        if (!quiet) {
            const double t = active ? 100.0 * static_cast<double>(trail.size() - new_units) / active : 0.0;
            m.trail.update(t);
        }
        const std::uint64_t d = stats.get(stat_id::decisions);
        m.decision_rate.update(static_cast<double>(d - m.last_decisions));
        m.last_decisions = d;
        if (!quiet) m.level.update(static_cast<double>(level));
    }
    int result = 0;
    // Runs another round when the deduction hands back a shortened clause: its literals are still
    // false, so it becomes the conflict, and outcome stays -1. The test for a single literal on
    // the conflict level comes first because that case needs no learning, and the same call fills
    // in conflict_level for the tests after it.
    for (;;) {
        int outcome = -1;
        std::uint32_t conflict_level = 0;
        if (one_literal_on_conflict_level(c, conflict_level)) {
            outcome = 0;
        } else if (conflict_level == 0) {
            outcome = 20;
        } else if (conflict_level == 1) {
            learn_level_one_units(c);
            outcome = 0;
        } else {
            int status = 0;
            clause* again = ksat_deduce_first_uip_clause(c, status);
            if (again != nullptr) {
                clear_analysis_levels();
                c = again;
            } else if (status == -111) {
                // Both sets of marks are cleared before leaving, because a stale analyzed bit
                // would make a later analyze_literal skip that variable.
                clear_analysis_levels();
                for (std::uint32_t v : analyzed) assigned[v].bits &= static_cast<std::uint16_t>(~assigned_t::analyzed_bit);
                analyzed.clear();
                return 101;
            } else {
                if (minimize) {
                    // Sorting, minimising and bumping come before learn_clause, which backtracks
                    // out of the state they work on.
                    sort_deduced_clause();
                    ksat_minimize_clause();
                    if (shrink_mode > 0) shrink_clause();
                }
                bump_reasons();
                learn_clause();
                clear_analysis_levels();
                outcome = 0;
            }
        }
        if (!analyzed.empty()) {
            if (!probing && opt.bump) bump_analyzed();
            // The bits are cleared through the variable list and not the trail, since backtracking
            // may already have taken these variables off it.
            for (std::uint32_t v : analyzed) assigned[v].bits &= static_cast<std::uint16_t>(~assigned_t::analyzed_bit);
            analyzed.clear();
        }
        if (outcome >= 0) {
            result = outcome;
            break;
        }
    }
    return result;
}

// Finds the highest level in c, which can lie below the current one, and backtracks to it. Answers
// true when a single literal sits there: one level lower the clause implies that literal, so it is
// assigned and nothing is learned. Levels 7, 3, 3 at current level 9 give max_level 7 and count 1,
// so the solver goes back to 6 and assigns the first literal.
bool ksat_solver::one_literal_on_conflict_level(clause* c, std::uint32_t& conflict_level) {
    const unaligned_u32* lits0 = c->lits();
    std::uint32_t max_level = 0, count = 0, forced = invalid_lit;
    for (std::uint32_t i = 0; i < c->size; ++i) {
        const std::uint32_t lit = lits0[i];
        const std::uint32_t l = assigned[lit >> 1].level;
        if (forced == invalid_lit || l > max_level) {
            max_level = l;
            forced = lit;
            count = 1;
        } else if (l == max_level) {
            ++count;
        }
        // No assigned level exceeds the current one, and the count matters only as one or more
        // than one, so the scan may stop here.
        if (max_level == level && count > 1) break;
    }
    conflict_level = max_level;
    if (max_level == 0) {
        derive_empty_clause();
        return false;
    }
    if (max_level < level) {
        backtrack(level - 1);
        update_target_and_best();
        backtrack(max_level);
    }
    const bool embedded = c == conflict_clause();
    if (c->size > 2 && !embedded) {
        const std::uint32_t ref = ref_of(c);
        unaligned_u32* lits = c->lits();
        // Moves two literals of the highest levels into the watched slots 0 and 1, so that
        // backtracking frees the watched literals first. Watches change only when a literal comes
        // from slot 2 or later; a swap within the first two leaves both watched. Levels 2, 5, 7, 7
        // become 7, 5, 2, 7 after the first pass and 7, 7, 2, 5 after the second.
        for (std::uint32_t pos = 0; pos < 2; ++pos) {
            std::uint32_t best_k = pos, best_l = assigned[lits[pos] >> 1].level;
            for (std::uint32_t k = pos + 1; k < c->size; ++k) {
                const std::uint32_t l = assigned[lits[k] >> 1].level;
                if (l > best_l) {
                    best_l = l;
                    best_k = k;
                    if (l == max_level) break;
                }
            }
            if (best_k == pos) continue;
            if (best_k >= 2) ksat_unwatch_blocking(lits[pos], ref);
            swap_literals(lits + pos, lits + best_k);
            if (best_k >= 2) ksat_watch_blocking(lits[pos], lits[pos ^ 1u], ref);
        }
        // The block of the other watched literal keeps a valid blocking literal.
    }
    if (count != 1) return false;
    backtrack(max_level - 1);
    update_target_and_best();
    backtrack(max_level - 1);
    if (c->size == 2) {
        const std::uint32_t other = c->lits()[0] == forced ? c->lits()[1] : c->lits()[0];
        assign_binary_implied(c->redundant(), forced, other);
    } else {
        assign_large_implied(forced, ref_of(c), c);
    }
    return true;
}

// Handles a conflict on level 1, where a variable through which all paths from the decision to the
// conflict run gives a unit. Walks the trail backwards through the reasons, with open counting
// marked variables not yet expanded. Example: decision d implies x, x implies y and z, and the
// conflict is (not y or not z). Expanding z and y leaves x alone, so not x is collected, and not d
// follows when the walk arrives at the decision.
void ksat_solver::learn_level_one_units(clause* c) {
    const std::uint32_t d = static_cast<std::uint32_t>(frames[1].decision) ^ 1u;
    std::uint32_t open = 0;
    bool reached = false;
    auto mark = [&](std::uint32_t lit) {
        // The decision is not counted in open, so the walk must end here; going on could make the
        // one variable still open look like a unit.
        if (lit == d) {
            reached = true;
            return;
        }
        assigned_t& a = assigned[lit >> 1];
        if (a.level == 0 || a.analyzed()) return;
        a.bits |= assigned_t::analyzed_bit;
        analyzed.push_back(lit >> 1);
        ++open;
    };
    const unaligned_u32* cl = c->lits();
    for (std::uint32_t i = 0; i < c->size && !reached; ++i) mark(cl[i]);
    std::size_t t = trail.size();
    while (!reached && t > 0) {
        const std::uint32_t lit = trail[--t];
        const assigned_t& a = assigned[lit >> 1];
        if (!a.analyzed() || a.level == 0) continue;
        if (open == 1) clause_lits.push_back(lit ^ 1u);
        if (a.reason != decision_reason && a.reason != unit_reason) {
            if (a.binary()) {
                mark(a.reason);
            } else {
                const clause* r = debug ? ksat_dereference_clause(a.reason) : ksat_unchecked_dereference_clause(a.reason);
                if (r != nullptr) {
                    const unaligned_u32* rl = r->lits();
                    for (std::uint32_t i = 0; i < r->size && !reached; ++i)
                        if (rl[i] != lit) mark(rl[i]);
                }
            }
        }
        --open;
    }
    clause_lits.push_back(d);
    if (!probing) count_learned_clause(0, 1);
    // Backtracks first so that the units are assigned on level 0. The list is emptied afterwards
    // because analyze_conflict does not call clear_analysis_levels on this path.
    backtrack(0);
    for (std::uint32_t u : clause_lits)
        if (values[u] == 0) assign_unit_with_proof(u);
    clause_lits.clear();
    iterating = true;
}

// Adds a literal to the resolvent and answers true only if its variable is new and on the current
// level, which the deduction counts in open. New literals of lower levels go straight into
// clause_lits, and the first one of a level records that level. Level 0 literals are permanently
// false and drop out.
bool ksat_solver::analyze_literal(std::uint32_t lit) {
    const std::uint32_t v = lit >> 1;
    assigned_t& a = assigned[v];
    const std::uint32_t l = a.level;
    if (l == 0) return false;
    // Counted before the duplicate test: antecedent_size includes literals met earlier,
    // resolvent_size just the new ones, and comparing the two decides on strengthening.
    ++antecedent_size;
    if (a.analyzed()) return false;
    a.bits |= assigned_t::analyzed_bit;
    analyzed.push_back(v);
    if (debug) resolvent.push_back(lit);
    ++resolvent_size;
    if (l == level) return true;
    clause_lits.push_back(lit);
    if (frames[l].used++ == 0) levels.push_back(l);
    return false;
}

// Fills the gap with the last entry, so the order of the stack is lost. On a false answer the
// deduction gives up with -111, since the literal being resolved was not in the resolvent.
bool ksat_solver::remove_resolvent_stack(std::vector<std::uint32_t>& stack, std::uint32_t lit) {
    if (stack.empty()) {
        ZK_LOG(level_type::warning, kCat, "kis::ksat_solver::remove_resolvent_stack", "Resolvent stack is empty!");
        return false;
    }
    auto it = std::find(stack.begin(), stack.end(), lit);
    if (it == stack.end()) {
        const void* end = stack.data() + stack.size();
        ZK_LOG(level_type::warning, kCat, "kis::ksat_solver::remove_resolvent_stack",
               "Removing stack: p_remove_stack == end_remove_stack (%p)", end);
        return false;
    }
    *it = stack.back();
    stack.pop_back();
    return true;
}

// Counts distinct levels but stops at limit, as the caller wants to know whether the glue drops
// below it. Levels 5, 5, 2, 9 with limit 3 stop at the 9 and answer 3, meaning no improvement. The
// level that reaches the limit is not marked, so glue_levels lists exactly the marks to undo.
std::uint32_t ksat_solver::recompute_glue(const clause* c, std::uint32_t limit) {
    std::uint32_t count = 0;
    const unaligned_u32* lits = c->lits();
    for (std::uint32_t i = 0; i < c->size; ++i) {
        const std::uint32_t l = assigned[lits[i] >> 1].level;
        frame_t& f = frames[l];
        if (f.seen) continue;
        if (++count == limit) break;
        f.seen = 1;
        glue_levels.push_back(l);
    }
    for (std::uint32_t l : glue_levels) frames[l].seen = 0;
    glue_levels.clear();
    return count;
}

// Records that a learnt clause took part in an analysis. A lower glue goes to ksat_promote_clause;
// otherwise a clause within tier2 rises to used 2 only if it was marked before, which is why the
// old value is read first. From used 0 it ends at 1.
void ksat_solver::analyze_clause_used(clause* c) {
    const std::uint8_t old_used = c->used;
    c->used = 1;
    const std::uint32_t glue = recompute_glue(c, c->glue);
    if (glue < c->glue)
        ksat_promote_clause(c, glue);
    else if (old_used != 0 && glue <= static_cast<std::uint32_t>(opt.tier2))
        c->used = 2;
}

// Resolves the conflict with the reasons of current-level literals, latest first, until one such
// literal is left. Null with status untouched means clause_lits holds the result, null with -111
// reports an inconsistency, and a returned clause is a shortened reason that serves as the next
// conflict. open counts analysed current-level literals not yet resolved away.
clause* ksat_solver::ksat_deduce_first_uip_clause(clause* c, int& status) {
    constexpr const char* fn = "kis::ksat_solver::ksat_deduce_first_uip_clause";
    profile_scope scope(profile, kis_profile_module::deduce);
    if (debug) resolvent.clear();
    const bool embedded = c == conflict_clause();
    if (c->size > 2 && !embedded && c->redundant() && !c->keep()) analyze_clause_used(c);
    // Keeps slot 0 free for the negated UIP, which is found last.
    clause_lits.push_back(invalid_lit);
    resolvent_size = antecedent_size = 0;
    std::uint32_t open = 0, conflict_size = 0;
    {
        const unaligned_u32* lits = c->lits();
        for (std::uint32_t i = 0; i < c->size; ++i) {
            if (assigned[lits[i] >> 1].level != 0) ++conflict_size;
            if (analyze_literal(lits[i])) ++open;
        }
    }
    const bool on_fly = opt.on_fly;
    std::size_t t = trail.size();
    std::uint32_t steps = 0;
    // the trail literal looked at last (none before the first)
    std::uint32_t g = invalid_lit;
    for (;;) {
        for (;;) {
            if (t == 0) {
                ZK_LOG(level_type::error, kCat, fn, "Out of range for trail. (trail size = <%d>){%u}",
                       static_cast<int>(trail.size()), g);
                status = -111;
                return nullptr;
            }
            g = trail[--t];
            const assigned_t& a = assigned[g >> 1];
            // The trail can hold literals of lower levels among those of the current one, so
            // position alone does not tell the level.
            if (a.analyzed() && a.level == level) break;
        }
        if (open == 1) {
            clause_lits[0] = g ^ 1u;
            if (!probing) stats.add(stat_id::literals_deduced, clause_lits.size());
            return nullptr;
        }
        // Starts at 1 for g itself, which the steps below leave out.
        antecedent_size = 1;
        ++steps;
        const assigned_t& a = assigned[g >> 1];
        clause* reason = nullptr;
        if (a.binary()) {
            if (analyze_literal(a.reason)) ++open;
        } else {
            if (a.reason == invalid_ref || a.reason == unit_reason) {
                ZK_LOG(level_type::error, kCat, fn, "Invalid reference <%d> in deduce_first_uip_clause().",
                       static_cast<int>(a.reason));
                status = -111;
                return nullptr;
            }
            reason = debug ? ksat_dereference_clause(a.reason) : ksat_unchecked_dereference_clause(a.reason);
            if (reason == nullptr) {
                status = -111;
                return nullptr;
            }
            const unaligned_u32* rl = reason->lits();
            for (std::uint32_t i = 0; i < reason->size; ++i)
                if (rl[i] != g && analyze_literal(rl[i])) ++open;
            if (reason->redundant() && !reason->keep()) analyze_clause_used(reason);
        }
        --resolvent_size;
        if (debug && !remove_resolvent_stack(resolvent, g ^ 1u)) {
            ZK_LOG(level_type::error, kCat, fn, "Unable to remove resolvent stack. Lit = <%d>", static_cast<int>(g ^ 1u));
            status = -111;
            return nullptr;
        }
        // The reason's literals other than g, level 0 aside, are all in the resolvent, so a
        // resolvent smaller than the reason is the reason without g: reason (g, a, b) of size 3
        // and resolvent (a, b) of size 2 let g be removed. A two-literal reason is excluded, as it
        // would shrink to a unit.
        if (on_fly && reason != nullptr && antecedent_size > 2 && resolvent_size < antecedent_size) {
            if (!reason->redundant()) mark_eliminate(g >> 1);
            clause* strengthened = antecedent_size == 3 ? replace_ternary_by_binary(reason, g)
                                                        : on_the_fly_strengthen(reason, g);
            // After one step the resolvent contains the conflict without the negation of g. If it
            // is smaller than the conflict it equals that rest, so the shortened reason is a
            // subset of the conflict, which can then be removed.
            if (steps == 1 && resolvent_size < conflict_size && !embedded && strengthened != nullptr)
                apply_on_the_fly_subsumption(strengthened, c);
            return strengthened;
        }
        --open;
    }
}

// Removes lit from the clause in place; lit must be in slot 0 or 1, since slot 1 is overwritten.
// (g, a, b, c) becomes (a, g, b, c) and then (a, b, c), with level 0 literals dropped on the way.
// Slot 0 keeps its watch, and the highest-level literal of the rest moves to slot 1 and gets a new
// one.
clause* ksat_solver::on_the_fly_strengthen(clause* c, std::uint32_t lit) {
    stats.inc(stat_id::on_fly_strengthened);
    unaligned_u32* lits = c->lits();
    if (lits[0] == lit) swap_literals(lits, lits + 1);
    const std::uint32_t ref = ref_of(c);
    ksat_unwatch_blocking(lit, ref);
    // Proof and checker calls must precede the compaction, which overwrites the literals of the
    // clause they are given.
    if (proof_active()) proof_shrink_clause(c, lit, lits[0]);
    if (checking_active()) checker_add_shrunken_clause(c, lit, lits[0]);
    const std::uint32_t old_size = c->size;
    std::uint32_t n = 1;
    for (std::uint32_t i = 2; i < old_size; ++i) {
        const std::uint32_t x = lits[i];
        if (assigned[x >> 1].level == 0) continue;
        lits[n++] = x;
        if (!c->redundant()) mark_subsume(x >> 1);
    }
    c->size = n;
    c->searched = 2;
    // With glue at least n, the value n - 1 is a real decrease, as ksat_promote_clause demands.
    if (c->redundant() && c->glue >= n) ksat_promote_clause(c, n - 1);
    if (!c->shrunken()) {
        // The mark goes into the last slot of the full-size clause at the first shrink; later
        // shrinks leave it, so the original end stays recognisable.
        c->set_flag(clause::shrunken_bit, true);
        lits[old_size - 1] = invalid_lit;
    }
    std::uint32_t best_k = 1, best_l = assigned[lits[1] >> 1].level;
    for (std::uint32_t k = 2; k < n; ++k) {
        const std::uint32_t l = assigned[lits[k] >> 1].level;
        if (l > best_l) {
            best_l = l;
            best_k = k;
        }
    }
    swap_literals(lits + 1, lits + best_k);
    ksat_watch_blocking(lits[1], lits[0], ref);
    watch_block& b = watches[lits[0]];
    watch_unit* data = watch_store_.stack_data.data();
    // The blocking literal in the watch of slot 0 may be the one just removed, so it is replaced
    // by the new slot 1. A binary watch takes one unit, a longer clause two (blocking literal,
    // then reference), hence the steps of 1 and 2.
    for (std::uint64_t i = b.begin; i < b.begin + b.size;) {
        if (data[i].binary()) {
            ++i;
            continue;
        }
        if (i + 1 < b.begin + b.size && data[i + 1].value == ref) {
            data[i].value = lits[1];
            break;
        }
        i += 2;
    }
    stats.inc(stat_id::conflicts);
    return c;
}

// Lowers the glue of a learnt clause and raises its protection when it enters a better tier. With
// tier1 2 and tier2 6, glue 9 to 2 sets keep, 9 to 5 sets used to 2, and 9 to 7 or 5 to 3 changes
// the glue alone. Kept clauses, original clauses and a glue that does not fall are refused with a
// warning.
bool ksat_solver::ksat_promote_clause(clause* c, std::uint32_t g) {
    constexpr const char* fn = "kis::ksat_solver::ksat_promote_clause";
    // True does not imply a change: with promotion off the glue stays as it was.
    if (!opt.promote) return true;
    if (c == nullptr) {
        ZK_LOG(level_type::error, kCat, fn, "Invalid clause in promote clause");
        return false;
    }
    const std::uint32_t t1 = static_cast<std::uint32_t>(opt.tier1);
    const std::uint32_t t2 = static_cast<std::uint32_t>(std::max(opt.tier1, opt.tier2));
    const std::uint32_t g0 = c->glue;
    if (!c->redundant() || c->keep()) {
        ZK_LOG(level_type::warning, kCat, fn, "Invalid clause: keep = %d, redundant = %d", c->keep() ? 1 : 0,
               c->redundant() ? 1 : 0);
        return false;
    }
    if (g >= g0) {
        ZK_LOG(level_type::warning, kCat, fn, "Invalid glue: new glue(%d) >= old glue(%d)", static_cast<int>(g),
               static_cast<int>(g0));
        return false;
    }
    if (g <= t1) {
        if (g0 > t1) {
            stats.inc(stat_id::clauses_promoted1);
            c->set_flag(clause::keep_bit, true);
            stats.inc(stat_id::clauses_improved);
            c->glue = g;
            return true;
        }
        ZK_LOG(level_type::warning, kCat, fn, "Invalid glue: old glue(%d) <= tier1(%d)", static_cast<int>(g0),
               static_cast<int>(t1));
    } else if (g <= t2 && t2 < g0) {
        if (t1 < g) {
            stats.inc(stat_id::clauses_promoted2);
            c->used = 2;
            stats.inc(stat_id::clauses_improved);
            c->glue = g;
            return true;
        }
        ZK_LOG(level_type::warning, kCat, fn, "Invalid glue: tier1(%d) >= new glue(%d)", static_cast<int>(t1),
               static_cast<int>(g));
    } else if (g0 > t2) {
        stats.inc(stat_id::clauses_kept3);
        if (t2 < g0 && t2 < g) {
            stats.inc(stat_id::clauses_improved);
            c->glue = g;
            return true;
        }
        ZK_LOG(level_type::warning, kCat, fn, "Invalid glue: tier2(%d) >= old glue(%d) _or_ tier2 >= new glue(%d)",
               static_cast<int>(t2), static_cast<int>(g0), static_cast<int>(g));
    } else {
        stats.inc(stat_id::clauses_kept2);
        if (t1 < g0) {
            if (t1 < g && g <= t2) {
                stats.inc(stat_id::clauses_improved);
                c->glue = g;
                return true;
            }
            ZK_LOG(level_type::warning, kCat, fn, "Invalid glue: tier1(%d) >= new glue(%d) _or_ new_glue > tier2(%d)",
                   static_cast<int>(t1), static_cast<int>(g), static_cast<int>(t2));
        } else {
            ZK_LOG(level_type::warning, kCat, fn, "Invalid glue: tier1(%d) >= old glue(%d)", static_cast<int>(t1),
                   static_cast<int>(g0));
        }
    }
    return false;
}

// Adds the two-literal clause first, then unwatches and deletes the old one. That clause may have
// more than three literals, since those of level 0 are skipped here and were not counted in
// antecedent_size. The result is copied into the conflict_clause() slot, where the next analysis
// round reads it like another conflict.
clause* ksat_solver::replace_ternary_by_binary(clause* c, std::uint32_t lit) {
    std::uint32_t ab[2] = {invalid_lit, invalid_lit};
    std::uint32_t k = 0;
    const unaligned_u32* lits = c->lits();
    for (std::uint32_t i = 0; i < c->size && k < 2; ++i) {
        const std::uint32_t x = lits[i];
        if (x == lit || assigned[x >> 1].level == 0) continue;
        ab[k++] = x;
    }
    const bool redundant = c->redundant();
    new_binary_clause(false, redundant, ab[0], ab[1]);
    const std::uint32_t ref = ref_of(c);
    ksat_unwatch_blocking(lits[0], ref);
    ksat_unwatch_blocking(lits[1], ref);
    delete_clause(c);
    stats.add(stat_id::arena_garbage, clause_rounded(c));
    clause* k2 = conflict_clause();
    k2->size = 2;
    k2->set_flag(clause::redundant_bit, redundant);
    k2->lits()[0] = ab[0];
    k2->lits()[1] = ab[1];
    stats.inc(stat_id::conflicts);
    return k2;
}

// The kept clause is a subset of the conflict and takes over its role. From a learnt conflict it
// may inherit a lower glue and a higher use mark. If the conflict was an original clause, the kept
// one must lose its learnt flag, or a later reduction could remove a constraint of the problem.
void ksat_solver::apply_on_the_fly_subsumption(clause* kept, clause* subsumed) {
    const bool d_redundant = subsumed->redundant();
    const std::uint32_t d_glue = subsumed->glue;
    // The subsumed conflict leaves the watches and the database.
    const std::uint32_t dref = ref_of(subsumed);
    ksat_unwatch_blocking(subsumed->lits()[0], dref);
    ksat_unwatch_blocking(subsumed->lits()[1], dref);
    delete_clause(subsumed);
    stats.add(stat_id::arena_garbage, clause_rounded(subsumed));
    stats.inc(stat_id::on_fly_subsumed);
    if (d_redundant) {
        if (kept->redundant() && !kept->keep() && kept != conflict_clause()) {
            if (d_glue < kept->glue) ksat_promote_clause(kept, d_glue);
            if (kept->glue <= static_cast<std::uint32_t>(opt.tier2) && kept->used < 2) kept->used = 2;
        }
        return;
    }
    if (!kept->redundant()) return;
    if (kept == conflict_clause()) {
        // A binary clause carries its learnt flag in the watches of both literals, so both entries
        // must change along with the copy in the slot.
        for (int i = 0; i < 2; ++i) {
            const std::uint32_t l = kept->lits()[i], other = kept->lits()[1 - i];
            watch_block& b = watches[l];
            watch_unit* data = watch_store_.stack_data.data();
            for (std::uint64_t j = b.begin + b.size; j-- > b.begin;) {
                if (data[j].binary() && data[j].value == other) {
                    data[j].flags &= static_cast<std::uint16_t>(~watch_unit::redundant_bit);
                    break;
                }
            }
        }
    } else {
        const std::uint32_t kref = ref_of(kept);
        if (last_irredundant == invalid_ref || last_irredundant < kref) last_irredundant = kref;
    }
    kept->set_flag(clause::redundant_bit, false);
    stats.inc(stat_id::clauses_irredundant);
    stats.dec(stat_id::clauses_redundant);
}

// Groups the literals behind slot 0 by level without comparing them. For this, used turns from a
// count into the next free slot of its level while saved keeps the count, and a last loop restores
// it. With levels 3, 7 and counts 2, 1, the literal of level 7 goes to slot 1 and those of level 3
// to slots 2 and 3.
void ksat_solver::sort_deduced_clause() {
    sort_levels();
    std::uint32_t running = 1;
    for (std::size_t i = levels.size(); i-- > 0;) {
        frame_t& f = frames[levels[i]];
        f.saved = f.used;
        f.used = running;
        running += f.saved;
    }
    const std::size_t n = clause_lits.size();
    sorted_scratch.assign(n, invalid_lit);
    sorted_scratch[0] = clause_lits[0];
    for (std::size_t i = 1; i < n; ++i) {
        const std::uint32_t lit = clause_lits[i];
        frame_t& f = frames[assigned[lit >> 1].level];
        sorted_scratch[f.used++] = lit;
    }
    clause_lits.swap(sorted_scratch);
    for (std::size_t i = levels.size(); i-- > 0;) {
        frame_t& f = frames[levels[i]];
        f.used = f.saved;
    }
    if (debug) {
        for (std::uint32_t lit : clause_lits) {
            if (!is_valid_index(lit)) {
                ZK_LOG(level_type::error, kCat, "kis::ksat_solver::sort_deduced_clause",
                       "Literal <%d> is invalid (sort_deduced_clause).", static_cast<int>(lit));
                break;
            }
        }
    }
}

void ksat_solver::count_learned_clause(std::uint32_t glue, std::uint32_t n) {
    stats.inc(stat_id::clauses_learned);
    if (stable) reluctant_countdown();
    stats.add(stat_id::literals_learned, n);
    mode_block& m = current_mode();
    if (!quiet) m.size.update(n);
    m.fast_glue.update(glue);
    m.slow_glue.update(glue);
}

void ksat_solver::learn_clause() {
    const std::size_t n = clause_lits.size();
    const std::uint32_t a = clause_lits[0];
    // The list holds levels below the current one, so the level of the UIP is not part of the
    // glue.
    const std::uint32_t glue = static_cast<std::uint32_t>(levels.size());
    if (!probing) count_learned_clause(glue, static_cast<std::uint32_t>(n));
    std::uint32_t j = 0;
    if (n > 2) {
        std::size_t best_k = 1;
        std::uint32_t best_l = assigned[clause_lits[1] >> 1].level;
        for (std::size_t k = 1; k < n; ++k) {
            const std::uint32_t l = assigned[clause_lits[k] >> 1].level;
            if (l > best_l) {
                best_l = l;
                best_k = k;
            }
            // One below the current level is the highest a literal behind slot 0 can have, so the
            // search ends there. At level 9, literals of levels 4, 8, 3 stop it at the 8, which
            // moves to slot 1 and sets the backjump level.
            if (l + 1 == level) {
                if (l >= best_l) {
                    best_l = l;
                    best_k = k;
                }
                break;
            }
        }
        std::swap(clause_lits[1], clause_lits[best_k]);
    }
    if (n >= 2) j = assigned[clause_lits[1] >> 1].level;
    // A jump that skips more than chrono_levels levels becomes a step back of one: level 200 with
    // j 5 skips 194, so under a limit of 100 the solver goes to 199 and keeps the levels between.
    if (opt.chrono && j + 1 != level && level > 0 && level - 1 - j > static_cast<std::uint32_t>(opt.chrono_levels)) {
        j = level - 1;
        stats.inc(stat_id::chronological);
    }
    if (level > 0) backtrack(level - 1);
    update_target_and_best();
    backtrack(j);
    if (n == 1) {
        assign_unit_with_proof(a);
        iterating = true;
        stats.inc(stat_id::learned_units);
    } else if (n == 2) {
        learn_binary_clause(a);
    } else {
        learn_large_clause(a, glue);
    }
}

void ksat_solver::learn_binary_clause(std::uint32_t a) {
    const std::uint32_t b = clause_lits[1];
    new_clause(false, true, 1, 2, clause_lits.data());
    assign_binary_implied(true, a, b);
}

void ksat_solver::learn_large_clause(std::uint32_t a, std::uint32_t glue) {
    const std::uint32_t ref =
        new_clause(false, true, glue, static_cast<std::uint32_t>(clause_lits.size()), clause_lits.data());
    // Without a reference there is no clause to act as the reason, so the literal is left
    // unassigned.
    if (ref == invalid_ref) return;
    // The pointer is formed after new_clause because adding to the arena may move its storage.
    clause* c = reinterpret_cast<clause*>(arena.data() + ref);
    c->used = glue <= static_cast<std::uint32_t>(opt.tier2) ? 2 : 1;
    assign_large_implied(a, ref, c);
}

}  // namespace kis
