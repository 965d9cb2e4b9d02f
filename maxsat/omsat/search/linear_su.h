#pragma once
// Model-improving linear search: every soft clause gets a relaxation literal,
// each model of cost c adds "objective <= c - 1" until the solver answers
// UNSAT; with lexicographic weights (and msat.linear_search_bmo) level by
// level from the heaviest weight, each level bounded by a cardinality constraint.
#include "maxsat/omsat/search/maxsat.h"

namespace omsat {

class LinearSU : public MaxSAT {
public:
    bool init() override;
    zk::result_status search() override;
    bool rebuildSolver(std::uint64_t minWeight);

private:
    void addRelaxationLiterals();
    zk::result_status plainSearch();
    zk::result_status bmoSearch();
    bool rebuildLevelSolver(const std::vector<lits_t>& functions, const std::vector<std::int32_t>& bounds,
                            std::uint64_t weight);
    void setSolverPhases(const std::vector<glcs::lbool>& model);

    std::int32_t pbEncoding = 1;   // 0 SWC, 1 GTE, 2 Adder
    bool bmoEnabled = true;
    lits_t objectiveLits;          // relaxation literal of each soft clause
    weights_t objectiveCoeffs;     // its weight
    bool isBmo = false;
};

}  // namespace omsat
