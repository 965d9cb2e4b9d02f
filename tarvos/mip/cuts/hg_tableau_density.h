#pragma once
// Tells a tableau row with too many column entries before it is aggregated.
// The column counts of the LP's rows are taken on first use; a combination
// of rows is then summed column by column in double precision (scattered
// from its rows), and the certain nonzeros are counted against the limit. A column
// counts only when its sum exceeds the drop tolerance by more than the
// rounding error bound of the sum, so a combination is called too dense only
// when the double-double aggregation of the same rows would keep more
// entries than the limit.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class HgTableauDensityTest {
public:
    // rowEntries(r, index, value, length) gives LP row r (0 <= r < numRows).
    using RowSource = std::function<void(int, const int*&, const double*&, int&)>;

    HgTableauDensityTest(int numCols, int numRows, double drop, RowSource rowEntries)
        : numCols_(numCols), numRows_(numRows), drop_(drop), rowEntries_(std::move(rowEntries)) {}

    // True when the sum of weight x row over multipliers[begin, end) is
    // certain to hold more than maxColumnEntries column entries whose
    // magnitude exceeds the drop tolerance. Combinations whose row lengths
    // add up to at most maxColumnEntries, or to less than a quarter of the
    // LP's nonzeros (aggregating them is then the cheaper test), are not
    // tested and give false.
    bool tooDense(const std::vector<std::pair<int, double>>& multipliers, int begin, int end,
                  std::int64_t maxColumnEntries) {
        std::int64_t touched = 0;
        for (int k = begin; k < end; ++k) {
            const int* index;
            const double* value;
            int length;
            rowEntries_(multipliers[k].first, index, value, length);
            touched += length;
        }
        if (touched <= maxColumnEntries) return false;
        build();
        if (4 * touched < static_cast<std::int64_t>(colStart_[numCols_])) return false;
        // Each column's sum runs over its entries in row order. Rows out of
        // the combination weigh 0 and leave a sum as it is (it starts at +0
        // and never becomes -0), so the sums are gathered over the rows of
        // the combination alone, taken in ascending order.
        rows_.clear();
        for (int k = begin; k < end; ++k) {
            const int r = multipliers[k].first;
            if (!inCombination_[r]) {
                inCombination_[r] = 1;
                rows_.push_back(r);
            }
            weight_[r] = multipliers[k].second;
        }
        std::sort(rows_.begin(), rows_.end());
        touchedCols_.clear();
        for (const int r : rows_) {
            const double w = weight_[r];
            const int* index;
            const double* value;
            int length;
            rowEntries_(r, index, value, length);
            for (int k = 0; k < length; ++k) {
                const int c = index[k];
                const double term = w * value[k];
                if (!colTouched_[c]) {
                    colTouched_[c] = 1;
                    touchedCols_.push_back(c);
                }
                colSum_[c] += term;
                colAbsSum_[c] += std::fabs(term);
            }
        }
        constexpr double kUnitRoundoff = 1.1102230246251565e-16;
        const double dropBound = drop_ * (1 + 4 * kUnitRoundoff);
        std::int64_t sure = 0;
        for (const int c : touchedCols_) {
            const double sum = colSum_[c], absSum = colAbsSum_[c];
            const double errorBound = 4.0 * (colStart_[c + 1] - colStart_[c] + 1) * kUnitRoundoff * absSum + 1e-290;
            if (std::fabs(sum) - errorBound > dropBound) ++sure;
            colSum_[c] = 0;
            colAbsSum_[c] = 0;
            colTouched_[c] = 0;
        }
        for (const int r : rows_) {
            weight_[r] = 0;
            inCombination_[r] = 0;
        }
        return sure > maxColumnEntries;
    }

private:
    void build() {
        if (!colStart_.empty()) return;
        colStart_.assign(numCols_ + 1, 0);
        for (int r = 0; r < numRows_; ++r) {
            const int* index;
            const double* value;
            int length;
            rowEntries_(r, index, value, length);
            for (int k = 0; k < length; ++k) ++colStart_[index[k] + 1];
        }
        for (int c = 0; c < numCols_; ++c) colStart_[c + 1] += colStart_[c];
        weight_.assign(numRows_, 0.0);
        inCombination_.assign(numRows_, 0);
        colSum_.assign(numCols_, 0.0);
        colAbsSum_.assign(numCols_, 0.0);
        colTouched_.assign(numCols_, 0);
    }

    int numCols_;
    int numRows_;
    double drop_;
    RowSource rowEntries_;
    std::vector<int> colStart_;     // by column: start of its entries, numCols_ + 1 values
    std::vector<double> weight_;    // per row: its weight in the current combination, else 0
    std::vector<std::uint8_t> inCombination_;  // per row: 1 while listed in rows_
    std::vector<int> rows_;                    // the rows of the current combination, ascending
    std::vector<double> colSum_;               // per column: its sum over the combination, else 0
    std::vector<double> colAbsSum_;            // per column: its sum of magnitudes, else 0
    std::vector<std::uint8_t> colTouched_;     // per column: 1 while listed in touchedCols_
    std::vector<int> touchedCols_;             // the columns some row of the combination holds
};
