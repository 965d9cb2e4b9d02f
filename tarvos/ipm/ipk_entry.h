// The engine's two entries into the interior-point solver: an LP solved by
// the interior-point method (with crossover to a basic solution when asked),
// and crossover from a point the engine already holds. Both run on the
// calling thread; the solver object lives only for the call.
#pragma once

#include <string>

#include "tarvos/ipm/ipk/ipk_records.h"
#include "tarvos/base/hg_callback.h"
#include "tarvos/base/hg_info.h"
#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_options.h"
#include "tarvos/base/hg_solution.h"
#include "tarvos/base/hg_status.h"
#include "tarvos/base/hg_timer.h"

// Solves the LP by the interior-point method under the engine's options.
// Fills model_status, solution (interior or basic), basis (valid after a
// successful crossover) and, in info, the iteration counts, the solution
// statuses and basis_validity. The callback may be null. A task interrupt of
// the engine's scheduler passes through.
HgStatus solveLpIpk(const HgOptions& options, HgTimer& timer, const HgLp& lp, HgBasis& basis,
                    HgSolution& solution, HgModelStatus& model_status, HgInfo& info,
                    HgCallback* callback);

// Crossover from solution.col_value (and its duals when valid and sized for
// the solver form) to a basic solution and basis.
HgStatus runIpkCrossover(const HgOptions& options, const HgLp& lp, HgBasis& basis,
                         HgSolution& solution, HgModelStatus& model_status, HgInfo& info,
                         HgCallback* callback);

// 0 fine, 1 warning, -1 error; logs the phase's status.
int logIpkPhaseStatus(const HgOptions& options, int phase_status, bool is_ipm);
// Logs "Ipk: message [value]" at error level when failed; returns failed.
bool logIpkCheckFailure(bool failed, const HgOptions& options, const std::string& message,
                        int value);
bool checkSolvedIpkStatuses(const ipk::Info& ipk_info, const HgOptions& options);
bool checkStoppedIpmStatus(const ipk::Info& ipk_info, const HgOptions& options);
bool checkStoppedCrossoverStatus(const ipk::Info& ipk_info, const HgOptions& options);

// The developer report "IPK Solve data" of one solve.
void logIpkSolveData(const HgLogOptions& log_options, const ipk::Info& info);
