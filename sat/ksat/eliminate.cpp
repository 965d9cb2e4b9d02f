// Bounded variable elimination: occurrence lists in the watch blocks,
// resolution bounded by the removed clauses plus the elimination bound,
// gate-restricted resolution, the extension stack and dense propagation.
#include <algorithm>
#include <cmath>

#include "framework/logs/log.h"
#include "sat/ksat/ksat_solver.h"
#include "sat/ksat/tinysat.h"

namespace kis {

using zk::logs::category_type;
using zk::logs::level_type;
constexpr category_type kCat = category_type::ksat;

namespace {
constexpr std::uint32_t terminator = 0xFFFFFFFFu;
}

// Gives 0 for an empty total instead of dividing by zero.
double percent(std::uint64_t a, std::uint64_t b) { return b ? 100.0 * static_cast<double>(a) / b : 0.0; }

// Copies the parameters into elim once for each run, so the loops over clauses and variables need
// no lookups. It must run before count_occurrences and resolve_clause_sets, which compare against
// these values.
void ksat_solver::read_elimination_limits() {
    elim.clause_limit = static_cast<std::uint64_t>(p_int(pid::eliminate_clause_limit));
    elim.occur_limit = static_cast<std::uint64_t>(p_int(pid::eliminate_occur_limit));
    elim.subsume_occur_limit = static_cast<std::uint64_t>(p_int(pid::subsume_occur_limit));
    elim.equivalences = p_bool(pid::equivalence_gates_use);
    elim.ands = p_bool(pid::and_gates_use);
    elim.ites = p_bool(pid::if_then_else_gates_use);
    elim.extract = p_bool(pid::extract_use);
    elim.incremental = p_bool(pid::incremental_solv_use);
}

bool ksat_solver::phase_messages() const {
    return !quiet && params && (opt.log_level > 0 || opt.verbose_level >= 1);
}

// The search timers are stopped from the inside out, then the simplify timers started from the
// outside in. end_simplifying undoes this in reverse and must get the same module.
void ksat_solver::begin_simplifying(kis_profile_module m) {
    profile.stop_profiling_data(stable ? kis_profile_module::stable : kis_profile_module::focused);
    profile.stop_profiling_data(kis_profile_module::search);
    profile.start_profiling_data(kis_profile_module::simplify);
    profile.start_profiling_data(m);
}

void ksat_solver::end_simplifying(kis_profile_module m) {
    // When stop_simplifying returns true, the timers are left alone here.
    if (!stop_simplifying(m)) {
        profile.stop_profiling_data(m);
        profile.stop_profiling_data(kis_profile_module::simplify);
        profile.start_profiling_data(kis_profile_module::search);
        profile.start_profiling_data(stable ? kis_profile_module::stable : kis_profile_module::focused);
    }
}

// Gives up all decisions and propagates at level 0. False means the formula is already
// contradictory or a conflict came up, and the caller must not simplify.
bool ksat_solver::return_to_root() {
    if (level != 0) {
        // Must come before the backtrack, which takes back the assignments it looks at.
        update_target_and_best();
        backtrack(0);
    }
    if (inconsistent) return false;
    if (probing ? probing_propagate(nullptr, true) != nullptr : search_propagate() != nullptr) return false;
    return !inconsistent;
}

// Clears bit 31 of the signed external literal, so the push functions can use that bit to mark a
// witness. Bit 30 still carries the sign: 3 stays 3 and -3 becomes 0x7FFFFFFD. This holds while
// variable numbers stay below 2^30.
std::uint32_t ksat_solver::encode_extension(std::uint32_t lit) const {
    return static_cast<std::uint32_t>(export_literal(lit)) & 0x7FFFFFFFu;
}

void ksat_solver::push_extension_clause(std::uint32_t witness, const clause* c) {
    stats.inc(stat_id::weakened);
    // The witness opens the clause and carries the mark in bit 31; the literals after it have the
    // bit clear, so a clause ends at the next marked entry.
    extension_stack.push_back(encode_extension(witness) | 0x80000000u);
    const unaligned_u32* lits = c->lits();
    for (std::uint32_t i = 0; i < c->size; ++i) {
        const std::uint32_t x = lits[i];
        // The witness is already on the stack, and a literal that is false at the root can no
        // longer satisfy the clause.
        if (x == witness || values[x] < 0) continue;
        extension_stack.push_back(encode_extension(x));
    }
}

void ksat_solver::push_extension_binary(std::uint32_t witness, std::uint32_t other) {
    stats.inc(stat_id::weakened);
    extension_stack.push_back(encode_extension(witness) | 0x80000000u);
    // With invalid_lit or a false other literal the clause shrinks to the witness alone.
    if (other != invalid_lit && values[other] >= 0) extension_stack.push_back(encode_extension(other));
}

void ksat_solver::push_extension_unit(std::uint32_t witness) {
    stats.inc(stat_id::weakened);
    extension_stack.push_back(encode_extension(witness) | 0x80000000u);
}

// Takes lit out of the block of other and deletes the clause. The entry in the block of lit is
// left to the caller: count_occurrences does not copy it back, and remove_variable_clauses empties
// the block beforehand. Only irredundant binaries may come here, since both the unit and the
// deletion say so.
void ksat_solver::ksat_disconnect_binary(std::uint32_t lit, std::uint32_t other) {
    if (watching) {
        ZK_LOG(level_type::warning, kCat, "kis::ksat_solver::ksat_disconnect_binary",
               "watching is enabled in disconnect_binary(): lit <%u>, other <%u>", lit, other);
    } else {
        ksat_remove_from_vector(watches[other], make_unit(lit, true, false));
    }
    delete_binary(false, lit, other);
}

// ---- binary watches taken out and put back ------------------------------------------------

void ksat_solver::separate_binary_watches(std::vector<std::uint32_t>* pairs, std::vector<saved_binary>* saved_out) {
    const std::uint64_t n = variables_literals();
    for (std::uint64_t l = 0; l < n; ++l) {
        watch_block& b = watches[l];
        watch_unit* data = watch_store_.stack_data.data();
        std::uint64_t j = b.begin;
        const std::uint64_t end = b.begin + b.size;
        for (std::uint64_t i = b.begin; i < end; ++i) {
            const watch_unit u = data[i];
            if (!u.binary()) {
                ++i;  // a large watch takes two units
                continue;
            }
            const std::uint32_t x = u.value;
            const std::uint32_t a = static_cast<std::uint32_t>(l);
            // Root propagation is complete by now, so a binary with an assigned literal has a true
            // one and is removed. Both of its entries disappear, but the clause is deleted only
            // once, from the smaller literal.
            if (values[a] != 0 || values[x] != 0) {
                if (a < x) delete_binary(u.redundant(), a, x);
                continue;
            }
            if (pairs && !u.redundant()) {
                if (a < x) {
                    pairs->push_back(a);
                    pairs->push_back(x);
                }
                continue;
            }
            if (saved_out && u.redundant()) {
                // Saved only from the smaller literal, so {4, 9} gives one record although both
                // blocks lose an entry.
                if (a < x) saved_out->push_back(saved_binary{a, x, u.flags});
                continue;
            }
            data[j++] = u;
        }
        ksat_resize_vector(b, j - b.begin);
    }
}

// Puts the saved binaries back into the blocks of both literals with their old flags.
void ksat_solver::reconnect_saved_binaries(const std::vector<saved_binary>& saved_list) {
    for (const saved_binary& s : saved_list) {
        // A binary on an eliminated variable would bring that variable back into the search, so it
        // is deleted with its own redundancy.
        if ((flags[s.a >> 1] | flags[s.b >> 1]) & vflag::eliminated) {
            delete_binary((s.flags & watch_unit::redundant_bit) != 0, s.a, s.b);
            continue;
        }
        watch_unit u;
        u.value = s.b;
        u.flags = s.flags;
        ksat_push_vectors(watches[s.a], u);
        u.value = s.a;
        ksat_push_vectors(watches[s.b], u);
    }
}

// Gives every clause that remains its watches again. Clauses that are true at the root, or that
// mention an eliminated variable, are deleted instead.
void ksat_solver::rewatch_large_clauses() {
    for (clause* c = arena_begin(); c < arena_end(); c = next_clause(c)) {
        if (c->garbage()) continue;
        const unaligned_u32* lits = c->lits();
        bool drop = false;
        for (std::uint32_t i = 0; i < c->size; ++i) {
            const std::uint32_t x = lits[i];
            if (values[x] > 0 || (flags[x >> 1] & vflag::eliminated)) {
                drop = true;
                break;
            }
        }
        // Learned clauses are not in the occurrence lists, so units found
        // during elimination may have left one open literal or none in them:
        // they are watched like any other clause and the propagation from the
        // start of the trail that follows assigns the unit or finds the
        // conflict.
        if (drop) {
            // The size is still read from c afterwards and the walk steps on from it, so a deleted
            // clause must stay readable in the arena until garbage is collected.
            delete_clause(c);
            stats.add(stat_id::arena_garbage, clause_rounded(c));
            continue;
        }
        watch_large_clause(c);
    }
}

// ---- dense propagation over occurrence lists --------------------------------------------

bool ksat_solver::dense_propagate_literal(std::uint32_t t) {
    const std::uint32_t f = t ^ 1u;
    watch_block& b = watches[f];
    // Charges one tick for every 32 entries, rounded up, plus one for the visit: 64 entries cost
    // 3. Each large clause that is looked up adds another.
    std::uint64_t ticks = (b.size + 31) / 32 + 1;
    for (std::uint64_t i = 0; i < b.size; ++i) {
        const watch_unit u = watch_store_.stack_data[b.begin + i];
        if (u.binary()) {
            const std::uint32_t x = u.value;
            // The second literal is false as well, so the binary is violated.
            if (values[x] < 0) return false;
            if (values[x] == 0) assign_literal(probing, 0, true, u.redundant(), x, f);
            continue;
        }
        clause* c = ksat_unchecked_dereference_clause(u.value);
        ++ticks;
        if (c == nullptr || c->garbage()) continue;
        const unaligned_u32* lits = c->lits();
        std::uint32_t unit = invalid_lit, open = 0;
        bool satisfied = false;
        for (std::uint32_t k = 0; k < c->size; ++k) {
            const std::uint32_t y = lits[k];
            if (y == f) continue;
            const std::int8_t v = values[y];
            if (v > 0) {
                satisfied = true;
                break;
            }
            if (v == 0) {
                unit = y;
                // Two open literals rule out a unit, so the scan stops. A true literal further on
                // may go unnoticed, which only means the clause is not deleted here.
                if (++open > 1) break;
            }
        }
        if (satisfied) {
            delete_clause(c);
            stats.add(stat_id::arena_garbage, clause_rounded(c));
            continue;
        }
        if (open == 0) return false;
        // For {f, x, y} with x false and y open, y becomes true at level 0 with this clause as its
        // reason.
        if (open == 1) assign_literal(probing, 0, false, false, unit, u.value);
    }
    stats.add(stat_id::ticks, ticks);
    stats.add(stat_id::dense_ticks, ticks);
    return true;
}

// Works through the trail from propagated on, including the literals added on the way. On a
// conflict it derives the empty clause and leaves propagated at the literal that failed.
bool ksat_solver::dense_propagate() {
    profile_scope scope(profile, kis_profile_module::propagate);
    const std::uint64_t start = propagated;
    bool ok = true;
    while (propagated < trail.size()) {
        if (!dense_propagate_literal(trail[propagated])) {
            ok = false;
            break;
        }
        ++propagated;
    }
    const std::uint64_t n = propagated - start;
    stats.add(stat_id::dense_propagations, n);
    stats.add(stat_id::propagations, n);
    if (!ok) derive_empty_clause();
    return ok;
}

// Propagates pending units, then removes the large clauses they satisfy. It does nothing when the
// trail is already propagated, so it is cheap to call after each variable.
void ksat_solver::flush_new_units() {
    const std::uint64_t start = propagated;
    if (start == trail.size()) return;
    if (!dense_propagate()) return;
    // Only the literals propagated by this call are visited, as earlier ones had their turn
    // before.
    for (std::uint64_t k = start; k < propagated; ++k) {
        const std::uint32_t t = trail[k];
        watch_block& b = watches[t];
        std::uint64_t j = b.begin;
        for (std::uint64_t i = b.begin; i < b.begin + b.size; ++i) {
            const watch_unit u = watch_store_.stack_data[i];
            if (u.binary()) {
                // A satisfied binary is kept because the block of its other literal refers to it
                // too; count_occurrences disconnects it when it counts that literal.
                watch_store_.stack_data[j++] = u;
                continue;
            }
            clause* c = ksat_unchecked_dereference_clause(u.value);
            if (c != nullptr && !c->garbage()) {
                delete_clause(c);
                stats.add(stat_id::arena_garbage, clause_rounded(c));
            }
        }
        ksat_resize_vector(b, j - b.begin);
    }
}

// Sets inconsistent and sends the empty clause on a unit that is false.
void ksat_solver::assign_root_unit(std::uint32_t lit) {
    if (values[lit] > 0) return;
    if (values[lit] < 0) {
        derive_empty_clause();
        return;
    }
    assign_unit_with_proof(lit);
}

// ---- occurrence counting and resolution --------------------------------------------------

std::uint32_t ksat_solver::count_occurrences(std::uint32_t lit) {
    watch_block& b = watches[lit];
    const std::uint64_t clause_limit = elim.clause_limit;
    std::uint64_t j = b.begin;
    std::uint32_t count = 0;
    const std::uint64_t end = b.begin + b.size;
    for (std::uint64_t i = b.begin; i < end; ++i) {
        const watch_unit u = watch_store_.stack_data[i];
        if (u.binary()) {
            if (values[u.value] > 0) {
                ksat_disconnect_binary(lit, u.value);
                continue;
            }
            watch_store_.stack_data[j++] = u;
            ++count;
            continue;
        }
        clause* c = ksat_dereference_clause(u.value);
        if (c == nullptr || c->garbage()) continue;
        if (c->size > clause_limit) {
            // Keeps the current entry and all unread ones before giving up, so the block still
            // lists every clause of the literal.
            for (; i < end; ++i) watch_store_.stack_data[j++] = watch_store_.stack_data[i];
            ksat_resize_vector(b, j - b.begin);
            return 0xFFFFFFFFu;
        }
        watch_store_.stack_data[j++] = u;
        ++count;
    }
    ksat_resize_vector(b, j - b.begin);
    return count;
}

void ksat_solver::resolvent_empty_or_unit_failed() { derive_empty_clause(); }

// Resolves each clause of A, which holds l, with each clause of B, which holds its negation, and
// appends the results to resolvent_literals, each closed by the terminator. With l = 4, {4, 8, 10}
// and {5, 10, 12} give 12, 8, 10. The count runs on across calls, so the limit covers the whole
// variable. False means the elimination must be dropped.
bool ksat_solver::resolve_clause_sets(std::uint32_t l, const std::vector<watch_unit>& A,
                                      const std::vector<watch_unit>& B, std::uint64_t& count, std::uint64_t limit) {
    const std::uint32_t nl = l ^ 1u;
    const std::uint64_t clause_limit = elim.clause_limit;
    std::vector<std::uint32_t>& out = resolvent_literals;
    std::vector<std::uint32_t> cl, dl;
    for (const watch_unit& a : A) {
        cl.clear();
        clause* ca = nullptr;
        if (a.binary()) {
            cl.push_back(a.value);
        } else {
            ca = ksat_unchecked_dereference_clause(a.value);
            if (ca == nullptr || ca->garbage()) continue;
            const unaligned_u32* lits = ca->lits();
            for (std::uint32_t k = 0; k < ca->size; ++k)
                if (lits[k] != l) cl.push_back(lits[k]);
        }
        bool satisfied = false;
        for (std::uint32_t x : cl)
            if (values[x] > 0) satisfied = true;
        // Left before any mark is set, so there is nothing to undo.
        if (satisfied) {
            if (ca) {
                delete_clause(ca);
                stats.add(stat_id::arena_garbage, clause_rounded(ca));
            }
            continue;
        }
        // The marks make it cheap to test a literal of the second clause against the first one.
        for (std::uint32_t x : cl) marks[x] = 1;
        bool failed = false;
        for (const watch_unit& d : B) {
            dl.clear();
            clause* cd = nullptr;
            if (d.binary()) {
                dl.push_back(d.value);
            } else {
                cd = ksat_unchecked_dereference_clause(d.value);
                if (cd == nullptr || cd->garbage()) continue;
                const unaligned_u32* lits = cd->lits();
                for (std::uint32_t k = 0; k < cd->size; ++k)
                    if (lits[k] != nl) dl.push_back(lits[k]);
            }
            stats.inc(stat_id::eliminate_resolutions);
            const std::size_t start = out.size();
            bool skip = false;
            for (std::uint32_t y : dl) {
                const std::int8_t v = values[y];
                if (v > 0) {
                    // The second clause is true at the root and is deleted, so later clauses of A
                    // will skip it as garbage.
                    if (cd) {
                        delete_clause(cd);
                        stats.add(stat_id::arena_garbage, clause_rounded(cd));
                    }
                    skip = true;
                    break;
                }
                // False literals add nothing, and a marked one will come in with the first clause,
                // so the resolvent holds no duplicates.
                if (v < 0 || marks[y]) continue;
                // The negation is in the first clause, so the resolvent is a tautology. It is
                // dropped and not counted.
                if (marks[y ^ 1u]) {
                    skip = true;
                    break;
                }
                out.push_back(y);
            }
            if (skip) {
                out.resize(start);
                continue;
            }
            // With a limit of 5 the sixth resolvent fails. Unit resolvents count too, although
            // they are not stored.
            if (++count > limit) {
                out.resize(start);
                failed = true;
                break;
            }
            // Added last, once tautologies and the limit are dealt with, so rejected pairs cost
            // less copying.
            for (std::uint32_t x : cl)
                if (values[x] >= 0) out.push_back(x);
            const std::size_t size = out.size() - start;
            if (size == 0) {
                derive_empty_clause();
                failed = true;
                break;
            }
            if (size == 1) {
                const std::uint32_t u = out[start];
                // A unit is assigned at once instead of being stored, so the remaining pairs
                // already profit from its value. It stays valid even if the elimination fails
                // later, because it follows from the clauses.
                out.resize(start);
                stats.inc(stat_id::eliminate_units);
                assign_root_unit(u);
                if (inconsistent) {
                    failed = true;
                    break;
                }
                if (marks[u]) break;  // the clause with l is satisfied now
                continue;
            }
            if (size > clause_limit) {
                out.resize(start);
                failed = true;
                break;
            }
            out.push_back(terminator);
        }
        // Also reached after a failure: a mark left behind would give wrong duplicates and
        // tautologies in the next call.
        for (std::uint32_t x : cl) marks[x] = 0;
        if (failed) return false;
    }
    return true;
}

// Turns the stored resolvents into clauses. Units found after a resolvent was stored may have
// changed its literals, so each one is evaluated again: true ones are dropped and false literals
// removed, and what is left becomes a clause, a unit or the empty clause.
void ksat_solver::commit_resolvents() {
    std::vector<std::uint32_t>& cl = clause_lits;
    cl.clear();
    bool satisfied = false;
    for (std::uint32_t x : resolvent_literals) {
        if (x != terminator) {
            // The rest of a satisfied resolvent is skipped up to its terminator, which resets the
            // state.
            if (satisfied) continue;
            if (values[x] > 0)
                satisfied = true;
            else if (values[x] == 0)
                cl.push_back(x);
            continue;
        }
        if (!satisfied) {
            if (cl.empty()) {
                derive_empty_clause();
                break;
            }
            if (cl.size() == 1) {
                assign_root_unit(cl[0]);
                if (inconsistent) break;
            } else {
                new_clause(false, false, 0, static_cast<std::uint32_t>(cl.size()), cl.data());
            }
        }
        cl.clear();
        satisfied = false;
    }
    cl.clear();
    resolvent_literals.clear();
}

// Removes all clauses of the pivot variable and saves on the extension stack what is needed to
// find a value for it later. Normally only the clauses of pivot, the side with fewer occurrences,
// are saved in full; with incremental solving both sides are.
void ksat_solver::remove_variable_clauses(std::uint32_t pivot) {
    const bool incremental = elim.incremental;
    for (int side = 0; side < 2; ++side) {
        const std::uint32_t lit = side == 0 ? pivot : (pivot ^ 1u);
        const bool push = side == 0 || incremental;
        watch_block& b = watches[lit];
        const bool nonempty = b.size > 0;
        // Copy first: disconnecting binaries edits other blocks.
        std::vector<watch_unit> entries(watch_store_.stack_data.begin() + static_cast<std::ptrdiff_t>(b.begin),
                                        watch_store_.stack_data.begin() + static_cast<std::ptrdiff_t>(b.begin + b.size));
        // Emptied before the loop, because ksat_disconnect_binary only cleans the block of the
        // other literal.
        ksat_resize_vector(watches[lit], 0);
        for (const watch_unit& u : entries) {
            if (u.binary()) {
                // A binary whose other literal is true holds for either value of the pivot, so it
                // need not be saved.
                if (push && values[u.value] <= 0) push_extension_binary(lit, u.value);
                ksat_disconnect_binary(lit, u.value);
                continue;
            }
            clause* c = ksat_unchecked_dereference_clause(u.value);
            if (c == nullptr || c->garbage()) continue;
            if (push) {
                bool sat = false;
                const unaligned_u32* lits = c->lits();
                for (std::uint32_t k = 0; k < c->size; ++k)
                    if (values[lits[k]] > 0) sat = true;
                if (!sat) push_extension_clause(lit, c);
            }
            delete_clause(c);
            stats.add(stat_id::arena_garbage, clause_rounded(c));
        }
        // All clauses of this side contain lit, so making lit true satisfies them together and one
        // unit stands for the whole side.
        if (!push && nonempty) push_extension_unit(lit);
    }
    // Runs after the clauses of the pivot are gone, so units from the resolvents cannot propagate
    // into the variable that is being eliminated.
    flush_new_units();
}

// Decides whether variable v can go without growing the formula beyond the bound. On success the
// resolvents wait in resolvent_literals for commit_resolvents, and pivot is the literal with fewer
// occurrences. On failure the clauses stay in place, but units found on the way are kept.
bool ksat_solver::attempt_variable_elimination(std::uint32_t v, std::uint32_t& pivot) {
    const std::uint32_t p = 2 * v;
    const std::uint32_t a = count_occurrences(p), b = count_occurrences(p ^ 1u);
    pivot = a <= b ? p : (p ^ 1u);
    const std::uint32_t other = pivot ^ 1u;
    const std::uint32_t small = std::min(a, b), large = std::max(a, b);
    gate_kind = 0;
    // One literal no longer occurs, so there is nothing to resolve and the variable can go, even
    // if the other side is over the clause limit.
    if (small == 0) {
        stats.inc(stat_id::eliminate_attempted);
        return true;
    }
    const std::uint64_t occur_limit = elim.occur_limit;
    // Added in 64 bits because a count may be 0xFFFFFFFF: adding 5 to it in 32 bits would give 4
    // and pass the test.
    if (static_cast<std::uint64_t>(large) + small > occur_limit) return false;
    // With 3 and 2 occurrences and a bound of 0, at most 5 resolvents may replace the 5 removed
    // clauses.
    const std::uint64_t limit = static_cast<std::uint64_t>(large) + small + elimination_bound;
    stats.inc(stat_id::eliminate_attempted);
    // Cleared for each variable, as only find_definition sets it and an old value would cause
    // needless resolution.
    gates_need_resolving = false;
    gate_kind = 0;
    bool gate = false;
    if (elim.extract) {
        stats.inc(stat_id::gates_checked);
        if (watches[other].size > 0) {
            // The first match wins. The structural gates are tried before find_definition, which
            // has to run a solver.
            if (detect_equivalence(pivot))
                gate_kind = 1;
            else if (detect_and_gate(pivot, 0) || detect_and_gate(other, 1))
                gate_kind = 2;
            else if (detect_ite_gate(pivot, 0) || detect_ite_gate(other, 1))
                gate_kind = 3;
            else if (find_definition(pivot))
                gate_kind = 4;
            gate = gate_kind != 0;
        }
        if (gate) stats.inc(stat_id::gates_extracted);
    }
    // The search for gates can fix the pivot, as find_definition does for a core from one side, or
    // end in the empty clause. Elimination then makes no sense, and the gate lists are emptied so
    // the next variable does not inherit them.
    if (values[pivot] != 0 || inconsistent) {
        gate_lists[0].clear();
        gate_lists[1].clear();
        return false;
    }
    std::uint64_t count = 0;
    split_off_gate_lists(pivot, 0);
    split_off_gate_lists(other, 1);
    bool ok;
    if (!gate) {
        ok = resolve_clause_sets(pivot, other_lists[0], other_lists[1], count, limit);
    } else {
        // Gate clauses are resolved only with the clauses outside the gate on the other side.
        // Resolvents of two clauses outside the gate follow from these, so they are left out and
        // fewer count against the limit.
        ok = resolve_clause_sets(pivot, gate_lists[0], other_lists[1], count, limit) &&
             resolve_clause_sets(other, gate_lists[1], other_lists[0], count, limit);
        // For the structural gates the resolvents inside the gate are tautologies; a definition
        // taken from a core gives no such promise, so they are built as well.
        if (ok && gates_need_resolving) ok = resolve_clause_sets(pivot, gate_lists[0], gate_lists[1], count, limit);
    }
    other_lists[0].clear();
    other_lists[1].clear();
    // Resolvents of a failed attempt must not be committed with those of the next variable.
    if (!ok) resolvent_literals.clear();
    gate_lists[0].clear();
    gate_lists[1].clear();
    return ok && !inconsistent;
}

// Raises the bound once all candidates were tried under the present one. An incomplete run leaves
// it alone, so the next run carries on with the same bound.
void ksat_solver::update_elimination_bound(bool complete) {
    const std::uint32_t max = static_cast<std::uint32_t>(p_int(pid::eliminate_bound));
    const bool msg = phase_messages();
    if (!complete) {
        if (msg)
            ksat_phase("eliminate", stat_id::eliminations,
                       zk::ring_format("incomplete elimination bound %u", elimination_bound).c_str());
        return;
    }
    if (elimination_bound >= max) {
        if (msg)
            ksat_phase("eliminate", stat_id::eliminations,
                       zk::ring_format("completed maximum elimination bound %u", elimination_bound).c_str());
        max_bound_added = stats.get(stat_id::variables_added);
        max_bound_removed = stats.get(stat_id::variables_removed);
        if (!quiet) {
            ++max_bound_completions;
            if ((max_bound_completions == 1 && report_level() >= 0) || report_level() > 1) report();
        }
        return;
    }
    // Starts at 1 and doubles up to the maximum: with a maximum of 10 the bounds are 0, 1, 2, 4,
    // 8, 10.
    const std::uint32_t next = elimination_bound == 0 ? 1 : std::min(2 * elimination_bound, max);
    if (msg)
        ksat_phase("eliminate", stat_id::eliminations,
                   zk::ring_format("completed elimination bound %u next %u", elimination_bound, next).c_str());
    elimination_bound = next;
    // A variable that failed under the old bound may pass under the new one, so all become
    // candidates again.
    for (std::uint32_t v = 0; v < vars; ++v) flags[v] |= vflag::eliminate;
    max_bound_removed = 0;
    if (!quiet) report_if_verbose(false);
}

// Repeats subsumption, occurrence connection and elimination until a round is complete without
// removing a variable, or until the round limit, the effort limit, a termination request or the
// empty clause stops it. Only the first of these endings lets the bound grow.
void ksat_solver::run_elimination_rounds() {
    const std::uint32_t A = active;
    // The effort grows with variables and clauses: 90 variables and 300 clauses give 91 * 2 + 600
    // = 782.
    const double base_d = (A + 1.0) * std::log10(A + 10.0) +
                          2.0 * static_cast<double>(stats.get(stat_id::clauses_redundant) +
                                                    stats.get(stat_id::clauses_irredundant));
    // R is compared with the running total of resolutions over all calls, not with those of this
    // run.
    const std::uint64_t R = compute_effort_limit(pid::eliminate_effort, stat_id::eliminate_resolutions,
                                                 static_cast<std::uint64_t>(base_d));
    const bool forward = p_bool(pid::forward_bve_use);
    const int max_rounds = p_int(pid::eliminate_rounds);
    std::uint32_t total = 0;
    int round = 0;
    bool complete = false;
    for (;;) {
        ++round;
        if (forward) {
            profile.start_profiling_data(kis_profile_module::subsume);
            profile.start_profiling_data(kis_profile_module::forward);
            stats.inc(stat_id::forward_subsumptions);
            const std::uint64_t before = propagated;
            remove_duplicate_binaries();
            complete = inconsistent ? true : forward_subsume_round();
            profile.stop_profiling_data(kis_profile_module::forward);
            profile.stop_profiling_data(kis_profile_module::subsume);
            if (inconsistent) break;
            remove_large_watches();
            connect_occurrences();
            // Units found during subsumption have not been propagated over the new occurrence
            // lists, so propagation goes back to where it stood before. The minimum keeps the
            // position within the trail.
            propagated = std::min<std::uint64_t>(before, trail.size());
            flush_new_units();
            if (inconsistent) break;
        } else {
            connect_occurrences();
            complete = true;
        }
        std::uint32_t n = 0;
        for (std::uint32_t i = 0; i < vars; ++i) {
            if (terminate.load(std::memory_order_relaxed)) {
                check_terminate(3);
                complete = false;
                break;
            }
            // Skips variables that are no longer active and those already tried since they were
            // last marked.
            if ((flags[i] & (vflag::active | vflag::eliminate)) != (vflag::active | vflag::eliminate)) continue;
            // Checked before the mark is cleared, so variables not reached stay candidates for a
            // later run.
            if (stats.get(stat_id::eliminate_resolutions) > R) {
                complete = false;
                break;
            }
            // Cleared before the attempt, so a failed variable is not tried again until something
            // marks it anew.
            flags[i] &= static_cast<std::uint8_t>(~vflag::eliminate);
            std::uint32_t pivot = 0;
            if (attempt_variable_elimination(i, pivot)) {
                // The resolvents are added while their parent clauses still exist, because a proof
                // can only justify them from those clauses.
                commit_resolvents();
                if (!inconsistent) remove_variable_clauses(pivot);
                // The variable is eliminated even when its resolvents or the
                // propagation of their units ended in the empty clause.
                if (flags[i] & vflag::active) {
                    stats.inc(stat_id::eliminated);
                    mark_variable_eliminated(i);
                    stats.inc(stat_id::gates_eliminated);
                    if (gate_kind == 1) stats.inc(stat_id::equivals_eliminated);
                    if (gate_kind == 2) stats.inc(stat_id::ands_eliminated);
                    if (gate_kind == 4) stats.inc(stat_id::definits_eliminated);
                    ++n;
                }
            }
            if (inconsistent) break;
            // Needed after failed attempts too, since resolution and gate detection may have
            // assigned units.
            flush_new_units();
            if (inconsistent) break;
        }
        total += n;
        if (!inconsistent) {
            // The lists refer to clauses in the arena, so these references are dropped before
            // garbage is collected; the next round connects them again.
            remove_large_watches();
            collect_garbage_dense();
        }
        if (phase_messages())
            ksat_phase("eliminate", stat_id::eliminations,
                       zk::ring_format("eliminated %u variables in round %u", n, static_cast<unsigned>(round)).c_str());
        if (!quiet && ((report_level() >= 0 && n > 0) || report_level() > 1)) report();
        // Each elimination changes the clauses of other variables, so a round that removed
        // something calls for another.
        if (n > 0) complete = false;
        // Tested before the round limit, so a run that completes in its last allowed round still
        // counts as complete.
        if (inconsistent || complete) break;
        if (round == max_rounds) {
            complete = false;
            break;
        }
        if (stats.get(stat_id::eliminate_resolutions) > R) {
            complete = false;
            break;
        }
        if (terminate.load(std::memory_order_relaxed)) {
            check_terminate(4);
            complete = false;
            break;
        }
    }
    if (phase_messages())
        ksat_phase("eliminate", stat_id::eliminations,
                   zk::ring_format("eliminated %u variables %.0f%% out of %u in %d rounds", total, percent(total, A), A,
                                   round)
                       .c_str());
    // Skipped after the empty clause, when there is nothing left to eliminate.
    if (!inconsistent) update_elimination_bound(complete);
}

// Switches the blocks from watches to occurrence lists, runs the rounds and switches back. Learned
// binaries are set aside in the meantime, so they neither count as occurrences nor take part in
// resolution.
void ksat_solver::ksat_eliminate() {
    if (!return_to_root()) return;
    begin_simplifying(kis_profile_module::eliminate);
    read_elimination_limits();
    if (phase_messages())
        ksat_phase("eliminate", stat_id::eliminations,
                   zk::ring_format("elimination limit of <%zu> conflicts hit", eliminate_limit).c_str());
    if (p_bool(pid::definitions_use)) {
        // Created before the rounds because find_definition gives up without it, and released at
        // the end of this call.
        tiny = tinysat::tinysat_create(*this);
    }
    std::vector<saved_binary> redundant;
    separate_binary_watches(nullptr, &redundant);
    // Large watches are dropped; the blocks hold irredundant binaries only.
    watching = false;
    // return_to_root has propagated the whole trail, so only units found from here on are left for
    // dense propagation.
    propagated = trail.size();
    run_elimination_rounds();
    if (!inconsistent) {
        // The occurrence entries must go before the clauses are watched again, as the two layouts
        // differ in units for each large clause.
        remove_large_watches();
        watching = true;
        reconnect_saved_binaries(redundant);
        rewatch_large_clauses();
        // Starts over from the first trail literal, because the units found during elimination
        // were not propagated through the learned clauses.
        propagate_from_start();
    }
    // After the empty clause the blocks stay occurrence lists and `watching`
    // stays off: the search ends without another propagation.
    tiny.reset();
    stats.check_statistics();
    end_simplifying(kis_profile_module::eliminate);
}

}  // namespace kis
