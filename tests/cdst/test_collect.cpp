// Garbage collection, learned-clause glue, on-the-fly strengthening and the
// shrinking reap: the root sweep strips root-false literals and retires
// satisfied clauses, the watch lists stay complete (binary entries first,
// blocking literal = the other watched literal) after both the in-place and
// the copying collection, and the glue of a learned clause counts the levels
// below the conflict level.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <set>

#include "cnf_oracle.h"
#include "sat/cdst/internal.h"
#include "sat/cdst/search/reap.h"
#include "sat/cdst/proof/proof.h"
#include "tests/framework/log_capture.h"

using namespace cdst_test;

namespace {

// Every live clause is watched exactly by its first two literals; binary
// entries precede longer ones in every list; long entries block on the
// other watched literal.
void expect_watches_complete(cdst::InternalState& in) {
    std::map<cdst::cref, int> seen;
    for (int v = 1; v <= in.max_var; v++)
        for (int lit : {v, -v}) {
            bool longer = false;
            for (const cdst::Watch& w : in.watches[cdst::vlit(lit)]) {
                cdst::Clause* c = in.cl(w.clause());
                ASSERT_FALSE(c->garbage() && !c->reason()) << "watch of a dropped clause";
                EXPECT_EQ(w.binary(), c->size == 2);
                if (w.binary()) { EXPECT_FALSE(longer) << "binary watch after a long one for " << lit; }
                else longer = true;
                const int* l = c->lits();
                ASSERT_TRUE(l[0] == lit || l[1] == lit) << "watch by an unwatched literal";
                EXPECT_EQ(w.blit, l[0] == lit ? l[1] : l[0]);
                seen[w.clause()]++;
            }
        }
    for (cdst::cref r : in.clauses) {
        if (in.cl(r)->garbage()) continue;
        EXPECT_EQ(seen[r], 2) << "clause of size " << in.cl(r)->size;
    }
}

std::multiset<std::set<int>> live_clauses(cdst::InternalState& in) {
    std::multiset<std::set<int>> out;
    for (cdst::cref r : in.clauses) {
        if (in.cl(r)->garbage()) continue;
        const std::vector<int> e = external_literals(in, r);
        out.insert(std::set<int>(e.begin(), e.end()));
    }
    return out;
}

}  // namespace

TEST(CdstCollect, RootSweepAndBothCollectionKinds) {
    for (const char* arena_type : {"1", "2", "3"}) {
        cdst::options o = cdst::options::defaults();
        o.check_proof = true;
        ASSERT_TRUE(o.set("cdst.arena_type", arena_type));
        cdst::cd_solver s(o);
        s.init();
        const formula f{9, {{1, 2, 3, 4}, {-1, 5, 6}, {1, 8, 9}, {2, 7}, {3, 5, 7, 9}, {-2, -3, 6}, {4, -6, 8}}};
        s.reserve(f.vars);
        s.internal->set_original_count(std::int32_t(f.clauses.size() + 1));
        cdst::connect_proof_checkers(*s.internal);
        load(s, f);
        s.add(-1);
        s.add(0);
        cdst::InternalState& in = *s.internal;
        ASSERT_EQ(in.level(), 0);
        in.garbage_collection(true);  // first collection: in place
        const std::multiset<std::set<int>> want = {{2, 3, 4}, {8, 9}, {2, 7}, {3, 5, 7, 9}, {-2, -3, 6}, {4, -6, 8}};
        EXPECT_EQ(live_clauses(in), want) << "arena_type " << arena_type;
        expect_watches_complete(in);
        in.garbage_collection(true);  // second: copying, in the arena order
        EXPECT_EQ(live_clauses(in), want);
        expect_watches_complete(in);
        const int res = s.solve();
        EXPECT_EQ(res, 10);
        EXPECT_TRUE(satisfies(f, model_of(s, f.vars)));
        EXPECT_EQ(s.val(1), -1);
        EXPECT_EQ(cdst::finish_proof(in, res), res) << "proof checker rejected the stripped clauses";
    }
}

