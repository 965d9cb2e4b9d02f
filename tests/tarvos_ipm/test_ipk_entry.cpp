// The engine's entries into the interior-point solver, checked against
// independent facts: netlib optima, a KKT check of every returned solution
// and the basic solution recomputed from the returned basis by a dense solve.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tarvos/ipm/ipk_entry.h"
#include "tarvos/ipm/ipk_transfer.h"
#include "tarvos/api/tarvos.h"
#include "tarvos/base/hg_scheduler.h"

namespace {

const std::string kData = PALVEX_DATA_DIR;

// The first test requires as many parsed optima as there are names here, so this list and the csv
// file have to grow or shrink together.
const std::vector<std::string> kNetlib = {
    "adlittle", "afiro",    "agg",     "bandm",   "blend",   "boeing2", "bore3d",
    "brandy",   "capri",    "e226",    "israel",  "kb2",     "lotfi",   "recipe",
    "sc105",    "sc205",    "sc50a",   "sc50b",   "scagr7",  "scorpion", "sctap1",
    "share1b",  "share2b",  "stocfor1", "vtpbase"};

// Reads lines of the form "name,number". A line without a comma is skipped, and so is one whose
// second field is not a number, such as a header. The right side of the assignment is evaluated
// first, so a throwing stod leaves no empty entry in the map and the size check of the callers
// still holds. An unreadable file gives an empty map, which that check or the at() in reference
// then exposes.
std::map<std::string, double> netlibOptima() {
    std::map<std::string, double> optima;
    std::ifstream in(kData + "/lp/netlib-optima.csv");
    std::string line;
    while (std::getline(in, line)) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        try {
            optima[line.substr(0, comma)] = std::stod(line.substr(comma + 1));
        } catch (...) {
        }
    }
    return optima;
}

// Returns a copy, which outlives the Tarvos object that read the file. The matrix is brought to
// column-wise form because the checks below walk start_, index_ and value_ column by column and
// would misread a row-wise matrix. A warning from the reader is accepted, only an error counts as
// a failure.
HgLp readLp(const std::string& path) {
    Tarvos t;
    t.setOptionValue("output_flag", false);
    EXPECT_NE(t.readModel(path), HgStatus::kError) << path;
    HgLp lp = t.getLp();
    lp.a_matrix_.ensureColwise();
    return lp;
}

// Holds everything the two entries read and write, so that a test can set options or a clock
// before the call and inspect the results after it. The status starts as an error, so a run that
// was never solved cannot pass for a good one. For cross the caller has to fill solution first,
// since the crossover starts from that point; solve needs no such point.
struct IpkRun {
    HgOptions options;
    HgTimer timer;
    HgBasis basis;
    HgSolution solution;
    HgModelStatus model_status = HgModelStatus::kNotset;
    HgInfo info;
    HgStatus status = HgStatus::kError;
    IpkRun() {
        options.output_flag = false;
        info.ipm_iteration_count = 0;
        info.crossover_iteration_count = 0;
    }
    HgStatus solve(const HgLp& lp, HgCallback* callback = nullptr) {
        status = solveLpIpk(options, timer, lp, basis, solution, model_status, info, callback);
        return status;
    }
    HgStatus cross(const HgLp& lp, HgCallback* callback = nullptr) {
        status = runIpkCrossover(options, lp, basis, solution, model_status, info, callback);
        return status;
    }
};

// Plain sum in the LP's own sense: for a maximisation it returns the maximum itself, and callers
// that need minimisation signs multiply by the sense themselves.
double objective(const HgLp& lp, const std::vector<double>& x, bool with_offset) {
    double v = with_offset ? lp.offset_ : 0.0;
    for (int j = 0; j < lp.num_col_; ++j) v += lp.col_cost_[j] * x[j];
    return v;
}

// KKT conditions of the LP for values x (columns), r (rows) and duals z, y
// in the engine's convention (col_dual = c - A'y, row duals y, signs of the
// LP's sense). Tolerances relative to the size of the data.
void expectKkt(const HgLp& lp, const std::vector<double>& x, const std::vector<double>& r,
               const std::vector<double>& z, const std::vector<double>& y, double tol,
               const std::string& what, bool check_duals = true) {
    const int n = lp.num_col_, m = lp.num_row_;
    // The integer value of the sense serves as a sign factor: multiplied by it, costs and duals
    // read as those of a minimisation, so one set of sign rules covers both senses.
    const double sense = static_cast<int>(lp.sense_);
    ASSERT_EQ(static_cast<int>(x.size()), n);
    ASSERT_EQ(static_cast<int>(r.size()), m);
    std::vector<double> activity(m, 0.0), reduced(n);
    // scales: 1 + the largest finite bound (primal), 1 + the largest cost (dual)
    double pscale = 1.0, dscale = 1.0;
    // An infinite bound counts as 0, otherwise the scale and with it the tolerance would become
    // infinite and each check would pass.
    auto bound_size = [](double b) { return std::isfinite(b) ? std::fabs(b) : 0.0; };
    for (int j = 0; j < n; ++j) {
        pscale = std::max({pscale, 1 + bound_size(lp.col_lower_[j]), 1 + bound_size(lp.col_upper_[j])});
        dscale = std::max(dscale, 1 + std::fabs(lp.col_cost_[j]));
    }
    for (int i = 0; i < m; ++i)
        pscale = std::max({pscale, 1 + bound_size(lp.row_lower_[i]), 1 + bound_size(lp.row_upper_[i])});
    // Primal and dual residuals are scaled apart. With tol 1e-7 and 99 as the largest finite
    // bound, pscale is 100 and values may be off by 1e-5, whatever the size of the costs.
    const double ptol = tol * pscale, dtol = tol * dscale;
    // Shared by all the checks below: the first four violations are printed in full, later ones
    // are only counted, and the final comparison with 0 shows the total.
    int bad = 0;
    for (int j = 0; j < n; ++j) {
        // One pass over the columns builds both products: the row activities A x and the reduced
        // costs c - A'y.
        reduced[j] = lp.col_cost_[j];
        for (int p = lp.a_matrix_.start_[j]; p < lp.a_matrix_.start_[j + 1]; ++p) {
            activity[lp.a_matrix_.index_[p]] += lp.a_matrix_.value_[p] * x[j];
            reduced[j] -= lp.a_matrix_.value_[p] * y[lp.a_matrix_.index_[p]];
        }
    }
    // Bounds, then complementarity. A value strictly between its bounds fails both conditions
    // unless its dual is near 0: 3 in [0, 5] with dual 0.5 is above its lower bound, so a positive
    // dual is wrong. At the lower bound a positive dual passes, at the upper bound a negative one,
    // and a fixed variable may carry either sign, since it is neither above the one nor below the
    // other. An infinite bound is never reached, so a free variable needs a dual of about 0.
    auto check_item = [&](const char* kind, int k, double l, double u, double v, double d) {
        if (v < l - ptol || v > u + ptol) {
            if (++bad < 5) ADD_FAILURE() << what << ": " << kind << " " << k << " value " << v
                                         << " outside [" << l << ", " << u << "]";
        }
        // minimisation signs: above the lower bound no positive dual, below
        // the upper bound no negative dual
        if (!check_duals) return;
        const double ds = sense * d;
        const bool above_lower = v > l + ptol, below_upper = v < u - ptol;
        if ((above_lower && ds > dtol) || (below_upper && ds < -dtol)) {
            if (++bad < 5) ADD_FAILURE() << what << ": " << kind << " " << k << " value " << v
                                         << " in [" << l << ", " << u << "] dual " << d;
        }
    };
    for (int j = 0; j < n; ++j) {
        // Runs even when check_duals is false: that flag drops the sign conditions only, not the
        // identity z = c - A'y.
        if (std::fabs(reduced[j] - z[j]) > dtol) {
            if (++bad < 5) ADD_FAILURE() << what << ": column " << j << " dual " << z[j]
                                         << " but c - A'y is " << reduced[j];
        }
        check_item("column", j, lp.col_lower_[j], lp.col_upper_[j], x[j], z[j]);
    }
    // The reported row value has to match the activity recomputed from the columns before it is
    // held against the row bounds, so a row value that merely looks feasible does not pass.
    for (int i = 0; i < m; ++i) {
        if (std::fabs(activity[i] - r[i]) > ptol) {
            if (++bad < 5) ADD_FAILURE() << what << ": row " << i << " value " << r[i]
                                         << " but activity " << activity[i];
        }
        check_item("row", i, lp.row_lower_[i], lp.row_upper_[i], r[i], y[i]);
    }
    EXPECT_EQ(bad, 0) << what;
}

