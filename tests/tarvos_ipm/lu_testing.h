// Test helpers: random sparse matrices with a known rank, a dense LU
// reference and a small owner of the sparselu arrays.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "tarvos/ipm/sparselu/sparselu.h"

namespace lutest {

// Builds random test matrices, measures and solves them by plain dense elimination, and drives the
// sparselu kernel so that both answers can be compared. A matrix travels as Csc, whose dense()
// gives the row-major array the dense routines take, while Store hands the column arrays straight
// to the kernel. Store keeps the factors in vectors that grow when the kernel asks for more room.
// A factorisation has to come before a solve or a replacement. Store::replace leaves the Csc
// alone, so set_column must be called too if both are to describe the same matrix.
struct Csc {
  int m = 0;
  std::vector<int32_t> begin, end, index;
  std::vector<double> value;
  std::vector<double> dense() const {
    // Row-major, entry (i, j) at i * m + j; repeated rows within a column add up.
    std::vector<double> a(static_cast<size_t>(m) * m, 0.0);
    for (int j = 0; j < m; ++j)
      for (int p = begin[j]; p < end[j]; ++p) a[static_cast<size_t>(index[p]) * m + j] += value[p];
    return a;
  }
  // Copies the whole matrix, since a new column of another length would not fit the old slot.
  // Afterwards the columns lie back to back, even if there were gaps before. The rows in col are
  // taken as given, neither sorted nor merged.
  void set_column(int j, const std::vector<std::pair<int, double>>& col) {
    // columns are rebuilt into fresh storage
    std::vector<int32_t> nb(m), ne(m), ni;
    std::vector<double> nv;
    for (int c = 0; c < m; ++c) {
      nb[c] = static_cast<int32_t>(ni.size());
      if (c == j)
        for (auto& e : col) {
          ni.push_back(e.first);
          nv.push_back(e.second);
        }
      else
        for (int p = begin[c]; p < end[c]; ++p) {
          ni.push_back(index[p]);
          nv.push_back(value[p]);
        }
      ne[c] = static_cast<int32_t>(ni.size());
    }
    begin = nb;
    end = ne;
    index = ni;
    value = nv;
  }
};

// Random column with about density*m entries plus a guaranteed one.
inline std::vector<std::pair<int, double>> random_column(std::mt19937& rng, int m,
                                                         double density) {
  std::uniform_real_distribution<double> u(-1.0, 1.0), coin(0.0, 1.0);
  std::vector<std::pair<int, double>> col;
  for (int i = 0; i < m; ++i)
    if (coin(rng) < density) col.push_back({i, u(rng) + (u(rng) > 0 ? 0.5 : -0.5)});
  // An empty column would make the matrix singular, so one entry between 1 and 2 goes into a
  // random row.
  if (col.empty()) col.push_back({static_cast<int>(rng() % m), 1.0 + coin(rng)});
  return col;
}

// Random sparse matrix: a permuted diagonal plus noise, with `dependent`
// columns made linear combinations of two others (rank m - dependent).
inline Csc random_matrix(std::mt19937& rng, int m, double density, int dependent) {
  Csc a;
  a.m = m;
  std::vector<std::vector<std::pair<int, double>>> cols(m);
  std::vector<int> perm(m);
  for (int i = 0; i < m; ++i) perm[i] = i;
  std::shuffle(perm.begin(), perm.end(), rng);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int j = 0; j < m; ++j) {
    std::vector<double> d(m, 0.0);
    for (auto& e : random_column(rng, m, density)) d[e.first] = e.second;
    // Assignment replaces a noise entry in the same row, so the row is not listed twice.
    d[perm[j]] = 4.0 + u(rng);
    for (int i = 0; i < m; ++i)
      if (d[i] != 0.0) cols[j].push_back({i, d[i]});
  }
  // dependent columns: power-of-two multiples of independent ones, which
  // elimination keeps exact, so the rank is m - dependent by construction
  std::vector<int> order(m);
  for (int i = 0; i < m; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), rng);
  // The cap leaves sources to choose from: m = 5 and dependent = 4 give nd = 2, so the rank is 3
  // and not 1.
  const int nd = std::min(dependent, m / 2);
  for (int k = 0; k < nd; ++k) {
    // Sources come from order[nd] onwards, past the columns being overwritten, so a source is
    // still an original column and two dependent columns cannot refer to each other.
    const int j = order[k], src = order[nd + static_cast<int>(rng() % (m - nd))];
    const double f = (k % 2 ? -2.0 : 0.25);
    cols[j] = cols[src];
    for (auto& e : cols[j]) e.second *= f;
  }
  for (int j = 0; j < m; ++j) {
    a.begin.push_back(static_cast<int32_t>(a.index.size()));
    for (auto& e : cols[j]) {
      a.index.push_back(e.first);
      a.value.push_back(e.second);
    }
    a.end.push_back(static_cast<int32_t>(a.index.size()));
  }
  return a;
}

