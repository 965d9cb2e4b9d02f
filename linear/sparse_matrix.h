#pragma once
// Constraint matrix A (m rows by n columns) in two linked views: the
// non-zeros of each column in a contiguous block sorted by row, and per row
// a list of (column, position in that column's block) items ("mesh").
#include <cstdint>
#include <string>
#include <vector>

namespace zk::lp {

template <typename T>
class sparse_matrix_t {
public:
    struct entry {
        T value;            // non-zero coefficient
        std::uint32_t row;  // row index, 0-based
    };
    struct mesh_item {
        std::uint32_t column;  // column index, 0-based
        std::uint32_t k;       // position of the row's entry in that column's block
    };
    using column_block = std::vector<entry>;  // increasing row, one entry per row
    using row_list = std::vector<mesh_item>;  // increasing column

    std::size_t loaded = 0;             // cells inserted by load_cell since init
    std::size_t expected = 0;           // cells the owner meant to load
    std::vector<column_block> columns;  // size n
    std::vector<row_list> rows;         // size m; valid after build_mesh until the next load_cell

    bool init(std::size_t row_count, std::size_t column_count);
    // Inserts one non-zero; values within 2^-51 of zero are skipped; a second
    // value for the same (row, column) is refused and logged.
    bool load_cell(std::size_t row, std::size_t column, T value);
    bool build_mesh();
    // Row of A times x; 0 for an empty matrix, a bad row or a short x.
    T dot_by_row(std::size_t row, const std::vector<T>& x) const;
    // Appends "[row] " and the row's dense values; stops once out holds
    // max_chars characters (a log line shows no more than its width).
    void row_to_string(std::string& out, std::size_t row, std::size_t max_chars = SIZE_MAX) const;

    std::size_t row_count() const { return rows.size(); }
    std::size_t column_count() const { return columns.size(); }

private:
    bool add_mesh_item(std::size_t row, std::size_t column, std::size_t k);
};

extern template class sparse_matrix_t<double>;

}  // namespace zk::lp