// Dense LU with partial pivoting: solves M v = b (or M' v = b) in place.
class DenseLu {
public:
    // Factors a row-major matrix in place. Below the diagonal lie the multipliers of L, whose ones
    // are not stored, on and above it lies U. Whole rows are swapped, including the multipliers
    // found so far, which keeps L in step with perm_. Only a column whose remaining entries are
    // all exactly 0 makes the matrix singular; the constructor then returns with half a
    // factorisation, so singular() has to be asked before either solve.
    explicit DenseLu(std::vector<double> a, int dim) : a_(std::move(a)), n_(dim), perm_(dim) {
        for (int i = 0; i < n_; ++i) perm_[i] = i;
        for (int k = 0; k < n_; ++k) {
            int piv = k;
            for (int i = k + 1; i < n_; ++i)
                if (std::fabs(at(i, k)) > std::fabs(at(piv, k))) piv = i;
            if (at(piv, k) == 0.0) {
                singular_ = true;
                return;
            }
            if (piv != k) {
                for (int c = 0; c < n_; ++c) std::swap(at(k, c), at(piv, c));
                std::swap(perm_[k], perm_[piv]);
            }
            for (int i = k + 1; i < n_; ++i) {
                const double f = at(i, k) /= at(k, k);
                if (f != 0.0)
                    for (int c = k + 1; c < n_; ++c) at(i, c) -= f * at(k, c);
            }
        }
    }
    bool singular() const { return singular_; }
    // The permutation is applied to b first, then L and U are solved. Take M = [0 2; 4 0] and b =
    // (6, 8): the rows are swapped, perm_ is (1, 0), v starts as (8, 6), and dividing by the
    // pivots 4 and 2 gives (2, 3). Indeed 2 * 3 = 6 and 4 * 2 = 8.
    std::vector<double> solve(const std::vector<double>& b) const {
        std::vector<double> v(n_);
        for (int i = 0; i < n_; ++i) v[i] = b[perm_[i]];
        for (int i = 0; i < n_; ++i)
            for (int c = 0; c < i; ++c) v[i] -= at(i, c) * v[c];
        for (int i = n_ - 1; i >= 0; --i) {
            for (int c = i + 1; c < n_; ++c) v[i] -= at(i, c) * v[c];
            v[i] /= at(i, i);
        }
        return v;
    }
    // With the rows permuted on the left, transposing reverses the order: U' forwards, L'
    // backwards, the permutation last and as a scatter. For M = [0 2; 4 0] and b = (8, 6) the
    // pivots give (2, 3), and out[perm_[i]] = v[i] turns that into (3, 2), which satisfies M'v =
    // b.
    std::vector<double> solveTransposed(const std::vector<double>& b) const {
        std::vector<double> v = b;
        for (int i = 0; i < n_; ++i) {
            for (int c = 0; c < i; ++c) v[i] -= at(c, i) * v[c];
            v[i] /= at(i, i);
        }
        for (int i = n_ - 1; i >= 0; --i)
            for (int c = i + 1; c < n_; ++c) v[i] -= at(c, i) * v[c];
        std::vector<double> out(n_);
        for (int i = 0; i < n_; ++i) out[perm_[i]] = v[i];
        return out;
    }

private:
    // The row index is widened before the multiplication, so the product is not formed in int.
    double& at(int i, int j) { return a_[static_cast<size_t>(i) * n_ + j]; }
    double at(int i, int j) const { return a_[static_cast<size_t>(i) * n_ + j]; }
    std::vector<double> a_;
    int n_;
    // perm_[i] is the row of the original matrix that ended up as row i of the factors.
    std::vector<int> perm_;
    bool singular_ = false;
};

