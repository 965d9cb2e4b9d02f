/*
 * Solves symmetric positive definite systems by conjugate residuals, plain or preconditioned,
 * using the operators only through Apply. NormalMatrix applies the weighted normal equations
 * matrix without forming it, and DiagonalPrecond divides by its diagonal, which ComputeDiagonal
 * must fill first and again after the weights change. Both Solve methods start from the lhs passed
 * in, improve it in place and leave their outcome in errflag, iterations and time; errflag 0 means
 * that the tolerance was met.
 */
#include <cmath>

#include "tarvos/ipm/ipk/linear_operator.h"
#include "tarvos/ipm/ipk/utils.h"

namespace ipk {

namespace {
double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0.0;
  for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}
// r = rhs - C lhs, skipping the product when lhs is zero
void InitialResidual(LinearOperator& C, const std::vector<double>& rhs,
                     const std::vector<double>& lhs, std::vector<double>& r) {
  if (Infnorm(lhs) != 0.0) {
    C.Apply(lhs, r, nullptr);
    for (size_t i = 0; i < r.size(); ++i) r[i] = rhs[i] - r[i];
  } else {
    r = rhs;
  }
}
}  // namespace

// The slack weights give a diagonal part, then each column gathers its product with rhs, scales it
// and scatters it back. lhs is written while rhs is still being read, so the two must be different
// vectors.
void NormalMatrix::Apply(const std::vector<double>& rhs, std::vector<double>& lhs,
                         double* rhs_dot_lhs) {
  Timer timer;
  const int32_t m = model.num_rows, n = model.num_cols;
  const SparseMatrix& A = model.matrix;
  const double* W = weights;
  for (int32_t i = 0; i < m; ++i) lhs[i] = W[n + i] * rhs[i];
  for (int32_t j = 0; j < n; ++j) {
    double t = 0.0;
    for (int32_t p = A.begin(j); p < A.end(j); ++p) t += A.values[p] * rhs[A.rowidx[p]];
    t *= W[j];
    for (int32_t p = A.begin(j); p < A.end(j); ++p) lhs[A.rowidx[p]] += t * A.values[p];
  }
  if (rhs_dot_lhs) *rhs_dot_lhs = dot(rhs, lhs);
  time += timer.Elapsed();
}

void DiagonalPrecond::ComputeDiagonal(const double* W) {
  const int32_t m = model.num_rows, n = model.num_cols;
  const SparseMatrix& A = model.matrix;
  for (int32_t i = 0; i < m; ++i) diagonal[i] = W[n + i];
  // A row with slack weight 1 and one entry 3 in a column of weight 2 gets 1 + 3 * 2 * 3 = 19.
  for (int32_t j = 0; j < n; ++j)
    for (int32_t p = A.begin(j); p < A.end(j); ++p)
      diagonal[A.rowidx[p]] += A.values[p] * W[j] * A.values[p];
}

void DiagonalPrecond::Apply(const std::vector<double>& rhs, std::vector<double>& lhs,
                            double* rhs_dot_lhs) {
  Timer timer;
  const int32_t m = model.num_rows;
  double d = 0.0;
  for (int32_t i = 0; i < m; ++i) {
    // The diagonal must have no zero; it is positive when the weights are, as each term is a
    // weight times a square.
    lhs[i] = rhs[i] / diagonal[i];
    d += lhs[i] * rhs[i];
  }
  if (rhs_dot_lhs) *rhs_dot_lhs = d;
  time += timer.Elapsed();
}

