// Where the crossover's pushes take a variable, case by case, on one row
// x0 + s = b (a '<' row with its slack s >= 0): the bound a nonbasic value
// is pushed to, a free value pushed to zero, a push blocked by the slack
// reaching its bound (the slack leaves, x0 enters), pushes that are skipped,
// and a dual push that drives the reduced cost of a basic variable to zero.
// Every result is checked against the row and the bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tarvos/ipm/ipk/basis.h"
#include "tarvos/ipm/ipk/crossover.h"
#include "tarvos/ipm/ipk/model.h"

using namespace ipk;

namespace {

struct OneRow {
  Control control;
  Model model;
  OneRow(double lower, double upper, double b, double cost = 0.0) {
    Parameters p;
    p.print_output = 0;
    p.scale_choice = 0;
    p.dualize_choice = 0;
    control.parameters(p);
    const int32_t Ap[] = {0, 1}, Ai[] = {0};
    const double Ax[] = {1.0}, rhs[] = {b}, c[] = {cost}, lb[] = {lower}, ub[] = {upper};
    const char type[] = {'<'};
    EXPECT_EQ(model.Load(control, 1, 1, Ap, Ai, Ax, rhs, type, 0.0, c, lb, ub), 0);
  }
};

}  // namespace

TEST(IpkCrossoverPushes, PrimalPushTargetsAndBlocks) {
  struct Case {
    const char* what;
    double lower, upper, b, x0;
    double want_x0, want_s;
    int pushes, pivots;
    bool x0_basic;
  };
  const Case cases[] = {
      {"nearer lower bound", 0, 5, 100, 2, 0, 100, 1, 0, false},
      {"nearer upper bound", 0, 3, 100, 2, 3, 97, 1, 0, false},
      {"a tie goes to the lower bound", 0, 4, 100, 2, 0, 100, 1, 0, false},
      {"only a lower bound", -1, INFINITY, 100, 7, -1, 101, 1, 0, false},
      {"free at 3 goes to 0", -INFINITY, INFINITY, 100, 3, 0, 100, 1, 0, false},
      {"free at 0 is not listed", -INFINITY, INFINITY, 100, 0, 0, 100, 0, 0, false},
      {"at its bound already", 0, 5, 100, 5, 5, 95, 0, 0, false},
      // towards 10 the slack would go negative: it stops at 0 and leaves
      {"blocked by the slack", 0, 10, 7, 6, 7, 0, 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OneRow lp(c.lower, c.upper, c.b);
    Basis basis(lp.control, lp.model);
    ASSERT_TRUE(basis.IsBasic(1));
    std::vector<double> x{c.x0, c.b - c.x0}, y{0.0}, z{0.0, 0.0};
    Crossover crossover(lp.control);
    Info info;
    // the list as the crossover builds it: nonbasic, off its bounds, a free
    // variable at 0 left out
    crossover.Run(basis, x, y, z, nullptr, &info);
    EXPECT_EQ(info.status_crossover, IPK_STATUS_optimal);
    EXPECT_EQ(crossover.primal_pushes, c.pushes);
    EXPECT_EQ(crossover.primal_pivots, c.pivots);
    EXPECT_EQ(crossover.dual_pushes, 0);
    EXPECT_EQ(x[0], c.want_x0);
    EXPECT_EQ(x[1], c.want_s);
    EXPECT_EQ(x[0] + x[1], c.b);  // the row still holds
    EXPECT_EQ(basis.IsBasic(0), c.x0_basic);
    EXPECT_EQ(basis.IsBasic(1), !c.x0_basic);
  }
}

// A basic variable with a reduced cost: the dual push moves y until that
// cost is 0, unless a nonbasic reduced cost would change sign first, in which
// case that variable enters. The row is 0 <= x0 + s <= 0 with both at their
// lower bound 0 (degenerate), the slack basic with reduced cost 1, x0
// nonbasic with z0 = c0 - y. The message reports the one push required.
TEST(IpkCrossoverPushes, DualPushAndItsMessages) {
  struct Case {
    const char* what;
    double cost;
    int pivots;
    double want_y, want_z0, want_zs;
  };
  const Case cases[] = {
      // z0 = 3 stays >= 0 while y moves from -1 to 0
      {"unblocked", 2.0, 0, 0.0, 2.0, 0.0},
      // z0 = 0.5 would turn negative first: x0 enters, y stops at -0.5
      {"blocked", -0.5, 1, -0.5, 0.0, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OneRow lp(0.0, 10.0, 0.0, c.cost);
    std::stringstream text;
    std::streambuf* old = std::cout.rdbuf(text.rdbuf());
    Parameters p = lp.control.parameters();
    p.print_output = 1;
    lp.control.parameters(p);
    std::cout.rdbuf(old);
    Basis basis(lp.control, lp.model);
    std::vector<double> x{0.0, 0.0}, y{-1.0}, z{c.cost + 1.0, 1.0};
    Crossover crossover(lp.control);
    Info info;
    text.str(std::string());
    crossover.Run(basis, x, y, z, nullptr, &info);
    EXPECT_EQ(info.status_crossover, IPK_STATUS_optimal);
    EXPECT_EQ(crossover.dual_pushes, 1);
    EXPECT_EQ(crossover.dual_pivots, c.pivots);
    EXPECT_EQ(crossover.primal_pushes, 0);
    const std::string out = text.str();
    EXPECT_NE(out.find(FormatLabel("Number of dual pushes required:") + "1\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find(FormatLabel("Number of primal pushes required:") + "0\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(y[0], c.want_y);
    EXPECT_EQ(z[0], c.want_z0);
    EXPECT_EQ(z[1], c.want_zs);
    // z = c - A'y on both columns, z = 0 on the basic one, signs kept
    EXPECT_EQ(z[0], c.cost - y[0]);
    EXPECT_EQ(z[1], 0.0 - y[0]);
    EXPECT_EQ(basis.IsBasic(0), c.pivots == 1);
    EXPECT_EQ(z[basis.IsBasic(0) ? 0 : 1], 0.0);
    EXPECT_GE(z[0], 0.0);
    EXPECT_GE(z[1], 0.0);
  }
}
