/*
 * Reads MPS model text into the LP record behind storage and writes that record back as MPS text.
 * The reader walks the text once: a known header word in the first column switches section, and
 * other lines go to data_line, which splits them into words and stores rows, cells, right-hand
 * sides and bounds. Names are resolved through row_names and column_names, so a row has to be
 * declared before a cell refers to it and a column before a bound does. A problem that would
 * change the model sets read_failed, but reading goes on so that later problems are logged too,
 * and the result turns false at the end. The writer relies on the reader's defaults and leaves out
 * what reading restores by itself.
 */
#include "linear/mps_parser.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "framework/text/byte_text.h"
#include "framework/util/time_utils.h"

namespace zk::linear {

using logs::category_type;
using logs::level_type;

namespace {
constexpr category_type kCat = category_type::linr;
constexpr const char* kParse = "zk::linear::mps_parser::parse_file_data";


// Words left on the line from pos.
std::size_t word_count(std::string_view line, std::size_t pos) {
    // Counts maximal runs of non-blank characters: "x1 4  7 " from position 0 gives 3. The check
    // after the blanks are skipped keeps trailing blanks from counting as one more word.
    std::size_t n = 0;
    while (pos < line.size()) {
        while (pos < line.size() && is_blank(line[pos])) ++pos;
        if (pos >= line.size()) break;
        ++n;
        while (pos < line.size() && !is_blank(line[pos])) ++pos;
    }
    return n;
}

// The first and second words left on the line from pos (empty when absent).
std::pair<std::string_view, std::string_view> first_two_words(std::string_view line, std::size_t pos) {
    std::string_view words[2];
    // The position carries over from the first pass to the second. At the end of the line both
    // scans stop at once and substr yields an empty view, so a missing word needs no special case
    // as long as pos does not exceed the line length.
    for (std::string_view& w : words) {
        while (pos < line.size() && is_blank(line[pos])) ++pos;
        const std::size_t b = pos;
        while (pos < line.size() && !is_blank(line[pos])) ++pos;
        w = line.substr(b, pos - b);
    }
    return {words[0], words[1]};
}

// A word that reads as a number (so it cannot be a name that was left out).
bool is_number_word(std::string_view w) {
    // Has to come first, because the sign test below reads the first character.
    if (w.empty()) return false;
    double v = 0;
    const char* b = w.data();
    // std::from_chars does not accept a leading plus sign, so "+4" is read from the 4 on.
    if (*b == '+') ++b;
    const auto r = std::from_chars(b, w.data() + w.size(), v);
    // The whole word must be used up: "4x" stops at the x and is no number, and "1e400" is out of
    // range for a double and is none either.
    return r.ec == std::errc() && r.ptr == w.data() + w.size();
}

// Marker words lose their quotes and brackets and are upper-cased.
std::string clean_marker(std::string_view w) {
    // Both ends move inward but never cross, so a word made of quotes only becomes empty. 'intorg'
    // in quotes comes out as INTORG.
    std::size_t b = 0, e = w.size();
    while (b < e && std::strchr("{([\"'", w[b])) ++b;
    while (e > b && std::strchr("'\"])}", w[e - 1])) --e;
    return to_upper(w.substr(b, e - b));
}
}  // namespace

// Sets the two values the shared code depends on: the format name shown in the messages and the
// character that makes a line a comment.
mps_parser::mps_parser() {
    format_name = "MPS";
    comment_char = '*';
}

// Returns npos for an unknown name. The objective row is never entered in row_names, so it gives
// npos too, and callers compare with objective_name separately.
std::size_t mps_parser::find_row_index(const lp::name_t& name) const {
    auto it = row_names.find(name);
    return it == row_names.end() ? npos : it->second;
}

std::size_t mps_parser::find_column_index(const lp::name_t& name) const {
    auto it = column_names.find(name);
    return it == column_names.end() ? npos : it->second;
}

// Takes the next blank-separated word and leaves pos just behind it, so repeated calls walk along
// the line. False means that no word was left; word is then empty. Callers pass as_name = false
// for set names and marker words, which name no row or column and so need no check for cut names.
bool mps_parser::read_word(lp::name_t& word, std::string_view line, std::size_t& pos, bool as_name) {
    word.clear();
    while (pos < line.size() && is_blank(line[pos])) ++pos;
    if (pos >= line.size()) return false;
    std::size_t e = pos;
    while (e < line.size() && !is_blank(line[e])) ++e;
    std::string_view w = line.substr(pos, e - pos);
    pos = e;
    word.assign(w);
    // The test is "at least" and not "more than": a name that exactly fills the capacity is not
    // cut itself, but it can equal what is left of a longer one.
    if (as_name && w.size() >= lp::name_t::capacity) check_cut_name(word, w);
    return true;
}

// Detects different names that become equal once cut. The names abcdefghijklmnopqrsA and
// abcdefghijklmnopqrsB both shrink to their first 19 characters; the first is remembered in full
// under that key and the second then differs from it. The map is shared by rows and columns.
void mps_parser::check_cut_name(const lp::name_t& word, std::string_view full) {
    // A name of 19 characters and the cut names must stay as many names as
    // the file has: a cut that merges two rows or columns changes the model.
    auto it = cut_names.find(word);
    bool clash;
    if (full.size() == lp::name_t::capacity) {
        // An uncut name of full length clashes if a longer name was already cut to the same text.
        // The opposite order, short name first, is caught in the next branch by looking in the
        // row, column and objective names.
        clash = it != cut_names.end();
    } else if (it == cut_names.end()) {
        clash = row_names.count(word) != 0 || column_names.count(word) != 0 ||
                (!storage->objective_name.empty() && word.view() == storage->objective_name);
        // Recorded even when it clashes, so that further uses of the same long name match their
        // own entry and are not reported again.
        cut_names.emplace(word, std::string(full));
    } else {
        // The same long name comes back on many lines, for example a column with many cells; only
        // a different full text is a clash.
        clash = it->second != full;
    }
    if (!clash) return;
    read_failed = true;
    ZK_LOG(level_type::error, kCat, kParse,
           "%s format: names that agree in their first %d characters <%s> are different names. \t__ Info: %s",
           format_name, static_cast<int>(lp::name_t::capacity), word, position.to_string(true));
}

// Adds a constraint row and makes it findable by name. With a duplicate the first row stays as it
// is and nothing is added.
bool mps_parser::add_row(const lp::name_t& name, std::uint8_t kind) {
    auto it = row_names.find(name);
    if (it != row_names.end()) {
        ZK_LOG(level_type::warning, kCat, "zk::linear::mps_parser::add_row",
               "Equation (row) name <%s> (index = %d) is duplicated in %s file! \t__ Info: %s", name,
               static_cast<int>(it->second), format_name, position.to_string(true));
        return false;
    }
    std::size_t r = storage->add_row_info(kind, name);
    // MPS files usually leave zero right-hand sides out, so each row starts at 0 and the RHS
    // section only replaces that. The writer counts on this when it skips zeros.
    storage->set_rhs(r, 0.0);
    row_names.emplace(name, r);
    return true;
}

// Stores one value of a COLUMNS line, in the objective or in the matrix. The column is created at
// its first mention, before the value is looked at, so a line with value 0 still brings the column
// into being. False is returned for a zero as well as for a failure, and the caller has to tell
// them apart by the value.
bool mps_parser::add_new_cell(const lp::name_t& row, const lp::name_t& column, double value, bool integer) {
    std::size_t c = find_column_index(column);
    if (c == npos) {
        c = storage->add_column(column);
        column_names.emplace(column, c);
        // The integer mark is applied only when the column is created; later lines of the same
        // column do not change its kind.
        if (integer) storage->columns[c].kind = lp::column_kind::integer;
    }
    if (value == 0) return false;
    // Tested before the row lookup, because the objective is kept as a vector of its own and the
    // lookup would report its name as unknown.
    if (!storage->objective_name.empty() && row.view() == storage->objective_name) {
        if (c >= storage->columns.size()) return false;
        return storage->set_objective_coefficient(c, value);
    }
    std::size_t r = find_row_index(row);
    if (r == npos) {
        ZK_LOG(level_type::error, kCat, "zk::linear::mps_parser::add_new_cell",
               "There is no row (equation) with this name <%s> in %s file! \t__ Info: %s", row, format_name,
               position.to_string(true));
        return false;
    }
    return storage->add_cell(lp::cell_t{static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c), value});
}

