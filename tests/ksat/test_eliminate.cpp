// Bounded variable elimination called directly at the root: the choice of
// the pivot, the limits on occurrences and clause sizes, the extension stack
// left for model extension, resolvent units, the bound schedule over runs.
// Every case is then solved and its model checked against the input (or the
// status against minisat).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/sat_oracle.h"
#include "tests/ksat/ksat_fixture.h"

using namespace ksat_test;
using kis::stat_id;

namespace {

using settings = std::vector<std::pair<std::string, std::string>>;

// The formula of these clauses over the variables they mention.
cnf formula(const std::vector<std::vector<int>>& clauses) {
    cnf f;
    f.clauses = clauses;
    for (const auto& c : f.clauses)
        for (int l : c) f.nvars = std::max(f.nvars, std::abs(l));
    return f;
}

// Elimination alone: no gates, no definitions, no forward subsumption.
settings plain() {
    return {{"ksat.eliminate_use", "true"},      {"ksat.forward_bve_use", "false"},
            {"ksat.extract_use", "false"},       {"ksat.definitions_use", "false"},
            {"ksat.probing_use", "false"},       {"ksat.eliminate_rounds", "1"}};
}

// A solver at the root, propagated, ready for ksat_eliminate.
struct elim_solver : root_solver {
    explicit elim_solver(const cnf& f) : root_solver(f, false) { EXPECT_EQ(s->search_propagate(), nullptr); }
    bool eliminated(int e) const { return (s->flags[lit(e) >> 1] & kis::vflag::eliminated) != 0; }
    // The extension stack as blocks of signed external literals.
    std::vector<std::vector<int>> blocks() const {
        std::vector<std::vector<int>> out;
        for (std::uint32_t x : s->extension_stack) {
            std::uint32_t v = x & 0x7FFFFFFFu;
            if (v & 0x40000000u) v |= 0x80000000u;
            if (x & 0x80000000u) out.emplace_back();
            if (!out.empty()) out.back().push_back(static_cast<int>(v));
        }
        return out;
    }
    // Solves on and checks the answer against the input.
    void solve_and_check(const cnf& f, const std::string& what) {
        const int want = glcs_test::minisat_status(f);
        ASSERT_EQ(static_cast<int>(s->ksat_solve()), want) << what;
        if (want != 10) return;
        std::vector<bool> model(static_cast<std::size_t>(f.nvars) + 1, false);
        for (int u = 1; u <= f.nvars; ++u) model[static_cast<std::size_t>(u)] = s->ksat_value(u) == u;
        EXPECT_TRUE(zk_test::satisfies(f.clauses, model)) << what;
    }
};

void set_all(ksat_env& env, const settings& s) {
    for (const auto& [k, v] : s) env.set(k, v);
}

// Variable 1 is tried first. Each row states whether it is eliminated and
// what its first extension blocks are.
TEST(KsatEliminate, PivotChoiceLimitsAndExtensionBlocks) {
    struct row {
        const char* what;
        std::vector<std::vector<int>> clauses;
        settings extra;
        bool eliminated;
        std::vector<std::vector<int>> first_blocks;  // leading blocks of the stack
    };
    const std::vector<std::vector<int>> tail = {{2, 3, 4}, {-2, -3, 4}, {2, -3, -4}, {-2, 3, -4}};
    auto with_tail = [&](std::vector<std::vector<int>> c) {
        c.insert(c.end(), tail.begin(), tail.end());
        return c;
    };
    const row rows[] = {
        // Only -1 occurs, one clause longer than the clause limit: pure, the
        // one-literal block -1 stands for all its clauses.
        {"pure beside a long clause", with_tail({{-1, 2, 3, 4, 5}, {-1, -2}}), {{"ksat.eliminate_clause_limit", "3"}},
         true, {{-1}}},
        {"pure, incremental", with_tail({{-1, -2}, {-1, 2, 3}}), {{"ksat.incremental_solv_use", "true"}}, true,
         {{-1, -2}, {-1, 2, 3}}},
        // Long clauses on both sides.
        {"long on both sides", with_tail({{1, 2, 3, 4, 5}, {-1, -2, -3, -4, 5}}),
         {{"ksat.eliminate_clause_limit", "4"}}, false, {}},
        // Equal counts: the positive literal is the pivot; its clauses go
        // to the stack, the negated side leaves the block -1 alone.
        {"tie", with_tail({{1, 2}, {-1, 3}}), {}, true, {{1, 2}, {-1}}},
        {"tie, incremental", with_tail({{1, 2}, {-1, 3}}), {{"ksat.incremental_solv_use", "true"}}, true,
         {{1, 2}, {-1, 3}}},
        // Fewer negative occurrences: -1 is the pivot.
        {"negative pivot", with_tail({{1, 2}, {1, 3}, {-1, 4}}), {}, true, {{-1, 4}, {1}}},
        // An occurrence limit of 0 leaves all but pure literals alone.
        {"occurrence limit 0", with_tail({{1, 2}, {-1, 3}}), {{"ksat.eliminate_occur_limit", "0"}}, false, {}},
        {"occurrence limit 0, pure", with_tail({{1, 2}, {1, 3}}), {{"ksat.eliminate_occur_limit", "0"}}, true,
         {{1}}},
    };
    for (const row& w : rows) {
        const cnf f = formula(w.clauses);
        ksat_env env;
        set_all(env, plain());
        set_all(env, w.extra);
        elim_solver E(f);
        E.s->ksat_eliminate();
        EXPECT_EQ(E.eliminated(1), w.eliminated) << w.what;
        const auto b = E.blocks();
        ASSERT_GE(b.size(), w.first_blocks.size()) << w.what;
        for (std::size_t k = 0; k < w.first_blocks.size(); ++k) EXPECT_EQ(b[k], w.first_blocks[k]) << w.what << " " << k;
        E.solve_and_check(f, w.what);
    }
}

// (1 2) with (-1 2) resolves to the unit 2, which is assigned at once and
// satisfies the clause (1 2) it came from; with (1 -2) and (-1 -2) as well
// the unit falsifies the next resolvent and the formula is inconsistent.
TEST(KsatEliminate, ResolventUnitsAreAssignedAtOnce) {
    struct row {
        const char* what;
        std::vector<std::vector<int>> clauses;
        bool inconsistent;
    };
    const row rows[] = {
        {"unit", {{1, 2}, {-1, 2}, {2, 3, 4}, {-3, -4, 5}}, false},
        {"contradiction", {{1, 2}, {1, -2}, {-1, 2}, {-1, -2}}, true},
    };
    for (const row& w : rows) {
        const cnf f = formula(w.clauses);
        ksat_env env;
        set_all(env, plain());
        elim_solver E(f);
        E.s->ksat_eliminate();
        EXPECT_EQ(E.s->inconsistent, w.inconsistent) << w.what;
        EXPECT_GE(E.stat(stat_id::eliminate_units), 1u) << w.what;
        if (!w.inconsistent) {
            EXPECT_GT(E.s->values[E.lit(2)], 0) << w.what;
            EXPECT_TRUE(E.eliminated(1)) << w.what;
        }
        E.solve_and_check(f, w.what);
    }
}

// Variable 1 is eliminated with the resolvent unit 2, whose propagation
// while its clauses are removed meets (-2 3) and (-2 -3): the formula is
// inconsistent, and 1 still counts as eliminated, in `eliminated` as in
// `gates_eliminated`, and is marked so; the phase stops with the blocks as
// they are.
TEST(KsatEliminate, VariableCountsAsEliminatedWhenItsRemovalEndsInconsistent) {
    cnf f;
    f.nvars = 3;
    f.clauses = {{1, 2}, {-1, 2}, {-2, 3}, {-2, -3}};
    ksat_env env;
    set_all(env, plain());
    elim_solver E(f);
    E.s->ksat_eliminate();
    EXPECT_TRUE(E.s->inconsistent);
    // The blocks are left as occurrence lists, and the flag says so.
    EXPECT_FALSE(E.s->watching);
    EXPECT_EQ(E.stat(stat_id::eliminate_units), 1u);
    EXPECT_EQ(E.stat(stat_id::eliminated), 1u);
    EXPECT_EQ(E.stat(stat_id::gates_eliminated), 1u);
    EXPECT_TRUE(E.eliminated(1));
    EXPECT_FALSE(E.eliminated(2));
    E.solve_and_check(f, "removal ends inconsistent");
}

// Complete runs raise the bound 0, 1, 2, 4, ... up to the maximum, where a
// complete run records the added and removed counts; a round that eliminates
// something is followed by another one, so a run limited to that round is
// incomplete and keeps the bound.
TEST(KsatEliminate, BoundScheduleOverRuns) {
    // Every variable occurs in both signs with more than one occurrence
    // in total: with an occurrence limit of 1 nothing is eliminated.
    cnf stuck;
    stuck.nvars = 4;
    stuck.clauses = {{1, 2, 3}, {-1, -2, 4}, {-3, -4, 1}, {2, -4, 3}, {-1, 4, -2}, {-3, 4, 2}};
    // 5 is pure: the first round eliminates it, the second finds nothing.
    cnf pure = stuck;
    pure.nvars = 5;
    pure.clauses.push_back({5, 1, 2});
    struct row {
        const char* what;
        const cnf* f;
        int max_bound, rounds;
        std::vector<std::uint32_t> bounds;  // after each run
        std::uint64_t completions;          // at the maximum, after the last run
    };
    const row rows[] = {
        {"default maximum", &stuck, 16, 1, {1, 2, 4, 8, 16, 16, 16}, 2},
        {"maximum 5", &stuck, 5, 1, {1, 2, 4, 5, 5}, 1},
        {"maximum 0", &stuck, 0, 1, {0, 0}, 2},
        {"elimination in the only round", &pure, 16, 1, {0}, 0},
        {"elimination, then an empty round", &pure, 16, 2, {1}, 0},
    };
    for (const row& w : rows) {
        ksat_env env;
        set_all(env, plain());
        env.set("ksat.eliminate_occur_limit", "1");
        env.set("ksat.eliminate_bound", std::to_string(w.max_bound));
        env.set("ksat.eliminate_rounds", std::to_string(w.rounds));
        elim_solver E(*w.f);
        for (std::size_t k = 0; k < w.bounds.size(); ++k) {
            E.s->ksat_eliminate();
            EXPECT_EQ(E.s->elimination_bound, w.bounds[k]) << w.what << " run " << k + 1;
        }
        EXPECT_EQ(E.s->max_bound_completions, w.completions) << w.what;
        if (w.completions > 0) {
            EXPECT_EQ(E.s->max_bound_added, E.stat(stat_id::variables_added)) << w.what;
            EXPECT_EQ(E.s->max_bound_removed, E.stat(stat_id::variables_removed)) << w.what;
        }
        E.solve_and_check(*w.f, w.what);
    }
}

}  // namespace
