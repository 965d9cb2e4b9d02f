// White-box checks of the small CDCL solver's clause database: which learnt
// clauses a reduction removes, what a root cleanup removes and when, and that
// compacting the arena keeps every list and watcher order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "bxpr/glu/solver.h"

namespace glu {

struct SolverInspector {
    Solver& s;

    cref_t learnt(std::vector<lit_t> lits, std::uint32_t glue, bool deletable, float activity) {
        const cref_t c = s.create_learnt(lits, glue);
        std::uint32_t* r = s.rec(c);
        if (!deletable) r[0] &= ~rec::deletable_bit;
        Solver::set_rec_activity(r, activity);
        return c;
    }
    std::vector<cref_t>& learnts() { return s.learnts_; }
    std::vector<cref_t>& clauses() { return s.clauses_; }
    bool deletable(cref_t c) { return (s.rec(c)[0] & rec::deletable_bit) != 0; }
    bool deleted(cref_t c) { return Solver::rec_deleted(s.rec(c)); }
    std::int32_t conflicts_per_reduction() const { return s.conflicts_per_reduction_; }
    void assign(lit_t p, cref_t reason) { s.assign(p, reason); }
    bool simplify_root() { return s.simplify_root(); }
    std::int64_t& allowance() { return s.simp_props_; }
    std::size_t trail_size() const { return s.trail_.size(); }
    void decide(lit_t p) {
        s.level_starts_.push_back(static_cast<int>(s.trail_.size()));
        s.assign(p, cref_none);
    }
    cref_t propagate() { return s.propagate(); }
    std::vector<lit_t> analyze(cref_t confl, int& bt, std::uint32_t& glue) {
        std::vector<lit_t> out;
        s.analyze(confl, out, bt, glue);
        for (std::size_t v = 0; v < s.seen_.size(); ++v) EXPECT_EQ(s.seen_[v], 0) << "seen mark left on " << v;
        return out;
    }
    double& var_inc() { return s.var_inc_; }
    double& cla_inc() { return s.cla_inc_; }
    std::vector<double>& var_activity() { return s.activity_; }
    void bump_var(int v) { s.bump_var(v); }
    void bump_clause(cref_t c) { s.bump_clause(c); }
    int heap_top() const { return s.heap_.empty() ? -1 : s.heap_[0]; }
    std::uint32_t glue(cref_t c) { return Solver::rec_glue(s.rec(c)); }
    float activity(cref_t c) { return Solver::rec_activity(s.rec(c)); }
    int level(lit_t p) const { return s.vardata_[static_cast<std::size_t>(p >> 1)].level; }

    std::vector<lit_t> lits(cref_t c) {
        std::uint32_t* r = s.rec(c);
        const lit_t* l = Solver::rec_lits(r);
        return {l, l + Solver::rec_size(r)};
    }
    // Everything compaction must keep: per literal the two watch lists (clause
    // contents and blockers, in order), the two clause lists, learnt fields and
    // the reason of every trail literal.
    // References of the clauses in the order compaction visits them: per
    // variable its positive then its negative literal, long watchers before
    // binary ones; then the trail's reasons, the learnt and the problem list.
    std::vector<cref_t> visit_order() {
        std::vector<cref_t> out;
        for (std::size_t p = 0; p < s.long_watches_.size(); ++p) {
            for (const Watcher& w : s.long_watches_[p]) out.push_back(w.cref);
            for (const Watcher& w : s.bin_watches_[p]) out.push_back(w.cref);
        }
        for (lit_t p : s.trail_) {
            const cref_t r = s.vardata_[static_cast<std::size_t>(p >> 1)].reason;
            if (r != cref_none) out.push_back(r);
        }
        out.insert(out.end(), s.learnts_.begin(), s.learnts_.end());
        out.insert(out.end(), s.clauses_.begin(), s.clauses_.end());
        return out;
    }
    std::string snapshot() {
        std::string out;
        auto clause = [&](cref_t c) {
            std::string t = "(";
            for (lit_t p : lits(c)) t += std::to_string(p) + " ";
            std::uint32_t* r = s.rec(c);
            if (Solver::rec_learnt(r))
                t += "g" + std::to_string(Solver::rec_glue(r)) + " a" + std::to_string(Solver::rec_activity(r)) +
                     (deletable(c) ? " d" : "");
            return t + ")";
        };
        for (std::size_t p = 0; p < s.long_watches_.size(); ++p) {
            out += "L" + std::to_string(p) + ":";
            for (const Watcher& w : s.long_watches_[p]) out += clause(w.cref) + std::to_string(w.blocker);
            out += " B:";
            for (const Watcher& w : s.bin_watches_[p]) out += clause(w.cref) + std::to_string(w.blocker);
            out += "\n";
        }
        out += "learnts:";
        for (cref_t c : s.learnts_) out += clause(c);
        out += "\nclauses:";
        for (cref_t c : s.clauses_) out += clause(c);
        out += "\nreasons:";
        for (lit_t p : s.trail_) {
            const cref_t r = s.vardata_[static_cast<std::size_t>(p >> 1)].reason;
            out += std::to_string(p) + (r == cref_none ? "-" : clause(r)) + " ";
        }
        return out;
    }
};

}  // namespace glu

