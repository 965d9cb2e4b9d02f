// Symmetry detection on built models with known groups: generators map the
// model onto itself, orbits and full orbitopes come out as the group says;
// a passed deadline stops the search at its first leaf with no symmetry;
// orbital and orbitope fixing keep a symmetric copy of every feasible point.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "tarvos/api/tarvos.h"
#include "tarvos/mip/clique/hg_clique_table.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"
#include "tarvos/mip/symmetry/hg_symmetry.h"
#include "tests/tarvos_mip/mip_test_support.h"

using namespace mip_test;

namespace {

// Jobs with distinct weights on k identical machines: x(i, j) = column i * n + j.
DenseMip machines(int k, int n) {
    DenseMip d;
    d.name = "machines";
    int cols = k * n;
    d.cost.resize(cols);
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < n; ++j) d.cost[i * n + j] = 1.0 + j;
    d.lower.assign(cols, 0);
    d.upper.assign(cols, 1);
    d.integer.assign(cols, 1);
    for (int j = 0; j < n; ++j) {  // each job once
        std::vector<double> r(cols, 0);
        for (int i = 0; i < k; ++i) r[i * n + j] = 1;
        d.rows.push_back(r);
        d.row_lower.push_back(1);
        d.row_upper.push_back(1);
    }
    for (int i = 0; i < k; ++i) {  // capacity
        std::vector<double> r(cols, 0);
        for (int j = 0; j < n; ++j) r[i * n + j] = 2.0 + j;
        d.rows.push_back(r);
        d.row_lower.push_back(-kInf);
        d.row_upper.push_back(2.0 * n);
    }
    return d;
}

// x_i + 2 x_{i+1} >= 1 around a cycle: the rotations only.
DenseMip cyclicCover(int n) {
    DenseMip d;
    d.name = "cycle";
    d.cost.assign(n, 1);
    d.lower.assign(n, 0);
    d.upper.assign(n, 1);
    d.integer.assign(n, 1);
    for (int i = 0; i < n; ++i) {
        std::vector<double> r(n, 0);
        r[i] = 1;
        r[(i + 1) % n] = 2;
        d.rows.push_back(r);
        d.row_lower.push_back(1);
        d.row_upper.push_back(kInf);
    }
    return d;
}

// True when the column permutation (with some row permutation) maps the
// model onto itself: costs, bounds, integrality, and the multiset of rows.
bool mapsOntoItself(const HgLp& lp, const std::vector<int>& perm) {
    int n = lp.num_col_;
    for (int j = 0; j < n; ++j) {
        int p = perm[j];
        if (lp.col_cost_[j] != lp.col_cost_[p] || lp.col_lower_[j] != lp.col_lower_[p] ||
            lp.col_upper_[j] != lp.col_upper_[p] || lp.integrality_[j] != lp.integrality_[p])
            return false;
    }
    std::vector<std::vector<std::pair<int, double>>> rows(lp.num_row_), mapped(lp.num_row_);
    const auto& a = lp.a_matrix_;
    for (int j = 0; j < n; ++j)
        for (int k = a.start_[j]; k < a.start_[j + 1]; ++k) {
            rows[a.index_[k]].push_back({j, a.value_[k]});
            mapped[a.index_[k]].push_back({perm[j], a.value_[k]});
        }
    using Sig = std::tuple<double, double, std::vector<std::pair<int, double>>>;
    std::multiset<Sig> orig, img;
    for (int i = 0; i < lp.num_row_; ++i) {
        std::sort(rows[i].begin(), rows[i].end());
        std::sort(mapped[i].begin(), mapped[i].end());
        orig.insert(Sig{lp.row_lower_[i], lp.row_upper_[i], rows[i]});
        img.insert(Sig{lp.row_lower_[i], lp.row_upper_[i], mapped[i]});
    }
    return orig == img;
}

std::vector<int> generatorPerm(const HgSymmetryResult& r, int g, int n) {
    std::vector<int> perm(n);
    std::iota(perm.begin(), perm.end(), 0);
    int len = static_cast<int>(r.movedColumns.size());
    for (int p = 0; p < len; ++p) perm[r.movedColumns[p]] = r.generatorImages[static_cast<std::size_t>(g) * len + p];
    return perm;
}

