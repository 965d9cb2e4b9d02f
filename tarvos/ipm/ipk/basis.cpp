/*
 * Keeps m columns of [A I] as a basis together with an LU factorization of them, and solves with
 * it. basis maps positions to columns and position_map maps columns back, with negative codes for
 * nonbasic ones; the slack of row i is column n_ + i. An exchange needs a solve for the entering
 * and one for the leaving column, then TryExchange updates the factors and, once that is accepted,
 * both maps. Factorize rebuilds the factors after a refused update or when the LU object asks for
 * it.
 */
#include "tarvos/ipm/ipk/basis.h"

#include <cmath>
#include <sstream>

#include "tarvos/ipm/ipk/guess_basis.h"
#include "tarvos/ipm/ipk/sparse_lu.h"

namespace ipk {

Basis::Basis(const Control& ctl, const Model& mdl)
    : control(ctl), model(mdl), m_(mdl.num_rows), n_(mdl.num_cols) {
  basis.assign(m_, 0);
  position_map.assign(n_ + m_, -1);
  if (control.parameters().lu_kernel_choice > 0) {
    std::unique_ptr<LuFactorization> kernel = std::make_unique<SparseLuKernel>();
    lu = std::make_unique<ForrestTomlin>(control, m_, kernel);
  } else {
    lu = std::make_unique<SparseLu>(control, m_);
  }
  lu->SetPivotTolerance(control.parameters().lu_pivot_tolerance);
  SetToSlackBasis();
}

int Basis::SetToSlackBasis() {
  for (int32_t p = 0; p < m_; ++p) basis[p] = n_ + p;
  for (int32_t j = 0; j < n_; ++j) position_map[j] = -1;
  for (int32_t p = 0; p < m_; ++p) position_map[n_ + p] = p;
  return Factorize();
}

int Basis::Factorize() {
  Timer timer;
  const SparseMatrix& A = model.matrix;
  std::vector<int32_t> begin(m_), end(m_);
  for (int32_t p = 0; p < m_; ++p) {
    begin[p] = A.begin(basis[p]);
    end[p] = A.end(basis[p]);
  }
  int result = 0;
  for (;;) {
    lu->updates = 0;
    const int flags = lu->Factorize(begin.data(), end.data(), A.rowidx.data(), A.values.data(),
                                    false);
    ++num_factorizations;
    fill_factors.push_back(lu->FillFactor());
    // Dependency is tested first: slacks go into the basis, the loop ends without another
    // factorization, and 301 tells the caller that the basis has changed.
    if (flags & 2) {
      ReplaceDependentColumns();
      result = 301;
      break;
    }
    if (flags & 1) {
      if (TightenPivotTolerance()) continue;
      control.Debug(3) << " LU factorization unstable with pivot tolerance "
                       << lu->PivotTolerance() << '\n';
    }
    break;
  }
  time_factorize += timer.Elapsed();
  fresh_factorization = true;
  return result;
}

// Steps through 0.1, 0.3 and 0.9: a tolerance of 0.1 becomes 0.3, and above 0.5 false says that no
// step is left. Refactorizing is left to the caller.
bool Basis::TightenPivotTolerance() {
  const double t = lu->PivotTolerance();
  double nt;
  if (t <= 0.05)
    nt = 0.1;
  else if (t <= 0.25)
    nt = 0.3;
  else if (t <= 0.5)
    nt = 0.9;
  else
    return false;
  lu->SetPivotTolerance(nt);
  std::stringstream h;
  h << " LU pivot tolerance tightened to " << lu->PivotTolerance() << '\n';
  control.LogStream(h);
  return true;
}

int Basis::ReplaceDependentColumns() {
  std::vector<int32_t> rowperm(m_), colperm(m_), dependent;
  lu->GetFactors(nullptr, nullptr, rowperm.data(), colperm.data(), &dependent);
  for (int32_t k : dependent) {
    // With n_ = 5, colperm[k] = 2 and rowperm[k] = 1, slack 6 takes position 2 and the column that
    // was there becomes nonbasic.
    const int32_t p = colperm[k];
    const int32_t jb = basis[p];
    const int32_t jn = n_ + rowperm[k];
    basis[p] = jn;
    position_map[jn] = p;
    if (jb >= 0) position_map[jb] = -1;
  }
  return static_cast<int>(dependent.size());
}

// The status of j picks the solve: a nonbasic column gets an FTRAN with its entries, a basic one a
// BTRAN for its position. Either one also prepares the update that TryExchange makes.
void Basis::SolveForUpdate(int32_t j, PatternVector& lhs) {
  const int32_t p = PositionOf(j);
  Timer timer;
  const SparseMatrix& A = model.matrix;
  if (p < 0) {
    const int32_t b = A.begin(j);
    lu->FtranForUpdateWithLhs(A.end(j) - b, A.rowidx.data() + b, A.values.data() + b, lhs);
    ++num_ftran;
    sum_ftran_density += static_cast<double>(lhs.pattern_size()) / m_;
    if (lhs.isSparse()) ++num_ftran_sparse;
    time_ftran += timer.Elapsed();
  } else {
    lu->BtranForUpdateWithLhs(p, lhs);
    ++num_btran;
    sum_btran_density += static_cast<double>(lhs.pattern_size()) / m_;
    if (lhs.isSparse()) ++num_btran_sparse;
    time_btran += timer.Elapsed();
  }
}

void Basis::SolveForUpdate(int32_t j) {
  const int32_t p = PositionOf(j);
  Timer timer;
  const SparseMatrix& A = model.matrix;
  if (p < 0) {
    const int32_t b = A.begin(j);
    lu->FtranForUpdate(A.end(j) - b, A.rowidx.data() + b, A.values.data() + b);
    time_ftran += timer.Elapsed();
  } else {
    lu->BtranForUpdate(p);
    time_btran += timer.Elapsed();
  }
}

void Basis::TableauRow(int32_t jb, PatternVector& btran, PatternVector& row,
                       bool ignore_fixed) {
  SolveForUpdate(jb, btran);
  const SparseMatrix& A = model.matrix;
  const SparseMatrix& AT = model.matrix_t;
  auto included = [&](int32_t j) {
    return position_map[j] == -1 || (position_map[j] == -2 && !ignore_fixed);
  };
  if (btran.isSparse()) {
    int64_t work = 0;
    for (int32_t k = 0; k < btran.pattern_size(); ++k) {
      const int32_t i = btran.pattern()[k];
      work += AT.end(i) - AT.begin(i);
    }
    // Row-wise work is used for few entries: with n_ = 1000, up to 201 pass, as 201 / 2 is cut to
    // 100.
    if (static_cast<double>(work / 2) <= 0.1 * n_) {
      row.clear();
      int32_t* pat = row.pattern();
      int32_t nz = 0;
      for (int32_t k = 0; k < btran.pattern_size(); ++k) {
        const int32_t i = btran.pattern()[k];
        const double x = btran[i];
        for (int32_t p = AT.begin(i); p < AT.end(i); ++p) {
          const int32_t j = AT.rowidx[p];
          if (included(j)) {
            // Subtracting 2 marks a column already in the pattern (-1 becomes -3, -2 becomes -4),
            // so a later hit adds to row[j] instead of overwriting it. The marks must be undone
            // before the map is used again.
            position_map[j] -= 2;
            pat[nz++] = j;
            row[j] = x * AT.values[p];
          } else if (position_map[j] < -2) {
            row[j] += x * AT.values[p];
          }
        }
      }
      for (int32_t k = 0; k < nz; ++k) position_map[pat[k]] += 2;
      row.setPatternSize(nz);
      return;
    }
  }
  for (int32_t j = 0; j < n_ + m_; ++j) {
    double s = 0.0;
    if (included(j))
      for (int32_t p = A.begin(j); p < A.end(j); ++p) s += btran[A.rowidx[p]] * A.values[p];
    row[j] = s;
  }
  row.invalidatePattern();
}

// direction names the solve still to be done: positive for jn, negative for jb, 0 for none. A
// return of 0 with *exchanged false means that the basis was only refactorized, so the caller must
// compute its pivot again.
int Basis::TryExchange(int32_t jb, int32_t jn, double pivot, int direction, bool* exchanged) {
  if (direction > 0) SolveForUpdate(jn);
  if (direction < 0) SolveForUpdate(jb);
  *exchanged = false;
  Timer timer;
  lu->updates++;
  const int st = lu->Update(pivot);
  time_update += timer.Elapsed();
  if (st != 0) {
    // A refusal on fresh factors cannot stem from earlier updates, so it takes a tighter tolerance
    // or ends with 306; otherwise a plain refactorization is tried.
    if (fresh_factorization && !TightenPivotTolerance()) return 306;
    control.Debug(3) << " stability check forced refactorization after " << lu->updates - 1
                     << " updates\n";
    return Factorize();
  }
  const int32_t p = PositionOf(jb);
  basis[p] = jn;
  position_map[jn] = p;
  position_map[jb] = -1;
  ++num_updates;
  fresh_factorization = false;
  *exchanged = true;
  if (lu->NeedFreshFactorization()) return Factorize();
  return 0;
}

// Takes x of the nonbasic and z of the basic columns as given. y first serves as work space for
// the basic x, then receives the multipliers, from which the nonbasic z follow.
void Basis::ComputeBasicSolution(std::vector<double>& x, std::vector<double>& y,
                                 std::vector<double>& z) const {
  const SparseMatrix& A = model.matrix;
  y = model.rhs;
  for (int32_t j = 0; j < n_ + m_; ++j)
    if (IsNonbasic(j) && x[j] != 0.0) ScatterColumn(A, j, -x[j], y);
  lu->SolveDense(y, y, 'N');
  for (int32_t p = 0; p < m_; ++p) x[basis[p]] = y[p];
  for (int32_t p = 0; p < m_; ++p) y[p] = model.cost[basis[p]] - z[basis[p]];
  lu->SolveDense(y, y, 'T');
  for (int32_t j = 0; j < n_ + m_; ++j)
    if (IsNonbasic(j)) z[j] = model.cost[j] - DotColumn(A, j, y);
}

double Basis::MeanFill() const {
  if (fill_factors.empty()) return 0.0;
  const double k = static_cast<double>(fill_factors.size());
  double mean = 1.0;
  // Geometric mean, so factors 2 and 8 give 4; taking each root before multiplying keeps the
  // product from overflowing.
  for (double f : fill_factors) mean *= std::pow(f, 1.0 / k);
  return mean;
}

double Basis::InverseDensity() const {
  std::vector<int32_t> counts(m_);
  SymbolicInverseRowCounts(model, basis, counts.data());
  double density = 0.0;
  for (int32_t p = 0; p < m_; ++p) density += static_cast<double>(counts[p]) / m_;
  return m_ > 0 ? density / m_ : 0.0;
}

std::vector<double> CopyBasic(const std::vector<double>& x, const Basis& basis) {
  const int32_t m = static_cast<int32_t>(basis.basis.size());
  std::vector<double> xb(m);
  for (int32_t p = 0; p < m; ++p) xb[p] = x[basis[p]];
  return xb;
}

}  // namespace ipk