// Numerical rank and solves by dense Gaussian elimination with full pivoting.
inline int dense_rank(std::vector<double> a, int m, double tol = 1e-9) {
  // Counts the columns that yield a pivot above tol, taking the largest entry among the rows not
  // used so far. A column whose remaining entries are at most tol adds nothing. tol is absolute,
  // so it suits entries of ordinary size.
  int r = 0;
  std::vector<bool> used(m, false);
  for (int c = 0; c < m; ++c) {
    int best = -1;
    double bv = tol;
    for (int i = 0; i < m; ++i)
      if (!used[i] && std::fabs(a[i * m + c]) > bv) {
        bv = std::fabs(a[i * m + c]);
        best = i;
      }
    if (best < 0) continue;
    used[best] = true;
    ++r;
    for (int i = 0; i < m; ++i)
      if (i != best) {
        const double f = a[i * m + c] / a[best * m + c];
        for (int k = c; k < m; ++k) a[i * m + k] -= f * a[best * m + k];
      }
  }
  return r;
}

// Solves A x = b, or A' x = b when trans is set, on copies, so the caller's arrays stay intact.
// The matrix must be nonsingular, as the pivots are divided by without a test.
inline std::vector<double> dense_solve(std::vector<double> a, int m, std::vector<double> b,
                                       bool trans) {
  if (trans) {
    std::vector<double> t(a.size());
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < m; ++j) t[j * m + i] = a[i * m + j];
    a = t;
  }
  std::vector<int> piv(m);
  for (int c = 0; c < m; ++c) {
    int p = c;
    for (int i = c + 1; i < m; ++i)
      if (std::fabs(a[i * m + c]) > std::fabs(a[p * m + c])) p = i;
    for (int k = 0; k < m; ++k) std::swap(a[c * m + k], a[p * m + k]);
    std::swap(b[c], b[p]);
    for (int i = c + 1; i < m; ++i) {
      const double f = a[i * m + c] / a[c * m + c];
      for (int k = c; k < m; ++k) a[i * m + k] -= f * a[c * m + k];
      b[i] -= f * b[c];
    }
  }
  std::vector<double> x(m);
  for (int c = m - 1; c >= 0; --c) {
    double s = b[c];
    for (int k = c + 1; k < m; ++k) s -= a[c * m + k] * x[k];
    x[c] = s / a[c * m + c];
  }
  return x;
}

// log |det| by Gaussian elimination with partial pivoting (-inf if singular)
inline double log_abs_det(std::vector<double> a, int m) {
  // Summing logarithms keeps the product of the pivots from overflowing or underflowing. Row swaps
  // change just the sign of the determinant, so they need no tracking.
  double ld = 0.0;
  for (int c = 0; c < m; ++c) {
    int p = c;
    for (int i = c + 1; i < m; ++i)
      if (std::fabs(a[i * m + c]) > std::fabs(a[p * m + c])) p = i;
    if (a[p * m + c] == 0.0) return -INFINITY;
    for (int k = 0; k < m; ++k) std::swap(a[c * m + k], a[p * m + k]);
    ld += std::log(std::fabs(a[c * m + c]));
    for (int i = c + 1; i < m; ++i) {
      const double f = a[i * m + c] / a[c * m + c];
      for (int k = c; k < m; ++k) a[i * m + k] -= f * a[c * m + k];
    }
  }
  return ld;
}

// Largest difference over the largest entry of the reference y, or over 1 when that is smaller. A
// difference of 1e-8 gives 5e-11 for y up to 200 and stays 1e-8 for y up to 0.5. y must be at
// least as long as x.
inline double rel_error(const std::vector<double>& x, const std::vector<double>& y) {
  double num = 0, den = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    num = std::max(num, std::fabs(x[i] - y[i]));
    den = std::max(den, std::fabs(y[i]));
  }
  return num / std::max(den, 1.0);
}

// A replacement for column j of a: random entries plus a strong one in the
// row of the old column's largest entry, so the matrix stays well
// conditioned; sorted, without repeated rows.
inline std::vector<std::pair<int, double>> replacement_column(std::mt19937& rng, const Csc& a,
                                                              int j) {
  auto col = random_column(rng, a.m, 0.1);
  // Column j must hold at least one entry, since its first row is the starting choice.
  int big = a.index[a.begin[j]];
  double bv = 0;
  for (int p = a.begin[j]; p < a.end[j]; ++p)
    if (std::fabs(a.value[p]) > bv) {
      bv = std::fabs(a.value[p]);
      big = a.index[p];
    }
  std::vector<double> d(a.m, 0.0);
  for (auto& e : col) d[e.first] = e.second;
  d[big] = 4.0;
  col.clear();
  for (int i = 0; i < a.m; ++i)
    if (d[i] != 0.0) col.push_back({i, d[i]});
  return col;
}

