/*
 * Runs the GLCS solver as one algorithm of the framework, from an input file or a ready clause
 * storage to a result status and witness. init_memory has to come first, as it creates the solver
 * that init configures and app_main uses; stop releases it. app_main takes the given storage or
 * has parse_input fill the parser's, copies the clauses into the solver through
 * add_clauses_to_solver, solves, and publishes the outcome in result_status_ and witness_data_.
 * solver_mutex_ guards the replacement of solver_ against a stop request arriving meanwhile.
 */
#include "sat/glcs/glcs_algorithm.h"

#include <algorithm>

#include "cnf/cnf_parser.h"
#include "cnf/cnf_storage.h"
#include "cnf/witness_data.h"
#include "framework/core/types.h"
#include "framework/app/manager_holder.h"
#include "framework/logs/log.h"
#include "sat/glcs/params.h"

namespace glcs {

namespace {
using zk::logs::category_type;
using zk::logs::level_type;
constexpr category_type kCat = category_type::glcs;
constexpr int kError = static_cast<int>(zk::result_status::error);
// Largest variable a literal code can name (2 * var + 1 stays in 32 bits).
constexpr std::uint64_t kMaxVariable = (1u << 30) - 1;
}  // namespace

const char* result_name(int status) { return zk::result_status_short_name(status); }

glcs_algorithm_impl::glcs_algorithm_impl() : zk::algorithm_general("GLCS") {}

glcs_algorithm_impl::~glcs_algorithm_impl() { solver_.reset(); }

const char* glcs_algorithm_impl::get_notice() const {
    return "palvex - combinatorial optimisation solvers";
}

// Builds the new solver completely before taking the lock, so a stop request waits only for the
// pointer to be replaced. A second call discards the previous solver along with its clauses.
bool glcs_algorithm_impl::init_memory() {
    if (!zk::algorithm_general::init_memory()) return false;
    if (solver_) {
        ZK_LOG(level_type::notice, kCat, "glcs::glcs_algorithm_impl::init_memory",
               "Previous <gs_solver> will be destroyed.");
    }
    auto fresh = std::make_shared<gs_solver>(code_ + "_algorithm");
    // The solver shares this object's parser, so its own DIMACS reader stores the clauses where
    // app_main later looks for them.
    fresh->set_parser(cnf_parser_);
    std::lock_guard<std::mutex> lock(solver_mutex_);
    solver_ = std::move(fresh);
    return true;
}

// Holding the lock during the interrupt keeps stop and init_memory from releasing the solver
// halfway through. Without a solver the request has no effect.
void glcs_algorithm_impl::on_stop_request() {
    std::lock_guard<std::mutex> lock(solver_mutex_);
    if (solver_) solver_->interrupt();
}

bool glcs_algorithm_impl::init() {
    show_info();
    if (!solver_) {
        ZK_LOG(level_type::error, kCat, "glcs::glcs_algorithm_impl::init", "gs_solver is not initialized");
        return false;
    }
    bool ok = solver_->configure();
    // Set even when configure fails, so that a later stop still reports that there was something
    // to stop.
    initialised_.store(true);
    return ok;
}

// Takes the pointer out under the lock but drops it outside, so a stop request need not wait for
// the solver's destruction. Returns true once per init: the exchange clears the flag, and a
// repeated call returns false.
bool glcs_algorithm_impl::stop() {
    std::shared_ptr<gs_solver> s;
    {
        std::lock_guard<std::mutex> lock(solver_mutex_);
        s = std::move(solver_);
    }
    s.reset();
    return initialised_.exchange(false);
}

bool glcs_algorithm_impl::parse_input() {
    constexpr const char* fn = "glcs::glcs_algorithm_impl::parse_input";
    if (!cnf_parser_ || input_cnf_file_.empty()) {
        ZK_LOG(level_type::error, kCat, fn, "CNF file name is empty");
        return false;
    }
    cnf_parser_->set_cnf_file_name(input_cnf_file_);
    ZK_LOG(level_type::notice, kCat, fn, "%s",
           "----- ------------------------------ [SECTION = parsing] -------------------------------------------");
    zk::stopwatch watch;
    watch.start();
    // Either reader leaves its clauses in the storage of cnf_parser_, so the rest of the run does
    // not depend on the choice. The second one needs solver_, which app_main has checked before
    // calling.
    bool ok = param_bool(pid::univ_cnf_parser_use) ? cnf_parser_->parse_cnf_data() : solver_->parse_dimacs();
    std::int64_t lap = watch.stop();
    ZK_LOG(level_type::info, kCat, fn, "Parsing is finished. Parsing duration = %s",
           zk::duration_to_string(static_cast<std::uint64_t>(lap)));
    if (!ok) {
        ZK_LOG(level_type::error, kCat, fn, "Parsing DIMACS file failed: <%s>", input_cnf_file_);
        return false;
    }
    cnf_parser_->check_input_data_format(zk::input_data_format::cnf, code_);
    return cnf_parser_->final_check();
}

// Pre: storage present. Post: every clause of the stream is in the solver (an
// empty clause makes it unsatisfiable); false on an unusable storage.
bool glcs_algorithm_impl::add_clauses_to_solver(zk::cnf_storage& storage) {
    constexpr const char* fn = "glcs::glcs_algorithm_impl::add_clauses_to_solver";
    // A storage of empty clauses alone has no variables, yet it is an input:
    // no assignment satisfies it.
    const bool only_empty_clauses =
        storage.get_max_variable() == 0 && storage.get_input_lits_count() > 0 && storage.get_clause_count() != 0;
    // A storage without hard clauses reaches here only once checked: it is solved.
    if (storage.is_empty() && !only_empty_clauses && !storage.get_input_lits().empty()) {
        ZK_LOG(level_type::warning, kCat, fn, "Input CNF storage is empty: %s", storage.to_string());
        return false;
    }
    const std::vector<std::int32_t>& stream = storage.get_input_lits();
    std::uint64_t header = storage.get_variable_count();
    std::uint64_t max_var = storage.get_max_variable();
    // The header may announce unused variables, but no more than the input can hold.
    std::uint64_t justified = max_var + stream.size();
    if (max_var > kMaxVariable) {
        ZK_LOG(level_type::error, kCat, fn, "Variable index (%llu) is beyond the supported range (%llu).",
               static_cast<unsigned long long>(max_var), static_cast<unsigned long long>(kMaxVariable));
        return false;
    }
    std::uint64_t nvars = header;
    if (nvars > justified || nvars > kMaxVariable) {
        ZK_LOG(level_type::warning, kCat, fn,
               "Header variable count (%llu) is beyond what the input holds; %llu variables are created.",
               static_cast<unsigned long long>(header), static_cast<unsigned long long>(max_var));
        nvars = max_var;
    }
    // Limit up to which literals may still add variables later. With a header of 3 and six stream
    // entries it is 6: literal 5 makes the solver grow to five variables, literal 7 is refused.
    std::uint64_t var_limit = std::min<std::uint64_t>(std::max<std::uint64_t>(nvars, stream.size()), kMaxVariable);
    solver_->reserve_vars(static_cast<int>(nvars));
    std::uint64_t hc = storage.get_clause_count();
    // Every clause takes at least its closing 0 in the stream, so the stream length caps a header
    // count that is too large.
    solver_->reserve_clauses(static_cast<int>(std::min<std::uint64_t>(hc, stream.size())));
    for (std::uint64_t i = 0; i < nvars; ++i) solver_->create_var(true, true);

    std::vector<Lit> buffer;
    bool warned_beyond = false;
    for (std::int32_t d : stream) {
        if (d != 0) {
            // Widened to 64 bits before the sign change, because negating the smallest 32-bit
            // integer would overflow; -2147483648 becomes 2147483648 and is then caught by the
            // limit.
            std::uint64_t v = d < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(d))
                                    : static_cast<std::uint64_t>(d);
            if (v > static_cast<std::uint64_t>(solver_->var_count())) {
                if (v > var_limit) {
                    ZK_LOG(level_type::error, kCat, fn, "Literal %d is beyond the variable count %llu.", d,
                           static_cast<unsigned long long>(nvars));
                    return false;
                }
                if (!warned_beyond) {
                    ZK_LOG(level_type::warning, kCat, fn,
                           "Literal %d is beyond the header variable count %llu; the variables are created.", d,
                           static_cast<unsigned long long>(header));
                    warned_beyond = true;
                }
                while (static_cast<std::uint64_t>(solver_->var_count()) < v) solver_->create_var(true, true);
            }
            // DIMACS numbers variables from 1, the solver from 0, and the sign becomes a flag: -3
            // turns into variable 2, negated.
            buffer.push_back(mkLit(static_cast<Var>(v - 1), d < 0));
        } else if (!buffer.empty()) {
            solver_->add_input_clause(buffer);
            buffer.clear();
        } else {
            ZK_LOG(level_type::warning, kCat, fn, "%s", "Input CNF storage contents two zeros!");
            // An empty clause cannot be satisfied: the formula is unsatisfiable.
            solver_->add_empty_clause();
        }
    }
    storage.check_cleaning_clauses();
    return true;
}

