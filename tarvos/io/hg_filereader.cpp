/*
 * Chooses a reader by file extension and reads MPS models, with small helpers for lines, file
 * names and filling an LP. An MPS read looks at the head of the file to choose the layout, tries
 * the free reader if that is called for, and can fall back to the fixed one. After a successful
 * read the head is scanned again for the mark of a negated maximisation, and the model's signs are
 * turned back if it is there. These scans open the file on their own, so it must be a file that
 * can be read more than once.
 */
#include "tarvos/io/hg_filereader.h"

#include <utility>

#include <cctype>
#include <cmath>
#include <fstream>
#include <vector>

#include "tarvos/io/hg_mps_fixed_reader.h"
#include "tarvos/io/hg_mps_free_reader.h"
#include "tarvos/io/hg_mps_writer.h"

// Splits a line at its first carriage return and tells whether text follows it. "a\rb" gives "a"
// with rest "b" and true; "a\r" gives "a" and false, with rest left as it was. The rest may hold
// further carriage returns, so it has to be cut again.
bool cutAtCarriageReturn(std::string& line, std::string& rest) {
    const std::size_t cr = line.find('\r');
    if (cr == std::string::npos) return false;
    const bool more = cr + 1 < line.size();
    if (more) rest.assign(line, cr + 1, std::string::npos);
    line.resize(cr);
    return more;
}

std::string fileNameExtension(const std::string& filename) {
    std::size_t dot = filename.find_last_of('.');
    return dot == std::string::npos ? std::string() : filename.substr(dot + 1);
}

// Takes over the contents of the passed vectors, so the caller must not count on them afterwards.
// Row bounds are not set here and remain the caller's task.
void moveColwiseModel(HgLp& lp, int num_row, int num_col, std::vector<int>& start, std::vector<int>& index,
                      std::vector<double>& value, std::vector<double>& cost, std::vector<double>& lower,
                      std::vector<double>& upper) {
    lp.num_row_ = num_row;
    lp.num_col_ = num_col;
    lp.a_matrix_.format_ = MatrixFormat::kColwise;
    lp.a_matrix_.num_col_ = num_col;
    lp.a_matrix_.num_row_ = num_row;
    lp.a_matrix_.start_ = std::move(start);
    lp.a_matrix_.index_ = std::move(index);
    lp.a_matrix_.value_ = std::move(value);
    lp.col_cost_ = std::move(cost);
    lp.col_lower_ = std::move(lower);
    lp.col_upper_ = std::move(upper);
}

// Counts rows unbounded on both sides; each comparison adds 0 or 1. The result is true if there
// are any, and how is placed in the message as the explanation.
bool warnFreeRowsNotKept(const HgLogOptions& log_options, const HgLp& lp, const char* how) {
    int num_free = 0;
    for (int r = 0; r < lp.num_row_; ++r)
        num_free += lp.row_lower_[r] <= -kHgInf && lp.row_upper_[r] >= kHgInf;
    if (num_free == 0) return false;
    hgUserLog(log_options, HgLogType::kWarning,
              "Model has %d free rows (both bounds infinite): %s, so the model read back has %d rows fewer\n",
              num_free, how, num_free);
    return true;
}

// Strips the directory first, so that a dot in a directory name cannot be taken for an extension.
// "models/net.v2.mps.gz" becomes "net.v2.mps.gz", then "net.v2.mps", then "net.v2".
std::string extractModelName(const std::string& filename) {
    std::string name = filename;
    std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && name.substr(dot + 1) == "gz") {
        name = name.substr(0, dot);
        // The old position is now the end of the shortened name, so the dot must be searched again
        // or the inner extension would stay.
        dot = name.find_last_of('.');
    }
    if (dot != std::string::npos) name = name.substr(0, dot);
    return name;
}

// The caller owns the reader and must handle a null result, which is what an unknown extension
// gives. A gz file gets there too, after its error message, as it matches none of the cases.
std::unique_ptr<Filereader> Filereader::createForFile(const HgLogOptions& log_options, const std::string& filename) {
    std::string extension = fileNameExtension(filename);
    if (extension == "gz")
        hgUserLog(log_options, HgLogType::kError, "Tarvos build without zlib support. Cannot read .gz file.\n");
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "mps") return std::make_unique<FilereaderMps>();
    if (extension == "lp") return std::make_unique<FilereaderLp>();
    if (extension == "ems") return std::make_unique<FilereaderEms>();
    return nullptr;
}

namespace {

// True when the comment lines before the first section after NAME hold the
// writer's mark of a maximisation written with its objective negated.
bool marksNegatedMaximisation(const std::string& filename) {
    std::ifstream in(filename, std::ios::binary);
    std::string line;
    const std::string mark = kMpsNegatedMaximisationComment;
    // Reads at most 64 lines. Trailing blanks and carriage returns are dropped so that files with
    // Windows line ends still match the mark, which must fill the whole line.
    for (int k = 0; k < 64 && std::getline(in, line); ++k) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        if (line == mark) return true;
        // Blank lines, comments and the NAME line are passed over; anything else begins a section
        // and ends the search.
        if (!line.empty() && line[0] != '*' && line.compare(0, 4, "NAME") != 0) return false;
    }
    return false;
}

