#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "tarvos/ipm/ipk/model.h"

using namespace ipk;

namespace {

struct QuietControl : Control {
  explicit QuietControl(int dualize) {
    Parameters p;
    p.print_output = 0;
    p.dualize_choice = dualize;
    parameters(p);
  }
};

// A user LP built around a point that is exact and sign-feasible:
// A x + slack = b, c - A'y = z, with bounds, slack, y and z of the right signs.
struct ExactLp {
  int m, n;
  std::vector<int32_t> Ap{0}, Ai;
  std::vector<double> Ax, b, c, lb, ub, x, slack, y, z;
  std::vector<char> type;
};

ExactLp make_lp(std::mt19937& rng, int m, int n) {
  ExactLp lp;
  lp.m = m;
  lp.n = n;
  std::uniform_real_distribution<double> u(0.1, 1.0);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < m; ++i)
      if ((i + j) % 3 == 0 || u(rng) < 0.2) {
        lp.Ai.push_back(i);
        // a wide range of magnitudes so that the model is scaled
        lp.Ax.push_back((u(rng) - 0.55) * std::pow(10.0, static_cast<int>(rng() % 7) - 3));
      }
    lp.Ap.push_back(static_cast<int32_t>(lp.Ai.size()));
    const int kind = j % 4;  // [0,inf), [0,5], (-inf,5], free
    lp.lb.push_back(kind <= 1 ? 0.0 : -INFINITY);
    lp.ub.push_back(kind == 0 || kind == 3 ? INFINITY : 5.0);
    const double xj = kind == 2 ? 5.0 - 3 * u(rng) : 3 * u(rng);
    lp.x.push_back(xj);
    // reduced cost sign-feasible for the finite bound side
    lp.z.push_back(kind == 0 ? u(rng) : kind == 2 ? -u(rng) : kind == 1 ? u(rng) - 0.5 : 0.0);
  }
  for (int i = 0; i < m; ++i) {
    const char t = "<=>"[i % 3];
    lp.type.push_back(t);
    lp.slack.push_back(t == '<' ? u(rng) : t == '>' ? -u(rng) : 0.0);
    lp.y.push_back(t == '<' ? -u(rng) : t == '>' ? u(rng) : u(rng) - 0.5);
  }
  lp.b = lp.slack;
  lp.c = lp.z;
  for (int j = 0; j < n; ++j)
    for (int p = lp.Ap[j]; p < lp.Ap[j + 1]; ++p) {
      lp.b[lp.Ai[p]] += lp.Ax[p] * lp.x[j];
      lp.c[j] += lp.Ax[p] * lp.y[lp.Ai[p]];
    }
  return lp;
}

}  // namespace

