// The normal matrix AI D^2 AI' preconditioned from both sides with B D_B:
//   I + (B D_B)^-1 (N D_N)(N D_N)' (B D_B)^-T,
// applied through copies of the basis's LU factors (permuted order), with
// the positions of free basic variables held at zero.
#pragma once

#include <cstdint>
#include <vector>

#include "tarvos/ipm/ipk/basis.h"
#include "tarvos/ipm/ipk/linear_operator.h"

namespace ipk {

class SplittedNormalMatrix : public LinearOperator {
 public:
  explicit SplittedNormalMatrix(const Model& model);
  void Prepare(const Basis& basis, const double* colscale);
  void Apply(const std::vector<double>& rhs, std::vector<double>& lhs,
             double* rhs_dot_lhs) override;

  const Model& model;
  SparseMatrix L;                       // m x m unit lower factor
  SparseMatrix U;                       // m x m upper factor, column k scaled
  SparseMatrix N;                       // scaled NONBASIC columns, permuted rows
  std::vector<int32_t> free_positions;  // permuted positions of BASIC_FREE variables
  std::vector<int32_t> column_perm;     // m
  std::vector<int32_t> row_perm_inverse;  // m
  std::vector<double> work;             // m
  double time_B = 0, time_Bt = 0, time_NNt = 0;
};

}  // namespace ipk
