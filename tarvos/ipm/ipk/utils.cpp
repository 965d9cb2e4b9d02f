/*
 * Vector helpers: a largest magnitude, an index sort by key and the inverse of a permutation.
 */
#include "tarvos/ipm/ipk/utils.h"

#include <algorithm>
#include <cmath>

namespace ipk {

double Infnorm(const std::vector<double>& v) {
  double m = 0.0;
  for (double x : v)
    if (std::fabs(x) > m) m = std::fabs(x);
  return m;
}

// Null keys give the identity, even with reverse set.
std::vector<int32_t> SortedPermutation(int32_t n, const double* keys, bool reverse) {
  std::vector<int32_t> perm(n);
  for (int32_t i = 0; i < n; ++i) perm[i] = i;
  if (!keys) return perm;
  if (!reverse)
    std::stable_sort(perm.begin(), perm.end(),
                     [keys](int32_t i, int32_t j) { return keys[i] < keys[j]; });
  else
    std::sort(perm.begin(), perm.end(), [keys](int32_t i, int32_t j) {
      // Ties put the larger index first, mirroring the stable branch: keys 2, 1, 2 give 1, 0, 2
      // ascending and 2, 0, 1 reversed.
      return keys[i] > keys[j] || (!(keys[j] > keys[i]) && i > j);
    });
  return perm;
}

std::vector<int32_t> InversePermutation(const std::vector<int32_t>& perm) {
  const size_t n = perm.size();
  std::vector<int32_t> inv(n, 0);
  // at() throws on an entry outside 0..n-1.
  for (size_t i = 0; i < n; ++i) inv.at(static_cast<size_t>(perm[i])) = static_cast<int32_t>(i);
  return inv;
}

}  // namespace ipk
