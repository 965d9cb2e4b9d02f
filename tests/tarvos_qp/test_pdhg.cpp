// The first-order LP solver on netlib and on the infeasible set, called
// directly; every optimal answer is checked against the known optimum and by
// a KKT check written here.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tarvos/api/tarvos.h"
#include "tarvos/qp/first_order/pdhg.h"
#include "tarvos/qp/hg_first_order_lp.h"

namespace {

// Runs solveLpPdhg on LP models read from data files and judges what it returns. readLp turns a
// model file into a column-wise HgLp, and pdhgOptions supplies the solver settings. The netlib
// test takes its model names from the map netlibOptima builds, and recomputes the objective and
// the kktErrors figures from the returned point instead of relying on the solver's own report. The
// infeasible models have no optimum to compare with, so there only the status and the logged
// verdict are tested.
std::string dataPath(const std::string& rel) { return std::string(PALVEX_DATA_DIR) + "/" + rel; }

HgLp readLp(const std::string& path) {
    Tarvos t;
    t.setOptionValue("output_flag", false);
    // EXPECT is used because a gtest ASSERT cannot stand in a function that returns a value; after
    // a failed read the caller still gets an LP.
    EXPECT_EQ(t.readModel(path), HgStatus::kOk) << path;
    HgLp lp = t.getLp();
    // kktErrors walks start_ by column, and solveLpPdhg refuses a matrix that is not column-wise.
    lp.a_matrix_.ensureColwise();
    return lp;
}

std::map<std::string, double> netlibOptima() {
    std::map<std::string, double> optima;
    std::ifstream in(dataPath("lp/netlib-optima.csv"));
    std::string line;
    while (std::getline(in, line)) {
        std::stringstream ss(line);
        std::string name, value;
        // The name ends at the first comma and the value is the rest of the line; a blank line or
        // one without a comma is skipped.
        if (!std::getline(ss, name, ',') || !std::getline(ss, value)) continue;
        try {
            // stod throws on text such as a heading, and since C++17 the right side is evaluated
            // first, so no zero entry is left under that name. A repeated name keeps its last
            // value.
            optima[name] = std::stod(value);
        } catch (...) {
        }
    }
    return optima;
}

// primal and dual are absolute amounts and gap is relative. Starting from 0 means that slack,
// which gives negative differences, never shows as an error.
struct Kkt {
    double primal = 0, dual = 0, gap = 0;
};

// Largest primal violation, largest dual violation (reduced-cost consistency
// and signs against the active bounds) and relative duality gap.
Kkt kktErrors(const HgLp& lp, const HgSolution& s) {
    Kkt k;
    const int n = lp.num_col_, m = lp.num_row_;
    const double sense = lp.sense_ == ObjSense::kMaximize ? -1.0 : 1.0;
    std::vector<double> ax(m, 0.0), aty(n, 0.0);
    for (int j = 0; j < n; ++j)
        for (int el = lp.a_matrix_.start_[j]; el < lp.a_matrix_.start_[j + 1]; ++el) {
            ax[lp.a_matrix_.index_[el]] += lp.a_matrix_.value_[el] * s.col_value[j];
            aty[j] += lp.a_matrix_.value_[el] * s.row_dual[lp.a_matrix_.index_[el]];
        }
    double primal_obj = lp.offset_, dual_obj = lp.offset_;
    for (int j = 0; j < n; ++j) {
        const double x = s.col_value[j];
        k.primal = std::max({k.primal, lp.col_lower_[j] - x, x - lp.col_upper_[j]});
        primal_obj += lp.col_cost_[j] * x;
        const double z = s.col_dual[j];
        k.dual = std::max(k.dual, std::fabs(lp.col_cost_[j] - aty[j] - z));
        // Only the sign tests use zs; dual_obj adds the unflipped z, so it stays in the model's
        // own sense like primal_obj.
        const double zs = sense * z;  // minimisation sign
        if (zs > 0) {
            // A positive multiplier needs a finite lower bound to rest on. Without one it has no
            // term in the dual objective, so its whole size counts as dual violation: when
            // minimising, z = 0.001 on a column with no lower bound gives 0.001.
            if (lp.col_lower_[j] <= -1e20) k.dual = std::max(k.dual, zs);
            else dual_obj += z * lp.col_lower_[j];
        } else if (zs < 0) {
            if (lp.col_upper_[j] >= 1e20) k.dual = std::max(k.dual, -zs);
            else dual_obj += z * lp.col_upper_[j];
        }
    }
    for (int i = 0; i < m; ++i) {
        // Bounds are tested on the recomputed activity ax, so a wrong row_value cannot hide a
        // violated row.
        k.primal = std::max({k.primal, std::fabs(ax[i] - s.row_value[i]), lp.row_lower_[i] - ax[i],
                             ax[i] - lp.row_upper_[i]});
        const double y = s.row_dual[i], ys = sense * y;
        if (ys > 0) {
            if (lp.row_lower_[i] <= -1e20) k.dual = std::max(k.dual, ys);
            else dual_obj += y * lp.row_lower_[i];
        } else if (ys < 0) {
            if (lp.row_upper_[i] >= 1e20) k.dual = std::max(k.dual, -ys);
            else dual_obj += y * lp.row_upper_[i];
        }
    }
    // The 1 keeps the divisor positive when both objectives are zero. Objectives 100 and 99 give 1
    // / 200 = 0.005.
    k.gap = std::fabs(primal_obj - dual_obj) / (1 + std::fabs(primal_obj) + std::fabs(dual_obj));
    return k;
}

// No time limit: the iteration limit alone ends a run, so what a run
// reports does not depend on the speed of the machine.
HgOptions pdhgOptions(double tol, int iterations) {
    Tarvos t;
    t.setOptionValue("output_flag", false);
    HgOptions options = t.getOptions();
    options.primal_feasibility_tolerance = tol;
    options.dual_feasibility_tolerance = tol;
    options.pdhg_d_gap_tol = tol;
    options.pdhg_iteration_limit = iterations;
    options.time_limit = kHgInf;
    return options;
}

}  // namespace

