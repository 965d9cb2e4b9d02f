#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tarvos/ipm/ipk/basis.h"
#include "tarvos/ipm/ipk/guess_basis.h"
#include "lu_testing.h"
#include "tarvos/ipm/ipk/model.h"
#include "netlib_matrix.h"

using namespace ipk;

namespace {

struct QuietControl : Control {
  QuietControl() {
    Parameters p;
    p.print_output = 0;
    p.scale_choice = 0;
    p.dualize_choice = 0;
    parameters(p);
  }
};

// |b - B x|_inf / (|B|_1-ish |x|_inf + |b|_inf), B given by its columns
double residual(const lutest::Csc& B, const std::vector<double>& x, const std::vector<double>& b,
                bool trans) {
  const int m = B.m;
  std::vector<double> r = b;
  double nb = 0, nx = 0, na = 0;
  for (int j = 0; j < m; ++j) {
    double cs = 0;
    for (int p = B.begin[j]; p < B.end[j]; ++p) {
      if (trans)
        r[j] -= B.value[p] * x[B.index[p]];
      else
        r[B.index[p]] -= B.value[p] * x[j];
      cs += std::fabs(B.value[p]);
    }
    na = std::max(na, cs);
  }
  double res = 0;
  for (int i = 0; i < m; ++i) {
    res = std::max(res, std::fabs(r[i]));
    nb = std::max(nb, std::fabs(b[i]));
    nx = std::max(nx, std::fabs(x[i]));
  }
  return res / (na * nx + nb);
}

}  // namespace

TEST(NetlibBases, GuessedBasesFactorizeSolveAndUpdate) {
  QuietControl control;
  std::mt19937 rng(3);
  int files = 0;
  for (const char* name : {"afiro", "adlittle", "blend", "bandm", "brandy", "capri", "e226",
                           "agg", "boeing2", "bore3d"}) {
    SCOPED_TRACE(name);
    Model model;
    if (!lutest::load_netlib_model(std::string(PALVEX_DATA_DIR) + "/lp/netlib/" + name + ".mps",
                                   control, model))
      continue;
    ++files;
    const int m = model.num_rows, n = model.num_cols;
    Basis basis(control, model);
    lutest::install_guessed_basis(control, model, basis, rng);
    int structurals = 0;
    for (int p = 0; p < m; ++p) structurals += basis[p] < n;
    EXPECT_GT(structurals, 0);
    // the store's own repair: dependent columns (at a pivot tolerance that
    // sees through rounding residues) become the slacks of their rows
    lutest::Store s(m);
    s.slot(sparselu::abs_pivot_tolerance) = 1e-9;
    lutest::Csc B;
    for (int round = 0; round < 5; ++round) {
      B = lutest::Csc();
      B.m = m;
      for (int p = 0; p < m; ++p) {
        B.begin.push_back(static_cast<int32_t>(B.index.size()));
        for (int q = model.matrix.begin(basis[p]); q < model.matrix.end(basis[p]); ++q) {
          B.index.push_back(model.matrix.rowidx[q]);
          B.value.push_back(model.matrix.values[q]);
        }
        B.end.push_back(static_cast<int32_t>(B.index.size()));
      }
      if (s.factorize(B) == sparselu::lu_ok) break;
      std::vector<int32_t> rp(m), cp(m);
      sparselu::sparselu_get_factors(s.istore.data(), s.xstore.data(), s.li.data(), s.lx.data(),
                                     s.ui.data(), s.ux.data(), s.wi.data(), s.wx.data(),
                                     rp.data(), cp.data(), nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr);
      for (int k = static_cast<int>(s.slot(sparselu::rank)); k < m; ++k) {
        basis.position_map[basis.basis[cp[k]]] = -1;
        basis.basis[cp[k]] = n + rp[k];
        basis.position_map[n + rp[k]] = cp[k];
      }
    }
    EXPECT_EQ(s.slot(sparselu::rank), m);
    for (char t : {'N', 'T'}) {
      std::vector<double> b(m), x;
      for (auto& v : b) v = std::uniform_real_distribution<double>(-1, 1)(rng);
      ASSERT_EQ(s.solve(b, x, t), sparselu::lu_ok);
      EXPECT_LT(residual(B, x, b, t == 'T'), 1e-13);
    }
    // column replacements by nonbasic columns with a sound pivot
    int done = 0;
    for (int t = 0; t < 4 * m && done < m; ++t) {
      const int j = static_cast<int>(rng() % (n + m));
      if (basis.IsBasic(j)) continue;
      std::vector<double> aj(m, 0.0), y;
      std::vector<std::pair<int, double>> col;
      for (int q = model.matrix.begin(j); q < model.matrix.end(j); ++q) {
        aj[model.matrix.rowidx[q]] = model.matrix.values[q];
        col.push_back({model.matrix.rowidx[q], model.matrix.values[q]});
      }
      s.solve(aj, y, 'N');
      int pos = 0;
      for (int p = 1; p < m; ++p)
        if (std::fabs(y[p]) > std::fabs(y[pos])) pos = p;
      // exchanges that keep B well conditioned: a pivot near 1 or larger
      if (std::fabs(y[pos]) < 0.5 || std::fabs(y[pos]) > 1e3) continue;
      const int st = s.replace(pos, col);
      if (st == sparselu::lu_update_limit) break;
      ASSERT_EQ(st, sparselu::lu_ok);
      basis.position_map[basis.basis[pos]] = -1;
      basis.basis[pos] = j;
      basis.position_map[j] = pos;
      B.set_column(pos, col);
      ++done;
    }
    EXPECT_GT(done, 0);
    // up to m updates without refactorisation (callers refactorise far
    // sooner): over the seeds 3 to 8 of this loop the final residual lies
    // between 1e-11 and 4e-7, and it moves by orders of magnitude with the
    // order in which rounding enters the stored columns alone
    for (char t : {'N', 'T'}) {
      std::vector<double> b(m), x;
      for (auto& v : b) v = std::uniform_real_distribution<double>(-1, 1)(rng);
      ASSERT_EQ(s.solve(b, x, t), sparselu::lu_ok);
      EXPECT_LT(residual(B, x, b, t == 'T'), 1e-6);
    }
  }
  EXPECT_EQ(files, 10);
}