// A copying collection writes into the block the collection before it left
// behind (its pages are in place already) instead of a new one, and the
// clauses and watches come out as they would in a new block.
TEST(CdstCollect, CopyingCollectionReusesTheFormerArena) {
    cdst::options o = cdst::options::defaults();
    cdst::cd_solver s(o);
    s.init();
    formula f{60, {}};
    for (int k = 1; k + 2 <= 60; k++) f.clauses.push_back({k, -(k + 1), k + 2});
    load(s, f);
    cdst::InternalState& in = *s.internal;
    in.garbage_collection(true);  // in place
    const std::multiset<std::set<int>> want = live_clauses(in);
    in.garbage_collection(true);  // copying
    const std::uint32_t* former = in.gc_spare_arena.data();
    ASSERT_NE(former, nullptr) << "the arena before the copy is kept";
    in.garbage_collection(true);  // copying again: into the kept block
    EXPECT_EQ(in.arena.data(), former);
    EXPECT_EQ(live_clauses(in), want);
    expect_watches_complete(in);
    EXPECT_EQ(s.solve(), 10);
    EXPECT_TRUE(satisfies(f, model_of(s, f.vars)));
}

TEST(CdstCollect, WatchesCompleteAfterReductionsInSearch) {
    for (const char* arena_type : {"1", "3"}) {
        cdst::options o = cdst::options::defaults();
        ASSERT_TRUE(o.set("cdst.reduce_interval", "10"));
        ASSERT_TRUE(o.set("cdst.arena_type", arena_type));
        cdst::cd_solver s(o);
        s.init();
        const formula f = random_ksat(120, 511, 3, 31);
        load(s, f);
        ASSERT_TRUE(s.limit("conflicts", 3000));
        s.solve();
        cdst::InternalState& in = *s.internal;
        EXPECT_GT(in.stats.reductions, 3);
        in.backtrack(0);
        in.garbage_collection(true);
        expect_watches_complete(in);
        for (cdst::cref r : in.clauses) EXPECT_FALSE(in.cl(r)->garbage());
    }
}

// The clause counters follow the clause list through search, inprocessing,
// reductions and flushes: live irredundant literals, retired-but-uncollected
// clauses with their bytes (24 + 4n rounded up to 8) and literals, and every
// flushed clause counted once.
TEST(CdstCollect, ClauseCountersMatchTheClauseList) {
    for (const int which : {0, 1, 2, 3}) {
        const bool flush = which & 1;
        cdst::options o = cdst::options::defaults();
        ASSERT_TRUE(o.set("cdst.reduce_interval", "10"));
        if (flush) {
            ASSERT_TRUE(o.set("cdst.flush_use", "true"));
            ASSERT_TRUE(o.set("cdst.flush_init", "200"));
            ASSERT_TRUE(o.set("cdst.flush_factor", "1"));
        }
        cdst::cd_solver s(o);
        s.init();
        const formula f = which < 2 ? random_ksat(120, 511, 3, 31) : pigeonhole(7);
        load(s, f);
        ASSERT_TRUE(s.limit("conflicts", 4000));
        s.solve();
        cdst::InternalState& in = *s.internal;
        const auto recount = [&]() {
            std::int64_t irr = 0, red = 0, irr_lits = 0, garbage = 0, bytes = 0, lits = 0;
            for (cdst::cref r : in.clauses) {
                const cdst::Clause* c = in.cl(r);
                if (c->garbage()) {
                    garbage++;
                    bytes += std::int64_t(cdst::clause_bytes(c->size));
                    lits += c->size;
                } else if (c->redundant()) {
                    red++;
                } else {
                    irr++;
                    irr_lits += c->size;
                }
            }
            EXPECT_EQ(in.stats.irredundant_current, irr);
            EXPECT_EQ(in.stats.redundant_current, red);
            EXPECT_EQ(in.stats.irredundant_literals, irr_lits);
            EXPECT_EQ(in.stats.garbage_clauses, garbage);
            EXPECT_EQ(in.stats.garbage_bytes, bytes);
            EXPECT_EQ(in.stats.garbage_literals, lits);
        };
        recount();
        EXPECT_GE(in.stats.clauses_added, in.stats.clauses_current);
        EXPECT_EQ(in.stats.clauses_added, in.stats.redundant_added + in.stats.irredundant_added);
        EXPECT_GE(in.stats.irredundant_added, std::int64_t(f.clauses.size()) - in.stats.original_units);
        if (flush) {
            EXPECT_GT(in.stats.flushes, 0);
            EXPECT_GT(in.stats.flushed_learned, 0);
        } else {
            EXPECT_EQ(in.stats.flushed_learned + in.stats.flushed_hyper, 0);
        }
        in.backtrack(0);
        in.garbage_collection(true);
        recount();
        EXPECT_EQ(in.stats.garbage_clauses, 0);
        EXPECT_EQ(in.stats.garbage_bytes, 0);
    }
}

