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

// The internal literal of a DIMACS literal, from the import table.
std::uint32_t in(const kis::ksat_solver& s, int d) {
    EXPECT_TRUE(s.internals.at(static_cast<std::size_t>(std::abs(d))) & 0x40000000u) << d << " not imported";
    const std::uint32_t pos = s.internals.at(static_cast<std::size_t>(std::abs(d))) & 0x3FFFFFFFu;
    return d < 0 ? pos ^ 1u : pos;
}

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
        for (int u : c.units) EXPECT_GT(s.values[in(s, u)], 0) << u;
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

// ---- vivification ---------------------------------------------------------

std::vector<std::uint32_t> internal(const kis::ksat_solver& s, const std::vector<int>& c) {
    std::vector<std::uint32_t> out;
    for (int d : c) out.push_back(in(s, d));
    return out;
}

// Adds a learned clause (glue 2, tier 1) and returns its reference.
std::uint32_t learn(kis::ksat_solver& s, const std::vector<int>& c, std::uint32_t glue = 2) {
    const std::vector<std::uint32_t> lits = internal(s, c);
    return s.new_clause(false, true, glue, static_cast<std::uint32_t>(lits.size()), lits.data());
}

void vivify(kis::ksat_solver& s) {
    s.probing = true;
    s.vivify_phase();
    s.probing = false;
}

std::vector<std::uint32_t> sorted_lits(const kis::clause* c) {
    std::vector<std::uint32_t> v(c->lits(), c->lits() + c->size);
    std::sort(v.begin(), v.end());
    return v;
}

std::vector<std::vector<std::uint32_t>> irredundant_clauses(kis::ksat_solver& s) {
    std::vector<std::vector<std::uint32_t>> out;
    for (kis::clause* c = s.arena_begin(); c < s.arena_end(); c = s.next_clause(c))
        if (!c->garbage() && !c->redundant()) out.push_back(sorted_lits(c));
    std::sort(out.begin(), out.end());
    return out;
}

// The search from the state vivification left agrees with minisat, and a
// model satisfies the input.
void expect_search_agrees(kis::ksat_solver& s, const cnf& f) {
    const int st = static_cast<int>(s.ksat_solve());
    EXPECT_EQ(st, glcs_test::minisat_status(f));
    if (st != 10) return;
    std::vector<bool> model(static_cast<std::size_t>(f.nvars) + 1, false);
    for (int v = 1; v <= f.nvars; ++v) model[static_cast<std::size_t>(v)] = s.ksat_value(v) == v;
    EXPECT_TRUE(zk_test::satisfies(f.clauses, model));
}

struct vivify_case {
    const char* name;
    cnf f;
    std::vector<int> learned;
    // expected counters
    std::uint64_t subsumed, strengthened, units, implied;
    // expected candidate afterwards: garbage, or its literals
    bool garbage;
    std::vector<int> kept;
    std::uint64_t redundant_after;  // clauses_redundant
};

// The outcomes of one candidate: deleted as subsumed when an existing clause
// is contained in it (no new clause), shortened in place to the decisions
// behind a conflict, a unit even when a clause subsumes it, deleted when a
// literal comes out true.
TEST(KsatVivify, CandidateOutcomes) {
    const std::vector<vivify_case> cases = {
        {"subsumed by an irredundant clause",
         {7, {{1, 2, 3}, {-3, 5}, {-3, -5}, {1, 6, 7}, {2, 6, -7}, {4, 5, 6}}}, {1, 2, 3, 4}, 1, 0, 0, 0, true, {}, 0},
        {"strengthened in place",
         {8, {{1, 2, 7}, {-7, 3, 5}, {-7, 3, -5}, {4, 6, 8}}}, {1, 2, 3, 4, 6}, 0, 1, 0, 0, false, {1, 2, 3}, 1},
        {"unit although subsumed",
         {7, {{1, 2}, {-2, 5}, {-2, -5}, {1, 6, 7}, {1, -6, 7}, {3, 6, -7}}}, {1, 2, 3}, 0, 1, 1, 0, true, {}, 0},
        {"implied", {4, {{1, 2, 3}, {-1, -2, 4}}}, {1, 2, 3, 4}, 0, 0, 0, 1, true, {}, 0},
    };
    for (const vivify_case& c : cases) {
        SCOPED_TRACE(c.name);
        ksat_env env;
        kis::ksat_solver s;
        ASSERT_NO_FATAL_FAILURE(load(s, c.f));
        const auto before = irredundant_clauses(s);
        const std::uint32_t ref = learn(s, c.learned);
        vivify(s);
        EXPECT_EQ(s.stats.get(stat_id::vivify_subsumed), c.subsumed);
        EXPECT_EQ(s.stats.get(stat_id::vivify_strengthened), c.strengthened);
        EXPECT_EQ(s.stats.get(stat_id::vivify_units), c.units);
        EXPECT_EQ(s.stats.get(stat_id::vivify_implied), c.implied);
        EXPECT_EQ(s.stats.get(stat_id::clauses_redundant), c.redundant_after);
        EXPECT_EQ(s.level, 0u);
        const kis::clause* k = s.ksat_unchecked_dereference_clause(ref);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->garbage(), c.garbage);
        if (!c.garbage) {
            std::vector<std::uint32_t> want = internal(s, c.kept);
            std::sort(want.begin(), want.end());
            EXPECT_EQ(sorted_lits(k), want);
            EXPECT_TRUE(k->shrunken());
        }
        for (int u : std::vector<int>(c.learned.begin(), c.learned.begin() + static_cast<long>(c.units)))
            EXPECT_GT(s.values[in(s, u)], 0);
        EXPECT_EQ(irredundant_clauses(s), before);
        expect_units_implied(s, c.f);
        expect_search_agrees(s, c.f);
    }
}

