// Assumptions with failed-assumption checks, one-shot limits, termination
// and time limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "cnf_oracle.h"
#include "sat/cdst/proof/proof.h"
#include "sat/cdst/proof/proof_hook.h"
#include "sat/cdst/external.h"
#include "sat/cdst/internal.h"
#include "tests/framework/log_capture.h"

using namespace cdst_test;

TEST(CdstAssumptions, FailedSubsetIsACore) {
    std::mt19937 g(99);
    int unsat_seen = 0, sat_seen = 0;
    for (int i = 0; i < 60; i++) {
        const formula f = random_ksat(40, 150, 3, 3000 + i);
        std::vector<int> as;
        for (int k = 0; k < 8; k++) {
            int v = int(g() % 40) + 1;
            as.push_back(g() & 1 ? v : -v);
        }
        cdst::cd_solver s;
        s.init();
        load(s, f);
        for (int a : as) ASSERT_TRUE(s.assume(a));
        const int res = s.solve();
        ASSERT_EQ(res, minisat_status(f, as)) << "instance " << i;
        if (res == 10) {
            sat_seen++;
            const auto m = model_of(s, f.vars);
            EXPECT_TRUE(satisfies(f, m));
            for (int a : as) EXPECT_EQ(m[std::size_t(std::abs(a))], a > 0 ? 1 : -1);
            continue;
        }
        unsat_seen++;
        std::vector<int> core;
        for (int a : as)
            if (s.failed(a)) core.push_back(a);
        EXPECT_EQ(minisat_status(f, core), 20) << "failed set is no core, instance " << i;
        for (int a : as)
            if (std::find(as.begin(), as.end(), -a) == as.end() && !s.failed(a)) {
                EXPECT_FALSE(s.failed(-a)) << "negation of an assumption reported failed";
            }
        // assumptions hold for one solve only
        const int again = s.solve();
        EXPECT_EQ(again, minisat_status(f));
    }
    EXPECT_GT(unsat_seen, 0);
    EXPECT_GT(sat_seen, 0);
}

TEST(CdstAssumptions, RootFalseAssumptionAloneFails) {
    cdst::cd_solver s;
    s.init();
    s.add(-3);
    s.add(0);
    s.add(1);
    s.add(2);
    s.add(0);
    s.assume(1);
    s.assume(3);
    s.assume(2);
    ASSERT_EQ(s.solve(), 20);
    EXPECT_TRUE(s.failed(3));
    EXPECT_FALSE(s.failed(1));
    EXPECT_FALSE(s.failed(2));
    EXPECT_FALSE(s.failed(7));  // never used
}

// Of two falsified assumptions the one on the lower level is analysed: with
// assumptions 1..5 decided in order, 5 falsifies 6 (level 5) while 3 already
// falsified 7 (level 3), so 7 and 3 fail and 6 and 5 do not. The clause of
// the negated failed assumptions is derived and deleted at once.
TEST(CdstAssumptions, LowestFalsifiedLevelIsAnalysed) {
    struct events : cdst::proof_hook {
        std::vector<std::vector<int>> derived, deleted;
        void add_original_clause(const cdst::raw_clause&) override {}
        void add_derived_clause(const cdst::raw_clause& c) override { derived.push_back(c.lits); }
        void delete_clause(const cdst::raw_clause& c) override { deleted.push_back(c.lits); }
    };
    cdst::options o = cdst::options::defaults();
    o.lucky = false;
    cdst::cd_solver s(o);
    s.init();
    auto rec = std::make_shared<events>();
    s.internal->set_proof_hook(rec);
    load(s, formula{8, {{-5, -6}, {-3, -7}, {1, 2, 8}, {-8, 4, 5}}});
    for (int a : {1, 2, 3, 4, 5, 6, 7}) s.assume(a);
    ASSERT_EQ(s.solve(), 20);
    for (int a : {7, 3}) EXPECT_TRUE(s.failed(a)) << a;
    for (int a : {1, 2, 4, 5, 6}) EXPECT_FALSE(s.failed(a)) << a;
    ASSERT_FALSE(rec->derived.empty());
    std::vector<int> core = rec->derived.back();
    std::sort(core.begin(), core.end());
    EXPECT_EQ(core, (std::vector<int>{-7, -3}));
    ASSERT_FALSE(rec->deleted.empty());
    EXPECT_EQ(rec->deleted.back(), rec->derived.back());
    // a clash between x and -x fails both, with no clause
    const std::size_t before = rec->derived.size();
    s.assume(2);
    s.assume(-2);
    ASSERT_EQ(s.solve(), 20);
    EXPECT_TRUE(s.failed(2));
    EXPECT_TRUE(s.failed(-2));
    EXPECT_EQ(rec->derived.size(), before);
}

