// sparselu_factorize: singletons (phase 1), active matrix (phase 2),
// threshold Markowitz elimination (phase 3) and factor assembly with the
// quality estimates (phase 4).
//
// Pre: B given by column ranges [begin[j], end[j]) of index/value.
// Post: lu_ok or lu_singular with the factors of Part "storage after the
// factorisation"; lu_reallocate with l/u/w_extra and factorize_phase set so
// that a call with the continue flag resumes the same step.
#include <algorithm>
#include <bit>
#include <cmath>

#include "internal.h"

namespace sparselu {
namespace {

// Column view of the caller's matrix, with nothing owned or copied. Column j spans begin[j] up to
// but not including end[j], so columns may lie in any order and with gaps between them. Phases 1
// and 2 and the closing residual test all read it, so a continued call must pass the same matrix
// again.
struct Matrix {
  const int32_t* begin;
  const int32_t* end;
  const int32_t* index;
  const double* value;
};

// ---------------------------------------------------------------- phase 1
int pivot_column_singletons(factor_state& s, int32_t rank) {
  // Pivots on columns with one entry left in the active rows. The exclusive-or of a column's
  // active rows names that last row without a search: rows 3, 5 and 6 give 3^5^6 = 0, and once
  // rows 3 and 6 have left, 0^3^6 = 5. Each pivot shortens the other columns of its row, which may
  // queue further singletons. Returns the new rank.
  const int32_t m = s.m;
  int32_t* xr = s.col_next;  // exclusive-or of the active rows of each column
  // The list arrays serve as scratch here until phase 2 sets up the count lists in them. Counts
  // only fall, so a column reaches one entry at most once and the queue never needs more than m
  // slots.
  int32_t* queue = s.col_prev;
  int32_t qh = 0, qt = 0;
  const int32_t* rb = s.wbeg;  // row starts of the row-wise copy
  for (int32_t j = 0; j < m; ++j) {
    if (s.colpos[j] >= 0) continue;
    s.colpos[j] = -1;  // remaining count 0, encoded as -1 - count
    xr[j] = 0;
  }
  for (int32_t i = 0; i < m; ++i) {
    if (s.rowpos[i] >= 0) continue;
    for (int32_t p = rb[i]; p < rb[i + 1]; ++p) {
      const int32_t c = s.w_index[p];
      if (s.colpos[c] >= 0) continue;
      s.colpos[c] -= 1;
      xr[c] ^= i;
    }
  }
  for (int32_t j = 0; j < m; ++j)
    if (s.colpos[j] == -2) queue[qt++] = j;
  int32_t uput = s.ubeg[rank];
  const int32_t first = rank;
  while (qh < qt) {
    const int32_t j = queue[qh++];
    // A queued column can lose its last entry before its turn, when another column pivots on the
    // same row. Its code is then -1 and its exclusive-or is 0, which names no row.
    if (s.colpos[j] != -2) continue;
    const int32_t i = xr[j];
    double x = 0.0;
    for (int32_t p = rb[i]; p < rb[i + 1]; ++p)
      if (s.w_index[p] == j) {
        x = s.w_value[p];
        break;
      }
    // A stored zero or a value below the absolute tolerance is refused as pivot. The column keeps
    // its entry and stays active for the later phases.
    if (x == 0.0 || std::fabs(x) < s.abstol) continue;
    s.rowpos[i] = rank;
    s.colpos[j] = rank;
    for (int32_t p = rb[i]; p < rb[i + 1]; ++p) {
      const int32_t c = s.w_index[p];
      // A column that already has a position is skipped: it was pivoted by an earlier row pass,
      // which put this row's entry in L. The entries that remain are the U row as they stand,
      // because column j has no other active row to update.
      if (c == j || s.colpos[c] >= 0) continue;
      s.u_index[uput] = c;
      s.u_value[uput] = s.w_value[p];
      ++uput;
      s.colpos[c] += 1;
      xr[c] ^= i;
      if (s.colpos[c] == -2) queue[qt++] = c;
    }
    s.ubeg[rank + 1] = uput;
    s.colmax[j] = x;
    ++rank;
  }
  // These pivots eliminate nothing, so their L columns consist of the closing -1 alone. The mark
  // is still needed, because readers of L walk a column until they meet a negative index.
  int32_t lput = s.lbeg[first];
  for (int32_t k = first; k < rank; ++k) {
    s.l_index[lput++] = -1;
    s.lbeg[k + 1] = lput;
  }
  // Drops the leftover counts. From here on exactly -1 means an active column, which is what phase
  // 2 tests for.
  for (int32_t j = 0; j < m; ++j)
    if (s.colpos[j] < 0) s.colpos[j] = -1;
  return rank;
}

int pivot_row_singletons(factor_state& s, const Matrix& B, int32_t rank) {
  const int32_t m = s.m;
  int32_t* xr = s.row_next;
  int32_t* queue = s.row_prev;
  int32_t qh = 0, qt = 0;
  const int32_t* rb = s.wbeg;
  for (int32_t i = 0; i < m; ++i) {
    if (s.rowpos[i] >= 0) continue;
    int32_t cnt = 0, x = 0;
    for (int32_t p = rb[i]; p < rb[i + 1]; ++p) {
      const int32_t c = s.w_index[p];
      if (s.colpos[c] >= 0) continue;
      ++cnt;
      x ^= c;
    }
    s.rowpos[i] = -1 - cnt;
    xr[i] = x;
    if (cnt == 1) queue[qt++] = i;
  }
  int32_t lput = s.lbeg[rank];
  const int32_t first = rank;
  while (qh < qt) {
    const int32_t i = queue[qh++];
    if (s.rowpos[i] != -2) continue;
    const int32_t j = xr[i];
    double x = 0.0;
    for (int32_t p = B.begin[j]; p < B.end[j]; ++p)
      if (B.index[p] == i) {
        x = B.value[p];
        break;
      }
    if (x == 0.0 || std::fabs(x) < s.abstol) continue;
    s.rowpos[i] = rank;
    s.colpos[j] = rank;
    for (int32_t p = B.begin[j]; p < B.end[j]; ++p) {
      const int32_t r = B.index[p];
      // Rows that already have a position are skipped, since their entry in this column went to U
      // when a column pass pivoted them.
      if (r == i || s.rowpos[r] >= 0) continue;
      s.l_index[lput] = r;
      s.l_value[lput] = B.value[p] / x;
      ++lput;
      s.rowpos[r] += 1;
      xr[r] ^= j;
      if (s.rowpos[r] == -2) queue[qt++] = r;
    }
    s.l_index[lput++] = -1;
    s.lbeg[rank + 1] = lput;
    s.colmax[j] = x;
    ++rank;
  }
  // A U row ends where the next one starts and has no closing mark at this stage, so an empty row
  // just repeats the start.
  for (int32_t k = first; k < rank; ++k) s.ubeg[k + 1] = s.ubeg[k];
  for (int32_t i = 0; i < m; ++i)
    if (s.rowpos[i] < 0) s.rowpos[i] = -1;
  return rank;
}

// Runs phase 1: checks B, builds its row-wise copy in W and makes both singleton passes over it.
// The space test comes before anything is written to the factors, so after lu_reallocate the phase
// can start again from the beginning.
int eliminate_singletons(factor_state& s, const Matrix& B) {
  const int32_t m = s.m;
  int64_t nnz = 0;
  for (int32_t j = 0; j < m; ++j) {
    if (B.end[j] < B.begin[j]) return lu_bad_argument;
    nnz += B.end[j] - B.begin[j];
  }
  // nnz slots are enough for L even with the closing marks, because each mark takes the place of
  // the pivot, which is stored in colmax instead. All three shortages are set before returning, so
  // one enlargement can cover them together.
  if (s.lcap < nnz) s.l_extra = nnz - s.lcap;
  if (s.ucap < nnz) s.u_extra = nnz - s.ucap;
  if (s.wcap < nnz) s.w_extra = nnz - s.wcap;
  if (s.l_extra || s.u_extra || s.w_extra) return lu_reallocate;
  // row-wise copy of B into W, row starts in wbeg
  int32_t* cnt = s.marker;
  std::fill(cnt, cnt + m, 0);
  for (int32_t j = 0; j < m; ++j)
    for (int32_t p = B.begin[j]; p < B.end[j]; ++p) {
      const int32_t i = B.index[p];
      if (i < 0 || i >= m) {
        // marker has to be all zero whenever a step leaves it. Phase 2 counts rows in it without
        // clearing it first, and the general elimination reads 0 as "row not in the pivot column".
        std::fill(cnt, cnt + m, 0);
        return lu_bad_argument;
      }
      ++cnt[i];
    }
  int32_t* rb = s.wbeg;
  rb[0] = 0;
  for (int32_t i = 0; i < m; ++i) rb[i + 1] = rb[i] + cnt[i];
  for (int32_t i = 0; i < m; ++i) cnt[i] = rb[i];
  for (int32_t j = 0; j < m; ++j)
    for (int32_t p = B.begin[j]; p < B.end[j]; ++p) {
      const int32_t i = B.index[p];
      const int32_t put = cnt[i]++;
      // Columns are scattered in increasing order, so a repeated entry lands directly behind its
      // twin. If row 2 occurs twice in column 5, the second one finds 5 in the slot before it and
      // the matrix is rejected.
      if (put > rb[i] && s.w_index[put - 1] == j) {
        std::fill(cnt, cnt + m, 0);
        return lu_bad_argument;
      }
      s.w_index[put] = j;
      s.w_value[put] = B.value[p];
    }
  std::fill(cnt, cnt + m, 0);
  std::fill(s.colpos, s.colpos + m, -1);
  std::fill(s.rowpos, s.rowpos + m, -1);
  s.lbeg[0] = 0;
  s.ubeg[0] = 0;
  int32_t rank = 0;
  // The sign of singleton_order decides which pass goes first. The second pass continues from the
  // rank of the first and makes its own counts, leaving out what is already pivoted.
  if (s.singleton_order < 0) {
    rank = pivot_row_singletons(s, B, rank);
    rank = pivot_column_singletons(s, rank);
  } else {
    rank = pivot_column_singletons(s, rank);
    rank = pivot_row_singletons(s, B, rank);
  }
  s.x(matrix_nonzeros) = static_cast<double>(nnz);
  s.x(sparselu::rank) = rank;
  return lu_ok;
}

// ---------------------------------------------------------------- phase 2
int prepare_active_matrix(factor_state& s, const Matrix& B) {
  const int32_t m = s.m;
  const int32_t rank = static_cast<int32_t>(s.ix(sparselu::rank));
  int64_t e = 0;
  for (int32_t j = 0; j < m; ++j) {
    if (s.colpos[j] != -1) continue;
    for (int32_t p = B.begin[j]; p < B.end[j]; ++p)
      if (s.rowpos[B.index[p]] == -1) ++e;
  }
  // The factor 2 covers the column lines and the row lines. With e = 100 entries, stretch 0.5, 10
  // active columns and pad 4 this asks for 2 * (50 + 100 + 40) = 380 slots.
  const int64_t need = 2 * static_cast<int64_t>(e * s.stretch + e + (int64_t)(m - rank) * s.pad);
  if (s.wcap < need) {
    s.w_extra = need - s.wcap;
    return lu_reallocate;
  }
  init_line_file(s, 2 * m);
  // In these circular lists 0 to m-1 are the columns or rows themselves and m + n is the head for
  // count n. The extra head 2m + 1 is where choose_pivot parks rows.
  init_count_lists(s.col_next, s.col_prev, m, m + 2);
  init_count_lists(s.row_next, s.row_prev, m, m + 2);
  int64_t least_col = m + 2, least_row = m + 2;
  int32_t put = 0;
  int32_t* rcount = s.marker;
  e = 0;
  for (int32_t j = 0; j < m; ++j) {
    s.wbeg[j] = s.wend[j] = put;
    if (s.colpos[j] != -1) continue;
    int32_t cnt = 0;
    double cmax = 0.0;
    for (int32_t p = B.begin[j]; p < B.end[j]; ++p)
      if (s.rowpos[B.index[p]] == -1) {
        ++cnt;
        cmax = std::max(cmax, std::fabs(B.value[p]));
      }
    // A column without a usable entry gets an empty line and goes on the count 0 list, from which
    // choose_pivot takes it as dependent. Its entries are not counted for the rows either, so the
    // two copies keep the same pattern.
    if (cmax == 0.0 || cmax < s.abstol) {
      s.colmax[j] = 0.0;
      list_add(s.col_next, s.col_prev, m, j);
      continue;
    }
    s.colmax[j] = cmax;
    list_add(s.col_next, s.col_prev, m + cnt, j);
    least_col = std::min<int64_t>(least_col, cnt);
    for (int32_t p = B.begin[j]; p < B.end[j]; ++p) {
      const int32_t i = B.index[p];
      if (s.rowpos[i] != -1) continue;
      s.w_index[put] = i;
      s.w_value[put] = B.value[p];
      ++put;
      ++rcount[i];
    }
    s.wend[j] = put;
    e += cnt;
    put += static_cast<int32_t>(spare(s, cnt));
  }
  for (int32_t i = 0; i < m; ++i) {
    const int32_t l = m + i;
    s.wbeg[l] = s.wend[l] = put;
    if (s.rowpos[i] != -1) continue;
    const int32_t cnt = rcount[i];
    rcount[i] = 0;
    list_add(s.row_next, s.row_prev, m + cnt, i);
    if (cnt > 0) least_row = std::min<int64_t>(least_row, cnt);
    put += cnt + static_cast<int32_t>(spare(s, cnt));
  }
  s.wbeg[2 * m] = put;
  // The row lines were laid out empty at their final places. Each wend moves up as the columns are
  // scattered and ends after the count found above.
  for (int32_t j = 0; j < m; ++j)
    for (int32_t p = s.wbeg[j]; p < s.wend[j]; ++p) {
      const int32_t l = m + s.w_index[p];
      s.w_index[s.wend[l]++] = j;
    }
  s.x(least_column_count) = static_cast<double>(least_col);
  s.x(least_row_count) = static_cast<double>(least_row);
  s.x(bump_dimension) = m - rank;
  s.x(bump_nonzeros) = static_cast<double>(e);
  return lu_ok;
}

// ---------------------------------------------------------------- phase 3
inline int32_t col_count(const factor_state& s, int32_t j) { return s.wend[j] - s.wbeg[j]; }
inline int32_t row_count(const factor_state& s, int32_t i) {
  return s.wend[s.m + i] - s.wbeg[s.m + i];
}

// Has to follow every change in a column's length, because the pivot search trusts the lists. The
// least count is only ever lowered here, so it is a lower bound that choose_pivot raises again.
void relink_col(factor_state& s, int32_t c) {
  const int32_t n = col_count(s, c);
  list_remove(s.col_next, s.col_prev, c);
  list_add(s.col_next, s.col_prev, s.m + n, c);
  if (n > 0 && n < s.x(least_column_count)) s.x(least_column_count) = n;
}
// Besides moving the row to the list of its new count, this brings a parked row back into the
// search.
void relink_row(factor_state& s, int32_t r) {
  const int32_t n = row_count(s, r);
  list_remove(s.row_next, s.row_prev, r);
  list_add(s.row_next, s.row_prev, s.m + n, r);
  if (n > 0 && n < s.x(least_row_count)) s.x(least_row_count) = n;
}

// The last entry fills the gap, so the order within a line is not kept, and a loop over the same
// line would have to look at slot p again. An index that is not in the line changes nothing.
void remove_from_line(factor_state& s, int32_t line, int32_t idx) {
  for (int32_t p = s.wbeg[line]; p < s.wend[line]; ++p)
    if (s.w_index[p] == idx) {
      const int32_t last = --s.wend[line];
      s.w_index[p] = s.w_index[last];
      s.w_value[p] = s.w_value[last];
      return;
    }
}

// Takes a column with no entry fit for a pivot out of the active matrix. Its rows lose it and are
// relisted, its line is emptied, and the count 0 list hands it to choose_pivot, which reports it
// as dependent.
void retire_column(factor_state& s, int32_t c) {
  const int32_t m = s.m;
  for (int32_t p = s.wbeg[c]; p < s.wend[c]; ++p) {
    const int32_t r = s.w_index[p];
    remove_from_line(s, m + r, c);
    relink_row(s, r);
  }
  s.colmax[c] = 0.0;
  s.wend[c] = s.wbeg[c];
  list_remove(s.col_next, s.col_prev, c);
  list_add(s.col_next, s.col_prev, m, c);
}

// Looks for the entry with the least (row count - 1) * (column count - 1) among those large enough
// within their column, going through the lists by increasing count n. The answer is left in
// chosen_row and chosen_column: a row of -1 with a valid column marks a dependent column, and -1
// in both means that no entry was acceptable.
void choose_pivot(factor_state& s) {
  const int32_t m = s.m;
  if (s.col_next[m] != m) {
    s.x(chosen_row) = -1;
    s.x(chosen_column) = s.col_next[m];
    return;
  }
  // Both least counts may be too low, since lines leave the lists without raising them. The search
  // starts at the bound and afterwards stores the first count at which it really met a column or
  // row.
  int64_t n0 = s.ix(least_column_count);
  if (s.row_search) n0 = std::min(n0, s.ix(least_row_count));
  n0 = std::max<int64_t>(n0, 1);
  int64_t best = static_cast<int64_t>(m) * m;
  int32_t bi = -1, bj = -1;
  int64_t searched = 0;
  int64_t first_col = -1, first_row = -1;
  const int64_t limit = std::max(1, s.search_limit);
  bool done = false;
  for (int64_t n = n0; n <= m && !done; ++n) {
    for (int32_t j = s.col_next[m + n]; j != m + n && !done; j = s.col_next[j]) {
      if (first_col < 0) first_col = n;
      const double cmax = s.colmax[j];
      if (cmax == 0.0 || cmax < s.abstol) continue;
      // With a column maximum of 8 and a relative tolerance of 0.1, an entry needs at least 0.8,
      // or abstol if that is larger. The negated comparison below also turns away entries that are
      // not numbers.
      const double t = std::max(s.abstol, cmax * s.reltol);
      for (int32_t p = s.wbeg[j]; p < s.wend[j]; ++p) {
        const double a = std::fabs(s.w_value[p]);
        if (a == 0.0 || !(a >= t)) continue;
        const int32_t i = s.w_index[p];
        const int64_t cost = static_cast<int64_t>(row_count(s, i) - 1) * (n - 1);
        if (cost < best) {
          best = cost;
          bi = i;
          bj = j;
          // with rows searched too, no later candidate can be cheaper enough
          if (s.row_search && best <= (n - 1) * (n - 1)) {
            // At n = 3 the shorter columns and rows have been dealt with, so apart from parked
            // rows whatever follows costs at least 2 * 2 = 4. A pivot of cost 4 therefore ends the
            // search.
            done = true;
            break;
          }
        }
      }
      if (done) break;
      ++searched;
      if (searched >= limit) done = true;
    }
    if (done || !s.row_search) continue;
    for (int32_t i = s.row_next[m + n]; i != m + n && !done;) {
      // The successor is read first, because parking moves row i to another list and changes its
      // links.
      const int32_t inext = s.row_next[i];
      if (first_row < 0) first_row = n;
      bool cheap = false, accepted = false;
      for (int32_t p = s.wbeg[m + i]; p < s.wend[m + i] && !done; ++p) {
        const int32_t j = s.w_index[p];
        const int64_t cost = static_cast<int64_t>(col_count(s, j) - 1) * (n - 1);
        if (cost >= best) continue;
        cheap = true;
        const double cmax = s.colmax[j];
        if (cmax == 0.0 || cmax < s.abstol) continue;
        // Row lines carry no values, so the size of the entry has to be looked up in its column.
        for (int32_t q = s.wbeg[j]; q < s.wend[j]; ++q)
          if (s.w_index[q] == i) {
            const double a = std::fabs(s.w_value[q]);
            if (a >= s.abstol && a >= cmax * s.reltol) {
              best = cost;
              bi = i;
              bj = j;
              accepted = true;
              // All columns of count n have been searched by now, so the remaining ones have at
              // least n + 1 entries. For n = 3 the bound is 2 * 3 = 6.
              if (cost <= (n - 1) * n) done = true;
            }
            break;
          }
      }
      if (cheap && !accepted) {
        // no acceptable entry among its cheap columns: park the row until
        // its count changes
        list_remove(s.row_next, s.row_prev, i);
        list_add(s.row_next, s.row_prev, 2 * m + 1, i);
      } else {
        ++searched;
        if (searched >= limit) done = true;
      }
      i = inext;
    }
  }
  s.x(pivot_search_total) += static_cast<double>(searched);
  if (first_col > 0) s.x(least_column_count) = static_cast<double>(first_col);
  if (first_row > 0) s.x(least_row_count) = static_cast<double>(first_row);
  s.x(chosen_row) = bi;
  s.x(chosen_column) = bj;
}

// Pivot column j holds only row i's entry besides the others of its rows:
// row i has no other column. L column from the rest of j, U row empty.
void eliminate_row_singleton(factor_state& s, int32_t i, int32_t j, int32_t rank) {
  const int32_t m = s.m;
  double piv = 0.0;
  for (int32_t p = s.wbeg[j]; p < s.wend[j]; ++p)
    if (s.w_index[p] == i) piv = s.w_value[p];
  int32_t lput = s.lbeg[rank];
  for (int32_t p = s.wbeg[j]; p < s.wend[j]; ++p) {
    const int32_t r = s.w_index[p];
    if (r == i) continue;
    const double l = s.w_value[p] / piv;
    // A multiplier at or below the drop tolerance is not stored, but its row must still lose
    // column j below, or the row line would point to an eliminated column.
    if (std::fabs(l) > s.droptol) {
      s.l_index[lput] = r;
      s.l_value[lput] = l;
      ++lput;
    }
    remove_from_line(s, m + r, j);
    relink_row(s, r);
  }
  s.l_index[lput++] = -1;
  s.lbeg[rank + 1] = lput;
  s.ubeg[rank + 1] = s.ubeg[rank];
  s.colmax[j] = piv;
  list_remove(s.col_next, s.col_prev, j);
  list_remove(s.row_next, s.row_prev, i);
  s.wend[j] = s.wbeg[j];
}

// Column j holds row i only: the other entries of row i become the U row
// and leave their columns. L column empty.
void eliminate_column_singleton(factor_state& s, int32_t i, int32_t j, int32_t rank) {
  const int32_t m = s.m;
  const double piv = s.w_value[s.wbeg[j]];
  int32_t uput = s.ubeg[rank];
  for (int32_t p = s.wbeg[m + i]; p < s.wend[m + i]; ++p) {
    const int32_t c = s.w_index[p];
    if (c == j) continue;
    // The maximum is rebuilt from the entries that stay, because the row i entry now leaving may
    // have been the largest. The pivot threshold would otherwise be too strict for this column.
    double cmax = 0.0;
    for (int32_t t = s.wbeg[c]; t < s.wend[c]; ++t) {
      if (s.w_index[t] == i) {
        const double u = s.w_value[t];
        if (std::fabs(u) > s.droptol) {
          s.u_index[uput] = c;
          s.u_value[uput] = u;
          ++uput;
        }
        const int32_t last = --s.wend[c];
        s.w_index[t] = s.w_index[last];
        s.w_value[t] = s.w_value[last];
        // If the row i entry was the last one, slot t now lies past the end and must not count
        // towards the maximum. Otherwise it holds the entry moved in from the end, which is
        // measured next.
        if (t == last) break;
      }
      cmax = std::max(cmax, std::fabs(s.w_value[t]));
    }
    s.colmax[c] = cmax;
    relink_col(s, c);
  }
  s.l_index[s.lbeg[rank]] = -1;
  s.lbeg[rank + 1] = s.lbeg[rank] + 1;
  s.ubeg[rank + 1] = uput;
  s.colmax[j] = piv;
  list_remove(s.col_next, s.col_prev, j);
  list_remove(s.row_next, s.row_prev, i);
  s.wend[j] = s.wbeg[j];
}

// Column j holds row i and one other row r: every other column of row i
// is updated in place (the fill entry of row r takes the place of its row i
// entry). Returns lu_reallocate when W lacks room for row line r.
int eliminate_column_doubleton(factor_state& s, int32_t i, int32_t j, int32_t rank) {
  const int32_t m = s.m;
  const int32_t head = 2 * m;
  const int32_t nr = row_count(s, i);
  int32_t r = -1;
  double piv = 0.0, vr = 0.0;
  for (int32_t p = s.wbeg[j]; p < s.wend[j]; ++p)
    if (s.w_index[p] == i)
      piv = s.w_value[p];
    else {
      r = s.w_index[p];
      vr = s.w_value[p];
    }
  {
    // Reserves for the worst case, in which all nr - 1 other columns are new to row r, before any
    // entry changes. On lu_reallocate the chosen pivot stays recorded and the next call repeats
    // it. Compaction moves lines, so positions are read from wbeg only after this block.
    const int64_t n = row_count(s, r) + nr - 1;
    const int64_t room = static_cast<int64_t>(n * (1 + s.stretch) + s.pad);
    int64_t free = static_cast<int64_t>(s.wend[head]) - s.wbeg[head];
    if (free < room) {
      compact_line_file(s, head);
      s.x(file_compressions) += 1;
      free = static_cast<int64_t>(s.wend[head]) - s.wbeg[head];
      if (free < room) {
        s.w_extra = room - free;
        return lu_reallocate;
      }
    }
  }
  // Example: pivot 2 and second entry 1 give l = 0.5. A column with 4 in row i and nothing in row
  // r gets the fill -4 * 0.5 = -2, one with 3 in row r is updated to 3 - 2 = 1, and one with 2
  // there cancels to 0 and loses row r.
  const double l = vr / piv;
  // marks on the columns of row i: -2 leaves row line r, -4 joins it
  const int32_t lr = m + r;
  int32_t uput = s.ubeg[rank];
  int32_t fills = 0;
  for (int32_t p = s.wbeg[m + i]; p < s.wend[m + i]; ++p) {
    const int32_t c = s.w_index[p];
    if (c == j) continue;
    int32_t pi = -1, ps = -1;
    for (int32_t t = s.wbeg[c]; t < s.wend[c]; ++t) {
      if (s.w_index[t] == i) pi = t;
      if (s.w_index[t] == r) ps = t;
    }
    const double x = s.w_value[pi];
    if (std::fabs(x) > s.droptol) {
      s.u_index[uput] = c;
      s.u_value[uput] = x;
      ++uput;
    }
    bool remove_pi = true;
    if (ps < 0) {
      const double f = -x * l;
      if (std::fabs(f) > s.droptol) {
        // Reusing the slot of the row i entry means that no column grows in this routine, which is
        // why only row line r needed room.
        s.w_index[pi] = r;
        s.w_value[pi] = f;
        remove_pi = false;
        s.colpos[c] = -4;  // gains row r
        ++fills;
      }
    } else {
      const double y = s.w_value[ps] - x * l;
      if (std::fabs(y) > s.droptol) {
        s.w_value[ps] = y;
      } else {
        // leaves row line r; the row i entry goes below
        const int32_t last = --s.wend[c];
        s.w_index[ps] = s.w_index[last];
        s.w_value[ps] = s.w_value[last];
        // Closing the gap at ps moved the last entry. If that was the row i entry, it now sits at
        // ps and has to be removed from there.
        if (pi == last) pi = ps;
        s.colpos[c] = -2;
      }
    }
    if (remove_pi) {
      const int32_t last = --s.wend[c];
      s.w_index[pi] = s.w_index[last];
      s.w_value[pi] = s.w_value[last];
    }
    double cmax = 0.0;
    for (int32_t t = s.wbeg[c]; t < s.wend[c]; ++t) cmax = std::max(cmax, std::fabs(s.w_value[t]));
    s.colmax[c] = cmax;
    relink_col(s, c);
  }
  // row line r: loses j and the removed columns, gains the fills
  int32_t put = s.wbeg[lr];
  // The departures are squeezed out first, so their slots are free for the fills. The -2 marks are
  // cleared on the way, and the -4 marks last until the fills are appended.
  for (int32_t p = s.wbeg[lr]; p < s.wend[lr]; ++p) {
    const int32_t c = s.w_index[p];
    const int32_t mark = s.colpos[c];
    if (mark == -2) s.colpos[c] = -1;
    if (c == j || mark == -2) continue;
    s.w_index[put++] = c;
  }
  s.wend[lr] = put;
  // The free slots of a line reach to the start of the next line in file order. Only when the
  // fills do not fit there is the line moved to the end, into the room reserved above.
  if (s.wbeg[s.wnext[lr]] - s.wend[lr] < fills) {
    const int64_t n = s.wend[lr] - s.wbeg[lr] + fills;
    move_line_to_end(s, head, lr, static_cast<int64_t>(n * s.stretch + fills + s.pad));
  }
  for (int32_t p = s.wbeg[m + i]; p < s.wend[m + i]; ++p) {
    const int32_t c = s.w_index[p];
    if (c != j && s.colpos[c] == -4) {
      s.w_index[s.wend[lr]++] = c;
      s.colpos[c] = -1;
    }
  }
  relink_row(s, r);
  int32_t lput = s.lbeg[rank];
  if (std::fabs(l) > s.droptol) {
    s.l_index[lput] = r;
    s.l_value[lput] = l;
    ++lput;
  }
  s.l_index[lput++] = -1;
  s.lbeg[rank + 1] = lput;
  s.ubeg[rank + 1] = uput;
  s.colmax[j] = piv;
  list_remove(s.col_next, s.col_prev, j);
  list_remove(s.row_next, s.row_prev, i);
  s.wend[j] = s.wbeg[j];
  return lu_ok;
}

// columns of row i (other than j) whose maximum fell to 0 or below the
// pivot tolerance retire
void retire_weak_columns(factor_state& s, int32_t i, int32_t j) {
  // Reads the columns from row line i, so callers empty that line only afterwards. The maxima must
  // already leave out the row i entry.
  const int32_t m = s.m;
  for (int32_t p = s.wbeg[m + i]; p < s.wend[m + i]; ++p) {
    const int32_t c = s.w_index[p];
    if (c != j && (s.colmax[c] == 0.0 || s.colmax[c] < s.abstol)) retire_column(s, c);
  }
}

// General elimination of pivot (i, j) with q = count of column j - 1 other
// rows. Each other column c of row i is updated through a dense work vector
// indexed by the numbers 1..q of the rows of column j; then each of those
// rows gets back the columns whose updated entry was kept. The short kernel
// (q up to 64) drops updated entries at or below the drop tolerance and
// records them in one 64-bit mask per column, kept in the value slots of
// row line i (row lines hold column indices only); the long kernel keeps
// all q results. Returns lu_reallocate when W lacks room after one
// compaction.
template <bool kShort>
int eliminate_general(factor_state& s, int32_t i, int32_t j, int32_t rank) {
  // Each column of row i may gain q entries and each row of column j up to nr - 1, and any of
  // these lines may have to move. Room for all of them is secured before the first change. No
  // compaction follows, so the positions cb and rb stay valid to the end.
  const int32_t m = s.m;
  const int32_t head = 2 * m;
  const int32_t nr = row_count(s, i);
  const int32_t q = col_count(s, j) - 1;
  int64_t room = 0;
  for (int32_t p = s.wbeg[m + i]; p < s.wend[m + i]; ++p) {
    const int32_t c = s.w_index[p];
    if (c == j) continue;
    const int64_t n = col_count(s, c) + q;
    room += static_cast<int64_t>(n * s.stretch + n + s.pad);
  }
  for (int32_t p = s.wbeg[j]; p < s.wend[j]; ++p) {
    const int32_t r = s.w_index[p];
    if (r == i) continue;
    const int64_t n = row_count(s, r) + nr - 1;
    room += static_cast<int64_t>(n * s.stretch + n + s.pad);
  }
  int64_t free = static_cast<int64_t>(s.wend[head]) - s.wbeg[head];
  if (free < room) {
    compact_line_file(s, head);
    s.x(file_compressions) += 1;
    free = static_cast<int64_t>(s.wend[head]) - s.wbeg[head];
    if (free < room) {
      s.w_extra = room - free;
      return lu_reallocate;
    }
  }
  // pivot to the front of column j and j to the front of row i
  const int32_t cb = s.wbeg[j], rb = s.wbeg[m + i];
  // With the pivot in front, the row numbered k is found at cb + k throughout this routine, which
  // ties the markers, the multipliers and the work vector together.
  for (int32_t p = cb; p < s.wend[j]; ++p)
    if (s.w_index[p] == i) {
      std::swap(s.w_index[p], s.w_index[cb]);
      std::swap(s.w_value[p], s.w_value[cb]);
      break;
    }
  for (int32_t p = rb; p < s.wend[m + i]; ++p)
    if (s.w_index[p] == j) {
      std::swap(s.w_index[p], s.w_index[rb]);
      break;
    }
  const int32_t re = s.wend[m + i];
  const double piv = s.w_value[cb];
  // rows of column j numbered 1..q, their multipliers in work vector 1
  double* mult = s.work1;
  for (int32_t k = 1; k <= q; ++k) {
    s.marker[s.w_index[cb + k]] = k;
    mult[k - 1] = s.w_value[cb + k] / piv;
  }
  // the other columns of row i
  double* work = s.work0;
  int32_t uput = s.ubeg[rank];
  for (int32_t p = rb + 1; p < re; ++p) {
    const int32_t c = s.w_index[p];
    s.colpos[c] = -2;  // a column of row i, for the row lines below
    int32_t keep = s.wbeg[c], front = -1;
    for (int32_t t = s.wbeg[c]; t < s.wend[c]; ++t) {
      const int32_t r = s.w_index[t];
      // A marker of 0 means that the row is not in column j, and such entries slide together at
      // the front of the line. The others go to the work vector, where rows missing from column c
      // keep 0, so that fill and update follow the same formula.
      const int32_t k = s.marker[r];
      if (k > 0) {
        work[k - 1] = s.w_value[t];
        continue;
      }
      if (r == i) front = keep;
      s.w_index[keep] = r;
      s.w_value[keep] = s.w_value[t];
      ++keep;
    }
    s.wend[c] = keep;
    const int32_t b = s.wbeg[c];
    // The row i entry goes to the front so that it can be dropped later by advancing wbeg, without
    // shifting the rest of the column.
    std::swap(s.w_index[front], s.w_index[b]);
    std::swap(s.w_value[front], s.w_value[b]);
    const double u = s.w_value[b];
    double cmax = 0.0;
    for (int32_t t = b + 1; t < keep; ++t) cmax = std::max(cmax, std::fabs(s.w_value[t]));
    const int32_t len = keep - b;
    // Up to q results will be appended. The line may move here, so b is out of date from this
    // point and positions are read from wbeg and wend again.
    if (s.wbeg[s.wnext[c]] - s.wend[c] < q) move_line_to_end(s, head, c, spare(s, len + q) + q);
    uint64_t dropped = 0;
    int32_t put = s.wend[c];
    for (int32_t k = 1; k <= q; ++k) {
      // With u = 4 and multiplier 0.5, an old value of 3 becomes 1 and a missing entry becomes the
      // fill -2. Resetting the slot right away leaves the work vector zero for the next column.
      const double v = work[k - 1] - mult[k - 1] * u;
      work[k - 1] = 0.0;
      if (kShort && !(std::fabs(v) > s.droptol)) {
        // Bit k - 1 records that row number k does not keep this column. With q = 3 and only the
        // second result dropped, the mask is binary 010 and the loop over the rows below leaves
        // the column out of that row alone.
        dropped |= uint64_t{1} << (k - 1);
        continue;
      }
      s.w_index[put] = s.w_index[cb + k];
      s.w_value[put] = v;
      ++put;
      cmax = std::max(cmax, std::fabs(v));
    }
    s.wend[c] = put;
    if (kShort) s.w_value[p] = std::bit_cast<double>(dropped);
    if (std::fabs(u) > s.droptol) {
      s.u_index[uput] = c;
      s.u_value[uput] = u;
      ++uput;
    }
    ++s.wbeg[c];  // the row i entry leaves for U
    s.colmax[c] = cmax;
    relink_col(s, c);
  }
  s.ubeg[rank + 1] = uput;
  // the rows of column j: the columns of row i leave and come back where
  // their updated entry was kept
  for (int32_t k = 1; k <= q; ++k) {
    // Each row first gives up j and all columns of row i, then takes back those with a stored
    // entry. Fill and cancellation are thus handled alike, without asking whether the row held the
    // column before.
    const int32_t l = m + s.w_index[cb + k];
    int32_t put = s.wbeg[l];
    for (int32_t p = s.wbeg[l]; p < s.wend[l]; ++p) {
      const int32_t c = s.w_index[p];
      if (c == j || s.colpos[c] == -2) continue;
      s.w_index[put++] = c;
    }
    s.wend[l] = put;
    const int32_t len = put - s.wbeg[l];
    if (s.wbeg[s.wnext[l]] - s.wend[l] < nr - 1)
      move_line_to_end(s, head, l, spare(s, len + nr - 1) + nr - 1);
    put = s.wend[l];
    if (kShort) {
      const uint64_t bit = uint64_t{1} << (k - 1);
      for (int32_t p = rb + 1; p < re; ++p)
        if (!(std::bit_cast<uint64_t>(s.w_value[p]) & bit)) s.w_index[put++] = s.w_index[p];
    } else {
      for (int32_t p = rb + 1; p < re; ++p) s.w_index[put++] = s.w_index[p];
    }
    s.wend[l] = put;
    relink_row(s, l - m);
  }
  for (int32_t p = rb + 1; p < re; ++p) s.colpos[s.w_index[p]] = -1;
  // the L column
  int32_t lput = s.lbeg[rank];
  for (int32_t k = 1; k <= q; ++k) {
    const int32_t r = s.w_index[cb + k];
    // The markers are cleared through column j's own line, so this has to happen before that line
    // is emptied below.
    s.marker[r] = 0;
    const double l = mult[k - 1];
    if (std::fabs(l) > s.droptol) {
      s.l_index[lput] = r;
      s.l_value[lput] = l;
      ++lput;
    }
  }
  s.l_index[lput++] = -1;
  s.lbeg[rank + 1] = lput;
  s.colmax[j] = piv;
  list_remove(s.col_next, s.col_prev, j);
  list_remove(s.row_next, s.row_prev, i);
  retire_weak_columns(s, i, j);
  s.wend[j] = s.wbeg[j];
  s.wend[m + i] = s.wbeg[m + i];
  return lu_ok;
}

int eliminate_short_column(factor_state& s, int32_t i, int32_t j, int32_t rank) {
  return eliminate_general<true>(s, i, j, rank);
}
int eliminate_long_column(factor_state& s, int32_t i, int32_t j, int32_t rank) {
  return eliminate_general<false>(s, i, j, rank);
}

// Carries out one pivot with the cheapest routine its shape allows: no other column in the row, no
// other row in the column, one other row, or the general elimination. The caller advances the rank
// only after lu_ok.
int eliminate_pivot(factor_state& s, int32_t i, int32_t j) {
  const int32_t m = s.m;
  const int32_t rank = static_cast<int32_t>(s.ix(sparselu::rank));
  const int32_t nc = col_count(s, j), nr = row_count(s, i);
  const int32_t q = nc - 1;
  // memory
  const int64_t lput0 = s.lbeg[rank], uput0 = s.ubeg[rank];
  // The L column needs nc slots, for nc - 1 multipliers and the closing -1. The U row needs nr -
  // 1, as it has no mark during elimination. A shortage in both is reported in the same return.
  if (s.lcap - lput0 < nc) s.l_extra = nc - (s.lcap - lput0);
  if (s.ucap - uput0 < nr - 1) {
    s.u_extra = nr - 1 - (s.ucap - uput0);
    return lu_reallocate;
  }
  if (s.l_extra) return lu_reallocate;
  if (nr == 1 || nc == 1) {
    if (nr == 1)
      eliminate_row_singleton(s, i, j, rank);
    else
      eliminate_column_singleton(s, i, j, rank);
    s.x(elimination_work) += static_cast<double>(q) * (nr - 1);
    retire_weak_columns(s, i, j);
    s.wend[m + i] = s.wbeg[m + i];
    return lu_ok;
  }
  s.x(elimination_work) += static_cast<double>(q) * (nr - 1);
  if (nc == 2) {
    const int st = eliminate_column_doubleton(s, i, j, rank);
    if (st != lu_ok) return st;
    retire_weak_columns(s, i, j);
    s.wend[m + i] = s.wbeg[m + i];
    return lu_ok;
  }
  // The short kernel is limited to 64 rows because its mask has one bit for each row of the pivot
  // column besides the pivot row.
  return q <= 64 ? eliminate_short_column(s, i, j, rank) : eliminate_long_column(s, i, j, rank);
}

// Each pass settles one column, either as pivoted or as dependent, until the two counts add up to
// m. A pivot still recorded from an interrupted call is taken up again without a new search.
int eliminate(factor_state& s) {
  const int32_t m = s.m;
  while (s.ix(rank) + s.ix(dependent_columns) < m) {
    if (s.ix(chosen_column) < 0) choose_pivot(s);
    const int32_t i = static_cast<int32_t>(s.ix(chosen_row));
    const int32_t j = static_cast<int32_t>(s.ix(chosen_column));
    if (j < 0) {
      // No acceptable pivot is left in any active column (their entries are
      // not numbers): every column still active is dependent.
      s.x(dependent_columns) = m - s.ix(rank);
      break;
    }
    if (i < 0) {
      // The column keeps position -1, which is how phase 4 recognises it when it pairs the
      // dependent rows and columns.
      s.x(dependent_columns) += 1;
      list_remove(s.col_next, s.col_prev, j);
      s.x(chosen_column) = -1;
      continue;
    }
    const int st = eliminate_pivot(s, i, j);
    if (st != lu_ok) return st;
    const int32_t rank = static_cast<int32_t>(s.ix(sparselu::rank));
    s.rowpos[i] = rank;
    s.colpos[j] = rank;
    s.x(chosen_row) = -1;
    s.x(chosen_column) = -1;
    s.x(sparselu::rank) = rank + 1;
  }
  return lu_ok;
}

// ---------------------------------------------------------------- phase 4
int assemble_factors(factor_state& s) {
  // Turns the output of the elimination into the final storage: U by rows in W, U by columns in
  // the U arrays, and the maps between pivot rows and columns. All space tests come before the
  // first write, so the phase can be repeated from its start.
  const int32_t m = s.m;
  const int32_t rank = static_cast<int32_t>(s.ix(sparselu::rank));
  const int64_t lused = s.lbeg[rank];
  const int64_t u = s.ubeg[rank];
  const int64_t wneed = static_cast<int64_t>(u * s.stretch + u + (int64_t)m * s.pad);
  // L twice (by columns and by rows, each entry closed by -1)
  const int64_t uneed = m + u + 1, lneed = 2 * (lused + (m - rank));
  if (s.wcap < wneed) s.w_extra = wneed - s.wcap;
  if (s.w_extra) return lu_reallocate;
  if (s.lcap < lneed) s.l_extra = lneed - s.lcap;
  // The column form of U needs its u entries, a closing -1 for up to m columns and the shared slot
  // 0. For u = 10 and m = 4 that is 15.
  if (s.ucap < uneed) s.u_extra = uneed - s.ucap;
  if (s.l_extra || s.u_extra) return lu_reallocate;
  // dependent positions: unpivoted rows and columns paired in index order
  int32_t ri = 0, cj = 0, lput = static_cast<int32_t>(lused);
  for (int32_t k = rank; k < m; ++k) {
    while (s.rowpos[ri] >= 0) ++ri;
    while (s.colpos[cj] >= 0) ++cj;
    // Example with m = 4 and rank 2: if rows 1 and 3 and columns 0 and 2 are unpivoted, row 1 is
    // paired with column 0 at position 2 and row 3 with column 2 at position 3. Each pair gets
    // pivot 1 and empty factor parts.
    s.rowpos[ri] = k;
    s.colpos[cj] = k;
    s.colmax[cj] = 1.0;
    s.l_index[lput++] = -1;
    s.lbeg[k + 1] = lput;
    s.ubeg[k + 1] = s.ubeg[k];
  }
  for (int32_t j = 0; j < m; ++j) s.pseq_col[s.colpos[j]] = j;
  for (int32_t i = 0; i < m; ++i) s.pseq_row[s.rowpos[i]] = i;
  // U rows into W, line c(k) in position order
  init_line_file(s, m);
  int32_t put = 0;
  int64_t unz = 0;
  int32_t* colcnt = s.marker;
  for (int32_t k = 0; k < m; ++k) {
    const int32_t c = s.pseq_col[k];
    s.wbeg[c] = put;
    for (int32_t p = s.ubeg[k]; p < s.ubeg[k + 1]; ++p) {
      const int32_t cc = s.u_index[p];
      // Dependent columns are replaced by unit columns, so their entries in earlier U rows are
      // left out. The residual test makes the same replacement.
      if (s.colpos[cc] >= rank) continue;
      s.w_index[put] = cc;
      s.w_value[put] = s.u_value[p];
      ++put;
      ++colcnt[cc];
    }
    s.wend[c] = put;
    unz += put - s.wbeg[c];
    put += static_cast<int32_t>(spare(s, put - s.wbeg[c]));
  }
  // file order = position order
  int32_t prev = m;
  for (int32_t k = 0; k < m; ++k) {
    const int32_t c = s.pseq_col[k];
    s.wnext[prev] = c;
    s.wprev[c] = prev;
    prev = c;
  }
  s.wnext[prev] = m;
  s.wprev[m] = prev;
  s.wbeg[m] = put;
  // U columns by pivot row
  s.u_index[0] = -1;
  int32_t uput = 1;
  for (int32_t k = 0; k < m; ++k) {
    const int32_t c = s.pseq_col[k], r = s.pseq_row[k];
    const int32_t n = colcnt[c];
    if (n == 0) {
      s.ubeg[r] = 0;
      colcnt[c] = 0;
      continue;
    }
    s.ubeg[r] = uput;
    s.u_index[uput + n] = -1;
    // The count turns into the position of the column's next free slot. Since the rows are then
    // read in position order, each column's entries end up in pivot order.
    colcnt[c] = uput;  // fill pointer
    uput += n + 1;
  }
  for (int32_t k = 0; k < m; ++k) {
    const int32_t c = s.pseq_col[k], r = s.pseq_row[k];
    for (int32_t p = s.wbeg[c]; p < s.wend[c]; ++p) {
      const int32_t t = colcnt[s.w_index[p]]++;
      s.u_index[t] = r;
      s.u_value[t] = s.w_value[p];
    }
  }
  std::fill(colcnt, colcnt + m, 0);
  s.ubeg[m] = uput;
  // maps and diagonals
  double smin = INFINITY, smax = 0.0;
  for (int32_t k = 0; k < m; ++k) {
    const int32_t c = s.pseq_col[k], r = s.pseq_row[k];
    s.diag_row[r] = s.colmax[c];
    // colpos and rowpos change meaning here. Until now they held positions in the pivot sequence,
    // and from now on they map a column to its pivot row and back, while seq_pos and rowseq keep
    // the order.
    s.colpos[c] = r;
    s.rowpos[r] = c;
    s.seq_pos[c] = k;
    s.rowseq[k] = r;
    // Dependent positions take part with their pivot of 1, so for a singular matrix the extremes
    // do not describe the real pivots alone.
    const double a = std::fabs(s.colmax[c]);
    smin = std::min(smin, a);
    smax = std::max(smax, a);
  }
  s.x(smallest_pivot) = smin;
  s.x(largest_pivot) = smax;
  build_l_rows(s);
  s.x(row_eta_count) = 0;
  s.x(row_eta_nonzeros) = 0;
  s.x(pivot_sequence_length) = m;
  // Takes off the m closing marks, one for each L column.
  s.x(l_nonzeros) = static_cast<double>(s.lbeg[m] - m);
  s.x(u_nonzeros) = static_cast<double>(unz);
  return lu_ok;
}

void estimate_norms(factor_state& s) {
  // Computes the one-norms of L and U exactly and estimates those of their inverses by two solves
  // each, first with the transposed factor and then with the factor itself. Both x2 / x1 and xmax
  // are lower bounds on the inverse's norm in exact arithmetic, and the larger is kept.
  const int32_t m = s.m;
  double* x = s.work1;
  // L
  double lnorm = 0.0;
  for (int32_t k = 0; k < m; ++k) {
    double sum = 1.0;
    for (int32_t p = s.lbeg[k]; s.l_index[p] >= 0; ++p) sum += std::fabs(s.l_value[p]);
    lnorm = std::max(lnorm, sum);
  }
  std::fill(x, x + m, 0.0);
  double x1 = 0, xmax = 0, x2 = 0;
  for (int32_t k = m - 1; k >= 0; --k) {
    double t = 0.0;
    for (int32_t p = s.lbeg[k]; s.l_index[p] >= 0; ++p) t -= x[s.l_index[p]] * s.l_value[p];
    const int32_t r = s.rowseq[k];
    // The right-hand side is +1 or -1, whichever makes the entry larger. If L has a single
    // multiplier 0.5 below its unit diagonal, x becomes 1 and then -1.5, so xmax = 1.5, which here
    // is the exact norm of the inverse.
    x[r] = t >= 0 ? t + 1 : t - 1;
    x1 += std::fabs(x[r]);
    xmax = std::max(xmax, std::fabs(x[r]));
  }
  for (int32_t k = 0; k < m; ++k) {
    const double y = x[s.rowseq[k]];
    for (int32_t p = s.lbeg[k]; s.l_index[p] >= 0; ++p) x[s.l_index[p]] -= y * s.l_value[p];
    x2 += std::fabs(y);
  }
  const double linv = m > 0 ? std::max(x2 / x1, xmax) : 0.0;
  // U
  double unorm = 0.0;
  for (int32_t k = 0; k < m; ++k) {
    const int32_t r = s.rowseq[k];
    double sum = std::fabs(s.diag_row[r]);
    for (int32_t p = s.ubeg[r]; s.u_index[p] >= 0; ++p) sum += std::fabs(s.u_value[p]);
    unorm = std::max(unorm, sum);
  }
  std::fill(x, x + m, 0.0);
  x1 = xmax = x2 = 0;
  for (int32_t k = 0; k < m; ++k) {
    const int32_t r = s.rowseq[k];
    double t = 0.0;
    for (int32_t p = s.ubeg[r]; s.u_index[p] >= 0; ++p) t -= x[s.u_index[p]] * s.u_value[p];
    x[r] = (t >= 0 ? t + 1 : t - 1) / s.diag_row[r];
    x1 += std::fabs(x[r]);
    xmax = std::max(xmax, std::fabs(x[r]));
  }
  for (int32_t k = m - 1; k >= 0; --k) {
    const int32_t r = s.rowseq[k];
    x[r] /= s.diag_row[r];
    const double y = x[r];
    for (int32_t p = s.ubeg[r]; s.u_index[p] >= 0; ++p) x[s.u_index[p]] -= y * s.u_value[p];
    x2 += std::fabs(y);
  }
  const double uinv = m > 0 ? std::max(x2 / x1, xmax) : 0.0;
  std::fill(x, x + m, 0.0);
  s.x(l_norm) = lnorm;
  s.x(u_norm) = unorm;
  s.x(l_inverse_norm) = linv;
  s.x(u_inverse_norm) = uinv;
  s.x(l_condition) = lnorm * linv;
  s.x(u_condition) = unorm * uinv;
}

void measure_stability(factor_state& s, const Matrix& B) {
  // Solves with B and with its transpose for right-hand sides of +1 and -1 and measures how far
  // the solutions miss them. The signs are chosen during the first triangular solve so that the
  // solution grows. Both work vectors are zero again on return.
  const int32_t m = s.m;
  const int32_t rank = static_cast<int32_t>(s.ix(sparselu::rank));
  double* b = s.work0;
  double* x = s.work1;
  std::fill(x, x + m, 0.0);
  // forward: L x = b with b chosen by sign, then U
  for (int32_t k = 0; k < m; ++k) {
    const int32_t r = s.rowseq[k];
    const double acc = -x[r];  // sum of L(r, p) x(p) so far
    b[r] = acc <= 0 ? 1.0 : -1.0;
    x[r] = b[r] - acc;
    for (int32_t p = s.lbeg[k]; s.l_index[p] >= 0; ++p) x[s.l_index[p]] -= x[r] * s.l_value[p];
  }
  for (int32_t k = m - 1; k >= 0; --k) {
    const int32_t r = s.rowseq[k];
    x[r] /= s.diag_row[r];
    for (int32_t p = s.ubeg[r]; s.u_index[p] >= 0; ++p) x[s.u_index[p]] -= x[r] * s.u_value[p];
  }
  // Overwrites b with b - Bx. Entry r of x belongs to the column pivoted in row r, and positions
  // from rank on use the unit column that took the dependent column's place.
  for (int32_t k = 0; k < m; ++k) {
    const int32_t r = s.rowseq[k], c = s.pseq_col[k];
    if (k < rank)
      for (int32_t p = B.begin[c]; p < B.end[c]; ++p) b[B.index[p]] -= x[r] * B.value[p];
    else
      b[r] -= x[r];
  }
  double res1 = 0, n1 = 0;
  for (int32_t i = 0; i < m; ++i) {
    res1 += std::fabs(b[i]);
    n1 += std::fabs(x[i]);
  }
  // transposed: U' then L'
  std::fill(x, x + m, 0.0);
  for (int32_t k = 0; k < m; ++k) {
    const int32_t r = s.rowseq[k];
    double t = 0.0;
    for (int32_t p = s.ubeg[r]; s.u_index[p] >= 0; ++p) t += x[s.u_index[p]] * s.u_value[p];
    b[r] = t <= 0 ? 1.0 : -1.0;
    x[r] = (b[r] - t) / s.diag_row[r];
  }
  for (int32_t k = m - 1; k >= 0; --k) {
    const int32_t r = s.rowseq[k];
    double t = 0.0;
    for (int32_t p = s.lbeg[k]; s.l_index[p] >= 0; ++p) t += x[s.l_index[p]] * s.l_value[p];
    x[r] -= t;
  }
  double normone = 0, norminf = 0;
  double* rowsum = s.work0;  // reused after the residual below
  for (int32_t k = 0; k < m; ++k) {
    const int32_t r = s.rowseq[k], c = s.pseq_col[k];
    if (k < rank) {
      double d = 0.0, cs = 0.0;
      for (int32_t p = B.begin[c]; p < B.end[c]; ++p) {
        d += x[B.index[p]] * B.value[p];
        cs += std::fabs(B.value[p]);
      }
      b[r] -= d;
      normone = std::max(normone, cs);
    } else {
      b[r] -= x[r];
      normone = std::max(normone, 1.0);
    }
  }
  double res2 = 0, n2 = 0;
  for (int32_t i = 0; i < m; ++i) {
    res2 += std::fabs(b[i]);
    n2 += std::fabs(x[i]);
  }
  std::fill(rowsum, rowsum + m, 0.0);
  for (int32_t k = 0; k < m; ++k) {
    const int32_t r = s.rowseq[k], c = s.pseq_col[k];
    if (k < rank)
      for (int32_t p = B.begin[c]; p < B.end[c]; ++p) rowsum[B.index[p]] += std::fabs(B.value[p]);
    else
      rowsum[r] += 1.0;
  }
  for (int32_t i = 0; i < m; ++i) norminf = std::max(norminf, rowsum[i]);
  std::fill(rowsum, rowsum + m, 0.0);
  std::fill(x, x + m, 0.0);
  s.x(matrix_norm_one) = normone;
  s.x(matrix_norm_inf) = norminf;
  // m is the one-norm of the right-hand side, whose entries are all +1 or -1. The transposed solve
  // is scaled with the infinity norm of B, because that is the one-norm of its transpose.
  const double a = m > 0 ? res1 / (normone * n1 + m) : 0.0;
  const double c = m > 0 ? res2 / (norminf * n2 + m) : 0.0;
  // a NaN in either test must not read as a small residual
  s.x(residual_check) = (std::isnan(a) || std::isnan(c)) ? NAN : std::max(a, c);
}

}  // namespace

// Runs the four phases in order. Each one records its number before it starts, so a continued call
// enters at the phase that ran out of room. Phase 3 carries on from the contents of L, U and W, so
// enlarged arrays must still hold the old data.
int sparselu_factorize(int32_t* istore, double* xstore, int32_t* l_index, double* l_value,
                       int32_t* u_index, double* u_value, int32_t* w_index, double* w_value,
                       const int32_t* begin, const int32_t* end, const int32_t* index,
                       const double* value, int32_t continue_flag) {
  factor_state s;
  if (unpack_store(s, istore, xstore, l_index, l_value, u_index, u_value, w_index, w_value) !=
      lu_ok)
    return lu_bad_store;
  if (!l_index || !l_value || !u_index || !u_value || !w_index || !w_value || !begin || !end ||
      !index || !value)
    return pack_store(s, lu_null_argument);
  const Matrix B{begin, end, index, value};
  int phase;
  if (continue_flag == 0) {
    clear_factorization(s);
    phase = 1;
  } else {
    phase = static_cast<int>(s.x(factorize_phase));
    // A finished factorisation leaves phase 0 behind, so a continue call without an interrupted
    // run is refused here.
    if (phase < 1 || phase > 4) return pack_store(s, lu_bad_call);
  }
  int st = lu_ok;
  if (phase == 1) {
    s.x(factorize_phase) = 1;
    if ((st = eliminate_singletons(s, B)) != lu_ok) return pack_store(s, st);
    phase = 2;
  }
  if (phase == 2) {
    s.x(factorize_phase) = 2;
    if ((st = prepare_active_matrix(s, B)) != lu_ok) return pack_store(s, st);
    phase = 3;
  }
  if (phase == 3) {
    s.x(factorize_phase) = 3;
    if ((st = eliminate(s)) != lu_ok) return pack_store(s, st);
    phase = 4;
  }
  s.x(factorize_phase) = 4;
  if ((st = assemble_factors(s)) != lu_ok) return pack_store(s, st);
  s.x(factorizations) += 1;
  // Reached only with complete factors. Resetting the phase and the update counters marks the
  // store as freshly factorised, with no updates applied yet.
  s.x(factorize_phase) = 0;
  s.x(updates_since_factorize) = 0;
  s.x(spike_ready) = -1;
  s.x(eta_position) = -1;
  s.x(update_work) = 0;
  estimate_norms(s);
  measure_stability(s, B);
  const double m = s.m;
  s.x(factorize_work_estimate) =
      250 * (0.04 * m + 0.07 * s.x(matrix_nonzeros) + 0.2 * s.x(bump_nonzeros) +
             0.2 * s.x(pivot_search_total) + 0.008 * s.x(elimination_work));
  return pack_store(s, s.ix(rank) < s.m ? lu_singular : lu_ok);
}

}  // namespace sparselu
