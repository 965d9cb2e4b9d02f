// Simplex solves through the solver object beyond the optima: infeasibility
// with its Farkas certificate, unboundedness with its primal ray, warm starts
// after model changes, limits, reproducibility, parallel variants, the dual LP
// and the numerical failure paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "tarvos/api/tarvos.h"
#include "tarvos/base/hg_scheduler.h"
#include "tarvos/simplex/dual_simplex.h"
#include "tests/tarvos_simplex/lp_check_support.h"

namespace {

using lp_check::kInf;

using lp_check::kInfeasibleLps;
using lp_check::quiet;

HgLp columnwiseLp(int num_col, int num_row, std::vector<double> cost, std::vector<double> col_lower,
                  std::vector<double> col_upper, std::vector<double> row_lower, std::vector<double> row_upper,
                  std::vector<int> start, std::vector<int> index, std::vector<double> value,
                  ObjSense sense = ObjSense::kMinimize) {
    HgLp lp;
    lp.num_col_ = num_col;
    lp.num_row_ = num_row;
    lp.col_cost_ = cost;
    lp.col_lower_ = col_lower;
    lp.col_upper_ = col_upper;
    lp.row_lower_ = row_lower;
    lp.row_upper_ = row_upper;
    lp.a_matrix_.format_ = MatrixFormat::kColwise;
    lp.a_matrix_.num_col_ = num_col;
    lp.a_matrix_.num_row_ = num_row;
    lp.a_matrix_.start_ = start;
    lp.a_matrix_.index_ = index;
    lp.a_matrix_.value_ = value;
    lp.sense_ = sense;
    return lp;
}

TEST(SimplexSolve, InfeasibleLpsGiveAFarkasCertificate) {
    for (const int strategy : {1}) {
        for (const std::string& name : kInfeasibleLps) {
            SCOPED_TRACE(name + " strategy " + std::to_string(strategy));
            Tarvos tarvos;
            ASSERT_TRUE(lp_check::runInfeasibleLp(tarvos, name, strategy));
            ASSERT_EQ(tarvos.getModelStatus(), HgModelStatus::kInfeasible);
            bool has_ray = false;
            std::vector<double> ray(tarvos.getNumRow());
            ASSERT_EQ(tarvos.getDualRay(has_ray, ray.data()), HgStatus::kOk);
            ASSERT_TRUE(has_ray);
            EXPECT_TRUE(lp_check::farkasCertificate(tarvos.getLp(), ray));
        }
    }
}


TEST(SimplexSolve, InfeasibleLpsWithThePrimalSimplex) {
    for (const int strategy : {4}) {
        for (const std::string& name : kInfeasibleLps) {
            SCOPED_TRACE(name + " strategy " + std::to_string(strategy));
            Tarvos tarvos;
            ASSERT_TRUE(lp_check::runInfeasibleLp(tarvos, name, strategy));
            EXPECT_EQ(tarvos.getModelStatus(), HgModelStatus::kInfeasible);
        }
    }
}

// Small unbounded LPs: a free direction, a ray through a row, a maximisation.

TEST(SimplexSolve, UnboundedLpsGiveAPrimalRay) {
    std::vector<HgLp> lps;
    // min -x0 - x1, x0 - x1 <= 1, x >= 0.
    lps.push_back(columnwiseLp(2, 1, {-1, -1}, {0, 0}, {kInf, kInf}, {-kInf}, {1}, {0, 1, 2}, {0, 0}, {1, -1}));
    // min x0 - 2 x1, x0 + x1 >= 2, x0 - x1 >= -3, x0 free, x1 >= 0.
    lps.push_back(columnwiseLp(2, 2, {1, -2}, {-kInf, 0}, {kInf, kInf}, {2, -3}, {kInf, kInf}, {0, 2, 4},
                               {0, 1, 0, 1}, {1, 1, 1, -1}));
    // max x0 + x1 + x2, x0 + x1 <= 4, x2 - x0 >= 0, x in [0, inf).
    lps.push_back(columnwiseLp(3, 2, {1, 1, 1}, {0, 0, 0}, {kInf, kInf, kInf}, {-kInf, 0}, {4, kInf},
                               {0, 2, 3, 4}, {0, 1, 0, 1}, {1, -1, 1, 1}, ObjSense::kMaximize));
    for (const int strategy : {1, 4}) {
        for (size_t k = 0; k < lps.size(); k++) {
            SCOPED_TRACE("LP " + std::to_string(k) + " strategy " + std::to_string(strategy));
            Tarvos tarvos;
            quiet(tarvos);
            tarvos.setOptionValue("simplex_strategy", strategy);
            ASSERT_EQ(tarvos.passModel(lps[k]), HgStatus::kOk);
            tarvos.run();
            ASSERT_EQ(tarvos.getModelStatus(), HgModelStatus::kUnbounded);
            bool has_ray = false;
            std::vector<double> ray(tarvos.getNumCol());
            ASSERT_EQ(tarvos.getPrimalRay(has_ray, ray.data()), HgStatus::kOk);
            ASSERT_TRUE(has_ray);
            EXPECT_TRUE(lp_check::primalRay(tarvos.getLp(), ray));
        }
    }
}

// A cold solve of the object's current model in a fresh object.
double coldOptimum(const Tarvos& tarvos, int* iterations) {
    Tarvos cold;
    quiet(cold);
    cold.passModel(tarvos.getLp());
    cold.run();
    EXPECT_EQ(cold.getModelStatus(), HgModelStatus::kOptimal);
    *iterations = cold.getInfo().simplex_iteration_count;
    return cold.getInfo().objective_function_value;
}

TEST(SimplexSolve, WarmStartsAfterModelChangesTakeFewerIterations) {
    for (const char* name : {"sc205", "scagr7", "stocfor1", "bandm"}) {
        SCOPED_TRACE(name);
        Tarvos tarvos;
        quiet(tarvos);
        ASSERT_EQ(tarvos.readModel(lp_check::dataDir() + "/lp/netlib/" + name + ".mps"), HgStatus::kOk);
        ASSERT_EQ(tarvos.run(), HgStatus::kOk);
        ASSERT_EQ(tarvos.getModelStatus(), HgModelStatus::kOptimal);
        const HgLp& lp = tarvos.getLp();
        // A cost change of a column with a nonzero cost.
        int col = 0;
        while (col < lp.num_col_ && lp.col_cost_[col] == 0) col++;
        ASSERT_LT(col, lp.num_col_);
        struct Change {
            const char* what;
            std::function<void(Tarvos&)> apply;
        };
        const double cost = lp.col_cost_[col];
        int row = 0;
        while (row < lp.num_row_ && !(std::isfinite(lp.row_upper_[row]) && lp.row_upper_[row] != 0)) row++;
        const std::vector<Change> changes = {
            {"cost", [&](Tarvos& t) { t.changeColCost(col, 1.5 * cost); }},
            {"bound", [&](Tarvos& t) {
                 const double x = t.getSolution().col_value[col];
                 t.changeColBounds(col, t.getLp().col_lower_[col], x > 0 ? 0.5 * x : t.getLp().col_upper_[col]);
             }},
            {"row", [&](Tarvos& t) {
                 if (row < t.getLp().num_row_)
                     t.changeRowBounds(row, t.getLp().row_lower_[row], 0.9 * t.getLp().row_upper_[row]);
             }},
        };
        for (const Change& change : changes) {
            SCOPED_TRACE(change.what);
            change.apply(tarvos);
            ASSERT_EQ(tarvos.run(), HgStatus::kOk);
            if (tarvos.getModelStatus() != HgModelStatus::kOptimal) continue;  // a change may cut the LP off
            const int warm = tarvos.getInfo().simplex_iteration_count;
            int cold_iterations = 0;
            const double cold = coldOptimum(tarvos, &cold_iterations);
            EXPECT_NEAR(tarvos.getInfo().objective_function_value, cold, 1e-7 * (1 + std::fabs(cold)));
            EXPECT_LT(warm, cold_iterations);
            EXPECT_LT(lp_check::kktViolation(tarvos.getLp(), tarvos.getSolution()), 1e-6);
        }
    }
}

TEST(SimplexSolve, EdgeWeightStrategyChangedBetweenSolves) {
    // Steepest-edge weights are kept from the first solve; the re-solves price by
    // Devex and then Dantzig from them.
    Tarvos tarvos;
    quiet(tarvos);
    ASSERT_EQ(tarvos.readModel(lp_check::dataDir() + "/lp/netlib/share2b.mps"), HgStatus::kOk);
    ASSERT_EQ(tarvos.run(), HgStatus::kOk);
    int strategy_count = 0;
    for (const int strategy : {1, 0}) {
        SCOPED_TRACE(strategy);
        tarvos.setOptionValue("simplex_dual_edge_weight_strategy", strategy);
        const HgLp& lp = tarvos.getLp();
        for (int j = 0; j < lp.num_col_; j += 7) tarvos.changeColCost(j, lp.col_cost_[j] * 1.1 + 0.01 * ++strategy_count);
        ASSERT_EQ(tarvos.run(), HgStatus::kOk);
        ASSERT_EQ(tarvos.getModelStatus(), HgModelStatus::kOptimal);
        EXPECT_LT(lp_check::kktViolation(tarvos.getLp(), tarvos.getSolution()), 1e-6);
    }
}

TEST(SimplexSolve, LimitsGiveTheirStatusAndALaterSolveGoesOn) {
    for (const int strategy : {1, 4}) {
        SCOPED_TRACE(strategy);
        Tarvos tarvos;
        quiet(tarvos);
        tarvos.setOptionValue("simplex_strategy", strategy);
        ASSERT_EQ(tarvos.readModel(lp_check::dataDir() + "/lp/netlib/bandm.mps"), HgStatus::kOk);
        tarvos.setOptionValue("simplex_iteration_limit", 50);
        EXPECT_EQ(tarvos.run(), HgStatus::kWarning);
        EXPECT_EQ(tarvos.getModelStatus(), HgModelStatus::kIterationLimit);
        const int first = tarvos.getInfo().simplex_iteration_count;
        EXPECT_GE(first, 50);
        EXPECT_LE(first, 52);
        tarvos.setOptionValue("simplex_iteration_limit", 2147483647);
        EXPECT_EQ(tarvos.run(), HgStatus::kOk);
        EXPECT_EQ(tarvos.getModelStatus(), HgModelStatus::kOptimal);
        EXPECT_NEAR(tarvos.getInfo().objective_function_value, -158.6280185, 1e-6);
        if (strategy == 1) {
            // The second solve went on from the kept basis rather than starting again.
            int cold_iterations = 0;
            coldOptimum(tarvos, &cold_iterations);
            EXPECT_LT(tarvos.getInfo().simplex_iteration_count, cold_iterations);
        }

        tarvos.clearSolver();
        tarvos.setOptionValue("time_limit", 0.0);
        tarvos.run();
        EXPECT_EQ(tarvos.getModelStatus(), HgModelStatus::kTimeLimit);
        tarvos.setOptionValue("time_limit", kInf);
        tarvos.run();
        EXPECT_EQ(tarvos.getModelStatus(), HgModelStatus::kOptimal);
    }
}

TEST(SimplexSolve, AFixedRandomSeedGivesTheSameIterationsTwice) {
    for (const int strategy : {1, 4}) {
        for (const int seed : {0, 7}) {
            int iterations[2];
            for (int run = 0; run < 2; run++) {
                Tarvos tarvos;
                quiet(tarvos);
                tarvos.setOptionValue("simplex_strategy", strategy);
                tarvos.setOptionValue("random_seed", seed);
                ASSERT_EQ(tarvos.readModel(lp_check::dataDir() + "/lp/netlib/scorpion.mps"), HgStatus::kOk);
                tarvos.run();
                ASSERT_EQ(tarvos.getModelStatus(), HgModelStatus::kOptimal);
                iterations[run] = tarvos.getInfo().simplex_iteration_count;
            }
            EXPECT_EQ(iterations[0], iterations[1]) << "strategy " << strategy << " seed " << seed;
        }
    }
}


TEST(SimplexSolve, DualLpOfBoxedColumnsAndRowsSolvesThePrimal) {
    // 2 columns (one boxed), 20 rows of which 3 boxed: the dual has 24 columns.
    std::vector<double> row_lower(20), row_upper(20);
    std::vector<int> start{0}, index;
    std::vector<double> value;
    for (int j = 0; j < 2; j++) {
        for (int i = 0; i < 20; i++) {
            index.push_back(i);
            value.push_back(1.0 + ((i + 3 * j) % 7));
        }
        start.push_back(static_cast<int>(index.size()));
    }
    for (int i = 0; i < 20; i++) {
        row_lower[i] = 1 + i % 3;
        row_upper[i] = i < 3 ? 40 + i : kInf;
    }
    const HgLp lp = columnwiseLp(2, 20, {3, 2}, {0, 0}, {10, kInf}, row_lower, row_upper, start, index, value);
    double objective[2];
    for (const int dualize : {-1, 1}) {
        Tarvos tarvos;
        quiet(tarvos);
        tarvos.setOptionValue("simplex_dualize_strategy", dualize);
        ASSERT_EQ(tarvos.passModel(lp), HgStatus::kOk);
        ASSERT_EQ(tarvos.run(), HgStatus::kOk);
        ASSERT_EQ(tarvos.getModelStatus(), HgModelStatus::kOptimal);
        EXPECT_LT(lp_check::kktViolation(tarvos.getLp(), tarvos.getSolution()), 1e-7);
        objective[dualize > 0] = tarvos.getInfo().objective_function_value;
    }
    EXPECT_NEAR(objective[0], objective[1], 1e-9 * (1 + std::fabs(objective[0])));
}

TEST(SimplexSolve, SmallPivotRemovalThatEmptiesTheRowIsAColumnChoiceFailure) {
    // min x0 with 2 <= x0 + x1 <= 10, x0 in [3, 4], x1 in [0, 1], from the basis
    // x0 basic, x1 at its upper bound and the row at its lower bound: x0 = 1
    // leaves, and both entries of its row are candidates. With every pivot
    // counted as small, removing them empties the packed row and no variable can
    // enter: the dual simplex ends in a failed column choice instead of pivoting
    // on -1, and the primal simplex settles the LP from the basis.
    const HgLp lp = columnwiseLp(2, 1, {1, 0}, {3, 0}, {4, 1}, {2}, {10}, {0, 1, 2}, {0, 0}, {1, 1});
    HgBasis basis;
    basis.valid = true;
    basis.col_status = {HgBasisStatus::kBasic, HgBasisStatus::kUpper};
    basis.row_status = {HgBasisStatus::kLower};
    for (const double growth_tolerance : {1e-9, 10.0}) {
        SCOPED_TRACE(growth_tolerance);
        const std::string log_path = ::testing::TempDir() + "column_choice_failure_" +
                                     std::to_string(static_cast<int>(growth_tolerance)) + ".log";
        std::remove(log_path.c_str());
        {
            Tarvos tarvos;
            quiet(tarvos);
            tarvos.setOptionValue("log_to_console", false);
            tarvos.setOptionValue("output_flag", true);
            tarvos.setOptionValue("log_file", log_path);
            tarvos.setOptionValue("simplex_strategy", 1);
            tarvos.setOptionValue("dual_simplex_pivot_growth_tolerance", growth_tolerance);
            tarvos.setOptionValue("simplex_price_strategy", 1);  // row-wise PRICE: basic columns are not packed
            ASSERT_EQ(tarvos.passModel(lp), HgStatus::kOk);
            ASSERT_EQ(tarvos.setBasis(basis), HgStatus::kOk);
            EXPECT_EQ(tarvos.run(), HgStatus::kOk);
            ASSERT_EQ(tarvos.getModelStatus(), HgModelStatus::kOptimal);
            EXPECT_NEAR(tarvos.getInfo().objective_function_value, 3, 1e-9);
        }
        std::ifstream file(log_path);
        const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const bool failed_choice = log.find("Dual simplex ratio test failed") != std::string::npos;
        EXPECT_EQ(failed_choice, growth_tolerance > 1) << log;
        const bool primal = log.find("Prim Phase") != std::string::npos;  // the iterations by phase
        EXPECT_EQ(primal, growth_tolerance > 1) << log;
        std::remove(log_path.c_str());
    }
}

TEST(SimplexSolve, ExcessivePrimalValuesEndTheSolveInEveryDualVariant) {
    // min x with 1e-8 x >= 1e18 and x >= -1, unscaled: the first dual pivot
    // moves the basic value of the second row to -1e26, beyond what the dual
    // simplex goes on with, in the serial iteration as in the PAMI major update.
    const HgLp lp = columnwiseLp(1, 2, {1}, {0}, {kInf}, {1e18, -1}, {kInf, kInf}, {0, 2}, {0, 1}, {1e-8, 1});
    for (const int strategy : {1, 2, 3}) {
        SCOPED_TRACE(strategy);
        Tarvos tarvos;
        quiet(tarvos);
        tarvos.setOptionValue("simplex_strategy", strategy);
        tarvos.setOptionValue("simplex_scale_strategy", 0);
        ASSERT_EQ(tarvos.passModel(lp), HgStatus::kOk);
        tarvos.run();
        EXPECT_EQ(tarvos.getModelStatus(), HgModelStatus::kSolveError);
    }
}

TEST(SimplexSolve, AnInfeasibilityProofMustHoldForLargeColumnValues) {
    // A badly scaled LP with an optimum near 1.1e18 (glpsol --exact): the
    // multipliers the solve of the scaled LP finds leave residuals below the
    // matrix tolerance that large values close, so the unscaled LP is not
    // proved infeasible.
    const HgLp lp = columnwiseLp(14, 8, {1.0, -3.0, 2.0, -2.0, -5.0, -3.0, -1.0, 3.0, -3.0, 3.0, -3.0, -2.0, 1.0, -2.0}, {2.0, -1.0, -2.0, -kInf, -kInf, -kInf, -2.0, -1.0, -2.0, -kInf, -kInf, -kInf, 2.0, 2.0}, {kInf, kInf, -2.0, 1.0, kInf, kInf, kInf, kInf, kInf, kInf, -1.0, -1.0, kInf, 2.0}, {-kInf, -4.0, -3.0, -kInf, -6.0, -5.0, -9.0, 7.0}, {2.0, -4.0, -3.0, 3.0, -6.0, 0.0, -4.0, kInf}, {0, 3, 10, 14, 17, 20, 22, 26, 31, 33, 36, 38, 41, 42, 44}, {4, 5, 7, 0, 1, 3, 4, 5, 6, 7, 0, 2, 3, 7, 2, 5, 7, 0, 2, 6, 1, 7, 0, 1, 4, 6, 2, 3, 4, 6, 7, 1, 2, 1, 3, 5, 2, 6, 0, 2, 7, 3, 1, 6}, {-100000.0, 0.001, -0.1, 5.0, -100000.0, 0.001, 0.001, 0.001, 2.3333333333333335, -100000.0, 5.95, 1.0, 100000.0, 0.001, -3.22, 100000.0, -8.0, 2.3333333333333335, 100000.0, -5.0, -100000.0, -5.0, 8.0, -100000.0, -5.3, -6.0, 1.0, -2.06, -100000.0, 2.3333333333333335, 2.3333333333333335, 0.001, -100000.0, 3.0, 8.55, 4.0, 2.3333333333333335, 3.74, -6.42, 2.27, -2.66, -2.31, 2.3333333333333335, 2.3333333333333335}, ObjSense::kMinimize);
    Tarvos tarvos;
    quiet(tarvos);
    tarvos.setOptionValue("presolve", "false");
    ASSERT_EQ(tarvos.passModel(lp), HgStatus::kOk);
    tarvos.run();
    const HgModelStatus model_status = tarvos.getModelStatus();
    EXPECT_TRUE(model_status == HgModelStatus::kOptimal || model_status == HgModelStatus::kUnknown)
        << tarvos.modelStatusToString(model_status);
    if (model_status == HgModelStatus::kOptimal) {
        EXPECT_NEAR(tarvos.getInfo().objective_function_value, 1.114756618e18, 1e12);
    }
}

TEST(SimplexSolve, AFailedSolveLeavesAStatusThatSaysSo) {
    // A badly scaled infeasible LP on which the primal simplex, called after
    // the dual phase 1 found the LP dual infeasible, may fail: whatever the
    // simplex makes of it, the run ends with a status, never "Not Set".
    const HgLp lp = columnwiseLp(10, 11, {4.0, 1.0, 0.0, -1.0, 5.0, 4.0, -4.0, 2.0, -2.0, -1.0}, {-kInf, 2.0, 2.0, 2.0, 1.0, -kInf, -1.0, -2.0, 1.0, -1.0}, {4.0, kInf, kInf, kInf, kInf, kInf, kInf, kInf, 3.0, -1.0}, {-kInf, -2.0, 1.0, 4.0, -2.0, 9.0, 2.0, 4.0, -5.0, -4.0, -2.0}, {-2.0, kInf, 5.0, kInf, -2.0, kInf, 11.0, kInf, -5.0, -2.0, kInf}, {0, 3, 5, 9, 13, 15, 18, 20, 26, 28, 31}, {5, 7, 8, 6, 9, 1, 4, 7, 8, 1, 4, 7, 8, 2, 8, 7, 8, 9, 4, 6, 2, 4, 5, 6, 7, 10, 1, 9, 4, 5, 10}, {-100000.0, -7.96, 0.001, 8.0, -2.0, 100000.0, 0.001, 7.46, 8.98, 6.4, -0.7, 100000.0, -1.63, 5.0, 0.001, 9.0, 3.0, 2.3333333333333335, -8.02, 4.0, 7.39, 100000.0, -2.0, -8.66, 2.3333333333333335, -3.64, 100000.0, 9.05, -100000.0, 7.0, 9.0}, ObjSense::kMinimize);
    Tarvos tarvos;
    quiet(tarvos);
    tarvos.setOptionValue("presolve", "false");
    ASSERT_EQ(tarvos.passModel(lp), HgStatus::kOk);
    const HgStatus status = tarvos.run();
    const HgModelStatus model_status = tarvos.getModelStatus();
    EXPECT_TRUE(model_status == HgModelStatus::kInfeasible || model_status == HgModelStatus::kSolveError ||
                model_status == HgModelStatus::kUnknown)
        << tarvos.modelStatusToString(model_status);
    if (model_status == HgModelStatus::kSolveError) {
        EXPECT_EQ(status, HgStatus::kError);
    }
}

TEST(SimplexSolve, PhaseOneProofThatFarAwayValuesCloseIsNoProof) {
    // Badly scaled LPs (entries 1e-3 to 1e5) that are unbounded: feasible
    // points exist only with column values near 1e11. The phase-1
    // multipliers leave residuals below the matrix tolerance on unbounded
    // columns, small enough to look like rounding but large enough to close
    // the infeasibility gap at such values: they prove nothing.
    const std::vector<HgLp> lps = {
        columnwiseLp(14, 10, {-4.0, 0.0, 1.0, -1.0, 4.0, -1.0, -5.0, -4.0, 3.0, 3.0, 2.0, 5.0, 1.0, -4.0}, {-2.0, 2.0, -kInf, 2.0, -kInf, -kInf, -1.0, 1.0, -kInf, -kInf, 1.0, -3.0, 2.0, 0.0}, {kInf, 5.0, kInf, kInf, 4.0, 2.0, kInf, kInf, kInf, 4.0, kInf, -1.0, kInf, kInf}, {-3.0, -7.0, 8.0, 2.0, 5.0, -9.0, 4.0, -kInf, -9.0, 4.0}, {6.0, -7.0, 9.0, 10.0, kInf, kInf, kInf, -8.0, kInf, kInf}, {0, 2, 5, 8, 9, 11, 16, 19, 24, 29, 33, 38, 39, 40, 43}, {2, 6, 5, 8, 9, 6, 7, 9, 9, 5, 7, 0, 2, 4, 5, 7, 1, 3, 4, 0, 1, 3, 4, 5, 0, 1, 4, 6, 9, 2, 7, 8, 9, 0, 1, 2, 4, 9, 4, 8, 2, 3, 5}, {1.46, -7.0, 0.001, -7.0, -2.68, -1.0, -100000.0, 0.001, 2.3333333333333335, -100000.0, 2.3333333333333335, -7.0, 7.91, 3.0, 1.36, 2.3333333333333335, 100000.0, -100000.0, 100000.0, -100000.0, -100000.0, -4.72, -3.08, -1.49, -2.0, 3.0, 5.0, -5.0, 0.001, 100000.0, -5.14, -6.91, -9.0, -100000.0, 0.001, -2.23, 2.44, 9.48, 1.0, -5.75, -5.0, 2.3333333333333335, 100000.0}, ObjSense::kMinimize),
        columnwiseLp(12, 9, {5.0, -4.0, 2.0, -4.0, -5.0, 1.0, -4.0, 0.0, 3.0, 4.0, -3.0, 2.0}, {-2.0, -2.0, -kInf, 2.0, 2.0, -2.0, -kInf, 2.0, 4.0, 2.0, -1.0, -1.0}, {kInf, 3.0, kInf, kInf, kInf, kInf, kInf, 2.0, 4.0, kInf, kInf, -1.0}, {-8.0, -4.0, -2.0, -7.0, 1.0, 8.0, 2.0, -kInf, 7.0}, {kInf, -4.0, -2.0, -1.0, 10.0, kInf, kInf, 6.0, kInf}, {0, 3, 6, 9, 10, 17, 19, 22, 28, 30, 32, 35, 40}, {0, 1, 5, 2, 4, 8, 1, 2, 3, 3, 0, 1, 2, 3, 4, 6, 7, 3, 8, 4, 5, 7, 0, 1, 2, 3, 5, 8, 6, 7, 7, 8, 2, 6, 8, 3, 4, 5, 7, 8}, {4.43, 1.0, 100000.0, 1.0, -1.0, 2.3333333333333335, 4.51, -1.14, -2.9, 6.0, -9.0, 0.001, 100000.0, -1.0, 0.001, 0.001, -3.63, -1.41, 0.21, 100000.0, 3.0, -100000.0, -2.29, 100000.0, -2.78, 100000.0, 2.85, -9.43, -4.4, -2.0, 1.0, 8.27, -6.99, 2.3333333333333335, -100000.0, 2.3333333333333335, 100000.0, 3.0, -3.63, 8.59}, ObjSense::kMaximize)};
    for (size_t k = 0; k < lps.size(); k++) {
        SCOPED_TRACE(k);
        Tarvos tarvos;
        quiet(tarvos);
        tarvos.setOptionValue("presolve", "false");
        ASSERT_EQ(tarvos.passModel(lps[k]), HgStatus::kOk);
        tarvos.run();
        EXPECT_EQ(tarvos.getModelStatus(), HgModelStatus::kUnbounded);
    }
}

}  // namespace

