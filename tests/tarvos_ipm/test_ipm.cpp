#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>

#include "basis.h"
#include "ipm.h"
#include "kkt_solver_basis.h"
#include "kkt_solver.h"
#include "netlib_matrix.h"

using namespace ipk;

namespace {

std::map<std::string, double> netlib_optima() {
  std::map<std::string, double> opt;
  std::ifstream in(std::string(PALVEX_DATA_DIR) + "/lp/netlib-optima.csv");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    const size_t c = line.find(',');
    if (c != std::string::npos) opt[line.substr(0, c)] = std::stod(line.substr(c + 1));
  }
  return opt;
}

struct QuietControl : Control {
  QuietControl() {
    Parameters p;
    p.print_output = 0;
    parameters(p);
  }
};

}  // namespace

// The interior-point iterations with the diagonal KKT solver alone, on small
// netlib LPs whose normal equations it can solve to the end (on harder ones
// the solver switches to the basis preconditioner): the postprocessed
// interior point has the known optimum and passes the user-form residual
// and gap checks.
TEST(IpkIpm, DiagonalPhaseSolvesSmallNetlibLps) {
  const auto optima = netlib_optima();
  for (const char* name : {"afiro", "sc50a", "sc50b"}) {
    SCOPED_TRACE(name);
    lutest::MpsLp lp;
    ASSERT_TRUE(lutest::read_mps_lp(std::string(PALVEX_DATA_DIR) + "/lp/netlib/" + name + ".mps",
                                    lp));
    QuietControl control;
    Model model;
    ASSERT_EQ(model.Load(control, lp.a.m, lp.a.n, lp.a.colptr.data(), lp.a.rowidx.data(),
                         lp.a.value.data(), lp.rhs.data(), lp.type.data(), lp.offset,
                         lp.cost.data(), lp.lower.data(), lp.upper.data()),
              0);
    Iterate iterate(model);
    Info info;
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
    EXPECT_NEAR(info.pobjval, ref, 1e-6 * (1 + std::fabs(ref)));
    EXPECT_LT(info.rel_presidual, 1e-6);
    EXPECT_LT(info.rel_dresidual, 1e-6);
    EXPECT_LT(std::fabs(info.rel_objgap), 1e-7);
    EXPECT_GT(info.iter, 0);
  }
}

// Both phases as the solver runs them: the diagonal phase with a short
// Krylov cap, the starting basis from its iterate, then the main phase with
// the basis-preconditioned KKT solver.
TEST(IpkIpm, TwoPhasesSolveNetlibLps) {
  const auto optima = netlib_optima();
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
    ASSERT_EQ(model.Load(control, lp.a.m, lp.a.n, lp.a.colptr.data(), lp.a.rowidx.data(),
                         lp.a.value.data(), lp.rhs.data(), lp.type.data(), lp.offset,
                         lp.cost.data(), lp.lower.data(), lp.upper.data()),
              0);
    const int m = model.num_rows;
    Iterate iterate(model);
    Info info;
    IPM ipm(control);
    {
      KKTSolverDiag start(control, model);
      ipm.StartingPoint(&start, &iterate, &info);
      ASSERT_EQ(info.errflag, 0);
      KKTSolverDiag kkt(control, model);
      kkt.SetMaxIterations(std::min(m / 20 + 10, 500));
      ipm.maxiter(300);
      ipm.Run(&kkt, &iterate, &info);
      info.errflag = 0;
    }
    Basis basis(control, model);
    StartingBasisFromIterate(&iterate, &basis, &info);
    ASSERT_EQ(info.errflag, 0);
    KKTSolverBasis kkt(control, basis);
    ipm.maxiter(300);
    ipm.Run(&kkt, &iterate, &info);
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
  }
}

