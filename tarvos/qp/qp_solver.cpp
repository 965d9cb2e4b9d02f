#include "tarvos/qp/qp_solver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tarvos/base/hg_log.h"
#include "tarvos/base/hg_numerics.h"
#include "tarvos/qp/qp_basis.h"
#include "tarvos/qp/qp_exact_sum.h"
#include "tarvos/qp/qp_iteration.h"

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
// Largest number of Hessian-coupled variables whose dense convexity test
// (k^3 / 3 operations) runs before a solve with rows; beyond it a non-convex
// Hessian is caught when a reduced Hessian factor is built or grown.
constexpr int32_t kConvexityTestLimit = 1500;

// Dense Cholesky test of the regularised Hessian on the variables it touches:
// false when a pivot is clearly negative or not finite (Q not convex).
// `tested` (when given) tells whether the answer true rests on the test
// (false when more than `limit` variables are coupled and it did not run).
bool hessianLooksConvex(const QpInstance& instance, int32_t limit, bool* tested = nullptr) {
    const QpMatrixBase& Q = instance.Q.mat;
    const int32_t n = instance.num_var;
    std::vector<int32_t> local(n, -1), global;
    for (int32_t j = 0; j < n; ++j) {
        for (int el = Q.start[j]; el < Q.start[j + 1]; ++el) {
            if (Q.index[el] != j && Q.value[el] != 0.0) {
                if (local[j] < 0) {
                    local[j] = static_cast<int32_t>(global.size());
                    global.push_back(j);
                }
                break;
            }
        }
    }
    // Variables with only a diagonal entry: convex exactly when it is not negative.
    for (int32_t j = 0; j < n; ++j) {
        if (local[j] >= 0) continue;
        for (int el = Q.start[j]; el < Q.start[j + 1]; ++el)
            if (Q.index[el] == j && !(Q.value[el] >= 0.0)) return false;
    }
    const int32_t k = static_cast<int32_t>(global.size());
    if (tested) *tested = k <= limit;
    if (k == 0 || k > limit) return true;
    std::vector<double> L(static_cast<size_t>(k) * k, 0.0);
    for (int32_t a = 0; a < k; ++a) {
        const int32_t j = global[a];
        for (int el = Q.start[j]; el < Q.start[j + 1]; ++el) {
            const int32_t b = local[Q.index[el]];
            if (b >= 0) L[static_cast<size_t>(a) * k + b] = Q.value[el];
        }
    }
    // Row-oriented Cholesky in place: row a holds L(a, 0..a).
    for (int32_t a = 0; a < k; ++a) {
        double* ra = &L[static_cast<size_t>(a) * k];
        for (int32_t b = 0; b < a; ++b) {
            const double* rb = &L[static_cast<size_t>(b) * k];
            double sum = ra[b];
            for (int32_t i = 0; i < b; ++i) sum -= ra[i] * rb[i];
            ra[b] = sum / rb[b];
        }
        double sum = ra[a];
        for (int32_t i = 0; i < a; ++i) sum -= ra[i] * ra[i];
        const double scale = 1.0 + std::fabs(L[static_cast<size_t>(a) * k + a]);
        if (!std::isfinite(sum) || sum < -1e-9 * scale) return false;
        ra[a] = std::sqrt(std::max(sum, 1e-300));
        if (!(ra[a] > 0)) return false;
    }
    return true;
}

// The model's own Hessian entry: Q carries `shift` on its diagonal.
inline double modelEntry(const QpMatrixBase& Q, int el, int32_t column, double shift) {
    return Q.index[el] == column ? Q.value[el] - shift : Q.value[el];
}

// Q d of the model's Hessian (the regularisation taken out by shift) beside the
// sum of the magnitudes of each entry's terms, against which the entry is judged.
void modelHessianTimes(const QpMatrixBase& Q, const std::vector<double>& d, int32_t n, double shift,
                       std::vector<double>& qd, std::vector<double>& terms) {
    qd.assign(n, 0.0);
    terms.assign(n, 0.0);
    for (int32_t j = 0; j < n; ++j) {
        if (d[j] == 0.0) continue;
        for (int el = Q.start[j]; el < Q.start[j + 1]; ++el) {
            const double v = modelEntry(Q, el, j, shift) * d[j];
            qd[Q.index[el]] += v;
            terms[Q.index[el]] += std::fabs(v);
        }
    }
}

// d'Qd, the largest |(Qd)_i| and the largest |Q| entry under the model's
// Hessian (Q less `shift` on its diagonal).
struct ModelProduct {
    double curvature = 0.0, residual = 0.0, q_max = 0.0;
};
ModelProduct modelProduct(const QpMatrixBase& Q, int32_t n, double shift, const std::vector<double>& d) {
    ModelProduct r;
    for (int32_t j = 0; j < n; ++j) {
        double qd = 0.0;  // row j of Q times d, by symmetry column j
        for (int el = Q.start[j]; el < Q.start[j + 1]; ++el) {
            const double v = modelEntry(Q, el, j, shift);
            qd += v * d[Q.index[el]];
            r.q_max = std::max(r.q_max, std::fabs(v));
        }
        r.curvature += d[j] * qd;
        r.residual = std::max(r.residual, std::fabs(qd));
    }
    return r;
}

// The bounded start's ray test on a candidate direction x (in the span of
// the regularised minimiser's null-space part). d := x scaled to unit max-norm, with every
// component that points into a finite bound set to 0, is a recession
// direction of the box; it proves unboundedness when it descends and Qd
// under the unregularised Q vanishes, each entry within the curvature
// tolerance of |Q|_max (|d|_max = 1). The curvature d'Qd alone, a square,
// would let through a d with a part of order sqrt(tolerance) outside the
// null space of Q, along which the program is bounded.
constexpr double kRaySnap = 1e-9;  // relative size below which a ray's entry counts as 0
bool unboundedRay(const QpInstance& instance, const QpSettings& settings, const std::vector<double>& x) {
    const int32_t n = instance.num_var;
    const double eps = settings.hessian_regularization_value;
    double scale = 0.0;
    for (int32_t k = 0; k < n; ++k) scale = std::max(scale, std::fabs(x[k]));
    if (!std::isfinite(scale) || scale == 0.0) return false;
    std::vector<double> d(n, 0.0);
    double norm2 = 0.0, descent = 0.0, c_norm = 0.0;
    for (int32_t k = 0; k < n; ++k) {
        const double dk = x[k] / scale;
        if ((dk > 0 && instance.var_up[k] < kInf) || (dk < 0 && instance.var_lo[k] > -kInf)) continue;
        // What the regularised solves leave on curved columns (2.5e-15 of
        // the ray's size, from a curvature of 2 beside a flat column) is
        // their rounding, not part of the ray: it is dropped, and the entries
        // of Q d below are then held to exact cancellation.
        if (std::fabs(dk) < kRaySnap) continue;
        d[k] = dk;
        norm2 += dk * dk;
        descent += instance.c.value[k] * dk;
        c_norm = std::max(c_norm, std::fabs(instance.c.value[k]));
    }
    if (norm2 == 0.0 || !(descent < -settings.multiplier_tolerance * std::max(1.0, c_norm))) return false;
    const ModelProduct q = modelProduct(instance.Q.mat, n, eps, d);
    if (!(q.curvature <= settings.curvature_tolerance * norm2 &&
          q.residual <= settings.curvature_tolerance * std::max(1.0, q.q_max)))
        return false;
    // Small against |Q|_max is not zero: a column whose only curvature is
    // 2^-24 (below the tolerance, above the regularisation's reach) has its
    // minimiser at 3 * 2^24 for a cost of -3, a finite optimum. Each entry of
    // Q d must cancel against its own terms.
    const QpMatrixBase& Q = instance.Q.mat;
    std::vector<double> qd, terms;
    modelHessianTimes(Q, d, n, eps, qd, terms);
    for (int32_t i = 0; i < n; ++i)
        if (std::fabs(qd[i]) > settings.curvature_tolerance * terms[i]) return false;
    return true;
}

// out := A x, each entry summed to twice the working precision.
void exactActivities(const QpInstance& instance, const QpWorkVector& x, QpWorkVector& out) {
    const QpMatrixBase& A = instance.A.mat;
    std::vector<HgDoubleDouble> sums(instance.num_con);
    for (int32_t j = 0; j < instance.num_var; ++j)
        for (int el = A.start[j]; el < A.start[j + 1]; ++el) sums[A.index[el]].addProduct(A.value[el], x.value[j]);
    out.clear();
    for (int32_t i = 0; i < instance.num_con; ++i) out.value[i] = sums[i].value();
    out.rebuildIndex();
}

// Programs up to this size (variables plus active constraints) are polished
// by dense solves; larger ones keep the regularised answer.
constexpr int32_t kPolishLimit = 200;

// A constraint of the polish's working set: its number (rows 0..m-1, the
// bound of variable j as m+j) and the side it is held at.
struct HeldConstraint {
    int32_t number;
    bool lower;
};

// The equality-constrained QP of the model's own Hessian (the shift taken
// off the diagonal) with the held constraints at their bounds, as one dense
// KKT system [[Q, -W'], [W, 0]] (x, lambda) = (-c, b), solved by elimination
// with complete pivoting; unknowns beyond the numerical rank stay 0. False
// when the system has no solution (a rank-deficient one that is
// inconsistent: the model descends along a flat direction of the set); then
// `flat` holds such a direction (unit max-norm, descending at x) or is empty.
// Gaussian elimination with complete pivoting of the size x size row-major
// matrix `a`, in place: U on and above the diagonal, the multipliers below
// it. A pivot at or below rel_tol times the largest entry ends it: unknowns
// beyond `rank` stay 0 in solve. False for a matrix with no finite nonzero
// entry.
struct DenseCompleteLu {
    DenseCompleteLu(std::vector<double>& matrix, int32_t n) : a(matrix), size(n) {}
    std::vector<double>& a;
    int32_t size;
    int32_t rank = 0;
    std::vector<int32_t> col_perm, row_swap;

    double& at(int32_t r, int32_t c) { return a[static_cast<size_t>(r) * size + c]; }
    double at(int32_t r, int32_t c) const { return a[static_cast<size_t>(r) * size + c]; }

    bool factor(double rel_tol) {
        double a_max = 0.0;
        for (double v : a) a_max = std::max(a_max, std::fabs(v));
        if (!(a_max > 0) || !std::isfinite(a_max)) return false;
        col_perm.resize(size);
        for (int32_t c = 0; c < size; ++c) col_perm[c] = c;
        row_swap.clear();
        for (rank = 0; rank < size; ++rank) {
            int32_t pr = -1, pc = -1;
            double best = 0.0;
            for (int32_t r = rank; r < size; ++r)
                for (int32_t c = rank; c < size; ++c)
                    if (std::fabs(at(r, c)) > best) best = std::fabs(at(r, c)), pr = r, pc = c;
            if (best <= rel_tol * a_max) break;
            row_swap.push_back(pr);
            if (pr != rank)
                for (int32_t c = 0; c < size; ++c) std::swap(at(pr, c), at(rank, c));
            if (pc != rank) {
                for (int32_t r = 0; r < size; ++r) std::swap(at(r, pc), at(r, rank));
                std::swap(col_perm[pc], col_perm[rank]);
            }
            const double piv = at(rank, rank);
            for (int32_t r = rank + 1; r < size; ++r) {
                const double f = at(r, rank) / piv;
                if (f == 0.0) continue;
                for (int32_t c = rank + 1; c < size; ++c) at(r, c) -= f * at(rank, c);
                at(r, rank) = f;
            }
        }
        return true;
    }

    // The solution of a v = b in the original order; z is scratch.
    void solve(std::vector<double> b, std::vector<double>& out, std::vector<double>& z) const {
        for (int32_t k = 0; k < rank; ++k) std::swap(b[k], b[row_swap[k]]);
        for (int32_t k = 0; k < rank; ++k)
            for (int32_t r = k + 1; r < size; ++r) b[r] -= at(r, k) * b[k];
        z.assign(size, 0.0);
        for (int32_t r = rank - 1; r >= 0; --r) {
            double v = b[r];
            for (int32_t c = r + 1; c < rank; ++c) v -= at(r, c) * z[c];
            z[r] = v / at(r, r);
        }
        out.assign(size, 0.0);
        for (int32_t c = 0; c < size; ++c) out[col_perm[c]] = z[c];
    }
};

// A square system M v = b of a set of constraints held at a vertex, solved
// by elimination with complete pivoting after a two-sided equilibration
// by powers of two (R M C), with two rounds of refinement on residuals
// summed to twice the working precision. False when M is singular to the
// elimination's rank test.
class DenseSquareSolve {
public:
    DenseSquareSolve(const std::vector<double>& matrix, int32_t n)
        : original_(matrix), scaled_(matrix), size_(n), row_(n, 1.0), col_(n, 1.0), lu_(scaled_, n) {}

    bool factor() {
        const int32_t n = size_;
        for (int sweep = 0; sweep < 8; ++sweep) {
            bool changed = false;
            for (int pass = 0; pass < 2; ++pass) {
                for (int32_t k = 0; k < n; ++k) {
                    double line_max = 0.0;
                    for (int32_t l = 0; l < n; ++l)
                        line_max = std::max(line_max, std::fabs(pass == 0 ? at(k, l) : at(l, k)));
                    if (!(line_max > 0) || !std::isfinite(line_max)) continue;
                    const int e = -std::ilogb(line_max);
                    if (e == 0) continue;
                    changed = true;
                    if (pass == 0) {
                        row_[k] = std::ldexp(row_[k], e);
                        for (int32_t l = 0; l < n; ++l) at(k, l) = std::ldexp(at(k, l), e);
                    } else {
                        col_[k] = std::ldexp(col_[k], e);
                        for (int32_t l = 0; l < n; ++l) at(l, k) = std::ldexp(at(l, k), e);
                    }
                }
            }
            if (!changed) break;
        }
        if (!lu_.factor(1e-15)) return false;
        return lu_.rank == n;
    }

    void solve(const std::vector<double>& b, std::vector<double>& v) {
        const int32_t n = size_;
        auto once = [&](const std::vector<double>& rhs, std::vector<double>& out) {
            for (int32_t r = 0; r < n; ++r) work_[r] = row_[r] * rhs[r];
            lu_.solve(work_, out, z_);
            for (int32_t c = 0; c < n; ++c) out[c] *= col_[c];
        };
        work_.assign(n, 0.0);
        once(b, v);
        std::vector<double> residual(n), correction;
        for (int pass = 0; pass < 2; ++pass) {
            for (int32_t r = 0; r < n; ++r) {
                HgDoubleDouble t;
                t += b[r];
                for (int32_t c = 0; c < n; ++c) t.addProduct(-original_[static_cast<size_t>(r) * n + c], v[c]);
                residual[r] = t.value();
            }
            once(residual, correction);
            for (int32_t c = 0; c < n; ++c) v[c] += correction[c];
        }
    }

private:
    double& at(int32_t r, int32_t c) { return scaled_[static_cast<size_t>(r) * size_ + c]; }
    std::vector<double> original_, scaled_;
    int32_t size_;
    std::vector<double> row_, col_, work_, z_;
    DenseCompleteLu lu_;
};

// Double-double products and differences, renormalised (hi carries the value).
inline HgDoubleDouble ddNormal(const HgDoubleDouble& a) {
    const double s = a.hi + a.lo;
    return HgDoubleDouble(s, hg_detail::twoSumError(a.hi, a.lo));
}
inline HgDoubleDouble ddMul(const HgDoubleDouble& a, const HgDoubleDouble& b) {
    const double p = a.hi * b.hi;
    return ddNormal(HgDoubleDouble(p, std::fma(a.hi, b.hi, -p) + (a.hi * b.lo + a.lo * b.hi)));
}

// M v = b for a square row-major matrix of doubles, by elimination with
// complete pivoting in double-double arithmetic (about 106 bits), the
// answer rounded to doubles. False when a pivot is at or below rel_tol
// times the largest entry: so far below the rounding of the doubles that
// the matrix given is singular for every purpose of the caller.
bool solveInDoubleDouble(const std::vector<double>& M, int32_t N, const std::vector<double>& b, double rel_tol,
                         std::vector<double>& out) {
    const int32_t W = N + 1;
    std::vector<HgDoubleDouble> a(static_cast<size_t>(N) * W);
    double a_max = 0.0;
    for (int32_t r = 0; r < N; ++r) {
        for (int32_t c = 0; c < N; ++c) {
            a[static_cast<size_t>(r) * W + c] = M[static_cast<size_t>(r) * N + c];
            a_max = std::max(a_max, std::fabs(M[static_cast<size_t>(r) * N + c]));
        }
        a[static_cast<size_t>(r) * W + N] = b[r];
    }
    if (!(a_max > 0) || !std::isfinite(a_max)) return false;
    auto at = [&](int32_t r, int32_t c) -> HgDoubleDouble& { return a[static_cast<size_t>(r) * W + c]; };
    std::vector<int32_t> col_perm(N);
    for (int32_t c = 0; c < N; ++c) col_perm[c] = c;
    for (int32_t k = 0; k < N; ++k) {
        int32_t pr = -1, pc = -1;
        double best = 0.0;
        for (int32_t r = k; r < N; ++r)
            for (int32_t c = k; c < N; ++c)
                if (std::fabs(at(r, c).hi) > best) best = std::fabs(at(r, c).hi), pr = r, pc = c;
        if (!(best > rel_tol * a_max)) return false;
        if (pr != k)
            for (int32_t c = 0; c < W; ++c) std::swap(at(pr, c), at(k, c));
        if (pc != k) {
            for (int32_t r = 0; r < N; ++r) std::swap(at(r, pc), at(r, k));
            std::swap(col_perm[pc], col_perm[k]);
        }
        const HgDoubleDouble piv = at(k, k);
        for (int32_t r = k + 1; r < N; ++r) {
            if (at(r, k).hi == 0.0) continue;
            const HgDoubleDouble f = at(r, k) / piv;
            for (int32_t c = k + 1; c < W; ++c) at(r, c) = ddNormal(at(r, c) - ddMul(f, at(k, c)));
            at(r, k) = 0.0;
        }
    }
    std::vector<HgDoubleDouble> z(N);
    for (int32_t r = N - 1; r >= 0; --r) {
        HgDoubleDouble v = at(r, N);
        for (int32_t c = r + 1; c < N; ++c) v = ddNormal(v - ddMul(at(r, c), z[c]));
        z[r] = v / at(r, r);
    }
    out.assign(N, 0.0);
    for (int32_t c = 0; c < N; ++c) out[col_perm[c]] = z[c].value();
    for (double v : out)
        if (!std::isfinite(v)) return false;
    return true;
}

// Held systems up to this size may be solved in double-double (below).
constexpr int32_t kDoubleDoubleLimit = 120;

