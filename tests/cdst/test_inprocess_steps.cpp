// Steps of the root-level simplifiers that the answer alone does not show:
// what a probe's return to the root leaves behind (the backtrack count and
// the target and best phases), and which lines the simplifiers log.
#include <gtest/gtest.h>

#include <sstream>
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

cdst::options ternary_only() {
    cdst::options o = probing_only();
    o.ternary_mode = true;
    return o;
}

// The ternary resolvent of (1 2 3) and (¬1 2 4) on 1 is (2 3 4). Whether it
// is already present is looked up in one occurrence list only: that of 3
// unless 2's list is shorter, then that of 4 if its list is shorter still.
// The binary (2 4), which subsumes the resolvent, is in the lists of 2 and 4
// but not of 3: the resolvent is added exactly when 3's list is searched.
TEST(CdstInprocessSteps, TernaryLooksUpResolventsInTheChosenList) {
    struct case_ {
        const char* name;
        clause_list extra;
        std::int64_t added;
    };
    const std::vector<case_> cases = {
        // lists of 2, 3, 4 all hold three clauses: 3's is searched
        {"equal lists", {{3, 5, 6}, {3, 7, 8}, {4, 5, 7}}, 1},
        // 3's list is longer than 2's: 2's is searched and holds (2 4)
        {"longer list of 3", {{3, 5, 6}, {3, 7, 8}, {3, 5, 8}, {4, 5, 7}}, 0},
        // 4's list is the shortest: it is searched and holds (2 4)
        {"shortest list of 4", {{3, 5, 6}, {3, 7, 8}}, 0},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        formula f{8, {{1, 2, 3}, {-1, 2, 4}, {2, 4}}};
        for (const auto& cls : c.extra) f.clauses.push_back(cls);
        cdst::cd_solver s(ternary_only());
        s.init();
        load(s, f);
        cdst::InternalState& in = *s.internal;
        ASSERT_TRUE(in.propagate());
        EXPECT_FALSE(in.ternary_round()) << "no binary resolvent";
        EXPECT_EQ(in.simp.stats.ternary_ternary, c.added);
        int found = 0;
        for (cdst::cref r : in.clauses) {
            const cdst::Clause* cl = in.cl(r);
            if (cl->garbage() || cl->size != 3) continue;
            std::vector<int> lits = external_literals(in, r);
            std::sort(lits.begin(), lits.end());
            if (lits == std::vector<int>{2, 3, 4}) {
                found++;
                EXPECT_TRUE(cl->redundant());
                EXPECT_TRUE(cl->hyper());
            }
        }
        EXPECT_EQ(found, c.added);
        ASSERT_EQ(solve_checked(s, f), 10);
    }
}

// A stop is asked for before each variable of a ternary round: with the
// forced-termination countdown at 3 (the call, the round, the first
// variable) no variable is taken as a pivot and every mark stays.
TEST(CdstInprocessSteps, TernaryStopsBeforeEachVariable) {
    const formula f{8, {{1, 2, 3}, {-1, 2, 4}, {3, 5, 6}, {-3, 7, 8}}};
    for (const int countdown : {3, 1000}) {
        SCOPED_TRACE(countdown);
        cdst::cd_solver s(ternary_only());
        s.init();
        load(s, f);
        cdst::InternalState& in = *s.internal;
        ASSERT_TRUE(in.propagate());
        ASSERT_TRUE(in.ternary_cand[1]);
        ASSERT_TRUE(in.limit("terminate", countdown));
        in.ternary_round();
        if (countdown == 3) {
            EXPECT_EQ(in.simp.stats.ternary_attempts, 0);
            for (int v = 1; v <= 8; v++) EXPECT_TRUE(in.ternary_cand[std::size_t(v)]) << v;
        } else {
            EXPECT_GT(in.simp.stats.ternary_attempts, 0);
            EXPECT_FALSE(in.ternary_cand[1]);
        }
    }
}

// An elimination phase over a chain of equivalences x_i = x_{i+1} and a few
// ternary clauses: variables are eliminated and resolvents are checked for
// backward subsumption.
formula elimination_fodder() {
    formula f{12, {}};
    for (int v = 1; v < 12; v++) {
        f.clauses.push_back({-v, v + 1});
        f.clauses.push_back({v, -(v + 1)});
    }
    f.clauses.push_back({1, 5, 9});
    f.clauses.push_back({-2, 6, -10});
    f.clauses.push_back({3, -7, 11});
    return f;
}

cdst::options elimination_only() {
    cdst::options o = probing_only();
    o.probe_use = false;
    o.subsume = false;
    o.vivify = false;
    o.elim_use = true;
    return o;
}

