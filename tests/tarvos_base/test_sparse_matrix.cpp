// Sparse matrix: conversions, growth, deletion by interval/set/mask, products
// and pricing kernels against dense arithmetic; the matrix assessment.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "tarvos/base/hg_sparse_matrix.h"
#include "tests/tarvos/tarvos_test_support.h"

using tarvos_test::dense;
using tarvos_test::randomLp;
using tarvos_test::TrvsLog;
using Dense = std::vector<std::vector<double>>;

namespace {

// Builds a collection that covers from to to, both ends included, as selected() reads it. A from
// above to selects nothing: interval(6, 3, 2) is the empty interval of the deletion test.
HgIndexCollection interval(int dim, int from, int to) {
    HgIndexCollection c;
    c.dimension_ = dim;
    c.is_interval_ = true;
    c.from_ = from;
    c.to_ = to;
    return c;
}
// Builds a collection from listed indices. The entry count has to be read before the vector is
// moved into the collection, since the size of entries can't be relied on afterwards.
HgIndexCollection set(int dim, std::vector<int> entries) {
    HgIndexCollection c;
    c.dimension_ = dim;
    c.is_set_ = true;
    c.set_num_entries_ = static_cast<int>(entries.size());
    c.set_ = std::move(entries);
    return c;
}
// Builds a collection with one flag per index, nonzero meaning selected. The dimension is the
// mask's own length, so the caller must pass a flag for each row or column of the matrix.
HgIndexCollection mask(std::vector<int> m) {
    HgIndexCollection c;
    c.dimension_ = static_cast<int>(m.size());
    c.is_mask_ = true;
    c.mask_ = std::move(m);
    return c;
}
// The plain membership test that the expected matrices are built with, independent of the matrix
// code. A collection that is neither interval nor set is read as a mask, so i must then lie within
// its length.
bool selected(const HgIndexCollection& c, int i) {
    if (c.is_interval_) return i >= c.from_ && i <= c.to_;
    if (c.is_set_) return std::find(c.set_.begin(), c.set_.end(), i) != c.set_.end();
    return c.mask_[i] != 0;
}
// Random collections over a dimension: interval, set, mask.
std::vector<HgIndexCollection> randomCollections(HgRandomGenerator& rng, int dim) {
    // The two draws may come in either order, so min and max sort them below. The random interval
    // therefore holds at least one index, while the set and the mask can also come out empty or
    // full.
    int a = rng.drawInt(dim), b = rng.drawInt(dim);
    std::vector<int> s, m(dim, 0);
    for (int i = 0; i < dim; ++i) {
        if (rng.drawInt(3) == 0) s.push_back(i);
        m[i] = rng.drawInt(2);
    }
    return {interval(dim, std::min(a, b), std::max(a, b)), set(dim, s), mask(m)};
}

// Compares two dense matrices row by row with exact equality, so there is no tolerance for
// rounding. The size check protects b[r] in the loop, but as an ASSERT it leaves only this helper;
// the calling test goes on.
void expectDenseEq(const Dense& a, const Dense& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t r = 0; r < a.size(); ++r) EXPECT_EQ(a[r], b[r]) << "row " << r;
}

// True when the indices rise strictly within each column or row, so a duplicate index fails as
// well. It asks the matrix for its format first, which lets callers use it after operations that
// may have changed the storage. Vectors with no or one entry pass.
bool indicesAscending(const HgSparseMatrix& m) {
    int num_vec = m.isColwise() ? m.num_col_ : m.num_row_;
    for (int k = 0; k < num_vec; ++k)
        for (int el = m.start_[k] + 1; el < m.start_[k + 1]; ++el)
            if (m.index_[el] <= m.index_[el - 1]) return false;
    return true;
}

// Packs dense values into a work vector: the values stay at their own positions in array, and
// index lists the nonzero positions in ascending order. Negative zero compares equal to 0, so it
// is neither stored nor listed; a test that needs one must write it into array itself.
HVector workVector(const std::vector<double>& values) {
    HVector v;
    v.setup(static_cast<int>(values.size()));
    for (int i = 0; i < v.size; ++i)
        if (values[i] != 0) {
            v.array[i] = values[i];
            v.index[v.count++] = i;
        }
    return v;
}

}  // namespace

