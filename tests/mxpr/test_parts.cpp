// The preprocessor's building blocks on the small cases that show each rule.
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/platform/crt_random.h"
#include "maxsat/mxpr/local_search.h"
#include "maxsat/mxpr/preprocessor_interface.h"
#include "sat/glcs/solver_wrapper.h"

using namespace mxpr;

namespace {
constexpr std::uint64_t H = 100;  // top of the fixtures
int L(int d) { return from_dimacs(d); }

void load(Preprocessor& p, const std::vector<std::vector<int>>& cls, const std::vector<std::uint64_t>& w) {
    p.instance.load(cls, w, H);
    p.initRun();
}
std::vector<std::vector<int>> live_clauses(const Instance& in) {
    std::vector<std::vector<int>> out;
    for (std::size_t c = 0; c < in.clauses.size(); ++c)
        if (!in.removed[c]) out.push_back(in.clauses[c].lits);
    std::sort(out.begin(), out.end());
    return out;
}
}  // namespace

TEST(mxpr_script, validity_table) {
    struct row {
        const char* script;
        bool valid;
    } rows[] = {{"", true},         {"[u]#[uvsrgVGc]", true}, {"[]", false}, {"]", false},    {"[u", false},
                {"u#u", true},      {"u#u#u", false},         {"1", false},  {"[a[bc]]", true}, {"x", false},
                {"v#u", false},     {"P", false}};
    for (const row& r : rows) {
        Preprocessor p;
        load(p, {{1, 2}, {-1}}, {H, 3});
        EXPECT_EQ(p.preprocess(r.script, 1e9, false, false, true, false), r.valid) << r.script;
    }
    std::size_t where = 0;
    EXPECT_FALSE(Preprocessor::checkScript("uv]s", "uvs", where));
    EXPECT_EQ(where, 2u);
}

// Each level of nesting is one level of doPreprocess's recursion: 60000 levels
// overflowed the stack. The deepest allowed script still runs; one level more
// is refused where it opens, before anything changes.
TEST(mxpr_script, nesting_depth_is_bounded) {
    const int d = Preprocessor::kMaxGroupDepth;
    auto nested = [](int levels) { return std::string(levels, '[') + "u" + std::string(levels, ']'); };
    std::size_t where = 0;
    EXPECT_TRUE(Preprocessor::checkScript(nested(d), "u", where));
    EXPECT_FALSE(Preprocessor::checkScript(nested(d + 1), "u", where));
    EXPECT_EQ(where, static_cast<std::size_t>(d));
    EXPECT_FALSE(Preprocessor::checkScript("u#" + nested(60000), "u#", where));
    for (int levels : {d, d + 1, 60000}) {
        Preprocessor p;
        load(p, {{1}, {-1, 2}, {-2}}, {H, H, 3});  // unit propagation settles the formula
        const bool ran = p.preprocess("u#" + nested(levels), 1e9, false, false, true, false);
        EXPECT_EQ(ran, levels <= d) << levels;
        // A refused script leaves the formula as it was loaded.
        if (!ran) {
            EXPECT_EQ(std::count(p.instance.removed.begin(), p.instance.removed.end(), true), 0) << levels;
        }
    }
}

TEST(mxpr_labels, soft_units_merge_cancel_and_relax) {
    {
        Preprocessor p;  // (x) 3 and (x) 4 become one unit of 7
        load(p, {{1}, {1}, {1, 2}}, {3, 4, H});
        p.identifyLabels();
        EXPECT_EQ(p.instance.clauses[0].weights, (std::vector<std::uint64_t>{7}));
        EXPECT_TRUE(p.instance.removed[1]);
        EXPECT_EQ(p.instance.labelMask[0], 1u);
    }
    {
        Preprocessor p;  // (x) 5 and (-x) 2: 2 is paid, (x) keeps 3
        load(p, {{1}, {-1}}, {5, 2});
        p.identifyLabels();
        EXPECT_EQ(p.trace.removedWeight, (std::vector<std::uint64_t>{2}));
        EXPECT_TRUE(p.instance.removed[1]);
        EXPECT_EQ(p.instance.clauses[0].weights, (std::vector<std::uint64_t>{3}));
        EXPECT_EQ(p.instance.labelMask[0], 1u);
    }
    {
        Preprocessor p;  // equal opposite units cancel completely
        load(p, {{1}, {-1}}, {2, 2});
        p.identifyLabels();
        EXPECT_TRUE(p.instance.removed[0] && p.instance.removed[1]);
        EXPECT_EQ(p.instance.labelMask[0], 0u);
        EXPECT_EQ(p.trace.removedWeight, (std::vector<std::uint64_t>{2}));
    }
    {
        Preprocessor p;  // a soft binary clause gets a new label on its negative literal
        load(p, {{1, 2}}, {5});
        p.identifyLabels();
        p.labelSoftClauses();
        EXPECT_TRUE(p.instance.clauses[0].isHard());
        EXPECT_EQ(p.instance.clauses[0].lits, (std::vector<int>{L(1), L(2), L(3)}));
        EXPECT_EQ(p.instance.clauses[1].lits, (std::vector<int>{L(-3)}));
        EXPECT_EQ(p.instance.clauses[1].weights, (std::vector<std::uint64_t>{5}));
        EXPECT_EQ(p.instance.labelMask[2], 1u << 16);
    }
}

