#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ostream>
#include <random>

#include "lu_testing.h"

using namespace sparselu;
using lutest::Csc;
using lutest::Store;

namespace {

// B1 = B with the dependent columns c(k), k >= rank, replaced by e_{r(k)}
std::vector<double> b1_dense(const Csc& a, const std::vector<int32_t>& rowperm,
                             const std::vector<int32_t>& colperm, int rank) {
  const int m = a.m;
  std::vector<double> d = a.dense();
  for (int k = rank; k < m; ++k) {
    const int c = colperm[k];
    for (int i = 0; i < m; ++i) d[i * m + c] = 0.0;
    d[rowperm[k] * m + c] = 1.0;
  }
  return d;
}

std::vector<double> random_rhs(std::mt19937& rng, int m) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> b(m);
  for (auto& v : b) v = u(rng);
  return b;
}

// |b - op(B) x|_inf / (|B|_inf |x|_inf + |b|_inf)
double backward_error(const Csc& a, const std::vector<double>& x, const std::vector<double>& b,
                      bool trans) {
  const int m = a.m;
  const std::vector<double> d = a.dense();
  double res = 0, nb = 0, nx = 0, na = 0;
  for (int i = 0; i < m; ++i) {
    double s = 0, rs = 0;
    for (int k = 0; k < m; ++k) {
      const double v = trans ? d[k * m + i] : d[i * m + k];
      s += v * x[k];
      rs += std::fabs(v);
    }
    res = std::max(res, std::fabs(b[i] - s));
    nb = std::max(nb, std::fabs(b[i]));
    nx = std::max(nx, std::fabs(x[i]));
    na = std::max(na, rs);
  }
  return res / (na * nx + nb);
}

}  // namespace

TEST(SparseLu, FactorizeSolvesAndFactorsOnRandomMatrices) {
  std::mt19937 rng(17);
  struct Case {
    int m;
    double density;
    int dependent;
  } cases[] = {{1, 1.0, 0},  {2, 0.5, 0},  {5, 0.4, 0},   {30, 0.1, 0},  {30, 0.1, 3},
               {120, 0.03, 0}, {120, 0.05, 5}, {400, 0.01, 0}, {400, 0.01, 8}, {2000, 0.002, 0},
               {2000, 0.002, 10}, {60, 0.5, 0}, {150, 0.6, 0}, {150, 0.6, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m);
    Csc a = lutest::random_matrix(rng, c.m, c.density, c.dependent);
    const int rank_ref = c.m - std::min(c.dependent, c.m / 2);
    if (c.m <= 400) {
      EXPECT_EQ(lutest::dense_rank(a.dense(), c.m), rank_ref);
    }
    Store s(c.m);
    // cancellation in the dependent columns leaves residues of order 1e-15
    s.slot(abs_pivot_tolerance) = 1e-10;
    const int st = s.factorize(a);
    ASSERT_TRUE(st == lu_ok || st == lu_singular) << st;
    const int rank = static_cast<int>(s.slot(sparselu::rank));
    EXPECT_EQ(rank, rank_ref);
    EXPECT_EQ(st == lu_singular, rank < c.m);
    EXPECT_LT(s.slot(residual_check), 1e-12);
    // exported factors: L U = B1 permuted
    const int m = c.m;
    const int lnz = m + static_cast<int>(s.slot(l_nonzeros));
    const int unz = m + static_cast<int>(s.slot(u_nonzeros));
    std::vector<int32_t> rp(m), cp(m), lp(m + 1), li(lnz), up(m + 1), ui(unz);
    std::vector<double> lx(lnz), ux(unz);
    ASSERT_EQ(sparselu_get_factors(s.istore.data(), s.xstore.data(), s.li.data(), s.lx.data(),
                                   s.ui.data(), s.ux.data(), s.wi.data(), s.wx.data(), rp.data(),
                                   cp.data(), lp.data(), li.data(), lx.data(), up.data(),
                                   ui.data(), ux.data()),
              lu_ok);
    if (m <= 400) {  // L U against B1
      std::vector<double> L(m * m, 0.0), U(m * m, 0.0);
      for (int k = 0; k < m; ++k) {
        EXPECT_EQ(li[lp[k]], k);
        EXPECT_EQ(ui[up[k + 1] - 1], k);
        for (int p = lp[k]; p < lp[k + 1]; ++p) {
          EXPECT_GE(li[p], k);
          L[li[p] * m + k] = lx[p];
        }
        for (int p = up[k]; p < up[k + 1]; ++p) {
          EXPECT_LE(ui[p], k);
          U[ui[p] * m + k] = ux[p];
        }
      }
      const std::vector<double> b1 = b1_dense(a, rp, cp, rank);
      double err = 0;
      for (int i = 0; i < m; ++i)
        for (int k = 0; k < m; ++k) {
          double sum = 0;
          for (int p = 0; p < m; ++p) sum += L[i * m + p] * U[p * m + k];
          err = std::max(err, std::fabs(sum - b1[rp[i] * m + cp[k]]));
        }
      EXPECT_LT(err, 1e-10);
    }
    // dense solves with B1 in both directions
    const std::vector<double> b1 = b1_dense(a, rp, cp, rank);
    if (m <= 400) {
      for (char t : {'N', 'T', 't'}) {
        std::vector<double> b = random_rhs(rng, m), x;
        ASSERT_EQ(s.solve(b, x, t), lu_ok);
        EXPECT_LT(lutest::rel_error(x, lutest::dense_solve(b1, m, b, t != 'N')), 1e-9);
      }
    }
  }
}

