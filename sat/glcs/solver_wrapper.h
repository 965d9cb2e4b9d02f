#pragma once
// A glcs solver driven with plain 32-bit literal codes (2 * var + sign):
// variables are created on demand, relative budgets (or a time budget) become
// the solver's absolute budgets, and every limited solve is timed and counted.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/types.h"
#include "framework/util/time_utils.h"
#include "sat/glcs/gs_solver.h"

namespace glcs {

class solver_wrapper {
public:
    explicit solver_wrapper(const std::string& name);

    void add_clause(const std::vector<int>& codes);
    bool add_unit(int code);
    bool add_binary(int a, int b);
    // Appends the codes to out as literals, creating missing variables.
    void import_literals(const std::vector<int>& codes, std::vector<Lit>& out);

    // Budgets are relative to the solver's counters; a negative budget is off.
    zk::result_status solve_limited(const std::vector<int>& assumptions, std::int64_t propagation_budget,
                                    std::int64_t conflict_budget);
    // Scales the work of the previous limited solve to a budget of `seconds`.
    zk::result_status solve_with_time_budget(const std::vector<int>& assumptions, double seconds);

    // Assumes the codes and answers the literal codes they imply, in trail order.
    bool propagate_implied(const std::vector<int>& assumptions, std::vector<int>& implied, int phase_saving);
    bool propagate_check(const std::vector<int>& assumptions, int phase_saving);

    std::shared_ptr<gs_solver> solver;  // the wrapped solver; callers may drive it directly

    const zk::stopwatch& timer() const { return timer_; }
    int max_var() const { return max_var_; }
    int sat_count() const { return sat_count_; }
    int unsat_count() const { return unsat_count_; }
    int timeout_count() const { return timeout_count_; }

private:
    void ensure_var(int code);

    zk::stopwatch timer_;     // the last limited solve
    int max_var_ = -1;        // highest variable created through the wrapper, -1 = none
    int sat_count_ = 0;       // limited solves that answered 10
    int unsat_count_ = 0;     // ... 20
    int timeout_count_ = 0;   // ... 102
};

}  // namespace glcs
