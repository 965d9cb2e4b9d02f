// sparselu object routines: a sparselu_object owns its stores and arrays
// and grows them on lu_reallocate.
#include <cstdlib>
#include <cstring>

#include "tarvos/ipm/sparselu/internal.h"

namespace sparselu {
namespace {

// Manages the memory around the factorisation routines, which themselves work on plain arrays and
// ask for more room by status code. Initialisation allocates the arrays at a starting size.
// Factorisation then alternates between the array routine and the growth step until the status is
// no longer lu_reallocate. Requests and capacities pass between the two through slots of xstore,
// and a null istore marks an object that holds nothing to work on.
template <typename T>
bool grow_block(T*& p, int64_t n) {
  // A size of zero is avoided because realloc may then free the block and return null, which would
  // look like a failure.
  T* q = static_cast<T*>(std::realloc(p, sizeof(T) * static_cast<size_t>(n > 0 ? n : 1)));
  // A failed realloc leaves the old block valid, so p still owns it and free_all can release it
  // later.
  if (!q) return false;
  p = q;
  return true;
}

// Works on a partly allocated object too, since free ignores null. Clearing the pointers makes a
// second call harmless.
void free_all(sparselu_object* obj) {
  std::free(obj->istore);
  std::free(obj->xstore);
  std::free(obj->l_index);
  std::free(obj->u_index);
  std::free(obj->w_index);
  std::free(obj->l_value);
  std::free(obj->u_value);
  std::free(obj->w_value);
  std::free(obj->lhs);
  std::free(obj->ilhs);
  obj->istore = nullptr;
  obj->xstore = nullptr;
  obj->l_index = obj->u_index = obj->w_index = nullptr;
  obj->l_value = obj->u_value = obj->w_value = nullptr;
  obj->lhs = nullptr;
  obj->ilhs = nullptr;
}

}  // namespace

// Pointers already in obj are overwritten without being freed, so an object that holds arrays has
// to be released first. With m = 0 nothing is allocated, and factorising then returns lu_bad_call.
int sparselu_obj_initialize(sparselu_object* obj, int32_t m) {
  if (!obj) return lu_null_argument;
  if (m < 0) return lu_bad_argument;
  if (m == 0) {
    obj->istore = nullptr;
    obj->xstore = nullptr;
    obj->l_index = obj->u_index = obj->w_index = nullptr;
    obj->l_value = obj->u_value = obj->w_value = nullptr;
    obj->lhs = nullptr;
    obj->ilhs = nullptr;
    obj->nzlhs = 0;
    return lu_ok;
  }
  const size_t n = static_cast<size_t>(m);
  // The work arrays laid out in factor_state add up to 21m + 14 integers and 4m doubles; the
  // constant 1024 has to cover the 14 as well as the fixed slots.
  obj->istore = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (1024 + 21 * n)));
  obj->xstore = static_cast<double*>(std::malloc(sizeof(double) * (1024 + 4 * n)));
  obj->l_index = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * n));
  obj->u_index = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * n));
  obj->w_index = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * n));
  obj->l_value = static_cast<double*>(std::malloc(sizeof(double) * n));
  obj->u_value = static_cast<double*>(std::malloc(sizeof(double) * n));
  obj->w_value = static_cast<double*>(std::malloc(sizeof(double) * n));
  obj->lhs = static_cast<double*>(std::calloc(n, sizeof(double)));
  obj->ilhs = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * n));
  obj->nzlhs = 0;
  obj->realloc_factor = 1.5;
  if (!obj->istore || !obj->xstore || !obj->l_index || !obj->u_index || !obj->w_index ||
      !obj->l_value || !obj->u_value || !obj->w_value || !obj->lhs || !obj->ilhs) {
    free_all(obj);
    obj->nzlhs = -1;
    return lu_no_memory;
  }
  std::memset(obj->istore, 0, sizeof(int32_t) * (1024 + 21 * n));
  std::memset(obj->xstore, 0, sizeof(double) * (1024 + 4 * n));
  sparselu_initialize(m, obj->istore, obj->xstore);
  obj->xstore[l_capacity] = m;
  obj->xstore[u_capacity] = m;
  obj->xstore[w_capacity] = m;
  return lu_ok;
}

int sparselu_obj_grow(sparselu_object* obj) {
  double* x = obj->xstore;
  const double factor = obj->realloc_factor > 1.0 ? obj->realloc_factor : 1.0;
  struct Pair {
    int extra, cap;
    int32_t** idx;
    double** val;
  } pairs[3] = {{l_extra, l_capacity, &obj->l_index, &obj->l_value},
                {u_extra, u_capacity, &obj->u_index, &obj->u_value},
                {w_extra, w_capacity, &obj->w_index, &obj->w_value}};
  for (const Pair& p : pairs) {
    const int64_t request = static_cast<int64_t>(x[p.extra]);
    if (request <= 0) continue;
    const int64_t cap = static_cast<int64_t>(x[p.cap]);
    // With capacity 100, request 20 and factor 1.5 the new size is 180. A factor of 1 still covers
    // the request.
    const int64_t n = static_cast<int64_t>(static_cast<double>(request + cap) * factor);
    const bool a = grow_block(*p.idx, n);
    const bool b = grow_block(*p.val, n);
    if (!a || !b) return lu_no_memory;
    // Written only once both arrays have grown; after a failure the old capacity still holds for
    // the pair.
    x[p.cap] = static_cast<double>(n);
  }
  return lu_ok;
}

int sparselu_obj_factorize(sparselu_object* obj, const int32_t* begin, const int32_t* end,
                           const int32_t* index, const double* value) {
  if (!obj || !obj->istore) return lu_bad_call;
  int st = sparselu_factorize(obj->istore, obj->xstore, obj->l_index, obj->l_value,
                              obj->u_index, obj->u_value, obj->w_index, obj->w_value, begin,
                              end, index, value, 0);
  while (st == lu_reallocate) {
    if (sparselu_obj_grow(obj) != lu_ok) return lu_no_memory;
    // The pointers are read from obj again because growing may have moved the blocks. The final 1,
    // against 0 in the first call, marks a continuation.
    st = sparselu_factorize(obj->istore, obj->xstore, obj->l_index, obj->l_value, obj->u_index,
                            obj->u_value, obj->w_index, obj->w_value, begin, end, index, value,
                            1);
  }
  return st;
}

// Succeeds only while no update has followed the factorisation. The L or U part is skipped if one
// of its three arrays is null.
int sparselu_obj_get_factors(sparselu_object* obj, int32_t* rowperm, int32_t* colperm,
                             int32_t* l_colptr, int32_t* l_rowidx, double* l_val,
                             int32_t* u_colptr, int32_t* u_rowidx, double* u_val) {
  if (!obj || !obj->istore) return lu_bad_call;
  return sparselu_get_factors(obj->istore, obj->xstore, obj->l_index, obj->l_value,
                              obj->u_index, obj->u_value, obj->w_index, obj->w_value, rowperm,
                              colperm, l_colptr, l_rowidx, l_val, u_colptr, u_rowidx, u_val);
}

void sparselu_obj_release(sparselu_object* obj) {
  if (!obj) return;
  free_all(obj);
  obj->nzlhs = -1;
}

}  // namespace sparselu
