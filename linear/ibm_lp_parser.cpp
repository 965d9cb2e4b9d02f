/*
 * Reads a linear program from CPLEX LP text into the storage object and writes the storage back as
 * such text. Reading goes line by line: a keyword at the very start of a line switches the
 * section, and other lines are handled according to the current section. Objective text collects
 * in pending_text until the section changes, while a constraint is parsed as soon as a line with
 * its sense sign arrives. Columns come into being through the objective and the rows, so the
 * bounds and type sections merely look names up and must follow them. Many errors set read_failed
 * and let reading go on, so that one run reports several of them and the final result still turns
 * false. Saving checks the names first, then builds the whole text in memory before handing it
 * over.
 */
#include "linear/ibm_lp_parser.h"

#include <cmath>

#include "framework/util/time_utils.h"

namespace zk::linear {

using logs::category_type;
using logs::level_type;
using lp_data_section = ibm_lp_parser::lp_data_section;

namespace {
constexpr category_type kCat = category_type::linr;
constexpr const char* kParse = "zk::linear::ibm_lp_parser::parse_file_data";
// The callers test for sense_bad before they use the value: parse_row and apply_bound treat
// whatever is neither sense_e nor sense_l as "greater", so a bad sense let through would pass as
// ">=".
constexpr int sense_e = 0, sense_l = 1, sense_g = 2, sense_bad = -1;

bool is_sign(char c) { return c == '<' || c == '=' || c == '>'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A number with an optional sign (blanks between sign and digits allowed).
bool lp_number(std::string_view s, double& v) {
    // Blanks are dropped throughout the word, not just at its ends, because number parsing works
    // on one unbroken word: "- 2.5" is handed on as "-2.5".
    s = trim_blanks(s);
    std::string w;
    for (char c : s)
        if (!is_blank(c)) w += c;
    return lp_parser_base::parse_number_word(w, v);
}

// Sense from the run of sign characters starting at p.
int read_sense(std::string_view s, std::size_t p, std::string& shown) {
    // Position p must lie on a sign character. At most two characters decide the sense, and
    // callers skip the whole run themselves. "<", "<=" and "=<" all give sense_l, while "==" and
    // "<>" match no case and give sense_bad.
    const char a = s[p];
    const char b = p + 1 < s.size() && is_sign(s[p + 1]) ? s[p + 1] : '\0';
    shown.assign(1, a);
    if (b) shown += b;
    if (a == '<' && (b == '\0' || b == '=')) return sense_l;
    if (a == '>' && (b == '\0' || b == '=')) return sense_g;
    if (a == '=' && b == '\0') return sense_e;
    if (a == '=' && (b == '<')) return sense_l;
    if (a == '=' && (b == '>')) return sense_g;
    return sense_bad;
}
}  // namespace

ibm_lp_parser::ibm_lp_parser() {
    format_name = "CPLEX_LP";
    comment_char = '\\';
}

const char* ibm_lp_parser::section_name(lp_data_section s) const {
    switch (s) {
        case lp_data_section::none: return "";
        // The storage pointer is tested first, so the name can be asked for before a storage
        // exists; it then reads "minimize".
        case lp_data_section::objective: return storage && storage->maximize ? "maximize" : "minimize";
        case lp_data_section::constraints: return "subject to";
        case lp_data_section::bounds: return "bounds";
        case lp_data_section::integers: return "integers";
        case lp_data_section::generals: return "generals";
        case lp_data_section::binaries: return "binaries";
        case lp_data_section::semi_continuous: return "semi-continuous";
        case lp_data_section::sos: return "sos";
        case lp_data_section::end: return "end";
    }
    return "";
}

// Closes the section that ends before opening the next one. The result tells whether text was
// waiting, not whether it parsed well; parse errors show up in read_failed.
bool ibm_lp_parser::set_new_data_section(const std::string& keyword, lp_data_section s) {
    ZK_LOG(level_type::info, kCat, "zk::linear::ibm_lp_parser::set_new_data_section", "%s file: tag <%s>[code=%d] in line %d",
           format_name, keyword, static_cast<int>(s), position.line_number);
    bool pending = !pending_text.empty();
    if (pending) {
        if (section == lp_data_section::objective) {
            // The number of 'x' characters is a cheap guess at the number of columns and serves
            // for reserving memory alone. A low guess costs some reallocation but changes no
            // result; the floor of 8 covers short texts and names without an 'x'.
            std::size_t est = 0;
            for (char c : pending_text)
                if (c == 'x') ++est;
            if (est < 8) est = 8;
            column_names.reserve(est);
            storage->reserve_columns(est);
            storage->reserve_cells(4 * est);
            // This has to run while section still says objective, because parse_function
            // recognises an unnamed objective by the section together with an empty row name.
            parse_function(pending_text, lp::name_t(storage->objective_name));
        } else if (section == lp_data_section::constraints) {
            // A complete constraint has already been parsed and cleared by parse_row, so text left
            // over here belongs to a row whose sense sign did not come before the section ended.
            ZK_LOG(level_type::error, kCat, "zk::linear::ibm_lp_parser::set_new_data_section",
                   "Constraint <%s> has no sense and is dropped. \t__ Info: %s", current_row_name,
                   position.to_string(true));
            read_failed = true;
        }
        pending_text.clear();
    }
    section = s;
    return pending;
}

// Finds or creates the column and adds the value to its objective coefficient. False together with
// a zero value is no failure: parse_function ignores it in that case.
bool ibm_lp_parser::add_new_objective_item(const lp::name_t& column, double value) {
    auto it = column_names.find(column);
    std::size_t c;
    if (it != column_names.end()) {
        // A term repeated in the objective adds to the coefficient already there.
        c = it->second;
        double old = 0;
        // Entries are searched one after another, which happens just for repeated names. With no
        // entry for the column, as after an earlier "0 x", old stays 0.
        for (const auto& e : storage->objective.entries)
            if (e.index == c) old = e.value;
        // Terms that cancel, such as "2 x - 2 x", store an explicit zero and count as success, so
        // the expression is not reported as failed.
        if (old + value == 0) return storage->objective.set_entry(c, 0.0), true;
        return storage->set_objective_coefficient(c, old + value);
    }
    c = storage->add_column(column);
    column_names.emplace(column, c);
    // The column is already registered at this point. A term like "0 y" therefore fixes the place
    // of y in the column order without storing a coefficient, which is what the writer counts on.
    if (value == 0) return false;
    return storage->set_objective_coefficient(c, value);
}

// Adds one coefficient to a row that must already be in row_names. The column is created before
// the value and the row are looked at, so a zero term still declares its variable.
bool ibm_lp_parser::add_new_cell(const lp::name_t& row, const lp::name_t& column, double value) {
    auto it = column_names.find(column);
    std::size_t c;
    if (it == column_names.end()) {
        c = storage->add_column(column);
        column_names.emplace(column, c);
    } else {
        c = it->second;
    }
    if (value == 0) return false;
    auto r = row_names.find(row);
    if (r == row_names.end()) {
        ZK_LOG(level_type::error, kCat, "zk::linear::ibm_lp_parser::add_new_cell",
               "There is no row (equation) with this name <%s> in %s file! \t__ Info: %s", row, format_name,
               position.to_string(true));
        return false;
    }
    // A variable repeated within one row adds to its coefficient.
    for (auto k = storage->cells.size(); k-- > 0;) {
        lp::cell_t& cell = storage->cells[k];
        // Rows are filled one after another, so the cells of the current row sit at the end of the
        // list and the first cell of another row ends the search. With cells r1:x, r2:x, r2:y, a
        // further x in r2 passes y, meets x and adds to it.
        if (cell.row != r->second) break;
        if (cell.column == c) {
            // If the sum becomes zero the cell stays in the list with value 0; save_data_to_file
            // skips such cells.
            cell.value += value;
            return true;
        }
    }
    return storage->add_cell(lp::cell_t{static_cast<std::uint32_t>(r->second), static_cast<std::uint32_t>(c), value});
}

// Cuts the expression into signed terms, splits each into coefficient and name, and passes it to
// add_new_objective_item or add_new_cell. Malformed text stops the loop at once, and terms stored
// before that point stay stored. A term the storage refuses turns the result false but lets the
// following terms through.
bool ibm_lp_parser::parse_function(std::string& expr, const lp::name_t& row) {
    constexpr const char* fn = "zk::linear::ibm_lp_parser::parse_function";
    const bool objective = !storage->objective_name.empty() ? row.view() == storage->objective_name
                                                            : (section == lp_data_section::objective && row.empty());
    std::size_t ob = expr.find('[');
    // Brackets are looked for before any term is stored, so a quadratic expression leaves no part
    // of its linear terms behind. The search for ']' merely serves the messages.
    if (ob != std::string::npos) {
        std::size_t cb = expr.find(']', ob);
        if (cb == std::string::npos) {
            ZK_LOG(level_type::warning, kCat, fn, "Symbol ']' after symbol '[' (pos = %zd) not found!", ob);
        } else {
            if (cb > ob + 3)
                ZK_LOG(level_type::warning, kCat, "zk::linear::ibm_lp_parser::parse_quad_function",
                       "Quadratic function = \"%s\" __ in row = %s", expr.substr(ob + 1, cb - ob - 1), row);
        }
        ZK_LOG(level_type::error, kCat, fn, "%s format: quadratic terms are not supported; the read fails. \t__ Info: %s",
               format_name, position.to_string(true));
        read_failed = true;
        return false;
    }
    bool result = true;
    std::size_t p = 0;
    const std::size_t n = expr.size();
    while (p < n) {
        while (p < n && is_blank(expr[p])) ++p;
        // Text made of blanks alone ends here and counts as success with no terms.
        if (p >= n) return result;
        double sign = 1;
        if (expr[p] == '-' || expr[p] == '+') {
            if (expr[p] == '-') sign = -1;
            ++p;
            while (p < n && is_blank(expr[p])) ++p;
        }
        // The term runs from p up to the next plus or minus sign, or to the end of the text. That
        // sign is left in place and read as the sign of the next term.
        std::size_t e = p;
        while (e < n) {
            const char c = expr[e];
            // A second sign right after the first ends an empty term ("--1 x" became
            // the variable "-1 x").
            if ((c == '+' || c == '-') && e == p) break;
            if (c == '+' || c == '-') {
                // A sign right after a numeric mantissa's 'e' belongs to its exponent.
                const char prev = expr[e - 1];
                bool exponent = false;
                // In "2.5e+3 x" everything before the 'e' is digits and points, so the plus stays
                // inside the term. In "2 e+3 y" the blank before the 'e' breaks that rule, and the
                // text reads as 2 times e plus 3 times y. A lone "e" at the start of a term is a
                // name, hence the test against p.
                if ((prev == 'e' || prev == 'E') && e - 1 > p) {
                    exponent = true;
                    for (std::size_t q = p; q < e - 1; ++q)
                        if (!is_digit(expr[q]) && expr[q] != '.') exponent = false;
                    if (!(is_digit(expr[e - 2]) || expr[e - 2] == '.')) exponent = false;
                }
                if (!exponent) break;
            }
            ++e;
        }
        std::string_view term(expr.data() + p, e - p);
        // An empty term arises from a sign at the end of the text, as in "3 x +", or from two
        // signs in a row.
        if (trim_blanks(term).empty()) {
            ZK_LOG(level_type::error, kCat, fn, "%s format: a sign without a term in <%s>. \t__ Info: %s", format_name,
                   expr, position.to_string(true));
            read_failed = true;
            return false;
        }
        std::string_view coef_text, name_text;
        // An explicit '*' settles the split, so "3*x" needs no guessing where the number ends.
        // Without it the leading run of digits, points and blanks is the coefficient.
        std::size_t star = term.find('*');
        if (star != std::string_view::npos) {
            coef_text = term.substr(0, star);
            name_text = trim_blanks(term.substr(star + 1));
        } else {
            std::size_t q = 0;
            while (q < term.size() && (is_digit(term[q]) || term[q] == '.' || is_blank(term[q]))) ++q;
            // An 'e' straight after the digits is taken as an exponent if a digit follows, with or
            // without a sign between. "2e3 x" is 2000 times x, "2ex" is 2 times ex, and "3 e1" is
            // 3 times e1 because a blank stands before the 'e'.
            if (q < term.size() && q > 0 && (term[q] == 'e' || term[q] == 'E') &&
                (is_digit(term[q - 1]) || term[q - 1] == '.')) {
                std::size_t r = q + 1;
                if (r < term.size() && (term[r] == '+' || term[r] == '-')) ++r;
                if (r < term.size() && is_digit(term[r])) {
                    while (r < term.size() && is_digit(term[r])) ++r;
                    q = r;
                }
            }
            coef_text = term.substr(0, q);
            name_text = trim_blanks(term.substr(q));
        }
        if (name_text.empty() && star == std::string_view::npos && objective) {
            // A constant of the objective is its objective constant.
            double v = 0;
            if (!lp_number(coef_text, v)) {
                number_error("objective constant");
                return false;
            }
            // Constants add up, so an objective holding "+ 10 - 3" raises the constant by 7 in
            // total.
            storage->objective_constant += sign * v;
            ZK_LOG(level_type::info, kCat, fn, "Objective constant term <%s> added: c0 = %s", std::string(term),
                   lp::exact_text(storage->objective_constant));
            p = e;
            continue;
        }
        // Within a row a bare number has no place to go, since the right-hand side comes from
        // behind the sense sign. The read is failed rather than the constant dropped.
        if (name_text.empty() && star == std::string_view::npos) {
            ZK_LOG(level_type::warning, kCat, fn, "Variable name in string <%s> not found!", std::string(term));
            ZK_LOG(level_type::error, kCat, fn, "%s format: constant terms are not supported; the read fails. \t__ Info: %s",
                   format_name, position.to_string(true));
            read_failed = true;
            return false;
        }
        if (name_text.empty()) {
            ZK_LOG(level_type::warning, kCat, fn, "Variable name in string <%s> is empty! (pos: %zd)", std::string(term),
                   star + 1);
            read_failed = true;
            return false;
        }
        // A missing coefficient means 1, and the sign is applied afterwards: "- x" gives -1, and
        // so does "- 1 x".
        double coef = 1;
        if (!trim_blanks(coef_text).empty() && !lp_number(coef_text, coef)) {
            number_error("coefficient");
            return false;
        }
        coef *= sign;
        if (!check_name_length(name_text)) return false;
        lp::name_t name(name_text);
        const bool stored = objective ? add_new_objective_item(name, coef) : add_new_cell(row, name, coef);
        // Both add methods return false for a zero coefficient, so false counts as a failure just
        // for a nonzero one.
        if (!stored && coef != 0) result = false;
        p = e;
    }
    return result;
}

// Marks the read as failed but leaves pending_text alone; parse_row has to clear it itself, or the
// text of the refused row would run into the next one.
void ibm_lp_parser::refuse_sense(const char* fn, const std::string& shown) {
    ZK_LOG(level_type::warning, kCat, fn, "Incorrect sign (%s) in equation. \t__ Info: %s", shown, position.to_string(true));
    read_failed = true;
}

// Takes one line of a constraint, starting at pos, which is read but not advanced. Without a sign
// character the line is stored in pending_text and true is returned, so a row may span several
// lines. The line with the sense completes the row.
bool ibm_lp_parser::parse_row(std::string_view line, std::size_t& pos) {
    constexpr const char* fn = "zk::linear::ibm_lp_parser::parse_row";
    std::size_t s = pos;
    while (s < line.size() && !is_sign(line[s])) ++s;
    if (s >= line.size()) {
        pending_text.append(line.substr(pos));
        // The blank keeps the last word of this line from growing together with the first word of
        // the next.
        pending_text += ' ';
        return true;
    }
    pending_text.append(line.substr(pos, s - pos));
    {
        // "lo <= expression <= hi" on one line: a ranged row.
        double lo = 0;
        // The two sign runs are located before anything is decided. A second run together with a
        // plain number in front of the first marks a ranged row: "-2 <= x + y <= 8" gives lo = -2,
        // the expression " x + y " and hi = 8. Otherwise control falls through to the ordinary
        // form.
        std::size_t s2 = s;
        while (s2 < line.size() && is_sign(line[s2])) ++s2;
        const std::size_t expr_begin = s2;
        while (s2 < line.size() && !is_sign(line[s2])) ++s2;
        if (s2 < line.size() && lp_number(pending_text, lo)) {
            std::string shown1, shown2;
            const int a = read_sense(line, s, shown1), b = read_sense(line, s2, shown2);
            std::size_t r2 = s2;
            while (r2 < line.size() && is_sign(line[r2])) ++r2;
            double hi = 0;
            // Both signs must point the same way and be inequalities. "2 <= x >= 5" or an '=' on
            // either side is refused, and so is a sense_bad, since it equals neither allowed
            // value.
            if (a != b || (a != sense_l && a != sense_g) || !lp_number(line.substr(r2), hi)) {
                ZK_LOG(level_type::error, kCat, fn, "%s format: malformed ranged constraint. \t__ Info: %s", format_name,
                       position.to_string(true));
                read_failed = true;
                pending_text.clear();
                return false;
            }
            // "8 >= x >= 2" is read as lo = 8 and hi = 2; swapping turns it into the range from 2
            // to 8.
            if (a == sense_g) std::swap(lo, hi);
            if (row_names.count(current_row_name)) {
                ZK_LOG(level_type::warning, kCat, fn,
                       "Equation (row) name <%s> (index = %d) is duplicated in %s file! \t__ Info: %s", current_row_name,
                       static_cast<int>(row_names[current_row_name]), format_name, position.to_string(true));
                read_failed = true;
                pending_text.clear();
                return false;
            }
            // The kind L is nominal for a ranged row, as the two limits carry the meaning. The
            // writer likewise recognises such a row by finite, differing limits and not by its
            // kind.
            const std::size_t idx = storage->add_row_info(lp::L, current_row_name);
            storage->rows[idx].lower = lo;
            storage->rows[idx].upper = hi;
            // The name must be registered before parse_function runs, because add_new_cell finds
            // the row through row_names and refuses terms of an unknown row.
            row_names.emplace(current_row_name, idx);
            // pending_text held the lower limit until now and is reused for the expression, since
            // parse_function takes a string by reference.
            pending_text.assign(line.substr(expr_begin, s2 - expr_begin));
            const bool ok = parse_function(pending_text, current_row_name);
            pending_text.clear();
            // An empty name tells parse_file_data that the next row without a label needs a
            // generated one.
            current_row_name.clear();
            return ok;
        }
    }
    std::size_t r = s;
    while (r < line.size() && is_sign(line[r])) ++r;
    while (r < line.size() && is_blank(line[r])) ++r;
    if (r >= line.size()) {
        ZK_LOG(level_type::warning, kCat, fn, "Line has no right part. \t__ Info: %s", position.to_string(true));
        return false;
    }
    double rhs = 0;
    std::string_view rtext = line.substr(r);
    // The entire rest of the line must be one number, so variables to the right of the sense, as
    // in "x <= 4 y", fail the read.
    if (!lp_number(rtext, rhs)) {
        ZK_LOG(level_type::error, kCat, fn, "%s format: right-hand side <%s> is not a number. \t__ Info: %s", format_name,
               std::string(rtext), position.to_string(true));
        read_failed = true;
        pending_text.clear();
        return false;
    }
    std::string shown;
    const int sense = read_sense(line, s, shown);
    if (sense == sense_bad) {
        refuse_sense(fn, shown);
        pending_text.clear();
        return false;
    }
    // The name is checked before the row is added, so a duplicate leaves no second row in the
    // storage.
    auto it = row_names.find(current_row_name);
    if (it != row_names.end()) {
        ZK_LOG(level_type::warning, kCat, fn, "Equation (row) name <%s> (index = %d) is duplicated in %s file! \t__ Info: %s",
               current_row_name, static_cast<int>(it->second), format_name, position.to_string(true));
        read_failed = true;
        pending_text.clear();
        return false;
    }
    const std::uint8_t kind = sense == sense_e ? lp::E : sense == sense_l ? lp::L : lp::G;
    // The order matters: the row is created first because its index is needed for the right-hand
    // side and for row_names, and the terms come last because add_new_cell looks the row up by
    // name.
    const std::size_t idx = storage->add_row_info(kind, current_row_name);
    storage->set_rhs(idx, rhs);
    row_names.emplace(current_row_name, idx);
    const bool ok = parse_function(pending_text, current_row_name);
    pending_text.clear();
    current_row_name.clear();
    return ok;
}

// Applies one comparison between a value and a column name, in either order. It returns true when
// a bound was set. An unknown name gives a plain false without read_failed, so the caller can warn
// and go on.
bool ibm_lp_parser::apply_bound(std::string_view left, int sense, std::string_view right) {
    auto classify = [&](std::string_view tok, double& v) -> int {  // 0 value, 1 name
        // The infinity words are compared in lower case and before the number test, so "INF" and
        // "Infinity" work too, and a variable with such a name cannot be addressed in the bounds
        // section.
        const std::string l = to_lower(tok);
        if (l == "+inf" || l == "inf" || l == "+infinity" || l == "infinity") { v = lp::infinity; return 0; }
        if (l == "-inf" || l == "-infinity") { v = -lp::infinity; return 0; }
        if (lp_number(tok, v)) return 0;
        // A token that is not a number counts as a name once it holds a character above 64, that
        // is from 'A' upwards. The cast to unsigned lets bytes beyond ASCII count as well. A token
        // like "12%" has none and is reported as a bad number.
        for (char c : tok)
            if (static_cast<unsigned char>(c) > 64) return 1;
        return -1;
    };
    double lv = 0, rv = 0;
    const int lk = classify(left, lv), rk = classify(right, rv);
    if (lk < 0 || rk < 0) {
        number_error("bounds");
        return false;
    }
    // Two names or two values define no bound.
    if (lk == rk) return false;
    const std::string_view name = lk == 1 ? left : right;
    const double value = lk == 1 ? rv : lv;
    auto it = column_names.find(lp::name_t(name));
    if (it == column_names.end()) return false;
    lp::item_info& col = storage->columns[it->second];
    // The side of the value decides which limit is meant: "3 <= x" sets the lower one, "x <= 3"
    // the upper one, and ">=" swaps the two roles.
    bool set_lower = false, set_upper = false;
    if (sense == sense_e) {
        // An equation fixes the variable by setting both limits, and is accepted with the name on
        // the left: "x = 5" is taken, "5 = x" is not.
        if (lk != 1) return false;
        set_lower = set_upper = true;
    } else if (sense == sense_l) {
        (lk == 0 ? set_lower : set_upper) = true;
    } else {
        (lk == 0 ? set_upper : set_lower) = true;
    }
    // A lower bound of plus infinity or an upper bound of minus infinity would leave the variable
    // no finite value. Since "=" sets both limits, "x = inf" is refused here as well.
    if ((set_lower && value == lp::infinity) || (set_upper && value == -lp::infinity)) {
        ZK_LOG(level_type::error, kCat, "zk::linear::ibm_lp_parser::parse_bound",
               "%s format: invalid use of <%s> as %s bound of <%s>. \t__ Info: %s", format_name,
               lp::value_text(value), set_lower ? "lower" : "upper", std::string(name), position.to_string(true));
        read_failed = true;
        return false;
    }
    if (set_lower) col.lower = value;
    if (set_upper) col.upper = value;
    return true;
}

// Handles three forms: "x free", one comparison such as "x <= 4", and a double one such as "1 <= x
// <= 4". Here pos must be the index of the first nonblank character. False makes the caller print
// a warning.
bool ibm_lp_parser::parse_bound(std::string_view line, std::size_t& pos) {
    constexpr const char* fn = "zk::linear::ibm_lp_parser::parse_bound";
    std::size_t te = pos + 1;
    while (te < line.size() && !is_blank(line[te])) ++te;
    std::size_t s = pos + 1;
    while (s < line.size() && !is_sign(line[s])) ++s;
    // Without a sign character the word after the name has to be "free", in any letter case, and
    // it removes both limits.
    if (s >= line.size()) {
        std::string_view name = line.substr(pos, te - pos);
        std::string rest = to_lower(trim_blanks(line.substr(te)));
        if (rest != "free") return false;
        auto it = column_names.find(lp::name_t(name));
        if (it == column_names.end()) return false;
        storage->columns[it->second].lower = -lp::infinity;
        storage->columns[it->second].upper = lp::infinity;
        return true;
    }
    // The left token ends at the first blank or the first sign, whichever comes earlier. In "x<=4"
    // there is no blank, so the sign cuts it; in "x <= 4" the blank does.
    std::string_view left = trim_blanks(line.substr(pos, std::min(s, te) - pos));
    std::size_t r = s;
    while (r < line.size() && is_sign(line[r])) ++r;
    if (r >= line.size()) {
        ZK_LOG(level_type::warning, kCat, fn, "Line <bounds> has no right part. \t__ Info: %s", position.to_string(true));
        return false;
    }
    std::string shown;
    const int sense = read_sense(line, s, shown);
    if (sense == sense_bad) {
        refuse_sense(fn, shown);
        return false;
    }
    while (r < line.size() && is_blank(line[r])) ++r;
    std::size_t me = r + 1;
    while (me < line.size() && !is_blank(line[me]) && !is_sign(line[me])) ++me;
    // When just blanks follow the sign, r equals the line length and me is one past it; the clamp
    // keeps the substring within the line and makes it empty.
    std::string_view middle = line.substr(r, std::min(me, line.size()) - r);
    // The first comparison takes effect before the rest of the line is examined. For "1 <= x <= 4"
    // it sets the lower limit to 1, and the middle token x then serves as the left side of the
    // second comparison.
    bool ok = apply_bound(left, sense, middle);
    std::size_t s2 = me;
    while (s2 < line.size() && !is_sign(line[s2])) ++s2;
    if (s2 >= line.size()) {
        const std::string_view after = trim_blanks(line.substr(std::min(me, line.size())));
        if (!after.empty())
            ZK_LOG(level_type::warning, kCat, fn, "Line <bounds> holds <%s> after its bound: it is not read. \t__ Info: %s",
                   std::string(after), position.to_string(true));
        return ok;
    }
    std::size_t r2 = s2;
    while (r2 < line.size() && is_sign(line[r2])) ++r2;
    if (r2 >= line.size()) {
        ZK_LOG(level_type::warning, kCat, fn, "Line <bounds> has no second right part. \t__ Info: %s",
               position.to_string(true));
        return false;
    }
    const int sense2 = read_sense(line, s2, shown);
    if (sense2 == sense_bad) {
        refuse_sense(fn, shown);
        return false;
    }
    std::string_view last = trim_blanks(line.substr(r2));
    if (last.empty()) return ok;
    // The second comparison stands first in the expression so that it is carried out even if the
    // first one failed; the other way round, short-circuiting would skip it.
    return apply_bound(middle, sense2, last) && ok;
}

// Reads a blank-separated list of names and sets the kind of each column, moving pos along. An
// unknown name ends the line: the names before it keep their new kind, those after it are not
// looked at.
bool ibm_lp_parser::parse_var_type(lp_data_section s, std::string_view line, std::size_t& pos) {
    while (pos < line.size()) {
        while (pos < line.size() && is_blank(line[pos])) ++pos;
        if (pos >= line.size()) break;
        std::size_t e = pos + 1;
        while (e < line.size() && line[e] != ':' && !is_blank(line[e])) ++e;
        std::string_view word = line.substr(pos, e - pos);
        pos = e;
        auto it = column_names.find(lp::name_t(word));
        if (it == column_names.end()) {
            ZK_LOG(level_type::warning, kCat, "zk::linear::ibm_lp_parser::parse_var_type", "Unknown variable <%s>. \t__ Info: %s",
                   std::string(word), position.to_string(true));
            return false;
        }
        lp::item_info& col = storage->columns[it->second];
        // Both words lead to the same integer kind, so the difference between the two sections is
        // not kept; the writer puts all integer columns under "generals".
        if (s == lp_data_section::integers || s == lp_data_section::generals) col.kind = lp::column_kind::integer;
        else if (s == lp_data_section::binaries) {
            // The bounds section normally precedes this one, so limits given there are already in
            // place and differ from the defaults. The writer depends on this step, as it leaves
            // out the bounds of a binary column with limits 0 and 1.
            col.kind = lp::column_kind::binary;
            // A binary variable left with the default bounds lies in [0, 1].
            if (col.lower == 0 && col.upper == lp::infinity) col.upper = 1;
        }
        else if (s == lp_data_section::semi_continuous) col.kind = lp::column_kind::semi_continuous;
    }
    return true;
}

// Loads the text, walks through its lines and closes the last section. True requires valid column
// infos, no refused input and a storage that is not empty.
bool ibm_lp_parser::parse_file_data(const std::string& file_name) {
    stopwatch watch;
    watch.start();
    if (!load_data(file_name)) return false;
    position.reset();
    // The name maps hold indices into the storage, so entries from an earlier read must not
    // survive into this one.
    row_names.clear();
    column_names.clear();
    pending_text.clear();
    current_row_name.clear();
    section = lp_data_section::none;
    sos_warned = false;
    // The sense field matters for objective words alone, 1 for maximize and 0 for minimize; other
    // words carry -1. Since one word is compared, "subject to" is recognised by "subject".
    struct keyword { const char* word; lp_data_section s; int sense; };
    static const keyword keywords[] = {
        {"max", lp_data_section::objective, 1}, {"maximize", lp_data_section::objective, 1},
        {"maximum", lp_data_section::objective, 1}, {"maximise", lp_data_section::objective, 1},
        {"min", lp_data_section::objective, 0}, {"minimize", lp_data_section::objective, 0},
        {"minimum", lp_data_section::objective, 0}, {"minimise", lp_data_section::objective, 0},
        {"subj", lp_data_section::constraints, -1}, {"subject", lp_data_section::constraints, -1},
        {"s.t.", lp_data_section::constraints, -1}, {"st.", lp_data_section::constraints, -1},
        {"st", lp_data_section::constraints, -1}, {"such", lp_data_section::constraints, -1},
        {"bound", lp_data_section::bounds, -1}, {"bounds", lp_data_section::bounds, -1},
        {"int", lp_data_section::integers, -1}, {"integer", lp_data_section::integers, -1},
        {"integers", lp_data_section::integers, -1}, {"gen", lp_data_section::generals, -1},
        {"general", lp_data_section::generals, -1}, {"generals", lp_data_section::generals, -1},
        {"bin", lp_data_section::binaries, -1}, {"binary", lp_data_section::binaries, -1},
        {"binaries", lp_data_section::binaries, -1}, {"semi", lp_data_section::semi_continuous, -1},
        {"semis", lp_data_section::semi_continuous, -1}, {"semi-continuous", lp_data_section::semi_continuous, -1},
        {"sos", lp_data_section::sos, -1}, {"end", lp_data_section::end, -1},
    };
    std::size_t offset = 0, line_start = 0;
    std::string_view line;
    while (next_line(offset, line, line_start)) {
        position.line_number += 1;
        position.first = line_start;
        position.second = 0;
        if (line.size() >= 2) position.line = line;
        if (line.size() < 2) continue;
        std::size_t c = 0;
        while (c < line.size() && is_blank(line[c])) ++c;
        if (c >= line.size() || line[c] == comment_char) continue;
        // The trailing comment is cut off before the searches that follow, so a colon or a sign
        // inside it is not mistaken for a label or a constraint.
        std::size_t cut = line.find(comment_char, c + 1);
        if (cut != std::string_view::npos) line = line.substr(0, cut);
        position.second = c;
        const bool colon = line.find(':', c) != std::string_view::npos;
        // A keyword counts at column zero only. An indented line is data even if it begins with
        // "st" or "bin", which lets variables and rows carry such names; the writer indents its
        // data lines for this reason.
        if (c == 0) {
            std::size_t e = 1;
            while (e < line.size() && line[e] != ':' && !is_blank(line[e])) ++e;
            const std::string word = to_lower(line.substr(0, e));
            const keyword* k = nullptr;
            for (const keyword& kw : keywords)
                if (word == kw.word) k = &kw;
            if (k) {
                if (k->s == lp_data_section::objective) {
                    storage->maximize = k->sense == 1;
                    std::size_t q = e;
                    while (q < line.size() && is_blank(line[q])) ++q;
                    // The word scan stops at a colon too, so "max: 3 x" is recognised. The colon
                    // belongs to the keyword here and is stepped over, or the rest would look like
                    // a line with an empty label.
                    if (q < line.size() && line[q] == ':') {
                        ++q;
                        while (q < line.size() && is_blank(line[q])) ++q;
                    }
                    if (q < line.size()) {
                        // An objective on the keyword's own line is read like the following lines.
                        set_new_data_section(word, k->s);
                        // The line is shortened to the part behind the keyword and handled as
                        // ordinary data: "max: 3 x + 2 y" goes on as "3 x + 2 y". The section was
                        // switched just before, so the text lands in the objective.
                        line = line.substr(q);
                        c = 0;
                        goto data_line;
                    }
                }
                if (k->s == lp_data_section::constraints) {
                    // Estimates the number of rows by counting '=' up to the first "ound", which
                    // matches both "bounds" and "Bounds". If it is not found, the count covers the
                    // rest of the text. The figure is used for reserving memory alone.
                    std::size_t est = 0, stop = text.find("ound", offset);
                    if (stop == std::string::npos) stop = text.size();
                    for (std::size_t i = line_start; i < stop; ++i)
                        if (text[i] == '=') ++est;
                    if (est < 8) est = 8;
                    row_names.reserve(est);
                    storage->reserve_rows(est);
                }
                if (k->s == lp_data_section::sos && !sos_warned) {
                    sos_warned = true;
                    ZK_LOG(level_type::warning, kCat, kParse,
                           "%s format: special ordered sets are not supported; the section is ignored. \t__ Info: %s",
                           format_name, position.to_string(true));
                }
                set_new_data_section(word, k->s);
                continue;
            }
        }
    data_line: {
        std::size_t cur = c;
        lp::name_t line_name;
        bool named = false;
        // The colon is searched for again because the jump from the keyword branch arrives with a
        // shortened line. In "max obj: 3 x" the remaining colon labels the objective.
        const bool has_colon = line.find(':', cur) != std::string_view::npos;
        (void)colon;
        // Splits off a label such as "c1: x + y <= 4". Blanks before the colon are allowed. Bounds
        // and sos lines keep their colons, as no row or objective is named there.
        if (has_colon && section != lp_data_section::bounds && section != lp_data_section::none &&
            section != lp_data_section::sos) {
            while (cur < line.size() && is_blank(line[cur])) ++cur;
            std::size_t e = cur + 1;
            while (e < line.size() && line[e] != ':' && !is_blank(line[e])) ++e;
            std::string_view name = line.substr(cur, e - cur);
            if (!check_name_length(name)) continue;
            line_name.assign(name);
            named = true;
            cur = e;
            while (cur < line.size() && is_blank(line[cur])) ++cur;
            if (cur < line.size() && line[cur] == ':') ++cur;
            pending_text.clear();
        }
        std::size_t rest = cur;
        while (rest < line.size() && is_blank(line[rest])) ++rest;
        const bool data = rest < line.size();
        switch (section) {
            case lp_data_section::none: break;
            case lp_data_section::objective:
                if (named) {
                    // The name goes to the storage at once, because set_new_data_section later
                    // passes it to parse_function, which tells the objective from a row by
                    // comparing names.
                    storage->objective_name = line_name.str();
                    ZK_LOG(level_type::info, kCat, kParse, "Objective function name from %s file = <%s>", format_name,
                           line_name);
                }
                if (data) {
                    for (std::size_t q = rest; q < line.size(); ++q)
                        if (is_sign(line[q])) {
                            ZK_LOG(level_type::warning, kCat, kParse,
                                   "Equal or inequality sign found in pos <%zd>. \t__ Info: %s", q,
                                   position.to_string(true));
                            // A comparison sign cannot belong to an objective. The text is still
                            // collected below, but the read is already marked as failed.
                            read_failed = true;
                            break;
                        }
                    // Nothing is parsed yet: the objective may run over several lines, and its end
                    // is known when the next keyword or the end of the text arrives.
                    pending_text.append(line.substr(rest));
                    pending_text += ' ';
                } else {
                    ZK_LOG(level_type::warning, kCat, kParse, "Line has no data. \t__ Info: %s", position.to_string(true));
                }
                break;
            case lp_data_section::constraints:
                // Empty pending text means that this line starts a new row; otherwise it continues
                // one and the name stays. A label alone on its line leaves current_row_name set,
                // so the next line picks it up. Without a label the name is built from the number
                // of stored rows, "r_0" for the first.
                if (pending_text.empty()) {
                    if (named) current_row_name = line_name;
                    else if (current_row_name.empty())
                        current_row_name.assign(ring_format("r_%zd", storage->rows.size()).view());
                }
                if (data) parse_row(line, rest);
                else
                    ZK_LOG(level_type::warning, kCat, kParse, "Line in section <%s> has no data. \t__ Info: %s",
                           "subject to", position.to_string(true));
                break;
            case lp_data_section::bounds:
                // a bounds line that sets nothing (a misspelt "free", a name no row or objective holds,
                // two names or two values) would be dropped without a word
                if (data && !parse_bound(line, rest))
                    ZK_LOG(level_type::warning, kCat, kParse, "Line <bounds> sets no bound: <%s> is not used. \t__ Info: %s",
                           std::string(trim_blanks(line)), position.to_string(true));
                break;
            case lp_data_section::integers:
            case lp_data_section::generals:
            case lp_data_section::binaries:
            case lp_data_section::semi_continuous:
                if (data) parse_var_type(section, line, rest);
                break;
            case lp_data_section::sos: break;
            case lp_data_section::end:
                ZK_LOG(level_type::warning, kCat, kParse,
                       "Text after <end> is not read, from <%s> on. \t__ Info: %s", std::string(trim_blanks(line)),
                       position.to_string(true));
                // The first data line behind "end" stops the reading, so the warning appears once
                // and not for each further line.
                goto finished;
        }
    }
    }
finished:
    // A text that stops without a further keyword may still hold an objective or an unfinished
    // constraint. Passing the current section flushes it and leaves section unchanged, so the
    // message below can still tell whether "end" was seen.
    if (!pending_text.empty()) set_new_data_section("(end of text)", section);
    watch.stop();
    const bool invalid = storage->has_invalid_column();
    if (invalid)
        ZK_LOG(level_type::warning, kCat, kParse, "%s format: invalid column infos (column names are empty)", format_name);
    finish_reading(kParse, section == lp_data_section::end ? " (OK)" : " (no <END>)", watch, file_name, true);
    return !invalid && !read_failed && !storage->is_empty();
}

namespace {
// Names that LP text can carry as they are: no blank, no operator, not
// starting with a digit, a point or a sign; "e"/"E" + digit would be an exponent.
bool lp_writable(std::string_view n) {
    if (n.empty()) return false;
    // A leading digit would be taken as a coefficient: the name "2y" would come back as 2 times y.
    if (is_digit(n[0]) || n[0] == '.') return false;
    for (char c : n)
        if (is_blank(c) || std::string_view("+-*/:<>=[]^\\\"").find(c) != std::string_view::npos) return false;
    return true;
}
}  // namespace

// Writes the storage as LP text that parse_file_data can take up again. Columns without a name
// pass the check and are left out of every section.
bool ibm_lp_parser::save_data_to_file(const std::string& file_name) {
    constexpr const char* fn = "zk::linear::ibm_lp_parser::save_data_to_file";
    stopwatch watch;
    // The names are checked ahead of begin_saving, so a name that would change its meaning when
    // read back stops the save before it has begun.
    if (storage) {
        const lp::lp_storage& st = *storage;
        for (const lp::item_info& c : st.columns)
            if (!c.name.empty() && !lp_writable(c.name.view())) {
                ZK_LOG(level_type::error, kCat, fn, "Column name <%s> cannot be written as %s text; nothing is written.",
                       c.name, format_name);
                return false;
            }
        for (const lp::item_info& r : st.rows)
            if (!r.name.empty() && (r.name.view().find(':') != std::string_view::npos || r.name.view()[0] == '\\')) {
                ZK_LOG(level_type::error, kCat, fn, "Row name <%s> cannot be written as %s text; nothing is written.", r.name,
                       format_name);
                return false;
            }
    }
    std::string path = file_name;
    if (!begin_saving(path, "lp", watch)) return false;
    const lp::lp_storage& st = *storage;
    std::string out;
    out.reserve(32 * (st.cells.size() + st.rows.size() + st.columns.size()) + 256);
    std::string buf;
    // The sign is written as an operator of its own and the number as its absolute value, which
    // gives " - 2 x" instead of " + -2 x"; the reader refuses two signs in a row.
    auto term = [&](double v, const lp::name_t& name) {
        buf += std::signbit(v) ? " - " : " + ";
        buf += lp::exact_text(std::fabs(v)).view();
        buf += ' ';
        buf += name.view();
        // Long expressions are broken between terms, so a number stays with its name. The blanks
        // after the line break keep the next line away from column zero, where its first word
        // could match a keyword.
        if (buf.size() > 512) {
            out += buf;
            out += "\n    ";
            buf.clear();
        }
    };
    out += ring_format("%c name %s \n", comment_char, st.model_name).view();
    out += st.maximize ? "maximize \n" : "minimize \n";
    out += ring_format("   %s:", st.objective_name.empty() ? std::string("obj") : st.objective_name).view();
    // Every column appears in the objective, in column order, so that a
    // reader creates the columns in the same order (zero where no coefficient).
    std::vector<double> cost(st.columns.size(), 0.0);
    // The sparse objective is spread over one slot per column, so that columns without an entry
    // are written with 0.
    for (const lp::objective_entry& e : st.objective.entries)
        if (e.index < cost.size()) cost[e.index] = e.value;
    for (std::size_t j = 0; j < st.columns.size(); ++j)
        if (!st.columns[j].name.empty()) term(cost[j], st.columns[j].name);
    // The constant is written without a name, which the reader recognises in the objective and
    // adds to the objective constant.
    if (st.objective_constant != 0) {
        buf += st.objective_constant < 0 ? " - " : " + ";
        buf += lp::exact_text(std::fabs(st.objective_constant)).view();
    }
    out += buf;
    buf.clear();
    out += "\nsubject to \n";
    // Cells grouped by row, in stored order within a row.
    const std::size_t nr = st.rows.size();
    // A counting sort: start holds for each row where its cells begin in order, and start[i + 1]
    // is where they end. Three cells in rows 0, 1, 0 give start = 0, 2, 3 and order = 0, 2, 1.
    // Each cell's row must be below nr.
    std::vector<std::size_t> start(nr + 1, 0), order(st.cells.size());
    for (const lp::cell_t& c : st.cells) ++start[c.row + 1];
    for (std::size_t i = 0; i < nr; ++i) start[i + 1] += start[i];
    {
        // The copy serves as write positions that move on with each cell, while start itself must
        // stay intact for the loop over the rows.
        std::vector<std::size_t> fill(start.begin(), start.end() - 1);
        for (std::size_t k = 0; k < st.cells.size(); ++k) order[fill[st.cells[k].row]++] = k;
    }
    for (std::size_t i = 0; i < nr; ++i) {
        const lp::item_info& r = st.rows[i];
        // Rows of kind N are not constraints and have no counterpart below "subject to".
        if (r.kind == lp::N) continue;
        out += ring_format("   %s:", r.name).view();
        // The limits decide, not the kind: a row from 2 to 8 is written as "2 <= ... <= 8". Equal
        // limits are left to the equation form further down.
        const bool ranged = std::isfinite(r.lower) && std::isfinite(r.upper) && r.lower != r.upper;
        if (ranged) out += ring_format(" %s <=", lp::exact_text(r.lower)).view();
        bool any = false;
        for (std::size_t k = start[i]; k < start[i + 1]; ++k) {
            const lp::cell_t& c = st.cells[order[k]];
            if (c.value == 0 || st.columns[c.column].name.empty()) continue;
            term(c.value, st.columns[c.column].name);
            any = true;
        }
        // Some name is needed because the reader refuses a row term made of a number alone. The
        // zero coefficient stores no cell when read back, so the row stays empty.
        if (!any) {
            // A row without cells names some column with a zero coefficient.
            for (const lp::item_info& c : st.columns)
                if (!c.name.empty()) {
                    buf += " 0 ";
                    buf += c.name.view();
                    break;
                }
        }
        out += buf;
        buf.clear();
        // Rows that are not ranged take the first form that fits: equal limits or kind E give "=",
        // a finite upper limit gives "<=", and the rest is written as ">=" with the lower limit.
        if (ranged) out += ring_format(" <= %s \n", lp::exact_text(r.upper)).view();
        else if (r.kind == lp::E || (r.lower == r.upper)) out += ring_format(" = %s \n", lp::exact_text(r.upper)).view();
        else if (std::isfinite(r.upper)) out += ring_format(" <= %s \n", lp::exact_text(r.upper)).view();
        else out += ring_format(" >= %s \n", lp::exact_text(r.lower)).view();
    }
    out += "bounds \n";
    for (const lp::item_info& c : st.columns) {
        if (c.name.empty()) continue;
        const double lo = c.lower, up = c.upper;
        // The reader gives these limits to a binary column by itself. Other limits of a binary
        // column are no default there and go through the cases below.
        if (c.kind == lp::column_kind::binary && lo == 0 && up == 1) continue;
        if (lo == -lp::infinity && up == lp::infinity) out += ring_format("   %s free \n", c.name).view();
        else if (lo == up) out += ring_format("   %s = %s \n", c.name, lp::exact_text(lo)).view();
        else if (up == lp::infinity) {
            // A lower limit of 0 without an upper one is the default, so such a column gets no
            // line.
            if (lo != 0) out += ring_format("   %s >= %s \n", c.name, lp::exact_text(lo)).view();
        } else {
            out += ring_format("   %s <= %s <= %s \n", lp::exact_text(lo), c.name, lp::exact_text(up)).view();
        }
    }
    static const std::pair<const char*, std::uint8_t> lists[] = {
        {"binaries", lp::column_kind::binary}, {"generals", lp::column_kind::integer},
        {"semi-continuous", lp::column_kind::semi_continuous}};
    for (const auto& [word, kind] : lists) {
        std::string names;
        for (const lp::item_info& c : st.columns) {
            if (c.kind != kind || c.name.empty()) continue;
            names += c.name.view();
            names += ' ';
            if (names.size() > 512) {
                names += "\n   ";
            }
        }
        if (names.empty()) continue;
        // The keyword stands at column zero and the names are indented below it, so a variable
        // called "end" or "free" is read as a name. A kind without columns gets no section.
        out += ring_format("%s \n   ", word).view();
        out += names;
        out += '\n';
    }
    // With this keyword the reader reports " (OK)" instead of " (no <END>)".
    out += "end \n";
    // The finished text goes into the member that the reader also scans, replacing what was loaded
    // before; finish_saving receives no text as an argument.
    text = std::move(out);
    return finish_saving(path, watch, fn, false);
}

}  // namespace zk::linear
