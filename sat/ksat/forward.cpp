// Forward subsumption and strengthening of the irredundant large clauses,
// and the clean-up of duplicated binary clauses, inside elimination rounds.
#include <algorithm>
#include <cmath>

#include "framework/logs/log.h"
#include "sat/ksat/ksat_solver.h"

namespace kis {

// Drops repeated binary clauses, and deletes or shortens irredundant large clauses that smaller
// clauses make redundant. A round collects candidates, sorts them by size, checks each against the
// clauses connected so far, and connects a survivor in a single watch list. The methods share the
// marks array, which must be all zero between uses, and the subsume bit in flags, which selects
// what gets looked at and is rebuilt at the end of a round for the next one.
double percent(std::uint64_t a, std::uint64_t b);

// Compacts the watch list of l in place, with marks remembering the partners already seen. Marks
// must be clear on entry and are cleared again through the kept watches.
std::uint64_t ksat_solver::dedupe_literal_binaries(std::uint32_t l) {
    watch_block& b = watches[l];
    std::uint64_t j = b.begin, removed = 0;
    const std::uint64_t end = b.begin + b.size;
    for (std::uint64_t i = b.begin; i < end; ++i) {
        const watch_unit u = watch_store_.stack_data[i];
        if (!u.binary()) {
            watch_store_.stack_data[j++] = u;
            continue;
        }
        const std::uint32_t x = u.value;
        const std::uint8_t f = flags[x >> 1];
        // The caller applies the same test to l, so both lists of a binary clause decide alike and
        // no clause is left with a watch on one side only.
        if ((f & (vflag::active | vflag::subsume)) != (vflag::active | vflag::subsume)) {
            watch_store_.stack_data[j++] = u;
            continue;
        }
        if (marks[x]) {
            ++removed;
            // Each surplus copy is met once from either literal and so adds two to removed. Only
            // the smaller literal deletes it, otherwise it would be deleted twice.
            if (l < x) {
                delete_binary(false, l, x);
                stats.inc(stat_id::duplicated);
                stats.inc(stat_id::subsumed);
            }
            continue;
        }
        // Clauses (l, x) and (l, not x) together imply l. The unit is queued and assigned after
        // all lists have been compacted.
        if (marks[x ^ 1u]) delayed.push_back(make_unit(l));
        marks[x] = 1;
        watch_store_.stack_data[j++] = u;
    }
    for (std::uint64_t i = b.begin; i < j; ++i) {
        const watch_unit& u = watch_store_.stack_data[i];
        if (u.binary()) marks[u.value] = 0;
    }
    ksat_resize_vector(b, j - b.begin);
    return removed;
}

void ksat_solver::remove_duplicate_binaries() {
    std::uint64_t removed = 0;
    delayed.clear();
    for (std::uint32_t v = 0; v < vars; ++v) {
        if ((flags[v] & (vflag::active | vflag::subsume)) != (vflag::active | vflag::subsume)) continue;
        removed += dedupe_literal_binaries(2 * v);
        removed += dedupe_literal_binaries(2 * v + 1);
    }
    std::vector<watch_unit> units;
    units.swap(delayed);
    bool found = false;
    for (const watch_unit& u : units) {
        assign_root_unit(u.value);
        found = true;
        if (inconsistent) break;
    }
    if (found && !inconsistent) flush_new_units();
    if (!quiet && ((report_level() >= 0 && (removed > 0 || found)) || report_level() > 1)) report();
}

void ksat_solver::schedule_forward_candidates(std::vector<std::uint32_t>& schedule) {
    const std::uint64_t limit = static_cast<std::uint64_t>(p_int(pid::subsume_clause_limit));
    if (last_irredundant == invalid_ref) return;
    clause* last = ksat_unchecked_dereference_clause(last_irredundant);
    for (clause* c = arena_begin(); c < arena_end(); c = next_clause(c)) {
        const bool stop = c == last;
        if (!c->garbage()) {
            c->set_flag(clause::strengthened_bit, false);
            if (!c->redundant() && c->size <= limit) {
                std::uint32_t k = 0;
                bool sat = false;
                const unaligned_u32* lits = c->lits();
                for (std::uint32_t i = 0; i < c->size; ++i) {
                    if (values[lits[i]] > 0) {
                        sat = true;
                        break;
                    }
                    if (flags[lits[i] >> 1] & vflag::subsume) ++k;
                }
                if (sat) {
                    delete_clause(c);
                    stats.add(stat_id::arena_garbage, clause_rounded(c));
                } else if (k >= 2) {
                    // A large clause is connected later only if all its active variables are
                    // flagged. It can only hit clauses over those same variables, so fewer than
                    // two flagged literals rule such a hit out.
                    schedule.push_back(ref_of(c));
                }
            }
        }
        if (stop) break;
    }
}

// Radix sort by size, one byte per pass from the lowest up. Each pass is stable, so equal sizes
// keep their order, just as in the library sort used when the scratch buffer cannot be allocated.
void ksat_solver::sort_by_size(std::vector<std::uint32_t>& schedule) {
    const std::size_t n = schedule.size();
    if (n < 2) return;
    std::uint32_t* tmp = ksat_malloc<std::uint32_t>(n * sizeof(std::uint32_t));
    if (tmp == nullptr) {
        std::stable_sort(schedule.begin(), schedule.end(), [&](std::uint32_t a, std::uint32_t b) {
            return ksat_unchecked_dereference_clause(a)->size < ksat_unchecked_dereference_clause(b)->size;
        });
        return;
    }
    std::uint32_t all_and = ~0u, all_or = 0;
    for (std::uint32_t r : schedule) {
        const std::uint32_t s = ksat_unchecked_dereference_clause(r)->size;
        all_and &= s;
        all_or |= s;
    }
    std::uint32_t* src = schedule.data();
    std::uint32_t* dst = tmp;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t mask = 0xFFu << shift;
        // A byte on which the AND and the OR of all sizes agree is the same in every clause. Sizes
        // 5, 3 and 4 give AND 0 and OR 7, so only the lowest byte needs a pass.
        if ((all_and & mask) == (all_or & mask)) continue;
        std::size_t count[257] = {0};
        bool sorted = true;
        std::uint32_t prev = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t d = (ksat_unchecked_dereference_clause(src[i])->size & mask) >> shift;
            if (d < prev) sorted = false;
            prev = d;
            // Counting one slot higher makes the prefix sums start positions: for sizes 5, 3 and
            // 4, count[3], count[4] and count[5] become 0, 1 and 2.
            ++count[d + 1];
        }
        if (sorted) continue;
        for (int k = 0; k < 256; ++k) count[k + 1] += count[k];
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t d = (ksat_unchecked_dereference_clause(src[i])->size & mask) >> shift;
            dst[count[d]++] = src[i];
        }
        std::swap(src, dst);
    }
    if (src != schedule.data()) std::copy(src, src + n, schedule.data());
    std::free(tmp);
}