TEST(CdstAssumptions, FailedOutsideUnsatisfiedStateIsRefused) {
    cdst::cd_solver s;
    s.init();
    s.add(1);
    s.add(2);
    s.add(0);
    s.assume(-1);
    ASSERT_EQ(s.solve(), 10);
    EXPECT_FALSE(s.failed(-1));
    EXPECT_EQ(s.state(), cdst::SATISFIED);
}

TEST(CdstAssumptions, InternalChecksAgreeWithAnswers) {
    cdst::options o = cdst::options::defaults();
    o.check_internal = true;
    for (int i = 0; i < 10; i++) {
        const formula f = random_ksat(30, 120, 3, 4000 + i);
        cdst::cd_solver s(o);
        s.init();
        load(s, f);
        s.assume(1);
        s.assume(-2);
        s.assume(3);
        const int res = s.solve();
        ASSERT_EQ(res, minisat_status(f, {1, -2, 3}));
        if (res == 10) {
            EXPECT_TRUE(s.external->check_satisfiable());
        } else {
            EXPECT_TRUE(s.external->check_failing());
        }
    }
}

TEST(CdstLimits, ConflictAndDecisionLimitsGiveUnknown) {
    const formula hard = pigeonhole(8);
    struct row {
        const char* name;
        int value;
    };
    for (const row& r : {row{"conflicts", 0}, row{"conflicts", 500}, row{"decisions", 200}}) {
        cdst::options o = cdst::options::defaults();
        o.lucky = false;
        cdst::cd_solver s(o);
        s.init();
        load(s, hard);
        ASSERT_TRUE(s.limit(r.name, r.value));
        EXPECT_EQ(s.solve(), 0) << r.name << " " << r.value;
        const cdst::statistics& st = s.internal->stats;
        if (std::string(r.name) == "conflicts") {
            // checked between conflicts: a burst of conflicts may pass the limit
            EXPECT_GE(st.conflicts, r.value);
            EXPECT_LT(st.conflicts, r.value + 50);
        } else {
            EXPECT_EQ(st.decisions, r.value);
        }
        EXPECT_EQ(s.state(), cdst::UNKNOWN);
        // the limit applied to one solve only: the next one finishes
        EXPECT_EQ(s.solve(), 20);
    }
    cdst::cd_solver s;
    s.init();
    EXPECT_FALSE(s.limit("conflict", 3));  // unknown name
}

TEST(CdstLimits, TerminationCountdownAndTimeLimit) {
    {
        cdst::cd_solver s;
        s.init();
        load(s, pigeonhole(9));
        ASSERT_TRUE(s.limit("terminate", 5));
        EXPECT_EQ(s.solve(), 102);
        EXPECT_EQ(s.solve(), 20);  // countdown and flag are gone
    }
    {
        cdst::options o = cdst::options::defaults();
        ASSERT_TRUE(o.set("cdst.search_time_limit", "0.1"));  // held at the minimum 1.0
        EXPECT_EQ(o.search_time_limit, 1.0);
        cdst::cd_solver s(o);
        s.init();
        load(s, pigeonhole(12));
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(s.solve(), 102);
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_GE(secs, 1.0);
        EXPECT_LT(secs, 5.0);
        // a later solve measures from its own start
        s.add(1);
        s.add(0);
        s.limit("conflicts", 10);
        EXPECT_EQ(s.solve(), 0);
    }
}

namespace {
// A global timer that has run for `elapsed` of its `limit` seconds.
cdst::global_timer_probe timer_at(double elapsed, double limit, bool running = true) {
    return [=] {
        cdst::global_timer_view v;
        v.exists = true;
        v.running = running;
        v.elapsed_seconds = elapsed;
        v.limit_seconds = limit;
        return v;
    };
}
}  // namespace

