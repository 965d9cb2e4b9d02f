#include "tarvos/qp/qp_iteration.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "tarvos/qp/qp_ratio_test.h"

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
// Iterations a window of the stall test holds: this many per constraint, and a base.
constexpr int64_t kStallWindowFactor = 20;
constexpr int64_t kStallWindowBase = 1000;

int64_t monotonicNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Curvature and slope of the objective along a step direction.
struct Curvature {
    double kappa = 0.0;    // p'Qp
    double descent = 0.0;  // -(p'g)
    bool ray = false;      // a descent ray of zero model curvature
};

void removeFromList(std::vector<int32_t>& list, int32_t c) {
    auto it = std::find(list.begin(), list.end(), c);
    if (it != list.end()) list.erase(it);
}

// Zero the entries of the active constraints in the row move and in p.
void zeroActiveEntries(const QpBasis& basis, int32_t num_con, QpWorkVector& row_move, QpWorkVector& p) {
    for (int32_t c : basis.active_list) {
        if (c < num_con) {
            row_move.value[c] = 0.0;
        } else {
            p.value[c - num_con] = 0.0;
        }
    }
}

// Entries of A p no larger than the rounding of their own terms are taken as
// no move: a row parallel to an active one (a ranged row written as two rows)
// keeps its activity along p, yet a direction with entries near 1e7 gave it a
// move of -2e-9 from terms of 5e7, above the ratio test's pivot tolerance, and
// that row "blocked" an unbounded direction 5e9 steps out; no nonactive
// constraint could then leave for it, and the solve ended in an error.
void dropRoundingMoves(const QpMatrixBase& A, const QpWorkVector& p, QpWorkVector& row_move,
                       std::vector<double>& terms) {
    constexpr double kRounding = 16 * std::numeric_limits<double>::epsilon();
    for (int k = 0; k < p.num_nz; ++k) {
        const int32_t j = p.index[k];
        const double pj = std::fabs(p.value[j]);
        for (int el = A.start[j]; el < A.start[j + 1]; ++el) terms[A.index[el]] += std::fabs(A.value[el]) * pj;
    }
    for (int k = 0; k < row_move.num_nz; ++k) {
        const int32_t i = row_move.index[k];
        if (std::fabs(row_move.value[i]) <= kRounding * terms[i]) row_move.value[i] = 0.0;
    }
    for (int k = 0; k < p.num_nz; ++k) {
        const int32_t j = p.index[k];
        for (int el = A.start[j]; el < A.start[j + 1]; ++el) terms[A.index[el]] = 0.0;
    }
}

// The direction p is to keep every active row where it is, but it comes from
// solves with B, which lose about cond(B) eps: with rows of entries 1e5 a
// major direction moved an active row by 2.8e-6 from terms of 10. The move
// itself is zeroed afterwards, but a parallel row that is not active (the
// other side of a ranged row given as two rows) took it up and blocked the
// step 1.8e6 out, where no nonactive constraint could leave for it (its
// normal lies in the span of the active ones) and the run ended
// undetermined. A move of an active row beyond the rounding of its terms is
// therefore taken out of p by one correction, p -= B^-T r with r the active
// rows' moves at their basis positions (which leaves every other basis
// member's move as it is), and A p is formed again.
void refineActiveRowMoves(const QpInstance& inst, QpBasis& basis, QpWorkVector& p, QpWorkVector& row_move,
                          std::vector<double>& terms, QpWorkVector& correction) {
    constexpr double kRounding = 16 * std::numeric_limits<double>::epsilon();
    const QpMatrixBase& A = inst.A.mat;
    const int32_t m = inst.num_con;
    bool off = false;
    for (int32_t c : basis.active_list)
        if (c < m && row_move.value[c] != 0.0) off = true;
    if (!off) return;
    for (int k = 0; k < p.num_nz; ++k) {
        const int32_t j = p.index[k];
        const double pj = std::fabs(p.value[j]);
        for (int el = A.start[j]; el < A.start[j + 1]; ++el) terms[A.index[el]] += std::fabs(A.value[el]) * pj;
    }
    QpWorkVector& rhs = basis.expand_work;
    rhs.clear();
    rhs.dim = p.dim;
    bool correct = false;
    for (int32_t c : basis.active_list) {
        if (c >= m) continue;
        const double move = row_move.value[c];
        if (std::fabs(move) <= 64 * kRounding * terms[c]) continue;
        rhs.value[basis.position_of[c]] = -move;
        correct = true;
    }
    for (int k = 0; k < p.num_nz; ++k) {
        const int32_t j = p.index[k];
        for (int el = A.start[j]; el < A.start[j + 1]; ++el) terms[A.index[el]] = 0.0;
    }
    if (!correct) return;
    rhs.rebuildIndex();
    basis.btran(rhs, correction, false, -1);
    p.saxpy(1.0, correction);
    A.multiply(p, row_move);
}

// p := -p with exact zeros unlisted, then p += sign * y over y's list, then rebuilt.
void combineWithY(QpWorkVector& p, const QpWorkVector& y, double sign) {
    int kept = 0;
    for (int k = 0; k < p.num_nz; ++k) {
        const int i = p.index[k];
        p.value[i] = -p.value[i];
        if (p.value[i] != 0.0) p.index[kept++] = i;
    }
    p.num_nz = kept;
    for (int k = 0; k < y.num_nz; ++k) {
        const int i = y.index[k];
        p.value[i] += sign * y.value[i];
    }
    p.rebuildIndex();
}