// Compares the clauses watched under l with the candidate whose literals are marked. Returns true
// if one subsumes it; otherwise d may receive a literal the candidate can lose, and is untouched
// if there is none. A list longer than limit is skipped whole.
bool ksat_solver::check_occurrence_list(std::uint32_t l, bool with_binaries, std::uint32_t& d, std::uint64_t limit) {
    watch_block& b = watches[l];
    const std::uint64_t m = b.size;
    if (m == 0 || m > limit) return false;
    // Reading the list itself is charged at one step per 32 watches: 40 watches give (40 + 31) /
    // 32 + 1 = 3.
    std::uint64_t steps = (m + 31) / 32 + 1, checks = 0;
    bool subsumed = false;
    std::uint64_t j = b.begin, i = b.begin;
    const std::uint64_t end = b.begin + b.size;
    for (; i < end && steps <= limit; ++i) {
        const watch_unit u = watch_store_.stack_data[i];
        if (u.binary()) {
            watch_store_.stack_data[j++] = u;
            // Binaries are skipped for a negated literal. A binary (not e, v) with v in the
            // candidate can be found from the list of v instead.
            if (!with_binaries) continue;
            if (marks[u.value]) {
                subsumed = true;
                ++i;
                break;
            }
            // The binary is (l, not v) with l and v both in the candidate, so resolving on v
            // removes v.
            if (marks[u.value ^ 1u]) {
                d = u.value ^ 1u;
                ++i;
                break;
            }
            continue;
        }
        clause* c = ksat_unchecked_dereference_clause(u.value);
        ++steps;
        if (c == nullptr || c->garbage()) continue;
        ++checks;
        const unaligned_u32* lits = c->lits();
        std::uint32_t candidate = invalid_lit;
        bool result = true, satisfied = false;
        for (std::uint32_t k = 0; k < c->size; ++k) {
            const std::uint32_t y = lits[k];
            // Marked literals fit and false ones count as absent. One literal may appear negated,
            // but a second ends the match, since one resolution step removes only one. For the
            // candidate (a, b, c), the clause (a, not b, c) yields b and leaves (a, c).
            if (marks[y] || values[y] < 0) continue;
            if (values[y] > 0) {
                satisfied = true;
                break;
            }
            if (candidate == invalid_lit && marks[y ^ 1u]) {
                candidate = y ^ 1u;
                continue;
            }
            result = false;
            break;
        }
        if (satisfied) {
            delete_clause(c);
            stats.add(stat_id::arena_garbage, clause_rounded(c));
            // The break skips the loop's increment, so without this step the copy loop below would
            // bring the dropped watch back.
            ++i;
            break;
        }
        watch_store_.stack_data[j++] = u;
        if (!result) continue;
        if (candidate == invalid_lit) {
            subsumed = true;
            ++i;
            break;
        }
        d = candidate;
    }
    // After an early stop the unread watches move down unchanged, so none is lost when the list is
    // cut.
    for (; i < end; ++i) watch_store_.stack_data[j++] = watch_store_.stack_data[i];
    ksat_resize_vector(b, j - b.begin);
    stats.add(stat_id::subsumption_checks, checks);
    stats.add(stat_id::forward_checks, checks);
    stats.add(stat_id::forward_steps, steps);
    return subsumed;
}