TEST(mxpr_trace, replay_rules) {
    std::uint64_t w = 9;
    std::vector<int> out;
    Trace empty;
    EXPECT_TRUE(empty.reconstruct({-1, 3}, false, 3, 3, w, out));
    EXPECT_EQ(out, (std::vector<int>{-1, 2, 3}));  // unmentioned variables are true
    EXPECT_EQ(w, 0u);
    Trace t;
    t.pushElimination(1, {});          // no clauses: variable 2 true
    t.pushEquivalence(L(1), L(-3));    // variable 3 gets the opposite of variable 1
    EXPECT_TRUE(t.reconstruct({1, -2, 7}, false, 3, 3, w, out));
    EXPECT_EQ(out, (std::vector<int>{1, 2, -3}));
    Trace m;
    m.pushLabelMatch(L(1), L(2), L(3));  // a true: both stay
    EXPECT_TRUE(m.reconstruct({1, -2, 3}, false, 3, 3, w, out));
    EXPECT_EQ(out, (std::vector<int>{1, -2, 3}));
}

TEST(mxpr_change_log, queries) {
    Preprocessor p;
    load(p, {{1, 2, 3}, {-1, 2}}, {H, H});
    ChangeLog& log = p.instance.changes;
    EXPECT_EQ(log.touchedLiterals("K").size(), 6u);  // first query: everything
    EXPECT_TRUE(log.touchedLiterals("K").empty());   // nothing changed since
    log.allTouchedLiterals("A");
    p.instance.removeLiteral(L(3), 0);
    std::vector<int> touched = log.allTouchedLiterals("A");
    std::sort(touched.begin(), touched.end());
    EXPECT_EQ(touched, (std::vector<int>{L(1), L(2), L(3)}));  // the removed literal and those still there
}

// Each case: the clauses of one list, the indexes that must be reported and
// groups of equal clauses of which exactly one is reported. Lists of more
// than 700 clauses take the renumbering method.
TEST(mxpr_subsumption_index, prefix_and_subset_passes) {
    struct subsumption_case {
        const char* what;
        std::vector<std::vector<int>> clauses;
        std::vector<int> must;
        std::vector<std::vector<int>> one_of;
    };
    std::vector<subsumption_case> cases = {
        {"prefix", {{1, 5}, {1, 5, 9}}, {1}, {}},
        {"subset", {{5, 9}, {1, 5, 9}}, {1}, {}},
        {"equal pair", {{1, 5}, {1, 5}}, {}, {{0, 1}}},
        {"mixed", {{1, 5}, {1, 5, 9}, {5, 9}, {1, 5}, {2, 3}}, {1}, {{0, 3}}},
        {"nothing subsumed", {{1, 2}, {1, 3}, {2, 3}, {-1, 2, 4}}, {}, {}},
        {"single clause", {{1, 2, 3}}, {}, {}},
        {"empty list", {}, {}, {}},
    };
    // 701 binary clauses (v, v + 1) and two supersets of the first one.
    subsumption_case large{"renumbering", {}, {701, 702}, {}};
    for (int v = 1; v <= 701; ++v) large.clauses.push_back({v, v + 1});
    large.clauses.push_back({1, 2, 900});
    large.clauses.push_back({-5, 1, 2});
    cases.push_back(large);
    for (const auto& c : cases) {
        Preprocessor p;
        load(p, c.clauses, std::vector<std::uint64_t>(c.clauses.size(), H));
        std::vector<int> list(c.clauses.size());
        for (std::size_t i = 0; i < list.size(); ++i) list[i] = static_cast<int>(i);
        std::vector<int> found = p.subsumptionIndex.findSubsumed(list, 0);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(std::adjacent_find(found.begin(), found.end()), found.end()) << c.what << ": a clause reported twice";
        EXPECT_EQ(found.size(), c.must.size() + c.one_of.size()) << c.what;
        for (int m : c.must) EXPECT_TRUE(std::binary_search(found.begin(), found.end(), m)) << c.what << ": " << m;
        for (const auto& group : c.one_of) {
            int hits = 0;
            for (int g : group) hits += std::binary_search(found.begin(), found.end(), g) ? 1 : 0;
            EXPECT_EQ(hits, 1) << c.what;
        }
    }
}