TEST(IpkModelResults, ExactPointsSurviveBothFormsAndScaling) {
  std::mt19937 rng(9);
  for (int dualize : {0, 1}) {
    SCOPED_TRACE(dualize);
    QuietControl control(dualize);
    ExactLp lp = make_lp(rng, 7, 9);
    Model model;
    ASSERT_EQ(model.Load(control, lp.m, lp.n, lp.Ap.data(), lp.Ai.data(), lp.Ax.data(),
                         lp.b.data(), lp.type.data(), 1.5, lp.c.data(), lp.lb.data(),
                         lp.ub.data()),
              0);
    EXPECT_EQ(model.dualized, dualize == 1);
    EXPECT_FALSE(model.col_scale.empty());
    EXPECT_FALSE(model.negated_cols.empty());
    const int N = model.num_cols + model.num_rows;
    std::vector<double> xs(N), ys(model.num_rows), zs(N);
    model.StartingPointToSolver(lp.x.data(), lp.slack.data(), lp.y.data(), lp.z.data(),
                                xs.data(), ys.data(), zs.data());
    EXPECT_LT(PrimalResidual(model, xs), 1e-12);
    EXPECT_LT(DualResidual(model, ys, zs), 1e-12);
    // interior point with exact gaps and split duals
    std::vector<double> xl(N), xu(N), zl(N), zu(N);
    for (int j = 0; j < N; ++j) {
      xl[j] = std::isfinite(model.lower[j]) ? xs[j] - model.lower[j] : INFINITY;
      xu[j] = std::isfinite(model.upper[j]) ? model.upper[j] - xs[j] : INFINITY;
      zl[j] = std::max(zs[j], 0.0);
      zu[j] = std::max(-zs[j], 0.0);
    }
    Info info;
    model.EvaluateInteriorSolution(xs.data(), xl.data(), xu.data(), ys.data(), zl.data(),
                                   zu.data(), &info);
    EXPECT_LT(info.abs_presidual, 1e-10);
    EXPECT_LT(info.abs_dresidual, 1e-10);
    double cx = 1.5;
    for (int j = 0; j < lp.n; ++j) cx += lp.c[j] * lp.x[j];
    EXPECT_NEAR(info.pobjval, cx, 1e-10 * (1 + std::fabs(cx)));
    std::vector<double> ux(lp.n), uxl(lp.n), uxu(lp.n), us(lp.m), uy(lp.m), uzl(lp.n), uzu(lp.n);
    model.InteriorSolutionToUser(xs.data(), xl.data(), xu.data(), ys.data(), zl.data(),
                                 zu.data(), ux.data(), uxl.data(), uxu.data(), us.data(),
                                 uy.data(), uzl.data(), uzu.data());
    for (int j = 0; j < lp.n; ++j) {
      EXPECT_NEAR(ux[j], lp.x[j], 1e-12);
      if (std::isfinite(lp.lb[j])) {
        EXPECT_NEAR(uxl[j], lp.x[j] - lp.lb[j], 1e-12);
      } else {
        EXPECT_EQ(uzl[j], 0.0);
      }
      if (std::isfinite(lp.ub[j])) {
        EXPECT_NEAR(uxu[j], lp.ub[j] - lp.x[j], 1e-12);
      }
    }
    for (int i = 0; i < lp.m; ++i) {
      EXPECT_NEAR(uy[i], lp.y[i], 1e-12);
      EXPECT_NEAR(us[i], lp.slack[i], 1e-12);
    }
    // null outputs are skipped
    model.InteriorSolutionToUser(xs.data(), xl.data(), xu.data(), ys.data(), zl.data(),
                                 zu.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr);
  }
}

TEST(IpkModelResults, BasicSolutionsAndStatuses) {
  // one '<' row, x1 in [0, inf), x2 in (-inf, 5] (negated), primal form
  QuietControl control(0);
  Model model;
  const int32_t Ap[] = {0, 1, 2}, Ai[] = {0, 0};
  const double Ax[] = {1.0, 1.0}, b[] = {4.0}, c[] = {1.0, -1.0}, lb[] = {0.0, -INFINITY},
               ub[] = {INFINITY, 5.0};
  const char type[] = {'<'};
  ASSERT_EQ(model.Load(control, 1, 2, Ap, Ai, Ax, b, type, 0.0, c, lb, ub), 0);
  ASSERT_EQ(model.negated_cols, std::vector<int32_t>{1});
  // solver columns: x1, x2' = -x2, slack. x2 at its upper bound 5 (x2' at lower -5),
  // x1 basic: x1 = 4 - 5 - s with s nonbasic at 0
  const int32_t st[] = {0, -1, -1};
  std::vector<double> xs{-1.0, -5.0, 0.0}, ys{1.0}, zs{0.0, 0.0, -1.0};
  std::vector<double> x(2), slack(1), y(1), z(2);
  model.BasicSolutionToUser(xs.data(), ys.data(), zs.data(), st, x.data(), slack.data(),
                            y.data(), z.data());
  EXPECT_EQ(x[1], 5.0);
  EXPECT_EQ(x[0], -1.0);
  EXPECT_EQ(slack[0], 0.0);
  EXPECT_EQ(z[0], 0.0);
  int32_t cb[1], vb[2];
  model.BasisStatusesToUser(st, cb, vb);
  EXPECT_EQ(cb[0], -1);
  EXPECT_EQ(vb[0], 0);
  EXPECT_EQ(vb[1], -2);
  Info info;
  model.EvaluateBasicSolution(xs.data(), ys.data(), zs.data(), st, &info);
  EXPECT_EQ(info.primal_infeas, 1.0);  // x1 = -1 below its bound 0
  EXPECT_EQ(info.objval, -1.0 - 5.0);
  EXPECT_EQ(info.dual_infeas, 1.0);  // y = 1 > 0 on a '<' row
}