// Under assumptions a, b, c the two clauses (-a -b -c x) and (-a -b -c -x)
// conflict on level 3 and teach (-a -b -c): three levels, glue 2 (the levels
// below the conflict level), so the clause is kept in tier one.
TEST(CdstCollect, GlueCountsTheLevelsBelowTheConflict) {
    cdst::options o = cdst::options::defaults();
    ASSERT_TRUE(o.set("cdst.lucky", "false"));
    ASSERT_TRUE(o.set("cdst.otfs_use", "false"));
    cdst::cd_solver s(o);
    s.init();
    const formula f{5, {{-1, -2, -3, 4}, {-1, -2, -3, -4}, {1, 5}, {2, -5}}};
    load(s, f);
    for (int a : {1, 2, 3}) s.assume(a);
    EXPECT_EQ(s.solve(), 20);
    cdst::InternalState& in = *s.internal;
    int learned = 0;
    for (cdst::cref r : in.clauses) {
        cdst::Clause* c = in.cl(r);
        if (c->garbage() || !c->redundant()) continue;
        learned++;
        EXPECT_EQ(c->size, 3u);
        EXPECT_EQ(c->glue, 2u);
        EXPECT_TRUE(c->keep());
    }
    EXPECT_EQ(learned, 1);
}

// Under assumptions a, b, c, d (levels 1 to 4), (x -b -d -a -c) forces x and
// (-x -a -c -d -b) conflicts: the learned clause (-d -c -b -a) is met as
// (-d -a -c -b) and stored by decreasing level, with shrinking and without.
TEST(CdstCollect, LearnedClauseIsSortedByLevel) {
    for (const char* shrink : {"3", "0"}) {
        cdst::options o = cdst::options::defaults();
        ASSERT_TRUE(o.set("cdst.lucky", "false"));
        ASSERT_TRUE(o.set("cdst.otfs_use", "false"));
        ASSERT_TRUE(o.set("cdst.shrink_count", shrink));
        cdst::cd_solver s(o);
        s.init();
        const formula f{5, {{5, -2, -4, -1, -3}, {-5, -1, -3, -4, -2}}};
        load(s, f);
        for (int a : {1, 2, 3, 4}) s.assume(a);
        EXPECT_EQ(s.solve(), 20);
        cdst::InternalState& in = *s.internal;
        std::vector<std::vector<int>> learned;
        for (cdst::cref r : in.clauses) {
            cdst::Clause* c = in.cl(r);
            if (c->garbage() || !c->redundant()) continue;
            learned.push_back(external_literals(in, r));
        }
        ASSERT_EQ(learned.size(), 1u) << "shrink " << shrink;
        EXPECT_EQ(learned[0], (std::vector<int>{-4, -3, -2, -1})) << "shrink " << shrink;
    }
}

namespace {
int internal_lit(cdst::InternalState& in, int e);
}  // namespace

