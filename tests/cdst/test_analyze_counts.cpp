// Conflict analysis driven by hand on tiny formulas: what the counters of
// learning and of on-the-fly subsumption record, checked against the clauses
// the analysis leaves behind, and the checks of learned facts against a
// loaded solution.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cnf_oracle.h"
#include "sat/cdst/external.h"
#include "sat/cdst/internal.h"
#include "tests/framework/log_capture.h"

using namespace cdst_test;

namespace {
// Internal literal of external literal e (a fresh solver numbers alike, which
// the callers check on a clause).
int ilit(cdst::InternalState& in, int e) {
    for (int v = 1; v <= in.max_var; v++)
        if (in.i2e[std::size_t(v)] == std::abs(e)) return e < 0 ? -v : v;
    return 0;
}

// The live clauses in external literals, each sorted.
std::vector<std::vector<int>> live_clauses(cdst::InternalState& in) {
    std::vector<std::vector<int>> out;
    for (cdst::cref r : in.clauses) {
        if (in.cl(r)->garbage()) continue;
        std::vector<int> e = external_literals(in, r);
        std::sort(e.begin(), e.end());
        out.push_back(e);
    }
    return out;
}
}  // namespace

// Decisions a = 1 (level 1) and b = 2 (level 2); a implies c = 3, b implies
// x = 4 and y = 5, and (-x -y -a -c) conflicts. The first-UIP clause is
// (-b -a -c); -c is implied by -a through (-a c), so minimisation (or
// shrinking, which finds a as the uip of level 1) leaves (-b -a). The
// learned-literal count takes the clause as derived, three literals, and the
// literals taken out are counted as minimised or shrunken.
TEST(CdstAnalyze, LearnedLiteralsCountTheClauseBeforeMinimisation) {
    struct row {
        const char* name;
        int shrink;
        bool minimize;
        std::size_t final_size;
    };
    const row rows[] = {{"shrinking", 3, true, 2}, {"minimisation", 0, true, 2}, {"neither", 0, false, 3}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        cdst::options o = cdst::options::defaults();
        o.shrink_count = r.shrink;
        o.minimize = r.minimize;
        cdst::cd_solver s(o);
        s.init();
        const formula f{5, {{-1, 3}, {-2, 4}, {-2, 5}, {-4, -5, -1, -3}}};
        load(s, f);
        cdst::InternalState& in = *s.internal;
        ASSERT_EQ(in.clauses.size(), 4u);
        const std::int64_t learned_before = in.stats.learned_literals, clauses_before = in.stats.learned_clauses;
        const std::int64_t removed_before = in.stats.minimized + in.stats.shrunken;
        in.assign_decision(ilit(in, 1));
        ASSERT_TRUE(in.propagate());
        in.assign_decision(ilit(in, 2));
        ASSERT_FALSE(in.propagate());
        in.analyze();
        ASSERT_EQ(in.stats.learned_clauses - clauses_before, 1);
        // the learned clause is the newest one; it asserts -b at level 1
        const cdst::Clause* c = in.cl(in.clauses.back());
        ASSERT_TRUE(c->redundant());
        ASSERT_EQ(c->size, r.final_size);
        std::vector<int> e = external_literals(in, in.clauses.back());
        std::sort(e.begin(), e.end());
        const std::vector<int> want = r.final_size == 2 ? std::vector<int>{-2, -1} : std::vector<int>{-3, -2, -1};
        EXPECT_EQ(e, want);
        EXPECT_EQ(in.vals[ilit(in, -2)], 1);
        EXPECT_EQ(in.level(), 1);
        EXPECT_EQ(in.stats.learned_literals - learned_before, 3);
        EXPECT_EQ(in.stats.minimized + in.stats.shrunken - removed_before, std::int64_t(3 - r.final_size));
    }
}