bool solveHeldSystem(const QpInstance& instance, double shift, const std::vector<HeldConstraint>& held,
                     const std::vector<double>& row_max, const std::vector<double>& x, std::vector<double>& sol,
                     std::vector<double>& flat) {
    const int32_t n = instance.num_var;
    const int32_t m = instance.num_con;
    const int32_t w = static_cast<int32_t>(held.size());
    const int32_t N = n + w;
    const QpMatrixBase& Q = instance.Q.mat;
    const QpMatrixBase& A = instance.A.mat;
    std::vector<double> K(static_cast<size_t>(N) * N, 0.0), rhs(N, 0.0);
    auto at = [&](int32_t r, int32_t c) -> double& { return K[static_cast<size_t>(r) * N + c]; };
    // Each held row enters divided by the power of two at or below its
    // largest entry, row_max (its multiplier is scaled back at the end):
    // rows with entries of 1e5 would otherwise set the pivot tolerance far
    // above the small curvatures they couple. A power of two keeps the
    // scaled row exact: a rounded quotient moved the solution of a row with
    // terms near 1e9 by more than the engine's primal tolerance.
    std::vector<int32_t> row_of(m, -1);
    std::vector<double> row_scale(w, 1.0);
    for (int32_t k = 0; k < w; ++k)
        if (held[k].number < m)
            row_of[held[k].number] = k, row_scale[k] = std::ldexp(1.0, std::ilogb(row_max[held[k].number]));
    for (int32_t j = 0; j < n; ++j) {
        for (int el = Q.start[j]; el < Q.start[j + 1]; ++el) at(Q.index[el], j) += modelEntry(Q, el, j, shift);
        for (int el = A.start[j]; el < A.start[j + 1]; ++el) {
            const int32_t k = row_of[A.index[el]];
            if (k < 0) continue;
            at(n + k, j) = A.value[el] / row_scale[k];
            at(j, n + k) = -A.value[el] / row_scale[k];
        }
        rhs[j] = -instance.c.value[j];
    }
    for (int32_t k = 0; k < w; ++k) {
        const int32_t c = held[k].number;
        const double b = c < m ? (held[k].lower ? instance.con_lo[c] : instance.con_up[c])
                               : (held[k].lower ? instance.var_lo[c - m] : instance.var_up[c - m]);
        if (!std::isfinite(b)) return false;
        rhs[n + k] = b / row_scale[k];
        if (c >= m) {
            at(n + k, c - m) = 1.0;
            at(c - m, n + k) = -1.0;
        }
    }
    const std::vector<double> K0 = K, rhs0 = rhs;
    if (w == n) {
        // As many held constraints as columns: at a vertex of independent
        // constraints the point is W x = b alone and the multipliers are
        // W' lambda = Q x + c, two systems with the condition of W. The
        // joint one has about its square: a vertex whose W had a condition
        // of 3e8 (rows with entries of 1e5 and of 1e-3 on one column) gave
        // a system singular in doubles, taken for a flat direction, and the
        // optimum was a solve error.
        std::vector<double> Wm(static_cast<size_t>(n) * n), Wt(static_cast<size_t>(n) * n), b(n), g(n), xv, lam;
        for (int32_t k = 0; k < n; ++k) {
            b[k] = rhs0[n + k];
            for (int32_t j = 0; j < n; ++j) {
                Wm[static_cast<size_t>(k) * n + j] = K0[static_cast<size_t>(n + k) * N + j];
                Wt[static_cast<size_t>(j) * n + k] = -K0[static_cast<size_t>(j) * N + n + k];
            }
        }
        DenseSquareSolve point(Wm, n), multipliers(Wt, n);
        if (point.factor() && multipliers.factor()) {
            point.solve(b, xv);
            for (int32_t j = 0; j < n; ++j) {
                HgDoubleDouble t;
                t += -rhs0[j];
                for (int32_t c = 0; c < n; ++c) t.addProduct(K0[static_cast<size_t>(j) * N + c], xv[c]);
                g[j] = t.value();
            }
            multipliers.solve(g, lam);
            bool finite = true;
            for (int32_t j = 0; j < n; ++j) finite = finite && std::isfinite(xv[j]) && std::isfinite(lam[j]);
            if (finite) {
                sol.assign(N, 0.0);
                for (int32_t j = 0; j < n; ++j) sol[j] = xv[j];
                for (int32_t k = 0; k < n; ++k) sol[n + k] = lam[k] / row_scale[k];
                return true;
            }
        }
    }
    // K is equilibrated symmetrically, D K D with D a diagonal of powers of
    // two (so exactly), until every row and column has its largest entry
    // near 1: the rank test of the elimination is relative to the largest
    // entry, and unscaled a curvature of 1.5e6 on one column set it far
    // above the Schur complement W Q^-1 W' of rows with small entries
    // (a vertex of six held constraints on six columns was taken for a
    // rank-deficient set, and the polish followed a false flat direction).
    std::vector<double> D(N, 1.0);
    for (int sweep = 0; sweep < 8; ++sweep) {
        bool changed = false;
        std::vector<double> line_max(N, 0.0);
        for (int32_t r = 0; r < N; ++r)
            for (int32_t c = 0; c < N; ++c)
                line_max[r] = std::max(line_max[r], std::fabs(K[static_cast<size_t>(r) * N + c]));
        for (int32_t r = 0; r < N; ++r) {
            if (!(line_max[r] > 0) || !std::isfinite(line_max[r])) continue;
            const int e = -std::ilogb(line_max[r]) / 2;
            if (e == 0) continue;
            changed = true;
            D[r] = std::ldexp(D[r], e);
            for (int32_t c = 0; c < N; ++c) {
                K[static_cast<size_t>(r) * N + c] = std::ldexp(K[static_cast<size_t>(r) * N + c], e);
                K[static_cast<size_t>(c) * N + r] = std::ldexp(K[static_cast<size_t>(c) * N + r], e);
            }
        }
        if (!changed) break;
    }
    // Elimination with complete pivoting; the multipliers are kept below the
    // diagonal so that the residual can be solved again (refinement).
    const std::vector<double> K_equilibrated = K;
    DenseCompleteLu lu(K, N);
    if (!lu.factor(1e-15)) return false;
    const int32_t rank = lu.rank;
    const std::vector<int32_t>& col_perm = lu.col_perm;
    // The solution of K v = b in the model's order, unknowns beyond the rank
    // 0: (D K D) u = D b and v = D u.
    std::vector<double> z(N, 0.0), scaled(N);
    auto solve = [&](const std::vector<double>& rhs_in, std::vector<double>& out) {
        for (int32_t r = 0; r < N; ++r) scaled[r] = D[r] * rhs_in[r];
        lu.solve(scaled, out, z);
        for (int32_t r = 0; r < N; ++r) out[r] *= D[r];
    };
    solve(rhs0, sol);
    std::vector<double> residual(N), correction;
    for (int pass = 0; pass < 2; ++pass) {
        // The residual to twice the working precision: at a point near
        // 1e9 a plain sum leaves the rows' rounding in the answer.
        for (int32_t r = 0; r < N; ++r) {
            HgDoubleDouble v;
            v += rhs0[r];
            for (int32_t c = 0; c < N; ++c) v.addProduct(-K0[static_cast<size_t>(r) * N + c], sol[c]);
            residual[r] = v.value();
        }
        solve(residual, correction);
        for (int32_t c = 0; c < N; ++c) sol[c] += correction[c];
    }
    for (double v : sol)
        if (!std::isfinite(v)) return false;
    auto solves = [&](const std::vector<double>& v_in) {
        for (int32_t r = 0; r < N; ++r) {
            double v = -rhs0[r], size = std::fabs(rhs0[r]);
            for (int32_t c = 0; c < N; ++c) {
                v += K0[static_cast<size_t>(r) * N + c] * v_in[c];
                size += std::fabs(K0[static_cast<size_t>(r) * N + c] * v_in[c]);
            }
            // Within the rounding of the elimination, not loosely: at a point
            // far out (|x| near 1e8) a relative 1e-9 took a gradient of 4 along
            // a flat direction for rounding and an unbounded QP for optimal.
            if (!(std::fabs(v) <= 64.0 * (N + 1) * std::numeric_limits<double>::epsilon() * (1.0 + size)))
                return false;
        }
        return true;
    };
    bool consistent = solves(sol);
    // The null vectors (in the equilibrated unknowns) of the elimination's
    // rank test: those whose part in x is negligible beside their part in
    // the multipliers say that the held normals are nearly dependent (W'mu
    // near 0), not that the model is flat along a direction of the held
    // set. The rows 0.001 x0 - 4 x1 >= 3 and -1e5 x0 + ... >= 1 with x1 held
    // at its bound are such a set: independent, but their KKT system has
    // about the square of W's condition (a pivot of 1e-17 of its largest
    // entry), and its solution (multipliers near 1e16, the point near 4e7)
    // was taken for a flat direction: the polish failed and the optimum was
    // answered unknown. The system is then solved in double-double. (A null
    // vector with a real part in x is left to the flat-direction step: the
    // model's Hessian here is the regularised one less the shift, off by
    // the rounding of its diagonal, and a curvature of that size cannot be
    // told from none.)
    auto nullVectorsInMultipliersOnly = [&]() {
        std::vector<double> zf(N), u(N);
        for (int32_t f = rank; f < N; ++f) {
            std::fill(zf.begin(), zf.end(), 0.0);
            zf[f] = 1.0;
            for (int32_t r = rank - 1; r >= 0; --r) {
                double t = -lu.at(r, f);
                for (int32_t c = r + 1; c < rank; ++c) t -= lu.at(r, c) * zf[c];
                zf[r] = t / lu.at(r, r);
            }
            for (int32_t c = 0; c < N; ++c) u[lu.col_perm[c]] = zf[c];
            double x_part = 0.0, all = 0.0;
            for (int32_t c = 0; c < N; ++c) {
                all = std::max(all, std::fabs(u[c]));
                if (c < n) x_part = std::max(x_part, std::fabs(u[c]));
            }
            if (!(x_part <= 1e-6 * all)) return false;
        }
        return true;
    };
    auto solve_in_double_double = [&](std::vector<double>& candidate) {
        std::vector<double> scaled_rhs(N), u;
        for (int32_t r = 0; r < N; ++r) scaled_rhs[r] = D[r] * rhs0[r];
        if (!solveInDoubleDouble(K_equilibrated, N, scaled_rhs, 1e-28, u)) return false;
        candidate.resize(N);
        for (int32_t r = 0; r < N; ++r) candidate[r] = D[r] * u[r];
        return solves(candidate);
    };
    std::vector<double> candidate;
    if (!consistent && rank < N && N <= kDoubleDoubleLimit && nullVectorsInMultipliersOnly() &&
        solve_in_double_double(candidate)) {
        sol = candidate;
        consistent = true;
    }
    for (int32_t k = 0; k < w; ++k) sol[n + k] /= row_scale[k];
    if (consistent) return true;
    // The null vectors (d, mu) of K, one per unknown beyond the rank: Qd = W'mu
    // and Wd = 0, so d'Qd = 0 and d is flat (Qd = 0 for a convex Q) within the
    // held set. The one along which the model's gradient at x falls most
    // steeply (per |d|_max) is the direction to follow.
    std::vector<double> g(n, 0.0);
    for (int32_t j = 0; j < n; ++j) {
        g[j] += instance.c.value[j];
        for (int el = Q.start[j]; el < Q.start[j + 1]; ++el) g[Q.index[el]] += modelEntry(Q, el, j, shift) * x[j];
    }
    double best = 0.0;
    flat.assign(n, 0.0);
    std::vector<double> v(N), d(n);
    for (int32_t f = rank; f < N; ++f) {
        std::fill(z.begin(), z.end(), 0.0);
        z[f] = 1.0;
        for (int32_t r = rank - 1; r >= 0; --r) {
            double t = -at(r, f);
            for (int32_t c = r + 1; c < rank; ++c) t -= at(r, c) * z[c];
            z[r] = t / at(r, r);
        }
        for (int32_t c = 0; c < N; ++c) v[col_perm[c]] = z[c];
        for (int32_t c = 0; c < N; ++c) v[c] *= D[c];
        double d_max = 0.0, slope = 0.0;
        for (int32_t j = 0; j < n; ++j) {
            d[j] = v[j];
            d_max = std::max(d_max, std::fabs(v[j]));
            slope += g[j] * v[j];
        }
        if (!(d_max > 0) || !std::isfinite(slope)) continue;
        // A null vector whose part in x is negligible beside its part in the
        // multipliers says that the held normals are nearly dependent, not
        // that the model is flat; scaled to unit |d|_max its slope is huge.
        // Row 0.001 (x0 + x1 + x4) - 1e5 x2 + 2.33 x3 >= 3 with x0..x3 at
        // their bounds gave one with d4 = 1e-9 beside multipliers of 1: it
        // was followed as the steepest flat direction, x4 was taken to its
        // bound 0 (which the held row forbids), and the true flat direction
        // (a column without curvature, up to the row that bounds it) was
        // never tried: the optimum was answered unknown.
        double all = d_max;
        for (int32_t c = n; c < N; ++c) all = std::max(all, std::fabs(v[c]));
        if (!(d_max > 1e-6 * all)) continue;
        if (std::fabs(slope) / d_max > best) {
            best = std::fabs(slope) / d_max;
            for (int32_t j = 0; j < n; ++j) flat[j] = (slope < 0 ? d[j] : -d[j]) / d_max;
        }
    }
    if (!(best > 0)) flat.clear();
    return false;
}

// The held rows met on the grid of the doubles. Far out (|x| near 1e9) the
// doubles next to a variable lie 1e-7 and more apart, and the solution of
// the held system, rounded, misses a row with terms of 1e9 by a few of
// those spacings, beyond the engine's absolute primal tolerance. Moving the
// variables that no bound holds by a few units in their last place (so by
// a relative 1e-14, far below every tolerance of the optimum) can bring
// each row to within `target` of its bound: a search over such moves of one
// variable, or of two together, in the row that misses most, each with a
// third move that restores the row the first ones harm most (a move that
// cancels a row's residual at once may go up to a relative 1e-11, or by the
// target); a move is
// taken while it lowers the sum of the rows' excess over `target` (held
// rows measured from their bound, the others from their range). Exact
// (compensated) activities throughout. The search is bounded: kGridRounds
// moves, kGridEvaluations candidates weighed, and pairs only in rows of up
// to kGridPairRow entries.
constexpr double kGridTarget = 2.5e-8;  // a quarter of the engine's default primal tolerance
constexpr int kGridRounds = 64;
constexpr size_t kGridPairRow = 32;
constexpr int64_t kGridEvaluations = 200000;  // candidate moves weighed in all
constexpr size_t kGridFarRow = 8;             // rows scanned for pairs of moves further out
constexpr int64_t kGridFarReach = 1 << 17;    // places the first of such a pair may move
constexpr int64_t kGridFarSteps = 1 << 23;    // predicted residuals computed in all

void searchRowsOnTheGrid(const QpInstance& instance, const std::vector<HeldConstraint>& held, double target,
                       std::vector<double>& x) {
    const int32_t n = instance.num_var;
    const int32_t m = instance.num_con;
    const QpMatrixBase& A = instance.A.mat;
    std::vector<int8_t> side(m, 0);  // 1 held at lower, 2 held at upper
    std::vector<char> fixed(n, 0);
    for (const HeldConstraint& h : held) {
        if (h.number < m) side[h.number] = h.lower ? 1 : 2;
        else fixed[h.number - m] = 1;
    }
    // Row-wise copy of A: the rows a variable's move changes are its column.
    std::vector<std::vector<std::pair<int32_t, double>>> row(m);
    for (int32_t j = 0; j < n; ++j)
        for (int el = A.start[j]; el < A.start[j + 1]; ++el) row[A.index[el]].push_back({j, A.value[el]});
    auto excess = [&](int32_t i) {
        HgDoubleDouble a;
        for (const auto& [j, v] : row[i]) a.addProduct(v, x[j]);
        const double act = a.value();
        if (side[i] == 1) return std::max(0.0, std::fabs(act - instance.con_lo[i]) - target);
        if (side[i] == 2) return std::max(0.0, std::fabs(act - instance.con_up[i]) - target);
        return std::max({0.0, instance.con_lo[i] - target - act, act - instance.con_up[i] - target});
    };
    std::vector<double> row_excess(m);
    double total = 0.0;
    for (int32_t i = 0; i < m; ++i) total += row_excess[i] = excess(i);
    if (!(total > 0) || !std::isfinite(total)) return;
    // The change of the total excess when the listed variables take the given values.
    std::vector<int32_t> touched;
    std::vector<char> mark(m, 0);
    int64_t evaluations_left = kGridEvaluations;
    int64_t far_steps_left = kGridFarSteps;
    auto gain = [&](const int32_t* cols, const double* values, int count) {
        if (--evaluations_left < 0) return 0.0;
        double old[3];
        for (int k = 0; k < count; ++k) old[k] = x[cols[k]], x[cols[k]] = values[k];
        touched.clear();
        double change = 0.0;
        for (int k = 0; k < count; ++k)
            for (int el = A.start[cols[k]]; el < A.start[cols[k] + 1]; ++el) {
                const int32_t i = A.index[el];
                if (mark[i]) continue;
                mark[i] = 1;
                touched.push_back(i);
                change += excess(i) - row_excess[i];
            }
        for (int32_t i : touched) mark[i] = 0;
        for (int k = 0; k < count; ++k) x[cols[k]] = old[k];
        return change;
    };
    auto movable = [&](int32_t j, double value) {
        return !fixed[j] && std::isfinite(value) && value >= instance.var_lo[j] && value <= instance.var_up[j];
    };
    auto spacing = [&](int32_t j) { return std::nextafter(x[j], kInf) - x[j]; };
    // The residual of row i (to its bound, or to the range it leaves) at x.
    auto residual = [&](int32_t i) {
        HgDoubleDouble a;
        for (const auto& [j, v] : row[i]) a.addProduct(-v, x[j]);
        const double act = -a.value();
        const double bound = side[i] == 1 ? instance.con_lo[i] : side[i] == 2 ? instance.con_up[i]
                             : act < instance.con_lo[i] ? instance.con_lo[i] : instance.con_up[i];
        return bound - act;
    };
    constexpr int kReach = 48;  // units in the last place a variable may move at one step
    // A variable whose last place is fine against a row's residual (a
    // coefficient of 3 beside entries of 1e5 on columns of 1e5) may move by
    // more places, up to a relative 1e-11 or the target itself (a column
    // of 2 that a row holds within the tolerance), to cancel the residual
    // in one move.
    auto longest = [&](int32_t j) { return std::max(1e-11 * std::fabs(x[j]), target); };
    double best = 0.0;
    int32_t best_j[3];
    double best_v[3];
    int best_count = 0;
    int32_t js[3];
    double vs[3];
    // Candidate: the first `count` moves in js/vs; then, when another row
    // than `keep` is left worse, one more move of another column that best
    // restores the worst such row.
    auto consider = [&](int count, int32_t keep) {
        for (int k = 0; k < count; ++k)
            if (!movable(js[k], vs[k])) return;
        const double g = gain(js, vs, count);
        if (g < best) {
            best = g, best_count = count;
            std::copy(js, js + count, best_j), std::copy(vs, vs + count, best_v);
        }
        double old[2];
        for (int k = 0; k < count; ++k) old[k] = x[js[k]], x[js[k]] = vs[k];
        int32_t hurt = -1;
        double hurt_excess = 0.0;
        for (int k = 0; k < count; ++k)
            for (int el = A.start[js[k]]; el < A.start[js[k] + 1]; ++el) {
                const int32_t i = A.index[el];
                if (i == keep) continue;
                const double e = excess(i);
                if (e > row_excess[i] && e > hurt_excess) hurt = i, hurt_excess = e;
            }
        double r = 0.0;
        if (hurt >= 0) r = residual(hurt);
        for (int k = 0; k < count; ++k) x[js[k]] = old[k];
        if (hurt < 0) return;
        for (const auto& [j3, v3] : row[hurt]) {
            if (fixed[j3] || v3 == 0.0 || j3 == js[0] || (count > 1 && j3 == js[1])) continue;
            const double u3 = spacing(j3);
            const double k3 = std::nearbyint(r / (v3 * u3));
            if (k3 == 0.0 || !(std::fabs(k3) <= 4 * kReach || std::fabs(k3) * u3 <= longest(j3))) continue;
            js[count] = j3, vs[count] = x[j3] + k3 * u3;
            if (!movable(j3, vs[count])) continue;
            const double g3 = gain(js, vs, count + 1);
            if (g3 < best) {
                best = g3, best_count = count + 1;
                std::copy(js, js + count + 1, best_j), std::copy(vs, vs + count + 1, best_v);
            }
        }
    };
    for (int round = 0; round < kGridRounds && total > 0 && evaluations_left > 0; ++round) {
        int32_t worst = -1;
        for (int32_t i = 0; i < m; ++i)
            if (row_excess[i] > 0 && (worst < 0 || row_excess[i] > row_excess[worst])) worst = i;
        best = 0.0;
        best_count = 0;
        const auto& entries = row[worst];
        const double r = residual(worst);
        for (size_t a = 0; a < entries.size(); ++a) {
            const int32_t j1 = entries[a].first;
            if (fixed[j1] || entries[a].second == 0.0) continue;
            const double u1 = spacing(j1);
            const double cancel = std::nearbyint(r / (entries[a].second * u1));
            if (std::fabs(cancel) > kReach && std::fabs(cancel) * u1 <= longest(j1)) {
                js[0] = j1, vs[0] = x[j1] + cancel * u1;
                consider(1, worst);
            }
            for (int k1 = -kReach; k1 <= kReach; ++k1) {
                if (k1 == 0) continue;
                js[0] = j1, vs[0] = x[j1] + k1 * u1;
                consider(1, worst);
                // Per move of j1, the move of j2 that best cancels the row's residual.
                for (size_t b = a + 1; b < entries.size() && entries.size() <= kGridPairRow; ++b) {
                    const int32_t j2 = entries[b].first;
                    if (fixed[j2] || entries[b].second == 0.0) continue;
                    const double u2 = spacing(j2);
                    const double k2 = std::nearbyint((r - k1 * u1 * entries[a].second) / (u2 * entries[b].second));
                    if (k2 == 0.0 || !(std::fabs(k2) <= kReach)) continue;
                    js[0] = j1, vs[0] = x[j1] + k1 * u1;
                    js[1] = j2, vs[1] = x[j2] + k2 * u2;
                    consider(2, worst);
                }
            }
            // Pairs further out: where two columns' last places are
            // coarse against the target (entries of 7 and 1e5 on columns
            // of 4e11 and 3e7 move a row by 4e-4 a place), the lattice of
            // their moves still holds points within the target of the
            // bound, thousands of places out (a relative 1e-12). The
            // scan predicts the row's residual by arithmetic and weighs
            // only the first pair of moves it finds within the target.
            for (size_t b = a + 1; b < entries.size() && entries.size() <= kGridFarRow; ++b) {
                const int32_t j2 = entries[b].first;
                if (fixed[j2] || entries[b].second == 0.0) continue;
                const double u2 = spacing(j2);
                const double step1 = u1 * entries[a].second, step2 = u2 * entries[b].second;
                const double reach1 = std::min(static_cast<double>(kGridFarReach), std::floor(longest(j1) / u1));
                for (double k1 = -reach1; k1 <= reach1 && far_steps_left > 0; k1 += 1.0) {
                    --far_steps_left;
                    if (std::fabs(k1) <= kReach) continue;
                    const double rest = r - k1 * step1;
                    const double k2 = std::nearbyint(rest / step2);
                    if (!(std::fabs(k2) * u2 <= longest(j2)) || std::fabs(rest - k2 * step2) > target) continue;
                    js[0] = j1, vs[0] = x[j1] + k1 * u1;
                    js[1] = j2, vs[1] = x[j2] + k2 * u2;
                    consider(2, worst);
                    break;
                }
            }
        }
        if (best_count == 0) return;
        for (int k = 0; k < best_count; ++k) x[best_j[k]] = best_v[k];
        total = 0.0;
        for (int32_t i = 0; i < m; ++i) total += row_excess[i] = excess(i);
    }
}

// The held rows that the search over last places leaves beyond the target,
// settled by one joint correction of the fine columns: those whose last
// place moves every held row they meet by at most 1/64 of the target. A
// column no bound holds moves freely; a column held at a bound may leave it
// into its range by up to the target, so that it stays at its bound within
// the engine's tolerance and its multiplier keeps its sign. Far out the
// coarse columns of a row with entries of 1e5 (columns near 7e4 move it by
// 1.5e-6 a place) leave a residual that the fine columns of that row must
// take up; where a fine column of that row is also the only free column of
// another held row, that row cannot give way, and only a column held at its
// bound (0, in both rows) can split the residual between them (two rows
// were left 3.7e-7 apart however the free columns moved). The correction is
// the least-norm one that brings every held row to its bound (each row
// scaled to unit largest fine entry); a held column it would push out of
// its range or beyond the target keeps its bound and the correction is
// formed again. Taken only when it lowers the total excess of the rows;
// true when the rows are then all within the target.
// The side each held constraint is held at, per row and per column: 0 not
// held, 1 at its lower side, 2 at its upper side.
void heldSides(const std::vector<HeldConstraint>& held, int32_t m, int32_t n, std::vector<int8_t>& side,
               std::vector<int8_t>& col_side) {
    side.assign(m, 0);
    col_side.assign(n, 0);
    for (const HeldConstraint& h : held) {
        if (h.number < m) side[h.number] = h.lower ? 1 : 2;
        else col_side[h.number - m] = h.lower ? 1 : 2;
    }
}

constexpr int32_t kSettleRowLimit = 200;
constexpr int32_t kSettleColumnLimit = 2000;
constexpr int kSettleCoarseAttempts = 64;  // coarse starting moves tried in all
constexpr size_t kSettlePairColumns = 64;   // coarse columns paired at most
constexpr double kSettlePairReach = 1e-10;  // relative move of a pair at most

bool settleHeldRowsOnFineColumns(const QpInstance& instance, const std::vector<HeldConstraint>& held, double target,
                                 std::vector<double>& x) {
    const int32_t n = instance.num_var;
    const int32_t m = instance.num_con;
    const QpMatrixBase& A = instance.A.mat;
    std::vector<int8_t> side, col_side;
    heldSides(held, m, n, side, col_side);
    std::vector<int32_t> rows;
    std::vector<int32_t> row_pos(m, -1);
    for (int32_t i = 0; i < m; ++i)
        if (side[i]) row_pos[i] = static_cast<int32_t>(rows.size()), rows.push_back(i);
    const int32_t h_count = static_cast<int32_t>(rows.size());
    if (h_count == 0 || h_count > kSettleRowLimit) return false;
    auto activities = [&](const std::vector<double>& v, std::vector<double>& out) {
        std::vector<HgDoubleDouble> sums(m);
        for (int32_t j = 0; j < n; ++j)
            for (int el = A.start[j]; el < A.start[j + 1]; ++el) sums[A.index[el]].addProduct(A.value[el], v[j]);
        out.resize(m);
        for (int32_t i = 0; i < m; ++i) out[i] = sums[i].value();
    };
    auto total_excess = [&](const std::vector<double>& act) {
        double total = 0.0;
        for (int32_t i = 0; i < m; ++i) {
            if (side[i] == 1) total += std::max(0.0, std::fabs(act[i] - instance.con_lo[i]) - target);
            else if (side[i] == 2) total += std::max(0.0, std::fabs(act[i] - instance.con_up[i]) - target);
            else total += std::max({0.0, instance.con_lo[i] - target - act[i], act[i] - instance.con_up[i] - target});
        }
        return total;
    };
    std::vector<double> act;
    activities(x, act);
    const double before = total_excess(act);
    if (before == 0.0) return true;
    if (!std::isfinite(before)) return false;
    bool held_row_off = false;
    for (int32_t i : rows)
        if (std::fabs(act[i] - (side[i] == 1 ? instance.con_lo[i] : instance.con_up[i])) > target) held_row_off = true;
    if (!held_row_off) return false;
    // The fine columns of the held rows (and the coarse free ones).
    std::vector<int32_t> cols, coarse;
    for (int32_t j = 0; j < n; ++j) {
        const double lo = instance.var_lo[j], up = instance.var_up[j];
        if (lo == up) continue;
        if (col_side[j] && !std::isfinite(col_side[j] == 1 ? lo : up)) continue;
        const double place = std::nextafter(std::fabs(x[j]), kInf) - std::fabs(x[j]);
        bool meets = false, fine = std::isfinite(x[j]);
        for (int el = A.start[j]; el < A.start[j + 1] && fine; ++el) {
            if (row_pos[A.index[el]] < 0 || A.value[el] == 0.0) continue;
            meets = true;
            fine = std::fabs(A.value[el]) * place <= target / 64;
        }
        if (meets && fine) cols.push_back(j);
        else if (meets && !col_side[j] && std::isfinite(x[j])) coarse.push_back(j);
    }
    // Pairs of coarse free columns with the same last place and the same
    // entries in every held row where either is coarse: one place up on the
    // first and one down on the second moves those rows not at all and the
    // others finely (entries of 1e5 on two columns near 2.8e4 move a row by
    // 3.6e-7 a place, each alone; their difference is what a third held row,
    // with entries 5 and 3 on them, can be met by).
    const size_t singles = cols.size();
    std::vector<int32_t> partner(singles, -1);
    if (coarse.size() <= kSettlePairColumns) {
        std::vector<double> entry_a(h_count), entry_b(h_count);
        for (size_t p = 0; p < coarse.size(); ++p) {
            for (size_t q = p + 1; q < coarse.size(); ++q) {
                const int32_t j1 = coarse[p], j2 = coarse[q];
                const double place = std::nextafter(std::fabs(x[j1]), kInf) - std::fabs(x[j1]);
                if (place != std::nextafter(std::fabs(x[j2]), kInf) - std::fabs(x[j2])) continue;
                std::fill(entry_a.begin(), entry_a.end(), 0.0);
                std::fill(entry_b.begin(), entry_b.end(), 0.0);
                for (int el = A.start[j1]; el < A.start[j1 + 1]; ++el)
                    if (row_pos[A.index[el]] >= 0) entry_a[row_pos[A.index[el]]] += A.value[el];
                for (int el = A.start[j2]; el < A.start[j2 + 1]; ++el)
                    if (row_pos[A.index[el]] >= 0) entry_b[row_pos[A.index[el]]] += A.value[el];
                bool fine = true;
                for (int32_t k = 0; k < h_count && fine; ++k)
                    fine = std::fabs(entry_a[k] - entry_b[k]) * place <= target / 64;
                if (!fine) continue;
                cols.push_back(j1);
                partner.push_back(j2);
            }
        }
    }
    if (cols.empty() || static_cast<int32_t>(cols.size()) > kSettleColumnLimit) return false;
    // The residuals of the held rows and the fine entries, row by row.
    std::vector<double> r(h_count), scale(h_count, 0.0);
    for (int32_t k = 0; k < h_count; ++k) {
        const int32_t i = rows[k];
        r[k] = (side[i] == 1 ? instance.con_lo[i] : instance.con_up[i]) - act[i];
    }
    std::vector<char> in_use(cols.size(), 1);
    std::vector<double> y = x;
    for (size_t pass = 0; pass <= cols.size(); ++pass) {
        // M M' w = r over the columns in use, then dx = M' w.
        std::vector<double> M(static_cast<size_t>(h_count) * cols.size(), 0.0);
        std::fill(scale.begin(), scale.end(), 0.0);
        for (size_t c = 0; c < cols.size(); ++c) {
            if (!in_use[c]) continue;
            for (const int32_t j : {cols[c], partner[c]}) {
                if (j < 0) continue;
                const double sign = j == cols[c] ? 1.0 : -1.0;
                for (int el = A.start[j]; el < A.start[j + 1]; ++el) {
                    const int32_t k = row_pos[A.index[el]];
                    if (k >= 0) M[static_cast<size_t>(k) * cols.size() + c] += sign * A.value[el];
                }
            }
            for (int32_t k = 0; k < h_count; ++k)
                scale[k] = std::max(scale[k], std::fabs(M[static_cast<size_t>(k) * cols.size() + c]));
        }
        std::vector<double> G(static_cast<size_t>(h_count) * h_count, 0.0), b(h_count, 0.0);
        for (int32_t k = 0; k < h_count; ++k) {
            if (scale[k] == 0.0) {
                if (std::fabs(r[k]) > target) return false;  // a held row off its bound with no fine column left
                continue;
            }
            b[k] = r[k] / scale[k];
            for (int32_t l = 0; l < h_count; ++l) {
                if (scale[l] == 0.0) continue;
                double g = 0.0;
                for (size_t c = 0; c < cols.size(); ++c)
                    g += M[static_cast<size_t>(k) * cols.size() + c] * M[static_cast<size_t>(l) * cols.size() + c];
                G[static_cast<size_t>(k) * h_count + l] = g / (scale[k] * scale[l]);
            }
        }
        // Gaussian elimination with complete pivoting; unknowns beyond the
        // numerical rank stay 0 (rows with no fine column are empty).
        DenseCompleteLu lu(G, h_count);
        if (!lu.factor(1e-13)) return false;
        std::vector<double> z, w;
        lu.solve(b, w, z);
        // dx = M' w (w in scaled rows), and the held columns it moves wrongly.
        bool dropped = false;
        y = x;
        for (size_t c = 0; c < cols.size(); ++c) {
            if (!in_use[c]) continue;
            const int32_t j = cols[c];
            double dx = 0.0;
            for (int32_t k = 0; k < h_count; ++k)
                if (scale[k] > 0) dx += M[static_cast<size_t>(k) * cols.size() + c] * w[k] / scale[k];
            if (!std::isfinite(dx)) return false;
            bool out = false, far = false;
            if (partner[c] < 0) {
                y[j] = x[j] + dx;
                out = y[j] < instance.var_lo[j] || y[j] > instance.var_up[j];
                far = col_side[j] && std::fabs(dx) > target;
            } else {
                // Whole places, opposite on the two columns.
                const int32_t j2 = partner[c];
                const double place = std::nextafter(std::fabs(x[j]), kInf) - std::fabs(x[j]);
                const double k = std::nearbyint(dx / place);
                y[j] = x[j] + k * place;
                y[j2] = x[j2] - k * place;
                out = y[j] < instance.var_lo[j] || y[j] > instance.var_up[j] || y[j2] < instance.var_lo[j2] ||
                      y[j2] > instance.var_up[j2];
                far = std::fabs(k * place) > kSettlePairReach * std::fabs(x[j]);
            }
            if (out || far) {
                in_use[c] = 0;
                dropped = true;
            }
        }
        if (dropped) continue;
        std::vector<double> act_y;
        activities(y, act_y);
        const double after = total_excess(act_y);
        if (!(after < before)) return false;
        x = y;
        return after == 0.0;
    }
    return false;
}

