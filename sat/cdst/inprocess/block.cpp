// Blocked clause elimination: an irredundant clause c with literal l is
// blocked on l when every resolvent of c on l is tautological; it moves to
// the extension stack with witness l. A literal whose negation occurs in no
// irredundant clause is pure and takes all its clauses along.
#include <algorithm>

#include "framework/logs/log.h"
#include "sat/cdst/external.h"
#include "sat/cdst/internal.h"

namespace cdst {

namespace {

inline std::int8_t sign_of(int lit) { return lit < 0 ? -1 : 1; }
// Inverse of the code layout used by the tables: the low bit is the sign, the rest the variable,
// so code 6 is literal 3, code 7 is -3, and code ^ 1 is the negation.
inline int lit_of(unsigned code) { return code & 1 ? -int(code >> 1) : int(code >> 1); }
// Two-bit mark of a literal: 1 for the positive, 2 for the negative one.
inline std::int8_t bit_of(int lit) { return lit < 0 ? 2 : 1; }

constexpr unsigned k_absent = ~0u;
constexpr cref k_none = ~cref(0);

// One blocked-clause round at level 0 on full occurrence lists.
class Blocker {
public:
    // Only binds the engine; the per-literal tables stay empty until run() sizes them, so the
    // other methods must not be called before it.
    explicit Blocker(InternalState& s) : in(s) {}
    bool run();

private:
    bool active(int v) const { return in.active(v); }
    bool frozen(int v) const { return in.frozen(v); }

    // ---- schedule: binary heap of literal codes with a position table ----
    // front: fewest occurrences of the negation, then of the literal, then smaller code
    bool before(unsigned a, unsigned b) const {
        // The count of the negation comes first because it is the number of clauses to resolve
        // with: zero means pure, one takes the cheap path in run().
        if (counts[a ^ 1] != counts[b ^ 1]) return counts[a ^ 1] < counts[b ^ 1];
        if (counts[a] != counts[b]) return counts[a] < counts[b];
        return a < b;
    }
    bool scheduled(unsigned code) const { return code < pos.size() && pos[code] != k_absent; }
    void sift_up(std::size_t i);
    void sift_down(std::size_t i);
    void schedule_push(unsigned code);
    // Restores the heap order after a count changed in either direction. The position is read
    // again for the second call because sift_up may have moved the code. The code must be
    // scheduled, otherwise pos holds k_absent and indexes out of range.
    void schedule_update(unsigned code) {
        sift_up(pos[code]);
        sift_down(pos[code]);
    }
    unsigned schedule_pop();

    void block_schedule_init();
    void eliminate_pure_literal(int l);
    void block_literal_with_one_negative_occ(int l);
    void block_literal_with_two_or_more_negative_occs(int l);
    std::size_t block_candidate_clauses(int l);
    cref block_witness_clause(int l);
    bool blocked_on_literal(cref c, int l);
    void mark_two_bit(const Clause* c);
    void unmark(const Clause* c);
    void block_clause(cref r, int l);
    void block_reschedule();
    // Move-to-front scan of the literals of c for one (not `except`) whose
    // negation carries the sign mark; the order is restored when none does.
    bool find_tautological_literal(Clause* c, int except);