TEST(TarvosSparseMatrix, ClearAndEmptyConversions) {
    HgSparseMatrix m;
    EXPECT_EQ(m.start_, std::vector<int>{0});
    EXPECT_EQ(m.numNonzeros(), 0);
    // Row-wise with three columns and no rows: the conversion still has to produce one start per
    // column plus the end, hence four zeros.
    m.format_ = MatrixFormat::kRowwise;
    m.num_col_ = 3;
    m.ensureColwise();
    EXPECT_EQ(m.start_, (std::vector<int>{0, 0, 0, 0}));
    HgSparseMatrix p;
    // A partitioned matrix already counts as stored by rows, so ensureRowwise() must keep its
    // format and not turn it into a plain row-wise one.
    p.format_ = MatrixFormat::kRowwisePartitioned;
    p.ensureRowwise();
    EXPECT_TRUE(p.isRowwisePartitioned());
}

// A run of partition moves on rows of up to 60 entries leaves every entry in
// the slot that a plain search for the moved columns gives: the slot order
// of a row decides the order of the row-wise PRICE, so it must not move.
TEST(TarvosSparseMatrix, PartitionMovesKeepTheSlotsOfAPlainSearch) {
    HgRandomGenerator rng(57);
    for (int trial = 0; trial < 6; ++trial) {
        const HgLp lp = randomLp(rng, 20 + rng.drawInt(180), 3 + rng.drawInt(12));
        const HgSparseMatrix& m = lp.a_matrix_;
        std::vector<std::int8_t> in(m.num_col_);
        for (auto& x : in) x = static_cast<std::int8_t>(rng.drawInt(2));
        HgSparseMatrix part;
        part.createRowwisePartitioned(m, in.data());
        // The shadow copy starts from the slots the matrix itself chose, so only the moves are
        // compared. The row starts need no copy, because each swap stays inside its row.
        std::vector<int> index = part.index_, p_end = part.p_end_;
        std::vector<double> value = part.value_;
        for (int move = 0; move < 300; ++move) {
            std::vector<int> ins, outs;
            for (int c = 0; c < m.num_col_; ++c) (in[c] ? ins : outs).push_back(c);
            // A move swaps one column of each side, so both sides need a column. The number on
            // each side stays the same from move to move, so this can only end a trial at its
            // first move.
            if (ins.empty() || outs.empty()) break;
            // entering is the column that goes out of the partition and leaving is the one that
            // comes in. Example for a row with columns 2 5 | 7 9: moving 2 out gives 5 | 2 7 9,
            // and moving 9 in gives 5 9 | 7 2.
            const int entering = ins[rng.drawInt(static_cast<int>(ins.size()))];
            const int leaving = outs[rng.drawInt(static_cast<int>(outs.size()))];
            // The same swaps found by a plain search.
            for (int el = m.start_[entering]; el < m.start_[entering + 1]; ++el) {
                const int r = m.index_[el];
                // The search has no bound: it ends because entering is in the partition and has an
                // entry in this row, so it is met before p_end[r].
                int k = part.start_[r];
                while (index[k] != entering) ++k;
                // The partition part shrinks by one from its end, and the column that goes out
                // changes places with the entry that was last in it.
                const int last = --p_end[r];
                std::swap(index[k], index[last]);
                std::swap(value[k], value[last]);
            }
            for (int el = m.start_[leaving]; el < m.start_[leaving + 1]; ++el) {
                const int r = m.index_[el];
                // The column coming in is outside the partition, so the search can begin at
                // p_end[r]. This pass must follow the first one: in a row that holds both columns
                // the boundary has already gone down by one and now returns to its old place.
                int k = p_end[r];
                while (index[k] != leaving) ++k;
                std::swap(index[k], index[p_end[r]]);
                std::swap(value[k], value[p_end[r]]);
                ++p_end[r];
            }
            part.updatePartition(entering, leaving, m);
            // The flags follow the move, as the next round draws its two columns from them.
            // Without this a later search could look for a column on the wrong side and run out of
            // its row.
            in[entering] = 0;
            in[leaving] = 1;
            ASSERT_EQ(part.index_, index) << "trial " << trial << " move " << move;
            ASSERT_EQ(part.p_end_, p_end);
            ASSERT_EQ(part.value_, value);
        }
        // After all the swaps the matrix must still hold the same values: the moves change the
        // order within a row, nothing else.
        expectDenseEq(dense(part), dense(m));
    }
}

