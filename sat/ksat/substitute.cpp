// The probing phase and equivalent-literal substitution: strongly connected
// components of the binary implication graph, every clause rewritten in
// terms of the components' representatives.
#include <algorithm>
#include <cmath>

#include "framework/logs/log.h"
#include "sat/ksat/ksat_solver.h"

namespace kis {

double percent(std::uint64_t a, std::uint64_t b);

// Does nothing unless the solver can return to the root level; past that point begin_simplifying
// and end_simplifying must stay paired. The passes differ: the first runs substitution and
// backbone, the second puts vivification and sweeping in front of them, so equivalences those
// steps bring out can be substituted in the same call.
void ksat_solver::ksat_probe() {
    if (!return_to_root()) return;
    begin_simplifying(kis_profile_module::probe);
    if (phase_messages())
        ksat_phase("probe", stat_id::probings,
                   zk::ring_format("probing limit hit after %zu conflicts", probe_limit).c_str());
    const bool substitute = p_bool(pid::substitute_use);
    for (int pass = 0; pass < 2 && !inconsistent; ++pass) {
        if (pass == 1) {
            if (!inconsistent) vivify_phase();
            if (!inconsistent) ksat_sweep();
        }
        if (!inconsistent) {
            // Cleared before the rounds, which drop the large watches; run_substitution sets it
            // again once the large watches have been added behind the binary ones.
            binaries_first = false;
            if (substitute && !check_terminate(8)) run_substitution();
        }
        ksat_backbone_phase();
    }
    end_simplifying(kis_profile_module::probe);
}

// Repeats rounds until one removes no variable, the formula becomes inconsistent, the round limit
// is reached or the effort is used up. Effort is checked after a round, so a round once started is
// never cut short by it.
void ksat_solver::run_substitution() {
    profile_scope scope(profile, kis_profile_module::substitute);
    stats.inc(stat_id::substitutions);
    const int rounds = p_int(pid::substitute_rounds);
    for (int r = 1; r <= rounds && !inconsistent; ++r) {
        const std::uint64_t before = stats.get(stat_id::substitute_ticks);
        if (!substitute_round(static_cast<std::uint32_t>(r))) break;
        const std::uint64_t spent = stats.get(stat_id::substitute_ticks) - before;
        const std::uint64_t search = stats.get(stat_id::search_ticks);
        // The comparison keeps the unsigned difference from wrapping. With no search ticks since
        // the last probing the limit below is 0, and a round that spent any ticks is the last one.
        const std::uint64_t since = search > last_probe_ticks ? search - last_probe_ticks : 0;
        // The option counts thousandths of the search ticks: at an effort of 10 and 1,000,000
        // ticks since the last probing, a round may spend 10,000 before the loop ends.
        if (spent > static_cast<std::uint64_t>(p_int(pid::substitute_effort) * 0.001 * static_cast<double>(since)))
            break;
    }
    // Every round dropped the large watches; they follow the binary ones now.
    if (!inconsistent) {
        watch_all_large_clauses();
        binaries_first = true;
        // Units found during the rounds were propagated while large clauses had no watches.
        // Starting again from the first assignment lets the large clauses see them.
        propagated = 0;
        probing_propagate(nullptr, true);
    }
}

// Tarjan's component search with an explicit stack, so long implication chains cannot exhaust the
// call stack. Literal 2v is variable v, 2v+1 its negation, and x ^ 1 negates. repr must arrive
// filled with invalid_lit and leaves with the smallest literal of each component. Complementary
// components get complementary representatives: {2, 5} yields 2 and its mirror {3, 4} yields 3.
void ksat_solver::find_equivalent_literals(std::vector<std::uint32_t>& repr) {
    const std::uint32_t n = static_cast<std::uint32_t>(variables_literals());
    std::vector<std::uint32_t> index(n, 0), low(n, 0), work, comp, units;
    std::uint32_t counter = 0;
    std::uint64_t ticks = 0;
    // The two constants may share a value because they live in different arrays. As the largest
    // 32-bit number, finished in low never wins a minimum, so edges into closed components have no
    // effect.
    constexpr std::uint32_t marker = 0xFFFFFFFFu, finished = 0xFFFFFFFFu;
    bool stop = false;
    // One tick for each started group of 32 watch entries plus one: 40 entries cost 2 + 1 = 3, an
    // empty block costs 1. A literal's block is charged on both of its visits.
    auto block_ticks = [&](std::uint32_t lit) { return (watches[lit].size + 31) / 32 + 1; };
    for (std::uint32_t root = 0; root < n && !stop; ++root) {
        if (!(flags[root >> 1] & vflag::active) || index[root] != 0) continue;
        work.push_back(root);
        bool unit_found = false;
        // Indices from here on belong to this root, which later tells whether a literal was
        // reached from it or from an earlier root.
        const std::uint32_t first = counter + 1;
        while (!work.empty() && !stop) {
            const std::uint32_t t = work.back();
            // A marker on top means everything pushed after the literal beneath it has been
            // handled, so that literal's low value can now be settled from its successors.
            if (t == marker) {
                work.pop_back();
                const std::uint32_t u = work.back();
                work.pop_back();
                std::uint32_t v = low[u];
                // A clause (not u or w) says u implies w, so the successors of u are found in the
                // watches of its negation.
                const watch_block& b = watches[u ^ 1u];
                ticks += block_ticks(u ^ 1u);
                for (std::uint64_t i = 0; i < b.size; ++i) {
                    const watch_unit& w = watch_store_.stack_data[b.begin + i];
                    if (!w.binary()) {
                        // A watch that is not binary takes two entries; the extra step passes over
                        // the second one, which must not be read as a watch.
                        ++i;
                        continue;
                    }
                    if (!(flags[w.value >> 1] & vflag::active)) continue;
                    v = std::min(v, low[w.value]);
                }
                // u reaches a literal numbered earlier in a component still open, so it is not the
                // component's root. It stays on comp and is collected when that root is settled.
                if (v != index[u]) {
                    low[u] = v;
                    continue;
                }
                // The component is everything on comp from u to the top. The backward scan needs
                // no lower bound, because u was pushed on its first visit and leaves only with its
                // component.
                std::size_t pos = comp.size();
                while (comp[pos - 1] != u) --pos;
                --pos;
                std::uint32_t r = u;
                for (std::size_t k = pos; k < comp.size(); ++k) r = std::min(r, comp[k]);
                for (std::size_t k = pos; k < comp.size() && !stop; ++k) {
                    const std::uint32_t m = comp[k];
                    repr[m] = r;
                    low[m] = finished;
                    const std::uint32_t nm = m ^ 1u;
                    if (repr[nm] != invalid_lit) {
                        // A literal and its negation in one component imply each other, so the
                        // formula is contradictory and the search can end.
                        if (repr[nm] == r) {
                            units.push_back(r);
                            stop = true;
                        } else if (!unit_found && index[nm] >= first) {
                            units.push_back(root ^ 1u);
                            unit_found = true;
                        }
                    }
                }
                comp.resize(pos);
                continue;
            }
            // Literals are numbered when popped, not when pushed, so the same literal may be
            // waiting several times; later copies are discarded here.
            if (index[t] != 0) {
                work.pop_back();
                continue;
            }
            work.push_back(marker);
            comp.push_back(t);
            ++counter;
            index[t] = low[t] = counter;
            const watch_block& b = watches[t ^ 1u];
            ticks += block_ticks(t ^ 1u);
            for (std::uint64_t i = 0; i < b.size; ++i) {
                const watch_unit& w = watch_store_.stack_data[b.begin + i];
                if (!w.binary()) {
                    ++i;
                    continue;
                }
                if ((flags[w.value >> 1] & vflag::active) && index[w.value] == 0) work.push_back(w.value);
            }
        }
        work.clear();
    }
    stats.add(stat_id::substitute_ticks, ticks);
    // A complementary component means the formula is unsatisfiable: the
    // unit r and its negation are both implied, so r as a unit fails.
    assign_found_units(units);
    // Literals that were not walked, such as those of inactive variables, stand for themselves, so
    // later code can index repr without a test.
    for (std::uint32_t l = 0; l < n; ++l)
        if (repr[l] == invalid_lit) repr[l] = l;
}

// Consumes the list from the back. Each unit is propagated before the next is looked at, so
// duplicates and units already implied are skipped as true, and one already false ends in the
// empty clause.
void ksat_solver::assign_found_units(std::vector<std::uint32_t>& list) {
    while (!list.empty() && !inconsistent) {
        const std::uint32_t u = list.back();
        list.pop_back();
        if (values[u] > 0) continue;
        if (values[u] < 0) {
            derive_empty_clause();
            break;
        }
        assign_unit_with_proof(u);
        stats.inc(stat_id::substitute_units);
        probing_propagate(nullptr, false);
    }
}

// Both implications between the positive literal of a substituted
// variable and its representative, given to the checker and the proof while
// the clauses are rewritten: the old binaries that imply them are deleted
// before the large clauses are rewritten, and each rewritten clause must
// still follow by unit propagation.
void ksat_solver::equivalence_binaries(bool add, std::uint32_t l, std::uint32_t r) {
    // The clauses (not l or r) and (l or not r). For l = 4 and r = 3 these are {5, 3} and {4, 2}.
    const std::uint32_t pairs[2][2] = {{l ^ 1u, r}, {l, r ^ 1u}};
    for (const auto& p : pairs) {
        if (checking_active()) {
            if (add)
                checker_add_binary(p[0], p[1]);
            else
                checker_remove_literals(2, p);
        }
        if (proof_active()) {
            proof_import_literal(p[0]);
            proof_import_literal(p[1]);
            if (add)
                proof_add_line();
            else
                proof_delete_line();
        }
    }
}

// Finds the representatives, rewrites binaries and then large clauses, and finally retires the
// replaced variables. Returns true only if the active count fell and the formula is still
// consistent, which is when another round may find more.
bool ksat_solver::substitute_round(std::uint32_t round) {
    const std::uint32_t A = active;
    const std::uint32_t n = static_cast<std::uint32_t>(variables_literals());
    std::vector<std::uint32_t> repr(n, invalid_lit);
    find_equivalent_literals(repr);
    std::vector<bool> substituted;
    if (!inconsistent) {
        substituted.assign(vars, false);
        for (std::uint32_t v = 0; v < vars; ++v) {
            // Testing the positive literal is enough, since the negative one is represented by the
            // negation of the same representative.
            if (!(flags[v] & vflag::active) || repr[2 * v] == 2 * v) continue;
            substituted[v] = true;
            equivalence_binaries(true, 2 * v, repr[2 * v]);
        }
        substitute_binaries(repr);
        substitute_large_clauses(repr);
    }
    if (!inconsistent) {
        const bool incremental = p_bool(pid::incremental_solv_use);
        for (std::uint32_t v = 0; v < vars; ++v) {
            if (!substituted[v]) continue;
            const std::uint32_t l = 2 * v, r = repr[l];
            equivalence_binaries(false, l, r);
            stats.inc(stat_id::substituted);
            mark_variable_eliminated(v);
            // With r assigned, only the clause that r does not satisfy is recorded: a true r
            // leaves (l or not r), a false r leaves (not l or r). An unassigned r in incremental
            // mode records both.
            if (incremental || values[r] != 0) {
                if (values[r] <= 0) push_extension_binary(l ^ 1u, r);
                if (values[r] >= 0) push_extension_binary(l, r ^ 1u);
            } else {
                push_extension_binary(l ^ 1u, r);
                push_extension_unit(l);
            }
        }
    }
    const std::uint32_t removed_vars = A > active ? A - active : 0;
    if (phase_messages())
        ksat_phase("substitute", stat_id::substitutions,
                   zk::ring_format("round %u removed %u variables %.0f%%", round, removed_vars,
                                   percent(removed_vars, A))
                       .c_str());
    stats.check_statistics();
    if (!quiet && ((report_level() >= 0 && removed_vars > 0) || report_level() > 1)) report();
    return !inconsistent && active < A;
}

// Every binary watch is rewritten in terms of the representatives; watches
// of a substituted literal move to its representative's block (which was
// walked already, representatives being the smallest literals). Large
// watches are dropped: the large clauses are watched again after the rounds.
void ksat_solver::substitute_binaries(const std::vector<std::uint32_t>& repr) {
    if (inconsistent) return;
    struct binary_ref {
        std::uint32_t a, b;
        bool redundant;
    };
    std::vector<binary_ref> to_delete, replaced;
    std::vector<std::uint32_t> units;
    const std::uint32_t n = static_cast<std::uint32_t>(variables_literals());
    const bool mirror = checking_active() || proof_active();
    // Holds the moved watches of one literal at a time and is emptied before the next, so it has
    // to start empty.
    delayed.clear();
    for (std::uint32_t l = 0; l < n; ++l) {
        const std::uint32_t r = repr[l];
        watch_block& b = watches[l];
        watch_unit* data = watch_store_.stack_data.data();
        std::uint64_t w = b.begin;
        const std::uint64_t end = b.begin + b.size;
        for (std::uint64_t i = b.begin; i < end;) {
            watch_unit u = data[i];
            if (!u.binary()) {
                i += 2;
                continue;
            }
            ++i;
            const std::uint32_t x = u.value, rx = repr[x];
            if (rx == (r ^ 1u)) {
                // Both sides have opposite representatives, so the clause has become a tautology.
                // Each binary is watched from both of its literals; l < x records it once while
                // both watches are dropped.
                if (l < x) to_delete.push_back(binary_ref{l, x, u.redundant()});
                continue;
            }
            // Both sides share a representative, so the clause has shrunk to the unit r.
            if (rx == r) {
                if (l < x) {
                    units.push_back(r);
                    to_delete.push_back(binary_ref{l, x, u.redundant()});
                }
                continue;
            }
            u.value = rx;
            // In-place writing is sound because w never passes i. Watches of a replaced literal
            // wait in delayed, so no other block grows while data and the offsets of this one are
            // in use.
            if (r == l)
                data[w++] = u;
            else
                delayed.push_back(u);
            // The rewritten clause is announced while the old one and the equivalence binaries
            // still exist, since it follows from them. The old clause is only noted here and
            // deleted at the end.
            if ((r != l || rx != x) && l < x && mirror) {
                if (proof_active()) {
                    proof_import_literal(r);
                    proof_import_literal(rx);
                    proof_add_line();
                }
                if (checking_active()) checker_add_binary(r, rx);
                replaced.push_back(binary_ref{l, x, u.redundant()});
            }
        }
        ksat_resize_vector(b, w - b.begin);
        if (r != l) {
            for (const watch_unit& u : delayed) ksat_push_vectors(watches[r], u);
            delayed.clear();
        }
    }
    // Units go first: each follows from a binary in to_delete, which must still be present when
    // the unit is derived.
    assign_found_units(units);
    for (const binary_ref& e : to_delete) delete_binary(e.redundant, e.a, e.b);
    for (const binary_ref& e : replaced) {
        if (proof_active()) {
            proof_import_literal(e.a);
            proof_import_literal(e.b);
            proof_delete_line();
        }
        if (checking_active()) {
            const std::uint32_t lits[2] = {e.a, e.b};
            checker_remove_literals(2, lits);
        }
    }
}

// Every large clause rewritten in terms of the representatives, in place.
// A clause reduced to a unit is deleted only after the unit is assigned, so
// that the unit follows from it in the checker and the proof.
void ksat_solver::substitute_large_clauses(const std::vector<std::uint32_t>& repr) {
    if (inconsistent) return;
    std::vector<std::uint32_t> units, late;
    std::vector<std::uint32_t>& cl = clause_lits;
    const std::uint64_t end_words = arena.size();
    for (std::uint64_t at = 0; at < end_words;) {
        clause* c = reinterpret_cast<clause*>(arena.data() + at);
        // The step to the next clause is taken before the early exits and before c->size can
        // change, so each later branch may simply continue.
        at += clause_rounded(c) / 16;
        if (c->garbage() || c->size == 0) continue;
        unaligned_u32* lits = c->lits();
        cl.clear();
        bool satisfied = false, changed = false;
        for (std::uint32_t i = 0; i < c->size; ++i) {
            const std::uint32_t y = lits[i];
            if (values[y] < 0) {
                changed = true;
                continue;
            }
            if (values[y] > 0) {
                satisfied = true;
                break;
            }
            const std::uint32_t r = repr[y];
            // The representative is tested as well as the literal, because a unit found earlier in
            // the round may have set r while y itself has no value.
            if (values[r] < 0) {
                changed = true;
                continue;
            }
            if (values[r] > 0) {
                satisfied = true;
                break;
            }
            if (r != y) changed = true;
            // Marks hold the representatives kept so far. With 6 and 9 both represented by 2,
            // clause {6, 9, 12} becomes {2, 12}; were 9 represented by 3, the clause would hold 2
            // and its negation and count as satisfied.
            if (marks[r]) {
                changed = true;
                continue;
            }
            if (marks[r ^ 1u]) {
                satisfied = true;
                break;
            }
            marks[r] = 1;
            cl.push_back(r);
        }
        // Runs after every way out of the literal loop. cl lists exactly the marked literals, so
        // the next clause starts with clean marks.
        for (std::uint32_t x : cl) marks[x] = 0;
        if (satisfied) {
            delete_clause(c);
            stats.add(stat_id::arena_garbage, clause_rounded(c));
            cl.clear();
            continue;
        }
        if (!changed) {
            cl.clear();
            continue;
        }
        const std::uint32_t k = static_cast<std::uint32_t>(cl.size());
        if (k == 0) {
            derive_empty_clause();
            break;
        }
        if (k == 1) {
            units.push_back(cl[0]);
            // Kept as an arena position next to its unit; the clause goes only after
            // assign_found_units has run.
            late.push_back(ref_of(c));
        } else if (k == 2) {
            // The replacement is added before the clause it follows from is deleted.
            new_binary_clause(false, c->redundant(), cl[0], cl[1]);
            delete_clause(c);
            stats.add(stat_id::arena_garbage, clause_rounded(c));
        } else {
            const unaligned_u32* fresh = reinterpret_cast<const unaligned_u32*>(cl.data());
            // The new clause is added while the old one still supports it, and the old one is
            // reported deleted before its literals are overwritten, as the proof needs them as
            // they were.
            if (proof_active()) proof_add_clause(k, fresh);
            if (checking_active()) checker_add_clause(k, fresh);
            if (proof_active()) proof_delete_clause(c->size, lits);
            if (checking_active()) checker_remove_clause(c);
            const std::uint32_t old_size = c->size;
            for (std::uint32_t i = 0; i < k; ++i) lits[i] = cl[i];
            if (k < old_size) {
                c->size = k;
                // At least three literals remain, so position 2 is valid, while a position saved
                // for the longer clause might lie past the new end.
                c->searched = 2;
                // The marker in the last old slot, together with the flag, records where the
                // clause ended before it shrank. A clause already shrunken keeps its earlier
                // marker, which lies further back than old_size.
                if (!c->shrunken()) {
                    lits[old_size - 1] = 0xFFFFFFFFu;
                    c->set_flag(clause::shrunken_bit, true);
                }
            }
        }
        cl.clear();
    }
    cl.clear();
    assign_found_units(units);
    for (std::uint32_t ref : late) {
        clause* c = reinterpret_cast<clause*>(arena.data() + ref);
        delete_clause(c);
        stats.add(stat_id::arena_garbage, clause_rounded(c));
    }
}

}  // namespace kis
