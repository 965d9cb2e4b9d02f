/*
 * Reads an MPS file whose fields are separated by white space and moves the result into an
 * HgModel. loadProblem drives the work: parseFile reads the file section by section into the
 * reader's member arrays, then fillMatrix and fillHessian turn the entry lists into compressed
 * columns that are moved into the model. Each section parser reads lines until a header ends its
 * section and returns that header's key, which picks the next parser. The parsers share the
 * row-name and column-name maps, so ROWS has to come before the sections that name rows. A file
 * that looks like fixed format is given back with kFixedFormat, and the model is written to only
 * after the last check that can refuse the file.
 */
#include "tarvos/io/hg_mps_free_reader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <unordered_map>
#include <utility>

#include "tarvos/base/hg_option_access.h"
#include "tarvos/io/hg_filereader.h"
#include "tarvos/base/hg_text.h"
#include "tarvos/base/hg_timer.h"
#include "tarvos/model/hg_model_texts.h"

namespace {

// Stands for a missing bound on a row or column; timedOut also takes it as no time limit.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The detour through unsigned char is needed because std::toupper is undefined for a negative
// char, which a byte above 127 is where char is signed.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The first word at or after pos into word (empty when only white space
// follows) and the position just past it: firstWord and firstWordEnd in one scan.
std::size_t takeWord(const std::string& line, std::size_t pos, std::string& word) {
    const std::size_t n = line.size();
    // A used-up line gives an empty word and n again, so calls can be chained without a check
    // between them; callers test the word for being empty instead.
    if (pos >= n) {
        word.clear();
        return n;
    }
    // The range '\t' to '\r' takes in tab, line feed, vertical tab, form feed and carriage return,
    // the same set as isWhite below.
    auto white = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t begin = pos;
    while (begin < n && white(line[begin])) ++begin;
    std::size_t end = begin;
    while (end < n && !white(line[end])) ++end;
    // Assigning into the caller's string lets a word that is kept across lines reuse its storage.
    word.assign(line, begin, end - begin);
    return end;
}

// The (name, value) pair of words after position pos; false when only white
// space follows. end: the position just past the pair (pos when there is none).
bool nextWordPair(const std::string& line, std::size_t pos, std::string& name, std::string& value,
                  std::size_t& end) {
    end = pos;
    if (isBlankString(line, pos)) return false;
    // The inner call runs first and its end is where the value is looked for. With " R2 4 x" and
    // pos 0 the name is "R2", the value "4" and end is 5. A name without a value still returns
    // true, with value empty, so the caller has to test for that.
    end = takeWord(line, takeWord(line, pos, name), value);
    return true;
}

// Hands the second (name, value) pair a COLUMNS or RHS line may hold after pos
// to handle. A name without a value fails with "No <missing> \"<subject>\"",
// the subject being the column when one is given, else the pair's row.
// end: the position just past the second pair (pos when there is none).
template <typename Handle>
bool handleSecondPair(const HgLogOptions& log_options, const std::string& line, std::size_t pos, const char* missing,
                      const std::string* column, Handle&& handle, std::size_t& end) {
    std::string name, value;
    // No second pair is the normal case for many lines and counts as success; end then stays at
    // pos, which the caller passes on to wordsAfterPairs.
    if (!nextWordPair(line, pos, name, value, end)) return true;
    if (value.empty()) {
        hgUserLog(log_options, HgLogType::kError, "No %s \"%s\"\n", missing, (column ? *column : name).c_str());
        return false;
    }
    return handle(name, value);
}

// Lookup of the row names in the COLUMNS section, where they no longer
// change and each line asks for one or two: a flat open-addressing table of
// the map's iterators under a cheap hash of the name.
class RowNameTable {
public:
    using Map = std::unordered_map<std::string, int>;
    // The table refers to the map and holds iterators into it, so the map must outlive it and must
    // not gain names while it is in use. The capacity is a power of two of at least twice the
    // number of names: 20 names give 64 slots. At least half of the slots thus stay empty, and a
    // search always meets one.
    explicit RowNameTable(const Map& map) : map_(map) {
        std::size_t cap = 16;
        while (cap < 2 * map.size()) cap <<= 1;
        // With a power of two as capacity, masking the hash does the work of a modulo; 64 slots
        // give the mask 63.
        mask_ = cap - 1;
        slots_.assign(cap, map.end());
        // The 0 here does not mark a free slot, since a name could hash to 0 as well; a slot is
        // free when its iterator is the map's end().
        hashes_.assign(cap, 0);
        for (auto it = map.begin(); it != map.end(); ++it) {
            const std::uint64_t h = hashOf(it->first);
            // When the slot is taken, the next free one is used, wrapping round at the end of the
            // table; find follows the same path.
            std::size_t pos = h & mask_;
            while (slots_[pos] != map.end()) pos = (pos + 1) & mask_;
            slots_[pos] = it;
            hashes_[pos] = h;
        }
    }
    Map::const_iterator find(const std::string& name) const {
        const std::uint64_t h = hashOf(name);
        // The search may stop at the first free slot because nothing is removed from the table, so
        // a name lies before any gap on its path. The stored hash is compared first, which spares
        // most string comparisons with other names.
        for (std::size_t pos = h & mask_; slots_[pos] != map_.end(); pos = (pos + 1) & mask_)
            if (hashes_[pos] == h && slots_[pos]->first == name) return slots_[pos];
        return map_.end();
    }

private:
    static std::uint64_t hashOf(const std::string& name) {
        std::uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
        for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
        // The slot is picked from the low bits, so the upper half is folded into them.
        return h ^ (h >> 32);
    }
    // Needed for the lookup itself, since its end() is both the mark of a free slot and the answer
    // for an unknown name.
    const Map& map_;
    std::vector<Map::const_iterator> slots_;
    std::vector<std::uint64_t> hashes_;
    std::size_t mask_ = 0;
};

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

// A limit of zero or below counts as no limit. The time runs from start_time, which parseFile sets
// once the file is open.
bool HgMpsFreeReader::timedOut() const {
    // an infinite limit is never exceeded: no clock read per line then
    return time_limit > 0 && time_limit < kInf && time_limit < HgTimer::getWallTime() - start_time;
}

// Tells whether text is left on a line after the fields its section takes. The answer is true for
// each such line, while words_after.next() decides whether this one is also logged. The warning
// flags are left to the caller: parseQuadraticLine uses the return value, the other sections read
// words_after.count when they end.
bool HgMpsFreeReader::wordsAfterPairs(const HgLogOptions& log_options, const std::string& line, std::size_t pos,
                                      const char* section, BackOff& words_after) const {
    if (isBlankString(line, pos)) return false;
    std::string rest = line.substr(pos);
    trimString(rest, kHgWhiteChars);
    if (words_after.next()) {
        if (std::strcmp(section, "BOUNDS") == 0)
            hgUserLog(log_options, HgLogType::kWarning,
                      "A line of the BOUNDS section holds one bound: <%s> after it is not read (line %d)\n",
                      rest.c_str(), line_number);
        else
            hgUserLog(log_options, HgLogType::kWarning,
                      "A line of the %s section holds at most two pairs: <%s> after the second pair is not read "
                      "(line %d)\n",
                      section, rest.c_str(), line_number);
    }
    return true;
}

// Gives the next line, trimmed at both ends, or sets skip for a blank or comment line, whose text
// is then left untrimmed. False means that the input is used up. A line handed out with skip false
// is not empty and starts with a visible character, which checkFirstWord and parseRows rely on
// when they look at its first character.
bool HgMpsFreeReader::getMpsLine(std::istream& file, std::string& line, bool& skip) {
    // A line ends at '\n', '\r', "\r\n" or the end of the file. The text up to
    // the next '\n' is taken in one std::getline (which scans the stream's
    // buffer as a block, not a call per character); what follows a '\r' inside
    // it is kept and handed out as the next line(s).
    if (cr_rest_pending) {
        // The kept text becomes the line without a copy. It goes through the cut below again, as
        // it may hold further '\r': the text "A\rB\rC" comes out as three lines.
        line.swap(cr_rest);
    } else {
        line.clear();
        // If the last line had no '\n', reading it has already set the end-of-file bit; the fail
        // bit is added so that the stream looks the same as after a failed getline.
        if (!file.good()) {
            file.setstate(std::ios::failbit);
            return false;
        }
        if (!std::getline(file, line)) return false;  // nothing left: eof and fail are set
    }
    cr_rest_pending = cutAtCarriageReturn(line, cr_rest);
    // Comment and blank lines count too, so the number in a message is the line's place in the
    // file.
    ++line_number;
    // The '*' is looked for before trimming, so it starts a comment only in the first column; an
    // indented one is treated as data.
    if (line.empty() || line[0] == '*' || isBlankString(line, 0)) {
        skip = true;
        return true;
    }
    // trimString(line, kHgWhiteChars) without a search of the character list per character
    std::size_t last = line.size();
    while (last > 0 && isWhite(line[last - 1])) --last;
    // The tail is cut first, so last is now the length of the line and bounds the scan from the
    // front.
    line.erase(last);
    std::size_t first = 0;
    while (first < last && isWhite(line[first])) ++first;
    line.erase(0, first);
    skip = false;
    return true;
}

// Tells a section header from a data line. The line must be trimmed and not empty, as getMpsLine
// leaves it. word gets the first word in its own case and end the position after it; kNone means
// data. Keywords match in any letter case.
MpsParseKey HgMpsFreeReader::checkFirstWord(std::string& line, std::size_t& start, std::size_t& end,
                                            std::string& word) {
    start = 0;
    // A first word of one character cannot be a keyword, and this quickly settles most lines of
    // ROWS and those with short names. Testing the size first keeps line[1] inside the text.
    if (line.size() == 1 || isWhite(line[1])) {
        word.assign(line, 0, 1);
        end = 1;
        return MpsParseKey::kNone;
    }
    end = firstWordEnd(line, 0);
    word.assign(line, 0, end);
    // Followed by more text, only NAME (4 letters) or one of the 8-letter
    // keywords OBJSENSE, QSECTION, QCMATRIX, CSECTION is a keyword: a data
    // line's first word is then told without an upper-case copy.
    if (word.size() != 4 && word.size() != 8 && !isBlankString(line, end)) return MpsParseKey::kNone;
    const std::string u = upper(word);
    // The parser of such a section starts at the line after the header, so the header's arguments
    // are kept here for parseQuadRows and parseCones. For "QSECTION R1" that is " R1".
    if (u == "QCMATRIX" || u == "QSECTION" || u == "CSECTION") section_args = line.substr(end);
    // These five may be followed by text on their line, so they are compared before the test that
    // sends longer lines away as data.
    if (u == "NAME") return MpsParseKey::kName;
    if (u == "OBJSENSE") return MpsParseKey::kObjsense;
    if (u == "QSECTION") return MpsParseKey::kQsection;
    if (u == "QCMATRIX") return MpsParseKey::kQcmatrix;
    if (u == "CSECTION") return MpsParseKey::kCsection;
    // From here on a keyword has to stand alone: "RHS" is the header, while "RHS R1 5" is a data
    // line with the set name RHS.
    if (!isBlankString(line, end)) return MpsParseKey::kNone;
    // Only the first three letters count, so MAXIMIZE and MAXIMUM give kMax just as MAX does.
    if (u.compare(0, 3, "MAX") == 0) return MpsParseKey::kMax;
    if (u.compare(0, 3, "MIN") == 0) return MpsParseKey::kMin;
    // These names have to match in full. A new keyword that takes arguments does not belong here,
    // because lines with text after the first word have already been returned as data.
    static const std::pair<const char*, MpsParseKey> kWords[] = {
        {"ROWS", MpsParseKey::kRows},         {"COLUMNS", MpsParseKey::kCols},
        {"RHS", MpsParseKey::kRhs},           {"BOUNDS", MpsParseKey::kBounds},
        {"RANGES", MpsParseKey::kRanges},     {"QMATRIX", MpsParseKey::kQmatrix},
        {"QUADOBJ", MpsParseKey::kQuadobj},   {"DELAYEDROWS", MpsParseKey::kDelayedRows},
        {"MODELCUTS", MpsParseKey::kModelCuts}, {"USERCUTS", MpsParseKey::kUserCuts},
        {"INDICATORS", MpsParseKey::kIndicators}, {"SETS", MpsParseKey::kSets},
        {"SOS", MpsParseKey::kSos},           {"GENCONS", MpsParseKey::kGencons},
        {"PWLOBJ", MpsParseKey::kPwlObj},     {"PWLNAM", MpsParseKey::kPwlNam},
        {"PWLCON", MpsParseKey::kPwlCon},     {"ENDATA", MpsParseKey::kEnd},
    };
    for (const auto& [w, key] : kWords)
        if (u == w) return key;
    return MpsParseKey::kNone;
}

namespace {
// A word of an optional sign and 1 to 15 decimal digits is an integer below
// 2^53 in magnitude: its double is exact, the value strtod gives it
// (including -0 for "-0"). False for every other word.
bool readPlainInteger(const std::string& word, double& value) {
    const std::size_t n = word.size();
    std::size_t i = (n > 0 && (word[0] == '-' || word[0] == '+')) ? 1 : 0;
    // Refuses an empty word, a sign alone and more than 15 digits; the longest word let through
    // stands for at most 999999999999999.
    if (n == i || n - i > 15) return false;
    std::int64_t v = 0;
    for (; i < n; ++i) {
        // The subtraction is unsigned, so a character below '0' wraps round to a huge number and
        // the one test for more than 9 catches it too. "1.5" fails at the point and is left to
        // readDecimal.
        const unsigned digit = static_cast<unsigned char>(word[i]) - static_cast<unsigned>('0');
        if (digit > 9) return false;
        v = 10 * v + digit;
    }
    value = static_cast<double>(v);
    // The sign is put on after the conversion because an integer has no negative zero; negating v
    // instead would turn "-0" into +0.
    if (word[0] == '-') value = -value;
    return true;
}

// A decimal word ([-]digits[.digits][E[+-]digits], at least one digit
// before the exponent) read whole by from_chars: both from_chars and the C
// library's strtod round a decimal to the nearest double, so the value is
// the one strtod gives, at a fraction of its cost. False (and the caller
// reads the word with strtod) for every other word: a hexadecimal, infinite
// or NaN text, a leading '+', and a value beyond the range of a double,
// which from_chars does not convert.
bool readDecimal(const char* first, const char* last, double& value) {
    const char* p = first;
    if (p != last && *p == '-') ++p;
    // from_chars would also accept "inf" and "nan"; asking for a digit or a point keeps these
    // words for the slower route in readNumber.
    if (p == last || !(std::isdigit(static_cast<unsigned char>(*p)) || *p == '.')) return false;
    // from_chars would read the 0 and stop at the x, so a hexadecimal word is handed over right
    // away.
    if (p + 1 < last && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return false;
    // A local variable is used so that the caller's value stays untouched when the word is
    // refused.
    double v;
    const std::from_chars_result r = std::from_chars(first, last, v, std::chars_format::general);
    // A word with text after the number, such as "1.5abc", converts its front part without an
    // error, so the end position has to be checked as well.
    if (r.ec != std::errc() || r.ptr != last) return false;
    value = v;
    return true;
}
}  // namespace

// Reads a whole word as a number, trying the cheapest way first: plain integers, then from_chars,
// then the C library style conversion. On failure it logs the line and the word and returns false,
// which the section parsers turn into kFail.
bool HgMpsFreeReader::readNumber(const HgLogOptions& log_options, const std::string& word, double& value) {
    if (readPlainInteger(word, value)) return true;
    // Fortran writes exponents with D. The first 'D', or else the first 'd', is replaced by 'E' in
    // a copy, so "1.5D3" is read as "1.5E3", which is 1500. Words without that letter are not
    // copied.
    std::size_t d = word.find('D');
    if (d == std::string::npos) d = word.find('d');
    std::string exponent_text;
    if (d != std::string::npos) {
        exponent_text = word;
        exponent_text[d] = 'E';
    }
    const std::string& text = d != std::string::npos ? exponent_text : word;
    if (readDecimal(text.data(), text.data() + text.size(), value)) return true;
    char* end = nullptr;
    value = text.empty() ? 0.0 : tarvo::text::toDouble(text.c_str(), &end);
    // The conversion must have used the word up to its end. NaN is refused even where it is
    // spelled properly, as no bound or coefficient could be compared with it; an infinite value
    // passes this test.
    if (text.empty() || end != text.c_str() + text.size() || std::isnan(value)) {
        // Logs the word as the file has it, not the copy with the changed exponent letter.
        hgUserLog(log_options, HgLogType::kError, "readMPS: Line %d: field \"%s\" is not a number\n", line_number,
                  word.c_str());
        return false;
    }
    return true;
}

// The line loop shared by the section parsers: it passes over comments and blank lines and returns
// kNone for a data line, with word and end set from its first word, or the key of the header that
// ends the section. It logs through section_log_, which parseFile has to set first.
MpsParseKey HgMpsFreeReader::nextSectionLine(std::istream& file, std::string& line, std::size_t& end,
                                             std::string& word, bool rhs_is_data) {
    // From the first section on, parseDefault warns about lines that stand in no section; text
    // before it is passed over silently.
    section_seen_ = true;
    for (;;) {
        bool skip;
        // The input ended inside a section. As parseFile leaves its loop normally only at ENDATA
        // or on a timeout, a file that breaks off is refused and not taken as complete.
        if (!getMpsLine(file, line, skip)) return MpsParseKey::kFail;
        if (skip) continue;
        if (timedOut()) return MpsParseKey::kTimeout;
        std::size_t start;
        MpsParseKey key = checkFirstWord(line, start, end, word);
        if (key == MpsParseKey::kNone || (rhs_is_data && key == MpsParseKey::kRhs)) return key;
        if (key == MpsParseKey::kObjsense && !isBlankString(line, end)) {
            // A sense on the OBJSENSE line is read only before the sections; here it ends one.
            warning_issued = entries_ignored = true;
            hgUserLog(*section_log_, HgLogType::kWarning,
                      "MPS file: \"%s\" after OBJSENSE on its line is read only before the first section and is "
                      "ignored here; write the sense on a line of its own\n",
                      firstWord(line, end).c_str());
        }
        return key;
    }
}

// Gives the index of a column, or -1 for an unknown name when add is false. With add set, an
// unknown name becomes a new column, which is how names first met in BOUNDS or in a quadratic,
// cone or SOS section enter the model.
int HgMpsFreeReader::getColIdx(const std::string& name, bool add) {
    auto it = colname2idx.find(name);
    if (it != colname2idx.end()) return it->second;
    if (!add) return -1;
    // The name is entered before appendColumn raises num_col, so that the map holds the index the
    // column is about to get.
    colname2idx.emplace(name, num_col);
    return appendColumn(name);
}

// Adds a continuous column with bounds 0 and infinity. The per-column arrays grow together here,
// so each has num_col elements. The name map is not touched: the caller must have entered the name
// already, as getColIdx and parseCols do.
int HgMpsFreeReader::appendColumn(const std::string& name) {
    int idx = num_col++;
    col_names.push_back(name);
    col_integrality.push_back(HgVarType::kContinuous);
    col_binary.push_back(false);
    col_lower.push_back(0.0);
    col_upper.push_back(kInf);
    return idx;
}

// Runs the section parsers one after the other, with key as the state: each parser returns the key
// of the header it stopped at, and the switch sends that to the next one. kNone, kComment and
// other keys without a case go to parseDefault, which reads one more line.
FreeFormatParserReturnCode HgMpsFreeReader::parseFile(const HgLogOptions& log_options, const std::string& filename) {
    hgDevLog(log_options, HgLogType::kInfo, "readMPS: Trying to open file <%s>\n", filename.c_str());
    // Binary mode hands '\r' through unchanged on platforms that translate line ends; getMpsLine
    // does the splitting itself.
    std::ifstream file(filename, std::ios::binary);
    if (!file.is_open()) {
        hgDevLog(log_options, HgLogType::kInfo, "readMPS: Not opened file OK\n");
        return FreeFormatParserReturnCode::kFileNotFound;
    }
    // Taken after the file was opened, so the time limit covers the reading alone.
    start_time = HgTimer::getWallTime();
    section_log_ = &log_options;
    section_seen_ = false;
    stray_lines_ = BackOff();
    num_row = num_col = num_nz = 0;
    // Stays -1 when ROWS holds no N row.
    cost_row_location = -1;
    has_duplicate_row_name = has_duplicate_col_name = false;
    MpsParseKey key = MpsParseKey::kNone;
    while (key != MpsParseKey::kEnd && key != MpsParseKey::kTimeout) {
        switch (key) {
            case MpsParseKey::kObjsense: key = parseObjsense(log_options, file); break;
            case MpsParseKey::kRows: key = parseRows(log_options, file); break;
            case MpsParseKey::kCols: key = parseCols(log_options, file); break;
            case MpsParseKey::kRhs: key = parseRhs(log_options, file); break;
            case MpsParseKey::kBounds: key = parseBounds(log_options, file); break;
            case MpsParseKey::kRanges: key = parseRanges(log_options, file); break;
            case MpsParseKey::kQsection:
            // The two section kinds share one parser, which is given the key to tell whether the
            // entries form a full matrix or one triangle.
            case MpsParseKey::kQcmatrix: key = parseQuadRows(log_options, file, key); break;
            case MpsParseKey::kQmatrix:
            case MpsParseKey::kQuadobj: key = parseHessian(log_options, file, key); break;
            case MpsParseKey::kCsection: key = parseCones(log_options, file); break;
            case MpsParseKey::kSets:
            case MpsParseKey::kSos: key = parseSos(log_options, file, key); break;
            case MpsParseKey::kDelayedRows:
            case MpsParseKey::kModelCuts:
            case MpsParseKey::kUserCuts:
            case MpsParseKey::kIndicators:
            case MpsParseKey::kGencons:
            case MpsParseKey::kPwlObj:
            case MpsParseKey::kPwlNam:
            case MpsParseKey::kPwlCon: {
                // Indexed by the key's distance from kDelayedRows, so the order of this table has
                // to follow the order of the enumeration.
                static const char* const kRefused[] = {"DELAYEDROWS", "MODELCUTS", "USERCUTS", "INDICATORS", "",
                                                       "",            "GENCONS",   "PWLOBJ",   "PWLNAM",     "PWLCON"};
                int k = static_cast<int>(key) - static_cast<int>(MpsParseKey::kDelayedRows);
                hgUserLog(log_options, HgLogType::kError, "MPS file reader cannot parse %s section\n", kRefused[k]);
                return FreeFormatParserReturnCode::kParserError;
            }
            case MpsParseKey::kFail: return FreeFormatParserReturnCode::kParserError;
            // Not a failure of the file as such: the caller learns that names with blanks were met
            // and can turn to the fixed-format reader.
            case MpsParseKey::kFixedFormat: return FreeFormatParserReturnCode::kFixedFormat;
            default: key = parseDefault(log_options, file); break;
        }
    }
    // Done last because a later section can still change the flag. A column from an integer block
    // starts as binary, and a bound line of a type other than BV clears that. Without any bound
    // line it ends here with 0 and 1; after "UP BND x 7" it keeps 0 and 7.
    for (int c = 0; c < num_col; ++c)
        if (col_binary[c]) {
            col_lower[c] = 0;
            col_upper[c] = 1;
        }
    return key == MpsParseKey::kTimeout ? FreeFormatParserReturnCode::kTimeout : FreeFormatParserReturnCode::kSuccess;
}

// Handles one line outside the sections and returns its key, so parseFile either starts the
// section named there or comes back for the next line.
MpsParseKey HgMpsFreeReader::parseDefault(const HgLogOptions& log_options, std::istream& file) {
    std::string line, word;
    bool skip;
    if (!getMpsLine(file, line, skip)) return MpsParseKey::kFail;
    // Neither a section nor an error; parseFile has no case for this key and calls again.
    if (skip) return MpsParseKey::kComment;
    if (timedOut()) return MpsParseKey::kTimeout;
    std::size_t start, end;
    MpsParseKey key = checkFirstWord(line, start, end, word);
    if (key == MpsParseKey::kName) {
        // parseRhs compares against this name to recognise lines that carry the problem name as an
        // extra field.
        if (!isBlankString(line, end)) mps_name = firstWord(line, end);
        hgDevLog(log_options, HgLogType::kInfo, "readMPS: Read NAME    OK\n");
        return MpsParseKey::kNone;
    }
    if (key == MpsParseKey::kObjsense) {
        if (!isBlankString(line, end)) {
            // On the keyword's own line the word has to be exactly MAX or MIN, in any letter case.
            // MAXIMIZE is taken only on a line of its own, where checkFirstWord looks at three
            // letters.
            std::string sense = upper(firstWord(line, end));
            if (sense == "MAX") {
                obj_sense = -1;
            } else if (sense == "MIN") {
                obj_sense = 1;
            } else {
                // Only MAX or MIN count on the keyword's own line; say so rather than minimise silently.
                hgUserLog(log_options, HgLogType::kWarning,
                          "MPS file: \"%s\" after OBJSENSE on its line is neither MAX nor MIN and is ignored; write "
                          "the sense on a line of its own\n",
                          firstWord(line, end).c_str());
            }
        }
        // Returned even when the sense was already read, so parseObjsense runs next. If it meets
        // no MAX or MIN line, the sense set here stands.
        return MpsParseKey::kObjsense;
    }
    if (key == MpsParseKey::kNone && section_seen_) {
        warning_issued = entries_ignored = true;
        if (stray_lines_.next())
            hgUserLog(log_options, HgLogType::kWarning,
                      "MPS file: line \"%s\" stands in no section and is ignored\n",
                      line.c_str());
    }
    return key;
}

// Reads the sense from lines of their own until another header comes. With several such lines the
// last one counts.
MpsParseKey HgMpsFreeReader::parseObjsense(const HgLogOptions& log_options, std::istream& file) {
    std::string line, word;
    std::size_t end;
    for (;;) {
        MpsParseKey key = nextSectionLine(file, line, end, word);
        if (key == MpsParseKey::kFail || key == MpsParseKey::kTimeout) return key;
        if (key == MpsParseKey::kMax) {
            // -1 stands for maximise and 1 for minimise; loadProblem casts the number straight to
            // ObjSense, so the two have to agree.
            obj_sense = -1;
            continue;
        }
        if (key == MpsParseKey::kMin) {
            obj_sense = 1;
            continue;
        }
        hgDevLog(log_options, HgLogType::kInfo, "readMPS: Read OBJSENSE OK\n");
        if (key == MpsParseKey::kNone) {
            // Only a line of MAX or MIN alone sets the sense here.
            warning_issued = entries_ignored = true;
            hgUserLog(log_options, HgLogType::kWarning,
                      "MPS file: line \"%s\" in OBJSENSE section is neither MAX nor MIN and is ignored\n",
                      line.c_str());
            continue;
        }
        return key;
    }
}

// Fills rowname2idx, on which the later sections depend. An index of 0 or more is a constraint, -1
// the objective and -2 a further N row, whose coefficients and right-hand sides are dropped
// without a warning.
MpsParseKey HgMpsFreeReader::parseRows(const HgLogOptions& log_options, std::istream& file) {
    objective_name = "Objective";
    bool has_obj = false;
    std::string line, word;
    std::size_t end;
    for (;;) {
        MpsParseKey key = nextSectionLine(file, line, end, word);
        if (key == MpsParseKey::kFail || key == MpsParseKey::kTimeout) return key;
        if (key != MpsParseKey::kNone) {
            hgDevLog(log_options, HgLogType::kInfo, "readMPS: Read ROWS    OK\n");
            if (!has_obj) {
                warning_issued = true;
                hgUserLog(log_options, HgLogType::kWarning, "No objective row found\n");
                // Gives the map an entry for the objective as an N row would have done, though no
                // row of the file stands behind it.
                rowname2idx.emplace("artificial_empty_objective", -1);
            }
            return key;
        }
        // The line is trimmed, so its first character is the row type, which must be upper case;
        // the name is looked for from the second character on.
        const char type = line[0];
        std::string name;
        std::size_t name_end = takeWord(line, 1, name);
        if (type != 'G' && type != 'E' && type != 'L' && type != 'N') {
            hgUserLog(log_options, HgLogType::kError, "Entry \"%s\" in ROWS section of MPS file is unidentified\n",
                      line.c_str());
            return MpsParseKey::kFail;
        }
        // A second word means that the name holds a blank. "E  ROW 1" leaves "ROW 1" after the
        // type; its 5 characters fit a name field of 8, so the file is taken for fixed format. A
        // longer text cannot be such a name, and the file is refused.
        if (!isBlankString(line, name_end)) {
            std::string t = line.substr(1);
            trimString(t, kHgWhiteChars);
            return t.size() <= 8 ? MpsParseKey::kFixedFormat : MpsParseKey::kFail;
        }
        int index;
        if (type == 'N') {
            if (!has_obj) {
                has_obj = true;
                // The place of the objective among the constraints: an N row after two constraint
                // rows gives 2.
                cost_row_location = num_row;
                objective_name = name;
                index = -1;
            } else {
                index = -2;
            }
        } else {
            // Rows start with a right-hand side of 0, so a row that RHS does not mention needs no
            // further care: L gives -infinity to 0, E gives 0 to 0 and G gives 0 to infinity.
            if (type == 'L') {
                row_lower.push_back(-kInf);
                row_upper.push_back(0);
                row_type.push_back(MpsRowType::kLeq);
            } else if (type == 'E') {
                row_lower.push_back(0);
                row_upper.push_back(0);
                row_type.push_back(MpsRowType::kEq);
            } else {
                row_lower.push_back(0);
                row_upper.push_back(kInf);
                row_type.push_back(MpsRowType::kGeq);
            }
            index = num_row++;
            row_names.push_back(name);
        }
        // emplace keeps the first entry of a name. A second constraint with that name still gets a
        // row of its own, but later sections reach the first one. Only the first clash is
        // remembered, for the message in loadProblem.
        auto [it, added] = rowname2idx.emplace(name, index);
        if (!added && index != -2 && !has_duplicate_row_name) {
            has_duplicate_row_name = true;
            duplicate_row_name = name;
            duplicate_row_name_index0 = it->second;
            duplicate_row_name_index1 = num_row - 1;
        }
    }
}

// Collects the lines of one column in buffer and row_list and writes them to entries when the next
// column begins or the section ends. The entries thus come out grouped by rising column, which
// fillMatrix builds on.
MpsParseKey HgMpsFreeReader::parseCols(const HgLogOptions& log_options, std::istream& file) {
    std::string colname;
    bool in_block = false;
    double colobj = 0;
    // One place per constraint row, zero except for the rows in row_list. The size comes from
    // num_row, so ROWS has to be read by now.
    std::vector<double> buffer(num_row, 0.0);
    std::vector<int> row_list;
    BackOff undefined_rows, duplicate_costs, duplicate_values, words_after;
    // Writes out the column gathered so far as number num_col - 1, so it must run before the next
    // column is appended, or the entries would land in the wrong one. On the first call colname is
    // still empty and nothing is written.
    auto flush = [&]() {
        if (num_col > 0 && !colname.empty()) {
            if (colobj != 0 || std::isnan(colobj)) coeffobj.emplace_back(num_col - 1, colobj);
            for (int r : row_list) {
                entries.push_back({buffer[r], r, num_col - 1});
                // Clearing just the rows that were used keeps the cost in proportion to the
                // entries, not to the number of rows per column.
                buffer[r] = 0;
            }
        }
        row_list.clear();
    };
    // False when the value field is not a number.
    using RowIt = std::unordered_map<std::string, int>::const_iterator;
    // it: the row name's place in the row-name map, as found by the caller
    auto handlePairAt = [&](const std::string& rowname, const std::string& value_word, RowIt it) {
        double value;
        if (!readNumber(log_options, value_word, value)) return false;
        if (it == rowname2idx.end()) {
            // A misspelt row name would silently drop a coefficient: the file is refused.
            hgUserLog(log_options, HgLogType::kError, "readMPS: Line %d: row name \"%s\" in COLUMNS section is not defined\n",
                      line_number, rowname.c_str());
            return false;
        }
        // Zeros are not stored, which lets buffer use 0 for "no value yet". The test comes after
        // the number and the row name were checked, so a zero does not excuse a bad name.
        if (value == 0) return true;
        int index = it->second;
        if (index >= 0) {
            // The first value of a row stays: after "x R1 3" a later "x R1 5" is warned about and
            // dropped. row_list therefore holds each row at most once.
            if (buffer[index] != 0) {
                if (duplicate_values.next())
                    hgUserLog(log_options, HgLogType::kWarning,
                              "Column \"%s\" has duplicate nonzero %g in row \"%s\": ignored\n", colname.c_str(), value,
                              rowname.c_str());
            } else {
                buffer[index] = value;
                row_list.push_back(index);
                // Counted apart from entries; fillMatrix later compares the two.
                ++num_nz;
            }
        } else if (index == -1) {
            if (colobj != 0) {
                if (duplicate_costs.next())
                    hgUserLog(log_options, HgLogType::kWarning,
                              "Column \"%s\" has duplicate nonzero %g in objective row \"%s\": ignored\n",
                              colname.c_str(), value, rowname.c_str());
            } else {
                colobj = value;
            }
        }
        return true;
    };
    // Built once here, as no row name is added while COLUMNS is read.
    const RowNameTable rowNames(rowname2idx);
    auto handlePair = [&](const std::string& rowname, const std::string& value_word) {
        return handlePairAt(rowname, value_word, rowNames.find(rowname));
    };
    // kept across lines, so that their storage is reused
    std::string line, word, word1, word2, value_word;
    std::size_t end;
    for (;;) {
        MpsParseKey key = nextSectionLine(file, line, end, word);
        if (key == MpsParseKey::kFail || key == MpsParseKey::kTimeout) return key;
        if (key != MpsParseKey::kNone) {
            flush();
            bool ignored = undefined_rows.count || duplicate_costs.count || duplicate_values.count;
            // Each of these sections sets warning_issued afresh from its own counts, so earlier
            // findings are carried in entries_ignored; loadProblem raises warning_issued again
            // from it.
            warning_issued = ignored || words_after.count;
            entries_ignored = entries_ignored || warning_issued;
            if (ignored)
                hgUserLog(log_options, HgLogType::kWarning,
                          "COLUMNS section: ignored %d undefined rows %d duplicate cost values and %d duplicate matrix "
                          "values\n",
                          undefined_rows.count, duplicate_costs.count, duplicate_values.count);
            hgDevLog(log_options, HgLogType::kInfo, "readMPS: Read COLUMNS OK\n");
            return key;
        }
        std::size_t end1 = takeWord(line, 0, word1);
        std::size_t end2 = takeWord(line, end1, word2);
        // The single quotes belong to the word, which makes it 8 characters long; comparing the
        // length first makes the test cheap for ordinary lines.
        if (word2.size() == 8 && word2 == "'MARKER'") {
            std::string word3 = firstWord(line, end2);
            // Markers have to alternate: 'INTORG' is accepted outside a block and 'INTEND' inside
            // one. Anything else would leave it unclear which columns are integer.
            if (in_block ? word3 == "'INTEND'" : word3 == "'INTORG'") {
                in_block = !in_block;
                continue;
            }
            hgUserLog(log_options, HgLogType::kError, "Integrality marker error in COLUMNS section of MPS file\n");
            return MpsParseKey::kFail;
        }
        // Looked up once and handed to handlePairAt below, which saves a second search per line.
        const RowIt row_it = rowNames.find(word2);
        // Catches column names with blanks. For "MY COL    R1  5" the second word "COL" ends at
        // position 6 and is no row, and the first 10 characters trim to "MY COL", which fits 8, so
        // fixed format is assumed. An unknown row name that ends further right is refused in
        // handlePairAt.
        if (end2 < 9 && row_it == rowname2idx.end()) {
            std::string t = line.substr(0, 10);
            trimString(t, kHgWhiteChars);
            if (t.size() <= 8) {
                warning_issued = true;
                hgUserLog(log_options, HgLogType::kWarning,
                          "Row name \"%s\" with spaces has length %d, so assume fixed format\n", t.c_str(),
                          static_cast<int>(t.size()));
                return MpsParseKey::kFixedFormat;
            }
            hgUserLog(log_options, HgLogType::kError,
                      "Row name \"%s\" with spaces exceeds fixed format name length of 8\n", t.c_str());
            return MpsParseKey::kFail;
        }
        if (word1 != colname) {
            // A column whose lines do not follow each other would silently become a second column.
            if (!colname2idx.try_emplace(word1, num_col).second) {
                hgUserLog(log_options, HgLogType::kError,
                          "Column \"%s\" in COLUMNS section of MPS file appears again after other columns\n",
                          word1.c_str());
                return MpsParseKey::kFail;
            }
            // The order matters: the old column is written out under the current num_col, its cost
            // is reset, and only then does the new column take the next index.
            flush();
            colobj = 0;
            colname.swap(word1);  // word1 is read afresh from the next line
            appendColumn(colname);
            // Columns inside an integer block start out as binary; parseBounds may take that back,
            // and parseFile sets the bounds from what is left.
            col_integrality.back() = in_block ? HgVarType::kInteger : HgVarType::kContinuous;
            col_binary.back() = in_block;
        }
        std::size_t end3 = takeWord(line, end2, value_word);
        if (value_word.empty()) {
            hgUserLog(log_options, HgLogType::kError, "No coefficient given for column \"%s\"\n", colname.c_str());
            return MpsParseKey::kFail;
        }
        if (!handlePairAt(word2, value_word, row_it)) return MpsParseKey::kFail;
        std::size_t end_pairs;
        if (!handleSecondPair(log_options, line, end3, "coefficient given for column", &colname, handlePair,
                              end_pairs))
            return MpsParseKey::kFail;
        // The return value is not needed here, because words_after.count is read when the section
        // ends.
        wordsAfterPairs(log_options, line, end_pairs, "COLUMNS", words_after);
    }
}

// Sets row bounds from the right-hand sides, using the row types from ROWS. The set name at the
// start of a line may be left out.
MpsParseKey HgMpsFreeReader::parseRhs(const HgLogOptions& log_options, std::istream& file) {
    // One flag per constraint to spot a second value; parseRanges resets the same array for its
    // own use.
    has_row_entry.assign(num_row, false);
    has_obj_entry = false;
    BackOff undefined, duplicates, words_after;
    auto handle = [&](const std::string& rowname, const std::string& value_word) {
        double value;
        if (!readNumber(log_options, value_word, value)) return false;
        auto it = rowname2idx.find(rowname);
        if (it == rowname2idx.end()) {
            if (undefined.next())
                hgUserLog(log_options, HgLogType::kWarning, "Row name \"%s\" in RHS section is not defined: ignored\n",
                          rowname.c_str());
            return true;
        }
        int index = it->second;
        // The first value stays and later ones are reported. Index -2 takes part in neither test,
        // so values for further N rows pass without a word.
        bool duplicate = (index >= 0 && has_row_entry[index]) || (index == -1 && has_obj_entry);
        if (duplicate) {
            if (duplicates.next())
                hgUserLog(log_options, HgLogType::kWarning, "Row name \"%s\" in RHS section has duplicate value %g: ignored\n",
                          rowname.c_str(), value);
            return true;
        }
        if (index >= 0) {
            // Only the side or sides that the type leaves finite are set; the other stays
            // infinite.
            switch (row_type[index]) {
                case MpsRowType::kLeq: row_upper[index] = value; break;
                case MpsRowType::kEq: row_lower[index] = row_upper[index] = value; break;
                case MpsRowType::kGeq: row_lower[index] = value; break;
            }
            has_row_entry[index] = true;
        } else if (index == -1) {
            // By MPS convention the objective's right-hand side is the negative of its constant,
            // so "RHS COST -10" gives an offset of 10.
            obj_offset = -value;
            has_obj_entry = true;
        }
        return true;
    };
    std::string line, word;
    std::size_t end;
    for (;;) {
        MpsParseKey key = nextSectionLine(file, line, end, word, true);
        if (key == MpsParseKey::kFail || key == MpsParseKey::kTimeout) return key;
        if (key == MpsParseKey::kRhs) continue;  // the header again: nothing to read on it
        if (key != MpsParseKey::kNone) {
            bool ignored = undefined.count || duplicates.count;
            warning_issued = ignored || words_after.count;
            entries_ignored = entries_ignored || warning_issued;
            if (ignored)
                hgUserLog(log_options, HgLogType::kWarning, "RHS section: ignored %d undefined rows and %d duplicate values\n",
                          undefined.count, duplicates.count);
            hgDevLog(log_options, HgLogType::kInfo, "readMPS: Read RHS     OK\n");
            return key;
        }
        std::string word1 = firstWord(line, 0);
        // If the first word is itself a row name there is no set name, and the fields start at 0.
        // "R1 5" and "RHS R1 5" thus give the same pair.
        std::size_t fields = rowname2idx.count(word1) ? 0 : firstWordEnd(line, 0);
        std::string rowname;
        std::size_t end_row = takeWord(line, fields, rowname);
        std::string value_word;
        std::size_t end_value = takeWord(line, end_row, value_word);
        if (value_word.empty()) {
            hgUserLog(log_options, HgLogType::kError, "No bound given for row \"%s\"\n", rowname.c_str());
            return MpsParseKey::kFail;
        }
        // Some files put the problem name between the set name and the row. In "RHS PROB R1 5"
        // with the name PROB the first reading is row PROB and value R1; the fields then move on
        // by one word to row R1 and value 5. A real row of that name takes precedence.
        if (!rowname2idx.count(rowname) && rowname == mps_name) {
            rowname = value_word;
            end_value = takeWord(line, end_value, value_word);
            if (value_word.empty()) {
                hgUserLog(log_options, HgLogType::kError, "No bound given for SIF row \"%s\"\n", rowname.c_str());
                return MpsParseKey::kFail;
            }
        }
        if (!handle(rowname, value_word)) return MpsParseKey::kFail;
        std::size_t end_pairs;
        // With no column given, an error message names the row of the second pair.
        if (!handleSecondPair(log_options, line, end_value, "bound given for row", nullptr, handle, end_pairs))
            return MpsParseKey::kFail;
        wordsAfterPairs(log_options, line, end_pairs, "RHS", words_after);
    }
}

// Turns one-sided and equality rows into ranges. It works from the bounds that stand at this
// point, so the right-hand sides must have been read before.
MpsParseKey HgMpsFreeReader::parseRanges(const HgLogOptions& log_options, std::istream& file) {
    has_row_entry.assign(num_row, false);
    BackOff undefined, duplicates;
    auto handle = [&](const std::string& rowname, const std::string& value_word) {
        double value;
        if (!readNumber(log_options, value_word, value)) return false;
        auto it = rowname2idx.find(rowname);
        // The objective and further N rows have no bounds to widen, so they are reported as not
        // valid, apart from names that are unknown.
        if (it == rowname2idx.end() || it->second < 0) {
            if (undefined.next())
                hgUserLog(log_options, HgLogType::kWarning,
                          it == rowname2idx.end() ? "Row name \"%s\" in RANGES section is not defined: ignored\n"
                                                  : "Row name \"%s\" in RANGES section is not valid: ignored\n",
                          rowname.c_str());
            return true;
        }
        int index = it->second;
        if (has_row_entry[index]) {
            if (duplicates.next())
                hgUserLog(log_options, HgLogType::kWarning,
                          "Row name \"%s\" in RANGES section has duplicate value %g: ignored\n", rowname.c_str(), value);
            return true;
        }
        switch (row_type[index]) {
            // For a right-hand side of 10 and a range of 4 or -4, an L row becomes 6 to 10 and the
            // G row below 10 to 14.
            case MpsRowType::kLeq: row_lower[index] = row_upper[index] - std::fabs(value); break;
            case MpsRowType::kGeq: row_upper[index] = row_lower[index] + std::fabs(value); break;
            case MpsRowType::kEq:
                // For an equality row the sign picks the side: with 10 as right-hand side, 4 gives
                // 10 to 14 and -4 gives 6 to 10. A range of 0 leaves the row an equality.
                if (value > 0) row_upper[index] = row_lower[index] + value;
                if (value < 0) row_lower[index] = row_upper[index] - std::fabs(value);
                break;
        }
        has_row_entry[index] = true;
        return true;
    };
    std::string line, word;
    std::size_t end;
    for (;;) {
        MpsParseKey key = nextSectionLine(file, line, end, word);
        if (key == MpsParseKey::kFail || key == MpsParseKey::kTimeout) return key;
        if (key != MpsParseKey::kNone) {
            bool ignored = undefined.count || duplicates.count;
            warning_issued = ignored;
            entries_ignored = entries_ignored || ignored;
            if (ignored)
                hgUserLog(log_options, HgLogType::kWarning,
                          "RANGES section: ignored %d undefined/illegal rows and %d duplicate values\n", undefined.count,
                          duplicates.count);
            hgDevLog(log_options, HgLogType::kInfo, "readMPS: Read RANGES  OK\n");
            return key;
        }
        // Here the first word is always skipped as the set name; unlike in parseRhs it cannot be
        // left out.
        std::size_t end1 = firstWordEnd(line, 0);
        std::string rowname;
        std::size_t end2 = takeWord(line, end1, rowname);
        std::string value_word;
        std::size_t end3 = takeWord(line, end2, value_word);
        if (value_word.empty()) {
            hgUserLog(log_options, HgLogType::kError, "No range given for row \"%s\"\n", rowname.c_str());
            return MpsParseKey::kFail;
        }
        if (!handle(rowname, value_word)) return MpsParseKey::kFail;
        if (!isBlankString(line, end3)) {
            std::string rowname2;
            std::size_t end4 = takeWord(line, end3, rowname2);
            std::string value_word2;
            std::size_t end5 = takeWord(line, end4, value_word2);
            if (value_word2.empty()) {
                hgUserLog(log_options, HgLogType::kError, "No range given for row \"%s\"\n", rowname2.c_str());
                return MpsParseKey::kFail;
            }
            if (!handle(rowname2, value_word2)) return MpsParseKey::kFail;
            // A third pair refuses the file, whereas COLUMNS and RHS warn and read on.
            if (!isBlankString(line, end5)) {
                hgUserLog(log_options, HgLogType::kError, "Unknown specifiers in RANGES section for row \"%s\"\n",
                          rowname2.c_str());
                return MpsParseKey::kFail;
            }
        }
    }
}

// Applies bound lines to the columns, adding a column when the name is unknown. The first
// definition of a side wins. Bounds from this section also settle whether a column from an integer
// block stays binary.
MpsParseKey HgMpsFreeReader::parseBounds(const HgLogOptions& log_options, std::istream& file) {
    // These mark the sides set by a bound line, which the values alone cannot tell: a lower bound
    // of 0 may be the default or may have been given.
    std::vector<bool> lower_defined(num_col, false), upper_defined(num_col, false);
    // Counted types, in report order: MI, PL, BV, LI, UI, SI, SC.
    static const char* const kCounted[] = {"MI", "PL", "BV", "LI", "UI", "SI", "SC"};
    int type_count[7] = {};
    BackOff duplicates, fractional, appended, words_after;
    int negative_upper = 0;
    struct BoundType {
        const char* code;
        bool defines_lower, defines_upper, needs_value;
    };
    // For each type: the sides it sets and whether it needs a number. The duplicate test and the
    // assignments below are driven by these flags.
    static const BoundType kTypes[] = {
        {"UP", false, true, true}, {"LO", true, false, true},  {"FX", true, true, true},  {"MI", true, false, false},
        {"PL", false, true, false}, {"FR", true, true, false}, {"BV", true, true, false}, {"LI", true, false, true},
        {"UI", false, true, true}, {"SC", false, true, true},  {"SI", false, true, true},
    };
    // Bound lines mostly follow the column order and repeat the bound set's
    // name: the column after the last one found is tried by name before the
    // name map, and a set name found not to be a column is remembered while
    // no column is added (column names are unique, so both answer as the map).
    int next_guess = 0;
    std::string non_column_word;
    // -1 differs from any column count, so the remembered word is not used before one was stored.
    int non_column_cols = -1;
    auto isColumnName = [&](const std::string& name) {
        if (next_guess < num_col && col_names[next_guess] == name) return true;
        // The answer holds as long as no column was added since, for the new column could bear
        // this very name.
        if (non_column_cols == num_col && name == non_column_word) return false;
        if (colname2idx.count(name)) return true;
        non_column_word = name;
        non_column_cols = num_col;
        return false;
    };
    auto columnOf = [&](const std::string& name) {
        const int col = next_guess < num_col && col_names[next_guess] == name ? next_guess : getColIdx(name, true);
        // Bounds on neighbouring columns then find their column with one string comparison and no
        // hashing.
        next_guess = col + 1;
        return col;
    };
    std::string line, word;
    std::size_t end;
    for (;;) {
        MpsParseKey key = nextSectionLine(file, line, end, word);
        if (key == MpsParseKey::kFail || key == MpsParseKey::kTimeout) return key;
        if (key != MpsParseKey::kNone) {
            for (int t = 0; t < 7; ++t)
                if (type_count[t])
                    hgUserLog(log_options, HgLogType::kInfo, "Number of %s entries in BOUNDS section is %d\n",
                              kCounted[t], type_count[t]);
            bool ignored = duplicates.count || fractional.count;
            // A column appended for a bound holds what the file says: the read stays clean.
            warning_issued = ignored || negative_upper > 0 || words_after.count;
            entries_ignored = entries_ignored || warning_issued;
            if (ignored)
                hgUserLog(log_options, HgLogType::kWarning,
                          "BOUNDS section: ignored %d duplicate values and %d fractional integer bounds\n",
                          duplicates.count, fractional.count);
            hgDevLog(log_options, HgLogType::kInfo, "readMPS: Read BOUNDS  OK\n");
            return key;
        }
        std::string code;
        std::size_t end1 = takeWord(line, 0, code);
        // every code has two letters
        auto isCode = [&code](const char* c) { return code.size() == 2 && code[0] == c[0] && code[1] == c[1]; };
        const BoundType* type = nullptr;
        for (const BoundType& t : kTypes)
            if (isCode(t.code)) type = &t;
        if (!type) {
            hgUserLog(log_options, HgLogType::kError, "Entry in BOUNDS section of MPS file is of type \"%s\"\n",
                      code.c_str());
            return MpsParseKey::kFail;
        }
        // Each line of the type is counted, including one that is dropped as a duplicate further
        // down.
        for (int t = 0; t < 7; ++t)
            if (isCode(kCounted[t])) ++type_count[t];
        std::string word2;
        std::size_t end2 = takeWord(line, end1, word2);
        std::string colname, value_word;
        std::size_t end_value;
        // Tells "UP x 4" from "UP BND x 4": if the second word is a column there is no set name,
        // otherwise the column is the word after it.
        if (isColumnName(word2)) {
            colname = word2;
            end_value = takeWord(line, end2, value_word);
        } else {
            end_value = takeWord(line, takeWord(line, end2, colname), value_word);
        }
        // A value word on a line of a type that needs none (BV x 1) is common and harmless; words after it are not.
        wordsAfterPairs(log_options, line, end_value, "BOUNDS", words_after);
        if (colname.empty()) {
            hgUserLog(log_options, HgLogType::kError, "Entry in BOUNDS section of MPS file has no column name: \"%s\"\n",
                      line.c_str());
            return MpsParseKey::kFail;
        }
        if (!isColumnName(colname) && appended.next())
            hgUserLog(log_options, HgLogType::kWarning,
                      "Column name \"%s\" in BOUNDS section is not defined in COLUMNS: appended as a column without "
                      "entries\n",
                      colname.c_str());
        int col = columnOf(colname);
        // The column may have been appended just now, so the flags have to grow before they are
        // read.
        if (col >= static_cast<int>(lower_defined.size())) {
            lower_defined.resize(col + 1, false);
            upper_defined.resize(col + 1, false);
        }
        // A clash on one side drops the whole line: after "LO BND x 1", the line "FX BND x 3"
        // changes neither bound. The value of a dropped line is not read, so it is not checked
        // either.
        if ((type->defines_lower && lower_defined[col]) || (type->defines_upper && upper_defined[col])) {
            if (duplicates.next())
                hgUserLog(log_options, HgLogType::kWarning,
                          "Column name \"%s\" in BOUNDS section has duplicate %s bound definition: ignored\n",
                          colname.c_str(), type->defines_lower ? "lower" : "upper");
            continue;
        }
        if (type->needs_value) {
            if (value_word.empty()) {
                hgUserLog(log_options, HgLogType::kError, "No bound given for %s row \"%s\"\n", code.c_str(),
                          colname.c_str());
                return MpsParseKey::kFail;
            }
            double value;
            if (!readNumber(log_options, value_word, value)) return MpsParseKey::kFail;
            if (code == "LI" || code == "UI" || code == "SI") {
                // Besides fractions, a magnitude of 2^31 or more counts as not integer, which
                // takes in infinite values.
                if (!(std::fabs(value) < 2147483648.0) || value != std::trunc(value)) {
                    if (fractional.next())
                        hgUserLog(log_options, HgLogType::kWarning, "Bound for LI/UI/SI column \"%s\" is %g: not integer\n",
                                  colname.c_str(), value);
                }
                // The column takes its integer type whether or not the value passed the test
                // above.
                col_integrality[col] = code == "SI" ? HgVarType::kSemiInteger : HgVarType::kInteger;
            }
            if (code == "SC") col_integrality[col] = HgVarType::kSemiContinuous;
            if (type->defines_lower) {
                col_lower[col] = value;
                lower_defined[col] = true;
            }
            if (type->defines_upper) {
                // A negative upper bound on a column still at its default lower bound 0
                // makes the lower bound -infinity, as both MPS readers do.
                if (code == "UP" && value < 0 && col_lower[col] == 0 && !lower_defined[col]) {
                    // "UP BND x -5" alone gives -infinity to -5, whereas after "LO BND x 0" the
                    // lower bound stays 0 because it was given. lower_defined is left false, so a
                    // later LO line can still set the bound.
                    ++negative_upper;
                    col_lower[col] = -kInf;
                    hgUserLog(log_options, HgLogType::kWarning,
                              "Column \"%s\" has upper bound %g < 0 and lower bound 0: lower bound set to -inf\n",
                              colname.c_str(), value);
                }
                col_upper[col] = value;
                upper_defined[col] = true;
            }
            // An explicit bound ends the default of 0 to 1 for a column from an integer block: "LO
            // BND x 2" leaves it integer with 2 to infinity.
            col_binary[col] = false;
        } else if (code == "BV") {
            col_integrality[col] = HgVarType::kInteger;
            // The lower bound is not set here; parseFile puts both bounds in place from this flag.
            // Marking both sides as defined makes later bound lines for the column count as
            // duplicates.
            col_binary[col] = true;
            col_upper[col] = 1;
            lower_defined[col] = upper_defined[col] = true;
        } else {
            // Reached by MI, PL and FR. PL changes no bound of a new column, yet it matters for
            // one from an integer block, which would otherwise end with the upper bound 1.
            col_binary[col] = false;
            if (type->defines_lower) {
                col_lower[col] = -kInf;
                lower_defined[col] = true;
            }
            if (type->defines_upper) {
                col_upper[col] = kInf;
                upper_defined[col] = true;
            }
        }
    }
}

// Reads a column name and up to two (column, value) pairs into target. Unknown names become new
// columns. False means the file is refused, with the reason already logged.
bool HgMpsFreeReader::parseQuadraticLine(const HgLogOptions& log_options, const std::string& line,
                                         const char* section, bool lower_triangle_only, std::vector<QEntry>& target,
                                         BackOff& words_after) {
    std::string word1 = firstWord(line, 0);
    int c1 = getColIdx(word1, true);
    std::size_t pos = firstWordEnd(line, 0);
    for (int pair = 0; pair < 2; ++pair) {
        std::string name2 = firstWord(line, pos);
        if (name2.empty()) break;
        std::size_t end_name = firstWordEnd(line, pos);
        std::string value_word = firstWord(line, end_name);
        if (value_word.empty()) {
            hgUserLog(log_options, HgLogType::kError, "%s has no coefficient for entry \"%s\" in column \"%s\"\n", section,
                      name2.c_str(), word1.c_str());
            return false;
        }
        pos = firstWordEnd(line, end_name);
        int c2 = getColIdx(name2, true);
        double value;
        if (!readNumber(log_options, value_word, value)) return false;
        // A full symmetric matrix lists each term off the diagonal twice, so one half is dropped.
        // With x as column 0 and y as column 1, "x y 2" is kept and "y x 2" is not. The number was
        // read before this test, so a bad one is refused in either half.
        if (value != 0 && (!lower_triangle_only || c2 >= c1)) target.push_back({value, c1, c2});
    }
    // The callers print no summary at the end of their sections, so both flags are set here at
    // once.
    if (wordsAfterPairs(log_options, line, pos, section, words_after)) warning_issued = entries_ignored = true;
    return true;
}

// Reads the quadratic part of the objective. QMATRIX holds the full symmetric matrix and is cut to
// one triangle, while QUADOBJ lists one triangle and is taken as it stands.
MpsParseKey HgMpsFreeReader::parseHessian(const HgLogOptions& log_options, std::istream& file, MpsParseKey key) {
    const char* section = key == MpsParseKey::kQmatrix ? "QMATRIX" : "QUADOBJ";
    BackOff words_after;
    std::string line, word;
    std::size_t end;
    for (;;) {
        MpsParseKey next = nextSectionLine(file, line, end, word);
        if (next == MpsParseKey::kFail || next == MpsParseKey::kTimeout) return next;
        if (next != MpsParseKey::kNone) {
            hgDevLog(log_options, HgLogType::kInfo, "readMPS: Read %s OK\n", section);
            return next;
        }
        if (!parseQuadraticLine(log_options, line, section, key == MpsParseKey::kQmatrix, q_entries, words_after))
            return MpsParseKey::kFail;
    }
}

MpsParseKey HgMpsFreeReader::parseQuadRows(const HgLogOptions& log_options, std::istream& file, MpsParseKey key) {
    const char* section = key == MpsParseKey::kQsection ? "QSECTION" : "QCMATRIX";
    BackOff words_after;
    // The row comes from the header line, which checkFirstWord kept in section_args.
    std::string rowname = firstWord(section_args, 0);
    if (rowname.empty()) {
        hgUserLog(log_options, HgLogType::kError, "No row name given in argument of %s\n", section);
        return MpsParseKey::kFail;
    }
    auto it = rowname2idx.find(rowname);
    // For an unknown row or a further N row the lines are still read, to find the end of the
    // section, but their contents are not checked. Only the unknown name draws a warning.
    const bool drop = it == rowname2idx.end() || it->second == -2;
    if (it == rowname2idx.end()) {
        warning_issued = true;
        entries_ignored = true;
        hgUserLog(log_options, HgLogType::kWarning, "Row name \"%s\" in %s section is not defined: ignored\n",
                  rowname.c_str(), section);
    }
    std::vector<QEntry>* target = nullptr;
    if (!drop) {
        if (it->second == -1) {
            // A section for the objective row adds to the same list as QMATRIX and QUADOBJ.
            target = &q_entries;
        } else {
            // Sized for every row at once, so the pointer taken next stays valid while the section
            // is read. It also makes the list non-empty, so a header that names a constraint is
            // enough for loadProblem to refuse the model, even without entries.
            if (static_cast<int>(qrows_entries.size()) < num_row) qrows_entries.resize(num_row);
            target = &qrows_entries[it->second];
        }
    }
    std::string line, word;
    std::size_t end;
    for (;;) {
        MpsParseKey next = nextSectionLine(file, line, end, word);
        if (next == MpsParseKey::kFail || next == MpsParseKey::kTimeout) return next;
        if (next != MpsParseKey::kNone) {
            hgDevLog(log_options, HgLogType::kInfo, "readMPS: Read %s  OK\n", section);
            return next;
        }
        if (drop) continue;
        // QCMATRIX gives the full symmetric matrix and is cut to one triangle; QSECTION already
        // holds just one.
        if (!parseQuadraticLine(log_options, line, section, key == MpsParseKey::kQcmatrix, *target, words_after))
            return MpsParseKey::kFail;
    }
}

// Reads one cone: its name, an optional parameter and its type from the header, then one column
// name per line.
MpsParseKey HgMpsFreeReader::parseCones(const HgLogOptions& log_options, std::istream& file) {
    std::string name = firstWord(section_args, 0);
    if (name.empty()) {
        hgUserLog(log_options, HgLogType::kError, "Cone name missing in CSECTION\n");
        return MpsParseKey::kFail;
    }
    std::size_t end1 = firstWordEnd(section_args, 0);
    std::string word2 = firstWord(section_args, end1);
    std::size_t end2 = firstWordEnd(section_args, end1);
    std::string word3 = firstWord(section_args, end2);
    // The parameter stands between name and type, so two words mean it was left out: "K1 QUAD"
    // gives type QUAD and parameter 0, while "K1 0.5 PPOW" gives type PPOW and parameter 0.5.
    std::string param = word3.empty() ? "0.0" : word2;
    std::string type_word = word3.empty() ? word2 : word3;
    if (type_word.empty()) {
        std::string args = section_args;
        trimString(args, kHgWhiteChars);
        hgUserLog(log_options, HgLogType::kError, "Cone type missing in CSECTION %s\n", args.c_str());
        return MpsParseKey::kFail;
    }
    // The position in this list is cast to MpsConeType below, so both have to keep the same order.
    // The type must be written in upper case.
    static const char* const kConeWords[] = {"ZERO", "QUAD", "RQUAD", "PEXP", "PPOW", "DEXP", "DPOW"};
    int type = -1;
    for (int t = 0; t < 7; ++t)
        if (type_word == kConeWords[t]) type = t;
    if (type < 0) {
        hgUserLog(log_options, HgLogType::kError, "Unrecognized cone type %s\n", type_word.c_str());
        return MpsParseKey::kFail;
    }
    cone_names.push_back(name);
    cone_types.push_back(static_cast<MpsConeType>(type));
    cone_params.push_back(tarvo::text::atofC(param.c_str()));
    // The four cone lists run in parallel. The empty member list has to be there before the data
    // lines, which add to the last one.
    cone_entries.emplace_back();
    std::string line, word;
    std::size_t end;
    for (;;) {
        MpsParseKey next = nextSectionLine(file, line, end, word);
        if (next == MpsParseKey::kFail || next == MpsParseKey::kTimeout) return next;
        if (next != MpsParseKey::kNone) {
            hgDevLog(log_options, HgLogType::kInfo, "readMPS: Read CSECTION OK\n");
            return next;
        }
        cone_entries.back().push_back(getColIdx(firstWord(line, 0), true));
    }
}

// Reads special ordered sets. An S1 or S2 line opens a set and the lines after it add members.
// Under SETS a member line starts with the set's name, as in "s x 3"; under SOS it is just "x 3".
MpsParseKey HgMpsFreeReader::parseSos(const HgLogOptions& log_options, std::istream& file, MpsParseKey key) {
    std::string line, word;
    std::size_t end;
    for (;;) {
        MpsParseKey next = nextSectionLine(file, line, end, word);
        if (next == MpsParseKey::kFail || next == MpsParseKey::kTimeout) return next;
        if (next != MpsParseKey::kNone) {
            hgDevLog(log_options, HgLogType::kInfo, "readMPS: Read SETS    OK\n");
            return next;
        }
        std::string word1;
        std::size_t end1 = takeWord(line, 0, word1);
        if (word1 == "S1" || word1 == "S2") {
            std::string name = firstWord(line, end1);
            if (name.empty()) {
                hgUserLog(log_options, HgLogType::kError, "No name given for SOS\n");
                return MpsParseKey::kFail;
            }
            sos_names.push_back(name);
            sos_types.push_back(word1 == "S1" ? 1 : 2);
            // Names, types and member lists grow together, and the last of each is the set now
            // being filled.
            sos_entries.emplace_back();
            continue;
        }
        if (sos_entries.empty()) {
            hgUserLog(log_options, HgLogType::kError, "SOS type specification missing before %s.\n", line.c_str());
            return MpsParseKey::kFail;
        }
        std::string colname, weight_word;
        if (key == MpsParseKey::kSets) {
            // Members are added to the last set opened, so a line that names another set cannot be
            // placed and the file is refused.
            if (word1 != sos_names.back()) {
                hgUserLog(log_options, HgLogType::kError,
                          "SOS specification for SOS %s mixed with SOS %s. This is currently not supported.\n",
                          sos_names.back().c_str(), word1.c_str());
                return MpsParseKey::kFail;
            }
            if (isBlankString(line, end1)) {
                hgUserLog(log_options, HgLogType::kError, "Missing variable in SOS specification line %s.\n",
                          line.c_str());
                return MpsParseKey::kFail;
            }
            colname = firstWord(line, end1);
            weight_word = firstWord(line, firstWordEnd(line, end1));
        } else {
            colname = word1;
            weight_word = firstWord(line, end1);
        }
        int col = getColIdx(colname, true);
        // A member without a weight gets 0; a weight that is given has to be a number.
        double weight = 0;
        if (!weight_word.empty() && !readNumber(log_options, weight_word, weight)) return MpsParseKey::kFail;
        sos_entries.back().emplace_back(col, weight);
    }
}

// Turns entries into column starts, row indices and values. It returns 0 on success and 1 when the
// data do not fit together. The entries must be grouped by rising column, as the flush in
// parseCols leaves them.
int HgMpsFreeReader::fillMatrix(const HgLogOptions& log_options) {
    if (static_cast<int>(entries.size()) != num_nz) return 1;
    a_value.assign(num_nz, 0.0);
    a_index.assign(num_nz, 0);
    // Starting from zeros gives columns before the first entry, and a matrix without entries,
    // their correct start without further work.
    a_start.assign(num_col + 1, 0);
    if (num_nz == 0) return 0;
    int previous = entries[0].col;
    for (int i = 0; i < num_nz; ++i) {
        a_value[i] = entries[i].value;
        a_index[i] = entries[i].row;
        int c = entries[i].col;
        if (c != previous) {
            if (c >= num_col) return 1;
            // Columns skipped between two entries are empty and start where the next column does.
            // With entries in columns 0, 0 and 2 of 4, reaching the third sets a_start[1] and
            // a_start[2] to 2, and the loop after it sets a_start[3] and a_start[4] to 3.
            for (int k = previous + 1; k <= c; ++k) a_start[k] = i;
            previous = c;
        }
    }
    for (int k = previous + 1; k <= num_col; ++k) a_start[k] = num_nz;
    // A column's entries run from its start to the start of the next, so a falling start would
    // mean a negative length.
    for (int k = 0; k < num_col; ++k)
        if (a_start[k + 1] < a_start[k]) {
            hgUserLog(log_options, HgLogType::kError, "Non-monotonic starts in MPS file reader\n");
            return 1;
        }
    return 0;
}

// Needs col_names, so loadProblem calls it before the names may be cleared.
void HgMpsFreeReader::reportRepeatedHessianEntries(const HgLogOptions& log_options) {
    // Every stored entry is one of the Hessian: the same two columns given
    // twice, in the same order, make two entries in one column, which the
    // model's Hessian check refuses. Each such term is named once, as its
    // first entry writes it, in the order the repeats are met. Entries with
    // a zero value are not stored, so a zero repeat names nothing.
    if (q_entries.size() < 2) return;
    std::unordered_map<std::uint64_t, int> times;
    times.reserve(q_entries.size());
    std::vector<const QEntry*> repeated;
    for (const QEntry& e : q_entries) {
        // Packs both indices into one key, the column in the upper 32 bits. Going through uint32
        // keeps the row from spilling sign bits into the upper half. Columns 1 and 2 give another
        // key than 2 and 1.
        const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(e.col)) << 32) |
                                  static_cast<std::uint32_t>(e.row);
        // Testing for exactly 2 lists a term once, however often it is repeated. The pointers stay
        // valid because q_entries is not changed here.
        if (++times[key] == 2) repeated.push_back(&e);
    }
    for (const QEntry* e : repeated) {
        const std::string& a = col_names[static_cast<std::size_t>(e->col)];
        const std::string text = e->col == e->row ? a + "^2" : a + " * " + col_names[static_cast<std::size_t>(e->row)];
        hgUserLog(log_options, HgLogType::kWarning, "MPS file: the quadratic objective names the term %s more than once\n",
                  text.c_str());
    }
    if (!repeated.empty()) warning_issued = true;
}