// Curvature and slope along dir of the regularised objective, whose Q
// carries the diagonal shift beyond the model's Hessian, largest entry q_max.
Curvature curvatureAlong(const QpRuntime& runtime, double q_max, const QpWorkVector& dir, const QpWorkVector& Qdir,
                         const QpWorkVector& g, double shift) {
    // kappa and descent are those of the regularised objective, the ray
    // test uses the model's own: a slope below -multiplier_tolerance * |p|
    // and no curvature. The curvature p'Qp, relative to |p|^2, is a square:
    // below the tolerance it still lets through a direction whose part
    // outside the null space of Q is as much as sqrt(tolerance) of |p|,
    // along which the model is bounded, if only far out. So Qp itself must
    // vanish, each entry within the curvature tolerance of |Q|_max |p|_max.
    const QpSettings& settings = runtime.settings;
    Curvature k;
    double norm2 = 0.0, p_max = 0.0;
    for (int i = 0; i < dir.num_nz; ++i) {
        const double v = dir.value[dir.index[i]];
        norm2 += v * v;
        p_max = std::max(p_max, std::fabs(v));
    }
    k.kappa = dir.dot(Qdir);
    k.descent = -dir.dot(g);
    const double model_kappa = k.kappa - shift * norm2;
    const double model_descent = k.descent + shift * dir.dot(runtime.primal);
    // Along a ray (Qp = 0) the model falls by c'p per unit step, whatever x:
    // the part x'Qp of the descent vanishes with Qp. At a point far out
    // (|x| near 1e8) the rounding of Qx alone gave a "descent" along flat
    // directions of a QP without costs, which was answered unbounded; the
    // linear cost must descend as well.
    const double cost_descent = -dir.dot(runtime.instance.c);
    k.ray = norm2 > 0 && model_kappa <= settings.curvature_tolerance * norm2 &&
            model_descent > settings.multiplier_tolerance * std::sqrt(norm2) &&
            cost_descent > settings.multiplier_tolerance * std::sqrt(norm2);
    if (k.ray) {
        // Model Qp = Qdir - shift * dir; its nonzeros lie in the union of both lists.
        const double tol = settings.curvature_tolerance * std::max(1.0, q_max) * p_max;
        for (int i = 0; i < Qdir.num_nz && k.ray; ++i) {
            const int r = Qdir.index[i];
            k.ray = std::fabs(Qdir.value[r] - shift * dir.value[r]) <= tol;
        }
        for (int i = 0; i < dir.num_nz && k.ray; ++i) {
            const int r = dir.index[i];
            k.ray = std::fabs(Qdir.value[r] - shift * dir.value[r]) <= tol;
        }
        // Each entry of the model's Qp must vanish by cancellation against
        // its own terms (or have terms below 1e-12 |Q|_max |p|_max), not only
        // be small against |Q|_max |p|_max: a direction moving a curved
        // column by 1e-5 of its largest entry (a row with the entry 1e5)
        // left Qp near 1e-3 beside a Hessian entry 16384, and a bounded QP
        // was answered unbounded.
        if (k.ray) {
            const QpMatrixBase& Q = runtime.instance.Q.mat;
            // The floor is the rounding that p's entries (1e-12 of |p|_max)
            // can carry into entry r, so it scales with row r's own largest
            // entry: against |Q|_max it let a column whose only curvature is
            // 1.5e-8 (beside Hessian entries of 6.7e7) pass as a ray, and a
            // QP with its optimum at 3.4e8 was answered undetermined.
            std::vector<double> terms(dir.dim, 0.0), row_max(dir.dim, 0.0);
            for (int i = 0; i < dir.num_nz; ++i) {
                const int j = dir.index[i];
                for (int el = Q.start[j]; el < Q.start[j + 1]; ++el) {
                    const double q = Q.index[el] == j ? Q.value[el] - shift : Q.value[el];
                    terms[Q.index[el]] += std::fabs(q * dir.value[j]);
                    row_max[Q.index[el]] = std::max(row_max[Q.index[el]], std::fabs(q));
                }
            }
            for (int r = 0; r < dir.dim && k.ray; ++r)
                k.ray = std::fabs(Qdir.value[r] - shift * dir.value[r]) <=
                        std::max(settings.curvature_tolerance * terms[r], 1e-12 * row_max[r] * p_max);
        }
    }
    return k;
}

// The step along p of the chosen ratio test, at most max_step long.
//
// The pivot tolerance passes over direction entries below 1e-9, yet the
// point moves by the step times every entry: along a step of 5.8e9 an
// entry of 3.4e-10 (a fixed column tied by a row with the entry 1e5 to a
// column the step moves) took that column 2 units past its bound, and the
// vertex reached left a row 2e9 beyond its bound. Entries whose move over
// the step exceeds the bound relaxation are weighed as well: a bound they
// reach first blocks the step there.
QpStep ratioTest(QpRuntime& runtime, const QpWorkVector& p, const QpWorkVector& row_move, double max_step) {
    const QpSettings& settings = runtime.settings;
    const auto test = [&](double longest, double pivot_tolerance) {
        return settings.ratio_test == 1
                   ? textbookStep(runtime, p, row_move, runtime.instance, longest, pivot_tolerance)
                   : twoPassStep(runtime, p, row_move, runtime.relaxed_instance, longest, pivot_tolerance);
    };
    QpStep step = test(max_step, -1.0);
    if (step.length > 0 && step.length < kInf) {
        const double weighed = settings.bound_relaxation / step.length;
        if (weighed < settings.ratio_test_pivot_tolerance) {
            const QpStep fine = test(step.length, weighed);
            if (fine.blocking_constraint != -1 && fine.length < step.length) step = fine;
        }
    }
    return step;
}
}  // namespace