// The engine judges an answer by row activities that sum the rounded products
// of their terms without further rounding. Terms of 6e9 that cancel to -1 are
// summed in plain double arithmetic to -1 exactly, while their rounded
// products sum to -1.00000031: the check of the returned point must see the
// engine's value, 3.1e-7 below the bound (s91 c1577 of the fuzz).
TEST(IpmNoCrossover, UserCheckSumsRowActivitiesAsTheEngineDoes) {
  const std::vector<int32_t> Ap{0, 1, 2, 3}, Ai{0, 0, 0};
  const std::vector<double> Ax{100000.0, -5.0, -100000.0}, b{-1.0}, c{0.0, 0.0, 0.0};
  const std::vector<double> lb{0.0, -INFINITY, -INFINITY}, ub{INFINITY, INFINITY, INFINITY};
  const std::vector<char> type{'>'};
  const std::vector<double> x{61127.98145206283, 140455.56747824213, 61120.95868368892};
  double plain = 0.0, exact_high = 0.0, exact_low = 0.0;
  for (int j = 0; j < 3; ++j) {
    const double t = Ax[j] * x[j], s = exact_high + t;
    exact_low += (exact_high - (s - (s - exact_high))) + (t - (s - exact_high));
    exact_high = s;
    plain += t;
  }
  ASSERT_EQ(plain, -1.0);
  ASSERT_NEAR(exact_high + exact_low, -1.0000003109453246, 1e-15);
  for (int dualize : {0, 1}) {
    SCOPED_TRACE(dualize);
    QuietControl control(dualize);
    Model model;
    ASSERT_EQ(model.Load(control, 1, 3, Ap.data(), Ai.data(), Ax.data(), b.data(), type.data(), 0.0,
                         c.data(), lb.data(), ub.data()),
              0);
    const std::vector<double> slack{0.0}, y{0.0}, z{0.0, 0.0, 0.0};
    const int N = model.num_cols + model.num_rows;
    std::vector<double> xs(N), ys(model.num_rows), zs(N), xl(N), xu(N), zl(N), zu(N);
    model.StartingPointToSolver(x.data(), slack.data(), y.data(), z.data(), xs.data(), ys.data(),
                                zs.data());
    for (int j = 0; j < N; ++j) {
      xl[j] = std::isfinite(model.lower[j]) ? xs[j] - model.lower[j] : INFINITY;
      xu[j] = std::isfinite(model.upper[j]) ? model.upper[j] - xs[j] : INFINITY;
    }
    const double violation = model.UserKktViolation(xs.data(), xl.data(), xu.data(), ys.data(),
                                                    zl.data(), zu.data(), 1e-7);
    EXPECT_NEAR(violation, 3.109453245997429e-07, 1e-12);
  }
}

