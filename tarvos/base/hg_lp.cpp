/*
 * Maintains the arrays of a linear program while it is reset, resized, scaled, named, cut down or
 * put back after temporary changes. num_col_ and num_row_ give the lengths the loops rely on, so
 * they must agree with the vectors before most calls. Names and integrality are optional, and an
 * empty vector means there are none. is_scaled_ records which form the numbers are in, and mods_
 * holds what undoMods needs to restore bounds and types.
 */
#include "tarvos/base/hg_lp.h"

#include <cstdint>
#include <cstring>
#include <vector>

void HgLpMods::clear() {
    semi_plain_index.clear();
    semi_fixed_index.clear();
    semi_fixed_lower.clear();
    semi_fixed_upper.clear();
    semi_fixed_type.clear();
    semi_lower_index.clear();
    semi_lower_value.clear();
    semi_upper_index.clear();
    semi_upper_value.clear();
    inf_cost_index.clear();
    inf_cost_cost.clear();
    inf_cost_lower.clear();
    inf_cost_upper.clear();
}

// Value lists are tested as well as index lists, so a leftover in any of them shows. A new list
// has to be added here and in clear().
bool HgLpMods::isClear() const {
    return semi_plain_index.empty() && semi_fixed_index.empty() && semi_fixed_lower.empty() &&
           semi_fixed_upper.empty() && semi_fixed_type.empty() && semi_lower_index.empty() &&
           semi_lower_value.empty() && semi_upper_index.empty() && semi_upper_value.empty() &&
           inf_cost_index.empty() && inf_cost_cost.empty() && inf_cost_lower.empty() && inf_cost_upper.empty();
}

HgLp& HgLp::operator=(HgLp&& o) noexcept {
    // Moving a vector onto itself may lose its contents, hence the early return.
    if (this == &o) return *this;
    // Plain numbers are copied, so the source keeps its old counts beside vectors that have been
    // moved from; call clear() on it before using it again. A new field must be added to this list
    // by hand, or it keeps the target's old value.
    num_col_ = o.num_col_;
    num_row_ = o.num_row_;
    col_cost_ = std::move(o.col_cost_);
    col_lower_ = std::move(o.col_lower_);
    col_upper_ = std::move(o.col_upper_);
    row_lower_ = std::move(o.row_lower_);
    row_upper_ = std::move(o.row_upper_);
    a_matrix_ = std::move(o.a_matrix_);
    sense_ = o.sense_;
    offset_ = o.offset_;
    model_name_ = std::move(o.model_name_);
    objective_name_ = std::move(o.objective_name_);
    next_col_name_number_ = o.next_col_name_number_;
    next_row_name_number_ = o.next_row_name_number_;
    col_names_ = std::move(o.col_names_);
    row_names_ = std::move(o.row_names_);
    integrality_ = std::move(o.integrality_);
    col_name_map_ = std::move(o.col_name_map_);
    row_name_map_ = std::move(o.row_name_map_);
    user_bound_scale_ = o.user_bound_scale_;
    user_cost_scale_ = o.user_cost_scale_;
    scale_ = std::move(o.scale_);
    is_scaled_ = o.is_scaled_;
    is_moved_ = o.is_moved_;
    cost_row_location_ = o.cost_row_location_;
    has_infinite_cost_ = o.has_infinite_cost_;
    mods_ = std::move(o.mods_);
    return *this;
}

void HgLp::clear() {
    num_col_ = 0;
    num_row_ = 0;
    col_cost_.clear();
    col_lower_.clear();
    col_upper_.clear();
    row_lower_.clear();
    row_upper_.clear();
    a_matrix_.clear();
    sense_ = ObjSense::kMinimize;
    offset_ = 0;
    model_name_.clear();
    objective_name_.clear();
    next_col_name_number_ = 0;
    next_row_name_number_ = 0;
    col_names_.clear();
    row_names_.clear();
    integrality_.clear();
    col_name_map_.clear();
    row_name_map_.clear();
    user_bound_scale_ = 0;
    user_cost_scale_ = 0;
    scale_.clear();
    is_scaled_ = false;
    is_moved_ = false;
    // Rows count from 0, so -1 stands for no row.
    cost_row_location_ = -1;
    has_infinite_cost_ = false;
    mods_.clear();
}

