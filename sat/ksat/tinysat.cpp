// The small CDCL solver used by definition extraction and SAT sweeping.
#include "sat/ksat/tinysat.h"

#include <algorithm>
#include <new>

#include "framework/logs/log.h"
#include "sat/ksat/ksat_solver.h"

namespace kis {

using zk::logs::category_type;
using zk::logs::level_type;

namespace {
constexpr category_type kCat = category_type::ksat;
// The one sentinel serves several roles: no variable in the queue links, no reason for a decision,
// no clause, and the marker word on the stack of extract_core. It must therefore stay distinct
// from every variable index and arena reference.
constexpr std::uint32_t none = tinysat::invalid;
constexpr std::uint64_t max_words = 0xFFFFFFFFull;  // references stay below -1
}  // namespace

// Logs and returns; it neither throws nor stops, so the code after a call still runs with whatever
// state it found.
void invalid_api_usage(const char* message) {
    ZK_LOG(level_type::error, kCat, "kis::invalid_api_usage", "tinysat fatal error: invalid API usage: %s", message);
}

// Turns an allocation failure into an empty pointer, which the caller has to test. The owner is
// kept by address and is used for statistics and termination checks, so it must outlive the use of
// the returned solver.
std::shared_ptr<tinysat> tinysat::tinysat_create(ksat_solver& owner) {
    std::shared_ptr<tinysat> t;
    try {
        t = std::make_shared<tinysat>();
    } catch (const std::bad_alloc&) {
        ZK_LOG(level_type::error, kCat, "kis::tinysat::tinysat_create", "tinysat init: tinysat_calloc() returns nullptr!");
        return {};
    }
    t->solver = &owner;
    return t;
}

bool tinysat::expect_status(std::uint8_t wanted) {
    if (status == wanted) return true;
    invalid_api_usage(zk::ring_format("invalid status '%s' (expected '%s')", status_text(status), status_text(wanted))
                          .c_str());
    return false;
}

void tinysat::add_ticks(std::uint64_t n) { solver->stats.add(stat_id::tinysat_ticks, n); }

// ---- variables, literals and the queue --------------------------------------------------------

void tinysat::enqueue(std::uint32_t v) {
    link_t& k = links[v];
    k.prev = queue_last;
    k.next = none;
    k.stamp = queue_stamp++;
    if (queue_last == none)
        queue_first = v;
    else
        links[queue_last].next = v;
    queue_last = v;
}

// Unlinks v but leaves its stamp and queue_search alone. A caller that requeues v gets a new stamp
// from enqueue.
void tinysat::dequeue(std::uint32_t v) {
    link_t& k = links[v];
    if (k.prev == none)
        queue_first = k.next;
    else
        links[k.prev].next = k.next;
    if (k.next == none)
        queue_last = k.prev;
    else
        links[k.next].prev = k.prev;
    k.prev = k.next = none;
}

// Raises lits so that both signs of the literal's variable are covered. Call it only for a literal
// at or beyond lits, since lits is overwritten with the computed count.
void tinysat::enlarge(std::uint32_t literal) {
    // Rounds up to whole variables: literal 4 gives (4 | 1) + 1 = 6, so literals 0 to 5 and
    // variables 0 to 2 exist afterwards. The 64-bit type keeps the addition from wrapping.
    const std::uint64_t count = (static_cast<std::uint64_t>(literal) | 1u) + 1;
    if (count > capacity) {
        // Room at least doubles, so repeated imports cost amortized constant time. From capacity
        // 0, literal 4 goes 2, 4, 8. Arrays indexed by variable get half the size of those indexed
        // by literal.
        std::uint64_t c = capacity == 0 ? 2 : 2 * capacity;
        while (c <= literal) c *= 2;
        capacity = c;
        marks.resize(c / 2, 0);
        phases.resize(c / 2, 0);
        values.resize(c, 0);
        failed.resize(c, false);
        vars.resize(c / 2, var_t{0, none});
        links.resize(c / 2, link_t{none, none, 0});
        watches.resize(c);
    }
    // Entries between the old and new count may be left from before a clear(), so this loop relies
    // on their values being zero already.
    for (std::uint64_t v = lits / 2; v < count / 2; ++v) {
        ++unassigned;
        enqueue(static_cast<std::uint32_t>(v));
    }
    lits = count;
    // The newest variable is unassigned and has the highest stamp, so the search for a decision
    // must restart at the end.
    queue_search = queue_last;
}

// Maps an external literal to a dense internal one, creating the variable on first sight. If the
// first literal seen is 11, its external variable 5 becomes internal variable 0, import_map[5]
// holds 1, and the result is literal 1: the sign bit is carried over.
std::uint32_t tinysat::import_literal(std::uint32_t e) {
    const std::uint32_t ev = e >> 1;
    if (ev >= external_vars) {
        if (ev >= import_map.size()) {
            std::size_t n = import_map.empty() ? 2 : 2 * import_map.size();
            while (n <= ev) n *= 2;
            import_map.resize(n, 0);
        }
        external_vars = static_cast<std::uint64_t>(ev) + 1;
    }
    // Entries hold the internal index plus one, so that zero can mean not imported yet.
    std::uint32_t iv = import_map[ev];
    if (iv != 0) {
        --iv;
    } else {
        iv = static_cast<std::uint32_t>(export_map.size());
        export_map.push_back(ev);
        import_map[ev] = iv + 1;
    }
    const std::uint32_t l = 2 * iv + (e & 1u);
    if (l >= lits) enlarge(l);
    return l;
}

// Lookup without side effects, for queries that must not create variables. The bound check comes
// first because import_map may be shorter than the variable asked for.
std::uint32_t tinysat::internal_of(std::uint32_t e) const {
    const std::uint32_t ev = e >> 1;
    if (ev >= external_vars || import_map[ev] == 0) return none;
    return 2 * (import_map[ev] - 1) + (e & 1u);
}

// ---- clauses ------------------------------------------------------------------------------------

// A reference for a clause of `words` words, or none when the arena would
// reach the reserved reference -1 (the clause is then not stored and every
// later solve answers 101).
std::uint32_t tinysat::new_reference(std::uint64_t words) {
    const std::uint64_t size = arena.size();
    // The sum is taken in 64 bits, so it can't wrap before the comparison. Nothing is written to
    // the arena here; the caller must append exactly `words` words next, or the returned reference
    // and the later walks over the arena go wrong.
    if (size + words >= max_words) {
        ZK_LOG(level_type::error, kCat, "kis::tinysat::new_reference", "tinysat: maximum number of literals exhausted");
        exhausted = true;
        return none;
    }
    add_ticks(1);
    return static_cast<std::uint32_t>(size);
}

// Hooks a stored clause into the structure that will find it: the first empty clause becomes
// `inconsistent`, units go to their own list and aren't watched, and longer clauses are watched
// through their first two literals. Callers choose the literal order with that in mind.
void tinysat::connect_clause(std::uint32_t ref) {
    const std::uint32_t size = arena[ref + 1];
    if (size == 0) {
        if (inconsistent == none) inconsistent = ref;
    } else if (size == 1) {
        units.push_back(ref);
    } else {
        const std::uint32_t* ls = arena.data() + ref + header_words;
        watches[ls[0]].push_back(ref);
        watches[ls[1]].push_back(ref);
    }
}

// Builds a clause from clause_buffer, with `resolved` as its antecedents when tracking is on.
// Neither buffer is cleared here, so the caller has to do it. An empty clause_buffer gives the
// empty clause.
std::uint32_t tinysat::new_learned_clause() {
    const std::uint32_t count = antecedents ? static_cast<std::uint32_t>(resolved.size()) : 0u;
    const std::uint32_t size = static_cast<std::uint32_t>(clause_buffer.size());
    const std::uint32_t ref = new_reference(header_words + static_cast<std::uint64_t>(size) + count);
    if (ref == none) return none;
    // Layout is three header words, the literals, then the antecedents. The first word is the
    // antecedent count here but the caller's id in an original clause, so the learned flag must be
    // tested before that word is read as a count.
    arena.push_back(count);
    arena.push_back(size);
    arena.push_back(learned_flag);
    arena.insert(arena.end(), clause_buffer.begin(), clause_buffer.end());
    if (count != 0) arena.insert(arena.end(), resolved.begin(), resolved.end());
    connect_clause(ref);
    learned = true;
    return ref;
}

void tinysat::add_original_clause(std::uint32_t id, std::uint64_t size, const std::uint32_t* literals,
                                  std::uint32_t except) {
    // Adding a clause ends the previous result: assumptions, core and the assignment above the
    // root are dropped before any value is read below.
    if (status != 0) reset_status();
    bool touches_root = false;
    for (std::uint64_t i = 0; i < size; ++i) {
        const std::uint32_t e = literals[i];
        if (e == except) continue;
        const std::uint32_t l = import_literal(e);
        const std::uint32_t v = l >> 1;
        // Marks detect a repeated variable within the clause, in either sign. They are cleared
        // right after the loop because conflict analysis shares them and expects zeros.
        if (marks[v])
            invalid_api_usage(
                zk::ring_format("variable <%u> of literal <%u> occurs twice", static_cast<unsigned>(e >> 1),
                                static_cast<unsigned>(e))
                    .c_str());
        marks[v] = 1;
        if (values[l] != 0) touches_root = true;
        clause_buffer.push_back(l);
    }
    for (std::uint32_t l : clause_buffer) marks[l >> 1] = 0;
    // The root assignment of earlier calls never saw this clause: it is
    // derived again from the unit clauses (every root assignment has one).
    if (touches_root) drop_root_assignments();
    const std::uint32_t ref = new_reference(header_words + clause_buffer.size());
    if (ref != none) {
        arena.push_back(id);
        arena.push_back(static_cast<std::uint32_t>(clause_buffer.size()));
        arena.push_back(0);
        arena.insert(arena.end(), clause_buffer.begin(), clause_buffer.end());
        connect_clause(ref);
        // Learned clauses can lie before this point when clauses are added between solves, so
        // walks up to original_end still have to check the flag.
        original_end = arena.size();
    }
    clause_buffer.clear();
}

// Scans the values rather than the trail because decide() empties the trail at the root. It must
// run at level 0, as it wipes every assignment it finds.
void tinysat::drop_root_assignments() {
    for (std::uint64_t l = 0; l < lits; l += 2)
        if (values[l] != 0) {
            values[l] = values[l + 1] = 0;
            ++unassigned;
        }
    trail.clear();
    propagated = 0;
    queue_search = queue_last;
}

void tinysat::enable_antecedent_tracking() {
    expect_status(0);
    // Clauses learned without tracking carry no antecedents, so a core walk would stop at them and
    // miss the originals behind them.
    if (learned) invalid_api_usage("can not start tracking antecedents after learning");
    antecedents = true;
}

void tinysat::add_assumption(std::uint32_t literal) {
    if (status != 0) reset_status();
    assumptions.push_back(import_literal(literal));
}

// ---- assignment and propagation ----------------------------------------------------------------

void tinysat::assign(std::uint32_t l, std::uint32_t reason) {
    const std::uint32_t v = l >> 1;
    values[l] = 1;
    values[l ^ 1u] = -1;
    phases[v] = static_cast<std::uint8_t>(l & 1u);
    trail.push_back(l);
    vars[v].level = level;
    // With reason (l, a, b) at level 0, the antecedents are that reason and the unit clauses of
    // the negated a and b, giving a stored unit clause l with three antecedents. Without tracking
    // the unit is still stored, since drop_root_assignments needs it to rebuild the root.
    if (level == 0 && reason != none && arena[reason + 1] > 1) {
        // A root assignment gets a unit reason that records its derivation.
        if (antecedents) {
            resolved.push_back(reason);
            const std::uint32_t size = arena[reason + 1];
            for (std::uint32_t k = 0; k < size; ++k) {
                const std::uint32_t o = arena[reason + header_words + k];
                if (o != l) resolved.push_back(vars[o >> 1].reason);
            }
        }
        clause_buffer.push_back(l);
        const std::uint32_t unit = new_learned_clause();
        if (unit != none) reason = unit;
        resolved.clear();
        clause_buffer.clear();
    }
    vars[v].reason = reason;
    --unassigned;
}

// Clears both signs and keeps the queue invariant: each variable behind queue_search is assigned.
// A variable with a later stamp therefore moves the search position back to itself. Removing l
// from the trail is left to the caller.
void tinysat::unassign(std::uint32_t l) {
    values[l] = values[l ^ 1u] = 0;
    ++unassigned;
    const std::uint32_t v = l >> 1;
    if (queue_search == none || links[v].stamp > links[queue_search].stamp) queue_search = v;
}

// Walks the watches of the literal made false by `l`; returns the
// conflicting clause or none. Watch lists are compacted in place.
std::uint32_t tinysat::propagate_literal(std::uint32_t l) {
    const std::uint32_t f = l ^ 1u;
    std::vector<std::uint32_t>& ws = watches[f];
    const std::size_t n = ws.size();
    // Effort is an estimate: a base charge for the length of the list plus one for each clause
    // visited. A list of 64 costs 1 + 256 / 128 = 3 before the visits.
    std::uint64_t ticks = 1 + (4 * static_cast<std::uint64_t>(n)) / 128;
    std::uint32_t conflict = none;
    std::size_t i = 0, j = 0;
    std::uint32_t* w = ws.data();
    while (i < n) {
        const std::uint32_t ref = w[i++];
        ++ticks;
        std::uint32_t* ls = arena.data() + ref + header_words;
        // XOR with both watches cancels f and leaves the other one: f = 3 with watches 3 and 8
        // gives 8. This works whichever slot holds f.
        const std::uint32_t o = f ^ ls[0] ^ ls[1];
        const std::int8_t ov = values[o];
        // The clause is satisfied by its other watch, so the false watch may stay. The two are
        // undone together or the false one first.
        if (ov > 0) {
            w[j++] = ref;
            continue;
        }
        const std::uint32_t size = ls[-2];
        std::uint32_t k = 2;
        while (k < size && values[ls[k]] < 0) ++k;
        if (k < size) {
            // A non-false literal takes over the watch. The reference isn't copied back to w,
            // which removes it from this list. Since r isn't false and f is, the push goes to a
            // different list and w stays valid.
            const std::uint32_t r = ls[k];
            ls[0] = o;
            ls[1] = r;
            ls[k] = f;
            watches[r].push_back(ref);
            continue;
        }
        w[j++] = ref;
        if (ov == 0) {
            assign(o, ref);  // may grow the arena (root units), never a watch list
            continue;
        }
        solver->stats.inc(stat_id::tinysat_conflicts);
        conflict = ref;
        while (i < n) w[j++] = w[i++];
    }
    ws.resize(j);
    add_ticks(ticks);
    return conflict;
}

// Handles literals in trail order until a conflict or until nothing is pending. Assignments made
// on the way extend the trail, so the size is read again each round.
std::uint32_t tinysat::propagate_trail() {
    std::uint64_t count = 0;
    std::uint32_t conflict = none;
    while (conflict == none && propagated < trail.size()) {
        ++count;
        conflict = propagate_literal(trail[propagated++]);
    }
    if (count != 0) solver->stats.add(stat_id::tinysat_propagations, count);
    return conflict;
}

zk::result_status tinysat::propagate_units() {
    if (inconsistent != none) return zk::result_status::unsat;
    // Iterates by index because assign can append root units to this same list. Those are already
    // true when reached and are skipped, as are units that still hold from an earlier solve.
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::uint32_t ref = units[i];
        const std::uint32_t u = arena[ref + header_words];
        const std::int8_t uv = values[u];
        if (uv > 0) continue;
        // A unit whose literal is false at the root contradicts the clauses seen so far, so the
        // unit itself serves as the conflict.
        if (uv < 0) {
            derive_empty_clause(ref);
            return zk::result_status::unsat;
        }
        assign(u, ref);
        const std::uint32_t conflict = propagate_trail();
        if (conflict != none) {
            derive_empty_clause(conflict);
            return zk::result_status::unsat;
        }
    }
    return zk::result_status::unknown;
}

