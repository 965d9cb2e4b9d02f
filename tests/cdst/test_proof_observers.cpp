// Rules the proof observers keep across a run: they time their work in the
// profiling module "checking" (every slot and the LRAT checker's final count,
// in each observer configuration, brackets balanced, nothing below the
// module's level); the LRAT checker's final count carries its finalizations
// over a failed check; the LRAT proof file ends with the last addition; the
// chain builder keeps a tautology's literals as they are (sorted) and quotes
// the clause of the event with its id.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cnf_oracle.h"
#include "proof_test_util.h"
#include "sat/cdst/internal.h"
#include "sat/cdst/proof/lrat_builder.h"
#include "sat/cdst/proof/lrat_checker.h"
#include "sat/cdst/proof/proof.h"
#include "sat/cdst/proof/tracer.h"
#include "sat/cdst/search/profile.h"
#include "tests/framework/log_capture.h"

using namespace cdst_test;

namespace {

cdst::raw_clause rc(std::int32_t id, std::vector<int> lits) {
    cdst::raw_clause c;
    c.id = id;
    c.lits = std::move(lits);
    return c;
}

}  // namespace

TEST(ProofCheckingClock, ObserversRunInsideTheCheckingModule) {
    zk::test::log_capture cap("cdst_checking_clock");
    struct row {
        bool lrat, external, lrat_checker;
        std::int64_t level;
        bool timed;
    };
    const std::vector<row> rows = {
        {false, false, true, 2, true}, {true, false, true, 2, true}, {true, true, true, 2, true},
        {false, true, false, 3, true}, {true, false, true, 1, false},
    };
    const formula f = pigeonhole(6);
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "lrat " << r.lrat << " external " << r.external << " level " << r.level);
        cdst::options o = cdst::options::defaults();
        o.check_internal = o.check_proof = true;
        o.lrat_use = r.lrat, o.lrat_external_use = r.external, o.check_proof_lrat = r.lrat_checker;
        o.profile_status = true;
        o.profile_level = r.level;
        cdst::cd_solver s(o);
        s.init();
        load(s, f);
        ASSERT_EQ(s.solve(), 20);
        cdst::InternalState& in = *s.internal;
        cdst::Proof* p = cdst::proof_of(in);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->failures(), 0u);
        const cdst::profile_record& checking = in.profiles.modules[cdst::pm_checking];
        EXPECT_STREQ(checking.name, "checking");
        EXPECT_FALSE(checking.active);
        if (r.timed) {
            EXPECT_GT(checking.total, 0.0);
        } else {
            EXPECT_EQ(checking.total, 0.0);
        }
        // the end of a solve once more: the LRAT checker's finalizations and
        // final count are timed; the other observers do nothing with them
        const double before = checking.total;
        cdst::finalize_proof_observers(in);
        EXPECT_FALSE(checking.active);
        if (r.timed && r.lrat_checker) {
            EXPECT_GT(checking.total, before);
        } else {
            EXPECT_EQ(checking.total, before);
        }
        const std::string text = cap.take();
        EXPECT_EQ(text.find("Such profiling"), std::string::npos) << text.substr(0, 2000);
    }
}

// A failed final count keeps the finalizations it counted: the next count
// sees them together with the new ones, so the failure is reported again
// instead of being forgotten.
TEST(ProofCheckingClock, FailedFinalCountKeepsItsFinalizations) {
    cdst::LratChecker c(nullptr, true, false);
    c.add_original_clause(rc(1, {1, 2}));
    c.add_original_clause(rc(2, {-1}));
    c.finalize_clause(rc(1, {1, 2}));
    EXPECT_FALSE(c.finalize_check());
    EXPECT_EQ(c.failures, 1u);
    c.finalize_clause(rc(1, {2, 1}));
    c.finalize_clause(rc(2, {-1}));
    EXPECT_FALSE(c.finalize_check());  // three finalizations for two clauses
    EXPECT_EQ(c.failures, 2u);
    // a count that matched starts afresh
    cdst::LratChecker d(nullptr, true, false);
    d.add_original_clause(rc(1, {1, 2}));
    d.finalize_clause(rc(1, {1, 2}));
    EXPECT_TRUE(d.finalize_check());
    d.finalize_clause(rc(1, {1, 2}));
    EXPECT_TRUE(d.finalize_check());
    EXPECT_EQ(d.failures, 0u);
}

// Deletions that no LRAT addition follows are not written at the end of the
// proof, in either encoding; the ones before an addition are.
TEST(ProofTracerEnd, TrailingLratDeletionsStayUnwritten) {
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary);
        auto f = std::make_shared<proof_test::memory_file>();
        cdst::Tracer t(f, "mem.lrat", binary, true, false, false);
        t.set_first_id(3);
        t.delete_clause(rc(2, {1, 2}));
        t.add_derived_clause(rc(4, {}), {1, 3});
        t.delete_clause(rc(1, {-1}));
        t.delete_clause(rc(4, {}));
        t.finalize_proof(4);
        EXPECT_EQ(f->data, binary ? std::string("d\x04\x00" "a\x04\x00\x02\x06\x00", 9)
                                  : std::string("3  d 2  0\n4  0 1 3 0\n"));
        EXPECT_EQ(t.failures, 0u);
    }
}