QpWorkVector& QpActiveSetSolver::majorDirection(QpBasis& basis, QpReducedHessianFactor& factor,
                                                const QpWorkVector& y, QpGradient& gradient, QpWorkVector& Qy,
                                                QpWorkVector& l, QpWorkVector& m, QpWorkVector& p) {
    const int32_t n = runtime.instance.num_var;
    runtime.instance.Q.mat.multiply(y, Qy);
    if (basis.numActive() < n) {
        basis.reducedCoordinates(Qy, m, false, -1);
        l.assign(m);
        factor.solveLower(l);
        QpWorkVector& v = scratch_;
        v.assign(l);
        factor.solveLowerTransposed(v);
        v.rebuildIndex();
        QpWorkVector& expand = basis.expand_work;
        expand.clear();
        expand.dim = p.dim;
        for (int k = 0; k < v.num_nz; ++k) {
            const int a = v.index[k];
            expand.value[basis.position_of[basis.nonactive_list[a]]] = v.value[a];
        }
        expand.rebuildIndex();
        basis.btran(expand, p, false, -1);
        const QpWorkVector& g = gradient.get();
        if (g.dot(y) < 0) {
            combineWithY(p, y, 1.0);
        } else {
            combineWithY(p, y, -1.0);
        }
    } else {
        const double gy = gradient.get().dot(y);
        p.assign(y);
        for (int k = 0; k < p.num_nz; ++k) p.value[p.index[k]] *= -gy;
    }
    return p;
}

QpWorkVector& QpActiveSetSolver::minorDirection(QpBasis& basis, QpReducedHessianFactor& factor,
                                                QpReducedGradient& reduced_gradient, QpWorkVector& p) {
    QpWorkVector& w = scratch_;
    w.assign(reduced_gradient.get());
    for (int k = 0; k < w.num_nz; ++k) w.value[w.index[k]] = -w.value[w.index[k]];
    w.dropSmall();
    if (!factor.up_to_date || factor.num_shrinks >= runtime.instance.num_var / 2) factor.recompute();
    factor.solveLower(w);
    factor.solveLowerTransposed(w);
    w.rebuildIndex();
    w.dropSmall();
    QpWorkVector& expand = basis.expand_work;
    expand.clear();
    expand.dim = p.dim;
    for (int k = 0; k < w.num_nz; ++k) {
        const int a = w.index[k];
        expand.value[basis.position_of[basis.nonactive_list[a]]] = w.value[a];
    }
    expand.rebuildIndex();
    basis.btran(expand, p, false, -1);
    return p;
}

int32_t QpActiveSetSolver::selectLeavingConstraint(QpBasis& basis, int32_t e, QpWorkVector& d, int32_t& position,
                                                   int32_t& leaving) {
    const int32_t na = basis.numNonactive();
    for (int32_t a = 0; a < na; ++a) {
        if (basis.nonactive_list[a] == e) {
            position = a;
            leaving = e;
            d.clear();
            d.dim = na;
            d.value[a] = 1.0;
            d.index[0] = a;
            d.num_nz = 1;
            return 0;
        }
    }
    QpMatrix& A = runtime.instance.A;
    if (!A.has_transpose) {
        A.ensureTranspose();
        A.has_transpose = true;
    }
    QpWorkVector& a_e = scratch_;
    a_e.dim = runtime.instance.num_var;
    A.transposed.extractColumn(e, a_e);
    basis.ftran(a_e, basis.reduced_work, true, e);
    d.clear();
    d.dim = na;
    for (int32_t a = 0; a < na; ++a) d.value[a] = basis.reduced_work.value[basis.position_of[basis.nonactive_list[a]]];
    d.rebuildIndex();
    position = 0;
    double best = na > 0 ? std::fabs(d.value[0]) : 0.0;
    for (int k = 0; k < d.num_nz; ++k) {
        const int a = d.index[k];
        if (std::fabs(d.value[a]) > best) {
            best = std::fabs(d.value[a]);
            position = a;
        }
    }
    if (na == 0 || std::fabs(d.value[position]) < runtime.settings.nonactive_pivot_tolerance) {
        qpLog(runtime.settings, HgLogType::kWarning,
            "degeneracy? not possible to find non-active constraint to leave basis. max: log(d[%d]) = %lf\n",
            position, std::log10(std::fabs(na > 0 ? d.value[position] : 0.0)));
        return 2;
    }
    leaving = basis.nonactive_list[position];
    return 0;
}

void QpActiveSetSolver::recordStatistics(QpBasis& basis, QpReducedHessianFactor& factor, HgTimer& timer) {
    Statistics& s = runtime.statistics;
    s.iteration.push_back(s.num_iterations);
    s.nullspace_dimension.push_back(runtime.instance.num_var - basis.numActive());
    s.objective.push_back(runtime.instance.objectiveValue(runtime.primal));
    s.time.push_back(timer.read(0));
    const QpInfeasibility inf = runtime.instance.primalInfeasibility(runtime.primal, runtime.row_activity);
    s.sum_primal_infeasibility.push_back(inf.sum);
    s.num_primal_infeasibility.push_back(inf.count);
    s.reduced_hessian_density.push_back(factor.density());
}

// Everything that lives for one call of solve: the derived vectors, the
// reduced Hessian factor, the pricing rule, the work vectors and the loop state.
struct QpActiveSetSolver::Run {
    Run(QpRuntime& rt, QpBasis& b, HgTimer& t)
        : basis(b),
          timer(t),
          gradient(rt),
          reduced_costs(b, gradient),
          reduced_gradient(b, gradient),
          factor(rt, b, factorCapacity(rt.instance.num_var, b)) {}

    // The factor's first capacity: max(min(ceil(num_var / 16), 1000), nonactive count).
    static int32_t factorCapacity(int32_t n, const QpBasis& b) {
        return std::max(std::min(static_cast<int32_t>(std::ceil(n * 0.0625)), 1000), b.numNonactive());
    }

