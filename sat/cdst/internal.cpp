// InternalState: construction, variable tables, clause store, score heap,
// assumptions and the solve driver.
#include "sat/cdst/internal.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "framework/app/manager_holder.h"
#include "framework/logs/log.h"
#include "framework/platform/system_info.h"
#include "framework/text/ring_format.h"
#include "framework/util/time_utils.h"
#include "sat/cdst/external.h"
#include "sat/cdst/iterators.h"
#include "sat/cdst/proof/proof.h"
#include "sat/cdst/proof/proof_hook.h"

namespace cdst {

using zk::logs::category_type;
using zk::logs::level_type;

// ------------------------------------------------------------- clause text

const char* Clause::to_string() const {
    // Appending stops once the text reaches 2042 characters, but the last literal may overshoot,
    // so the text is trimmed again below. The string is local and dies on return, so the caller
    // gets the pointer that ring_format hands back.
    std::string text;
    char buf[64];
    if (redundant()) {
        std::snprintf(buf, sizeof buf, "glue <%d> redundant", int(glue));
        text += buf;
    }
    std::snprintf(buf, sizeof buf, " [ci=%zd] {size=%d}: ", std::size_t(id), int(size));
    text += buf;
    if (moved()) {
        text += " __ (moved)";
    } else {
        for (std::uint32_t k = 0; k < size && text.size() < 2042; k++) {
            std::snprintf(buf, sizeof buf, "%d ", lits()[k]);
            text += buf;
        }
    }
    if (text.size() > 2042) text.resize(2042);
    return zk::ring_format("%s", text).text;
}

// ------------------------------------------------------------- construction

InternalState::InternalState(const options& o) : opts(o), search_time_limit(o.search_time_limit) {
    // All three time points start equal, so print_resource_usage reports a solving time of zero
    // when no solve has run yet.
    created_ = solve_start_ = solve_stop_ = clock::now();
    // Entry 0 of control stands for the root level and stays there for good: the walk, for
    // example, returns to the root by shrinking control to one entry. Entry 0 of i2e is a filler,
    // because variables are numbered from 1.
    control.push_back(Level{0, 0, 0, INT_MAX});
    i2e.push_back(0);
    // Although no variable exists yet, this call gets past the early return in reserve_vars
    // because vsize is still 0. It allocates the tables with capacity 1 and makes vals a valid
    // pointer.
    reserve_vars(0);
    profiles.enabled = opts.profile_status;
    if (zk::holder_ptr h = zk::global_manager_holder())
        h->get_log_manager().set_debug_depth(category_type::cdst, int(opts.verbose_level));
}

InternalState::~InternalState() = default;

// Only the current set is given its windows. The saved set stays unconfigured until swap_averages
// brings it in for the first time and calls this method after the exchange.
void InternalState::init_averages() {
    mode_averages& a = averages.current;
    a.jump.set_window(opts.ema_jump);
    a.level.set_window(opts.ema_level);
    a.size.set_window(opts.ema_size);
    a.glue_slow.set_window(opts.ema_glue_slow);
    a.glue_fast.set_window(opts.ema_glue_fast);
    a.trail_slow.set_window(opts.ema_trail_slow);
    a.trail_fast.set_window(opts.ema_trail_fast);
}

// The mode entered first keeps its history; the other starts fresh at the
// first change and afterwards the two sets alternate.
void InternalState::swap_averages() {
    // The counter is tested before it is raised: at 0 the set just swapped in has never been used
    // and gets its windows, while from 1 on it carries the history of its own mode and must not be
    // initialised again.
    std::swap(averages.current, averages.saved);
    if (!averages.swapped) init_averages();
    averages.swapped++;
}

// Makes room for variables up to new_max and registers the new ones in the decision queue and the
// score heap. Capacity and max_var are separate: the tables grow by a factor of about 1.4, so many
// calls only raise max_var and touch no memory.
void InternalState::reserve_vars(int new_max) {
    if (new_max <= max_var && vsize > 0) return;
    if (level() > 0) backtrack(0);
    // Variables index the tables directly, so vsize must be strictly greater than the largest
    // variable. From capacity 1 with new_max 5, the steps are 1, 2, 3, 4, 6: rounding 1.4 gives 1
    // again, and the cap + 1 fallback is what keeps the loop moving.
    if (std::size_t(new_max) >= vsize) {
        std::size_t cap = vsize == 0 ? std::size_t(new_max) + 1 : std::size_t(double(vsize) * 1.4);
        while (cap <= std::size_t(new_max)) {
            const std::size_t next = std::size_t(std::llround(double(cap) * 1.4));
            cap = next > cap ? next : cap + 1;
        }
        if (cap <= std::size_t(new_max)) cap = std::size_t(new_max) + 1;
        // vals is indexed by signed literal around a centre at cap, so literal v sits at cap + v
        // and -v at cap - v. Growing moves the centre, so a plain resize would leave the old
        // values at wrong places; they are copied one by one for both signs.
        std::vector<std::int8_t> nv(2 * cap, 0);
        for (int v = 1; v <= max_var; v++) {
            nv[cap + v] = vals[v];
            nv[cap - v] = vals[-v];
        }
        vals_mem.swap(nv);
        vals = vals_mem.data() + cap;
        vtab.resize(cap, Var{0, 0, k_no_reason});
        watches.resize(2 * cap);
        unit_ids.resize(2 * cap, 0);
        // saved_phases starts at 1 or -1 and so can always give a direction. The other phase
        // tables start at 0, which means no preference and lets the choice fall through to the
        // next table, as in walk_round.
        const std::int8_t init = opts.phase_use ? 1 : -1;
        saved_phases.resize(cap, init);
        target_phases.resize(cap, 0);
        best_phases.resize(cap, 0);
        forced_phases.resize(cap, 0);
        minimum_phases.resize(cap, 0);
        previous_phases.resize(cap, 0);
        flags.resize(cap, 0);
        status.resize(cap, 0);
        amarks.resize(cap, 0);
        frozen_counts.resize(cap, 0);
        marks.resize(cap, 0);
        subsume_cand.resize(cap, 1);
        ternary_cand.resize(cap, 1);
        scores.resize(cap, 0.0);
        qprev.resize(cap, 0);
        qnext.resize(cap, 0);
        stamps.resize(cap, 0);
        level_stamps.resize(cap + 1, 0);
        vsize = cap;
    }
    if (new_max <= max_var) return;
    // The old bound is needed after max_var changes, since exactly the variables old + 1 to
    // new_max are new. The tables are already large enough here, which both the queue and the heap
    // rely on.
    const int old = max_var;
    max_var = new_max;
    enqueue_new_variables(old, new_max);
    for (int v = old + 1; v <= new_max; v++) heap.push(v);
}

// Stamps increase from the front of the queue to its end in both branches. Normally a new variable
// goes last with the highest stamp and becomes the place where the search for an unassigned
// variable begins.
void InternalState::enqueue_new_variables(int old_max, int new_max) {
    for (int v = old_max + 1; v <= new_max; v++) {
        if (opts.reverse) {
            // In reverse order a new variable goes to the front with a stamp one below the present
            // first, which must be read before queue_prepend changes queue_first. The unassigned
            // pointer is set only if the queue had none, since variables nearer the end come
            // first.
            stamps[v] = queue_first ? stamps[queue_first] - 1 : 0;
            queue_prepend(v);
            if (!queue_unassigned) {
                queue_unassigned = queue_last;
                queue_stamp = stamps[queue_last];
            }
        } else {
            queue_append(v);
            stamps[v] = ++bumped;
            queue_unassigned = v;
            queue_stamp = stamps[v];
        }
    }
}

// ------------------------------------------------------------- clause store

void InternalState::improve_glue(Clause* c, unsigned new_glue) {
    // Glue can only fall here. A clause already marked keep needs no promotion, so its glue is
    // left as it is.
    if (c->keep() || c->hyper() || new_glue >= c->glue) return;
    // The second test fires only on crossing the tier 2 limit. With limits 2 and 6, a fall from 8
    // to 5 sets used to 2, from 5 to 4 only records the glue, and from 4 to 2 sets keep. A fall
    // from 8 straight to 2 counts as tier 1 alone.
    if (new_glue <= unsigned(opts.reduce_tier1_glue)) {
        c->set_keep(true);
        stats.promoted_tier1++;
    } else if (c->glue > unsigned(opts.reduce_tier2_glue) && new_glue <= unsigned(opts.reduce_tier2_glue)) {
        c->used = 2;
        stats.promoted_tier2++;
    }
    stats.glue_improved++;
    // Stored last, because the crossing test above compares against the old glue.
    c->glue = new_glue;
}

// Appends the clause to the arena, numbers it and counts it, but attaches no watches: the caller
// has to call watch_clause for it to take part in propagation.
cref InternalState::new_clause(const std::vector<int>& lits, bool redundant, unsigned glue) {
    const std::uint32_t n = std::uint32_t(lits.size());
    const std::size_t at = arena.size();
    // Growing the arena may move it, so a Clause pointer taken before this call must not be used
    // afterwards. A cref is an offset into the arena and stays valid.
    arena.resize(at + k_header_words + n);
    Clause* c = cl(cref(at));
    c->id = ++clause_id;
    c->flags1 = 0;
    c->used = 0;
    c->pad = 0;
    // The glue can't exceed the number of literals, so a larger argument is cut to the clause
    // size. Original clauses pass 0.
    c->glue = std::min<unsigned>(glue, n);
    c->size = n;
    c->pos = 2;
    // Irredundant clauses always carry the keep flag; redundant ones only when their glue is
    // within tier 1, the same limit at which improve_glue would promote them later.
    const bool keep = !redundant || c->glue <= unsigned(opts.reduce_tier1_glue);
    c->flags2 = std::uint8_t((keep ? Clause::k_keep : 0) | (redundant ? Clause::k_redundant : 0));
    std::copy(lits.begin(), lits.end(), c->lits());
    // This has to follow the copying of flags, glue and literals, since both calls look at the
    // finished clause.
    if (likely_to_stay(c)) mark_subsume_candidates(c);
    clauses.push_back(cref(at));
    stats.clauses_current++;
    stats.clauses_added++;
    if (redundant) {
        stats.redundant_current++;
        stats.redundant_added++;
    } else {
        stats.irredundant_current++;
        stats.irredundant_added++;
        stats.irredundant_literals += n;
    }
    return cref(at);
}

// The clause needs at least two literals, and the first two are the watched ones. Each entry
// carries the other watched literal as its blocking literal, so a true blocker can settle a visit
// without reading the clause.
void InternalState::watch_clause(cref r) {
    Clause* c = cl(r);
    const int* l = c->lits();
    // The top bit of the reference marks a binary clause, so arena offsets must stay below 2^31.
    // The walk's one_watch uses the same encoding.
    const std::uint32_t ref = r | (c->size == 2 ? 0x80000000u : 0);
    watches[vlit(l[0])].push_back(Watch{l[1], ref});
    watches[vlit(l[1])].push_back(Watch{l[0], ref});
}

// Translates a clause to external numbering and passes it to the proof: kind 0 is an original
// clause, 1 a derived one, anything else a deletion. With i2e[3] = 7, literal -3 goes out as -7.
// The callers test proof first, as it is used here unchecked.
void InternalState::emit(int kind, std::int32_t id, const int* lits, std::size_t n) {
    raw_clause rc;
    rc.id = id;
    for (std::size_t k = 0; k < n; k++) {
        const int e = i2e[std::size_t(std::abs(lits[k]))];
        rc.lits.push_back(lits[k] < 0 ? -e : e);
    }
    if (kind == 0) proof->add_original_clause(rc);
    else if (kind == 1) proof->add_derived_clause(rc);
    else proof->delete_clause(rc);
}

void InternalState::mark_garbage(cref r) {
    Clause* c = cl(r);
    // Without this return, marking a clause twice would lower the counters twice and send its
    // deletion to the proof again.
    if (c->garbage()) return;
    // A binary clause keeps propagating until it is collected, so it may
    // still become a reason: its deletion goes out when the collector frees it.
    if (proof && c->size != 2) emit(2, c->id, c->lits(), c->size);
    stats.clauses_current--;
    if (c->redundant()) {
        stats.redundant_current--;
    } else {
        stats.irredundant_current--;
        stats.irredundant_literals -= c->size;
    }
    stats.garbage_clauses++;
    stats.garbage_bytes += std::int64_t(clause_bytes(c->size));
    stats.garbage_literals += c->size;
    // The flag only marks the clause; its literals stay in the arena and can still be read through
    // r, as the call for irredundant clauses below does.
    c->set_garbage();
    c->used = 0;
    if (!c->redundant()) note_removed_irredundant(r);
}

void InternalState::add_input_literal(int ilit) {
    // Literals gather in original until a 0 closes the clause. A 0 with nothing before it adds the
    // empty clause, which makes the formula unsatisfiable.
    if (ilit) {
        original.push_back(ilit);
        return;
    }
    std::int32_t id;
    // With three clauses announced, the first three get the ids 1, 2 and 3, and a fourth takes the
    // next value of clause_id.
    if (original_numbered < original_announced) id = ++original_numbered;
    else id = last_clause_id = ++clause_id;  // beyond the announced count: next free id
    // Raises the counter to the id just given if it lags behind, so that the next ++clause_id
    // can't hand out the same id again.
    if (id > clause_id) clause_id = id;
    add_original_clause(id);
    original.clear();
}

// Simplifies the clause in original against the root assignment and stores what is left: nothing
// makes the formula unsatisfiable, one literal becomes a root unit, and two or more become a
// watched clause. Satisfied and tautological clauses are dropped, but the proof still sees them
// added and deleted.
void InternalState::add_original_clause(std::int32_t id) {
    // Literals are dropped below for being false, which is permanent only for root values, so all
    // deeper assignments have to go first.
    if (level() > 0) backtrack(0);
    bool skip = unsat;
    clause_buf.clear();
    if (!skip) {
        for (int lit : original) {
            const int v = std::abs(lit);
            const std::int8_t s = lit < 0 ? -1 : 1;
            // marks holds the sign already seen for each variable: the same sign again is a
            // duplicate and is skipped, the opposite sign makes the clause a tautology. With 4
            // false at the root, the input 1 4 1 -2 leaves 1 -2 in clause_buf.
            if (marks[v] == s) continue;
            if (marks[v] == -s) {
                skip = true;
                break;
            }
            marks[v] = s;
            const int val = vals[lit];
            if (val > 0) {
                skip = true;
                break;
            }
            if (val == 0) clause_buf.push_back(lit);
            else if (lrat_proof) lrat_chain.push_back(unsigned(unit_ids[vlit(-lit)]));  // root-false: dropped
        }
        // Runs after an early break as well; a mark left behind would make a later clause look as
        // if it held a duplicate or a tautology.
        for (int lit : original) marks[std::abs(lit)] = 0;
    }
    if (proof) {
        emit(0, id, original.data(), original.size());
        if (skip) emit(2, id, original.data(), original.size());
    }
    // Duplicates count as shortening too. In that case no unit was needed and the chain of the new
    // clause is just the id of the original.
    const bool shortened = !skip && clause_buf.size() < original.size();
    if (shortened) {
        // the shortened clause is a new clause, with or without a proof
        const std::int32_t nid = ++clause_id;
        if (proof) {
            if (lrat_proof) {
                // the units of the dropped literals, then the clause as given
                if (std::find(lrat_chain.begin(), lrat_chain.end(), 0u) != lrat_chain.end()) lrat_chain.clear();
                else lrat_chain.push_back(unsigned(id));
            }
            // The shortened clause is derived while the original is still in the proof; only then
            // is the original deleted, because the derivation depends on it.
            emit(1, nid, clause_buf.data(), clause_buf.size());
            emit(2, id, original.data(), original.size());
        }
        id = nid;
    }
    // Cleared in every case, since the loop may have collected unit ids before it found the clause
    // satisfied. A leftover chain would be taken for that of the next derived clause.
    lrat_chain.clear();
    if (!skip) {
        // If literals were dropped to get here, the empty clause has already gone to the proof as
        // the shortened clause, so setting the flag is enough.
        if (clause_buf.empty()) {
            if (!original.empty()) stats.original_units++;  // falsified at the root
            unsat = true;
        } else if (clause_buf.size() == 1) {
            stats.original_units++;
            assign_root_unit(id, clause_buf[0]);
        } else {
            // new_clause draws a fresh id, but this clause already has one that the proof knows.
            // With id 5 and the counter at 5, new_clause takes 6; the counter then goes back to 5
            // and the clause gets id 5, so no number is lost.
            const std::int32_t saved = clause_id;
            cref r = new_clause(clause_buf, false, 0);
            clause_id = saved;
            cl(r)->id = id;
            watch_clause(r);
        }
    }
    // the shortened clause, under its new id, once it is in place
    if (shortened) check_learned_against_solution(clause_buf.data(), clause_buf.size(), id);
    clause_buf.clear();
}

void InternalState::mark_fixed(int lit) {
    const int v = std::abs(lit);
    // The test keeps stats.fixed a count of distinct variables even if a literal is reported
    // twice. walk_round compares that count with the one at the last collection to decide whether
    // to collect garbage.
    if (status[v] != 2) {
        set_status(v, var_status::fixed);
        stats.fixed++;
    }
}

// The literal must be unassigned and the solver at the root. Its clause id is stored in unit_ids,
// where later chains look up why the literal holds.
void InternalState::assign_root_unit(std::int32_t id, int lit) {
    const int v = std::abs(lit);
    // The trail position is taken before the push, so it is the index the literal is about to get.
    // The variable has no reason clause: the id in unit_ids takes that place.
    vtab[v] = Var{0, std::int32_t(trail.size()), k_no_reason};
    vals[lit] = 1;
    vals[-lit] = -1;
    trail.push_back(lit);
    unit_ids[vlit(lit)] = id;
    mark_fixed(lit);
    // Propagating at once means a contradiction caused by this unit is found here, and the caller
    // sees it as unsat.
    if (!propagate()) learn_empty_clause();
}

void InternalState::check_learned_clause_on_solution(const int* lits, std::size_t n, std::int32_t id) {
    external->check_solution_on_learned_clause(lits, n, id);
}

void InternalState::check_shrunken_clause_on_solution(cref r) {
    external->check_solution_on_shrunken_clause(cl(r));
}

void InternalState::learn_empty_clause() {
    ZK_LOG(level_type::info, category_type::cdst, "cdst::InternalState::learn_empty_clause",
           "Learned empty clause (count = %zd)", clauses.size());
    if (checking_solution()) external->check_no_solution_after_learning_empty_clause();
    // A chain prepared by the caller has priority. Otherwise one is built from the conflict
    // clause, which must happen before conflict is reset below.
    if (lrat_proof && lrat_chain.empty() && conflict != k_no_reason) chain_root_conflict(conflict);
    // The id advances with or without a proof, so clause numbering does not depend on whether one
    // is written.
    ++clause_id;
    if (proof) emit(1, clause_id, nullptr, 0);
    lrat_chain.clear();
    unsat = true;
    conflict = k_no_reason;
}

// Records the unit's id, proof step and fixed status, but does not assign the literal or put it on
// the trail.
void InternalState::learn_unit_clause(int lit) {
    if (checking_solution()) external->check_solution_on_learned_unit_clause(lit);
    if (lrat_proof && lrat_chain.empty()) {
        // the given reason first; a deleted one sends us to the watches
        if (unit_reason == k_no_reason || !chain_root_unit(lit, unit_reason)) {
            const cref r = find_root_reason(lit);
            if (r != k_no_reason) chain_root_unit(lit, r);
        }
    }
    // The reason serves one call only; if it stayed, the next unit would be explained by the wrong
    // clause. When neither attempt above succeeds, the unit goes to the proof with an empty chain.
    unit_reason = k_no_reason;
    unit_ids[vlit(lit)] = ++clause_id;
    if (proof) emit(1, clause_id, &lit, 1);
    lrat_chain.clear();
    mark_fixed(lit);
}

// ------------------------------------------------------- chains of root units

cref InternalState::find_root_reason(int lit) {
    // Looks through the clauses watched by lit for one still in the proof whose other literals are
    // all false at the root. In a binary clause the blocking literal is the whole rest of the
    // clause, so checking it is enough.
    for (const Watch& w : watches[vlit(lit)]) {
        const cref r = w.clause();
        const Clause* c = cl(r);
        if (!c->in_proof()) continue;
        if (w.binary()) {
            if (fixed_value(w.blit) < 0) return r;
            continue;
        }
        bool unit = true;
        for (std::uint32_t k = 0; k < c->size && unit; k++) {
            const int l = c->lits()[k];
            if (l != lit && fixed_value(l) >= 0) unit = false;
        }
        if (unit) return r;
    }
    return k_no_reason;
}

// Builds the chain that proves lit from clause r: first the units that falsify its other literals,
// then the clause itself, so that each step can be checked by unit propagation. For clause 9 = (5
// -2 3), with unit 2 under id 4 and unit -3 under id 6, the chain for 5 is 4 6 9.
bool InternalState::chain_root_unit(int lit, cref r) {
    const Clause* c = cl(r);
    lrat_chain.clear();
    bool found = false;
    for (std::uint32_t k = 0; k < c->size; k++) {
        const int l = c->lits()[k];
        if (l == lit) {
            found = true;
            continue;
        }
        // An id of 0 covers two cases, a literal that is not false at the root and a false one
        // whose unit has no recorded id. Either way the chain would have a gap, so it is given up
        // and left empty.
        const std::int32_t id = fixed_value(l) < 0 ? unit_ids[vlit(-l)] : 0;
        if (!id) {
            lrat_chain.clear();
            return false;
        }
        lrat_chain.push_back(unsigned(id));
    }
    if (!found || !c->in_proof()) {
        lrat_chain.clear();
        return false;
    }
    lrat_chain.push_back(unsigned(c->id));
    return true;
}

bool InternalState::chain_root_conflict(cref r) {
    const Clause* c = cl(r);
    lrat_chain.clear();
    // chain_root_literals passes over literals that are not false, so the size comparison is what
    // proves that the whole clause is falsified at the root.
    if (!c->in_proof() || !chain_root_literals(c->lits(), c->size) || lrat_chain.size() != c->size) {
        lrat_chain.clear();
        return false;
    }
    lrat_chain.push_back(unsigned(c->id));
    return true;
}

// Appends to the chain without clearing it first, so callers must start from the state they want.
// On a missing id, however, it empties the whole chain, including what was there before.
bool InternalState::chain_root_literals(const int* lits, std::size_t n) {
    for (std::size_t k = 0; k < n; k++) {
        const int l = lits[k];
        if (fixed_value(l) >= 0) continue;
        const std::int32_t id = unit_ids[vlit(-l)];
        if (!id) {
            lrat_chain.clear();
            return false;
        }
        lrat_chain.push_back(unsigned(id));
    }
    return true;
}

// Builds the chain for the resolvent of two clauses: the units of the literals false at the root,
// then the ids of first and second in that order.
bool InternalState::chain_resolution(cref first, cref second) {
    lrat_chain.clear();
    bool ok = true;
    for (cref r : {first, second}) {
        const Clause* c = cl(r);
        for (std::uint32_t k = 0; k < c->size && ok; k++) {
            const int l = c->lits()[k];
            const std::size_t v = std::size_t(std::abs(l));
            // The chained flag keeps a variable that occurs in both clauses from adding its unit
            // twice. chained_vars remembers what was flagged for the cleanup.
            if (fixed_value(l) >= 0 || (flags[v] & var_flag::chained)) continue;
            flags[v] |= var_flag::chained;
            chained_vars.push_back(int(v));
            const std::int32_t id = unit_ids[vlit(-l)];
            if (id) lrat_chain.push_back(unsigned(id));
            else ok = false;
        }
    }
    // Comes before the test of ok, so that a failed attempt leaves no flags behind to disturb the
    // next chain.
    clear_chain_marks();
    if (!ok) {
        lrat_chain.clear();
        return false;
    }
    lrat_chain.push_back(unsigned(cl(first)->id));
    lrat_chain.push_back(unsigned(cl(second)->id));
    return true;
}

// Expects the chain that proves lit to be in lrat_chain already, and leaves the chain empty on
// every path.
void InternalState::learn_root_unit_chained(int lit) {
    if (unsat || vals[lit] > 0) {
        lrat_chain.clear();
        return;
    }
    if (vals[lit] < 0 && !lrat_chain.empty()) {
        // lit false at the root: its unit and the chain of lit refute
        const std::int32_t id = unit_ids[vlit(-lit)];
        // The unit of -lit goes to the front because the checker needs it first: with -lit known,
        // the chain that would have proved lit ends in a conflict. Without its id the chain is
        // useless and is dropped.
        if (id) lrat_chain.insert(lrat_chain.begin(), unsigned(id));
        else lrat_chain.clear();
    }
    learn_root_unit(lit);
    lrat_chain.clear();
}

// ---------------------------------------------------------------- assumptions

void InternalState::assume(int ilit) {
    // Bit 1 records the positive and bit 2 the negative literal, so both polarities of a variable
    // may be assumed together. A repeated assumption returns early, which keeps one freeze per
    // list entry to match the one melt in reset_assumptions.
    const int v = std::abs(ilit);
    const std::uint8_t bit = ilit > 0 ? 1 : 2;
    if (amarks[v] & bit) return;
    amarks[v] |= bit;
    assumptions.push_back(ilit);
    freeze(v);
}

void InternalState::reset_assumptions() {
    for (int a : assumptions) {
        amarks[std::abs(a)] &= std::uint8_t(~(assume_mark::assumed_bit(a) | assume_mark::failed_bit(a)));
        melt(std::abs(a));
    }
    assumptions.clear();
    // Once the assumptions are gone there is nothing to analyse, so failed must not start an
    // analysis and simply answers from the cleared bits.
    failed_analyzed = true;
}

// The analysis is put off until someone first asks. It reads reasons and levels from the trail, so
// the trail must not change between the end of the solve and that first question.
bool InternalState::failed(int ilit) {
    if (!failed_analyzed) {
        analyze_failing_assumptions();
        failed_analyzed = true;
    }
    const int v = std::abs(ilit);
    return amarks[v] & assume_mark::failed_bit(ilit);
}

// Marks the assumptions that take part in falsifying the first false
// assumption. Pre: the search answered 20 under assumptions with the trail
// still holding the refutation (or the empty clause was derived: none fail).
// Marks the failed assumptions. The assumption analysed is one false at the
// root if any (it fails alone), else one whose negation was itself assumed
// and decided (both fail), else the false one on the lowest level (the
// earlier on ties): it fails with every decision its implication graph
// reaches, and the negations of those literals form an implied clause.
void InternalState::analyze_failing_assumptions() {
    profile_scope timing(pm_analyze, profiles);
    // Masking with assumed wipes failed bits from an earlier analysis and keeps which polarities
    // were assumed.
    for (int a : assumptions) amarks[std::abs(a)] &= assume_mark::assumed;
    if (unsat) return;
    auto is_decision = [&](int lit) {
        const cref r = vtab[std::size_t(std::abs(lit))].reason;
        return r == k_decision || r == k_no_reason;
    };
    int failed_unit = 0, clashing = 0, first_failed = 0, failed_level = 0;
    for (int a : assumptions) {
        if (vals[a] >= 0) continue;
        const int lvl = vtab[std::size_t(std::abs(a))].level;
        // A root-level failure beats everything found so far, so the loop can stop. A clash does
        // not end it, since a later assumption may still turn out false at the root.
        if (lvl == 0) {
            failed_unit = a;
            break;
        }
        if (clashing) continue;
        if (is_decision(a)) clashing = a;
        else if (!first_failed || lvl < failed_level) first_failed = a, failed_level = lvl;
    }
    const int chosen = failed_unit ? failed_unit : clashing ? clashing : first_failed;
    // No assumption is false, so none is marked as failed.
    if (!chosen) return;
    auto mark_failed = [&](int a) { amarks[std::size_t(std::abs(a))] |= assume_mark::failed_bit(a); };
    mark_failed(chosen);
    if (failed_unit) return;
    if (clashing) {
        mark_failed(-chosen);
        return;
    }
    // the implication graph of -chosen, breadth first over the true literals
    std::vector<int>& queue = analyzed;
    // Suppose 1, 2 and 3 are assumed and the clause (-1 -2 -3) forces -3 after 1 and 2 are
    // decided. The chosen assumption is 3, the walk from -3 reaches the decisions 1 and 2, and
    // core ends as (-3 -1 -2), with all three marked failed.
    std::vector<int> core{-chosen};
    flags[std::size_t(std::abs(chosen))] |= var_flag::seen;
    queue.push_back(-chosen);
    // The queue grows inside the loop, so it is walked by index and the literal is copied out; an
    // iterator or reference could be left dangling by a push.
    for (std::size_t i = 0; i < queue.size(); i++) {
        const int d = queue[i];
        const Var& x = vtab[std::size_t(std::abs(d))];
        // Root literals hold without any assumption, so they add nothing to the core and are not
        // followed further.
        if (x.level == 0) continue;
        if (x.reason == k_decision || x.reason == k_no_reason) {
            core.push_back(-d);
            mark_failed(d);
            continue;
        }
        const Clause* c = cl(x.reason);
        for (std::uint32_t k = 0; k < c->size; k++) {
            const int l = c->lits()[k];
            const std::size_t u = std::size_t(std::abs(l));
            // This also skips the literal the clause implied, whose variable was marked when it
            // entered the queue. The remaining literals of a reason are false, so their negations
            // are the true literals to follow.
            if (flags[u] & var_flag::seen) continue;
            flags[u] |= var_flag::seen;
            queue.push_back(-l);
        }
    }
    // The queue doubles as the list of marked variables. Both the flags and the buffer are shared
    // with other code, so they are returned clean.
    for (int l : queue) flags[std::size_t(std::abs(l))] &= std::uint8_t(~var_flag::seen);
    queue.clear();
    check_learned_against_solution(core.data(), core.size());
    if (proof) {
        // the clause of the negated failed assumptions, derived and dropped at once;
        // its chain: the reasons from the decisions to the false assumption
        const cref r = vtab[std::size_t(std::abs(chosen))].reason;
        if (lrat_proof && r != k_decision && r != k_no_reason) {
            lrat_chain.clear();
            mark_chain_kept(core.data(), core.size());
            chain_implied_by(r);
            clear_chain_marks();
        }
        const std::int32_t id = ++clause_id;
        emit(1, id, core.data(), core.size());
        emit(2, id, core.data(), core.size());
    }
}

// --------------------------------------------------------------- solve driver

double InternalState::density() const {
    // Clauses per active variable on a logarithmic scale: 80 irredundant clauses over 10 active
    // variables give log2(8) = 3, and a ratio of 2 or less gives 1. With no active variables it
    // answers 1 rather than divide by zero.
    const std::int64_t a = active_variables();
    if (a == 0) return 1;
    const double r = double(stats.irredundant_current) / double(a);
    return r > 2 ? std::log2(r) : 1;
}

void InternalState::set_limits() {
    const std::int64_t now = stats.conflicts;
    // The limits in this branch are set by the first solve only and carry over to later solves.
    // Those after it restart with each solve, counted from the present number of conflicts.
    if (!limits_initialised) {
        last_reduce = -1;
        reduce_limit = now + live->reduce_interval;
        flush_increment = flush_limit = opts.flush_init;
        stable = opts.stabilize && opts.stabilize_only;
        estats.conflict_limit = now + std::int64_t(std::max(1.0, density() * double(opts.elim_interval)));
        estats.last_marks = -1;
        estats.compact_limit = now + opts.compact_int;
        estats.condition_limit = now + opts.condition_interval;
        init_averages();
    } else if (stable && !(opts.stabilize && opts.stabilize_only)) {
        // A previous solve may have ended in stable mode. Each mode has its own averages, so going
        // back to the other mode must swap them too.
        stable = false;
        swap_averages();
    }
    estats.bound = opts.elim_bound_min;
    rephase_limit = now + live->rephase_interval;
    rephase_count[0] = rephase_count[1] = 0;
    restart_limit = now + live->restart_interval;
    stabilize_increment = opts.stabilize_interval;
    stabilize_limit = now + stabilize_increment;
    if (opts.stabilize && opts.reluctant_period > 0) {
        luby_u = luby_v = 1;
        reluctant_period = reluctant_countdown = opts.reluctant_period;
        reluctant_trigger = false;
        reluctant_limited = opts.reluctant_max > 0;
        reluctant_limit = opts.reluctant_max;
    } else {
        reluctant_period = 0;
    }
    // A negative setting means no limit. Otherwise the budget belongs to this solve alone: a
    // setting of 500 after 1200 earlier conflicts gives a limit of 1700.
    conflict_limit = conflicts_setting < 0 ? -1 : stats.conflicts + conflicts_setting;
    decision_limit = decisions_setting < 0 ? -1 : stats.decisions + decisions_setting;
    localsearch_rounds = localsearch_setting < 1 ? 0 : localsearch_setting;
    limits_initialised = true;
}

zk::result_status InternalState::already_solved() {
    if (unsat) {
        ZK_LOG(level_type::info, category_type::cdst, "cdst::InternalState::already_solved", "already inconsistent");
        return zk::result_status::unsat;
    }
    // A previous solve may have left its model or failed assumptions on the trail. A conflict
    // found after returning to the root needs no assumption, so it proves the formula itself
    // unsatisfiable.
    if (level() > 0) backtrack(0);
    if (!propagate()) {
        ZK_LOG(level_type::info, category_type::cdst, "cdst::InternalState::already_solved",
               "root level propagation produces conflict");
        learn_empty_clause();
        return zk::result_status::unsat;
    }
    return zk::result_status::unknown;
}

// Answers 10 (model on the trail), 20 (unsatisfiable or failed assumptions),
// 0 (conflict or decision limit), 102 (terminated or timed out), 101 (empty).
zk::result_status InternalState::solve() {
    using zk::result_status;
    profile_scope timing(pm_solve, profiles);
    stats.solves++;
    solve_start_ = clock::now();
    solve_running_ = true;
    timer_view = global_timer ? global_timer() : global_timer_view{};
    timer_read_at = clock::now();
    // A timer that is not running is ignored (as the other engines do): the
    // dispatcher keeps a stopped "global_timer" after a run that used one,
    // and later solves in the same process must not all time out on it.
    if (timer_view.exists && timer_view.running && timer_view.limit_seconds > 0 &&
        timer_view.elapsed_seconds >= timer_view.limit_seconds) {
        ZK_LOG(level_type::warning, category_type::cdst, "cdst::InternalState::solve",
               "%s solution aborted after global timeout: %s", "CDST",
               zk::duration_to_string(std::uint64_t(timer_view.elapsed_seconds * 1e6)));
        return result_status::timeout;
    }
    failed_analyzed = true;
    // Drops the failed bits of the previous solve, which would otherwise be reported for this one.
    for (int a : assumptions) amarks[std::abs(a)] &= assume_mark::assumed;
    // the next progress line comes with a header and the lines' switches are read again
    report_countdown = 0;
    report_settings_read = false;
    result_status res = already_solved();
    if (res == result_status::unknown) res = restore_if_needed();
    if (res == result_status::unknown && (max_var == 0 || count_clauses() == 0)) {
        // Nothing constrains the variables: every assumption can hold at once
        // unless two of them clash, which the search below finds as well.
        bool clash = false;
        // The masked value equals assumed only when both polarity bits are set, that is when a and
        // -a are both assumptions.
        for (int a : assumptions) clash |= (amarks[std::abs(a)] & assume_mark::assumed) == assume_mark::assumed;
        if (!clash) {
            for (int a : assumptions)
                if (vals[a] == 0) {
                    // Each assumption gets a decision level of its own, followed by the free
                    // variables in their saved phase, so the model lies on the trail just as after
                    // a search.
                    control.push_back(Level{a, std::int32_t(trail.size()), 0, INT_MAX});
                    search_assign(a, level(), k_decision);
                }
            for (int v = 1; v <= max_var; v++)
                if (!vals[v]) {
                    control.push_back(Level{v, std::int32_t(trail.size()), 0, INT_MAX});
                    const int lit = saved_phases[v] < 0 ? -v : v;
                    search_assign(lit, level(), k_decision);
                }
            // There are no clauses to propagate, so the whole trail counts as done.
            propagated = trail.size();
            res = result_status::sat;
        }
    }
    if (res == result_status::unknown) {
        set_limits();
        for (std::int64_t round = 0; round < preprocessing_setting && !unsat && max_var > 0; round++) {
            profiles.start_profiling_module(pm_preprocess);
            stats.preprocessings++;
            preprocessing = true;
            // Taken before the round so that the loop can stop early: a round that changes neither
            // the number of active variables nor the elimination bound would only be repeated.
            const std::int64_t before = active_variables(), bound_before = estats.bound;
            if (opts.probe_use) probe_round(false);
            if (opts.elim_use && !unsat) elim_round(false);
            if (opts.condition_use && !unsat) condition(false);
            preprocessing = false;
            profiles.stop_profiling_module(pm_preprocess);
            report('P');
            if (active_variables() == before && estats.bound == bound_before) break;
        }
        if (unsat) res = result_status::unsat;
    }
    if (res == result_status::unknown) {
        // Each stage runs only if the one before it left the answer open.
        res = local_search();
        if (res == result_status::unknown) res = search_lucky_phases();
        if (res == result_status::unknown) res = run_search();
    }
    // Only an answer that depends on the assumptions needs an analysis. If unsat is set, the
    // formula fails without them and no assumption is to blame.
    if (res == result_status::unsat && !assumptions.empty() && !unsat) failed_analyzed = false;
    finalize();
    // A termination request ends one solve only; left set, the flag would stop the next one at its
    // first check.
    termination_flag.store(false);
    report(res == result_status::sat ? '1' : res == result_status::unsat ? '0' : '?');
    return res;
}

// Clauses set aside by elimination come back when a literal of their
// witnesses was used again (or always with cdst.restore_all 2).
zk::result_status InternalState::restore_if_needed() {
    if (!external || (opts.restore_all <= 1 && external->restore_marks.empty())) {
        report('*');
        return zk::result_status::unknown;
    }
    report('+');
    external->restore_clauses();
    report('r');
    // Restored clauses can bring new root units, so they are propagated before the search relies
    // on the assignment.
    if (!unsat && !propagate()) learn_empty_clause();
    return unsat ? zk::result_status::unsat : zk::result_status::unknown;
}

void InternalState::finalize() {
    if (proof) finalize_proof_observers(*this);
}

zk::result_status InternalState::run_search() {
    using zk::result_status;
    result_status res = result_status::unknown;
    start_search_clocks();
    report(stable ? '[' : '{');
    // Nearly every step that changes the solver state goes back to the top, so the tests further
    // down see an assignment that is fully propagated and free of conflict. A decision is made
    // only when nothing else is due.
    for (;;) {
        // Tested first because conflict analysis and the inprocessing rounds below may have
        // derived the empty clause.
        if (unsat) {
            res = result_status::unsat;
            break;
        }
        if (!propagate() || !external_propagate()) {
            analyze();
            continue;
        }
        if (iterating) {
            iterating = false;
            report('i');
            continue;
        }
        // A full assignment is not enough, since propagation may have set an assumption to false.
        // Only when there are at least as many levels as assumptions has each of them been dealt
        // with.
        if (all_assigned() && level() >= int(assumptions.size()) && external_check_model()) {
            res = result_status::sat;
            break;
        }
        // Leaves res at unknown, which is how a conflict or decision limit is told apart from a
        // timeout.
        if (search_limits_hit()) break;
        if (terminated_asynchronously(1)) {
            res = result_status::timeout;
            break;
        }
        if (restart_due()) {
            restart();
            continue;
        }
        if (opts.rephasing && !opts.force_phase && stats.conflicts > rephase_limit) {
            rephase();
            continue;
        }
        if (opts.reducing && stats.redundant_current > 0 && stats.conflicts >= reduce_limit) {
            reduce();
            continue;
        }
        if (probe_due()) {
            probe_round(true);
            continue;
        }
        if (subsume_due()) {
            subsume_round(true);
            continue;
        }
        if (elim_due()) {
            elim_round(true);
            continue;
        }
        if (should_compact()) {
            compact_variables();
            continue;
        }
        if (conditioning_due()) {
            condition(true);
            continue;
        }
        // unknown means the search goes on. Any other answer ends it, such as unsat when an
        // assumption is false under the present trail.
        res = decide();
        if (res != result_status::unknown) break;
    }
    report(stable ? ']' : '}');
    stop_search_clocks();
    return res;
}

zk::result_status InternalState::local_search() {
    static const char* fn = "cdst::InternalState::local_search";
    if (unsat || max_var == 0 || !opts.walk_use) return zk::result_status::unknown;
    zk::result_status res = zk::result_status::unknown;
    for (std::int64_t i = 1; i <= localsearch_rounds && res == zk::result_status::unknown; i++) {
        if (unsat || max_var == 0) break;
        // The budget grows with the square of the round: a minimum of 1000 gives 1000, 4000 and
        // 9000. The test divides by i instead of multiplying again, so the square is computed only
        // when it fits; round 1500 with that minimum gets the cap.
        std::int64_t eff = i * opts.walk_min_eff >= 2147483647 / i ? 2147483647 : i * i * opts.walk_min_eff;
        res = walk_round(eff, true);
        report('L');
    }
    if (res == zk::result_status::sat) {
        ZK_LOG(level_type::info, category_type::cdst, fn, "Local search determined formula to be satisfiable: %s (%d)",
               "SAT", int(res));
        // The walk's model is in the saved phases; replay it through decisions.
        force_saved_phase = true;
        for (;;) {
            if (all_assigned() && level() >= int(assumptions.size())) break;
            // Only the decisions are replayed and propagation fills in the rest, which gives the
            // trail proper reasons and levels that the walk did not keep.
            zk::result_status d = decide();
            if (d == zk::result_status::unsat) {
                res = d;
                break;
            }
            if (!propagate()) {
                // The saved phases led to a conflict, so there is no model to report. The solver
                // goes back to the root with the conflict dropped, and the unknown answer lets
                // solve try its next stage.
                backtrack(0);
                conflict = k_no_reason;
                res = zk::result_status::unknown;
                break;
            }
        }
        // Reached from every exit of the loop, so later decisions use the normal order of phases
        // again.
        force_saved_phase = false;
        if (res == zk::result_status::unsat) produce_failed_assumptions();
        return res;
    }
    if (res == zk::result_status::unsat) {
        ZK_LOG(level_type::info, category_type::cdst, fn,
               "Local search determined assumptions to be inconsistent: %s (%d)", "UNSAT", int(res));
        produce_failed_assumptions();
        return res;
    }
    return res;
}

void InternalState::produce_failed_assumptions() {
    static const char* fn = "cdst::InternalState::produce_failed_assumptions";
    ZK_LOG(level_type::warning, category_type::cdst, fn, "producing failing assumptions");
    if (unsat) {
        ZK_LOG(level_type::warning, category_type::cdst, fn, "formula is actually unsatisfiable unconditionally");
        return;
    }
    // The walk ends with the trail at the root, but the analysis of failed assumptions needs their
    // implications on the trail. Deciding and propagating again, and learning from each conflict,
    // rebuilds them until decide meets a false assumption or the formula itself is refuted.
    while (!unsat) {
        if (decide() == zk::result_status::unsat) break;
        while (!unsat && !propagate()) analyze();
    }
    if (unsat) ZK_LOG(level_type::warning, category_type::cdst, fn, "formula is actually unsatisfiable unconditionally");
    else ZK_LOG(level_type::warning, category_type::cdst, fn, "assumptions indeed failing");
}

// ------------------------------------------------------------------- limits

bool InternalState::limit(const std::string& name, int value) {
    // A value of 0 or less turns the countdown off, while conflicts and decisions accept 0 as a
    // real limit and use -1 for none. Negative values for the last two names are ignored but still
    // answer true; only an unknown name gives false.
    if (name == "terminate") terminate_countdown = value > 0 ? value : 0;
    else if (name == "conflicts") conflicts_setting = value >= 0 ? value : -1;
    else if (name == "decisions") decisions_setting = value >= 0 ? value : -1;
    else if (name == "preprocessing") { if (value >= 0) preprocessing_setting = value; }
    else if (name == "localsearch") { if (value >= 0) localsearch_setting = value; }
    else return false;
    return true;
}

void InternalState::reset_per_solve_settings() {
    terminate_countdown = 0;
    conflicts_setting = -1;
    decisions_setting = -1;
    preprocessing_setting = 0;
    localsearch_setting = 0;
}

bool InternalState::search_limits_hit() {
    if (conflict_limit >= 0 && stats.conflicts >= conflict_limit) {
        ZK_LOG(level_type::info, category_type::cdst, "cdst::InternalState::search_limits_hit",
               "conflict limit <%zd> reached", std::size_t(conflict_limit));
        return true;
    }
    if (decision_limit >= 0 && stats.decisions >= decision_limit) {
        ZK_LOG(level_type::info, category_type::cdst, "cdst::InternalState::search_limits_hit",
               "decision limit <%zd> reached", std::size_t(decision_limit));
        return true;
    }
    // Not a limit: it writes a progress line with the memory use once more than 100000 conflicts
    // have passed since the last one.
    if (stats.conflicts - last_progress_conflicts > 100000) {
        last_progress_conflicts = stats.conflicts;
        const double mb = double(zk::user_and_system_info().get_app_ram_size(true)) / double(1 << 20);
        ZK_LOG(level_type::info, category_type::cdst, "cdst::InternalState::search_limits_hit",
               "     %s search: current number of conflicts = %zd   [mem %.0f MB]", "CDST",
               std::size_t(stats.conflicts), mb);
    }
    return false;
}

// True when the solve must end now. The time limit is measured from the start
// of the running solve; outside a solve only the flag and countdown count.
bool InternalState::check_termination(unsigned factor) {
    static const char* fn = "cdst::InternalState::terminated_asynchronously";
    if (termination_flag.load()) {
        ZK_LOG(level_type::warning, category_type::cdst, fn, "termination asynchronously forced");
        return true;
    }
    if (terminate_countdown != 0) {
        // Set to 3, the countdown passes two checks and ends the solve at the third. The flag
        // raised here makes later checks stop at once, until solve clears it.
        if (--terminate_countdown == 0) {
            ZK_LOG(level_type::warning, category_type::cdst, fn, "internally forcing termination (%d)", 0);
            termination_flag.exchange(true);
            return true;
        }
        ZK_LOG(level_type::warning, category_type::cdst, fn, "decremented internal forced termination limit to <%d>",
               terminate_countdown);
    }
    const bool timed = solve_running_ || (timer_view.exists && timer_view.running && timer_view.limit_seconds > 0);
    if (!timed) return false;
    // Asked at every decision: the clock is read again only once the coarse
    // clock has moved on (a few milliseconds at most).
    const std::int64_t coarse = zk::get_coarse_clock_ms();
    if (coarse == last_time_check_ms) {
        // While the coarse clock stands still, the stride grows as 1, 3, 7, 15, 31 and stays
        // there. A new tick sets it back to 0, so the cap bounds how long a change of time can go
        // unnoticed.
        time_check_stride_ = time_check_stride_ * 2 + 1 < 31 ? time_check_stride_ * 2 + 1 : 31;
        time_check_skip_ = time_check_stride_;
        return false;
    }
    time_check_stride_ = 0;
    time_check_skip_ = 0;
    last_time_check_ms = coarse;
    const clock::time_point now = clock::now();
    if (solve_running_) {
        const double secs = std::chrono::duration<double>(now - solve_start_).count();
        if (secs > double(factor) * search_time_limit) {
            // Stopping the watch sets solve_stop_, from which the reported duration is computed
            // just below, so it has to come first.
            stop_solve_watch();
            termination_flag.exchange(true);
            const auto lap = std::chrono::duration_cast<std::chrono::microseconds>(solve_stop_ - solve_start_).count();
            ZK_LOG(level_type::warning, category_type::cdst, fn,
                   "%s search aborted after <local search> timeout: %s (limit = %.1f sec)", "CDST",
                   zk::duration_to_string(std::uint64_t(lap < 0 ? 0 : lap)), search_time_limit);
            return true;
        }
    }
    // The application timer is looked up once per solve; its running time
    // then advances with the solver's own clock.
    if (timer_view.exists && timer_view.running && timer_view.limit_seconds > 0) {
        // The timer's reading from the start of the solve plus the time passed since then: 40
        // seconds on the timer and 25 in this solve make 65, which ends a run limited to 60.
        const double elapsed = timer_view.elapsed_seconds + std::chrono::duration<double>(now - timer_read_at).count();
        if (elapsed >= timer_view.limit_seconds) {
            termination_flag.exchange(true);
            ZK_LOG(level_type::warning, category_type::cdst, fn,
                   "%s search aborted after <global search> timeout: %s (limit = %s)", "CDST",
                   zk::duration_to_string(std::uint64_t(elapsed * 1e6)),
                   zk::duration_to_string(std::uint64_t(timer_view.limit_seconds * 1e6)));
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- traversal

bool InternalState::traverse_clauses(ClauseIterator& it) {
    raw_clause rc;
    // For an unsatisfiable formula the iterator gets a single clause with no literals, which
    // stands for the whole formula.
    if (unsat) return it.clause(rc);
    for (cref r : clauses) {
        Clause* c = cl(r);
        if (c->garbage() || c->redundant()) continue;
        rc.id = c->id;
        rc.lits.clear();
        bool sat = false;
        for (std::uint32_t i = 0; i < c->size && !sat; i++) {
            const int lit = c->lits()[i];
            const int v = std::abs(lit);
            // Only root values simplify a clause. Values from deeper levels belong to the present
            // search and are ignored, so the result is the same wherever the trail stands. The id
            // stays that of the stored clause even when literals are left out.
            if (vals[lit] && vtab[v].level == 0) {
                if (vals[lit] > 0) sat = true;
                continue;
            }
            rc.lits.push_back(lit < 0 ? -i2e[v] : i2e[v]);
        }
        if (sat) continue;
        // The iterator can end the traversal by answering false, and the caller sees that as the
        // result.
        if (!it.clause(rc)) return false;
    }
    return true;
}

void InternalState::print_resource_usage() {
    // During a solve the stop time may still be that of an earlier one and lie before the start,
    // which makes the difference negative; it is then printed as zero.
    const auto solve_mks = std::chrono::duration_cast<std::chrono::microseconds>(solve_stop_ - solve_start_).count();
    const double total = std::chrono::duration<double>(clock::now() - created_).count();
    // the larger of the peak sizes; the query logs its warning and answers 0 when it fails
    const double mb = double(zk::user_and_system_info().get_app_ram_size(true)) / double(1 << 20);
    ZK_LOG(level_type::info, category_type::cdst, "cdst::InternalState::print_resource_usage",
           "solving time           : %s", zk::duration_to_string(std::uint64_t(solve_mks < 0 ? 0 : solve_mks)));
    ZK_LOG(level_type::info, category_type::cdst, "cdst::InternalState::print_resource_usage",
           "total process time     : %.3f  seconds", total);
    ZK_LOG(level_type::info, category_type::cdst, "cdst::InternalState::print_resource_usage",
           "maximum process memory : %.3f  MB", mb);
}

}  // namespace cdst