// Returns true only for a subsumed clause. The clause may also end up deleted as satisfied, as a
// unit or as a binary, so callers must recheck garbage and inconsistent.
bool ksat_solver::forward_check_clause(clause* c, bool& strengthened,
                                       std::vector<std::uint32_t>& new_binaries) {
    strengthened = false;
    unaligned_u32* lits = c->lits();
    std::uint32_t n = 0, x = 0;
    for (std::uint32_t i = 0; i < c->size; ++i) {
        const std::uint32_t y = lits[i];
        if (values[y] > 0) {
            delete_clause(c);
            stats.add(stat_id::arena_garbage, clause_rounded(c));
            break;
        }
        if (values[y] < 0) continue;
        marks[y] = 1;
        ++n;
        // The XOR recovers the remaining literal without a search. For literals 6 and 9 it is 15,
        // and if d is 6, then 15 ^ 6 gives the unit 9.
        x ^= y;
    }
    auto clear_marks = [&]() {
        for (std::uint32_t i = 0; i < c->size; ++i) marks[lits[i]] = 0;
    };
    if (c->garbage() || n < 2) clear_marks();
    if (c->garbage()) return false;
    if (n == 0) {
        derive_empty_clause();
        return false;
    }
    if (n == 1) {
        assign_root_unit(x);
        delete_clause(c);
        stats.add(stat_id::arena_garbage, clause_rounded(c));
        flush_new_units();
        return false;
    }
    stats.inc(stat_id::forward_steps);
    const std::uint64_t u = elim.subsume_occur_limit;
    std::uint32_t d = invalid_lit;
    bool subsumed = false;
    for (std::uint32_t i = 0; i < c->size && !subsumed; ++i) {
        const std::uint32_t e = lits[i];
        if (!(flags[e >> 1] & vflag::active)) continue;
        // A subsuming clause is connected under some literal of the candidate, while one connected
        // under a negated literal can only remove e. A later find overwrites d: just one literal
        // goes per check, because the clause that justifies one removal may contain the other
        // literal.
        subsumed = check_occurrence_list(e, true, d, u) || check_occurrence_list(e ^ 1u, false, d, u);
    }
    clear_marks();
    if (subsumed) {
        delete_clause(c);
        stats.add(stat_id::arena_garbage, clause_rounded(c));
        stats.inc(stat_id::subsumed);
        stats.inc(stat_id::forward_subsumed);
        return true;
    }
    if (d == invalid_lit) return false;
    stats.inc(stat_id::strengthened);
    stats.inc(stat_id::forward_strengthened);
    if (n == 2) {
        assign_root_unit(x ^ d);
        delete_clause(c);
        stats.add(stat_id::arena_garbage, clause_rounded(c));
        strengthened = true;
        flush_new_units();
        return false;
    }
    if (proof_active()) proof_shrink_clause(c, d, invalid_lit);
    if (!checker_add_shrunken_clause(c, d, invalid_lit)) return false;
    if (!(flags[d >> 1] & (vflag::eliminate | vflag::fixed))) {
        flags[d >> 1] |= vflag::eliminate;
        stats.inc(stat_id::variables_removed);
    }
    if (n == 3) {
        // Without d two literals remain, and the clause moves from the arena into a pair of
        // watches. The pair is recorded because the round later clears the subsume flags set here.
        std::uint32_t ab[2], k = 0;
        for (std::uint32_t i = 0; i < c->size; ++i)
            if (lits[i] != d && values[lits[i]] == 0 && k < 2) ab[k++] = lits[i];
        stats.add(stat_id::arena_garbage, clause_rounded(c));
        c->set_flag(clause::garbage_bit, true);
        mark_subsume(ab[0] >> 1);
        mark_subsume(ab[1] >> 1);
        ksat_push_vectors(watches[ab[0]], make_unit(ab[1], true, false));
        ksat_push_vectors(watches[ab[1]], make_unit(ab[0], true, false));
        new_binaries.push_back(ab[0]);
        new_binaries.push_back(ab[1]);
        strengthened = true;
        return false;
    }
    const std::uint32_t old_size = c->size;
    std::uint32_t k = 0;
    for (std::uint32_t i = 0; i < old_size; ++i) {
        const std::uint32_t y = lits[i];
        if (y == d || values[y] < 0) continue;
        lits[k++] = y;
        mark_subsume(y >> 1);
    }
    if (!c->shrunken()) {
        // Since d was dropped, the last old slot holds no live literal. The mark is written at the
        // first shortening only, as later sizes no longer reach the original end.
        lits[old_size - 1] = 0xFFFFFFFFu;
        c->set_flag(clause::shrunken_bit, true);
    }
    c->set_flag(clause::strengthened_bit, true);
    c->size = k;
    c->searched = 2;
    return false;
}

