// The GF(k) solver for k = 2, 3, 5, 7 on random sparse systems: every
// reported multiplier list is checked against A u == b (mod k) directly;
// consistency decisions are compared with brute-force enumeration on small
// systems; planted solutions must yield a report; residues, inverses and the
// structure of the report lists are checked on tiny fixed systems.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "tarvos/mip/cuts/hg_modk_system.h"

namespace {

struct SparseSystem {
    int numRows = 0;
    int numCols = 0;
    std::vector<int64_t> values;
    std::vector<int> rows;
    std::vector<int> starts{0};
    std::vector<int64_t> rhs;  // integer right-hand sides, reduced in the solver
};

int64_t residue(int64_t v, int k) {
    int64_t r = v % k;
    return r < 0 ? r + k : r;
}

// Random column-wise matrix with entries in [-20, 20]; each column holds each
// row with the given probability (no row twice per column).
SparseSystem randomSystem(std::mt19937& rng, int numRows, int numCols, double density) {
    SparseSystem s;
    s.numRows = numRows;
    s.numCols = numCols;
    std::uniform_real_distribution<double> coin(0.0, 1.0);
    std::uniform_int_distribution<int> val(-20, 20);
    for (int c = 0; c < numCols; ++c) {
        for (int r = 0; r < numRows; ++r) {
            if (coin(rng) < density) {
                s.values.push_back(val(rng));
                s.rows.push_back(r);
            }
        }
        s.starts.push_back(static_cast<int>(s.values.size()));
    }
    s.rhs.assign(numRows, 0);
    return s;
}

// Residues of A u for a dense multiplier vector.
std::vector<int64_t> product(const SparseSystem& s, const std::vector<int64_t>& u, int k) {
    std::vector<int64_t> ax(s.numRows, 0);
    for (int c = 0; c < s.numCols; ++c)
        for (int i = s.starts[c]; i < s.starts[c + 1]; ++i)
            ax[s.rows[i]] = residue(ax[s.rows[i]] + residue(s.values[i], k) * u[c], k);
    return ax;
}

bool solves(const SparseSystem& s, const std::vector<int64_t>& u, int k) {
    const std::vector<int64_t> ax = product(s, u, k);
    for (int r = 0; r < s.numRows; ++r)
        if (ax[r] != residue(s.rhs[r], k)) return false;
    return true;
}

bool bruteForceSolvable(const SparseSystem& s, int k) {
    std::vector<int64_t> u(s.numCols, 0);
    for (;;) {
        if (solves(s, u, k)) return true;
        int c = 0;
        while (c < s.numCols && ++u[c] == k) u[c++] = 0;
        if (c == s.numCols) return false;
    }
}

struct Outcome {
    int calls = 0;
    int badLists = 0;  // lists that do not solve the system or are malformed
    std::vector<std::vector<HgModkSystem::Multiplier>> lists;
};

template <int k>
Outcome runSolver(const SparseSystem& s) {
    HgModkSystem sys;
    sys.buildFromColumns<k>(s.values, s.rows, s.starts, s.numRows);
    for (int r = 0; r < s.numRows; ++r) sys.setRhs(r, static_cast<uint32_t>(residue(s.rhs[r], k)));
    Outcome out;
    sys.template solve<k>([&](std::vector<HgModkSystem::Multiplier>& list) {
        ++out.calls;
        out.lists.push_back(list);
        std::vector<int64_t> u(s.numCols, 0);
        std::set<int> seen;
        bool ok = true;
        for (const auto& m : list) {
            if (m.column < 0 || m.column >= s.numCols || m.value == 0 || m.value >= k ||
                !seen.insert(m.column).second)
                ok = false;
            else
                u[m.column] = m.value;
        }
        if (!ok || !solves(s, u, k)) ++out.badLists;
        std::reverse(list.begin(), list.end());  // the handler may reorder the list
    });
    return out;
}

Outcome runSolverK(int k, const SparseSystem& s) {
    switch (k) {
        case 2: return runSolver<2>(s);
        case 3: return runSolver<3>(s);
        case 5: return runSolver<5>(s);
        default: return runSolver<7>(s);
    }
}

const int kModuli[] = {2, 3, 5, 7};

TEST(ModkSystem, PlantedSolutionsAreFoundAndEveryListSolves) {
    std::mt19937 rng(20261217);
    for (int k : kModuli) {
        for (int trial = 0; trial < 60; ++trial) {
            const int numRows = 5 + trial % 30;
            const int numCols = 5 + (trial * 7) % 40;
            SparseSystem s = randomSystem(rng, numRows, numCols, 0.15);
            std::uniform_int_distribution<int> uval(0, k - 1);
            std::vector<int64_t> planted(numCols);
            for (auto& u : planted) u = uval(rng);
            const std::vector<int64_t> ax = product(s, planted, k);
            std::uniform_int_distribution<int> shift(-3, 3);
            // Right-hand sides off by multiples of k, negative ones included.
            for (int r = 0; r < numRows; ++r) s.rhs[r] = ax[r] + k * shift(rng);
            const Outcome out = runSolverK(k, s);
            EXPECT_GE(out.calls, 1) << "k=" << k << " trial " << trial;
            EXPECT_EQ(out.badLists, 0) << "k=" << k << " trial " << trial;
        }
    }
}

TEST(ModkSystem, ConsistencyMatchesBruteForce) {
    std::mt19937 rng(7);
    for (int k : kModuli) {
        int solvable = 0, unsolvable = 0;
        const int maxCols = k == 2 ? 10 : (k == 3 ? 7 : 5);
        for (int trial = 0; trial < 120; ++trial) {
            const int numRows = 2 + trial % 6;
            const int numCols = 1 + trial % maxCols;
            SparseSystem s = randomSystem(rng, numRows, numCols, 0.4);
            std::uniform_int_distribution<int> rv(-10, 10);
            for (auto& b : s.rhs) b = rv(rng);
            const bool expected = bruteForceSolvable(s, k);
            const Outcome out = runSolverK(k, s);
            EXPECT_EQ(out.calls > 0, expected) << "k=" << k << " trial " << trial;
            EXPECT_EQ(out.badLists, 0) << "k=" << k << " trial " << trial;
            (expected ? solvable : unsolvable)++;
        }
        // The random cases must exercise both answers.
        EXPECT_GT(solvable, 5) << "k=" << k;
        EXPECT_GT(unsolvable, 5) << "k=" << k;
    }
}

TEST(ModkSystem, InconsistentSystemsReportNothing) {
    for (int k : kModuli) {
        // No entries, right-hand side 1.
        SparseSystem empty;
        empty.numRows = 3;
        empty.numCols = 2;
        empty.starts = {0, 0, 0};
        empty.rhs = {0, 1, 0};
        EXPECT_EQ(runSolverK(k, empty).calls, 0) << "k=" << k;
        // Entries that are all multiples of k, right-hand side 1.
        SparseSystem multiples;
        multiples.numRows = 2;
        multiples.numCols = 2;
        multiples.values = {k, -2 * k, 3 * k};
        multiples.rows = {0, 1, 1};
        multiples.starts = {0, 1, 3};
        multiples.rhs = {1, 0};
        EXPECT_EQ(runSolverK(k, multiples).calls, 0) << "k=" << k;
        // Two equal rows with different right-hand sides.
        SparseSystem clash;
        clash.numRows = 2;
        clash.numCols = 3;
        clash.values = {1, 1, 2, 2, 1, 1};
        clash.rows = {0, 1, 0, 1, 0, 1};
        clash.starts = {0, 2, 4, 6};
        clash.rhs = {0, 1};
        EXPECT_EQ(runSolverK(k, clash).calls, 0) << "k=" << k;
    }
}

TEST(ModkSystem, ZeroRightHandSideGivesOnlyEmptyLists) {
    std::mt19937 rng(3);
    for (int k : kModuli) {
        const SparseSystem s = randomSystem(rng, 8, 12, 0.3);
        const Outcome out = runSolverK(k, s);
        ASSERT_GE(out.calls, 1);
        for (const auto& list : out.lists) EXPECT_TRUE(list.empty()) << "k=" << k;
    }
}

TEST(ModkSystem, ResiduesAndInverses) {
    struct Case {
        int k;
        int64_t value;
        uint32_t expectedMultiplier;  // 0: no entry, hence no solution for rhs 1
    };
    // A single entry a in row 0 with right-hand side 1: the solution is a^-1.
    const Case cases[] = {
        {2, -3, 1}, {2, 4, 0}, {2, 7, 1}, {3, -1, 2}, {3, 6, 0}, {3, 5, 2},
        {5, 2, 3},  {5, -2, 2}, {5, 10, 0}, {7, 3, 5}, {7, -1, 6}, {7, 14, 0},
    };
    for (const Case& c : cases) {
        SparseSystem s;
        s.numRows = 1;
        s.numCols = 1;
        s.values = {c.value};
        s.rows = {0};
        s.starts = {0, 1};
        s.rhs = {1};
        const Outcome out = runSolverK(c.k, s);
        if (c.expectedMultiplier == 0) {
            EXPECT_EQ(out.calls, 0) << "k=" << c.k << " value " << c.value;
            continue;
        }
        ASSERT_EQ(out.calls, 1) << "k=" << c.k << " value " << c.value;
        ASSERT_EQ(out.lists[0].size(), 1u);
        EXPECT_EQ(out.lists[0][0].column, 0);
        EXPECT_EQ(out.lists[0][0].value, c.expectedMultiplier) << "k=" << c.k << " value " << c.value;
    }
}

TEST(ModkSystem, OneCallPerSwapCandidatePlusOne) {
    // One row x0 + x1 + x2 == 1 (mod 3): one pivot and two non-basic columns
    // in the pivot row, so three reports, each a single multiplier 1 on a
    // different column.
    SparseSystem s;
    s.numRows = 1;
    s.numCols = 3;
    s.values = {1, 1, 1};
    s.rows = {0, 0, 0};
    s.starts = {0, 1, 2, 3};
    s.rhs = {1};
    const Outcome out = runSolver<3>(s);
    ASSERT_EQ(out.calls, 3);
    EXPECT_EQ(out.badLists, 0);
    std::set<int> columns;
    for (const auto& list : out.lists) {
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].value, 1u);
        columns.insert(list[0].column);
    }
    EXPECT_EQ(columns.size(), 3u);
    // A column that vanishes modulo k never appears.
    SparseSystem v = s;
    v.values = {1, 3, 1};
    const Outcome outV = runSolver<3>(v);
    EXPECT_EQ(outV.calls, 2);
    for (const auto& list : outV.lists)
        for (const auto& m : list) EXPECT_NE(m.column, 1);
}