// Changes the bounds or the kind of an existing column. False means only that the column is
// unknown; an unknown bound type is logged here and returns true, so that the caller does not log
// it a second time.
bool mps_parser::add_bound(const lp::name_t& type, const lp::name_t& column, double value) {
    std::size_t c = find_column_index(column);
    if (c == npos) return false;
    lp::item_info& col = storage->columns[c];
    const std::string t = to_upper(type.view());
    // Each line overwrites just the limits it names, so the order of lines for one column matters.
    // MI sets the upper bound to 0: MI followed by UP 5 gives (-inf, 5], while UP 5 followed by MI
    // gives (-inf, 0].
    if (t == "LO") col.lower = value;
    else if (t == "UP") col.upper = value;
    else if (t == "FX") col.lower = col.upper = value;
    else if (t == "FR") { col.lower = -lp::infinity; col.upper = lp::infinity; }
    else if (t == "MI") { col.lower = -lp::infinity; col.upper = 0; }
    else if (t == "PL") { col.lower = 0; col.upper = lp::infinity; }
    else if (t == "BV") { col.lower = 0; col.upper = 1; col.kind = lp::column_kind::binary; }
    else if (t == "LI") { col.lower = value; col.kind = lp::column_kind::integer; }
    else if (t == "UI" || t == "SI") { col.upper = value; col.kind = lp::column_kind::integer; }
    else if (t == "SC") { col.upper = value; col.kind = lp::column_kind::semi_continuous; }
    else {
        read_failed = true;
        ZK_LOG(level_type::error, kCat, "zk::linear::mps_parser::add_bound",
               "Unknown bound type <%s> in %s file. \t__ Info: %s", type, format_name, position.to_string(true));
        return true;
    }
    return true;
}

