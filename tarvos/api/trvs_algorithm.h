#pragma once
// The Tarvos engine as the framework's TRVS algorithm: the handle in the
// factory's algorithm map and the implementation, which owns one solver
// object, hands it the trvs. parameters, reads the model of input_lp_file,
// runs it and reports a result status.
#include <memory>
#include <mutex>
#include <string>

#include "framework/application/algorithm.h"
#include "tarvos/base/hg_status.h"

class Tarvos;

namespace tarvo {

// The result a run's model status stands for: optimal or empty 30,
// infeasible 20, unbounded 10, time limit 102, interrupt 103, the error
// statuses 101, every other status 0; a failed run without such a status 101.
zk::result_status result_from_run(HgStatus run_status, HgModelStatus model_status);

class tarvos_algorithm_impl final : public zk::algorithm_general {
public:
    tarvos_algorithm_impl();
    ~tarvos_algorithm_impl() override;

    bool init_memory() override;
    bool init() override;
    int app_main() override;
    bool stop() override;
    const char* get_description() const override { return "Tarvos - Linear Solver (LP, MIP)"; }
    const char* get_version() const override { return "1.1.102"; }
    const char* get_notice() const override { return "palvex - Tarvos LP and MIP engine"; }

    // The solver object, for inspection after a run; empty before init_memory and after stop.
    std::shared_ptr<Tarvos> solver() const;

protected:
    // Passes a stop request on to a running solve; any thread.
    void on_stop_request() override;

private:
    bool load_file_data();

    mutable std::mutex solver_mutex_;  // guards the pointer, not the object
    std::shared_ptr<Tarvos> solver_;   // created by init_memory, released by stop
};

class tarvos_algorithm final : public zk::algorithm_base {
public:
    // Creates the implementation and registers the trvs. parameter table.
    tarvos_algorithm();
    bool is_enabled() const override;
};

}  // namespace tarvo
