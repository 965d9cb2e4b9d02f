/*
 * Takes a linear program from file name to result status: the extension picks a reader, the
 * storage it filled is handed to the dual simplex, and the outcome is mapped to a framework
 * status, which a failed verification turns into an error. init_memory has to come first, since it
 * makes the solver and the readers; init then copies the parameters, and app_main does the run.
 * The storage of the last file stays cached between runs, while the model is shared with the
 * solver. After stop the solver is gone, and app_main answers with an error until init_memory has
 * made a new one.
 */
#include "linear/linear_algorithm.h"

#include "framework/app/manager_holder.h"
#include "framework/logs/log.h"
#include "framework/logs/log_manager.h"
#include "framework/params/framework_params.h"
#include "framework/params/param_access.h"
#include "framework/util/path_utils.h"
#include "linear/ibm_lp_parser.h"
#include "linear/linear_params.h"
#include "linear/mps_parser.h"
#include "linear/mpsc_parser.h"
#include "linear/mtx_parser.h"
#include "linear/zklp_parser.h"

namespace zk::linear {

using logs::category_type;
using logs::level_type;

namespace {
constexpr category_type kCat = category_type::linr;
constexpr int kError = static_cast<int>(result_status::error);
}  // namespace

const char* parser_type_text(parser_type t) {
    switch (t) {
        case parser_type::mtx: return "mtx";
        case parser_type::mps: return "mps";
        case parser_type::mpsc: return "mpsc";
        case parser_type::lp: return "lp";
        case parser_type::zklp: return "zklp";
    }
    return "(unknown_LP_parser)";
}

std::shared_ptr<lp_parser_base> make_parser(parser_type t) {
    switch (t) {
        case parser_type::mtx: return std::make_shared<mtx_parser>();
        case parser_type::mps: return std::make_shared<mps_parser>();
        case parser_type::mpsc: return std::make_shared<mpsc_parser>();
        case parser_type::lp: return std::make_shared<ibm_lp_parser>();
        case parser_type::zklp: return std::make_shared<zklp_parser>();
    }
    return nullptr;
}

void simplex_solver::section(const char* name) const {
    ZK_LOG(level_type::notice, kCat, "zk::linear::simplex_solver::section",
           "----- ------------------------------ [SECTION = %s] -----------------------------------", name);
}

bool simplex_solver::load_from_storage(const std::shared_ptr<lp::lp_storage>& storage) {
    if (!storage || storage->is_empty()) {
        ZK_LOG(level_type::warning, kCat, "zk::linear::simplex_solver::load_from_storage", "Input storage is empty.");
        return false;
    }
    return simplex.load_from_storage(storage);
}

// The stopwatch is started and stopped on each path through here, also when nothing is solved,
// because app_main prints the duration whatever the status is. The mode is tested before the
// model, so mode 0 gives unknown and no error even if there is no model.
int simplex_solver::solve() {
    constexpr const char* fn = "zk::linear::simplex_solver::solve";
    section("solving");
    solving_time.start();
    int status = static_cast<int>(result_status::unknown);
    if (simplex_mode != 1) {
        ZK_LOG(level_type::notice, kCat, fn, "Simplex mode %d: the model is loaded and not solved.", simplex_mode);
    } else if (!simplex.model) {
        ZK_LOG(level_type::error, kCat, "zk::linear::dual_simplex::solve", "Input model has not been created (solve)");
        status = kError;
    } else {
        simplex.solve();
        switch (simplex.outcome) {
            case simplex_outcome::optimal: status = static_cast<int>(result_status::sat); break;
            case simplex_outcome::infeasible: status = static_cast<int>(result_status::unsat); break;
            // Unbounded shares its status with a model that was not solved; the outcome text
            // logged below is what tells them apart.
            case simplex_outcome::unbounded: status = static_cast<int>(result_status::unknown); break;
            case simplex_outcome::iteration_limit: status = static_cast<int>(result_status::timeout); break;
            case simplex_outcome::interrupted: status = static_cast<int>(result_status::abort); break;
            default: status = kError; break;
        }
        ZK_LOG(level_type::notice, kCat, fn, "Dual simplex outcome: %s (iterations = %zd, basis rebuilds = %zd)",
               outcome_text(simplex.outcome), static_cast<std::size_t>(simplex.iteration_count),
               static_cast<std::size_t>(simplex.refactor_count));
    }
    solving_time.stop();
    if (simplex.model)
        simplex.model->duration_text =
            duration_to_string(static_cast<std::uint64_t>(solving_time.stop_time - solving_time.start_time));
    return status;
}

// Answers true when verification is switched off, so that app_main keeps the sat status. With it
// on, a mode other than 1 gives false, but app_main asks only after sat, which solve returns only
// in mode 1.
bool simplex_solver::verify() {
    if (!verify_enabled) return true;
    section("verify");
    if (simplex_mode != 1) return false;
    if (!simplex.model) {
        ZK_LOG(level_type::error, kCat, "zk::linear::dual_simplex::solution_verification",
               "Input model has not been created (solution_verification)");
        return false;
    }
    return simplex.solution_verification();
}

linear_algorithm_impl::linear_algorithm_impl() : algorithm_general("LINR") {}

linear_algorithm_impl::~linear_algorithm_impl() {
    solver_.reset();
    storage_.reset();
    parsers_.clear();
}

// Assigning through the map's index replaces a reader already stored for the type, so a repeated
// init_memory works with fresh readers.
bool linear_algorithm_impl::create_parser(parser_type t) {
    std::shared_ptr<lp_parser_base> p = make_parser(t);
    if (!p) {
        ZK_LOG(level_type::error, kCat, "zk::linear::linear_algorithm_impl::create_parser",
               "Memory allocation error for <%s> parser!", parser_type_text(t));
        return false;
    }
    parsers_[t] = std::move(p);
    return true;
}

std::shared_ptr<lp_parser_base> linear_algorithm_impl::parser(parser_type t) const {
    auto it = parsers_.find(t);
    return it == parsers_.end() ? nullptr : it->second;
}

// May be called again: a new solver takes the place of the old one, while model_ goes on pointing
// to the old solver's model until init or app_main fetches it anew.
bool linear_algorithm_impl::init_memory() {
    constexpr const char* fn = "zk::linear::linear_algorithm_impl::init_memory";
    if (!algorithm_general::init_memory()) return false;
    if (solver_) ZK_LOG(level_type::notice, kCat, fn, "Previous <simplex_solver> will be destroyed.");
    solver_ = std::make_shared<simplex_solver>();
    if (!solver_) {
        ZK_LOG(level_type::error, kCat, fn, "Memory allocation error for simplex_solver!");
        return false;
    }
    bool ok = true;
    // The call stands left of &&, so the remaining readers are still made after one has failed.
    // The numbers 0 to 4 are the values of parser_type, and a new type needs the limit raised
    // here.
    for (int t = 0; t <= 4; ++t) ok = create_parser(static_cast<parser_type>(t)) && ok;
    if (!ok) ZK_LOG(level_type::error, kCat, fn, "Unable to create %d LP parsers!", 5);
    return ok;
}

bool linear_algorithm_impl::init() {
    constexpr const char* fn = "zk::linear::linear_algorithm_impl::init";
    show_info();
    holder_ptr h = global_manager_holder();
    if (h) h->get_log_manager().set_debug_depth(kCat, param_int(pid::verbose_level));
    if (!solver_) {
        ZK_LOG(level_type::error, kCat, fn, "Simplex solver is not initialized");
        return false;
    }
    if (parsers_.empty()) {
        ZK_LOG(level_type::error, kCat, fn, "No parsers have been created!");
        return false;
    }
    // These are copies: a parameter changed later reaches the solver only with the next init.
    solver_->verify_enabled = param_bool(pid::solution_verify);
    solver_->simplex_mode = param_int(pid::simplex_mode);
    bool ok = solver_->simplex.init();
    model_ = solver_->simplex.model;
    initialised_.store(true);
    return ok;
}

// exchange returns the flag's former value, so a second stop without an init between them answers
// false. Storage and readers are kept.
bool linear_algorithm_impl::stop() {
    solver_.reset();
    return initialised_.exchange(false);
}

// storage_ changes only after a successful parse; a failure before that leaves the earlier one in
// place. A file that parses to an empty storage still replaces it, yet the answer is false.
bool linear_algorithm_impl::load_file_data(const std::string& file_name) {
    constexpr const char* fn = "zk::linear::linear_algorithm_impl::load_file_data";
    if (file_name.empty()) {
        ZK_LOG(level_type::warning, kCat, fn, "Input LP file name is empty!");
        return false;
    }
    std::string ext;
    util::get_extension(file_name, ext);
    static const char* const names[] = {"mtx", "mps", "mpsc", "lp", "zklp"};
    // The position in names is the number of the parser_type: the extension "mpsc" is found at 2,
    // which is parser_type::mpsc. Both lists have to keep the same order, or a file goes to the
    // wrong reader. -1 means no match.
    int type = -1;
    for (int i = 0; i < 5; ++i)
        if (ext == names[i]) type = i;
    if (type < 0) {
        ZK_LOG(level_type::error, kCat, fn, "This LP parser for extension <%s> has not been created!", ext);
        return false;
    }
    std::shared_ptr<lp_parser_base> p = parser(static_cast<parser_type>(type));
    if (!p) {
        ZK_LOG(level_type::error, kCat, fn, "This LP parser for extension <%s>(%d) was not found!", ext, type);
        return false;
    }
    if (!p->parse_file_data(file_name)) {
        ZK_LOG(level_type::error, kCat, fn, "Failed load data from <%s>(%d) file: <%s>", ext, type, file_name);
        return false;
    }
    storage_ = p->get_storage();
    p->release_storage();
    return storage_ && !storage_->is_empty();
}

bool linear_algorithm_impl::parse_input() {
    constexpr const char* fn = "zk::linear::linear_algorithm_impl::parse_input";
    // The name set on the object wins over the stored parameter. app_main picks its name by the
    // same rule, and the two must agree, since its reuse test compares that name with the one in
    // the storage.
    std::string name = input_lp_file_;
    if (name.empty()) name = store::get_string(store::fw::input_lp_file);
    if (name.empty()) {
        ZK_LOG(level_type::error, kCat, fn, "Input LP file name is empty.");
        return false;
    }
    ZK_LOG(level_type::notice, kCat, fn, "%s",
           "----- ------------------------------ [SECTION = parsing] -------------------------------------------");
    stopwatch watch;
    watch.start();
    const bool ok = load_file_data(name);
    const std::int64_t lap = watch.stop();
    ZK_LOG(level_type::info, kCat, fn, "Parsing LP file is finished. Parsing duration = %s",
           duration_to_string(static_cast<std::uint64_t>(lap)));
    if (ok) return true;
    ZK_LOG(level_type::error, kCat, fn, "Parsing LP file failed: <%s>", name);
    return false;
}

// Reads, loads, solves, verifies and reports, in that order. Each early return sets result_status_
// to error as well as returning the number, so both ways of asking for the result agree.
int linear_algorithm_impl::app_main() {
    constexpr const char* fn = "zk::linear::linear_algorithm_impl::app_main";
    result_status_ = result_status::unknown;
    if (!solver_) {
        ZK_LOG(level_type::error, kCat, fn, "Simplex solver is missing!");
        result_status_ = result_status::error;
        return kError;
    }
    // A storage read before is used again only for the same input file.
    std::string input = input_lp_file_;
    if (input.empty()) input = store::get_string(store::fw::input_lp_file);
    std::shared_ptr<lp::lp_storage> st = storage_;
    bool read = st && !st->is_empty() && st->file_name == input;
    // Dropped before the new read, because load_file_data keeps the old storage on failure and the
    // model of another file would otherwise remain.
    if (!read) storage_.reset();
    if (!read) read = parse_input();
    if (!read) {
        ZK_LOG(level_type::error, kCat, fn, "Error parsing input data from LP storage. Returned (%d)", kError);
        result_status_ = result_status::error;
        return kError;
    }
    if (!storage_) {
        ZK_LOG(level_type::error, kCat, fn, "LP storage is empty. (%d)", kError);
        result_status_ = result_status::error;
        return kError;
    }
    model_ = solver_->simplex.model;
    // Starts the run with the present state of the request: a flag left from an earlier run is
    // cleared, and a stop already pending is kept.
    stop_.store(is_stop_requested(), std::memory_order_relaxed);
    // The solver gets a pointer to this object's own flag, which on_stop_request sets while the
    // run is going on, so this object has to outlive the solve.
    solver_->simplex.stop_flag = &stop_;
    stopwatch watch;
    watch.start();
    if (!solver_->load_from_storage(storage_)) {
        ZK_LOG(level_type::error, kCat, fn, "Unable to load data from LP storage: %s", storage_->summary());
        result_status_ = result_status::error;
        return kError;
    }
    const std::int64_t lap = watch.stop();
    ZK_LOG(level_type::info, kCat, fn, "Loading data from LP storage to LP model completed. Duration = %s",
           duration_to_string(static_cast<std::uint64_t>(lap)));
    int status = solver_->solve();
    // verify runs only after sat, since && stops at the first false. A solution that fails it
    // changes the status from 10 to 101.
    if (status == static_cast<int>(result_status::sat) && !solver_->verify()) {
        ZK_LOG(level_type::error, kCat, fn, "The solution failed its verification; the result is an error.");
        status = kError;
    }
    solver_->section("result");
    ZK_LOG(level_type::info, kCat, fn, "%s algorithm result = %d (%s)", code_, status, result_status_short_name(status));
    ZK_LOG(level_type::info, kCat, fn, "%s solving time = %s", code_,
           duration_to_string(
               static_cast<std::uint64_t>(solver_->solving_time.stop_time - solver_->solving_time.start_time)));
    // z is reported only for sat; after another outcome it is not an optimal value.
    if (solver_->simplex_mode == 1 && model_ && status == static_cast<int>(result_status::sat))
        ZK_LOG(level_type::info, kCat, fn, "%s objective value = %.12g", code_, model_->z);
    if (solver_->simplex_mode == 1) solver_->simplex.show_result();
    result_status_ = static_cast<result_status>(status);
    return status;
}

linear_algorithm::linear_algorithm() {
    impl_ = std::make_shared<linear_algorithm_impl>();
    store::merge_map(param_table());
}

bool linear_algorithm::is_enabled() const { return param_bool(pid::algorithm_enable); }

}  // namespace zk::linear
