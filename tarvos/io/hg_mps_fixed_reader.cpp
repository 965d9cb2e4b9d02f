/*
 * Reads a linear or quadratic model from a text file whose fields sit at fixed columns, and fills
 * an HgModel from it. FixedMpsReader::read walks the file section by section: sectionOf classifies
 * a header line, and the matching section method then pulls data records until it meets the next
 * header, which read picks up from line_. Names are kept as blank-padded 8-character keys in
 * row_map_ and col_map_, so later sections find the rows and columns that earlier ones declared.
 * ROWS therefore has to come before COLUMNS, and COLUMNS before the sections that refer to them.
 * Row bounds and binary bounds are worked out after ENDATA, when right-hand sides, ranges and
 * bounds are known.
 */
#include "tarvos/io/hg_mps_fixed_reader.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "tarvos/base/hg_option_access.h"
#include "tarvos/io/hg_mps_free_reader.h"
#include "tarvos/io/hg_number_text.h"
#include "tarvos/model/hg_model_texts.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Longer physical lines are handed out in pieces of this size. The second value is read from
// column 50 with width 78, which ends exactly at column 127.
constexpr std::size_t kMaxLineText = 127;  // characters of one line buffer

// kNone is both the state before the first header and sectionOf's answer for a word it does not
// know, which ends the read with a parser error.
enum class FixedSection { kNone, kName, kObjsense, kRows, kColumns, kRhs, kRanges, kBounds, kQuadobj, kEnd };

// Callers pass the same record through a whole section loop. For the second pair of a line only
// name2 and value are replaced, so name1 still holds the name from the first half.
struct MpsRecord {
    double value = 0;
    std::string name1;  // columns 5-12
    std::string name2;  // columns 15-22, or 40-47 for the second pair
};

// Columns are counted from 1. The result has exactly width characters, blank-padded when the line
// ends early, so a name at the end of a short line gives the same map key as that name in the
// middle of a long one.
std::string field(const std::string& line, std::size_t column, std::size_t width) {
    if (line.size() < column) return std::string(width, ' ');
    std::string f = line.substr(column - 1, width);
    f.resize(width, ' ');
    return f;
}

std::string trimmed(std::string s) { return trimString(s, kHgWhiteChars); }

// The longest leading decimal number at the column (a Fortran D exponent read
// as E); an empty field is 0. False when the field holds text that is no number.
bool numberAt(const std::string& line, std::size_t column, std::size_t width, double& value) {
    // Set before any exit, so a blank or absent field gives 0 with success and a rejected field
    // leaves 0 behind.
    value = 0;
    if (line.size() < column) return true;
    std::string text = line.substr(column - 1, width);
    std::size_t p = text.find_first_not_of(" \t");
    if (p == std::string::npos) return true;
    std::string number;
    std::size_t q = p;
    if (q < text.size() && (text[q] == '+' || text[q] == '-')) number += text[q++];
    std::size_t digits = 0;
    while (q < text.size() && std::isdigit(static_cast<unsigned char>(text[q]))) number += text[q++], ++digits;
    if (q < text.size() && text[q] == '.') {
        number += text[q++];
        while (q < text.size() && std::isdigit(static_cast<unsigned char>(text[q]))) number += text[q++], ++digits;
    }
    // Digits are counted on both sides of the point, so "5." and ".5" pass while a lone sign, a
    // lone point or a word fails.
    if (digits == 0) return false;
    // The exponent is collected apart and appended only if it has digits: "1.5D+3" becomes
    // "1.5e+3", while "2E" stays 2. Text after the number is not looked at.
    if (q < text.size() && std::strchr("eEdD", text[q])) {
        std::size_t r = q + 1;
        std::string exponent = "e";
        if (r < text.size() && (text[r] == '+' || text[r] == '-')) exponent += text[r++];
        std::size_t exp_digits = 0;
        while (r < text.size() && std::isdigit(static_cast<unsigned char>(text[r]))) exponent += text[r++], ++exp_digits;
        if (exp_digits) number += exponent;
    }
    value = hgStrtod(number.c_str(), nullptr);
    return true;
}

// One object serves one read: the maps, counters and flags are not reset at the start, and read
// moves its vectors out at the end. The log options and the stream are held by reference and must
// outlive it.
class FixedMpsReader {
public:
    FixedMpsReader(const HgLogOptions& log_options, std::istream& file, int keep_n_rows)
        : log_(log_options), file_(file), keep_n_rows_(keep_n_rows) {}

