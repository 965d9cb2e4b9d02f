// The solve driver and the search loop around it: what a learned-clause
// reduction keeps and when the next one is due, the options taken from the
// owner's live settings, progress events, the local-search and failed-
// assumption messages, the stable-mode conflict count, freezing by
// assumptions and the steps for an external propagator.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cnf_oracle.h"
#include "sat/cdst/internal.h"
#include "framework/platform/system_info.h"
#include "tests/framework/log_capture.h"

using namespace cdst_test;

namespace {

// One learned clause put into the store by hand.
struct learned {
    unsigned glue, size;
    std::uint8_t used;
    bool hyper;
};

struct reduction_case {
    const char* name;
    std::vector<learned> clauses;
    std::int64_t target;            // reduction target in percent (live value)
    std::set<std::size_t> kept;     // indexes into `clauses` alive afterwards
    std::int64_t reduced;           // retired candidates counted
    std::int64_t kept_glue, kept_size;
};

// A solver with 40 variables and a few irredundant clauses, all at the root.
void base_formula(cdst::cd_solver& s) {
    s.init();
    for (int v = 1; v + 2 <= 40; v += 3) {
        s.add(v);
        s.add(v + 1);
        s.add(-(v + 2));
        s.add(0);
    }
}

}  // namespace

// Each reduction retires the given share of the unused candidates, highest
// glue first and larger clauses first among equal glue, keeping the order of
// equal ones; kept (tier-one) and used clauses are no candidates, and an
// unused hyper-binary resolvent goes at once without being counted.
TEST(CdstDriver, ReductionKeepsWhatItShould) {
    const std::vector<reduction_case> cases = {
        {"ten candidates, target 75",
         {{3, 12, 0, false}, {4, 12, 0, false}, {5, 12, 0, false}, {6, 12, 0, false}, {7, 12, 0, false},
          {8, 12, 0, false}, {9, 12, 0, false}, {10, 12, 0, false}, {11, 12, 0, false}, {12, 12, 0, false}},
         75, {0, 1, 2}, 7, 5, 12},
        {"ten candidates, target 50",
         {{12, 12, 0, false}, {11, 12, 0, false}, {10, 12, 0, false}, {9, 12, 0, false}, {8, 12, 0, false},
          {7, 12, 0, false}, {6, 12, 0, false}, {5, 12, 0, false}, {4, 12, 0, false}, {3, 12, 0, false}},
         50, {5, 6, 7, 8, 9}, 5, 7, 12},
        {"tier one is kept",
         {{2, 5, 0, false}, {4, 7, 0, false}, {1, 3, 0, false}, {4, 4, 0, false}, {2, 9, 0, false},
          {4, 6, 0, false}, {2, 2, 0, false}, {4, 5, 0, false}},
         75, {0, 2, 3, 4, 6}, 3, 4, 4},
        {"glue, then size, then clause order",
         {{5, 6, 0, false}, {5, 8, 0, false}, {5, 6, 0, false}, {7, 7, 0, false}, {3, 9, 0, false}},
         75, {2, 4}, 3, 5, 9},
        {"used clauses survive once",
         {{6, 6, 1, false}, {6, 6, 2, false}, {6, 6, 0, false}, {6, 6, 0, false}},
         75, {0, 1, 3}, 1, 6, 6},
        {"unused hyper resolvents go uncounted",
         {{2, 2, 0, true}, {2, 2, 1, true}, {6, 8, 0, false}, {5, 8, 0, false}, {4, 8, 0, false}, {3, 8, 0, false}},
         75, {1, 5}, 3, 3, 8},
    };
    for (const reduction_case& rc : cases) {
        SCOPED_TRACE(rc.name);
        cdst::cd_solver s(cdst::options::defaults());
        base_formula(s);
        s.opts.reduce_target = rc.target;  // taken when the reduction runs
        cdst::InternalState& in = *s.internal;
        ASSERT_EQ(in.max_var, 39);
        std::vector<std::int32_t> ids;
        for (std::size_t i = 0; i < rc.clauses.size(); i++) {
            const learned& l = rc.clauses[i];
            std::vector<int> lits;
            for (unsigned k = 0; k < l.size; k++) lits.push_back(int(1 + (k + i) % 39) * (k % 2 ? -1 : 1));
            const cdst::cref r = in.new_clause(lits, true, l.glue);
            cdst::Clause* c = in.cl(r);
            c->used = l.used;
            if (l.hyper) c->set_hyper(true);
            in.watch_clause(r);
            ids.push_back(c->id);
        }
        const std::int64_t reduced_before = in.stats.reduced;
        in.reduce();
        std::set<std::size_t> kept;
        std::vector<std::uint8_t> used_after(rc.clauses.size(), 255);
        for (cdst::cref r : in.clauses) {
            const cdst::Clause* c = in.cl(r);
            if (!c->redundant() || c->garbage()) continue;
            for (std::size_t i = 0; i < ids.size(); i++)
                if (ids[i] == c->id) kept.insert(i), used_after[i] = c->used;
        }
        EXPECT_EQ(kept, rc.kept);
        EXPECT_EQ(in.stats.reduced - reduced_before, rc.reduced);
        EXPECT_EQ(in.kept_glue, rc.kept_glue);
        EXPECT_EQ(in.kept_size, rc.kept_size);
        EXPECT_EQ(in.stats.redundant_current, std::int64_t(rc.kept.size()));
        for (std::size_t i : rc.kept)
            if (rc.clauses[i].used) { EXPECT_EQ(used_after[i], rc.clauses[i].used - 1) << i; }
    }
}

