// Options and info of the solver object, and its reaction to option changes:
// user bound and cost scales applied to model and solution, feasibility and
// optimality re-judged, a stale IIS dropped. Also the run-side judgements:
// claimed optimality, infinite costs fixed and unfixed, crossing bounds.
#include <cmath>
#include <limits>

#include "tarvos/api/tarvos.h"
#include "tarvos/base/hg_log.h"
#include "tarvos/base/hg_option_access.h"
#include "tarvos/model/hg_lp_assess.h"

namespace {
// True infinity, used to tell finite values from infinite ones. The configurable threshold
// options_.infinite_cost is separate, and the two are not interchangeable in the tests below.
constexpr double kInf = std::numeric_limits<double>::infinity();
}

// Looks the record up by name and writes through its value pointer, which changes the option
// itself. An unknown name or a record of another type returns before anything is stored, so the
// model and solution are not judged again for a rejected value.
HgStatus Tarvos::setOptionValue(const std::string& option, bool value) {
    int index = 0;
    if (getOptionIndex(options_.log_options, option, options_.records, index) != HgOptionStatus::kOk)
        return HgStatus::kError;
    OptionRecord* record = options_.records[index];
    if (record->type != HgOptionType::kBool) {
        hgUserLog(options_.log_options, HgLogType::kError,
                  "setLocalOptionValue: Option \"%s\" cannot be assigned a bool\n", option.c_str());
        return HgStatus::kError;
    }
    *static_cast<OptionRecordBool*>(record)->value = value;
    return optionChangeAction();
}

// The new value is stored first and optionChangeAction then brings model and solution into line
// with it. An error can therefore come from either step: a rejected value, or an accepted scale
// that optionChangeAction refuses and sets back.
HgStatus Tarvos::setOptionValue(const std::string& option, int value) {
    if (setLocalOptionValue(options_.log_options, option, options_.records, value) != HgOptionStatus::kOk)
        return HgStatus::kError;
    return optionChangeAction();
}

HgStatus Tarvos::setOptionValue(const std::string& option, double value) {
    if (setLocalOptionValue(options_.log_options, option, options_.records, value) != HgOptionStatus::kOk)
        return HgStatus::kError;
    return optionChangeAction();
}

HgStatus Tarvos::setOptionValue(const std::string& option, const std::string& value) {
    // Messages go through this copy, because the same call is also handed options_.log_options
    // itself.
    HgLogOptions report_log_options = options_.log_options;
    if (setLocalOptionValue(report_log_options, option, options_.log_options, options_.records, value) !=
        HgOptionStatus::kOk)
        return HgStatus::kError;
    return optionChangeAction();
}

// An empty name is a warning, not an error, and leaves the options as they were. After a
// successful read the model is adjusted once for the whole file, not once per option.
HgStatus Tarvos::readOptions(const std::string& filename) {
    if (filename.empty()) {
        hgUserLog(options_.log_options, HgLogType::kWarning, "Empty file name so not reading options\n");
        return HgStatus::kWarning;
    }
    HgLogOptions report_log_options = options_.log_options;
    if (readOptionsFromFile(report_log_options, options_, filename) != OptionsFileStatus::kFileOk)
        return HgStatus::kError;
    return optionChangeAction();
}

// Takes over the values into this object's own records, then reacts once to the whole batch, so a
// scale and a tolerance changed together are judged together.
HgStatus Tarvos::passOptions(const HgOptions& options) {
    if (copyLocalOptions(options_.log_options, options, options_.records) != HgOptionStatus::kOk)
        return HgStatus::kError;
    return optionChangeAction();
}

namespace {
// Writes the defaults through the record pointers and does nothing else. The LP may still carry
// scales that the options no longer name, so callers have to run optionChangeAction afterwards.
void resetToDefaults(HgOptions& options) {
    for (OptionRecord* record : options.records) {
        switch (record->type) {
            case HgOptionType::kBool: {
                auto* r = static_cast<OptionRecordBool*>(record);
                *r->value = r->default_value;
                break;
            }
            case HgOptionType::kInt: {
                auto* r = static_cast<OptionRecordInt*>(record);
                *r->value = r->default_value;
                break;
            }
            case HgOptionType::kDouble: {
                auto* r = static_cast<OptionRecordDouble*>(record);
                *r->value = r->default_value;
                break;
            }
            case HgOptionType::kString: {
                auto* r = static_cast<OptionRecordString*>(record);
                *r->value = r->default_value;
                break;
            }
        }
    }
}
}  // namespace

