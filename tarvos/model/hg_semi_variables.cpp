/*
 * Brings semi-variables into a form the solvers can work with and checks what that did to the
 * answer. Bound assessment sorts the semi-variables into cases, changes the LP in place and
 * records the changes in mods_; the lower bound relaxation records there as well. The later
 * functions read that record: one looks for values sitting at a tightened upper bound, another
 * builds the model beyond one such bound, a third tests a point against the lower bounds. The
 * reformulation works on a copy and replaces the semi-variables by binaries and rows, while the
 * bound repair is independent of semi-variables.
 */
#include "tarvos/model/hg_semi_variables.h"

#include <algorithm>
#include <cmath>

namespace {
bool isSemi(HgVarType t) { return t == HgVarType::kSemiContinuous || t == HgVarType::kSemiInteger; }
// Meant for the two semi types: anything other than semi-integer becomes continuous, so a plain
// integer passed here would lose its integrality.
HgVarType plainType(HgVarType t) { return t == HgVarType::kSemiInteger ? HgVarType::kInteger : HgVarType::kContinuous; }
}  // namespace

// Works in two passes: the loop only classifies columns and notes them in mods_, and the bounds
// and types change afterwards, when it is known whether any column is in error. With an error the
// LP keeps its bounds and types. The notes are appended and the lists are then processed whole, so
// they have to be empty on entry.
HgStatus assessSemiVariableBounds(HgLp& lp, const HgOptions& options, bool& made_semi_variable_mods) {
    made_semi_variable_mods = false;
    if (lp.integrality_.empty()) return HgStatus::kOk;
    const HgLogOptions& log = options.log_options;
    HgLpMods& mods = lp.mods_;
    int num_fixed = 0, num_zero_lower = 0, num_negative = 0, num_not_tightenable = 0, num_tightened = 0;
    int num_non_continuous = 0;
    for (int c = 0; c < lp.num_col_; ++c) {
        const HgVarType t = lp.integrality_[c];
        const double l = lp.col_lower_[c], u = lp.col_upper_[c];
        if (t == HgVarType::kInteger) {
            ++num_non_continuous;
        } else if (isSemi(t)) {
            // Crossing bounds leave no value but 0 for a semi-variable. Both bounds and the type
            // are saved, since all three are overwritten below. This test comes first, so [3, -1]
            // is fixed at zero and [-1, -3] is not counted as a negative lower bound.
            if (l > u) {
                mods.semi_fixed_index.push_back(c);
                mods.semi_fixed_lower.push_back(l);
                mods.semi_fixed_upper.push_back(u);
                mods.semi_fixed_type.push_back(t);
                ++num_fixed;
            } else if (l == 0) {
                // With lower bound 0 the point 0 already belongs to the interval, so the column is
                // the same as an ordinary continuous or integer one.
                mods.semi_plain_index.push_back(c);
                ++num_zero_lower;
                if (t == HgVarType::kSemiInteger) ++num_non_continuous;
            } else if (l < 0) {
                ++num_negative;
                ++num_non_continuous;
            } else if (u > kHgSemiVariableUpperBoundLimit) {
                // Tightening is allowed only while the lower bound stays well under the new upper
                // bound. With the limit 1e5 and ratio 10, bounds [5, 1e6] become [5, 1e5], while
                // [20000, 1e6] gives 200000 > 100000 and is an error.
                if (kHgSemiVariableLowerBoundRatio * l > kHgSemiVariableUpperBoundLimit) {
                    ++num_not_tightenable;
                } else {
                    mods.semi_upper_index.push_back(c);
                    mods.semi_upper_value.push_back(kHgSemiVariableUpperBoundLimit);
                    ++num_tightened;
                }
                ++num_non_continuous;
            } else {
                ++num_non_continuous;
            }
        }
    }
    HgStatus status = HgStatus::kOk;
    if (num_fixed) {
        hgUserLog(log, HgLogType::kWarning,
                  "%d semi-continuous/integer variable(s) have inconsistent bounds so are fixed at zero\n", num_fixed);
        status = HgStatus::kWarning;
    }
    if (num_zero_lower) {
        hgUserLog(log, HgLogType::kWarning,
                  "%d semi-continuous/integer variable(s) have zero lower bound so are continuous/integer\n",
                  num_zero_lower);
        status = HgStatus::kWarning;
    }
    if (!num_non_continuous) {
        hgUserLog(log, HgLogType::kWarning, "No semi-integer/integer variables in model with non-empty integrality\n");
        status = HgStatus::kWarning;
    }
    const bool error = num_negative > 0 || num_not_tightenable > 0;
    if (num_tightened) {
        hgUserLog(log, HgLogType::kWarning,
                  "%d semi-continuous/integer variable(s) have upper bounds exceeding %g that can be tightened to %g > "
                  "%g*lower)\n",
                  num_tightened, kHgSemiVariableUpperBoundLimit, kHgSemiVariableUpperBoundLimit,
                  kHgSemiVariableLowerBoundRatio);
        status = HgStatus::kWarning;
        if (error) {
            mods.semi_upper_index.clear();
            mods.semi_upper_value.clear();
        } else {
            // The swap puts the limit into the LP and leaves the original upper bound in
            // semi_upper_value, so from here on that list holds what is needed to undo the change.
            for (std::size_t k = 0; k < mods.semi_upper_index.size(); ++k)
                std::swap(lp.col_upper_[mods.semi_upper_index[k]], mods.semi_upper_value[k]);
        }
    }
    if (num_fixed) {
        if (error) {
            mods.semi_fixed_index.clear();
            mods.semi_fixed_lower.clear();
            mods.semi_fixed_upper.clear();
            mods.semi_fixed_type.clear();
        } else {
            for (int c : mods.semi_fixed_index) {
                lp.col_lower_[c] = 0;
                lp.col_upper_[c] = 0;
                lp.integrality_[c] = HgVarType::kContinuous;
            }
        }
    }
    if (num_zero_lower) {
        if (error) {
            mods.semi_plain_index.clear();
        } else {
            // The type is read from the LP itself, so semi-integer columns stay integer and the
            // others become continuous.
            for (int c : mods.semi_plain_index) lp.integrality_[c] = plainType(lp.integrality_[c]);
        }
    }
    if (num_negative) {
        hgUserLog(log, HgLogType::kError, "%d semi-continuous/integer variable(s) have negative lower bounds\n",
                  num_negative);
        status = HgStatus::kError;
    }
    if (num_not_tightenable) {
        hgUserLog(log, HgLogType::kError,
                  "%d semi-continuous/integer variables have upper bounds exceeding %g that cannot be modified due to "
                  "large lower bounds\n",
                  num_not_tightenable, kHgSemiVariableUpperBoundLimit);
        status = HgStatus::kError;
    }
    made_semi_variable_mods = num_zero_lower > 0 || (!error && (num_fixed > 0 || num_tightened > 0));
    return status;
}