    FilereaderRetcode read(HgModel& model, bool& warning_issued);

private:
    // Next line of at most 127 characters, trailing whitespace cut; false at the end of the file.
    bool nextLine(std::string& line);
    // A data record (true) or a section line / the end of the file (false; at_end_ tells which).
    bool readMpsRecord(MpsRecord& record, char& type);
    // Returns the section named by the first word of the line, compared in upper case, and puts
    // the trimmed remainder into rest, which is how "OBJSENSE MAX" on one line is read.
    FixedSection sectionOf(const std::string& line, std::string& rest);
    // Returns false so that a section method can report and leave in one statement. The format
    // must take exactly one string argument.
    bool fail(const char* format, const std::string& text) {
        hgUserLog(log_, HgLogType::kError, format, text.c_str());
        return false;
    }
    // Called once at the end of a section with the total from countUnknown or a local counter. A
    // zero count neither logs nor raises warning_.
    void reportIgnored(const char* section, const char* kind, const char* in_section, int count) {
        if (!count) return;
        warning_ = true;
        hgUserLog(log_, HgLogType::kWarning, "%s section entries contain %8d with %s not in %s section: ignored\n",
                  section, count, kind, in_section);
    }
    // Names the single entry in the developer log only; the user sees the total through
    // reportIgnored, so a file with thousands of such entries gives one user warning.
    void countUnknown(const char* section, const char* kind, const char* in_section, const std::string& name,
                      int& count) {
        hgDevLog(log_, HgLogType::kInfo, "%s section contains %s %-8s not in %s section, line: %s\n", section, kind,
                 name.c_str(), in_section, line_.c_str());
        ++count;
    }

    bool readRows();
    bool readColumns();
    bool readRhs();
    bool readRanges();
    bool readBounds();
    bool readQuadobj();

    const HgLogOptions& log_;
    std::istream& file_;
    // -1 drops the N rows after the first, 0 keeps those rows but not their matrix entries, and
    // other values keep both.
    const int keep_n_rows_;
    std::set<std::string> dropped_n_rows_;  // names of the N rows after the first that keep_n_rows -1 drops
    std::string pending_;           // rest of a physical line longer than the line buffer
    bool has_pending_ = false;
    std::string line_;              // the line of the current record
    // Set when line_ holds a second name and value still to be delivered. Sections that take one
    // entry per line clear it after each record, otherwise the tail of the line would come back as
    // a record of its own.
    bool second_pair_ = false;
    bool at_end_ = false;
    bool in_marker_block_ = false;
    bool bad_record_ = false;       // a marker or value that could not be read (already reported)
    FixedSection section_ = FixedSection::kNone;  // header read last
    // A copy, because line_ is overwritten by the data records of the section while the header
    // text is still needed for messages.
    std::string header_;            // the header line read last

    std::map<std::string, int> row_map_, col_map_;  // 8-character field -> 1-based index
    // The padded field, compared with raw record names; objective_name_ is the trimmed form for
    // the model and the messages. The objective is not in row_map_, so each section that accepts
    // it tests this key first.
    std::string objective_key_;
    bool has_objective_ = false;
    std::string objective_name_;
    int cost_row_location_ = -1;
    int sense_ = 1;
    double offset_ = 0;
    // One entry per stored row. The objective row and dropped N rows are not in it, so its size is
    // the row count of the model.
    std::vector<char> row_type_;
    std::vector<double> rhs_, range_;
    std::vector<bool> has_range_;
    std::vector<std::string> row_names_, col_names_;
    std::vector<double> cost_, lower_, upper_;
    std::vector<HgVarType> integrality_;
    std::vector<bool> binary_;      // integer column still at its default bounds [0, 1]
    // start_ gets one entry when a column opens; read appends the closing one, so it holds the
    // column count plus one at the end.
    std::vector<int> start_, index_;
    std::vector<double> value_;
    bool has_hessian_ = false;
    std::vector<int> q_start_, q_index_;
    std::vector<double> q_value_;
    bool warning_ = false;
};

// The remainder of a split line waits in pending_ and is used before the stream is read again. A
// returned line has at least two characters and does not begin with '*', so callers may look at
// its first character without a length test.
bool FixedMpsReader::nextLine(std::string& line) {
    for (;;) {
        std::string physical;
        if (has_pending_) {
            physical = std::move(pending_);
            has_pending_ = false;
        } else if (!std::getline(file_, physical)) {
            return false;
        }
        // A line ends at "\n", "\r\n" or a lone "\r" (old Mac files), as in the
        // free-format reader; the text after such a "\r" is the next line.
        const std::size_t cr = physical.find('\r');
        // A "\r" that ends the physical line starts no new one, so it is left for the whitespace
        // cut below.
        if (cr != std::string::npos && cr + 1 < physical.size()) {
            pending_ = physical.substr(cr + 1);
            has_pending_ = true;
            physical.resize(cr);
        }
        if (physical.size() > kMaxLineText) {
            std::string rest = physical.substr(kMaxLineText);
            // The length cut comes after the "\r" split, so text may already be waiting. It is put
            // back behind the rest with its "\r": for 200 characters, "\r" and B, the first 127 go
            // out now, then the other 73, then B.
            pending_ = has_pending_ ? rest + '\r' + pending_ : rest;
            has_pending_ = true;
            physical.resize(kMaxLineText);
        }
        std::size_t last = physical.find_last_not_of(kHgWhiteChars);
        physical.resize(last == std::string::npos ? 0 : last + 1);
        if (physical.size() <= 1 || physical[0] == '*') continue;
        line = std::move(physical);
        return true;
    }
}

