#pragma once
// Sparse linear systems over the prime field GF(k), k in {2, 3, 5, 7}.
//
// Given an integer matrix A (column-wise) and a right-hand side b, the solver
// reduces both modulo k and enumerates multiplier vectors u in {0..k-1}^n with
//     A u == b  (mod k).
// A sparse forward elimination (columns chosen by fewest live entries, pivot
// row the shortest one holding the column) yields an upper triangular set of
// pivot rows; back substitution gives one basic solution, and one more for
// every non-basic column that occurs in a pivot row, swapped into the basis
// in turn (the swaps accumulate).  Each solution is handed to a caller's
// handler as a list of (column, value) pairs with value in 1..k-1; absent
// columns have multiplier 0.  An inconsistent system yields no call.
//
// Rows are per-row top-down splay trees keyed by column; columns are doubly
// linked lists.  Freed entry positions are reused smallest first.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

class HgModkSystem {
public:
    // One element of a reported solution.
    struct Multiplier {
        int32_t column;  // matrix column (variable of the system)
        uint32_t value;  // 1..k-1
    };
    static_assert(sizeof(Multiplier) == 8, "a multiplier is two 32-bit words");

    // Replaces the content by the matrix given column-wise: column c owns the
    // elements colStart[c] .. colStart[c+1]-1 of values/rowIndex; numRows
    // matrix rows.  Values that are multiples of k make no entry.
    template <int k>
    void buildFromColumns(const std::vector<int64_t>& values, const std::vector<int>& rowIndex,
                          const std::vector<int>& colStart, int numRows);

    // Sets one right-hand side (value already in 0..k-1).
    void setRhs(int row, uint32_t value) { rhs_[row] = value; }

    // Eliminates and calls handler(std::vector<Multiplier>&) once per
    // enumerated solution; no call when the system is inconsistent.
    template <int k, typename Handler>
    void solve(Handler&& handler);

    int numCols() const { return numCols_; }
    int numRows() const { return numRows_; }
    // Live entries of a row (for tests and diagnostics).
    int rowCount(int row) const { return rowCount_[row]; }

private:
    template <int k>
    static uint32_t inverse(uint32_t a) {
        if constexpr (k == 2) return 1;
        else if constexpr (k == 3) return a;
        else if constexpr (k == 5) return (a * a * a) % 5;
        else {
            static_assert(k == 7, "modulus must be 2, 3, 5 or 7");
            return (a * a * a * a * a) % 7;
        }
    }

    void linkEntry(int pos);
    void unlinkEntry(int pos);
    void addEntry(int row, int col, uint32_t value);
    int splay(int col, int root);
    void collectRowEntries(int root);
    // Finds the entry pos in the subtree hanging in *slot and removes it from
    // the tree; true when found.
    bool removeFromTree(int* slot, int pos, int col);

    int numCols_ = 0;  // matrix columns (variables)
    int numRows_ = 0;  // matrix rows (equations)
    // Per entry position, 0-based; entryValue_ 0 marks a freed position.
    std::vector<int> entryRow_;
    std::vector<int> entryCol_;
    std::vector<uint32_t> entryValue_;
    std::vector<int> rowCount_;  // live entries per row, size numRows
    std::vector<int> colCount_;  // live entries per column in rows not yet pivot rows, size numCols
    std::vector<int> colHead_;   // first entry of a column's list, -1 empty, size numCols
    std::vector<int> entryNext_;  // column list links per entry, -1 none
    std::vector<int> entryPrev_;
    std::vector<int> rowRoot_;    // root of a row's splay tree, -1 empty, size numRows
    std::vector<int> treeLeft_;   // splay tree children per entry, -1 none
    std::vector<int> treeRight_;
    std::vector<uint32_t> rhs_;  // right-hand side per row, 0..k-1
    std::vector<int> pivotCols_;  // basic column per pivot position
    std::vector<int> pivotRows_;  // pivot row per pivot position
    std::vector<int8_t> colInBasis_;  // 1 basic, 0 non-basic, -1 non-basic listed as swap candidate
    std::vector<int8_t> rowPivoted_;  // 1 once the row served as pivot row
    std::vector<int> walkStack_;
    std::vector<int> pivotRowEntries_;    // entry positions of the current pivot row
    std::vector<int> pivotRowColCounts_;  // colCount of their columns when collected
    // Freed positions, smallest on top.
    std::priority_queue<int, std::vector<int>, std::greater<int>> freeSlots_;
    // Work lists of a solve, kept to avoid reallocation.
    std::vector<std::pair<int, int>> candHeap_;
    std::vector<std::pair<int, int>> swapCands_;
    std::vector<Multiplier> solution_;
};