    QpBasis& basis;
    HgTimer& timer;  // clock 0 is the run clock
    QpGradient gradient;
    QpReducedCosts reduced_costs;
    QpReducedGradient reduced_gradient;
    QpReducedHessianFactor factor;
    std::unique_ptr<Pricing> pricing;
    QpWorkVector p, Qp;           // num_var: the step direction and Q p
    QpWorkVector y, Qy;           // num_var: the released null-space direction and Q y
    QpWorkVector l, m;            // num_var, dim the null-space dimension: L^-1 Z'Qy and Z'Qy
    QpWorkVector d;               // num_var, dim the nonactive count: Z' times the entering normal
    QpWorkVector row_move;        // num_con: A p with the active entries zeroed
    std::vector<double> row_terms;  // num_con, zero between uses: sum of |a_ij p_j| per row
    double regularisation = 0.0;  // the diagonal shift that this Q carries beyond the model's Hessian
    double q_max = 0.0;           // largest entry of the model's Hessian (the shift taken off the diagonal)
    int32_t last_logged = 0;      // iteration of the last log
    bool stationary = false;      // the point is stationary for its working set: the next pass prices
    int32_t unblocked_steps = 0;  // steps that nothing blocked since the working set last changed
    int32_t refreshed_claims = 0;  // optimality claims priced again on a fresh factorisation
    bool pass_taken = false;       // the major step's refresh took this pass's step itself
    bool corrected_before_claim = false;  // the point was moved onto its working set since the last claim
    double last_log_time = 0.0;   // run clock at the last log, seconds
    double log_interval = 10.0;   // seconds between time-based logs
    // Ray steps taken past the regularised minimiser, and the lowest model
    // objective at which one of them landed.
    int64_t overshoots = 0;
    int64_t overshoot_budget = 0;
    double lowest_landing = kInf;
    // The objective at the last stall check and the iteration of the next.
    double stall_objective = kInf;
    int64_t stall_check_at = 0;
    int64_t stall_window = 0;
    // Per pass.
    bool zero_curvature = false;
    double largest_step = 1.0;
    // For a ray of the model: the step to the minimiser of the
    // regularised objective along it (+inf when Q has no shift).
    double regularised_step = kInf;
};

void QpActiveSetSolver::solve(const QpWorkVector& start_primal, QpBasis& basis, HgTimer& timer) {
    runtime.statistics.start_time = monotonicNanoseconds();
    runtime.primal.assign(start_primal);
    Run run(runtime, basis, timer);
    startRun(run);
    if (runtime.statistics.num_iterations >= runtime.settings.iteration_limit) {
        finish(run, QpModelStatus::kIterationLimit);
        return;
    }
    while (!runPass(run)) {
    }
}

void QpActiveSetSolver::startRun(Run& run) {
    QpInstance& inst = runtime.instance;
    QpSettings& settings = runtime.settings;
    const int32_t n = inst.num_var;
    const int32_t mcon = inst.num_con;

    inst.A.mat.multiply(runtime.primal, runtime.row_activity);

    run.pricing = createPricing(runtime, run.basis, run.reduced_costs);
    run.p = QpWorkVector(n);
    run.Qp = QpWorkVector(n);
    run.y = QpWorkVector(n);
    run.Qy = QpWorkVector(n);
    run.l = QpWorkVector(n);
    run.m = QpWorkVector(n);
    run.d = QpWorkVector(n);
    run.row_move = QpWorkVector(mcon);
    run.row_terms.assign(mcon, 0.0);
    scratch_ = QpWorkVector(n);

    if (settings.hessian_regularization) {
        QpMatrixBase& Q = inst.Q.mat;
        for (int j = 0; j < n; ++j)
            for (int el = Q.start[j]; el < Q.start[j + 1]; ++el)
                if (Q.index[el] == j) Q.value[el] += settings.hessian_regularization_value;
    }

    runtime.relaxed_instance = inst;
    {
        QpInstance& rel = runtime.relaxed_instance;
        const double r = settings.bound_relaxation;
        for (double& v : rel.con_lo)
            if (v != -kInf) v -= r;
        for (double& v : rel.var_lo)
            if (v != -kInf) v -= r;
        for (double& v : rel.con_up)
            if (v != kInf) v += r;
        for (double& v : rel.var_up)
            if (v != kInf) v += r;
    }

    run.regularisation = settings.hessian_regularization_value * (settings.hessian_regularization ? 2.0 : 1.0);
    {
        const QpMatrixBase& Q = inst.Q.mat;
        for (int j = 0; j < n; ++j)
            for (int el = Q.start[j]; el < Q.start[j + 1]; ++el)
                run.q_max =
                    std::max(run.q_max, std::fabs(Q.index[el] == j ? Q.value[el] - run.regularisation : Q.value[el]));
    }

    run.last_logged = runtime.statistics.num_iterations - 1;
    run.stationary = run.basis.numActive() == n;
    run.overshoot_budget = 10 * (static_cast<int64_t>(n) + mcon) + 100;
    run.stall_window = kStallWindowFactor * (static_cast<int64_t>(n) + mcon) + kStallWindowBase;
    run.stall_check_at = runtime.statistics.num_iterations + run.stall_window;
}

