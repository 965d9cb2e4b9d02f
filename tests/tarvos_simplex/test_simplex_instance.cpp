// The simplex instance on small LPs: lifecycle, the basis from an engine
// basis and back, the logical basis, repair of a rank deficient basis, the
// factor mismatch refused without stopping, basis changes with the hash and
// bad-change records, pivot checks, working data and the consistency checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>

#include "tarvos/simplex/dual_rhs.h"
#include "tarvos/simplex/dual_simplex.h"
#include "tarvos/simplex/dual_row.h"
#include "tarvos/simplex/primal_ray.h"
#include "tests/cnf/alloc_failure.h"
#include "tests/tarvos/tarvos_test_support.h"
#include "tests/tarvos_simplex/simplex_test_support.h"

namespace {
using simplex_test::Engine;
using simplex_test::kInf;

// min x0 - 2 x1 + 0.5 x2  s.t.  1 <= x0 + 2 x1 <= 4,  x1 - x2 <= 3,  x in [0,4] x [-1,2] x [0,inf)
HgLp smallLp() {
    HgLp lp;
    lp.num_col_ = 3;
    lp.num_row_ = 2;
    lp.col_cost_ = {1, -2, 0.5};
    lp.col_lower_ = {0, -1, 0};
    lp.col_upper_ = {4, 2, kInf};
    lp.row_lower_ = {1, -kInf};
    lp.row_upper_ = {4, 3};
    lp.a_matrix_.num_col_ = 3;
    lp.a_matrix_.num_row_ = 2;
    lp.a_matrix_.start_ = {0, 1, 3, 4};
    lp.a_matrix_.index_ = {0, 0, 1, 1};
    lp.a_matrix_.value_ = {1, 2, 1, -1};
    return lp;
}

HgBasis basisOf(std::vector<HgBasisStatus> cols, std::vector<HgBasisStatus> rows) {
    HgBasis b;
    b.col_status = std::move(cols);
    b.row_status = std::move(rows);
    b.valid = true;
    b.alien = false;
    b.usable = true;
    return b;
}

TEST(SimplexInstance, LifecycleFlags) {
    Engine e;
    e.lp = smallLp();
    e.takeLp();
    EXPECT_TRUE(e.lp.is_moved_);
    EXPECT_TRUE(e.ekk.status_.initialised_for_lp);
    EXPECT_EQ(e.ekk.initialiseSimplexLpBasisAndFactor(), HgStatus::kOk);
    EXPECT_TRUE(e.ekk.status_.has_basis && e.ekk.status_.has_nla && e.ekk.status_.has_invert);
    EXPECT_TRUE(e.ekk.hasSlackBasis());
    e.ekk.invalidateBasisStatus();
    EXPECT_TRUE(e.ekk.status_.has_nla && e.ekk.status_.initialised_for_lp);
    EXPECT_FALSE(e.ekk.status_.has_basis || e.ekk.status_.has_invert);
    e.ekk.status_.is_dualised = true;
    e.ekk.clearData();
    EXPECT_TRUE(e.ekk.status_.is_dualised);  // kept by clearData
    EXPECT_FALSE(e.ekk.status_.initialised_for_lp);
    EXPECT_EQ(e.ekk.model_status_, HgModelStatus::kNotset);
    EXPECT_EQ(e.ekk.previous_iteration_cycling_detected, -2147483647);
    EXPECT_EQ(e.ekk.options_, nullptr);
    // An LP without rows has a slack basis.
    EkkSimplex none;
    EXPECT_TRUE(none.hasSlackBasis());
}

// The inverse check of every refactorisation and factor update: below the
// costly debug level it neither checks nor allocates (its label included).
TEST(SimplexInstance, InverseCheckBelowItsLevelAllocatesNothing) {
    Engine e;
    e.lp = smallLp();
    e.takeLp();
    ASSERT_EQ(e.ekk.initialiseSimplexLpBasisAndFactor(), HgStatus::kOk);
    e.options.debug_level = 1;
    const long before = alloc_failure::seen.load();
    const DebugCheckResult refactor = e.ekk.debugCheckInvert("computeFactor - original", -1);
    const DebugCheckResult update = e.ekk.debugCheckInvert("updateFactor", e.options.debug_level - 1);
    EXPECT_EQ(alloc_failure::seen.load(), before);
    EXPECT_EQ(refactor, kCheckNotChecked);
    EXPECT_EQ(update, kCheckNotChecked);
    // At the costly level (or forced) the check runs.
    EXPECT_LE(e.ekk.debugCheckInvert("computeFactor - original", 2), kCheckWarning);
    e.options.debug_level = 2;
    EXPECT_NE(e.ekk.debugCheckInvert("computeFactor - original", -1), kCheckNotChecked);
}

TEST(SimplexInstance, EngineBasisMovesAndBack) {
    Engine e;
    e.lp = smallLp();
    e.lp.col_lower_[0] = e.lp.col_upper_[0] = 1;  // fixed column marked kLower: move 0
    e.takeLp();
    const HgBasis basis = basisOf({HgBasisStatus::kLower, HgBasisStatus::kBasic, HgBasisStatus::kLower},
                                  {HgBasisStatus::kLower, HgBasisStatus::kBasic});
    ASSERT_EQ(e.ekk.setBasis(basis), HgStatus::kOk);
    const SimplexBasis& b = e.ekk.basis_;
    EXPECT_EQ(b.basicIndex_, (std::vector<int>{1, 4}));
    EXPECT_EQ(b.nonbasicMove_[0], 0);    // fixed
    EXPECT_EQ(b.nonbasicMove_[2], 1);    // at lower
    EXPECT_EQ(b.nonbasicMove_[3], -1);   // row at its lower bound: the logical moves down
    std::uint64_t hash = 0;
    EkkSimplex::addToBasisHash(hash, 1);
    EkkSimplex::addToBasisHash(hash, 4);
    EXPECT_EQ(b.hash, hash);
    // Wrong sizes and wrong basic counts are refused, never read out of range.
    HgBasis short_basis = basis;
    short_basis.row_status.pop_back();
    EXPECT_EQ(e.ekk.setBasis(short_basis), HgStatus::kError);
    HgBasis three_basic = basis;
    three_basic.col_status[2] = HgBasisStatus::kBasic;
    EXPECT_EQ(e.ekk.setBasis(three_basic), HgStatus::kError);
    // Back to an engine basis.
    ASSERT_EQ(e.ekk.setBasis(basis), HgStatus::kOk);
    ASSERT_EQ(e.ekk.initialiseSimplexLpBasisAndFactor(true), HgStatus::kOk);
    e.ekk.setUpForSolve();
    const HgBasis back = e.ekk.toHgBasis(e.ekk.lp_);
    EXPECT_EQ(back.col_status[1], HgBasisStatus::kBasic);
    EXPECT_EQ(back.row_status[1], HgBasisStatus::kBasic);
    EXPECT_EQ(back.col_status[2], HgBasisStatus::kLower);
    EXPECT_EQ(back.row_status[0], HgBasisStatus::kLower);
    EXPECT_TRUE(back.valid && back.usable && !back.alien);
}

TEST(SimplexInstance, MaximisationSolutionSigns) {
    Engine e;
    e.lp = smallLp();
    e.lp.sense_ = ObjSense::kMaximize;
    e.takeLp();
    e.ekk.setUpForSolve();
    const std::vector<double> work_dual = e.ekk.info_.workDual_;
    const HgSolution s = e.ekk.getSolution();
    for (int j = 0; j < 3; j++)
        if (e.ekk.basis_.nonbasicFlag_[j]) { EXPECT_EQ(s.col_dual[j], -work_dual[j]); }
    for (int i = 0; i < 2; i++) EXPECT_EQ(s.row_value[i], -e.ekk.info_.workValue_[3 + i]);
}

TEST(SimplexInstance, LogicalBasisMovesFollowTheBounds) {
    EXPECT_EQ(EkkSimplex::moveFromBounds(1, 1), 0);
    EXPECT_EQ(EkkSimplex::moveFromBounds(-kInf, kInf), 0);
    EXPECT_EQ(EkkSimplex::moveFromBounds(-kInf, 3), -1);
    EXPECT_EQ(EkkSimplex::moveFromBounds(2, kInf), 1);
    EXPECT_EQ(EkkSimplex::moveFromBounds(-1, 5), 1);   // |upper| > |lower|
    EXPECT_EQ(EkkSimplex::moveFromBounds(-5, 1), -1);
}

TEST(SimplexInstance, RankDeficientBasisIsRepairedWithALogical) {
    Engine e;
    // Columns 0 and 1 are parallel: a basis holding both is singular.
    e.lp = smallLp();
    e.lp.a_matrix_.start_ = {0, 1, 2, 3};
    e.lp.a_matrix_.index_ = {0, 0, 1};
    e.lp.a_matrix_.value_ = {1, 2, -1};
    e.takeLp();
    const HgBasis singular = basisOf({HgBasisStatus::kBasic, HgBasisStatus::kBasic, HgBasisStatus::kLower},
                                     {HgBasisStatus::kLower, HgBasisStatus::kLower});
    ASSERT_EQ(e.ekk.setBasis(singular), HgStatus::kOk);
    // Required to be full rank: refused with an error.
    EXPECT_EQ(e.ekk.initialiseSimplexLpBasisAndFactor(true), HgStatus::kError);
    ASSERT_EQ(e.ekk.setBasis(singular), HgStatus::kOk);
    e.ekk.status_.has_invert = false;
    e.ekk.status_.has_fresh_invert = false;
    ASSERT_EQ(e.ekk.initialiseSimplexLpBasisAndFactor(false), HgStatus::kOk);
    EXPECT_TRUE(e.ekk.status_.has_invert && e.ekk.status_.has_basis);
    ASSERT_EQ(e.ekk.bad_basis_change_.size(), 1u);
    EXPECT_EQ(e.ekk.bad_basis_change_[0].reason, kBadBasisChangeReasonSingular);
    const SimplexBasis& b = e.ekk.basis_;
    int basic = 0;
    for (int v = 0; v < 5; v++) basic += b.nonbasicFlag_[v] == 0;
    EXPECT_EQ(basic, 2);
    const int removed = e.ekk.bad_basis_change_[0].variable_in;
    EXPECT_TRUE(removed == 0 || removed == 1);
    EXPECT_EQ(b.nonbasicFlag_[removed], 1);
    EXPECT_EQ(b.nonbasicMove_[removed], EkkSimplex::moveFromBounds(e.ekk.lp_.col_lower_[removed],
                                                                   e.ekk.lp_.col_upper_[removed]));
    // The repaired basis is nonsingular and its hash is that of its basic set.
    std::uint64_t hash = 0;
    for (int v : b.basicIndex_) EkkSimplex::addToBasisHash(hash, v);
    EXPECT_EQ(b.hash, hash);
    e.options.debug_level = 2;
    EXPECT_EQ(e.ekk.checkBasisStructure(), kCheckOk);
    EXPECT_LE(e.ekk.debugCheckInvert("test", 2), kCheckWarning);
}

// Column 0 = (1, 1) is basic in row 0 of a fresh factorisation; then column
// 1 = (1, 1 + d) replaces the logical of row 1. For d = 0 the basis is
// singular and the solve cannot go on; for d = 5e-11 the factorisation meets
// the pivot d, under its tolerance 1e-10, yet the basis is regular: it is
// factorised with a smaller tolerance, which the end of the solve gives back.
TEST(SimplexInstance, RankDeficiencyAfterOneUpdate) {
    for (const double d : {0.0, 5e-11}) {
        SCOPED_TRACE(d);
        Engine e;
        e.lp = smallLp();
        e.lp.a_matrix_.start_ = {0, 2, 4, 5};
        e.lp.a_matrix_.index_ = {0, 1, 0, 1, 1};
        e.lp.a_matrix_.value_ = {1, 1, 1, 1 + d, -1};
        e.takeLp();
        e.ekk.setUpForSolve();
        HFactor& factor = e.ekk.simplex_nla_.factor_;
        const double tolerance = factor.pivot_tolerance;
        ASSERT_EQ(tolerance, 1e-10);
        HVector column, row_ep;
        column.setup(2);
        row_ep.setup(2);
        auto change = [&](int variable_in, int row, bool update) {
            e.ekk.ftranPivotColumn(variable_in, column);
            e.ekk.btranUnitRow(row, row_ep);
            e.ekk.applyBasisChange(variable_in, row, -1);
            int row_out = row, hint = 0;
            if (update) e.ekk.updateFactor(&column, &row_ep, &row_out, &hint);
        };
        change(0, 0, true);
        ASSERT_TRUE(e.ekk.getNonsingularInverse());
        ASSERT_TRUE(e.ekk.info_.valid_backtracking_basis_);
        change(1, 1, d != 0);
        ASSERT_EQ(e.ekk.info_.update_count, 1);
        const bool regular = e.ekk.getNonsingularInverse();
        EXPECT_EQ(regular, d != 0);
        if (regular) {
            std::vector<int> basic = e.ekk.basis_.basicIndex_;
            std::sort(basic.begin(), basic.end());
            EXPECT_EQ(basic, (std::vector<int>{0, 1}));
            EXPECT_EQ(e.ekk.info_.update_count, 0);
            EXPECT_TRUE(e.ekk.status_.has_fresh_invert);
            EXPECT_EQ(factor.pivot_tolerance, tolerance / kPivotToleranceReduction);
        } else {
            EXPECT_EQ(factor.pivot_tolerance, tolerance);
        }
        e.ekk.finishSolve(HgStatus::kOk);
        EXPECT_EQ(factor.pivot_tolerance, tolerance);
    }
}

// Basic values that miss their rows make a rebuild that could declare an
// optimum refactorise; other rebuilds that may skip it still skip it.
TEST(SimplexInstance, BasicValuesOffTheirRowsForceARefactorisationAtAnOptimum) {
    Engine e;
    e.lp = smallLp();
    e.options.no_unnecessary_rebuild_refactor = true;
    e.options.rebuild_refactor_solution_error_tolerance = 1e-8;
    e.takeLp();
    e.ekk.setUpForSolve();
    e.ekk.computePrimalValues();
    EXPECT_LE(e.ekk.basicPrimalResidual(), 1e-15);
    EXPECT_FALSE(e.ekk.rebuildRefactorNeeded(kRebuildReasonPossiblyOptimal));
    e.ekk.info_.baseValue_[1] += 1e-6;
    EXPECT_GT(e.ekk.basicPrimalResidual(), 1e-8);
    EXPECT_TRUE(e.ekk.rebuildRefactorNeeded(kRebuildReasonPossiblyOptimal));
    EXPECT_FALSE(e.ekk.rebuildRefactorNeeded(kRebuildReasonNo));
}

// Beside terms of 1e9 a miss far beyond the feasibility tolerance is small
// relative to the terms: the absolute miss beyond their rounding decides.
TEST(SimplexInstance, BasicValuesOffARowOfHugeTermsForceARefactorisationAtAnOptimum) {
    Engine e;
    e.lp = smallLp();
    e.lp.col_upper_[0] = kInf;
    e.options.no_unnecessary_rebuild_refactor = true;
    e.options.rebuild_refactor_solution_error_tolerance = 1e-8;
    e.takeLp();
    e.ekk.setUpForSolve();
    ASSERT_EQ(e.ekk.basis_.nonbasicFlag_[0], 1);  // the logical basis: row 0 holds x0 + 2 x1 + s0 = 0
    e.ekk.info_.workValue_[0] = 1e9;
    e.ekk.computePrimalValues();
    double absolute = -1;
    EXPECT_LE(e.ekk.basicPrimalResidual(&absolute), 1e-15);
    EXPECT_LE(absolute, 0);
    EXPECT_FALSE(e.ekk.rebuildRefactorNeeded(kRebuildReasonPossiblyOptimal));
    struct Case {
        double miss;
        bool refactor;
    };
    // the row's terms sum to 2e9 in magnitude: 64 units of their last place are 1.4e-5
    for (const Case& c : {Case{1e-3, true}, Case{1e-5, false}, Case{-1e-3, true}}) {
        e.ekk.computePrimalValues();
        e.ekk.info_.baseValue_[0] += c.miss;
        const double relative = e.ekk.basicPrimalResidual(&absolute);
        EXPECT_LT(relative, kBasicPrimalResidualTolerance) << c.miss;
        EXPECT_EQ(absolute > e.options.primal_feasibility_tolerance, c.refactor) << c.miss << " " << absolute;
        EXPECT_EQ(e.ekk.rebuildRefactorNeeded(kRebuildReasonPossiblyOptimal), c.refactor) << c.miss;
        EXPECT_FALSE(e.ekk.rebuildRefactorNeeded(kRebuildReasonNo)) << c.miss;
    }
}

TEST(SimplexInstance, FactorThatDoesNotFitTheLpIsAnErrorNotAStop) {
    Engine e;
    e.lp = smallLp();
    e.takeLp();
    ASSERT_EQ(e.ekk.initialiseSimplexLpBasisAndFactor(), HgStatus::kOk);
    e.ekk.simplex_nla_.factor_.num_row = 5;  // as if configured for another LP
    e.ekk.status_.has_invert = false;
    e.ekk.status_.has_fresh_invert = false;
    EXPECT_EQ(e.ekk.computeFactor(), -1);
    EXPECT_EQ(e.ekk.initialiseSimplexLpBasisAndFactor(), HgStatus::kError);
    EXPECT_EQ(e.ekk.model_status_, HgModelStatus::kSolveError);
    EXPECT_FALSE(e.ekk.getNonsingularInverse());
}

TEST(SimplexInstance, BasisChangesHashesAndBadChanges) {
    Engine e;
    e.lp = smallLp();
    e.takeLp();
    e.ekk.setUpForSolve();
    const std::uint64_t start_hash = e.ekk.basis_.hash;
    // Column 1 enters in row 0, the logical leaves to its lower bound.
    e.ekk.applyBasisChange(1, 0, -1);
    EXPECT_EQ(e.ekk.basis_.basicIndex_[0], 1);
    EXPECT_EQ(e.ekk.basis_.nonbasicFlag_[3], 1);
    EXPECT_EQ(e.ekk.basis_.nonbasicMove_[3], 1);
    EXPECT_EQ(e.ekk.info_.num_basic_logicals, 1);
    EXPECT_FALSE(e.ekk.status_.has_invert);
    EXPECT_TRUE(e.ekk.visited_basis_.find(e.ekk.basis_.hash));
    // Going back revisits the start basis: once moves the marker, twice in a row is cycling.
    e.ekk.iteration_count_ = 10;
    EXPECT_FALSE(e.ekk.detectBadBasisChange(2, 3, 0, 0));
    EXPECT_EQ(e.ekk.previous_iteration_cycling_detected, 10);
    e.ekk.iteration_count_ = 11;
    EXPECT_TRUE(e.ekk.detectBadBasisChange(2, 3, 0, 0));
    ASSERT_EQ(e.ekk.bad_basis_change_.size(), 1u);
    EXPECT_EQ(e.ekk.bad_basis_change_[0].reason, kBadBasisChangeReasonCycling);
    EXPECT_FALSE(e.ekk.detectBadBasisChange(2, 3, 0, 1));  // a rebuild reason skips the test
    EXPECT_EQ(e.ekk.recordBadBasisChange(0, 1, 3, 2), 0);  // same record, same index
    EXPECT_EQ(e.ekk.bad_basis_change_.size(), 1u);
    e.ekk.applyBasisChange(3, 0, 1);
    EXPECT_EQ(e.ekk.basis_.hash, start_hash);
}

TEST(SimplexInstance, PivotNumericsRaiseTheThreshold) {
    Engine e;
    e.lp = smallLp();
    e.takeLp();
    e.ekk.setUpForSolve();
    double measure = 0;
    e.ekk.info_.update_count = 0;
    EXPECT_FALSE(e.ekk.checkPivotNumerics("test", measure, 1.0, 2.0, 1e-7));  // no updates: never
    EXPECT_DOUBLE_EQ(measure, 1.0);
    struct Case {
        double threshold;
        int updates;
        double expected;
    };
    for (const Case& c : {Case{0.1, 3, 0.5}, Case{0.1, 12, 0.1}, Case{0.01, 3, 0.05}}) {
        e.ekk.info_.factor_pivot_threshold = c.threshold;
        e.ekk.info_.update_count = c.updates;
        EXPECT_TRUE(e.ekk.checkPivotNumerics("test", measure, 1.0, 1.1, 1e-7));
        EXPECT_DOUBLE_EQ(e.ekk.info_.factor_pivot_threshold, c.expected) << c.threshold << " " << c.updates;
    }
}

TEST(SimplexInstance, WorkingDataAndChecks) {
    Engine e;
    e.lp = smallLp();
    e.options.debug_level = 3;
    e.takeLp();
    e.ekk.setUpForSolve();
    EXPECT_EQ(e.ekk.checkReadyToSolve(2, kSolvePhase2), kCheckOk);
    EXPECT_LE(e.ekk.debugSimplex("test", 2, kSolvePhase2), kCheckWarning);
    // Dual phase-1 box.
    e.ekk.initialiseBounds(kSimplexAlgorithmDual, kSolvePhase1);
    EXPECT_EQ(e.ekk.info_.workLower_[2], 0);
    EXPECT_EQ(e.ekk.info_.workUpper_[2], 1);     // lower bound only
    EXPECT_EQ(e.ekk.info_.workLower_[4], 0);     // logical of x1 - x2 <= 3: bounds [-3, inf)
    EXPECT_EQ(e.ekk.info_.workUpper_[0], 0);     // boxed
    // Primal bound perturbation moves bounds outwards.
    e.ekk.initialiseBounds(kSimplexAlgorithmPrimal, kSolvePhase2, true);
    EXPECT_LT(e.ekk.info_.workLower_[1], -1);
    EXPECT_GT(e.ekk.info_.workUpper_[1], 2);
    // Dual cost perturbation keeps free and fixed costs and moves boxed ones by their sign.
    e.ekk.initialiseBounds(kSimplexAlgorithmDual, kSolvePhase2);
    e.ekk.initialiseCosts(kSimplexAlgorithmDual, kSolvePhase2, true);
    EXPECT_GT(e.ekk.info_.workCost_[0], 1);
    EXPECT_LT(e.ekk.info_.workCost_[1], -2);
    EXPECT_TRUE(e.ekk.info_.costs_perturbed);
    e.ekk.initialiseCosts(kSimplexAlgorithmPrimal, kSolvePhase2, true);  // primal never perturbs costs
    EXPECT_EQ(e.ekk.info_.workCost_[0], 1);
    EXPECT_FALSE(e.ekk.info_.costs_perturbed);
}

TEST(SimplexInstance, CostScaleFactorPassesTheWorkArrayCheck) {
    // The working costs carry 2^cost_scale_factor; the check applies the same factor.
    Engine e;
    e.lp = smallLp();
    e.options.debug_level = 2;
    e.options.cost_scale_factor = 3;
    e.takeLp();
    e.ekk.setUpForSolve();
    EXPECT_EQ(e.ekk.info_.workCost_[1], -16);
    EXPECT_TRUE(e.ekk.checkWorkArrays(kSimplexAlgorithmDual, kSolvePhase2));
    EXPECT_EQ(e.ekk.checkReadyToSolve(kSimplexAlgorithmDual, kSolvePhase2), kCheckOk);
    e.ekk.info_.workCost_[1] = -2;  // a genuinely wrong cost is still caught
    EXPECT_FALSE(e.ekk.checkWorkArrays(kSimplexAlgorithmDual, kSolvePhase2));
}

TEST(SimplexInstance, StructureChecksFindRepeatsAndMoveErrors) {
    Engine e;
    e.lp = smallLp();
    e.options.debug_level = 2;
    e.takeLp();
    e.ekk.setUpForSolve();
    EXPECT_EQ(e.ekk.checkBasisStructure(), kCheckOk);
    EXPECT_EQ(e.ekk.checkNonbasicMovesAgainstLp(), kCheckOk);
    e.ekk.basis_.basicIndex_[1] = e.ekk.basis_.basicIndex_[0];
    EXPECT_EQ(e.ekk.checkBasisStructure(), kCheckLogicalError);
    e.ekk.basis_.basicIndex_[1] = 4;
    e.ekk.basis_.nonbasicMove_[0] = 0;  // boxed nonbasic with move 0
    EXPECT_FALSE(e.ekk.checkNonbasicVariable(0));
    EXPECT_EQ(e.ekk.checkNonbasicMovesAgainstLp(), kCheckLogicalError);
    e.options.debug_level = 0;
    EXPECT_EQ(e.ekk.checkBasisStructure(), kCheckNotChecked);
}

TEST(SimplexInstance, UpdatesKeepSolvesExactAndReportHints) {
    Engine e;
    e.lp = smallLp();
    e.takeLp();
    e.ekk.setUpForSolve();
    HVector column, row_ep;
    column.setup(2);
    row_ep.setup(2);
    // Column 1 replaces the logical of row 0.
    e.ekk.ftranPivotColumn(1, column);
    e.ekk.btranUnitRow(0, row_ep);
    e.ekk.applyBasisChange(1, 0, -1);
    int row_out = 0, hint = 0;
    e.ekk.info_.update_limit = 1;
    e.ekk.updateFactor(&column, &row_ep, &row_out, &hint);
    EXPECT_EQ(hint, kRebuildReasonUpdateLimitReached);
    EXPECT_TRUE(e.ekk.status_.has_invert);
    // B = [[2, 0], [1, 1]] (column 1, logical of row 1): B x = (2, 3) has x = (1, 2).
    HVector rhs;
    rhs.setup(2);
    rhs.array[0] = 2;
    rhs.array[1] = 3;
    rhs.index[0] = 0;
    rhs.index[1] = 1;
    rhs.count = 2;
    e.ekk.simplex_nla_.ftran(rhs, 1.0);
    EXPECT_NEAR(rhs.array[0], 1, 1e-12);
    EXPECT_NEAR(rhs.array[1], 2, 1e-12);
}

TEST(SimplexInstance, RandomVectorsAreReproducible) {
    Engine a, b;
    a.lp = smallLp();
    b.lp = smallLp();
    a.takeLp();
    b.takeLp();
    a.ekk.ensureRandomVectors();
    b.ekk.ensureRandomVectors();
    EXPECT_EQ(a.ekk.info_.totPermutation_, b.ekk.info_.totPermutation_);
    EXPECT_EQ(a.ekk.info_.totRandomValue_, b.ekk.info_.totRandomValue_);
    std::vector<int> sorted = a.ekk.info_.totPermutation_;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4}));
    for (double x : a.ekk.info_.totRandomValue_) EXPECT_TRUE(x > 0 && x < 1);
}