TEST(SimplexSolve, ParallelDualLoopsHandOverOnlyChunksWorthTheHandOver) {
    // (items, estimated work of the whole loop, smallest grain allowed)
    struct Case {
        int n;
        double work;
        int min_grain;
    };
    const Case cases[] = {
        {3, 0.5 * kMinParallelChunkWork, 1},  // the whole loop is cheaper than one hand-over: serial
        {8, 7.9 * kMinParallelChunkWork, 1},  // chunks of at least two items
        {8, 64 * kMinParallelChunkWork, 1},   // every item pays: grain 1
        {4000, 4000, 100},                    // a cheap row loop: serial
        {200000, 400000, 100},                // a long row loop: chunks bigger than the smallest grain
        {1000000, 1e9, 100},                  // however expensive, never below the smallest grain
        {1, 1e9, 1},
        {0, 0, 1},
        {5, 0, 1},                            // nothing known about the work: serial
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.n << " items, work " << c.work);
        const int grain = parallelGrain(c.n, c.work, c.min_grain);
        EXPECT_GE(grain, c.min_grain);
        if (c.n <= 1 || c.work < kMinParallelChunkWork) { EXPECT_GE(grain, c.n); }
        if (grain < c.n) {
            // Every chunk the loop hands over carries enough work ...
            EXPECT_GE(grain * c.work / c.n, kMinParallelChunkWork * (1 - 1e-12));
            // ... and no chunk is bigger than needed for that, above the smallest grain.
            if (grain > c.min_grain) { EXPECT_LT((grain - 1) * c.work / c.n, kMinParallelChunkWork); }
        }
    }
    EXPECT_EQ(parallelGrain(8, 64 * kMinParallelChunkWork, 1), 1);
    EXPECT_EQ(parallelGrain(200000, 400000, 100), 2048);  // 2 per row: 2048 rows make a chunk
}