// The basic solution of a basis, computed from the statuses alone: nonbasic
// columns and rows at the bound their status names, the basic ones from
// A x - r = 0, duals from B'y = c_B.
void expectBasisKkt(const HgLp& lp, const HgBasis& basis, double tol, const std::string& what,
                    double* objective_out, bool check_duals = true) {
    const int n = lp.num_col_, m = lp.num_row_;
    ASSERT_EQ(static_cast<int>(basis.col_status.size()), n);
    ASSERT_EQ(static_cast<int>(basis.row_status.size()), m);
    std::vector<int> basic;  // j < n column, j >= n row j - n
    for (int j = 0; j < n; ++j)
        if (basis.col_status[j] == HgBasisStatus::kBasic) basic.push_back(j);
    for (int i = 0; i < m; ++i)
        if (basis.row_status[i] == HgBasisStatus::kBasic) basic.push_back(n + i);
    // Without exactly m basic entries the basis matrix would not be square. A failed ASSERT
    // returns from this helper only, not from the test that called it, and objective_out is then
    // left unwritten; callers that read it should start it with a value.
    ASSERT_EQ(static_cast<int>(basic.size()), m) << what << ": basis size";
    // Any status other than the two bounds gives 0, which is where a nonbasic free variable rests.
    auto nonbasic_value = [](HgBasisStatus s, double l, double u) {
        if (s == HgBasisStatus::kLower) return l;
        if (s == HgBasisStatus::kUpper) return u;
        return 0.0;
    };
    std::vector<double> x(n, 0.0), r(m, 0.0), rhs(m, 0.0);
    // Nonbasic columns are moved to the right-hand side: A x - r = 0 becomes B x_B = r_N - A_N
    // x_N. A status that names an infinite bound is caught here, before the infinity can spread
    // through the solve into all the basic values.
    for (int j = 0; j < n; ++j)
        if (basis.col_status[j] != HgBasisStatus::kBasic) {
            x[j] = nonbasic_value(basis.col_status[j], lp.col_lower_[j], lp.col_upper_[j]);
            ASSERT_TRUE(std::isfinite(x[j])) << what << ": column " << j << " nonbasic at an infinite bound";
            for (int p = lp.a_matrix_.start_[j]; p < lp.a_matrix_.start_[j + 1]; ++p)
                rhs[lp.a_matrix_.index_[p]] -= lp.a_matrix_.value_[p] * x[j];
        }
    for (int i = 0; i < m; ++i)
        if (basis.row_status[i] != HgBasisStatus::kBasic) {
            r[i] = nonbasic_value(basis.row_status[i], lp.row_lower_[i], lp.row_upper_[i]);
            ASSERT_TRUE(std::isfinite(r[i])) << what << ": row " << i << " nonbasic at an infinite bound";
            rhs[i] += r[i];
        }
    // basis matrix: column k is a_j for a basic column, -e_i for a basic row
    std::vector<double> B(static_cast<size_t>(m) * m, 0.0);
    // The order of basic fixes the columns of B, so component k of the primal solve belongs to
    // basic[k], and c_B has to be filled in the same order. Example for the -1: a row 3 x with x
    // nonbasic at 2 and the row itself basic has the right-hand side -6, and -r = -6 gives r = 6,
    // its activity.
    for (int k = 0; k < m; ++k) {
        const int j = basic[k];
        if (j < n) {
            for (int p = lp.a_matrix_.start_[j]; p < lp.a_matrix_.start_[j + 1]; ++p)
                B[static_cast<size_t>(lp.a_matrix_.index_[p]) * m + k] = lp.a_matrix_.value_[p];
        } else {
            B[static_cast<size_t>(j - n) * m + k] = -1.0;
        }
    }
    DenseLu lu(B, m);
    ASSERT_FALSE(lu.singular()) << what << ": singular basis";
    const std::vector<double> xb = lu.solve(rhs);
    std::vector<double> cb(m, 0.0);
    for (int k = 0; k < m; ++k) {
        const int j = basic[k];
        if (j < n) {
            x[j] = xb[k];
            cb[k] = lp.col_cost_[j];
        } else {
            r[j - n] = xb[k];
        }
    }
    // For a basic row the equation of B'y = c_B reads -y_i = 0. The solve meets that up to
    // rounding, and row_dual below puts the exact 0 in its place.
    const std::vector<double> y = lu.solveTransposed(cb);
    std::vector<double> z(n);
    for (int j = 0; j < n; ++j) {
        z[j] = lp.col_cost_[j];
        for (int p = lp.a_matrix_.start_[j]; p < lp.a_matrix_.start_[j + 1]; ++p)
            z[j] -= lp.a_matrix_.value_[p] * y[lp.a_matrix_.index_[p]];
    }
    // a basic row i reads a'x - r_i = 0 with r_i its value; its dual is 0,
    // nonbasic rows carry y_i
    std::vector<double> row_dual(m);
    for (int i = 0; i < m; ++i) row_dual[i] = basis.row_status[i] == HgBasisStatus::kBasic ? 0.0 : y[i];
    // Nonbasic values lie on their bounds by construction, so what this really tests is that the
    // basic values respect theirs and that the duals of the nonbasic ones have the right sign.
    // Nothing from the returned solution enters, so a basis that does not belong to the returned
    // point shows up here.
    expectKkt(lp, x, r, z, row_dual, tol, what + " (basis recomputed)", check_duals);
    if (objective_out) *objective_out = objective(lp, x, true);
}

// Needs both halves of the solution. This is the strict test with complementarity for each column
// and row, which suits a vertex; points from the interior of larger models go through
// expectInteriorOptimal instead.
void expectSolutionKkt(const HgLp& lp, const HgSolution& s, double tol, const std::string& what) {
    ASSERT_TRUE(s.value_valid && s.dual_valid) << what;
    expectKkt(lp, s.col_value, s.row_value, s.col_dual, s.row_dual, tol, what);
}

// Optimality of an interior solution as a certificate: the column values
// are primal feasible, the row duals y with d = c - A'y are dual feasible
// (a dual pushes only against a finite bound) and the duality gap is small,
// all relative to the size of the data.
// The primal side gets the looser tolerance: for an optimal model the
// transfer moves near-active values onto their bounds, which leaves rows off
// by the moved amounts.
void expectInteriorOptimal(const HgLp& lp, const HgSolution& s, double tol, const std::string& what) {
    // With the usual tol of 1e-6 the primal side is allowed 1e-4, again relative to the size of
    // the bounds.
    const double primal_tol = 100 * tol;
    ASSERT_TRUE(s.value_valid && s.dual_valid) << what;
    const int n = lp.num_col_, m = lp.num_row_;
    const double sense = static_cast<int>(lp.sense_);
    auto size = [](double b) { return std::isfinite(b) ? std::fabs(b) : 0.0; };
    double bnorm = 0.0, cnorm = 0.0;
    for (int i = 0; i < m; ++i) bnorm = std::max({bnorm, size(lp.row_lower_[i]), size(lp.row_upper_[i])});
    for (int j = 0; j < n; ++j) {
        bnorm = std::max({bnorm, size(lp.col_lower_[j]), size(lp.col_upper_[j])});
        cnorm = std::max(cnorm, std::fabs(lp.col_cost_[j]));
    }
    std::vector<double> activity(m, 0.0);
    // Sums the dual bound in minimisation signs, starting from the offset so that it can be
    // compared with an objective that includes it. Example: min 2 x with the row x >= 3 and x >=
    // 0. A row dual of 2 leaves d = 0, the row contributes 2 * 3 = 6, and the primal value at x =
    // 3 is 6 too, so the gap is 0.
    double pinf = 0.0, dinf = 0.0, dual_objective = sense * lp.offset_;
    for (int j = 0; j < n; ++j) {
        const double x = s.col_value[j], l = lp.col_lower_[j], u = lp.col_upper_[j];
        pinf = std::max({pinf, l - x, x - u});
        double d = sense * lp.col_cost_[j];
        for (int p = lp.a_matrix_.start_[j]; p < lp.a_matrix_.start_[j + 1]; ++p) {
            activity[lp.a_matrix_.index_[p]] += lp.a_matrix_.value_[p] * x;
            d -= lp.a_matrix_.value_[p] * sense * s.row_dual[lp.a_matrix_.index_[p]];
        }
        // A positive reduced cost pushes against the lower bound, a negative one against the
        // upper. If that bound is infinite, the term would be minus infinity; it is left out of
        // the sum and its size is recorded as dual infeasibility.
        if (d > 0) {
            if (std::isfinite(l)) dual_objective += d * l; else dinf = std::max(dinf, d);
        } else if (d < 0) {
            if (std::isfinite(u)) dual_objective += d * u; else dinf = std::max(dinf, -d);
        }
    }
    for (int i = 0; i < m; ++i) {
        const double l = lp.row_lower_[i], u = lp.row_upper_[i], y = sense * s.row_dual[i];
        // Feasibility is judged by the activity computed from the column values. The row values
        // and column duals of the solution are not read here, only col_value and row_dual.
        pinf = std::max({pinf, l - activity[i], activity[i] - u});
        if (y > 0) {
            if (std::isfinite(l)) dual_objective += y * l; else dinf = std::max(dinf, y);
        } else if (y < 0) {
            if (std::isfinite(u)) dual_objective += y * u; else dinf = std::max(dinf, -y);
        }
    }
    const double primal_objective = sense * objective(lp, s.col_value, true);
    EXPECT_LE(pinf, primal_tol * (1 + bnorm)) << what << ": primal infeasibility";
    EXPECT_LE(dinf, tol * (1 + cnorm)) << what << ": dual infeasibility";
    // The gap is taken in absolute value, since a point that is slightly infeasible can lie below
    // the dual bound as well as above it.
    EXPECT_LE(std::fabs(primal_objective - dual_objective), tol * (1 + std::fabs(primal_objective)))
        << what << ": duality gap, primal " << primal_objective << " dual " << dual_objective;
}