// The n-th reduction puts the next one reduce_interval · (n + 1) conflicts
// later, the interval being read when the reduction runs; above 100000
// irredundant clauses the distance grows by the truncated decimal logarithm
// of their count over 10000.
TEST(CdstDriver, ReductionSchedule) {
    cdst::cd_solver s(cdst::options::defaults());
    base_formula(s);
    cdst::InternalState& in = *s.internal;
    struct step {
        std::int64_t interval, conflicts, irredundant, distance;
    };
    const std::vector<step> steps = {
        {300, 1000, 0, 600}, {300, 2000, 0, 900}, {100, 2500, 0, 400}, {100, 3000, 200000, 500},
        {100, 4000, 1000000, 1200}, {10, 5000, 0, 70},
    };
    for (const step& st : steps) {
        SCOPED_TRACE(st.conflicts);
        s.opts.reduce_interval = st.interval;
        in.stats.conflicts = st.conflicts;
        const std::int64_t irredundant = in.stats.irredundant_current;
        if (st.irredundant) in.stats.irredundant_current = st.irredundant;
        in.reduce();
        in.stats.irredundant_current = irredundant;
        EXPECT_EQ(in.reduce_limit - st.conflicts, st.distance);
        EXPECT_EQ(in.last_reduce, st.conflicts);
    }
}

// The first solve takes the reduction and restart intervals from the live
// settings, the probing phase its interval: a change after the solver was
// built takes effect.
TEST(CdstDriver, IntervalsAreReadWhenUsed) {
    cdst::options o = cdst::options::defaults();
    o.lucky = false;
    o.walk_use = false;
    cdst::cd_solver s(o);
    s.init();
    load(s, pigeonhole(6));
    s.opts.reduce_interval = 777;
    s.opts.restart_interval = 55;
    s.opts.probe_interval = 333;
    s.limit("conflicts", 0);
    EXPECT_EQ(s.solve(), 0);
    cdst::InternalState& in = *s.internal;
    EXPECT_EQ(in.reduce_limit, in.stats.conflicts + 777);
    EXPECT_EQ(in.restart_limit, in.stats.conflicts + 55);
    in.probe_round(true);
    EXPECT_EQ(in.simp.probe_limit, in.stats.conflicts + 333 * (in.simp.stats.probe_phases + 1));
    s.opts.restart_interval = 9;
    in.restart();
    EXPECT_EQ(in.restart_limit, in.stats.conflicts + 9);
    EXPECT_EQ(s.solve(), 20);
}