// Meant for levels above 0. decide() emptied the trail before the first decision, so what it holds
// now lies above the root, and root values survive.
void tinysat::backtrack_to_root() {
    for (std::uint32_t l : trail) unassign(l);
    trail.clear();
    level = 0;
    propagated = 0;
}

// ---- conflicts ----------------------------------------------------------------------------------

// First unique implication point of a conflict above the root; learns the
// clause (antecedents = the clauses resolved), bumps the analyzed variables
// to the end of the queue, backjumps and asserts.
void tinysat::analyze_conflict(std::uint32_t conflict) {
    // Slot 0 is reserved for the asserting literal, which is known only after the loop.
    clause_buffer.push_back(none);
    std::uint32_t open = 0, jump = 0;
    std::size_t p = trail.size();
    std::uint32_t reason = conflict, uip = none;
    for (;;) {
        if (antecedents) resolved.push_back(reason);
        const std::uint32_t size = arena[reason + 1];
        // Literals of the current level are counted in `open`; lower ones, root literals included,
        // go into the learned clause. The literal being resolved on is already marked and so skips
        // itself.
        for (std::uint32_t k = 0; k < size; ++k) {
            const std::uint32_t l = arena[reason + header_words + k];
            const std::uint32_t v = l >> 1;
            if (marks[v]) continue;
            marks[v] = 1;
            analyzed.push_back(v);
            const std::uint32_t lv = vars[v].level;
            if (lv == level) {
                ++open;
            } else {
                clause_buffer.push_back(l);
                if (lv > jump) {
                    // Slot 1 must hold the literal of the highest remaining level, as it will be
                    // watched and has to be unassigned first among the others. At level 7,
                    // literals of levels 2, 5 and 3 leave level 5 in slot 1 and jump = 5.
                    jump = lv;
                    if (clause_buffer.size() > 2) std::swap(clause_buffer[1], clause_buffer.back());
                }
            }
        }
        do uip = trail[--p];
        while (!marks[uip >> 1]);
        // One marked literal of this level is left, and it is the one just found. Otherwise it is
        // resolved away with its reason, which exists because the decision comes first on its
        // level and is reached last.
        if (open == 1) break;
        --open;
        reason = vars[uip >> 1].reason;
    }
    clause_buffer[0] = uip ^ 1u;
    // Bumping happens while these variables are still assigned, before the backjump, so that
    // unassign compares the new stamps and sets queue_search correctly.
    for (std::uint32_t v : analyzed) {
        marks[v] = 0;
        if (v != queue_last) {
            dequeue(v);
            enqueue(v);
        }
    }
    analyzed.clear();
    const std::uint32_t ref = new_learned_clause();
    // Both buffers must be empty before the assign below, which fills them again when the jump
    // goes to the root.
    resolved.clear();
    clause_buffer.clear();
    // If jump is 0 the trail empties completely, because root literals aren't kept on it once
    // decisions start.
    while (!trail.empty() && vars[trail.back() >> 1].level != jump) {
        unassign(trail.back());
        trail.pop_back();
    }
    level = jump;
    propagated = static_cast<std::uint32_t>(trail.size());
    if (ref == none) return;  // arena exhausted: the next decision gives up
    // After the jump the other literals of the learned clause are false, so its first literal is
    // forced. This is what moves the search forward.
    assign(uip ^ 1u, ref);
}

