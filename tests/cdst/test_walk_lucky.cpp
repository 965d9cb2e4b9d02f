// Local search walk, lucky phases and the search-mode averages: answers and
// models are checked against the clauses, the statistics against small
// formulas whose outcome is known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "sat/cdst/cd_solver.h"
#include "sat/cdst/internal.h"
#include "tests/cdst/cnf_oracle.h"

namespace {

using namespace cdst_test;

cdst::options lucky_options() {
    cdst::options o = cdst::options::defaults();
    o.walk_use = false;
    o.lucky = true;
    return o;
}

const std::int64_t& lucky_counter(const cdst::statistics& st, int k) {
    const std::int64_t* const c[8] = {&st.lucky_all_false,     &st.lucky_all_true,       &st.lucky_forward_true,
                                      &st.lucky_forward_false, &st.lucky_backward_false, &st.lucky_backward_true,
                                      &st.lucky_positive_first, &st.lucky_negative_first};
    return *c[k];
}

// Each formula is answered by exactly one try, the first in the fixed order
// whose assignment survives (for the clause-driven tries whatever the order of
// the literals in the clauses); its counter and the success count go up by one.
TEST(CdstLucky, FirstSurvivingTryAnswersAndIsCounted) {
    struct row {
        formula f;
        int winner;  // index in the try order, -1 none
    };
    const row rows[] = {
        {{3, {{-1, 2, 3}, {-3, -1, -2}}}, 0},
        {{2, {{1, 2}}}, 1},
        {{3, {{3, 1, -2}, {2, 1}}}, 1},
        {{3, {{-2, -3}, {1, 2}}}, 2},
        {{3, {{-3, -1}, {2, 3, 1}, {3, -1}}}, 3},
        {{3, {{3, 2}, {-3, 2}, {-1, -2}}}, 4},
        {{3, {{1, 2, -3}, {-2, 3}, {-2, -1, -3}, {2, 3}}}, 5},
        {{3, {{-3, 2}, {-1, 2}, {2, -1, 3}, {-2, -1}, {1, -2, -3}, {1, 2, 3}}}, 6},
        {{4, {{1, -2}, {-3, -2}, {2, 1, 4}, {4, -1, 3}, {-4, 2}, {-2, 1}, {3, -1, -2}}}, 7},
        // every variable fixed at the root: the first try needs no decision
        {{3, {{1}, {-2}, {3}, {-1, 2, 3}}}, 0},
    };
    int i = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "row " << i++);
        cdst::cd_solver s(lucky_options());
        s.init();
        load(s, r.f);
        EXPECT_EQ(solve_checked(s, r.f), 10);
        const cdst::statistics& st = s.internal->stats;
        EXPECT_EQ(st.lucky_tried, 1);
        EXPECT_EQ(st.lucky_succeeded, r.winner >= 0 ? 1 : 0);
        for (int k = 0; k < 8; k++) EXPECT_EQ(lucky_counter(st, k), k == r.winner ? 1 : 0) << "try " << k;
        EXPECT_EQ(st.conflicts, 0);
    }
}

// Without the option or with assumptions nothing is tried, counted or timed.
TEST(CdstLucky, OffOrAssumptionsTryNothing) {
    const formula f{3, {{-1, 2, 3}, {-3, -1, -2}}};
    for (int kind = 0; kind < 2; kind++) {
        cdst::options o = lucky_options();
        o.lucky = kind != 0;
        o.profile_status = true;
        o.profile_level = 4;
        cdst::cd_solver s(o);
        s.init();
        load(s, f);
        EXPECT_EQ(solve_checked(s, f, kind ? std::vector<int>{2} : std::vector<int>{}), 10);
        EXPECT_EQ(s.internal->stats.lucky_tried, 0);
        EXPECT_EQ(s.internal->stats.lucky_succeeded, 0);
        EXPECT_EQ(s.internal->profiles.modules[cdst::pm_lucky].started, 0.0);  // its clock never ran
    }
}

