// External literal layer and the answer checks.
#include "sat/cdst/external.h"

#include <algorithm>
#include <cstdlib>

#include "framework/logs/log.h"
#include "sat/cdst/cd_solver.h"
#include "sat/cdst/internal.h"

namespace cdst {

using zk::logs::category_type;
using zk::logs::level_type;

void raw_clause::append_to_string(std::string& out) const {
    for (std::int32_t l : lits) {
        out += std::to_string(l);
        out += ' ';
    }
}

// The id is printed as unsigned, so -1 appears as 4294967295. Text longer than 2042 characters is
// cut off, possibly in the middle of a literal, which keeps log lines bounded but makes the result
// unsuitable for parsing.
std::string raw_clause::to_string() const {
    std::string s = " [ci=" + std::to_string(std::uint32_t(id)) + "] {size=" + std::to_string(lits.size()) + "}: ";
    append_to_string(s);
    if (s.size() > 2042) s.resize(2042);
    return s;
}

std::string raw_clause::log_text(bool sorted) const {
    if (!sorted) return to_string();
    // Sorting works on a copy, so the clause keeps its own literal order.
    raw_clause copy = *this;
    // Orders by variable, then the negative literal before the positive: 3 -1 1 -3 becomes -1 1 -3
    // 3. The absolute value is taken in 64 bits because the smallest 32-bit integer has no
    // positive counterpart.
    std::sort(copy.lits.begin(), copy.lits.end(), [](std::int32_t a, std::int32_t b) {
        const std::int64_t x = std::abs(std::int64_t(a)), y = std::abs(std::int64_t(b));
        return x != y ? x < y : a < b;
    });
    return copy.to_string();
}

// The internal state receives the addresses of this object and of its solution vector, so this
// object must stay in place for as long as the internal state uses them.
External::External(std::shared_ptr<InternalState> in) : internal(std::move(in)) {
    internal->external = this;
    internal->known_solution = &solution;
    refresh_flags();
}

// The flags are copies of the options. An option changed afterwards takes effect here at the next
// refresh, which init_vars() also triggers when it adds variables.
void External::refresh_flags() {
    const options& o = internal->opts;
    check_internal = o.check_internal;
    check_witness = o.check_witness;
    check_failed = o.check_failed;
    check_frozen = o.check_frozen;
    check_assumptions = o.check_assumptions;
    check_assign_all_cls = o.check_assign_all_cls;
}

// Gives the new external variables consecutive internal numbers after the current internal
// maximum. The two maxima may differ: with external maximum 3 and internal maximum 2, init_vars(5)
// maps 4 to 3 and 5 to 4. The maps e2i and i2e must grow together, since they are each other's
// inverse for these entries.
void External::init_vars(int new_max) {
    if (max_var >= new_max) return;
    InternalState& in = *internal;
    // Taken before reserve_vars(), while max_var still gives the old internal maximum.
    const int first = in.max_var + 1;
    in.reserve_vars(in.max_var + (new_max - max_var));
    // Slot 0 is a filler, so that external numbers index the map directly; a 0 entry means no
    // internal variable.
    if (e2i.empty()) e2i.push_back(0);
    for (int i = max_var + 1, k = first; i <= new_max; i++, k++) {
        e2i.push_back(k);
        in.i2e.push_back(i);
    }
    refresh_flags();
    if (check_frozen) molten_marks.resize(std::size_t(new_max) + 1, false);
    max_var = new_max;
}

// Translates an external literal into an internal one, creating or reviving the variable as
// needed. The result is 0 for the clause end and for a molten variable that is refused.
int External::internalize(int elit) {
    if (!elit) return 0;
    const int i = std::abs(elit);
    if (i > max_var) init_vars(i);
    InternalState& in = *internal;
    int iv = e2i[std::size_t(i)];
    // The variable is known but has no internal counterpart now, so it gets a new number at the
    // end of the internal range.
    if (!iv) {
        iv = in.max_var + 1;
        in.reserve_vars(iv);
        e2i[std::size_t(i)] = iv;
        in.i2e.push_back(i);
    }
    if (check_frozen && std::size_t(i) < molten_marks.size() && molten_marks[std::size_t(i)]) {
        ZK_LOG(level_type::error, category_type::cdst, "cdst::External::internalize",
               "can not reuse molten literal <%d>", i);
        return 0;
    }
    // after a compaction a root-fixed variable maps to the representative literal
    const int v = std::abs(iv);
    // A variable that is used again must be part of the search: an unused one becomes active, and
    // an inactive one is reactivated unless its status is 2, which is left as it is.
    if (in.status[std::size_t(v)] == var_status::unused) in.set_status(v, var_status::active);
    else if (!in.active(v) && in.status[std::size_t(v)] != 2)
        in.reactivate_variable(v);  // eliminated, substituted or pure: back in the search
    const std::size_t mi = mark_index(elit), ni = mark_index(-elit);
    // The opposite literal is a witness on the extension stack, so extend() might make it true and
    // thereby falsify the clause now being added. The literal is marked for restoring to record
    // this. Example: with witness 4 on the stack, using -4 sets the restore mark of -4.
    if (ni < witness_marks.size() && witness_marks[ni] && !(mi < restore_marks.size() && restore_marks[mi])) {
        if (restore_marks.size() <= mi) restore_marks.resize(mi + 1, false);
        restore_marks[mi] = true;
    }
    // The map entry may itself be negative, so the sign is combined with it rather than set: entry
    // -7 turns external -5 into 7.
    return elit < 0 ? -iv : iv;
}

bool External::add(int elit) {
    // New input makes the extended model out of date, so check_satisfiable() will build it again.
    extended = false;
    // The literals are recorded for the later answer checks, and just while these options are on.
    // Clauses added before they are switched on are missing from those checks.
    if (check_internal && (check_witness || check_failed)) original_literals.push_back(elit);
    const int ilit = internalize(elit);
    internal->add_input_literal(ilit);
    if (elit && !ilit) internal->add_input_literal(0);  // a refused literal ends the clause
    return !internal->terminated_asynchronously(1);
}

// A variable the solver has never seen, or one without an internal number, cannot be a failed
// assumption and answers false.
bool External::failed(int elit) {
    const int i = std::abs(elit);
    if (i > max_var || !e2i[std::size_t(i)]) return false;
    const int iv = e2i[std::size_t(i)];
    return internal->failed(elit < 0 ? -iv : iv);
}

// Marks the variables known at this moment, after which internalize() refuses them. Variables
// created later start unmarked, because init_vars() extends the vector with false.
void External::mark_molten() {
    if (!check_frozen) return;
    molten_marks.assign(std::size_t(max_var) + 1, false);
    for (int i = 1; i <= max_var; i++) molten_marks[std::size_t(i)] = true;
}

// Returns a signed number whose sign tells the truth of the literal: positive if true, negative if
// false. With variable 5 true, 5 gives 5 and -5 gives -5; with it false, 5 gives -5 and -5 gives
// 5. A variable without a stored value counts as false, so a nonzero literal has a definite value.
int External::model_value(int elit) const {
    const int i = std::abs(elit);
    const int v = (i <= max_var && std::size_t(i) < vals.size() && vals[std::size_t(i)]) ? i : -i;
    return elit > 0 ? v : -v;
}

int External::external_of(int ilit) const {
    const int e = internal->i2e[std::size_t(std::abs(ilit))];
    return ilit < 0 ? -e : e;
}

// Copies the internal values and then repairs them for clauses that were taken out of the search.
// An entry on the stack reads 0, witness literals, 0, clause literals. With the stack 0 4 0 4 -2,
// variable 4 false and variable 2 true, the clause 4 -2 is false, so 4 is flipped to true. Going
// from newest to oldest lets older entries see the flips made for newer ones.
bool External::extend() {
    profile_scope timing(pm_extend, internal->profiles);
    internal->stats.extensions++;
    if (vals.size() < std::size_t(max_var) + 1) vals.resize(std::size_t(max_var) + 1, false);
    for (int i = 1; i <= max_var; i++) {
        const int iv = e2i[std::size_t(i)];
        if (iv) vals[std::size_t(i)] = internal->value(iv) > 0;
    }
    // Replay the stack from the newest entry: an entry whose clause is false
    // gets its witness literals made true.
    std::size_t end = extension_stack.size();
    while (end > 0) {
        std::size_t k = end;
        bool satisfied = false;
        while (k > 0 && extension_stack[k - 1] != 0) {
            if (model_value(extension_stack[k - 1]) > 0) satisfied = true;
            k--;
        }
        const std::size_t clause_begin = k;  // extension_stack[k-1] == 0
        k--;
        std::size_t w = k;
        while (w > 0 && extension_stack[w - 1] != 0) w--;
        if (!satisfied) {
            for (std::size_t p = w; p < k; p++) {
                const int lit = extension_stack[p];
                // Witness literals that are already true are left alone; flipping them would make
                // them false.
                if (model_value(lit) < 0) {
                    const std::size_t v = std::size_t(std::abs(lit));
                    if (vals.size() <= v) vals.resize(v + 1, false);
                    vals[v] = !vals[v];
                    internal->stats.flipped++;
                }
            }
        }
        (void)clause_begin;
        // Steps over the 0 in front of the witness part, so end is again just past the previous
        // entry's clause.
        end = w > 0 ? w - 1 : 0;
    }
    extended = true;
    return true;
}

// Besides storing the literal this sets its witness mark, which internalize() tests when the
// opposite literal is used again. The caller must have pushed the 0 that opens the witness part,
// as push_binary_on_extension_stack() does.
void External::push_witness_literal(int ilit) {
    const int e = external_of(ilit);
    extension_stack.push_back(e);
    const std::size_t mi = mark_index(e);
    if (witness_marks.size() <= mi) witness_marks.resize(mi + 1, false);
    witness_marks[mi] = true;
}

// Writes the second half of an entry. The opening 0 and the witness literals have to be on the
// stack already, or the backward walks would take the wrong literals as witnesses.
void External::push_clause_on_extension_stack(const std::vector<int>& iclause) {
    internal->stats.stacked_clauses++;
    internal->stats.stacked_literals += std::int64_t(iclause.size());
    extension_stack.push_back(0);
    for (int l : iclause) extension_stack.push_back(external_of(l));
}

// Writes a complete entry with the first literal as its witness: for external literals 4 and -2
// the stack gains 0 4 0 4 -2.
void External::push_binary_on_extension_stack(int ilit_a, int ilit_b) {
    internal->stats.stacked_clauses++;
    internal->stats.stacked_literals += 2;
    extension_stack.push_back(0);
    push_witness_literal(ilit_a);
    extension_stack.push_back(0);
    extension_stack.push_back(external_of(ilit_a));
    extension_stack.push_back(external_of(ilit_b));
}

// Presents a variable fixed at the root as a unit that is both clause and witness. A false return
// from the iterator stops the walk and is passed on; an unsatisfiable formula visits nothing and
// returns true.
bool External::traverse_root_units(WitnessIterator& it) {
    if (internal->is_unsat()) return true;
    raw_clause rc;
    for (int i = 1; i <= max_var; i++) {
        const int iv = e2i[std::size_t(i)];
        if (!iv) continue;
        const int f = internal->fixed_value(iv);
        if (!f) continue;
        rc.lits.assign(1, f > 0 ? i : -i);
        if (!it.witness(rc, rc)) return false;
    }
    return true;
}

// Splits the stack as extend() does but changes nothing, handing over the entries from newest to
// oldest. It relies on complete entries, with a 0 before the clause part and another before the
// witness part.
bool External::traverse_witnesses_backward(WitnessIterator& it) {
    if (internal->is_unsat()) return true;
    raw_clause clause, witness;
    std::size_t end = extension_stack.size();
    while (end > 0) {
        std::size_t k = end;
        while (k > 0 && extension_stack[k - 1] != 0) k--;
        clause.lits.assign(extension_stack.begin() + std::ptrdiff_t(k), extension_stack.begin() + std::ptrdiff_t(end));
        std::size_t w = k - 1;
        std::size_t ws = w;
        while (ws > 0 && extension_stack[ws - 1] != 0) ws--;
        witness.lits.assign(extension_stack.begin() + std::ptrdiff_t(ws), extension_stack.begin() + std::ptrdiff_t(w));
        if (!it.witness(clause, witness)) return false;
        end = ws > 0 ? ws - 1 : 0;
    }
    return true;
}

// The first pass requires a value for each variable and opposite values for its two literals. The
// second walks the recorded stream, where a 0 closes a clause, and demands a literal with value 1
// or more. After a full walk, count is the number of clauses seen; in the error message it is the
// position of the failing clause, starting at 1.
bool External::check_assignment(const std::function<int(int)>& value, std::size_t& count) {
    static const char* fn = "cdst::External::check_assignment";
    for (int i = 1; i <= max_var; i++) {
        const int a = value(i), b = value(-i);
        if (a == 0) {
            ZK_LOG(level_type::error, category_type::cdst, fn, "unassigned variable: <%d>", i);
            return false;
        }
        if (a + b != 0) {
            ZK_LOG(level_type::error, category_type::cdst, fn, "inconsistently assigned literals <%d> and <%d>", i, -i);
            return false;
        }
    }
    count = 0;
    bool ok = true, sat = false;
    raw_clause rc;
    for (int lit : original_literals) {
        if (lit) {
            rc.lits.push_back(lit);
            if (!sat && value(lit) >= 1) sat = true;
            continue;
        }
        count++;
        if (!sat) {
            ZK_LOG(level_type::error, category_type::cdst, fn,
                   "Error in checking assignment (solution) --> unsatisfied clause[index = %zd]: {%s}", count,
                   rc.log_text(internal->opts.log_sort));
            ok = false;
            // With check_assign_all_cls the walk goes on, so further violated clauses are logged
            // too, and the answer is still false.
            if (!check_assign_all_cls) return false;
        }
        sat = false;
        rc.lits.clear();
    }
    return ok;
}

bool External::check_assumptions_satisfied() {
    for (int a : assumptions)
        if (model_value(a) < 0) {
            ZK_LOG(level_type::error, category_type::cdst, "cdst::External::check_assumptions_satisfied",
                   "assumption <%d> falsified", a);
            return false;
        }
    return true;
}

bool External::check_satisfiable() {
    // The checks read vals, which holds the completed model only after extend().
    if (!extended) extend();
    bool ok = true;
    std::size_t count = 0;
    // The results are combined without short-circuiting, so a failed clause check does not
    // suppress the report on assumptions.
    if (check_witness) ok &= check_assignment([this](int l) { return model_value(l); }, count);
    if (check_assumptions && !assumptions.empty()) ok &= check_assumptions_satisfied();
    return ok;
}

// Tests the failed assumptions by solving again: a second solver gets the recorded clauses plus
// each failed assumption as a unit clause, and must answer 20. With assumptions 3, -5 and 7 of
// which 3 and -5 failed, the units 3 and -5 are added and 7 is left out.
bool External::check_failing() {
    options o = internal->opts;
    // The second solver runs without internal checks, so it does not start a check of its own
    // answer in turn.
    o.check_internal = false;
    auto checker = std::make_shared<cd_solver>(o);
    checker->internal->prefix = "checker ";
    checker->name = "Check_failing solver";
    checker->init();
    for (int lit : original_literals) checker->add(lit);
    for (int a : assumptions)
        if (failed(a)) {
            checker->add(a);
            checker->add(0);
        }
    int res = 0;
    if (checker->require_ready_state()) res = checker->solve();
    if (res != 20) {
        ZK_LOG(level_type::error, category_type::cdst, "cdst::External::check_failing",
               "Wrong assumptions do not form a core: (%d)", res);
        return false;
    }
    return true;
}

// The vector must have been sized beforehand: an index past its end is logged and dropped, and the
// vector does not grow.
void External::set_solution_value(std::size_t index, std::int8_t value) {
    if (index < solution.size()) {
        solution[index] = value;
        return;
    }
    ZK_LOG(level_type::error, category_type::cdst, "cdst::External::set_solution_value",
           "Unable to set solution_value in index <%zd> (more size = <%zd>)", index, solution.size());
}

// ------------------------------------------------- known-solution checks

bool External::solution_satisfies(int ilit) const {
    const std::size_t iv = std::size_t(std::abs(ilit));
    if (iv >= internal->i2e.size()) return false;
    // The solution is indexed by external variable, so the internal literal is mapped back first.
    // A variable without a mapping, outside the solution or with value 0 satisfies neither of its
    // literals.
    const int e = internal->i2e[iv];
    if (e <= 0 || e > max_var || std::size_t(e) >= solution.size()) return false;
    const int value = solution[std::size_t(e)];
    return (ilit < 0 ? -value : value) > 0;
}

bool External::check_solution_on_learned_clause() {
    const std::vector<int>& buf = internal->clause_buf;
    return check_solution_on_learned_clause(buf.data(), buf.size());
}

// The clause is quoted as the buffer holds it: its id and internal literals,
// as the shrunken-clause and unit checks quote theirs.
bool External::check_solution_on_learned_clause(const int* ilits, std::size_t n, std::int32_t id) {
    // False is returned both when no solution is loaded and when the clause is violated; the
    // logged error tells the two apart. One satisfied literal is enough, since a clause that
    // follows from the formula must hold in a known solution.
    if (solution.empty()) return false;
    for (std::size_t k = 0; k < n; k++)
        if (solution_satisfies(ilits[k])) return true;
    raw_clause shown;
    shown.id = id;
    shown.lits.assign(ilits, ilits + n);
    ZK_LOG(level_type::error, category_type::cdst, "cdst::External::check_solution_on_learned_clause",
           "Learned clause unsatisfied by solution: %s", shown.log_text(internal->opts.log_sort).c_str());
    return false;
}

bool External::check_solution_on_shrunken_clause(const Clause* c) {
    if (solution.empty()) return false;
    for (std::uint32_t k = 0; k < c->size; k++)
        if (solution_satisfies(c->lits()[k])) return true;
    ZK_LOG(level_type::error, category_type::cdst, "cdst::External::check_solution_on_shrunken_clause",
           "Clause unsatisfied: %s", c->to_string());
    return false;
}

void External::check_solution_on_learned_unit_clause(int ilit) {
    // Silent when no solution is loaded or when the unit agrees with it.
    if (solution.empty() || solution_satisfies(ilit)) return;
    ZK_LOG(level_type::error, category_type::cdst, "cdst::External::check_solution_on_learned_unit_clause",
           "learned unit <%d> contradicts solution", ilit);
}

void External::check_no_solution_after_learning_empty_clause() {
    // A loaded solution stands for a satisfiable formula, so deriving the empty clause contradicts
    // it.
    if (solution.empty()) return;
    ZK_LOG(level_type::error, category_type::cdst, "cdst::External::check_no_solution_after_learning_empty_clause",
           "learned empty clause but got solution");
}

}  // namespace cdst
