// The column duals an interior point without a basis hands out: their
// correction to the reduced costs of the row duals after the solve, and the
// check that an optimal answer's duals meet c - A'y - z within the dual
// residual tolerance (1e-7 (1 + |c_j|)) beyond their own last place.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tarvos/base/hg_numerics.h"
#include "tarvos/simplex/lp_solve.h"
#include "tests/tarvos_simplex/simplex_test_support.h"

namespace {
using simplex_test::Engine;
using simplex_test::kInf;

constexpr double kCost = 2.3333333333333335;

// One column with the given entries in as many free rows.
HgLp oneColumn(const std::vector<double>& entries) {
    HgLp lp;
    const int m = static_cast<int>(entries.size());
    lp.num_col_ = 1;
    lp.num_row_ = m;
    lp.col_cost_ = {kCost};
    lp.col_lower_ = {0};
    lp.col_upper_ = {kInf};
    lp.row_lower_.assign(m, -kInf);
    lp.row_upper_.assign(m, kInf);
    lp.a_matrix_.num_col_ = 1;
    lp.a_matrix_.num_row_ = m;
    lp.a_matrix_.start_ = {0, m};
    for (int i = 0; i < m; i++) {
        lp.a_matrix_.index_.push_back(i);
        lp.a_matrix_.value_.push_back(entries[i]);
    }
    return lp;
}

HgSolution point(const std::vector<double>& row_dual, double col_dual) {
    HgSolution s;
    s.col_value = {0};
    s.row_value.assign(row_dual.size(), 0.0);
    s.col_dual = {col_dual};
    s.row_dual = row_dual;
    s.value_valid = s.dual_valid = true;
    return s;
}

// c - A'y - z of the single column in 64-bit long double: its products and
// sums err by a few 1e10 x 2^-64 (1e-9), far below the tolerance.
long double miss(const HgLp& lp, const HgSolution& s) {
    long double r = lp.col_cost_[0];
    for (size_t i = 0; i < s.row_dual.size(); i++)
        r -= static_cast<long double>(lp.a_matrix_.value_[i]) * s.row_dual[i];
    return std::fabs(r - s.col_dual[0]);
}

// Row duals of 1e5 beside entries of 1e5: terms of 1e10 cancel to a reduced
// cost of -5.69, which c - A'y summed in double misses by 1.9e-6.
const std::vector<double> kCancelling = {100000.53747446048, -100000.53739427621};

TEST(IpmDualResiduals, CorrectedColumnDualsMeetTheReducedCostsOfTheRowDuals) {
    Engine e;
    e.lp = oneColumn({1e5, 1e5});
    e.solution = point(kCancelling, 0.0);
    LpSolveContext context = e.context();
    correctSolutionResiduals(context);
    EXPECT_NEAR(e.solution.col_dual[0], -5.685093554823348, 1e-12);
    EXPECT_LE(miss(e.lp, e.solution), 1e-8L);
    int worst_col = -1;
    double worst_residual = -1;
    EXPECT_TRUE(dualResidualOk(e.lp, e.solution, 1e-7, worst_col, worst_residual));
}

TEST(IpmDualResiduals, DualsThatMissTheirReducedCostsFailTheCheck) {
    const double near_1e10 = kCost - 1e5 * 100076.3;  // -1.00076e10, 9.3e-7 off the exact reduced cost, its next double up 2.8e-6
    struct Case {
        const char* what;
        std::vector<double> entries, row_dual;
        double col_dual;
        bool valid_duals, ok;
    };
    const Case cases[] = {
        {"the reduced cost to the last place", {1e5, 1e5}, kCancelling, -5.685093554823348, true, true},
        {"c - A'y summed in double", {1e5, 1e5}, kCancelling, kCost - (1e5 * kCancelling[0] + 1e5 * kCancelling[1]),
         true, false},
        // half a last place of 1e10 is 9.5e-7, above the tolerance of 3.3e-7
        {"a reduced cost of 1e10 rounded", {1e5}, {100076.3}, near_1e10, true, true},
        {"a reduced cost of 1e10 one place off", {1e5}, {100076.3}, std::nextafter(near_1e10, kInf), true, false},
        {"a NaN dual", {1.0}, {1.0}, std::numeric_limits<double>::quiet_NaN(), true, false},
        {"no duals", {1e5}, {100076.3}, 0.0, false, true},
    };
    for (const Case& c : cases) {
        HgLp lp = oneColumn(c.entries);
        HgSolution s = point(c.row_dual, c.col_dual);
        s.dual_valid = c.valid_duals;
        int worst_col = -1;
        double worst_residual = -1;
        EXPECT_EQ(dualResidualOk(lp, s, 1e-7, worst_col, worst_residual), c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(worst_col, 0) << c.what;
        }
    }
}

// The check as the compensated sum of every column gives it: the residual of
// each column from c - A'y in double-double, less z.
bool referenceResidualOk(const HgLp& lp, const HgSolution& s, double tolerance, int& worst_col,
                         double& worst_residual) {
    const HgSparseMatrix& a = lp.a_matrix_;
    bool ok = true;
    double worst_ratio = 0;
    worst_col = -1;
    worst_residual = 0;
    for (int j = 0; j < lp.num_col_; ++j) {
        HgDoubleDouble r(lp.col_cost_[j]);
        for (int el = a.start_[j]; el < a.start_[j + 1]; ++el)
            r -= HgDoubleDouble(a.value_[el]) * s.row_dual[a.index_[el]];
        r -= s.col_dual[j];
        const double residual = std::fabs(r.value());
        const double z = std::fabs(s.col_dual[j]);
        const double allowed = tolerance * (1 + std::fabs(lp.col_cost_[j])) + 0.5 * (std::nextafter(z, kInf) - z);
        if (!(residual <= allowed)) ok = false;
        const double ratio = residual / allowed;
        if (!(ratio <= worst_ratio)) {
            worst_ratio = ratio;
            worst_col = j;
            worst_residual = residual;
        }
    }
    return ok;
}

// Columns of up to 40 entries whose duals lie just inside, at and just
// outside the tolerance, among columns of large cancelling terms and exact
// ones: the check settles most columns from a plain sum, and its answer,
// worst column and worst residual are those of the compensated sum.
TEST(IpmDualResiduals, ThePlainSumSettlesNoColumnDifferently) {
    HgRandomGenerator random(7);
    const double factors[] = {0.0, 0.25, 0.999999, 1.0, 1.000001, 1.5, -0.999999, -1.000001};
    for (int trial = 0; trial < 200; trial++) {
        const int m = 40;
        const int n = 30;
        HgLp lp;
        lp.num_col_ = n;
        lp.num_row_ = m;
        lp.col_lower_.assign(n, 0);
        lp.col_upper_.assign(n, kInf);
        lp.row_lower_.assign(m, -kInf);
        lp.row_upper_.assign(m, kInf);
        lp.a_matrix_.num_col_ = n;
        lp.a_matrix_.num_row_ = m;
        lp.a_matrix_.start_ = {0};
        HgSolution s;
        s.col_value.assign(n, 0);
        s.row_value.assign(m, 0);
        for (int i = 0; i < m; i++) s.row_dual.push_back((random.drawFraction() - 0.5) * std::pow(10.0, random.drawInt(9)));
        for (int j = 0; j < n; j++) {
            lp.col_cost_.push_back((random.drawFraction() - 0.5) * std::pow(10.0, random.drawInt(5)));
            const int length = random.drawInt(m + 1);
            for (int i = 0; i < m; i++) {
                if (random.drawInt(m) >= length) continue;
                lp.a_matrix_.index_.push_back(i);
                lp.a_matrix_.value_.push_back((random.drawFraction() - 0.5) * std::pow(10.0, random.drawInt(6)));
            }
            lp.a_matrix_.start_.push_back(static_cast<int>(lp.a_matrix_.index_.size()));
            HgDoubleDouble r(lp.col_cost_[j]);
            for (int el = lp.a_matrix_.start_[j]; el < lp.a_matrix_.start_[j + 1]; ++el)
                r -= HgDoubleDouble(lp.a_matrix_.value_[el]) * s.row_dual[lp.a_matrix_.index_[el]];
            const double factor = factors[random.drawInt(8)];
            s.col_dual.push_back(r.value() + factor * 1e-7 * (1 + std::fabs(lp.col_cost_[j])));
        }
        s.value_valid = s.dual_valid = true;
        int worst_col = -2, reference_col = -2;
        double worst_residual = -1, reference_residual = -1;
        const bool ok = dualResidualOk(lp, s, 1e-7, worst_col, worst_residual);
        const bool reference_ok = referenceResidualOk(lp, s, 1e-7, reference_col, reference_residual);
        ASSERT_EQ(ok, reference_ok) << "trial " << trial;
        ASSERT_EQ(worst_col, reference_col) << "trial " << trial;
        ASSERT_EQ(worst_residual, reference_residual) << "trial " << trial;
    }
}

}  // namespace