// min t over free unknowns z = (u, t) subject to G z <= h, by a dense
// tableau simplex started at z = 0 (so h >= 0 is required: the slacks are
// the first basis). Free unknowns enter whenever their reduced cost is not
// zero and never leave; then the slacks follow Bland's rule. False when
// the start is infeasible, the program unbounded or the budget spent.
// G is row-major, rows x (cols + 1), the last column that of t.
bool solveMinMaxLp(const std::vector<double>& G, int32_t rows, int32_t cols, const std::vector<double>& h,
                   std::vector<double>& z) {
    const int32_t F = cols + 1;  // free unknowns, t last
    const int32_t W = F + rows;  // tableau columns: free unknowns, then slacks
    std::vector<double> T(static_cast<size_t>(rows) * W, 0.0), b(h), cost(W, 0.0);
    std::vector<int32_t> basic(rows);
    std::vector<int32_t> place(W, -1);  // row of a basic unknown
    for (int32_t r = 0; r < rows; ++r) {
        if (!(b[r] >= 0.0)) return false;
        for (int32_t c = 0; c < F; ++c) T[static_cast<size_t>(r) * W + c] = G[static_cast<size_t>(r) * F + c];
        T[static_cast<size_t>(r) * W + F + r] = 1.0;
        basic[r] = F + r;
        place[F + r] = r;
    }
    cost[F - 1] = 1.0;  // reduced costs: the slacks' costs are 0, so they start as the costs
    double objective = 0.0;
    constexpr double kPivot = 1e-11, kPrice = 1e-12;
    const int32_t budget = 10 * W + 100;
    for (int32_t iter = 0; iter < budget; ++iter) {
        int32_t enter = -1;
        double sigma = 1.0;
        for (int32_t c = 0; c < F && enter < 0; ++c)
            if (place[c] < 0 && std::fabs(cost[c]) > kPrice) enter = c, sigma = cost[c] > 0 ? -1.0 : 1.0;
        for (int32_t c = F; c < W && enter < 0; ++c)
            if (place[c] < 0 && cost[c] < -kPrice) enter = c;
        if (enter < 0) {
            z.assign(F, 0.0);
            for (int32_t c = 0; c < F; ++c)
                if (place[c] >= 0) z[c] = b[place[c]];
            return std::isfinite(objective);
        }
        // Ratio test over the rows whose basic unknown is a slack.
        int32_t leave = -1;
        double best = kInf;
        for (int32_t r = 0; r < rows; ++r) {
            if (basic[r] < F) continue;
            const double a = sigma * T[static_cast<size_t>(r) * W + enter];
            if (a <= kPivot) continue;
            const double ratio = b[r] / a;
            if (ratio < best || (ratio == best && basic[r] < basic[leave])) best = ratio, leave = r;
        }
        if (leave < 0) return false;
        double* pr = &T[static_cast<size_t>(leave) * W];
        const double piv = pr[enter];
        for (int32_t c = 0; c < W; ++c) pr[c] /= piv;
        b[leave] /= piv;
        for (int32_t r = 0; r < rows; ++r) {
            if (r == leave) continue;
            double* row = &T[static_cast<size_t>(r) * W];
            const double f = row[enter];
            if (f == 0.0) continue;
            for (int32_t c = 0; c < W; ++c) row[c] -= f * pr[c];
            row[enter] = 0.0;
            b[r] -= f * b[leave];
            if (basic[r] >= F && b[r] < 0.0) b[r] = 0.0;  // rounding below a slack's bound
        }
        const double f = cost[enter];
        for (int32_t c = 0; c < W; ++c) cost[c] -= f * pr[c];
        cost[enter] = 0.0;
        objective -= f * b[leave];
        place[basic[leave]] = -1;
        basic[leave] = enter;
        place[enter] = leave;
    }
    return false;
}

// The held rows met by the correction that makes the largest miss least.
// Where the fine columns of the held rows are fewer than those rows (or
// their bounds let them go one way only), no correction brings every held
// row exactly onto its bound, and the least-norm one of
// settleHeldRowsOnFineColumns fails: far out (|x| near 7.5e8, a column of
// a held row whose last place moves it by 1e-6) four held rows with two
// fine columns were left 3e-7 off, and the optimum was answered unknown.
// Each row i is allowed its own miss w_i: a tenth of a millionth of its
// bound (at most 5e-8, at least 1e-8), or the rounding of its terms
// (4 eps sum |a_ij x_j|), but never more than kMinMaxCap, under the
// engine's default absolute primal tolerance. For each lattice point of
// up to kMinMaxCoarse coarse free columns (those that a last place moves
// by more than target / 64 in a held row), each moved by up to
// kMinMaxPlaces places, the fine columns take the correction d that
// minimises the largest ratio of miss to allowance over the held rows
// (from their bound) and the rows the fine columns touch (from their
// range), with every moved column inside its bounds (a column held at a
// bound may go into its range by half its allowance): a small LP. The
// point, rounded and summed exactly again, is taken when every row is
// within its allowance and its largest ratio is below that of x.
constexpr double kMinMaxCap = 8e-8;
constexpr int kMinMaxCoarse = 4;
constexpr int kMinMaxPlaces = 2;
constexpr int32_t kMinMaxRowLimit = 120;
constexpr int32_t kMinMaxColumnLimit = 120;
constexpr double kMinMaxWork = 4e8;  // tableau entries updated in all, as estimated

bool meetHeldRowsByLeastLargestMiss(const QpInstance& instance, const std::vector<HeldConstraint>& held,
                                    double target, std::vector<double>& x) {
    const int32_t n = instance.num_var;
    const int32_t m = instance.num_con;
    const QpMatrixBase& A = instance.A.mat;
    constexpr double kEps = std::numeric_limits<double>::epsilon();
    std::vector<int8_t> side, col_side;
    heldSides(held, m, n, side, col_side);
    int32_t held_rows = 0;
    for (int32_t i = 0; i < m; ++i) held_rows += side[i] != 0;
    if (held_rows == 0) return false;
    for (int32_t j = 0; j < n; ++j)
        if (!std::isfinite(x[j])) return false;
    auto bound_of = [&](int32_t i) { return side[i] == 1 ? instance.con_lo[i] : instance.con_up[i]; };
    auto small_allowance = [](double v) { return std::min(5e-8, std::max(1e-8, 1e-8 * std::fabs(v))); };
    auto place = [](double v) { return std::nextafter(std::fabs(v), kInf) - std::fabs(v); };
    // Exact activities, the sizes of the rows' terms, and the largest ratio
    // of miss to allowance (infinite for a bound crossed).
    std::vector<double> act(m), allowance(m);
    double largest_miss = 0.0;
    auto measure = [&](const std::vector<double>& v) {
        std::vector<HgDoubleDouble> sums(m);
        std::vector<double> terms(m, 0.0);
        for (int32_t j = 0; j < n; ++j)
            for (int el = A.start[j]; el < A.start[j + 1]; ++el) {
                sums[A.index[el]].addProduct(A.value[el], v[j]);
                terms[A.index[el]] += std::fabs(A.value[el] * v[j]);
            }
        double worst = 0.0;
        largest_miss = 0.0;
        for (int32_t i = 0; i < m; ++i) {
            act[i] = sums[i].value();
            const double b = side[i] ? bound_of(i) : act[i];
            allowance[i] = std::min(kMinMaxCap, std::max(small_allowance(b), 4.0 * kEps * terms[i]));
            const double miss = side[i] ? std::fabs(act[i] - b)
                                        : std::max({0.0, instance.con_lo[i] - act[i], act[i] - instance.con_up[i]});
            worst = std::max(worst, miss / allowance[i]);
            largest_miss = std::max(largest_miss, miss);
        }
        for (int32_t j = 0; j < n; ++j) {
            const double lo = instance.var_lo[j], up = instance.var_up[j];
            if (v[j] < lo || v[j] > up) return kInf;
            if (col_side[j] && std::fabs(v[j] - (col_side[j] == 1 ? lo : up)) > small_allowance(v[j])) return kInf;
        }
        return std::isfinite(worst) ? worst : kInf;
    };
    const double start_ratio = measure(x);
    if (!(start_ratio > 0)) return false;
    // The fine and the coarse columns of the held rows.
    std::vector<int32_t> fine, coarse;
    std::vector<double> effect(n, 0.0);
    for (int32_t j = 0; j < n; ++j) {
        const double lo = instance.var_lo[j], up = instance.var_up[j];
        if (lo == up) continue;
        if (col_side[j] && !std::isfinite(col_side[j] == 1 ? lo : up)) continue;
        bool meets = false;
        for (int el = A.start[j]; el < A.start[j + 1]; ++el) {
            if (!side[A.index[el]] || A.value[el] == 0.0) continue;
            meets = true;
            effect[j] = std::max(effect[j], std::fabs(A.value[el]) * place(x[j]));
        }
        if (!meets) continue;
        if (effect[j] <= target / 64) fine.push_back(j);
        else if (!col_side[j]) coarse.push_back(j);
    }
    if (fine.empty() || static_cast<int32_t>(fine.size()) > kMinMaxColumnLimit) return false;
    std::sort(coarse.begin(), coarse.end(), [&](int32_t a, int32_t b) { return effect[a] > effect[b]; });
    // The rows of the LP: the held ones and those the fine columns touch.
    std::vector<char> in_lp(m, 0);
    for (int32_t i = 0; i < m; ++i) in_lp[i] = side[i] != 0;
    for (int32_t j : fine)
        for (int el = A.start[j]; el < A.start[j + 1]; ++el)
            if (A.value[el] != 0.0) in_lp[A.index[el]] = 1;
    std::vector<int32_t> lp_rows;
    for (int32_t i = 0; i < m; ++i)
        if (in_lp[i]) lp_rows.push_back(i);
    if (static_cast<int32_t>(lp_rows.size()) > kMinMaxRowLimit) return false;
    const int32_t f = static_cast<int32_t>(fine.size());
    const int32_t F = f + 1;
    const int32_t max_rows = 2 * static_cast<int32_t>(lp_rows.size()) + 2 * f + 1;
    const double per_lp = static_cast<double>(max_rows) * (F + max_rows) * (F + max_rows);
    int coarse_count = std::min<int>(kMinMaxCoarse, static_cast<int>(coarse.size()));
    while (coarse_count > 0 && per_lp * 2 * std::pow(2 * kMinMaxPlaces + 1, coarse_count) > kMinMaxWork)
        --coarse_count;
    // Dense entries of the LP rows on the fine columns.
    std::vector<int32_t> lp_pos(m, -1);
    for (size_t k = 0; k < lp_rows.size(); ++k) lp_pos[lp_rows[k]] = static_cast<int32_t>(k);
    std::vector<double> entry(lp_rows.size() * f, 0.0), scale(f, 0.0);
    for (int32_t c = 0; c < f; ++c) {
        const int32_t j = fine[c];
        for (int el = A.start[j]; el < A.start[j + 1]; ++el) {
            const int32_t k = lp_pos[A.index[el]];
            if (k < 0) continue;
            entry[static_cast<size_t>(k) * f + c] += A.value[el];
            scale[c] = std::max(scale[c], std::fabs(A.value[el]));
        }
        scale[c] = target / scale[c];  // d_j = scale * u_j, u of order 1 for a move of the target
    }
    // One correction of the fine columns of y, in place; false when the LP fails.
    std::vector<double> G, h, z;
    auto correct = [&](std::vector<double>& y) {
        if (!std::isfinite(measure(y))) return false;
        G.clear();
        h.clear();
        auto add = [&](const double* a, double weight, double t_coef, double rhs) {
            for (int32_t c = 0; c < f; ++c) G.push_back(a ? a[c] * scale[c] * weight : 0.0);
            G.push_back(t_coef);
            h.push_back(rhs);
        };
        std::vector<double> unit(f, 0.0), neg(f, 0.0);
        for (size_t k = 0; k < lp_rows.size(); ++k) {
            const int32_t i = lp_rows[k];
            const double* a = &entry[k * f];
            for (int32_t c = 0; c < f; ++c) neg[c] = -a[c];
            const double w = allowance[i];
            const double lo = side[i] ? bound_of(i) : instance.con_lo[i];
            const double up = side[i] ? bound_of(i) : instance.con_up[i];
            if (up < kInf) add(a, 1.0 / w, -1.0, (up - act[i]) / w);
            if (lo > -kInf) add(neg.data(), 1.0 / w, -1.0, (act[i] - lo) / w);
        }
        for (int32_t c = 0; c < f; ++c) {
            const int32_t j = fine[c];
            double lo = instance.var_lo[j], up = instance.var_up[j];
            if (col_side[j] == 1) up = lo + 0.5 * small_allowance(lo);
            if (col_side[j] == 2) lo = up - 0.5 * small_allowance(up);
            std::fill(unit.begin(), unit.end(), 0.0);
            unit[c] = 1.0;
            if (up < kInf) add(unit.data(), 1.0 / scale[c], 0.0, (up - y[j]) / scale[c]);
            unit[c] = -1.0;
            if (lo > -kInf) add(unit.data(), 1.0 / scale[c], 0.0, (y[j] - lo) / scale[c]);
        }
        add(nullptr, 0.0, -1.0, 0.0);  // t >= 0
        const int32_t rows = static_cast<int32_t>(h.size());
        // t = t0 + t', so that z = 0 is feasible.
        double t0 = 0.0;
        for (int32_t r = 0; r < rows; ++r)
            if (G[static_cast<size_t>(r) * F + f] != 0.0) t0 = std::max(t0, -h[r]);
        for (int32_t r = 0; r < rows; ++r) {
            if (G[static_cast<size_t>(r) * F + f] != 0.0) h[r] += t0;
            if (!(h[r] >= 0.0) || !std::isfinite(h[r])) return false;
        }
        if (!solveMinMaxLp(G, rows, f, h, z)) return false;
        for (int32_t c = 0; c < f; ++c) {
            const int32_t j = fine[c];
            double lo = instance.var_lo[j], up = instance.var_up[j];
            if (col_side[j] == 1) up = lo + 0.5 * small_allowance(lo);
            if (col_side[j] == 2) lo = up - 0.5 * small_allowance(up);
            const double v = y[j] + scale[c] * z[c];
            if (std::isfinite(v)) y[j] = std::min(up, std::max(lo, v));
        }
        return true;
    };
    double best_ratio = start_ratio, best_miss = largest_miss;
    std::vector<double> best, y;
    std::vector<int> moves(coarse_count, -kMinMaxPlaces);
    for (;;) {
        y = x;
        bool inside = true;
        for (int k = 0; k < coarse_count && inside; ++k) {
            const int32_t j = coarse[k];
            for (int s = 0; s < std::abs(moves[k]); ++s) y[j] = std::nextafter(y[j], moves[k] > 0 ? kInf : -kInf);
            inside = y[j] >= instance.var_lo[j] && y[j] <= instance.var_up[j];
        }
        // Two corrections: the second takes up the rounding of the first.
        for (int pass = 0; pass < 2 && inside; ++pass) {
            if (!correct(y)) break;
            const double ratio = measure(y);
            if (ratio < best_ratio) best_ratio = ratio, best_miss = largest_miss, best = y;
        }
        int k = 0;
        while (k < coarse_count && moves[k] == kMinMaxPlaces) moves[k++] = -kMinMaxPlaces;
        if (k == coarse_count) break;
        ++moves[k];
    }
    if (best.empty() || !(best_miss <= kMinMaxCap)) return false;
    x = best;
    return true;
}

// The largest miss of the point v: held rows from their bound, the other
// rows from their range, exact activities; infinite when v leaves a bound
// of a column (a held column may lie inside its range by `column_slack`).
double largestRowMiss(const QpInstance& instance, const std::vector<int8_t>& side, const std::vector<int8_t>& col_side,
                      const std::vector<double>& v, double column_slack) {
    const int32_t n = instance.num_var;
    const int32_t m = instance.num_con;
    const QpMatrixBase& A = instance.A.mat;
    for (int32_t j = 0; j < n; ++j) {
        const double lo = instance.var_lo[j], up = instance.var_up[j];
        if (!(v[j] >= lo && v[j] <= up)) return kInf;
        if (col_side[j] && std::fabs(v[j] - (col_side[j] == 1 ? lo : up)) > column_slack) return kInf;
    }
    std::vector<HgDoubleDouble> sums(m);
    for (int32_t j = 0; j < n; ++j)
        for (int el = A.start[j]; el < A.start[j + 1]; ++el) sums[A.index[el]].addProduct(A.value[el], v[j]);
    double worst = 0.0;
    for (int32_t i = 0; i < m; ++i) {
        const double a = sums[i].value();
        const double miss = side[i] == 1   ? std::fabs(a - instance.con_lo[i])
                            : side[i] == 2 ? std::fabs(a - instance.con_up[i])
                                           : std::max({0.0, instance.con_lo[i] - a, a - instance.con_up[i]});
        worst = std::max(worst, miss);
    }
    return std::isfinite(worst) ? worst : kInf;
}

// A held row whose free columns all move it coarsely (each place by more
// than target / 64) is met only on the lattice of their moves. Far out
// (|x| near 2.7e12 and 1e8) the two columns with entries 1.99 and 2.43 of
// a held row move it by 4.9e-4 and 1.2e-3 a place, and their moves alone
// reach only a lattice 2.4e-6 apart; the third, with the entry 1e5 and a
// place of 1.5e-8, also sits in a second held row with the entry 0.001 and
// may move only a few hundred places: the iteration's answer moved it by
// 1.8e4 places to meet the first row, left the second 2.7e-7 off, and the
// optimum was a solve error. For the held row that misses most, the
// coarse free columns of the row with the most room (up to
// kLatticeColumns; a column's room: a relative 1e-11 of its value, or the
// target, and a quarter of the target in every other held row it meets)
// are paired: the pair's moves k1, k2 and the third's k3 (up to
// kLatticeThird places) that cancel the row's residual best are found by
// sorting the first's moves by their remainder modulo the second's step.
// The point is kept when that row is then within the target and the
// largest miss of all rows has fallen; the next row follows.
constexpr int kLatticeColumns = 3;
constexpr int64_t kLatticeFirst = 1 << 16;   // places of the first column of a pair at most
constexpr int64_t kLatticeThird = 1 << 10;   // places of the third column at most
constexpr int64_t kLatticeRoom = 1 << 20;

