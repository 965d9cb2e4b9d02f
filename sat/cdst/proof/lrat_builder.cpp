/*
 * Turns a stream of clause additions and deletions into lists of clause ids that prove derived
 * clauses. An event passes through import, which appends to shared literal buffers, then
 * tautology_check and the real work, and ends in reset, without which the next event would inherit
 * its literals. Storing a clause may extend the root assignment (vals, reasons, trail);
 * build_chain borrows it for temporary assumptions and restores it, while a deletion may roll it
 * back and propagate again. Once the stored clauses conflict at the root, later chains come from
 * that conflict until a deletion lifts it.
 */
#include "sat/cdst/proof/lrat_builder.h"

#include <algorithm>
#include <cstdlib>

#include "framework/logs/log.h"
#include "sat/cdst/proof/checking_scope.h"
#include "sat/cdst/proof/proof_hash.h"

namespace cdst {

using zk::logs::category_type;
using zk::logs::level_type;

LratBuilder::LratBuilder(InternalState* s) : internal(s), assumption_clause(new LratBuilderClause) {
    draw_proof_nonces(nonces);
}

LratBuilder::~LratBuilder() {
    // A record hangs either in a bucket or in the garbage list, never in both, so the two loops
    // free it once. Watches and reasons only borrow it; assumption_clause is in neither place and
    // is freed by itself.
    for (LratBuilderClause* b : clauses)
        while (b) {
            LratBuilderClause* n = b->next;
            delete b;
            b = n;
        }
    while (garbage) {
        LratBuilderClause* n = garbage->next;
        delete garbage;
        garbage = n;
    }
    delete assumption_clause;
}

// Doubles the capacity until v is a valid index: with size_vars 4 and v = 9, d goes to 8 and then
// 16. The watches need 2·d lists because a variable has two literals.
void LratBuilder::enlarge_vars(std::uint64_t v) {
    std::uint64_t d = size_vars ? 2 * size_vars : 2;
    while (d <= v) d *= 2;
    vals.resize(d, 0);
    reasons.resize(d, nullptr);
    unit_reasons.resize(d, nullptr);
    justified.resize(d, 0);
    to_justify.resize(d, 0);
    watches.resize(2 * d);
    size_vars = d;
}

void LratBuilder::import(const raw_clause& c) {
    current_id = std::uint32_t(c.id);
    simplified.id = unsimplified.id = c.id;  // messages quote the id of the event
    for (std::int32_t l : c.lits) {
        // 0 names no variable and std::abs(INT32_MIN) overflows, so both are dropped silently
        // before they can become an index.
        if (l == 0 || l == INT32_MIN) continue;
        const std::uint64_t v = std::uint64_t(std::abs(l));
        if (v >= size_vars) enlarge_vars(v);
        simplified.lits.push_back(l);
        unsimplified.lits.push_back(l);
    }
}

void LratBuilder::reset() {
    simplified.lits.clear();
    unsimplified.lits.clear();
    tautological = false;
    conflict = nullptr;
}

void LratBuilder::tautology_check() {
    auto& v = simplified.lits;
    // Sorting by variable, negative literal first, makes duplicates and opposite literals
    // neighbours, so one pass finds them: {3, -1, 3} ends as {-1, 3}, while {2, -2} becomes {-2,
    // 2} and is flagged.
    std::sort(v.begin(), v.end(), [](int a, int b) {
        const int x = std::abs(a), y = std::abs(b);
        return x < y || (x == y && a < b);
    });
    // a tautology keeps its sorted literals as they are, duplicates included
    for (std::size_t i = 1; i < v.size(); i++)
        if (v[i] == -v[i - 1]) {
            tautological = true;
            return;
        }
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

// Pre: the variable of l is unassigned. This only records the value; its consequences follow when
// propagate reaches the new trail entry.
void LratBuilder::assign(int l, LratBuilderClause* reason) {
    vals[std::size_t(std::abs(l))] = l > 0 ? 1 : -1;
    reasons[std::size_t(std::abs(l))] = reason;
    trail.push_back(l);
}

// Returns the link that leads to the record, not the record, so delete_clause can unlink it
// without a search for its predecessor. A miss has two forms, null for an empty table and a link
// holding null otherwise, and callers test both.
LratBuilderClause** LratBuilder::find(std::uint32_t id) {
    searches++;
    last_hash = std::uint64_t(id) * nonces[id & 3];
    if (clauses.empty()) return nullptr;
    LratBuilderClause** link = &clauses[fold_bucket(last_hash, clauses.size())];
    while (*link && !((*link)->hash == last_hash && (*link)->id == id)) {
        collisions++;
        link = &(*link)->next;
    }
    return link;
}

void LratBuilder::enlarge_clauses() {
    std::vector<LratBuilderClause*> bigger(clauses.empty() ? 2 : 2 * clauses.size(), nullptr);
    for (LratBuilderClause* b : clauses)
        while (b) {
            LratBuilderClause* n = b->next;
            // The hash kept in the record picks the new bucket; records move without being copied,
            // so pointers from watches and reasons stay valid.
            LratBuilderClause*& head = bigger[fold_bucket(b->hash, bigger.size())];
            b->next = head;
            head = b;
            b = n;
        }
    clauses.swap(bigger);
}

LratBuilderClause* LratBuilder::new_clause() {
    auto* c = new LratBuilderClause;
    c->id = current_id;
    c->hash = last_hash;
    c->lits = simplified.lits;
    num_clauses++;
    const std::size_t n = c->lits.size();
    if (n == 1) unit_clauses.push_back(c);
    if (n < 2) return c;
    int* l = c->lits.data();
    // Brings literals that are not false into the two watched places as far as there are any. With
    // 1 and 2 false and 3 open, {1, 2, 3} becomes {3, 2, 1}.
    for (std::size_t i = 0; i < 2; i++)
        if (val(l[i]) < 0)
            for (std::size_t k = i + 1; k < n; k++)
                if (val(l[k]) >= 0) {
                    std::swap(l[i], l[k]);
                    break;
                }
    // The record still goes into its bucket, so a later deletion finds it by id, but without
    // watches it takes no part in propagation.
    if (tautological) {
        ZK_LOG(level_type::warning, category_type::cdst, "cdst::LratBuilder::new_clause", "LRAT BUILDER clause not added to watchers: %s",
               simplified.log_text(log_sorted).c_str());
        return c;
    }
    watches_of(l[0]).push_back(LratBuilderWatch{l[1], std::int32_t(n), c});
    watches_of(l[1]).push_back(LratBuilderWatch{l[0], std::int32_t(n), c});
    return c;
}

void LratBuilder::insert() {
    insertions++;
    // Keeps at most one live record per bucket on average and, on the first insertion, grows the
    // table from 0 to 2 before a bucket is chosen.
    if (num_clauses == clauses.size()) enlarge_clauses();
    last_hash = std::uint64_t(current_id) * nonces[current_id & 3];
    LratBuilderClause* c = new_clause();
    LratBuilderClause*& head = clauses[fold_bucket(last_hash, clauses.size())];
    c->next = head;
    head = c;
    // During an inconsistency the clause is only stored and watched; repropagate visits it if a
    // deletion leads there.
    if (inconsistent || tautological) return;
    int unit = 0;
    std::size_t open = 0;
    // A true literal or two open ones leave the root assignment alone. One open literal is
    // implied: with 1 false, {1, 2} assigns 2. None open, as for the empty clause, is a root
    // conflict.
    for (int l : c->lits) {
        const signed char v = val(l);
        if (v > 0) return;
        if (v == 0) {
            open++;
            unit = l;
        }
    }
    if (c->lits.size() == 1 && open == 1) unit_reasons[std::size_t(std::abs(unit))] = c;
    if (open >= 2) return;
    if (open == 0) {
        inconsistent_clause = c;
        inconsistent = true;
        return;
    }
    units++;
    assign(unit, c);
    if (!propagate()) {
        inconsistent_clause = conflict;
        inconsistent = true;
    }
}

// One-literal clauses have no watches, so their literals are assigned here, which matters after a
// deletion has popped the trail. Garbage entries are squeezed out on the way, and after a conflict
// the unread tail is kept.
bool LratBuilder::propagate_units() {
    std::size_t j = 0;
    bool ok = true;
    std::size_t i = 0;
    for (; i < unit_clauses.size(); i++) {
        LratBuilderClause* c = unit_clauses[i];
        if (c->garbage) continue;
        unit_clauses[j++] = c;
        const int k = c->lits[0];
        const signed char v = val(k);
        if (v > 0) continue;
        if (v < 0) {
            conflict = c;
            ok = false;
            i++;
            break;
        }
        assign(k, c);
    }
    while (i < unit_clauses.size()) unit_clauses[j++] = unit_clauses[i++];
    unit_clauses.resize(j);
    return ok;
}

// Pre: trail propagated up to next_to_propagate. Post: fixpoint, or false
// with `conflict` set; watch lists compacted in place.
bool LratBuilder::propagate() {
    if (!propagate_units()) return false;
    bool ok = true;
    while (ok && next_to_propagate < trail.size()) {
        const int lit = trail[next_to_propagate++];
        propagations++;
        const int f = -lit;
        // This reference stays valid although watches are added below: they go to lists of
        // literals that are not false, and f is false.
        auto& ws = watches_of(f);
        std::size_t i = 0, j = 0;
        for (; i < ws.size(); i++) {
            LratBuilderWatch w = ws[i];
            LratBuilderClause* c = w.clause;
            if (c->garbage) continue;
            ws[j++] = w;
            if (val(w.blit) > 0) continue;
            if (w.size <= 2) {
                if (val(w.blit) < 0) {
                    conflict = c;
                    ok = false;
                    i++;
                    break;
                }
                assign(w.blit, c);
                continue;
            }
            int* l = c->lits.data();
            // XOR cancels f and leaves the other watched literal: l[0] = 5, l[1] = -3 and f = -3
            // give 5.
            const int o = l[0] ^ l[1] ^ f;
            if (val(o) > 0) {
                ws[j - 1].blit = o;
                continue;
            }
            l[0] = o;
            l[1] = f;
            std::size_t k = 2;
            const std::size_t n = c->lits.size();
            while (k < n && val(l[k]) < 0) k++;
            if (k < n) {
                // The watch moves to the literal just found, and j-- drops the entry already
                // copied into this list.
                watches_of(l[k]).push_back(LratBuilderWatch{f, w.size, c});
                std::swap(l[1], l[k]);
                j--;
            } else if (val(o) < 0) {
                conflict = c;
                ok = false;
                i++;
                break;
            } else {
                assign(o, c);
            }
        }
        while (i < ws.size()) ws[j++] = ws[i++];
        ws.resize(j);
    }
    return ok;
}

void LratBuilder::backtrack(std::size_t n) {
    while (trail.size() > n) {
        const int k = trail.back();
        trail.pop_back();
        reasons[std::size_t(std::abs(k))] = nullptr;
        vals[std::size_t(std::abs(k))] = 0;
    }
    next_to_propagate = n;
}

// Walks the trail backwards from the marked variables, replacing each by its reason clause and
// marking that clause's variables in turn. unjustified counts marked variables not yet reached, so
// the walk stops as soon as it hits 0.
void LratBuilder::construct_chain() {
    for (std::size_t i = trail.size(); i-- > 0 && unjustified > 0;) {
        const std::size_t v = std::size_t(std::abs(trail[i]));
        if (!to_justify[v]) continue;
        // Negated literals of the clause being proved are given, so they need no reason; this also
        // keeps the id 0 of assumption_clause out of the chain.
        if (justified[v]) {
            unjustified--;
            continue;
        }
        justified[v] = 1;
        unjustified--;
        // A stored unit clause is preferred since it brings in no further variables, which a
        // longer reason would.
        LratBuilderClause* r = unit_reasons[v] ? unit_reasons[v] : reasons[v];
        if (!r) continue;
        reverse_chain.push_back(r->id);
        for (int x : r->lits) {
            const std::size_t w = std::size_t(std::abs(x));
            if (!to_justify[w] && !justified[w]) {
                unjustified++;
                to_justify[w] = 1;
            }
        }
    }
    // Ids were collected from the conflict back to the earliest reason; a chain must run the other
    // way. With 7 = {-1, 2} and 9 = {-2, 3}, proving {-1, 3} collects 9, 7 and yields 7, 9.
    for (std::size_t i = reverse_chain.size(); i-- > 0;) chain.push_back(reverse_chain[i]);
}

// Pre: simplified holds the clause. Post: true with `chain` justifying it, or
// false; the root assignment is as before.
bool LratBuilder::build_chain() {
    checks++;
    chain.clear();
    if (tautological) return true;
    reverse_chain.clear();
    std::fill(justified.begin(), justified.end(), 0);
    std::fill(to_justify.begin(), to_justify.end(), 0);
    auto mark_conflict = [&](LratBuilderClause* c) {
        unjustified = std::uint32_t(c->lits.size());
        for (int x : c->lits) to_justify[std::size_t(std::abs(x))] = 1;
        reverse_chain.push_back(c->id);
        construct_chain();
    };
    if (inconsistent) {
        if (!inconsistent_clause) return false;
        // A chain to the root conflict proves whatever clause is asked for, so it is built once
        // and reused until repropagate clears it.
        if (!inconsistent_chain.empty()) {
            chain = inconsistent_chain;
            return true;
        }
        mark_conflict(inconsistent_clause);
        inconsistent_chain = chain;
        return true;
    }
    const std::size_t n = trail.size(), p = next_to_propagate;
    for (int l : simplified.lits) {
        const signed char v = val(l);
        // The literal already holds at the root, so the reasons behind it are the whole chain.
        // Assumptions made for earlier literals are undone first, leaving only root entries to
        // walk.
        if (v > 0) {
            backtrack(n);
            next_to_propagate = p;
            unjustified = 1;
            to_justify[std::size_t(std::abs(l))] = 1;
            construct_chain();
            return true;
        }
        if (v == 0) {
            assumptions++;
            assign(-l, assumption_clause);
        }
    }
    if (propagate()) {
        backtrack(n);
        next_to_propagate = p;
        return false;
    }
    // Must precede mark_conflict, because construct_chain reads these marks to know where to stop.
    for (int l : simplified.lits) justified[std::size_t(std::abs(l))] = 1;
    mark_conflict(conflict);
    backtrack(n);
    next_to_propagate = p;
    return true;
}

bool LratBuilder::add_original_clause(const raw_clause& c) {
    checking_scope timing(internal);
    added++, original++;
    import(c);
    tautology_check();
    insert();
    reset();
    return true;
}

bool LratBuilder::add_derived_clause(const raw_clause& c) {
    checking_scope timing(internal);
    added++;
    import(c);
    tautology_check();
    insert();
    reset();
    return true;
}

bool LratBuilder::add_clause_get_proof(const raw_clause& c, std::vector<unsigned>& out) {
    checking_scope timing(internal);
    out.clear();
    added++, derived++;
    import(c);
    tautology_check();
    // Built before insert, or the clause could serve as its own justification.
    const bool ok = build_chain();
    if (ok) {
        insert();
        out = chain;
    } else {
        failures++;
        ZK_LOG(level_type::error, category_type::cdst, "cdst::LratBuilder::add_clause_get_proof", "Failed to build chain for clause: %s",
               unsimplified.log_text(log_sorted).c_str());
    }
    reset();
    return ok;
}

void LratBuilder::repropagate() {
    inconsistent_chain.clear();
    // Restarts at the first trail entry, since a surviving literal may imply a popped one again
    // through another clause.
    next_to_propagate = 0;
    const bool was = inconsistent;
    if (!propagate()) {
        inconsistent = true;
        inconsistent_clause = conflict;
    } else if (was) {
        inconsistent = false;
        inconsistent_clause = nullptr;
    }
}

bool LratBuilder::delete_clause(const raw_clause& c) {
    checking_scope timing(internal);
    deleted++;
    import(c);
    tautology_check();
    LratBuilderClause** link = find(current_id);
    if (!link || !*link) {
        failures++;
        raw_clause shown = unsimplified;
        shown.id = std::int32_t(current_id);
        ZK_LOG(level_type::error, category_type::cdst, "cdst::LratBuilder::delete_clause", "Deleted clause not in proof: %s",
               shown.log_text(log_sorted).c_str());
    } else {
        LratBuilderClause* d = *link;
        int u = 0;
        // Looks for the literal that d implied; if there is one, the root assignment rests on d.
        for (int l : d->lits)
            if (reasons[std::size_t(std::abs(l))] == d) u = l;
        num_clauses--, num_garbage++;
        *link = d->next;
        d->next = garbage;
        garbage = d;
        d->garbage = true;
        // d will be freed later, so no per-variable pointer to it may remain.
        if (d->lits.size() == 1 && unit_reasons[std::size_t(std::abs(d->lits[0]))] == d)
            unit_reasons[std::size_t(std::abs(d->lits[0]))] = nullptr;
        if (u) {
            // Entries after u may depend on it and go too: if d implied 3 in the trail 1, 2, 3, 4,
            // only 1 and 2 stay.
            while (!trail.empty()) {
                const int k = trail.back();
                trail.pop_back();
                reasons[std::size_t(std::abs(k))] = nullptr;
                vals[std::size_t(std::abs(k))] = 0;
                if (k == u) break;
            }
            repropagate();
        } else if (inconsistent && inconsistent_clause && inconsistent_clause->id == d->id) {
            repropagate();
        }
        // With 16 buckets and size_vars 32 the 17th garbage record triggers collection, which
        // spreads the cost of scanning all watch lists.
        if (double(num_garbage) > 0.5 * double(std::max<std::uint64_t>(clauses.size(), size_vars))) collect_garbage();
    }
    reset();
    return true;
}

void LratBuilder::collect_garbage() {
    collections++;
    // Watches and unit_clauses are purged before the records are freed, because the filters read
    // the garbage flag through the pointers.
    for (auto& ws : watches) {
        ws.erase(std::remove_if(ws.begin(), ws.end(), [](const LratBuilderWatch& w) { return w.clause->garbage; }),
                 ws.end());
        if (ws.empty()) std::vector<LratBuilderWatch>().swap(ws);
    }
    unit_clauses.erase(std::remove_if(unit_clauses.begin(), unit_clauses.end(),
                                      [](LratBuilderClause* c) { return c->garbage; }),
                       unit_clauses.end());
    if (inconsistent_clause && inconsistent_clause->garbage) inconsistent_clause = nullptr;
    while (garbage) {
        LratBuilderClause* n = garbage->next;
        delete garbage;
        num_garbage--;
        garbage = n;
    }
}

}  // namespace cdst