double reference(const std::map<std::string, double>& optima, const std::string& name,
                 const HgLp& lp) {
    // the e226 figure leaves out the objective constant
    return optima.at(name) + (name == "e226" ? lp.offset_ : 0.0);
}

}  // namespace

TEST(IpkEntry, NetlibInteriorAndBasicSolutions) {
    const auto optima = netlibOptima();
    // Guards against a missing or shortened csv file before the first model is solved.
    ASSERT_EQ(optima.size(), kNetlib.size());
    for (const std::string& name : kNetlib) {
        SCOPED_TRACE(name);
        const HgLp lp = readLp(kData + "/lp/netlib/" + name + ".mps");
        const double ref = reference(optima, name, lp);
        // Relative above 1 and absolute below: for afiro, with an optimum near -464.75, about
        // 4.6e-4 is allowed, while an optimum near 0 still gets 1e-6.
        const double objtol = 1e-6 * std::max(1.0, std::fabs(ref));
        for (const char* crossover : {"false", "true", "auto"}) {
            SCOPED_TRACE(crossover);
            IpkRun run;
            run.options.run_crossover = crossover;
            run.solve(lp);
            EXPECT_EQ(run.status, HgStatus::kOk);
            ASSERT_EQ(run.model_status, HgModelStatus::kOptimal);
            EXPECT_GT(run.info.ipm_iteration_count, 0);
            EXPECT_NEAR(objective(lp, run.solution.col_value, true), ref, objtol);
            // After a crossover the point is checked twice: as returned, with complementarity, and
            // once more from the basis statuses alone. Both objectives have to meet the reference,
            // so a good point paired with a wrong basis fails.
            if (std::string(crossover) == "true") {
                ASSERT_TRUE(run.basis.valid);
                EXPECT_EQ(run.info.basis_validity, 1);
                expectSolutionKkt(lp, run.solution, 1e-7, name + " basic");
                double basis_objective = 0;
                expectBasisKkt(lp, run.basis, 1e-7, name, &basis_objective);
                EXPECT_NEAR(basis_objective, ref, objtol);
            } else {
                // "auto" crosses over only after an imprecise interior point
                EXPECT_FALSE(run.basis.valid);
                EXPECT_EQ(run.info.basis_validity, 0);
                expectInteriorOptimal(lp, run.solution, 1e-6, name + " interior");
            }
        }
    }
}

TEST(IpkEntry, MaximisedNetlibGivesNegatedOptimaAndDuals) {
    const auto optima = netlibOptima();
    for (const char* name_c : {"afiro", "adlittle", "sc50a", "share2b", "boeing2", "e226"}) {
        const std::string name = name_c;
        SCOPED_TRACE(name);
        HgLp lp = readLp(kData + "/lp/netlib/" + name + ".mps");
        const double ref = reference(optima, name, lp);
        // Negating the costs, the offset and the sense leaves the feasible set and the optimal
        // points as they were and turns the optimum ref into -ref. The offset has to change sign
        // too, or a model with a constant such as e226 would miss the negated value.
        for (double& c : lp.col_cost_) c = -c;
        lp.offset_ = -lp.offset_;
        lp.sense_ = ObjSense::kMaximize;
        for (const char* crossover : {"false", "true"}) {
            IpkRun run;
            run.options.run_crossover = crossover;
            run.solve(lp);
            ASSERT_EQ(run.model_status, HgModelStatus::kOptimal) << crossover;
            EXPECT_NEAR(objective(lp, run.solution.col_value, true), -ref,
                        1e-6 * std::max(1.0, std::fabs(ref)));
            if (std::string(crossover) == "true") {
                expectSolutionKkt(lp, run.solution, 1e-7, name + " maximised");
                expectBasisKkt(lp, run.basis, 1e-7, name + " max", nullptr);
            } else {
                expectInteriorOptimal(lp, run.solution, 1e-6, name + " maximised interior");
            }
        }
    }
}

TEST(IpkEntry, InfeasibleLpsAreNeverOptimal) {
    for (const char* name : {"bgprtr", "ex73a", "forest6", "galenet", "itest2", "itest6", "klein1",
                             "woodinfe"}) {
        SCOPED_TRACE(name);
        const HgLp lp = readLp(kData + "/lp/infeasible/" + std::string(name) + ".mps");
        IpkRun run;
        // Infeasibility is an answer and not a failure of the solver, hence the status ok. Either
        // of the two model statuses will do, since the solver may not tell an infeasible model
        // from an unbounded one, but no basis may be marked valid.
        run.solve(lp);
        EXPECT_EQ(run.status, HgStatus::kOk);
        EXPECT_TRUE(run.model_status == HgModelStatus::kInfeasible ||
                    run.model_status == HgModelStatus::kUnboundedOrInfeasible)
            << static_cast<int>(run.model_status);
        EXPECT_FALSE(run.basis.valid);
    }
}

