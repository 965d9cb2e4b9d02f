#pragma once
// The presolve engine: reduces an HgLp in place and records every reduction
// on a postsolve stack.
//
// The matrix lives in a slot store: each nonzero is a slot in parallel arrays,
// linked into a doubly linked list per column and a splay tree (ordered by
// column) per row, so that single nonzeros are deleted in O(1) per column
// and O(log n) amortised per row. Rows and columns keep their indices until
// shrinkProblem compacts everything. Row activities and column dual
// activities follow every link and unlink (HgActivityBounds), together with
// implied bounds that remember the row (column) they came from.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <limits>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_numerics.h"
#include "tarvos/base/hg_options.h"
#include "tarvos/base/hg_solution.h"
#include "tarvos/base/hg_timer.h"
#include "tarvos/model/hg_model_texts.h"
#include "tarvos/presolve/hg_activity_bounds.h"
#include "tarvos/presolve/hg_postsolve_stack.h"
#include "tarvos/presolve/hg_presolve_rule_log.h"
#include "tarvos/presolve/hpresolve_mip_link.h"

namespace presolve {

// A set of non-negative indices, iterated in increasing order as a std::set
// is. A small set is kept as a sorted array: membership changes move a few
// entries instead of allocating a tree node each; up to kInline members live
// in the object itself (most sets stay that small), more in an array of its
// own. A set that grows past kSortedLimit members (the columns whose bounds
// one long row implies, tens of thousands in a model with few rows) moves to
// an open-addressing hash table, where an insertion or erasure costs O(1)
// instead of moving up to all members; its members are sorted into an array
// when they are next iterated.
class SortedIndexSet {
public:
    SortedIndexSet() = default;
    SortedIndexSet(const SortedIndexSet& other) { copyFrom(other); }
    SortedIndexSet(SortedIndexSet&& other) noexcept { takeFrom(other); }
    SortedIndexSet& operator=(const SortedIndexSet& other) {
        if (this != &other) {
            clear();
            copyFrom(other);
        }
        return *this;
    }
    SortedIndexSet& operator=(SortedIndexSet&& other) noexcept {
        if (this != &other) {
            release();
            takeFrom(other);
        }
        return *this;
    }
    ~SortedIndexSet() { release(); }

    void insert(int i) {
        if (hashed_) {
            if (hashed_->insert(i)) ++size_;
            return;
        }
        int* it = std::lower_bound(data_, data_ + size_, i);
        if (it != data_ + size_ && *it == i) return;
        if (size_ == kSortedLimit) {
            toHashed();
            if (hashed_->insert(i)) ++size_;
            return;
        }
        const std::ptrdiff_t at = it - data_;
        if (size_ == capacity_) reserve(2 * capacity_);
        std::copy_backward(data_ + at, data_ + size_, data_ + size_ + 1);
        data_[at] = i;
        ++size_;
    }
    void erase(int i) {
        if (hashed_) {
            if (hashed_->erase(i)) --size_;
            return;
        }
        int* it = std::lower_bound(data_, data_ + size_, i);
        if (it == data_ + size_ || *it != i) return;
        std::copy(it + 1, data_ + size_, it);
        --size_;
    }
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return static_cast<std::size_t>(size_); }
    void clear() {
        if (hashed_ && size_ != 0) hashed_->clear();
        size_ = 0;
    }
    // The members in increasing order; valid until the set next changes.
    const int* begin() const { return hashed_ ? hashed_->sortedMembers() : data_; }
    const int* end() const { return begin() + size_; }
    // Renumbers the members through newIndex, dropping those it maps to -1
    // and any past its range.
    void remap(const std::vector<int>& newIndex) {
        if (hashed_) {
            std::vector<int> members(begin(), end());
            int k = 0;
            for (int i : members)
                if (i < static_cast<int>(newIndex.size()) && newIndex[i] != -1) members[k++] = newIndex[i];
            members.resize(k);
            clear();
            for (int i : members) insert(i);
            return;
        }
        int k = 0;
        for (int m = 0; m < size_; ++m) {
            const int i = data_[m];
            if (i < static_cast<int>(newIndex.size()) && newIndex[i] != -1) data_[k++] = newIndex[i];
        }
        size_ = k;
        if (!std::is_sorted(data_, data_ + size_)) {
            std::sort(data_, data_ + size_);
            size_ = static_cast<int>(std::unique(data_, data_ + size_) - data_);
        }
    }

private:
    static constexpr int kInline = 4;
    static constexpr int kSortedLimit = 64;

    // Linear probing over a power-of-two table with -1 for an empty slot;
    // an erasure shifts the following entries of its run back, so no slot
    // is ever marked deleted.
    struct Hashed {
        std::vector<int> table;
        std::size_t mask = 0;
        std::size_t count = 0;
        std::vector<int> sorted;
        bool sortedValid = false;

