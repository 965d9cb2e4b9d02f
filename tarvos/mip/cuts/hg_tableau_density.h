#pragma once
// Tells a tableau row with too many column entries before it is aggregated.
// The rows of the LP are stored by column on first use; a combination of
// rows is then summed column by column in double precision, and the scan
// stops as soon as the count of certain nonzeros passes the limit. A column
// counts only when its sum exceeds the drop tolerance by more than the
// rounding error bound of the sum, so a combination is called too dense only
// when the double-double aggregation of the same rows would keep more
// entries than the limit.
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
        if (4 * touched < static_cast<std::int64_t>(colRow_.size())) return false;
        for (int k = begin; k < end; ++k) weight_[multipliers[k].first] = multipliers[k].second;
        constexpr double kUnitRoundoff = 1.1102230246251565e-16;
        const double dropBound = drop_ * (1 + 4 * kUnitRoundoff);
        std::int64_t sure = 0;
        bool dense = false;
        for (int c = 0; c < numCols_ && !dense; ++c) {
            double sum = 0, absSum = 0;
            const int first = colStart_[c], last = colStart_[c + 1];
            for (int el = first; el < last; ++el) {
                const double term = weight_[colRow_[el]] * colValue_[el];
                sum += term;
                absSum += std::fabs(term);
            }
            const double errorBound = 4.0 * (last - first + 1) * kUnitRoundoff * absSum + 1e-290;
            if (std::fabs(sum) - errorBound > dropBound && ++sure > maxColumnEntries) dense = true;
        }
        for (int k = begin; k < end; ++k) weight_[multipliers[k].first] = 0;
        return dense;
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
        colRow_.resize(colStart_[numCols_]);
        colValue_.resize(colStart_[numCols_]);
        std::vector<int> next(colStart_.begin(), colStart_.end() - 1);
        for (int r = 0; r < numRows_; ++r) {
            const int* index;
            const double* value;
            int length;
            rowEntries_(r, index, value, length);
            for (int k = 0; k < length; ++k) {
                const int pos = next[index[k]]++;
                colRow_[pos] = r;
                colValue_[pos] = value[k];
            }
        }
        weight_.assign(numRows_, 0.0);
    }

    int numCols_;
    int numRows_;
    double drop_;
    RowSource rowEntries_;
    std::vector<int> colStart_;     // by column: start of its entries, numCols_ + 1 values
    std::vector<int> colRow_;       // row of each entry
    std::vector<double> colValue_;  // value of each entry
    std::vector<double> weight_;    // per row: its weight in the current combination, else 0
};