void relaxSemiVariableLowerBounds(HgLp& lp, bool& made_semi_variable_mods) {
    made_semi_variable_mods = false;
    if (lp.integrality_.empty()) return;
    for (int c = 0; c < lp.num_col_; ++c)
        if (isSemi(lp.integrality_[c])) {
            // The lower bound is saved before it is overwritten. Semi-variables are recorded even
            // when their lower bound is 0 already, so a restore can go through the list without
            // cases.
            lp.mods_.semi_lower_index.push_back(c);
            lp.mods_.semi_lower_value.push_back(lp.col_lower_[c]);
            lp.col_lower_[c] = 0;
        }
    made_semi_variable_mods = !lp.mods_.semi_lower_index.empty();
}

// Expects col_upper_ to hold the tightened bounds still. True means that some value reached a
// bound that the original model does not have, so the result may be cut off by it.
bool countActiveModifiedUpperBounds(const HgOptions& options, const HgLp& lp, std::vector<double> col_value) {
    const double t = options.primal_feasibility_tolerance;
    int num_active = 0;
    double min_margin = kHgInf;
    for (int c : lp.mods_.semi_upper_index) {
        const double x = col_value[c], u = lp.col_upper_[c];
        // A value within the tolerance of the bound, or above it, counts as active. With bound 1e5
        // and tolerance 1e-7, 99999.99999999 is active, and 60000 leaves a margin of 40000.
        if (x > u - t) {
            ++num_active;
            min_margin = 0;
        } else {
            min_margin = std::min(min_margin, u - x);
        }
    }
    if (num_active) {
        hgUserLog(options.log_options, HgLogType::kError, "%d semi-variables are active at modified upper bounds\n",
                  num_active);
        return true;
    }
    if (!lp.mods_.semi_upper_index.empty())
        hgUserLog(options.log_options, HgLogType::kWarning,
                  "No semi-variables are active at modified upper bounds: a large minimum margin (%g) suggests "
                  "optimality, but there is no guarantee\n",
                  min_margin);
    return false;
}