        explicit Hashed(std::size_t capacity) : table(capacity, -1), mask(capacity - 1) {}
        std::size_t home(int i) const {
            return static_cast<std::size_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(i)) *
                                             0x9E3779B97F4A7C15ull) >> 20) & mask;
        }
        bool insert(int i) {
            std::size_t pos = home(i);
            while (table[pos] != -1) {
                if (table[pos] == i) return false;
                pos = (pos + 1) & mask;
            }
            table[pos] = i;
            ++count;
            sortedValid = false;
            if (2 * count > table.size()) grow();
            return true;
        }
        bool erase(int i) {
            std::size_t pos = home(i);
            while (table[pos] != i) {
                if (table[pos] == -1) return false;
                pos = (pos + 1) & mask;
            }
            // backward shift: an entry after the hole moves into it unless
            // its home lies cyclically in (hole, its position]
            std::size_t hole = pos;
            for (std::size_t next = (hole + 1) & mask; table[next] != -1; next = (next + 1) & mask) {
                const std::size_t h = home(table[next]);
                const bool stays = hole <= next ? (hole < h && h <= next) : (hole < h || h <= next);
                if (stays) continue;
                table[hole] = table[next];
                hole = next;
            }
            table[hole] = -1;
            --count;
            sortedValid = false;
            return true;
        }
        void grow() {
            std::vector<int> old(2 * table.size(), -1);
            old.swap(table);
            mask = table.size() - 1;
            for (int i : old) {
                if (i == -1) continue;
                std::size_t pos = home(i);
                while (table[pos] != -1) pos = (pos + 1) & mask;
                table[pos] = i;
            }
        }
        void clear() {
            std::fill(table.begin(), table.end(), -1);
            count = 0;
            sorted.clear();
            sortedValid = true;
        }
        const int* sortedMembers() {
            if (!sortedValid) {
                sorted.clear();
                for (int i : table)
                    if (i != -1) sorted.push_back(i);
                std::sort(sorted.begin(), sorted.end());
                sortedValid = true;
            }
            return sorted.data();
        }
    };

    void toHashed() {
        std::size_t capacity = 16;
        while (capacity < 4 * static_cast<std::size_t>(size_)) capacity <<= 1;
        hashed_ = new Hashed(capacity);
        for (int m = 0; m < size_; ++m) hashed_->insert(data_[m]);
        if (onHeap()) delete[] data_;
        data_ = inline_;
        capacity_ = kInline;
    }
    bool onHeap() const { return data_ != inline_; }
    void reserve(int capacity) {
        int* grown = new int[capacity];
        std::copy(data_, data_ + size_, grown);
        if (onHeap()) delete[] data_;
        data_ = grown;
        capacity_ = capacity;
    }
    void release() {
        if (onHeap()) delete[] data_;
        data_ = inline_;
        capacity_ = kInline;
        delete hashed_;
        hashed_ = nullptr;
        size_ = 0;
    }
    // Into an empty set.
    void copyFrom(const SortedIndexSet& other) {
        if (other.hashed_) {
            for (const int* p = other.begin(); p != other.end(); ++p) insert(*p);
            return;
        }
        if (hashed_) {
            for (int m = 0; m < other.size_; ++m) insert(other.data_[m]);
            return;
        }
        if (other.size_ > capacity_) reserve(other.capacity_);
        std::copy(other.data_, other.data_ + other.size_, data_);
        size_ = other.size_;
    }
    // Into a released set.
    void takeFrom(SortedIndexSet& other) {
        if (other.onHeap()) {
            data_ = other.data_;
            capacity_ = other.capacity_;
            other.data_ = other.inline_;
            other.capacity_ = kInline;
        } else {
            data_ = inline_;
            capacity_ = kInline;
            // a hashed set keeps no members in its array
            if (!other.hashed_) std::copy(other.inline_, other.inline_ + other.size_, inline_);
        }
        hashed_ = other.hashed_;
        other.hashed_ = nullptr;
        size_ = other.size_;
        other.size_ = 0;
    }
    int* data_ = inline_;
    int size_ = 0;
    int capacity_ = kInline;
    int inline_[kInline];
    Hashed* hashed_ = nullptr;
};

// Blocks of one size carved from chunks and recycled through a free list:
// the nodes of a tree that gains and loses members all through a run cost no
// call to the general allocator after the first few. Requests of another size
// (or for more than one object) go to the general allocator.
class NodePool {
public:
    NodePool() = default;
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;
    ~NodePool() {
        for (void* chunk : chunks_) ::operator delete(chunk);
    }
    void* allocate(std::size_t bytes) {
        if (block_ == 0) block_ = std::max(roundUp(bytes), sizeof(FreeBlock));
        if (roundUp(bytes) != block_) return ::operator new(bytes);
        if (free_ == nullptr) grow();
        FreeBlock* b = free_;
        free_ = b->next;
        return b;
    }
    void deallocate(void* p, std::size_t bytes) {
        if (roundUp(bytes) != block_) {
            ::operator delete(p);
            return;
        }
        FreeBlock* b = static_cast<FreeBlock*>(p);
        b->next = free_;
        free_ = b;
    }

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    static std::size_t roundUp(std::size_t bytes) {
        constexpr std::size_t a = alignof(std::max_align_t);
        return (bytes + a - 1) / a * a;
    }
    void grow() {
        const std::size_t count = chunkBlocks_;
        if (chunkBlocks_ < 4096) chunkBlocks_ *= 2;
        char* chunk = static_cast<char*>(::operator new(count * block_));
        chunks_.push_back(chunk);
        // handed out in address order
        for (std::size_t k = count; k-- > 0;) {
            FreeBlock* b = reinterpret_cast<FreeBlock*>(chunk + k * block_);
            b->next = free_;
            free_ = b;
        }
    }
    std::size_t block_ = 0;
    std::size_t chunkBlocks_ = 64;
    FreeBlock* free_ = nullptr;
    std::vector<void*> chunks_;
};