namespace {

// min c x, A x >= b, x >= 0 with positive random A, b, c: feasible and
// bounded; 10% of A's entries set, so that the solves are dense.
HgLp randomCoveringLp(int num_row, int num_col, unsigned seed) {
    HgLp lp;
    lp.num_col_ = num_col;
    lp.num_row_ = num_row;
    lp.a_matrix_.format_ = MatrixFormat::kColwise;
    lp.a_matrix_.num_col_ = num_col;
    lp.a_matrix_.num_row_ = num_row;
    lp.a_matrix_.start_.push_back(0);
    std::uint64_t state = seed * 2654435761u + 1;
    auto draw = [&state]() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<int>(state % 1000);
    };
    for (int j = 0; j < num_col; j++) {
        lp.col_cost_.push_back(1 + draw() % 50);
        lp.col_lower_.push_back(0);
        lp.col_upper_.push_back(kInf);
        for (int i = 0; i < num_row; i++) {
            if (draw() >= 100 && i != j % num_row) continue;
            lp.a_matrix_.index_.push_back(i);
            lp.a_matrix_.value_.push_back(1 + draw() % 9);
        }
        lp.a_matrix_.start_.push_back(static_cast<int>(lp.a_matrix_.index_.size()));
    }
    for (int i = 0; i < num_row; i++) {
        lp.row_lower_.push_back(10 + draw() % 90);
        lp.row_upper_.push_back(kInf);
    }
    return lp;
}

}  // namespace

