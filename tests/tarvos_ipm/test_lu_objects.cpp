/*
 * Puts the two LuUpdate implementations, SparseLu and ForrestTomlin on top of a SparseLuKernel,
 * through the same tests against dense reference solves. The calls follow one basis change:
 * Factorize, a forward solve with the incoming column, a transposed solve for the position to
 * replace, then Update with the pivot, after which SolveDense works with the changed matrix. The
 * random test keeps its own copy of the matrix in step, so an error in one update also shows in
 * later rounds. The last test pins down exception texts and the instability flag.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <stdexcept>

#include "lu_testing.h"
#include "tarvos/ipm/ipk/lu_update.h"
#include "tarvos/ipm/ipk/sparse_lu.h"

using namespace ipk;
using lutest::Csc;

namespace {

std::unique_ptr<LuUpdate> make_lu(const Control& control, int m, bool kernel) {
  if (!kernel) return std::make_unique<SparseLu>(control, m);
  // The kernel needs a named variable of the base type: the constructor is given k as an lvalue,
  // and a unique_ptr cannot be copied, so it has to bind by reference.
  std::unique_ptr<LuFactorization> k = std::make_unique<SparseLuKernel>();
  return std::make_unique<ForrestTomlin>(control, m, k);
}

std::vector<std::pair<int, double>> column_of(const Csc& a, int j) {
  std::vector<std::pair<int, double>> c;
  for (int p = a.begin[j]; p < a.end[j]; ++p) c.push_back({a.index[p], a.value[p]});
  return c;
}

}  // namespace

class LuObjects : public ::testing::TestWithParam<bool> {};

TEST_P(LuObjects, RandomReplacementsMatchDenseSolves) {
  Control control;
  std::mt19937 rng(23);
  for (int m : {1, 7, 60, 150}) {
    SCOPED_TRACE(m);
    Csc a = lutest::random_matrix(rng, m, 0.08, 0);
    auto lu = make_lu(control, m, GetParam());
    lu->SetPivotTolerance(0.1);
    EXPECT_EQ(lu->PivotTolerance(), 0.1);
    ASSERT_EQ(lu->Factorize(a.begin.data(), a.end.data(), a.index.data(), a.value.data(), false),
              0);
    PatternVector ftran(m), btran(m);
    int updates = 0;
    for (int t = 0; t < m; ++t) {
      // Positions are drawn with repetition, so a column that was already replaced can be replaced
      // again.
      const int j = static_cast<int>(rng() % m);
      auto col = lutest::replacement_column(rng, a, j);
      Csc b = a;
      b.set_column(j, col);
      // A singular replacement is dropped before lu is touched, so lu and a still describe the
      // same matrix.
      if (lutest::dense_rank(b.dense(), m) < m) continue;
      std::vector<int32_t> bi;
      std::vector<double> bx;
      for (auto& e : col) {
        bi.push_back(e.first);
        bx.push_back(e.second);
      }
      lu->FtranForUpdateWithLhs(static_cast<int32_t>(bi.size()), bi.data(), bx.data(), ftran);
      // B^-1 a against the dense solve
      std::vector<double> dense_a(m, 0.0);
      for (auto& e : col) dense_a[e.first] = e.second;
      // The reference uses a, not b: both solves for an update refer to the matrix before the
      // replacement.
      const std::vector<double> ref = lutest::dense_solve(a.dense(), m, dense_a, false);
      std::vector<double> got(ftran.values(), ftran.values() + m);
      EXPECT_LT(lutest::rel_error(got, ref), 1e-8);
      // A negative size means that no pattern is available and only the values count. The check
      // goes one way: the pattern may also list entries that are zero.
      if (ftran.pattern_size() >= 0) {  // a valid pattern lists every nonzero
        std::vector<bool> in(m, false);
        for (int k = 0; k < ftran.pattern_size(); ++k) in[ftran.pattern()[k]] = true;
        for (int i = 0; i < m; ++i) {
          if (got[i] != 0.0) {
            EXPECT_TRUE(in[i]);
          }
        }
      }
      lu->BtranForUpdateWithLhs(j, btran);
      std::vector<double> ej(m, 0.0);
      ej[j] = 1.0;
      // Solving B'x = e_j gives row j of B^-1, which is what the transposed solve has to return.
      const std::vector<double> rowref = lutest::dense_solve(a.dense(), m, ej, true);
      std::vector<double> row(btran.values(), btran.values() + m);
      EXPECT_LT(lutest::rel_error(row, rowref), 1e-8);
      // The update count is advanced by the caller, here just before the Update it belongs to.
      lu->updates++;
      const int st = lu->Update(ftran[j]);
      ASSERT_GE(st, 0);
      // From here on the dense solves refer to the new matrix, as the factors do after the update.
      a = b;
      ++updates;
      for (char tr : {'N', 'T'}) {
        std::vector<double> r(m), x(m);
        for (auto& v : r) v = std::uniform_real_distribution<double>(-1, 1)(rng);
        lu->SolveDense(r, x, tr);
        EXPECT_LT(lutest::rel_error(x, lutest::dense_solve(a.dense(), m, r, tr == 'T')), 1e-9);
      }
      if (lu->NeedFreshFactorization()) break;
    }
    EXPECT_GT(updates, 0);
  }
}

TEST_P(LuObjects, SingularAndSameColumn) {
  Control control;
  std::mt19937 rng(4);
  const int m = 12;
  Csc a = lutest::random_matrix(rng, m, 0.2, 2);
  auto lu = make_lu(control, m, GetParam());
  const int flags =
      lu->Factorize(a.begin.data(), a.end.data(), a.index.data(), a.value.data(), false);
  // Bit 2 of the flags reports dependent columns, and GetFactors then lists them.
  EXPECT_EQ(flags & 2, 2);
  std::vector<int32_t> dep;
  lu->GetFactors(nullptr, nullptr, nullptr, nullptr, &dep);
  EXPECT_EQ(dep.size(), 2u);
  // same column back in place leaves B as it was
  Csc b = lutest::random_matrix(rng, m, 0.2, 0);
  ASSERT_EQ(lu->Factorize(b.begin.data(), b.end.data(), b.index.data(), b.value.data(), false),
            0);
  std::vector<double> r(m, 1.0), x0(m), x1(m);
  lu->SolveDense(r, x0, 'N');
  auto col = column_of(b, 3);
  std::vector<int32_t> bi;
  std::vector<double> bx;
  for (auto& e : col) {
    bi.push_back(e.first);
    bx.push_back(e.second);
  }
  PatternVector lhs(m);
  lu->FtranForUpdateWithLhs(static_cast<int32_t>(bi.size()), bi.data(), bx.data(), lhs);
  // The incoming column is column 3 itself, so B^-1 b_3 = e_3 and the pivot is 1.
  EXPECT_NEAR(lhs[3], 1.0, 1e-12);
  lu->BtranForUpdate(3);
  EXPECT_EQ(lu->Update(1.0), 0);
  lu->SolveDense(r, x1, 't');
  std::vector<double> x1n(m);
  lu->SolveDense(r, x1n, 'N');
  EXPECT_LT(lutest::rel_error(x1n, x0), 1e-12);
  if (!GetParam()) {
    // The inner catch checks the text and rethrows, because EXPECT_THROW has to see the exception
    // itself. An Update has been made by now, and SparseLu no longer gives out its factors.
    EXPECT_THROW(
        {
          try {
            lu->GetFactors(nullptr, nullptr, nullptr, nullptr, nullptr);
          } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "sparselu_get_factors failed");
            throw;
          }
        },
        std::logic_error);
  }
  // an update making B singular: -1, and for sparselu the old factors still solve
  auto dup = column_of(b, 5);
  bi.clear();
  bx.clear();
  for (auto& e : dup) {
    bi.push_back(e.first);
    bx.push_back(e.second);
  }
  lu->FtranForUpdateWithLhs(static_cast<int32_t>(bi.size()), bi.data(), bx.data(), lhs);
  lu->BtranForUpdate(4);
  // Column 5 is offered for position 4, which would leave it in B twice. B^-1 b_5 = e_5, so entry
  // 4 is zero up to rounding.
  const double pivot = lhs[4];
  EXPECT_NEAR(pivot, 0.0, 1e-12);
  if (!GetParam()) {
    EXPECT_EQ(lu->Update(pivot), -1);
    std::vector<double> x2(m);
    lu->SolveDense(r, x2, 'N');
    EXPECT_LT(lutest::rel_error(x2, x0), 1e-12);
  } else {
    // Passes an exact zero, since the computed pivot is only known to lie within 1e-12 of it.
    EXPECT_EQ(lu->Update(0.0), -1);
  }
}

INSTANTIATE_TEST_SUITE_P(SparseLuAndForrestTomlin, LuObjects, ::testing::Values(false, true));

TEST(LuObjectErrors, TextsAndLimits) {
  Control control;
  try {
    SparseLu lu(control, 0);
    // FAIL() returns from the test and does not throw, so the handler sees only what the call
    // above it raises.
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "sparselu_initialize failed");
  }
  SparseLu lu(control, 3);
  std::vector<double> r(3, 1.0), x(3);
  try {
    // lu has a dimension but no factors yet; the solve, the update and the transposed solve each
    // have to throw with their own text.
    lu.SolveDense(r, x, 'N');
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "sparselu_solve_dense failed");
  }
  try {
    lu.Update(1.0);
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "sparselu_update failed");
  }
  PatternVector lhs(3);
  try {
    lu.BtranForUpdateWithLhs(0, lhs);
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "sparselu_solve_for_update (btran with lhs) failed");
  }
  // bad matrix through the kernel
  const int32_t bb[] = {0, 1, 2}, be[] = {1, 2, 3}, bi[] = {0, 0, 5};
  const double bxv[] = {1, 1, 1};
  std::unique_ptr<LuFactorization> k = std::make_unique<SparseLuKernel>();
  ForrestTomlin ft(control, 3, k);
  try {
    // Row index 5 is out of range for dimension 3. Such input raises an exception, whereas
    // singular or unstable matrices are reported through the returned flags.
    ft.Factorize(bb, be, bi, bxv, false);
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "sparselu_obj_factorize failed");
  }
  // NaN entries: factors count as unstable
  const int32_t ib[] = {0, 1, 2};
  const double nanv[] = {NAN, 1, 1};
  // Both objects are used again after their exceptions, so a failed call must not prevent a later
  // Factorize.
  EXPECT_EQ(ft.Factorize(bb, be, ib, nanv, false) & 1, 1);
  EXPECT_EQ(lu.Factorize(bb, be, ib, nanv, false) & 1, 1);
  // ForrestTomlin: fresh factorisation not before 100 updates
  const double ones[] = {1, 1, 1};
  ft.Factorize(bb, be, ib, ones, false);
  EXPECT_FALSE(ft.NeedFreshFactorization());
}