template <typename T>
struct NodePoolAllocator {
    using value_type = T;
    NodePool* pool;
    explicit NodePoolAllocator(NodePool* p) noexcept : pool(p) {}
    template <typename U>
    NodePoolAllocator(const NodePoolAllocator<U>& other) noexcept : pool(other.pool) {}  // NOLINT: rebinding
    T* allocate(std::size_t n) {
        return static_cast<T*>(n == 1 ? pool->allocate(sizeof(T)) : ::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n == 1)
            pool->deallocate(p, sizeof(T));
        else
            ::operator delete(p);
    }
    template <typename U>
    bool operator==(const NodePoolAllocator<U>& other) const noexcept {
        return pool == other.pool;
    }
    template <typename U>
    bool operator!=(const NodePoolAllocator<U>& other) const noexcept {
        return pool != other.pool;
    }
};

// The equations of a presolve in the order of (key, row), the key being the
// row's length when it was last filed: the order in which the doubleton and
// dependent-equation passes visit them. Filing, removal and refiling cost
// O(1): keys up to kShortKey sit in bitsets over the rows (with one summary
// bit per word), which give the next short equation in order; a visit of
// all equations sorts them by key on demand, rows ascending within a key.
class EquationOrder {
public:
    static constexpr int kShortKey = 2;

    // empty, for rows 0 .. numRow - 1
    void reset(int numRow) {
        key_.assign(numRow, -1);
        count_ = 0;
        const std::size_t words = (static_cast<std::size_t>(numRow) + 63) / 64;
        for (Bits& b : short_) {
            b.words.assign(words, 0);
            b.summary.assign((words + 63) / 64, 0);
        }
    }
    bool empty() const { return count_ == 0; }
    int size() const { return count_; }
    int key(int row) const { return key_[row]; }
    // files a row that is not filed
    void insert(int key, int row) {
        key_[row] = key;
        ++count_;
        if (key <= kShortKey) short_[key].set(row);
    }
    void erase(int row) {
        const int key = key_[row];
        key_[row] = -1;
        --count_;
        if (key <= kShortKey) short_[key].unset(row);
    }
    void rekey(int row, int key) {
        const int old = key_[row];
        if (old <= kShortKey) short_[old].unset(row);
        key_[row] = key;
        if (key <= kShortKey) short_[key].set(row);
    }
    // the first filed row with a key up to kShortKey, -1 when none
    int firstShort() const { return shortFrom(0, -1); }
    // the filed row after the filed row given when that one has a key up to
    // kShortKey, -1 when the next row has a longer key or there is none
    int nextShort(int row) const {
        const int key = key_[row];
        return key <= kShortKey ? shortFrom(key, row) : -1;
    }
    // all filed rows in order
    void inOrder(std::vector<int>& rows) const {
        rows.clear();
        if (count_ == 0) return;
        int maxKey = 0;
        for (int k : key_) maxKey = std::max(maxKey, k);
        std::vector<int> first(static_cast<std::size_t>(maxKey) + 2, 0);
        for (int k : key_)
            if (k >= 0) ++first[k + 1];
        for (int k = 0; k <= maxKey; ++k) first[k + 1] += first[k];
        rows.resize(count_);
        const int n = static_cast<int>(key_.size());
        for (int r = 0; r < n; ++r)
            if (key_[r] >= 0) rows[first[key_[r]]++] = r;
    }

private:
    struct Bits {
        std::vector<std::uint64_t> words, summary;
        void set(int r) {
            words[r >> 6] |= std::uint64_t{1} << (r & 63);
            summary[r >> 12] |= std::uint64_t{1} << ((r >> 6) & 63);
        }
        void unset(int r) {
            std::uint64_t& w = words[r >> 6];
            w &= ~(std::uint64_t{1} << (r & 63));
            if (w == 0) summary[r >> 12] &= ~(std::uint64_t{1} << ((r >> 6) & 63));
        }
        // the first member above r, -1 when none
        int after(int r) const {
            const int nw = static_cast<int>(words.size());
            const int from = r + 1;
            int wi = from >> 6;
            if (wi >= nw) return -1;
            const std::uint64_t m = words[wi] & (~std::uint64_t{0} << (from & 63));
            if (m) return (wi << 6) + __builtin_ctzll(m);
            ++wi;
            if (wi >= nw) return -1;
            int si = wi >> 6;
            std::uint64_t sm = summary[si] & (~std::uint64_t{0} << (wi & 63));
            const int ns = static_cast<int>(summary.size());
            while (!sm) {
                if (++si >= ns) return -1;
                sm = summary[si];
            }
            const int w = (si << 6) + __builtin_ctzll(sm);
            return (w << 6) + __builtin_ctzll(words[w]);
        }
    };
    // the first row of a key from key on that comes after (key, row)
    int shortFrom(int key, int row) const {
        for (int k = key; k <= kShortKey; ++k, row = -1) {
            const int r = short_[k].after(row);
            if (r != -1) return r;
        }
        return -1;
    }
    std::vector<int> key_;  // per row: its key, -1 when not filed
    int count_ = 0;         // rows filed
    Bits short_[kShortKey + 1];
};

