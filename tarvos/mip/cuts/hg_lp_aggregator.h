#pragma once
// Linear combinations of LP rows in the space of the LP columns and row
// slacks. LP row r is read as a_r x - s_r = 0 with the slack s_r bounded by
// the row's bounds; adding row r with weight w adds w a_r to the column
// entries and -w to entry n + r (n the LP column count). The result is an
// equation with right-hand side 0 that every LP point satisfies when the
// slacks equal the row activities. Entries are double-double sums.
#include <vector>

#include "tarvos/mip/cuts/hg_quad_sum.h"

class HgLpRelaxation;

class HgLpAggregator {
public:
    const HgLpRelaxation* lprelaxation;  // the LP whose rows are combined; not owned
    HgSparseQuadSum vectorsum;           // dimension n + m of the LP at construction

    explicit HgLpAggregator(const HgLpRelaxation& lp);

    // Adds weight times LP row `row` (0 <= row < m).
    void addRow(int row, double weight);
    // Drops column entries of magnitude at most small_matrix_value that
    // stay below it over their column's global range, and copies the
    // combination out (negated on request); the sum stays.
    void getAggregatedRow(std::vector<int>& inds, std::vector<double>& vals, bool negate);
    // Empties the combination.
    void clear();

private:
    int num_col_ = 0;               // LP columns at construction
    double small_matrix_value_ = 0;  // the MIP option of that name
};