// The random vectors are the generator's own draws in their order: both
// permutations by Fisher-Yates from the last position down with drawInt,
// then the fractions with drawFraction, and the generator is left where
// those calls leave it. Sizes up to thousands, so that draws whose first
// hashes all fail the bound occur many times.
TEST(SimplexInstance, RandomVectorsAreTheGeneratorSequence) {
    const std::pair<int, int> shapes[] = {{0, 1}, {1, 0}, {2, 3}, {17, 40}, {300, 700}, {1024, 1}, {0, 0}};
    for (std::uint32_t seed : {0u, 1u, 7u, 12345u}) {
        for (const auto& [cols, rows] : shapes) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << cols << " columns, " << rows << " rows");
            EkkSimplex ekk;
            ekk.lp_.num_col_ = cols;
            ekk.lp_.num_row_ = rows;
            ekk.random_.reseed(seed);
            // a few draws first, so the vectors do not start from a fresh seed
            for (int k = 0; k < 3; ++k) ekk.random_.drawFraction();
            HgRandomGenerator ref(seed);
            for (int k = 0; k < 3; ++k) ref.drawFraction();
            ekk.drawRandomVectors();
            const int tot = cols + rows;
            if (tot == 0) {
                EXPECT_EQ(ekk.random_.state, ref.state);
                EXPECT_TRUE(ekk.info_.totPermutation_.empty());
                continue;
            }
            auto shuffled = [&](int n) {
                std::vector<int> p(n);
                for (int i = 0; i < n; ++i) p[i] = i;
                for (int i = n; i >= 2; --i) std::swap(p[i - 1], p[ref.drawInt(i)]);
                return p;
            };
            if (cols > 0) {
                EXPECT_EQ(ekk.info_.colPermutation_, shuffled(cols));
            }
            EXPECT_EQ(ekk.info_.totPermutation_, shuffled(tot));
            std::vector<double> fractions(tot);
            for (double& f : fractions) f = ref.drawFraction();
            EXPECT_EQ(ekk.info_.totRandomValue_, fractions);
            EXPECT_EQ(ekk.random_.state, ref.state);
        }
    }
}

