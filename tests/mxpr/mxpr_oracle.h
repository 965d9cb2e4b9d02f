/*
 * Builds random weighted formulas, finds their optimum by trying every assignment, and prices a
 * model obtained elsewhere. The clauses and weights of a wcnf are parallel vectors, and both cost
 * computations read a weight of top or more as hard. A test can thus compare cost_of for some
 * model with the cost from brute_force on the same formula.
 */
#pragma once
// Brute-force weighted MaxSAT for small formulas, and random instances.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <vector>

namespace mxpr_test {

struct wcnf {
    std::vector<std::vector<int>> clauses;  // DIMACS literals
    std::vector<std::uint64_t> weights;     // >= top = hard
    std::uint64_t top = 0;
    int vars = 0;
};

struct optimum {
    std::uint64_t cost;
    std::vector<int> model;  // DIMACS literal per variable 1..vars
};

// Variable d sits at bit |d| - 1: with bits = 4 (binary 100), literal 3 is true and -3 false.
inline bool lit_true(int d, std::uint64_t bits) {
    const int v = std::abs(d) - 1;
    const bool val = (bits >> v) & 1;
    return d > 0 ? val : !val;
}

inline std::optional<std::uint64_t> cost_of(const wcnf& f, const std::vector<int>& model) {
    // 0 marks a variable the model leaves out; it satisfies neither of its literals.
    std::vector<int> value(static_cast<std::size_t>(f.vars) + 1, 0);
    for (int d : model)
        if (std::abs(d) <= f.vars) value[static_cast<std::size_t>(std::abs(d))] = d > 0 ? 1 : -1;
    std::uint64_t cost = 0;
    for (std::size_t i = 0; i < f.clauses.size(); ++i) {
        bool sat = false;
        for (int d : f.clauses[i]) sat = sat || (d > 0 ? value[static_cast<std::size_t>(d)] == 1
                                                       : value[static_cast<std::size_t>(-d)] == -1);
        if (sat) continue;
        if (f.weights[i] >= f.top) return std::nullopt;
        cost += f.weights[i];
    }
    return cost;
}

inline std::optional<optimum> brute_force(const wcnf& f) {
    std::optional<optimum> best;
    // The work doubles with each variable, and the shift needs vars below 64.
    for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << f.vars); ++bits) {
        std::uint64_t cost = 0;
        bool feasible = true;
        for (std::size_t i = 0; i < f.clauses.size() && feasible; ++i) {
            bool sat = false;
            for (int d : f.clauses[i])
                if (lit_true(d, bits)) {
                    sat = true;
                    break;
                }
            if (sat) continue;
            if (f.weights[i] >= f.top) feasible = false;
            else cost += f.weights[i];
        }
        // On equal cost the earlier assignment stays; best remains empty if every assignment
        // falsifies a hard clause.
        if (!feasible || (best && best->cost <= cost)) continue;
        optimum o{cost, {}};
        for (int v = 1; v <= f.vars; ++v) o.model.push_back(((bits >> (v - 1)) & 1) ? v : -v);
        best = o;
    }
    return best;
}

inline wcnf random_wcnf(std::mt19937& rng, int vars, int hard, int soft, int max_len) {
    wcnf f;
    f.vars = vars;
    std::uniform_int_distribution<int> var(1, vars), len(1, max_len), sign(0, 1), weight(1, 6);
    std::uint64_t total = 0;
    std::vector<std::uint64_t> soft_w;
    for (int i = 0; i < hard + soft; ++i) {
        std::vector<int> c;
        // Hard clauses get at least two literals, though a variable may repeat within one.
        const int n = i < hard ? std::max(2, len(rng)) : len(rng);
        for (int k = 0; k < n; ++k) c.push_back(sign(rng) ? var(rng) : -var(rng));
        f.clauses.push_back(c);
        if (i >= hard) {
            const std::uint64_t w = static_cast<std::uint64_t>(weight(rng));
            soft_w.push_back(w);
            total += w;
        }
    }
    // Soft weights 2, 6 and 3 give top 12, so even falsifying all soft clauses costs less than
    // top.
    f.top = total + 1;
    for (int i = 0; i < hard; ++i) f.weights.push_back(f.top);
    for (std::uint64_t w : soft_w) f.weights.push_back(w);
    return f;
}

}  // namespace mxpr_test
