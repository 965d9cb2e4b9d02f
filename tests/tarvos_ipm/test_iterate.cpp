#include <gtest/gtest.h>

#include <cmath>

#include "tarvos/ipm/ipk/iterate.h"
#include "tarvos/ipm/ipk/kkt_solver.h"
#include "tarvos/ipm/ipk/model.h"

using namespace ipk;

namespace {

struct QuietControl : Control {
  QuietControl() {
    Parameters p;
    p.print_output = 0;
    p.scale_choice = 0;
    parameters(p);
  }
};

// min x0 + 2 x1 - x2  s.t.  x0 + x1 + x2 = 2 (row 0), x0 - x2 <= 1 (row 1)
// x0 in [0, inf), x1 in [0, 3], x2 free
struct Small {
  QuietControl control;
  Model model;
  Small() {
    const int32_t Ap[] = {0, 2, 3, 5}, Ai[] = {0, 1, 0, 0, 1};
    const double Ax[] = {1, 1, 1, 1, -1}, b[] = {2, 1}, c[] = {1, 2, -1},
                 lb[] = {0, 0, -INFINITY}, ub[] = {INFINITY, 3, INFINITY};
    const char type[] = {'=', '<'};
    EXPECT_EQ(model.Load(control, 2, 3, Ap, Ai, Ax, b, type, 0.5, c, lb, ub), 0);
  }
};

}  // namespace

TEST(IpkIterate, StatesUpdatesAndObjectives) {
  Small s;
  Iterate it(s.model);
  // columns: x0 lower, x1 boxed, x2 free, slack0 fixed [0,0], slack1 lower
  EXPECT_EQ(it.state, (std::vector<int32_t>{0, 2, 3, 2, 0}));
  EXPECT_EQ(it.xu[0], INFINITY);
  EXPECT_EQ(it.zl[2], 0.0);
  // a step making a gap negative floors it at 1e-30
  std::vector<double> dx(5, 1.0), dxl(5, -2.0), dxu(5, 0.0), dy(2, 0.5), dz(5, 0.0);
  it.Update(1.0, dx.data(), dxl.data(), dxu.data(), 1.0, dy.data(), dz.data(), dz.data());
  EXPECT_EQ(it.xl[0], 1e-30);
  EXPECT_EQ(it.xl[2], INFINITY);  // no lower term: untouched
  EXPECT_EQ(it.x[2], 1.0);
  // fixed variables stay, their dual residual reads 0 until postprocessing
  it.MakeFixed(1, 2.5);
  it.Update(1.0, dx.data(), nullptr, nullptr, 0.0, nullptr, nullptr, nullptr);
  EXPECT_EQ(it.x[1], 2.5);
  it.MakeImplied(4, Iterate::implied_lower);
  it.Evaluate();
  EXPECT_EQ(it.dual_residual[1], 0.0);
  double cx = s.model.obj_offset;
  for (int j = 0; j < 5; ++j) cx += s.model.cost[j] * it.x[j];
  EXPECT_NEAR(it.primal_objective + it.dropped_objective, cx, 1e-14);
  it.Postprocess();
  it.Evaluate();
  const double z1 = s.model.cost[1] - DotColumn(s.model.matrix, 1, it.y) - it.zl[1] + it.zu[1];
  EXPECT_NEAR(it.dual_residual[1], z1, 1e-14);
  EXPECT_EQ(it.x[4], 0.0);  // implied lower goes to its bound
  cx = s.model.obj_offset;
  for (int j = 0; j < 5; ++j) cx += s.model.cost[j] * it.x[j];
  EXPECT_NEAR(it.PrimalObjective(), cx, 1e-14);
}