// Draws put off until first read leave, once made, the vectors and the
// generator where the same draws made at once leave them: through changes
// of size between the draws, clearData after some of them (which empties
// the vectors but not the generator), more put-off draws than are kept
// waiting, draws of nothing, and reads of the generator between draws.
TEST(SimplexInstance, DeferredRandomVectorsMatchImmediateDraws) {
    struct Step {
        char op;  // 'd' draw, 'c' clearData, 'r' read (make the draws), 'g' draw from the generator
        int cols, rows;
    };
    const std::vector<std::vector<Step>> scripts = {
        {{'d', 3, 4}, {'r', 0, 0}},
        {{'d', 3, 4}, {'d', 3, 4}, {'r', 0, 0}},
        {{'d', 5, 2}, {'d', 0, 7}, {'r', 0, 0}},
        {{'d', 5, 2}, {'c', 0, 0}, {'r', 0, 0}},
        {{'d', 5, 2}, {'c', 0, 0}, {'d', 2, 2}, {'r', 0, 0}},
        {{'d', 40, 30}, {'d', 1, 0}, {'c', 0, 0}, {'d', 0, 0}, {'d', 6, 9}, {'d', 300, 200}, {'r', 0, 0}},
        {{'d', 2, 3}, {'d', 3, 3}, {'d', 4, 3}, {'d', 5, 3}, {'d', 6, 3}, {'d', 7, 3}, {'r', 0, 0}},
        {{'d', 2, 3}, {'g', 0, 0}, {'d', 9, 1}, {'g', 0, 0}, {'r', 0, 0}},
        {{'d', 0, 0}, {'r', 0, 0}},
    };
    for (std::uint32_t seed : {0u, 3u}) {
        for (size_t n = 0; n < scripts.size(); ++n) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", script " << n);
            EkkSimplex put_off, at_once;
            put_off.random_.reseed(seed);
            at_once.random_.reseed(seed);
            for (const Step& step : scripts[n]) {
                if (step.op == 'd') {
                    for (EkkSimplex* e : {&put_off, &at_once}) {
                        e->lp_.num_col_ = step.cols;
                        e->lp_.num_row_ = step.rows;
                    }
                    put_off.deferRandomVectors();
                    at_once.drawRandomVectors();
                } else if (step.op == 'c') {
                    put_off.clearData();
                    at_once.clearData();
                } else if (step.op == 'g') {
                    put_off.ensureRandomVectors();
                    EXPECT_EQ(put_off.random_.drawFraction(), at_once.random_.drawFraction());
                } else {
                    put_off.ensureRandomVectors();
                    EXPECT_EQ(put_off.info_.colPermutation_, at_once.info_.colPermutation_);
                    EXPECT_EQ(put_off.info_.totPermutation_, at_once.info_.totPermutation_);
                    EXPECT_EQ(put_off.info_.totRandomValue_, at_once.info_.totRandomValue_);
                    EXPECT_EQ(put_off.random_.state, at_once.random_.state);
                }
            }
        }
    }
}

