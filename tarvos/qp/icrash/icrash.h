#pragma once
// ICrash: an approximate primal point of an LP from a quadratic penalty (or
// augmented Lagrangian) of the row residuals r = row_upper - A x,
//   min c'x + lambda'r + |r|^2 / (2 mu)   over l <= x <= u,
// minimised column by column with a weight mu that shrinks over the iterations.
#include <string>
#include <vector>

#include "tarvos/base/hg_log.h"
#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_solution.h"
#include "tarvos/base/hg_status.h"

enum IcrashStrategyKind : int {
    kIcrashPenalty = 0,
    kIcrashAdmm = 1,
    kIcrashIca = 2,
    kIcrashUpdatePenalty = 3,
    kIcrashUpdateAdmm = 4,
};

struct ICrashOptions {
    bool dualize = false;
    int strategy = kIcrashIca;
    double starting_weight = 1e-3;
    int iterations = 30;
    int approximate_minimization_iterations = 50;
    bool exact = false;
    bool breakpoints = false;
    HgLogOptions log_options;
};

struct IcrashIterationRecord {
    int num = 0;
    double weight = 0;
    double lambda_norm_2 = 0;
    double lp_objective = 0;
    double quadratic_objective = 0;
    double residual_norm_2 = 0;
    double time = 0;
};

struct ICrashInfo {
    int num_iterations = 0;
    double final_lp_objective = 0;
    double final_quadratic_objective = 0;
    double final_residual_norm_2 = 0;
    double starting_weight = 0;
    double final_weight = 0;
    std::vector<IcrashIterationRecord> details;
    std::vector<double> x_values;
    double total_time = 0;
};

struct IcrashState {
    HgLp lp;                        // minimisation copy of the LP
    ICrashOptions options;
    std::vector<IcrashIterationRecord> details;
    HgSolution xk;                  // col_value: current point, row_value: its activities
    double lp_objective = 0;
    double quadratic_objective = 0;
    std::vector<double> residual;   // num_row_
    double residual_norm_2 = 0;     // sum of squares
    double mu = 0;
    std::vector<double> lambda;     // num_row_
};

// Trims blanks, lower-cases and matches one of the five strategy texts.
bool icrashStrategyFromText(const std::string& text, IcrashStrategyKind& strategy);
std::string icrashStrategyName(int strategy);
HgStatus runICrash(const HgLp& lp, const ICrashOptions& options, ICrashInfo& info);