TEST(SparseLu, UpdatesMatchDenseSolvesOfCurrentMatrix) {
  std::mt19937 rng(5);
  for (int m : {3, 20, 80}) {
    SCOPED_TRACE(m);
    Csc a = lutest::random_matrix(rng, m, 0.1, 0);
    Store s(m);
    ASSERT_EQ(s.factorize(a), lu_ok);
    int done = 0;
    for (int k = 0; k < m; ++k) {
      const int j = static_cast<int>(rng() % m);
      auto col = lutest::replacement_column(rng, a, j);
      Csc b = a;
      b.set_column(j, col);
      if (lutest::dense_rank(b.dense(), m) < m) continue;
      const int st = s.replace(j, col);
      if (st == lu_update_limit) break;
      ASSERT_EQ(st, lu_ok);
      a = b;
      ++done;
      for (char t : {'N', 'T'}) {
        std::vector<double> r = random_rhs(rng, m), x;
        ASSERT_EQ(s.solve(r, x, t), lu_ok);
        EXPECT_LT(backward_error(a, x, r, t == 'T'), 1e-12);
        EXPECT_LT(lutest::rel_error(x, lutest::dense_solve(a.dense(), m, r, t == 'T')), 1e-9);
      }
    }
    EXPECT_GT(done, 0);
    EXPECT_EQ(s.slot(updates_since_factorize), done);
  }
}

TEST(SparseLu, UpdateLimitAfterMRowEtas) {
  // a dense upper triangle keeps every replacement a Forrest-Tomlin step
  const int m = 6;
  Csc a;
  a.m = m;
  for (int j = 0; j < m; ++j) {
    a.begin.push_back(static_cast<int32_t>(a.index.size()));
    for (int i = 0; i <= j; ++i) {
      a.index.push_back(i);
      a.value.push_back(i == j ? 2.0 : 0.5);
    }
    a.end.push_back(static_cast<int32_t>(a.index.size()));
  }
  Store s(m);
  ASSERT_EQ(s.factorize(a), lu_ok);
  int st = lu_ok, n = 0;
  for (; n < 10 * m && st == lu_ok; ++n) {
    std::vector<std::pair<int, double>> col;
    for (int i = 0; i < m; ++i) col.push_back({i, 1.0 / (1 + i + n % m) + (i == n % m ? 3 : 0)});
    st = s.replace(n % m, col);
  }
  EXPECT_EQ(st, lu_update_limit);
  EXPECT_EQ(s.slot(row_eta_count), m);
}

TEST(SparseLu, SingularUpdateKeepsOldFactors) {
  std::mt19937 rng(3);
  const int m = 10;
  Csc a = lutest::random_matrix(rng, m, 0.2, 0);
  Store s(m);
  ASSERT_EQ(s.factorize(a), lu_ok);
  // the new column equals column 1: B becomes singular
  std::vector<std::pair<int, double>> col;
  for (int p = a.begin[1]; p < a.end[1]; ++p) col.push_back({a.index[p], a.value[p]});
  EXPECT_EQ(s.replace(0, col), lu_singular_update);
  std::vector<double> b = random_rhs(rng, m), x;
  ASSERT_EQ(s.solve(b, x, 'N'), lu_ok);
  EXPECT_LT(lutest::rel_error(x, lutest::dense_solve(a.dense(), m, b, false)), 1e-9);
}

TEST(SparseLu, GrowthFromOneEntryGivesSameFactors) {
  std::mt19937 rng(11);
  const int m = 200;
  Csc a = lutest::random_matrix(rng, m, 0.03, 2);
  Store small(m, 1), big(m, 200000);
  const int s1 = small.factorize(a), s2 = big.factorize(a);
  EXPECT_EQ(s1, s2);
  EXPECT_GT(small.reallocs, 0);
  EXPECT_EQ(big.reallocs, 0);
  for (int k : {rank, l_nonzeros, u_nonzeros})
    EXPECT_EQ(small.slot(k), big.slot(k)) << k;
  std::vector<double> b = random_rhs(rng, m), x1, x2;
  small.solve(b, x1, 'N');
  big.solve(b, x2, 'N');
  EXPECT_EQ(x1, x2);
}

TEST(SparseLu, FirstRequestNamesShortfall) {
  Csc a;
  a.m = 3;
  a.begin = {0, 2, 4};
  a.end = {2, 4, 6};
  a.index = {0, 1, 1, 2, 0, 2};
  a.value = {2, 1, 3, 1, 1, 4};
  Store s(3, 1);
  const int st = sparselu_factorize(s.istore.data(), s.xstore.data(), s.li.data(), s.lx.data(),
                                    s.ui.data(), s.ux.data(), s.wi.data(), s.wx.data(),
                                    a.begin.data(), a.end.data(), a.index.data(), a.value.data(), 0);
  EXPECT_EQ(st, lu_reallocate);
  for (int k : {l_extra, u_extra, w_extra}) EXPECT_EQ(s.slot(k), 5);
}