namespace {

// min c'x subject to row bounds, column bounds; dense rows
HgLp smallLp(const std::vector<double>& cost, const std::vector<double>& col_lower,
             const std::vector<double>& col_upper, const std::vector<std::vector<double>>& rows,
             const std::vector<double>& row_lower, const std::vector<double>& row_upper) {
    HgLp lp;
    lp.num_col_ = static_cast<int>(cost.size());
    lp.num_row_ = static_cast<int>(rows.size());
    lp.col_cost_ = cost;
    lp.col_lower_ = col_lower;
    lp.col_upper_ = col_upper;
    lp.row_lower_ = row_lower;
    lp.row_upper_ = row_upper;
    lp.a_matrix_.format_ = MatrixFormat::kColwise;
    lp.a_matrix_.num_col_ = lp.num_col_;
    lp.a_matrix_.num_row_ = lp.num_row_;
    // Turns dense rows into column-wise storage. Each row needs one entry per cost, and zeros are
    // not stored. The rows {1,1,1}, {1,-1,2}, {1,1,0}, {0,1,1} of a later test have 3, 4 and 3
    // nonzeros by column, so start_ becomes 0, 3, 7, 10. With no columns start_ is just the
    // leading 0.
    lp.a_matrix_.start_.assign(1, 0);
    for (int j = 0; j < lp.num_col_; ++j) {
        for (int i = 0; i < lp.num_row_; ++i)
            if (rows[i][j] != 0.0) {
                lp.a_matrix_.index_.push_back(i);
                lp.a_matrix_.value_.push_back(rows[i][j]);
            }
        lp.a_matrix_.start_.push_back(static_cast<int>(lp.a_matrix_.index_.size()));
    }
    return lp;
}

}  // namespace

TEST(IpkEntry, SmallUnboundedLps) {
    const double inf = kHgInf;
    // min -x - y, x - y <= 1, x, y >= 0: the ray (1, 1)
    const HgLp a = smallLp({-1, -1}, {0, 0}, {inf, inf}, {{1, -1}}, {-inf}, {1});
    // min -x + z, x - y = 0 with y free, z in [0, 1]
    const HgLp b = smallLp({-1, 0, 1}, {0, -inf, 0}, {inf, inf, 1}, {{1, -1, 0}, {0, 0, 1}},
                           {0, -inf}, {0, 1});
    // In the second LP x and y grow together along (1, 1, 0) while z stays put, so a free column
    // and an equality row take part in the ray. Both runs end with the combined status, not with a
    // plain "unbounded".
    for (const HgLp* lp : {&a, &b}) {
        IpkRun run;
        run.solve(*lp);
        EXPECT_EQ(run.status, HgStatus::kOk);
        EXPECT_EQ(run.model_status, HgModelStatus::kUnboundedOrInfeasible);
    }
}

TEST(IpkEntry, FreeAndBoxedRowsAndTheirSlacks) {
    const double inf = kHgInf;
    // a free row before a boxed row, an equality row and a row bounded below
    const HgLp lp = smallLp({1, 2, -1}, {0, 0, 0}, {4, inf, 3},
                            {{1, 1, 1}, {1, -1, 2}, {1, 1, 0}, {0, 1, 1}},
                            {-inf, 1, 2, 0.5}, {inf, 5, 2, inf});
    IpkInput input;
    lpToIpkInput(lp, input);
    // Four rows become three because the free row 0 is dropped, and three columns become four
    // because the boxed row is written as an equality with a slack: x0 - x1 + 2 x2 - s = 0 with 1
    // <= s <= 5. That explains its type '=' and its right-hand side 0; the other two rows keep
    // theirs, 2 and 0.5.
    EXPECT_EQ(input.num_row, 3);
    EXPECT_EQ(input.num_col, 4);
    // the boxed row (LP row 1) is solver row 0; its slack column 3 has -1 there
    EXPECT_EQ(input.row_index[input.col_ptr[3]], 0);
    EXPECT_EQ(input.value[input.col_ptr[3]], -1.0);
    EXPECT_EQ(input.col_lower[3], 1);
    EXPECT_EQ(input.col_upper[3], 5);
    EXPECT_EQ(std::string(input.constraint_type.begin(), input.constraint_type.end()), "==>");
    EXPECT_EQ(input.rhs, (std::vector<double>{0, 2, 0.5}));
    for (const char* crossover : {"false", "true"}) {
        IpkRun run;
        run.options.run_crossover = crossover;
        run.solve(lp);
        ASSERT_EQ(run.model_status, HgModelStatus::kOptimal);
        expectSolutionKkt(lp, run.solution, 1e-7, crossover);
        if (std::string(crossover) == "true") {
            expectBasisKkt(lp, run.basis, 1e-9, "small", nullptr);
            // The dropped row was not part of the solver's model, so its status has to be supplied
            // on the way back. It must be basic: a free row has no bound to rest on, and the basis
            // would otherwise be one short of the row count.
            EXPECT_EQ(run.basis.row_status[0], HgBasisStatus::kBasic);
        }
    }
}

TEST(IpkEntry, BadInputFailsCleanly) {
    const double inf = kHgInf, nan = std::nan("");
    const HgLp good = smallLp({1, 1}, {0, 0}, {inf, inf}, {{1, 1}}, {1}, {inf});
    // Five copies of a solvable LP, each of the first four spoilt in one place, so a failure
    // points at the defect with that index. The last is replaced as a whole by an LP with one row
    // and no columns.
    std::vector<HgLp> bad(5, good);
    bad[0].col_cost_[0] = nan;
    bad[1].row_lower_[0] = nan;
    bad[2].a_matrix_.value_[0] = inf;
    bad[3].col_lower_[1] = 2, bad[3].col_upper_[1] = 1;  // crossing bounds
    bad[4] = smallLp({}, {}, {}, {{}}, {-inf}, {2});      // no columns
    for (size_t k = 0; k < bad.size(); ++k) {
        IpkRun run;
        run.solve(bad[k]);
        EXPECT_EQ(run.status, HgStatus::kError) << k;
        EXPECT_EQ(run.model_status, HgModelStatus::kSolveError) << k;
        EXPECT_FALSE(run.solution.value_valid) << k;
    }
}

namespace {

// Counts the IPM interrupt queries and asks to stop at the given one.
struct InterruptAt {
    long calls = 0;
    // The count is raised before the comparison and so starts at 1; -1 is never met and the object
    // then merely counts.
    long stop_at = -1;
    int last_iteration = -1;
    HgCallback callback;
    InterruptAt() {
        // The function keeps a pointer to this object, so an InterruptAt has to stay where it was
        // constructed: a copy's callback would still count in the original.
        callback.user_callback = [this](int type, const std::string& message,
                                        const HgCallbackDataOut* out, HgCallbackDataIn* in, void*) {
            if (type != kCallbackIpmInterrupt) return;
            EXPECT_EQ(message, "IPM interrupt");
            ++calls;
            // A negative count carries no iteration number, so it is skipped and last_iteration
            // keeps the latest real one.
            if (out->ipm_iteration_count >= 0) last_iteration = out->ipm_iteration_count;
            if (calls == stop_at) in->user_interrupt = 1;
        };
        callback.active[kCallbackIpmInterrupt] = true;
    }
};

}  // namespace

