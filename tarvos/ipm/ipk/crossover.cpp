/*
 * Turns a primal-dual point into a basic solution in two phases that share one basis. The dual
 * phase moves y and z, and the primal list is built only afterwards, because dual exchanges change
 * which variables are nonbasic; the primal phase then moves x alone. Both use a two-pass ratio
 * test: the first pass finds the longest step within a tolerance, the second picks the largest
 * pivot reachable within that step. A dual phase that does not end as optimal stops the run, with
 * the outcome in status_crossover.
 */
#include "tarvos/ipm/ipk/crossover.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "tarvos/ipm/ipk/utils.h"

namespace ipk {

namespace {

// status of a push phase from its error flag; a user interrupt is a status
// of its own so that the driver can report it (not a failed crossover)
void phase_status(Info* info) {
  if (info->errflag == IPK_ERROR_time_limit) {
    info->status_crossover = IPK_STATUS_time_limit;
    // Running out of time is an outcome and not an error, so the flag is cleared; only the failed
    // branch keeps it set.
    info->errflag = 0;
  } else if (info->errflag == IPK_ERROR_user_interrupt) {
    info->status_crossover = IPK_STATUS_user_interrupt;
    info->errflag = 0;
  } else if (info->errflag != 0) {
    info->status_crossover = IPK_STATUS_failed;
  } else {
    info->status_crossover = IPK_STATUS_optimal;
  }
}

void singular_value_line(const Control& control, const Basis& basis) {
  std::vector<double> v(basis.model.num_rows);
  control.Debug(1) << FormatLabel("Minimum singular value of basis matrix:")
                   << sci2(std::sqrt(1.0 / basis.EstimateMinSingularValue(v))) << '\n';
}

}  // namespace

void Crossover::Run(Basis& basis, std::vector<double>& x, std::vector<double>& y,
                    std::vector<double>& z, const double* weights, Info* info) {
  const Model& model = basis.model;
  const int32_t N = model.num_cols + model.num_rows;
  const std::vector<int32_t> order = SortedPermutation(N, weights, false);
  std::stringstream h;
  h << FormatLabel("Primal residual before push phase:") << sci2(PrimalResidual(model, x))
    << '\n'
    << FormatLabel("Dual residual before push phase:") << sci2(DualResidual(model, y, z))
    << '\n';
  control.LogStream(h);
  std::vector<int32_t> dual_list;
  for (int32_t j : order)
    if (basis.IsBasic(j) && z[j] != 0.0) dual_list.push_back(j);
  h << FormatLabel("Number of dual pushes required:") << dual_list.size() << '\n';
  control.LogStream(h);
  PushDualPhase(basis, y, z, dual_list, x, info);
  if (info->status_crossover != IPK_STATUS_optimal) return;
  std::vector<int32_t> primal_list;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const int32_t j = *it;
    if (!basis.IsNonbasic(j)) continue;
    if (x[j] == model.lower[j] || x[j] == model.upper[j]) continue;
    if (std::isinf(model.lower[j]) && std::isinf(model.upper[j]) && x[j] == 0.0) continue;
    primal_list.push_back(j);
  }
  h << FormatLabel("Number of primal pushes required:") << primal_list.size() << '\n';
  control.LogStream(h);
  PushPrimal(basis, x, primal_list, info);
  if (info->status_crossover == IPK_STATUS_optimal)
    control.Debug(1) << FormatLabel("Primal residual after push phase:")
                     << sci2(PrimalResidual(model, x)) << '\n'
                     << FormatLabel("Dual residual after push phase:")
                     << sci2(DualResidual(model, y, z)) << '\n';
}

void Crossover::PushDualPhase(Basis& basis, std::vector<double>& y, std::vector<double>& z,
                              const std::vector<int32_t>& variables,
                              const std::vector<double>& x, Info* info) {
  const Model& model = basis.model;
  const size_t N = x.size();
  // Bit 1 demands z >= 0 and bit 2 demands z <= 0. With bounds 0 and 10, x = 0 gives 1, x = 10
  // gives 2, and x = 4 gives 3, which holds z at zero. A fixed variable at its value gives 0 and
  // leaves z unrestricted.
  std::vector<int32_t> sign(N);
  for (size_t j = 0; j < N; ++j)
    sign[j] = (x[j] != model.upper[j] ? 1 : 0) + (x[j] != model.lower[j] ? 2 : 0);
  PushDual(basis, y, z, variables, sign, info);
}