// Decisions a = 1 (level 1) and b = 2 (level 2); R = (x -a -b) forces x = 3
// and C = (-x -a -b) conflicts. Resolving C with R on x gives (-a -b), which
// is R without x: R is strengthened to it and subsumes C, which is retired
// and counted once in `subsumed` and once in the subsumed counter of its
// kind. With one literal of level 2 left, R asserts -b at level 1 and no
// clause is learned. A learned R that subsumes an irredundant C becomes
// irredundant.
TEST(CdstAnalyze, OnTheFlySubsumptionCountsTheConflictByItsKind) {
    struct row {
        const char* name;
        bool conflict_learned, reason_learned;
    };
    const row rows[] = {{"both irredundant", false, false},
                        {"learned conflict", true, false},
                        {"learned reason", false, true},
                        {"both learned", true, true}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        cdst::options o = cdst::options::defaults();
        cdst::cd_solver s(o);
        s.init();
        // one clause over a, b, x and a fourth variable gives the solver its
        // variables; R and C are added straight to the clause store
        const formula f{4, {{1, 2, 3, 4}}};
        load(s, f);
        cdst::InternalState& in = *s.internal;
        const int a = ilit(in, 1), b = ilit(in, 2), x = ilit(in, 3);
        ASSERT_TRUE(a && b && x);
        const auto add = [&](std::vector<int> lits, bool learned) {
            const cdst::cref c = in.new_clause(lits, learned, learned ? 3 : 0);
            in.watch_clause(c);
            return c;
        };
        const cdst::cref R = add({x, -a, -b}, r.reason_learned);
        const cdst::cref C = add({-x, -a, -b}, r.conflict_learned);
        const std::int64_t irr_before = in.stats.irredundant_current, red_before = in.stats.redundant_current;
        const std::int64_t subsumed = in.stats.subsumed, sub_irr = in.simp.stats.subsumed_irredundant,
                           sub_red = in.simp.stats.subsumed_redundant, otfs = in.stats.otfs_subsumed,
                           learned = in.stats.learned_clauses;
        in.assign_decision(a);
        ASSERT_TRUE(in.propagate());
        in.assign_decision(b);
        ASSERT_FALSE(in.propagate());
        ASSERT_EQ(in.conflict, C);
        in.analyze();
        EXPECT_EQ(in.stats.learned_clauses, learned);
        EXPECT_EQ(in.stats.otfs_subsumed - otfs, 1);
        EXPECT_EQ(in.stats.subsumed - subsumed, 1);
        EXPECT_EQ(in.simp.stats.subsumed_irredundant - sub_irr, r.conflict_learned ? 0 : 1);
        EXPECT_EQ(in.simp.stats.subsumed_redundant - sub_red, r.conflict_learned ? 1 : 0);
        EXPECT_TRUE(in.cl(C)->garbage());
        const cdst::Clause* rc = in.cl(R);
        ASSERT_FALSE(rc->garbage());
        ASSERT_EQ(rc->size, 2u);
        std::vector<int> e = external_literals(in, R);
        std::sort(e.begin(), e.end());
        EXPECT_EQ(e, (std::vector<int>{-2, -1}));
        // R stays learned only when C was learned too
        EXPECT_EQ(rc->redundant(), r.reason_learned && r.conflict_learned);
        const std::int64_t irr_after = in.stats.irredundant_current - irr_before,
                           red_after = in.stats.redundant_current - red_before;
        EXPECT_EQ(irr_after + red_after, -1);  // one of the two clauses is retired
        EXPECT_EQ(red_after, (r.conflict_learned ? -1 : 0) + (r.reason_learned && !r.conflict_learned ? -1 : 0));
        // -b asserted at level 1 by R, and the live clauses are the formula's
        // clause and R
        EXPECT_EQ(in.level(), 1);
        EXPECT_EQ(in.vals[-b], 1);
        EXPECT_EQ(in.vtab[std::size_t(b)].reason, R);
        EXPECT_EQ(live_clauses(in).size(), 2u);
    }
}

namespace {
int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}
}  // namespace

