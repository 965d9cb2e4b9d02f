// The presolve store under a long run of edits: after every batch of
// inserted, changed, cancelled and looked-up entries, each row's sorted walk,
// its tree walk, its lookups and each column's list agree with a dense copy
// of the matrix kept beside it. Rows of a few entries and rows of a few
// thousand (deep trees, splayed by every lookup) are both in it.
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tarvos/presolve/hpresolve.h"

using presolve::HPresolve;

namespace {

constexpr double kInf = kHgInf;

// A small deterministic generator (the test must not depend on the library's).
struct Lcg {
    std::uint64_t s;
    explicit Lcg(std::uint64_t seed) : s(seed) {}
    std::uint32_t next() {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(s >> 33);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
};

// Column-wise LP with the given entries (row, column) -> value, free rows
// and columns in [0, 1].
HgLp sparseLp(int rows, int cols, const std::map<std::pair<int, int>, double>& entries) {
    HgLp lp;
    lp.num_row_ = rows;
    lp.num_col_ = cols;
    lp.col_cost_.assign(cols, 1.0);
    lp.col_lower_.assign(cols, 0.0);
    lp.col_upper_.assign(cols, 1.0);
    lp.row_lower_.assign(rows, -kInf);
    lp.row_upper_.assign(rows, kInf);
    auto& A = lp.a_matrix_;
    A.format_ = MatrixFormat::kColwise;
    A.num_col_ = cols;
    A.num_row_ = rows;
    std::vector<std::vector<std::pair<int, double>>> byCol(cols);
    for (const auto& [rc, v] : entries) byCol[rc.second].push_back({rc.first, v});
    A.start_.assign(1, 0);
    for (int j = 0; j < cols; ++j) {
        for (const auto& [i, v] : byCol[j]) {
            A.index_.push_back(i);
            A.value_.push_back(v);
        }
        A.start_.push_back(static_cast<int>(A.index_.size()));
    }
    return lp;
}

struct Shape {
    const char* name;
    int rows, cols;
    double density;  // share of the entries present at the start
    int edits;
};

// Every walk of the store against the dense copy (value 0: no entry).
void expectStoreMatches(HPresolve& p, const std::vector<std::vector<double>>& dense, const char* when) {
    const int rows = static_cast<int>(dense.size()), cols = static_cast<int>(dense[0].size());
    for (int i = 0; i < rows; ++i) {
        std::vector<int> want;
        for (int j = 0; j < cols; ++j)
            if (dense[i][j] != 0) want.push_back(j);
        ASSERT_EQ(p.rowLength[i], static_cast<int>(want.size())) << when << " row " << i;
        p.storeRow(i);
        std::vector<int> got;
        for (int s : p.storedRowSlots) {
            ASSERT_EQ(p.entryRow[s], i) << when;
            ASSERT_EQ(p.entryValue[s], dense[i][p.entryCol[s]]) << when;
            got.push_back(p.entryCol[s]);
        }
        ASSERT_EQ(got, want) << when << ": sorted walk of row " << i;
        std::vector<int> pre;
        p.rowSlotsPreorder(i, pre);
        std::vector<int> preCols;
        for (int s : pre) preCols.push_back(p.entryCol[s]);
        std::sort(preCols.begin(), preCols.end());
        ASSERT_EQ(preCols, want) << when << ": tree walk of row " << i;
    }
    for (int j = 0; j < cols; ++j) {
        std::set<int> want, got;
        for (int i = 0; i < rows; ++i)
            if (dense[i][j] != 0) want.insert(i);
        for (int s = p.colFirst[j]; s != -1; s = p.colNextEntry[s]) {
            ASSERT_EQ(p.entryCol[s], j) << when;
            got.insert(p.entryRow[s]);
        }
        ASSERT_EQ(got, want) << when << ": list of column " << j;
        ASSERT_EQ(p.colLength[j], static_cast<int>(want.size())) << when;
    }
}

TEST(PresolveStoreWalks, EditsKeepRowTreesAndColumnListsExact) {
    const std::vector<Shape> shapes = {
        {"short rows", 40, 30, 0.15, 3000},
        {"long rows", 4, 3000, 0.5, 6000},
        {"one full row", 1, 500, 1.0, 2000},
    };
    for (const Shape& sh : shapes) {
        Lcg rng(0x5eedULL + sh.rows * 7919ULL + sh.cols);
        std::vector<std::vector<double>> dense(sh.rows, std::vector<double>(sh.cols, 0.0));
        std::map<std::pair<int, int>, double> entries;
        for (int i = 0; i < sh.rows; ++i)
            for (int j = 0; j < sh.cols; ++j)
                if (rng.below(1000) < sh.density * 1000) {
                    const double v = 1 + rng.below(9);
                    dense[i][j] = v;
                    entries[{i, j}] = v;
                }
        HgLp lp = sparseLp(sh.rows, sh.cols, entries);
        HgOptions options;
        options.output_flag = false;
        HgTimer timer;
        HPresolve p;
        ASSERT_TRUE(p.okSetInput(lp, options, -1, &timer)) << sh.name;
        expectStoreMatches(p, dense, sh.name);
        for (int e = 0; e < sh.edits; ++e) {
            const int i = rng.below(sh.rows), j = rng.below(sh.cols);
            const int what = rng.below(4);
            if (what == 0) {
                // a lookup only: it reshapes the row's tree
                const int slot = p.locateEntry(i, j);
                if (dense[i][j] == 0) {
                    ASSERT_EQ(slot, -1) << sh.name;
                } else {
                    ASSERT_GE(slot, 0) << sh.name;
                    ASSERT_EQ(p.entryCol[slot], j);
                    ASSERT_EQ(p.entryRow[slot], i);
                }
            } else if (what == 1 && dense[i][j] != 0) {
                // cancel the entry: its slot is freed
                p.addToEntry(i, j, -dense[i][j]);
                dense[i][j] = 0;
            } else {
                // a new entry (a freed slot or a new one) or a changed value
                const double delta = 1 + rng.below(5);
                p.addToEntry(i, j, delta);
                dense[i][j] += delta;
            }
            if (e % 500 == 499) expectStoreMatches(p, dense, sh.name);
        }
        expectStoreMatches(p, dense, sh.name);
        int live = 0;
        for (const auto& row : dense)
            for (double v : row) live += v != 0;
        EXPECT_EQ(p.numLiveNonzeros(), live) << sh.name;
    }
}

// A row given with a repeated column holds two or three entries of that
// column in its tree. Removing the entries in every order leaves a tree of
// exactly the remaining entries: the one the splay for the column brings to
// the root, and the others, wherever the linking and the splays put them.
TEST(PresolveStoreWalks, RemovingEntriesOfARepeatedColumnKeepsTheRowTreeExact) {
    struct Case {
        const char* name;
        std::vector<std::vector<int>> colRows;  // per column: the rows of its entries, in order
    };
    const std::vector<Case> cases = {
        {"column 1 twice", {{0}, {0, 0}, {0}}},
        {"column 0 twice", {{0, 0}, {0}, {0}}},
        {"column 2 twice, last", {{0}, {0}, {0, 0}}},
        {"column 1 three times", {{0}, {0, 0, 0}, {0}}},
        {"two repeated columns", {{0, 0}, {0}, {0, 0}}},
    };
    for (const Case& cs : cases) {
        const int cols = static_cast<int>(cs.colRows.size());
        HgLp lp = sparseLp(1, cols, {});
        auto& A = lp.a_matrix_;
        A.start_.assign(1, 0);
        A.index_.clear();
        A.value_.clear();
        for (const auto& rows : cs.colRows) {
            for (int i : rows) {
                A.index_.push_back(i);
                A.value_.push_back(1.0 + static_cast<double>(A.value_.size()));
            }
            A.start_.push_back(static_cast<int>(A.index_.size()));
        }
        std::vector<int> order(A.index_.size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
        int orders = 0;
        do {
            SCOPED_TRACE(cs.name + std::string(", order ") + std::to_string(orders));
            HgLp copy = lp;
            HgOptions options;
            options.output_flag = false;
            HgTimer timer;
            HPresolve p;
            ASSERT_TRUE(p.okSetInput(copy, options, -1, &timer));
            std::set<int> live(order.begin(), order.end());
            for (int slot : order) {
                p.unlinkEntry(slot);
                live.erase(slot);
                ASSERT_EQ(p.rowLength[0], static_cast<int>(live.size()));
                std::vector<int> pre;
                p.rowSlotsPreorder(0, pre);
                ASSERT_EQ(std::set<int>(pre.begin(), pre.end()), live);
                ASSERT_EQ(pre.size(), live.size());
                p.storeRow(0);
                ASSERT_EQ(std::set<int>(p.storedRowSlots.begin(), p.storedRowSlots.end()), live);
                for (std::size_t k = 1; k < p.storedRowSlots.size(); ++k)
                    ASSERT_LE(p.entryCol[p.storedRowSlots[k - 1]], p.entryCol[p.storedRowSlots[k]]);
            }
            ASSERT_EQ(p.rowTreeRoot[0], -1);
            ++orders;
        } while (std::next_permutation(order.begin(), order.end()));
        EXPECT_GT(orders, 1) << cs.name;
    }
}

}  // namespace