TEST(Pdhg, NetlibOptimaAndKkt) {
    const auto optima = netlibOptima();
    ASSERT_FALSE(optima.empty());
    const HgOptions options = pdhgOptions(1e-6, 200000);
    int optimal = 0;
    for (const auto& [name, optimum] : optima) {
        if (name == "e226") continue;  // its listed value leaves out the objective constant
        const HgLp lp = readLp(dataPath("lp/netlib/" + name + ".mps"));
        HgBasis basis;
        HgSolution solution;
        HgModelStatus status = HgModelStatus::kNotset;
        HgInfo info;
        ASSERT_EQ(solveLpPdhg(options, lp, basis, solution, status, info), HgStatus::kOk) << name;
        EXPECT_FALSE(basis.valid);
        ASSERT_TRUE(solution.value_valid && solution.dual_valid);
        EXPECT_GT(info.pdhg_iteration_count, 0);
        if (status != HgModelStatus::kOptimal) {
            // the method's one other end here: the iteration limit, used up
            EXPECT_EQ(status, HgModelStatus::kIterationLimit) << name;
            // The reported count can be one below the limit, so 199999 passes here.
            EXPECT_GE(info.pdhg_iteration_count, options.pdhg_iteration_limit - 1) << name;
            std::printf("%-10s %s after %d iterations\n", name.c_str(), hgModelStatusToString(status).c_str(),
                        info.pdhg_iteration_count);
            continue;
        }
        ++optimal;
        double obj = lp.offset_;
        for (int j = 0; j < lp.num_col_; ++j) obj += lp.col_cost_[j] * solution.col_value[j];
        // Relative above 1 and absolute below: an optimum of 5000 allows 0.5, one of 0.2 allows
        // 0.0001.
        EXPECT_LE(std::fabs(obj - optimum), 1e-4 * std::max(1.0, std::fabs(optimum))) << name << " " << obj;
        const Kkt k = kktErrors(lp, solution);
        // These bounds repeat the 1e-6 given to pdhgOptions above, times ten; change them
        // together.
        EXPECT_LE(k.primal, 1e-6 * 10) << name;
        EXPECT_LE(k.dual, 1e-6 * 10) << name;
        EXPECT_LE(k.gap, 1e-6 * 10) << name;
        std::printf("%-10s optimal after %6d iterations, objective %.10g\n", name.c_str(),
                    info.pdhg_iteration_count, obj);
    }
    // Runs that hit the iteration limit skip the checks above, so without this floor the test
    // could pass with no optimum verified.
    EXPECT_GE(optimal, 10);
}

TEST(Pdhg, InfeasibleLpsNeverOptimal) {
    const HgOptions options = pdhgOptions(1e-6, 20000);
    for (const char* name : {"bgprtr", "ex73a", "forest6", "galenet", "itest2", "itest6", "klein1", "woodinfe"}) {
        const HgLp lp = readLp(dataPath(std::string("lp/infeasible/") + name + ".mps"));
        HgBasis basis;
        HgSolution solution;
        HgModelStatus status = HgModelStatus::kNotset;
        HgInfo info;
        ASSERT_EQ(solveLpPdhg(options, lp, basis, solution, status, info), HgStatus::kOk) << name;
        // Running out of iterations is accepted too; only a claimed optimum fails.
        EXPECT_NE(status, HgModelStatus::kOptimal) << name;
        std::printf("%-10s %s after %d iterations\n", name, hgModelStatusToString(status).c_str(),
                    info.pdhg_iteration_count);
    }
}

// The four certificate tests are all made, current iterate first: on galenet
// both the current and the averaged iterate certify primal infeasibility at
// the stop, and the verdict names the last of them, the average.
TEST(Pdhg, InfeasibilityVerdictNamesTheLastCertificate) {
    HgOptions options = pdhgOptions(1e-6, 20000);
    // The verdict is read from the log, which pdhgOptions leaves switched off.
    options.output_flag = true;
    const HgLp lp = readLp(dataPath("lp/infeasible/galenet.mps"));
    HgBasis basis;
    HgSolution solution;
    HgModelStatus status = HgModelStatus::kNotset;
    HgInfo info;
    testing::internal::CaptureStdout();
    ASSERT_EQ(solveLpPdhg(options, lp, basis, solution, status, info), HgStatus::kOk);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, HgModelStatus::kUnboundedOrInfeasible);
    EXPECT_NE(out.find("Infeasible or unbounded: primal infeasible. [A]\n"), std::string::npos) << out;
}