TEST(TarvosSparseMatrix, ConversionsAndGrowthAgreeWithDense) {
    HgRandomGenerator rng(21);
    for (int trial = 0; trial < 30; ++trial) {
        HgLp lp = randomLp(rng, 1 + rng.drawInt(9), 1 + rng.drawInt(9));
        HgSparseMatrix m = lp.a_matrix_;
        const Dense reference = dense(m);
        HgSparseMatrix r = m;
        r.ensureRowwise();
        EXPECT_TRUE(r.isRowwise());
        EXPECT_TRUE(indicesAscending(r));
        expectDenseEq(dense(r), reference);
        HgSparseMatrix rw;
        rw.createRowwise(m);
        EXPECT_EQ(rw.start_, r.start_);
        EXPECT_EQ(rw.index_, r.index_);
        // The way back to column-wise must restore the storage itself, slot by slot, and not just
        // an equal matrix.
        r.ensureColwise();
        EXPECT_EQ(r.start_, m.start_);
        EXPECT_EQ(r.index_, m.index_);
        EXPECT_EQ(r.value_, m.value_);

        // Partitioned copy: each row holds its partition entries first, both parts ascending.
        std::vector<std::int8_t> in(m.num_col_);
        for (auto& x : in) x = static_cast<std::int8_t>(rng.drawInt(2));
        HgSparseMatrix part;
        part.createRowwisePartitioned(m, in.data());
        expectDenseEq(dense(part), reference);
        for (int row = 0; row < part.num_row_; ++row) {
            for (int el = part.start_[row]; el < part.start_[row + 1]; ++el)
                EXPECT_EQ(in[part.index_[el]] != 0, el < part.p_end_[row]);
        }
        // Moving a column out of and another into the partition keeps the parts consistent.
        int out_col = -1, in_col = -1;
        for (int c = 0; c < m.num_col_; ++c) {
            if (in[c] && out_col < 0) out_col = c;
            if (!in[c] && in_col < 0) in_col = c;
        }
        // With a single column, or when the random flags put all columns on one side, there is no
        // pair to move and this part is skipped.
        if (out_col >= 0 && in_col >= 0) {
            part.updatePartition(out_col, in_col, m);
            in[out_col] = 0;
            in[in_col] = 1;
            for (int row = 0; row < part.num_row_; ++row)
                for (int el = part.start_[row]; el < part.start_[row + 1]; ++el)
                    EXPECT_EQ(in[part.index_[el]] != 0, el < part.p_end_[row]);
            expectDenseEq(dense(part), reference);
        }

        // addCols / addRows on both storages.
        HgLp extra = randomLp(rng, 1 + rng.drawInt(4), m.num_row_);
        // As many columns as m has, and one to four new rows. The source is kept as generated for
        // the dense comparison, while a row-wise copy is what addRows() receives.
        HgSparseMatrix new_rows_src = randomLp(rng, m.num_col_, 1 + rng.drawInt(4)).a_matrix_;
        HgSparseMatrix new_rows = new_rows_src;
        new_rows.ensureRowwise();
        for (bool rowwise : {false, true}) {
            HgSparseMatrix g = m;
            if (rowwise) g.ensureRowwise();
            g.addCols(extra.a_matrix_);
            Dense want = reference;
            Dense ex = dense(extra.a_matrix_);
            for (int row = 0; row < m.num_row_; ++row) want[row].insert(want[row].end(), ex[row].begin(), ex[row].end());
            expectDenseEq(dense(g), want);
            // Adding may switch the storage format, so the check goes by the format the matrix has
            // now and not by rowwise.
            EXPECT_TRUE(indicesAscending(g));
            HgSparseMatrix h = m;
            if (rowwise) h.ensureRowwise();
            h.addRows(new_rows);
            Dense want_rows = reference;
            Dense nr = dense(new_rows_src);
            want_rows.insert(want_rows.end(), nr.begin(), nr.end());
            expectDenseEq(dense(h), want_rows);
            EXPECT_TRUE(indicesAscending(h));
        }
        HgSparseMatrix slice;
        // from is a valid column and to lies between from and the last column, so the slice has at
        // least one column. Both ends are included, which is why the expected row ends at to + 1.
        int from = rng.drawInt(m.num_col_), to = from + rng.drawInt(m.num_col_ - from);
        slice.createColumnSlice(m, from, to);
        Dense ds = dense(slice);
        for (int row = 0; row < m.num_row_; ++row)
            EXPECT_EQ(ds[row], std::vector<double>(reference[row].begin() + from, reference[row].begin() + to + 1));
    }
}

