// LU interfaces of the basis: an updatable factorisation of B (LuUpdate)
// and a one-shot kernel (LuFactorization), and the Forrest-Tomlin update
// kept over any kernel.
//
// Conventions: B by columns (Bbegin, Bend, Bi, Bx for positions 0..m-1);
// L unit lower without stored diagonal, U upper with its diagonal last;
// L U = F where F(i, k) = B(rowperm[i], colperm[k]) except that dependent
// positions k hold the unit column e_k.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tarvos/ipm/ipk/control.h"
#include "tarvos/ipm/ipk/pattern_vector.h"
#include "tarvos/ipm/ipk/sparse_matrix.h"

namespace ipk {

class LuUpdate {
 public:
  virtual ~LuUpdate() = default;
  // returns 1 unstable, 2 singular (dependent columns replaced), 3 both, 0
  virtual int Factorize(const int32_t* Bbegin, const int32_t* Bend, const int32_t* Bi,
                        const double* Bx, bool strict) = 0;
  virtual void GetFactors(SparseMatrix* L, SparseMatrix* U, int32_t* rowperm, int32_t* colperm,
                          std::vector<int32_t>* dependent_cols) = 0;
  virtual void SolveDense(const std::vector<double>& rhs, std::vector<double>& lhs,
                          char trans) = 0;
  virtual void FtranForUpdateWithLhs(int32_t nz, const int32_t* bi, const double* bx,
                                     PatternVector& lhs) = 0;
  virtual void FtranForUpdate(int32_t nz, const int32_t* bi, const double* bx) = 0;
  virtual void BtranForUpdateWithLhs(int32_t j, PatternVector& lhs) = 0;
  virtual void BtranForUpdate(int32_t j) = 0;
  // 0 done, 1 done but inaccurate, -1 singular
  virtual int Update(double pivot) = 0;
  virtual bool NeedFreshFactorization() = 0;
  virtual double FillFactor() const = 0;
  virtual void SetPivotTolerance(double tol) = 0;
  virtual double PivotTolerance() const = 0;

  int32_t updates = 0;  // maintained by the owner
};

class LuFactorization {
 public:
  virtual ~LuFactorization() = default;
  virtual void Factorize(int32_t m, const int32_t* Bbegin, const int32_t* Bend,
                         const int32_t* Bi, const double* Bx, double pivottol, bool strict,
                         SparseMatrix& L, SparseMatrix& U, std::vector<int32_t>& rowperm,
                         std::vector<int32_t>& colperm, std::vector<int32_t>& dependent) = 0;
  double stability = 0.0;  // backward-error estimate of the last factorisation
};

// true when an estimate marks factors as unstable; a NaN or infinite
// estimate (NaN entries, singular factors) counts as unstable
inline bool IsUnstable(double stability) { return !(stability <= 1e-12); }

class ForrestTomlin : public LuUpdate {
 public:
  static constexpr int32_t kUpdateLimit = 5000;
  ForrestTomlin(const Control& control, int32_t m, std::unique_ptr<LuFactorization>& kernel);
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
  void SetPivotTolerance(double tol) override { pivottol = tol; }
  double PivotTolerance() const override { return pivottol; }

 private:
  void SolvePermuted(std::vector<double>& w, char trans);
  void ComputeSpike(int32_t nz, const int32_t* bi, const double* bx);
  void ComputeEta(int32_t j);
  int32_t num_updates() const { return static_cast<int32_t>(replaced.size()); }

  const Control& control;
  int32_t dim;                              // m
  std::unique_ptr<LuFactorization> kernel;  // one-shot factoriser
  std::vector<int32_t> rowperm, colperm;    // permutations of the last factorisation
  std::vector<int32_t> rowperm_inv, colperm_inv;
  std::vector<int32_t> dependent_cols;      // unit-column positions
  SparseMatrix L;                           // unit lower, m columns
  SparseMatrix U;                           // upper, m + k columns after k updates
  SparseMatrix R;                           // one row eta per update
  std::vector<int32_t> replaced;            // position retired by update k
  int32_t replace_next = -1;                // position of the last BtranForUpdate
  double fill_factor = 0.0;
  double pivottol = 0.1;
  std::vector<double> work;                 // m + kUpdateLimit, by position
};

}  // namespace ipk