bool FixedMpsReader::readMpsRecord(MpsRecord& record, char& type) {
    // Only name2 and value change here; name1 and type are those of the previous call. The result
    // of numberAt can be dropped because this same field was checked when the first pair was read.
    if (second_pair_) {
        second_pair_ = false;
        record.name2 = field(line_, 40, 8);
        numberAt(line_, 50, 78, record.value);
        return true;
    }
    for (;;) {
        if (!nextLine(line_)) {
            at_end_ = true;
            return false;
        }
        // A line that does not start with a blank is a section header. It stays in line_, where
        // read takes it as the next header.
        if (line_[0] != ' ' && line_[0] != '\t') return false;
        // A line without a value field gets a 0 at column 25. This gives bound types such as FR or
        // MI a readable value, and it keeps the fixed positions used below inside the string.
        if (line_.size() < 25) {
            line_.resize(24, ' ');
            line_ += '0';
        }
        // The marker word starts at column 15 and its closing quote is at index 21, so the search
        // from 22 finds the opening quote of the second word. INTORG and INTEND must alternate; a
        // second INTORG in a row is an error. A good marker yields no record, and the loop goes on
        // to the next line.
        if (line_.compare(14, 7, "'MARKER") == 0) {
            std::size_t quote = line_.find('\'', 22);
            std::string word = quote == std::string::npos ? std::string() : line_.substr(quote + 1, 6);
            if (word == "INTORG" && !in_marker_block_) {
                in_marker_block_ = true;
            } else if (word == "INTEND" && in_marker_block_) {
                in_marker_block_ = false;
            } else {
                hgUserLog(log_, HgLogType::kError, "Marker line in COLUMNS section is not understood: %s\n",
                          line_.c_str());
                // Returning false alone would look like the end of the section; the flag lets read
                // tell the two apart and stop with a parser error.
                bad_record_ = true;
                return false;
            }
            continue;
        }
        // A one-letter row type may stand in column 2 or 3; column 3 wins if both are filled.
        type = line_[2] != ' ' ? line_[2] : line_[1];
        record.name1 = field(line_, 5, 8);
        record.name2 = field(line_, 15, 8);
        // The first value runs to its first blank: a long round-trip number may
        // pass column 40, and then the line holds no second pair.
        std::size_t value_end = line_.find_first_of(" \t", line_.find_first_not_of(" \t", 24));
        if (value_end == std::string::npos) value_end = line_.size();
        if (!numberAt(line_, 25, value_end - 24, record.value)) {
            hgUserLog(log_, HgLogType::kError, "Value in MPS file is not a number: %s\n", line_.c_str());
            bad_record_ = true;
            return false;
        }
        // Index 39 is column 40, where the second name starts. A 20-character number from column
        // 25 ends at index 44, so no second pair is taken; a 10-character one ends at 34 and
        // leaves room for it.
        if (line_.size() >= 40 && value_end < 39) {
            second_pair_ = true;
            // Checked now, so a bad second value rejects the line before its first pair is used.
            double second;
            if (!numberAt(line_, 50, 78, second)) {
                hgUserLog(log_, HgLogType::kError, "Value in MPS file is not a number: %s\n", line_.c_str());
                bad_record_ = true;
                return false;
            }
        }
        return true;
    }
}

FixedSection FixedMpsReader::sectionOf(const std::string& line, std::string& rest) {
    std::size_t end = line.find_first_of(kHgWhiteChars);
    std::string word = line.substr(0, end);
    rest = end == std::string::npos ? std::string() : trimmed(line.substr(end));
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const std::map<std::string, FixedSection> kSections = {
        {"NAME", FixedSection::kName},       {"OBJSENSE", FixedSection::kObjsense}, {"ROWS", FixedSection::kRows},
        {"COLUMNS", FixedSection::kColumns}, {"RHS", FixedSection::kRhs},           {"RANGES", FixedSection::kRanges},
        {"BOUNDS", FixedSection::kBounds},   {"QUADOBJ", FixedSection::kQuadobj},   {"ENDATA", FixedSection::kEnd},
    };
    auto it = kSections.find(word);
    if (it == kSections.end()) {
        hgUserLog(log_, HgLogType::kError, "Fixed format MPS reader cannot read the section \"%s\"\n", word.c_str());
        return FixedSection::kNone;
    }
    return it->second;
}