TEST(TarvosSparseMatrix, AddFormatRules) {
    // Row-wise with 2 nonzeros plus 5 new ones becomes column-wise; 5 plus 2 stays row-wise.
    HgSparseMatrix small;
    small.num_row_ = 2;
    small.num_col_ = 2;
    small.start_ = {0, 1, 2};
    small.index_ = {0, 1};
    small.value_ = {1, 2};
    HgSparseMatrix big;
    big.num_row_ = 2;
    big.num_col_ = 3;
    // Columns of two, one and two entries. The very last value is an explicit zero, which must
    // survive the addition and be counted among the seven.
    big.start_ = {0, 2, 3, 5};
    big.index_ = {0, 1, 0, 0, 1};
    big.value_ = {3, 4, 5, 6, 0};
    HgSparseMatrix a = small;
    a.ensureRowwise();
    a.addCols(big);
    EXPECT_TRUE(a.isColwise());
    HgSparseMatrix b = big;
    b.ensureRowwise();
    b.addCols(small);
    EXPECT_TRUE(b.isRowwise());
    EXPECT_EQ(b.numNonzeros(), 7);  // the explicit zero is stored too
    // A matrix without columns whose index array still holds an entry. Adding it must leave the
    // starts alone, so the length of index_ may not be taken for the number of entries.
    HgSparseMatrix none;
    none.num_row_ = 2;
    none.index_ = {1};
    HgSparseMatrix c = small;
    c.addCols(none);
    EXPECT_EQ(c.start_, small.start_);
}

TEST(TarvosSparseMatrix, DeletionByCollectionsAgreesWithDense) {
    HgRandomGenerator rng(33);
    for (int trial = 0; trial < 40; ++trial) {
        HgLp lp = randomLp(rng, 1 + rng.drawInt(10), 1 + rng.drawInt(10));
        const HgSparseMatrix& m = lp.a_matrix_;
        const Dense reference = dense(m);
        for (const HgIndexCollection& cols : randomCollections(rng, m.num_col_)) {
            HgSparseMatrix d = m;
            d.deleteCols(cols);
            Dense want(m.num_row_);
            for (int row = 0; row < m.num_row_; ++row)
                for (int c = 0; c < m.num_col_; ++c)
                    if (!selected(cols, c)) want[row].push_back(reference[row][c]);
            // The width is read off the first expected row. If there were no rows there would be
            // nothing to read it from, and the count is then compared with itself.
            EXPECT_EQ(d.num_col_, want.empty() ? d.num_col_ : static_cast<int>(want[0].size()));
            expectDenseEq(dense(d), want);
            // Deleting must also cut the arrays down to the remaining entries, not just move the
            // starts.
            EXPECT_EQ(static_cast<int>(d.index_.size()), d.numNonzeros());
        }
        for (const HgIndexCollection& rows : randomCollections(rng, m.num_row_)) {
            HgSparseMatrix d = m;
            d.deleteRows(rows);
            Dense want;
            for (int row = 0; row < m.num_row_; ++row)
                if (!selected(rows, row)) want.push_back(reference[row]);
            EXPECT_EQ(d.num_row_, static_cast<int>(want.size()));
            expectDenseEq(dense(d), want);
        }
    }
    // The listed edge cases.
    HgSparseMatrix m = randomLp(rng, 6, 4).a_matrix_;
    // The three deletions run on the same copy one after the other. The empty interval and the
    // all-zero mask must change nothing, so that the set {1, 2, 4} still meets six columns and
    // leaves 0, 3 and 5.
    HgSparseMatrix d = m;
    d.deleteCols(interval(6, 3, 2));
    EXPECT_EQ(d.start_, m.start_);
    d.deleteRows(mask({0, 0, 0, 0}));
    EXPECT_EQ(d.index_, m.index_);
    d.deleteCols(set(6, {1, 2, 4}));
    EXPECT_EQ(d.num_col_, 3);
    Dense dd = dense(d), dm = dense(m);
    for (int row = 0; row < 4; ++row) EXPECT_EQ(dd[row], (std::vector<double>{dm[row][0], dm[row][3], dm[row][5]}));
}