using namespace glu;

namespace {

Solver& with_vars(Solver& s, int n) {
    for (int v = 0; v < n; ++v) s.add_variable(true, true);
    return s;
}

TEST(GluStorage, ArenaGrowthSteps) {
    // From 0 the capacity runs 2, 4, 8, 14, 24, 40, ... (step (c/8 + c/2 + 2), even).
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> table = {
        {1, 2}, {2, 2}, {3, 4}, {5, 8}, {9, 14}, {15, 24}, {25, 40}, {1048576, 1114192}};
    for (const auto& [need, cap] : table) {
        Arena a;
        a.reserve(need);
        EXPECT_EQ(a.capacity(), cap) << need;
    }
    // Growth continues from the current capacity, one step at a time.
    Arena a;
    EXPECT_EQ(a.alloc(7), 0u);
    EXPECT_EQ(a.capacity(), 8u);
    EXPECT_EQ(a.alloc(7), 7u);
    EXPECT_EQ(a.capacity(), 14u);
    EXPECT_EQ(a.used(), 14u);
    // Compacting a solver without clauses leaves an arena without memory; the
    // next clause grows it from nothing.
    Solver s;
    with_vars(s, 3);
    s.compact_arena();
    EXPECT_EQ(s.arena().capacity(), 0u);
    std::vector<lit_t> c{0, 2, 4};
    ASSERT_TRUE(s.add_clause(c));
    EXPECT_EQ(s.arena().capacity(), 8u);  // 3 literals + 4 words
    EXPECT_EQ(s.arena().used(), 7u);
    lbool_t out = l_undef;
    EXPECT_EQ(s.solve(out), l_true);
}

TEST(GluStorage, BoundedQueueAverages) {
    BoundedQueue q;
    q.init(3);
    EXPECT_FALSE(q.full());
    const std::vector<std::tuple<std::uint32_t, bool, std::uint32_t>> pushes = {
        // value, full afterwards, truncated average of the last three
        {1, false, 1}, {2, false, 1}, {4, true, 2}, {8, true, 4}, {16, true, 9}, {1, true, 8}, {0, true, 5}};
    for (const auto& [x, full, avg] : pushes) {
        q.push(x);
        EXPECT_EQ(q.full(), full) << x;
        EXPECT_EQ(q.avg(), avg) << x;
    }
    q.clear();
    EXPECT_FALSE(q.full());
    q.push(7);
    EXPECT_EQ(q.avg(), 7u);
}

TEST(GluSearch, BudgetsStopAtTheNextRestart) {
    // Seven pigeons in six holes need many restarts. A spent budget ends the
    // solve after the run that spent it with answer 2 at level 0; without
    // budgets the same object goes on to the proof.
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which == 0 ? "conflicts" : "propagations");
        const int holes = 6, pigeons = holes + 1;
        Solver s;
        with_vars(s, pigeons * holes);
        auto var = [&](int p, int h) { return p * holes + h; };
        for (int p = 0; p < pigeons; ++p) {
            std::vector<lit_t> c;
            for (int h = 0; h < holes; ++h) c.push_back(2 * var(p, h));
            ASSERT_TRUE(s.add_clause(c));
        }
        for (int h = 0; h < holes; ++h)
            for (int p = 0; p < pigeons; ++p)
                for (int q = p + 1; q < pigeons; ++q) {
                    std::vector<lit_t> c{2 * var(p, h) + 1, 2 * var(q, h) + 1};
                    ASSERT_TRUE(s.add_clause(c));
                }
        (which == 0 ? s.conflict_budget : s.propagation_budget) = 1;
        lbool_t out = l_true;
        EXPECT_EQ(s.solve(out), l_undef);
        EXPECT_EQ(out, l_undef);
        EXPECT_TRUE(s.model.empty());
        EXPECT_TRUE(s.is_consistent());
        const std::uint64_t first = s.num_conflicts();
        EXPECT_GE(first, 50u);  // a restart needs a full recent-glue queue
        s.conflict_budget = -1;
        s.propagation_budget = -1;
        EXPECT_EQ(s.solve(out), l_false);
        EXPECT_GT(s.num_conflicts(), first);
        std::vector<lit_t> more{0};
        EXPECT_FALSE(s.add_clause(more));
    }
}

