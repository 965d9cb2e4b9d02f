// Every technique letter keeps the optimum: on random small weighted
// formulas, optimum(original) = optimum(preprocessed) + removed weight (both
// by brute force), and the reconstructed model of the preprocessed optimum
// satisfies every original hard clause at the original optimum's cost.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "maxsat/mxpr/preprocessor_interface.h"
#include "mxpr_oracle.h"

using mxpr_test::brute_force;
using mxpr_test::wcnf;

namespace {

struct run_result {
    bool ok;
    std::string why;
    bool checked = false;  // both optima were enumerated
    bool changed = false;  // the script's techniques reported changes
};

run_result check_script(const wcnf& f, const std::string& script, mxpr::PreprocessorParams params = {}) {
    const auto orig = brute_force(f);
    mxpr::PreprocessorInterface pi;
    pi.load(f.clauses, f.weights, f.top);
    pi.matchLabelsFlag = true;
    pi.params = params;
    pi.params.samplingTries = 20;
    pi.params.hardAsearchTime = 0.02;  // keeps the improving local search short
    if (!pi.run(script, 1e9)) return {false, "preprocess refused " + script};
    wcnf out;
    out.clauses = pi.outClauses;
    out.weights = pi.outWeights;
    out.top = f.top;
    out.vars = static_cast<int>(pi.newToOld.size());
    for (const auto& c : out.clauses)
        for (int d : c) out.vars = std::max(out.vars, std::abs(d));
    for (const auto& c : out.clauses)
        for (std::size_t i = 0; i < c.size(); ++i)
            for (std::size_t j = i + 1; j < c.size(); ++j)
                if (c[i] == c[j]) return {false, "output clause repeats literal " + std::to_string(c[i])};
    if (out.vars > 22) return {true, ""};  // too large to enumerate: skipped
    const auto pre = brute_force(out);
    const bool changed = pi.preprocessor.scriptChanges > 0;
    if (!orig) {
        if (pre) return {false, "hard part UNSAT before, SAT after"};
        return {true, "", true, changed};
    }
    if (!pre) return {false, "hard part SAT before, UNSAT after"};
    if (pre->cost + pi.removedCost != orig->cost)
        return {false, "optimum " + std::to_string(orig->cost) + " became " + std::to_string(pre->cost) + " + " +
                           std::to_string(pi.removedCost)};
    std::vector<int> model;
    if (!pi.reconstruct(pre->model, model)) return {false, "no reconstruction"};
    const auto cost = mxpr_test::cost_of(f, model);
    if (!cost) return {false, "reconstructed model violates a hard clause"};
    if (*cost != orig->cost) return {false, "reconstructed cost " + std::to_string(*cost)};
    return {true, "", true, changed};
}

}  // namespace

struct letter_case {
    std::string script;
    int min_changed;  // rounds of 150 in which the technique must find work
};

class every_letter : public ::testing::TestWithParam<letter_case> {};

TEST_P(every_letter, keeps_the_optimum_and_reconstructs) {
    const std::string script = GetParam().script;
    std::mt19937 rng(1234567u + static_cast<unsigned>(std::hash<std::string>{}(script) % 1000));
    int checked = 0, changed = 0;
    for (int round = 0; round < 150; ++round) {
        const int vars = 4 + round % 7;
        const wcnf f = mxpr_test::random_wcnf(rng, vars, 3 + round % 12, 1 + round % 6, 3);
        const run_result r = check_script(f, script);
        ASSERT_TRUE(r.ok) << script << " round " << round << ": " << r.why;
        checked += r.checked;
        changed += r.changed;
    }
    EXPECT_GE(checked, 100) << script;
    EXPECT_GE(changed, GetParam().min_changed) << script;  // the technique had work to do
    std::printf("%-20s checked %d, changed %d\n", script.c_str(), checked, changed);
}

// Binary core removal needs a structure random formulas lack (see
// binary_cores); D looks only at clauses of 20 literals or more.
INSTANTIATE_TEST_SUITE_P(
    letters, every_letter,
    ::testing::Values(letter_case{"b", 10}, letter_case{"u", 10}, letter_case{"v", 10}, letter_case{"s", 10},
                      letter_case{"r", 10}, letter_case{"l", 10}, letter_case{"c", 0}, letter_case{"g", 10},
                      letter_case{"i", 10}, letter_case{"a", 10}, letter_case{"e", 10}, letter_case{"h", 10},
                      letter_case{"m", 5}, letter_case{"G", 5}, letter_case{"S", 10}, letter_case{"Q", 10},
                      letter_case{"T", 5}, letter_case{"V", 5}, letter_case{"p", 10}, letter_case{"t", 5},
                      letter_case{"d", 10}, letter_case{"D", 0}, letter_case{"M", 10}, letter_case{"L", 5},
                      letter_case{"H", 10}, letter_case{"U", 5}, letter_case{"R", 5},
                      letter_case{"[uvsrlcgbi]", 10}, letter_case{"u#[uvsrgc]", 10},
                      letter_case{"[u]#[uvsrgVGc]", 10}, letter_case{"[u]#[uvsrgeahbliTVGmQpdMLHUR]", 10},
                      letter_case{"[Mt]", 10}, letter_case{"sbu#[gMte]", 10}),
    [](const auto& info) {
        std::string n;
        for (char ch : info.param.script) {
            if (std::isalnum(static_cast<unsigned char>(ch))) n += ch;
            else n += '_';
            if (std::isupper(static_cast<unsigned char>(ch))) n += "up";
        }
        return n;
    });

