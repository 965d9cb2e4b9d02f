#pragma once
// The plain LP record every model reader fills and every writer reads back:
//
//   min (or max)  sum_j c_j x_j + c0
//   subject to    row_lower_i <= sum_j a_ij x_j <= row_upper_i   (i = 0..rows-1)
//                 lower_j <= x_j <= upper_j                       (j = 0..columns-1)
//
// Rows and columns carry fixed 19-character names; cells are (row, column,
// value) triples in the order added; the objective is a sparse vector kept
// sorted by column index.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "framework/text/static_string.h"

namespace zk::lp {

using name_t = static_string_t<19>;
using number_text_t = static_string_t<27>;

// Magnitudes at or below 2^-51 count as zero throughout the LP code.
constexpr double zero_tolerance = 4.440892098500626e-16;
constexpr double infinity = std::numeric_limits<double>::infinity();

// Name of a column that a reader left without a proper name (exactly 19 characters).
constexpr const char* invalid_column_name = "invalid_column_name";

// Row kind.
enum ineq_type : std::uint8_t { E = 0, L = 1, G = 2, N = 3 };

// Column kind.
namespace column_kind {
constexpr std::uint8_t continuous = 0, binary = 1, integer = 2, semi_continuous = 3;
}

struct objective_entry {
    double value;         // coefficient, never within 2^-51 of zero
    std::uint32_t index;  // column index, 0-based
};

struct cell_t {
    std::uint32_t row;     // row index, 0-based, below the row count
    std::uint32_t column;  // column index, 0-based, below the column count
    double value;          // never exactly 0
};
static_assert(sizeof(cell_t) == 16, "cells are packed triples");

// Row record and column record share one layout.
struct item_info {
    name_t name;                   // at most 19 characters
    double lower = -infinity;      // lower limit (row) or bound (column)
    double upper = infinity;       // upper limit (row) or bound (column)
    std::uint8_t kind = 0;         // ineq_type for rows, column_kind for columns
};

struct sparse_objective {
    std::vector<objective_entry> entries;  // increasing index, one entry per index
    std::size_t dimension = 0;             // one more than the largest index ever set

    // Sets (or, for |x| <= 2^-51, removes) the coefficient of one index.
    bool set_entry(std::size_t index, double x);
};

// "+inf", "-inf", integral values as "%zd", others as "%g"; at most 27 characters.
number_text_t value_text(double v);

// Shortest text that reads back to exactly the same double ("+inf"/"-inf"
// for the infinities); used by the writers of model files.
number_text_t exact_text(double v);

class lp_storage {
public:
    lp_storage();

    std::string file_name;          // path the model was read from (or written to)
    std::string model_name;         // file name without folder and extension, or the file's own name
    std::string objective_name;     // objective row name when the file names it
    double min_value = infinity;    // smallest coefficient ever stored
    double max_value = -infinity;   // largest coefficient ever stored
    double objective_constant = 0;  // c0
    bool maximize = false;          // sense
    sparse_objective objective;     // c, sorted by column
    std::vector<item_info> rows;    // by row index
    std::vector<item_info> columns; // by column index
    std::vector<cell_t> cells;      // in the order added

    // True unless rows, columns and cells are all present (an all-zero
    // objective is a feasibility problem).
    bool is_empty() const;
    // Short summary in a rotating text slot.
    const char* summary() const;
    // Summary with bound and right-hand-side counts.
    const char* to_string() const;

    std::size_t add_row_info(std::uint8_t kind, const name_t& name);
    std::size_t add_column(const name_t& name);
    bool add_cell(const cell_t& cell);
    bool set_rhs(std::size_t row, double x);
    bool set_range(std::size_t row, double r);
    bool set_objective_coefficient(std::size_t column, double value);
    bool check_cell_count(std::size_t expected, std::string& error) const;
    void resize_rows(std::size_t n);
    void reserve_rows(std::size_t n) { rows.reserve(n); }
    void reserve_columns(std::size_t n) { columns.reserve(n); }
    void reserve_cells(std::size_t n) { cells.reserve(n); }
    void reserve_objective(std::size_t n) { objective.entries.reserve(n); }

    // Columns whose bounds differ from [0, +inf) (NaN counts).
    std::size_t bound_count() const;
    // Rows whose upper limit is not 0 (NaN and +inf count).
    std::size_t nonzero_rhs_count() const;
    // True when some column still carries the placeholder name.
    bool has_invalid_column() const;

private:
    void widen(double v);
};

}  // namespace zk::lp
