#include "tarvos/io/hg_mps_writer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <unordered_set>

#include "tarvos/io/hg_filereader.h"
#include "tarvos/io/hg_number_text.h"
#include "tarvos/model/hg_model_texts.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

bool isWhole(double v) { return std::isfinite(v) && v == std::trunc(v); }

// Readers take the bounds of an L row as [rhs - range, rhs] and of a G row as
// [rhs, rhs + range], in floating point. The rounded difference up - lo need
// not give lo (or up) back, a range a few units in the last place away may:
// true with the kind, rhs and range that give both bounds back exactly, the
// range with the shortest text among those found.
bool exactRange(double lo, double up, char& kind, double& rhs, double& range) {
    constexpr int kSteps = 8;
    bool found = false;
    std::size_t best_length = 0;
    for (double direction : {kInf, -kInf}) {
        double r = up - lo;
        for (int step = 0; step <= kSteps; ++step, r = std::nextafter(r, direction)) {
            if (!(r > 0) || (step == 0 && direction < 0)) continue;
            const bool as_l = up - r == lo, as_g = lo + r == up;
            if (!as_l && !as_g) continue;
            const std::size_t length = hgCompactDoubleText(r).size();
            if (found && length >= best_length) continue;
            found = true;
            best_length = length;
            kind = as_l ? 'L' : 'G';
            rhs = as_l ? up : lo;
            range = r;
        }
    }
    return found;
}

// The fixed layout's number fields (columns 25-36 and 50-61) hold 12 characters.
constexpr std::size_t kFixedNumberWidth = 12;

bool fitsFixedField(double v) { return hgCompactDoubleText(v).size() <= kFixedNumberWidth; }

// The lines of one layout: the fixed one puts names and numbers in their
// columns (names left-aligned in 8 characters, numbers from column 25); the
// free one separates the fields by one blank.
struct MpsLines {
    FILE* file;
    bool free;
    std::string bound_vector;  // the name of the bound set
    std::string num(double v) const { return free ? hgDoubleText(v) : hgCompactDoubleText(v); }
    void row(char kind, const std::string& name) const {
        std::fprintf(file, free ? " %c %s\n" : " %c  %-8s\n", kind, name.c_str());
    }
    // A COLUMNS, RHS, RANGES or QUADOBJ entry; value is already text.
    void entry(const std::string& name1, const std::string& name2, const std::string& value) const {
        std::fprintf(file, free ? " %s %s %s\n" : "    %-8s  %-8s  %s\n", name1.c_str(), name2.c_str(), value.c_str());
    }
    void marker(int counter, const char* kind) const {
        std::fprintf(file, free ? " MARK%04d 'MARKER' '%s'\n" : "    MARK%04d  'MARKER'                 '%s'\n", counter,
                     kind);
    }
    void bound(const char* type, const std::string& name) const {
        std::fprintf(file, free ? " %s %s %s\n" : " %s %-8s  %-8s\n", type, bound_vector.c_str(), name.c_str());
    }
    void bound(const char* type, const std::string& name, double v) const {
        std::fprintf(file, free ? " %s %s %s %s\n" : " %s %-8s  %-8s  %s\n", type, bound_vector.c_str(), name.c_str(),
                     num(v).c_str());
    }
};

}  // namespace

HgStatus normaliseNames(const HgLogOptions& log_options, const std::string& kind, int num_name,
                        std::vector<std::string>& names, int max_name_length, int& max_length) {
    const std::string prefix = kind.substr(0, 1);
    names.resize(num_name);
    bool replace = false;
    max_length = 0;
    for (const std::string& name : names) {
        if (name.empty() || static_cast<long>(name.size()) > max_name_length) replace = true;
        max_length = std::max(max_length, static_cast<int>(name.size()));
    }
    if (replace) {
        hgUserLog(log_options, HgLogType::kWarning,
                  "There are empty or excessively-long %s names: using constructed names with prefix \"%s\"\n",
                  kind.c_str(), prefix.c_str());
        max_length = 0;
        for (int k = 0; k < num_name; ++k) {
            names[k] = prefix + std::to_string(k);
            max_length = std::max(max_length, static_cast<int>(names[k].size()));
        }
        return HgStatus::kWarning;
    }
    if (max_length > 8)
        for (const std::string& name : names)
            if (name.find(' ') != std::string::npos) {
                hgUserLog(log_options, HgLogType::kError,
                          "Cannot write MPS file with %s name \"%s\": names with spaces may have at most 8 "
                          "characters\n",
                          kind.c_str(), name.c_str());
                return HgStatus::kError;
            }
    return HgStatus::kOk;
}