// If the default user scales differ from those the LP carries, the reaction rescales model and
// solution to the defaults.
HgStatus Tarvos::resetOptions() {
    resetToDefaults(options_);
    return optionChangeAction();
}

// The returned status is that of clearModel alone; the result of the option reaction is not passed
// on.
HgStatus Tarvos::clear() {
    resetToDefaults(options_);
    optionChangeAction();
    return clearModel();
}

// An empty name selects the short form by setting file_type to 0, after openWriteFile has had its
// chance to set it. A warning from opening does not stop the write: it is merged with the write
// status.
HgStatus Tarvos::writeOptions(const std::string& filename) {
    logHeader();
    FILE* file = nullptr;
    int file_type = 1;
    HgStatus status = hgMergeCallStatus(options_.log_options, openWriteFile(filename, "writeOptions", file, file_type),
                                        HgStatus::kOk, "openWriteFile");
    if (status == HgStatus::kError) return status;
    if (!filename.empty())
        hgUserLog(options_.log_options, HgLogType::kInfo, "Writing the option values to %s\n", filename.c_str());
    else
        file_type = 0;  // the short form on the log
    HgLogOptions report_log_options = options_.log_options;
    const HgStatus write_status = writeOptionsToFile(file, report_log_options, options_.records, file_type);
    status = hgMergeCallStatus(options_.log_options, write_status, status, "writeOptionsToFile");
    // Reached after a failed write as well, so the file is still closed and the merged status goes
    // out through closeWriteFile.
    return closeWriteFile(file, status, filename);
}

HgStatus Tarvos::writeInfo(const std::string& filename) {
    FILE* file = nullptr;
    int file_type = 1;
    HgStatus status = hgMergeCallStatus(options_.log_options, openWriteFile(filename, "writeInfo", file, file_type),
                                        HgStatus::kOk, "openWriteFile");
    if (status == HgStatus::kError) return status;
    if (!filename.empty())
        hgUserLog(options_.log_options, HgLogType::kInfo, "Writing the info values to %s\n", filename.c_str());
    // The validity flag goes along with the records, so the writer is told whether the info values
    // are current.
    const HgStatus call_status = writeInfoToFile(file, info_.valid, info_.records, file_type);
    status = hgMergeCallStatus(options_.log_options, call_status, status, "writeInfoToFile");
    return closeWriteFile(file, status, filename);
}