// The first N row becomes the objective and takes no row index. Later ones are dropped or stored
// as ordinary rows, which read turns into free rows.
bool FixedMpsReader::readRows() {
    MpsRecord record;
    char type = ' ';
    while (readMpsRecord(record, type)) {
        second_pair_ = false;
        if (type == 'N' && !has_objective_) {
            has_objective_ = true;
            objective_key_ = record.name1;
            objective_name_ = trimmed(record.name1);
            // The number of rows stored so far, that is the place the objective had among them:
            // after two constraint rows it is 2.
            cost_row_location_ = static_cast<int>(row_type_.size());
            continue;
        }
        if (type == 'N' && keep_n_rows_ == -1) {
            dropped_n_rows_.insert(record.name1);
            continue;
        }
        if (type != 'N' && type != 'E' && type != 'L' && type != 'G')
            return fail("Row type in ROWS section of MPS file is not N, E, L or G: %s\n", line_);
        // The objective name needs its own test, since it was not entered in row_map_.
        if (row_map_.count(record.name1) || (has_objective_ && record.name1 == objective_key_))
            return fail("Row name in ROWS section of MPS file appears twice: %s\n", line_);
        row_type_.push_back(type);
        // Taken after the push, so the stored index is 1-based: the first row maps to 1. Users of
        // the map subtract 1.
        row_map_[record.name1] = static_cast<int>(row_type_.size());
        row_names_.push_back(trimmed(record.name1));
    }
    return true;
}

// Builds the column-wise matrix while reading, which is why the entries of a column must stand
// together: once another column has opened, the earlier one can no longer grow.
bool FixedMpsReader::readColumns() {
    MpsRecord record;
    char type = ' ';
    std::string current;
    const bool keep_n_entries = keep_n_rows_ != 0;
    int unknown = 0;
    // A repeated cost or matrix entry of one column keeps the first value with a warning,
    // as the free-format reader does: the same file reads as the same model.
    BackOff duplicate_costs, duplicate_values;
    // Finds repeats without clearing anything between columns. If column 3 sets row 5,
    // entry_col[5] is 3 and a second entry there is ignored; in column 4 the stored 3 no longer
    // matches and the entry is new.
    std::vector<int> entry_col(row_type_.size(), -1);  // column that last set an entry in each row
    while (readMpsRecord(record, type)) {
        if (col_names_.empty() || record.name1 != current) {
            if (col_map_.count(record.name1))
                return fail("Column in COLUMNS section of MPS file appears again after other columns: %s\n", line_);
            current = record.name1;
            start_.push_back(static_cast<int>(index_.size()));
            col_names_.push_back(trimmed(record.name1));
            col_map_[record.name1] = static_cast<int>(col_names_.size());
            cost_.push_back(0);
            // Fixed by the marker state at the first entry of the column; a marker met between
            // entries of the same column does not change its type.
            integrality_.push_back(in_marker_block_ ? HgVarType::kInteger : HgVarType::kContinuous);
            binary_.push_back(in_marker_block_);
        }
        if (has_objective_ && record.name2 == objective_key_) {
            // A zero cost is passed over, so a later nonzero cost is not a duplicate. This also
            // lets the nonzero test below stand for "already set".
            if (record.value == 0) continue;
            if (cost_.back() != 0) {
                if (duplicate_costs.next())
                    hgUserLog(log_, HgLogType::kWarning,
                              "Column \"%s\" has duplicate nonzero %g in objective row \"%s\": ignored\n",
                              col_names_.back().c_str(), record.value, objective_name_.c_str());
                continue;
            }
            cost_.back() = record.value;
            continue;
        }
        // An entry for a row the ROWS section does not define is a fault of
        // the file (a misspelt name would silently drop a coefficient).
        auto it = row_map_.find(record.name2);
        if (it == row_map_.end()) {
            // A dropped N row was declared: its entries go with it, counted as not in ROWS.
            if (dropped_n_rows_.count(record.name2)) {
                if (record.value != 0) countUnknown("COLUMNS", "row", "ROWS   ", record.name2, unknown);
                continue;
            }
            return fail("Row name in COLUMNS section of MPS file is not defined in ROWS section: %s\n", line_);
        }
        // Comes after the name lookup, so a zero entry for an undefined row is still an error.
        if (record.value == 0) continue;
        const int r = it->second - 1;
        const int col = static_cast<int>(col_names_.size()) - 1;
        if (entry_col[r] == col) {
            if (duplicate_values.next())
                hgUserLog(log_, HgLogType::kWarning, "Column \"%s\" has duplicate nonzero %g in row \"%s\": ignored\n",
                          col_names_.back().c_str(), record.value, row_names_[r].c_str());
            continue;
        }
        // Marked before the N-row test, so repeats in rows whose entries are not kept are reported
        // too.
        entry_col[r] = col;
        if (row_type_[r] != 'N' || keep_n_entries) {
            index_.push_back(r);
            value_.push_back(record.value);
        }
    }
    reportIgnored("COLUMNS", "row", "ROWS   ", unknown);
    if (duplicate_costs.count || duplicate_values.count) {
        warning_ = true;
        hgUserLog(log_, HgLogType::kWarning,
                  "COLUMNS section: ignored %d duplicate cost values and %d duplicate matrix values\n",
                  duplicate_costs.count, duplicate_values.count);
    }
    return true;
}