// The same conflict with on-the-fly strengthening: the reason of x shrinks to
// (-a -b -c), which subsumes the conflict clause (retired) and asserts on its
// own, so nothing is learned; the reason stays irredundant.
TEST(CdstCollect, OnTheFlyStrengtheningReplacesTheConflict) {
    cdst::options o = cdst::options::defaults();
    ASSERT_TRUE(o.set("cdst.lucky", "false"));
    o.check_proof = true;
    cdst::cd_solver s(o);
    s.init();
    const formula f{5, {{-1, -2, -3, 4}, {-1, -2, -3, -4}, {1, 5}, {2, -5}}};
    s.reserve(f.vars);
    s.internal->set_original_count(std::int32_t(f.clauses.size()));
    cdst::connect_proof_checkers(*s.internal);
    load(s, f);
    cdst::InternalState& st = *s.internal;
    // no candidate marks yet, so that the ones set by the strengthening show
    st.elim_cand.assign(std::size_t(st.max_var) + 1, 0);
    st.estats.block_cand.assign(2 * (std::size_t(st.max_var) + 1), 0);
    for (int a : {1, 2, 3}) s.assume(a);
    const int res = s.solve();
    EXPECT_EQ(res, 20);
    cdst::InternalState& in = *s.internal;
    EXPECT_EQ(in.stats.otfs_strengthened, 1);
    EXPECT_EQ(in.stats.otfs_subsumed, 1);
    EXPECT_EQ(in.stats.learned_clauses, 0);
    const std::multiset<std::set<int>> want = {{-1, -2, -3}, {1, 5}, {2, -5}};
    EXPECT_EQ(live_clauses(in), want);
    // 4 left an irredundant clause: it is due for elimination, and -4 for
    // blocked-clause elimination (the retired conflict marks only 1 to 4)
    const int x4 = internal_lit(in, 4);
    ASSERT_GT(in.elim_cand.size(), std::size_t(std::abs(x4)));
    ASSERT_GT(in.estats.block_cand.size(), cdst::vlit(-x4));
    EXPECT_EQ(in.elim_cand[std::size_t(std::abs(x4))], 1);
    EXPECT_EQ(in.estats.block_cand[cdst::vlit(-x4)], 1);
    EXPECT_EQ(in.estats.block_cand[cdst::vlit(x4)], 1);
    for (cdst::cref r : in.clauses)
        if (!in.cl(r)->garbage()) {
            EXPECT_FALSE(in.cl(r)->redundant());
        }
    in.backtrack(0);
    in.garbage_collection(true);
    expect_watches_complete(in);
    EXPECT_EQ(cdst::finish_proof(in, res), res);
}

// Every 100000 conflicts the search logs its progress with the peak memory.
TEST(CdstCollect, ProgressLineCarriesTheMemoryFigure) {
    zk::test::log_capture cap("cdst_progress");
    cdst::cd_solver s;
    s.init();
    load(s, pigeonhole(10));
    ASSERT_TRUE(s.limit("conflicts", 100500));
    s.solve();
    ASSERT_GT(s.internal->stats.conflicts, 100001);
    const std::string text = cap.take();
    const auto at = text.find("CDST search: current number of conflicts = ");
    ASSERT_NE(at, std::string::npos) << text.substr(0, 2000);
    const std::string line = text.substr(at, text.find('\n', at) - at);
    EXPECT_NE(line.find("   [mem "), std::string::npos) << line;
    EXPECT_NE(line.find(" MB]"), std::string::npos) << line;
}

TEST(CdstReap, HandsOutKeysInOrderWithDuplicates) {
    cdst::Reap r;
    r.clear();
    for (std::uint32_t k : {7u, 3u, 3u, 12u, 0u, 1u << 31, 5u}) r.push(k);
    std::vector<std::uint32_t> got;
    got.push_back(r.pop());  // 0
    got.push_back(r.pop());  // 3
    r.push(4);               // not below the last key handed out
    r.push(3);
    while (!r.empty()) got.push_back(r.pop());
    const std::vector<std::uint32_t> want = {0, 3, 3, 3, 4, 5, 7, 12, 1u << 31};
    EXPECT_EQ(got, want);
}

// A key below the last one handed out is still returned, with a warning
// naming both keys; keys in order give no warning.
TEST(CdstReap, OutOfOrderKeyIsReturnedWithAWarning) {
    zk::test::log_capture cap("cdst_reap");
    cdst::Reap r;
    r.clear();
    for (std::uint32_t k : {5u, 3u, 9u}) r.push(k);
    EXPECT_EQ(r.pop(), 3u);
    EXPECT_EQ(r.pop(), 5u);
    EXPECT_EQ(r.pop(), 9u);
    EXPECT_EQ(cap.take().find("Reap pop"), std::string::npos);
    r.push(12);
    EXPECT_EQ(r.pop(), 12u);
    r.push(4);  // below 12
    EXPECT_EQ(r.pop(), 4u);
    const std::string text = cap.take();
    EXPECT_NE(text.find("Reap pop: last_deleted (12) > res (4)"), std::string::npos) << text;
    // the out-of-order key became the last one handed out
    r.push(6);
    EXPECT_EQ(r.pop(), 6u);
    EXPECT_EQ(cap.take().find("Reap pop"), std::string::npos);
}

