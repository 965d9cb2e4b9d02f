/*
 * Checks the ipk basis code against dense linear algebra on small models with fixed random seeds.
 * A Basis starts from the slacks, and several tests move it away from them by random exchanges
 * before its results are compared with dense solves or determinants. Columns 0 to n - 1 are
 * structural, and n + i is the slack of row i. Tests that edit a basis by hand have to keep basis
 * and position_map in step before they factorise. Two small models written out by entry cover
 * dependence and repair.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tarvos/ipm/ipk/basis.h"
#include "lu_testing.h"
#include "tarvos/ipm/ipk/maxvolume.h"
#include "tarvos/ipm/ipk/model.h"
#include "tarvos/ipm/ipk/splitted_normal_matrix.h"

using namespace ipk;

namespace {

struct QuietControl : Control {
  explicit QuietControl(int kernel = 0) {
    Parameters p;
    p.print_output = 0;
    p.lu_kernel_choice = kernel;
    parameters(p);
  }
};

// equality-form LP with m rows and n columns, loaded unscaled in primal form
void load_random(Model& model, const Control& control, std::mt19937& rng, int m, int n,
                 double density) {
  std::vector<int32_t> Ap{0}, Ai;
  std::vector<double> Ax, rhs(m), obj(n), lb(n, 0.0), ub(n, INFINITY);
  std::vector<char> type(m, '=');
  std::uniform_real_distribution<double> u(-1.0, 1.0), c(0.0, 1.0);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < m; ++i)
      if (c(rng) < density || i == j % m) {
        Ai.push_back(i);
        Ax.push_back(u(rng) + (u(rng) > 0 ? 1 : -1));
      }
    Ap.push_back(static_cast<int32_t>(Ai.size()));
    obj[j] = u(rng);
  }
  for (auto& v : rhs) v = u(rng);
  // A failed ASSERT returns from this helper and not from the test that called it. It also needs a
  // void function, so the model comes back through a reference.
  ASSERT_EQ(model.Load(control, m, n, Ap.data(), Ai.data(), Ax.data(), rhs.data(), type.data(),
                       0.0, obj.data(), lb.data(), ub.data()),
            0);
  ASSERT_FALSE(model.dualized);
}

// dense basis matrix, row-major
std::vector<double> dense_basis(const Model& model, const std::vector<int32_t>& basis) {
  const int m = model.num_rows;
  std::vector<double> B(m * m, 0.0);
  for (int p = 0; p < m; ++p)
    for (int q = model.matrix.begin(basis[p]); q < model.matrix.end(basis[p]); ++q)
      B[model.matrix.rowidx[q] * m + p] = model.matrix.values[q];
  return B;
}

// Slack columns are stored in the matrix too, so j may run up to n + m - 1.
std::vector<double> dense_column(const Model& model, int j) {
  std::vector<double> a(model.num_rows, 0.0);
  for (int q = model.matrix.begin(j); q < model.matrix.end(j); ++q)
    a[model.matrix.rowidx[q]] = model.matrix.values[q];
  return a;
}

// Gives log |det(B D)|, with the basis columns scaled by the weights of their variables. This is
// the quantity that Maxvolume raises.
double log_volume(const Model& model, const Basis& basis, const std::vector<double>& d) {
  const int m = model.num_rows;
  std::vector<double> B = dense_basis(model, basis.basis);
  for (int p = 0; p < m; ++p)
    for (int i = 0; i < m; ++i) B[i * m + p] *= d[basis[p]];
  return lutest::log_abs_det(B, m);
}

// a few exchanges to leave the slack basis
void scramble(Basis& basis, const Model& model, std::mt19937& rng, int count) {
  const int m = model.num_rows, n = model.num_cols;
  PatternVector lhs(m);
  for (int t = 0; t < count; ++t) {
    const int j = static_cast<int>(rng() % n);
    if (!basis.IsNonbasic(j)) continue;
    basis.SolveForUpdate(j, lhs);
    // The largest entry of the solved column decides which position leaves. The exchange
    // multiplies the determinant by that entry, so sizes under 0.1 are skipped to keep the basis
    // away from singular. Fewer than count exchanges may therefore happen.
    int q = 0;
    for (int p = 1; p < m; ++p)
      if (std::fabs(lhs[p]) > std::fabs(lhs[q])) q = p;
    if (std::fabs(lhs[q]) < 0.1) continue;
    bool exchanged = false;
    ASSERT_EQ(basis.TryExchange(basis[q], j, lhs[q], -1, &exchanged), 0);
  }
}

}  // namespace

class BasisTest : public ::testing::TestWithParam<int> {};

TEST_P(BasisTest, ExchangesRowsAndBasicSolutions) {
  QuietControl control(GetParam());
  std::mt19937 rng(31);
  Model model;
  load_random(model, control, rng, 25, 40, 0.15);
  const int m = model.num_rows, n = model.num_cols;
  Basis basis(control, model);
  // The constructor has already factorised the slack basis once, so column 0 is nonbasic, slack n
  // + 3 sits at position 3, and the mean fill is that of a single factorisation.
  EXPECT_EQ(basis.num_factorizations, 1);
  EXPECT_TRUE(basis.fresh_factorization);
  EXPECT_EQ(basis.StatusOf(0), NONBASIC);
  EXPECT_EQ(basis.PositionOf(n + 3), 3);
  EXPECT_EQ(basis.MeanFill(), basis.fill_factors[0]);
  scramble(basis, model, rng, 60);
  EXPECT_GT(basis.num_updates, 0);
  // tableau rows against the dense inverse
  const std::vector<double> B = dense_basis(model, basis.basis);
  PatternVector btran(m), row(n + m);
  for (int p : {0, m / 2, m - 1}) {
    const int jb = basis[p];
    basis.TableauRow(jb, btran, row, true);
    std::vector<double> e(m, 0.0);
    e[p] = 1.0;
    // Row p of the inverse is the r with B' r = e_p, so the tableau entry of column j is r' a_j.
    // Basic columns keep ref = 0, so the computed row must be zero there.
    const std::vector<double> r = lutest::dense_solve(B, m, e, true);
    for (int j = 0; j < n + m; ++j) {
      double ref = 0.0;
      if (basis.IsNonbasic(j)) {
        const std::vector<double> a = dense_column(model, j);
        for (int i = 0; i < m; ++i) ref += r[i] * a[i];
      }
      EXPECT_NEAR(row[j], ref, 1e-9);
    }
  }
  // basic solution: A x = rhs, z = c - A'y on nonbasic columns
  std::vector<double> x(n + m, 0.0), y(m), z(n + m, 0.0);
  // Nonzero nonbasic values bring their columns into the right-hand side; with zeros, a lost
  // nonbasic term would go unnoticed.
  for (int j = 0; j < n + m; ++j)
    if (basis.IsNonbasic(j)) x[j] = 0.5;
  basis.ComputeBasicSolution(x, y, z);
  std::vector<double> r = model.rhs;
  MultiplyAdd(model.matrix, x, -1.0, r, 'N');
  for (double v : r) EXPECT_NEAR(v, 0.0, 1e-10);
  // The dual check runs over the basic positions, where z went in as 0.
  for (int p = 0; p < m; ++p) {
    const int j = basis[p];
    EXPECT_NEAR(model.cost[j] - DotColumn(model.matrix, j, y), z[j], 1e-10);
  }
  // free and fixed flags
  basis.FreeBasicVariable(basis[2]);
  EXPECT_EQ(basis.StatusOf(basis[2]), BASIC_FREE);
  EXPECT_EQ(basis.PositionOf(basis[2]), 2);
  // a singular basis is repaired with slacks: slack i replaced by a column
  // without an entry in row i
  Basis b2(control, model);
  const std::vector<double> a0 = dense_column(model, 0);
  int i0 = 0;
  while (a0[i0] != 0.0) ++i0;
  // Column 0 has no entry in row i0 and slack i0 is gone, so row i0 of the basis is zero and the
  // matrix is singular. The three edits keep basis and position_map in step.
  b2.basis[i0] = 0;
  b2.position_map[n + i0] = -1;
  b2.position_map[0] = i0;
  // Status 301 reports the repair: slack i0 is back in its place and column 0 is out.
  EXPECT_EQ(b2.Factorize(), 301);
  EXPECT_EQ(b2.StatusOf(0), NONBASIC);
  EXPECT_EQ(b2.basis[i0], n + i0);
  EXPECT_EQ(b2.num_factorizations, 2);
}

INSTANTIATE_TEST_SUITE_P(LuChoices, BasisTest, ::testing::Values(0, 1));

// Compares the operator with lhs = rhs + F^-1 N N' F^-T rhs, where F and N hold the basic and
// nonbasic columns, scaled by d and with permuted rows. A free basic column goes in unscaled and
// its place in the result is zero. A fixed nonbasic column is left out of N.
TEST(SplittedNormalMatrix, EqualsDenseFormula) {
  QuietControl control;
  std::mt19937 rng(5);
  Model model;
  load_random(model, control, rng, 20, 35, 0.2);
  const int m = model.num_rows, n = model.num_cols;
  Basis basis(control, model);
  scramble(basis, model, rng, 40);
  basis.Factorize();
  std::vector<double> d(n + m);
  for (auto& v : d) v = std::exp(std::uniform_real_distribution<double>(-2, 2)(rng));
  // one fixed nonbasic column and one free basic variable
  int fixed = -1;
  for (int j = 0; j < n + m && fixed < 0; ++j)
    if (basis.IsNonbasic(j)) fixed = j;
  // Both flags are set before Prepare, so that the operator and the dense reference work from the
  // same statuses.
  basis.FixNonbasicVariable(fixed);
  basis.FreeBasicVariable(basis[4]);
  SplittedNormalMatrix op(model);
  op.Prepare(basis, d.data());
  std::vector<int32_t> rowperm(m);
  for (int k = 0; k < m; ++k) rowperm[op.row_perm_inverse[k]] = k;
  // F_D(i, k) = B(rowperm[i], colperm[k]) d_basic (BASIC only); N_D likewise
  std::vector<double> F(m * m, 0.0);
  for (int k = 0; k < m; ++k) {
    const int j = basis[op.column_perm[k]];
    const double s = basis.StatusOf(j) == BASIC ? d[j] : 1.0;
    const std::vector<double> a = dense_column(model, j);
    for (int i = 0; i < m; ++i) F[i * m + k] = a[rowperm[i]] * s;
  }
  std::vector<double> rhs(m);
  for (auto& v : rhs) v = std::uniform_real_distribution<double>(-1, 1)(rng);
  // t is F^-T rhs. The loop then gathers N N' t in u column by column, with s as the product of
  // the scaled column and t.
  std::vector<double> t = lutest::dense_solve(F, m, rhs, true), u(m, 0.0);
  for (int j = 0; j < n + m; ++j) {
    if (basis.StatusOf(j) != NONBASIC) continue;
    const std::vector<double> a = dense_column(model, j);
    double s = 0.0;
    for (int i = 0; i < m; ++i) s += a[rowperm[i]] * d[j] * t[i];
    for (int i = 0; i < m; ++i) u[i] += a[rowperm[i]] * d[j] * s;
  }
  std::vector<double> ref = lutest::dense_solve(F, m, u, false);
  for (int i = 0; i < m; ++i) ref[i] += rhs[i];
  for (int k : op.free_positions) ref[k] = 0.0;
  EXPECT_EQ(op.free_positions.size(), 1u);
  std::vector<double> lhs(m);
  double dotv = 0;
  op.Apply(rhs, lhs, &dotv);
  EXPECT_LT(lutest::rel_error(lhs, ref), 1e-10);
  double dref = 0;
  for (int i = 0; i < m; ++i) dref += rhs[i] * ref[i];
  EXPECT_NEAR(dotv, dref, 1e-8 * (1 + std::fabs(dref)));
  EXPECT_GT(op.time_B + op.time_Bt + op.time_NNt, 0.0);
}

TEST(Maxvolume, VolumeNeverDropsAndSequentialEndsBelowThreshold) {
  std::mt19937 rng(77);
  for (int rule = 0; rule < 2; ++rule) {
    for (int kernel = 0; kernel < 2; ++kernel) {
      QuietControl control(kernel);
      Model model;
      load_random(model, control, rng, 30, 60, 0.12);
      const int m = model.num_rows, n = model.num_cols;
      Basis basis(control, model);
      std::vector<double> d(n + m);
      for (auto& v : d) v = std::exp(std::uniform_real_distribution<double>(-3, 3)(rng));
      const double before = log_volume(model, basis, d);
      Maxvolume mv(control);
      const int st = rule == 0 ? mv.RunSequential(d.data(), basis) : mv.RunHeuristic(d.data(), basis);
      EXPECT_EQ(st, 0);
      const double after = log_volume(model, basis, d);
      EXPECT_GE(after, before - 1e-9);
      EXPECT_GT(mv.updates, 0);
      // volume_increase counts in powers of two: an increase of 3 means a volume 8 times as large,
      // or 2.079 in natural logarithms.
      EXPECT_NEAR(after - before, mv.volume_increase * std::log(2.0), 1e-6);
      if (rule == 1) {
        EXPECT_EQ(mv.passes, -1);
        EXPECT_EQ(mv.slices, 5);
        continue;
      }
      // no scaled tableau entry above max(1, volume_tolerance) is left
      const std::vector<double> B = dense_basis(model, basis.basis);
      // Putting column j at position p multiplies the scaled volume by |x_p| d_j / d_basis[p]. The
      // limit of 2 thus says that no single exchange could more than double the volume. The
      // heuristic run has left the loop body before this check.
      for (int j = 0; j < n + m; ++j) {
        if (!basis.IsNonbasic(j)) continue;
        const std::vector<double> x = lutest::dense_solve(B, m, dense_column(model, j), false);
        for (int p = 0; p < m; ++p)
          EXPECT_LE(std::fabs(x[p]) * d[j] / d[basis[p]], 2.0 * (1 + 1e-9));
      }
    }
  }
  // Size counts without sign. Of the tied -3 and 3 the later index comes first, and a vector of
  // zeros gives index 0 twice.
  EXPECT_EQ(FindTwoLargest({0.0, -3.0, 3.0, 1.0}), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(FindTwoLargest({0.0, 0.0}), (std::vector<int32_t>{0, 0}));
}

TEST(BasisExchanges, FreeVariablesInFixedSlacksOut) {
  // rows: r0, r1 and r2 = r0 + r1 (dependent, rhs inconsistent); all '=' rows.
  // columns 0, 1 free; column 2 a copy of column 0 with a different cost
  // (dependent, primal ray); columns 3, 4 ordinary.
  QuietControl control;
  Model model;
  const int32_t Ap[] = {0, 3, 6, 9, 11, 13};
  const int32_t Ai[] = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 2, 1, 2};
  // By columns: (1, 2, 3), (1, -1, 0), (1, 2, 3), (2, 0, 2), (0, 1, 1). Row 2 is the sum of rows 0
  // and 1, but b has 5 there against 1 + 1 = 2.
  const double Ax[] = {1, 2, 3, 1, -1, 0, 1, 2, 3, 2, 2, 1, 1};
  const double b[] = {1, 1, 5}, c[] = {1, 1, 3, 1, 1};
  const double lb[] = {-INFINITY, -INFINITY, -INFINITY, 0, 0},
               ub[] = {INFINITY, INFINITY, INFINITY, INFINITY, INFINITY};
  const char type[] = {'=', '=', '='};
  Parameters p = control.parameters();
  p.scale_choice = 0;
  control.parameters(p);
  ASSERT_EQ(model.Load(control, 3, 5, Ap, Ai, Ax, b, type, 0.0, c, lb, ub), 0);
  Basis basis(control, model);
  std::vector<double> w{INFINITY, INFINITY, INFINITY, 1.0, 1.0, 0.0, 0.0, 0.0};
  Info info;
  basis.PivotFreeVariablesIntoBasis(w.data(), &info);
  EXPECT_EQ(info.errflag, 0);
  // Columns 0 and 2 are equal, so two of the three free columns can be basic. Moving one unit from
  // column 0 to column 2 leaves A x unchanged and changes the cost by 3 - 1 = 2, hence the
  // inconsistent column.
  EXPECT_EQ(info.dependent_cols, 1);
  EXPECT_EQ(info.cols_inconsistent, 1);
  EXPECT_EQ(basis.IsBasic(0) + basis.IsBasic(1) + basis.IsBasic(2), 2);
  basis.PivotFixedVariablesOutOfBasis(w.data(), &info);
  EXPECT_EQ(info.errflag, 0);
  // The rows have rank 2, so one of the three slacks has to stay, and the mismatch in b makes its
  // row inconsistent.
  EXPECT_EQ(info.dependent_rows, 1);
  EXPECT_EQ(info.rows_inconsistent, 1);
  EXPECT_EQ(basis.IsBasic(5) + basis.IsBasic(6) + basis.IsBasic(7), 1);
  EXPECT_GT(info.updates_start, 0);
}

TEST(CrashBasis, BuildRepairAndSingularValues) {
  QuietControl control;
  std::mt19937 rng(41);
  Model model;
  load_random(model, control, rng, 30, 50, 0.1);
  const int m = model.num_rows, n = model.num_cols;
  Basis slack(control, model);
  // The slack basis is the identity: its singular values are 1 and its inverse entries 0 or 1. The
  // tie among the ones goes to row 0, position 0.
  EXPECT_NEAR(slack.MinSingularValue(), 1.0, 1e-12);
  std::vector<double> work(m);
  const Basis::LargeEntry e = slack.FindLargeInverseEntry(work);
  EXPECT_EQ(e.value, 1.0);
  EXPECT_EQ(e.row, 0);
  EXPECT_EQ(e.position, 0);
  // crash basis from weights; every result position filled and nonsingular
  std::vector<double> w(n + m, 0.0);
  for (int j = 0; j < n; ++j) w[j] = std::uniform_real_distribution<double>(0.1, 1)(rng);
  w[3] = INFINITY;
  Basis basis(control, model);
  Info info;
  basis.BuildCrashBasis(w.data(), &info);
  EXPECT_EQ(info.errflag, 0);
  EXPECT_GE(info.basis_repairs, 0);
  EXPECT_TRUE(basis.IsBasic(3));
  int structurals = 0;
  for (int p = 0; p < m; ++p) {
    ASSERT_GE(basis[p], 0);
    structurals += basis[p] < n;
  }
  EXPECT_GT(structurals, m / 2);
  EXPECT_EQ(basis.Factorize(), 0);
  // the singular value estimate against the dense matrix: |B^-1 v| <= 1/s |v|
  const double s = basis.MinSingularValue();
  EXPECT_GT(s, 0.0);
  const std::vector<double> B = dense_basis(model, basis.basis);
  // v has length 1, so |x| cannot exceed 1 over the smallest singular value. The comparison bounds
  // the estimate s from above, with a margin of 1 percent.
  std::vector<double> v(m, 1.0 / std::sqrt(static_cast<double>(m)));
  const std::vector<double> x = lutest::dense_solve(B, m, v, false);
  double nx = 0;
  for (double t : x) nx += t * t;
  EXPECT_LE(std::sqrt(nx), 1.0 / s * 1.01);

  // a basis with an inverse entry of 1e6 is repaired with that row's slack
  const int32_t Ap[] = {0, 2, 3}, Ai[] = {0, 1, 1};
  // By rows the basis is (1e-6, 0), (1, 1) and its inverse (1e6, 0), (-1e6, 1). With slack 0 in
  // place of column 0 it becomes the identity, so one repair is enough.
  const double Ax[] = {1e-6, 1.0, 1.0}, b[] = {1, 1}, c[] = {0, 0}, lb[] = {0, 0},
               ub[] = {INFINITY, INFINITY};
  const char type[] = {'=', '='};
  Parameters p = control.parameters();
  p.scale_choice = 0;
  control.parameters(p);
  Model small;
  ASSERT_EQ(small.Load(control, 2, 2, Ap, Ai, Ax, b, type, 0.0, c, lb, ub), 0);
  Basis rb(control, small);
  rb.basis = {0, 1};
  rb.position_map = {0, 1, -1, -1};
  EXPECT_EQ(rb.Factorize(), 0);  // the strict rule of CrashFactorize would drop column 0
  Info ri;
  rb.Repair(&ri);
  EXPECT_EQ(ri.basis_repairs, 1);
  EXPECT_TRUE(rb.IsBasic(2));  // slack of row 0
  EXPECT_FALSE(rb.IsBasic(0));
}
