// The LP the interior-point solver works on. User form:
//   minimise c'x + offset  s.t. (A x)_i <= / = / >= b_i,  lower <= x <= upper.
// Solver form (always):  minimise cost'x  s.t.  matrix x = rhs,
//   lower <= x <= upper, matrix = [A I] (primal) or the dual LP [A' -E I].
// Columns with only an upper bound are negated; with scale_choice >= 1 the
// user matrix is equilibrated by powers of two: R A C, x = C x_scaled.
#pragma once

#include <cstdint>
#include <vector>

#include "control.h"
#include "sparse_matrix.h"

namespace ipk {

class Model {
 public:
  int Load(const Control& control, int32_t num_constr, int32_t num_var, const int32_t* Ap,
           const int32_t* Ai, const double* Ax, const double* rhs, const char* constr_type,
           double obj_offset, const double* obj, const double* lower, const double* upper);
  void Clear();

  // solver form
  bool dualized = false;
  int32_t num_rows = 0;        // rows of the solver form
  int32_t num_cols = 0;        // structural columns; num_cols + num_rows in matrix
  int32_t num_dense_cols = 0;
  SparseMatrix matrix;         // num_rows x (num_cols + num_rows), unit columns last
  SparseMatrix matrix_t;       // its transpose
  std::vector<double> rhs;     // num_rows
  std::vector<double> cost;    // num_cols + num_rows
  std::vector<double> lower, upper;
  double bounds_norm = 0.0, cost_norm = 0.0;

  // user form
  int32_t num_constr = 0, num_eq_constr = 0, num_var = 0, num_free_var = 0, num_entries = 0;
  std::vector<int32_t> boxed_cols;
  std::vector<char> constraint_type;
  double user_cost_norm = 0.0, user_bounds_norm = 0.0, obj_offset = 0.0;
  std::vector<double> user_cost, user_rhs, user_lower, user_upper;
  SparseMatrix user_matrix;
  std::vector<int32_t> negated_cols;
  std::vector<double> col_scale, row_scale;

 private:
  int CopyInput(int32_t num_constr, int32_t num_var, const int32_t* Ap, const int32_t* Ai,
                const double* Ax, const double* rhs, const char* constr_type, double obj_offset,
                const double* obj, const double* lower, const double* upper);
  void PrintRanges(const Control& control) const;
  void FlipAndScale(const Control& control);
  void EquilibrateMatrix();
  void BuildPrimalForm();
  void BuildDualForm();
  void FindDenseColumns();
  void PrintPreprocessing(const Control& control) const;
};

int CheckMatrix(int32_t m, int32_t n, const int32_t* Ap, const int32_t* Ai, const double* Ax);

}  // namespace ipk