template <int k>
void HgModkSystem::buildFromColumns(const std::vector<int64_t>& values,
                                    const std::vector<int>& rowIndex,
                                    const std::vector<int>& colStart, int numRows) {
    static_assert(k == 2 || k == 3 || k == 5 || k == 7, "modulus must be 2, 3, 5 or 7");
    entryRow_.clear();
    entryCol_.clear();
    entryValue_.clear();
    freeSlots_ = decltype(freeSlots_)();
    numCols_ = colStart.empty() ? 0 : static_cast<int>(colStart.size()) - 1;
    numRows_ = numRows;
    colHead_.assign(numCols_, -1);
    colCount_.assign(numCols_, 0);
    rhs_.assign(numRows_, 0);
    rowRoot_.assign(numRows_, -1);
    rowCount_.assign(numRows_, 0);
    entryRow_.reserve(values.size());
    entryCol_.reserve(values.size());
    entryValue_.reserve(values.size());
    for (int c = 0; c < numCols_; ++c) {
        for (int i = colStart[c]; i < colStart[c + 1]; ++i) {
            uint32_t residue;
            if constexpr (k == 2) {
                if ((values[i] & 1) == 0) continue;
                residue = 1;
            } else {
                int64_t v = values[i] % k;
                if (v < 0) v += k;
                if (v == 0) continue;
                residue = static_cast<uint32_t>(v);
            }
            entryValue_.push_back(residue);
            entryCol_.push_back(c);
            entryRow_.push_back(rowIndex[i]);
        }
    }
    const std::size_t n = entryValue_.size();
    entryNext_.assign(n, -1);
    entryPrev_.assign(n, -1);
    treeLeft_.assign(n, -1);
    treeRight_.assign(n, -1);
    for (std::size_t pos = 0; pos < n; ++pos) linkEntry(static_cast<int>(pos));
}

