// The netlib LPs solved by every simplex strategy and through the dual LP:
// each optimum equals the published value and passes the KKT check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvos/api/tarvos.h"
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
                         ::testing::Values(SolveCase{"DualSerial", 1, -1}, SolveCase{"DualSip", 2, -1},
                                           SolveCase{"DualPami", 3, -1}, SolveCase{"Primal", 4, -1},
                                           SolveCase{"ThroughTheDual", 1, 1}),
                         [](const ::testing::TestParamInfo<SolveCase>& info) { return info.param.label; });

}  // namespace
