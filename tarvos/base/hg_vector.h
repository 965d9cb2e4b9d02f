#pragma once
// The engine's sparse work vector: a dense value array of dimension `size`
// with a list of the positions that may hold nonzeros. While count >= 0 every
// nonzero position is among index[0 .. count-1], each at most once; count < 0
// marks a dense vector whose index list is not valid. The factor solves use
// the byte and integer workspaces and the packed copy; PRICE and the simplex
// use the value array and the list. Instantiated for double only.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "tarvos/base/hg_vector_kernels.h"

template <typename Real>
struct HVectorBase {
    int size = 0;                      // dimension
    int count = 0;                     // listed positions; negative: dense, no valid list
    std::vector<int> index;            // size entries, the first count valid
    std::vector<Real> array;           // size values, by position
    double synthetic_tick = 0;         // work counter of the solves
    std::vector<int8_t> char_work;     // size + 6400 marks, all zero between solves (sized by hyperSparseWork)
    std::vector<int> int_work;         // 4 * size ints: list and stack of the hyper-sparse solves (likewise)
    HVectorBase* next = nullptr;       // chain link of batched updates; not owned
    bool pack_flag = false;            // ask the next factor solve for a packed copy
    int pack_count = 0;                // packed entries
    std::vector<int> pack_index;       // size packed positions
    std::vector<Real> pack_value;      // size packed values

    // Size every array for dimension n; count 0, all values zero.
    void allocate(int n) {
        size = n;
        count = 0;
        index.resize(n);
        array.assign(n, Real{0});
        // The hyper-sparse workspaces are sized on first use: many vectors never take that path.
        char_work.clear();
        int_work.clear();
        pack_count = 0;
        pack_index.resize(n);
        pack_value.resize(n);
        pack_flag = false;
        synthetic_tick = 0;
        next = nullptr;
    }
    void setup(int n) { allocate(n); }
    // Size the hyper-sparse workspaces for the dimension: size + 6400 zero
    // marks (the solves leave them zero) and 4 * size ints written before read.
    void hyperSparseWork() {
        const size_t marks = static_cast<size_t>(size) + 6400;
        if (char_work.size() != marks) char_work.assign(marks, 0);
        if (int_work.size() < 4 * static_cast<size_t>(size)) int_work.resize(4 * static_cast<size_t>(size));
    }
    // Zero the listed positions (all when dense or more than 30% listed) and empty the list.
    void clear() {
        if (count < 0 || count > 0.3 * size) {
            if constexpr (std::is_same_v<Real, double>)
                hgZeroFill(array.data(), array.size());
            else
                std::fill(array.begin(), array.end(), Real{0});
        } else {
            for (int i = 0; i < count; ++i) array[index[i]] = Real{0};
        }
        pack_flag = false;
        synthetic_tick = 0;
        next = nullptr;
        count = 0;
    }
    // Zero values below 1e-14 in magnitude and compact the list.
    void dropTiny() {
        if (count < 0) {
            for (int i = 0; i < size; i++)
                if (std::fabs(array[i]) < 1e-14) array[i] = Real{0};
            return;
        }
        int kept = 0;
        for (int k = 0; k < count; k++) {
            const int i = index[k];
            if (std::fabs(array[i]) < 1e-14) {
                array[i] = Real{0};
            } else {
                index[kept++] = i;
            }
        }
        count = kept;
    }
    // this += a * pivot over the pivot's listed positions; a cancellation keeps 1e-50.
    void saxpy(Real a, const HVectorBase& pivot) {
        for (int k = 0; k < pivot.count; k++) {
            const int i = pivot.index[k];
            const Real x0 = array[i];
            const Real x1 = x0 + a * pivot.array[i];
            if (x0 == Real{0}) index[count++] = i;
            array[i] = std::fabs(x1) < 1e-14 ? Real{1e-50} : x1;
        }
    }
    // Count, listed values and tick of from (same size, count >= 0); next and pack_flag cleared.
    void copyFrom(const HVectorBase& from) {
        clear();
        synthetic_tick = from.synthetic_tick;
        count = from.count;
        for (int k = 0; k < from.count; k++) {
            const int i = from.index[k];
            index[k] = i;
            array[i] = from.array[i];
        }
    }
    // Rebuild the list by a scan, in increasing position order (a NaN counts as nonzero).
    // Written without a branch per entry: every position is stored and the
    // count only advances past nonzeros, as the zero pattern of a solve
    // result is too irregular to predict.
    void reIndex() {
        if constexpr (std::is_same_v<Real, double>) {
            count = hgListNonzeros(array.data(), size, index.data());
            return;
        }
        const Real* values = array.data();
        int* list = index.data();
        const int dimension = size;  // the stores to the list leave it as it is
        int n = 0;
        for (int i = 0; i < dimension; i++) {
            list[n] = i;
            if constexpr (std::is_same_v<Real, double>) {
                // Nonzero bits past the sign: every value but +-0.0 (a NaN too).
                n += (std::bit_cast<std::uint64_t>(values[i]) << 1) != 0;
            } else if constexpr (std::is_floating_point_v<Real>) {
                n += values[i] != Real{0};  // true for a NaN as well
            } else {
                n += static_cast<int>(values[i] != Real{0}) | static_cast<int>(std::isnan(values[i]));
            }
        }
        count = n;
    }
};

using HVector = HVectorBase<double>;