// Estimates sizes by counting line ends up to the next occurrence of the given section word, or to
// the end of the text if there is none. The word may also turn up inside a name; this only makes
// the estimate smaller, since the containers still grow on demand.
void mps_parser::reserve_for(std::size_t from, const char* until, bool rows) {
    std::size_t end = text.find(until, from);
    if (end == std::string::npos) end = text.size();
    std::size_t n = 0;
    for (std::size_t i = from; i < end; ++i)
        if (text[i] == '\n') ++n;
    std::size_t span = end - from;
    if (rows) {
        ZK_LOG(level_type::info, kCat, kParse, "LP storage: reserve memory for row infos; rows = %zd (%zd)", n,
               span / 16);
        storage->reserve_rows(n);
        row_names.reserve(n);
    } else {
        // Assumes about eight lines per column and one objective entry per twenty columns: 8000
        // lines reserve 8000 cells, 1000 columns and 50 objective entries.
        std::size_t v = n / 8;
        ZK_LOG(level_type::info, kCat, kParse, "LP storage: reserve memory for cells; cells = %zd (%zd); vars = %zd",
               n, span / 50, v);
        storage->reserve_cells(n);
        storage->reserve_objective(v / 20);
        storage->reserve_columns(v);
        column_names.reserve(v);
    }
}

// A line holds at most two (row, value) pairs; what stands after them is not
// read, and is named (a third pair lost its entry without a word).
void mps_parser::rest_after_two_pairs(std::string_view line, std::size_t pos, const char* what) {
    while (pos < line.size() && is_blank(line[pos])) ++pos;
    // Trailing blanks and line-end characters are trimmed first, so a padded line or one ending in
    // a carriage return gives no warning.
    std::size_t end = line.size();
    while (end > pos && (is_blank(line[end - 1]) || line[end - 1] == '\r' || line[end - 1] == '\n')) --end;
    if (pos >= end) return;
    ZK_LOG(level_type::warning, kCat, kParse,
           "A line of the %s section holds at most two pairs: <%s> after the second pair is not read. \t__ Info: %s", what,
           zk::byte_safe_text(line.substr(pos, end - pos)), position.to_string(true));
}

// A BOUNDS line holds one bound; what stands after its value is not read.
void mps_parser::rest_after_value(std::string_view line, std::size_t pos) {
    while (pos < line.size() && is_blank(line[pos])) ++pos;
    std::size_t end = line.size();
    while (end > pos && (is_blank(line[end - 1]) || line[end - 1] == '\r' || line[end - 1] == '\n')) --end;
    if (pos >= end) return;
    ZK_LOG(level_type::warning, kCat, kParse,
           "A line of the BOUNDS section holds one bound: <%s> after it is not read. \t__ Info: %s",
           zk::byte_safe_text(line.substr(pos, end - pos)), position.to_string(true));
}

// Handles RHS and RANGES lines, which share one layout: an optional set name, then one or two
// (row, value) pairs. It starts at the first word of the line, since only a look ahead can tell
// whether that word is a set or a row.
void mps_parser::rhs_or_range(std::string_view line, std::size_t pos, bool range) {
    const char* what = range ? "RANGES" : "RHS";
    lp::name_t row;
    // The set name may be left out (blank in fixed columns): then the line
    // holds pairs only and starts with a row name followed by a number. A
    // line with a set name and a trailing word keeps its set name.
    const auto [first, second] = first_two_words(line, pos);
    // The result alone does not decide, because a set may bear the name of a row. In "c1 c2 5
    // extra" the word count is even and c1 may be a row, but c2 is no number, so c1 is taken as
    // the set name. "c1 5 c2 7" passes all three tests and has no set name.
    const bool row_first = (!storage->objective_name.empty() && first == storage->objective_name) ||
                           find_row_index(lp::name_t(first)) != npos;
    if (word_count(line, pos) % 2 == 0 && row_first && is_number_word(second)) {
        while (pos < line.size() && is_blank(line[pos])) ++pos;
    } else {
        // Read only to step over it. The set name is not kept, so lines of different sets all
        // apply to the same rows.
        lp::name_t set;
        read_word(set, line, pos, false);
    }
    if (!read_word(row, line, pos)) {
        ZK_LOG(level_type::warning, kCat, kParse, "Equation name <%s> (row) for %s is empty in %s file! \t__ Info: %s",
               row, what, format_name, position.to_string(true));
        return;
    }
    for (int pair = 0; pair < 2; ++pair) {
        double v = 0;
        bool err = false;
        if (!read_number(v, line, pos, err)) {
            // Only a missing first value is reported; a second row name without a value ends the
            // line silently.
            if (pair == 0) {
                ZK_LOG(level_type::warning, kCat, kParse,
                       "%s format parsing error: incorrect double value (%.3f) in %s. \t__ Info: %s", format_name, v,
                       what, position.to_string(true));
            }
            return;
        }
        if (err) {
            number_error(what);
            return;
        }
        // A constraint row is looked up first and the objective name is tried only if that fails.
        // For RANGES an objective name falls through to the warning, as a range on the objective
        // has no meaning here.
        std::size_t r = find_row_index(row);
        if (r != npos) {
            if (range) storage->set_range(r, v);
            else storage->set_rhs(r, v);
        } else if (!range && !storage->objective_name.empty() && row.view() == storage->objective_name) {
            // The right-hand side of the objective row is the objective constant with its sign changed.
            storage->objective_constant = -v;
        } else {
            ZK_LOG(level_type::warning, kCat, kParse,
                   "Equation name <%s> (row) for %s is invalid in %s file! \t__ Info: %s", row, what, format_name,
                   position.to_string(true));
        }
        // A line with one pair ends here in the normal way. After the second pair no further name
        // is read, so whatever remains is left for the check below the loop.
        if (pair == 0 && !read_word(row, line, pos)) return;
    }
    rest_after_two_pairs(line, pos, what);
}

