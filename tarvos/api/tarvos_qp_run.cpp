// The solver object's path into the active-set QP solver: the instance and
// settings built from the model and options, the three event handlers, the
// phase-1 LP on a private solver object, and the outcome checked and counted.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tarvos/api/tarvos.h"
#include "tarvos/base/hg_log.h"
#include "tarvos/base/hg_numerics.h"
#include "tarvos/model/hg_lp_assess.h"
#include "tarvos/qp/qp_exact_sum.h"
#include "tarvos/qp/qp_solver.h"
#include "tarvos/simplex/primal_ray.h"

void logQpIteration(const Tarvos& tarvos, const Statistics& statistics) {
    if (statistics.iteration.empty()) return;
    const size_t last = statistics.iteration.size() - 1;
    const HgOptions& options = tarvos.getOptions();
    std::string time_text;
    if (!options.timeless_log) time_text = hgFormatString(" %9.2fs", statistics.time[last]);
    hgUserLog(options.log_options, HgLogType::kInfo, "%11d  %15.8g           %6d%s\n",
              statistics.iteration[last], statistics.objective[last], statistics.nullspace_dimension[last],
              time_text.c_str());
}

namespace {
// The phase-1 LP: a pure feasibility LP solved by a private solver object.
QpPhase1Outcome solvePhase1Lp(const HgLp& lp, const HgBasis* start_basis, double time_limit) {
    QpPhase1Outcome outcome;
    Tarvos phase1;
    phase1.setOptionValue("output_flag", false);
    phase1.setOptionValue("presolve", std::string("true"));
    phase1.setOptionValue("time_limit", time_limit);
    phase1.passModel(lp);
    if (start_basis) {
        phase1.setBasis(*start_basis, "");
        phase1.setOptionValue("simplex_strategy", 4);
    }
    outcome.run_status = phase1.run();
    outcome.model_status = phase1.getModelStatus();
    outcome.simplex_iteration_count = phase1.getInfo().simplex_iteration_count;
    outcome.basis = phase1.getBasis();
    outcome.solution = phase1.getSolution();
    return outcome;
}

// The largest amount by which the point misses a row or a column bound
// beyond the primal tolerance and the rounding of its terms (64 eps
// (sum |a_ij x_j| + |side|)), the row activities summed exactly from the
// point; `where` is that row (a column j as -1 - j), or m when none misses.
double pointMissBeyondRounding(const HgOptions& options, const HgLp& lp, const std::vector<double>& x, int& where) {
    const int n = lp.num_col_;
    const int m = lp.num_row_;
    constexpr double kEps = std::numeric_limits<double>::epsilon();
    const double tol = options.primal_feasibility_tolerance;
    where = m;
    double worst = 0.0;
    auto weigh = [&](double value, double lo, double up, double terms, int at) {
        const double miss = std::max(lo - value, value - up);
        if (!(miss > 0)) return;
        const double side = value < lo ? lo : up;
        const double beyond = miss - tol - 64 * kEps * (terms + std::fabs(side));
        if (beyond > worst) {
            worst = beyond;
            where = at;
        }
    };
    for (int j = 0; j < n; ++j) {
        if (!std::isfinite(x[j])) {
            where = -1 - j;
            return kHgInf;
        }
        weigh(x[j], lp.col_lower_[j], lp.col_upper_[j], std::fabs(x[j]), -1 - j);
    }
    std::vector<HgDoubleDouble> activity(m);
    std::vector<double> terms(m, 0.0);
    for (int j = 0; j < n; ++j)
        for (int el = lp.a_matrix_.start_[j]; el < lp.a_matrix_.start_[j + 1]; ++el) {
            activity[lp.a_matrix_.index_[el]].addProduct(lp.a_matrix_.value_[el], x[j]);
            terms[lp.a_matrix_.index_[el]] += std::fabs(lp.a_matrix_.value_[el] * x[j]);
        }
    for (int i = 0; i < m; ++i) weigh(activity[i].value(), lp.row_lower_[i], lp.row_upper_[i], terms[i], i);
    return worst;
}

// Whether the only failures of an optimum's KKT check are rows that the
// point holds to the rounding of their terms: far out (|x| near 1e9) the
// doubles next to a variable lie 1e-7 and more apart, and no point need
// exist that meets a row with terms of 1e9 within the absolute primal
// tolerance. Each row whose activity (summed exactly from the point, and
// as reported) lies within 16 eps (sum |a_ij x_j| + |bound|) of a bound is
// taken at that bound, and the check is run again; `worst` is the largest
// such rounding allowance used. Drift of a reported activity from the
// point, a column off its bound or a wrongly signed multiplier fail it.
bool optimumMissesOnlyByRounding(const HgOptions& options, const HgModel& model, const HgSolution& solution,
                                 const HgBasis& basis, double& worst, double& x_max) {
    const HgLp& lp = model.lp_;
    const int n = lp.num_col_;
    const int m = lp.num_row_;
    if (!solution.value_valid || static_cast<int>(solution.col_value.size()) != n ||
        static_cast<int>(solution.row_value.size()) != m || !lp.a_matrix_.isColwise())
        return false;
    std::vector<HgDoubleDouble> activity(m);
    std::vector<double> terms(m, 0.0);
    x_max = 0.0;
    for (int j = 0; j < n; ++j) {
        const double x = solution.col_value[j];
        x_max = std::max(x_max, std::fabs(x));
        for (int el = lp.a_matrix_.start_[j]; el < lp.a_matrix_.start_[j + 1]; ++el) {
            activity[lp.a_matrix_.index_[el]].addProduct(lp.a_matrix_.value_[el], x);
            terms[lp.a_matrix_.index_[el]] += std::fabs(lp.a_matrix_.value_[el] * x);
        }
    }
    constexpr double kEps = std::numeric_limits<double>::epsilon();
    HgSolution snapped = solution;
    worst = 0.0;
    bool snapped_any = false;
    for (int i = 0; i < m; ++i) {
        const double exact = activity[i].value();
        // A ranged row narrower than the rounding allowance has both sides
        // within it: the side the activity is nearer to is the one it holds.
        double best_bound = 0.0, best_allowance = 0.0, best_gap = kHgInf;
        for (const double bound : {lp.row_lower_[i], lp.row_upper_[i]}) {
            if (!std::isfinite(bound)) continue;
            const double allowance = 16.0 * kEps * (terms[i] + std::fabs(bound));
            if (std::fabs(exact - bound) > allowance || std::fabs(solution.row_value[i] - bound) > allowance) continue;
            if (std::fabs(exact - bound) < best_gap) {
                best_gap = std::fabs(exact - bound);
                best_bound = bound;
                best_allowance = allowance;
            }
        }
        if (best_gap == kHgInf) continue;
        if (std::fabs(solution.row_value[i] - best_bound) > options.primal_feasibility_tolerance) {
            worst = std::max(worst, best_allowance);
            snapped_any = true;
        }
        snapped.row_value[i] = best_bound;
    }
    if (!snapped_any) return false;
    HgInfo check;
    getKktFailures(options, model, snapped, basis, check);
    return check.num_primal_infeasibilities == 0 && check.num_dual_infeasibilities <= 0;
}

// The first column outside the Hessian whose reduced cost c_j - (A'y)_j the
// point does not meet, beyond the dual feasibility tolerance (relative to
// the sizes of its terms), or -1: away from its bounds the reduced cost must
// vanish, at a bound it may only have the sign that bound allows (a column
// held at a bound takes up the rest in its own dual). On a column with
// curvature a residual is turned by that curvature into a primal error of
// its own size (the solver's point is the optimum of the program whose
// Hessian carries the regularisation on its diagonal, and it leaves
// shift * |x_j| there). A column outside the Hessian has no such curvature:
// a reduced cost there is a slope of the model along a direction that no
// active constraint holds, which only the regularisation balances (at |x_j|
// of the reduced cost / shift, 1e7 for a reduced cost of 1), and the model
// descends further along it, so the point is no optimum of the model.
// What rounding leaves in a sum of terms whose magnitudes add up to size.
double termRounding(double size) { return 64.0 * std::numeric_limits<double>::epsilon() * size; }

// Whether multipliers of the working set exist that meet the model's own
// stationarity at the point: the iteration's multipliers carry its diagonal
// shift (a row dual of x4 (1 + 1e-7) beside x4 = 2e10 leaves a column off
// its bounds a reduced cost of 2000 at the exact optimum), so they are
// solved again on the model: c + Q x = A_R' y + z (minimisation form) over
// the rows and columns the basis holds at a bound, a least-squares solve
// (Householder) on the columns off their bounds, each weighted by what may
// be left there: the dual tolerance and the rounding of its terms (no
// allowance for the shift on curved columns: that allowance hid the slope of
// a flat direction the shift balanced, an optimum near 1e22 answered 5e15,
// as the exact point the certificate is for needs none). Multipliers
// with their signs within the tolerance and every weighted residual within
// one certify the point. Dense: only up to 4e6 entries (false beyond).
bool stationaryWithoutShift(const HgModel& model, const HgSolution& solution, const HgBasis& basis,
                            double dual_tolerance) {
    const HgLp& lp = model.lp_;
    const int n = lp.num_col_;
    const int m = lp.num_row_;
    if (!basis.valid || static_cast<int>(basis.col_status.size()) != n ||
        static_cast<int>(basis.row_status.size()) != m || model.hessian_.dim_ != n)
        return false;
    const double sense = static_cast<double>(static_cast<int>(lp.sense_));
    const std::vector<double>& x = solution.col_value;
    auto held = [](HgBasisStatus st) { return st == HgBasisStatus::kLower || st == HgBasisStatus::kUpper; };
    std::vector<int> rows, free_cols, row_pos(m, -1);
    for (int i = 0; i < m; ++i)
        if (held(basis.row_status[i])) {
            row_pos[i] = static_cast<int>(rows.size());
            rows.push_back(i);
        }
    for (int j = 0; j < n; ++j)
        if (!held(basis.col_status[j])) free_cols.push_back(j);
    const int r = static_cast<int>(rows.size());
    const int f = static_cast<int>(free_cols.size());
    if (static_cast<double>(r) * static_cast<double>(n) > 4e6) return false;
    std::vector<double> qx;
    model.hessian_.product(x, qx);
    std::vector<double> q_terms(n, 0.0);
    const HgHessian& h = model.hessian_;
    for (int j = 0; j < n; ++j)
        for (int el = h.start_[j]; el < h.start_[j + 1]; ++el) {
            const int i = h.index_[el];
            if (i >= n || h.value_[el] == 0.0) continue;
            q_terms[i] += std::fabs(h.value_[el] * x[j]);
            if (i != j) q_terms[j] += std::fabs(h.value_[el] * x[i]);
        }
    // g = sense (c + Q x); the weight of each column's equation
    std::vector<double> g(n), weight(n);
    for (int j = 0; j < n; ++j) {
        g[j] = sense * (lp.col_cost_[j] + qx[j]);
        double size = std::fabs(lp.col_cost_[j]) + q_terms[j];
        for (int el = lp.a_matrix_.start_[j]; el < lp.a_matrix_.start_[j + 1]; ++el)
            if (lp.a_matrix_.index_[el] < m)
                size += std::fabs(lp.a_matrix_.value_[el] * solution.row_dual[lp.a_matrix_.index_[el]]);
        weight[j] = dual_tolerance + termRounding(size);
    }
    // B (f x r, row-major by column of B for Householder), b
    std::vector<double> B(static_cast<size_t>(f) * r, 0.0), b(f);
    for (int k = 0; k < f; ++k) {
        const int j = free_cols[k];
        b[k] = g[j] / weight[j];
        for (int el = lp.a_matrix_.start_[j]; el < lp.a_matrix_.start_[j + 1]; ++el) {
            const int i = lp.a_matrix_.index_[el];
            if (i < m && row_pos[i] >= 0) B[static_cast<size_t>(row_pos[i]) * f + k] = lp.a_matrix_.value_[el] / weight[j];
        }
    }
    // Householder QR, column by column of B (stored column-major: B[c * f + k])
    std::vector<double> y(r, 0.0), diag(r, 0.0);
    std::vector<char> used(r, 0);
    std::vector<double> col_norm(r, 0.0);
    for (int c = 0; c < r; ++c)
        for (int k = 0; k < f; ++k) col_norm[c] = std::max(col_norm[c], std::fabs(B[static_cast<size_t>(c) * f + k]));
    int step = 0;
    for (int c = 0; c < r && step < f; ++c) {
        double* col = &B[static_cast<size_t>(c) * f];
        double scale = 0.0;
        for (int k = step; k < f; ++k) scale = std::max(scale, std::fabs(col[k]));
        if (!(scale > 1e-12 * col_norm[c])) continue;      // dependent on the columns before: y_c = 0
        double norm2 = 0.0;
        for (int k = step; k < f; ++k) norm2 += (col[k] / scale) * (col[k] / scale);
        const double alpha = (col[step] > 0 ? -1.0 : 1.0) * scale * std::sqrt(norm2);
        std::vector<double> v(col + step, col + f);
        v[0] -= alpha;
        double vv = 0.0;
        for (double t : v) vv += t * t;
        if (!(vv > 0.0)) continue;
        auto reflect = [&](double* w) {
            double dot = 0.0;
            for (int k = step; k < f; ++k) dot += v[k - step] * w[k];
            const double factor = 2.0 * dot / vv;
            for (int k = step; k < f; ++k) w[k] -= factor * v[k - step];
        };
        for (int c2 = c; c2 < r; ++c2) reflect(&B[static_cast<size_t>(c2) * f]);
        reflect(b.data());
        used[c] = 1;
        diag[c] = step;   // the row of R this column pivots on
        ++step;
    }
    // back substitution over the pivoted columns (in reverse)
    for (int c = r - 1; c >= 0; --c) {
        if (!used[c]) continue;
        const int k = static_cast<int>(diag[c]);
        double t = b[k];
        for (int c2 = c + 1; c2 < r; ++c2)
            if (used[c2]) t -= B[static_cast<size_t>(c2) * f + k] * y[c2];
        y[c] = t / B[static_cast<size_t>(c) * f + k];
    }
    // the residuals on the free columns and the signs of the multipliers
    std::vector<double> aty(n, 0.0);
    for (int j = 0; j < n; ++j)
        for (int el = lp.a_matrix_.start_[j]; el < lp.a_matrix_.start_[j + 1]; ++el) {
            const int i = lp.a_matrix_.index_[el];
            if (i < m && row_pos[i] >= 0) aty[j] += lp.a_matrix_.value_[el] * y[row_pos[i]];
        }
    for (int j = 0; j < n; ++j) {
        if (!std::isfinite(aty[j])) return false;
        const double z = g[j] - aty[j];
        if (!held(basis.col_status[j])) {
            if (!(std::fabs(z) <= weight[j])) return false;
        } else if (lp.col_lower_[j] < lp.col_upper_[j]) {
            const double wrong = basis.col_status[j] == HgBasisStatus::kLower ? -z : z;
            if (!(wrong <= weight[j])) return false;
        }
    }
    for (int c = 0; c < r; ++c) {
        const int i = rows[c];
        if (lp.row_lower_[i] == lp.row_upper_[i]) continue;
        const double wrong = basis.row_status[i] == HgBasisStatus::kLower ? -y[c] : y[c];
        if (!(wrong <= dual_tolerance * std::max(1.0, std::fabs(solution.row_dual[i])))) return false;
    }
    return true;
}

int firstReducedCostFailure(const HgModel& model, const HgSolution& solution, double primal_tolerance,
                            double dual_tolerance, double regularisation, double& reduced_cost, double& allowed) {
    const HgLp& lp = model.lp_;
    const HgHessian& hessian = model.hessian_;
    const int n = lp.num_col_;
    const int m = lp.num_row_;
    if (!solution.value_valid || !solution.dual_valid || !solutionSizesMatchLp(solution, lp) ||
        !lp.a_matrix_.isColwise())
        return -1;
    // A column with a nonzero Hessian entry in its column or row (the lower
    // triangle is stored) is curved.
    std::vector<char> curved(n, 0);
    for (int j = 0; j < std::min(n, hessian.dim_); ++j) {
        for (int el = hessian.start_[j]; el < hessian.start_[j + 1]; ++el) {
            if (hessian.value_[el] == 0.0) continue;
            curved[j] = 1;
            if (hessian.index_[el] < n) curved[hessian.index_[el]] = 1;
        }
    }
    const double sense = static_cast<double>(static_cast<int>(lp.sense_));
    for (int j = 0; j < n; ++j) {
        if (curved[j]) continue;
        double d = lp.col_cost_[j];
        double size = std::fabs(lp.col_cost_[j]);
        for (int el = lp.a_matrix_.start_[j]; el < lp.a_matrix_.start_[j + 1]; ++el) {
            const int i = lp.a_matrix_.index_[el];
            if (i >= m) continue;
            const double t = lp.a_matrix_.value_[el] * solution.row_dual[i];
            d -= t;
            size += std::fabs(t);
        }
        const double x = solution.col_value[j];
        const double lower = lp.col_lower_[j];
        const double upper = lp.col_upper_[j];
        const bool at_lower =
            std::isfinite(lower) && std::fabs(x - lower) <= primal_tolerance * (1.0 + std::fabs(lower));
        const bool at_upper =
            std::isfinite(upper) && std::fabs(x - upper) <= primal_tolerance * (1.0 + std::fabs(upper));
        const double allowance = dual_tolerance * (1.0 + size);
        // For a minimisation a positive reduced cost needs the lower bound.
        const double wrong = at_lower && at_upper ? 0.0
                             : at_lower           ? -sense * d
                             : at_upper           ? sense * d
                                                  : std::fabs(d);
        // The regularisation's own pull on a column off its bounds: a
        // reduced cost of shift * |x_j| (within a quarter), beyond the
        // absolute tolerance and the rounding of its terms, is that shift
        // balancing a slope of the model, however large the cancelling terms
        // beside it (duals near 2e8 on a column at -2.5e7 left it -2.5, within
        // the relative allowance of 40; the QP's optimum lies near 1e22).
        const double pull = regularisation * std::fabs(x);
        const bool pulled = regularisation > 0.0 && !at_lower && !at_upper &&
                            wrong > dual_tolerance + termRounding(size) &&
                            std::fabs(wrong - pull) <= 0.25 * pull;
        if (!(wrong <= allowance) || pulled) {
            reduced_cost = d;
            allowed = pulled ? dual_tolerance + termRounding(size) : allowance;
            return j;
        }
    }
    return -1;
}

// How far the model's objective falls from the point to the best point of
// the flat through it (the points y with Q y = Q x, on which the objective is
// the linear f(x) + g'(y - x), g = c + Q x), or 0. The iteration's
// regularisation (a shift on the Hessian's diagonal) balances the slope of
// such a flat at |x| of slope / shift, and the stationarity of a curved column
// then allows the shift times |x_j| that it leaves: a QP whose optimum lies at
// 1.6e13 came back Optimal at |x| near 2e9, 55 times short of its value, with
// every check passed. The best point of the flat is an LP over the model's
// bounds and rows; its fall is measured on the model itself at that point,
// which must meet every bound and row. An LP without optimum (the flat falls
// without end, or holds no point) gives +infinity and 0 respectively.
// Whether d, the ray of the LP over the flat through a point of the model,
// is a ray of the QP itself: Q d = 0 held exactly (the objective is linear
// along d, and x'Q d = 0 keeps the slope at c'd whatever the point), no
// column moves towards a finite bound, no row towards a finite side by more
// than the rounding of its terms (the engine's test of an LP ray: a row's
// entries 0.68 and 4.99 are no doubles, and the exact ray of the model they
// make is none either), and the objective falls, held exactly, by more than
// 1e-9 of its terms (c'd < 0 when minimising). Components towards a finite
// bound within 1e-9 of the largest are put onto it first (the LP's own
// rounding).
// columns: the model's matrix column-wise.
bool flatRayIsModelRay(const HgModel& model, const HgSparseMatrix& columns, std::vector<double>& d) {
    const HgLp& lp = model.lp_;
    const int n = lp.num_col_;
    const int m = lp.num_row_;
    if (static_cast<int>(d.size()) != n) return false;
    double largest = 0;
    for (double v : d) {
        if (!std::isfinite(v)) return false;
        largest = std::max(largest, std::fabs(v));
    }
    if (largest == 0) return false;
    for (int j = 0; j < n; ++j) {
        const bool blocked = (d[j] > 0 && lp.col_upper_[j] < kHgInf) || (d[j] < 0 && lp.col_lower_[j] > -kHgInf);
        if (!blocked) continue;
        if (std::fabs(d[j]) > 1e-9 * largest) return false;
        d[j] = 0;
    }
    std::vector<HgExactSum> row(m);
    std::vector<double> magnitude(m, 0.0);
    for (int j = 0; j < n; ++j)
        for (int el = columns.start_[j]; el < columns.start_[j + 1]; ++el)
            if (columns.index_[el] < m) {
                row[columns.index_[el]].addProduct(columns.value_[el], d[j]);
                magnitude[columns.index_[el]] += std::fabs(columns.value_[el] * d[j]) / largest;
            }
    for (int i = 0; i < m; ++i) {
        if (!row[i].exact()) return false;
        const bool towards_side =
            (row[i].sign() > 0 && lp.row_upper_[i] < kHgInf) || (row[i].sign() < 0 && lp.row_lower_[i] > -kHgInf);
        if (towards_side && std::fabs(row[i].value()) / largest > rayRowAllowance(magnitude[i])) return false;
    }
    std::vector<int> q_start, q_index;
    std::vector<double> q_value;
    model.hessian_.expandToSquare(q_start, q_index, q_value);
    std::vector<HgExactSum> qd(n);
    for (int j = 0; j < n && j + 1 < static_cast<int>(q_start.size()); ++j)
        for (int k = q_start[j]; k < q_start[j + 1]; ++k) qd[q_index[k]].addProduct(q_value[k], d[j]);
    for (const HgExactSum& v : qd)
        if (!v.exact() || v.sign() != 0) return false;
    HgExactSum slope;
    double cost_terms = 0;
    for (int j = 0; j < n; ++j) {
        slope.addProduct(lp.col_cost_[j], d[j]);
        cost_terms += std::fabs(lp.col_cost_[j] * d[j]);
    }
    return slope.exact() && slope.sign() == -static_cast<int>(lp.sense_) &&
           std::fabs(slope.value()) > 1e-9 * cost_terms;
}

double fallAlongFlat(const HgModel& model, const HgSolution& solution, const HgOptions& options, double time_left,
                     double worth, std::vector<double>& model_ray, bool* undecided = nullptr) {
    model_ray.clear();
    if (undecided) *undecided = false;
    const HgLp& lp = model.lp_;
    const HgHessian& hessian = model.hessian_;
    const int n = lp.num_col_;
    const int m = lp.num_row_;
    if (n == 0 || hessian.dim_ != n || !solution.value_valid || !solutionSizesMatchLp(solution, lp) || time_left <= 0)
        return 0.0;
    const std::vector<double>& x = solution.col_value;
    HgSparseMatrix columns = lp.a_matrix_;
    columns.ensureColwise();
    std::vector<double> qx;
    hessian.product(x, qx);
    const double sense = static_cast<double>(static_cast<int>(lp.sense_));
    // A point whose columns off their bounds are stationary within the dual
    // tolerance (absolute: what the regularisation leaves is shift * |x_j|)
    // is a KKT point of the model, and the LP below is not needed, unless a
    // reduced cost within the tolerance (and beyond the rounding of its
    // terms) could still lower the objective by more than `worth` over the
    // room its column has towards the bound it points to: a column in no
    // other term than a row's entry of -7e-8, its reduced cost 7e-18, held
    // the optimum 1.5e9 short (the optimum took it to -2.1e26).
    if (solution.dual_valid && static_cast<int>(solution.row_dual.size()) == m) {
        const double tol = options.primal_feasibility_tolerance;
        bool stationary = true;
        for (int j = 0; j < n && stationary; ++j) {
            const double lower = lp.col_lower_[j], upper = lp.col_upper_[j];
            const bool at_lower = std::isfinite(lower) && x[j] - lower <= tol * (1.0 + std::fabs(lower));
            const bool at_upper = std::isfinite(upper) && upper - x[j] <= tol * (1.0 + std::fabs(upper));
            if (at_lower && at_upper) continue;
            double r = lp.col_cost_[j] + qx[j];
            double terms = std::fabs(lp.col_cost_[j]) + std::fabs(qx[j]);
            for (int el = columns.start_[j]; el < columns.start_[j + 1]; ++el)
                if (columns.index_[el] < m) {
                    const double t = columns.value_[el] * solution.row_dual[columns.index_[el]];
                    r -= t;
                    terms += std::fabs(t);
                }
            const bool up = -sense * r > 0;  // the way the objective improves
            // A bound that holds the column against its reduced cost.
            if ((at_lower && !up) || (at_upper && up)) continue;
            // Away from its bounds, or at one with a reduced cost that points
            // off it (within the tolerance: a column of cost -7e-8 held at its
            // lower bound 0 while the optimum took it to 1e9 through a row
            // entry of 2e-9, its answer -3.13 against -233.6).
            if (!(std::fabs(r) <= options.dual_feasibility_tolerance)) {
                stationary = false;
                break;
            }
            if (std::fabs(r) <= 64 * std::numeric_limits<double>::epsilon() * terms) continue;
            const double room = up ? upper - x[j] : x[j] - lower;
            if (!(std::fabs(r) * room <= worth)) stationary = false;
        }
        if (stationary) return 0.0;
    }
    std::vector<int> q_start, q_index;
    std::vector<double> q_value;
    hessian.expandToSquare(q_start, q_index, q_value);
    std::vector<int> q_row(n, -1);
    std::vector<int> q_of_row;
    for (int k = 0; k < static_cast<int>(q_index.size()); ++k)
        if (q_value[k] != 0.0 && q_row[q_index[k]] < 0) {
            q_row[q_index[k]] = static_cast<int>(q_of_row.size());
            q_of_row.push_back(q_index[k]);
        }
    const int q_rows = static_cast<int>(q_of_row.size());
    HgLp flat;
    flat.num_col_ = n;
    flat.num_row_ = m + q_rows;
    flat.sense_ = ObjSense::kMinimize;
    flat.col_cost_.resize(n);
    for (int j = 0; j < n; ++j) flat.col_cost_[j] = sense * (lp.col_cost_[j] + qx[j]);
    flat.col_lower_ = lp.col_lower_;
    flat.col_upper_ = lp.col_upper_;
    flat.row_lower_ = lp.row_lower_;
    flat.row_upper_ = lp.row_upper_;
    // Each row (Q y)_i = (Q x)_i is held to the rounding of its terms: with
    // a Hessian of low rank its rows are parallel, and their sides, rounded
    // apart, made the LP infeasible by the rounding alone (a rank-one Hessian
    // at |x| of 1e16: x, which the flat holds, was left Optimal 2.7 times
    // short of the optimum, as an LP without a point gives no fall).
    std::vector<double> q_terms(n, 0.0);
    for (int j = 0; j < n; ++j)
        for (int k = q_start[j]; k < q_start[j + 1]; ++k) q_terms[q_index[k]] += std::fabs(q_value[k] * x[j]);
    for (int k = 0; k < q_rows; ++k) {
        const int i = q_of_row[k];
        const double slack = 64 * std::numeric_limits<double>::epsilon() * q_terms[i];
        flat.row_lower_.push_back(qx[i] - slack);
        flat.row_upper_.push_back(qx[i] + slack);
    }
    HgSparseMatrix& a = flat.a_matrix_;
    a.format_ = MatrixFormat::kColwise;
    a.num_col_ = n;
    a.num_row_ = m + q_rows;
    a.start_.assign(1, 0);
    for (int j = 0; j < n; ++j) {
        for (int el = columns.start_[j]; el < columns.start_[j + 1]; ++el) {
            a.index_.push_back(columns.index_[el]);
            a.value_.push_back(columns.value_[el]);
        }
        for (int k = q_start[j]; k < q_start[j + 1]; ++k) {
            if (q_value[k] == 0.0) continue;
            a.index_.push_back(m + q_row[q_index[k]]);
            a.value_.push_back(q_value[k]);
        }
        a.start_.push_back(static_cast<int>(a.index_.size()));
    }
    Tarvos flat_solver;
    flat_solver.setOptionValue("output_flag", false);
    flat_solver.setOptionValue("time_limit", time_left);
    if (flat_solver.passModel(std::move(flat)) != HgStatus::kOk || flat_solver.run() == HgStatus::kError) return 0.0;
    std::unique_ptr<Tarvos> again;
    Tarvos* solved = &flat_solver;
    const HgModelStatus first_status = flat_solver.getModelStatus();
    if (first_status != HgModelStatus::kOptimal && first_status != HgModelStatus::kUnbounded) {
        // An undecided flat LP is solved once more without presolve (from an
        // LP file's rounding of a QP at |x| of 1e9 the reduced LP ended
        // undecided where the LP itself is optimal); that answer counts
        // when it decides.
        again = std::make_unique<Tarvos>();
        again->setOptionValue("output_flag", false);
        again->setOptionValue("time_limit", time_left);
        again->setOptionValue("presolve", std::string("false"));
        if (again->passModel(flat_solver.getLp()) == HgStatus::kOk && again->run() != HgStatus::kError &&
            (again->getModelStatus() == HgModelStatus::kOptimal ||
             again->getModelStatus() == HgModelStatus::kUnbounded))
            solved = again.get();
    }
    if (solved->getModelStatus() == HgModelStatus::kUnbounded) {
        // The flat's ray is the QP's when it holds exactly.
        bool has_ray = false;
        std::vector<double> ray(n, 0.0);
        if (solved->getPrimalRay(has_ray, ray.data()) == HgStatus::kOk && has_ray) {
            std::vector<double> whole;
            if (integerRay(ray, whole) && flatRayIsModelRay(model, columns, whole))
                model_ray = std::move(whole);
            else if (flatRayIsModelRay(model, columns, ray))
                model_ray = std::move(ray);
        }
        return kHgInf;
    }
    // Any point the LP leaves counts once it meets the model (at terms of 1e16
    // the LP may end undecided at a point far better than x). An LP that
    // ends without an optimum checks nothing more than the point it leaves:
    // x, whose reduced costs missed the tolerance, is then not known to be
    // the flat's best point (at |x| of 1e22 beside terms near 1e24, an
    // optimum -9.97e21 was answered for the exact -9.0e22 when the flat's LP
    // ended undecided at a point that fell no further).
    const bool flat_undecided = solved->getModelStatus() != HgModelStatus::kOptimal;
    auto unchecked = [&]() {
        if (undecided && flat_undecided) *undecided = true;
        return 0.0;
    };
    if (!solved->getSolution().value_valid) return unchecked();
    const std::vector<double>& y = solved->getSolution().col_value;
    if (static_cast<int>(y.size()) != n) return unchecked();
    // The point found must meet the model; its objective is taken from the model.
    const double tol = options.primal_feasibility_tolerance;
    for (int j = 0; j < n; ++j)
        if (y[j] < lp.col_lower_[j] - tol * (1.0 + std::fabs(lp.col_lower_[j])) ||
            y[j] > lp.col_upper_[j] + tol * (1.0 + std::fabs(lp.col_upper_[j])))
            return unchecked();
    // A row may miss by the tolerance and by the rounding of its terms.
    std::vector<double> ay(m, 0.0), terms(m, 0.0);
    for (int j = 0; j < n; ++j)
        for (int el = columns.start_[j]; el < columns.start_[j + 1]; ++el)
            if (columns.index_[el] < m) {
                ay[columns.index_[el]] += columns.value_[el] * y[j];
                terms[columns.index_[el]] += std::fabs(columns.value_[el] * y[j]);
            }
    for (int i = 0; i < m; ++i) {
        const double rounding = 0x1p-40 * terms[i];
        if (ay[i] < lp.row_lower_[i] - tol * (1.0 + std::fabs(lp.row_lower_[i])) - rounding ||
            ay[i] > lp.row_upper_[i] + tol * (1.0 + std::fabs(lp.row_upper_[i])) + rounding)
            return unchecked();
    }
    // f(y) - f(x) = g'd + d'Q d / 2 with d = y - x and g = c + Q x, in long
    // double, where it holds beyond the rounding of its terms (each product
    // of Q x and Q d carries up to eps of its terms); otherwise it is summed
    // exactly, as c'(y - x) + (y'Q y - x'Q x) / 2 from the doubles of both
    // points and of the model's Hessian: far out the products Q d of the
    // move carry the rounding of terms near |Q| |y| (1e5 at |y| of 1.8e21,
    // while the flat keeps Q y within 1.4 of Q x), and a fall of 6.7e20
    // along a flat to a row with entries of 3e-9 was lost in d'Q d.
    std::vector<double> d(n), qd, qx_terms(n, 0.0), qd_terms(n, 0.0);
    for (int j = 0; j < n; ++j) d[j] = y[j] - x[j];
    hessian.product(d, qd);
    for (int j = 0; j < n; ++j)
        for (int k = q_start[j]; k < q_start[j + 1]; ++k) {
            qx_terms[q_index[k]] += std::fabs(q_value[k] * x[j]);
            qd_terms[q_index[k]] += std::fabs(q_value[k] * d[j]);
        }
    long double change = 0.0L, rounding = 0.0L;
    for (int j = 0; j < n; ++j) {
        const long double dj = d[j];
        change += dj * (static_cast<long double>(lp.col_cost_[j]) + qx[j] + 0.5L * static_cast<long double>(qd[j]));
        rounding += std::fabs(dj) * (std::fabs(static_cast<long double>(lp.col_cost_[j])) + qx_terms[j] +
                                     0.5L * static_cast<long double>(qd_terms[j]));
    }
    double fall = -sense * static_cast<double>(change);
    if (!(std::fabs(change) > 1e-12L * rounding)) {
        ExactSum exact;
        for (int j = 0; j < n; ++j) {
            exact.addProduct(lp.col_cost_[j], y[j]);
            exact.addProduct(-lp.col_cost_[j], x[j]);
            for (int k = q_start[j]; k < q_start[j + 1]; ++k) {
                const double half = 0.5 * q_value[k];
                exact.addProduct(half, y[q_index[k]], y[j]);
                exact.addProduct(-half, x[q_index[k]], x[j]);
            }
        }
        if (!exact.exact()) return unchecked();
        fall = -sense * exact.value();
    }
    // An undecided LP's point that falls by no more than `worth` proves no
    // optimum either.
    if (undecided && flat_undecided && !(fall > worth)) *undecided = true;
    return fall > 0 ? fall : 0.0;
}

// The largest miss of the model's stationarity at the solution,
// c_j + (H x)_j - (A'y)_j - z_j, relative to 1 + the sum of its terms'
// magnitudes, over all columns (0 without a valid point and duals).
double worstStationarityMiss(const HgModel& model, const HgSolution& solution) {
    const HgLp& lp = model.lp_;
    const int n = lp.num_col_;
    const int m = lp.num_row_;
    if (!solution.value_valid || !solution.dual_valid || !solutionSizesMatchLp(solution, lp) ||
        !lp.a_matrix_.isColwise() || model.hessian_.dim_ != n)
        return 0.0;
    std::vector<double> qx;
    model.hessian_.product(solution.col_value, qx);
    // the magnitudes of the Hessian's terms, from its stored triangle
    std::vector<double> q_terms(n, 0.0);
    const HgHessian& h = model.hessian_;
    for (int j = 0; j < n; ++j)
        for (int el = h.start_[j]; el < h.start_[j + 1]; ++el) {
            const int i = h.index_[el];
            if (i >= n) continue;
            q_terms[i] += std::fabs(h.value_[el] * solution.col_value[j]);
            if (i != j) q_terms[j] += std::fabs(h.value_[el] * solution.col_value[i]);
        }
    double worst = 0.0;
    for (int j = 0; j < n; ++j) {
        double r = lp.col_cost_[j] + qx[j] - solution.col_dual[j];
        double size = std::fabs(lp.col_cost_[j]) + q_terms[j] + std::fabs(solution.col_dual[j]);
        for (int el = lp.a_matrix_.start_[j]; el < lp.a_matrix_.start_[j + 1]; ++el) {
            if (lp.a_matrix_.index_[el] >= m) continue;
            const double t = lp.a_matrix_.value_[el] * solution.row_dual[lp.a_matrix_.index_[el]];
            r -= t;
            size += std::fabs(t);
        }
        const double miss = std::fabs(r) / (1.0 + size);
        if (!(miss <= worst)) worst = std::isfinite(miss) ? miss : kHgInf;
    }
    return worst;
}

// The largest miss of the model's stationarity at the solution against what
// the regularised iteration may leave there: 1e-6 of 1 + the magnitudes of
// the column's terms, and twice the shift's pull on the column's value
// (shift |x_j|), as a ratio (above 1: a miss no rounding or regularisation
// explains; 0 without a valid point and duals).
double worstStationarityMissBeyondShift(const HgModel& model, const HgSolution& solution, double shift) {
    const HgLp& lp = model.lp_;
    const int n = lp.num_col_;
    const int m = lp.num_row_;
    if (!solution.value_valid || !solution.dual_valid || !solutionSizesMatchLp(solution, lp) ||
        !lp.a_matrix_.isColwise() || model.hessian_.dim_ != n)
        return 0.0;
    const std::vector<double>& x = solution.col_value;
    const HgHessian& h = model.hessian_;
    std::vector<HgExactSum> r(n);
    std::vector<double> size(n, 0.0);
    for (int j = 0; j < n; ++j) {
        r[j].add(lp.col_cost_[j]);
        r[j].add(-solution.col_dual[j]);
        size[j] += std::fabs(lp.col_cost_[j]) + std::fabs(solution.col_dual[j]);
    }
    for (int j = 0; j < n; ++j)
        for (int el = h.start_[j]; el < h.start_[j + 1]; ++el) {
            const int i = h.index_[el];
            if (i >= n) continue;
            r[i].addProduct(h.value_[el], x[j]);
            size[i] += std::fabs(h.value_[el] * x[j]);
            if (i != j) {
                r[j].addProduct(h.value_[el], x[i]);
                size[j] += std::fabs(h.value_[el] * x[i]);
            }
        }
    for (int j = 0; j < n; ++j)
        for (int el = lp.a_matrix_.start_[j]; el < lp.a_matrix_.start_[j + 1]; ++el) {
            const int i = lp.a_matrix_.index_[el];
            if (i >= m) continue;
            r[j].addProduct(-lp.a_matrix_.value_[el], solution.row_dual[i]);
            size[j] += std::fabs(lp.a_matrix_.value_[el] * solution.row_dual[i]);
        }
    double worst = 0.0;
    for (int j = 0; j < n; ++j) {
        const double allowed = 1e-6 * (1.0 + size[j]) + 2.0 * shift * std::fabs(x[j]);
        const double miss = std::fabs(r[j].value()) / allowed;
        if (!(miss <= worst)) worst = std::isfinite(miss) ? miss : kHgInf;
    }
    return worst;
}

// What the objective (minimisation form) would still fall by on the working
// set of the answer: the step p of the model's own Hessian that keeps the
// held rows and bounds, Q_FF p + A_RF' l = -g_F, A_RF p = 0 over the free
// columns F and held rows R, g = c + Q x, falls by -(g'p + p'Q p / 2). An
// optimum of an active-set method is stationary on its working set, so this
// is 0 up to rounding there; false (no verdict) without a basis, for a
// system of more than 400 unknowns (a dense elimination of cubic cost), or
// for one the dense elimination finds singular (a flat of the working set,
// which the checks of the flat weigh).
bool workingSetFall(const HgModel& model, const HgSolution& solution, const HgBasis& basis, double& fall) {
    const HgLp& lp = model.lp_;
    const int n = lp.num_col_;
    const int m = lp.num_row_;
    if (!basis.valid || !solution.value_valid || static_cast<int>(basis.col_status.size()) != n ||
        static_cast<int>(basis.row_status.size()) != m || !solutionSizesMatchLp(solution, lp) ||
        !lp.a_matrix_.isColwise() || model.hessian_.dim_ != n)
        return false;
    const double sense = static_cast<double>(static_cast<int>(lp.sense_));
    const std::vector<double>& x = solution.col_value;
    auto held = [](HgBasisStatus st) { return st == HgBasisStatus::kLower || st == HgBasisStatus::kUpper; };
    std::vector<int> free_pos(n, -1), row_pos(m, -1), free_cols;
    for (int j = 0; j < n; ++j)
        if (!held(basis.col_status[j])) {
            free_pos[j] = static_cast<int>(free_cols.size());
            free_cols.push_back(j);
        }
    int r = 0;
    for (int i = 0; i < m; ++i)
        if (held(basis.row_status[i])) row_pos[i] = r++;
    const int f = static_cast<int>(free_cols.size());
    const int k = f + r;
    if (f == 0) {
        fall = 0.0;
        return true;
    }
    if (k > 400) return false;
    // the model's Hessian in minimisation form, dense over F, and g = sense (c + Q x)
    const HgHessian& h = model.hessian_;
    std::vector<double> K(static_cast<size_t>(k) * k, 0.0), rhs(k, 0.0);
    std::vector<HgExactSum> g(n);
    for (int j = 0; j < n; ++j) g[j].add(lp.col_cost_[j]);
    for (int j = 0; j < n; ++j)
        for (int el = h.start_[j]; el < h.start_[j + 1]; ++el) {
            const int i = h.index_[el];
            if (i >= n || h.value_[el] == 0.0) continue;
            g[i].addProduct(h.value_[el], x[j]);
            if (i != j) g[j].addProduct(h.value_[el], x[i]);
            if (free_pos[i] >= 0 && free_pos[j] >= 0) {
                K[static_cast<size_t>(free_pos[i]) * k + free_pos[j]] = sense * h.value_[el];
                K[static_cast<size_t>(free_pos[j]) * k + free_pos[i]] = sense * h.value_[el];
            }
        }
    for (int a = 0; a < f; ++a) {
        const int j = free_cols[a];
        rhs[a] = -sense * g[j].value();
        for (int el = lp.a_matrix_.start_[j]; el < lp.a_matrix_.start_[j + 1]; ++el) {
            const int i = lp.a_matrix_.index_[el];
            if (i >= m || row_pos[i] < 0) continue;
            K[static_cast<size_t>(a) * k + f + row_pos[i]] = lp.a_matrix_.value_[el];
            K[static_cast<size_t>(f + row_pos[i]) * k + a] = lp.a_matrix_.value_[el];
        }
    }
    // Gaussian elimination with complete pivoting, singular below 1e-12 of the largest entry
    const std::vector<double> K0 = K;
    const std::vector<double> rhs0 = rhs;
    std::vector<int> col_of(k);
    for (int c = 0; c < k; ++c) col_of[c] = c;
    double largest = 0.0;
    for (double v : K) largest = std::max(largest, std::fabs(v));
    if (!(largest > 0) || !std::isfinite(largest)) return false;
    for (int p = 0; p < k; ++p) {
        int pr = -1, pc = -1;
        double best = 0.0;
        for (int a = p; a < k; ++a)
            for (int c = p; c < k; ++c)
                if (std::fabs(K[static_cast<size_t>(a) * k + c]) > best)
                    best = std::fabs(K[static_cast<size_t>(a) * k + c]), pr = a, pc = c;
        if (!(best > 1e-12 * largest)) return false;
        if (pr != p) {
            for (int c = 0; c < k; ++c) std::swap(K[static_cast<size_t>(pr) * k + c], K[static_cast<size_t>(p) * k + c]);
            std::swap(rhs[pr], rhs[p]);
        }
        if (pc != p) {
            for (int a = 0; a < k; ++a) std::swap(K[static_cast<size_t>(a) * k + pc], K[static_cast<size_t>(a) * k + p]);
            std::swap(col_of[pc], col_of[p]);
        }
        const double piv = K[static_cast<size_t>(p) * k + p];
        for (int a = p + 1; a < k; ++a) {
            const double factor = K[static_cast<size_t>(a) * k + p] / piv;
            if (factor == 0.0) continue;
            for (int c = p; c < k; ++c) K[static_cast<size_t>(a) * k + c] -= factor * K[static_cast<size_t>(p) * k + c];
            rhs[a] -= factor * rhs[p];
        }
    }
    std::vector<double> z(k, 0.0), sol(k, 0.0);
    for (int p = k - 1; p >= 0; --p) {
        double t = rhs[p];
        for (int c = p + 1; c < k; ++c) t -= K[static_cast<size_t>(p) * k + c] * z[c];
        z[p] = t / K[static_cast<size_t>(p) * k + p];
    }
    for (int c = 0; c < k; ++c) sol[col_of[c]] = z[c];
    // the solve must hold its own system to 1e-9 of its terms (else no verdict)
    for (int a = 0; a < k; ++a) {
        double res = -rhs0[a], size = std::fabs(rhs0[a]);
        for (int c = 0; c < k; ++c) {
            const double t = K0[static_cast<size_t>(a) * k + c] * sol[c];
            res += t;
            size += std::fabs(t);
        }
        if (!std::isfinite(res) || std::fabs(res) > 1e-9 * size) return false;
    }
    HgExactSum change;
    for (int a = 0; a < f; ++a) {
        change.addProduct(sense * g[free_cols[a]].value(), sol[a]);
        for (int c = 0; c < f; ++c) change.addProduct(0.5 * K0[static_cast<size_t>(a) * k + c] * sol[a], sol[c]);
    }
    if (!change.exact()) return false;
    fall = -change.value();
    return std::isfinite(fall);
}

int pricingFromEdgeWeightStrategy(int strategy) {
    switch (strategy) {
        case 0:
            return 1;
        case 1:
            return 2;
        case 2:
            return 0;
        default:
            return 2;
    }
}
}  // namespace