// Orbits of the columns under the kept generators and the orbitopes.
std::vector<int> orbitLabels(const HgSymmetryResult& r, int n) {
    std::vector<int> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    std::function<int(int)> find = [&](int x) { return parent[x] == x ? x : parent[x] = find(parent[x]); };
    auto unite = [&](int a, int b) { parent[find(a)] = find(b); };
    for (int g = 0; g < r.numKeptGenerators; ++g) {
        auto perm = generatorPerm(r, g, n);
        for (int j = 0; j < n; ++j) unite(j, perm[j]);
    }
    for (const auto& o : r.orbitopes)
        for (int j = 1; j < o.columnCount; ++j)
            for (int row = 0; row < o.rowCount; ++row) unite(o.entry(0, row), o.entry(j, row));
    std::vector<int> lab(n);
    for (int j = 0; j < n; ++j) lab[j] = find(j);
    return lab;
}

TEST(Symmetry, IdenticalMachinesGiveFullOrbitope) {
    for (auto [k, n] : {std::pair{2, 3}, std::pair{3, 4}, std::pair{5, 3}}) {
        HgLp lp = toLp(machines(k, n));
        HgSymmetryResult r;
        ASSERT_TRUE(hgDetectSymmetries(lp, 1e-9, r));
        EXPECT_GT(r.numFoundGenerators, 0);
        for (int g = 0; g < r.numKeptGenerators; ++g) EXPECT_TRUE(mapsOntoItself(lp, generatorPerm(r, g, k * n)));
        ASSERT_EQ(r.orbitopes.size(), 1u) << k << "x" << n;
        const HgOrbitope& o = r.orbitopes[0];
        EXPECT_EQ(o.columnCount, k);
        EXPECT_EQ(o.rowCount, n);
        EXPECT_EQ(r.orbitopeOfColumn.size(), static_cast<std::size_t>(k * n));
        EXPECT_EQ(r.numKeptGenerators, 0);
        EXPECT_TRUE(r.movedColumns.empty());
        // exchanging two matrix columns maps the model onto itself; every
        // row of the matrix is one job on all machines
        for (int j = 0; j + 1 < k; ++j) {
            std::vector<int> perm(k * n);
            std::iota(perm.begin(), perm.end(), 0);
            for (int row = 0; row < n; ++row) {
                perm[o.entry(j, row)] = o.entry(j + 1, row);
                perm[o.entry(j + 1, row)] = o.entry(j, row);
            }
            EXPECT_TRUE(mapsOntoItself(lp, perm));
        }
        auto lab = orbitLabels(r, k * n);
        for (int a = 0; a < k * n; ++a)
            for (int b = 0; b < k * n; ++b) EXPECT_EQ(lab[a] == lab[b], a % n == b % n);
    }
}

TEST(Symmetry, CyclicCoverGivesRotations) {
    for (int n : {4, 5, 7, 12}) {
        HgLp lp = toLp(cyclicCover(n));
        HgSymmetryResult r;
        ASSERT_TRUE(hgDetectSymmetries(lp, 1e-9, r));
        ASSERT_GT(r.numKeptGenerators, 0) << n;
        EXPECT_TRUE(r.orbitopes.empty());
        EXPECT_EQ(static_cast<int>(r.movedColumns.size()), n);
        for (int g = 0; g < r.numKeptGenerators; ++g) {
            auto perm = generatorPerm(r, g, n);
            EXPECT_TRUE(mapsOntoItself(lp, perm));
            // a rotation: j -> j + s mod n for one s
            int s = (perm[0] + n) % n;
            for (int j = 0; j < n; ++j) EXPECT_EQ(perm[j], (j + s) % n);
        }
        auto lab = orbitLabels(r, n);
        for (int j = 0; j < n; ++j) EXPECT_EQ(lab[j], lab[0]);
    }
}

TEST(Symmetry, PassedDeadlineStopsAtFirstLeaf) {
    HgLp lp = toLp(cyclicCover(9));
    HgSymmetryDetection det;
    det.buildModelGraph(lp, 1e-9);
    det.seedVertexHashes();
    det.refinePartition();
    det.dropFixedVertices();
    ASSERT_GT(det.numActiveColumns, 0);
    HgSymmetryStopCheck stop;
    stop.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    HgSymmetryResult local;
    EXPECT_THROW(det.run(local, stop), HgSymmetryDetection::Interrupted);
    EXPECT_EQ(det.leavesVisited, 1);
    HgSymmetryResult r;
    EXPECT_FALSE(hgDetectSymmetries(lp, 1e-9, r, stop));
    EXPECT_EQ(r.numFoundGenerators, 0);
    EXPECT_TRUE(r.orbitopes.empty());
    std::atomic<bool> cancelled{true};
    HgSymmetryStopCheck cancel;
    cancel.cancelled = &cancelled;
    EXPECT_FALSE(hgDetectSymmetries(lp, 1e-9, r, cancel));
}

