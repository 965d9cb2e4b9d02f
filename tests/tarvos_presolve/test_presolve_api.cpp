// Presolve through the solver object: the presolved model written as MPS
// and solved by clp reaches the original optimum, and postsolving clp's
// solution gives a KKT-clean optimum of the original model; maximisation
// models get their duals in the model's own sign convention.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "presolve_test_support.h"
#include "tarvos/api/tarvos.h"

using namespace presolve_test;

namespace {

// Asks the shell whether clp is on the path; status 0 means it was found.
bool haveClp() { return std::system("command -v clp > /dev/null 2>&1") == 0; }

// Solves an MPS file with clp and reads its full solution listing.
bool solveWithClp(const std::string& mps, int numRow, int numCol, HgSolution& s, double& objective) {
    return presolve_test::solveWithPeer("clp", mps, numRow, numCol, s, &objective);
}

// The process id keeps test processes running at the same time apart, and the stem keeps the
// models within one process apart.
std::string tempFile(const std::string& stem) {
    return (std::filesystem::temp_directory_path() / ("palvex_presolve_" + stem + "_" + std::to_string(::getpid()) +
                                                      ".mps"))
        .string();
}

}  // namespace

TEST(PresolveApi, ClpSolvesThePresolvedModelAndPostsolveRestoresTheOptimum) {
    if (!haveClp()) GTEST_SKIP() << "clp not installed";
    const auto optima = readOptima(dataDir() + "/lp/netlib-optima.csv");
    for (const std::string& name : netlibNames()) {
        SCOPED_TRACE(name);
        Tarvos t;
        t.setOptionValue("output_flag", false);
        ASSERT_EQ(t.readModel(dataDir() + "/lp/netlib/" + name + ".mps"), HgStatus::kOk);
        // A copy of the model as read, taken before presolve, so that the postsolved solution is
        // checked against the original and not the reduced model.
        HgLp lp = t.getLp();
        lp.a_matrix_.ensureColwise();
        const double opt = netlibOptimum(optima, name, lp);
        ASSERT_EQ(t.presolve(), HgStatus::kOk);
        // The steps below need a reduced model that still has something to solve, so any other
        // outcome ends the test here.
        ASSERT_EQ(t.getModelPresolveStatus(), HgPresolveStatus::kReduced);
        const HgLp& reduced = t.getPresolvedLp();
        EXPECT_EQ(t.getPresolveComponent().info.n_rows_removed, lp.num_row_ - reduced.num_row_);
        const std::string file = tempFile(name);
        ASSERT_EQ(t.writePresolvedModel(file), HgStatus::kOk);
        HgSolution s;
        double clpObjective = 0;
        ASSERT_TRUE(solveWithClp(file, reduced.num_row_, reduced.num_col_, s, clpObjective));
        std::remove(file.c_str());
        // solveWithPeer put its listing under the model file's name plus ".sol".
        std::remove((file + ".sol").c_str());
        // The reduced model's offset is part of objective(), so its optimum must equal that of the
        // original model without any correction. For an optimum of -100 the allowance is about
        // 1e-4.
        EXPECT_NEAR(objective(reduced, s.col_value), opt, 1e-6 * (1 + std::fabs(opt)));
        // clp prints eight significant digits
        const double tol = 1e-5;
        {
            // No basis is passed, because the listing supplies only values and duals.
            const KktResult k0 = kkt(reduced, s, nullptr, tol);
            EXPECT_LE(k0.maxPrimal, tol);
            EXPECT_LE(k0.maxDual, tol);
        }
        // The second pass postsolves the same reduced solution again and must meet the same
        // limits, so postsolve may not use up what presolve recorded.
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_EQ(t.postsolve(s), HgStatus::kOk);
            const HgSolution& r = t.getSolution();
            // Checked before objective and kkt index the vector by the original columns.
            ASSERT_EQ(static_cast<int>(r.col_value.size()), lp.num_col_);
            EXPECT_NEAR(objective(lp, r.col_value), opt, 1e-6 * (1 + std::fabs(opt)));
            const KktResult k = kkt(lp, r, nullptr, tol);
            EXPECT_LE(k.maxPrimal, tol);
            EXPECT_LE(k.maxResidual, tol);
            EXPECT_LE(k.maxDual, tol) << k.worstDual;
            EXPECT_LE(k.gap, tol);
        }
    }
}

