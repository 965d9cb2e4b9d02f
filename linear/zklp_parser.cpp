/*
 * Reads and writes a line-based text form of a linear model in which the first character of a line
 * tells its kind: parameters, rows, columns, objective terms or matrix cells. Parameter lines with
 * the row and column counts must come before the lines that use those indexes, because they size
 * the storage that the others fill in. The declared counts are kept and compared with the finished
 * storage at the end. Saving writes the lines in the order that loading needs, with bounds in the
 * bracket form that the column reader takes apart.
 */
#include "linear/zklp_parser.h"

#include <cmath>

#include "framework/util/text_utils.h"
#include "framework/util/time_utils.h"

namespace zk::linear {

using logs::category_type;
using logs::level_type;

namespace {
constexpr category_type kCat = category_type::linr;
constexpr const char* kParse = "zk::linear::zklp_parser::parse_file_data";


// Field delimited by blanks from pos; pos moves to its end.
bool field(std::string_view line, std::size_t& pos, std::string_view& out) {
    while (pos < line.size() && is_blank(line[pos])) ++pos;
    if (pos >= line.size()) return false;
    std::size_t e = pos;
    while (e < line.size() && !is_blank(line[e])) ++e;
    out = line.substr(pos, e - pos);
    pos = e;
    return true;
}

// Reads a whole decimal integer and sets v only on success. A plus sign, a fraction or trailing
// letters make the field malformed. pos has already moved past the field by then, so a caller
// cannot try it again as something else.
bool read_index_field(std::int32_t& v, std::string_view line, std::size_t& pos) {
    std::string_view f;
    if (!field(line, pos, f)) return false;
    std::int64_t x = 0;
    std::size_t i = 0;
    bool neg = false;
    if (f[0] == '-') { neg = true; i = 1; }
    if (i >= f.size()) return false;
    for (; i < f.size(); ++i) {
        if (f[i] < '0' || f[i] > '9') return false;
        x = x * 10 + (f[i] - '0');
        // The limit is tested after each digit, which keeps x far inside 64 bits however long the
        // field is. 2147483647 is accepted and 2147483648 refused, with either sign.
        if (x > 2147483647LL) return false;
    }
    v = static_cast<std::int32_t>(neg ? -x : x);
    return true;
}

// 1: a number, 0: no field, -1: a malformed field.
int read_number_field(double& v, std::string_view line, std::size_t& pos) {
    std::string_view f;
    if (!field(line, pos, f)) return 0;
    return lp_parser_base::parse_number_word(f, v) ? 1 : -1;
}

// Accepts a name with or without quotes and ends it at the first blank or quote. full is a view of
// the uncut text in the line, which callers pass to check_name_length, and it is valid only as
// long as that line is.
bool read_name_field(lp::name_t& name, std::string_view line, std::size_t& pos, std::string_view& full) {
    while (pos < line.size() && (is_blank(line[pos]) || line[pos] == '"')) ++pos;
    std::size_t e = pos;
    while (e < line.size() && !is_blank(line[e]) && line[e] != '"') ++e;
    full = line.substr(pos, e - pos);
    name.assign(full);
    pos = e;
    // Stepping over the closing quote leaves pos behind the name, where the column reader starts
    // to look for bounds.
    if (pos < line.size() && line[pos] == '"') ++pos;
    return !full.empty();
}

// A word that is not exactly one character counts as E. An unknown letter gives 4, which lies
// outside the table of save_data_to_file; that method prints it as "?", and "?" reads back as 4.
std::uint8_t row_kind(std::string_view w) {
    if (w.size() != 1) return lp::E;
    switch (w[0]) {
        case 'E': case 'e': return lp::E;
        case 'L': case 'l': return lp::L;
        case 'G': case 'g': return lp::G;
        case 'N': case 'n': return lp::N;
        default: return 4;
    }
}
}  // namespace

// parse_file_data cuts trailing comments at a literal '#', so a change of comment_char has to be
// made there too.
zklp_parser::zklp_parser() {
    format_name = "ZKLP";
    comment_char = '#';
}

// Takes the next key=value pair from pos and moves pos behind it; on failure pos stays put. In
// "rows=3  columns=4" the first call gives rows and 3, the second columns and 4. Blanks around the
// equals sign are allowed. A missing key, a missing value or a comment character in place of
// either ends the pairs of the line.
bool zklp_parser::next_key_value(std::string& key, std::string& value, std::string_view line, std::size_t& pos) const {
    if (pos >= line.size()) return false;
    std::size_t eq = line.find('=', pos);
    if (eq == std::string_view::npos) return false;
    std::size_t kb = pos;
    while (kb < line.size() && is_blank(line[kb])) ++kb;
    if (kb >= eq) return false;
    if (line[kb] == comment_char) return false;
    std::size_t ke = kb + 1;
    while (ke < line.size() && !is_blank(line[ke]) && line[ke] != '=') ++ke;
    std::size_t vb = eq + 1;
    while (vb < line.size() && is_blank(line[vb])) ++vb;
    if (vb >= line.size() || line[vb] == comment_char) return false;
    std::size_t ve = vb + 1;
    key.assign(line.substr(kb, ke - kb));
    const std::string lk = to_lower(key);
    if (lk == "name" || lk == "objective_name") {
        // Names run to the end of their line and may hold blanks.
        ve = line.size();
        while (ve > vb && is_blank(line[ve - 1])) --ve;
    } else {
        while (ve < line.size() && value_terminators.find(line[ve]) == std::string::npos) ++ve;
    }
    value.assign(line.substr(vb, ve - vb));
    if (key.empty() || value.empty()) return false;
    pos = ve;
    return true;
}

// Applies one parameter to the storage and remembers declared counts for check_counters. Keys are
// matched without regard to case. False means an unknown key or a refused value; the caller logs
// it and decides whether it is fatal.
bool zklp_parser::parse_param(const std::string& k, const std::string& value) {
    if (!storage || k.empty() || value.empty()) return false;
    const std::string key = to_lower(k);
    // Converted for every key, though only the count keys use it. A negative number is treated as
    // 0 in the size test and refused by the keys themselves.
    const int n = util::to_int(value);
    // Counts never size more than the text can hold.
    const bool justified = static_cast<std::size_t>(n > 0 ? n : 0) <= text.size();
    if (key == "name") {
        storage->model_name = value;
        ZK_LOG(level_type::info, kCat, kParse, "Model %s from %s file = %s", key, format_name, value);
        return true;
    }
    if (key == "objective_name") {
        storage->objective_name = value;
        ZK_LOG(level_type::info, kCat, kParse, "<%s> from %s file = %s", key, format_name, value);
        return true;
    }
    // A positive count the text can hold: the storage sized for it and its counter set.
    auto positive_count = [&](std::size_t& counter, auto&& size_storage) {
        // A refused count leaves both the storage and the counter unchanged.
        if (n < 1 || !justified) return false;
        size_storage(static_cast<std::size_t>(n));
        counter = static_cast<std::size_t>(n);
        return true;
    };
    if (key == "rows")
        return positive_count(row_counter, [&](std::size_t count) { storage->resize_rows(count); });
    if (key == "columns") {
        if (n < 1 || !justified) return false;
        const std::size_t c = static_cast<std::size_t>(n);
        // Columns need a path of their own because new ones go through add_column with the
        // placeholder name, which stands until a 'c' line names the column. A repeated key trims
        // or extends the list, so columns=5 followed by columns=3 leaves three.
        if (storage->columns.size() > c) storage->columns.resize(c);
        while (storage->columns.size() < c) storage->add_column(lp::name_t(lp::invalid_column_name));
        column_counter = c;
        return true;
    }
    if (key == "cells")
        return positive_count(cell_counter, [&](std::size_t count) { storage->reserve_cells(count); });
    if (key == "objectives")
        return positive_count(objective_counter, [&](std::size_t count) { storage->reserve_objective(count); });
    // Zero is a valid count here, unlike for rows or cells. Nothing is sized from this number, so
    // it is not held against the text length; it serves only the final comparison.
    if (key == "rhs") {
        if (n < 0) return false;
        rhs_counter = static_cast<std::size_t>(n);
        return true;
    }
    if (key == "bounds") {
        if (n < 0) return false;
        bound_counter = static_cast<std::size_t>(n);
        return true;
    }
    if (key == "c0") {
        double v = 0;
        // The value goes through a local, so a malformed number leaves the stored constant alone.
        if (!parse_number_word(value, v)) return false;
        storage->objective_constant = v;
        return true;
    }
    if (key == "extremum") {
        const std::string v = to_lower(value);
        if (v == "max") storage->maximize = true;
        else if (v == "min") storage->maximize = false;
        else return false;
        return true;
    }
    return false;
}

// Compares the six declared counts with what the storage really holds. It does not stop at the
// first difference, so one run logs them all. A key absent from the file counts as 0: a model with
// two non-zero right-hand sides and no rhs key fails the comparison.
bool zklp_parser::check_counters() const {
    constexpr const char* fn = "zk::linear::zklp_parser::check_counters";
    bool ok = true;
    auto cmp = [&](std::size_t header, std::size_t got, const char* fmt) {
        if (header == got) return;
        ok = false;
        ZK_LOG(level_type::warning, kCat, fn, fmt, header, got);
    };
    cmp(row_counter, storage->rows.size(), "Checking counters: param row count (%zd) != storage row count (%zd)");
    cmp(column_counter, storage->columns.size(),
        "Checking counters: param column count (%zd) != storage column count (%zd)");
    cmp(objective_counter, storage->objective.entries.size(),
        "Checking counters: param objective count (%zd) != storage objective count (%zd)");
    cmp(rhs_counter, storage->nonzero_rhs_count(),
        "Checking counters: param RHS count (%zd) != storage non-zero RHS count (%zd)");
    cmp(bound_counter, storage->bound_count(), "Checking counters: param bound count (%zd) != storage bound count (%zd)");
    cmp(cell_counter, storage->cells.size(), "Checking counters: param cell count (%zd) != storage cell count (%zd)");
    ZK_LOG(level_type::info, kCat, fn, "LP storage: %s", storage->to_string());
    return ok;
}

// Parses the whole text line by line and returns true only if every final check passes. Most
// damaged lines are dropped and reading goes on, so a false result can still leave a partly filled
// storage behind.
bool zklp_parser::parse_file_data(const std::string& file_name) {
    stopwatch watch;
    watch.start();
    if (!load_data(file_name)) return false;
    // Cleared so that a parser used twice does not compare the second file with counts from the
    // first.
    row_counter = column_counter = objective_counter = rhs_counter = bound_counter = cell_counter = 0;
    position.reset();
    std::size_t entries = 0;
    std::size_t offset = 0, line_start = 0;
    std::string_view line;
    while (next_line(offset, line, line_start)) {
        position.first = line_start;
        position.line_number += 1;
        position.second = 0;
        // A data line needs at least a tag, a separator and one character.
        if (line.size() < 3) continue;
        position.line = line;
        std::size_t t = 0;
        while (t < line.size() && is_blank(line[t])) ++t;
        // Skips blank lines and lone tags. It also guarantees that line[t + 1] exists for the test
        // that follows.
        if (t >= line.size() || t == line.size() - 1) continue;
        if (line[t] == '/' && line[t + 1] == '/') continue;
        if (line[t] == comment_char) continue;
        // Everything from a later '#' on is removed, so no field or name on the line can contain
        // that character. The log position keeps the uncut line.
        std::size_t cut = line.find('#', t + 1);
        if (cut != std::string_view::npos) line = line.substr(0, cut);
        const char tag = line[t];
        // Steps over the tag and its separator. After the cut this may lie beyond the end of the
        // line, which the field and key readers test before they touch a character.
        std::size_t pos = t + 2;
        switch (tag) {
            case 'p': {
                std::string key, value;
                // One line may carry several pairs. A refused pair does not stop the ones behind
                // it.
                while (next_key_value(key, value, line, pos)) {
                    if (!parse_param(key, value)) {
                        ZK_LOG(level_type::warning, kCat, kParse,
                               "Unable to set %s input parameter at parsing: key <%s>, value <%s> \t__ Info: %s",
                               format_name, key, value, position.to_string(true));
                        // Without these counts the lines that follow have no properly sized
                        // storage to refer to, so a refusal fails the whole file. Other refused
                        // parameters only cause the warning.
                        if (to_lower(key) == "rows" || to_lower(key) == "columns" || to_lower(key) == "cells" ||
                            to_lower(key) == "objectives")
                            read_failed = true;
                    }
                }
                break;
            }
            // The fields are index, lower limit, kind, upper limit and name, in the order
            // save_data_to_file writes them. All values are gathered in locals first, so a line
            // that breaks off early does not change the row.
            case 'r': {
                std::int32_t idx = 0;
                if (!read_index_field(idx, line, pos) || idx < 0) break;
                double lo = 0, up = 0;
                int got = read_number_field(lo, line, pos);
                // A negative result is a malformed number and is reported; 0 means the field is
                // missing, and the line is dropped without a message.
                if (got < 0) number_error("row limit");
                if (got <= 0) break;
                std::string_view kw;
                if (!field(line, pos, kw)) break;
                got = read_number_field(up, line, pos);
                if (got < 0) number_error("row limit");
                if (got <= 0) break;
                lp::name_t name;
                std::string_view full;
                // A missing name is only a warning, and the limits are still stored under an empty
                // name. A name that fails the length check drops the line.
                if (!read_name_field(name, line, pos, full)) {
                    ZK_LOG(level_type::warning, kCat, kParse, "Unable to get name: index = %d __ Info: %s", idx,
                           position.to_string(true));
                } else if (!check_name_length(full)) {
                    break;
                }
                // The row must already exist through an earlier rows parameter, since the list is
                // not extended here.
                if (static_cast<std::size_t>(idx) < storage->rows.size()) {
                    lp::item_info& r = storage->rows[static_cast<std::size_t>(idx)];
                    r.name = name;
                    r.kind = row_kind(kw);
                    r.lower = lo;
                    r.upper = up;
                } else {
                    ZK_LOG(level_type::warning, kCat, kParse, "Unable to set row info: index = %d, name <%s> __ Info: %s",
                           idx, name, position.to_string(true));
                }
                break;
            }
            case 'c': {
                std::int32_t idx = 0;
                if (!read_index_field(idx, line, pos) || idx < 0) break;
                lp::name_t name;
                std::string_view full;
                if (!read_name_field(name, line, pos, full)) {
                    ZK_LOG(level_type::warning, kCat, kParse, "Unable to get name: index = %d __ Info: %s", idx,
                           position.to_string(true));
                } else if (!check_name_length(full)) {
                    break;
                }
                if (static_cast<std::size_t>(idx) >= storage->columns.size()) {
                    ZK_LOG(level_type::warning, kCat, kParse,
                           "Unable to set column info: index = %d, name <%s> __ Info: %s", idx, name,
                           position.to_string(true));
                    break;
                }
                lp::item_info& col = storage->columns[static_cast<std::size_t>(idx)];
                // Stored before the bounds are looked at, so a line without a bracket part still
                // names the column and leaves its kind and bounds as they were.
                col.name = name;
                // The search starts behind the name, so a name such as x[1] is not mistaken for
                // the bounds.
                std::size_t ob = line.find('[', pos);
                if (ob == std::string_view::npos) break;
                // The shortest content is two one-character numbers and a blank. For "[0 1]b" at
                // offset 0 the closing bracket is at 4, and 4 - 0 - 1 = 3 just passes.
                std::size_t cb = line.find(']', ob + 2);
                if (cb == std::string_view::npos || cb - ob - 1 < 3) break;
                // The kind letter stands directly behind the closing bracket. A missing or other
                // letter, including the 'f' that build_bound_str writes, means continuous.
                const char k = cb + 1 < line.size() ? line[cb + 1] : ' ';
                col.kind = k == 'b' ? lp::column_kind::binary
                           : k == 'i' ? lp::column_kind::integer
                           : k == 'm' ? lp::column_kind::semi_continuous
                                      : lp::column_kind::continuous;
                // Cutting out the inside keeps the closing bracket from sticking to the upper
                // bound when the fields are split at blanks.
                std::string_view inner = line.substr(ob + 1, cb - ob - 1);
                std::size_t q = 0;
                std::string_view lw, uw;
                if (!field(inner, q, lw) || !field(inner, q, uw)) break;
                double lo = 0, up = 0;
                // Both numbers must parse before either is stored, so a column never mixes a new
                // lower bound with an old upper one. The kind has been set by then.
                if (!parse_number_word(lw, lo) || !parse_number_word(uw, up)) {
                    number_error("column bounds");
                    break;
                }
                col.lower = lo;
                col.upper = up;
                break;
            }
            case 't': {
                std::int32_t idx = 0;
                if (!read_index_field(idx, line, pos) || idx < 0) break;
                double v = 0;
                int got = read_number_field(v, line, pos);
                if (got < 0) number_error("objective coefficient");
                // Zero coefficients are not stored and not counted.
                if (got <= 0 || v == 0) break;
                // entries is shared with the cell lines, so the check after the loop receives the
                // joint number of accepted objective terms and cells.
                if (storage->set_objective_coefficient(static_cast<std::size_t>(idx), v)) ++entries;
                else
                    ZK_LOG(level_type::warning, kCat, kParse, "Unable to set objective item: index = %d, coef = %f __ Info: %s",
                           idx, v, position.to_string(true));
                break;
            }
            case 'a': {
                std::int32_t r = 0, c = 0;
                // Both indexes count from 0, as in the storage. A malformed or negative one drops
                // the line without a message, whereas an index that add_cell refuses is logged.
                if (!read_index_field(r, line, pos) || r < 0) break;
                if (!read_index_field(c, line, pos) || c < 0) break;
                double v = 0;
                int got = read_number_field(v, line, pos);
                if (got < 0) number_error("cell value");
                if (got <= 0 || v == 0) break;
                if (storage->add_cell(lp::cell_t{static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c), v})) ++entries;
                else
                    ZK_LOG(level_type::warning, kCat, kParse, "Unable to add cell (%d; %d), value = %f __ Info: %s", r, c,
                           v, position.to_string(true));
                break;
            }
            default:
                // Tags are case-sensitive, so 'R' ends up here. The line is ignored and does not
                // change the result.
                ZK_LOG(level_type::warning, kCat, kParse, "Unknown tag <%c> in %s file. \t__ Info: %s", tag, format_name,
                       position.to_string(true));
                break;
        }
    }
    watch.stop();
    const bool count_ok = storage->check_cell_count(entries, position.error_desc);
    if (!count_ok)
        ZK_LOG(level_type::warning, kCat, kParse, "%s format parsing warning: %s", format_name, position.error_desc);
    const bool invalid = storage->has_invalid_column();
    if (!count_ok || invalid)
        ZK_LOG(level_type::warning, kCat, kParse, "%s format: invalid column infos (column names are empty)",
               format_name);
    // Called on its own line and not inside the final condition, where an earlier failure would
    // skip it and its warnings would be lost.
    const bool counters = check_counters();
    finish_reading(kParse, "", watch, file_name, false);
    return count_ok && !invalid && counters && !read_failed && !storage->is_empty();
}