// Irredundant clauses are never candidates, whatever ksat.vivify_irred says.
TEST(KsatVivify, IrredundantClausesAreNeverCandidates) {
    const cnf f{6, {{1, 2, 3, 4}, {1, 2, -3}, {-1, 5, 6}, {-2, -5, 6}, {-4, -6, 5}, {1, -5, -6, 2}}};
    for (const char* irred : {"1", "5", "100"}) {
        SCOPED_TRACE(irred);
        ksat_env env;
        env.set("ksat.vivify_irred", irred);
        kis::ksat_solver s;
        ASSERT_NO_FATAL_FAILURE(load(s, f));
        const auto before = irredundant_clauses(s);
        const std::uint64_t irredundant = s.stats.get(stat_id::clauses_irredundant);
        learn(s, {1, -5, -6});
        vivify(s);
        EXPECT_EQ(s.stats.get(stat_id::vivify_checks), 1u);
        EXPECT_EQ(irredundant_clauses(s), before);
        EXPECT_EQ(s.stats.get(stat_id::clauses_irredundant), irredundant);
        expect_search_agrees(s, f);
    }
}

// Scheduling drops the literals false at the root: two left make a learned
// binary clause, more shorten the candidate in place.
TEST(KsatVivify, RootFalseLiteralsAreRemovedWhenScheduling) {
    const cnf f{6, {{-4}, {1, 5, 6}, {2, -5, 6}, {3, -6, 5}}};
    {
        ksat_env env;
        kis::ksat_solver s;
        ASSERT_NO_FATAL_FAILURE(load(s, f));
        const std::uint32_t ref = learn(s, {1, 2, 4});
        vivify(s);
        EXPECT_TRUE(s.ksat_unchecked_dereference_clause(ref)->garbage());
        EXPECT_EQ(s.stats.get(stat_id::clauses_redundant), 1u);
        bool binary = false;
        const kis::watch_block& b = s.watches[in(s, 1)];
        for (std::uint64_t i = b.begin; i < b.begin + b.size; ++i) {
            const kis::watch_unit& w = s.watch_store_.stack_data[i];
            if (w.binary() && w.value == in(s, 2) && w.redundant()) binary = true;
        }
        EXPECT_TRUE(binary);
        expect_search_agrees(s, f);
    }
    {
        ksat_env env;
        kis::ksat_solver s;
        ASSERT_NO_FATAL_FAILURE(load(s, f));
        const std::uint32_t ref = learn(s, {1, 2, 4, 3});
        vivify(s);
        const kis::clause* c = s.ksat_unchecked_dereference_clause(ref);
        EXPECT_FALSE(c->garbage());
        std::vector<std::uint32_t> want = internal(s, {1, 2, 3});
        std::sort(want.begin(), want.end());
        EXPECT_EQ(sorted_lits(c), want);
        EXPECT_TRUE(c->shrunken());
        EXPECT_EQ(std::uint32_t{c->lits()[3]}, 0xFFFFFFFFu);  // a copy: the literal may sit unaligned
        expect_search_agrees(s, f);
    }
}

// ---- forward subsumption --------------------------------------------------

// The clauses of s whose literals are those of c, in any order.
const kis::clause* find_clause(kis::ksat_solver& s, const std::vector<int>& c, bool garbage_too) {
    std::vector<std::uint32_t> want = internal(s, c);
    std::sort(want.begin(), want.end());
    for (kis::clause* k = s.arena_begin(); k < s.arena_end(); k = s.next_clause(k))
        if ((garbage_too || !k->garbage()) && sorted_lits(k) == want) return k;
    return nullptr;
}

std::size_t binaries_of(kis::ksat_solver& s, int a, int b) {
    std::size_t n = 0;
    const kis::watch_block& w = s.watches[in(s, a)];
    for (std::uint64_t i = w.begin; i < w.begin + w.size; ++i) {
        const kis::watch_unit& u = s.watch_store_.stack_data[i];
        if (u.binary() && u.value == in(s, b)) ++n;
        if (!u.binary()) ++i;
    }
    return n;
}

