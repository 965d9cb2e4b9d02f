/*
 * Solves the KKT system by eliminating x and running preconditioned conjugate residuals on the
 * normal equations for y. Factorize must come first: it turns the iterate into the weights that
 * the operator, the preconditioner and each later Solve share. The timed wrappers add the elapsed
 * time of either call to the run's totals.
 */
#include "tarvos/ipm/ipk/kkt_solver.h"

#include <cmath>

namespace ipk {

void KKTSolver::TimedFactorize(Iterate* iterate, Info* info) {
  Timer timer;
  Factorize(iterate, info);
  info->time_kkt_factorize += timer.Elapsed();
}

void KKTSolver::TimedSolve(const std::vector<double>& u, const std::vector<double>& v,
                           double tol, std::vector<double>& x, std::vector<double>& y,
                           Info* info) {
  Timer timer;
  Solve(u, v, tol, x, y, info);
  info->time_kkt_solve += timer.Elapsed();
}

KKTSolverDiag::KKTSolverDiag(const Control& ctl, const Model& mdl)
    : control(ctl),
      model(mdl),
      normal_matrix(mdl),
      precond(mdl),
      weights(mdl.num_cols + mdl.num_rows, 0.0),
      residual_scale(mdl.num_rows, 0.0) {}

void KKTSolverDiag::Factorize(Iterate* it, Info*) {
  const int32_t m = model.num_rows, n = model.num_cols, N = n + m;
  iterations = 0;
  if (it) {
    it->Evaluate();
    double a = it->mu;
    for (int32_t j = 0; j < N; ++j) {
      const double g = it->zl[j] / it->xl[j] + it->zu[j] / it->xu[j];
      // Tracks the smallest nonzero quotient, starting from mu. Columns with g = 0 get an infinite
      // weight, replaced by 1 / a in a second loop because a is final only after the first. With
      // mu = 0.1 and a smallest quotient of 0.02 they get 50.
      if (g != 0.0 && g < a) a = g;
      weights[j] = 1.0 / g;
    }
    for (int32_t j = 0; j < N; ++j)
      if (std::isinf(weights[j])) weights[j] = 1.0 / a;
  } else {
    std::fill(weights.begin(), weights.end(), 1.0);
  }
  for (int32_t i = 0; i < m; ++i) residual_scale[i] = 1.0 / std::sqrt(weights[n + i]);
  normal_matrix.Prepare(weights.data());
  precond.ComputeDiagonal(weights.data());
}

void KKTSolverDiag::Solve(const std::vector<double>& u, const std::vector<double>& v,
                          double tol, std::vector<double>& x, std::vector<double>& y,
                          Info* info) {
  const int32_t m = model.num_rows, n = model.num_cols, N = n + m;
  const SparseMatrix& A = model.matrix;
  std::vector<double> rhs(m);
  for (int32_t i = 0; i < m; ++i) rhs[i] = -v[i];
  for (int32_t j = 0; j < N; ++j) ScatterColumn(A, j, u[j] * weights[j], rhs);
  std::fill(y.begin(), y.begin() + m, 0.0);
  // Cleared so that the totals below gain only this solve's time.
  normal_matrix.time = 0.0;
  precond.time = 0.0;
  ConjugateResiduals cr(control);
  cr.Solve(normal_matrix, precond, rhs, tol, residual_scale.data(), max_iterations, y);
  info->errflag = cr.errflag;
  info->kktiter1 += cr.iterations;
  info->time_cr1 += cr.time;
  info->time_cr1_AAt += normal_matrix.time;
  info->time_cr1_pre += precond.time;
  iterations += cr.iterations;
  // The slacks absorb v minus the structural part, so AI x = v holds up to rounding however early
  // the iteration stopped; its error stays in the slack rows of the first equation.
  for (int32_t i = 0; i < m; ++i) x[n + i] = v[i];
  for (int32_t j = 0; j < n; ++j) {
    x[j] = (u[j] - DotColumn(A, j, y)) * weights[j];
    for (int32_t p = A.begin(j); p < A.end(j); ++p) x[n + A.rowidx[p]] -= A.values[p] * x[j];
  }
}

}  // namespace ipk