HgStatus cleanBounds(const HgOptions& options, HgLp& lp) {
    const double t = options.primal_feasibility_tolerance;
    int num_resolved = 0;
    double max_residual = 0;
    // Shared by columns and rows. It stops at the first crossing wider than the tolerance, and the
    // pairs before that one have already been repaired by then.
    auto clean = [&](std::vector<double>& lower, std::vector<double>& upper, int n, const char* what) {
        for (int i = 0; i < n; ++i) {
            const double r = lower[i] - upper[i];
            // Infinite bounds in the usual order give a residual of minus infinity and pass both
            // tests untouched.
            if (r > t) {
                hgUserLog(options.log_options, HgLogType::kError,
                          "%s %d has inconsistent bounds [%g, %g] (residual = %g) after presolve\n", what, i, lower[i],
                          upper[i], r);
                return false;
            }
            if (r > 0) {
                // Both bounds take the midpoint, which moves each by half the residual:
                // [1.00000002, 1] becomes 1.00000001 twice.
                lower[i] = upper[i] = (lower[i] + upper[i]) / 2;
                ++num_resolved;
                max_residual = std::max(max_residual, r);
            }
        }
        return true;
    };
    if (!clean(lp.col_lower_, lp.col_upper_, lp.num_col_, "Column")) return HgStatus::kError;
    if (!clean(lp.row_lower_, lp.row_upper_, lp.num_row_, "Row")) return HgStatus::kError;
    if (!num_resolved) return HgStatus::kOk;
    hgUserLog(options.log_options, HgLogType::kWarning,
              "Resolved %d inconsistent bounds (maximum residual = %9.4g) after presolve\n", num_resolved, max_residual);
    return HgStatus::kWarning;
}

