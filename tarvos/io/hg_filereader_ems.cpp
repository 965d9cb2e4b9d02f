// EMS: the engine's own keyword format for a linear model with integrality,
// names and objective shift. Every count and index is checked against the
// dimensions, so a bad file never leaves a model that does not hold together.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tarvos/base/hg_option_access.h"
#include "tarvos/io/hg_filereader.h"
#include "tarvos/io/hg_number_text.h"

namespace {

// Reads an EMS file into an HgModel and writes one back, as keyword lines with the numbers of each
// section after them. Reading goes through EmsInput, which serves both whole lines and single
// tokens from one stream, and the sections are taken in a fixed order, with each count read before
// the data it sizes. The model is built in a local HgLp and handed over only when everything has
// parsed. The writer puts out the same sections in the same order, so a change to one side needs
// its counterpart in the other.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Line reads and token reads can be mixed because both go through pending_: a token read leaves
// the rest of its line there, and a line read takes that rest before it touches the stream.
class EmsInput {
public:
    explicit EmsInput(std::istream& in) : in_(in) {}

    // The next line, cut of whitespace at both ends; false at the end of the file.
    bool line(std::string& text) {
        // After a number the rest of its line counts as a line of its own, even when it is only
        // whitespace: after the token of "3 " this returns an empty text, not the following line.
        // Callers that expect a keyword after numbers therefore use keywordLine, which skips such
        // rests.
        if (!pending_.empty()) {
            text = trimmed(pending_);
            pending_.clear();
            return true;
        }
        if (!std::getline(in_, text)) return false;
        trimString(text, kHgWhiteChars);
        return true;
    }
    // The next line that is not empty after cutting.
    bool keywordLine(std::string& text) {
        while (line(text))
            if (!text.empty()) return true;
        return false;
    }
    // The next whitespace-separated token, across lines; a token that is no number fails.
    bool real(double& value) {
        std::string token;
        if (!nextToken(token)) return false;
        char* end = nullptr;
        value = hgStrtod(token.c_str(), &end);
        // The whole token must be used up, so "1.5x" fails instead of being read as 1.5.
        return end == token.c_str() + token.size();
    }
    // Reads a whole number within lowest..highest, both included. When highest is below lowest
    // every token fails, which is how an index into an empty range is refused.
    bool integer(long long& value, long long lowest, long long highest) {
        std::string token;
        if (!nextToken(token)) return false;
        char* end = nullptr;
        // strtoll sets errno on overflow but does not reset it on success, so a value left by an
        // earlier call would make a good number fail.
        errno = 0;
        value = std::strtoll(token.c_str(), &end, 10);
        return errno == 0 && end == token.c_str() + token.size() && value >= lowest && value <= highest;
    }

private:
    static std::string trimmed(std::string s) { return trimString(s, kHgWhiteChars); }
    bool nextToken(std::string& token) {
        for (;;) {
            // Blank lines and leading whitespace are passed over here. With pending_ " 12 7" the
            // token is "12" and " 7" stays for the next read.
            std::size_t start = pending_.find_first_not_of(kHgWhiteChars);
            if (start != std::string::npos) {
                std::size_t end = pending_.find_first_of(kHgWhiteChars, start);
                token = pending_.substr(start, end == std::string::npos ? std::string::npos : end - start);
                pending_ = end == std::string::npos ? std::string() : pending_.substr(end);
                return true;
            }
            pending_.clear();
            if (!std::getline(in_, pending_)) return false;
        }
    }

    std::istream& in_;
    std::string pending_;  // the rest of the line after the last token
};

}  // namespace

