// sparselu_update: replaces column j = eta_position of B by the spike that
// the forward sparselu_solve_for_update stored, keeping L. Row r of U (the
// pivot row of j) is eliminated by the row eta of the transposed solve
// (Forrest-Tomlin); when the spike does not meet the eta the column is
// replaced in place and the rows the eta names move behind r.
//
// Pre: spike_ready = 0, eta_position = j >= 0.
// Post: lu_ok with updates_since_factorize + 1; lu_singular_update or
// lu_reallocate with the factors unchanged.
#include <algorithm>
#include <cmath>

#include "internal.h"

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

void append_pair(factor_state& s, int32_t r, int32_t c) {
  int64_t len = s.ix(pivot_sequence_length);
  if (len + 1 > 2 * static_cast<int64_t>(s.m) && len > s.m) {
    compact_pivot_sequence(s);
    len = s.ix(pivot_sequence_length);
  }
  s.pseq_row[len] = r;
  s.pseq_col[len] = c;
  s.seq_pos[c] = static_cast<int32_t>(len);
  s.x(pivot_sequence_length) = static_cast<double>(len + 1);
}

}  // namespace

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
  s.colmax[j] = s.diag_row[r] = g;
  const double ag = std::fabs(g);
  s.x(smallest_pivot) = std::min(s.x(smallest_pivot), ag);
  s.x(largest_pivot) = std::max(s.x(largest_pivot), ag);
  if (has_r && overlap == 0) {
    // in place: r keeps its row; the rows the eta names follow it
    append_pair(s, r, j);
    for (int32_t p = eb; p < ee; ++p) {
      const int32_t i = s.l_index[p];
      append_pair(s, i, s.rowpos[i]);
    }
    s.x(permutation_updates_total) += 1;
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
