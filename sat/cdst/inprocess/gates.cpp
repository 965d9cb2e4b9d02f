// Gate detection for elimination: equivalences, AND gates in both
// polarities, if-then-else and XOR gates defining the pivot. Assigned
// literals count as absent; units found on the way are propagated at once.
#include <algorithm>
#include <cstdint>

#include "sat/cdst/inprocess/elim.h"

namespace cdst {

namespace {
// Looks for a set of clauses that defines one pivot and records it twice: as references in `gates`
// and as the gate bit on each clause. Every finder returns at once while `gates` is non-empty, so
// the first finder that succeeds settles the gate. The equivalence and AND finders write the
// partners of the two-literal clauses on one side into `in.marks` as signs, then match the clauses
// of the other side against them. The ITE and XOR finders search the occurrence lists for the
// exact sign patterns they still need. Marks are per variable and shared, so a finder that sets
// them zeroes them before it returns. Partner scans can also retire clauses and assign units,
// which is why the pivot's value is tested again after them.
inline std::int8_t sign_of(int lit) { return lit < 0 ? -1 : 1; }

// lrat_chain of the unit shared by two binary clauses over one pair of
// literals with opposite signs: the root units of the false literals of
// `clash` and then of `gives` (each variable once), then `gives` (which
// becomes unit under the negated unit) and `clash` (falsified). Empty when
// `clash` is missing or a false literal has no unit.
void chain_binary_unit(InternalState& in, cref gives, cref clash) {
    in.lrat_chain.clear();
    if (clash == k_no_reason) return;
    const bool ok = in.chain_root_false_literals(in.cl(clash), true) && in.chain_root_false_literals(in.cl(gives), true);
    // Runs on failure too, because the marks of a half-finished walk would otherwise stay set. It
    // comes after both walks so that a variable false in both clauses contributes its unit once.
    in.clear_chain_marks();
    if (!ok) {
        in.lrat_chain.clear();
        return;
    }
    in.lrat_chain.push_back(unsigned(in.cl(gives)->id));
    in.lrat_chain.push_back(unsigned(in.cl(clash)->id));
}
}  // namespace

// Scans the shorter occurrence list of a and b (a on ties) for a live clause
// whose literals besides a and b are all false.
cref ElimWorkspace::find_binary_clause(int a, int b) {
    // Either list would do, since a matching clause holds both literals; the shorter one costs
    // less.
    const int scan = occs[vlit(b)].size() < occs[vlit(a)].size() ? b : a;
    const int other = scan == a ? b : a;
    for (cref r : occs[vlit(scan)]) {
        const Clause* c = in.cl(r);
        if (c->garbage()) continue;
        bool found = false, fits = true;
        for (std::uint32_t k = 0; k < c->size && fits; k++) {
            const int l = c->lits()[k];
            if (l == scan) continue;
            if (l == other) found = true;
            else fits = in.vals[l] < 0;
        }
        // `fits` alone is not enough: a clause on `scan` whose other literals are all false also
        // fits, but it does not contain `other`.
        if (found && fits) return r;
    }
    return k_no_reason;
}

// Returns the one unassigned literal of r besides `first`, or 0 when there is none or more than
// one. With 7 false, (3 | -5 | 7) and first = 3 give -5. The literal `first` is skipped without a
// look at its value. A call is not free of side effects: a clause with another true literal is
// counted out and marked garbage.
int ElimWorkspace::binary_partner(cref r, int first) {
    const Clause* c = in.cl(r);
    int other = 0, unassigned = 0;
    for (std::uint32_t k = 0; k < c->size; k++) {
        const int l = c->lits()[k];
        if (l == first) continue;
        const int val = in.vals[l];
        if (val > 0) {
            note_removed_clause(r, 0);
            in.mark_garbage(r);
            return 0;
        }
        if (val == 0) {
            unassigned++;
            other = l;
        }
    }
    return unassigned == 1 ? other : 0;
}

// Records each partner s of `first` as the sign of s at its variable, and in `marked` for the
// later reset. The marks stay set on return, also on the early return after a unit, so the caller
// must run unmark_binary_partners on every path.
void ElimWorkspace::mark_binary_partners(int first) {
    if (in.unsat || in.vals[first] || !gates.empty()) return;
    auto& o = occs[vlit(first)];
    for (std::size_t i = 0; i < o.size(); i++) {
        const cref r = o[i];
        if (in.cl(r)->garbage()) continue;
        const int s = binary_partner(r, first);
        if (!s) continue;
        // The mark has three outcomes. After (3 | 5) the mark of 5 is +1; a later (3 | -5) finds
        // the opposite sign and makes 3 a unit, a second (3 | 5) finds the same sign and is
        // dropped as a duplicate, and a mark of 0 means a new partner.
        const std::int8_t m = in.marks[std::size_t(std::abs(s))];
        if (m == -sign_of(s)) {
            // (first | s) and (first | -s): first is a unit.
            if (in.lrat_proof) chain_binary_unit(in, r, find_binary_clause(first, -s));
            assign_unit(first);
            elim_unit_propagate(first);
            return;
        }
        if (m == sign_of(s)) {
            note_removed_clause(r, 0);
            in.mark_garbage(r);
            continue;
        }
        in.marks[std::size_t(std::abs(s))] = sign_of(s);
        marked.push_back(s);
    }
}

void ElimWorkspace::unmark_binary_partners() {
    // Writing 0 also resets marks that detect_and_gate has doubled.
    for (int l : marked) in.marks[std::size_t(std::abs(l))] = 0;
    marked.clear();
}

// Seeks (-p | s) together with (p | -s), which make p and s equal. For p = 3, the clause (3 | -5)
// leaves -1 at variable 5; (-3 | 5) then yields s = 5 with the opposite mark, so the two clauses
// form the gate.
void ElimWorkspace::detect_equivalence_gate(int p) {
    if (!in.opts.elim_equiv_gates || !gates.empty()) return;
    mark_binary_partners(p);
    // Marking may have found p to be a unit, or propagation a contradiction; no pivot is then left
    // to define.
    if (in.unsat || in.vals[p]) {
        unmark_binary_partners();
        return;
    }
    auto& o = occs[vlit(-p)];
    for (std::size_t i = 0; i < o.size(); i++) {
        const cref r = o[i];
        if (in.cl(r)->garbage()) continue;
        const int s = binary_partner(r, -p);
        if (!s) continue;
        const std::int8_t m = in.marks[std::size_t(std::abs(s))];
        if (m == sign_of(s)) {
            // (p | s) and (-p | s): s is a unit.
            if (!in.vals[s]) {
                if (in.lrat_proof) chain_binary_unit(in, r, find_binary_clause(p, s));
                assign_unit(s);
                elim_unit_propagate(s);
            }
            // Propagating s can assign p as well. If it does not, the scan goes on; the stale mark
            // of s does no harm, because binary_partner returns unassigned literals only.
            if (in.vals[p] || in.unsat) break;
            continue;
        }
        if (m == -sign_of(s)) {
            in.estats.gates++;
            in.estats.equivalences++;
            set_gate(in.cl(r), true);
            gates.push_back(r);
            auto& q = occs[vlit(p)];
            for (std::size_t j = 0; j < q.size(); j++) {
                const cref e = q[j];
                if (in.cl(e)->garbage() || is_gate(in.cl(e))) continue;
                // The marks tell that a partner -s was seen but not in which clause, so the clause
                // is looked up again here.
                if (binary_partner(e, p) != -s) continue;
                set_gate(in.cl(e), true);
                gates.push_back(e);
                break;
            }
            // An equivalence needs both implications. A single clause does not define p, so its
            // gate bit is taken back along with the list entry.
            if (gates.size() < 2) {
                for (cref g : gates) set_gate(in.cl(g), false);
                gates.clear();
            }
            break;
        }
    }
    unmark_binary_partners();
}

// Seeks a long clause (-g | l1 | l2 ...) with a binary (g | -li) for each unassigned li, so that g
// equals the disjunction of the li. With g = 1, the clauses (1 | -2) and (1 | -3) mark variables 2
// and 3 with -1, and (-1 | 2 | 3) then matches as the long clause.
void ElimWorkspace::detect_and_gate(int g) {
    if (!in.opts.elim_and_gates || !gates.empty()) return;
    mark_binary_partners(g);
    if (in.unsat || in.vals[g]) {
        unmark_binary_partners();
        return;
    }
    auto& o = occs[vlit(-g)];
    for (std::size_t i = 0; i < o.size(); i++) {
        const cref r = o[i];
        const Clause* c = in.cl(r);
        if (c->garbage() || c->size < 3) continue;
        bool satisfied = false, candidate = true;
        for (std::uint32_t k = 0; k < c->size; k++) {
            const int l = c->lits()[k];
            if (l == -g) continue;
            const int val = in.vals[l];
            if (val > 0) {
                satisfied = true;
                break;
            }
            if (val < 0) continue;
            // The binary clause holds the negated input, hence the opposite sign. An unmarked
            // variable has 0 and fails as well.
            if (in.marks[std::size_t(std::abs(l))] != -sign_of(l)) {
                candidate = false;
                break;
            }
        }
        if (satisfied) {
            // retired; the elimination counts are left as they are here
            in.mark_garbage(r);
            continue;
        }
        if (!candidate) continue;
        in.estats.gates++;
        in.estats.ands++;
        set_gate(in.cl(r), true);
        gates.push_back(r);
        for (std::uint32_t k = 0; k < c->size; k++) {
            const int l = c->lits()[k];
            if (l == -g || in.vals[l]) continue;
            // Doubling separates the inputs of this gate from other partners of g, whose marks
            // stay at 1 or -1 and must not bring their binaries into the gate.
            in.marks[std::size_t(std::abs(l))] = std::int8_t(2 * in.marks[std::size_t(std::abs(l))]);
        }
        auto& q = occs[vlit(g)];
        for (std::size_t j = 0; j < q.size(); j++) {
            const cref d = q[j];
            if (in.cl(d)->garbage()) continue;
            const int s = binary_partner(d, g);
            // In the example, (1 | -2) gives s = -2 and meets the mark -2, so it joins the gate.
            // Halving the mark to -1 makes a further binary on the same input fail this test.
            if (s && in.marks[std::size_t(std::abs(s))] == 2 * sign_of(s)) {
                set_gate(in.cl(d), true);
                gates.push_back(d);
                in.marks[std::size_t(std::abs(s))] = sign_of(s);  // one binary per input
            }
        }
        break;
    }
    unmark_binary_partners();
}

cref ElimWorkspace::find_ternary_clause(int a, int b, int c) {
    // Picks the shortest of the three lists; on equal length a goes before b, and b before c.
    int best = a;
    if (occs[vlit(c)].size() < occs[vlit(b)].size()) {
        if (occs[vlit(c)].size() < occs[vlit(a)].size()) best = c;
    } else if (occs[vlit(b)].size() < occs[vlit(a)].size()) {
        best = b;
    }
    for (cref r : occs[vlit(best)]) {
        const Clause* d = in.cl(r);
        if (d->garbage() || d->size < 3) continue;
        int n = 0;
        bool other = false;
        for (std::uint32_t k = 0; k < d->size && !other; k++) {
            const int l = d->lits()[k];
            if (in.vals[l]) continue;
            if (l == a || l == b || l == c) n++;
            else other = true;
        }
        if (!other && n == 3) return r;
    }
    return k_no_reason;
}

// Ternary clause view: its three unassigned literals in clause order, or false.
static bool ternary_lits(const InternalState& in, const Clause* c, int out[3]) {
    if (c->garbage() || c->size < 3) return false;
    int n = 0;
    for (std::uint32_t k = 0; k < c->size; k++) {
        const int l = c->lits()[k];
        if (in.vals[l]) continue;
        // A fourth unassigned literal ends the scan before it could be written past the end of
        // `out`.
        if (n == 3) return false;
        out[n++] = l;
    }
    return n == 3;
}

// Seeks four ternary clauses that fix p to one literal when the condition holds and to another
// when it does not. The clauses (1 | -2 | -3), (1 | 2 | -4), (-1 | -2 | 3) and (-1 | 2 | 4) say
// that 1 equals 3 if 2 is true and 4 otherwise. The first two come from the pair loop, the last
// two from find_ternary_clause.
void ElimWorkspace::detect_ite_gate(int p) {
    if (!in.opts.elim_if_then_gates || !gates.empty()) return;
    auto& o = occs[vlit(p)];
    for (std::size_t i = 0; i < o.size(); i++) {
        int x[3];
        if (!ternary_lits(in, in.cl(o[i]), x)) continue;
        for (int k = 0; k < 3; k++)
            if (x[k] == p) std::swap(x[0], x[k]);
        if (x[0] != p) continue;
        const int bi = x[1], ci = x[2];
        for (std::size_t j = i + 1; j < o.size(); j++) {
            int y[3];
            if (!ternary_lits(in, in.cl(o[j]), y)) continue;
            for (int k = 0; k < 3; k++)
                if (y[k] == p) std::swap(y[0], y[k]);
            if (y[0] != p) continue;
            int bj = y[1], cj = y[2];
            // Lines the condition variable up in bi and bj, as the clauses may list their literals
            // in any order. Afterwards the condition must occur with opposite signs and the two
            // branches must be different variables.
            if (std::abs(bi) == std::abs(cj)) std::swap(bj, cj);
            if (std::abs(ci) == std::abs(cj) || bi != -bj) continue;
            // Each partner clause keeps the condition literal and negates p and the branch. In the
            // example bi = -2 and ci = -3, so this looks for (-1 | -2 | 3).
            const cref d1 = find_ternary_clause(-p, bi, -ci);
            if (d1 == k_no_reason) continue;
            const cref d2 = find_ternary_clause(-p, bj, -cj);
            if (d2 == k_no_reason) continue;
            for (cref r : {o[i], o[j], d1, d2}) {
                set_gate(in.cl(r), true);
                gates.push_back(r);
            }
            in.estats.gates++;
            in.estats.ites++;
            return;
        }
    }
}

// An XOR over n unassigned literals consists of the 2^(n-1) clauses that differ from one another
// by an even number of flipped signs. Each clause on p serves as a starting point, and the others
// are searched one sign pattern at a time.
void ElimWorkspace::detect_xor_gate(int p) {
    if (!in.opts.elim_xor_gates || !gates.empty()) return;
    const std::size_t max_arity = std::size_t(in.opts.elim_xor_limit);
    auto& o = occs[vlit(p)];
    for (std::size_t i = 0; i < o.size(); i++) {
        const cref dr = o[i];
        const Clause* d = in.cl(dr);
        if (d->garbage()) continue;
        lits3.clear();
        for (std::uint32_t k = 0; k < d->size; k++)
            if (!in.vals[d->lits()[k]]) lits3.push_back(d->lits()[k]);
        const std::size_t size = lits3.size();
        // Two literals would be an equivalence, which has its own finder. The upper limit matters
        // because the number of clauses to find doubles with each further input.
        if (size < 3 || size - 1 > max_arity) continue;
        const std::size_t arity = size - 1;
        // Counts the clauses still to find besides the starting one: for three literals, arity is
        // 2 and needed is 3.
        std::uint64_t needed = (std::uint64_t(1) << arity) - 1, signs = 0;
        bool ok = true;
        while (needed) {
            const std::uint64_t prev = signs;
            // Steps to the next number with an even count of one bits; for three literals `signs`
            // runs through 3, 5 and 6.
            do signs++;
            while (__builtin_popcountll(signs) & 1);
            // lits3 already carries the flips of `prev`, so only the bits that changed are
            // flipped. From (1 | 2 | 3) the patterns are (-1 | -2 | 3), (-1 | 2 | -3) and (1 | -2
            // | -3).
            for (std::size_t j = 0; j < size; j++)
                if (((prev ^ signs) >> j) & 1) lits3[j] = -lits3[j];
            int best = lits3[0];
            for (int l : lits3) {
                if (occs[vlit(l)].size() < occs[vlit(best)].size()) best = l;
                in.marks[std::size_t(std::abs(l))] = sign_of(l);
            }
            cref found = k_no_reason;
            for (cref er : occs[vlit(best)]) {
                const Clause* e = in.cl(er);
                if (e->garbage() || e->size < size) continue;
                std::size_t n = 0;
                bool other = false;
                for (std::uint32_t k = 0; k < e->size && !other; k++) {
                    const int l = e->lits()[k];
                    if (in.vals[l]) continue;
                    if (in.marks[std::size_t(std::abs(l))] == sign_of(l)) n++;
                    else other = true;
                }
                if (!other && n == size) {
                    found = er;
                    break;
                }
            }
            // Cleared before the result is tested, so a failed search leaves no marks behind; the
            // next pattern sets its own signs.
            for (int l : lits3) in.marks[std::size_t(std::abs(l))] = 0;
            if (found == k_no_reason) {
                ok = false;
                break;
            }
            gates.push_back(found);
            needed--;
        }
        if (!ok) {
            // Gate bits are set only once all patterns are found, so emptying the list undoes a
            // partial match completely.
            gates.clear();
            continue;
        }
        gates.push_back(dr);
        in.estats.gates++;
        in.estats.xors++;
        // Sets the bits and compacts the list in place; a clause whose bit is already set is
        // dropped, so each one is listed once.
        std::size_t w = 0;
        for (cref r : gates) {
            Clause* c = in.cl(r);
            if (is_gate(c)) continue;
            set_gate(c, true);
            gates[w++] = r;
        }
        gates.resize(w);
        return;
    }
}

}  // namespace cdst