TEST(PresolveApi, MaximisationDualsTakeTheModelsSigns) {
    const auto optima = readOptima(dataDir() + "/lp/netlib-optima.csv");
    for (const std::string name : {"afiro", "sc50a", "scorpion", "boeing2", "share2b", "stocfor1"}) {
        SCOPED_TRACE(name);
        HgLp lp;
        ASSERT_TRUE(readModel(dataDir() + "/lp/netlib/" + name + ".mps", lp));
        // Taken straight from the table: e226, the one model whose optimum needs its offset added,
        // is not in this list.
        double opt = optima.at(name);
        // Negating costs, offset and sense together keeps the optimal points and flips the
        // objective: a minimum of 5 becomes a maximum of -5.
        for (double& c : lp.col_cost_) c = -c;
        lp.offset_ = -lp.offset_;
        lp.sense_ = ObjSense::kMaximize;
        Tarvos t;
        t.setOptionValue("output_flag", false);
        ASSERT_EQ(t.passModel(lp), HgStatus::kOk);
        ASSERT_EQ(t.presolve(), HgStatus::kOk);
        ASSERT_EQ(t.getModelPresolveStatus(), HgPresolveStatus::kReduced);
        HgSolution s;
        HgBasis b;
        // solveLp takes either sense and returns duals in the sense of the model it was given.
        ASSERT_TRUE(solveLp(t.getPresolvedLp(), s, b));
        ASSERT_EQ(t.postsolve(s), HgStatus::kOk);
        EXPECT_EQ(t.getModelStatus(), HgModelStatus::kOptimal);
        const HgSolution& r = t.getSolution();
        EXPECT_NEAR(objective(lp, r.col_value), -opt, 1e-6 * (1 + std::fabs(opt)));
        // kkt multiplies the duals by -1 for a maximisation, so duals left in minimisation form
        // would show up in maxDual or maxResidual.
        const KktResult k = kkt(lp, r, nullptr);
        // Tighter than in the clp test, since these numbers do not pass through a printed listing.
        EXPECT_LE(k.maxPrimal, 1e-7);
        EXPECT_LE(k.maxResidual, 1e-7);
        EXPECT_LE(k.maxDual, 1e-7);
        EXPECT_LE(k.gap, 1e-7);
        // postsolve with the reduced basis restores a basis of the original model
        ASSERT_EQ(t.presolve(), HgStatus::kOk);
        t.postsolve(s, b);
        EXPECT_EQ(t.getBasis().col_status.size(), static_cast<std::size_t>(lp.num_col_));
        // Read from the presolve component, which holds the postsolved solution and basis that are
        // checked together here.
        const KktResult kb = kkt(lp, t.getPresolveComponent().data.postsolve_solution_,
                                 &t.getPresolveComponent().data.postsolve_basis_);
        // A basis has as many basic variables as the model has rows, counted over columns and rows
        // together.
        EXPECT_EQ(kb.basicCount, lp.num_row_);
        EXPECT_EQ(kb.badStatus, 0);
        EXPECT_LE(kb.maxDual, 1e-7);
    }
}

TEST(PresolveApi, InfeasibleModelIsReportedByPresolve) {
    HgLp lp;
    lp.num_col_ = 2;
    lp.num_row_ = 2;
    lp.col_cost_ = {1, 1};
    lp.col_lower_ = {0, 0};
    lp.col_upper_ = {1, 1};
    // Row 0 asks for x0 + x1 >= 3, but with both columns at most 1 the sum reaches only 2. Row 1,
    // at most 5, can never be violated.
    lp.row_lower_ = {3, -kInf};
    lp.row_upper_ = {kInf, 5};
    lp.a_matrix_.format_ = MatrixFormat::kColwise;
    lp.a_matrix_.num_col_ = 2;
    lp.a_matrix_.num_row_ = 2;
    lp.a_matrix_.start_ = {0, 2, 4};
    lp.a_matrix_.index_ = {0, 1, 0, 1};
    lp.a_matrix_.value_ = {1, 1, 1, 1};
    Tarvos t;
    t.setOptionValue("output_flag", false);
    ASSERT_EQ(t.passModel(lp), HgStatus::kOk);
    t.presolve();
    EXPECT_EQ(t.getModelPresolveStatus(), HgPresolveStatus::kInfeasible);
    EXPECT_EQ(t.getModelStatus(), HgModelStatus::kInfeasible);
    // Infeasibility is an answer and not an error: run returns kOk and the model status stays
    // kInfeasible.
    EXPECT_EQ(t.run(), HgStatus::kOk);
    EXPECT_EQ(t.getModelStatus(), HgModelStatus::kInfeasible);
}
