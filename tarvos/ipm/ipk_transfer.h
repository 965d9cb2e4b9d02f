// The engine's LP in the interior-point solver's input form and the
// solver's answers back in the engine's records.
//
// Input form (IpkInput): free rows are dropped, every boxed row
// l <= a'x <= u (both bounds finite, l < u) becomes the equality
// a'x - s = 0 with a slack column s in [l, u] and cost 0, appended after the
// LP's columns in increasing row order; a maximisation LP is passed as the
// minimisation of the negated objective.
#pragma once

#include <cstdint>
#include <vector>

#include "tarvos/ipm/ipk/lp_solver.h"
#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_log.h"
#include "tarvos/base/hg_options.h"
#include "tarvos/base/hg_solution.h"
#include "tarvos/base/hg_status.h"

struct IpkInput {
    int32_t num_row = 0;              // LP rows less the free rows
    int32_t num_col = 0;              // LP columns plus one slack per boxed row
    std::vector<int32_t> col_ptr;     // num_col + 1 column starts, col_ptr[0] = 0
    std::vector<int32_t> row_index;   // solver row of each entry
    std::vector<double> value;        // coefficient of each entry
    std::vector<double> rhs;          // num_row right-hand sides
    std::vector<char> constraint_type;  // num_row of '<', '>', '='
    double offset = 0;                // sense * LP offset
    std::vector<double> cost;         // num_col: sense * LP cost, 0 for slacks
    std::vector<double> col_lower;    // num_col; a slack takes its row's bounds
    std::vector<double> col_upper;
};

// Basic solution of crossover in IpkInput numbering.
struct IpkBasicSolution {
    int32_t num_col = 0;
    int32_t num_row = 0;
    std::vector<double> ipk_col_value;   // x
    std::vector<double> ipk_row_value;   // slack s: (A x)_k + s_k = rhs_k
    std::vector<double> ipk_col_dual;    // reduced costs z
    std::vector<double> ipk_row_dual;    // row duals y
    std::vector<int32_t> ipk_col_status; // 0 basic, -1 lower, -2 upper, -3 free at zero
    std::vector<int32_t> ipk_row_status; // 0 basic, otherwise nonbasic

    void resize(int32_t cols, int32_t rows) {
        num_col = cols;
        num_row = rows;
        ipk_col_value.assign(cols, 0.0);
        ipk_col_dual.assign(cols, 0.0);
        ipk_col_status.assign(cols, 0);
        ipk_row_value.assign(rows, 0.0);
        ipk_row_dual.assign(rows, 0.0);
        ipk_row_status.assign(rows, 0);
    }
};

void lpToIpkInput(const HgLp& lp, IpkInput& input);

// Loads the input into the solver; the result of ipk::LpSolver::LoadModel.
int loadIpkInput(ipk::LpSolver& solver, const IpkInput& input);

void transferIpkInteriorSolution(const HgOptions& options, const HgLp& lp, int32_t num_col,
                                 int32_t num_row, const std::vector<double>& rhs,
                                 const ipk::LpSolver& solver, HgModelStatus model_status,
                                 HgSolution& solution);

HgStatus ipkSolutionToHgSolution(const HgOptions& options, const HgLp& lp,
                                 const std::vector<double>& rhs, const std::vector<double>& x,
                                 const std::vector<double>& s, const std::vector<double>& y,
                                 const std::vector<double>& zl, const std::vector<double>& zu,
                                 HgModelStatus model_status, HgSolution& solution);

// 0 success, -1 an unrecognised status or constraint type (messages logged).
int convertIpkBasicSolution(const HgLogOptions& log_options, const HgLp& lp,
                            const std::vector<double>& rhs,
                            const std::vector<char>& constraint_type,
                            const IpkBasicSolution& ipk_solution, HgBasis& basis,
                            HgSolution& solution);