FilereaderRetcode FilereaderEms::readModelFromFile(const HgOptions& options, const std::string& filename,
                                                   HgModel& model) {
    const HgLogOptions& log_options = options.log_options;
    std::ifstream file(filename, std::ios::binary);
    if (!file.is_open()) {
        hgUserLog(log_options, HgLogType::kError, "EMS file not found\n");
        return FilereaderRetcode::kFileNotFound;
    }
    EmsInput in(file);
    // missing and bad log the message and give back the error code, so that each check below can
    // be a single return statement.
    auto missing = [&](const char* keyword) {
        hgUserLog(log_options, HgLogType::kError, "%s not found in EMS file\n", keyword);
        return FilereaderRetcode::kParserError;
    };
    auto bad = [&](const char* what) {
        hgUserLog(log_options, HgLogType::kError, "EMS file has bad %s\n", what);
        return FilereaderRetcode::kParserError;
    };
    std::string text;
    bool first = true, from_one = false;
    for (;;) {
        if (!in.line(text)) return missing("n_rows");
        if (text == "n_rows") break;
        first = false;
    }
    // The index base follows from the position of "n_rows": on the very first line, indices count
    // from 0; with any line before it, even an empty one, they count from 1.
    from_one = !first;
    const long long base = from_one ? 1 : 0;
    // Keeps the counts, and the counts plus one, within a 32-bit int, so the casts to int below
    // lose nothing.
    constexpr long long kMaxCount = 2147483646;
    long long m, n, k;
    if (!in.integer(m, 0, kMaxCount)) return bad("n_rows");
    if (!in.keywordLine(text) || text != "n_columns") return missing("n_columns");
    if (!in.integer(n, 0, kMaxCount)) return bad("n_columns");
    if (!in.keywordLine(text) || text != "n_matrix_elements") return missing("n_matrix_elements");
    if (!in.integer(k, 0, kMaxCount)) return bad("n_matrix_elements");
    HgLp lp;
    lp.num_row_ = static_cast<int>(m);
    lp.num_col_ = static_cast<int>(n);
    if (!in.keywordLine(text) || text != "matrix") return missing("matrix");
    // Sizes grow with what is read, so a large count in a short file costs nothing.
    HgSparseMatrix& a = lp.a_matrix_;
    a.format_ = MatrixFormat::kColwise;
    a.num_col_ = lp.num_col_;
    a.num_row_ = lp.num_row_;
    // The loop below must add exactly n + 1 starts, and its comparison with back() must see only
    // those, so anything already there is removed.
    a.start_.clear();
    long long v;
    for (long long j = 0; j <= n; ++j) {
        if (!in.integer(v, base, k + base)) return bad("column starts");
        v -= base;
        // The starts must begin at 0, never fall, and end at k. With 2 columns, 3 entries and base
        // 1, "1 3 4" becomes 0 2 3 and passes, while "1 4 3" fails. With no columns the one start
        // must be 0 and equal k, so only an empty matrix passes.
        if ((j == 0 && v != 0) || (j > 0 && v < a.start_.back()) || (j == n && v != k)) return bad("column starts");
        a.start_.push_back(static_cast<int>(v));
    }
    for (long long e = 0; e < k; ++e) {
        if (!in.integer(v, base, m - 1 + base)) return bad("row indices");
        a.index_.push_back(static_cast<int>(v - base));
    }
    double x;
    for (long long e = 0; e < k; ++e) {
        if (!in.real(x)) return bad("matrix values");
        a.value_.push_back(x);
    }
    // Reads by token, so line breaks within a list do not matter. Bounds are two lists in a row,
    // all lower ones and then all upper ones, not pairs.
    auto reals = [&](std::vector<double>& out, long long count) {
        out.clear();
        for (long long t = 0; t < count; ++t) {
            if (!in.real(x)) return false;
            out.push_back(x);
        }
        return true;
    };
    if (!in.keywordLine(text) || text != "column_bounds") return missing("column_bounds");
    if (!reals(lp.col_lower_, n) || !reals(lp.col_upper_, n)) return bad("column bounds");
    if (!in.keywordLine(text) || text != "row_bounds") return missing("row_bounds");
    if (!reals(lp.row_lower_, m) || !reals(lp.row_upper_, m)) return bad("row bounds");
    if (!in.keywordLine(text) || text != "column_costs") return missing("column_costs");
    if (!reals(lp.col_cost_, n)) return bad("column costs");
    // From here on the sections are optional. text holds the next keyword not yet used, and each
    // section that matches reads its data and then fetches the following keyword, so sections are
    // recognised only in the order integer_columns, names, shift.
    bool have_line = in.keywordLine(text);
    if (have_line && text == "integer_columns") {
        long long c;
        if (!in.integer(c, 0, n)) return bad("integer column count");
        // With a count of 0 integrality_ is not filled. Otherwise it gets one entry per column,
        // and an index listed twice just sets the same entry again.
        if (c > 0) {
            lp.integrality_.assign(n, HgVarType::kContinuous);
            for (long long t = 0; t < c; ++t) {
                if (!in.integer(v, base, n - 1 + base)) return bad("integer column index");
                lp.integrality_[v - base] = HgVarType::kInteger;
            }
        }
        have_line = in.keywordLine(text);
    }
    if (have_line && text == "names") {
        if (!in.line(text)) return FilereaderRetcode::kParserError;
        // One other line is allowed between "names" and "columns".
        if (text != "columns" && (!in.line(text) || text != "columns")) return FilereaderRetcode::kParserError;
        for (long long j = 0; j < n; ++j) {
            // Names are taken with line, not keywordLine: they belong to columns by position, so
            // an empty line is an empty name and must not be skipped.
            if (!in.line(text)) return bad("column names");
            lp.col_names_.push_back(text);
        }
        if (!in.line(text) || text != "rows") return FilereaderRetcode::kParserError;
        for (long long i = 0; i < m; ++i) {
            if (!in.line(text)) return bad("row names");
            lp.row_names_.push_back(text);
        }
        have_line = in.keywordLine(text);
    }
    if (have_line && text == "shift") {
        if (!in.real(lp.offset_)) return bad("shift");
        have_line = in.keywordLine(text);
    }
    // A keyword that is unknown or out of order ends up here and is an error. Nothing after
    // "end_linear" is read.
    if (have_line && text != "end_linear") return missing("names");
    // A file that simply ends after its last section is complete too.
    model.lp_ = std::move(lp);
    model.hessian_.clear();
    return FilereaderRetcode::kOk;
}

