// Gate extraction for variable elimination: equivalences, and-gates and
// if-then-else gates found in the occurrence lists of the pivot.
#include "framework/logs/log.h"
#include "sat/ksat/ksat_solver.h"

namespace kis {

namespace {
// Unassigned literals of a clause, or false when one of them is true.
bool open_literals(const std::int8_t* values, const clause* c, std::uint32_t* out, std::uint32_t& n,
                   std::uint32_t cap) {
    n = 0;
    const unaligned_u32* lits = c->lits();
    for (std::uint32_t i = 0; i < c->size; ++i) {
        const std::uint32_t x = lits[i];
        if (values[x] > 0) return false;
        if (values[x] < 0) continue;
        // n counts on past cap while only the first cap literals are stored, so a caller with room
        // for four still recognises a longer clause.
        if (n < cap) out[n] = x;
        ++n;
    }
    return true;
}
}  // namespace

// Returns the number of distinct partners of lit in binary clauses. A literal already marked is
// not counted, so marks must be clear on entry, and the caller has to undo them with
// unmark_binary_partners on every path.
std::uint32_t ksat_solver::mark_binary_partners(std::uint32_t lit) {
    const watch_block& b = watches[lit];
    std::uint32_t n = 0;
    for (std::uint64_t i = 0; i < b.size; ++i) {
        const watch_unit& u = watch_store_.stack_data[b.begin + i];
        if (!u.binary() || marks[u.value]) continue;
        marks[u.value] = 1;
        ++n;
    }
    return n;
}

void ksat_solver::unmark_binary_partners(std::uint32_t lit) {
    const watch_block& b = watches[lit];
    for (std::uint64_t i = 0; i < b.size; ++i) {
        const watch_unit& u = watch_store_.stack_data[b.begin + i];
        if (u.binary()) marks[u.value] = 0;
    }
}

// Finds an e for which (lit, not e) and (not lit, e) both exist, which makes lit and e equal. The
// first clause shows as a mark on not e, the second turns up in the opposite list. Index 0 of the
// gate lists belongs to lit here and index 1 to its negation.
bool ksat_solver::detect_equivalence(std::uint32_t lit) {
    if (!elim.equivalences) return false;
    if (mark_binary_partners(lit) == 0) return false;
    const watch_block& nb = watches[lit ^ 1u];
    std::uint32_t e = invalid_lit;
    for (std::uint64_t i = 0; i < nb.size; ++i) {
        const watch_unit& u = watch_store_.stack_data[nb.begin + i];
        if (u.binary() && marks[u.value ^ 1u]) {
            e = u.value;
            break;
        }
    }
    unmark_binary_partners(lit);
    if (e == invalid_lit) return false;
    gate_lists[0].push_back(make_unit(e ^ 1u, true, false));
    gate_lists[1].push_back(make_unit(e, true, false));
    stats.inc(stat_id::equivals_extracted);
    return true;
}

// Looks for a base clause (not lit, x, y) with binaries (lit, not x) and (lit, not y), so that lit
// equals x or y. The binaries go to gate_lists[side] and the base goes to the opposite list.
bool ksat_solver::detect_and_gate(std::uint32_t lit, int side) {
    if (!elim.ands) return false;
    const std::uint32_t k = mark_binary_partners(lit);
    if (k == 0) return false;
    // A single partner could only describe an equivalence, so an and-gate needs two.
    if (k < 2) {
        unmark_binary_partners(lit);
        return false;
    }
    const std::uint32_t nl = lit ^ 1u;
    const watch_block& nb = watches[nl];
    clause* base = nullptr;
    std::uint32_t base_ref = invalid_ref;
    for (std::uint64_t i = 0; i < nb.size && base == nullptr; ++i) {
        const watch_unit u = watch_store_.stack_data[nb.begin + i];
        if (u.binary()) continue;
        clause* c = ksat_unchecked_dereference_clause(u.value);
        if (c == nullptr || c->garbage()) continue;
        const unaligned_u32* lits = c->lits();
        bool ruled_out = false, satisfied = false;
        for (std::uint32_t j = 0; j < c->size; ++j) {
            const std::uint32_t y = lits[j];
            if (y == nl) continue;
            const std::int8_t v = values[y];
            if (v > 0) {
                satisfied = true;
                break;
            }
            if (v < 0) continue;
            if (!marks[y ^ 1u]) {
                ruled_out = true;
                break;
            }
        }
        if (satisfied) {
            delete_clause(c);
            stats.add(stat_id::arena_garbage, clause_rounded(c));
            continue;
        }
        if (!ruled_out) {
            base = c;
            base_ref = u.value;
        }
    }
    if (base == nullptr) {
        unmark_binary_partners(lit);
        return false;
    }
    const unaligned_u32* lits = base->lits();
    // Unmarking the partners used by the base reverses the meaning of a mark: it now stands for a
    // binary outside the gate. With partners p, q and r and a base that uses p and q, only r stays
    // marked and is skipped below.
    for (std::uint32_t j = 0; j < base->size; ++j)
        if (lits[j] != nl && values[lits[j]] == 0) marks[lits[j] ^ 1u] = 0;
    const watch_block& b = watches[lit];
    for (std::uint64_t i = 0; i < b.size; ++i) {
        const watch_unit u = watch_store_.stack_data[b.begin + i];
        if (!u.binary()) continue;
        if (marks[u.value]) continue;  // not a clause of the gate
        gate_lists[side].push_back(u);
    }
    unmark_binary_partners(lit);
    gate_lists[1 - side].push_back(make_unit(base_ref));
    stats.inc(stat_id::ands_extracted);
    return true;
}

// Searches the list of m for (m, x, y) or a shorter clause over these literals. Returns the
// absolute position of the watch, or 0 when nothing matches or the step limit is reached.
std::uint64_t ksat_solver::search_ite_partner(std::uint64_t& steps, std::uint32_t m, std::uint32_t x,
                                              std::uint32_t y) {
    const std::uint64_t limit = elim.occur_limit;
    const watch_block& b = watches[m];
    for (std::uint64_t i = 0; i < b.size; ++i) {
        if (++steps >= limit) return 0;
        const std::uint64_t pos = b.begin + i;
        const watch_unit u = watch_store_.stack_data[pos];
        if (u.binary()) {
            if (u.value == x || u.value == y) {
                // The binary implies the ternary clause and can stand in for it, but the gate then
                // lacks its exact form, which the flag records.
                gates_need_resolving = true;
                return pos;
            }
            continue;
        }
        clause* c = ksat_unchecked_dereference_clause(u.value);
        if (c == nullptr || c->garbage()) continue;
        std::uint32_t lits[4], n = 0;
        if (!open_literals(values.data(), c, lits, n, 4)) {
            delete_clause(c);
            stats.add(stat_id::arena_garbage, clause_rounded(c));
            continue;
        }
        if (n > 3) continue;
        bool all = true;
        for (std::uint32_t k = 0; k < n; ++k)
            if (lits[k] != m && lits[k] != x && lits[k] != y) all = false;
        if (!all) continue;
        if (n < 3) gates_need_resolving = true;
        return pos;
    }
    return 0;
}

bool ksat_solver::detect_ite_gate(std::uint32_t lit, int side) {
    if (!elim.ites) return false;
    const watch_block& b = watches[lit];
    const std::uint64_t limit = elim.occur_limit;
    if (b.size == 0 || limit == 0) return false;
    std::uint64_t d = 0;
    for (std::uint64_t i = 0; i < b.size; ++i)
        if (!watch_store_.stack_data[b.begin + i].binary()) ++d;
    // The pair loop is quadratic in the number of large clauses, so long lists are refused early:
    // a limit of 100 admits at most ten.
    if (d * d > limit) return false;
    std::uint64_t steps = 0;
    auto qualify = [&](std::uint64_t pos, std::uint32_t& first, std::uint32_t& second) -> bool {
        const watch_unit u = watch_store_.stack_data[pos];
        if (u.binary()) return false;
        clause* c = ksat_unchecked_dereference_clause(u.value);
        if (c == nullptr || c->garbage()) return false;
        std::uint32_t ls[4], n = 0;
        if (!open_literals(values.data(), c, ls, n, 4)) {
            delete_clause(c);
            stats.add(stat_id::arena_garbage, clause_rounded(c));
            return false;
        }
        if (n != 3) return false;
        if (ls[0] == lit) {
            first = ls[1];
            second = ls[2];
        } else if (ls[1] == lit) {
            first = ls[0];
            second = ls[2];
        } else if (ls[2] == lit) {
            first = ls[1];
            second = ls[0];
        } else {
            return false;
        }
        return true;
    };
    const std::uint64_t begin = b.begin, size = b.size;
    for (std::uint64_t i = 0; i + 1 < size; ++i) {
        std::uint32_t I = 0, K = 0;
        if (!qualify(begin + i, I, K)) continue;
        for (std::uint64_t j = i + 1; j < size; ++j) {
            // Only the partner scans of the negated literal's list count steps.
            if (steps >= limit) return false;
            std::uint32_t J = 0, E = 0;
            if (!qualify(begin + j, J, E)) continue;
            if ((I >> 1) == (E >> 1)) std::swap(J, E);
            if (J != (I ^ 1u) || (E >> 1) == (K >> 1)) continue;
            // An earlier pair may have set the flag before it failed, so each pair starts afresh.
            gates_need_resolving = false;
            const std::uint64_t p1 = search_ite_partner(steps, lit ^ 1u, I, K ^ 1u);
            if (p1 == 0) continue;
            const std::uint64_t p2 = search_ite_partner(steps, lit ^ 1u, J, E ^ 1u);
            if (p2 == 0 || p2 == p1) continue;
            gate_lists[side].push_back(watch_store_.stack_data[begin + i]);
            gate_lists[side].push_back(watch_store_.stack_data[begin + j]);
            // The partners can be found in either order, but split_off_gate_lists needs them in
            // list order.
            gate_lists[1 - side].push_back(watch_store_.stack_data[std::min(p1, p2)]);
            gate_lists[1 - side].push_back(watch_store_.stack_data[std::max(p1, p2)]);
            stats.inc(stat_id::if_else_eliminated);
            return true;
        }
    }
    return false;
}

// Collects the watches of lit outside the gate: list p, q, r with gate q gives p and r. A single
// cursor walks the gate list, so its entries must follow watch order; one out of place would stall
// the cursor and send the rest to other_lists too.
void ksat_solver::split_off_gate_lists(std::uint32_t lit, int side) {
    const watch_block& b = watches[lit];
    const std::vector<watch_unit>& g = gate_lists[side];
    std::size_t cursor = 0;
    for (std::uint64_t i = 0; i < b.size; ++i) {
        const watch_unit u = watch_store_.stack_data[b.begin + i];
        if (cursor < g.size() && u == g[cursor]) {
            ++cursor;
            continue;
        }
        other_lists[side].push_back(u);
    }
}

}  // namespace kis
