#pragma once
// Helpers of the simplex tests: an instance set up on an LP held by the test,
// glpsol's optimal solution (plain format: statuses and values) and a KKT check.
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tarvos/base/hg_callback.h"
#include "tarvos/base/hg_info.h"
#include "tarvos/simplex/lp_solve.h"
#include "tests/tarvos_factor/factor_test_support.h"

namespace simplex_test {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The records an LP solve borrows, owned by the test.
struct Engine {
    HgLp lp;
    HgBasis basis;
    HgSolution solution;
    HgInfo info;
    EkkSimplex ekk;
    HgCallback callback;
    HgOptions options;
    HgTimer timer;
    Engine() {
        options.output_flag = false;
        timer.defineClock("Run");
        timer.start(0);
    }
    LpSolveContext context() { return LpSolveContext(lp, basis, solution, info, ekk, callback, options, timer); }
    // Hand the LP to the instance (as a simplex solve does) and install the basis.
    void takeLp() {
        LpSolveContext c = context();
        ekk.moveLpAndInitialise(c);
    }
};

struct GlpsolSolution {
    bool ok = false;
    HgBasis basis;
    std::vector<double> col_value, col_dual, row_value, row_dual;
    double objective = 0;
};

inline HgBasisStatus statusOf(const std::string& s) {
    if (s == "b") return HgBasisStatus::kBasic;
    if (s == "u") return HgBasisStatus::kUpper;
    if (s == "s") return HgBasisStatus::kZero;
    return HgBasisStatus::kLower;  // l, f
}

// glpsol's optimal solution of an MPS model (free or fixed format by content).
inline GlpsolSolution glpsolSolution(const std::string& mps_path, const HgLp& lp, const std::string& tag,
                                     const std::string& extra = "") {
    GlpsolSolution result;
    const std::string sol = "/tmp/palvex_simplex_" + tag + "_" + std::to_string(::getpid()) + ".sol";
    const std::string cmd = "glpsol --mps '" + mps_path + "' " + extra + " -w '" + sol + "' > /dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return result;
    std::ifstream in(sol);
    std::string line;
    result.basis.col_status.assign(lp.num_col_, HgBasisStatus::kLower);
    result.basis.row_status.assign(lp.num_row_, HgBasisStatus::kBasic);
    result.col_value.assign(lp.num_col_, 0);
    result.col_dual.assign(lp.num_col_, 0);
    result.row_value.assign(lp.num_row_, 0);
    result.row_dual.assign(lp.num_row_, 0);
    int rows = -1, cols = -1;
    std::string prim_status;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string kind;
        ls >> kind;
        if (kind == "s") {
            std::string what, dual_status;
            ls >> what >> rows >> cols >> prim_status >> dual_status >> result.objective;
        } else if (kind == "i" || kind == "j") {
            int number;
            std::string status;
            double prim, dual;
            ls >> number >> status >> prim >> dual;
            const int k = number - 1;
            if (kind == "i" && k < lp.num_row_) {
                result.basis.row_status[k] = statusOf(status);
                result.row_value[k] = prim;
                result.row_dual[k] = dual;
            } else if (kind == "j" && k < lp.num_col_) {
                result.basis.col_status[k] = statusOf(status);
                result.col_value[k] = prim;
                result.col_dual[k] = dual;
            }
        }
    }
    std::remove(sol.c_str());
    result.basis.valid = true;
    result.basis.alien = false;
    result.basis.usable = true;
    result.ok = rows == lp.num_row_ && cols == lp.num_col_ && prim_status == "f";
    return result;
}

// Largest violation of primal feasibility, dual feasibility (by the basis
// statuses) and the two residuals; values relative to 1 + |value|.
inline double kktViolation(const HgLp& lp, const HgSolution& s, const HgBasis& basis) {
    double worst = 0;
    auto bump = [&](double v) { worst = std::max(worst, v); };
    std::vector<double> activity(lp.num_row_, 0.0), aty(lp.num_col_, 0.0);
    const HgSparseMatrix& a = lp.a_matrix_;
    for (int j = 0; j < lp.num_col_; j++)
        for (int el = a.start_[j]; el < a.start_[j + 1]; el++) {
            activity[a.index_[el]] += a.value_[el] * s.col_value[j];
            aty[j] += a.value_[el] * s.row_dual[a.index_[el]];
        }
    const double sense = lp.sense_ == ObjSense::kMaximize ? -1 : 1;
    for (int i = 0; i < lp.num_row_; i++) {
        bump(std::fabs(activity[i] - s.row_value[i]) / (1 + std::fabs(s.row_value[i])));
        bump((lp.row_lower_[i] - s.row_value[i]) / (1 + std::fabs(lp.row_lower_[i])));
        bump((s.row_value[i] - lp.row_upper_[i]) / (1 + std::fabs(lp.row_upper_[i])));
        const double y = sense * s.row_dual[i];
        if (basis.row_status[i] == HgBasisStatus::kBasic) bump(std::fabs(y));
        if (lp.row_lower_[i] == -kInf) bump(y);   // dual of a row at its upper bound is <= 0
        if (lp.row_upper_[i] == kInf) bump(-y);
    }
    for (int j = 0; j < lp.num_col_; j++) {
        bump(std::fabs(lp.col_cost_[j] - aty[j] - s.col_dual[j]) / (1 + std::fabs(lp.col_cost_[j])));
        bump((lp.col_lower_[j] - s.col_value[j]) / (1 + std::fabs(lp.col_lower_[j])));
        bump((s.col_value[j] - lp.col_upper_[j]) / (1 + std::fabs(lp.col_upper_[j])));
        const double d = sense * s.col_dual[j];
        if (basis.col_status[j] == HgBasisStatus::kBasic) bump(std::fabs(d));
        if (lp.col_lower_[j] == -kInf) bump(d);
        if (lp.col_upper_[j] == kInf) bump(-d);
        // Complementarity: a dual away from zero needs the value at the matching bound.
        if (d > 1e-7) bump(std::min(1.0, std::fabs(s.col_value[j] - lp.col_lower_[j])) * std::min(1.0, d));
        if (d < -1e-7) bump(std::min(1.0, std::fabs(s.col_value[j] - lp.col_upper_[j])) * std::min(1.0, -d));
    }
    return worst;
}

inline std::vector<std::string> netlibModels() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(PALVEX_DATA_DIR) + "/lp/netlib"))
        if (entry.path().extension() == ".mps") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Rows i = 0..num_row-1 of (i + 1) x0 - x1 with bounds [a_i - 1, a_i + 1]
// around their activity a_i = i - 1 at x = (1, 2); the magnitude of the
// terms of row i is i + 3.
inline HgLp rowsAroundThePoint(int num_row) {
    HgLp lp;
    lp.num_col_ = 2;
    lp.num_row_ = num_row;
    lp.col_cost_ = {0, 0};
    lp.col_lower_ = {0, 0};
    lp.col_upper_ = {5, 5};
    lp.a_matrix_.num_col_ = 2;
    lp.a_matrix_.num_row_ = num_row;
    lp.a_matrix_.start_ = {0, num_row, 2 * num_row};
    for (int i = 0; i < num_row; i++) {
        lp.a_matrix_.index_.push_back(i);
        lp.a_matrix_.value_.push_back(i + 1);
    }
    for (int i = 0; i < num_row; i++) {
        lp.a_matrix_.index_.push_back(i);
        lp.a_matrix_.value_.push_back(-1);
        lp.row_lower_.push_back(i - 2);
        lp.row_upper_.push_back(i);
    }
    return lp;
}

}  // namespace simplex_test