// Each early return sets result_status_ to error and returns the same code, so a caller may read
// either one. A formula found unsatisfiable is a normal result and goes through to the end.
int glcs_algorithm_impl::app_main() {
    constexpr const char* fn = "glcs::glcs_algorithm_impl::app_main";
    result_status_ = zk::result_status::unknown;
    warn_unread_solution_file(kCat);
    if (cnf_storage_) warn_unused_prefatory(*cnf_storage_, kCat, nullptr);
    if (!solver_) {
        ZK_LOG(level_type::error, kCat, fn, "gs_solver is missing!");
        result_status_ = zk::result_status::error;
        return kError;
    }
    std::shared_ptr<zk::cnf_storage> storage;
    bool usable = false;
    if (cnf_storage_) {
        storage = cnf_storage_;
        // Without any clause the formula is satisfied by every assignment: it is
        // solved, once its header agrees that it counts no clause.
        const auto* weighted = dynamic_cast<const zk::wcnf_storage*>(storage.get());
        // Soft clauses are counted apart from the literal stream, so a weighted storage with an
        // empty stream but some soft clauses is not taken as trivially satisfied.
        const bool no_clauses =
            storage->get_input_lits_count() == 0 && (!weighted || weighted->get_soft_clauses_count() == 0);
        std::string message;
        // check_counters runs only for a storage without clauses, and its message is logged below
        // if the header disagrees. Any other storage goes through check_input_storage instead.
        if (no_clauses && storage->check_counters(message)) {
            ZK_LOG(level_type::info, kCat, fn, "%s: input CNF storage <%s> holds no clauses (%llu variables).", code_,
                   storage->get_model_name(), static_cast<unsigned long long>(storage->get_variable_count()));
        } else if (no_clauses || !check_input_storage(*storage, kCat, false)) {
            if (no_clauses)
                ZK_LOG(level_type::error, kCat, fn, "%s: input CNF storage <%s>: %s", code_, storage->get_model_name(),
                       message);
            result_status_ = zk::result_status::error;
            return kError;
        }
        usable = true;
        input_cnf_file_ = storage->get_model_name();
        // Gives the parser the same storage, so code that asks the parser sees the input being
        // solved and not an earlier one.
        if (cnf_parser_) cnf_parser_->set_cnf_storage(storage);
    } else {
        usable = parse_input();
        if (cnf_parser_) storage = cnf_parser_->get_cnf_storage();
    }
    if (!storage) {
        ZK_LOG(level_type::error, kCat, fn, "CNF storage is empty. (%d)", kError);
        result_status_ = zk::result_status::error;
        return kError;
    }
    if (!usable) {
        ZK_LOG(level_type::error, kCat, fn, "Failed to parse input CNF file <%s>. (%d)", input_cnf_file_, kError);
        result_status_ = zk::result_status::error;
        return kError;
    }
    // Variables and clauses are added to whatever the solver already holds, so a new formula needs
    // a fresh solver from init_memory.
    if (!add_clauses_to_solver(*storage)) {
        result_status_ = zk::result_status::error;
        return kError;
    }
    // Clears the budgets before the solve, so that limits left on the solver don't cut this run
    // short. The empty first argument means that no assumptions are made.
    solver_->clear_budgets();
    zk::result_status r = solver_->solve_limited({}, true, false);
    int status = static_cast<int>(r);
    ZK_LOG(level_type::notice, kCat, fn, "%s",
           "----- ------------------------------ [SECTION = result] --------------------------------------------");
    ZK_LOG(level_type::info, kCat, fn, "%s algorithm result = %d (%s)", code_, status, result_name(status));
    ZK_LOG(level_type::info, kCat, fn, "%s solving total time = %.3f (sec)", code_, solver_->last_solve_seconds());
    // Fetched after the solve. For any result but sat, the branch below resets the data before
    // storing status and name, so no earlier model can be read as an answer.
    witness_data_ = solver_->witness();
    solver_->printStats();
    if (r == zk::result_status::sat) {
        solver_->print_model(r);
    } else {
        witness_data_->reset_data();
        witness_data_->set_res_status(r);
        witness_data_->set_algorithm_name("glcs");
    }
    result_status_ = r;
    return status;
}

// Merges the parameter table into the global manager, if one exists, so the GLCS parameters are
// known there once the object is built.
glcs_algorithm::glcs_algorithm() {
    impl_ = std::make_shared<glcs_algorithm_impl>();
    zk::holder_ptr h = zk::global_manager_holder();
    if (h) h->get_param_manager().merge_map(param_table());
}

bool glcs_algorithm::is_enabled() const { return param_bool(pid::algorithm_enable); }

}  // namespace glcs
