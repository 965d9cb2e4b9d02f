#pragma once
// Core-guided MSU3 for unweighted formulas: soft clauses are assumed
// satisfied; each core raises the lower bound by one and moves its soft
// clauses into an active set bounded by an iterative totalizer.
#include "maxsat/omsat/search/maxsat.h"

namespace omsat {

class MSU3 : public MaxSAT {
public:
    zk::result_status search() override;
    zk::result_status MSU3_iterative();
    bool rebuildSolver();

private:
    lits_t objectiveLits;            // literal of each soft clause (relaxation and assumption)
    std::vector<bool> activeSoft;    // soft clause has been in a core
};

}  // namespace omsat
