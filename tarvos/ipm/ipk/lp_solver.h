// Driver of the interior-point LP solver: interior point method with the
// diagonal KKT solver, starting basis, interior point method with the
// basis-preconditioned KKT solver, optional crossover to a basic solution,
// summary and results in the user's form.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tarvos/ipm/ipk/ipk_records.h"
#include "tarvos/ipm/ipk/basis.h"
#include "tarvos/ipm/ipk/control.h"
#include "tarvos/ipm/ipk/iterate.h"
#include "tarvos/ipm/ipk/model.h"

namespace ipk {

class LpSolver {
 public:
  void SetParameters(const Parameters& p) { control.parameters(p); }
  void SetCallback(EngineHooks* callback) { control.callback = callback; }
  int LoadModel(int32_t num_constr, int32_t num_var, const int32_t* Ap, const int32_t* Ai,
                const double* Ax, const double* rhs, const char* constr_type, double obj_offset,
                const double* obj, const double* lower, const double* upper);
  Info GetInfo() const { return info; }
  int32_t Solve();
  void GetInteriorSolution(double* x, double* xl, double* xu, double* slack, double* y,
                           double* zl, double* zu) const;
  int GetBasicSolution(double* x, double* slack, double* y, double* z, int32_t* cbasis,
                       int32_t* vbasis) const;
  int32_t CrossoverFromStartingPoint(const double* x, const double* slack, const double* y,
                                     const double* z);
  void ClearSolution();
  // True when status_ipm is a primal or dual infeasibility of the user's LP
  // that the iterate certifies (Iterate::PrimalInfeasibilityRatio and
  // DualInfeasibilityRatio of the solver form, within
  // Iterate::kCertificateTol; the two swap for a dualized model).
  bool InfeasibilityCertified() const;

  Control control;
  Info info;
  Model model;
  std::unique_ptr<Iterate> iterate;
  std::unique_ptr<Basis> basis;
  std::vector<double> x_crossover, y_crossover, z_crossover, crossover_weights;
  // user-form point of an optimal interior point whose rows were moved onto
  // their rhs (Model::PolishInteriorSolution); empty if none
  Model::PolishedPoint polished;
  std::vector<int32_t> basic_statuses;

 private:
  void InteriorPointSolve();
  void ComputeStartingPoint(class IPM& ipm);
  void RunInitialIPM(class IPM& ipm);
  void BuildStartingBasis();
  void RunMainIPM(class IPM& ipm);
  void PrepareCrossover();
  // the interior solution's measures of an iterate, and whether they fail
  // the relative tests of an optimal interior point
  void EvaluateIterate(const Iterate& it, Info* out) const;
  bool Imprecise(const Info& evaluated) const;
  void RunCrossover();
  void PrintSummary();
  void MapIpmFlag();
};

}  // namespace ipk
