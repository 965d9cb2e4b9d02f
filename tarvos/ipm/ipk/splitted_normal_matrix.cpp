/*
 * Applies the preconditioned normal matrix as a chain of triangular solves around a product with
 * the scaled nonbasic columns. Prepare takes copies of the LU factors and puts scaling and
 * permutations into them; Apply then uses only these copies. Prepare has to run again whenever the
 * basis or colscale changes.
 */
#include "tarvos/ipm/ipk/splitted_normal_matrix.h"

#include "tarvos/ipm/ipk/triangular.h"

namespace ipk {

SplittedNormalMatrix::SplittedNormalMatrix(const Model& mdl)
    : model(mdl),
      column_perm(mdl.num_rows, 0),
      row_perm_inverse(mdl.num_rows, 0),
      work(mdl.num_rows, 0.0) {}

void SplittedNormalMatrix::Prepare(const Basis& basis, const double* colscale) {
  const int32_t m = model.num_rows, n = model.num_cols;
  N.resize(0, 0, 0);
  std::vector<int32_t> rowperm(m);
  basis.lu_object().GetFactors(&L, &U, rowperm.data(), column_perm.data(),
                                                   nullptr);
  // Inverts the permutation: rowperm {2,0,1} gives {1,2,0}.
  for (int32_t k = 0; k < m; ++k) row_perm_inverse.at(rowperm[k]) = k;
  for (int32_t k = 0; k < m; ++k) {
    const int32_t j = basis[column_perm[k]];
    // Columns of free basic variables keep their unscaled values; their positions are held at zero
    // in Apply instead.
    if (basis.StatusOf(j) == BASIC)
      for (int32_t p = U.begin(k); p < U.end(k); ++p) U.values[p] *= colscale[j];
  }
  std::vector<int32_t> nonbasic;
  for (int32_t j = 0; j < n + m; ++j)
    if (basis.StatusOf(j) == NONBASIC) nonbasic.push_back(j);
  SparseMatrix M = CopyColumns(model.matrix, nonbasic);
  // Moves the rows into the order of L, so that Apply can pass vectors between N and the factors
  // without permuting.
  for (int32_t p = 0; p < M.entries(); ++p) M.rowidx[p] = row_perm_inverse[M.rowidx[p]];
  for (size_t k = 0; k < nonbasic.size(); ++k) {
    const double d = colscale[nonbasic[k]];
    for (int32_t p = M.begin(static_cast<int32_t>(k)); p < M.end(static_cast<int32_t>(k)); ++p)
      M.values[p] *= d;
  }
  N = std::move(M);
  free_positions.clear();
  for (int32_t k = 0; k < m; ++k)
    if (basis.StatusOf(basis[column_perm[k]]) == BASIC_FREE) free_positions.push_back(k);
}

void SplittedNormalMatrix::Apply(const std::vector<double>& rhs, std::vector<double>& lhs,
                                 double* rhs_dot_lhs) {
  const int32_t m = model.num_rows;
  Timer timer;
  // rhs is copied because it is needed again for the identity term; for the same reason lhs must
  // be a different vector.
  work = rhs;
  // With B = LU, the transposed inverse takes U' first and then L'; the plain solves below run in
  // the opposite order. L is stored without its unit diagonal, hence the 1.
  SolveTriangular(U, work, 't', "upper", 0);
  SolveTriangular(L, work, 't', "lower", 1);
  time_Bt += timer.Elapsed();
  timer.Reset();
  std::fill(lhs.begin(), lhs.begin() + m, 0.0);
  AddNormalProduct(N, work, lhs);
  time_NNt += timer.Elapsed();
  timer.Reset();
  SolveTriangular(L, lhs, 'n', "lower", 1);
  SolveTriangular(U, lhs, 'n', "upper", 0);
  time_B += timer.Elapsed();
  for (int32_t i = 0; i < m; ++i) lhs[i] += rhs[i];
  for (int32_t k : free_positions) lhs[k] = 0.0;
  // Computed after the free positions are zeroed, so they contribute nothing.
  if (rhs_dot_lhs) {
    double d = 0.0;
    for (int32_t i = 0; i < m; ++i) d += rhs[i] * lhs[i];
    *rhs_dot_lhs = d;
  }
}

}  // namespace ipk