// MIP working data as far as presolve reads it: the MIP solver's options
// and bound of the objective, its restart count and the row count of the
// model it started from. A null pointer in HPresolve means an LP presolve.
struct HgMipPresolveData {
    // x[substituted] = scale * x[staying] + offset, found by the implications
    struct ImplicationSubstitution {
        int substituted;
        int staying;
        double scale;
        double offset;
    };
    // x[substituted] = x[col] for a literal of value 1, 1 - x[col] for value 0
    struct CliqueSubstitution {
        int substituted;
        int col;
        bool value;
    };
    const HgOptions* options = nullptr;
    std::vector<ImplicationSubstitution> implication_substitutions;
    std::vector<CliqueSubstitution> clique_substitutions;
    double upper_limit = std::numeric_limits<double>::infinity();
    double lower_bound = -std::numeric_limits<double>::infinity();
    int num_restarts = 0;
    int orig_model_num_row = 0;
    HgModelStatus model_status = HgModelStatus::kNotset;
    // The MIP working data for probing; without it presolve does not probe.
    HgPresolveMipLink* link = nullptr;
};

// Reports through the options' log that an allocation of the named step failed.
void logAllocationFailure(const HgOptions* options, const char* what, const std::exception& e);

// A slot's row, its column and its links in its row's tree.
struct RowTreeNode {
    int row;
    int col;
    int left;
    int right;
};
static_assert(sizeof(RowTreeNode) == 16, "a slot's record is one aligned 16-byte block");

// One field of the row tree records read and written as an array indexed
// by slot. It refers to the records of the store that holds it, so it is
// neither copied nor assigned.
template <int RowTreeNode::*Field>
class RowTreeField {
public:
    explicit RowTreeField(std::vector<RowTreeNode>& nodes) : nodes_(nodes) {}
    RowTreeField(const RowTreeField&) = delete;
    RowTreeField& operator=(const RowTreeField&) = delete;
    int& operator[](std::size_t slot) { return nodes_[slot].*Field; }
    const int& operator[](std::size_t slot) const { return nodes_[slot].*Field; }
    std::size_t size() const { return nodes_.size(); }
    friend bool operator==(const RowTreeField& f, const std::vector<int>& v) {
        if (f.size() != v.size()) return false;
        for (std::size_t s = 0; s < v.size(); ++s)
            if (f[s] != v[s]) return false;
        return true;
    }

private:
    std::vector<RowTreeNode>& nodes_;
};

class HPresolve {
public:
    enum class Result : int { kOk = 0, kPrimalInfeasible = 1, kDualInfeasible = 2, kStopped = 3 };
    using Entry = HgPostsolveStack::Entry;
    using RowType = HgPostsolveStack::RowType;

    HPresolve() = default;

    bool okSetInput(HgLp& model, const HgOptions& options, int reductionLimit, HgTimer* timer);
    void setMipData(HgMipPresolveData* mip) { mipsolver = mip; }
    HgModelStatus run(HgPostsolveStack& postsolve_stack);

    // ---- results
    HgPresolveStatus presolveStatus = HgPresolveStatus::kNotPresolved;
    HgPresolveRuleLogger ruleLogger;
    int numLiveNonzeros() const { return static_cast<int>(entryValue.size() - freeSlots.size()); }

