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
    if (!pi.run(script, 1e9)) return {false, "preprocess refused " + script};
    wcnf out;
    out.clauses = pi.outClauses;
    out.weights = pi.outWeights;
    out.top = f.top;
    out.vars = static_cast<int>(pi.newToOld.size());
    for (const auto& c : out.clauses)
        for (int d : c) out.vars = std::max(out.vars, std::abs(d));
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

class every_letter : public ::testing::TestWithParam<std::string> {};

TEST_P(every_letter, keeps_the_optimum_and_reconstructs) {
    const std::string script = GetParam();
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
    // The technique had work to do (binary core removal needs a structure that
    // random formulas lack: see binary_cores below).
    if (script != "c") EXPECT_GE(changed, 10) << script;
    std::printf("%-20s checked %d, changed %d\n", script.c_str(), checked, changed);
}

INSTANTIATE_TEST_SUITE_P(letters, every_letter,
                         ::testing::Values("b", "u", "v", "s", "r", "l", "c", "g", "i", "a", "e", "h", "[uvsrlcgbi]",
                                           "u#[uvsrgc]", "[u]#[uvsrgeahbli]"),
                         [](const auto& info) {
                             std::string n;
                             for (char ch : info.param) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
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
        for (const char* script : {"[lcg]", "[uslcgv]", "[eh]", "i", "[abv]"}) {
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
