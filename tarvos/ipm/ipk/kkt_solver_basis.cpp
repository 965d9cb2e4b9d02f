/*
 * Solves the linear systems of the main interior-point phase through a basis that is held by
 * reference and changed in place. Factorize turns the iterate into column scales, pins variables,
 * exchanges basis columns and then prepares the split matrix; Solve reads the same scales and
 * basis statuses, so neither may change in between. The two free functions come earlier: they
 * choose the first basis from an iterate and shift that iterate where free columns or equality
 * rows are dependent. Errors travel in info->errflag.
 */
#include "tarvos/ipm/ipk/kkt_solver_basis.h"

#include <cmath>

#include "tarvos/ipm/ipk/maxvolume.h"

namespace ipk {

KKTSolverBasis::KKTSolverBasis(const Control& ctl, Basis& b)
    : control(ctl),
      model(b.model),
      basis(b),
      splitted(b.model),
      colscale(b.model.num_cols + b.model.num_rows, 0.0) {}

// The order matters: dropping changes scales and basis, maxvolume changes the basis, and splitted
// must be prepared from the final state of both. factorized turns true only at the end, so an
// early return on an error leaves it false.
void KKTSolverBasis::Factorize(Iterate* it, Info* info) {
  const int32_t N = model.num_cols + model.num_rows;
  info->errflag = 0;
  factorized = false;
  // iter adds up over the Solve calls until the next Factorize clears it.
  iter = 0;
  basis_changes = 0;
  for (int32_t j = 0; j < N; ++j) {
    // Free and implied variables get an infinite scale, fixed ones zero. In between, a small gap
    // beside a large dual gives a small scale: xl = 0.01, zl = 1, zu = 0 gives 1 / sqrt(100) =
    // 0.1.
    const int32_t s = it->state[j];
    if (s == Iterate::free_variable || s >= Iterate::implied_lower)
      colscale[j] = INFINITY;
    else if (s == Iterate::fixed)
      colscale[j] = 0.0;
    else
      colscale[j] = 1.0 / std::sqrt(it->zl[j] / it->xl[j] + it->zu[j] / it->xu[j]);
  }
  it->Evaluate();
  if (it->primal_objective >= it->dual_objective) {
    DropPrimal(it, info);
    if (info->errflag) return;
    DropDual(it, info);
    if (info->errflag) return;
  }
  Maxvolume mv(control);
  info->errflag = control.parameters().update_rule == 0 ? mv.RunSequential(colscale.data(), basis)
                                                        : mv.RunHeuristic(colscale.data(), basis);
  info->updates_ipm += mv.updates;
  info->time_maxvol += mv.time;
  basis_changes += mv.updates;
  if (info->errflag) return;
  // Exchanges may have left the factors updated rather than fresh; Prepare gets a newly factorized
  // basis.
  if (!basis.fresh_factorization) {
    info->errflag = basis.Factorize();
    if (info->errflag) return;
  }
  splitted.Prepare(basis, colscale.data());
  factorized = true;
}

// Takes basic variables very near a bound and either swaps each for a nonbasic column or, when no
// column qualifies, treats it as implied at that bound. It writes the iterate, the basis and
// colscale together, and these must stay in step.
void KKTSolverBasis::DropPrimal(Iterate* it, Info* info) {
  const int32_t m = model.num_rows, N = model.num_cols + m;
  const double tol = control.parameters().primal_drop_tolerance;
  info->errflag = 0;
  std::vector<int32_t> candidates;
  for (int32_t p = 0; p < m; ++p) {
    const int32_t j = basis[p];
    if (basis.StatusOf(j) != BASIC) continue;
    const bool lower = it->xl[j] <= it->xu[j];
    const double g = lower ? it->xl[j] : it->xu[j], z = lower ? it->zl[j] : it->zu[j];
    // The gap must be small both absolutely and against its dual: g = 1e-3 with z = 1 passes the
    // ratio test, with z = 0.05 it does not.
    if (g < 0.01 * z && g <= tol) candidates.push_back(j);
  }
  if (candidates.empty()) return;
  std::vector<double> invscale(m);
  for (int32_t p = 0; p < m; ++p) invscale[p] = 1.0 / colscale[basis[p]];
  PatternVector btran(m), row(N);
  while (!candidates.empty()) {
    const int32_t jb = candidates.back();
    const int32_t p = basis.PositionOf(jb);
    basis.TableauRow(jb, btran, row, true);
    double best = 2.0;
    int32_t jn = -1;
    row.forEachEntry([&](int32_t j, double v) {
      const double a = std::fabs(v);
      // The scaled pivot is the factor by which the exchange changes the scaled basis volume. With
      // |v| = 0.5, colscale[j] = 1 and colscale[jb] = 0.1 it is 5, above the threshold of 2.
      if (a > 1e-7 && a * colscale[j] * invscale[p] > best) {
        best = a * colscale[j] * invscale[p];
        jn = j;
      }
    });
    if (jn < 0) {
      // The bound with the larger dual-to-gap ratio is the one taken as active.
      const int32_t s = it->zl[jb] / it->xl[jb] > it->zu[jb] / it->xu[jb]
                            ? Iterate::implied_lower
                            : Iterate::implied_upper;
      it->MakeImplied(jb, s);
      basis.FreeBasicVariable(jb);
      invscale[p] = 0.0;
      // The infinite scale is what Factorize would derive from the implied state, and its inverse
      // is the zero in invscale.
      colscale[jb] = INFINITY;
      info->primal_dropped++;
      candidates.pop_back();
      continue;
    }
    const double pivot = row[jn];
    if (std::fabs(pivot) < 0.001)
      control.Debug(3) << " |pivot| = " << sci2(std::fabs(pivot))
                       << " (primal basic variable close to bound)\n";
    bool exchanged = false;
    if ((info->errflag = basis.TryExchange(jb, jn, pivot, +1, &exchanged)) != 0) return;
    // Without an exchange the candidate stays on the stack, and its tableau row is computed again.
    if (!exchanged) continue;
    invscale[p] = 1.0 / colscale[jn];
    info->updates_ipm++;
    basis_changes++;
    candidates.pop_back();
  }
}

// The counterpart of DropPrimal: nonbasic variables whose larger bound dual is nearly zero enter
// the basis or are fixed at their present value.
void KKTSolverBasis::DropDual(Iterate* it, Info* info) {
  const int32_t m = model.num_rows, N = model.num_cols + m;
  const double tol = control.parameters().dual_drop_tolerance;
  info->errflag = 0;
  std::vector<int32_t> candidates;
  for (int32_t j = 0; j < N; ++j) {
    if (basis.StatusOf(j) != NONBASIC) continue;
    const bool lower = it->zl[j] >= it->zu[j];
    const double z = lower ? it->zl[j] : it->zu[j], g = lower ? it->xl[j] : it->xu[j];
    if (z < 0.01 * g && z <= tol) candidates.push_back(j);
  }
  if (candidates.empty()) return;
  std::vector<double> invscale(m);
  // A free basic variable has an infinite scale, hence a zero here, so the ratio test below can
  // never pick it to leave.
  for (int32_t p = 0; p < m; ++p) invscale[p] = 1.0 / colscale[basis[p]];
  PatternVector ftran(m);
  while (!candidates.empty()) {
    const int32_t jn = candidates.back();
    basis.SolveForUpdate(jn, ftran);
    double best = 2.0;
    int32_t q = -1;
    ftran.forEachEntry([&](int32_t p, double v) {
      const double a = std::fabs(v);
      if (a > 1e-7 && a * invscale[p] * colscale[jn] > best) {
        best = a * invscale[p] * colscale[jn];
        q = p;
      }
    });
    if (q < 0) {
      it->MakeFixed(jn, it->x[jn]);
      basis.FixNonbasicVariable(jn);
      // With scale zero the column drops out of the weighted sums in Solve.
      colscale[jn] = 0.0;
      info->dual_dropped++;
      candidates.pop_back();
      continue;
    }
    const double pivot = ftran[q];
    if (std::fabs(pivot) < 0.001)
      control.Debug(3) << " |pivot| = " << sci2(std::fabs(pivot))
                       << " (dual nonbasic variable close to zero)\n";
    bool exchanged = false;
    if ((info->errflag = basis.TryExchange(basis[q], jn, pivot, -1, &exchanged)) != 0) return;
    if (!exchanged) continue;
    // Position q now holds jn, so later candidates must be measured against its scale.
    invscale[q] = 1.0 / colscale[jn];
    info->updates_ipm++;
    basis_changes++;
    candidates.pop_back();
  }
}

// Solves x[j] / d[j]^2 + A_j'y = u[j] together with AI x = v, where fixed variables get x = 0 and
// free basic ones lose the first term. The unknown of the iteration is z = d * (B'y) at the basic
// positions.
void KKTSolverBasis::Solve(const std::vector<double>& u, const std::vector<double>& v,
                           double tol, std::vector<double>& x, std::vector<double>& y,
                           Info* info) {
  const int32_t m = model.num_rows, N = model.num_cols + m;
  const SparseMatrix& A = model.matrix;
  LuUpdate& lu = basis.lu_object();
  const std::vector<double>& d = colscale;
  std::vector<double> w(m, 0.0), f(m, 0.0);
  info->errflag = 0;
  bool any_free = false;
  for (int32_t p = 0; p < m; ++p)
    if (basis.StatusOf(basis[p]) == BASIC_FREE) {
      // A free basic variable demands (B'y)[p] = u[j] exactly, so this part of y is known
      // beforehand and is taken out of the nonbasic terms below.
      f[p] = u[basis[p]];
      any_free = true;
    }
  if (any_free) lu.SolveDense(f, f, 'T');
  for (int32_t j = 0; j < N; ++j) {
    if (basis.StatusOf(j) != NONBASIC) continue;
    const double t = any_free ? u[j] - DotColumn(A, j, f) : u[j];
    ScatterColumn(A, j, d[j] * d[j] * t, w);
  }
  lu.SolveDense(w, w, 'N');
  lu.SolveDense(v, f, 'N');
  // Eliminating the nonbasic variables and dividing by d[j] gives this right-hand side. Free
  // positions are already settled and get zero.
  for (int32_t p = 0; p < m; ++p) {
    const int32_t j = basis[p];
    if (basis.StatusOf(j) == BASIC)
      w[p] = (w[p] - f[p]) / d[j] + d[j] * u[j];
    else
      w[p] = 0.0;
  }
  std::vector<double> r(m), z(m, 0.0);
  // The split matrix works in its own column order; the same permutation is undone when z is
  // copied to y.
  for (int32_t k = 0; k < m; ++k) r[k] = w[splitted.column_perm[k]];
  splitted.time_B = splitted.time_Bt = splitted.time_NNt = 0.0;
  ConjugateResiduals cr(control);
  cr.Solve(splitted, r, tol, maxiter, z);
  // A failure here does not return early: x and y are still filled from whatever z the iteration
  // left.
  info->errflag = cr.errflag;
  info->kktiter2 += cr.iterations;
  info->time_cr2 += cr.time;
  info->time_cr2_NNt += splitted.time_NNt;
  info->time_cr2_B += splitted.time_B;
  info->time_cr2_Bt += splitted.time_Bt;
  iter += cr.iterations;
  for (int32_t k = 0; k < m; ++k) y[splitted.column_perm[k]] = z[k];
  for (int32_t p = 0; p < m; ++p) {
    const int32_t j = basis[p];
    y[p] = basis.StatusOf(j) == BASIC_FREE ? u[j] : y[p] / d[j];
  }
  lu.SolveDense(y, y, 'T');
  // The basic part of x is solved from what the nonbasic columns leave of v. AI x = v therefore
  // holds up to the accuracy of the LU solve even when z is inexact, and the error falls on the
  // equations of the basic variables.
  f = v;
  for (int32_t j = 0; j < N; ++j) {
    if (basis.StatusOf(j) == NONBASIC) {
      x[j] = (u[j] - DotColumn(A, j, y)) * d[j] * d[j];
      ScatterColumn(A, j, -x[j], f);
    } else {
      x[j] = 0.0;
    }
  }
  lu.SolveDense(f, f, 'N');
  for (int32_t p = 0; p < m; ++p) x[basis[p]] = f[p];
}

void StartingBasisFromIterate(Iterate* it, Basis* basis, Info* info) {
  const Model& model = it->model;
  const int32_t N = model.num_cols + model.num_rows;
  info->errflag = 0;
  Timer timer;
  std::vector<double> w(N);
  for (int32_t j = 0; j < N; ++j) {
    const int32_t s = it->state[j];
    if (s == Iterate::free_variable || s >= Iterate::implied_lower)
      w[j] = INFINITY;
    else if (s == Iterate::fixed)
      w[j] = 0.0;
    else
      w[j] = 1.0 / std::sqrt(it->zl[j] / it->xl[j] + it->zu[j] / it->xu[j]);
    // Equal model bounds override the state, so such a variable gets weight zero whatever the
    // iterate says.
    if (model.lower[j] == model.upper[j]) w[j] = 0.0;
  }
  basis->BuildCrashBasis(w.data(), info);
  if (info->errflag) return;
  for (int32_t j = 0; j < N; ++j) {
    // Usually zero weights end nonbasic and infinite ones basic. A zero weight left basic is
    // freed, and an infinite one left nonbasic is fixed; ResolveDependencies then adjusts the
    // iterate for those cases.
    if (!(w[j] == 0.0 || std::isinf(w[j]))) continue;
    if (basis->IsNonbasic(j))
      basis->FixNonbasicVariable(j);
    else
      basis->FreeBasicVariable(j);
  }
  for (int32_t j = 0; j < N; ++j)
    if (model.lower[j] == model.upper[j] && basis->StatusOf(j) == NONBASIC_FIXED)
      it->MakeFixed(j, model.lower[j]);
  ResolveDependencies(it, basis, info);
  info->time_starting_basis += timer.Elapsed();
}

// Moves nonbasic free columns to x = 0 and the duals of equality rows whose slack stayed basic to
// y = 0. The basis must be final, since both corrections are solved with its factors.
void ResolveDependencies(Iterate* it, Basis* basis, Info* info) {
  const Model& model = it->model;
  const int32_t m = model.num_rows, n = model.num_cols, N = n + m;
  std::vector<double> dx(N, 0.0), dy(m, 0.0);
  std::vector<int32_t> cols, rows;
  LuUpdate& lu = basis->lu_object();
  if (info->dependent_cols > 0) {
    std::vector<double> r(m, 0.0);
    for (int32_t j = 0; j < n; ++j)
      if (std::isinf(model.lower[j]) && std::isinf(model.upper[j]) && basis->IsNonbasic(j)) {
        dx[j] = -it->x[j];
        // Taking a column from x[j] = 3 to 0 removes 3 A_j from the row activities; the basic
        // variables take up B^-1 (3 A_j), so AI x is unchanged.
        ScatterColumn(model.matrix, j, it->x[j], r);
        cols.push_back(j);
      }
    lu.SolveDense(r, r, 'N');
    for (int32_t p = 0; p < m; ++p) dx[(*basis)[p]] = r[p];
  }
  if (info->dependent_rows > 0) {
    std::vector<double> r(m, 0.0);
    for (int32_t p = 0; p < m; ++p) {
      const int32_t j = (*basis)[p];
      if (j >= n && model.lower[j] == model.upper[j]) {
        // The other basic positions keep a zero right-hand side, so A_j'y does not change for
        // their columns.
        r[p] = -it->y[j - n];
        rows.push_back(j - n);
      }
    }
    lu.SolveDense(r, r, 'T');
    // Overwrites the solved entries with the exact negatives, so that rounding does not keep y[i]
    // from cancelling to zero.
    for (int32_t i : rows) r[i] = -it->y[i];
    dy = r;
  }
  it->Update(1.0, dx.data(), nullptr, nullptr, 1.0, dy.data(), nullptr, nullptr);
  // Pinning follows the full step, which has already cancelled these values.
  for (int32_t j : cols) it->MakeFixed(j, 0.0);
  for (int32_t i : rows) it->MakeImplied(n + i, Iterate::implied_equality);
}

}  // namespace ipk