TEST(GluLearning, ActivityRescaling) {
    Solver s;
    with_vars(s, 3);
    SolverInspector in{s};
    // Variables: a bump to exactly 1e100 keeps the scale; above it everything shrinks by 1e-100.
    in.var_inc() = 1e100;
    in.bump_var(1);
    EXPECT_EQ(in.var_activity()[1], 1e100);
    EXPECT_EQ(in.heap_top(), 1);
    in.var_activity()[2] = 4.0;
    in.var_inc() = 2e100;
    in.bump_var(0);
    EXPECT_DOUBLE_EQ(in.var_activity()[0], 2.0);
    EXPECT_DOUBLE_EQ(in.var_activity()[1], 1.0);
    EXPECT_DOUBLE_EQ(in.var_activity()[2], 4e-100);
    EXPECT_DOUBLE_EQ(in.var_inc(), 2.0);
    EXPECT_EQ(in.heap_top(), 0);  // moved up past the previous top
    // Learnt clauses: the bump adds the increment in single precision; above 1e20
    // every learnt clause's activity and the increment shrink by 1e-20.
    const cref_t a = in.learnt({0, 2, 4}, 3, true, 1e10f);
    const cref_t b = in.learnt({1, 2, 4}, 3, true, 0.5f);
    in.cla_inc() = 5e19;
    in.bump_clause(a);
    EXPECT_EQ(in.activity(a), static_cast<float>(5e19) + 1e10f);
    EXPECT_EQ(in.activity(b), 0.5f);
    EXPECT_DOUBLE_EQ(in.cla_inc(), 5e19);
    in.cla_inc() = 3e20;
    in.bump_clause(b);
    EXPECT_FLOAT_EQ(in.activity(b), 3.0f);
    EXPECT_FLOAT_EQ(in.activity(a), 0.5f);
    EXPECT_DOUBLE_EQ(in.cla_inc(), 3.0);
    // 1e20 rounds up in single precision, so a bump to it is already above the
    // threshold once widened back.
    const cref_t c = in.learnt({0, 3, 4}, 3, true, 0.f);
    in.cla_inc() = 1e20;
    in.bump_clause(c);
    EXPECT_FLOAT_EQ(in.activity(c), 1.0f);
    EXPECT_DOUBLE_EQ(in.cla_inc(), 1.0);
}