TEST(CdstLimits, GlobalTimerOnlyWhileRunning) {
    for (bool running : {false, true}) {
        cdst::cd_solver s;
        s.init();
        load(s, pigeonhole(8));
        s.internal->set_global_timer(timer_at(10, 5, running));
        EXPECT_EQ(s.solve(), running ? 102 : 20);
    }
}

// A running global timer already past its limit when the solve starts ends
// it at once, before any search work.
TEST(CdstLimits, ExpiredGlobalTimerStopsTheSolveAtItsStart) {
    cdst::cd_solver s;
    s.init();
    load(s, pigeonhole(8));
    s.internal->set_global_timer(timer_at(10, 5));
    EXPECT_EQ(s.solve(), 102);
    EXPECT_EQ(s.internal->stats.conflicts, 0);
    EXPECT_EQ(s.internal->stats.decisions, 0);
}

TEST(CdstLimits, OldProcessDoesNotTimeOutNextSolve) {
    cdst::options o = cdst::options::defaults();
    o.search_time_limit = 1.0;
    cdst::cd_solver s(o);
    s.init();
    load(s, random_ksat(50, 200, 3, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const int res = s.solve();
    EXPECT_TRUE(res == 10 || res == 20);
}

// The clause of the negated failed assumptions goes to the proof checkers,
// with the solver's own chain or without one, while later incremental solves
// go on under the same checkers; no checker objects and every failed set is
// refuted by the formula together with it.
TEST(CdstAssumptions, FailedClauseIsCheckedByTheProofCheckers) {
    for (const bool lrat : {true, false}) {
        int analysed = 0;
        for (int i = 0; i < 12; i++) {
            cdst::options o = cdst::options::defaults();
            o.check_internal = true;
            o.check_proof = true;
            o.lrat_use = lrat;
            const formula f = random_ksat(40, 150, 3, 5100 + i);
            cdst::cd_solver s(o);
            s.init();
            s.reserve(f.vars);
            s.internal->set_original_count(std::int32_t(f.clauses.size()));
            load(s, f);
            std::mt19937 g(77 + i);
            for (int round = 0; round < 6; round++) {
                std::vector<int> as;
                for (int k = 0; k < 10; k++) as.push_back(int(g() % 40 + 1) * (g() & 1 ? 1 : -1));
                for (int a : as) ASSERT_TRUE(s.assume(a));
                const int res = solve_checked(s, f, as);
                if (res != 20) continue;
                std::vector<int> core;
                for (int a : as)
                    if (s.failed(a) && std::find(core.begin(), core.end(), a) == core.end()) core.push_back(a);
                ASSERT_FALSE(core.empty());
                EXPECT_EQ(minisat_status(f, core), 20) << "failed set is not refuted";
                analysed++;
            }
            const cdst::Proof* p = cdst::proof_of(*s.internal);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->failures(), 0u) << "lrat " << lrat << " formula " << i;
        }
        EXPECT_GT(analysed, 10) << lrat;
    }
}

// Both time-outs name their times as duration texts.
TEST(CdstLimits, TimeOutMessagesGiveDurations) {
    zk::test::log_capture cap("cdst_timeouts");
    {
        cdst::options o = cdst::options::defaults();
        o.search_time_limit = 0.2;  // below the parameter's minimum, for a short test
        cdst::cd_solver s(o);
        s.init();
        load(s, pigeonhole(11));
        EXPECT_EQ(s.solve(), 102);
        const std::string text = cap.take();
        const std::size_t at = text.find("CDST search aborted after <local search> timeout: ");
        ASSERT_NE(at, std::string::npos) << text;
        const std::string line = text.substr(at, text.find('\n', at) - at);
        EXPECT_NE(line.find(" (ms) (limit = 0.2 sec)"), std::string::npos) << line;
    }
    {
        cdst::cd_solver s;
        s.init();
        load(s, pigeonhole(11));
        s.internal->set_global_timer(timer_at(1.9, 2));
        EXPECT_EQ(s.solve(), 102);
        const std::string text = cap.take();
        const std::size_t at = text.find("CDST search aborted after <global search> timeout: ");
        ASSERT_NE(at, std::string::npos) << text;
        const std::string line = text.substr(at, text.find('\n', at) - at);
        EXPECT_NE(line.find(" (sec) (limit = 2.000 (sec))"), std::string::npos) << line;
    }
}