HgStatus Tarvos::callSolveQp(double multiplier_tolerance_scale) {
    const HgLogOptions& log = options_.log_options;
    HgLp& lp = model_.lp_;
    if (model_.hessian_.dim_ > lp.num_col_) {
        hgDevLog(log, HgLogType::kError, "Hessian dimension = %d is incompatible with matrix dimension = %d\n",
                 model_.hessian_.dim_, lp.num_col_);
        model_status_ = HgModelStatus::kModelError;
        solution_.value_valid = false;
        solution_.dual_valid = false;
        return HgStatus::kError;
    }
    HgHessian hessian = model_.hessian_;
    if (hessian.dim_ < lp.num_col_) extendHessianDimension(lp.num_col_, hessian);
    lp.a_matrix_.ensureColwise();

    const int n = lp.num_col_;
    const int m = lp.num_row_;
    QpInstance instance(n, m);
    instance.sense = static_cast<int>(lp.sense_);
    instance.offset = lp.offset_;
    for (int j = 0; j < n; ++j) instance.c.value[j] = lp.col_cost_[j];
    instance.c.rebuildIndex();
    hessian.expandToSquare(instance.Q.mat.start, instance.Q.mat.index, instance.Q.mat.value);
    instance.A.mat.start = lp.a_matrix_.start_;
    instance.A.mat.start.resize(n + 1, lp.a_matrix_.start_.empty() ? 0 : lp.a_matrix_.start_.back());
    instance.A.mat.index.assign(lp.a_matrix_.index_.begin(), lp.a_matrix_.index_.begin() + instance.A.mat.start[n]);
    instance.A.mat.value.assign(lp.a_matrix_.value_.begin(), lp.a_matrix_.value_.begin() + instance.A.mat.start[n]);
    instance.con_lo = lp.row_lower_;
    instance.con_up = lp.row_upper_;
    instance.var_lo = lp.col_lower_;
    instance.var_up = lp.col_upper_;
    if (instance.sense == -1) {
        for (int k = 0; k < instance.c.num_nz; ++k) instance.c.value[instance.c.index[k]] *= -1;
        for (double& v : instance.Q.mat.value) v = -v;
    }

    QpSettings settings;
    settings.reporting_frequency = 100;
    settings.iteration_limit = options_.qp_iteration_limit;
    settings.nullspace_limit = options_.qp_nullspace_limit;
    settings.time_limit = options_.time_limit;
    settings.stop_request = callback_.stop_request;
    settings.log_options = &options_.log_options;
    settings.multiplier_tolerance = options_.dual_feasibility_tolerance * multiplier_tolerance_scale;
    settings.pricing = pricingFromEdgeWeightStrategy(options_.simplex_primal_edge_weight_strategy);
    settings.iteration_log.push_back([this](Statistics& stats) { logQpIteration(*this, stats); });
    settings.nullspace_limit_log.push_back([this](int32_t& limit) {
        hgUserLog(options_.log_options, HgLogType::kError, "QP solver has exceeded nullspace limit of %d\n", limit);
    });
    settings.model_status_log.push_back([this](QpModelStatus& status) {
        if (status == QpModelStatus::kNotset || status == QpModelStatus::kUndetermined ||
            status == QpModelStatus::kLargeNullspace || status == QpModelStatus::kError)
            hgUserLog(options_.log_options, HgLogType::kInfo, "QP solver model status: %s\n",
                      qpModelStatusToString(status).c_str());
    });
    hgUserLog(log, HgLogType::kInfo, "  Iteration        Objective     NullspaceDim\n");

    Statistics statistics;
    // The solver starts from the kept point and active set when both are valid,
    // the point is feasible and the statuses are a working set held by the
    // point. An iteration from such a start can still stop on a step that a
    // start from the phase-1 vertex never meets; the QP is then solved once
    // more without them (the solver leaves instance and settings as given).
    const bool warm_start = solution_.value_valid && basis_.valid;
    int32_t result = QpSolver(solvePhase1Lp).solve(instance, settings, statistics, model_status_, basis_, solution_,
                                                   timer_);
    if (result == 2 && warm_start) {
        hgUserLog(log, HgLogType::kInfo,
                  "QP solver failed from the kept basis and solution: solving again without them\n");
        basis_.invalidate();
        solution_.value_valid = false;
        solution_.dual_valid = false;
        const int32_t failed_phase1 = statistics.phase1_iterations;
        const int32_t failed_iterations = statistics.num_iterations;
        statistics = Statistics();
        result = QpSolver(solvePhase1Lp).solve(instance, settings, statistics, model_status_, basis_, solution_,
                                               timer_);
        statistics.phase1_iterations += failed_phase1;   // the iterations of both attempts are counted
        statistics.num_iterations += failed_iterations;
    }
    if (result == 2) return HgStatus::kError;

    if (solution_.value_valid) {
        info_.objective_function_value = lp.offset_ + model_.hessian_.objectiveValue(solution_.col_value);
        for (int j = 0; j < n; ++j) info_.objective_function_value += lp.col_cost_[j] * solution_.col_value[j];
    }
    getKktFailures(options_, model_, solution_, basis_, info_);
    if (model_status_ == HgModelStatus::kUnbounded && solution_.value_valid &&
        static_cast<int>(solution_.col_value.size()) == n && lp.a_matrix_.isColwise()) {
        // An unbounded answer hands out a point of the model: one that
        // misses a row by more than a thousand times the primal tolerance
        // beyond the rounding of its terms (far out, the iteration's
        // activities drift from A x; a point missed an equation with terms
        // of 6.7e9 by 1.1e-3) proves nothing, and the answer is unknown. The
        // regularised iteration's points of true rays, near |x| = 1e7
        // behind rows with entries of 1e5, miss rows by up to 3e-7.
        int where = m;
        const double miss = pointMissBeyondRounding(options_, lp, solution_.col_value, where);
        if (miss > 999 * options_.primal_feasibility_tolerance) {
            // The ray stands on its own checks; the point is one of the rows
            // and bounds, when their LP (without costs) gives one that meets
            // them (three of 300 unbounded QPs had points 1.2e-4 to 1.3e4
            // off a row).
            const double tol = options_.primal_feasibility_tolerance;
            HgLp rows = lp;
            rows.col_cost_.assign(n, 0.0);
            rows.offset_ = 0;
            rows.sense_ = ObjSense::kMinimize;
            rows.integrality_.clear();
            std::vector<double> x;
            const double time_now = options_.time_limit - timer_.read(0);
            if (time_now > 0 && solveQuietAuxiliaryLp(std::move(rows), time_now, x) == HgModelStatus::kOptimal &&
                valuesMeetLp(lp, x, tol)) {
                hgUserLog(log, HgLogType::kInfo,
                          "QP solver: the point of the unbounded answer misses %s %d by %g beyond the primal "
                          "feasibility tolerance and the rounding of its terms; a point of the rows and bounds, "
                          "checked against them, is handed out instead\n",
                          where < 0 ? "column" : "row", where < 0 ? -1 - where : where, miss);
                lp.a_matrix_.product(solution_.row_value, x);
                solution_.col_value = std::move(x);
                solution_.value_valid = true;
                solution_.dual_valid = false;
                info_.objective_function_value = lp.offset_ + model_.hessian_.objectiveValue(solution_.col_value);
                for (int j = 0; j < n; ++j) info_.objective_function_value += lp.col_cost_[j] * solution_.col_value[j];
                getKktFailures(options_, model_, solution_, basis_, info_);
            } else {
                hgUserLog(log, HgLogType::kWarning,
                          "QP solver: the point of the unbounded answer misses %s %d by %g beyond the primal "
                          "feasibility tolerance and the rounding of its terms: model status is unknown\n",
                          where < 0 ? "column" : "row", where < 0 ? -1 - where : where, miss);
                model_status_ = HgModelStatus::kUnknown;
                return HgStatus::kWarning;
            }
        }
    }
    // The solver reports its working set as a basis only when it is one.
    info_.basis_validity = basis_.valid ? kBasisValidityValid : kBasisValidityInvalid;
    info_.simplex_iteration_count += statistics.phase1_iterations;
    info_.qp_iteration_count += statistics.num_iterations;
    info_.valid = true;
    if (model_status_ == HgModelStatus::kOptimal &&
        (info_.num_primal_infeasibilities != 0 || info_.num_dual_infeasibilities > 0)) {
        double worst = 0.0, x_max = 0.0;
        if (optimumMissesOnlyByRounding(options_, model_, solution_, basis_, worst, x_max)) {
            // A point that holds its rows to the rounding of their terms and
            // a ray of the model from it (Q d = 0 exactly, the objective
            // falling): the QP is unbounded (a row with the entry -7e-8 held
            // the point near |x| = 1.4e21, where the flat of a rank-one
            // Hessian falls by 1e6 per unit, and the answer was unknown).
            std::vector<double> ray;
            const double worth = 1e-6 * std::max(1.0, std::fabs(info_.objective_function_value));
            fallAlongFlat(model_, solution_, options_, options_.time_limit - timer_.read(0), worth, ray);
            if (!ray.empty()) {
                hgUserLog(log, HgLogType::kInfo,
                          "QP solver: the optimum found lies on a ray of the model that keeps the Hessian's terms "
                          "and improves the objective without bound: model status is unbounded\n");
                model_status_ = HgModelStatus::kUnbounded;
                return HgStatus::kOk;
            }
            // Not an optimum within the tolerances, and no solve error
            // either: the point and its multipliers stay for the caller.
            hgUserLog(log, HgLogType::kWarning,
                      "QP solver: the optimum found lies at |x| up to %g, where its rows hold only to the rounding "
                      "of their terms (up to %g) and not within the primal feasibility tolerance %g: model status "
                      "is unknown\n",
                      x_max, worst, options_.primal_feasibility_tolerance);
            model_status_ = HgModelStatus::kUnknown;
            return HgStatus::kWarning;
        }
    }
    if (model_status_ == HgModelStatus::kOptimal) {
        // The engine's optimality claim counts only the signs of the duals;
        // the reduced costs of the columns outside the Hessian are checked
        // here: an unbounded QP whose ray the regularisation
        // balanced far out (a free column outside the Hessian with cost 1,
        // near 1e7) came back optimal with a residual of 1 on that column.
        double reduced_cost = 0.0, allowed = 0.0;
        int j = firstReducedCostFailure(model_, solution_, options_.primal_feasibility_tolerance,
                                        options_.dual_feasibility_tolerance, 0.0, reduced_cost, allowed);
        if (j < 0) {
            // A reduced cost that is the shift's pull stands unless the model's
            // own multipliers of the working set meet stationarity there.
            const double shift = QpSettings().hessian_regularization_value;
            j = firstReducedCostFailure(model_, solution_, options_.primal_feasibility_tolerance,
                                        options_.dual_feasibility_tolerance, shift, reduced_cost, allowed);
            if (j >= 0 && stationaryWithoutShift(model_, solution_, basis_, options_.dual_feasibility_tolerance))
                j = -1;
        }
        if (j >= 0) {
            hgUserLog(log, HgLogType::kWarning,
                      "QP solver: the optimum found leaves column %d, outside the Hessian, a reduced cost of %g "
                      "(allowed %g): model status is unknown\n",
                      j, reduced_cost, allowed);
            model_status_ = HgModelStatus::kUnknown;
            return HgStatus::kWarning;
        }
        std::vector<double> ray;
        const double worth = 1e-6 * std::max(1.0, std::fabs(info_.objective_function_value));
        bool flat_unchecked = false;
        const double fall = fallAlongFlat(model_, solution_, options_, options_.time_limit - timer_.read(0), worth,
                                          ray, &flat_unchecked);
        if (!ray.empty() && info_.num_primal_infeasibilities == 0) {
            // A feasible point and a ray along which the Hessian's terms keep
            // their values and the objective falls: the QP is unbounded.
            hgUserLog(log, HgLogType::kInfo,
                      "QP solver: the optimum found lies on a ray of the model that keeps the Hessian's terms and "
                      "improves the objective without bound: model status is unbounded\n");
            model_status_ = HgModelStatus::kUnbounded;
            return HgStatus::kOk;
        }
        if (fall > worth && multiplier_tolerance_scale == 1.0) {
            // Multipliers within the tolerance held the point short of the
            // flat's best one (a column of cost -7e-8 at its bound, released
            // by no pricing rule): the QP is solved once more from the start
            // with a multiplier tolerance 1e-4 of the dual feasibility
            // tolerance. Its answer stands when it passes every check here;
            // otherwise this answer (unknown, below) does.
            hgUserLog(log, HgLogType::kInfo,
                      "QP solver: the optimum found falls by %g on the points where the Hessian's terms keep their "
                      "values: solving again with a multiplier tolerance of %g\n",
                      fall, 1e-4 * options_.dual_feasibility_tolerance);
            const HgSolution kept_solution = solution_;
            const HgBasis kept_basis = basis_;
            const HgInfo kept_info = info_;
            basis_.invalidate();
            solution_.value_valid = false;
            solution_.dual_valid = false;
            const HgStatus again = callSolveQp(1e-4);
            if ((model_status_ == HgModelStatus::kOptimal || model_status_ == HgModelStatus::kUnbounded) &&
                again != HgStatus::kError)
                return again;
            const int simplex_iterations = info_.simplex_iteration_count;
            const int qp_iterations = info_.qp_iteration_count;
            solution_ = kept_solution;
            basis_ = kept_basis;
            info_ = kept_info;
            info_.simplex_iteration_count = simplex_iterations;  // both solves are counted
            info_.qp_iteration_count = qp_iterations;
            model_status_ = HgModelStatus::kOptimal;
        }
        if (fall > worth) {
            hgUserLog(log, HgLogType::kWarning,
                      "QP solver: the optimum found is no optimum of the model: its objective %g falls by %g on the "
                      "points where the Hessian's terms keep their values: model status is unknown\n",
                      info_.objective_function_value, fall);
            model_status_ = HgModelStatus::kUnknown;
            return HgStatus::kWarning;
        }
        if (flat_unchecked) {
            hgUserLog(log, HgLogType::kWarning,
                      "QP solver: the optimum found misses stationarity beyond the dual feasibility tolerance and "
                      "the LP of the points where the Hessian's terms keep their values ends undecided: model "
                      "status is unknown\n");
            model_status_ = HgModelStatus::kUnknown;
            return HgStatus::kWarning;
        }
        // A point and multipliers that miss the model's stationarity by a
        // share of its terms far beyond the regularisation's pull are no
        // optimum, whatever the signs of the duals: a column (terms of 3)
        // missed by 1.4 beside a variable held near -3.3e19, and an
        // objective of 0.82 was answered optimal against -59.5.
        const double miss = worstStationarityMiss(model_, solution_);
        if (miss > 1e-3) {
            hgUserLog(log, HgLogType::kWarning,
                      "QP solver: the optimum found misses the model's stationarity by %g of its terms: model "
                      "status is unknown\n",
                      miss);
            model_status_ = HgModelStatus::kUnknown;
            return HgStatus::kWarning;
        }
        // A miss beyond 1e-6 of the column's terms and twice the shift's
        // pull on its value is no optimum either: at |x| near 1e14 a free
        // column missed by 2.7e8 (2e-5 of its terms 1.3e13, the pull 2e7)
        // with two rows of the optimum left inactive, 3.2e-5 above the exact
        // optimum 2.6575908e26.
        const double miss_beyond_shift =
            worstStationarityMissBeyondShift(model_, solution_, QpSettings().hessian_regularization_value);
        if (miss_beyond_shift > 1.0) {
            hgUserLog(log, HgLogType::kWarning,
                      "QP solver: the optimum found misses the model's stationarity by %g times what rounding and "
                      "the regularisation leave: model status is unknown\n",
                      miss_beyond_shift);
            model_status_ = HgModelStatus::kUnknown;
            return HgStatus::kWarning;
        }
        // An optimum that its own working set does not hold: the model's
        // step on it falls by more than 1e-6 of the objective (three
        // columns, one row with the entries 5 and 2e-9 at columns near
        // 2e11 and 4e11: a move onto the grid of the doubles that meets the
        // row moved x2 by 28659 along the row, 1e8 above the exact optimum).
        double working_set_fall = 0.0;
        if (workingSetFall(model_, solution_, basis_, working_set_fall) &&
            working_set_fall > 1e-6 * std::max(1.0, std::fabs(info_.objective_function_value))) {
            hgUserLog(log, HgLogType::kWarning,
                      "QP solver: the objective of the optimum found falls by %g more on its own working set: model "
                      "status is unknown\n",
                      working_set_fall);
            model_status_ = HgModelStatus::kUnknown;
            return HgStatus::kWarning;
        }
        return checkClaimedOptimality("QP");
    }
    return result == 1 ? HgStatus::kWarning : HgStatus::kOk;
}