bool QpActiveSetSolver::stalled(Run& run) {
    // Degenerate working sets can follow one another in a cycle: releases
    // and entries with steps that do not lower the objective (an unbounded
    // QP, its ray along columns that two rows and a bound hold in turn,
    // repeated a cycle of three working sets at one point until the time
    // limit). Every window of iterations must lower the objective; a run
    // that does not ends undetermined at its feasible point, from which the
    // driver tells a ray or an optimum by its own means.
    if (runtime.statistics.num_iterations < run.stall_check_at) return false;
    const double objective = runtime.instance.objectiveValue(runtime.primal);
    const double previous = run.stall_objective;
    run.stall_objective = objective;
    run.stall_check_at = runtime.statistics.num_iterations + run.stall_window;
    if (!(objective >= previous - 1e-12 * std::max(1.0, std::fabs(previous)))) return false;
    qpLog(runtime.settings, HgLogType::kWarning,
          "QP solver: the active-set iteration has not lowered the objective in %lld iterations\n",
          static_cast<long long>(run.stall_window));
    runtime.status = QpModelStatus::kUndetermined;
    return true;
}

bool QpActiveSetSolver::runPass(Run& run) {
    if (timeLimitOrInterrupt(run)) return true;
    if (nullspaceTooLarge(run)) return true;
    logProgress(run);
    if (refactorWhenWanted(run)) return true;
    run.zero_curvature = false;
    run.largest_step = 1.0;
    run.regularised_step = kInf;
    run.pass_taken = false;
    if (run.stationary) {
        if (majorStep(run)) return true;
    } else {
        if (minorStep(run)) return true;
    }
    if (!run.pass_taken && !zeroStep(run) && takeStep(run)) return true;
    if (stalled(run)) return true;
    if (runtime.statistics.num_iterations >= runtime.settings.iteration_limit) {
        finish(run, QpModelStatus::kIterationLimit);
        return true;
    }
    return false;
}

bool QpActiveSetSolver::timeLimitOrInterrupt(Run& run) {
    const QpSettings& settings = runtime.settings;
    const double now = run.timer.read(0);
    if (now >= settings.time_limit) {
        finish(run, QpModelStatus::kTimeLimit);
        return true;
    }
    if (settings.stop_request && settings.stop_request->load(std::memory_order_relaxed)) {
        finish(run, QpModelStatus::kInterrupt);
        return true;
    }
    return false;
}

bool QpActiveSetSolver::nullspaceTooLarge(Run& run) {
    QpSettings& settings = runtime.settings;
    if (run.basis.numNonactive() > settings.nullspace_limit) {
        int32_t limit = settings.nullspace_limit;
        notifyQpHandlers(settings.nullspace_limit_log, limit);
        runtime.status = QpModelStatus::kLargeNullspace;
        return true;
    }
    return false;
}

void QpActiveSetSolver::logProgress(Run& run) {
    QpSettings& settings = runtime.settings;
    const double t = run.timer.read(0);
    const int32_t f = settings.reporting_frequency;
    const int32_t it = runtime.statistics.num_iterations;
    if ((it % f == 0 || t - run.last_log_time > run.log_interval) && it > run.last_logged) {
        bool skip = false;
        if (it > 10 * f) {
            settings.reporting_frequency = 10 * f;
            skip = true;
        }
        if (t > 10 * run.log_interval) run.log_interval *= 2;
        if (!skip) {
            run.last_log_time = t;
            run.last_logged = it;
            recordStatistics(run.basis, run.factor, run.timer);
            notifyQpHandlers(settings.iteration_log, runtime.statistics);
        }
    }
}

bool QpActiveSetSolver::refactorWhenWanted(Run& run) {
    if (run.basis.reinversion_wanted) {
        run.basis.refactor();
        run.factor.recompute();
        run.gradient.recompute();
        run.reduced_costs.recompute();
        run.reduced_gradient.recompute();
    }
    if (run.factor.not_positive_definite) {
        runtime.status = QpModelStatus::kUndetermined;
        return true;
    }
    return false;
}

// Optimality claims of one run priced again after a refactorisation.
constexpr int32_t kMaxRefreshedClaims = 20;

// Whether an active constraint misses its bound at the point by more than
// 1e-9 of max(1, |bound|, the sum of |a_j x_j| over its terms), its
// activity formed from the point. Far out (|x| of 1e7 through entries of
// 1e5) a row holds only to the rounding of its terms, and that is no drift.
static bool offWorkingSet(QpBasis& basis, const QpInstance& inst, const QpWorkVector& primal) {
    const int32_t n = inst.num_var;
    const int32_t m = inst.num_con;
    std::vector<double> activity, terms;
    for (const int32_t c : basis.active_list) {
        if (c < m && activity.empty()) {
            activity.assign(m, 0.0);
            terms.assign(m, 0.0);
            const QpMatrixBase& a = inst.A.mat;
            for (int32_t j = 0; j < n; ++j) {
                const double x = primal.value[j];
                if (x == 0.0) continue;
                for (int32_t el = a.start[j]; el < a.start[j + 1]; ++el) {
                    activity[a.index[el]] += a.value[el] * x;
                    terms[a.index[el]] += std::fabs(a.value[el] * x);
                }
            }
        }
        const double value = c < m ? activity[c] : primal.value[c - m];
        const double size = c < m ? terms[c] : std::fabs(value);
        const double bound = basis.boundValue(c, basis.status_map[c], inst);
        if (std::fabs(value - bound) > 1e-9 * std::max({1.0, std::fabs(bound), size})) return true;
    }
    return false;
}