// ------------------------------------------------------------------ averages

TEST(CdstAverages, UpdateAndBiasCorrection) {
    cdst::moving_average one;
    one.set_window(1);
    EXPECT_EQ(one.alpha, 1.0);
    EXPECT_EQ(one.beta, 0.0);
    EXPECT_EQ(one.decay_power, 0.0);
    for (double y : {3.0, 7.0, -2.0}) {
        one.update(y);
        EXPECT_EQ(one.value, y);
    }
    cdst::moving_average a;
    a.set_window(33);
    a.update(12.0);
    EXPECT_NEAR(a.value, 12.0, 1e-12);
    EXPECT_EQ(a.updates, 1u);
    a.update(0.0);
    // biased = 12/33 - 12/33^2, corrected by 1 - (32/33)^2
    const double al = 1.0 / 33, biased = 12 * al * (1 - al);
    EXPECT_NEAR(a.value, biased / (1 - (1 - al) * (1 - al)), 1e-12);
    // a window of 0 gives a weight above 1 and leaves the record alone
    cdst::moving_average z = a;
    z.set_window(0);
    EXPECT_EQ(z.alpha, a.alpha);
}

// The sets start as zeros and get their weights at the first search; the
// first swap starts the other mode fresh, a second swap brings the first back.
TEST(CdstAverages, InitialisedAtFirstSearchAndSwappedByMode) {
    cdst::options o = lucky_options();
    o.ema_glue_fast = 50;
    o.ema_jump = 200;
    cdst::cd_solver s(o);
    s.init();
    cdst::InternalState& in = *s.internal;
    EXPECT_EQ(in.averages.current.glue_fast.alpha, 0.0);
    EXPECT_EQ(in.averages.current.jump.decay_power, 0.0);
    const formula f = random_ksat(40, 170, 3, 77);
    load(s, f);
    solve_checked(s, f);
    EXPECT_DOUBLE_EQ(in.averages.current.glue_fast.alpha, 1.0 / 50);
    EXPECT_DOUBLE_EQ(in.averages.current.jump.alpha, 1.0 / 200);
    const std::int64_t swaps = in.averages.swapped;
    const cdst::mode_averages before = in.averages.current;
    in.swap_averages();
    if (swaps == 0) {
        EXPECT_EQ(in.averages.current.glue_fast.updates, 0u);
        EXPECT_DOUBLE_EQ(in.averages.current.glue_fast.alpha, 1.0 / 50);
        EXPECT_EQ(in.averages.current.glue_fast.decay_power, 1.0);
    }
    in.swap_averages();
    EXPECT_EQ(in.averages.swapped, swaps + 2);
    EXPECT_EQ(in.averages.current.glue_fast.value, before.glue_fast.value);
    EXPECT_EQ(in.averages.current.glue_fast.updates, before.glue_fast.updates);
    EXPECT_EQ(in.averages.current.trail_slow.biased, before.trail_slow.biased);
    EXPECT_EQ(in.averages.current.jump.decay_power, before.jump.decay_power);
}

// ---------------------------------------------------------------------- walk

cdst::options walk_options() {
    cdst::options o = cdst::options::defaults();
    o.lucky = false;
    return o;
}

// The phases of the internal variables as an external assignment.
std::vector<int> phases_model(cdst::InternalState& in, const std::vector<std::int8_t>& phases, int vars) {
    std::vector<int> m(std::size_t(vars) + 1, 0);
    for (int v = 1; v <= in.max_var; v++) {
        const int x = in.i2e[std::size_t(v)];
        if (x >= 1 && x <= vars) m[std::size_t(x)] = phases[std::size_t(v)] < 0 ? -1 : 1;
    }
    return m;
}

