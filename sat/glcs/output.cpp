// Statistics report.
#include "cnf/cnf_parser.h"
#include "cnf/cnf_storage.h"
#include "cnf/witness_data.h"
#include "framework/logs/log.h"
#include "sat/glcs/gs_solver.h"
#include "sat/glcs/params.h"

namespace glcs {

// Output is gated by glcs.show_statistics, whose table default is "true", so the report appears
// unless that value is switched off. The method is const and only reads solver state, so it can be
// called at any point after solve_watch_ holds both of its time marks.
void gs_solver::printStats() const {
    if (!param_bool(pid::show_statistics)) return;
    ZK_LOG(zk::logs::level_type::info, zk::logs::category_type::glcs, "glcs::gs_solver::printStats",
           "Memory used           : %.3f MB", peak_memory_mb());
    ZK_LOG(zk::logs::level_type::info, zk::logs::category_type::glcs, "glcs::gs_solver::printStats",
           "CPU time              : %s", std::string(zk::duration_to_string(static_cast<std::uint64_t>(solve_watch_.stop_time - solve_watch_.start_time))));
}

// Returns what the final print call answers. False covers a missing witness object as well as
// output being switched off or the literal list being empty, so a caller can't tell these cases
// apart from the result alone.
bool gs_solver::print_model(zk::result_status status) {
    if (!witness_) {
        ZK_LOG(zk::logs::level_type::error, zk::logs::category_type::glcs, "glcs::gs_solver::print_model",
               "Glcs witness data was not created.");
        return false;
    }
    zk::wit::witness_data& w = *witness_;
    w.reset_data();
    w.set_output_switches(param_bool(pid::witness_output), param_bool(pid::witness_in_file),
                          param_bool(pid::witness_binary_format));
    w.set_variable_count(model_.size());
    w.set_res_status(status);
    w.set_optimum_value(-1);
    w.set_algorithm_name("glcs");
    if (parser_ && parser_->get_cnf_storage() && !parser_->get_cnf_file_name().empty())
        w.set_input_file_name(parser_->get_cnf_file_name());
    std::vector<std::int32_t> lits;
    lits.reserve(model_.size());
    for (std::size_t i = 0; i < model_.size(); ++i) {
        std::int32_t d = static_cast<std::int32_t>(i + 1);
        // Variables count from 0 and literals from 1, because 0 has no sign. Anything other than
        // l_True becomes negative, an undefined value included: true, false, undefined gives 1,
        // -2, -3.
        lits.push_back(model_[i] == l_True ? d : -d);
    }
    w.set_witness(std::move(lits));
    // Declared variables that no clause holds were never created: false.
    if (parser_ && status == zk::result_status::sat)
        if (const std::shared_ptr<zk::cnf_storage> st = parser_->get_cnf_storage())
            w.complete_variables(st->get_variable_count());
    // This test comes last, so the witness object is filled in even when nothing is printed.
    if ((!w.is_witness_output() && !w.is_witness_in_file()) || w.get_witness().empty()) return false;
    return w.print([](const std::string& line) {
        ZK_LOG(zk::logs::level_type::info, zk::logs::category_type::glcs, "glcs::gs_solver::print_model", "%s", line);
    });
}

}  // namespace glcs
