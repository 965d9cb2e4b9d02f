/*
 * Runs the interior-point iterations and the crossover on netlib LPs and holds the answers against
 * the known optima. A test reads an LP, loads it into a Model and, in the solving tests, lets
 * StartingPoint fill an Iterate that Run then advances, with status, iteration count and error
 * flag carried in one Info. two_phases chains the diagonal and the basis-preconditioned solver on
 * that same Iterate, Info and IPM. Postprocess has to precede the evaluation in user terms. The
 * remaining tests cover limits, the step cap, centring and the crossover's argument checks and
 * interrupt.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>

#include "tarvos/ipm/ipk/basis.h"
#include "tarvos/ipm/ipk/crossover.h"
#include "tarvos/ipm/ipk/ipm.h"
#include "tarvos/ipm/ipk/kkt_solver_basis.h"
#include "tarvos/ipm/ipk/kkt_solver.h"
#include "netlib_matrix.h"

using namespace ipk;

namespace {

struct QuietControl : Control {
  QuietControl() {
    Parameters p;
    p.print_output = 0;
    parameters(p);
  }
};

// Both phases as the solver runs them: the diagonal phase with a short
// Krylov cap, the starting basis from its iterate, then the main phase with
// the basis-preconditioned KKT solver.
struct MainPhase {
  // Declared before kkt and so destroyed after it, because kkt is constructed from *basis. Holding
  // it by pointer also keeps the Basis at one address when the struct is returned.
  std::unique_ptr<Basis> basis;
  std::unique_ptr<KKTSolverBasis> kkt;
};

// The caller owns iterate, info and ipm and reads the results of the second Run from them. The
// returned MainPhase has to stay alive for as long as its KKT solver is used for further runs.
MainPhase two_phases(const Control& control, const Model& model, Iterate& iterate, Info& info,
                     IPM& ipm) {
  const int m = model.num_rows;
  KKTSolverDiag start(control, model);
  ipm.StartingPoint(&start, &iterate, &info);
  // ASSERT_EQ needs a function returning void, so a failure here is only recorded and the phases
  // go on.
  EXPECT_EQ(info.errflag, 0);
  KKTSolverDiag kkt(control, model);
  // The cap grows with the rows by integer division and stops at 500: 100 rows give 5 + 10 = 15,
  // and from 9800 rows on it is 500.
  kkt.SetMaxIterations(std::min(m / 20 + 10, 500));
  ipm.maxiter(300);
  ipm.Run(&kkt, &iterate, &info);
  // The capped solver may end the first phase with an error, which is no failure here. The flag is
  // cleared so that the check after the starting basis does not see it.
  info.errflag = 0;
  // Without this, an optimal status left by the first phase could pass for the result of the main
  // phase, which is what the callers check.
  if (info.status_ipm == IPK_STATUS_optimal) info.status_ipm = IPK_STATUS_not_run;
  MainPhase main;
  main.basis = std::make_unique<Basis>(control, model);
  StartingBasisFromIterate(&iterate, main.basis.get(), &info);
  EXPECT_EQ(info.errflag, 0);
  main.kkt = std::make_unique<KKTSolverBasis>(control, *main.basis);
  ipm.maxiter(300);
  ipm.Run(main.kkt.get(), &iterate, &info);
  return main;
}

}  // namespace

// The interior-point iterations with the diagonal KKT solver alone, on small
// netlib LPs whose normal equations it can solve to the end (on harder ones
// the solver switches to the basis preconditioner): the postprocessed
// interior point has the known optimum and passes the user-form residual
// and gap checks.
TEST(IpkIpm, DiagonalPhaseSolvesSmallNetlibLps) {
  const auto optima = lutest::netlib_optima(PALVEX_DATA_DIR);
  for (const char* name : {"afiro", "sc50a", "sc50b"}) {
    SCOPED_TRACE(name);
    lutest::MpsLp lp;
    ASSERT_TRUE(lutest::read_mps_lp(std::string(PALVEX_DATA_DIR) + "/lp/netlib/" + name + ".mps",
                                    lp));
    QuietControl control;
    Model model;
    ASSERT_EQ(lutest::load_lp(model, control, lp), 0);
    Iterate iterate(model);
    Info info;
    // No iteration cap is set here, unlike in two_phases, since this solver has to carry the run
    // to the optimum alone.
    KKTSolverDiag kkt(control, model);
    IPM ipm(control);
    ipm.StartingPoint(&kkt, &iterate, &info);
    ASSERT_EQ(info.errflag, 0);
    ipm.maxiter(300);
    ipm.Run(&kkt, &iterate, &info);
    EXPECT_EQ(info.status_ipm, IPK_STATUS_optimal) << info.errflag << " iter " << info.iter;
    iterate.Postprocess();
    model.EvaluateInteriorSolution(iterate.x.data(), iterate.xl.data(), iterate.xu.data(),
                                   iterate.y.data(), iterate.zl.data(), iterate.zu.data(), &info);
    const double ref = optima.at(name);
    // The 1 + |ref| makes the tolerance relative for large optima and absolute near zero: an
    // optimum of 225494.9632 allows about 0.23.
    EXPECT_NEAR(info.pobjval, ref, 1e-6 * (1 + std::fabs(ref)));
    EXPECT_LT(info.rel_presidual, 1e-6);
    EXPECT_LT(info.rel_dresidual, 1e-6);
    // The gap can have either sign, so its size is tested. The residuals above are compared
    // directly.
    EXPECT_LT(std::fabs(info.rel_objgap), 1e-7);
    EXPECT_GT(info.iter, 0);
  }
}

// Both phases as the solver runs them: the diagonal phase with a short
// Krylov cap, the starting basis from its iterate, then the main phase with
// the basis-preconditioned KKT solver.
TEST(IpkIpm, TwoPhasesSolveNetlibLps) {
  const auto optima = lutest::netlib_optima(PALVEX_DATA_DIR);
  for (const char* name : {"adlittle", "afiro", "agg", "bandm", "blend", "bore3d", "brandy", "capri",
                           "e226", "israel", "lotfi", "recipe", "sc105", "sc205", "sc50a", "sc50b",
                           "scagr7", "scorpion", "sctap1", "share1b", "share2b", "stocfor1",
                           "vtpbase"}) {
    SCOPED_TRACE(name);
    lutest::MpsLp lp;
    ASSERT_TRUE(lutest::read_mps_lp(std::string(PALVEX_DATA_DIR) + "/lp/netlib/" + name + ".mps",
                                    lp));
    QuietControl control;
    Model model;
    ASSERT_EQ(lutest::load_lp(model, control, lp), 0);
    const int m = model.num_rows;
    Iterate iterate(model);
    Info info;
    IPM ipm(control);
    MainPhase main = two_phases(control, model, iterate, info, ipm);
    Basis& basis = *main.basis;
    EXPECT_EQ(info.status_ipm, IPK_STATUS_optimal) << info.errflag << " iter " << info.iter;
    iterate.Postprocess();
    model.EvaluateInteriorSolution(iterate.x.data(), iterate.xl.data(), iterate.xu.data(),
                                   iterate.y.data(), iterate.zl.data(), iterate.zu.data(), &info);
    const double ref = optima.at(name);
    // the e226 figure leaves out the objective row's constant
    const double obj = std::string(name) == "e226" ? info.pobjval - lp.offset : info.pobjval;
    EXPECT_NEAR(obj, ref, 1e-6 * (1 + std::fabs(ref)));
    EXPECT_LT(info.rel_presidual, 1e-6);
    EXPECT_LT(info.rel_dresidual, 1e-6);
    EXPECT_LT(std::fabs(info.rel_objgap), 1e-7);

    // crossover from the complementary point to a basic solution, checked
    // by recomputing the basic solution from the basis alone
    const int N = model.num_cols + m;
    // One place per structural column followed by one per row for its slack; y has one per row.
    std::vector<double> x(N), y(m), z(N), w(N);
    iterate.ComplementaryPoint(x, y, z);
    // the solver's crossover weights
    for (int j = 0; j < N; ++j) {
      const double l = model.lower[j], u = model.upper[j];
      const int nz = model.matrix.end(j) - model.matrix.begin(j);
      // Fixed variables and those with a nonzero dual get 0, free ones infinity. For the rest,
      // with m = 27 and 3 entries, a value strictly between the bounds gives 54 + 1 - 3 = 52 and
      // one at a bound 27 + 1 - 3 = 25. As a column has at most m entries, a variable off its
      // bounds never weighs less than one at a bound.
      if (l == u || z[j] != 0.0)
        w[j] = 0.0;
      else if (std::isinf(l) && std::isinf(u))
        w[j] = INFINITY;
      else
        w[j] = ((x[j] != l && x[j] != u) ? 2.0 * m : 1.0 * m) + 1 - nz;
    }
    Crossover crossover(control);
    // Basis, x, y and z are updated in place; the checks below read the final basis and x.
    crossover.Run(basis, x, y, z, w.data(), &info);
    ASSERT_EQ(info.status_crossover, IPK_STATUS_optimal);
    std::vector<double> xb(N), yb(m), zb(N, 0.0);
    for (int j = 0; j < N; ++j) {
      // Only the nonbasic values are taken over. The basic ones, yb and zb start at zero and are
      // filled in by ComputeBasicSolution, so errors gathered during the pushes cannot hide in
      // them.
      xb[j] = basis.IsBasic(j) ? 0.0 : x[j];
      if (basis.IsNonbasic(j)) {
        // The comparison is exact on purpose: a nonbasic variable has to sit on a bound to the
        // last bit, or at zero if it is free.
        EXPECT_TRUE(x[j] == model.lower[j] || x[j] == model.upper[j] ||
                    (std::isinf(model.lower[j]) && std::isinf(model.upper[j]) && x[j] == 0.0))
            << j;
      }
    }
    ASSERT_EQ(basis.Factorize(), 0);
    basis.ComputeBasicSolution(xb, yb, zb);
    double pinf = 0.0, cx = model.obj_offset;
    for (int j = 0; j < N; ++j) {
      // Infinite bounds count as zero in the scale. Bounds of [-3, inf) give 1 + 3 = 4, so a
      // violation of 2e-7 enters as 5e-8.
      const double scale = 1.0 + std::max(std::fabs(model.lower[j]) < INFINITY ? std::fabs(model.lower[j]) : 0.0,
                                          std::fabs(model.upper[j]) < INFINITY ? std::fabs(model.upper[j]) : 0.0);
      // An infinite bound contributes minus infinity, which never wins against the starting value
      // of 0.
      pinf = std::max({pinf, (model.lower[j] - xb[j]) / scale, (xb[j] - model.upper[j]) / scale});
      cx += model.cost[j] * xb[j];
    }
    EXPECT_LT(pinf, 1e-7);
    EXPECT_LT(DualSignViolation(model, xb, zb) / (1.0 + model.cost_norm), 1e-7);
    // in user terms (undoing dualisation, scaling and negation)
    std::vector<int32_t> status(N);
    // The status is 0 for basic, -1 at the lower bound, -2 at the upper and -3 for neither. With
    // equal bounds the value cannot tell the side, so the sign of zb decides, zero counting as
    // lower.
    for (int j = 0; j < N; ++j)
      status[j] = basis.IsBasic(j)                     ? 0
                  : model.lower[j] == model.upper[j] ? (zb[j] >= 0 ? -1 : -2)
                  : xb[j] == model.lower[j]          ? -1
                  : xb[j] == model.upper[j]          ? -2
                                                     : -3;
    model.EvaluateBasicSolution(xb.data(), yb.data(), zb.data(), status.data(), &info);
    // Unlike pobjval above, objval comes without the LP's offset. It is added here, except for
    // e226, whose reference figure lacks it too.
    const double bobj = info.objval + (std::string(name) == "e226" ? 0.0 : lp.offset);
    EXPECT_NEAR(bobj, ref, 1e-6 * (1 + std::fabs(ref)));
    EXPECT_LT(info.primal_infeas, 1e-7 * (1 + model.user_bounds_norm));
    EXPECT_LT(info.dual_infeas, 1e-7 * (1 + model.user_cost_norm));
    // In a dualised model cx is the objective of the dual form, so it is compared with the user's
    // objective only in the primal form.
    if (!model.dualized) {
      EXPECT_NEAR(cx, info.objval + lp.offset, 1e-9 * (1 + std::fabs(cx)));
    }
  }
}

TEST(IpkIpm, LimitsAndStepToBoundary) {
  int32_t b = 7;
  // No component decreases, so the full step of 1.0 comes back and the index is overwritten with
  // -1 for no blocking entry.
  EXPECT_EQ(StepToBoundary({1.0, 2.0}, {1.0, 0.0}, &b, 1.0), 1.0);
  EXPECT_EQ(b, -1);
  // The two entries reach zero at 1/4 and 2/4; the smaller ratio limits the step and its position
  // 0 is reported.
  const double a = StepToBoundary({1.0, 2.0}, {-4.0, -4.0}, &b, 1.0);
  EXPECT_NEAR(a, 0.25, 1e-15);
  EXPECT_EQ(b, 0);
  // iteration limit and time limit
  lutest::MpsLp lp;
  ASSERT_TRUE(lutest::read_mps_lp(std::string(PALVEX_DATA_DIR) + "/lp/netlib/afiro.mps", lp));
  for (int which = 0; which < 2; ++which) {
    QuietControl control;
    // Starting from the control's own parameters keeps the output switched off when they are set
    // again.
    Parameters p = control.parameters();
    if (which == 1) p.time_limit = 0.0;
    control.parameters(p);
    Model model;
    ASSERT_EQ(lutest::load_lp(model, control, lp), 0);
    Iterate iterate(model);
    Info info;
    KKTSolverDiag kkt(control, model);
    IPM ipm(control);
    ipm.StartingPoint(&kkt, &iterate, &info);
    ipm.maxiter(which == 0 ? 3 : 300);
    // Waits until the clock has visibly moved, since with a limit of 0.0 an elapsed time of
    // exactly zero might not count as over it.
    while (control.Elapsed() <= 0.0) {
    }
    ipm.Run(&kkt, &iterate, &info);
    if (which == 0) {
      EXPECT_EQ(info.status_ipm, IPK_STATUS_iter_limit);
      EXPECT_EQ(info.iter, 3);
    } else {
      EXPECT_EQ(info.status_ipm, IPK_STATUS_time_limit);
      // Reaching a limit is reported through the status alone and is not an error.
      EXPECT_EQ(info.errflag, 0);
    }
  }
}

// The termination test comes before the limits: a Run on an iterate that
// already meets it ends optimal without an iteration, also with maxiter 0,
// and the info's count is left as it was; a Run from a starting point with
// maxiter 0 ends at the iteration limit without a step. No step of the main
// iterations is longer than 0.999999.
TEST(IpkIpm, TerminationBeforeLimitsAndStepCap) {
  lutest::MpsLp lp;
  ASSERT_TRUE(lutest::read_mps_lp(std::string(PALVEX_DATA_DIR) + "/lp/netlib/afiro.mps", lp));
  QuietControl control;
  Model model;
  ASSERT_EQ(lutest::load_lp(model, control, lp), 0);
  {
    Iterate iterate(model);
    Info info;
    KKTSolverDiag kkt(control, model);
    IPM ipm(control);
    ipm.StartingPoint(&kkt, &iterate, &info);
    ASSERT_EQ(info.errflag, 0);
    // Copied before Run, which works on the iterate in place; the exact comparison below then
    // shows that no step was taken.
    const std::vector<double> x0 = iterate.x;
    ipm.maxiter(0);
    ipm.Run(&kkt, &iterate, &info);
    EXPECT_EQ(info.status_ipm, IPK_STATUS_iter_limit);
    EXPECT_EQ(info.iter, 0);
    EXPECT_EQ(iterate.x, x0);
  }
  Iterate iterate(model);
  Info info;
  IPM ipm(control);
  MainPhase main = two_phases(control, model, iterate, info, ipm);
  ASSERT_EQ(info.status_ipm, IPK_STATUS_optimal);
  EXPECT_GT(ipm.step_primal, 0.0);
  EXPECT_LE(ipm.step_primal, 0.999999);
  EXPECT_LE(ipm.step_dual, 0.999999);
  const int32_t iter = info.iter;
  const std::vector<double> x = iterate.x, y = iterate.y;
  // Reset so that the optimal status expected below has to come from this Run and not from the one
  // before.
  info.status_ipm = IPK_STATUS_not_run;
  ipm.maxiter(0);
  ipm.Run(main.kkt.get(), &iterate, &info);
  EXPECT_EQ(info.status_ipm, IPK_STATUS_optimal);
  EXPECT_EQ(info.iter, iter);
  EXPECT_EQ(iterate.x, x);
  EXPECT_EQ(iterate.y, y);
  // the known optimum of afiro, recomputed from the returned point in user terms
  iterate.Postprocess();
  model.EvaluateInteriorSolution(iterate.x.data(), iterate.xl.data(), iterate.xu.data(),
                                 iterate.y.data(), iterate.zl.data(), iterate.zu.data(), &info);
  const double ref = lutest::netlib_optima(PALVEX_DATA_DIR).at("afiro");
  EXPECT_NEAR(info.pobjval, ref, 1e-6 * (1 + std::fabs(ref)));
  EXPECT_LT(info.rel_presidual, 1e-6);
  EXPECT_LT(std::fabs(info.rel_objgap), 1e-7);
}

TEST(IpkIpm, CentringAfterOptimalRun) {
  // Gathers the text passed to UserLog so that the test can search it for the centring messages.
  struct Capture : EngineHooks {
    std::string log;
    void UserLog(const std::string& t) override { log += t; }
  };
  // With 5 steps the centring has room to work; with 0 it has to give up at once and say so.
  for (int steps : {5, 0}) {
    SCOPED_TRACE(steps);
    lutest::MpsLp lp;
    ASSERT_TRUE(lutest::read_mps_lp(std::string(PALVEX_DATA_DIR) + "/lp/netlib/adlittle.mps", lp));
    QuietControl control;
    Capture capture;
    control.callback = &capture;
    Parameters p = control.parameters();
    p.engine_log = 1;
    p.run_centring = 1;
    p.max_centring_steps = steps;
    p.centring_ratio_tolerance = 1.5;  // hard to reach: the steps run
    control.parameters(p);
    Model model;
    ASSERT_EQ(lutest::load_lp(model, control, lp), 0);
    Iterate iterate(model);
    Info info;
    IPM ipm(control);
    MainPhase main = two_phases(control, model, iterate, info, ipm);
    ASSERT_EQ(info.status_ipm, IPK_STATUS_optimal);
    EXPECT_EQ(info.centring_attempted, 1);
    EXPECT_NE(capture.log.find("Performing centring steps..."), std::string::npos);
    EXPECT_NE(capture.log.find("Ratio = "), std::string::npos);
    if (steps == 0) {
      EXPECT_NE(capture.log.find("Point could not be centred within 0 iterations"),
                std::string::npos);
    }
    // The first run's messages have to go, or the search after the second run would find them.
    capture.log.clear();
    ipm.Run(main.kkt.get(), &iterate, &info);  // optimal again: no second centring
    EXPECT_EQ(info.status_ipm, IPK_STATUS_optimal);
    EXPECT_EQ(capture.log.find("Performing centring"), std::string::npos);
    iterate.Postprocess();
    model.EvaluateInteriorSolution(iterate.x.data(), iterate.xl.data(), iterate.xu.data(),
                                   iterate.y.data(), iterate.zl.data(), iterate.zu.data(), &info);
    // The allowance is 1e-4 of the optimum, about 22.5, looser than in the tests above.
    EXPECT_NEAR(info.pobjval, 225494.9632, 1e-4 * 225494.9632);
  }
}

TEST(IpkCrossover, MisuseAndInterrupt) {
  lutest::MpsLp lp;
  ASSERT_TRUE(lutest::read_mps_lp(std::string(PALVEX_DATA_DIR) + "/lp/netlib/afiro.mps", lp));
  QuietControl control;
  Model model;
  ASSERT_EQ(lutest::load_lp(model, control, lp),
            0);
  const int m = model.num_rows, n = model.num_cols, N = n + m;
  Basis basis(control, model);
  Crossover crossover(control);
  Info info;
  std::vector<double> x(N, 0.0), y(m, 0.0), z(N, 0.0);
  // Every variable starts at its lower bound, or at zero without a finite one, so the calls below
  // each break one condition at a time.
  for (int j = 0; j < N; ++j) x[j] = std::isfinite(model.lower[j]) ? model.lower[j] : 0.0;
  auto expect_logic = [](auto&& f, const char* text) {
    try {
      f();
      ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), text);
    }
  };
  // A dual push takes basic variables and a primal push nonbasic ones. In the fresh basis column 0
  // is nonbasic and n, the first slack, is basic, so both lists are refused.
  expect_logic([&] { crossover.PushDualPhase(basis, y, z, {0}, x, &info); },
               "invalid variable in Crossover::PushDual");
  expect_logic([&] { crossover.PushPrimal(basis, x, {n}, &info); },
               "invalid variable in Crossover::PushPrimal");
  std::vector<double> bad = x;
  bad[0] = model.lower[0] - 1.0;
  expect_logic([&] { crossover.PushPrimal(basis, bad, {0}, &info); },
               "bound condition violated in Crossover::PushPrimal");
  std::vector<double> zbad(N, 0.0);
  zbad[0] = -1.0;  // x_0 at its lower bound: z_0 must not be negative
  // The push list is empty, so the exception shows that the signs are checked for variables that
  // are not to be pushed as well.
  expect_logic([&] { crossover.PushDualPhase(basis, y, zbad, {}, x, &info); },
               "sign condition violated in Crossover::PushDual");
  // a user interrupt in a push phase is reported as such, with errflag 0
  struct Stop : EngineHooks {
    bool IpmInterruptActive() override { return true; }
    bool IpmInterrupt(int32_t) override { return true; }
  } stop;
  control.callback = &stop;
  std::vector<double> xm = x;
  const int j = 1;
  // Moved one off its bound, the variable would need a push; the count of 0 below shows that the
  // interrupt came first.
  if (std::isfinite(model.lower[j])) xm[j] = model.lower[j] + 1.0;
  crossover.PushPrimal(basis, xm, {j}, &info);
  EXPECT_EQ(info.status_crossover, IPK_STATUS_user_interrupt);
  EXPECT_EQ(info.errflag, 0);
  EXPECT_EQ(crossover.primal_pushes, 0);
  // With the hook still in place the final Run could be interrupted as well.
  control.callback = nullptr;
  // empty lists end optimal
  crossover.Run(basis, x, y, z, nullptr, &info);
  EXPECT_EQ(info.status_crossover, IPK_STATUS_optimal);
}