// The listed variables must be basic and z must meet the sign conditions; otherwise logic_error is
// thrown before y or z changes. k advances only when a push completes or the reduced cost is
// already zero.
void Crossover::PushDual(Basis& basis, std::vector<double>& y, std::vector<double>& z,
                         const std::vector<int32_t>& variables, const std::vector<int32_t>& sign,
                         Info* info) {
  const Model& model = basis.model;
  const int32_t m = model.num_rows, N = model.num_cols + m;
  Timer timer;
  const Parameters& par = control.parameters();
  // In a dualized model primal and dual swap roles, so the tolerances swap as well.
  const double tol = model.dualized ? par.crossover_primal_tolerance : par.crossover_dual_tolerance;
  dual_pushes = dual_pivots = 0;
  for (int32_t j : variables)
    if (!basis.IsBasic(j)) throw std::logic_error("invalid variable in Crossover::PushDual");
  for (int32_t j = 0; j < N; ++j)
    if (((sign[j] & 1) && z[j] < 0) || ((sign[j] & 2) && z[j] > 0))
      throw std::logic_error("sign condition violated in Crossover::PushDual");
  PatternVector btran(m), row(N);
  control.ResetPrintInterval();
  info->errflag = 0;
  std::stringstream h;
  for (size_t k = 0; k < variables.size();) {
    if ((info->errflag = control.CheckInterrupt(-1)) != 0) break;
    const int32_t jb = variables[k];
    if (z[jb] == 0.0) {
      ++k;
      continue;
    }
    basis.TableauRow(jb, btran, row, false);
    double step = z[jb];
    int32_t jn = -1;
    // Pass one lets z[j] overshoot zero by tol and shortens the step at each larger violation.
    // With z[j] = 0.1, r = 0.5, step = 1, sign 1 and tol = 1e-7, z[j] would fall to -0.4, so step
    // becomes 0.2000002.
    row.forEachEntry([&](int32_t j, double r) {
      if (std::fabs(r) <= 1e-5) return;
      if ((sign[j] & 1) && z[j] - r * step < -tol) {
        step = (z[j] + tol) / r;
        jn = j;
      }
      if ((sign[j] & 2) && z[j] - r * step > tol) {
        step = (z[j] - tol) / r;
        jn = j;
      }
    });
    // Pass two considers the variables that reach zero within this step and keeps the one with the
    // largest |r|, giving up a little step length for a more stable pivot.
    if (jn >= 0) {
      jn = -1;
      double best = 1e-5;
      row.forEachEntry([&](int32_t j, double r) {
        if (std::fabs(r) <= best) return;
        if (std::fabs(step) >= std::fabs(z[j] / r) &&
            (((sign[j] & 1) && step * r > 0) || ((sign[j] & 2) && step * r < 0))) {
          jn = j;
          best = std::fabs(r);
        }
      });
    }
    if (jn < 0) {
      step = z[jb];
    } else {
      const double pivot = row[jn];
      if (std::fabs(pivot) < 1e-4) control.Debug(3) << " |pivot| = " << sci2(std::fabs(pivot)) << '\n';
      bool exchanged = false;
      info->errflag = basis.TryExchange(jb, jn, pivot, +1, &exchanged);
      if (info->errflag) {
        singular_value_line(control, basis);
        break;
      }
      // Without an exchange the same variable is tried again from a newly computed row, with y and
      // z still untouched.
      if (!exchanged) continue;
      ++dual_pivots;
      // The ratio without tol takes z[jn] to zero. Other variables may cross zero by up to tol,
      // and the clamps below bring them back.
      step = z[jn] / row[jn];
    }
    if (step != 0.0) {
      btran.forEachEntry([&](int32_t i, double v) { y[i] += step * v; });
      row.forEachEntry([&](int32_t j, double r) {
        z[j] -= step * r;
        if (sign[j] & 1) z[j] = std::max(z[j], 0.0);
        if (sign[j] & 2) z[j] = std::min(z[j], 0.0);
      });
      z[jb] -= step;
    }
    if (jn >= 0) z[jn] = 0.0;
    ++dual_pushes;
    ++k;
    h << " " << FormatInt(static_cast<int64_t>(variables.size() - k), 8)
      << " dual pushes remaining (" << FormatInt(dual_pivots, 7) << " pivots)\n";
    control.LogAtInterval(h);
  }
  phase_status(info);
  time_dual = timer.Elapsed();
}

