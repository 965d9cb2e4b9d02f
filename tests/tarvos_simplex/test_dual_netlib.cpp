// The netlib LPs solved by every simplex strategy and through the dual LP (the
// parallel variants, with the infeasible LPs and 1, 2 and 4 threads, when built
// as the parallel test):
// each optimum equals the published value and passes the KKT check.
#include <gtest/gtest.h>

#include <string>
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
