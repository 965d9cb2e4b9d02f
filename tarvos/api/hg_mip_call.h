#pragma once
// The solver object's MIP call: runs the MIP solver on the object's model
// with its options, callback and start solution and copies the results back.
#include "tarvos/base/hg_status.h"

class Tarvos;
HgStatus solveMipWithBranchAndBound(Tarvos& tarvos);
