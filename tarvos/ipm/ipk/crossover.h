// Crossover from a complementary primal-dual point to a basic solution:
// dual pushes drive the reduced cost of every basic variable to zero,
// primal pushes move every nonbasic variable to a bound (free ones to 0),
// each by a ratio test that completes the push or exchanges one variable.
#pragma once

#include <cstdint>
#include <vector>

#include "tarvos/ipm/ipk/ipk_records.h"
#include "tarvos/ipm/ipk/basis.h"
#include "tarvos/ipm/ipk/control.h"

namespace ipk {

class Crossover {
 public:
  explicit Crossover(const Control& control) : control(control) {}
  void Run(Basis& basis, std::vector<double>& x, std::vector<double>& y, std::vector<double>& z,
           const double* weights, Info* info);
  void PushDualPhase(Basis& basis, std::vector<double>& y, std::vector<double>& z,
                     const std::vector<int32_t>& variables, const std::vector<double>& x,
                     Info* info);
  void PushDual(Basis& basis, std::vector<double>& y, std::vector<double>& z,
                const std::vector<int32_t>& variables, const std::vector<int32_t>& sign,
                Info* info);
  void PushPrimal(Basis& basis, std::vector<double>& x, const std::vector<int32_t>& variables,
                  Info* info);

  const Control& control;
  int32_t primal_pushes = 0, dual_pushes = 0, primal_pivots = 0, dual_pivots = 0;
  double time_primal = 0.0, time_dual = 0.0;
};

}  // namespace ipk
