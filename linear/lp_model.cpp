/*
 * Turns a parsed LP storage into the bounds, costs and matrix the simplex works on, and later
 * prints the model and checks a solution. Loading goes from init_from_storage through
 * load_data_from_storage, which has init_memory size and reset the arrays, fills them and ends
 * with check_model_data. Column and row indexes stay those of the storage throughout, so names and
 * kinds are looked up there, and the model keeps hold of it for that. x starts as zeros, and
 * solution_verification tests whatever values it holds by then, without changing the model.
 */
#include "linear/lp_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/logs/log.h"
#include "framework/text/byte_text.h"

namespace zk::lp {

using logs::category_type;
using logs::level_type;

namespace {
constexpr category_type kCat = category_type::core;
}

// Stops at the shorter vector, which the objective value relies on: with 3 columns and 2 rows a
// loaded model has 3 costs, while x has 5 entries, and just the first 3 count.
double dot(const std::vector<double>& a, const std::vector<double>& b) {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    double s = 0;
    for (std::size_t i = 0; i < n; ++i) s += a[i] * b[i];
    return s;
}

// The storage pointer is shared with the source, not cloned, whereas the arrays are copied. A
// member missing from this list, such as duration_text, is not carried over.
lp_model::lp_model(const lp_model& o)
    : storage(o.storage), maximize(o.maximize), objective(o.objective), objective_constant(o.objective_constant),
      lower(o.lower), upper(o.upper), var_kinds(o.var_kinds), row_lower(o.row_lower), row_upper(o.row_upper),
      matrix(o.matrix), x(o.x), z(o.z) {}

// Copies into arrays that keep their own length, unlike the matrix, which is assigned whole. With
// 2 rows and 3 columns, a target made with slack room has 5 costs: the source's 3 go to the front
// and the last 2 stay. An array longer than its target is skipped, and the result is true all the
// same.
bool lp_model::copy_values_from(const lp_model& o) {
    storage = o.storage;
    maximize = o.maximize;
    objective_constant = o.objective_constant;
    matrix = o.matrix;
    z = o.z;
    auto copy = [](auto& dst, const auto& src) {
        if (dst.size() >= src.size()) std::copy(src.begin(), src.end(), dst.begin());
    };
    copy(objective, o.objective);
    copy(lower, o.lower);
    copy(upper, o.upper);
    copy(var_kinds, o.var_kinds);
    copy(row_lower, o.row_lower);
    copy(row_upper, o.row_upper);
    copy(x, o.x);
    return true;
}

// With slack_room the column arrays get one more place for each row: 2 rows and 3 columns make 5
// instead of 3, while x has 5 either way. Until values are loaded, a variable ranges from 0 to
// infinity and a row has no limits. storage and maximize are left alone.
bool lp_model::init_memory(std::size_t rows, std::size_t columns, bool slack_room) {
    if (rows == 0 || columns == 0) {
        ZK_LOG(level_type::warning, kCat, "zk::lp::lp_model::init_memory",
               "Invalid number of rows (%zd) or columns (%zd) in LP model for <memory initialization>.", rows,
               columns);
        return false;
    }
    std::size_t n = slack_room ? rows + columns : columns;
    objective.assign(n, 0.0);
    objective_constant = 0;
    if (!matrix.init(rows, columns)) return false;
    lower.assign(n, 0.0);
    upper.assign(n, infinity);
    var_kinds.assign(n, 0);
    row_lower.assign(rows, -infinity);
    row_upper.assign(rows, infinity);
    x.assign(rows + columns, 0.0);
    z = 0;
    return true;
}

bool lp_model::init_from_storage(const std::shared_ptr<lp_storage>& s) {
    if (!s) {
        ZK_LOG(level_type::error, kCat, "zk::lp::lp_model::init_from_storage",
               "LP storage is null for model initialization.");
        return false;
    }
    storage = s;
    return load_data_from_storage();
}

// Resets the arrays before it looks at the values, so a false after init_memory leaves a partly
// filled model that must not be solved. It reads the storage and changes nothing in it.
bool lp_model::load_data_from_storage() {
    constexpr const char* fn = "zk::lp::lp_model::load_data_from_storage";
    if (!storage || storage->is_empty()) {
        ZK_LOG(level_type::warning, kCat, fn, "LP storage is empty.");
        return false;
    }
    if (storage->has_invalid_column()) {
        ZK_LOG(level_type::warning, kCat, fn, "Invalid column infos in LP storage.");
        return false;
    }
    const std::size_t m = storage->rows.size(), c = storage->columns.size();
    if (!init_memory(m, c, false)) return false;
    for (const objective_entry& e : storage->objective.entries) {
        // An infinite (or NaN) cost has no optimum to give: the simplex answered
        // "optimal" with the objective value NaN.
        if (!std::isfinite(e.value)) {
            ZK_LOG(level_type::error, kCat, fn,
                   "Objective coefficient of column <%s> in the LP storage is not a finite number (%s): the model is "
                   "not loaded.",
                   e.index < c ? storage->columns[e.index].name.c_str() : "?", value_text(e.value));
            return false;
        }
        // Zeros need no write, because init_memory has cleared the array; an index beyond the
        // columns is passed over. If a column is listed twice, the later nonzero cost stands.
        if (e.value != 0 && e.index < c) objective[e.index] = e.value;
    }
    objective_constant = storage->objective_constant;
    maximize = storage->maximize;
    // A matrix entry beyond the double range (read as infinite) has no
    // meaning in a row; the simplex made the row infeasible or dropped it.
    for (const cell_t& cell : storage->cells)
        if (!std::isfinite(cell.value)) {
            ZK_LOG(level_type::error, kCat, fn,
                   "Matrix entry [%zd, %zd] of the LP storage is not a finite number (%s): the model is not loaded.",
                   static_cast<std::size_t>(cell.row), static_cast<std::size_t>(cell.column),
                   value_text(cell.value));
            return false;
        }
    matrix.expected = storage->cells.size();
    // A second cell for a row and column already loaded is refused by the
    // matrix; the file then holds two values for one coefficient, and solving
    // with either one would answer a model the file does not state.
    std::size_t repeated = 0;
    for (const cell_t& cell : storage->cells) {
        // Cells outside the storage's rows or columns never reach the matrix.
        if (cell.row >= m || cell.column >= c) continue;
        // A refused value counts as a repeat only if its size is above zero_tolerance; a smaller
        // one may be refused without making the load fail.
        if (!matrix.load_cell(cell.row, cell.column, cell.value) && std::fabs(cell.value) > zero_tolerance) ++repeated;
    }
    if (repeated) {
        ZK_LOG(level_type::error, kCat, fn,
               "%zd matrix entries of the LP storage repeat a cell already given: the model is not loaded.", repeated);
        return false;
    }
    matrix.build_mesh();
    // The dual simplex knows continuous columns only. Integer and binary
    // columns are solved as their continuous relaxation; a semi-continuous
    // column (0 or a value in [l, u]) as the hull [min(0, l), max(0, u)] of
    // that set, since [l, u] alone would cut off every point with the column
    // at 0 and could answer a feasible model infeasible.
    std::size_t integral = 0, semi = 0;
    for (std::size_t i = 0; i < c; ++i) {
        const std::uint8_t kind = storage->columns[i].kind;
        if (kind == column_kind::binary || kind == column_kind::integer) ++integral;
        else if (kind == column_kind::semi_continuous) ++semi;
    }
    if (integral || semi)
        ZK_LOG(level_type::warning, kCat, fn,
               "LP storage <%s> has %zd integer and %zd semi-continuous columns: the model is solved as its "
               "continuous relaxation.",
               storage->model_name.c_str(), integral, semi);
    for (std::size_t i = 0; i < c; ++i) {
        double l = storage->columns[i].lower, u = storage->columns[i].upper;
        if (storage->columns[i].kind == column_kind::semi_continuous) {
            // Bounds 2 and 10 become 0 and 10, and -5 and -1 become -5 and 0; an interval that
            // already contains 0 stays as it is.
            l = std::min(0.0, l);
            u = std::max(0.0, u);
        }
        lower[i] = l;
        upper[i] = u;
        // The order of the tests matters: 3 to 3 also meets the boxed test, so fixed is asked
        // first. 0 to 0 is fixed too, since neg needs an infinite lower bound, and 1 to 4 is
        // boxed. A finite lower bound with an infinite upper one matches no test and stays pos.
        std::uint8_t k = var_kind::pos;
        if (l == -infinity && u == 0) k = var_kind::neg;
        else if (l == -infinity && u == infinity) k = var_kind::free;
        else if (l == u) k = var_kind::fixed;
        else if (l != -infinity && u != infinity) k = var_kind::boxed;
        var_kinds[i] = k;
    }
    for (std::size_t i = 0; i < m; ++i) {
        row_lower[i] = storage->rows[i].lower;
        row_upper[i] = storage->rows[i].upper;
    }
    return check_model_data();
}

bool lp_model::check_model_data() const {
    constexpr const char* fn = "zk::lp::lp_model::check_model_data";
    const bool complete = storage && !objective.empty() && matrix.row_count() > 0 && matrix.column_count() > 0 &&
                          !storage->is_empty();
    if (complete) {
        ZK_LOG(level_type::info, kCat, fn, "Model: Objective = %zd, RHS = %zd, cells = %zd, [rows = %zd, cols = %zd]{%s}",
               objective.size(), row_upper.size(), matrix.loaded, matrix.row_count(), matrix.column_count(),
               maximize ? "max" : "min");
    } else {
        auto st = [](bool empty) { return empty ? "empty" : "ok"; };
        ZK_LOG(level_type::warning, kCat, fn,
               "Model is empty: objective(%s), low_limit(%s), upper_limit(%s), RHS(%s), cells(%zd), storage(%s)",
               st(objective.empty()), st(lower.empty()), st(upper.empty()), st(row_upper.empty()),
               matrix.row_count() * matrix.column_count(), st(!storage));
    }
    std::size_t e = 0, l = 0, g = 0;
    const std::size_t m = matrix.row_count();
    if (storage)
        for (std::size_t i = 0; i < m && i < storage->rows.size(); ++i) {
            // A row of another kind is counted nowhere: of 3 rows with one such row the sum is 2,
            // and the model is refused.
            std::uint8_t k = storage->rows[i].kind;
            if (k == E) ++e;
            else if (k == L) ++l;
            else if (k == G) ++g;
        }
    const bool rows_ok = e + l + g == m;
    if (rows_ok)
        ZK_LOG(level_type::info, kCat, fn, "inequality types: E(%zd) + L(%zd) + G(%zd) = rows(%zd)", e, l, g, m);
    else
        ZK_LOG(level_type::warning, kCat, fn,
               "Error checking number of inequalitie types: E(%zd) + L(%zd) + G(%zd) != rows(%zd)", e, l, g, m);
    std::size_t cnt[5] = {0, 0, 0, 0, 0};
    for (std::uint8_t k : var_kinds)
        if (k < 5) ++cnt[k];
    // Holds only if var_kinds has one entry for each column, as after a load. Arrays made with
    // slack room for 2 rows and 3 columns have 5 kinds against 3 columns and would fail here.
    const bool vars_ok = cnt[0] + cnt[1] + cnt[2] + cnt[3] + cnt[4] == matrix.column_count();
    if (vars_ok)
        ZK_LOG(level_type::info, kCat, fn,
               "  Variable types: pos(%zd) + neg(%zd) + free(%zd) + fixed(%zd) + boxed(%zd) = cols(%zd)", cnt[0],
               cnt[1], cnt[2], cnt[3], cnt[4], matrix.column_count());
    else
        ZK_LOG(level_type::warning, kCat, fn,
               "Error checking number of var types: (pos(%zd) + neg(%zd) + free(%zd) + fixed(%zd) + boxed(%zd)) != "
               "cols(%zd)",
               cnt[0], cnt[1], cnt[2], cnt[3], cnt[4], matrix.column_count());
    return complete && rows_ok && vars_ok;
}

// Appends to out and does not clear it. Names are right-aligned in 8 places, and the buffer cuts a
// very long one at 63 characters.
void lp_model::column_info_to_string(std::string& out) const {
    if (!storage) {
        ZK_LOG(level_type::warning, kCat, "zk::lp::lp_model::column_info_to_string", "LP storage is null.");
        return;
    }
    out += "name:";
    char buf[64];
    for (std::size_t j = 0; j < matrix.column_count() && j < storage->columns.size(); ++j) {
        std::snprintf(buf, sizeof buf, "%8s  ", storage->columns[j].name.c_str());
        out += buf;
    }
}

void lp_model::show_data(bool) const {
    constexpr const char* fn = "zk::lp::lp_model::show_data";
    if (!logs::would_log(level_type::info, kCat, 0) && !logs::would_log(level_type::notice, kCat, 0)) return;
    std::string obj;
    char buf[400];  // room for %.0f of the largest double
    for (std::size_t i = 0; i < objective.size(); ++i) {
        const double d = objective[i];
        if (d == 0) continue;
        double ip;
        const bool whole = std::isfinite(d) && std::modf(d, &ip) == 0.0;
        // A cost of 1 or -1 prints as a sign at most. Costs 1, -1 and 2.5 for continuous columns
        // x, y and z come out as "x - y + 2.5 z", apart from spaces at the ends. The plus depends
        // on the column's position, so if x costs 0 and y costs 3 the text begins with "+ 3 y".
        if (d == infinity) std::snprintf(buf, sizeof buf, "+inf");
        else if (d == -infinity) std::snprintf(buf, sizeof buf, "-inf");
        else if (d == 1) std::snprintf(buf, sizeof buf, "%s", i > 0 ? "+" : "");
        else if (d == -1) std::snprintf(buf, sizeof buf, "-");
        // Integral values print as whole numbers, also beyond the 64-bit range.
        else if (whole && d > 0) std::snprintf(buf, sizeof buf, i > 0 ? "+ %.0f" : "%.0f", d);
        else if (whole) std::snprintf(buf, sizeof buf, "%.0f", d);
        else if (d >= 0) std::snprintf(buf, sizeof buf, i > 0 ? "+ %g" : "%g", d);
        else std::snprintf(buf, sizeof buf, "%g", d);
        obj += buf;
        obj += ' ';
        if (storage && i < storage->columns.size()) {
            obj += storage->columns[i].name.c_str();
            std::uint8_t k = storage->columns[i].kind;
            if (k >= 1 && k <= 3) {
                obj += '<';
                obj += "bis"[k - 1];
                obj += '>';
            }
        }
        obj += ' ';
    }
    ZK_LOG(level_type::info, kCat, fn, "Objective funct = %s", zk::byte_safe_text(obj));
    std::string list;
    for (std::size_t i = 0; i < objective.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%.3g", objective[i]);
        if (i) list += ' ';
        list += buf;
    }
    ZK_LOG(level_type::notice, kCat, fn, "Objective: %s", list);
    ZK_LOG(level_type::info, kCat, fn, "%s",
           "----------------------------------------------------- [by columns] -----------------------------------");
    std::string header;
    column_info_to_string(header);
    ZK_LOG(level_type::info, kCat, fn, "%s", zk::byte_safe_text(header));
    const char* dashes =
        "------------------------------------------------------------------------------------------------------";
    ZK_LOG(level_type::info, kCat, fn, "%s", dashes);
    for (std::size_t j = 0; j < matrix.row_count(); ++j) {
        // A log line keeps its first kSlotChars characters: the rest of a long row is not built.
        std::string row;
        matrix.row_to_string(row, j, ring_detail::kSlotChars);
        const char* name = storage && j < storage->rows.size() ? storage->rows[j].name.c_str() : "";
        row += ring_format("  {%s} %s %s %s", name, value_text(row_lower[j]), "<=", value_text(row_upper[j])).view();
        ZK_LOG(level_type::info, kCat, fn, "%s", zk::byte_safe_text(row));
    }
    ZK_LOG(level_type::info, kCat, fn, "%s", dashes);
}

// Recomputes rows and objective from x and does not use z; the objective value is only logged and
// decides nothing. The loops go on after a failure, so that the log shows each variable and row
// that is out of range.
bool lp_model::solution_verification(bool) const {
    constexpr const char* fn = "zk::lp::lp_model::solution_verification";
    double value = dot(objective, x) + objective_constant;
    ZK_LOG(level_type::info, kCat, fn, "Model <%s>: objective value = %s", storage ? storage->model_name : std::string(),
           value_text(value));
    // The simplex meets rows and bounds to its own feasibility tolerance (netlib's agg
    // and share1b come back 1e-8 and 2e-9 outside): an absolute 1e-9 would fail right
    // answers, so the test allows 1e-7 plus 1e-9 of the bound and of the row's terms.
    auto tol = [](double bound) { return 1e-7 + 1e-9 * (std::isfinite(bound) ? std::fabs(bound) : 0.0); };
    bool vars_ok = true;
    const std::size_t n = matrix.column_count();
    for (std::size_t i = 0; i < n && i < x.size() && i < lower.size(); ++i) {
        // For a bound of 1000 the allowance is 1e-7 + 1e-6 = 1.1e-6. A side without a bound stays
        // infinite and holds for a finite x, while a NaN in x fails both comparisons.
        const bool ok = lower[i] - tol(lower[i]) <= x[i] && x[i] <= upper[i] + tol(upper[i]);
        if (!ok) vars_ok = false;
        ZK_LOG(level_type::info, kCat, fn, "var %3zd: lower (%12g) <= x (%12g) <= upper (%12g) %s", i, lower[i], x[i],
               upper[i], ok ? "(ok)" : "\t <--- failed");
    }
    if (!vars_ok) ZK_LOG(level_type::warning, kCat, fn, "Verification of variables failed");
    bool rows_ok = true;
    for (std::size_t j = 0; j < matrix.row_count(); ++j) {
        double r = matrix.dot_by_row(j, x);
        double scale = 0;
        // A row entry is only a reference: the value is entry it.k of column it.column. Summing
        // sizes keeps the allowance right when large terms cancel: 1e6 and -1e6 give a row value
        // of 0 but a scale of 2e6, which adds 2e-3 to the tolerance.
        for (const auto& it : matrix.rows[j]) scale += std::fabs(matrix.columns[it.column][it.k].value * x[it.column]);
        const double left = row_lower[j], right = row_upper[j];
        // A kind other than E, L or G leaves ok false whatever the row's value; 255 is the filler
        // for a row the storage does not cover.
        const std::uint8_t kind = storage && j < storage->rows.size() ? storage->rows[j].kind : 255;
        auto t = [&](double limit) { return tol(limit) + 1e-9 * scale; };
        bool ok = false;
        if (kind == E || kind == L || kind == G) ok = left - t(left) <= r && r <= right + t(right);
        if (!ok) rows_ok = false;
        ZK_LOG(level_type::info, kCat, fn, "row %3zd: left (%12g) <= row_res (%12g) <= right (%12g) %s", j, left, r,
               right, ok ? "(ok)" : "\t <--- failed");
    }
    if (!rows_ok) ZK_LOG(level_type::warning, kCat, fn, "Verification of equations failed");
    return vars_ok && rows_ok;
}

}  // namespace zk::lp
