#pragma once
// The Hessian Q of a quadratic objective c'x + 1/2 x'Qx, stored column-wise:
// a lower triangle (kTriangular, each column's diagonal entry first) or the
// full square (kSquare).
#include <vector>

#include "tarvos/base/hg_index_collection.h"
#include "tarvos/base/hg_numerics.h"

enum class HessianFormat : int { kTriangular = 1, kSquare = 2 };

class HgHessian {
public:
    int dim_ = 0;                                        // dimension; 0 means no Hessian
    HessianFormat format_ = HessianFormat::kTriangular;  // storage form
    std::vector<int> start_{0};                          // dim_ + 1 column starts
    std::vector<int> index_;                             // row of each entry
    std::vector<double> value_;                          // value of each entry

    HgHessian() = default;
    HgHessian(const HgHessian&) = default;
    HgHessian(HgHessian&&) noexcept = default;
    HgHessian& operator=(const HgHessian&) = default;
    HgHessian& operator=(HgHessian&& other) noexcept {
        if (this == &other) return *this;
        dim_ = other.dim_;
        format_ = other.format_;
        start_ = std::move(other.start_);
        index_ = std::move(other.index_);
        value_ = std::move(other.value_);
        other.start_.clear();
        other.index_.clear();
        other.value_.clear();
        return *this;
    }

    void clear() {
        dim_ = 0;
        format_ = HessianFormat::kTriangular;
        start_.assign(1, 0);
        index_.clear();
        value_.clear();
    }
    void resizeStorage() {
        if (dim_ == 0) {
            start_.clear();
            index_.clear();
            value_.clear();
            return;
        }
        start_.resize(dim_ + 1, 0);
        index_.resize(start_[dim_], 0);
        value_.resize(start_[dim_], 0.0);
    }

    // Deletes the selected columns and the rows of the same indices.
    void deleteCols(const HgIndexCollection& index_collection) {
        if (dim_ == 0 || walkSelectsNothing(index_collection)) return;
        std::vector<int> new_index;
        const int kept = keptIndexMap(index_collection, dim_, new_index);
        int num_nz = 0, num_nonzero_values = 0, new_col = 0;
        for (int j = 0; j < dim_; ++j) {
            const int from = start_[j], to = start_[j + 1];
            if (new_index[j] < 0) continue;
            start_[new_col] = num_nz;
            for (int el = from; el < to; ++el) {
                if (new_index[index_[el]] < 0) continue;
                index_[num_nz] = new_index[index_[el]];
                value_[num_nz] = value_[el];
                num_nonzero_values += value_[el] != 0;
                ++num_nz;
            }
            ++new_col;
        }
        start_[new_col] = num_nz;
        dim_ = kept;
        if (num_nonzero_values) {
            resizeStorage();
        } else {
            clear();
        }
    }

    int numNz() const { return start_.empty() ? 0 : start_[dim_]; }

    // result = Q x (untouched when dim_ <= 0). A triangle stands for the
    // symmetric matrix: each off-diagonal entry acts in both triangles.
    void product(const std::vector<double>& solution, std::vector<double>& product) const {
        if (dim_ <= 0) return;
        product.assign(dim_, 0.0);
        const bool triangle = format_ == HessianFormat::kTriangular;
        for (int j = 0; j < dim_; ++j) {
            for (int el = start_[j]; el < start_[j + 1]; ++el) {
                const int i = index_[el];
                product[i] += value_[el] * solution[j];
                if (triangle && i != j) product[j] += value_[el] * solution[i];
            }
        }
    }

    // Square column-wise form of the triangle: dim_ + 1 starts and
    // 2 * nonzeros - dim_ entries; in column j first the rows above the
    // diagonal in ascending order, then the diagonal, then the column's own
    // entries below it in stored order.
    void expandToSquare(std::vector<int>& start, std::vector<int>& index, std::vector<double>& value) const {
        start.assign(dim_ + 1, 0);
        std::vector<int> above(dim_, 0);
        for (int j = 0; j < dim_; ++j)
            for (int el = start_[j]; el < start_[j + 1]; ++el)
                if (index_[el] > j) ++above[index_[el]];
        for (int j = 0; j < dim_; ++j) start[j + 1] = start[j] + above[j] + (start_[j + 1] - start_[j]);
        index.assign(start[dim_], 0);
        value.assign(start[dim_], 0.0);
        std::vector<int> fill(start.begin(), start.end() - 1);
        for (int j = 0; j < dim_; ++j) {
            for (int el = start_[j]; el < start_[j + 1]; ++el) {
                const int i = index_[el];
                if (i <= j) continue;
                index[fill[i]] = j;
                value[fill[i]] = value_[el];
                ++fill[i];
            }
        }
        for (int j = 0; j < dim_; ++j) {
            for (int el = start_[j]; el < start_[j + 1]; ++el) {
                if (index_[el] != j) continue;
                index[fill[j]] = j;
                value[fill[j]] = value_[el];
                ++fill[j];
            }
            for (int el = start_[j]; el < start_[j + 1]; ++el) {
                if (index_[el] <= j) continue;
                index[fill[j]] = index_[el];
                value[fill[j]] = value_[el];
                ++fill[j];
            }
        }
    }

    // 1/2 x'Qx from the triangle: diagonal first in each column. The terms are
    // summed in double-double with each product's rounding kept: at a point far
    // out the terms are many orders above their sum (1e15 terms for a 1e5
    // objective), and a plain sum would report an objective off in its sixth digit.
    double objectiveValue(const std::vector<double>& solution) const {
        HgDoubleDouble objective;
        const auto term = [](double a, double b, double c) {
            const double p = a * b;
            return HgDoubleDouble(p, std::fma(a, b, -p)) * c;
        };
        for (int j = 0; j < dim_; ++j) {
            const double xj = solution[j];
            int el = start_[j];
            if (el < start_[j + 1]) objective += term(xj, 0.5 * value_[el], xj);
            for (el = start_[j] + 1; el < start_[j + 1]; ++el) objective += term(xj, value_[el], solution[index_[el]]);
        }
        return objective.value();
    }
};
