// Centring steps after an optimal interior point: barrier products moved
// towards their mean mu while the ratio max/min shrinks.
#include <cmath>
#include <sstream>

#include "tarvos/ipm/ipk/ipm.h"

namespace ipk {

// Leaves its result in num_bad_products and centring_ratio, which each call overwrites, so a
// caller must copy the old values before it assesses a trial point. A product counts as bad
// outside [0.1 mu, 10 mu]. With mu = 1 and products 0.05 and 2, one is bad and the ratio is 2 /
// 0.05 = 40.
void IPM::AssessCentrality(const std::vector<double>& xl, const std::vector<double>& xu,
                           const std::vector<double>& zl, const std::vector<double>& zu,
                           double mu, bool print) {
  const Iterate& it = *iterate;
  num_bad_products = 0;
  double lo = INFINITY, hi = 0.0;
  auto visit = [&](double p) {
    if (p < 0.1 * mu || p > mu / 0.1) ++num_bad_products;
    lo = std::min(lo, p);
    hi = std::max(hi, p);
  };
  for (size_t j = 0; j < xl.size(); ++j)
    if (it.has_barrier_lb(static_cast<int32_t>(j))) visit(xl[j] * zl[j]);
  for (size_t j = 0; j < xu.size(); ++j)
    if (it.has_barrier_ub(static_cast<int32_t>(j))) visit(xu[j] * zu[j]);
  // Taking mu into both ends keeps the ratio at 1 or more for a positive mu, and gives exactly 1
  // when no product was visited and lo and hi still hold their starting values.
  centring_ratio = std::max(mu, hi) / std::min(mu, lo);
  if (print) {
    auto sci = [](double x) { return FormatDouble(x, 8, 2, std::ios_base::scientific); };
    std::stringstream h;
    h << "\txj*zj in [ " << sci(std::min(mu, lo) / mu) << ", " << sci(std::max(mu, hi) / mu)
      << "]; Ratio = " << sci(centring_ratio) << "; (xj*zj / mu) not_in [0.1, 10]: "
      << num_bad_products << "\n";
    control.LogStream(h);
  }
}

void IPM::CentringDirection(Step& step, double mu) {
  Iterate& it = *iterate;
  const size_t N = it.x.size();
  std::vector<double> sl(N, 0.0), su(N, 0.0);
  for (size_t j = 0; j < N; ++j) {
    const int32_t jj = static_cast<int32_t>(j);
    // The right-hand side is the distance to the target: a gap of 2 with a dual of 0.1 and mu = 1
    // gives 0.8. Columns without this barrier keep 0.
    if (it.has_barrier_lb(jj)) sl[j] = mu - it.xl[j] * it.zl[j];
    if (it.has_barrier_ub(jj)) su[j] = mu - it.xu[j] * it.zu[j];
  }
  // The residuals are read as stored, so the iterate must have been evaluated since its last
  // update.
  SolveNewtonSystem(it.primal_residual.data(), it.dual_residual.data(),
                    it.lower_residual.data(), it.upper_residual.data(), sl, su, step);
}

bool IPM::EvaluateCentringStep(const Step& step, double ratio, int32_t bad_products) {
  const Iterate& it = *iterate;
  MakeStep(step, true);
  // The trial runs on copies, so a rejected step leaves the iterate as it was.
  std::vector<double> xl = it.xl, xu = it.xu, zl = it.zl, zu = it.zu;
  double sum = 0.0;
  int64_t count = 0;
  for (size_t j = 0; j < xl.size(); ++j) {
    const int32_t jj = static_cast<int32_t>(j);
    if (it.has_barrier_lb(jj)) {
      xl[j] += step_primal * step.dxl[j];
      zl[j] += step_dual * step.dzl[j];
      sum += xl[j] * zl[j];
      ++count;
    }
    if (it.has_barrier_ub(jj)) {
      xu[j] += step_primal * step.dxu[j];
      zu[j] += step_dual * step.dzu[j];
      sum += xu[j] * zu[j];
      ++count;
    }
  }
  const double mu = sum / static_cast<double>(count);
  AssessCentrality(xl, xu, zl, zu, mu, false);
  // Either gain is enough: a ratio cut by more than the shrink factor, or fewer bad products. With
  // a factor of 0.9, a ratio of 50 must fall below 45.
  return ratio * control.parameters().centring_ratio_shrink > centring_ratio ||
         num_bad_products < bad_products;
}

void IPM::Centring(Step& step) {
  Iterate& it = *iterate;
  const Parameters& p = control.parameters();
  control.LogText("Performing centring steps...\n");
  it.Evaluate();
  // Each direction aims at this mean from before the first step, while progress is measured
  // against the mean of the point being assessed.
  const double mu0 = it.mu;
  AssessCentrality(it.xl, it.xu, it.zl, it.zu, mu0, true);
  double ratio = centring_ratio;
  int32_t bad = num_bad_products;
  info->centring_reached = 0;
  if (ratio < p.centring_ratio_tolerance) {
    control.LogText("\tPoint is now centred\n");
    info->centring_reached = 1;
    info->centring_attempted = 1;
    return;
  }
  for (int32_t i = 0; i < p.max_centring_steps; ++i) {
    CentringDirection(step, mu0);
    if (!EvaluateCentringStep(step, ratio, bad)) {
      control.LogText("\tPoint cannot be centred further\n");
      info->centring_attempted = 1;
      return;
    }
    MakeStep(step, true);
    it.Update(step_primal, step.dx.data(), step.dxl.data(), step.dxu.data(), step_dual,
              step.dy.data(), step.dzl.data(), step.dzu.data());
    info->iter++;
    PrintOutput();
    // Update cleared the evaluated flag; this refreshes mu and the residuals that the next
    // CentringDirection reads.
    it.Evaluate();
    AssessCentrality(it.xl, it.xu, it.zl, it.zu, it.mu, true);
    ratio = centring_ratio;
    bad = num_bad_products;
    if (ratio < p.centring_ratio_tolerance) {
      control.LogText("\tPoint is now centred\n");
      info->centring_reached = 1;
      info->centring_attempted = 1;
      return;
    }
  }
  std::stringstream h;
  h << "\tPoint could not be centred within " << p.max_centring_steps << " iterations\n";
  control.LogStream(h);
  info->centring_attempted = 1;
}

}  // namespace ipk
