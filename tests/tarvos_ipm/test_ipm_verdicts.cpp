// Infeasibility verdicts of the interior-point solver: a stalled run says
// primal or dual infeasible only when its point certifies it (a Farkas ray
// from the row duals, a ray of the bounds from the values), whatever its
// objectives do.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tarvos/ipm/ipk/lp_solver.h"

using namespace ipk;

namespace {

// An LP in the solver's input form, columns in compressed form.
struct InputLp {
  std::string name;
  int32_t rows = 0, cols = 0;
  std::vector<int32_t> Ap, Ai;
  std::vector<double> Ax, rhs;
  std::vector<char> type;
  std::vector<double> cost, lower, upper;
  int32_t expected_status_ipm = IPK_STATUS_not_run;  // not_run: any status but a verdict
};

// Builds the column form from dense rows.
InputLp MakeLp(std::string name, const std::vector<std::vector<double>>& dense,
               std::vector<double> rhs, std::string type, std::vector<double> cost,
               std::vector<double> lower, std::vector<double> upper, int32_t expected) {
  InputLp lp;
  lp.name = std::move(name);
  lp.rows = static_cast<int32_t>(dense.size());
  lp.cols = static_cast<int32_t>(cost.size());
  lp.Ap.push_back(0);
  for (int32_t j = 0; j < lp.cols; ++j) {
    for (int32_t i = 0; i < lp.rows; ++i)
      if (dense[i][j] != 0.0) {
        lp.Ai.push_back(i);
        lp.Ax.push_back(dense[i][j]);
      }
    lp.Ap.push_back(static_cast<int32_t>(lp.Ai.size()));
  }
  lp.rhs = std::move(rhs);
  lp.type.assign(type.begin(), type.end());
  lp.cost = std::move(cost);
  lp.lower = std::move(lower);
  lp.upper = std::move(upper);
  lp.expected_status_ipm = expected;
  return lp;
}

const double inf = INFINITY;
const double R = 2.3333333333333335;

// A bounded LP (entries from 0.001 to 1e5; optimum -3.0482457e8 of the
// negated objective of a maximisation) whose unscaled primal iterates ran
// the primal objective to -3.07e8 while the dual objective stayed at 1.1e4:
// the objective test of the stall rule read a ray where there is an
// optimum 3e4 times larger than the starting objectives. Its values, taken
// as a ray, leave the rows off by 2.9e-3 per unit of objective.
InputLp FarOptimum() {
  return MakeLp("far_optimum",
                {{0, 0, 0, 0, -5, 0, 0},
                 {1, -3, -1, -3.72, -0.001, 0, 0},
                 {-0.001, 2, 0, 9, 5, 0.001, -100000},
                 {-4.65, 0, 0, 2.56, 6, 2.95, 9},
                 {0, -R, 100000, 0.001, 0, -3, -100000}},
                {10000, 9, -6.308, 1, 9}, "=><>=", {-3, 1, 2.47, 2, -2, 5, 3},
                {-inf, 1, -0.5, -inf, -inf, -1.5, -3.5}, {inf, inf, 5.25, 8, 8, inf, inf},
                IPK_STATUS_not_run);
}

// x0 + x1 >= 3 with x0, x1 in [0, 1]: no point; y = 1 proves it.
InputLp Infeasible() {
  return MakeLp("infeasible", {{1, 1}, {1, -1}}, {3, 5}, "><", {1, 1}, {0, 0}, {1, 1},
                IPK_STATUS_primal_infeas);
}

// min -x0 - x1 s.t. x0 - x1 <= 1, x >= 0: the ray (1, 1) lowers the
// objective without end.
InputLp Unbounded() {
  return MakeLp("unbounded", {{1, -1}, {1, 1}}, {1, 1}, "<>", {-1, -1}, {0, 0}, {inf, inf},
                IPK_STATUS_dual_infeas);
}

struct Outcome {
  int32_t status_ipm;
  bool certified;
  double pobjval;
};

Outcome Solve(const InputLp& lp, int32_t scale, int32_t dualize) {
  LpSolver solver;
  Parameters p;
  p.print_output = 0;
  p.scale_choice = scale;
  p.dualize_choice = dualize;
  p.crossover_choice = 0;
  p.start_crossover_tolerance = -1.0;
  solver.SetParameters(p);
  EXPECT_EQ(solver.LoadModel(lp.rows, lp.cols, lp.Ap.data(), lp.Ai.data(), lp.Ax.data(),
                             lp.rhs.data(), lp.type.data(), 0.0, lp.cost.data(), lp.lower.data(),
                             lp.upper.data()),
            0);
  solver.Solve();
  return {solver.GetInfo().status_ipm, solver.InfeasibilityCertified(), solver.GetInfo().pobjval};
}

}  // namespace

TEST(IpkVerdicts, StallVerdictsNeedTheirCertificate) {
  for (const InputLp& lp : {FarOptimum(), Infeasible(), Unbounded()})
    for (int32_t scale : {0, 1})
      for (int32_t dualize : {0, 1}) {
        SCOPED_TRACE(lp.name + " scale " + std::to_string(scale) + " dualize " +
                     std::to_string(dualize));
        const Outcome run = Solve(lp, scale, dualize);
        if (lp.expected_status_ipm != IPK_STATUS_not_run) {
          EXPECT_EQ(run.status_ipm, lp.expected_status_ipm);
          EXPECT_TRUE(run.certified);
          continue;
        }
        EXPECT_NE(run.status_ipm, IPK_STATUS_primal_infeas);
        EXPECT_NE(run.status_ipm, IPK_STATUS_dual_infeas);
        EXPECT_FALSE(run.certified);
        if (run.status_ipm == IPK_STATUS_optimal) {
          EXPECT_NEAR(run.pobjval, -3.0482457e8, 1e2);
        }
      }
}

TEST(IpkVerdicts, CertificateRatiosOfAnIterate) {
  // x0 + x1 = 1 (row 0), x in [0, 1]^2: feasible, with costs (1, 1).
  const InputLp lp = MakeLp("box", {{1, 1}}, {1}, "=", {1, 1}, {0, 0}, {1, 1}, IPK_STATUS_optimal);
  Control control;
  Parameters p;
  p.print_output = 0;
  p.scale_choice = 0;
  p.dualize_choice = 0;
  control.parameters(p);
  Model model;
  ASSERT_EQ(model.Load(control, lp.rows, lp.cols, lp.Ap.data(), lp.Ai.data(), lp.Ax.data(),
                       lp.rhs.data(), lp.type.data(), 0.0, lp.cost.data(), lp.lower.data(),
                       lp.upper.data()),
            0);
  Iterate it(model);
  // y = -1: t = -AI'y = (1, 1) presses on the lower bounds 0; F = b'y = -1,
  // no proof.
  it.y.assign(model.num_rows, -1.0);
  EXPECT_TRUE(std::isinf(it.PrimalInfeasibilityRatio()));
  // y = 1: t = (-1, -1) on the upper bounds 1, F = 1 - 2 = -1: no proof.
  it.y.assign(model.num_rows, 1.0);
  EXPECT_TRUE(std::isinf(it.PrimalInfeasibilityRatio()));
  // The values (1, 0) lie in the bounds; clipped into the recession cone of
  // boxes they vanish, and c'd = 0 proves nothing.
  it.x.assign(it.x.size(), 0.0);
  it.x[0] = 1.0;
  EXPECT_TRUE(std::isinf(it.DualInfeasibilityRatio()));
}