TEST(IpkIpm, LimitsAndStepToBoundary) {
  int32_t b = 7;
  EXPECT_EQ(StepToBoundary({1.0, 2.0}, {1.0, 0.0}, &b, 1.0), 1.0);
  EXPECT_EQ(b, -1);
  const double a = StepToBoundary({1.0, 2.0}, {-4.0, -4.0}, &b, 1.0);
  EXPECT_NEAR(a, 0.25, 1e-15);
  EXPECT_EQ(b, 0);
  // iteration limit and time limit
  lutest::MpsLp lp;
  ASSERT_TRUE(lutest::read_mps_lp(std::string(PALVEX_DATA_DIR) + "/lp/netlib/afiro.mps", lp));
  for (int which = 0; which < 2; ++which) {
    QuietControl control;
    Parameters p = control.parameters();
    if (which == 1) p.time_limit = 0.0;
    control.parameters(p);
    Model model;
    ASSERT_EQ(model.Load(control, lp.a.m, lp.a.n, lp.a.colptr.data(), lp.a.rowidx.data(),
                         lp.a.value.data(), lp.rhs.data(), lp.type.data(), lp.offset,
                         lp.cost.data(), lp.lower.data(), lp.upper.data()),
              0);
    Iterate iterate(model);
    Info info;
    KKTSolverDiag kkt(control, model);
    IPM ipm(control);
    ipm.StartingPoint(&kkt, &iterate, &info);
    ipm.maxiter(which == 0 ? 3 : 300);
    while (control.Elapsed() <= 0.0) {
    }
    ipm.Run(&kkt, &iterate, &info);
    if (which == 0) {
      EXPECT_EQ(info.status_ipm, IPK_STATUS_iter_limit);
      EXPECT_EQ(info.iter, 3);
    } else {
      EXPECT_EQ(info.status_ipm, IPK_STATUS_time_limit);
      EXPECT_EQ(info.errflag, 0);
    }
  }
}

TEST(IpkIpm, CentringAfterOptimalRun) {
  struct Capture : EngineHooks {
    std::string log;
    void UserLog(const std::string& t) override { log += t; }
  };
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
    ASSERT_EQ(model.Load(control, lp.a.m, lp.a.n, lp.a.colptr.data(), lp.a.rowidx.data(),
                         lp.a.value.data(), lp.rhs.data(), lp.type.data(), lp.offset,
                         lp.cost.data(), lp.lower.data(), lp.upper.data()),
              0);
    const int m = model.num_rows;
    Iterate iterate(model);
    Info info;
    IPM ipm(control);
    KKTSolverDiag start(control, model);
    ipm.StartingPoint(&start, &iterate, &info);
    KKTSolverDiag kkt1(control, model);
    kkt1.SetMaxIterations(std::min(m / 20 + 10, 500));
    ipm.maxiter(300);
    ipm.Run(&kkt1, &iterate, &info);
    info.errflag = 0;
    if (info.status_ipm == IPK_STATUS_optimal) info.status_ipm = IPK_STATUS_not_run;
    Basis basis(control, model);
    StartingBasisFromIterate(&iterate, &basis, &info);
    KKTSolverBasis kkt(control, basis);
    ipm.Run(&kkt, &iterate, &info);
    ASSERT_EQ(info.status_ipm, IPK_STATUS_optimal);
    EXPECT_EQ(info.centring_attempted, 1);
    EXPECT_NE(capture.log.find("Performing centring steps..."), std::string::npos);
    EXPECT_NE(capture.log.find("Ratio = "), std::string::npos);
    if (steps == 0) {
      EXPECT_NE(capture.log.find("Point could not be centred within 0 iterations"),
                std::string::npos);
    }
    capture.log.clear();
    ipm.Run(&kkt, &iterate, &info);  // optimal again: no second centring
    EXPECT_EQ(info.status_ipm, IPK_STATUS_optimal);
    EXPECT_EQ(capture.log.find("Performing centring"), std::string::npos);
    iterate.Postprocess();
    model.EvaluateInteriorSolution(iterate.x.data(), iterate.xl.data(), iterate.xu.data(),
                                   iterate.y.data(), iterate.zl.data(), iterate.zu.data(), &info);
    EXPECT_NEAR(info.pobjval, 225494.9632, 1e-4 * 225494.9632);
  }
}
