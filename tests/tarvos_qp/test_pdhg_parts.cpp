// Parts of the first-order LP solver: the standard-form conversion, scaling,
// kernels, limits and termination modes, fatal errors, maximisation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tarvos/qp/first_order/pdhg.h"
#include "tarvos/qp/hg_first_order_lp.h"

namespace {

// A log that writes to the console, for the cases that look at the solver's messages.
const HgLogOptions& consoleLog() {
    static bool on = true;
    static HgLogOptions options;
    options.output_flag = &on;
    options.log_to_console = &on;
    return options;
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// min -x0 - x1 subject to x0 + x1 <= 4 (row 0), x0 - x1 = 1 (row 1), 1 <= x0 + 2 x1 <= 5 (row 2), x >= 0.
HgLp threeRowLp() {
    HgLp lp;
    lp.num_col_ = 2;
    lp.num_row_ = 3;
    lp.col_cost_ = {-1, -1};
    lp.col_lower_ = {0, 0};
    lp.col_upper_ = {kInf, kInf};
    lp.row_lower_ = {-kInf, 1, 1};
    lp.row_upper_ = {4, 1, 5};
    lp.a_matrix_.format_ = MatrixFormat::kColwise;
    lp.a_matrix_.num_col_ = 2;
    lp.a_matrix_.num_row_ = 3;
    lp.a_matrix_.start_ = {0, 3, 6};
    lp.a_matrix_.index_ = {0, 1, 2, 0, 1, 2};
    lp.a_matrix_.value_ = {1, 1, 1, 1, -1, 2};
    return lp;
}

HgOptions quietOptions() {
    HgOptions o;
    o.output_flag = false;
    o.primal_feasibility_tolerance = o.dual_feasibility_tolerance = 1e-8;
    o.pdhg_d_gap_tol = 1e-8;
    return o;
}
}  // namespace

TEST(PdhgParts, Formulation) {
    HgLp lp = threeRowLp();
    lp.row_lower_[0] = -1e20;  // exactly -1e20 counts as infinite for a row
    lp.col_upper_[1] = 1e20;   // but stays finite for a column
    PdhgFormulation f;
    ASSERT_EQ(formulatePdhgLp(lp, f), 0);
    EXPECT_EQ(f.rowKind, (std::vector<int>{kRowAtMost, kRowEqual, kRowRanged}));
    EXPECT_EQ(f.nEqs, 2);
    EXPECT_EQ(f.nCols, 3);
    // Equal and ranged rows first, in LP order, then the at-most row.
    EXPECT_EQ(f.rowPosition, (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(f.rhs, (std::vector<double>{1, 0, -4}));
    // Slack of the ranged row: bounds [1, 5], one entry -1 in its row.
    EXPECT_EQ(f.lower[2], 1.0);
    EXPECT_EQ(f.upper[2], 5.0);
    EXPECT_EQ(f.upper[1], 1e20);
    EXPECT_EQ(f.colStart, (std::vector<int>{0, 3, 6, 7}));
    EXPECT_EQ(f.rowIndex, (std::vector<int>{0, 1, 2, 0, 1, 2, 1}));
    EXPECT_EQ(f.value, (std::vector<double>{1, 1, -1, -1, 2, -1, -1}));
    // A free row warns, whatever the log level, and becomes a ranged row with a free slack.
    lp.row_lower_[0] = -kInf;
    lp.row_upper_[0] = kInf;
    testing::internal::CaptureStdout();
    {
        const PdhgOutput output(consoleLog());
        ASSERT_EQ(formulatePdhgLp(lp, f), 0);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning: constraint 0 has no lower and upper bound\n");
    EXPECT_EQ(f.rowKind[0], kRowRanged);
    EXPECT_EQ(f.lower[2], -kInf);
    EXPECT_EQ(f.upper[2], kInf);
}

TEST(PdhgParts, Kernels) {
    const double v[2] = {-3, 2};
    EXPECT_EQ(pdhgPNorm(v, 2, kInf), 3.0);
    EXPECT_DOUBLE_EQ(pdhgPNorm(v, 2, 1.0), 5.0);
    EXPECT_DOUBLE_EQ(pdhgPNorm(v, 2, 2.0), std::sqrt(13.0));
    const double w[2] = {2, -2};
    EXPECT_EQ(pdhgMaxAbsIndex(w, 2), 0);
    PdhgCscMatrix empty;
    empty.nRows = 3;
    empty.nCols = 2;
    empty.colStart = {0, 0, 0};
    PdhgCsrMatrix csr;
    pdhgTransposeCsc(empty, csr);
    EXPECT_EQ(csr.rowStart, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(csr.colIndex.size(), 1u);
    // A x on an unsupported device is a fatal internal error, not a crash.
    PdhgProblem pb;
    pb.data.deviceKind = 1;
    PdhgWork work;
    work.problem = &pb;
    std::vector<double> out(3), x(2, 0.0);
    const PdhgOutput output(consoleLog());  // the solver's messages go to this log
    testing::internal::CaptureStdout();
    EXPECT_THROW(pdhgAx(work, out, x), PdhgFatalError);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "GPU not supported in CPU build\n");
    pb.data.deviceKind = 5;
    testing::internal::CaptureStdout();
    EXPECT_THROW(pdhgATy(work, x, out), PdhgFatalError);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Unknown device type in ATy\n");
}

TEST(PdhgParts, SolvesSmallLpWithBothDuals) {
    for (ObjSense sense : {ObjSense::kMinimize, ObjSense::kMaximize}) {
        HgLp lp = threeRowLp();
        lp.sense_ = sense;
        if (sense == ObjSense::kMaximize) lp.col_cost_ = {1, 1};
        lp.offset_ = 2.0;
        HgBasis basis;
        basis.valid = true;
        HgSolution s;
        HgModelStatus status;
        HgInfo info;
        ASSERT_EQ(solveLpPdhg(quietOptions(), lp, basis, s, status, info), HgStatus::kOk);
        ASSERT_EQ(status, HgModelStatus::kOptimal);
        EXPECT_FALSE(basis.valid);
        // Optimum x = (7/3, 4/3): row 1 (equality) and the upper bound of row 2 bind.
        EXPECT_NEAR(s.col_value[0], 7.0 / 3, 1e-6);
        EXPECT_NEAR(s.col_value[1], 4.0 / 3, 1e-6);
        EXPECT_NEAR(s.row_value[0], 11.0 / 3, 1e-6);
        EXPECT_NEAR(s.row_value[1], 1.0, 1e-6);
        EXPECT_NEAR(s.row_value[2], 5.0, 1e-6);
        // Reduced costs c - A'y are the column duals; row duals have the signs of their active bounds.
        const double c0 = lp.col_cost_[0], c1 = lp.col_cost_[1];
        EXPECT_NEAR(c0 - s.row_dual[0] - s.row_dual[1] - s.row_dual[2] - s.col_dual[0], 0.0, 1e-6);
        EXPECT_NEAR(c1 - s.row_dual[0] + s.row_dual[1] - 2 * s.row_dual[2] - s.col_dual[1], 0.0, 1e-6);
        EXPECT_NEAR(s.row_dual[0], 0.0, 1e-6);
        if (sense == ObjSense::kMinimize) {
            EXPECT_LT(s.row_dual[2], -1e-3);
        } else {
            EXPECT_GT(s.row_dual[2], 1e-3);
        }
        EXPECT_GT(info.pdhg_iteration_count, 0);
    }
}

TEST(PdhgParts, LimitsAndTerminationModes) {
    HgLp lp = threeRowLp();
    HgOptions o = quietOptions();
    o.pdhg_iteration_limit = 0;
    HgBasis basis;
    HgSolution s;
    HgModelStatus status;
    HgInfo info;
    ASSERT_EQ(solveLpPdhg(o, lp, basis, s, status, info), HgStatus::kOk);
    EXPECT_EQ(status, HgModelStatus::kIterationLimit);
    EXPECT_EQ(info.pdhg_iteration_count, 0);
    EXPECT_EQ(s.col_value, (std::vector<double>{0, 0}));  // the projection of 0, unscaled
    o.pdhg_iteration_limit = 5;
    ASSERT_EQ(solveLpPdhg(o, lp, basis, s, status, info), HgStatus::kOk);
    EXPECT_EQ(status, HgModelStatus::kIterationLimit);
    EXPECT_EQ(info.pdhg_iteration_count, 4);
    // Native (relative 2-norm) termination may end on the average.
    o = quietOptions();
    o.pdhg_native_termination = true;
    o.output_flag = true;
    testing::internal::CaptureStdout();
    ASSERT_EQ(solveLpPdhg(o, lp, basis, s, status, info), HgStatus::kOk);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, HgModelStatus::kOptimal);
    EXPECT_NE(out.find("Solving with PDHG-C\n"), std::string::npos);
    EXPECT_TRUE(out.find("Optimal average solution.") != std::string::npos ||
                out.find("Optimal current solution.") != std::string::npos);
    // An infeasible LP: x0 + x1 <= 4 and x0 + x1 >= 6.
    lp = threeRowLp();
    lp.row_lower_ = {-kInf, 6, -kInf};
    lp.row_upper_ = {4, kInf, kInf};
    o = quietOptions();
    o.pdhg_iteration_limit = 100000;
    ASSERT_EQ(solveLpPdhg(o, lp, basis, s, status, info), HgStatus::kOk);
    EXPECT_EQ(status, HgModelStatus::kUnboundedOrInfeasible);
    // A matrix that is not column-wise is refused.
    lp.a_matrix_.format_ = MatrixFormat::kRowwise;
    EXPECT_EQ(solveLpPdhg(o, lp, basis, s, status, info), HgStatus::kError);
    EXPECT_EQ(status, HgModelStatus::kUnknown);
}