bool meetHeldRowsOnCoarseLattice(const QpInstance& instance, const std::vector<HeldConstraint>& held, double target,
                                 std::vector<double>& x) {
    const int32_t n = instance.num_var;
    const int32_t m = instance.num_con;
    const QpMatrixBase& A = instance.A.mat;
    std::vector<int8_t> side, col_side;
    heldSides(held, m, n, side, col_side);
    std::vector<std::vector<std::pair<int32_t, double>>> row(m);
    for (int32_t j = 0; j < n; ++j)
        for (int el = A.start[j]; el < A.start[j + 1]; ++el)
            if (A.value[el] != 0.0) row[A.index[el]].push_back({j, A.value[el]});
    const double column_slack = kInf;  // held columns are not moved here
    double current = largestRowMiss(instance, side, col_side, x, column_slack);
    if (!std::isfinite(current) || current <= target) return false;
    auto residual = [&](int32_t i, const std::vector<double>& v) {
        HgDoubleDouble a;
        a += side[i] == 1 ? instance.con_lo[i] : instance.con_up[i];
        for (const auto& [j, e] : row[i]) a.addProduct(-e, v[j]);
        return a.value();
    };
    auto place = [](double v) { return std::nextafter(std::fabs(v), kInf) - std::fabs(v); };
    bool changed = false;
    std::vector<char> done(m, 0);
    for (int32_t round = 0; round < m; ++round) {
        int32_t worst = -1;
        double worst_r = target;
        for (int32_t i = 0; i < m; ++i) {
            if (!side[i] || done[i]) continue;
            const double r = std::fabs(residual(i, x));
            if (r > worst_r) worst_r = r, worst = i;
        }
        if (worst < 0) break;
        done[worst] = 1;
        // The coarse free columns of the row and their room.
        struct Column {
            int32_t j;
            double step;  // change of the row's activity per place up
            double unit;
            int64_t room;
        };
        std::vector<Column> cols;
        bool all_coarse = true;
        for (const auto& [j, e] : row[worst]) {
            if (col_side[j] || instance.var_lo[j] == instance.var_up[j]) continue;
            const double u = place(x[j]);
            if (std::fabs(e) * u <= target / 64) {
                all_coarse = false;
                break;
            }
            double room = std::min(static_cast<double>(kLatticeRoom), std::max(1e-11 * std::fabs(x[j]), target) / u);
            for (int el = A.start[j]; el < A.start[j + 1]; ++el) {
                const int32_t k = A.index[el];
                if (k != worst && side[k] && A.value[el] != 0.0)
                    room = std::min(room, 0.25 * target / (std::fabs(A.value[el]) * u));
            }
            if (room >= 1.0) cols.push_back({j, e * u, u, static_cast<int64_t>(room)});
        }
        if (!all_coarse || cols.size() < 2) continue;
        std::sort(cols.begin(), cols.end(), [](const Column& a, const Column& b) { return a.room > b.room; });
        if (cols.size() > static_cast<size_t>(kLatticeColumns)) cols.resize(kLatticeColumns);
        const double r = residual(worst, x);
        double best_miss = std::fabs(r);
        int64_t best_k[3] = {0, 0, 0};
        int best_c[3] = {0, 1, -1};
        const int count = static_cast<int>(cols.size());
        std::vector<std::pair<double, int64_t>> table;
        for (int p = 0; p < count; ++p) {
            for (int q = 0; q < count; ++q) {
                if (q == p) continue;
                const int t = count == 3 ? 3 - p - q : -1;
                const Column &a = cols[p], &b = cols[q];
                const double mod = std::fabs(b.step);
                const int64_t r1 = std::min(a.room, kLatticeFirst);
                table.clear();
                for (int64_t k1 = -r1; k1 <= r1; ++k1) {
                    double rho = std::fmod(static_cast<double>(k1) * a.step, mod);
                    if (rho < 0) rho += mod;
                    table.push_back({rho, k1});
                }
                std::sort(table.begin(), table.end());
                const int64_t r3 = t < 0 ? 0 : std::min(cols[t].room, kLatticeThird);
                for (int64_t k3 = -r3; k3 <= r3; ++k3) {
                    const double v = r - (t < 0 ? 0.0 : static_cast<double>(k3) * cols[t].step);
                    double tau = std::fmod(v, mod);
                    if (tau < 0) tau += mod;
                    auto it = std::lower_bound(table.begin(), table.end(), std::make_pair(tau, INT64_MIN));
                    const size_t at = static_cast<size_t>(it - table.begin());
                    for (int d = -8; d <= 8; ++d) {
                        const size_t idx = (at + table.size() + d) % table.size();
                        const int64_t k1 = table[idx].second;
                        const double rest = v - static_cast<double>(k1) * a.step;
                        const double k2 = std::nearbyint(rest / b.step);
                        if (!(std::fabs(k2) <= static_cast<double>(b.room))) continue;
                        const double miss = std::fabs(rest - k2 * b.step);
                        if (miss < best_miss) {
                            best_miss = miss;
                            best_k[0] = k1, best_k[1] = static_cast<int64_t>(k2), best_k[2] = k3;
                            best_c[0] = p, best_c[1] = q, best_c[2] = t;
                        }
                    }
                }
            }
        }
        if (!(best_miss <= target / 2)) continue;
        std::vector<double> y = x;
        for (int s = 0; s < 3; ++s)
            if (best_c[s] >= 0) y[cols[best_c[s]].j] = x[cols[best_c[s]].j] + best_k[s] * cols[best_c[s]].unit;
        // whole places: a move across a power of two is rounded, and refused
        bool exact_moves = true;
        for (int s = 0; s < 3; ++s)
            if (best_c[s] >= 0) {
                const int32_t j = cols[best_c[s]].j;
                exact_moves = exact_moves && y[j] - x[j] == static_cast<double>(best_k[s]) * cols[best_c[s]].unit;
            }
        if (!exact_moves) continue;
        const double moved = largestRowMiss(instance, side, col_side, y, column_slack);
        if (!(std::fabs(residual(worst, y)) <= target) || !(moved < current)) continue;
        x = y;
        current = moved;
        changed = true;
    }
    return changed;
}

// The largest relative change of the stationarity terms that the move of
// x0 to v causes in the columns no bound holds: |(Q (v - x0))_j| over
// 1 + |c_j| + sum_k |Q_jk x0_k| + sum_i |a_ij y_i|, with y the row
// multipliers and Q the model's Hessian (Q less `shift` on its diagonal).
// The multipliers stay as they are: a move that only they could take up is
// judged as if they could not (a held row's multiplier is set later from one
// column's equation and cannot serve all of them).
double stationarityChange(const QpInstance& instance, double shift, const std::vector<HeldConstraint>& held,
                          const std::vector<double>& y, const std::vector<double>& x0, const std::vector<double>& v) {
    const int32_t n = instance.num_var;
    const int32_t m = instance.num_con;
    const QpMatrixBase& Q = instance.Q.mat;
    const QpMatrixBase& A = instance.A.mat;
    std::vector<char> held_col(n, 0);
    for (const HeldConstraint& h : held)
        if (h.number >= m) held_col[h.number - m] = 1;
    double worst = 0.0;
    for (int32_t j = 0; j < n; ++j) {
        if (held_col[j]) continue;
        HgDoubleDouble change;
        double size = 1.0 + std::fabs(instance.c.value[j]);
        for (int el = Q.start[j]; el < Q.start[j + 1]; ++el) {
            const int32_t k = Q.index[el];
            const double q = modelEntry(Q, el, j, shift);
            if (v[k] != x0[k]) change.addProduct(q, v[k] - x0[k]);
            size += std::fabs(q * x0[k]);
        }
        for (int el = A.start[j]; el < A.start[j + 1]; ++el)
            if (A.index[el] < static_cast<int32_t>(y.size())) size += std::fabs(A.value[el] * y[A.index[el]]);
        if (!std::isfinite(change.value()) || !std::isfinite(size)) return kInf;
        worst = std::max(worst, std::fabs(change.value()) / size);
    }
    return worst;
}

// A move onto the grid may cost no more stationarity than this, relative to
// the terms of a column's stationarity equation (below the dual tolerance).
inline double gridStationarityLimit(const QpSettings& settings) {
    constexpr double kFloor = 1e-9;
    return std::max(kFloor, std::min(1e-7, settings.multiplier_tolerance));
}

// The held rows met on the grid of the doubles, by the first of these that
// succeeds: the least-norm correction of the fine columns (every held row
// exactly at its bound, within the target); the correction with the least
// largest miss over the lattice points near x of the coarse columns; the
// held rows that only coarse columns reach met on their lattice, then the
// others by either correction; the least-norm correction after one coarse
// column moved by a place or two; and last the search over last places.
// Every way's point must also pass `keeps` (the caller's stationarity test):
// meeting a row through a column that another held row couples to a curved
// one moves the point along that curvature, and an optimum whose rows were
// met so broke its stationarity by 1e-6 of the terms. A way whose point
// fails gives way to the next; when none passes, x stays as it came.
template <class Keeps>
void holdRowsOnTheGrid(const QpInstance& instance, const std::vector<HeldConstraint>& held, double target,
                       std::vector<double>& x, const Keeps& keeps) {
    // The correction is tried first from the point as it comes, then with
    // one coarse column of a held row moved by one or two places: whether
    // the fine columns reach every held row in the directions their bounds
    // allow depends on the lattice point of the coarse ones (a place of a
    // column near 7e4 beside an entry of 1e5 moves its row by 1.5e-6, and
    // the bounds held let the rest go one way only).
    // From a start: the fine columns alone, else the correction that makes
    // the largest miss least; the point found replaces x.
    auto settleFrom = [&](const std::vector<double>& start) {
        std::vector<double> tried = start;
        if (settleHeldRowsOnFineColumns(instance, held, target, tried) && keeps(tried)) {
            x = tried;
            return true;
        }
        tried = start;
        if (meetHeldRowsByLeastLargestMiss(instance, held, target, tried) && keeps(tried)) {
            x = tried;
            return true;
        }
        return false;
    };
    if (settleFrom(x)) return;
    // Held rows that only coarse columns reach: met on their lattice first,
    // then the other rows as above.
    std::vector<double> settled = x;
    if (meetHeldRowsOnCoarseLattice(instance, held, target, settled) && settleFrom(settled)) return;
    const int32_t n = instance.num_var;
    const int32_t m = instance.num_con;
    const QpMatrixBase& A = instance.A.mat;
    std::vector<char> held_row(m, 0), held_col(n, 0);
    for (const HeldConstraint& h : held) {
        if (h.number < m) held_row[h.number] = 1;
        else held_col[h.number - m] = 1;
    }
    int attempts = kSettleCoarseAttempts;
    for (int32_t j = 0; j < n && attempts > 0; ++j) {
        if (held_col[j] || !std::isfinite(x[j])) continue;
        const double place = std::nextafter(std::fabs(x[j]), kInf) - std::fabs(x[j]);
        bool coarse = false;
        for (int el = A.start[j]; el < A.start[j + 1]; ++el)
            if (held_row[A.index[el]] && std::fabs(A.value[el]) * place > target / 64) coarse = true;
        if (!coarse) continue;
        for (const double k : {1.0, -1.0, 2.0, -2.0}) {
            if (--attempts < 0) break;
            settled = x;
            settled[j] = x[j] + k * place;
            if (!(settled[j] >= instance.var_lo[j] && settled[j] <= instance.var_up[j])) continue;
            if (settleHeldRowsOnFineColumns(instance, held, target, settled) && keeps(settled)) {
                x = settled;
                return;
            }
        }
    }
    settled = x;
    searchRowsOnTheGrid(instance, held, target, settled);
    settleHeldRowsOnFineColumns(instance, held, target, settled);
    if (keeps(settled)) x = settled;
}

// The free columns of the held rows (no bound holds them) each moved by up
// to p places, where there are at most kBoxColumns of them and p is the
// largest number up to kBoxPlaces that keeps the (2p + 1)^k points weighed
// within kBoxPoints (8 places for four columns, 2 for six): the
// point whose largest held-row miss is least, with no other row crossed by
// more than `target` and every column within its bounds. Activities are
// the exact ones of x plus the exact moves, summed in double-double. True
// when that point differs from x and misses less.
constexpr int32_t kBoxColumns = 6;
constexpr int kBoxPlaces = 8;
constexpr double kBoxPoints = 1e5;

bool meetHeldRowsInSmallBox(const QpInstance& instance, const std::vector<HeldConstraint>& held, double target,
                            std::vector<double>& x) {
    const int32_t n = instance.num_var;
    const int32_t m = instance.num_con;
    const QpMatrixBase& A = instance.A.mat;
    std::vector<int8_t> side, col_side;
    heldSides(held, m, n, side, col_side);
    std::vector<int32_t> cols;
    for (int32_t j = 0; j < n; ++j) {
        if (col_side[j] || instance.var_lo[j] == instance.var_up[j] || !std::isfinite(x[j])) continue;
        bool meets = false;
        for (int el = A.start[j]; el < A.start[j + 1]; ++el) meets = meets || (side[A.index[el]] && A.value[el] != 0.0);
        if (meets) cols.push_back(j);
    }
    const int32_t k = static_cast<int32_t>(cols.size());
    if (k == 0 || k > kBoxColumns) return false;
    int places = kBoxPlaces;
    while (places > 1 && std::pow(2.0 * places + 1.0, k) > kBoxPoints) --places;
    // The moves of each column: x_j stepped by whole places, exact differences.
    const int width = 2 * places + 1;
    std::vector<double> step(static_cast<size_t>(k) * width);
    for (int32_t c = 0; c < k; ++c) {
        const double v = x[cols[c]];
        for (int s = -places; s <= places; ++s) {
            double y = v;
            for (int t = 0; t < std::abs(s); ++t) y = std::nextafter(y, s > 0 ? kInf : -kInf);
            step[static_cast<size_t>(c) * width + (s + places)] = y;
        }
    }
    std::vector<HgDoubleDouble> base(m);
    for (int32_t j = 0; j < n; ++j)
        for (int el = A.start[j]; el < A.start[j + 1]; ++el) base[A.index[el]].addProduct(A.value[el], x[j]);
    auto miss_of = [&](const std::vector<HgDoubleDouble>& act) {
        double worst = 0.0;
        for (int32_t i = 0; i < m; ++i) {
            const double a = act[i].value();
            if (side[i]) {
                worst = std::max(worst, std::fabs(a - (side[i] == 1 ? instance.con_lo[i] : instance.con_up[i])));
            } else if (a < instance.con_lo[i] - target || a > instance.con_up[i] + target) {
                return kInf;
            }
        }
        return worst;
    };
    const double start_miss = miss_of(base);
    double best_miss = start_miss;
    std::vector<int> pick(k, 0), best;
    std::vector<HgDoubleDouble> act;
    for (;;) {
        bool inside = true;
        act = base;
        for (int32_t c = 0; c < k && inside; ++c) {
            const int32_t j = cols[c];
            const double y = step[static_cast<size_t>(c) * width + pick[c]];
            inside = y >= instance.var_lo[j] && y <= instance.var_up[j];
            if (y == x[j]) continue;
            const double d = y - x[j];
            for (int el = A.start[j]; el < A.start[j + 1]; ++el) act[A.index[el]].addProduct(A.value[el], d);
        }
        if (inside) {
            const double miss = miss_of(act);
            if (miss < best_miss) best_miss = miss, best = pick;
        }
        int32_t c = 0;
        while (c < k && pick[c] == width - 1) pick[c++] = 0;
        if (c == k) break;
        ++pick[c];
    }
    if (best.empty()) return false;
    for (int32_t c = 0; c < k; ++c) x[cols[c]] = step[static_cast<size_t>(c) * width + best[c]];
    return true;
}

// The free columns of the held rows without curvature in the model's
// Hessian (Q less `shift` on its diagonal) move no stationarity term: up to
// kUncurvedLatticeColumns of them are stepped by whole places, all but the last
// over a range that keeps the points weighed within kBoxPoints, the last by
// the places that best cancel the residual of the held row it moves most
// finely (and one place either way). The point whose largest held-row miss
// is least, crossing no other row by more than `target` and no bound,
// replaces x when it misses less. At |x| near 1.6e10 three such columns,
// moving their rows by 2.9e-6 to 1.5e-5 a place, left a held row 2.9e-7
// inside its bound at the optimum rounded; 11 places on two of them and 9 on
// the third hold all three within 6.6e-8, where the small box of 8 places on
// every free column found no point within the engine's tolerance.
constexpr int32_t kUncurvedLatticeColumns = 3;

bool meetHeldRowsOnUncurvedLattice(const QpInstance& instance, double shift, const std::vector<HeldConstraint>& held,
                                   double target, std::vector<double>& x) {
    const int32_t n = instance.num_var;
    const int32_t m = instance.num_con;
    const QpMatrixBase& A = instance.A.mat;
    const QpMatrixBase& Q = instance.Q.mat;
    std::vector<int8_t> side, col_side;
    heldSides(held, m, n, side, col_side);
    std::vector<int32_t> cols;
    for (int32_t j = 0; j < n; ++j) {
        if (col_side[j] || instance.var_lo[j] == instance.var_up[j] || !std::isfinite(x[j]) || x[j] == 0.0) continue;
        bool curved = false;
        for (int el = Q.start[j]; el < Q.start[j + 1] && !curved; ++el) curved = modelEntry(Q, el, j, shift) != 0.0;
        if (curved) continue;
        bool meets = false;
        for (int el = A.start[j]; el < A.start[j + 1]; ++el) meets = meets || (side[A.index[el]] && A.value[el] != 0.0);
        if (meets) cols.push_back(j);
    }
    const int32_t k = static_cast<int32_t>(cols.size());
    // Every point weighed passes all rows: the search is for small models.
    if (k < 2 || k > kUncurvedLatticeColumns || m > kPolishLimit) return false;
    // The last column fits the held row where its place moves most finely
    // relative to the others' (its largest entry among the held rows).
    const int32_t last = cols[k - 1];
    int32_t fit_row = -1;
    double fit_entry = 0.0;
    for (int el = A.start[last]; el < A.start[last + 1]; ++el)
        if (side[A.index[el]] && std::fabs(A.value[el]) > std::fabs(fit_entry)) fit_row = A.index[el], fit_entry = A.value[el];
    if (fit_row < 0) return false;
    const double last_place = std::nextafter(std::fabs(x[last]), kInf) - std::fabs(x[last]);
    int places = 1;
    while (std::pow(2.0 * (places + 1) + 1.0, k - 1) * 3.0 <= kBoxPoints) ++places;
    std::vector<HgDoubleDouble> base(m), act;
    for (int32_t j = 0; j < n; ++j)
        for (int el = A.start[j]; el < A.start[j + 1]; ++el) base[A.index[el]].addProduct(A.value[el], x[j]);
    auto miss_of = [&](const std::vector<HgDoubleDouble>& a) {
        double worst = 0.0;
        for (int32_t i = 0; i < m; ++i) {
            const double v = a[i].value();
            if (side[i]) {
                worst = std::max(worst, std::fabs(v - (side[i] == 1 ? instance.con_lo[i] : instance.con_up[i])));
            } else if (v < instance.con_lo[i] - target || v > instance.con_up[i] + target) {
                return kInf;
            }
        }
        return worst;
    };
    // s places from v (exact within v's binade; past it, a double near)
    auto stepped = [](double v, int s) { return v + s * (std::nextafter(std::fabs(v), kInf) - std::fabs(v)); };
    auto add_move = [&](std::vector<HgDoubleDouble>& a, int32_t j, double d) {
        if (d == 0.0) return;
        for (int el = A.start[j]; el < A.start[j + 1]; ++el) a[A.index[el]].addProduct(A.value[el], d);
    };
    const double start_miss = miss_of(base);
    double best_miss = start_miss;
    std::vector<double> best;
    std::vector<int> pick(k - 1, -places);
    std::vector<double> trial(k);
    for (;;) {
        bool inside = true;
        act = base;
        for (int32_t c = 0; c + 1 < k && inside; ++c) {
            const int32_t j = cols[c];
            trial[c] = stepped(x[j], pick[c]);
            inside = trial[c] >= instance.var_lo[j] && trial[c] <= instance.var_up[j];
            add_move(act, j, trial[c] - x[j]);
        }
        if (inside) {
            const double b = side[fit_row] == 1 ? instance.con_lo[fit_row] : instance.con_up[fit_row];
            const double want = (b - act[fit_row].value()) / (fit_entry * last_place);
            if (std::isfinite(want) && std::fabs(want) < 1e6) {
                const int centre = static_cast<int>(std::lround(want));
                for (int s = centre - 1; s <= centre + 1; ++s) {
                    const double v = stepped(x[last], s);
                    if (v < instance.var_lo[last] || v > instance.var_up[last]) continue;
                    std::vector<HgDoubleDouble> moved = act;
                    add_move(moved, last, v - x[last]);
                    const double miss = miss_of(moved);
                    if (miss < best_miss) {
                        best_miss = miss;
                        best.assign(trial.begin(), trial.end());
                        best[k - 1] = v;
                    }
                }
            }
        }
        int32_t c = 0;
        while (c + 1 < k && pick[c] == places) pick[c++] = -places;
        if (c + 1 >= k) break;
        ++pick[c];
    }
    if (best.empty()) return false;
    for (int32_t c = 0; c < k; ++c) x[cols[c]] = best[c];
    return true;
}

// The grid's ways for a point whose multipliers are set afterwards from the
// point: a way is kept when it changes no column's stationarity terms by
// more than the limit (the row multipliers y of the point as it comes).
void holdRowsOnTheGrid(const QpInstance& instance, const QpSettings& settings, double shift,
                       const std::vector<HeldConstraint>& held, const std::vector<double>& y, std::vector<double>& x) {
    const std::vector<double> x0 = x;
    const double limit = gridStationarityLimit(settings);
    holdRowsOnTheGrid(instance, held, kGridTarget, x, [&](const std::vector<double>& v) {
        return stationarityChange(instance, shift, held, y, x0, v) <= limit;
    });
}

// The optimum of the regularised program, moved to the model's own optimum:
// a dense primal active-set method on the model's Hessian, started from the
// iteration's point and working set. Each step solves the held system
// (solveHeldSystem); a constraint that the step would cross stops it and is
// held; at the solution of the held system, a multiplier of the wrong sign
// (beyond the multiplier tolerance) releases its constraint. The answer
// replaces the result only when it is a KKT point of the model (stationary,
// within every bound, multipliers of the right sign): for a convex program
// an optimum. Without it the regularisation's pull shift * x stays in the
// answer, far from the optimum where the model is nearly flat along a
// direction that large row entries make long (optima near |x| of 1e5 to 1e7
// were answered with objectives wrong by units). A flat direction that
// descends, a size beyond kPolishLimit or an iteration budget spent leave the
// result as it was.
// A held column's multiplier is free in its own stationarity equation
// alone: it is taken from that equation, c_j + (Qx)_j - (A'y)_j summed
// without loss (Q's diagonal moved by `diagonal_change`), rather than from a
// joint solve, whose rounding follows its largest unknowns (a row
// multiplier of 1e12 left 6e-6 in the multiplier of a column of cost 1 that
// no held row touched).
void heldColumnMultipliers(const QpInstance& instance, double diagonal_change, QpResult& result) {
    const QpMatrixBase& Q = instance.Q.mat;
    const QpMatrixBase& A = instance.A.mat;
    for (int32_t j = 0; j < instance.num_var; ++j) {
        if (result.status_var[j] != 1 && result.status_var[j] != 2) continue;
        HgDoubleDouble z;
        z += instance.c.value[j];
        for (int el = Q.start[j]; el < Q.start[j + 1]; ++el)
            z.addProduct(modelEntry(Q, el, j, -diagonal_change), result.primal.value[Q.index[el]]);
        for (int el = A.start[j]; el < A.start[j + 1]; ++el)
            z.addProduct(-A.value[el], result.dual_con.value[A.index[el]]);
        result.dual_var.value[j] = z.value();
    }
    result.dual_var.rebuildIndex();
}

// A held row's multiplier is also fixed by the stationarity equation of a
// column that no bound holds and that no other held row touches:
// a_ij y_i = c_j + (Qx)_j. The joint solve rounds it after its largest
// unknowns: multipliers of 1e21 left 0 for a row whose multiplier is 0.8,
// and that column's stationarity failed by its whole cost. Where such an
// equation, summed without loss, agrees with the joint solve within the
// solve's rounding (1e-9 of its largest row multiplier), its value is taken.
// The multiplier y of held row `row`, taken from the stationarity equation
// of column `from`, must not break that of the other columns of the row
// that no bound holds: each keeps its residual c_k + (Qx)_k - (A'y)_k within
// what it had, or within 1e-9 of its terms. An equation whose entry is
// small (0.001) turns the last places of the point into a large change of
// y (3e-4 after the point was moved onto the grid), and a column with the
// entry 1e5 in that row was left a residual of 31 (the optimum unknown).
bool keepsOtherColumnsStationary(const QpInstance& instance, double diagonal_change, const QpResult& result,
                                 const std::vector<std::pair<int32_t, double>>& row_entries, int32_t row,
                                 int32_t from, double y) {
    const QpMatrixBase& Q = instance.Q.mat;
    const QpMatrixBase& A = instance.A.mat;
    for (const auto& [k, entry] : row_entries) {
        if (k == from || entry == 0.0 || result.status_var[k] == 1 || result.status_var[k] == 2) continue;
        HgDoubleDouble r;
        double size = std::fabs(instance.c.value[k]);
        r += instance.c.value[k];
        for (int el = Q.start[k]; el < Q.start[k + 1]; ++el) {
            const double q = modelEntry(Q, el, k, -diagonal_change);
            r.addProduct(q, result.primal.value[Q.index[el]]);
            size += std::fabs(q * result.primal.value[Q.index[el]]);
        }
        for (int el = A.start[k]; el < A.start[k + 1]; ++el) {
            r.addProduct(-A.value[el], result.dual_con.value[A.index[el]]);
            size += std::fabs(A.value[el] * result.dual_con.value[A.index[el]]);
        }
        const double before = std::fabs(r.value());
        r.addProduct(-entry, y - result.dual_con.value[row]);
        const double after = std::fabs(r.value());
        if (!(after <= std::max(before, 1e-9 * (1.0 + size)))) return false;
    }
    return true;
}

void heldRowMultipliers(const QpInstance& instance, double diagonal_change, QpResult& result) {
    const QpMatrixBase& Q = instance.Q.mat;
    const QpMatrixBase& A = instance.A.mat;
    double y_max = 0.0;
    for (int32_t i = 0; i < instance.num_con; ++i) y_max = std::max(y_max, std::fabs(result.dual_con.value[i]));
    auto held = [&](int32_t i) { return result.status_con[i] == 1 || result.status_con[i] == 2; };
    std::vector<std::vector<std::pair<int32_t, double>>> row_entries;
    for (int32_t j = 0; j < instance.num_var; ++j) {
        if (result.status_var[j] == 1 || result.status_var[j] == 2) continue;
        int32_t row = -1, count = 0;
        double entry = 0.0;
        for (int el = A.start[j]; el < A.start[j + 1]; ++el)
            if (A.value[el] != 0.0 && held(A.index[el])) ++count, row = A.index[el], entry = A.value[el];
        if (count != 1) continue;
        HgDoubleDouble g;
        g += instance.c.value[j];
        for (int el = Q.start[j]; el < Q.start[j + 1]; ++el)
            g.addProduct(modelEntry(Q, el, j, -diagonal_change), result.primal.value[Q.index[el]]);
        const double y = g.value() / entry;
        if (!std::isfinite(y) || !(std::fabs(y - result.dual_con.value[row]) <= 1e-9 * y_max)) continue;
        if (row_entries.empty()) {
            // The rows of A, built at the first candidate.
            row_entries.resize(instance.num_con);
            for (int32_t k = 0; k < instance.num_var; ++k)
                for (int el = A.start[k]; el < A.start[k + 1]; ++el)
                    row_entries[A.index[el]].push_back({k, A.value[el]});
        }
        if (keepsOtherColumnsStationary(instance, diagonal_change, result, row_entries[row], row, j, y))
            result.dual_con.value[row] = y;
    }
    result.dual_con.rebuildIndex();
}

