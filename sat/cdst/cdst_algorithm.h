#pragma once
// The cdst solver as one of the framework's algorithms (type 0, code "CDST").
#include <memory>
#include <mutex>

#include "framework/application/algorithm.h"
#include "framework/params/param_manager.h"
#include "sat/cdst/cd_solver.h"
#include "sat/cdst/internal.h"

namespace cdst {

// The application's "global_timer" as a cdst solver reads it at each solve:
// not there, stopped, or its elapsed time and limit.
global_timer_view read_global_timer();

// Registers the whole cdst table with the parameter manager in one hand-over.
void register_params(zk::store::i_param_manager& manager);

// Options holding the parameter manager's current values (defaults without one).
options options_from_params();

class cdst_algorithm_impl final : public zk::algorithm_general {
public:
    cdst_algorithm_impl();
    ~cdst_algorithm_impl() override;

    // The reader, then a fresh solver named "CDST_algorithm" sharing its text source.
    bool init_memory() override;
    // Banner, parsing mode 1, solver init; initialised := true.
    bool init() override;
    // One complete run; answers and stores the result status.
    int app_main() override;
    // Drops the solver; initialised := false.
    bool stop() override;
    const char* get_description() const override { return "CDST Radically Simplified CDCL SAT Solver"; }
    const char* get_version() const override { return "1.8.0"; }
    const char* get_notice() const override { return "palvex - combinatorial optimisation solvers"; }

    const std::shared_ptr<cd_solver>& solver() const { return solver_; }

private:
    bool parse_input();
    void fill_witness(int status);
    void on_stop_request() override;

    std::shared_ptr<cd_solver> solver_;  // empty until init_memory, dropped by stop
    std::mutex solver_mutex_;            // guards replacing solver_ against a stop request
    std::uint8_t parsing_mode_ = 0;      // handed to the reader before it parses: 1
    std::uint64_t declared_vars_ = 0;    // variables the input declares; the model covers them all
};

class cdst_algorithm final : public zk::algorithm_base {
public:
    // Creates the implementation and registers the cdst table with the live manager.
    cdst_algorithm();
    // cdst.algorithm_enable.
    bool is_enabled() const override;
};

}  // namespace cdst