// The rephase interval is read when a solve starts and at every rephase,
// the transitive-reduction switch at every subsumption phase: changes after
// the solver was built take effect.
TEST(CdstDriver, RephaseIntervalAndTransitiveReductionAreReadWhenUsed) {
    cdst::options o = cdst::options::defaults();
    o.lucky = false;
    o.walk_use = false;
    cdst::cd_solver s(o);
    s.init();
    load(s, pigeonhole(6));
    s.opts.rephase_interval = 444;
    s.opts.trans_reduct_mode = false;
    s.limit("conflicts", 0);
    EXPECT_EQ(s.solve(), 0);
    cdst::InternalState& in = *s.internal;
    EXPECT_EQ(in.rephase_limit, in.stats.conflicts + 444);
    s.opts.rephase_interval = 37;
    in.rephase();
    EXPECT_EQ(in.rephase_limit, in.stats.conflicts + (in.stats.rephased + 1) * 37);
    const std::int64_t calls = in.simp.stats.transred_calls;
    in.subsume_round(false);
    EXPECT_EQ(in.simp.stats.transred_calls, calls);
    s.opts.trans_reduct_mode = true;
    in.subsume_round(false);
    EXPECT_EQ(in.simp.stats.transred_calls, calls + 1);
    EXPECT_EQ(s.solve(), 20);
}

