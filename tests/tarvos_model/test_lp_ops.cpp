// Index collections and LP operations against dense slicing on random LPs.
#include <algorithm>

#include "tarvos/model/hg_lp_ops.h"
#include "tests/tarvos/tarvos_test_support.h"

using tarvos_test::dense;
using tarvos_test::randomLp;
using Dense = std::vector<std::vector<double>>;

namespace {

// Gives one collection of each kind over the same dimension: an interval, a set and a mask. The
// dimension must be at least 1, because the interval draws its first index from it; the callers
// here pass column and row counts of 1 or more.
std::vector<HgIndexCollection> collections(HgRandomGenerator& rng, int dim) {
    std::vector<HgIndexCollection> out;
    HgIndexCollection interval;
    interval.dimension_ = dim;
    interval.is_interval_ = true;
    interval.from_ = rng.drawInt(dim);
    // Both ends are inclusive, and drawing from what is left above from_ keeps the interval
    // non-empty and inside the dimension. With dim 5 and from_ 3 the draw is 0 or 1, so to_ is 3
    // or 4.
    interval.to_ = interval.from_ + rng.drawInt(dim - interval.from_);
    out.push_back(interval);
    std::vector<int> set, mask(dim);
    for (int i = 0; i < dim; ++i) {
        // Walking i upwards makes the set strictly increasing, which createSetIndexCollection
        // insists on. The set may come out empty, as may the mask, so the tests must cope with an
        // empty selection.
        if (rng.drawInt(3) == 0) set.push_back(i);
        mask[i] = rng.drawInt(2);
    }
    HgIndexCollection s, m;
    EXPECT_EQ(createSetIndexCollection(s, static_cast<int>(set.size()), set.data(), dim), 0);
    EXPECT_EQ(createMaskIndexCollection(m, mask.data(), dim), 0);
    out.push_back(s);
    out.push_back(m);
    return out;
}

// Lists the selected indices in walk order. walkRange gives inclusive bounds for k, and
// selectedIndexAt says whether step k selects anything and which index it is. The position it also
// reports is the slot in the caller's data, which is of no use here.
std::vector<int> selectedIndices(const HgIndexCollection& c) {
    std::vector<int> out;
    int first, last;
    walkRange(c, first, last);
    for (int k = first; k <= last; ++k) {
        int index, position;
        if (selectedIndexAt(c, k, index, position)) out.push_back(index);
    }
    return out;
}

}  // namespace

TEST(TarvosLpOps, CollectionCreationCodes) {
    HgIndexCollection c;
    int none = 0;
    // No entries over a dimension of zero is a valid, empty set. A negative count and a negative
    // dimension each have their own code, 1 and 2.
    EXPECT_EQ(createSetIndexCollection(c, 0, &none, 0), 0);
    EXPECT_EQ(createSetIndexCollection(c, -1, &none, 5), 1);
    int two[] = {0, 1};
    EXPECT_EQ(createSetIndexCollection(c, 2, two, -1), 2);
    int repeated[] = {3, 3}, disorder[] = {5, 2}, outside[] = {0, 7}, smallest[] = {INT32_MIN};
    // A repeat gets the same code as a descent, so entries must be strictly increasing.
    EXPECT_EQ(createSetIndexCollection(c, 2, repeated, 9), 3);
    EXPECT_EQ(createSetIndexCollection(c, 2, disorder, 9), 3);
    EXPECT_EQ(createSetIndexCollection(c, 2, outside, 5), -2);
    // The smallest int must be reported as an order failure, code 3, and not with a negative code
    // like the one for the entry outside the dimension above.
    EXPECT_EQ(createSetIndexCollection(c, 1, smallest, 5), 3);
    EXPECT_EQ(createMaskIndexCollection(c, two, -1), 1);
    HgIndexCollection empty_interval;
    empty_interval.dimension_ = 5;
    empty_interval.is_interval_ = true;
    empty_interval.from_ = 4;
    empty_interval.to_ = 2;
    // The size is to_ - from_ + 1, here 2 - 4 + 1 = -1, so an interval whose ends cross gives a
    // negative count. Deleting with it must leave the vector as it was.
    EXPECT_EQ(userDataSize(empty_interval), -1);
    std::vector<double> v = {1, 2, 3, 4, 5};
    deleteIndexedEntries(v, empty_interval);
    EXPECT_EQ(v, (std::vector<double>{1, 2, 3, 4, 5}));
    HgIndexCollection m;
    int mask[] = {1, 0, 1, 0, 0};
    createMaskIndexCollection(m, mask, 5);
    // The mask marks entries 0 and 2, so 1 and 3 go and 2, 4, 5 move to the front. Just that
    // prefix is compared; nothing is required of the length afterwards.
    deleteIndexedEntries(v, m);
    EXPECT_EQ(std::vector<double>(v.begin(), v.begin() + 3), (std::vector<double>{2, 4, 5}));
}

