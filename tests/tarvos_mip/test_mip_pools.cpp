// The conflict pool against a plain model of it: storage, slot and range
// reuse, ageing with the soft limit, and the entries of conflict and
// reconvergence cuts on integer and continuous columns; conflicts learned
// from infeasible domains checked against every feasible point.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>

#include "tarvos/api/tarvos.h"
#include "tarvos/mip/domain/hg_conflict_analysis.h"
#include "tarvos/mip/domain/hg_conflict_pool.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"
#include "tests/tarvos_mip/mip_test_support.h"

using namespace mip_test;

namespace {

// Columns 0-3 integer in [0, 5], columns 4-5 continuous in [0, 5].
struct DomainFixture {
    HgOptions options;
    HgCallback callback;
    HgLp lp;
    HgSolution start;
    std::unique_ptr<HgMipSolver> solver;
    DomainFixture() {
        const DenseMip d{"pool", 1, {1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0}, {5, 5, 5, 5, 5, 5},
                         {{1, 1, 1, 1, 1, 1}}, {-kInf}, {20}, {1, 1, 1, 1, 0, 0}};
        lp = toLp(d);
        options.output_flag = false;
        options.presolve = "false";  // the working data of the model as given
        solver = std::make_unique<HgMipSolver>(callback, options, lp, start, Tarvos::makeLpSolver);
        solver->mipdata_ = std::make_unique<HgMipSolverData>(*solver);
        solver->mipdata_->init();
        solver->mipdata_->runPresolve(-1);
        solver->mipdata_->runSetup();
    }
    const HgDomain& domain() const { return solver->mipdata_->domain; }
    double feastol() const { return solver->feastol(); }
};

std::vector<HgDomain::PositionedChange> changes(const std::vector<HgBoundChange>& list) {
    std::vector<HgDomain::PositionedChange> r;
    for (std::size_t k = 0; k < list.size(); ++k) r.push_back({static_cast<int>(k), list[k]});
    return r;
}

std::vector<HgBoundChange> stored(const HgConflictPool& pool, int slot) {
    const auto rg = pool.range(slot);
    return std::vector<HgBoundChange>(pool.entries().begin() + rg.first, pool.entries().begin() + rg.second);
}

bool same(const HgBoundChange& a, const HgBoundChange& b) {
    return a.column == b.column && a.boundtype == b.boundtype && a.boundval == b.boundval;
}

}  // namespace

TEST(MipConflictPool, EntriesOfConflictAndReconvergenceCuts) {
    DomainFixture f;
    const double tol = f.feastol();
    HgConflictPool pool(150, 10000);
    pool.addConflictCut(f.domain(), changes({{2, 0, HgBoundType::kLower}, {3, 1, HgBoundType::kUpper},
                                              {1.5, 4, HgBoundType::kLower}, {2.5, 5, HgBoundType::kUpper}}));
    std::vector<HgBoundChange> e = stored(pool, 0);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_TRUE(same(e[0], {2, 0, HgBoundType::kLower}));
    EXPECT_TRUE(same(e[1], {3, 1, HgBoundType::kUpper}));
    EXPECT_TRUE(same(e[2], {1.5 + tol, 4, HgBoundType::kLower}));
    EXPECT_TRUE(same(e[3], {2.5 - tol, 5, HgBoundType::kUpper}));

    // Implied x1 <= 3 on an integer column: x1 >= 4 first; on a continuous
    // column x4 >= 3 + feastol; an implied lower bound x2 >= 2 gives x2 <= 1.
    pool.addReconvergenceCut(f.domain(), changes({{1, 0, HgBoundType::kLower}}), {3, 1, HgBoundType::kUpper});
    pool.addReconvergenceCut(f.domain(), changes({{1, 5, HgBoundType::kLower}}), {3, 4, HgBoundType::kUpper});
    pool.addReconvergenceCut(f.domain(), {}, {2, 2, HgBoundType::kLower});
    e = stored(pool, 1);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_TRUE(same(e[0], {4, 1, HgBoundType::kLower}));
    EXPECT_TRUE(same(e[1], {1, 0, HgBoundType::kLower}));
    e = stored(pool, 2);
    EXPECT_TRUE(same(e[0], {3 + tol, 4, HgBoundType::kLower}));
    EXPECT_TRUE(same(e[1], {1 + tol, 5, HgBoundType::kLower}));
    e = stored(pool, 3);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_TRUE(same(e[0], {1, 2, HgBoundType::kUpper}));
    EXPECT_EQ(pool.numConflicts(), 4);
}

