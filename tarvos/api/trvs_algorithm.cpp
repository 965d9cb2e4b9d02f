/*
 * Runs the Tarvos solver as an algorithm of the framework. The outer class merges the parameter
 * table into the framework's manager, and the inner one goes through init_memory, init, app_main
 * and stop, in that order. init copies parameters into the solver's options, and app_main reads
 * the LP file, runs the solver, maps its status to a framework result and writes the solution if a
 * file is named. The solver is shared state behind a mutex: methods take their own reference, so a
 * stop request can arrive from another thread during a run.
 */
#include "tarvos/api/trvs_algorithm.h"

#include <algorithm>

#include "framework/app/manager_holder.h"
#include "framework/logs/log.h"
#include "framework/params/framework_params.h"
#include "framework/params/param_manager.h"
#include "framework/util/time_utils.h"
#include "tarvos/api/tarvos.h"
#include "tarvos/api/trvs_params.h"
#include "tarvos/base/hg_log.h"
#include "tarvos/base/hg_option_access.h"

namespace tarvo {

namespace {
using zk::logs::category_type;
using zk::logs::level_type;
using zk::store::value_type;
constexpr category_type kCat = category_type::trvs;

// The parameter's definition and typed values: from the live manager, or the
// table's defaults without one.
const zk::store::param_desc* table_row(zk::store::param id) {
    const auto& t = trvs_param_table();
    auto it = t.find(id);
    return it == t.end() ? nullptr : &it->second;
}

// The manager's value wins over the table's default, and an id unknown to both gives an empty
// string, which the callers read as "write no file".
std::string text_param(zk::store::param id) {
    zk::holder_ptr h = zk::global_manager_holder();
    if (h && h->get_param_manager().has_value(id, value_type::string)) return h->get_param_manager().get_string(id);
    const zk::store::param_desc* d = table_row(id);
    return d ? d->default_val : std::string();
}
// A file the run was asked to write that could not be written is said in the
// framework's log: with the engine's output off its own messages are not shown.
// The run's result is not changed.
void report_write(HgStatus status, const char* what, const std::string& file, const char* fn) {
    // The caller passes its own name as fn, so the entry appears under the method that wanted the
    // file. kOk logs nothing.
    if (status == HgStatus::kError)
        ZK_LOG(level_type::error, kCat, fn, "Writing the %s file failed: <%s>", what, file);
    else if (status == HgStatus::kWarning)
        ZK_LOG(level_type::warning, kCat, fn, "Writing the %s file <%s> ended with a warning", what, file);
}

// A model with integer columns that the options send down the continuous path
// is solved without its integrality: the answer is the relaxation's, and the
// framework's log says so whatever the engine's output setting.
void log_relaxation_notice(const Tarvos& solver) {
    constexpr const char* fn = "tarvo::tarvos_algorithm_impl::app_main";
    const HgOptions& options = solver.getOptions();
    const HgModel& model = solver.getModel();
    if (!model.lp_.isMip()) return;
    const bool relax = options.solve_relaxation;
    const bool not_auto = options.solver != "auto";
    if (!relax && !not_auto) return;
    // Only solver "auto" gets to the quadratic wording. With another solver the Hessian is dropped
    // as well, so the LP message below applies and log_hessian_notice adds the rest.
    if (!not_auto && model.hessian_.dim_ != 0) {
        ZK_LOG(level_type::warning, kCat, fn,
               "Solving QP relaxation since solve_relaxation is true: integrality is ignored and the result is that "
               "of the continuous relaxation");
        return;
    }
    // The reason is put together from optional pieces: with both causes and solver "simplex" it
    // reads "since solve_relaxation is true and solver = simplex".
    ZK_LOG(level_type::warning, kCat, fn,
           "Solving LP relaxation since%s%s%s: integrality is ignored and the result is that of the continuous "
           "relaxation",
           relax ? " solve_relaxation is true" : "", relax && not_auto ? " and" : "",
           not_auto ? " solver = " + options.solver : std::string());
}

// A quadratic objective that a solver other than "auto" sends down the linear
// path is dropped: the answer is that of the linear terms alone. The engine
// says so in its log; when that log is off, the framework's log says it here.
void log_hessian_notice(const Tarvos& solver) {
    constexpr const char* fn = "tarvo::tarvos_algorithm_impl::app_main";
    const HgOptions& options = solver.getOptions();
    if (solver.getModel().hessian_.dim_ == 0 || options.solver == "auto") return;
    if (hgUserLogEnabled(options.log_options)) return;
    ZK_LOG(level_type::warning, kCat, fn,
           "Solving the LP without its Hessian since solver = %s: the quadratic terms are ignored and the objective "
           "value is that of the linear terms only",
           options.solver);
}

// The reasons the engine refuses a model with a quadratic objective, said in
// the framework's log after a failed run when the engine's own log is off.
void log_qp_refusal(const Tarvos& solver) {
    constexpr const char* fn = "tarvo::tarvos_algorithm_impl::app_main";
    const HgOptions& options = solver.getOptions();
    const HgModel& model = solver.getModel();
    const HgHessian& h = model.hessian_;
    // Stays silent when another solver drops the Hessian, since convexity is then no reason for a
    // failure.
    if (h.dim_ == 0 || options.solver != "auto" || hgUserLogEnabled(options.log_options)) return;
    if (model.lp_.isMip() && !options.solve_relaxation) {
        ZK_LOG(level_type::error, kCat, fn,
               "Cannot solve MIQP problems with Tarvos (solve_relaxation = true solves the continuous relaxation)");
        return;
    }
    // Each column's diagonal entry leads it in the engine's normal form.
    const bool minimize = model.lp_.sense_ == ObjSense::kMinimize;
    int count = 0;
    double worst = 0.0;
    for (int j = 0; j < h.dim_; ++j) {
        // A column without entries has a zero diagonal, which this sign test allows.
        if (h.start_[j] == h.start_[j + 1]) continue;
        // Maximisation is brought to the minimisation test by flipping the sign. Diagonals -2, 3
        // and 1 under maximisation become 2, -3 and -1, so count is 2 and worst is -3, reported as
        // the range (0, 3].
        const double d = minimize ? h.value_[h.start_[j]] : -h.value_[h.start_[j]];
        if (d < 0) {
            ++count;
            worst = std::min(worst, d);
        }
    }
    // No diagonal entry of the wrong sign means that this test cannot explain the failure, so
    // nothing is claimed.
    if (count == 0) return;
    if (minimize)
        ZK_LOG(level_type::error, kCat, fn,
               "Cannot solve non-convex QP problems with Tarvos: the Hessian has %d diagonal entries in [%g, 0) so "
               "is not positive semidefinite for minimization",
               count, worst);
    else
        ZK_LOG(level_type::error, kCat, fn,
               "Cannot solve non-convex QP problems with Tarvos: the Hessian has %d diagonal entries in (0, %g] so "
               "is not negative semidefinite for maximization",
               count, -worst);
}
}  // namespace

// The model status decides, and the run status counts only for model statuses not listed: an
// optimal model is an optimum even if the run ended with a warning. An unlisted status gives error
// after a failed run and unknown otherwise.
zk::result_status result_from_run(HgStatus run_status, HgModelStatus model_status) {
    using zk::result_status;
    switch (model_status) {
        case HgModelStatus::kOptimal:
        case HgModelStatus::kModelEmpty: return result_status::optimum;
        case HgModelStatus::kInfeasible: return result_status::unsat;
        // An unbounded model has feasible points but no optimum, hence sat and not optimum.
        case HgModelStatus::kUnbounded: return result_status::sat;
        case HgModelStatus::kTimeLimit: return result_status::timeout;
        case HgModelStatus::kInterrupt: return result_status::abort;
        case HgModelStatus::kLoadError:
        case HgModelStatus::kModelError:
        case HgModelStatus::kPresolveError:
        case HgModelStatus::kSolveError:
        case HgModelStatus::kPostsolveError:
        case HgModelStatus::kMemoryLimit: return result_status::error;
        default: return run_status == HgStatus::kError ? result_status::error : result_status::unknown;
    }
}

tarvos_algorithm_impl::tarvos_algorithm_impl() : zk::algorithm_general("TRVS") {}

tarvos_algorithm_impl::~tarvos_algorithm_impl() {
    std::lock_guard<std::mutex> lock(solver_mutex_);
    solver_.reset();
}

// Hands out a shared reference taken under the lock. The solver thus stays alive for the caller
// even if stop() or init_memory() replaces the member meanwhile.
std::shared_ptr<Tarvos> tarvos_algorithm_impl::solver() const {
    std::lock_guard<std::mutex> lock(solver_mutex_);
    return solver_;
}

void tarvos_algorithm_impl::on_stop_request() {
    // The lock is already released when requestStop is called. The pointer is null before
    // init_memory and after stop, and the request then has no effect.
    std::shared_ptr<Tarvos> s = solver();
    if (s) s->requestStop();
}

bool tarvos_algorithm_impl::init_memory() {
    if (!zk::algorithm_general::init_memory()) return false;
    std::shared_ptr<Tarvos> fresh = std::make_shared<Tarvos>();
    {
        std::lock_guard<std::mutex> lock(solver_mutex_);
        if (solver_)
            ZK_LOG(level_type::info, kCat, "tarvo::tarvos_algorithm_impl::init_memory",
                   "Previous <Tarvos> will be destroyed.");
        // After the swap fresh holds the former solver, if any. Releasing it outside the block
        // keeps a possibly long destruction from blocking solver() in another thread.
        solver_.swap(fresh);
    }
    fresh.reset();
    if (solver()) return true;
    ZK_LOG(level_type::error, kCat, "tarvo::tarvos_algorithm_impl::init_memory", "Memory allocation error for Tarvos!");
    return false;
}

// Passes each engine option from the framework's parameters to the solver that init_memory
// created. A refused option is not fatal: it keeps its value and init still succeeds.
bool tarvos_algorithm_impl::init() {
    constexpr const char* fn = "tarvo::tarvos_algorithm_impl::init";
    show_info();
    std::shared_ptr<Tarvos> s = solver();
    if (!s) {
        ZK_LOG(level_type::error, kCat, fn, "LP solver is not initialized!");
        return false;
    }
    // Read back by stop(), which returns whether an init came before it.
    initialised_.exchange(true);
    zk::holder_ptr h = zk::global_manager_holder();
    HgOptions& options = s->optionsForAdapter();
    for (zk::store::param id = pid::first_engine_option; id <= pid::last_engine_option; ++id) {
        // Starts from the table's definition and switches to the manager's when that has a value.
        // The second pointer refers to the manager's data, so h has to stay held while row is in
        // use. An id found in neither is skipped.
        const zk::store::param_desc* row = table_row(id);
        if (h && h->get_param_manager().has_value(id, row ? row->type : value_type::string))
            row = &h->get_param_manager().get_param_desc(id);
        if (!row) continue;
        const std::string& key = row->key;
        const std::string prefix = kTrvsPrefix;
        if (key.size() < prefix.size() || key.compare(0, prefix.size(), prefix) != 0) {
            ZK_LOG(level_type::warning, kCat, fn, "Param with id <%s> is not for Tarvos (no prefix <%s>).", key,
                   prefix);
            continue;
        }
        // The solver knows its options by the bare name, so what follows the prefix is the
        // option's name.
        const std::string name = key.substr(prefix.size());
        // Asked again with row->type, because row may by now be the manager's definition.
        const bool live = h && h->get_param_manager().has_value(id, row->type);
        switch (row->type) {
            case value_type::string: {
                const std::string value = live ? h->get_param_manager().get_string(id) : row->default_val;
                // A value other than the table's default that the engine refuses is named here as
                // well: with the engine's output off its own message is never shown.
                if (s->setOptionValue(name, value) == HgStatus::kError && value != row->default_val)
                    ZK_LOG(level_type::warning, kCat, fn,
                           "Param <%s> = <%s> is refused by Tarvos: the option keeps its value.", key, value);
                break;
            }
            case value_type::boolean: {
                // Only the exact text "true" counts as true in a default; any other text gives
                // false.
                const bool value = live ? h->get_param_manager().get_bool(id) : row->default_val == "true";
                int index = 0;
                if (getOptionIndex(options.log_options, name, options.records, index) != HgOptionStatus::kOk) break;
                OptionRecord* record = options.records[index];
                // The static_cast below is valid only for a bool record, so the type is tested
                // before the value is written.
                if (record->type != HgOptionType::kBool) {
                    hgUserLog(options.log_options, HgLogType::kError,
                              "setLocalOptionValue: Option \"%s\" cannot be assigned a bool\n", name.c_str());
                    break;
                }
                *static_cast<OptionRecordBool*>(record)->value = value;
                // The value was written straight into the record, so the solver has to be told of
                // the change separately.
                s->optionChangeAction();
                break;
            }
            case value_type::integer: {
                // The default is parsed as text here and again when a value is refused, so the
                // table must hold a valid number: std::stoi throws on anything else. A refused
                // default passes without a warning.
                const int value = live ? h->get_param_manager().get_int(id) : std::stoi(row->default_val);
                if (setLocalOptionValue(options.log_options, name, options.records, value) == HgOptionStatus::kOk)
                    s->optionChangeAction();
                else if (value != std::stoi(row->default_val))
                    ZK_LOG(level_type::warning, kCat, fn,
                           "Param <%s> = <%d> is refused by Tarvos: the option keeps its value.", key, value);
                break;
            }
            case value_type::real: {
                // Same scheme as for integers, with std::stod making the same demand on the
                // default text.
                const double value = live ? h->get_param_manager().get_double(id) : std::stod(row->default_val);
                if (setLocalOptionValue(options.log_options, name, options.records, value) == HgOptionStatus::kOk)
                    s->optionChangeAction();
                else if (value != std::stod(row->default_val))
                    ZK_LOG(level_type::warning, kCat, fn,
                           "Param <%s> = <%g> is refused by Tarvos: the option keeps its value.", key, value);
                break;
            }
        }
    }
    return true;
}

// Reads the LP file into the solver and, if a model file is named, writes the model out again. A
// failed write is logged but does not make the load fail.
bool tarvos_algorithm_impl::load_file_data() {
    constexpr const char* fn = "tarvo::tarvos_algorithm_impl::load_file_data";
    std::shared_ptr<Tarvos> s = solver();
    // The file the run hands over (the argument "lp" wins over the parameter),
    // else the parameter itself.
    std::string file = get_input_lp_file();
    if (file.empty()) {
        zk::holder_ptr h = zk::global_manager_holder();
        if (h) file = h->get_param_manager().get_string(zk::store::fw::input_lp_file);
    }
    if (file.empty()) {
        ZK_LOG(level_type::warning, kCat, fn, "Input LP file name is empty!");
        return false;
    }
    ZK_LOG(level_type::info, kCat, fn, "  Input LP file : %s", file);
    zk::stopwatch watch;
    watch.start();
    const HgStatus status = s->readModel(file);
    watch.stop();
    ZK_LOG(level_type::info, kCat, fn, "Loading data from LP file to LP model completed. Duration = %s",
           zk::duration_to_string(static_cast<std::uint64_t>(watch.stop_time - watch.start_time)));
    // Stricter than the write reports: a warning from the reader also counts as a failed load.
    if (status != HgStatus::kOk) {
        ZK_LOG(level_type::error, kCat, fn, "Parsing LP file failed: <%s>", file);
        return false;
    }
    const HgLp& lp = s->getLp();
    ZK_LOG(level_type::info, kCat, fn,
           "Input model has: rows = %d, colums = %d, non-zero cells = %d, obj_sense = %s", lp.num_row_, lp.num_col_,
           s->getNumNz(), lp.sense_ == ObjSense::kMinimize ? "min" : "max");
    const std::string model_file = text_param(pid::write_model_file);
    if (!model_file.empty()) {
        // Written from a copy, so the solver's own model stays as it was read.
        HgModel model = s->getModel();
        report_write(s->writeLocalModel(model, model_file), "model", model_file, fn);
    }
    return true;
}

// Returns the result as an int and keeps the same value in result_status_. The local reference s
// holds the solver for the whole run, even if stop() is called meanwhile.
int tarvos_algorithm_impl::app_main() {
    constexpr const char* fn = "tarvo::tarvos_algorithm_impl::app_main";
    // Clears the outcome of an earlier run before anything can return.
    result_status_ = zk::result_status::unknown;
    std::shared_ptr<Tarvos> s = solver();
    if (!s) {
        ZK_LOG(level_type::error, kCat, fn, "Simplex solver is missing!");
        result_status_ = zk::result_status::error;
        return static_cast<int>(result_status_);
    }
    if (!load_file_data()) {
        result_status_ = zk::result_status::error;
        return static_cast<int>(result_status_);
    }
    // Both notices depend on the loaded model and the options, so they come after the load, and
    // before the run so that they precede its result.
    log_relaxation_notice(*s);
    log_hessian_notice(*s);
    zk::stopwatch watch;
    watch.start();
    const HgStatus status = s->run();
    watch.stop();
    // A failed run does not return here: its model status is still mapped, logged and followed by
    // the solution file.
    if (status == HgStatus::kError) log_qp_refusal(*s);
    result_status_ = result_from_run(status, s->getModelStatus());
    const int result = static_cast<int>(result_status_);
    ZK_LOG(level_type::info, kCat, fn, "%s algorithm result = %d (%s)", code_, result,
           zk::result_status_short_name(result));
    ZK_LOG(level_type::info, kCat, fn, "%s model status = %s", code_,
           hgModelStatusToString(s->getModelStatus()));
    ZK_LOG(level_type::info, kCat, fn, "%s solving time = %s (%.3f sec)", code_,
           zk::duration_to_string(static_cast<std::uint64_t>(watch.stop_time - watch.start_time)), s->getRunTime());
    const std::string solution_file = text_param(pid::solution_file);
    // Written whatever the result, so an infeasible or interrupted run also produces the file if
    // one is named.
    if (!solution_file.empty()) report_write(s->writeSolution(solution_file, 0), "solution", solution_file, fn);
    return result;
}

// Gives up the solver and returns true if init was called since the last stop, so a second call in
// a row returns false. init_memory must run again before the next init.
bool tarvos_algorithm_impl::stop() {
    std::shared_ptr<Tarvos> s;
    {
        std::lock_guard<std::mutex> lock(solver_mutex_);
        s = std::move(solver_);
        solver_.reset();
    }
    // Released outside the lock. If app_main is still running, its own reference keeps the solver
    // alive until it returns.
    s.reset();
    return initialised_.exchange(false);
}

// Registers the parameter table with the manager. Without a manager this is skipped, and init
// falls back on the table's defaults.
tarvos_algorithm::tarvos_algorithm() {
    impl_ = std::make_shared<tarvos_algorithm_impl>();
    zk::holder_ptr h = zk::global_manager_holder();
    if (h) h->get_param_manager().merge_map(trvs_param_table());
}

// Asks the live manager alone, without the table's default: no manager or no boolean value means
// disabled.
bool tarvos_algorithm::is_enabled() const {
    zk::holder_ptr h = zk::global_manager_holder();
    if (h && h->get_param_manager().has_value(pid::algorithm_enable, value_type::boolean))
        return h->get_param_manager().get_bool(pid::algorithm_enable);
    return false;
}

}  // namespace tarvo
