// Covered clause elimination: a candidate clause is extended by asymmetric
// literal addition (unit propagation of its negation) and covered literal
// addition (literals common to every non-tautological resolution partner);
// once the extended clause is subsumed or blocked, the candidate goes.
// Covered additions are recorded so a model can be repaired in reverse.
#include <algorithm>
#include <climits>

#include "sat/cdst/external.h"
#include "sat/cdst/internal.h"

namespace cdst {

namespace {

inline std::int8_t sign_of(int lit) { return lit < 0 ? -1 : 1; }
constexpr std::uint8_t k_covered_bit = 0x04;

// One covered clause elimination round at level 0 with the watches released.
class CoverWorkspace {
public:
    explicit CoverWorkspace(InternalState& s) : in(s) {}
    std::int64_t run();

private:
    bool frozen(int v) const { return in.frozen(v); }
    bool cover_try_clause(cref r);
    void assign_false(int lit) {
        in.vals[lit] = -1;
        in.vals[-lit] = 1;
        added.push_back(lit);
    }
    // asymmetric addition: the negation of a forced literal, on `added` only
    void cover_assume_literal(int lit) {
        assign_false(lit);
        next_covered = 0;
    }
    // covered addition (and the candidate's own literals): on both lists
    void cover_add_covered_literal(int lit) {
        assign_false(lit);
        covered.push_back(lit);
    }
    bool cover_propagate_watches(int lit, cref ignore);
    bool cover_propagate_occurrences(int lit);
    void push_step(int lit);

