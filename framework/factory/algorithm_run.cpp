/*
 * Runs the enabled algorithms one after another and reduces their results to a single status code.
 * A run clears old stop requests, starts the control thread, goes through algorithms_ and waits
 * for the control thread before it reads any result. It then picks a winner and, if the parameter
 * asks for it, hands that algorithm's witness to the interpreter. A stop request reaches the run
 * through a flag tested between algorithms and reaches the algorithms by a direct call.
 */
#include <vector>

#include "cnf/cnf_storage.h"
#include "cnf/witness_data.h"
#include "cnf/witness_interpreter.h"
#include "framework/factory/base_factory.h"
#include "framework/logs/log.h"
#include "framework/params/framework_params.h"

namespace zk {

using logs::category_type;
using logs::level_type;
namespace fw = store::fw;

// Returns -5 when start fails and nothing was run; any other value is the result of run.
int base_factory::start_and_run() {
    if (!start()) return -5;
    return run();
}

void base_factory::request_stop() {
    // The flag makes run skip the algorithms that have not begun, while the calls below reach
    // those already at work.
    stop_requested_.store(true, std::memory_order_release);
    for (auto& [type, handle] : algorithms_) {
        if (handle && handle->get_impl()) handle->get_impl()->request_stop();
    }
}

// What a run is given that it will not use, said before it starts: a run
// without an algorithm to run, and a CNF file beside a CNF storage (the
// storage is handed over and the file is not read).
void base_factory::report_unused_run_inputs() const {
    bool enabled = false;
    for (const auto& [type, handle] : algorithms_)
        if (handle && handle->get_impl() && handle->is_enabled()) enabled = true;
    if (!enabled) {
        if (!initialised_.load())
            ZK_LOG(level_type::warning, category_type::fctr, "zk::base_factory::run",
                   "The manager is not initialised (init was not called, or stop released the algorithms): the run "
                   "solves nothing and returns 0.");
        else
            ZK_LOG(level_type::warning, category_type::fctr, "zk::base_factory::run",
                   "No algorithm is enabled (for example cdst.algorithm_enable = true): the run solves nothing and "
                   "returns 0.");
        return;
    }
    // Reached only when at least one algorithm is enabled. Both warnings are information only and
    // do not change the run.
    if (!cnf_storage_ || !holder_) return;
    // The file set on the factory takes precedence over the one from the parameters.
    const std::string file = !cnf_file_.empty() ? cnf_file_ : holder_->get_param_manager().get_string(fw::input_cnf_file);
    if (!file.empty())
        ZK_LOG(level_type::warning, category_type::fctr, "zk::base_factory::run",
               "Both a CNF storage <%s> and the CNF file <%s> are given: the algorithms solve the storage and the "
               "file is not read.", cnf_storage_->get_model_name(), file);
}

int base_factory::run() {
    report_unused_run_inputs();
    // A stop requested before this point is forgotten, here and in each algorithm, so an earlier
    // stopped run does not block this one.
    stop_requested_.store(false, std::memory_order_release);
    for (auto& [type, handle] : algorithms_) {
        if (handle && handle->get_impl()) handle->get_impl()->clear_stop_request();
    }
    control_thread_run();
    std::vector<algorithm_type> ran;  // algorithms that took part in this run, in type order
    for (auto& [type, handle] : algorithms_) {
        if (!handle) continue;
        if (is_stop_requested()) {
            if (handle->get_impl() && handle->is_enabled())
                ZK_LOG(level_type::notice, category_type::fctr, "zk::base_factory::run",
                       "Run stopped on request: algorithm <%s> is skipped.", algorithm_category_tag(type));
            // The loop goes on after a stop only to log each enabled algorithm that is skipped.
            continue;
        }
        // Disabled algorithms are passed to run_algorithm_solvers as well, but only enabled ones
        // enter ran and can become the winner.
        if (handle->get_impl() && handle->is_enabled()) ran.push_back(type);
        run_algorithm_solvers(*handle);
    }
    stop_running();
    // Results are read only after this wait for the control thread.
    if (holder_) holder_->get_thread_manager().waiting_thread_end(control_thread_name_, true);

    int result = 0;
    algorithm_type winner = algorithm_type::cdst;
    bool have_optimum = false;
    algorithm_type optimum_type = algorithm_type::cdst;
    for (algorithm_type type : ran) {
        // ran holds only keys taken from algorithms_, so the index operator inserts nothing here.
        const std::shared_ptr<algorithm_general>& impl = algorithms_[type]->get_impl();
        if (!impl) continue;
        int s = static_cast<int>(impl->get_result_status());
        // The smallest non-zero status wins, and 0 counts as no result. Statuses 0, 20 and 10 give
        // 10 with the third algorithm as winner. On a tie the earlier algorithm stays, and if all
        // are 0 the winner remains cdst.
        if (s != 0 && (result == 0 || s < result)) {
            result = s;
            winner = type;
        }
        // The first optimum is remembered even if another algorithm has the smaller status.
        if (impl->get_result_status() == result_status::optimum && !have_optimum) {
            have_optimum = true;
            optimum_type = type;
        }
    }
    // A satisfying assignment of the hard clauses alone does not replace an
    // optimum of the weighted problem in the interpreter.
    int witness_result = result;
    witness_winner_ = winner;
    if (have_optimum && result == static_cast<int>(result_status::sat)) {
        // Only the source of the witness and the code passed with it change; run still returns the
        // sat status.
        witness_result = static_cast<int>(result_status::optimum);
        witness_winner_ = optimum_type;
    }
    if (holder_ && read_flag(holder_->get_param_manager(), fw::witness_interpreter_use))
        apply_witness_data(witness_result, witness_winner_);
    return result;
}

// Tests the interpreter, the witness and the result code in that order; each failure is logged and
// returns false before the interpreter is touched. run ignores the return value, so a witness that
// cannot be applied does not alter the status of the run.
bool base_factory::apply_witness_data(int result, algorithm_type type) {
    if (!interpreter_) {
        ZK_LOG(level_type::warning, category_type::fctr, "zk::base_factory::apply_witness_data",
               "Witness interpreter not specified.");
        return false;
    }
    std::shared_ptr<wit::witness_data> witness = get_witness_data(type);
    if (!witness || witness->get_variable_count() == 0 || witness->get_witness().empty()) {
        ZK_LOG(level_type::warning, category_type::fctr, "zk::base_factory::apply_witness_data",
               "Witness data of algorithm <%s>(%d) is empty.", algorithm_category_tag(type),
               static_cast<int>(type));
        return false;
    }
    if (result == 0) {
        ZK_LOG(level_type::error, category_type::fctr, "zk::base_factory::apply_witness_data",
               "Result code is unknown (%d).", result);
        return false;
    }
    bool applied = interpreter_->apply_witness(witness);
    ZK_LOG(level_type::info, category_type::fctr, "zk::base_factory::apply_witness_data",
           "Global witness interpreter uses witness data (vars = %d; result = %d) from <%s>(%d) algorithm (%s).",
           static_cast<int>(witness->get_variable_count()), result, algorithm_category_tag(type),
           static_cast<int>(type), applied ? "OK" : "fail");
    return applied;
}

std::shared_ptr<wit::witness_data> base_factory::get_witness_data(algorithm_type type) const {
    auto it = algorithms_.find(type);
    // An unknown type and an empty handle both give an empty pointer, which apply_witness_data
    // reports as empty witness data.
    if (it == algorithms_.end() || !it->second) return {};
    return it->second->get_witness_data();
}

}  // namespace zk