// Set num_col_ and num_row_ first, as the lengths follow them. Entries added to costs and bounds
// start at 0, those cut off are lost, and existing ones keep their values.
void HgLp::resizeStorage() {
    col_cost_.resize(num_col_);
    col_lower_.resize(num_col_);
    col_upper_.resize(num_col_);
    row_lower_.resize(num_row_);
    row_upper_.resize(num_row_);
    a_matrix_.resizeStorage();
    // Optional vectors grow only if already in use; resizing an empty one would turn "no names"
    // into a list of blank names.
    if (!col_names_.empty()) col_names_.resize(num_col_);
    if (!row_names_.empty()) row_names_.resize(num_row_);
    if (!integrality_.empty()) integrality_.resize(num_col_, HgVarType::kContinuous);
}

// Any type other than continuous counts, semi-continuous included; an empty integrality_ gives
// false.
bool HgLp::isMip() const {
    for (HgVarType t : integrality_)
        if (t != HgVarType::kContinuous) return true;
    return false;
}

// col_value needs at least num_col_ entries. With offset 10, costs 2 and -1 and values 3 and 4 the
// result is 10 + 6 - 4 = 12. sense_ plays no part, so the sign is the same for minimizing and
// maximizing.
double HgLp::objectiveValue(const std::vector<double>& col_value) const {
    double objective = offset_;
    for (int i = 0; i < num_col_; ++i) objective += col_cost_[i] * col_value[i];
    return objective;
}

namespace {
// 2^-e for a factor 2^e with |e| <= 500, formed from its bits: dividing by
// such a factor and multiplying by its reciprocal give the same double. 0 for
// any other factor, which is divided by.
inline double reciprocalOfPowerOfTwo(double factor) {
    std::uint64_t bits;
    std::memcpy(&bits, &factor, sizeof bits);
    const std::uint64_t exponent = bits >> 52;  // the sign bit is zero for positive factors
    // A power of two has no fraction bits, so 6 is turned away here. A negative factor has its
    // sign bit in the shifted value, which puts it above the upper limit, and it gets 0 too.
    if ((bits & 0xfffffffffffffull) != 0 || exponent < 1023 - 500 || exponent > 1023 + 500) return 0;
    // Mirrors the biased exponent around 1023: for 8 it is 1026, and 2046 - 1026 = 1020 stands for
    // 2 to the power -3, or 0.125. The range check keeps the result within the same limits, so it
    // is never 0 and 0 can serve as the "divide instead" answer.
    const std::uint64_t reciprocal_bits = (2046 - exponent) << 52;
    double reciprocal;
    std::memcpy(&reciprocal, &reciprocal_bits, sizeof reciprocal);
    return reciprocal;
}
}  // namespace

// Column bounds are divided by the factor and costs multiplied by it, so cost times value is
// unchanged: cost 3 and bound 8 with factor 4 become 12 and 2, and both products are 24. Row
// bounds take the row factor, and the matrix must be scaled with the same set. The flag makes a
// second call do nothing.
void HgLp::applyScale() {
    if (is_scaled_ || !scale_.has_scaling) return;
    for (int c = 0; c < num_col_; ++c) {
        const double factor = scale_.col[c];
        const double reciprocal = reciprocalOfPowerOfTwo(factor);
        if (reciprocal != 0) {
            col_lower_[c] *= reciprocal;
            col_upper_[c] *= reciprocal;
        } else {
            col_lower_[c] /= factor;
            col_upper_[c] /= factor;
        }
        col_cost_[c] *= factor;
    }
    for (int r = 0; r < num_row_; ++r) {
        row_lower_[r] *= scale_.row[r];
        row_upper_[r] *= scale_.row[r];
    }
    a_matrix_.applyScale(scale_);
    is_scaled_ = true;
}

