// Infinity norm, sorting permutation and inverse permutation.
#pragma once

#include <cstdint>
#include <vector>

namespace ipk {

double Infnorm(const std::vector<double>& v);
std::vector<int32_t> SortedPermutation(int32_t n, const double* keys, bool reverse);
std::vector<int32_t> InversePermutation(const std::vector<int32_t>& perm);

}  // namespace ipk
