// Blocked clause elimination: an irredundant clause c with literal l is
// blocked on l when every resolvent of c on l is tautological; it moves to
// the extension stack with witness l. A literal whose negation occurs in no
// irredundant clause is pure and takes all its clauses along.
#include <algorithm>
#include <queue>
#include <tuple>

#include "sat/cdst/external.h"
#include "sat/cdst/internal.h"

namespace cdst {

namespace {

inline std::int8_t sign_of(int lit) { return lit < 0 ? -1 : 1; }
inline int lit_of(unsigned code) { return code & 1 ? -int(code >> 1) : int(code >> 1); }

// One blocked-clause round at level 0 on full occurrence lists.
class Blocker {
public:
    explicit Blocker(InternalState& s) : in(s) {}
    bool run();

private:
    using key = std::tuple<std::int64_t, std::int64_t, unsigned>;  // count of -l, count of l, code
    bool active(int v) const { return in.active(v); }
    bool frozen(int v) const { return in.frozen(v); }
    key key_of(unsigned code) const { return {counts[code ^ 1], counts[code], code}; }
    void schedule(unsigned code) {
        if (queued[code]) return;
        queued[code] = 1;
        heap.push(key_of(code));
    }
    void pure_literal(int l);
    void block_literal(int l);
    void push_on_stack(cref r, int witness);
    void reschedule_removed();