// Rounds that stop part way (a block that cannot be shrunk) leave keys behind;
// clear must drop them all, so that the next round sees only its own keys.
TEST(CdstReap, ClearAfterPartialRoundsForgetsOldKeys) {
    std::mt19937 g(29);
    cdst::Reap r;
    r.clear();
    for (int round = 0; round < 400; round++) {
        std::multiset<std::uint32_t> ref;
        std::uint32_t floor = 0;
        const int steps = 1 + int(g() % 40);
        for (int s = 0; s < steps; s++) {
            if (!ref.empty() && g() % 3 == 0) {
                const std::uint32_t k = r.pop();
                ASSERT_EQ(k, *ref.begin()) << "round " << round;
                ref.erase(ref.begin());
                floor = k;
            } else {
                // keys of all sizes, never below the last key handed out
                const std::uint64_t up = std::uint64_t(floor) + (g() >> (g() % 32));
                const std::uint32_t k = std::uint32_t(std::min<std::uint64_t>(up, 0xFFFFFFFFu));
                r.push(k);
                ref.insert(k);
            }
            ASSERT_EQ(r.size(), ref.size());
        }
        if (round % 2) {
            while (!ref.empty()) {
                ASSERT_EQ(r.pop(), *ref.begin()) << "round " << round;
                ref.erase(ref.begin());
            }
        }
        r.clear();
        ASSERT_TRUE(r.empty());
    }
}

namespace {
// Solves the random formula of the shrinking tests (answer checked); it
// makes the search shrink and minimise many blocks.
void solve_shrink_formula(cdst::cd_solver& s) {
    s.init();
    const formula f = random_ksat(150, 639, 3, 4243);
    load(s, f);
    const int res = solve_checked(s, f);
    EXPECT_TRUE(res == 10 || res == 20);
}
}  // namespace

// The reap hands shrinking the same literals as the trail scan, so the search
// is the same step for step.
TEST(CdstReap, ShrinkingSearchEqualsTheTrailScan) {
    std::int64_t conflicts[2], shrunken[2];
    for (int reap = 0; reap < 2; reap++) {
        cdst::options o = cdst::options::defaults();
        ASSERT_TRUE(o.set("cdst.shrink_reap", reap ? "true" : "false"));
        cdst::cd_solver s(o);
        solve_shrink_formula(s);
        conflicts[reap] = s.internal->stats.conflicts;
        shrunken[reap] = s.internal->stats.shrunken;
    }
    EXPECT_GT(shrunken[0], 0);
    EXPECT_EQ(conflicts[0], conflicts[1]);
    EXPECT_EQ(shrunken[0], shrunken[1]);
}

// Shrinking times itself as "shrink" and its fallback minimization of the
// blocks without a UIP, and the clearing of the marks, as "minimize"; the
// brackets nest without a warning.
TEST(CdstCollect, ShrinkingTimesItsMinimizationSeparately) {
    zk::test::log_capture cap("cdst_shrink_profile");
    cdst::options o = cdst::options::defaults();
    o.profile_status = true;
    o.profile_level = 4;
    cdst::cd_solver s(o);
    solve_shrink_formula(s);
    const cdst::InternalState& in = *s.internal;
    ASSERT_GT(in.stats.shrunken, 0);
    ASSERT_GT(in.stats.minimized, 0);
    EXPECT_GT(in.profiles.modules[cdst::pm_shrink].total, 0.0);
    EXPECT_GT(in.profiles.modules[cdst::pm_minimize].total, 0.0);
    EXPECT_FALSE(in.profiles.modules[cdst::pm_shrink].active);
    EXPECT_FALSE(in.profiles.modules[cdst::pm_minimize].active);
    const std::string text = cap.take();
    EXPECT_EQ(text.find("Such profiling"), std::string::npos) << text.substr(0, 2000);
}

