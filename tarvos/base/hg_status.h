#pragma once
// Call statuses and model statuses of the engine, with their texts.
#include <string>

enum class HgStatus : int { kError = -1, kOk = 0, kWarning = 1 };

enum class HgModelStatus : int {
    kNotset = 0,
    kLoadError = 1,
    kModelError = 2,
    kPresolveError = 3,
    kSolveError = 4,
    kPostsolveError = 5,
    kModelEmpty = 6,
    kOptimal = 7,
    kInfeasible = 8,
    kUnboundedOrInfeasible = 9,
    kUnbounded = 10,
    kObjectiveBound = 11,
    kObjectiveTarget = 12,
    kTimeLimit = 13,
    kIterationLimit = 14,
    kUnknown = 15,
    kSolutionLimit = 16,
    kInterrupt = 17,
    kMemoryLimit = 18,
};

std::string hgModelStatusToString(HgModelStatus model_status);
std::string hgStatusToString(HgStatus status);

// The worse of two statuses: an error, else a warning, else ok.
inline HgStatus hgWorseStatus(HgStatus a, HgStatus b) {
    if (a == HgStatus::kError || b == HgStatus::kError) return HgStatus::kError;
    if (a == HgStatus::kWarning || b == HgStatus::kWarning) return HgStatus::kWarning;
    return HgStatus::kOk;
}

struct HgLogOptions;

// Merges a call's status into the status so far (an error, else a warning, else
// ok); a call status other than kOk is named in the developer log.
HgStatus hgMergeCallStatus(const HgLogOptions& log_options, HgStatus call_status, HgStatus status_so_far,
                           const std::string& message);
// The call status a final model status stands for.
HgStatus hgStatusFromHgModelStatus(HgModelStatus model_status);
