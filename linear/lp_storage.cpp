/*
 * Holds a linear model as rows, columns, a flat list of cells and a sparse objective, and renders
 * its numbers and statistics as text. Rows and columns come first, because cells and coefficients
 * refer to them by the index that add_row_info and add_column return, and an index out of range is
 * refused. set_rhs turns a row's kind into a pair of bounds and set_range then adjusts that pair,
 * so the right-hand side must be set before the range. Accepted cells and objective coefficients
 * also feed min_value and max_value, which the summaries print.
 */
#include "linear/lp_storage.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "framework/text/ring_format.h"

namespace zk::lp {

// Keeps entries sorted by index with no duplicates: the scan stops at the first index not below
// the wanted one, which is either the match or the place to insert. A value within zero_tolerance
// removes the entry, and the result is false only when there was none to remove. dimension grows
// in every case.
bool sparse_objective::set_entry(std::size_t index, double x) {
    if (dimension < index + 1) dimension = index + 1;
    auto it = entries.begin();
    while (it != entries.end() && it->index < index) ++it;
    if (std::fabs(x) <= zero_tolerance) {
        if (it == entries.end() || it->index != index) return false;
        entries.erase(it);
        return true;
    }
    if (it != entries.end() && it->index == index) {
        it->value = x;
        return true;
    }
    entries.insert(it, objective_entry{x, static_cast<std::uint32_t>(index)});
    return true;
}

number_text_t value_text(double v) {
    char buf[64];
    if (v == infinity) return number_text_t("+inf");
    if (v == -infinity) return number_text_t("-inf");
    double ip;
    // Whole numbers are printed in full, where %g would turn 1234567 into 1.23457e+06. The limit
    // lies just below 2^63, about 9.22e18, so the cast to long long cannot overflow.
    if (std::isfinite(v) && std::modf(v, &ip) == 0.0 && std::fabs(v) < 9.2e18) {
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    } else {
        std::snprintf(buf, sizeof buf, "%g", v);
    }
    return number_text_t(buf);
}

number_text_t exact_text(double v) {
    if (v == infinity) return number_text_t("+inf");
    if (v == -infinity) return number_text_t("-inf");
    char buf[40];
    // Without a precision argument, to_chars gives the shortest text that reads back as the same
    // double, so 0.1 stays "0.1" and no digits are lost.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return number_text_t(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

lp_storage::lp_storage() { objective.entries.reserve(8); }

bool lp_storage::is_empty() const {
    // A model without objective entries is a feasibility problem, not an empty one.
    return rows.empty() || columns.empty() || cells.empty();
}

const char* lp_storage::summary() const {
    std::size_t common = rows.size() * columns.size();
    // Share of filled positions in percent: 3 cells in a model of 2 rows and 3 columns give 3 *
    // 100 / 6 = 50.
    double occupancy = static_cast<double>(cells.size()) * 100.0 / static_cast<double>(common);
    return ring_format("<%s>[rows=%zd; cols=%zd]; cells=%zd; objectives=%zd {%s}; (min_v=%.1f; max_v=%.1f); "
                       "{common=%zd; occupancy=%.6f %%}",
                       model_name, rows.size(), columns.size(), cells.size(), objective.entries.size(),
                       maximize ? "max" : "min", min_value, max_value, common, occupancy)
        .c_str();
}

const char* lp_storage::to_string() const {
    std::size_t common = rows.size() * columns.size();
    double occupancy = static_cast<double>(cells.size()) * 100.0 / static_cast<double>(common);
    return ring_format("<%s>[rows=%zd; cols=%zd]; cells=%zd; objectives=%zd {%s}; (min_v=%.1f; max_v=%.1f); "
                       "{common=%zd; occupancy=%.6f %%; bounds=%zd; non-zero RHS=%zd}",
                       model_name, rows.size(), columns.size(), cells.size(), objective.entries.size(),
                       maximize ? "max" : "min", min_value, max_value, common, occupancy, bound_count(),
                       nonzero_rhs_count())
        .c_str();
}

std::size_t lp_storage::add_row_info(std::uint8_t kind, const name_t& name) {
    item_info r;
    r.name = name;
    r.kind = kind;
    rows.push_back(r);
    return rows.size() - 1;
}

std::size_t lp_storage::add_column(const name_t& name) {
    item_info c;
    c.name = name;
    c.lower = 0;
    c.upper = infinity;
    c.kind = column_kind::continuous;
    columns.push_back(c);
    return columns.size() - 1;
}

// The range only ever grows: overwriting an objective coefficient does not take its old value out
// again.
void lp_storage::widen(double v) {
    if (v < min_value) min_value = v;
    if (v > max_value) max_value = v;
}

// Cells are appended without a search, so a repeated row and column pair is stored twice.
bool lp_storage::add_cell(const cell_t& cell) {
    if (cell.row >= rows.size() || cell.column >= columns.size() || cell.value == 0) return false;
    cells.push_back(cell);
    widen(cell.value);
    return true;
}

// Both bounds are overwritten, so a range set earlier on the row is lost.
bool lp_storage::set_rhs(std::size_t row, double x) {
    if (row >= rows.size()) return false;
    item_info& r = rows[row];
    switch (r.kind) {
        case E: r.lower = x; r.upper = x; return true;
        case L: r.lower = -infinity; r.upper = x; return true;
        case G: r.lower = x; r.upper = infinity; return true;
        // An N row gets no limits; its right-hand side goes into the objective with the sign
        // turned, so 5 gives a constant of -5.
        case N: objective_constant = -x; r.lower = -infinity; r.upper = infinity; return true;
        default: return false;
    }
}

bool lp_storage::set_range(std::size_t row, double r) {
    if (r == 0 || row >= rows.size()) return false;
    item_info& it = rows[row];
    switch (it.kind) {
        case E:
            // On an equality row the sign of r picks the side: with a right-hand side of 10, r = 3
            // gives [10, 13] and r = -3 gives [7, 10]. L and G rows use only the magnitude: r = -4
            // gives [6, 10] for L and [10, 14] for G.
            if (r > 0) it.upper += r; else it.lower += r;
            return true;
        case L: it.lower = it.upper - std::fabs(r); return true;
        case G: it.upper = it.lower + std::fabs(r); return true;
        default: return false;
    }
}

bool lp_storage::set_objective_coefficient(std::size_t column, double value) {
    if (column >= columns.size() || value == 0) return false;
    objective.set_entry(column, value);
    widen(value);
    return true;
}

bool lp_storage::check_cell_count(std::size_t expected, std::string& error) const {
    // Objective entries count as cells too: 3 of them and 7 matrix cells match a header count of
    // 10.
    std::size_t got = objective.entries.size() + cells.size();
    if (expected == got) return true;
    error = ring_format("wrong number of cells: cells from header(%d) != received cell count(%zd).",
                        static_cast<int>(expected), got)
                .str();
    return false;
}

// Rows already present keep their data when the list grows; only the added ones are unnamed
// equality rows.
void lp_storage::resize_rows(std::size_t n) {
    item_info blank;
    blank.kind = E;
    rows.resize(n, blank);
}

// Counts columns that differ from the [0, infinity) given by add_column; a column with both bounds
// changed counts once.
std::size_t lp_storage::bound_count() const {
    std::size_t n = 0;
    for (const item_info& c : columns)
        if (!(c.lower == 0) || !(c.upper == infinity)) ++n;
    return n;
}

std::size_t lp_storage::nonzero_rhs_count() const {
    std::size_t n = 0;
    for (const item_info& r : rows)
        if (!(r.upper == 0)) ++n;
    return n;
}

bool lp_storage::has_invalid_column() const {
    for (const item_info& c : columns)
        if (c.name.view() == invalid_column_name) return true;
    return false;
}

}  // namespace zk::lp