// The set name in name1 is not looked at: values from different sets fall together, and the first
// one for a row counts.
bool FixedMpsReader::readRhs() {
    MpsRecord record;
    char type = ' ';
    int unknown = 0;
    // A repeated value keeps the first with a warning, as in the free-format reader.
    BackOff duplicates;
    // A separate flag per row, because an explicit 0 is a given value and a later nonzero one must
    // count as its repeat.
    std::vector<bool> has_rhs(row_type_.size(), false);
    bool has_objective_rhs = false;
    auto duplicate = [&](const std::string& name) {
        if (duplicates.next())
            hgUserLog(log_, HgLogType::kWarning, "Row name \"%s\" in RHS section has duplicate value %g: ignored\n",
                      name.c_str(), record.value);
    };
    while (readMpsRecord(record, type)) {
        if (has_objective_ && record.name2 == objective_key_) {
            if (has_objective_rhs) {
                duplicate(objective_name_);
                continue;
            }
            has_objective_rhs = true;
            hgDevLog(log_, HgLogType::kInfo, "Using RHS value of %g for N-row in MPS file as negated objective offset\n",
                     record.value);
            // A right-hand side of 5 on the objective row gives the offset -5.
            offset_ = -record.value;
            continue;
        }
        auto it = row_map_.find(record.name2);
        if (it == row_map_.end()) {
            hgUserLog(log_, HgLogType::kInfo, "RHS     section contains row %-8s not in ROWS    section, line: %s\n",
                      record.name2.c_str(), line_.c_str());
            ++unknown;
            continue;
        }
        const int r = it->second - 1;
        if (has_rhs[r]) {
            duplicate(row_names_[r]);
            continue;
        }
        has_rhs[r] = true;
        rhs_[r] = record.value;
    }
    reportIgnored("RHS    ", "row", "ROWS   ", unknown);
    if (duplicates.count) {
        warning_ = true;
        hgUserLog(log_, HgLogType::kWarning, "RHS section: ignored %d duplicate values\n", duplicates.count);
    }
    return true;
}

// Only stores the values. The row bounds need the right-hand side as well, and an RHS section may
// follow this one, so read combines them at the end.
bool FixedMpsReader::readRanges() {
    MpsRecord record;
    char type = ' ';
    int unknown = 0;
    BackOff duplicates;  // a repeated range keeps the first, as in the free-format reader
    while (readMpsRecord(record, type)) {
        auto it = row_map_.find(record.name2);
        if (it == row_map_.end()) {
            countUnknown("RANGES ", "row", "ROWS   ", record.name2, unknown);
            continue;
        }
        const int r = it->second - 1;
        if (has_range_[r]) {
            if (duplicates.next())
                hgUserLog(log_, HgLogType::kWarning,
                          "Row name \"%s\" in RANGES section has duplicate value %g: ignored\n", row_names_[r].c_str(),
                          record.value);
            continue;
        }
        range_[r] = record.value;
        has_range_[r] = true;
    }
    reportIgnored("RANGES ", "row", "ROWS   ", unknown);
    if (duplicates.count) {
        warning_ = true;
        hgUserLog(log_, HgLogType::kWarning, "RANGES section: ignored %d duplicate values\n", duplicates.count);
    }
    return true;
}

