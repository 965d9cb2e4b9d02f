// Store layout, parameters, status protocol and the shared list and line
// file routines of sparselu.
#include <algorithm>

#include "tarvos/ipm/sparselu/internal.h"

namespace sparselu {

// Turns the caller's two flat arrays into a factor_state of typed pointers and keeps the
// bookkeeping that outlives a call. An operation such as sparselu_update begins with unpack_store,
// works through the view, and leaves through pack_store, which writes status and extra memory
// demands back to xstore. The line file is a ring of lines in storage order, closed by a head
// whose wbeg and wend bound the free tail of W. Initialisation writes signatures and parameters
// before it unpacks, because unpacking reads them.
int unpack_store(factor_state& s, int32_t* istore, double* xstore, int32_t* l_index,
                 double* l_value, int32_t* u_index, double* u_value, int32_t* w_index,
                 double* w_value) {
  if (!istore || !xstore || istore[0] != store_signature_value ||
      xstore[0] != static_cast<double>(store_signature_value))
    return lu_bad_store;
  s.istore = istore;
  s.xstore = xstore;
  s.l_index = l_index;
  s.l_value = l_value;
  s.u_index = u_index;
  s.u_value = u_value;
  s.w_index = w_index;
  s.w_value = w_value;
  const int32_t m = static_cast<int32_t>(xstore[dimension]);
  s.m = m;
  s.lcap = static_cast<int64_t>(xstore[l_capacity]);
  s.ucap = static_cast<int64_t>(xstore[u_capacity]);
  s.wcap = static_cast<int64_t>(xstore[w_capacity]);
  s.droptol = xstore[drop_tolerance];
  s.abstol = xstore[abs_pivot_tolerance];
  s.reltol = std::min(xstore[rel_pivot_tolerance], 1.0);
  s.singleton_order = static_cast<int>(xstore[singleton_order]);
  s.search_limit = static_cast<int>(xstore[search_limit]);
  s.pad = static_cast<int>(xstore[line_pad]);
  s.stretch = xstore[line_stretch];
  s.garbage = xstore[garbage_ratio];
  s.sparse_ratio = xstore[sparse_limit_ratio];
  s.row_search = xstore[row_search] != 0.0 ? 1 : 0;  // NaN != 0 holds
  // Demands start at zero on each call, so pack_store reports only what this call lacked.
  s.l_extra = s.u_extra = s.w_extra = 0;

  int32_t* p = istore + 1;
  auto take = [&p](int64_t n) {
    int32_t* q = p;
    p += n;
    return q;
  };
  s.col_next = take(2 * m + 2);
  s.col_prev = take(2 * m + 2);
  s.row_next = take(2 * m + 2);
  s.row_prev = take(2 * m + 2);
  s.wbeg = take(2 * m + 1);
  s.wend = take(2 * m + 1);
  s.wnext = take(2 * m + 1);
  s.wprev = take(2 * m + 1);
  s.colpos = take(m);
  s.rowpos = take(m);
  s.lbeg = take(m + 1);
  s.ubeg = take(m + 1);
  s.marker = take(m);
  // From here on, names reuse storage taken above: the pivot sequence lies over the column lists,
  // the row etas over row_next. Writing one side destroys the other, so they cannot be live
  // together.
  s.pseq_col = s.col_next;
  s.pseq_row = s.col_prev;
  s.eta_beg = s.row_next;
  s.eta_row = s.row_next + m + 1;
  s.seq_pos = s.row_prev;
  s.scratch = s.row_prev + m;
  s.rowseq = s.wbeg + m + 1;
  s.lcol_of_row = s.wend + m + 1;
  s.lrow_of_row = s.wnext + m + 1;
  s.dfs_pos = s.wprev + m + 1;
  s.work0 = xstore + 512;
  s.work1 = xstore + 512 + m;
  s.colmax = xstore + 512 + 2 * m;
  s.diag_row = xstore + 512 + 3 * m;
  // an enlarged W is seen at once by the head of the line file
  const int32_t head = xstore[updates_since_factorize] < 0 ? 2 * m : m;
  // Before a factorisation exists the file has 2m lines and head 2m; afterwards, m lines and head
  // m. The choice matters because lcol_of_row starts at wend + m + 1, so its last entry is
  // wend[2m].
  s.wend[head] = static_cast<int32_t>(std::min<int64_t>(s.wcap, INT32_MAX));
  return lu_ok;
}

int pack_store(factor_state& s, int st) {
  s.x(status) = st;
  s.x(l_extra) = static_cast<double>(s.l_extra);
  s.x(u_extra) = static_cast<double>(s.u_extra);
  s.x(w_extra) = static_cast<double>(s.w_extra);
  const double est = s.x(factorize_work_estimate);
  s.x(update_work_ratio) = est > 0 ? s.x(update_work) / est : 0.0;
  return st;
}

void clear_factorization(factor_state& s) {
  s.x(updates_since_factorize) = -1;
  // One rather than zero, so that pack_store gets a defined ratio of 0 / 1 until real work is
  // recorded.
  s.x(factorize_work_estimate) = 1;
  s.x(row_eta_count) = 0;
  for (int k = 76; k <= 80; ++k) s.x(k) = 0;
  for (int k = 82; k <= 84; ++k) s.x(k) = 0;
  for (int k = 88; k <= 111; ++k) s.x(k) = 0;
  s.x(pivot_error) = 0;
  s.x(factorize_phase) = 0;
  s.x(dependent_columns) = 0;
  s.x(mark_stamp) = 0;
  s.x(update_work) = 0;
  for (int k = 269; k <= 269; ++k) s.x(k) = 0;
  s.x(chosen_row) = -1;
  s.x(chosen_column) = -1;
  // Negative values here and in eta_position make sparselu_update answer lu_bad_call until a solve
  // has prepared both.
  s.x(spike_ready) = -1;
  s.x(eta_position) = -1;
  s.x(least_column_count) = 1;
  s.x(least_row_count) = 1;
  s.wend[2 * s.m] = static_cast<int32_t>(std::min<int64_t>(s.wcap, INT32_MAX));
  std::fill(s.marker, s.marker + s.m, 0);
  std::fill(s.work0, s.work0 + s.m, 0.0);
}

int32_t new_stamp(factor_state& s) {
  int64_t stamp = s.ix(mark_stamp);
  // The wipe comes before int32 can overflow, and restarting at 1 keeps stamps distinct from
  // cleared marks. Stamps stay positive, which lets find_cycle use negative marks for
  // predecessors.
  if (stamp > 2147483643) {
    std::fill(s.marker, s.marker + s.m, 0);
    stamp = 0;
  }
  ++stamp;
  s.x(mark_stamp) = static_cast<double>(stamp);
  return static_cast<int32_t>(stamp);
}

void init_count_lists(int32_t* next, int32_t* prev, int32_t n, int32_t k) {
  // A node pointing at itself is a ring of one, so all n + k nodes start unlinked or as empty
  // lists.
  for (int32_t e = 0; e < n + k; ++e) next[e] = prev[e] = e;
}

void init_line_file(factor_state& s, int32_t nlines) {
  for (int32_t l = 0; l <= nlines; ++l) {
    s.wbeg[l] = s.wend[l] = 0;
    s.wnext[l] = l + 1;
    s.wprev[l] = l - 1;
  }
  // Closes the ring through the head: with two lines, next is 1, 2, 0 and prev is 2, 0, 1.
  s.wnext[nlines] = 0;
  s.wprev[0] = nlines;
  if (nlines == 0) s.wnext[0] = s.wprev[0] = 0;
  s.wend[nlines] = static_cast<int32_t>(std::min<int64_t>(s.wcap, INT32_MAX));
}

// The caller must ensure that the free tail holds the line plus extra; nothing is checked here.
// With the head at 40 and extra 4, line [10, 13) becomes [40, 43) and the head moves to 47. The
// old place becomes slack for the preceding line.
void move_line_to_end(factor_state& s, int32_t nlines, int32_t line, int64_t extra) {
  const int32_t head = nlines;
  int32_t put = s.wbeg[head];
  const int32_t b = s.wbeg[line], e = s.wend[line];
  for (int32_t p = b; p < e; ++p) {
    s.w_index[put + (p - b)] = s.w_index[p];
    s.w_value[put + (p - b)] = s.w_value[p];
  }
  s.wbeg[line] = put;
  s.wend[line] = put + (e - b);
  s.wbeg[head] = static_cast<int32_t>(s.wend[line] + extra);
  // unchain and chain before the head
  s.wnext[s.wprev[line]] = s.wnext[line];
  s.wprev[s.wnext[line]] = s.wprev[line];
  // Read after unchaining: if the line was already last, this now gives its predecessor, not the
  // line itself.
  const int32_t last = s.wprev[head];
  s.wprev[line] = last;
  s.wnext[line] = head;
  s.wnext[last] = line;
  s.wprev[head] = line;
  s.x(line_moves) += 1;
}

int64_t compact_line_file(factor_state& s, int32_t nlines) {
  const int32_t head = nlines;
  int64_t bound = 0, used = 0;
  for (int32_t l = s.wnext[head]; l != head; l = s.wnext[l]) {
    const int32_t b = s.wbeg[l], e = s.wend[l];
    // Lines move only towards the front, so the ascending copy is correct even when ranges
    // overlap. If the previous line ends at 3 with spare 4, a line at 20 moves to 7, while one at
    // 5 stays.
    const int32_t nb = static_cast<int32_t>(std::min<int64_t>(b, bound));
    if (nb < b) {
      for (int32_t p = b; p < e; ++p) {
        s.w_index[nb + (p - b)] = s.w_index[p];
        s.w_value[nb + (p - b)] = s.w_value[p];
      }
    }
    s.wbeg[l] = nb;
    s.wend[l] = nb + (e - b);
    used += e - b;
    bound = s.wend[l] + spare(s, e - b);
  }
  s.wbeg[head] = static_cast<int32_t>(std::min<int64_t>(s.wbeg[head], bound));
  return used;
}

void compact_pivot_sequence(factor_state& s) {
  const int64_t len = s.ix(pivot_sequence_length);
  if (len <= s.m) return;
  int32_t put = 0;
  for (int32_t t = 0; t < len; ++t) {
    const int32_t c = s.pseq_col[t];
    // A column appended again leaves its earlier pair behind, and seq_pos names the valid one.
    // With m = 3, columns 0 1 2 1 and seq_pos[1] = 3, position 1 is dropped and 0 2 1 remains.
    if (s.seq_pos[c] != t) continue;
    s.pseq_col[put] = c;
    s.pseq_row[put] = s.pseq_row[t];
    s.seq_pos[c] = put;
    ++put;
  }
  s.x(pivot_sequence_length) = put;
}

int sparselu_initialize(int32_t m, int32_t* istore, double* xstore) {
  // Only the parameter slots, the dimension and the counters since
  // initialisation are set here (clear_factorization and pack_store write
  // the results); every other slot below 512 is left as the caller had it.
  istore[0] = store_signature_value;
  xstore[store_signature] = store_signature_value;
  xstore[l_capacity] = 0;
  xstore[u_capacity] = 0;
  xstore[w_capacity] = 0;
  xstore[drop_tolerance] = 1e-20;
  xstore[abs_pivot_tolerance] = 1e-14;
  xstore[rel_pivot_tolerance] = 0.1;
  xstore[singleton_order] = 1;
  xstore[search_limit] = 3;
  xstore[line_pad] = 4;
  xstore[line_stretch] = 0.3;
  xstore[garbage_ratio] = 0.5;
  xstore[sparse_limit_ratio] = 0.05;
  xstore[spare_parameter] = 0;
  xstore[row_search] = 1;
  xstore[dimension] = m;
  for (int k = factorizations; k <= permutation_updates_total; ++k) xstore[k] = 0;
  for (int k = 85; k <= 87; ++k) xstore[k] = 0;
  // Must precede unpack_store, which reads this slot to choose the line file head.
  xstore[updates_since_factorize] = -1;
  factor_state s;
  unpack_store(s, istore, xstore, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  clear_factorization(s);
  return pack_store(s, lu_ok);
}

}  // namespace sparselu