// Owner of one sparselu factorisation, growing arrays on request.
struct Store {
  int m;
  std::vector<int32_t> istore, li, ui, wi;
  std::vector<double> xstore, lx, ux, wx;
  explicit Store(int m_, int64_t cap = 1) : m(m_) {
    istore.assign(1024 + 21 * static_cast<size_t>(m), 0);
    xstore.assign(1024 + 21 * static_cast<size_t>(m), 0.0);
    sparselu::sparselu_initialize(m, istore.data(), xstore.data());
    li.assign(cap, 0);
    ui.assign(cap, 0);
    wi.assign(cap, 0);
    lx.assign(cap, 0);
    ux.assign(cap, 0);
    wx.assign(cap, 0);
    // The capacities live in xstore as doubles and must match the lengths of the vectors whenever
    // the kernel is called.
    xstore[sparselu::l_capacity] = xstore[sparselu::u_capacity] = xstore[sparselu::w_capacity] =
        static_cast<double>(cap);
  }
  double& slot(int k) { return xstore[k]; }
  int reallocs = 0;
  // Enlarges the array pairs for which the kernel left a positive request in its extra slot. The
  // new length is 1.5 times capacity plus request: 1 and 99 give 150. resize keeps the stored
  // entries but may move them, so the data() pointers have to be taken afresh for the next call.
  void grow() {
    ++reallocs;
    auto g = [&](int extra, int cap, std::vector<int32_t>& i, std::vector<double>& x) {
      const int64_t e = static_cast<int64_t>(xstore[extra]);
      if (e <= 0) return;
      const int64_t n = static_cast<int64_t>(1.5 * static_cast<int64_t>(xstore[cap] + e));
      i.resize(n);
      x.resize(n);
      xstore[cap] = static_cast<double>(n);
    };
    g(sparselu::l_extra, sparselu::l_capacity, li, lx);
    g(sparselu::u_extra, sparselu::u_capacity, ui, ux);
    g(sparselu::w_extra, sparselu::w_capacity, wi, wx);
  }
  int factorize(const Csc& a) {
    int st = sparselu::sparselu_factorize(istore.data(), xstore.data(), li.data(), lx.data(),
                                          ui.data(), ux.data(), wi.data(), wx.data(),
                                          a.begin.data(), a.end.data(), a.index.data(),
                                          a.value.data(), 0);
    // The last argument is 0 on the first call and the retry number after a grow(), which is how a
    // retry differs from a fresh start.
    for (int k = 1; st == sparselu::lu_reallocate; ++k) {
      grow();
      st = sparselu::sparselu_factorize(istore.data(), xstore.data(), li.data(), lx.data(),
                                        ui.data(), ux.data(), wi.data(), wx.data(),
                                        a.begin.data(), a.end.data(), a.index.data(),
                                        a.value.data(), k);
    }
    return st;
  }
  // x is cleared before the kernel runs, so it must not be the same vector as b.
  int solve(const std::vector<double>& b, std::vector<double>& x, char t) {
    x.assign(m, 0.0);
    return sparselu::sparselu_solve_dense(istore.data(), xstore.data(), li.data(), lx.data(),
                                          ui.data(), ux.data(), wi.data(), wx.data(), b.data(),
                                          x.data(), t);
  }
  // forward with result (dense out), then transposed for column j, update
  int replace(int j, const std::vector<std::pair<int, double>>& col) {
    // The order of the kernel calls is fixed: the solve with the new column, the transposed solve
    // for position j, then the update that builds on both. A step that runs out of room is
    // repeated after grow(). An early return on another status leaves the update undone.
    std::vector<int32_t> idx;
    std::vector<double> val;
    for (auto& e : col) {
      idx.push_back(e.first);
      val.push_back(e.second);
    }
    std::vector<int32_t> ri(m);
    std::vector<double> rx(m, 0.0);
    int32_t nz = 0;
    int st;
    do {
      st = sparselu::sparselu_solve_for_update(
          istore.data(), xstore.data(), li.data(), lx.data(), ui.data(), ux.data(), wi.data(),
          wx.data(), static_cast<int32_t>(idx.size()), idx.data(), val.data(), &nz, ri.data(),
          rx.data(), 'N');
      if (st == sparselu::lu_reallocate) grow();
    } while (st == sparselu::lu_reallocate);
    if (st != sparselu::lu_ok) return st;
    // Entry j of the solved column is the factor by which the exchange changes the determinant, so
    // a value near zero means that the new matrix is close to singular.
    const double pivot = rx[j];
    int32_t jj = j;
    do {
      st = sparselu::sparselu_solve_for_update(istore.data(), xstore.data(), li.data(),
                                               lx.data(), ui.data(), ux.data(), wi.data(),
                                               wx.data(), 0, &jj, nullptr, nullptr, nullptr,
                                               nullptr, 'T');
      if (st == sparselu::lu_reallocate) grow();
    } while (st == sparselu::lu_reallocate);
    if (st != sparselu::lu_ok) return st;
    do {
      st = sparselu::sparselu_update(istore.data(), xstore.data(), li.data(), lx.data(),
                                     ui.data(), ux.data(), wi.data(), wx.data(), pivot);
      if (st == sparselu::lu_reallocate) grow();
    } while (st == sparselu::lu_reallocate);
    return st;
  }
};

}  // namespace lutest