TEST(TarvosSparseMatrix, ProductsAgreeWithDense) {
    HgRandomGenerator rng(44);
    for (int trial = 0; trial < 30; ++trial) {
        HgLp lp = randomLp(rng, 1 + rng.drawInt(20), 1 + rng.drawInt(20));
        HgSparseMatrix m = lp.a_matrix_;
        Dense d = dense(m);
        std::vector<double> x(m.num_col_), y(m.num_row_);
        for (double& v : x) v = rng.drawInt(21) - 10;
        for (double& v : y) v = rng.drawInt(21) - 10;
        std::vector<double> ax(m.num_row_, 0.0), aty(m.num_col_, 0.0);
        for (int r = 0; r < m.num_row_; ++r)
            for (int c = 0; c < m.num_col_; ++c) {
                ax[r] += d[r][c] * x[c];
                aty[c] += d[r][c] * y[r];
            }
        for (bool rowwise : {false, true}) {
            HgSparseMatrix s = m;
            if (rowwise) s.ensureRowwise();
            // One vector takes both results in turn. It starts empty and then changes from one
            // value per row to one per column, so each product has to size it and overwrite what
            // it held.
            std::vector<double> got;
            s.product(got, x);
            EXPECT_EQ(got, ax);
            s.productTranspose(got, y);
            EXPECT_EQ(got, aty);
            std::vector<double> qv;
            std::vector<int> qi;
            s.productTransposeQuad(qv, qi, workVector(y));
            // The quad product returns pairs, qv[k] belonging to column qi[k]. They are spread
            // over a zero vector for the comparison; sums that cancelled must be missing from the
            // list, which the check for nonzero values below confirms.
            std::vector<double> sparse_result(m.num_col_, 0.0);
            for (std::size_t k = 0; k < qi.size(); ++k) sparse_result[qi[k]] = qv[k];
            EXPECT_EQ(sparse_result, aty);
            for (double v : qv) EXPECT_NE(v, 0.0);
        }
    }
    // Compensated sums: 1e16 + 1 - 1e16 is 1, which plain summation loses.
    HgSparseMatrix r;
    r.format_ = MatrixFormat::kRowwise;
    r.num_row_ = 1;
    r.num_col_ = 3;
    r.start_ = {0, 3};
    r.index_ = {0, 1, 2};
    // Doubles near 1e16 are 2 apart, so 1e16 + 1 rounds back to 1e16 and a plain sum ends at 0.
    r.value_ = {1e16, 1, -1e16};
    std::vector<double> out;
    r.product(out, {1, 1, 1});
    EXPECT_EQ(out[0], 1.0);
}

TEST(TarvosSparseMatrix, PricingAgreesWithDense) {
    HgRandomGenerator rng(55);
    for (int trial = 0; trial < 40; ++trial) {
        HgLp lp = randomLp(rng, 2 + rng.drawInt(30), 2 + rng.drawInt(30));
        HgSparseMatrix col = lp.a_matrix_;
        Dense d = dense(col);
        std::vector<double> y(col.num_row_, 0.0);
        for (double& v : y)
            if (rng.drawInt(3) == 0) v = rng.drawInt(9) - 4;
        std::vector<double> want(col.num_col_, 0.0);
        for (int r = 0; r < col.num_row_; ++r)
            for (int c = 0; c < col.num_col_; ++c) want[c] += d[r][c] * y[r];
        const HVector column = workVector(y);
        // Checks a priced result in both its forms: a column is listed exactly once if its dense
        // value is nonzero and not at all otherwise, and the array holds the exact value in every
        // column. A cancellation marker left in the array would therefore fail, even for an
        // unlisted column.
        auto check = [&](const HVector& result, const char* what) {
            std::vector<double> got(col.num_col_, 0.0);
            std::vector<int> listed(col.num_col_, 0);
            for (int k = 0; k < result.count; ++k) {
                listed[result.index[k]]++;
                got[result.index[k]] = result.array[result.index[k]];
            }
            for (int c = 0; c < col.num_col_; ++c) {
                EXPECT_LE(listed[c], 1) << what;
                EXPECT_EQ(listed[c] == 1, want[c] != 0) << what << " column " << c;
                EXPECT_EQ(result.array[c], want[c]) << what << " column " << c;
            }
        };
        for (bool quad : {false, true}) {
            HVector result;
            result.setup(col.num_col_);
            col.priceByColumn(quad, result, column);
            check(result, "by column");
            HgSparseMatrix row;
            row.createRowwise(col);
            // The pairs put the expected density on both sides of the switch density: 0.2 lies
            // above 0.05, while 0.0 lies below it. Whichever way the pricing goes, the result must
            // be the same.
            for (double expected_density : {0.0, 0.2})
                for (double switch_density : {0.05, kHgInf}) {
                    HVector rr;
                    rr.setup(col.num_col_);
                    row.priceByRowWithSwitch(quad, rr, column, expected_density, switch_density);
                    check(rr, quad ? "by row (quad)" : "by row");
                }
            // Partitioned: only the partition's columns are priced.
            std::vector<std::int8_t> in(col.num_col_);
            for (auto& x : in) x = static_cast<std::int8_t>(rng.drawInt(2));
            HgSparseMatrix part;
            part.createRowwisePartitioned(col, in.data());
            HVector pr;
            pr.setup(col.num_col_);
            part.priceByRowWithSwitch(quad, pr, column, 0.0, kHgInf);
            // Columns outside the partition must stay at 0 even where their dense product is
            // nonzero.
            for (int c = 0; c < col.num_col_; ++c) EXPECT_EQ(pr.array[c], in[c] ? want[c] : 0.0);
        }
    }
}

