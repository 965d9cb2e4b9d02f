// Globally blocked clause conditioning: the current search assignment is
// extended to a total assignment of the active, unfrozen variables and split
// into a conditional part (literals falsifying some literal of a clause the
// assignment does not satisfy) and an autarky part. A satisfied clause that
// keeps a true autarky literal after the conditional part is shrunk to the
// negations of its own literals is removed, with the autarky part as witness.
#include <algorithm>
#include <climits>

#include "sat/cdst/external.h"
#include "sat/cdst/internal.h"

namespace cdst {

// Decides when a conditioning round is worth running, gives it a propagation budget and runs it on
// the live search trail without backtracking. condition sets the budget and collects garbage once
// condition_clauses has marked the removable clauses. That method completes the assignment, sorts
// the clauses into candidates and sources of conditional literals, then tests the candidates one
// by one by unassigning conditional literals and following the watches in watch1. It borrows vals
// for this, so values changed for one candidate are put back before the next, and trail, control
// and root values before it returns.
bool InternalState::conditioning_due() const {
    if (!opts.condition_use || !opts.inprocessing || unsat) return false;
    if (stats.conflicts < estats.condition_limit) return false;
    if (level() <= 0 || double(level()) <= averages.current.jump.value) return false;
    const std::int64_t irr = stats.irredundant_current, act = active_variables();
    if (irr <= 0 || act <= 0) return false;
    // Both counts are positive here, so the division is defined. With 3000 clauses over 1000
    // variables the ratio is 3, which passes only if condition_max_ratio is at least 3.
    return double(irr) / double(act) <= double(opts.condition_max_ratio);
}

// Pre: no conflict pending. Post: trail, levels, values and watches as found;
// removed clauses are garbage (collected before returning) and on the
// extension stack.
void InternalState::condition(bool update_limits) {
    if (unsat || stats.irredundant_current <= 0) return;
    std::int64_t removed = 0;
    {
        simplifier_scope bracket(*this, pm_condition, mode_bit::condition);
        estats.condition_rounds++;
        const std::int64_t act = active_variables(), irr = stats.irredundant_current;
        std::int64_t e = effort_budget(0, opts.condition_rel_eff, opts.condition_min_eff, opts.condition_max_eff);
        // The factor is an integer quotient: 1000 variables and 400 clauses give 5, while 1000
        // variables and 3000 clauses give 0, and then the floor of 2 * act (2000) on the next line
        // is the whole budget.
        e *= 2 * act / irr;
        e = std::max<std::int64_t>(e, 2 * act);
        removed = condition_clauses(e);
        if (removed > 0) garbage_collection();
    }
    report('g');
    // condition_rounds already counts this round, so the wait grows by one interval per round: two
    // intervals of conflicts when the count is 1, three when it is 2.
    if (update_limits)
        estats.condition_limit = opts.condition_interval * (estats.condition_rounds + 1) + stats.conflicts;
}

// Pre: a consistent trail at any level. Post: same trail and values; returns
// the number of clauses removed (marked garbage, still in the arena).
std::int64_t InternalState::condition_clauses(std::int64_t delta) {
    // Saturating sum: comparing by subtraction caps the limit at 2147483647 instead of letting it
    // pass that value.
    const std::int64_t limit =
        2147483647 - delta < estats.condition_propagations ? 2147483647 : estats.condition_propagations + delta;
    const std::size_t t0 = trail.size();
    const int d0 = level();
    // Held until the matching call at the end; both places that remove clauses test reason() in
    // between and leave such clauses alone.
    protect_reasons(true);


    auto unassign = [&](int lit) { vals[lit] = vals[-lit] = 0; };
    auto make_true = [&](int lit) { vals[lit] = 1, vals[-lit] = -1; };

    for (int v = 1; v <= max_var; v++) {
        if (vals[v]) {
            // A frozen or inactive variable must not enter either part, so it loses its value but
            // keeps its place on the trail, from which the value is restored at the end. Root
            // values stay for now because the clause scan needs them.
            if (vtab[std::size_t(v)].level != 0 && (!active(v) || frozen(v))) unassign(v);
            continue;
        }
        if (frozen(v) || !active(v)) continue;
        // Opened at most once, so all added decisions share level d0 + 1. Even when d0 is 0 they
        // sit above the root, and the level tests below do not mistake them for units.
        if (level() == d0) control.push_back(Level{0, std::int32_t(trail.size()), 0, INT_MAX});
        int p;
        if (force_saved_phase && saved_phases[v]) p = saved_phases[v];
        else if (forced_phases[v]) p = forced_phases[v];
        else if (opts.force_phase) p = initial_phase();
        else if (target_phases[v]) p = target_phases[v];
        else if (saved_phases[v]) p = saved_phases[v];
        else p = initial_phase();
        const int lit = p < 0 ? -v : v;
        make_true(lit);
        vtab[std::size_t(v)].level = level();
        vtab[std::size_t(v)].trail = std::int32_t(trail.size());
        trail.push_back(lit);
    }
    std::int64_t assigned = 0;
    for (int v = 1; v <= max_var; v++) assigned += vals[v] && vtab[std::size_t(v)].level != 0;
    // Each literal that joins the conditional part leaves the autarky part, so during the scan the
    // two sizes always add up to assigned.
    std::int64_t cond_size = 0, autarky_size = assigned;

    const std::size_t nl = 2 * (std::size_t(max_var) + 1);
    std::vector<std::vector<cref>> watch1(nl);          // per literal (vlit): clauses watched by that true literal
    std::vector<std::uint8_t> cmark(std::size_t(max_var) + 1, 0);  // per variable: 1 in the conditional part
    std::vector<std::int8_t> lmark(std::size_t(max_var) + 1, 0);   // per variable: sign in the candidate, 0 none
    std::vector<cref> candidates;                       // clauses satisfied by the assignment
    std::vector<int> conditional;                       // true literals of the conditional part, join order
    std::vector<int> unassigned;                        // conditional literals unassigned for one candidate
    std::size_t flagged = 0;

    for (cref r : clauses) {
        Clause* c = cl(r);
        if (c->garbage() || c->redundant()) continue;
        int* lits = c->lits();
        int best = 0;
        std::size_t best_len = clauses.size() + 1;
        bool neg = false, root_sat = false;
        for (std::uint32_t k = 0; k < c->size; k++) {
            const int l = lits[k];
            const int val = vals[l];
            if (!val) continue;
            const bool root = vtab[std::size_t(std::abs(l))].level == 0;
            if (val > 0) {
                if (root) {
                    root_sat = true;
                    break;
                }
                // Watching the true literal with the shortest list keeps the lists even; the
                // starting best_len exceeds any possible list length, so the first true literal is
                // always taken.
                if (watch1[vlit(l)].size() < best_len) best = l, best_len = watch1[vlit(l)].size();
            } else if (!root) {
                neg = true;
            }
        }
        if (root_sat) {
            if (!c->reason()) mark_garbage(r);
            continue;
        }
        if (best) {
            candidates.push_back(r);
            flagged += c->conditioned();
            // A satisfied clause without a non-root false literal needs no watch: if it loses its
            // true literals, it has nothing to move into the conditional part.
            if (neg) watch1[vlit(best)].push_back(r);
        } else if (neg) {
            // No literal is true, so the negation of each non-root false one becomes conditional.
            // For (a or b) with a false and b frozen, hence unassigned, -a joins.
            for (std::uint32_t k = 0; k < c->size; k++) {
                const int l = lits[k];
                const int v = std::abs(l);
                if (vals[l] < 0 && vtab[std::size_t(v)].level != 0 && !cmark[std::size_t(v)]) {
                    cmark[std::size_t(v)] = 1;
                    conditional.push_back(-l);
                    cond_size++, autarky_size--;
                }
            }
        }
    }
    estats.condition_assigned += assigned;
    estats.condition_conditional += cond_size;
    estats.condition_autarky += autarky_size;
    estats.condition_active += active_variables();

    // From here on a positive value without a cmark means an autarky literal. Root literals would
    // pass that test and end up in the witness, so their values are taken away too.
    for (std::size_t p = 0; p < t0; p++)
        if (vtab[std::size_t(std::abs(trail[p]))].level == 0) unassign(trail[p]);

    // Clauses not tried in earlier rounds go first: with 3 of 5 candidates flagged, the other 2
    // lead. Once all are flagged, the flags are cleared and a new cycle begins.
    if (flagged == candidates.size()) {
        for (cref r : candidates) cl(r)->set_conditioned(false);
    } else if (flagged) {
        std::stable_sort(candidates.begin(), candidates.end(),
                         [&](cref a, cref b) { return !cl(a)->conditioned() && cl(b)->conditioned(); });
    }

    std::int64_t removed = 0;
    const std::size_t round_cond = conditional.size();
    const std::int64_t round_autarky = autarky_size;
    std::vector<int> tmp;
    if (!candidates.empty() && autarky_size != 0) {
        for (cref r : candidates) {
            if (terminated_asynchronously(1) || estats.condition_propagations >= limit) break;
            Clause* c = cl(r);
            if (c->reason() || c->garbage()) continue;
            c->set_conditioned(true);
            const int* cl_lits = c->lits();
            const std::uint32_t csize = c->size;
            for (std::uint32_t k = 0; k < csize; k++) lmark[std::size_t(std::abs(cl_lits[k]))] = cl_lits[k] < 0 ? -1 : 1;
            auto next_witness = [&]() {
                for (std::uint32_t k = 0; k < csize; k++) {
                    const int l = cl_lits[k];
                    if (vals[l] > 0 && !cmark[std::size_t(std::abs(l))]) return l;
                }
                return 0;
            };
            int w = next_witness();
            if (w) {
                estats.condition_candidates++;
                autarky_size = round_autarky;
                std::size_t next_unassigned = 0;
                // The loop goes by index because conditional grows inside it; literals that join
                // for this candidate are processed in the same way as those of the round.
                for (std::size_t i = 0; w && i < conditional.size() && estats.condition_propagations < limit; i++) {
                    const int x = conditional[i];
                    const int xv = std::abs(x);
                    // The negated candidate already makes x true, so x keeps its value. For x = 5
                    // the test holds when lmark is -1, meaning the candidate contains -5.
                    if (lmark[std::size_t(xv)] == (x < 0 ? 1 : -1)) continue;  // -x is in the candidate
                    unassign(x);
                    unassigned.push_back(x);
                    while (w && next_unassigned < unassigned.size() && estats.condition_propagations < limit) {
                        const int y = unassigned[next_unassigned++];
                        estats.condition_propagations++;
                        // The reference stays valid during the pushes below: they go to the list
                        // of a literal that is still true, and y has just lost its value.
                        std::vector<cref>& ws = watch1[vlit(y)];
                        std::size_t keep = 0;
                        for (std::size_t j = 0; j < ws.size(); j++) {
                            const cref dr = ws[j];
                            const Clause* d = cl(dr);
                            const int* dl = d->lits();
                            int tl = 0;
                            std::uint32_t nfalse = 0;
                            for (std::uint32_t k = 0; k < d->size; k++) {
                                const int l = dl[k];
                                const int val = vals[l];
                                if (val > 0) tl = l;
                                else if (val < 0 && !cmark[std::size_t(std::abs(l))]) nfalse++;
                            }
                            if (tl) {
                                // The move outlasts this candidate, which is fine because tl is
                                // also true in the full assignment.
                                watch1[vlit(tl)].push_back(dr);
                                continue;
                            }
                            ws[keep++] = dr;
                            // After the witness is lost the remaining watches are still visited,
                            // so that compacting the list drops none of them.
                            if (!nfalse || !w) continue;
                            for (std::uint32_t k = 0; k < d->size; k++) {
                                const int z = dl[k];
                                const int zv = std::abs(z);
                                if (vals[z] >= 0 || cmark[std::size_t(zv)]) continue;
                                // With the clause no longer satisfied, its false literals must not
                                // be set by the witness. For d = (a or -b) with a unassigned and b
                                // true, b moves from the autarky to the conditional part.
                                cmark[std::size_t(zv)] = 1;
                                conditional.push_back(-z);
                                autarky_size--;
                                // The candidate survives only while it has a true autarky literal;
                                // if this was the current one, another is sought, and 0 rejects
                                // the candidate.
                                if (-z == w) {
                                    w = next_witness();
                                    if (!w) break;
                                }
                            }
                        }
                        ws.resize(keep);
                    }
                }
                // At the limit the propagation may have stopped early and the autarky part may
                // still be too large, so the candidate is kept.
                if (w && estats.condition_propagations < limit) {
                    External* ext = external;
                    if (ext) {
                        ext->extension_stack.push_back(0);
                        // The trail also holds the added decisions, so this walk reaches the whole
                        // autarky part.
                        for (int l : trail)
                            if (vals[l] > 0 && !cmark[std::size_t(std::abs(l))]) ext->push_witness_literal(l);
                        tmp.assign(cl_lits, cl_lits + csize);
                        ext->push_clause_on_extension_stack(tmp);
                    }
                    // Only marked: the clause stays in the arena, so references to it in watch1
                    // can still be read for later candidates.
                    mark_garbage(r);
                    removed++;
                    estats.conditioned++;
                    estats.conditioned_assigned += assigned;
                    estats.conditioned_conditional += std::int64_t(conditional.size());
                    estats.conditioned_autarky += autarky_size;
                    estats.conditioned_initial += std::int64_t(t0);
                }
                // Watches left on unassigned literals become valid again once those literals are
                // true.
                while (!unassigned.empty()) {
                    make_true(unassigned.back());
                    unassigned.pop_back();
                }
                // Cuts back to the conditional part of the clause scan, so that literals joined
                // for one candidate do not count against the next.
                while (conditional.size() > round_cond) {
                    cmark[std::size_t(std::abs(conditional.back()))] = 0;
                    conditional.pop_back();
                }
            }
            for (std::uint32_t k = 0; k < csize; k++) lmark[std::size_t(std::abs(cl_lits[k]))] = 0;
        }
    }

    while (trail.size() > t0) {
        unassign(trail.back());
        trail.pop_back();
    }
    control.resize(std::size_t(d0) + 1);
    // Gives back the values taken from root literals and from frozen or inactive variables; the
    // other entries never lost theirs or already have them back.
    for (std::size_t p = 0; p < t0; p++)
        if (!vals[trail[p]]) make_true(trail[p]);
    protect_reasons(false);
    return removed;
}

}  // namespace cdst
