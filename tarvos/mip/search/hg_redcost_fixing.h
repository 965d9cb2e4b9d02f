#pragma once
// Reduced-cost fixing: with an LP solution of objective z, reduced costs d and
// an upper limit U, a nonbasic column at its lower bound with d_j > 0 cannot
// move more than (U - z) / d_j from it in any improving solution; likewise at
// its upper bound. Root reduced costs are stored so that every improvement of
// the limit tightens the global domain again.
#include <vector>

class HgMipSolver;
class HgDomain;
class HgLpRelaxation;

class HgRedcostFixing {
public:
    void clear() {
        root_redcost_.clear();
        root_objective_ = 0;
    }
    // Tightens the domain (globally with reason -2 or locally) from an LP.
    static void propagateRedCost(const HgMipSolver& solver, HgDomain& domain, const HgLpRelaxation& lp,
                                 double upper_limit);
    // Stores the root reduced costs and LP values.
    void addRootRedcost(const HgMipSolver& solver, const std::vector<double>& redcost,
                        const std::vector<double>& value, double lp_objective);
    // Tightens the global domain from the stored root data for a new limit.
    void propagateRootRedcost(const HgMipSolver& solver, double upper_limit);

    // The stored root data (empty vectors when none is stored).
    const std::vector<double>& rootRedcost() const { return root_redcost_; }
    const std::vector<double>& rootValue() const { return root_value_; }
    double rootObjective() const { return root_objective_; }

private:
    std::vector<double> root_redcost_;
    std::vector<double> root_value_;
    double root_objective_ = 0;
};
