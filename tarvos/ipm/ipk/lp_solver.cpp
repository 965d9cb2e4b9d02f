#include "tarvos/ipm/ipk/lp_solver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <sstream>
#include <stdexcept>

#include "tarvos/ipm/ipk/crossover.h"
#include "tarvos/ipm/ipk/ipm.h"
#include "tarvos/ipm/ipk/kkt_solver.h"
#include "tarvos/ipm/ipk/kkt_solver_basis.h"

namespace ipk {

namespace {
// Row duals beyond this lie far out along an unbounded set of optimal duals
// (the engine entry judges the reduced costs of such an answer alike).
constexpr double kFarRowDual = 1e8;
}  // namespace

int LpSolver::LoadModel(int32_t num_constr, int32_t num_var, const int32_t* Ap,
                        const int32_t* Ai, const double* Ax, const double* rhs,
                        const char* constr_type, double obj_offset, const double* obj,
                        const double* lower, const double* upper) {
  model.Clear();
  ClearSolution();
  const int err = model.Load(control, num_constr, num_var, Ap, Ai, Ax, rhs, constr_type,
                             obj_offset, obj, lower, upper);
  ClearSolution();
  return err;
}

void LpSolver::ClearSolution() {
  iterate.reset();
  basis.reset();
  x_crossover.clear();
  y_crossover.clear();
  z_crossover.clear();
  crossover_weights.clear();
  basic_statuses.clear();
  polished.clear();
  info = Info();
  info.num_var = model.num_var;
  info.num_constr = model.num_constr;
  info.num_entries = model.num_entries;
  info.num_rows_solver = model.num_rows;
  info.num_cols_solver = model.num_cols + model.num_rows;
  info.num_entries_solver = model.matrix.entries();
  info.dualized = model.dualized;
  info.dense_cols = model.num_dense_cols;
}

int32_t LpSolver::Solve() {
  if (model.num_cols == 0) {
    info.status = IPK_STATUS_no_model;
    return info.status;
  }
  ClearSolution();
  control.ResetTimer();
  control.OpenLogFile();
  control.LogText("IPK version 1.0\n");
  const Parameters p = control.parameters();  // a retry changes the control's copy
  try {
    InteriorPointSolve();
    // The main phase solves its Newton systems inexactly; on a few badly
    // scaled LPs the inexact directions lose progress. Such a stop is
    // repeated from a fresh starting point with KKT solves ten times tighter,
    // twice at most, within the same iteration and time limits.
    for (int32_t retry = 0; retry < 2 && info.status_ipm == IPK_STATUS_no_progress && !p.run_centring;
         ++retry) {
      Parameters tighter = control.parameters();
      tighter.kkt_tolerance *= 0.1;
      control.parameters(tighter);
      std::stringstream h;
      h << " No progress: solving again with KKT tolerance " << sci2(tighter.kkt_tolerance) << '\n';
      control.LogStream(h);
      basis.reset();
      info.status_ipm = IPK_STATUS_not_run;
      InteriorPointSolve();
      // the stop without progress stands unless the repeat proves otherwise:
      // an infeasibility verdict of the repeat must be certified by its point
      const bool verdict =
          info.status_ipm == IPK_STATUS_primal_infeas || info.status_ipm == IPK_STATUS_dual_infeas;
      if (verdict && !InfeasibilityCertified()) {
        control.LogText(" No progress: the repeat's infeasibility is not certified by its point\n");
        info.status_ipm = IPK_STATUS_no_progress;
      }
    }
    if (control.parameters().kkt_tolerance != p.kkt_tolerance) control.parameters(p);
    bool ran = false;
    const int32_t c = p.crossover_choice;
    if ((info.status_ipm == IPK_STATUS_optimal && c == 1) ||
        (info.status_ipm == IPK_STATUS_imprecise && (c == 1 || c == -1))) {
      control.LogText(c == 1 ? "Running crossover as requested\n"
                             : "Running crossover since IPK is imprecise\n");
      PrepareCrossover();
      RunCrossover();
      ran = true;
    }
    if (basis) {
      info.ftran_sparse = static_cast<double>(basis->num_ftran_sparse) / basis->num_ftran;
      info.btran_sparse = static_cast<double>(basis->num_btran_sparse) / basis->num_btran;
      info.time_lu_invert = basis->time_factorize;
      info.time_lu_update = basis->time_update;
      info.time_ftran = basis->time_ftran;
      info.time_btran = basis->time_btran;
      info.mean_fill = basis->MeanFill();
      double mx = 0.0;
      for (double f : basis->fill_factors) mx = std::max(mx, f);
      info.max_fill = mx;
    }
    const int32_t s = ran ? info.status_crossover : info.status_ipm;
    const bool infeas = [](int32_t v) {
      return v == IPK_STATUS_primal_infeas || v == IPK_STATUS_dual_infeas;
    }(info.status_ipm) || info.status_crossover == IPK_STATUS_primal_infeas ||
                        info.status_crossover == IPK_STATUS_dual_infeas;
    info.status = infeas || s == IPK_STATUS_optimal || s == IPK_STATUS_imprecise
                      ? IPK_STATUS_solved
                      : IPK_STATUS_stopped;
    PrintSummary();
  } catch (const std::bad_alloc&) {
    control.LogText(" out of memory\n");
    info.status = IPK_STATUS_out_of_memory;
  } catch (const std::exception& e) {
    std::stringstream h;
    h << " internal error: " << e.what() << '\n';
    control.LogStream(h);
    info.status = IPK_STATUS_internal_error;
  }
  info.time_total = control.Elapsed();
  WriteInfo(control.Debug(2), info);
  control.CloseLogFile();
  if (p.solver_analysis && basis) {
    const Basis& b = *basis;
    // The analysis goes to the log, as all of the solver's text does.
    char line[160];
    std::string text = "Basis data\n";
    std::snprintf(line, sizeof line, "    Num factorizations = %d\n", b.num_factorizations);
    text += line;
    std::snprintf(line, sizeof line, "    Num updates = %d\n", b.num_updates);
    text += line;
    if (b.num_ftran > 0) {
      std::snprintf(line, sizeof line, "    Average density of %7d FTRANs is %6.4f; sparse proportion = %6.4f\n",
                    b.num_ftran, b.sum_ftran_density / b.num_ftran,
                    static_cast<double>(b.num_ftran_sparse) / b.num_ftran);
      text += line;
    }
    if (b.num_btran > 0) {
      std::snprintf(line, sizeof line, "    Average density of %7d BTRANs is %6.4f; sparse proportion = %6.4f\n",
                    b.num_btran, b.sum_btran_density / b.num_btran,
                    static_cast<double>(b.num_btran_sparse) / b.num_btran);
      text += line;
    }
    double mx = 0.0;
    for (double f : b.fill_factors) mx = std::max(mx, f);
    std::snprintf(line, sizeof line, "    Mean fill-in %11.4g\n", b.MeanFill());
    text += line;
    std::snprintf(line, sizeof line, "    Max  fill-in %11.4g\n", mx);
    text += line;
    control.LogText(text);
  }
  return info.status;
}

bool LpSolver::InfeasibilityCertified() const {
  if (!iterate) return false;
  const bool primal = info.status_ipm == IPK_STATUS_primal_infeas;
  if (!primal && info.status_ipm != IPK_STATUS_dual_infeas) return false;
  const double tol = Iterate::kCertificateTol;
  // a primal infeasibility of the user's LP is one of the solver form unless
  // the form is the dual LP
  return primal != model.dualized ? iterate->PrimalInfeasibilityRatio() <= tol
                                  : iterate->DualInfeasibilityRatio() <= tol;
}

void LpSolver::MapIpmFlag() {
  if (info.errflag == IPK_ERROR_user_interrupt) {
    info.errflag = 0;
    info.status_ipm = IPK_STATUS_user_interrupt;
  } else if (info.errflag == IPK_ERROR_time_limit) {
    info.errflag = 0;
    info.status_ipm = IPK_STATUS_time_limit;
  } else if (info.errflag != 0) {
    info.status_ipm = IPK_STATUS_failed;
  } else {
    info.status_ipm = IPK_STATUS_not_run;
  }
}

void LpSolver::InteriorPointSolve() {
  const Parameters& p = control.parameters();
  control.LogText(p.run_centring ? "Interior point solve for analytic centre\n"
                                 : "Interior point solve\n");
  iterate = std::make_unique<Iterate>(model);
  polished.clear();
  iterate->feasibility_tol = p.ipm_feasibility_tolerance;
  iterate->optimality_tol = p.ipm_optimality_tolerance;
  if (p.crossover_choice != 0) iterate->start_crossover_tol = p.start_crossover_tolerance;
  // Without crossover after an optimal interior point the iterate itself is
  // the answer; its complementary point must then meet the engine's
  // absolute tolerances, which the relative tests above do not ensure.
  if (p.crossover_choice != 1 && !p.run_centring) {
    iterate->complementary_tol = 0.1 * p.ipm_feasibility_tolerance;
    iterate->user_kkt_tol = 0.5 * p.ipm_feasibility_tolerance;
  }
  IPM ipm(control);
  info.centring_attempted = 0;
  info.centring_reached = 0;
  ComputeStartingPoint(ipm);
  if (info.status_ipm == IPK_STATUS_not_run) RunInitialIPM(ipm);
  if (info.status_ipm == IPK_STATUS_not_run) BuildStartingBasis();
  if (info.status_ipm == IPK_STATUS_not_run && info.centring_attempted == 0) RunMainIPM(ipm);
  // A Krylov breakdown of the main phase on an iterate whose objectives
  // diverge is the infeasibility the stagnation test would have reported a
  // few steps later (the bound duals grow without limit along a ray).
  if (info.status_ipm == IPK_STATUS_failed && info.errflag >= 201 && info.errflag <= 205) {
    const int32_t stalled = StalledStatus(StalledPoint(*iterate), model.dualized);
    if (stalled != IPK_STATUS_no_progress) {
      std::stringstream h;
      h << " Krylov method failed (flag " << info.errflag << ") on diverging objectives\n";
      control.LogStream(h);
      info.errflag = 0;
      info.status_ipm = stalled;
    }
  }
  // An optimal point returned without crossover leaves the variables at a
  // bound a gap of the order of mu / z. A presolve reduction that turned a
  // row with large entries into that bound gives the gap back multiplied by
  // those entries, beyond the tolerances; the complementary point has no
  // such gaps and is returned when it meets the checks as well (the
  // absolute ones, and the relative gap and residuals below).
  // With no costs every feasible point is optimal and the interior point is
  // the analytic centre of the region, which callers read as such (a column
  // at a bound there is at that bound everywhere): it is not moved.
  const bool move_point = model.user_cost_norm > 0;
  if (info.status_ipm == IPK_STATUS_optimal && iterate->complementary_tol > 0 && move_point) {
    Iterate dropped(*iterate);
    dropped.DropToComplementaryPoint();
    const double limit = std::max(iterate->user_kkt_tol, iterate->UserKktViolation());
    if (dropped.UserKktViolation() <= limit) {
      dropped.Postprocess();
      Info dropped_info = info;
      EvaluateIterate(dropped, &dropped_info);
      if (!Imprecise(dropped_info)) iterate->CopyPoint(dropped);
    }
  }
  iterate->Postprocess();
  EvaluateIterate(*iterate, &info);
  // Without crossover the engine judges the point by its values and duals,
  // with the row activities recomputed from the values. The slack of a row
  // whose activity is 1e10 lies off it by rounding units of 1e-6, which the
  // relative primal residual counts against the norm of the bounds: a point
  // that meets the engine's check (with margin) and the gap and dual tests
  // is not imprecise by that residual alone.
  if (info.status_ipm == IPK_STATUS_optimal && Imprecise(info)) {
    const bool residual_only = std::fabs(info.rel_objgap) <= p.ipm_optimality_tolerance &&
                               info.rel_dresidual <= p.ipm_feasibility_tolerance;
    const bool judged_as_engine = iterate->complementary_tol > 0 && iterate->user_kkt_tol > 0;
    if (!residual_only || !judged_as_engine || iterate->UserKktViolation() > iterate->user_kkt_tol)
      info.status_ipm = IPK_STATUS_imprecise;
  }
  if (info.centring_attempted)
    info.status_ipm = info.centring_reached ? IPK_STATUS_optimal : IPK_STATUS_imprecise;
  // Terms of 1e10 that cancel in a row are multiples of 1e-6 whatever the
  // values: the row's activity meets the absolute tolerance only through the
  // columns with small terms, and the iterate gives no reason to pick those.
  // An optimal point that fails the check is returned with such columns
  // moved when the moved point meets it: with the margin the solve keeps
  // when it can, else within 0.9 of the tolerance (the check sums as the
  // engine does; the last places of values of 1e9 may leave no point
  // within half of it).
  //
  // An imprecise end is polished as well, and is optimal when its polished
  // point meets the check: a variable whose dual had vanished is held at its
  // value from then on, and the slack of an inactive row so held turns the
  // row into an equality that the later iterations obey; on a 8-column LP
  // the row duals then gave two columns off their bounds reduced costs of
  // 0.39 at an objective 4e-9 short of the optimum, and one of them on its
  // bound is the optimum.
  // (With crossover_choice -1 an imprecise end is left to the crossover.)
  const bool polish_end = (info.status_ipm == IPK_STATUS_optimal ||
                           (info.status_ipm == IPK_STATUS_imprecise && p.crossover_choice == 0)) &&
                          !info.centring_attempted && iterate->complementary_tol > 0 && move_point;
  const double violation = polish_end ? iterate->UserKktViolation() : 0.0;
  const bool fails_user_check = violation > iterate->user_kkt_tol;
  // A point that meets the check within 0.9 of the tolerance is no less an
  // answer than one polished to that level, which the polish does not touch.
  const double relaxed_tol = 0.9 * p.ipm_feasibility_tolerance;
  const bool was_imprecise = info.status_ipm == IPK_STATUS_imprecise;
  if (fails_user_check)
    for (double tol : {iterate->user_kkt_tol, relaxed_tol})
      if (violation > tol &&
          model.PolishInteriorSolution(iterate->x.data(), iterate->xl.data(), iterate->xu.data(),
                                       iterate->y.data(), iterate->zl.data(), iterate->zu.data(), tol,
                                       polished))
        break;
  if (was_imprecise && !polished.x.empty()) {
    control.LogText(" Imprecise iterate polished within the check of the user's LP: optimal\n");
    info.status_ipm = IPK_STATUS_optimal;
  } else if (was_imprecise) {
    polished.clear();
  }
  // An optimal end that the iterations could not bring within the user
  // check (a run that stalled past a feasible and optimal point) and that no
  // polish mends is no optimal answer: handed out as optimal, its values
  // beside wrong-signed duals would be moved onto their bounds, and beside
  // duals of 1e5 such moves leave rows 4e-2 off their rhs.
  //
  // Such a point is judged once more beyond the rounding of the sums that
  // make up its row activities and reduced costs, as the engine judges the
  // points of the simplex method: beside a column at -7.5e9 no double meets
  // its row closer than 1e-6, and row duals of -1.5e7 beside entries 1e4
  // put the exact reduced cost of a column between its bounds on a grid of
  // 9.3e-6. It is optimal when it meets the check so (within 0.9 of the
  // tolerance); its misses are the rounding of its terms.
  //
  // Row duals beyond 1e8 lie far out along an unbounded set of optimal
  // duals (an LP without a point strictly inside its rows and bounds), and
  // there the rounding of c - A'y excuses any reduced cost: the dual form of
  // an exact LP of 2000 columns ended with row duals of 1.1e11 and a column
  // strictly inside its bounds whose exact reduced cost was 1.1e-6, 4.8e-9
  // beyond a rounding allowance of 2e-5. Beside such duals the reduced
  // costs are judged to the tolerance alone (the row activities still
  // beyond the rounding of their terms).
  if (!was_imprecise && fails_user_check && polished.x.empty() && violation > relaxed_tol) {
    const bool far_duals = info.normy > kFarRowDual;
    const double beyond = iterate->UserKktViolation(true, !far_duals);
    std::stringstream h;
    h << " Optimal iterate fails the check of the user's LP by " << sci2(violation);
    if (beyond > relaxed_tol && far_duals && iterate->UserKktViolation(true) <= relaxed_tol) {
      h << ", by " << sci2(beyond) << " beside row duals up to " << sci2(info.normy)
        << " whose reduced costs the rounding of their terms does not excuse: imprecise\n";
      info.status_ipm = IPK_STATUS_imprecise;
    } else if (beyond <= relaxed_tol) {
      h << ", by " << sci2(beyond) << " beyond the rounding of its terms: optimal\n";
    } else {
      h << ": imprecise\n";
      info.status_ipm = IPK_STATUS_imprecise;
    }
    control.LogStream(h);
  }
}

void LpSolver::EvaluateIterate(const Iterate& it, Info* out) const {
  model.EvaluateInteriorSolution(it.x.data(), it.xl.data(), it.xu.data(), it.y.data(), it.zl.data(),
                                 it.zu.data(), out);
}

bool LpSolver::Imprecise(const Info& evaluated) const {
  const Parameters& p = control.parameters();
  return std::fabs(evaluated.rel_objgap) > p.ipm_optimality_tolerance ||
         evaluated.rel_presidual > p.ipm_feasibility_tolerance ||
         evaluated.rel_dresidual > p.ipm_feasibility_tolerance;
}

void LpSolver::ComputeStartingPoint(IPM& ipm) {
  Timer timer;
  KKTSolverDiag kkt(control, model);
  ipm.PrintHeader();
  ipm.StartingPoint(&kkt, iterate.get(), &info);
  if (info.errflag == 0) ipm.PrintOutput();
  MapIpmFlag();
  info.time_ipm1 += timer.Elapsed();
}

void LpSolver::RunInitialIPM(IPM& ipm) {
  Timer timer;
  const Parameters& p = control.parameters();
  const int32_t m = model.num_rows;
  KKTSolverDiag kkt(control, model);
  if (p.switch_iteration < 0) {
    kkt.SetMaxIterations(std::min(m / 20 + 10, 500));
    ipm.maxiter(p.ipm_iteration_limit);
  } else {
    ipm.maxiter(std::min(p.ipm_iteration_limit, p.switch_iteration));
  }
  ipm.Run(&kkt, iterate.get(), &info);
  switch (info.status_ipm) {
    case IPK_STATUS_no_progress:
      // The diagonal solves of a stalled phase leave the complementarity
      // far above the best it reached (a rise by 1e6 ends the phase): held
      // against that best, the main phase would stop at once, without one
      // step of the basis preconditioner. On an LP with entries from 1e-3 to
      // 1e5 and an optimum of 5.45e9 the diagonal solves lost all progress
      // at values of 3e9 (mu 2e11), and the main phase from that point met
      // the optimum in nine iterations. Its test starts from the point it
      // is given.
      iterate->Evaluate();
      ipm.best_complementarity = std::max(ipm.best_complementarity, iterate->complementarity);
      info.status_ipm = IPK_STATUS_not_run;
      break;
    case IPK_STATUS_optimal:
      info.status_ipm = IPK_STATUS_not_run;
      break;
    case IPK_STATUS_failed:
      info.status_ipm = IPK_STATUS_not_run;
      info.errflag = 0;
      break;
    case IPK_STATUS_iter_limit:
      if (info.iter < p.ipm_iteration_limit) info.status_ipm = IPK_STATUS_not_run;
      break;
    default:
      break;
  }
  info.time_ipm1 += timer.Elapsed();
}

void LpSolver::BuildStartingBasis() {
  const Parameters& p = control.parameters();
  if (p.stop_after_switch < 0) {
    info.status_ipm = IPK_STATUS_debug;
    return;
  }
  basis = std::make_unique<Basis>(control, model);
  control.LogText(" Constructing starting basis...\n");
  StartingBasisFromIterate(iterate.get(), basis.get(), &info);
  if (info.errflag != 0) {
    MapIpmFlag();
    return;
  }
  if (model.dualized) {
    std::swap(info.dependent_rows, info.dependent_cols);
    std::swap(info.rows_inconsistent, info.cols_inconsistent);
  }
  if (p.stop_after_switch > 0)
    info.status_ipm = IPK_STATUS_debug;
  else if (info.rows_inconsistent != 0)
    info.status_ipm = IPK_STATUS_primal_infeas;
  else if (info.cols_inconsistent != 0)
    info.status_ipm = IPK_STATUS_dual_infeas;
}

void LpSolver::RunMainIPM(IPM& ipm) {
  Timer timer;
  KKTSolverBasis kkt(control, *basis);
  ipm.maxiter(control.parameters().ipm_iteration_limit);
  ipm.Run(&kkt, iterate.get(), &info);
  info.time_ipm2 = timer.Elapsed();
}

void LpSolver::PrepareCrossover() {
  const int32_t m = model.num_rows, N = model.num_cols + m;
  x_crossover.assign(N, 0.0);
  y_crossover.assign(m, 0.0);
  z_crossover.assign(N, 0.0);
  iterate->ComplementaryPoint(x_crossover, y_crossover, z_crossover);
  crossover_weights.assign(N, 0.0);
  for (int32_t j = 0; j < N; ++j) {
    const int32_t s = iterate->state[j];
    if (s == Iterate::free_variable || s >= Iterate::implied_lower)
      crossover_weights[j] = INFINITY;
    else if (s == Iterate::fixed)
      crossover_weights[j] = 0.0;
    else
      crossover_weights[j] =
          1.0 / std::sqrt(iterate->zl[j] / iterate->xl[j] + iterate->zu[j] / iterate->xu[j]);
  }
}

void LpSolver::RunCrossover() {
  const int32_t m = model.num_rows, N = model.num_cols + m;
  const Parameters& p = control.parameters();
  basic_statuses.clear();
  Crossover crossover(control);
  crossover.Run(*basis, x_crossover, y_crossover, z_crossover,
                crossover_weights.empty() ? nullptr : crossover_weights.data(), &info);
  info.time_crossover = crossover.time_primal + crossover.time_dual;
  info.updates_crossover = crossover.primal_pivots + crossover.dual_pivots;
  if (info.status_crossover != IPK_STATUS_optimal) {
    x_crossover.clear();
    y_crossover.clear();
    z_crossover.clear();
    return;
  }
  basis->ComputeBasicSolution(x_crossover, y_crossover, z_crossover);
  basic_statuses.assign(N, 0);
  double bound_violation = 0.0;
  for (int32_t j = 0; j < N; ++j) {
    const double l = model.lower[j], u = model.upper[j], x = x_crossover[j];
    bound_violation = std::max({bound_violation, l - x, x - u});
    if (basis->IsBasic(j)) continue;
    if (l != u)
      basic_statuses[j] = x == l ? -1 : x == u ? -2 : -3;
    else
      basic_statuses[j] = z_crossover[j] >= 0 ? -1 : -2;
  }
  std::vector<double> v(m, 0.0);
  control.Debug(1) << FormatLabel("Bound violation of basic solution:") << sci2(bound_violation)
                   << '\n'
                   << FormatLabel("Dual sign violation of basic solution:")
                   << sci2(DualSignViolation(model, x_crossover, z_crossover)) << '\n'
                   << FormatLabel("Minimum singular value of basis matrix:")
                   << sci2(std::sqrt(1.0 / basis->EstimateMinSingularValue(v))) << '\n';
  model.EvaluateBasicSolution(x_crossover.data(), y_crossover.data(), z_crossover.data(),
                              basic_statuses.data(), &info);
  if (info.primal_infeas > p.crossover_primal_tolerance ||
      info.dual_infeas > p.crossover_dual_tolerance)
    info.status_crossover = IPK_STATUS_imprecise;
}

int32_t LpSolver::CrossoverFromStartingPoint(const double* xu, const double* su,
                                             const double* yu, const double* zu) {
  const int32_t m = model.num_rows, N = model.num_cols + m;
  ClearSolution();
  control.LogText("Crossover from starting point\n");
  x_crossover.assign(N, 0.0);
  y_crossover.assign(m, 0.0);
  z_crossover.assign(N, 0.0);
  crossover_weights.clear();
  model.StartingPointToSolver(xu, su, yu, zu, x_crossover.data(), y_crossover.data(),
                              z_crossover.data());
  for (int32_t j = 0; j < N; ++j) {
    const double x = x_crossover[j], z = z_crossover[j], l = model.lower[j], u = model.upper[j];
    if (x < l || x > u || (x != l && z > 0) || (x != u && z < 0)) return IPK_ERROR_invalid_vector;
  }
  basis = std::make_unique<Basis>(control, model);
  if (control.parameters().crash_basis_choice != 0) {
    Timer timer;
    std::vector<double> w(N);
    for (int32_t j = 0; j < N; ++j) {
      const double l = model.lower[j], u = model.upper[j], x = x_crossover[j];
      const int32_t nz = model.matrix.end(j) - model.matrix.begin(j);
      if (l == u)
        w[j] = 0.0;
      else if (std::isinf(l) && std::isinf(u))
        w[j] = INFINITY;
      else if (z_crossover[j] != 0.0)
        w[j] = 0.0;
      else
        w[j] = ((x != l && x != u) ? 2.0 * m : 1.0 * m) + 1 - nz;
    }
    basis->BuildCrashBasis(w.data(), &info);
    info.time_starting_basis += timer.Elapsed();
    if (info.errflag != 0) {
      // an interrupt of the crash basis stops crossover as one of its push
      // phases would; other failures leave crossover not run
      const int32_t flag = info.errflag;
      ClearSolution();
      if (flag == IPK_ERROR_user_interrupt) info.status_crossover = IPK_STATUS_user_interrupt;
      if (flag == IPK_ERROR_time_limit) info.status_crossover = IPK_STATUS_time_limit;
      return 0;
    }
  }
  RunCrossover();
  return 0;
}

void LpSolver::GetInteriorSolution(double* x, double* xl, double* xu, double* slack, double* y,
                                   double* zl, double* zu) const {
  if (!iterate) return;
  model.InteriorSolutionToUser(iterate->x.data(), iterate->xl.data(), iterate->xu.data(),
                               iterate->y.data(), iterate->zl.data(), iterate->zu.data(), x, xl,
                               xu, slack, y, zl, zu);
  if (!polished.x.empty()) polished.CopyOut(x, xl, xu, slack, y, zl, zu);
}

int LpSolver::GetBasicSolution(double* x, double* slack, double* y, double* z, int32_t* cbasis,
                               int32_t* vbasis) const {
  if (basic_statuses.empty()) return -1;
  model.BasicSolutionToUser(x_crossover.data(), y_crossover.data(), z_crossover.data(),
                            basic_statuses.data(), x, slack, y, z);
  model.BasisStatusesToUser(basic_statuses.data(), cbasis, vbasis);
  return 0;
}

void LpSolver::PrintSummary() {
  const Parameters& p = control.parameters();
  std::stringstream h;
  h << "Summary\n";
  if (!p.timeless_log)
    h << FormatLabel("Runtime:") << FormatDouble(control.Elapsed(), 0, 2, std::ios_base::fixed)
      << "s\n";
  h << FormatLabel("Status interior point solve:") << StatusText(info.status_ipm) << '\n'
    << FormatLabel("Status crossover:") << StatusText(info.status_crossover) << '\n';
  control.LogStream(h);
  if (info.status_ipm == IPK_STATUS_optimal || info.status_ipm == IPK_STATUS_imprecise) {
    h << FormatLabel("objective value:") << sci8(info.pobjval) << '\n'
      << FormatLabel("interior solution primal residual (abs/rel):") << sci2(info.abs_presidual)
      << " / " << sci2(info.rel_presidual) << '\n'
      << FormatLabel("interior solution dual residual (abs/rel):") << sci2(info.abs_dresidual)
      << " / " << sci2(info.rel_dresidual) << '\n'
      << FormatLabel("interior solution objective gap (abs/rel):")
      << sci2(info.pobjval - info.dobjval) << " / " << sci2(info.rel_objgap) << '\n';
    control.LogStream(h);
  }
  if (info.status_crossover == IPK_STATUS_optimal ||
      info.status_crossover == IPK_STATUS_imprecise) {
    h << FormatLabel("basic solution primal infeasibility:") << sci2(info.primal_infeas) << '\n'
      << FormatLabel("basic solution dual infeasibility:") << sci2(info.dual_infeas) << '\n';
    control.LogStream(h);
  }
}

}  // namespace ipk
