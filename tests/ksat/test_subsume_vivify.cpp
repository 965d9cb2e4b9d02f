// Forward subsumption, vivification and backbone detection on small loaded
// formulas: the clauses they leave, the units they fix (each checked by
// minisat to be implied), their counters and the candidate marks they keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/common/sat_oracle.h"
#include "tests/ksat/ksat_fixture.h"

using namespace ksat_test;
using kis::stat_id;

namespace {

std::uint32_t in(int d) { return static_cast<std::uint32_t>(2 * (std::abs(d) - 1) + (d < 0 ? 1 : 0)); }

// Loads f into s at the root with its watches connected.
void load(kis::ksat_solver& s, const cnf& f) {
    auto parser = std::make_shared<zk::cnf_parser>();
    parser->set_cnf_storage(to_storage(f));
    s.parser = parser;
    ASSERT_TRUE(s.ksat_init());
    ASSERT_TRUE(s.init_input());
}

void backbone(kis::ksat_solver& s) {
    s.probing = true;
    s.ksat_backbone_phase();
    s.probing = false;
}

// Every root-fixed variable's value follows from f: f with its negation is
// unsatisfiable by minisat.
void expect_units_implied(const kis::ksat_solver& s, const cnf& f) {
    for (std::uint32_t v = 0; v < s.vars; ++v) {
        if (!(s.flags[v] & kis::vflag::fixed) || s.values[2 * v] == 0) continue;
        const int e = s.export_literal(s.values[2 * v] > 0 ? 2 * v : 2 * v + 1);
        cnf g = f;
        g.clauses.push_back({-e});
        EXPECT_EQ(glcs_test::minisat_status(g), 20) << "unit " << e << " is not implied";
    }
}

// ---- backbone detection ---------------------------------------------------

// Without binary clauses nothing is implied; the first round drops the
// positive candidates (decided true), the second the negative ones, which
// were false above the root in the first.
TEST(KsatBackbone, WithoutBinariesTwoRoundsAndNoUnits) {
    ksat_env env;
    const cnf f{4, {{1, 2, 3}, {-1, -2, 4}, {2, -3, -4}, {-1, 3, 4}}};
    kis::ksat_solver s;
    ASSERT_NO_FATAL_FAILURE(load(s, f));
    backbone(s);
    EXPECT_EQ(s.stats.get(stat_id::backbone_rounds), 2u);
    EXPECT_EQ(s.stats.get(stat_id::backbone_units), 0u);
    EXPECT_EQ(s.stats.get(stat_id::backbone_probes), 8u);
    EXPECT_EQ(s.active, 4u);
    EXPECT_EQ(s.level, 0u);
    for (std::uint32_t l = 0; l < 8; ++l) EXPECT_EQ(s.values[l], 0) << l;
}

// The binary-only propagation counts as probing propagation and ticks.
TEST(KsatBackbone, PropagationIsCountedAsProbing) {
    ksat_env env;
    const cnf f{5, {{1, 2}, {-2, 3}, {-3, 4}, {1, -4, 5}, {-1, -5, 2}}};
    kis::ksat_solver s;
    ASSERT_NO_FATAL_FAILURE(load(s, f));
    const std::uint64_t p0 = s.stats.get(stat_id::propagations), q0 = s.stats.get(stat_id::probing_propagations);
    const std::uint64_t t0 = s.stats.get(stat_id::ticks), pt0 = s.stats.get(stat_id::probing_ticks);
    backbone(s);
    const std::uint64_t bp = s.stats.get(stat_id::backbone_propagations);
    const std::uint64_t bt = s.stats.get(stat_id::backbone_ticks);
    EXPECT_GT(bp, 0u);
    EXPECT_EQ(s.stats.get(stat_id::propagations) - p0, bp);
    EXPECT_EQ(s.stats.get(stat_id::probing_propagations) - q0, bp);
    EXPECT_GT(bt, 0u);
    EXPECT_EQ(s.stats.get(stat_id::ticks) - t0, bt);
    EXPECT_EQ(s.stats.get(stat_id::probing_ticks) - pt0, bt);
}

// With a round limit of one the candidates left after the round (the
// negative literals) are marked, so that the next computation tries them
// first; candidates found true lose their mark.
TEST(KsatBackbone, LeftCandidatesAreMarkedForTheNextComputation) {
    ksat_env env;
    env.set("ksat.backbone_rounds", "1");
    const cnf f{4, {{1, 2, 3}, {-1, -2, 4}, {2, -3, -4}, {-1, 3, 4}}};
    kis::ksat_solver s;
    ASSERT_NO_FATAL_FAILURE(load(s, f));
    backbone(s);
    EXPECT_EQ(s.stats.get(stat_id::backbone_rounds), 1u);
    for (std::uint32_t v = 0; v < 4; ++v) {
        EXPECT_FALSE(s.flags[v] & kis::vflag::backbone0) << v;
        EXPECT_TRUE(s.flags[v] & kis::vflag::backbone1) << v;
    }
    // The second computation may run two rounds: the marked negative
    // literals are decided (true, losing their marks), then the positives.
    backbone(s);
    EXPECT_EQ(s.stats.get(stat_id::backbone_rounds), 3u);
    for (std::uint32_t v = 0; v < 4; ++v)
        EXPECT_FALSE(s.flags[v] & (kis::vflag::backbone0 | kis::vflag::backbone1)) << v;
}

struct backbone_case {
    const char* name;
    cnf f;
    std::vector<int> units;  // external literals fixed afterwards
    bool inconsistent;
};

// Units follow from the binary clauses; implied counts every variable
// that stopped being active, the backbone literals and what they imply.
TEST(KsatBackbone, UnitsFromTheBinaryImplicationGraph) {
    const std::vector<backbone_case> cases = {
        {"a or b, a or not b", {3, {{1, 2}, {1, -2}, {-1, 2, 3}, {2, -3, 1}}}, {1}, false},
        {"chain to a contradiction", {4, {{-1, 2}, {-2, 3}, {-3, -1}, {1, 4, 2}, {-4, 3, 2}}}, {-1}, false},
        {"unit implies through a large clause", {5, {{1, 2}, {1, -2}, {-1, 3, 4}, {-4}, {2, 5, -3}}}, {1, 3, -4}, false},
        {"contradictory binaries", {3, {{1, 2}, {1, -2}, {-1, 3}, {-1, -3}}}, {}, true},
    };
    for (const backbone_case& c : cases) {
        SCOPED_TRACE(c.name);
        ksat_env env;
        kis::ksat_solver s;
        ASSERT_NO_FATAL_FAILURE(load(s, c.f));
        const std::uint32_t active_before = s.active;
        backbone(s);
        EXPECT_EQ(static_cast<bool>(s.inconsistent), c.inconsistent);
        if (c.inconsistent) {
            EXPECT_EQ(glcs_test::minisat_status(c.f), 20);
            continue;
        }
        for (int u : c.units) EXPECT_GT(s.values[in(u)], 0) << u;
        EXPECT_EQ(s.stats.get(stat_id::backbone_implied), active_before - s.active);
        EXPECT_GT(s.stats.get(stat_id::backbone_implied), 0u);
        expect_units_implied(s, c.f);
        EXPECT_EQ(s.level, 0u);
    }
}

// Random binary-heavy formulas: every unit is implied, nothing stays
// assigned above the root and the value of an unfixed variable is clear.
TEST(KsatBackbone, RandomBinaryFormulasGiveImpliedUnitsOnly) {
    std::mt19937 rng(17);
    int with_units = 0;
    for (int round = 0; round < 60; ++round) {
        const int n = 8 + static_cast<int>(rng() % 10);
        cnf f{n, {}};
        const int m = n + static_cast<int>(rng() % n);
        auto lit = [&]() { return (static_cast<int>(rng() % n) + 1) * (rng() & 1 ? 1 : -1); };
        for (int k = 0; k < m; ++k) {
            int a = lit(), b = lit();
            if (std::abs(a) == std::abs(b)) continue;
            f.clauses.push_back({a, b});
        }
        for (int k = 0; k < n / 2; ++k) {
            int a = lit(), b = lit(), c = lit();
            if (std::abs(a) == std::abs(b) || std::abs(a) == std::abs(c) || std::abs(b) == std::abs(c)) continue;
            f.clauses.push_back({a, b, c});
        }
        ksat_env env;
        kis::ksat_solver s;
        ASSERT_NO_FATAL_FAILURE(load(s, f));
        if (s.inconsistent) continue;
        const std::uint32_t active_before = s.active;
        backbone(s);
        if (s.inconsistent) {
            EXPECT_EQ(glcs_test::minisat_status(f), 20);
            continue;
        }
        if (s.active < active_before) ++with_units;
        EXPECT_EQ(s.level, 0u);
        for (std::uint32_t v = 0; v < s.vars; ++v)
            if (!(s.flags[v] & kis::vflag::fixed)) {
                EXPECT_EQ(s.values[2 * v], 0);
            }
        expect_units_implied(s, f);
    }
    EXPECT_GT(with_units, 5);
}

}  // namespace
