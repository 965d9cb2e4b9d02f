/*
 * Keeps a basis inverse as a growing list of eta columns and applies it to vectors without forming
 * the matrix. reset must come first to set the dimension, and each append_eta then adds one factor
 * behind the earlier ones. solve_column walks the factors from oldest to newest and solve_row from
 * newest to oldest, both changing the vector in place. The dense matrix and text routines expand
 * the same flat arrays for display.
 */
#include "linear/multi_basis.h"

#include <cmath>
#include <cstdio>

#include "linear/lp_storage.h"

namespace zk::lp {

// Calls print once per row, with the values blank-separated and the row closed by a semicolon. An
// empty matrix prints nothing.
void dense_matrix::show(const std::function<void(const std::string&)>& print) const {
    char buf[64];
    for (std::size_t i = 0; i < rows; ++i) {
        std::string line;
        for (std::size_t j = 0; j < cols; ++j) {
            std::snprintf(buf, sizeof buf, "%7.3g", values[i * cols + j]);
            line += buf;
            if (j + 1 < cols) line += ' ';
        }
        line += ';';
        print(line);
    }
}

std::string vector_text(const std::vector<double>& v) {
    std::string s;
    char buf[64];
    for (std::size_t i = 0; i < v.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%.3g", v[i]);
        s += buf;
        if (i + 1 < v.size()) s += ' ';
    }
    return s;
}

template <typename T>
void multi_basis_t<T>::reset(std::size_t dimension) {
    dimension_ = dimension;
    pivots_.clear();
    values_.clear();
    rows_.clear();
    // The single 0 is the start of the first eta. Eta t then covers the cells from starts_[t] up
    // to but not including starts_[t + 1], with no special case for the last one.
    starts_.assign(1, 0);
    // A dimension of 100 reserves room for 125 etas. This is no limit, as the vectors grow beyond
    // it.
    const std::size_t room = static_cast<std::size_t>(static_cast<float>(dimension) * 1.25f);
    pivots_.reserve(room);
    starts_.reserve(room + 1);
}

// pivot must be below the dimension, because the solves index the vector with it unchecked. The
// pivot entry of the column must also exceed the tolerance, since solve_column replaces v[p] only
// through a stored cell of row p.
template <typename T>
void multi_basis_t<T>::append_eta(const std::vector<T>& column, std::size_t pivot) {
    for (std::size_t i = 0; i < column.size() && i < dimension_; ++i) {
        const T w = column[i];
        if (std::fabs(w) > zero_tolerance) {
            values_.push_back(w);
            rows_.push_back(static_cast<std::uint32_t>(i));
        }
    }
    pivots_.push_back(static_cast<std::int32_t>(pivot));
    // Closes the eta just written. It must follow the cell loop, because the new end is the
    // current cell count.
    starts_.push_back(values_.size());
}

// Pre: v has dimension entries. Post: v = E_k ... E_1 v.
template <typename T>
bool multi_basis_t<T>::solve_column(std::vector<T>& v) const {
    const std::size_t k = pivots_.size();
    // Without etas the inverse is the identity and v is already the answer. Only a basis of
    // dimension 0 reports failure.
    if (k == 0) return dimension_ != 0;
    const T* val = values_.data();
    const std::uint32_t* row = rows_.data();
    for (std::size_t t = 0; t < k; ++t) {
        const std::size_t p = static_cast<std::size_t>(pivots_[t]);
        // The old pivot value is saved first because the loop overwrites v[p] while other rows
        // still need it. With p = 0, eta (0.5, -2) and v = (4, 1), a is 4 and v becomes (2, -7).
        const T a = v[p];
        // A negligible multiplier would add nothing that matters, so the eta is skipped and the
        // entry becomes an exact zero.
        if (std::fabs(a) <= zero_tolerance) {
            v[p] = 0;
            continue;
        }
        for (std::size_t c = starts_[t], e = starts_[t + 1]; c < e; ++c) {
            const std::size_t r = row[c];
            if (r == p) v[r] = val[c] * a;
            else v[r] += val[c] * a;
        }
    }
    return true;
}

// Pre: v has dimension entries. Post: v = v E_k ... E_1.
template <typename T>
bool multi_basis_t<T>::solve_row(std::vector<T>& v) const {
    const std::size_t k = pivots_.size();
    if (k == 0) return dimension_ != 0;
    const T* val = values_.data();
    const std::uint32_t* row = rows_.data();
    // A row vector meets E_k first, hence the reverse order. The product changes entry p alone, to
    // the dot product of v with the eta: v = (4, 3) and eta (0.5, -2) with p = 0 give (-4, 3). The
    // sum is finished before the write because it may read v[p] itself.
    for (std::size_t t = k; t-- > 0;) {
        T s = 0;
        for (std::size_t c = starts_[t], e = starts_[t + 1]; c < e; ++c) s += v[row[c]] * val[c];
        v[static_cast<std::size_t>(pivots_[t])] = s;
    }
    return true;
}

template <typename T>
void multi_basis_t<T>::show_etas(const std::function<void(const std::string&)>& print) const {
    char buf[64];
    for (std::size_t t = 0; t < pivots_.size(); ++t) {
        // Cells dropped as negligible by append_eta show up as 0 in the expanded column.
        std::vector<double> dense(dimension_, 0.0);
        for (std::size_t c = starts_[t]; c < starts_[t + 1]; ++c) dense[rows_[c]] = static_cast<double>(values_[c]);
        std::snprintf(buf, sizeof buf, "[%zd] {var = %d}, column: {", t, pivots_[t]);
        print(std::string(buf) + vector_text(dense) + "}");
    }
}

template <typename T>
bool multi_basis_t<T>::build_inverse(dense_matrix& m) const {
    const std::size_t d = dimension_;
    // Unlike the solves, this refuses a non-empty basis that has no etas yet, and accepts
    // dimension 0 with an empty matrix.
    if (pivots_.empty() && d != 0) return false;
    m.rows = m.cols = d;
    m.values.assign(d * d, 0.0);
    for (std::size_t i = 0; i < d; ++i) m.values[i * d + i] = 1.0;
    // M = M E_t for t = k..1 gives E_k ... E_1; only column p of E_t differs
    // from the identity, so M E_t changes column p of M only.
    std::vector<double> col(d);
    // Each eta costs about d * d multiplications on dense storage, so this suits display and not
    // the solve path.
    for (std::size_t t = pivots_.size(); t-- > 0;) {
        const std::size_t p = static_cast<std::size_t>(pivots_[t]);
        if (p >= d) continue;
        std::vector<double> e(d, 0.0);
        for (std::size_t c = starts_[t]; c < starts_[t + 1]; ++c) e[rows_[c]] = static_cast<double>(values_[c]);
        for (std::size_t i = 0; i < d; ++i) {
            double s = 0;
            for (std::size_t j = 0; j < d; ++j) s += m.values[i * d + j] * e[j];
            col[i] = s;
        }
        for (std::size_t i = 0; i < d; ++i) m.values[i * d + p] = col[i];
    }
    return true;
}

template <typename T>
void multi_basis_t<T>::statistics(std::size_t& fixed, std::size_t& fixed_cells, std::size_t& flexible,
                                  std::size_t& flexible_cells) const {
    fixed = fixed_cells = flexible = flexible_cells = 0;
    for (std::size_t t = 0; t < pivots_.size(); ++t) {
        const std::size_t n = starts_[t + 1] - starts_[t];
        // An eta of 64 cells is still fixed and one of 65 is flexible. The split affects the
        // counts only; both kinds share the same arrays.
        if (n <= inline_capacity) {
            ++fixed;
            fixed_cells += n;
        } else {
            ++flexible;
            flexible_cells += n;
        }
    }
}

// The member templates are defined in this file, so another element type needs its own
// instantiation here and a matching extern line in the header.
template class multi_basis_t<double>;

}  // namespace zk::lp