HgStatus FilereaderEms::writeModelToFile(const HgOptions& options, const std::string& filename, const HgModel& model) {
    const HgLogOptions& log_options = options.log_options;
    const HgLp& lp = model.lp_;
    // The file marks integer columns only: a semi-continuous or semi-integer
    // column would be read back as a plain one, a model with other points.
    int num_semi = 0;
    for (HgVarType t : lp.integrality_)
        num_semi += t == HgVarType::kSemiContinuous || t == HgVarType::kSemiInteger;
    // Checked before the file is opened, since opening it for writing would already empty an
    // existing one.
    if (num_semi) {
        hgUserLog(log_options, HgLogType::kError,
                  "EMS files hold no semi-continuous or semi-integer columns: the model has %d, not written to %s\n",
                  num_semi, filename.c_str());
        return HgStatus::kError;
    }
    // The model is const, so the column-wise form is made on a copy, which first takes its sizes
    // from lp.
    HgSparseMatrix a = lp.a_matrix_;
    a.num_col_ = lp.num_col_;
    a.num_row_ = lp.num_row_;
    a.ensureColwise();
    FILE* file = std::fopen(filename.c_str(), "w");
    if (!file) {
        hgUserLog(log_options, HgLogType::kError, "Cannot open file %s\n", filename.c_str());
        return HgStatus::kError;
    }
    const int n = lp.num_col_, m = lp.num_row_;
    // The file has no keyword for the sense, so it goes into the numbers: costs and offset must
    // both be multiplied by this factor. If it is -1, a cost of 5 is written as -5.
    const double sense = static_cast<int>(lp.sense_);
    auto line = [&](const std::vector<double>& values, double factor) {
        for (double value : values) std::fprintf(file, "%s ", hgDoubleText(factor * value).c_str());
        std::fprintf(file, "\n");
    };
    // "n_rows" has to stay the first line: the indices below are written from 0, and the reader
    // would take them as counting from 1 if anything came before it. start_[n] is the number of
    // entries.
    std::fprintf(file, "n_rows\n%d\nn_columns\n%d\nn_matrix_elements\n%d\n", m, n, a.start_[n]);
    std::fprintf(file, "matrix\n");
    for (int j = 0; j <= n; ++j) std::fprintf(file, "%d ", a.start_[j]);
    std::fprintf(file, "\n");
    for (int e = 0; e < a.start_[n]; ++e) std::fprintf(file, "%d ", a.index_[e]);
    std::fprintf(file, "\n");
    // Only the first start_[n] values belong to the matrix, and the count written above must match
    // what follows, so a longer value_ is cut.
    std::vector<double> values(a.value_.begin(), a.value_.begin() + a.start_[n]);
    line(values, 1);
    std::fprintf(file, "column_bounds\n");
    line(lp.col_lower_, 1);
    line(lp.col_upper_, 1);
    std::fprintf(file, "row_bounds\n");
    line(lp.row_lower_, 1);
    line(lp.row_upper_, 1);
    std::fprintf(file, "column_costs\n");
    line(lp.col_cost_, sense);
    // Implicit-integer columns are solved as integer ones: they are listed too.
    auto integer = [](HgVarType t) { return t == HgVarType::kInteger || t == HgVarType::kImplicitInteger; };
    int num_int = 0;
    for (HgVarType t : lp.integrality_) num_int += integer(t);
    if (num_int) {
        std::fprintf(file, "integer_columns\n%d\n", num_int);
        for (int j = 0; j < static_cast<int>(lp.integrality_.size()); ++j)
            if (integer(lp.integrality_[j])) std::fprintf(file, "%d ", j);
        std::fprintf(file, "\n");
    }
    bool names_replaced = false;
    // The section holds both lists, so it is left out when either is empty.
    if (!lp.col_names_.empty() && !lp.row_names_.empty()) {
        // A name is one line, read cut of whitespace at both ends: one with a
        // line break, or with whitespace at an end, would not read back as it is.
        auto keptAsWritten = [](const std::string& name) {
            if (name.find_first_of("\n\r") != std::string::npos) return false;
            // The test for an empty name is needed: size() - 1 would wrap round to npos, equal the
            // "not found" result of find_last_of, and make the name count as one that cannot be
            // kept.
            return name.empty() || (name.find_first_of(kHgWhiteChars) != 0 &&
                                    name.find_last_of(kHgWhiteChars) != name.size() - 1);
        };
        // One unusable name replaces all column and row names, with c0, c1 and r0, r1 onwards.
        // Replacing just that one could repeat a name the model already uses.
        names_replaced = !std::all_of(lp.col_names_.begin(), lp.col_names_.end(), keptAsWritten) ||
                         !std::all_of(lp.row_names_.begin(), lp.row_names_.end(), keptAsWritten);
        if (names_replaced)
            hgUserLog(log_options, HgLogType::kWarning,
                      "There are names with a line break or with whitespace at an end, which EMS files cannot hold: "
                      "using constructed names with prefixes \"c\" and \"r\"\n");
        std::fprintf(file, "names\ncolumns\n");
        for (std::size_t j = 0; j < lp.col_names_.size(); ++j)
            std::fprintf(file, "%s\n", names_replaced ? ("c" + std::to_string(j)).c_str() : lp.col_names_[j].c_str());
        std::fprintf(file, "rows\n");
        for (std::size_t i = 0; i < lp.row_names_.size(); ++i)
            std::fprintf(file, "%s\n", names_replaced ? ("r" + std::to_string(i)).c_str() : lp.row_names_[i].c_str());
    }
    if (lp.offset_ != 0) std::fprintf(file, "shift\n%s\n", hgDoubleText(sense * lp.offset_).c_str());
    std::fprintf(file, "end_linear\n\n");
    // The results of the single fprintf calls are not looked at: the stream's error flag stays set
    // after a failure, and the flush brings out errors of text still in the buffer.
    const bool write_failed = std::ferror(file) != 0 || std::fflush(file) != 0;
    // fclose stands first in the condition so that the file is closed even when writing has
    // failed.
    if (std::fclose(file) != 0 || write_failed) {
        hgUserLog(log_options, HgLogType::kError, "Cannot write file %s\n", filename.c_str());
        return HgStatus::kError;
    }
    return names_replaced ? HgStatus::kWarning : HgStatus::kOk;
}