// Letter D removes a hard clause of 20 literals or more when the reduct test
// shows it redundant (here: one that a binary clause subsumes), and keeps
// shorter ones and the long clauses that the soft clauses need, also one
// without a label literal (tested against the clauses without it: with it,
// every assignment falsifying it conflicts at once and it would go).
TEST(mxpr_clause_red, removes_redundant_long_clauses_only) {
    std::vector<int> long_clause;
    for (int v = 1; v <= 21; ++v) long_clause.push_back(v);
    std::vector<int> short_clause(long_clause.begin(), long_clause.begin() + 19);
    struct red_case {
        const char* what;
        std::vector<std::vector<int>> clauses;
        std::vector<std::uint64_t> weights;
        int removed;
        std::vector<bool> gone;
    };
    std::vector<std::vector<int>> needed{long_clause};  // with -1 .. -20 hard, it forces 21, which costs 1
    std::vector<std::uint64_t> needed_w{H};
    for (int v = 1; v <= 20; ++v) {
        needed.push_back({-v});
        needed_w.push_back(H);
    }
    needed.push_back({-21});
    needed_w.push_back(1);
    // Hard -1 .. -19, (-20 | 22) and the soft (-22): the long clause
    // (1 | .. | 20), with no label on it, forces 20 and so 22, which costs 1.
    std::vector<int> long20(long_clause.begin(), long_clause.begin() + 20);
    std::vector<std::vector<int>> needed_plain{long20};
    std::vector<std::uint64_t> needed_plain_w{H};
    for (int v = 1; v <= 19; ++v) {
        needed_plain.push_back({-v});
        needed_plain_w.push_back(H);
    }
    needed_plain.push_back({-20, 22});
    needed_plain_w.push_back(H);
    needed_plain.push_back({-22});
    needed_plain_w.push_back(1);
    const red_case cases[] = {
        {"needed long clause without labels", needed_plain, needed_plain_w, 0,
         std::vector<bool>(needed_plain.size(), false)},
        {"subsumed long clause", {{1, 2}, long_clause, {-1, -2}}, {H, H, H}, 1, {false, true, false}},
        {"subsumed short clause", {{1, 2}, short_clause, {-1, -2}}, {H, H, H}, 0, {false, false, false}},
        {"needed long clause", needed, needed_w, 0, std::vector<bool>(needed.size(), false)},
    };
    for (const red_case& c : cases) {
        Preprocessor p;
        load(p, c.clauses, c.weights);
        p.identifyLabels();
        p.log.initBudgets(1e9, "D");  // no time limit
        EXPECT_EQ(p.doClauseRED(), c.removed) << c.what;
        for (std::size_t i = 0; i < c.gone.size(); ++i)
            EXPECT_EQ(static_cast<bool>(p.instance.removed[i]), c.gone[i]) << c.what << " clause " << i;
    }
}

TEST(mxpr_bve, resolves_and_records) {
    Preprocessor p;  // v = 1: P = {(v a), (v b)}, N = {(-v -a c)}
    load(p, {{1, 2}, {1, 3}, {-1, -2, 4}}, {H, H, H});
    p.params.bveFindDefinitions = false;
    EXPECT_EQ(p.eliminateVariable(0), 1);
    EXPECT_EQ(live_clauses(p.instance), (std::vector<std::vector<int>>{{L(-2), L(3), L(4)}}));
    ASSERT_EQ(p.trace.kinds.size(), 1u);
    EXPECT_EQ(p.trace.kinds[0], Trace::elimination);
}