    // ---- steps (public for tests)
    Result checkLimits(HgPostsolveStack& ps);
    Result presolveLoop(HgPostsolveStack& ps);
    Result fastPresolveLoop(HgPostsolveStack& ps);
    Result initialRowAndColPresolve(HgPostsolveStack& ps);
    Result rowPresolve(HgPostsolveStack& ps, int row);
    Result colPresolve(HgPostsolveStack& ps, int col);
    Result singletonRow(HgPostsolveStack& ps, int row);
    Result checkForcingRow(HgPostsolveStack& ps, int row, int direction, double side, RowType rowType);
    Result removeRowSingletons(HgPostsolveStack& ps);
    Result presolveChangedRows(HgPostsolveStack& ps);
    Result presolveChangedCols(HgPostsolveStack& ps);
    Result removeEmptyCol(HgPostsolveStack& ps, int col);
    Result columnSingleton(HgPostsolveStack& ps, int col);
    Result detectDominatedCol(HgPostsolveStack& ps, int col, bool handleSingletonRows);
    Result weaklyDominatedCol(HgPostsolveStack& ps, int col, double dualBound, double bound, double otherBound,
                              int direction, bool handleSingletonRows);
    Result doubletonEquation(HgPostsolveStack& ps, int row, RowType rowType);
    Result removeDoubletonEquations(HgPostsolveStack& ps);
    Result equalityRowAddition(HgPostsolveStack& ps, int eqRow, int target, double scale,
                               const std::vector<std::pair<int, double>>& eqRowEntries);
    Result removeDependentEquations(HgPostsolveStack& ps);
    Result detectParallelRowsAndCols(HgPostsolveStack& ps);
    Result aggregator(HgPostsolveStack& ps);
    // whether adding sc times row g, taken at the side rhs, to row w rounds
    // the row by at most a tenth of the tolerance at its columns' bounds
    bool exactEnoughAddition(int g, double rhs, int w, double sc);
    // whether eliminating col through row leaves each of the column's other
    // rows that exact (the MIP's test before a substitution)
    bool exactEnoughSubstitution(int row, int col);
    Result sparsify(HgPostsolveStack& ps);
    Result removeSlacks(HgPostsolveStack& ps);
    Result applyConflictGraphSubstitutions(HgPostsolveStack& ps);
    // ---- probing and lifting (MIP presolve with the MIP working data)
    Result runProbing(HgPostsolveStack& ps);
    Result probeBinaries(HgPostsolveStack& ps);  // runProbing inside its clock
    Result liftingForProbing(HgPostsolveStack& ps);
    std::vector<std::uint16_t> probeCount;
    std::int64_t probingBudget = 1000;
    int numProbed = 0;
    bool probingStoppedEarly = false;
    // Set once this run made a reduction that keeps an optimum but may cut
    // every feasible point of an unbounded model (a row moved to the side its
    // implied dual fixes, a column eliminated through an inequality taken as
    // tight, a bound derived from such a side): a later infeasibility then
    // only proves "unbounded or infeasible". The postsolve stack keeps the
    // same note for whoever solves the reduced model. A MIP presolve keeps its
    // own infeasibility verdicts except after a row side moved by its dual.
    bool feasiblePointsMayBeCut = false;
    void noteFeasiblePointsMayBeCut(bool alsoInMip = false) {
        if (!mipsolver || alsoInMip) feasiblePointsMayBeCut = true;
        if (currentStack) currentStack->noteFeasiblePointsMayBeCut();
    }
    // a row side moved by more than its double holds (see
    // HgPostsolveStack::noteRoundedSide): presolve's own infeasibility is
    // then undecided as well
    bool sidesRounded = false;
    void noteRoundedSide() {
        sidesRounded = true;
        if (currentStack) currentStack->noteRoundedSide();
    }
    void noteFeasiblePointsMayBeAdded() {
        if (currentStack) currentStack->noteFeasiblePointsMayBeAdded();
    }
    // a reduction moved a row's slack elsewhere multiplied by ratio
    void noteToleranceAmplification(double ratio) {
        if (currentStack && std::isfinite(ratio)) currentStack->noteToleranceAmplification(ratio);
    }
    // per row: literal key (column | value << 31) -> delta of the first record
    std::unordered_map<int, std::unordered_map<std::uint32_t, double>> probingRowRecords;
    int probingRemovedCols = 0;
    void freeColSubstitution(HgPostsolveStack& ps, int row, int col, bool relaxDualBounds);
    // the side a free-column substitution takes the row at
    double freeColSubstitutionSide(int row) const;
    void eliminateFreeCol(int row, int col, double rhs);
    bool fixColAtLower(HgPostsolveStack& ps, int col);
    bool fixColAtUpper(HgPostsolveStack& ps, int col);
    void fixColAtZero(HgPostsolveStack& ps, int col);
    void deleteFixedCol(int col);
    void deleteRow(int row);
    void replaceColumn(int col, int staycol, double offset, double scale);
    void applyRelaxedImpliedBounds();
    // ---- integrality (MIP presolve)
    bool rowScalesToIntegers(int row, double scale) const;
    bool colCanBeImplicitInteger(int col) const;
    bool colImpliedIntegral(int col);
    bool makeImplicitInteger(int col, int row, bool skipChecks);
    int findImplicitIntegers();
    void shiftAndScaleColumn(HgPostsolveStack& ps, int col, double scale, double constant);
    // whether moving the column by `constant` moves the sides of its rows
    // without rounding beyond a tenth of the tolerance
    bool columnShiftKeepsSides(int col, double constant) const;
    // whether replacing the column by rhs / a - (b / a) stay (the doubleton
    // equation a col + b stay = rhs of `row`) keeps its other rows within a
    // tenth of the tolerance of their exact sums at stay's bounds
    bool columnReplacementKeepsRows(int row, int col, int stay, double a, double b, double rhs) const;
    void multiplyRow(int row, double scale, bool roundSides);
    // whether entries of magnitude up to maxAbs, multiplied by scale, stay
    // below the size the LP solver takes as infinite
    bool entriesStayFinite(double maxAbs, double scale) const {
        return maxAbs * std::fabs(scale) < options->large_matrix_value;
    }
    void scaleMipRowsAndColumns(HgPostsolveStack& ps);
    Result integerRowReductions(HgPostsolveStack& ps, int row, double& U, double& L);
    void tightenIntegerCoefs(int row, HgDoubleDouble& side, int direction, double maxCoef);
    Result strengthenInequalities(HgPostsolveStack& ps, int& numStrengthened);
    void substituteByBinary(HgPostsolveStack& ps, int col, int binCol, int sign);
    Result dominatedColumns(HgPostsolveStack& ps);
    // lastOfLpRun: the compaction that ends an LP run (no reduction follows),
    // which renumbers only what the reduced model and its output read
    void shrinkProblem(HgPostsolveStack& ps, bool lastOfLpRun = false);
    // After a restart of the MIP: the trailing rows that were cuts go back
    // to the cut pool and leave the model. Returns how many.
    int returnCutRowsToPool(HgPostsolveStack& ps);
    void toCSC(std::vector<double>& values, std::vector<int>& index, std::vector<int>& start);
    bool okFromCSC(const std::vector<double>& values, const std::vector<int>& index, const std::vector<int>& start);
    bool okFromCSR(const std::vector<double>& values, const std::vector<int>& index, const std::vector<int>& start);
    bool okLoadMatrix(const std::vector<double>& values, const std::vector<int>& index, const std::vector<int>& start,
                      bool colWise);