bool FixedMpsReader::readBounds() {
    // The two flags say which sides a type settles. They drive the repeat check: after FX or BV
    // both sides are taken, and each further bound on that column is ignored.
    struct BoundType {
        const char* code;
        bool defines_lower, defines_upper;
    };
    static const BoundType kTypes[] = {
        {"UP", false, true}, {"LO", true, false}, {"FX", true, true},  {"MI", true, false},
        {"PL", false, true}, {"FR", true, true},  {"BV", true, true},  {"LI", true, false},
        {"UI", false, true}, {"SC", false, true}, {"SI", false, true},
    };
    const std::size_t num_col = col_names_.size();
    std::vector<bool> lower_defined(num_col, false), upper_defined(num_col, false);
    MpsRecord record;
    char type = ' ';
    int unknown = 0;
    while (readMpsRecord(record, type)) {
        second_pair_ = false;
        // Read from the line itself, since the type from readMpsRecord holds just one character of
        // the two-letter code.
        const std::string code = trimmed(line_.substr(1, 2));
        const BoundType* bound = nullptr;
        for (const BoundType& t : kTypes)
            if (code == t.code) bound = &t;
        if (!bound) return fail("Entry in BOUNDS section of MPS file is of type \"%s\"\n", code);
        auto it = col_map_.find(record.name2);
        if (it == col_map_.end()) {
            countUnknown("BOUNDS ", "col", "COLUMNS", record.name2, unknown);
            continue;
        }
        const int col = it->second - 1;
        if ((bound->defines_lower && lower_defined[col]) || (bound->defines_upper && upper_defined[col])) {
            warning_ = true;
            hgUserLog(log_, HgLogType::kWarning,
                      "Column name \"%s\" in BOUNDS section has duplicate %s bound definition: ignored\n",
                      col_names_[col].c_str(), bound->defines_lower ? "lower" : "upper");
            continue;
        }
        const double v = record.value;
        if (code == "BV") {
            integrality_[col] = HgVarType::kInteger;
            // The value field is not used. read sets the final bounds [0, 1] from this flag.
            binary_[col] = true;
            upper_[col] = 1;
            lower_defined[col] = upper_defined[col] = true;
            continue;
        }
        // A bound other than BV ends the default [0, 1] of an integer column, and the sides not
        // named fall back to 0 and infinity: with LO 2 alone the column becomes [2, inf), not [2,
        // 1].
        binary_[col] = false;
        if (code == "LI" || code == "UI") integrality_[col] = HgVarType::kInteger;
        if (code == "SI") integrality_[col] = HgVarType::kSemiInteger;
        if (code == "SC") integrality_[col] = HgVarType::kSemiContinuous;
        // UP -3 alone gives [-inf, -3] instead of an empty interval. lower_defined stays false, so
        // a later LO -5 is still accepted and gives [-5, -3]; a lower bound given earlier is kept.
        if (code == "UP" && v < 0 && lower_[col] == 0 && !lower_defined[col]) {
            warning_ = true;
            hgUserLog(log_, HgLogType::kWarning,
                      "Column \"%s\" has upper bound %g < 0 and lower bound 0: lower bound set to -inf\n",
                      col_names_[col].c_str(), v);
            lower_[col] = -kInf;
        }
        if (code == "MI" || code == "FR") lower_[col] = -kInf;
        if (code == "PL" || code == "FR") upper_[col] = kInf;
        if (code == "LO" || code == "FX" || code == "LI") lower_[col] = v;
        if (code == "UP" || code == "FX" || code == "UI" || code == "SC" || code == "SI") upper_[col] = v;
        if (bound->defines_lower) lower_defined[col] = true;
        if (bound->defines_upper) upper_defined[col] = true;
    }
    reportIgnored("BOUNDS ", "col", "COLUMNS", unknown);
    return true;
}

// Expects the lower triangle by columns: name1 is the column, name2 the row, with row index not
// below column index and columns in the order of COLUMNS. Columns without entries may be left out.
bool FixedMpsReader::readQuadobj() {
    warning_ = true;
    hgUserLog(log_, HgLogType::kWarning, "Quadratic section: under development. Assumes QUADOBJ section\n");
    if (has_hessian_) return fail("%sQuadratic section appears twice in MPS file\n", "");
    has_hessian_ = true;
    const int num_col = static_cast<int>(col_names_.size());
    q_start_.clear();
    int c = -1;
    bool diagonal_seen = false;
    // An entry whose row column c stores already makes a duplicate entry of
    // the Hessian, which the model's check refuses: each such term is named
    // once, in the order the repeats are met (zero values are not stored).
    std::vector<int> stored_in(static_cast<std::size_t>(num_col), -1), named_in(static_cast<std::size_t>(num_col), -1);
    MpsRecord record;
    char type = ' ';
    while (readMpsRecord(record, type)) {
        auto jt = col_map_.find(record.name1);
        auto it = col_map_.find(record.name2);
        if (jt == col_map_.end() || it == col_map_.end())
            return fail("Quadratic section of MPS file names an unknown column: %s\n", line_);
        const int j = jt->second - 1, i = it->second - 1;
        if (j < c) return fail("Quadratic section of MPS file is out of column order: %s\n", line_);
        if (j > c) {
            if (c >= 0 && !diagonal_seen)
                return fail("Quadratic section of MPS file has a column without its diagonal entry: %s\n", line_);
            // Opens column j and the skipped ones before it. With 4 columns, two entries in column
            // 0 and one in column 2, this pushes 0, then 2 and 2; the loop after the records adds
            // 3 and 3, giving 0, 2, 2, 3, 3.
            for (int k = c + 1; k <= j; ++k) q_start_.push_back(static_cast<int>(q_index_.size()));
            c = j;
            diagonal_seen = false;
        }
        if (i < j) return fail("Quadratic section of MPS file has an entry above the diagonal: %s\n", line_);
        // A diagonal entry of value 0 satisfies the check although it is not stored.
        if (i == j) diagonal_seen = true;
        if (record.value != 0) {
            if (stored_in[static_cast<std::size_t>(i)] == j && named_in[static_cast<std::size_t>(i)] != j) {
                named_in[static_cast<std::size_t>(i)] = j;
                warning_ = true;
                const std::string& a = col_names_[static_cast<std::size_t>(j)];
                const std::string text = i == j ? a + "^2" : a + " * " + col_names_[static_cast<std::size_t>(i)];
                hgUserLog(log_, HgLogType::kWarning, "MPS file: the quadratic objective names the term %s more than once\n",
                          text.c_str());
            }
            stored_in[static_cast<std::size_t>(i)] = j;
            q_index_.push_back(i);
            q_value_.push_back(record.value);
        }
    }
    for (int k = c + 1; k <= num_col; ++k) q_start_.push_back(static_cast<int>(q_index_.size()));
    return true;
}

