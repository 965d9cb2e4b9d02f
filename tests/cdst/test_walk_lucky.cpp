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

// Without the option or with assumptions nothing is tried or counted.
TEST(CdstLucky, OffOrAssumptionsTryNothing) {
    const formula f{3, {{-1, 2, 3}, {-3, -1, -2}}};
    for (int kind = 0; kind < 2; kind++) {
        cdst::options o = lucky_options();
        o.lucky = kind != 0;
        cdst::cd_solver s(o);
        s.init();
        load(s, f);
        EXPECT_EQ(solve_checked(s, f, kind ? std::vector<int>{2} : std::vector<int>{}), 10);
        EXPECT_EQ(s.internal->stats.lucky_tried, 0);
        EXPECT_EQ(s.internal->stats.lucky_succeeded, 0);
    }
}

}  // namespace