// Real-valued rows and columns of every length from 0 to 13 (the kernels
// take entries four at a time and the rest one by one), with sums that
// cancel exactly: each result value, bit for bit, and the list are those of
// the entry-by-entry arithmetic in storage order.
TEST(TarvosSparseMatrix, PricingIsEntryByEntryArithmetic) {
    HgRandomGenerator rng(91);
    const int num_row = 14, num_col = 15;
    HgSparseMatrix col;
    col.num_row_ = num_row;
    col.num_col_ = num_col;
    col.start_.assign(1, 0);
    for (int c = 0; c < num_col; ++c) {
        // Column c < 14 has c entries, the last one rows 0 and 1 only; row
        // r's length varies as well.
        for (int r = 0; r < num_row; ++r)
            if (c < num_row ? (r + c) % num_row < c : r < 2) {
                col.index_.push_back(r);
                // Row 1 takes minus the value stored just before it. In the last column that is
                // the entry of row 0, which makes the cancelling pair. In column 13 row 1 comes
                // first, so the value comes from the end of column 12 and nothing cancels.
                col.value_.push_back(r == 1 ? -col.value_.back() : rng.drawFraction() * 4 - 2);
            }
        col.start_.push_back(static_cast<int>(col.index_.size()));
    }
    // Rows 0 and 1 cancel where both are present (row 1 is minus row 0 there,
    // and both get the same multiplier).
    std::vector<double> y(num_row);
    for (double& v : y) v = rng.drawFraction() * 2 - 1;
    y[1] = y[0];
    y[5] = 0;
    // The multipliers at 5 and 6 are zeros of either sign. workVector() leaves both out, so the
    // negative zero is written into the array by hand afterwards, without being listed.
    y[6] = -0.0;
    HVector column = workVector(y);
    column.array[6] = -0.0;
    // Replaces a sum that has become tiny by a small marker, so that a cancelled column can still
    // be told from one that was never touched and holds 0.
    auto zombieOr = [](double v) { return std::fabs(v) < kHgTiny ? kHgZombie : v; };
    HgSparseMatrix row;
    row.createRowwise(col);
    for (bool dense_column : {false, true}) {
        HVector by_row;
        by_row.setup(num_col);
        HVector in = column;
        // A count of -1 gives the kernel no usable index list, so it has to find the multipliers
        // in the array. The result must match the listed case bit for bit.
        if (dense_column) in.count = -1;
        row.priceByRowDense(by_row, in, 0);
        std::vector<double> want(num_col, 0.0);
        for (int r = 0; r < num_row; ++r) {
            // True for negative zero too. Multiplying such a row out would not be harmless: a
            // column still at 0 would stay at 0, count as tiny and receive the marker.
            if (y[r] == 0) continue;
            for (int el = row.start_[r]; el < row.start_[r + 1]; ++el)
                want[row.index_[el]] = zombieOr(y[r] * row.value_[el] + want[row.index_[el]]);
        }
        bool cancelled = false;
        for (int c = 0; c < num_col; ++c) {
            // Compares bit patterns, because == would take 0.0 and -0.0 for the same value.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(by_row.array[c]), std::bit_cast<std::uint64_t>(want[c]))
                << "by row, column " << c;
            cancelled = cancelled || want[c] == kHgZombie;
        }
        // Makes sure the data really reached the cancelling case; otherwise the comparison above
        // could pass without ever testing the marker.
        EXPECT_TRUE(cancelled);
    }
    HVector by_col;
    by_col.setup(num_col);
    col.priceByColumn(false, by_col, column);
    std::vector<int> want_list;
    for (int c = 0; c < num_col; ++c) {
        double sum = 0;
        for (int el = col.start_[c]; el < col.start_[c + 1]; ++el) sum += y[col.index_[el]] * col.value_[el];
        // Pricing by column forms each sum in full before judging it, so no marker is needed: tiny
        // sums are just not listed. Here that leaves out the empty column 0 and the last column,
        // whose two products cancel.
        if (std::fabs(sum) > kHgTiny) {
            want_list.push_back(c);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(by_col.array[c]), std::bit_cast<std::uint64_t>(sum))
                << "by column, column " << c;
        }
    }
    // Only the first count entries of index are part of the list. They must name the columns in
    // ascending order.
    EXPECT_EQ(std::vector<int>(by_col.index.begin(), by_col.index.begin() + by_col.count), want_list);
}

TEST(TarvosSparseMatrix, CancellationMarkers) {
    HgSparseMatrix m;
    m.num_row_ = 2;
    m.num_col_ = 1;
    m.start_ = {0, 1};
    m.index_ = {1};
    m.value_ = {2.0};
    HVector v;
    v.setup(2);
    // The column has the single entry 2 in row 1, so the two calls add 3 and then -3. The sum is
    // left as the marker and not as 0, which keeps row 1 recognizable as listed; the count stays
    // at 1.
    m.collectColumn(v, 0, 1.5);
    m.collectColumn(v, 0, -1.5);
    EXPECT_EQ(v.count, 1);
    EXPECT_EQ(v.array[1], kHgZombie);
    // Variable numbers from num_col_ on stand for the slacks, one per row. With one column,
    // variable 1 is the unit column of row 0.
    m.collectColumn(v, 1 + 0, 4.0);  // the slack of row 0
    EXPECT_EQ(v.count, 2);
    EXPECT_EQ(v.array[0], 4.0);
    HgSparseQuadSum sum;
    sum.setup(3);
    sum.add(2, 0.5);
    sum.add(2, -0.5);
    EXPECT_EQ(sum.nonzero_index, std::vector<int>{2});
    EXPECT_EQ(sum.values[2].hi, kHgZombieQuad);
    // The marker keeps a cancelled position listed while terms are being added; dropTiny() then
    // takes it off the list.
    sum.dropTiny();
    EXPECT_TRUE(sum.nonzero_index.empty());
}

TEST(TarvosSparseMatrix, AssessmentMessages) {
    // One start, index and value set with the outcome expected from assess(). message is a
    // fragment to be found in the log, where an empty one demands that nothing is logged;
    // num_nz_after is -1 where the remaining entries are not checked.
    struct Case {
        std::vector<int> start, index;
        std::vector<double> value;
        HgStatus status;
        const char* message;
        int num_nz_after;
    };
    const double nan = std::nan("");
    // All cases describe 2 columns and 3 rows, so starts {0, 2, 3} give column 0 two entries and
    // column 1 one. Small entries go before duplicates count: indices {1, 1} are an error with
    // values 1 and 2, but only a warning when the first is 1e-12. Exact zeros alone vanish
    // silently, yet next to a tiny value they are counted with it. A value equal to the upper
    // limit is already rejected.
    const Case cases[] = {
        {{0, 2, 3}, {0, 1, 2}, {1, 2, 3}, HgStatus::kOk, "", 3},
        {{1, 2, 3}, {0, 1, 2}, {1, 2, 3}, HgStatus::kError, "LP matrix start vector begins with 1 rather than 0", -1},
        {{0, 4, 3}, {0, 1, 2, 0}, {1, 2, 3, 4}, HgStatus::kError, "has illegal start of 4 > 3 = number of nonzeros", -1},
        {{0, 2, 3}, {0, -1, 2}, {1, 2, 3}, HgStatus::kError, "LP matrix packed vector 0, entry 1, is illegal index -1", -1},
        {{0, 2, 3}, {0, 5, 2}, {1, 2, 3}, HgStatus::kError, "is illegal index            5 >= 3 = vector dimension", -1},
        {{0, 2, 3}, {1, 1, 2}, {1, 2, 3}, HgStatus::kError, "LP matrix packed vector 0, entry 1, is duplicate index 1", -1},
        {{0, 2, 3}, {1, 1, 2}, {1e-12, 2, 3}, HgStatus::kWarning, "contains 1 |values| in [1e-12, 1e-12] less than", 2},
        {{0, 2, 3}, {0, 1, 2}, {0.0, 5e-10, 3}, HgStatus::kWarning, "contains 2 |values| in [0, 5e-10] less than", 1},
        {{0, 2, 3}, {0, 1, 2}, {0.0, 1, 0.0}, HgStatus::kOk, "", 1},
        {{0, 2, 3}, {0, 1, 2}, {1e15, 1, 2}, HgStatus::kError, "contains 1 |values| in [1e+15, 1e+15] greater than 1e+15", -1},
        {{0, 2, 3}, {0, 1, 2}, {1, nan, 2}, HgStatus::kError, "LP matrix packed vector 0, entry 1, has value NaN", -1},
        {{0, 2}, {0, 1}, {1, 2}, HgStatus::kError, "start size = 2 < 3 = num vectors + 1", -1},
        {{0, 2, 3}, {0, 1}, {1, 2}, HgStatus::kError, "index size = 2 < 3 = number of nonzeros", -1},
    };
    TrvsLog log;
    HgLogOptions quiet;
    HgOptions options;
    for (const Case& c : cases) {
        HgSparseMatrix m;
        m.num_col_ = 2;
        m.num_row_ = 3;
        m.start_ = c.start;
        m.index_ = c.index;
        m.value_ = c.value;
        // Empties the log before each case, as a message left by an earlier one would fail the
        // cases that expect silence.
        log.take();
        EXPECT_EQ(m.assess(options.log_options, "LP", 1e-9, 1e15), c.status) << c.message;
        std::string all = log.all();
        if (*c.message) {
            EXPECT_NE(all.find(c.message), std::string::npos) << all;
        } else {
            EXPECT_EQ(all, "");
        }
        if (c.num_nz_after >= 0) {
            EXPECT_EQ(m.numNonzeros(), c.num_nz_after);
        }
    }
    // A partitioned matrix may not lose entries.
    HgSparseMatrix p;
    p.format_ = MatrixFormat::kRowwisePartitioned;
    p.num_row_ = 1;
    p.num_col_ = 2;
    p.start_ = {0, 2};
    // The partition of row 0 is its first slot, which holds the 1e-10 that lies under the limit of
    // 1e-9. Removing it would shift the slots that p_end_ refers to, so the assessment has to fail
    // instead of cleaning up.
    p.p_end_ = {1, 0};
    p.index_ = {0, 1};
    p.value_ = {1e-10, 1};
    EXPECT_EQ(p.assess(options.log_options, "LP", 1e-9, 1e15), HgStatus::kError);
    EXPECT_NE(log.all().find("matrix packed partitioned vector contains 1 |values|"), std::string::npos);
}

