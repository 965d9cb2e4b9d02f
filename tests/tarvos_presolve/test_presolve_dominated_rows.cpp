// Dominated columns in a row of continuous columns x0, x1 over [0, inf),
// costs 1: x0 is examined first and, where it dominates x1, fixes x1 at 0.
// In a one-sided row the coefficient of x0 need only be no larger than that
// of x1; a ranged row or an equation holds both columns from both sides, so
// the coefficients must agree within small_matrix_value. A second row
// x0 + x2 >= 1 keeps x0 in the model once x1 has gone (it takes no part in
// the domination: x1 is not in it and it only bounds x0 from below).
// Minimising the costs, x1 = 0 always leaves an optimal point.
#include <gtest/gtest.h>

#include <vector>

#include "presolve_test_support.h"
#include "tarvos/presolve/hpresolve.h"
#include "tarvos/presolve/hpresolve_mip_link.h"

using namespace presolve_test;
using presolve::HgPostsolveStack;
using presolve::HPresolve;

namespace {

struct OneRowMip {
    HgLp lp;
    HgOptions options;
    HgTimer timer;
    presolve::HgMipPresolveData mip;
    HgPostsolveStack stack;
    HPresolve p;
    OneRowMip(std::vector<double> coefs, double lower, double upper) {
        options.output_flag = false;
        coefs.push_back(0);  // x2, only in the second row
        const int n = static_cast<int>(coefs.size());
        lp.num_col_ = n;
        lp.num_row_ = 2;
        lp.col_cost_.assign(n, 1.0);
        lp.col_lower_.assign(n, 0.0);
        lp.col_upper_.assign(n, kInf);
        lp.row_lower_ = {lower, 1};
        lp.row_upper_ = {upper, kInf};
        lp.integrality_.assign(n, HgVarType::kContinuous);
        lp.a_matrix_.format_ = MatrixFormat::kColwise;
        lp.a_matrix_.num_col_ = n;
        lp.a_matrix_.num_row_ = 2;
        lp.a_matrix_.start_.assign(1, 0);
        for (int j = 0; j < n; ++j) {
            if (coefs[j] != 0) {
                lp.a_matrix_.index_.push_back(0);
                lp.a_matrix_.value_.push_back(coefs[j]);
            }
            if (j != 1) {
                lp.a_matrix_.index_.push_back(1);
                lp.a_matrix_.value_.push_back(1);
            }
            lp.a_matrix_.start_.push_back(static_cast<int>(lp.a_matrix_.index_.size()));
        }
        mip.options = &options;
        mip.orig_model_num_row = 2;
        p.setMipData(&mip);
        stack.initIndexMaps(2, n);
        loaded = p.okSetInput(lp, options, -1, &timer);
    }
    bool loaded = false;
};

}  // namespace

TEST(PresolveDominatedColumns, RowSidesDecideHowCloseTheCoefficientsMustBe) {
    struct Case {
        const char* name;
        std::vector<double> coefs;
        double lower, upper;
        bool fixesX1;
    };
    const double tiny = HgOptions().small_matrix_value;
    const std::vector<Case> cases{
        // x0 + 2 x1 <= 5: x1 uses more of the row for the same cost
        {"one-sided row, smaller coefficient", {1, 2}, -kInf, 5, true},
        // x0 + 2 x1 >= 1 (scaled by -1): x1 gives more of the row for the same cost, x0 does not dominate
        {"one-sided row from below, smaller coefficient", {1, 2}, 1, kInf, false},
        // 1 <= x0 + 2 x1 <= 5: neither column can stand for the other on both sides
        {"ranged row, different coefficients", {1, 2}, 1, 5, false},
        {"equation, different coefficients", {1, 2}, 3, 3, false},
        // the same column twice: either can stand for the other
        {"ranged row, equal coefficients", {1, 1}, 1, 5, true},
        {"equation, coefficients within the tolerance", {1, 1 + tiny / 2}, 3, 3, true},
        {"equation, coefficients apart by more than the tolerance", {1, 1 + 4 * tiny}, 3, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneRowMip f(c.coefs, c.lower, c.upper);
        ASSERT_TRUE(f.loaded);
        ASSERT_EQ(f.p.dominatedColumns(f.stack), HPresolve::Result::kOk);
        // (an equation left with x0 alone fixes x0 in turn)
        if (c.lower != c.upper) {
            EXPECT_FALSE(f.p.colRemoved[0]);
        }
        EXPECT_EQ(static_cast<bool>(f.p.colRemoved[1]), c.fixesX1);
        if (c.fixesX1) {
            ASSERT_GE(f.stack.numReductions(), 1u);
            EXPECT_EQ(f.stack.reductionKind(0), HgPostsolveStack::ReductionKind::kFixedCol);
        } else {
            EXPECT_EQ(f.stack.numReductions(), 0u);
        }
    }
}