TEST(ModkSystem, RebuildReplacesContentAndLargeSystemsStayConsistent) {
    // One object reused: larger sparse systems with fill-in, then a small one.
    std::mt19937 rng(99);
    HgModkSystem sys;
    for (int round = 0; round < 3; ++round) {
        SparseSystem s = randomSystem(rng, 200, 150, 0.03);
        std::vector<int64_t> planted(s.numCols);
        std::uniform_int_distribution<int> uval(0, 4);
        for (auto& u : planted) u = uval(rng);
        s.rhs = product(s, planted, 5);
        sys.buildFromColumns<5>(s.values, s.rows, s.starts, s.numRows);
        for (int r = 0; r < s.numRows; ++r) sys.setRhs(r, static_cast<uint32_t>(s.rhs[r]));
        int calls = 0, bad = 0;
        sys.solve<5>([&](std::vector<HgModkSystem::Multiplier>& list) {
            ++calls;
            std::vector<int64_t> u(s.numCols, 0);
            for (const auto& m : list) u[m.column] = m.value;
            if (!solves(s, u, 5)) ++bad;
        });
        EXPECT_GE(calls, 1);
        EXPECT_EQ(bad, 0);
    }
    SparseSystem tiny;
    tiny.numRows = 1;
    tiny.numCols = 1;
    tiny.values = {2};
    tiny.rows = {0};
    tiny.starts = {0, 1};
    sys.buildFromColumns<5>(tiny.values, tiny.rows, tiny.starts, 1);
    sys.setRhs(0, 1);
    int calls = 0;
    sys.solve<5>([&](std::vector<HgModkSystem::Multiplier>& list) {
        ++calls;
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].value, 3u);
    });
    EXPECT_EQ(calls, 1);
}

}  // namespace
