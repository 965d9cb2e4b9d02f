// The debug-only check macros: in Debug builds a failed check names its place
// and condition and stops the process; otherwise the condition is not even
// evaluated.
#include <gtest/gtest.h>

#include "framework/core/debug_check.h"

namespace {

int evaluations = 0;
bool counted(bool value) {
    ++evaluations;
    return value;
}

TEST(DebugCheck, ConditionIsEvaluatedOnlyWithTheChecks) {
    evaluations = 0;
    ZK_DCHECK(counted(true));
    ZK_DCHECK_MSG(counted(true), "holds");
    EXPECT_EQ(evaluations, zk::k_debug_checks ? 2 : 0);
}

TEST(DebugCheck, FailedCheckNamesPlaceAndConditionAndAborts) {
    if (!zk::k_debug_checks) {
        // Without the checks a false condition is never looked at.
        evaluations = 0;
        ZK_DCHECK(counted(false));
        ZK_DCHECK_MSG(counted(false), "never evaluated");
        EXPECT_EQ(evaluations, 0);
        return;
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(ZK_DCHECK(counted(1 + 1 == 3)), "test_debug_check\\.cpp:[0-9]+: check failed: counted\\(1 \\+ 1 == 3\\)");
    EXPECT_DEATH(ZK_DCHECK_MSG(evaluations < 0, "counts are never negative"),
                 "check failed: evaluations < 0 \\(counts are never negative\\)");
}

}  // namespace