template <int k, typename Handler>
void HgModkSystem::solve(Handler&& handler) {
    static_assert(k == 2 || k == 3 || k == 5 || k == 7, "modulus must be 2, 3, 5 or 7");
    // Lazy min-heap of (count, column) ordered by count.
    auto heapCmp = [](const std::pair<int, int>& a, const std::pair<int, int>& b) {
        return a.first > b.first;
    };
    candHeap_.clear();
    for (int c = 0; c < numCols_; ++c) {
        candHeap_.emplace_back(colCount_[c], c);
        std::push_heap(candHeap_.begin(), candHeap_.end(), heapCmp);
    }
    const int maxPivots = std::min(numCols_, numRows_);
    pivotCols_.clear();
    pivotRows_.clear();
    pivotCols_.reserve(maxPivots);
    pivotRows_.reserve(maxPivots);
    colInBasis_.assign(numCols_, 0);
    rowPivoted_.assign(numRows_, 0);
    int numPivots = 0;

    while (!candHeap_.empty() && numPivots < maxPivots) {
        std::pop_heap(candHeap_.begin(), candHeap_.end(), heapCmp);
        const auto [count, c] = candHeap_.back();
        candHeap_.pop_back();
        if (colCount_[c] == 0) continue;
        if (colCount_[c] != count) {
            candHeap_.emplace_back(colCount_[c], c);
            std::push_heap(candHeap_.begin(), candHeap_.end(), heapCmp);
            continue;
        }
        // Pivot: among the column's entries in rows not yet pivot rows, the
        // first whose row is shortest.
        int pivot = -1;
        int bestCount = 0;
        for (int e = colHead_[c]; e != -1; e = entryNext_[e]) {
            const int r = entryRow_[e];
            if (rowPivoted_[r]) continue;
            if (pivot == -1 || rowCount_[r] < bestCount) {
                pivot = e;
                bestCount = rowCount_[r];
            }
        }
        const int pr = entryRow_[pivot];
        const uint32_t inv = inverse<k>(entryValue_[pivot]);
        collectRowEntries(rowRoot_[pr]);
        const int numPivotEntries = static_cast<int>(pivotRowEntries_.size());

        for (int e = colHead_[c]; e != -1;) {
            const int next = entryNext_[e];
            const int r = entryRow_[e];
            if (e == pivot || rowPivoted_[r]) {
                e = next;
                continue;
            }
            const uint32_t s = (k - entryValue_[e]) * inv;
            rhs_[r] = (s * rhs_[pr] + rhs_[r]) % k;
            for (int i = 0; i < numPivotEntries; ++i) {
                const int q = pivotRowEntries_[i];
                const int col = entryCol_[q];
                int root = splay(col, rowRoot_[r]);
                rowRoot_[r] = root;
                if (root != -1 && entryCol_[root] == col) {
                    const uint32_t v = (s * entryValue_[q] + entryValue_[root]) % k;
                    if (v == 0) unlinkEntry(root);
                    else entryValue_[root] = v;
                } else {
                    const uint32_t v = (s * entryValue_[q]) % k;
                    if (v != 0) addEntry(r, col, v);
                }
            }
            e = next;
        }

        ++numPivots;
        pivotCols_.push_back(c);
        pivotRows_.push_back(pr);
        colInBasis_[c] = 1;
        rowPivoted_[pr] = 1;
        if (numPivots == maxPivots) break;

        for (int i = 0; i < numPivotEntries; ++i) {
            const int col = entryCol_[pivotRowEntries_[i]];
            const int newCount = --colCount_[col];
            if (newCount != 0 && newCount < pivotRowColCounts_[i]) {
                candHeap_.emplace_back(newCount, col);
                std::push_heap(candHeap_.begin(), candHeap_.end(), heapCmp);
            }
        }
    }

    // Consistency: rows that never served as pivot rows must have rhs 0.
    for (int r = 0; r < numRows_; ++r)
        if (!rowPivoted_[r] && rhs_[r] != 0) return;

    // Swap candidates, each non-basic column once, at the last pivot
    // position whose row holds it.
    swapCands_.clear();
    for (int n = numPivots - 1; n >= 0; --n) {
        walkStack_.clear();
        if (rowRoot_[pivotRows_[n]] != -1) walkStack_.push_back(rowRoot_[pivotRows_[n]]);
        while (!walkStack_.empty()) {
            const int pos = walkStack_.back();
            walkStack_.pop_back();
            const int col = entryCol_[pos];
            if (colInBasis_[col] == 0) {
                colInBasis_[col] = -1;
                swapCands_.emplace_back(n, col);
            }
            if (treeLeft_[pos] != -1) walkStack_.push_back(treeLeft_[pos]);
            if (treeRight_[pos] != -1) walkStack_.push_back(treeRight_[pos]);
        }
    }

    const std::size_t numCands = swapCands_.size();
    for (std::size_t l = 0;; ++l) {
        solution_.clear();
        for (int n = numPivots - 1; n >= 0; --n) {
            const int row = pivotRows_[n];
            uint64_t sum = 0;
            for (const Multiplier& m : solution_) {
                const int root = splay(m.column, rowRoot_[row]);
                rowRoot_[row] = root;
                if (root != -1 && entryCol_[root] == m.column)
                    sum += static_cast<uint64_t>(entryValue_[root]) * m.value;
            }
            const int basic = pivotCols_[n];
            const int root = splay(basic, rowRoot_[row]);
            rowRoot_[row] = root;
            const uint32_t p = inverse<k>(entryValue_[root]);
            const uint32_t sumMod = static_cast<uint32_t>(sum % k);
            uint32_t value;
            if constexpr (k == 2) value = (rhs_[row] - sumMod + 2) % 2;
            else value = ((rhs_[row] - sumMod + k) * p) % k;
            if (value != 0) solution_.push_back(Multiplier{basic, value});
        }
        handler(solution_);
        if (l == numCands) break;
        const auto [n, c] = swapCands_[l];
        colInBasis_[pivotCols_[n]] = 0;
        colInBasis_[c] = 1;
        pivotCols_[n] = c;
    }
}
