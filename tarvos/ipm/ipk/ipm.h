// Primal-dual interior-point iterations with Mehrotra's predictor-corrector
// on the solver form  min c'x  s.t.  AI x = b,  lb <= x <= ub.
// Every Newton direction solves
//   AI dx = rb,  dx - dxl = rl,  dx + dxu = ru,  AI'dy + dzl - dzu = rc,
//   zl dxl + xl dzl = sl,  zu dxu + xu dzu = su
// through the KKT solver's  W^-1 x + AI'y = u,  AI x = v.
#pragma once

#include <cstdint>
#include <vector>

#include "tarvos/ipm/ipk/control.h"
#include "tarvos/ipm/ipk/iterate.h"
#include "tarvos/ipm/ipk/kkt_solver.h"

namespace ipk {

struct Step {
  Step(int32_t m, int32_t n)
      : dx(n + m, 0.0), dxl(n + m, 0.0), dxu(n + m, 0.0), dy(m, 0.0), dzl(n + m, 0.0),
        dzu(n + m, 0.0) {}
  std::vector<double> dx, dxl, dxu, dy, dzl, dzu;
};

class IPM {
 public:
  explicit IPM(const Control& control) : control(control) {}
  void maxiter(int32_t k) { maxiter_ = k; }
  void StartingPoint(KKTSolver* kkt, Iterate* iterate, Info* info);
  void Run(KKTSolver* kkt, Iterate* iterate, Info* info);
  void PrintHeader();
  void PrintOutput();

  const Control& control;
  KKTSolver* kkt = nullptr;
  Iterate* iterate = nullptr;
  Info* info = nullptr;
  double step_primal = 0.0, step_dual = 0.0;
  int32_t num_bad_iter = 0;
  double best_complementarity = 0.0;
  double centring_ratio = 0.0;
  int32_t num_bad_products = 0;

 private:
  void SolveNewtonSystem(const double* rb, const double* rc, const double* rl, const double* ru,
                         const std::vector<double>& sl, const std::vector<double>& su,
                         Step& step);
  void Predictor(Step& step);
  void Corrector(Step& step);
  void MakeStep(const Step& step, bool centring);
  // centring (ipm_centring.cpp)
  void AssessCentrality(const std::vector<double>& xl, const std::vector<double>& xu,
                        const std::vector<double>& zl, const std::vector<double>& zu, double mu,
                        bool print);
  void CentringDirection(Step& step, double mu);
  bool EvaluateCentringStep(const Step& step, double ratio, int32_t bad_products);
  void Centring(Step& step);
  int32_t maxiter_ = -1;
};

// What the end of a run without progress is judged by: the objectives of
// an iterate and whether it passes the two halves of the feasibility test,
// with residuals within the tolerance itself. Measured against the norm of
// the bounds alone, a primal residual of 37.6 passed beside scaled bounds
// of 4e8 on an infeasible LP whose dual objective ran to 5e16.
struct StalledPoint {
  explicit StalledPoint(Iterate& it)
      : primal_objective(it.PrimalObjective()),
        dual_objective(it.DualObjective()),
        primal_feasible(it.PrimalFeasible() && it.primal_infeasibility <= it.feasibility_tol),
        dual_feasible(it.DualFeasible() && it.dual_infeasibility <= it.feasibility_tol),
        primal_infeasibility_ratio(it.PrimalInfeasibilityRatio()),
        dual_infeasibility_ratio(it.DualInfeasibilityRatio()),
        certificate_tol(Iterate::kCertificateTol) {}
  double primal_objective, dual_objective;
  bool primal_feasible, dual_feasible;
  // the certificates of Iterate::PrimalInfeasibilityRatio and
  // DualInfeasibilityRatio at the point, and the largest ratio that proves
  double primal_infeasibility_ratio, dual_infeasibility_ratio, certificate_tol;
};

// no progress, or the infeasibility that diverging objectives tell
int32_t StalledStatus(const StalledPoint& point, bool dualized);

double StepToBoundary(const std::vector<double>& x, const std::vector<double>& dx,
                      int32_t* block, double alpha);

}  // namespace ipk
