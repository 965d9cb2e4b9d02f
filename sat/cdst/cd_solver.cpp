// cd_solver: main state, guards, formula and search operations, input and output.
#include "sat/cdst/cd_solver.h"

#include <cstdio>
#include <new>

#include "cnf/cnf_support.h"
#include "cnf/witness_data.h"
#include "framework/core/types.h"
#include "framework/app/manager_holder.h"
#include "framework/logs/log.h"
#include "framework/params/param_access.h"
#include "sat/cdst/external.h"
#include "sat/cdst/internal.h"
#include "sat/cdst/iterators.h"
#include "sat/cdst/parser.h"
#include "sat/cdst/proof/proof.h"

namespace cdst {

using zk::logs::category_type;
using zk::logs::level_type;

// States are single bits, so a set of them can be tested with one AND. READY, VALID and INVALID
// are such sets: VALID (0x6e) joins CONFIGURING, UNKNOWN, ADDING, SATISFIED and UNSATISFIED, and
// READY (0x66) is the same without ADDING. Zero, the value before init, has no name and falls to
// the default.
const char* main_state_name(std::uint32_t s) {
    switch (s) {
        case INITIALIZING: return "INITIALIZING";
        case CONFIGURING: return "CONFIGURING";
        case UNKNOWN: return "UNKNOWN";
        case ADDING: return "ADDING";
        case SOLVING: return "SOLVING";
        case SATISFIED: return "SATISFIED";
        case UNSATISFIED: return "UNSATISFIED";
        case DELETING: return "DELETING";
        case READY: return "READY";
        case VALID: return "VALID";
        case INVALID: return "INVALID";
        default: return "wrong_main_state";
    }
}

const char* status_short_name(int s) { return zk::result_status_short_name(s); }

// Only status 10 gets value lines; for other statuses the status line is the whole answer.
std::vector<std::string> witness_record::lines() const {
    std::vector<std::string> out;
    const char* s = status == 10 ? "SATISFIABLE" : status == 20 ? "UNSATISFIABLE" : "UNKNOWN";
    out.push_back(std::string("s ") + s);
    if (status != 10) return out;
    std::string line = "v";
    for (int l : literals) {
        // In binary mode the sign alone is shown and position gives the variable, so literals 1,
        // -2, 3 print as "1 0 1".
        std::string tok = binary ? std::string(l > 0 ? "1" : "0") : std::to_string(l);
        // The 1 counts the separating space, so a line grows to at most 78 characters before a new
        // "v" line starts. The closing " 0" is added without this test and can bring the last line
        // to 80.
        if (line.size() + tok.size() + 1 > 78) {
            out.push_back(line);
            line = "v";
        }
        line += ' ';
        line += tok;
    }
    // Binary lines carry no terminator, because a 0 there would read as one more variable set to
    // false.
    line += binary ? "" : " 0";
    out.push_back(line);
    return out;
}

cd_solver::cd_solver() : cd_solver(options::defaults()) {}

// A failed allocation does not stop construction. The object then exists without its engine, and
// init, reserve and solve refuse through has_memory.
cd_solver::cd_solver(const options& o) : opts(o) { init_memory(); }

cd_solver::~cd_solver() {
    // The test passes for state 0 too, so a solver that was never initialized also moves to
    // DELETING.
    if (require_valid_or_solving_state()) set_state(DELETING);
    // init_memory pointed live at this object's opts, which die with it. Another holder of the
    // shared engine would be left with a dangling pointer, so live is turned to the engine's own
    // copy before the reference is dropped.
    if (internal) internal->live = &internal->opts;  // the engine may outlive this owner
    external.reset();
    internal.reset();
    witness.reset();
    text_parser.reset();
    name.clear();
}

// Builds the engine first, because External is constructed from it. The chain stops at the first
// failure, and the member that failed is left null, which is what has_memory looks for.
bool cd_solver::init_memory() {
    // Each part replaces its member; one that cannot be allocated is named.
    auto make = [](auto& member, auto create, const char* what) {
        try {
            // The new object is complete before the assignment releases the old one.
            member = create();
            return true;
        } catch (const std::bad_alloc&) {
            member.reset();
            ZK_LOG(level_type::error, category_type::cdst, "cdst::cd_solver::init_memory",
                   "Memory allocation error for %s!", what);
            return false;
        }
    };
    if (!make(internal, [this] { return std::make_shared<InternalState>(opts); }, "InternalState")) return false;
    // Lets the engine see this solver's opts directly, without a copy; the destructor undoes the
    // link.
    internal->live = &opts;
    return make(external, [this] { return std::make_shared<External>(internal); }, "External") &&
           make(witness, [] { return std::make_shared<witness_record>(); }, "witness data");
}

// Asked by the operations that can take the solver out of state 0 (init, reserve and solve). Most
// others only test the state, and rely on a valid state having been reached through one of these.
bool cd_solver::has_memory() const {
    if (internal && external && witness) return true;
    ZK_LOG(level_type::error, category_type::cdst, "cdst::cd_solver", "cd_solver has no engine (its memory could not be allocated)");
    return false;
}

bool cd_solver::init() {
    if (!has_memory()) return false;
    clause_open = false;
    // INITIALIZING lies outside VALID, so guarded operations are refused until CONFIGURING is set
    // at the end.
    set_state(INITIALIZING);
    witness->reset();
    // The checking and tracing switches come from the framework's parameters
    // when the cdst table is registered there, else from this solver's settings.
    auto flag = [](zk::store::param id, bool own) {
        zk::holder_ptr h = zk::global_manager_holder();
        // A missing manager, or an id without a boolean value, falls back to the solver's own
        // setting, so init also works where the table was never registered.
        if (!h || !h->get_param_manager().has_value(id, zk::store::value_type::boolean)) return own;
        return zk::store::get_bool(id);
    };
    check_internal = flag(1014, opts.check_internal);
    check_proof = flag(1020, opts.check_proof);
    api_tracing = flag(1002, opts.solver_api_tracing);
    set_state(CONFIGURING);
    return true;
}

bool cd_solver::require_valid_state() const {
    // SOLVING (16) is not part of VALID: 16 & 0x6e is 0, so guarded operations are refused during
    // a solve. ADDING (8) passes, which lets a clause continue literal by literal.
    if (main_state_ & VALID) return true;
    ZK_LOG(level_type::error, category_type::cdst, "cdst::cd_solver::require_valid_state",
           "cd_solver is in invalid state: <%s> (%d)", main_state_name(main_state_), int(main_state_));
    return false;
}

// Stricter than require_valid_state: it also refuses while a clause still waits for its 0.
bool cd_solver::require_ready_state() const {
    if (!require_valid_state()) return false;
    if (main_state_ == ADDING) {
        ZK_LOG(level_type::error, category_type::cdst, "cdst::cd_solver::require_ready_state",
               "Clause incomplete (terminating zero not added): <%d>", int(main_state_));
        return false;
    }
    return true;
}

bool cd_solver::require_valid_or_solving_state() const {
    // The mask 0x7e is VALID plus SOLVING. Zero is accepted as well, leaving INITIALIZING and
    // DELETING as the named states refused.
    if (main_state_ == 0 || (main_state_ & 0x7e)) return true;
    ZK_LOG(level_type::error, category_type::cdst, "cdst::cd_solver::require_valid_or_solving_state",
           "cd_solver neither in valid nor solving state. State: <%d>", int(main_state_));
    return false;
}

bool cd_solver::require_valid_lit(int lit) const {
    // Zero is the clause terminator, not a literal, and INT32_MIN has no positive counterpart in
    // an int, so negating it would overflow.
    if (lit != 0 && lit != INT32_MIN) return true;
    ZK_LOG(level_type::error, category_type::cdst, "cdst::cd_solver::require_valid_lit", "Invalid literal <%d>", lit);
    return false;
}

bool cd_solver::set_state(std::uint32_t s) {
    // A power of two shares no bit with its predecessor: 8 & 7 is 0, while VALID gives 110 & 109 =
    // 108 and is refused. The masks thus can't become the current state. A refusal keeps the old
    // state; the order of transitions is not checked.
    if (s == 0 || (s & (s - 1))) {
        ZK_LOG(level_type::warning, category_type::cdst, "cdst::cd_solver::set_state",
               "Attempt to set invalid main state [%s](%d). Current state: [%s]", main_state_name(s), int(s),
               main_state_name(main_state_));
        return false;
    }
    main_state_ = s;
    return true;
}

// Called before the formula or the assumptions change and before each solve, to leave the previous
// answer behind.
void cd_solver::transition_to_unknown_state() {
    // Assumptions hold for one solve but must survive its answer, since failed() asks about them.
    // They are dropped here, at the first change after the answer, from both the external and the
    // internal list.
    if (main_state_ == SATISFIED || main_state_ == UNSATISFIED) {
        external->assumptions.clear();
        internal->reset_assumptions();
    }
    // CONFIGURING is left right below and only init brings it back, so the checkers are connected
    // once per init, ahead of the first clause that add passes on.
    if (main_state_ == CONFIGURING && check_internal && check_proof) connect_proof_checkers(*internal);
    if (main_state_ != UNKNOWN) set_state(UNKNOWN);
}

bool cd_solver::reserve(int max_var) {
    if (!has_memory()) return false;
    transition_to_unknown_state();
    // Marks the extended model as stale, so that val builds it again after the next satisfiable
    // answer.
    external->extended = false;
    try {
        external->init_vars(max_var);
    } catch (const std::bad_alloc&) {
        ZK_LOG(level_type::error, category_type::cdst, "cdst::cd_solver::reserve",
               "Memory allocation error for <%d> variables", max_var);
        return false;
    }
    return true;
}

bool cd_solver::limit(const std::string& n, int value) {
    if (!require_valid_state()) return false;
    return internal->limit(n, value);
}

// Takes one literal or the closing 0. For add(1), add(-2), add(0) the state after each call is
// ADDING, ADDING, UNKNOWN.
bool cd_solver::add(int lit) {
    if (!require_valid_state()) return false;
    // Zero skips the literal check, which would refuse it, because here it ends the clause.
    if (lit && !require_valid_lit(lit)) return false;
    transition_to_unknown_state();
    bool res;
    try {
        res = external->add(lit);
    } catch (const std::bad_alloc&) {
        ZK_LOG(level_type::error, category_type::cdst, "cdst::cd_solver::add", "Memory allocation error for literal <%d>",
               lit);
        return false;
    }
    clause_open = lit != 0;
    // The state follows the literal, whatever result the external layer returned. After an
    // allocation failure this line is not reached and the state stays UNKNOWN.
    set_state(lit ? ADDING : UNKNOWN);
    return res;
}

bool cd_solver::assume(int lit) {
    if (!require_valid_state() || !require_valid_lit(lit)) return false;
    // Must come before the new literal is stored: after an answer it empties the assumption lists,
    // and would otherwise wipe this one too.
    transition_to_unknown_state();
    external->extended = false;
    int ilit = 0;
    try {
        // Runs before the literal is recorded, so a failed allocation leaves no half-registered
        // assumption.
        ilit = external->internalize(lit);
    } catch (const std::bad_alloc&) {
        ZK_LOG(level_type::error, category_type::cdst, "cdst::cd_solver::assume",
               "Memory allocation error for literal <%d>", lit);
        return false;
    }
    external->assumptions.push_back(lit);
    // When internalize gives 0 there is no internal literal to assume; the external list still
    // keeps the assumption.
    if (ilit) internal->assume(ilit);
    return true;
}

// Only sets a flag and tests no state, since require_valid_state would refuse during SOLVING, just
// when this call is needed.
void cd_solver::terminate() {
    if (internal) internal->termination_flag.store(true);
}

// Leads from any earlier state through UNKNOWN and SOLVING to a state that matches the result.
// That final state decides which questions are answered next: val needs SATISFIED, failed needs
// UNSATISFIED.
int cd_solver::solve() {
    if (!has_memory()) return int(zk::result_status::error);
    transition_to_unknown_state();
    set_state(SOLVING);
    external->extended = false;
    external->mark_molten();
    // The options read at their use take the values held now: the parameter
    // store's when it holds the cdst table, else this solver's settings.
    opts.refresh_at_use_from_store();
    // Copies the values just refreshed into the engine; in the opposite order this solve would run
    // with the previous ones.
    internal->opts.take_at_use(opts);
    zk::result_status r;
    try {
        r = internal->solve();
    } catch (const std::bad_alloc&) {
        ZK_LOG(level_type::error, category_type::cdst, "cdst::cd_solver::solve", "Memory allocation error while solving");
        r = zk::result_status::error;
    }
    // Stands after the catch, so it also runs when the solve ended in an allocation failure.
    internal->stop_solve_watch();
    const int res = int(r);
    // The checks use the assumptions of this solve, so they come before any clearing. A failing
    // set is checked only if there were assumptions.
    if (check_internal) {
        if (res == 10) external->check_satisfiable();
        else if (res == 20 && opts.check_failed && !external->assumptions.empty()) external->check_failing();
    }
    internal->reset_per_solve_settings();
    if (res == 10) set_state(SATISFIED);
    else if (res == 20) set_state(UNSATISFIED);
    else set_state(UNKNOWN);
    // Results 10 and 20 leave the clearing to transition_to_unknown_state. A result of 0 ends in
    // UNKNOWN, where that method no longer clears, so it is done here.
    if (res == 0) {
        external->assumptions.clear();
        internal->reset_assumptions();
    }
    return res;
}

bool cd_solver::failed(int lit) {
    if (!require_valid_state() || !require_valid_lit(lit)) return false;
    // Failed assumptions belong to an unsatisfiable answer; any change to the formula or
    // assumptions leaves that state and ends the right to ask.
    if (main_state_ != UNSATISFIED) {
        ZK_LOG(level_type::error, category_type::cdst, "cdst::cd_solver::failed",
               "Can only get failed assumptions in unsatisfied state (%d)", int(main_state_));
        return false;
    }
    return external->failed(lit);
}

// A result of 0 means no value: the literal was refused or the solver is not in SATISFIED.
int cd_solver::val(int lit) {
    if (!require_valid_state() || !require_valid_lit(lit)) return 0;
    if (main_state_ != SATISFIED) return 0;
    // The model is extended on the first question after an answer, not by solve, so callers that
    // never ask don't pay for it.
    if (!external->extended) external->extend();
    return external->model_value(lit);
}

bool cd_solver::read_dimacs() {
    if (!require_valid_state() || !text_parser) return false;
    if (text_parser->cnf_file_name.empty()) {
        ZK_LOG(level_type::error, category_type::cdst, "cdst::cd_solver::read_dimacs", "CNF file name is empty");
        return false;
    }
    // A first add, assume, reserve or solve leaves CONFIGURING, so the file can't be mixed with
    // clauses given earlier.
    if (main_state_ != CONFIGURING) {
        ZK_LOG(level_type::error, category_type::cdst, "cdst::cd_solver::read_dimacs",
               "Can only read DIMACS file right after initialization");
        return false;
    }
    auto p = std::make_shared<Parser>(this, text_parser);
    return p->init_cnf();
}

// Loads an assignment through the parser and tests the stored clauses against it. The answer is 10
// when it satisfies them, 20 when it does not and 101 when the check could not be made.
int cd_solver::read_solution(const std::string& path) {
    if (!require_valid_state() || !text_parser) return 101;
    // Mode and path are set on the shared reader before the Parser is built from it.
    text_parser->input_mode = 2;
    text_parser->solution_file_name = path;
    {
        auto p = std::make_shared<Parser>(this, text_parser);
        if (!p->init_slt()) return 101;
    }
    std::size_t count = 0;
    const std::vector<std::int8_t>& sol = external->solution;
    const int mv = external->max_var;
    auto value = [&](int l) -> int {
        const int v = std::abs(l);
        // A variable beyond max_var or the end of the array counts as unassigned, and the bounds
        // are tested before the element is read.
        if (v > mv || std::size_t(v) >= sol.size() || !sol[std::size_t(v)]) return 0;
        // Turns the variable's value into the literal's: with -1 stored for variable 3, literal 3
        // gives -1 and literal -3 gives 1.
        return l > 0 ? sol[std::size_t(v)] : -sol[std::size_t(v)];
    };
    if (external->check_assignment(value, count)) {
        ZK_LOG(level_type::notice, category_type::cdst, "cdst::cd_solver::read_solution",
               "After checking solution in <%zd> clauses result is satisfactory (%s).", count, "SAT");
        return 10;
    }
    ZK_LOG(level_type::error, category_type::cdst, "cdst::cd_solver::read_solution",
           "After checking solution in <%zd> clauses result is unsatisfactory (%s).", count, "UNSAT");
    return 20;
}

bool cd_solver::print_witness(zk::result_status status, bool emit) {
    if (!require_valid_state()) return false;
    if (!witness) {
        ZK_LOG(level_type::error, category_type::cdst, "cdst::cd_solver::print_witness",
               "Cdst witness data was not created.");
        return false;
    }
    // Starts from an empty record, so literals or a model name from an earlier call can't remain.
    witness->reset();
    witness->output = opts.witness_output;
    witness->in_file = opts.witness_in_file;
    witness->binary = opts.witness_binary_format;
    witness->var_count = require_valid_or_solving_state() ? external->max_var : 0;
    witness->status = int(status);
    witness->algorithm_name = "cdst";
    if (text_parser && !text_parser->model_name.empty()) witness->model_name = text_parser->model_name;
    for (int i = 1; i <= witness->var_count; i++) {
        // Outside SATISFIED there is no model to read, and each variable is listed as its positive
        // literal. The choice follows the solver's state, not the status argument.
        int lit = i;
        if (require_valid_state() && require_valid_lit(i) && main_state_ == SATISFIED) {
            if (!external->extended) external->extend();
            lit = external->model_value(i) > 0 ? i : -i;
        }
        witness->literals.push_back(lit);
    }
    // The record is already filled at this point, so callers can read it even when false is
    // returned because no output is switched on or there are no variables.
    if ((!witness->output && !witness->in_file) || witness->var_count == 0) return false;
    if (!emit) return true;
    // the framework's witness record prints the lines and writes the witness file
    zk::wit::witness_data w;
    w.set_output_switches(witness->output, witness->in_file, witness->binary);
    w.set_res_status(status);
    w.set_algorithm_name(witness->algorithm_name);
    w.set_input_file_name(witness->model_name);
    w.set_variable_count(std::uint64_t(witness->var_count));
    w.set_witness(std::vector<std::int32_t>(witness->literals.begin(), witness->literals.end()));
    return w.print([](const std::string& line) {
        ZK_LOG(level_type::info, category_type::cdst, "cdst::cd_solver::print_witness", "%s", line);
    });
}

bool cd_solver::write_dimacs(const std::string& path, int min_vars) {
    static const char* fn = "cdst::cd_solver::write_dimacs";
    if (!require_valid_state()) return false;
    // restoring reads its options as they stand now
    opts.refresh_at_use_from_store();
    internal->opts.take_at_use(opts);
    if (internal->opts.restore_all > 1 || !external->restore_marks.empty()) {
        // Clauses whose removal a reused literal invalidated go back first
        // (propagated only at the root: an answer may still hold its trail).
        internal->report('+');
        external->restore_clauses();
        internal->report('r');
        // A conflict while propagating at the root holds without any decision, so the formula
        // itself is unsatisfiable and the empty clause is recorded.
        if (!internal->is_unsat() && internal->level() == 0 && !internal->propagate()) internal->learn_empty_clause();
    } else {
        internal->report('*');
    }
    // The header states the clause count and highest variable before any clause, so a counting
    // pass runs first. Restoring precedes both passes, so that the count includes the restored
    // clauses.
    ClauseCounter counter;
    if (require_valid_state()) internal->traverse_clauses(counter);
    // Tested only now, so a call with an empty path still restores clauses.
    if (path.empty()) {
        ZK_LOG(level_type::warning, category_type::cdst, fn, "File name for cd_solver.write_dimacs is empty.");
        return false;
    }
    const std::shared_ptr<zk::fs::i_file> f = zk::cnf_support::open_write_file(path);
    if (!f || !f->is_opened()) {
        ZK_LOG(level_type::warning, category_type::cdst, fn, "Failed to open DIMACS file <%s> for writing", path);
        return false;
    }
    // min_vars can raise the declared number but not lower it: with min_vars 10, highest variable
    // 7 and 12 clauses the header is "p cnf 10 12".
    const int v = std::max(min_vars, counter.max_var);
    const std::string header = "p cnf " + std::to_string(v) + " " + std::to_string(counter.count) + "\n";
    bool ok = zk::cnf_support::write_text(*f, header);
    if (!ok) {
        ZK_LOG(level_type::warning, category_type::cdst, fn, "Writing header <%s> to DIMACS file <%s> failed.", header,
               path);
    }
    std::string body;
    if (ok) {
        ClauseStringWriter w(&body);
        if (!internal->traverse_clauses(w)) {
            ZK_LOG(level_type::warning, category_type::cdst, fn, "Traverse clauses failed. String: <%s>", body);
            ok = false;
        }
    }
    // A failed close counts as a failed write, since buffered text may be lost at that point.
    if (ok && !(zk::cnf_support::write_text(*f, body) && f->close())) {
        ZK_LOG(level_type::warning, category_type::cdst, fn, "Writing all clauses to DIMACS file <%s> failed.", path);
        ok = false;
    }
    return ok;
}

// Collects the root units and then the witnesses, walked backward, in one string. The file is
// touched only after both walks succeed.
bool cd_solver::write_extension(const std::string& path) {
    static const char* fn = "cdst::cd_solver::write_extension";
    if (!require_valid_state()) return false;
    std::string body;
    WitnessStringWriter w(&body);
    if (!external->traverse_root_units(w) || !external->traverse_witnesses_backward(w)) {
        ZK_LOG(level_type::warning, category_type::cdst, fn, "Traverse witnesses_backward failed. String: <%s>", body);
        return false;
    }
    bool ok;
    if (!body.empty()) {
        ok = zk::cnf_support::write_str_to_file(path, body);
    } else {
        // nothing to write: the file is made empty
        const std::shared_ptr<zk::fs::i_file> f = zk::cnf_support::open_write_file(path);
        ok = f && f->is_opened() && f->close();
    }
    if (!ok)
        ZK_LOG(level_type::warning, category_type::cdst, fn, "Writing all witnesses to DIMACS file <%s> failed.", path);
    return ok;
}

void cd_solver::section(const std::string& title) {
    // The destructor sets DELETING before it releases the engine, whose statistics are updated
    // below.
    if (main_state_ == DELETING) return;
    ZK_LOG(level_type::info, category_type::cdst, "cdst::cd_solver::section",
           "----- -------------------- [SECTION = %s] ------------------------------", title);
    internal->stats.sections++;
}

}  // namespace cdst