// A solve that ends at its set-up (the start basis optimal) puts its draw
// off; the next solve of the same instance that iterates makes it first, so
// its perturbation and its choices are those of draws made at once.
TEST(SimplexInstance, SolveEndingAtSetUpKeepsTheRandomSequence) {
    Engine e;
    e.lp = smallLp();
    e.takeLp();
    e.ekk.ensureRandomVectors();
    HgRandomGenerator ref;
    ref.state = e.ekk.random_.state;
    e.ekk.deferRandomVectors();
    EXPECT_EQ(e.ekk.random_.state, ref.state);  // nothing drawn yet
    // What setUpForSolve's draw leaves, made by hand on the reference.
    const int cols = e.ekk.lp_.num_col_, tot = e.ekk.numTot();
    std::vector<int> p(cols);
    for (int i = 0; i < cols; ++i) p[i] = i;
    for (int i = cols; i >= 2; --i) std::swap(p[i - 1], p[ref.drawInt(i)]);
    std::vector<int> q(tot);
    for (int i = 0; i < tot; ++i) q[i] = i;
    for (int i = tot; i >= 2; --i) std::swap(q[i - 1], q[ref.drawInt(i)]);
    std::vector<double> fractions(tot);
    for (double& f : fractions) f = ref.drawFraction();
    e.ekk.ensureRandomVectors();
    EXPECT_EQ(e.ekk.info_.colPermutation_, p);
    EXPECT_EQ(e.ekk.info_.totPermutation_, q);
    EXPECT_EQ(e.ekk.info_.totRandomValue_, fractions);
    EXPECT_EQ(e.ekk.random_.state, ref.state);
}

