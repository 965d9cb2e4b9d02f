#pragma once
// Independent checks of LP results for the simplex solve tests: the KKT
// conditions of an optimal solution (bounds, row activities, reduced costs
// and their signs, duality gap from the bounds), a Farkas certificate of
// infeasibility and a primal ray of unboundedness.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tarvos/api/tarvos.h"

namespace lp_check {

constexpr double kInf = std::numeric_limits<double>::infinity();

inline std::string dataDir() {
    const char* env = std::getenv("PALVEX_DATA_DIR");
    return env ? std::string(env) : std::string(PALVEX_DATA_DIR);
}

// The infeasible LPs of the shared set (lp/infeasible/NAME.mps).
inline const std::vector<std::string> kInfeasibleLps = {"bgprtr", "ex73a", "forest6", "galenet",
                                                        "itest2", "itest6", "klein1",  "woodinfe"};

// No output, and the simplex on the model as given (no presolve).
inline void quiet(Tarvos& tarvos) {
    tarvos.setOptionValue("output_flag", false);
    tarvos.setOptionValue("presolve", std::string("false"));
}

// Runs the simplex with `strategy`, quietly, on the infeasible LP `name` of the
// shared set; false when the model does not read.
inline bool runInfeasibleLp(Tarvos& tarvos, const std::string& name, int strategy) {
    quiet(tarvos);
    tarvos.setOptionValue("simplex_strategy", strategy);
    if (tarvos.readModel(dataDir() + "/lp/infeasible/" + name + ".mps") != HgStatus::kOk) return false;
    tarvos.run();
    return true;
}

inline std::map<std::string, double> netlibOptima() {
    std::map<std::string, double> optima;
    std::ifstream in(dataDir() + "/lp/netlib-optima.csv");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        optima[line.substr(0, comma)] = std::stod(line.substr(comma + 1));
    }
    return optima;
}

// Largest scaled violation of the optimality conditions of (lp, solution);
// `what` names the worst one.
inline double kktViolation(const HgLp& lp_in, const HgSolution& sol, std::string* what = nullptr) {
    HgLp lp = lp_in;
    lp.a_matrix_.ensureColwise();
    const int n = lp.num_col_;
    const int m = lp.num_row_;
    const double s = lp.sense_ == ObjSense::kMinimize ? 1.0 : -1.0;
    double worst = 0;
    auto note = [&](double v, const std::string& text) {
        if (v > worst) {
            worst = v;
            if (what) *what = text;
        }
    };
    if (static_cast<int>(sol.col_value.size()) != n || static_cast<int>(sol.row_value.size()) != m ||
        static_cast<int>(sol.col_dual.size()) != n || static_cast<int>(sol.row_dual.size()) != m) {
        if (what) *what = "solution sizes";
        return kInf;
    }
    // Primal: bounds and activities.
    std::vector<double> activity(m, 0.0);
    std::vector<double> aty(n, 0.0);
    for (int j = 0; j < n; j++) {
        const double x = sol.col_value[j];
        note((lp.col_lower_[j] - x) / (1 + std::fabs(lp.col_lower_[j])), "column lower bound " + std::to_string(j));
        note((x - lp.col_upper_[j]) / (1 + std::fabs(lp.col_upper_[j])), "column upper bound " + std::to_string(j));
        for (int el = lp.a_matrix_.start_[j]; el < lp.a_matrix_.start_[j + 1]; el++) {
            const int i = lp.a_matrix_.index_[el];
            activity[i] += lp.a_matrix_.value_[el] * x;
            aty[j] += lp.a_matrix_.value_[el] * sol.row_dual[i];
        }
    }
    for (int i = 0; i < m; i++) {
        const double r = activity[i];
        note(std::fabs(r - sol.row_value[i]) / (1 + std::fabs(r)), "row activity " + std::to_string(i));
        note((lp.row_lower_[i] - r) / (1 + std::fabs(lp.row_lower_[i])), "row lower bound " + std::to_string(i));
        note((r - lp.row_upper_[i]) / (1 + std::fabs(lp.row_upper_[i])), "row upper bound " + std::to_string(i));
    }
    // Dual: reduced costs and their signs; the dual objective from the bounds.
    const double tol = 1e-7;
    HgDoubleDouble primal_objective = lp.offset_;
    HgDoubleDouble dual_objective = lp.offset_;
    auto sign_check = [&](double value, double lower, double upper, double dual, const std::string& name) {
        const bool at_lower = lower > -kInf && std::fabs(value - lower) <= 1e-7 * (1 + std::fabs(lower));
        const bool at_upper = upper < kInf && std::fabs(value - upper) <= 1e-7 * (1 + std::fabs(upper));
        const double sd = s * dual;
        if (!at_lower) note(sd - tol, name + " dual sign (not at lower)");
        if (!at_upper) note(-sd - tol, name + " dual sign (not at upper)");
        if (sd > 0) dual_objective += dual * lower;
        if (sd < 0) dual_objective += dual * upper;
    };
    for (int j = 0; j < n; j++) {
        const double d = lp.col_cost_[j] - aty[j];
        note(std::fabs(d - sol.col_dual[j]) / (1 + std::fabs(lp.col_cost_[j])), "reduced cost " + std::to_string(j));
        sign_check(sol.col_value[j], lp.col_lower_[j], lp.col_upper_[j], d, "column " + std::to_string(j));
        primal_objective += lp.col_cost_[j] * sol.col_value[j];
    }
    for (int i = 0; i < m; i++)
        sign_check(sol.row_value[i], lp.row_lower_[i], lp.row_upper_[i], sol.row_dual[i], "row " + std::to_string(i));
    const double p = primal_objective.value();
    const double d = dual_objective.value();
    note(std::fabs(p - d) / (1 + std::fabs(p)), "duality gap");
    return worst;
}