    InternalState& in;                              // the engine
    std::vector<std::vector<cref>> occs;            // per literal (vlit): irredundant clauses, may hold garbage
    std::vector<std::int64_t> counts;               // per literal (vlit): live irredundant clauses
    std::vector<std::uint8_t> skip;                 // per literal (vlit): negation of a literal of an oversized clause
    std::vector<std::uint8_t> queued;               // per literal (vlit): in the schedule
    std::priority_queue<key, std::vector<key>, std::greater<key>> heap;  // schedule, keys refreshed when popped
    std::vector<cref> removed;                      // clauses removed since the last rescheduling
    std::vector<int> tmp;                           // scratch clause
};

void Blocker::push_on_stack(cref r, int witness) {
    External* ext = in.external;
    in.mark_garbage(r);
    removed.push_back(r);
    if (!ext) return;
    const Clause* c = in.cl(r);
    ext->extension_stack.push_back(0);
    ext->push_witness_literal(witness);
    tmp.assign(c->lits(), c->lits() + c->size);
    ext->push_clause_on_extension_stack(tmp);
}

void Blocker::pure_literal(int l) {
    const int v = std::abs(l);
    if (frozen(v)) return;
    in.estats.pure_literals++;
    for (cref r : occs[vlit(l)]) {
        if (in.cl(r)->garbage()) continue;
        push_on_stack(r, l);
        in.estats.pured_clauses++;
    }
    occs[vlit(l)].clear();
    occs[vlit(-l)].clear();
    in.set_status(v, k_status_pure);
    in.estats.pure_vars++;
    in.estats.pure_current++;
}

// Removes every clause with l (size within the limits) all of whose
// resolvents on l are tautological.
void Blocker::block_literal(int l) {
    const options& o = in.opts;
    auto& neg = occs[vlit(-l)];
    neg.erase(std::remove_if(neg.begin(), neg.end(), [&](cref r) { return in.cl(r)->garbage(); }), neg.end());
    for (cref r : neg)
        if (std::int64_t(in.cl(r)->size) > o.block_max_clause_limit) return;
    auto& pos = occs[vlit(l)];
    std::size_t keep = 0;
    for (std::size_t i = 0; i < pos.size(); i++) {
        const cref r = pos[i];
        const Clause* c = in.cl(r);
        if (c->garbage()) continue;
        pos[keep++] = r;
        if (std::int64_t(c->size) < o.block_min_clause_limit || std::int64_t(c->size) > o.block_max_clause_limit)
            continue;
        for (std::uint32_t k = 0; k < c->size; k++) in.marks[std::size_t(std::abs(c->lits()[k]))] = sign_of(c->lits()[k]);
        bool blocked = true;
        for (cref dr : neg) {
            const Clause* d = in.cl(dr);
            if (d->garbage()) continue;
            in.estats.block_resolutions++;
            bool tautology = false;
            for (std::uint32_t k = 0; k < d->size && !tautology; k++) {
                const int m = d->lits()[k];
                tautology = m != -l && in.marks[std::size_t(std::abs(m))] == -sign_of(m);
            }
            if (!tautology) {
                blocked = false;
                break;
            }
        }
        for (std::uint32_t k = 0; k < c->size; k++) in.marks[std::size_t(std::abs(c->lits()[k]))] = 0;
        if (!blocked) continue;
        push_on_stack(r, l);
        in.estats.blocked++;
        keep--;
    }
    pos.resize(keep);
}

void Blocker::reschedule_removed() {
    while (!removed.empty()) {
        const cref r = removed.back();
        removed.pop_back();
        const Clause* c = in.cl(r);
        for (std::uint32_t k = 0; k < c->size; k++) {
            const int m = c->lits()[k];
            counts[vlit(m)]--;
            const int v = std::abs(m);
            if (active(v) && !frozen(v) && !skip[vlit(-m)]) schedule(vlit(-m));
        }
    }
}

bool Blocker::run() {
    InternalState& s = in;
    const std::size_t nl = 2 * (std::size_t(s.max_var) + 1);
    std::vector<std::uint8_t>& marks = s.estats.block_cand;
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
    queued.assign(nl, 0);
    for (cref r : s.clauses) {
        const Clause* c = s.cl(r);
        if (c->garbage() || c->redundant()) continue;
        const bool large = std::int64_t(c->size) > s.opts.block_max_clause_limit;
        for (std::uint32_t k = 0; k < c->size; k++) {
            const int l = c->lits()[k];
            if (large) skip[vlit(-l)] = 1;
            occs[vlit(l)].push_back(r);
        }
    }
    for (std::size_t code = 2; code < nl; code++) counts[code] = std::int64_t(occs[code].size());
    for (int v = 1; v <= s.max_var; v++) {
        if (!active(v) || frozen(v)) continue;
        for (int l : {-v, v})
            if (!skip[vlit(l)] && marks[vlit(l)]) {
                marks[vlit(l)] = 0;
                schedule(vlit(l));
            }
    }
    const std::int64_t before = s.estats.blocked;
    const std::int64_t pured = s.estats.pured_clauses;
    while (!heap.empty() && !s.terminated_asynchronously(1)) {
        const key top = heap.top();
        heap.pop();
        const unsigned code = std::get<2>(top);
        if (top != key_of(code)) {  // counts changed since it was queued
            heap.push(key_of(code));
            continue;
        }
        queued[code] = 0;
        const int l = lit_of(code);
        const int v = std::abs(l);
        if (active(v) && !frozen(v) && counts[vlit(-l)] <= s.opts.block_occur_limit) {
            s.estats.block_candidates++;
            if (counts[vlit(-l)] == 0) pure_literal(l);
            else if (counts[vlit(l)] != 0) block_literal(l);
            marks[code] = 0;
        }
        reschedule_removed();
    }
    if (s.estats.pured_clauses != pured)
        for (cref r : s.clauses) {
            Clause* c = s.cl(r);
            if (c->garbage() || !c->redundant()) continue;
            for (std::uint32_t k = 0; k < c->size; k++)
                if (s.status[std::size_t(std::abs(c->lits()[k]))] == k_status_pure) {
                    s.mark_garbage(r);
                    break;
                }
        }
    return s.estats.blocked != before;
}

}  // namespace

// Blocked clause elimination round inside an elimination phase (watches
// released). Returns whether a clause was blocked (pure removals do not count).
bool InternalState::block_round() {
    simplifier_scope bracket(*this, pm_block, mode_bit::block);
    report('b');
    if (!opts.block_use || unsat || stats.irredundant_current == 0 || terminated_asynchronously(1)) return false;
    if (propagated < trail.size()) {
        connect_watches();
        const bool ok = propagate();
        for (auto& w : watches) w.clear();
        if (!ok) {
            learn_empty_clause();
            return false;
        }
    }
    estats.block_rounds++;
    Blocker b(*this);
    return b.run();
}

}  // namespace cdst
