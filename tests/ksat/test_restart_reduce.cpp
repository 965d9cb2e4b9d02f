// Restarts, search modes, rephasing and limits, and the reduction of the
// learned clauses: hand-built states on a loaded solver (which clauses a
// reduction looks at, which it deletes, what it protects, when it compacts),
// the restart and mode schedules, and whole solves checked against minisat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "tests/common/sat_oracle.h"
#include "tests/common/temp_files.h"
#include "tests/ksat/drup_check.h"
#include "tests/framework/log_capture.h"
#include "tests/ksat/ksat_fixture.h"

namespace {

using glcs_test::cnf;
using kis::clause;
using kis::ksat_solver;
using kis::stat_id;
using ksat_test::ksat_env;
using ksat_test::root_solver;

// n variables, every one of them in some clause (one long clause over all
// of them beside a random 3-SAT part), so that none is inactive.
cnf all_active(int n, int m, std::uint32_t seed) {
    cnf f = glcs_test::random_ksat(n, m, 3, seed);
    std::vector<int> all;
    for (int v = 1; v <= n; ++v) all.push_back(v);
    // The long clause has only positive literals, so one true variable satisfies it. The formula
    // ends up with m + 1 clauses, and with m = 0 this clause stands alone.
    f.clauses.push_back(all);
    f.nvars = n;
    return f;
}

// A redundant clause over the internal literals of the external ones.
std::uint32_t add_redundant(root_solver& r, std::uint32_t glue, const std::vector<int>& ext) {
    std::vector<std::uint32_t> lits;
    for (int e : ext) lits.push_back(r.lit(e));
    // The clause need not follow from the formula, so the tests that use this helper look at the
    // bookkeeping and not at answers. The returned reference is an offset in the arena and holds
    // until a collection moves the clause.
    const std::uint32_t ref = r.s->new_clause(false, true, glue, static_cast<std::uint32_t>(lits.size()), lits.data());
    EXPECT_NE(ref, kis::invalid_ref);
    return ref;
}

// The pointer goes stale when a collection moves clauses, so the tests keep references and call
// this again for each access.
clause* at(root_solver& r, std::uint32_t ref) { return reinterpret_cast<clause*>(r.s->arena.data() + ref); }

// ---- reduction ----------------------------------------------------------------------

// 100 candidates, fraction 75: the 75 of highest glue go, among equal glue
// the longest, among equal glue and size the earlier ones in the arena.
TEST(KsatReduce, MarksTheWorstFractionByGlueThenSizeThenArenaOrder) {
    ksat_env env;
    root_solver r(all_active(40, 120, 7), false);
    ksat_solver& s = *r.s;
    struct cand {
        std::uint32_t glue, size, ref;
        int index;
    };
    std::vector<cand> cands;
    for (int i = 0; i < 100; ++i) {
        // The smallest glue is 3, since clauses of glue 1 or 2 are keep clauses and would never
        // become candidates. Each of the five glue values occurs 20 times in the 100 clauses.
        const std::uint32_t glue = 3 + static_cast<std::uint32_t>((i * 7) % 5);  // 3..7
        const std::uint32_t size = 3 + static_cast<std::uint32_t>((i * 5) % 3);  // 3..5
        std::vector<int> ext;
        // The variables lie 3 apart and the longest clause spans 12, so they are distinct even
        // when the index wraps at 40. The size assertion below confirms that the removal of
        // duplicates took nothing away.
        for (std::uint32_t k = 0; k < size; ++k) ext.push_back(static_cast<int>(1 + (i + 3 * k) % 40));
        std::sort(ext.begin(), ext.end());
        ext.erase(std::unique(ext.begin(), ext.end()), ext.end());
        ASSERT_EQ(ext.size(), size);
        const std::uint32_t ref = add_redundant(r, glue, ext);
        // With used at 0 every clause is a candidate whatever its glue; a used one of glue 3 to 6
        // would be protected by the second tier.
        at(r, ref)->used = 0;
        cands.push_back({glue, size, ref, i});
    }
    std::vector<cand> order = cands;
    // The candidates were pushed in the order of their creation, so a stable sort leaves equal
    // ones in arena order, which is the third criterion.
    std::stable_sort(order.begin(), order.end(), [](const cand& a, const cand& b) {
        return a.glue != b.glue ? a.glue > b.glue : a.size > b.size;
    });
    std::vector<kis::reducible> v;
    ASSERT_TRUE(s.collect_reducibles(v, s.first_reducible));
    ASSERT_EQ(v.size(), 100u);
    kis::sort_reducibles(v);
    const std::uint64_t reduced = r.stat(stat_id::clauses_reduced);
    const std::uint64_t redundant = r.stat(stat_id::clauses_redundant);
    // Marking sets the garbage flag and moves the counters but does not collect, so the references
    // taken above still point at the same clauses in the loop below.
    s.mark_less_useful_clauses(v);
    EXPECT_EQ(r.stat(stat_id::clauses_reduced) - reduced, 75u);
    EXPECT_EQ(redundant - r.stat(stat_id::clauses_redundant), 75u);
    // The cut falls inside a tie. Glue 7, 6 and 5 give 60 clauses, and glue 4 adds 6 of size 5 and
    // 7 of size 4, which makes 73. The last two places go to the earliest clauses of glue 4 and
    // size 3, those with index 3 and 18.
    for (std::size_t k = 0; k < order.size(); ++k)
        EXPECT_EQ(at(r, order[k].ref)->garbage(), k < 75)
            << "rank " << k << " clause " << order[k].index << " glue " << order[k].glue << " size " << order[k].size;
}

// Which clauses a reduction looks at, by used and glue (tier2 6), and their
// used count afterwards; keep clauses are never candidates and keep used.
TEST(KsatReduce, UsedAndTierDecideTheCandidates) {
    ksat_env env;
    root_solver r(all_active(30, 90, 3), false);
    ksat_solver& s = *r.s;
    struct row {
        std::uint8_t used;
        std::uint32_t glue;
        bool candidate;
        std::uint8_t used_after;
    };
    // Two rules explain the rows: a clause is a candidate when its glue is above 6 or its used
    // count was already 0, and each look lowers a count above 0 by one. Glue 7 with used 2 is thus
    // a candidate and still drops to 1.
    const row rows[] = {
        {0, 5, true, 0},  {1, 5, false, 0}, {2, 5, false, 1}, {0, 7, true, 0},
        {1, 7, true, 0},  {2, 7, true, 1},  {1, 6, false, 0}, {2, 6, false, 1},
        {1, 2, false, 1},  // glue within tier1: keep, not looked at
    };
    std::vector<std::uint32_t> refs;
    int base = 1;
    for (const row& x : rows) {
        const std::uint32_t ref = add_redundant(r, x.glue, {base, base + 1, base + 2});
        // Each row gets three variables of its own, so the nine clauses need 27 of the 30
        // variables and no two are alike.
        base += 3;
        at(r, ref)->used = x.used;
        refs.push_back(ref);
    }
    std::vector<kis::reducible> v;
    ASSERT_TRUE(s.collect_reducibles(v, s.first_reducible));
    for (std::size_t i = 0; i < refs.size(); ++i) {
        const bool found = std::any_of(v.begin(), v.end(), [&](const kis::reducible& c) { return c.ref == refs[i]; });
        EXPECT_EQ(found, rows[i].candidate) << "row " << i;
        EXPECT_EQ(at(r, refs[i])->used, rows[i].used_after) << "row " << i;
        if (found) {
            const clause* c = at(r, refs[i]);
            const auto it = std::find_if(v.begin(), v.end(), [&](const kis::reducible& c) { return c.ref == refs[i]; });
            // Both halves are complements, so a smaller rank means a higher glue and, for equal
            // glue, a longer clause. Glue 7 gives 0xFFFFFFF8 in the upper half and glue 5 gives
            // 0xFFFFFFFA, so glue 7 comes first in ascending order.
            EXPECT_EQ(it->rank, (static_cast<std::uint64_t>(~c->glue & 0xFFFFFFFFu) << 32) | (~c->size & 0xFFFFFFFFu));
        }
    }
    EXPECT_EQ(s.first_reducible, refs[0]);
}

// A reduction deleting every candidate keeps the reason of a trail literal,
// and the literal points at it after the collection.
TEST(KsatReduce, ReasonClausesStayInPlace) {
    ksat_env env;
    // With the whole fraction up for deletion, only the protection of reasons can save a
    // candidate, so a surviving clause proves that protection and not a lucky rank.
    env.set("ksat.reduce_fraction", "100");
    root_solver r(all_active(30, 60, 11), false);
    ksat_solver& s = *r.s;
    ASSERT_EQ(s.search_propagate(), nullptr);
    const std::uint32_t junk = add_redundant(r, 9, {4, 5, 6});
    // The reason lies between two clauses that will be deleted. The one before it forces it to
    // move, so the test covers the update of the reference stored with the literal as well as the
    // protection.
    const std::uint32_t reason = add_redundant(r, 9, {1, 2, 3});
    const std::uint32_t junk2 = add_redundant(r, 8, {7, 8, 9});
    (void)junk;
    (void)junk2;
    for (std::uint32_t ref : {junk, reason, junk2}) at(r, ref)->used = 0;
    // decide ¬2, ¬3: 1 is forced by the second clause
    for (int e : {-2, -3}) {
        // The decision is made by hand: the level goes up first, then the frame records the trail
        // size before the literal is assigned, so that it marks the place of the decision itself.
        ++s.level;
        s.frames.push_back(kis::frame_t{0, static_cast<std::int32_t>(r.lit(e)),
                                        static_cast<std::uint32_t>(s.trail.size()), 0, 0});
        s.assign_literal(false, s.level, false, false, r.lit(e), kis::decision_reason);
        ASSERT_EQ(s.search_propagate(), nullptr);
    }
    ASSERT_GT(s.values[r.lit(1)], 0);
    const std::uint32_t reason_ref = s.assigned[r.lit(1) >> 1].reason;
    // Literal 1 must be forced by the added clause and not by one of the random part; otherwise
    // the clause would not be a reason and would rightly be deleted.
    ASSERT_EQ(reason_ref, reason);
    const std::uint64_t redundant = r.stat(stat_id::clauses_redundant);
    ASSERT_EQ(s.new_units, 0u);
    EXPECT_EQ(s.ksat_reduce(), 0);
    // The reduction works with both decisions in place, which is why the reason has to stay valid.
    EXPECT_EQ(s.level, 2u);
    // two deleted, the reason kept
    EXPECT_EQ(redundant - r.stat(stat_id::clauses_redundant), 2u);
    // The reference is read again from the assignment, because the value taken before the
    // reduction names the old place of the clause.
    const std::uint32_t now = s.assigned[r.lit(1) >> 1].reason;
    const clause* c = s.ksat_dereference_clause(now);
    ASSERT_NE(c, nullptr);
    // the deleted clause before it was collected: the reason moved down by its footprint
    EXPECT_EQ(now, reason - 2);
    std::vector<int> ext;
    for (std::uint32_t i = 0; i < c->size; ++i) ext.push_back(s.export_literal(c->lits()[i]));
    // Sorting makes the comparison independent of the order of the literals inside the clause.
    std::sort(ext.begin(), ext.end());
    EXPECT_EQ(ext, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(c->garbage());
    // The flag is off although the clause is still the reason of literal 1, so outside a reduction
    // it says nothing about whether a clause is a reason.
    EXPECT_FALSE(c->reason());
    EXPECT_EQ(c->size, 3u);
    EXPECT_EQ(s.first_reducible, now);
}

// Only keep clauses: nothing to reduce, no collection, the limit moves on
// by the interval times the square root of the reductions.
TEST(KsatReduce, NothingToReduceOnlyMovesTheLimit) {
    ksat_env env;
    root_solver r(all_active(30, 60, 5), false);
    ksat_solver& s = *r.s;
    add_redundant(r, 2, {1, 2, 3});
    add_redundant(r, 1, {4, 5, 6});
    // Glue 1 and 2 make both clauses keep clauses, and those do not set the first reducible
    // reference.
    ASSERT_EQ(s.first_reducible, kis::invalid_ref);
    const std::uint64_t collections = r.stat(stat_id::garbage_collections);
    const std::uint64_t redundant = r.stat(stat_id::clauses_redundant);
    for (std::uint64_t n = 1; n <= 4; ++n) {
        EXPECT_EQ(s.ksat_reduce(), 0);
        EXPECT_EQ(r.stat(stat_id::reductions), n);
        // The root is cut to a whole number before the multiplication, so the steps are 1000,
        // 1000, 1000 and 2000 rather than 1000, 1414, 1732 and 2000.
        EXPECT_EQ(s.reduce_limit, r.stat(stat_id::conflicts) + 1000 * static_cast<std::uint64_t>(std::sqrt(n)));
    }
    EXPECT_EQ(r.stat(stat_id::garbage_collections), collections);
    EXPECT_EQ(r.stat(stat_id::clauses_redundant), redundant);
}

// Four reductions in a row over one hand-built database (8 keep clauses of
// glue 2, 8 of glue 5 used 2, 8 of glue 9 used 1, 8 of glue 4 used 0,
// interleaved): the redundant clauses left after each, by tier2 and
// fraction, and the schedule (first limit from reduce_init_interval, then
// conflicts + reduce_interval * floor(sqrt(reductions))).
TEST(KsatReduce, WhatEachReductionKeeps) {
    struct row {
        const char* tier2;
        const char* fraction;
        std::uint64_t kept[4];
    };
    // Traced for tier2 6 and fraction 50: first the 8 of glue 9 and 8 of glue 4 are candidates and
    // 8 go, leaving 24. Then 4 of the 8 of glue 4 go. In the third round the 8 of glue 5 have used
    // 0 and join the other 4, so 6 of 12 go, and last 3 of 6, which leaves 11.
    const row rows[] = {
        {"6", "50", {24, 20, 14, 11}},
        {"5", "50", {24, 20, 14, 11}},  // glue 5 at the tier2 limit: kept while used
        {"4", "50", {20, 14, 11, 10}},
        {"10", "50", {28, 22, 15, 12}},
        {"6", "100", {16, 16, 8, 8}},
        {"1000", "75", {26, 19, 11, 9}},
    };
    for (const row& x : rows) {
        SCOPED_TRACE(std::string("tier2 ") + x.tier2 + " fraction " + x.fraction);
        ksat_env env;
        env.set("ksat.tier2", x.tier2);
        // The share is rounded down: with tier2 4 and fraction 50 the fourth reduction finds 3
        // candidates, deletes 1 and leaves 10.
        env.set("ksat.reduce_fraction", x.fraction);
        // The first interval differs from the later one, so a limit computed from the wrong
        // setting would show.
        env.set("ksat.reduce_init_interval", "23");
        env.set("ksat.reduce_interval", "37");
        root_solver r(all_active(40, 120, 17), false);
        ksat_solver& s = *r.s;
        s.init_limits();
        EXPECT_EQ(s.reduce_limit, r.stat(stat_id::conflicts) + 23);
        // The count is taken before the clauses are added, so the difference below covers exactly
        // the 32 hand-built ones.
        const std::uint64_t before = r.stat(stat_id::clauses_redundant);
        struct kind {
            std::uint32_t glue;
            std::uint8_t used;
        };
        const kind kinds[] = {{2, 2}, {5, 2}, {9, 1}, {4, 0}};
        for (int i = 0; i < 32; ++i) {
            const kind& k = kinds[i % 4];
            const std::uint32_t ref = add_redundant(r, k.glue, {1 + i, 2 + i, 3 + i});
            at(r, ref)->used = k.used;
            EXPECT_EQ(at(r, ref)->keep(), k.glue == 2);
        }
        // Nothing is solved between the reductions, so the used counts only fall. A clause that
        // starts with used 2 and glue within tier2 is protected in the first two rounds and a
        // candidate in the third.
        for (std::uint64_t n = 1; n <= 4; ++n) {
            EXPECT_EQ(s.ksat_reduce(), 0);
            EXPECT_EQ(r.stat(stat_id::clauses_redundant) - before, x.kept[n - 1]) << "after reduction " << n;
            EXPECT_EQ(s.reduce_limit,
                      r.stat(stat_id::conflicts) + 37 * static_cast<std::uint64_t>(std::floor(std::sqrt(double(n)))));
        }
        std::uint64_t keep = 0;
        // The walk over the arena confirms that the 8 clauses of glue 2 outlive all four
        // reductions, also with fraction 100, where every other clause is gone by the third.
        for (clause* c = s.arena_begin(); c < s.arena_end(); c = s.next_clause(c))
            if (c->redundant() && !c->garbage() && c->keep()) ++keep;
        EXPECT_EQ(keep, 8u);
    }
}

// The self-checks of a resolution step and of the arena end: each refusal
// logs its message and changes nothing.
TEST(KsatSelfCheck, RefusalsAreLoggedAndChangeNothing) {
    zk::test::log_capture cap("ksat_self_check");
    kis::register_parameters(cap.params());
    root_solver r(all_active(20, 40, 1), false);
    ksat_solver& s = *r.s;
    const std::size_t words = s.arena.size();
    struct row {
        const char* what;
        // The lambdas hold references to the stacks, the word count and the solver, which are
        // declared before the table and so outlive it.
        std::function<bool()> call;
        const char* message;
    };
    std::vector<std::uint32_t> stack{4, 6}, empty;
    const row rows[] = {
        {"literal not on the stack", [&] { return s.remove_resolvent_stack(stack, 5); },
         "Removing stack: p_remove_stack == end_remove_stack ("},
        {"empty stack", [&] { return s.remove_resolvent_stack(empty, 5); }, "Resolvent stack is empty!"},
        {"negative arena end", [&] { return s.set_arena_end(-1, "test"); },
         "Error in m_arena.set_end(): new size = -1, end pos = "},
        {"arena end beyond the words", [&] { return s.set_arena_end(static_cast<std::int64_t>(words) + 1, "test"); },
         "Error in m_arena.set_end(): new size = "},
    };
    for (const row& x : rows) {
        // Emptying the log before each call makes sure that the message found afterwards comes
        // from this call and not from an earlier row.
        cap.take();
        EXPECT_FALSE(x.call()) << x.what;
        EXPECT_NE(cap.take().find(x.message), std::string::npos) << x.what;
    }
    EXPECT_EQ(stack, (std::vector<std::uint32_t>{4, 6}));
    EXPECT_EQ(s.arena.size(), words);
    // The same stack accepts a literal that it does hold, so the refusals above come from their
    // arguments and not from a function that always fails.
    EXPECT_TRUE(s.remove_resolvent_stack(stack, 6));
    EXPECT_EQ(stack, (std::vector<std::uint32_t>{4}));
}

// Compaction above ksat.compact_lim per cent of inactive variables: 1000
// variables with 150 fixed at the root compact (150 > 100), with 100 not.
TEST(KsatReduce, CompactsAboveTheInactiveLimit) {
    // The values 100 and 101 lie on both sides of the limit: 10 per cent of 1000 variables is 100,
    // and exactly 100 does not compact because the comparison is strict.
    for (int fixed : {100, 101, 150}) {
        SCOPED_TRACE(fixed);
        ksat_env env;
        // the random part avoids the fixed variables, so that fixing them
        // forces nothing else
        cnf f = all_active(1000, 0, 13);
        for (const auto& c : glcs_test::random_ksat(800, 1600, 3, 13).clauses) {
            std::vector<int> d;
            // The shift moves the variables from 1..800 to 201..1000 and keeps the sign: 5 becomes
            // 205 and -5 becomes -205. The largest number of fixed variables is 150, so the two
            // ranges do not meet.
            for (int l : c) d.push_back(l > 0 ? l + 200 : l - 200);
            f.clauses.push_back(d);
        }
        for (int v = 1; v <= fixed; ++v) f.clauses.push_back({v});
        root_solver r(f, false);
        ksat_solver& s = *r.s;
        ASSERT_EQ(s.search_propagate(), nullptr);
        // Fixing variables at the root lowers the active count but not the number of variables,
        // which changes only when the solver compacts.
        ASSERT_EQ(s.vars, 1000u);
        ASSERT_EQ(s.vars - s.active, static_cast<std::uint32_t>(fixed));
        // One candidate gives the reduction something to delete; with none it would only move its
        // limit. The clause uses the variables just above the fixed ones, so none of its literals
        // is assigned.
        const std::uint32_t ref = add_redundant(r, 9, {fixed + 1, fixed + 2, fixed + 3});
        at(r, ref)->used = 0;
        EXPECT_EQ(s.ksat_reduce(), 0);
        EXPECT_EQ(s.vars < 1000u, fixed > 100) << s.vars;
    }
}

// Whole solves with a reduction every few conflicts under extreme settings:
// answers agree with minisat, models satisfy the input, the internal checker
// sees no fault and the DRAT proofs of the unsatisfiable ones check.
TEST(KsatReduce, FrequentReductionsKeepSolvesRight) {
    struct row {
        const char* fraction;
        const char* tier2;
        const char* compact_lim;
        const char* stable_mode;
    };
    // The rows range from deleting all candidates, with hardly any protection by tier, to deleting
    // a tenth with nearly every used clause protected. The compaction limits run from 0 to 100,
    // and the stable modes cover 0, 1 and 2.
    const row rows[] = {{"100", "1", "0", "1"}, {"10", "1000", "100", "1"}, {"75", "6", "10", "2"},
                        {"100", "6", "0", "0"}};
    zk::test::temp_dir dir("ksat_reduce_often");
    int sat = 0, unsat = 0;
    for (std::size_t k = 0; k < std::size(rows); ++k) {
        const row& x = rows[k];
        for (std::uint32_t seed = 1; seed <= 6; ++seed) {
            // The same formula is solved twice, once writing a proof and once under the internal
            // checker.
            for (bool with_proof : {false, true}) {
                const std::string what = "row " + std::to_string(k) + " seed " + std::to_string(seed) +
                                         (with_proof ? " proof" : " checker");
                SCOPED_TRACE(what);
                ksat_env env;
                env.set("ksat.reduce_init_interval", "2");
                env.set("ksat.reduce_interval", "3");
                env.set("ksat.reduce_fraction", x.fraction);
                env.set("ksat.tier2", x.tier2);
                env.set("ksat.compact_lim", x.compact_lim);
                env.set("ksat.stable_mode", x.stable_mode);
                env.set("ksat.mode_init", "30");
                env.set("ksat.rephase_init_interval", "10");
                env.set("ksat.rephase_interval", "10");
                if (with_proof) {
                    env.set("ksat.proof_use", "true");
                } else {
                    env.set("ksat.debug_mode_use", "true");
                    env.set("ksat.check_level", "1");
                }
                // The seed steps by 17 and the row adds at most 3, so the 24 formulas have
                // different seeds. With 4.26 clauses per variable they lie near the threshold of
                // random 3-SAT, where both answers occur.
                const cnf f = glcs_test::random_ksat(100, 426, 3, 4000 + 17 * seed + static_cast<std::uint32_t>(k));
                const std::string path = with_proof ? (dir / ("p" + std::to_string(k) + "_" +
                                                              std::to_string(seed) + ".drat")).string()
                                                    : "";
                const ksat_test::run_result res = ksat_test::solve(f, kis::configuration_mode::none, path, true);
                const int expected = glcs_test::minisat_status(f);
                ASSERT_EQ(res.status, expected);
                (expected == 10 ? sat : unsat) += 1;
                // This makes sure that the reductions really ran; otherwise a right answer would
                // say nothing about them.
                EXPECT_GT(res.solver->stats.get(stat_id::reductions), 3u);
                if (res.solver->checker) {
                    EXPECT_EQ(res.solver->checker->failed, 0u);
                }
                if (res.status == 10) {
                    EXPECT_TRUE(zk_test::satisfies(f.clauses, res.model));
                } else if (with_proof) {
                    std::string why;
                    EXPECT_TRUE(ksat_test::check_drup(f.nvars, f.clauses, ksat_test::read_text_proof(path), why))
                        << why;
                }
            }
        }
    }
    // Each formula counts twice, once per kind of run, so four means at least two different
    // formulas with that answer.
    EXPECT_GE(sat, 4);
    EXPECT_GE(unsat, 4);
}

// ---- restarts and modes ---------------------------------------------------------------

TEST(KsatRestart, RestartLimitGrowsWithTheLogOfTheRestarts) {
    ksat_env env;
    root_solver r(all_active(20, 40, 1), false);
    ksat_solver& s = *r.s;
    // From one restart on, the step is the whole part of log10(restarts + 9): 90 gives log10(99)
    // and so 1, 91 gives log10(100) = 2, and 991 gives log10(1000) = 3. For 0 that would be 0, yet
    // the step is still 1.
    const std::tuple<std::uint64_t, std::uint64_t> rows[] = {{0, 1}, {1, 1}, {90, 1}, {91, 2}, {990, 2}, {991, 3}};
    for (const auto& [restarts, delta] : rows) {
        // The counter is raised by the difference to its present value. The value is unsigned, so
        // the rows must be in ascending order.
        s.stats.add(stat_id::restarts, restarts - r.stat(stat_id::restarts));
        s.new_restart_limit();
        EXPECT_EQ(s.restart_limit, r.stat(stat_id::conflicts) + delta) << restarts;
    }
}

// Waits between stable-mode restarts, in learned clauses: 1, 1, 2, 1, 1, 2,
// 4, ... times the interval, starting over when a wait would pass the limit.
TEST(KsatRestart, ReluctantDoublingSequence) {
    struct row {
        const char* interval;
        const char* limit;
        std::vector<std::uint64_t> waits;
    };
    // With interval 2 and limit 8 the waits reach 8 for the second time, and the 16 due next would
    // pass the limit, so the sequence starts again at 2. With limit 0 nothing is cut and the 16
    // appears.
    const row rows[] = {
        {"1024", "1048576", {1024, 1024, 2048, 1024, 1024, 2048, 4096, 1024, 1024, 2048, 1024, 1024, 2048, 4096, 8192}},
        {"2", "8", {2, 2, 4, 2, 2, 4, 8, 2, 2, 4, 2, 2, 4, 8, 2, 2, 4}},
        {"2", "0", {2, 2, 4, 2, 2, 4, 8, 2, 2, 4, 2, 2, 4, 8, 16}},
    };
    for (const row& x : rows) {
        SCOPED_TRACE(std::string(x.interval) + " " + x.limit);
        ksat_env env;
        env.set("ksat.reluctant_interval", x.interval);
        env.set("ksat.reluctant_limit", x.limit);
        root_solver r(all_active(20, 40, 1), false);
        ksat_solver& s = *r.s;
        s.stable = true;
        s.init_reluctant();
        std::vector<std::uint64_t> waits;
        std::uint64_t n = 0;
        while (waits.size() < x.waits.size()) {
            s.count_learned_clause(3, 3);
            ++n;
            if (s.reluctant_trigger) {
                waits.push_back(n);
                n = 0;
                // a second learned clause before the restart takes the trigger counts nothing
                const std::uint64_t wait = s.reluctant_wait;
                s.count_learned_clause(3, 3);
                EXPECT_EQ(s.reluctant_wait, wait);
                // The test plays the part of the restart here: until the trigger is taken back,
                // further learned clauses do not count towards the next wait.
                s.reluctant_trigger = false;
            }
            // A trigger that never fires would keep the loop running forever; the bound lies far
            // above the longest expected wait of 8192.
            ASSERT_LT(n, 100000u);
        }
        EXPECT_EQ(waits, x.waits);
    }
}

// The limits of the first and second switch allow mode_ticks more ticks,
// those of the third and fourth 2 log10(11)^4 mode_ticks.
TEST(KsatRestart, ModeLimitsGrowFromSwitchToSwitch) {
    ksat_env env;
    root_solver r(all_active(20, 40, 1), false);
    ksat_solver& s = *r.s;
    s.init_limits();
    // Up to the first switch a number of conflicts limits the mode. Each new limit after that is
    // in ticks, and the conflict limit is 0.
    ASSERT_NE(s.mode_conflicts_limit, 0u);
    // Together with the 777 ticks added in the first round this makes 5000 ticks before the first
    // switch, the amount that mode_ticks keeps in all later rounds.
    s.stats.add(stat_id::search_ticks, 5000 - 777);
    const std::uint64_t expect_factor[] = {1, 1, 2, 2, 3};
    for (int k = 0; k < 5; ++k) {
        // The switch is counted before the limit is computed, because the factor follows from this
        // counter: switches 1 to 5 give (switches + 1) / 2, that is 1, 1, 2, 2, 3.
        s.stats.inc(stat_id::switched_modes);
        s.stats.add(stat_id::search_ticks, 777);
        const std::uint64_t ticks = r.stat(stat_id::search_ticks);
        s.stable = !s.stable;
        s.new_mode_limit();
        EXPECT_EQ(s.mode_conflicts_limit, 0u);
        EXPECT_EQ(s.mode_ticks, 5000u);
        const double n = static_cast<double>(expect_factor[k]);
        // For factor 1 the logarithm is log10(10) = 1 and the limit lies 5000 ticks ahead. For
        // factor 2 it is 2 * log10(11)^4 * 5000, about 11761.4, cut to 11761.
        EXPECT_EQ(s.mode_ticks_limit - ticks, static_cast<std::uint64_t>(n * std::pow(std::log10(n + 9), 4) * 5000));
        EXPECT_EQ(s.mode_start_ticks, ticks);
        EXPECT_FALSE(s.switching_search_mode());
        // Moving the ticks exactly onto the limit shows that reaching it is enough to switch. They
        // are taken back afterwards so that the next round starts from the same count.
        s.stats.add(stat_id::search_ticks, s.mode_ticks_limit - ticks);
        EXPECT_TRUE(s.switching_search_mode());
        s.stats.sub(stat_id::search_ticks, s.mode_ticks_limit - ticks);
    }
}

// Whole solves: the mode changes only with ksat.stable_mode 1, the first
// time after ksat.mode_init conflicts; the answers agree with minisat.
TEST(KsatRestart, ModeScheduleOfWholeSolves) {
    for (const char* mode : {"0", "1", "2"}) {
        for (std::uint32_t seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(std::string("mode ") + mode + " seed " + std::to_string(seed));
            ksat_env env;
            env.set("ksat.stable_mode", mode);
            env.set("ksat.mode_init", "100");
            const cnf f = glcs_test::random_ksat(120, 511, 3, 900 + seed);
            const ksat_test::run_result res = ksat_test::solve(f);
            const int expected = glcs_test::minisat_status(f);
            ASSERT_EQ(res.status, expected);
            if (res.status == 10) {
                EXPECT_TRUE(zk_test::satisfies(f.clauses, res.model));
            }
            const ksat_solver& s = *res.solver;
            const std::uint64_t switched = s.stats.get(stat_id::switched_modes);
            if (std::string(mode) != "1") {
                EXPECT_EQ(switched, 0u);
            } else if (s.stats.get(stat_id::conflicts) > 200) {
                // The bound of 200 conflicts leaves room after the 100 of mode_init, so a short
                // run that ends before its first switch does not fail the test.
                EXPECT_GE(switched, 1u);
                EXPECT_GE(s.stats.get(stat_id::stable_modes), 1u);
            }
            // Without stable mode there are neither stable restarts nor any rephasing, while in
            // mode 2 the focused restarts are the ones that stay at 0.
            if (std::string(mode) == "0") {
                EXPECT_EQ(s.stats.get(stat_id::stable_restarts), 0u);
                EXPECT_EQ(s.stats.get(stat_id::rephased), 0u);
            }
            if (std::string(mode) == "2") {
                EXPECT_EQ(s.stats.get(stat_id::focused_restarts), 0u);
            }
        }
    }
}

// Each mode switch prints a report line before and after switching at every
// report level from 0 on (the report itself runs only with checking on).
TEST(KsatRestart, ModeSwitchesReportAtEveryLevel) {
    struct row {
        const char* log_level;
        const char* verbose_level;
        int lines;  // report lines per switch
    };
    const row rows[] = {{"0", "0", 2}, {"0", "1", 2}, {"0", "2", 2}, {"1", "0", 2}};
    for (const row& x : rows) {
        SCOPED_TRACE(std::string("log ") + x.log_level + " verbose " + x.verbose_level);
        zk::test::log_capture cap("ksat_mode_report");
        kis::register_parameters(cap.params());
        auto set = [&](const char* key, const char* value) {
            cap.params().set_value_from_string(cap.params().get_inverse_param(key), value);
        };
        set("ksat.debug_mode_use", "true");
        set("ksat.log_level", x.log_level);
        set("ksat.verbose_level", x.verbose_level);
        root_solver r(all_active(20, 40, 1), false);
        ksat_solver& s = *r.s;
        s.init_limits();
        // The text logged while the solver was loaded is dropped, so that only the reports of the
        // switch are counted.
        cap.take();
        auto count = [](const std::string& text) {
            int n = 0;
            // Every report contains this text once, so counting it counts reports: one before and
            // one after the switch make 2.
            for (std::size_t p = text.find("stable = "); p != std::string::npos; p = text.find("stable = ", p + 1)) ++n;
            return n;
        };
        s.stats.inc(stat_id::switched_modes);
        s.switch_to_stable_mode();
        EXPECT_EQ(count(cap.take()), x.lines);
        s.stats.inc(stat_id::switched_modes);
        s.switch_to_focused_mode();
        EXPECT_EQ(count(cap.take()), x.lines);
    }
}

// The report is fifteen texts, each its own log line, in a fixed order.
TEST(KsatReport, FifteenTextsInOrder) {
    zk::test::log_capture cap("ksat_report");
    kis::register_parameters(cap.params());
    cap.params().set_value_from_string(cap.params().get_inverse_param("ksat.debug_mode_use"), "true");
    root_solver r(all_active(20, 40, 1), false);
    cap.take();
    r.s->report();
    const std::string log = cap.take();
    std::vector<std::string> texts;
    std::size_t from = 0;
    for (std::size_t eol; (eol = log.find('\n', from)) != std::string::npos; from = eol + 1) {
        const std::string line = log.substr(from, eol - from);
        // Only lines with this marker belong to the report. It is eight characters long, so the
        // text starts 8 behind its position, and any prefix of the log before it is ignored.
        const std::size_t at = line.find("|[ksat] ");
        if (at != std::string::npos) texts.push_back(line.substr(at + 8));
    }
    const std::vector<std::string> patterns = {
        "stable = (true|false)", "time = [0-9]+\\.[0-9]{2} seconds", "memory = [0-9]+ MB", "level = [0-9]+",
        "switched = 0", "reductions = 0", "restarts = 0", "rate = [0-9]+", "conflicts = 0", "redundant = 0",
        "trail = [0-9]+ %", "glue = [0-9]+", "irredundant = [0-9]+", "variables = 20", "remaining = 100 %"};
    // The loop indexes the patterns by the number of texts, so a different count has to end the
    // test here.
    ASSERT_EQ(texts.size(), patterns.size()) << log;
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_TRUE(std::regex_match(texts[i], std::regex(patterns[i]))) << i << ": " << texts[i];
}

// ---- rephasing and limits -------------------------------------------------------------

TEST(KsatRephase, KindsCycleBestWalkingInvertedBestWalkingOriginal) {
    ksat_env env;
    env.set("ksat.phase_use", "true");
    root_solver r(all_active(30, 100, 21), false);
    ksat_solver& s = *r.s;
    ASSERT_EQ(s.search_propagate(), nullptr);
    s.stable = true;
    s.fill_score_heap();
    s.init_limits();
    // The cycle has six steps and the table eight, so the last two entries show that it starts
    // over.
    const char kinds[] = {'B', 'W', 'I', 'B', 'W', 'O', 'B', 'W'};
    for (int k = 0; k < 8; ++k) {
        s.stats.inc(stat_id::rephased);
        // Every third variable has no best value, and the others alternate in sign. Since all
        // saved phases are set to 1 next, a reset to best must leave 1 where best is 0 and take
        // the sign elsewhere.
        for (std::uint32_t v = 0; v < s.vars; ++v) s.best[v] = static_cast<std::int8_t>(v % 3 == 0 ? 0 : (v % 2 ? 1 : -1));
        std::fill(s.saved.begin(), s.saved.begin() + s.vars, static_cast<std::int8_t>(1));
        // The 7 only marks the counters, to show which ones a reset clears: the target count each
        // time, the best count just for kind B.
        s.best_assigned = s.target_assigned = 7;
        const char kind = s.reset_phases();
        EXPECT_EQ(kind, kinds[k]) << k;
        for (std::uint32_t v = 0; v < s.vars; ++v) {
            if (kind == 'B') {
                EXPECT_EQ(s.saved[v], v % 3 == 0 ? 1 : (v % 2 ? 1 : -1));
            } else if (kind == 'I') {
                EXPECT_EQ(s.saved[v], -1);
            } else if (kind == 'O') {
                EXPECT_EQ(s.saved[v], 1);
            }
            // This holds for walking as well, whose phases are not predicted here; only the copy
            // into the targets is checked for it.
            EXPECT_EQ(s.target[v], s.saved[v]);
        }
        EXPECT_EQ(s.target_assigned, 0u);
        EXPECT_EQ(s.best_assigned, kind == 'B' ? 0u : 7u);
        // The product is cut to a whole number before it is multiplied by 1000: the second
        // rephasing gives 2 * log10(11)^3, about 2.26, and so 2000 conflicts.
        const double n = static_cast<double>(k + 1);
        EXPECT_EQ(s.rephase_limit,
                  r.stat(stat_id::conflicts) + 1000 * static_cast<std::uint64_t>(n * std::pow(std::log10(n + 9), 3)));
    }
    EXPECT_EQ(r.stat(stat_id::rephased_best), 3u);
    EXPECT_EQ(r.stat(stat_id::rephased_walking), 3u);
    EXPECT_EQ(r.stat(stat_id::rephased_inverted), 1u);
    EXPECT_EQ(r.stat(stat_id::rephased_original), 1u);
}

TEST(KsatRephase, LimitsAndAveragesFollowTheirRules) {
    ksat_env env;
    root_solver r(all_active(20, 40, 1), false);
    ksat_solver& s = *r.s;
    s.stats.add(stat_id::conflicts, 50);
    s.stats.add(stat_id::probings, 3);
    s.update_limit(kis::pid::probe_interval, stat_id::probings,
                   [](double n) { return n * std::log10(n + 9); }, true, s.probe_limit);
    // The growth is also cut first: 3 * log10(12) is about 3.24 and counts as 3. That number times
    // the interval of 100 is then scaled by the square of the logarithm of the irredundant
    // clauses.
    const double sc = std::log10(static_cast<double>(r.stat(stat_id::clauses_irredundant)) + 10);
    EXPECT_EQ(s.probe_limit, 50 + static_cast<std::uint64_t>(100.0 * 3 * sc * sc));
    // after the empty clause nothing moves
    s.inconsistent = true;
    const std::uint64_t before = s.probe_limit;
    // A fourth probing would give a different limit, so an unchanged value shows that the update
    // was skipped.
    s.stats.inc(stat_id::probings);
    s.update_limit(kis::pid::probe_interval, stat_id::probings,
                   [](double n) { return n * std::log10(n + 9); }, true, s.probe_limit);
    EXPECT_EQ(s.probe_limit, before);
    s.inconsistent = false;
    // effort: a per-mille share of the ticks since the last phase, at least min_effort thousand
    s.stats.add(stat_id::search_ticks, 2000000 - r.stat(stat_id::search_ticks));
    s.last_eliminate_ticks = 500000;
    // The two marks lie far apart, 1500000 and 10000 ticks before the present count, so the result
    // tells which one was used: the elimination mark outside probing and the probe mark during it.
    s.last_probe_ticks = 1990000;
    s.probing = false;
    // The limit is absolute: the ticks already spent on vivification are added to the share, and
    // so is the extra amount in the last argument.
    const std::uint64_t t = r.stat(stat_id::vivify_ticks);
    const std::int64_t effort = s.p_int(kis::pid::vivify_effort);
    EXPECT_EQ(s.compute_effort_limit(kis::pid::vivify_effort, stat_id::vivify_ticks, 5),
              static_cast<std::uint64_t>(std::floor(effort * 0.001 * 1500000.0)) + t + 5);
    s.probing = true;
    EXPECT_EQ(s.compute_effort_limit(kis::pid::vivify_effort, stat_id::vivify_ticks, 5),
              static_cast<std::uint64_t>(std::floor(effort * 0.001 * 10000.0)) + t + 5);
    // the first average update is the value itself, later ones move by alpha with the bias corrected
    kis::moving_average a;
    a.init("fast_glue", 33);
    a.update(7);
    EXPECT_NEAR(a.value, 7, 1e-12);
    a.update(1);
    const double alpha = 1.0 / 33, beta = 1 - alpha;
    // In numbers the raw value is 7/33 * 32/33 + 1/33 = 257/1089 and the correction 1 - (32/33)^2
    // = 65/1089, so the average is 257/65, about 3.95. Without the correction it would be only
    // 0.24.
    const double biased = alpha * 7 * beta + alpha * 1;
    EXPECT_NEAR(a.value, biased / (1 - beta * beta), 1e-12);
}

}  // namespace