// Past 4.5e9 a bound plus the feasibility tolerance rounds back to the bound:
// the negation of an implied bound still lies strictly beyond it, one integer
// past it on an integer column (x <= 999999999996 negated as x >= 999999999996
// cut off the points that the implication keeps), the next double past it on
// a continuous one.
TEST(MipConflictPool, ReconvergenceCutNegatesFarImpliedBoundsStrictly) {
    DomainFixture f;
    HgConflictPool pool(150, 10000);
    struct Case {
        HgBoundChange implied;
        HgBoundChange negated;
    };
    const double far = 999999999996.0, huge = 4503599627370496.0;  // 2^52: doubles 1 apart
    const Case cases[] = {
        {{far, 1, HgBoundType::kUpper}, {far + 1, 1, HgBoundType::kLower}},
        {{-far, 1, HgBoundType::kLower}, {-far - 1, 1, HgBoundType::kUpper}},
        {{far, 2, HgBoundType::kLower}, {far - 1, 2, HgBoundType::kUpper}},
        {{huge, 1, HgBoundType::kUpper}, {huge + 1, 1, HgBoundType::kLower}},
        {{far, 4, HgBoundType::kUpper}, {std::nextafter(far, kInf), 4, HgBoundType::kLower}},
        {{far, 5, HgBoundType::kLower}, {std::nextafter(far, -kInf), 5, HgBoundType::kUpper}},
    };
    int slot = 0;
    for (const Case& c : cases) {
        pool.addReconvergenceCut(f.domain(), {}, c.implied);
        const std::vector<HgBoundChange> e = stored(pool, slot++);
        ASSERT_EQ(e.size(), 1u);
        EXPECT_TRUE(same(e[0], c.negated)) << c.implied.boundval << " -> " << e[0].boundval;
    }
}

TEST(MipConflictPool, DeletedSlotsAndRangesAreReused) {
    DomainFixture f;
    HgConflictPool pool(150, 10000);
    std::vector<HgBoundChange> five;
    for (int k = 0; k < 5; ++k) five.push_back({1, k % 4, HgBoundType::kLower});
    pool.addConflictCut(f.domain(), changes(five));
    pool.addConflictCut(f.domain(), changes({{1, 0, HgBoundType::kUpper}}));
    pool.removeConflict(0);
    EXPECT_EQ(pool.numConflicts(), 1);
    EXPECT_EQ(pool.range(0).first, -1);
    EXPECT_EQ(pool.age(0), -1);
    pool.addConflictCut(f.domain(), changes({five[0], five[1], five[2]}));
    EXPECT_EQ(pool.numSlots(), 2);
    EXPECT_EQ(pool.range(0), std::make_pair(0, 3));
    ASSERT_EQ(pool.freeRanges().size(), 1u);
    EXPECT_EQ(*pool.freeRanges().begin(), std::make_pair(2, 3));
    EXPECT_EQ(pool.entries().size(), 6u);
    pool.removeConflict(0);
    pool.removeConflict(0);  // already deleted: nothing
    pool.removeConflict(17);  // no such slot: nothing
    EXPECT_EQ(pool.numConflicts(), 1);
}

TEST(MipConflictPool, AgeingAndTheSoftLimit) {
    DomainFixture f;
    {
        HgConflictPool pool(150, 10000);
        pool.addConflictCut(f.domain(), changes({{1, 0, HgBoundType::kLower}}));
        for (int pass = 1; pass <= 150; ++pass) pool.ageConflicts();
        EXPECT_EQ(pool.numConflicts(), 1);
        EXPECT_EQ(pool.age(0), 150);
        pool.ageConflicts();
        EXPECT_EQ(pool.numConflicts(), 0);
    }
    {
        // Age limit 10, soft limit 2: A of age 9, B of age 1, then C. Three
        // conflicts above the soft limit drop the effective limit from 10
        // (class 10 empty) to 9, then, with A's class taken off, to 8; A
        // ages to 10 and goes, B and C stay.
        HgConflictPool pool(10, 2);
        pool.addConflictCut(f.domain(), changes({{1, 0, HgBoundType::kLower}}));
        for (int k = 0; k < 8; ++k) pool.ageConflicts();
        pool.addConflictCut(f.domain(), changes({{1, 1, HgBoundType::kLower}}));
        pool.ageConflicts();
        EXPECT_EQ(pool.age(0), 9);
        EXPECT_EQ(pool.age(1), 1);
        pool.addConflictCut(f.domain(), changes({{1, 2, HgBoundType::kLower}}));
        pool.ageConflicts();
        EXPECT_EQ(pool.numConflicts(), 2);
        EXPECT_EQ(pool.age(0), -1);
        EXPECT_EQ(pool.age(1), 2);
        EXPECT_EQ(pool.age(2), 1);
        // Never below 5: with soft limit 0 young conflicts survive.
        HgConflictPool strict(10, 0);
        for (int k = 0; k < 3; ++k) strict.addConflictCut(f.domain(), changes({{1, k, HgBoundType::kLower}}));
        for (int k = 0; k < 5; ++k) strict.ageConflicts();
        EXPECT_EQ(strict.numConflicts(), 3);
        strict.ageConflicts();
        EXPECT_EQ(strict.numConflicts(), 0);
    }
}

