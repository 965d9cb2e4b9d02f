/*
 * Adapts the sparselu routines to the solver's LU interfaces. SparseLu owns the work arrays;
 * parameters and statistics pass through slots of xstore, and when a factorisation, update solve
 * or update answers lu_reallocate, the arrays are grown and the call is repeated. Factorize has to
 * come before the solves, and the ForUpdate solves prepare the data that Update then uses with
 * just a pivot. SparseLuKernel works on a temporary sparselu object instead and copies the factors
 * out before it is released.
 */
#include "tarvos/ipm/ipk/sparse_lu.h"

#include <new>
#include <stdexcept>

#include "tarvos/ipm/sparselu/sparselu.h"

namespace ipk {

using namespace sparselu;

// Compacts L in place; put never passes p, so no unread entry is overwritten. With colptr {0,2,3}
// and rowidx {0,1,1}, only the entry in row 1 of column 0 survives and colptr becomes {0,1,1}. The
// arrays keep their length, so slots from colptr[n] on are spare.
void RemoveDiagonal(SparseMatrix& L) {
  const int32_t n = L.cols();
  int32_t put = 0;
  int32_t b = L.colptr[0];
  for (int32_t j = 0; j < n; ++j) {
    const int32_t e = L.colptr[j + 1];
    L.colptr[j] = put;
    for (int32_t p = b; p < e; ++p)
      if (L.rowidx[p] != j) {
        L.rowidx[put] = L.rowidx[p];
        L.values[put] = L.values[p];
        ++put;
      }
    // The old start of the next column is carried in b because colptr[j + 1] is overwritten in the
    // next pass.
    b = e;
  }
  L.colptr[n] = put;
}

// The factor arrays start with one slot each, matching the capacities of 1.0 written below, and
// grow on demand. The size is computed in size_t so that 21 * m cannot overflow 32 bits; m = 100
// gives 3124 slots.
SparseLu::SparseLu(const Control& ctl, int32_t m) : control(ctl) {
  if (m <= 0) throw std::logic_error("sparselu_initialize failed");
  const size_t n = 1024 + 21 * static_cast<size_t>(m);
  istore.assign(n, 0);
  xstore.assign(n, 0.0);
  l_index.assign(1, 0);
  u_index.assign(1, 0);
  w_index.assign(1, 0);
  l_value.assign(1, 0.0);
  u_value.assign(1, 0.0);
  w_value.assign(1, 0.0);
  sparselu_initialize(m, istore.data(), xstore.data());
  xstore[l_capacity] = 1.0;
  xstore[u_capacity] = 1.0;
  xstore[w_capacity] = 1.0;
}

// Grows each array pair whose extra slot holds a positive request, to 1.5 times capacity plus
// request: capacity 1 and request 9 give 15. Resizing keeps the contents but may move them, so
// callers must fetch data() again before repeating the call. The capacity in xstore must stay
// equal to the vector length.
void SparseLu::Reallocate() {
  auto grow = [this](int extra, int cap, std::vector<int32_t>& idx, std::vector<double>& val) {
    const double request = xstore[extra];
    if (!(request > 0)) return;
    const int64_t n = static_cast<int64_t>(
        1.5 * static_cast<double>(static_cast<int64_t>(xstore[cap] + request)));
    idx.resize(n);
    val.resize(n);
    xstore[cap] = static_cast<double>(n);
  };
  grow(l_extra, l_capacity, l_index, l_value);
  grow(u_extra, u_capacity, u_index, u_value);
  grow(w_extra, w_capacity, w_index, w_value);
}

// Returns a bit mask: 1 for an unstable factorisation, 2 for a singular one, 3 for both.
// Singularity is therefore a result, not an exception. Both tolerance slots are rewritten here, so
// a strict call does not affect a later normal one.
int SparseLu::Factorize(const int32_t* Bbegin, const int32_t* Bend, const int32_t* Bi,
                        const double* Bx, bool strict) {
  xstore[spare_parameter] = strict ? 1.0 : 0.0;
  xstore[abs_pivot_tolerance] = strict ? 0.001 : 1e-14;
  int st;
  // retry is 0 on the first call and rises after each growth, which sets a continued call apart
  // from a fresh start.
  for (int32_t retry = 0;; ++retry) {
    st = sparselu_factorize(istore.data(), xstore.data(), l_index.data(), l_value.data(),
                            u_index.data(), u_value.data(), w_index.data(), w_value.data(),
                            Bbegin, Bend, Bi, Bx, retry);
    if (st != lu_reallocate) break;
    Reallocate();
  }
  if (st != lu_ok && st != lu_singular) throw std::logic_error("sparselu_factorize failed");
  const double u = static_cast<int64_t>(xstore[u_nonzeros]);
  const double l = static_cast<int64_t>(xstore[l_nonzeros]);
  const double d = static_cast<int64_t>(xstore[dimension]);
  const double z = static_cast<int64_t>(xstore[matrix_nonzeros]);
  // The stored factor counts leave out one diagonal, so the dimension is added: u = 30, l = 20, d
  // = 10 and z = 40 give 1.5.
  fill_factor = (u + l + d) / z;
  control.Debug(3) << " normLinv = " << sci2(xstore[l_inverse_norm]) << ','
                   << " normUinv = " << sci2(xstore[u_inverse_norm]) << ',' << " stability = "
                   << sci2(xstore[residual_check]) << '\n';
  return (IsUnstable(xstore[residual_check]) ? 1 : 0) + (st == lu_singular ? 2 : 0);
}

void SparseLu::GetFactors(SparseMatrix* L, SparseMatrix* U, int32_t* rowperm, int32_t* colperm,
                          std::vector<int32_t>* dependent) {
  const int32_t m = static_cast<int32_t>(xstore[dimension]);
  // Either factor may be null and is then skipped. The extra m slots hold the diagonal, which
  // sparselu delivers along with L as well.
  if (L) L->resize(m, m, m + static_cast<int32_t>(xstore[l_nonzeros]));
  if (U) U->resize(m, m, m + static_cast<int32_t>(xstore[u_nonzeros]));
  const int st = sparselu_get_factors(
      istore.data(), xstore.data(), l_index.data(), l_value.data(), u_index.data(),
      u_value.data(), w_index.data(), w_value.data(), rowperm, colperm,
      L ? L->colptr.data() : nullptr, L ? L->rowidx.data() : nullptr,
      L ? L->values.data() : nullptr, U ? U->colptr.data() : nullptr,
      U ? U->rowidx.data() : nullptr, U ? U->values.data() : nullptr);
  if (st != lu_ok) throw std::logic_error("sparselu_get_factors failed");
  if (L) RemoveDiagonal(*L);
  if (dependent) {
    dependent->clear();
    // Pivot positions from the rank up to m - 1 count as dependent; rank 8 with m = 10 yields 8
    // and 9.
    for (int32_t k = static_cast<int32_t>(xstore[rank]); k < m; ++k) dependent->push_back(k);
  }
}

// lhs is written through its raw pointer, so it must already have its full length.
void SparseLu::SolveDense(const std::vector<double>& rhs, std::vector<double>& lhs,
                          char trans) {
  const int st = sparselu_solve_dense(istore.data(), xstore.data(), l_index.data(),
                                      l_value.data(), u_index.data(), u_value.data(),
                                      w_index.data(), w_value.data(), rhs.data(), lhs.data(),
                                      trans);
  if (st != lu_ok) throw std::logic_error("sparselu_solve_dense failed");
}

// Shared by the four ForUpdate solves; a null lhs means the solution itself is not returned.
// Failure is reported by status, and the wrappers turn it into an exception.
int SparseLu::SolveForUpdate(int32_t nz, const int32_t* bi, const double* bx,
                             PatternVector* lhs, char trans) {
  int32_t count = 0;
  // Clearing must use the old pattern, before the solver overwrites it. It also leaves zeros
  // outside the new pattern, which a sparse clear() later relies on.
  if (lhs) lhs->clear();
  int st;
  for (;;) {
    st = sparselu_solve_for_update(istore.data(), xstore.data(), l_index.data(), l_value.data(),
                                   u_index.data(), u_value.data(), w_index.data(),
                                   w_value.data(), nz, bi, bx, lhs ? &count : nullptr,
                                   lhs ? lhs->pattern() : nullptr,
                                   lhs ? lhs->values() : nullptr, trans);
    if (st != lu_reallocate) break;
    Reallocate();
  }
  // The size is published only on success; otherwise the vector keeps the pattern size 0 set by
  // clear().
  if (st == lu_ok && lhs) lhs->setPatternSize(count);
  return st;
}

void SparseLu::FtranForUpdateWithLhs(int32_t nz, const int32_t* bi, const double* bx,
                                     PatternVector& lhs) {
  if (SolveForUpdate(nz, bi, bx, &lhs, 'N') != lu_ok)
    throw std::logic_error("sparselu_solve_for_update (ftran with lhs) failed");
}

void SparseLu::FtranForUpdate(int32_t nz, const int32_t* bi, const double* bx) {
  if (SolveForUpdate(nz, bi, bx, nullptr, 'N') != lu_ok)
    throw std::logic_error("sparselu_solve_for_update (ftran without lhs) failed");
}

// The transposed solve takes no values: nz is 0 and bi points to the single index j.
void SparseLu::BtranForUpdateWithLhs(int32_t j, PatternVector& lhs) {
  if (SolveForUpdate(0, &j, nullptr, &lhs, 'T') != lu_ok)
    throw std::logic_error("sparselu_solve_for_update (btran with lhs) failed");
}

void SparseLu::BtranForUpdate(int32_t j) {
  if (SolveForUpdate(0, &j, nullptr, nullptr, 'T') != lu_ok)
    throw std::logic_error("sparselu_solve_for_update (btran without lhs) failed");
}

// Returns 0 on success, 1 if the update was done but the new diagonal entry of U has a relative
// error above 1e-8, and -1 if the update was singular. Other failures throw.
int SparseLu::Update(double pivot) {
  const double before = xstore[largest_eta];
  int st;
  for (;;) {
    st = sparselu_update(istore.data(), xstore.data(), l_index.data(), l_value.data(),
                         u_index.data(), u_value.data(), w_index.data(), w_value.data(), pivot);
    if (st != lu_reallocate) break;
    Reallocate();
  }
  if (st == lu_singular_update) return -1;
  if (st != lu_ok) throw std::logic_error("sparselu_update failed");
  const double after = xstore[largest_eta];
  // Logged only when this update raised the maximum, so one old large eta is not reported again
  // each time.
  if (after > 1e10 && after > before) control.Debug(3) << " max eta = " << sci2(after) << '\n';
  if (xstore[pivot_error] > 1e-8) {
    control.Debug(3) << " relative error in new diagonal entry of U = "
                     << sci2(xstore[pivot_error]) << '\n';
    return 1;
  }
  return 0;
}

// Asks for a new factorisation once there are as many row etas as rows, or once the work ratio
// exceeds 1, whichever comes first.
bool SparseLu::NeedFreshFactorization() {
  return static_cast<int64_t>(xstore[row_eta_count]) == static_cast<int64_t>(xstore[dimension]) ||
         xstore[update_work_ratio] > 1.0;
}

// The value stays in xstore across factorisations, since Factorize rewrites only the absolute
// tolerance.
void SparseLu::SetPivotTolerance(double tol) { xstore[rel_pivot_tolerance] = tol; }
double SparseLu::PivotTolerance() const { return xstore[rel_pivot_tolerance]; }

// Returns nothing about singularity: a nonempty dependent list is the only sign that the rank fell
// short of m.
void SparseLuKernel::Factorize(int32_t m, const int32_t* Bbegin, const int32_t* Bend,
                               const int32_t* Bi, const double* Bx, double pivottol,
                               bool strict, SparseMatrix& L, SparseMatrix& U,
                               std::vector<int32_t>& rowperm, std::vector<int32_t>& colperm,
                               std::vector<int32_t>& dependent) {
  sparselu_object obj;
  // The destructor releases the object on every way out, including the throws below.
  struct Release {
    sparselu_object* o;
    ~Release() { sparselu_obj_release(o); }
  } release{&obj};
  int st = sparselu_obj_initialize(&obj, m);
  if (st == lu_no_memory) throw std::bad_alloc();
  if (st != lu_ok) throw std::logic_error("sparselu_obj_initialize failed");
  if (obj.xstore) {
    obj.xstore[rel_pivot_tolerance] = pivottol;
    // Without strict, the values set by initialisation stay in force, whereas SparseLu::Factorize
    // writes 1e-14 itself.
    if (strict) {
      obj.xstore[abs_pivot_tolerance] = 0.001;
      obj.xstore[spare_parameter] = 1.0;
    }
  }
  st = sparselu_obj_factorize(&obj, Bbegin, Bend, Bi, Bx);
  if (st == lu_no_memory) throw std::bad_alloc();
  if (st != lu_ok && st != lu_singular) throw std::logic_error("sparselu_obj_factorize failed");
  const int32_t rnk = static_cast<int32_t>(obj.xstore[rank]);
  dependent.clear();
  for (int32_t k = rnk; k < m; ++k) dependent.push_back(k);
  L.resize(m, m, m + static_cast<int32_t>(obj.xstore[l_nonzeros]));
  U.resize(m, m, m + static_cast<int32_t>(obj.xstore[u_nonzeros]));
  rowperm.resize(m);
  colperm.resize(m);
  st = sparselu_obj_get_factors(&obj, rowperm.data(), colperm.data(), L.colptr.data(),
                                L.rowidx.data(), L.values.data(), U.colptr.data(),
                                U.rowidx.data(), U.values.data());
  if (st != lu_ok) throw std::logic_error("sparselu_obj_get_factors failed");
  RemoveDiagonal(L);
}

}  // namespace ipk