// Backward subsumption after each variable is timed in its own module.
TEST(CdstInprocessSteps, ElimBackwardSubsumptionHasItsProfileModule) {
    cdst::options o = elimination_only();
    o.profile_status = true;
    o.profile_level = 4;
    cdst::cd_solver s(o);
    s.init();
    // enough resolvents that their checks take measurable time
    formula f = random_ksat(400, 1000, 3, 5);
    for (int v = 1; v + 200 <= 400; v += 2) f.clauses.push_back({-v, v + 200}), f.clauses.push_back({v, -(v + 200)});
    load(s, f);
    cdst::InternalState& in = *s.internal;
    ASSERT_TRUE(in.propagate());
    in.elim_round(false);
    EXPECT_GT(in.estats.eliminated, 0);
    EXPECT_GT(in.profiles.modules[cdst::pm_backward].total, 0.0);
    EXPECT_FALSE(in.profiles.modules[cdst::pm_backward].active);
    ASSERT_EQ(solve_checked(s, f), 10);
}

// An elimination phase collects no garbage when its rounds did not: the
// clauses it retired stay in the clause list (unwatched) until the next
// collection, which the following reduction runs.
TEST(CdstInprocessSteps, ElimPhaseLeavesGarbageToTheNextCollection) {
    cdst::cd_solver s(elimination_only());
    s.init();
    const formula f = elimination_fodder();
    load(s, f);
    cdst::InternalState& in = *s.internal;
    ASSERT_TRUE(in.propagate());
    const std::size_t listed = in.clauses.size();
    in.elim_round(false);
    ASSERT_GT(in.estats.eliminated, 0);
    EXPECT_EQ(in.stats.collections, 0);
    std::int64_t retired = 0;
    for (cdst::cref r : in.clauses) retired += in.cl(r)->garbage();
    EXPECT_GT(retired, 0);
    EXPECT_EQ(retired, in.stats.garbage_clauses);
    EXPECT_GE(in.clauses.size(), listed);
    for (const auto& ws : in.watches)
        for (const cdst::Watch& w : ws) EXPECT_FALSE(in.cl(w.clause())->garbage());
    in.reduce();
    EXPECT_EQ(in.stats.collections, 1);
    EXPECT_EQ(in.stats.garbage_clauses, 0);
    for (cdst::cref r : in.clauses) EXPECT_FALSE(in.cl(r)->garbage());
    ASSERT_EQ(solve_checked(s, f), 10);
}

// Each stop request consumes one unit of the forced-termination countdown.
// An elimination round asks before the instantiation steps whether or not
// instantiation is on (and whether or not it finds candidates), and once
// more when its schedule has run empty: the phase consumes as many units
// with instantiation off as with it on.
TEST(CdstInprocessSteps, ElimStopRequestsDoNotDependOnInstantiation) {
    std::vector<std::int32_t> used;
    for (const bool instantiate : {false, true}) {
        SCOPED_TRACE(instantiate);
        cdst::options o = elimination_only();
        o.instantiate = instantiate;
        cdst::cd_solver s(o);
        s.init();
        const formula f = elimination_fodder();
        load(s, f);
        cdst::InternalState& in = *s.internal;
        ASSERT_TRUE(in.propagate());
        ASSERT_TRUE(in.limit("terminate", 100000));
        in.elim_round(false);
        EXPECT_GT(in.estats.eliminated, 0);
        EXPECT_EQ(in.estats.instant_tried, 0) << "no candidate";
        used.push_back(100000 - in.terminate_countdown);
        ASSERT_EQ(solve_checked(s, f), 10);
    }
    EXPECT_EQ(used[0], used[1]);
}

// The values of the progress line of event code `event` (the last one in the
// text), after the code; empty when there is none.
std::vector<double> progress_values(const std::string& text, char event) {
    const std::string mark = std::string("[cdst] c ") + event + " ";
    const std::size_t at = text.rfind(mark);
    if (at == std::string::npos) return {};
    const std::size_t end = text.find('\n', at);
    std::istringstream in(text.substr(at + mark.size(), end - at - mark.size()));
    std::vector<double> values;
    for (std::string word; in >> word;) {
        if (!word.empty() && word.back() == '%') word.pop_back();
        values.push_back(std::stod(word));
    }
    return values;
}

// Covered clause elimination inside an elimination phase: the round is
// counted, and its progress line comes when it has ended, so its
// "irredundant" column (the tenth value) shows the clauses left after the
// removals.
TEST(CdstInprocessSteps, CoverRoundReportsWhenItEnds) {
    zk::test::log_capture cap("cdst_cover_report");
    cdst::options o = elimination_only();
    o.cover_use = true;
    o.report = true;
    o.verbose_level = 1;
    cdst::cd_solver s(o);
    s.init();
    formula f = random_ksat(14, 56, 3, 3);
    f.clauses.push_back({1, 2});
    load(s, f);
    cdst::InternalState& in = *s.internal;
    ASSERT_TRUE(in.propagate());
    in.estats.bound = -100;  // nothing is eliminated: the schedule runs empty
    cap.take();
    in.elim_round(false);
    EXPECT_EQ(in.estats.eliminated, 0);
    EXPECT_EQ(in.estats.cover_rounds, 1);
    const std::int64_t left = in.stats.irredundant_current;
    EXPECT_GT(in.estats.covered, 0) << in.estats.covered;
    EXPECT_EQ(left, std::int64_t(f.clauses.size()) - in.estats.covered);
    EXPECT_GT(left, 0);
    const std::vector<double> line = progress_values(cap.take(), 'c');
    ASSERT_GE(line.size(), 10u);
    EXPECT_EQ(line[9], double(left));
    solve_checked(s, f);
}