TEST(SimplexInstance, StrategyChoiceAndRebuildTexts) {
    Engine e;
    e.lp = smallLp();
    e.takeLp();
    SimplexWorkData info;
    info.num_primal_infeasibilities = 0;
    e.options.simplex_strategy = kSimplexStrategyChoose;
    e.ekk.chooseStrategyAndConcurrency(e.options, info);
    EXPECT_EQ(info.simplex_strategy, kSimplexStrategyPrimal);
    info.num_primal_infeasibilities = 2;
    e.ekk.chooseStrategyAndConcurrency(e.options, info);
    EXPECT_EQ(info.simplex_strategy, kSimplexStrategyDual);
    e.options.simplex_strategy = kSimplexStrategyDualTasks;
    e.ekk.chooseStrategyAndConcurrency(e.options, info);
    EXPECT_EQ(info.min_concurrency, 3);
    EXPECT_EQ(info.num_concurrency, 8);
    EXPECT_EQ(rebuildReasonToString(-1), "Perturbation cleanup");
    EXPECT_EQ(rebuildReasonToString(2), "Synthetic clock");
    EXPECT_EQ(rebuildReasonToString(9), "Choose column failure");
    EXPECT_EQ(rebuildReasonToString(42), "Unidentified");
}

// The ratio test's candidates by hand, leaving row below its lower bound
// (direction -1), Td 1e-7 and Ta 1e-9 (no updates since the factorisation).
TEST(DualPivotalRow, CandidatesAndTheirSmallestRelaxedRatio) {
    Engine e;
    e.lp = smallLp();
    e.takeLp();
    e.ekk.setUpForSolve();
    e.ekk.info_.update_count = 0;
    const double td = e.options.dual_feasibility_tolerance;
    ASSERT_EQ(td, 1e-7);
    struct Entry {
        int move;
        double value, dual;
    };
    struct Case {
        const char* what;
        std::vector<Entry> entries;  // variable k is entry k
        std::vector<std::pair<int, double>> candidates;
        double step;
    };
    const std::vector<Case> cases = {
        {"mixed",
         {{1, -2, 4}, {1, 3, 1}, {-1, 1, -1}, {1, -1e-10, 2}, {1, -4, -5e-8}},
         {{0, 2.0}, {2, 1.0}, {4, 4.0}},
         (-5e-8 + td) / 4},  // wrong sign by less than Td: relaxed ratio
        {"no move", {{0, -2, 4}, {0, 3, 1}}, {}, kInf},
        {"first only", {{1, -2, 4}, {1, 1, 1}}, {{0, 2.0}}, (4 + td) / 2},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.entries.size());
        ASSERT_LE(n, e.ekk.numTot());
        DualRow row(e.ekk);
        row.setUp(e.ekk.numTot());
        row.rowDelta = -1;
        row.entryCount = n;
        for (int k = 0; k < n; k++) {
            e.ekk.basis_.nonbasicMove_[k] = static_cast<int8_t>(c.entries[k].move);
            e.ekk.info_.workDual_[k] = c.entries[k].dual;
            row.entryIndex[k] = k;
            row.entryValue[k] = c.entries[k].value;
        }
        row.collectCandidates();
        ASSERT_EQ(row.workCount, static_cast<int>(c.candidates.size())) << c.what;
        for (int k = 0; k < row.workCount; k++) {
            EXPECT_EQ(row.workData[k].first, c.candidates[k].first) << c.what;
            EXPECT_EQ(row.workData[k].second, c.candidates[k].second) << c.what;
        }
        EXPECT_EQ(row.step, c.step) << c.what;
    }
}

// CHUZR over all rows: the largest infeasibility / weight, never a row whose
// infeasibility is 1e-50 or less however small its weight.
TEST(DualRightHandSide, BestRowSkipsPlaceholderInfeasibilities) {
    Engine e;
    e.lp = smallLp();
    e.takeLp();
    e.ekk.setUpForSolve();
    struct Case {
        std::vector<double> infeasibility, weight;
        int row;
    };
    const std::vector<Case> cases = {
        {{4, 1e-51}, {1, 1e-60}, 0},
        {{1e-50, 9}, {1e-70, 4}, 1},
        {{1e-50, 0}, {1e-70, 1}, -1},
        {{2, 9}, {1, 4}, 1},
    };
    for (const Case& c : cases) {
        DualRhs rhs(e.ekk);
        rhs.setUp();
        rhs.rowInfeasibility = c.infeasibility;
        e.ekk.dual_edge_weight_ = c.weight;
        rhs.listCount = -2;  // every row a candidate
        int row = -2;
        rhs.chooseBestRow(&row);
        EXPECT_EQ(row, c.row);
    }
}

TEST(SimplexInstance, EdgeWeightsAndTheDevexSwitch) {
    Engine e;
    e.lp = smallLp();
    e.takeLp();
    e.ekk.setUpForSolve();
    e.ekk.computeDualSteepestEdgeWeights();
    EXPECT_EQ(e.ekk.dual_edge_weight_, (std::vector<double>{1, 1}));  // logical basis
    HVector column;
    column.setup(2);
    column.array[0] = 3;
    column.index[0] = 0;
    column.count = 1;
    e.ekk.updateDualDevexWeights(&column, 0.5);
    EXPECT_EQ(e.ekk.dual_edge_weight_[0], 4.5);
    e.ekk.updateDualDevexWeights(&column, 0.01);
    EXPECT_EQ(e.ekk.dual_edge_weight_[0], 4.5);  // never lowered
    const double dse[2] = {100, 0};
    e.ekk.updateDualSteepestEdgeWeights(1, 0, &column, 1.0, -2.0, dse);
    EXPECT_EQ(e.ekk.dual_edge_weight_[0], 1e-4);  // floored
    struct Case {
        double other, dse;
        bool costly;
    };
    for (const Case& c : {Case{0.01, 0.5, true}, Case{0.0001, 0.005, false}}) {
        e.ekk.info_.col_aq_density = e.ekk.info_.row_ep_density = e.ekk.info_.row_ap_density = c.other;
        e.ekk.info_.row_DSE_density = c.dse;
        const int before = e.ekk.info_.num_costly_DSE_iteration;
        e.ekk.info_.allow_dual_steepest_edge_to_devex_switch = false;
        EXPECT_FALSE(e.ekk.considerDseToDevexSwitch());
        EXPECT_NEAR(e.ekk.info_.costly_DSE_measure, 2500, 1e-6);
        EXPECT_EQ(e.ekk.info_.num_costly_DSE_iteration, before + (c.costly ? 1 : 0));
    }
}

TEST(SimplexAnalysisRecord, DensityFieldsAndWeightErrors) {
    SimplexAnalysis analysis;
    analysis.analyse_runtime = false;
    analysis.recordDseWeightError(4.0, 1.0);  // exactly a quarter: not a rejection, ratio 4 not low
    EXPECT_EQ(analysis.num_dual_steepest_edge_weight_check, 1);
    EXPECT_EQ(analysis.num_dual_steepest_edge_weight_reject, 0);
    EXPECT_EQ(analysis.average_frequency_low_dual_steepest_edge_weight, 0);
    analysis.recordDseWeightError(5.0, 1.0);
    EXPECT_EQ(analysis.num_dual_steepest_edge_weight_reject, 1);
    EXPECT_GT(analysis.average_frequency_low_dual_steepest_edge_weight, 0);
    HgValueDistribution distribution;
    ASSERT_TRUE(setUpValueDistribution("", "", 1e-2, 1e2, 10.0, distribution));
    SimplexAnalysis::recordValue(distribution, 0);
    SimplexAnalysis::recordValue(distribution, -1);
    SimplexAnalysis::recordValue(distribution, 0.5);
    EXPECT_EQ(distribution.num_zeros_, 1);
    EXPECT_EQ(distribution.num_ones_, 1);
    EXPECT_EQ(distribution.num_values_, 3);
}

