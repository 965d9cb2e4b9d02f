/*
 * Groups the records that describe a solve's outcome and declares the functions that measure and
 * compare them. Records start out empty, with validity flags false and unmeasured errors set to -1
 * or infinity, so a reader has to test the flag or the sentinel before using the numbers. In the
 * measuring functions the model or LP, solution and basis go in as const references, and the
 * figures come out through HgInfo and, in the longer overloads, HgKktErrors. The compare functions
 * then take a given figure beside a fresh one.
 */
#pragma once
// Solution, basis, ranging and IIS records, the KKT measurement and the
// debug checks of a reported solution against freshly measured values.
//
// For each variable (columns, then the rows' activities) with bounds [l, u],
// value x and dual y (times the objective sense):
//   primal infeasibility  max(l - x, x - u, 0) beyond the primal tolerance,
//   dual infeasibility    |y| off bound; max(0, -y) at the lower and
//                         max(0, y) at the upper bound,
//   complementarity       |y| * distance to the nearer bound,
//   residuals             |A x - row_value| and |g - A'row_dual - col_dual|.
#include <cstdint>
#include <string>
#include <vector>

#include "tarvos/base/hg_info.h"
#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_options.h"
#include "tarvos/base/hg_status.h"

enum class HgBasisStatus : std::uint8_t { kLower = 0, kBasic = 1, kUpper = 2, kZero = 3, kNonbasic = 4 };

// Primal and dual validity are separate flags, so values can be held as valid while the duals are
// not. The lengths of the vectors do not tell whether their contents are valid.
struct HgSolution {
    bool value_valid = false;
    bool dual_valid = false;
    std::vector<double> col_value;
    std::vector<double> col_dual;
    std::vector<double> row_value;
    std::vector<double> row_dual;

    // Both flags fall together with the data, so no flag can outlive its vectors. Clearing a
    // std::vector keeps its capacity, which lets a later solve of similar size refill it without
    // allocating.
    void clear() {
        value_valid = false;
        dual_valid = false;
        col_value.clear();
        col_dual.clear();
        row_value.clear();
        row_dual.clear();
    }
};

bool solutionSizesMatchLp(const HgSolution& solution, const HgLp& lp);

struct HgBasis {
    bool valid = false;
    bool alien = true;          // supplied from outside and not yet made consistent
    bool usable = false;        // installed and not since invalidated or resized
    bool was_alien = true;      // the installed basis had been alien
    // -1 marks an id or update count that has not been set; invalidate() returns both to it.
    int debug_id = -1;
    int debug_update_count = -1;
    std::string debug_origin_name = "None";
    std::vector<HgBasisStatus> col_status;
    std::vector<HgBasisStatus> row_status;

    // Declaring any constructor removes the implicit default one, and declaring move operations
    // deletes the implicit copies, so each is spelled out here.
    HgBasis() = default;
    HgBasis(const HgBasis&) = default;
    HgBasis& operator=(const HgBasis&) = default;
    HgBasis(HgBasis&&) noexcept = default;
    // Flags and ids are copied while the name and the statuses are moved. The source keeps its
    // flags although its statuses are gone, so call clear() on it or assign to it before reading
    // it again. The self test is needed because the clearing at the end would otherwise empty the
    // basis itself.
    HgBasis& operator=(HgBasis&& other) noexcept {
        if (this == &other) return *this;
        valid = other.valid;
        alien = other.alien;
        usable = other.usable;
        was_alien = other.was_alien;
        debug_id = other.debug_id;
        debug_update_count = other.debug_update_count;
        debug_origin_name = std::move(other.debug_origin_name);
        col_status = std::move(other.col_status);
        row_status = std::move(other.row_status);
        // A moved-from string or vector is only guaranteed to be valid, not empty; these calls
        // make it empty.
        other.debug_origin_name.clear();
        other.col_status.clear();
        other.row_status.clear();
        return *this;
    }
    // Resets the flags and the debug origin but leaves both status vectors in place, so their
    // sizes and entries survive; clear() drops them as well.
    void invalidate() {
        valid = false;
        alien = true;
        usable = false;
        was_alien = true;
        debug_id = -1;
        debug_update_count = -1;
        debug_origin_name = "None";
    }
    void clear() {
        invalidate();
        col_status.clear();
        row_status.clear();
    }
};

struct HgRangingRecord {
    std::vector<double> value_;
    std::vector<double> objective_;
    std::vector<int> in_var_;
    std::vector<int> ou_var_;
    void clear() {
        value_.clear();
        objective_.clear();
        in_var_.clear();
        ou_var_.clear();
    }
};

