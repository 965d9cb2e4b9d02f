#pragma once
// Free-format MPS reader: every field is a whitespace-separated word; sections
// NAME, OBJSENSE, ROWS, COLUMNS, RHS, RANGES, BOUNDS, QUADOBJ, QMATRIX,
// QSECTION, QCMATRIX, CSECTION, SETS/SOS and ENDATA, in any order.
#include <cstdint>
#include <istream>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarvos/base/hg_lp.h"
#include "tarvos/base/hg_log.h"

// Prints the 1st, 2nd, 4th, 8th, ... occurrence of a repeated warning (both MPS readers).
struct BackOff {
    int count = 0;
    int divisor = 1;
    bool next() {
        ++count;
        if (count % divisor != 0) return false;
        divisor *= 2;
        return true;
    }
};

enum class FreeFormatParserReturnCode : int {
    kSuccess = 0,
    kParserError = 1,
    kFileNotFound = 2,
    kFixedFormat = 3,
    kTimeout = 4,
};

enum class MpsParseKey : int {
    kName = 0, kObjsense, kMax, kMin, kRows, kCols, kRhs, kBounds, kRanges, kQsection, kQmatrix, kQuadobj,
    kQcmatrix, kCsection, kDelayedRows, kModelCuts, kUserCuts, kIndicators, kSets, kSos, kGencons, kPwlObj,
    kPwlNam, kPwlCon, kNone, kEnd, kFail, kComment, kFixedFormat, kTimeout,
};

enum class MpsRowType : int { kLeq = 0, kEq = 1, kGeq = 2 };
enum class MpsConeType : int { kZero = 0, kQuad, kRquad, kPexp, kPpow, kDexp, kDpow };

class HgMpsFreeReader {
public:
    double time_limit = std::numeric_limits<double>::infinity();  // seconds; active when positive
    bool warning_issued = false;

    FreeFormatParserReturnCode loadProblem(const HgLogOptions& log_options, const std::string& filename,
                                           HgModel& model);

private:
    // Set when a section dropped entries (or a whole quadratic section) of the file: the model
    // read differs from the file, so the read ends with a warning whatever later sections do.
    bool entries_ignored = false;
    // The log of the read in progress (set by parseFile), for the line reader's warnings.
    const HgLogOptions* section_log_ = nullptr;
    // Set once a section parser has read a line; data lines outside any section after that are
    // dropped ones (after a NAME line inside a section, say).
    bool section_seen_ = false;
    BackOff stray_lines_;

    struct Entry {
        double value;
        int row;
        int col;
    };
    struct QEntry {
        double value;
        int col;
        int row;
    };

    FreeFormatParserReturnCode parseFile(const HgLogOptions& log_options, const std::string& filename);
    bool getMpsLine(std::istream& file, std::string& line, bool& skip);
    MpsParseKey checkFirstWord(std::string& line, std::size_t& start, std::size_t& end, std::string& word);
    bool timedOut() const;
    // Reads a number field (a Fortran "D" exponent allowed); a field that is not
    // a number, or NaN, is logged with its line and is a failure.
    bool readNumber(const HgLogOptions& log_options, const std::string& word, double& value);

    MpsParseKey parseDefault(const HgLogOptions& log_options, std::istream& file);
    MpsParseKey parseObjsense(const HgLogOptions& log_options, std::istream& file);
    MpsParseKey parseRows(const HgLogOptions& log_options, std::istream& file);
    MpsParseKey parseCols(const HgLogOptions& log_options, std::istream& file);
    MpsParseKey parseRhs(const HgLogOptions& log_options, std::istream& file);
    MpsParseKey parseRanges(const HgLogOptions& log_options, std::istream& file);
    MpsParseKey parseBounds(const HgLogOptions& log_options, std::istream& file);
    MpsParseKey parseHessian(const HgLogOptions& log_options, std::istream& file, MpsParseKey key);
    MpsParseKey parseQuadRows(const HgLogOptions& log_options, std::istream& file, MpsParseKey key);
    // One data line of a quadratic section: a column, then up to two (column, value) pairs.
    bool parseQuadraticLine(const HgLogOptions& log_options, const std::string& line, const char* section,
                            bool lower_triangle_only, std::vector<QEntry>& target, BackOff& words_after);
    // A line holds at most two pairs (BOUNDS: one bound): words after pos are
    // not read, and are named in a back-off warning. True when there are any.
    bool wordsAfterPairs(const HgLogOptions& log_options, const std::string& line, std::size_t pos,
                         const char* section, BackOff& words_after) const;
    MpsParseKey parseCones(const HgLogOptions& log_options, std::istream& file);
    MpsParseKey parseSos(const HgLogOptions& log_options, std::istream& file, MpsParseKey key);
    // A data line or the key of the line that ends a section.
    MpsParseKey nextSectionLine(std::istream& file, std::string& line, std::size_t& end, std::string& word,
                                bool rhs_is_data = false);

    int getColIdx(const std::string& name, bool add);
    int appendColumn(const std::string& name);  // a new column of that name, not yet in the name map
    int fillMatrix(const HgLogOptions& log_options);
    int fillHessian();
    // Warns once for each pair of columns that the objective Hessian entries
    // give more than once (a duplicate entry of one Hessian column).
    void reportRepeatedHessianEntries(const HgLogOptions& log_options);

    double start_time = 0;
    int line_number = 0;                                 // lines read so far, 1-based
    std::string cr_rest;          // text after a '\r' inside the last text read up to a '\n'
    bool cr_rest_pending = false;  // cr_rest is the next line
    int num_row = 0;                                     // rows: objective and dropped N rows excluded
    int num_col = 0;
    int num_nz = 0;
    std::string mps_name;
    int obj_sense = 1;
    double obj_offset = 0;
    std::vector<double> col_cost, col_lower, col_upper, row_lower, row_upper;
    std::vector<MpsRowType> row_type;
    std::vector<std::string> row_names, col_names;
    std::vector<HgVarType> col_integrality;
    std::vector<bool> col_binary;                        // bounds [0, 1] at the end of parsing
    std::vector<std::pair<int, double>> coeffobj;
    std::vector<Entry> entries;                          // in column order
    std::vector<QEntry> q_entries;                       // in file order
    std::vector<std::vector<QEntry>> qrows_entries;
    std::vector<std::string> sos_names;
    std::vector<short> sos_types;
    std::vector<std::vector<std::pair<int, double>>> sos_entries;
    std::vector<std::string> cone_names;
    std::vector<MpsConeType> cone_types;
    std::vector<double> cone_params;
    std::vector<std::vector<int>> cone_entries;
    std::string objective_name;
    int cost_row_location = -1;
    std::vector<bool> has_row_entry;
    bool has_obj_entry = false;
    bool has_duplicate_row_name = false;
    std::string duplicate_row_name;
    int duplicate_row_name_index0 = -1, duplicate_row_name_index1 = -1;
    bool has_duplicate_col_name = false;
    std::string duplicate_col_name;
    int duplicate_col_name_index0 = -1, duplicate_col_name_index1 = -1;
    std::string section_args;
    std::vector<int> a_start, a_index;
    std::vector<double> a_value;
    int q_dim = 0;
    std::vector<int> q_start, q_index;
    std::vector<double> q_value;
    std::unordered_map<std::string, int> rowname2idx;    // objective row -1, later N rows -2
    std::unordered_map<std::string, int> colname2idx;
};