    InternalState& in;                              // the engine
    // Clause references are shared with the engine's clause list. Entries turned garbage are
    // skipped or dropped lazily by whichever method walks the list next.
    std::vector<std::vector<cref>> occs;            // per literal (vlit): irredundant clauses, may hold garbage
    // Lowered only in block_reschedule(), so between a removal and that call it still includes the
    // clauses in `removed`.
    std::vector<std::int64_t> counts;               // per literal (vlit): live irredundant clauses
    // Such a literal is never scheduled, since blocking on it would mean resolving with the
    // oversized clause.
    std::vector<std::uint8_t> skip;                 // per literal (vlit): negation of a literal of an oversized clause
    std::vector<unsigned> heap;                     // schedule
    std::vector<unsigned> pos;                      // per literal code: heap position, k_absent when not scheduled
    // Filled by block_candidate_clauses() and expected empty on its entry; its caller clears it on
    // each path where it was filled.
    std::vector<cref> candidates;                   // clauses with l that may be blocked
    std::vector<cref> removed;                      // clauses removed since the last rescheduling
    std::vector<int> tmp;                           // scratch clause
};

// Moves a hole upwards and writes the code once at the end; each shifted entry has its position
// updated on the way, which keeps pos[heap[i]] == i.
void Blocker::sift_up(std::size_t i) {
    const unsigned code = heap[i];
    while (i > 0) {
        const std::size_t p = (i - 1) / 2;
        if (!before(code, heap[p])) break;
        heap[i] = heap[p];
        pos[heap[i]] = unsigned(i);
        i = p;
    }
    heap[i] = code;
    pos[code] = unsigned(i);
}

void Blocker::sift_down(std::size_t i) {
    const unsigned code = heap[i];
    const std::size_t n = heap.size();
    for (;;) {
        std::size_t c = 2 * i + 1;
        if (c >= n) break;
        // Picks the child that comes first, so that whichever entry moves up also precedes its
        // sibling.
        if (c + 1 < n && before(heap[c + 1], heap[c])) c++;
        if (!before(heap[c], code)) break;
        heap[i] = heap[c];
        pos[heap[i]] = unsigned(i);
        i = c;
    }
    heap[i] = code;
    pos[code] = unsigned(i);
}

// The code must not be scheduled already: a second entry would share one position slot with the
// first.
void Blocker::schedule_push(unsigned code) {
    if (pos.size() <= code) pos.resize(std::size_t(code) + 1, k_absent);
    heap.push_back(code);
    pos[code] = unsigned(heap.size() - 1);
    sift_up(heap.size() - 1);
}

// Needs a non-empty heap. With a single entry, front and last are the same code, and the emptiness
// test keeps its position at k_absent.
unsigned Blocker::schedule_pop() {
    const unsigned front = heap[0];
    pos[front] = k_absent;
    const unsigned last = heap.back();
    heap.pop_back();
    if (!heap.empty()) {
        heap[0] = last;
        pos[last] = 0;
        sift_down(0);
    }
    return front;
}

// Fills skip, occs and counts from the clause list, then schedules the marked literals. The skip
// pass has to be complete before the scheduling loop reads it.
void Blocker::block_schedule_init() {
    InternalState& s = in;
    const std::size_t nl = 2 * (std::size_t(s.max_var) + 1);
    for (cref r : s.clauses) {
        const Clause* c = s.cl(r);
        if (c->garbage() || c->redundant() || std::int64_t(c->size) <= s.opts.block_max_clause_limit) continue;
        // With a limit of 100, a clause of 101 literals holding 5 sets skip for -5, because each
        // candidate with -5 would have to be resolved with it.
        for (std::uint32_t k = 0; k < c->size; k++) skip[vlit(-c->lits()[k])] = 1;
    }
    for (cref r : s.clauses) {
        const Clause* c = s.cl(r);
        if (c->garbage() || c->redundant()) continue;
        for (std::uint32_t k = 0; k < c->size; k++) occs[vlit(c->lits()[k])].push_back(r);
    }
    // Codes 0 and 1 belong to variable 0, which is no variable. Literals of inactive variables
    // keep a count of 0.
    for (std::size_t code = 2; code < nl; code++)
        if (active(int(code >> 1))) counts[code] = std::int64_t(occs[code].size());
    std::vector<std::uint8_t>& marks = s.estats.block_cand;
    for (int v = 1; v <= s.max_var; v++) {
        if (!active(v) || frozen(v)) continue;
        for (int l : {-v, v})
            if (!skip[vlit(l)] && marks[vlit(l)]) {
                // The mark is consumed on scheduling, so a later round tries this literal at the
                // start only if the mark has been set again.
                marks[vlit(l)] = 0;
                schedule_push(vlit(l));
            }
    }
}

// Saves the clause for model extension before marking it garbage. The occurrence lists are left
// alone, so callers may iterate over them while calling this, and the counts follow later through
// `removed`.
void Blocker::block_clause(cref r, int l) {
    removed.push_back(r);
    if (External* ext = in.external) {
        const Clause* c = in.cl(r);
        ext->extension_stack.push_back(0);
        // The witness goes in before the clause, following the entry layout of the extension
        // stack.
        ext->push_witness_literal(l);
        tmp.assign(c->lits(), c->lits() + c->size);
        ext->push_clause_on_extension_stack(tmp);
    }
    in.mark_garbage(r);
}

// Called when no live irredundant clause holds the negation of l, so setting l true satisfies its
// clauses without harming another. They are stacked with witness l, and the variable then leaves
// the active ones.
void Blocker::eliminate_pure_literal(int l) {
    const int v = std::abs(l);
    if (frozen(v)) return;
    in.estats.pure_literals++;
    for (cref r : occs[vlit(l)]) {
        if (in.cl(r)->garbage()) continue;
        block_clause(r, l);
        in.estats.pured_clauses++;
    }
    std::vector<cref>().swap(occs[vlit(l)]);
    std::vector<cref>().swap(occs[vlit(-l)]);
    in.set_status(v, k_status_pure);
    in.estats.pure_vars++;
    in.estats.pure_current++;
    // Counts the variable itself as well, so run() sees a change and sweeps the redundant clauses
    // even if l had no live clause left.
    in.estats.pured_clauses++;
}

// Expects marks to hold the signs of the other clause. `except` is the literal resolved on, which
// clashes by construction and proves nothing. The clause must not be empty.
bool Blocker::find_tautological_literal(Clause* c, int except) {
    int* lits = c->lits();
    const std::uint32_t n = c->size;
    int prev = lits[0];
    for (std::uint32_t i = 0; i < n; i++) {
        const int m = lits[i];
        // Shifts the literals right by one while scanning. If 3 is the hit in [1, 2, 3], the
        // clause becomes [3, 1, 2], and the next scan meets 3 first.
        lits[i] = prev;
        prev = m;
        if (m != except && in.marks[std::size_t(std::abs(m))] == -sign_of(m)) {
            lits[0] = m;
            return true;
        }
    }
    // Without a hit the array reads [1, 1, 2] with 3 in prev; shifting left and writing prev last
    // gives [1, 2, 3] back.
    for (std::uint32_t i = 0; i + 1 < n; i++) lits[i] = lits[i + 1];
    lits[n - 1] = prev;
    return false;
}

// With a single clause d containing -l, a clause c is blocked exactly when one of its literals
// other than l is negated in d. Marking d once therefore decides all clauses with l in one pass.
void Blocker::block_literal_with_one_negative_occ(int l) {
    const options& o = in.opts;
    auto& neg = occs[vlit(-l)];
    cref d = k_none;
    for (cref r : neg)
        if (!in.cl(r)->garbage()) {
            d = r;
            break;
        }
    if (d == k_none) {
        ZK_LOG(zk::logs::level_type::error, zk::logs::category_type::cdst,
               "cdst::InternalState::block_literal_with_one_negative_occ", "Clause {d} is NULL. (lit <%d>", l);
        return;
    }
    neg.assign(1, d);
    const Clause* dc = in.cl(d);
    // Returns before any mark is set, so nothing has to be undone here.
    if (std::int64_t(dc->size) > o.block_max_clause_limit) return;
    for (std::uint32_t k = 0; k < dc->size; k++) in.marks[std::size_t(std::abs(dc->lits()[k]))] = sign_of(dc->lits()[k]);
    auto& list = occs[vlit(l)];
    std::size_t keep = 0;
    std::int64_t blocked = 0;
    for (std::size_t i = 0; i < list.size(); i++) {
        const cref r = list[i];
        Clause* c = in.cl(r);
        if (c->garbage()) continue;
        if (std::int64_t(c->size) < o.block_min_clause_limit || std::int64_t(c->size) > o.block_max_clause_limit ||
            !find_tautological_literal(c, l)) {
            // Clauses outside the size limits or not blocked stay in the list; garbage and newly
            // blocked ones are squeezed out.
            list[keep++] = r;
            continue;
        }
        block_clause(r, l);
        blocked++;
    }
    list.resize(keep);
    if (list.empty()) std::vector<cref>().swap(list);
    in.estats.blocked += blocked;
    // The marks are shared by all methods here and must be zero again before the next one uses
    // them.
    for (std::uint32_t k = 0; k < dc->size; k++) in.marks[std::size_t(std::abs(dc->lits()[k]))] = 0;
}

// Or-ing the bits lets many clauses add up: with 5 in one clause and -5 in another, variable 5
// ends at 3, and both signs test as present.
void Blocker::mark_two_bit(const Clause* c) {
    for (std::uint32_t k = 0; k < c->size; k++) {
        std::int8_t& m = in.marks[std::size_t(std::abs(c->lits()[k]))];
        m = std::int8_t(m | bit_of(c->lits()[k]));
    }
}

void Blocker::unmark(const Clause* c) {
    for (std::uint32_t k = 0; k < c->size; k++) in.marks[std::size_t(std::abs(c->lits()[k]))] = 0;
}

// Clauses with l (size within the limits) having a literal whose negation
// occurs beside -l; garbage leaves the list of l on the way.
std::size_t Blocker::block_candidate_clauses(int l) {
    const options& o = in.opts;
    auto& neg = occs[vlit(-l)];
    // This is only a necessary test: the clashing literals may come from different clauses, so a
    // candidate still has to pass blocked_on_literal(). A clause without any clash has no
    // tautological resolvent at all and is ruled out cheaply.
    for (cref r : neg) mark_two_bit(in.cl(r));
    auto& list = occs[vlit(l)];
    std::size_t keep = 0;
    for (std::size_t i = 0; i < list.size(); i++) {
        const cref r = list[i];
        const Clause* c = in.cl(r);
        if (c->garbage()) continue;
        list[keep++] = r;
        if (std::int64_t(c->size) < o.block_min_clause_limit || std::int64_t(c->size) > o.block_max_clause_limit)
            continue;
        for (std::uint32_t k = 0; k < c->size; k++) {
            const int m = c->lits()[k];
            // l itself is excluded because -l stands in each marked clause and would make every
            // clause a candidate.
            if (m != l && (in.marks[std::size_t(std::abs(m))] & bit_of(-m))) {
                candidates.push_back(r);
                break;
            }
        }
    }
    list.resize(keep);
    for (cref r : neg) unmark(in.cl(r));
    return candidates.size();
}

// A clause with -l none of whose resolvents with a candidate is
// tautological (the last one found), or k_none.
cref Blocker::block_witness_clause(int l) {
    // With the literals of all candidates marked together, one clause with -l that clashes with
    // none of them shows that no candidate is blocked.
    for (cref r : candidates) mark_two_bit(in.cl(r));
    cref witness = k_none;
    for (cref r : occs[vlit(-l)]) {
        const Clause* d = in.cl(r);
        bool refutes = true;
        for (std::uint32_t k = 0; k < d->size && refutes; k++) {
            const int m = d->lits()[k];
            refutes = m == -l || !(in.marks[std::size_t(std::abs(m))] & bit_of(-m));
        }
        if (refutes) witness = r;
    }
    for (cref r : candidates) unmark(in.cl(r));
    return witness;
}

// Whether every resolvent of c on l is tautological. The clauses with -l are
// walked with move-to-front: the one refuting c goes first.
bool Blocker::blocked_on_literal(cref r, int l) {
    const Clause* c = in.cl(r);
    for (std::uint32_t k = 0; k < c->size; k++) in.marks[std::size_t(std::abs(c->lits()[k]))] = sign_of(c->lits()[k]);
    auto& neg = occs[vlit(-l)];
    bool blocked = true;
    cref prev = neg[0];
    for (std::size_t i = 0; i < neg.size(); i++) {
        const cref dr = neg[i];
        neg[i] = prev;
        prev = dr;
        in.estats.block_resolutions++;
        if (!find_tautological_literal(in.cl(dr), -l)) {
            // The refuting clause is likely to refute the next candidate too. With [a, b, c] and c
            // refuting, the list becomes [c, a, b].
            neg[0] = dr;
            blocked = false;
            break;
        }
    }
    if (blocked) {
        // No clause refuted, so the shifted list is put back in its former order.
        for (std::size_t j = 0; j + 1 < neg.size(); j++) neg[j] = neg[j + 1];
        neg.back() = prev;
    }
    unmark(c);
    return blocked;
}

// Filters in rising order of cost: size of the clauses with -l, then candidates by marks, then a
// common refuting clause, and only then the full check of each candidate.
void Blocker::block_literal_with_two_or_more_negative_occs(int l) {
    auto& neg = occs[vlit(-l)];
    neg.erase(std::remove_if(neg.begin(), neg.end(), [&](cref r) { return in.cl(r)->garbage(); }), neg.end());
    if (neg.empty()) std::vector<cref>().swap(neg);
    std::int64_t largest = 0;
    for (cref r : neg) largest = std::max(largest, std::int64_t(in.cl(r)->size));
    // One oversized clause with -l is enough to give up, since each candidate would have to be
    // resolved with it too.
    if (largest > in.opts.block_max_clause_limit) return;
    const std::size_t n = block_candidate_clauses(l);
    if (!n) return;
    // With a single candidate this search would cost about as much as blocked_on_literal() itself,
    // so it is left out.
    if (n >= 2 && block_witness_clause(l) != k_none) {
        candidates.clear();
        return;
    }
    std::int64_t blocked = 0;
    for (cref r : candidates) {
        if (!blocked_on_literal(r, l)) continue;
        block_clause(r, l);
        blocked++;
    }
    candidates.clear();
    in.estats.blocked += blocked;
    if (blocked) {
        auto& list = occs[vlit(l)];
        list.erase(std::remove_if(list.begin(), list.end(), [&](cref r) { return in.cl(r)->garbage(); }), list.end());
        if (list.empty()) std::vector<cref>().swap(list);
    }
}

// Each removed clause lowers the count of its literals m. That leaves -m with fewer clauses to
// resolve with, so -m may have become blocking and is scheduled again, even if tried before.
// Further pushes need further removals, so the loop in run() ends.
void Blocker::block_reschedule() {
    while (!removed.empty()) {
        const cref r = removed.back();
        removed.pop_back();
        // The clause is already garbage but its literals are still read, so garbage must not be
        // collected during the round.
        const Clause* c = in.cl(r);
        for (std::uint32_t k = 0; k < c->size; k++) {
            const int m = c->lits()[k];
            counts[vlit(m)]--;
            const unsigned nm = vlit(-m);
            const int v = std::abs(m);
            if (scheduled(nm)) schedule_update(nm);
            else if (active(v) && !frozen(v) && !skip[nm]) schedule_push(nm);
            // m only changes its place in the heap; losing one of its own clauses gives it no new
            // chance, so it is not pushed.
            if (scheduled(vlit(m))) schedule_update(vlit(m));
        }
    }
}

bool Blocker::run() {
    InternalState& s = in;
    const std::size_t nl = 2 * (std::size_t(s.max_var) + 1);
    std::vector<std::uint8_t>& marks = s.estats.block_cand;
    // Literals without an entry yet start as candidates.
    if (marks.size() < nl) marks.resize(nl, 1);
    for (cref r : s.clauses) {
        const Clause* c = s.cl(r);
        if (c->garbage()) continue;
        for (std::uint32_t k = 0; k < c->size; k++)
            if (s.vals[c->lits()[k]] > 0) {
                s.mark_garbage(r);
                break;
            }
    }
    occs.assign(nl, {});
    counts.assign(nl, 0);
    skip.assign(nl, 0);
    pos.assign(nl, k_absent);
    block_schedule_init();
    const std::int64_t before_blocked = s.estats.blocked;
    const std::int64_t before_pured = s.estats.pured_clauses;
    while (!s.terminated_asynchronously(1) && !heap.empty()) {
        const unsigned code = schedule_pop();
        const int l = lit_of(code);
        const int v = std::abs(l);
        // Checked again after the pop, because the counts may have changed since the literal was
        // pushed.
        if (active(v) && !frozen(v) && counts[code ^ 1] <= s.opts.block_occur_limit) {
            s.estats.block_candidates++;
            // Tested before the count of l itself, so a variable with no live clause on either
            // side also becomes pure.
            if (counts[code ^ 1] == 0) eliminate_pure_literal(l);
            else if (counts[code] != 0) {
                if (counts[code ^ 1] == 1) block_literal_with_one_negative_occ(l);
                else block_literal_with_two_or_more_negative_occs(l);
            }
            marks[code] = 0;
        }
        // Must follow each literal, otherwise the next pop and its choice of method would rest on
        // stale counts.
        block_reschedule();
    }
    std::vector<std::vector<cref>>().swap(occs);
    std::vector<std::int64_t>().swap(counts);
    // Only irredundant clauses were in the occurrence lists, so redundant ones may still mention
    // variables that are now pure; they are dropped to keep removed variables out of the clauses.
    if (s.estats.pured_clauses != before_pured)
        for (cref r : s.clauses) {
            Clause* c = s.cl(r);
            if (c->garbage() || !c->redundant()) continue;
            for (std::uint32_t k = 0; k < c->size; k++) {
                const std::uint8_t vs = s.status[std::size_t(std::abs(c->lits()[k]))];
                if (vs == k_status_pure || vs == k_status_eliminated) {
                    s.mark_garbage(r);
                    break;
                }
            }
        }
    return s.estats.blocked != before_blocked;
}

}  // namespace

// Blocked clause elimination round inside an elimination phase (watches
// released). Returns whether a clause was blocked (pure removals do not count).
bool InternalState::block_round() {
    if (!opts.block_use || unsat || stats.irredundant_current == 0 || terminated_asynchronously(1)) return false;
    // Pending root units must be propagated first, as the round reads root values to find
    // satisfied clauses. The watches are connected just for this and cleared again, since the
    // round reorders literals inside clauses.
    if (propagated < trail.size()) {
        connect_watches();
        const bool ok = propagate();
        for (auto& w : watches) w.clear();
        if (!ok) {
            learn_empty_clause();
            return false;
        }
    }
    simplifier_scope bracket(*this, pm_block, mode_bit::block);
    estats.block_rounds++;
    bool blocked;
    {
        // The inner block frees the occurrence lists and the heap before the report.
        Blocker b(*this);
        blocked = b.run();
    }
    report('b');
    return blocked;
}

}  // namespace cdst