TEST(mxpr_definitions, parity_and_and_gates) {
    Preprocessor x;
    load(x, {{1, 2, 3}, {1, -2, -3}, {-1, 2, -3}, {-1, -2, 3}}, {H, H, H, H});
    std::vector<int> def;
    ASSERT_TRUE(x.findDefinition(0, def));
    EXPECT_EQ(def.size(), 4u);
    Preprocessor a;
    load(a, {{1, 2, 3}, {-1, -2}, {-1, -3}}, {H, H, H});
    ASSERT_TRUE(a.findDefinition(0, def));
    EXPECT_EQ(def, (std::vector<int>{0, 1, 2}));
    Preprocessor none;
    load(none, {{1, 2}, {-1, 3}}, {H, H});
    EXPECT_FALSE(none.findDefinition(0, def));
}

TEST(mxpr_bva, six_clauses_become_five) {
    Preprocessor p;  // (a p) (a q) (a r) (b p) (b q) (b r)
    load(p, {{1, 3}, {1, 4}, {1, 5}, {2, 3}, {2, 4}, {2, 5}}, {H, H, H, H, H, H});
    EXPECT_EQ(p.tryBVA(L(1)), 1);
    EXPECT_EQ(live_clauses(p.instance).size(), 5u);
    EXPECT_EQ(p.instance.variables, 6);
    Preprocessor s;  // (a p q) and (-a p q): strengthened to (p q)
    load(s, {{1, 2, 3}, {-1, 2, 3}}, {H, H});
    EXPECT_EQ(s.tryBVA(L(1)), 1);
    EXPECT_EQ(live_clauses(s.instance), (std::vector<std::vector<int>>{{L(2), L(3)}}));
}

// The random tries of letter g on a label whose hard literal occurs
// nowhere: its soft clause is satisfied by fixing it. A label marked in both
// polarities is taken with its positive literal as the hard literal.
TEST(mxpr_gsle, random_tries_fix_labels_without_hard_clauses) {
    struct gsle_case {
        const char* what;
        std::vector<std::vector<int>> clauses;
        std::uint32_t mask;
        int value;  // the value x is fixed to
    };
    const gsle_case cases[] = {
        {"positive soft literal", {{1}}, 1u, 1},
        {"negative soft literal", {{-1}}, 1u << 16, 0},
        {"both polarities", {{-1}}, 1u | (1u << 16), 0},
    };
    for (const gsle_case& c : cases) {
        Preprocessor p;
        load(p, c.clauses, {3});
        p.instance.labelMask[0] = c.mask;
        p.params.samplingTries = 1;
        p.params.samplingFactor = 1;
        p.log.initBudgets(1e9, "g");  // no time limit
        EXPECT_EQ(p.doGSLE(), 1) << c.what;
        ASSERT_EQ(p.trace.kinds.size(), 1u) << c.what;
        EXPECT_EQ(p.trace.kinds[0], Trace::assignment) << c.what;
        EXPECT_EQ(p.trace.data[0], (std::vector<int>{0, c.value})) << c.what;
        EXPECT_TRUE(live_clauses(p.instance).empty()) << c.what;
    }
}

TEST(mxpr_interface, labels_first_in_the_output_numbering) {
    PreprocessorInterface pi;
    // Soft units on variables 9 and 7, a hard clause over 2 and 9.
    pi.load({{9}, {7}, {2, -9}, {-7, 2}}, {3, 4, 8, 8}, 8);
    ASSERT_TRUE(pi.run("", 1e9));
    ASSERT_EQ(pi.outLabels.size(), 2u);
    EXPECT_EQ(std::abs(pi.outLabels[0]), 1);
    EXPECT_EQ(std::abs(pi.outLabels[1]), 2);
    std::vector<int> model;
    ASSERT_TRUE(pi.reconstruct({1, 2, 3, 99}, model));  // 99 is beyond the output: dropped
    EXPECT_EQ(model.size(), 9u);
    PreprocessorInterface heavy;  // soft weights that would reach the hard marker
    EXPECT_FALSE(heavy.load({{1}, {2}}, {hard_weight / 2 + 1, hard_weight / 2 + 1}, hard_weight));
    PreprocessorInterface hard_only;
    hard_only.load({{1, 2}}, {5}, 5);
    ASSERT_TRUE(hard_only.run("[u]", 1e9));
    EXPECT_TRUE(hard_only.outLabels.empty());
    EXPECT_TRUE(hard_only.getRemovedWeight().empty());
}