// Finishes a root conflict by setting `inconsistent`, which makes each later solve answer unsat
// until it is reset. With tracking, a conflict (x, y) and the units for not x and not y become an
// empty clause with those three antecedents, the starting point for a core.
void tinysat::derive_empty_clause(std::uint32_t conflict) {
    if (!antecedents) {
        inconsistent = conflict;
        return;
    }
    resolved.push_back(conflict);
    auto visit = [&](std::uint32_t ref) {
        const std::uint32_t size = arena[ref + 1];
        for (std::uint32_t k = 0; k < size; ++k) {
            const std::uint32_t v = arena[ref + header_words + k] >> 1;
            if (marks[v]) continue;
            marks[v] = 1;
            analyzed.push_back(v);
        }
    };
    visit(conflict);
    // The list grows while it is walked, so this follows reasons breadth first until no new
    // variable turns up. Marks keep a reason from being added twice.
    for (std::size_t i = 0; i < analyzed.size(); ++i) {
        const std::uint32_t r = vars[analyzed[i]].reason;
        if (r == none) continue;
        resolved.push_back(r);
        visit(r);
    }
    for (std::uint32_t v : analyzed) marks[v] = 0;
    analyzed.clear();
    const std::uint32_t ref = new_learned_clause();
    if (ref != none) inconsistent = ref;
    // If the arena had no room for the empty clause, the conflict stands in so that the result
    // stays unsat.
    if (inconsistent == none) inconsistent = conflict;
    resolved.clear();
}

