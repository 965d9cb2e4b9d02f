// The LP solve dispatch: LPs without matrix entries solved directly, the
// interior-point and first-order paths, the simplex entry and its errors,
// alien bases completed by the factorisation, and the coefficient report.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "tarvos/api/tarvos.h"
#include "tarvos/simplex/primal_ray.h"
#include "tests/tarvos/tarvos_test_support.h"
#include "tests/tarvos_simplex/simplex_test_support.h"

namespace {
using simplex_test::Engine;
using simplex_test::kInf;
using tarvos_test::TrvsLog;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

HgLp columnsOnly(std::vector<double> cost, std::vector<double> lower, std::vector<double> upper) {
    HgLp lp;
    lp.num_col_ = static_cast<int>(cost.size());
    lp.col_cost_ = std::move(cost);
    lp.col_lower_ = std::move(lower);
    lp.col_upper_ = std::move(upper);
    lp.a_matrix_.num_col_ = lp.num_col_;
    lp.a_matrix_.start_.assign(lp.num_col_ + 1, 0);
    return lp;
}

TEST(LpSolve, RowActivityViolationIsTheLargestExcessOfAnyRow) {
    constexpr double kTolerance = 1e-7;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    HgSolution point;
    point.col_value = {1, 2};
    point.value_valid = true;
    // The excess of row i whose bound is moved by d past its activity: d less
    // ten times the tolerance times (1 + the magnitude of its terms).
    auto excessOf = [&](int i, double d) { return d - 10 * kTolerance * (1 + (i + 3)); };
    for (int num_row : {1, 2, 5, 8}) {
        point.row_value.assign(num_row, 0);
        {
            HgLp lp = simplex_test::rowsAroundThePoint(num_row);
            EXPECT_EQ(rowActivityViolation(lp, point, kTolerance), 0) << num_row;
        }
        for (int k = 0; k < num_row; k++) {
            struct Case {
                double lower_shift, upper_shift;  // added to the bounds of row k
                double want;
            };
            // lower above the activity, upper below it, both infinite, a NaN
            // bound (no excess), a miss within what is allowed
            const std::vector<Case> cases = {{1.5, 0, excessOf(k, 0.5)},
                                             {0, -1.25, excessOf(k, 0.25)},
                                             {-kInf, kInf, 0},
                                             {nan, 0, 0},
                                             {1 + 1e-7, 0, 0}};
            for (const Case& c : cases) {
                HgLp lp = simplex_test::rowsAroundThePoint(num_row);
                lp.row_lower_[k] += c.lower_shift;
                lp.row_upper_[k] += c.upper_shift;
                EXPECT_EQ(rowActivityViolation(lp, point, kTolerance), c.want)
                    << num_row << " rows, row " << k << ", shifts " << c.lower_shift << " " << c.upper_shift;
                // a second, larger miss in another row is the one reported
                if (num_row > 1 && c.want > 0) {
                    const int other = (k + 1) % num_row;
                    lp.row_upper_[other] -= 3;
                    EXPECT_EQ(rowActivityViolation(lp, point, kTolerance), std::max(c.want, excessOf(other, 2)))
                        << num_row << " rows, rows " << k << " and " << other;
                }
            }
        }
    }
}

TEST(LpSolve, LpsWithoutMatrixEntriesAreSolvedDirectly) {
    struct Case {
        double cost, lower, upper;
        ObjSense sense;
        HgModelStatus status;
        double value;
        HgBasisStatus basis_status;
    };
    const Case cases[] = {
        {1, 0, 5, ObjSense::kMinimize, HgModelStatus::kOptimal, 0, HgBasisStatus::kLower},
        {-1, 0, 5, ObjSense::kMinimize, HgModelStatus::kOptimal, 5, HgBasisStatus::kUpper},
        {1, 0, 5, ObjSense::kMaximize, HgModelStatus::kOptimal, 5, HgBasisStatus::kUpper},
        {0, -kInf, kInf, ObjSense::kMinimize, HgModelStatus::kOptimal, 0, HgBasisStatus::kZero},
        {1, -kInf, kInf, ObjSense::kMinimize, HgModelStatus::kUnbounded, 0, HgBasisStatus::kZero},
        {1, -kInf, 3, ObjSense::kMinimize, HgModelStatus::kUnbounded, 3, HgBasisStatus::kUpper},
        {-1, 2, kInf, ObjSense::kMinimize, HgModelStatus::kUnbounded, 2, HgBasisStatus::kLower},
        {0, -kInf, 3, ObjSense::kMinimize, HgModelStatus::kOptimal, 3, HgBasisStatus::kUpper},
        {1, 5, 3, ObjSense::kMinimize, HgModelStatus::kInfeasible, 5, HgBasisStatus::kLower},
    };
    for (const Case& c : cases) {
        Engine e;
        // The checks must find nothing wrong, free columns at zero included.
        e.options.debug_level = 3;
        e.lp = columnsOnly({c.cost}, {c.lower}, {c.upper});
        e.lp.sense_ = c.sense;
        e.lp.offset_ = 0.5;
        LpSolveContext context = e.context();
        // Crossing bounds draw the LP assessment's warning when the checks are on.
        const HgStatus expected = c.lower > c.upper && e.options.debug_level > 0 ? HgStatus::kWarning : HgStatus::kOk;
        ASSERT_EQ(dispatchLpSolve(context, "test"), expected);
        EXPECT_EQ(context.model_status_, c.status) << c.cost << " [" << c.lower << ", " << c.upper << "]";
        EXPECT_EQ(e.solution.col_value[0], c.value);
        EXPECT_EQ(e.basis.col_status[0], c.basis_status);
        EXPECT_EQ(e.solution.col_dual[0], c.cost);
        EXPECT_DOUBLE_EQ(e.info.objective_function_value, 0.5 + c.cost * c.value);
        EXPECT_TRUE(e.solution.value_valid && e.solution.dual_valid && e.basis.valid);
        if (c.status == HgModelStatus::kOptimal) {
            EXPECT_EQ(e.info.num_primal_infeasibilities, 0);
            EXPECT_EQ(e.info.num_dual_infeasibilities, 0);
            EXPECT_LT(simplex_test::kktViolation(e.lp, e.solution, e.basis), 1e-12);
        }
        if (c.status == HgModelStatus::kInfeasible) { EXPECT_EQ(e.info.max_primal_infeasibility, 2); }
        if (c.cost == 1 && c.lower == -kInf && c.upper == kInf) { EXPECT_EQ(e.info.max_dual_infeasibility, 1); }
    }
    // Rows without entries: basic logicals at activity 0; a row with lower bound 1 is infeasible by 1.
    Engine e;
    e.lp = columnsOnly({1, 2}, {0, 0}, {1, 1});
    e.lp.num_row_ = 2;
    e.lp.a_matrix_.num_row_ = 2;
    e.lp.row_lower_ = {1, -kInf};
    e.lp.row_upper_ = {kInf, 4};
    LpSolveContext context = e.context();
    ASSERT_EQ(dispatchLpSolve(context, "rows without entries"), HgStatus::kOk);
    EXPECT_EQ(context.model_status_, HgModelStatus::kInfeasible);
    EXPECT_EQ(e.info.num_primal_infeasibilities, 1);
    EXPECT_EQ(e.info.max_primal_infeasibility, 1);
    EXPECT_EQ(e.basis.row_status, (std::vector<HgBasisStatus>{HgBasisStatus::kBasic, HgBasisStatus::kBasic}));
    EXPECT_EQ(e.solution.row_value, (std::vector<double>{0, 0}));
}

HgLp smallLp() {
    HgLp lp;
    lp.num_col_ = 2;
    lp.num_row_ = 2;
    lp.col_cost_ = {-1, -1};
    lp.col_lower_ = {0, 0};
    lp.col_upper_ = {kInf, kInf};
    lp.row_lower_ = {-kInf, -kInf};
    lp.row_upper_ = {4, 6};
    lp.a_matrix_.num_col_ = 2;
    lp.a_matrix_.num_row_ = 2;
    lp.a_matrix_.start_ = {0, 2, 4};
    lp.a_matrix_.index_ = {0, 1, 0, 1};
    lp.a_matrix_.value_ = {1, 3, 2, 1};  // x + 2y <= 4, 3x + y <= 6
    return lp;
}

TEST(LpSolve, InteriorPointAndFirstOrderPathsReachTheSimplexOptimum) {
    // min -x - y  s.t.  x + 2y <= 4, 3x + y <= 6: optimum at (1.6, 1.2), objective -2.8.
    for (const char* solver : {"simplex", "ipm", "pdhg"}) {
        Engine e;
        e.lp = smallLp();
        e.options.solver = solver;
        LpSolveContext context = e.context();
        EXPECT_NE(dispatchLpSolve(context, "test"), HgStatus::kError) << solver;
        EXPECT_EQ(context.model_status_, HgModelStatus::kOptimal) << solver;
        ASSERT_EQ(e.solution.col_value.size(), 2u) << solver;
        const double tol = std::string(solver) == "pdhg" ? 1e-4 : 1e-7;
        EXPECT_NEAR(e.solution.col_value[0], 1.6, tol) << solver;
        EXPECT_NEAR(e.solution.col_value[1], 1.2, tol) << solver;
        EXPECT_NEAR(e.info.objective_function_value, -2.8, tol) << solver;
    }
}

TEST(LpSolve, SimplexEntryErrorsClearTheInstance) {
    TrvsLog log;
    Engine e;
    e.options.output_flag = true;
    e.lp = columnsOnly({1}, {0}, {1});
    LpSolveContext context = e.context();
    EXPECT_EQ(solveLpSimplex(context), HgStatus::kError);
    EXPECT_TRUE(contains(log.all(), "solveLpSimplex called for LP with non-positive (0) number of constraints"));
    EXPECT_FALSE(e.ekk.status_.initialised_for_lp);
    // A basis that does not fit is refused, and the LP comes back to the caller.
    Engine f;
    f.lp = smallLp();
    f.basis.col_status = {HgBasisStatus::kBasic};
    f.basis.row_status = {HgBasisStatus::kBasic, HgBasisStatus::kBasic};
    f.basis.valid = true;
    f.basis.alien = false;
    LpSolveContext context_f = f.context();
    EXPECT_EQ(solveLpSimplex(context_f), HgStatus::kError);
    EXPECT_FALSE(f.lp.is_moved_);
    EXPECT_EQ(f.lp.num_col_, 2);
    EXPECT_EQ(f.lp.col_cost_, (std::vector<double>{-1, -1}));
}

TEST(LpSolve, AlienBasesAreCompletedByTheFactorisation) {
    Engine e;
    e.lp = smallLp();
    // Too few basic variables: the logicals of the rows left without a pivot are added.
    e.basis.col_status = {HgBasisStatus::kBasic, HgBasisStatus::kLower};
    e.basis.row_status = {HgBasisStatus::kLower, HgBasisStatus::kLower};
    e.basis.alien = true;
    LpSolveContext context = e.context();
    ASSERT_EQ(formSimplexLpBasisAndFactor(context, false), HgStatus::kOk);
    int basic = 0;
    for (HgBasisStatus s : e.basis.col_status) basic += s == HgBasisStatus::kBasic;
    for (HgBasisStatus s : e.basis.row_status) basic += s == HgBasisStatus::kBasic;
    EXPECT_EQ(basic, 2);
    EXPECT_EQ(e.basis.col_status[0], HgBasisStatus::kBasic);
    EXPECT_FALSE(e.basis.alien);
    EXPECT_FALSE(e.lp.is_moved_);
    // Too many: only as many as there are rows stay basic.
    e.basis.col_status = {HgBasisStatus::kBasic, HgBasisStatus::kBasic};
    e.basis.row_status = {HgBasisStatus::kBasic, HgBasisStatus::kBasic};
    e.basis.alien = true;
    ASSERT_EQ(formSimplexLpBasisAndFactor(context, false), HgStatus::kOk);
    basic = 0;
    for (HgBasisStatus s : e.basis.col_status) basic += s == HgBasisStatus::kBasic;
    for (HgBasisStatus s : e.basis.row_status) basic += s == HgBasisStatus::kBasic;
    EXPECT_EQ(basic, 2);
    // A valid basis is factored; with the full-rank requirement a singular one is refused.
    Engine g;
    g.lp = smallLp();
    g.lp.a_matrix_.value_ = {1, 3, 2, 6};  // parallel columns
    g.basis.col_status = {HgBasisStatus::kBasic, HgBasisStatus::kBasic};
    g.basis.row_status = {HgBasisStatus::kUpper, HgBasisStatus::kUpper};
    g.basis.valid = true;
    g.basis.alien = false;
    LpSolveContext context_g = g.context();
    EXPECT_EQ(formSimplexLpBasisAndFactor(context_g, true), HgStatus::kError);
    EXPECT_FALSE(g.lp.is_moved_);
}

TEST(LpSolve, SimplexSolvesASmallLpToAKktPoint) {
    Engine e;
    e.options.debug_level = 3;
    e.lp = smallLp();
    LpSolveContext context = e.context();
    ASSERT_EQ(dispatchLpSolve(context, "small"), HgStatus::kOk);
    ASSERT_EQ(context.model_status_, HgModelStatus::kOptimal);
    EXPECT_NEAR(e.info.objective_function_value, -2.8, 1e-9);  // x = 1.6, y = 1.2
    EXPECT_NEAR(e.solution.col_value[0], 1.6, 1e-9);
    EXPECT_NEAR(e.solution.col_value[1], 1.2, 1e-9);
    EXPECT_LT(simplex_test::kktViolation(e.lp, e.solution, e.basis), 1e-9);
    EXPECT_FALSE(e.lp.is_moved_);
    EXPECT_TRUE(e.ekk.status_.has_invert);
    // A second solve of the unchanged LP starts from the kept basis and needs no iteration.
    const int iterations = e.info.simplex_iteration_count;
    LpSolveContext again = e.context();
    ASSERT_EQ(dispatchLpSolve(again, "again"), HgStatus::kOk);
    EXPECT_EQ(e.info.simplex_iteration_count, iterations);
}

TEST(LpSolve, CoefficientRangeWarnings) {
    struct Case {
        std::vector<double> cost, upper;
        bool integer;
        const char* warning;
    };
    const Case cases[] = {
        {{1e12, 1}, {1, 1}, false,
         "Problem has excessively large costs: consider scaling the costs by 1e-2 or less, or setting "
         "option user_cost_scale to -7 or less"},
        {{5e-6, 1e-7}, {1, 1}, false,
         "Problem has excessively small costs: consider scaling the costs up by 1e+2 or more, or setting "
         "option user_cost_scale to 5 or more"},
        {{1, 1}, {1e12, 1}, false,
         "Problem has excessively large bounds: consider scaling the bounds by 1e-2 or less, or setting "
         "option user_bound_scale to -7 or less"},
        {{1, 1}, {5e-6, 5e-6}, true,
         "Problem has excessively small bounds: consider scaling the bounds by 1e+2 or more\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        TrvsLog log;
        HgOptions options;
        HgLp lp = columnsOnly(c.cost, {0, 0}, c.upper);
        if (c.integer) lp.integrality_.assign(2, HgVarType::kInteger);
        logCoefficientRanges(options.log_options, lp);
        EXPECT_TRUE(contains(log.all(), c.warning)) << log.all();
    }
}

// A feasible bounded LP: boxed columns, rows around the activity of a point in the box.
HgLp boxedLp(int num_col, int num_row, unsigned seed) {
    HgRandomGenerator random(seed);
    HgLp lp;
    lp.num_col_ = num_col;
    lp.num_row_ = num_row;
    lp.a_matrix_.num_col_ = num_col;
    lp.a_matrix_.num_row_ = num_row;
    lp.a_matrix_.start_.assign(1, 0);
    std::vector<double> activity(num_row, 0.0);
    for (int j = 0; j < num_col; j++) {
        const double x = 3 * random.drawFraction();
        lp.col_lower_.push_back(0);
        lp.col_upper_.push_back(5);
        lp.col_cost_.push_back(std::floor(10 * random.drawFraction()) - 5);
        for (int i = 0; i < num_row; i++) {
            if (random.drawFraction() > 0.4) continue;
            const double a = std::floor(8 * random.drawFraction()) - 4;
            if (a == 0) continue;
            lp.a_matrix_.index_.push_back(i);
            lp.a_matrix_.value_.push_back(a);
            activity[i] += a * x;
        }
        lp.a_matrix_.start_.push_back(static_cast<int>(lp.a_matrix_.index_.size()));
    }
    for (int i = 0; i < num_row; i++) {
        lp.row_lower_.push_back(activity[i] - 2 * random.drawFraction());
        lp.row_upper_.push_back(activity[i] + 2 * random.drawFraction());
    }
    return lp;
}

TEST(LpSolve, DualisationFollowsTheStrategyAndTheShape) {
    struct Case {
        int strategy, num_row;
        bool dualised;
    };
    for (const Case& c : {Case{0, 100, true}, Case{0, 99, false}, Case{-1, 100, false}, Case{1, 30, true}}) {
        TrvsLog log;
        Engine e;
        e.options.output_flag = true;
        e.options.debug_level = 3;
        e.options.simplex_dualize_strategy = c.strategy;
        e.lp = boxedLp(10, c.num_row, 3 + c.num_row);
        LpSolveContext context = e.context();
        ASSERT_EQ(dispatchLpSolve(context, "dualisation"), HgStatus::kOk);
        EXPECT_EQ(context.model_status_, HgModelStatus::kOptimal);
        EXPECT_EQ(contains(log.all(), "Solving dual LP with"), c.dualised) << c.strategy << " " << c.num_row;
        EXPECT_LT(simplex_test::kktViolation(e.lp, e.solution, e.basis), 1e-7);
        EXPECT_FALSE(e.ekk.status_.is_dualised);
    }
}

TEST(LpSolve, ResidualsOfAnotherSolverAreCorrected) {
    TrvsLog log;
    Engine e;
    e.options.output_flag = true;
    e.lp = smallLp();
    e.solution.col_value = {1.6, 1.2};
    e.solution.row_value = {4.0 + 1e-6, 6.0};     // a primal residual above the tolerance
    e.solution.row_dual = {-0.4, -0.2};
    e.solution.col_dual = {0.0, 1e-6};            // a dual residual above the tolerance
    e.solution.value_valid = e.solution.dual_valid = true;
    LpSolveContext context = e.context();
    correctSolutionResiduals(context);
    EXPECT_DOUBLE_EQ(e.solution.row_value[0], 4.0);
    EXPECT_NEAR(e.solution.col_dual[1], 0.0, 1e-15);
    EXPECT_NE(log.all().find("LP solver residuals: primal = "), std::string::npos);
}

TEST(LpSolve, BasisInverseRowIntoAWorkVector) {
    Tarvos t;
    t.setOptionValue("output_flag", false);
    ASSERT_EQ(t.passModel(boxedLp(8, 6, 9)), HgStatus::kOk);
    ASSERT_EQ(t.run(), HgStatus::kOk);
    HVector row_ep;
    row_ep.setup(6);
    std::vector<double> dense(6);
    for (int r = 0; r < 6; r++) {
        ASSERT_EQ(t.getBasisInverseRow(r, dense.data()), HgStatus::kOk);
        ASSERT_EQ(t.getBasisInverseRowHVector(r, row_ep), HgStatus::kOk);
        for (int i = 0; i < 6; i++) EXPECT_NEAR(row_ep.array[i], dense[i], 1e-12) << r << " " << i;
    }
}

}  // namespace

namespace {

TEST(LpSolve, InnerClockReportAroundASolve) {
    // analysis_level 8 already saved: switching on adds nothing; 0 saved: it adds 8
    for (const int level : {0, 8}) {
        Tarvos reader;
        reader.setOptionValue("output_flag", false);
        ASSERT_EQ(reader.readModel(tarvos_test::dataDir() + "/lp/netlib/bandm.mps"), HgStatus::kOk);
        Engine e;
        e.lp = reader.getLp();
        e.options.analysis_level = level;
        e.ekk.options_ = &e.options;
        e.ekk.reportInnerClocks(-1);
        e.ekk.reportInnerClocks(0);
        EXPECT_EQ(e.options.analysis_level, 8) << level;
        LpSolveContext context = e.context();
        ASSERT_EQ(dispatchLpSolve(context, "timed"), HgStatus::kOk);
        ASSERT_EQ(context.model_status_, HgModelStatus::kOptimal);
        // the switched-on analysis timed the solve's FTRANs (simplex clock 66)
        ASSERT_FALSE(e.ekk.analysis_.simplex_clock_sets.empty());
        const auto& set = e.ekk.analysis_.simplex_clock_sets[0];
        EXPECT_GT(set.timer_pointer_->clock_num_call[set.clock_[66]], 0);
        testing::internal::CaptureStdout();
        e.ekk.reportInnerClocks(1);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(e.options.analysis_level, level);
        // a table is printed only when some clock takes 20% of the time
        if (!out.empty()) { EXPECT_TRUE(contains(out, "SimplexInner-time  TOTAL")) << out; }
        EXPECT_EQ(e.ekk.analysis_.analyse_simplex_clocks, level == 8);
    }
}

}  // namespace

// An interior point is judged beyond the rounding of the sums that make up
// its values: a row's activity beyond the tolerance by no more than four
// units in the last place of its terms' magnitudes, a column dual (its
// reduced cost) beyond it by no more than that of the terms of c - A'y.
// Beyond that an item is infeasible as getKktFailures counts it, whatever
// the size of the terms.
TEST(LpSolve, InteriorPointsAreRecountedBeyondTheRoundingOfTheirTerms) {
    // x0 - x1 + x2 = 1 (x0, x1 free, x2 in [0, 10]) and x2 + 3e4 x3 <= 150001
    // (x3 in [0, 10]), whose dual gives column 3 its reduced cost.
    HgLp lp;
    lp.num_col_ = 4;
    lp.num_row_ = 2;
    lp.col_cost_ = {0, 0, 0, 0};
    lp.col_lower_ = {-kInf, -kInf, 0, 0};
    lp.col_upper_ = {kInf, kInf, 10, 10};
    lp.row_lower_ = {1, -kInf};
    lp.row_upper_ = {1, 150001};
    lp.a_matrix_.format_ = MatrixFormat::kColwise;
    lp.a_matrix_.num_col_ = 4;
    lp.a_matrix_.num_row_ = 2;
    lp.a_matrix_.start_ = {0, 1, 2, 4, 5};
    lp.a_matrix_.index_ = {0, 0, 0, 1, 1};
    lp.a_matrix_.value_ = {1, -1, 1, 1, 3e4};
    const double eps = std::numeric_limits<double>::epsilon();
    struct Case {
        const char* what;
        double big;        // x0 = x1 = big, x2 = 1 - miss
        double miss;       // how far row 0 misses its rhs
        double row_dual1;  // y1, beside the entry 3e4 of column 3 (x3 = 5, between its bounds)
        double col_dual3;  // its reduced cost, c - A'y = -3e4 y1 in exact arithmetic less this
        int primal, dual;
    };
    const double rounding = 4 * eps * 1.5e10;  // terms 7.5e9 twice: 1.33e-5
    const Case cases[] = {
        {"a miss within the rounding", 7.5e9, 0.5 * rounding, 0, 0, 0, 0},
        {"a miss beyond the rounding", 7.5e9, 2 * rounding, 0, 0, 1, 0},
        {"a miss of small terms", 1.0, 1e-6, 0, 0, 1, 0},
        // terms of 4e13 round by 3.6e-2, whatever the tolerance
        {"a miss within the rounding of huge terms", 2e13, 1e-2, 0, 0, 0, 0},
        {"a miss beyond the rounding of huge terms", 2e13, 0.1, 0, 0, 1, 0},
        // terms 1.5e11 round by 1.3e-4: a reduced cost of 3e-6 between the
        // bounds is no dual infeasibility, one of 1e-3 is
        {"a reduced cost within the rounding", 7.5e9, 0, -5e6, 3e-6, 0, 0},
        {"a reduced cost beyond the rounding", 7.5e9, 0, -5e6, 1e-3, 0, 1},
        {"a reduced cost of small terms", 7.5e9, 0, -5.0, 3e-6, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HgSolution solution;
        solution.value_valid = solution.dual_valid = true;
        solution.col_value = {c.big, c.big, 1 - c.miss, 5};
        solution.col_dual = {0, 0, 0, c.col_dual3};
        solution.row_dual = {0, c.row_dual1};
        solution.row_value = {c.big - c.big + (1 - c.miss), 3e4 * 5 + 1 - c.miss};
        HgOptions options;
        HgBasis basis;
        HgInfo info;
        getKktFailures(options, lp, solution, basis, info);
        // getKktFailures holds every item to the tolerances alone
        EXPECT_EQ(info.num_primal_infeasibilities, c.miss > 1e-7 ? 1 : 0);
        EXPECT_EQ(info.num_dual_infeasibilities, c.col_dual3 > 1e-7 ? 1 : 0);
        recountInfeasibilitiesBeyondRounding(lp, solution, 1e-7, 1e-7, info);
        EXPECT_EQ(info.num_primal_infeasibilities, c.primal);
        EXPECT_EQ(info.num_dual_infeasibilities, c.dual);
        EXPECT_EQ(info.primal_solution_status, c.primal ? 1 : 2);
        EXPECT_EQ(info.dual_solution_status, c.dual ? 1 : 2);
    }
}

namespace {
// min -1e5 x0 + 2 x1 + 0.5 x2 - x3 over x0 in [-1e4, -9999], x1 free, x2 = 0,
// x3 >= -3 with
//   2e5 x0 - 7/3 x1 - 1e5 x2 + 2 x3                <= 1
//   -1 <= 500 x0 + 12345.5 x2 + 0.005 x3           <= 999
//   -7.5e9 x0 + 10/7 x1 + x2 - 75000 x3            <= 0.
// Its optimal basis (x1, x3 and the second row's logical) puts x3 near 1e9:
// the first row's terms are 2e9 and the last's 7.5e13, and the basic values
// that four updates of the scaled factorisation leave miss the first row by
// 5e-3 while the basis holds it at its side (2.5e-13 of its terms).
HgLp hugeTermsLp() {
    HgLp lp;
    lp.num_col_ = 4;
    lp.num_row_ = 3;
    lp.col_cost_ = {-100000.0, 2.0, 0.5, -1.0};
    lp.col_lower_ = {-10000.0, -kInf, 0.0, -3.0};
    lp.col_upper_ = {-9999.0, kInf, 0.0, kInf};
    lp.row_lower_ = {-kInf, -1.0, -kInf};
    lp.row_upper_ = {1.0, 999.0, 0.0};
    lp.a_matrix_.num_col_ = 4;
    lp.a_matrix_.num_row_ = 3;
    lp.a_matrix_.start_ = {0, 3, 5, 8, 11};
    lp.a_matrix_.index_ = {0, 1, 2, 0, 2, 0, 1, 2, 0, 1, 2};
    lp.a_matrix_.value_ = {200000.0, 500.0, -7500000000.0, -2.3333333333333335, 1.4285714285714286,
                           -100000.0,  12345.5, 1.0, 2.0, 0.005, -75000.0};
    return lp;
}
}  // namespace

// The optimum is -0.8571486881418472 (the rational simplex of the fuzz route,
// every float at its binary value; glpsol --exact agrees to 2e-7). A solve
// that declared it with the updated basic values gave -0.8531, a feasible
// point off the vertex of its basis by the first row's slack of 5e-3.
TEST(LpSolve, AnOptimumOfHugeTermsIsDeclaredWithValuesThatMeetTheRowsOfItsBasis) {
    constexpr double kExactOptimum = -0.8571486881418472;
    for (const int strategy : {kSimplexStrategyDual, kSimplexStrategyPrimal}) {
        Engine e;
        e.lp = hugeTermsLp();
        e.options.simplex_strategy = strategy;
        LpSolveContext context = e.context();
        ASSERT_EQ(dispatchLpSolve(context, "huge terms"), HgStatus::kOk) << strategy;
        ASSERT_EQ(context.model_status_, HgModelStatus::kOptimal) << strategy;
        EXPECT_NEAR(e.info.objective_function_value, kExactOptimum, 1e-6) << strategy;
        // The point: every bound, and the rows within their rounding (the
        // last row's terms of 7.5e13 round by 1e-2).
        const std::vector<double>& x = e.solution.col_value;
        ASSERT_EQ(x.size(), 4u);
        EXPECT_GE(x[0], -10000.0);
        EXPECT_LE(x[0], -9999.0);
        EXPECT_EQ(x[2], 0.0);
        EXPECT_GE(x[3], -3.0);
        const long double row0 = 200000.0L * x[0] - 2.3333333333333335L * x[1] + 2.0L * x[3];
        const long double row2 = -7500000000.0L * x[0] + 1.4285714285714286L * x[1] - 75000.0L * x[3];
        EXPECT_LE(static_cast<double>(row0), 1.0 + 1e-6) << strategy;
        EXPECT_LE(static_cast<double>(row2), 0.05) << strategy;
        // the objective recomputed from the point, not the solver's own figure
        const long double objective = -100000.0L * x[0] + 2.0L * x[1] - x[3];
        EXPECT_NEAR(static_cast<double>(objective), kExactOptimum, 1e-6) << strategy;
    }
}

namespace {
// max -0.0029999 x0 - 3 x1 + 7/3 x2 - 3 x3 + 2 x4 - 3 x5 - x6 + 2 x7 with
//   0 <= -0.003 x0 + 12345.5 x1 - 3 x3 - 75000 x4 + 30000 x5 + 10/7 x7 <= 7/3
//   -75 x0 + 30000 x1 - 75000 x3 - 25000 x4 + 12345.5 x5 = 100
//   -7.5e6 x0 + 3e9 x1 - 7.5e9 x3 - 2.5e9 x4 + 1.23455e9 x5 <= 1e7
//   -10000 x0 + 100000 x6 = 0.001
// The third row is the second times 1e5: at the optimum both are at their
// sides, and beside terms of 3e9 no point of doubles meets the third closer
// than 2.4e-7, beyond the feasibility tolerance though within the rounding
// of its terms.
HgLp parallelHugeRowsLp() {
    HgLp lp;
    lp.num_col_ = 8;
    lp.num_row_ = 4;
    lp.sense_ = ObjSense::kMaximize;
    lp.col_cost_ = {-0.0029999000000000002, -3.0, 2.3333333333333335, -3.0, 2.0, -3.0, -1.0, 2.0};
    lp.col_lower_ = {0.0, -100000.0, -kInf, 0.0, -kInf, -2.0, 0.0, 0.0};
    lp.col_upper_ = {kInf, kInf, 2.0, 2.3333333333333335, -0.002, 99998.0, 0.001, 0.0};
    lp.row_lower_ = {0.0, 100.0, -kInf, 0.001};
    lp.row_upper_ = {2.3333333333333335, 100.0, 10000000.0, 0.001};
    lp.a_matrix_.num_col_ = 8;
    lp.a_matrix_.num_row_ = 4;
    lp.a_matrix_.start_ = {0, 4, 7, 7, 10, 13, 16, 17, 18};
    lp.a_matrix_.index_ = {0, 1, 2, 3, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 3, 0};
    lp.a_matrix_.value_ = {-0.003,   -75.0,     -7500000.0, -10000.0,      12345.5,  30000.0,
                           3e9,      -3.0,      -75000.0,   -7500000000.0, -75000.0, -25000.0,
                           -2.5e9,   30000.0,   12345.5,    1234550000.0,  100000.0, 1.4285714285714286};
    return lp;
}
}  // namespace

// The optimum is 8.572351236955 (the rational simplex of the fuzz route).
// The simplex ends undecided with the third row's basic logical 2.4e-7 past
// its side: a point that meets every row within the rounding of its terms,
// with duals that meet their signs, is that optimum (it was Unknown).
TEST(LpSolve, AnUndecidedEndWhoseRowsMissOnlyByTheRoundingOfTheirTermsIsOptimal) {
    constexpr double kExactOptimum = 8.572351236955;
    Engine e;
    e.lp = parallelHugeRowsLp();
    LpSolveContext context = e.context();
    ASSERT_EQ(dispatchLpSolve(context, "parallel huge rows"), HgStatus::kOk);
    ASSERT_EQ(context.model_status_, HgModelStatus::kOptimal);
    EXPECT_NEAR(e.info.objective_function_value, kExactOptimum, 1e-9);
    const HgLp lp = parallelHugeRowsLp();
    const std::vector<double>& x = e.solution.col_value;
    ASSERT_EQ(x.size(), 8u);
    long double objective = 0;
    std::vector<long double> activity(4, 0), magnitude(4, 0);
    for (int j = 0; j < 8; j++) {
        EXPECT_GE(x[j], lp.col_lower_[j] - 1e-7) << j;
        EXPECT_LE(x[j], lp.col_upper_[j] + 1e-7) << j;
        objective += static_cast<long double>(lp.col_cost_[j]) * x[j];
        for (int el = lp.a_matrix_.start_[j]; el < lp.a_matrix_.start_[j + 1]; el++) {
            const long double term = static_cast<long double>(lp.a_matrix_.value_[el]) * x[j];
            activity[lp.a_matrix_.index_[el]] += term;
            magnitude[lp.a_matrix_.index_[el]] += std::fabs(term);
        }
    }
    EXPECT_NEAR(static_cast<double>(objective), kExactOptimum, 1e-9);
    for (int i = 0; i < 4; i++) {
        // the tolerance and 4 units in the last place of the terms' magnitudes
        const double allowed = 1e-7 + 4 * 2.220446049250313e-16 * static_cast<double>(magnitude[i]);
        EXPECT_GE(static_cast<double>(activity[i]), lp.row_lower_[i] - allowed) << i;
        EXPECT_LE(static_cast<double>(activity[i]), lp.row_upper_[i] + allowed) << i;
    }
}