TEST(GluLearning, ReductionRemovesWorstDeletableHalf) {
    struct Spec {
        std::string name;
        std::vector<lit_t> lits;
        std::uint32_t glue;
        bool deletable;
        float activity;
        bool reason;   // the clause implies its first literal
        bool removed;  // expected
    };
    struct Case {
        std::string what;
        std::vector<Spec> clauses;
        std::int32_t conflicts_per_reduction;  // expected after the round
    };
    const std::vector<Case> cases = {
        {"a protected clause survives and raises the limit by one",
         {{"A", {0, 2, 4}, 7, false, 0.f, false, false},
          {"B", {0, 2, 6}, 6, true, 0.f, false, true},
          {"C", {0, 4, 6}, 5, true, 2.f, false, true},
          {"D", {2, 4, 6}, 5, true, 1.f, false, true},
          {"H", {0, 2, 8}, 3, true, 0.f, false, false},
          {"F", {0, 4, 8}, 2, true, 0.f, false, false},
          {"G", {0, 2}, 5, true, 0.f, false, false}},
         3000},
        {"equal glue: the lower activity goes first",
         {{"C", {0, 2, 4}, 5, true, 2.f, false, true},
          {"D", {0, 2, 6}, 5, true, 1.f, false, true},
          {"E", {0, 4, 6}, 5, true, 3.f, false, false},
          {"F", {2, 4, 6}, 2, true, 0.f, false, false}},
         3000},
        {"the reason of its first literal stays and does not raise the limit",
         {{"X", {1, 2, 4}, 6, true, 0.f, true, false},
          {"Y", {0, 2, 6}, 5, true, 0.f, false, true},
          {"Z", {0, 4, 6}, 4, true, 0.f, false, false},
          {"W", {2, 4, 6}, 3, true, 0.f, false, false}},
         3000},
        {"small glues add both extra increments",
         {{"P", {0, 2, 4}, 3, true, 0.f, false, true},
          {"Q", {0, 2, 6}, 3, true, 1.f, false, false},
          {"R", {0, 4, 6}, 3, true, 2.f, false, false}},
         4000},
        {"binary clauses and glue two stay even when deletable and worst",
         {{"S", {0, 2}, 9, true, 0.f, false, false},
          {"T", {4, 6}, 8, true, 0.f, false, false},
          {"U", {0, 2, 4}, 2, true, 0.f, false, false},
          {"V", {0, 4, 6}, 2, true, 0.f, false, false}},
         2000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Solver s;
        with_vars(s, 150);
        // A long problem clause keeps the removed words below the compaction
        // threshold, so that the removed records can still be inspected.
        std::vector<lit_t> pad;
        for (int v = 10; v < 150; ++v) pad.push_back(2 * v);
        ASSERT_TRUE(s.add_clause(pad));
        SolverInspector in{s};
        std::vector<cref_t> refs;
        for (const Spec& c : k.clauses) {
            refs.push_back(in.learnt(c.lits, c.glue, c.deletable, c.activity));
            if (c.reason) in.assign(c.lits[0], refs.back());
        }
        const std::uint32_t wasted_before = s.arena().wasted();
        s.reduce_learnts();
        std::uint32_t wasted = 0;
        for (const Spec& c : k.clauses)
            if (c.removed) wasted += static_cast<std::uint32_t>(c.lits.size()) + 5;
        // Equal wasted counts also show that no compaction ran, so the old
        // references still name the records.
        ASSERT_EQ(s.arena().wasted(), wasted_before + wasted);
        for (std::size_t i = 0; i < refs.size(); ++i) EXPECT_EQ(in.deleted(refs[i]), k.clauses[i].removed) << k.clauses[i].name;
        for (cref_t c : in.learnts()) {
            EXPECT_TRUE(in.deletable(c));
            EXPECT_FALSE(in.deleted(c));
        }
        EXPECT_EQ(in.conflicts_per_reduction(), k.conflicts_per_reduction);
    }
}

TEST(GluLearning, ReductionOrderOfMoreThanFifteenClauses) {
    // Twenty clauses with distinct glues in a scrambled order: the ten with the
    // highest glue go, the rest stay sorted by falling glue.
    Solver s;
    with_vars(s, 6);
    SolverInspector in{s};
    std::vector<std::uint32_t> glues;
    for (std::uint32_t g = 3; g < 23; ++g) glues.push_back(g);
    std::mt19937 rng(11270);
    std::shuffle(glues.begin(), glues.end(), rng);
    for (std::uint32_t g : glues) in.learnt({0, 2, 2 * static_cast<lit_t>(2 + g % 4)}, g, true, 0.f);
    s.reduce_learnts();
    std::vector<std::uint32_t> kept;
    for (cref_t c : in.learnts()) kept.push_back(s.arena().at(c)[2] & rec::glue_mask);
    EXPECT_EQ(kept, (std::vector<std::uint32_t>{12, 11, 10, 9, 8, 7, 6, 5, 4, 3}));
}

TEST(GluLearning, BinaryMinimisationUpToGlueSix) {
    // Decisions a1..ak on levels 1..k, then d: e and then a conflict follow from
    // (~a1 .. ~ak ~d e) and (~a1 .. ~ak ~d ~e). The first-UIP clause is
    // (~d ~a1 .. ~ak); the binary clause (~d a1) with a1 true removes ~a1 while
    // the clause's glue is at most six.
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE(k);
        Solver s;
        with_vars(s, k + 2);
        SolverInspector in{s};
        const lit_t d = 2 * k, e = 2 * k + 2;
        std::vector<lit_t> c1, c2, bin{d ^ 1, 0};
        for (int i = 0; i < k; ++i) c1.push_back(2 * i + 1);
        c1.push_back(d ^ 1);
        c2 = c1;
        c1.push_back(e);
        c2.push_back(e ^ 1);
        ASSERT_TRUE(s.add_clause(c1));
        ASSERT_TRUE(s.add_clause(c2));
        ASSERT_TRUE(s.add_clause(bin));
        for (int i = 0; i < k; ++i) {
            in.decide(2 * i);
            ASSERT_EQ(in.propagate(), cref_none);
        }
        in.decide(d);
        const cref_t confl = in.propagate();
        ASSERT_NE(confl, cref_none);
        int bt = -1;
        std::uint32_t glue = 0;
        std::vector<lit_t> learnt = in.analyze(confl, bt, glue);
        ASSERT_FALSE(learnt.empty());
        EXPECT_EQ(learnt[0], d ^ 1);
        std::vector<lit_t> rest(learnt.begin() + 1, learnt.end()), expected;
        for (int i = (k + 1 <= 6 ? 1 : 0); i < k; ++i) expected.push_back(2 * i + 1);
        std::sort(rest.begin(), rest.end());
        EXPECT_EQ(rest, expected);
        EXPECT_EQ(glue, learnt.size());
        if (learnt.size() == 1) {
            EXPECT_EQ(bt, 0);
        } else {
            EXPECT_EQ(bt, in.level(learnt[1]));
            for (std::size_t j = 2; j < learnt.size(); ++j) EXPECT_LE(in.level(learnt[j]), bt);
            EXPECT_EQ(bt, k);
        }
    }
}

