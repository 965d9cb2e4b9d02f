// Instantiation: for a rare literal l of a clause c = (l | o1 | .. | ok),
// assume l and the negations of the other open literals; a conflict shows
// that c without l is implied, and l leaves the clause.
#include <algorithm>
#include <climits>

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
    s.profiles.start_profiling_module(pm_instantiate);
    s.estats.instant_rounds++;
    s.connect_watches();
    if (s.propagated < s.trail.size() && !s.propagate()) s.learn_empty_clause();
    while (!s.unsat && !s.terminated_asynchronously(1) && !instances.empty()) {
        const auto [lit, r] = instances.back();
        instances.pop_back();
        if (active(std::abs(lit))) try_instantiate_candidate(lit, r);
    }
    instances.clear();
    s.report('I');
    for (auto& w : s.watches) watch_list().swap(w);
    s.profiles.stop_profiling_module(pm_instantiate);
}

// A trial assignment: values and trail only (no level, reason or position).
void ElimWorkspace::instantiate_assign(int lit) {
    in.vals[lit] = 1;
    in.vals[-lit] = -1;
    in.trail.push_back(lit);
}

// The trial's own propagation over the watches from the propagation
// position: the search's counters, phases and assignment records stay
// untouched. With engine chains every clause that forces a literal, and
// finally the conflicting one, is appended to `instant_reasons`.
bool ElimWorkspace::instantiate_propagate() {
    InternalState& s = in;
    s.profiles.start_profiling_module(pm_propagate);
    const bool chains = s.lrat_chains();
    const std::size_t start = s.propagated;
    bool ok = true;
    while (ok && s.propagated < s.trail.size()) {
        const int lit = -s.trail[s.propagated++];  // the literal just made false
        watch_list& ws = s.watches[vlit(lit)];
        const std::size_t n = ws.size();
        std::size_t i = 0, j = 0;
        while (i < n) {
            const Watch w = ws[j++] = ws[i++];
            const std::int8_t bv = s.vals[w.blit];
            if (bv > 0) continue;
            if (w.binary()) {
                if (chains) instant_reasons.push_back(w.clause());
                if (bv < 0) {
                    ok = false;
                    break;
                }
                instantiate_assign(w.blit);
                continue;
            }
            Clause* c = s.cl(w.clause());
            int* lits = c->lits();
            if (lits[0] == lit) std::swap(lits[0], lits[1]);
            const int other = lits[0];
            const std::int8_t ov = s.vals[other];
            if (ov > 0) {
                ws[j - 1].blit = other;
                continue;
            }
            const std::uint32_t size = c->size;
            const std::uint32_t pos = c->pos >= 2 && c->pos < size ? c->pos : 2;
            std::uint32_t k = pos;
            std::int8_t rv = -1;
            for (; k < size && (rv = s.vals[lits[k]]) < 0; k++) {}
            if (rv < 0)
                for (k = 2; k < pos && (rv = s.vals[lits[k]]) < 0; k++) {}
            if (rv >= 0) c->pos = k;
            if (rv > 0) {
                ws[j - 1].blit = lits[k];
            } else if (rv == 0) {
                const int r = lits[k];
                lits[1] = r;
                lits[k] = lit;
                s.watches[vlit(r)].push_back(Watch{lit, w.ref});
                j--;
            } else {
                if (chains) instant_reasons.push_back(w.clause());
                if (ov < 0) {
                    ok = false;
                    break;
                }
                instantiate_assign(other);
            }
        }
        if (j != i) {
            while (i < n) ws[j++] = ws[i++];
            ws.resize(j);
        }
    }
    s.estats.instant_propagated += std::int64_t(s.propagated - start);
    s.profiles.stop_profiling_module(pm_propagate);
    return ok;
}

// lrat_chain of c without lit after the trial from trail position `before`
// ran into a conflict: the conflicting clause, then, walking the trail back
// (one reason per forced literal), the reason of every literal the chain
// needs, c when lit is needed, and the root units of the needed root-false
// literals; reversed, so that the units come first and the conflict last.
// c's other literals stay in the shortened clause and need no unit.
// Pre: the trial's values in place, `instant_reasons` ends with the conflict.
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
    const Clause* k = s.cl(instant_reasons.back());
    instant_reasons.pop_back();
    chain.push_back(unsigned(k->id));
    mark(k);
    for (std::size_t i = s.trail.size(); i-- > before && !instant_reasons.empty();) {
        const std::size_t v = std::size_t(std::abs(s.trail[i]));
        if (s.flags[v] & var_flag::seen) {
            const Clause* d = s.cl(instant_reasons.back());
            chain.push_back(unsigned(d->id));
            mark(d);
            s.flags[v] &= std::uint8_t(~var_flag::seen);
        }
        instant_reasons.pop_back();
    }
    instant_reasons.clear();
    const Clause* c = s.cl(r);
    if (s.flags[std::size_t(std::abs(lit))] & var_flag::seen) chain.push_back(unsigned(c->id));
    for (std::uint32_t j = 0; j < c->size; j++) s.flags[std::size_t(std::abs(c->lits()[j]))] &= std::uint8_t(~var_flag::seen);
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
    instantiate_assign(lit);
    for (std::uint32_t k = 0; k < c->size; k++) {
        const int x = c->lits()[k];
        if (x != lit && !s.vals[x]) instantiate_assign(-x);
    }
    s.propagated = before;
    const bool ok = instantiate_propagate();
    if (!ok && s.lrat_chains()) instantiation_chain(lit, r, before);
    for (std::size_t i = before; i < s.trail.size(); i++) s.vals[s.trail[i]] = s.vals[-s.trail[i]] = 0;
    s.trail.resize(before);
    s.propagated = before;
    s.control.resize(1);
    instant_reasons.clear();
    if (ok) return false;
    // Conflict: c without lit is implied; lit leaves c in its own record.
    c = s.cl(r);
    watch_list* ws[2] = {&s.watches[vlit(c->lits()[0])], &s.watches[vlit(c->lits()[1])]};
    for (watch_list* w : ws)
        for (std::size_t k = 0; k < w->size(); k++)
            if ((*w)[k].clause() == r) {
                w->erase(w->begin() + std::ptrdiff_t(k));
                break;
            }
    s.strengthen_by_literal(r, lit);
    s.watch_clause(r);
    s.lrat_chain.clear();
    s.estats.instantiated++;
    return true;
}

}  // namespace cdst