// Returns a changed copy, but solution is updated in place to fit it. Each semi-variable adds one
// binary column and two rows, so n columns and m rows become n + b and m + 2b. The bound u becomes
// a coefficient and is multiplied by the indicator, so it has to be finite: 0 times infinity would
// be NaN.
HgLp reformulateSemiVariables(const HgLp& lp, HgSolution& solution, double tolerance) {
    HgLp out = lp;
    const int n = lp.num_col_, m = lp.num_row_;
    int b = 0;
    if (!lp.integrality_.empty())
        for (int c = 0; c < n; ++c) b += isSemi(lp.integrality_[c]);
    HgSparseMatrix& a = out.a_matrix_;
    // Two free entries at the end of every semi-variable column.
    const int num_nz = a.start_[n];
    a.index_.resize(num_nz + 2 * b);
    a.value_.resize(num_nz + 2 * b);
    // The loop below overwrites start_ while it still needs the original column limits.
    std::vector<int> old_start = a.start_;
    int shift = 2 * b;
    if (b == 0) {
        out.mods_.clear();
        return out;
    }
    // Columns move from last to first so that no entry is overwritten before it is copied; shift
    // is twice the number of semi-variables before column c. Example: column 0 is semi with 3
    // entries and column 1 plain with 2. Column 1 moves from 3..4 to 5..6, column 0 stays, and the
    // starts become 0, 5, 7 with slots 3 and 4 free.
    for (int c = n - 1; c >= 0; --c) {
        const bool semi = isSemi(lp.integrality_[c]);
        if (semi) shift -= 2;
        for (int el = old_start[c + 1] - 1; el >= old_start[c]; --el) {
            a.index_[el + shift] = a.index_[el];
            a.value_[el + shift] = a.value_[el];
        }
        a.start_[c + 1] = old_start[c + 1] + shift + (semi ? 2 : 0);
    }
    a.start_[0] = 0;
    const bool have_solution = solution.value_valid;
    if (have_solution) solution.row_value.resize(m + 2 * b, 0.0);
    const bool col_names = !lp.col_names_.empty(), row_names = !lp.row_names_.empty();
    int s = 0;
    for (int c = 0; c < n; ++c) {
        if (!isSemi(lp.integrality_[c])) continue;
        const double l = lp.col_lower_[c], u = lp.col_upper_[c];
        // Rows come in pairs behind the original ones: with m = 10 the second semi-variable (s =
        // 1) gets rows 12 and 13.
        const int lb_row = m + 2 * s, ub_row = m + 2 * s + 1;
        a.index_[a.start_[c + 1] - 2] = lb_row;
        a.value_[a.start_[c + 1] - 2] = 1;
        a.index_[a.start_[c + 1] - 1] = ub_row;
        a.value_[a.start_[c + 1] - 1] = 1;
        out.col_cost_.push_back(0);
        out.col_lower_.push_back(0);
        out.col_upper_.push_back(1);
        if (col_names) out.col_names_.push_back("semi_binary_" + std::to_string(s));
        out.row_lower_.push_back(0);
        out.row_upper_.push_back(kHgInf);
        if (row_names) out.row_names_.push_back("semi_lb_" + std::to_string(s));
        a.index_.push_back(lb_row);
        a.value_.push_back(-l);
        if (have_solution) {
            const double x = solution.col_value[c];
            double indicator, new_x;
            if (x <= tolerance) {
                new_x = 0;
                indicator = 0;
            } else {
                // A value between the tolerance and the lower bound is lifted to the lower bound,
                // so the starting point satisfies the new lower row.
                new_x = std::max(x, l);
                indicator = 1;
            }
            solution.col_value.push_back(indicator);
            const double d = new_x - x;
            solution.col_value[c] = new_x;
            // Activities of the original rows follow the change of x. The column already contains
            // the two new rows, so they are touched as well; the two assignments after this set
            // them to their real values.
            if (d != 0)
                for (int el = a.start_[c]; el < a.start_[c + 1]; ++el) solution.row_value[a.index_[el]] += d * a.value_[el];
            solution.row_value[lb_row] = new_x - indicator * l;
            solution.row_value[ub_row] = new_x - indicator * u;
        }
        out.row_lower_.push_back(-kHgInf);
        out.row_upper_.push_back(0);
        if (row_names) out.row_names_.push_back("semi_ub_" + std::to_string(s));
        a.index_.push_back(ub_row);
        a.value_.push_back(-u);
        // The binary's two entries are the last ones in the matrix, so the current size is the end
        // of its column.
        a.start_.push_back(static_cast<int>(a.index_.size()));
        out.integrality_.push_back(HgVarType::kInteger);
        out.integrality_[c] = plainType(lp.integrality_[c]);
        // The lower bound now lives in the new row; the column itself has to reach 0 when the
        // indicator is 0.
        out.col_lower_[c] = 0;
        ++s;
    }
    out.num_col_ = n + b;
    out.num_row_ = m + 2 * b;
    a.num_col_ = out.num_col_;
    a.num_row_ = out.num_row_;
    out.mods_.clear();
    return out;
}

HgLp semiVariablesBeyondTightenedBound(const HgLp& lp, int k) {
    HgLp out = lp;
    const HgLpMods& mods = lp.mods_;
    for (std::size_t i = 0; i < mods.semi_upper_index.size(); ++i) {
        const int c = mods.semi_upper_index[i];
        // Needs an LP whose bounds are tightened at the moment: col_upper_ is the tightened bound
        // and semi_upper_value the original one. For [5, 1e6] tightened to 1e5, column k gets
        // [1e5, 1e6] and another such column [0, 1e6].
        out.col_lower_[c] = static_cast<int>(i) == k ? lp.col_upper_[c] : 0.0;
        out.col_upper_[c] = mods.semi_upper_value[i];
        out.integrality_[c] = plainType(lp.integrality_[c]);
    }
    // The copy has its original upper bounds back, so undoing the recorded changes on it would be
    // wrong.
    out.mods_.clear();
    return out;
}

bool tightenedSemiVariablesHold(const HgLp& lp, const std::vector<double>& x, double tolerance) {
    // With lower bound 5, the values 0 and 5 pass and 3 fails, because it lies in the gap between
    // zero and the interval.
    for (int c : lp.mods_.semi_upper_index)
        if (x[c] > tolerance && x[c] < lp.col_lower_[c] - tolerance) return false;
    return true;
}