// A block whose UIP search meets a literal above the root without a reason
// logs it and falls back to minimization, with and without the reap; the
// block stays as it was and no shrinking mark is left behind.
TEST(CdstCollect, ShrinkingMeetsALiteralWithoutAReason) {
    for (const char* reap : {"true", "false"}) {
        zk::test::log_capture cap("cdst_shrink_noreason");
        cdst::options o = cdst::options::defaults();
        ASSERT_TRUE(o.set("cdst.shrink_reap", reap));
        cdst::cd_solver s(o);
        s.init();
        load(s, formula{4, {{1, 2, 3, 4}, {-1, -2, -3, -4}}});
        cdst::InternalState& in = *s.internal;
        ASSERT_EQ(in.level(), 0);
        in.control.push_back(cdst::Level{1, std::int32_t(in.trail.size()), 0, INT_MAX});
        in.search_assign(1, 1, cdst::k_decision);
        in.search_assign(2, 1, cdst::k_no_reason);
        in.search_assign(3, 1, cdst::k_no_reason);
        in.control.push_back(cdst::Level{4, std::int32_t(in.trail.size()), 0, INT_MAX});
        in.search_assign(4, 2, cdst::k_decision);
        in.control[1].seen_count = 2;
        in.control[1].seen_trail = in.vtab[2].trail;
        in.clause_buf = {-4, -3, -2};
        in.shrink_block(1, 3, 1);
        EXPECT_EQ(in.clause_buf, (std::vector<int>{-4, -3, -2})) << reap;
        for (int v = 1; v <= 4; v++) EXPECT_FALSE(in.flags[v] & cdst::var_flag::shrinkable) << v;
        EXPECT_TRUE(in.shrinkable.empty());
        const std::string text = cap.take();
        const std::string want = "Shrinking along reason: Clause in <v.reason> is NULL!   uip = <3>; dlevel = <1>; trail = <" +
                                 std::to_string(in.vtab[3].trail) + ">";
        EXPECT_NE(text.find(want), std::string::npos) << reap << "\n" << text.substr(0, 2000);
        in.clause_buf.clear();
        for (int v : in.minimize_stack) in.flags[v] = 0;
        in.minimize_stack.clear();
    }
}

// While vivification tries a clause it is flagged garbage so that propagation
// skips it; its watches must survive, or the clause stops propagating for the
// rest of the round.
TEST(CdstCollect, SkippedVivificationCandidateKeepsItsWatches) {
    cdst::options o = cdst::options::defaults();
    cdst::cd_solver s(o);
    s.init();
    const formula f{4, {{1, 2, 3}, {1, 2, 4}, {-3, -4, 1}}};
    load(s, f);
    cdst::InternalState& in = *s.internal;
    cdst::cref cand = cdst::k_no_reason;
    for (cdst::cref r : in.clauses)
        if (live_clauses(in).size() == 3 && in.cl(r)->size == 3) {
            std::set<int> e;
            for (std::uint32_t k = 0; k < 3; k++) {
                const int l = in.cl(r)->lits()[k];
                e.insert(l < 0 ? -in.i2e[std::size_t(-l)] : in.i2e[std::size_t(l)]);
            }
            if (e == std::set<int>{1, 2, 3}) cand = r;
        }
    ASSERT_NE(cand, cdst::k_no_reason);
    const auto watched = [&] {
        int n = 0;
        for (auto& ws : in.watches)
            for (const cdst::Watch& w : ws) n += w.clause() == cand;
        return n;
    };
    ASSERT_EQ(watched(), 2);
    in.cl(cand)->flags1 |= 0x10;
    in.ignored_clause = cand;
    const auto ilit = [&](int e) {
        for (int v = 1; v <= in.max_var; v++)
            if (in.i2e[std::size_t(v)] == std::abs(e)) return e < 0 ? -v : v;
        return 0;
    };
    in.assign_decision(ilit(-1));
    ASSERT_TRUE(in.propagate());
    in.assign_decision(ilit(-2));
    ASSERT_TRUE(in.propagate());
    EXPECT_EQ(in.value(ilit(4)), 1) << "(1 2 4) propagates";
    EXPECT_EQ(in.value(ilit(3)), -1) << "(-3 -4 1) propagates, the skipped (1 2 3) does not conflict";
    EXPECT_EQ(watched(), 2) << "the skipped clause lost its watches";
    in.backtrack(0);
    in.cl(cand)->flags1 &= std::uint8_t(~0x10);
    in.ignored_clause = cdst::k_no_reason;
}