TEST(every_letter_structured, label_heavy_formulas) {
    // Many soft units and binary hard clauses over few variables: the label
    // techniques (l, c, g) and label matching find work here.
    std::mt19937 rng(99u);
    for (int round = 0; round < 150; ++round) {
        wcnf f;
        f.vars = 7;
        std::uniform_int_distribution<int> var(1, f.vars), sign(0, 1), weight(1, 3);
        std::uint64_t total = 0;
        std::vector<std::uint64_t> softs;
        for (int i = 0; i < 6; ++i) {
            f.clauses.push_back({sign(rng) ? var(rng) : -var(rng), sign(rng) ? var(rng) : -var(rng)});
        }
        for (int i = 0; i < 7; ++i) {
            f.clauses.push_back({sign(rng) ? var(rng) : -var(rng)});
            softs.push_back(static_cast<std::uint64_t>(weight(rng)));
            total += softs.back();
        }
        f.top = total + 1;
        f.weights.assign(6, f.top);
        f.weights.insert(f.weights.end(), softs.begin(), softs.end());
        for (const char* script : {"[lcg]", "[uslcgv]", "[eh]", "i", "[abv]", "mGSQ", "TV", "pt", "dML", "HUR"}) {
            const run_result r = check_script(f, script);
            ASSERT_TRUE(r.ok) << script << " round " << round << ": " << r.why;
        }
    }
}

TEST(every_letter_structured, binary_cores) {
    // Labels 7 and 8 of equal weight whose hard literals form a binary clause,
    // each relaxing two more clauses, plus random hard clauses over 1..6.
    std::mt19937 rng(7u);
    int merged = 0;
    for (int round = 0; round < 100; ++round) {
        wcnf f;
        f.vars = 8;
        std::uniform_int_distribution<int> var(1, 6), sign(0, 1);
        auto lit = [&] { return sign(rng) ? var(rng) : -var(rng); };
        const std::uint64_t w = 1 + static_cast<std::uint64_t>(round % 3);
        f.clauses = {{lit(), 7}, {lit(), 7}, {lit(), 8}, {lit(), 8}, {7, 8}};
        for (int i = 0; i < round % 5; ++i) f.clauses.push_back({lit(), lit(), lit()});
        const std::size_t hard = f.clauses.size();
        f.clauses.push_back({-7});
        f.clauses.push_back({-8});
        f.top = 2 * w + 1;
        f.weights.assign(hard, f.top);
        f.weights.push_back(w);
        f.weights.push_back(w);
        const run_result r = check_script(f, "c");
        ASSERT_TRUE(r.ok) << "round " << round << ": " << r.why;
        merged += r.changed;
    }
    EXPECT_GE(merged, 50);
}

TEST(every_letter_structured, long_redundant_clauses) {
    // D looks at clauses of 20 literals or more: a long clause that a short
    // hard clause subsumes is redundant and goes.
    std::mt19937 rng(3u);
    int removed = 0;
    for (int round = 0; round < 6; ++round) {
        wcnf f = mxpr_test::random_wcnf(rng, 20, 4, 3, 3);
        std::vector<int> longc;
        for (int v = 1; v <= 20; ++v) longc.push_back(v % 3 == round % 3 ? -v : v);
        f.clauses.insert(f.clauses.begin(), longc);
        f.clauses.insert(f.clauses.begin(), {longc[0], longc[1]});
        f.weights.insert(f.weights.begin(), 2, f.top);
        const run_result r = check_script(f, "MD");
        ASSERT_TRUE(r.ok) << "round " << round << ": " << r.why;
        removed += r.changed;
    }
    EXPECT_GE(removed, 3);
}

