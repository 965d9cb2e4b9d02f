#pragma once
// The door through which the solver object solves one LP: the choice between
// the direct solution of an LP without matrix entries, the interior-point and
// first-order solvers and the simplex method, and the simplex entry itself.
#include <string>

#include "tarvos/base/hg_info.h"
#include "tarvos/base/hg_log.h"
#include "tarvos/simplex/ekk_simplex.h"

HgStatus dispatchLpSolve(LpSolveContext& context, const std::string& message);
HgStatus solveUnconstrainedLp(const HgOptions& options, const HgLp& lp, HgModelStatus& model_status, HgInfo& info,
                              HgSolution& solution, HgBasis& basis);
HgStatus solveLpSimplex(LpSolveContext& context);
HgStatus returnFromSolveLpSimplex(LpSolveContext& context, HgStatus return_status);
HgStatus formSimplexLpBasisAndFactor(LpSolveContext& context, bool only_from_known_basis = false);
void completeAlienBasis(LpSolveContext& context);
void correctSolutionResiduals(LpSolveContext& context);
void logCoefficientRanges(HgLogOptions log_options, const HgLp& lp);
// How far, beyond ten times the tolerance relative to the row terms, the row activities of a point's column
// values lie outside the row bounds (0 when within).
double rowActivityViolation(HgLp& lp, const HgSolution& solution, double tolerance);
// Whether a point's duals meet c - A'y - z within tolerance x (1 + |c_j|) in every column, the sums compensated so
// that only the stored duals are judged; the column of the largest miss relative to its tolerance and that miss are
// returned. Without valid duals of the LP's sizes there is nothing to judge: true.
bool dualResidualOk(HgLp& lp, const HgSolution& solution, double tolerance, int& worst_col, double& worst_residual);
// Infeasibilities of the simplex solution held in scaled form, measured on the unscaled LP.
void computeUnscaledInfeasibilities(const HgOptions& options, const HgScale& scale, const SimplexBasis& basis,
                                    const SimplexWorkData& info, HgInfo& out);
// Marks the solve fields of an info record as not computed.
void invalidateLpSolveInfo(HgInfo& info);

// Sensitivity analysis of an optimal basis, and its tables.
HgStatus computeRanging(HgRanging& ranging, LpSolveContext& context);
void writeRanging(FILE* file, const HgLp& lp, double objective_value, const HgBasis& basis,
                  const HgSolution& solution, const HgRanging& ranging, int style);