// Beyond this relative stationarity miss a polished point moved onto the
// grid gives way to the held system's own solution.
constexpr double kPolishStationarity = 1e-9;

// The largest relative stationarity miss, |c_j + (Qx)_j - (A'y)_j| over
// 1 + the sum of the magnitudes of its terms, of the columns no bound holds,
// with y the held rows' multipliers of the held system's solution `sol`
// (point first, then one multiplier per held constraint) and Q the model's
// Hessian (Q less `shift` on its diagonal). Summed in double-double.
double heldSetStationarityMiss(const QpInstance& instance, double shift, const std::vector<HeldConstraint>& held,
                               const std::vector<double>& x, const std::vector<double>& sol) {
    const int32_t n = instance.num_var;
    const int32_t m = instance.num_con;
    const QpMatrixBase& Q = instance.Q.mat;
    const QpMatrixBase& A = instance.A.mat;
    std::vector<double> y(m, 0.0);
    std::vector<char> held_col(n, 0);
    for (size_t k = 0; k < held.size(); ++k) {
        if (held[k].number < m) y[held[k].number] = sol[n + k];
        else held_col[held[k].number - m] = 1;
    }
    double worst = 0.0;
    for (int32_t j = 0; j < n; ++j) {
        if (held_col[j]) continue;
        HgDoubleDouble r;
        double size = 1.0 + std::fabs(instance.c.value[j]);
        r += instance.c.value[j];
        for (int el = Q.start[j]; el < Q.start[j + 1]; ++el) {
            const double q = modelEntry(Q, el, j, shift);
            r.addProduct(q, x[Q.index[el]]);
            size += std::fabs(q * x[Q.index[el]]);
        }
        for (int el = A.start[j]; el < A.start[j + 1]; ++el) {
            r.addProduct(-A.value[el], y[A.index[el]]);
            size += std::fabs(A.value[el] * y[A.index[el]]);
        }
        if (!std::isfinite(r.value())) return kInf;
        worst = std::max(worst, std::fabs(r.value()) / size);
    }
    return worst;
}

bool polishOnWorkingSet(const QpInstance& instance, const QpSettings& settings, double shift, QpResult& result,
                        std::vector<double>* ray = nullptr) {
    const int32_t n = instance.num_var;
    const int32_t m = instance.num_con;
    std::vector<HeldConstraint> held;
    for (int32_t i = 0; i < m; ++i)
        if (result.status_con[i] == 1 || result.status_con[i] == 2) held.push_back({i, result.status_con[i] == 1});
    for (int32_t j = 0; j < n; ++j)
        if (result.status_var[j] == 1 || result.status_var[j] == 2) held.push_back({m + j, result.status_var[j] == 1});
    if (n + m == 0 || n + static_cast<int32_t>(held.size()) > kPolishLimit) return false;
    const QpMatrixBase& A = instance.A.mat;
    const double feas = settings.bound_relaxation;
    const double tol = settings.multiplier_tolerance;
    std::vector<double> x(n), sol, activity(m), move(m);
    for (int32_t j = 0; j < n; ++j) x[j] = result.primal.value[j];
    auto activities = [&](const std::vector<double>& v, std::vector<double>& out) {
        std::fill(out.begin(), out.end(), 0.0);
        for (int32_t j = 0; j < n; ++j)
            for (int el = A.start[j]; el < A.start[j + 1]; ++el) out[A.index[el]] += A.value[el] * v[j];
    };
    // The activities of the answer, exact to the last place of each result
    // (the engine checks them against its absolute primal tolerance).
    auto exact_activities = [&](const std::vector<double>& v, std::vector<double>& out) {
        std::vector<HgDoubleDouble> sums(m);
        for (int32_t j = 0; j < n; ++j)
            for (int el = A.start[j]; el < A.start[j + 1]; ++el) sums[A.index[el]].addProduct(A.value[el], v[j]);
        for (int32_t i = 0; i < m; ++i) out[i] = sums[i].value();
    };
    auto is_held = [&](int32_t c) {
        for (const HeldConstraint& h : held)
            if (h.number == c) return true;
        return false;
    };
    // The largest entry of each row (1 for an empty row or a non-finite one).
    std::vector<double> row_max(m, 0.0);
    for (int32_t j = 0; j < n; ++j)
        for (int el = A.start[j]; el < A.start[j + 1]; ++el)
            row_max[A.index[el]] = std::max(row_max[A.index[el]], std::fabs(A.value[el]));
    for (double& v : row_max)
        if (!(v > 0) || !std::isfinite(v)) v = 1.0;
    const int32_t budget = 2 * (n + m) + 20;
    bool done = false;
    for (int32_t iter = 0; iter < budget && !done; ++iter) {
        if (n + static_cast<int32_t>(held.size()) > kPolishLimit) return false;
        // Without a solution the model descends along a flat direction of
        // the held set: the step follows it until a constraint stops it.
        std::vector<double> flat;
        const bool along_flat = !solveHeldSystem(instance, shift, held, row_max, x, sol, flat);
        if (along_flat && flat.empty()) return false;
        std::vector<double> p(n);
        for (int32_t j = 0; j < n; ++j) p[j] = along_flat ? flat[j] : sol[j] - x[j];
        activities(x, activity);
        activities(p, move);
        // The longest step in [0, 1] that keeps the constraints not held.
        double alpha = along_flat ? kInf : 1.0;
        int32_t block = -1;
        bool block_lower = false;
        auto limit = [&](int32_t c, double value, double change, double lo, double up) {
            if (is_held(c)) return;
            const double t = feas * std::max(1.0, std::fabs(value));
            if (change < 0 && lo > -kInf && (alpha == kInf || value + alpha * change < lo - t)) {
                alpha = std::max(0.0, (lo - value) / change);
                block = c;
                block_lower = true;
            } else if (change > 0 && up < kInf && (alpha == kInf || value + alpha * change > up + t)) {
                alpha = std::max(0.0, (up - value) / change);
                block = c;
                block_lower = false;
            }
        };
        for (int32_t i = 0; i < m; ++i) limit(i, activity[i], move[i], instance.con_lo[i], instance.con_up[i]);
        for (int32_t j = 0; j < n; ++j) limit(m + j, x[j], p[j], instance.var_lo[j], instance.var_up[j]);
        if (block >= 0) {
            for (int32_t j = 0; j < n; ++j) x[j] += alpha * p[j];
            held.push_back({block, block_lower});
            continue;
        }
        if (along_flat) {
            // A flat direction of the held set that descends and that no
            // constraint stops: a ray of the model, for the caller to check.
            if (ray) *ray = p;
            return false;
        }
        x.assign(sol.begin(), sol.begin() + n);
        // At the held system's solution: release the worst wrongly signed multiplier.
        int32_t worst = -1;
        double worst_value = tol;
        for (int32_t k = 0; k < static_cast<int32_t>(held.size()); ++k) {
            const int32_t c = held[k].number;
            const bool equal = c < m ? instance.con_lo[c] == instance.con_up[c]
                                     : instance.var_lo[c - m] == instance.var_up[c - m];
            if (equal) continue;
            // The multiplier of the row divided by its largest entry: a row
            // with entries of 1e5 has multipliers 1e5 times smaller for the
            // same gain, and one of the wrong sign by 5e-10 held the point
            // far from the optimum (a gain of 16 in the objective).
            const double wrong = (held[k].lower ? -sol[n + k] : sol[n + k]) * (c < m ? row_max[c] : 1.0);
            if (wrong > worst_value) worst_value = wrong, worst = k;
        }
        if (worst < 0) {
            done = true;
        } else {
            held.erase(held.begin() + worst);
        }
    }
    if (!done) return false;
    // The held columns at their bounds, before the rows are met on the grid
    // (the correction may then move one off its bound, into its range, by
    // less than the grid's target).
    for (const HeldConstraint& h : held)
        if (h.number >= m) x[h.number - m] = h.lower ? instance.var_lo[h.number - m] : instance.var_up[h.number - m];
    const std::vector<double> solved = x;
    // A way onto the grid is kept when the point's stationarity, with the
    // held system's multipliers, stays within the limit (or no worse than
    // that of the solution as solved).
    const double stationarity_limit =
        std::max(gridStationarityLimit(settings), heldSetStationarityMiss(instance, shift, held, solved, sol));
    holdRowsOnTheGrid(instance, held, kGridTarget, x, [&](const std::vector<double>& v) {
        return heldSetStationarityMiss(instance, shift, held, v, sol) <= stationarity_limit;
    });
    // Accepted only as a KKT point of the model, within half the engine's
    // own primal tolerance (its check of the optimum is absolute).
    // A row's activity is also allowed the rounding of its terms (a few
    // units in the last place of sum |a_ij x_j|), or kMinMaxCap, the miss
    // that meetHeldRowsByLeastLargestMiss may leave: where the lattice of
    // the coarse columns fixes the fine ones' move, a held row with a
    // small entry on a fine column takes the rest (6e-8 on a row of bound
    // 11 with the entry 0.001, the only point near the optimum that meets
    // every row within the engine's tolerance).
    auto acceptance = [&](double v) { return std::min(5e-8, feas * std::max(1.0, std::fabs(v))); };
    std::vector<double> term_size(m, 0.0);
    auto acceptable = [&](const std::vector<double>& v) {
        exact_activities(v, activity);
        std::fill(term_size.begin(), term_size.end(), 0.0);
        for (int32_t j = 0; j < n; ++j)
            for (int el = A.start[j]; el < A.start[j + 1]; ++el)
                term_size[A.index[el]] += std::fabs(A.value[el] * v[j]);
        for (double& t : term_size) t *= 4.0 * std::numeric_limits<double>::epsilon();
        for (int32_t i = 0; i < m; ++i) {
            const double t = std::max({acceptance(activity[i]), term_size[i], kMinMaxCap});
            if (activity[i] < instance.con_lo[i] - t || activity[i] > instance.con_up[i] + t) return false;
        }
        for (int32_t j = 0; j < n; ++j) {
            const double t = acceptance(v[j]);
            if (v[j] < instance.var_lo[j] - t || v[j] > instance.var_up[j] + t) return false;
        }
        // The held rows at their bounds: a solve that rounding leaves off
        // them would have its multipliers judged as those of inactive rows.
        for (const HeldConstraint& h : held) {
            if (h.number >= m) continue;
            const double b = h.lower ? instance.con_lo[h.number] : instance.con_up[h.number];
            if (std::fabs(activity[h.number] - b) > std::max({acceptance(b), term_size[h.number], kMinMaxCap}))
                return false;
        }
        return true;
    };
    // The search over last places weighs every row's excess alike: far out
    // it can trade a held row's distance from its bound, which the doubles
    // cannot close, for a violation of another row (at |x| near 1e9 a move
    // of 5e3 places that brought a row with entries of 1e5 onto its bound
    // put a second row 1.1e-3 beyond its own). The solution as solved is
    // then the answer, when it passes where the moved one fails.
    if (!acceptable(x)) {
        if (!acceptable(solved)) return false;
        x = solved;
    }
    // The move onto the grid can cost stationarity: where the only fine
    // column of a held row also carries an entry of 1e5 in another held row,
    // meeting the first to its last place (a miss of 5e-8, inside its bound,
    // at terms near 1.5e9) moves that column by 6e-9 and a column of the
    // other row by 6e-5 along a curved direction, and the point left its
    // optimum by 1e-6 of the stationarity terms (the objective alike to the
    // last place). The solution as solved is then the answer, when it passes
    // and is the more stationary of the two.
    // It must meet the model as the engine checks it, absolutely: no row or
    // bound crossed by more than the grid's target, and the held rows within
    // three times it of their bounds, on either side (the engine's primal
    // tolerance is four).
    std::vector<char> held_row(m, 0);
    for (const HeldConstraint& h : held)
        if (h.number < m) held_row[h.number] = 1;
    auto meets_absolutely = [&](const std::vector<double>& v) {
        exact_activities(v, activity);
        for (int32_t i = 0; i < m; ++i)
            if (!held_row[i] &&
                !(activity[i] >= instance.con_lo[i] - kGridTarget && activity[i] <= instance.con_up[i] + kGridTarget))
                return false;
        for (int32_t j = 0; j < n; ++j)
            if (!(v[j] >= instance.var_lo[j] - kGridTarget && v[j] <= instance.var_up[j] + kGridTarget)) return false;
        for (const HeldConstraint& h : held) {
            if (h.number >= m) continue;
            const double b = h.lower ? instance.con_lo[h.number] : instance.con_up[h.number];
            if (!(std::fabs(activity[h.number] - b) <= 3 * kGridTarget)) return false;
        }
        return true;
    };
    // A move onto the grid that leaves a row crossed beyond the engine's
    // primal tolerance (four grid targets) gives way to the solution as
    // solved when that crosses no row or bound by more than the target.
    auto largest_crossing = [&](const std::vector<double>& v) {
        exact_activities(v, activity);
        double worst = 0.0;
        for (int32_t i = 0; i < m; ++i)
            worst = std::max({worst, instance.con_lo[i] - activity[i], activity[i] - instance.con_up[i]});
        for (int32_t j = 0; j < n; ++j) worst = std::max({worst, instance.var_lo[j] - v[j], v[j] - instance.var_up[j]});
        return std::isfinite(worst) ? worst : kInf;
    };
    if (x != solved && !(largest_crossing(x) <= 4 * kGridTarget) && largest_crossing(solved) <= kGridTarget &&
        acceptable(solved))
        x = solved;
    if (x != solved) {
        const double moved_miss = heldSetStationarityMiss(instance, shift, held, x, sol);
        if (moved_miss > kPolishStationarity && heldSetStationarityMiss(instance, shift, held, solved, sol) < moved_miss &&
            acceptable(solved) && meets_absolutely(solved))
            x = solved;
    }
    // Where neither point meets the model as the engine checks it, a point
    // a few places away may: a vertex near 1.2e9 whose columns all move
    // their held rows by 2e-7 to 6e-7 a place left one held row 2.1e-7
    // inside its bound at the optimum rounded (its multiplier then stands
    // off its bound beyond the tolerance), while one place down on every
    // column holds all four within 6e-8. With few free columns in the held
    // rows, every point within a few places of each is weighed, and
    // the one whose held rows lie nearest their bounds, crossing no other
    // row or bound by more than the target, is taken when it meets the
    // model and keeps its stationarity.
    if (!meets_absolutely(x)) {
        std::vector<double> boxed = x;
        if (meetHeldRowsInSmallBox(instance, held, kGridTarget, boxed) && acceptable(boxed) &&
            meets_absolutely(boxed) && heldSetStationarityMiss(instance, shift, held, boxed, sol) <= stationarity_limit)
            x = boxed;
    }
    if (!meets_absolutely(x)) {
        std::vector<double> stepped = x;
        if (meetHeldRowsOnUncurvedLattice(instance, shift, held, kGridTarget, stepped) && acceptable(stepped) &&
            meets_absolutely(stepped) &&
            heldSetStationarityMiss(instance, shift, held, stepped, sol) <= stationarity_limit)
            x = stepped;
    }
    for (int32_t j = 0; j < n; ++j) {
        result.primal.value[j] = x[j];
        result.dual_var.value[j] = 0.0;
        result.status_var[j] = result.status_var[j] == 3 ? 3 : 0;
    }
    for (int32_t i = 0; i < m; ++i) {
        result.dual_con.value[i] = 0.0;
        result.status_con[i] = result.status_con[i] == 3 ? 3 : 0;
    }
    for (int32_t k = 0; k < static_cast<int32_t>(held.size()); ++k) {
        const int32_t c = held[k].number;
        const int32_t side = held[k].lower ? 1 : 2;
        if (c < m) {
            result.dual_con.value[c] = sol[n + k];
            result.status_con[c] = side;
        } else {
            result.primal.value[c - m] = x[c - m];
            result.dual_var.value[c - m] = sol[n + k];
            result.status_var[c - m] = side;
        }
    }
    heldRowMultipliers(instance, -shift, result);
    heldColumnMultipliers(instance, -shift, result);
    std::vector<double> xv(result.primal.value.begin(), result.primal.value.begin() + n);
    exact_activities(xv, activity);
    for (int32_t i = 0; i < m; ++i) result.row_activity.value[i] = activity[i];
    result.primal.rebuildIndex();
    result.row_activity.rebuildIndex();
    result.dual_var.rebuildIndex();
    result.dual_con.rebuildIndex();
    return true;
}

}  // namespace

namespace {

// A multiplier of a held bound or row whose sign would let the objective fall
// when the constraint is released, beyond `tol`.
bool hasWrongSignedMultiplier(const QpResult& result, int32_t n, int32_t m, double tol) {
    for (int32_t j = 0; j < n; ++j) {
        const double z = result.dual_var.value[j];
        if ((result.status_var[j] == 1 && z < -tol) || (result.status_var[j] == 2 && z > tol)) return true;
    }
    for (int32_t i = 0; i < m; ++i) {
        const double y = result.dual_con.value[i];
        if ((result.status_con[i] == 1 && y < -tol) || (result.status_con[i] == 2 && y > tol)) return true;
    }
    return false;
}

// Walks the columns without curvature in the model's Hessian (Q less
// `shift` on its diagonal), handing each to `visit` (column, wrong, size)
// with the part of its reduced cost c_j - (A'y)_j the result gets wrong and
// the size of its terms: away from its bounds the reduced cost must vanish,
// at a bound it may only have the sign that bound allows. The walk stops
// when `visit` returns true.
template <typename Visit>
void walkFlatColumnReducedCosts(const QpInstance& instance, double shift, const QpResult& result, Visit&& visit) {
    const int32_t n = instance.num_var;
    const QpMatrixBase& Q = instance.Q.mat;
    const QpMatrixBase& A = instance.A.mat;
    std::vector<char> curved(n, 0);
    for (int32_t j = 0; j < n; ++j)
        for (int el = Q.start[j]; el < Q.start[j + 1]; ++el)
            if (modelEntry(Q, el, j, shift) != 0.0) curved[j] = curved[Q.index[el]] = 1;
    for (int32_t j = 0; j < n; ++j) {
        if (curved[j]) continue;
        double d = instance.c.value[j], size = std::fabs(d);
        for (int el = A.start[j]; el < A.start[j + 1]; ++el) {
            const double t = A.value[el] * result.dual_con.value[A.index[el]];
            d -= t;
            size += std::fabs(t);
        }
        const double x = result.primal.value[j];
        const double lo = instance.var_lo[j], up = instance.var_up[j];
        const bool at_lower = lo > -kInf && std::fabs(x - lo) <= 1e-7 * (1.0 + std::fabs(lo));
        const bool at_upper = up < kInf && std::fabs(x - up) <= 1e-7 * (1.0 + std::fabs(up));
        const double wrong = at_lower && at_upper ? 0.0 : at_lower ? -d : at_upper ? d : std::fabs(d);
        if (visit(j, wrong, size)) return;
    }
}

// The first column without curvature whose reduced cost the result does not
// meet within `tol` of its terms, or -1. The regularisation leaves such a
// column shift * x_j (a column of cost 0 in one held row, at x = 12.4, gave
// that row a multiplier of 6.2e-7), and the solve call does not claim an
// optimum that fails this.
int32_t flatColumnReducedCostFailure(const QpInstance& instance, double shift, const QpResult& result,
                                     double tol) {
    int32_t failure = -1;
    walkFlatColumnReducedCosts(instance, shift, result, [&](int32_t j, double wrong, double size) {
        if (wrong <= tol * (1.0 + size)) return false;
        failure = j;
        return true;
    });
    return failure;
}

// The largest relative excess wrong / (1 + size) over the columns without
// curvature (0 when every such column meets its reduced cost exactly).
double flatColumnReducedCostExcess(const QpInstance& instance, double shift, const QpResult& result) {
    double worst = 0.0;
    walkFlatColumnReducedCosts(instance, shift, result, [&](int32_t, double wrong, double size) {
        const double excess = std::max(0.0, wrong) / (1.0 + size);
        if (!(excess <= worst)) worst = std::isfinite(excess) ? excess : kInf;
        return false;
    });
    return worst;
}

// The miss of modelStationarityExcess (relative to the terms of each
// equation, summed without loss) that the rounding of those terms' products
// can leave: beyond it the miss is the regularisation's pull, not noise. A
// tolerance on top of it let through a column at its lower bound whose
// reduced cost was -1 among terms of 1e13 (an optimum near 1e12 answered
// 14% short).
constexpr double kStationarityRounding = 64 * std::numeric_limits<double>::epsilon();

// The largest relative miss of the model's own stationarity at the result:
// for every column, r_j = c_j + (Q x)_j - (A'y)_j under the model's Hessian
// (Q less `shift` on its diagonal), against the size of its terms. Off its
// bounds r_j must vanish; at a bound it is the column's multiplier and may
// only have the sign that bound allows. Curved columns are included: a
// rank-one Hessian leaves directions without curvature through columns that
// all carry some, and the regularisation's optimum on such a direction sits
// where the model's gradient is still 1.5 (in terms of 3e7), far from the
// model's optimum at its bounds of 2^40.
double modelStationarityExcess(const QpInstance& instance, double shift, const QpResult& result) {
    const int32_t n = instance.num_var;
    const QpMatrixBase& Q = instance.Q.mat;
    const QpMatrixBase& A = instance.A.mat;
    if (static_cast<int32_t>(result.dual_con.value.size()) < instance.num_con) return kInf;
    double worst = 0.0;
    for (int32_t j = 0; j < n; ++j) {
        HgDoubleDouble r;
        double size = std::fabs(instance.c.value[j]);
        r.addProduct(1.0, instance.c.value[j]);
        for (int el = Q.start[j]; el < Q.start[j + 1]; ++el) {
            const double t = modelEntry(Q, el, j, shift) * result.primal.value[Q.index[el]];
            r.addProduct(modelEntry(Q, el, j, shift), result.primal.value[Q.index[el]]);
            size += std::fabs(t);
        }
        for (int el = A.start[j]; el < A.start[j + 1]; ++el) {
            const double y = result.dual_con.value[A.index[el]];
            r.addProduct(-A.value[el], y);
            size += std::fabs(A.value[el] * y);
        }
        const double d = r.value();
        const double x = result.primal.value[j];
        const double lo = instance.var_lo[j], up = instance.var_up[j];
        const bool at_lower = lo > -kInf && std::fabs(x - lo) <= 1e-7 * (1.0 + std::fabs(lo));
        const bool at_upper = up < kInf && std::fabs(x - up) <= 1e-7 * (1.0 + std::fabs(up));
        const double wrong = at_lower && at_upper ? 0.0 : at_lower ? -d : at_upper ? d : std::fabs(d);
        const double excess = std::max(0.0, wrong) / (1.0 + size);
        if (!(excess <= worst)) worst = std::isfinite(excess) ? excess : kInf;
    }
    return worst;
}

// For a program without rows: every column without curvature in the
// model's Hessian (Q less `shift` on its diagonal) and with a cost is put at
// the finite bound its cost points to, held there (status 1 or 2) with the
// cost as its multiplier. A column whose bound in that direction is
// infinite is left as it is.
void holdFlatColumnsAtTheirBounds(const QpInstance& instance, double shift, QpResult& result) {
    const int32_t n = instance.num_var;
    const QpMatrixBase& Q = instance.Q.mat;
    std::vector<char> curved(n, 0);
    for (int32_t j = 0; j < n; ++j)
        for (int el = Q.start[j]; el < Q.start[j + 1]; ++el)
            if (modelEntry(Q, el, j, shift) != 0.0) curved[j] = curved[Q.index[el]] = 1;
    bool moved = false;
    for (int32_t j = 0; j < n; ++j) {
        const double c = instance.c.value[j];
        if (curved[j] || c == 0.0) continue;
        const double bound = c > 0 ? instance.var_lo[j] : instance.var_up[j];
        if (!std::isfinite(bound)) continue;
        result.primal.value[j] = bound;
        result.dual_var.value[j] = c;
        result.status_var[j] = c > 0 ? 1 : 2;
        moved = true;
    }
    if (!moved) return;
    result.primal.rebuildIndex();
    result.dual_var.rebuildIndex();
}

// Whether a ray of the model could descend from the optimum `result` at all.
// With x stationary, c + Q x = A'y + r, every ray d (Q d = 0, in the
// recession cone) has c'd = y'(A d) + r'd, and the parts of y and r that
// have the sign their constraint allows add nothing negative: a ray can
// only descend by what the result gets wrong (a reduced cost of the wrong
// sign or off its bounds, a row multiplier of the wrong sign or off its
// row's bounds), each within the dual tolerance, since the optimum passed
// it. Where those parts are all within the rounding of their terms, no ray
// descends by more than that rounding. False also when every variable is
// boxed (the cone is the origin).
bool resultAdmitsRay(const QpInstance& instance, double shift, const QpResult& result) {
    const int32_t n = instance.num_var;
    const int32_t m = instance.num_con;
    bool boxed = true;
    for (int32_t j = 0; j < n && boxed; ++j) boxed = instance.var_lo[j] > -kInf && instance.var_up[j] < kInf;
    if (boxed) return false;
    if (!(modelStationarityExcess(instance, shift, result) <= kStationarityRounding)) return true;
    for (int32_t i = 0; i < m; ++i) {
        const double y = result.dual_con.value[i];
        if (y == 0.0) continue;
        const double a = result.row_activity.value[i];
        const double lo = instance.con_lo[i], up = instance.con_up[i];
        const bool at_lower = lo > -kInf && std::fabs(a - lo) <= 1e-7 * (1.0 + std::fabs(lo));
        const bool at_upper = up < kInf && std::fabs(a - up) <= 1e-7 * (1.0 + std::fabs(up));
        if (at_lower && at_upper) continue;
        if ((at_lower && y < 0) || (at_upper && y > 0) || (!at_lower && !at_upper)) return true;
    }
    return false;
}

// Whether d is a ray of the model in exact arithmetic on its doubles: Q d = 0
// under the model's own Hessian values (`q_value`, in the order of Q's
// value array), d in the recession cone of the bounds and rows, c'd < 0.
bool isExactModelRay(const QpInstance& instance, const std::vector<double>& q_value, const std::vector<double>& d) {
    const int32_t n = instance.num_var;
    const int32_t m = instance.num_con;
    const QpMatrixBase& Q = instance.Q.mat;
    const QpMatrixBase& A = instance.A.mat;
    if (static_cast<int32_t>(d.size()) != n) return false;
    for (int32_t j = 0; j < n; ++j) {
        if (!std::isfinite(d[j])) return false;
        if ((d[j] < 0 && instance.var_lo[j] > -kInf) || (d[j] > 0 && instance.var_up[j] < kInf)) return false;
    }
    ExactSum sum;
    // Q is symmetric: column j holds row j.
    for (int32_t j = 0; j < n; ++j) {
        sum.clear();
        for (int el = Q.start[j]; el < Q.start[j + 1]; ++el) sum.addProduct(q_value[el], d[Q.index[el]]);
        if (sum.sign() != 0) return false;
    }
    std::vector<ExactSum> rows(m);
    for (int32_t j = 0; j < n; ++j) {
        if (d[j] == 0.0) continue;
        for (int el = A.start[j]; el < A.start[j + 1]; ++el) rows[A.index[el]].addProduct(A.value[el], d[j]);
    }
    for (int32_t i = 0; i < m; ++i) {
        const int s = rows[i].sign();
        if (s == 2 || (s < 0 && instance.con_lo[i] > -kInf) || (s > 0 && instance.con_up[i] < kInf)) return false;
    }
    sum.clear();
    for (int32_t j = 0; j < n; ++j) sum.addProduct(instance.c.value[j], d[j]);
    return sum.sign() == -1;
}


// The polish's flat direction is computed in doubles: within the curvature
// tolerance it may still curve the objective (a direction meeting L'd = 0 to
// 6e-10 of its terms, curving by 7.8e-19 per unit squared, against a gain of
// 0.98 per unit: a bounded maximisation, its optimum near |x| = 1.3e18, was
// answered unbounded). It proves a ray when it, or the ray of integers its
// ratios give, is one exactly on the model's own Hessian values (d then holds
// that ray), or when each entry of Q d, summed exactly, lies within
// kPolishRayRounding of its terms: the rounding of a solve in doubles, not
// the miss of a direction that no exact ray lies near (the true rays of the
// fuzz's models, whose entries such as 2e-9 are no doubles, meet that).
constexpr double kPolishRayRounding = 1e-11;
bool polishRayHolds(const QpInstance& instance, const std::vector<double>& q_value, std::vector<double>& d) {
    if (isExactModelRay(instance, q_value, d)) return true;
    std::vector<double> whole;
    if (integerRay(d, whole) && isExactModelRay(instance, q_value, whole)) {
        d = std::move(whole);
        return true;
    }
    const int32_t n = instance.num_var;
    const QpMatrixBase& Q = instance.Q.mat;
    if (static_cast<int32_t>(d.size()) != n) return false;
    ExactSum sum;
    for (int32_t j = 0; j < n; ++j) {
        sum.clear();
        double terms = 0.0;
        for (int el = Q.start[j]; el < Q.start[j + 1]; ++el) {
            sum.addProduct(q_value[el], d[Q.index[el]]);
            terms += std::fabs(q_value[el] * d[Q.index[el]]);
        }
        if (!sum.exact() || !(std::fabs(sum.value()) <= kPolishRayRounding * terms)) return false;
    }
    return true;
}

}  // namespace

