// sparselu factorise, solve and update times on netlib bases: a structural
// guessed basis (repaired with slacks) and, where glpsol is available, the
// optimal basis glpsol reports.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "tarvos/ipm/ipk/basis.h"
#include "tarvos/ipm/ipk/guess_basis.h"
#include "lu_testing.h"
#include "tarvos/ipm/ipk/model.h"
#include "netlib_matrix.h"

using namespace ipk;

namespace {

// Measures the LU factors through the whole life of a basis: factorise, solve, replace columns,
// solve again. main loads each model and hands run a guessed basis, then a second one if
// glpsol_basis can supply it. A basis is a list of column numbers where values from n upwards mean
// the slack of a row, and a column's place in that list is also its position in the factorised
// matrix. run relies on this when it replaces a column and updates its list to match.
double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Copies the basis columns in list order, closing each with its own end offset: columns of 2 and 3
// entries give begin 0, 2 and end 2, 5.
lutest::Csc columns_of(const Model& model, const std::vector<int32_t>& basis) {
  lutest::Csc B;
  B.m = model.num_rows;
  for (int32_t j : basis) {
    B.begin.push_back(static_cast<int32_t>(B.index.size()));
    for (int q = model.matrix.begin(j); q < model.matrix.end(j); ++q) {
      B.index.push_back(model.matrix.rowidx[q]);
      B.value.push_back(model.matrix.values[q]);
    }
    B.end.push_back(static_cast<int32_t>(B.index.size()));
  }
  return B;
}

// glpsol's optimal basis: rows and columns with status b (basic)
bool glpsol_basis(const std::string& mps, int m, int n, std::vector<int32_t>& basis) {
  const std::string out = "/tmp/tarvos_bench_basis.sol";
  const std::string cmd = "glpsol --mps '" + mps + "' -w " + out + " > /dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return false;
  std::ifstream in(out);
  std::string line;
  basis.clear();
  int rows = 0, cols = 0;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    char kind;
    int index;
    std::string st;
    if (!(s >> kind)) continue;
    if (kind == 'i' && s >> index >> st) {
      ++rows;
      // glpsol counts from 1 and lists rows apart from columns; with n = 32, row 3 becomes column
      // 34.
      if (st == "b") basis.push_back(n + index - 1);
    } else if (kind == 'j' && s >> index >> st) {
      ++cols;
      if (st == "b") basis.push_back(index - 1);
    }
  }
  // A basis is accepted only if glpsol saw the same number of rows and columns as the loaded model
  // and marked exactly m of them basic; otherwise the indices would not fit.
  return rows == m && cols == n && static_cast<int>(basis.size()) == m;
}