// Progress events of the solve driver, counted while reporting is on: the
// answer ('1', '0', '?'), restoring ('+' and 'r', else '*'), one 'L' per
// local-search round and one 'P' per preprocessing round.
TEST(CdstDriver, SolveDriverEvents) {
    struct row {
        const char* name;
        bool report, sat, limited, restore_all;
        int walks, rounds;
        std::int64_t one, zero, unknown, plus, restored, star, walked;
    };
    const std::vector<row> rows = {
        {"reporting off", false, true, false, true, 2, 3, 0, 0, 0, 0, 0, 0, 0},
        {"satisfiable", true, true, false, false, 0, 0, 1, 0, 0, 0, 0, 1, 0},
        {"unsatisfiable", true, false, false, false, 0, 0, 0, 1, 0, 0, 0, 1, 0},
        {"conflict limit", true, false, true, false, 0, 0, 0, 0, 1, 0, 0, 1, 0},
        {"restoring", true, false, false, true, 0, 0, 0, 1, 0, 1, 1, 0, 0},
        {"two walks", true, false, false, false, 2, 0, 0, 1, 0, 0, 0, 1, 2},
        {"preprocessing", true, true, false, false, 0, 3, 1, 0, 0, 0, 0, 1, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        cdst::options o = cdst::options::defaults();
        o.report = r.report;
        o.restore_all = r.restore_all ? 2 : 0;
        cdst::cd_solver s(o);
        s.init();
        load(s, r.sat ? random_ksat(40, 120, 3, 3) : pigeonhole(6));
        if (r.limited) s.limit("conflicts", 1);
        s.limit("localsearch", r.walks);
        s.limit("preprocessing", r.rounds);
        const int res = s.solve();
        EXPECT_EQ(res, r.limited ? 0 : r.sat ? 10 : 20);
        const auto& ev = s.internal->report_events;
        EXPECT_EQ(ev['1'], r.one);
        EXPECT_EQ(ev['0'], r.zero);
        EXPECT_EQ(ev['?'], r.unknown);
        EXPECT_EQ(ev['+'], r.plus);
        EXPECT_EQ(ev['r'], r.restored);
        EXPECT_EQ(ev['*'], r.star);
        EXPECT_EQ(ev['L'], r.walked);
        if (r.report && r.rounds) {
            EXPECT_GE(s.internal->stats.preprocessings, 2);
            EXPECT_EQ(ev['P'], s.internal->stats.preprocessings);
        } else {
            EXPECT_EQ(ev['P'], 0);
        }
    }
}

// The time of a progress line is the solving time with cdst.report_solve and
// the time since the solver was made without it.
TEST(CdstDriver, ReportTimeFollowsReportSolve) {
    for (const bool solving : {false, true}) {
        SCOPED_TRACE(solving);
        cdst::options o = cdst::options::defaults();
        o.report = true;
        o.report_solve = solving;
        o.profile_status = true;
        cdst::cd_solver s(o);
        s.init();
        load(s, random_ksat(40, 120, 3, 4));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_EQ(s.solve(), 10);
        const double t = s.internal->report_seconds;
        if (solving) {
            EXPECT_LT(t, 0.25);
        } else {
            EXPECT_GE(t, 0.3);
        }
    }
}

// The messages of a local search that settles the solve, and of deriving the
// failed assumptions afterwards.
TEST(CdstDriver, LocalSearchMessages) {
    zk::test::log_capture cap("cdst_driver_walk");
    {
        cdst::cd_solver s(cdst::options::defaults());
        s.init();
        formula f = random_ksat(30, 60, 3, 9);
        load(s, f);
        s.limit("localsearch", 3);
        ASSERT_EQ(solve_checked(s, f), 10);
        const std::string text = cap.take();
        EXPECT_NE(text.find("Local search determined formula to be satisfiable: SAT (10)"), std::string::npos)
            << text.substr(0, 3000);
    }
    {
        cdst::cd_solver s(cdst::options::defaults());
        s.init();
        load(s, formula{5, {{1, 2}, {3, 4, 5}, {-3, -4}, {-4, -5}}});
        s.assume(-1);
        s.assume(-2);
        s.limit("localsearch", 1);
        ASSERT_EQ(s.solve(), 20);
        const std::string text = cap.take();
        const auto at = text.find("Local search determined assumptions to be inconsistent: UNSAT (20)");
        ASSERT_NE(at, std::string::npos) << text.substr(0, 3000);
        const auto producing = text.find("producing failing assumptions", at);
        ASSERT_NE(producing, std::string::npos);
        EXPECT_NE(text.find("assumptions indeed failing", producing), std::string::npos);
    }
}

// Conflicts found in stable mode are counted apart.
TEST(CdstDriver, StableConflicts) {
    struct row {
        bool stabilize, only;
    };
    for (const row r : {row{true, true}, row{false, false}, row{true, false}}) {
        SCOPED_TRACE(testing::Message() << r.stabilize << r.only);
        cdst::options o = cdst::options::defaults();
        o.stabilize = r.stabilize;
        o.stabilize_only = r.only;
        o.stabilize_interval = 50;
        cdst::cd_solver s(o);
        s.init();
        load(s, pigeonhole(7));
        ASSERT_EQ(s.solve(), 20);
        const cdst::statistics& st = s.internal->stats;
        ASSERT_GT(st.conflicts, 100);
        if (r.only) {
            EXPECT_EQ(st.stable_conflicts, st.conflicts);
        } else if (!r.stabilize) {
            EXPECT_EQ(st.stable_conflicts, 0);
        } else {
            EXPECT_GT(st.stable_conflicts, 0);
            EXPECT_LT(st.stable_conflicts, st.conflicts);
        }
    }
}

// Assuming a literal freezes its variable once, however often the literal is
// assumed; both signs freeze twice; resetting melts what was frozen, and a
// variable frozen for good stays so.
TEST(CdstDriver, FrozenCounts) {
    cdst::cd_solver s(cdst::options::defaults());
    s.init();
    load(s, formula{4, {{1, 2}, {3, 4}, {-1, -3}}});
    cdst::InternalState& in = *s.internal;
    in.frozen_counts[4] = cdst::InternalState::k_frozen_for_good;
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        in.assume(1);
        in.assume(1);
        in.assume(2);
        in.assume(-2);
        in.assume(4);
        EXPECT_EQ(in.assumptions.size(), 4u);
        EXPECT_EQ(in.frozen_counts[1], 1u);
        EXPECT_EQ(in.frozen_counts[2], 2u);
        EXPECT_EQ(in.frozen_counts[3], 0u);
        EXPECT_TRUE(in.frozen(1) && in.frozen(2) && !in.frozen(3));
        in.reset_assumptions();
        EXPECT_TRUE(in.assumptions.empty());
        for (int v = 1; v <= 3; v++) {
            EXPECT_EQ(in.frozen_counts[std::size_t(v)], 0u) << v;
            EXPECT_EQ(in.amarks[std::size_t(v)], 0u) << v;
        }
        EXPECT_EQ(in.frozen_counts[4], cdst::InternalState::k_frozen_for_good);
    }
}