// A compaction recounts the target and best trail sizes as the numbers of
// kept variables with a target and with a best phase: unused variables 1..5
// lose their slots, and the sizes recorded over the old numbering go.
TEST(CdstInprocessSteps, CompactionRecountsTargetAndBestSizes) {
    const formula f{10, {{6, 7, -8}, {-6, 9, 10}, {7, -9, 8}, {-7, -10, 6}}};
    cdst::options o = probing_only();
    o.probe_use = false;
    cdst::cd_solver s(o);
    s.init();
    load(s, f);
    cdst::InternalState& in = *s.internal;
    ASSERT_TRUE(in.propagate());
    for (int v = 1; v <= 10; v++) in.target_phases[std::size_t(v)] = in.best_phases[std::size_t(v)] = 0;
    in.target_phases[2] = 1;  // an unused variable: dropped
    in.target_phases[6] = 1;
    in.target_phases[9] = -1;
    in.best_phases[7] = -1;
    in.target_trail_size = in.best_trail_size = 9;
    in.compact_variables();
    ASSERT_EQ(in.max_var, 5);
    EXPECT_EQ(in.target_trail_size, 2);
    EXPECT_EQ(in.best_trail_size, 1);
    EXPECT_EQ(in.target_phases[1], 1);
    EXPECT_EQ(in.target_phases[4], -1);
    EXPECT_EQ(in.best_phases[2], -1);
    ASSERT_EQ(solve_checked(s, f), 10);
}

// A pair whose first clause went garbage while its list was being walked
// still counts as a resolution attempt: (¬p ∨ a) strengthens (p ∨ a ∨ b) to
// (a ∨ b), which retires it, and the pair with (¬p ∨ x ∨ y) is attempted
// all the same. Only p is scheduled (the others are frozen).
TEST(CdstInprocessSteps, ElimCountsAttemptsOnRetiredClauses) {
    // p = 1, a = 2, b = 3, x = 4, y = 5
    const formula f{5, {{1, 2, 3}, {-1, 2}, {-1, 4, 5}}};
    cdst::cd_solver s(elimination_only());
    s.init();
    load(s, f);
    cdst::InternalState& in = *s.internal;
    ASSERT_TRUE(in.propagate());
    for (int v = 2; v <= 5; v++) in.freeze(v);
    in.elim_round(false);
    EXPECT_EQ(in.estats.eliminated, 1);
    EXPECT_EQ(in.estats.strengthened, 1);
    EXPECT_EQ(in.estats.resolutions, 2);
    ASSERT_EQ(solve_checked(s, f), 10);
}

// The simplifiers log nothing of their own: a solve that probes, eliminates,
// instantiates, compacts and conditions, with the cdst log at its deepest
// debug level, writes no line from them.
TEST(CdstInprocessSteps, SimplifiersWriteNoLogLines) {
    zk::test::log_capture cap("cdst_simplifier_lines");
    cap.log().set_debug_depth(zk::logs::category_type::cdst, 9);
    cdst::options o = cdst::options::defaults();
    o.probe_interval = 20;
    o.elim_interval = 20;
    o.instantiate = true;
    o.compact_min = 1;
    o.compact_int = 1;
    o.condition_use = true;
    o.condition_interval = 20;
    cdst::cd_solver s(o);
    s.init();
    formula f = random_ksat(150, 600, 3, 21);
    for (int v = 1; v + 75 <= 150; v += 5) f.clauses.push_back({-v, v + 75}), f.clauses.push_back({v, -(v + 75)});
    load(s, f);
    solve_checked(s, f);
    const cdst::InternalState& in = *s.internal;
    EXPECT_GT(in.simp.stats.probe_passes, 0);
    EXPECT_GT(in.estats.phases, 0);
    EXPECT_GT(in.estats.compactions, 0);
    const std::string text = cap.take();
    for (const char* fn : {"cdst::InternalState::probe_pass", "cdst::InternalState::elim_round",
                           "cdst::InternalState::instantiate", "cdst::InternalState::compact",
                           "cdst::InternalState::condition"})
        EXPECT_EQ(text.find(fn), std::string::npos) << fn;
    for (const char* words : {"probed ", "elimination phase ", "instantiated ", "compaction ", "conditioning round "})
        EXPECT_EQ(text.find(words), std::string::npos) << words;
}

}  // namespace