// The point's steps leave it off its active constraints by the rounding of
// every step. With B the fresh basis, the correction dx solves B dx = r,
// where r is, at the position of each active constraint, its bound less its
// activity at the point, and 0 at the nonactive ones: the active
// constraints then hold at their bounds and the nonactive members of the
// basis keep their activities. The activities are formed from the point.
static double placeOnWorkingSet(QpBasis& basis, const QpInstance& inst, QpWorkVector& primal, QpWorkVector& row_activity) {
    const int32_t n = inst.num_var;
    const int32_t m = inst.num_con;
    inst.A.mat.multiply(primal, row_activity);
    QpWorkVector residual(n);
    for (const int32_t c : basis.active_list) {
        const int32_t position = basis.position_of[c];
        if (position < 0) return 0.0;
        const double activity = c < m ? row_activity.value[c] : primal.value[c - m];
        residual.value[position] = basis.boundValue(c, basis.status_map[c], inst) - activity;
    }
    residual.rebuildIndex();
    if (residual.num_nz == 0) return 0.0;
    QpWorkVector correction(n);
    basis.btran(residual, correction);
    double change = 0.0, size = 1.0;
    for (int32_t j = 0; j < n; ++j) {
        if (!std::isfinite(correction.value[j])) return 0.0;
        change = std::max(change, std::fabs(correction.value[j]));
        size = std::max(size, std::fabs(primal.value[j]));
    }
    primal.saxpy(1.0, correction);
    inst.A.mat.multiply(primal, row_activity);
    return change / size;
}

bool QpActiveSetSolver::majorStep(Run& run) {
    QpInstance& inst = runtime.instance;
    QpBasis& basis = run.basis;
    QpReducedHessianFactor& factor = run.factor;
    int32_t c = run.pricing->price(runtime.primal, run.gradient.get());
    if (c == -1 && run.refreshed_claims < kMaxRefreshedClaims &&
        (run.corrected_before_claim || offWorkingSet(basis, inst, runtime.primal))) {
        // The multipliers that priced no constraint come from a basis
        // carried through up to reinversion_frequency updates and from a
        // gradient and row activities updated step by step: on random
        // dense QPs of 600 columns and 300 rows they had drifted by 3.6
        // and the point had left its active rows by 6e-6, and an optimum
        // was claimed that the KKT check refused. Before the claim stands,
        // the basis is factorised afresh, the point is moved back onto its
        // working set and every derived vector is recomputed; the claim is
        // priced once more, and the iteration goes on from the point if a
        // constraint prices.
        ++run.refreshed_claims;
        run.corrected_before_claim = false;
        basis.refactor();
        factor.recompute();
        const bool moved = placeOnWorkingSet(basis, inst, runtime.primal, runtime.row_activity) > 1e-12;
        run.gradient.recompute();
        run.reduced_costs.recompute();
        run.reduced_gradient.recompute();
        if (factor.not_positive_definite) {
            runtime.status = QpModelStatus::kUndetermined;
            return true;
        }
        if (moved && basis.numActive() < inst.num_var) {
            // The correction has a part in the null space: the point is
            // no longer the minimiser of its working set's subspace. This
            // pass takes the Newton step there instead, whatever its length
            // (the zero-step test would drop a step of the correction's
            // size, 1e-6, and leave the multipliers of the moved point
            // wrong by that much), and the claim is priced at the next
            // stationary point.
            if (minorStep(run)) return true;
            run.unblocked_steps = 1;
            if (takeStep(run)) return true;
            run.pass_taken = true;
            // The claim that follows is priced on multipliers and a
            // gradient formed afresh, not on the updates of these steps.
            run.corrected_before_claim = true;
            return false;
        }
        c = run.pricing->price(runtime.primal, run.gradient.get());
    }
    if (c == -1) {
        finish(run, QpModelStatus::kOptimal);
        return true;
    }
    ++runtime.statistics.num_iterations;
    run.unblocked_steps = 0;
    run.y.clear();
    const int32_t pos = basis.position_of[c];
    run.y.index[0] = pos;
    run.y.value[pos] = 1.0;
    run.y.num_nz = 1;
    basis.btran(run.y, run.y, true, c);
    run.l.dim = basis.numNonactive();
    run.m.dim = basis.numNonactive();
    majorDirection(basis, factor, run.y, run.gradient, run.Qy, run.l, run.m, run.p);
    if (factor.not_positive_definite) {
        runtime.status = QpModelStatus::kUndetermined;
        return true;
    }
    // p carries y = B^-T e_c with weight one (and, with every constraint
    // active, the multiplier g'y besides): its length is that of the row
    // of B^-1, about 1 / |a| for a constraint row a. The step taken along
    // it does not depend on its scale, but the zero-step test compares
    // |p|^2 with an absolute tolerance, so a row with entries of 1e3 or
    // more looked like no move and its wrongly signed multiplier was
    // dropped without a step (the answer stayed at that row's bound). p is
    // taken relative to |y|_max instead, and with every constraint active
    // without the multiplier's factor.
    {
        double y_max = 0.0;
        for (int k = 0; k < run.y.num_nz; ++k) y_max = std::max(y_max, std::fabs(run.y.value[run.y.index[k]]));
        if (basis.numActive() == inst.num_var) {
            double g_y = 0.0;
            for (int k = 0; k < run.p.num_nz; ++k) g_y = std::max(g_y, std::fabs(run.p.value[run.p.index[k]]));
            if (y_max > 0 && g_y > 0) y_max = g_y;
        }
        if (y_max > 0 && std::isfinite(y_max))
            for (int k = 0; k < run.p.num_nz; ++k) run.p.value[run.p.index[k]] /= y_max;
    }
    basis.status_map[c] = 3;
    removeFromList(basis.active_list, c);
    basis.nonactive_list.push_back(c);
    inst.A.mat.multiply(run.p, run.row_move);
    refineActiveRowMoves(inst, basis, run.p, run.row_move, run.row_terms, run.Qp);
    zeroActiveEntries(basis, inst.num_con, run.row_move, run.p);
    dropRoundingMoves(inst.A.mat, run.p, run.row_move, run.row_terms);
    inst.Q.mat.multiply(run.p, run.Qp);
    const Curvature k = curvatureAlong(runtime, run.q_max, run.p, run.Qp, run.gradient.get(), run.regularisation);
    if (k.ray) {
        // The factor is not grown along a ray: the released constraint
        // joined the null space without its row and column, so the factor
        // is rebuilt before its next use. Left marked up to date, a ray
        // direction too short to take (the zero step) kept the constraint
        // released and the next major step solved with a factor one order
        // short ("dimension mismatch"), and the run ended undetermined.
        factor.up_to_date = false;
        run.zero_curvature = true;
        run.largest_step = kInf;
        if (k.kappa > 0) run.regularised_step = k.descent / k.kappa;
    } else if (k.kappa > 0) {
        run.largest_step = k.descent < 0 ? 0.0 : k.descent / k.kappa;
        // A factor that cannot take the new column is rebuilt before
        // its next use; a Hessian that is not convex on the null space
        // shows there as a pivot that is not positive.
        if (factor.up_to_date && !factor.grow(run.l, run.Qy.dot(run.y))) factor.up_to_date = false;
    } else {
        // Neither curvature nor descent: nothing to gain along p.
        run.largest_step = 0.0;
        factor.up_to_date = false;
    }
    return false;
}