// Every live clause is watched by its first two literals, every trail
// literal is true and nothing but the root level is open.
void expect_cdcl_state(cdst::InternalState& in, std::size_t trail_size) {
    EXPECT_EQ(in.level(), 0);
    EXPECT_EQ(in.control.size(), 1u);
    EXPECT_EQ(in.trail.size(), trail_size);
    for (int lit : in.trail) EXPECT_GT(in.vals[lit], 0);
    for (int v = 1; v <= in.max_var; v++)
        if (in.active(v)) {
            EXPECT_EQ(in.vals[v], 0) << "variable " << v;
        }
    for (cdst::cref r : in.clauses) {
        const cdst::Clause* c = in.cl(r);
        if (c->garbage()) continue;
        for (int k = 0; k < 2; k++) {
            int found = 0;
            for (const cdst::Watch& w : in.watches[cdst::vlit(c->lits()[k])]) found += w.clause() == r;
            EXPECT_EQ(found, 1) << "clause " << c->id << " literal " << k;
        }
    }
}

// The base of the break-value scores: 2.0 in even rounds, otherwise taken
// from the size table, extrapolated beyond size 7; the table holds the powers
// of 1/CB down to the last one that does not underflow.
TEST(CdstWalk, BreakValueTable) {
    struct row {
        std::int64_t round;
        double size, cb;
    };
    const row rows[] = {{2, 3.5, 2.0},  {1, 3.5, 2.675}, {1, 8.0, 9.7},  {1, 0.0, 2.0},
                        {3, 6.5, 6.25}, {5, 2.0, 2.0 + 0.5 * 2 / 3},    {7, 4.0, 2.85}, {4, 9.0, 2.0}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "round=" << r.round << " size=" << r.size);
        cdst::walk_state st(r.size, 77, r.round, 1);
        EXPECT_EQ(st.limit, 77);
        EXPECT_EQ(st.propagations, 0);
        ASSERT_GT(st.table.size(), 2u);
        EXPECT_EQ(st.table[0], 1.0);
        EXPECT_NEAR(st.table[1], 1.0 / r.cb, 1e-12);
        const double base = st.table[1];
        for (std::size_t k = 1; k < st.table.size(); k++) EXPECT_EQ(st.table[k], st.table[k - 1] * base);
        EXPECT_GT(st.table.back(), 0.0);
        EXPECT_EQ(st.table.back() * base, 0.0);
        EXPECT_EQ(st.epsilon, st.table.back());
    }
    // the generator is seeded with the given seed
    cdst::walk_state a(3.0, 1, 1, 12345), b(3.0, 1, 1, 12345);
    for (int k = 0; k < 4; k++) EXPECT_EQ(a.generator->next(), b.generator->next());
}

// The starting assignment: the previous phases when asked for, else the
// saved phases when forced, else forced, target, saved. Here exactly one
// table holds a model (found by a walk-free solve and checked); a start from
// a model leaves nothing broken, answers 10 without a flip and stores it.
TEST(CdstWalk, StartingAssignmentFollowsThePhaseTables) {
    const formula f = random_ksat(40, 150, 3, 9001);
    std::vector<int> model;
    {
        cdst::options o = walk_options();
        o.walk_use = false;
        cdst::cd_solver s(o);
        s.init();
        load(s, f);
        ASSERT_EQ(solve_checked(s, f), 10);
        model = model_of(s, f.vars);
    }
    enum table { previous, saved, target };
    struct row {
        bool use_previous, force_saved;
        table holds;
        bool expect_model;
    };
    const row rows[] = {{true, false, previous, true},  {false, false, previous, false},
                        {false, true, saved, true},     {true, true, saved, false},
                        {false, false, target, true},   {false, true, target, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "previous=" << r.use_previous << " force_saved=" << r.force_saved
                                        << " table=" << r.holds);
        cdst::cd_solver s(walk_options());
        s.init();
        load(s, f);
        cdst::InternalState& in = *s.internal;
        ASSERT_TRUE(in.propagate());
        const std::size_t trail = in.trail.size();
        for (int v = 1; v <= in.max_var; v++) {
            const std::int8_t good = std::int8_t(model[std::size_t(in.i2e[std::size_t(v)])]);
            in.previous_phases[v] = r.holds == previous ? good : std::int8_t(-good);
            in.saved_phases[v] = r.holds == saved ? good : std::int8_t(-good);
            in.target_phases[v] = r.holds == target ? good : std::int8_t(-good);
        }
        in.force_saved_phase = r.force_saved;
        const zk::result_status res = in.walk_round(0, r.use_previous);
        in.force_saved_phase = false;
        EXPECT_EQ(in.stats.walk_flips, 0);
        EXPECT_EQ(res == zk::result_status::sat, r.expect_model);
        if (r.expect_model) {
            EXPECT_EQ(in.walk_minimum, 0);
            EXPECT_TRUE(satisfies(f, phases_model(in, in.saved_phases, f.vars)));
            EXPECT_TRUE(satisfies(f, phases_model(in, in.minimum_phases, f.vars)));
        } else {
            EXPECT_GT(in.walk_minimum, 0);
        }
        // the next round starts where the saved phases are
        for (int v = 1; v <= in.max_var; v++) EXPECT_EQ(in.previous_phases[v], in.saved_phases[v]);
        expect_cdcl_state(in, trail);
    }
}