    // ---- matrix store
    void linkEntry(int slot);
    void linkEntryStructure(int slot);
    void linkIntoColumn(int slot, int c);
    void countRowEntry(int slot, int r, int c);
    void unlinkEntry(int slot);
    // empties the lifting records probing keeps for the row (its entries changed)
    void dropProbingRecord(int row);
    void addToEntry(int row, int col, double delta);
    int locateEntry(int row, int col);
    int findEntry(int row, int col) { return locateEntry(row, col); }
    void storeRow(int row);
    void queueChangedRow(int row) {
        if (rowChanged[row]) return;
        changedRows.push_back(row);
        rowChanged[row] = 1;
    }
    void queueChangedCol(int col) {
        if (colChanged[col]) return;
        changedCols.push_back(col);
        colChanged[col] = 1;
    }
    void markRowRemoved(int row);
    void markColRemoved(int col);
    void refreshEquationEntry(int row);
    template <class Fill>
    void loadEntriesWithOwnBounds(std::size_t nnz);
    double colMaxAbsCoef(int col) const;
    double rowMaxAbsCoef(int row) const;
    // largest |side|, |coefficient * tight bound| and term moved into the
    // row's sides (rowSideScale), at least 1
    double rowTermScale(int row) const;
    // largest miss of a row's sides by its activity range that is not taken
    // as proof of infeasibility: tol relative to rowTermScale for the LP, the
    // larger of tol and the rounding noise of the row's terms for the MIP
    double rowMissTolerance(int row) const;
    // For the MIP, the amount by which a bound derived through coefficient a
    // is widened, in the row's units: half the smaller of the MIP's and the
    // LP solver's feasibility tolerance when |a| is tiny, else 0.
    double tinyCoefficientSlack(double a) const;
    // Whether an entry a of col at most small_matrix_value may be dropped:
    // always for the MIP, for the LP when a times the column's largest bound
    // stays within the tolerance.
    bool tinyEntryIsNegligible(int col, double a) const;
    // The MIP search takes an entry at most small_matrix_value as zero, yet
    // a reduction may scale a larger entry down to one whose term over its
    // column's bounds is far beyond the tolerance: a free column eliminated
    // by 2/5 of an equation turned 1.5e-9 x5 into 6e-10 x5, with x5 near
    // 6.7e8 the term that lets another row reach its side. The search then
    // solves a model without that term, and its Infeasible (or a point that
    // misses the model's rows) says nothing of the model: noted as a rounded
    // side, which has the run solve the model without presolve.
    void noteTinyMipEntry(int col, double a);
    // moves the term delta into both finite sides of the row and records its
    // size in rowSideScale
    void shiftRowSides(int row, double delta);
    void noteRowSideTerm(int row, double term);
    int countFillin(int row);
    // row slots in pre-order of the row tree (no splaying)
    void dropImpliedAfterEdit(int row, int col);
    void rowSlotsPreorder(int row, std::vector<int>& out) const;
    template <class F>
    void forEachRowEntry(int row, F f) const {
        rowSlotsPreorder(row, iterScratch);
        for (int s : iterScratch) f(entryCol[s], entryValue[s]);
    }
    const std::vector<Entry>& getRowVector(int row);        // pre-order, reduced indices
    const std::vector<Entry>& getStoredRow();         // storedRowSlots order
    const std::vector<Entry>& colVec(int col);        // column list order

    // ---- activities and implied bounds
    void setColUpper(int col, double value);
    void setColLower(int col, double value);
    void setRowDualUpper(int row, double value);
    void setRowDualLower(int row, double value);
    void setImpliedColUpper(int col, double value, int originRow);
    void setImpliedColLower(int col, double value, int originRow);
    void setImpliedRowDualUpper(int row, double value, int originCol);
    void setImpliedRowDualLower(int row, double value, int originCol);
    void deriveColBounds(int row, int col, double a);
    void deriveRowDualBounds(int row, int col, double a);
    void dropColImpliedBounds(int col, int originRow);
    void dropRowDualImpliedBounds(int row, int originCol);
    void dropBoundsImpliedByRow(int row);
    void dropDualBoundsImpliedByCol(int col);
    void dropDualBoundsRelyingOnRow(int row);
    bool colIsImpliedFree(int col) const;
    bool rowIsDualImpliedFree(int row) const;
    double dualImpliedFreeTolerance() const;
    bool isEquation(int row) const { return model->row_lower_[row] == model->row_upper_[row]; }
    bool isInteger(int col) const { return model->integrality_[col] == HgVarType::kInteger; }
    bool isIntegral(int col) const {
        return model->integrality_[col] == HgVarType::kInteger ||
               model->integrality_[col] == HgVarType::kImplicitInteger;
    }

