// Subsumption and self-subsuming strengthening over the clause database.
#include <algorithm>
#include <climits>

#include "framework/core/debug_check.h"
#include "sat/cdst/external.h"
#include "sat/cdst/internal.h"
#include "sat/cdst/proof/proof.h"

namespace cdst {

namespace {

// Occurrence-list entries between the one compared and the one fetched.
constexpr std::size_t k_occurrence_fetch_ahead = 4;

// One candidate of the schedule.
struct scheduled {
    std::uint64_t size;  // the clause's size when scheduled
    cref clause;
};

// Sign of lit relative to the marked candidate: 1 the candidate holds lit,
// -1 it holds -lit, 0 neither.
inline int marked(const std::vector<std::int8_t>& marks, int lit) {
    const int m = marks[std::size_t(std::abs(lit))];
    return lit < 0 ? -m : m;
}

// Compares a connected clause d with the marked candidate, rotating d's
// literals: each examined literal moves one place right, and the one examined
// last (the one that failed, or the last of d) goes to the front. Answers
// INT_MIN when every literal of d is in the candidate, the literal of d when
// exactly that one occurs negated there, 0 otherwise.
int compare_with_candidate(Clause* d, const std::vector<std::int8_t>& marks) {
    int* lits = d->lits();
    // read once: the stores into the literals could otherwise alias it
    const std::uint32_t size = d->size;
    int flipped = 0, prev = 0;
    bool failed = false;
    for (std::uint32_t k = 0; k < size && !failed; k++) {
        const int lit = lits[k];
        lits[k] = prev;
        prev = lit;
        const int m = marked(marks, lit);
        if (m > 0) continue;
        if (m < 0 && !flipped) flipped = lit;
        else failed = true;
    }
    lits[0] = prev;
    if (failed) return 0;
    return flipped ? flipped : INT_MIN;
}

}  // namespace

// Clauses are taken from short to long; each is checked against the clauses
// already taken, every one of which is connected to one of its literals (the
// one with the shortest list): irredundant binary clauses as {other literal,
// id} records in the binary lists, all others in the occurrence lists. A
// connected clause whose literals all occur in the candidate subsumes it; one
// that matches but for one negated literal removes that literal from the
// candidate, in place.
// Pre: level 0, propagated. Post: with reconnect the same, every clause
// watched again; without it no clause is watched (elimination, which works
// on occurrence lists, connects them at its end). Removed clauses are garbage.
// Answers true when the round removed or shortened an irredundant clause
// (the count of elimination marks grew).
bool InternalState::subsume_clauses(bool reconnect) {
    if (!opts.subsume || unsat || terminated_asynchronously(1) || clauses.empty()) return false;
    simplifier_scope bracket(*this, pm_subsume, mode_bit::subsume);
    simp.stats.subsume_rounds++;
    // Budget in checks: scaled by all search propagations so far.
    std::int64_t limit = 2147483647;  // compared with the life-long count when unlimited
    if (opts.subsume_limited) {
        const std::int64_t l =
            effort_budget(0, opts.subsume_rel_eff, opts.subsume_min_eff, opts.subsume_max_eff);
        limit = std::max<std::int64_t>(l, 2 * active_variables()) + simp.stats.subsume_checks;
    }
    const std::int64_t marks_before = estats.marks;
    // No clause is watched during the round: literals are reordered and removed.
    for (auto& w : watches) watch_list().swap(w);

    // Clauses with at least two variables touched since the last full round.
    std::vector<std::int64_t>& cnt = simp.occ_counts;
    cnt.assign(2 * vsize, 0);
    std::vector<scheduled> schedule;
    std::size_t pending = 0;
    for (cref r : clauses) {
        const Clause* c = cl(r);
        if (c->garbage() || c->size > std::uint64_t(opts.subsume_clause_limit)) continue;
        // learned clauses take part while reduction would likely keep them
        if (!likely_to_stay(c) || !c->size) continue;
        bool assigned = false;
        int touched = 0;
        for (std::uint32_t k = 0; k < c->size && !assigned; k++) {
            assigned = vals[c->lits()[k]] != 0;
            touched += subsume_cand[std::size_t(std::abs(c->lits()[k]))] != 0;
        }
        if (assigned || touched < 2) continue;
        schedule.push_back({c->size, r});
        pending += c->subsume_pending();
        for (std::uint32_t k = 0; k < c->size; k++) cnt[vlit(c->lits()[k])]++;
    }
    schedule.shrink_to_fit();
    std::stable_sort(schedule.begin(), schedule.end(),
                     [](const scheduled& a, const scheduled& b) { return a.size < b.size; });
    // Every clause is checked once before the new ones of later rounds.
    if (!pending)
        for (const scheduled& item : schedule)
            if (item.size > 2) cl(item.clause)->set_subsume_pending(true);

    std::vector<std::vector<subsume_occurrence>>& occs = simp.subsume_occs;
    std::vector<std::vector<subsume_binary>>& bins = simp.binary_occs;
    occs.resize(2 * vsize);
    bins.resize(2 * vsize);
    const std::size_t occur_limit = std::size_t(opts.subsume_occur_limit);
    const std::size_t bin_limit = std::size_t(opts.subsume_bin_limit);
    // rarest literal first (all are unassigned here), ties by variable
    const auto rarer = [&](int a, int b) {
        const bool fa = vals[a] != 0, fb = vals[b] != 0;
        if (fa != fb) return fb;
        const std::int64_t ca = cnt[vlit(a)], cb = cnt[vlit(b)];
        if (ca != cb) return ca < cb;
        return std::abs(a) < std::abs(b);
    };
    std::vector<cref> strengthened;
    bool walked = true;  // the whole schedule was walked
    for (const scheduled& item : schedule) {
        if (unsat || simp.stats.subsume_checks >= limit || terminated_asynchronously(1)) {
            walked = false;
            break;
        }
        const cref r = item.clause;
        Clause* c = cl(r);
        // a candidate is checked once; binary clauses are only connected
        if (c->size > 2 && c->subsume_pending()) {
            c->set_subsume_pending(false);
            if (check_subsumption(r, strengthened) == 1) continue;
        }
        // a clause with a variable untouched since the last full round cannot
        // subsume clauses checked before: it is not connected
        bool qualifies = true;
        for (std::uint32_t k = 0; k < c->size && qualifies; k++)
            qualifies = subsume_cand[std::size_t(std::abs(c->lits()[k]))] != 0;
        if (!qualifies) continue;
        const bool binary = c->size == 2 && !c->redundant();
        const auto length = [&](int lit) { return binary ? bins[vlit(lit)].size() : occs[vlit(lit)].size(); };
        int best = c->lits()[0];
        std::size_t best_length = length(best);
        for (std::uint32_t k = 1; k < c->size; k++) {
            const std::size_t n = length(c->lits()[k]);
            if (n < best_length) best = c->lits()[k], best_length = n;
        }
        if (binary) {
            if (best_length <= bin_limit)
                bins[vlit(best)].push_back({c->lits()[0] ^ c->lits()[1] ^ best, c->id});
        } else if (best_length <= occur_limit) {
            std::sort(c->lits(), c->lits() + c->size, rarer);
            const std::uint32_t two = c->size == 2 ? subsume_occurrence::k_two_literals : 0;
            occs[vlit(best)].push_back({r | two, c->lits()[0]});
        }
    }
    std::vector<scheduled>().swap(schedule);
    cnt.clear();
    cnt.shrink_to_fit();
    std::vector<std::vector<subsume_occurrence>>().swap(occs);
    std::vector<std::vector<subsume_binary>>().swap(bins);
    if (walked)
        for (int v = 1; v <= max_var; v++) subsume_cand[std::size_t(v)] = 0;
    // strengthened clauses are candidates of the next round
    for (cref r : strengthened) mark_subsume_candidates(cl(r));

    report('s');
    const bool grew = estats.marks > marks_before;
    if (reconnect) {
        connect_watches();
        if (!unsat && !propagate()) learn_empty_clause();
        simp.last_subsume_props = stats.propagations;
    }
    return grew;
}

// Pre: c is not connected, none of its literals is assigned, its size is at
// least three, the scratch marks are clear. Post: marks clear.
int InternalState::check_subsumption(cref r, std::vector<cref>& strengthened) {
    Clause* c = cl(r);
    simp.stats.subsume_tried++;
    for (std::uint32_t k = 0; k < c->size; k++) {
        const int l = c->lits()[k];
        marks[std::size_t(std::abs(l))] = l < 0 ? -1 : 1;
    }
    std::vector<std::vector<subsume_occurrence>>& occs = simp.subsume_occs;
    const std::vector<std::vector<subsume_binary>>& bins = simp.binary_occs;
    bool subsumed = false;
    cref subsumer = k_no_reason;  // the subsuming clause unless a binary record
    int remove = 0;               // the literal to remove from c
    std::int32_t by = 0;          // id of the strengthening clause
    for (std::uint32_t k = 0; k < c->size && !subsumed && !remove; k++) {
        const int l = c->lits()[k];
        if (!subsume_cand[std::size_t(std::abs(l))]) continue;
        for (const int s : {-1, 1}) {
            const int lit = s * l;
            // binary records (lit ∨ other): not counted as checks, and they
            // strengthen whatever cdst.subsume_strengthen says
            for (const subsume_binary& b : bins[vlit(lit)]) {
                const int m = marked(marks, b.other);
                if (m > 0) {
                    if (s > 0) subsumed = true;
                    else remove = l;  // resolving on l
                } else if (m < 0 && s > 0) {
                    remove = -b.other;  // resolving on other
                } else {
                    continue;  // unrelated, or a tautological resolvent
                }
                by = b.id;
                break;
            }
            if (subsumed || remove) break;
            // A connected clause whose first literal is not in the candidate
            // fails there, and its comparison leaves it as it is: the copy in
            // the record settles it. The others' records lie scattered over
            // the arena: the one a few entries ahead is fetched while this
            // one is compared. (Connected clauses are never retired within
            // a round: only the candidate, not yet connected, is.)
            std::vector<subsume_occurrence>& list = occs[vlit(lit)];
            const std::size_t n = list.size();
            for (std::size_t at = 0; at < n; at++) {
                if (at + k_occurrence_fetch_ahead < n) {
                    const subsume_occurrence& ahead = list[at + k_occurrence_fetch_ahead];
                    if (marked(marks, ahead.first)) __builtin_prefetch(cl(ahead.clause()));
                }
                subsume_occurrence& o = list[at];
                if (!marked(marks, o.first)) {
                    ZK_DCHECK_MSG(!cl(o.clause())->garbage(), "connected clauses stay in the round");
                    simp.stats.subsume_checks++;
                    if (o.two_literals()) simp.stats.subsume_binary_checks++;
                    continue;
                }
                const cref dr = o.clause();
                Clause* d = cl(dr);
                if (d->garbage()) continue;
                simp.stats.subsume_checks++;
                if (d->size == 2) simp.stats.subsume_binary_checks++;
                const int flipped = compare_with_candidate(d, marks);
                o.first = d->lits()[0];
                if (flipped == INT_MIN) {
                    subsumed = true;
                    subsumer = dr;
                    break;
                }
                if (flipped && opts.subsume_strengthen) {
                    remove = -flipped;
                    by = d->id;
                    break;
                }
            }
            if (subsumed || remove) break;
        }
    }
    for (std::uint32_t k = 0; k < c->size; k++) marks[std::size_t(std::abs(c->lits()[k]))] = 0;
    if (subsumed) {
        simp.stats.subsumed++;
        if (c->redundant()) simp.stats.subsumed_redundant++;
        else simp.stats.subsumed_irredundant++;
        const bool promote = !c->redundant() && subsumer != k_no_reason && cl(subsumer)->redundant();
        mark_garbage(r);
        // an irredundant clause subsumed by a learned one makes it irredundant
        if (promote) make_irredundant(subsumer);
        return 1;
    }
    if (remove) {
        // with the other literals of c false, c makes `remove` true and the
        // strengthening clause is falsified
        if (lrat_chains()) lrat_chain.assign({unsigned(c->id), unsigned(by)});
        strengthen_by_literal(r, remove);
        lrat_chain.clear();
        strengthened.push_back(r);
        return -1;
    }
    return 0;
}

// Pre: lit occurs in c, c has at least three literals, and the clause without
// lit is implied (the caller fills lrat_chain when the engine builds chains).
// c keeps its record; with a proof the shorter clause is derived under a new
// id, which c takes, and the old form deleted. The literal's removal marks
// are set, the others stay in their order, and the shorter clause gets its
// candidate marks and the check against a known solution.
void InternalState::strengthen_by_literal(cref r, int lit) {
    Clause* c = cl(r);
    simp.stats.strengthened++;
    if (proof) proof_strengthen_clause(*this, c, lit);
    if (!c->redundant()) note_removed_literal(lit);
    int* lits = c->lits();
    std::uint32_t j = 0;
    for (std::uint32_t k = 0; k < c->size; k++)
        if (lits[k] != lit) lits[j++] = lits[k];
    for (std::uint32_t k = j; k < c->size; k++) lits[k] = 0;
    // shrinking by one literal
    const unsigned old_glue = c->glue;
    if (c->pos >= j) c->pos = 2;
    if (!c->redundant()) stats.irredundant_literals -= std::int64_t(c->size) - std::int64_t(j);
    c->size = j;
    if (c->redundant() && !c->keep() && !c->hyper()) improve_glue(c, std::min<unsigned>(c->glue, j - 1));
    if (likely_to_stay(c)) mark_subsume_candidates(c);
    if (c->glue == old_glue) c->used = c->used && c->glue <= unsigned(opts.reduce_tier2_glue) ? 2 : 1;
    check_shrunken_against_solution(r);
}

}  // namespace cdst
