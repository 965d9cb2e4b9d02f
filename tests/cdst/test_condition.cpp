// Globally blocked clause conditioning: removed clauses leave with the
// autarky part as witness; answers, models, proofs and incremental use stay right.
#include <gtest/gtest.h>

#include "sat/cdst/cd_solver.h"
#include "sat/cdst/external.h"
#include "sat/cdst/internal.h"
#include "sat/cdst/proof/proof.h"
#include "tests/cdst/cnf_oracle.h"

namespace {

using namespace cdst_test;

// Conditioning forced on: in preprocessing and at every chance during search.
cdst::options condition_options(bool elim) {
    cdst::options o = cdst::options::defaults();
    o.condition_use = true;
    o.condition_interval = 1;
    o.inprocessing = true;
    o.elim_use = elim;
    o.block_use = false;
    o.cover_use = false;
    o.probe_use = false;
    o.lucky = false;
    o.walk_use = false;
    return o;
}

TEST(CdstCondition, GeneratedCorpusMatchesMinisat) {
    struct row {
        int n, m, k;
        bool elim;
    };
    const row rows[] = {{20, 30, 3, false}, {30, 60, 3, false}, {40, 170, 3, false}, {50, 212, 3, true},
                        {60, 120, 3, true}, {30, 60, 2, false},  {40, 300, 4, false}, {80, 200, 3, false}};
    int sat = 0, unsat = 0;
    std::int64_t rounds = 0, removed = 0;
    for (const row& r : rows)
        for (std::uint32_t seed = 1; seed <= 5; seed++) {
            SCOPED_TRACE(testing::Message() << "n=" << r.n << " m=" << r.m << " k=" << r.k << " seed=" << seed);
            const formula f = random_ksat(r.n, r.m, r.k, seed * 104729 + std::uint32_t(r.n + r.m));
            cdst::cd_solver s(condition_options(r.elim));
            s.init();
            s.limit("preprocessing", 1);
            load(s, f);
            const int res = solve_checked(s, f);
            (res == 10 ? sat : unsat)++;
            rounds += s.internal->estats.condition_rounds;
            removed += s.internal->estats.conditioned;
        }
    const formula fs[] = {pigeonhole(5), parity_chains(10, true, 3), parity_chains(10, false, 4),
                          implication_chain(30, false), implication_chain(30, true)};
    for (const formula& f : fs) {
        cdst::cd_solver s(condition_options(false));
        s.init();
        s.limit("preprocessing", 1);
        load(s, f);
        solve_checked(s, f);
        rounds += s.internal->estats.condition_rounds;
    }
    EXPECT_GT(sat, 0);
    EXPECT_GT(unsat, 0);
    EXPECT_GT(rounds, 0);
    EXPECT_GT(removed, 0);
}

// All phases start true: (-1 | -3) is falsified, so 1 and 3 form the
// conditional part and 2 the autarky part; (1 | 2) keeps its true literal 2
// and is globally blocked. The model is repaired through the witness 2.
TEST(CdstCondition, GloballyBlockedClauseIsRemoved) {
    formula f{3, {{1, 2}, {-1, -3}}};
    cdst::cd_solver s(condition_options(false));
    s.init();
    s.limit("preprocessing", 1);
    load(s, f);
    EXPECT_EQ(solve_checked(s, f), 10);
    EXPECT_EQ(s.internal->estats.condition_rounds, 1);
    EXPECT_EQ(s.internal->estats.conditioned, 1);
    EXPECT_FALSE(s.external->extension_stack.empty());
    // Assumptions against the witness and a new clause bring (1 | 2) back.
    EXPECT_EQ(solve_checked(s, f, {-2}), 10);
    EXPECT_EQ(solve_checked(s, f, {-2, -1}), 20);
    s.add(-2), s.add(0);
    f.clauses.push_back({-2});
    EXPECT_EQ(solve_checked(s, f), 10);
    s.add(-1), s.add(0);
    f.clauses.push_back({-1});
    EXPECT_EQ(solve_checked(s, f), 20);
}

// Assumed (frozen) variables are never part of the assignment: with 2 frozen
// the only true literal of (1 | 2) is conditional and the clause stays; with
// 1 frozen the autarky literal 2 still blocks it.
TEST(CdstCondition, FrozenVariablesStayOutOfTheAssignment) {
    struct row {
        std::vector<int> assumptions;
        std::int64_t removed;
    };
    const row rows[] = {{{}, 1}, {{2}, 0}, {{-2}, 0}, {{-3}, 1}, {{1}, 1}};
    const formula f{3, {{1, 2}, {-1, -3}}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "assumptions=" << r.assumptions.size());
        cdst::cd_solver s(condition_options(false));
        s.init();
        s.limit("preprocessing", 1);
        load(s, f);
        solve_checked(s, f, r.assumptions);
        EXPECT_EQ(s.internal->estats.conditioned, r.removed);
    }
}