// Rounds over satisfiable formulas, with learned clauses around: a round
// that answers 10 leaves a model in the saved phases, also when an earlier
// round had already reached zero broken clauses and clauses were added since;
// the solver's state is whole afterwards and the answers stay right.
TEST(CdstWalk, SatisfyingRoundsLeaveModelsInSavedPhases) {
    int models = 0, after_growth = 0;
    for (std::uint32_t seed = 1; seed <= 8; seed++) {
        SCOPED_TRACE(testing::Message() << "seed=" << seed);
        formula f = random_ksat(60, 240, 3, 700 + seed);
        cdst::options o = walk_options();
        o.walk_use = false;
        o.walk_redundant = seed % 2 == 0;
        cdst::cd_solver s(o);
        s.init();
        load(s, f);
        s.limit("conflicts", 30);
        s.solve();  // leaves learned clauses
        cdst::InternalState& in = *s.internal;
        std::mt19937 g(seed);
        for (int step = 0; step < 3; step++) {
            in.backtrack(0);
            ASSERT_TRUE(in.propagate());
            const std::size_t trail = in.trail.size();
            zk::result_status res = zk::result_status::unknown;
            for (int round = 0; round < 6 && res == zk::result_status::unknown; round++)
                res = in.walk_round(200000, true);
            expect_cdcl_state(in, trail);
            if (res != zk::result_status::sat) break;
            const std::vector<int> m = phases_model(in, in.saved_phases, f.vars);
            EXPECT_TRUE(satisfies(f, m));
            models++;
            after_growth += step > 0;
            // a clause the stored model falsifies
            std::vector<int> c;
            while (c.size() < 3) {
                const int v = int(g() % std::uint32_t(f.vars)) + 1;
                if (std::find(c.begin(), c.end(), -m[std::size_t(v)] * v) == c.end()) c.push_back(-m[std::size_t(v)] * v);
            }
            for (int l : c) s.add(l);
            s.add(0);
            f.clauses.push_back(c);
        }
        s.limit("conflicts", -1);
        solve_checked(s, f);
    }
    EXPECT_GT(models, 4);
    EXPECT_GT(after_growth, 0);
}

