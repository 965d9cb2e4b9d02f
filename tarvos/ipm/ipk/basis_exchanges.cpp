// The two passes that bring a crash basis in line with its column weights:
// nonbasic free variables (weight +inf) enter, basic zero-weight slacks
// leave; dependent ones are counted and the first inconsistent ray of each
// kind reported.
#include <cmath>
#include <sstream>

#include "tarvos/ipm/ipk/basis.h"

namespace ipk {

namespace {
template <typename T>
void label_line(const Control& control, const char* label, T value) {
  control.Debug(1) << FormatLabel(label) << value << '\n';
}
}  // namespace

// Works from the back of a list of nonbasic free columns. Each one replaces a non-free basic
// column, trades places with a basic free one for stability, or is counted as dependent and stays
// nonbasic. An error or interrupt returns at once with errflag set, and exchanges already made
// stay in the basis.
void Basis::PivotFreeVariablesIntoBasis(const double* colweights, Info* info) {
  const double tol = std::max(control.parameters().dependency_tolerance, 0.0);
  info->errflag = 0;
  info->dependent_cols = 0;
  int32_t swapped = 0;
  PatternVector ftran(m_);
  std::vector<int32_t> list;
  for (int32_t j = 0; j < n_ + m_; ++j)
    if (std::isinf(colweights[j]) && IsNonbasic(j)) list.push_back(j);
  label_line(control, "Number of free variables nonbasic:", list.size());
  control.ResetPrintInterval();
  std::stringstream h;
  while (!list.empty()) {
    const int32_t jn = list.back();
    if ((info->errflag = control.CheckInterrupt(-1)) != 0) return;
    SolveForUpdate(jn, ftran);
    double max_all = 0.0, max_nonfree = 0.0;
    int32_t pos_all = -1, pos_nonfree = -1;
    ftran.forEachEntry([&](int32_t p, double v) {
      const double a = std::fabs(v);
      if (a > max_all) {
        max_all = a;
        pos_all = p;
      }
      // Only columns of finite weight may leave for good, so their largest entry is tracked apart
      // from the overall one.
      if (!std::isinf(colweights[basis[p]]) && a > max_nonfree) {
        max_nonfree = a;
        pos_nonfree = p;
      }
    });
    bool exchanged = false;
    // With an entry 10 for a free and 0.5 for a non-free column, the free one leaves and takes the
    // place of jn in the list, which keeps its length. Such a swap enlarges the basis determinant
    // more than fourfold, so swaps cannot cycle among themselves.
    if (max_all > 4.0 && max_nonfree < 1.0) {
      const int32_t jb = basis[pos_all];
      if ((info->errflag = TryExchange(jb, jn, ftran[pos_all], -1, &exchanged)) != 0) return;
      // Here the basis was only refactorized: the same jn is solved for again to get a pivot from
      // the new factors.
      if (!exchanged) continue;
      list.back() = jb;
      info->updates_start++;
      ++swapped;
    } else if (max_nonfree <= tol) {
      if (info->cols_inconsistent == 0) {
        // Cost change per unit of jn when the free basic columns move along with it. Free
        // variables can move either way, so a value clearly off zero means an unbounded ray; it is
        // logged but does not set errflag.
        double z = model.cost[jn];
        ftran.forEachEntry([&](int32_t p, double v) {
          if (std::isinf(colweights[basis[p]])) z -= v * model.cost[basis[p]];
        });
        if (std::fabs(z) > tol) {
          label_line(control, "Unbounded primal ray with objective change:", sci2(z));
          info->cols_inconsistent = 1;
        }
      }
      info->dependent_cols++;
      list.pop_back();
    } else {
      const int32_t jb = basis[pos_nonfree];
      if ((info->errflag = TryExchange(jb, jn, ftran[pos_nonfree], -1, &exchanged)) != 0)
        return;
      if (!exchanged) continue;
      list.pop_back();
      info->updates_start++;
    }
    h << " " << list.size() << " free variables remaining\n";
    control.LogAtInterval(h);
  }
  label_line(control, "Number of free variables swapped for stability:", swapped);
}

void Basis::PivotFixedVariablesOutOfBasis(const double* colweights, Info* info) {
  const double tol = std::max(control.parameters().dependency_tolerance, 0.0);
  info->errflag = 0;
  info->dependent_rows = 0;
  int32_t swapped = 0;
  PatternVector btran(m_), row(n_ + m_);
  // Right-hand side less the columns fixed at a nonzero value, so that z below measures what a
  // dependent row leaves unmet.
  std::vector<double> y = model.rhs;
  for (int32_t j = 0; j < n_ + m_; ++j)
    if (model.lower[j] == model.upper[j] && model.lower[j] != 0.0)
      ScatterColumn(model.matrix, j, -model.lower[j], y);
  std::vector<int32_t> list;
  for (int32_t j = n_; j < n_ + m_; ++j)
    if (colweights[j] == 0.0 && IsBasic(j)) list.push_back(j);
  label_line(control, "Number of fixed variables basic:", list.size());
  control.ResetPrintInterval();
  std::stringstream h;
  while (!list.empty()) {
    const int32_t jb = list.back();
    if ((info->errflag = control.CheckInterrupt(-1)) != 0) return;
    TableauRow(jb, btran, row, false);
    double max_all = 0.0, max_free = 0.0;
    int32_t pos_all = -1;
    row.forEachEntry([&](int32_t j, double v) {
      // Zero-weight structurals are no candidates at all; zero-weight slacks count for max_all but
      // not for max_free, so they can enter only by a swap.
      if (j < n_ && colweights[j] == 0.0) return;
      const double a = std::fabs(v);
      if (a > max_all) {
        max_all = a;
        pos_all = j;
      }
      if (colweights[j] != 0.0 && a > max_free) max_free = a;
    });
    bool exchanged = false;
    if (max_all > 4.0 && max_free < 1.0) {
      const int32_t jn = pos_all;
      // TableauRow has already done the BTRAN for jb, so +1 asks only for the FTRAN of jn.
      if ((info->errflag = TryExchange(jb, jn, row[jn], +1, &exchanged)) != 0) return;
      if (!exchanged) continue;
      list.back() = jn;
      info->updates_start++;
      ++swapped;
    } else if (max_free <= tol) {
      if (info->rows_inconsistent == 0) {
        double z = 0.0;
        btran.forEachEntry([&](int32_t i, double v) { z += v * y[i]; });
        if (std::fabs(z) > tol) {
          label_line(control, "Unbounded dual ray with objective change:", sci2(z));
          info->rows_inconsistent = 1;
        }
      }
      info->dependent_rows++;
      list.pop_back();
    } else {
      double best = 0.0;
      int32_t jn = -1;
      row.forEachEntry([&](int32_t j, double v) {
        // Balances pivot size and weight: with max_free = 2, an entry 0.5 of weight 10 passes the
        // 0.2 threshold and its score 5 beats an entry 2 of weight 1. Zero-weight columns score 0
        // and are never picked.
        if (std::fabs(v) >= 0.1 * max_free) {
          const double score = std::fabs(v) * colweights[j];
          if (score > best) {
            best = score;
            jn = j;
          }
        }
      });
      if (jn < 0) {  // no weighted candidate (NaN weights): leave jb basic
        info->dependent_rows++;
        list.pop_back();
        continue;
      }
      if ((info->errflag = TryExchange(jb, jn, row[jn], +1, &exchanged)) != 0) return;
      if (!exchanged) continue;
      list.pop_back();
      info->updates_start++;
    }
    h << " " << list.size() << " fixed variables remaining\n";
    control.LogAtInterval(h);
  }
  label_line(control, "Number of fixed variables swapped for stability:", swapped);
}

}  // namespace ipk
