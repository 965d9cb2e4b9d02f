// Profiling modules, simplifier brackets and report events: the switch and
// the level filter, the warnings of unbalanced clocks, the phase word, and
// a full solve whose brackets all balance.
#include <gtest/gtest.h>

#include <string>

#include "cnf_oracle.h"
#include "sat/cdst/internal.h"
#include "sat/cdst/search/profile.h"
#include "tests/framework/log_capture.h"

using namespace cdst_test;

TEST(CdstProfile, SwitchLevelAndWarnings) {
    zk::test::log_capture cap("cdst_profile");
    std::int64_t level = 0;
    cdst::profile_system p(&level);
    EXPECT_STREQ(p.modules[cdst::pm_propagate].name, "propagate");
    EXPECT_EQ(p.modules[cdst::pm_propagate].level, 4);
    EXPECT_STREQ(p.modules[cdst::pm_walk].name, "walk");
    // off as constructed: nothing runs, nothing is logged
    EXPECT_FALSE(p.start_profiling_module(cdst::pm_solve));
    EXPECT_FALSE(p.stop_profiling_module(cdst::pm_solve));
    EXPECT_EQ(p.solve_time(), 0.0);
    EXPECT_EQ(cap.take().find("profiling"), std::string::npos);
    p.enabled = true;
    EXPECT_FALSE(p.start_profiling_module(cdst::pm_propagate));  // level 4 above 0: silent
    EXPECT_TRUE(p.start_profiling_module(cdst::pm_solve));
    EXPECT_GE(p.solve_time(), 0.0);
    EXPECT_TRUE(p.modules[cdst::pm_solve].active);
    EXPECT_TRUE(p.stop_profiling_module(cdst::pm_solve));
    EXPECT_EQ(cap.take().find("profiling"), std::string::npos);
    level = 4;
    EXPECT_TRUE(p.start_profiling_module(cdst::pm_analyze));
    EXPECT_FALSE(p.start_profiling_module(cdst::pm_analyze));
    std::string text = cap.take();
    EXPECT_NE(text.find("Such profiling <analyze>(1) is already started (active)."), std::string::npos) << text;
    EXPECT_FALSE(p.stop_profiling_module(cdst::pm_bump));
    text = cap.take();
    EXPECT_NE(text.find("Such profiling <bump>(4) has not been started (not active)."), std::string::npos) << text;
    // lowering the level while a clock runs: the stop no longer acts, the totals stay
    level = 2;
    EXPECT_FALSE(p.stop_profiling_module(cdst::pm_analyze));
    const double before = p.modules[cdst::pm_analyze].total;
    p.flush_profiles();
    EXPECT_EQ(p.modules[cdst::pm_analyze].total, before);
    EXPECT_TRUE(p.modules[cdst::pm_analyze].active);
}

TEST(CdstProfile, SimplifierBracketsKeepThePhaseWord) {
    cdst::options o = cdst::options::defaults();
    o.profile_status = true;
    o.profile_level = 4;
    cdst::InternalState s(o);
    EXPECT_EQ(s.mode, cdst::mode_bit::search);
    s.start_search_clocks();
    s.start_simplifier(cdst::pm_subsume, cdst::mode_bit::subsume);
    EXPECT_EQ(s.mode, cdst::mode_bit::subsume | cdst::mode_bit::simplify);
    EXPECT_FALSE(s.profiles.modules[cdst::pm_unstable].active);
    EXPECT_FALSE(s.profiles.modules[cdst::pm_search].active);
    EXPECT_TRUE(s.profiles.modules[cdst::pm_simplify].active);
    // a round inside the round times itself and adds its bit
    s.start_simplifier(cdst::pm_vivify, cdst::mode_bit::vivify);
    EXPECT_EQ(s.mode, cdst::mode_bit::subsume | cdst::mode_bit::vivify | cdst::mode_bit::simplify);
    s.stop_simplifier(cdst::pm_vivify, cdst::mode_bit::vivify);
    s.stop_simplifier(cdst::pm_subsume, cdst::mode_bit::subsume);
    EXPECT_EQ(s.mode, cdst::mode_bit::search);
    EXPECT_TRUE(s.profiles.modules[cdst::pm_unstable].active);
    EXPECT_TRUE(s.profiles.modules[cdst::pm_search].active);
    EXPECT_FALSE(s.profiles.modules[cdst::pm_simplify].active);
    // during preprocessing the search clocks and bit stay as they are
    s.stop_search_clocks();
    s.preprocessing = true;
    s.start_simplifier(cdst::pm_elim, cdst::mode_bit::elim);
    EXPECT_EQ(s.mode, cdst::mode_bit::search | cdst::mode_bit::elim | cdst::mode_bit::simplify);
    s.stop_simplifier(cdst::pm_elim, cdst::mode_bit::elim);
    EXPECT_EQ(s.mode, cdst::mode_bit::search);
    EXPECT_FALSE(s.profiles.modules[cdst::pm_search].active);
}

// Every clock a solve starts is stopped again (no warning of an unbalanced
// bracket), the search and simplifier modules collect time, and the report
// events flush the log without writing to it.
TEST(CdstProfile, SolveBalancesEveryBracket) {
    zk::test::log_capture cap("cdst_profile_solve");
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        cdst::options o = cdst::options::defaults();
        o.profile_status = on;
        o.profile_level = 4;
        o.report = true;
        o.probe_interval = 30;
        o.subsume_interval = 30;
        o.elim_interval = 1;
        o.stabilize_interval = 300;
        o.walk_use = true;
        cdst::cd_solver s(o);
        s.init();
        load(s, random_ksat(150, 700, 3, 5));
        s.limit("preprocessing", 1);
        s.limit("localsearch", 1);
        const int res = s.solve();
        ASSERT_TRUE(res == 10 || res == 20);
        cdst::InternalState& in = *s.internal;
        EXPECT_EQ(in.mode, cdst::mode_bit::search);
        EXPECT_EQ(in.simplifier_depth, 0);
        EXPECT_GT(in.stats.walk_rounds, 0);
        for (const cdst::profile_record& r : in.profiles.modules) EXPECT_FALSE(r.active) << r.name;
        const std::string text = cap.take();
        EXPECT_EQ(text.find("Such profiling"), std::string::npos) << text.substr(0, 2000);
        if (!on) {
            EXPECT_EQ(in.profiles.solve_time(), 0.0);
            continue;
        }
        const auto total = [&](cdst::profile_module m) { return in.profiles.modules[std::size_t(m)].total; };
        EXPECT_GT(total(cdst::pm_solve), 0.0);
        EXPECT_GT(total(cdst::pm_search), 0.0);
        EXPECT_GT(total(cdst::pm_propagate), 0.0);
        EXPECT_GT(total(cdst::pm_analyze), 0.0);
        EXPECT_GT(total(cdst::pm_simplify), 0.0);
        EXPECT_GT(total(cdst::pm_preprocess), 0.0);
        EXPECT_GE(total(cdst::pm_solve), total(cdst::pm_search));
        EXPECT_GE(total(cdst::pm_search) + 1e-3, total(cdst::pm_stable) + total(cdst::pm_unstable));
    }
}
