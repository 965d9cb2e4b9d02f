/*
 * Finds how far the point can move along a direction and which constraint stops it. The textbook
 * test takes the nearest bound; the two-pass test calls it on widened bounds for a step limit,
 * then uses the exact bounds to pick the largest pivot within that limit.
 */
#include "tarvos/qp/qp_ratio_test.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();

// Entries within t of zero never block, which also keeps the division away from tiny pivots. For d
// = -2, v = 5 and lo = 1 the step is (1 - 5) / -2 = 2.
inline double stepToBound(double d, double v, double lo, double up, double t) {
    if (d < -t && lo > -kInf) return (lo - v) / d;
    if (d > t && up < kInf) return (up - v) / d;
    return kInf;
}
}  // namespace

QpStep textbookStep(const QpRuntime& runtime, const QpWorkVector& p, const QpWorkVector& row_move,
                    const QpInstance& bounds, double max_step, double pivot_tolerance) {
    const double t = pivot_tolerance >= 0 ? pivot_tolerance : runtime.settings.ratio_test_pivot_tolerance;
    const int m = runtime.instance.num_con;
    QpStep result{max_step, -1, false};
    for (int k = 0; k < p.num_nz; ++k) {
        const int j = p.index[k];
        const double d = p.value[j];
        const double s = stepToBound(d, runtime.primal.value[j], bounds.var_lo[j], bounds.var_up[j], t);
        // The strict comparison keeps the earlier constraint on a tie and leaves -1 when no bound
        // lies before max_step.
        if (s < result.length) result = {s, m + j, d < 0};
    }
    for (int k = 0; k < row_move.num_nz; ++k) {
        const int i = row_move.index[k];
        const double d = row_move.value[i];
        const double s = stepToBound(d, runtime.row_activity.value[i], bounds.con_lo[i], bounds.con_up[i], t);
        if (s < result.length) result = {s, i, d < 0};
    }
    return result;
}

// Trades a tiny bound violation for a better pivot. With lower bounds 0 widened by 1e-8, value
// 0.001 with d = -0.001 and value 1.000005 with d = -1 have exact steps 1 and 1.000005; the limit
// is about 1.00000501, so the second blocks and the first ends 5e-9 below its bound.
QpStep twoPassStep(const QpRuntime& runtime, const QpWorkVector& p, const QpWorkVector& row_move,
                   const QpInstance& relaxed, double max_step, double pivot_tolerance) {
    const QpStep first = textbookStep(runtime, p, row_move, relaxed, max_step, pivot_tolerance);
    if (first.blocking_constraint == -1) return first;
    const double t = pivot_tolerance >= 0 ? pivot_tolerance : runtime.settings.ratio_test_pivot_tolerance;
    const QpInstance& exact = runtime.instance;
    const int m = exact.num_con;
    const int n = exact.num_var;
    const double alpha1 = first.length;
    const int b = first.blocking_constraint;
    double pivot = b < m ? row_move.value[b] : p.value[b - m];
    QpStep result = first;
    double l = alpha1;
    for (int i = 0; i < m; ++i) {
        const double d = row_move.value[i];
        const double s = stepToBound(d, runtime.row_activity.value[i], exact.con_lo[i], exact.con_up[i], t);
        if (std::fabs(d) >= std::fabs(pivot) && s <= alpha1) {
            pivot = d;
            result.blocking_constraint = i;
            result.at_lower = d < 0;
            l = s;
        }
    }
    for (int j = 0; j < n; ++j) {
        const double d = p.value[j];
        const double s = stepToBound(d, runtime.primal.value[j], exact.var_lo[j], exact.var_up[j], t);
        if (std::fabs(d) >= std::fabs(pivot) && s <= alpha1) {
            pivot = d;
            result.blocking_constraint = m + j;
            result.at_lower = d < 0;
            l = s;
        }
    }
    // A point already slightly past an exact bound gives a negative step, which becomes a zero
    // step.
    result.length = std::max(l, 0.0);
    return result;
}