void QpSolver::refineWithoutRegularisation(const QpInstance& instance, const QpSettings& settings,
                                           Statistics& statistics, HgTimer& timer, QpResult& result) {
    // A KKT point of the model within the multiplier tolerance can still be
    // far from its optimum: a multiplier of -1e-8 on the lower bound of a
    // column without curvature, whose release is blocked only 1e4 further
    // on, leaves 1e-4 of the objective. The regularisation hides such a
    // move (its curvature outweighs the descent one unit out), so the
    // working set is resumed on the model's own Hessian with a tighter
    // multiplier tolerance, and the answer kept only when it is an optimum
    // of the model with a lower objective.
    // The same resumption serves a column without curvature whose reduced
    // cost the regularisation leaves beyond the multiplier tolerance (the
    // tolerance of the solve call's claim): priced on the model's Hessian,
    // the working set's multipliers meet it, or the iteration goes on to a
    // point that does; that answer is kept when it meets it and its
    // objective is not higher.
    const int32_t n = instance.num_var;
    const int32_t m = instance.num_con;
    const double shift = settings.hessian_regularization_value;
    const double tight = 1e-3 * settings.multiplier_tolerance;
    const bool wrong_sign = hasWrongSignedMultiplier(result, n, m, tight);
    const bool flat_cost = flatColumnReducedCostFailure(instance, shift, result, settings.multiplier_tolerance) >= 0 ||
                           !(modelStationarityExcess(instance, shift, result) <=
                             kStationarityRounding);
    if (!wrong_sign && !flat_cost) return;
    QpInstance model(instance);
    QpMatrixBase& Q = model.Q.mat;
    for (int32_t j = 0; j < n; ++j)
        for (int el = Q.start[j]; el < Q.start[j + 1]; ++el)
            if (Q.index[el] == j) Q.value[el] -= settings.hessian_regularization_value;
    QpStartPoint start;
    start.primal.assign(result.primal);
    start.row_activity.assign(result.row_activity);
    for (int32_t k = 0; k < m + n; ++k) {
        const int32_t s = k < m ? result.status_con[k] : result.status_var[k - m];
        if (s == 1 || s == 2) {
            start.active.push_back(k);
            start.active_status.push_back(s);
        } else if (s == 3) {
            start.nonactive.push_back(k);
        }
    }
    if (static_cast<int32_t>(start.active.size() + start.nonactive.size()) != n) return;
    QpSettings tightened(settings);
    tightened.multiplier_tolerance = wrong_sign ? tight : settings.multiplier_tolerance;
    tightened.hessian_regularization = false;
    // The model's Hessian may be singular where the run ended: a budget of
    // passes, so that a resumption that cannot settle ends at the limit.
    const int64_t budget = static_cast<int64_t>(statistics.num_iterations) + 4 * static_cast<int64_t>(n + m) + 100;
    if (budget < tightened.iteration_limit) tightened.iteration_limit = static_cast<int32_t>(budget);
    QpResult refined(n, m);
    QpModelStatus status = QpModelStatus::kUndetermined;
    const bool had_point = result_has_point_;
    solveFromStart(model, tightened, start, statistics, status, refined, timer);
    // Resumes from another start, taken only when it meets every row, with a
    // fresh budget of passes beyond those spent so far.
    auto resumeWhereRowsHold = [&](QpStartPoint& from) {
        from.primal.rebuildIndex();
        exactActivities(model, from.primal, from.row_activity);
        for (int32_t i = 0; i < m; ++i) {
            const double r = from.row_activity.value[i];
            if (!(r >= instance.con_lo[i] && r <= instance.con_up[i])) return;
        }
        const int64_t again = static_cast<int64_t>(statistics.num_iterations) + 4 * static_cast<int64_t>(n + m) + 100;
        tightened.iteration_limit = static_cast<int32_t>(std::min<int64_t>(again, settings.iteration_limit));
        refined = QpResult(n, m);
        status = QpModelStatus::kUndetermined;
        solveFromStart(model, tightened, from, statistics, status, refined, timer);
    };
    if (status != QpModelStatus::kOptimal && flat_cost) {
        // The regularisation holds a column without curvature that is free
        // in the working set near |d| / shift, d its reduced cost (4.13e7
        // for a cost of -4.13, its bound at 3e11): on the model's own
        // Hessian that column leaves the null space singular and the
        // resumption cannot start. Each such column whose reduced cost
        // points to a finite bound starts at that bound instead, held there,
        // when the rows stay met; the rest of the working set stays as it
        // was, and the model's iteration releases what it must.
        std::vector<char> curved(n, 0);
        for (int32_t j = 0; j < n; ++j)
            for (int el = Q.start[j]; el < Q.start[j + 1]; ++el)
                if (Q.value[el] != 0.0) curved[j] = curved[Q.index[el]] = 1;
        QpStartPoint moved;
        moved.primal.assign(result.primal);
        moved.row_activity = QpWorkVector(m);
        bool any = false;
        for (size_t k = 0; k < start.active.size(); ++k) {
            moved.active.push_back(start.active[k]);
            moved.active_status.push_back(start.active_status[k]);
        }
        const QpMatrixBase& A = instance.A.mat;
        for (const int32_t k : start.nonactive) {
            const int32_t j = k - m;
            double d = 0.0;
            if (j >= 0 && !curved[j]) {
                d = instance.c.value[j];
                for (int el = A.start[j]; el < A.start[j + 1]; ++el) d -= A.value[el] * result.dual_con.value[A.index[el]];
            }
            const double bound = d < 0 ? instance.var_up[j] : d > 0 ? instance.var_lo[j] : kInf;
            if (j < 0 || !(std::fabs(d) > settings.multiplier_tolerance) || !std::isfinite(bound)) {
                moved.nonactive.push_back(k);
                continue;
            }
            moved.active.push_back(k);
            moved.active_status.push_back(d < 0 ? 2 : 1);
            moved.primal.value[j] = bound;
            any = true;
        }
        if (any) resumeWhereRowsHold(moved);
    }
    if (status != QpModelStatus::kOptimal) {
        // The working set of the regularised optimum may leave a null space
        // on which the model's Hessian is singular (columns without
        // curvature, free within bounds of 1e12, that the regularisation held
        // near |c| / shift = 1e7), and the resumption cannot form its reduced
        // Hessian. Every column with a finite bound then starts at the one
        // nearer to the point, the free ones stay where they are, and the
        // model's iteration releases the bounds one by one (a step without
        // curvature runs to the opposite bound). The column bounds alone are
        // a working set; the start is taken only when it meets every row
        // (without rows, or with rows that such a vertex leaves inside).
        QpStartPoint vertex;
        vertex.primal.assign(result.primal);
        vertex.row_activity = QpWorkVector(m);
        for (int32_t j = 0; j < n; ++j) {
            const double lo = instance.var_lo[j], up = instance.var_up[j], v = result.primal.value[j];
            if (lo == -kInf && up == kInf) {
                vertex.nonactive.push_back(m + j);
                continue;
            }
            const bool lower = up == kInf || (lo > -kInf && std::fabs(v - lo) <= std::fabs(up - v));
            vertex.active.push_back(m + j);
            vertex.active_status.push_back(lower ? 1 : 2);
            vertex.primal.value[j] = lower ? lo : up;
        }
        resumeWhereRowsHold(vertex);
    }
    result_has_point_ = had_point;
    if (status != QpModelStatus::kOptimal) return;
    const QpResult resumed = refined;
    const bool polished = polishOnWorkingSet(model, settings, 0.0, refined);
    if (!polished && !flat_cost) return;
    if (polished) {
        // The polish may leave the resumed iteration's optimum for a worse
        // point: far out along a direction whose curvature is below the
        // rank test of its held system (columns without curvature coupled
        // to curved ones through a row with entries of 1e5), it takes that
        // direction for a flat one and follows it back to the bound the
        // iteration released (an optimum at |x| of 2e7 was undone and the
        // answer's objective was 10% off). The resumed answer is then kept,
        // with the activities of its point.
        const double resumed_value = model.objectiveValue(resumed.primal);
        const double polished_value = model.objectiveValue(refined.primal);
        if (resumed_value < polished_value - 1e-9 * std::max(1.0, std::fabs(polished_value)) &&
            flatColumnReducedCostFailure(model, 0.0, resumed, settings.multiplier_tolerance) < 0) {
            refined = resumed;
            std::vector<HeldConstraint> held;
            for (int32_t i = 0; i < m; ++i)
                if (refined.status_con[i] == 1 || refined.status_con[i] == 2)
                    held.push_back({i, refined.status_con[i] == 1});
            for (int32_t j = 0; j < n; ++j)
                if (refined.status_var[j] == 1 || refined.status_var[j] == 2)
                    held.push_back({m + j, refined.status_var[j] == 1});
            std::vector<double> x(refined.primal.value.begin(), refined.primal.value.begin() + n);
            holdRowsOnTheGrid(model, settings, 0.0, held, refined.dual_con.value, x);
            for (int32_t j = 0; j < n; ++j) refined.primal.value[j] = x[j];
            refined.primal.rebuildIndex();
            exactActivities(model, refined.primal, refined.row_activity);
            heldRowMultipliers(model, 0.0, refined);
            heldColumnMultipliers(model, 0.0, refined);
        }
    }
    if (flatColumnReducedCostFailure(model, 0.0, refined, settings.multiplier_tolerance) >= 0) {
        // Far out the resumed optimum's multipliers carry the rounding of
        // terms near 1e13 (an optimum at |x| of 1.6e12 behind rows with
        // entries of 1e5): a flat column is left a reduced cost of 0.7 in
        // terms of 2.5e5, beyond the tolerance, while the regularised point
        // it replaces leaves that column the shift's 9.5e4 (its point 40%
        // of the objective short). The resumed answer is kept when it cuts
        // the flat columns' largest relative excess a thousandfold; the
        // caller's check still sees what remains of it.
        if (!flat_cost || !(flatColumnReducedCostExcess(model, 0.0, refined) <=
                            1e-3 * flatColumnReducedCostExcess(instance, shift, result)))
            return;
    }
    const double before = model.objectiveValue(result.primal);
    const double after = model.objectiveValue(refined.primal);
    const double margin = 1e-9 * std::max(1.0, std::fabs(before));
    if (flat_cost ? !(after <= before + margin) : !(after < before - margin)) return;
    result = refined;
}

bool QpSolver::regularisationMayHideRay(const QpInstance& instance, const QpSettings& settings,
                                        const QpWorkVector& x, double shift) {
    // At an optimum of the regularised program, c + (Q + shift I) x = A'y + z
    // with multipliers of the right sign: for the model's own Hessian the
    // point is stationary up to shift * x. Where every |shift * x_j| stays
    // within the multiplier tolerance, the point and its multipliers are an
    // optimum of the model within the dual tolerance, and no ray can descend
    // by more than that tolerance. Otherwise the regularisation may be what
    // holds the point, against a ray however flat (a ray whose slope was
    // small against |c|_max was let through and the unbounded model answered
    // optimal), and the recession LP decides.
    const int32_t n = instance.num_var;
    double x_max = 0.0;
    for (int32_t j = 0; j < n; ++j) x_max = std::max(x_max, std::fabs(x.value[j]));
    return shift * x_max > settings.multiplier_tolerance;
}

namespace {
// The curved columns (a nonzero entry in the model's Hessian, Q less `shift`
// on its diagonal) on which the direction d has an entry within `noise` of
// its largest one but not 0, when Q d does not vanish to the rounding of its
// terms (each entry summed exactly, against 64 eps of the sum of its terms'
// magnitudes); empty otherwise. A ray whose curved entries cancel in Q d to
// that rounding (a row's entry of 2.5e7 that needs 4e-15 on a curved column,
// its share of L'd taken up by the others) is no such case.
void curvedNoiseColumns(const QpInstance& instance, double shift, const std::vector<double>& d, double noise,
                        std::vector<int32_t>& out) {
    out.clear();
    const int32_t n = instance.num_var;
    const QpMatrixBase& Q = instance.Q.mat;
    double d_max = 0.0;
    for (int32_t j = 0; j < n; ++j) d_max = std::max(d_max, std::fabs(d[j]));
    ExactSum sum;
    bool vanishes = true;
    // Q is symmetric: column j holds row j.
    for (int32_t j = 0; j < n; ++j) {
        sum.clear();
        bool curved = false;
        double terms = 0.0;
        for (int el = Q.start[j]; el < Q.start[j + 1]; ++el) {
            const double v = modelEntry(Q, el, j, shift);
            if (v == 0.0) continue;
            curved = true;
            sum.addProduct(v, d[Q.index[el]]);
            terms += std::fabs(v * d[Q.index[el]]);
        }
        if (!sum.exact() || !(std::fabs(sum.value()) <= 64 * std::numeric_limits<double>::epsilon() * terms))
            vanishes = false;
        if (curved && d[j] != 0.0 && std::fabs(d[j]) <= noise * d_max) out.push_back(j);
    }
    if (vanishes) out.clear();
}

// Whether every row with a finite side in the direction of its movement along
// d moves by no more than 1e-9 of its own terms, summed exactly: it holds d
// by cancellation, not by the smallness of the entries that move it. The
// recession LP's ray (-1/7, -5.7e-19, 0, -1, 0, 0.00335, 0) moved a narrow
// range row -3 x1 + 2 x6 by 1.7e-18 per unit (all of its terms, far below
// the LP's tolerance) for an equation's entry -1e10 on x1 to cancel
// 5e-9 (x0 + x3), and a bounded QP (its optimum -5.85e17) was answered
// unbounded.
bool rowsHoldByCancellation(const QpInstance& instance, const std::vector<double>& d) {
    constexpr double kRowShare = 1e-9;
    const int32_t n = instance.num_var;
    const int32_t m = instance.num_con;
    const QpMatrixBase& A = instance.A.mat;
    std::vector<ExactSum> rows(m);
    std::vector<double> terms(m, 0.0);
    for (int32_t j = 0; j < n; ++j) {
        if (d[j] == 0.0) continue;
        for (int el = A.start[j]; el < A.start[j + 1]; ++el) {
            rows[A.index[el]].addProduct(A.value[el], d[j]);
            terms[A.index[el]] += std::fabs(A.value[el] * d[j]);
        }
    }
    for (int32_t i = 0; i < m; ++i) {
        const double moved = rows[i].value();
        const double allowed = kRowShare * terms[i];
        if (instance.con_lo[i] > -kInf && moved < -allowed) return false;
        if (instance.con_up[i] < kInf && moved > allowed) return false;
    }
    return true;
}

// Largest number of curved columns whose share of Q d is solved for densely.
constexpr int32_t kCurvatureRepairLimit = 400;

// Moves the curved columns that the recession cone leaves free (not both
// bounds finite) and that are not in `noisy` so that Q d vanishes: the
// square system Q_SS delta = -(Q d)_S over them (Q less `shift` on its
// diagonal, (Q d) summed exactly), solved by elimination with complete
// pivoting. False when there are none, too many, or the system is empty.
bool repairCurvature(const QpInstance& instance, double shift, const std::vector<int32_t>& noisy,
                     std::vector<double>& d) {
    const int32_t n = instance.num_var;
    const QpMatrixBase& Q = instance.Q.mat;
    std::vector<int32_t> place(n, -1), members;
    std::vector<char> is_noisy(n, 0);
    for (int32_t j : noisy) is_noisy[j] = 1;
    for (int32_t j = 0; j < n; ++j) {
        if (is_noisy[j] || (instance.var_lo[j] > -kInf && instance.var_up[j] < kInf)) continue;
        bool curved = false;
        for (int el = Q.start[j]; el < Q.start[j + 1] && !curved; ++el) curved = modelEntry(Q, el, j, shift) != 0.0;
        if (!curved) continue;
        place[j] = static_cast<int32_t>(members.size());
        members.push_back(j);
    }
    const int32_t size = static_cast<int32_t>(members.size());
    if (size == 0 || size > kCurvatureRepairLimit) return false;
    std::vector<double> matrix(static_cast<size_t>(size) * size, 0.0), rhs(size, 0.0);
    ExactSum sum;
    // Q is symmetric: column j holds row j.
    for (int32_t a = 0; a < size; ++a) {
        const int32_t j = members[a];
        sum.clear();
        for (int el = Q.start[j]; el < Q.start[j + 1]; ++el) {
            const double v = modelEntry(Q, el, j, shift);
            const int32_t i = Q.index[el];
            sum.addProduct(v, d[i]);
            if (place[i] >= 0) matrix[static_cast<size_t>(a) * size + place[i]] = v;
        }
        if (!sum.exact()) return false;
        rhs[a] = -sum.value();
    }
    DenseCompleteLu lu(matrix, size);
    if (!lu.factor(1e-12)) return false;
    std::vector<double> delta, scratch;
    lu.solve(rhs, delta, scratch);
    for (int32_t a = 0; a < size; ++a) {
        if (!std::isfinite(delta[a])) return false;
        d[members[a]] += delta[a];
    }
    return true;
}
}  // namespace

