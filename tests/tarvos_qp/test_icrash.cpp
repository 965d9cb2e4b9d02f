// The ICrash heuristic: strategy texts, option refusals, the parameter
// schedules, stopping rules, bounds kept, maximisation, and the run's branch.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tarvos/api/tarvos.h"
#include "tarvos/qp/icrash/icrash.h"

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();

// Rows as equalities A x = row_upper: x0 + x1 = 2, x1 + x2 = 3.
HgLp smallLp(ObjSense sense = ObjSense::kMinimize) {
    HgLp lp;
    lp.num_col_ = 3;
    lp.num_row_ = 2;
    lp.col_cost_ = {1, 2, 1};
    lp.col_lower_ = {0, 0, 0};
    lp.col_upper_ = {10, 10, 10};
    lp.row_lower_ = {2, 3};
    lp.row_upper_ = {2, 3};
    lp.a_matrix_.format_ = MatrixFormat::kColwise;
    lp.a_matrix_.num_col_ = 3;
    lp.a_matrix_.num_row_ = 2;
    lp.a_matrix_.start_ = {0, 1, 3, 4};
    lp.a_matrix_.index_ = {0, 0, 1, 1};
    lp.a_matrix_.value_ = {1, 1, 1, 1};
    lp.sense_ = sense;
    return lp;
}

ICrashOptions quiet(int strategy, int iterations) {
    ICrashOptions o;
    o.strategy = strategy;
    o.iterations = iterations;
    return o;  // log options without an output flag: silent
}
}  // namespace

TEST(ICrash, StrategyTexts) {
    IcrashStrategyKind k = kIcrashPenalty;
    EXPECT_TRUE(icrashStrategyFromText("  ICA\t\n", k));
    EXPECT_EQ(k, kIcrashIca);
    EXPECT_TRUE(icrashStrategyFromText("Update_Penalty", k));
    EXPECT_EQ(k, kIcrashUpdatePenalty);
    EXPECT_TRUE(icrashStrategyFromText("update_admm", k));
    EXPECT_EQ(k, kIcrashUpdateAdmm);
    for (const char* bad : {"ica2", "", "   ", "pen alty"}) EXPECT_FALSE(icrashStrategyFromText(bad, k)) << bad;
    EXPECT_EQ(icrashStrategyName(kIcrashAdmm), "ADMM");
    EXPECT_EQ(icrashStrategyName(9), "ICrashError: Unknown strategy.\n");
}

TEST(ICrash, RefusedOptionsAndAdmm) {
    const HgLp lp = smallLp();
    ICrashInfo info;
    info.num_iterations = 77;
    for (int which = 0; which < 4; ++which) {
        ICrashOptions o = quiet(kIcrashIca, 5);
        if (which == 0) o.exact = true;
        if (which == 1) o.breakpoints = true;
        if (which == 2) o.breakpoints = o.dualize = true;
        if (which == 3) o.strategy = kIcrashAdmm;
        EXPECT_EQ(runICrash(lp, o, info), HgStatus::kError) << which;
        EXPECT_EQ(info.num_iterations, 77);  // left as it was
    }
}

