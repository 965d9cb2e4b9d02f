// LP dualisation on the simplex instance: the dual LP's shape and shift, the
// return to the primal LP, and a dual basis that is no basis of the primal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tarvos_simplex/lp_check_support.h"
#include "tests/tarvos_simplex/simplex_test_support.h"

namespace {

using lp_check::kInf;

// min 2 x0 + x1 + x2, x0 = 3 fixed, x1 in [0, 4] boxed, x2 >= 0;
// rows x0 + x1 + x2 >= 5, x1 - x2 in [-1, 2] boxed, x0 + x2 free.
HgLp smallLp() {
    HgLp lp;
    lp.num_col_ = 3;
    lp.num_row_ = 3;
    lp.col_cost_ = {2, 1, 1};
    lp.col_lower_ = {3, 0, 0};
    lp.col_upper_ = {3, 4, kInf};
    lp.row_lower_ = {5, -1, -kInf};
    lp.row_upper_ = {kInf, 2, kInf};
    lp.a_matrix_.format_ = MatrixFormat::kColwise;
    lp.a_matrix_.num_col_ = 3;
    lp.a_matrix_.num_row_ = 3;
    lp.a_matrix_.start_ = {0, 2, 4, 7};
    lp.a_matrix_.index_ = {0, 2, 0, 1, 0, 1, 2};
    lp.a_matrix_.value_ = {1, 1, 1, 1, 1, -1, 1};
    return lp;
}

TEST(Dualize, DualLpShapeShiftAndReturn) {
    simplex_test::Engine e;
    e.lp = smallLp();
    e.takeLp();
    EkkSimplex& ekk = e.ekk;
    ASSERT_EQ(ekk.dualize(), HgStatus::kOk);
    ASSERT_TRUE(ekk.status_.is_dualised);
    // 3 dual columns for the rows, 1 for the boxed column, 1 for the boxed row; 3 rows.
    EXPECT_EQ(ekk.lp_.num_col_, 5);
    EXPECT_EQ(ekk.lp_.num_row_, 3);
    EXPECT_EQ(ekk.lp_.sense_, ObjSense::kMaximize);
    // The fixed x0 = 3 with cost 2 adds 6 to the offset and lowers the costs of the
    // dual columns of rows 0 and 2 (where x0 has entries 1) by 3.
    EXPECT_DOUBLE_EQ(ekk.lp_.offset_, 6);
    EXPECT_DOUBLE_EQ(ekk.lp_.col_cost_[0], 5 - 3);
    EXPECT_DOUBLE_EQ(ekk.lp_.col_cost_[2], 0 - 3);
    // The free row's dual column is fixed at 0.
    EXPECT_EQ(ekk.lp_.col_lower_[2], 0);
    EXPECT_EQ(ekk.lp_.col_upper_[2], 0);
    // Solve the dual and return: the primal optimum is 2 * 3 + 1 * 2 = 8 (x1 = 2, x2 = 0).
    ASSERT_EQ(ekk.solve(false), HgStatus::kOk);
    ASSERT_EQ(ekk.undualize(), HgStatus::kOk);
    EXPECT_FALSE(ekk.status_.is_dualised);
    EXPECT_EQ(ekk.lp_.num_col_, 3);
    EXPECT_EQ(ekk.lp_.num_row_, 3);
    EXPECT_EQ(ekk.model_status_, HgModelStatus::kOptimal);
    EXPECT_NEAR(ekk.info_.primal_objective_value, 8, 1e-9);
    const HgSolution solution = ekk.getSolution();
    EXPECT_LT(lp_check::kktViolation(smallLp(), solution), 1e-9);
    // Not dualised any more: nothing to undo.
    const int iterations = ekk.iteration_count_;
    EXPECT_EQ(ekk.undualize(), HgStatus::kOk);
    EXPECT_EQ(ekk.iteration_count_, iterations);
}

TEST(Dualize, ADualBasisGivingTooManyPrimalBasicsSolvesFromTheLogicalBasis) {
    simplex_test::Engine e;
    e.lp = smallLp();
    e.takeLp();
    EkkSimplex& ekk = e.ekk;
    ASSERT_EQ(ekk.dualize(), HgStatus::kOk);
    // A dual "basis" with the logical of the boxed column's dual row basic and its
    // extra column basic too: the mapping gives four primal basic variables for
    // three rows.
    const int N = ekk.lp_.num_col_;
    const int n = ekk.lp_.num_row_;
    ekk.basis_.allocate(N, n);
    for (int v = 0; v < N + n; v++) ekk.basis_.nonbasicFlag_[v] = kNonbasicFlagTrue;
    ekk.basis_.nonbasicFlag_[N + 1] = kNonbasicFlagFalse;  // logical of dual row 1 (x1, boxed)
    ekk.basis_.nonbasicFlag_[N + 2] = kNonbasicFlagFalse;  // logical of dual row 2
    ekk.basis_.nonbasicFlag_[3] = kNonbasicFlagFalse;      // extra column of the boxed x1
    ekk.basis_.basicIndex_ = {3, N + 1, N + 2};
    ekk.status_.has_basis = true;
    testing::internal::CaptureStdout();
    const HgStatus status = ekk.undualize();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("undualize: Have 4 basic variables, not 3"), std::string::npos) << out;
    ASSERT_EQ(status, HgStatus::kOk);
    EXPECT_EQ(static_cast<int>(ekk.basis_.basicIndex_.size()), 3);
    EXPECT_EQ(ekk.model_status_, HgModelStatus::kOptimal);
    EXPECT_NEAR(ekk.info_.primal_objective_value, 8, 1e-9);
    EXPECT_LT(lp_check::kktViolation(smallLp(), ekk.getSolution()), 1e-9);
}

}  // namespace
