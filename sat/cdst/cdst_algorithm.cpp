// Adapter of the cdst solver to the framework's algorithm run.
#include "sat/cdst/cdst_algorithm.h"
#include "sat/cdst/proof/checker.h"

#include <unistd.h>

#include "cnf/cnf_parser.h"
#include "cnf/cnf_storage.h"
#include "cnf/witness_data.h"
#include "framework/app/manager_holder.h"
#include "framework/logs/log.h"
#include "framework/params/framework_params.h"
#include "framework/params/param_access.h"
#include "framework/util/time_utils.h"
#include "sat/cdst/external.h"
#include "sat/cdst/internal.h"
#include "sat/cdst/parser.h"
#include "sat/cdst/proof/proof.h"
#include "sat/cdst/proof/tracer.h"

namespace cdst {

namespace {
using zk::logs::category_type;
using zk::logs::level_type;
constexpr const char* k_main = "cdst::cdst_algorithm_impl::app_main";
// This number is app_main()'s return code on failure, the status given to fill_witness(), and the
// value read_solution() is compared with.
constexpr int k_error = int(zk::result_status::error);
}  // namespace

// Without a manager or without the timer, the default view goes back with exists untouched, so
// callers must test that field first. Times are kept in microseconds and returned in seconds. A
// running timer adds its open interval to what it has accumulated: accumulated_mks 2000000 and a
// start 500000 mks ago give 2.5 seconds, while the same timer stopped gives 2.0.
global_timer_view read_global_timer() {
    global_timer_view v;
    zk::holder_ptr h = zk::global_manager_holder();
    if (!h) return v;
    std::shared_ptr<zk::events::timer> t = h->get_dispatcher().get_timer("global_timer");
    if (!t) return v;
    v.exists = true;
    v.running = t->running;
    const std::int64_t now = zk::get_run_time_mks();
    v.elapsed_seconds = double(t->accumulated_mks + (t->running ? now - t->start_mks : 0)) * 1e-6;
    v.limit_seconds = double(t->limit_mks) * 1e-6;
    return v;
}

void register_params(zk::store::i_param_manager& manager) { manager.merge_map(make_param_table()); }

// Walks the parameter table, reads the current value under each row's id and passes it as text to
// options::set() under the row's key. This is the same entry point that cdst_run uses for
// key=value arguments, so both routes share one parser. The manager test comes first because the
// store is read only when a manager exists.
options options_from_params() {
    options o = options::defaults();
    if (!zk::global_manager_holder()) return o;
    for (const auto& [id, row] : make_param_table()) {
        switch (row.type) {
            case zk::store::value_type::boolean: o.set(row.key, zk::store::get_bool(id) ? "true" : "false"); break;
            case zk::store::value_type::integer: o.set(row.key, std::to_string(zk::store::get_int(id))); break;
            case zk::store::value_type::real: {
                char buf[64];
                // Seventeen significant digits are enough for a double to survive the trip through
                // text unchanged. Fewer could hand the solver a slightly different limit or factor
                // than the one configured.
                std::snprintf(buf, sizeof buf, "%.17g", zk::store::get_double(id));
                o.set(row.key, buf);
                break;
            }
            case zk::store::value_type::string: o.set(row.key, zk::store::get_string(id)); break;
            // A row of another type is skipped, so its option keeps the value from defaults().
            default: break;
        }
    }
    return o;
}

cdst_algorithm_impl::cdst_algorithm_impl() : zk::algorithm_general("CDST") {}

cdst_algorithm_impl::~cdst_algorithm_impl() { solver_.reset(); }

// The new solver is built and wired completely before the mutex is taken, and the lock covers just
// the exchange of the pointer. A stop request arriving meanwhile therefore meets either the old
// solver or the finished new one. The options are read here, so a parameter changed later has no
// effect on this solver until init_memory() runs again.
bool cdst_algorithm_impl::init_memory() {
    if (!zk::algorithm_general::init_memory()) return false;
    if (solver_)
        ZK_LOG(level_type::notice, category_type::cdst, "cdst::cdst_algorithm_impl::init_memory",
               "Previous <cd_solver> will be destroyed.");
    auto fresh = std::make_shared<cd_solver>(options_from_params());
    fresh->name = code_ + "_algorithm";
    fresh->text_parser = std::make_shared<text_reader>();
    if (fresh->internal) fresh->internal->set_global_timer(read_global_timer);  // none when its memory failed
    std::lock_guard<std::mutex> lock(solver_mutex_);
    solver_ = std::move(fresh);
    return true;
}

// The lock is held during terminate(), so neither stop() nor init_memory() can drop the solver in
// the middle of the call. With no solver there is nothing to stop and the request has no effect.
void cdst_algorithm_impl::on_stop_request() {
    std::lock_guard<std::mutex> lock(solver_mutex_);
    if (solver_) solver_->terminate();
}

// The initialised flag is raised whatever the solver's init returned. Failure is reported through
// the return value alone, and a later stop() still answers true.
bool cdst_algorithm_impl::init() {
    show_info();
    parsing_mode_ = 1;
    const bool ok = solver_ && solver_->init();
    initialised_.store(true);
    return ok;
}

bool cdst_algorithm_impl::stop() {
    {
        std::lock_guard<std::mutex> lock(solver_mutex_);
        solver_.reset();
    }
    // The exchange reads and clears the flag in one step: the first stop() after init() returns
    // true, and a second one without a new init() returns false.
    return initialised_.exchange(false);
}

// Reads the input CNF file into the reader's storage (the framework's reader,
// or the solver's own character-level reader).
bool cdst_algorithm_impl::parse_input() {
    constexpr const char* fn = "cdst::cdst_algorithm_impl::parse_input";
    if (!cnf_parser_ || input_cnf_file_.empty()) {
        ZK_LOG(level_type::error, category_type::cdst, fn, "Input CNF file is empty.");
        return false;
    }
    solver_->section("parsing input");
    cnf_parser_->set_strictness(parsing_mode_);
    cnf_parser_->set_cnf_file_name(input_cnf_file_);
    bool ok;
    if (solver_->opts.univ_cnf_parser_use) {
        ok = cnf_parser_->parse_cnf_data();
    } else {
        text_reader& r = *solver_->text_parser;
        r.cnf_file_name = input_cnf_file_;
        ok = solver_->read_dimacs();
        if (ok) {
            cnf_parser_->load_cnf_data();
            std::shared_ptr<zk::cnf_storage> st = cnf_parser_->get_cnf_storage();
            // The reader may hold no storage yet on this path, because the framework's own parse
            // was not run.
            if (!st) st = cnf_parser_->create_cnf_storage();
            st->set_variable_count(std::uint64_t(r.header_vars));
            st->set_clause_count(std::uint64_t(r.header_clauses));
            st->set_model_name(input_cnf_file_);
            st->reserve_input_lits(r.literals.size());
            for (int lit : r.literals) st->add_int(lit);
            // Swapping with an empty vector gives the memory back, which clear() would not do.
            // Otherwise the reader's copy of the literals would stay allocated next to the storage
            // through the whole solve.
            std::vector<int>().swap(r.literals);
        }
    }
    if (!ok) {
        ZK_LOG(level_type::error, category_type::cdst, fn, "Reading DIMACS file failed: <%s>", input_cnf_file_);
        return false;
    }
    cnf_parser_->check_input_data_format(zk::input_data_format::cnf, code_);
    return cnf_parser_->final_check();
}

// Replaces witness_data_ with a new object built from the solver's witness record, so nothing of
// an earlier run remains. Literals are copied for status 10 alone; for other outcomes the object
// carries the status, the names and the output switches. The record must be up to date before the
// call.
void cdst_algorithm_impl::fill_witness(int status) {
    auto w = std::make_shared<zk::wit::witness_data>();
    const witness_record& r = *solver_->witness;
    w->set_output_switches(r.output, r.in_file, r.binary);
    w->set_res_status(zk::result_status(status));
    w->set_algorithm_name("cdst");
    w->set_input_file_name(input_cnf_file_);
    if (status == 10) {
        w->set_variable_count(std::uint64_t(r.var_count));
        w->set_witness(std::vector<std::int32_t>(r.literals.begin(), r.literals.end()));
        // The solver may have been given fewer variables than the input declares, so the model is
        // completed up to the declared count.
        w->complete_variables(declared_vars_);
    }
    witness_data_ = w;
}

// Runs in a fixed order: get a storage, check the inputs, reserve variables, attach the proof, add
// clauses, set phases, then either check a given solution or solve, and finally report and publish
// the witness. Later steps depend on earlier ones: phases need the variable map that adding
// clauses builds, and the report needs the status returned by finish_proof().
int cdst_algorithm_impl::app_main() {
    result_status_ = zk::result_status::unknown;
    auto fail = [&]() {
        result_status_ = zk::result_status::error;
        fill_witness(k_error);
        return k_error;
    };
    declared_vars_ = 0;
    if (!solver_ || !cnf_parser_) return fail();
    std::shared_ptr<zk::cnf_storage> storage;
    bool good = false;
    // A storage handed over by the framework takes precedence over a file name.
    if (cnf_storage_) {
        storage = cnf_storage_;
        // A storage without any clause is a formula that every assignment
        // satisfies: it is solved (10 with a model of every declared variable),
        // once its header agrees that it counts no clause.
        const auto* weighted = dynamic_cast<const zk::wcnf_storage*>(storage.get());
        // Zero literals is not enough for a weighted storage: one that has soft clauses is not
        // treated as empty and goes through check_input_storage() like the others.
        if (storage->get_input_lits_count() == 0 && (!weighted || weighted->get_soft_clauses_count() == 0)) {
            std::string message;
            if (!storage->check_counters(message)) {
                ZK_LOG(level_type::error, category_type::cdst, k_main, "CDST: input CNF storage <%s>: %s",
                       storage->get_model_name(), message);
                return fail();
            }
            ZK_LOG(level_type::info, category_type::cdst, k_main,
                   "CDST: input CNF storage <%s> holds no clauses: every assignment of its %llu variables "
                   "satisfies it.",
                   storage->get_model_name(), static_cast<unsigned long long>(storage->get_variable_count()));
        } else if (!check_input_storage(*storage, category_type::cdst, false)) {
            return fail();
        }
        // The storage's name replaces the file name, so the log messages and the witness below
        // name the formula that is really solved.
        input_cnf_file_ = storage->get_model_name();
        cnf_parser_->set_cnf_storage(storage);
        good = true;
    } else {
        // An empty file name passes this test on purpose of the condition and is reported by
        // parse_input() instead.
        if (!input_cnf_file_.empty() && ::access(input_cnf_file_.c_str(), R_OK) != 0) {
            ZK_LOG(level_type::error, category_type::cdst, k_main, "DIMACS input file <%s> does not exist. (%d)",
                   input_cnf_file_, k_error);
            return fail();
        }
        good = parse_input();
        storage = cnf_parser_->get_cnf_storage();
    }
    // This test precedes the one on good, so a parse that failed without leaving a storage is
    // reported as an empty storage, and one that left a partial storage as a parse failure.
    if (!storage) {
        ZK_LOG(level_type::error, category_type::cdst, k_main, "CNF storage is empty. (%d)", k_error);
        return fail();
    }
    if (!good) {
        ZK_LOG(level_type::error, category_type::cdst, k_main, "Failed to parse input CNF file <%s>. (%d)",
               input_cnf_file_, k_error);
        return fail();
    }
    // An unreadable solution file ends the run here, before clauses are built, even when
    // check_internal is off and the file would not be used.
    const std::string solution = zk::store::get_string(zk::store::fw::input_solut_file);
    if (!solution.empty() && ::access(solution.c_str(), R_OK) != 0) {
        ZK_LOG(level_type::error, category_type::cdst, k_main, "Solution file <%s> does not exist.", solution);
        return fail();
    }
    const bool check_internal = solver_->opts.check_internal;
    if (cnf_storage_ && !solver_->opts.prefatory_use)
        warn_unused_prefatory(*cnf_storage_, category_type::cdst, "cdst.prefatory_use");
    if (!solution.empty() && !check_internal)
        ZK_LOG(level_type::warning, category_type::cdst, k_main,
               "Solution file <%s> is read only with cdst.check_internal on: the formula is solved and the file is "
               "not used.",
               solution);
    if (solver_->opts.verbose_level > 0 && !solver_->opts.quiet_mode) solver_->section("proof tracing");
    solver_->section("creating clauses");
    // A header count never drives an allocation beyond what the input holds;
    // the model still gets a value for every declared variable.
    std::uint64_t vars = storage->get_variable_count();
    // Keeps the declared count before vars may be lowered; fill_witness() completes the model with
    // it.
    declared_vars_ = vars;
    // The declared count is accepted while it does not exceed the largest variable plus the number
    // of literals. With largest variable 3 and 6 literals the bound is 9: a header of 8 stays 8,
    // while a header of 1000000000 is cut to 3.
    const std::uint64_t justified = storage->get_max_variable() + storage->get_input_lits_count();
    if (vars > justified) vars = storage->get_max_variable();
    // The bound is 1073741823, so the conversion to int below cannot overflow.
    if (vars > 0x3FFFFFFFull) {
        ZK_LOG(level_type::error, category_type::cdst, k_main, "Failed to parse input CNF file <%s>. (%d)",
               input_cnf_file_, k_error);
        return fail();
    }
    solver_->reserve(int(vars));
    const std::uint64_t n = storage->get_clause_count();
    // A clause count of 2147483647 or more is passed on as 0 here and to the proof. Both calls
    // come before the first add(), the same order cdst_run follows.
    solver_->internal->set_original_count(std::int32_t(n < 0x7FFFFFFFull ? n : 0));
    if (!attach_proof_file(*solver_->internal, unsigned(n < 0x7FFFFFFFull ? n : 0))) return fail();
    // The storage holds one flat stream in which a 0 ends a clause, and add() takes it in that
    // form.
    for (std::int32_t lit : storage->get_input_lits()) solver_->add(lit);
    // Prefatory values become preferred phases, not clauses, so they do not change which
    // assignments satisfy the formula. This has to follow the loop above, since max_var and e2i
    // are complete only once the clauses are in.
    if (solver_->opts.prefatory_use && storage->get_prefatory_size() > 0) {
        const std::vector<std::int32_t> pf = storage->get_prefatory_values();
        std::size_t beyond = 0;
        std::int32_t first_beyond = 0;
        for (std::int32_t lit : pf) {
            if (!solver_->require_valid_or_solving_state() || !solver_->require_valid_lit(lit)) continue;
            const int v = std::abs(lit);
            if (v > solver_->external->max_var) {
                // Just the first literal beyond the formula is remembered; the others are counted,
                // and a single warning covers them.
                if (beyond++ == 0) first_beyond = lit;
                continue;
            }
            if (!solver_->external->e2i[std::size_t(v)]) continue;
            const int iv = solver_->external->e2i[std::size_t(v)];
            // The sign is moved onto the internal number: if variable 5 maps to 3, the value -5
            // sets phase -3. A variable whose map entry is 0 has no internal counterpart and was
            // skipped above.
            solver_->internal->set_user_phase(lit < 0 ? -iv : iv);
        }
        if (beyond != 0)
            ZK_LOG(level_type::warning, category_type::cdst, k_main,
                   "Prefatory values (count = %zd) name no variable of the formula (variables = %d) and are "
                   "skipped; the first is %d.",
                   beyond, solver_->external->max_var, first_beyond);
        ZK_LOG(level_type::info, category_type::cdst, k_main,
               "Prefatory values (count = %zd) were added to solver (as phases).", pf.size());
    }
    // The solver has its own copy by now, and from here on the storage is asked for nothing but
    // its variable count.
    if (storage->is_cleaning_clauses()) storage->clear_clauses();
    if (!solution.empty() && check_internal) {
        solver_->section("parsing solution");
        const int st = solver_->read_solution(solution);
        if (st == k_error) {
            ZK_LOG(level_type::error, category_type::cdst, k_main, "Reading solution error.");
            return fail();
        }
        // A checking run: nothing is solved. A solution that satisfies the clauses
        // proves them satisfiable; one that falsifies a clause proves nothing, so
        // it is an error, never an unsatisfiable answer.
        solver_->section("exit");
        if (st != 10) {
            ZK_LOG(level_type::error, category_type::cdst, k_main,
                   "The solution does not satisfy the formula; it proves nothing about it.");
            return fail();
        }
        result_status_ = zk::result_status(st);
        // Nothing was solved, so the solver holds no model: the answer's model is
        // the solution's own assignment (the empty model was completed as all
        // false, a witness that falsified the clauses it was said to satisfy).
        witness_record& r = *solver_->witness;
        // This path returns before print_witness(), so the record is filled by hand, including the
        // output switches that fill_witness() copies.
        r.reset();
        r.output = solver_->opts.witness_output;
        r.in_file = solver_->opts.witness_in_file;
        r.binary = solver_->opts.witness_binary_format;
        r.var_count = solver_->external->max_var;
        r.status = st;
        r.algorithm_name = "cdst";
        const std::vector<std::int8_t>& values = solver_->external->solution;
        for (int v = 1; v <= r.var_count; ++v) {
            const std::size_t i = std::size_t(v);
            // A variable with no positive value, or beyond the end of the solution, is written as
            // false. Values 0, 1, -1 at indices 0 to 2 with three variables give 1 -2 -3.
            r.literals.push_back(i < values.size() && values[i] > 0 ? v : -v);
        }
        fill_witness(st);
        return st;
    }
    ZK_LOG(level_type::info, category_type::cdst, k_main, "%s Solver search time limit = %.1f (sec)", "CDST",
           solver_->internal->search_time_limit);
    solver_->section("solving");
    // A solver that is not ready is not run, and the outcome counts as 0.
    int status = solver_->require_ready_state() ? solver_->solve() : 0;
    // finish_proof() has the last word on the status: what it returns is what gets stored,
    // reported and handed back.
    status = finish_proof(*solver_->internal, status);
    result_status_ = zk::result_status(status);
    if (solver_->state() != DELETING && solver_->require_valid_or_solving_state()) {
        if (solver_->opts.verbose_level != 0) {
            profile_system& profiles = solver_->internal->profiles;
            if (solver_->opts.profile_level > 0) {
                solver_->section("run-time profiling");
                profiles.flush_profiles();
                profiles.print_report();
            }
            profiles.flush_profiles();
            solver_->section("statistics");
        }
        // Every counter with cdst.stats, after an answer only unless
        // cdst.report_all asks for them after any outcome.
        if (solver_->opts.stats && (status == 10 || status == 20 || solver_->opts.report_all)) {
            if (solver_->opts.verbose_level == 0) solver_->section("statistics");
            solver_->internal->print_statistics();
        }
        if (Proof* p = proof_of(*solver_->internal); p && p->checker) p->checker->print_stats(*solver_);
        solver_->section("resources");
        solver_->internal->print_resource_usage();
    }
    solver_->section("result");
    ZK_LOG(level_type::info, category_type::cdst, k_main, "Number of variables = %d",
           int(storage->get_variable_count()));
    ZK_LOG(level_type::info, category_type::cdst, k_main, "%s algorithm result = %d (%s)", "CDST", status,
           status_short_name(status));
    // The record is read by fill_witness(), so print_witness() runs first. The model lines are
    // then printed from witness_data_, which also covers declared variables the solver was not
    // given.
    const bool emit = solver_->print_witness(zk::result_status(status), false);
    fill_witness(status);
    if (status == 10 && emit) {
        witness_data_->print([](const std::string& line) {
            ZK_LOG(level_type::info, category_type::cdst, "cdst::cd_solver::print_witness", "%s", line);
        });
    }
    solver_->section("shutting down");
    return status;
}

// Registration happens at construction because init_memory() later reads the values by id through
// options_from_params(). Without a manager nothing is registered, and the options fall back to
// their defaults.
cdst_algorithm::cdst_algorithm() {
    impl_ = std::make_shared<cdst_algorithm_impl>();
    zk::holder_ptr h = zk::global_manager_holder();
    if (h) register_params(h->get_param_manager());
}

bool cdst_algorithm::is_enabled() const { return zk::store::get_bool(1001); }

}  // namespace cdst