bool QpSolver::findRecessionRay(const QpInstance& instance, const QpSettings& settings, double shift,
                                Statistics& statistics, HgTimer& timer, std::vector<double>& ray, bool amplify) {
    // The LP   min c'd  s.t.  Qd = 0, (Ad)_i >= 0 where con_lo_i is finite,
    // (Ad)_i <= 0 where con_up_i is finite, d_j >= 0 where var_lo_j is
    // finite, d_j <= 0 where var_up_j is finite, -1 <= d <= 1,
    // is feasible (d = 0) and bounded; a negative optimum is a ray. The rows
    // Qd = 0 are the model's own Hessian rows (the shift taken off the
    // diagonal), each scaled to unit largest entry so that the LP's
    // feasibility tolerance is relative to the row. The answer is then
    // checked on the model's data with the iteration's own ray test.
    if (!phase1_) return false;
    const int32_t n = instance.num_var;
    const int32_t m = instance.num_con;
    const QpMatrixBase& Q = instance.Q.mat;
    const QpMatrixBase& A = instance.A.mat;
    // Kept rows of A (a row without finite bounds restricts nothing) and of Q.
    std::vector<int32_t> a_row(m, -1), q_row(n, -1);
    std::vector<double> q_scale(n, 0.0);
    int32_t num_row = 0;
    for (int32_t i = 0; i < m; ++i)
        if (instance.con_lo[i] > -kInf || instance.con_up[i] < kInf) a_row[i] = num_row++;
    // Q is symmetric: column j holds row j.
    for (int32_t j = 0; j < n; ++j)
        for (int el = Q.start[j]; el < Q.start[j + 1]; ++el)
            q_scale[j] = std::max(q_scale[j], std::fabs(modelEntry(Q, el, j, shift)));
    double q_max = 0.0;
    for (int32_t j = 0; j < n; ++j) {
        q_max = std::max(q_max, q_scale[j]);
        if (q_scale[j] > 0) q_row[j] = num_row++;
    }
    HgLp lp;
    lp.num_col_ = n;
    lp.num_row_ = num_row;
    lp.col_cost_.assign(instance.c.value.begin(), instance.c.value.begin() + n);
    if (amplify) {
        double c_max = 0.0;
        for (int32_t j = 0; j < n; ++j) c_max = std::max(c_max, std::fabs(lp.col_cost_[j]));
        if (!(c_max > 0) || !std::isfinite(c_max)) return false;
        // A power of two, so that the scaled costs are the model's exactly.
        const double tol = settings.multiplier_tolerance > 0 ? settings.multiplier_tolerance : 1e-7;
        const double scale = std::ldexp(1.0, std::ilogb(1.0 / (tol * c_max)));
        for (double& v : lp.col_cost_) v *= scale;
    }
    lp.col_lower_.resize(n);
    lp.col_upper_.resize(n);
    for (int32_t j = 0; j < n; ++j) {
        lp.col_lower_[j] = instance.var_lo[j] > -kInf ? 0.0 : -1.0;
        lp.col_upper_[j] = instance.var_up[j] < kInf ? 0.0 : 1.0;
    }
    lp.row_lower_.assign(num_row, 0.0);
    lp.row_upper_.assign(num_row, 0.0);
    for (int32_t i = 0; i < m; ++i) {
        if (a_row[i] < 0) continue;
        if (instance.con_lo[i] == -kInf) lp.row_lower_[a_row[i]] = -kInf;
        if (instance.con_up[i] == kInf) lp.row_upper_[a_row[i]] = kInf;
    }
    lp.a_matrix_.format_ = MatrixFormat::kColwise;
    lp.a_matrix_.num_col_ = n;
    lp.a_matrix_.num_row_ = num_row;
    lp.a_matrix_.start_.assign(1, 0);
    for (int32_t j = 0; j < n; ++j) {
        for (int el = A.start[j]; el < A.start[j + 1]; ++el) {
            if (a_row[A.index[el]] < 0 || A.value[el] == 0.0) continue;
            lp.a_matrix_.index_.push_back(a_row[A.index[el]]);
            lp.a_matrix_.value_.push_back(A.value[el]);
        }
        for (int el = Q.start[j]; el < Q.start[j + 1]; ++el) {
            const int32_t i = Q.index[el];
            const double v = modelEntry(Q, el, j, shift);
            if (v == 0.0 || q_row[i] < 0) continue;
            lp.a_matrix_.index_.push_back(q_row[i]);
            lp.a_matrix_.value_.push_back(v / q_scale[i]);
        }
        lp.a_matrix_.start_.push_back(static_cast<int>(lp.a_matrix_.index_.size()));
    }
    // The LP meets its rows within its feasibility tolerance, and it uses
    // that room: entries of 1e-9 on curved columns that gain a little
    // (a column of cost 5 at -1e-9 drawing, through a row with the entry
    // 1e5, another of cost 0.97 to -5e-5) leave Q d off zero, and the true
    // ray e_0 beside them was not seen. When the answer fails the check, the
    // LP is solved once more with every column whose entry lies within that
    // tolerance of 0 fixed at 0, and that answer is checked in turn.
    // The LP also lets an entry pass its bound by its tolerance, and through
    // a row entry of 1e5 a column whose direction must not rise (its upper
    // bound finite) at 2e-10 met a row that the true ray meets through a
    // free column (4.8e-5 there): that LP's answer was no ray, the true one
    // was not seen, and the unbounded model ended as a solve error. So the
    // first answer's entries on the wrong side of 0 are fixed at 0 and the
    // LP solved again; the entries within the noise follow as the last try.
    constexpr double kLpNoise = 1e-7;
    std::vector<double> first;
    const std::vector<double> col_lower = lp.col_lower_, col_upper = lp.col_upper_;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const double time_limit = std::max(0.001, settings.time_limit - timer.read(0));
        QpPhase1Outcome outcome = phase1_(lp, nullptr, time_limit);
        statistics.phase1_iterations += outcome.simplex_iteration_count;
        if (outcome.run_status == HgStatus::kError || outcome.model_status != HgModelStatus::kOptimal ||
            static_cast<int32_t>(outcome.solution.col_value.size()) != n)
            return false;
        ray.assign(outcome.solution.col_value.begin(), outcome.solution.col_value.end());
        if (attempt == 0) first = ray;
        if (isModelRay(instance, settings, shift, ray, true)) {
            // An answer that curves the model through entries within the
            // LP's noise may owe its descent to them: the LP's ray
            // (0, -1, 0, 0, -2e-9, 1, 0) met a row (-1e-8 x1 + 5 x4 <= -0.25)
            // only through x4 = -2e-9 on a curved column, and the bounded QP
            // (its optimum -2.9e51 near |x| = 5.9e51) was answered unbounded.
            // Such entries are fixed at 0 and the LP solved once more; its
            // answer must pass without them.
            std::vector<int32_t> noisy;
            curvedNoiseColumns(instance, shift, ray, kLpNoise, noisy);
            const bool rows_cancel = rowsHoldByCancellation(instance, ray);
            if (noisy.empty() && rows_cancel) return true;
            // The curvature those entries bring may be taken up by the other
            // curved columns that the cone leaves free: the LP's ray
            // (0, 1, 0, -1, 6.7e-19) of an unbounded QP needs x4 = 6.7e-19
            // for an equation's entry 3e9, and x0 = -1.7e-16 (below the LP's
            // noise) keeps L'd = 0.
            std::vector<double> repaired = ray;
            if (repairCurvature(instance, shift, noisy, repaired) &&
                isModelRay(instance, settings, shift, repaired, true)) {
                std::vector<int32_t> left;
                curvedNoiseColumns(instance, shift, repaired, kLpNoise, left);
                if (left.empty() && rowsHoldByCancellation(instance, repaired)) {
                    ray = std::move(repaired);
                    return true;
                }
            }
            if (!rows_cancel) {
                // A row moved towards its side by entries within the LP's
                // noise: those entries are fixed at 0 as well.
                double d_max = 0.0;
                for (double v : ray) d_max = std::max(d_max, std::fabs(v));
                for (int32_t j = 0; j < n; ++j)
                    if (ray[j] != 0.0 && std::fabs(ray[j]) <= kLpNoise * d_max) noisy.push_back(j);
                if (noisy.empty()) return false;
            }
            for (int32_t j : noisy) lp.col_lower_[j] = lp.col_upper_[j] = 0.0;
            outcome = phase1_(lp, nullptr, std::max(0.001, settings.time_limit - timer.read(0)));
            statistics.phase1_iterations += outcome.simplex_iteration_count;
            if (outcome.run_status == HgStatus::kError || outcome.model_status != HgModelStatus::kOptimal ||
                static_cast<int32_t>(outcome.solution.col_value.size()) != n)
                return false;
            ray.assign(outcome.solution.col_value.begin(), outcome.solution.col_value.end());
            if (!isModelRay(instance, settings, shift, ray, true)) return false;
            curvedNoiseColumns(instance, shift, ray, kLpNoise, noisy);
            return noisy.empty() && rowsHoldByCancellation(instance, ray);
        }
        double d_max = 0.0;
        for (double v : first) d_max = std::max(d_max, std::fabs(v));
        if (!(d_max > 0) || !std::isfinite(d_max)) return false;
        int32_t fixed = 0;
        lp.col_lower_ = col_lower;
        lp.col_upper_ = col_upper;
        if (attempt == 0) {
            for (int32_t j = 0; j < n; ++j) {
                const bool wrong_side = (first[j] < 0.0 && col_lower[j] == 0.0) || (first[j] > 0.0 && col_upper[j] == 0.0);
                if (!wrong_side || (col_lower[j] == 0.0 && col_upper[j] == 0.0)) continue;
                lp.col_lower_[j] = lp.col_upper_[j] = 0.0;
                ++fixed;
            }
            if (fixed > 0) continue;
            ++attempt;  // nothing on the wrong side: the noise next
        }
        if (attempt == 2) break;
        for (int32_t j = 0; j < n; ++j) {
            if (std::fabs(first[j]) > kLpNoise * d_max || (col_lower[j] == 0.0 && col_upper[j] == 0.0)) continue;
            lp.col_lower_[j] = lp.col_upper_[j] = 0.0;
            ++fixed;
        }
        if (fixed == 0) return false;
    }
    return false;
}

bool integerRay(const std::vector<double>& d, std::vector<double>& out) {
    const int n = static_cast<int>(d.size());
    int k = -1;
    for (int j = 0; j < n; ++j)
        if (k < 0 || std::fabs(d[j]) > std::fabs(d[k])) k = j;
    if (k < 0 || d[k] == 0 || !std::isfinite(d[k])) return false;
    constexpr long long kMaxDenominator = 1LL << 32;
    std::vector<long long> num(n, 0), den(n, 1);
    __int128 common = 1;
    for (int j = 0; j < n; ++j) {
        const double r = d[j] / d[k];
        if (r == 0) continue;
        if (!std::isfinite(r)) return false;
        long long h0 = 0, h1 = 1, k0 = 1, k1 = 0;
        double x = r;
        for (int step = 0; step < 64; ++step) {
            const double a = std::floor(x);
            if (std::fabs(a) > 9e15) return false;
            const long long ai = static_cast<long long>(a);
            const __int128 h2 = static_cast<__int128>(ai) * h1 + h0;
            const __int128 k2 = static_cast<__int128>(ai) * k1 + k0;
            if (k2 > kMaxDenominator || h2 > kMaxDenominator * 2 || h2 < -kMaxDenominator * 2) break;
            h0 = h1;
            h1 = static_cast<long long>(h2);
            k0 = k1;
            k1 = static_cast<long long>(k2);
            if (std::fabs(r - static_cast<double>(h1) / static_cast<double>(k1)) <= 0x1p-50 * std::fabs(r)) break;
            const double frac = x - a;
            if (frac == 0) break;
            x = 1 / frac;
        }
        if (k1 <= 0 || std::fabs(r - static_cast<double>(h1) / static_cast<double>(k1)) > 0x1p-50 * std::fabs(r))
            return false;
        num[j] = h1;
        den[j] = k1;
        __int128 a = common, b = k1;
        while (b != 0) {
            const __int128 t = a % b;
            a = b;
            b = t;
        }
        common = common / a * k1;
        if (common > (static_cast<__int128>(1) << 52)) return false;
    }
    out.assign(n, 0.0);
    const double sign = d[k] > 0 ? 1.0 : -1.0;
    for (int j = 0; j < n; ++j) {
        const __int128 v = static_cast<__int128>(num[j]) * (common / den[j]);
        if (v >= (static_cast<__int128>(1) << 53) || v <= -(static_cast<__int128>(1) << 53)) return false;
        out[j] = sign * static_cast<double>(static_cast<long long>(v));
    }
    return true;
}

bool isModelRay(const QpInstance& instance, const QpSettings& settings, double shift, std::vector<double>& d,
                bool lp_rounding) {
    const int32_t n = instance.num_var;
    const int32_t m = instance.num_con;
    const QpMatrixBase& Q = instance.Q.mat;
    const QpMatrixBase& A = instance.A.mat;
    if (static_cast<int32_t>(d.size()) != n) return false;
    double q_max = 0.0;
    for (int32_t j = 0; j < n; ++j)
        for (int el = Q.start[j]; el < Q.start[j + 1]; ++el)
            q_max = std::max(q_max, std::fabs(modelEntry(Q, el, j, shift)));
    // d held exactly in the recession cone of the bounds.
    double norm2 = 0.0, slope = 0.0, d_max = 0.0;
    for (int32_t j = 0; j < n; ++j) {
        double v = d[j];
        if (!std::isfinite(v)) return false;
        if (instance.var_lo[j] > -kInf) v = std::max(v, 0.0);
        if (instance.var_up[j] < kInf) v = std::min(v, 0.0);
        d[j] = v;
        norm2 += v * v;
        slope += instance.c.value[j] * v;
        d_max = std::max(d_max, std::fabs(v));
    }
    if (!(norm2 > 0)) return false;
    // The iteration's ray test: descent beyond the multiplier tolerance and
    // model curvature within the curvature tolerance, both relative to |d|.
    // A ray whose largest entries sit on a column of no cost that carries a
    // row through an entry of 1e-3 against entries of 1e5 on the columns
    // that descend (d = (.., 1e-8, .., -1) with slope -2e-8) falls by less
    // than the tolerance per unit of |d|, however exact it is: the model was
    // unbounded and the answer unknown. Such a flat ray is taken only when it
    // descends beyond the rounding of its own terms and meets every row and
    // every entry of Q d to the rounding of its terms (no allowance for an
    // LP's tolerance): exact cancellation, not a small residual.
    double slope_terms = 0.0;
    for (int32_t j = 0; j < n; ++j) slope_terms += std::fabs(instance.c.value[j] * d[j]);
    const bool steep = -slope > settings.multiplier_tolerance * std::sqrt(norm2);
    constexpr double kFlatRayRounding = 1e-12;
    if (!steep && !(-slope > 1e-6 * slope_terms)) return false;
    const ModelProduct q = modelProduct(Q, n, shift, d);
    if (!(q.curvature <= settings.curvature_tolerance * norm2)) return false;
    if (!(q.residual <= settings.curvature_tolerance * std::max(1.0, q_max) * d_max)) return false;
    // Qd must vanish by cancellation, each entry against its own terms, not
    // only be small against |Q|_max: an LP answer within its tolerance of a
    // bound, clipped onto it, left (Qd)_0 = 1e-5 from terms of 1e-5 beside
    // an entry 16384 of Q, and a bounded QP (optimum near 1e10) was answered
    // unbounded. For an LP's answer, entries whose terms are all below
    // 1e-12 |Q|_max |d|_max count as zero (the LP's rounding on curved
    // columns). A direction computed in double arithmetic (the polish's) has
    // no such rounding and gets no such allowance: one with a part of 1e-8
    // on a curved column (terms 6e-9, entry of Q d 7e-11) was taken for a
    // ray, while the model's optimum lies far out (near 1e17) but exists.
    {
        std::vector<double> qd, terms;
        modelHessianTimes(Q, d, n, shift, qd, terms);
        const double floor = lp_rounding && steep ? 1e-12 * q_max * d_max : 0.0;
        const double relative = steep ? settings.curvature_tolerance : kFlatRayRounding;
        for (int32_t i = 0; i < n; ++i)
            if (std::fabs(qd[i]) > std::max(relative * terms[i], floor)) return false;
    }
    // Every row must let d pass: no activity change against a finite row bound.
    std::vector<double> ad(m, 0.0), a_scale(m, 0.0), a_terms(m, 0.0);
    for (int32_t j = 0; j < n; ++j) {
        if (d[j] == 0.0) continue;
        for (int el = A.start[j]; el < A.start[j + 1]; ++el) {
            ad[A.index[el]] += A.value[el] * d[j];
            a_scale[A.index[el]] = std::max(a_scale[A.index[el]], std::fabs(A.value[el]));
            a_terms[A.index[el]] += std::fabs(A.value[el] * d[j]);
        }
    }
    for (int32_t i = 0; i < m; ++i) {
        const double tol = steep ? 1e-9 * a_scale[i] * d_max : kFlatRayRounding * a_terms[i];
        if (instance.con_lo[i] > -kInf && ad[i] < -tol) return false;
        if (instance.con_up[i] < kInf && ad[i] > tol) return false;
    }
    return true;
}

namespace {
// Adds a value to every stored diagonal entry of a square matrix for its
// lifetime: the entries it changed take their saved values back when it ends.
class HessianRegularisation {
public:
    HessianRegularisation(QpMatrixBase& Q, int32_t n, double value) : Q_(Q) {
        for (int32_t j = 0; j < n; ++j)
            for (int el = Q.start[j]; el < Q.start[j + 1]; ++el)
                if (Q.index[el] == j) {
                    saved_.push_back({el, Q.value[el]});
                    Q.value[el] += value;
                }
    }
    ~HessianRegularisation() {
        for (const Entry& e : saved_) Q_.value[e.position] = e.value;
    }
    // The model's own Hessian values, in the order of Q's value array.
    std::vector<double> modelValues() const {
        std::vector<double> values = Q_.value;
        for (const Entry& e : saved_) values[e.position] = e.value;
        return values;
    }
    HessianRegularisation(const HessianRegularisation&) = delete;
    HessianRegularisation& operator=(const HessianRegularisation&) = delete;

private:
    struct Entry {
        int position;  // into Q's value array
        double value;  // the caller's value
    };
    QpMatrixBase& Q_;
    std::vector<Entry> saved_;  // one per stored diagonal entry
};

// Gives the statuses of an optimum a working set of num_var members when the
// held constraints (statuses 1 and 2) are independent but, with the members
// marked nonactive (3), are not num_var in all (the polish of the working
// set adds and releases constraints): the nonactive members become the
// bounds of the variables outside a set of pivot columns of the held
// normals, so that held and nonactive normals together are nonsingular.
// Statuses that already count num_var members, or dependent held normals,
// are left as they are.
void completeWorkingSet(const QpInstance& instance, QpResult& result) {
    const int32_t n = instance.num_var;
    const int32_t m = instance.num_con;
    int32_t members = 0;
    std::vector<int32_t> held_rows, held_cols;
    for (int32_t i = 0; i < m; ++i) {
        const int32_t s = result.status_con[i];
        members += s != 0;
        if (s == 1 || s == 2) held_rows.push_back(i);
    }
    for (int32_t j = 0; j < n; ++j) {
        const int32_t s = result.status_var[j];
        members += s != 0;
        if (s == 1 || s == 2) held_cols.push_back(j);
    }
    const int32_t k = static_cast<int32_t>(held_rows.size() + held_cols.size());
    if (members == n || k > n || n > kPolishLimit) return;
    // The held rows as dense rows; each held bound pivots on its own column
    // (eliminating it from the rows), then the rows by complete pivoting over
    // the other columns.
    const int32_t w = static_cast<int32_t>(held_rows.size());
    std::vector<double> W(static_cast<size_t>(w) * n, 0.0);
    std::vector<int32_t> row_pos(m, -1);
    for (int32_t r = 0; r < w; ++r) row_pos[held_rows[r]] = r;
    const QpMatrixBase& A = instance.A.mat;
    for (int32_t j = 0; j < n; ++j)
        for (int el = A.start[j]; el < A.start[j + 1]; ++el)
            if (row_pos[A.index[el]] >= 0) W[static_cast<size_t>(row_pos[A.index[el]]) * n + j] = A.value[el];
    std::vector<char> pivot_col(n, 0), pivot_row(w, 0);
    for (const int32_t j : held_cols) {
        pivot_col[j] = 1;
        for (int32_t r = 0; r < w; ++r) W[static_cast<size_t>(r) * n + j] = 0.0;
    }
    for (int32_t r = 0; r < w; ++r) {
        // each row, on the columns no bound holds, to unit largest entry: the
        // pivot test is relative to its row
        double r_max = 0.0;
        for (int32_t c = 0; c < n; ++c) r_max = std::max(r_max, std::fabs(W[static_cast<size_t>(r) * n + c]));
        if (!(r_max > 0) || !std::isfinite(r_max)) return;
        for (int32_t c = 0; c < n; ++c) W[static_cast<size_t>(r) * n + c] /= r_max;
    }
    for (int32_t step = 0; step < w; ++step) {
        int32_t pr = -1, pc = -1;
        double best = 0.0;
        for (int32_t r = 0; r < w; ++r) {
            if (pivot_row[r]) continue;
            for (int32_t c = 0; c < n; ++c)
                if (!pivot_col[c] && std::fabs(W[static_cast<size_t>(r) * n + c]) > best)
                    best = std::fabs(W[static_cast<size_t>(r) * n + c]), pr = r, pc = c;
        }
        if (!(best > 1e-9)) return;  // dependent held normals: no working set
        pivot_row[pr] = pivot_col[pc] = 1;
        for (int32_t r = 0; r < w; ++r) {
            if (pivot_row[r]) continue;
            const double f = W[static_cast<size_t>(r) * n + pc] / W[static_cast<size_t>(pr) * n + pc];
            if (f == 0.0) continue;
            for (int32_t c = 0; c < n; ++c) W[static_cast<size_t>(r) * n + c] -= f * W[static_cast<size_t>(pr) * n + c];
        }
    }
    for (int32_t i = 0; i < m; ++i)
        if (result.status_con[i] == 3) result.status_con[i] = 0;
    for (int32_t j = 0; j < n; ++j)
        if (result.status_var[j] != 1 && result.status_var[j] != 2) result.status_var[j] = pivot_col[j] ? 0 : 3;
}
}  // namespace

int32_t QpSolver::solve(QpInstance& instance, QpSettings& settings, Statistics& statistics,
                        HgModelStatus& model_status, HgBasis& basis, HgSolution& solution, HgTimer& timer) {
    QpModelStatus status = QpModelStatus::kUndetermined;
    QpResult result(instance.num_var, instance.num_con);
    // The solve works on the regularised Hessian; the caller's instance gets
    // its own diagonal back, bit for bit, on every way out, so that a second
    // solve (or a warm start) of the same instance sees the model as given.
    const HessianRegularisation regularised(instance.Q.mat, instance.num_var, settings.hessian_regularization_value);
    QpStartPoint start;
    start.primal = QpWorkVector(instance.num_var);
    start.row_activity = QpWorkVector(instance.num_con);
    result_has_point_ = false;
    undecided_at_point_ = false;
    warm_started_ = false;
    bool iterated = false;  // the active-set iteration (not the bounded start) gave the result
    if (instance.num_con == 0 && instance.num_var <= 15000) {
        computeBoundedStart(instance, settings, status, start);
        if (status == QpModelStatus::kOptimal) {
            result.primal.assign(start.primal);
            result_has_point_ = true;
            // The regularised minimiser is no stationary point of the model
            // where a column without curvature has a cost: it stands at
            // -c_j / regularisation (inside its bounds up to 5e6), where the
            // model's optimum lies at a bound or beyond every bound (a
            // column of cost -7e-8 and bounds [0, 1e3] stood at 0.7, and the
            // optimum, at 1e3, lay 7e-5 lower). Without rows such a column
            // meets no other: its optimum is the bound its cost points to,
            // with the cost as its multiplier; where that bound is infinite,
            // the ray test below decides.
            holdFlatColumnsAtTheirBounds(instance, settings.hessian_regularization_value, result);
        }
        if (status == QpModelStatus::kUndetermined) {
            solveFromStart(instance, settings, start, statistics, status, result, timer);
            iterated = true;
        }
    } else {
        if (!hessianLooksConvex(instance, kConvexityTestLimit)) {
            qpLog(settings, HgLogType::kError, "QP solver: the Hessian is not positive semidefinite\n");
            status = QpModelStatus::kError;
        } else {
            computeStartingPoint(instance, settings, statistics, status, start, basis, solution, timer);
            if (status == QpModelStatus::kNotset) {
                solveFromStart(instance, settings, start, statistics, status, result, timer);
                iterated = true;
            }
        }
    }
    const bool iteration_ray = iterated && status == QpModelStatus::kUnbounded;
    if (iterated && status == QpModelStatus::kUndetermined && result_has_point_) {
        // The iteration stopped on a step it could not take: a pivot of the
        // reduced Hessian below zero by more than the rounding of its
        // elimination (far out, the null space of rows with entries of 1e5
        // carries errors of 1e-11 of entries near 3e8, against the
        // regularisation's curvature 1e-7), or a basis change without a
        // pivot. Its point is feasible; an unbounded model is then told by
        // the recession LP, and any other ends undetermined with a warning.
        std::vector<double> ray;
        QpResult polished = result;
        if (findRecessionRay(instance, settings, settings.hessian_regularization_value, statistics, timer, ray)) {
            status = QpModelStatus::kUnbounded;
        } else if (polishOnWorkingSet(instance, settings, settings.hessian_regularization_value, polished)) {
            // The dense active-set method on the model's own Hessian, from
            // the iteration's last point and working set, reached a KKT
            // point of the model (an optimum at |x| of 6e7 behind rows with
            // entries of 1e5 and 1e-3, where the iteration had stopped):
            // the answer goes on as an optimum of the iteration would.
            result = polished;
            status = QpModelStatus::kOptimal;
        } else {
            qpLog(settings, HgLogType::kWarning,
                  "QP solver: the active-set iteration stopped on a step that rounding made impossible\n");
            // A convex program (the dense test ran and passed) whose iteration
            // stopped at a point with no ray behind it and no optimum reached
            // from it is undecided, not failed: far out (an optimum near
            // |x| of 1.75e17, which the doubles miss by 17.7) the steps of the
            // iteration cannot be taken in doubles at all. The run ends with
            // model status unknown and the point, without multipliers; a start
            // from the caller's basis ends as before (a solve error), so that
            // the caller may solve again without it.
            bool tested = false;
            if (!warm_started_ && hessianLooksConvex(instance, kConvexityTestLimit, &tested) && tested) {
                qpLog(settings, HgLogType::kWarning,
                      "QP solver: the iteration's last point is neither proved optimal nor on a ray: model status "
                      "is unknown\n");
                undecided_at_point_ = true;
                exactActivities(instance, result.primal, result.row_activity);
            }
        }
    }
    if (iteration_ray && phase1_) {
        // The iteration calls a direction a ray when its curvature is below
        // the curvature tolerance and no constraint stops it within its
        // pivot tolerances; a direction of curvature 1e-15 relative to |Q|
        // passes that test, while the model's optimum lies far out along it
        // (near |x| of 1e14: a bounded QP was answered unbounded). The
        // claim stands only when the recession LP finds a ray that the
        // model's own data confirm; otherwise the run ends undetermined
        // (without the private LP solver there is no such test).
        std::vector<double> ray;
        if (!findRecessionRay(instance, settings, settings.hessian_regularization_value, statistics, timer, ray)) {
            qpLog(settings, HgLogType::kWarning,
                  "QP solver: the active-set iteration found a ray that the recession LP does not confirm\n");
            status = QpModelStatus::kUndetermined;
        }
    }
    if (status == QpModelStatus::kOptimal && result_has_point_) {
        // The regularisation curves every direction, so an optimum of the
        // regularised program is finite even when the model is unbounded
        // along a ray that the iteration never tried. Trigger: the point is
        // far enough out (regularisationMayHideRay) that the regularisation
        // could balance a ray's descent; ordinary answers skip the test.
        // Then one LP decides whether a ray exists.
        const double shift = settings.hessian_regularization_value *
                             (iterated && settings.hessian_regularization ? 2.0 : 1.0);
        std::vector<double> ray;
        if (iterated && polishOnWorkingSet(instance, settings, settings.hessian_regularization_value, result, &ray)) {
            // A KKT point of the model itself: an optimum, no ray.
            refineWithoutRegularisation(instance, settings, statistics, timer, result);
        } else if ((!ray.empty() &&
                    isModelRay(instance, settings, settings.hessian_regularization_value, ray, false) &&
                    polishRayHolds(instance, regularised.modelValues(), ray)) ||
                   (regularisationMayHideRay(instance, settings, result.primal, shift) &&
                    findRecessionRay(instance, settings, settings.hessian_regularization_value, statistics, timer,
                                     ray))) {
            // The polish's flat direction is tried first: the recession LP's
            // answer holds its rows only within the LP's tolerance, and
            // through entries of 1e5 that is no ray (a column whose bound the
            // answer crossed by 2.5e-10, clipped onto it, left a row falling
            // by 2.5e-5), while the unbounded model was answered optimal.
            // The point stays (it is feasible); as for a ray found by the
            // iteration, there are no multipliers and no working set.
            status = QpModelStatus::kUnbounded;
            result.dual_var.clear();
            result.dual_con.clear();
            std::fill(result.status_var.begin(), result.status_var.end(), 0);
            std::fill(result.status_con.begin(), result.status_con.end(), 0);
        } else if (iterated) {
            // The iteration's activities are updated step by step and drift
            // from A x by the rounding of every step (far out, by more than
            // the primal tolerance): the optimum reports those of its point,
            // moved onto the grid of the doubles that meets its rows.
            // A column without curvature left a reduced cost by the
            // regularisation: the working set is resumed on the model's
            // Hessian (where the polish is out of reach or failed), and
            // an answer taken from it keeps the model's multipliers.
            double diagonal_change = shift - settings.hessian_regularization_value;
            if (flatColumnReducedCostFailure(instance, settings.hessian_regularization_value, result,
                                             settings.multiplier_tolerance) >= 0 ||
                !(modelStationarityExcess(instance, settings.hessian_regularization_value, result) <=
                  kStationarityRounding)) {
                const std::vector<double> primal_before = result.primal.value, dual_before = result.dual_con.value;
                refineWithoutRegularisation(instance, settings, statistics, timer, result);
                if (result.primal.value != primal_before || result.dual_con.value != dual_before)
                    diagonal_change = -settings.hessian_regularization_value;
            }
            std::vector<HeldConstraint> held;
            for (int32_t i = 0; i < instance.num_con; ++i)
                if (result.status_con[i] == 1 || result.status_con[i] == 2) held.push_back({i, result.status_con[i] == 1});
            for (int32_t j = 0; j < instance.num_var; ++j)
                if (result.status_var[j] == 1 || result.status_var[j] == 2)
                    held.push_back({instance.num_con + j, result.status_var[j] == 1});
            std::vector<double> x(result.primal.value.begin(), result.primal.value.begin() + instance.num_var);
            holdRowsOnTheGrid(instance, settings, settings.hessian_regularization_value, held, result.dual_con.value,
                              x);
            for (int32_t j = 0; j < instance.num_var; ++j) result.primal.value[j] = x[j];
            result.primal.rebuildIndex();
            exactActivities(instance, result.primal, result.row_activity);
            heldRowMultipliers(instance, diagonal_change, result);
            heldColumnMultipliers(instance, diagonal_change, result);
        }
    }
    if (status == QpModelStatus::kOptimal && result_has_point_ &&
        resultAdmitsRay(instance, settings.hessian_regularization_value, result)) {
        // The optimum holds within the dual tolerance, and along a ray of
        // the model that descends by less than the tolerance per unit (a
        // column of cost -7e-8 in no row and without curvature) every point
        // is such an optimum, while the program is unbounded. The recession
        // LP, its costs scaled up past its own dual tolerance, finds such a
        // ray; it is taken only when the model's data confirm it.
        std::vector<double> ray;
        // The LP's answer passes the model's ray test within the rounding
        // of its terms; here it must hold exactly, on the model's own
        // Hessian values: a direction of curvature 1e-28 relative to the
        // Hessian (the optimum far out, near 9e27) passed that test.
        if (findRecessionRay(instance, settings, settings.hessian_regularization_value, statistics, timer, ray,
                             true) &&
            isExactModelRay(instance, regularised.modelValues(), ray)) {
            status = QpModelStatus::kUnbounded;
            result.dual_var.clear();
            result.dual_con.clear();
            std::fill(result.status_var.begin(), result.status_var.end(), 0);
            std::fill(result.status_con.begin(), result.status_con.end(), 0);
        }
    }
    if (iterated && status == QpModelStatus::kOptimal && result_has_point_) completeWorkingSet(instance, result);
    return transferResult(instance, settings, status, result, model_status, basis, solution);
}

