// The simplex instance on the netlib models with glpsol's optimal bases:
// its solves match dense solves, the set-up finds the basis optimal with
// glpsol's primal and dual values and a clean KKT check, the debug checks
// find no logical error, and random basis changes keep the solves exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "tests/tarvos_simplex/simplex_test_support.h"

namespace {
using simplex_test::Engine;

// The largest absolute difference is divided by the largest magnitude in want, but never by less
// than 1, so small vectors are judged by absolute error. With want {200, 0} and got {200.002, 0}
// the result is 0.002 / 200 = 1e-5. The loop runs over want, so got must be at least as long.
double relativeError(const std::vector<double>& got, const std::vector<double>& want) {
    double err = 0, norm = 1;
    for (size_t i = 0; i < want.size(); i++) {
        err = std::max(err, std::fabs(got[i] - want[i]));
        norm = std::max(norm, std::fabs(want[i]));
    }
    return err / norm;
}

std::vector<double> dense(const HVector& v, int n) {
    std::vector<double> d(n);
    for (int i = 0; i < n; i++) d[i] = v.array[i];
    return d;
}

// Column of variable var of [A I] as a dense vector.
std::vector<double> denseColumn(const HgLp& lp, int var) {
    std::vector<double> c(lp.num_row_, 0.0);
    if (var < lp.num_col_) {
        // Entries are added, so a row index that occurs twice in the column contributes its sum.
        // The start_ array is indexed by variable, which needs the matrix stored by columns.
        for (int el = lp.a_matrix_.start_[var]; el < lp.a_matrix_.start_[var + 1]; el++)
            c[lp.a_matrix_.index_[el]] += lp.a_matrix_.value_[el];
    } else {
        // Variables from num_col_ on stand for rows: with 32 columns, variable 35 is the unit
        // vector of row 3.
        c[var - lp.num_col_] = 1;
    }
    return c;
}

// The reference factor is built from the current basicIndex_, independently of the engine's own
// factor. Call this only when the basis and the factor agree, that is after updateFactor and not
// between it and applyBasisChange.
void checkSolvesAgainstDense(EkkSimplex& ekk, std::mt19937& rng, const std::string& name, int samples) {
    const HgLp& lp = ekk.lp_;
    const int m = lp.num_row_;
    factor_test::DenseLu lu(factor_test::denseBasis(lp, ekk.basis_.basicIndex_), m);
    // A fatal assertion leaves only this helper; the calling test carries on.
    ASSERT_FALSE(lu.singular) << name;
    HVector column, row_ep;
    column.setup(m);
    row_ep.setup(m);
    std::uniform_int_distribution<int> pick_var(0, lp.num_col_ + m - 1), pick_row(0, m - 1);
    for (int s = 0; s < samples; s++) {
        const int var = pick_var(rng);
        ekk.ftranPivotColumn(var, column);
        EXPECT_LT(relativeError(dense(column, m), lu.solve(denseColumn(lp, var))), 1e-9) << name << " var " << var;
        const int row = pick_row(rng);
        // Row `row` of the basis inverse is the solution of the transposed system with a unit
        // right-hand side, which is what the dense solve below computes.
        ekk.btranUnitRow(row, row_ep);
        std::vector<double> unit(m, 0.0);
        unit[row] = 1;
        EXPECT_LT(relativeError(dense(row_ep, m), lu.solveTranspose(unit)), 1e-9) << name << " row " << row;
    }
}

TEST(SimplexNetlib, GlpsolOptimalBasesSolveAndCheckClean) {
    int checked = 0;
    for (const std::string& name : simplex_test::netlibModels()) {
        const std::string path = std::string(PALVEX_DATA_DIR) + "/lp/netlib/" + name + ".mps";
        Engine e;
        // A model that can't be read is passed over without a failure; the count at the end of the
        // test limits how many may drop out.
        if (!factor_test::readModel(path, e.lp)) continue;
        const simplex_test::GlpsolSolution glpsol = simplex_test::glpsolSolution(path, e.lp, name);
        if (!glpsol.ok) {
            ADD_FAILURE() << name << ": no optimal glpsol solution";
            continue;
        }
        // Copied before takeLp, so that the KKT check measures the solution against the model as
        // it was read.
        const HgLp original = e.lp;
        e.options.debug_level = 3;
        e.takeLp();
        ASSERT_EQ(e.ekk.setBasis(glpsol.basis), HgStatus::kOk) << name;
        ASSERT_EQ(e.ekk.initialiseSimplexLpBasisAndFactor(true), HgStatus::kOk) << name;
        std::mt19937 rng(7);
        checkSolvesAgainstDense(e.ekk, rng, name, 12);
        // The set-up computes values and duals from the factor and finds the basis optimal.
        e.ekk.setUpForSolve();
        EXPECT_EQ(e.ekk.model_status_, HgModelStatus::kOptimal) << name;
        EXPECT_EQ(e.ekk.checkReadyToSolve(kSimplexAlgorithmDual, kSolvePhase2), kCheckOk) << name;
        EXPECT_LT(e.ekk.debugSimplex(name.c_str(), kSimplexAlgorithmDual, kSolvePhaseOptimal, false), kCheckLogicalError)
            << name;
        const HgSolution solution = e.ekk.getSolution();
        const HgBasis basis = e.ekk.toHgBasis(e.ekk.lp_);
        EXPECT_LT(simplex_test::kktViolation(original, solution, basis), 1e-7) << name;
        EXPECT_LT(relativeError(solution.col_value, glpsol.col_value), 1e-6) << name;
        EXPECT_LT(relativeError(solution.row_value, glpsol.row_value), 1e-6) << name;
        EXPECT_LT(relativeError(solution.row_dual, glpsol.row_dual), 1e-6) << name;
        EXPECT_LT(relativeError(solution.col_dual, glpsol.col_dual), 1e-6) << name;
        e.ekk.computePrimalObjectiveValue();
        // glpsol reads the objective row's right-hand side as the constant, we as its negative.
        const double offset = e.ekk.lp_.offset_;
        // Both sides are reduced to the plain cost sum. With a right-hand side of 5 our offset is
        // -5 and glpsol's constant is 5: we subtract -5, and glpsol's value has -5 added.
        EXPECT_NEAR(e.ekk.info_.primal_objective_value - offset, glpsol.objective + offset,
                    1e-6 * (1 + std::fabs(glpsol.objective)))
            << name;
        checked++;
    }
    EXPECT_GE(checked, 20);
}

TEST(SimplexNetlib, RandomBasisChangesUpToTheUpdateLimitKeepSolvesExact) {
    for (const std::string name : {"afiro", "sc105", "scagr7", "israel", "bandm"}) {
        const std::string path = std::string(PALVEX_DATA_DIR) + "/lp/netlib/" + name + ".mps";
        Engine e;
        ASSERT_TRUE(factor_test::readModel(path, e.lp)) << name;
        const simplex_test::GlpsolSolution glpsol = simplex_test::glpsolSolution(path, e.lp, name);
        ASSERT_TRUE(glpsol.ok) << name;
        e.takeLp();
        ASSERT_EQ(e.ekk.setBasis(glpsol.basis), HgStatus::kOk);
        e.ekk.setUpForSolve();
        const int m = e.ekk.lp_.num_row_;
        const int num_tot = e.ekk.numTot();
        // Equal to the loop bound below, so the rebuild hint is expected at the 40th update. An
        // earlier hint ends the loop with updates below 40 and fails the count check.
        e.ekk.info_.update_limit = 40;
        HVector column, row_ep;
        column.setup(m);
        row_ep.setup(m);
        std::mt19937 rng(11);
        std::uniform_int_distribution<int> pick(0, num_tot - 1);
        int updates = 0, hint = 0;
        while (updates < 40 && hint == 0) {
            const int var = pick(rng);
            // Only a nonbasic variable can enter; a basic one is drawn again without counting as
            // an update.
            if (!e.ekk.basis_.nonbasicFlag_[var]) continue;
            e.ekk.ftranPivotColumn(var, column);
            int row_out = -1;
            double best = 0;
            // The pivot is the largest entry of the column, with no ratio test. The bases may
            // therefore become infeasible, which doesn't matter to the solves being tested.
            for (int k = 0; k < column.count; k++) {
                const int r = column.index[k];
                if (std::fabs(column.array[r]) > best) {
                    best = std::fabs(column.array[r]);
                    row_out = r;
                }
            }
            // An empty column leaves row_out at -1. A small pivot such as 0.05 is also rejected,
            // since the basis determinant is multiplied by the pivot and a tiny one would bring
            // the basis close to singular.
            if (row_out < 0 || best < 0.1) continue;
            // This solve must come before the basis change: column and row_ep both have to belong
            // to the old basis when the factor is updated.
            e.ekk.btranUnitRow(row_out, row_ep);
            e.ekk.simplex_nla_.transformForUpdate(column, row_ep, var, row_out);
            e.ekk.applyBasisChange(var, row_out, -1);
            e.ekk.updateFactor(&column, &row_ep, &row_out, &hint);
            updates++;
            if (updates % 10 == 0) {
                // A separate generator keeps the checks from using up draws of rng, so the
                // sequence of entering variables doesn't depend on how often or how much is
                // checked.
                std::mt19937 check_rng(updates);
                checkSolvesAgainstDense(e.ekk, check_rng, name + std::string(" after updates"), 4);
            }
        }
        EXPECT_EQ(hint, kRebuildReasonUpdateLimitReached) << name;
        EXPECT_EQ(updates, 40) << name;
        // A refactorisation of the changed basis gives the same solves.
        EXPECT_TRUE(e.ekk.getNonsingularInverse());
        std::mt19937 rng2(3);
        checkSolvesAgainstDense(e.ekk, rng2, name + std::string(" refactored"), 6);
        e.ekk.status_.has_ar_matrix = false;  // the test changed the basis without updating the row copy
        EXPECT_LT(e.ekk.randomSolveError(), 1e-9) << name;
    }
}

}  // namespace