    void storeCurrentProblemSize();
    double problemSizeReduction() const;
    void reportProblemSize();

    // ---- members (rows and columns 0-based in the model's index space until shrinkProblem)
    HgLp* model = nullptr;                    // the LP reduced in place; not owned
    const HgOptions* options = nullptr;       // options of the run; not owned
    HgTimer* timer = nullptr;                 // the engine's timer for time limits; not owned
    HgMipPresolveData* mipsolver = nullptr;   // MIP working data, null for an LP presolve
    double primalFeasTol = 1e-7;              // primal feasibility tolerance of the run

    std::vector<double> entryValue;           // per slot: the nonzero's value
    // Per slot: its row, its column and its row tree links (-1 for none) in
    // one 16-byte record, so that a step of a tree walk, which compares the
    // column and follows a link, reads one cache line, and so does an
    // entry's (row, column) pair. entryRow, entryCol, rowTreeLeft and
    // rowTreeRight index the fields as arrays.
    std::vector<RowTreeNode> rowTreeNodes;
    RowTreeField<&RowTreeNode::row> entryRow{rowTreeNodes};
    RowTreeField<&RowTreeNode::col> entryCol{rowTreeNodes};
    RowTreeField<&RowTreeNode::left> rowTreeLeft{rowTreeNodes};
    RowTreeField<&RowTreeNode::right> rowTreeRight{rowTreeNodes};
    std::vector<int> colNextEntry, colPrevEntry;  // per slot: the column list links, -1 for none
    std::vector<int> freeSlots;               // slots of deleted nonzeros, reused first
    std::vector<int> colFirst, rowTreeRoot;   // per column its first slot, per row its tree root; -1 when empty
    // per row (column): its nonzeros; per row its integer and implied-integer columns
    std::vector<int> rowLength, colLength, rowIntegerCount, rowImplIntCount;
    // per row: advanced whenever one of its entries is linked, changes its
    // value or is unlinked while its column stays; unlinking the entries of a
    // removed column leaves it. A copy of a row's entries taken when the
    // stamp had its present value thus differs from the row only by entries
    // of removed columns.
    std::vector<std::uint64_t> rowEntryStamp;
    // advanced whenever a column bound or an implied column bound is written
    std::uint64_t colBoundStamp = 0;
    // per row (column): removed, queued as changed
    std::vector<std::uint8_t> rowRemoved, colRemoved, rowChanged, colChanged;
    // work queues; entries may be stale (removed or no longer singletons)
    std::vector<int> changedRows, changedCols, singletonRowQueue, singletonColQueue;
    EquationOrder equationSet;                // (length, row) of the equations, shortest first
    std::vector<std::uint8_t> eqHasIter;      // per row: the row is in equationSet
    std::vector<int> storedRowSlots;          // slots of the last row stored, ascending columns
    std::vector<std::pair<int, int>> substitutionCandidates;  // (row, column) of implied free columns to substitute

    // per row: the largest magnitude of its sides and of the terms moved into
    // them (fixed and substituted columns, added rows). The rounding errors a
    // side carries grow with it, and it stays known after the row's entries
    // are gone.
    std::vector<double> rowSideScale;
    std::vector<double> impliedColLower, impliedColUpper;  // per column: bounds implied by a row, +-inf when none
    std::vector<int> impliedColLowerRow, impliedColUpperRow;  // per column: the row implying them, -1 when none
    std::vector<double> rowDualLower, rowDualUpper, impliedRowDualLower, impliedRowDualUpper;  // per row: dual bounds
    std::vector<int> impliedRowDualLowerCol, impliedRowDualUpperCol;  // per row: the column implying a dual bound, -1
    std::vector<SortedIndexSet> colsImpliedByRow, rowsDualImpliedByCol;  // per origin: the bounds it implies
    HgActivityBounds rowActivity, colDualActivity;  // activity bounds of the rows and dual activities of the columns