namespace {
// Internal literal of external literal e.
int internal_lit(cdst::InternalState& in, int e) {
    for (int v = 1; v <= in.max_var; v++)
        if (in.i2e[std::size_t(v)] == std::abs(e)) return e < 0 ? -v : v;
    return 0;
}
}  // namespace

// Reusing the trail after a conflict in stable mode: the jump is raised to
// the level whose part of the trail holds the best-scored variable above
// it, so that this variable stays assigned. Decisions -1 .. -5 make levels
// 1 to 5; (1 2 3 7) forces 7 on level 3 after its decision, (1 2 3 4 5 6)
// forces 6 on level 5.
TEST(CdstCollect, ReusedTrailKeepsTheBestScoredVariable) {
    struct row {
        int best;   // external variable given the highest score
        int jump;   // level the conflict would jump to
        int want;   // level to go back to
    };
    const row rows[] = {
        {3, 1, 3},  // a decision: its own level stays
        {7, 1, 3},  // implied on level 3: level 3 stays
        {2, 1, 2},  // on the level right above the jump
        {6, 1, 4},  // on the conflict level: at most one below it
    };
    for (const row& r : rows) {
        cdst::options o = cdst::options::defaults();
        ASSERT_TRUE(o.set("cdst.lucky", "false"));
        cdst::cd_solver s(o);
        s.init();
        const formula f{7, {{1, 2, 3, 7}, {1, 2, 3, 4, 5, 6}}};
        load(s, f);
        cdst::InternalState& in = *s.internal;
        for (int d = 1; d <= 5; d++) {
            in.assign_decision(internal_lit(in, -d));
            ASSERT_TRUE(in.propagate());
        }
        ASSERT_EQ(in.level(), 5);
        ASSERT_EQ(in.vtab[std::size_t(std::abs(internal_lit(in, 7)))].level, 3);
        ASSERT_EQ(in.vtab[std::size_t(std::abs(internal_lit(in, 6)))].level, 5);
        in.stable = true;
        for (int v = 1; v <= in.max_var; v++) in.scores[std::size_t(v)] = 1.0;
        in.scores[std::size_t(std::abs(internal_lit(in, r.best)))] = 100.0;
        const std::int64_t chrono = in.stats.chrono_backtracks;
        EXPECT_EQ(in.choose_backjump_level(r.jump), r.want) << "best " << r.best << " jump " << r.jump;
        EXPECT_EQ(in.stats.chrono_backtracks - chrono, r.want != r.jump ? 1 : 0) << "best " << r.best;
        in.backtrack(0);
    }
}

// A learned unit skips minimisation, shrinking and bumping: deciding -1
// forces 2 through (1 2), (1 -2) conflicts, and the unit (1) is learned
// without moving a variable in the bump queue or raising a score.
TEST(CdstCollect, LearnedUnitBumpsNothing) {
    for (const bool stable : {false, true}) {
        cdst::options o = cdst::options::defaults();
        ASSERT_TRUE(o.set("cdst.lucky", "false"));
        cdst::cd_solver s(o);
        s.init();
        load(s, formula{2, {{1, 2}, {1, -2}}});
        cdst::InternalState& in = *s.internal;
        in.stable = stable;
        in.assign_decision(internal_lit(in, -1));
        ASSERT_FALSE(in.propagate());
        const std::int64_t bumped = in.bumped;
        const double inc = in.score_inc;
        const std::vector<double> scores = in.scores;
        in.analyze();
        EXPECT_EQ(in.stats.learned_units, 1);
        EXPECT_EQ(in.level(), 0);
        EXPECT_EQ(in.value(internal_lit(in, 1)), 1);
        EXPECT_EQ(in.bumped, bumped) << "stable " << stable;
        EXPECT_EQ(in.score_inc, inc) << "stable " << stable;
        EXPECT_EQ(in.scores, scores) << "stable " << stable;
    }
}