// Compares the options with what the LP records as already applied, and acts on the difference.
// Without a scale change both factors are 1 and just the judgements remain, so repeated calls do
// not scale twice. The order matters: a scale is checked first, feasibility is then judged on the
// predicted measure, and the data are multiplied last.
HgStatus Tarvos::optionChangeAction() {
    HgLp& lp = model_.lp_;
    HgHessian& hessian = model_.hessian_;
    const HgLogOptions& log = options_.log_options;
    const bool is_mip = lp.isMip();
    bool user_scale_refused = false;

    // The difference is an exponent of two. With 2 applied to the LP and 5 in the option it is 3,
    // so the factor is 8; going back from 5 to 2 gives -3 and 0.125.
    int dl_user_bound_scale = options_.user_bound_scale - lp.user_bound_scale_;
    double dl_user_bound_scale_value = std::ldexp(1.0, dl_user_bound_scale);
    if (dl_user_bound_scale != 0) {
        // Both checks run before any bound is touched, so a refusal needs no undoing in the LP.
        const bool ok_col = scaledBoundsWithinLimit(lp.col_lower_, lp.col_upper_, dl_user_bound_scale,
                                                    options_.infinite_bound);
        const bool ok_row = scaledBoundsWithinLimit(lp.row_lower_, lp.row_upper_, dl_user_bound_scale,
                                                    options_.infinite_bound);
        if (!ok_col || !ok_row) {
            // The option returns to the scale the LP really has; otherwise the next call would see
            // the same difference and try again. Setting the difference to 0 and the factor to 1
            // lets the rest of the function run as if no bound scale had been asked for.
            options_.user_bound_scale = lp.user_bound_scale_;
            hgUserLog(log, HgLogType::kError,
                      "New user bound scaling yields infinite bound: reverting user bound scaling to %d\n",
                      options_.user_bound_scale);
            user_scale_refused = true;
            dl_user_bound_scale = 0;
            dl_user_bound_scale_value = 1;
        }
    }
    // Primal infeasibilities grow with the bounds, so the measure after scaling is known without a
    // new evaluation. info_ still holds the old value here and is multiplied further down; scaling
    // it earlier would apply the factor twice.
    const double new_max_primal_infeasibility = dl_user_bound_scale_value * info_.max_primal_infeasibility;
    if (new_max_primal_infeasibility > options_.primal_feasibility_tolerance) {
        // Example: a largest infeasibility of 5e-8 under a tolerance of 1e-7 becomes 4e-7 with
        // factor 8, and feasibility is lost.
        if (info_.num_primal_infeasibilities == 0 && dl_user_bound_scale_value > 1) {
            model_status_ = HgModelStatus::kNotset;
            if (info_.primal_solution_status == kSolutionStatusFeasible)
                hgUserLog(log, HgLogType::kInfo, "Option change leads to loss of primal feasibility\n");
            info_.primal_solution_status = kSolutionStatusInfeasible;
            // The violations are not counted again here, so -1 replaces a zero that no longer
            // holds.
            info_.num_primal_infeasibilities = -1;
        }
    } else if (!is_mip && info_.primal_solution_status == kSolutionStatusInfeasible) {
        // Happens when the tolerance is loosened or the bounds are scaled down. A point off by
        // 1e-6 is infeasible at 1e-7 but becomes feasible once the tolerance is 1e-5. A status
        // other than infeasible, such as that of a missing solution, is left alone.
        hgUserLog(log, HgLogType::kInfo, "Option change leads to gain of primal feasibility\n");
        info_.primal_solution_status = kSolutionStatusFeasible;
        info_.num_primal_infeasibilities = 0;
    }
    // All columns are multiplied, integer ones included. Scaling up keeps integers integral, but
    // scaling down may not: 3 with factor 0.5 becomes 1.5. So a smaller scale also costs the MIP
    // its feasible solution, while a change in either direction clears the model status.
    if (is_mip && dl_user_bound_scale != 0) {
        model_status_ = HgModelStatus::kNotset;
        if (dl_user_bound_scale < 0) {
            if (info_.primal_solution_status == kSolutionStatusFeasible)
                hgUserLog(log, HgLogType::kInfo, "Option change leads to loss of primal feasibility for MIP\n");
            info_.primal_solution_status = kSolutionStatusInfeasible;
        }
    }
    if (dl_user_bound_scale != 0) {
        const double f = dl_user_bound_scale_value;
        info_.objective_function_value *= f;
        info_.max_primal_infeasibility *= f;
        info_.sum_primal_infeasibilities *= f;
        // The size tests cover a solution whose vectors are empty or shorter than the LP, as when
        // there are no values yet.
        for (int j = 0; j < lp.num_col_ && j < static_cast<int>(solution_.col_value.size()); ++j)
            solution_.col_value[j] *= f;
        for (int i = 0; i < lp.num_row_ && i < static_cast<int>(solution_.row_value.size()); ++i)
            solution_.row_value[i] *= f;
        // Infinite bounds stay infinite under a positive factor, so they need no special case.
        for (int j = 0; j < lp.num_col_; ++j) {
            lp.col_lower_[j] *= f;
            lp.col_upper_[j] *= f;
        }
        for (int i = 0; i < lp.num_row_; ++i) {
            lp.row_lower_[i] *= f;
            lp.row_upper_[i] *= f;
        }
        // Records the scale as applied. Without this the next option change would find the same
        // difference and multiply everything again.
        lp.user_bound_scale_ = options_.user_bound_scale;
    }

    // Same scheme as for the bounds. By now a bound scale accepted in this call is already
    // applied, and it stays applied even if the cost scale is refused and the call returns an
    // error.
    int dl_user_cost_scale = options_.user_cost_scale - lp.user_cost_scale_;
    double dl_user_cost_scale_value = std::ldexp(1.0, dl_user_cost_scale);
    if (dl_user_cost_scale != 0) {
        // The Hessian is multiplied along with the linear costs, so its values must stay within
        // the matrix limits too.
        bool excessive = hessian.dim_ != 0 &&
                         !hessianScaledValuesWithinLimits(hessian, dl_user_cost_scale, options_.small_matrix_value,
                                                          options_.large_matrix_value);
        for (double cost : lp.col_cost_) {
            // One bad coefficient settles it. Costs that are infinite already are skipped by both
            // tests below, since scaling does not alter them.
            if (excessive) break;
            if (std::fabs(cost) < kInf && std::fabs(cost * dl_user_cost_scale_value) > options_.infinite_cost)
                excessive = true;
            // A cost that would underflow (to 0, or losing bits) changes the model.
            if (std::fabs(cost) < kInf && !powerOfTwoScalingIsExact(cost, dl_user_cost_scale_value)) excessive = true;
        }
        if (excessive) {
            options_.user_cost_scale = lp.user_cost_scale_;
            hgUserLog(log, HgLogType::kError,
                      "New user cost scaling yields excessive cost coefficient: reverting user cost scaling to %d\n",
                      options_.user_cost_scale);
            user_scale_refused = true;
            dl_user_cost_scale = 0;
            dl_user_cost_scale_value = 1;
        }
    }
    // Mirrors the primal judgement, with costs in place of bounds: a largest dual infeasibility of
    // 4e-8 with factor 4 becomes 1.6e-7 and fails a tolerance of 1e-7. A MIP is left out and
    // merely has its status cleared below.
    if (!is_mip) {
        const double new_max_dual_infeasibility = dl_user_cost_scale_value * info_.max_dual_infeasibility;
        if (new_max_dual_infeasibility > options_.dual_feasibility_tolerance) {
            if (info_.num_dual_infeasibilities == 0 && dl_user_cost_scale_value > 1) {
                model_status_ = HgModelStatus::kNotset;
                if (info_.dual_solution_status == kSolutionStatusFeasible) {
                    hgUserLog(log, HgLogType::kInfo, "Option change leads to loss of dual feasibility\n");
                    info_.dual_solution_status = kSolutionStatusInfeasible;
                }
                info_.num_dual_infeasibilities = -1;
            }
        } else if (info_.dual_solution_status == kSolutionStatusInfeasible) {
            hgUserLog(log, HgLogType::kInfo, "Option change leads to gain of dual feasibility\n");
            info_.dual_solution_status = kSolutionStatusFeasible;
            info_.num_dual_infeasibilities = 0;
        }
    }
    // Duals are linear in the costs, so they and their infeasibilities take the same factor.
    // Primal values and bounds stay put, because costs do not affect which points are feasible.
    if (dl_user_cost_scale != 0) {
        const double f = dl_user_cost_scale_value;
        if (is_mip) model_status_ = HgModelStatus::kNotset;
        info_.objective_function_value *= f;
        info_.max_dual_infeasibility *= f;
        info_.sum_dual_infeasibilities *= f;
        for (int j = 0; j < lp.num_col_ && j < static_cast<int>(solution_.col_dual.size()); ++j)
            solution_.col_dual[j] *= f;
        for (int i = 0; i < lp.num_row_ && i < static_cast<int>(solution_.row_dual.size()); ++i)
            solution_.row_dual[i] *= f;
        // Linear and quadratic terms must take the same factor, or the balance between them, and
        // with it the optimal point, would shift.
        if (hessian.dim_ != 0)
            for (int el = 0; el < hessian.numNz(); ++el) hessian.value_[el] *= f;
        for (int j = 0; j < lp.num_col_; ++j) lp.col_cost_[j] *= f;
        lp.user_cost_scale_ = options_.user_cost_scale;
    }
    // An unbounded or infeasible verdict stands on a proof that no option
    // change undoes, whatever the measures of the point it left behind say
    // (the QP solver's last point of an unbounded QP is primal and dual
    // feasible within the tolerances).
    const bool proven_no_optimum = model_status_ == HgModelStatus::kUnbounded ||
                                   model_status_ == HgModelStatus::kInfeasible ||
                                   model_status_ == HgModelStatus::kUnboundedOrInfeasible;
    // Lets optimality return without a new solve. Example: 5e-8 scaled by 8 gives 4e-7 and loses
    // feasibility at 1e-7; scaling back by 0.125 restores 5e-8, the primal status turns feasible
    // above, and with a feasible dual status the model is optimal again.
    if (model_status_ != HgModelStatus::kOptimal && !proven_no_optimum &&
        info_.primal_solution_status == kSolutionStatusFeasible &&
        info_.dual_solution_status == kSolutionStatusFeasible) {
        hgUserLog(log, HgLogType::kInfo, "Option change leads to gain of optimality\n");
        model_status_ = HgModelStatus::kOptimal;
    }
    // The simplex instance keeps the factorisation and edge weights of the LP
    // as it was scaled for the last solve; a different scale strategy makes the
    // next solve scale the LP anew, so the kept data no longer belong to it: the
    // simplex instance starts again from the basis (which is kept).
    // (the same test as the solve's own decision to scale anew)
    const int strategy = options_.simplex_scale_strategy;
    // With strategy 0 a change is needed only if the LP is scaled now. Otherwise an LP last
    // handled with strategy 0 is always scaled anew, and strategy 1 accepts whatever nonzero
    // strategy was used. So going from 4 to 1 keeps the data, while 0 to 1 and 2 to 4 drop them.
    const bool scaling_changes =
        strategy == 0 ? lp.scale_.has_scaling
                      : lp.scale_.scale_strategy == 0 || (strategy != lp.scale_.scale_strategy && strategy != 1);
    if (scaling_changes && ekk_instance_.status_.has_basis) ekk_instance_.clearData();
    if (user_scale_refused) return HgStatus::kError;
    if (iis_.valid && iis_.strategy != options_.iis_strategy) invalidateIis(iis_);
    return HgStatus::kOk;
}