TEST(MipConflictPool, RandomOperationsMatchAPlainModel) {
    DomainFixture f;
    std::mt19937 gen(5);
    for (int trial = 0; trial < 20; ++trial) {
        const int age_limit = 3 + trial % 10, soft_limit = 4 + trial % 7;
        HgConflictPool pool(age_limit, soft_limit);
        std::map<int, std::pair<std::vector<HgBoundChange>, int>> plain;  // slot -> entries, age
        std::vector<int> free_slots;
        int slots = 0;
        for (int op = 0; op < 400; ++op) {
            const int what = std::uniform_int_distribution<int>(0, 9)(gen);
            if (what < 5) {
                std::vector<HgBoundChange> c;
                const int k = std::uniform_int_distribution<int>(1, 6)(gen);
                for (int j = 0; j < k; ++j)
                    c.push_back({double(std::uniform_int_distribution<int>(0, 5)(gen)),
                                 std::uniform_int_distribution<int>(0, 3)(gen),
                                 (gen() & 1) ? HgBoundType::kLower : HgBoundType::kUpper});
                pool.addConflictCut(f.domain(), changes(c));
                int slot;
                if (free_slots.empty()) slot = slots++;
                else {
                    slot = free_slots.back();
                    free_slots.pop_back();
                }
                plain[slot] = {c, 0};
            } else if (what < 7 && !plain.empty()) {
                auto it = plain.begin();
                std::advance(it, std::uniform_int_distribution<int>(0, int(plain.size()) - 1)(gen));
                pool.removeConflict(it->first);
                free_slots.push_back(it->first);
                plain.erase(it);
            } else {
                int limit = age_limit;
                std::vector<int> hist(age_limit + 1, 0);
                for (auto& [s, v] : plain) ++hist[v.second];
                int c = static_cast<int>(plain.size());
                while (c > soft_limit && limit > 5) c -= hist[limit--];
                pool.ageConflicts();
                for (auto it = plain.begin(); it != plain.end();) {
                    if (++it->second.second > limit) {
                        free_slots.push_back(it->first);
                        it = plain.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
            ASSERT_EQ(pool.numConflicts(), static_cast<int>(plain.size()));
            ASSERT_EQ(pool.numSlots(), slots);
            for (auto& [s, v] : plain) {
                ASSERT_EQ(pool.age(s), v.second);
                const std::vector<HgBoundChange> e = stored(pool, s);
                ASSERT_EQ(e.size(), v.first.size());
                for (std::size_t k = 0; k < e.size(); ++k) ASSERT_TRUE(same(e[k], v.first[k]));
            }
            int live_hist = 0;
            for (int h : pool.ageHistogram()) live_hist += h;
            ASSERT_EQ(live_hist, pool.numConflicts());
        }
        // The arena stays bounded by what was ever live at once plus reuse.
        EXPECT_LE(pool.entries().size(), 6u * 400u);
    }
}

// The arena ranges against a plain ordered set of (length, start): a new
// conflict takes the shortest free range that is long enough (lowest start
// among equal lengths) and gives the rest back, or else the arena's end.
// Lengths up to 150 put free ranges on both sides of 64 and 128.
TEST(MipConflictPool, ArenaRangesFollowTheShortestSufficientRange) {
    DomainFixture f;
    std::mt19937 gen(11);
    for (int trial = 0; trial < 10; ++trial) {
        HgConflictPool pool(150, 10000);
        std::set<std::pair<int, int>> free;  // (length, start)
        std::map<int, std::pair<int, int>> live;  // slot -> range
        int arena = 0;
        const int longest = trial < 5 ? 8 : 150;
        for (int op = 0; op < 300; ++op) {
            if (live.empty() || std::uniform_int_distribution<int>(0, 9)(gen) < 6) {
                const int k = std::uniform_int_distribution<int>(1, longest)(gen);
                std::vector<HgBoundChange> c;
                for (int j = 0; j < k; ++j) c.push_back({1.0, j % 4, HgBoundType::kLower});
                std::pair<int, int> expect;
                auto it = free.lower_bound({k, -1});
                if (it != free.end()) {
                    expect = {it->second, it->second + k};
                    if (it->first > k) free.emplace(it->first - k, it->second + k);
                    free.erase(it);
                } else {
                    expect = {arena, arena + k};
                    arena += k;
                }
                const int before = pool.numSlots();
                pool.addConflictCut(f.domain(), changes(c));
                int slot = -1;
                for (int s = 0; s < pool.numSlots(); ++s)
                    if (!live.count(s) && pool.range(s).first >= 0) slot = s;
                ASSERT_GE(slot, 0);
                ASSERT_LE(pool.numSlots(), before + 1);
                ASSERT_EQ(pool.range(slot), expect) << "trial " << trial << " op " << op << " k " << k;
                live[slot] = expect;
            } else {
                auto it = live.begin();
                std::advance(it, std::uniform_int_distribution<int>(0, int(live.size()) - 1)(gen));
                free.emplace(it->second.second - it->second.first, it->second.first);
                pool.removeConflict(it->first);
                live.erase(it);
            }
            ASSERT_EQ(pool.entries().size(), static_cast<std::size_t>(arena));
            const std::vector<std::pair<int, int>> got = pool.freeRanges();
            const std::vector<std::pair<int, int>> want(free.begin(), free.end());
            ASSERT_EQ(got, want);
        }
    }
}

namespace {

// Every integer point of a bounded pure-integer model that satisfies its rows.
std::vector<std::vector<double>> feasiblePoints(const DenseMip& d) {
    std::vector<std::vector<double>> out;
    forEachFeasiblePoint(d, [&](const std::vector<double>& x, double) { out.push_back(x); });
    return out;
}

bool violates(const std::vector<double>& x, const std::vector<HgBoundChange>& conflict) {
    for (const HgBoundChange& c : conflict)
        if (c.boundtype == HgBoundType::kLower ? x[c.column] < c.boundval : x[c.column] > c.boundval) return false;
    return true;  // every entry holds: the conflict excludes x
}

}  // namespace

TEST(MipConflictAnalysis, LearnedConflictsExcludeNoFeasiblePoint) {
    int learned = 0;
    std::mt19937 gen(11);
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        const DenseMip model = randomMip(seed, 7, 5);
        const std::vector<std::vector<double>> points = feasiblePoints(model);
        HgOptions options;
        options.output_flag = false;
        options.presolve = "false";  // the working data of the model as given
        HgCallback callback;
        HgLp lp = toLp(model);
        HgSolution start;
        HgMipSolver solver(callback, options, lp, start, Tarvos::makeLpSolver);
        solver.mipdata_ = std::make_unique<HgMipSolverData>(solver);
        HgMipSolverData& d = *solver.mipdata_;
        d.init();
        d.runPresolve(-1);
        d.runSetup();
        if (d.domain.infeasible()) {
            EXPECT_TRUE(points.empty());
            continue;
        }
        d.domain.propagate();
        // Random dives: branch on random columns at random values until the
        // local domain is infeasible or fixed, then analyse.
        for (int dive = 0; dive < 30; ++dive) {
            HgDomain local(d.domain);
            for (int step = 0; step < 20 && !local.infeasible(); ++step) {
                const int j = std::uniform_int_distribution<int>(0, lp.num_col_ - 1)(gen);
                if (local.isFixed(j)) continue;
                const double lo = local.col_lower_[j], up = local.col_upper_[j];
                const double v = std::uniform_int_distribution<int>(int(lo), int(up))(gen);
                if (gen() & 1) local.changeBound(HgBoundType::kLower, j, v, kHgReasonBranching);
                else local.changeBound(HgBoundType::kUpper, j, v, kHgReasonBranching);
                if (!local.infeasible()) local.propagate();
            }
            if (local.infeasible()) learned += analyzeConflict(local, d.conflictPool);
        }
        const HgConflictPool& pool = d.conflictPool;
        for (int s = 0; s < pool.numSlots(); ++s) {
            if (pool.range(s).first < 0) continue;
            const std::vector<HgBoundChange> c = stored(pool, s);
            EXPECT_FALSE(c.empty());
            for (const std::vector<double>& x : points) ASSERT_FALSE(violates(x, c)) << "slot " << s;
        }
    }
    EXPECT_GT(learned, 50);
}
