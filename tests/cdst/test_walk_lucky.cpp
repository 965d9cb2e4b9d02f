// Local search walk, lucky phases and the search-mode averages: answers and
// models are checked against the clauses, the statistics against small
// formulas whose outcome is known.
#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace
