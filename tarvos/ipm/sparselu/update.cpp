// sparselu_update: replaces column j = eta_position of B by the spike that
// the forward sparselu_solve_for_update stored, keeping L. Row r of U (the
// pivot row of j) leaves in one of three ways:
//  - in place: the spike has its diagonal in row r and does not meet the
//    row eta; the rows the eta names move behind r;
//  - cyclic permutation: the spike misses row r; when a cycle of U rows
//    from j back to j can take over the pivots without breaking the
//    triangular order, the pivots move along it and no row eta is stored;
//  - Forrest-Tomlin: row r is eliminated by the row eta of the transposed
//    solve, which joins the eta file.
//
// Pre: spike_ready = 0, eta_position = j >= 0.
// Post: lu_ok with updates_since_factorize + 1; lu_singular_update or
// lu_reallocate with the factors unchanged.
#include <algorithm>
#include <cmath>

#include "tarvos/ipm/sparselu/internal.h"

namespace sparselu {
namespace {

// compacts the U column file; returns the entries kept
int64_t compact_u_columns(factor_state& s) {
  const int32_t m = s.m;
  int32_t* saved = s.scratch;
  for (int32_t r = 0; r < m; ++r) {
    const int32_t b = s.ubeg[r];
    if (b == 0) continue;
    saved[r] = s.u_index[b];
    s.u_index[b] = -2 - r;
  }
  const int32_t end = s.ubeg[m];
  int32_t put = 1, kept = 0;
  for (int32_t t = 1; t < end;) {
    if (s.u_index[t] > -2) {
      ++t;  // garbage outside a column
      continue;
    }
    const int32_t r = -2 - s.u_index[t];
    if (saved[r] < 0) {
      s.ubeg[r] = 0;
      ++t;
      continue;
    }
    s.ubeg[r] = put;
    s.u_index[put] = saved[r];
    s.u_value[put] = s.u_value[t];
    ++put;
    ++t;
    ++kept;
    while (s.u_index[t] >= 0) {
      s.u_index[put] = s.u_index[t];
      s.u_value[put] = s.u_value[t];
      ++put;
      ++t;
      ++kept;
    }
    s.u_index[put++] = -1;
    ++t;
  }
  s.ubeg[m] = put;
  return kept;
}

// Makes room for n pairs at the end of the pivot sequence.
void reserve_pairs(factor_state& s, int64_t n) {
  const int64_t len = s.ix(pivot_sequence_length);
  if (len + n > 2 * static_cast<int64_t>(s.m) && len > s.m) compact_pivot_sequence(s);
}

void append_pair(factor_state& s, int32_t r, int32_t c) {
  const int64_t len = s.ix(pivot_sequence_length);
  s.pseq_row[len] = r;
  s.pseq_col[len] = c;
  s.seq_pos[c] = static_cast<int32_t>(len);
  s.x(pivot_sequence_length) = static_cast<double>(len + 1);
}

// Exchanges the identities of lines a and b of the row file: storage and
// place in file order go with the name.
void swap_lines(factor_state& s, int32_t a, int32_t b) {
  std::swap(s.wbeg[a], s.wbeg[b]);
  std::swap(s.wend[a], s.wend[b]);
  const int32_t pa = s.wprev[a], na = s.wnext[a], pb = s.wprev[b], nb = s.wnext[b];
  auto rename = [a, b](int32_t x) { return x == a ? b : x == b ? a : x; };
  s.wprev[b] = rename(pa);
  s.wnext[b] = rename(na);
  s.wprev[a] = rename(pb);
  s.wnext[a] = rename(nb);
  s.wnext[s.wprev[a]] = a;
  s.wprev[s.wnext[a]] = a;
  s.wnext[s.wprev[b]] = b;
  s.wprev[s.wnext[b]] = b;
}

// place of column c in line l of the row file (-1 if absent)
int32_t find_in_line(const factor_state& s, int32_t l, int32_t c) {
  for (int32_t p = s.wbeg[l]; p < s.wend[l]; ++p)
    if (s.w_index[p] == c) return p;
  return -1;
}

// Depth-first search through the row file from root, with the entry hide
// of the root's line left out. Finished columns are listed in scratch from
// top downwards (the root last, at the returned top); the stack shares
// scratch from below.
int32_t search_rows(factor_state& s, int32_t root, int32_t hide, int32_t stamp, int32_t top) {
  int32_t* list = s.scratch;
  int32_t* pos = s.dfs_pos;
  int32_t* mark = s.marker;
  mark[root] = stamp;
  int32_t depth = 0;
  list[0] = root;
  pos[0] = s.wbeg[root];
  while (depth >= 0) {
    const int32_t v = list[depth];
    const int32_t e = s.wend[v];
    int32_t p = pos[depth], next = -1;
    for (; p < e; ++p) {
      const int32_t w = s.w_index[p];
      if (mark[w] == stamp || (depth == 0 && w == hide)) continue;
      mark[w] = stamp;
      next = w;
      ++p;
      break;
    }
    if (next >= 0) {
      pos[depth] = p;
      ++depth;
      list[depth] = next;
      pos[depth] = s.wbeg[next];
    } else {
      list[--top] = v;
      --depth;
    }
  }
  return top;
}

// Cycle test for a spike without an entry in row r (the new column j is
// already in U). The shortest cycle j -> c1 -> ... -> ct -> j of the row
// file (ct's row holds a spike entry) is written to cycle as column
// numbers; then the searches decide whether the pivots can move along it.
// Returns the number of cycle columns (0: refused) and sets top so that
// scratch[top..m) is the new order of the columns that must move.
int32_t find_cycle(factor_state& s, int32_t j, int32_t sb, int32_t se, double* cycle,
                   int32_t& top) {
  const int32_t m = s.m;
  int32_t* queue = s.scratch;
  int32_t* mark = s.marker;
  // breadth-first search; a reached column holds its complemented
  // predecessor
  int32_t head = 0, tail = 0, last = -1;
  queue[tail++] = j;
  mark[j] = ~j;
  while (head < tail && last < 0) {
    const int32_t c = queue[head++];
    for (int32_t p = s.wbeg[c]; p < s.wend[c]; ++p) {
      const int32_t w = s.w_index[p];
      if (w == j) {
        last = c;
        break;
      }
      if (mark[w] >= 0) {
        mark[w] = ~c;
        queue[tail++] = w;
      }
    }
  }
  int32_t len = 0;
  if (last >= 0) {
    for (int32_t c = last; c != j; c = ~mark[c]) ++len;
    ++len;
    int32_t k = len;
    for (int32_t c = last; k > 0; c = ~mark[c]) cycle[--k] = c;
  }
  for (int32_t t = 0; t < tail; ++t) mark[queue[t]] = 0;
  if (len == 0) return 0;
  const int32_t stamp = new_stamp(s);
  // each cycle column's row goes to its successor: the searches from the
  // rows, without the entry that becomes the diagonal, must not reach the
  // successor, and their lists give the new triangular order
  top = m;
  for (int32_t k = 0; k + 1 < len; ++k) {
    const int32_t P = static_cast<int32_t>(cycle[k]), Q = static_cast<int32_t>(cycle[k + 1]);
    if (mark[P] != stamp) {
      top = search_rows(s, P, Q, stamp, top);
      s.scratch[top] = Q;
    }
    if (mark[Q] == stamp) return 0;
  }
  const int32_t ct = static_cast<int32_t>(cycle[len - 1]);
  if (mark[ct] != stamp) {
    top = search_rows(s, ct, -1, stamp, top);
    s.scratch[top] = j;
  }
  // the new column j comes first among the moved columns: no spike entry
  // may lie in the row of a moved column other than ct's, which j takes
  for (int32_t p = sb; p < se; ++p) {
    const int32_t c = s.rowpos[s.u_index[p]];
    if (c != ct && mark[c] == stamp) return 0;
  }
  return len;
}

}  // namespace

// Moves the pivots along the cycle c0 = j, c1, ..., ct: each ck (k >= 1)
// takes over the U row and the pivot row of c(k-1), and j those of ct. The
// entry of ck in its new row becomes its diagonal, and the old diagonal of
// the row's former column takes that entry's place (c1's row, formerly j's,
// has no such diagonal). The U columns follow their new pivot rows.
void permute_update(factor_state& s, const double* cycle, int32_t len) {
  const int32_t t = len - 1;
  auto cyc = [cycle](int32_t k) { return static_cast<int32_t>(cycle[k]); };
  const int32_t j = cyc(0);
  // rows of the row file
  for (int32_t k = 1; k <= t; ++k) swap_lines(s, j, cyc(k));
  {
    const int32_t c1 = cyc(1);
    const int32_t p = find_in_line(s, c1, c1);
    const int32_t last = --s.wend[c1];
    s.w_index[p] = s.w_index[last];
    s.w_value[p] = s.w_value[last];
  }
  for (int32_t k = 2; k <= t + 1; ++k) {
    const int32_t c = k <= t ? cyc(k) : j, prev = cyc(k - 1);
    const int32_t p = find_in_line(s, c, c);
    s.w_index[p] = prev;
    s.w_value[p] = s.colmax[prev];
  }
  // columns of U by pivot row
  const int32_t r0 = s.colpos[j];
  const int32_t spike = s.ubeg[r0];
  int32_t rk = r0;
  for (int32_t k = 0; k < t; ++k) {
    const int32_t rn = s.colpos[cyc(k + 1)];
    const int32_t b = s.ubeg[rn];
    int32_t p = b;
    while (s.u_index[p] != rk) ++p;
    const double d = s.u_value[p];
    s.u_index[p] = rn;
    s.u_value[p] = s.diag_row[rn];
    s.ubeg[rk] = b;
    s.diag_row[rk] = d;
    rk = rn;
  }
  {
    s.ubeg[rk] = spike;
    int32_t p = spike, e = spike;
    while (s.u_index[e] >= 0) ++e;
    while (s.u_index[p] != rk) ++p;
    s.diag_row[rk] = s.u_value[p];
    s.u_index[p] = s.u_index[e - 1];
    s.u_value[p] = s.u_value[e - 1];
    s.u_index[e - 1] = -1;
  }
  // maps and diagonals by column
  double small = s.x(smallest_pivot), large = s.x(largest_pivot);
  rk = r0;
  for (int32_t k = 1; k <= t + 1; ++k) {
    const int32_t c = k <= t ? cyc(k) : j;
    const int32_t rn = k <= t ? s.colpos[c] : -1;
    s.colpos[c] = rk;
    s.rowpos[rk] = c;
    s.colmax[c] = s.diag_row[rk];
    small = std::min(small, std::fabs(s.diag_row[rk]));
    large = std::max(large, std::fabs(s.diag_row[rk]));
    rk = rn;
  }
  s.x(smallest_pivot) = small;
  s.x(largest_pivot) = large;
}

int sparselu_update(int32_t* istore, double* xstore, int32_t* l_index, double* l_value,
                    int32_t* u_index, double* u_value, int32_t* w_index, double* w_value,
                    double xtbl) {
  factor_state s;
  if (unpack_store(s, istore, xstore, l_index, l_value, u_index, u_value, w_index, w_value) !=
      lu_ok)
    return lu_bad_store;
  if (!l_index || !l_value || !u_index || !u_value || !w_index || !w_value)
    return pack_store(s, lu_null_argument);
  if (s.x(updates_since_factorize) < 0 || s.x(spike_ready) < 0 || s.x(eta_position) < 0)
    return pack_store(s, lu_bad_call);
  const int32_t m = s.m;
  const int32_t j = static_cast<int32_t>(s.ix(eta_position));
  const int32_t r = s.colpos[j];
  const double dold = s.colmax[j];
  const int64_t cnt = s.ix(row_eta_count);
  const int32_t eb = s.eta_beg[cnt], ee = s.eta_beg[cnt + 1];
  // 1. spike diagonal to the end
  const int32_t sb = s.ubeg[m];
  int32_t se = sb;
  while (s.u_index[se] >= 0) ++se;
  double d0 = 0.0;
  bool has_r = false;
  for (int32_t p = sb; p < se; ++p)
    if (s.u_index[p] == r) {
      d0 = s.u_value[p];
      has_r = true;
      for (int32_t q = p; q + 1 < se; ++q) {
        s.u_index[q] = s.u_index[q + 1];
        s.u_value[q] = s.u_value[q + 1];
      }
      s.u_index[se - 1] = r;
      s.u_value[se - 1] = d0;
      break;
    }
  const int32_t nspike = has_r ? se - sb - 1 : se - sb;
  // 2.-3. new diagonal
  const int32_t stamp = new_stamp(s);
  for (int32_t p = eb; p < ee; ++p) {
    s.work1[s.l_index[p]] = s.l_value[p];
    s.marker[s.l_index[p]] = stamp;
  }
  double g = d0;
  int32_t overlap = 0;
  for (int32_t p = sb; p < sb + nspike; ++p) {
    const int32_t i = s.u_index[p];
    if (s.marker[i] == stamp) {
      g -= s.work1[i] * s.u_value[p];
      ++overlap;
    }
  }
  for (int32_t p = eb; p < ee; ++p) s.work1[s.l_index[p]] = 0.0;
  if (!(std::fabs(g) >= s.abstol) || g == 0.0) return pack_store(s, lu_singular_update);
  // 5. room in W for the lines that gain an entry
  int64_t room = 0;
  for (int32_t p = sb; p < sb + nspike; ++p) {
    const int32_t c = s.rowpos[s.u_index[p]];
    if (s.wend[c] == s.wbeg[s.wnext[c]]) {
      const int64_t len = s.wend[c] - s.wbeg[c];
      room = static_cast<int64_t>(room + (len + 1) * (1 + s.stretch) + s.pad);
    }
  }
  const int64_t free = static_cast<int64_t>(s.wend[m]) - s.wbeg[m];
  if (free < room) {
    s.w_extra = room - free;
    return pack_store(s, lu_reallocate);
  }
  // 6. replace the U column of pivot row r
  int64_t unz = s.ix(u_nonzeros);
  if (s.ubeg[r] != 0) {
    for (int32_t p = s.ubeg[r]; s.u_index[p] >= 0; ++p) {
      const int32_t c = s.rowpos[s.u_index[p]];
      for (int32_t q = s.wbeg[c]; q < s.wend[c]; ++q)
        if (s.w_index[q] == j) {
          const int32_t last = --s.wend[c];
          s.w_index[q] = s.w_index[last];
          s.w_value[q] = s.w_value[last];
          break;
        }
      s.u_index[p] = -1;
      --unz;
    }
  }
  s.ubeg[r] = sb;
  s.u_index[sb + nspike] = -1;
  s.ubeg[m] = sb + nspike + 1;
  for (int32_t p = sb; p < sb + nspike; ++p) {
    const int32_t c = s.rowpos[s.u_index[p]];
    if (s.wend[c] == s.wbeg[s.wnext[c]]) {
      const int64_t len = s.wend[c] - s.wbeg[c];
      move_line_to_end(s, m, c, spare(s, len + 1) + 1);
      s.x(line_moves) -= 1;  // counted for the factorisation only
    }
    s.w_index[s.wend[c]] = j;
    s.w_value[s.wend[c]] = s.u_value[p];
    ++s.wend[c];
  }
  unz += nspike;
  s.colmax[j] = s.diag_row[r] = d0;
  auto take_pivot = [&s](double v) {
    s.x(smallest_pivot) = std::min(s.x(smallest_pivot), std::fabs(v));
    s.x(largest_pivot) = std::max(s.x(largest_pivot), std::fabs(v));
  };
  int32_t cycle_len = 0, top = m;
  if (!has_r) cycle_len = find_cycle(s, j, sb, sb + nspike, s.work1, top);
  if (has_r && overlap == 0) {
    // in place: r keeps its row; the rows the eta names follow it
    take_pivot(g);
    reserve_pairs(s, 1 + (ee - eb));
    append_pair(s, r, j);
    for (int32_t p = eb; p < ee; ++p) {
      const int32_t i = s.l_index[p];
      append_pair(s, i, s.rowpos[i]);
    }
    s.x(permutation_updates_total) += 1;
    s.eta_beg[cnt + 1] = eb;
  } else if (cycle_len > 0) {
    // the pivots move along the cycle; the moved columns follow in the
    // order of the searches
    permute_update(s, s.work1, cycle_len);
    reserve_pairs(s, m - top);
    for (int32_t t = top; t < m; ++t) {
      const int32_t c = s.scratch[t];
      append_pair(s, s.colpos[c], c);
    }
    --unz;
    s.eta_beg[cnt + 1] = eb;
  } else {
    // Forrest-Tomlin: row r of U leaves; the row eta takes its place
    for (int32_t p = s.wbeg[j]; p < s.wend[j]; ++p) {
      const int32_t rc = s.colpos[s.w_index[p]];
      int32_t b = s.ubeg[rc], e = b;
      while (s.u_index[e] >= 0) ++e;
      for (int32_t q = b; q < e; ++q)
        if (s.u_index[q] == r) {
          s.u_index[q] = s.u_index[e - 1];
          s.u_value[q] = s.u_value[e - 1];
          s.u_index[e - 1] = -1;
          --unz;
          break;
        }
    }
    s.wend[j] = s.wbeg[j];
    s.colmax[j] = s.diag_row[r] = g;
    take_pivot(g);
    int32_t put = eb;
    double big = s.x(largest_eta);
    for (int32_t p = eb; p < ee; ++p)
      if (s.l_value[p] != 0.0) {
        s.l_index[put] = s.l_index[p];
        s.l_value[put] = s.l_value[p];
        big = std::max(big, std::fabs(s.l_value[p]));
        ++put;
      }
    s.x(largest_eta) = big;
    s.x(row_eta_nonzeros) += put - eb;
    s.eta_beg[cnt + 1] = put;
    s.eta_row[cnt] = r;
    s.x(row_eta_count) = static_cast<double>(cnt + 1);
    s.x(row_eta_updates_total) += 1;
    reserve_pairs(s, 1);
    append_pair(s, r, j);
  }
  // 9. garbage collection
  const double e = s.ubeg[m];
  if (e - unz - m > e * s.garbage) compact_u_columns(s);
  const double h = s.wbeg[m];
  if (h - static_cast<int64_t>(unz * s.stretch + unz + (int64_t)m * s.pad) > h * s.garbage)
    compact_line_file(s, m);
  s.x(updates_since_factorize) += 1;
  s.x(updates_total) += 1;
  s.x(u_nonzeros) = static_cast<double>(unz);
  s.x(spike_ready) = -1;
  s.x(eta_position) = -1;
  s.x(pivot_error) = std::fabs(g - dold * xtbl) / (std::fabs(g) + 1);
  s.x(update_work) += ee - eb;
  return pack_store(s, lu_ok);
}

}  // namespace sparselu