bool QpActiveSetSolver::minorStep(Run& run) {
    QpInstance& inst = runtime.instance;
    minorDirection(run.basis, run.factor, run.reduced_gradient, run.p);
    if (run.factor.not_positive_definite) {
        runtime.status = QpModelStatus::kUndetermined;
        return true;
    }
    inst.A.mat.multiply(run.p, run.row_move);
    refineActiveRowMoves(inst, run.basis, run.p, run.row_move, run.row_terms, run.Qp);
    zeroActiveEntries(run.basis, inst.num_con, run.row_move, run.p);
    dropRoundingMoves(inst.A.mat, run.p, run.row_move, run.row_terms);
    inst.Q.mat.multiply(run.p, run.Qp);
    // A Newton step that only the regularisation keeps finite runs
    // along a ray of the model: it is not cut at length 1 (unless a
    // bound blocks it past there, see the ratio test).
    if (curvatureAlong(runtime, run.q_max, run.p, run.Qp, run.gradient.get(), run.regularisation).ray) {
        run.largest_step = kInf;
        run.regularised_step = 1.0;
    }
    return false;
}

bool QpActiveSetSolver::zeroStep(Run& run) {
    const QpWorkVector& p = run.p;
    double norm2 = 0.0;
    for (int k = 0; k < p.num_nz; ++k) norm2 += p.value[p.index[k]] * p.value[p.index[k]];
    if (norm2 < runtime.settings.direction_norm_tolerance || run.largest_step == 0.0) {
        run.stationary = true;
        return true;
    }
    return false;
}

bool QpActiveSetSolver::takeStep(Run& run) {
    ++runtime.statistics.num_iterations;
    QpStep step = ratioTest(runtime, run.p, run.row_move, run.largest_step);
    if (step.blocking_constraint == -1 && step.length == kInf) {
        // No ray without every entry of p weighed: the pivot tolerance
        // drops entries below 1e-9, and a direction dominated by large
        // entries (rows with entries of 1e5 scale it) moved a bounded
        // column by less, so an unbounded answer came from a bound it
        // ignored. Any entry towards a finite bound above the rounding
        // level of the direction stops the ray: 1e-12 of the largest row
        // move for a row, and for a column 1e-15 of the largest entry of p
        // itself, whatever the rows' scale. A column's entry of 1.5e-13
        // beside rows moved by 5e4 held a row of entries 1e5 and 1e-3 at
        // its bound; measured against the row moves it was dropped, the
        // bound it reaches some 6e8 out was passed over, and a bounded QP
        // was answered unbounded.
        double p_scale = 0.0, row_scale = 0.0;
        for (int k = 0; k < run.p.num_nz; ++k) p_scale = std::max(p_scale, std::fabs(run.p.value[run.p.index[k]]));
        for (int k = 0; k < run.row_move.num_nz; ++k)
            row_scale = std::max(row_scale, std::fabs(run.row_move.value[run.row_move.index[k]]));
        const QpWorkVector no_columns(runtime.instance.num_var), no_rows(runtime.instance.num_con);
        const QpStep by_column = textbookStep(runtime, run.p, no_rows, runtime.instance, kInf, 1e-15 * p_scale);
        const QpStep by_row = textbookStep(runtime, no_columns, run.row_move, runtime.instance, kInf,
                                           1e-12 * row_scale);
        step = by_row.length < by_column.length ? by_row : by_column;
    }
    if (step.blocking_constraint != -1 && step.length > run.regularised_step) limitRayOvershoot(run, step);
    if (step.blocking_constraint == -1) {
        if (step.length == kInf) {
            runtime.status = QpModelStatus::kUnbounded;
            return true;
        }
        // An unblocked step ends at the minimiser of the working set's
        // subspace; one more Newton step refines that point against the
        // rounding of the first. After it the point counts as stationary
        // whatever the size of the next Newton step: far out (|x| near 1e6
        // and beyond, rows with entries of 1e5) the rounding of the
        // gradient alone, divided by a curvature as small as the
        // regularisation, made Newton steps of 1e-2 that never fell below
        // the zero-step tolerance, and the iteration stood still until the
        // time limit.
        run.stationary = ++run.unblocked_steps >= 2;
    } else if (blockingConstraintEnters(run, step)) {
        return true;
    }
    move(run, step);
    return false;
}