// Handles one data line according to the current section. The marker and objective flags and the
// value counter belong to the caller, because they must last from line to line.
void mps_parser::data_line(std::string_view line, std::size_t pos, bool& integer_marker, bool& objective_named,
                           std::size_t& values_read) {
    // RHS and RANGES need to look at the first word again, so the position in front of it is kept.
    const std::size_t pos0 = pos;
    lp::name_t w1;
    // the first word names something only on COLUMNS lines (the column)
    if (!read_word(w1, line, pos, section == mps_data_section::columns)) {
        ZK_LOG(level_type::warning, kCat, kParse, "First word not found! \t__ Info: %s", position.to_string(true));
        return;
    }
    switch (section) {
        case mps_data_section::objname: {
            lp::name_t w2;
            if (!read_word(w2, line, pos)) w2 = w1;  // a lone word is the objective's name
            storage->objective_name = w2.str();
            objective_named = true;
            return;
        }
        case mps_data_section::objsense: {
            std::string s = to_upper(w1.view());
            if (s == "MAX" || s == "MAXIMIZE") storage->maximize = true;
            else if (s == "MIN" || s == "MINIMIZE") storage->maximize = false;
            return;
        }
        case mps_data_section::rows: {
            // Only the first letter decides the row kind, in either case.
            char k = w1.text[0];
            std::uint8_t kind;
            switch (k) {
                case 'E': case 'e': kind = lp::E; break;
                case 'L': case 'l': kind = lp::L; break;
                case 'G': case 'g': kind = lp::G; break;
                case 'N': case 'n': kind = lp::N; break;
                default:
                    ZK_LOG(level_type::warning, kCat, kParse, "Wrong inequality type (%c) \t__ Info: %s", k,
                           position.to_string(true));
                    return;
            }
            lp::name_t w2;
            bool have = read_word(w2, line, pos);
            if (kind != lp::N) {
                if (!have) {
                    ZK_LOG(level_type::warning, kCat, kParse,
                           "Equation name <%s> is wrong or empty in %s file! \t__ Info: %s", w2, format_name,
                           position.to_string(true));
                    return;
                }
                // The result can be ignored, since a duplicate is already logged in add_row.
                add_row(w2, kind);
                return;
            }
            // Once an OBJNAME section has named the objective, N rows are passed over without a
            // message. Otherwise the first N row becomes the objective and later ones are warned
            // about and not stored.
            if (objective_named) return;
            if (!storage->objective_name.empty()) {
                ZK_LOG(level_type::warning, kCat, kParse,
                       "Objective function name <%s> is duplicated in %s file! \t__ Info: %s",
                       storage->objective_name, format_name, position.to_string(true));
                return;
            }
            if (!have) {
                ZK_LOG(level_type::warning, kCat, kParse, "Objective func name <%s> is empty in %s file! \t__ Info: %s",
                       w2, format_name, position.to_string(true));
                return;
            }
            storage->objective_name = w2.str();
            return;
        }
        case mps_data_section::columns: {
            // Looks ahead on a copy, so that pos still stands before the second word if the line
            // turns out to be an ordinary entry.
            std::size_t save = pos;
            while (save < line.size() && is_blank(line[save])) ++save;
            if (save < line.size() && line[save] == '\'') {
                lp::name_t w2, w3;
                read_word(w2, line, pos, false);
                if (clean_marker(w2.view()) != "MARKER") return;
                if (!read_word(w3, line, pos, false)) return;
                std::string m = clean_marker(w3.view());
                // The flag stays set across lines: columns created between INTORG and INTEND
                // become integer.
                if (m == "INTORG") integer_marker = true;
                else if (m == "INTEND") integer_marker = false;
                return;
            }
            lp::name_t row;
            if (!read_word(row, line, pos)) {
                ZK_LOG(level_type::warning, kCat, kParse,
                       "Equation name <%s> (row) for new variable <%s> is empty in %s file! \t__ Info: %s", row, w1,
                       format_name, position.to_string(true));
                return;
            }
            // One or two (row, value) pairs; a missing second value is silent.
            for (int pair = 0; pair < 2; ++pair) {
                double v = 0;
                bool err = false;
                if (!read_number(v, line, pos, err)) {
                    if (pair == 0)
                        ZK_LOG(level_type::warning, kCat, kParse,
                               "%s format parsing error: incorrect double value (%.3f) in %s. \t__ Info: %s", format_name,
                               v, "COLUMNS", position.to_string(true));
                    return;
                }
                if (err) {
                    number_error("COLUMNS");
                    return;
                }
                // A zero value also returns false but is no failure, hence the second condition.
                if (!add_new_cell(row, w1, v, integer_marker) && v != 0) {
                    ZK_LOG(level_type::warning, kCat, kParse,
                           pair == 0 ? "Unable to add variable  (%s, %s) = <%.3f> in %s file! \t__ Info: %s"
                                     : "Unable to add second var(%s, %s) = <%.3f> in %s file! \t__ Info: %s",
                           row, w1, v, format_name, position.to_string(true));
                }
                // Counts nonzero values whether or not they could be stored; the total goes to
                // check_cell_count once all lines are read.
                if (v != 0) ++values_read;
                if (pair == 0 && !read_word(row, line, pos)) return;
            }
            rest_after_two_pairs(line, pos, "COLUMNS");
            return;
        }
        case mps_data_section::rhs: rhs_or_range(line, pos0, false); return;
        case mps_data_section::ranges: rhs_or_range(line, pos0, true); return;
        case mps_data_section::bounds: {
            lp::name_t w2, w3;
            // The bound-set name may be left out: "FR x", "UP x 4".
            const std::string type = to_upper(w1.view());
            // These types fix the bounds by themselves, so their lines may end after the column
            // name, and the word count has to be judged differently for them.
            const bool valueless = type == "FR" || type == "MI" || type == "PL" || type == "BV";
            const std::size_t words = word_count(line, pos);
            // Without a set name a valued bound is a known column and a number.
            const auto [first, second] = first_two_words(line, pos);
            // "UP x 4" leaves two words after the type, x is a known column and 4 a number, so
            // there is no set name. In "UP bnd x" the second word is no number: bnd is the set, x
            // the column, and the value is missing. "FR x" leaves one word, "FR bnd x" two.
            const bool set_left_out = valueless ? words == 1
                                                : words == 2 && is_number_word(second) &&
                                                      find_column_index(lp::name_t(first)) != npos;
            if (set_left_out) w2.assign("");
            else if (!read_word(w2, line, pos, false)) {
                ZK_LOG(level_type::warning, kCat, kParse,
                       "Bound group <%s> for %s is empty or invalid in %s file! \t__ Info: %s", w2, "BOUNDS",
                       format_name, position.to_string(true));
                return;
            }
            if (!read_word(w3, line, pos)) {
                ZK_LOG(level_type::warning, kCat, kParse,
                       "Variable name <%s> (column) for %s is empty or invalid in %s file! \t__ Info: %s", w3, "BOUNDS",
                       format_name, position.to_string(true));
                return;
            }
            double v = 0;
            bool err = false;
            const bool has_value = read_number(v, line, pos, err);
            if (has_value && err) {
                number_error("BOUNDS");
                return;
            }
            if (!has_value && !valueless) {
                // read as 0, as it always was: an UP or FX bound without its value is then named
                ZK_LOG(level_type::warning, kCat, kParse,
                       "No value given for bound <%s> of column <%s> in %s file: the bound is read as 0. \t__ Info: %s",
                       w1, w3, format_name, position.to_string(true));
            }
            rest_after_value(line, pos);
            if (!add_bound(w1, w3, v)) {
                ZK_LOG(level_type::warning, kCat, kParse,
                       "Unable to add bound <%s> with value = <%.3f> in %s file! \t__ Info: %s", w3, v, format_name,
                       position.to_string(true));
            }
            return;
        }
        default: return;
    }
}

