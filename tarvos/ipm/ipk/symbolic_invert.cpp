// Structural row counts of the basis inverse: a maximum matching puts a
// zero-free diagonal under B, the strong components of the directed graph
// of the matched matrix are condensed, and each row counts the nodes its
// component reaches.
#include <algorithm>
#include <random>

#include "tarvos/ipm/ipk/guess_basis.h"

namespace ipk {

// The generator starts from the same seed on each call, so equal lists give equal permutations. An
// empty list skips the loop and with it the modulo by n.
std::vector<int32_t> RandomPermutation(const std::vector<int32_t>& list) {
  std::vector<int32_t> v = list;
  const uint32_t n = static_cast<uint32_t>(v.size());
  std::mt19937 gen;  // default seed 5489
  for (uint32_t i = 0; i < n; ++i) {
    // j = high word of r * n, rejecting the biased low words
    const uint32_t threshold = (0u - n) % n;
    // threshold equals 2^32 mod n. For n = 3 it is 1, so r = 0 is rejected, while r = 2^31 gives a
    // high word of 1.
    uint64_t prod;
    do {
      prod = static_cast<uint64_t>(gen()) * n;
    } while (static_cast<uint32_t>(prod) < threshold);
    const uint32_t j = static_cast<uint32_t>(prod >> 32);
    std::swap(v[i], v[j]);
  }
  return v;
}

// Returns for each row the column matched to it, or -1. Columns with a single entry go first
// because they can use only one row; longer columns have more choice. cheap and marker carry their
// state from one search to the next.
std::vector<int32_t> MatchBasisColumns(const Model& model, const std::vector<int32_t>& list) {
  const int32_t m = model.num_rows, N = model.num_cols + model.num_rows;
  const SparseMatrix& A = model.matrix;
  std::vector<int32_t> rowmatch(m, -1), cheap(A.colptr.begin(), A.colptr.begin() + N),
      marker(N, -1), is(m + 1), js(m + 1), ps(m + 1);
  for (int pass = 0; pass < 2; ++pass)
    for (int32_t j : list) {
      const bool single = A.end(j) - A.begin(j) == 1;
      if (single != (pass == 0)) continue;
      FindAugmentingPath(j, A.colptr.data(), A.rowidx.data(), rowmatch.data(), cheap.data(),
                         marker.data(), is.data(), js.data(), ps.data());
    }
  return rowmatch;
}

// Finds the components with two depth-first searches. The first follows the entries of the column
// matched to each node, the second follows the reversed edges in BmT. Both use an explicit stack,
// with pos holding the next entry to scan at each level, so long chains cannot exhaust the call
// stack.
std::vector<std::vector<int32_t>> StrongComponents(const SparseMatrix& A,
                                                   const std::vector<int32_t>& rowmatch,
                                                   const SparseMatrix& BmT) {
  const int32_t m = static_cast<int32_t>(rowmatch.size());
  std::vector<int32_t> order(m), stack(m), pos(m);
  std::vector<bool> visited(m, false);
  int32_t put = m;
  for (int32_t s = 0; s < m; ++s) {
    if (visited[s]) continue;
    int32_t head = 0;
    stack[0] = s;
    visited[s] = true;
    pos[0] = rowmatch[s] >= 0 ? A.begin(rowmatch[s]) : 0;
    while (head >= 0) {
      const int32_t v = stack[head];
      const int32_t c = rowmatch[v];
      bool pushed = false;
      if (c >= 0)
        for (int32_t p = pos[head]; p < A.end(c); ++p) {
          const int32_t w = A.rowidx[p];
          if (visited[w]) continue;
          // Saved before descending, so that the scan resumes behind this entry when w is
          // finished.
          pos[head] = p + 1;
          visited[w] = true;
          stack[++head] = w;
          pos[head] = rowmatch[w] >= 0 ? A.begin(rowmatch[w]) : 0;
          pushed = true;
          break;
        }
      if (!pushed) {
        // Filling from the back puts the node finished last at the front, the order the second
        // search needs to keep components apart.
        order[--put] = v;
        --head;
      }
    }
  }
  std::vector<std::vector<int32_t>> comps;
  std::vector<bool> seen(m, false);
  std::vector<int32_t> finished;
  for (int32_t s : order) {
    if (seen[s]) continue;
    finished.clear();
    int32_t head = 0;
    stack[0] = s;
    seen[s] = true;
    pos[0] = BmT.begin(s);
    while (head >= 0) {
      const int32_t v = stack[head];
      bool pushed = false;
      for (int32_t p = pos[head]; p < BmT.end(v); ++p) {
        const int32_t w = BmT.rowidx[p];
        if (seen[w]) continue;
        pos[head] = p + 1;
        seen[w] = true;
        stack[++head] = w;
        pos[head] = BmT.begin(w);
        pushed = true;
        break;
      }
      if (!pushed) {
        finished.push_back(v);
        --head;
      }
    }
    comps.emplace_back(finished.rbegin(), finished.rend());
  }
  // After the reversal, an edge between components in ComponentGraph leads from a lower to a
  // higher number.
  std::reverse(comps.begin(), comps.end());
  return comps;
}

// Column c of Q lists the components that the rows of component c touch, including c itself
// through the matched diagonal. The values are placeholders; only the pattern is used.
SparseMatrix ComponentGraph(const SparseMatrix& BmT,
                            const std::vector<std::vector<int32_t>>& components) {
  const int32_t m = BmT.cols();
  const int32_t h = static_cast<int32_t>(components.size());
  std::vector<int32_t> comp(m, -1), mark(h, -1);
  for (int32_t c = 0; c < h; ++c)
    for (int32_t v : components[c]) comp[v] = c;
  SparseMatrix Q;
  Q.resize(h, 0, 0);
  for (int32_t c = 0; c < h; ++c) {
    for (int32_t v : components[c])
      for (int32_t p = BmT.begin(v); p < BmT.end(v); ++p) {
        const int32_t e = comp[BmT.rowidx[p]];
        // mark[e] holds the last column that listed e, so each component is entered once per
        // column without resetting the array.
        if (mark[e] != c) {
          mark[e] = c;
          Q.push_back(e, 1.0);
        }
      }
    Q.appendQueuedColumn();
  }
  return Q;
}

// Take a 2 x 2 upper triangular B with its diagonal matched: the components are {0} and {1}, the
// first reaches both and the second only itself, so the counts are 2 and 1, as in the rows of the
// inverse.
void SymbolicInverseRowCounts(const Model& model, const std::vector<int32_t>& basis,
                              int32_t* counts) {
  const int32_t m = model.num_rows, N = model.num_cols + model.num_rows;
  const SparseMatrix& A = model.matrix;
  const std::vector<int32_t> list = RandomPermutation(basis);
  const std::vector<int32_t> rowmatch = MatchBasisColumns(model, list);
  SparseMatrix BmT;
  // Column i of the copy is the one matched to row i, which puts the matching on the diagonal.
  Transpose(CopyColumns(A, rowmatch), BmT);
  const auto components = StrongComponents(A, rowmatch, BmT);
  const SparseMatrix Q = ComponentGraph(BmT, components);
  if (!counts) return;
  const int32_t h = static_cast<int32_t>(components.size());
  std::vector<int32_t> colcount(N, -1), mark(h, -1), stack(h), pos(h);
  for (int32_t c = 0; c < h; ++c) {
    int64_t total = 0;
    int32_t head = 0;
    stack[0] = c;
    // Marks hold the number of the start component, so marks from earlier searches count as
    // unvisited. Each reached component adds its size once, even when several paths lead to it.
    mark[c] = c;
    pos[0] = Q.begin(c);
    total += static_cast<int64_t>(components[c].size());
    while (head >= 0) {
      const int32_t v = stack[head];
      bool pushed = false;
      for (int32_t p = pos[head]; p < Q.end(v); ++p) {
        const int32_t w = Q.rowidx[p];
        if (mark[w] == c) continue;
        mark[w] = c;
        total += static_cast<int64_t>(components[w].size());
        pos[head] = p + 1;
        stack[++head] = w;
        pos[head] = Q.begin(w);
        pushed = true;
        break;
      }
      if (!pushed) --head;
    }
    // Nodes of one component reach the same set, so they share the total. It is stored by column
    // number because the matching has reordered the basis.
    for (int32_t v : components[c]) colcount[rowmatch[v]] = static_cast<int32_t>(total);
  }
  // Returns the counts to the caller's basis order, undoing the effect of the shuffle.
  for (int32_t p = 0; p < m; ++p) counts[p] = colcount[basis[p]];
}

}  // namespace ipk
