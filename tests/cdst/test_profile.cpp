// Profiling modules, simplifier brackets and report events (the switch and
// the level filter, the warnings of unbalanced clocks, the phase word, a
// full solve whose brackets all balance), the random generator and score
// shuffling; the counters listed on a stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cnf_oracle.h"
#include "sat/cdst/internal.h"
#include "sat/cdst/proof/proof_hook.h"
#include "sat/cdst/search/profile.h"
#include "sat/cdst/search/random.h"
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

// A probing phase has no bracket of its own: each probing pass, ternary
// resolution and decomposition run in their own, so a clause derived by one
// technique is seen with that technique's bit only, and between the brackets
// the solver is back in search mode with every clock stopped that a bracket
// started.
TEST(CdstProfile, ProbingPhaseBracketsEachTechnique) {
    struct mode_log : cdst::proof_hook {
        const cdst::InternalState* in = nullptr;
        std::vector<std::uint32_t> modes;
        void add_original_clause(const cdst::raw_clause&) override {}
        void add_derived_clause(const cdst::raw_clause&) override { modes.push_back(in->mode); }
        void delete_clause(const cdst::raw_clause&) override {}
    };
    zk::test::log_capture cap("cdst_profile_probe");
    cdst::options o = cdst::options::defaults();
    o.profile_status = true;
    o.profile_level = 4;
    o.probe_min_eff = 100000;
    cdst::cd_solver s(o);
    s.init();
    cdst::InternalState& in = *s.internal;
    auto rec = std::make_shared<mode_log>();
    rec->in = &in;
    in.set_proof_hook(rec);
    formula f = random_ksat(60, 230, 3, 17);
    for (int i = 1; i + 30 <= 60; i += 3) f.clauses.push_back({-i, i + 30}), f.clauses.push_back({i, -(i + 30)});
    // 2 implies 3 and 5, so 6 through a hyper-binary resolvent, and fails
    for (const std::vector<int>& c : std::vector<std::vector<int>>{{-2, 3}, {-2, 5}, {-3, -5, 6}, {-6, -2}})
        f.clauses.push_back(c);
    load(s, f);
    in.start_search_clocks();
    in.probe_round(true);
    using namespace cdst::mode_bit;
    int by_probe = 0, by_ternary = 0, by_decompose = 0, wrong = 0;
    for (const std::uint32_t m : rec->modes) {
        const int bits = !!(m & probe) + !!(m & ternary) + !!(m & decompose) + !!(m & deduplicate);
        wrong += bits != 1 || !(m & simplify) || (m & search);
        by_probe += !!(m & probe);
        by_ternary += !!(m & ternary);
        by_decompose += !!(m & decompose);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(by_probe, 0);
    EXPECT_GT(by_ternary, 0);
    EXPECT_GT(by_decompose, 0);
    EXPECT_EQ(in.mode, search);
    EXPECT_EQ(in.simplifier_depth, 0);
    for (const cdst::profile_record& r : in.profiles.modules) {
        const bool search_clock = &r == &in.profiles.modules[cdst::pm_search] ||
                                  &r == &in.profiles.modules[cdst::pm_unstable];
        EXPECT_EQ(r.active, search_clock) << r.name;
    }
    EXPECT_GT(in.profiles.modules[cdst::pm_probe].total, 0.0);
    EXPECT_GT(in.profiles.modules[cdst::pm_ternary].total, 0.0);
    EXPECT_EQ(cap.take().find("Such profiling"), std::string::npos);
}

// The range draw of the solver's generator: one output per draw in range,
// the whole int range as low plus a raw output, an empty range refused.
TEST(CdstRandom, PickIntFollowsTheEngine) {
    zk::test::log_capture cap("cdst_random");
    cdst::random_generator_impl g, h;
    g.seed(7);
    h.seed(7);
    EXPECT_EQ(g.pick_int(3, 3), 3);
    h.next();  // the single-value range consumed one output too
    EXPECT_EQ(g.next(), h.next());
    g.seed(11);
    h.seed(11);
    EXPECT_EQ(g.pick_int(-2147483647 - 1, 2147483647), int(std::uint32_t(-2147483647 - 1) + h.next()));
    EXPECT_EQ(g.pick_int(5, 4), 0);
    EXPECT_NE(cap.take().find("Error in pick_int(): low(5) > high(4)"), std::string::npos);
    // reference values of the engine (MT19937 seeded with 5489 starts 3499211612)
    g.seed(5489);
    EXPECT_EQ(g.next(), 3499211612u);
    // every value of a small range is drawn, none outside it
    int seen[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 6000; i++) {
        const int v = g.pick_int(-2, 3);
        ASSERT_GE(v, -2);
        ASSERT_LE(v, 3);
        seen[v + 2]++;
    }
    for (int c : seen) EXPECT_GT(c, 800);
}

// Score shuffling: without randomness two shuffles restore the order; with
// it the same seed shuffles the same way.
TEST(CdstRandom, ShuffleScores) {
    auto order_after = [](bool random, int shuffles, std::int64_t seed) {
        cdst::options o = cdst::options::defaults();
        o.shuffle = true;
        o.shuffle_random = random;
        o.seed = seed;
        cdst::cd_solver s(o);
        s.init();
        load(s, random_ksat(30, 90, 3, 3));
        cdst::InternalState& in = *s.internal;
        for (int v = 1; v <= in.max_var; v++) in.scores[std::size_t(v)] = double((v * 7) % 31);
        in.heap.clear();
        for (int v = 1; v <= in.max_var; v++) in.heap.push(v);
        for (int k = 0; k < shuffles; k++) in.shuffle_scores();
        std::vector<int> order;
        while (!in.heap.empty()) order.push_back(in.heap.pop_top());
        return order;
    };
    const std::vector<int> before = order_after(false, 0, 0);
    ASSERT_EQ(before.size(), 30u);
    std::vector<int> reversed(before.rbegin(), before.rend());
    EXPECT_EQ(order_after(false, 1, 0), reversed);
    EXPECT_EQ(order_after(false, 2, 0), before);
    EXPECT_EQ(order_after(true, 1, 4), order_after(true, 1, 4));
    EXPECT_NE(order_after(true, 1, 4), order_after(true, 1, 5));
}

// The counters on a stream (the benchmark driver's listing): the three groups
// in order, one "c" line per counter with the value the solver holds.
TEST(CdstStatistics, StreamListingHoldsEveryGroupAndValue) {
    cdst::cd_solver s(cdst::options::defaults());
    s.init();
    load(s, random_ksat(80, 340, 3, 7));
    const int res = s.solve();
    ASSERT_TRUE(res == 10 || res == 20);
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    s.internal->print_statistics(f);
    std::rewind(f);
    std::string text;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    const auto search = text.find("c search:\n"), simp = text.find("c simplification:\n"),
               elim = text.find("c elimination:\n");
    ASSERT_NE(search, std::string::npos) << text;
    ASSERT_NE(simp, std::string::npos) << text;
    ASSERT_NE(elim, std::string::npos) << text;
    EXPECT_LT(search, simp);
    EXPECT_LT(simp, elim);
    const cdst::InternalState& in = *s.internal;
    char line[128];
    std::snprintf(line, sizeof line, "c   %-26s %20lld\n", "conflicts", (long long)in.stats.conflicts);
    EXPECT_NE(text.find(line), std::string::npos) << text.substr(0, 400);
    EXPECT_LT(text.find(line), simp);
    std::snprintf(line, sizeof line, "c   %-26s %20lld\n", "probed", (long long)in.simp.stats.probed);
    EXPECT_GT(text.find(line), simp);
    std::snprintf(line, sizeof line, "c   %-26s %20lld\n", "eliminated", (long long)in.estats.eliminated);
    EXPECT_GT(text.find(line), elim);
}
