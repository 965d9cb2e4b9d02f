#pragma once
// Records of one solve of the active-set QP solver:
//
//   minimise  1/2 x'Qx + c'x + offset
//   subject to con_lo <= A x <= con_up,  var_lo <= x <= var_up,   Q convex.
//
// Constraints are numbered with the general constraints (rows of A) first,
// 0 .. num_con-1, then the bound of variable j as num_con + j.
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tarvos/base/hg_log.h"
#include "tarvos/qp/qp_vector.h"

enum class QpModelStatus : int32_t {
    kNotset = 0,
    kUndetermined = 1,
    kOptimal = 2,
    kUnbounded = 3,
    kInfeasible = 4,
    kIterationLimit = 5,
    kTimeLimit = 6,
    kLargeNullspace = 7,
    kInterrupt = 8,
    kError = 9,
};

std::string qpModelStatusToString(QpModelStatus status);

struct QpInstance {
    int32_t sense = 1;            // 1 minimise, -1 maximise (c and Q already negated for -1)
    int32_t num_var = 0;
    int32_t num_con = 0;
    double offset = 0;
    QpWorkVector c;               // num_var linear costs
    QpMatrix Q;                   // num_var x num_var, square column-wise, diagonal present in every column
    std::vector<double> con_lo;   // num_con
    std::vector<double> con_up;   // num_con
    QpMatrix A;                   // num_con x num_var, column-wise
    std::vector<double> var_lo;   // num_var
    std::vector<double> var_up;   // num_var

    QpInstance() = default;
    QpInstance(int32_t num_var, int32_t num_con);
    QpInstance(const QpInstance&) = default;
    QpInstance& operator=(const QpInstance&) = default;

    // c'x + 1/2 x'(Qx) + offset.
    double objectiveValue(const QpWorkVector& x) const;
    struct QpInfeasibility {
        double sum = 0;
        int32_t count = 0;
    };
    // Sum and count of strict bound violations of the rows and the variables.
    QpInfeasibility primalInfeasibility(const QpWorkVector& x, const QpWorkVector& row_activity) const;
};
using QpInfeasibility = QpInstance::QpInfeasibility;

struct Statistics {
    int32_t phase1_iterations = 0;       // simplex iterations of the phase-1 LP
    int32_t num_iterations = 0;          // active-set iterations
    int64_t start_time = 0;              // monotonic nanoseconds at the start of the iteration
    int64_t end_time = 0;                // and at its end
    std::vector<int32_t> iteration;
    std::vector<int32_t> nullspace_dimension;
    std::vector<double> objective;
    std::vector<double> time;
    std::vector<double> sum_primal_infeasibility;
    std::vector<int32_t> num_primal_infeasibility;
    std::vector<double> reduced_hessian_density;
};

struct QpSettings {
    int32_t ratio_test = 0;                        // 0 two-pass on the relaxed instance, 1 textbook
    double ratio_test_pivot_tolerance = 1e-9;
    double bound_relaxation = 1e-8;
    int32_t pricing = 2;                           // 0 steepest edge, 1 Dantzig, 2 Devex
    double direction_norm_tolerance = 1e-11;
    double nonactive_pivot_tolerance = 1e-12;
    double multiplier_tolerance = 1e-9;
    double curvature_tolerance = 1e-7;
    bool hessian_regularization = false;
    double hessian_regularization_value = 1e-7;
    bool phase1_free_variables_basic = false;
    bool phase1_bound_free_variables = false;
    int32_t reporting_frequency = 1;
    std::vector<std::function<void(Statistics&)>> iteration_log;
    std::vector<std::function<void(QpModelStatus&)>> model_status_log;
    std::vector<std::function<void(int32_t&)>> nullspace_limit_log;
    int32_t nullspace_limit = 4000;
    int32_t reinversion_frequency = 1000;
    int32_t recompute_frequency = 100;
    int32_t iteration_limit = 0;
    double time_limit = std::numeric_limits<double>::infinity();
    // The owner's stop request, read with the time limit; null when none.
    const std::atomic<bool>* stop_request = nullptr;
    // The owner's log, which the solver's messages go through; null: no messages.
    const HgLogOptions* log_options = nullptr;

    QpSettings() = default;
    QpSettings(const QpSettings&) = default;
    QpSettings& operator=(const QpSettings&) = default;
};

// A message of the solver, through the owner's user log (so it honours output_flag).
void qpLog(const QpSettings& settings, HgLogType type, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Calls every handler of a list in registration order with the same object.
template <typename T>
void notifyQpHandlers(const std::vector<std::function<void(T&)>>& handlers, T& value) {
    for (const auto& handler : handlers) handler(value);
}

struct QpStartPoint {
    std::vector<int32_t> active;          // constraints active at the start
    std::vector<int32_t> nonactive;       // basis members that are not active
    std::vector<int32_t> active_status;   // parallel to active: 1 lower, 2 upper
    QpWorkVector primal;                  // num_var starting point
    QpWorkVector row_activity;            // num_con starting activities
};

struct QpResult {
    QpWorkVector primal;         // num_var
    QpWorkVector row_activity;   // num_con
    QpWorkVector dual_var;       // num_var
    QpWorkVector dual_con;       // num_con
    std::vector<int32_t> status_var;  // num_var: 0 inactive, 1 lower, 2 upper, 3 basic nonactive
    std::vector<int32_t> status_con;  // num_con
    QpResult(int32_t num_var, int32_t num_con)
        : primal(num_var), row_activity(num_con), dual_var(num_var), dual_con(num_con),
          status_var(num_var, 0), status_con(num_con, 0) {}
};

struct QpRuntime {
    QpInstance instance;          // the driver's instance, Hessian regularised
    QpInstance relaxed_instance;  // bounds widened by bound_relaxation, filled by the iteration
    QpSettings settings;
    Statistics& statistics;
    QpWorkVector primal;          // num_var
    QpWorkVector row_activity;    // num_con
    QpWorkVector dual_var;        // num_var
    QpWorkVector dual_con;        // num_con
    QpModelStatus status = QpModelStatus::kUndetermined;
    std::vector<int32_t> status_var;  // num_var
    std::vector<int32_t> status_con;  // num_con

    QpRuntime(const QpInstance& inst, const QpSettings& set, Statistics& stats)
        : instance(inst), settings(set), statistics(stats), primal(inst.num_var), row_activity(inst.num_con),
          dual_var(inst.num_var), dual_con(inst.num_con), status_var(inst.num_var, 0),
          status_con(inst.num_con, 0) {}
};
