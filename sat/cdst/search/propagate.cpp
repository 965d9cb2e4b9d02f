// Assignment, unit propagation over two watched literals, and backtracking.
#include <climits>

#include "framework/core/debug_check.h"
#include "sat/cdst/internal.h"

namespace cdst {

namespace {
// Watch entries between the one visited and the one whose clause is fetched.
constexpr std::ptrdiff_t k_prefetch_distance = 6;
// The walks fetch clause records ahead while more than one visit in this
// many opens its record.
constexpr std::int64_t k_prefetch_open_share = 10;
// Clause memory (in words) beyond which the records and lists mostly miss the
// cache, so that fetching ahead across lists pays; below it the second scan
// of short lists costs more than it saves.
constexpr std::size_t k_uncached_arena_words = std::size_t(1) << 20;

// A lucky try's backtrack over more than this many literals fetches the
// variables' records this many places ahead.
constexpr std::size_t k_backtrack_fetch_min = 64, k_backtrack_fetch_ahead = 16;
// Deep fetching of the lucky tries: trail places ahead of the literal walked
// for the list record, the entries and the clause records of a later
// literal's list, and the records fetched for one list.
constexpr std::size_t k_deep_lists = 6, k_deep_entries = 4, k_deep_records = 2;
constexpr int k_records_ahead = 16;

// Every literal of the clause is false (a debug check of a conflict).
bool clause_falsified(InternalState& s, cref r) {
    const Clause* c = s.cl(r);
    for (std::uint32_t k = 0; k < c->size; k++)
        if (s.vals[c->lits()[k]] >= 0) return false;
    return true;
}
}  // namespace

void InternalState::search_assign(int lit, int lvl, cref reason) {
    const int v = std::abs(lit);
    if (lvl == 0) reason = k_no_reason;
    vtab[v] = Var{lvl, std::int32_t(trail.size()), reason};
    vals[lit] = 1;
    vals[-lit] = -1;
    if (!lucky_running) saved_phases[v] = lit < 0 ? -1 : 1;
    trail.push_back(lit);
    if (lvl == 0) learn_unit_clause(lit);
}

void InternalState::assign_decision(int lit) {
    control.push_back(Level{lit, std::int32_t(trail.size()), 0, INT_MAX});
    search_assign(lit, level(), k_decision);
}

// Propagates the trail from `propagated` to its end.
// Post: true and propagated == trail.size(), or false with `conflict` set to
// a clause whose literals are all false.
bool InternalState::propagate() {
    profile_scope timing(pm_propagate, profiles);
    const std::size_t before = propagated;
    cref confl = conflict;
    std::int64_t visited = 0, opened = 0;
    if (walk_prefetch && deep_walk && lucky_running && arena.size() > k_uncached_arena_words)
        propagate_walk<true, true>(confl, visited, opened);
    else if (walk_prefetch) propagate_walk<true>(confl, visited, opened);
    else propagate_walk<false>(confl, visited, opened);
    // Fetching ahead pays as long as a fair share of the visits open their
    // clause record (late in long runs on factoring formulas 10-20% of them
    // do, and the walk that fetches takes 0.92x the time there), and costs a
    // few instructions per visit when the blocking literals settle nearly
    // all of them; decide again every 2^16 visits.
    walk_visited += visited;
    walk_opened += opened;
    if (walk_visited >= (std::int64_t(1) << 16)) {
        walk_prefetch = walk_opened * k_prefetch_open_share > walk_visited;
        walk_visited /= 2;
        walk_opened /= 2;
    }
    conflict = confl;
    if (!lucky_running) {
        stats.propagations += std::int64_t(propagated - before);
        if (conflict != k_no_reason) {
            stats.conflicts++;
            stats.stable_conflicts += stable;
            conflict_free_trail = std::size_t(control.back().trail);
        } else {
            conflict_free_trail = propagated;
        }
    }
    ZK_DCHECK_MSG(conflict != k_no_reason || propagated == trail.size(), "no conflict: the trail is propagated");
    ZK_DCHECK_MSG(conflict == k_no_reason || clause_falsified(*this, conflict), "the conflict's literals are all false");
    return conflict == k_no_reason;
}

// The loop keeps the arena base, the value table and the conflict in locals:
// nothing inside it allocates clauses, so the base cannot move, and stores
// through the watch and literal pointers cannot be mistaken for the member.
template <bool Prefetch, bool Deep>
void InternalState::propagate_walk(cref& confl_io, std::int64_t& visited_out, std::int64_t& opened_out) {
    // held in locals, so that stores into clauses need not reload them
    cref confl = confl_io;
    std::int64_t visited = 0, opened = 0;
    const bool chrono = opts.chrono_use;
    const bool save_phase = !lucky_running;
    std::int8_t* const v = vals;
    std::uint32_t* const mem = arena.data();
    Var* const vt = vtab.data();
    std::int8_t* const phases = saved_phases.data();
    // the table of watch lists itself never grows while propagating
    watch_list* const wt = watches.data();
    const auto assign = [&](int lit, int lvl, cref reason) __attribute__((always_inline)) {
        const int var = std::abs(lit);
        vt[var] = Var{lvl, std::int32_t(trail.size()), lvl == 0 ? k_no_reason : reason};
        v[lit] = 1;
        v[-lit] = -1;
        if (save_phase) phases[var] = lit < 0 ? -1 : 1;
        // the walk of this literal's falsified negation starts at its list head
        if constexpr (Deep) __builtin_prefetch(&wt[vlit(-lit)]);
        trail.push_back(lit);
        if (lvl == 0) [[unlikely]] {
            unit_reason = reason;  // the unit's chain starts from the clause that forced it
            learn_unit_clause(lit);
        }
    };
    const bool far = Prefetch && arena.size() > k_uncached_arena_words;
    // The lucky tries propagate long chains of literals from one decision:
    // their fetching runs several lists ahead and takes the records too.
    static_assert(!Deep || Prefetch, "deep fetching is a kind of fetching ahead");
    // per trail position modulo 4: its records were fetched ahead
    bool records_fetched[4] = {false, false, false, false};
    while (confl == k_no_reason && propagated < trail.size()) {
        const std::size_t at = propagated;
        const int lit = -trail[propagated++];
        watch_list& ws = wt[vlit(lit)];
        // The literals waiting on the trail are walked next: fetch the list
        // record of the one after the next and the entries of the next (its
        // record was fetched one step ago), so that their misses overlap
        // with this walk. Deep: the list record `k_deep_lists` places ahead,
        // its entries when it is `k_deep_entries` ahead and the records of its
        // clauses when `k_deep_records` ahead, each stage two walks after the
        // one before it (the walks of short lists are quick).
        if constexpr (Deep) {
            const std::size_t size = trail.size();
            const bool ahead = at + k_deep_records < size;
            if (ahead) prefetch_watched_records(wt[vlit(-trail[at + k_deep_records])], v, mem, k_records_ahead);
            records_fetched[(at + k_deep_records) & 3] = ahead;
            if (at + k_deep_entries < size) __builtin_prefetch(wt[vlit(-trail[at + k_deep_entries])].data());
            if (at + k_deep_lists < size) __builtin_prefetch(&wt[vlit(-trail[at + k_deep_lists])]);
        } else if (far && propagated < trail.size()) {
            const watch_list& next = wt[vlit(-trail[propagated])];
            __builtin_prefetch(next.data());
            if (propagated + 1 < trail.size()) __builtin_prefetch(&wt[vlit(-trail[propagated + 1])]);
        }
        Watch* i = ws.data();
        Watch* j = i;
        Watch* const end = i + ws.size();
        visited += end - i;
        // A short list gets no fetching ahead inside the walk: fetch the
        // records of its large clauses whose blocking literal is not true
        // before visiting them.
        if (far && end - i <= k_prefetch_distance && !(Deep && records_fetched[at & 3]))
            for (const Watch* f = i; f != end; f++)
                if (!f->binary() && v[f->blit] <= 0) __builtin_prefetch(mem + f->clause());
        const int cur_level = level();
        // a binary clause propagates on the level of the literal just falsified
        const int lit_level = chrono ? vt[std::abs(lit)].level : cur_level;
        // One entry; false: the walk of this list stops (a conflict).
        const auto visit = [&]() __attribute__((always_inline)) -> bool {
            const Watch w = *j++ = *i++;
            const int b = w.blit;
            const std::int8_t bv = v[b];
            if (bv > 0) return true;
            if (w.binary()) {
                if (bv < 0) {
                    confl = w.clause();
                } else {
                    assign(b, lit_level, w.clause());
                }
                return true;
            }
            if (confl != k_no_reason) return false;
            Clause* c = reinterpret_cast<Clause*>(mem + w.clause());
            opened++;
            if (c->garbage()) {
                // the clause vivification tries is skipped but stays watched
                if (w.clause() != ignored_clause) j--;
                return true;
            }
            int* lits = c->lits();
            const int other = lits[0] ^ lits[1] ^ lit;
            const std::int8_t ov = v[other];
            if (ov > 0) {
                j[-1].blit = other;
                return true;
            }
            const std::uint32_t size = c->size;
            int r = 0;
            std::int8_t rv = -1;
            std::uint32_t k;
            if (size == 3) {
                // no replacement search state to keep for ternary clauses
                k = 2;
                r = lits[2];
                rv = v[r];
            } else {
                const std::uint32_t pos = c->pos < size ? c->pos : 2;
                for (k = pos; k < size; k++) {
                    r = lits[k];
                    rv = v[r];
                    if (rv >= 0) break;
                }
                if (rv < 0) {
                    for (k = 2; k < pos; k++) {
                        r = lits[k];
                        rv = v[r];
                        if (rv >= 0) break;
                    }
                }
                if (rv >= 0) c->pos = k;
            }
            if (rv > 0) {
                j[-1].blit = r;
            } else if (rv == 0) {
                lits[0] = other;
                lits[1] = r;
                lits[k] = lit;
                wt[vlit(r)].push_back(Watch{lit, w.ref});
                j--;
            } else if (ov == 0) {
                int lvl = cur_level;
                if (chrono) {
                    // the literal just falsified usually sits on the current level
                    lvl = lit_level;
                    if (lvl != cur_level)
                        for (std::uint32_t m = 0; m < size; m++) {
                            const int u = lits[m];
                            if (u == other) continue;
                            const int l2 = vt[std::abs(u)].level;
                            if (l2 > lvl) lvl = l2;
                        }
                }
                assign(other, lvl, w.clause());
            } else {
                confl = w.clause();
                return false;
            }
            return true;
        };
        bool walking = true;
        if (Prefetch && end - i > k_prefetch_distance) {
            // Most of the walk's time is spent waiting for clause records:
            // start fetching the record of the large entry a few places
            // ahead, its header and the line holding its watched literals.
            // The entries of the last few places have nothing ahead to fetch.
            Watch* const fetch_end = end - k_prefetch_distance;
            while (i != fetch_end) {
                const Watch f = i[k_prefetch_distance];
                if (!f.binary()) {
                    __builtin_prefetch(mem + f.clause());
                    __builtin_prefetch(mem + f.clause() + k_header_words + 1);
                }
                if (!visit()) {
                    walking = false;
                    break;
                }
            }
        }
        if (walking)
            while (i != end)
                if (!visit()) break;
        if (j != i) {
            while (i != end) *j++ = *i++;
            // only ever shrinks: cut at the end in place (resize is an out-of-line call)
            ws.erase(ws.begin() + (j - ws.data()), ws.end());
        }
    }
    confl_io = confl;
    visited_out = visited;
    opened_out = opened;
}

// Undoes every assignment above new_level; literals of lower levels that
// chronological backtracking left above are kept in trail order.
void InternalState::backtrack(int new_level) {
    if (new_level >= level()) return;
    stats.backtracks++;
    save_target_and_best_phases();
    const std::size_t assigned = std::size_t(control[std::size_t(new_level) + 1].trail);
    std::size_t j = assigned;
    // The lucky tries undo whole assignments, whose variables' records are
    // no longer cached: fetch them ahead (the search's undone literals were
    // assigned lately, fetching would only cost).
    const std::size_t size = trail.size();
    const bool fetch = lucky_running && size - assigned > k_backtrack_fetch_min;
    // The tables in locals: the value stores (bytes) could alias every member,
    // so the compiler would read the members' pointers again after each one.
    int* const tr = trail.data();
    Var* const vt = vtab.data();
    std::int8_t* const v = vals;
    const std::int64_t* const st = stamps.data();
    int qu = queue_unassigned;
    std::int64_t qs = queue_stamp;
    // the heap's slot table too (a push may move it)
    const std::uint32_t* slot = heap.slots();
    std::size_t slots = heap.slot_count();
    const auto undo = [&](std::size_t i) {
        const int lit = tr[i];
        const int var = std::abs(lit);
        if (vt[var].level > new_level) {
            v[lit] = 0;
            v[-lit] = 0;
            if (std::size_t(var) >= slots || slot[std::size_t(var)] == heap.absent) {
                heap.push(var);
                slot = heap.slots();
                slots = heap.slot_count();
            }
            if (st[var] > qs) {
                qu = var;
                qs = st[var];
            }
        } else {
            tr[j] = lit;
            vt[var].trail = std::int32_t(j);
            j++;
        }
    };
    std::size_t i = assigned;
    // the fetching loop stops where nothing is left to fetch, the rest undoes
    if (fetch)
        for (; i + k_backtrack_fetch_ahead < size; i++) {
            const int ahead = std::abs(tr[i + k_backtrack_fetch_ahead]);
            __builtin_prefetch(&vt[std::size_t(ahead)]);
            __builtin_prefetch(&st[std::size_t(ahead)]);
            if (std::size_t(ahead) < slots) __builtin_prefetch(&slot[std::size_t(ahead)]);
            undo(i);
        }
    for (; i < size; i++) undo(i);
    queue_unassigned = qu;
    queue_stamp = qs;
    trail.erase(trail.begin() + std::ptrdiff_t(j), trail.end());
    if (propagated > assigned) propagated = assigned;
    if (conflict_free_trail > assigned) conflict_free_trail = assigned;
    control.erase(control.begin() + new_level + 1, control.end());
}

}  // namespace cdst
