#pragma once
// Basis inverse in product form: the initial basis is the identity (all
// slacks basic) and every pivot appends one eta column, so that
//
//   B^-1 = E_k ... E_2 E_1,
//
// E_t the identity with column p_t replaced by the eta column of pivot t.
// Eta cells live in flat arrays (values and rows, with a start offset per
// eta); an eta of at most 64 non-zeros counts as "fixed", a longer one as
// "flexible" in the statistics.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zk::lp {

// Row-by-row dense matrix, for display only.
struct dense_matrix {
    std::vector<double> values;  // rows * cols entries, row by row
    std::size_t rows = 0;
    std::size_t cols = 0;
    void show(const std::function<void(const std::string&)>& print) const;
};

// Values with "%.3g", separated by single blanks.
std::string vector_text(const std::vector<double>& v);

template <typename T>
class multi_basis_t {
public:
    static constexpr std::size_t inline_capacity = 64;  // cells of a "fixed" eta

    // Drops every eta; reserves room for dimension * 1.25 of them.
    void reset(std::size_t dimension);
    // Stores the non-zeros (|v| > 2^-51) of a dense column of dimension entries.
    void append_eta(const std::vector<T>& column, std::size_t pivot);
    // v = B^-1 v.
    bool solve_column(std::vector<T>& v) const;
    // v = v B^-1.
    bool solve_row(std::vector<T>& v) const;
    void show_etas(const std::function<void(const std::string&)>& print) const;
    bool build_inverse(dense_matrix& m) const;

    std::size_t eta_count() const { return pivots_.size(); }
    std::size_t dimension() const { return dimension_; }
    std::size_t cell_count() const { return values_.size(); }
    // Etas stored inline / on the heap and their cell counts.
    void statistics(std::size_t& fixed, std::size_t& fixed_cells, std::size_t& flexible,
                    std::size_t& flexible_cells) const;

private:
    std::vector<std::int32_t> pivots_;   // pivot position per eta, 0-based
    std::vector<std::size_t> starts_;    // first cell of each eta; size eta_count + 1
    std::vector<T> values_;              // cell values, all etas in order
    std::vector<std::uint32_t> rows_;    // cell rows, increasing within an eta
    std::size_t dimension_ = 0;          // order of the basis (row count)
};

extern template class multi_basis_t<double>;

}  // namespace zk::lp