// With the proof checkers on, the deletions of conditioning pass them.
TEST(CdstCondition, ProofCheckersAcceptConditioning) {
    const formula fs[] = {random_ksat(40, 100, 3, 31), random_ksat(30, 128, 3, 32), random_ksat(50, 80, 2, 33),
                          pigeonhole(5), parity_chains(9, false, 5), parity_chains(9, true, 6)};
    for (bool lrat : {false, true})
        for (bool elim : {false, true})
            for (const formula& f : fs) {
                SCOPED_TRACE(testing::Message() << "lrat=" << lrat << " elim=" << elim << " vars=" << f.vars);
                cdst::options o = condition_options(elim);
                o.lrat_use = lrat;
                solve_under_checkers(o, f, 1);
            }
}

// After conditioning, assumptions and added clauses keep every answer right.
TEST(CdstCondition, IncrementalUseAfterConditioning) {
    std::int64_t removed = 0;
    for (std::uint32_t seed = 1; seed <= 6; seed++) {
        SCOPED_TRACE(testing::Message() << "seed=" << seed);
        formula f = random_ksat(30, 70, 3, 500 + seed);
        cdst::cd_solver s(condition_options(seed % 2 == 0));
        s.init();
        s.limit("preprocessing", 1);
        load(s, f);
        solve_checked(s, f);
        removed += s.internal->estats.conditioned;
        std::mt19937 g(seed);
        for (int step = 0; step < 8; step++) {
            const int a = int(g() % 30) + 1, b = int(g() % 30) + 1;
            solve_checked(s, f, {g() & 1 ? a : -a, g() & 1 ? b : -b});
            std::vector<int> c;
            for (int k = 0; k < 3; k++) c.push_back((g() & 1 ? 1 : -1) * (int(g() % 30) + 1));
            for (int l : c) s.add(l);
            s.add(0);
            f.clauses.push_back(c);
            s.limit("preprocessing", 1);
            if (solve_checked(s, f) == 20) break;
        }
    }
    EXPECT_GT(removed, 0);
}

// The round's budget: the per-mille factor is truncated before it scales the
// search propagations, clamped, multiplied by the integer part of 2 x active
// variables / irredundant clauses and raised to 2 x active variables. The
// first row shows that the formula needs more than that floor.
TEST(CdstCondition, EffortBudgetOfARound) {
    struct row {
        int n, m;
        std::int64_t rel, props, min_eff, bound;  // bound < 0: more than -bound units are used
    };
    const row rows[] = {
        {60, 120, 1000, 1000000, 0, -120},   // factor 1: a million units, far more than the round needs
        {60, 120, 999, 100000000, 0, 120},   // 999 per mille counts nothing: only the floor 2 x 60
        {60, 120, 2000, 40, 0, 120},         // 2 x 40 = 80 is raised to the floor
        {60, 120, 1999, 70, 0, 120},         // truncated to 1 x 70, raised to the floor
        {60, 240, 100000, 1000000, 1000, 120},  // more clauses than 2 x active variables: factor 0
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "n=" << r.n << " m=" << r.m << " rel=" << r.rel << " props=" << r.props);
        cdst::options o = condition_options(false);
        o.condition_rel_eff = r.rel;
        o.condition_min_eff = r.min_eff;
        o.condition_max_eff = 2000000000;
        cdst::cd_solver s(o);
        s.init();
        formula f = random_ksat(r.n, r.m, 3, 4242);
        load(s, f);
        cdst::InternalState& in = *s.internal;
        ASSERT_TRUE(in.propagate());
        ASSERT_EQ(in.active_variables(), r.n);
        ASSERT_EQ(in.stats.irredundant_current, r.m);
        in.stats.propagations = r.props;
        in.preprocessing = true;
        in.condition(false);
        in.preprocessing = false;
        EXPECT_EQ(in.estats.condition_rounds, 1);
        if (r.bound >= 0) {
            EXPECT_LE(in.estats.condition_propagations, r.bound);
            EXPECT_GT(in.estats.condition_propagations, 0);
        } else {
            EXPECT_GT(in.estats.condition_propagations, -r.bound);
        }
        EXPECT_EQ(in.level(), 0);
        in.stats.propagations = 0;
        EXPECT_EQ(solve_checked(s, f), f.vars <= 18 ? (brute_force_sat(f) ? 10 : 20) : minisat_status(f));
    }
}

// A formula without irredundant clauses gets no round: nothing is counted
// and the conditioning and simplification clocks never run.
TEST(CdstCondition, NoRoundWithoutIrredundantClauses) {
    cdst::options o = condition_options(false);
    o.profile_status = true;
    o.profile_level = 4;
    cdst::cd_solver s(o);
    s.init();
    s.add(1), s.add(0);
    s.add(-2), s.add(0);
    cdst::InternalState& in = *s.internal;
    ASSERT_TRUE(in.propagate());
    in.preprocessing = true;
    in.condition(true);
    in.preprocessing = false;
    EXPECT_EQ(in.estats.condition_rounds, 0);
    // a clock that was never started has no start time
    EXPECT_EQ(in.profiles.modules[cdst::pm_condition].started, 0.0);
    EXPECT_EQ(in.profiles.modules[cdst::pm_simplify].started, 0.0);
    EXPECT_FALSE(in.profiles.modules[cdst::pm_condition].active);
}

}  // namespace