// Returns true when the formula is inconsistent or no variable was flagged again, so that another
// round would have nothing new to look at.
bool ksat_solver::forward_subsume_round() {
    std::vector<std::uint32_t> schedule;
    schedule_forward_candidates(schedule);
    const std::size_t s = schedule.size();
    const bool msg = phase_messages();
    if (msg)
        ksat_phase("forward", stat_id::forward_subsumptions,
                   zk::ring_format("scheduled %zu irredundant clauses %.0f%%", s,
                                   percent(s, stats.get(stat_id::clauses_irredundant)))
                       .c_str());
    // A clause is compared only with those connected before it, and a longer clause cannot subsume
    // a shorter one.
    sort_by_size(schedule);
    const std::uint64_t u = static_cast<std::uint64_t>(p_int(pid::subsume_occur_limit));
    // The base effort grows a little faster than the schedule: for s = 90 it is 91 * log10(100) =
    // 182.
    const std::uint64_t E = compute_effort_limit(
        pid::forward_effort, stat_id::forward_steps,
        static_cast<std::uint64_t>((s + 1.0) * std::log10(static_cast<double>(s) + 10.0)));
    std::size_t checked = 0, subsumed = 0, shortened = 0, processed = 0;
    std::vector<std::uint32_t> new_binaries;
    for (; processed < s && stats.get(stat_id::forward_steps) <= E; ++processed) {
        if (terminate.load(std::memory_order_relaxed)) {
            check_terminate(5);
            break;
        }
        clause* c = ksat_dereference_clause(schedule[processed]);
        if (c == nullptr) return false;
        ++checked;
        bool strengthened = false;
        if (c->garbage()) continue;
        if (forward_check_clause(c, strengthened, new_binaries))
            ++subsumed;
        else if (strengthened)
            ++shortened;
        if (inconsistent) {
            // This clause has been checked, but the break skips the loop's increment and would
            // leave it counted as unchecked.
            ++processed;
            break;
        }
        if (c->garbage()) continue;
        const unaligned_u32* lits = c->lits();
        std::uint32_t best = invalid_lit;
        std::uint64_t best_size = 0;
        bool connect = true;
        for (std::uint32_t i = 0; i < c->size; ++i) {
            const std::uint32_t y = lits[i];
            const std::uint8_t f = flags[y >> 1];
            if (!(f & vflag::active)) continue;
            if (!(f & vflag::subsume)) {
                connect = false;
                break;
            }
            const std::uint64_t sz = watches[y].size;
            // One list is enough, because a later candidate scans the lists of its active literals
            // and of their negations. The shortest list keeps those scans cheap.
            if (best == invalid_lit || sz <= best_size) {
                best = y;
                best_size = sz;
            }
        }
        // Connecting after the check keeps a clause from meeting itself as its own subsumer. If
        // even the shortest list is over the limit, the clause stays unconnected.
        if (connect && best != invalid_lit && best_size <= u)
            ksat_push_vectors(watches[best], make_unit(schedule[processed]));
    }
    if (msg) {
        if (subsumed > 0)
            ksat_phase("forward", stat_id::forward_subsumptions,
                       zk::ring_format("subsumed %zu clauses %.2f%% of %zu checked %.0f%%", subsumed,
                                       percent(subsumed, checked), checked, percent(checked, s))
                           .c_str());
        if (shortened > 0)
            ksat_phase("forward", stat_id::forward_subsumptions,
                       zk::ring_format("strengthened %zu clauses %.2f%% of %zu checked %.0f%%", shortened,
                                       percent(shortened, checked), checked, percent(checked, s))
                           .c_str());
        if (subsumed == 0 && shortened == 0)
            ksat_phase("forward", stat_id::forward_subsumptions,
                       zk::ring_format("no clause subsumed nor strengthened out of %zu checked %.0f%%", checked,
                                       percent(checked, s))
                           .c_str());
    }
    // From here the flags are rebuilt from the clauses not reached, the clauses shortened in place
    // and the new binaries, so the next round concentrates on their variables.
    for (std::uint32_t v = 0; v < vars; ++v) flags[v] &= static_cast<std::uint8_t>(~vflag::subsume);
    std::size_t remaining = 0, k = 0;
    for (std::size_t i = 0; i < s; ++i) {
        clause* c = ksat_unchecked_dereference_clause(schedule[i]);
        if (c->garbage()) continue;
        if (i < processed && !(c->flags & clause::strengthened_bit)) continue;
        ++remaining;
        const unaligned_u32* lits = c->lits();
        for (std::uint32_t j = 0; j < c->size; ++j) {
            std::uint8_t& f = flags[lits[j] >> 1];
            if (!(f & vflag::subsume)) {
                f |= vflag::subsume;
                ++k;
            }
        }
    }
    for (std::uint32_t lit : new_binaries) {
        std::uint8_t& f = flags[lit >> 1];
        if (!(f & vflag::subsume)) {
            f |= vflag::subsume;
            ++k;
        }
    }
    if (msg) {
        if (remaining > 0)
            ksat_phase("forward", stat_id::forward_subsumptions,
                       zk::ring_format("%zu unchecked clauses remain %.0f%%", remaining, percent(remaining, s)).c_str());
        else
            ksat_phase("forward", stat_id::forward_subsumptions,
                       zk::ring_format("all %zu scheduled clauses checked", s).c_str());
    }
    if (!quiet && ((report_level() >= 0 && subsumed > 0) || report_level() > 1)) report();
    return inconsistent || k == 0;
}

}  // namespace kis
