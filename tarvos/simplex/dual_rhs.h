#pragma once
// The dual simplex's view of the primal right-hand side: the infeasibility
// measure of every basic variable, the list of rows worth looking at, the
// choice of the leaving row (CHUZR) and the update of the basic values.
#include <cstdint>
#include <utility>
#include <vector>

#include "tarvos/base/hg_vector.h"

class EkkSimplex;
class SimplexAnalysis;

class DualRhs {
public:
    explicit DualRhs(EkkSimplex& simplex) : ekk_instance(simplex) {}

    void setUp();
    void buildList(double column_density);
    void chooseBestRow(int* chosen_row);
    void chooseBestRows(int* chosen_rows, int* chosen_count, int limit);
    bool updateBasicValues(const HVector& column, double theta);
    void extendList(const HVector& column);
    void setPivotRowValue(int row, double value);
    // The infeasibility measure of a basic value against its bounds.
    double infeasibilityMeasure(double value, double lower, double upper) const;
    // Every row's measure from the instance's basic values and bounds.
    void computeInfeasibilities();

    EkkSimplex& ekk_instance;
    double listCutoff = 0;
    int listCount = 0;
    std::vector<int8_t> inList;
    std::vector<int> listIndex;
    std::vector<double> rowInfeasibility;
    SimplexAnalysis* analysis = nullptr;

private:
    int drawStart(int num_candidate);
    bool clockRunning_ = false;
    // (minus merit, row) pairs of chooseBestRows, kept to avoid allocating per call.
    std::vector<std::pair<double, int>> best_rows_;
};