// Runs the whole read. False is returned for a file that cannot be loaded, a failed cell count, a
// placeholder column name, a problem that set read_failed, or a model without rows, columns or
// cells.
bool mps_parser::parse_file_data(const std::string& file_name) {
    if (!load_data(file_name)) return false;
    position.reset();
    // The name maps and flags describe one file only; entries left from an earlier read would
    // point at rows and columns of another model.
    row_names.clear();
    column_names.clear();
    cut_names.clear();
    section = mps_data_section::none;
    bool integer_marker = false, objective_named = false;
    sos_warned = false;
    std::size_t values_read = 0;
    // A file that says nothing about the sense is a minimization.
    storage->maximize = false;
    stopwatch watch;
    watch.start();

    std::size_t offset = 0, line_start = 0;
    std::string_view line;
    bool stop = false;
    while (!stop && next_line(offset, line, line_start)) {
        position.first = line_start;
        position.line_number += 1;
        position.line = line;
        position.second = 0;
        if (line.size() <= 2) continue;
        std::size_t p = 0;
        while (p < line.size() && is_blank(line[p])) ++p;
        if (p >= line.size()) continue;
        if (p == line.size() - 1) continue;
        if (line[p] == '/' && p + 1 < line.size() && line[p + 1] == '/') continue;
        // Compared with the first non-blank character, so indented comment lines are skipped too.
        if (line[p] == comment_char) continue;
        position.second = p;
        // A header has to start in the first column, which is how a section name is told from an
        // indented data word that happens to be equal.
        if (p == 0) {
            std::size_t e = 0;
            while (e < line.size() && !is_blank(line[e])) ++e;
            std::string tag = to_upper(line.substr(0, e));
            ZK_LOG(level_type::info, kCat, kParse, "Tag <%s> in %s file - line %d", tag, format_name,
                   position.line_number);
            // The rest of the line, inner blanks included, becomes the model name. An empty one
            // leaves model_name alone, and the section does not change.
            if (tag == "NAME") {
                std::size_t b = e;
                while (b < line.size() && is_blank(line[b])) ++b;
                std::size_t t = line.size();
                while (t > b && (is_blank(line[t - 1]))) --t;
                if (t > b) {
                    std::string name(line.substr(b, t - b));
                    ZK_LOG(level_type::info, kCat, kParse, "<%s> from %s file = <%s>", "NAME", format_name, name);
                    storage->model_name = name;
                }
                continue;
            }
            // The order must follow mps_data_section, whose enumerators are reached by position:
            // index 0 becomes value 1 and so on, with 0 left for none. A new tag has to be placed
            // in both, and the loop limit below changed with it.
            static const char* const tags[] = {"OBJNAME", "OBJSENSE", "ROWS", "COLUMNS", "RHS",
                                               "RANGES",  "BOUNDS",   "SOS",  "ENDATA"};
            bool known = false;
            for (int i = 0; i < 9; ++i) {
                if (tag == tags[i]) {
                    section = static_cast<mps_data_section>(i + 1);
                    known = true;
                    break;
                }
            }
            if (known) {
                if (section == mps_data_section::rows) reserve_for(offset, "COLUMNS", true);
                if (section == mps_data_section::columns) reserve_for(offset, "RHS", false);
                // A sense written on the OBJSENSE header line itself is taken as well.
                if (section == mps_data_section::objsense && e < line.size()) {
                    // For "OBJSENSE MAX" q ends on the M and the rest is handled as a data line of
                    // the section just entered. A bare header leaves the sense to the next line.
                    std::size_t q = e;
                    while (q < line.size() && is_blank(line[q])) ++q;
                    if (q < line.size()) data_line(line, q, integer_marker, objective_named, values_read);
                }
                continue;
            }
            static const char* const unsupported[] = {"QUADOBJ", "QMATRIX", "QSECTION", "QCMATRIX",
                                                      "INDICATORS", "CSECTION", "PWLOBJ", "GENCONS"};
            bool refused = false;
            for (const char* u : unsupported) refused = refused || tag == u;
            if (refused) {
                // A model part the LP solver cannot hold: refused, not dropped.
                ZK_LOG(level_type::error, kCat, kParse, "Section <%s> is not supported by the %s reader. \t__ Info: %s",
                       tag, format_name, position.to_string(true));
                read_failed = true;
                // Entering the sos section makes the reader skip the lines up to the next known
                // header. Unlike a real SOS section, which only gives a warning, the refused one
                // has already made the read fail.
                section = mps_data_section::sos;
                continue;
            }
            // There is no continue here: a line starting in the first column with an unknown word
            // goes on as data of the current section, so unindented files can still be read, with
            // a warning per line.
            ZK_LOG(level_type::warning, kCat, kParse, "Unknown tag <%s> in %s file. \t__ Info: %s", tag, format_name,
                   position.to_string(true));
        }
        // The ENDATA header itself only sets the section; the loop ends at the next line that gets
        // this far, or at the end of the text.
        if (section == mps_data_section::endata) {
            stop = true;
            break;
        }
        // Data before the first section header belongs to nothing and is dropped.
        if (section == mps_data_section::none) continue;
        if (section == mps_data_section::sos) {
            if (!sos_warned) {
                sos_warned = true;
                ZK_LOG(level_type::warning, kCat, kParse,
                       "%s format: special ordered sets are not supported; their lines are ignored. \t__ Info: %s",
                       format_name, position.to_string(true));
            }
            continue;
        }
        data_line(line, p, integer_marker, objective_named, values_read);
    }
    watch.stop();

    bool count_ok = storage->check_cell_count(values_read, position.error_desc);
    if (!count_ok)
        ZK_LOG(level_type::warning, kCat, kParse, "%s format parsing warning: %s", format_name, position.error_desc);
    bool invalid = storage->has_invalid_column();
    if (invalid || !count_ok)
        ZK_LOG(level_type::warning, kCat, kParse, "%s format: invalid column infos (column names are empty)",
               format_name);
    // Called for failed reads as well. A missing ENDATA shows only in the text passed here and
    // does not make the read fail.
    finish_reading(kParse, section == mps_data_section::endata ? " (OK)" : " (no <END>)", watch, file_name, true);
    return count_ok && !invalid && !read_failed && !storage->is_empty();
}

