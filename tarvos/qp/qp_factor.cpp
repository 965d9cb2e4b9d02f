#include "tarvos/qp/qp_factor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

QpReducedHessianFactor::QpReducedHessianFactor(QpRuntime& rt, QpBasis& b, int32_t initial_capacity)
    : runtime(rt), basis(b), capacity(initial_capacity),
      L(static_cast<size_t>(initial_capacity) * initial_capacity, 0.0), column_(rt.instance.num_var),
      moved_column_(static_cast<size_t>(std::max(initial_capacity, 0)), 0.0) {}

void QpReducedHessianFactor::resize(int32_t new_capacity) {
    std::vector<double> fresh(static_cast<size_t>(new_capacity) * new_capacity, 0.0);
    const int32_t keep = std::min(capacity, new_capacity);
    for (int32_t c = 0; c < keep; ++c)
        for (int32_t r = 0; r < keep; ++r)
            fresh[static_cast<size_t>(c) * new_capacity + r] = L[static_cast<size_t>(c) * capacity + r];
    L.swap(fresh);
    capacity = new_capacity;
    moved_column_.assign(static_cast<size_t>(new_capacity), 0.0);
}

void QpReducedHessianFactor::recompute() {
    const int32_t n = basis.numNonactive();
    const int32_t num_var = runtime.instance.num_var;
    num_shrinks = 0;
    not_positive_definite = false;
    std::vector<double> M(static_cast<size_t>(n) * n, 0.0);
    resize(n);
    // Z'Q column by column (column i of Q, FTRAN, nonactive positions).
    QpMatrixBase ztq;
    ztq.num_row = n;
    ztq.num_col = num_var;
    ztq.start.assign(1, 0);
    const QpMatrixBase& Q = runtime.instance.Q.mat;
    for (int32_t i = 0; i < num_var; ++i) {
        Q.extractColumn(i, column_);
        basis.ftran(column_, basis.reduced_work, false, -1);
        for (int32_t a = 0; a < n; ++a) {
            const double v = basis.reduced_work.value[basis.position_of[basis.nonactive_list[a]]];
            if (v != 0.0) {
                ztq.index.push_back(a);
                ztq.value.push_back(v);
            }
        }
        ztq.start.push_back(static_cast<int>(ztq.index.size()));
    }
    QpMatrixBase qz;
    transposeQpMatrix(ztq, qz);
    for (int32_t a = 0; a < n; ++a) {
        qz.extractColumn(a, column_);
        basis.ftran(column_, basis.reduced_work, false, -1);
        for (int32_t b = 0; b < n; ++b) {
            const double v = basis.reduced_work.value[basis.position_of[basis.nonactive_list[b]]];
            if (v != 0.0) M[static_cast<size_t>(a) * n + b] = v;
        }
    }
    for (int32_t r = 0; r < n; ++r) {
        for (int32_t j = 0; j <= r; ++j) {
            double sum = M[static_cast<size_t>(r) * n + j];
            for (int32_t l = 0; l < j; ++l) sum -= at(r, l) * at(j, l);
            if (j < r) {
                at(r, j) = sum / at(j, j);
            } else {
                // A pivot that is not positive and finite: Z'QZ is not
                // positive definite (a non-convex Hessian on the null space).
                // One within the rounding of the elimination (the diagonal
                // entry is the sum of the squares before it and the pivot)
                // is that of a direction whose curvature the rounding of
                // large entries hides: a convex Hessian, regularised, has
                // none below zero, so it stands as that rounding level (such
                // a pivot, a few units of 1e-16 of entries near 1e10, ended
                // runs with a convex Hessian as a solve error).
                // The rounding is that of Z as well: Z comes from solves
                // with B, whose rows with entries of 1e5 amplify it, and a
                // pivot of -1.4e-7 beside a diagonal entry of 287 (a
                // relative -5e-10, a nearly flat direction of the null
                // space) ended a convex QP as a solve error. The driver
                // makes sure the Hessian is convex, so a pivot below zero by
                // less than a tenth of the curvature tolerance (relative to
                // the diagonal entry) is taken for rounding as well.
                const double diagonal = std::fabs(M[static_cast<size_t>(r) * n + r]);
                const double noise = 64.0 * (n + 1) * std::numeric_limits<double>::epsilon() * diagonal;
                const double rounding = std::max(noise, 0.1 * runtime.settings.curvature_tolerance * diagonal);
                if (std::isfinite(sum) && sum <= noise && sum > -rounding && diagonal > 0) sum = noise;
                if (!(sum > 0) || !std::isfinite(sum)) not_positive_definite = true;
                at(r, r) = std::sqrt(sum);
            }
        }
    }
    dim = n;
    up_to_date = true;
}