namespace {

bool holdsBlank(const std::string& name) {
    for (char ch : name)
        if (std::isspace(static_cast<unsigned char>(ch))) return true;
    return false;
}

bool anyHoldsBlank(const std::vector<std::string>& names) {
    for (const std::string& name : names)
        if (holdsBlank(name)) return true;
    return false;
}

// A column name that the free-format reader takes for a section keyword
// whatever follows it on the line, so a COLUMNS or QUADOBJ line that begins
// with it would end the section.
bool isLineKeyword(const std::string& name) {
    std::string upper = name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return upper == "NAME" || upper == "OBJSENSE" || upper == "QSECTION" || upper == "QCMATRIX" || upper == "CSECTION";
}

// A row name that makes a COLUMNS line a marker line for the readers.
bool isMarkerWord(const std::string& name) { return name.compare(0, 7, "'MARKER") == 0; }

// base, or base with the smallest number appended, that is none of the names:
// the name of the RHS vector must be no row name (a reader takes a first word
// that names a row for the row) and that of the bound vector no column name.
std::string vectorName(const std::string& base, const std::vector<std::string>& names, const std::string& also) {
    std::unordered_set<std::string> taken(names.begin(), names.end());
    taken.insert(also);
    std::string name = base;
    for (int k = 1; taken.count(name); ++k) name = base + std::to_string(k);
    return name;
}

// The second blank-separated word of a name, empty when it has none. A
// free-format reader that meets a COLUMNS line of the fixed layout whose
// column name holds a blank takes this word for the row: it sees that the
// line is no free-format line only when the word names no row.
std::string secondWord(const std::string& name) {
    const std::size_t end1 = name.find_first_of(" \t");
    if (end1 == std::string::npos) return std::string();
    const std::size_t start2 = name.find_first_not_of(" \t", end1);
    if (start2 == std::string::npos) return std::string();
    return name.substr(start2, name.find_first_of(" \t", start2) - start2);
}

// 0 on success, 1 when written with constructed names, -1 on failure.
int writeMPS(const HgLogOptions& log_options, const std::string& filename, const HgModel& model,
             std::string objective_name, std::vector<std::string> col_names, std::vector<std::string> row_names,
             bool free_format, int max_name_length) {
    const HgLp& lp = model.lp_;
    const HgHessian& hessian = model.hessian_;
    hgDevLog(log_options, HgLogType::kInfo, "writeMPS: Trying to open file <%s>\n", filename.c_str());
    FILE* file = std::fopen(filename.c_str(), "w");
    if (!file) {
        hgUserLog(log_options, HgLogType::kError, "Cannot open file %s\n", filename.c_str());
        return -1;
    }
    hgDevLog(log_options, HgLogType::kInfo, "writeMPS: Opened file  OK\n");
    if (!free_format && max_name_length > 8) {
        hgUserLog(log_options, HgLogType::kError, "Cannot write fixed MPS with names of length (up to) %d\n",
                  max_name_length);
        std::fclose(file);
        return -1;
    }
    HgSparseMatrix a = lp.a_matrix_;
    a.num_col_ = lp.num_col_;
    a.num_row_ = lp.num_row_;
    a.ensureColwise();
    const int num_row = lp.num_row_, num_col = lp.num_col_;
    std::vector<char> kind(num_row);
    std::vector<double> rhs(num_row, 0), range(num_row, 0);
    bool have_rhs = lp.offset_ != 0, have_ranges = false, have_bounds = false;
    for (int r = 0; r < num_row; ++r) {
        const double lo = lp.row_lower_[r], up = lp.row_upper_[r];
        if (lo == up) {
            kind[r] = 'E';
            rhs[r] = lo;
        } else if (up >= kInf && lo <= -kInf) {
            kind[r] = 'N';
        } else if (up >= kInf) {
            kind[r] = 'G';
            rhs[r] = lo;
        } else {
            kind[r] = 'L';
            rhs[r] = up;
            if (lo > -kInf && !exactRange(lo, up, kind[r], rhs[r], range[r])) range[r] = up - lo;
        }
        have_rhs = have_rhs || rhs[r] != 0;
        have_ranges = have_ranges || range[r] != 0;
    }
    // An implicit-integer column is solved as an integer one, and the file has
    // no mark of its own for it: it is written as integer, or it read back continuous.
    auto typeOf = [&](int c) {
        const HgVarType t = lp.integrality_.empty() ? HgVarType::kContinuous : lp.integrality_[c];
        return t == HgVarType::kImplicitInteger ? HgVarType::kInteger : t;
    };
    auto integerLike = [&](int c) {
        HgVarType t = typeOf(c);
        return t == HgVarType::kInteger || t == HgVarType::kSemiContinuous || t == HgVarType::kSemiInteger;
    };
    bool have_integer = false;
    for (int c = 0; c < num_col; ++c) {
        have_bounds = have_bounds || lp.col_lower_[c] != 0 || lp.col_upper_[c] < kInf || integerLike(c);
        have_integer = have_integer || integerLike(c);
    }
    hgDevLog(log_options, HgLogType::kInfo, "Model: RHS =     %s;       RANGES =  %s;       BOUNDS =  %s\n",
             hgBoolToText(have_rhs).c_str(), hgBoolToText(have_ranges).c_str(), hgBoolToText(have_bounds).c_str());
    // Objective terms are written times sign: a maximisation as the minimisation of its negation.
    const bool maximise = lp.sense_ == ObjSense::kMaximize;
    const double sign = maximise ? -1.0 : 1.0;
    auto hessianEntryWritten = [&](int el, int j) {
        const int i = hessian.index_[el];
        return hessian.value_[el] != 0 && i >= j && i < num_col;
    };
    // Every number is written in its shortest exact form; the fixed layout is
    // used when all of them (and all names) fit their fields, else the free one.
    bool numbers_fit = fitsFixedField(-sign * lp.offset_);
    for (int c = 0; c < num_col && numbers_fit; ++c) {
        numbers_fit = fitsFixedField(sign * lp.col_cost_[c]) &&
                      (!std::isfinite(lp.col_lower_[c]) || fitsFixedField(lp.col_lower_[c])) &&
                      (!std::isfinite(lp.col_upper_[c]) || fitsFixedField(lp.col_upper_[c]));
        for (int el = a.start_[c]; el < a.start_[c + 1] && numbers_fit; ++el) numbers_fit = fitsFixedField(a.value_[el]);
    }
    for (int r = 0; r < num_row && numbers_fit; ++r) numbers_fit = fitsFixedField(rhs[r]) && fitsFixedField(range[r]);
    for (int j = 0; j < hessian.dim_ && j < num_col && numbers_fit; ++j)
        for (int el = hessian.start_[j]; el < hessian.start_[j + 1] && numbers_fit; ++el)
            if (hessianEntryWritten(el, j)) numbers_fit = fitsFixedField(sign * hessian.value_[el]);
    const bool free_layout = max_name_length > 8 || !numbers_fit;
    if (!free_format && free_layout)
        hgUserLog(log_options, HgLogType::kInfo,
                  "Numbers need more than %d characters to be written exactly so using free format rather than "
                  "fixed format\n",
                  static_cast<int>(kFixedNumberWidth));
    // The free layout separates fields by blanks, so names that hold one are replaced.
    bool names_replaced = false;
    if (free_layout && (holdsBlank(objective_name) || anyHoldsBlank(col_names) || anyHoldsBlank(row_names))) {
        hgUserLog(log_options, HgLogType::kWarning,
                  "Names with blanks cannot be written in free format: using constructed names with prefixes "
                  "\"c\" and \"r\"\n");
        for (int c = 0; c < num_col; ++c) col_names[c] = "c" + std::to_string(c);
        for (int r = 0; r < num_row; ++r) row_names[r] = "r" + std::to_string(r);
        if (holdsBlank(objective_name)) objective_name = "Obj";
        names_replaced = true;
    }
    // Readers cut names of whitespace at both ends: " a" would read back as a
    // (and meet a column a, the free-format reader then joins the two).
    auto endsInWhite = [](const std::string& name) {
        return !name.empty() && (std::isspace(static_cast<unsigned char>(name.front())) ||
                                 std::isspace(static_cast<unsigned char>(name.back())));
    };
    // One list's names all constructed (prefix and index) when any of them
    // meets the test, with the warning that says why.
    auto replaceAllIf = [&](std::vector<std::string>& names, const char* prefix, auto&& test, const char* message) {
        if (!std::any_of(names.begin(), names.end(), test)) return;
        hgUserLog(log_options, HgLogType::kWarning, "%s", message);
        for (std::size_t k = 0; k < names.size(); ++k) names[k] = prefix + std::to_string(k);
        names_replaced = true;
    };
    replaceAllIf(col_names, "c", endsInWhite,
                 "There are column names with whitespace at an end, which MPS readers cut off: using constructed "
                 "names with prefix \"c\"\n");
    replaceAllIf(row_names, "r", endsInWhite,
                 "There are row names with whitespace at an end, which MPS readers cut off: using constructed "
                 "names with prefix \"r\"\n");
    if (endsInWhite(objective_name)) {
        objective_name = vectorName("Obj", row_names, "");
        names_replaced = true;
    }
    // Names the free-format reader would misread in this file's lines are replaced.
    replaceAllIf(col_names, "c", isLineKeyword,
                 "There are column names that MPS readers take for section keywords (NAME, OBJSENSE, QSECTION, "
                 "QCMATRIX, CSECTION): using constructed names with prefix \"c\"\n");
    replaceAllIf(row_names, "r", isMarkerWord,
                 "There are row names that MPS readers take for integer markers: using constructed names with "
                 "prefix \"r\"\n");
    if (!free_layout) {
        const std::unordered_set<std::string> rows_named(row_names.begin(), row_names.end());
        const bool misread = std::any_of(col_names.begin(), col_names.end(), [&](const std::string& name) {
            const std::string second = secondWord(name);
            return !second.empty() && (rows_named.count(second) || second == objective_name);
        });
        if (misread) {
            hgUserLog(log_options, HgLogType::kWarning,
                      "There are column names with blanks whose second word is a row name, which free-format "
                      "readers take for the row: using constructed names with prefix \"c\"\n");
            for (int c = 0; c < num_col; ++c) col_names[c] = "c" + std::to_string(c);
            names_replaced = true;
        }
    }
    if (names_replaced && std::find(row_names.begin(), row_names.end(), objective_name) != row_names.end())
        objective_name = vectorName("Obj", row_names, "");
    const std::string rhs_vector = vectorName("RHS_V", row_names, objective_name);
    const std::string bound_vector = vectorName("BOUND", col_names, "");
    const MpsLines out{file, free_layout, bound_vector};
    const std::string& obj = objective_name;
    std::fprintf(file, "%s\n", free_layout ? kMpsFreeLayoutComment : kMpsFixedLayoutComment);
    if (free_layout) {
        // One word for the model name (the file's when the model has none: a
        // reader takes a lone word for the name), then the mark of the layout.
        std::string name = lp.model_name_.empty() ? extractModelName(filename) : lp.model_name_;
        if (name.empty()) name = "model";
        for (char& ch : name)
            if (std::isspace(static_cast<unsigned char>(ch))) ch = '_';
        std::fprintf(file, "NAME %s FREE\n", name.c_str());
    } else {
        // The fixed layout's name field starts at column 15.
        std::fprintf(file, lp.model_name_.empty() ? "NAME        \n" : "NAME          %s\n", lp.model_name_.c_str());
    }
    if (maximise) std::fprintf(file, "%s\n", kMpsNegatedMaximisationComment);
    std::fprintf(file, "ROWS\n");
    out.row('N', obj);
    for (int r = 0; r < num_row; ++r) out.row(kind[r], row_names[r]);
    std::fprintf(file, "COLUMNS\n");
    int marker = 0;
    bool in_block = false;
    std::vector<bool> zero_column(num_col, false);
    int num_zero = 0;
    for (int c = 0; c < num_col; ++c) {
        const std::string& name = col_names[c];
        if (have_integer) {
            const bool is_int = typeOf(c) == HgVarType::kInteger;
            if (is_int && !in_block) {
                out.marker(marker++, "INTORG");
                in_block = true;
            } else if (!is_int && in_block) {
                out.marker(marker++, "INTEND");
                in_block = false;
            }
        }
        const double cost = lp.col_cost_[c];
        if (cost == 0 && a.start_[c] == a.start_[c + 1]) {
            out.entry(name, obj, "0");
            zero_column[c] = true;
            ++num_zero;
            continue;
        }
        if (cost != 0) out.entry(name, obj, out.num(sign * cost));
        for (int el = a.start_[c]; el < a.start_[c + 1]; ++el)
            out.entry(name, row_names[a.index_[el]], out.num(a.value_[el]));
    }
    if (in_block) out.marker(marker++, "INTEND");
    std::fprintf(file, "RHS\n");
    if (lp.offset_ != 0) out.entry(rhs_vector, obj, out.num(-sign * lp.offset_));
    for (int r = 0; r < num_row; ++r)
        if (rhs[r] != 0) out.entry(rhs_vector, row_names[r], out.num(rhs[r]));
    if (have_ranges) {
        std::fprintf(file, "RANGES\n");
        for (int r = 0; r < num_row; ++r)
            if (range[r] != 0) out.entry("RANGE", row_names[r], out.num(range[r]));
    }
    int num_zero_bounded = 0;
    if (have_bounds) {
        std::fprintf(file, "BOUNDS\n");
        for (int c = 0; c < num_col; ++c) {
            const double l = lp.col_lower_[c], u = lp.col_upper_[c];
            const std::string& name = col_names[c];
            const HgVarType t = typeOf(c);
            if (zero_column[c] && (u < kInf || l != 0)) ++num_zero_bounded;
            // A semi-variable always gets its LO and SC/SI lines: FX or FR would lose its kind
            // (a semi-variable with equal bounds may still be 0).
            const bool semi = t == HgVarType::kSemiContinuous || t == HgVarType::kSemiInteger;
            if (l == u && !semi) {
                out.bound("FX", name, l);
                continue;
            }
            if (l <= -kInf && u >= kInf && !semi) {
                out.bound("FR", name);
                continue;
            }
            if (t == HgVarType::kInteger || t == HgVarType::kSemiInteger) {
                if (std::isfinite(l) && !isWhole(l))
                    hgUserLog(log_options, HgLogType::kWarning,
                              "Lower bound for integer or semi-integer column \"%s\" is %g: not integer\n",
                              name.c_str(), l);
                if (std::isfinite(u) && !isWhole(u))
                    hgUserLog(log_options, HgLogType::kWarning,
                              "Upper bound for integer or semi-integer column \"%s\" is %g: not integer\n",
                              name.c_str(), u);
            }
            // A negative upper bound after no lower bound would make the readers set the lower bound
            // to -infinity, so a lower bound 0 is then written.
            const bool lower_needed = l != 0 || (u < 0 && l == 0);
            if (t == HgVarType::kInteger) {
                if (l == 0 && u == 1) {
                    out.bound("BV", name);
                    continue;
                }
                if (l <= -kInf)
                    out.bound("MI", name);
                else if (lower_needed || u >= kInf)
                    out.bound("LI", name, l);
                if (u < kInf) out.bound("UI", name, u);
            } else if (t == HgVarType::kSemiContinuous || t == HgVarType::kSemiInteger) {
                double lw = l, uw = u;
                if (l <= -kInf) {
                    lw = -1e30;
                    hgUserLog(log_options, HgLogType::kWarning,
                              "Lower bound for semi-variable \"%s\" is %g but writing %g\n", name.c_str(), l, lw);
                }
                if (u >= kInf) {
                    uw = 1e30;
                    hgUserLog(log_options, HgLogType::kWarning,
                              "Upper bound for semi-variable \"%s\" is %g but writing %g\n", name.c_str(), u, uw);
                }
                out.bound("LO", name, lw);
                out.bound(t == HgVarType::kSemiInteger ? "SI" : "SC", name, uw);
            } else {
                if (l <= -kInf)
                    out.bound("MI", name);
                else if (lower_needed)
                    out.bound("LO", name, l);
                if (u < kInf) out.bound("UP", name, u);
            }
        }
    }
    if (hessian.dim_ != 0) {
        std::fprintf(file, "QUADOBJ\n");
        // The lower triangle, column by column; a column with entries but no nonzero diagonal
        // gets an explicit zero diagonal, which the fixed-format reader asks for.
        for (int j = 0; j < hessian.dim_ && j < num_col; ++j) {
            bool has_entry = false, has_diagonal = false;
            for (int el = hessian.start_[j]; el < hessian.start_[j + 1]; ++el)
                if (hessianEntryWritten(el, j)) {
                    has_entry = true;
                    has_diagonal = has_diagonal || hessian.index_[el] == j;
                }
            if (has_entry && !has_diagonal) out.entry(col_names[j], col_names[j], "0");
            for (int el = hessian.start_[j]; el < hessian.start_[j + 1]; ++el)
                if (hessianEntryWritten(el, j))
                    out.entry(col_names[j], col_names[hessian.index_[el]], out.num(sign * hessian.value_[el]));
        }
    }
    std::fprintf(file, "ENDATA\n");
    if (num_zero)
        hgUserLog(log_options, HgLogType::kInfo,
                  "Model has %d zero columns with no costs: %d have finite upper bounds or nonzero lower bounds and "
                  "are %swritten in MPS file\n",
                  num_zero, num_zero_bounded, "");
    const bool write_failed = std::ferror(file) != 0 || std::fflush(file) != 0;
    if (std::fclose(file) != 0 || write_failed) {
        hgUserLog(log_options, HgLogType::kError, "Cannot write file %s\n", filename.c_str());
        return -1;
    }
    return names_replaced ? 1 : 0;
}

}  // namespace

