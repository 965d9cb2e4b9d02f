// Primal-dual point of the interior-point method on the solver form
//   minimise c'x  s.t.  AI x = b,  lb <= x <= ub,
// with gaps xl = x - lb, xu = ub - x, duals y, zl, zu, the derived
// residuals, objectives and complementarity, and the per-variable state.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "tarvos/ipm/ipk/model.h"

namespace ipk {

class Iterate {
 public:
  enum State : int32_t {
    barrier_lower = 0,
    barrier_upper = 1,
    barrier_boxed = 2,
    free_variable = 3,
    fixed = 4,
    implied_lower = 5,
    implied_upper = 6,
    implied_equality = 7,
  };

  explicit Iterate(const Model& model);
  void Initialize(const std::vector<double>& x, const std::vector<double>& xl,
                  const std::vector<double>& xu, const std::vector<double>& y,
                  const std::vector<double>& zl, const std::vector<double>& zu);
  void Update(double sp, const double* dx, const double* dxl, const double* dxu, double sd,
              const double* dy, const double* dzl, const double* dzu);
  void ComputeResiduals();
  void ComputeObjectives();
  void ComputeComplementarity();
  void Evaluate();
  double PrimalObjective() { Evaluate(); return primal_objective + dropped_objective; }
  double DualObjective() { Evaluate(); return dual_objective + dropped_objective; }
  bool Feasible();
  // the two halves of Feasible
  bool PrimalFeasible();
  bool DualFeasible();
  bool Optimal();
  bool TerminationCriterionMet();
  bool FeasibleAndOptimal();
  void MakeFixed(int32_t j, double value);
  void MakeImplied(int32_t j, int32_t s);
  void Postprocess();
  // Takes the point, the states and the complementarity measure of another
  // iterate of the same model.
  void CopyPoint(const Iterate& other);
  void ComplementaryPoint(std::vector<double>& x, std::vector<double>& y,
                          std::vector<double>& z) const;
  void DroppingResiduals(double* primal_max, double* dual_max) const;
  // Moves every barrier variable to its complementary point: onto the bound
  // whose dual outweighs its gap, or else to a zero bound dual.
  void DropToComplementaryPoint();
  bool has_barrier_lb(int32_t j) const { return state[j] == 0 || state[j] == 2; }
  bool has_barrier_ub(int32_t j) const { return state[j] == 1 || state[j] == 2; }

  const Model& model;
  std::vector<double> x, xl, xu, y, zl, zu;  // N, N, N, m, N, N
  std::vector<int32_t> state;                // N, values 0..7
  std::vector<double> primal_residual;       // m: b - AI x
  std::vector<double> lower_residual, upper_residual, dual_residual;  // N
  double primal_objective = 0, dual_objective = 0;
  double primal_infeasibility = 0, dual_infeasibility = 0, dropped_objective = 0;
  double complementarity = 0, mu = 0, mu_min = 0, mu_max = 0;
  bool evaluated = false, postprocessed = false;
  double feasibility_tol = 1e-6, optimality_tol = 1e-8, start_crossover_tol = -1.0;
  // When positive, the iterate that ends the solve must also be one whose
  // complementary point (every barrier variable on its bound or with a zero
  // reduced cost) moves no residual by more than this, in absolute terms:
  // the point returned without crossover is judged against absolute
  // tolerances.
  double complementary_tol = -1.0;
  // When positive, that iterate must also, once postprocessed and carried to
  // the user's unscaled form, meet the engine's checks of an optimal answer
  // within this tolerance (Model::UserKktViolation): the scaled complementary
  // test lets a row with large entries keep a gap and a dual above the user's
  // tolerances.
  double user_kkt_tol = -1.0;
  // The larger of the two complementarity measures above relative to their
  // tolerances, as found by the last TerminationCriterionMet that reached
  // them (at most 1 when both are met).
  double complementary_shortfall = INFINITY;
  // (beyond_rounding, reduced_cost_rounding: as Model::UserKktViolation)
  double UserKktViolation(bool beyond_rounding = false, bool reduced_cost_rounding = true) const;
  // Infeasibility certificates of the solver form read from the point, each
  // as a residual per unit of the objective it proves; +infinity when the
  // point proves nothing. A value within a tolerance certifies the verdict.
  //  - PrimalInfeasibilityRatio: the row duals y as a Farkas ray. With
  //    t = -AI'y, every x within the bounds has
  //      y'(b - AI x) >= F - sum_j v_j |x_j|,
  //    F = b'y + sum of min over [lb_j, ub_j] of t_j x_j over the columns
  //    that have the bound the sign of t_j asks for, v_j = |t_j| over the
  //    others; the ratio is max_j v_j / F (F > 0 required).
  //  - DualInfeasibilityRatio: the values x, clipped into the recession cone
  //    of the bounds (d_j >= 0 beside a finite lower bound, <= 0 beside a
  //    finite upper one), as a ray d; the ratio is |AI d|_inf / (-c'd)
  //    (c'd < 0 required).
  // A bounded LP whose optimum lies far beyond the size of b and the bounds
  // has an optimal x that looks like a ray in relative terms; measured per
  // unit of objective, its rows stay off by |b| / |c'x|.
  double PrimalInfeasibilityRatio() const;
  double DualInfeasibilityRatio() const;
  // The largest ratio that certifies. The rays of stalled runs on
  // infeasible and unbounded LPs measure 1e-9 and below when their
  // objectives have run off by 1e10 or more, and up to 1.2e-5 on klein1,
  // whose dual objective stalled at 1.4e4; the values of the bounded LP above
  // measure 2.9e-3.
  static constexpr double kCertificateTol = 1e-4;

 private:
  enum class Drop { none, to_lower, to_upper, dual };
  // What the complementary point does with variable j.
  Drop DropOf(size_t j) const;
};

}  // namespace ipk