// Sorts the quadratic entries by column with a counting sort, since their lines may come in any
// order. Within a column the order of the file is kept.
int HgMpsFreeReader::fillHessian() {
    if (q_entries.empty()) {
        q_dim = 0;
        return 0;
    }
    q_dim = num_col;
    q_start.assign(num_col + 1, 0);
    // Counts are put one place further on, so that the running sum leaves each column's start in
    // its own place. Entries in columns 0, 2 and 0 of 3 give 0 2 0 1, then 0 2 2 3, and go to
    // slots 0, 2 and 1.
    for (const QEntry& e : q_entries) ++q_start[e.col + 1];
    for (int c = 0; c < num_col; ++c) q_start[c + 1] += q_start[c];
    // A working copy of the starts, moved on as slots fill, so that q_start itself stays correct.
    std::vector<int> next(q_start.begin(), q_start.end() - 1);
    q_index.assign(q_entries.size(), 0);
    q_value.assign(q_entries.size(), 0.0);
    for (const QEntry& e : q_entries) {
        int slot = next[e.col]++;
        q_index[slot] = e.row;
        q_value[slot] = e.value;
    }
    return 0;
}

// Reads the file and, if nothing refuses it, moves the result into model. On every failing return
// the model is as the caller gave it.
FreeFormatParserReturnCode HgMpsFreeReader::loadProblem(const HgLogOptions& log_options, const std::string& filename,
                                                        HgModel& model) {
    warning_issued = false;
    entries_ignored = false;
    FreeFormatParserReturnCode result = parseFile(log_options, filename);
    if (result != FreeFormatParserReturnCode::kSuccess) return result;
    // The sections overwrite warning_issued, so a finding from an earlier one is brought back
    // here.
    if (entries_ignored) warning_issued = true;
    // These sections were read in full but have no place in the model. Refusing is deliberate:
    // leaving them out would hand over a different problem.
    if (!qrows_entries.empty()) {
        hgUserLog(log_options, HgLogType::kError, "Quadratic rows not supported by Tarvos\n");
        return FreeFormatParserReturnCode::kParserError;
    }
    if (!sos_entries.empty()) {
        hgUserLog(log_options, HgLogType::kError, "SOS not supported by Tarvos\n");
        return FreeFormatParserReturnCode::kParserError;
    }
    if (!cone_entries.empty()) {
        hgUserLog(log_options, HgLogType::kError, "Cones not supported by Tarvos\n");
        return FreeFormatParserReturnCode::kParserError;
    }
    reportRepeatedHessianEntries(log_options);
    if (has_duplicate_row_name) {
        warning_issued = true;
        hgUserLog(log_options, HgLogType::kWarning, "Linear constraints %d and %d have the same name \"%s\"\n",
                  duplicate_row_name_index0, duplicate_row_name_index1, duplicate_row_name.c_str());
        // A name that stands for two rows cannot identify either, so the model gets no row names
        // at all; the rows themselves stay.
        row_names.clear();
    }
    if (has_duplicate_col_name) {
        warning_issued = true;
        hgUserLog(log_options, HgLogType::kWarning, "Variables %d and %d have the same name \"%s\"\n",
                  duplicate_col_name_index0, duplicate_col_name_index1, duplicate_col_name.c_str());
        col_names.clear();
    }
    col_cost.assign(num_col, 0.0);
    // coeffobj holds only columns with a cost, so the rest keep the 0 set above.
    for (const auto& [c, v] : coeffobj) col_cost[c] = v;
    // The last step that can fail, placed before the first write to the model.
    if (fillMatrix(log_options)) return FreeFormatParserReturnCode::kParserError;
    fillHessian();
    HgLp& lp = model.lp_;
    lp.sense_ = static_cast<ObjSense>(obj_sense);
    lp.offset_ = obj_offset;
    // the reader is done with its arrays: they move into the model
    moveColwiseModel(lp, num_row, num_col, a_start, a_index, a_value, col_cost, col_lower, col_upper);
    lp.row_lower_ = std::move(row_lower);
    lp.row_upper_ = std::move(row_upper);
    lp.objective_name_ = objective_name;
    lp.row_names_ = std::move(row_names);
    lp.col_names_ = std::move(col_names);
    // The integrality list is handed over only if some column is not continuous; a purely
    // continuous model keeps it out.
    if (std::any_of(col_integrality.begin(), col_integrality.end(),
                    [](HgVarType t) { return t != HgVarType::kContinuous; }))
        lp.integrality_ = std::move(col_integrality);
    HgHessian& hessian = model.hessian_;
    hessian.dim_ = q_dim;
    // Matches what the parsers stored: one triangle of the symmetric matrix.
    hessian.format_ = HessianFormat::kTriangular;
    hessian.start_ = std::move(q_start);
    hessian.index_ = std::move(q_index);
    hessian.value_ = std::move(q_value);
    // Without quadratic entries fillHessian builds no starts, and the Hessian is reset as a whole.
    if (hessian.start_.empty()) hessian.clear();
    // Replaces the name set earlier, once the row names, column names and Hessian dimension are in
    // place in the model.
    lp.objective_name_ = findObjectiveName(lp, &hessian.dim_);
    lp.cost_row_location_ = cost_row_location;
    return FreeFormatParserReturnCode::kSuccess;
}