// min c x over dense random rows l <= A x <= u with x in [0, 10]: the point
// x = 5 is strictly inside every row, so the LP has an optimum.
HgLp randomBoxedLp(int num_col, int num_row, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> coefficient(-3, 3);
    HgLp lp;
    lp.num_col_ = num_col;
    lp.num_row_ = num_row;
    lp.col_lower_.assign(num_col, 0);
    lp.col_upper_.assign(num_col, 10);
    for (int j = 0; j < num_col; j++) lp.col_cost_.push_back(coefficient(rng));
    std::vector<double> centre_activity(num_row, 0);
    lp.a_matrix_.num_col_ = num_col;
    lp.a_matrix_.num_row_ = num_row;
    lp.a_matrix_.start_ = {0};
    for (int j = 0; j < num_col; j++) {
        for (int i = 0; i < num_row; i++) {
            if (rng() % 3 == 0) continue;
            const double a = coefficient(rng);
            lp.a_matrix_.index_.push_back(i);
            lp.a_matrix_.value_.push_back(a);
            centre_activity[i] += 5 * a;
        }
        lp.a_matrix_.start_.push_back(static_cast<int>(lp.a_matrix_.index_.size()));
    }
    for (int i = 0; i < num_row; i++) {
        lp.row_lower_.push_back(centre_activity[i] - 1 - 0.5 * i);
        lp.row_upper_.push_back(centre_activity[i] + 2 + 0.25 * i);
    }
    return lp;
}

// Solves lp on the instance of e (unscaled) and hands the LP back to the
// instance with its optimal basis and factorisation.
void solveAndTakeLp(Engine& e, const HgLp& lp) {
    e.ekk.clearData();
    e.ekk.clearStatus();
    e.lp = lp;
    e.basis = HgBasis();
    e.solution = HgSolution();
    e.options.simplex_scale_strategy = 0;
    LpSolveContext context = e.context();
    ASSERT_EQ(solveLpSimplex(context), HgStatus::kOk);
    ASSERT_EQ(context.model_status_, HgModelStatus::kOptimal);
    e.takeLp();
    e.ekk.setNlaPointers(e.ekk.lp_);
}

TEST(SimplexInstance, SolveErrorProbeIsTheSameAfterLpsOfOtherSizes) {
    // (columns, rows, seed): row counts that change from one LP to the next,
    // come back, and include a single row.
    const std::vector<std::array<int, 3>> cases = {{12, 9, 1}, {6, 4, 2}, {12, 9, 3}, {30, 120, 4},
                                                   {5, 1, 5},  {12, 9, 1}, {30, 120, 6}, {8, 4, 7}};
    Engine shared;
    for (const auto& c : cases) {
        const HgLp lp = randomBoxedLp(c[0], c[1], static_cast<std::uint32_t>(c[2]));
        solveAndTakeLp(shared, lp);
        ASSERT_FALSE(HasFatalFailure());
        const double probe = shared.ekk.randomSolveError();
        const double again = shared.ekk.randomSolveError();
        Engine fresh;
        solveAndTakeLp(fresh, lp);
        ASSERT_FALSE(HasFatalFailure());
        const double fresh_probe = fresh.ekk.randomSolveError();
        // the factorisation of an optimal basis of a well-scaled LP solves to rounding
        EXPECT_LT(fresh_probe, 1e-9) << c[1] << " rows";
        // an instance that probed other LPs before, or this one, finds the same
        EXPECT_EQ(probe, fresh_probe) << c[1] << " rows, seed " << c[2];
        EXPECT_EQ(again, fresh_probe) << c[1] << " rows, seed " << c[2];
    }
}

TEST(SimplexInstance, RowActivitiesClearlyWithinBoundsJudgesEveryRow) {
    const auto rows = simplex_test::rowsAroundThePoint;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int num_row : {1, 2, 5, 8}) {
        std::vector<double> value(2 + num_row, 0.0);
        value[0] = 1;
        value[1] = 2;
        auto judge = [&](const HgLp& lp) {
            Engine e;
            e.lp = lp;
            e.takeLp();
            return rowActivitiesClearlyWithinBounds(e.ekk, value);
        };
        EXPECT_TRUE(judge(rows(num_row))) << num_row;
        for (int k = 0; k < num_row; k++) {
            struct Case {
                double lower_shift, upper_shift;  // added to the bounds of row k
                bool within;
            };
            // a miss of 1e-3 below or above, infinite bounds, a NaN bound,
            // a bound that the activity just meets (1e-9 inside)
            const std::vector<Case> cases = {{1 + 1e-3, 0, false}, {0, -1 - 1e-3, false}, {-kInf, kInf, true},
                                             {0, nan, false},      {nan, 0, false},       {1 - 1e-9, 0, true}};
            for (const Case& c : cases) {
                HgLp lp = rows(num_row);
                lp.row_lower_[k] += c.lower_shift;
                lp.row_upper_[k] += c.upper_shift;
                EXPECT_EQ(judge(lp), c.within)
                    << num_row << " rows, row " << k << ", shifts " << c.lower_shift << " " << c.upper_shift;
            }
            // Scaled rows: a row's room grows with its factor, so a miss of
            // 1e-3 in a row scaled by 2^20 is within the tolerance there,
            // and the same miss in a row scaled by 1 is not.
            HgLp lp = rows(num_row);
            lp.is_scaled_ = true;
            lp.scale_.has_scaling = true;
            lp.scale_.num_col = 2;
            lp.scale_.num_row = num_row;
            lp.scale_.cost = 1;
            lp.scale_.col = {1, 1};
            lp.scale_.row.assign(num_row, 1.0);
            lp.scale_.row[k] = std::ldexp(1.0, 20);
            lp.row_lower_[k] += 1 + 1e-3;
            EXPECT_TRUE(judge(lp)) << num_row << " rows, scaled row " << k;
            if (num_row > 1) {
                const int other = (k + 1) % num_row;
                lp.row_upper_[other] -= 1 + 1e-3;
                EXPECT_FALSE(judge(lp)) << num_row << " rows, scaled row " << k << ", row " << other;
            }
        }
    }
}

