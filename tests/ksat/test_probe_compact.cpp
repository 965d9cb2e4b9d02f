// Equivalent-literal substitution, called round by round on small planted
// fixtures and inside full runs (answers against minisat, proofs through the
// test's DRUP checker and the internal checker), and the services of
// promotion, compaction and warm-up on fixtures that show each rule.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "tests/common/sat_oracle.h"
#include "tests/common/temp_files.h"
#include "tests/ksat/drup_check.h"
#include "tests/ksat/ksat_fixture.h"

using namespace ksat_test;
using kis::stat_id;

namespace {

// A solver loaded with f and standing at the root, as the probing phase
// leaves it before substitution.
struct loaded : root_solver {
    explicit loaded(const cnf& f) : root_solver(f, true) {}
    bool eliminated(int e) const { return (s->internals[static_cast<std::size_t>(std::abs(e))] & 0x80000000u) != 0; }
    int value(int e) const { return s->values[lit(e)]; }
    bool has_binary(int a, int b) const {
        const kis::watch_block& w = s->watches[lit(a)];
        for (std::uint64_t i = 0; i < w.size; ++i) {
            const kis::watch_unit& u = s->watch_store_.stack_data[w.begin + i];
            if (!u.binary()) {
                ++i;
                continue;
            }
            if (u.value == lit(b)) return true;
        }
        return false;
    }
    // No binary watch behind a large watch in any block.
    bool binaries_in_front() const {
        for (std::uint32_t l = 0; l < 2 * s->vars; ++l) {
            const kis::watch_block& w = s->watches[l];
            bool large = false;
            for (std::uint64_t i = 0; i < w.size; ++i) {
                const kis::watch_unit& u = s->watch_store_.stack_data[w.begin + i];
                if (u.binary()) {
                    if (large) return false;
                } else {
                    large = true;
                    ++i;
                }
            }
        }
        return true;
    }
    std::size_t live_large_clauses() {
        std::size_t k = 0;
        for (kis::clause* c = s->arena_begin(); c < s->arena_end(); c = s->next_clause(c)) k += !c->garbage();
        return k;
    }
};

// Random 3-SAT over n variables where every variable x gets a twin y with
// y = -x (two binaries) and every occurrence is replaced by -y with
// probability one half: substitution deletes the twin binaries as
// tautologies and then rewrites the large clauses through them.
cnf with_negated_twins(const cnf& f, std::uint32_t seed) {
    std::mt19937 rng(seed);
    cnf g;
    const int n = f.nvars;
    g.nvars = 2 * n;
    for (int v = 1; v <= n; ++v) {
        g.clauses.push_back({v, v + n});
        g.clauses.push_back({-v, -(v + n)});
    }
    for (auto c : f.clauses) {
        for (int& l : c)
            if (rng() & 1) l = l > 0 ? -(l + n) : -l + n;
        g.clauses.push_back(c);
    }
    return g;
}

}  // namespace

// ---- substitution rounds ---------------------------------------------------------------

// 1 = 2 by two binaries. The binary (2 | 3) is rewritten where it stands,
// which adds and deletes no clause; the two binaries of the equivalence
// become tautologies and are deleted; the large clause (1 | 2 | 6) collapses
// to the new binary (1 | 6), the others are rewritten in place.
TEST(KsatSubstitute, BinariesAreRewrittenInPlaceAndLargeClausesCollapse) {
    ksat_env env;
    const cnf f{7, {{-1, 2}, {1, -2}, {2, 3}, {2, 4, 5}, {-2, 6, 7}, {1, 2, 6}, {3, 4, 5, 6}}};
    loaded L(f);
    const std::uint64_t added = L.stat(stat_id::clauses_added), deleted = L.stat(stat_id::clauses_deleted);
    const std::uint64_t irredundant = L.stat(stat_id::clauses_irredundant);
    EXPECT_TRUE(L.s->substitute_round(1));
    ASSERT_FALSE(L.s->inconsistent);
    EXPECT_EQ(L.stat(stat_id::substituted), 1u);
    EXPECT_TRUE(L.eliminated(2));
    EXPECT_FALSE(L.eliminated(1));
    EXPECT_TRUE(L.has_binary(1, 3));
    EXPECT_TRUE(L.has_binary(3, 1));
    EXPECT_TRUE(L.has_binary(1, 6));
    EXPECT_TRUE(L.has_binary(6, 1));
    EXPECT_EQ(L.stat(stat_id::clauses_added) - added, 1u);      // (1 | 6)
    EXPECT_EQ(L.stat(stat_id::clauses_deleted) - deleted, 2u);  // the two tautologies
    EXPECT_EQ(irredundant - L.stat(stat_id::clauses_irredundant), 2u);
    EXPECT_EQ(L.live_large_clauses(), 3u);
}

