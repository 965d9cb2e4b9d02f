// Local search over the irredundant clauses (break-value sampling) whose
// best assignment becomes the saved phases; and the warm-up that assigns
// every variable by decisions and propagation before a walk.
#include <algorithm>
#include <cmath>

#include "framework/logs/log.h"
#include "sat/ksat/ksat_solver.h"

namespace kis {

using zk::logs::category_type;
using zk::logs::level_type;
// Runs a bounded local search and turns its best assignment into saved phases. The binary clauses
// are taken out of the watch lists, the blocks are refilled with clause indices as occurrence
// lists, literals are flipped until no clause is unsatisfied or a limit is hit, and the regular
// watches are then rebuilt. The walker carries the state the steps share: a count of true literals
// for each clause, the list of unsatisfied clauses and a trail of flips. Meanwhile values holds
// the walk assignment and saved_values the root one. Release must come before rewatching, because
// watches are chosen from the restored root values.
constexpr category_type kCat = category_type::ksat;

double percent(std::uint64_t a, std::uint64_t b);

// Alternates decide and full propagation until no variable is unassigned, then undoes it all down
// to the root. Nothing here reacts to a conflict; the inner loop just drains the trail.
void ksat_solver::warm_up() {
    profile_scope scope(profile, kis_profile_module::warmup);
    stats.inc(stat_id::warmups);
    while (unassigned > 0) {
        // The break still reaches backtrack(0), so an interrupted warm-up ends at the root level
        // too.
        if (terminate.load(std::memory_order_relaxed)) {
            check_terminate(19);
            break;
        }
        decide();
        profile_scope prop(profile, kis_profile_module::propagate);
        // propagated is a position in the trail, so the difference after the loop is the number of
        // literals handled: going from 40 to 47 counts 7. The tick counter restarts at zero for
        // each decision because its full value is added to the totals.
        const std::uint64_t start = propagated;
        propagation_ticks = 0;
        while (propagated < trail.size()) propagate_literal_full(nullptr, trail[propagated++], 1);
        const std::uint64_t n = propagated - start, t = propagation_ticks;
        stats.add(stat_id::propagations, n);
        stats.add(stat_id::search_propagations, n);
        stats.add(stable ? stat_id::stable_propagations : stat_id::focused_propagations, n);
        stats.add(stat_id::ticks, t);
        stats.add(stat_id::search_ticks, t);
        stats.add(stable ? stat_id::stable_ticks : stat_id::focused_ticks, t);
    }
    backtrack(0);
}

// Refuses instances too large for the walker's 32-bit indices, then runs one walk at level 0. The
// root level matters: run_walk treats the values it finds as permanent and deletes clauses they
// satisfy.
void ksat_solver::ksat_local_search() {
    // Upper bound for the large clause references the walk stores, since attaching stops at
    // last_irredundant. The limit keeps bit 31 clear, which clause_refs uses to mark a binary
    // clause.
    const std::uint64_t R = last_irredundant == invalid_ref ? arena.size() : last_irredundant;
    if (R > 0x7FFFFFFFull) {
        if (phase_messages())
            ksat_phase("walk", stat_id::walks,
                       zk::ring_format("last irredundant clause refer %u too large", static_cast<unsigned>(R)).c_str());
        return;
    }
    // This bound also keeps the cast to the 32-bit clause_capacity in setup_walker lossless.
    if (stats.get(stat_id::clauses_irredundant) > 2147483647ull) {
        if (phase_messages())
            ksat_phase("walk", stat_id::walks,
                       zk::ring_format("way too many irredundant clauses %zu", stats.get(stat_id::clauses_irredundant))
                           .c_str());
        return;
    }
    if (level != 0) backtrack(0);
    // The warm-up propagates over the regular watches, so it has to finish before run_walk takes
    // them apart.
    if (p_bool(pid::warm_up_use)) warm_up();
    begin_simplifying(kis_profile_module::walking);
    run_walk();
    end_simplifying(kis_profile_module::walking);
}

// Gives each active variable a value, trying target, then saved, then the initial phase. With no
// target and a saved phase of -1, values[2v] becomes -1 and values[2v+1] becomes 1. Inactive
// variables are skipped, so those fixed at the root keep their value.
void ksat_solver::load_walk_assignment() {
    stats.inc(stat_id::walk_decisions);
    // With warm-up in use the targets are ignored and the walk starts from the saved phases.
    const bool use_target = stable && !p_bool(pid::warm_up_use);
    const std::int8_t initial = p_bool(pid::phase_use) ? 1 : -1;
    std::uint32_t imported = 0, overwritten = 0;
    for (std::uint32_t v = 0; v < vars; ++v) {
        if (!(flags[v] & vflag::active)) continue;
        std::int8_t p = 0;
        if (use_target && target[v] != 0) p = target[v];
        if (p == 0) p = saved[v];
        if (p == 0) p = initial;
        // saved must equal the starting assignment, because flush_walk_trail later replays only
        // flips on top of it.
        if (p != saved[v]) {
            saved[v] = p;
            ++overwritten;
        }
        values[2 * v] = p;
        values[2 * v + 1] = static_cast<std::int8_t>(-p);
        ++imported;
    }
    if (phase_messages())
        ksat_phase("walk", stat_id::walks,
                   zk::ring_format("imported %u decision phases %.0f%% (saved %u phases %.0f%%)", imported,
                                   percent(imported, active), overwritten, percent(overwritten, active))
                       .c_str());
}

// Fills table[b] with base^b, the score of a literal whose flip breaks b clauses. A larger cb
// punishes breaking more strongly.
void ksat_solver::fit_break_table(walker& w) {
    double cb = 2.0;
    // run_walk has already counted this walk, so the first, third and further odd walks fit cb to
    // the average clause size, while even ones keep 2.0.
    if (stats.get(stat_id::walks) & 1) {
        static const double xs[] = {0, 3, 4, 5, 6, 7};
        static const double ys[] = {2.0, 2.5, 2.85, 3.7, 5.1, 7.4};
        // The loop tests the first four segments; a size above 6 stays on the last one and is
        // extrapolated past 7. Size 3.5 gives 2.5 + 0.35 * 0.5 = 2.675, and size 8 gives 5.1 + 2.3
        // * 2 = 9.7.
        int seg = 4;
        for (int k = 0; k < 4; ++k)
            if (xs[k] <= w.average_size && w.average_size <= xs[k + 1]) {
                seg = k;
                break;
            }
        cb = ys[seg] + (ys[seg + 1] - ys[seg]) * (w.average_size - xs[seg]) / (xs[seg + 1] - xs[seg]);
    }
    const double base = 1.0 / cb;
    w.table.clear();
    // Ends when p underflows to zero. That relies on base being at most one half, as cb never
    // drops below 2: with a larger base the smallest denormal would round back to itself and the
    // loop would not end.
    for (double p = 1.0; p != 0.0; p *= base) w.table.push_back(p);
    w.table_size = static_cast<std::uint32_t>(w.table.size());
    // The last nonzero power serves for break counts beyond the table, so a score stays positive.
    w.epsilon = w.table.empty() ? 0 : w.table.back();
    if (phase_messages()) {
        ksat_phase("walk", stat_id::walks, zk::ring_format("CB %.2f with inverse %.2f as base", cb, base).c_str());
        ksat_phase("walk", stat_id::walks,
                   zk::ring_format("table size %u and epsilon %g", w.table_size, w.epsilon).c_str());
    }
}

// Builds the walker from the separated binary pairs, which it takes over by swap; run_walk swaps
// them back before the release.
void ksat_solver::setup_walker(walker& w, std::vector<std::uint32_t>& binaries) {
    w = walker{};
    w.solver = this;
    w.clause_capacity = static_cast<std::uint32_t>(stats.get(stat_id::clauses_irredundant));
    w.binaries.swap(binaries);
    // Mixing in the walk count gives successive walks different random sequences under the same
    // seed.
    w.random = static_cast<std::uint64_t>(p_int(pid::seed)) ^ stats.get(stat_id::walks);
    // The copy must be taken before load_walk_assignment overwrites values. From here on, a
    // nonzero entry in saved_values means fixed at the root.
    w.saved_values = values;
    load_walk_assignment();
    w.counters.reserve(w.clause_capacity);
    w.clause_refs.reserve(w.clause_capacity);
    // Binary clauses take the first indices, and their number is the index at which the large
    // clauses start.
    const std::uint32_t binary_clauses = attach_walk_binaries(w);
    attach_walk_large_clauses(w, binary_clauses);
    w.unsat_count = w.initial_unsat = static_cast<std::uint32_t>(w.unsatisfied.size());
    if (phase_messages()) {
        ksat_phase("walk", stat_id::walks,
                   zk::ring_format("initially %u unsatisfied irredundant clauses %.0f%% out of %zu", w.unsat_count,
                                   percent(w.unsat_count, stats.get(stat_id::clauses_irredundant)),
                                   stats.get(stat_id::clauses_irredundant))
                       .c_str());
    }
    // The literal count over the irredundant clauses at setup, attached or not.
    w.average_size = w.clause_capacity ? w.average_size / static_cast<double>(w.clause_capacity) : 0;
    if (phase_messages())
        ksat_phase("walk", stat_id::walks, zk::ring_format("average clause size %.2f", w.average_size).c_str());
    w.minimum = w.unsat_count;
    // Reads average_size, so it has to follow the division above.
    fit_break_table(w);
}

// The detached irredundant binary clauses whose two literals have a walk
// value; each literal's watch block receives the clause's index.
std::uint32_t ksat_solver::attach_walk_binaries(walker& w) {
    std::uint32_t attached = 0, unsatisfied = 0;
    const std::size_t n = w.binaries.size();
    // The vector is flat, two literals for each clause, so k steps by two and the pair occupies k
    // and k + 1.
    for (std::size_t k = 0; k + 1 < n; k += 2) {
        const std::uint32_t a = w.binaries[k], b = w.binaries[k + 1];
        if (values[a] == 0 || values[b] == 0) continue;
        const std::uint32_t idx = static_cast<std::uint32_t>(w.counters.size());
        ksat_push_vectors(watches[a], make_unit(idx));
        ksat_push_vectors(watches[b], make_unit(idx));
        walker::counter c;
        c.count = (values[a] > 0 ? 1 : 0) + (values[b] > 0 ? 1 : 0);
        c.position = 0;
        // position has a meaning only while count is 0: it is the clause's place in unsatisfied,
        // which lets walk_make_update remove it without a search.
        if (c.count == 0) {
            c.position = static_cast<std::uint32_t>(w.unsatisfied.size());
            w.unsatisfied.push_back(idx);
            ++unsatisfied;
        }
        w.counters.push_back(c);
        // Bit 31 marks a binary clause and the rest is the place of its first literal. The third
        // pair starts at 4 and is stored as 0x80000004.
        w.clause_refs.push_back(0x80000000u | static_cast<std::uint32_t>(k));
        // Holds a plain sum of literals until setup_walker divides it.
        w.average_size += 2;
        ++attached;
    }
    if (phase_messages())
        ksat_phase("walk", stat_id::walks,
                   zk::ring_format("initially %u unsatisfied binary clauses %.0f%% out of %u", unsatisfied,
                                   percent(unsatisfied, attached), attached)
                       .c_str());
    return attached;
}

// The irredundant large clauses up to the last irredundant one, numbered
// from `first` on. A clause satisfied at the root is deleted; a literal
// fixed false at the root keeps its value during the walk and is never a
// candidate, so it gets no occurrence.
void ksat_solver::attach_walk_large_clauses(walker& w, std::uint32_t first) {
    std::uint32_t attached = 0, unsatisfied = 0;
    // Advances only when a counter is pushed, so idx stays equal to the clause's place in counters
    // and clause_refs.
    std::uint32_t idx = first;
    clause* last = last_irredundant == invalid_ref ? nullptr : ksat_unchecked_dereference_clause(last_irredundant);
    for (clause* c = arena_begin(); c < arena_end(); c = next_clause(c)) {
        // Noted up front but acted on at the end of the body, so the last irredundant clause is
        // itself attached.
        const bool stop = c == last;
        if (!c->garbage() && !c->redundant()) {
            const unaligned_u32* lits = c->lits();
            const std::uint32_t size = c->size;
            bool satisfied = false;
            // Tests the root values, not the walk values: only a clause true at the root may be
            // deleted for good.
            for (std::uint32_t k = 0; k < size && !satisfied; ++k) satisfied = w.saved_values[lits[k]] > 0;
            if (satisfied) {
                delete_clause(c);
                stats.add(stat_id::arena_garbage, clause_rounded(c));
            } else {
                walker::counter cnt;
                cnt.count = 0;
                cnt.position = 0;
                for (std::uint32_t k = 0; k < size; ++k) {
                    const std::uint32_t l = lits[k];
                    // walk_clause_literals applies the same filter, so the candidates it returns
                    // are those that have occurrences here.
                    if (values[l] == 0 || w.saved_values[l] != 0) continue;
                    ksat_push_vectors(watches[l], make_unit(idx));
                    if (values[l] > 0) ++cnt.count;
                    w.average_size += 1;
                }
                if (cnt.count == 0) {
                    cnt.position = static_cast<std::uint32_t>(w.unsatisfied.size());
                    w.unsatisfied.push_back(idx);
                    ++unsatisfied;
                }
                w.counters.push_back(cnt);
                w.clause_refs.push_back(ref_of(c));
                ++idx;
                ++attached;
            }
        }
        if (stop) break;
    }
    if (phase_messages())
        ksat_phase("walk", stat_id::walks,
                   zk::ring_format("initially %u unsatisfied large clauses %.0f%% out of %u", unsatisfied,
                                   percent(unsatisfied, attached), attached)
                       .c_str());
}

// Collects the literals of clause idx that may be flipped, replacing the contents of out.
std::uint32_t ksat_solver::walk_clause_literals(const walker& w, std::uint32_t idx, std::vector<std::uint32_t>& out) {
    out.clear();
    const std::uint32_t ref = w.clause_refs[idx];
    if (ref & 0x80000000u) {
        const std::uint32_t p = ref & 0x7FFFFFFFu;
        out.push_back(w.binaries[p]);
        out.push_back(w.binaries[p + 1]);
    } else {
        const clause* c = ksat_unchecked_dereference_clause(ref);
        const unaligned_u32* lits = c->lits();
        for (std::uint32_t k = 0; k < c->size; ++k)
            if (values[lits[k]] != 0 && w.saved_values[lits[k]] == 0) out.push_back(lits[k]);
    }
    return static_cast<std::uint32_t>(out.size());
}

// Takes an unsatisfied clause and samples one of its literals with probability proportional to its
// score. unsat_count must not be zero; walking_loop ensures this by running only while minimum,
// which never exceeds it, is positive.
std::uint32_t ksat_solver::pick_literal(walker& w) {
    // The flip counter cycles through the list: 17 flips with 5 unsatisfied clauses selects place
    // 2.
    const std::uint32_t idx = w.unsatisfied[w.flips % w.unsat_count];
    ++w.flips;
    std::vector<std::uint32_t>& ls = w.scratch;
    walk_clause_literals(w, idx, ls);
    w.scores.clear();
    double sum = 0;
    std::uint32_t fallback = invalid_lit;
    std::uint64_t steps = 0;
    for (std::uint32_t l : ls) {
        std::uint32_t b = 0;
        // l is false now, so its negation is true. A clause containing the negation breaks if that
        // is its single true literal, hence the test for a count of 1.
        const watch_block& ob = watches[l ^ 1u];
        const watch_unit* occ = watch_store_.stack_data.data() + ob.begin;
        for (std::uint64_t k = 0; k < ob.size; ++k)
            if (w.counters[occ[k].value].count == 1) ++b;
        steps += ob.size + 1;
        // With base 0.5, break counts 0 and 2 score 1 and 0.25, so the first literal is picked in
        // about 80% of the draws.
        const double s = b < w.table_size ? w.table[b] : w.epsilon;
        w.scores.push_back(s);
        sum += s;
        fallback = l;
    }
    stats.add(stat_id::walk_steps, steps);
    if (fallback == invalid_lit) {
        ZK_LOG(level_type::warning, kCat, "kis::ksat_solver::pick_literal", "pick_literal: picked_lit == INVALID_LIT(%d)",
               -1);
        return invalid_lit;
    }
    w.random = w.random * 6364136223846793005ull + 1442695040888963407ull;
    // The upper 32 bits become a fraction below 1, so the threshold normally lies below sum.
    // Should rounding keep run from passing it, the last literal is returned.
    const double threshold = static_cast<double>(w.random >> 32) * (1.0 / 4294967296.0) * sum;
    double run = 0;
    for (std::size_t k = 0; k < ls.size(); ++k) {
        run += w.scores[k];
        if (run > threshold) return ls[k];
    }
    return fallback;
}

// Counts lit as true in its clauses; those that had no true literal leave the unsatisfied list.
void ksat_solver::walk_make_update(walker& w, std::uint32_t lit) {
    std::uint64_t steps = 1;
    const watch_block& ob = watches[lit];
    const watch_unit* occ = watch_store_.stack_data.data() + ob.begin;
    for (std::uint64_t k = 0; k < ob.size; ++k) {
        const std::uint32_t c = occ[k].value;
        ++steps;
        if (w.counters[c].count++ == 0) {
            // Removal in constant time: the last entry moves into the gap and its position is
            // updated. This also holds when the clause is itself the last entry.
            const std::uint32_t pos = w.counters[c].position;
            const std::uint32_t last = w.unsatisfied.back();
            w.unsatisfied[pos] = last;
            w.counters[last].position = pos;
            w.unsatisfied.pop_back();
            ++steps;
        }
    }
    stats.add(stat_id::walk_steps, steps);
}

// Counterpart for the negation of lit, which has just become false. Clauses losing their last true
// literal are appended to the unsatisfied list with their position recorded.
void ksat_solver::walk_break_update(walker& w, std::uint32_t lit) {
    std::uint64_t steps = 1;
    const watch_block& ob = watches[lit ^ 1u];
    const watch_unit* occ = watch_store_.stack_data.data() + ob.begin;
    for (std::uint64_t k = 0; k < ob.size; ++k) {
        const std::uint32_t c = occ[k].value;
        ++steps;
        if (--w.counters[c].count == 0) {
            w.counters[c].position = static_cast<std::uint32_t>(w.unsatisfied.size());
            w.unsatisfied.push_back(c);
        }
    }
    stats.add(stat_id::walk_steps, steps);
}

// Applies the flips up to the best point to saved. With keep set, they are also dropped from the
// trail, and later flips stay recorded relative to the new saved phases.
void ksat_solver::flush_walk_trail(walker& w, bool keep) {
    const std::uint32_t n = w.best_trail == invalid_lit ? 0 : w.best_trail;
    for (std::uint32_t k = 0; k < n && k < w.flipped_trail.size(); ++k) {
        const std::uint32_t l = w.flipped_trail[k];
        // The trail holds the literals made true: literal 7 sets variable 3 to -1, literal 6 sets
        // it to 1.
        saved[l >> 1] = (l & 1u) ? -1 : 1;
    }
    if (keep) {
        w.flipped_trail.erase(w.flipped_trail.begin(), w.flipped_trail.begin() + n);
        w.best_trail = 0;
    }
}

void ksat_solver::record_walk_minimum(walker& w) {
    w.minimum = w.unsat_count;
    // invalid_lit means flips are not being recorded, so the whole assignment is copied and
    // recording restarts from it. Otherwise noting the trail length is enough.
    if (w.best_trail == invalid_lit) {
        for (std::uint32_t v = 0; v < vars; ++v)
            if (values[2 * v] != 0) saved[v] = values[2 * v];
        w.best_trail = 0;
    } else {
        w.best_trail = static_cast<std::uint32_t>(w.flipped_trail.size());
    }
}

// Flips one literal per round and keeps counters, unsatisfied list and trail in step, stopping at
// zero unsatisfied clauses, the step limit or termination.
void ksat_solver::walking_loop(walker& w) {
    const std::uint32_t m0 = w.minimum;
    // Bounds the trail: 100 variables allow 26 entries before it is flushed or dropped.
    const std::size_t trail_limit = vars / 4 + 1;
    while (w.minimum > 0) {
        // Compared with the running walk_steps total, so step_limit is an absolute value and not
        // an allowance for this walk.
        if (stats.get(stat_id::walk_steps) >= w.step_limit) break;
        if (terminate.load(std::memory_order_relaxed)) {
            check_terminate(18);
            break;
        }
        stats.inc(stat_id::flipped);
        ++w.flips;
        const std::uint32_t l = pick_literal(w);
        if (l == invalid_lit) continue;
        values[l] = 1;
        values[l ^ 1u] = -1;
        walk_make_update(w, l);
        walk_break_update(w, l);
        w.unsat_count = static_cast<std::uint32_t>(w.unsatisfied.size());
        bool push = true;
        if (w.best_trail != invalid_lit) {
            if (w.flipped_trail.size() >= trail_limit) {
                // None of the recorded flips led to a new minimum, and saved already holds the
                // best assignment. The trail is dropped, and the next minimum is copied in full.
                if (w.best_trail == 0) {
                    w.flipped_trail.clear();
                    w.best_trail = invalid_lit;
                    push = false;
                } else {
                    flush_walk_trail(w, true);
                }
            }
            if (push) w.flipped_trail.push_back(l);
        }
        // Runs after the flip was pushed, so the recorded trail length includes the flip that
        // reached the minimum.
        if (w.unsat_count < w.minimum) record_walk_minimum(w);
    }
    if (phase_messages())
        ksat_phase("walk", stat_id::walks,
                   zk::ring_format("%s minimum %u after %zu flips", w.minimum < m0 ? "new" : "unchanged", w.minimum,
                                   w.flips)
                       .c_str());
}

void ksat_solver::store_walk_phases(walker& w) {
    if (w.minimum == w.initial_unsat) {
        if (phase_messages()) ksat_phase("walk", stat_id::walks, "no improvement thus keeping saved phases");
        return;
    }
    if (phase_messages())
        ksat_phase("walk", stat_id::walks,
                   zk::ring_format("saving improved assignment of %u unsatisfied clauses", w.minimum).c_str());
    // For 0 or invalid_lit, saved already holds the best assignment and there is nothing to
    // replay.
    if (w.best_trail != invalid_lit && w.best_trail > 0) flush_walk_trail(w, false);
    stats.inc(stat_id::walk_improved);
}

void ksat_solver::release_walker(walker& w) {
    if (w.saved_values.empty()) {
        // Without the copy the walk assignment cannot be undone; the values
        // are left as they are rather than wiped.
        ZK_LOG(level_type::error, kCat, "kis::ksat_solver::release_walker", "Error: walker saved value is empty.");
    } else {
        values = w.saved_values;
    }
    w = walker{};
}

// The binary clauses leave the watch lists (those with a root-assigned
// literal are deleted), the blocks become the walker's occurrence lists,
// and afterwards all clauses are watched again and the trail propagated
// from its start.
void ksat_solver::run_walk() {
    stats.inc(stat_id::walks);
    std::vector<std::uint32_t> pairs;
    std::vector<saved_binary> redundant;
    separate_binary_watches(&pairs, &redundant);
    // From here the blocks hold clause indices instead of watches, and ksat_push_blocking_watch
    // refuses to add pairs.
    watching = false;
    walker w;
    setup_walker(w, pairs);
    w.step_limit = compute_effort_limit(
        pid::walk_effort, stat_id::walk_steps,
        2 * (stats.get(stat_id::clauses_redundant) + stats.get(stat_id::clauses_irredundant)));
    w.flips = 0;
    walking_loop(w);
    store_walk_phases(w);
    // Takes the pairs back before release_walker resets the walker and would discard them.
    pairs.swap(w.binaries);
    release_walker(w);
    if (inconsistent) return;
    // The occurrence units carry no binary flag, so this empties the blocks of them.
    remove_large_watches();
    // Has to precede watch_all_large_clauses, whose pushes are refused while watching is off.
    watching = true;
    rewatch_walk_pairs(pairs);
    rewatch_walk_saved_binaries(redundant);
    watch_all_large_clauses();
    propagate_from_start();
}

// Restores both directions of each irredundant binary, including pairs that attach_walk_binaries
// skipped.
void ksat_solver::rewatch_walk_pairs(const std::vector<std::uint32_t>& pairs) {
    for (std::size_t k = 0; k + 1 < pairs.size(); k += 2) {
        const std::uint32_t l = pairs[k], x = pairs[k + 1];
        ksat_push_vectors(watches[l], make_unit(x, true, false));
        ksat_check_vectors();
        ksat_push_vectors(watches[x], make_unit(l, true, false));
        ksat_check_vectors();
    }
}

// No variable is eliminated during a walk, so every saved binary goes back.
void ksat_solver::rewatch_walk_saved_binaries(const std::vector<saved_binary>& saved_list) {
    reconnect_saved_binaries(saved_list);
    ksat_check_vectors();
}

}  // namespace kis
