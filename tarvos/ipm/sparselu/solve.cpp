// sparselu solves with B and B' (dense and for an update) and the export
// of a fresh factorisation.
//
// Forward: L y = b by positions, the row etas in order, then U by the pivot
// sequence from its end. Transposed: U' by the pivot sequence from its
// start, the row etas in reverse, then L' by positions from the end.
#include <algorithm>
#include <cmath>

#include "tarvos/ipm/sparselu/internal.h"

namespace sparselu {
namespace {

inline bool is_trans(char t) { return t == 'T' || t == 't'; }

// L solve on v (indexed by row) over all positions; drops results at or
// below droptol when drop is set. Returns the operations.
int64_t lower_solve(factor_state& s, double* v, bool drop) {
  int64_t ops = 0;
  for (int32_t k = 0; k < s.m; ++k) {
    const int32_t r = s.rowseq[k];
    const double x = v[r];
    if (x == 0.0) continue;
    for (int32_t p = s.lbeg[k]; s.l_index[p] >= 0; ++p) {
      v[s.l_index[p]] -= x * s.l_value[p];
      ++ops;
    }
    if (drop && std::fabs(x) <= s.droptol) v[r] = 0.0;
  }
  return ops;
}

// the row etas forward; returns the entries applied
int64_t apply_etas(factor_state& s, double* v) {
  const int64_t cnt = s.ix(row_eta_count);
  for (int64_t k = 0; k < cnt; ++k) {
    double dot = 0.0;
    for (int32_t p = s.eta_beg[k]; p < s.eta_beg[k + 1]; ++p)
      dot += s.l_value[p] * v[s.l_index[p]];
    v[s.eta_row[k]] -= dot;
  }
  return cnt > 0 ? s.eta_beg[cnt] - s.eta_beg[0] : 0;
}

}  // namespace

void solve_transposed_into_work0(factor_state& s, const double* rhs, int32_t unit) {
  const int32_t m = s.m;
  double* y = s.work0;
  const int64_t len = s.ix(pivot_sequence_length);
  for (int64_t t = 0; t < len; ++t) {
    const int32_t c = s.pseq_col[t];
    if (s.seq_pos[c] != t) continue;
    const int32_t r = s.pseq_row[t];
    double sum = 0.0;
    for (int32_t p = s.ubeg[r]; s.u_index[p] >= 0; ++p) sum += y[s.u_index[p]] * s.u_value[p];
    const double b = unit >= 0 ? (c == unit ? 1.0 : 0.0) : rhs[c];
    y[r] = (b - sum) / s.diag_row[r];
  }
  for (int64_t k = s.ix(row_eta_count) - 1; k >= 0; --k) {
    const double g = y[s.eta_row[k]];
    if (g == 0.0) continue;
    for (int32_t p = s.eta_beg[k]; p < s.eta_beg[k + 1]; ++p)
      y[s.l_index[p]] -= g * s.l_value[p];
  }
  for (int32_t k = m - 1; k >= 0; --k) {
    const int32_t r = s.rowseq[k];
    double sum = 0.0;
    for (int32_t p = s.lbeg[k]; s.l_index[p] >= 0; ++p) sum += y[s.l_index[p]] * s.l_value[p];
    y[r] -= sum;
  }
}

int sparselu_solve_dense(int32_t* istore, double* xstore, int32_t* l_index, double* l_value,
                         int32_t* u_index, double* u_value, int32_t* w_index, double* w_value,
                         const double* rhs, double* lhs, char trans) {
  factor_state s;
  if (unpack_store(s, istore, xstore, l_index, l_value, u_index, u_value, w_index, w_value) !=
      lu_ok)
    return lu_bad_store;
  if (!l_index || !l_value || !u_index || !u_value || !w_index || !w_value || !rhs || !lhs)
    return pack_store(s, lu_null_argument);
  if (s.x(updates_since_factorize) < 0) return pack_store(s, lu_bad_call);
  compact_pivot_sequence(s);
  const int32_t m = s.m;
  if (!is_trans(trans)) {
    double* v = s.work1;
    std::copy(rhs, rhs + m, v);
    lower_solve(s, v, false);
    apply_etas(s, v);
    for (int64_t t = m - 1; t >= 0; --t) {
      const int32_t r = s.pseq_row[t], c = s.pseq_col[t];
      const double x = v[r] / s.diag_row[r];
      if (x != 0.0)
        for (int32_t p = s.ubeg[r]; s.u_index[p] >= 0; ++p) v[s.u_index[p]] -= x * s.u_value[p];
      s.work0[c] = x;  // staged: lhs may alias rhs
    }
    for (int32_t i = 0; i < m; ++i) {
      lhs[i] = s.work0[i];
      s.work0[i] = 0.0;
    }
  } else {
    solve_transposed_into_work0(s, rhs, -1);
    for (int32_t i = 0; i < m; ++i) {
      lhs[i] = s.work0[i];
      s.work0[i] = 0.0;
    }
  }
  return pack_store(s, lu_ok);
}

namespace {

// Depth-first search from the seeds through the lines (beg[v] up to end[v],
// or up to the -1 when end is null), marking with the stamp. The nodes are
// written to the scratch list from index m downwards as their lines are
// exhausted, so scratch[top..m) is a topological order. The stack shares the
// list from below: a node is either on the stack or in the pattern.
// Returns top.
int32_t depth_first_search(factor_state& s, int32_t stamp, int32_t nseed, const int32_t* seeds,
                           const int32_t* beg, const int32_t* end, const int32_t* idx) {
  int32_t* list = s.scratch;
  int32_t* pos = s.dfs_pos;
  int32_t* mark = s.marker;
  int32_t top = s.m;
  for (int32_t t = 0; t < nseed; ++t) {
    const int32_t v0 = seeds[t];
    if (mark[v0] == stamp) continue;
    mark[v0] = stamp;
    int32_t depth = 0;
    list[0] = v0;
    pos[0] = beg[v0];
    while (depth >= 0) {
      const int32_t v = list[depth];
      int32_t p = pos[depth];
      const int32_t e = end ? end[v] : INT32_MAX;
      int32_t next = -1;
      for (; p < e; ++p) {
        const int32_t w = idx[p];
        if (w < 0) break;  // only lines closed by -1 hold one
        if (mark[w] != stamp) {
          mark[w] = stamp;
          next = w;
          ++p;
          break;
        }
      }
      if (next >= 0) {
        pos[depth] = p;
        ++depth;
        list[depth] = next;
        pos[depth] = beg[next];
      } else {
        list[--top] = v;
        --depth;
      }
    }
  }
  return top;
}

}  // namespace

// Solves over the nodes of order in that order: x = work(v) (divided by the
// diagonal when given), work(i) -= x a over line v; values at or below drop
// are cleared, the others listed in out (which may be order itself or lie
// below it). Returns the number listed; ops counts the operations.
int32_t sparse_triangular_solve(int32_t n, const int32_t* order, const int32_t* beg,
                                const int32_t* end, const int32_t* idx, const double* val,
                                const double* diag, double drop, double* work, int32_t* out,
                                int64_t& ops) {
  int32_t cnt = 0;
  for (int32_t t = 0; t < n; ++t) {
    const int32_t v = order[t];
    double x = work[v];
    if (x == 0.0) continue;
    if (diag) {
      x /= diag[v];
      work[v] = x;
      ++ops;
    }
    if (end) {
      const int32_t e = end[v];
      for (int32_t p = beg[v]; p < e; ++p) work[idx[p]] -= x * val[p];
      ops += e - beg[v];
    } else {
      int32_t p = beg[v];
      for (; idx[p] >= 0; ++p) work[idx[p]] -= x * val[p];
      ops += p - beg[v];
    }
    if (std::fabs(x) <= drop)
      work[v] = 0.0;
    else
      out[cnt++] = v;
  }
  return cnt;
}

// L by rows behind L by columns: for each position k the row r(k) of L as
// (pivot row of the column, value), closed by -1; the row eta file follows.
void build_l_rows(factor_state& s) {
  const int32_t m = s.m;
  const int32_t lend = s.lbeg[m];
  int32_t* cnt = s.marker;  // zero between uses
  for (int32_t p = 0; p < lend; ++p)
    if (s.l_index[p] >= 0) ++cnt[s.l_index[p]];
  int32_t put = lend;
  for (int32_t k = 0; k < m; ++k) {
    const int32_t r = s.rowseq[k];
    s.lcol_of_row[r] = s.lbeg[k];
    s.lrow_of_row[r] = put;
    const int32_t n = cnt[r];
    s.l_index[put + n] = -1;
    cnt[r] = put;
    put += n + 1;
  }
  for (int32_t k = 0; k < m; ++k) {
    const int32_t r = s.rowseq[k];
    for (int32_t p = s.lbeg[k]; s.l_index[p] >= 0; ++p) {
      const int32_t t = cnt[s.l_index[p]]++;
      s.l_index[t] = r;
      s.l_value[t] = s.l_value[p];
    }
  }
  std::fill(cnt, cnt + m, 0);
  s.eta_beg[0] = put;
}

namespace {

// forward: spike of the right-hand side, optionally B x = b sparse
int forward_for_update(factor_state& s, int32_t nzrhs, const int32_t* irhs, const double* xrhs,
                       int32_t* p_nzlhs, int32_t* ilhs, double* xlhs) {
  const int32_t m = s.m;
  double* w = s.work0;
  int32_t* list = s.scratch;
  // L solve over the pattern reached from the right-hand side
  int32_t stamp = new_stamp(s);
  const int32_t top = depth_first_search(s, stamp, nzrhs, irhs, s.lcol_of_row, nullptr, s.l_index);
  for (int32_t t = 0; t < nzrhs; ++t) w[irhs[t]] = xrhs[t];
  // nodes left out of the result lose their mark, so that a row eta can
  // bring them back
  for (int32_t t = top; t < m; ++t) s.marker[list[t]] = stamp - 1;
  int64_t lops = 0;
  int32_t len = sparse_triangular_solve(m - top, list + top, s.lcol_of_row, nullptr, s.l_index,
                                        s.l_value, nullptr, s.droptol, w, list, lops);
  for (int32_t t = 0; t < len; ++t) s.marker[list[t]] = stamp;
  // row etas, all of them in order
  const int64_t cnt = s.ix(row_eta_count);
  for (int64_t k = 0; k < cnt; ++k) {
    double dot = 0.0;
    for (int32_t p = s.eta_beg[k]; p < s.eta_beg[k + 1]; ++p)
      dot += s.l_value[p] * w[s.l_index[p]];
    const int32_t er = s.eta_row[k];
    w[er] -= dot;
    if (dot != 0.0 && s.marker[er] != stamp) {
      s.marker[er] = stamp;
      list[len++] = er;
    }
  }
  const int64_t eops = cnt > 0 ? s.eta_beg[cnt] - s.eta_beg[0] : 0;
  // the spike at the free start of U
  const int64_t start = s.ubeg[m];
  if (s.ucap - start < len + 1) {
    s.u_extra = len + 1 - (s.ucap - start);
    for (int32_t t = 0; t < len; ++t) w[list[t]] = 0.0;
    return lu_reallocate;
  }
  int64_t put = start;
  for (int32_t t = 0; t < len; ++t) {
    const int32_t i = list[t];
    if (w[i] == 0.0) continue;
    s.u_index[put] = i;
    s.u_value[put] = w[i];
    ++put;
  }
  s.u_index[put] = -1;
  const int32_t nspike = static_cast<int32_t>(put - start);
  s.x(spike_ready) = 0;
  int64_t uops = 0;
  if (!(p_nzlhs && ilhs && xlhs)) {
    for (int32_t t = 0; t < len; ++t) w[list[t]] = 0.0;
  } else if (len > static_cast<int64_t>(m * s.sparse_ratio)) {
    // dense U solve along the pivot sequence
    int32_t n = 0;
    const int64_t plen = s.ix(pivot_sequence_length);
    for (int64_t t = plen - 1; t >= 0; --t) {
      const int32_t c = s.pseq_col[t];
      if (s.seq_pos[c] != t) continue;
      const int32_t r = s.pseq_row[t];
      double x = w[r];
      if (x == 0.0) continue;
      x /= s.diag_row[r];
      w[r] = 0.0;
      int32_t p = s.ubeg[r];
      for (; s.u_index[p] >= 0; ++p) w[s.u_index[p]] -= x * s.u_value[p];
      uops += p - s.ubeg[r];
      if (!(std::fabs(x) <= s.droptol)) {
        ilhs[n++] = c;
        xlhs[c] = x;
      }
    }
    *p_nzlhs = n;
  } else {
    // sparse U solve over the pattern reached from the spike
    stamp = new_stamp(s);
    const int32_t utop = depth_first_search(s, stamp, nspike, s.u_index + start, s.ubeg, nullptr,
                                            s.u_index);
    const int32_t n = sparse_triangular_solve(m - utop, list + utop, s.ubeg, nullptr, s.u_index,
                                              s.u_value, s.diag_row, s.droptol, w, list, uops);
    for (int32_t t = 0; t < n; ++t) {
      const int32_t r = list[t], c = s.rowpos[r];
      ilhs[t] = c;
      xlhs[c] = w[r];
      w[r] = 0.0;
    }
    *p_nzlhs = n;
  }
  s.x(l_solve_work) += static_cast<double>(lops);
  s.x(u_solve_work) += static_cast<double>(uops);
  s.x(eta_solve_work) += static_cast<double>(eops);
  s.x(update_work) += static_cast<double>(eops);
  return lu_ok;
}

// transposed: row eta of column j, optionally B' x = e_j sparse
int transposed_for_update(factor_state& s, int32_t j, int32_t* p_nzlhs, int32_t* ilhs,
                          double* xlhs) {
  const int32_t m = s.m;
  double* w = s.work0;
  int32_t* list = s.scratch;
  const int32_t r = s.colpos[j];  // pivot row of column j
  const double d = s.colmax[j];
  // the pattern is structural: columns reached through exact zeros stay in
  // it, so that an in-place update can move every row the eta names
  int32_t stamp = new_stamp(s);
  const int32_t wb = s.wbeg[j], we = s.wend[j];
  const int32_t top =
      depth_first_search(s, stamp, we - wb, s.w_index + wb, s.wbeg, s.wend, s.w_index);
  const int32_t len = m - top;
  const int64_t cnt = s.ix(row_eta_count);
  const int64_t start = s.eta_beg[cnt];
  if (s.lcap - start < len) {
    s.l_extra = len - (s.lcap - start);
    return lu_reallocate;
  }
  for (int32_t p = wb; p < we; ++p) w[s.w_index[p]] = s.w_value[p];
  int64_t uops = 0;
  sparse_triangular_solve(len, list + top, s.wbeg, s.wend, s.w_index, s.w_value, s.colmax, 0.0, w,
                          s.dfs_pos, uops);
  int64_t put = start;
  for (int32_t t = top; t < m; ++t) {
    const int32_t c = list[t];
    s.l_index[put] = s.colpos[c];
    s.l_value[put] = w[c];
    w[c] = 0.0;
    ++put;
  }
  s.eta_beg[cnt + 1] = static_cast<int32_t>(put);
  s.eta_row[cnt] = r;
  s.x(eta_position) = j;
  int64_t lops = 0, eops = 0;
  if (p_nzlhs && ilhs && xlhs) {
    stamp = new_stamp(s);
    int32_t n = 0;
    xlhs[r] = 1.0 / d;
    s.marker[r] = stamp;
    ilhs[n++] = r;
    const double keep = std::fabs(d) * s.droptol;
    for (int64_t p = start; p < put; ++p) {
      const double v = s.l_value[p];
      if (!(std::fabs(v) > keep)) continue;
      const int32_t i = s.l_index[p];
      xlhs[i] = -v / d;
      s.marker[i] = stamp;
      ilhs[n++] = i;
    }
    for (int64_t k = cnt - 1; k >= 0; --k) {
      const double y = xlhs[s.eta_row[k]];
      if (y == 0.0) continue;
      for (int32_t p = s.eta_beg[k]; p < s.eta_beg[k + 1]; ++p) {
        const int32_t i = s.l_index[p];
        xlhs[i] -= y * s.l_value[p];
        if (s.marker[i] != stamp) {
          s.marker[i] = stamp;
          ilhs[n++] = i;
        }
      }
      eops += s.eta_beg[k + 1] - s.eta_beg[k];
    }
    if (n > static_cast<int64_t>(m * s.sparse_ratio)) {
      n = 0;
      for (int32_t k = m - 1; k >= 0; --k) {
        const int32_t rk = s.rowseq[k];
        const double y = xlhs[rk];
        if (y == 0.0) continue;
        int32_t p = s.lrow_of_row[rk];
        for (; s.l_index[p] >= 0; ++p) xlhs[s.l_index[p]] -= y * s.l_value[p];
        lops += p - s.lrow_of_row[rk];
        if (std::fabs(y) <= s.droptol)
          xlhs[rk] = 0.0;
        else
          ilhs[n++] = rk;
      }
    } else {
      stamp = new_stamp(s);
      const int32_t ltop =
          depth_first_search(s, stamp, n, ilhs, s.lrow_of_row, nullptr, s.l_index);
      n = sparse_triangular_solve(m - ltop, list + ltop, s.lrow_of_row, nullptr, s.l_index,
                                  s.l_value, nullptr, s.droptol, xlhs, ilhs, lops);
    }
    *p_nzlhs = n;
  }
  s.x(u_solve_work) += static_cast<double>(uops);
  s.x(l_solve_work) += static_cast<double>(lops);
  s.x(eta_solve_work) += static_cast<double>(eops);
  s.x(update_work) += static_cast<double>(eops);
  return lu_ok;
}

}  // namespace

int sparselu_solve_for_update(int32_t* istore, double* xstore, int32_t* l_index,
                              double* l_value, int32_t* u_index, double* u_value,
                              int32_t* w_index, double* w_value, int32_t nzrhs,
                              const int32_t* irhs, const double* xrhs, int32_t* p_nzlhs,
                              int32_t* ilhs, double* xlhs, char trans) {
  factor_state s;
  if (unpack_store(s, istore, xstore, l_index, l_value, u_index, u_value, w_index, w_value) !=
      lu_ok)
    return lu_bad_store;
  const bool tr = is_trans(trans);
  if (!l_index || !l_value || !u_index || !u_value || !w_index || !w_value || !irhs ||
      (!tr && !xrhs))
    return pack_store(s, lu_null_argument);
  if (s.x(updates_since_factorize) < 0) return pack_store(s, lu_bad_call);
  const int32_t m = s.m;
  if (s.ix(row_eta_count) >= m) return pack_store(s, lu_update_limit);
  if (!tr) {
    if (nzrhs < 0 || nzrhs > m) return pack_store(s, lu_bad_argument);
    for (int32_t t = 0; t < nzrhs; ++t)
      if (irhs[t] < 0 || irhs[t] >= m) return pack_store(s, lu_bad_argument);
    return pack_store(s, forward_for_update(s, nzrhs, irhs, xrhs, p_nzlhs, ilhs, xlhs));
  }
  const int32_t j = irhs[0];
  if (j < 0 || j >= m) return pack_store(s, lu_bad_argument);
  return pack_store(s, transposed_for_update(s, j, p_nzlhs, ilhs, xlhs));
}

int sparselu_get_factors(int32_t* istore, double* xstore, int32_t* l_index, double* l_value,
                         int32_t* u_index, double* u_value, int32_t* w_index, double* w_value,
                         int32_t* rowperm, int32_t* colperm, int32_t* l_colptr,
                         int32_t* l_rowidx, double* l_val, int32_t* u_colptr,
                         int32_t* u_rowidx, double* u_val) {
  factor_state s;
  if (unpack_store(s, istore, xstore, l_index, l_value, u_index, u_value, w_index, w_value) !=
      lu_ok)
    return lu_bad_store;
  if (s.x(updates_since_factorize) != 0) return pack_store(s, lu_bad_call);
  if (!l_index || !l_value || !u_index || !u_value) return pack_store(s, lu_null_argument);
  const int32_t m = s.m;
  if (rowperm)
    for (int32_t k = 0; k < m; ++k) rowperm[k] = s.rowseq[k];
  if (colperm)
    for (int32_t k = 0; k < m; ++k) colperm[k] = s.pseq_col[k];
  // position of a row: the sequence place of its pivot column
  auto rowposition = [&s](int32_t i) { return s.seq_pos[s.rowpos[i]]; };
  // insertion sort of entries [b, e) by row position
  auto sort_column = [](int32_t* idx, double* val, int32_t b, int32_t e) {
    for (int32_t p = b + 1; p < e; ++p) {
      const int32_t ki = idx[p];
      const double kv = val[p];
      int32_t q = p - 1;
      while (q >= b && idx[q] > ki) {
        idx[q + 1] = idx[q];
        val[q + 1] = val[q];
        --q;
      }
      idx[q + 1] = ki;
      val[q + 1] = kv;
    }
  };
  if (l_colptr && l_rowidx && l_val) {
    int32_t put = 0;
    for (int32_t k = 0; k < m; ++k) {
      l_colptr[k] = put;
      l_rowidx[put] = k;
      l_val[put] = 1.0;
      ++put;
      const int32_t b = put;
      for (int32_t p = s.lbeg[k]; s.l_index[p] >= 0; ++p) {
        l_rowidx[put] = rowposition(s.l_index[p]);
        l_val[put] = s.l_value[p];
        ++put;
      }
      sort_column(l_rowidx, l_val, b, put);
    }
    l_colptr[m] = put;
  }
  if (u_colptr && u_rowidx && u_val) {
    int32_t put = 0;
    for (int32_t k = 0; k < m; ++k) {
      const int32_t r = s.rowseq[k];
      u_colptr[k] = put;
      const int32_t b = put;
      for (int32_t p = s.ubeg[r]; s.u_index[p] >= 0; ++p) {
        u_rowidx[put] = rowposition(s.u_index[p]);
        u_val[put] = s.u_value[p];
        ++put;
      }
      sort_column(u_rowidx, u_val, b, put);
      u_rowidx[put] = k;
      u_val[put] = s.diag_row[r];
      ++put;
    }
    u_colptr[m] = put;
  }
  return lu_ok;
}

}  // namespace sparselu
