// Helpers of the presolve tests: reading netlib models, solving an HgLp with
// the interior-point solver (crossover on, so that a basis comes back), and
// a KKT check of a solution and basis on a model.
#pragma once


#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tarvos/ipm/ipk/lp_solver.h"
#include "tarvos/api/tarvos.h"
#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_solution.h"

namespace presolve_test {

// Stands for a missing bound in the models built and checked here; the code below compares against
// it exactly.
constexpr double kInf = std::numeric_limits<double>::infinity();

inline std::string dataDir() { return PALVEX_DATA_DIR; }

// Solves an MPS file with the peer solver `peer` (clp or cbc, which write the
// same listing) and reads its optimal solution: per row, then per column,
// value and dual; the objective too when asked for. False unless optimal.
inline bool solveWithPeer(const std::string& peer, const std::string& mps, int numRow, int numCol, HgSolution& s,
                          double* objective) {
    // The listing lands next to the model under the model's name plus ".sol"; this function leaves
    // it there, so the caller removes both files.
    const std::string out = mps + ".sol";
    const std::string cmd = peer + " " + mps + " -solve -printingOptions all -solu " + out + " > /dev/null 2>&1";
    // A non-zero status from the shell covers a program that cannot be started as well as a failed
    // run; both count as not solved.
    if (std::system(cmd.c_str()) != 0) return false;
    std::ifstream in(out);
    std::string line;
    if (!std::getline(in, line) || line.find("Optimal") == std::string::npos) return false;
    // The 5 skips the word "value" itself, so that the scan starts at the number behind it.
    if (objective) std::sscanf(line.c_str() + line.find("value") + 5, "%lf", objective);
    s.row_value.assign(numRow, 0);
    s.row_dual.assign(numRow, 0);
    s.col_value.assign(numCol, 0);
    s.col_dual.assign(numCol, 0);
    // Rows come first, so with 27 rows k = 27 is the first column. The printed index, not k, picks
    // the place within each group, and the name is read only to get past it.
    for (int k = 0; k < numRow + numCol; ++k) {
        if (!std::getline(in, line)) return false;
        std::istringstream ls(line);
        int index;
        std::string name;
        double value, dual;
        if (!(ls >> index >> name >> value >> dual)) return false;
        if (k < numRow) {
            s.row_value[index] = value;
            s.row_dual[index] = dual;
        } else {
            s.col_value[index] = value;
            s.col_dual[index] = dual;
        }
    }
    // Set only after every line has been read, so a listing that ends early returns false without
    // marking the solution valid here.
    s.value_valid = s.dual_valid = true;
    return true;
}

inline const std::vector<std::string>& netlibNames() {
    static const std::vector<std::string> names{
        "adlittle", "afiro", "agg",     "bandm",   "blend",    "boeing2", "bore3d",  "brandy", "capri",
        "e226",     "israel", "kb2",    "lotfi",   "recipe",   "sc105",   "sc205",   "sc50a",  "sc50b",
        "scagr7",   "scorpion", "sctap1", "share1b", "share2b", "stocfor1", "vtpbase"};
    return names;
}

// Maps model name to optimum from a comma-separated file. The first line is taken as a heading and
// dropped, lines without a comma are passed over, and a repeated name keeps its last value.
inline std::map<std::string, double> readOptima(const std::string& file) {
    std::map<std::string, double> m;
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        const auto comma = line.find(',');
        if (comma == std::string::npos) continue;
        m[line.substr(0, comma)] = std::stod(line.substr(comma + 1));
    }
    return m;
}

// The known optimum of netlib model `name` for the LP as read: e226's listed
// optimum leaves out its objective offset.
inline double netlibOptimum(const std::map<std::string, double>& optima, const std::string& name, const HgLp& lp) {
    // A name that is not in the table throws here instead of being compared with a made-up 0.
    double opt = optima.at(name);
    if (name == "e226") opt += lp.offset_;
    return opt;
}

inline bool readModel(const std::string& path, HgLp& lp) {
    Tarvos t;
    t.setOptionValue("output_flag", false);
    // Only kError counts as failure, so a model read with a warning is still used.
    if (t.readModel(path) == HgStatus::kError) return false;
    lp = t.getLp();
    // rowValues, solveLp and kkt walk start_ as column starts, so the matrix has to be stored by
    // columns before they see it.
    lp.a_matrix_.ensureColwise();
    return true;
}

