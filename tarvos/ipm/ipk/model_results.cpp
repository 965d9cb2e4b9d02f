// Points and results between the user form and the solver form: starting
// points in, interior and basic solutions and statuses out (undoing
// dualisation, scaling and negation in that order), their evaluation in
// user terms, and residual measures of solver-form points.
#include <algorithm>
#include <cmath>

#include "tarvos/base/hg_numerics.h"
#include "tarvos/base/hg_term_rounding.h"
#include "tarvos/ipm/ipk/model.h"
#include "tarvos/ipm/ipk/utils.h"

namespace ipk {

namespace {
inline void copy_out(const std::vector<double>& v, double* out) {
  if (out) std::copy(v.begin(), v.end(), out);
}
inline double infnorm(const std::vector<double>& v) { return Infnorm(v); }
}  // namespace

void Model::MultiplyWithUserMatrix(const std::vector<double>& x, double alpha,
                                   std::vector<double>& y, char trans) const {
  if (trans != 'T') {
    if (dualized)
      for (int32_t i = 0; i < num_constr; ++i) y[i] += alpha * DotColumn(matrix, i, x);
    else
      for (int32_t j = 0; j < num_var; ++j) ScatterColumn(matrix, j, alpha * x[j], y);
  } else {
    if (dualized)
      for (int32_t i = 0; i < num_constr; ++i) ScatterColumn(matrix, i, alpha * x[i], y);
    else
      for (int32_t j = 0; j < num_var; ++j) y[j] += alpha * DotColumn(matrix, j, x);
  }
}

void Model::UserPointToSolverForm(const UserVectors& u, double* x, double* y, double* z) const {
  const int32_t m = num_constr, n = num_var;
  if (!dualized) {
    for (int32_t j = 0; j < n; ++j) {
      x[j] = u.x[j];
      z[j] = u.z[j];
    }
    for (int32_t i = 0; i < m; ++i) {
      x[n + i] = u.slack[i];
      y[i] = u.y[i];
      z[n + i] = cost[n + i] - y[i];
    }
    return;
  }
  for (int32_t j = 0; j < n; ++j) y[j] = -u.x[j];
  for (int32_t i = 0; i < m; ++i) {
    z[i] = -u.slack[i];
    x[i] = u.y[i];
  }
  for (size_t k = 0; k < boxed_cols.size(); ++k)
    z[m + k] = cost[m + k] + y[boxed_cols[k]];
  for (int32_t j = 0; j < n; ++j) {
    z[num_cols + j] = cost[num_cols + j] - y[j];
    x[num_cols + j] = u.z[j];
  }
  for (size_t k = 0; k < boxed_cols.size(); ++k) {
    const int32_t j = boxed_cols[k];
    if (u.z[j] < 0) {
      x[m + k] = -u.z[j];
      x[num_cols + j] = 0.0;
    } else {
      x[m + k] = 0.0;
    }
  }
}

void Model::StartingPointToSolver(const double* xu, const double* su, const double* yu,
                                  const double* zu, double* x, double* y, double* z) const {
  const int32_t m = num_constr, n = num_var;
  UserVectors u;
  u.x.assign(n, 0.0);
  u.z.assign(n, 0.0);
  u.slack.assign(m, 0.0);
  u.y.assign(m, 0.0);
  if (xu) std::copy(xu, xu + n, u.x.begin());
  if (su) std::copy(su, su + m, u.slack.begin());
  if (yu) std::copy(yu, yu + m, u.y.begin());
  if (zu) std::copy(zu, zu + n, u.z.begin());
  if (!col_scale.empty())
    for (int32_t j = 0; j < n; ++j) {
      u.x[j] /= col_scale[j];
      u.z[j] *= col_scale[j];
    }
  if (!row_scale.empty())
    for (int32_t i = 0; i < m; ++i) {
      u.y[i] /= row_scale[i];
      u.slack[i] *= row_scale[i];
    }
  for (int32_t j : negated_cols) {
    u.x[j] = -u.x[j];
    u.z[j] = -u.z[j];
  }
  UserPointToSolverForm(u, x, y, z);
}

void Model::InteriorToUserForm(const double* x, const double* xl, const double* xu,
                               const double* y, const double* zl, const double* zu,
                               UserVectors& u) const {
  const int32_t m = num_constr, n = num_var;
  u.x.assign(n, 0.0);
  u.xl.assign(n, 0.0);
  u.xu.assign(n, 0.0);
  u.zl.assign(n, 0.0);
  u.zu.assign(n, 0.0);
  u.slack.assign(m, 0.0);
  u.y.assign(m, 0.0);
  if (!dualized) {
    for (int32_t j = 0; j < n; ++j) {
      u.x[j] = x[j];
      u.xl[j] = xl[j];
      u.xu[j] = xu[j];
      u.zl[j] = zl[j];
      u.zu[j] = zu[j];
    }
    for (int32_t i = 0; i < m; ++i) {
      const int32_t s = n + i;
      switch (constraint_type[i]) {
        case '<': u.slack[i] = xl[s]; u.y[i] = -zl[s]; break;
        case '>': u.slack[i] = -xu[s]; u.y[i] = zu[s]; break;
        default: u.slack[i] = 0.0; u.y[i] = y[i]; break;
      }
    }
    return;
  }
  std::vector<int32_t> boxed_index(n, -1);
  for (size_t k = 0; k < boxed_cols.size(); ++k) boxed_index[boxed_cols[k]] = static_cast<int32_t>(k);
  for (int32_t j = 0; j < n; ++j) {
    const int32_t c = num_cols + j;
    const bool lb = std::isfinite(user_lower[j]);
    u.x[j] = -y[j];
    u.xl[j] = lb ? zl[c] : INFINITY;
    u.zl[j] = lb ? xl[c] : 0.0;
    if (boxed_index[j] >= 0) {
      const int32_t b = m + boxed_index[j];
      u.xu[j] = zl[b];
      u.zu[j] = xl[b];
    } else {
      u.xu[j] = INFINITY;
      u.zu[j] = 0.0;
    }
  }
  for (int32_t i = 0; i < m; ++i) {
    switch (constraint_type[i]) {
      case '<': u.slack[i] = zu[i]; u.y[i] = -xu[i]; break;
      case '>': u.slack[i] = -zl[i]; u.y[i] = xl[i]; break;
      default: u.slack[i] = 0.0; u.y[i] = x[i]; break;
    }
  }
}

void Model::UnscaleInterior(UserVectors& u) const {
  if (!col_scale.empty())
    for (int32_t j = 0; j < num_var; ++j) {
      u.x[j] *= col_scale[j];
      u.xl[j] *= col_scale[j];
      u.xu[j] *= col_scale[j];
      u.zl[j] /= col_scale[j];
      u.zu[j] /= col_scale[j];
    }
  if (!row_scale.empty())
    for (int32_t i = 0; i < num_constr; ++i) {
      u.y[i] *= row_scale[i];
      u.slack[i] /= row_scale[i];
    }
  for (int32_t j : negated_cols) {
    u.x[j] = -u.x[j];
    u.xu[j] = u.xl[j];
    u.xl[j] = INFINITY;
    u.zu[j] = u.zl[j];
    u.zl[j] = 0.0;
  }
}

void Model::InteriorSolutionToUser(const double* x, const double* xl, const double* xu,
                                   const double* y, const double* zl, const double* zu,
                                   double* ox, double* oxl, double* oxu, double* oslack,
                                   double* oy, double* ozl, double* ozu) const {
  UserVectors u;
  InteriorToUserForm(x, xl, xu, y, zl, zu, u);
  UnscaleInterior(u);
  u.CopyOut(ox, oxl, oxu, oslack, oy, ozl, ozu);
}

void Model::PolishedPoint::CopyOut(double* ox, double* oxl, double* oxu, double* oslack,
                                   double* oy, double* ozl, double* ozu) const {
  copy_out(x, ox);
  copy_out(xl, oxl);
  copy_out(xu, oxu);
  copy_out(slack, oslack);
  copy_out(y, oy);
  copy_out(zl, ozl);
  copy_out(zu, ozu);
}

namespace {
// Violation of one item with bounds [lo, up], value v and dual d (scaled and
// negated user form); gaps are multiplied by gf and duals by df to reach the
// user's units. An item within tol of a bound may carry a dual of the sign of
// that bound, any other item a dual of at most tol. A value or a dual that is
// a sum of terms (a row's activity, a reduced cost c - A'y) is judged beyond
// the rounding of those terms, value_rounding and dual_rounding in the
// user's units: beside a column at 7.5e9 no double meets its row closer
// than 1e-6, and row duals of 1.5e7 beside entries 1e4 put the exact
// reduced cost on a grid of 9.3e-6.
//
// As in the engine's judgement of such a point, a rounding beyond
// most_rounding (kMostRoundingOverTolerance times the tolerance, or times
// the tolerance the engine holds the point to when given) puts no item at
// its bound: the item's distance from the bound is judged to the tolerance
// alone, and with it the sign of its dual, while its primal violation is
// still the part beyond the rounding. Beside terms of 3e13 (a column at
// 1.75e12 on an unbounded LP) a row 1.5e-3 below its lower bound passed as
// at that bound, with a row dual of 1000 of the sign of that bound, and
// the run said optimal. A dual rounding beyond most_rounding excuses
// nothing.
constexpr double kMostRoundingOverTolerance = 1e5;

double ItemViolation(double lo, double up, double v, double d, double gf, double df, double tol,
                     double value_rounding = 0.0, double dual_rounding = 0.0,
                     double most_rounding = 0.0) {
  if (!(most_rounding > 0)) most_rounding = kMostRoundingOverTolerance * tol;
  if (!(dual_rounding <= most_rounding)) dual_rounding = 0.0;
  double p = std::max({lo - v, v - up, 0.0}) * gf;
  double dist = std::min(std::fabs(v - up), std::fabs(lo - v)) * gf;
  if (value_rounding > 0) {
    p = std::max(0.0, p - value_rounding);
    if (value_rounding <= most_rounding) dist = std::max(0.0, dist - value_rounding);
  }
  // A fixed item may carry any dual: its offset is the primal violation.
  // Judged beyond a rounding that puts it at no bound (the engine's rule),
  // a fixed item off its value by more than tol carries no dual either: an
  // equality row of terms 3e14 missed its rhs by 9e-3, within the rounding
  // of 0.29 of its terms, beside a row dual of 1.2.
  double q = value_rounding > 0 && dist > tol ? std::fabs(d) : 0.0;
  if (up > lo) {
    if (dist > tol)
      q = std::fabs(d);
    else
      q = v < (lo + up) / 2 ? std::max(0.0, -d) : std::max(0.0, d);
  }
  q *= df;
  if (dual_rounding > 0) q = std::max(0.0, q - dual_rounding);
  return std::max(p, q);
}

}  // namespace

double Model::UserKktViolation(const double* x, const double* xl, const double* xu, const double* y,
                               const double* zl, const double* zu, double tol, bool beyond_rounding,
                               bool reduced_cost_rounding, double rounding_tol) const {
  UserVectors u;
  InteriorToUserForm(x, xl, xu, y, zl, zu, u);
  std::vector<double> activity;
  return UserPointViolation(u, tol, activity, nullptr, beyond_rounding, reduced_cost_rounding,
                            rounding_tol);
}

double Model::UserPointViolation(const UserVectors& u, double tol, std::vector<double>& activity,
                                 int32_t* num_failed, bool beyond_rounding,
                                 bool reduced_cost_rounding, double rounding_tol) const {
  const double most_rounding = kMostRoundingOverTolerance * (rounding_tol > 0 ? rounding_tol : tol);
  const int32_t m = num_constr, n = num_var;
  // The engine recomputes activities as sums of the rounded products of
  // their terms, summed without further rounding, and reduced costs as sums
  // of the exact products; with terms of 1e10 a plain sum differs from that
  // by rounding units of 1e10, above the tolerances. The scale factors are
  // powers of two, so each product is the user's product scaled.
  // Beyond_rounding: each sum is judged beyond the rounding of its terms
  // (their magnitudes added up).
  std::vector<HgDoubleDouble> activity_sum(m), reduced_sum(user_cost.begin(), user_cost.end());
  std::vector<double> row_terms, reduced_terms;
  if (beyond_rounding) {
    row_terms.assign(m, 0.0);
    reduced_terms.assign(n, 0.0);
  }
  ForEachUserEntry([&](int32_t i, int32_t j, double a) {
    activity_sum[i] += a * u.x[j];
    reduced_sum[j] -= HgDoubleDouble(a) * u.y[i];
    if (beyond_rounding) {
      row_terms[i] += std::fabs(a * u.x[j]);
      reduced_terms[j] += std::fabs(a * u.y[i]);
    }
  });
  activity.resize(m);
  std::vector<double> reduced(n);
  for (int32_t i = 0; i < m; ++i) activity[i] = activity_sum[i].value();
  for (int32_t j = 0; j < n; ++j) reduced[j] = reduced_sum[j].value();
  double violation = 0.0;
  int32_t failed = 0;
  auto judge = [&](double v) {
    violation = std::max(violation, v);
    if (v > tol) ++failed;
  };
  for (int32_t j = 0; j < n; ++j) {
    const double c = col_scale.empty() ? 1.0 : col_scale[j];
    const double lo = user_lower[j], up = user_upper[j];
    judge(std::max(ItemViolation(lo, up, u.x[j], u.zl[j] - u.zu[j], c, 1.0 / c, tol),
                   ItemViolation(lo, up, u.x[j], reduced[j], c, 1.0 / c, tol, 0.0,
                                 beyond_rounding && reduced_cost_rounding ? termRounding(reduced_terms[j] / c)
                                                                          : 0.0,
                                 most_rounding)));
  }
  for (int32_t i = 0; i < m; ++i) {
    const double r = row_scale.empty() ? 1.0 : row_scale[i];
    const double b = user_rhs[i];
    const double lo = constraint_type[i] == '<' ? -INFINITY : b;
    const double up = constraint_type[i] == '>' ? INFINITY : b;
    judge(std::max(ItemViolation(lo, up, b - u.slack[i], u.y[i], 1.0 / r, r, tol),
                   ItemViolation(lo, up, activity[i], u.y[i], 1.0 / r, r, tol,
                                 beyond_rounding ? termRounding(row_terms[i] / r) : 0.0, 0.0,
                                 most_rounding)));
  }
  if (num_failed) *num_failed = failed;
  return violation;
}

bool Model::PolishInteriorSolution(const double* x, const double* xl, const double* xu,
                                   const double* y, const double* zl, const double* zu, double tol,
                                   PolishedPoint& polished) const {
  const int32_t m = num_constr, n = num_var;
  UserVectors u;
  InteriorToUserForm(x, xl, xu, y, zl, zu, u);
  std::vector<double> activity;
  int32_t failed = 0;
  double violation = UserPointViolation(u, tol, activity, &failed);
  if (violation <= tol) return false;
  // the rows of the user matrix, for the columns that can move a row
  std::vector<int32_t> row_start(m + 1, 0), row_col;
  std::vector<double> row_value;
  ForEachUserEntry([&](int32_t i, int32_t, double) { ++row_start[i + 1]; });
  for (int32_t i = 0; i < m; ++i) row_start[i + 1] += row_start[i];
  row_col.resize(row_start[m]);
  row_value.resize(row_start[m]);
  {
    std::vector<int32_t> next(row_start.begin(), row_start.end() - 1);
    ForEachUserEntry([&](int32_t i, int32_t j, double a) {
      row_col[next[i]] = j;
      row_value[next[i]++] = a;
    });
  }
  // how far a column's entries move the rows, in the user's units
  std::vector<double> col_reach(n, 0.0);
  ForEachUserEntry([&](int32_t i, int32_t j, double a) {
    col_reach[j] += std::fabs(a) / (row_scale.empty() ? 1.0 : row_scale[i]);
  });
  std::vector<int32_t> order;
  // The slack of an inequality row is what its activity leaves of the rhs.
  auto slacks_from_activity = [&](UserVectors& v, const std::vector<double>& act) {
    for (int32_t i = 0; i < m; ++i)
      if (constraint_type[i] != '=') v.slack[i] = user_rhs[i] - act[i];
  };
  auto set_value = [&](UserVectors& v, int32_t j, double value) {
    v.x[j] = value;
    if (std::isfinite(user_lower[j])) v.xl[j] = value - user_lower[j];
    if (std::isfinite(user_upper[j])) v.xu[j] = user_upper[j] - value;
  };
  // A trial point is rated by the number of items failing the check, then
  // by how far the failing rows and columns lie beyond tol (a dual that
  // fails counts by the distance of its item from the bound).
  struct Rating {
    int32_t failed = 0;
    double excess = 0.0;
    bool operator<(const Rating& o) const {
      return failed != o.failed ? failed < o.failed : excess < o.excess;
    }
  };
  auto row_item = [&](const UserVectors& v, const std::vector<double>& act, int32_t i) {
    const double r = row_scale.empty() ? 1.0 : row_scale[i];
    const double b = user_rhs[i];
    const double lo = constraint_type[i] == '<' ? -INFINITY : b;
    const double up = constraint_type[i] == '>' ? INFINITY : b;
    return ItemViolation(lo, up, act[i], v.y[i], 1.0 / r, r, tol);
  };
  auto rate = [&](UserVectors& v, std::vector<double>& act) {
    Rating rating;
    UserPointViolation(v, tol, act, nullptr);
    slacks_from_activity(v, act);
    const double violation = UserPointViolation(v, tol, act, &rating.failed);
    if (violation <= tol) return Rating();
    for (int32_t i = 0; i < m; ++i)
      if (row_item(v, act, i) > tol) {
        const double r = row_scale.empty() ? 1.0 : row_scale[i];
        rating.excess += std::max(0.0, std::fabs(act[i] - user_rhs[i]) / r - tol);
      }
    for (int32_t j = 0; j < n; ++j) {
      const double c = col_scale.empty() ? 1.0 : col_scale[j];
      const double lo = user_lower[j], up = user_upper[j], d = v.zl[j] - v.zu[j];
      if (ItemViolation(lo, up, v.x[j], d, c, 1.0 / c, tol) <= tol) continue;
      const double off = std::max({lo - v.x[j], v.x[j] - up, 0.0}) * c;
      const double dist = std::min(std::fabs(v.x[j] - up), std::fabs(lo - v.x[j])) * c;
      rating.excess += std::max(0.0, std::max(off, d != 0.0 ? dist : 0.0) - tol);
    }
    return rating;
  };
  Rating current = rate(u, activity);
  // Every rating of a trial point passes all entries a few times: the work
  // is bounded by a number of trials that falls with the size of the LP.
  const int64_t size = static_cast<int64_t>(matrix.entries()) + m + n;
  const int64_t max_trials = std::max<int64_t>(20, std::min<int64_t>(400, 20000000 / size));
  int64_t trials = 0;
  UserVectors trial;
  std::vector<double> trial_activity;
  // A row or column far from its bounds can keep a dual above tol that the
  // iterations never drove to zero: the dual of 3.6e-7 of an inactive row
  // with a slack of 144, beside columns of 5e8 whose rounding held the
  // primal residual at 1e-7 while mu fell to 1e-20. No move of the values
  // mends such an item, and it keeps the rows that must meet their rhs more
  // than the columns that can move them. Its dual is dropped when the point
  // then fails fewer items (the column duals follow the reduced costs, so a
  // row dual that the columns need stays).
  auto far_dual = [&](double lo, double up, double v, double d, double gf, double df) {
    return std::min(std::fabs(v - up), std::fabs(lo - v)) * gf > tol && std::fabs(d) * df > tol;
  };
  auto try_drop = [&](auto&& drop) {
    trial = u;
    drop(trial);
    ++trials;
    const Rating rating = rate(trial, trial_activity);
    if (!(rating < current)) return;
    u = trial;
    activity = trial_activity;
    current = rating;
  };
  // A column whose dual outweighs its distance from the bound the dual
  // presses on is put on that bound, as the transfer of an optimal point
  // does with it afterwards (the truncation of values): the moves below then
  // mend the rows that the snap leaves off their rhs. An interior point of
  // an LP whose optimal duals are unbounded (row duals of 8e6) kept a
  // column 6.5e-7 below its upper bound beside a dual of -9.3e-5, and the
  // snap left one row 5.4e-7 beyond its rhs, which one column off its
  // bounds with a zero dual takes back.
  if (current.failed > 0 && trials < max_trials)
    try_drop([&](UserVectors& v) {
      for (int32_t j = 0; j < n; ++j) {
        const double c = col_scale.empty() ? 1.0 : col_scale[j];
        const double lo = user_lower[j], up = user_upper[j], d = v.zl[j] - v.zu[j];
        if (!(up > lo)) continue;
        const double at = d > 0 ? lo : up;
        if (!std::isfinite(at) || v.x[j] == at) continue;
        const bool at_lower = (v.x[j] - lo) * c <= tol, at_upper = (up - v.x[j]) * c <= tol;
        const double infeasibility = (at_lower ? -d : at_upper ? d : std::fabs(d)) / c;
        const double distance = std::fabs(v.x[j] - at) * c;
        if (infeasibility > tol && infeasibility > distance) set_value(v, j, at);
      }
    });
  for (int32_t i = 0; i < m && current.failed > 0 && trials < max_trials; ++i) {
    const double r = row_scale.empty() ? 1.0 : row_scale[i];
    const double b = user_rhs[i];
    const double lo = constraint_type[i] == '<' ? -INFINITY : b;
    const double up = constraint_type[i] == '>' ? INFINITY : b;
    if (row_item(u, activity, i) > tol && up > lo && far_dual(lo, up, activity[i], u.y[i], 1.0 / r, r))
      try_drop([&, i](UserVectors& v) {
        // the column duals follow their reduced costs
        for (int32_t e = row_start[i]; e < row_start[i + 1]; ++e) {
          const int32_t j = row_col[e];
          const double z = v.zl[j] - v.zu[j] + row_value[e] * v.y[i];
          v.zl[j] = std::max(z, 0.0);
          v.zu[j] = std::max(-z, 0.0);
        }
        v.y[i] = 0.0;
      });
  }
  for (int32_t j = 0; j < n && current.failed > 0 && trials < max_trials; ++j) {
    const double c = col_scale.empty() ? 1.0 : col_scale[j];
    const double lo = user_lower[j], up = user_upper[j];
    if (up > lo && far_dual(lo, up, u.x[j], u.zl[j] - u.zu[j], c, 1.0 / c))
      try_drop([j](UserVectors& v) { v.zl[j] = v.zu[j] = 0.0; });
  }
  UserVectors original = u;
  const std::vector<double> original_activity = activity;
  for (int32_t round = 0; round < 4 && current.failed > 0 && trials < max_trials; ++round) {
    bool moved = false;
    for (int32_t i = 0; i < m && current.failed > 0 && trials < max_trials; ++i) {
      if (row_item(u, activity, i) <= tol) continue;
      const double residual = activity[i] - user_rhs[i];
      // Moves of one column, or of two sharing the residual, that put the
      // row onto its rhs; the best is taken when it fails no more items
      // than the point does (what it leaves failing in other rows can be
      // mended by their own moves).
      const int32_t begin = row_start[i], end = row_start[i + 1];
      bool found = false;
      Rating best;
      // the values of the columns of entries p and q (p == q: one column)
      // when entry p takes the given share of the residual and q the rest
      auto move = [&](UserVectors& v, int32_t p, int32_t q, double share) {
        bool changed = false;
        for (int32_t e : {p, q}) {
          const int32_t j = row_col[e];
          const double part = e == p ? share : 1.0 - share;
          const double value = u.x[j] - part * residual / row_value[e];
          if (!std::isfinite(value)) continue;
          changed = changed || value != u.x[j];
          set_value(v, j, value);
          if (p == q) break;
        }
        return changed;
      };
      UserVectors best_point;
      auto consider = [&]() {
        ++trials;
        const Rating rating = rate(trial, trial_activity);
        if (!found || rating < best) {
          found = true;
          best = rating;
          best_point = trial;
        }
      };
      for (int32_t p = begin; p < end && trials < max_trials; ++p)
        for (int32_t q = p; q < end && trials < max_trials; ++q)
          for (double share : {1.0, 0.5, 0.25, 0.75}) {
            if ((p == q) != (share == 1.0)) continue;
            trial = u;
            if (move(trial, p, q, share)) consider();
          }
      // The residual spread over the columns at a bound, each moved at
      // most 0.9 of the way to the tolerance (inside or outside its
      // bound), the rest taken by one column off its bounds, or by none.
      auto room = [&](int32_t j, double step) {
        const double c = col_scale.empty() ? 1.0 : col_scale[j];
        const double lo = user_lower[j], up = user_upper[j], x = u.x[j], w = 0.9 * tol / c;
        const double near = std::fabs(x - lo) <= std::fabs(up - x) ? lo : up;
        if (!std::isfinite(near) || std::fabs(x - near) > tol / c) return -1.0;
        return step > 0 ? std::max(0.0, near + w - x) : std::max(0.0, x - (near - w));
      };
      // the columns at a bound by how little they move the other rows
      // for their share of this one
      order.clear();
      for (int32_t e = begin; e < end; ++e)
        if (room(row_col[e], 1.0) >= 0.0) order.push_back(e);
      const double ri = row_scale.empty() ? 1.0 : row_scale[i];
      auto spill = [&](int32_t e) {
        const double own = std::fabs(row_value[e]) / ri;
        return (col_reach[row_col[e]] - own) / own;
      };
      std::sort(order.begin(), order.end(), [&](int32_t x, int32_t y) { return spill(x) < spill(y); });
      for (int32_t f = begin - 1; f < end && trials < max_trials; ++f) {
        if (f >= begin && room(row_col[f], 1.0) >= 0.0) continue;
        trial = u;
        double remaining = residual;
        bool changed = false;
        for (size_t k = 0; k < order.size() && remaining != 0.0; ++k) {
          const int32_t e = order[k], j = row_col[e];
          const double step = -remaining / row_value[e];
          const double limit = room(j, step);
          if (limit <= 0.0 || !std::isfinite(step)) continue;
          const double taken = std::max(-limit, std::min(limit, step));
          set_value(trial, j, u.x[j] + taken);
          remaining += row_value[e] * taken;
          changed = true;
        }
        if (f >= begin && remaining != 0.0) {
          const double value = u.x[row_col[f]] - remaining / row_value[f];
          if (std::isfinite(value)) {
            set_value(trial, row_col[f], value);
            changed = true;
          }
        }
        if (changed) consider();
      }
      if (!found || current.failed < best.failed) continue;
      u = best_point;
      current = rate(u, activity);
      moved = true;
    }
    if (!moved) break;
  }
  // The nearest offsets, in units of their last place, of the given values
  // (columns, or row duals when `duals` is set) that let the point pass the
  // check, shell by shell (largest offset 1, 2, ... up to 64) within a
  // number of trials that falls with the size.
  auto search_offsets = [&](UserVectors& point, const std::vector<int32_t>& items, bool duals) {
    const int32_t d = static_cast<int32_t>(items.size());
    constexpr int32_t kMaxItems = 6, kMaxOffset = 64;
    if (d == 0 || d > kMaxItems) return false;
    const int64_t budget = std::min<int64_t>(100000, 20000000 / size);
    auto box = [d](int32_t r) {
      int64_t count = 1;
      for (int32_t k = 0; k < d; ++k) count *= 2 * r + 1;
      return count;
    };
    int32_t radius = 0;
    while (radius < kMaxOffset && box(radius + 1) <= budget) ++radius;
    std::vector<double> base(d), unit(d);
    for (int32_t k = 0; k < d; ++k) {
      base[k] = duals ? point.y[items[k]] : point.x[items[k]];
      unit[k] = std::nextafter(std::fabs(base[k]), INFINITY) - std::fabs(base[k]);
    }
    std::vector<int32_t> q(d);
    for (int32_t r = 1; r <= radius; ++r) {
      q.assign(d, -r);
      for (;;) {
        bool on_shell = false;
        for (int32_t k = 0; k < d; ++k) on_shell = on_shell || q[k] == r || q[k] == -r;
        if (on_shell) {
          trial = point;
          for (int32_t k = 0; k < d; ++k) {
            const double value = base[k] + q[k] * unit[k];
            if (duals)
              trial.y[items[k]] = value;
            else
              set_value(trial, items[k], value);
          }
          if (rate(trial, trial_activity).failed == 0) {
            point = trial;
            return true;
          }
        }
        int32_t k = 0;
        while (k < d && q[k] == r) q[k++] = -r;
        if (k == d) break;
        ++q[k];
      }
    }
    return false;
  };
  // Values of 1e9 beside entries of 1e5 move a row by rounding units of
  // 1e-6 whatever the moves above intend: whether the failing rows can meet
  // their rhs is decided by the last places of the columns off their bounds
  // in them, searched around the moved point first, then around the point
  // itself.
  auto search_last_places = [&](UserVectors& point, const std::vector<double>& act) {
    std::vector<int32_t> cols;
    std::vector<char> listed(n, 0);
    for (int32_t i = 0; i < m; ++i) {
      if (row_item(point, act, i) <= tol) continue;
      for (int32_t e = row_start[i]; e < row_start[i + 1]; ++e) {
        const int32_t j = row_col[e];
        const double c = col_scale.empty() ? 1.0 : col_scale[j], x = point.x[j];
        const double dist = std::min(std::fabs(x - user_upper[j]), std::fabs(user_lower[j] - x)) * c;
        if (listed[j] || dist <= tol || x == 0.0 || !std::isfinite(x)) continue;
        listed[j] = 1;
        cols.push_back(j);
      }
    }
    return search_offsets(point, cols, false);
  };
  // Row duals of 4e8 beside entries 5 move a reduced cost by units of 3e-7
  // (exact products, as the engine sums them): whether the columns off their
  // bounds can meet a zero reduced cost is decided by the last places of the
  // nonzero row duals in them.
  auto search_dual_places = [&](UserVectors& point) {
    std::vector<double> reduced(user_cost.begin(), user_cost.end());
    {
      std::vector<HgDoubleDouble> sum(user_cost.begin(), user_cost.end());
      ForEachUserEntry([&](int32_t i, int32_t j, double a) { sum[j] -= HgDoubleDouble(a) * point.y[i]; });
      for (int32_t j = 0; j < n; ++j) reduced[j] = sum[j].value();
    }
    std::vector<char> failing(n, 0);
    for (int32_t j = 0; j < n; ++j) {
      const double c = col_scale.empty() ? 1.0 : col_scale[j];
      failing[j] = ItemViolation(user_lower[j], user_upper[j], point.x[j], reduced[j], c, 1.0 / c, tol) > tol;
    }
    std::vector<int32_t> rows;
    std::vector<char> listed(m, 0);
    ForEachUserEntry([&](int32_t i, int32_t j, double) {
      if (!failing[j] || listed[i] || point.y[i] == 0.0 || !std::isfinite(point.y[i])) return;
      listed[i] = 1;
      rows.push_back(i);
    });
    return search_offsets(point, rows, true);
  };
  // Where the last places of the columns off their bounds cannot put a
  // failing row within tol (values of 3e5 beside entries 1e5 move it by
  // rounding units of 4e-6), a column at a bound in it may still move within
  // tol of that bound: each such move is tried, the columns off their bounds
  // solved again so that the rows that must meet their rhs (equalities,
  // rows with a dual, failing rows) do, when they are as many as those
  // columns.
  auto resolve_tight_rows = [&](UserVectors& point, std::vector<double>& act) {
    std::vector<int32_t> rows, free_cols, bound_cols, where(n, -1);
    std::vector<char> in_failing_row(n, 0);
    for (int32_t i = 0; i < m; ++i) {
      const double r = row_scale.empty() ? 1.0 : row_scale[i];
      const bool failing = row_item(point, act, i) > tol;
      if (failing || constraint_type[i] == '=' || std::fabs(point.y[i]) * r > tol) rows.push_back(i);
      if (failing)
        for (int32_t e = row_start[i]; e < row_start[i + 1]; ++e) in_failing_row[row_col[e]] = 1;
    }
    for (int32_t j = 0; j < n; ++j) {
      const double c = col_scale.empty() ? 1.0 : col_scale[j], x = point.x[j];
      if (!(user_lower[j] < user_upper[j]) || !std::isfinite(x)) continue;
      const double dist = std::min(std::fabs(x - user_upper[j]), std::fabs(user_lower[j] - x)) * c;
      if (dist > tol) {
        where[j] = static_cast<int32_t>(free_cols.size());
        free_cols.push_back(j);
      } else if (in_failing_row[j]) {
        bound_cols.push_back(j);
      }
    }
    constexpr int32_t kMaxRows = 8, kSteps = 64, kRefinements = 3;
    const int32_t k = static_cast<int32_t>(rows.size());
    if (k == 0 || k > kMaxRows || k != static_cast<int32_t>(free_cols.size()) || bound_cols.empty())
      return false;
    // the rows' entries in the columns off their bounds, factored with
    // partial pivoting
    std::vector<long double> lu(static_cast<size_t>(k) * k, 0.0L);
    for (int32_t r = 0; r < k; ++r)
      for (int32_t e = row_start[rows[r]]; e < row_start[rows[r] + 1]; ++e)
        if (where[row_col[e]] >= 0) lu[static_cast<size_t>(r) * k + where[row_col[e]]] += row_value[e];
    std::vector<int32_t> perm(k);
    for (int32_t r = 0; r < k; ++r) perm[r] = r;
    for (int32_t p = 0; p < k; ++p) {
      int32_t best_row = p;
      for (int32_t r = p + 1; r < k; ++r)
        if (std::fabs(lu[r * k + p]) > std::fabs(lu[best_row * k + p])) best_row = r;
      if (lu[best_row * k + p] == 0.0L) return false;
      if (best_row != p) {
        for (int32_t q = 0; q < k; ++q) std::swap(lu[p * k + q], lu[best_row * k + q]);
        std::swap(perm[p], perm[best_row]);
      }
      for (int32_t r = p + 1; r < k; ++r) {
        const long double f = lu[r * k + p] /= lu[p * k + p];
        for (int32_t q = p + 1; q < k; ++q) lu[r * k + q] -= f * lu[p * k + q];
      }
    }
    std::vector<long double> b(k), step(k);
    auto solve = [&]() {
      for (int32_t r = 0; r < k; ++r) {
        long double v = b[perm[r]];
        for (int32_t q = 0; q < r; ++q) v -= lu[r * k + q] * step[q];
        step[r] = v;
      }
      for (int32_t r = k - 1; r >= 0; --r) {
        long double v = step[r];
        for (int32_t q = r + 1; q < k; ++q) v -= lu[r * k + q] * step[q];
        step[r] = v / lu[r * k + r];
      }
    };
    const int64_t budget = std::min<int64_t>(2000, 20000000 / size);
    int64_t tried = 0;
    // the smallest offsets first, inside the bound and then outside it: the
    // objective moves by the column's dual times the offset
    for (int32_t s = 1; s <= kSteps; ++s)
      for (int32_t j : bound_cols)
        for (double side : {1.0, -1.0}) {
          if (tried++ >= budget) return false;
          const double c = col_scale.empty() ? 1.0 : col_scale[j];
          const double lo = user_lower[j], up = user_upper[j], x = point.x[j];
          const bool at_lower = std::fabs(x - lo) <= std::fabs(up - x);
          const double offset = side * 0.9 * tol / c * s / kSteps;
          trial = point;
          set_value(trial, j, at_lower ? lo + offset : up - offset);
          for (int32_t it = 0; it < kRefinements; ++it) {
            UserPointViolation(trial, tol, trial_activity, nullptr);
            for (int32_t r = 0; r < k; ++r) b[r] = user_rhs[rows[r]] - trial_activity[rows[r]];
            solve();
            for (int32_t r = 0; r < k; ++r)
              set_value(trial, free_cols[r], trial.x[free_cols[r]] + static_cast<double>(step[r]));
          }
          if (rate(trial, trial_activity).failed == 0) {
            point = trial;
            act = trial_activity;
            return true;
          }
        }
    return false;
  };
  if (current.failed > 0 && !search_last_places(u, activity)) {
    if (search_last_places(original, original_activity)) {
      u = original;
    } else {
      UserVectors point = original;
      std::vector<double> point_activity = original_activity;
      if (resolve_tight_rows(point, point_activity)) u = point;
    }
  }
  // The corrections of the values or the row duals, delta, that make the
  // given linear terms meet their targets, M delta = r with M of p rows and
  // q columns (dense): the least-squares solution when p >= q, else the
  // least-norm one, from the Gram matrix in long double with partial
  // pivoting. False when that matrix is singular (dependent columns of M,
  // or dependent rows when p < q).
  constexpr int32_t kMaxDense = 64;
  auto dense_solve = [](const std::vector<long double>& M, int32_t p, int32_t q,
                        const std::vector<long double>& r, std::vector<long double>& delta) {
    const bool tall = p >= q;
    const int32_t k = tall ? q : p;
    std::vector<long double> g(static_cast<size_t>(k) * k, 0.0L), b(k, 0.0L);
    auto at = [&](int32_t a, int32_t c) { return M[static_cast<size_t>(a) * q + c]; };
    for (int32_t a = 0; a < k; ++a)
      for (int32_t c = 0; c < k; ++c) {
        long double v = 0.0L;
        if (tall)
          for (int32_t t = 0; t < p; ++t) v += at(t, a) * at(t, c);
        else
          for (int32_t t = 0; t < q; ++t) v += at(a, t) * at(c, t);
        g[static_cast<size_t>(a) * k + c] = v;
      }
    for (int32_t a = 0; a < k; ++a) {
      if (tall)
        for (int32_t t = 0; t < p; ++t) b[a] += at(t, a) * r[t];
      else
        b[a] = r[a];
    }
    // The Gram matrix equilibrated by its diagonal; an equation without
    // entries is dropped when its target is zero.
    std::vector<long double> diag(k);
    for (int32_t a = 0; a < k; ++a) {
      const long double d = g[static_cast<size_t>(a) * k + a];
      if (d > 0.0L) {
        diag[a] = std::sqrt(d);
      } else {
        if (b[a] != 0.0L) return false;
        diag[a] = 1.0L;
        g[static_cast<size_t>(a) * k + a] = 1.0L;
      }
    }
    for (int32_t a = 0; a < k; ++a) {
      b[a] /= diag[a];
      for (int32_t c = 0; c < k; ++c) g[static_cast<size_t>(a) * k + c] /= diag[a] * diag[c];
    }
    for (int32_t c = 0; c < k; ++c) {
      int32_t piv = c;
      for (int32_t a = c + 1; a < k; ++a)
        if (std::fabs(g[static_cast<size_t>(a) * k + c]) > std::fabs(g[static_cast<size_t>(piv) * k + c])) piv = a;
      if (!(std::fabs(g[static_cast<size_t>(piv) * k + c]) > 1e-12L)) return false;
      if (piv != c) {
        for (int32_t t = 0; t < k; ++t) std::swap(g[static_cast<size_t>(c) * k + t], g[static_cast<size_t>(piv) * k + t]);
        std::swap(b[c], b[piv]);
      }
      for (int32_t a = c + 1; a < k; ++a) {
        const long double f = g[static_cast<size_t>(a) * k + c] / g[static_cast<size_t>(c) * k + c];
        if (f == 0.0L) continue;
        for (int32_t t = c; t < k; ++t) g[static_cast<size_t>(a) * k + t] -= f * g[static_cast<size_t>(c) * k + t];
        b[a] -= f * b[c];
      }
    }
    std::vector<long double> w(k);
    for (int32_t a = k - 1; a >= 0; --a) {
      long double v = b[a];
      for (int32_t t = a + 1; t < k; ++t) v -= g[static_cast<size_t>(a) * k + t] * w[t];
      w[a] = v / g[static_cast<size_t>(a) * k + a];
    }
    for (int32_t a = 0; a < k; ++a) w[a] /= diag[a];
    delta.assign(q, 0.0L);
    if (tall) {
      for (int32_t c = 0; c < q; ++c) delta[c] = w[c];
    } else {
      for (int32_t c = 0; c < q; ++c)
        for (int32_t a = 0; a < p; ++a) delta[c] += at(a, c) * w[a];
    }
    for (long double v : delta)
      if (!std::isfinite(static_cast<double>(v))) return false;
    return true;
  };
  // The values of the columns off their bounds solved again, least-norm or
  // least-squares, so that the rows that must meet their rhs (equalities,
  // rows with a dual, failing rows) do: an iterate of a degenerate LP keeps
  // more columns off their bounds than it has tight rows, and the residual
  // of 1e-8 that its scaled iterations leave, multiplied by a row scale of
  // 1e2, fails the user's rows; no move of one or two columns and no last
  // place mends such a row when its columns' entries cancel. True when the
  // values then pass (the duals may still fail).
  auto resolve_rows = [&](UserVectors& point, std::vector<double>& act) {
    UserPointViolation(point, tol, act, nullptr);
    std::vector<int32_t> rows, cols, where(n, -1);
    for (int32_t i = 0; i < m; ++i) {
      const double r = row_scale.empty() ? 1.0 : row_scale[i];
      if (row_item(point, act, i) > tol || constraint_type[i] == '=' || std::fabs(point.y[i]) * r > tol)
        rows.push_back(i);
    }
    for (int32_t j = 0; j < n; ++j) {
      const double c = col_scale.empty() ? 1.0 : col_scale[j], x = point.x[j];
      if (!(user_lower[j] < user_upper[j]) || !std::isfinite(x)) continue;
      const double dist = std::min(std::fabs(x - user_upper[j]), std::fabs(user_lower[j] - x)) * c;
      if (dist <= tol) continue;
      where[j] = static_cast<int32_t>(cols.size());
      cols.push_back(j);
    }
    const int32_t p = static_cast<int32_t>(rows.size()), q = static_cast<int32_t>(cols.size());
    if (p == 0 || q == 0 || p > kMaxDense || q > kMaxDense) return false;
    // Columns are weighted by 1 / max(1, |x|): the last places of values of
    // 2e13 (4e-3) swallow a share of a residual of 1e-8, which the columns
    // of small values then take.
    std::vector<long double> M(static_cast<size_t>(p) * q, 0.0L), r(p), delta, weight(q);
    for (int32_t c = 0; c < q; ++c) weight[c] = 1.0L / std::max(1.0L, std::fabs(static_cast<long double>(point.x[cols[c]])));
    for (int32_t a = 0; a < p; ++a)
      for (int32_t e = row_start[rows[a]]; e < row_start[rows[a] + 1]; ++e)
        if (where[row_col[e]] >= 0)
          M[static_cast<size_t>(a) * q + where[row_col[e]]] += row_value[e] * weight[where[row_col[e]]];
    bool changed = false;
    for (int32_t it = 0; it < 3; ++it) {
      for (int32_t a = 0; a < p; ++a) r[a] = user_rhs[rows[a]] - act[rows[a]];
      if (!dense_solve(M, p, q, r, delta)) return false;
      for (int32_t c = 0; c < q; ++c) {
        const double value = point.x[cols[c]] + static_cast<double>(delta[c] * weight[c]);
        if (!std::isfinite(value)) return false;
        changed = changed || value != point.x[cols[c]];
        set_value(point, cols[c], value);
      }
      UserPointViolation(point, tol, act, nullptr);
    }
    if (!changed) return false;
    slacks_from_activity(point, act);
    for (int32_t i = 0; i < m; ++i) {
      const double r_i = row_scale.empty() ? 1.0 : row_scale[i];
      const double b = user_rhs[i];
      const double lo = constraint_type[i] == '<' ? -INFINITY : b;
      const double up = constraint_type[i] == '>' ? INFINITY : b;
      if (std::max({lo - act[i], act[i] - up, 0.0}) / r_i > tol) return false;
    }
    for (int32_t j = 0; j < n; ++j) {
      const double c = col_scale.empty() ? 1.0 : col_scale[j];
      if (std::max({user_lower[j] - point.x[j], point.x[j] - user_upper[j], 0.0}) * c > tol) return false;
    }
    return true;
  };
  // The row duals of the tight rows solved again, least-squares or
  // least-norm, so that the reduced costs c - A'y of the columns off their
  // bounds vanish, and the column duals set to the reduced costs: an
  // iterate whose dual residual the scaled stopping test accepts leaves a
  // reduced cost of 1.2e-7 beside row duals below 1 on a column 67 inside
  // its bounds, which no last place of those duals mends.
  auto resolve_duals = [&](UserVectors& point) {
    std::vector<double> act;
    UserPointViolation(point, tol, act, nullptr);
    std::vector<int32_t> rows, cols, where_row(m, -1), where_col(n, -1);
    for (int32_t j = 0; j < n; ++j) {
      const double c = col_scale.empty() ? 1.0 : col_scale[j], x = point.x[j];
      if (!(user_lower[j] < user_upper[j]) || !std::isfinite(x)) continue;
      const double dist = std::min(std::fabs(x - user_upper[j]), std::fabs(user_lower[j] - x)) * c;
      if (dist <= tol) continue;
      where_col[j] = static_cast<int32_t>(cols.size());
      cols.push_back(j);
    }
    std::vector<char> touches(m, 0);
    ForEachUserEntry([&](int32_t i, int32_t j, double) {
      if (where_col[j] >= 0) touches[i] = 1;
    });
    for (int32_t i = 0; i < m; ++i) {
      const double r = row_scale.empty() ? 1.0 : row_scale[i];
      const bool tight = constraint_type[i] == '=' || std::fabs(act[i] - user_rhs[i]) / r <= tol;
      if (!tight || !touches[i]) continue;
      where_row[i] = static_cast<int32_t>(rows.size());
      rows.push_back(i);
    }
    const int32_t p = static_cast<int32_t>(cols.size()), q = static_cast<int32_t>(rows.size());
    if (p == 0 || q == 0 || p > kMaxDense || q > kMaxDense) return false;
    std::vector<long double> M(static_cast<size_t>(p) * q, 0.0L), r(p), delta;
    ForEachUserEntry([&](int32_t i, int32_t j, double a) {
      if (where_col[j] >= 0 && where_row[i] >= 0) M[static_cast<size_t>(where_col[j]) * q + where_row[i]] += a;
    });
    std::vector<double> reduced(n);
    auto reduced_costs = [&]() {
      std::vector<HgDoubleDouble> sum(user_cost.begin(), user_cost.end());
      ForEachUserEntry([&](int32_t i, int32_t j, double a) { sum[j] -= HgDoubleDouble(a) * point.y[i]; });
      for (int32_t j = 0; j < n; ++j) reduced[j] = sum[j].value();
    };
    bool changed = false;
    for (int32_t it = 0; it < 3; ++it) {
      reduced_costs();
      for (int32_t a = 0; a < p; ++a) r[a] = reduced[cols[a]];
      if (!dense_solve(M, p, q, r, delta)) return false;
      for (int32_t b = 0; b < q; ++b) {
        const double value = point.y[rows[b]] + static_cast<double>(delta[b]);
        if (!std::isfinite(value)) return false;
        changed = changed || value != point.y[rows[b]];
        point.y[rows[b]] = value;
      }
    }
    if (!changed) return false;
    reduced_costs();
    for (int32_t j = 0; j < n; ++j) {
      point.zl[j] = std::isfinite(user_lower[j]) ? std::max(reduced[j], 0.0) : 0.0;
      point.zu[j] = std::isfinite(user_upper[j]) ? std::max(-reduced[j], 0.0) : 0.0;
      if (!std::isfinite(user_lower[j]) && !std::isfinite(user_upper[j])) point.zl[j] = point.zu[j] = 0.0;
    }
    return true;
  };
  // the duals of a point whose values pass mended: last places of the row
  // duals, else the duals solved again (and their last places after that)
  auto mend_duals = [&](UserVectors& point) {
    std::vector<double> act;
    if (rate(point, act).failed == 0) return true;
    UserVectors trial_point = point;
    if (search_dual_places(trial_point)) {
      point = trial_point;
      return true;
    }
    trial_point = point;
    if (!resolve_duals(trial_point)) return false;
    if (rate(trial_point, act).failed == 0) {
      point = trial_point;
      return true;
    }
    if (!search_dual_places(trial_point)) return false;
    point = trial_point;
    return true;
  };
  // The columns off their bounds whose reduced costs fail, put on the bound
  // those costs press on (the objective gains by each): the iterate of an
  // LP whose optimum has a column at a bound 1e5 away beside a reduced cost
  // of 1.2e-7 meets the relative gap test (1e-10 of an objective of 1e8)
  // far from that bound, and no dual of that column's row meets the other
  // columns' reduced costs as well. Such columns are pushed one at a time,
  // nearest first, then all together: two columns that share a reduced cost
  // of 0.39 through an inactive row whose slack the iterations held fixed
  // (its dual had vanished) need only the one 1.3 from its bound on it, the
  // other being basic 2.8e7 from its own. `only` picks the k-th nearest
  // (-1: all); false when there is no such column.
  constexpr int32_t kMaxPushed = 8;
  auto push_columns = [&](UserVectors& point, int32_t only) {
    std::vector<double> reduced(n);
    {
      std::vector<HgDoubleDouble> sum(user_cost.begin(), user_cost.end());
      ForEachUserEntry([&](int32_t i, int32_t j, double a) { sum[j] -= HgDoubleDouble(a) * point.y[i]; });
      for (int32_t j = 0; j < n; ++j) reduced[j] = sum[j].value();
    }
    std::vector<std::pair<double, int32_t>> candidates;
    for (int32_t j = 0; j < n; ++j) {
      const double c = col_scale.empty() ? 1.0 : col_scale[j], x = point.x[j];
      const double lo = user_lower[j], up = user_upper[j];
      if (!(up > lo) || !std::isfinite(x)) continue;
      const double dist = std::min(std::fabs(x - up), std::fabs(lo - x)) * c;
      if (dist <= tol || !(std::fabs(reduced[j]) / c > tol)) continue;
      const double at = reduced[j] > 0 ? lo : up;
      if (!std::isfinite(at)) continue;
      candidates.emplace_back(std::fabs(x - at) * c, j);
    }
    std::sort(candidates.begin(), candidates.end());
    if (only >= static_cast<int32_t>(candidates.size()) || candidates.empty()) return false;
    for (size_t k = 0; k < candidates.size(); ++k) {
      if (only >= 0 && static_cast<int32_t>(k) != only) continue;
      const int32_t j = candidates[k].second;
      set_value(point, j, reduced[j] > 0 ? user_lower[j] : user_upper[j]);
    }
    return true;
  };
  if (UserPointViolation(u, tol, activity, &failed) > tol) {
    UserVectors point = u;
    if (mend_duals(point)) {
      u = point;
    } else {
      bool mended = false;
      // -2: no push; 0 .. kMaxPushed - 1: the k-th nearest column; -1: all
      std::vector<int32_t> pushes{-2};
      for (int32_t k = 0; k < kMaxPushed; ++k) pushes.push_back(k);
      pushes.push_back(-1);
      for (int32_t push : pushes) {
        for (const UserVectors* start : {&u, &original}) {
          point = *start;
          if (push != -2 && !push_columns(point, push)) continue;
          std::vector<double> point_activity;
          if (resolve_rows(point, point_activity) && mend_duals(point)) {
            u = point;
            mended = true;
            break;
          }
        }
        if (mended) break;
      }
    }
  }
  violation = UserPointViolation(u, tol, activity, &failed);
  if (violation > tol) return false;
  UnscaleInterior(u);
  polished = static_cast<const PolishedPoint&>(u);
  return true;
}

void Model::EvaluateInteriorSolution(const double* x, const double* xl, const double* xu,
                                     const double* y, const double* zl, const double* zu,
                                     Info* info) const {
  const int32_t m = num_constr, n = num_var;
  UserVectors u;
  InteriorToUserForm(x, xl, xu, y, zl, zu, u);
  std::vector<double> rl(n, 0.0), ru(n, 0.0), rb = user_rhs, rc = user_cost;
  for (int32_t j = 0; j < n; ++j) {
    if (std::isfinite(user_lower[j])) rl[j] = user_lower[j] - u.x[j] + u.xl[j];
    if (std::isfinite(user_upper[j])) ru[j] = user_upper[j] - u.x[j] - u.xu[j];
  }
  MultiplyWithUserMatrix(u.x, -1.0, rb, 'N');
  for (int32_t i = 0; i < m; ++i) rb[i] -= u.slack[i];
  MultiplyWithUserMatrix(u.y, -1.0, rc, 'T');
  for (int32_t j = 0; j < n; ++j) rc[j] += -u.zl[j] + u.zu[j];
  if (!col_scale.empty())
    for (int32_t j = 0; j < n; ++j) {
      rc[j] /= col_scale[j];
      rl[j] *= col_scale[j];
      ru[j] *= col_scale[j];
    }
  if (!row_scale.empty())
    for (int32_t i = 0; i < m; ++i) rb[i] /= row_scale[i];
  for (int32_t j : negated_cols) {
    rc[j] = -rc[j];
    ru[j] = -rl[j];
    rl[j] = 0.0;
  }
  double pobj = obj_offset, dobj = obj_offset, compl_ = 0.0;
  for (int32_t j = 0; j < n; ++j) pobj += user_cost[j] * u.x[j];
  for (int32_t i = 0; i < m; ++i) dobj += user_rhs[i] * u.y[i];
  for (int32_t j = 0; j < n; ++j) {
    if (std::isfinite(user_lower[j])) {
      dobj += user_lower[j] * u.zl[j];
      compl_ += u.xl[j] * u.zl[j];
    }
    if (std::isfinite(user_upper[j])) {
      dobj -= user_upper[j] * u.zu[j];
      compl_ += u.xu[j] * u.zu[j];
    }
  }
  for (int32_t i = 0; i < m; ++i) compl_ -= u.y[i] * u.slack[i];
  UnscaleInterior(u);
  info->abs_presidual = std::max({infnorm(rb), infnorm(rl), infnorm(ru)});
  info->abs_dresidual = infnorm(rc);
  info->rel_presidual = info->abs_presidual / (1.0 + user_bounds_norm);
  info->rel_dresidual = info->abs_dresidual / (1.0 + user_cost_norm);
  info->pobjval = pobj;
  info->dobjval = dobj;
  info->rel_objgap = (pobj - dobj) / (1.0 + 0.5 * std::fabs(pobj + dobj));
  info->complementarity = compl_;
  info->normx = infnorm(u.x);
  info->normy = infnorm(u.y);
  info->normz = std::max(infnorm(u.zl), infnorm(u.zu));
}

void Model::BasicToUserForm(const double* x, const double* y, const double* z,
                            UserVectors& u) const {
  const int32_t m = num_constr, n = num_var;
  u.x.assign(n, 0.0);
  u.z.assign(n, 0.0);
  u.slack.assign(m, 0.0);
  u.y.assign(m, 0.0);
  if (!dualized) {
    for (int32_t j = 0; j < n; ++j) {
      u.x[j] = x[j];
      u.z[j] = z[j];
    }
    for (int32_t i = 0; i < m; ++i) {
      u.slack[i] = x[n + i];
      u.y[i] = y[i];
    }
    return;
  }
  for (int32_t j = 0; j < n; ++j) {
    u.x[j] = -y[j];
    u.z[j] = x[num_cols + j];
  }
  for (size_t k = 0; k < boxed_cols.size(); ++k) u.z[boxed_cols[k]] -= x[m + k];
  for (int32_t i = 0; i < m; ++i) {
    u.slack[i] = -z[i];
    u.y[i] = x[i];
  }
}

void Model::StatusesToUserForm(const int32_t* st, std::vector<int32_t>& cbasis,
                               std::vector<int32_t>& vbasis) const {
  const int32_t m = num_constr, n = num_var;
  cbasis.assign(m, 0);
  vbasis.assign(n, 0);
  if (!dualized) {
    for (int32_t i = 0; i < m; ++i) cbasis[i] = st[n + i] == 0 ? 0 : -1;
    for (int32_t j = 0; j < n; ++j) vbasis[j] = st[j];
    return;
  }
  for (int32_t i = 0; i < m; ++i) cbasis[i] = st[i] == 0 ? -1 : 0;
  for (int32_t j = 0; j < n; ++j) {
    if (st[num_cols + j] != 0)
      vbasis[j] = 0;
    else
      vbasis[j] = std::isfinite(user_lower[j]) ? -1 : -3;
  }
  for (size_t k = 0; k < boxed_cols.size(); ++k)
    if (st[m + k] == 0) vbasis[boxed_cols[k]] = -2;
}

void Model::BasicSolutionUserValues(const double* x, const double* y, const double* z,
                                    const int32_t* st, UserVectors& u,
                                    std::vector<int32_t>& cbasis,
                                    std::vector<int32_t>& vbasis) const {
  BasicToUserForm(x, y, z, u);
  StatusesToUserForm(st, cbasis, vbasis);
  for (int32_t j = 0; j < num_var; ++j) {
    if (vbasis[j] == -1) u.x[j] = user_lower[j];
    if (vbasis[j] == -2) u.x[j] = user_upper[j];
    if (vbasis[j] == 0) u.z[j] = 0.0;
  }
  for (int32_t i = 0; i < num_constr; ++i) {
    if (cbasis[i] == -1) u.slack[i] = 0.0;
    if (cbasis[i] == 0) u.y[i] = 0.0;
  }
}

void Model::BasicSolutionToUser(const double* x, const double* y, const double* z,
                                const int32_t* st, double* ox, double* oslack, double* oy,
                                double* oz) const {
  UserVectors u;
  std::vector<int32_t> cbasis, vbasis;
  BasicSolutionUserValues(x, y, z, st, u, cbasis, vbasis);
  if (!col_scale.empty())
    for (int32_t j = 0; j < num_var; ++j) {
      u.x[j] *= col_scale[j];
      u.z[j] /= col_scale[j];
    }
  if (!row_scale.empty())
    for (int32_t i = 0; i < num_constr; ++i) {
      u.slack[i] /= row_scale[i];
      u.y[i] *= row_scale[i];
    }
  for (int32_t j : negated_cols) {
    u.x[j] = -u.x[j];
    u.z[j] = -u.z[j];
  }
  copy_out(u.x, ox);
  copy_out(u.slack, oslack);
  copy_out(u.y, oy);
  copy_out(u.z, oz);
}

void Model::EvaluateBasicSolution(const double* x, const double* y, const double* z,
                                  const int32_t* st, Info* info) const {
  const int32_t m = num_constr, n = num_var;
  UserVectors u;
  std::vector<int32_t> cbasis, vbasis;
  BasicSolutionUserValues(x, y, z, st, u, cbasis, vbasis);
  double objval = 0.0;
  for (int32_t j = 0; j < n; ++j) objval += user_cost[j] * u.x[j];
  std::vector<double> p(n, 0.0), d(n, 0.0), s(m, 0.0), t(m, 0.0);
  for (int32_t j = 0; j < n; ++j) {
    if (u.x[j] < user_lower[j]) p[j] = u.x[j] - user_lower[j];
    if (u.x[j] > user_upper[j]) p[j] = u.x[j] - user_upper[j];
    if (u.z[j] > 0 && vbasis[j] != -1) d[j] = u.z[j];
    if (u.z[j] < 0 && vbasis[j] != -2) d[j] = u.z[j];
  }
  for (int32_t i = 0; i < m; ++i) {
    const char c = constraint_type[i];
    if ((c == '<' && u.slack[i] < 0) || (c == '>' && u.slack[i] > 0)) s[i] = u.slack[i];
    if ((c == '<' && u.y[i] > 0) || (c == '>' && u.y[i] < 0)) t[i] = u.y[i];
  }
  if (!col_scale.empty())
    for (int32_t j = 0; j < n; ++j) {
      p[j] *= col_scale[j];
      d[j] /= col_scale[j];
    }
  if (!row_scale.empty())
    for (int32_t i = 0; i < m; ++i) {
      t[i] *= row_scale[i];
      s[i] /= row_scale[i];
    }
  for (int32_t j : negated_cols) {
    p[j] = -p[j];
    d[j] = -d[j];
  }
  info->objval = objval;
  info->primal_infeas = std::max(infnorm(s), infnorm(p));
  info->dual_infeas = std::max(infnorm(t), infnorm(d));
}

void Model::BasisStatusesToUser(const int32_t* st, int32_t* cbasis_out,
                                int32_t* vbasis_out) const {
  std::vector<int32_t> cbasis, vbasis;
  StatusesToUserForm(st, cbasis, vbasis);
  for (int32_t j : negated_cols)
    if (vbasis[j] == -1) vbasis[j] = -2;
  if (cbasis_out) std::copy(cbasis.begin(), cbasis.end(), cbasis_out);
  if (vbasis_out) std::copy(vbasis.begin(), vbasis.end(), vbasis_out);
}

double DualSignViolation(const Model& model, const std::vector<double>& x,
                         const std::vector<double>& z) {
  double v = 0.0;
  for (size_t j = 0; j < x.size(); ++j) {
    if (x[j] > model.lower[j]) v = std::max(v, z[j]);
    if (x[j] < model.upper[j]) v = std::max(v, -z[j]);
  }
  return v;
}

double PrimalResidual(const Model& model, const std::vector<double>& x) {
  double r = 0.0;
  for (int32_t i = 0; i < model.num_rows; ++i)
    r = std::max(r, std::fabs(model.rhs[i] - DotColumn(model.matrix_t, i, x)));
  return r;
}

double DualResidual(const Model& model, const std::vector<double>& y,
                    const std::vector<double>& z) {
  double r = 0.0;
  const int32_t N = model.num_cols + model.num_rows;
  for (int32_t j = 0; j < N; ++j)
    r = std::max(r, std::fabs(model.cost[j] - z[j] - DotColumn(model.matrix, j, y)));
  return r;
}

}  // namespace ipk