// Without any equivalence the rounds still leave every block with its
// binary watches in front and say so.
TEST(KsatSubstitute, RoundsLeaveBinariesInFrontOfLargeWatches) {
    ksat_env env;
    const cnf f{5, {{1, 2, 3}, {1, 4}, {-1, 2, 4}, {1, -3}, {2, 3, 5}, {2, -5}}};
    loaded L(f);
    ASSERT_FALSE(L.binaries_in_front());
    L.s->binaries_first = false;
    L.s->run_substitution();
    EXPECT_EQ(L.stat(stat_id::substitutions), 1u);
    EXPECT_EQ(L.stat(stat_id::substituted), 0u);
    EXPECT_TRUE(L.s->binaries_first);
    EXPECT_TRUE(L.binaries_in_front());
}

// Edge cases of the rounds, each with the internal checker watching every
// step (check level 2: each added clause is checked by unit propagation).
TEST(KsatSubstitute, RoundEdgeCases) {
    struct row {
        const char* name;
        cnf f;
        bool inconsistent;
        std::vector<int> true_lits;  // root values afterwards
        std::uint64_t units;         // substitute_units
        std::uint64_t substituted;
    };
    const std::vector<row> rows = {
        // 1 -> 2 -> -1 -> 3 -> 1: a literal and its negation in one component
        {"complementary", {3, {{-1, 2}, {-2, -1}, {1, 3}, {-3, 1}}}, true, {}, 1, 0},
        // 1 -> 2 and 1 -> -2: the component of 2 closes after that of -2
        // from the root 1, so -1 is a unit
        {"failed root", {3, {{-1, 2}, {-1, -2}, {2, 3}}}, false, {-1}, 1, 0},
        // (1 | 2) with 1 = 2 becomes the unit 1; (-2 | 3 | -1) then the unit 3
        {"equivalent binary", {3, {{-1, 2}, {1, -2}, {1, 2}, {-2, 3, -1}}}, false, {1, 3}, 2, 1},
        // (1 | 2 | 3) with 1 = 2 = 3 becomes the unit 1, which propagates 4
        {"large to unit", {4, {{-1, 2}, {1, -2}, {-2, 3}, {2, -3}, {1, 2, 3}, {-3, 4}}}, false, {1, 4}, 1, 2},
        // 1 = -2: both binaries and (2 | 3 | 1) are tautologies
        {"complementary binary", {3, {{1, 2}, {-1, -2}, {2, 3, 1}}}, false, {}, 0, 1},
    };
    for (const row& r : rows) {
        ksat_env env;
        env.set("ksat.debug_mode_use", "true");
        env.set("ksat.check_level", "2");
        loaded L(r.f);
        L.s->run_substitution();
        EXPECT_EQ(L.s->inconsistent, r.inconsistent) << r.name;
        ASSERT_TRUE(L.s->checker) << r.name;
        EXPECT_EQ(L.s->checker->failed, 0u) << r.name;
        EXPECT_EQ(L.stat(stat_id::substitute_units), r.units) << r.name;
        if (r.inconsistent) continue;
        EXPECT_EQ(L.stat(stat_id::substituted), r.substituted) << r.name;
        for (int t : r.true_lits) EXPECT_GT(L.value(t), 0) << r.name << " literal " << t;
        EXPECT_TRUE(L.binaries_in_front()) << r.name;
        // what is left is still equisatisfiable with the input: the search
        // finds a model that extends to one of the input clauses
        EXPECT_EQ(static_cast<int>(L.s->ksat_search()), 10) << r.name;
        std::vector<bool> model(static_cast<std::size_t>(r.f.nvars) + 1);
        for (int v = 1; v <= r.f.nvars; ++v) model[static_cast<std::size_t>(v)] = L.s->ksat_value(v) == v;
        EXPECT_TRUE(zk_test::satisfies(r.f.clauses, model)) << r.name;
    }
}