TEST(SparseLu, IdentityIsAllSingletons) {
  const int m = 50;
  Csc a;
  a.m = m;
  for (int j = 0; j < m; ++j) {
    a.begin.push_back(j);
    a.end.push_back(j + 1);
    a.index.push_back(j);
    a.value.push_back(1.0);
  }
  Store s(m);
  ASSERT_EQ(s.factorize(a), lu_ok);
  EXPECT_EQ(s.slot(rank), m);
  EXPECT_EQ(s.slot(bump_dimension), 0);
  EXPECT_EQ(s.slot(pivot_search_total), 0);
  EXPECT_EQ(s.slot(l_norm), 1);
  EXPECT_EQ(s.slot(l_inverse_norm), 1);
}

// With rows searched too, the column search stops at the first entry whose
// cost is at most (n-1)^2: the column it stands in is not counted as searched.
TEST(SparseLu, RowSearchStopsAtTheCheapEntry) {
  Csc a;  // [[2, 1], [1, 3]]: no singletons, one Markowitz search per pivot
  a.m = 2;
  a.begin = {0, 2};
  a.end = {2, 4};
  a.index = {0, 1, 0, 1};
  a.value = {2.0, 1.0, 1.0, 3.0};
  for (const double rs : {1.0, 0.0}) {
    SCOPED_TRACE(rs);
    Store s(2);
    s.slot(row_search) = rs;
    ASSERT_EQ(s.factorize(a), lu_ok);
    EXPECT_EQ(s.slot(rank), 2);
    EXPECT_EQ(s.slot(pivot_search_total), rs != 0.0 ? 0 : 3);
  }
}