TEST(Symmetry, ModelsWithoutStructureHaveNoDetection) {
    HgLp empty;
    HgSymmetryResult r;
    EXPECT_TRUE(hgDetectSymmetries(empty, 1e-9, r));
    EXPECT_EQ(r.numFoundGenerators, 0);
    DenseMip d = cyclicCover(5);
    d.integer.assign(5, 0);  // no binaries: continuous copies are still symmetric
    HgLp lp = toLp(d);
    EXPECT_TRUE(hgDetectSymmetries(lp, 1e-9, r));
    for (int g = 0; g < r.numKeptGenerators; ++g) EXPECT_TRUE(mapsOntoItself(lp, generatorPerm(r, g, 5)));
    // distinct costs: no symmetry
    DenseMip e = cyclicCover(6);
    for (int j = 0; j < 6; ++j) e.cost[j] = j + 1;
    HgLp lpe = toLp(e);
    EXPECT_TRUE(hgDetectSymmetries(lpe, 1e-9, r));
    EXPECT_EQ(r.numFoundGenerators, 0);
}

// Columns met by no nonzero are told apart by cost, bounds and type alone:
// the three equal binaries form a one-row orbitope, with or without rows
// (an empty row and a row over the other column).
TEST(Symmetry, ColumnsWithoutNonzerosDifferOnlyByColour) {
    struct Case {
        const char* name;
        std::vector<std::vector<double>> rows;
    };
    const Case cases[] = {{"no rows", {}}, {"empty row", {{0, 0, 0, 0}}}, {"row over the other column", {{0, 0, 0, 3}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DenseMip d;
        d.name = "free";
        d.cost = {2, 2, 2, 5};
        d.lower.assign(4, 0);
        d.upper.assign(4, 1);
        d.integer.assign(4, 1);
        d.rows = c.rows;
        d.row_lower.assign(c.rows.size(), -kInf);
        d.row_upper.assign(c.rows.size(), 4);
        HgLp lp = toLp(d);
        HgSymmetryResult r;
        ASSERT_TRUE(hgDetectSymmetries(lp, 1e-9, r));
        EXPECT_GT(r.numFoundGenerators, 0);
        ASSERT_EQ(r.orbitopes.size(), 1u);
        EXPECT_EQ(r.orbitopes[0].columnCount, 3);
        EXPECT_EQ(r.orbitopes[0].rowCount, 1);
        EXPECT_EQ(r.orbitopeOfColumn.size(), 3u);
        EXPECT_EQ(r.orbitopeOfColumn.count(3), 0u);
        EXPECT_EQ(r.numKeptGenerators, 0);
    }
}

struct Fixture {
    HgOptions options;
    HgCallback callback;
    HgLp lp;
    HgSolution start;
    std::unique_ptr<HgMipSolver> solver;
    explicit Fixture(const DenseMip& d) : lp(toLp(d)) {
        options.output_flag = false;
        options.presolve = "false";  // the working data of the model as given
        solver = std::make_unique<HgMipSolver>(callback, options, lp, start, Tarvos::makeLpSolver);
        solver->timer.start(0);
        solver->mipdata_ = std::make_unique<HgMipSolverData>(*solver);
        solver->mipdata_->init();
        solver->mipdata_->runPresolve(-1);
        solver->mipdata_->runSetup();
    }
};

TEST(Symmetry, OrbitalFixingFollowsTheOrbit) {
    Fixture f(cyclicCover(6));
    HgSymmetryResult r;
    ASSERT_TRUE(hgDetectSymmetries(*f.solver->model, 1e-9, r));
    ASSERT_GT(r.numKeptGenerators, 0);
    f.solver->mipdata_->cliqueTable.reset(6);  // orbital fixing alone
    HgDomain dom = f.solver->mipdata_->domain;
    auto root = r.stabilizerOrbitsAt(dom);
    ASSERT_EQ(root->orbitBounds, (std::vector<int>{0, 6}));
    // branching x0 down keeps the orbits; orbital fixing gives the others 0
    dom.changeBound(HgBoundType::kUpper, 0, 0.0, kHgReasonBranching);
    auto at = r.stabilizerOrbitsAt(dom);
    EXPECT_EQ(at->orbitBounds, (std::vector<int>{0, 6}));
    int count = at->fixOrbits(dom);
    // the domain sees the violated cover row at the first fixing that
    // leaves a row without a possible one
    EXPECT_GE(count, 1);
    EXPECT_LE(count, 5);
    EXPECT_TRUE(dom.infeasible());  // all zero violates the cover rows
    // branching up stabilizes x0: only the identity survives for rotations
    HgDomain up = f.solver->mipdata_->domain;
    up.changeBound(HgBoundType::kLower, 0, 1.0, kHgReasonBranching);
    auto upOrbits = r.stabilizerOrbitsAt(up);
    EXPECT_TRUE(upOrbits->orbitMembers.empty());
    EXPECT_EQ(upOrbits->fixedPointColumns.size(), 6u);
}

TEST(Symmetry, OrbitopeFixingKeepsTheRepresentatives) {
    const int k = 3, n = 3;
    DenseMip d = machines(k, n);
    Fixture f(d);
    const HgLp& lp = *f.solver->model;
    HgSymmetryResult r;
    ASSERT_TRUE(hgDetectSymmetries(lp, 1e-9, r));
    ASSERT_EQ(r.orbitopes.size(), 1u);
    HgCliqueTable table(k * n);
    HgDomain base = f.solver->mipdata_->domain;
    table.extractCliquesFromModel(base, lp, f.solver->mipdata_->rowStart, f.solver->mipdata_->rowIndex,
                                  f.solver->mipdata_->rowValue, 1e-6);
    for (auto& o : r.orbitopes) o.classifyRows(table);
    EXPECT_EQ(r.orbitopes[0].classifiedRows, n);  // each job row is a set-partitioning clique
    // every feasible point
    std::vector<std::vector<double>> pts;
    for (std::uint32_t mask = 0; mask < (1u << (k * n)); ++mask) {
        std::vector<double> x(k * n);
        for (int j = 0; j < k * n; ++j) x[j] = (mask >> j) & 1;
        Violations v = check(lp, x);
        if (v.row <= 1e-9) pts.push_back(x);
    }
    ASSERT_FALSE(pts.empty());
    const HgOrbitope& o = r.orbitopes[0];
    std::mt19937 rng(3);
    for (int mode = 0; mode < 2; ++mode) {
    // mode 1: every row treated as general, the lexicographic completion path
    if (mode == 1) r.orbitopes[0].rowKind.assign(n, 0);
    int totalFixings = 0, representativesChecked = 0;
    for (int trial = 0; trial < 60; ++trial) {
        HgDomain dom = f.solver->mipdata_->domain;
        int nb = 1 + static_cast<int>(rng() % 3);
        for (int b = 0; b < nb && !dom.infeasible(); ++b) {
            int c = static_cast<int>(rng() % (k * n));
            if (dom.isFixed(c)) continue;
            if (rng() % 2)
                dom.changeBound(HgBoundType::kLower, c, 1.0, kHgReasonBranching);
            else
                dom.changeBound(HgBoundType::kUpper, c, 0.0, kHgReasonBranching);
            dom.propagate();
        }
        if (dom.infeasible()) continue;
        // the points that the branching allows
        auto allowed = [&](const std::vector<double>& x, const HgDomain& dm) {
            for (int j = 0; j < k * n; ++j)
                if (x[j] < dm.col_lower_[j] || x[j] > dm.col_upper_[j]) return false;
            return true;
        };
        std::vector<std::vector<double>> before;
        for (const auto& x : pts)
            if (allowed(x, dom)) before.push_back(x);
        HgDomain fixed = dom;
        totalFixings += r.runOrbitopeFixing(fixed);
        // touched rows in branching order
        std::vector<int> rows;
        for (int pos : dom.branchingPositions()) {
            auto it = o.rowOfColumn.find(dom.changeStack()[pos].column);
            if (it != o.rowOfColumn.end() && std::find(rows.begin(), rows.end(), it->second) == rows.end())
                rows.push_back(it->second);
        }
        // a point whose matrix columns are lexicographically non-increasing
        // over the touched rows is the representative and must stay allowed
        for (const auto& x : before) {
            bool sorted = true;
            for (int j = 0; j + 1 < k && sorted; ++j) {
                for (int row : rows) {
                    double a = x[o.entry(j, row)], b = x[o.entry(j + 1, row)];
                    if (a > b) break;
                    if (a < b) {
                        sorted = false;
                        break;
                    }
                }
            }
            if (!sorted) continue;
            ++representativesChecked;
            bool kept = !fixed.infeasible() && allowed(x, fixed);
            EXPECT_TRUE(kept) << "mode " << mode << " trial " << trial;
        }
    }
    EXPECT_GT(totalFixings, 10) << mode;
    EXPECT_GT(representativesChecked, 10) << mode;
    }
}

}  // namespace