// Stripping root-false literals from a learned clause lowers its glue to at
// most the new size minus one and promotes it like any glue improvement:
// into tier one (kept for good), or into tier two (used = 2) when it comes
// from above tier two. A clause whose glue stays is left as it was.
TEST(CdstCollect, StrippedLearnedClauseMovesUpATier) {
    struct row {
        unsigned glue;     // glue when learned
        int false_count;   // leading literals false at the root (of 9)
        unsigned want_glue;
        bool want_keep;
        int want_used;
    };
    const row rows[] = {
        {7, 6, 2, true, 1},   // 3 literals left: glue 2, tier one
        {8, 4, 4, false, 2},  // 5 left: glue 4, from tier three into tier two
        {5, 4, 4, false, 1},  // 5 left: glue 4, already tier two, used unchanged
        {3, 3, 3, false, 1},  // 6 left: glue 3 stays
    };
    for (const row& t : rows) {
        cdst::options o = cdst::options::defaults();
        cdst::cd_solver s(o);
        s.init();
        formula f{12, {{10, 11, 12}}};
        for (int v = 1; v <= t.false_count; v++) f.clauses.push_back({-v});
        load(s, f);
        cdst::InternalState& in = *s.internal;
        ASSERT_EQ(in.level(), 0);
        std::vector<int> lits;
        for (int v = 1; v <= 9; v++) lits.push_back(internal_lit(in, v));
        const cdst::cref r = in.new_clause(lits, true, t.glue);
        in.cl(r)->used = 1;
        const cdst::statistics before = in.stats;
        ASSERT_TRUE(in.remove_falsified_literals(r));
        const cdst::Clause* c = in.cl(r);
        EXPECT_EQ(c->size, 9u - unsigned(t.false_count));
        EXPECT_EQ(c->glue, t.want_glue) << "glue " << t.glue;
        EXPECT_EQ(c->keep(), t.want_keep) << "glue " << t.glue;
        EXPECT_EQ(int(c->used), t.want_used) << "glue " << t.glue;
        // the promotion counters follow what happened to the clause
        EXPECT_EQ(in.stats.glue_improved - before.glue_improved, t.want_glue < t.glue ? 1 : 0);
        EXPECT_EQ(in.stats.promoted_tier1 - before.promoted_tier1, t.want_keep ? 1 : 0);
        EXPECT_EQ(in.stats.promoted_tier2 - before.promoted_tier2, t.want_used == 2 ? 1 : 0);
    }
}

// Root units assigned while no clause was watched (propagation already past
// them): connecting the watches at the root makes the next propagation
// visit the long clauses whose watched literals became false.
TEST(CdstCollect, ConnectingAtTheRootRevisitsFalseWatches) {
    cdst::options o = cdst::options::defaults();
    ASSERT_TRUE(o.set("cdst.lucky", "false"));
    cdst::cd_solver s(o);
    s.init();
    const formula f{6, {{1, 2, 3}, {4, 5, 6}, {-1, -4}}};
    load(s, f);
    cdst::InternalState& in = *s.internal;
    ASSERT_EQ(in.level(), 0);
    const cdst::cref tern = [&] {
        for (cdst::cref r : in.clauses)
            if (in.cl(r)->size == 3 && std::set<int>(in.cl(r)->lits(), in.cl(r)->lits() + 3) ==
                                           std::set<int>{internal_lit(in, 1), internal_lit(in, 2), internal_lit(in, 3)})
                return r;
        return cdst::k_no_reason;
    }();
    ASSERT_NE(tern, cdst::k_no_reason);
    // make the two watched literals of (1 2 3) false at the root unwatched
    for (auto& ws : in.watches) ws.clear();
    const int* l = in.cl(tern)->lits();
    const int w0 = l[0], w1 = l[1];
    const int third = l[2];
    in.search_assign(-w0, 0, cdst::k_no_reason);
    in.search_assign(-w1, 0, cdst::k_no_reason);
    in.propagated = in.trail.size();
    in.connect_watches();
    ASSERT_TRUE(in.propagate());
    EXPECT_EQ(in.value(third), 1) << "(1 2 3) with two root-false literals was not propagated";
}
