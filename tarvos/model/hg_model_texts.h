#pragma once
// Texts of the engine's enumerated states and the objective row name for model files.
#include <string>

#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_solution.h"
#include "tarvos/base/hg_status.h"

enum class HgPresolveStatus : int {
    kNotPresolved = -1,
    kNotReduced = 0,
    kInfeasible = 1,
    kUnboundedOrInfeasible = 2,
    kReduced = 3,
    kReducedToEmpty = 4,
    kTimeout = 5,
    kNullError = 6,
    kOptionsError = 7,
    kOutOfMemory = 9,
};

enum SolutionStatus : int { kSolutionStatusNone = 0, kSolutionStatusInfeasible = 1, kSolutionStatusFeasible = 2 };
enum BasisValidity : int { kBasisValidityInvalid = 0, kBasisValidityValid = 1 };

std::string hgPresolveStatusToString(HgPresolveStatus presolve_status);
std::string hgSolutionStatusToString(int solution_status);
std::string hgBasisStatusToString(HgBasisStatus basis_status);
std::string hgBasisValidityToString(int basis_validity);
std::string presolveRuleName(int rule);
// "Obj" (or "NoObj" without objective), followed by a character of code k on the k-th
// attempt, until no trimmed row name equals it; a non-empty objective_name_ is kept.
std::string findObjectiveName(const HgLp& lp, const int* hessian_dim = nullptr);
