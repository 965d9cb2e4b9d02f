// KKT systems of an interior-point step, for a diagonal W > 0 chosen from
// the iterate:
//   W^-1 x + AI'y = u,   AI x = v,
// solved through the normal equations (AI W AI') y = AI W u - v.
#pragma once

#include <cstdint>
#include <vector>

#include "tarvos/ipm/ipk/ipk_records.h"
#include "tarvos/ipm/ipk/control.h"
#include "tarvos/ipm/ipk/iterate.h"
#include "tarvos/ipm/ipk/linear_operator.h"
#include "tarvos/ipm/ipk/model.h"

namespace ipk {

class Basis;

class KKTSolver {
 public:
  virtual ~KKTSolver() = default;
  virtual void Factorize(Iterate* iterate, Info* info) = 0;
  virtual void Solve(const std::vector<double>& u, const std::vector<double>& v, double tol,
                     std::vector<double>& x, std::vector<double>& y, Info* info) = 0;
  virtual int32_t Iterations() const = 0;
  virtual int32_t BasisChanges() const { return 0; }
  virtual const Basis* GetBasis() const { return nullptr; }
  void TimedFactorize(Iterate* iterate, Info* info);
  void TimedSolve(const std::vector<double>& u, const std::vector<double>& v, double tol,
                  std::vector<double>& x, std::vector<double>& y, Info* info);
};

// Normal equations by conjugate residuals with the diagonal preconditioner.
class KKTSolverDiag : public KKTSolver {
 public:
  KKTSolverDiag(const Control& control, const Model& model);
  void Factorize(Iterate* iterate, Info* info) override;
  void Solve(const std::vector<double>& u, const std::vector<double>& v, double tol,
             std::vector<double>& x, std::vector<double>& y, Info* info) override;
  int32_t Iterations() const override { return iterations; }
  void SetMaxIterations(int32_t k) { max_iterations = k; }

  const Control& control;
  const Model& model;
  NormalMatrix normal_matrix;
  DiagonalPrecond precond;
  std::vector<double> weights;         // N: W
  std::vector<double> residual_scale;  // m: 1 / sqrt(W of slack i)
  int32_t max_iterations = -1;
  int32_t iterations = 0;
};

}  // namespace ipk
