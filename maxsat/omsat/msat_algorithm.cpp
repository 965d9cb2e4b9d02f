/*
 * Runs one MaxSAT solve from parameters to answer. init builds the search object chosen by a
 * parameter; app_main then builds the formula, loads it into the search, prepares it, searches,
 * and keeps the witness for an optional result file. The search pointer is shared with the thread
 * that asks for a stop, so swaps and stop requests take the mutex, while the long search itself
 * runs without it. app_main needs a successful init first and returns an error while the search
 * pointer is empty.
 */
#include "maxsat/omsat/msat_algorithm.h"

#include "cnf/cnf_parser.h"
#include "cnf/cnf_storage.h"
#include "cnf/witness_data.h"
#include "framework/app/manager_holder.h"
#include "framework/logs/log.h"
#include "framework/util/time_utils.h"
#include "maxsat/omsat/params.h"
#include "maxsat/omsat/parser_pb.h"
#include "maxsat/omsat/search/maxsat.h"

namespace omsat {

namespace {
using zk::logs::category_type;
using zk::logs::level_type;
constexpr category_type kCat = category_type::msat;
constexpr int kError = static_cast<int>(zk::result_status::error);
}  // namespace

msat_algorithm_impl::msat_algorithm_impl() : zk::algorithm_general("MSAT") {}

msat_algorithm_impl::~msat_algorithm_impl() {
    formula_.reset();
    // The mutex keeps algorithm_ alive through a requestStop call already running on another
    // thread. formula_ is released outside it because on_stop_request does not touch the formula.
    std::lock_guard<std::mutex> lock(algorithm_mutex_);
    algorithm_.reset();
}

// Check and call share one lock, so the search cannot be released between them. A request before
// init or after stop finds a null pointer and does nothing.
void msat_algorithm_impl::on_stop_request() {
    std::lock_guard<std::mutex> lock(algorithm_mutex_);
    if (algorithm_) algorithm_->requestStop();
}

bool msat_algorithm_impl::init() {
    show_info();
    if (!create_maxsat_algorithm()) {
        ZK_LOG(level_type::error, kCat, "omsat::msat_algorithm_impl::init", "%s algorithm is not initialized", code_);
        return false;
    }
    initialised_.store(true);
    return true;
}

bool msat_algorithm_impl::stop() {
    formula_.reset();
    {
        std::lock_guard<std::mutex> lock(algorithm_mutex_);
        algorithm_.reset();
    }
    // exchange clears the flag and returns its old value: true for the first stop after a good
    // init, false for a second one.
    return initialised_.exchange(false);
}

bool msat_algorithm_impl::create_maxsat_algorithm() {
    constexpr const char* fn = "omsat::msat_algorithm_impl::create_maxsat_algorithm";
    const int type = param_int(pid::msat_algorithm_type);
    if (type < 0 || type > 6) {
        ZK_LOG(level_type::error, kCat, fn, "Error: Invalid algorithm type (%d)", type);
        ZK_LOG(level_type::error, kCat, fn, "%s", "s UNKNOWN");
        return false;
    }
    {
        // The search is built before the lock is taken, so a stop request waits only for the
        // pointer move, not for the construction.
        std::shared_ptr<MaxSAT> fresh = make_search(type);
        std::lock_guard<std::mutex> lock(algorithm_mutex_);
        algorithm_ = std::move(fresh);
    }
    if (!algorithm_) {
        ZK_LOG(level_type::error, kCat, fn, "SAT Solver creation error. Algorithm type = %d", type);
        return false;
    }
    algorithm_->init();
    return true;
}

bool msat_algorithm_impl::create_maxsat_formula() {
    constexpr const char* fn = "omsat::msat_algorithm_impl::create_maxsat_formula";
    const bool from_storage = cnf_storage_ != nullptr;
    if (from_storage) {
        // A storage of empty hard clauses alone has no variables, yet it is
        // an input: no assignment satisfies it.
        const bool only_empty_clauses = cnf_storage_->get_max_variable() == 0 &&
                                        cnf_storage_->get_input_lits_count() > 0 &&
                                        cnf_storage_->get_clause_count() != 0;
        // Without any clause every assignment is optimal at cost 0: the storage
        // is solved once its header agrees that it counts no clause.
        const auto* weighted = dynamic_cast<const zk::wcnf_storage*>(cnf_storage_.get());
        // For a plain CNF storage the cast gives null and the literal count alone decides. A
        // weighted storage must also count no soft clause: with 0 literals but 2 soft clauses it
        // is not taken as clause-free.
        const bool no_clauses = cnf_storage_->get_input_lits_count() == 0 &&
                                (!weighted || weighted->get_soft_clauses_count() == 0);
        std::string message;
        if (no_clauses && !cnf_storage_->check_counters(message)) {
            ZK_LOG(level_type::error, kCat, fn, "Input CNF storage <%s>: %s", cnf_storage_->get_model_name(), message);
            return false;
        }
        if (cnf_storage_->is_empty() && !only_empty_clauses && !no_clauses) {
            ZK_LOG(level_type::error, kCat, fn, "%s", "CNF storage is empty.");
            return false;
        }
        // Each clause ends in 0: 1 -2 0 3 leaves the last clause open and is refused, while 1 -2 0
        // 3 0 passes. The count is tested first because back() needs a non-empty container.
        if (cnf_storage_->get_input_lits_count() > 0 && cnf_storage_->get_input_lits().back() != 0) {
            ZK_LOG(level_type::error, kCat, fn, "%s",
                   "Input CNF storage: the last clause is not closed by 0 (add_int(0) ends a clause).");
            return false;
        }
        input_cnf_file_ = cnf_storage_->get_model_name();
        cnf_parser_->set_cnf_storage(cnf_storage_);
    } else if (input_cnf_file_.empty()) {
        ZK_LOG(level_type::error, kCat, fn, "%s", "WCNF file name is empty");
        return false;
    }
    cnf_parser_->set_cnf_file_name(input_cnf_file_);
    formula_ = MaxSATFormula::create_new_formula(plain_formula);
    if (!formula_) {
        ZK_LOG(level_type::error, kCat, fn, "%s", "Max SAT formula creation error");
        return false;
    }
    formula_->instance_name = input_cnf_file_;
    const int type = param_int(pid::wbo_formula_type);
    if (type == 1) {
        if (from_storage) {
            // A clause storage holds weighted CNF, never an OPB problem.
            ZK_LOG(level_type::error, kCat, fn, "%s",
                   "Input storage cannot be read as an OPB formula (msat.wbo_formula_type = 1).");
            return false;
        }
        // OPB input goes straight into formula_ and bypasses fill_maxsat_formula. The empty-clause
        // and declared-variable members keep the zeros app_main gave them, so this path does not
        // take the empty-hard-clause exit.
        auto reader = std::make_shared<ParserPB>();
        if (!reader->parsePBFormula(input_cnf_file_, formula_)) {
            ZK_LOG(level_type::error, kCat, fn, "ParserPB cannot read file: <%s>", input_cnf_file_);
            return false;
        }
        formula_->format = FORMAT_PB;
        return true;
    }
    // A handed-over storage is already attached to the parser, so only file input is parsed; both
    // sources then meet in fill_maxsat_formula.
    if (!from_storage && !parse_input()) {
        ZK_LOG(level_type::error, kCat, fn, "%s formula cannot get data from file: <%s>", code_, input_cnf_file_);
        return false;
    }
    if (!cnf_parser_->get_cnf_storage()) {
        ZK_LOG(level_type::error, kCat, fn, "%s", "CNF storage is empty.");
        return false;
    }
    if (!fill_maxsat_formula(*formula_)) return false;
    formula_->format = FORMAT_MAXSAT;
    return true;
}

int msat_algorithm_impl::app_main() {
    constexpr const char* fn = "omsat::msat_algorithm_impl::app_main";
    result_status_ = zk::result_status::unknown;
    warn_unread_solution_file(kCat);
    if (cnf_storage_ && !param_bool(pid::prefatory_use))
        warn_unused_prefatory(*cnf_storage_, kCat, "msat.prefatory_use");
    // Cleared before the formula is built, so that findings from an earlier run do not carry over.
    empty_hard_clause_ = false;
    empty_soft_weight_ = 0;
    declared_vars_ = 0;
    if (!algorithm_) {
        ZK_LOG(level_type::error, kCat, fn, "%s algorithm running error", code_);
        result_status_ = zk::result_status::error;
        return kError;
    }
    if (!cnf_parser_) {
        ZK_LOG(level_type::error, kCat, fn, "WCNF parser is invalid. (%d)", kError);
        result_status_ = zk::result_status::error;
        return kError;
    }
    if (!create_maxsat_formula() || !formula_) {
        result_status_ = zk::result_status::error;
        return kError;
    }
    if (!algorithm_->getFormula()) algorithm_->loadFormula(formula_);
    algorithm_->setEmptySoftWeight(empty_soft_weight_);
    algorithm_->setDeclaredVariables(declared_vars_);
    if (empty_hard_clause_) {
        // No assignment satisfies an empty hard clause; there is nothing to search.
        ZK_LOG(level_type::notice, kCat, fn, "%s",
               "Input holds an empty hard clause: the hard clauses cannot be satisfied.");
        result_status_ = zk::result_status::unsat;
        ZK_LOG(level_type::info, kCat, fn, "%s algorithm result = %d (%s)", code_, static_cast<int>(result_status_),
               zk::result_status_short_name(static_cast<int>(result_status_)));
        witness_data_ = algorithm_->getWitness();
        algorithm_->printAnswer(result_status_);
        if (param_bool(pid::witness_in_result_file)) save_witness_result("msat_result.w");
        return static_cast<int>(result_status_);
    }
    ZK_LOG(level_type::notice, kCat, fn, "%s",
           "----- ------------------------------ [SECTION = preprocess] ----------------------------------------");
    ZK_LOG(level_type::info, kCat, fn, "   Before Preprocessing <mxpr> %s", "(start)");
    algorithm_->getFormula()->print_statistics();
    zk::stopwatch watch;
    watch.start();
    const bool prepared = algorithm_->prepareFormula();
    watch.stop();
    const char* duration = zk::duration_to_string(static_cast<std::uint64_t>(watch.stop_time - watch.start_time));
    if (!prepared) {
        ZK_LOG(level_type::error, kCat, fn, "Preprocessing failed! Setup phase duration = %s", duration);
        result_status_ = zk::result_status::error;
        return kError;
    }
    ZK_LOG(level_type::info, kCat, fn, "    After Preprocessing <mxpr> %s", "(finished)");
    algorithm_->getFormula()->print_statistics();
    ZK_LOG(level_type::info, kCat, fn, "Preprocessing duration = %s", duration);
    // The status from search goes through checkedStatus first; the log, the printed answer and the
    // return value all use the checked one.
    zk::result_status r = algorithm_->checkedStatus(algorithm_->search());
    result_status_ = r;
    ZK_LOG(level_type::notice, kCat, fn, "%s",
           "----- ------------------------------ [SECTION = result] --------------------------------------------");
    ZK_LOG(level_type::info, kCat, fn, "%s algorithm result = %d (%s)", code_, static_cast<int>(r),
           zk::result_status_short_name(static_cast<int>(r)));
    // Stored before saving because save_witness_result reads witness_data_. A failed save leaves
    // the returned status as it is.
    witness_data_ = algorithm_->getWitness();
    algorithm_->printAnswer(r);
    if (param_bool(pid::witness_in_result_file)) save_witness_result("msat_result.w");
    return static_cast<int>(result_status_);
}

// Builds the whole text in memory and writes it in one call. Values 1, -2, 0, 4 give "v 10*1" in
// binary format and "v 1 -2 4 0" as indices.
bool msat_algorithm_impl::save_witness_result(const std::string& file_name) {
    constexpr const char* fn = "omsat::msat_algorithm_impl::save_witness_result";
    if (file_name.empty()) {
        ZK_LOG(level_type::warning, kCat, fn, "%s", "File name for witness result is empty.");
        return false;
    }
    zk::holder_ptr h = zk::global_manager_holder();
    if (!h) return false;
    // An old result is removed before the witness check, so that a run without a witness does not
    // leave an earlier answer under this name.
    h->get_file_system().remove_file(file_name);
    if (!witness_data_) {
        ZK_LOG(level_type::error, kCat, fn, "Msat witness data for <%s> was not created.", file_name);
        return false;
    }
    const zk::wit::witness_data& w = *witness_data_;
    std::string text = "s ";
    text += zk::result_status_text(w.get_res_status());
    text += '\n';
    const std::vector<std::int32_t>& values = w.get_witness();
    // The smaller count bounds the loop: with 7 values and 5 variables the first 5 are written,
    // and with 3 values the loop stays inside the vector.
    const std::size_t n = std::min<std::size_t>(values.size(), static_cast<std::size_t>(w.get_variable_count()));
    if (n == 0) {
        ZK_LOG(level_type::warning, kCat, fn, "%s", "Witness is empty.");
    } else {
        text += "v ";
        const bool binary = w.is_witness_binary_format();
        for (std::size_t i = 0; i < n; ++i) {
            const std::int32_t v = values[i];
            if (v == 0) {
                ZK_LOG(level_type::warning, category_type::core, fn, "Variable value [index = %zd] is zero!", i);
                // In binary format the position names the variable, so a zero value needs a
                // placeholder; without it the later values would shift by one. An index carries
                // its own number and can be left out.
                if (binary) text += '*';
                continue;
            }
            if (binary) {
                text += v > 0 ? '1' : '0';
            } else {
                text += std::to_string(v);
                text += ' ';
            }
        }
        // The closing 0 ends the literal list; binary text gets none because there it would read
        // as one more value.
        if (!binary) text += '0';
    }
    if (!h->get_file_system().write_str_to_file(file_name, text)) return false;
    ZK_LOG(level_type::info, kCat, fn, "Witness result file successfully saved %s: <%s>",
           w.is_witness_binary_format() ? "in binary format[0101]" : "as indices(-1 -2 -3)", file_name);
    return true;
}

msat_algorithm::msat_algorithm() {
    impl_ = std::make_shared<msat_algorithm_impl>();
    // Registering the table lets the live manager serve these parameters. Without a holder the
    // step is skipped and reads fall back to the defaults.
    if (zk::holder_ptr h = zk::global_manager_holder()) h->get_param_manager().merge_map(param_table());
}

// The default is false, so the algorithm stays off until the parameter is set to true.
bool msat_algorithm::is_enabled() const { return param_bool(pid::algorithm_enable); }

}  // namespace omsat
