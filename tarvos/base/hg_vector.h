#pragma once
// The engine's sparse work vector: a dense value array with a list of the
// positions that may hold nonzeros (count < 0 marks a dense vector whose
// index list is not valid).
#include <vector>

template <typename Real>
struct HVectorBase {
    int size = 0;               // dimension
    int count = 0;              // listed positions; negative: dense, no valid list
    std::vector<int> index;     // size entries, the first count valid
    std::vector<Real> array;    // size values

    void setup(int size_) {
        size = size_;
        count = 0;
        index.assign(size, 0);
        array.assign(size, Real{0});
    }
    // Zero the listed positions (or all when dense) and empty the list.
    void clear() {
        if (count < 0 || count > size / 3) {
            std::fill(array.begin(), array.end(), Real{0});
        } else {
            for (int i = 0; i < count; ++i) array[index[i]] = Real{0};
        }
        count = 0;
    }
};

using HVector = HVectorBase<double>;
