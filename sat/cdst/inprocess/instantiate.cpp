// Instantiation: for a rare literal l of a clause c = (l | o1 | .. | ok),
// assume l and the negations of the other open literals; a conflict shows
// that c without l is implied, and l leaves the clause.
#include <algorithm>
#include <climits>

#include "framework/logs/log.h"
#include "sat/cdst/inprocess/elim.h"

namespace cdst {

namespace {
constexpr std::uint8_t k_instantiated_bit = 0x08;
}  // namespace

// Pre: the round's occurrence lists and counts are in place.
void ElimWorkspace::gather_instantiation_candidates() {
    InternalState& s = in;
    const options& o = s.opts;
    for (int v = 1; v <= s.max_var; v++) {
        if (frozen(v) || !active(v) || s.elim_cand[std::size_t(v)]) continue;
        for (int l : {-v, v}) {
            if (counts[vlit(l)] > o.instant_occur_limit) continue;
            for (cref r : occs[vlit(l)]) {
                const Clause* c = s.cl(r);
                if (c->garbage() || (o.instantiate_once && (c->pad & k_instantiated_bit))) continue;
                if (std::int64_t(c->size) < o.instant_clause_limit) continue;
                int open = 0;
                bool satisfied = false;
                for (std::uint32_t k = 0; k < c->size && !satisfied; k++) {
                    const int x = s.vals[c->lits()[k]];
                    satisfied = x > 0;
                    open += x == 0;
                }
                if (!satisfied && open >= 3) instances.emplace_back(l, r);
            }
        }
    }
}

// Pre: level 0, watches released. Post: the same, every trial undone.
void ElimWorkspace::run_instantiation() {
    InternalState& s = in;
    s.estats.instant_rounds++;
    s.connect_watches();
    if (s.propagated < s.trail.size() && !s.propagate()) s.learn_empty_clause();
    while (!s.unsat && !instances.empty() && !s.terminated_asynchronously(1)) {
        const auto [lit, r] = instances.back();
        instances.pop_back();
        if (active(std::abs(lit))) try_instantiate_candidate(lit, r);
    }
    instances.clear();
    for (auto& w : s.watches) w.clear();
    ZK_LOG(zk::logs::level_type::debug, zk::logs::category_type::cdst, "cdst::InternalState::instantiate",
           "instantiated %zd of %zd tried", std::size_t(s.estats.instantiated), std::size_t(s.estats.instant_tried));
}

// lrat_chain of c without lit after the trial from trail position `before`
// ran into a conflict: the conflicting clause, then, walking the trail back,
// the reason of every trial literal the chain needs (marking its literals),
// c when lit is needed, and the root units of the needed root-false
// literals; reversed, so that the units come first and the conflict last.
// c's own root-false literals are not in the derived clause, so their units
// join the chain when c does. Pre: the trial's values and reasons in place.
void ElimWorkspace::instantiation_chain(int lit, cref r, std::size_t before) {
    InternalState& s = in;
    std::vector<unsigned>& chain = s.lrat_chain;
    chain.clear();
    const auto mark = [&](const Clause* d) {
        for (std::uint32_t k = 0; k < d->size; k++) {
            const int x = d->lits()[k];
            const std::size_t v = std::size_t(std::abs(x));
            if (s.flags[v] & var_flag::seen) continue;
            s.flags[v] |= var_flag::seen;
            s.analyzed.push_back(x);
        }
    };
    const Clause* k = s.cl(s.conflict);
    chain.push_back(unsigned(k->id));
    mark(k);
    for (std::size_t i = s.trail.size(); i-- > before;) {
        const std::size_t v = std::size_t(std::abs(s.trail[i]));
        const cref why = s.vtab[v].reason;
        if (why == k_decision) break;  // the trial's own assignments lead its part of the trail
        if (!(s.flags[v] & var_flag::seen)) continue;
        const Clause* d = s.cl(why);
        chain.push_back(unsigned(d->id));
        mark(d);
        s.flags[v] &= std::uint8_t(~var_flag::seen);
    }
    const Clause* c = s.cl(r);
    if (s.flags[std::size_t(std::abs(lit))] & var_flag::seen) {
        chain.push_back(unsigned(c->id));
        mark(c);
    }
    for (std::uint32_t j = 0; j < c->size; j++) {
        const int x = c->lits()[j];
        if (!s.vals[x] || s.vtab[std::size_t(std::abs(x))].level > 0)
            s.flags[std::size_t(std::abs(x))] &= std::uint8_t(~var_flag::seen);
    }
    bool ok = true;
    for (int x : s.analyzed) {
        const std::size_t v = std::size_t(std::abs(x));
        if (!(s.flags[v] & var_flag::seen)) continue;
        s.flags[v] &= std::uint8_t(~var_flag::seen);
        const std::int32_t id = s.unit_ids[vlit(-x)];
        if (id) chain.push_back(unsigned(id));
        else ok = false;
    }
    s.analyzed.clear();
    if (!ok) chain.clear();
    std::reverse(chain.begin(), chain.end());
}

bool ElimWorkspace::try_instantiate_candidate(int lit, cref r) {
    InternalState& s = in;
    s.estats.instant_tried++;
    Clause* c = s.cl(r);
    if (c->garbage()) return false;
    bool found = false;
    int open = 0;
    for (std::uint32_t k = 0; k < c->size; k++) {
        const int x = c->lits()[k];
        const int val = s.vals[x];
        if (val > 0) return false;
        if (val < 0) continue;
        if (!active(std::abs(x))) return false;
        found |= x == lit;
        open++;
    }
    if (!found || open < 3) return false;
    c->pad |= k_instantiated_bit;
    const std::size_t before = s.trail.size();
    s.control.push_back(Level{0, std::int32_t(before), 0, INT_MAX});
    auto assign = [&](int x) {
        const int v = std::abs(x);
        s.vtab[std::size_t(v)] = Var{1, std::int32_t(s.trail.size()), k_decision};
        s.vals[x] = 1;
        s.vals[-x] = -1;
        s.trail.push_back(x);
    };
    assign(lit);
    for (std::uint32_t k = 0; k < c->size; k++) {
        const int x = c->lits()[k];
        if (x != lit && !s.vals[x]) assign(-x);
    }
    const std::size_t start = s.propagated;
    s.propagated = before;
    const bool ok = s.propagate();
    s.estats.instant_propagated += std::int64_t(s.trail.size() - before);
    if (!ok && s.lrat_proof) instantiation_chain(lit, r, before);
    for (std::size_t i = before; i < s.trail.size(); i++) {
        const int x = s.trail[i];
        const int v = std::abs(x);
        s.vals[x] = s.vals[-x] = 0;
        if (!s.heap.contains(v)) s.heap.push(v);
        if (s.stamps[std::size_t(v)] > s.queue_stamp) {
            s.queue_unassigned = v;
            s.queue_stamp = s.stamps[std::size_t(v)];
        }
    }
    s.trail.resize(before);
    s.propagated = start < before ? start : before;
    if (s.conflict_free_trail > before) s.conflict_free_trail = before;
    s.control.resize(1);
    s.conflict = k_no_reason;
    if (ok) return false;
    // Conflict: (c without lit) is implied; it replaces c.
    tmp.clear();
    c = s.cl(r);
    for (std::uint32_t k = 0; k < c->size; k++) {
        const int x = c->lits()[k];
        if (x != lit && s.vals[x] == 0) tmp.push_back(x);
    }
    s.check_learned_against_solution(tmp.data(), tmp.size());
    const cref n = s.new_clause(tmp, false, 0);
    Clause* nc = s.cl(n);
    nc->pad = k_instantiated_bit;
    if (s.proof) s.emit(1, nc->id, nc->lits(), nc->size);
    s.watch_clause(n);
    s.mark_garbage(r);
    s.estats.instantiated++;
    return true;
}

}  // namespace cdst