TEST(IpkEntry, LimitsAndInterrupts) {
    const HgLp lp = readLp(kData + "/lp/netlib/adlittle.mps");
    {
        IpkRun run;
        // A limit that has run out from the start still gives a warning rather than an error, and
        // the solution values are marked valid although the model is not solved.
        run.options.time_limit = 0.0;
        EXPECT_EQ(run.solve(lp), HgStatus::kWarning);
        EXPECT_EQ(run.model_status, HgModelStatus::kTimeLimit);
        EXPECT_TRUE(run.solution.value_valid);
        EXPECT_FALSE(run.basis.valid);
    }
    {
        // a run clock that has used up the budget already
        IpkRun run;
        run.options.time_limit = 5.0;
        // The run clock is preset to 6 s against a budget of 5 s. The entry has to count the time
        // used before the call; a limit measured from its own start would let the solve finish.
        run.timer.defineClock("run");
        run.timer.clock_time[0] = 6.0;
        EXPECT_EQ(run.solve(lp), HgStatus::kWarning);
        EXPECT_EQ(run.model_status, HgModelStatus::kTimeLimit);
    }
    {
        IpkRun run;
        run.options.ipm_iteration_limit = 3;
        EXPECT_EQ(run.solve(lp), HgStatus::kWarning);
        EXPECT_EQ(run.model_status, HgModelStatus::kIterationLimit);
        EXPECT_EQ(run.info.ipm_iteration_count, 3);
        EXPECT_TRUE(run.solution.value_valid);
    }
    // first a full run counting the queries, then interrupts inside the IPM
    // and at the last query, which comes from a crossover push
    InterruptAt counter;
    // The reference run supplies the number of the last query. It must have made crossover steps,
    // as otherwise that last query would come from the interior-point phase and the second stop
    // would not test what it is meant to.
    IpkRun full;
    full.options.run_crossover = "true";
    full.solve(lp, &counter.callback);
    ASSERT_EQ(full.model_status, HgModelStatus::kOptimal);
    ASSERT_GT(counter.calls, 10);
    ASSERT_GT(full.info.crossover_iteration_count, 0);
    // Stopping at the last query relies on the solve being repeatable: the same LP and options
    // must lead to the same sequence of queries.
    for (long stop : {3L, counter.calls}) {
        SCOPED_TRACE(stop);
        InterruptAt interrupt;
        interrupt.stop_at = stop;
        IpkRun run;
        run.options.run_crossover = "true";
        EXPECT_EQ(run.solve(lp, &interrupt.callback), HgStatus::kWarning);
        EXPECT_EQ(run.model_status, HgModelStatus::kInterrupt);
        // Equality shows that the solver stopped at the first request and did not ask again on its
        // way out.
        EXPECT_EQ(interrupt.calls, stop);
        EXPECT_TRUE(run.solution.value_valid);
        EXPECT_FALSE(run.basis.valid);
        if (stop == counter.calls) {
            // the IPM had finished: the interior point is optimal
            EXPECT_EQ(interrupt.last_iteration, counter.last_iteration);
            expectInteriorOptimal(lp, run.solution, 1e-6, "interrupted crossover");
        }
    }
    // the same records solve afterwards
    IpkRun again;
    again.options.run_crossover = "true";
    EXPECT_EQ(again.solve(lp), HgStatus::kOk);
    EXPECT_EQ(again.model_status, HgModelStatus::kOptimal);
}

namespace {

// glpsol's optimal basic point of an MPS file ("-w" solution file): column
// and row values and duals in the engine's sign convention.
bool glpsolPoint(const std::string& mps, const HgLp& lp, HgSolution& point) {
    const std::string out = ::testing::TempDir() + "/glpsol_point.txt";
    const std::string cmd = "glpsol --mps '" + mps + "' -w '" + out + "' > /dev/null 2>&1";
    // A nonzero exit, for instance when the program is missing, ends the attempt; the point is
    // then left untouched.
    if (std::system(cmd.c_str()) != 0) return false;
    std::ifstream in(out);
    point.col_value.assign(lp.num_col_, 0.0);
    point.col_dual.assign(lp.num_col_, 0.0);
    point.row_value.assign(lp.num_row_, 0.0);
    point.row_dual.assign(lp.num_row_, 0.0);
    std::string line;
    int rows = 0, cols = 0;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string tag, status;
        int k = 0;
        double value = 0, dual = 0;
        s >> tag;
        // The solution lines wanted here start with "i" for a row or "j" for a column; others are
        // passed over. Indices in the file count from 1, so "i 3 b 12 0" stores the value 12 and
        // the dual 0 in row 2. The basis status is read to get past it and is not used.
        if (tag != "i" && tag != "j") continue;
        s >> k >> status >> value >> dual;
        if (tag == "i" && k >= 1 && k <= lp.num_row_) {
            point.row_value[k - 1] = value;
            point.row_dual[k - 1] = dual;
            ++rows;
        } else if (tag == "j" && k >= 1 && k <= lp.num_col_) {
            point.col_value[k - 1] = value;
            point.col_dual[k - 1] = dual;
            ++cols;
        }
    }
    point.value_valid = true;
    point.dual_valid = true;
    // The counts must match the LP, so a file that is cut short or belongs to a model of another
    // shape is refused instead of leaving zeros in the point.
    return rows == lp.num_row_ && cols == lp.num_col_;
}

}  // namespace

