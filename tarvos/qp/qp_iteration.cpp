#include "tarvos/qp/qp_iteration.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "tarvos/qp/qp_ratio_test.h"

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();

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

void QpActiveSetSolver::solve(const QpWorkVector& start_primal, QpBasis& basis, HgTimer& timer) {
    QpInstance& inst = runtime.instance;
    QpSettings& settings = runtime.settings;
    Statistics& stats = runtime.statistics;
    const int32_t n = inst.num_var;
    const int32_t mcon = inst.num_con;

    stats.start_time = monotonicNanoseconds();
    runtime.primal.assign(start_primal);

    QpGradient gradient(runtime);
    QpReducedCosts reduced_costs(basis, gradient);
    QpReducedGradient reduced_gradient(basis, gradient);
    const int32_t capacity =
        std::max(std::min(static_cast<int32_t>(std::ceil(n * 0.0625)), 1000), basis.numNonactive());
    QpReducedHessianFactor factor(runtime, basis, capacity);

    inst.A.mat.multiply(runtime.primal, runtime.row_activity);

    std::unique_ptr<Pricing> pricing = createPricing(runtime, basis, reduced_costs);
    QpWorkVector p(n), Qp(n), y(n), Qy(n), l(n), m(n), d(n);
    QpWorkVector row_move(mcon);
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

    // The diagonal shift that this Q carries beyond the model's Hessian.
    const double regularisation =
        settings.hessian_regularization_value * (settings.hessian_regularization ? 2.0 : 1.0);
    // Largest entry of the model's Hessian (the shift taken off the diagonal).
    double q_max = 0.0;
    {
        const QpMatrixBase& Q = inst.Q.mat;
        for (int j = 0; j < n; ++j)
            for (int el = Q.start[j]; el < Q.start[j + 1]; ++el)
                q_max = std::max(q_max, std::fabs(Q.index[el] == j ? Q.value[el] - regularisation : Q.value[el]));
    }
    auto curvatureAlong = [&](const QpWorkVector& dir, const QpWorkVector& Qdir, const QpWorkVector& g,
                              double shift) {
        // kappa and descent are those of the regularised objective, the ray
        // test uses the model's own: a slope below -multiplier_tolerance * |p|
        // and no curvature. The curvature p'Qp, relative to |p|^2, is a square:
        // below the tolerance it still lets through a direction whose part
        // outside the null space of Q is as much as sqrt(tolerance) of |p|,
        // along which the model is bounded, if only far out. So Qp itself must
        // vanish, each entry within the curvature tolerance of |Q|_max |p|_max.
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
        k.ray = norm2 > 0 && model_kappa <= settings.curvature_tolerance * norm2 &&
                model_descent > settings.multiplier_tolerance * std::sqrt(norm2);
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
        }
        return k;
    };

    int32_t last_logged = stats.num_iterations - 1;
    bool stationary = basis.numActive() == n;
    double last_log_time = 0.0;
    double log_interval = 10.0;

    auto finish = [&](QpModelStatus status) {
        runtime.status = status;
        recordStatistics(basis, factor, timer);
        notifyQpHandlers(settings.iteration_log, stats);
        QpWorkVector& lambda = reduced_costs.get();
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
        stats.end_time = monotonicNanoseconds();
    };

    if (stats.num_iterations >= settings.iteration_limit) {
        finish(QpModelStatus::kIterationLimit);
        return;
    }

    // Ray steps taken past the regularised minimiser, and the lowest model
    // objective at which one of them landed.
    int64_t overshoots = 0;
    const int64_t overshoot_budget = 10 * (static_cast<int64_t>(n) + mcon) + 100;
    double lowest_landing = kInf;

    while (true) {
        // Time.
        const double now = timer.read(0);
        if (now >= settings.time_limit) {
            finish(QpModelStatus::kTimeLimit);
            return;
        }
        if (settings.stop_request && settings.stop_request->load(std::memory_order_relaxed)) {
            finish(QpModelStatus::kInterrupt);
            return;
        }
        // Nullspace.
        if (basis.numNonactive() > settings.nullspace_limit) {
            int32_t limit = settings.nullspace_limit;
            notifyQpHandlers(settings.nullspace_limit_log, limit);
            runtime.status = QpModelStatus::kLargeNullspace;
            return;
        }
        // Logging.
        {
            const double t = timer.read(0);
            const int32_t f = settings.reporting_frequency;
            const int32_t it = stats.num_iterations;
            if ((it % f == 0 || t - last_log_time > log_interval) && it > last_logged) {
                bool skip = false;
                if (it > 10 * f) {
                    settings.reporting_frequency = 10 * f;
                    skip = true;
                }
                if (t > 10 * log_interval) log_interval *= 2;
                if (!skip) {
                    last_log_time = t;
                    last_logged = it;
                    recordStatistics(basis, factor, timer);
                    notifyQpHandlers(settings.iteration_log, stats);
                }
            }
        }
        // Refactorisation.
        if (basis.reinversion_wanted) {
            basis.refactor();
            factor.recompute();
            gradient.recompute();
            reduced_costs.recompute();
            reduced_gradient.recompute();
        }
        if (factor.not_positive_definite) {
            runtime.status = QpModelStatus::kUndetermined;
            return;
        }
        bool zero_curvature = false;
        double largest_step = 1.0;
        // For a ray of the model: the step to the minimiser of the
        // regularised objective along it (+inf when Q has no shift).
        double regularised_step = kInf;
        bool step_taken = true;
        if (stationary) {
            const int32_t c = pricing->price(runtime.primal, gradient.get());
            if (c == -1) {
                finish(QpModelStatus::kOptimal);
                return;
            }
            ++stats.num_iterations;
            y.clear();
            const int32_t pos = basis.position_of[c];
            y.index[0] = pos;
            y.value[pos] = 1.0;
            y.num_nz = 1;
            basis.btran(y, y, true, c);
            l.dim = basis.numNonactive();
            m.dim = basis.numNonactive();
            majorDirection(basis, factor, y, gradient, Qy, l, m, p);
            if (factor.not_positive_definite) {
                runtime.status = QpModelStatus::kUndetermined;
                return;
            }
            basis.status_map[c] = 3;
            removeFromList(basis.active_list, c);
            basis.nonactive_list.push_back(c);
            inst.A.mat.multiply(p, row_move);
            zeroActiveEntries(basis, mcon, row_move, p);
            inst.Q.mat.multiply(p, Qp);
            const Curvature k = curvatureAlong(p, Qp, gradient.get(), regularisation);
            if (k.ray) {
                zero_curvature = true;
                largest_step = kInf;
                if (k.kappa > 0) regularised_step = k.descent / k.kappa;
            } else if (k.kappa > 0) {
                largest_step = k.descent < 0 ? 0.0 : k.descent / k.kappa;
                // A factor that cannot take the new column is rebuilt before
                // its next use; a Hessian that is not convex on the null space
                // shows there as a pivot that is not positive.
                if (factor.up_to_date && !factor.grow(l, Qy.dot(y))) factor.up_to_date = false;
            } else {
                // Neither curvature nor descent: nothing to gain along p.
                largest_step = 0.0;
                factor.up_to_date = false;
            }
        } else {
            minorDirection(basis, factor, reduced_gradient, p);
            if (factor.not_positive_definite) {
                runtime.status = QpModelStatus::kUndetermined;
                return;
            }
            inst.A.mat.multiply(p, row_move);
            zeroActiveEntries(basis, mcon, row_move, p);
            inst.Q.mat.multiply(p, Qp);
            // A Newton step that only the regularisation keeps finite runs
            // along a ray of the model: it is not cut at length 1 (unless a
            // bound blocks it past there, see the ratio test).
            if (curvatureAlong(p, Qp, gradient.get(), regularisation).ray) {
                largest_step = kInf;
                regularised_step = 1.0;
            }
        }
        // Zero step.
        double norm2 = 0.0;
        for (int k = 0; k < p.num_nz; ++k) norm2 += p.value[p.index[k]] * p.value[p.index[k]];
        if (norm2 < settings.direction_norm_tolerance || largest_step == 0.0) {
            stationary = true;
            step_taken = false;
        }
        if (step_taken) {
            ++stats.num_iterations;
            auto ratioTest = [&](double max_step) {
                return settings.ratio_test == 1
                           ? textbookStep(runtime, p, row_move, inst, max_step)
                           : twoPassStep(runtime, p, row_move, runtime.relaxed_instance, max_step);
            };
            QpStep step = ratioTest(largest_step);
            if (step.blocking_constraint != -1 && step.length > regularised_step) {
                // A blocked ray step past the regularised minimiser lowers
                // the model's objective but raises the regularised one, which
                // the Newton steps that follow decrease again: the two
                // objectives can take turns for ever (a cycle of working sets
                // with steps of 1e6 and more). Such a step is taken only
                // while its landing point lowers the model's objective below
                // that of every earlier one, within a budget; otherwise it
                // stops at the regularised minimiser, so that every step
                // descends on the regularised objective.
                const double t = step.length;
                const QpWorkVector& g = gradient.get();
                double x2 = 0.0, xp = 0.0, p2 = 0.0;
                for (int j = 0; j < n; ++j) {
                    x2 += runtime.primal.value[j] * runtime.primal.value[j];
                    xp += runtime.primal.value[j] * p.value[j];
                    p2 += p.value[j] * p.value[j];
                }
                const double model_now = inst.objectiveValue(runtime.primal) - 0.5 * regularisation * x2;
                const double model_slope = g.dot(p) - regularisation * xp;
                const double model_kappa = p.dot(Qp) - regularisation * p2;
                const double landing = model_now + t * model_slope + 0.5 * t * t * model_kappa;
                const bool progress =
                    overshoots == 0 || landing < lowest_landing - 1e-9 * std::max(1.0, std::fabs(lowest_landing));
                if (progress && overshoots < overshoot_budget) {
                    lowest_landing = landing;
                    ++overshoots;
                } else {
                    step = ratioTest(regularised_step);
                    // A released constraint joined the null space without
                    // growing the factor.
                    if (zero_curvature && step.blocking_constraint == -1) factor.up_to_date = false;
                }
            }
            if (step.blocking_constraint == -1) {
                if (step.length == kInf) {
                    runtime.status = QpModelStatus::kUnbounded;
                    return;
                }
                stationary = false;
            } else {
                const int32_t e = step.blocking_constraint;
                int32_t s = 0, q = -1;
                if (selectLeavingConstraint(basis, e, d, s, q) != 0) {
                    runtime.status = QpModelStatus::kUndetermined;
                    return;
                }
                const bool e_was_nonactive = q == e;
                // After a ray step the factor was neither grown nor shrunk,
                // but its null space lost q and gained the released
                // constraint: it is rebuilt before its next use.
                if (!zero_curvature) {
                    factor.shrink(d, s, e_was_nonactive);
                } else {
                    factor.up_to_date = false;
                }
                if (std::find(basis.active_list.begin(), basis.active_list.end(), e) != basis.active_list.end()) {
                    qpLog(runtime.settings, HgLogType::kWarning, "Degeneracy? constraint %d already in basis\n", e);
                    runtime.status = QpModelStatus::kUndetermined;
                    return;
                }
                basis.status_map[q] = 0;
                basis.status_map[e] = step.at_lower ? 1 : 2;
                basis.active_list.push_back(e);
                const int32_t q_position = basis.position_of[q];
                basis.basic_index[q_position] = e;
                removeFromList(basis.nonactive_list, q);
                basis.update(settings, e, q, *pricing);
                if (basis.updates_since_refactor != 0) {
                    basis.position_of[q] = -1;
                    basis.position_of[e] = q_position;
                }
                if (basis.numActive() != n) stationary = false;
            }
            runtime.primal.saxpy(step.length, p);
            runtime.row_activity.saxpy(step.length, row_move);
            gradient.update(Qp, step.length);
            reduced_costs.up_to_date = false;
            reduced_gradient.up_to_date = false;
        }
        if (stats.num_iterations >= settings.iteration_limit) {
            finish(QpModelStatus::kIterationLimit);
            return;
        }
    }
}