// No external propagator is attached: its propagation step fails exactly
// when a conflict is pending, and every model passes its check.
TEST(CdstDriver, ExternalPropagatorSteps) {
    cdst::cd_solver s(cdst::options::defaults());
    s.init();
    load(s, formula{2, {{1, 2}, {-1, 2}}});
    cdst::InternalState& in = *s.internal;
    EXPECT_TRUE(in.external_propagate());
    EXPECT_TRUE(in.external_check_model());
    in.conflict = in.clauses.front();
    EXPECT_FALSE(in.external_propagate());
    EXPECT_TRUE(in.external_check_model());
    in.conflict = cdst::k_no_reason;
    EXPECT_EQ(s.solve(), 10);
}

// Under a framework whose parameters hold the cdst table, initialisation takes
// the checking and tracing switches from there; without the table from the
// solver's own settings. The engine sets the log's debug depth of its
// category to its verbose level.
TEST(CdstDriver, SwitchesAndDebugDepthFromTheFramework) {
    zk::test::log_capture cap("cdst_driver_params");
    cdst::options o = cdst::options::defaults();
    o.solver_api_tracing = true;
    o.check_internal = false;
    o.check_proof = true;
    o.verbose_level = 2;
    {
        cdst::cd_solver s(o);
        s.init();
        EXPECT_TRUE(s.api_tracing);
        EXPECT_FALSE(s.check_internal);
        EXPECT_TRUE(s.check_proof);
        EXPECT_EQ(cap.log().get_debug_depth(zk::logs::category_type::cdst), 2);
    }
    cap.params().merge_map(cdst::make_param_table());
    ASSERT_TRUE(cap.params().set_bool(1002, false));
    ASSERT_TRUE(cap.params().set_bool(1014, true));
    ASSERT_TRUE(cap.params().set_bool(1020, false));
    o.verbose_level = 3;
    cdst::cd_solver s(o);
    s.init();
    EXPECT_FALSE(s.api_tracing);
    EXPECT_TRUE(s.check_internal);
    EXPECT_FALSE(s.check_proof);
    EXPECT_EQ(cap.log().get_debug_depth(zk::logs::category_type::cdst), 3);
}

// Queue shuffling restamps the queue from the stamp of the unassigned
// position down, walking from its last variable back.
TEST(CdstDriver, QueueShuffleStampsFromTheQueueStamp) {
    for (bool random : {false, true}) {
        cdst::options o = cdst::options::defaults();
        o.shuffle = true;
        o.shuffle_random = random;
        cdst::cd_solver s(o);
        s.init();
        s.reserve(12);
        cdst::InternalState& in = *s.internal;
        std::vector<int> before;
        for (int v = in.queue_last; v; v = in.qprev[v]) before.push_back(v);
        in.bumped += 40;  // stamps handed out beyond the one of the unassigned position
        const std::int64_t qs = in.queue_stamp;
        in.shuffle_queue();
        std::vector<int> after;
        std::int64_t expect = qs;
        for (int v = in.queue_last; v; v = in.qprev[v]) {
            after.push_back(v);
            EXPECT_EQ(in.stamps[std::size_t(v)], expect--) << random << " var " << v;
        }
        EXPECT_EQ(after.size(), 12u);
        EXPECT_EQ(in.queue_unassigned, in.queue_last);
        EXPECT_EQ(in.queue_stamp, qs);
        if (!random) {
            // the reversed order: the old first is the new last
            EXPECT_EQ(after.front(), before.back());
            EXPECT_EQ(after.back(), before.front());
        }
    }
}