TEST(IpkIterate, TerminationAndComplementaryPoint) {
  Small s;
  Iterate it(s.model);
  // an optimal point: x = (0, 0, 2), slack0 = 0, slack1 = 1 - (0 - 2) = 3, y = (-1, 0)
  std::vector<double> x{0, 0, 2, 0, 3}, xl(5), xu(5), y{-1, 0}, zl(5, 0.0), zu(5, 0.0);
  for (int j = 0; j < 5; ++j) {
    xl[j] = std::isfinite(s.model.lower[j]) ? x[j] - s.model.lower[j] : INFINITY;
    xu[j] = std::isfinite(s.model.upper[j]) ? s.model.upper[j] - x[j] : INFINITY;
  }
  // reduced costs c - A'y: x0: 1 + 1 = 2, x1: 2 + 1 = 3, x2: -1 + 1 = 0, slacks: 1, 0
  zl = {2, 3, 0, 1, 0};
  it.Initialize(x, xl, xu, y, zl, zu);
  EXPECT_EQ(it.state[3], Iterate::barrier_boxed);  // lb = ub
  EXPECT_TRUE(it.Feasible());
  // every barrier product xl zl, xu zu is zero at this point
  EXPECT_NEAR(it.complementarity, 0.0, 1e-14);
  EXPECT_TRUE(it.Optimal());
  EXPECT_TRUE(it.TerminationCriterionMet());
  std::vector<double> xc(5), yc, zc(5);
  it.ComplementaryPoint(xc, yc, zc);
  EXPECT_EQ(xc[3], 0.0);
  EXPECT_EQ(zc[3], zl[3] - zu[3]);
  EXPECT_EQ(xc[0], 0.0);  // zl >= xl: at the bound
  EXPECT_EQ(zc[0], 2.0);
  double pm = -1, dm = -1;
  it.DroppingResiduals(&pm, &dm);
  EXPECT_EQ(pm, 0.0);
  // a point with a duality gap is not optimal
  std::vector<double> y2{-1.5, 0};
  it.Initialize(x, xl, xu, y2, zl, zu);
  EXPECT_FALSE(it.Optimal() && it.Feasible());
}

TEST(IpkIterate, NoBarrierTerms) {
  QuietControl control;
  Model model;
  const int32_t Ap[] = {0, 1}, Ai[] = {0};
  const double Ax[] = {1}, b[] = {1}, c[] = {0}, lb[] = {-INFINITY}, ub[] = {INFINITY};
  const char type[] = {'='};
  ASSERT_EQ(model.Load(control, 1, 1, Ap, Ai, Ax, b, type, 0.0, c, lb, ub), 0);
  Iterate it(model);
  it.MakeFixed(1, 0.0);  // the '=' slack
  it.Evaluate();
  EXPECT_EQ(it.mu, 0.0);
  EXPECT_EQ(it.mu_min, 0.0);
  EXPECT_EQ(it.mu_max, 0.0);
  EXPECT_EQ(it.complementarity, 0.0);
}

TEST(IpkKKTSolverDiag, SolvesTheKKTSystem) {
  Small s;
  Iterate it(s.model);
  const int m = s.model.num_rows, n = s.model.num_cols, N = n + m;
  std::vector<double> x{0.5, 1.0, 0.2, 0.0, 1.3}, xl{0.5, 1.0, INFINITY, 0.3, 1.3},
      xu{INFINITY, 2.0, INFINITY, 0.4, INFINITY}, y{0.1, -0.2}, zl{0.7, 0.2, 0.0, 0.5, 0.1},
      zu{0.0, 0.3, 0.0, 0.6, 0.0};
  it.Initialize(x, xl, xu, y, zl, zu);
  KKTSolverDiag kkt(s.control, s.model);
  Info info;
  kkt.TimedFactorize(nullptr, &info);
  for (double w : kkt.weights) EXPECT_EQ(w, 1.0);
  kkt.TimedFactorize(&it, &info);
  // the free variable x2 gets 1 / min(mu, smallest g)
  it.Evaluate();
  double a = it.mu;
  for (int j = 0; j < N; ++j) {
    const double g = zl[j] / xl[j] + zu[j] / xu[j];
    if (g != 0 && g < a) a = g;
  }
  EXPECT_DOUBLE_EQ(kkt.weights[2], 1.0 / a);
  std::vector<double> u{1, -2, 0.5, 0.3, -1}, v{0.4, -0.7}, dx(N), dy(m);
  kkt.TimedSolve(u, v, 1e-12, dx, dy, &info);
  EXPECT_EQ(info.errflag, 0);
  EXPECT_GT(info.kktiter1, 0);
  EXPECT_EQ(kkt.Iterations(), info.kktiter1);
  std::vector<double> r = v;
  MultiplyAdd(s.model.matrix, dx, -1.0, r, 'N');
  for (double e : r) EXPECT_NEAR(e, 0.0, 1e-14);
  for (int j = 0; j < N; ++j)
    EXPECT_NEAR(dx[j] / kkt.weights[j] + DotColumn(s.model.matrix, j, dy), u[j], 1e-10);
  EXPECT_EQ(kkt.BasisChanges(), 0);
  EXPECT_EQ(kkt.GetBasis(), nullptr);
}
