/*
 * Fills and queries a sparse matrix that keeps its values by column and finds them by row through
 * an index. The order of calls is init, then load_cell for each non-zero, then build_mesh, after
 * which dot_by_row can be used. The row index holds positions inside the column blocks and not
 * values, so a later insertion can make it point at the wrong cell until build_mesh runs again.
 */
#include "linear/sparse_matrix.h"

#include <cmath>

#include "framework/logs/log.h"
#include "linear/lp_storage.h"

namespace zk::lp {

using logs::category_type;
using logs::level_type;

template <typename T>
bool sparse_matrix_t<T>::init(std::size_t row_count, std::size_t column_count) {
    // A refused size leaves the previous matrix as it was.
    if (row_count == 0 || column_count == 0) {
        ZK_LOG(level_type::error, category_type::core, "zk::lp::sparse_matrix_t<double>::init",
               "Amount of rows (%zd) or columns (%zd) is zero.", row_count, column_count);
        return false;
    }
    loaded = 0;
    expected = 0;
    columns.clear();
    // clear alone keeps the capacity, so the old blocks are released before the new size is set.
    columns.shrink_to_fit();
    rows.clear();
    rows.shrink_to_fit();
    columns.resize(column_count);
    rows.resize(row_count);
    return true;
}

template <typename T>
bool sparse_matrix_t<T>::load_cell(std::size_t row, std::size_t column, T value) {
    // A false result covers a negligible value, an index out of range and a duplicate alike; only
    // the duplicate is logged.
    if (value >= -zero_tolerance && value <= zero_tolerance) return false;
    if (column >= columns.size() || row >= rows.size()) return false;
    column_block& b = columns[column];
    // The linear search finds the first row not below the new one, so cells may arrive in any
    // order and the block stays sorted. Loading rows in increasing order makes each insertion an
    // append, but the search still walks the whole block.
    auto it = b.begin();
    while (it != b.end() && it->row < row) ++it;
    if (it != b.end() && it->row == row) {
        ZK_LOG(level_type::error, category_type::core, "zk::lp::sparse_matrix_t<double>::load_cell",
               "Loading: duplicated index in block for cell[%zd, %zd, %s]", row, column,
               value_text(static_cast<double>(it->value)));
        return false;
    }
    b.insert(it, entry{value, static_cast<std::uint32_t>(row)});
    ++loaded;
    return true;
}

template <typename T>
bool sparse_matrix_t<T>::add_mesh_item(std::size_t row, std::size_t column, std::size_t k) {
    if (k < columns[column].size() && row < rows.size()) {
        rows[row].push_back(mesh_item{static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(k)});
        return true;
    }
    ZK_LOG(level_type::error, category_type::core, "zk::lp::sparse_matrix_t<double>::add_mesh_item",
           "Invalid index k <%zd> for column-block <%zd>", k, column);
    return false;
}

template <typename T>
bool sparse_matrix_t<T>::build_mesh() {
    // The row count exists only as the size of rows, so it is saved before the lists are dropped.
    // Starting from empty lists lets the method be called repeatedly without doubling items.
    std::size_t m = rows.size();
    rows.clear();
    rows.resize(m);
    // Visiting columns in increasing order gives each row list its increasing column order without
    // a sort.
    for (std::size_t c = 0; c < columns.size(); ++c)
        for (std::size_t k = 0; k < columns[c].size(); ++k) add_mesh_item(columns[c][k].row, c, k);
    return !rows.empty();
}

template <typename T>
T sparse_matrix_t<T>::dot_by_row(std::size_t row, const std::vector<T>& x) const {
    if (rows.empty() || columns.empty() || loaded == 0) return T(0);
    if (x.empty() || row >= rows.size() || x.size() < columns.size()) return T(0);
    T s = T(0);
    // With coefficients 2 in column 0 and 5 in column 3, x = (1, 9, 9, 4) gives 2 + 20 = 22.
    // Before build_mesh the row lists are empty and the result is 0.
    for (const mesh_item& it : rows[row]) s += columns[it.column][it.k].value * x[it.column];
    return s;
}

template <typename T>
void sparse_matrix_t<T>::row_to_string(std::string& out, std::size_t row, std::size_t max_chars) const {
    char buf[400];  // room for the widest double
    std::snprintf(buf, sizeof buf, "[%2zd] ", row);
    out += buf;
    // The column blocks are searched directly, so the text is right even when the mesh is not
    // built. max_chars counts what out held on entry too, and is tested before each value, so the
    // last one may run past it.
    for (const column_block& b : columns) {
        if (out.size() >= max_chars) break;
        T v = T(0);
        if (row < rows.size())
            for (const entry& e : b)
                if (e.row == row) { v = e.value; break; }
        double ip;
        // Whole values print without decimals and others with three, both eight wide: 2 gives "2"
        // and 2.5 gives "2.500", padded on the left.
        if (std::modf(static_cast<double>(v), &ip) != 0.0) std::snprintf(buf, sizeof buf, "%8.3f  ", static_cast<double>(v));
        else std::snprintf(buf, sizeof buf, "%8.0f  ", static_cast<double>(v));  // whole, also beyond 64 bits
        out += buf;
    }
}

template class sparse_matrix_t<double>;

}  // namespace zk::lp