TEST(IpkEntry, ApiCrossoverFromGlpsolPoint) {
    if (std::system("glpsol --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "glpsol not installed";
    const auto optima = netlibOptima();
    for (const char* name : {"afiro", "adlittle", "sc50a", "share2b", "boeing2", "bandm", "kb2"}) {
        const std::string path = kData + "/lp/netlib/" + name + ".mps";
        for (bool duals : {true, false}) {
            SCOPED_TRACE(std::string(name) + (duals ? " with duals" : " primal only"));
            Tarvos t;
            t.setOptionValue("output_flag", false);
            ASSERT_NE(t.readModel(path), HgStatus::kError);
            HgLp lp = t.getLp();
            lp.a_matrix_.ensureColwise();
            HgSolution point;
            ASSERT_TRUE(glpsolPoint(path, lp, point));
            // The flag and the vectors have to agree: without duals the flag is false and both
            // dual vectors are emptied.
            point.dual_valid = duals;
            if (!duals) point.col_dual.clear(), point.row_dual.clear();
            const HgStatus status = t.crossover(point);
            EXPECT_EQ(t.getInfo().basis_validity, 1);
            EXPECT_GE(t.getInfo().crossover_iteration_count, 0);
            ASSERT_TRUE(t.getBasis().valid);
            // with a boxed or a free row the solver form has other sizes
            // than the LP and crossover takes the primal values only
            bool other_sizes = false;
            for (int i = 0; i < lp.num_row_; ++i) {
                const double l = lp.row_lower_[i], u = lp.row_upper_[i];
                // A free row or a boxed row with distinct bounds sets this: [1, 5] does, an
                // equality row [2, 2] or a one-sided row does not.
                other_sizes = other_sizes || (std::isinf(l) && std::isinf(u)) ||
                              (std::isfinite(l) && std::isfinite(u) && l < u);
            }
            if (!duals || other_sizes) {
                // from primal values alone the basis is primal feasible; its
                // duals are optimal only when the crash basis happens to be
                const HgModelStatus ms = t.getModelStatus();
                // The two pairs belong together: optimal comes with ok, unknown with a warning. A
                // mixed pair fails.
                EXPECT_TRUE((ms == HgModelStatus::kOptimal && status == HgStatus::kOk) ||
                            (ms == HgModelStatus::kUnknown && status == HgStatus::kWarning))
                    << static_cast<int>(ms);
                expectBasisKkt(lp, t.getBasis(), 1e-7, name, nullptr, ms == HgModelStatus::kOptimal);
                continue;
            }
            EXPECT_EQ(status, HgStatus::kOk);
            ASSERT_EQ(t.getModelStatus(), HgModelStatus::kOptimal);
            const double ref = reference(optima, name, lp);
            EXPECT_NEAR(t.getInfo().objective_function_value, ref, 1e-6 * std::max(1.0, std::fabs(ref)));
            expectSolutionKkt(lp, t.getSolution(), 1e-7, name);
            expectBasisKkt(lp, t.getBasis(), 1e-7, name, nullptr);
        }
    }
}

TEST(IpkEntry, ApiCrossoverFromPerturbedInteriorPoint) {
    const std::string path = kData + "/lp/netlib/sc50a.mps";
    Tarvos t;
    t.setOptionValue("output_flag", false);
    ASSERT_NE(t.readModel(path), HgStatus::kError);
    HgLp lp = t.getLp();
    lp.a_matrix_.ensureColwise();
    IpkRun run;
    run.options.run_crossover = "false";
    run.solve(lp);
    ASSERT_EQ(run.model_status, HgModelStatus::kOptimal);
    HgSolution point = run.solution;
    for (int j = 0; j < lp.num_col_; ++j) {
        // Each value moves by 1e-4 relative to 1 + |x|, up for every third column and down for the
        // others: a value of 9 moves by 1e-3. Every seventh column is then put 1 below its lower
        // bound, so the entry gets a point that breaks bounds as well as rows and still has to
        // return a valid basis.
        point.col_value[j] += (j % 3 == 0 ? 1e-4 : -1e-4) * (1 + std::fabs(point.col_value[j]));
        if (j % 7 == 0) point.col_value[j] = lp.col_lower_[j] - 1.0;  // outside its bounds
    }
    // The dual vectors stay filled from the interior solve; the flag alone says that they are not
    // to be used.
    point.dual_valid = false;
    const HgStatus status = t.crossover(point);
    EXPECT_NE(status, HgStatus::kError);
    const HgModelStatus ms = t.getModelStatus();
    EXPECT_TRUE(ms == HgModelStatus::kOptimal || ms == HgModelStatus::kUnknown) << static_cast<int>(ms);
    EXPECT_EQ(t.getInfo().basis_validity, 1);
    ASSERT_TRUE(t.getBasis().valid);
    // The basis is checked in full only if the result claims to be optimal; with an unknown status
    // its duals may have the wrong sign.
    if (ms == HgModelStatus::kOptimal) expectBasisKkt(lp, t.getBasis(), 1e-7, "perturbed", nullptr);
}

TEST(IpkEntry, ApiCrossoverRefusesMipAndBadPoints) {
    Tarvos t;
    t.setOptionValue("output_flag", false);
    ASSERT_NE(t.readModel(kData + "/lp/netlib/afiro.mps"), HgStatus::kError);
    HgSolution empty;
    EXPECT_EQ(t.crossover(empty), HgStatus::kError);  // no column values
    HgLp lp = t.getLp();
    // Marking all columns as integer turns the LP into a MIP. It goes to a second object, and the
    // point there has a full set of values, so the refusal is due to the integrality and not to an
    // empty point.
    lp.integrality_.assign(lp.num_col_, HgVarType::kInteger);
    Tarvos mip;
    mip.setOptionValue("output_flag", false);
    ASSERT_NE(mip.passModel(lp), HgStatus::kError);
    HgSolution point;
    point.col_value.assign(lp.num_col_, 0.0);
    point.value_valid = true;
    EXPECT_EQ(mip.crossover(point), HgStatus::kError);
}

// kb2 at the default settings: the main phase with the default KKT tolerance
// stops with "no progress" after iteration 10, so the solve is repeated with
// tighter KKT solves and must then reach the optimum and a valid basis.
TEST(IpkEntry, Kb2AtDefaultSettings) {
    const auto optima = netlibOptima();
    const HgLp lp = readLp(kData + "/lp/netlib/kb2.mps");
    IpkRun run;
    // Apart from the crossover and the output nothing is set, since the repeated solve is only
    // reached if the default KKT tolerance is in force.
    run.options.run_crossover = "true";
    run.solve(lp);
    ASSERT_EQ(run.model_status, HgModelStatus::kOptimal);
    EXPECT_NEAR(objective(lp, run.solution.col_value, true), optima.at("kb2"), 1e-6 * std::fabs(optima.at("kb2")));
    expectBasisKkt(lp, run.basis, 1e-7, "kb2", nullptr);
}

// A solve running in a task of the engine's scheduler that the scheduler
// cancels ends by the task interrupt, which passes through the entry.
TEST(IpkEntry, TaskCancellationPassesThroughTheSolve) {
    // Two threads are enough, the owner and one worker. A scheduler that already exists in the
    // process is used as it is.
    if (!HgTaskScheduler::hasScheduler()) HgTaskScheduler::initScheduler(2);
    const HgLp lp = readLp(kData + "/lp/netlib/scorpion.mps");
    // Both threads use this record: the worker raises queries and returned while the owner polls
    // them, hence the atomics. The task holds only a pointer into this stack frame, so it has to
    // be joined before the test leaves its scope.
    struct Shared {
        const HgLp* lp = nullptr;
        HgCallback callback;
        std::atomic<int> queries{0};
        std::atomic<bool> returned{false};
    } shared;
    shared.lp = &lp;
    shared.callback.user_callback = [&shared](int, const std::string&, const HgCallbackDataOut*,
                                              HgCallbackDataIn*, void*) {
        ++shared.queries;
        // Slows the solve by a millisecond per query, so that it is still running when the owner
        // has seen three queries and cancels.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    shared.callback.active[kCallbackIpmInterrupt] = true;
    Shared* p = &shared;
    tarvo::parallel::TaskGroup tasks;
    tasks.spawn([p]() {
        IpkRun run;
        run.solve(*p->lp, &p->callback);
        // Reached only if solve comes back normally. A cancelled task leaves by an exception
        // thrown through solve, so the flag stays false, which is what the last check looks for.
        p->returned = true;
    });
    // the owner waits until a worker has stolen the task and is solving
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (shared.queries < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    const bool stolen = shared.queries >= 3;
    if (stolen) tasks.cancel();
    // Joins the task in both cases, also when it was not stolen; the skip must come after this
    // line, because the task refers to locals of the test.
    tasks.taskWait();
    if (!stolen) GTEST_SKIP() << "the task was not stolen by a worker";
    EXPECT_FALSE(shared.returned);
}

TEST(IpkEntry, PhaseRatingsAndStatusChecks) {
    HgOptions options;
    options.output_flag = false;
    options.run_crossover = "true";
    using namespace ipk;
    // A rating of 0 means fine, 1 a warning and -1 an error. A user interrupt rates 0 while time
    // and iteration limits rate 1, and a value the solver does not define, 42 here, is treated as
    // an error.
    const std::vector<std::pair<int, int>> ipm_ratings = {
        {IPK_STATUS_not_run, 1},      {IPK_STATUS_optimal, 0},    {IPK_STATUS_imprecise, 1},
        {IPK_STATUS_primal_infeas, 1}, {IPK_STATUS_dual_infeas, 1}, {IPK_STATUS_user_interrupt, 0},
        {IPK_STATUS_time_limit, 1},   {IPK_STATUS_iter_limit, 1}, {IPK_STATUS_no_progress, 1},
        {IPK_STATUS_failed, -1},      {IPK_STATUS_debug, -1},     {42, -1}};
    for (const auto& [status, rating] : ipm_ratings) EXPECT_EQ(logIpkPhaseStatus(options, status, true), rating) << status;
    EXPECT_EQ(logIpkPhaseStatus(options, IPK_STATUS_not_run, false), 1);
    options.run_crossover = "on";  // neither "true" nor "false": no message, fine
    EXPECT_EQ(logIpkPhaseStatus(options, IPK_STATUS_not_run, false), 0);
    // The function hands its first argument back, so a check can log and return its verdict in one
    // step.
    EXPECT_FALSE(logIpkCheckFailure(false, options, "x", 1));
    EXPECT_TRUE(logIpkCheckFailure(true, options, "x", -1));

    Info info;
    info.status_ipm = IPK_STATUS_optimal;
    info.status_crossover = IPK_STATUS_user_interrupt;
    // True means that the status does not fit the phase. For a stopped run an optimal IPM is out
    // of place, so the next line expects true, while the check for solved runs accepts the same
    // pair: an optimal interior point whose crossover was interrupted.
    EXPECT_FALSE(checkStoppedCrossoverStatus(info, options));  // an interrupted push is a stop
    EXPECT_TRUE(checkStoppedIpmStatus(info, options));
    EXPECT_FALSE(checkSolvedIpkStatuses(info, options));
    // An iteration limit is not an outcome the crossover may have, so both checks report it.
    info.status_crossover = IPK_STATUS_iter_limit;
    EXPECT_TRUE(checkStoppedCrossoverStatus(info, options));
    EXPECT_TRUE(checkSolvedIpkStatuses(info, options));
    // A time limit is a proper way for the IPM to stop, but such a run must not pass as solved.
    info.status_ipm = IPK_STATUS_time_limit;
    info.status_crossover = IPK_STATUS_not_run;
    EXPECT_FALSE(checkStoppedIpmStatus(info, options));
    EXPECT_TRUE(checkSolvedIpkStatuses(info, options));
}

TEST(IpkEntry, InterruptDuringCrossoverFromAPoint) {
    const HgLp lp = readLp(kData + "/lp/netlib/adlittle.mps");
    IpkRun interior;
    interior.options.run_crossover = "false";
    interior.solve(lp);
    ASSERT_EQ(interior.model_status, HgModelStatus::kOptimal);
    // Stops at the very first query and again a few pushes in, to cover a crossover that has done
    // nothing yet as well as one under way.
    for (long stop : {1L, 5L}) {
        InterruptAt interrupt;
        interrupt.stop_at = stop;
        IpkRun run;
        run.solution = interior.solution;
        run.solution.dual_valid = false;  // primal pushes from the interior values
        EXPECT_EQ(run.cross(lp, &interrupt.callback), HgStatus::kWarning);
        EXPECT_EQ(run.model_status, HgModelStatus::kInterrupt);
        EXPECT_EQ(interrupt.calls, stop);
        EXPECT_FALSE(run.basis.valid);
        EXPECT_EQ(run.solution.col_value, interior.solution.col_value);  // the caller's point stays
    }
    // The control run: it is never stopped and must make more than 5 queries, which shows that the
    // stop at 5 above fell inside the crossover and not at its end. Left alone, the same start
    // does lead to a valid basis.
    InterruptAt never;
    IpkRun run;
    run.solution = interior.solution;
    run.solution.dual_valid = false;
    EXPECT_NE(run.cross(lp, &never.callback), HgStatus::kError);
    EXPECT_GT(never.calls, 5);
    EXPECT_TRUE(run.basis.valid);
    EXPECT_EQ(run.info.basis_validity, 1);
}

// A maximisation LP's point comes with the duals of the maximisation; the
// entry hands the solver the duals of the equivalent minimisation.
TEST(IpkEntry, CrossoverFromAMaximisationPointWithDuals) {
    if (std::system("glpsol --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "glpsol not installed";
    const std::string path = kData + "/lp/netlib/afiro.mps";
    HgLp lp = readLp(path);
    HgSolution point;
    ASSERT_TRUE(glpsolPoint(path, lp, point));
    // glpsol solved the minimisation in the file, so the LP is turned into the equivalent
    // maximisation only after the point has been read. The values stay as they are, while the
    // duals change sign with the costs to remain c - A'y for the negated c.
    for (double& c : lp.col_cost_) c = -c;
    lp.offset_ = -lp.offset_;
    lp.sense_ = ObjSense::kMaximize;
    for (double& d : point.col_dual) d = -d;
    for (double& d : point.row_dual) d = -d;
    IpkRun run;
    run.solution = point;
    EXPECT_EQ(run.cross(lp), HgStatus::kOk);
    ASSERT_EQ(run.model_status, HgModelStatus::kOptimal);
    // The negative of afiro's minimum, since the costs were negated.
    EXPECT_NEAR(objective(lp, run.solution.col_value, true), 464.7531429, 1e-6);
    expectSolutionKkt(lp, run.solution, 1e-7, "afiro maximised");
    expectBasisKkt(lp, run.basis, 1e-7, "afiro maximised", nullptr);
}