void QpReducedHessianFactor::solveLower(QpWorkVector& v) {
    if (!up_to_date) recompute();
    if (v.dim != dim) {
        qpLog(runtime.settings, HgLogType::kError, "dimension mismatch\n");
        return;
    }
    for (int32_t i = 0; i < dim; ++i) {
        double sum = v.value[i];
        for (int32_t j = 0; j < i; ++j) sum -= at(i, j) * v.value[j];
        v.value[i] = sum / at(i, i);
    }
}

void QpReducedHessianFactor::solveLowerTransposed(QpWorkVector& v) {
    // A vector of another dimension (after a mismatch) is left unsolved.
    if (v.dim != dim) return;
    for (int32_t i = dim - 1; i >= 0; --i) {
        double sum = v.value[i];
        for (int32_t j = i + 1; j < dim; ++j) sum -= at(j, i) * v.value[j];
        v.value[i] = sum / at(i, i);
    }
}

bool QpReducedHessianFactor::grow(const QpWorkVector& l_in, double curvature) {
    QpWorkVector& l = const_cast<QpWorkVector&>(l_in);
    l.rebuildIndex();
    double mu = curvature;
    for (int k = 0; k < l.num_nz; ++k) mu -= l.value[l.index[k]] * l.value[l.index[k]];
    if (!(mu > 0)) return false;
    if (dim + 1 >= capacity) resize(std::max(2 * capacity, dim + 2));
    for (int32_t i = 0; i < dim; ++i) at(dim, i) = l.value[i];
    at(dim, dim) = std::sqrt(mu);
    ++dim;
    return true;
}

void QpReducedHessianFactor::rotate(int32_t row, int32_t pivot_col, int32_t other_col, int32_t k) {
    const double a = at(row, other_col);
    if (a == 0.0) return;
    const double b = at(row, pivot_col);
    const double r = std::sqrt(b * b + a * a);
    if (r == 0.0) {
        at(row, other_col) = 0.0;
        return;
    }
    const double cs = b / r;
    const double sn = -a / r;
    for (int32_t j = 0; j < k; ++j) {
        const double lp = at(j, pivot_col);
        const double lo = at(j, other_col);
        at(j, pivot_col) = cs * lp - sn * lo;
        at(j, other_col) = sn * lp + cs * lo;
    }
    at(row, other_col) = 0.0;
}

void QpReducedHessianFactor::shrink(const QpWorkVector& d, int32_t s, bool entering_was_nonactive) {
    const int32_t k = dim;
    if (k == 0 || !up_to_date) return;
    ++num_shrinks;
    // Column s to the end.
    // Scratch of the order of L, which grow() can take past num_var.
    std::vector<double>& col = moved_column_;
    for (int32_t r = 0; r < k; ++r) col[r] = at(r, s);
    for (int32_t c = s; c < k - 1; ++c)
        for (int32_t r = 0; r < k; ++r) at(r, c) = at(r, c + 1);
    for (int32_t r = 0; r < k; ++r) at(r, k - 1) = col[r];
    for (int32_t r = 0; r < k; ++r) col[r] = 0.0;
    // Row s to the end in every column.
    for (int32_t c = 0; c < k; ++c) {
        const double saved = at(s, c);
        for (int32_t r = s; r < k - 1; ++r) at(r, c) = at(r + 1, c);
        at(k - 1, c) = saved;
    }
    if (k == 1) {
        at(0, 0) = 0.0;
        dim = 0;
        return;
    }
    if (!entering_was_nonactive) {
        for (int32_t c = s - 1; c >= 0; --c) rotate(k - 1, k - 1, c, k);
        const double ds = d.value[s];
        for (int kk = 0; kk < d.num_nz; ++kk) {
            const int i = d.index[kk];
            if (i == s) continue;
            const int ip = i < s ? i : i - 1;
            at(ip, k - 1) -= (d.value[i] / ds) * at(k - 1, k - 1);
        }
    }
    for (int32_t i = 0; i <= k - 2; ++i) rotate(i, i, k - 1, k);
    for (int32_t r = 0; r < k; ++r) {
        at(r, k - 1) = 0.0;
        at(k - 1, r) = 0.0;
    }
    dim = k - 1;
}

double QpReducedHessianFactor::density() const {
    if (dim == 0) return 0.0;
    int64_t count = 0;
    for (int32_t c = 0; c < dim; ++c)
        for (int32_t r = 0; r < dim; ++r)
            if (std::fabs(at(r, c)) > 1e-7) ++count;
    return static_cast<double>(count) / (static_cast<double>(dim) * (dim + 1) / 2.0);
}
