// Linear operators for the Krylov methods: the weighted normal matrix
// AI W AI' of the solver form, its diagonal preconditioner, and conjugate
// residuals with and without preconditioning.
#pragma once

#include <cstdint>
#include <vector>

#include "tarvos/ipm/ipk/control.h"
#include "tarvos/ipm/ipk/model.h"

namespace ipk {

class LinearOperator {
 public:
  virtual ~LinearOperator() = default;
  // lhs = Op rhs; *rhs_dot_lhs = rhs'lhs when given
  virtual void Apply(const std::vector<double>& rhs, std::vector<double>& lhs,
                     double* rhs_dot_lhs) = 0;
};

class NormalMatrix : public LinearOperator {
 public:
  explicit NormalMatrix(const Model& model) : model(model) {}
  void Prepare(const double* W) { weights = W; }
  void Apply(const std::vector<double>& rhs, std::vector<double>& lhs,
             double* rhs_dot_lhs) override;

  const Model& model;
  const double* weights = nullptr;  // N = n + m entries, not owned
  double time = 0.0;                // seconds in Apply, accumulated
};

class DiagonalPrecond : public LinearOperator {
 public:
  explicit DiagonalPrecond(const Model& model) : model(model), diagonal(model.num_rows, 0.0) {}
  void ComputeDiagonal(const double* W);
  void Apply(const std::vector<double>& rhs, std::vector<double>& lhs,
             double* rhs_dot_lhs) override;

  const Model& model;
  std::vector<double> diagonal;  // m entries: diagonal of AI W AI'
  double time = 0.0;
};

class ConjugateResiduals {
 public:
  explicit ConjugateResiduals(const Control& control) : control(control) {}
  void Solve(LinearOperator& C, const std::vector<double>& rhs, double tol, int32_t maxiter,
             std::vector<double>& lhs);
  void Solve(LinearOperator& C, LinearOperator& P, const std::vector<double>& rhs, double tol,
             const double* resscale, int32_t maxiter, std::vector<double>& lhs);

  const Control& control;
  int32_t errflag = 0;
  int32_t iterations = 0;
  double time = 0.0;
};

}  // namespace ipk