// Runs the section loop, then turns the collected vectors into the model. warning_issued is raised
// only on success; after an error it stays false.
FilereaderRetcode FixedMpsReader::read(HgModel& model, bool& warning_issued) {
    warning_issued = false;
    bool any_section = false;
    std::string rest;
    bool have_line = nextLine(header_);
    bool seen_rows = false, seen_columns = false;
    // Data lines before the first section line are ignored.
    while (have_line && (header_[0] == ' ' || header_[0] == '\t')) have_line = nextLine(header_);
    for (;;) {
        if (!have_line) {
            if (!any_section) break;  // an empty file: an empty model
            hgUserLog(log_, HgLogType::kError, "MPS file ends before its ENDATA line\n");
            return FilereaderRetcode::kParserError;
        }
        any_section = true;
        section_ = sectionOf(header_, rest);
        bool ok = true;
        switch (section_) {
            case FixedSection::kNone: return FilereaderRetcode::kParserError;
            case FixedSection::kEnd: break;
            case FixedSection::kName: {
                MpsRecord record;
                char type = ' ';
                while (readMpsRecord(record, type)) second_pair_ = false;
                hgDevLog(log_, HgLogType::kInfo, "readMPS: Read NAME    OK\n");
                break;
            }
            case FixedSection::kObjsense: {
                std::string word = rest;
                if (word.empty()) {
                    MpsRecord record;
                    char type = ' ';
                    if (readMpsRecord(record, type)) {
                        second_pair_ = false;
                        word = trimmed(line_);
                    } else {
                        word.clear();
                    }
                }
                // Only three letters count, so MAXIMIZE works too. A short data line arrives
                // padded with the filler 0 of readMpsRecord, and the cut removes that as well.
                std::string upper = word.substr(0, 3);
                for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                if (upper == "MAX") {
                    sense_ = -1;
                } else if (upper == "MIN") {
                    sense_ = 1;
                } else {
                    hgUserLog(log_, HgLogType::kError, "OBJSENSE section of MPS file is neither MAX nor MIN\n");
                    return FilereaderRetcode::kParserError;
                }
                MpsRecord record;
                char type = ' ';
                while (readMpsRecord(record, type)) second_pair_ = false;
                hgDevLog(log_, HgLogType::kInfo, "readMPS: Read OBJSENSE OK\n");
                break;
            }
            case FixedSection::kRows:
                if (seen_rows || seen_columns) {
                    hgUserLog(log_, HgLogType::kError, "ROWS section of MPS file is out of place\n");
                    return FilereaderRetcode::kParserError;
                }
                seen_rows = true;
                ok = readRows();
                // Sized here because RHS and RANGES write by row index without growing the
                // vectors.
                rhs_.assign(row_type_.size(), 0);
                range_.assign(row_type_.size(), 0);
                has_range_.assign(row_type_.size(), false);
                hgDevLog(log_, HgLogType::kInfo, "readMPS: Read ROWS    OK\n");
                break;
            case FixedSection::kColumns:
                if (seen_columns) {
                    hgUserLog(log_, HgLogType::kError, "COLUMNS section of MPS file appears twice\n");
                    return FilereaderRetcode::kParserError;
                }
                seen_columns = true;
                ok = readColumns();
                // The defaults are [0, inf). They have to be in place before BOUNDS, which changes
                // single sides and tests for a lower bound of 0.
                lower_.assign(col_names_.size(), 0);
                upper_.assign(col_names_.size(), kInf);
                hgDevLog(log_, HgLogType::kInfo, "readMPS: Read COLUMNS OK\n");
                break;
            default:
                if (!seen_columns) {
                    hgUserLog(log_, HgLogType::kError, "Section %s of MPS file comes before COLUMNS\n",
                              header_.c_str());
                    return FilereaderRetcode::kParserError;
                }
                ok = section_ == FixedSection::kRhs      ? readRhs()
                     : section_ == FixedSection::kRanges ? readRanges()
                     : section_ == FixedSection::kBounds ? readBounds()
                                                         : readQuadobj();
                break;
        }
        if (!ok || bad_record_) return FilereaderRetcode::kParserError;
        if (section_ == FixedSection::kEnd) break;
        // at_end_ is read before it is cleared. If the file ended inside the section, line_ holds
        // no new header, and the next turn reports the absent ENDATA.
        have_line = !at_end_;
        header_ = line_;
        at_end_ = false;
        second_pair_ = false;
    }
    const int num_row = static_cast<int>(row_type_.size());
    const int num_col = static_cast<int>(col_names_.size());
    lower_.resize(num_col, 0);
    upper_.resize(num_col, kInf);
    rhs_.resize(num_row, 0);
    range_.resize(num_row, 0);
    has_range_.resize(num_row, false);
    HgLp& lp = model.lp_;
    lp.row_lower_.assign(num_row, 0);
    lp.row_upper_.assign(num_row, 0);
    for (int r = 0; r < num_row; ++r) {
        const double b = rhs_[r];
        const char t = row_type_[r];
        if (has_range_[r]) {
            const double v = range_[r];
            // With right-hand side 10 and range -3, an E row becomes [7, 10] and a G row [10, 13];
            // with range 3, an L row becomes [7, 10] and an E row [10, 13]. The sign matters for E
            // rows only.
            if (t == 'L' || (t == 'E' && v < 0)) {
                lp.row_lower_[r] = b - std::fabs(v);
                lp.row_upper_[r] = b;
            } else {
                lp.row_lower_[r] = b;
                lp.row_upper_[r] = b + std::fabs(v);
            }
        } else {
            // An N row matches neither test and becomes free on both sides.
            lp.row_lower_[r] = t == 'E' || t == 'G' ? b : -kInf;
            lp.row_upper_[r] = t == 'E' || t == 'L' ? b : kInf;
        }
    }
    int num_int = 0;
    bool any_integer = false;
    for (int c = 0; c < num_col; ++c) {
        // Done last, since until the end of the file a bound could still have cleared the flag.
        if (binary_[c]) {
            lower_[c] = 0;
            upper_[c] = 1;
        }
        num_int += integrality_[c] == HgVarType::kInteger;
        // Semi-continuous and semi-integer columns count here but not in num_int, so a model with
        // only such columns still passes on its types.
        any_integer = any_integer || integrality_[c] != HgVarType::kContinuous;
    }
    // Closes the last column, so that its end can be read from start_ like that of the others.
    start_.push_back(static_cast<int>(index_.size()));
    lp.sense_ = static_cast<ObjSense>(sense_);
    lp.offset_ = offset_;
    moveColwiseModel(lp, num_row, num_col, start_, index_, value_, cost_, lower_, upper_);
    lp.col_names_ = std::move(col_names_);
    lp.row_names_ = std::move(row_names_);
    if (any_integer) lp.integrality_ = std::move(integrality_);
    lp.objective_name_ = objective_name_;
    lp.cost_row_location_ = cost_row_location_;
    if (has_hessian_) {
        model.hessian_.dim_ = num_col;
        model.hessian_.format_ = HessianFormat::kTriangular;
        model.hessian_.start_ = std::move(q_start_);
        model.hessian_.index_ = std::move(q_index_);
        model.hessian_.value_ = std::move(q_value_);
    }
    lp.objective_name_ = findObjectiveName(lp, &model.hessian_.dim_);
    hgDevLog(log_, HgLogType::kInfo, "readMPS: Read ENDATA  OK\n");
    hgDevLog(log_, HgLogType::kInfo, "readMPS: Model has %d rows and %d columns with %d integer\n", num_row, num_col,
             num_int);
    warning_issued = warning_;
    return FilereaderRetcode::kOk;
}

}  // namespace