TEST(TarvosLpOps, OperationsAgreeWithDenseSlicing) {
    // The fixed seed makes every run see the same LPs. All draws share this one generator, so
    // adding or removing a draw changes each later case.
    HgRandomGenerator rng(99);
    for (int trial = 0; trial < 30; ++trial) {
        const HgLp lp = randomLp(rng, 1 + rng.drawInt(9), 1 + rng.drawInt(9));
        const Dense d = dense(lp.a_matrix_);
        for (const HgIndexCollection& cols : collections(rng, lp.num_col_)) {
            const std::vector<int> sel = selectedIndices(cols);
            // deleteIndexedEntries keeps the unselected entries in order.
            std::vector<double> v = lp.col_cost_;
            // As the vector may keep its old length, the comparison below covers the first
            // kept.size() entries.
            deleteIndexedEntries(v, cols);
            std::vector<double> kept;
            for (int c = 0; c < lp.num_col_; ++c)
                if (std::find(sel.begin(), sel.end(), c) == sel.end()) kept.push_back(lp.col_cost_[c]);
            EXPECT_EQ(std::vector<double>(v.begin(), v.begin() + kept.size()), kept);

            // Cost, bound and integrality changes touch exactly the selected columns.
            const int size = cols.is_mask_ ? lp.num_col_ : userDataSize(cols);
            // A mask takes data for the whole dimension, the other kinds one value per selected
            // index. The minimum of 1 keeps the vectors non-empty when nothing is selected.
            std::vector<double> new_values(std::max(size, 1));
            for (double& x : new_values) x = rng.drawInt(100) + 0.5;
            HgLp changed = lp;
            applyCostChanges(changed, cols, new_values.data(), 1e20);
            // The same values serve as costs and as both bounds, which lets the check further down
            // compare a selected column's new lower bound with its new cost.
            applyBoundChanges(changed.col_lower_, changed.col_upper_, cols, new_values.data(), new_values.data());
            std::vector<HgVarType> types(std::max(size, 1), HgVarType::kInteger);
            applyIntegralityChanges(changed, cols, types.data());
            int first, last;
            walkRange(cols, first, last);
            std::vector<double> want_cost = lp.col_cost_;
            for (int k = first; k <= last; ++k) {
                int index, position;
                // The index names the column and the position names the slot in the new values.
                // For the interval 3 to 4, column 4 takes its cost from slot 1.
                if (selectedIndexAt(cols, k, index, position)) want_cost[index] = new_values[position];
            }
            EXPECT_EQ(changed.col_cost_, want_cost);
            for (int c = 0; c < lp.num_col_; ++c) {
                bool s = std::find(sel.begin(), sel.end(), c) != sel.end();
                // The random LP starts without integrality, and an empty selection must leave it
                // that way, so there is nothing to subscript. Any real change must fill the vector
                // for all columns, with the unselected ones continuous.
                if (!sel.empty()) {
                    EXPECT_EQ(changed.integrality_[c], s ? HgVarType::kInteger : HgVarType::kContinuous);
                }
                EXPECT_EQ(changed.col_lower_[c], s ? changed.col_cost_[c] : lp.col_lower_[c]);
            }
            if (sel.empty()) {
                EXPECT_TRUE(changed.integrality_.empty());
            }

            // Extracting columns of the column-wise matrix.
            int num_vec, num_nz;
            // One spare slot keeps index and value non-empty for a matrix without nonzeros. The
            // start vector also has one extra, for the closing entry written below.
            std::vector<double> cost(lp.num_col_), lower(lp.num_col_), upper(lp.num_col_), value(lp.a_matrix_.numNonzeros() + 1);
            std::vector<int> start(lp.num_col_ + 1), index(lp.a_matrix_.numNonzeros() + 1);
            extractSelectedVectors(cols, lp.num_col_, lp.col_cost_.data(), lp.col_lower_.data(), lp.col_upper_.data(),
                                   lp.a_matrix_, num_vec, cost.data(), lower.data(), upper.data(), num_nz, start.data(),
                                   index.data(), value.data());
            ASSERT_EQ(num_vec, static_cast<int>(sel.size()));
            HgSparseMatrix got;
            got.num_col_ = num_vec;
            got.num_row_ = lp.num_row_;
            // The total comes back separately in num_nz, and a matrix needs it as its last start
            // before it can be expanded to dense form.
            start[num_vec] = num_nz;
            got.start_.assign(start.begin(), start.begin() + num_vec + 1);
            got.index_.assign(index.begin(), index.begin() + num_nz);
            got.value_.assign(value.begin(), value.begin() + num_nz);
            Dense gd = dense(got);
            for (int p = 0; p < num_vec; ++p) {
                EXPECT_EQ(cost[p], lp.col_cost_[sel[p]]);
                for (int r = 0; r < lp.num_row_; ++r) EXPECT_EQ(gd[r][p], d[r][sel[p]]);
            }
        }
        for (const HgIndexCollection& rows : collections(rng, lp.num_row_)) {
            const std::vector<int> sel = selectedIndices(rows);
            int num_vec, num_nz;
            std::vector<double> lower(lp.num_row_), upper(lp.num_row_), value(lp.a_matrix_.numNonzeros() + 1);
            std::vector<int> start(lp.num_row_ + 1), index(lp.a_matrix_.numNonzeros() + 1);
            // Rows are picked out of a column-wise matrix here. Rows have no cost, so both the
            // cost input and the cost output are null.
            extractSelectedVectorsTransposed(rows, lp.num_row_, nullptr, lp.row_lower_.data(), lp.row_upper_.data(),
                                             lp.a_matrix_, num_vec, nullptr, lower.data(), upper.data(), num_nz,
                                             start.data(), index.data(), value.data());
            ASSERT_EQ(num_vec, static_cast<int>(sel.size()));
            for (int p = 0; p < num_vec; ++p) {
                EXPECT_EQ(lower[p], lp.row_lower_[sel[p]]);
                std::vector<double> row(lp.num_col_, 0.0);
                // Each row ends where the next begins, and the last one ends at num_nz. Scattering
                // into a zeroed dense row makes the comparison independent of the order of
                // entries.
                int end = p + 1 < num_vec ? start[p + 1] : num_nz;
                for (int el = start[p]; el < end; ++el) row[index[el]] = value[el];
                EXPECT_EQ(row, d[sel[p]]);
            }
        }
        // One coefficient changed, added and removed.
        HgLp c = lp;
        int row = rng.drawInt(lp.num_row_), col = rng.drawInt(lp.num_col_);
        changeLpCoefficient(c, row, col, 7.5, false);
        Dense want = d;
        want[row][col] = 7.5;
        // After a coefficient change, index and value may be longer than the nonzero count in the
        // starts, so a copy is cut to that count before it is expanded.
        HgSparseMatrix trimmed = c.a_matrix_;
        trimmed.index_.resize(trimmed.numNonzeros());
        trimmed.value_.resize(trimmed.numNonzeros());
        EXPECT_EQ(dense(trimmed), want);
        changeLpCoefficient(c, row, col, 0, true);
        want[row][col] = 0;
        trimmed = c.a_matrix_;
        trimmed.index_.resize(trimmed.numNonzeros());
        trimmed.value_.resize(trimmed.numNonzeros());
        EXPECT_EQ(dense(trimmed), want);

        // Column duals c + A'y, row values A x, the row-wise copy.
        HgSolution s;
        // The duals are whole numbers from -4 to 4, so both signs and zero occur in the products.
        for (int r = 0; r < lp.num_row_; ++r) s.row_dual.push_back(rng.drawInt(9) - 4);
        ASSERT_EQ(calculateColDuals(lp, s), HgStatus::kOk);
        for (int cc = 0; cc < lp.num_col_; ++cc) {
            double w = lp.col_cost_[cc];
            for (int r = 0; r < lp.num_row_; ++r) w += d[r][cc] * s.row_dual[r];
            EXPECT_EQ(s.col_dual[cc], w);
        }
        // With every x equal to 1, a row's value is simply the sum of its coefficients.
        std::vector<double> x(lp.num_col_, 1.0), ax;
        ASSERT_EQ(calculateRowValuesQuad(lp, x, ax), HgStatus::kOk);
        for (int r = 0; r < lp.num_row_; ++r) {
            double sum = 0;
            for (double e : d[r]) sum += e;
            EXPECT_EQ(ax[r], sum);
        }
        std::vector<int> rs, ri;
        std::vector<double> rv;
        sliceMatrixForMip(lp.num_row_, lp.num_col_, lp.a_matrix_.start_, lp.a_matrix_.index_, lp.a_matrix_.value_, rs, ri, rv);
        HgSparseMatrix rw;
        rw.createRowwise(lp.a_matrix_);
        EXPECT_EQ(rs, rw.start_);
        EXPECT_EQ(ri, rw.index_);
        EXPECT_EQ(rv, rw.value_);
    }
    // Column duals need a column-wise matrix. A row-wise one is refused, and no partial result may
    // be left in col_dual.
    HgLp rowwise = randomLp(rng, 3, 3);
    rowwise.a_matrix_.ensureRowwise();
    HgSolution s;
    s.row_dual.assign(3, 1.0);
    EXPECT_EQ(calculateColDuals(rowwise, s), HgStatus::kError);
    EXPECT_TRUE(s.col_dual.empty());
}

