#pragma once
// The ksat solver as one of the framework's algorithms (type 2, code "KSAT"):
// one instance, or up to 32 under the (1+1) method, each on a thread of its
// own; the first definite answer wins.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cnf/one_plus_one_generator.h"
#include "framework/application/algorithm.h"
#include "sat/ksat/ksat_solver.h"

namespace kis {

class ksat_algorithm_impl final : public zk::algorithm_general {
public:
    ksat_algorithm_impl();
    ~ksat_algorithm_impl() override;

    bool init() override;
    int app_main() override;
    bool stop() override;
    const char* get_description() const override { return "Ksat - CDCL SAT Solver"; }
    const char* get_version() const override { return "3.0.1"; }
    const char* get_notice() const override;

    const std::vector<std::shared_ptr<ksat_solver>>& instances() const { return instances_; }
    // Test hook: instances are made by init; a test may adjust them before app_main.
    std::vector<std::shared_ptr<ksat_solver>>& instances() { return instances_; }

    bool parse_input();
    bool parse_dimacs();
    bool parse_dimacs_inner();

private:
    // Stops every instance: each one's search polls its abort flag, its
    // inprocessing the terminate flag.
    void on_stop_request() override;
    bool init_multi_instance(unsigned& count, std::vector<std::vector<zk::result_unit>>& sets);
    bool init_solvers(unsigned count, const std::vector<std::vector<zk::result_unit>>& sets);
    zk::result_status waiting_for_result();
    void abort_all_solvers_except_best(std::uint32_t winner);
    void print_finish_stat();

    std::vector<std::shared_ptr<ksat_solver>> instances_;  // in creation order, ids 1, 2, ...
    std::mutex instances_mutex_;                           // guards instances_ against a stop request's thread
    std::string proof_file_name_;                          // from ksat.proof_file
    run_settings settings_;                                // copied into every instance
    zk::opo::one_plus_one_generator generator_;            // seed 1, event range 0..1
};

class ksat_algorithm final : public zk::algorithm_base {
public:
    // Creates the implementation and registers the ksat parameter table.
    ksat_algorithm();
    // ksat.algorithm_enable.
    bool is_enabled() const override;
};

}  // namespace kis