// Takes back applyScale step by step, so scale_ must still hold the factors that were applied.
// They stay in place afterwards, and the model can be scaled again without computing new ones.
void HgLp::unapplyScale() {
    if (!is_scaled_) return;
    for (int c = 0; c < num_col_; ++c) {
        const double factor = scale_.col[c];
        col_lower_[c] *= factor;
        col_upper_[c] *= factor;
        const double reciprocal = reciprocalOfPowerOfTwo(factor);
        if (reciprocal != 0)
            col_cost_[c] *= reciprocal;
        else
            col_cost_[c] /= factor;
    }
    for (int r = 0; r < num_row_; ++r) {
        const double factor = scale_.row[r];
        // applyScale multiplied the row bounds, so here they are the ones divided, while column
        // bounds are multiplied.
        const double reciprocal = reciprocalOfPowerOfTwo(factor);
        if (reciprocal != 0) {
            row_lower_[r] *= reciprocal;
            row_upper_[r] *= reciprocal;
        } else {
            row_lower_[r] /= factor;
            row_upper_[r] /= factor;
        }
    }
    a_matrix_.unapplyScale(scale_);
    is_scaled_ = false;
}

void hgFormNameMap(const std::vector<std::string>& names, HgNameMap& map) {
    map.clear();
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        auto [it, added] = map.emplace(names[i], i);
        // A repeated name maps to -1 because it no longer identifies one index: x, y, x gives x =
        // -1 and y = 1.
        if (!added) it->second = -1;
    }
}

namespace {

void addDefaultNames(int num, int num_new, std::vector<std::string>& names, HgNameMap& map, int& counter,
                     const char* prefix) {
    // num is the count before the new entries, so call this before raising num_col_ or num_row_. A
    // model without a full set of names gets no default ones.
    if (num == 0 || static_cast<int>(names.size()) < num) return;
    if (map.empty()) hgFormNameMap(names, map);
    // Decided once before the loop, since push_back changes the size. The vector either ends at
    // num and is extended, or already has slots for the new entries that are filled in place. With
    // num 3, counter 7 and two new columns, indices 3 and 4 become col_k_7 and col_k_8.
    const bool append = static_cast<int>(names.size()) == num;
    for (int i = num; i < num + num_new; ++i) {
        std::string name = prefix + std::to_string(counter);
        ++counter;
        // A name marked -1 counts as taken too. Giving up leaves the map empty, which makes the
        // next call that gets this far rebuild it from the names.
        if (map.count(name)) {
            map.clear();
            return;
        }
        if (append) {
            names.push_back(name);
        } else {
            // A new slot must exist and be blank, so a name that was already given is not
            // overwritten.
            if (i >= static_cast<int>(names.size()) || !names[i].empty()) {
                map.clear();
                return;
            }
            names[i] = name;
        }
        map.emplace(name, i);
    }
}

template <typename T>
void compactVector(std::vector<T>& v, int to, int from) {
    if (to != from) v[to] = v[from];
}

}  // namespace

void HgLp::addDefaultColNames(int num_new_col) {
    addDefaultNames(num_col_, num_new_col, col_names_, col_name_map_, next_col_name_number_, "col_k_");
}

void HgLp::addDefaultRowNames(int num_new_row) {
    addDefaultNames(num_row_, num_new_row, row_names_, row_name_map_, next_row_name_number_, "row_k_");
}

