/*
 * Runs LpSolver end to end on LP files read from a data directory. Each feasible problem is solved
 * without and with crossover, the basic solution is checked against the user's own data by
 * check_basic, and that solution, cleaned of rounding residues, is handed to a second solver as
 * the starting point of a crossover. The remaining tests cover infeasible problems, limits, a
 * solver without a model and a starting point that violates a bound. Parameters are set before the
 * model is loaded, and GetInfo is read after the run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>

#include "tarvos/ipm/ipk/lp_solver.h"
#include "netlib_matrix.h"

using namespace ipk;

namespace {

Parameters quiet() {
  Parameters p;
  p.print_output = 0;
  return p;
}

int load(LpSolver& solver, const lutest::MpsLp& lp) {
  return solver.LoadModel(lp.a.m, lp.a.n, lp.a.colptr.data(), lp.a.rowidx.data(),
                          lp.a.value.data(), lp.rhs.data(), lp.type.data(), lp.offset,
                          lp.cost.data(), lp.lower.data(), lp.upper.data());
}

// user-form KKT check of a basic solution: A x + slack = b, bounds, signs
void check_basic(const lutest::MpsLp& lp, const std::vector<double>& x,
                 const std::vector<double>& slack, const std::vector<double>& y,
                 const std::vector<double>& z, double tol) {
  const int m = lp.a.m, n = lp.a.n;
  // r starts as b and ends as b - A x, rc starts as c and ends as c - A'y; one pass over the
  // columns builds both.
  std::vector<double> r = lp.rhs, rc = lp.cost;
  for (int j = 0; j < n; ++j)
    for (int p = lp.a.colptr[j]; p < lp.a.colptr[j + 1]; ++p) {
      r[lp.a.rowidx[p]] -= lp.a.value[p] * x[j];
      rc[j] -= lp.a.value[p] * y[lp.a.rowidx[p]];
    }
  // The scale is at least 1, so the row tolerance is absolute for small right-hand sides and
  // relative to the largest entry otherwise.
  double scale = 1.0;
  for (double v : lp.rhs) scale = std::max(scale, std::fabs(v));
  for (int i = 0; i < m; ++i) {
    EXPECT_LE(std::fabs(r[i] - slack[i]), tol * scale) << "row " << i;
    // With slack = b - A x, a '<' row needs a slack of at least 0 and a '>' row one of at most 0.
    if (lp.type[i] == '<') {
      EXPECT_GE(slack[i], -tol * scale);
    }
    if (lp.type[i] == '>') {
      EXPECT_LE(slack[i], tol * scale);
    }
  }
  for (int j = 0; j < n; ++j) {
    // An infinite bound passes by itself: -inf - tol * inf is still -inf. This needs tol > 0,
    // because 0 * inf is NaN and the comparison would fail.
    EXPECT_GE(x[j], lp.lower[j] - tol * (1 + std::fabs(lp.lower[j]))) << j;
    EXPECT_LE(x[j], lp.upper[j] + tol * (1 + std::fabs(lp.upper[j]))) << j;
    EXPECT_NEAR(rc[j], z[j], 1e-7 * (1 + std::fabs(lp.cost[j]))) << j;
  }
}

}  // namespace

TEST(IpkLpSolver, NetlibWithAndWithoutCrossover) {
  const auto optima = lutest::netlib_optima(PALVEX_DATA_DIR);
  int solved = 0;
  for (const char* name : {"adlittle", "afiro", "agg", "bandm", "blend", "bore3d", "brandy",
                           "capri", "e226", "israel", "lotfi", "recipe", "sc105", "sc205",
                           "sc50a", "sc50b", "scagr7", "scorpion", "sctap1", "share1b",
                           "share2b", "stocfor1", "vtpbase"}) {
    SCOPED_TRACE(name);
    lutest::MpsLp lp;
    ASSERT_TRUE(lutest::read_mps_lp(std::string(PALVEX_DATA_DIR) + "/lp/netlib/" + name + ".mps",
                                    lp));
    const double ref = optima.at(name);
    // For e226 the reference value is compared without the objective constant, so the offset is
    // taken off there; elsewhere the shift is 0 and the offset stays in.
    const double shift = std::string(name) == "e226" ? lp.offset : 0.0;
    for (int cross : {0, 1}) {
      LpSolver solver;
      Parameters p = quiet();
      p.crossover_choice = cross;
      solver.SetParameters(p);
      ASSERT_EQ(load(solver, lp), 0);
      EXPECT_EQ(solver.Solve(), IPK_STATUS_solved);
      const Info info = solver.GetInfo();
      EXPECT_EQ(info.status_ipm, IPK_STATUS_optimal);
      EXPECT_NEAR(info.pobjval - shift, ref, 1e-6 * (1 + std::fabs(ref)));
      const int m = lp.a.m, n = lp.a.n;
      std::vector<double> x(n), slack(m), y(m), z(n);
      std::vector<int32_t> cb(m), vb(n);
      // Without crossover there is no basis to hand out, so the call must return -1, and the
      // checks below are skipped.
      if (cross == 0) {
        EXPECT_EQ(solver.GetBasicSolution(x.data(), slack.data(), y.data(), z.data(), cb.data(),
                                          vb.data()),
                  -1);
        continue;
      }
      EXPECT_EQ(info.status_crossover, IPK_STATUS_optimal);
      ASSERT_EQ(solver.GetBasicSolution(x.data(), slack.data(), y.data(), z.data(), cb.data(),
                                        vb.data()),
                0);
      double obj = lp.offset - shift;
      for (int j = 0; j < n; ++j) obj += lp.cost[j] * x[j];
      EXPECT_NEAR(obj, ref, 1e-6 * (1 + std::fabs(ref)));
      check_basic(lp, x, slack, y, z, 1e-7);
      int basic = 0;
      // Status 0 marks a basic variable. Rows (through their slacks) and columns together must
      // give exactly m of them, the size of a square basis.
      for (int i = 0; i < m; ++i) basic += cb[i] == 0;
      for (int j = 0; j < n; ++j) basic += vb[j] == 0;
      EXPECT_EQ(basic, m);
      ++solved;

      // crossover from the basic point found (rounding residues at the
      // bounds and signs taken off: the point must be consistent), with and
      // without duals
      for (int j = 0; j < n; ++j) {
        // The clamp assigns the bound itself, which is why the next line can compare with ==
        // semantics. With lower = 0, x = -1e-17 becomes 0 and keeps z = 0.3, while x = 0.5 between
        // its bounds loses it.
        x[j] = std::min(lp.upper[j], std::max(lp.lower[j], x[j]));
        if ((x[j] != lp.lower[j] && z[j] > 0) || (x[j] != lp.upper[j] && z[j] < 0)) z[j] = 0.0;
      }
      for (int i = 0; i < m; ++i) {
        if (lp.type[i] == '<') slack[i] = std::max(slack[i], 0.0);
        if (lp.type[i] == '>') slack[i] = std::min(slack[i], 0.0);
        if (lp.type[i] == '=') slack[i] = 0.0;
        // Runs after the slack is cleaned, since it tests for an exact zero: on a '<' row a slack
        // of 0.7 forces y to 0, while one of -1e-12 has become 0 and lets y = -2 stand.
        if (lp.type[i] == '<') y[i] = slack[i] != 0.0 ? 0.0 : std::min(y[i], 0.0);
        if (lp.type[i] == '>') y[i] = slack[i] != 0.0 ? 0.0 : std::max(y[i], 0.0);
      }
      for (int duals = 0; duals < 2; ++duals) {
        LpSolver again;
        again.SetParameters(quiet());
        ASSERT_EQ(load(again, lp), 0);
        ASSERT_EQ(again.CrossoverFromStartingPoint(x.data(), slack.data(),
                                                   duals ? y.data() : nullptr,
                                                   duals ? z.data() : nullptr),
                  0);
        const Info ai = again.GetInfo();
        if (duals) {
          EXPECT_EQ(ai.status_crossover, IPK_STATUS_optimal);
          std::vector<double> x2(n), s2(m), y2(m), z2(n);
          ASSERT_EQ(again.GetBasicSolution(x2.data(), s2.data(), y2.data(), z2.data(), cb.data(),
                                           vb.data()),
                    0);
          double o2 = lp.offset - shift;
          for (int j = 0; j < n; ++j) o2 += lp.cost[j] * x2[j];
          EXPECT_NEAR(o2, ref, 1e-6 * (1 + std::fabs(ref)));
        } else {
          // primal point only: a basic solution, primal feasible, same objective
          EXPECT_TRUE(ai.status_crossover == IPK_STATUS_optimal ||
                      ai.status_crossover == IPK_STATUS_imprecise);
        }
      }
    }
  }
  // Only the pass with crossover gets as far as the counter, so 23 means one full check per listed
  // name.
  EXPECT_EQ(solved, 23);
}

TEST(IpkLpSolver, InfeasibleLpsAreNeverOptimal) {
  for (const char* name : {"bgprtr", "ex73a", "forest6", "galenet", "itest2", "itest6", "klein1",
                           "woodinfe"}) {
    SCOPED_TRACE(name);
    lutest::MpsLp lp;
    ASSERT_TRUE(lutest::read_mps_lp(
        std::string(PALVEX_DATA_DIR) + "/lp/infeasible/" + name + ".mps", lp));
    LpSolver solver;
    solver.SetParameters(quiet());
    ASSERT_EQ(load(solver, lp), 0);
    solver.Solve();
    const Info info = solver.GetInfo();
    // Proving infeasibility still counts as a completed solve; the verdict itself is in
    // status_ipm, and crossover is not started.
    EXPECT_EQ(info.status, IPK_STATUS_solved);
    EXPECT_EQ(info.status_ipm, IPK_STATUS_primal_infeas) << StatusText(info.status_ipm);
    EXPECT_EQ(info.status_crossover, IPK_STATUS_not_run);
  }
}

TEST(IpkLpSolver, LimitsNoModelAndBadStartingPoint) {
  lutest::MpsLp lp;
  ASSERT_TRUE(lutest::read_mps_lp(std::string(PALVEX_DATA_DIR) + "/lp/netlib/adlittle.mps", lp));
  {
    LpSolver solver;
    Parameters p = quiet();
    p.time_limit = 0.0;
    solver.SetParameters(p);
    ASSERT_EQ(load(solver, lp), 0);
    // Solve only says that the run was stopped; which limit ended it has to be read from
    // status_ipm.
    EXPECT_EQ(solver.Solve(), IPK_STATUS_stopped);
    EXPECT_EQ(solver.GetInfo().status_ipm, IPK_STATUS_time_limit);
  }
  {
    LpSolver solver;
    Parameters p = quiet();
    p.ipm_iteration_limit = 2;
    solver.SetParameters(p);
    ASSERT_EQ(load(solver, lp), 0);
    EXPECT_EQ(solver.Solve(), IPK_STATUS_stopped);
    EXPECT_EQ(solver.GetInfo().status_ipm, IPK_STATUS_iter_limit);
  }
  {
    LpSolver solver;
    solver.SetParameters(quiet());
    EXPECT_EQ(solver.Solve(), IPK_STATUS_no_model);
  }
  {
    LpSolver solver;
    solver.SetParameters(quiet());
    ASSERT_EQ(load(solver, lp), 0);
    std::vector<double> x(lp.a.n, 0.0), z(lp.a.n, 0.0);
    // This relies on column 0 having a finite lower bound, since -inf - 1 would still equal the
    // bound.
    x[0] = lp.lower[0] - 1.0;  // outside its bounds
    EXPECT_EQ(solver.CrossoverFromStartingPoint(x.data(), nullptr, nullptr, z.data()),
              IPK_ERROR_invalid_vector);
  }
}