// Label matching on the fixtures that show each rule: the hard clauses after
// the run, the matches counted and the records left for reconstruction.
TEST(mxpr_labels, matching_table) {
    using Clauses = std::vector<std::vector<int>>;
    struct row {
        const char* name;
        Clauses clauses;
        std::vector<std::uint64_t> weights;
        int matches;
        Clauses hard_after;                   // DIMACS, sorted by internal literal order
        std::vector<std::vector<int>> trace;  // data of the label match record, then the assignment
    } rows[] = {
        // (-1 3 4) and (-2 -3 -4): the second takes -1 in place of -2, label 2 is fixed true
        {"ternary", {{-1, 3, 4}, {-2, -3, -4}, {1}, {2}}, {H, H, 3, 3}, 1, {{-1, 3, 4}, {-1, -3, -4}},
         {{L(1), L(2), L(-3)}, {1, 1}}},
        {"different weights", {{-1, 3, 4}, {-2, -3, -4}, {1}, {2}}, {H, H, 3, 4}, 0, {{-1, 3, 4}, {-2, -3, -4}}, {}},
        // -2 in two clauses: 2 is no candidate, and no ternary partner either
        {"literal twice", {{-1, 3, 4}, {-2, -3, -4}, {-2, 5}, {1}, {2}}, {H, H, H, 3, 3}, 0,
         {{-1, 3, 4}, {-2, -3, -4}, {-2, 5}}, {}},
        // 3 in the label clause of 1, -3 in that of 2: I is -3, the first literal of (-2 -3 6) whose
        // complement is in (-1 3 5)
        {"general", {{-1, 3, 5}, {-2, -3, 6}, {1}, {2}}, {H, H, 3, 3}, 1, {{-1, 3, 5}, {-1, -3, 6}},
         {{L(1), L(2), L(-3)}, {1, 1}}},
        // 1 matches 2 (ternary); 5 would match 1 (3 against -3) but 1 is used
        {"one match per label", {{-1, 3, 4}, {-2, -3, -4}, {-5, -3, 6}, {1}, {2}, {5}}, {H, H, H, 3, 3, 3}, 1,
         {{-1, 3, 4}, {-1, -3, -4}, {-5, -3, 6}}, {{L(1), L(2), L(-3)}, {1, 1}}},
    };
    for (const row& r : rows) {
        Preprocessor p;
        load(p, r.clauses, r.weights);
        p.identifyLabels();
        p.labelSoftClauses();
        EXPECT_EQ(p.matchLabels(), r.matches) << r.name;
        Clauses hard, want;
        for (std::size_t c = 0; c < p.instance.clauses.size(); ++c)
            if (!p.instance.removed[c] && p.instance.clauses[c].isHard()) hard.push_back(p.instance.clauses[c].lits);
        for (const auto& cl : r.hard_after) {
            std::vector<int> lits;
            for (int d : cl) lits.push_back(L(d));
            std::sort(lits.begin(), lits.end());
            want.push_back(lits);
        }
        std::sort(hard.begin(), hard.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(hard, want) << r.name;
        int softs = 0;
        for (std::size_t c = 0; c < p.instance.clauses.size(); ++c)
            softs += !p.instance.removed[c] && !p.instance.clauses[c].isHard();
        const int labels = static_cast<int>(std::count(r.weights.begin(), r.weights.end(), 3u)) +
                           static_cast<int>(std::count(r.weights.begin(), r.weights.end(), 4u));
        EXPECT_EQ(softs, labels - r.matches) << r.name;
        if (r.trace.empty()) {
            EXPECT_TRUE(p.trace.kinds.empty()) << r.name;
        } else {
            ASSERT_EQ(p.trace.kinds, (std::vector<int>{Trace::label_match, Trace::assignment})) << r.name;
            EXPECT_EQ(p.trace.data[0], r.trace[0]) << r.name;
            EXPECT_EQ(p.trace.data[1], (std::vector<int>{lit_var(r.trace[0][1]), r.trace[1][1]})) << r.name;
            EXPECT_EQ(p.instance.labelMask[static_cast<std::size_t>(lit_var(r.trace[0][1]))], 0u) << r.name;
        }
    }
}

// The local search on (x1 | -x2 | x3), (-x3) from x = 0 1 1, the C library
// generator seeded with 7: step 1 finds no variable of positive score, raises
// the weight of (-x3) and flips x3 (draws 1-3); the flip falsifies the first
// clause, and the good-variable stack is rebuilt from x3's neighbours in
// their order, x1 then x2. Step 2 takes a random member (draws 4 and 5: the
// probability 0.01 always fires against rand() below 32768) at position 1,
// x2, and the model 0 0 0 ends the search. Pushing the members inside the
// flip ordered them x2, x1 and ended at 1 1 0.
TEST(mxpr_local_search, good_stack_rebuilt_after_the_flip) {
    Preprocessor p;
    load(p, {{1, -2, 3}, {-3}}, {H, H});
    zk::crt_srand(7);
    std::vector<int> draws;
    for (int i = 0; i < 6; ++i) draws.push_back(zk::crt_rand());
    ASSERT_EQ(draws[4] % 2, 1);
    zk::crt_srand(7);
    std::vector<bool> out;
    ASSERT_TRUE(runLocalSearch(p.instance, {false, true, true}, out, 10.0));
    EXPECT_EQ(out, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(zk::crt_rand(), draws[5]);  // five draws, no more
}

// A reduct solver starts empty (no variables, counters 0) and, given no
// clause, answers satisfiable; a literal above the highest variable makes the
// wrapper create every variable up to it.
TEST(mxpr_oracle, reduct_solver_handle) {
    Preprocessor p;
    load(p, {{1, 2}, {-1}}, {H, 3});
    const auto red = p.makeRedSolver();
    ASSERT_TRUE(red && red->solver);
    EXPECT_EQ(red->max_var(), -1);
    EXPECT_EQ(red->sat_count() + red->unsat_count() + red->timeout_count(), 0);
    EXPECT_EQ(red->solve_with_time_budget({}, 1e9), zk::result_status::sat);
    EXPECT_EQ(red->sat_count(), 1);
    const auto other = p.makeRedSolver();
    EXPECT_NE(other.get(), red.get());
    other->add_clause({pos_lit(4)});  // variable 4 (0-based): variables 0 .. 4 exist
    EXPECT_EQ(other->max_var(), 4);
    other->add_clause({neg_lit(4)});
    EXPECT_EQ(other->solve_with_time_budget({}, 1e9), zk::result_status::unsat);
}

// Clusters of the clauses of a label's hard literal (-1, soft (1) of weight 3):
// the entries every clause of a cluster shares, the estimate as the result.
TEST(mxpr_labels, label_candidate_clusters) {
    using Entries = std::vector<std::pair<std::uint64_t, int>>;
    struct row {
        const char* name;
        std::vector<std::vector<int>> hard;
        std::vector<std::pair<int, std::uint64_t>> soft;  // soft units
        std::size_t k;
        int result;
        std::vector<Entries> entries;  // per record, after the sort by size
    } rows[] = {
        {"shared pair", {{-1, 2, 3}, {-1, 2, 3, 4}}, {{1, 3}}, 1, 2, {{{0, L(2)}, {0, L(3)}}}},
        {"two seeds", {{-1, 2, 3}, {-1, 4, 5, 6}}, {{1, 3}}, 2, 2,
         {{{0, L(2)}, {0, L(3)}}, {{0, L(4)}, {0, L(5)}, {0, L(6)}}}},
        {"one entry left", {{-1, 2, 3}, {-1, 2, 4}}, {{1, 3}}, 1, 0, {}},
        {"seed of one entry", {{-1, 2}}, {{1, 3}}, 1, 0, {}},
        {"more clusters than clauses", {{-1, 2, 3}}, {{1, 3}}, 2, 0, {}},
        // label 5 of weight 2 (within 3) is an entry of weight 2: estimate 2
        {"weighted entry", {{-1, 2, -5}}, {{1, 3}, {5, 2}}, 1, 1, {{{0, L(2)}, {2, L(-5)}}}},
        // weight 4 is beyond the label's 3: no entry, one usable literal left
        {"entry above the weight", {{-1, 2, -5}}, {{1, 3}, {5, 4}}, 1, 0, {}},
    };
    for (const row& r : rows) {
        std::vector<std::vector<int>> cls = r.hard;
        std::vector<std::uint64_t> w(r.hard.size(), H);
        for (const auto& [lit, weight] : r.soft) {
            cls.push_back({lit});
            w.push_back(weight);
        }
        Preprocessor p;
        load(p, cls, w);
        p.identifyLabels();
        p.labelSoftClauses();
        std::vector<Preprocessor::LabelCandidate> records;
        EXPECT_EQ(p.buildLabelCandidates(L(1), r.k, records, p.instance.labelWeight(0, 0)), r.result) << r.name;
        if (r.result == 0) continue;
        ASSERT_EQ(records.size(), r.entries.size()) << r.name;
        for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].entries, r.entries[i]) << r.name << " " << i;
    }
}