// `decide` met a false assumption: marks the failed assumptions and sets
// `failing` to a clause made of their negations (or the one clause that
// already is), none when two assumptions contradict each other.
void tinysat::analyze_failed_assumptions() {
    std::uint32_t first_false = none, root_failed = none, reasonless = none;
    for (std::uint32_t a : assumptions) {
        if (values[a] >= 0) continue;
        if (first_false == none) first_false = a;
        const var_t& x = vars[a >> 1];
        // A root-level failure is preferred, since that assumption fails by itself and its unit
        // reason already explains it.
        if (x.level == 0) {
            root_failed = a;
            break;
        }
        if (reasonless == none && x.reason == none) reasonless = a;
    }
    const std::uint32_t a = root_failed != none ? root_failed : reasonless != none ? reasonless : first_false;
    failed[a] = true;
    if (root_failed != none) {
        failing = vars[a >> 1].reason;
        return;
    }
    // Assumptions are decided before other variables, so a false assumption without a reason was
    // falsified by deciding its opposite, which is an assumption too. Both fail and no clause is
    // involved.
    if (reasonless != none) {
        failed[a ^ 1u] = true;
        return;
    }
    marks[a >> 1] = 1;
    analyzed.push_back(a >> 1);
    clause_buffer.push_back(a ^ 1u);
    for (std::size_t i = 0; i < analyzed.size(); ++i) {
        const std::uint32_t v = analyzed[i];
        const std::uint32_t r = vars[v].reason;
        // Reached a decision, which at this point is an assumption. With a and b assumed and a
        // clause (not a, not b, not c), a failing c marks a, b and c as failed.
        if (r == none) {
            const std::uint32_t t = values[2 * v] > 0 ? 2 * v : 2 * v + 1;
            failed[t] = true;
            clause_buffer.push_back(t ^ 1u);
            continue;
        }
        resolved.push_back(r);
        const std::uint32_t size = arena[r + 1];
        for (std::uint32_t k = 0; k < size; ++k) {
            const std::uint32_t w = arena[r + header_words + k] >> 1;
            if (w == v || marks[w]) continue;
            marks[w] = 1;
            analyzed.push_back(w);
        }
    }
    for (std::uint32_t v : analyzed) marks[v] = 0;
    analyzed.clear();
    // When one clause was used it already says what the negated assumptions would, as in the
    // example above, so no learned clause is added.
    failing = resolved.size() == 1 ? resolved[0] : new_learned_clause();
    resolved.clear();
    clause_buffer.clear();
}

