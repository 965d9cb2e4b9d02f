// What the basis and the sparselu stores make observable beyond their
// numbers: the texts the basis writes while it tightens its pivot tolerance,
// refactorises after a rejected update, builds a crash basis and pivots free
// and fixed variables, and the slots of a sparselu store that no routine
// touches.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lu_testing.h"
#include "tarvos/ipm/ipk/basis.h"
#include "tarvos/ipm/ipk/model.h"
#include "tarvos/ipm/sparselu/sparselu.h"

using namespace ipk;

namespace {

// Everything the control writes (its text and its debug streams up to the
// given level) lands in `text`: standard output is redirected while the
// control attaches its sinks.
struct CapturedControl {
  Control control;
  std::stringstream text;
  CapturedControl(int debug_level, int kernel, int crash = 1) {
    std::streambuf* old = std::cout.rdbuf(text.rdbuf());
    Parameters p;
    p.print_output = 1;
    p.ipk_debug_level = debug_level;
    p.lu_kernel_choice = kernel;
    p.crash_basis_choice = crash;
    p.scale_choice = 0;
    control.parameters(p);
    std::cout.rdbuf(old);
  }
  std::string take() {
    std::string s = text.str();
    text.str(std::string());
    return s;
  }
};

// 3 x 3 equality rows, columns 0..2 structural (dense enough that an
// exchange has a pivot well away from 1), then the slacks 3..5
void load_small(Model& model, const Control& control, const std::vector<double>& lb,
                const std::vector<double>& ub) {
  const int32_t Ap[] = {0, 3, 6, 9};
  const int32_t Ai[] = {0, 1, 2, 0, 1, 2, 0, 1, 2};
  const double Ax[] = {2, 1, 1, 1, 3, 1, 1, 1, 4};
  const double b[] = {1, 2, 3}, c[] = {1, -1, 2};
  const char type[] = {'=', '=', '='};
  ASSERT_EQ(model.Load(control, 3, 3, Ap, Ai, Ax, b, type, 0.0, c, lb.data(), ub.data()), 0);
  ASSERT_FALSE(model.dualized);
}

const std::vector<double> kZero(3, 0.0), kInf(3, INFINITY);

}  // namespace

// A rejected update right after a factorisation tightens the pivot tolerance
// (0.0625 -> 0.3 -> 0.9), says so at info level, reports the forced
// refactorisation with the count of updates before it on the level-3 stream
// and refactorises the unchanged basis; with no tightening left it answers
// 306 and writes nothing. The update is rejected by handing it a pivot that
// disagrees with the factors (the LU object then reports an inaccurate
// update). Both LU objects behave alike.
TEST(IpkBasisReports, RejectedUpdatesTightenThenRefuse) {
  for (int kernel : {0, 1}) {
    SCOPED_TRACE(kernel);
    CapturedControl cc(3, kernel);
    Model model;
    load_small(model, cc.control, kZero, kInf);
    Basis basis(cc.control, model);
    cc.take();
    ASSERT_EQ(basis.lu_object().PivotTolerance(), 0.0625);
    PatternVector ftran(3);
    // At level 3 the LU object reports the inaccurate update and, after the
    // refactorisation, its norm estimates; the basis lines stand between.
    const std::string refactorised =
        " stability check forced refactorization after 0 updates\n"
        " normLinv = 1.00e+00, normUinv = 1.00e+00, stability = 0.00e+00\n";
    struct Step {
      double tolerance_after;
      int result;
      std::string basis_text;
    };
    const Step steps[] = {
        {0.3, 0, " LU pivot tolerance tightened to 0.3\n" + refactorised},
        {0.9, 0, " LU pivot tolerance tightened to 0.9\n" + refactorised},
        {0.9, 306, ""},
    };
    const std::string lu_line = " relative error in new diagonal entry of U = ";
    for (const Step& s : steps) {
      const int factorizations = basis.num_factorizations;
      basis.SolveForUpdate(0, ftran);  // column 0 enters at the position of slack 3
      const double true_pivot = ftran[0];
      ASSERT_NE(true_pivot, 0.0);
      cc.take();
      bool exchanged = true;
      const int result = basis.TryExchange(3, 0, 2.5 * true_pivot, -1, &exchanged);
      EXPECT_EQ(result, s.result);
      EXPECT_FALSE(exchanged);
      const std::string out = cc.take();
      const size_t eol = out.find('\n');
      ASSERT_NE(eol, std::string::npos) << out;
      EXPECT_EQ(out.substr(0, lu_line.size()), lu_line);
      EXPECT_EQ(out.substr(eol + 1), s.basis_text);
      EXPECT_EQ(basis.lu_object().PivotTolerance(), s.tolerance_after);
      // refactorised (or, for 306, left as it was) with the slack basis kept
      EXPECT_EQ(basis.num_factorizations, factorizations + (s.result == 0 ? 1 : 0));
      EXPECT_EQ(basis.StatusOf(3), BASIC);
      EXPECT_EQ(basis.StatusOf(0), NONBASIC);
      EXPECT_TRUE(basis.fresh_factorization);
    }
    // a correct pivot still exchanges
    basis.SolveForUpdate(0, ftran);
    bool exchanged = false;
    EXPECT_EQ(basis.TryExchange(3, 0, ftran[0], -1, &exchanged), 0);
    EXPECT_TRUE(exchanged);
    EXPECT_EQ(basis.StatusOf(0), BASIC);
    EXPECT_EQ(basis.PositionOf(0), 0);
    EXPECT_EQ(basis.StatusOf(3), NONBASIC);
  }
}

