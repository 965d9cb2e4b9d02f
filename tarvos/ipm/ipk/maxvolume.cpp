/*
 * Swaps nonbasic columns into the basis while a swap raises the scaled volume by more than a
 * threshold. Sequential mode solves with one nonbasic column after another, largest scale first,
 * and repeats passes until one makes no exchange or the pass limit is reached. Heuristic mode
 * deals the rows into slices, scores all columns of a slice with one transposed solve and solves
 * only for the best scored. Both modes change the caller's basis in place and return the first
 * nonzero code of an interrupt check or exchange.
 */
#include "tarvos/ipm/ipk/maxvolume.h"

#include <cmath>

#include "tarvos/ipm/ipk/utils.h"

namespace ipk {

// Strict comparisons keep zeros out, so an empty or all-zero vector gives {0, 0}. For {3, -5, 4}
// the result is {2, 1}; popping from the back yields the largest first.
std::vector<int32_t> FindTwoLargest(const std::vector<double>& v) {
  int32_t i1 = 0, i2 = 0;
  double v1 = 0.0, v2 = 0.0;
  for (int32_t i = 0; i < static_cast<int32_t>(v.size()); ++i) {
    const double a = std::fabs(v[i]);
    if (a > v1) {
      i2 = i1;
      v2 = v1;
      i1 = i;
      v1 = a;
    } else if (a > v2) {
      i2 = i;
      v2 = a;
    }
  }
  return {i2, i1};
}

void Maxvolume::ResetStatistics() {
  updates = skipped = passes = slices = 0;
  volume_increase = time = 0.0;
  tbl_nnz = 0;
  tbl_max = frobnorm_squared = 0.0;
}

int Maxvolume::RunSequential(const double* colscale, Basis& basis) {
  const Model& model = basis.model;
  const int32_t m = model.num_rows, N = model.num_cols + m;
  const Parameters& par = control.parameters();
  const double threshold = std::max(1.0, par.volume_tolerance);
  Timer timer;
  ResetStatistics();
  std::vector<double> invscale(m);
  // The 0 for a variable that is not BASIC makes every ratio at its position 0, so it is never
  // picked to leave.
  for (int32_t p = 0; p < m; ++p)
    invscale[p] = basis.StatusOf(basis[p]) == BASIC ? 1.0 / colscale[basis[p]] : 0.0;
  PatternVector lhs(m);
  int result = 0;
  while (par.pass_limit < 0 || passes < par.pass_limit) {
    tbl_nnz = 0;
    tbl_max = frobnorm_squared = 0.0;
    int32_t count = 0;
    std::vector<int32_t> order = SortedPermutation(N, colscale, false);
    while (!order.empty()) {
      const int32_t j = order.back();
      if (colscale[j] == 0.0) break;
      if (basis.StatusOf(j) != NONBASIC) {
        order.pop_back();
        continue;
      }
      if ((result = control.CheckInterrupt(-1)) != 0) break;
      basis.SolveForUpdate(j, lhs);
      double vmax = 0.0;
      int32_t q = -1;
      const double dj = colscale[j];
      lhs.forEachEntry([&](int32_t p, double x) {
        const double v = std::fabs(x) * invscale[p] * dj;
        if (v > vmax) {
          vmax = v;
          q = p;
        }
        if (v != 0.0) ++tbl_nnz;
        frobnorm_squared += v * v;
      });
      tbl_max = std::max(tbl_max, vmax);
      if (threshold >= vmax) {
        ++skipped;
        order.pop_back();
        continue;
      }
      bool exchanged = false;
      result = basis.TryExchange(basis[q], j, lhs[q], -1, &exchanged);
      if (result != 0) break;
      // Without an exchange j stays at the back, so its column is solved again and the pivot
      // chosen anew.
      if (!exchanged) continue;
      invscale[q] = 1.0 / dj;
      ++count;
      // The volume grows by the factor vmax; a factor of 8 adds 3.
      volume_increase += std::log2(vmax);
      order.pop_back();
    }
    updates += count;
    ++passes;
    if (count == 0 || result != 0) break;
  }
  time = timer.Elapsed();
  return result;
}

int Maxvolume::RunHeuristic(const double* colscale, Basis& basis) {
  const Model& model = basis.model;
  const int32_t m = model.num_rows, n = model.num_cols;
  Timer timer;
  ResetStatistics();
  Slice slice(m, n);
  int32_t nslices = std::max(0, m / control.parameters().slice_rows) + 5;
  nslices = std::min(nslices, m);
  for (int32_t p = 0; p < m; ++p)
    if (basis.StatusOf(basis[p]) == BASIC) slice.invscale_basic[p] = 1.0 / colscale[basis[p]];
  for (int32_t j = 0; j < n + m; ++j)
    if (basis.StatusOf(j) == NONBASIC) slice.colscale[j] = colscale[j];
  const std::vector<int32_t> order = SortedPermutation(m, slice.invscale_basic.data(), false);
  int result = 0;
  for (int32_t s = 0; s < nslices; ++s) {
    // Dealing out the sorted positions in turn gives each slice a mix of scales: with 15 slices,
    // slice 2 takes ranks 2, 17, 32 and so on.
    for (int32_t k = 0; k < m; ++k) slice.in_slice[order[k]] = (k % nslices == s);
    if ((result = ProcessSlice(basis, slice)) != 0) break;
  }
  time = timer.Elapsed();
  passes = -1;
  slices = nslices;
  return result;
}

int Maxvolume::ProcessSlice(Basis& basis, Slice& slice) {
  const Model& model = basis.model;
  const SparseMatrix& A = model.matrix;
  const int32_t m = model.num_rows, N = model.num_cols + m;
  const double P = std::max(1.0, control.parameters().volume_tolerance);
  const int32_t K = control.parameters().max_skipped_updates;
  int32_t skipped_here = 0;
  int result = 0;
  for (int32_t p = 0; p < m; ++p) slice.work[p] = slice.in_slice[p] ? slice.invscale_basic[p] : 0.0;
  basis.lu_object().SolveDense(slice.work, slice.work, 'T');
  // alpha[j] sums column j's scaled tableau entries over the slice's positions. Entries of
  // opposite sign can cancel, so the score only ranks columns; the solve below gives the true
  // ratios.
  for (int32_t j = 0; j < N; ++j)
    slice.alpha[j] = slice.colscale[j] != 0.0 ? slice.colscale[j] * DotColumn(A, j, slice.work)
                                              : 0.0;
  std::vector<int32_t> candidates;
  for (;;) {
    if (candidates.empty()) candidates = FindTwoLargest(slice.alpha);
    const int32_t t = candidates.back();
    if (slice.alpha[t] == 0.0) break;
    if ((result = control.CheckInterrupt(-1)) != 0) break;
    basis.SolveForUpdate(t, slice.lhs);
    double w = 0.0;
    int32_t q = -1;
    const double ct = slice.colscale[t];
    PatternVector& lhs = slice.lhs;
    lhs.forEachEntry([&](int32_t p, double x) {
      const double v = x * ct * slice.invscale_basic[p];
      if (std::fabs(v) > w && std::fabs(x) > 1e-7) {
        w = std::fabs(v);
        q = p;
      }
      lhs[p] = v;
    });
    if (P >= w) {
      slice.alpha[t] = 0.0;
      // Zeroing the scale bars the column from later slices too, since they share this Slice.
      slice.colscale[t] = 0.0;
      candidates.pop_back();
      ++skipped_here;
      if (K >= 0 && skipped_here > K) break;
      continue;
    }
    double sumslice = 0.0;
    // Must run before TableauRow, which takes lhs as its work vector.
    lhs.forEachEntry([&](int32_t p, double x) {
      if (slice.in_slice[p]) sumslice += x;
    });
    const int32_t jb = basis[q];
    basis.TableauRow(jb, lhs, slice.row, true);
    const double pivot = slice.row[t];
    if (std::fabs(pivot) < 0.001)
      control.Debug(3) << " |pivot| " << sci2(std::fabs(pivot)) << "(maxvolume)\n";
    bool exchanged = false;
    if ((result = basis.TryExchange(jb, t, pivot, 0, &exchanged)) != 0) break;
    if (!exchanged) continue;
    ++updates;
    volume_increase += std::log2(w);
    const double Q = slice.colscale[t], O = slice.invscale_basic[q];
    slice.colscale[jb] = 1.0 / O;
    slice.invscale_basic[q] = 1.0 / Q;
    slice.colscale[t] = 0.0;
    const double e = slice.in_slice[q] ? 1.0 : 0.0;
    // Lets the scores be updated without a new transposed solve. With e = 1, sumslice = 3, Q = 2
    // and pivot = 0.5, theta is -2, and a row entry of 0.1 in a column of scale 4 changes its
    // score by -0.8.
    const double theta = (e - sumslice) / (Q * pivot);
    slice.row.forEachEntry([&](int32_t j, double x) {
      slice.alpha[j] += x * theta * slice.colscale[j];
    });
    slice.alpha[jb] = e + theta / O;
    slice.alpha[t] = 0.0;
    // The exchange changed the scores, so the runner-up found earlier may no longer be the next
    // best.
    candidates.clear();
  }
  skipped += skipped_here;
  return result;
}

}  // namespace ipk