// Builds the bounds part of a column line, or an empty string when nothing needs to be written. i
// must be a valid column index, as only an empty storage is checked for.
std::string zklp_parser::build_bound_str(std::size_t i) const {
    if (!storage || storage->is_empty()) {
        ZK_LOG(level_type::error, kCat, "zk::linear::zklp_parser::build_bound_str", "LP storage for <%s> file is empty!",
               format_name);
        return {};
    }
    const lp::item_info& c = storage->columns[i];
    // A column that still has its placeholder name gets no bounds text.
    if (c.name.view() == lp::invalid_column_name) return {};
    char letter = 'f';
    switch (c.kind) {
        case lp::column_kind::continuous:
            // A continuous column from zero to infinity is left without bounds text, and the
            // reader then keeps what add_column gave it. A column of another kind is written out
            // even with these bounds, because the letter carries its kind.
            if (std::fabs(c.lower) <= lp::zero_tolerance && c.lower == 0 && c.upper == lp::infinity) return {};
            break;
        case lp::column_kind::binary: letter = 'b'; break;
        case lp::column_kind::integer: letter = 'i'; break;
        case lp::column_kind::semi_continuous: letter = 'm'; break;
        default: break;
    }
    // Binary columns keep their own bounds, so that they read back as stored.
    return std::string("[") + lp::exact_text(c.lower).c_str() + " " + lp::exact_text(c.upper).c_str() + "]" + letter;
}

