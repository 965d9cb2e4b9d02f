#pragma once
// The Hessian Q of a quadratic objective c'x + 1/2 x'Qx, stored column-wise:
// a lower triangle (kTriangular, each column's diagonal entry first) or the
// full square (kSquare).
#include <vector>

enum class HessianFormat : int { kTriangular = 1, kSquare = 2 };

class HgHessian {
public:
    int dim_ = 0;                                        // dimension; 0 means no Hessian
    HessianFormat format_ = HessianFormat::kTriangular;  // storage form
    std::vector<int> start_{0};                          // dim_ + 1 column starts
    std::vector<int> index_;                             // row of each entry
    std::vector<double> value_;                          // value of each entry

    void clear() {
        dim_ = 0;
        format_ = HessianFormat::kTriangular;
        start_.assign(1, 0);
        index_.clear();
        value_.clear();
    }
    int numNz() const { return start_.empty() ? 0 : start_[dim_]; }

    // result = Q x over the stored entries (untouched when dim_ <= 0).
    void product(const std::vector<double>& solution, std::vector<double>& product) const {
        if (dim_ <= 0) return;
        product.assign(dim_, 0.0);
        for (int j = 0; j < dim_; ++j)
            for (int el = start_[j]; el < start_[j + 1]; ++el) product[index_[el]] += value_[el] * solution[j];
    }

    // 1/2 x'Qx from the triangle: diagonal first in each column.
    double objectiveValue(const std::vector<double>& solution) const {
        double objective = 0;
        for (int j = 0; j < dim_; ++j) {
            int el = start_[j];
            if (el < start_[j + 1]) objective += solution[j] * 0.5 * value_[el] * solution[j];
            for (el = start_[j] + 1; el < start_[j + 1]; ++el)
                objective += solution[j] * value_[el] * solution[index_[el]];
        }
        return objective;
    }
};