TEST(ICrash, ZeroIterationsAndFeasibleStart) {
    ICrashInfo info;
    ASSERT_EQ(runICrash(smallLp(), quiet(kIcrashIca, 0), info), HgStatus::kOk);
    EXPECT_EQ(info.num_iterations, 0);
    EXPECT_EQ(info.x_values, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(info.details.size(), 1u);
    // Rows A x = 0 are met by the start; iteration 1 keeps r2 < 1e-8 and stops.
    HgLp lp = smallLp();
    lp.row_lower_ = lp.row_upper_ = {0, 0};
    ASSERT_EQ(runICrash(lp, quiet(kIcrashPenalty, 10), info), HgStatus::kOk);
    EXPECT_EQ(info.num_iterations, 1);
}

TEST(ICrash, WeightSchedules) {
    ICrashInfo info;
    const double w = 1e-3;
    ICrashOptions o = quiet(kIcrashPenalty, 6);
    o.starting_weight = w;
    o.approximate_minimization_iterations = 1;
    // One column, one row x0 = 2: each sweep lands just short of the row (no overshoot).
    HgLp lp = smallLp();
    lp.num_col_ = 1;
    lp.num_row_ = 1;
    lp.col_cost_ = {1};
    lp.col_lower_ = {0};
    lp.col_upper_ = {10};
    lp.row_lower_ = lp.row_upper_ = {2};
    lp.a_matrix_.num_col_ = lp.a_matrix_.num_row_ = 1;
    lp.a_matrix_.start_ = {0, 1};
    lp.a_matrix_.index_ = {0};
    lp.a_matrix_.value_ = {1};
    ASSERT_EQ(runICrash(lp, o, info), HgStatus::kOk);
    ASSERT_GE(info.details.size(), 3u);
    EXPECT_DOUBLE_EQ(info.details[0].weight, w);
    EXPECT_DOUBLE_EQ(info.details[1].weight, w);
    EXPECT_NEAR(info.details[2].weight, 0.1 * w, 1e-18);
    o.strategy = kIcrashUpdatePenalty;
    ASSERT_EQ(runICrash(lp, o, info), HgStatus::kOk);
    ASSERT_GE(info.details.size(), 4u);
    EXPECT_DOUBLE_EQ(info.details[2].weight, w);
    EXPECT_NEAR(info.details[3].weight, 0.1 * w, 1e-18);
    EXPECT_DOUBLE_EQ(info.starting_weight, w);
}

TEST(ICrash, ApproachesFeasibilityAndKeepsBounds) {
    // x0 + x1 = 2, x1 + x2 = 3 with x2 in [5, 10]: the penalty point must respect the bounds.
    HgLp lp = smallLp();
    lp.col_lower_[2] = 5;
    lp.row_upper_ = {2, 7};
    lp.row_lower_ = {2, 7};
    for (int strategy : {kIcrashIca, kIcrashUpdatePenalty, kIcrashUpdateAdmm}) {
        ICrashInfo info;
        ASSERT_EQ(runICrash(lp, quiet(strategy, 30), info), HgStatus::kOk) << strategy;
        for (int j = 0; j < 3; ++j) {
            EXPECT_GE(info.x_values[j], lp.col_lower_[j]) << strategy;
            EXPECT_LE(info.x_values[j], lp.col_upper_[j]) << strategy;
        }
        EXPECT_LT(info.final_residual_norm_2, 1e-2) << strategy;
    }
}

TEST(ICrash, MaximisationAndGrowingResidual) {
    ICrashInfo info;
    ASSERT_EQ(runICrash(smallLp(ObjSense::kMaximize), quiet(kIcrashIca, 0), info), HgStatus::kOk);
    EXPECT_EQ(info.final_lp_objective, 0.0);
    ICrashOptions o = quiet(kIcrashIca, 1);
    o.approximate_minimization_iterations = 0;
    HgLp lp = smallLp(ObjSense::kMaximize);
    lp.col_lower_ = {1, 1, 1};  // start (1, 1, 1): lp objective of -c is -4
    ASSERT_EQ(runICrash(lp, o, info), HgStatus::kOk);
    EXPECT_DOUBLE_EQ(info.final_lp_objective, -4.0);
    // Rows met exactly at the start (r2 = 0): any residual afterwards is "growing too large".
    HgLp grow = smallLp();
    grow.row_lower_ = grow.row_upper_ = {0, 0};
    grow.col_cost_ = {-1, -1, -1};
    ICrashOptions g = quiet(kIcrashPenalty, 5);
    g.starting_weight = 1e3;
    EXPECT_EQ(runICrash(grow, g, info), HgStatus::kError);
}

TEST(ICrash, RunBranchRefusesBadStrategies) {
    for (const char* text : {"admm", "nonsense"}) {
        Tarvos t;
        t.setOptionValue("output_flag", false);
        ASSERT_EQ(t.passModel(smallLp()), HgStatus::kOk);
        ASSERT_EQ(t.setOptionValue("icrash", true), HgStatus::kOk);
        ASSERT_EQ(t.setOptionValue("icrash_strategy", std::string(text)), HgStatus::kOk);
        EXPECT_EQ(t.run(), HgStatus::kError) << text;
        EXPECT_FALSE(t.getSolution().value_valid);
    }
}

// Access to the solver object's model, for a Hessian the model layer would refuse.
class TarvosInternals {
public:
    static HgHessian& hessian(Tarvos& t) { return t.model_.hessian_; }
};

TEST(QpApi, HessianLargerThanColumnCountIsAModelError) {
    Tarvos t;
    t.setOptionValue("output_flag", false);
    HgLp lp = smallLp();
    ASSERT_EQ(t.passModel(lp), HgStatus::kOk);
    HgHessian& h = TarvosInternals::hessian(t);
    h.dim_ = 4;
    h.format_ = HessianFormat::kTriangular;
    h.start_ = {0, 1, 2, 3, 4};
    h.index_ = {0, 1, 2, 3};
    h.value_ = {1, 1, 1, 1};
    EXPECT_EQ(t.run(), HgStatus::kError);
    EXPECT_EQ(t.getModelStatus(), HgModelStatus::kModelError);
    EXPECT_FALSE(t.getSolution().value_valid);
}

TEST(QpApi, SolvesThroughTheRunAndCountsIterations) {
    // min x0^2 + x1^2 + x2^2 - x0 - 4 x2 over the box [0, 10]^3 (bound-only after dropping rows).
    Tarvos t;
    t.setOptionValue("output_flag", false);
    HgLp lp = smallLp();
    lp.num_row_ = 0;
    lp.row_lower_.clear();
    lp.row_upper_.clear();
    lp.a_matrix_.num_row_ = 0;
    lp.a_matrix_.start_ = {0, 0, 0, 0};
    lp.a_matrix_.index_.clear();
    lp.a_matrix_.value_.clear();
    lp.col_cost_ = {-1, 3, -4};
    ASSERT_EQ(t.passModel(lp), HgStatus::kOk);
    HgHessian h;
    h.dim_ = 3;
    h.start_ = {0, 1, 2, 3};
    h.index_ = {0, 1, 2};
    h.value_ = {2, 2, 2};
    ASSERT_EQ(t.passHessian(h), HgStatus::kOk);
    EXPECT_EQ(t.run(), HgStatus::kOk);
    ASSERT_EQ(t.getModelStatus(), HgModelStatus::kOptimal);
    const HgSolution& s = t.getSolution();
    EXPECT_NEAR(s.col_value[0], 0.5, 1e-6);
    EXPECT_NEAR(s.col_value[1], 0.0, 1e-9);
    EXPECT_NEAR(s.col_value[2], 2.0, 1e-6);
    EXPECT_NEAR(s.col_dual[1], 3.0, 1e-6);  // x1 at its lower bound with multiplier 3
    EXPECT_NEAR(t.getInfo().objective_function_value, 0.25 - 0.5 + 4 - 8, 1e-6);
    EXPECT_EQ(t.getInfo().qp_iteration_count, 0);  // the clamped start is already stationary and priced optimal
    EXPECT_EQ(t.getInfo().num_primal_infeasibilities, 0);
    EXPECT_EQ(t.getInfo().num_dual_infeasibilities, 0);
}
