// Starting basis from column weights: the guessed basis factorised with a
// strict pivot rule, repaired at large entries of its inverse (or replaced
// by the slack basis), then the free and fixed passes; and estimates of the
// smallest singular value of B.
#include <cmath>

#include "tarvos/ipm/ipk/basis.h"
#include "tarvos/ipm/ipk/guess_basis.h"

namespace ipk {

namespace {
double norm2(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x * x;
  return std::sqrt(s);
}
bool all_finite(const std::vector<double>& v) {
  for (double x : v)
    if (!std::isfinite(x)) return false;
  return true;
}
int32_t argmax_abs(const std::vector<double>& v) {
  int32_t p = 0;
  double best = 0.0;
  for (int32_t i = 0; i < static_cast<int32_t>(v.size()); ++i)
    if (std::fabs(v[i]) > best) {
      best = std::fabs(v[i]);
      p = i;
    }
  return p;
}
}  // namespace

// A negative basis_repairs is a reason for giving up, and the whole basis is then replaced; a
// positive one counts the exchanges made.
void Basis::BuildCrashBasis(const double* colweights, Info* info) {
  info->errflag = 0;
  info->dependent_rows = 0;
  info->dependent_cols = 0;
  if (control.parameters().crash_basis_choice != 0) {
    InstallCrashBasis(colweights);
    control.Debug(1) << FormatLabel("Minimum singular value of crash basis:")
                     << sci2(MinSingularValue()) << '\n';
    Repair(info);
    if (info->basis_repairs < 0) {
      control.LogText(" discarding crash basis\n");
      SetToSlackBasis();
    } else if (info->basis_repairs > 0) {
      control.Debug(1) << FormatLabel("Minimum singular value of repaired crash basis:")
                       << sci2(MinSingularValue()) << '\n';
    }
  } else {
    SetToSlackBasis();
  }
  PivotFreeVariablesIntoBasis(colweights, info);
  if (info->errflag == 0) PivotFixedVariablesOutOfBasis(colweights, info);
}

void Basis::InstallCrashBasis(const double* colweights) {
  const std::vector<int32_t> list = GuessBasis(control, model, colweights);
  std::fill(basis.begin(), basis.end(), -1);
  std::fill(position_map.begin(), position_map.end(), -1);
  // Slots that the list does not fill keep -1, which CrashFactorize hands to the LU as empty
  // columns.
  for (size_t i = 0; i < list.size() && i < basis.size(); ++i) {
    basis[i] = list[i];
    position_map[list[i]] = static_cast<int32_t>(i);
  }
  int32_t dropped = 0;
  CrashFactorize(&dropped);
  control.Debug(1) << FormatLabel("Number of columns dropped from guessed basis:") << dropped
                   << '\n';
}

void Basis::CrashFactorize(int32_t* dropped) {
  Timer timer;
  const SparseMatrix& A = model.matrix;
  std::vector<int32_t> begin(m_), end(m_);
  for (int32_t p = 0; p < m_; ++p) {
    begin[p] = basis[p] < 0 ? 0 : A.begin(basis[p]);
    end[p] = basis[p] < 0 ? 0 : A.end(basis[p]);
  }
  lu->updates = 0;
  const int flags =
      lu->Factorize(begin.data(), end.data(), A.rowidx.data(), A.values.data(), true);
  ++num_factorizations;
  fill_factors.push_back(lu->FillFactor());
  const int32_t d = (flags & 2) ? ReplaceDependentColumns() : 0;
  if (dropped) *dropped = d;
  time_factorize += timer.Elapsed();
  fresh_factorization = true;
}

// Repair runs SolveForUpdate on both variables first, since the LU update consumes what those
// solves leave behind. The basis and position map change before the LU does, so a refactorization
// after a failed or overdue update already sees the new column.
void Basis::CrashExchange(int32_t jb, int32_t jn, double pivot) {
  const int32_t p = PositionOf(jb);
  basis[p] = jn;
  position_map[jn] = p;
  position_map[jb] = -1;
  ++num_updates;
  fresh_factorization = false;
  Timer timer;
  lu->updates++;
  const int st = lu->Update(pivot);
  time_update += timer.Elapsed();
  if (st == 0 && !lu->NeedFreshFactorization()) return;
  control.Debug(3) << " refactorization required in CrashExchange()\n";
  CrashFactorize(nullptr);
}

// Each exchange brings in the slack of row e.row, a unit column, for the variable at e.position.
// This divides that row of the inverse by e.value, so an entry of 2e6 becomes 1, and it multiplies
// |det B| by at least 1e5.
void Basis::Repair(Info* info) {
  info->basis_repairs = 0;
  std::vector<double> work(m_);
  LargeEntry e = FindLargeInverseEntry(work);
  for (;;) {
    if (e.position < 0 || e.row < 0 || !std::isfinite(e.value)) {
      info->basis_repairs = -1;
      break;
    }
    if (std::fabs(e.value) < 1e5) break;
    const int32_t jb = basis[e.position], jn = n_ + e.row;
    // With this slack basic, its column of the inverse would be a unit vector, so a large entry
    // there can only be numerical error. Exchanging it would also put it in the basis twice.
    if (IsBasic(jn)) {
      info->basis_repairs = -2;
      break;
    }
    if (info->basis_repairs >= 200) {
      info->basis_repairs = -3;
      break;
    }
    SolveForUpdate(jb);
    SolveForUpdate(jn);
    CrashExchange(jb, jn, e.value);
    info->basis_repairs++;
    control.Debug(3) << " basis repair: |pivot| = " << sci2(std::fabs(e.value)) << '\n';
    e = FindLargeInverseEntry(work);
  }
}

// Alternates solves with B and its transpose to climb to a large entry of the inverse: p is a
// basis position, b a row, and value the entry at (p, b). Another round needs more than double the
// previous value, so rounds giving 3, 40 and 55 stop at 55, as 2 * 40 >= 55.
Basis::LargeEntry Basis::FindLargeInverseEntry(std::vector<double>& v) const {
  for (int32_t i = 0; i < m_; ++i) v[i] = 1.0 / (i + 1);
  double prev = 0.0;
  for (;;) {
    // Input and output can be the same vector because SolveDense copies the right-hand side to its
    // work array first.
    lu->SolveDense(v, v, 'N');
    if (!all_finite(v)) return {INFINITY, -1, -1};
    const int32_t p = argmax_abs(v);
    std::fill(v.begin(), v.end(), 0.0);
    v[p] = 1.0;
    lu->SolveDense(v, v, 'T');
    if (!all_finite(v)) return {INFINITY, -1, -1};
    const int32_t b = argmax_abs(v);
    const double value = v[b];
    if (2.0 * prev >= std::fabs(value)) return {value, b, p};
    prev = std::fabs(value);
    std::fill(v.begin(), v.end(), 0.0);
    v[b] = 1.0;
  }
}

double Basis::MinSingularValue() const {
  std::vector<double> v(m_, 0.0);
  // The estimate is the largest eigenvalue of the inverse of B*B', which is 1/sigma^2 for the
  // smallest singular value sigma: 1e6 gives 0.001.
  return std::sqrt(1.0 / EstimateMinSingularValue(v));
}

// Power iteration: v has norm 1 before each pair of solves, so the norm of w estimates the
// eigenvalue. It stops at a relative change of 0.1 percent or after 100 rounds. v is a buffer of
// length m_ whose incoming values are overwritten.
double Basis::EstimateMinSingularValue(std::vector<double>& v) const {
  for (int32_t i = 0; i < m_; ++i) v[i] = 1.0 + 1.0 / (i + 1);
  const double nv = norm2(v);
  for (double& x : v) x /= nv;
  std::vector<double> w(m_);
  double prev = 0.0, lambda = 0.0;
  for (int iterations = 1;; ++iterations) {
    lu->SolveDense(v, w, 'N');
    lu->SolveDense(w, w, 'T');
    lambda = norm2(w);
    for (int32_t i = 0; i < m_; ++i) v[i] = w[i] / lambda;
    if (std::fabs(lambda - prev) <= 0.001 * lambda || iterations >= 100) return lambda;
    prev = lambda;
  }
}

}  // namespace ipk
