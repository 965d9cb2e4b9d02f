// Steps of the root-level simplifiers that the answer alone does not show:
// what a probe's return to the root leaves behind (the backtrack count and
// the target and best phases), and which lines the simplifiers log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cnf_oracle.h"
#include "sat/cdst/cd_solver.h"
#include "sat/cdst/internal.h"
#include "tests/framework/log_capture.h"

using namespace cdst_test;

namespace {

cdst::options probing_only() {
    cdst::options o = cdst::options::defaults();
    o.elim_use = false;
    o.decompose_use = false;
    o.ternary_mode = false;
    o.deduplicate_use = false;
    o.probe_min_eff = o.probe_max_eff = 100000;
    return o;
}

// Each probe ends with an ordinary backtrack to the root: it is counted, and
// the conflict-free root trail (the unit 5) is recorded as the target and
// best trail, with the saved phases copied into both tables.
TEST(CdstInprocessSteps, ProbesBacktrackToTheRoot) {
    struct case_ {
        const char* name;
        formula f;
        std::int64_t probed, failed;
    };
    const std::vector<case_> cases = {
        // 4 implies 3, then 1 through (¬4 ∨ ¬3 ∨ 1), then 2: no failure
        {"no failure", {5, {{5}, {-4, 3}, {-4, -3, 1}, {-1, 2}}}, 3, 0},
        // 1 implies 2 and 3, which clash: 1 fails, its negation is learned
        {"failed literal", {5, {{5}, {-1, 2}, {-1, 3}, {-2, -3}, {1, 4}}}, -1, 1},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        cdst::cd_solver s(probing_only());
        s.init();
        load(s, c.f);
        cdst::InternalState& in = *s.internal;
        ASSERT_TRUE(in.propagate());
        ASSERT_EQ(in.trail.size(), 1u);
        ASSERT_EQ(in.target_trail_size, 0);
        const std::int64_t backtracks = in.stats.backtracks;
        in.probe_pass();
        const std::int64_t probed = in.simp.stats.probed;
        if (c.probed >= 0) {
            EXPECT_EQ(probed, c.probed);
        }
        EXPECT_EQ(in.simp.stats.failed, c.failed);
        ASSERT_GT(probed, 0);
        EXPECT_EQ(in.stats.backtracks - backtracks, probed) << "one backtrack per probe";
        EXPECT_EQ(in.target_trail_size, 1);
        EXPECT_EQ(in.best_trail_size, 1);
        for (int v = 1; v <= in.max_var; v++) {
            EXPECT_EQ(in.target_phases[std::size_t(v)], in.saved_phases[std::size_t(v)]) << v;
            EXPECT_EQ(in.best_phases[std::size_t(v)], in.saved_phases[std::size_t(v)]) << v;
        }
        EXPECT_EQ(in.level(), 0);
        ASSERT_EQ(solve_checked(s, c.f), 10);
    }
}

}  // namespace
