/*
 * Checks model loading, scaling, the Krylov solver and the basis helpers against dense or
 * brute-force computations on small LPs. Problems come from a seeded generator and are loaded into
 * a Model, whose matrix holds the structural columns first and then one slack column per row, so
 * slack i is column n + i. The basis test is a chain in which each step feeds the next: a guessed
 * basis, its factorization, the repair of dependent columns, and the row counts of the inverse.
 * Draws come from one generator in sequence, so an extra draw changes all later problems of that
 * test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "tarvos/ipm/ipk/guess_basis.h"
#include "tarvos/ipm/ipk/linear_operator.h"
#include "lu_testing.h"
#include "tarvos/ipm/ipk/model.h"
#include "tarvos/ipm/ipk/sparse_lu.h"

using namespace ipk;

namespace {

// User-form LP in column-wise storage, with n + 1 entries in Ap. The fields stay open so that a
// test can copy a good problem, spoil one entry and load it again.
struct Lp {
  int m, n;
  std::vector<int32_t> Ap, Ai;
  std::vector<double> Ax, rhs, obj, lb, ub;
  std::vector<char> type;
  int load(Model& model, const Control& control) const {
    return model.Load(control, m, n, Ap.data(), Ai.data(), Ax.data(), rhs.data(), type.data(),
                      0.0, obj.data(), lb.data(), ub.data());
  }
};

// random LP with about density * m entries per column
Lp random_lp(std::mt19937& rng, int m, int n, double density, double scale = 1.0) {
  // The initializers follow the order of the fields; the {0} is the start of the first column in
  // Ap, to which the loop appends each column's end.
  Lp lp{m, n, {0}, {}, {}, {}, {}, {}, {}, {}};
  std::uniform_real_distribution<double> u(-1.0, 1.0), c(0.0, 1.0);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < m; ++i)
      if (c(rng) < density || i == j % m) {
        // The entry at row j % m is always taken, so no column is empty, and with n >= m no row is
        // either. For m = 4, column 5 is sure to have row 1.
        lp.Ai.push_back(i);
        lp.Ax.push_back(scale * (u(rng) + (u(rng) > 0 ? 1 : -1)));
      }
    lp.Ap.push_back(static_cast<int32_t>(lp.Ai.size()));
    lp.obj.push_back(u(rng));
    lp.lb.push_back(0.0);
    // Every third column is boxed in [0, 5], the others have only a lower bound. The expected
    // sizes in the dualization check depend on this.
    lp.ub.push_back(j % 3 == 0 ? 5.0 : INFINITY);
  }
  for (int i = 0; i < m; ++i) {
    lp.rhs.push_back(u(rng));
    // Types cycle through '<', '=', '>'. Four rows give '<', '=', '>', '<', hence one equality,
    // and row 2 is the '>' row.
    lp.type.push_back("<=>"[i % 3]);
  }
  return lp;
}

struct QuietControl : Control {
  QuietControl() {
    Parameters p;
    p.print_output = 0;
    parameters(p);
  }
};

}  // namespace

TEST(IpkModel, LoadChecksAndForms) {
  QuietControl control;
  std::mt19937 rng(8);
  Model model;
  Lp lp = random_lp(rng, 4, 6, 0.4);
  ASSERT_EQ(lp.load(model, control), 0);
  EXPECT_FALSE(model.dualized);
  // 6 structural columns plus 4 slacks.
  EXPECT_EQ(model.matrix.cols(), 10);
  EXPECT_EQ(model.num_eq_constr, 1);
  EXPECT_EQ(model.user_matrix.cols(), 0);
  EXPECT_EQ(model.lower[6 + 2], -INFINITY);  // '>' slack
  EXPECT_EQ(model.upper[6 + 1], 0.0);        // '=' slack
  // bad input table
  struct Bad {
    const char* what;
    int code;
    void (*edit)(Lp&);
  } bad[] = {
      {"nan rhs", 105, [](Lp& l) { l.rhs[0] = NAN; }},
      {"inf cost", 105, [](Lp& l) { l.obj[1] = INFINITY; }},
      {"lower +inf", 105, [](Lp& l) { l.lb[0] = INFINITY; }},
      {"upper -inf", 105, [](Lp& l) { l.ub[1] = -INFINITY; }},
      {"crossing", 105, [](Lp& l) { l.lb[0] = 6.0; }},
      {"type L", 105, [](Lp& l) { l.type[0] = 'L'; }},
      {"colptr", 104, [](Lp& l) { l.Ap[0] = 1; }},
      {"row m", 104, [](Lp& l) { l.Ai[0] = l.m; }},
      {"nan value", 104, [](Lp& l) { l.Ax[0] = NAN; }},
      {"repeat", 104, [](Lp& l) { l.Ai[1] = l.Ai[0]; }},
      {"no cols", 103, [](Lp& l) { l.n = 0; }},
  };
  // Each case spoils a fresh copy, so a single defect decides the code: 105 for bounds, costs,
  // right-hand side or types, 104 for the matrix, 103 for the dimensions. A failed load also has
  // to leave the model empty instead of keeping the previous one.
  for (const Bad& b : bad) {
    Lp l = lp;
    b.edit(l);
    // With a single entry in column 0, Ai[1] belongs to column 1 and the edit would not create a
    // repeated index, so the case is skipped.
    if (std::string(b.what) == "repeat" && l.Ap[1] < 2) continue;
    EXPECT_EQ(l.load(model, control), b.code) << b.what;
    EXPECT_EQ(model.num_rows, 0);
  }
  EXPECT_EQ(model.Load(control, 4, 6, nullptr, lp.Ai.data(), lp.Ax.data(), lp.rhs.data(),
                       lp.type.data(), 0.0, lp.obj.data(), lp.lb.data(), lp.ub.data()),
            102);
  // no rows, dualisation choice, flips
  Lp norows = lp;
  norows.m = 0;
  // Without rows the column pointers are still needed: n + 1 = 7 zeros.
  norows.Ap.assign(7, 0);
  norows.Ai.clear();
  norows.Ax.clear();
  EXPECT_EQ(norows.load(model, control), 0);
  // 13 rows against 6 columns are dualized, while 12 rows, exactly twice the columns, are not (see
  // eq below).
  Lp tall = random_lp(rng, 13, 6, 0.3);
  ASSERT_EQ(tall.load(model, control), 0);
  EXPECT_TRUE(model.dualized);
  EXPECT_EQ(model.num_rows, 6);
  // The dual has one row per primal column and one column per primal row, plus one more for each
  // column with two finite bounds.
  EXPECT_EQ(model.num_cols, 13 + 2);  // boxed columns 0 and 3
  Lp eq = random_lp(rng, 12, 6, 0.3);
  ASSERT_EQ(eq.load(model, control), 0);
  EXPECT_FALSE(model.dualized);
  // A column with only an upper bound is negated when loaded, so (-inf, 5] becomes [-5, inf).
  eq.lb[1] = -INFINITY;
  eq.ub[1] = 5.0;
  ASSERT_EQ(eq.load(model, control), 0);
  EXPECT_EQ(model.negated_cols, std::vector<int32_t>{1});
  EXPECT_EQ(model.lower[1], -5.0);
}

TEST(IpkModel, ScalingByPowersOfTwo) {
  QuietControl control;
  Model model;
  Lp one{1, 1, {0, 1}, {0}, {1000.0}, {1.0}, {1.0}, {0.0}, {INFINITY}, {'='}};
  ASSERT_EQ(one.load(model, control), 0);
  // Row and column factors of 1/16 each turn 1000 into 1000 / 256 = 3.90625. Powers of two scale
  // without rounding, so exact comparison is allowed.
  EXPECT_EQ(model.matrix.values[0], 1000.0 / 256);
  EXPECT_EQ(model.row_scale, std::vector<double>{1.0 / 16});
  EXPECT_EQ(model.col_scale, std::vector<double>{1.0 / 16});
  Lp flat{1, 1, {0, 1}, {0}, {7.5}, {1.0}, {1.0}, {0.0}, {INFINITY}, {'='}};
  ASSERT_EQ(flat.load(model, control), 0);
  // An entry of 7.5 leaves the model unscaled and no factors are stored; 8.0 is enough to turn
  // scaling on.
  EXPECT_TRUE(model.col_scale.empty());
  flat.Ax[0] = 8.0;
  ASSERT_EQ(flat.load(model, control), 0);
  EXPECT_FALSE(model.col_scale.empty());
}

TEST(IpkKrylov, ConjugateResidualsOnNormalMatrix) {
  QuietControl control;
  std::mt19937 rng(12);
  for (int m : {1, 10, 60}) {
    Model model;
    Lp lp = random_lp(rng, m, 2 * m, 0.2);
    for (auto& t : lp.type) t = '=';
    ASSERT_EQ(lp.load(model, control), 0);
    ASSERT_FALSE(model.dualized);
    const int n = model.num_cols, N = n + m;
    std::vector<double> W(N);
    for (auto& w : W) w = std::exp(std::uniform_real_distribution<double>(-3, 3)(rng));
    // dense A W A'
    std::vector<double> D(m * m, 0.0);
    // Sums W[j] * a_j * a_j' over all columns, slacks included. The slacks add positive diagonal
    // terms, so the matrix is positive definite even if structural rows are dependent.
    for (int j = 0; j < N; ++j)
      for (int p = model.matrix.begin(j); p < model.matrix.end(j); ++p)
        for (int q = model.matrix.begin(j); q < model.matrix.end(j); ++q)
          D[model.matrix.rowidx[p] * m + model.matrix.rowidx[q]] +=
              model.matrix.values[p] * W[j] * model.matrix.values[q];
    std::vector<double> rhs(m);
    for (auto& v : rhs) v = std::uniform_real_distribution<double>(-1, 1)(rng);
    const std::vector<double> ref = lutest::dense_solve(D, m, rhs, false);
    NormalMatrix C(model);
    // The weights have to be set in both the operator and the preconditioner before any solve uses
    // them.
    C.Prepare(W.data());
    DiagonalPrecond P(model);
    P.ComputeDiagonal(W.data());
    for (int pre = 0; pre < 2; ++pre) {
      ConjugateResiduals cr(control);
      std::vector<double> x(m, 0.0);
      if (pre)
        cr.Solve(C, P, rhs, 1e-10, nullptr, 10 * m + 100, x);
      else
        cr.Solve(C, rhs, 1e-10, 10 * m + 100, x);
      EXPECT_EQ(cr.errflag, 0);
      std::vector<double> Cx(m);
      // The residual is recomputed from the product instead of taken from the solver. The solution
      // itself gets a looser tolerance, because conditioning magnifies a small residual.
      C.Apply(x, Cx, nullptr);
      for (int i = 0; i < m; ++i) EXPECT_LE(std::fabs(Cx[i] - rhs[i]), 1e-10);
      EXPECT_LT(lutest::rel_error(x, ref), 1e-6);
    }
    // edge cases: zero rhs, zero iterations
    ConjugateResiduals cr(control);
    std::vector<double> zero(m, 0.0), x(m, 0.0);
    // x = 0 already solves the system, so even tolerance 0 is met without an iteration.
    cr.Solve(C, zero, 0.0, -1, x);
    EXPECT_EQ(cr.errflag, 0);
    EXPECT_EQ(cr.iterations, 0);
    // The starting residual is not small enough and no step is allowed, which must be reported as
    // 201.
    cr.Solve(C, rhs, 1e-12, 0, x);
    EXPECT_EQ(cr.errflag, 201);
    // A zero on the diagonal spoils the preconditioner; the test asks for some error and does not
    // fix its code.
    P.diagonal[0] = 0.0;
    std::fill(x.begin(), x.end(), 0.0);
    cr.Solve(C, P, rhs, 1e-12, nullptr, -1, x);
    EXPECT_NE(cr.errflag, 0);
  }
}

TEST(IpkBasis, MatchingGuessAndSymbolicCounts) {
  QuietControl control;
  std::mt19937 rng(19);
  for (int m : {3, 20, 80}) {
    SCOPED_TRACE(m);
    Model model;
    Lp lp = random_lp(rng, m, m + m / 2, 3.0 / m);
    for (auto& t : lp.type) t = '=';
    ASSERT_EQ(lp.load(model, control), 0);
    const int n = model.num_cols, N = n + m;
    const SparseMatrix& A = model.matrix;
    // matching of the structural columns against a plain Kuhn search
    std::vector<int32_t> jmatch(m, -1), cheap(A.colptr.begin(), A.colptr.begin() + N),
        marker(N, -1), is(m + 1), js(m + 1), ps(m + 1);
    // jmatch maps a row to its column, -1 if unmatched. It is carried from call to call together
    // with cheap and marker, and each successful call enlarges the matching by one.
    int matched = 0;
    for (int j = 0; j < n; ++j)
      matched += FindAugmentingPath(j, A.colptr.data(), A.rowidx.data(), jmatch.data(),
                                    cheap.data(), marker.data(), is.data(), js.data(), ps.data());
    std::vector<int> owner(m, -1);
    std::function<bool(int, std::vector<bool>&)> kuhn = [&](int j, std::vector<bool>& seen) {
      for (int p = A.begin(j); p < A.end(j); ++p) {
        const int i = A.rowidx[p];
        if (seen[i]) continue;
        seen[i] = true;
        // A row can be taken if it is free or if its owner can move to another row. If column 0
        // has rows 0 and 1 and sits on row 0, column 1 with only row 0 pushes it to row 1, and
        // both are matched.
        if (owner[i] < 0 || kuhn(owner[i], seen)) {
          owner[i] = j;
          return true;
        }
      }
      return false;
    };
    int ref = 0;
    for (int j = 0; j < n; ++j) {
      std::vector<bool> seen(m, false);
      ref += kuhn(j, seen);
    }
    // Both searches reach the maximum size, but may match different pairs, so only the sizes are
    // compared.
    EXPECT_EQ(matched, ref);
    for (int i = 0; i < m; ++i)
      if (jmatch[i] >= 0) {
        bool has = false;
        for (int p = A.begin(jmatch[i]); p < A.end(jmatch[i]); ++p) has |= A.rowidx[p] == i;
        EXPECT_TRUE(has);
      }
    // guessed basis: free columns, weights; full rank once dependents are slacks
    std::vector<double> w(N);
    for (int j = 0; j < N; ++j) w[j] = j < n ? std::uniform_real_distribution<double>(0, 1)(rng) : 0.01;
    // An infinite weight marks a column that has to be in the basis; it is expected in the first
    // position.
    w[0] = INFINITY;
    std::vector<int32_t> basis = GuessBasis(control, model, w.data());
    ASSERT_EQ(static_cast<int>(basis.size()), m);
    EXPECT_EQ(basis[0], 0);
    SparseLu lu(control, m);
    std::vector<int32_t> bb(m), be(m);
    for (int p = 0; p < m; ++p) {
      // Separate begin and end arrays let the factorization read the basis columns in place from
      // A.
      bb[p] = A.begin(basis[p]);
      be[p] = A.end(basis[p]);
    }
    int flags = lu.Factorize(bb.data(), be.data(), A.rowidx.data(), A.values.data(), false);
    if (flags & 2) {
      std::vector<int32_t> rp(m), cp(m), dep;
      lu.GetFactors(nullptr, nullptr, rp.data(), cp.data(), &dep);
      // For a dependent pivot k, cp[k] is the position in the basis and rp[k] the row left without
      // a pivot. The slack of that row takes the position, and the second factorization must find
      // full rank.
      for (int32_t k : dep) basis[cp[k]] = n + rp[k];
      for (int p = 0; p < m; ++p) {
        bb[p] = A.begin(basis[p]);
        be[p] = A.end(basis[p]);
      }
      flags = lu.Factorize(bb.data(), be.data(), A.rowidx.data(), A.values.data(), false);
    }
    EXPECT_EQ(flags & 2, 0);
    // symbolic row counts against the inverse of the basis with its random values
    lutest::Csc B;
    B.m = m;
    for (int p = 0; p < m; ++p) {
      B.begin.push_back(static_cast<int32_t>(B.index.size()));
      for (int q = A.begin(basis[p]); q < A.end(basis[p]); ++q) {
        B.index.push_back(A.rowidx[q]);
        B.value.push_back(A.values[q]);
      }
      B.end.push_back(static_cast<int32_t>(B.index.size()));
    }
    std::vector<int32_t> counts(m);
    SymbolicInverseRowCounts(model, basis, counts.data());
    const std::vector<double> D = B.dense();
    for (int p = 0; p < m; ++p) {
      std::vector<double> e(m, 0.0);
      e[p] = 1.0;
      const std::vector<double> row = lutest::dense_solve(D, m, e, true);  // row p of B^-1
      int nz = 0;
      // Entries up to 1e-13 count as rounding. Random values make exact cancellation unlikely, so
      // the numerical count should equal the symbolic one.
      for (double v : row) nz += std::fabs(v) > 1e-13;
      EXPECT_EQ(counts[p], nz) << p;
    }
    // order of the basis list does not matter
    std::vector<int32_t> rev(basis.rbegin(), basis.rend()), rc(m);
    SymbolicInverseRowCounts(model, rev, rc.data());
    // Position p of the reversed list holds the column from position m - 1 - p; for m = 3, rc[0]
    // must equal counts[2].
    for (int p = 0; p < m; ++p) EXPECT_EQ(rc[p], counts[m - 1 - p]);
  }
  EXPECT_EQ(RandomPermutation({}), std::vector<int32_t>{});
  EXPECT_EQ(RandomPermutation({7}), std::vector<int32_t>{7});
  // Equal input must give an equal permutation, so no random state may carry over between calls.
  EXPECT_EQ(RandomPermutation({1, 2, 3, 4}), RandomPermutation({1, 2, 3, 4}));
}