// The round budget is a share of the search ticks since the last probing
// phase: with none it is zero and one round is all; with ticks to spend a
// second round finds the equivalence 1 = 3 that the first one's rewriting
// of (-3 | 1 | 2) and (3 | -1 | -2) into binaries produced.
TEST(KsatSubstitute, SecondRoundOnlyWithinTheTickBudget) {
    const cnf f{4, {{-1, 2}, {1, -2}, {-3, 1, 2}, {3, -1, -2}, {3, 4, 1}, {-4, 2, -3}}};
    for (std::uint64_t search_ticks : {0ull, 1000000ull}) {
        ksat_env env;
        env.set("ksat.substitute_rounds", "5");
        loaded L(f);
        L.s->stats.add(stat_id::search_ticks, search_ticks);
        L.s->run_substitution();
        ASSERT_FALSE(L.s->inconsistent);
        EXPECT_EQ(L.stat(stat_id::substituted), search_ticks ? 2u : 1u) << search_ticks;
    }
}

// Full runs with substitution as the only probing technique: answers agree
// with minisat, models satisfy the input, the internal checker accepts
// every step, and proofs written without the internal checker verify.
TEST(KsatSubstitute, RunsAgreeWithTheReferenceSolverAndProofsVerify) {
    zk::test::temp_dir dir("ksat_substitute_proof");
    int unsat = 0;
    for (int mode = 0; mode < 3; ++mode) {
        ksat_env env;
        for (const auto& [k, v] : std::vector<std::pair<const char*, const char*>>{
                 {"ksat.probe_init_interval", "0"},
                 {"ksat.probe_interval", "2"},
                 {"ksat.substitute_effort", "1000"},
                 {"ksat.substitute_rounds", "4"},
                 {"ksat.eliminate_use", "false"},
                 {"ksat.backbone", "0"},
                 {"ksat.vivify_use", "false"},
                 {"ksat.sweep_use", "false"},
                 {"ksat.reduce_init_interval", "10"},
                 {"ksat.reduce_interval", "5"},
                 {"ksat.compact_lim", "0"}})
            env.set(k, v);
        if (mode == 1) {
            env.set("ksat.debug_mode_use", "true");
            env.set("ksat.check_level", "2");
        }
        if (mode == 2) env.set("ksat.proof_use", "true");
        for (std::uint32_t seed = 1; seed <= 8; ++seed) {
            const cnf base = glcs_test::random_ksat(20 + static_cast<int>(seed), (20 + static_cast<int>(seed)) * 9 / 2, 3, seed);
            const cnf f = with_negated_twins(base, seed);
            const std::string path = (dir / ("s" + std::to_string(seed) + ".drat")).string();
            run_result r = solve(f, kis::configuration_mode::none, mode == 2 ? path : "", true);
            ASSERT_TRUE(r.status == 10 || r.status == 20) << seed;
            EXPECT_EQ(r.status == 10, glcs_test::oracle_sat(f)) << "seed " << seed << " mode " << mode;
            if (r.status == 10) {
                EXPECT_TRUE(zk_test::satisfies(f.clauses, r.model)) << seed;
            }
            EXPECT_GT(r.solver->stats.get(stat_id::substituted), 0u) << seed;
            if (mode == 1) {
                EXPECT_EQ(r.solver->checker->failed, 0u) << seed;
            }
            if (mode == 2 && r.status == 20) {
                std::string why;
                EXPECT_TRUE(check_drup(f.nvars, f.clauses, read_text_proof(path), why)) << seed << ": " << why;
                ++unsat;
            }
        }
    }
    EXPECT_GT(unsat, 0);
}

// ---- promotion ---------------------------------------------------------------------------

