#pragma once
// The glcs solver as one of the framework's algorithms (type 1, code "GLCS").
#include <memory>
#include <mutex>
#include <string>

#include "framework/application/algorithm.h"
#include "sat/glcs/gs_solver.h"

namespace glcs {

class glcs_algorithm_impl final : public zk::algorithm_general {
public:
    glcs_algorithm_impl();
    ~glcs_algorithm_impl() override;

    // Makes the reader and a fresh solver named "GLCS_algorithm".
    bool init_memory() override;
    // Logs the banner and configures the solver from the glcs.* options.
    bool init() override;
    // Reads the clauses (handed-over storage or CNF file), solves once and
    // stores the status and the witness; answers the status.
    int app_main() override;
    // Drops the solver; initialised := false.
    bool stop() override;
    const char* get_description() const override { return "Glcs - simple CDCL SAT Solver"; }
    const char* get_version() const override { return "4.2.1"; }
    const char* get_notice() const override;

    const std::shared_ptr<gs_solver>& solver() const { return solver_; }

private:
    bool parse_input();
    bool add_clauses_to_solver(zk::cnf_storage& storage);
    void on_stop_request() override;

    std::shared_ptr<gs_solver> solver_;  // null until init_memory, dropped by stop
    std::mutex solver_mutex_;            // guards replacing solver_ against a stop request
};

class glcs_algorithm final : public zk::algorithm_base {
public:
    // Creates the implementation and registers the glcs parameter table with
    // the live parameter manager.
    glcs_algorithm();
    // glcs.algorithm_enable.
    bool is_enabled() const override;
};

// Status name of the result line: "SAT", "UNSAT", ... ("wrong_status" for others).
const char* result_name(int status);

}  // namespace glcs