// Tests a solver's claim against the infeasibility counts in info_, which must already describe
// the current solution. A contradicted claim overwrites the model status with a solve error.
HgStatus Tarvos::checkClaimedOptimality(std::string solver) {
    // The two tests differ for a count of -1: a negative dual count passes, whereas the primal
    // count has to be exactly 0.
    if (info_.num_primal_infeasibilities == 0 && info_.num_dual_infeasibilities <= 0) return HgStatus::kOk;
    model_status_ = HgModelStatus::kSolveError;
    std::string text = hgFormatString("%s solver claims optimality, but with num/max/sum primal(%d/%g/%g)",
                                      solver.c_str(), info_.num_primal_infeasibilities,
                                      info_.max_primal_infeasibility, info_.sum_primal_infeasibilities);
    if (info_.num_dual_infeasibilities > 0)
        text += hgFormatString("and dual(%d/%g/%g)", info_.num_dual_infeasibilities, info_.max_dual_infeasibility,
                               info_.sum_dual_infeasibilities);
    text += " infeasibilities\n";
    // The finished text is passed as an argument, not as the format, so a percent sign in the
    // solver name is not interpreted.
    hgUserLog(options_.log_options, HgLogType::kError, "%s", text.c_str());
    hgUserLog(options_.log_options, HgLogType::kError, "Setting model status to %s\n",
              hgModelStatusToString(model_status_).c_str());
    return HgStatus::kError;
}