// One learned clause of glue g0 promoted to g with the tiers (t1, t2).
TEST(KsatPromote, TiersDecideKeepUsedAndCounters) {
    struct row {
        int t1, t2;
        std::uint32_t g0, g;
        bool redundant, result;
        std::uint32_t glue;  // afterwards
        bool keep;
        std::uint8_t used;
        stat_id counter;
    };
    const std::vector<row> rows = {
        {2, 6, 7, 2, true, true, 2, true, 0, stat_id::clauses_promoted1},
        {2, 6, 7, 5, true, true, 5, false, 2, stat_id::clauses_promoted2},
        {2, 6, 9, 8, true, true, 8, false, 0, stat_id::clauses_kept3},
        {2, 6, 5, 3, true, true, 3, false, 0, stat_id::clauses_kept2},
        {2, 6, 7, 2, false, false, 7, false, 0, stat_id::clauses_improved},
        {2, 6, 5, 5, true, false, 5, false, 0, stat_id::clauses_improved},
        // a tier-1 clause carries keep already
        {2, 6, 2, 1, true, false, 2, true, 0, stat_id::clauses_improved},
        // tier 2 below tier 1: tier 2 ends at tier 1, so 4 is tier 3 here
        {3, 1, 9, 4, true, true, 4, false, 0, stat_id::clauses_kept3},
    };
    for (const row& r : rows) {
        ksat_env env;
        env.set("ksat.tier1", std::to_string(r.t1));
        env.set("ksat.tier2", std::to_string(r.t2));
        loaded L(cnf{5, {{1, 2, 3}, {-1, 4, 5}}});
        const std::uint32_t lits[3] = {L.lit(2), L.lit(3), L.lit(-4)};
        const std::uint32_t ref = L.s->new_large_clause(false, r.redundant, r.g0, 3, lits);
        kis::clause* c = L.s->ksat_dereference_clause(ref);
        ASSERT_NE(c, nullptr);
        const std::uint64_t before = L.stat(r.counter), improved = L.stat(stat_id::clauses_improved);
        EXPECT_EQ(L.s->ksat_promote_clause(c, r.g), r.result) << r.g0 << "->" << r.g;
        EXPECT_EQ(c->glue, r.glue) << r.g0 << "->" << r.g;
        EXPECT_EQ(c->keep(), r.keep) << r.g0 << "->" << r.g;
        EXPECT_EQ(c->used, r.used) << r.g0 << "->" << r.g;
        EXPECT_EQ(L.stat(stat_id::clauses_improved) - improved, r.result ? 1u : 0u) << r.g0 << "->" << r.g;
        if (r.result) {
            EXPECT_EQ(L.stat(r.counter) - before, 1u) << r.g0 << "->" << r.g;
        }
    }
}

// ---- compaction --------------------------------------------------------------------------

// Three fixed variables (one true, two false) collapse onto one internal
// variable, the others keep their order, and the formula keeps its models.
TEST(KsatCompact, FixedVariablesCollapseAndUnusedOnesLeave) {
    ksat_env env;
    const cnf f{7, {{-2}, {1}, {-5}, {3, 4, 6}, {-3, -4, 6}, {3, -6, 4}, {-3, 7, -6}, {1, 3, 4}}};
    loaded L(f);
    ASSERT_FALSE(L.s->inconsistent);
    ASSERT_EQ(L.s->vars, 7u);
    L.s->collect_garbage(true, 0);
    // 1, 2 and 5 on one variable; 3, 4, 6 and 7 keep theirs
    EXPECT_EQ(L.s->vars, 5u);
    EXPECT_EQ(L.lit(1), L.lit(-2));
    EXPECT_EQ(L.lit(1), L.lit(-5));
    EXPECT_GT(L.value(1), 0);
    EXPECT_LT(L.value(2), 0);
    EXPECT_LT(L.value(5), 0);
    std::uint32_t previous = L.lit(1) / 2;
    for (int e : {3, 4, 6, 7}) {
        EXPECT_EQ(L.lit(e) / 2, ++previous) << e;
        EXPECT_EQ(static_cast<int>(L.s->exports[L.lit(e) / 2]), e);
    }
    EXPECT_EQ(static_cast<int>(L.s->ksat_search()), 10);
    std::vector<bool> model(8);
    for (int v = 1; v <= 7; ++v) model[static_cast<std::size_t>(v)] = L.s->ksat_value(v) == v;
    EXPECT_TRUE(zk_test::satisfies(f.clauses, model));
}

// ---- warm-up -----------------------------------------------------------------------------

// Decisions and propagation ignore conflicts: every variable is assigned once
// and the phases saved, and the solver is back at the root.
TEST(KsatWarmUp, AssignsEveryVariableDespiteConflicts) {
    ksat_env env;
    // deciding 1 false (the default phase) propagates 2 and then both 3 and
    // -3: a conflict the warm-up walks through
    const cnf f{6, {{1, 2}, {-2, 3}, {-2, -3, 4}, {-2, -3}, {4, 5, 6}, {-4, -5, 6}, {-1, 5}}};
    loaded L(f);
    L.s->probing = false;
    const std::uint64_t props = L.stat(stat_id::propagations);
    L.s->warm_up();
    EXPECT_EQ(L.s->level, 0u);
    EXPECT_EQ(L.stat(stat_id::warmups), 1u);
    EXPECT_GE(L.stat(stat_id::propagations) - props, 6u);
    EXPECT_EQ(L.stat(stat_id::search_propagations), L.stat(stat_id::propagations) - props);
    for (std::uint32_t v = 0; v < L.s->vars; ++v) EXPECT_NE(L.s->saved[v], 0) << v;
}