void QpActiveSetSolver::limitRayOvershoot(Run& run, QpStep& step) {
    // A blocked ray step past the regularised minimiser lowers
    // the model's objective but raises the regularised one, which
    // the Newton steps that follow decrease again: the two
    // objectives can take turns for ever (a cycle of working sets
    // with steps of 1e6 and more). Such a step is taken only
    // while its landing point lowers the model's objective below
    // that of every earlier one, within a budget; otherwise it
    // stops at the regularised minimiser, so that every step
    // descends on the regularised objective.
    const QpInstance& inst = runtime.instance;
    const QpWorkVector& p = run.p;
    const double regularisation = run.regularisation;
    const double t = step.length;
    const QpWorkVector& g = run.gradient.get();
    double x2 = 0.0, xp = 0.0, p2 = 0.0;
    for (int j = 0; j < inst.num_var; ++j) {
        x2 += runtime.primal.value[j] * runtime.primal.value[j];
        xp += runtime.primal.value[j] * p.value[j];
        p2 += p.value[j] * p.value[j];
    }
    const double model_now = inst.objectiveValue(runtime.primal) - 0.5 * regularisation * x2;
    const double model_slope = g.dot(p) - regularisation * xp;
    const double model_kappa = p.dot(run.Qp) - regularisation * p2;
    const double landing = model_now + t * model_slope + 0.5 * t * t * model_kappa;
    const bool progress =
        run.overshoots == 0 || landing < run.lowest_landing - 1e-9 * std::max(1.0, std::fabs(run.lowest_landing));
    if (progress && run.overshoots < run.overshoot_budget) {
        run.lowest_landing = landing;
        ++run.overshoots;
    } else {
        step = ratioTest(runtime, p, run.row_move, run.regularised_step);
        // A released constraint joined the null space without
        // growing the factor.
        if (run.zero_curvature && step.blocking_constraint == -1) run.factor.up_to_date = false;
    }
}

bool QpActiveSetSolver::blockingConstraintEnters(Run& run, const QpStep& step) {
    QpBasis& basis = run.basis;
    const int32_t e = step.blocking_constraint;
    int32_t s = 0, q = -1;
    if (selectLeavingConstraint(basis, e, run.d, s, q) != 0) {
        runtime.status = QpModelStatus::kUndetermined;
        return true;
    }
    const bool e_was_nonactive = q == e;
    // After a ray step the factor was neither grown nor shrunk,
    // but its null space lost q and gained the released
    // constraint: it is rebuilt before its next use.
    if (!run.zero_curvature) {
        run.factor.shrink(run.d, s, e_was_nonactive);
    } else {
        run.factor.up_to_date = false;
    }
    if (std::find(basis.active_list.begin(), basis.active_list.end(), e) != basis.active_list.end()) {
        qpLog(runtime.settings, HgLogType::kWarning, "Degeneracy? constraint %d already in basis\n", e);
        runtime.status = QpModelStatus::kUndetermined;
        return true;
    }
    run.unblocked_steps = 0;
    basis.status_map[q] = 0;
    basis.status_map[e] = step.at_lower ? 1 : 2;
    basis.active_list.push_back(e);
    const int32_t q_position = basis.position_of[q];
    basis.basic_index[q_position] = e;
    removeFromList(basis.nonactive_list, q);
    basis.update(runtime.settings, e, q, *run.pricing);
    if (basis.updates_since_refactor != 0) {
        basis.position_of[q] = -1;
        basis.position_of[e] = q_position;
    }
    if (basis.numActive() != runtime.instance.num_var) run.stationary = false;
    return false;
}

void QpActiveSetSolver::move(Run& run, const QpStep& step) {
    // A row whose activity the step almost cancels keeps only the rounding
    // of its old value and of the change: a step of 1.5e12 back from a
    // phase-1 vertex near 1.5e17 left a row's activity 15.5 off, and the
    // ratio tests that followed let a row 4.8 past its bound while the run
    // ended optimal. After such a step (26 bits or more lost) the activities
    // are formed again from the point.
    constexpr double kCancelled = 67108864.0;  // 2^26
    bool cancelled = false;
    for (int k = 0; k < run.row_move.num_nz && !cancelled; ++k) {
        const int32_t i = run.row_move.index[k];
        const double change = step.length * run.row_move.value[i];
        cancelled = std::fabs(change) > kCancelled * std::max(1.0, std::fabs(runtime.row_activity.value[i] + change));
    }
    runtime.primal.saxpy(step.length, run.p);
    if (cancelled) {
        runtime.instance.A.mat.multiply(runtime.primal, runtime.row_activity);
    } else {
        runtime.row_activity.saxpy(step.length, run.row_move);
    }
    run.gradient.update(run.Qp, step.length);
    run.reduced_costs.up_to_date = false;
    run.reduced_gradient.up_to_date = false;
}

void QpActiveSetSolver::finish(Run& run, QpModelStatus status) {
    QpInstance& inst = runtime.instance;
    QpBasis& basis = run.basis;
    const int32_t n = inst.num_var;
    const int32_t mcon = inst.num_con;
    runtime.status = status;
    recordStatistics(basis, run.factor, run.timer);
    notifyQpHandlers(runtime.settings.iteration_log, runtime.statistics);
    QpWorkVector& lambda = run.reduced_costs.get();
    for (int32_t c : basis.active_list) {
        const double value = lambda.value[basis.position_of[c]];
        if (c < mcon) {
            runtime.dual_con.value[c] = value;
        } else {
            runtime.dual_var.value[c - mcon] = value;
        }
    }
    runtime.dual_con.rebuildIndex();
    runtime.dual_var.rebuildIndex();
    for (int32_t j = 0; j < n; ++j) runtime.status_var[j] = basis.status_map[mcon + j];
    for (int32_t i = 0; i < mcon; ++i) runtime.status_con[i] = basis.status_map[i];
    if (basis.numActive() == n) {
        basis.recomputePrimal(runtime.primal, inst);
        inst.A.mat.multiply(runtime.primal, runtime.row_activity);
    }
    runtime.statistics.end_time = monotonicNanoseconds();
}
