#pragma once
// The solver object's MIP call: runs the MIP solver on the object's model
// with its options, callback and start solution and copies the results back.
#include "tarvos/base/hg_status.h"

class Tarvos;
class HgLp;
struct HgSolution;
class HgInfo;
HgStatus solveMipWithBranchAndBound(Tarvos& tarvos);
// Recounts the primal infeasibilities of a MIP solution that the KKT measures
// of the info record took with a plain tolerance, allowing on each row what
// double arithmetic cannot resolve (mipRowRoundingAllowance): the measure the
// MIP solver accepted the solution by.
void recountMipPrimalInfeasibilities(const HgLp& lp, const HgSolution& solution, double tolerance, HgInfo& info);