// Gives a model read from a file that carries the mark its sense and its signs back.
void restoreNegatedMaximisation(HgModel& model) {
    HgLp& lp = model.lp_;
    // A model that is already a maximisation is left alone, which also makes a second call
    // harmless. Otherwise everything in the objective changes sign: costs of -3 with offset -5
    // under minimisation become 3 and 5 under maximisation, and the Hessian values follow.
    if (lp.sense_ != ObjSense::kMinimize) return;
    lp.sense_ = ObjSense::kMaximize;
    lp.offset_ = -lp.offset_;
    for (double& c : lp.col_cost_) c = -c;
    for (double& v : model.hessian_.value_) v = -v;
}

// Declared ahead because readModelFromFile calls it before its definition further down.
FilereaderRetcode readMpsModel(const HgOptions& options, const std::string& filename, HgModel& model);

// True when the file's NAME line ends in the word FREE after a first word, the
// mark of a file in the free layout: the fixed-format reader cannot read it.
bool declaresFreeLayout(const std::string& filename) {
    std::ifstream in(filename, std::ios::binary);
    std::string line;
    for (int k = 0; k < 64 && std::getline(in, line); ++k) {
        if (line.empty() || line[0] == '*') continue;
        if (line.compare(0, 4, "NAME") != 0) return false;
        std::vector<std::string> words;
        std::size_t p = 0;
        while ((p = line.find_first_not_of(" \t\r", p)) != std::string::npos) {
            const std::size_t q = line.find_first_of(" \t\r", p);
            words.push_back(line.substr(p, q == std::string::npos ? std::string::npos : q - p));
            // If the word ran to the end of the line, q is npos and the next search finds nothing,
            // which ends the loop.
            p = q;
        }
        return words.size() >= 2 && words[0] == "NAME" && words.back() == "FREE";
    }
    return false;
}

}  // namespace

FilereaderRetcode FilereaderMps::readModelFromFile(const HgOptions& options, const std::string& filename,
                                                   HgModel& model) {
    const FilereaderRetcode result = readMpsModel(options, filename, model);
    // The signs are restored just after a usable read; on failure the model may be incomplete and
    // is left as the reader left it.
    if ((result == FilereaderRetcode::kOk || result == FilereaderRetcode::kWarning) &&
        marksNegatedMaximisation(filename))
        restoreNegatedMaximisation(model);
    return result;
}

namespace {

FilereaderRetcode readMpsModel(const HgOptions& options, const std::string& filename, HgModel& model) {
    const HgLogOptions& log_options = options.log_options;
    const bool free_layout = declaresFreeLayout(filename);
    if (!options.mps_parser_type_free && free_layout)
        hgUserLog(log_options, HgLogType::kInfo, "MPS file declares the free layout: reading it in free format\n");
    if (options.mps_parser_type_free || free_layout) {
        HgMpsFreeReader reader;
        // An infinite, zero or negative limit is not passed on, so the reader keeps its own
        // default.
        if (std::isfinite(options.time_limit) && options.time_limit > 0) reader.time_limit = options.time_limit;
        FreeFormatParserReturnCode result = reader.loadProblem(log_options, filename, model);
        switch (result) {
            case FreeFormatParserReturnCode::kSuccess:
                model.lp_.a_matrix_.ensureColwise();
                return reader.warning_issued ? FilereaderRetcode::kWarning : FilereaderRetcode::kOk;
            case FreeFormatParserReturnCode::kParserError: return FilereaderRetcode::kParserError;
            case FreeFormatParserReturnCode::kFileNotFound: return FilereaderRetcode::kFileNotFound;
            case FreeFormatParserReturnCode::kTimeout:
                hgUserLog(log_options, HgLogType::kWarning,
                          "Free format reader reached time_limit while parsing the input file\n");
                return FilereaderRetcode::kTimeout;
            case FreeFormatParserReturnCode::kFixedFormat:
                hgUserLog(log_options, HgLogType::kWarning,
                          "Free format reader has detected row/col names with spaces: switching to fixed format "
                          "parser\n");
                // This is the one outcome that goes on to the fixed-format reader below; the other
                // cases return.
                break;
        }
    }
    bool warning_issued = false;
    FilereaderRetcode result = readMPS(log_options, filename, model, options.keep_n_rows, warning_issued);
    if (result == FilereaderRetcode::kOk) model.lp_.a_matrix_.ensureColwise();
    hasNamesWithSpaces(log_options, model.lp_.col_names_);
    hasNamesWithSpaces(log_options, model.lp_.row_names_);
    // A warning raises plain success to kWarning but never hides an error code.
    if (result == FilereaderRetcode::kOk && warning_issued) return FilereaderRetcode::kWarning;
    return result;
}

}  // namespace

HgStatus FilereaderMps::writeModelToFile(const HgOptions& options, const std::string& filename,
                                         const HgModel& model) {
    // The option that requests the free reader also selects the layout written here.
    return writeModelAsMps(options, filename, model, options.mps_parser_type_free);
}
