// LU objects over sparselu: SparseLu keeps sparselu's own factorisation
// and Forrest-Tomlin update; SparseLuKernel is a one-shot factorisation
// handing L, U and the permutations to ipk::ForrestTomlin.
#pragma once

#include <cstdint>
#include <vector>

#include "tarvos/ipm/ipk/lu_update.h"

namespace ipk {

class SparseLu : public LuUpdate {
 public:
  SparseLu(const Control& control, int32_t m);
  int Factorize(const int32_t* Bbegin, const int32_t* Bend, const int32_t* Bi,
                const double* Bx, bool strict) override;
  void GetFactors(SparseMatrix* L, SparseMatrix* U, int32_t* rowperm, int32_t* colperm,
                  std::vector<int32_t>* dependent_cols) override;
  void SolveDense(const std::vector<double>& rhs, std::vector<double>& lhs,
                  char trans) override;
  void FtranForUpdateWithLhs(int32_t nz, const int32_t* bi, const double* bx,
                             PatternVector& lhs) override;
  void FtranForUpdate(int32_t nz, const int32_t* bi, const double* bx) override;
  void BtranForUpdateWithLhs(int32_t j, PatternVector& lhs) override;
  void BtranForUpdate(int32_t j) override;
  int Update(double pivot) override;
  bool NeedFreshFactorization() override;
  double FillFactor() const override { return fill_factor; }
  void SetPivotTolerance(double tol) override;
  double PivotTolerance() const override;

 private:
  void Reallocate();
  int SolveForUpdate(int32_t nz, const int32_t* bi, const double* bx, PatternVector* lhs,
                     char trans);

  const Control& control;
  std::vector<int32_t> istore;   // 1024 + 21 m
  std::vector<double> xstore;    // 1024 + 21 m
  std::vector<int32_t> l_index, u_index, w_index;  // lengths = capacities in xstore
  std::vector<double> l_value, u_value, w_value;
  double fill_factor = 0.0;
};

class SparseLuKernel : public LuFactorization {
 public:
  void Factorize(int32_t m, const int32_t* Bbegin, const int32_t* Bend, const int32_t* Bi,
                 const double* Bx, double pivottol, bool strict, SparseMatrix& L,
                 SparseMatrix& U, std::vector<int32_t>& rowperm, std::vector<int32_t>& colperm,
                 std::vector<int32_t>& dependent) override;
};

// Removes the unit diagonal stored first in each column of L.
void RemoveDiagonal(SparseMatrix& L);

}  // namespace ipk
