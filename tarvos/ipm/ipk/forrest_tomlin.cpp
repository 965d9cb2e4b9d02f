/*
 * Keeps a factorised basis matrix usable while its columns are exchanged one at a time. Factorize
 * computes permuted L and U and discards earlier updates. After that, each exchange needs a spike
 * from an Ftran call and an eta from a Btran call, in either order, before Update appends both. An
 * exchanged column gets a new slot m + t at the end of U, while replaced records the slot it
 * supersedes and R the row operation. The solves share one work array, so its content does not
 * last from one call to the next.
 */
#include <cmath>
#include <stdexcept>

#include "tarvos/ipm/ipk/lu_update.h"
#include "tarvos/ipm/ipk/triangular.h"
#include "tarvos/ipm/ipk/utils.h"

namespace ipk {

ForrestTomlin::ForrestTomlin(const Control& ctl, int32_t m,
                             std::unique_ptr<LuFactorization>& k)
    : control(ctl), dim(m), kernel(std::move(k)), work(m + kUpdateLimit, 0.0) {}

int ForrestTomlin::Factorize(const int32_t* Bbegin, const int32_t* Bend, const int32_t* Bi,
                             const double* Bx, bool strict) {
  const int32_t m = dim;
  R.resize(m, 0, 0);
  replaced.clear();
  replace_next = -1;
  kernel->Factorize(m, Bbegin, Bend, Bi, Bx, pivottol, strict, L, U, rowperm, colperm,
                    dependent_cols);
  kernel->stability =
      StabilityEstimate(Bbegin, Bend, Bi, Bx, L, U, rowperm, colperm, dependent_cols);
  rowperm_inv = InversePermutation(rowperm);
  colperm_inv = InversePermutation(colperm);
  int64_t nzb = 0;
  for (int32_t j = 0; j < m; ++j) nzb += Bend[j] - Bbegin[j];
  fill_factor = static_cast<double>(L.entries() + U.entries()) / static_cast<double>(nzb);
  if (control.parameters().ipk_debug_level >= 3) {
    const double normLinv = TriangularInverseNormEstimate(L, "lower", 1);
    const double normUinv = TriangularInverseNormEstimate(U, "upper", 0);
    control.Debug(3) << " normLinv = " << sci2(normLinv) << ','
                     << " normUinv = " << sci2(normUinv) << ',' << " stability = "
                     << sci2(kernel->stability) << '\n';
  }
  // 1 marks an unstable factorisation, 2 dependent columns, and 3 both.
  return (IsUnstable(kernel->stability) ? 1 : 0) + (dependent_cols.empty() ? 0 : 2);
}

void ForrestTomlin::GetFactors(SparseMatrix* Lout, SparseMatrix* Uout, int32_t* rp,
                               int32_t* cp, std::vector<int32_t>* dep) {
  if (Lout) *Lout = L;
  if (Uout) *Uout = U;
  if (rp) std::copy(rowperm.begin(), rowperm.end(), rp);
  if (cp) std::copy(colperm.begin(), colperm.end(), cp);
  if (dep) *dep = dependent_cols;
}

void ForrestTomlin::SolvePermuted(std::vector<double>& w, char trans) {
  const int32_t m = dim, k = num_updates();
  if (trans != 'T' && trans != 't') {
    std::vector<double>& x = w;
    SolveTriangular(L, x, 'n', "lower", 1);
    // The etas run oldest first, because a later one may refer to a slot m + t filled by an
    // earlier one.
    for (int32_t t = 0; t < k; ++t) {
      double s = 0;
      for (int32_t p = R.begin(t); p < R.end(t); ++p) s += R.values[p] * x[R.rowidx[p]];
      x[m + t] = x[replaced[t]] - s;
      x[replaced[t]] = 0.0;
    }
    // Row p of a replaced slot can still have entries in later columns of U, which leave a
    // meaningless value in x[p]. It cannot spread, as column p is now a unit column, and the loop
    // below overwrites it.
    SolveTriangular(U, x, 'n', "upper", 0);
    // Newest first, since a slot can itself be replaced: with m = 5 and position 2 updated twice,
    // replaced is {2, 5}, and the value moves from slot 6 to 5 and then to 2.
    for (int32_t t = k - 1; t >= 0; --t) {
      x[replaced[t]] = x[m + t];
      x[m + t] = 0.0;
    }
  } else {
    std::vector<double>& x = w;
    for (int32_t t = 0; t < k; ++t) {
      x[m + t] = x[replaced[t]];
      x[replaced[t]] = 0.0;
    }
    SolveTriangular(U, x, 't', "upper", 0);
    for (int32_t t = k - 1; t >= 0; --t) {
      const double g = x[m + t];
      for (int32_t p = R.begin(t); p < R.end(t); ++p) x[R.rowidx[p]] -= g * R.values[p];
      x[replaced[t]] = x[m + t];
      x[m + t] = 0.0;
    }
    SolveTriangular(L, x, 't', "lower", 1);
  }
}

void ForrestTomlin::SolveDense(const std::vector<double>& rhs, std::vector<double>& lhs,
                               char trans) {
  const int32_t m = dim;
  if (trans != 'T' && trans != 't') {
    for (int32_t i = 0; i < m; ++i) work[i] = rhs[rowperm[i]];
    SolvePermuted(work, 'N');
    for (int32_t i = 0; i < m; ++i) lhs[colperm[i]] = work[i];
  } else {
    for (int32_t i = 0; i < m; ++i) work[i] = rhs[colperm[i]];
    SolvePermuted(work, 'T');
    for (int32_t i = 0; i < m; ++i) lhs[rowperm[i]] = work[i];
  }
}

void ForrestTomlin::ComputeSpike(int32_t nz, const int32_t* bi, const double* bx) {
  const int32_t m = dim, k = num_updates();
  std::fill(work.begin(), work.end(), 0.0);
  for (int32_t t = 0; t < nz; ++t) work[rowperm_inv.at(bi[t])] = bx[t];
  SolveTriangular(L, work, 'n', "lower", 1);
  for (int32_t t = 0; t < k; ++t) {
    double s = 0;
    for (int32_t p = R.begin(t); p < R.end(t); ++p) s += R.values[p] * work[R.rowidx[p]];
    work[m + t] = work[replaced[t]] - s;
    work[replaced[t]] = 0.0;
  }
  // The spike is only queued here, and another call before Update drops it. The upward loop keeps
  // the indices ascending, as the merge in Update needs.
  U.queued_index.clear();
  U.queued_value.clear();
  for (int32_t i = 0; i < m + k; ++i)
    if (work[i] != 0.0 || std::isnan(work[i])) U.push_back(i, work[i]);
}

void ForrestTomlin::FtranForUpdate(int32_t nz, const int32_t* bi, const double* bx) {
  ComputeSpike(nz, bi, bx);
}

void ForrestTomlin::FtranForUpdateWithLhs(int32_t nz, const int32_t* bi, const double* bx,
                                          PatternVector& lhs) {
  const int32_t m = dim, k = num_updates();
  ComputeSpike(nz, bi, bx);
  SolveTriangular(U, work, 'n', "upper", 0);
  for (int32_t t = k - 1; t >= 0; --t) work[replaced[t]] = work[m + t];
  for (int32_t i = 0; i < m; ++i) lhs[colperm[i]] = work[i];
  lhs.invalidatePattern();
}

void ForrestTomlin::ComputeEta(int32_t j) {
  const int32_t m = dim, k = num_updates();
  int32_t p = colperm_inv.at(j);
  // Follows the position through earlier updates to its current slot. One ascending pass is
  // enough, because a replacement slot can only be superseded by a later update.
  for (int32_t t = 0; t < k; ++t)
    if (p == replaced[t]) p = m + t;
  std::fill(work.begin(), work.end(), 0.0);
  work[p] = 1.0;
  // This solve yields the multipliers that clear row p to the right of its diagonal. For U = [2 6;
  // 0 3] and p = 0, work is (0.5, -1), so the multiplier is 1 / 0.5 = 2, which is 6 / 3.
  SolveTriangular(U, work, 't', "upper", 0);
  R.queued_index.clear();
  R.queued_value.clear();
  const double a = work[p];
  for (int32_t i = p + 1; i < m + k; ++i)
    if (work[i] != 0.0) R.push_back(i, -work[i] / a);
  replace_next = p;
}

void ForrestTomlin::BtranForUpdate(int32_t j) { ComputeEta(j); }

void ForrestTomlin::BtranForUpdateWithLhs(int32_t j, PatternVector& lhs) {
  const int32_t m = dim, k = num_updates();
  ComputeEta(j);
  for (int32_t t = k - 1; t >= 0; --t) {
    const double g = work[m + t];
    for (int32_t p = R.begin(t); p < R.end(t); ++p) work[R.rowidx[p]] -= g * R.values[p];
    work[replaced[t]] = work[m + t];
    work[m + t] = 0.0;
  }
  SolveTriangular(L, work, 't', "lower", 1);
  for (int32_t i = 0; i < m; ++i) lhs[rowperm[i]] = work[i];
  lhs.invalidatePattern();
}

// Obtains the new diagonal twice, as pivot times the old one and as d - e, and compares the two.
// In the example of ComputeEta with spike (5, 1), d = 5 and e = 2 give 3, and pivot 1.5 times the
// old diagonal 2 gives 3 as well. Returns 0 if they agree, 1 if the relative error exceeds 1e-8,
// and -1 for a zero diagonal.
int ForrestTomlin::Update(double pivot) {
  const int32_t m = dim, k = num_updates();
  const int32_t p = replace_next;
  if (p < 0) throw std::logic_error("invalid call of ForrestTomlin::Update");
  std::vector<int32_t>& si = U.queued_index;
  std::vector<double>& sx = U.queued_value;
  const double old = U.values[U.end(p) - 1];
  // spike value at p and the product with the eta (both ascending)
  double d = 0.0;
  int32_t at = -1;
  for (size_t t = 0; t < si.size(); ++t)
    if (si[t] == p) {
      d = sx[t];
      at = static_cast<int32_t>(t);
    }
  double e = 0.0;
  {
    size_t a = 0, b = 0;
    const std::vector<int32_t>& ri = R.queued_index;
    const std::vector<double>& rx = R.queued_value;
    while (a < si.size() && b < ri.size()) {
      if (si[a] < ri[b])
        ++a;
      else if (si[a] > ri[b])
        ++b;
      else
        e += sx[a++] * rx[b++];
    }
  }
  const double newdiag = pivot * old;
  if (at >= 0) {
    si.erase(si.begin() + at);
    sx.erase(sx.begin() + at);
  }
  si.push_back(m + k);
  sx.push_back(newdiag);
  // Column p becomes a unit column in place, so the columns behind it keep their offsets.
  for (int32_t q = U.begin(p); q < U.end(p) - 1; ++q) U.values[q] = 0.0;
  U.values[U.end(p) - 1] = 1.0;
  U.appendQueuedColumn();
  R.appendQueuedColumn();
  replaced.push_back(p);
  replace_next = -1;
  if (newdiag == 0.0) return -1;
  double maxeta = 0.0;
  for (int32_t q = R.begin(k); q < R.end(k); ++q) maxeta = std::max(maxeta, std::fabs(R.values[q]));
  if (maxeta > 1e10) control.Debug(3) << " max eta = " << sci2(maxeta) << '\n';
  const double err = std::fabs(newdiag - (d - e)) / std::fabs(newdiag);
  if (err > 1e-8) {
    control.Debug(3) << " relative error in new diagonal entry of U = " << sci2(err) << '\n';
    return 1;
  }
  return 0;
}

bool ForrestTomlin::NeedFreshFactorization() {
  const int32_t m = dim, k = num_updates();
  // work has room for only this many slots beyond dim.
  if (k >= kUpdateLimit) return true;
  if (k < 100) return false;
  if (static_cast<double>(R.entries()) > static_cast<double>(m) + L.entries()) return true;
  // U.colptr[m] counts the stored entries of the first m columns, zeroed ones included. With 1000
  // of them, this asks for a new factorization once U holds more than 1700 in total.
  if (static_cast<double>(U.entries()) > 1.7 * U.colptr[m]) return true;
  return false;
}

}  // namespace ipk