void QpSolver::computeBoundedStart(QpInstance& instance, QpSettings& settings, QpModelStatus& status,
                                   QpStartPoint& start) {
    const int32_t n = instance.num_var;
    const QpMatrixBase& Q = instance.Q.mat;
    std::vector<double> L(static_cast<size_t>(n) * n, 0.0);  // L[k * n + r] = L(k, r), r <= k
    // Row k of L starts at first[k], the top stored row of column k; the
    // entries from there to the diagonal (fill-in included) are all computed.
    std::vector<int32_t> first(n);
    for (int32_t k = 0; k < n; ++k) {
        double* rk = &L[static_cast<size_t>(k) * n];
        first[k] = k;
        for (int el = Q.start[k]; el < Q.start[k + 1]; ++el) {
            const int32_t r = Q.index[el];
            if (r > k) continue;
            rk[r] += Q.value[el];
            first[k] = std::min(first[k], r);
        }
        for (int32_t r = first[k]; r < k; ++r) {
            const double* rr = &L[static_cast<size_t>(r) * n];
            double sum = rk[r];
            for (int32_t i = std::max(first[k], first[r]); i < r; ++i) sum -= rk[i] * rr[i];
            rk[r] = sum / rr[r];
        }
        double sum = rk[k];
        for (int32_t i = first[k]; i < k; ++i) sum -= rk[i] * rk[i];
        if (!(sum > 0) || !std::isfinite(sum)) {
            qpLog(settings, HgLogType::kError,
                "QP solver: Hessian factor pivot %g of column %d is not positive: the Hessian is not "
                "positive definite\n",
                sum, k);
            status = QpModelStatus::kError;
            return;
        }
        rk[k] = std::sqrt(sum);
    }
    const QpWorkVector minus_c = -instance.c;
    std::vector<double> y(n, 0.0), x(n, 0.0);
    // out := (L L')^-1 rhs, through w (rhs and out may be one vector, w not).
    auto choleskySolve = [&](const double* rhs, std::vector<double>& w, std::vector<double>& out) {
        for (int32_t k = 0; k < n; ++k) {
            double sum = rhs[k];
            const double* rk = &L[static_cast<size_t>(k) * n];
            for (int32_t j = 0; j < k; ++j) sum -= rk[j] * w[j];
            w[k] = sum / rk[k];
        }
        for (int32_t k = n - 1; k >= 0; --k) {
            double sum = w[k];
            for (int32_t j = k + 1; j < n; ++j) sum -= L[static_cast<size_t>(j) * n + k] * out[j];
            out[k] = sum / L[static_cast<size_t>(k) * n + k];
        }
    };
    choleskySolve(minus_c.value.data(), y, x);
    // x minimises the regularised objective. When c has a part in (or near)
    // the null space of Q, the regularisation, not the model, keeps x finite.
    // That alone proves nothing, since a finite bound may stop the ray: the
    // program is unbounded only when the ray, with its components that run
    // into finite bounds removed, still descends with zero model curvature.
    // One more solve, d := (Q + eps I)^-1 x, scales every eigen-component of
    // x by 1 / (lambda + eps), so the null-space part dominates d even when c
    // has only a small part there.
    std::vector<double>& d = y;
    choleskySolve(x.data(), d, d);
    if (unboundedRay(instance, settings, d)) {
        status = QpModelStatus::kUnbounded;
        return;
    }
    // Components beyond T are runaway values of a ray that a bound stops:
    // those variables start at a bound (or 0) and the iteration goes on.
    const double T = 0.5 / settings.hessian_regularization_value;
    bool beyond = false;
    for (int32_t k = 0; k < n && !beyond; ++k) beyond = !(std::fabs(x[k]) <= T);
    const int32_t m = instance.num_con;
    for (int32_t k = 0; k < n; ++k) {
        double xk = x[k];
        const double lo = instance.var_lo[k];
        const double up = instance.var_up[k];
        if (!(std::fabs(xk) <= T)) {
            // Start a runaway variable at a finite bound, or at 0 when free.
            if (xk > T) {
                xk = up < kInf ? up : lo > -kInf ? lo : 0.0;
            } else {
                xk = lo > -kInf ? lo : up < kInf ? up : 0.0;
            }
            if (lo > -kInf || up < kInf) {
                start.active.push_back(m + k);
                start.active_status.push_back(xk == lo ? 1 : 2);
            } else {
                start.nonactive.push_back(m + k);
            }
            start.primal.value[k] = xk;
            continue;
        }
        if (xk <= lo) {
            xk = lo;
            start.active.push_back(m + k);
            start.active_status.push_back(1);
        } else if (xk >= up) {
            xk = up;
            start.active.push_back(m + k);
            start.active_status.push_back(2);
        } else {
            start.nonactive.push_back(m + k);
        }
        // The computed value is kept: small values are dropped only from a
        // start handed to the iteration (below), never from a reported point.
        start.primal.value[k] = xk;
    }
    start.primal.rebuildIndex();
    if (start.active.empty() && !beyond) {
        status = QpModelStatus::kOptimal;
        return;
    }
    // Sparse start for the iteration: values up to 1e-4 of variables whose
    // bounds contain 0 become 0 (the start stays feasible).
    for (int32_t k = 0; k < n; ++k) {
        const double v = start.primal.value[k];
        if (std::fabs(v) <= 1e-4 && instance.var_lo[k] <= 0 && instance.var_up[k] >= 0) start.primal.value[k] = 0;
    }
    start.primal.rebuildIndex();
}

QpSolver::StartInfeasibilities QpSolver::countStartInfeasibilities(const QpInstance& instance, double tol,
                                                                   const std::vector<double>& col_value,
                                                                   const std::vector<double>& row_value) {
    StartInfeasibilities count;
    auto violation = [](double v, double lo, double up, double t) {
        if (v < lo - t) return lo - v;
        if (v > up + t) return v - up;
        return 0.0;
    };
    for (int32_t j = 0; j < instance.num_var; ++j)
        if (j >= static_cast<int32_t>(col_value.size()) ||
            violation(col_value[j], instance.var_lo[j], instance.var_up[j], tol) > tol ||
            std::isnan(col_value[j]))
            ++count.num_col;
    for (int32_t i = 0; i < instance.num_con; ++i)
        if (i >= static_cast<int32_t>(row_value.size()) ||
            violation(row_value[i], instance.con_lo[i], instance.con_up[i], tol) > tol || std::isnan(row_value[i]))
            ++count.num_row;
    return count;
}

bool QpSolver::workingSetFromBasis(const QpInstance& instance, const HgBasis& basis, QpStartPoint& start) {
    const int32_t n = instance.num_var;
    const int32_t m = instance.num_con;
    start.active.clear();
    start.active_status.clear();
    start.nonactive.clear();
    for (int32_t i = 0; i < m; ++i) {
        switch (basis.row_status[i]) {
            case HgBasisStatus::kLower:
                start.active.push_back(i);
                start.active_status.push_back(1);
                break;
            case HgBasisStatus::kUpper:
                start.active.push_back(i);
                start.active_status.push_back(2);
                break;
            case HgBasisStatus::kBasic:
                break;
            default:
                start.nonactive.push_back(i);
                break;
        }
    }
    for (int32_t j = 0; j < n; ++j) {
        const bool free_var = instance.var_lo[j] == -kInf && instance.var_up[j] == kInf;
        switch (basis.col_status[j]) {
            case HgBasisStatus::kLower:
            case HgBasisStatus::kUpper:
                if (free_var) {
                    start.nonactive.push_back(m + j);
                } else {
                    start.active.push_back(m + j);
                    start.active_status.push_back(basis.col_status[j] == HgBasisStatus::kLower ? 1 : 2);
                }
                break;
            case HgBasisStatus::kBasic:
                break;
            default:
                start.nonactive.push_back(m + j);
                break;
        }
    }
    return static_cast<int32_t>(start.active.size() + start.nonactive.size()) == n;
}

void QpSolver::computeStartingPoint(QpInstance& instance, QpSettings& settings, Statistics& statistics,
                                    QpModelStatus& status, QpStartPoint& start, const HgBasis& basis,
                                    const HgSolution& solution, HgTimer& timer) {
    const int32_t n = instance.num_var;
    const int32_t m = instance.num_con;
    const double tol = settings.multiplier_tolerance;
    HgBasis use_basis;
    HgSolution use_solution;
    double theta = 0.0;
    bool warm = false;
    if (solution.value_valid && basis.valid && static_cast<int32_t>(basis.col_status.size()) == n &&
        static_cast<int32_t>(basis.row_status.size()) == m) {
        const StartInfeasibilities inf =
            countStartInfeasibilities(instance, tol, solution.col_value, solution.row_value);
        warm = inf.num_col == 0 && inf.num_row == 0;
        if (warm) {
            // A kept basis starts the iteration only as a working set of this
            // program: num_var members, each active one held at its bound by
            // the kept point. Anything else (the statuses of an unbounded
            // program's last iterate, a basis that a change of the model left
            // behind) would stop the iteration or start it off its point.
            std::string why;
            if (!workingSetFromBasis(instance, basis, start)) {
                why = hgFormatString("its statuses give %d working-set members for %d variables",
                                     static_cast<int>(start.active.size() + start.nonactive.size()), n);
            } else {
                for (size_t k = 0; k < start.active.size() && why.empty(); ++k) {
                    const int32_t c = start.active[k];
                    const bool lower = start.active_status[k] == 1;
                    const double bound = c < m ? (lower ? instance.con_lo[c] : instance.con_up[c])
                                               : (lower ? instance.var_lo[c - m] : instance.var_up[c - m]);
                    const double value = c < m ? solution.row_value[c] : solution.col_value[c - m];
                    if (!(std::fabs(value - bound) <= tol))
                        why = hgFormatString("%s %d is held at its %s bound %g but has the value %.17g",
                                             c < m ? "row" : "column", c < m ? c : c - m,
                                             lower ? "lower" : "upper", bound, value);
                }
            }
            if (!why.empty()) {
                qpLog(settings, HgLogType::kInfo,
                      "QP solver: the kept basis is no working set of the QP (%s): starting from the phase-1 LP\n",
                      why.c_str());
                warm = false;
            }
        }
    }
    if (warm) {
        use_basis = basis;
        use_solution = solution;
        status = QpModelStatus::kNotset;
        warm_started_ = true;
    } else {
        if (!phase1_) {
            status = QpModelStatus::kError;
            return;
        }
        HgLp lp;
        lp.num_col_ = n;
        lp.num_row_ = m;
        lp.col_cost_.assign(n, 0.0);
        lp.col_lower_ = instance.var_lo;
        lp.col_upper_ = instance.var_up;
        lp.row_lower_ = instance.con_lo;
        lp.row_upper_ = instance.con_up;
        lp.a_matrix_.format_ = MatrixFormat::kColwise;
        lp.a_matrix_.num_col_ = n;
        lp.a_matrix_.num_row_ = m;
        lp.a_matrix_.start_ = instance.A.mat.start;
        lp.a_matrix_.index_ = instance.A.mat.index;
        lp.a_matrix_.value_ = instance.A.mat.value;
        if (settings.phase1_bound_free_variables) {
            for (int32_t j = 0; j < n; ++j) {
                if (lp.col_lower_[j] == -kInf && lp.col_upper_[j] == kInf) {
                    lp.col_lower_[j] = -100000;
                    lp.col_upper_[j] = 100000;
                }
            }
        }
        HgBasis free_basic;
        const HgBasis* start_basis = nullptr;
        if (settings.phase1_free_variables_basic) {
            free_basic.clear();
            free_basic.row_status.assign(m, HgBasisStatus::kNonbasic);
            free_basic.col_status.resize(n);
            for (int32_t j = 0; j < n; ++j)
                free_basic.col_status[j] = instance.var_lo[j] == -kInf && instance.var_up[j] == kInf
                                               ? HgBasisStatus::kBasic
                                               : HgBasisStatus::kNonbasic;
            start_basis = &free_basic;
        }
        const double time_limit = std::max(0.001, settings.time_limit - timer.read(0));
        QpPhase1Outcome outcome = phase1_(lp, start_basis, time_limit);
        if (outcome.run_status == HgStatus::kError) {
            status = QpModelStatus::kError;
            return;
        }
        switch (outcome.model_status) {
            case HgModelStatus::kOptimal:
                status = QpModelStatus::kNotset;
                break;
            case HgModelStatus::kInfeasible:
                status = QpModelStatus::kInfeasible;
                break;
            case HgModelStatus::kTimeLimit:
                status = QpModelStatus::kTimeLimit;
                break;
            case HgModelStatus::kInterrupt:
                status = QpModelStatus::kInterrupt;
                break;
            default:
                status = QpModelStatus::kError;
                break;
        }
        statistics.phase1_iterations = outcome.simplex_iteration_count;
        if (status != QpModelStatus::kNotset) return;
        use_basis = std::move(outcome.basis);
        use_solution = std::move(outcome.solution);
        theta = 1e-4;
        if (static_cast<int32_t>(use_basis.col_status.size()) != n ||
            static_cast<int32_t>(use_basis.row_status.size()) != m ||
            static_cast<int32_t>(use_solution.col_value.size()) != n ||
            static_cast<int32_t>(use_solution.row_value.size()) != m) {
            status = QpModelStatus::kError;
            return;
        }
    }
    auto fill = [&](double threshold) {
        start.primal.clear();
        start.row_activity.clear();
        for (int32_t j = 0; j < n; ++j)
            if (std::fabs(use_solution.col_value[j]) > threshold) start.primal.value[j] = use_solution.col_value[j];
        for (int32_t i = 0; i < m; ++i)
            if (std::fabs(use_solution.row_value[i]) > threshold)
                start.row_activity.value[i] = use_solution.row_value[i];
        start.primal.rebuildIndex();
        start.row_activity.rebuildIndex();
    };
    fill(theta);
    if (theta > 0) {
        // Dropping small values must not make the start infeasible: when it
        // would, the phase-1 point is kept as it is.
        QpWorkVector activity(m);
        instance.A.mat.multiply(start.primal, activity);
        const StartInfeasibilities inf = countStartInfeasibilities(
            instance, 1e-9, std::vector<double>(start.primal.value.begin(), start.primal.value.begin() + n),
            std::vector<double>(activity.value.begin(), activity.value.begin() + m));
        if (inf.num_col || inf.num_row) fill(0.0);
    }
    if (!workingSetFromBasis(instance, use_basis, start)) status = QpModelStatus::kError;
}

void QpSolver::solveFromStart(QpInstance& instance, QpSettings& settings, const QpStartPoint& start,
                              Statistics& statistics, QpModelStatus& status, QpResult& result, HgTimer& timer) {
    QpRuntime runtime(instance, settings, statistics);
    {
        QpBasis basis(runtime, start.active, start.active_status, start.nonactive);
        QpActiveSetSolver iteration(runtime);
        iteration.solve(start.primal, basis, timer);
    }
    status = runtime.status;
    // A point or multiplier that is not finite (a reduced Hessian that is not
    // positive definite lets NaN through) is never reported as a result.
    bool finite = true;
    for (int32_t j = 0; j < instance.num_var && finite; ++j)
        finite = std::isfinite(runtime.primal.value[j]) && std::isfinite(runtime.dual_var.value[j]);
    for (int32_t i = 0; i < instance.num_con && finite; ++i)
        finite = std::isfinite(runtime.row_activity.value[i]) && std::isfinite(runtime.dual_con.value[i]);
    if (!finite) status = QpModelStatus::kError;
    result.primal.assign(runtime.primal);
    result.row_activity.assign(runtime.row_activity);
    result.dual_var.assign(runtime.dual_var);
    result.dual_con.assign(runtime.dual_con);
    result.status_var = runtime.status_var;
    result.status_con = runtime.status_con;
    result_has_point_ = true;
}

int32_t QpSolver::transferResult(QpInstance& instance, QpSettings& settings, QpModelStatus& status,
                                 const QpResult& result, HgModelStatus& model_status, HgBasis& basis,
                                 HgSolution& solution) {
    notifyQpHandlers(settings.model_status_log, status);
    int32_t code = 2;
    switch (status) {
        case QpModelStatus::kOptimal:
            model_status = HgModelStatus::kOptimal;
            code = 0;
            break;
        case QpModelStatus::kUnbounded:
            model_status = HgModelStatus::kUnbounded;
            code = 0;
            break;
        case QpModelStatus::kInfeasible:
            model_status = HgModelStatus::kInfeasible;
            code = 0;
            break;
        case QpModelStatus::kIterationLimit:
            model_status = HgModelStatus::kIterationLimit;
            code = 1;
            break;
        case QpModelStatus::kTimeLimit:
            model_status = HgModelStatus::kTimeLimit;
            code = 1;
            break;
        case QpModelStatus::kInterrupt:
            model_status = HgModelStatus::kInterrupt;
            code = 1;
            break;
        case QpModelStatus::kUndetermined:
            if (undecided_at_point_ && result_has_point_) {
                model_status = HgModelStatus::kUnknown;
                code = 1;
                break;
            }
            model_status = HgModelStatus::kSolveError;
            code = 2;
            break;
        case QpModelStatus::kLargeNullspace:
        case QpModelStatus::kError:
            model_status = HgModelStatus::kSolveError;
            code = 2;
            break;
        default:
            model_status = HgModelStatus::kNotset;
            code = 2;
            break;
    }
    if (code == 2) return code;
    const int32_t n = instance.num_var;
    const int32_t m = instance.num_con;
    if (!result_has_point_) {
        // No point was computed (infeasible or limited phase-1 LP, or the
        // bounded start proved unboundedness): nothing valid to report.
        solution.value_valid = false;
        solution.dual_valid = false;
        basis.invalidate();
        return code;
    }
    solution.col_value.assign(result.primal.value.begin(), result.primal.value.begin() + n);
    solution.row_value.assign(result.row_activity.value.begin(), result.row_activity.value.begin() + m);
    solution.col_dual.resize(n);
    solution.row_dual.resize(m);
    for (int32_t j = 0; j < n; ++j) solution.col_dual[j] = instance.sense * result.dual_var.value[j];
    for (int32_t i = 0; i < m; ++i) solution.row_dual[i] = instance.sense * result.dual_con.value[i];
    solution.value_valid = true;
    // An undecided end has no multipliers (the iteration leaves them 0) and
    // no working set: neither is reported.
    solution.dual_valid = !undecided_at_point_;
    auto toStatus = [](int32_t s) {
        switch (s) {
            case 1:
                return HgBasisStatus::kLower;
            case 2:
                return HgBasisStatus::kUpper;
            case 3:
                return HgBasisStatus::kNonbasic;
            default:
                return HgBasisStatus::kBasic;
        }
    };
    basis.col_status.resize(n);
    basis.row_status.resize(m);
    for (int32_t j = 0; j < n; ++j) basis.col_status[j] = toStatus(result.status_var[j]);
    for (int32_t i = 0; i < m; ++i) basis.row_status[i] = toStatus(result.status_con[i]);
    // A working set of num_var constraints leaves exactly num_con of them
    // out, and those are the basic statuses: the statuses then form a basis
    // of the LP (nonsingular with the working set). The endings without
    // one (an unbounded program's last iterate, the bounded start) leave
    // every status basic; they are reported, but not as a valid basis.
    int32_t num_basic = 0;
    for (const HgBasisStatus s : basis.col_status) num_basic += s == HgBasisStatus::kBasic;
    for (const HgBasisStatus s : basis.row_status) num_basic += s == HgBasisStatus::kBasic;
    if (num_basic == m && !undecided_at_point_) {
        basis.valid = true;
        basis.alien = false;
        basis.usable = true;
    } else {
        basis.invalidate();
    }
    return code;
}