// ICrash on the model's LP, then crossover from its point. A failed ICrash
// (or a crossover error) ends the run; otherwise the run goes on.
HgStatus Tarvos::runICrashThenCrossover() {
    const HgLogOptions& log = options_.log_options;
    IcrashStrategyKind strategy = kIcrashIca;
    if (!icrashStrategyFromText(options_.icrash_strategy, strategy)) {
        hgUserLog(log, HgLogType::kError, "ICrash error: unknown strategy.\n");
        return HgStatus::kError;
    }
    ICrashOptions icrash_options;
    icrash_options.dualize = options_.icrash_dualize;
    icrash_options.strategy = strategy;
    icrash_options.starting_weight = options_.icrash_starting_weight;
    icrash_options.iterations = options_.icrash_iterations;
    icrash_options.approximate_minimization_iterations = options_.icrash_approx_iter;
    icrash_options.exact = options_.icrash_exact;
    icrash_options.breakpoints = options_.icrash_breakpoints;
    icrash_options.log_options = log;
    const HgStatus icrash_status = runICrash(model_.lp_, icrash_options, icrash_info_);
    if (icrash_status != HgStatus::kOk) return icrash_status;
    HgSolution start;
    start.col_value = icrash_info_.x_values;
    start.value_valid = true;
    // Crossover is an API entry of its own; inside the run it must not
    // report a missing return from the run.
    const bool in_run = called_return_from_run;
    called_return_from_run = true;
    const HgStatus crossover_status = crossover(start);
    called_return_from_run = in_run;
    // The crossover entry starts from fresh solver data and leaves the
    // iteration counts unknown (-1); the run's solve goes on counting from
    // them, and its IPM budget is the limit less the count.
    for (int* count : {&info_.simplex_iteration_count, &info_.ipm_iteration_count, &info_.crossover_iteration_count,
                       &info_.pdhg_iteration_count, &info_.qp_iteration_count})
        if (*count < 0) *count = 0;
    if (!timer_.isRunning(0)) timer_.start(0);
    hgUserLog(log, HgLogType::kInfo, "Crossover following iCrash has return status of %s, and problem status is %s\n",
              hgStatusToString(crossover_status).c_str(), hgModelStatusToString(model_status_).c_str());
    return crossover_status == HgStatus::kError ? HgStatus::kError : HgStatus::kOk;
}
