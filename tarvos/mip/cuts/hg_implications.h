#pragma once
// The implication store of the MIP as far as the cut code needs it: the
// variable bounds x_j <= coef x_y + constant (upper) and x_j >= coef x_y +
// constant (lower) on binary columns y, walked per column, their pruning
// against the global domain, and implied-bound separation. This store holds
// no implications and no variable bounds yet; probing fills the real one.
#include <vector>

class HgLpRelaxation;
class HgCutPool;

class HgImplications {
public:
    struct VarBound {
        double coef = 0;
        double constant = 0;
    };

    void pruneVarBounds(int) {}
    // Calls f(y, VarBound&) for every variable upper (lower) bound of col.
    template <class F>
    void forEachVarUpperBound(int, F&&) {}
    template <class F>
    void forEachVarLowerBound(int, F&&) {}
    void separateImpliedBounds(const HgLpRelaxation&, const std::vector<double>&, HgCutPool&, double) {}
};