TEST(SimplexSolve, ParallelDualVariantsRunWorkOnOtherThreadsWhereItPays) {
    // Each case on a thread of its own, so that its scheduler has the
    // workers asked for. On an LP with dense solves some work must run on
    // the other workers; a waiting worker takes back tasks that sleeping
    // workers have not started, so on a busy machine one solve may run
    // entirely on the calling thread: up to 20 solves until one shows work
    // run elsewhere. On a tiny LP no solve is worth a hand-over, neither the
    // solves beside the FTRAN of SIP nor the BTRANs of PAMI's chosen rows and
    // the FTRANs of its major update: nothing runs elsewhere in 10 solves.
    struct Case {
        const char* lp;
        int strategy;
        int threads;
        bool work_elsewhere;
    };
    const Case cases[] = {
        {"dense", 2, 2, true}, {"dense", 2, 4, true}, {"dense", 3, 2, true}, {"dense", 3, 4, true},
        {"afiro", 2, 2, false}, {"afiro", 2, 4, false}, {"afiro", 3, 2, false}, {"afiro", 3, 4, false},
    };
    const HgLp dense = randomCoveringLp(250, 500, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lp << " strategy " << c.strategy << " threads " << c.threads);
        std::uint64_t ran_elsewhere = 0;
        int solves = 0;
        double worst_kkt = 0;
        bool all_optimal = true;
        std::thread runner([&]() {
            HgTaskScheduler::initScheduler(c.threads);
            const int max_solves = c.work_elsewhere ? 20 : 10;
            for (; solves < max_solves && (!c.work_elsewhere || ran_elsewhere == 0); ++solves) {
                Tarvos tarvos;
                quiet(tarvos);
                tarvos.setOptionValue("presolve", std::string("false"));
                tarvos.setOptionValue("simplex_strategy", c.strategy);
                tarvos.setOptionValue("threads", c.threads);
                tarvos.setOptionValue("simplex_max_concurrency", c.threads);
                const HgStatus read = std::string(c.lp) == "dense"
                                          ? tarvos.passModel(dense)
                                          : tarvos.readModel(lp_check::dataDir() + "/lp/netlib/" + c.lp + ".mps");
                if (read != HgStatus::kOk) {
                    all_optimal = false;
                    break;
                }
                const std::uint64_t before = HgTaskScheduler::tasksRunByOtherWorkers();
                tarvos.run();
                ran_elsewhere += HgTaskScheduler::tasksRunByOtherWorkers() - before;
                all_optimal = all_optimal && tarvos.getModelStatus() == HgModelStatus::kOptimal;
                worst_kkt = std::max(worst_kkt, lp_check::kktViolation(tarvos.getLp(), tarvos.getSolution()));
            }
            resetGlobalScheduler(true);
        });
        runner.join();
        EXPECT_TRUE(all_optimal);
        EXPECT_LT(worst_kkt, 1e-6);
        if (c.work_elsewhere)
            EXPECT_GT(ran_elsewhere, 0u) << "after " << solves << " solves";
        else
            EXPECT_EQ(ran_elsewhere, 0u) << "in " << solves << " solves";
    }
}
