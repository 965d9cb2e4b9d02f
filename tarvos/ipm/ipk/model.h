// The LP the interior-point solver works on. User form:
//   minimise c'x + offset  s.t. (A x)_i <= / = / >= b_i,  lower <= x <= upper.
// Solver form (always):  minimise cost'x  s.t.  matrix x = rhs,
//   lower <= x <= upper, matrix = [A I] (primal) or the dual LP [A' -E I].
// Columns with only an upper bound are negated; with scale_choice >= 1 the
// user matrix is equilibrated by powers of two: R A C, x = C x_scaled.
#pragma once

#include <cstdint>
#include <vector>

#include "tarvos/ipm/ipk/ipk_records.h"
#include "tarvos/ipm/ipk/control.h"
#include "tarvos/ipm/ipk/sparse_matrix.h"

namespace ipk {

class Model {
 public:
  int Load(const Control& control, int32_t num_constr, int32_t num_var, const int32_t* Ap,
           const int32_t* Ai, const double* Ax, const double* rhs, const char* constr_type,
           double obj_offset, const double* obj, const double* lower, const double* upper);
  void Clear();

  // maps between the user form and the solver form (model.cpp: loading;
  // model_results.cpp: points and results); null user outputs are skipped
  void StartingPointToSolver(const double* x_user, const double* slack_user,
                             const double* y_user, const double* z_user, double* x_solver,
                             double* y_solver, double* z_solver) const;
  void InteriorSolutionToUser(const double* x_solver, const double* xl_solver,
                              const double* xu_solver, const double* y_solver,
                              const double* zl_solver, const double* zu_solver, double* x_user,
                              double* xl_user, double* xu_user, double* slack_user,
                              double* y_user, double* zl_user, double* zu_user) const;
  // Largest violation, in the user's unscaled units, of the checks that an
  // interior point returned without crossover meets as the answer of an
  // optimal LP: bounds of columns and of row activities, and the sign of each
  // dual whose item lies within tol of a bound, or else a dual of at most tol.
  // Row values are taken both as rhs - slack and as the activity, duals both as
  // zl - zu and as c - A'y, so that residual corrections of the point cannot
  // turn it into an infeasible one.
  // With beyond_rounding, a row activity and a reduced cost c - A'y are
  // judged beyond the rounding of their terms (termRounding of the sum of
  // their magnitudes, whatever its size), as the engine judges an interior
  // point that no clean-up follows. Without reduced_cost_rounding only the
  // row activities are so judged, the reduced costs to tol alone. A rounding
  // beyond 1e5 times rounding_tol (the tolerance the engine holds the point
  // to; tol when 0) puts no item at its bound and excuses no reduced cost.
  double UserKktViolation(const double* x_solver, const double* xl_solver,
                          const double* xu_solver, const double* y_solver,
                          const double* zl_solver, const double* zu_solver, double tol,
                          bool beyond_rounding = false, bool reduced_cost_rounding = true,
                          double rounding_tol = 0.0) const;
  // An interior point in user terms (values, gaps, slacks and duals); the
  // polished point below has empty vectors when there is none.
  struct PolishedPoint {
    std::vector<double> x, xl, xu, slack, y, zl, zu;
    void clear() { *this = PolishedPoint(); }
    // copies each vector to its output unless the output is null
    void CopyOut(double* ox, double* oxl, double* oxu, double* oslack, double* oy, double* ozl,
                 double* ozu) const;
  };
  // The interior point in user form after moves of single columns that put
  // rows failing the check above onto their rhs (the activities of rows
  // whose cancelling terms of 1e10 are multiples of 1e-6 are set by the few
  // columns with small terms), with the duals of items far from their bounds
  // that no move mends dropped. True when the moved point meets the check
  // within tol; the point is left alone when it already does.
  bool PolishInteriorSolution(const double* x_solver, const double* xl_solver,
                              const double* xu_solver, const double* y_solver,
                              const double* zl_solver, const double* zu_solver, double tol,
                              PolishedPoint& polished) const;
  void EvaluateInteriorSolution(const double* x_solver, const double* xl_solver,
                                const double* xu_solver, const double* y_solver,
                                const double* zl_solver, const double* zu_solver,
                                Info* info) const;
  void BasicSolutionToUser(const double* x_solver, const double* y_solver,
                           const double* z_solver, const int32_t* basic_status_solver,
                           double* x_user, double* slack_user, double* y_user,
                           double* z_user) const;
  void EvaluateBasicSolution(const double* x_solver, const double* y_solver,
                             const double* z_solver, const int32_t* basic_status_solver,
                             Info* info) const;
  void BasisStatusesToUser(const int32_t* basic_status_solver, int32_t* cbasis_user,
                           int32_t* vbasis_user) const;
  void MultiplyWithUserMatrix(const std::vector<double>& x, double alpha,
                              std::vector<double>& y, char trans) const;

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

  // f(i, j, a) for each entry a of the scaled, negated user matrix in row i
  // and column j: the first num_var columns of the solver matrix, or the
  // transpose of its first num_constr columns when dualized
  template <typename F>
  void ForEachUserEntry(F&& f) const {
    for (int32_t k = 0; k < (dualized ? num_constr : num_var); ++k)
      for (int32_t p = matrix.begin(k); p < matrix.end(k); ++p) {
        if (!dualized)
          f(matrix.index(p), k, matrix.value(p));
        else if (matrix.index(p) < num_var)
          f(k, matrix.index(p), matrix.value(p));
      }
  }
  struct UserVectors : PolishedPoint {  // scaled, negated user form
    std::vector<double> z;
  };
  void UserPointToSolverForm(const UserVectors& u, double* x, double* y, double* z) const;
  void InteriorToUserForm(const double* x, const double* xl, const double* xu, const double* y,
                          const double* zl, const double* zu, UserVectors& u) const;
  void BasicToUserForm(const double* x, const double* y, const double* z, UserVectors& u) const;
  void StatusesToUserForm(const int32_t* basic_status, std::vector<int32_t>& cbasis,
                          std::vector<int32_t>& vbasis) const;
  void UnscaleInterior(UserVectors& u) const;
  // UserKktViolation of a user-form point; also its row activities and the
  // number of items that fail
  double UserPointViolation(const UserVectors& u, double tol, std::vector<double>& activity,
                            int32_t* num_failed, bool beyond_rounding = false,
                            bool reduced_cost_rounding = true, double rounding_tol = 0.0) const;
  void BasicSolutionUserValues(const double* x, const double* y, const double* z,
                               const int32_t* basic_status, UserVectors& u,
                               std::vector<int32_t>& cbasis, std::vector<int32_t>& vbasis) const;
};

double DualSignViolation(const Model& model, const std::vector<double>& x,
                         const std::vector<double>& z);
double PrimalResidual(const Model& model, const std::vector<double>& x);
double DualResidual(const Model& model, const std::vector<double>& y,
                    const std::vector<double>& z);

int CheckMatrix(int32_t m, int32_t n, const int32_t* Ap, const int32_t* Ai, const double* Ax);

}  // namespace ipk
