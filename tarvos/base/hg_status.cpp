#include "tarvos/base/hg_status.h"

std::string hgModelStatusToString(HgModelStatus model_status) {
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
    return "Unrecognised Tarvos10 status";
}