// Computes r = A x by spreading each column over its rows. r is resized and zeroed first, so old
// contents do not matter, but it must not be the same vector as x.
inline void rowValues(const HgLp& lp, const std::vector<double>& x, std::vector<double>& r) {
    r.assign(lp.num_row_, 0.0);
    const auto& A = lp.a_matrix_;
    for (int j = 0; j < lp.num_col_; ++j)
        for (int p = A.start_[j]; p < A.start_[j + 1]; ++p) r[A.index_[p]] += A.value_[p] * x[j];
}

// Objective in the model's own sense, offset included; a maximisation is not negated.
inline double objective(const HgLp& lp, const std::vector<double>& x) {
    double o = lp.offset_;
    for (int j = 0; j < lp.num_col_; ++j) o += lp.col_cost_[j] * x[j];
    return o;
}

// Solves the LP (either sense) with the interior-point solver and crossover.
// Ranged and free rows get a slack column. Returns false unless optimal.
inline bool solveLp(const HgLp& lp, HgSolution& sol, HgBasis& basis) {
    const int n = lp.num_col_, m = lp.num_row_;
    // The solver is given a minimisation, so the costs of a maximisation go in negated and the
    // duals are multiplied by sigma again on the way out.
    const double sigma = lp.sense_ == ObjSense::kMaximize ? -1.0 : 1.0;
    std::vector<int> start, index;
    std::vector<double> value, cost, lower, upper, rhs;
    std::vector<char> type(m);
    std::vector<int> slackOf(m, -1);
    const auto& A = lp.a_matrix_;
    start.push_back(0);
    for (int j = 0; j < n; ++j) {
        for (int p = A.start_[j]; p < A.start_[j + 1]; ++p) {
            index.push_back(A.index_[p]);
            value.push_back(A.value_[p]);
        }
        start.push_back(static_cast<int>(index.size()));
        cost.push_back(sigma * lp.col_cost_[j]);
        lower.push_back(lp.col_lower_[j]);
        upper.push_back(lp.col_upper_[j]);
    }
    // Slack columns are numbered from n upwards, so the first n entries of the solver's column
    // arrays stay the model's own columns.
    int nn = n;
    for (int i = 0; i < m; ++i) {
        const double l = lp.row_lower_[i], u = lp.row_upper_[i];
        if (l == u) {
            type[i] = '=';
            rhs.push_back(l);
        } else if (l == -kInf && u != kInf) {
            type[i] = '<';
            rhs.push_back(u);
        } else if (u == kInf && l != -kInf) {
            type[i] = '>';
            rhs.push_back(l);
        } else {
            // The row becomes a'x - s = 0 with the row's bounds moved onto s: 1 <= a'x <= 5 turns
            // into s = a'x with 1 <= s <= 5. A free row gets a free s.
            type[i] = '=';
            rhs.push_back(0);
            slackOf[i] = nn++;
            index.push_back(i);
            value.push_back(-1.0);
            // Closes the slack's column after its single entry, which keeps start one longer than
            // the number of columns.
            start.push_back(static_cast<int>(index.size()));
            cost.push_back(0);
            lower.push_back(l);
            upper.push_back(u);
        }
    }
    // A model without rows and columns is answered here, with an empty but valid solution and
    // basis, and never reaches the solver.
    if (n == 0 && m == 0) {
        sol.col_value.clear();
        sol.row_value.clear();
        sol.col_dual.clear();
        sol.row_dual.clear();
        sol.value_valid = sol.dual_valid = true;
        basis.col_status.clear();
        basis.row_status.clear();
        basis.valid = true;
        return true;
    }
    ipk::LpSolver solver;
    ipk::Parameters p;
    p.print_output = 0;
    p.crossover_choice = 1;
    solver.SetParameters(p);
    if (solver.LoadModel(m, nn, start.data(), index.data(), value.data(), rhs.data(), type.data(), 0.0,
                         cost.data(), lower.data(), upper.data()) != 0)
        return false;
    solver.Solve();
    const ipk::Info info = solver.GetInfo();
    // An imprecise interior-point result is let through because the crossover after it must still
    // end optimal.
    if (info.status_ipm != ipk::IPK_STATUS_optimal && info.status_ipm != ipk::IPK_STATUS_imprecise) return false;
    if (info.status_crossover != ipk::IPK_STATUS_optimal) return false;
    std::vector<double> x(nn), slack(m), y(m), z(nn);
    std::vector<int32_t> cb(m), vb(nn);
    if (solver.GetBasicSolution(x.data(), slack.data(), y.data(), z.data(), cb.data(), vb.data()) != 0) return false;
    // Only the model's own columns are copied; the values of the slack columns behind them are
    // dropped.
    sol.col_value.assign(x.begin(), x.begin() + n);
    sol.col_dual.resize(n);
    for (int j = 0; j < n; ++j) sol.col_dual[j] = sigma * z[j];
    sol.row_dual.resize(m);
    for (int i = 0; i < m; ++i) sol.row_dual[i] = sigma * y[i];
    // Row activities are recomputed from x on the original rows, since a ranged row was passed to
    // the solver as an equation with side 0.
    rowValues(lp, sol.col_value, sol.row_value);
    sol.value_valid = sol.dual_valid = true;
    auto colStatus = [](int v) {
        switch (v) {
            case 0: return HgBasisStatus::kBasic;
            case -1: return HgBasisStatus::kLower;
            case -2: return HgBasisStatus::kUpper;
            default: return HgBasisStatus::kZero;
        }
    };
    basis.col_status.resize(n);
    for (int j = 0; j < n; ++j) basis.col_status[j] = colStatus(vb[j]);
    basis.row_status.resize(m);
    for (int i = 0; i < m; ++i) {
        // The slack equals the row's activity and carries its bounds, so its status is the row's
        // status: a slack at its upper bound 5 means the row is at 5.
        if (slackOf[i] >= 0) {
            basis.row_status[i] = colStatus(vb[slackOf[i]]);
        } else if (cb[i] == 0) {
            basis.row_status[i] = HgBasisStatus::kBasic;
        } else if (type[i] == '<') {
            basis.row_status[i] = HgBasisStatus::kUpper;
        } else if (type[i] == '>') {
            basis.row_status[i] = HgBasisStatus::kLower;
        } else {
            // An equation has equal sides, so the sign of the dual picks one. Multiplying by sigma
            // again gives the minimisation dual: for a maximisation with row_dual 2 that is -2,
            // hence kUpper.
            basis.row_status[i] = sol.row_dual[i] * sigma < 0 ? HgBasisStatus::kUpper : HgBasisStatus::kLower;
        }
    }
    basis.valid = true;
    return true;
}