// The basis comes by value because the replacements below edit it, while rng is shared and moves
// on for later runs.
void run(const char* label, const Model& model, std::vector<int32_t> basis, std::mt19937& rng) {
  const int m = model.num_rows, n = model.num_cols;
  lutest::Store s(m);
  lutest::Csc B = columns_of(model, basis);
  double t0 = now();
  int st = s.factorize(B);
  const double tf = now() - t0;
  std::vector<double> b(m, 1.0), x;
  t0 = now();
  const int reps = 20;
  for (int r = 0; r < reps; ++r) {
    s.solve(b, x, 'N');
    s.solve(b, x, 'T');
  }
  const double ts = (now() - t0) / (2 * reps);
  int done = 0;
  double tu = 0;
  std::vector<double> aj(m), y;
  // These slots are running totals, so their values before the updates are subtracted later.
  const double etas0 = s.slot(sparselu::row_eta_updates_total);
  const double perm0 = s.slot(sparselu::permutation_updates_total);
  // Stops at m / 2 replacements or 20 * m draws, since many draws are rejected: m = 50 allows 25
  // replacements in at most 1000 draws.
  for (int t = 0; t < 20 * m && done < m / 2; ++t) {
    const int j = static_cast<int>(rng() % (n + m));
    bool basic = false;
    for (int32_t k : basis) basic |= k == j;
    if (basic) continue;
    std::fill(aj.begin(), aj.end(), 0.0);
    std::vector<std::pair<int, double>> col;
    for (int q = model.matrix.begin(j); q < model.matrix.end(j); ++q) {
      // The same column is built twice: dense for solve, and as index-value pairs for replace.
      aj[model.matrix.rowidx[q]] = model.matrix.values[q];
      col.push_back({model.matrix.rowidx[q], model.matrix.values[q]});
    }
    s.solve(aj, y, 'N');
    int pos = 0;
    for (int p = 1; p < m; ++p)
      if (std::fabs(y[p]) > std::fabs(y[pos])) pos = p;
    // y is the candidate column expressed in the current basis, and y[pos] is the pivot of the
    // exchange. Skipping small pivots keeps the basis from drifting towards singular.
    if (std::fabs(y[pos]) < 0.5) continue;
    t0 = now();
    const int us = s.replace(pos, col);
    tu += now() - t0;
    // The list is changed only after a successful replace, so it keeps describing the factorised
    // matrix.
    if (us != sparselu::lu_ok) break;
    basis[pos] = j;
    ++done;
  }
  // row etas, in-place and cyclic permutations among the updates, and the
  // solve time with the updated factors
  const int etas = static_cast<int>(s.slot(sparselu::row_eta_updates_total) - etas0);
  const int perms = static_cast<int>(s.slot(sparselu::permutation_updates_total) - perm0);
  t0 = now();
  for (int r = 0; r < reps; ++r) {
    s.solve(b, x, 'N');
    s.solve(b, x, 'T');
  }
  const double tsu = (now() - t0) / (2 * reps);
  // Cycle updates are what remains after the other two kinds: 10 updates with 4 etas and 3 in
  // place leave 3. Fill compares the updated factors with the nonzeros of the starting basis, as B
  // is not rebuilt.
  std::printf("%-10s %-8s m=%5d nnz(B)=%6d rank=%5d st=%d  factor %8.3f ms  solve %7.3f ms  "
              "update %7.3f ms (%d: %d eta %d inplace %d cycle, etas/update %.3f)  "
              "solve after %7.3f ms  fill after updates %.2f\n",
              label, "", m, static_cast<int>(B.index.size()),
              static_cast<int>(s.slot(sparselu::rank)), st, 1e3 * tf, 1e3 * ts,
              done ? 1e3 * tu / done : 0.0, done, etas, perms, done - etas - perms,
              done ? static_cast<double>(etas) / done : 0.0, 1e3 * tsu,
              (s.slot(sparselu::l_nonzeros) + s.slot(sparselu::u_nonzeros) + m) /
                  static_cast<double>(B.index.size()));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "../shared/data/lp/netlib";
  const char* names[] = {"adlittle", "afiro", "agg", "bandm", "blend", "boeing2", "bore3d",
                         "brandy", "capri", "e226", "israel", "kb2", "lotfi", "recipe",
                         "sc105", "sc205", "sc50a", "sc50b", "scagr7", "scorpion", "sctap1",
                         "share1b", "share2b", "stocfor1", "vtpbase"};
  Control control;
  Parameters p;
  p.print_output = 0;
  p.scale_choice = 0;
  p.dualize_choice = 0;
  control.parameters(p);
  // One generator serves all models, so the draws for a model depend on the ones run before it.
  std::mt19937 rng(1);
  for (const char* name : names) {
    const std::string path = dir + "/" + name + ".mps";
    Model model;
    if (!lutest::load_netlib_model(path, control, model)) continue;
    const int m = model.num_rows, n = model.num_cols;
    Basis basis(control, model);
    lutest::install_guessed_basis(control, model, basis, rng);
    std::printf("%s\n", name);
    run("  guessed", model, basis.basis, rng);
    std::vector<int32_t> opt;
    if (glpsol_basis(path, m, n, opt)) run("  glpsol", model, opt, rng);
  }
  return 0;
}