TEST(SparseLu, MisuseStatusTable) {
  const int m = 4;
  Csc a = [] {
    std::mt19937 rng(1);
    return lutest::random_matrix(rng, 4, 0.5, 0);
  }();
  Store s(m);
  int32_t j = 0;
  std::vector<double> b(m, 1.0), x(m);
  int32_t idx[2] = {0, 0};
  double val[2] = {1, 1};
  auto call_dense = [&] {
    return sparselu_solve_dense(s.istore.data(), s.xstore.data(), s.li.data(), s.lx.data(),
                                s.ui.data(), s.ux.data(), s.wi.data(), s.wx.data(), b.data(),
                                x.data(), 'N');
  };
  auto call_update = [&] {
    return sparselu_update(s.istore.data(), s.xstore.data(), s.li.data(), s.lx.data(),
                           s.ui.data(), s.ux.data(), s.wi.data(), s.wx.data(), 1.0);
  };
  // no factorisation
  EXPECT_EQ(call_dense(), lu_bad_call);
  EXPECT_EQ(s.slot(status), lu_bad_call);
  EXPECT_EQ(call_update(), lu_bad_call);
  EXPECT_EQ(sparselu_get_factors(s.istore.data(), s.xstore.data(), s.li.data(), s.lx.data(),
                                 s.ui.data(), s.ux.data(), s.wi.data(), s.wx.data(), nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            lu_bad_call);
  // bad store: nothing written
  s.xstore[status] = 77;
  s.istore[0] = 1;
  EXPECT_EQ(call_dense(), lu_bad_store);
  EXPECT_EQ(s.xstore[status], 77);
  s.istore[0] = store_signature_value;
  EXPECT_EQ(sparselu_solve_dense(nullptr, s.xstore.data(), s.li.data(), s.lx.data(), s.ui.data(),
                                 s.ux.data(), s.wi.data(), s.wx.data(), b.data(), x.data(), 'N'),
            lu_bad_store);
  // resume with an unknown phase
  EXPECT_EQ(sparselu_factorize(s.istore.data(), s.xstore.data(), s.li.data(), s.lx.data(),
                               s.ui.data(), s.ux.data(), s.wi.data(), s.wx.data(), a.begin.data(),
                               a.end.data(), a.index.data(), a.value.data(), 1),
            lu_bad_call);
  // null arguments
  EXPECT_EQ(sparselu_factorize(s.istore.data(), s.xstore.data(), nullptr, s.lx.data(),
                               s.ui.data(), s.ux.data(), s.wi.data(), s.wx.data(), a.begin.data(),
                               a.end.data(), a.index.data(), a.value.data(), 0),
            lu_null_argument);
  // bad matrices: index m, repeated index, end before start
  {
    Csc bad = a;
    bad.index[0] = m;
    EXPECT_EQ(s.factorize(bad), lu_bad_argument);
    bad = a;
    Csc rep;
    rep.m = m;
    rep.begin = {0, 2, 3, 4};
    rep.end = {2, 3, 4, 5};
    rep.index = {1, 1, 0, 2, 3};
    rep.value = {1, 2, 1, 1, 1};
    EXPECT_EQ(s.factorize(rep), lu_bad_argument);
    bad.end[2] = bad.begin[2] - 1;
    EXPECT_EQ(s.factorize(bad), lu_bad_argument);
  }
  ASSERT_EQ(s.factorize(a), lu_ok);
  EXPECT_EQ(call_dense(), lu_ok);
  // update without the solves
  EXPECT_EQ(call_update(), lu_bad_call);
  // bad arguments of the update solves
  int32_t nz;
  std::vector<int32_t> ri(m);
  std::vector<double> rx(m, 0.0);
  EXPECT_EQ(sparselu_solve_for_update(s.istore.data(), s.xstore.data(), s.li.data(), s.lx.data(),
                                      s.ui.data(), s.ux.data(), s.wi.data(), s.wx.data(), m + 1,
                                      idx, val, &nz, ri.data(), rx.data(), 'N'),
            lu_bad_argument);
  idx[0] = -1;
  EXPECT_EQ(sparselu_solve_for_update(s.istore.data(), s.xstore.data(), s.li.data(), s.lx.data(),
                                      s.ui.data(), s.ux.data(), s.wi.data(), s.wx.data(), 1, idx,
                                      val, &nz, ri.data(), rx.data(), 'N'),
            lu_bad_argument);
  j = m;
  EXPECT_EQ(sparselu_solve_for_update(s.istore.data(), s.xstore.data(), s.li.data(), s.lx.data(),
                                      s.ui.data(), s.ux.data(), s.wi.data(), s.wx.data(), 0, &j,
                                      nullptr, nullptr, nullptr, nullptr, 'T'),
            lu_bad_argument);
  EXPECT_EQ(sparselu_solve_for_update(s.istore.data(), s.xstore.data(), s.li.data(), s.lx.data(),
                                      s.ui.data(), s.ux.data(), s.wi.data(), s.wx.data(), 1,
                                      nullptr, val, &nz, ri.data(), rx.data(), 'N'),
            lu_null_argument);
  // the store is still usable
  EXPECT_EQ(call_dense(), lu_ok);
  // object routines
  sparselu_object obj;
  EXPECT_EQ(sparselu_obj_initialize(nullptr, 3), lu_null_argument);
  EXPECT_EQ(sparselu_obj_initialize(&obj, -1), lu_bad_argument);
  EXPECT_EQ(sparselu_obj_initialize(&obj, 0), lu_ok);
  EXPECT_EQ(obj.istore, nullptr);
  EXPECT_LT(sparselu_obj_factorize(&obj, a.begin.data(), a.end.data(), a.index.data(),
                                   a.value.data()),
            0);
  ASSERT_EQ(sparselu_obj_initialize(&obj, m), lu_ok);
  EXPECT_EQ(sparselu_obj_factorize(&obj, a.begin.data(), a.end.data(), a.index.data(),
                                   a.value.data()),
            lu_ok);
  sparselu_obj_release(&obj);
  EXPECT_EQ(obj.nzlhs, -1);
  sparselu_obj_release(nullptr);
}

TEST(SparseLu, ParameterEdges) {
  std::mt19937 rng(2);
  Csc a = lutest::random_matrix(rng, 40, 0.1, 0);
  for (double rel : {5.0, 0.1}) {
    for (double rs : {double(NAN), 0.0}) {
      for (double so : {-1.0, 1.0}) {
        Store s(40);
        s.slot(rel_pivot_tolerance) = rel;
        s.slot(row_search) = rs;
        s.slot(singleton_order) = so;
        ASSERT_EQ(s.factorize(a), lu_ok);
        std::vector<double> b = random_rhs(rng, 40), x;
        s.solve(b, x, 'N');
        EXPECT_LT(lutest::rel_error(x, lutest::dense_solve(a.dense(), 40, b, false)), 1e-9);
      }
    }
  }
  // a mark stamp near the limit restarts
  Store s(40);
  ASSERT_EQ(s.factorize(a), lu_ok);
  s.slot(mark_stamp) = 2147483644.0;
  auto col = lutest::random_column(rng, 40, 0.1);
  col.push_back({0, 9.0});
  std::sort(col.begin(), col.end());
  col.erase(std::unique(col.begin(), col.end(),
                        [](auto& x, auto& y) { return x.first == y.first; }),
            col.end());
  ASSERT_EQ(s.replace(3, col), lu_ok);
  EXPECT_LT(s.slot(mark_stamp), 10);
}

TEST(SparseLu, ZeroColumnIsDependentAndEmptyMatrix) {
  Csc a;
  a.m = 3;
  a.begin = {0, 2, 2};
  a.end = {2, 2, 3};
  a.index = {0, 1, 2};
  a.value = {1.0, 2.0, 3.0};
  Store s(3);
  EXPECT_EQ(s.factorize(a), lu_singular);
  EXPECT_EQ(s.slot(rank), 2);
  std::vector<int32_t> rp(3), cp(3);
  sparselu_get_factors(s.istore.data(), s.xstore.data(), s.li.data(), s.lx.data(), s.ui.data(),
                       s.ux.data(), s.wi.data(), s.wx.data(), rp.data(), cp.data(), nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(cp[2], 1);
  EXPECT_EQ(rp[2], 1);
  // NaN entries never count as stable
  a.value[0] = NAN;
  a.begin = {0, 1, 2};
  a.end = {1, 2, 3};
  a.index = {0, 1, 2};
  s.factorize(a);
  EXPECT_FALSE(s.slot(residual_check) <= 1e-12);
}

// A 3 x 3 block without singletons, so every pivot comes from the Markowitz
// search. With search_limit 1 and no row search each search ends at the first
// column it counts; with an absolute pivot tolerance that no entry can meet
// (NaN) the search finds no acceptable pivot at all, and every active column
// is declared dependent instead of the factorisation failing.
TEST(SparseLu, MarkowitzSearchLimitAndNoAcceptablePivot) {
  Csc a;
  a.m = 3;
  a.begin = {0, 3, 6};
  a.end = {3, 6, 9};
  a.index = {0, 1, 2, 0, 1, 2, 0, 1, 2};
  a.value = {4.0, 1.0, 2.0, 1.0, 5.0, 1.0, 2.0, 1.0, 6.0};
  {
    Store s(3);
    s.slot(search_limit) = 1;
    s.slot(row_search) = 0;
    ASSERT_EQ(s.factorize(a), lu_ok);
    EXPECT_EQ(s.slot(rank), 3);
    // three searches of one column each
    EXPECT_EQ(s.slot(pivot_search_total), 3);
    std::vector<double> b = {1.0, 2.0, 3.0}, x;
    s.solve(b, x, 'N');
    EXPECT_LT(lutest::rel_error(x, lutest::dense_solve(a.dense(), 3, b, false)), 1e-12);
  }
  {
    Store s(3);
    s.slot(abs_pivot_tolerance) = NAN;
    EXPECT_EQ(s.factorize(a), lu_singular);
    EXPECT_EQ(s.slot(rank), 0);
    EXPECT_EQ(s.slot(dependent_columns), 3);
  }
}

namespace {

// |op(B) x - b|_inf / (|B|_inf |x|_inf + |b|_inf), B by columns, b dense
double sparse_residual(const Csc& a, const std::vector<double>& x, const std::vector<double>& b,
                       bool trans) {
  const int m = a.m;
  std::vector<double> r(b);
  std::vector<double> rowsum(m, 0.0);
  double na = 0, nx = 0, nb = 0;
  for (int j = 0; j < m; ++j) {
    double colsum = 0;
    for (int p = a.begin[j]; p < a.end[j]; ++p) {
      const int i = a.index[p];
      if (trans)
        r[j] -= a.value[p] * x[i];
      else
        r[i] -= a.value[p] * x[j];
      colsum += std::fabs(a.value[p]);
      rowsum[i] += std::fabs(a.value[p]);
    }
    if (trans) na = std::max(na, colsum);
  }
  if (!trans)
    for (double v : rowsum) na = std::max(na, v);
  double res = 0;
  for (int i = 0; i < m; ++i) {
    res = std::max(res, std::fabs(r[i]));
    nx = std::max(nx, std::fabs(x[i]));
    nb = std::max(nb, std::fabs(b[i]));
  }
  return res / (na * nx + nb);
}

// One sparse result of sparselu_solve_for_update: the listed indices are
// distinct and hold every nonzero of the dense vector.
void expect_consistent_pattern(const std::vector<int32_t>& idx, int32_t nz,
                               const std::vector<double>& val) {
  const int m = static_cast<int>(val.size());
  ASSERT_GE(nz, 0);
  ASSERT_LE(nz, m);
  std::vector<char> listed(m, 0);
  for (int t = 0; t < nz; ++t) {
    ASSERT_GE(idx[t], 0);
    ASSERT_LT(idx[t], m);
    EXPECT_FALSE(listed[idx[t]]) << "index listed twice";
    listed[idx[t]] = 1;
  }
  for (int i = 0; i < m; ++i)
    if (!listed[i]) {
      EXPECT_EQ(val[i], 0.0) << "value outside the pattern at " << i;
    }
}

struct UpdateSolves {
  std::vector<double> x, y;  // B x = column, B' y = e_j
  int32_t nx = 0, ny = 0;
  int st = lu_ok;
};

// both solves for an update with their results, then the update
UpdateSolves solve_and_update(Store& s, int j, const std::vector<std::pair<int, double>>& col) {
  const int m = s.m;
  UpdateSolves out;
  std::vector<int32_t> idx, ix(m), iy(m);
  std::vector<double> val;
  for (auto& e : col) {
    idx.push_back(e.first);
    val.push_back(e.second);
  }
  out.x.assign(m, 0.0);
  out.y.assign(m, 0.0);
  int st;
  do {
    std::fill(out.x.begin(), out.x.end(), 0.0);
    st = sparselu_solve_for_update(s.istore.data(), s.xstore.data(), s.li.data(), s.lx.data(),
                                   s.ui.data(), s.ux.data(), s.wi.data(), s.wx.data(),
                                   static_cast<int32_t>(idx.size()), idx.data(), val.data(),
                                   &out.nx, ix.data(), out.x.data(), 'N');
    if (st == lu_reallocate) s.grow();
  } while (st == lu_reallocate);
  if ((out.st = st) != lu_ok) return out;
  expect_consistent_pattern(ix, out.nx, out.x);
  int32_t jj = j;
  do {
    std::fill(out.y.begin(), out.y.end(), 0.0);
    st = sparselu_solve_for_update(s.istore.data(), s.xstore.data(), s.li.data(), s.lx.data(),
                                   s.ui.data(), s.ux.data(), s.wi.data(), s.wx.data(), 0, &jj,
                                   nullptr, &out.ny, iy.data(), out.y.data(), 'T');
    if (st == lu_reallocate) s.grow();
  } while (st == lu_reallocate);
  if ((out.st = st) != lu_ok) return out;
  expect_consistent_pattern(iy, out.ny, out.y);
  do {
    st = sparselu_update(s.istore.data(), s.xstore.data(), s.li.data(), s.lx.data(), s.ui.data(),
                         s.ux.data(), s.wi.data(), s.wx.data(), out.x[j]);
    if (st == lu_reallocate) s.grow();
  } while (st == lu_reallocate);
  out.st = st;
  return out;
}

}  // namespace

// The sparse results of the solves for an update, with the triangular
// solves run densely (ratio 0) and along the computed pattern (ratio 1),
// against residuals of the current matrix over a sequence of updates.
TEST(SparseLu, SolvesForUpdateDenseAndSparseAgreeWithResiduals) {
  struct Case {
    int m;
    double density;
    unsigned seed;
  } cases[] = {{4, 0.5, 1}, {25, 0.12, 2}, {90, 0.04, 3}, {300, 0.012, 4}, {300, 0.03, 5},
               {1200, 0.003, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m);
    std::mt19937 rng(c.seed);
    Csc a = lutest::random_matrix(rng, c.m, c.density, 0);
    const int m = c.m;
    Store dense(m), sparse(m);
    dense.slot(sparse_limit_ratio) = 0.0;
    sparse.slot(sparse_limit_ratio) = 1.0;
    ASSERT_EQ(dense.factorize(a), lu_ok);
    ASSERT_EQ(sparse.factorize(a), lu_ok);
    int done = 0;
    for (int k = 0; k < m && k < 150; ++k) {
      const int j = static_cast<int>(rng() % m);
      auto col = lutest::replacement_column(rng, a, j);
      UpdateSolves d = solve_and_update(dense, j, col);
      UpdateSolves s = solve_and_update(sparse, j, col);
      ASSERT_EQ(d.st, s.st);
      if (s.st == lu_update_limit) break;
      std::vector<double> colv(m, 0.0), ej(m, 0.0);
      for (auto& e : col) colv[e.first] = e.second;
      ej[j] = 1.0;
      // the solves use B before the replacement
      EXPECT_LT(sparse_residual(a, s.x, colv, false), 1e-10);
      EXPECT_LT(sparse_residual(a, s.y, ej, true), 1e-10);
      EXPECT_LT(lutest::rel_error(s.x, d.x), 1e-10);
      EXPECT_LT(lutest::rel_error(s.y, d.y), 1e-10);
      if (s.st == lu_singular_update) continue;
      ASSERT_EQ(s.st, lu_ok);
      a.set_column(j, col);
      ++done;
    }
    EXPECT_GT(done, std::min(m / 4, 100));
    // the updated factors still solve with the current matrix
    std::vector<double> b = random_rhs(rng, m), x;
    for (char t : {'N', 'T'}) {
      ASSERT_EQ(sparse.solve(b, x, t), lu_ok);
      EXPECT_LT(sparse_residual(a, x, b, t == 'T'), 1e-9);
    }
  }
}

// A solve for an update with a one-entry right-hand side on a large sparse
// matrix touches only what it reaches: a hundred of them cost less than a
// few dense solves. (Dense sweeps over the dimension would cost far more.)
TEST(SparseLu, SolvesForUpdateFollowThePattern) {
  const int m = 200000;
  // tridiagonal blocks of three, diagonally dominant: short L and U chains
  Csc a;
  a.m = m;
  for (int j = 0; j < m; ++j) {
    a.begin.push_back(static_cast<int32_t>(a.index.size()));
    const int b0 = j - j % 3;
    for (int i = std::max(b0, j - 1); i <= std::min({b0 + 2, j + 1, m - 1}); ++i) {
      a.index.push_back(i);
      a.value.push_back(i == j ? 4.0 : 1.0);
    }
    a.end.push_back(static_cast<int32_t>(a.index.size()));
  }
  Store s(m);
  ASSERT_EQ(s.factorize(a), lu_ok);
  std::vector<double> b(m, 1.0), x;
  auto now = [] { return std::chrono::steady_clock::now(); };
  const auto t0 = now();
  for (int k = 0; k < 4; ++k) ASSERT_EQ(s.solve(b, x, 'N'), lu_ok);
  const double dense_time = std::chrono::duration<double>(now() - t0).count();
  std::vector<int32_t> ri(m);
  std::vector<double> rx(m, 0.0);
  const auto t1 = now();
  for (int k = 0; k < 100; ++k) {
    int32_t i = (k * 7919) % m, nz = 0;
    const double v = 1.0;
    ASSERT_EQ(sparselu_solve_for_update(s.istore.data(), s.xstore.data(), s.li.data(),
                                        s.lx.data(), s.ui.data(), s.ux.data(), s.wi.data(),
                                        s.wx.data(), 1, &i, &v, &nz, ri.data(), rx.data(), 'N'),
              lu_ok);
    ASSERT_LE(nz, 3);
    for (int t = 0; t < nz; ++t) rx[ri[t]] = 0.0;
    ASSERT_EQ(sparselu_solve_for_update(s.istore.data(), s.xstore.data(), s.li.data(),
                                        s.lx.data(), s.ui.data(), s.ux.data(), s.wi.data(),
                                        s.wx.data(), 0, &i, nullptr, &nz, ri.data(), rx.data(),
                                        'T'),
              lu_ok);
    ASSERT_LE(nz, 3);
    for (int t = 0; t < nz; ++t) rx[ri[t]] = 0.0;
  }
  const double sparse_time = std::chrono::duration<double>(now() - t1).count();
  EXPECT_LT(sparse_time, dense_time) << "sparse " << sparse_time << " dense " << dense_time;
}

// Dense m x m matrices whose first pivot (0, 0) cancels entry (r, 1) to
// exactly 0; row r is number r among the other rows of the pivot column, so
// r = 64 is the last bit of a short column's drop mask. With 64 other rows
// in the pivot column the cancelled entry is dropped; with 65 it stays
// stored (as a tiny nonzero would), which the later pivots' counts show in
// elimination_work. Both factorisations solve.
TEST(SparseLu, ExactCancellationKeptOnlyByLongPivotColumns) {
  struct Case {
    int m, row;
    bool kept;
  } cases[] = {{65, 1, false}, {65, 33, false}, {65, 64, false}, {66, 1, true}, {66, 65, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.m << " row " << c.row);
    double work[2];
    for (int variant = 0; variant < 2; ++variant) {
      std::mt19937 rng(7);
      std::uniform_real_distribution<double> u(1.0, 2.0);
      Csc a;
      a.m = c.m;
      for (int j = 0; j < c.m; ++j) {
        a.begin.push_back(static_cast<int32_t>(a.index.size()));
        for (int i = 0; i < c.m; ++i) {
          double v = u(rng);
          if (i == 0 && j == 0) v = 4.0;
          if (i == c.row && j == 0) v = 4.0;
          if ((i == 0 || i == c.row) && j == 1) v = 1.5;
          // variant 1: the cancellation leaves 2^-30 instead of 0
          if (i == c.row && j == 1 && variant == 1) v = 1.5 + std::ldexp(1.0, -30);
          a.index.push_back(i);
          a.value.push_back(v);
        }
        a.end.push_back(static_cast<int32_t>(a.index.size()));
      }
      Store s(c.m);
      ASSERT_EQ(s.factorize(a), lu_ok);
      work[variant] = s.slot(elimination_work);
      std::vector<double> b = random_rhs(rng, c.m), x;
      ASSERT_EQ(s.solve(b, x, 'N'), lu_ok);
      EXPECT_LT(backward_error(a, x, b, false), 1e-13);
    }
    if (c.kept)
      EXPECT_EQ(work[0], work[1]);
    else
      EXPECT_LT(work[0], work[1]);
  }
}

namespace {

// Kind of the last update, read from the counters: an in-place
// replacement, a Forrest-Tomlin step (row eta) or a cyclic permutation
// (neither counter moves).
enum class Path { kInPlace, kRowEta, kCycle };
std::ostream& operator<<(std::ostream& out, Path p) {
  return out << (p == Path::kInPlace ? "in place" : p == Path::kRowEta ? "row eta" : "cycle");
}

struct Counters {
  double etas, perms, total;
  explicit Counters(Store& s)
      : etas(s.slot(row_eta_updates_total)),
        perms(s.slot(permutation_updates_total)),
        total(s.slot(updates_total)) {}
};

Path path_taken(Store& s, const Counters& before) {
  EXPECT_EQ(s.slot(updates_total), before.total + 1);
  const double de = s.slot(row_eta_updates_total) - before.etas;
  const double dp = s.slot(permutation_updates_total) - before.perms;
  EXPECT_LE(de + dp, 1.0);
  return de > 0 ? Path::kRowEta : dp > 0 ? Path::kInPlace : Path::kCycle;
}

Csc columns(int m, const std::vector<std::vector<std::pair<int, double>>>& cols) {
  Csc a;
  a.m = m;
  for (auto& col : cols) {
    a.begin.push_back(static_cast<int32_t>(a.index.size()));
    for (auto& e : col) {
      a.index.push_back(e.first);
      a.value.push_back(e.second);
    }
    a.end.push_back(static_cast<int32_t>(a.index.size()));
  }
  return a;
}

void expect_solves(Store& s, const Csc& a, std::mt19937& rng, double tol) {
  for (char t : {'N', 'T'}) {
    std::vector<double> b = random_rhs(rng, a.m), x;
    ASSERT_EQ(s.solve(b, x, t), lu_ok);
    EXPECT_LT(backward_error(a, x, b, t == 'T'), tol) << t;
  }
}

}  // namespace

// Small replacements whose structure decides the method: a spike without
// its diagonal row moves the pivots along the cycle j -> 1 -> j when that
// keeps U triangular, takes a row eta when a spike entry lies in a row
// that would have to follow j, and is refused when the new diagonal is
// (nearly) zero; a column replaced by itself stays in place.
TEST(SparseLu, UpdateMethodFollowsTheStructure) {
  using Col = std::vector<std::pair<int, double>>;
  const Col e0 = {{0, 1.0}}, e2 = {{2, 1.0}};
  struct Case {
    const char* name;
    std::vector<Col> cols;
    Col replacement;
    int status;
    Path path;
  } cases[] = {
      {"cycle", {e0, {{0, 0.5}, {1, 1.0}}, e2}, {{1, 1.0}}, lu_ok, Path::kCycle},
      {"cycle of three", {e0, {{0, 0.5}, {1, 1.0}}, {{1, 0.5}, {2, 1.0}}}, {{2, 2.0}}, lu_ok,
       Path::kCycle},
      {"cycle with small pivot", {e0, {{0, 1e-13}, {1, 1.0}}, e2}, {{1, 1.0}}, lu_ok,
       Path::kCycle},
      {"refused cycle", {e0, {{0, 0.5}, {1, 1.0}}, {{0, 0.5}, {1, 0.5}, {2, 1.0}}},
       {{1, 1.0}, {2, 1.0}}, lu_ok, Path::kRowEta},
      {"diagonal kept", {e0, {{0, 0.5}, {1, 1.0}}, e2}, {{0, 3.0}, {2, 1.0}}, lu_ok,
       Path::kInPlace},
      {"same column", {{{0, 2.0}, {2, 1.0}}, {{0, 0.5}, {1, 1.0}}, e2}, {{0, 2.0}, {2, 1.0}},
       lu_ok, Path::kInPlace},
      {"no cycle", {e0, {{1, 1.0}}, e2}, {{1, 1.0}}, lu_singular_update, Path::kCycle},
      {"tiny diagonal", {e0, {{0, 1e-15}, {1, 1.0}}, e2}, {{1, 1.0}}, lu_singular_update,
       Path::kCycle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(11);
    Csc a = columns(3, c.cols);
    Store s(3);
    ASSERT_EQ(s.factorize(a), lu_ok);
    const Counters before(s);
    ASSERT_EQ(s.replace(0, c.replacement), c.status);
    if (c.status == lu_ok) {
      EXPECT_EQ(path_taken(s, before), c.path);
      a.set_column(0, c.replacement);
      EXPECT_EQ(s.slot(row_eta_count), c.path == Path::kRowEta ? 1 : 0);
      // the new diagonal agrees with the pivot of the exchange
      EXPECT_LT(s.slot(pivot_error), 1e-14);
    } else {
      EXPECT_EQ(s.slot(updates_total), before.total);
    }
    // the factors solve with the matrix they now stand for
    expect_solves(s, a, rng, 1e-15);
    EXPECT_LE(s.slot(smallest_pivot), s.slot(largest_pivot));
  }
}

// Sequences of basis exchanges on random sparse matrices built like LP
// bases (unit slack columns and short structural ones): many spikes miss
// their diagonal row and go the cyclic way; the factors keep solving with
// the current matrix in both directions, and only the Forrest-Tomlin steps
// add row etas.
TEST(SparseLu, CyclicUpdatesKeepSolvingTheCurrentMatrix) {
  struct Case {
    int m;
    double slack_share;
    int entries;  // off-diagonal entries of a structural column, at most
    unsigned seed;
  } cases[] = {{8, 0.3, 2, 7},    {20, 0.5, 1, 8},    {40, 0.5, 2, 2},  {40, 0.7, 1, 9},
               {150, 0.3, 3, 3},  {150, 0.7, 2, 10},  {400, 0.6, 3, 4}, {1000, 0.7, 2, 12}};
  int all_done = 0, all_cycles = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m);
    std::mt19937 rng(c.seed);
    std::uniform_real_distribution<double> coin(0.0, 1.0), mag(0.5, 1.5);
    const int m = c.m;
    auto value = [&] { return coin(rng) < 0.5 ? -mag(rng) : mag(rng); };
    // a unit column, or a structural one with up to `entries` others
    auto column = [&](int diag) {
      std::vector<std::pair<int, double>> col = {{diag, coin(rng) < c.slack_share ? 1.0 : 4.0}};
      if (col[0].second == 1.0) return col;
      const int n = 1 + static_cast<int>(rng() % c.entries);
      for (int t = 0; t < n; ++t) col.push_back({static_cast<int>(rng() % m), value()});
      std::sort(col.begin(), col.end());
      col.erase(std::unique(col.begin(), col.end(),
                            [](auto& x, auto& y) { return x.first == y.first; }),
                col.end());
      return col;
    };
    std::vector<int> perm(m);
    for (int i = 0; i < m; ++i) perm[i] = i;
    std::shuffle(perm.begin(), perm.end(), rng);
    std::vector<std::vector<std::pair<int, double>>> cols;
    for (int j = 0; j < m; ++j) cols.push_back(column(perm[j]));
    Csc a = columns(m, cols);
    Store s(m);
    ASSERT_EQ(s.factorize(a), lu_ok);
    int done = 0, cycles = 0, etas = 0;
    std::vector<double> colv, x;
    for (int k = 0; k < 4 * m && done < 2 * m; ++k) {
      const auto col = column(static_cast<int>(rng() % m));
      // it replaces a column where B^-1 col is not small, as a basis
      // exchange would, so the matrix stays well conditioned
      colv.assign(m, 0.0);
      for (auto& e : col) colv[e.first] = e.second;
      ASSERT_EQ(s.solve(colv, x, 'N'), lu_ok);
      double big = 0;
      for (double v : x) big = std::max(big, std::fabs(v));
      std::vector<int> cand;
      for (int i = 0; i < m; ++i)
        if (std::fabs(x[i]) >= std::max(0.25 * big, 0.25)) cand.push_back(i);
      if (cand.empty()) continue;
      const int j = cand[rng() % cand.size()];
      const Counters before(s);
      const int st = s.replace(j, col);
      if (st == lu_update_limit) {
        ASSERT_EQ(s.factorize(a), lu_ok);
        continue;
      }
      ASSERT_EQ(st, lu_ok);
      a.set_column(j, col);
      ++done;
      const Path p = path_taken(s, before);
      cycles += p == Path::kCycle;
      etas += p == Path::kRowEta;
      if (m <= 40 || done % 10 == 0) expect_solves(s, a, rng, 1e-10);
    }
    EXPECT_GT(done, m / 2);
    EXPECT_GT(cycles, 0);
    all_done += done;
    all_cycles += cycles;
    EXPECT_EQ(s.slot(row_eta_updates_total), etas);
    expect_solves(s, a, rng, 1e-10);
  }
  EXPECT_GT(all_cycles, all_done / 10) << "cyclic updates " << all_cycles << " of " << all_done;
}