    InternalState& in;                         // the engine
    std::vector<std::vector<cref>> occs;       // per literal (vlit): irredundant clauses
    std::vector<int> added;                    // literals assigned false for the candidate (private trail)
    std::vector<int> covered;                  // the extended clause: candidate, then covered literals
    std::vector<int> extend;                   // steps: 0, literal, extended clause without the literal
    std::vector<int> intersection;             // literals common to the non-blocked partners
    std::vector<int> tmp;                      // scratch clause
    std::size_t next_added = 0, next_covered = 0;  // next literal to propagate in `added` / `covered`
};

// lit was assigned false: walks its watches. A clause all of whose other
// literals are false subsumes the extended clause; one with a single open
// literal u forces u (its negation joins the extended clause).
bool CoverWorkspace::cover_propagate_watches(int lit, cref ignore) {
    in.estats.cover_propagations++;
    watch_list& ws = in.watches[vlit(lit)];
    const std::size_t n = ws.size();
    std::size_t i = 0, j = 0;
    bool tautology = false;
    for (; i < n && !tautology; i++) {
        Watch w = ws[i];
        const cref r = w.clause();
        if (r == ignore || in.vals[w.blit] > 0) {
            ws[j++] = w;
            continue;
        }
        Clause* d = in.cl(r);
        if (d->garbage()) continue;
        if (w.binary()) {
            ws[j++] = w;
            if (in.vals[w.blit] < 0) tautology = true;
            else cover_assume_literal(-w.blit);
            continue;
        }
        int* lits = d->lits();
        if (lits[0] == lit) std::swap(lits[0], lits[1]);
        const int other = lits[0];
        if (in.vals[other] > 0) {
            w.blit = other;
            ws[j++] = w;
            continue;
        }
        const std::uint32_t size = d->size;
        const std::uint32_t start = d->pos < size && d->pos >= 2 ? d->pos : 2;
        std::uint32_t k = start;
        while (k < size && in.vals[lits[k]] < 0) k++;
        if (k == size) {
            k = 2;
            while (k < start && in.vals[lits[k]] < 0) k++;
            if (k == start) k = size;
        }
        if (k < size) {
            d->pos = k;
            const int rep = lits[k];
            if (in.vals[rep] > 0) {
                w.blit = rep;
                ws[j++] = w;
            } else {
                lits[1] = rep;
                lits[k] = lit;
                in.watches[vlit(rep)].push_back(Watch{lit, w.ref});
            }
            continue;
        }
        ws[j++] = w;
        if (in.vals[other] < 0) tautology = true;
        else cover_assume_literal(-other);
    }
    for (; i < n; i++) ws[j++] = ws[i];
    ws.resize(j);
    return tautology;
}

void CoverWorkspace::push_step(int lit) {
    extend.push_back(0);
    extend.push_back(lit);
    for (int x : covered)
        if (x != lit) extend.push_back(x);
}

// Covered literal addition on lit (false): the literals shared by all
// resolution partners on lit that are not blocked join the clause.
bool CoverWorkspace::cover_propagate_occurrences(int lit) {
    if (frozen(std::abs(lit))) return false;
    in.estats.cover_propagations++;
    auto& partners = occs[vlit(-lit)];
    bool first = true;
    intersection.clear();
    for (std::size_t i = 0; i < partners.size(); i++) {
        const Clause* d = in.cl(partners[i]);
        if (d->garbage()) continue;
        bool blocked = false;
        for (std::uint32_t k = 0; k < d->size && !blocked; k++)
            blocked = d->lits()[k] != -lit && in.vals[d->lits()[k]] > 0;
        if (blocked) continue;
        if (first) {
            first = false;
            for (std::uint32_t k = 0; k < d->size; k++) {
                const int m = d->lits()[k];
                if (m == -lit || in.vals[m]) continue;
                intersection.push_back(m);
                in.marks[std::size_t(std::abs(m))] = sign_of(m);
            }
        } else {
            for (int m : intersection) in.marks[std::size_t(std::abs(m))] = 0;
            std::size_t keep = 0;
            for (int m : intersection) {
                bool found = false;
                for (std::uint32_t k = 0; k < d->size && !found; k++) found = d->lits()[k] == m;
                if (found) intersection[keep++] = m;
            }
            intersection.resize(keep);
            for (int m : intersection) in.marks[std::size_t(std::abs(m))] = sign_of(m);
            if (intersection.empty()) {
                std::rotate(partners.begin(), partners.begin() + std::ptrdiff_t(i), partners.begin() + std::ptrdiff_t(i) + 1);
                break;
            }
        }
    }
    for (int m : intersection) in.marks[std::size_t(std::abs(m))] = 0;
    if (first) {  // every partner blocked (or none): the extended clause is blocked on lit
        push_step(lit);
        intersection.clear();
        return true;
    }
    if (!intersection.empty()) {
        push_step(lit);
        for (int m : intersection) cover_add_covered_literal(m);
    }
    intersection.clear();
    return false;
}

bool CoverWorkspace::cover_try_clause(cref r) {
    {
        const Clause* c = in.cl(r);
        for (std::uint32_t k = 0; k < c->size; k++)
            if (in.vals[c->lits()[k]] > 0) {
                in.mark_garbage(r);
                return false;
            }
        for (std::uint32_t k = 0; k < c->size; k++) {
            const int l = c->lits()[k];
            if (!in.vals[l]) cover_add_covered_literal(l);
        }
    }
    // the private assignment sits on a level of its own
    in.control.push_back(Level{0, std::int32_t(in.trail.size()), 0, INT_MAX});
    bool tautology = false;
    next_added = next_covered = 0;
    while (!tautology) {
        if (next_added < added.size()) {
            tautology = cover_propagate_watches(added[next_added++], r);
        } else if (next_covered < covered.size()) {
            const std::size_t before = covered.size();
            tautology = cover_propagate_occurrences(covered[next_covered++]);
            if (covered.size() != before) next_covered = 0;
        } else {
            break;
        }
    }
    if (tautology) {
        in.estats.covered++;
        if (extend.empty()) {
            in.estats.asymmetric++;
        } else {
            in.estats.covered_blocked++;
            if (External* ext = in.external) {
                for (std::size_t i = 0; i < extend.size();) {
                    const int w = extend[i + 1];
                    std::size_t j = i + 2;
                    while (j < extend.size() && extend[j] != 0) j++;
                    ext->extension_stack.push_back(0);
                    ext->push_witness_literal(w);
                    tmp.assign(1, w);
                    tmp.insert(tmp.end(), extend.begin() + std::ptrdiff_t(i + 2), extend.begin() + std::ptrdiff_t(j));
                    ext->push_clause_on_extension_stack(tmp);
                    i = j;
                }
            }
        }
        in.mark_garbage(r);
    }
    for (int l : added) in.vals[l] = in.vals[-l] = 0;
    in.control.resize(1);
    added.clear();
    covered.clear();
    extend.clear();
    return tautology;
}

std::int64_t CoverWorkspace::run() {
    InternalState& s = in;
    const options& o = s.opts;
    std::int64_t active = 0;
    for (int v = 1; v <= s.max_var; v++) active += s.active(v);
    // The per-mille factor is divided first: values below 1000 add nothing.
    const std::int64_t eff = std::clamp((o.cover_rel_eff / 1000) * s.stats.propagations, o.cover_min_eff,
                                        std::max(o.cover_min_eff, o.cover_max_eff));
    const std::int64_t limit = s.estats.cover_propagations + std::max(2 * active, eff);
    const std::size_t nl = 2 * (std::size_t(s.max_var) + 1);
    for (auto& w : s.watches) w.clear();
    for (cref r : s.clauses) {
        const Clause* c = s.cl(r);
        if (!c->garbage() && !c->redundant()) s.watch_clause(r);
    }
    occs.assign(nl, {});
    std::vector<cref> schedule;
    auto in_range = [&](const Clause* c) {
        return std::int64_t(c->size) >= o.cover_min_clause_limit && std::int64_t(c->size) <= o.cover_max_clause_limit;
    };
    auto all_frozen = [&](const Clause* c) {
        for (std::uint32_t k = 0; k < c->size; k++)
            if (!frozen(std::abs(c->lits()[k]))) return false;
        return true;
    };
    for (cref r : s.clauses) {
        Clause* c = s.cl(r);
        if (c->garbage() || c->redundant()) continue;
        bool sat = false;
        for (std::uint32_t k = 0; k < c->size && !sat; k++) sat = s.vals[c->lits()[k]] > 0;
        if (sat) {
            s.mark_garbage(r);
            continue;
        }
        if (all_frozen(c)) continue;
        for (std::uint32_t k = 0; k < c->size; k++) occs[vlit(c->lits()[k])].push_back(r);
        if (in_range(c) && !(c->pad & k_covered_bit)) schedule.push_back(r);
    }
    const bool fresh = schedule.empty();
    for (cref r : s.clauses) {
        Clause* c = s.cl(r);
        if (c->garbage() || c->redundant() || all_frozen(c) || !in_range(c)) continue;
        if (fresh) {
            c->pad &= std::uint8_t(~k_covered_bit);
            schedule.push_back(r);
        } else if (c->pad & k_covered_bit) {
            schedule.push_back(r);
        }
    }
    std::stable_sort(schedule.begin(), schedule.end(), [&](cref a, cref b) {
        const Clause* x = s.cl(a);
        const Clause* y = s.cl(b);
        const bool cx = x->pad & k_covered_bit, cy = y->pad & k_covered_bit;
        if (cx != cy) return cx;
        return x->size < y->size;
    });
    for (auto& list : occs)
        std::stable_sort(list.begin(), list.end(), [&](cref a, cref b) { return s.cl(a)->size < s.cl(b)->size; });
    std::int64_t removed = 0;
    // a stop is asked for once before the first candidate and after each one
    if (!s.terminated_asynchronously(1))
        while (!schedule.empty() && s.estats.cover_propagations < limit) {
            const cref r = schedule.back();
            schedule.pop_back();
            Clause* c = s.cl(r);
            if (c->garbage()) continue;
            c->pad |= k_covered_bit;
            removed += cover_try_clause(r);
            if (s.terminated_asynchronously(1)) break;
        }
    std::vector<std::vector<cref>>().swap(occs);
    for (auto& w : s.watches) watch_list().swap(w);
    return removed;
}

}  // namespace

// One covered clause elimination round in its own bracket, reported when
// the bracket is left; root units still to propagate are propagated first
// (over watches connected for that alone). Returns the clauses removed.
// Pre: level 0, watches released. Post: the same.
std::int64_t InternalState::cover_pass() {
    std::int64_t removed = 0;
    {
        simplifier_scope bracket(*this, pm_cover, mode_bit::cover);
        estats.cover_rounds++;
        if (propagated < trail.size()) {
            connect_watches();
            const bool ok = propagate();
            for (auto& w : watches) w.clear();
            if (!ok) learn_empty_clause();
        }
        if (!unsat) {
            CoverWorkspace w(*this);
            removed = w.run();
        }
    }
    report('c');
    return removed;
}

}  // namespace cdst