TEST(SimplexInstance, SolveSupportEdgeCases) {
    Engine e;
    e.lp = smallLp();
    e.takeLp();
    e.ekk.setUpForSolve();
    EkkSimplex& ekk = e.ekk;
    // A fixed nonbasic column with a negative reduced cost (minimisation) is reported at its upper bound.
    ekk.lp_.col_lower_[0] = ekk.lp_.col_upper_[0] = 2;
    ekk.basis_.nonbasicMove_[0] = 0;
    ekk.info_.workDual_[0] = -1;
    EXPECT_EQ(ekk.toHgBasis(ekk.lp_).col_status[0], HgBasisStatus::kUpper);
    ekk.info_.workDual_[0] = 1;
    EXPECT_EQ(ekk.toHgBasis(ekk.lp_).col_status[0], HgBasisStatus::kLower);
    ekk.lp_.col_lower_[0] = 0;
    ekk.lp_.col_upper_[0] = 4;
    // An exact factor: the solve-error probe is of the order of rounding; refining an exact row changes nothing.
    EXPECT_LT(ekk.randomSolveError(), 1e-12);
    HVector row_ep;
    row_ep.setup(2);
    ekk.btranUnitRow(1, row_ep);
    EXPECT_EQ(row_ep.count, 1);
    EXPECT_EQ(row_ep.array[1], 1);  // logical basis: the unit row
    ekk.refineUnitBtran(1, row_ep);
    EXPECT_EQ(row_ep.array[1], 1);
    EXPECT_EQ(row_ep.array[0], 0);
    // Column price of a dense row_ep under strategy 3 gives 0 at basic columns.
    HVector dense_ep, row_ap;
    dense_ep.setup(2);
    row_ap.setup(3);
    dense_ep.array = {1, 1};
    dense_ep.index = {0, 1};
    dense_ep.count = 2;
    ekk.info_.price_strategy = kSimplexPriceStrategyRowSwitchColSwitch;
    ekk.basis_.nonbasicFlag_[1] = 0;  // pretend column 1 is basic
    ekk.priceTableauRow(false, dense_ep, row_ap);
    ekk.basis_.nonbasicFlag_[1] = 1;
    EXPECT_EQ(row_ap.array[0], 1);
    EXPECT_EQ(row_ap.array[1], 0);
    EXPECT_EQ(row_ap.array[2], -1);
    // The synthetic clock asks for a rebuild only from 50 updates on.
    HVector column;
    column.setup(2);
    int row_out = 0, hint = 0;
    ekk.ftranPivotColumn(3, column);  // the logical of row 0 in its own place
    ekk.btranUnitRow(0, row_ep);
    ekk.info_.update_limit = 1000;
    ekk.total_synthetic_tick_ = ekk.build_synthetic_tick_ + 1;
    ekk.info_.update_count = 49;
    ekk.updateFactor(&column, &row_ep, &row_out, &hint);
    EXPECT_EQ(hint, 0);
    ekk.ftranPivotColumn(3, column);
    ekk.btranUnitRow(0, row_ep);
    ekk.info_.update_count = 50;
    ekk.updateFactor(&column, &row_ep, &row_out, &hint);
    EXPECT_EQ(hint, kRebuildReasonSyntheticClockSaysInvert);
    // An unexpected model status at the end of a solve is an error.
    ekk.model_status_ = HgModelStatus::kSolutionLimit;
    EXPECT_EQ(ekk.finishSolve(HgStatus::kOk), HgStatus::kError);
    // A time-limit bail-out is sticky even after the limit is raised.
    e.options.time_limit = -1;
    EXPECT_TRUE(ekk.checkBailout());
    EXPECT_EQ(ekk.model_status_, HgModelStatus::kTimeLimit);
    e.options.time_limit = kInf;
    EXPECT_TRUE(ekk.checkBailout());
    // The engine's stop request ends a solve as a user interrupt.
    Engine f;
    f.lp = smallLp();
    f.takeLp();
    std::atomic<bool> stop{true};
    f.ekk.stop_request_ = &stop;
    EXPECT_TRUE(f.ekk.checkBailout());
    EXPECT_EQ(f.ekk.model_status_, HgModelStatus::kInterrupt);
}

TEST(SimplexInstance, DualRayProofOfInfeasibility) {
    // x0 + x1 >= 5 with x in [0, 1]^2: row 0 cannot be met.
    Engine e;
    e.lp.num_col_ = 2;
    e.lp.num_row_ = 1;
    e.lp.col_cost_ = {1, 1};
    e.lp.col_lower_ = {0, 0};
    e.lp.col_upper_ = {1, 1};
    e.lp.row_lower_ = {5};
    e.lp.row_upper_ = {kInf};
    e.lp.a_matrix_.num_col_ = 2;
    e.lp.a_matrix_.num_row_ = 1;
    e.lp.a_matrix_.start_ = {0, 1, 2};
    e.lp.a_matrix_.index_ = {0, 0};
    e.lp.a_matrix_.value_ = {1, 1};
    e.takeLp();
    e.ekk.setUpForSolve();
    HVector row_ep;
    row_ep.setup(1);
    e.ekk.btranUnitRow(0, row_ep);
    EXPECT_TRUE(e.ekk.proofOfPrimalInfeasibility(row_ep, 1));   // y = 1: 5 <= y'Ax <= 2 is impossible
    e.ekk.btranUnitRow(0, row_ep);
    EXPECT_FALSE(e.ekk.proofOfPrimalInfeasibility(row_ep, -1));  // y = -1 meets the infinite row bound
    // With an unbounded column the implied bound is infinite: no proof whatever the gap.
    e.ekk.lp_.col_upper_[1] = kInf;
    e.ekk.btranUnitRow(0, row_ep);
    EXPECT_FALSE(e.ekk.proofOfPrimalInfeasibility(row_ep, 1));
    e.ekk.dual_ray_record_.index = 0;
    e.ekk.dual_ray_record_.sign = 1;
    e.ekk.lp_.col_upper_[1] = 1;
    EXPECT_TRUE(e.ekk.proofOfPrimalInfeasibility());
}

TEST(SimplexAnalysisRecord, RebuildAndProgressLines) {
    tarvos_test::TrvsLog log;
    HgOptions options;
    options.log_dev_level = 1;
    options.timeless_log = true;
    HgTimer timer;
    timer.defineClock("Run");
    HgLp lp;
    lp.num_col_ = 3;
    lp.num_row_ = 2;
    SimplexAnalysis analysis;
    analysis.timer_ = &timer;
    analysis.initialise("lp", lp, options, 0);
    analysis.analyse_runtime = true;
    analysis.simplex_strategy = kSimplexStrategyDual;
    analysis.edge_weight_mode = static_cast<int>(EdgeWeightMode::kSteepestEdge);
    analysis.solve_phase = 2;
    analysis.simplex_iteration_count = 12;
    analysis.objective_value = 1.5;
    analysis.col_aq_density = 0.01;
    analysis.row_ep_density = 0.1;
    analysis.row_ap_density = 1.0;
    analysis.row_DSE_density = 0;
    analysis.num_primal_infeasibility = 2;
    analysis.sum_primal_infeasibility = 0.5;
    analysis.sum_dual_infeasibility = 0;
    analysis.rebuild_reason_string = rebuildReasonToString(1);
    log.take();
    analysis.reportRebuild(false);
    const std::string line = log.all();
    // Density fields: 0.01 gives 3 (just below 4 in double precision), 0.1 gives 1, 1 gives 0, 0 gives 99.
    EXPECT_NE(line.find("Dual_Phase2"), std::string::npos) << line;
    EXPECT_NE(line.find("    3    1    0   99 Prim = 2(0.5) Update limit reached"), std::string::npos) << line;
    EXPECT_EQ(analysis.num_rebuild_report_since_header, 0);
    // Timeless progress lines: one at every fifth check, a forced one at once.
    int lines = 0;
    for (int check = 0; check < 10; check++) {
        log.take();
        analysis.reportProgress(false, false);
        lines += log.all().find("Prim = 2") != std::string::npos;
    }
    EXPECT_EQ(lines, 2);
    log.take();
    analysis.reportProgress(false, true);
    EXPECT_NE(log.all().find("Prim = 2"), std::string::npos);
}

}  // namespace

namespace {
// Rows mixing entries of 1e5 with 7/3 and 1e-3, so that the plain sums of
// large values round by far more than the tolerance.
HgLp badlyScaledRows() {
    HgLp lp;
    lp.num_col_ = 4;
    lp.num_row_ = 3;
    lp.col_cost_ = {1, 1, 1, 1};
    lp.col_lower_.assign(4, -kInf);
    lp.col_upper_.assign(4, kInf);
    lp.row_lower_.assign(3, -kInf);
    lp.row_upper_.assign(3, kInf);
    lp.a_matrix_.num_col_ = 4;
    lp.a_matrix_.num_row_ = 3;
    lp.a_matrix_.start_ = {0, 2, 4, 6, 8};
    lp.a_matrix_.index_ = {0, 1, 0, 2, 1, 2, 0, 2};
    lp.a_matrix_.value_ = {1e5, 7.0 / 3, -0.001, 1e5, 2.74, -1e5, 7.98, 1e-3};
    return lp;
}
}  // namespace

