// The netlib LPs solved by every simplex strategy and through the dual LP (the
// parallel variants, with the infeasible LPs and 1, 2 and 4 threads, when built
// as the parallel test):
// each optimum equals the published value and passes the KKT check.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tarvos/api/tarvos.h"
#include "tarvos/base/hg_scheduler.h"
#include "tests/tarvos_simplex/lp_check_support.h"

namespace {

struct SolveCase {
    const char* label;
    int strategy;
    int dualize;
};

class NetlibSolve : public ::testing::TestWithParam<SolveCase> {};

TEST_P(NetlibSolve, OptimaMatchAndPassKkt) {
    const SolveCase c = GetParam();
    const auto optima = lp_check::netlibOptima();
    ASSERT_EQ(optima.size(), 25u);
    for (const auto& [name, optimum] : optima) {
        SCOPED_TRACE(name);
        Tarvos tarvos;
        tarvos.setOptionValue("output_flag", false);
        tarvos.setOptionValue("presolve", std::string("false"));
        tarvos.setOptionValue("simplex_strategy", c.strategy);
        tarvos.setOptionValue("simplex_dualize_strategy", c.dualize);
        ASSERT_EQ(tarvos.readModel(lp_check::dataDir() + "/lp/netlib/" + name + ".mps"), HgStatus::kOk);
        ASSERT_EQ(tarvos.run(), HgStatus::kOk);
        ASSERT_EQ(tarvos.getModelStatus(), HgModelStatus::kOptimal);
        double objective = tarvos.getInfo().objective_function_value;
        // The netlib figure of e226 leaves out the objective constant (see the data README).
        if (name == "e226") objective -= tarvos.getLp().offset_;
        EXPECT_NEAR(objective, optimum, 1e-6 * (1 + std::fabs(optimum)));
        std::string worst;
        const double violation = lp_check::kktViolation(tarvos.getLp(), tarvos.getSolution(), &worst);
        EXPECT_LT(violation, 1e-6) << worst;
        EXPECT_GT(tarvos.getInfo().simplex_iteration_count, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Strategies, NetlibSolve,
#ifdef PALVEX_PARALLEL_SIMPLEX_TESTS
                         ::testing::Values(SolveCase{"DualSip", 2, -1}, SolveCase{"DualPami", 3, -1}),
#else
                         ::testing::Values(SolveCase{"DualSerial", 1, -1}, SolveCase{"Primal", 4, -1},
                                           SolveCase{"ThroughTheDual", 1, 1}),
#endif
                         [](const ::testing::TestParamInfo<SolveCase>& info) { return info.param.label; });

#ifndef PALVEX_PARALLEL_SIMPLEX_TESTS
// Squared norms of the rows of the inverse of the scaled basis matrix, by
// dense Gaussian elimination (independent of the factorisation): the exact
// dual steepest-edge weights of that basis.
std::vector<double> exactDualSteepestEdgeWeights(const HgLp& lp, const std::vector<int>& basic_index) {
    const int m = lp.num_row_;
    const HgSparseMatrix& a = lp.a_matrix_;
    const bool scaled = lp.scale_.has_scaling;
    // Row k of bt is basic column k of the scaled basis matrix: bt = B^T.
    std::vector<std::vector<double>> bt(m, std::vector<double>(m, 0.0));
    for (int k = 0; k < m; k++) {
        const int v = basic_index[k];
        if (v >= lp.num_col_) {
            bt[k][v - lp.num_col_] = 1;
            continue;
        }
        for (int el = a.start_[v]; el < a.start_[v + 1]; el++) {
            const int i = a.index_[el];
            bt[k][i] = a.value_[el] * (scaled ? lp.scale_.col[v] * lp.scale_.row[i] : 1.0);
        }
    }
    // Solve B^T Y = I: row r of B^{-1} is column r of Y.
    std::vector<std::vector<double>> y(m, std::vector<double>(m, 0.0));
    for (int k = 0; k < m; k++) y[k][k] = 1;
    for (int c = 0; c < m; c++) {
        int p = c;
        for (int r = c + 1; r < m; r++)
            if (std::fabs(bt[r][c]) > std::fabs(bt[p][c])) p = r;
        std::swap(bt[p], bt[c]);
        std::swap(y[p], y[c]);
        for (int r = 0; r < m; r++) {
            if (r == c || bt[r][c] == 0) continue;
            const double f = bt[r][c] / bt[c][c];
            for (int k = c; k < m; k++) bt[r][k] -= f * bt[c][k];
            for (int k = 0; k < m; k++) y[r][k] -= f * y[c][k];
        }
    }
    std::vector<double> weight(m, 0.0);
    for (int i = 0; i < m; i++)
        for (int r = 0; r < m; r++) {
            const double entry = y[i][r] / bt[i][i];
            weight[r] += entry * entry;
        }
    return weight;
}

// The weights the dual simplex keeps by its update through a whole solve
// (hundreds of basis changes, with bound flips and refactorisations) are the
// exact ones of the final basis.
TEST(DualSteepestEdge, UpdatedWeightsEqualExactNormsAfterNetlibSolves) {
    for (const std::string name : {"bandm", "sctap1", "scagr7"}) {
        SCOPED_TRACE(name);
        Tarvos tarvos;
        lp_check::quiet(tarvos);
        ASSERT_EQ(tarvos.readModel(lp_check::dataDir() + "/lp/netlib/" + name + ".mps"), HgStatus::kOk);
        ASSERT_EQ(tarvos.run(), HgStatus::kOk);
        ASSERT_EQ(tarvos.getModelStatus(), HgModelStatus::kOptimal);
        const EkkSimplex& ekk = tarvos.simplexState();
        ASSERT_TRUE(ekk.status_.has_dual_steepest_edge_weights);
        ASSERT_GT(tarvos.getInfo().simplex_iteration_count, 50);
        const std::vector<double> exact = exactDualSteepestEdgeWeights(tarvos.getLp(), ekk.basis_.basicIndex_);
        ASSERT_EQ(ekk.dual_edge_weight_.size(), exact.size());
        double error = 0, norm = 0;
        for (size_t i = 0; i < exact.size(); i++) {
            error += std::fabs(ekk.dual_edge_weight_[i] - exact[i]);
            norm += exact[i];
        }
        EXPECT_LT(error / norm, 1e-8);
    }
}
#endif

#ifdef PALVEX_PARALLEL_SIMPLEX_TESTS
using lp_check::kInfeasibleLps;
using lp_check::quiet;

TEST(ParallelDual, InfeasibleLps) {
    for (const int strategy : {2, 3}) {
        for (const std::string& name : kInfeasibleLps) {
            SCOPED_TRACE(name + " strategy " + std::to_string(strategy));
            Tarvos tarvos;
            ASSERT_TRUE(lp_check::runInfeasibleLp(tarvos, name, strategy));
            EXPECT_EQ(tarvos.getModelStatus(), HgModelStatus::kInfeasible);
        }
    }
}

TEST(ParallelDual, SameOptimumAndIterationsWithOneTwoAndFourThreads) {
    for (const int strategy : {2, 3}) {
        std::vector<int> iterations;
        for (const int threads : {1, 2, 4}) {
            SCOPED_TRACE("strategy " + std::to_string(strategy) + " threads " + std::to_string(threads));
            resetGlobalScheduler(true);
            Tarvos tarvos;
            quiet(tarvos);
            tarvos.setOptionValue("threads", threads);
            tarvos.setOptionValue("simplex_strategy", strategy);
            tarvos.setOptionValue("simplex_min_concurrency", 4);
            tarvos.setOptionValue("simplex_max_concurrency", 4);
            ASSERT_EQ(tarvos.readModel(lp_check::dataDir() + "/lp/netlib/sctap1.mps"), HgStatus::kOk);
            ASSERT_EQ(tarvos.run(), HgStatus::kOk);
            ASSERT_EQ(tarvos.getModelStatus(), HgModelStatus::kOptimal);
            EXPECT_NEAR(tarvos.getInfo().objective_function_value, 1412.25, 1e-6);
            EXPECT_LT(lp_check::kktViolation(tarvos.getLp(), tarvos.getSolution()), 1e-6);
            iterations.push_back(tarvos.getInfo().simplex_iteration_count);
        }
        // The work depends on the concurrency, not on the threads running it.
        EXPECT_EQ(iterations[0], iterations[1]);
        EXPECT_EQ(iterations[0], iterations[2]);
    }
    resetGlobalScheduler(true);
}
#endif

}  // namespace
