/*
 * Turns a user's LP into the equality form the solver works on, either directly or as its dual.
 * Load validates and copies the input, flips and scales the copy, builds one of the two forms, and
 * then derives the transpose, the dense column count and the norms. Both forms end in an identity
 * block with one column per row, stored after the num_cols other columns. The user_ vectors are
 * modified in place by flipping and scaling, so the build steps must run after these.
 */
#include "tarvos/ipm/ipk/model.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "tarvos/ipm/ipk/ipk_records.h"
#include "tarvos/ipm/ipk/utils.h"

namespace ipk {

namespace {
inline bool finite(double x) { return std::isfinite(x); }
}  // namespace

// Column pointers are checked first because the later loops index through them. marker[i] holds
// the last column that had an entry in row i, so it needs no reset between columns: if column 2
// lists rows 0, 3, 0, the second 0 finds marker[0] == 2 and gives -8.
int CheckMatrix(int32_t m, int32_t n, const int32_t* Ap, const int32_t* Ai, const double* Ax) {
  if (Ap[0] != 0) return -5;
  for (int32_t j = 0; j < n; ++j)
    if (Ap[j] > Ap[j + 1]) return -5;
  for (int32_t p = 0; p < Ap[n]; ++p)
    if (!finite(Ax[p])) return -6;
  std::vector<int32_t> marker(m, -1);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t p = Ap[j]; p < Ap[j + 1]; ++p) {
      const int32_t i = Ai[p];
      if (i < 0 || i >= m) return -7;
      if (marker[i] == j) return -8;
      marker[i] = j;
    }
  return 0;
}

void Model::Clear() {
  dualized = false;
  num_rows = num_cols = num_dense_cols = 0;
  num_constr = num_eq_constr = num_var = num_free_var = num_entries = 0;
  bounds_norm = cost_norm = user_cost_norm = user_bounds_norm = obj_offset = 0.0;
  matrix.resize(0, 0, 0);
  matrix_t.resize(0, 0, 0);
  user_matrix.resize(0, 0, 0);
  for (auto* v : {&rhs, &cost, &lower, &upper, &user_cost, &user_rhs, &user_lower, &user_upper,
                  &col_scale, &row_scale})
    v->clear();
  boxed_cols.clear();
  constraint_type.clear();
  negated_cols.clear();
}

int Model::Load(const Control& control, int32_t nc, int32_t nv, const int32_t* Ap,
                const int32_t* Ai, const double* Ax, const double* b, const char* ct,
                double offset, const double* c, const double* lb, const double* ub) {
  Clear();
  // CopyInput finishes its checks before it stores anything, so a rejected input never leaves a
  // partly filled model.
  const int err = CopyInput(nc, nv, Ap, Ai, Ax, b, ct, offset, c, lb, ub);
  if (err) {
    Clear();
    return err;
  }
  std::stringstream h;
  h << "Input\n"
    << FormatLabel("Number of variables:") << num_var << '\n'
    << FormatLabel("Number of free variables:") << num_free_var << '\n'
    << FormatLabel("Number of constraints:") << num_constr << '\n'
    << FormatLabel("Number of equality constraints:") << num_eq_constr << '\n'
    << FormatLabel("Number of matrix entries:") << num_entries << '\n';
  control.LogStream(h);
  PrintRanges(control);
  FlipAndScale(control);
  const int32_t choice = control.parameters().dualize_choice;
  bool dual;
  // The automatic choice dualizes only above twice as many constraints as variables: with 100
  // variables, 201 constraints do and 200 do not. The 64-bit product cannot overflow. Of the
  // explicit values, -2 and 0 keep the primal form and the others dualize.
  if (choice == -1)
    dual = num_constr > 2 * static_cast<int64_t>(num_var);
  else
    dual = !(choice == -2 || choice == 0);
  if (dual)
    BuildDualForm();
  else
    BuildPrimalForm();
  // matrix now holds the entries; the other user_ data stays, in flipped and scaled form.
  user_matrix.resize(0, 0, 0);
  Transpose(matrix, matrix_t);
  FindDenseColumns();
  cost_norm = Infnorm(cost);
  bounds_norm = Infnorm(rhs);
  for (double v : lower)
    if (finite(v)) bounds_norm = std::max(bounds_norm, std::fabs(v));
  for (double v : upper)
    if (finite(v)) bounds_norm = std::max(bounds_norm, std::fabs(v));
  PrintPreprocessing(control);
  return 0;
}