// Unscaling divides every entry by its row and column factors: with powers
// of two (the engine's factors) through their reciprocals, otherwise
// directly; either way each entry is the quotient entry / (row x column),
// in both storage formats, and entries that underflow on the way come out as
// the quotient does.
TEST(TarvosSparseMatrix, UnapplyScaleGivesTheQuotientOfEveryEntry) {
    HgRandomGenerator rng(21);
    enum class Factors { kPowersOfTwo, kWidePowersOfTwo, kPlain };
    for (Factors kind : {Factors::kPowersOfTwo, Factors::kWidePowersOfTwo, Factors::kPlain})
        for (bool rowwise : {false, true})
            for (int trial = 0; trial < 10; ++trial) {
                HgLp lp = randomLp(rng, 1 + rng.drawInt(9), 1 + rng.drawInt(9));
                // Gives the entries long fractions, so that a different order of rounding would
                // show in the last bits.
                for (double& x : lp.a_matrix_.value_) x *= 1 + rng.drawFraction();
                if (!lp.a_matrix_.value_.empty()) lp.a_matrix_.value_[0] = 3e-308;  // a quotient below the normal range
                HgScale scale;
                auto factor = [&]() {
                    if (kind == Factors::kPlain) return 0.25 + 3 * rng.drawFraction();
                    // The narrow kind gives factors from 2^-10 to 2^10, the wide kind from 2^-600
                    // to 2^599. Two wide factors can multiply to more or less than a double holds,
                    // so the expected quotient may itself become zero or infinite.
                    const int spread = kind == Factors::kWidePowersOfTwo ? 1200 : 21;
                    return std::ldexp(1.0, rng.drawInt(spread) - spread / 2);
                };
                for (int c = 0; c < lp.num_col_; ++c) scale.col.push_back(factor());
                for (int r = 0; r < lp.num_row_; ++r) scale.row.push_back(factor());
                scale.num_col = lp.num_col_;
                scale.num_row = lp.num_row_;
                scale.has_scaling = true;
                HgSparseMatrix a = lp.a_matrix_;
                if (rowwise) a.ensureRowwise();
                // Copied after the format change, so that slot el means the same entry before and
                // after unscaling.
                const HgSparseMatrix before = a;
                a.unapplyScale(scale);
                // Unscaling may change values only. The loops below pair the old and new entries
                // by slot, so a moved index has to end the test here.
                ASSERT_EQ(a.index_, before.index_);
                for (int v = 0; v < (rowwise ? a.num_row_ : a.num_col_); ++v)
                    for (int el = a.start_[v]; el < a.start_[v + 1]; ++el) {
                        const int r = rowwise ? v : a.index_[el];
                        const int c = rowwise ? a.index_[el] : v;
                        // The two factors are multiplied first and the entry is divided once. In
                        // the subnormal range two separate steps could round twice and end on a
                        // neighbouring value.
                        const double expected = before.value_[el] / (scale.row[r] * scale.col[c]);
                        // A bytewise comparison, which tells the two zeros apart and has no
                        // tolerance.
                        EXPECT_EQ(std::memcmp(&a.value_[el], &expected, sizeof(double)), 0)
                            << a.value_[el] << " vs " << expected;
                    }
            }
}
