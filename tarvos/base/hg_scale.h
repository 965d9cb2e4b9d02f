#pragma once
// Scaling factors that the solver applied to an LP.
#include <vector>

struct HgScale {
    int scale_strategy = 0;   // scaling strategy used
    bool has_scaling = false; // factors are present
    int num_col = 0;          // dimensions the factors were made for
    int num_row = 0;
    double cost = 0;          // cost scaling factor
    std::vector<double> col;  // num_col factors
    std::vector<double> row;  // num_row factors

    void clear() {
        scale_strategy = 0;
        has_scaling = false;
        num_col = 0;
        num_row = 0;
        cost = 0;
        col.clear();
        row.clear();
    }
};