    int numDeletedRows = 0, numDeletedCols = 0;  // rows and columns removed so far
    int savedNumCol = 0, savedNumRow = 0;     // problem size stored for the reduction report
    std::uint64_t reductionLimit = ~std::uint64_t{0};  // reductions allowed (option), all when ~0

private:
    int splay(int key, int root);
    // the subtree that replaces the row-tree node slot of column c when it leaves
    int detachRowTreeNode(int slot, int c);
    // the same below root for a slot that is not on the splayed path of c
    void detachRowTreeNodeBySearch(int root, int slot, int c);
    Result logged(Result r, const char* text);
    bool allowed(int rule) const { return ruleLogger.allow(rule); }
    // the run clock of the timer has reached a finite time limit (a timer
    // without clocks has no run clock and never reaches it)
    bool runTimeReached() const {
        return std::isfinite(options->time_limit) && timer && timer->num_clock > 0 &&
               timer->read(0) >= options->time_limit;
    }
    struct RuleScope {
        HPresolve& p;
        int rule;
        bool saved;
        RuleScope(HPresolve& presolve, int r) : p(presolve), rule(r), saved(presolve.ruleLogger.loggingOn) {
            if (saved) p.ruleLogger.startPresolveRuleLog(rule);
        }
        ~RuleScope() {
            p.ruleLogger.loggingOn = saved;
            if (saved) p.ruleLogger.stopPresolveRuleLog(rule);
        }
    };
    mutable std::vector<int> iterScratch;
    // per row: the kept column's entry while columnReplacementKeepsRows runs, else 0
    mutable std::vector<double> stayEntryByRow;
    mutable std::vector<int> iterStack;
    mutable std::vector<int> preorderStack;  // rowSlotsPreorder's, never shrunk
    std::vector<int> dualScratch;
    std::vector<Entry> vecScratch;
    std::vector<Entry> freeColRowVec;                    // the row of a free column substitution
    std::vector<int> freeColRowSlots, freeColColSlots;  // the slots eliminateFreeCol walks
    // slots of the row whose column bounds rowPresolve derives
    std::vector<int> rowBoundScratch;
    // slots of a row being deleted
    std::vector<int> rowDeleteScratch;
    // members of an implied-bound origin set while their bounds are dropped
    std::vector<int> impliedByScratch, dualImpliedByScratch;
    // columns of a row whose dual sign was given up
    std::vector<int> relyingColsScratch;
    // the other buffer of each changed-row and changed-column queue
    std::vector<int> changedRowsWork, changedColsWork;
    // Candidate lists of the parallel row and column search, kept between
    // calls so that their storage is reused. The hash values of a pass are
    // known when it starts, so every list gets its own stretch of one flat
    // array, as long as the number of indices with its hash: a list is walked
    // as consecutive memory and the members' data can be asked for ahead.
    // keys/listOf: open-addressing table from hash value to list id.
    struct ParallelBuckets {
        std::vector<std::uint64_t> keys;
        std::vector<int> listOf;
        std::vector<int> bucketOf;       // per index: the list of its hash value
        std::vector<int> start, length;  // per list: its stretch of members and the live part of it
        std::vector<int> members;
        std::uint64_t mask = 0;
        void reset(const std::vector<std::uint64_t>& hashes, int n);
        int* listMembers(int list) { return members.data() + start[list]; }
        void append(int list, int index) { members[start[list] + length[list]++] = index; }
        void eraseAt(int list, int position);
    };
    ParallelBuckets parallelBuckets;
    std::vector<std::pair<double, int>> parallelRowMax, parallelColMax;
    std::vector<std::uint64_t> parallelRowHashes, parallelColHashes, parallelRowPow, parallelColPow;
    std::vector<int> parallelSingletons, parallelSlots;
    HgPostsolveStack* currentStack = nullptr;
};

// Asked per entry by the implied-bound updates and by the loading: inline.
inline bool HPresolve::colIsImpliedFree(int col) const {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double t = primalFeasTol;
    return (model->col_lower_[col] == -inf || impliedColLower[col] >= model->col_lower_[col] - t) &&
           (model->col_upper_[col] == inf || impliedColUpper[col] <= model->col_upper_[col] + t);
}
// Asked for every bound a row derives for a column: inline.
inline double HPresolve::tinyCoefficientSlack(double a) const {
    constexpr double kTinyBoundCoefficient = 1e-6;
    // The LP holds its rows to the tolerance as well: 2.5e-7 x + 0.1107 y +
    // 7.9e-5 z = 0.3400624148 met at the bounds of y and z up to 1.1e-10 (the
    // rounding left in a side of many substitutions) implied x >= 4.5e-4, and
    // another row then needed x = 0 within 1e-9.
    if (std::fabs(a) >= kTinyBoundCoefficient) return 0.0;
    return 0.5 * std::min(primalFeasTol, options->primal_feasibility_tolerance);
}
inline double HPresolve::dualImpliedFreeTolerance() const {
    // A row taken as tight because its dual's sign is implied within d costs
    // up to d times the row's slack at an optimum: in a MIP that loss is not
    // covered by any later LP (a cost of 0.001 on a column with a 1e5 entry
    // implies the dual -1e-8 and lost 2e-4 of objective), so its sign must be
    // implied exactly there.
    return mipsolver ? 0.0 : options->dual_feasibility_tolerance;
}
inline bool HPresolve::rowIsDualImpliedFree(int row) const {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double d = dualImpliedFreeTolerance();
    return model->row_lower_[row] == model->row_upper_[row] ||
           (model->row_upper_[row] != inf && impliedRowDualUpper[row] <= d) ||
           (model->row_lower_[row] != -inf && impliedRowDualLower[row] >= -d);
}

}  // namespace presolve