struct KktResult {
    double maxPrimal = 0, maxDual = 0, maxResidual = 0, gap = 0;
    int basicCount = 0, badStatus = 0;
    // Stays -1 while no violation above 0 has been found.
    int worstDual = -1;  // column, or number of columns + row, of the largest dual sign violation
};

// Primal feasibility, the dual residual c - A'y - z, dual signs for the
// model's sense, the primal-dual gap and (when given) basis consistency.
// Row violations are relative to the row's absolute activity; boundTol says
// when a value counts as at its bound.
inline KktResult kkt(const HgLp& lp, const HgSolution& s, const HgBasis* basis, double boundTol = 1e-7) {
    KktResult k;
    const int n = lp.num_col_, m = lp.num_row_;
    const double sigma = lp.sense_ == ObjSense::kMaximize ? -1.0 : 1.0;
    std::vector<double> r, absActivity(m, 0.0);
    rowValues(lp, s.col_value, r);
    for (int j = 0; j < n; ++j)
        for (int p = lp.a_matrix_.start_[j]; p < lp.a_matrix_.start_[j + 1]; ++p)
            absActivity[lp.a_matrix_.index_[p]] += std::fabs(lp.a_matrix_.value_[p] * s.col_value[j]);
    std::vector<double> res(lp.col_cost_), resScale(n, 1.0);
    const auto& A = lp.a_matrix_;
    for (int j = 0; j < n; ++j) {
        // The residual is measured against the larger of 1 + |c| and the sum of |a y|. With c = 3
        // and terms 500 and -497 the scale is 997, so rounding in large cancelling terms does not
        // count as an error.
        resScale[j] += std::fabs(lp.col_cost_[j]);
        double sum = 0;
        for (int p = A.start_[j]; p < A.start_[j + 1]; ++p) {
            res[j] -= A.value_[p] * s.row_dual[A.index_[p]];
            sum += std::fabs(A.value_[p] * s.row_dual[A.index_[p]]);
        }
        resScale[j] = std::max(resScale[j], sum);
    }
    auto viol = [](double v, double l, double u) {
        // An infinite bound makes its quotient NaN. Comparisons with NaN are false, so the leading
        // 0.0 survives; it has to stay first in the list.
        return std::max({0.0, (l - v) / (1 + std::fabs(l)), (v - u) / (1 + std::fabs(u))});
    };
    // dual sign violation of a variable with value v, bounds [l,u] and dual d (min form)
    auto dualViol = [](double v, double l, double u, double d, double tol) {
        // The test for infinity is needed: with l = -inf both sides of the comparison would be
        // infinite, and every value would count as at its bound.
        const bool atL = l != -kInf && std::fabs(v - l) <= tol * (1 + std::fabs(l));
        const bool atU = u != kInf && std::fabs(v - u) <= tol * (1 + std::fabs(u));
        // A fixed variable may have a dual of either sign. At the lower bound alone d must not be
        // negative, at the upper not positive, and between the bounds it must be 0.
        if (atL && atU) return 0.0;
        if (atL) return std::max(0.0, -d);
        if (atU) return std::max(0.0, d);
        return std::fabs(d);
    };
    double pobj = lp.offset_, dobj = lp.offset_;
    for (int j = 0; j < n; ++j) {
        k.maxPrimal = std::max(k.maxPrimal, viol(s.col_value[j], lp.col_lower_[j], lp.col_upper_[j]));
        k.maxResidual = std::max(k.maxResidual, std::fabs(res[j] - s.col_dual[j]) / resScale[j]);
        const double dv =
            dualViol(s.col_value[j], lp.col_lower_[j], lp.col_upper_[j], sigma * s.col_dual[j], boundTol);
        if (dv > k.maxDual) {
            k.maxDual = dv;
            k.worstDual = j;
        }
        pobj += lp.col_cost_[j] * s.col_value[j];
        const double d = s.col_dual[j];
        // A positive dual in minimisation form prices the lower bound, a negative one the upper: x
        // >= 2 with d = 3 adds 6 to the dual objective.
        const double b = sigma * d > 0 ? lp.col_lower_[j] : lp.col_upper_[j];
        // Skipping infinite bounds keeps the sum finite. A dual that leans on a bound that is not
        // there shows up in maxDual instead.
        if (d != 0 && std::isfinite(b)) dobj += d * b;
    }
    for (int i = 0; i < m; ++i) {
        // Activity and sides are divided by the same scale, never below 1. Terms 1000 and -999
        // give 1999, so a miss of 1e-4 counts as about 5e-8.
        const double scale = std::max(1.0, absActivity[i]);
        k.maxPrimal = std::max(k.maxPrimal, viol(r[i] / scale, lp.row_lower_[i] / scale, lp.row_upper_[i] / scale));
        const double dv = dualViol(r[i] / scale, lp.row_lower_[i] / scale, lp.row_upper_[i] / scale,
                                   sigma * s.row_dual[i], boundTol);
        if (dv > k.maxDual) {
            k.maxDual = dv;
            k.worstDual = n + i;
        }
        const double d = s.row_dual[i];
        const double b = sigma * d > 0 ? lp.row_lower_[i] : lp.row_upper_[i];
        if (d != 0 && std::isfinite(b)) dobj += d * b;
    }
    k.gap = std::fabs(pobj - dobj) / (1 + std::fabs(pobj));
    if (basis) {
        auto check = [&](HgBasisStatus st, double v, double l, double u) {
            if (st == HgBasisStatus::kBasic) {
                // A basic variable may take any value here; kkt only counts it, and the caller
                // compares the count with the number of rows.
                ++k.basicCount;
                return;
            }
            const double tol = 1e-6;
            if (st == HgBasisStatus::kLower && std::fabs(v - l) > tol * (1 + std::fabs(l))) ++k.badStatus;
            if (st == HgBasisStatus::kUpper && std::fabs(v - u) > tol * (1 + std::fabs(u))) ++k.badStatus;
            // kZero is accepted only for a variable that is free on both sides and sits at 0.
            if (st == HgBasisStatus::kZero && (std::fabs(v) > tol || l != -kInf || u != kInf)) ++k.badStatus;
            // kNonbasic does not say which bound the variable is at, so a finished basis must not
            // contain it.
            if (st == HgBasisStatus::kNonbasic) ++k.badStatus;
        };
        for (int j = 0; j < n; ++j) check(basis->col_status[j], s.col_value[j], lp.col_lower_[j], lp.col_upper_[j]);
        // Rows are checked with the activities computed from x, not with the row_value stored in
        // the solution.
        for (int i = 0; i < m; ++i) check(basis->row_status[i], r[i], lp.row_lower_[i], lp.row_upper_[i]);
    }
    return k;
}

}  // namespace presolve_test
