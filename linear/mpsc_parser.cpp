/*
 * Reads a packed text form of an MPS linear program into the shared storage. parse_file_data loads
 * and, if needed, inflates the text, then takes the name, the statistics, the number table, rows,
 * columns, RHS, ranges and bounds in that fixed order, because later parts refer to earlier names
 * and numbers by index. raw_line cuts out lines, read_line adds check sums over blocks of them,
 * and the decoders eat tokens from the front of work_, which keeps the unread rest of a line
 * between calls. Errors set read_failed, and the plain MPS text can be rebuilt along the way.
 */
#include "linear/mpsc_parser.h"

#include <zlib.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/params/framework_params.h"
#include "framework/params/param_access.h"
#include "framework/util/time_utils.h"

namespace zk::linear {

using logs::category_type;
using logs::level_type;

namespace {
constexpr category_type kCat = category_type::linr;
constexpr const char* kParse = "zk::linear::mpsc_parser::parse_file_data";
constexpr std::size_t kMaxInflated = std::size_t{1} << 31;  // refuse larger expansions
// The position of a character here is its digit value, 0 for '!' up to 91 for '~'. The colon and
// the backslash are left out, so reordering or adding a character would change the meaning of
// every token and check character.
const char* const kAlphabet =
    "!\"#$%&'()*+,-./0123456789;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{|}~";
}  // namespace

mpsc_parser::mpsc_parser() {
    format_name = "MPSC";
    comment_char = ':';
    // 92 marks a character outside the alphabet. The decoders compare against it, so the fill must
    // come before the loop that sets the real digits.
    for (int& d : digits_) d = 92;
    for (int i = 0; kAlphabet[i]; ++i) digits_[static_cast<unsigned char>(kAlphabet[i])] = i;
    check_text_.reserve(80);
    // A block holds at most 71 data lines, at indexes 1 to 71, so 80 slots are enough.
    block_lines_.assign(80, 0);
}

// Folds a line into one check character: the running sum is halved, its low bit re-enters as
// 16384, and the next digit is added. This makes the order count: digits 1, 2 give 0 + 16384 + 2 =
// 16386, and 16386 % 92 = 10, which is '+', while digits 2, 1 give 2, which is '#'. Characters
// outside the alphabet add 92.
char mpsc_parser::check_char(std::string_view line) const {
    std::uint32_t d = 0;
    for (char c : line) {
        const std::uint32_t odd = d & 1u;
        d = (d >> 1) + (odd ? 16384u : 0u) + static_cast<std::uint32_t>(digits_[static_cast<unsigned char>(c)]);
    }
    return kAlphabet[d % 92];
}

// The format can only be read, so a request to write is logged and refused.
bool mpsc_parser::save_data_to_file(const std::string& file_name) {
    ZK_LOG(level_type::error, kCat, "zk::linear::mpsc_parser::save_data_to_file", "Unable to save data to %s file : %s",
           format_name, file_name);
    return false;
}

// Logs a format error with the current position and marks the read as failed. It does not stop
// anything itself: the caller has to return, and parse_file_data tests read_failed before it
// starts the next section.
void mpsc_parser::scream(const std::string& message) {
    read_failed = true;
    ZK_LOG(level_type::error, kCat, "zk::linear::mpsc_parser::scream", "%s %s", message, position.to_string(true));
}

void mpsc_parser::append_mps_line(const std::string& line) {
    if (saving_) mps_text_ += line;
}

// Replaces text by its inflated form when it starts with the two gzip magic bytes, and leaves
// other text as it is with a true result. It has to run before the first raw_line, because
// read_pos_ counts in the final text.
bool mpsc_parser::inflate_if_gzip() {
    if (text.size() < 2 || static_cast<unsigned char>(text[0]) != 0x1f || static_cast<unsigned char>(text[1]) != 0x8b)
        return true;
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    // 15 asks for the largest window and the added 32 lets zlib detect a gzip or zlib header by
    // itself.
    if (inflateInit2(&zs, 15 + 32) != Z_OK) return false;
    std::string out;
    out.resize(std::max<std::size_t>(4 * text.size(), 1 << 16));
    zs.next_in = reinterpret_cast<Bytef*>(text.data());
    zs.avail_in = static_cast<uInt>(text.size());
    int rc = Z_OK;
    std::size_t produced = 0;
    while (rc != Z_STREAM_END) {
        // The buffer is doubled only when it is full. At the size limit the loop ends with rc
        // still Z_OK, which the test after inflateEnd treats as a failure.
        if (produced == out.size()) {
            if (out.size() >= kMaxInflated) break;
            out.resize(std::min(out.size() * 2, kMaxInflated));
        }
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        zs.avail_out = static_cast<uInt>(out.size() - produced);
        rc = inflate(&zs, Z_NO_FLUSH);
        produced = out.size() - zs.avail_out;
        // Input that ends too early lands here as well: inflate can make no more progress and
        // reports Z_BUF_ERROR, so the loop cannot spin forever.
        if (rc != Z_OK && rc != Z_STREAM_END) break;
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) {
        ZK_LOG(level_type::error, kCat, kParse, "%s file <%s>: the gzip data cannot be inflated.", format_name,
               storage->file_name);
        return false;
    }
    out.resize(produced);
    text = std::move(out);
    return true;
}

// Cuts the next line out of text. Runs of CR and LF are skipped as one separator, so CRLF files
// work and empty lines are neither returned nor counted in line_number. A zero byte ends the text,
// though a line standing before it is still delivered.
bool mpsc_parser::raw_line(std::string& out) {
    const std::size_t n = text.size();
    out.clear();
    while (read_pos_ < n && (text[read_pos_] == '\n' || text[read_pos_] == '\r')) ++read_pos_;
    if (read_pos_ >= n || text[read_pos_] == '\0') {
        read_pos_ = n;
        return false;
    }
    std::size_t e = read_pos_;
    while (e < n && text[e] != '\n' && text[e] != '\r' && text[e] != '\0') ++e;
    out.assign(text, read_pos_, e - read_pos_);
    position.first = read_pos_;
    read_pos_ = (e < n && text[e] == '\0') ? n : e;
    position.line_number += 1;
    return true;
}

// Returns the next data line and records its check character; an empty string means the end of the
// text. The result refers to line_, which the next call overwrites, so callers that need it longer
// copy it.
const std::string& mpsc_parser::read_line() {
    static const std::string empty;
    std::string l;
    while (raw_line(l)) {
        // Comments and one-character lines are dropped before the check character is added, so
        // they take no place in the block.
        if (l.size() < 2 || l[0] == ':') continue;
        line_ = l;
        position.line = line_;
        position.second = 0;
        if (check_count_ < check_text_.capacity() && check_text_.size() == check_count_) check_text_ += check_char(line_);
        else check_text_ += check_char(line_);
        // Remembers which line of the text stands at this place of the block, so that bad_check
        // can name it.
        if (check_count_ < block_lines_.size()) block_lines_[check_count_] = position.line_number;
        ++check_count_;
        // check_count_ starts at 1 for the leading blank of check_text_, so it reaches 72 after 71
        // data lines, and the line that follows must be the check line. It is consumed here,
        // before the data line is handed out, so callers never see it.
        if (check_count_ >= 72 && !verify_check_line())
            ZK_LOG(level_type::warning, kCat, kParse, "Checking line (%zd) failed",
                   static_cast<std::size_t>(position.line_number));
        return line_;
    }
    line_.clear();
    return empty;
}

// Compares the next line with the check characters collected so far and starts a new block. It
// reads with raw_line because a check line begins with a blank and must not get a check character
// itself. If the text has ended, there is nothing to compare and the result is true.
bool mpsc_parser::verify_check_line() {
    position.line = std::string_view();
    std::string l;
    if (!raw_line(l)) {
        check_text_.assign(" ");
        check_count_ = 1;
        return true;
    }
    bool ok = l.size() == check_count_ && l == check_text_;
    // This must come before the reset below, since bad_check still needs the expected text and the
    // block's count.
    if (!ok) bad_check(l);
    check_text_.assign(" ");
    check_count_ = 1;
    return ok;
}

// Fails the read and names the lines whose check characters differ. Character i belongs to the
// i-th data line of the block, so a difference at index 5 points to the fifth line, whose number
// is in block_lines_[5].
void mpsc_parser::bad_check(const std::string& received) {
    read_failed = true;
    ZK_LOG(level_type::error, kCat, "zk::linear::mpsc_parser::bad_check", "MPCS Check sum error: expected <%s>,   but got <%s>",
           check_text_, received);
    // Without the leading blank this is no check line, and a comparison by place would blame the
    // wrong lines.
    if (received.empty() || received[0] != ' ') return;
    const std::size_t n = std::max(received.size(), check_text_.size());
    for (std::size_t i = 1; i < n; ++i) {
        const bool same = i < received.size() && i < check_text_.size() && received[i] == check_text_[i];
        if (same) continue;
        const int line = i < block_lines_.size() && i < check_count_ ? block_lines_[i] : position.line_number;
        ZK_LOG(level_type::warning, kCat, "zk::linear::mpsc_parser::bad_check", "Bad check sum for line <%zd>",
               static_cast<std::size_t>(line));
    }
}

// Takes one index off the front of work and returns it, or returns -1 after reporting an error. A
// first digit of 23 to 45 is a complete index from 0 to 22, so '8' (digit 23) gives 0. A smaller
// first digit opens a base 46 number that goes on until a digit of 46 or more, which closes it.
int mpsc_parser::decode_index(std::string& work) {
    if (work.empty()) {
        scream("Bad index in <" + work + ">");
        return -1;
    }
    int x = digit(static_cast<unsigned char>(work[0]));
    if (x >= 23 && x <= 45) {
        work.erase(0, 1);
        return x - 23;
    }
    if (x >= 46) {
        scream("Bad index in <" + work + ">");
        return -1;
    }
    std::int64_t k = x;
    std::size_t i = 1;
    for (;; ++i) {
        if (i >= work.size()) {
            scream("Bad index in <" + work + ">");
            return -1;
        }
        const int d = digit(static_cast<unsigned char>(work[i]));
        if (d >= 92) {
            scream("Bad index in <" + work + ">");
            return -1;
        }
        k = k * 46 + d;
        // Testing after each step keeps k within the int range, so the next multiplication cannot
        // overflow the 64-bit value.
        if (k > 0x7fffffffLL) {
            scream("Bad index in <" + work + ">");
            return -1;
        }
        if (d >= 46) break;
    }
    work.erase(0, i + 1);
    // The closing digit was added with its mark of 46 included, which is taken off here. For
    // example, digits 1 and 50 give 1 * 46 + 50 = 96, and the index is 50.
    return static_cast<int>(k - 46);
}

// Takes one number off the front of work. The first digit selects the form: below 46 it is an
// index into the number table, from 46 to 68 a positive literal, and from 69 to 91 a negative one.
// Literals are either integers or a decimal mantissa with an exponent.
bool mpsc_parser::decode_number(std::string& work, std::string& number_text, double& value) {
    number_text.clear();
    value = 0;
    if (work.empty()) {
        scream("Bad number in <>");
        return false;
    }
    const int x = digit(static_cast<unsigned char>(work[0]));
    if (x >= 92) {
        scream("Bad number in <" + work + ">");
        work.erase(0, 1);
        return false;
    }
    if (x < 46) {
        // decode_index eats the token, so a copy is kept for the error message.
        std::string rest = work;
        const int k = decode_index(work);
        if (k < 0) return false;
        if (table_limit_ < 0 || k > table_limit_) {
            scream(ring_format("index [%d] > kmax [%d] in <%s>", k, table_limit_, rest).str());
            return false;
        }
        // Index 0 means the value 0 and is answered without the table, whose entries start at 1.
        if (k == 0) return true;
        number_text = number_texts_[static_cast<std::size_t>(k)];
        value = number_values_[static_cast<std::size_t>(k)];
        return true;
    }
    const bool negative = x >= 69;
    const int v = negative ? x - 69 : x - 46;
    std::string digits_text;
    long long exponent = 0;
    std::size_t used = 1;
    if (v >= 11) {
        const int w = v - 11;
        long long integer;
        // Integers from 0 to 5 fit into the first character: digit 66 gives v = 20, w = 9 and the
        // value 3. With w below 6, w is the leading digit of a longer number, closed in the same
        // way as in decode_index.
        if (w >= 6) {
            integer = w - 6;
        } else {
            integer = w;
            std::size_t i = 1;
            for (;; ++i) {
                if (i >= work.size()) {
                    scream("Bad number in <" + work + ">");
                    work.clear();
                    return false;
                }
                const int d = digit(static_cast<unsigned char>(work[i]));
                if (d >= 92) {
                    scream("Bad number in <" + work + ">");
                    work.clear();
                    return false;
                }
                integer = integer * 46 + d;
                // Up to 2^52 an integer is exact in a double, and the early test also keeps the
                // next multiplication by 46 within 64 bits.
                if (integer > (1LL << 52)) {
                    scream("Bad number in <" + work + ">");
                    work.clear();
                    return false;
                }
                if (d >= 46) break;
            }
            integer -= 46;
            used = i + 1;
        }
        digits_text = std::to_string(integer);
        number_text = (negative ? "-" : "") + digits_text + ".";
    } else {
        // This form takes 3 + v characters: the selector, the exponent, the first mantissa digit
        // and v further base 92 digits. Digits 47, 48, 1, 33 give v = 1, exponent 48 - 50 = -2 and
        // mantissa 1 * 92 + 33 = 125, so the value is 1.25.
        if (work.size() < static_cast<std::size_t>(3 + v)) {
            scream("Bad number in <" + work + ">");
            work.clear();
            return false;
        }
        exponent = digit(static_cast<unsigned char>(work[1])) - 50;
        std::uint64_t m = static_cast<std::uint64_t>(digit(static_cast<unsigned char>(work[2])));
        std::uint64_t high = 0;
        bool have_high = false;
        for (int i = 0; i < v; ++i) {
            const int d = digit(static_cast<unsigned char>(work[static_cast<std::size_t>(3 + i)]));
            if (d >= 92 || digit(static_cast<unsigned char>(work[1])) >= 92 || digit(static_cast<unsigned char>(work[2])) >= 92) {
                scream("Bad number in <" + work + ">");
                work.clear();
                return false;
            }
            // A mantissa too long for one run is split: once m has reached 100000000 it is put
            // aside as the high part and the low part starts anew.
            if (m < 100000000ULL) {
                m = m * 92 + static_cast<std::uint64_t>(d);
            } else {
                high = have_high ? high : m;
                have_high = true;
                m = static_cast<std::uint64_t>(d);
            }
        }
        if (!have_high) {
            digits_text = std::to_string(m);
        } else {
            digits_text = std::to_string(high);
            // The first decimal digit of the low part only guards its leading zeros and is
            // dropped. A high part of 123456789 and a low part of 1005 join to 123456789005.
            if (m > 1) digits_text += std::to_string(m).substr(1);
        }
        used = static_cast<std::size_t>(3 + v);
        number_text = (negative ? "-" : "") + digits_text + "e" + std::to_string(exponent);
    }
    work.erase(0, used);
    std::string conv = digits_text + "e" + std::to_string(exponent);
    double d = 0;
    auto r = std::from_chars(conv.data(), conv.data() + conv.size(), d);
    // from_chars leaves d untouched when the value is out of range, so the sign of the exponent
    // tells overflow, which becomes infinity, from underflow, which becomes 0.
    if (r.ec != std::errc()) d = r.ec == std::errc::result_out_of_range && exponent > 0 ? lp::infinity : 0.0;
    value = negative ? -d : d;
    // The MPS text shows the shortest form that reads back to the same value.
    number_text = lp::exact_text(value).str();
    return true;
}

// Rows and columns share one table: slot 0 stays empty, rows follow from 1, and columns come after
// the last row. With 3 rows and 2 columns, the columns are in slots 4 and 5. An index outside the
// table is logged and gives an empty name, which callers have to handle.
const lp::name_t& mpsc_parser::get_row_col_name(std::size_t index) const {
    static const lp::name_t empty;
    if (index < names_.size()) return names_[index];
    ZK_LOG(level_type::error, kCat, "zk::linear::mpsc_parser::get_row_col_name", "Bad index (%d) into get_row_col_name",
           static_cast<int>(index));
    return empty;
}

void mpsc_parser::set_row_col_name(std::size_t index, const lp::name_t& name) {
    if (index < names_.size()) {
        names_[index] = name;
        return;
    }
    ZK_LOG(level_type::error, kCat, "zk::linear::mpsc_parser::set_row_col_name", "Bad index (%d) into set_row_col_name",
           static_cast<int>(index));
}

// Reads one line for each row, with the kind in the first character and the name in the rest;
// read_line returns at least two characters, so both are present.
void mpsc_parser::parse_rows() {
    for (unsigned i = 1; i <= row_count_; ++i) {
        const std::string l = read_line();
        if (l.empty()) {
            scream("Rows section is truncated:");
            return;
        }
        if (i == 1) append_mps_line("ROWS\n");
        std::string name = l.substr(1);
        if (!check_name_length(name)) name.resize(lp::name_t::capacity);
        // Words in MPS text are separated by blanks, so a blank inside a name would split it.
        for (char& c : name)
            if (c == ' ') c = '_';
        const lp::name_t nm(name);
        append_mps_line(ring_format(" %c  %s\n", l[0], nm).str());
        // Each row takes its slot whatever its kind, because the indexes in later sections count
        // the objective rows too.
        set_row_col_name(i, nm);
        switch (l[0]) {
            case 'E': case 'e': add_row(nm, lp::E); break;
            case 'L': case 'l': add_row(nm, lp::L); break;
            case 'G': case 'g': add_row(nm, lp::G); break;
            case 'N': case 'n':
                // Only the first N row names the objective; later ones are reported and otherwise
                // ignored.
                if (!storage->objective_name.empty())
                    ZK_LOG(level_type::warning, kCat, kParse,
                           "Objective function name <%s> is duplicated in %s file! \t__ Info: %s", storage->objective_name,
                           format_name, position.to_string(true));
                else if (nm.empty())
                    ZK_LOG(level_type::warning, kCat, kParse,
                           "Objective function name <%s> is empty in %s file! \t__ Info: %s", nm, format_name,
                           position.to_string(true));
                else storage->objective_name = nm.str();
                break;
            default: break;
        }
    }
}

// Reads count entries of one section, for COLUMNS, RHS, RANGES and BOUNDS alike. An index of 0
// starts a new column or vector, whose name is the rest of the line. Other entries are a row index
// and a number or, for bounds, a type, a column index and sometimes a number.
void mpsc_parser::parse_column(const char* section_name, unsigned count, mps_data_section kind) {
    if (count == 0) {
        // COLUMNS and RHS keep their header in the MPS text even without entries, while empty
        // RANGES and BOUNDS are left out.
        if (kind == mps_data_section::columns || kind == mps_data_section::rhs)
            append_mps_line(std::string(section_name) + "\n");
        return;
    }
    lp::name_t current(section_name);
    static const char* const bound_types[] = {"", "UP", "LO", "FX", "FR", "MI", "PL"};
    auto fill = [&]() -> bool {
        // A new line is fetched only when the old one is used up, so the parts of an entry may
        // stand on different lines, but a single token may not be split.
        if (!work_.empty()) return true;
        work_ = read_line();
        if (work_.empty()) {
            scream(std::string("Section ") + section_name + " is truncated:");
            return false;
        }
        return true;
    };
    for (unsigned e = 0; e < count; ++e) {
        if (!fill()) return;
        if (e == 0) append_mps_line(std::string(section_name) + "\n");
        int k = decode_index(work_);
        // A name does not count as an entry, so this loop leaves e alone. Columns take their slots
        // in the order in which their names appear.
        while (k == 0) {
            std::string name = work_.empty() ? std::string(section_name) : work_;
            if (!check_name_length(name)) name.resize(lp::name_t::capacity);
            for (char& c : name)
                if (c == ' ') c = '_';
            current.assign(name);
            if (kind == mps_data_section::columns) set_row_col_name(++column_slot_, current);
            work_.clear();
            if (!fill()) return;
            k = decode_index(work_);
        }
        if (k < 0) return;
        std::string number_text;
        double value = 0;
        if (kind != mps_data_section::bounds) {
            const lp::name_t row = get_row_col_name(static_cast<std::size_t>(k));
            if (!fill()) return;
            if (!decode_number(work_, number_text, value)) return;
            append_mps_line(ring_format("    %-8.8s  %-8.8s  %15s\n", current, row, number_text).str());
            if (kind == mps_data_section::columns) {
                if (row.empty())
                    ZK_LOG(level_type::warning, kCat, kParse,
                           "Equation name <%s> (row) for new variable <%s> is empty in %s file! \t__ Info: %s", row, current,
                           format_name, position.to_string(true));
                // A refused cell with value 0 is passed over silently, since a zero coefficient
                // changes nothing in the problem.
                if (!add_new_cell(row, current, value, false) && value != 0)
                    ZK_LOG(level_type::warning, kCat, kParse,
                           "Unable to add variable  (%s, %s) = <%.3f> in %s file! \t__ Info: %s", row, current, value,
                           format_name, position.to_string(true));
            } else {
                const bool rhs = kind == mps_data_section::rhs;
                if (row.empty())
                    ZK_LOG(level_type::warning, kCat, kParse, rhs
                               ? "Equation name <%s> (row) for RHS <%s> is empty in %s file! \t__ Info: %s"
                               : "Equation name <%s> (row) for RANGE <%s> is empty in %s file! \t__ Info: %s",
                           row, current, format_name, position.to_string(true));
                const std::size_t r = find_row_index(row);
                if (r == npos) {
                    // The objective is not in row_names, so it is recognized by its name. Its
                    // right-hand side is the negated constant: an RHS of -5 gives an objective
                    // constant of 5.
                    if (rhs && !storage->objective_name.empty() && row.view() == storage->objective_name)
                        storage->objective_constant = -value;
                    else
                        ZK_LOG(level_type::warning, kCat, kParse,
                               "Equation name <%s> (row) for %s is invalid in %s file! \t__ Info: %s", row,
                               rhs ? "RHS" : "RANGES", format_name, position.to_string(true));
                } else if (rhs) {
                    storage->set_rhs(r, value);
                } else {
                    storage->set_range(r, value);
                }
            }
            continue;
        }
        if (k < 1 || k > 6) {
            scream(ring_format("Bad bound type index [%d]", k).str());
            return;
        }
        if (!fill()) return;
        const int j = decode_index(work_);
        if (j < 0) return;
        // Column indexes count from 1 here and are moved past the rows: with 3 rows, j = 2 is slot
        // 5, the second column.
        const lp::name_t column = get_row_col_name(row_count_ + static_cast<std::size_t>(j));
        // Only UP, LO and FX carry a number. FR, MI and PL have none, and value stays 0 for them.
        if (k <= 3) {
            if (!fill()) return;
            if (!decode_number(work_, number_text, value)) return;
            append_mps_line(ring_format(" %s %-8.8s  %-8.8s  %15s\n", bound_types[k], current, column, number_text).str());
        } else {
            append_mps_line(ring_format(" %s %-8.8s  %8s\n", bound_types[k], current, column).str());
        }
        if (column.empty()) {
            ZK_LOG(level_type::warning, kCat, kParse,
                   "Variable name <%s> (column) for %s is empty or invalid in %s file! \t__ Info: %s", column, "BOUNDS",
                   format_name, position.to_string(true));
            continue;
        }
        if (!add_bound(lp::name_t(bound_types[k]), column, value))
            ZK_LOG(level_type::warning, kCat, kParse, "Unable to add bound <%s> with value = <%.3f> in %s file! \t__ Info: %s",
                   column, value, format_name, position.to_string(true));
    }
}

// Writes the collected MPS text to a path that basic_saving_to_file supplies. parse_file_data
// ignores the result, so a failed save does not fail the read.
bool mpsc_parser::save_result_mps_file() const {
    constexpr const char* fn = "zk::linear::mpsc_parser::save_result_mps_file";
    if (!saving_) return false;
    if (mps_text_.empty()) {
        ZK_LOG(level_type::warning, kCat, fn, "%s result_data (from %s file) is empty!", "MPS", format_name);
        return false;
    }
    std::string path;
    auto* self = const_cast<mpsc_parser*>(this);
    if (!self->basic_saving_to_file(path, "mps") || path.empty()) return false;
    if (!self->write_text_file(path, mps_text_, fn)) return false;
    ZK_LOG(level_type::info, kCat, fn, "%s data [size = %zd] from %s file <%s> successfully saved to file <%s>", "MPS",
           mps_text_.size(), format_name, storage->file_name, path);
    return true;
}

bool mpsc_parser::parse_file_data(const std::string& file_name) {
    position.reset();
    stopwatch watch;
    watch.start();
    if (!load_data(file_name)) return false;
    if (!inflate_if_gzip()) return false;
    row_names.clear();
    column_names.clear();
    saving_ = store::get_bool(store::fw::mpsc_out_mps_file_saving);
    mps_text_.clear();
    check_text_.assign(" ");
    check_count_ = 1;
    read_pos_ = 0;
    work_.clear();
    std::string l;
    // Name line: comments before it are skipped.
    while (raw_line(l) && (l.size() < 2 || l[0] == ':')) {}
    if (l.size() >= 4) {
        std::string tag = l.substr(0, 4);
        for (char& c : tag)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (tag == "NAME") {
            std::size_t b = 4, e = l.size();
            while (b < e && (l[b] == ' ' || l[b] == '\t')) ++b;
            while (e > b && (l[e - 1] == ' ' || l[e - 1] == '\t')) --e;
            if (e > b) {
                storage->model_name = l.substr(b, e - b);
                ZK_LOG(level_type::info, kCat, kParse, "<%s> from %s file = <%s>", "NAME", format_name, storage->model_name);
            }
            append_mps_line(l + "\n");
        }
    }
    // No table reference is valid until the table is complete; the real limit is set after the
    // loop that fills it.
    table_limit_ = -1;
    unsigned s[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    while (raw_line(l) && (l.size() < 2 || l[0] == ':')) {}
    position.line = l;
    // All eight numbers must be present, although s[4] and s[6], like t[0] on the second line, are
    // read only to reach the numbers after them.
    if (std::sscanf(l.c_str(), "%u %u %u %u %u %u %u %u", &s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &s[6], &s[7]) < 8) {
        scream("Bad statistics first line: <" + l + ">");
        return false;
    }
    unsigned t[3] = {0, 0, 0};
    while (raw_line(l) && (l.size() < 2 || l[0] == ':')) {}
    position.line = l;
    if (std::sscanf(l.c_str(), "%u %u %u", &t[0], &t[1], &t[2]) < 3) {
        scream("Bad statistics second line: <" + l + ">");
        return false;
    }
    row_count_ = s[0];
    column_count_ = s[1];
    const unsigned cells = s[3], rhs = s[5], ranges = s[7], bounds = t[1], table = t[2];
    // The statistics never size more than the text can describe.
    const std::size_t room = text.size();
    // This has to stand before the allocations below. It also keeps table + 1 from wrapping: a
    // count of 4294967295 would otherwise ask for 0 slots.
    if (row_count_ > room || column_count_ > room || cells > room || table > room || rhs > room || ranges > room ||
        bounds > room) {
        scream("Statistics beyond what the file can hold: <" + l + ">");
        return false;
    }
    // Checking starts with the first line after the statistics; the lines before it came through
    // raw_line and have no check characters.
    check_text_.assign(" ");
    check_count_ = 1;
    column_slot_ = row_count_;
    number_texts_.assign(table + 1, std::string());
    number_values_.assign(table + 1, 0.0);
    names_.assign(static_cast<std::size_t>(row_count_) + column_count_ + 1, lp::name_t());
    storage->reserve_rows(row_count_);
    storage->reserve_columns(column_count_);
    storage->reserve_cells(cells);
    storage->reserve_objective(std::min<std::size_t>(s[2], room));
    row_names.reserve(row_count_);
    column_names.reserve(column_count_);
    append_mps_line(ring_format("* rows %d; columns %d; cells %d; rhs %d; ranges %d; bounds %d; \n",
                                static_cast<int>(row_count_), static_cast<int>(column_count_), static_cast<int>(cells),
                                static_cast<int>(rhs), static_cast<int>(ranges), static_cast<int>(bounds))
                        .str());
    for (unsigned i = 1; i <= table && !read_failed; ++i) {
        // A line may hold several table entries, so the next one is read only after all of them
        // are taken.
        if (work_.empty()) work_ = read_line();
        if (work_.empty()) {
            scream("Number table is truncated:");
            break;
        }
        if (digit(static_cast<unsigned char>(work_[0])) < 46) {
            scream("Number table entry is a reference: <" + work_ + ">");
            break;
        }
        decode_number(work_, number_texts_[i], number_values_[i]);
    }
    table_limit_ = static_cast<int>(table);
    if (!read_failed) parse_rows();
    if (!read_failed) parse_column("COLUMNS", cells, mps_data_section::columns);
    if (!read_failed) parse_column("RHS", rhs, mps_data_section::rhs);
    if (!read_failed) parse_column("RANGES", ranges, mps_data_section::ranges);
    if (!read_failed) parse_column("BOUNDS", bounds, mps_data_section::bounds);
    // After the last section the current line must be used up; a remainder means that the counts
    // and the data disagree.
    if (!work_.empty()) {
        ZK_LOG(level_type::warning, kCat, kParse, "Data left on line: <%s> \t__ Info: %s", work_, position.to_string(true));
        read_failed = true;
    }
    // A last, shorter block has its own check line. When the data ended exactly with a full block,
    // check_count_ is back at 1 and no further check line is expected.
    if (check_count_ > 1 && !verify_check_line()) read_failed = true;
    append_mps_line("ENDATA\n");
    ZK_LOG(level_type::info, kCat, kParse, "Finding <ENDATA> in line: %d", position.line_number);
    check_text_.assign(" ");
    check_count_ = 1;
    // Data after the end is only reported and does not fail the read.
    const std::string& extra = read_line();
    if (!extra.empty()) ZK_LOG(level_type::warning, kCat, kParse, "Data after <END DATA>: %s", extra);
    watch.stop();
    const std::size_t size = text.size();
    text.clear();
    text.shrink_to_fit();
    ZK_LOG(level_type::notice, kCat, kParse, "%s parser: <%zd> cells (data size = %zd). Parsing duration = %s", format_name,
           static_cast<std::size_t>(cells), size, duration_to_string(static_cast<std::uint64_t>(watch.accumulated)));
    ZK_LOG(level_type::info, kCat, kParse, "LP storage: %s", storage->summary());
    if (!read_failed) save_result_mps_file();
    if (read_failed)
        ZK_LOG(level_type::error, kCat, kParse, "%s file <%s> is damaged or truncated; the read fails.", format_name,
               file_name);
    // A read without errors still fails if it left the storage empty.
    return !read_failed && !storage->is_empty();
}

}  // namespace zk::linear