void ConjugateResiduals::Solve(LinearOperator& C, const std::vector<double>& rhs, double tol,
                               int32_t maxiter, std::vector<double>& lhs) {
  const int32_t d = static_cast<int32_t>(rhs.size());
  Timer timer;
  errflag = 0;
  iterations = 0;
  time = 0.0;
  // A negative limit stands for the dimension plus 100, so 50 rows allow 150 iterations.
  if (maxiter < 0) maxiter = d + 100;
  std::vector<double> r(d), Cr(d), p(d), Cp(d);
  InitialResidual(C, rhs, lhs, r);
  double rCr;
  C.Apply(r, Cr, &rCr);
  p = r;
  Cp = Cr;
  for (;;) {
    // Tested before the checks below, so that a zero residual ends as converged and not with 202.
    if (Infnorm(r) <= tol) break;
    if (iterations == maxiter) {
      control.Debug(3) << " CR method not converged in " << maxiter << " iterations."
                       << " residual = " << sci2(Infnorm(r)) << ','
                       << " tolerance = " << sci2(tol) << '\n';
      errflag = 201;
      break;
    }
    if (rCr <= 0) {
      errflag = 202;
      break;
    }
    const double alpha = rCr / dot(Cp, Cp);
    // Checked before the update, so a step that is not finite never reaches lhs.
    if (!std::isfinite(alpha)) {
      errflag = 205;
      break;
    }
    for (int32_t i = 0; i < d; ++i) {
      lhs[i] += alpha * p[i];
      r[i] -= alpha * Cp[i];
    }
    double rCrnew;
    C.Apply(r, Cr, &rCrnew);
    const double beta = rCrnew / rCr;
    for (int32_t i = 0; i < d; ++i) {
      p[i] = r[i] + beta * p[i];
      // C times p follows the same recurrence as p, which saves a second product with C in each
      // pass.
      Cp[i] = Cr[i] + beta * Cp[i];
    }
    rCr = rCrnew;
    ++iterations;
    errflag = control.CheckInterrupt(-1);
    if (errflag) break;
  }
  time = timer.Elapsed();
}

// s follows the preconditioned residual by recurrence, so an ordinary pass needs one product with
// C and one application of P. w is shared: it holds P times Cp for the step and C times s after
// it.
void ConjugateResiduals::Solve(LinearOperator& C, LinearOperator& P,
                               const std::vector<double>& rhs, double tol,
                               const double* resscale, int32_t maxiter,
                               std::vector<double>& lhs) {
  const int32_t d = static_cast<int32_t>(rhs.size());
  Timer timer;
  errflag = 0;
  iterations = 0;
  time = 0.0;
  if (maxiter < 0) maxiter = d + 100;
  std::vector<double> r(d), s(d), p(d), Cp(d), w(d);
  InitialResidual(C, rhs, lhs, r);
  double rs;
  P.Apply(r, s, &rs);
  double cdot;
  C.Apply(s, w, &cdot);
  p = s;
  Cp = w;
  for (;;) {
    double resnorm = 0.0;
    if (resscale) {
      for (int32_t i = 0; i < d; ++i) resnorm = std::max(resnorm, std::fabs(r[i] * resscale[i]));
    } else {
      resnorm = Infnorm(r);
    }
    if (resnorm <= tol) break;
    if (iterations == maxiter) {
      control.Debug(3) << " PCR method not converged in " << maxiter << " iterations."
                       << " residual = " << sci2(resnorm) << ',' << " tolerance = " << sci2(tol)
                       << '\n';
      errflag = 201;
      break;
    }
    if (cdot <= 0) {
      control.Debug(3) << " matrix in PCR method not posdef. cdot = " << sci2(cdot)
                       << ", infnorm(sresidual) = " << sci2(Infnorm(s))
                       << ", infnorm(residual) = " << sci2(Infnorm(r)) << '\n';
      errflag = 202;
      break;
    }
    double den;
    P.Apply(Cp, w, &den);
    if (den <= 0) {
      errflag = 203;
      break;
    }
    const double alpha = cdot / den;
    if (!std::isfinite(alpha)) {
      errflag = 205;
      break;
    }
    for (int32_t i = 0; i < d; ++i) {
      lhs[i] += alpha * p[i];
      r[i] -= alpha * Cp[i];
      s[i] -= alpha * w[i];
    }
    double cdotnew;
    C.Apply(s, w, &cdotnew);
    const double beta = cdotnew / cdot;
    for (int32_t i = 0; i < d; ++i) {
      p[i] = s[i] + beta * p[i];
      Cp[i] = w[i] + beta * Cp[i];
    }
    cdot = cdotnew;
    ++iterations;
    // Recomputing s from r every fifth iteration removes accumulated rounding error. The product
    // of r and s must also have dropped since the last such test: iteration 10 ends with 204 if it
    // is not below the value of iteration 5.
    if (iterations % 5 == 0) {
      double rsnew;
      P.Apply(r, s, &rsnew);
      if (rsnew >= rs) {
        control.Debug(3) << " resnorm_precond_system old = " << sci2(rs) << '\n'
                         << " resnorm_precond_system new = " << sci2(rsnew) << '\n';
        errflag = 204;
        break;
      }
      rs = rsnew;
    }
    errflag = control.CheckInterrupt(-1);
    if (errflag) break;
  }
  time = timer.Elapsed();
}

}  // namespace ipk