TEST(GluLearning, AnalysisRefreshesTheGlueOfLearntClausesItMeets) {
    // Decisions a1, a2, then d; (~a1 ~a2 ~d e) and the learnt (~a1 ~a2 ~d ~e)
    // meet in a conflict. The learnt clause spans three levels; a stored glue G
    // is replaced when 3 + 1 < G, and protected from deletion when G <= 30.
    struct Case {
        std::uint32_t stored;
        std::uint32_t glue_after;
        bool deletable_after;
    };
    for (const Case& k : std::vector<Case>{{2, 2, true}, {4, 4, true}, {5, 3, false}, {30, 3, false},
                                          {31, 3, true}, {4096, 3, true}}) {
        SCOPED_TRACE(k.stored);
        Solver s;
        with_vars(s, 4);
        SolverInspector in{s};
        std::vector<lit_t> c1{1, 3, 5, 6};
        ASSERT_TRUE(s.add_clause(c1));
        const cref_t l = in.learnt({1, 3, 5, 7}, k.stored, true, 0.25f);
        in.decide(0);
        in.decide(2);
        in.decide(4);
        const cref_t confl = in.propagate();
        ASSERT_NE(confl, cref_none);
        int bt = -1;
        std::uint32_t glue = 0;
        const std::vector<lit_t> learnt = in.analyze(confl, bt, glue);
        EXPECT_EQ(learnt[0], 5);
        EXPECT_EQ(bt, 2);
        EXPECT_EQ(glue, 3u);
        EXPECT_EQ(in.glue(l), k.glue_after);
        EXPECT_EQ(in.deletable(l), k.deletable_after);
        EXPECT_EQ(in.activity(l), 1.25f);  // bumped once by the clause increment 1.0
    }
}

