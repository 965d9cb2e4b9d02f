/*
 * Replays a proof independently of the solver: it stores clauses by id and accepts a derived
 * clause with a chain only if the chain proves it. Each event is imported into one shared literal
 * buffer, looked up or checked, and the buffer is then cleared. A derived clause must pass check,
 * which propagates along the chain, and then check_resolution, which compares the resolvent with
 * the clause. The two share the marks array and each clears it first. Problems are logged and
 * counted in failures, while the event methods still return true.
 */
#include "sat/cdst/proof/lrat_checker.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "framework/logs/log.h"
#include "sat/cdst/proof/checking_scope.h"
#include "sat/cdst/proof/proof_hash.h"

namespace cdst {

using zk::logs::category_type;
using zk::logs::level_type;

LratChecker::LratChecker(InternalState* s, bool lrat_on, bool lrat_external_on)
    : internal(s), lrat(lrat_on), lrat_external(lrat_external_on) {
    draw_proof_nonces(nonces);
}

LratChecker::~LratChecker() {
    for (LratCheckerClause* b : clauses)
        while (b) {
            LratCheckerClause* n = b->next;
            delete b;
            b = n;
        }
    while (garbage) {
        LratCheckerClause* n = garbage->next;
        delete garbage;
        garbage = n;
    }
}

// fmt needs exactly one %s, filled with the current clause. The text comes from imported, so
// callers report before they clear it.
void LratChecker::error(const char* fn, const char* fmt) {
    failures++;
    raw_clause shown;
    shown.id = std::int32_t(current_id);
    shown.lits = imported.lits;
    ZK_LOG(level_type::error, category_type::cdst, fn, fmt,
           shown.log_text(log_sorted).c_str());
}

void LratChecker::import(const raw_clause& c) {
    imported.lits.clear();
    for (std::int32_t l : c.lits) {
        if (l == 0 || l == INT32_MIN) {  // no literal: reported and skipped
            failures++;
            ZK_LOG(level_type::error, category_type::cdst, "cdst::LratChecker::import", "Incorrect lit(%d) in import", l);
            continue;
        }
        const std::uint64_t v = std::uint64_t(std::abs(std::int64_t(l)));
        // marks and checked_lits have a slot per literal, hence twice the variable capacity, which
        // grows by doubling until v fits: from 4, v = 9 leads to 16.
        if (v >= size_vars) {
            std::uint64_t cap = size_vars ? 2 * size_vars : 2;
            while (cap <= v) cap *= 2;
            marks.resize(2 * cap, 0);
            checked_lits.resize(2 * cap, 0);
            size_vars = cap;
        }
        imported.lits.push_back(l);
    }
    current_id = std::uint32_t(c.id);
}

// Gives the link to the record so that delete_clause can unlink it. Null means an empty table, a
// link holding null an unknown id.
LratCheckerClause** LratChecker::find(std::uint32_t id) {
    searches++;
    const std::uint64_t h = std::uint64_t(id) * nonces[id & 3];
    last_hash = h;
    if (clauses.empty()) return nullptr;
    LratCheckerClause** link = &clauses[fold_bucket(h, clauses.size())];
    while (*link && !((*link)->hash == h && (*link)->id == id)) {
        collisions++;
        link = &(*link)->next;
    }
    return link;
}

bool LratChecker::enlarge_clauses() {
    if (num_clauses != clauses.size()) {
        failures++;
        ZK_LOG(level_type::error, category_type::cdst, "cdst::LratChecker::enlarge_clauses",
               "Error: num_clauses(%zd) != size_clauses(%zd)", std::size_t(num_clauses), clauses.size());
        return false;
    }
    std::vector<LratCheckerClause*> bigger(clauses.empty() ? 2 : 2 * clauses.size(), nullptr);
    for (LratCheckerClause* b : clauses)
        while (b) {
            LratCheckerClause* n = b->next;
            LratCheckerClause*& head = bigger[fold_bucket(b->hash, bigger.size())];
            b->next = head;
            head = b;
            b = n;
        }
    clauses.swap(bigger);
    return true;
}

void LratChecker::insert() {
    insertions++;
    if (num_clauses == clauses.size()) enlarge_clauses();
    last_hash = std::uint64_t(current_id) * nonces[current_id & 3];
    auto* c = new LratCheckerClause;
    c->id = current_id;
    c->hash = last_hash;
    c->lits = imported.lits;
    // the checks before leave marks behind; the tautology test reads fresh ones
    for (std::int32_t l : c->lits) mark(l) = mark(-l) = 0;
    // Marks the negation of each literal and then asks whether the literal itself is marked: {4,
    // -4} marks -4, then finds it at the second literal. A duplicate such as {4, 4} does not
    // trigger it.
    for (std::int32_t l : c->lits) {
        mark(-l) = 1;
        if (mark(l)) c->tautological = true;
    }
    std::fill(marks.begin(), marks.end(), 0);
    num_clauses++;
    LratCheckerClause*& head = clauses[fold_bucket(last_hash, clauses.size())];
    c->next = head;
    head = c;
}

bool LratChecker::add_original_clause(const raw_clause& c) {
    checking_scope timing(internal);
    added++, original++;
    import(c);
    insert();
    imported.lits.clear();
    return true;
}

bool LratChecker::add_derived_clause(const raw_clause& c) {
    checking_scope timing(internal);
    added++;
    import(c);
    // With lrat on, a derived clause must come with a chain; without one it is reported and not
    // stored. With lrat off it is stored unchecked.
    if (lrat) error("cdst::LratChecker::add_derived_clause", "Tried to add unproven derived clause: %s");
    else insert();
    imported.lits.clear();
    return true;
}

bool LratChecker::add_derived_clause(const raw_clause& c, const std::vector<unsigned>& chain) {
    checking_scope timing(internal);
    added++, derived++;
    import(c);
    // A rejected clause is not stored, so a later chain that names its id fails as well unless
    // that id is already present.
    if (check(chain) && check_resolution(chain)) insert();
    else error("cdst::LratChecker::add_derived_clause", "Failed to check derived clause: %s");
    imported.lits.clear();
    return true;
}

// Pre: imported holds the clause. Post: true when assuming its literals false
// and propagating the chain clauses in order, each unit, reaches a conflict.
bool LratChecker::check(const std::vector<unsigned>& chain) {
    checks++;
    std::fill(marks.begin(), marks.end(), 0);
    for (std::int32_t l : imported.lits) {
        // A marked literal counts as true, so this assumes the clause false. A tautology is
        // accepted at once, whatever the chain.
        mark(-l) = 1;
        if (mark(l)) return true;
    }
    bool result = false;
    used_list.clear();
    for (unsigned id : chain) {
        LratCheckerClause** link = find(id);
        LratCheckerClause* c = link ? *link : nullptr;
        // An unknown id, a tautology or a clause already used in this chain ends the replay
        // without success.
        if (!c || c->tautological || c->used) break;
        used_list.push_back(c);
        c->used = true;
        int unit = 0;
        bool two = false;
        // Skips falsified literals and looks for a single one left. For {-1, 3} with chain 7 =
        // {-1, 2}, 9 = {-2, 3}, the marks start as 1 and -3; clause 7 leaves 2, which gets marked,
        // and clause 9 leaves nothing, the conflict sought.
        for (std::int32_t k : c->lits) {
            if (mark(-k)) continue;
            if (!unit) unit = k;
            else if (unit != k) {
                two = true;
                break;
            }
        }
        if (two) break;
        if (!unit) {
            result = true;
            break;
        }
        mark(unit) = 1;
    }
    // Runs on success and failure alike, since a flag left set would make the next chain reject
    // the clause.
    for (LratCheckerClause* c : used_list) c->used = false;
    return result;
}

// The resolvent of the chain clauses (last to first) lies within the clause.
bool LratChecker::check_resolution(const std::vector<unsigned>& chain) {
    if (chain.empty() || lrat_external) return true;
    std::fill(marks.begin(), marks.end(), 0);
    // Starts from the last clause and resolves earlier ones in: a literal whose negation is marked
    // cancels it, others are added. 9 = {-2, 3} marks -2 and 3; then 7 = {-1, 2} adds -1 and
    // cancels -2, leaving {-1, 3}.
    for (std::size_t i = chain.size(); i-- > 0;) {
        LratCheckerClause** link = find(chain[i]);
        if (!link || !*link) return false;
        for (std::int32_t k : (*link)->lits) {
            if (i + 1 < chain.size() && mark(-k)) mark(-k) = 0;
            else mark(k) = 1;
        }
    }
    for (std::int32_t l : imported.lits) {
        if (mark(-l)) return false;
        mark(l) = 1;
        mark(-l) = 1;
    }
    // Variables of the clause now have both marks, so a variable with just one belongs to a
    // resolvent literal that the clause lacks.
    for (std::uint64_t v = 1; v < size_vars; v++)
        if (bool(mark(int(v))) != bool(mark(-int(v)))) return false;
    return true;
}

// Each literal of the stored clause must occur in the event; each one that does not is reported
// separately. The last loop resets the slots it set, so checked_lits is all zero between calls.
bool LratChecker::compare_literals(LratCheckerClause* d, const char* fn, const char* msg) {
    for (std::int32_t l : imported.lits) checked_lits[proof_lit_index(l)] = 1;
    bool same = true;
    for (std::int32_t k : d->lits)
        if (std::uint64_t(std::abs(k)) >= size_vars || !checked_lits[proof_lit_index(k)]) {
            error(fn, msg);
            same = false;
        }
    for (std::int32_t l : imported.lits) checked_lits[proof_lit_index(l)] = 0;
    return same;
}

bool LratChecker::delete_clause(const raw_clause& c) {
    checking_scope timing(internal);
    deleted++;
    import(c);
    LratCheckerClause** link = find(current_id);
    if (!link || !*link) {
        error("cdst::LratChecker::delete_clause", "Deleted clause not in proof: %s");
    } else {
        LratCheckerClause* d = *link;
        // A mismatch is only reported; the record found by id is removed regardless.
        compare_literals(d, "cdst::LratChecker::delete_clause", "deleted clause not in proof: %s");
        // The bucket link is rerouted before d->next is reused for the garbage list, or the rest
        // of the bucket would be lost.
        num_garbage++, num_clauses--;
        *link = d->next;
        d->next = garbage;
        garbage = d;
        d->garbage = true;
        if (double(num_garbage) > 0.5 * double(std::max<std::uint64_t>(size_vars, clauses.size())))
            collect_garbage();
    }
    imported.lits.clear();
    return true;
}

void LratChecker::collect_garbage() {
    collections++;
    while (garbage) {
        LratCheckerClause* n = garbage->next;
        delete garbage;
        num_garbage--;
        garbage = n;
    }
}

bool LratChecker::finalize_clause(const raw_clause& c) {
    checking_scope timing(internal);
    // finalized keeps the running total, while num_finalized counts towards the next
    // finalize_check, which sets it back to 0 on success.
    finalized++, num_finalized++;
    import(c);
    LratCheckerClause** link = find(current_id);
    if (!link || !*link) error("cdst::LratChecker::finalize_clause", "Deleted clause not in proof: %s");
    else compare_literals(*link, "cdst::LratChecker::finalize_clause", "Deleted clause not in proof: %s");
    imported.lits.clear();
    return true;
}

// Compares counts only: after three live clauses, three finalize events are expected. On a
// mismatch num_finalized keeps its value.
bool LratChecker::finalize_check() {
    if (num_finalized == num_clauses) {
        num_finalized = 0;
        return true;
    }
    failures++;
    ZK_LOG(level_type::error, category_type::cdst, "cdst::LratChecker::finalize_check",
           "Finalize check failed: classess count = %zd", std::size_t(num_clauses));
    return false;
}

}  // namespace cdst
