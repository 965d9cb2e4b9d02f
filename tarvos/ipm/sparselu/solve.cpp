// sparselu solves with B and B' (dense and for an update) and the export
// of a fresh factorisation.
//
// Forward: L y = b by positions, the row etas in order, then U by the pivot
// sequence from its end. Transposed: U' by the pivot sequence from its
// start, the row etas in reverse, then L' by positions from the end.
#include <algorithm>
#include <cmath>

#include "internal.h"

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
  const bool want = p_nzlhs && ilhs && xlhs;
  double* w = s.work0;
  if (!tr) {
    if (nzrhs < 0 || nzrhs > m) return pack_store(s, lu_bad_argument);
    for (int32_t t = 0; t < nzrhs; ++t)
      if (irhs[t] < 0 || irhs[t] >= m) return pack_store(s, lu_bad_argument);
    for (int32_t t = 0; t < nzrhs; ++t) w[irhs[t]] = xrhs[t];
    const int64_t lops = lower_solve(s, w, true);
    const int64_t eops = apply_etas(s, w);
    int64_t nz = 0;
    for (int32_t i = 0; i < m; ++i)
      if (w[i] != 0.0) ++nz;
    const int64_t start = s.ubeg[m];
    if (s.ucap - start < nz + 1) {
      s.u_extra = nz + 1 - (s.ucap - start);
      std::fill(w, w + m, 0.0);
      return pack_store(s, lu_reallocate);
    }
    int64_t put = start;
    for (int32_t i = 0; i < m; ++i)
      if (w[i] != 0.0) {
        s.u_index[put] = i;
        s.u_value[put] = w[i];
        ++put;
      }
    s.u_index[put] = -1;
    s.x(spike_ready) = 0;
    int64_t uops = 0;
    if (want) {
      int32_t cnt = 0;
      const int64_t len = s.ix(pivot_sequence_length);
      for (int64_t t = len - 1; t >= 0; --t) {
        const int32_t c = s.pseq_col[t];
        if (s.seq_pos[c] != t) continue;
        const int32_t r = s.pseq_row[t];
        double x = w[r];
        if (x == 0.0) continue;
        x /= s.diag_row[r];
        w[r] = 0.0;
        for (int32_t p = s.ubeg[r]; s.u_index[p] >= 0; ++p) {
          w[s.u_index[p]] -= x * s.u_value[p];
          ++uops;
        }
        if (!(std::fabs(x) <= s.droptol)) {
          ilhs[cnt++] = c;
          xlhs[c] = x;
        }
      }
      *p_nzlhs = cnt;
    }
    std::fill(w, w + m, 0.0);
    s.x(l_solve_work) += static_cast<double>(lops);
    s.x(u_solve_work) += static_cast<double>(uops);
    s.x(eta_solve_work) += static_cast<double>(eops);
    s.x(update_work) += static_cast<double>(eops);
    return pack_store(s, lu_ok);
  }
  // transposed: row eta of column j
  const int32_t j = irhs[0];
  if (j < 0 || j >= m) return pack_store(s, lu_bad_argument);
  const int32_t r = s.colpos[j];  // pivot row of column j
  // the pattern is structural: columns reached through exact zeros stay in
  // it, so that an in-place update can move every row the eta names
  const int32_t stamp = new_stamp(s);
  for (int32_t p = s.wbeg[j]; p < s.wend[j]; ++p) {
    w[s.w_index[p]] = s.w_value[p];
    s.marker[s.w_index[p]] = stamp;
  }
  const int64_t len = s.ix(pivot_sequence_length);
  int64_t uops = 0, nz = 0;
  for (int64_t t = s.seq_pos[j] + 1; t < len; ++t) {
    const int32_t c = s.pseq_col[t];
    if (s.seq_pos[c] != t || s.marker[c] != stamp) continue;
    const double x = w[c] / s.colmax[c];
    w[c] = x;
    ++nz;
    for (int32_t p = s.wbeg[c]; p < s.wend[c]; ++p) {
      w[s.w_index[p]] -= x * s.w_value[p];
      s.marker[s.w_index[p]] = stamp;
      ++uops;
    }
  }
  const int64_t cnt = s.ix(row_eta_count);
  const int64_t start = s.eta_beg[cnt];
  if (s.lcap - start < nz) {
    s.l_extra = nz - (s.lcap - start);
    std::fill(w, w + m, 0.0);
    return pack_store(s, lu_reallocate);
  }
  int64_t put = start;
  for (int64_t t = s.seq_pos[j] + 1; t < len; ++t) {
    const int32_t c = s.pseq_col[t];
    if (s.seq_pos[c] != t || s.marker[c] != stamp) continue;
    s.l_index[put] = s.colpos[c];
    s.l_value[put] = w[c];
    ++put;
  }
  std::fill(w, w + m, 0.0);
  s.eta_beg[cnt + 1] = static_cast<int32_t>(put);
  s.eta_row[cnt] = r;
  s.x(eta_position) = j;
  int64_t lops = 0;
  if (want) {
    solve_transposed_into_work0(s, nullptr, j);
    int32_t n = 0;
    for (int32_t i = 0; i < m; ++i) {
      const double v = w[i];
      w[i] = 0.0;
      if (v == 0.0) continue;
      ilhs[n++] = i;
      xlhs[i] = v;
      ++lops;
    }
    *p_nzlhs = n;
  }
  s.x(u_solve_work) += static_cast<double>(uops);
  s.x(l_solve_work) += static_cast<double>(lops);
  return pack_store(s, lu_ok);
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
