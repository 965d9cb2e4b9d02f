/*
 * Turns model and call statuses into text, and reduces them to the three-level HgStatus by which
 * callers judge success; merging also logs each call that did not return kOk.
 */
#include "tarvos/base/hg_status.h"

std::string hgModelStatusToString(HgModelStatus model_status) {
    // Indexed by the enumerator's numeric value, so the order must follow HgModelStatus: value 7
    // gives "Optimal". A new text also needs the bound of 18 below raised.
    static const char* const kTexts[] = {
        "Not Set", "Load error", "Model error", "Presolve error", "Solve error", "Postsolve error", "Empty",
        "Optimal", "Infeasible", "Primal infeasible or unbounded", "Unbounded", "Bound on objective reached",
        "Target for objective reached", "Time limit reached", "Iteration limit reached", "Unknown",
        "Solution limit reached", "Interrupted by user", "Memory limit reached"};
    int v = static_cast<int>(model_status);
    if (v < 0 || v > 18) return "Unrecognised Tarvos10 model status";
    return kTexts[v];
}

std::string hgStatusToString(HgStatus status) {
    switch (status) {
        case HgStatus::kOk: return "OK";
        case HgStatus::kWarning: return "Warning";
        case HgStatus::kError: return "Error";
    }
    // Reached only by a value outside the three enumerators, such as one cast from an integer.
    return "Unrecognised Tarvos10 status";
}

#include "tarvos/base/hg_log.h"

// Keeps the worse of the two statuses, so an earlier error survives later successes: kOk merged
// into kWarning stays kWarning and logs nothing.
HgStatus hgMergeCallStatus(const HgLogOptions& log_options, HgStatus call_status, HgStatus status_so_far,
                           const std::string& message) {
    if (call_status != HgStatus::kOk)
        hgDevLog(log_options, HgLogType::kWarning, "%s return of HgStatus::%s\n", message.c_str(),
                 hgStatusToString(call_status).c_str());
    // Error must be tested before warning, or a warning from this call would mask an earlier
    // error.
    if (call_status == HgStatus::kError || status_so_far == HgStatus::kError) return HgStatus::kError;
    if (call_status == HgStatus::kWarning || status_so_far == HgStatus::kWarning) return HgStatus::kWarning;
    return HgStatus::kOk;
}

HgStatus hgStatusFromHgModelStatus(HgModelStatus model_status) {
    switch (model_status) {
        case HgModelStatus::kModelEmpty:
        case HgModelStatus::kOptimal:
        case HgModelStatus::kInfeasible:
        case HgModelStatus::kUnboundedOrInfeasible:
        case HgModelStatus::kUnbounded:
        case HgModelStatus::kObjectiveBound:
        case HgModelStatus::kObjectiveTarget:
            return HgStatus::kOk;
        case HgModelStatus::kTimeLimit:
        case HgModelStatus::kIterationLimit:
        case HgModelStatus::kUnknown:
        case HgModelStatus::kSolutionLimit:
        case HgModelStatus::kInterrupt:
            return HgStatus::kWarning;
        // Any status not listed above becomes an error, including a newly added one until it gets
        // a case.
        default:
            return HgStatus::kError;
    }
}