TEST(TarvosLpOps, SortingSetsWithData) {
    int set[] = {4, 1, 3};
    double data[] = {10, 20, 30}, sorted[3];
    // The set is sorted in place while its data goes to a separate array, each value following its
    // index: 1 brings 20, 3 brings 30 and 4 brings 10. The two unused data pairs are passed as
    // null.
    sortIndexSetAndData(3, set, data, nullptr, nullptr, sorted, nullptr, nullptr);
    EXPECT_EQ(std::vector<int>(set, set + 3), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(std::vector<double>(sorted, sorted + 3), (std::vector<double>{20, 30, 10}));
    HgRandomGenerator rng(4);
    // heapSortPairs counts from 1, so slot 0 is a filler and 200 pairs need 201 slots.
    std::vector<int> keys(200), companion(201);
    for (int& k : keys) k = rng.drawInt(50);
    std::vector<int> key1(201);
    for (int i = 0; i < 200; ++i) {
        key1[i + 1] = keys[i];
        // The companion carries its own key: i stays below 1000, so dividing by 1000 gives the key
        // back, as 37005 gives 37. With 200 keys drawn from 50 values there must be repeats, and
        // their order among themselves is left open.
        companion[i + 1] = keys[i] * 1000 + i;
    }
    heapSortPairs(key1.data(), companion.data(), 200);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::vector<int>(key1.begin() + 1, key1.end()), keys);
    for (int i = 1; i <= 200; ++i) EXPECT_EQ(companion[i] / 1000, key1[i]);
    EXPECT_EQ(vectorSquaredNorm({3, 4}), 25.0);
}
