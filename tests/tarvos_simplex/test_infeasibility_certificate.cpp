// The exact check of a Farkas certificate that the primal simplex's phase 1
// uses for multipliers it has trimmed: exact products, exact cancellation on
// columns without the needed bound, infinite row sides.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tarvos/simplex/primal_simplex.h"
#include "tests/tarvos_mip/mip_test_support.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// A column-wise LP of dense rows, costs 0, all columns continuous.
HgLp lpOf(std::vector<double> col_lower, std::vector<double> col_upper, std::vector<double> row_lower,
          std::vector<double> row_upper, std::vector<std::vector<double>> rows) {
    mip_test::DenseMip d;
    d.cost.assign(col_lower.size(), 0.0);
    d.lower = std::move(col_lower);
    d.upper = std::move(col_upper);
    d.rows = std::move(rows);
    d.row_lower = std::move(row_lower);
    d.row_upper = std::move(row_upper);
    d.integer.assign(d.cost.size(), 0);
    return mip_test::toLp(d);
}

// Row 4 of an LP whose multipliers of 1e-8 beside entries of 1e5 cancel its
// basic columns: 2 <= 6 x1 + 0.001 x3 with x1 = -2 and x3 <= 8.25.
HgLp largeEntryLp() {
    return lpOf({0.0, -2.0, -kInf, -kInf, 0.0, -0.5, 0.0}, {kInf, -2.0, kInf, 8.25, kInf, 1.25, kInf},
                {-4.0, -kInf, -3.499, -40000.0, 2.0, -7.0}, {kInf, 4.5, kInf, kInf, 12.0, kInf},
                {{-6.14, -0.001, 7.0 / 3, -1e5, 6.93, -9.9, -2.0},
                 {1e5, 0, -1.64, 0, 0, 0, -7.0 / 3},
                 {0.001, -3.0, 9.0, -2.0, 0, 0, -4.02},
                 {0, 4.0, 0, -1e5, 0, 7.59, 0.001},
                 {0, 6.0, 0, 0.001, 0, 0, 0},
                 {-1.0, 0, 1e5, -0.001, 7.96, -9.26, 0}});
}

TEST(InfeasibilityCertificate, ExactProductsDecide) {
    struct Case {
        std::string name;
        HgLp lp;
        std::vector<double> y;
        bool proves;
        std::vector<double> kept;  // y as the check leaves it
    };
    // x0 + x1 >= 1 and -x0 - x1 >= 1 with both columns free: the sum cancels
    // exactly on them, and 0 >= 2 is false.
    const HgLp opposite = lpOf({-kInf, -kInf}, {kInf, kInf}, {1.0, 1.0}, {kInf, kInf}, {{1.0, 1.0}, {-1.0, -1.0}});
    // 0.1 x0 >= 1 and -0.3 x0 >= 1, x0 free: 3 row 0 + row 1 leaves 3 * 0.1 -
    // 0.3 (an ulp of the doubles) on x0.
    const HgLp tenths = lpOf({-kInf}, {kInf}, {1.0, 1.0}, {kInf, kInf}, {{0.1}, {-0.3}});
    // x0 >= 1 with x0 <= 1 + 1e-8: the gap is below the tolerance.
    const HgLp close = lpOf({0.0}, {1.0 - 1e-8}, {1.0}, {kInf}, {{1.0}});
    const std::vector<Case> cases = {
        {"trimmed multipliers of a large-entry LP", largeEntryLp(), {0, 0, 0, 0, 1, 0}, true, {0, 0, 0, 0, 1, 0}},
        {"with the multiplier of 1e-8 they leave 1e-11 on a column without upper bound",
         largeEntryLp(),
         {0, 0, 0, 1e-8, 1, 0},
         false,
         {0, 0, 0, 1e-8, 1, 0}},
        {"a multiplier whose side is infinite drops out",
         largeEntryLp(),
         {0, 0, 0, 0, 1, -1e-3},
         true,
         {0, 0, 0, 0, 1, 0}},
        {"exact cancellation on free columns", opposite, {1, 1}, true, {1, 1}},
        {"an ulp left on a free column", tenths, {3, 1}, false, {3, 1}},
        {"the wrong sign needs infinite sides", opposite, {-1, -1}, false, {0, 0}},
        {"a gap below the tolerance", close, {1}, false, {1}},
        {"no multipliers", opposite, {0, 0}, false, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> y = c.y;
        EXPECT_EQ(multipliersProveInfeasibility(c.lp, y, 1e-7), c.proves);
        EXPECT_EQ(y, c.kept);
    }
}

// The gap of a proof taken from exact products, over the columns with the
// bound their (y^T A)_j needs; the others are left to the caller's tests.
TEST(InfeasibilityCertificate, ExactGapOfAProof) {
    struct Case {
        std::string name;
        HgLp lp;
        std::vector<double> y;
        bool holds;
    };
    // 5 x0 - x1 + 5 x2 + 0.5 x3 + 2 x4 - 0.25 x5 = 45035996273704912 (doubles
    // 8 apart) with x0 in [2^53 - 4, 2^53]: -row 0 has the exact gap -2.75,
    // but -5 (2^53 - 4) rounds to -45035996273704944 and the rounded sum
    // claims a gap of 1.25.
    const HgLp near_2_53 =
        lpOf({9007199254740988.0, 4, -5.0, -2.0, 0, -3.0}, {9007199254740992.0, 4, -4.35, 0.0, 0, 3.0},
             {4.503599627370491e16, -9007199254740988.0}, {4.503599627370491e16, -9007199254740988.0},
             {{5, -1, 5, 0.5, 2, -0.25}, {-1, 0, 0, -2, 2, 0}});
    // x0 + x1 >= 3 with x0 <= 1 and x1 free: the gap over x0 alone is 2.
    const HgLp open = lpOf({0.0, -kInf}, {1.0, kInf}, {3.0}, {kInf}, {{1.0, 1.0}});
    // x0 >= 1 with x0 <= 1 + 1e-8: the gap is below the tolerance.
    const HgLp close = lpOf({0.0}, {1.0 - 1e-8}, {1.0}, {kInf}, {{1.0}});
    const std::vector<Case> cases = {
        {"rounded products near 2^53", near_2_53, {-1, 0}, false},
        {"the other side near 2^53", near_2_53, {1, 0}, false},
        {"a column without the needed bound is passed over", open, {1}, true},
        {"a gap below the tolerance", close, {1}, false},
        {"a plain gap", lpOf({0.0}, {0.5}, {1.0}, {kInf}, {{1.0}}), {1}, true},
        {"an empty row whose sides exclude 0", lpOf({0.0}, {1.0}, {1.0, 0.0}, {2.0, kInf}, {{0.0}, {1.0}}), {1, 0},
         true},
        {"no multipliers", open, {0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(proofGapHoldsExactly(c.lp, c.y.data(), 1e-7), c.holds);
    }
    // the full certificate check refuses the open column
    std::vector<double> y = {1};
    EXPECT_FALSE(multipliersProveInfeasibility(open, y, 1e-7));
}

}  // namespace