// The crash basis and the two passes after it, as their reports show them:
// a table over the crash choice, the debug level and a user interrupt.
TEST(IpkBasisReports, CrashBasisAndPassLines) {
  auto label = [&](const std::string& t, const std::string& v) {
    return FormatLabel(t) + v + "\n";
  };
  struct Case {
    int crash, debug;
    bool interrupt;
    std::vector<std::string> present, absent;
    int errflag;
  };
  const Case cases[] = {
      // crash basis off: the slack basis, no crash lines, both passes report
      {0, 1, false,
       {label("Number of free variables nonbasic:", "1"),
        label("Number of free variables swapped for stability:", "0"),
        label("Number of fixed variables basic:", "1"),
        label("Number of fixed variables swapped for stability:", "0")},
       {"Number of columns dropped from guessed basis:", "Minimum singular value of crash basis:"},
       0},
      // crash basis on: the guess and its singular value are reported
      {1, 1, false,
       {label("Number of columns dropped from guessed basis:", "0"),
        "Minimum singular value of crash basis:",
        label("Number of free variables swapped for stability:", "0")},
       {" discarding crash basis"},
       0},
      // level 0: the label lines stay on the level-1 stream
      {1, 0, false, {}, {"Number of", "Minimum singular value"}, 0},
      // a user interrupt ends the free pass at once and skips the fixed pass
      {0, 1, true,
       {label("Number of free variables nonbasic:", "1")},
       {"Number of free variables swapped for stability:", "Number of fixed variables basic:"},
       IPK_ERROR_user_interrupt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.crash << " " << c.debug << " " << c.interrupt);
    CapturedControl cc(c.debug, 0, c.crash);
    struct Stop : EngineHooks {
      bool IpmInterruptActive() override { return true; }
      bool IpmInterrupt(int32_t) override { return true; }
    } stop;
    if (c.interrupt) cc.control.callback = &stop;
    Model model;
    // column 1 free (weight +inf) enters at the slack of row 1, where its
    // largest entry lies; slack 3 of weight 0 must leave after it
    load_small(model, cc.control, {0.0, -INFINITY, 0.0}, {INFINITY, INFINITY, INFINITY});
    Basis basis(cc.control, model);
    cc.take();
    const std::vector<double> w{1.0, INFINITY, 1.0, 0.0, 0.5, 0.5};
    Info info;
    basis.BuildCrashBasis(w.data(), &info);
    const std::string out = cc.take();
    for (const std::string& s : c.present) EXPECT_NE(out.find(s), std::string::npos) << s << "\n" << out;
    for (const std::string& s : c.absent) EXPECT_EQ(out.find(s), std::string::npos) << s << "\n" << out;
    EXPECT_EQ(info.errflag, c.errflag);
    if (!c.interrupt) {
      EXPECT_TRUE(basis.IsBasic(1));
      EXPECT_FALSE(basis.IsBasic(3));
      int filled = 0;
      for (int p = 0; p < 3; ++p) filled += basis[p] >= 0;
      EXPECT_EQ(filled, 3);
    }
  }
}

// Initialising, factorising, solving and updating write the parameter and
// result slots of the store and nothing else: slots the store leaves to its
// caller keep what the caller put there.
TEST(SparseLuStore, UnlistedSlotsAreNeverWritten) {
  const int m = 30;
  std::mt19937 rng(7);
  lutest::Csc a = lutest::random_matrix(rng, m, 0.15, 0);
  std::vector<int> unlisted;
  for (int k = 15; k <= 63; ++k) unlisted.push_back(k);
  unlisted.push_back(69);
  for (int k = 112; k <= 119; ++k) unlisted.push_back(k);
  for (int k = 121; k <= 255; ++k) unlisted.push_back(k);
  unlisted.push_back(264);
  unlisted.push_back(265);
  for (int k = 270; k <= 511; ++k) unlisted.push_back(k);
  auto sentinel = [](int k) { return 1000.0 + 0.5 * k; };

  std::vector<int32_t> istore(1024 + 21 * m, 0);
  std::vector<double> xstore(1024 + 21 * m, 0.0);
  for (int k : unlisted) xstore[k] = sentinel(k);
  ASSERT_EQ(sparselu::sparselu_initialize(m, istore.data(), xstore.data()), sparselu::lu_ok);
  for (int k : unlisted) ASSERT_EQ(xstore[k], sentinel(k)) << "slot " << k << " after initialise";
  // what initialisation sets
  EXPECT_EQ(xstore[sparselu::store_signature], 7743090.0);
  EXPECT_EQ(xstore[sparselu::dimension], m);
  EXPECT_EQ(xstore[sparselu::updates_since_factorize], -1);
  EXPECT_EQ(xstore[sparselu::factorize_work_estimate], 1);
  EXPECT_EQ(xstore[sparselu::chosen_row], -1);
  EXPECT_EQ(xstore[sparselu::least_row_count], 1);
  EXPECT_EQ(xstore[sparselu::search_limit], 3);
  EXPECT_EQ(xstore[sparselu::spare_parameter], 0);

  // the same store driven through a factorisation, solves and updates
  lutest::Store s(m);
  for (int k : unlisted) s.xstore[k] = sentinel(k);
  ASSERT_EQ(s.factorize(a), sparselu::lu_ok);
  std::vector<double> b(m, 1.0), x;
  ASSERT_EQ(s.solve(b, x, 'N'), sparselu::lu_ok);
  ASSERT_EQ(s.solve(b, x, 'T'), sparselu::lu_ok);
  for (int t = 0; t < 5; ++t) {
    const int j = static_cast<int>(rng() % m);
    ASSERT_EQ(s.replace(j, lutest::replacement_column(rng, a, j)), sparselu::lu_ok);
  }
  for (int k : unlisted) EXPECT_EQ(s.xstore[k], sentinel(k)) << "slot " << k;
}
