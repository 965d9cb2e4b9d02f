#pragma once
// The primal active-set iteration in null-space form. At a point stationary
// for its working set a pricing rule releases an active constraint (major
// step); otherwise the Newton step of the quadratic restricted to the null
// space is taken (minor step, p = -Z (Z'QZ)^-1 Z'g). A ratio test shortens a
// step at the first blocking bound, whose constraint then enters the basis.
#include "tarvos/base/hg_timer.h"
#include "tarvos/qp/qp_basis.h"
#include "tarvos/qp/qp_factor.h"
#include "tarvos/qp/qp_gradient.h"
#include "tarvos/qp/qp_pricing.h"

class QpActiveSetSolver {
public:
    explicit QpActiveSetSolver(QpRuntime& rt) : runtime(rt) {}
    void solve(const QpWorkVector& start_primal, QpBasis& basis, HgTimer& timer);

    QpWorkVector& majorDirection(QpBasis& basis, QpReducedHessianFactor& factor, const QpWorkVector& y,
                                 QpGradient& gradient, QpWorkVector& Qy, QpWorkVector& l, QpWorkVector& m,
                                 QpWorkVector& p);
    QpWorkVector& minorDirection(QpBasis& basis, QpReducedHessianFactor& factor,
                                 QpReducedGradient& reduced_gradient, QpWorkVector& p);
    int32_t selectLeavingConstraint(QpBasis& basis, int32_t entering, QpWorkVector& d, int32_t& position,
                                    int32_t& leaving);
    void recordStatistics(QpBasis& basis, QpReducedHessianFactor& factor, HgTimer& timer);

    QpRuntime& runtime;

private:
    QpWorkVector scratch_;   // num_var: the solved null-space coordinates
};
