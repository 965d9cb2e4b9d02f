// KKT solver of the main interior-point phase: block elimination with a
// basis B of AI and conjugate residuals on the split normal matrix, with
// column scales d = sqrt(W); its factorisation drops variables at bounds
// or with vanishing duals and improves the basis by maxvolume.
#pragma once

#include <cstdint>
#include <vector>

#include "tarvos/ipm/ipk/basis.h"
#include "tarvos/ipm/ipk/kkt_solver.h"
#include "tarvos/ipm/ipk/splitted_normal_matrix.h"

namespace ipk {

class KKTSolverBasis : public KKTSolver {
 public:
  KKTSolverBasis(const Control& control, Basis& basis);
  void Factorize(Iterate* iterate, Info* info) override;
  void Solve(const std::vector<double>& u, const std::vector<double>& v, double tol,
             std::vector<double>& x, std::vector<double>& y, Info* info) override;
  int32_t Iterations() const override { return iter; }
  int32_t BasisChanges() const override { return basis_changes; }
  const Basis* GetBasis() const override { return &basis; }

  const Control& control;
  const Model& model;
  Basis& basis;
  SplittedNormalMatrix splitted;
  std::vector<double> colscale;  // N: d_j of the last Factorize
  bool factorized = false;
  int32_t maxiter = -1, iter = 0, basis_changes = 0;

 private:
  void DropPrimal(Iterate* iterate, Info* info);
  void DropDual(Iterate* iterate, Info* info);
};

// Basis for the main phase from the iterate (crash basis from gap weights,
// pinned variables, dependencies resolved by moving the iterate).
void StartingBasisFromIterate(Iterate* iterate, Basis* basis, Info* info);
void ResolveDependencies(Iterate* iterate, Basis* basis, Info* info);

}  // namespace ipk
