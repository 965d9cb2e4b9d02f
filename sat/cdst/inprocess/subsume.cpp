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
// Answers true when the round removed or shortened an irredundant clause
// (the count of elimination marks grew).
bool InternalState::subsume_clauses() {
    if (!opts.subsume || unsat || terminated_asynchronously(1) || clauses.empty()) return false;
    simplifier_scope bracket(*this, pm_subsume, mode_bit::subsume);
    report('s');
    simp.stats.subsume_rounds++;
    const std::int64_t marks_before = estats.marks;
    std::int64_t limit = INT64_MAX;
    if (opts.subsume_limited) {
        // scaled by all search propagations so far, not those since the last round
        std::int64_t l = effort_budget(0, opts.subsume_rel_eff, opts.subsume_min_eff, opts.subsume_max_eff);
        limit = std::max<std::int64_t>(l, 2 * active_variables()) + simp.stats.subsume_checks;
    }
    // Clauses with at least two variables touched since the last full round.
    std::vector<std::pair<std::uint32_t, cref>> schedule;
    std::size_t pending = 0;
    for (cref r : clauses) {
        const Clause* c = cl(r);
        if (c->garbage() || c->size > std::uint64_t(opts.subsume_clause_limit)) continue;
        // learned clauses take part while reduction would likely keep them
        if (!likely_to_stay(c)) continue;
        bool assigned = false;
        int touched = 0;
        for (std::uint32_t k = 0; k < c->size && !assigned; k++) {
            assigned = vals[c->lits()[k]] != 0;
            touched += subsume_cand[std::size_t(std::abs(c->lits()[k]))] != 0;
        }
        if (assigned || touched < 2) continue;
        schedule.emplace_back(c->size, r);
        pending += c->subsume_pending();
    }
    std::stable_sort(schedule.begin(), schedule.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Every clause is checked once before the new ones of later rounds.
    if (!pending)
        for (const auto& item : schedule)
            if (item.first > 2) cl(item.second)->set_subsume_pending(true);
    std::vector<std::vector<cref>>& occs = simp.occs;
    occs.resize(2 * vsize);
    std::vector<int>& buf = simp.lits;
    bool walked = true;  // the whole schedule was walked
    for (const auto& item : schedule) {
        if (unsat || simp.stats.subsume_checks >= limit || terminated_asynchronously(1)) {
            walked = false;
            break;
        }
        cref r = item.second;
        Clause* c = cl(r);
        if (c->garbage()) continue;
        bool assigned = false;
        for (std::uint32_t k = 0; k < c->size && !assigned; k++) assigned = vals[c->lits()[k]] != 0;
        if (assigned) continue;
        // a candidate is checked once; binary clauses are only connected
        const bool check = c->size > 2 && c->subsume_pending();
        if (check) c->set_subsume_pending(false);
        for (std::uint32_t k = 0; check && k < c->size; k++) {
            const int l = c->lits()[k];
            marks[std::size_t(std::abs(l))] = l < 0 ? -1 : 1;
        }
        cref subsumer = k_no_reason, strengthener = k_no_reason;
        int remove = 0;
        for (std::uint32_t k = 0; check && k < c->size && subsumer == k_no_reason && !remove; k++) {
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
                    // a binary clause strengthens whatever the option says
                    if ((opts.subsume_strengthen || d->size == 2) && !remove) remove = negated, strengthener = dr;
                }
                if (subsumer != k_no_reason) break;
            }
        }
        for (std::uint32_t k = 0; check && k < c->size; k++) marks[std::size_t(std::abs(c->lits()[k]))] = 0;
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
            // the strengthening clause makes `remove` false, then c clashes
            if (lrat_proof) lrat_chain.assign({unsigned(cl(strengthener)->id), unsigned(c->id)});
            r = replace_clause(r, buf);
            lrat_chain.clear();
            if (r == k_no_reason) continue;
            c = cl(r);
        }
        // a clause with a variable untouched since the last full round cannot
        // subsume clauses checked before: it is not connected
        bool qualifies = true;
        for (std::uint32_t k = 0; k < c->size && qualifies; k++)
            qualifies = subsume_cand[std::size_t(std::abs(c->lits()[k]))] != 0;
        if (!qualifies) continue;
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
    if (walked)
        for (int v = 1; v <= max_var; v++) subsume_cand[std::size_t(v)] = 0;
    simp.last_subsume_props = stats.propagations;
    return estats.marks > marks_before;
}

}  // namespace cdst
