// MIP presolve with empty MIP working data on miplib3: cbc solves the
// written reduced model, and the postsolved solution is feasible and
// integral in the original model and reaches its known optimum.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "presolve_test_support.h"
#include "tarvos/presolve/hpresolve.h"

using namespace presolve_test;
using presolve::HgPostsolveStack;
using presolve::HPresolve;

namespace {

bool haveCbc() { return std::system("command -v cbc > /dev/null 2>&1") == 0; }

bool solveWithCbc(const std::string& mps, int numRow, int numCol, std::vector<double>& x) {
    const std::string out = mps + ".sol";
    const std::string cmd = "cbc " + mps + " -solve -printingOptions all -solu " + out + " > /dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return false;
    std::ifstream in(out);
    std::string line;
    if (!std::getline(in, line) || line.find("Optimal") == std::string::npos) return false;
    x.assign(numCol, 0.0);
    for (int k = 0; k < numRow + numCol; ++k) {
        if (!std::getline(in, line)) return false;
        std::istringstream ls(line);
        int index;
        std::string name;
        double value, dual;
        if (!(ls >> index >> name >> value >> dual)) return false;
        if (k >= numRow) x[index] = value;
    }
    return true;
}

}  // namespace

TEST(PresolveMip, CbcOnTheReducedModelReachesTheOriginalOptimum) {
    if (!haveCbc()) GTEST_SKIP() << "cbc not installed";
    const auto optima = readOptima(dataDir() + "/mip/miplib3-optima.csv");
    HgOptions options;
    options.output_flag = false;
    for (const auto& [name, optimum] : optima) {
        SCOPED_TRACE(name);
        HgLp lp;
        ASSERT_TRUE(readModel(dataDir() + "/mip/miplib3/" + name + ".mps", lp));
        ASSERT_TRUE(lp.isMip());
        HgLp reduced = lp;
        HgPostsolveStack stack;
        stack.initIndexMaps(lp.num_row_, lp.num_col_);
        HgTimer timer;
        presolve::HgMipPresolveData mip;
        mip.options = &options;
        mip.orig_model_num_row = lp.num_row_;
        HPresolve p;
        p.setMipData(&mip);
        ASSERT_TRUE(p.okSetInput(reduced, options, -1, &timer));
        p.run(stack);
        ASSERT_TRUE(p.presolveStatus == HgPresolveStatus::kReduced ||
                    p.presolveStatus == HgPresolveStatus::kNotReduced ||
                    p.presolveStatus == HgPresolveStatus::kReducedToEmpty);
        std::vector<double> x;
        if (reduced.num_col_ > 0) {
            Tarvos t;
            t.setOptionValue("output_flag", false);
            ASSERT_EQ(t.passModel(reduced), HgStatus::kOk);
            const std::string file = (std::filesystem::temp_directory_path() /
                                      ("palvex_mip_" + name + "_" + std::to_string(::getpid()) + ".mps"))
                                         .string();
            ASSERT_EQ(t.writeModel(file), HgStatus::kOk);
            ASSERT_TRUE(solveWithCbc(file, reduced.num_row_, reduced.num_col_, x));
            std::remove(file.c_str());
            std::remove((file + ".sol").c_str());
        }
        HgSolution s;
        s.col_value = x;
        s.row_value.assign(reduced.num_row_, 0.0);
        ASSERT_TRUE(stack.undoReductions(options, s));
        ASSERT_EQ(static_cast<int>(s.col_value.size()), lp.num_col_);
        EXPECT_NEAR(objective(lp, s.col_value), optimum, 1e-6 * (1 + std::fabs(optimum)));
        HgSolution check = s;
        check.col_dual.assign(lp.num_col_, 0.0);
        check.row_dual.assign(lp.num_row_, 0.0);
        EXPECT_LE(kkt(lp, check, nullptr).maxPrimal, 1e-6);
        int fractional = 0;
        for (int j = 0; j < lp.num_col_; ++j)
            if (lp.integrality_[j] == HgVarType::kInteger &&
                std::fabs(s.col_value[j] - std::round(s.col_value[j])) > 1e-6)
                ++fractional;
        EXPECT_EQ(fractional, 0);
        printf("%-10s %5d %5d -> %5d %5d\n", name.c_str(), lp.num_row_, lp.num_col_, reduced.num_row_,
               reduced.num_col_);
    }
}