int Model::CopyInput(int32_t nc, int32_t nv, const int32_t* Ap, const int32_t* Ai,
                     const double* Ax, const double* b, const char* ct, double offset,
                     const double* c, const double* lb, const double* ub) {
  if (!Ap || !Ai || !Ax || !b || !ct || !c || !lb || !ub) return IPK_ERROR_argument_null;
  // An LP without constraints is accepted, one without variables is not.
  if (nc < 0 || nv <= 0) return IPK_ERROR_invalid_dimension;
  for (int32_t i = 0; i < nc; ++i)
    if (!finite(b[i])) return IPK_ERROR_invalid_vector;
  for (int32_t j = 0; j < nv; ++j)
    if (!finite(c[j])) return IPK_ERROR_invalid_vector;
  for (int32_t j = 0; j < nv; ++j) {
    if (std::isnan(lb[j]) || lb[j] == INFINITY) return IPK_ERROR_invalid_vector;
    if (std::isnan(ub[j]) || ub[j] == -INFINITY) return IPK_ERROR_invalid_vector;
    // Equal bounds pass, so a fixed variable is allowed.
    if (lb[j] > ub[j]) return IPK_ERROR_invalid_vector;
  }
  for (int32_t i = 0; i < nc; ++i)
    if (ct[i] != '<' && ct[i] != '=' && ct[i] != '>') return IPK_ERROR_invalid_vector;
  if (CheckMatrix(nc, nv, Ap, Ai, Ax) != 0) return IPK_ERROR_invalid_matrix;
  num_constr = nc;
  num_eq_constr = static_cast<int32_t>(std::count(ct, ct + nc, '='));
  num_var = nv;
  num_entries = Ap[nv];
  num_free_var = 0;
  for (int32_t j = 0; j < nv; ++j) {
    if (std::isinf(lb[j]) && std::isinf(ub[j])) ++num_free_var;
    if (finite(lb[j]) && finite(ub[j])) boxed_cols.push_back(j);
  }
  constraint_type.assign(ct, ct + nc);
  obj_offset = offset;
  user_cost.assign(c, c + nv);
  user_rhs.assign(b, b + nc);
  user_lower.assign(lb, lb + nv);
  user_upper.assign(ub, ub + nv);
  user_matrix.resize(nc, 0, 0);
  for (int32_t j = 0; j < nv; ++j) {
    // Explicit zeros are dropped here, though num_entries still counts them.
    for (int32_t p = Ap[j]; p < Ap[j + 1]; ++p)
      if (Ax[p] != 0.0) user_matrix.push_back(Ai[p], Ax[p]);
    user_matrix.appendQueuedColumn();
  }
  user_matrix.SortIndices();
  // These two norms are taken before FlipAndScale, so they measure the user's own numbers;
  // cost_norm and bounds_norm measure the solver form.
  user_cost_norm = Infnorm(user_cost);
  user_bounds_norm = Infnorm(user_rhs);
  for (int32_t j = 0; j < nv; ++j) {
    if (finite(lb[j])) user_bounds_norm = std::max(user_bounds_norm, std::fabs(lb[j]));
    if (finite(ub[j])) user_bounds_norm = std::max(user_bounds_norm, std::fabs(ub[j]));
  }
  return 0;
}

void Model::PrintRanges(const Control& control) const {
  auto line = [&control](const char* label, double mn, double mx) {
    // mn is still INFINITY when no nonzero value was seen.
    if (mn == INFINITY) mn = 0.0;
    std::stringstream h;
    h << FormatLabel(label) << '[' << FormatDouble(mn, 5, 0, std::ios_base::scientific) << ", "
      << FormatDouble(mx, 5, 0, std::ios_base::scientific) << "]\n";
    control.LogStream(h);
  };
  auto range = [](const double* v, size_t n, bool finite_only, double& mn, double& mx) {
    for (size_t k = 0; k < n; ++k) {
      const double a = std::fabs(v[k]);
      if (a == 0.0 || (finite_only && !std::isfinite(a))) continue;
      mn = std::min(mn, a);
      mx = std::max(mx, a);
    }
  };
  double mn = INFINITY, mx = 0.0;
  range(user_matrix.values.data(), static_cast<size_t>(user_matrix.entries()), false, mn, mx);
  line("Matrix range:", mn, mx);
  mn = INFINITY, mx = 0.0;
  range(user_rhs.data(), user_rhs.size(), false, mn, mx);
  line("RHS range:", mn, mx);
  mn = INFINITY, mx = 0.0;
  range(user_cost.data(), user_cost.size(), false, mn, mx);
  line("Objective range:", mn, mx);
  mn = INFINITY, mx = 0.0;
  range(user_lower.data(), user_lower.size(), true, mn, mx);
  range(user_upper.data(), user_upper.size(), true, mn, mx);
  line("Bounds range:", mn, mx);
}

