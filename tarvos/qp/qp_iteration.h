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

struct QpStep;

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
    // The working objects and loop state of one call of solve (qp_iteration.cpp).
    struct Run;

    // The steps of a run. Each one that returns bool gives true when it ended
    // the run, with the runtime's status set.

    // Start of a run: row activity, pricing rule, work vectors, the regularised Q and the relaxed bounds.
    void startRun(Run& run);
    // One pass of the loop, from the time check to the iteration-limit check.
    bool runPass(Run& run);
    // Time: the time limit or a stop request ends the run (with finishing).
    bool timeLimitOrInterrupt(Run& run);
    // Nullspace: more nonactive constraints than nullspace_limit end the run (without finishing).
    bool nullspaceTooLarge(Run& run);
    // Logging: record the statistics and call the iteration log handlers when a log is due.
    void logProgress(Run& run);
    // Refactorisation: rebuild the basis and everything derived from it when the basis asks for it.
    bool refactorWhenWanted(Run& run);
    // Major step: price an active constraint, release it and set the direction and the largest step.
    bool majorStep(Run& run);
    // Minor step: the null-space Newton direction.
    bool minorStep(Run& run);
    // Zero step: true (the point counts as stationary) when the direction is too short or may not move.
    bool zeroStep(Run& run);
    bool stalled(Run& run);
    // Ratio test, then the blocking constraint enters or the step runs free, then the move.
    bool takeStep(Run& run);
    // A blocked ray step past the regularised minimiser: taken while it makes progress, else cut there.
    void limitRayOvershoot(Run& run, QpStep& step);
    // Constraint e blocks: select the leaving constraint, update the factor and the basis.
    bool blockingConstraintEnters(Run& run, const QpStep& step);
    // Move: primal, row activity and gradient along the step; reduced costs and gradient out of date.
    void move(Run& run, const QpStep& step);
    // Finishing: final statistics and log, multipliers, working-set statuses, vertex primal, end time.
    void finish(Run& run, QpModelStatus status);

    QpWorkVector scratch_;   // num_var: the solved null-space coordinates
};