// Progress lines with cdst.report, not quiet and a verbose level: the event
// code and the values, a header of three name lines before the first line of
// every solve and before every twentieth line.
TEST(CdstDriver, ProgressLinesWithHeaders) {
    zk::test::log_capture cap("cdst_report");
    cdst::options o = cdst::options::defaults();
    o.report = true;
    o.verbose_level = 1;
    cdst::cd_solver s(o);
    s.init();
    load(s, pigeonhole(5));
    ASSERT_EQ(s.solve(), 20);
    const std::string text = cap.take();
    std::vector<std::string> lines;
    for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        if (text.find("[cdst] c ", at) < nl) lines.push_back(text.substr(at, nl - at));
    ASSERT_GE(lines.size(), 4u) << text;
    auto body = [](const std::string& l) {
        const std::size_t c = l.find("c ");
        return c == std::string::npos ? std::string() : l.substr(c);
    };
    // the header comes first: seconds, MB and level each on their own line
    EXPECT_NE(body(lines[0]).find("seconds"), std::string::npos) << lines[0];
    EXPECT_NE(body(lines[1]).find("MB"), std::string::npos) << lines[1];
    EXPECT_NE(body(lines[2]).find("level"), std::string::npos) << lines[2];
    EXPECT_NE(body(lines[0]).find("reductions"), std::string::npos) << lines[0];
    EXPECT_NE(body(lines[1]).find("restarts"), std::string::npos) << lines[1];
    EXPECT_NE(body(lines[2]).find("maxvar"), std::string::npos) << lines[2];
    std::size_t headers = 0, shown = 0;
    for (const std::string& l : lines) {
        if (body(l).find("seconds") != std::string::npos) headers++;
        else if (body(l).find("MB") == std::string::npos && body(l).find("level") == std::string::npos) shown++;
    }
    EXPECT_EQ(headers, 1 + (shown - 1) / 20) << text;
    EXPECT_EQ(std::int64_t(shown), [&] {
        std::int64_t n = 0;
        for (std::int64_t k : s.internal->report_events) n += k;
        return n;
    }());
    // a new solve starts again with a header
    s.add(1), s.add(0);
    s.solve();
    EXPECT_NE(cap.take().find("seconds"), std::string::npos);
    // quiet: events, no lines
    cdst::options q = o;
    q.quiet_mode = true;
    cdst::cd_solver t(q);
    t.init();
    load(t, pigeonhole(4));
    t.solve();
    EXPECT_EQ(cap.take().find("[cdst] c "), std::string::npos);
}

// The resource report gives the solving time as a duration text and, when
// the memory query fails, its warning and 0 MB.
TEST(CdstDriver, ResourceUsageLines) {
    zk::test::log_capture cap("cdst_resources");
    cdst::cd_solver s;
    s.init();
    load(s, pigeonhole(4));
    ASSERT_EQ(s.solve(), 20);
    cap.take();
    s.internal->print_resource_usage();
    std::string text = cap.take();
    const std::size_t at = text.find("solving time           : ");
    ASSERT_NE(at, std::string::npos) << text;
    const std::string rest = text.substr(at, text.find('\n', at) - at);
    EXPECT_TRUE(rest.find("(mks)") != std::string::npos || rest.find("(ms)") != std::string::npos) << rest;
    EXPECT_EQ(text.find("Failed at GetProcessMemoryInfo."), std::string::npos);
    zk::user_and_system_info::set_process_status_file(cap.dir().string() + "/none");
    s.internal->print_resource_usage();
    zk::user_and_system_info::set_process_status_file("");
    text = cap.take();
    EXPECT_NE(text.find("{WARNG}"), std::string::npos) << text;
    EXPECT_NE(text.find("Failed at GetProcessMemoryInfo."), std::string::npos) << text;
    EXPECT_NE(text.find("maximum process memory : 0.000  MB"), std::string::npos) << text;
}