HgStatus Tarvos::reportNoInvertibleRepresentation(std::string method) {
    hgUserLog(options_.log_options, HgLogType::kError, "No invertible representation for %s\n", method.c_str());
    return HgStatus::kError;
}

// Replaces each infinite cost by fixing its column at the bound the cost drives it to and zeroing
// the cost. Minimising with cost -inf on [0, 5] gives [5, 5] and cost 0, with the old cost and the
// bounds 0 and 5 saved in mods_. unfixColumnsWithInfiniteCost reverses this after the solve.
HgStatus Tarvos::fixColumnsWithInfiniteCost() {
    HgLp& lp = model_.lp_;
    if (!lp.has_infinite_cost_) return HgStatus::kOk;
    const bool is_mip = lp.isMip();
    const double inf_cost = options_.infinite_cost;
    const bool minimise = lp.sense_ == ObjSense::kMinimize;
    // The first pass only checks and the second only changes. An error on a late column therefore
    // leaves the earlier ones untouched, with nothing half fixed.
    for (int pass = 0; pass < 2; ++pass) {
        for (int j = 0; j < lp.num_col_; ++j) {
            const double cost = lp.col_cost_[j];
            if (cost > -inf_cost && cost < inf_cost) continue;
            double lower = lp.col_lower_[j];
            double upper = lp.col_upper_[j];
            // An integer column must be fixed at an integer: bounds [0.5, 3.7] become [1, 3], so
            // it goes to 1 or 3.
            if (is_mip && lp.integrality_[j] == HgVarType::kInteger) {
                lower = std::ceil(lower);
                upper = std::floor(upper);
            }
            // Minimising, a cost of -inf drives the column up; maximising reverses.
            const bool up = minimise ? cost <= -inf_cost : cost >= inf_cost;
            if (pass == 0) {
                // Only the bound the column is driven to has to be finite. An upward column on
                // [-inf, 5] is fine and is fixed at 5.
                if (up && upper >= kInf) {
                    hgUserLog(options_.log_options, HgLogType::kError,
                              minimise ? "Cannot minimize with a cost on variable %d of %g and upper bound of %g\n"
                                       : "Cannot maximize with a cost on variable %d of %g and upper bound of %g\n",
                              j, cost, upper);
                    return HgStatus::kError;
                }
                if (!up && lower <= -kInf) {
                    hgUserLog(options_.log_options, HgLogType::kError,
                              minimise ? "Cannot minimize with a cost on variable %d of %g and lower bound of %g\n"
                                       : "Cannot maximize with a cost on variable %d of %g and lower bound of %g\n",
                              j, cost, lower);
                    return HgStatus::kError;
                }
                continue;
            }
            if (lower > upper) {
                // Bounds that cross (or integer bounds with no integer between
                // them) leave no value to fix the column at: they stay crossed,
                // so that the bound check finds the model infeasible rather
                // than one bound moving onto the other.
                lp.col_lower_[j] = lower;
                lp.col_upper_[j] = upper;
            } else if (up) {
                lp.col_lower_[j] = upper;
            } else {
                lp.col_upper_[j] = lower;
            }
            // The four vectors run in parallel, one entry per fixed column, and must grow together
            // since the unfixing reads them by a common position.
            lp.mods_.inf_cost_index.push_back(j);
            lp.mods_.inf_cost_cost.push_back(cost);
            lp.mods_.inf_cost_lower.push_back(lower);
            lp.mods_.inf_cost_upper.push_back(upper);
            // An infinite cost left in place would make the objective infinite, or NaN at a value
            // of zero.
            lp.col_cost_[j] = 0;
        }
    }
    // The LP now has finite costs, so another call before the unfixing returns at once instead of
    // saving the fixed bounds as if they were the original ones.
    lp.has_infinite_cost_ = false;
    return HgStatus::kOk;
}

