/*
 * Keeps the interior point, the state of each column and the values derived from them consistent.
 * Methods that change the point clear a flag, and the next query recomputes residuals, objectives
 * and complementarity together. The state decides which gaps and duals take part: barrier columns
 * carry complementarity products, while fixed and implied columns have theirs set aside and part
 * of their objective booked separately. Postprocessing rebuilds the gaps and duals of those
 * columns and switches the residuals and objectives to the full formulas. The stopping test builds
 * on these values and also predicts what moving the point onto its bounds would disturb.
 */
#include "tarvos/ipm/ipk/iterate.h"

#include <algorithm>
#include <cmath>

#include "tarvos/ipm/ipk/utils.h"

namespace ipk {

namespace {
inline bool finite(double v) { return std::isfinite(v); }
}  // namespace

// The vectors cover the structural columns followed by one slack per row. A missing bound gets an
// infinite gap and a zero dual, so its quotient dual / gap is 0 and it adds nothing to the weights
// in KKTSolverDiag::Factorize.
Iterate::Iterate(const Model& mdl) : model(mdl) {
  const int32_t m = model.num_rows, N = model.num_cols + m;
  x.assign(N, 0.0);
  xl.assign(N, 0.0);
  xu.assign(N, 0.0);
  zl.assign(N, 0.0);
  zu.assign(N, 0.0);
  lower_residual.assign(N, 0.0);
  upper_residual.assign(N, 0.0);
  dual_residual.assign(N, 0.0);
  y.assign(m, 0.0);
  primal_residual.assign(m, 0.0);
  state.assign(N, 0);
  for (int32_t j = 0; j < N; ++j) {
    const bool lb = finite(model.lower[j]), ub = finite(model.upper[j]);
    if (lb && ub) {
      state[j] = barrier_boxed;
      xl[j] = xu[j] = zl[j] = zu[j] = 1.0;
    } else if (lb) {
      state[j] = barrier_lower;
      xl[j] = 1.0;
      xu[j] = INFINITY;
      zl[j] = 1.0;
    } else if (ub) {
      state[j] = barrier_upper;
      xl[j] = INFINITY;
      xu[j] = 1.0;
      zu[j] = 1.0;
    } else {
      state[j] = free_variable;
      xl[j] = xu[j] = INFINITY;
    }
  }
}

void Iterate::Initialize(const std::vector<double>& x0, const std::vector<double>& xl0,
                         const std::vector<double>& xu0, const std::vector<double>& y0,
                         const std::vector<double>& zl0, const std::vector<double>& zu0) {
  x = x0;
  xl = xl0;
  xu = xu0;
  y = y0;
  zl = zl0;
  zu = zu0;
  // States are derived from the bounds alone, so earlier fixed or implied states are lost. A
  // column with equal bounds becomes boxed here, not fixed.
  for (size_t j = 0; j < x.size(); ++j) {
    const double l = model.lower[j], u = model.upper[j];
    if (l == u || (finite(l) && finite(u)))
      state[j] = barrier_boxed;
    else if (finite(l))
      state[j] = barrier_lower;
    else if (finite(u))
      state[j] = barrier_upper;
    else
      state[j] = free_variable;
  }
  evaluated = postprocessed = false;
}

// A null direction leaves its part of the point unchanged. Gaps and duals move only where the
// column has that barrier. A gap of 0.001 with a full step of -0.002 would become -0.001 and is
// stored as 1e-30, which keeps later divisions by the gap defined; the mismatch with x then shows
// up in the bound residuals.
void Iterate::Update(double sp, const double* dx, const double* dxl, const double* dxu,
                     double sd, const double* dy, const double* dzl, const double* dzu) {
  const size_t N = x.size();
  // the floor keeps gaps positive; a NaN sum stays NaN
  auto floor = [](double v) { return v < 1e-30 ? 1e-30 : v; };
  if (dx)
    for (size_t j = 0; j < N; ++j)
      if (state[j] != fixed) x[j] += sp * dx[j];
  if (dxl)
    for (size_t j = 0; j < N; ++j)
      if (has_barrier_lb(static_cast<int32_t>(j))) xl[j] = floor(xl[j] + sp * dxl[j]);
  if (dxu)
    for (size_t j = 0; j < N; ++j)
      if (has_barrier_ub(static_cast<int32_t>(j))) xu[j] = floor(xu[j] + sp * dxu[j]);
  if (dy)
    for (size_t i = 0; i < y.size(); ++i) y[i] += sd * dy[i];
  if (dzl)
    for (size_t j = 0; j < N; ++j)
      if (has_barrier_lb(static_cast<int32_t>(j))) zl[j] = floor(zl[j] + sd * dzl[j]);
  if (dzu)
    for (size_t j = 0; j < N; ++j)
      if (has_barrier_ub(static_cast<int32_t>(j))) zu[j] = floor(zu[j] + sd * dzu[j]);
  evaluated = false;
}

void Iterate::ComputeResiduals() {
  const SparseMatrix& A = model.matrix;
  const size_t N = x.size();
  primal_residual = model.rhs;
  MultiplyAdd(A, x, -1.0, primal_residual, 'N');
  for (size_t j = 0; j < N; ++j) dual_residual[j] = model.cost[j] - zl[j] + zu[j];
  MultiplyAdd(A, y, -1.0, dual_residual, 'T');
  // A fixed column has zero bound duals until Postprocess, so its reduced cost would otherwise
  // count as dual infeasibility.
  if (!postprocessed)
    for (size_t j = 0; j < N; ++j)
      if (state[j] == fixed) dual_residual[j] = 0.0;
  for (size_t j = 0; j < N; ++j) {
    const int32_t jj = static_cast<int32_t>(j);
    // Zero when the stored gap agrees with x. With a lower bound of 1, x = 3 and a gap of 1.5 the
    // residual is -0.5.
    lower_residual[j] = has_barrier_lb(jj) ? model.lower[j] - x[j] + xl[j] : 0.0;
    upper_residual[j] = has_barrier_ub(jj) ? model.upper[j] - x[j] - xu[j] : 0.0;
  }
  primal_infeasibility =
      std::max({Infnorm(primal_residual), Infnorm(lower_residual), Infnorm(upper_residual)});
  dual_infeasibility = Infnorm(dual_residual);
}

// Splits each objective into an active part and dropped_objective, which PrimalObjective and
// DualObjective add back to both. For a fixed column with cost 3, x = 2 and a column product with
// y of 1, the dropped part is 6 and the dual part is -2. The dual total thus gains 4, the reduced
// cost 2 times x.
void Iterate::ComputeObjectives() {
  const size_t N = x.size();
  const double o = model.obj_offset;
  const std::vector<double>& c = model.cost;
  const std::vector<double>& lb = model.lower;
  const std::vector<double>& ub = model.upper;
  dropped_objective = 0.0;
  double by = 0.0;
  for (size_t i = 0; i < y.size(); ++i) by += model.rhs[i] * y[i];
  // After postprocessing every finite bound has its dual, so the plain sums hold and
  // dropped_objective stays 0.
  if (postprocessed) {
    primal_objective = o;
    for (size_t j = 0; j < N; ++j) primal_objective += c[j] * x[j];
    dual_objective = by + o;
    for (size_t j = 0; j < N; ++j) {
      if (finite(lb[j])) dual_objective += lb[j] * zl[j];
      if (finite(ub[j])) dual_objective -= ub[j] * zu[j];
    }
    return;
  }
  primal_objective = o;
  dual_objective = by + o;
  for (size_t j = 0; j < N; ++j) {
    const int32_t s = state[j];
    if (s != fixed)
      primal_objective += c[j] * x[j];
    else
      dropped_objective += c[j] * x[j];
    // An implied column keeps its bound duals outside the barrier. Their product with x moves from
    // the primal objective to the dropped part, so the primal total is still the cost times x and
    // the dual total gains the bound term.
    if (s >= implied_lower) {
      const double t = (zl[j] - zu[j]) * x[j];
      primal_objective -= t;
      dropped_objective += t;
    }
    if (s == barrier_lower || s == barrier_boxed) dual_objective += zl[j] * lb[j];
    if (s == barrier_upper || s == barrier_boxed) dual_objective -= zu[j] * ub[j];
    if (s == fixed)
      dual_objective -= DotColumn(model.matrix, static_cast<int32_t>(j), y) * x[j];
  }
}

// A boxed column contributes two products, so mu averages over products, not columns: a boxed
// column with 2 and 4 and a one-sided column with 3 give mu = 9 / 3 = 3.
void Iterate::ComputeComplementarity() {
  const size_t N = x.size();
  complementarity = 0.0;
  mu_min = INFINITY;
  mu_max = 0.0;
  int64_t count = 0;
  auto add = [&](double p) {
    complementarity += p;
    mu_min = std::min(mu_min, p);
    mu_max = std::max(mu_max, p);
    ++count;
  };
  for (size_t j = 0; j < N; ++j)
    if (has_barrier_lb(static_cast<int32_t>(j))) add(xl[j] * zl[j]);
  for (size_t j = 0; j < N; ++j)
    if (has_barrier_ub(static_cast<int32_t>(j))) add(xu[j] * zu[j]);
  // Without any barrier term, mu_min would stay infinite and the mean would divide by zero.
  if (count == 0) {
    mu = 0.0;
    mu_min = 0.0;
  } else {
    mu = complementarity / static_cast<double>(count);
  }
}

void Iterate::Evaluate() {
  // Code that writes the public point or state vectors directly must clear this flag too, or the
  // queries return values of the old point.
  if (evaluated) return;
  ComputeResiduals();
  ComputeObjectives();
  ComputeComplementarity();
  evaluated = true;
}

bool Iterate::Feasible() { return PrimalFeasible() && DualFeasible(); }

bool Iterate::PrimalFeasible() {
  Evaluate();
  // The tolerance is relative to the bounds norm, with 1 added so that it does not vanish for
  // small data: a norm of 999 and a tolerance of 1e-6 allow 1e-3.
  return primal_infeasibility <= (1.0 + model.bounds_norm) * feasibility_tol;
}

bool Iterate::DualFeasible() {
  Evaluate();
  return dual_infeasibility <= (1.0 + model.cost_norm) * feasibility_tol;
}

bool Iterate::Optimal() {
  Evaluate();
  const double P = PrimalObjective(), D = DualObjective();
  // The gap is measured against the mean of the two objectives: 101 and 99 differ by 2 and are
  // allowed 101 times the tolerance.
  return std::fabs(P - D) <= (1.0 + std::fabs((P + D) * 0.5)) * optimality_tol;
}

bool Iterate::TerminationCriterionMet() {
  if (!Feasible() || !Optimal()) return false;
  if (start_crossover_tol <= 0 && complementary_tol <= 0) return true;
  double pmax = 0, dmax = 0;
  DroppingResiduals(&pmax, &dmax);
  if (complementary_tol > 0) {
    // A value of 1 means exactly on the tolerance. The stored shortfall keeps its previous value
    // when the feasibility or gap test above fails first.
    complementary_shortfall = std::max(pmax, dmax) / complementary_tol;
    if (user_kkt_tol > 0)
      complementary_shortfall = std::max(complementary_shortfall, UserKktViolation() / user_kkt_tol);
    if (complementary_shortfall > 1.0) return false;
    // The returned point is judged again after postprocessing, in the
    // user's form, by the same gap test: stop with a margin.
    const double P = PrimalObjective(), D = DualObjective();
    if (std::fabs(P - D) > 0.5 * (1.0 + std::fabs((P + D) * 0.5)) * optimality_tol) return false;
  }
  if (start_crossover_tol <= 0) return true;
  return pmax <= (1.0 + model.bounds_norm) * start_crossover_tol &&
         dmax <= (1.0 + model.cost_norm) * start_crossover_tol;
}

double Iterate::UserKktViolation(bool beyond_rounding, bool reduced_cost_rounding) const {
  // Postprocess overwrites gaps, duals and x, so it runs on a copy and the iteration can go on
  // from this point.
  Iterate point(*this);
  point.Postprocess();
  return model.UserKktViolation(point.x.data(), point.xl.data(), point.xu.data(), point.y.data(),
                                point.zl.data(), point.zu.data(), user_kkt_tol, beyond_rounding,
                                reduced_cost_rounding, feasibility_tol);
}

double Iterate::PrimalInfeasibilityRatio() const {
  const std::vector<double>& lb = model.lower;
  const std::vector<double>& ub = model.upper;
  double F = 0.0, v = 0.0;
  for (size_t i = 0; i < y.size(); ++i) F += model.rhs[i] * y[i];
  for (size_t j = 0; j < x.size(); ++j) {
    // Each column adds the least value of t times x over its bounds. With b = 5, y = 1 and a
    // coefficient of 1 on a column in [0, 3], t is -1 and the upper bound adds -3, so F = 2 and
    // the ratio is 0: the row cannot reach 5.
    const double t = -DotColumn(model.matrix, static_cast<int32_t>(j), y);
    if (t > 0) {
      if (finite(lb[j]))
        F += t * lb[j];
      else
        v = std::max(v, t);
    } else if (t < 0) {
      if (finite(ub[j]))
        F += t * ub[j];
      else
        v = std::max(v, -t);
    }
  }
  // The negated comparison also rejects a NaN in F.
  if (!(F > 0) || !finite(F) || !finite(v)) return INFINITY;
  return v / F;
}

double Iterate::DualInfeasibilityRatio() const {
  const std::vector<double>& lb = model.lower;
  const std::vector<double>& ub = model.upper;
  std::vector<double> d(x.size()), r(y.size(), 0.0);
  double cd = 0.0;
  for (size_t j = 0; j < x.size(); ++j) {
    double dj = x[j];
    // A column with two finite bounds passes both clips and ends at 0, since a ray cannot move
    // along it.
    if (finite(lb[j])) dj = std::max(dj, 0.0);
    if (finite(ub[j])) dj = std::min(dj, 0.0);
    d[j] = dj;
    cd += model.cost[j] * dj;
  }
  MultiplyAdd(model.matrix, d, 1.0, r, 'N');
  const double res = Infnorm(r);
  if (!(cd < 0) || !finite(cd) || !finite(res)) return INFINITY;
  return res / -cd;
}

bool Iterate::FeasibleAndOptimal() { return Feasible() && Optimal(); }

void Iterate::MakeFixed(int32_t j, double value) {
  x[j] = value;
  xl[j] = xu[j] = zl[j] = zu[j] = 0.0;
  state[j] = fixed;
  evaluated = false;
}

// The infinite gaps take the column out of the barrier weights. One-sided states keep their duals,
// which the residuals and objectives go on using; an equality gets its duals only in Postprocess.
void Iterate::MakeImplied(int32_t j, int32_t s) {
  xl[j] = xu[j] = INFINITY;
  if (s == implied_equality) zl[j] = zu[j] = 0.0;
  state[j] = s;
  evaluated = false;
}

// Derived values are not copied but recomputed on the next query, and the tolerances remain those
// of this iterate. The postprocessed flag must travel with the point because it selects the
// formulas.
void Iterate::CopyPoint(const Iterate& other) {
  x = other.x;
  xl = other.xl;
  xu = other.xu;
  y = other.y;
  zl = other.zl;
  zu = other.zu;
  state = other.state;
  complementary_shortfall = other.complementary_shortfall;
  postprocessed = other.postprocessed;
  evaluated = false;
}

void Iterate::Postprocess() {
  const std::vector<double>& lb = model.lower;
  const std::vector<double>& ub = model.upper;
  for (size_t j = 0; j < x.size(); ++j) {
    const int32_t jj = static_cast<int32_t>(j);
    const int32_t s = state[j];
    if (s == fixed) {
      xl[j] = x[j] - lb[j];
      xu[j] = ub[j] - x[j];
      // Only equal bounds let the dual take either sign: a cost of 5 and a column product of 7
      // give z = -2, stored as zu = 2. Other fixed columns keep zero duals, so their reduced cost
      // now appears in the dual residual.
      if (lb[j] == ub[j]) {
        const double z = model.cost[j] - DotColumn(model.matrix, jj, y);
        if (z >= 0)
          zl[j] = z;
        else
          zu[j] = -z;
      }
    } else if (s >= implied_lower) {
      const double z = model.cost[j] - DotColumn(model.matrix, jj, y);
      if (s == implied_lower) {
        zl[j] = z;
        zu[j] = 0.0;
        x[j] = lb[j];
      } else if (s == implied_upper) {
        zl[j] = 0.0;
        zu[j] = -z;
        x[j] = ub[j];
      } else {
        zl[j] = z >= 0 ? z : 0.0;
        zu[j] = z >= 0 ? 0.0 : -z;
        x[j] = lb[j];
      }
      // Taken after x was put on its bound, so the gap on that side is exactly 0.
      xl[j] = x[j] - lb[j];
      xu[j] = ub[j] - x[j];
    }
  }
  evaluated = false;
  postprocessed = true;
}

// Writes xo and zo by index, so the caller must size them to the number of columns including
// slacks; yo is assigned whole.
void Iterate::ComplementaryPoint(std::vector<double>& xo, std::vector<double>& yo,
                                 std::vector<double>& zo) const {
  const std::vector<double>& lb = model.lower;
  const std::vector<double>& ub = model.upper;
  yo = y;
  for (size_t j = 0; j < x.size(); ++j) {
    const double clip = std::min(ub[j], std::max(lb[j], x[j]));
    if (lb[j] == ub[j]) {
      xo[j] = lb[j];
      zo[j] = zl[j] - zu[j];
    } else if (finite(lb[j]) && (!finite(ub[j]) || zl[j] * xu[j] >= zu[j] * xl[j])) {
      // The side was chosen by comparing zl / xl with zu / xu, multiplied out to avoid dividing by
      // a gap. With zl = 0.5, xl = 0.1, zu = 0.2 and xu = 4, 2 >= 0.02 picks the lower side, and
      // 0.5 >= 0.1 puts x on the bound with a reduced cost of 0.3.
      if (zl[j] >= xl[j]) {
        xo[j] = lb[j];
        zo[j] = std::max(zl[j] - zu[j], 0.0);
      } else {
        xo[j] = clip;
        zo[j] = 0.0;
      }
    } else if (finite(ub[j])) {
      if (zu[j] >= xu[j]) {
        xo[j] = ub[j];
        zo[j] = std::min(zl[j] - zu[j], 0.0);
      } else {
        xo[j] = clip;
        zo[j] = 0.0;
      }
    } else {
      xo[j] = clip;
      zo[j] = 0.0;
    }
  }
}

// The larger of dual and gap survives: a gap of 0.01 beside a dual of 2 sends x to the bound, the
// reverse zeroes the dual. The quotients for boxed columns rely on positive gaps.
Iterate::Drop Iterate::DropOf(size_t j) const {
  auto lower_side = [&] { return zl[j] >= xl[j] ? Drop::to_lower : Drop::dual; };
  auto upper_side = [&] { return zu[j] >= xu[j] ? Drop::to_upper : Drop::dual; };
  switch (state[j]) {
    case barrier_lower: return lower_side();
    case barrier_upper: return upper_side();
    case barrier_boxed: return zl[j] / xl[j] >= zu[j] / xu[j] ? lower_side() : upper_side();
    default: return Drop::none;
  }
}

void Iterate::DroppingResiduals(double* primal_max, double* dual_max) const {
  const SparseMatrix& A = model.matrix;
  double pmax = 0.0, dmax = 0.0;
  for (size_t j = 0; j < x.size(); ++j) {
    double e = 0.0, d = 0.0;
    switch (DropOf(j)) {
      case Drop::none: continue;
      case Drop::to_lower: e = x[j] - model.lower[j]; break;
      case Drop::to_upper: e = x[j] - model.upper[j]; break;
      case Drop::dual: d = zl[j] - zu[j]; break;
    }
    double colmax = 0.0;
    const int32_t jj = static_cast<int32_t>(j);
    for (int32_t p = A.begin(jj); p < A.end(jj); ++p) colmax = std::max(colmax, std::fabs(A.values[p]));
    // This is the largest change one column causes in one row: x moved by 0.02 with a largest
    // entry of 50 gives 1. Changes from several columns in the same row are not added up.
    pmax = std::max(pmax, std::fabs(e) * colmax);
    dmax = std::max(dmax, std::fabs(d));
  }
  if (primal_max) *primal_max = pmax;
  if (dual_max) *dual_max = dmax;
}

void Iterate::DropToComplementaryPoint() {
  for (size_t j = 0; j < x.size(); ++j) {
    switch (DropOf(j)) {
      case Drop::none: continue;
      case Drop::to_lower: x[j] = model.lower[j]; break;
      case Drop::to_upper: x[j] = model.upper[j]; break;
      case Drop::dual: zl[j] = zu[j] = 0.0; continue;
    }
    // Only columns whose x moved get here. The gap at the chosen bound becomes exactly 0, without
    // the floor that Update applies.
    if (has_barrier_lb(static_cast<int32_t>(j))) xl[j] = x[j] - model.lower[j];
    if (has_barrier_ub(static_cast<int32_t>(j))) xu[j] = model.upper[j] - x[j];
  }
  evaluated = false;
}

}  // namespace ipk