// ---- search -------------------------------------------------------------------------------------

zk::result_status tinysat::decide() {
    // Nothing is pending at the root here, as solve() calls this after full propagation. Emptying
    // the trail keeps root literals out of later backtracking.
    if (level == 0 && !trail.empty()) {
        trail.clear();  // root assignments stay in values
        propagated = 0;
    }
    std::uint32_t decision = none;
    // Assumption number i belongs to level i + 1. One that is already true still takes up a level
    // without a decision, so that level remains a valid index after a backjump.
    while (level < assumptions.size()) {
        const std::uint32_t a = assumptions[level];
        const std::int8_t av = values[a];
        if (av < 0) {
            analyze_failed_assumptions();
            return zk::result_status::unsat;
        }
        if (av == 0) {
            decision = a;
            break;
        }
        ++level;
    }
    // a clause that did not fit the arena is missing from the problem, so a
    // full assignment proves nothing
    if (exhausted) return zk::result_status::error;
    // Checked ahead of the effort limit, so a complete assignment is reported even when the ticks
    // have run out.
    if (decision == none && unassigned == 0) return zk::result_status::sat;
    const std::uint64_t ticks = solver->stats.get(stat_id::tinysat_ticks);
    if (ticks >= ticks_limit) {
        ZK_LOG(level_type::warning, kCat, "kis::tinysat::decide",
               "Tinysat decide: tinysat ticks (%zu) >= ticks limit (%zu). (Result = -1)", static_cast<std::size_t>(ticks),
               static_cast<std::size_t>(ticks_limit));
        return zk::result_status::error;
    }
    if (solver->check_terminate(6)) return zk::result_status::error;
    if (decision == none) {
        std::uint32_t v = queue_search;
        while (values[2 * v] != 0) v = links[v].prev;
        queue_search = v;
        decision = 2 * v + phases[v];
    }
    solver->stats.inc(stat_id::tinysat_decisions);
    ++level;
    assign(decision, none);
    return zk::result_status::unknown;
}

