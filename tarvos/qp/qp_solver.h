#pragma once
// Driver of the active-set QP solver: the starting working set (the bounded
// start for programs without general constraints, a warm start, or the
// vertex of a phase-1 feasibility LP), the iteration, and the mapping of its
// outcome into the engine's model status, solution and basis.
#include <functional>

#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_solution.h"
#include "tarvos/base/hg_status.h"
#include "tarvos/base/hg_timer.h"
#include "tarvos/qp/qp_records.h"

// What the phase-1 LP solve of a private solver object leaves behind.
struct QpPhase1Outcome {
    HgStatus run_status = HgStatus::kError;           // result of the private run
    HgModelStatus model_status = HgModelStatus::kNotset;
    int simplex_iteration_count = 0;
    HgBasis basis;
    HgSolution solution;
};

// Solves an auxiliary LP (the phase-1 feasibility LP, or the LP that looks
// for a ray of an unbounded program) on a private solver object: options
// "output_flag" false, "presolve" "true", "time_limit" as given; the basis,
// when given, is installed and "simplex_strategy" set to 4 (primal simplex).
using QpPhase1Runner =
    std::function<QpPhase1Outcome(const HgLp& lp, const HgBasis* start_basis, double time_limit)>;

// Whether d, held in the recession cone of the bounds (its components that
// point into a finite bound are set to 0), is a ray of the model: it
// descends beyond the multiplier tolerance, the model's Hessian (the
// instance's less `shift` on the diagonal) maps it to 0 entry by entry, and
// no row with a finite bound in its way changes along it. With
// `lp_rounding`, d is an LP's answer and tiny entries of Q d from its
// rounding on curved columns are let through.
bool isModelRay(const QpInstance& instance, const QpSettings& settings, double shift, std::vector<double>& d,
                bool lp_rounding);

// A ray in doubles rarely keeps Q d = 0 exactly (the ratio 2001/4000 of two
// entries is no double): d's entries over its largest are read as fractions
// of denominators up to 2^32 (continued fractions, each within 2^-50 of its
// ratio), and the ray of integers they give, when doubles hold it (entries
// below 2^53), is `out`, for the exact tests. False when there is none.
bool integerRay(const std::vector<double>& d, std::vector<double>& out);

class QpSolver {
public:
    QpSolver() = default;
    explicit QpSolver(QpPhase1Runner phase1) : phase1_(std::move(phase1)) {}

    // 0 ok, 1 warning, 2 error; basis and solution are replaced unless 2.
    int32_t solve(QpInstance& instance, QpSettings& settings, Statistics& statistics, HgModelStatus& model_status,
                  HgBasis& basis, HgSolution& solution, HgTimer& timer);

    void computeBoundedStart(QpInstance& instance, QpSettings& settings, QpModelStatus& status,
                             QpStartPoint& start);
    void computeStartingPoint(QpInstance& instance, QpSettings& settings, Statistics& statistics,
                              QpModelStatus& status, QpStartPoint& start, const HgBasis& basis,
                              const HgSolution& solution, HgTimer& timer);
    struct StartInfeasibilities {
        int32_t num_col = 0;
        int32_t num_row = 0;
    };
    StartInfeasibilities countStartInfeasibilities(const QpInstance& instance, double tolerance,
                                                   const std::vector<double>& col_value,
                                                   const std::vector<double>& row_value);
    // The working set that the basis statuses give (active, their statuses
    // and nonactive, in scanning order); false unless it has num_var members.
    bool workingSetFromBasis(const QpInstance& instance, const HgBasis& basis, QpStartPoint& start);
    void solveFromStart(QpInstance& instance, QpSettings& settings, const QpStartPoint& start,
                        Statistics& statistics, QpModelStatus& status, QpResult& result, HgTimer& timer);
    // Resumes an optimum on the model's own Hessian with a tighter multiplier
    // tolerance while a held constraint's multiplier has the wrong sign.
    void refineWithoutRegularisation(const QpInstance& instance, const QpSettings& settings,
                                     Statistics& statistics, HgTimer& timer, QpResult& result);
    // Whether the regularisation that shifts the Hessian's diagonal by
    // `shift` may, at the optimum x of the regularised program, hide a ray
    // of the model that descends by a relevant amount.
    bool regularisationMayHideRay(const QpInstance& instance, const QpSettings& settings, const QpWorkVector& x,
                                  double shift);
    // A ray d of the model (Qd = 0 with Q the instance's Hessian less `shift`
    // on the diagonal, c'd < 0, d in the recession cone of the bounds and
    // rows), found by an LP on the private solver object and checked on the
    // model's data; false when there is none or the LP did not settle.
    // With `amplify`, the LP's costs are scaled up so that its largest one is
    // 1 / multiplier_tolerance: a ray that descends by less than the
    // tolerance per unit is then no longer lost in the LP's dual tolerance.
    bool findRecessionRay(const QpInstance& instance, const QpSettings& settings, double shift,
                          Statistics& statistics, HgTimer& timer, std::vector<double>& ray, bool amplify = false);
    int32_t transferResult(QpInstance& instance, QpSettings& settings, QpModelStatus& status,
                           const QpResult& result, HgModelStatus& model_status, HgBasis& basis,
                           HgSolution& solution);

private:
    QpPhase1Runner phase1_;   // the private solver object's LPs; none: no phase-1 start (kError), no ray test
    bool result_has_point_ = false;  // the result holds a computed point (iteration or bounded optimum)
    bool warm_started_ = false;      // the iteration started from the caller's basis and solution
    bool undecided_at_point_ = false;  // an undetermined iteration of a convex program: unknown, with its point
};
