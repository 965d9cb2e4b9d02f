// Normalisation of a cut over integer columns: the cut is scaled to integral
// coefficients, and each coefficient's rounding change is absorbed by the
// global bound it pushes against (the upper bound when the coefficient grew,
// the lower bound otherwise). A column without that bound leaves no cut; an
// exactly integral coefficient changes nothing and keeps the cut over a column
// free below.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tarvos/mip/cuts/hg_cut_generator.h"
#include "tarvos/mip/domain/hg_cut_pool.h"
#include "tarvos/mip/hg_lp_relaxation.h"
#include "tests/tarvos_mip/mip_setup_fixture.h"
#include "tests/tarvos_mip/mip_test_support.h"

using namespace mip_test;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// min x0 + 2 x1 s.t. x0 + x1 + y >= 1, x0 integer in [lower0, 10], x1 integer
// in [0, +inf), y continuous in [0, 0.5]: no row bounds x0 from below, every
// integer point has x0 + x1 >= 1, and the LP point is (0.5, 0, 0.5).
DenseMip halfRow(double lower0) {
    return DenseMip{"half", 1, {1, 2, 0}, {lower0, 0, 0}, {10, kInf, 0.5}, {{1, 1, 1}}, {1}, {kInf}, {1, 1, 0}};
}

TEST(MipCutNormalisation, ExactlyIntegralCoefficientsNeedNoBound) {
    struct Case {
        double lower0;          // global lower bound of x0
        std::vector<double> a;  // the cut a x <= rhs, valid for the integer points of the row
        double rhs;
        bool accepted;
    } cases[] = {
        // x0 + x1 >= 1: the exact coefficient of x0 needs no lower bound
        {-kInf, {-1, -1}, -1, true},
        {-5, {-1, -1}, -1, true},
        // the same with a fractional right-hand side, rounded down on acceptance
        {-kInf, {-1, -1}, -0.75, true},
        {-5, {-1, -1}, -0.75, true},
        // 2 x0 + 2 x1 >= 1.5 (scaled to integers by 1/2)
        {-kInf, {-2, -2}, -1.5, true},
        {-5, {-2, -2}, -1.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "lower0 " << c.lower0 << " a0 " << c.a[0] << " rhs " << c.rhs);
        SetUpMip m(halfRow(c.lower0));
        HgMipSolverData& d = m.data();
        ASSERT_TRUE(d.lpRelaxation);
        ASSERT_EQ(d.domain.col_lower_[0], c.lower0);
        HgLpRelaxation& lp = *d.lpRelaxation;
        ASSERT_TRUE(HgLpRelaxation::scaledOptimal(lp.resolveForDomain(&d.domain)));
        ASSERT_NEAR(lp.colValues()[0] + lp.colValues()[1], 0.5, 1e-9);
        const int before = d.cutPool.getNumRows();
        std::vector<int> inds = {0, 1};
        std::vector<double> vals = c.a;
        double rhs = c.rhs;
        HgCutGenerator generator(lp, d.cutPool);
        EXPECT_EQ(generator.submitCut(inds, vals, rhs), c.accepted);
        EXPECT_EQ(d.cutPool.getNumRows() - before, c.accepted ? 1 : 0);
        if (!c.accepted) continue;
        // the stored row is x0 + x1 >= 1 over integers, valid at every integer
        // point of the row and violated at the LP point
        const int row = d.cutPool.getNumRows() - 1;
        ASSERT_EQ(d.cutPool.rowLength(row), 2);
        const double* v = d.cutPool.rowValues(row);
        EXPECT_EQ(v[0], v[1]);
        EXPECT_LT(v[0], 0);
        EXPECT_DOUBLE_EQ(d.cutPool.getRhs(row) / v[0], 1.0);
        EXPECT_TRUE(d.cutPool.isIntegral(row));
    }
}

}  // namespace
