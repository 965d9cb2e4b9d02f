/*
 * Feeds a weighted formula to the preprocessor, runs a technique script on it and hands the result
 * back in a compact variable numbering. The calls go in order: load, then run, which builds the
 * output formula through mapOutput, then reconstruct for a model of that output. The tables
 * newToOld and oldToNew tie the two numberings together: mapLiteral extends them while the output
 * is built, and reconstruct reads them to go back.
 */
#include "maxsat/mxpr/preprocessor_interface.h"

#include <cstdlib>

#include "framework/logs/log.h"

namespace mxpr {

bool PreprocessorInterface::load(const std::vector<std::vector<int>>& clauses,
                                 const std::vector<std::uint64_t>& weights, std::uint64_t t) {
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < clauses.size() && i < weights.size(); ++i) {
        if (weights[i] >= t) continue;
        // Compares with the room left instead of adding first, so the 64-bit sum cannot wrap.
        // total stays below hard_weight throughout, hence the subtraction cannot underflow.
        if (weights[i] >= hard_weight - total) {
            ZK_LOG(zk::logs::level_type::error, zk::logs::category_type::mxpr, "mxpr::PreprocessorInterface::load",
                   "Soft weights add up to the hard-clause weight %llu or beyond; the formula is not preprocessed.",
                   static_cast<unsigned long long>(hard_weight));
            return false;
        }
        total += weights[i];
    }
    if (t > hard_weight) t = hard_weight;
    preprocessor.instance.load(clauses, weights, t);
    preprocessor.initRun();
    top = t;
    int largest = 0;
    for (const auto& c : clauses)
        for (int d : c) largest = std::max(largest, std::abs(d));
    variables = originalVariables = largest;
    preprocessed = useGateDefinitions = matchLabelsFlag = false;
    return true;
}

bool PreprocessorInterface::run(const std::string& techniques, double timeLimit) {
    preprocessor.params = params;
    if (!preprocessor.preprocess(techniques, timeLimit, false, useGateDefinitions, !preprocessed, matchLabelsFlag)) {
        preprocessed = false;
        ZK_LOG(zk::logs::level_type::warning, zk::logs::category_type::mxpr, "mxpr::PreprocessorInterface::run",
               "Preprocessing failed; the original formula is used.");
        return false;
    }
    preprocessed = true;
    variables = std::max(variables, preprocessor.instance.variables);
    bestModelCost = preprocessor.bestModelCost;
    const std::vector<std::uint64_t> removed = getRemovedWeight();
    removedCost = removed.empty() ? 0 : removed.front();
    preprocessor.getInstance(output);
    mapOutput(outClauses, outLabels);
    outWeights = output.weights;
    // Inside, hard clauses carry hard_weight; the caller knows them by the top given to load, so
    // the marker is turned back here.
    for (std::uint64_t& w : outWeights)
        if (w == hard_weight) w = top;
    return true;
}

// New variables are numbered in the order first seen: from empty tables, 7, -3, 7 map to 1, -2, 1
// and newToOld becomes {7, 3}. The literal must not be 0, which has no slot.
int PreprocessorInterface::mapLiteral(int literal) {
    const int v = std::abs(literal);
    if (oldToNew.size() < static_cast<std::size_t>(v)) oldToNew.resize(static_cast<std::size_t>(v), 0);
    if (oldToNew[static_cast<std::size_t>(v - 1)] == 0) {
        oldToNew[static_cast<std::size_t>(v - 1)] = static_cast<int>(newToOld.size()) + 1;
        newToOld.push_back(v);
    }
    const int n = oldToNew[static_cast<std::size_t>(v - 1)];
    return literal < 0 ? -n : n;
}

void PreprocessorInterface::mapOutput(std::vector<std::vector<int>>& clausesOut, std::vector<int>& labelsOut) {
    if (&clausesOut != &output.clauses) clausesOut = output.clauses;
    labelsOut.clear();
    // Labels are mapped before the clause literals; from empty tables this gives them the lowest
    // output numbers.
    for (const LabelEntry& e : output.labels) labelsOut.push_back(mapLiteral(to_dimacs(e.lit)));
    for (auto& c : clausesOut)
        for (int& l : c) {
            const int d = to_dimacs(l);
            variables = std::max(variables, std::abs(d));
            l = mapLiteral(d);
        }
}

bool PreprocessorInterface::reconstruct(const std::vector<int>& model, std::vector<int>& result) {
    std::vector<int> original;
    for (int d : model) {
        const int v = std::abs(d);
        // Zeros and output variables without a table entry are dropped: with newToOld {7, 3}, the
        // model {1, -2, 3} becomes {7, -3}.
        if (d == 0 || static_cast<std::size_t>(v) > newToOld.size()) continue;
        const int o = newToOld[static_cast<std::size_t>(v - 1)];
        original.push_back(d < 0 ? -o : o);
    }
    std::uint64_t weight = 0;
    return preprocessor.trace.reconstruct(original, false, variables, originalVariables, weight, result);
}

}  // namespace mxpr
