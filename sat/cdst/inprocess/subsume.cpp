// Subsumption and self-subsuming strengthening over the clause database.
#include <algorithm>

#include "sat/cdst/internal.h"

namespace cdst {

// Clauses are taken from short to long; each is checked against the clauses
// already taken, every one of which is connected to one of its literals (the
// one with the shortest list). A taken clause whose literals all occur in the
// candidate subsumes it; one that matches but for one negated literal removes
// that literal from the candidate.
// Pre: level 0, propagated. Post: same; removed clauses are garbage.
void InternalState::subsume_clauses() {
    simplifier_scope bracket(*this, pm_subsume, mode_bit::subsume);
    report('s');
    if (unsat || terminated_asynchronously(1)) return;
    simp.stats.subsume_rounds++;
    std::int64_t limit = INT64_MAX;
    if (opts.subsume_limited) {
        std::int64_t l = effort_budget(simp.last_subsume_props, opts.subsume_rel_eff, opts.subsume_min_eff,
                                       opts.subsume_max_eff);
        limit = std::max<std::int64_t>(l, 2 * active_variables()) + simp.stats.subsume_checks;
    }
    std::vector<std::pair<std::uint32_t, cref>> schedule;
    for (cref r : clauses) {
        const Clause* c = cl(r);
        if (c->garbage() || c->size > std::uint64_t(opts.subsume_clause_limit)) continue;
        // learned clauses take part while reduction would likely keep them
        if (c->redundant() && !c->keep() && (std::int64_t(c->glue) > kept_glue || std::int64_t(c->size) > kept_size))
            continue;
        bool assigned = false;
        for (std::uint32_t k = 0; k < c->size && !assigned; k++) assigned = vals[c->lits()[k]] != 0;
        if (!assigned) schedule.emplace_back(c->size, r);
    }
    std::stable_sort(schedule.begin(), schedule.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::vector<cref>>& occs = simp.occs;
    occs.resize(2 * vsize);
    std::vector<int>& buf = simp.lits;
    for (const auto& item : schedule) {
        if (unsat || simp.stats.subsume_checks >= limit) break;
        cref r = item.second;
        Clause* c = cl(r);
        if (c->garbage()) continue;
        bool assigned = false;
        for (std::uint32_t k = 0; k < c->size && !assigned; k++) assigned = vals[c->lits()[k]] != 0;
        if (assigned) continue;
        for (std::uint32_t k = 0; k < c->size; k++) {
            const int l = c->lits()[k];
            marks[std::size_t(std::abs(l))] = l < 0 ? -1 : 1;
        }
        cref subsumer = k_no_reason;
        int remove = 0;
        for (std::uint32_t k = 0; k < c->size && subsumer == k_no_reason && !remove; k++) {
            for (int s : {c->lits()[k], -c->lits()[k]}) {
                for (cref dr : occs[vlit(s)]) {
                    const Clause* d = cl(dr);
                    if (d->garbage()) continue;
                    simp.stats.subsume_checks++;
                    int negated = 0;
                    bool ok = true;
                    for (std::uint32_t m = 0; m < d->size && ok; m++) {
                        const int x = d->lits()[m];
                        const int mark = marks[std::size_t(std::abs(x))] * (x < 0 ? -1 : 1);
                        if (mark > 0) continue;
                        if (mark < 0 && !negated) negated = -x;
                        else ok = false;
                    }
                    if (!ok) continue;
                    if (!negated) {
                        subsumer = dr;
                        break;
                    }
                    if (opts.subsume_strengthen && !remove) remove = negated;
                }
                if (subsumer != k_no_reason) break;
            }
        }
        for (std::uint32_t k = 0; k < c->size; k++) marks[std::size_t(std::abs(c->lits()[k]))] = 0;
        if (subsumer != k_no_reason) {
            if (!c->redundant()) make_irredundant(subsumer);
            simp.stats.subsumed++;
            mark_garbage(r);
            continue;
        }
        if (remove) {
            buf.clear();
            for (std::uint32_t k = 0; k < c->size; k++)
                if (c->lits()[k] != remove) buf.push_back(c->lits()[k]);
            simp.stats.strengthened++;
            r = replace_clause(r, buf);
            if (r == k_no_reason) continue;
            c = cl(r);
        }
        int best = c->lits()[0];
        for (std::uint32_t k = 1; k < c->size; k++)
            if (occs[vlit(c->lits()[k])].size() < occs[vlit(best)].size()) best = c->lits()[k];
        // binary clauses have their own (longer) list limit
        const std::int64_t list_limit = c->size == 2 ? opts.subsume_bin_limit : opts.subsume_occur_limit;
        if (occs[vlit(best)].size() <= std::size_t(list_limit)) occs[vlit(best)].push_back(r);
    }
    for (auto& o : occs) {
        o.clear();
        o.shrink_to_fit();
    }
    simp.last_subsume_props = stats.propagations;
}

}  // namespace cdst