// An assumption is never flipped: with -1 assumed, (1 | 2) and (1 | -2) keep
// one clause broken however long the walk runs, and the stored phases keep -1.
TEST(CdstWalk, AssumptionsAreNeverFlipped) {
    const formula f{3, {{1, 2}, {1, -2}, {2, 3}, {-2, -3, 1}}};
    cdst::cd_solver s(walk_options());
    s.init();
    load(s, f);
    cdst::InternalState& in = *s.internal;
    in.assumptions = {-1};
    EXPECT_EQ(in.walk_round(2000, false), zk::result_status::unknown);
    EXPECT_GT(in.stats.walk_flips, 100);
    EXPECT_EQ(in.walk_minimum, 1);
    EXPECT_EQ(in.minimum_phases[1], -1);
    EXPECT_EQ(in.saved_phases[1], -1);
    EXPECT_GE(in.stats.walk_broken_sum, in.stats.walk_flips);
    in.assumptions.clear();
    expect_cdcl_state(in, in.trail.size());
}

// Eight clauses over three variables leave one clause broken under every
// assignment: after the first round sets the minimum to 1 no later round
// touches the saved phases, which still become the previous phases.
TEST(CdstWalk, NoNewMinimumLeavesSavedPhases) {
    formula f;
    f.vars = 3;
    for (int m = 0; m < 8; m++) f.clauses.push_back({m & 1 ? 1 : -1, m & 2 ? 2 : -2, m & 4 ? 3 : -3});
    cdst::cd_solver s(walk_options());
    s.init();
    load(s, f);
    cdst::InternalState& in = *s.internal;
    EXPECT_EQ(in.walk_round(100, true), zk::result_status::unknown);
    EXPECT_EQ(in.walk_minimum, 1);
    const std::int8_t pattern[4] = {0, -1, 1, -1};
    for (int v = 1; v <= 3; v++) in.saved_phases[v] = pattern[v];
    EXPECT_EQ(in.walk_round(1000, false), zk::result_status::unknown);
    EXPECT_EQ(in.stats.walk_rounds, 2);
    EXPECT_EQ(in.stats.walk_broken_sum, in.stats.walk_flips);  // always exactly one broken clause
    for (int v = 1; v <= 3; v++) {
        EXPECT_EQ(in.saved_phases[v], pattern[v]);
        EXPECT_EQ(in.previous_phases[v], pattern[v]);
    }
}

// Only active variables take part: an eliminated variable keeps its saved
// phase whatever its target phase says. New root units since the last
// collection make the round collect garbage first, and only then.
TEST(CdstWalk, InactiveVariablesAndRootUnits) {
    formula f = random_ksat(30, 100, 3, 4321);
    f.vars = 31;
    f.clauses.push_back({31, 1, 2});
    f.clauses.push_back({-31, 3});
    cdst::options o = walk_options();
    o.walk_use = false;
    o.elim_use = true;
    cdst::cd_solver s(o);
    s.init();
    load(s, f);
    s.limit("preprocessing", 1);
    solve_checked(s, f);
    cdst::InternalState& in = *s.internal;
    in.backtrack(0);
    int removed = 0;
    for (int v = 1; v <= in.max_var && !removed; v++)
        if (in.status[std::size_t(v)] == cdst::k_status_eliminated) removed = v;
    ASSERT_NE(removed, 0) << "no variable was eliminated " << in.estats.eliminated << " " << in.estats.eliminated_current << " " << in.estats.phases;
    in.backtrack(0);
    in.saved_phases[removed] = 1;
    in.target_phases[removed] = -1;
    in.walk_round(1000, false);
    EXPECT_EQ(in.saved_phases[removed], 1);
    EXPECT_EQ(in.minimum_phases[removed], 0);

    // a new unit: the next round collects, the one after does not
    s.add(f.clauses[0][0]), s.add(0);
    f.clauses.push_back({f.clauses[0][0]});
    in.backtrack(0);
    ASSERT_TRUE(in.propagate());
    const std::int64_t collections = in.stats.collections;
    in.walk_round(1000, false);
    EXPECT_EQ(in.stats.collections, collections + 1);
    in.walk_round(1000, false);
    EXPECT_EQ(in.stats.collections, collections + 1);
    expect_cdcl_state(in, in.trail.size());
    solve_checked(s, f);
}

}  // namespace