HgStatus writeModelAsMps(const HgOptions& options, const std::string& filename, const HgModel& model,
                         bool free_format) {
    const HgLogOptions& log_options = options.log_options;
    const HgLp& lp = model.lp_;
    std::vector<std::string> col_names = lp.col_names_, row_names = lp.row_names_;
    const int limit = free_format ? 2147483647 : 8;
    int max_col_length = 0, max_row_length = 0;
    HgStatus col_status = normaliseNames(log_options, "column", lp.num_col_, col_names, limit, max_col_length);
    if (col_status == HgStatus::kError) return HgStatus::kError;
    HgStatus row_status = normaliseNames(log_options, "row", lp.num_row_, row_names, limit, max_row_length);
    if (row_status == HgStatus::kError) return HgStatus::kError;
    bool warning = col_status == HgStatus::kWarning || row_status == HgStatus::kWarning;
    if (warnFreeRowsNotKept(log_options, lp, "they are written as N rows, which readers drop unless keep_n_rows is 1"))
        warning = true;
    // The objective row's name needs a field as well.
    const std::string objective_name = findObjectiveName(lp, &model.hessian_.dim_);
    const int max_length =
        std::max({max_col_length, max_row_length, static_cast<int>(objective_name.size())});
    if (!free_format && max_length > 8) {
        hgUserLog(log_options, HgLogType::kWarning,
                  "Maximum name length is %d so using free format rather than fixed format\n", max_length);
        free_format = true;
        warning = true;
    }
    const int written =
        writeMPS(log_options, filename, model, objective_name, col_names, row_names, free_format, max_length);
    if (written < 0) return HgStatus::kError;
    return warning || written > 0 ? HgStatus::kWarning : HgStatus::kOk;
}