// Judged beyond the rounding of its terms (four units in the last place of
// their magnitudes), the point above passes: its miss of 3.1e-7 beside terms
// of 6.1e9 is within their rounding, 1.09e-5; with the rhs 2e-5 higher the
// row misses by that much more than 2e-5 beyond it. A reduced cost is judged
// alike: a column between its bounds whose row dual of -5e6 beside an entry
// of 3e4 leaves it a reduced cost of 3e-6 (the rounding of 1.5e11 is 1.3e-4)
// passes, one of 1e-3 fails by its excess, and a row dual of -5 (rounding
// 1.3e-10) leaves 3e-6 to fail in full.
TEST(IpmNoCrossover, UserCheckBeyondRoundingAllowsTheRoundingOfTheTermsOnly) {
  const double eps = std::numeric_limits<double>::epsilon();
  auto violation_of = [](const std::vector<int32_t>& Ap, const std::vector<int32_t>& Ai,
                         const std::vector<double>& Ax, const std::vector<double>& b,
                         const std::vector<char>& type, const std::vector<double>& c,
                         const std::vector<double>& lb, const std::vector<double>& ub,
                         const std::vector<double>& x, const std::vector<double>& y,
                         const std::vector<double>& z, int dualize, bool beyond_rounding) {
    QuietControl control(dualize);
    Model model;
    EXPECT_EQ(model.Load(control, static_cast<int>(b.size()), static_cast<int>(c.size()), Ap.data(),
                         Ai.data(), Ax.data(), b.data(), type.data(), 0.0, c.data(), lb.data(), ub.data()),
              0);
    const std::vector<double> slack(b.size(), 0.0);
    const int N = model.num_cols + model.num_rows;
    std::vector<double> xs(N), ys(model.num_rows), zs(N), xl(N), xu(N), zl(N), zu(N);
    model.StartingPointToSolver(x.data(), slack.data(), y.data(), z.data(), xs.data(), ys.data(), zs.data());
    for (int j = 0; j < N; ++j) {
      xl[j] = std::isfinite(model.lower[j]) ? xs[j] - model.lower[j] : INFINITY;
      xu[j] = std::isfinite(model.upper[j]) ? model.upper[j] - xs[j] : INFINITY;
      zl[j] = std::max(zs[j], 0.0);
      zu[j] = std::max(-zs[j], 0.0);
    }
    return model.UserKktViolation(xs.data(), xl.data(), xu.data(), ys.data(), zl.data(), zu.data(), 1e-7,
                                  beyond_rounding);
  };
  {
    const std::vector<int32_t> Ap{0, 1, 2, 3}, Ai{0, 0, 0};
    const std::vector<double> Ax{100000.0, -5.0, -100000.0}, c{0.0, 0.0, 0.0};
    const std::vector<double> lb{0.0, -INFINITY, -INFINITY}, ub{INFINITY, INFINITY, INFINITY};
    const std::vector<double> x{61127.98145206283, 140455.56747824213, 61120.95868368892};
    double magnitude = 0.0;
    for (int j = 0; j < 3; ++j) magnitude += std::fabs(Ax[j] * x[j]);
    const double rounding = 4 * eps * magnitude;
    ASSERT_NEAR(rounding, 1.0859e-5, 1e-9);
    for (int dualize : {0, 1}) {
      SCOPED_TRACE(dualize);
      EXPECT_EQ(violation_of(Ap, Ai, Ax, {-1.0}, {'>'}, c, lb, ub, x, {0.0}, {0.0, 0.0, 0.0}, dualize, true), 0.0);
      EXPECT_NEAR(violation_of(Ap, Ai, Ax, {-1.0 + 2e-5}, {'>'}, c, lb, ub, x, {0.0}, {0.0, 0.0, 0.0}, dualize,
                               true),
                  (-1.0 + 2e-5) - (-1.0000003109453246) - rounding, 1e-12);
    }
  }
  // 3e4 x0 + x1 = 150005 (x0 in [0, 10] at 5, x1 free at 5) with the row
  // dual y: x1's reduced cost is c1 - y = 0, x0's c0 - 3e4 y, with c0 the
  // double nearest to 3e4 y plus an offset (a dual in its last places beside
  // 5e6 leaves the product's rounding, up to 1.5e-5, in the reduced cost).
  struct DualCase {
    double y, offset;
    bool passes;
  };
  for (const DualCase& d : {DualCase{-5000000.000000001, 0.0, true}, DualCase{-5000000.000000001, 1e-3, false},
                            DualCase{-5.0, 3e-6, false}}) {
    SCOPED_TRACE(d.y);
    SCOPED_TRACE(d.offset);
    const std::vector<int32_t> Ap{0, 1, 2}, Ai{0, 0};
    const std::vector<double> Ax{3e4, 1.0}, b{150005.0};
    const double product = 3e4 * d.y, product_error = std::fma(3e4, d.y, -product);
    const std::vector<double> c{product + d.offset, d.y};
    const std::vector<double> lb{0.0, -INFINITY}, ub{10.0, INFINITY};
    const std::vector<double> x{5.0, 5.0}, z{0.0, 0.0};
    const double reduced = std::fabs((c[0] - product) - product_error);
    ASSERT_GT(reduced, 1e-7);
    const double rounding = 4 * eps * std::fabs(product);
    EXPECT_EQ(reduced <= rounding, d.passes);
    for (int dualize : {0, 1}) {
      SCOPED_TRACE(dualize);
      EXPECT_NEAR(violation_of(Ap, Ai, Ax, b, {'='}, c, lb, ub, x, {d.y}, z, dualize, false), reduced, 1e-12);
      EXPECT_NEAR(violation_of(Ap, Ai, Ax, b, {'='}, c, lb, ub, x, {d.y}, z, dualize, true),
                  std::max(0.0, reduced - rounding), 1e-12);
    }
  }
}