// A file that cannot be opened gives kFileNotFound, and a rejected one the code from read; model
// is replaced only on kOk.
FilereaderRetcode readMPS(const HgLogOptions& log_options, const std::string& filename, HgModel& model,
                          int keep_n_rows, bool& warning_issued) {
    warning_issued = false;
    hgDevLog(log_options, HgLogType::kInfo, "readMPS: Trying to open file <%s>\n", filename.c_str());
    // Binary mode hands every "\r" to nextLine unchanged, which does the line splitting itself.
    std::ifstream file(filename, std::ios::binary);
    if (!file.is_open()) {
        hgDevLog(log_options, HgLogType::kInfo, "readMPS: Not opened file OK\n");
        return FilereaderRetcode::kFileNotFound;
    }
    hgDevLog(log_options, HgLogType::kInfo, "readMPS: Opened file  OK\n");
    // The model is filled only after a complete read, so an error leaves it as it came.
    HgModel read_model;
    auto reader = std::make_unique<FixedMpsReader>(log_options, file, keep_n_rows);
    FilereaderRetcode result = reader->read(read_model, warning_issued);
    if (result == FilereaderRetcode::kOk) model = std::move(read_model);
    return result;
}

// Logs a heading before the first hit and then each name that contains a blank with its 0-based
// index; the scan goes on after a hit so that the log lists them all.
bool hasNamesWithSpaces(const HgLogOptions& log_options, const std::vector<std::string>& names) {
    int count = 0;
    for (std::size_t k = 0; k < names.size(); ++k)
        if (names[k].find(' ') != std::string::npos) {
            if (count == 0) hgDevLog(log_options, HgLogType::kInfo, "Name with space\n");
            hgDevLog(log_options, HgLogType::kInfo, "Name %4d: \"%s\"\n", static_cast<int>(k), names[k].c_str());
            ++count;
        }
    return count > 0;
}