// Builds the complete text in memory first and hands it over at the end. Sections are written in
// the order the reader needs: rows, then columns, then what refers to them by name.
bool mps_parser::save_data_to_file(const std::string& file_name) {
    constexpr const char* fn = "zk::linear::mps_parser::save_data_to_file";
    stopwatch watch;
    std::string path = file_name;
    if (!begin_saving(path, "mps", watch)) return false;
    const lp::lp_storage& st = *storage;
    std::string out;
    out.reserve(64 * (st.cells.size() + st.rows.size() + st.columns.size()) + 256);
    // The cost lines, the constant and the columns without entries all refer to the objective row,
    // so it needs a name even if the model has none.
    std::string obj = st.objective_name.empty() ? std::string("__obj") : st.objective_name;
    // The formatted text is appended to out at once, so it does not have to outlive the call that
    // made it.
    auto line = [&](const char* fmt, auto... args) { out += ring_format(fmt, args...).view(); };

    line("%s        %s\n", "NAME", st.model_name);
    // The leading asterisk makes this a comment line for the reader.
    line("* rows %d; columns %d; cells %zd; bounds %zd; rhs %zd;\n", static_cast<int>(st.rows.size()),
         static_cast<int>(st.columns.size()), st.cells.size(), st.bound_count(), st.nonzero_rhs_count());
    line("%s\n  %s\n", "OBJSENSE", st.maximize ? "MAX" : "MIN");
    line("%s\n", "ROWS");
    // Written before the other rows, so that on reading it is the first N row and thus becomes the
    // objective.
    line(" %s  %s\n", "N", obj);
    // Indexed by ineq_type, so the letters must stay in the order E, L, G, N.
    static const char* const kinds[] = {"E", "L", "G", "N"};
    for (const lp::item_info& r : st.rows) line(" %s  %s\n", r.kind < 4 ? kinds[r.kind] : "", r.name);

    // Column-wise: the objective entry and the cells of a column together, so
    // that integer columns can be wrapped in markers and every column appears.
    const std::size_t nc = st.columns.size();
    // A counting sort groups the cells by column. With two columns and cells in columns 1, 0, 1
    // the counts become start = {0, 1, 3}, so column 0 owns slot 0 and column 1 slots 1 and 2. The
    // extra element gives the last column an end as well. Every cell column must be below the
    // column count.
    std::vector<std::size_t> start(nc + 1, 0);
    for (const lp::cell_t& c : st.cells) ++start[c.column + 1];
    for (std::size_t j = 0; j < nc; ++j) start[j + 1] += start[j];
    std::vector<std::size_t> order(st.cells.size());
    {
        // The fill positions move forward as cells are placed, so they are a copy; start is needed
        // unchanged when the columns are written. In the example order becomes {1, 0, 2}, and
        // cells of one column keep the order in which they were added.
        std::vector<std::size_t> fill(start.begin(), start.end() - 1);
        for (std::size_t k = 0; k < st.cells.size(); ++k) order[fill[st.cells[k].column]++] = k;
    }
    // The sparse objective is spread out to one cost per column, so that the loop below can pick
    // it up by index.
    std::vector<double> cost(nc, 0.0);
    for (const lp::objective_entry& e : st.objective.entries)
        if (e.index < nc) cost[e.index] = e.value;
    line("%s\n", "COLUMNS");
    bool in_marker = false;
    int marker_no = 0;
    for (std::size_t j = 0; j < nc; ++j) {
        const lp::item_info& col = st.columns[j];
        if (col.name.empty()) {
            ZK_LOG(level_type::warning, kCat, fn, "Variable (index = %d) name is empty!", static_cast<int>(j));
            continue;
        }
        // Only the integer kind goes through markers. Binary and semi-continuous columns get their
        // kind back from the BV and SC lines under BOUNDS.
        bool integer = col.kind == lp::column_kind::integer;
        // A marker is written only where the kind changes: for continuous, integer, integer,
        // continuous there is an INTORG before the second column and an INTEND before the fourth.
        if (integer != in_marker) {
            line("    MARKER%d    'MARKER'    %s\n", marker_no++, integer ? "'INTORG'" : "'INTEND'");
            in_marker = integer;
        }
        bool any = false;
        if (cost[j] != 0) {
            line("    %s    %s    %s \n", col.name, obj, lp::exact_text(cost[j]));
            any = true;
        }
        for (std::size_t k = start[j]; k < start[j + 1]; ++k) {
            const lp::cell_t& c = st.cells[order[k]];
            const lp::item_info& row = st.rows[c.row];
            if (row.name.empty()) {
                ZK_LOG(level_type::warning, kCat, fn, "Variable (index = %d) name or row (index = %d) name is empty!",
                       static_cast<int>(j), static_cast<int>(c.row));
                continue;
            }
            line("    %s    %s    %s \n", col.name, row.name, lp::exact_text(c.value));
            any = true;
        }
        // A column without any entry still has to exist when read back.
        if (!any) line("    %s    %s    %s \n", col.name, obj, "0");
    }
    // Closes the block if the last written column was an integer one.
    if (in_marker) line("    MARKER%d    'MARKER'    %s\n", marker_no++, "'INTEND'");

    line("%s\n", "RHS");
    // The sign is turned as in reading: a constant of 5 is written as -5 and comes back as 5.
    if (st.objective_constant != 0) line("    rhs       %s    %s \n", obj, lp::exact_text(-st.objective_constant));
    bool any_range = false;
    for (std::size_t i = 0; i < st.rows.size(); ++i) {
        const lp::item_info& r = st.rows[i];
        // The right-hand side is the limit from which a range is measured: the upper one for L,
        // the lower one for G and E. An E row with limits [2, 5] gets right-hand side 2 and range
        // 3.
        double rhs = r.kind == lp::G ? r.lower : r.upper;
        if (r.kind == lp::E) rhs = r.lower;
        if (r.kind == lp::N || rhs == 0) continue;
        if (r.name.empty()) {
            ZK_LOG(level_type::warning, kCat, fn, "Row (index = %d) name is empty!", static_cast<int>(i));
            continue;
        }
        line("    rhs       %s    %s \n", r.name, lp::exact_text(rhs));
    }
    for (const lp::item_info& r : st.rows) {
        // A row needs a range when the limit its kind does not imply is set as well: unequal
        // limits for E, a finite lower one for L, a finite upper one for G.
        bool ranged = (r.kind == lp::E && r.lower != r.upper) || (r.kind == lp::L && r.lower != -lp::infinity) ||
                      (r.kind == lp::G && r.upper != lp::infinity);
        if (!ranged || r.name.empty()) continue;
        if (!any_range) line("%s\n", "RANGES");
        any_range = true;
        const double width = r.upper - r.lower;
        // The file holds a width and not the second limit, so the limit is rebuilt here the way a
        // reader would do it, to see whether rounding changed it. For [1e-20, 1] the width rounds
        // to 1: an L row gets 1 - 1 = 0 instead of 1e-20 and is warned about, while a G row gets
        // exactly 1. The range is written either way.
        const bool exact = r.kind == lp::L ? r.upper - width == r.lower : r.lower + width == r.upper;
        if (!exact)
            ZK_LOG(level_type::warning, kCat, fn, "Range of row <%s> [%s, %s] cannot be written exactly.", r.name,
                   lp::exact_text(r.lower), lp::exact_text(r.upper));
        line("    rng       %s    %s \n", r.name, lp::exact_text(width));
    }

    line("%s\n", "BOUNDS");
    for (const lp::item_info& c : st.columns) {
        if (c.name.empty() || c.name.view() == lp::invalid_column_name) continue;
        const double lo = c.lower, up = c.upper;
        auto bnd = [&](const char* type, const char* value) { line(" %s bnd       %s    %s \n", type, c.name, value); };
        if (c.kind == lp::column_kind::binary) {
            bnd("BV", "");
            continue;
        }
        if (c.kind == lp::column_kind::semi_continuous) {
            // The text comes from a temporary that lives until the end of the statement, so the
            // pointer is valid during the call but must not be kept.
            bnd("SC", lp::exact_text(up).c_str());
            if (lo != 0) bnd("LO", lp::exact_text(lo).c_str());
            continue;
        }
        if (lo == up) {
            bnd("FX", lp::exact_text(lo).c_str());
            continue;
        }
        if (lo == -lp::infinity && up == lp::infinity) {
            bnd("FR", "");
            continue;
        }
        // MI has to come before UP, because reading MI sets the upper bound to 0 and would wipe
        // out an earlier UP. For the same reason an upper bound of 0 needs no line of its own.
        if (lo == -lp::infinity) {
            bnd("MI", "");
            if (up != 0) bnd("UP", lp::exact_text(up).c_str());
            continue;
        }
        // Bounds of [0, +inf) are the default and get no line. Integer columns are written here as
        // well, with plain LO and UP, since the markers already carry their kind.
        if (lo != 0) bnd("LO", lp::exact_text(lo).c_str());
        if (up != lp::infinity) bnd("UP", lp::exact_text(up).c_str());
    }
    line("%s\n", "ENDATA");
    // finish_saving is not given the text as an argument, so it is placed in the member that also
    // holds the text being read.
    text = std::move(out);
    return finish_saving(path, watch, fn, false);
}

}  // namespace zk::linear