// Judged beyond the rounding of its terms, a row is at its bound through
// that rounding only while the rounding is at most 1e5 times the tolerance
// the engine holds the point to, not the tighter tolerance the solver checks
// itself with: 1e5 x0 - 1e5 x1 with x near 3.5e7 has terms of 7e12 and a
// rounding of 6.2e-3, within 1e5 x 1e-7 though above 1e5 x 5e-8. A row
// beyond that limit is at no bound: its primal miss is still judged beyond
// the rounding (the dual 0 passes), but a dual it carries fails, on an
// equality row as on an inequality one (the engine's rule; an equality row
// of terms 3e14, 9e-3 off its rhs beside a row dual of 1.2, passed the
// solver's check and the engine made the optimal end unknown).
TEST(IpmNoCrossover, UserCheckBeyondRoundingPutsNoItemAtItsBoundBeyondTheEngineLimit) {
  const double eps = std::numeric_limits<double>::epsilon();
  const std::vector<int32_t> Ap{0, 1, 2}, Ai{0, 0};
  const std::vector<double> Ax{1e5, -1e5};
  const std::vector<double> lb{-INFINITY, -INFINITY}, ub{INFINITY, INFINITY};
  const std::vector<double> x{35000000.5, 35000000.0};
  const double activity = 5e4, miss = 1e-4;  // the products and their sum are exact
  const double rounding = 4 * eps * (std::fabs(Ax[0] * x[0]) + std::fabs(Ax[1] * x[1]));
  ASSERT_GT(rounding, 1e5 * 5e-8);
  ASSERT_LT(rounding, 1e5 * 1e-7);
  struct Case {
    char type;
    double y, rounding_tol, violation;
  };
  for (const Case& k : {Case{'=', 2.0, 1e-7, 0.0}, Case{'=', 2.0, 0.0, 2.0}, Case{'=', 0.0, 0.0, 0.0},
                        Case{'>', 2.0, 1e-7, 0.0}, Case{'>', 2.0, 0.0, 2.0}, Case{'>', 0.0, 0.0, 0.0}}) {
    SCOPED_TRACE(std::string(1, k.type) + " y " + std::to_string(k.y) + " rounding_tol " +
                 std::to_string(k.rounding_tol));
    const std::vector<double> b{activity + miss}, c{1e5 * k.y, -1e5 * k.y};
    const std::vector<char> type{k.type};
    for (int dualize : {0, 1}) {
      SCOPED_TRACE(dualize);
      QuietControl control(dualize);
      Model model;
      ASSERT_EQ(model.Load(control, 1, 2, Ap.data(), Ai.data(), Ax.data(), b.data(), type.data(), 0.0,
                           c.data(), lb.data(), ub.data()),
                0);
      const std::vector<double> slack{0.0}, y{k.y}, z{0.0, 0.0};
      const int N = model.num_cols + model.num_rows;
      std::vector<double> xs(N), ys(model.num_rows), zs(N), xl(N), xu(N), zl(N), zu(N);
      model.StartingPointToSolver(x.data(), slack.data(), y.data(), z.data(), xs.data(), ys.data(), zs.data());
      for (int j = 0; j < N; ++j) {
        xl[j] = std::isfinite(model.lower[j]) ? xs[j] - model.lower[j] : INFINITY;
        xu[j] = std::isfinite(model.upper[j]) ? model.upper[j] - xs[j] : INFINITY;
        zl[j] = std::max(zs[j], 0.0);
        zu[j] = std::max(-zs[j], 0.0);
      }
      // judged without the rounding the row misses by its offset, and the
      // inequality row, off its bound, carries no dual
      EXPECT_NEAR(model.UserKktViolation(xs.data(), xl.data(), xu.data(), ys.data(), zl.data(), zu.data(), 5e-8),
                  k.type == '=' ? miss : std::max(miss, std::fabs(k.y)), 1e-9);
      EXPECT_NEAR(model.UserKktViolation(xs.data(), xl.data(), xu.data(), ys.data(), zl.data(), zu.data(), 5e-8,
                                         true, true, k.rounding_tol),
                  k.violation, 1e-9);
    }
  }
}
