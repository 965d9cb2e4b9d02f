#pragma once
// The arrays the dual simplex works on, loaded from an LP storage:
//
//   min (max) c^T x + c0,  row_lower <= A x <= row_upper,  lower <= x <= upper
//
// n variable slots (columns, or columns + rows with slack room), m rows.
// var_kinds: 0 pos [l, +inf), 1 neg (-inf, 0], 2 free, 3 fixed, 4 boxed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "linear/lp_storage.h"
#include "linear/sparse_matrix.h"

namespace zk::lp {

namespace var_kind {
constexpr std::uint8_t pos = 0, neg = 1, free = 2, fixed = 3, boxed = 4;
}

class lp_model {
public:
    lp_model() = default;
    lp_model(const lp_model& other);
    lp_model& operator=(const lp_model&) = default;

    std::string duration_text;              // duration of the last solve; not copied
    std::shared_ptr<lp_storage> storage;    // the storage the model was loaded from (shared)
    bool maximize = false;                  // sense of the storage
    std::vector<double> objective;          // n entries, c
    double objective_constant = 0;          // c0
    std::vector<double> lower;              // n entries
    std::vector<double> upper;              // n entries
    std::vector<std::uint8_t> var_kinds;    // n entries, var_kind values
    std::vector<double> row_lower;          // m entries
    std::vector<double> row_upper;          // m entries
    sparse_matrix_t<double> matrix;         // m by columns
    std::vector<double> x;                  // rows + columns entries: structurals, then row activities
    double z = 0;                           // objective value of x (model's own sense, with c0)

    // Copies values into this already-sized model (no resizing).
    bool copy_values_from(const lp_model& other);
    bool init_memory(std::size_t rows, std::size_t columns, bool slack_room);
    bool init_from_storage(const std::shared_ptr<lp_storage>& s);
    void show_data(bool unused = false) const;
    void column_info_to_string(std::string& out) const;
    // Checks x against the bounds and rows; tolerance 1e-7 + 1e-9 * magnitude.
    bool solution_verification(bool unused = false) const;

    std::size_t row_count() const { return matrix.row_count(); }
    std::size_t column_count() const { return matrix.column_count(); }

protected:
    bool load_data_from_storage();
    bool check_model_data() const;
};

// Sum of products over the shorter length, in index order.
double dot(const std::vector<double>& a, const std::vector<double>& b);

}  // namespace zk::lp