// Alternates propagation with a decision or conflict analysis until a result is known. On sat the
// assignment is left in place for model_value and try_flip, and on unsat the clauses are left for
// extract_core; the next call that resets the status ends both.
zk::result_status tinysat::solve() {
    if (status != 0)
        reset_status();
    else if (level > 0)
        backtrack_to_root();
    statistic_store& st = solver->stats;
    st.inc(stat_id::tinysat_solved);
    zk::result_status r = propagate_units();
    while (r == zk::result_status::unknown) {
        const std::uint32_t conflict = propagate_trail();
        if (conflict == none) {
            r = decide();
        } else if (level > 0) {
            analyze_conflict(conflict);
        } else {
            derive_empty_clause(conflict);
            r = zk::result_status::unsat;
        }
    }
    status = static_cast<std::uint8_t>(r);
    if (r == zk::result_status::sat)
        st.inc(stat_id::tinysat_sat);
    else if (r == zk::result_status::unsat)
        st.inc(stat_id::tinysat_unsat);
    else
        st.inc(stat_id::tinysat_unknown);
    return r;
}

// Returns to status 0 at the root, keeping clauses, learned clauses and root values. Assumptions
// last for one solve and have to be added again.
void tinysat::reset_status() {
    if (level > 0) backtrack_to_root();
    if (!assumptions.empty()) {
        // The failed flags were set on assumptions, so walking this list clears them without
        // touching the whole array.
        for (std::uint32_t a : assumptions) failed[a] = false;
        assumptions.clear();
        failing = none;
    }
    if (status == static_cast<std::uint8_t>(zk::result_status::unsat_core)) {
        // A core flag left behind would make the next extract_core treat the clause as visited and
        // leave it out.
        for (std::uint32_t ref : core) arena[ref + 2] &= ~core_flag;
        core.clear();
    }
    status = 0;
}

// ---- models -------------------------------------------------------------------------------------

std::int8_t tinysat::model_value(std::uint32_t literal) const {
    if (status != static_cast<std::uint8_t>(zk::result_status::sat))
        invalid_api_usage(zk::ring_format("invalid status '%s' (expected '%s')", status_text(status), status_text(10))
                              .c_str());
    const std::uint32_t l = internal_of(literal);
    return l == none ? 0 : values[l];
}

