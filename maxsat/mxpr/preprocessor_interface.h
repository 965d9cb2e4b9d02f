#pragma once
// The handle through which the MaxSAT search runs the preprocessor on one
// weighted formula: load, preprocess, read the compact output (labels take
// output variables 1..k), and map a model of the output back to the
// original variables.
#include <cstdint>
#include <string>
#include <vector>

#include "maxsat/mxpr/preprocessor.h"

namespace mxpr {

class PreprocessorInterface {
public:
    PreprocessorInterface() = default;

    // Hard clauses carry `top` (= total soft weight + 1); soft ones their
    // weight. Refused (false, logged, nothing loaded) when the soft weights
    // add up to the hard-clause marker or beyond: a sum of soft weights must
    // never read as hard.
    bool load(const std::vector<std::vector<int>>& clauses, const std::vector<std::uint64_t>& weights,
              std::uint64_t top);
    // Runs the script; on success the output formula is built.
    bool run(const std::string& techniques, double timeLimit);

    std::vector<std::uint64_t> getRemovedWeight() const { return preprocessor.trace.removedWeight; }
    void mapOutput(std::vector<std::vector<int>>& clausesOut, std::vector<int>& labelsOut);
    int mapLiteral(int literal);
    // model: DIMACS literals over output variables 1..n; result: one literal
    // per original variable 1..originalVariables.
    bool reconstruct(const std::vector<int>& model, std::vector<int>& result);

    int variables = 0;
    int originalVariables = 0;
    Preprocessor preprocessor;
    PreprocessedInstance output;
    std::uint64_t top = 0;
    bool preprocessed = false;
    bool useGateDefinitions = false;
    bool matchLabelsFlag = false;
    PreprocessorParams params;
    std::vector<int> newToOld;  // original variable (1-based) per output variable
    std::vector<int> oldToNew;  // per original variable - 1: output index, 0 = unmapped

    // Filled by run on success: the output formula in DIMACS numbering,
    // weights with top for hard clauses, and what preprocessing paid already.
    std::vector<std::vector<int>> outClauses;
    std::vector<std::uint64_t> outWeights;
    std::vector<int> outLabels;
    std::uint64_t removedCost = 0;
    std::uint64_t bestModelCost = hard_weight;
};

}  // namespace mxpr