// The plain-double test of the row activities never passes a point whose
// double-double activities leave a bound beyond the tolerance: random points
// with bounds placed at distances around the tolerance from the plain
// activity, unscaled and with row factors, and it passes points well inside.
TEST(SimplexInstance, PlainActivityTestPassesOnlyPointsTheExactTestPasses) {
    for (const bool scaled : {false, true}) {
        SCOPED_TRACE(scaled);
        Engine e;
        e.lp = badlyScaledRows();
        e.takeLp();
        HgLp& lp = e.ekk.lp_;
        if (scaled) {
            lp.scale_.has_scaling = true;
            lp.scale_.num_col = 4;
            lp.scale_.num_row = 3;
            lp.scale_.col = {1, 1, 1, 1};
            lp.scale_.row = {0.25, 4, 1};
            lp.is_scaled_ = true;
        }
        const double tolerance = e.options.primal_feasibility_tolerance;
        const double offsets[] = {0, 1e-9, 3e-8, 4.9e-8, 5e-8, 9e-8, 1e-7, 1.1e-7, 2e-7, 1e-6, 1e-3};
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> exponent(-3, 7), unit(-1, 1);
        int passed = 0, excesses = 0;
        for (int trial = 0; trial < 4000; trial++) {
            std::vector<double> value(7, 0.0);
            for (int j = 0; j < 4; j++) value[j] = (rng() % 5 == 0) ? 0.0 : unit(rng) * std::pow(10.0, exponent(rng));
            for (int i = 0; i < 3; i++) {
                double a = 0;
                for (int j = 0; j < 4; j++)
                    for (int el = lp.a_matrix_.start_[j]; el < lp.a_matrix_.start_[j + 1]; el++)
                        if (lp.a_matrix_.index_[el] == i) a += lp.a_matrix_.value_[el] * value[j];
                const double side = offsets[rng() % std::size(offsets)] * (scaled ? lp.scale_.row[i] : 1.0) *
                                    (rng() % 2 ? 1.0 : 1.0 + std::fabs(a));
                const int kind = static_cast<int>(rng() % 4);
                lp.row_lower_[i] = kind == 1 ? -kInf : a - (kind == 3 ? -side : side);
                lp.row_upper_[i] = kind == 2 ? kInf : a + side;
            }
            const bool clearly = rowActivitiesClearlyWithinBounds(e.ekk, value);
            const double excess = rowActivityExcess(e.ekk, value);
            passed += clearly;
            excesses += excess > 0;
            if (clearly) {
                EXPECT_EQ(excess, 0.0) << "trial " << trial;
            }
        }
        EXPECT_GT(passed, 200);
        EXPECT_GT(excesses, 200);
        // A point far inside its bounds passes; the test needs a positive tolerance.
        std::vector<double> inside = {1, 2, 3, 4, 0, 0, 0};
        lp.row_lower_.assign(3, -10 * (1e5 + 10) * 4);
        lp.row_upper_.assign(3, 10 * (1e5 + 10) * 4);
        EXPECT_TRUE(rowActivitiesClearlyWithinBounds(e.ekk, inside));
        e.options.primal_feasibility_tolerance = 0;
        EXPECT_FALSE(rowActivitiesClearlyWithinBounds(e.ekk, inside));
        e.options.primal_feasibility_tolerance = tolerance;
    }
}

namespace {
// The partition of the row-wise matrix made from scratch for the flags.
void expectPartitionOf(const EkkSimplex& ekk, const std::vector<std::int8_t>& flags, const char* when) {
    SCOPED_TRACE(when);
    HgSparseMatrix fresh;
    fresh.createRowwisePartitioned(ekk.lp_.a_matrix_, flags.data());
    EXPECT_TRUE(ekk.ar_matrix_.isRowwisePartitioned());
    EXPECT_EQ(ekk.ar_matrix_.num_col_, fresh.num_col_);
    EXPECT_EQ(ekk.ar_matrix_.num_row_, fresh.num_row_);
    EXPECT_EQ(ekk.ar_matrix_.start_, fresh.start_);
    EXPECT_EQ(ekk.ar_matrix_.p_end_, fresh.p_end_);
    EXPECT_EQ(ekk.ar_matrix_.index_, fresh.index_);
    EXPECT_EQ(ekk.ar_matrix_.value_, fresh.value_);
}
}  // namespace

// Each solve partitions the row-wise matrix for its start basis; kept copies
// serve an unchanged matrix and a basis that comes back. Whichever copy
// serves, the partition is the one made from scratch, entry for entry, also
// after the previous one was changed in place (as basis changes do) and
// after the matrix itself changed.
TEST(SimplexInstance, RowwisePartitionOfAReturningBasisIsMadeAfresh) {
    Engine e;
    HgRandomGenerator rng(7);
    e.lp = tarvos_test::randomLp(rng, 9, 6);
    e.takeLp();
    EkkSimplex& ekk = e.ekk;
    const int num_tot = ekk.lp_.num_col_ + ekk.lp_.num_row_;
    auto flagsWithBasic = [&](std::vector<int> basic) {
        std::vector<std::int8_t> flags(num_tot, 1);
        for (int v : basic) flags[v] = 0;
        return flags;
    };
    const std::vector<std::vector<std::int8_t>> bases = {
        flagsWithBasic({9, 10, 11, 12, 13, 14}), flagsWithBasic({0, 3, 5, 10, 12, 14}),
        flagsWithBasic({1, 2, 4, 6, 7, 8})};
    auto partitionFor = [&](const std::vector<std::int8_t>& flags, const char* when) {
        ekk.basis_.nonbasicFlag_ = flags;
        ekk.status_.has_ar_matrix = false;
        ekk.setUpRowwiseMatrix();
        expectPartitionOf(ekk, flags, when);
    };
    partitionFor(bases[0], "first meeting of the matrix");
    partitionFor(bases[0], "the matrix comes back");
    partitionFor(bases[0], "the basis comes back");
    partitionFor(bases[1], "a new basis");
    // In-place changes of the partition the instance holds do not reach the kept one.
    std::reverse(ekk.ar_matrix_.index_.begin(), ekk.ar_matrix_.index_.end());
    std::fill(ekk.ar_matrix_.value_.begin(), ekk.ar_matrix_.value_.end(), 0.5);
    partitionFor(bases[1], "the basis comes back after the partition changed");
    partitionFor(bases[2], "another basis");
    partitionFor(bases[0], "an older basis");
    // A changed entry is a changed matrix.
    ekk.lp_.a_matrix_.value_[3] += 1.0;
    partitionFor(bases[0], "the matrix changed, the basis came back");
    partitionFor(bases[0], "the changed matrix comes back");
}

// A PAMI row of at least 1% of the rows is priced by slices, fewer is not. The
// sizes are ones where count times the rounded reciprocal of the row count
// lands just below 0.01 although the row holds exactly 1%.
TEST(PamiColumnChoice, RowOfOnePercentIsPricedBySlices) {
    struct Case {
        int count, num_row;
        bool sliced;
    };
    const Case cases[] = {
        {17, 1700, true}, {29, 2900, true}, {57, 5700, true}, {1, 100, true},  {18, 1700, true},
        {16, 1700, false}, {28, 2900, false}, {0, 100, false}, {0, 1, false}, {1, 1, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pamiRowWorthSlicing(c.count, c.num_row), c.sliced) << c.count << " of " << c.num_row << " rows";
        // The exact fact: count / num_row >= 1/100.
        EXPECT_EQ(100LL * c.count >= c.num_row, c.sliced);
    }
}

// The debugging check of Dantzig weights prints only when the weights are off
// 1 by more than 1e-4 in total, and only in Dantzig mode.
TEST(PamiMajorUpdate, UnitWeightCheckPrintsOnlyOffUnitDantzigWeights) {
    struct Case {
        int mode;
        std::vector<double> weights;
        const char* printed;
    };
    const Case cases[] = {
        {kSimplexEdgeWeightStrategyDantzig, {1, 1}, ""},
        {kSimplexEdgeWeightStrategyDantzig, {1.00005, 0.99996}, ""},
        {kSimplexEdgeWeightStrategyDantzig, {1.5, 0.75}, "Non-unit Edge weight error of 0.75: 999\n"},
        {kSimplexEdgeWeightStrategyDevex, {1.5, 0.75}, ""},
        {kSimplexEdgeWeightStrategySteepestEdge, {4, 9}, ""},
    };
    for (const Case& c : cases) {
        Engine e;
        e.lp = smallLp();
        e.takeLp();
        DualSimplexDataK dual(e.ekk);
        dual.edge_weight_mode = c.mode;
        e.ekk.dual_edge_weight_ = c.weights;
        testing::internal::CaptureStdout();
        const bool reported = dual.checkUnitWeights("999");
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, c.printed) << "mode " << c.mode;
        EXPECT_EQ(reported, *c.printed != 0) << "mode " << c.mode;
    }
}