TEST(GluLearning, RootCleanupWaitsForNewUnitsAndAllowance) {
    Solver s;
    with_vars(s, 6);
    SolverInspector in{s};
    std::vector<lit_t> c1{0, 2, 4}, c2{1, 6, 8};
    ASSERT_TRUE(s.add_clause(c1));
    ASSERT_TRUE(s.add_clause(c2));
    // First cleanup: nothing satisfied, the allowance becomes the literal count.
    ASSERT_TRUE(in.simplify_root());
    EXPECT_EQ(in.allowance(), 6);
    std::vector<lit_t> u{0};
    ASSERT_TRUE(s.add_clause(u));  // x0 true: c1 satisfied
    EXPECT_EQ(in.allowance(), 5);  // one propagated literal
    ASSERT_TRUE(in.simplify_root());
    EXPECT_EQ(s.num_clauses(), 2u) << "allowance still positive";
    in.allowance() = 0;
    ASSERT_TRUE(in.simplify_root());
    EXPECT_EQ(s.num_clauses(), 1u);
    EXPECT_EQ(in.allowance(), 3);
    // A learnt clause satisfied at the root stays while no new root literal arrives.
    const cref_t l = in.learnt({0, 3, 5}, 3, true, 0.f);
    in.allowance() = 0;
    ASSERT_TRUE(in.simplify_root());
    EXPECT_FALSE(in.deleted(l));
    EXPECT_EQ(s.num_learnts(), 1u);
    std::vector<lit_t> u2{10};
    ASSERT_TRUE(s.add_clause(u2));
    ASSERT_TRUE(in.simplify_root());
    EXPECT_EQ(s.num_learnts(), 0u);  // (the arena may have been compacted: l is stale)
    // A root conflict found by the cleanup's propagation ends consistency.
    std::vector<lit_t> c3{3, 7}, c4{3, 6};
    ASSERT_TRUE(s.add_clause(c3));
    ASSERT_TRUE(s.add_clause(c4));
    in.assign(2, cref_none);  // x1 true, not yet propagated
    EXPECT_FALSE(in.simplify_root());
    EXPECT_FALSE(s.is_consistent());
}

TEST(GluLearning, CompactionKeepsListsWatchersAndReasons) {
    std::mt19937 rng(11271);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const int n = 60;
        Solver s;
        with_vars(s, n);
        SolverInspector in{s};
        std::uniform_int_distribution<int> var(0, n - 1), sign(0, 1), width(2, 5);
        std::vector<std::vector<lit_t>> f;
        for (int c = 0; c < 230; ++c) {
            std::vector<lit_t> cl;
            for (int k = width(rng); k > 0; --k) cl.push_back(2 * var(rng) + sign(rng));
            f.push_back(cl);
            s.lit_buffer = cl;
            s.add_clause(s.lit_buffer);
        }
        lbool_t out = l_undef;
        s.solve(out);
        if (!s.is_consistent()) continue;
        // Leave deleted clauses and stale watchers behind, then compact.
        s.reduce_learnts();
        std::vector<lit_t> u{2 * var(rng) + sign(rng)};
        if (!s.add_clause(u)) continue;
        const std::string before = in.snapshot();
        const std::uint32_t live = s.arena().used() - s.arena().wasted();
        s.compact_arena();
        EXPECT_EQ(in.snapshot(), before);
        EXPECT_EQ(s.arena().used(), live);
        EXPECT_EQ(s.arena().wasted(), 0u);
        // The fresh arena is laid out in visiting order: each clause met for the
        // first time sits right after the previous one.
        std::uint32_t next = 0;
        std::vector<bool> met(s.arena().used() + 1, false);
        for (cref_t c : in.visit_order()) {
            ASSERT_LT(c, s.arena().used());
            if (met[c]) continue;
            met[c] = true;
            EXPECT_EQ(c, next);
            next += static_cast<std::uint32_t>(in.lits(c).size()) + 4 + (s.arena().at(c)[0] & rec::learnt_bit ? 1 : 0);
        }
        EXPECT_EQ(next, s.arena().used());
        for (cref_t c : in.clauses()) EXPECT_FALSE(in.deleted(c));
        s.solve(out);
        if (out == l_true) {
            f.push_back(u);
            for (const auto& c : f) {
                bool sat = false;
                for (lit_t p : c) sat |= s.model[static_cast<std::size_t>(p >> 1)] == static_cast<lbool_t>(p & 1);
                EXPECT_TRUE(sat);
            }
        }
    }
}

}  // namespace
