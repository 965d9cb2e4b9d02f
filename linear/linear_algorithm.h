#pragma once
// The framework LP solver as one of the framework's algorithms (type 4,
// code "LINR"): reads the model file named by the LP input (argument "lp"
// or input_lp_file) with the reader its extension selects, loads it into
// the LP model, solves it with the dual simplex, verifies and reports.
//
// Result status: 10 (sat) optimal, 20 (unsat) infeasible, 0 (unknown)
// unbounded or not solved (simplex mode 0), 102 (timeout) iteration limit,
// 101 (error) bad input, failed solve or failed verification.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "framework/application/algorithm.h"
#include "framework/util/time_utils.h"
#include "linear/dual_simplex.h"
#include "linear/lp_parser_base.h"

namespace zk::linear {

enum class parser_type : std::uint8_t { mtx = 0, mps = 1, mpsc = 2, lp = 3, zklp = 4 };
const char* parser_type_text(parser_type t);
// Reader for one type; empty for an unknown one.
std::shared_ptr<lp_parser_base> make_parser(parser_type t);

class simplex_solver {
public:
    std::int32_t simplex_mode = 0;  // copied from linr.simplex_mode
    bool verify_enabled = false;    // copied from linr.solution_verify
    stopwatch solving_time;         // brackets the solve step
    dual_simplex simplex;           // the solver

    void section(const char* name) const;
    bool load_from_storage(const std::shared_ptr<lp::lp_storage>& storage);
    // The result status of the solve (see the header comment).
    int solve();
    bool verify();
};

class linear_algorithm_impl final : public algorithm_general {
public:
    linear_algorithm_impl();
    ~linear_algorithm_impl() override;

    bool init_memory() override;
    bool init() override;
    int app_main() override;
    bool stop() override;  // release: drops the simplex solver
    void on_stop_request() override { stop_.store(true, std::memory_order_relaxed); }
    const char* get_description() const override { return "Linear solver for linear programming problems"; }
    const char* get_version() const override { return "0.2.5"; }
    const char* get_notice() const override { return "palvex - framework LP solver (dual simplex)"; }

    const std::shared_ptr<simplex_solver>& solver() const { return solver_; }
    const std::shared_ptr<lp::lp_storage>& storage() const { return storage_; }
    // The loaded model with the solution of the last run (shared with the solver).
    const std::shared_ptr<lp::lp_model>& model() const { return model_; }
    std::shared_ptr<lp_parser_base> parser(parser_type t) const;

    bool load_file_data(const std::string& file_name);

private:
    bool create_parser(parser_type t);
    bool parse_input();

    std::map<parser_type, std::shared_ptr<lp_parser_base>> parsers_;  // one reader per type
    std::shared_ptr<lp::lp_storage> storage_;                         // storage of the last file read
    std::shared_ptr<simplex_solver> solver_;                          // made by init_memory
    std::shared_ptr<lp::lp_model> model_;                             // the solver's LP model
    std::atomic<bool> stop_{false};                                   // a stop request of the current run
};

class linear_algorithm final : public algorithm_base {
public:
    // Creates the implementation and registers the linr parameter table.
    linear_algorithm();
    // linr.algorithm_enable.
    bool is_enabled() const override;
};

}  // namespace zk::linear