bool zklp_parser::save_data_to_file(const std::string& file_name) {
    constexpr const char* fn = "zk::linear::zklp_parser::save_data_to_file";
    stopwatch watch;
    std::string path = file_name;
    if (!begin_saving(path, "zklp", watch)) return false;
    const lp::lp_storage& st = *storage;
    std::string out;
    // An estimate of 48 bytes per line spares most reallocations: 700 cells, 200 rows and 100
    // columns reserve 48 * 1000 + 256 = 48256 bytes. Longer lines simply make the string grow.
    out.reserve(48 * (st.cells.size() + st.rows.size() + st.columns.size()) + 256);
    // The formatted piece is copied into out at once, so the result of ring_format is not held
    // across calls.
    auto add = [&](const char* fmt, auto... args) { out += ring_format(fmt, args...).view(); };
    // The order must follow the numeric values of the row kinds, because kind is used as the
    // index.
    static const char* const kinds[] = {"E", "L", "G", "N"};
    // Both names get a line of their own, as the reader takes a name to the end of its line. An
    // empty name leaves only a blank behind the equals sign, and next_key_value then finds no
    // pair.
    add("%c %s=%s \n", 'p', "name", st.model_name);
    add("%c %s=%s \n", 'p', "objective_name", st.objective_name);
    // The counts share one line ahead of all rows and columns, so the storage is sized before the
    // first index is used.
    add("%c %s=%zd", 'p', "rows", st.rows.size());
    add("  %s=%zd", "columns", st.columns.size());
    add("  %s=%zd", "cells", st.cells.size());
    add("  %s=%zd", "objectives", st.objective.entries.size());
    add("  %s=%zd", "rhs", st.nonzero_rhs_count());
    add("  %s=%zd", "bounds", st.bound_count());
    add("  %s=%s", "c0", lp::exact_text(st.objective_constant));
    add("  %s=%s \n", "extremum", st.maximize ? "max" : "min");
    for (std::size_t i = 0; i < st.rows.size(); ++i) {
        const lp::item_info& r = st.rows[i];
        add("%c %d %s %s %s \t\"%s\" \n", 'r', static_cast<int>(i), lp::exact_text(r.lower), r.kind < 4 ? kinds[r.kind] : "?",
            lp::exact_text(r.upper), r.name);
    }
    for (std::size_t i = 0; i < st.columns.size(); ++i) {
        // An unnamed column is skipped, but the index is written with each line, so the columns
        // behind it keep their numbers.
        if (st.columns[i].name.empty()) continue;
        add("%c %d \t\"%s\" %s \n", 'c', static_cast<int>(i), st.columns[i].name, build_bound_str(i));
    }
    // Zero terms are left out here and among the cells, matching the reader, which drops them.
    for (const lp::objective_entry& e : st.objective.entries)
        if (e.value != 0) add("%c %d %s \n", 't', static_cast<int>(e.index), lp::exact_text(e.value));
    for (const lp::cell_t& c : st.cells)
        if (c.value != 0)
            add("%c %d %d %s \n", 'a', static_cast<int>(c.row), static_cast<int>(c.column), lp::exact_text(c.value));
    // Replaces any input text still held from loading, and has to happen before finish_saving is
    // called.
    text = std::move(out);
    return finish_saving(path, watch, fn, true);
}

}  // namespace zk::linear
