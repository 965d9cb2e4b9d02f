#include "tarvos/ipm/ipk/ipm.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>

#include "tarvos/ipm/ipk/basis.h"
#include "tarvos/ipm/ipk/utils.h"

namespace ipk {

namespace {
double norm2(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x * x;
  return std::sqrt(s);
}
inline bool finite(double v) { return std::isfinite(v); }

// mean barrier product after primal and dual steps ap, ad along step
double TrialMu(const Iterate& it, const Step& step, double ap, double ad) {
  double sum = 0.0;
  int64_t count = 0;
  for (size_t j = 0; j < it.x.size(); ++j) {
    const int32_t jj = static_cast<int32_t>(j);
    if (it.has_barrier_lb(jj)) {
      sum += (it.xl[j] + ap * step.dxl[j]) * (it.zl[j] + ad * step.dzl[j]);
      ++count;
    }
    if (it.has_barrier_ub(jj)) {
      sum += (it.xu[j] + ap * step.dxu[j]) * (it.zu[j] + ad * step.dzu[j]);
      ++count;
    }
  }
  return sum / static_cast<double>(count);
}

// true when the step moves every entry the iterate's update touches by a
// finite amount
bool StepIsFinite(const Iterate& it, const Step& step, double ap, double ad) {
  if (!finite(ap) || !finite(ad)) return false;
  for (size_t j = 0; j < it.x.size(); ++j) {
    const int32_t jj = static_cast<int32_t>(j);
    if (it.state[j] != Iterate::fixed && !finite(step.dx[j])) return false;
    if (it.has_barrier_lb(jj) && !(finite(step.dxl[j]) && finite(step.dzl[j]))) return false;
    if (it.has_barrier_ub(jj) && !(finite(step.dxu[j]) && finite(step.dzu[j]))) return false;
  }
  for (double v : step.dy)
    if (!finite(v)) return false;
  return true;
}
}  // namespace

// The status of a run that stopped making progress, from its objectives:
// diverging ones tell an infeasibility (the two swap for a dualized model).
// A point that meets the rows and bounds of the solver form within the
// feasibility test shows that form feasible, and one that meets its dual
// rows bounds its objective: diverging objectives beside such a point come
// from a dual (or primal) iterate thrown off by its last steps, not from a
// ray. On the degenerate LPs with row duals of 1e6 the dual residual rose
// from 3e-9 to 7e4 in four blocked steps and the dual objective with it to
// 3e12, while the primal iterate stayed within 5e-9 of its rows.
// Diverging objectives are no proof either: a verdict also needs the point
// to certify it (Iterate::PrimalInfeasibilityRatio, DualInfeasibilityRatio
// within Iterate::kCertificateTol). Unscaled, a bounded LP with entries
// from 0.001 to 1e5 and an optimum of -3.05e8 stalled at a primal objective
// of -3.07e8 beside a dual objective of 1.1e4, whose values as a ray leave
// the rows off by 2.9e-3 per unit of objective.
int32_t StalledStatus(const StalledPoint& point, bool dualized) {
  const double P = point.primal_objective, D = point.dual_objective;
  if (D > std::max(1.0, 10 * std::fabs(P)) && !point.primal_feasible &&
      point.primal_infeasibility_ratio <= point.certificate_tol)
    return dualized ? IPK_STATUS_dual_infeas : IPK_STATUS_primal_infeas;
  if (P < -std::max(1.0, 10 * std::fabs(D)) && !point.dual_feasible &&
      point.dual_infeasibility_ratio <= point.certificate_tol)
    return dualized ? IPK_STATUS_primal_infeas : IPK_STATUS_dual_infeas;
  return IPK_STATUS_no_progress;
}

double StepToBoundary(const std::vector<double>& x, const std::vector<double>& dx,
                      int32_t* block, double alpha) {
  int32_t b = -1;
  for (size_t j = 0; j < x.size(); ++j)
    if (x[j] + alpha * dx[j] < 0) {
      alpha = -(x[j] * 0.9999999999999998) / dx[j];
      b = static_cast<int32_t>(j);
    }
  if (block) *block = b;
  return alpha;
}

void IPM::StartingPoint(KKTSolver* k, Iterate* it, Info* inf) {
  kkt = k;
  iterate = it;
  info = inf;
  const Model& model = it->model;
  const int32_t m = model.num_rows, N = model.num_cols + m;
  const SparseMatrix& A = model.matrix;
  const std::vector<double>& lb = model.lower;
  const std::vector<double>& ub = model.upper;
  const std::vector<double>& c = model.cost;
  std::vector<double> x(N, 0.0), xl(N), xu(N), zl(N, 0.0), zu(N, 0.0), y(m, 0.0), d(N, 0.0);
  kkt->TimedFactorize(nullptr, info);
  if (info->errflag) return;
  std::vector<double> r = model.rhs;
  for (int32_t j = 0; j < N; ++j) {
    x[j] = std::min(ub[j], std::max(lb[j], 0.0));
    if (x[j] != 0.0) ScatterColumn(A, j, -x[j], r);
  }
  const std::vector<double> zeroN(N, 0.0), zeroM(m, 0.0);
  kkt->TimedSolve(zeroN, r, 0.1 * Infnorm(r), d, y, info);
  if (info->errflag) return;
  double viol = 0.0;
  for (int32_t j = 0; j < N; ++j) {
    x[j] += d[j];
    xl[j] = x[j] - lb[j];
    xu[j] = ub[j] - x[j];
    viol = std::max({viol, -xl[j], -xu[j]});
  }
  for (int32_t j = 0; j < N; ++j) {
    xl[j] += 1.5 * viol + 1.0;
    xu[j] += 1.5 * viol + 1.0;
  }
  const double cnorm = norm2(c);
  if (cnorm != 0.0) {
    std::vector<double> yc(m, 0.0);
    kkt->TimedSolve(c, zeroM, 0.1 * Infnorm(c), d, yc, info);
    if (info->errflag) return;
    y = yc;
    for (int32_t j = 0; j < N; ++j) zl[j] = c[j] - DotColumn(A, j, y);
    if (norm2(zl) < 0.05 * cnorm) {
      for (int32_t j = 0; j < N; ++j) zl[j] += 0.05 * c[j];
      for (double& v : y) v *= 0.95;
    }
    for (int32_t j = 0; j < N; ++j) {
      const double t = zl[j];
      const bool fl = finite(lb[j]), fu = finite(ub[j]);
      if (fl && fu) {
        zl[j] = 0.5 * t;
        zu[j] = -0.5 * t;
      } else if (fl) {
        zl[j] = t;
        zu[j] = 0.0;
      } else if (fu) {
        zl[j] = 0.0;
        zu[j] = -t;
      } else {
        zl[j] = zu[j] = 0.0;
      }
    }
    double w = 0.0;
    for (int32_t j = 0; j < N; ++j) w = std::max({w, -zl[j], -zu[j]});
    for (int32_t j = 0; j < N; ++j) {
      if (finite(lb[j])) zl[j] += 1.5 * w + 1.0;
      if (finite(ub[j])) zu[j] += 1.5 * w + 1.0;
    }
  } else {
    for (int32_t j = 0; j < N; ++j) {
      zl[j] = finite(lb[j]) ? 1.0 : 0.0;
      zu[j] = finite(ub[j]) ? 1.0 : 0.0;
    }
  }
  double S = 1.0, R = 1.0, Q = 1.0;
  for (int32_t j = 0; j < N; ++j) {
    if (finite(lb[j])) {
      S += zl[j] * xl[j];
      R += xl[j];
      Q += zl[j];
    }
    if (finite(ub[j])) {
      S += zu[j] * xu[j];
      R += xu[j];
      Q += zu[j];
    }
  }
  for (int32_t j = 0; j < N; ++j) {
    xl[j] += 0.5 * S / Q;
    xu[j] += 0.5 * S / Q;
    if (finite(lb[j])) zl[j] += 0.5 * S / R;
    if (finite(ub[j])) zu[j] += 0.5 * S / R;
  }
  it->Initialize(x, xl, xu, y, zl, zu);
  it->Evaluate();
  best_complementarity = it->complementarity;
}

void IPM::Run(KKTSolver* k, Iterate* it, Info* inf) {
  kkt = k;
  iterate = it;
  info = inf;
  const Model& model = it->model;
  num_bad_iter = 0;
  Step step(model.num_rows, model.num_cols);
  // Long steps are no proof of progress: when the Newton directions cannot
  // reduce a residual (an inconsistent row or column of the model, or a
  // diverging ray whose objective grows linearly), the iterate takes full
  // steps forever while the residuals and mu stay where they are. A run in
  // which none of the primal residual, the dual residual and mu has fallen
  // below 0.9 of its reference for kStallLimit iterations in a row is stuck
  // and ends like a run of short steps. A NaN never counts as progress.
  constexpr int32_t kStallLimit = 30;
  int32_t num_stalled_iter = 0;
  constexpr int32_t kComplementaryLimit = 10;
  int32_t num_complementary_iter = 0;
  double best_shortfall = INFINITY;
  std::unique_ptr<Iterate> best_point;
  it->Evaluate();
  double ref_pinf = it->primal_infeasibility, ref_dinf = it->dual_infeasibility, ref_mu = it->mu;
  // The objectives of the last iterate whose objectives and mu were finite.
  // A step along a diverging ray can overflow; the iterate it leaves has no
  // finite objectives to judge by, and the stop is judged by these.
  StalledPoint last(*it);
  for (;;) {
    it->Evaluate();
    const bool overflow = !finite(it->PrimalObjective()) || !finite(it->DualObjective()) || !finite(it->mu);
    if (!overflow && it->TerminationCriterionMet()) {
      info->status_ipm = IPK_STATUS_optimal;
      break;
    }
    if (!overflow) last = StalledPoint(*it);
    // Iterations past a feasible and optimal point that only serve the
    // complementarity test end optimal when they stall, reach the
    // iteration limit or have run kComplementaryLimit times without halving
    // the shortfall of that test (degenerate pairs, both gap and dual tiny,
    // close by a factor of ten per iteration only once mu is small).
    // Such an end returns the iterate of the smallest shortfall among these
    // iterations: near the limits of the arithmetic the residuals of the
    // last iterates cycle, and the last one need not be the best.
    const bool converged = !overflow && it->complementary_tol > 0 && it->FeasibleAndOptimal();
    if (!converged) {
      num_complementary_iter = 0;
      best_shortfall = INFINITY;
      best_point.reset();
    } else {
      if (it->complementary_shortfall < 0.5 * best_shortfall) {
        best_shortfall = it->complementary_shortfall;
        num_complementary_iter = 0;
      } else {
        ++num_complementary_iter;
      }
      if (!best_point || it->complementary_shortfall < best_point->complementary_shortfall)
        best_point = std::make_unique<Iterate>(*it);
    }
    auto end_converged = [&] {
      if (best_point && best_point->complementary_shortfall < it->complementary_shortfall)
        it->CopyPoint(*best_point);
      info->status_ipm = IPK_STATUS_optimal;
    };
    if (overflow || num_bad_iter >= 5 || num_stalled_iter >= kStallLimit ||
        it->complementarity > 1e6 * best_complementarity ||
        num_complementary_iter > kComplementaryLimit) {
      if (converged)
        end_converged();
      else
        info->status_ipm = StalledStatus(last, model.dualized);
      break;
    }
    if (info->iter >= maxiter_) {
      if (converged)
        end_converged();
      else
        info->status_ipm = IPK_STATUS_iter_limit;
      break;
    }
    if ((info->errflag = control.CheckInterrupt(info->iter)) != 0) break;
    kkt->TimedFactorize(it, info);
    if (info->errflag) break;
    Predictor(step);
    if (info->errflag) break;
    Corrector(step);
    if (info->errflag) break;
    MakeStep(step, false);
    if (!StepIsFinite(*it, step, step_primal, step_dual)) {
      // the iterate stays as it is: judged like a stalled run
      info->status_ipm = StalledStatus(last, model.dualized);
      break;
    }
    it->Update(step_primal, step.dx.data(), step.dxl.data(), step.dxu.data(), step_dual,
               step.dy.data(), step.dzl.data(), step.dzu.data());
    if (std::min(step_primal, step_dual) < 0.05)
      ++num_bad_iter;
    else
      num_bad_iter = 0;
    it->Evaluate();
    best_complementarity = std::min(best_complementarity, it->complementarity);
    bool progress = false;
    if (it->primal_infeasibility < 0.9 * ref_pinf) {
      ref_pinf = it->primal_infeasibility;
      progress = true;
    }
    if (it->dual_infeasibility < 0.9 * ref_dinf) {
      ref_dinf = it->dual_infeasibility;
      progress = true;
    }
    if (it->mu < 0.9 * ref_mu) {
      ref_mu = it->mu;
      progress = true;
    }
    num_stalled_iter = progress ? 0 : num_stalled_iter + 1;
    info->iter++;
    PrintOutput();
  }
  if (info->errflag == IPK_ERROR_user_interrupt) {
    info->errflag = 0;
    info->status_ipm = IPK_STATUS_user_interrupt;
  } else if (info->errflag == IPK_ERROR_time_limit) {
    info->errflag = 0;
    info->status_ipm = IPK_STATUS_time_limit;
  } else if (info->errflag != 0) {
    info->status_ipm = IPK_STATUS_failed;
  }
  if (control.parameters().run_centring && info->status_ipm == IPK_STATUS_optimal &&
      info->centring_attempted == 0)
    Centring(step);
}

void IPM::SolveNewtonSystem(const double* rb, const double* rc, const double* rl,
                            const double* ru, const std::vector<double>& sl,
                            const std::vector<double>& su, Step& step) {
  Iterate& it = *iterate;
  const Model& model = it.model;
  const int32_t m = model.num_rows, N = model.num_cols + m;
  const SparseMatrix& A = model.matrix;
  auto at = [](const double* v, int32_t j) { return v ? v[j] : 0.0; };
  std::vector<double> u(N), v(m);
  for (int32_t j = 0; j < N; ++j) {
    u[j] = -at(rc, j);
    if (it.has_barrier_lb(j)) u[j] += (it.zl[j] * at(rl, j) + sl[j]) / it.xl[j];
    if (it.has_barrier_ub(j)) u[j] -= (su[j] - it.zu[j] * at(ru, j)) / it.xu[j];
    if (it.state[j] == Iterate::fixed) u[j] = 0.0;
  }
  for (int32_t i = 0; i < m; ++i) v[i] = at(rb, i);
  it.Evaluate();
  const double tol = std::sqrt(it.mu) * control.parameters().kkt_tolerance;
  kkt->TimedSolve(u, v, tol, step.dx, step.dy, info);
  if (info->errflag) return;
  for (double& d : step.dy) d = -d;
  for (int32_t j = 0; j < N; ++j) {
    if (it.state[j] > Iterate::barrier_boxed) {
      step.dxl[j] = step.dzl[j] = step.dxu[j] = step.dzu[j] = 0.0;
      continue;
    }
    step.dxl[j] = step.dx[j] - at(rl, j);
    step.dzl[j] = (sl[j] - it.zl[j] * step.dxl[j]) / it.xl[j];
    step.dxu[j] = at(ru, j) - step.dx[j];
    step.dzu[j] = (su[j] - it.zu[j] * step.dxu[j]) / it.xu[j];
    const double s = DotColumn(A, j, step.dy);
    if (!finite(it.xl[j]))
      step.dzu[j] = step.dzl[j] - at(rc, j) + s;
    else if (!finite(it.xu[j]))
      step.dzl[j] = at(rc, j) + step.dzu[j] - s;
    else if (it.xu[j] * it.zl[j] >= it.xl[j] * it.zu[j])
      step.dzl[j] = at(rc, j) + step.dzu[j] - s;
    else
      step.dzu[j] = step.dzl[j] - at(rc, j) + s;
  }
}

void IPM::Predictor(Step& step) {
  Iterate& it = *iterate;
  const size_t N = it.x.size();
  std::vector<double> sl(N, 0.0), su(N, 0.0);
  for (size_t j = 0; j < N; ++j) {
    const int32_t jj = static_cast<int32_t>(j);
    if (it.has_barrier_lb(jj)) sl[j] = -it.xl[j] * it.zl[j];
    if (it.has_barrier_ub(jj)) su[j] = -it.xu[j] * it.zu[j];
  }
  SolveNewtonSystem(it.primal_residual.data(), it.dual_residual.data(),
                    it.lower_residual.data(), it.upper_residual.data(), sl, su, step);
}

void IPM::Corrector(Step& step) {
  Iterate& it = *iterate;
  const size_t N = it.x.size();
  const double mu = it.mu;
  const double ap =
      std::min(StepToBoundary(it.xl, step.dxl, nullptr, 1.0), StepToBoundary(it.xu, step.dxu, nullptr, 1.0));
  const double ad =
      std::min(StepToBoundary(it.zl, step.dzl, nullptr, 1.0), StepToBoundary(it.zu, step.dzu, nullptr, 1.0));
  const double mu_aff = TrialMu(it, step, ap, ad);
  const double sigma = std::pow(mu_aff / mu, 3);
  std::vector<double> sl(N, 0.0), su(N, 0.0);
  for (size_t j = 0; j < N; ++j) {
    const int32_t jj = static_cast<int32_t>(j);
    if (it.has_barrier_lb(jj)) sl[j] = sigma * mu - it.xl[j] * it.zl[j] - step.dxl[j] * step.dzl[j];
    if (it.has_barrier_ub(jj)) su[j] = sigma * mu - it.xu[j] * it.zu[j] - step.dxu[j] * step.dzu[j];
  }
  SolveNewtonSystem(it.primal_residual.data(), it.dual_residual.data(),
                    it.lower_residual.data(), it.upper_residual.data(), sl, su, step);
}

void IPM::MakeStep(const Step& step, bool centring) {
  Iterate& it = *iterate;
  int32_t bxl, bxu, bzl, bzu;
  const double sxl = StepToBoundary(it.xl, step.dxl, &bxl, 1.0);
  const double sxu = StepToBoundary(it.xu, step.dxu, &bxu, 1.0);
  const double szl = StepToBoundary(it.zl, step.dzl, &bzl, 1.0);
  const double szu = StepToBoundary(it.zu, step.dzu, &bzu, 1.0);
  const double ap = std::fmin(sxl, sxu), ad = std::fmin(szl, szu);
  const double mu_t = TrialMu(it, step, ap, ad) / 10.000000000000002;
  double sp = 1.0, sd = 1.0;
  if (ap < 1.0) {
    const bool lower = sxl <= sxu;
    const int32_t p = lower ? bxl : bxu;
    const double x = lower ? it.xl[p] : it.xu[p], dx = lower ? step.dxl[p] : step.dxu[p];
    const double z = lower ? it.zl[p] : it.zu[p], dz = lower ? step.dzl[p] : step.dzu[p];
    sp = std::min(1.0, std::max(0.9 * ap, (x - mu_t / (z + ad * dz)) / (-dx)));
  }
  if (ad < 1.0) {
    const bool lower = szl <= szu;
    const int32_t q = lower ? bzl : bzu;
    const double x = lower ? it.xl[q] : it.xu[q], dx = lower ? step.dxl[q] : step.dxu[q];
    const double z = lower ? it.zl[q] : it.zu[q], dz = lower ? step.dzl[q] : step.dzu[q];
    sd = std::min(1.0, std::max(0.9 * ad, (z - mu_t / (x + ap * dx)) / (-dz)));
  }
  if (centring) {
    step_primal = sp * control.parameters().centring_step_scale;
    step_dual = sd * control.parameters().centring_step_scale;
  } else {
    step_primal = std::min(0.999999, sp);
    step_dual = std::min(0.999999, sd);
  }
}

void IPM::PrintHeader() {
  std::stringstream h;
  h << " " << FormatText("Iter", 4) << "  " << FormatText("P.res", 8) << " "
    << FormatText("D.res", 8) << "  " << FormatText("P.obj", 15) << " "
    << FormatText("D.obj", 15) << "  " << FormatText("mu", 8);
  control.Debug(1) << "  " << FormatText("stepsizes", 9) << "  " << FormatText("pivots", 7)
                   << " " << FormatText("kktiter", 7) << "  " << FormatText("P.fixed", 7) << " "
                   << FormatText("D.fixed", 7);
  control.Debug(4) << "  " << FormatText("svdmin(B)", 9);
  control.Debug(4) << "  " << FormatText("density", 8);
  h << '\n';
  control.LogStream(h);
}

void IPM::PrintOutput() {
  Iterate& it = *iterate;
  it.Evaluate();
  const bool mark = it.Feasible() && it.Optimal();
  auto sci = [](double x, int w, int p) { return FormatDouble(x, w, p, std::ios_base::scientific); };
  auto fixed = [](double x, int w, int p) { return FormatDouble(x, w, p, std::ios_base::fixed); };
  std::stringstream h;
  h << " " << FormatInt(info->iter, 3) << (mark ? "*" : " ") << "  "
    << sci(it.primal_infeasibility, 8, 2) << " " << sci(it.dual_infeasibility, 8, 2) << "  "
    << sci(it.PrimalObjective(), 15, 8) << " " << sci(it.DualObjective(), 15, 8) << "  "
    << sci(it.mu, 8, 2);
  control.Debug(1) << "  " << fixed(step_primal, 4, 2) << " " << fixed(step_dual, 4, 2) << "  "
                   << FormatInt(kkt->BasisChanges(), 7) << " " << FormatInt(kkt->Iterations(), 7);
  control.Debug(1) << "  " << FormatInt(info->dual_dropped, 7) << " "
                   << FormatInt(info->primal_dropped, 7);
  const Basis* basis = kkt->GetBasis();
  std::ostream& d4 = control.Debug(4);
  if (basis && !d4.fail()) {
    d4 << "  " << sci(basis->MinSingularValue(), 9, 2);
    Timer timer;
    const double density = basis->InverseDensity();
    info->time_symb_invert += timer.Elapsed();
    d4 << "  " << sci(density, 8, 2);
  } else {
    d4 << "  " << FormatText("-", 9) << "  " << FormatText("-", 8);
  }
  h << '\n';
  control.LogStream(h);
}

}  // namespace ipk