struct forward_case {
    const char* name;
    cnf f;
    std::vector<int> not_candidates;  // variables whose subsume mark is cleared first
    std::uint64_t duplicated, subsumed, strengthened;
    std::vector<int> units;
    std::vector<std::vector<int>> gone;       // clauses deleted
    std::vector<std::vector<int>> shortened;  // clauses left in place with these literals
    std::vector<std::pair<int, int>> binaries;  // binary clauses present once afterwards
};

// The clean-up of duplicated binaries and one forward pass in occurrence
// mode, as an elimination round runs them.
TEST(KsatForward, SubsumptionAndStrengthening) {
    const std::vector<forward_case> cases = {
        {"duplicated binary", {4, {{1, 2}, {1, 2}, {2, 3, 4}}}, {}, 1, 0, 0, {}, {}, {}, {{1, 2}, {2, 1}}},
        // With 1 fixed, (-1 3 4) strengthens (2 3 -4) to (2 3).
        {"binaries make a unit", {4, {{1, 2}, {1, -2}, {-1, 3, 4}, {2, 3, -4}}}, {}, 0, 0, 1, {1}, {{2, 3, -4}}, {},
         {{2, 3}, {3, 2}}},
        {"ternary strengthened to a binary", {4, {{1, 2, 3}, {1, -2}, {2, 3, 4}}}, {}, 0, 0, 1, {}, {{1, 2, 3}}, {},
         {{1, 3}, {3, 1}}},
        {"longer one shortened in place", {5, {{1, -2, 3}, {1, 2, 3, 4}, {2, 4, 5}}}, {}, 0, 0, 1, {}, {},
         {{1, 3, 4}}, {}},
        {"subsumed", {5, {{1, 2, 3}, {1, 2, 3, 4}, {-1, 4, 5}}}, {}, 0, 1, 0, {}, {{1, 2, 3, 4}}, {}, {}},
        {"subsumed by a binary", {5, {{1, 2}, {1, 2, 3, 4}, {-1, 4, 5}}}, {}, 0, 1, 0, {}, {{1, 2, 3, 4}}, {}, {}},
        {"clause with a non-candidate variable is never connected",
         {6, {{1, 2, 5}, {1, 2, 5, 6}, {-1, 3, 4}}}, {5}, 0, 0, 0, {}, {}, {}, {}},
    };
    for (const forward_case& c : cases) {
        SCOPED_TRACE(c.name);
        ksat_env env;
        kis::ksat_solver s;
        ASSERT_NO_FATAL_FAILURE(load(s, c.f));
        for (int v : c.not_candidates) s.flags[in(s, v) >> 1] &= static_cast<std::uint8_t>(~kis::vflag::subsume);
        const std::uint64_t clauses = s.stats.get(stat_id::clauses_irredundant);
        s.ksat_flush_large_watches();
        s.watching = false;
        s.remove_duplicate_binaries();
        if (!s.inconsistent) s.forward_subsume_round();
        EXPECT_FALSE(s.inconsistent);
        EXPECT_EQ(s.stats.get(stat_id::duplicated), c.duplicated);
        EXPECT_EQ(s.stats.get(stat_id::forward_subsumed), c.subsumed);
        EXPECT_EQ(s.stats.get(stat_id::subsumed), c.subsumed + c.duplicated);
        EXPECT_EQ(s.stats.get(stat_id::forward_strengthened), c.strengthened);
        EXPECT_EQ(s.stats.get(stat_id::strengthened), c.strengthened);
        EXPECT_EQ(s.stats.get(stat_id::clauses_irredundant), clauses - c.subsumed - c.duplicated);
        for (int u : c.units) EXPECT_GT(s.values[in(s, u)], 0) << u;
        for (const auto& g : c.gone) {
            const kis::clause* k = find_clause(s, g, true);
            ASSERT_NE(k, nullptr);
            EXPECT_TRUE(k->garbage());
        }
        for (const auto& g : c.shortened) {
            const kis::clause* k = find_clause(s, g, false);
            ASSERT_NE(k, nullptr);
            EXPECT_TRUE(k->shrunken());
            EXPECT_TRUE(k->flags & kis::clause::strengthened_bit);
            for (int d : g) EXPECT_TRUE(s.flags[in(s, d) >> 1] & kis::vflag::subsume) << d;
        }
        for (const auto& [a, b] : c.binaries) EXPECT_EQ(binaries_of(s, a, b), 1u) << a << " " << b;
        for (std::uint32_t v = 0; v < s.vars; ++v) {
            if (s.values[2 * v] != 0) {
                EXPECT_TRUE(s.flags[v] & kis::vflag::fixed);
            }
        }
        expect_units_implied(s, c.f);
    }
}

}  // namespace
