/*
 * Turns status values and presolve rule numbers into fixed English texts, and picks a name for the
 * objective row that does not collide with a constraint row of the model. The switch and table
 * lookups keep no state and answer a value they have no entry for with a fallback text instead of
 * failing. The name search only reads the model, so its answer holds as long as the row names stay
 * as they are.
 */
#include "tarvos/model/hg_model_texts.h"

#include "tarvos/base/hg_option_access.h"

std::string hgPresolveStatusToString(HgPresolveStatus presolve_status) {
    switch (presolve_status) {
        case HgPresolveStatus::kNotPresolved: return "Not presolved";
        case HgPresolveStatus::kNotReduced: return "Not reduced";
        case HgPresolveStatus::kInfeasible: return "Infeasible";
        case HgPresolveStatus::kUnboundedOrInfeasible: return "Unbounded or infeasible";
        case HgPresolveStatus::kReduced: return "Reduced";
        case HgPresolveStatus::kReducedToEmpty: return "Reduced to empty";
        case HgPresolveStatus::kTimeout: return "Timeout";
        case HgPresolveStatus::kOutOfMemory: return "Memory allocation error";
        default: return "Unrecognised presolve status";
    }
}

std::string hgSolutionStatusToString(int solution_status) {
    switch (solution_status) {
        case kSolutionStatusNone: return "None";
        case kSolutionStatusInfeasible: return "Infeasible";
        case kSolutionStatusFeasible: return "Feasible";
        default: return "Unrecognised solution status";
    }
}

std::string hgBasisStatusToString(HgBasisStatus basis_status) {
    switch (static_cast<int>(basis_status)) {
        case 0: return "At lower/fixed bound";
        case 1: return "Basic";
        case 2: return "At upper bound";
        case 3: return "Free at zero";
        case 4: return "Nonbasic";
        default: return "Unrecognised solution status";
    }
}

std::string hgBasisValidityToString(int basis_validity) { return basis_validity ? "Valid" : "Not valid"; }

std::string presolveRuleName(int rule) {
    static const char* const kNames[] = {"Empty row",          "Singleton row",        "Redundant row",
                                         "Empty column",       "Fixed column",         "Dominated col",
                                         "Forcing row",        "Forcing col",          "Free col substitution",
                                         "Doubleton equation", "Dependent equations",  "Dependent free columns",
                                         "Aggregator",         "Parallel rows and columns"};
    // 13 is the last index of the fourteen names above. A rule added to the table needs this limit
    // raised with it, or it would still print as question marks.
    if (rule < 0 || rule > 13) return "????";
    return kNames[rule];
}

std::string findObjectiveName(const HgLp& lp, const int* hessian_dim) {
    if (!lp.objective_name_.empty()) return lp.objective_name_;
    bool has_objective = false;
    // The scan stops at the shorter of num_col_ and the cost vector, so costs that are not filled
    // in yet are not read. A NaN cost compares unequal to 0 and therefore counts as an objective.
    for (int c = 0; c < lp.num_col_ && c < static_cast<int>(lp.col_cost_.size()); ++c)
        if (lp.col_cost_[c] != 0 || lp.col_cost_[c] != lp.col_cost_[c]) {
            has_objective = true;
            break;
        }
    // With all costs zero, a Hessian of nonzero dimension still gives the model an objective. A
    // null pointer stands for no Hessian.
    if (!has_objective && hessian_dim && *hessian_dim) has_objective = true;
    const std::string base = has_objective ? "Obj" : "NoObj";
    for (int k = 0;; ++k) {
        std::string candidate = base;
        if (k > 0) candidate.push_back(static_cast<char>(k));
        if (lp.row_names_.empty() || lp.num_row_ == 0) return candidate;
        bool clash = false;
        for (const std::string& name : lp.row_names_) {
            std::string trimmed = name;
            // The comparison uses a trimmed copy, so a row named "Obj" with blanks around it still
            // blocks the candidate "Obj".
            trimString(trimmed, kHgWhiteChars);
            if (trimmed == candidate) {
                clash = true;
                break;
            }
        }
        if (!clash) return candidate;
    }
}