// One flag covers all six records. A record added here has to be added to clear() too, or its old
// entries would remain after a reset.
struct HgRanging {
    bool valid = false;
    HgRangingRecord col_cost_up;
    HgRangingRecord col_cost_dn;
    HgRangingRecord col_bound_up;
    HgRangingRecord col_bound_dn;
    HgRangingRecord row_bound_up;
    HgRangingRecord row_bound_dn;
    void clear() {
        valid = false;
        col_cost_up.clear();
        col_cost_dn.clear();
        col_bound_up.clear();
        col_bound_dn.clear();
        row_bound_up.clear();
        row_bound_dn.clear();
    }
};

struct HgIisInfo {
    double simplex_time = 0;
    int simplex_iterations = 0;
};

// There is no clear() here; assigning a default-constructed HgIis resets the flag, the strategy
// and all the vectors.
struct HgIis {
    bool valid = false;
    int strategy = 0;
    std::vector<int> col_index;
    std::vector<int> row_index;
    std::vector<int> col_bound;
    std::vector<int> row_bound;
    std::vector<HgIisInfo> info;
};

// Indices are variable indices: columns 0 .. num_col_-1, then rows.
// Counts -1 and measures +inf when not measured.
struct HgKktErrors {
    // Zero would read as a measurement that found no error, so the unmeasured state needs a value
    // that no count can take.
    int basic_dual_count = -1;
    int large_basic_dual_count = -1;
    double basic_dual_max = kHgInf;
    double basic_dual_sum = kHgInf;
    int off_bound_count = -1;
    double off_bound_max = kHgInf;
    double off_bound_sum = kHgInf;
    int primal_residual_count = -1;
    double primal_residual_sum = kHgInf;
    int dual_residual_count = -1;
    double dual_residual_sum = kHgInf;
    double primal_residual_max = kHgInf;
    int primal_residual_max_at = -1;
    double primal_residual_rel_max = kHgInf;
    int primal_residual_rel_max_at = -1;
    double primal_infeas_max = kHgInf;
    // With 10 columns, for instance, index 13 stands for row 3, and -1 means that no position is
    // recorded.
    int primal_infeas_max_at = -1;
    double primal_infeas_rel_max = kHgInf;
    int primal_infeas_rel_max_at = -1;
    double dual_residual_max = kHgInf;
    int dual_residual_max_at = -1;
    double dual_residual_rel_max = kHgInf;
    int dual_residual_rel_max_at = -1;
    double dual_infeas_max = kHgInf;
    int dual_infeas_max_at = -1;
    double dual_infeas_rel_max = kHgInf;
    int dual_infeas_rel_max_at = -1;
};

void getKktFailures(const HgOptions& options, const HgModel& model, const HgSolution& solution, const HgBasis& basis,
                    HgInfo& info);
void getKktFailures(const HgOptions& options, const HgModel& model, const HgSolution& solution, const HgBasis& basis,
                    HgInfo& info, HgKktErrors& errors, bool get_residuals = false);
void getKktFailures(const HgOptions& options, const HgLp& lp, const HgSolution& solution, const HgBasis& basis,
                    HgInfo& info);
// The gradient is an argument, so the same measurement serves a linear objective, where it is the
// cost vector, and a quadratic one, where it changes with the point. It must therefore be taken at
// the col_value held in this solution.
void getKktFailures(const HgOptions& options, const HgLp& lp, const std::vector<double>& gradient,
                    const HgSolution& solution, const HgBasis& basis, HgInfo& info, HgKktErrors& errors,
                    bool get_residuals = false);

// Gradient Q x + c of the model at col_value.
std::vector<double> modelGradient(const HgModel& model, const std::vector<double>& col_value);

int debugHgLpSolution(const std::string& message, const HgOptions& options, const HgLp& lp,
                      const HgHessian& hessian, const HgSolution& solution, const HgBasis& basis,
                      HgModelStatus model_status, const HgInfo& info, bool check_model_status_and_info);
int debugHgSolution(const std::string& message, const HgOptions& options, const HgModel& model,
                    const HgSolution& solution, const HgBasis& basis);
int debugHgSolution(const std::string& message, const HgOptions& options, const HgModel& model,
                    const HgSolution& solution, const HgBasis& basis, HgModelStatus model_status,
                    const HgInfo& info);
int debugCheckBasis(const HgOptions& options, const HgLp& lp, const HgBasis& basis);

void reportSolutionSummary(const HgOptions& options, const std::string& message, HgModelStatus model_status,
                           const HgInfo& info);
int reportPrimalDualErrors(const HgOptions& options, const HgKktErrors& errors);
// The given value precedes the fresh one in each compare function. Both have the same type, so
// swapped arguments still compile.
int compareInfoDouble(const std::string& name, const HgOptions& options, double given, double fresh);
int compareInfoInteger(const std::string& name, const HgOptions& options, int given, int fresh);
int compareInfeasibilityInfo(const HgOptions& options, const HgInfo& given, const HgInfo& fresh);
