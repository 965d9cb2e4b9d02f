/*
 * Picks one column per row as a starting basis, preferring large weights. GuessBasis runs three
 * passes over shared state: rowpivot marks the rows already taken, cols_left the columns still on
 * offer. Columns of infinite weight come first, tested by sparse elimination, then columns with a
 * single entry, then the rest by bipartite matching on the nonzero pattern alone. The first pass
 * also withdraws the infinite weights from the products formed in the second. Rows still open at
 * the end get their slack.
 */
#include "tarvos/ipm/ipk/guess_basis.h"

#include <cmath>

#include "tarvos/ipm/ipk/utils.h"

namespace ipk {

// Depth-first search without recursion for a chain of reassignments that frees a row for column j.
// In jmatch, -1 is a free row, -2 a barred one, and other values name the matched column. marker
// is stamped with j, so it needs no reset between calls with different j. A failed search leaves
// jmatch unchanged.
bool FindAugmentingPath(int32_t j, const int32_t* Ap, const int32_t* Ai, int32_t* jmatch,
                        int32_t* cheap, int32_t* marker, int32_t* is, int32_t* js,
                        int32_t* ps) {
  js[0] = j;
  int32_t head = 0;
  int32_t found = -1;
  while (head >= 0) {
    const int32_t c = js[head];
    if (marker[c] != j) {
      marker[c] = j;
      // cheap[c] only moves forward: a matched row does not become free again, so entries already
      // passed need no second look.
      int32_t p = cheap[c];
      for (; p < Ap[c + 1]; ++p)
        if (jmatch[Ai[p]] == -1) {
          found = Ai[p];
          ++p;
          break;
        }
      cheap[c] = p;
      if (found >= 0) break;
      ps[head] = Ap[c];
    }
    int32_t p = ps[head];
    for (; p < Ap[c + 1]; ++p) {
      const int32_t i = Ai[p];
      if (jmatch[i] >= 0 && marker[jmatch[i]] != j) break;
    }
    if (p < Ap[c + 1]) {
      ps[head] = p + 1;
      is[head] = Ai[p];
      js[head + 1] = jmatch[Ai[p]];
      ++head;
    } else {
      --head;
    }
  }
  if (found < 0) return false;
  is[head] = found;
  // Shifts the columns on the path to their new rows. If column 0 holds row 0 and also has free
  // row 3, and column 1 has only row 0, then js is {1, 0} and is holds {0, 3}: row 0 goes to
  // column 1 and row 3 to column 0.
  for (int32_t k = head; k >= 0; --k) jmatch[is[k]] = js[k];
  return true;
}

// Works only on the rows in xi[top..m), whose topological order makes work[r] final when it is
// reached. Returns the open row with the largest entry, or -1 if none is nonzero.
int32_t EliminateColumn(const SparseMatrix& L, const SparseMatrix& A, int32_t j,
                        const int32_t* rowpivot, int32_t* xi, int32_t top, double* work) {
  const int32_t m = A.rows();
  for (int32_t t = top; t < m; ++t) work[xi[t]] = 0.0;
  for (int32_t p = A.begin(j); p < A.end(j); ++p) work[A.rowidx[p]] = A.values[p];
  int32_t winner = -1;
  double best = 0.0;
  for (int32_t t = top; t < m; ++t) {
    const int32_t r = xi[t];
    const double x = work[r];
    if (x == 0.0) continue;
    if (rowpivot[r] < 0) {
      if (std::fabs(x) > best) {
        best = std::fabs(x);
        winner = r;
      }
    } else {
      const int32_t k = rowpivot[r];
      for (int32_t p = L.begin(k); p < L.end(k); ++p) work[L.rowidx[p]] -= x * L.values[p];
    }
  }
  return winner;
}

void ChooseFreeColumns(const Control& control, const Model& model, const double* colweights,
                       std::vector<int32_t>& list, int32_t* rowpivot, int32_t* cols_left) {
  const int32_t m = model.num_rows, N = model.num_cols + model.num_rows;
  const SparseMatrix& A = model.matrix;
  SparseMatrix L;
  L.resize(m, 0, 0);
  std::vector<double> work(m, 0.0);
  std::vector<int32_t> marker(m, -1), xi(m), pstack(m);
  int32_t count = 0;
  for (int32_t j = 0; j < N; ++j) {
    if (colweights[j] != INFINITY) continue;
    int32_t top = m;
    for (int32_t q = A.begin(j); q < A.end(j); ++q) {
      const int32_t r0 = A.rowidx[q];
      if (marker[r0] == j) continue;
      // Finds the rows the elimination can touch. xi holds the search stack at its front and
      // finished rows at its back; a row is in one part at a time, so m slots suffice.
      int32_t head = 0;
      xi[0] = r0;
      while (head >= 0) {
        const int32_t r = xi[head];
        const int32_t k = rowpivot[r];
        if (marker[r] != j) {
          marker[r] = j;
          pstack[head] = k >= 0 ? L.begin(k) : 0;
        }
        bool pushed = false;
        if (k >= 0) {
          for (int32_t p = pstack[head]; p < L.end(k); ++p) {
            const int32_t s = L.rowidx[p];
            if (marker[s] == j) continue;
            pstack[head] = p + 1;
            xi[++head] = s;
            pushed = true;
            break;
          }
        }
        if (!pushed) {
          --head;
          xi[--top] = r;
        }
      }
    }
    const int32_t winner = EliminateColumn(L, A, j, rowpivot, xi.data(), top, work.data());
    const double pivot = winner >= 0 ? work[winner] : 0.0;
    if (std::fabs(pivot) > 0.001) {
      // list starts empty in this pass and grows together with L, so this index is also the column
      // of L. Setting it first keeps the pivot row out of L.
      rowpivot[winner] = static_cast<int32_t>(list.size());
      list.push_back(j);
      for (int32_t q = A.begin(j); q < A.end(j); ++q) {
        const int32_t i = A.rowidx[q];
        if (rowpivot[i] < 0 && work[i] != 0.0) L.push_back(i, work[i] / pivot);
      }
      L.appendQueuedColumn();
      ++count;
    }
    // Withdrawn even when rejected, so later passes do not offer the column again.
    cols_left[j] = 0;
  }
  control.Debug(1) << FormatLabel("Number of free variables in starting basis:") << count
                   << '\n';
}

void ChooseSingletonColumns(const Control& control, const Model& model,
                            const double* colweights, std::vector<int32_t>& list,
                            int32_t* rowpivot, int32_t* cols_left) {
  const int32_t m = model.num_rows;
  const SparseMatrix& A = model.matrix;
  const SparseMatrix& AT = model.matrix_t;
  int32_t count = 0;
  for (int32_t i = 0; i < m; ++i) {
    if (rowpivot[i] >= 0) continue;
    double best = 0.0, rowmax = 0.0;
    int32_t d = -1;
    for (int32_t p = AT.begin(i); p < AT.end(i); ++p) {
      const int32_t j = AT.rowidx[p];
      if (cols_left[j] != 1) continue;
      const double g = std::fabs(AT.values[p]) * colweights[j];
      rowmax = std::max(rowmax, g);
      if (g > best && A.end(j) - A.begin(j) == 1) {
        best = g;
        d = j;
      }
    }
    // A singleton needs at least half the largest weighted entry of its row: 3 passes against 5
    // but not against 7.
    if (best > 0 && best >= 0.5 * rowmax) {
      rowpivot[i] = static_cast<int32_t>(list.size());
      list.push_back(d);
      cols_left[d] = 0;
      ++count;
    }
  }
  control.Debug(1) << FormatLabel("Number of singletons in starting basis:") << count << '\n';
}

void MatchOtherColumns(const Control& control, const Model& model, const double* colweights,
                       std::vector<int32_t>& list, int32_t* rowpivot, int32_t* cols_left) {
  const int32_t m = model.num_rows, N = model.num_cols + model.num_rows;
  const SparseMatrix& A = model.matrix;
  const std::vector<int32_t> order = SortedPermutation(N, colweights, true);
  std::vector<int32_t> jmatch(m), cheap(A.colptr.begin(), A.colptr.begin() + N),
      marker(N, -1), is(m + 1), js(m + 1), ps(m + 1);
  for (int32_t i = 0; i < m; ++i) jmatch[i] = rowpivot[i] < 0 ? -1 : -2;
  int32_t matched = 0, failed = 0;
  for (int32_t j : order) {
    if (cols_left[j] == 0) continue;
    // Weights come in descending order, so no useful column follows the first zero.
    if (colweights[j] == 0.0) break;
    if (FindAugmentingPath(j, A.colptr.data(), A.rowidx.data(), jmatch.data(), cheap.data(),
                           marker.data(), is.data(), js.data(), ps.data())) {
      list.push_back(j);
      ++matched;
    } else {
      ++failed;
    }
    // Gives up at ten failures per open row, such as 300 for 30 rows. With no row open the limit
    // is 0 and the loop ends at once.
    if (failed >= 10 * (m - static_cast<int64_t>(list.size()))) break;
  }
  // Here m only marks the row as taken; it is not an index into list.
  for (int32_t i = 0; i < m; ++i)
    if (jmatch[i] >= 0) rowpivot[i] = m;
  control.Debug(1) << FormatLabel("Number of other columns matched:") << matched << '\n'
                   << FormatLabel("Number of other columns failed:") << failed << '\n';
}

std::vector<int32_t> GuessBasis(const Control& control, const Model& model,
                                const double* colweights) {
  const int32_t m = model.num_rows, n = model.num_cols;
  std::vector<int32_t> list;
  std::vector<int32_t> rowpivot(m, -1), cols_left(n + m, 1);
  ChooseFreeColumns(control, model, colweights, list, rowpivot.data(), cols_left.data());
  ChooseSingletonColumns(control, model, colweights, list, rowpivot.data(), cols_left.data());
  MatchOtherColumns(control, model, colweights, list, rowpivot.data(), cols_left.data());
  // The passes add one column for each row they take, so filling the open rows brings the list to
  // exactly m entries.
  for (int32_t i = 0; i < m; ++i)
    if (rowpivot[i] < 0) list.push_back(n + i);
  return list;
}

}  // namespace ipk