void Crossover::PushPrimal(Basis& basis, std::vector<double>& x,
                           const std::vector<int32_t>& variables, Info* info) {
  const Model& model = basis.model;
  const int32_t m = model.num_rows, N = model.num_cols + m;
  const std::vector<double>& lb = model.lower;
  const std::vector<double>& ub = model.upper;
  Timer timer;
  const Parameters& par = control.parameters();
  const double tol = model.dualized ? par.crossover_dual_tolerance : par.crossover_primal_tolerance;
  primal_pushes = primal_pivots = 0;
  for (int32_t j : variables)
    if (!basis.IsNonbasic(j)) throw std::logic_error("invalid variable in Crossover::PushPrimal");
  for (int32_t j = 0; j < N; ++j)
    if (x[j] < lb[j] || x[j] > ub[j])
      throw std::logic_error("bound condition violated in Crossover::PushPrimal");
  // These copies are indexed by basis position. During the loop they hold the current values of
  // the basic variables, and x is stale for those until the copy back at the end.
  std::vector<double> xbasic = CopyBasic(x, basis), lbbasic = CopyBasic(lb, basis),
                      ubbasic = CopyBasic(ub, basis);
  PatternVector ftran(m);
  control.ResetPrintInterval();
  info->errflag = 0;
  std::stringstream h;
  for (size_t k = 0; k < variables.size();) {
    if ((info->errflag = control.CheckInterrupt(-1)) != 0) break;
    const int32_t jn = variables[k];
    if (x[jn] == lb[jn] || x[jn] == ub[jn] ||
        (x[jn] == 0.0 && std::isinf(lb[jn]) && std::isinf(ub[jn]))) {
      ++k;
      continue;
    }
    // The nearer bound wins and a tie goes to the lower one: with bounds 0 and 10, x = 7 aims at
    // 10 with step -3, and x = 5 aims at 0.
    double target;
    if (std::isinf(lb[jn]))
      target = std::isinf(ub[jn]) ? 0.0 : ub[jn];
    else if (std::isinf(ub[jn]))
      target = lb[jn];
    else
      target = ub[jn] - x[jn] < x[jn] - lb[jn] ? ub[jn] : lb[jn];
    double step = x[jn] - target;
    basis.SolveForUpdate(jn, ftran);
    int32_t p = -1;
    bool at_lower = true;
    // Lowering x[jn] by step changes basic value i by +step * a, hence the plus signs here against
    // the minus signs in PushDual.
    ftran.forEachEntry([&](int32_t i, double a) {
      if (std::fabs(a) <= 1e-5) return;
      if (lbbasic[i] - tol > xbasic[i] + a * step) {
        step = (lbbasic[i] - xbasic[i] - tol) / a;
        p = i;
        at_lower = true;
      }
      if (xbasic[i] + a * step > ubbasic[i] + tol) {
        step = (ubbasic[i] - xbasic[i] + tol) / a;
        p = i;
        at_lower = false;
      }
    });
    if (p >= 0) {
      // Ratios now use the distance to the bound itself; an infinite bound gives an infinite ratio
      // and cannot block. at_lower has to follow the winner, as it decides where the leaving
      // variable lands.
      p = -1;
      double best = 1e-5;
      ftran.forEachEntry([&](int32_t i, double a) {
        if (std::fabs(a) <= best) return;
        if (step * a < 0 && std::fabs(step) >= std::fabs((lbbasic[i] - xbasic[i]) / a)) {
          p = i;
          at_lower = true;
          best = std::fabs(a);
        }
        if (step * a > 0 && std::fabs(step) >= std::fabs((ubbasic[i] - xbasic[i]) / a)) {
          p = i;
          at_lower = false;
          best = std::fabs(a);
        }
      });
    }
    int32_t jb = -1;
    if (p < 0) {
      step = x[jn] - target;
    } else {
      jb = basis[p];
      const double pivot = ftran[p];
      if (std::fabs(pivot) < 1e-4) control.Debug(3) << " |pivot| = " << sci2(std::fabs(pivot)) << '\n';
      bool exchanged = false;
      info->errflag = basis.TryExchange(jb, jn, pivot, -1, &exchanged);
      if (info->errflag) {
        singular_value_line(control, basis);
        break;
      }
      if (!exchanged) continue;
      ++primal_pivots;
      step = ((at_lower ? lbbasic[p] : ubbasic[p]) - xbasic[p]) / ftran[p];
    }
    if (step != 0.0) {
      ftran.forEachEntry([&](int32_t i, double a) {
        xbasic[i] += step * a;
        xbasic[i] = std::max(xbasic[i], lbbasic[i]);
        xbasic[i] = std::min(xbasic[i], ubbasic[i]);
      });
      x[jn] -= step;
    }
    if (p < 0) {
      // Assigned directly, so that exact comparisons with the bound hold afterwards whatever the
      // subtraction rounded to.
      x[jn] = target;
    } else {
      // The leaving variable lands exactly on its bound. Slot p then takes over the value and
      // bounds of jn, which keeps the copies in step with the basis.
      x[jb] = at_lower ? lbbasic[p] : ubbasic[p];
      xbasic[p] = x[jn];
      lbbasic[p] = lb[jn];
      ubbasic[p] = ub[jn];
    }
    ++primal_pushes;
    ++k;
    h << " " << FormatInt(static_cast<int64_t>(variables.size() - k), 8)
      << " primal pushes remaining (" << FormatInt(primal_pivots, 7) << " pivots)\n";
    control.LogAtInterval(h);
  }
  // Interrupts and errors also leave the loop by break, so basic values moved so far reach x in
  // those cases too.
  for (int32_t q = 0; q < m; ++q) x[basis[q]] = xbasic[q];
  phase_status(info);
  time_primal = timer.Elapsed();
}

}  // namespace ipk