// Closes the gaps in place and reports the remaining count through new_num_col. num_col_, the
// matrix, the scale factors, the name map and the indices in mods_ are left alone, so the caller
// has to bring them into line.
void HgLp::deleteColsFromVectors(int& new_num_col, const HgIndexCollection& index_collection) {
    new_num_col = num_col_;
    if (walkSelectsNothing(index_collection)) return;
    int out_from, out_to, in_from, in_to = -1, set_entry = 0;
    const bool names = !col_names_.empty();
    const bool types = !integrality_.empty();
    const int limit = outInIndexLimit(index_collection);
    for (int k = 0; k < limit; ++k) {
        // Each step yields a range to drop, out_from to out_to, and the range to keep after it,
        // in_from to in_to. Dropping 1, 2 and 4 of six columns: the first step keeps 3, which
        // moves to 1, and the second keeps 5, which moves to 2, leaving 3 columns.
        updateOutInIndex(index_collection, out_from, out_to, in_from, in_to, set_entry);
        // Columns before the first dropped one already stand in the right place, so writing starts
        // at that gap.
        if (k == 0) new_num_col = out_from;
        // When the dropped range reaches the last column nothing is left to keep, and the in range
        // must not be used.
        if (out_to >= num_col_ - 1) break;
        for (int c = in_from; c <= in_to; ++c) {
            col_cost_[new_num_col] = col_cost_[c];
            col_lower_[new_num_col] = col_lower_[c];
            col_upper_[new_num_col] = col_upper_[c];
            if (names) compactVector(col_names_, new_num_col, c);
            if (types) integrality_[new_num_col] = integrality_[c];
            ++new_num_col;
        }
        if (in_to >= num_col_ - 1) break;
    }
    col_cost_.resize(new_num_col);
    col_lower_.resize(new_num_col);
    col_upper_.resize(new_num_col);
    if (types) integrality_.resize(new_num_col);
    if (names) col_names_.resize(new_num_col);
}

void HgLp::deleteRowsFromVectors(int& new_num_row, const HgIndexCollection& index_collection) {
    new_num_row = num_row_;
    if (walkSelectsNothing(index_collection)) return;
    int out_from, out_to, in_from, in_to = -1, set_entry = 0;
    const bool names = !row_names_.empty();
    const int limit = outInIndexLimit(index_collection);
    for (int k = 0; k < limit; ++k) {
        updateOutInIndex(index_collection, out_from, out_to, in_from, in_to, set_entry);
        if (k == 0) new_num_row = out_from;
        // If all four rows of a model are dropped, the range is 0 to 3, new_num_row is 0 and the
        // loop ends here; the resizes below then empty the vectors.
        if (out_to >= num_row_ - 1) break;
        for (int r = in_from; r <= in_to; ++r) {
            row_lower_[new_num_row] = row_lower_[r];
            row_upper_[new_num_row] = row_upper_[r];
            if (names) compactVector(row_names_, new_num_row, r);
            ++new_num_row;
        }
        if (in_to >= num_row_ - 1) break;
    }
    row_lower_.resize(new_num_row);
    row_upper_.resize(new_num_row);
    if (names) row_names_.resize(new_num_row);
}

// The lists hold column indices from the time of the change, so undo before columns are deleted or
// renumbered.
void HgLp::undoMods() {
    // No old type is stored for these columns: one that is still not continuous goes back to
    // semi-integer, a continuous one to semi-continuous.
    for (int c : mods_.semi_plain_index)
        integrality_[c] =
            integrality_[c] != HgVarType::kContinuous ? HgVarType::kSemiInteger : HgVarType::kSemiContinuous;
    for (std::size_t k = 0; k < mods_.semi_fixed_index.size(); ++k) {
        int c = mods_.semi_fixed_index[k];
        col_lower_[c] = mods_.semi_fixed_lower[k];
        col_upper_[c] = mods_.semi_fixed_upper[k];
        integrality_[c] = mods_.semi_fixed_type[k];
    }
    for (std::size_t k = 0; k < mods_.semi_lower_index.size(); ++k)
        col_lower_[mods_.semi_lower_index[k]] = mods_.semi_lower_value[k];
    for (std::size_t k = 0; k < mods_.semi_upper_index.size(); ++k)
        col_upper_[mods_.semi_upper_index[k]] = mods_.semi_upper_value[k];
    // Without this a second call would find a restored semi-continuous column not continuous and
    // make it semi-integer.
    mods_.clear();
}