void Model::FlipAndScale(const Control& control) {
  negated_cols.clear();
  for (int32_t j = 0; j < num_var; ++j) {
    // A variable with only an upper bound is replaced by its negative: x <= 5 with cost 3 becomes
    // a variable >= -5 with cost -3 and a negated column. Afterwards an infinite lower bound means
    // the variable is free, which BuildDualForm relies on.
    if (std::isfinite(user_upper[j]) && std::isinf(user_lower[j])) {
      user_lower[j] = -user_upper[j];
      user_upper[j] = INFINITY;
      for (int32_t p = user_matrix.begin(j); p < user_matrix.end(j); ++p)
        user_matrix.values[p] = -user_matrix.values[p];
      user_cost[j] = -user_cost[j];
      negated_cols.push_back(j);
    }
  }
  col_scale.clear();
  row_scale.clear();
  if (control.parameters().scale_choice >= 1) EquilibrateMatrix();
  // The scaled variable is x / col_scale, so costs are multiplied and bounds divided. With scale
  // 4, cost 3 and bound 8 become 12 and 2, and their product stays 24. The factors are positive,
  // so bounds and constraints keep their direction.
  if (!col_scale.empty())
    for (int32_t j = 0; j < num_var; ++j) {
      user_cost[j] *= col_scale[j];
      user_lower[j] /= col_scale[j];
      user_upper[j] /= col_scale[j];
    }
  if (!row_scale.empty())
    for (int32_t i = 0; i < num_constr; ++i) user_rhs[i] *= row_scale[i];
}

void Model::EquilibrateMatrix() {
  const int32_t m = num_constr, n = num_var;
  col_scale.clear();
  row_scale.clear();
  SparseMatrix& A = user_matrix;
  if (A.entries() == 0) return;
  bool all_ok = true;
  for (int32_t p = 0; p < A.entries() && all_ok; ++p) {
    int e;
    std::frexp(A.values[p], &e);
    // Exponents 0 to 3 mean magnitudes from 0.5 up to but not including 8. If all entries lie
    // there, both scale vectors stay empty, which callers read as unscaled.
    if (e < 0 || e > 3) all_ok = false;
  }
  if (all_ok) return;
  col_scale.assign(n, 1.0);
  row_scale.assign(m, 1.0);
  // Returns a power of two, which changes only the exponent of a value, that goes about half the
  // way, because row and column factors both hit an entry. For 100 the exponent is 7 and the
  // factor 1/4, so a lone entry 100 becomes 6.25; 0.01 has exponent -6, gets 8 and becomes 0.64.
  auto factor = [](double vmax) {
    int e = 0;
    if (vmax != 0.0) std::frexp(vmax, &e);
    if (e < 0) return std::ldexp(1.0, (1 - e) / 2);
    if (e > 3) return std::ldexp(1.0, -((e - 2) / 2));
    return 1.0;
  };
  std::vector<double> cmax(n), rmax(m), cf(n), rf(m);
  for (int pass = 0; pass < 10; ++pass) {
    std::fill(cmax.begin(), cmax.end(), 0.0);
    std::fill(rmax.begin(), rmax.end(), 0.0);
    for (int32_t j = 0; j < n; ++j)
      for (int32_t p = A.begin(j); p < A.end(j); ++p) {
        const double a = std::fabs(A.values[p]);
        cmax[j] = std::max(cmax[j], a);
        rmax[A.rowidx[p]] = std::max(rmax[A.rowidx[p]], a);
      }
    bool changed = false;
    for (int32_t i = 0; i < m; ++i) {
      rf[i] = factor(rmax[i]);
      if (rf[i] != 1.0) {
        row_scale[i] *= rf[i];
        changed = true;
      }
    }
    for (int32_t j = 0; j < n; ++j) {
      cf[j] = factor(cmax[j]);
      if (cf[j] != 1.0) {
        col_scale[j] *= cf[j];
        changed = true;
      }
    }
    if (!changed) break;
    // Row and column factors come from the same maxima, so they are applied together, after both
    // are known.
    for (int32_t j = 0; j < n; ++j)
      for (int32_t p = A.begin(j); p < A.end(j); ++p)
        A.values[p] = (cf[j] * A.values[p]) * rf[A.rowidx[p]];
  }
}