// Puts the saved costs and bounds back and corrects basis, objective and model status for them.
// return_status is changed only when an infeasible verdict is withdrawn.
void Tarvos::unfixColumnsWithInfiniteCost(HgStatus& return_status) {
    HgLp& lp = model_.lp_;
    HgLpMods& mods = lp.mods_;
    if (mods.inf_cost_index.empty()) return;
    for (std::size_t k = 0; k < mods.inf_cost_index.size(); ++k) {
        const int j = mods.inf_cost_index[k];
        const double x = solution_.value_valid ? solution_.col_value[j] : 0.0;
        // Must come before the bounds are restored, as it compares the fixed lower bound with the
        // saved one. A column of [0, 5] fixed at 5 has 5 against 0 and becomes nonbasic at upper;
        // fixed at 0, the two agree and it is at lower.
        if (basis_.valid)
            basis_.col_status[j] =
                lp.col_lower_[j] == mods.inf_cost_lower[k] ? HgBasisStatus::kLower : HgBasisStatus::kUpper;
        // The solve saw a cost of 0, so the true contribution is added here. The test for zero is
        // essential: zero times infinity is NaN and would spoil the objective.
        if (x != 0) info_.objective_function_value += x * mods.inf_cost_cost[k];
        lp.col_cost_[j] = mods.inf_cost_cost[k];
        lp.col_lower_[j] = mods.inf_cost_lower[k];
        lp.col_upper_[j] = mods.inf_cost_upper[k];
    }
    lp.has_infinite_cost_ = true;
    // Infeasibility was shown only for the fixed columns. With x in [0, 5] fixed at 5 and a row x
    // <= 3 the fixed LP is infeasible, although x = 2 satisfies the original one. The verdict is
    // therefore reduced to unknown.
    if (model_status_ == HgModelStatus::kInfeasible) {
        setStatusWithoutSolution(HgModelStatus::kUnknown);
        return_status = hgStatusFromHgModelStatus(HgModelStatus::kUnknown);
    }
}