// Flips a variable in the model if each clause stays satisfied, and reports whether it did. Only
// the watches of the true literal t are checked: after a sat answer each watched clause has a true
// watch, so one that doesn't watch t is satisfied without it.
bool tinysat::try_flip(std::uint32_t literal) {
    expect_status(static_cast<std::uint8_t>(zk::result_status::sat));
    const std::uint32_t l = internal_of(literal);
    if (l == none) return false;
    solver->stats.inc(stat_id::tinysat_flip);
    // A root assignment is implied by the clauses (its unit clause is not
    // watched): it never flips.
    if (values[l] == 0 || vars[l >> 1].level == 0) return false;
    const std::uint32_t t = values[l] > 0 ? l : l ^ 1u;
    std::vector<std::uint32_t>& ws = watches[t];
    const std::size_t n = ws.size();
    std::uint64_t ticks = 1 + (4 * static_cast<std::uint64_t>(n)) / 128;
    std::uint32_t* w = ws.data();
    std::size_t i = 0, j = 0;
    bool flipped = true;
    while (i < n) {
        const std::uint32_t ref = w[i++];
        ++ticks;
        std::uint32_t* ls = arena.data() + ref + header_words;
        const std::uint32_t o = t ^ ls[0] ^ ls[1];
        if (values[o] > 0) {
            w[j++] = ref;
            continue;
        }
        const std::uint32_t size = ls[-2];
        std::uint32_t k = 2;
        while (k < size && (values[ls[k]] <= 0 || ls[k] == t)) ++k;  // t twice only after a misuse
        // Another true literal takes over the watch, so this clause no longer depends on t. Such
        // moves stay even if a later clause stops the flip, because the new watch is true either
        // way.
        if (k < size) {
            const std::uint32_t r = ls[k];
            ls[0] = o;
            ls[1] = r;
            ls[k] = t;
            watches[r].push_back(ref);
            continue;
        }
        // Here t is the last true literal of the clause, so the flip is refused and the remaining
        // watches are kept.
        flipped = false;
        w[j++] = ref;
        while (i < n) w[j++] = w[i++];
    }
    ws.resize(j);
    add_ticks(ticks);
    if (flipped) {
        // Trail, level and reason still describe the old sign. Backtracking copes with that
        // because unassign clears both signs.
        values[t] = -1;
        values[t ^ 1u] = 1;
        solver->stats.inc(stat_id::tinysat_flipped);
    }
    return flipped;
}

// ---- cores --------------------------------------------------------------------------------------

std::uint32_t tinysat::extract_core(std::uint64_t* learned_count) {
    expect_status(static_cast<std::uint8_t>(zk::result_status::unsat));
    if (!antecedents) invalid_api_usage("antecedents not tracked");
    const std::uint32_t root = inconsistent != none ? inconsistent : failing;
    std::uint32_t originals = 0;
    std::uint64_t learneds = 0;
    if (root != none) {
        resolved.clear();
        resolved.push_back(root);
        while (!resolved.empty()) {
            const std::uint32_t r = resolved.back();
            resolved.pop_back();
            // The marker means that the antecedents of the clause below it are finished. Adding
            // the clause now puts it in `core` after everything it was derived from, an order that
            // visit_core_clauses passes on.
            if (r == none) {
                const std::uint32_t c = resolved.back();
                resolved.pop_back();
                core.push_back(c);
                arena[c + 2] |= core_flag;
                if (arena[c + 2] & learned_flag)
                    ++learneds;
                else
                    ++originals;
                continue;
            }
            const std::uint32_t flags = arena[r + 2];
            // A clause can be pushed by several parents before it is done; the later copies are
            // dropped here.
            if (flags & core_flag) continue;
            resolved.push_back(r);
            resolved.push_back(none);
            // An original clause has no antecedents, and its first word is an id, so it must not
            // be read as a count.
            if (!(flags & learned_flag)) continue;
            const std::uint32_t count = arena[r];
            const std::uint32_t* ante = arena.data() + r + header_words + arena[r + 1];
            for (std::uint32_t k = 0; k < count; ++k)
                if (!(arena[ante[k] + 2] & core_flag)) resolved.push_back(ante[k]);
        }
    }
    if (learned_count != nullptr) *learned_count = learneds;
    status = static_cast<std::uint8_t>(zk::result_status::unsat_core);
    return originals;
}

void tinysat::visit_core_ids(definition_extractor& extractor) {
    expect_status(static_cast<std::uint8_t>(zk::result_status::unsat_core));
    // Walks the arena rather than `core`, so ids are reported in the order the clauses were added.
    for (std::uint64_t r = 0; r < original_end; r += clause_words(static_cast<std::uint32_t>(r))) {
        const std::uint32_t flags = arena[r + 2];
        if ((flags & core_flag) && !(flags & learned_flag)) extractor.add_core_id(arena[r]);
    }
}

void tinysat::visit_core_clauses(i_lemma_extractor& extractor) {
    expect_status(static_cast<std::uint8_t>(zk::result_status::unsat_core));
    for (std::uint32_t ref : core) {
        const std::uint32_t size = arena[ref + 1];
        export_buffer.clear();
        for (std::uint32_t k = 0; k < size; ++k) {
            const std::uint32_t l = arena[ref + header_words + k];
            // Translates back to the caller's numbering and keeps the sign. The buffer is reused
            // for each clause, so the pointer handed over holds its contents only during the call.
            export_buffer.push_back(2 * export_map[l >> 1] + (l & 1u));
        }
        extractor.on_lemma((arena[ref + 2] & learned_flag) != 0, size, export_buffer.data());
        export_buffer.clear();
    }
}