// The builder sorts a clause by variable (negative first) and drops repeated
// literals, except in a tautology, which keeps its sorted literals with their
// repetitions and gets no watches; it still joins chains as a stored clause
// but never propagates.
TEST(ProofBuilderTautology, KeepsItsSortedLiteralsWithRepetitions) {
    zk::test::log_capture cap("cdst_builder_tautology");
    struct row {
        std::vector<int> lits;
        const char* shown;
    };
    const std::vector<row> rows = {
        {{2, 1, 1, -2}, " [ci=5] {size=4}: 1 1 -2 2 "},
        {{3, -3, 3, 1, 1}, " [ci=5] {size=5}: 1 1 -3 3 3 "},
        {{-4, 4}, " [ci=5] {size=2}: -4 4 "},
    };
    for (const row& r : rows) {
        cdst::LratBuilder b(nullptr);
        b.add_original_clause(rc(5, r.lits));
        const std::string text = cap.take();
        EXPECT_NE(text.find(std::string("LRAT BUILDER clause not added to watchers: ") + r.shown), std::string::npos)
            << text;
        EXPECT_EQ(b.failures, 0u);
    }
    // a clause with repetitions but no tautology is stored without them: the
    // unit (1) and the clause (-1 2 2) give the chain [unit, clause] for (2)
    cdst::LratBuilder b(nullptr);
    b.add_original_clause(rc(1, {2, -1, 2}));
    b.add_original_clause(rc(2, {1}));
    std::vector<unsigned> chain;
    EXPECT_TRUE(b.add_clause_get_proof(rc(3, {2}), chain));
    EXPECT_EQ(chain, (std::vector<unsigned>{2, 1}));
    EXPECT_EQ(cap.take().find("not added to watchers"), std::string::npos);
    // a clause propagation cannot refute: refused, quoted with its own id
    EXPECT_FALSE(b.add_clause_get_proof(rc(4, {-2, 3, 3}), chain));
    EXPECT_TRUE(chain.empty());
    const std::string text = cap.take();
    EXPECT_NE(text.find("Failed to build chain for clause:  [ci=4] {size=3}: -2 3 3 "), std::string::npos) << text;
}

// The end of a run finalizes every clause still alive exactly once: the end
// of the solve sends them to the map observers and the LRAT checker's final
// count, and ending the run adds nothing for them. The finalizing line names
// the caller's variable count, which compaction does not lower.
TEST(ProofFinalization, EachLiveClauseOnceAndTheCallersVariableCount) {
    struct recorder : cdst::Observer {
        std::vector<std::int32_t> finalized;
        bool add_original_clause(const cdst::raw_clause&) override { return true; }
        bool add_derived_clause(const cdst::raw_clause&) override { return true; }
        bool delete_clause(const cdst::raw_clause&) override { return true; }
        bool finalize_clause(const cdst::raw_clause& c) override {
            finalized.push_back(c.id);
            return true;
        }
    };
    zk::test::log_capture cap("cdst_finalize_once");
    // variables 1..5 unused: compaction drops them; 8, 9, 10 refuted by all eight sign patterns
    formula f{10, {{6, -7}, {-6, 7}}};
    for (int m = 0; m < 8; m++) f.clauses.push_back({m & 1 ? -8 : 8, m & 2 ? -9 : 9, m & 4 ? -10 : 10});
    for (const bool lrat : {false, true}) {
        SCOPED_TRACE(lrat);
        cdst::options o = cdst::options::defaults();
        o.check_internal = o.check_proof = true;
        o.lrat_use = lrat;
        cdst::cd_solver s(o);
        s.init();
        load(s, f);
        cdst::InternalState& in = *s.internal;
        cdst::Proof* p = cdst::proof_of(in);
        ASSERT_NE(p, nullptr);
        auto seen = std::make_shared<recorder>();
        p->observers[1] = seen;
        in.compact_variables();
        ASSERT_EQ(in.max_var, 5);
        cap.take();
        ASSERT_EQ(s.solve(), 20);
        EXPECT_EQ(cdst::finish_proof(in, 20), 20);
        EXPECT_EQ(p->failures(), 0u);
        ASSERT_FALSE(seen->finalized.empty());
        std::vector<std::int32_t> ids = seen->finalized;
        std::sort(ids.begin(), ids.end());
        EXPECT_TRUE(std::adjacent_find(ids.begin(), ids.end()) == ids.end()) << "a clause finalized twice";
        EXPECT_EQ(p->lrat_checker->finalized, seen->finalized.size());
        const std::string text = cap.take();
        EXPECT_NE(text.find("finalizing (vars = 10)"), std::string::npos) << text.substr(0, 3000);
        EXPECT_EQ(text.find("Finalize check failed"), std::string::npos) << text.substr(0, 3000);
    }
}