// Repairs bounds that cross by less than the primal feasibility tolerance, changing the LP in
// place, and returns false if any cross by more. Those are left crossed for the caller to treat as
// infeasible.
bool Tarvos::rectifyInconsistentBounds() {
    HgLp& lp = model_.lp_;
    int num_small = 0, num_significant = 0;
    auto rectify = [&](const char* name, int index, double& lower, double& upper) {
        const double l = lower, u = upper;
        // A NaN bound fails this comparison and the next one, so it ends up among the significant
        // cases.
        if (l <= u) return;
        const double d = u - l;
        // The difference is negative here, and the test is strict: a crossing of exactly the
        // tolerance counts as significant.
        if (d > -options_.primal_feasibility_tolerance) {
            ++num_small;
            const bool report = num_small <= 10;
            // An integral bound is preferred, which keeps a value that an integer column can take.
            // At tolerance 1e-7, [3, 2.99999995] becomes [3, 3] and [2.00000005, 2] becomes [2,
            // 2]; with neither bound integral both move to the midpoint.
            if (l == std::floor(l + 0.5)) {
                upper = l;
                if (report)
                    hgUserLog(options_.log_options, HgLogType::kInfo,
                              "%s %d bounds [%g, %g] have infeasibility = %g so set upper bound to %g\n", name, index,
                              l, u, d, l);
            } else if (u == std::floor(u + 0.5)) {
                lower = u;
                if (report)
                    hgUserLog(options_.log_options, HgLogType::kInfo,
                              "%s %d bounds [%g, %g] have infeasibility = %g so set lower bound to %g\n", name, index,
                              l, u, d, u);
            } else {
                const double mid = (l + u) / 2;
                lower = mid;
                upper = mid;
                if (report)
                    hgUserLog(options_.log_options, HgLogType::kInfo,
                              "%s %d bounds [%g, %g] have infeasibility = %g so set both bounds to %g\n", name, index,
                              l, u, d, mid);
            }
        } else {
            ++num_significant;
            if (num_significant <= 10)
                hgUserLog(options_.log_options, HgLogType::kInfo,
                          "%s %d bounds [%g, %g] have excessive infeasibility = %g\n", name, index, l, u, d);
        }
    };
    // integrality_ may be empty, in which case it must not be indexed.
    const bool has_integrality = !lp.integrality_.empty();
    for (int j = 0; j < lp.num_col_; ++j) {
        // A semi-continuous or semi-integer variable may also be zero whatever its bounds, so
        // crossing bounds alone do not make the model infeasible.
        if (has_integrality && (lp.integrality_[j] == HgVarType::kSemiContinuous ||
                                lp.integrality_[j] == HgVarType::kSemiInteger))
            continue;
        rectify("Column", j, lp.col_lower_[j], lp.col_upper_[j]);
    }
    // Rows share the counters with the columns, so the limit of ten detailed messages of each kind
    // covers both together, while the totals below count them all.
    for (int i = 0; i < lp.num_row_; ++i) rectify("Row", i, lp.row_lower_[i], lp.row_upper_[i]);
    if (num_small)
        hgUserLog(options_.log_options, HgLogType::kInfo, "Model has %d small inconsistent bound(s): rectified\n",
                  num_small);
    if (num_significant)
        hgUserLog(options_.log_options, HgLogType::kInfo,
                  "Model has %d significant inconsistent bound(s): infeasible\n", num_significant);
    return num_significant == 0;
}