void Model::BuildPrimalForm() {
  dualized = false;
  num_rows = num_constr;
  num_cols = num_var;
  matrix = user_matrix;
  for (int32_t i = 0; i < num_constr; ++i) {
    matrix.push_back(i, 1.0);
    matrix.appendQueuedColumn();
  }
  rhs = user_rhs;
  cost = user_cost;
  cost.resize(num_var + num_constr, 0.0);
  lower = user_lower;
  upper = user_upper;
  lower.resize(num_var + num_constr);
  upper.resize(num_var + num_constr);
  // Each row reads Ax + s = b, and the sign of slack s encodes the constraint type. For 2x >= 6 at
  // x = 5 the slack is -4, hence the upper bound 0 for '>'.
  for (int32_t i = 0; i < num_constr; ++i) {
    const int32_t j = num_var + i;
    switch (constraint_type[i]) {
      case '<': lower[j] = 0.0; upper[j] = INFINITY; break;
      case '=': lower[j] = 0.0; upper[j] = 0.0; break;
      default: lower[j] = -INFINITY; upper[j] = 0.0; break;
    }
  }
}

// Each user variable becomes a row A'y - zu + zl = c, and the negated dual objective is minimized.
// Columns are y, then zu for finite upper bounds only, then zl as the identity block. A variable
// in [1, 4] with cost 2 gives a row with right-hand side 2, cost 4 on its zu and -1 on its zl.
void Model::BuildDualForm() {
  dualized = true;
  num_rows = num_var;
  std::vector<int32_t> ub_cols;
  for (int32_t j = 0; j < num_var; ++j)
    if (std::isfinite(user_upper[j])) ub_cols.push_back(j);
  num_cols = num_constr + static_cast<int32_t>(ub_cols.size());
  Transpose(user_matrix, matrix);
  for (int32_t j : ub_cols) {
    matrix.push_back(j, -1.0);
    matrix.appendQueuedColumn();
  }
  for (int32_t i = 0; i < num_var; ++i) {
    matrix.push_back(i, 1.0);
    matrix.appendQueuedColumn();
  }
  rhs = user_cost;
  const int32_t N = num_cols + num_rows;
  cost.assign(N, 0.0);
  lower.assign(N, 0.0);
  upper.assign(N, INFINITY);
  for (int32_t i = 0; i < num_constr; ++i) {
    cost[i] = -user_rhs[i];
    switch (constraint_type[i]) {
      case '<': lower[i] = -INFINITY; upper[i] = 0.0; break;
      case '=': lower[i] = -INFINITY; upper[i] = INFINITY; break;
      default: lower[i] = 0.0; upper[i] = INFINITY; break;
    }
  }
  for (size_t k = 0; k < ub_cols.size(); ++k) cost[num_constr + k] = user_upper[ub_cols[k]];
  for (int32_t j = 0; j < num_var; ++j) {
    const int32_t c = num_cols + j;
    if (std::isfinite(user_lower[j])) {
      cost[c] = -user_lower[j];
    } else {
      // A free variable has no bound multiplier, so its zl is fixed at 0 and its row must hold
      // through y alone.
      cost[c] = 0.0;
      upper[c] = 0.0;
    }
  }
}

// Looks for the first jump in the sorted column counts and calls everything from there on dense.
// Counts 2, 3, 3, 50 give one dense column, as 50 > max(40, 30); counts 5, 5, 45 give none, as 45
// is below 50. More than 1000 dense columns are treated as none.
void Model::FindDenseColumns() {
  num_dense_cols = 0;
  std::vector<int32_t> counts(num_cols);
  for (int32_t j = 0; j < num_cols; ++j) counts[j] = matrix.end(j) - matrix.begin(j);
  std::sort(counts.begin(), counts.end());
  for (int32_t i = 1; i < num_cols; ++i)
    if (counts[i] > std::max(40, 10 * counts[i - 1])) {
      num_dense_cols = num_cols - i;
      break;
    }
  if (num_dense_cols > 1000) num_dense_cols = 0;
}

void Model::PrintPreprocessing(const Control& control) const {
  std::stringstream h;
  h << "Preprocessing\n"
    << FormatLabel("Dualized model:") << (dualized ? "yes" : "no") << '\n'
    << FormatLabel("Number of dense columns:") << num_dense_cols << '\n';
  control.LogStream(h);
  if (control.parameters().scale_choice >= 1) {
    double mn = INFINITY, mx = 0.0;
    for (double v : col_scale) {
      mn = std::min(mn, v);
      mx = std::max(mx, v);
    }
    for (double v : row_scale) {
      mn = std::min(mn, v);
      mx = std::max(mx, v);
    }
    // Both scale vectors are empty when no scaling was needed; the range then prints as 1 to 1.
    if (mn == INFINITY) mn = 1.0;
    if (mx == 0.0) mx = 1.0;
    h << FormatLabel("Range of scaling factors:") << '['
      << FormatDouble(mn, 8, 2, std::ios_base::scientific) << ", "
      << FormatDouble(mx, 8, 2, std::ios_base::scientific) << "]\n";
    control.LogStream(h);
  }
}

}  // namespace ipk