TEST(model_search, upper_bound_never_below_the_optimum) {
    std::mt19937 rng(11u);
    for (int round = 0; round < 80; ++round) {
        const wcnf f = mxpr_test::random_wcnf(rng, 4 + round % 7, 3 + round % 10, 2 + round % 5, 3);
        const auto orig = brute_force(f);
        mxpr::PreprocessorInterface pi;
        ASSERT_TRUE(pi.load(f.clauses, f.weights, f.top));
        ASSERT_TRUE(pi.run("", 1e9));  // labels only
        mxpr::Preprocessor& p = pi.preprocessor;
        std::vector<bool> model;
        const std::uint64_t ub = p.findModel(model, -1, 0.02, 2, 0.01);
        if (!orig) {
            EXPECT_EQ(ub, ~std::uint64_t{0}) << round;
            continue;
        }
        ASSERT_NE(ub, ~std::uint64_t{0}) << round;
        EXPECT_GE(ub + pi.removedCost, orig->cost) << round;
        // The model found satisfies the hard clauses of the labelled instance.
        for (std::size_t c = 0; c < p.instance.clauses.size(); ++c) {
            const auto& cl = p.instance.clauses[c];
            if (p.instance.removed[c] || !cl.isHard()) continue;
            bool sat = false;
            for (int l : cl.lits) {
                const auto v = static_cast<std::size_t>(mxpr::lit_var(l));
                sat = sat || ((v < model.size() && model[v]) != mxpr::is_negative(l));
            }
            EXPECT_TRUE(sat) << "round " << round << " clause " << c;
        }
    }
}

// Small formulas where labels sit on input variables that also occur in hard
// clauses, and equivalences meet soft clauses: each script must keep the
// optimum, and no output clause may repeat a literal.
struct fixed_case {
    const char* name;
    std::vector<std::vector<int>> clauses;
    std::vector<std::uint64_t> weights;  // 100 = hard
    const char* script;
};

void PrintTo(const fixed_case& c, std::ostream* os) { *os << c.name; }

class fixed_formulas : public ::testing::TestWithParam<fixed_case> {};

TEST_P(fixed_formulas, keep_the_optimum) {
    const fixed_case& c = GetParam();
    wcnf f;
    f.top = 100;
    f.clauses = c.clauses;
    f.weights = c.weights;
    for (const auto& cl : f.clauses)
        for (int d : cl) f.vars = std::max(f.vars, std::abs(d));
    const run_result r = check_script(f, c.script);
    EXPECT_TRUE(r.ok) << c.script << ": " << r.why;
    EXPECT_TRUE(r.checked) << c.script;
}

INSTANTIATE_TEST_SUITE_P(
    labels_on_inputs, fixed_formulas,
    ::testing::Values(
        // x1, x3 forced; the soft literal -3 of label x3 also sits in a hard clause.
        fixed_case{"label_soft_literal_in_hard_clause", {{3, 1}, {-1, 3}, {-3, 1}, {-1}, {1}, {-1, -3}, {-3}},
                   {100, 100, 100, 1, 1, 1, 1}, "[d]"},
        // Two clusters, each shown redundant alone, exclude each other.
        fixed_case{"two_clusters_exclude_each_other", {{-1, -2}, {2}, {-2}, {-2, 1}}, {100, 100, 5, 10}, "td"},
        // x2 = x4 found before labelling turns the soft clause (-2 -4) into (-2 -2).
        fixed_case{"equivalence_inside_an_unlabelled_soft_clause", {{-4, 2}, {4, -2}, {-2, -4}, {-7}},
                   {100, 100, 7, 5}, "U#U"},
        // x5 labels the soft unit (-5) and occurs in the hard unit (5): the reduct's witness of
        // label redundancy for (5 4 2) may not set x5 false (it took (4 2) as redundant).
        fixed_case{"label_literal_in_a_hard_unit", {{5}, {-2}, {-5}, {5, 4, 2}, {-4, -5}}, {100, 100, 3, 5, 3}, "d"},
        // x5 = x9 = x10 merges the labels 9 and -10; the emptied unit is not a hard one.
        fixed_case{"merged_labels_leave_a_soft_twin", {{-5, 9}, {-9, 10}, {-4, -5}, {5, -10}, {9}, {-10}, {4}},
                   {100, 100, 100, 100, 5, 3, 7}, "U"},
        // x2 = x4 before labelling: the longer soft clause (2 3) must not label x2.
        fixed_case{"equivalence_before_labelling_meets_a_long_soft_clause",
                   {{-4, 2}, {-2, 4}, {-2}, {-4}, {-3, 1}, {4, 3}, {-1, -2}}, {100, 100, 1, 1, 1, 1, 1}, "U#U"},
        // x3 = -x2 merged before labelling while x2 has soft units of both signs: the
        // longer soft clause (-1 -4 3) keeps its weight (it is no soft unit of 3).
        fixed_case{"equivalence_then_redundancy_probe",
                   {{-3, 4, 1}, {3, 4, -4}, {-4, 2}, {-3, -2}, {3, 2}, {-1}, {-1}, {1, -4}, {-1, -4, 3}, {-3}, {2}, {-2}},
                   {100, 100, 100, 100, 100, 1, 1, 3, 5, 1, 5, 1}, "U#R"}),
    [](const auto& info) { return std::string(info.param.name); });