// Whether y (or -y) proves that no x within the column bounds meets the row bounds.
inline bool farkasCertificate(const HgLp& lp_in, const std::vector<double>& y_in) {
    HgLp lp = lp_in;
    lp.a_matrix_.ensureColwise();
    for (double sign : {1.0, -1.0}) {
        // For feasible x: y^T A x <= sum_i max over [L_i, U_i] of y_i r_i, and
        // y^T A x = z^T x >= sum_j min over [l_j, u_j] of z_j x_j.
        double upper = 0;
        bool upper_finite = true;
        for (int i = 0; i < lp.num_row_; i++) {
            const double y = sign * y_in[i];
            if (y == 0) continue;
            const double bound = y > 0 ? lp.row_upper_[i] : lp.row_lower_[i];
            if (std::isinf(bound)) {
                upper_finite = false;
                break;
            }
            upper += y * bound;
        }
        if (!upper_finite) continue;
        double lower = 0;
        bool lower_finite = true;
        double scale = 1;
        for (int j = 0; j < lp.num_col_; j++) {
            double z = 0;
            for (int el = lp.a_matrix_.start_[j]; el < lp.a_matrix_.start_[j + 1]; el++)
                z += lp.a_matrix_.value_[el] * sign * y_in[lp.a_matrix_.index_[el]];
            if (std::fabs(z) <= 1e-9) {
                // Treat as zero, but charge it at the widest finite bound.
                const double width = std::max(std::fabs(lp.col_lower_[j]), std::fabs(lp.col_upper_[j]));
                if (!std::isinf(width)) lower -= std::fabs(z) * width;
                continue;
            }
            const double bound = z > 0 ? lp.col_lower_[j] : lp.col_upper_[j];
            if (std::isinf(bound)) {
                lower_finite = false;
                break;
            }
            lower += z * bound;
            scale = std::max(scale, std::fabs(z * bound));
        }
        if (lower_finite && lower > upper + 1e-7 * scale) return true;
    }
    return false;
}

// Whether r is a direction of unbounded improvement of the LP.
inline bool primalRay(const HgLp& lp_in, const std::vector<double>& r) {
    HgLp lp = lp_in;
    lp.a_matrix_.ensureColwise();
    const double s = lp.sense_ == ObjSense::kMinimize ? 1.0 : -1.0;
    double norm = 0;
    double objective = 0;
    std::vector<double> ar(lp.num_row_, 0.0);
    for (int j = 0; j < lp.num_col_; j++) {
        norm = std::max(norm, std::fabs(r[j]));
        objective += lp.col_cost_[j] * r[j];
        if (lp.col_lower_[j] > -kInf && r[j] < -1e-9) return false;
        if (lp.col_upper_[j] < kInf && r[j] > 1e-9) return false;
        for (int el = lp.a_matrix_.start_[j]; el < lp.a_matrix_.start_[j + 1]; el++)
            ar[lp.a_matrix_.index_[el]] += lp.a_matrix_.value_[el] * r[j];
    }
    if (norm == 0) return false;
    for (int i = 0; i < lp.num_row_; i++) {
        if (lp.row_lower_[i] > -kInf && ar[i] < -1e-9 * norm) return false;
        if (lp.row_upper_[i] < kInf && ar[i] > 1e-9 * norm) return false;
    }
    return s * objective < -1e-9 * norm;
}

}  // namespace lp_check