// Keeps just the original core clauses and forgets everything learned, so a following solve can
// look for a smaller core. References change as clauses move, so watches, units and the assignment
// are dropped first and rebuilt from the clauses.
void tinysat::reduce_to_core() {
    expect_status(static_cast<std::uint8_t>(zk::result_status::unsat_core));
    trail.clear();
    unassigned = static_cast<std::int32_t>(lits / 2);
    level = 0;
    propagated = 0;
    queue_search = queue_last;
    std::fill(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(lits), 0);
    for (std::uint64_t l = 0; l < lits; ++l) watches[l].clear();
    // A learned or non-empty clause in `inconsistent` is a derived result and goes away with the
    // learned clauses. An original empty clause stays inconsistent, and its reference is updated
    // below.
    if (inconsistent != none && ((arena[inconsistent + 2] & learned_flag) || arena[inconsistent + 1] != 0))
        inconsistent = none;
    units.clear();
    std::uint64_t out = 0;
    for (std::uint64_t r = 0; r < original_end;) {
        const std::uint64_t words = clause_words(static_cast<std::uint32_t>(r));
        const std::uint32_t flags = arena[r + 2];
        if ((flags & learned_flag) || !(flags & core_flag)) {
            r += words;
            continue;
        }
        // The target lies before the source, so a forward copy is right even when the two ranges
        // overlap.
        if (out != r) std::copy(arena.begin() + static_cast<std::ptrdiff_t>(r),
                                arena.begin() + static_cast<std::ptrdiff_t>(r + words),
                                arena.begin() + static_cast<std::ptrdiff_t>(out));
        // The flag must go, or the next extract_core would skip this clause.
        arena[out + 2] &= ~core_flag;
        const std::uint32_t ref = static_cast<std::uint32_t>(out);
        if (arena[out + 1] == 0) {
            if (inconsistent == r) inconsistent = ref;
        } else {
            connect_clause(ref);
        }
        out += words;
        r += words;
    }
    arena.resize(out);
    original_end = out;
    core.clear();
    learned = false;
    failing = none;
    status = 0;
}

// ---- shuffling and clearing ---------------------------------------------------------------------

void tinysat::shuffle_queue() {
    const std::uint32_t n = static_cast<std::uint32_t>(lits / 2);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t v = random_below(n);
        dequeue(v);
        enqueue(v);
    }
    queue_search = queue_last;
}

void tinysat::shuffle() {
    expect_status(0);
    shuffle_queue();
    auto mix = [&](std::vector<std::uint32_t>& list) {
        for (std::size_t j = 1; j < list.size(); ++j)
            std::swap(list[j], list[random_below(static_cast<std::uint32_t>(j))]);
    };
    // Watch and unit order affects only which clause is met first, and no positions are stored
    // elsewhere, so both can be permuted freely.
    for (std::uint64_t l = 0; l < lits; ++l) mix(watches[l]);
    mix(units);
}

// Empties the solver for reuse but keeps its allocated room. The used part of each array is reset
// by hand because enlarge() initializes only newly added room.
void tinysat::clear() {
    assumptions.clear();
    core.clear();
    clause_buffer.clear();
    arena.clear();
    trail.clear();
    units.clear();
    resolved.clear();
    analyzed.clear();
    for (std::uint64_t l = 0; l < lits; ++l) watches[l].clear();
    // Undoing just the entries that were used is cheaper than wiping the whole map. It must come
    // before export_map is cleared.
    for (std::uint32_t ev : export_map) import_map[ev] = 0;
    export_map.clear();
    // Taken before lits is set to zero, as it bounds the ranges filled below.
    const auto n = static_cast<std::ptrdiff_t>(lits);
    std::fill(phases.begin(), phases.end(), 0);  // callers may set phases for all the room
    std::fill(failed.begin(), failed.begin() + n, false);
    std::fill(vars.begin(), vars.begin() + n / 2, var_t{0, none});
    std::fill(values.begin(), values.begin() + n, 0);
    status = 0;
    antecedents = false;
    learned = false;
    exhausted = false;
    level = 0;
    propagated = 0;
    unassigned = 0;
    lits = 0;
    external_vars = 0;
    original_end = 0;
    queue_stamp = 0;
    queue_first = queue_last = queue_search = none;
    inconsistent = failing = none;
    ticks_limit = ~0ull;
    // Each clear takes the next seed, so successive uses of the solver start from different
    // generator states.
    generator = seed_count++;
}

}  // namespace kis