// Deciding a = 1 forces x = 2 and y = 3, and (-x -y) conflicts: the analysis
// learns the unit -a. A loaded solution with a true contradicts it: the unit
// is reported once, as a unit; the reductions of longer clauses, which check
// their clause first, are not run for it. A learned binary clause that the
// solution falsifies is reported when the reduction starts and when the
// clause is stored, or only when it is stored if no reduction runs.
TEST(CdstAnalyze, LearnedFactsAreCheckedAgainstALoadedSolution) {
    struct row {
        const char* name;
        formula f;
        std::vector<int> decisions;
        int shrink;
        bool minimize;
        int units, clauses;
    };
    const formula unit{3, {{-1, 2}, {-1, 3}, {-2, -3}}};
    // b = 4 decided after a: (-a -b) is learned, both literals false
    const formula binary{4, {{-1, -4, 2}, {-1, -4, 3}, {-2, -3}}};
    const std::vector<row> rows = {
        {"unit", unit, {1}, 3, true, 1, 0},
        {"unit without reductions", unit, {1}, 0, false, 1, 0},
        {"binary, shrinking", binary, {1, 4}, 3, true, 0, 2},
        {"binary, minimisation", binary, {1, 4}, 0, true, 0, 2},
        {"binary without reductions", binary, {1, 4}, 0, false, 0, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        zk::test::log_capture cap("cdst_analyze_solution");
        cdst::options o = cdst::options::defaults();
        o.shrink_count = r.shrink;
        o.minimize = r.minimize;
        cdst::cd_solver s(o);
        s.init();
        load(s, r.f);
        std::vector<std::int8_t>& sol = s.external->solution;
        sol.assign(std::size_t(r.f.vars) + 1, -1);
        for (int d : r.decisions) sol[std::size_t(d)] = 1;
        cdst::InternalState& in = *s.internal;
        for (int d : r.decisions) {
            in.assign_decision(ilit(in, d));
            if (d != r.decisions.back()) {
                ASSERT_TRUE(in.propagate());
            }
        }
        ASSERT_FALSE(in.propagate());
        in.analyze();
        const std::string text = cap.take();
        EXPECT_EQ(occurrences(text, "contradicts solution"), r.units) << text;
        EXPECT_EQ(occurrences(text, "Learned clause unsatisfied by solution"), r.clauses) << text;
        // the negation of the last decision is asserted
        EXPECT_EQ(in.vals[ilit(in, -r.decisions.back())], 1);
    }
}

// Clause ids do not depend on whether a proof is checked: an original clause
// shortened by a root-false literal takes a fresh id in both cases, and the
// clauses and units after it take the same ids. Formula: the unit 1, then
// (-1 2 3) shortened to (2 3), (-1 -2 4) shortened to (-2 4), (5 6), and
// the unit 7; ids drawn one by one from 1, the two shortened clauses each
// take the next id after their own.
TEST(CdstClauseStore, ShortenedOriginalsTakeAFreshIdWithOrWithoutAProof) {
    const formula f{7, {{1}, {-1, 2, 3}, {-1, -2, 4}, {5, 6}, {7}}};
    struct seen {
        std::vector<std::int32_t> clause_ids;
        std::int32_t unit7 = 0, last = 0;
    };
    auto run = [&](bool with_proof, bool announced) {
        cdst::options o = cdst::options::defaults();
        o.check_internal = with_proof;
        o.check_proof = with_proof;
        cdst::cd_solver s(o);
        s.init();
        s.reserve(f.vars);
        if (announced) s.internal->set_original_count(std::int32_t(f.clauses.size()));
        load(s, f);
        cdst::InternalState& in = *s.internal;
        seen out;
        for (cdst::cref r : in.clauses) out.clause_ids.push_back(in.cl(r)->id);
        out.unit7 = in.unit_ids[cdst::vlit(ilit(in, 7))];
        out.last = in.clause_id;
        return out;
    };
    for (const bool announced : {false, true}) {
        SCOPED_TRACE(announced ? "count announced" : "count not announced");
        const seen plain = run(false, announced), proved = run(true, announced);
        EXPECT_EQ(plain.clause_ids, proved.clause_ids);
        EXPECT_EQ(plain.unit7, proved.unit7);
        EXPECT_EQ(plain.last, proved.last);
        if (announced) {
            // originals 1..5 in input order, the shortened ones 6 and 7
            EXPECT_EQ(plain.clause_ids, (std::vector<std::int32_t>{6, 7, 4}));
            EXPECT_EQ(plain.unit7, 5);
            EXPECT_EQ(plain.last, 7);
        } else {
            EXPECT_EQ(plain.clause_ids, (std::vector<std::int32_t>{3, 5, 6}));
            EXPECT_EQ(plain.unit7, 7);
            EXPECT_EQ(plain.last, 7);
        }
    }
}
