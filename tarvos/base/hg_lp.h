#pragma once
// LP and model records.
//
//   minimise (sense_ = 1) or maximise (sense_ = -1)
//       offset_ + col_cost_' x   [+ 1/2 x'Qx for an HgModel with a Hessian]
//   subject to row_lower_ <= A x <= row_upper_, col_lower_ <= x <= col_upper_,
//   x_j integral, semi-continuous or semi-integer as integrality_ says.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarvos/base/hg_hessian.h"
#include "tarvos/base/hg_index_collection.h"
#include "tarvos/base/hg_scale.h"
#include "tarvos/base/hg_sparse_matrix.h"

enum class ObjSense : int { kMinimize = 1, kMaximize = -1 };
enum class HgVarType : std::uint8_t {
    kContinuous = 0,
    kInteger = 1,
    kSemiContinuous = 2,
    kSemiInteger = 3,
    kImplicitInteger = 4,
};

struct HgSolution;
struct HgBasis;

struct HgLpMods {
    std::vector<int> semi_plain_index;        // semi-variables made plain (lower bound 0)
    std::vector<int> semi_fixed_index;        // semi-variables with inconsistent bounds, fixed
    std::vector<double> semi_fixed_lower;     // their bounds to restore
    std::vector<double> semi_fixed_upper;
    std::vector<HgVarType> semi_fixed_type;   // their types to restore
    std::vector<int> semi_lower_index;        // semi-variables whose lower bound was set to 0
    std::vector<double> semi_lower_value;     // the bound to restore
    std::vector<int> semi_upper_index;        // semi-variables whose upper bound was changed
    std::vector<double> semi_upper_value;     // the bound to restore
    std::vector<int> inf_cost_index;          // columns with infinite cost fixed at a bound
    std::vector<double> inf_cost_cost;        // their cost and bounds to restore
    std::vector<double> inf_cost_lower;
    std::vector<double> inf_cost_upper;

    void clear();
    bool isClear() const;
};

using HgNameMap = std::unordered_map<std::string, int>;

class HgLp {
public:
    int num_col_ = 0;                                   // number of columns
    int num_row_ = 0;                                   // number of rows
    std::vector<double> col_cost_;                      // num_col_ costs
    std::vector<double> col_lower_;                     // num_col_ bounds
    std::vector<double> col_upper_;
    std::vector<double> row_lower_;                     // num_row_ bounds
    std::vector<double> row_upper_;
    HgSparseMatrix a_matrix_;                           // constraint matrix
    ObjSense sense_ = ObjSense::kMinimize;              // objective sense
    double offset_ = 0;                                 // constant term of the objective
    std::string model_name_;
    std::string objective_name_;
    int next_col_name_number_ = 0;                      // running counter of default column names
    int next_row_name_number_ = 0;                      // running counter of default row names
    std::vector<std::string> col_names_;                // empty when the model has none
    std::vector<std::string> row_names_;
    std::vector<HgVarType> integrality_;                // empty for a pure LP
    HgNameMap col_name_map_;                            // formed on demand; duplicates map to -1
    HgNameMap row_name_map_;
    int user_bound_scale_ = 0;                          // power-of-two exponent now applied to bounds
    int user_cost_scale_ = 0;                           // power-of-two exponent now applied to costs
    HgScale scale_;                                     // the solver's scaling factors
    bool is_scaled_ = false;                            // scale_ is applied to the data
    bool is_moved_ = false;                             // contents are with the simplex solver
    int cost_row_location_ = -1;                        // objective row position in its model file
    bool has_infinite_cost_ = false;                    // some |cost| >= infinite_cost
    HgLpMods mods_;                                     // modifications made for solving

    HgLp() { clear(); }
    HgLp(const HgLp&) = default;
    HgLp(HgLp&&) noexcept = default;
    HgLp& operator=(const HgLp&) = default;
    HgLp& operator=(HgLp&& other) noexcept;
    ~HgLp() = default;

    void clear();
    void resizeStorage();
    bool isMip() const;
    double objectiveValue(const std::vector<double>& col_value) const;
    void applyScale();
    void unapplyScale();
    void addDefaultColNames(int num_new_col);
    void addDefaultRowNames(int num_new_row);
    void deleteColsFromVectors(int& new_num_col, const HgIndexCollection& index_collection);
    void deleteRowsFromVectors(int& new_num_row, const HgIndexCollection& index_collection);
    void undoMods();
    void setNonbasicStatusFromBounds(const HgSolution& solution, HgBasis& basis) const;
};

// Clears the map and inserts every name with its index; repeated names map to -1.
void hgFormNameMap(const std::vector<std::string>& names, HgNameMap& map);

class HgModel {
public:
    HgLp lp_;
    HgHessian hessian_;

    void clear() {
        lp_.clear();
        hessian_.clear();
    }
    bool isQp() const { return hessian_.dim_ > 0; }
};
