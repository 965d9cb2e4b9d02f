/*
 * Writes solutions and bases as text in several styles and reads the raw style and basis files
 * back. Writers push text through a Sink, which chooses between log and file and remembers failed
 * writes; the style number selects the layout. Readers load the whole input into a TokenStream and
 * step through it by words and lines, so the raw writer's line order and the reader's skips have
 * to change together. Results are collected in local copies and handed to the caller after the
 * input has been accepted, so a failed read leaves the caller's solution and basis alone.
 */
#include "tarvos/model/hg_solution_files.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "tarvos/base/hg_numerics.h"
#include "tarvos/base/hg_text.h"
#include "tarvos/model/hg_lp_ops.h"
#include "tarvos/model/hg_model_texts.h"

namespace {

using tarvo::text::formatString;

// Text pieces to a handle: null writes nothing, standard output goes to the user log.
class Sink {
public:
    // Keeps a reference to the log options, so these have to outlive the Sink. The file stays
    // owned by the caller and is not closed here.
    Sink(FILE* file, const HgLogOptions& log_options) : file_(file), log_options_(log_options) {}
    void put(const std::string& text) {
        if (!file_ || text.empty()) return;
        if (file_ == stdout) {
            hgWriteString(file_, log_options_, text);
        } else if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
            // A short write is remembered and later text is still attempted; callers ask ok() once
            // at the end instead of after each piece.
            ok_ = false;
        }
    }
    // Also looks at the stream's own error flag, which catches failures of output that went to the
    // same file past this Sink. Null and standard output count as fine unless a write was already
    // noted as failed.
    bool ok() const { return ok_ && (!file_ || file_ == stdout || std::ferror(file_) == 0); }

private:
    FILE* file_;
    const HgLogOptions& log_options_;
    bool ok_ = true;
};

// Machine-readable value text: shortest form that reads back exactly.
std::string vt(double value) { return tarvo::text::roundTrip(value); }

// Without names a column is called by its index, such as C0 for the first. The reader uses the
// same rule to compare names, so a file written from an unnamed model matches that model.
std::string colName(const HgLp& lp, int c) { return lp.col_names_.empty() ? "C" + std::to_string(c) : lp.col_names_[c]; }
std::string rowName(const HgLp& lp, int r) { return lp.row_names_.empty() ? "R" + std::to_string(r) : lp.row_names_[r]; }

// Evaluates offset, linear and quadratic part at x instead of taking the value stored in info. The
// sum is kept in double-double arithmetic so that large terms that cancel do not wipe out small
// ones.
double recomputedObjective(const HgModel& model, const std::vector<double>& x) {
    const HgLp& lp = model.lp_;
    HgDoubleDouble sum(lp.offset_);
    for (int c = 0; c < lp.num_col_; ++c) sum += lp.col_cost_[c] * x[c];
    const HgHessian& h = model.hessian_;
    for (int c = 0; c < h.dim_; ++c) {
        int el = h.start_[c];
        // The first entry of a Hessian column is taken as the diagonal and gets the factor 0.5.
        // The others are off-diagonals of one triangle, standing for two symmetric terms, so the
        // half cancels. With diagonal 2, off-diagonal 1 and x = (1, 3), column 0 gives 0.5*1*2*1 +
        // 1*1*3 = 4.
        if (el < h.start_[c + 1]) sum += 0.5 * x[c] * h.value_[el] * x[c];
        for (++el; el < h.start_[c + 1]; ++el) sum += x[c] * h.value_[el] * x[h.index_[el]];
    }
    return sum.value();
}

void primalValues(Sink& out, const HgLp& lp, const std::vector<double>& col_value, bool sparse) {
    int count = lp.num_col_;
    if (sparse) {
        count = 0;
        for (int c = 0; c < lp.num_col_; ++c) count += col_value[c] != 0 || std::isnan(col_value[c]);
        // The negative count marks the sparse form for the reader: three nonzeros among ten
        // columns give "# Columns -3". With no nonzero the count is 0, which the reader also takes
        // as sparse, with no lines to follow.
        count = -count;
    }
    out.put(formatString("# Columns %d\n", count));
    for (int c = 0; c < lp.num_col_; ++c) {
        // NaN does not compare equal to 0, so it is written, in agreement with the count above.
        if (sparse && col_value[c] == 0) continue;
        std::string line = colName(lp, c) + " " + vt(col_value[c]);
        // Sparse lines carry the column index as a third word, because their position no longer
        // tells which column they belong to.
        if (sparse) line += formatString(" %d", c);
        out.put(line + "\n");
    }
}

// The order of lines is a contract with readSolutionFile, which skips the blank line, the heading
// and the objective line by count and not by content. A line added or dropped here shifts what it
// reads.
void rawSolution(Sink& out, const HgModel& model, const HgSolution& solution, const HgInfo& info, bool sparse) {
    const HgLp& lp = model.lp_;
    out.put("\n# Primal solution values\n");
    // Values are written when the vectors are valid and the info gives them a status; otherwise
    // the section is the single word None, which the reader looks for.
    if (solution.value_valid && info.primal_solution_status != 0) {
        out.put(info.primal_solution_status == 2 ? "Feasible\n" : "Infeasible\n");
        out.put("Objective " + vt(recomputedObjective(model, solution.col_value)) + "\n");
        primalValues(out, lp, solution.col_value, sparse);
        // The sparse form ends after the columns: row values can be computed from them, and no
        // dual section is written.
        if (sparse) return;
        out.put(formatString("# Rows %d\n", lp.num_row_));
        for (int r = 0; r < lp.num_row_; ++r) out.put(rowName(lp, r) + " " + vt(solution.row_value[r]) + "\n");
    } else {
        out.put("None\n");
    }
    out.put("\n# Dual solution values\n");
    if (solution.dual_valid && info.dual_solution_status != 0) {
        out.put(info.dual_solution_status == 2 ? "Feasible\n" : "Infeasible\n");
        out.put(formatString("# Columns %d\n", lp.num_col_));
        for (int c = 0; c < lp.num_col_; ++c) out.put(colName(lp, c) + " " + vt(solution.col_dual[c]) + "\n");
        out.put(formatString("# Rows %d\n", lp.num_row_));
        for (int r = 0; r < lp.num_row_; ++r) out.put(rowName(lp, r) + " " + vt(solution.row_dual[r]) + "\n");
    } else {
        out.put("None\n");
    }
}

void solutionTable(Sink& out, bool columns, int count, const std::vector<double>& lower,
                   const std::vector<double>& upper, const std::vector<std::string>& names, bool have_primal,
                   const std::vector<double>& primal, bool have_dual, const std::vector<double>& dual,
                   bool have_basis, const std::vector<HgBasisStatus>& status, const std::vector<HgVarType>* integrality) {
    out.put(columns ? "Columns\n" : "Rows\n");
    std::string header = "    Index Status        Lower        Upper       Primal         Dual";
    if (integrality) header += "  Type      ";
    header += names.empty() ? "\n" : "  Name\n";
    out.put(header);
    for (int i = 0; i < count; ++i) {
        // Status vectors are touched only with a basis, and the primal and dual vectors below only
        // when flagged as present, so callers may pass them empty otherwise.
        std::string code = have_basis ? basisStatusCode(status[i], lower[i], upper[i]) : "";
        std::string line = formatString("%9d   %4s %12g %12g", i, code.c_str(), lower[i], upper[i]);
        // 13 blanks match the width of " %12g", so the later columns stay aligned when values are
        // absent.
        line += have_primal ? formatString(" %12g", primal[i]) : std::string(13, ' ');
        line += have_dual ? formatString(" %12g", dual[i]) : std::string(13, ' ');
        if (integrality) line += "  " + varTypeText((*integrality)[i]);
        line += names.empty() ? "\n" : "  " + names[i] + "\n";
        out.put(line);
    }
}

void legacyRawSolution(Sink& out, const HgLp& lp, const HgBasis& basis, const HgSolution& solution) {
    // With neither values nor a basis to show, nothing is written, not even the size line.
    if (!solution.value_valid && !solution.dual_valid && !basis.valid) return;
    out.put(formatString("%d %d : Number of columns and rows for primal or dual solution or basis\n", lp.num_col_,
                         lp.num_row_));
    out.put(std::string(solution.value_valid ? "T" : "F") + " Primal solution\n");
    out.put(std::string(solution.dual_valid ? "T" : "F") + " Dual solution\n");
    out.put(std::string(basis.valid ? "T" : "F") + " Basis\n");
    // The T and F flags written before tell which fields a line has: primal, dual, then the basis
    // status as a number. Seventeen significant digits are enough for a double to read back
    // unchanged.
    auto lines = [&](int n, const std::vector<double>& value, const std::vector<double>& dual,
                     const std::vector<HgBasisStatus>& status) {
        for (int i = 0; i < n; ++i) {
            std::string line;
            if (solution.value_valid) line += formatString("%.17g ", value[i]);
            if (solution.dual_valid) line += formatString("%.17g ", dual[i]);
            if (basis.valid) line += formatString("%d", static_cast<int>(status[i]));
            out.put(line + "\n");
        }
    };
    out.put("Columns\n");
    lines(lp.num_col_, solution.col_value, solution.col_dual, basis.col_status);
    out.put("Rows\n");
    lines(lp.num_row_, solution.row_value, solution.row_dual, basis.row_status);
}

// Chooses the layout by style: -1 is the flagged listing, 1 the table, 2 and 3 the glpsol forms (2
// raw, 3 for reading by people), and any other number the raw form, sparse for 4.
HgStatus writeAll(Sink& out, const HgOptions& options, const HgModel& model, const HgBasis& basis,
                  const HgSolution& solution, const HgInfo& info, HgModelStatus model_status, int style, FILE* file) {
    const HgLp& lp = model.lp_;
    const std::string status_text = hgModelStatusToString(model_status);
    if (style == -1) {
        legacyRawSolution(out, lp, basis, solution);
    } else if (style == 1) {
        solutionTable(out, true, lp.num_col_, lp.col_lower_, lp.col_upper_, lp.col_names_, solution.value_valid,
                      solution.col_value, solution.dual_valid, solution.col_dual, basis.valid, basis.col_status,
                      lp.integrality_.empty() ? nullptr : &lp.integrality_);
        solutionTable(out, false, lp.num_row_, lp.row_lower_, lp.row_upper_, lp.row_names_, solution.value_valid,
                      solution.row_value, solution.dual_valid, solution.row_dual, basis.valid, basis.row_status,
                      nullptr);
        out.put("\nModel_status: " + status_text + "\n");
        out.put("\nObjective value: " + vt(info.objective_function_value) + "\n");
    } else if (style == 2 || style == 3) {
        // This call writes through a Sink of its own. Its failures are still noticed at the end,
        // since out.ok() also tests the error flag of the shared file.
        writeGlpsolStyleSolution(file, options, model, basis, solution, model_status, info, style == 2);
    } else {
        out.put("Model_name = " + lp.model_name_ + "\n");
        out.put("Model_status = " + status_text + "\n");
        rawSolution(out, model, solution, info, style == 4);
    }
    return out.ok() ? HgStatus::kOk : HgStatus::kError;
}

}  // namespace

std::string basisStatusCode(HgBasisStatus status, double lower, double upper) {
    switch (status) {
        // A nonbasic variable with equal bounds is shown as fixed whichever bound its status
        // names, since both are the same point.
        case HgBasisStatus::kLower: return lower == upper ? "FX" : "LB";
        case HgBasisStatus::kBasic: return "BS";
        case HgBasisStatus::kUpper: return lower == upper ? "FX" : "UB";
        case HgBasisStatus::kZero: return "FR";
        case HgBasisStatus::kNonbasic: return "NB";
    }
    // Reached for a value outside the enumerators, which a cast from an integer can produce.
    return "";
}

std::string varTypeText(HgVarType type) {
    switch (type) {
        // The texts are padded to ten characters, so that the names after them line up in the
        // solution table.
        case HgVarType::kContinuous: return "Continuous";
        case HgVarType::kInteger: return "Integer   ";
        case HgVarType::kSemiContinuous: return "Semi-conts";
        case HgVarType::kSemiInteger: return "Semi-int  ";
        case HgVarType::kImplicitInteger: return "ImpliedInt";
    }
    return "";
}

HgStatus writeSolutionFile(FILE* file, const HgOptions& options, const HgModel& model, const HgBasis& basis,
                           const HgSolution& solution, const HgInfo& info, HgModelStatus model_status, int style) {
    Sink out(file, options.log_options);
    HgStatus status = writeAll(out, options, model, basis, solution, info, model_status, style, file);
    // Buffered output may fail only when it is flushed, for instance on a full disk, so the file
    // is flushed before success is reported. The file stays open for the caller.
    if (file && file != stdout && (std::fflush(file) != 0 || std::ferror(file))) status = HgStatus::kError;
    return status;
}

HgStatus writeSolutionFile(const std::string& filename, const HgOptions& options, const HgModel& model,
                           const HgBasis& basis, const HgSolution& solution, const HgInfo& info,
                           HgModelStatus model_status, int style) {
    FILE* file = std::fopen(filename.c_str(), "w");
    if (!file) {
        hgUserLog(options.log_options, HgLogType::kError, "writeSolutionFile: Cannot open file \"%s\"\n",
                  filename.c_str());
        return HgStatus::kError;
    }
    HgStatus status = writeSolutionFile(file, options, model, basis, solution, info, model_status, style);
    // Closing is part of writing: it can fail although the writes before went well, and the result
    // is then an error too.
    if (std::fclose(file) != 0) status = HgStatus::kError;
    if (status == HgStatus::kError)
        hgUserLog(options.log_options, HgLogType::kError, "writeSolutionFile: Cannot write file \"%s\"\n",
                  filename.c_str());
    return status;
}

void writeObjectiveValue(FILE* file, const HgLogOptions& log_options, double objective_value) {
    Sink out(file, log_options);
    out.put("Objective " + vt(objective_value) + "\n");
}

void writePrimalSolutionValues(FILE* file, const HgLogOptions& log_options, const HgLp& lp,
                               const std::vector<double>& col_value, bool sparse) {
    Sink out(file, log_options);
    primalValues(out, lp, col_value, sparse);
    // Leaves the file open and flushed, so that the values are on their way out when other code
    // goes on with the same file.
    if (file && file != stdout) std::fflush(file);
}

// ----- glpsol styles -----

void writeGlpsolStyleSolution(FILE* file, const HgOptions& options, const HgModel& model, const HgBasis& basis,
                              const HgSolution& solution, HgModelStatus model_status, const HgInfo& info, bool raw) {
    const HgLp& lp = model.lp_;
    const HgLogOptions& log_options = options.log_options;
    Sink out(file, log_options);
    const int m = lp.num_row_;
    // num_nz starts with the matrix entries and gains one for each nonzero cost, because the
    // objective is listed as a row of its own. It falls back to the matrix count further down if
    // no cost row is shown.
    int num_nz = lp.a_matrix_.numNonzeros();
    const int matrix_nz = num_nz;
    bool any_cost = false;
    for (double c : lp.col_cost_)
        if (c != 0 || std::isnan(c)) {
            ++num_nz;
            any_cost = true;
        }
    const bool has_objective = any_cost || model.hessian_.dim_ > 0;
    const bool artificial_name = lp.objective_name_ == "R0000000";
    if (artificial_name)
        hgUserLog(log_options, HgLogType::kWarning,
                  "The cost row name of \"%s\" is assumed to be artificial and will not be reported in the Glpsol "
                  "solution file\n",
                  lp.objective_name_.c_str());
    // The result is a 1-based place among the listed rows, 0 meaning no cost row. For m = 3:
    // option 2 puts it second, -1 leaves it out, and 7 or -5 lies outside -1..3 and puts it last,
    // at 4. Option 0 leaves the choice to the model.
    const int v = options.glpsol_cost_row_location;
    int location;
    if (v < -1 || v > m) {
        location = m + 1;
    } else if (v == -1) {
        location = 0;
    } else if (v >= 1) {
        location = v;
    } else if (!any_cost && artificial_name) {
        location = 0;
    } else if (lp.cost_row_location_ >= 0) {
        // cost_row_location_ counts from 0 and a negative value means unknown, hence the test and
        // the + 1.
        location = lp.cost_row_location_ + 1;
    } else {
        location = m + 1;
        hgUserLog(log_options, HgLogType::kWarning,
                  "The cost row for the Glpsol solution file is reported last since there is no indication of where "
                  "it should be\n");
    }
    // Without a cost row its entries must not be counted either.
    if (location == 0) num_nz = matrix_nz;
    int num_integer = 0, num_binary = 0;
    // The types are used only if there is one per column. Every type but continuous counts as
    // integer here, and such a column with bounds 0 and 1 also as binary.
    if (static_cast<int>(lp.integrality_.size()) == lp.num_col_) {
        for (int c = 0; c < lp.num_col_; ++c)
            if (lp.integrality_[c] != HgVarType::kContinuous) {
                ++num_integer;
                if (lp.col_lower_[c] == 0 && lp.col_upper_[c] == 1) ++num_binary;
            }
    }
    const bool is_mip = num_integer > 0;
    const std::string prefix = raw ? "c " : "";
    // When the model has rows without names, the cost row is shown without a name as well.
    const std::string objective_name = (m > 0 && lp.row_names_.empty()) ? "" : lp.objective_name_;

    std::string status_text, mip_letter;
    switch (model_status) {
        case HgModelStatus::kOptimal: status_text = is_mip ? "INTEGER OPTIMAL" : "OPTIMAL"; mip_letter = "o"; break;
        case HgModelStatus::kInfeasible: status_text = is_mip ? "INTEGER EMPTY" : "INFEASIBLE (FINAL)"; mip_letter = "n"; break;
        case HgModelStatus::kUnbounded: status_text = "UNBOUNDED"; mip_letter = "u"; break;
        default:
            // Statuses other than the three above, such as a stop at a limit, are judged by
            // whether a feasible point is at hand.
            if (info.primal_solution_status == 2) {
                status_text = is_mip ? "INTEGER NON-OPTIMAL" : "FEASIBLE";
                mip_letter = "f";
            } else {
                status_text = "UNDEFINED";
                mip_letter = "u";
            }
    }
    // The cost row counts as a row in the size lines, so a model with 3 rows reports 4 when the
    // row is shown.
    const int rows_shown = location > 0 ? m + 1 : m;
    out.put(formatString("%s%-12s%s\n", prefix.c_str(), "Problem:", lp.model_name_.c_str()));
    out.put(formatString("%s%-12s%d\n", prefix.c_str(), "Rows:", rows_shown));
    std::string columns_line = formatString("%s%-12s%d", prefix.c_str(), "Columns:", lp.num_col_);
    if (!raw && is_mip) columns_line += formatString(" (%d integer, %d binary)", num_integer, num_binary);
    out.put(columns_line + "\n");
    out.put(formatString("%s%-12s%d\n", prefix.c_str(), "Non-zeros:", num_nz));
    out.put(formatString("%s%-12s%s\n", prefix.c_str(), "Status:", status_text.c_str()));
    // Without valid info there is no objective value or solution status to print, so the output
    // ends after the size and status lines.
    if (!info.valid) return;
    const double objective = has_objective ? info.objective_function_value : 0.0;
    out.put(formatString("%s%-12s%s%.10g (%s)\n", prefix.c_str(), "Objective:",
                         lp.objective_name_.empty() ? "" : (objective_name + " = ").c_str(), objective,
                         lp.sense_ == ObjSense::kMinimize ? "MINimum" : "MAXimum"));
    out.put(raw ? "c\n" : "\n");
    auto solutionLetter = [](int s) { return s == 0 ? "u" : s == 1 ? "i" : s == 2 ? "f" : "?"; };
    if (raw) {
        // The solution line has one letter for a MIP and two, primal then dual, for an LP. An
        // optimal LP with 3 rows plus cost row and 2 columns starts "s bas 4 2 f f", followed by
        // the objective.
        std::string s = formatString("s %s %d %d ", is_mip ? "mip" : "bas", rows_shown, lp.num_col_);
        if (is_mip)
            s += mip_letter;
        else
            s += std::string(solutionLetter(info.primal_solution_status)) + " " + solutionLetter(info.dual_solution_status);
        out.put(s + " " + vt(objective) + "\n");
    }
    // The heading is already out at this point; the row and column lists need primal values.
    if (!solution.value_valid) return;

    // Gives the two-character text for the readable table and the single letter for the raw form.
    // Equal bounds turn a lower or upper status into fixed (NS, s).
    auto statusTexts = [&](HgBasisStatus st, double lower, double upper, bool integer_column, std::string& pretty,
                           std::string& letter) {
        // With no basis the status passed in is ignored, and the readable table uses the place to
        // mark the integer columns of a MIP with a star.
        if (!basis.valid) {
            pretty = (is_mip && integer_column) ? "* " : "  ";
            letter = "";
            return;
        }
        switch (st) {
            case HgBasisStatus::kLower:
                pretty = lower == upper ? "NS" : "NL";
                letter = lower == upper ? "s" : "l";
                break;
            case HgBasisStatus::kBasic: pretty = "B "; letter = "b"; break;
            case HgBasisStatus::kUpper:
                pretty = lower == upper ? "NS" : "NU";
                letter = lower == upper ? "s" : "u";
                break;
            case HgBasisStatus::kZero: pretty = "NF"; letter = "f"; break;
            default: pretty = "??"; letter = "?";
        }
    };
    auto prettyLine = [&](int number, const std::string& name, const std::string& st, double value, double lower,
                          double upper, double dual, bool show_dual) {
        std::string line = formatString("%6d ", number);
        // A name longer than its 12-character field goes on a line of its own. The next line is
        // indented by 20, which is 6 for the number, 12 for the name and a blank after each.
        if (name.size() > 12)
            line += name + "\n" + std::string(20, ' ');
        else
            line += formatString("%-12s ", name.c_str());
        line += st + " ";
        // Values of size up to 1e-9 print as 0, so rounding noise such as -3e-17 does not appear
        // in the table. The raw form prints the exact value.
        line += formatString("%13.6g ", std::fabs(value) <= 1e-9 ? 0.0 : value);
        line += lower > -kHgInf ? formatString("%13.6g ", lower) : formatString("%13s ", "");
        // Infinite bounds are left blank. Equal bounds show the value once and "=" in place of the
        // upper bound, so a row fixed at 4 reads "4 =".
        if (lower != upper)
            line += upper < kHgInf ? formatString("%13.6g ", upper) : formatString("%13s ", "");
        else
            line += formatString("%13s ", "=");
        // show_dual is false for basic variables, whose line then ends after the bounds. "< eps"
        // stands for a dual of size up to 1e-9.
        if (show_dual) line += std::fabs(dual) <= 1e-9 ? formatString("%13s", "< eps") : formatString("%13.6g ", dual);
        out.put(line + "\n");
    };
    // The cost row is free and follows from the columns, so outside a MIP it is listed as basic,
    // with a zero dual in the raw form and empty bounds in the table.
    auto costRow = [&](int number) {
        if (raw) {
            out.put(formatString("i %d %s%s%s\n", number, is_mip ? "" : "b ", vt(info.objective_function_value).c_str(),
                                 is_mip ? "" : " 0"));
        } else {
            std::string line = formatString("%6d ", number);
            line += objective_name.size() > 12 ? objective_name + "\n" + std::string(20, ' ')
                                               : formatString("%-12s ", objective_name.c_str());
            line += is_mip ? "   " : "B  ";
            line += formatString("%13.6g %13s %13s \n", info.objective_function_value, "", "");
            out.put(line);
        }
    };
    const bool show_dual_column = solution.dual_valid;
    if (!raw) {
        out.put(formatString("   No.   Row name   %s   Activity     Lower bound   Upper bound%s\n",
                             basis.valid ? "St" : "  ", show_dual_column ? "    Marginal" : ""));
        out.put(formatString("------ ------------ %s ------------- ------------- -------------%s\n",
                             basis.valid ? "--" : "  ", show_dual_column ? " -------------" : ""));
    }
    // number is the printed row number and runs ahead of r once the cost row is out. With m = 3
    // and location 2, row 0 prints as 1, the cost row as 2, and rows 1 and 2 as 3 and 4.
    int number = 1;
    for (int r = 0; r < m; ++r) {
        if (number == location) costRow(number++);
        std::string pretty, letter;
        statusTexts(basis.valid ? basis.row_status[r] : HgBasisStatus::kLower, lp.row_lower_[r], lp.row_upper_[r],
                    false, pretty, letter);
        double dual = solution.dual_valid ? solution.row_dual[r] : 0.0;
        if (raw) {
            std::string line = formatString("i %d ", number);
            if (is_mip) {
                line += vt(solution.row_value[r]);
            } else {
                line += letter + " " + vt(solution.row_value[r]) + " ";
                if (solution.dual_valid) line += vt(dual);
            }
            out.put(line + "\n");
        } else {
            // Duals are shown for nonbasic rows only, and it takes a valid basis to know which
            // rows those are.
            bool show = solution.dual_valid && basis.valid && basis.row_status[r] != HgBasisStatus::kBasic;
            prettyLine(number, lp.row_names_.empty() ? "" : lp.row_names_[r], pretty, solution.row_value[r],
                       lp.row_lower_[r], lp.row_upper_[r], dual, show);
        }
        ++number;
    }
    // Place m + 1 lies after the last row and is not reached inside the loop, where number goes up
    // to m while no cost row has been printed.
    if (location == m + 1) costRow(number);
    if (!raw) {
        out.put("\n");
        out.put(formatString("   No. Column name  %s   Activity     Lower bound   Upper bound%s\n",
                             basis.valid ? "St" : "  ", show_dual_column ? "    Marginal" : ""));
        out.put(formatString("------ ------------ %s ------------- ------------- -------------%s\n",
                             basis.valid ? "--" : "  ", show_dual_column ? " -------------" : ""));
    }
    for (int c = 0; c < lp.num_col_; ++c) {
        // Columns are numbered from 1 on their own, unaffected by the cost row.
        bool integer_column = !lp.integrality_.empty() && lp.integrality_[c] != HgVarType::kContinuous;
        std::string pretty, letter;
        statusTexts(basis.valid ? basis.col_status[c] : HgBasisStatus::kLower, lp.col_lower_[c], lp.col_upper_[c],
                    integer_column, pretty, letter);
        double dual = solution.dual_valid ? solution.col_dual[c] : 0.0;
        if (raw) {
            std::string line = formatString("j %d ", c + 1);
            if (is_mip) {
                line += vt(solution.col_value[c]);
            } else {
                line += letter + " " + vt(solution.col_value[c]) + " ";
                if (solution.dual_valid) line += vt(dual);
            }
            out.put(line + "\n");
        } else {
            bool show = solution.dual_valid && basis.valid && basis.col_status[c] != HgBasisStatus::kBasic;
            prettyLine(c + 1, lp.col_names_.empty() ? "" : lp.col_names_[c], pretty, solution.col_value[c],
                       lp.col_lower_[c], lp.col_upper_[c], dual, show);
        }
    }
    if (raw) {
        // The raw form ends with this marker and has no quality report.
        out.put("e o f\n");
        return;
    }
    HgInfo fresh;
    HgKktErrors errors;
    // Error measures are computed afresh from the solution and basis given. The info filled along
    // the way goes into a local object, so the caller's info stays as it was.
    getKktFailures(options, model, solution, basis, fresh, errors, true);
    out.put(std::string("\n") + (is_mip ? "Integer feasibility conditions:\n" : "Karush-Kuhn-Tucker optimality conditions:\n") +
            "\n");
    // Grades the relative error in steps: 5e-7 is above 1e-9 but not above 1e-6, so it is medium
    // quality. NaN fails the three comparisons and gets the bad text.
    auto quality = [](double rel, const char* bad) -> std::string {
        if (rel <= 1e-9) return "High quality";
        if (rel <= 1e-6) return "Medium quality";
        if (rel <= 0.001) return "Low quality";
        return bad;
    };
    // Bound violations are indexed over columns first and then rows. With 4 columns, index 1 is
    // "column 2" and index 5 is position 6, hence "row 2". With no error or no index the text is
    // "row 0".
    auto place = [&](double max, int at) {
        if (max == 0 || at < 0) return std::string("row 0");
        int position = at + 1;
        return position <= lp.num_col_ ? formatString("column %d", position)
                                       : formatString("row %d", position - lp.num_col_);
    };
    // Residual blocks have an index into one kind only, rows or columns, and name it by what;
    // bound blocks may point at either and go through place. Again 0 stands for no error.
    auto block = [&](const char* tag, double abs_max, int abs_at, double rel_max, int rel_at, const char* bad,
                     bool bound_block, const char* what) {
        std::string a = bound_block ? place(abs_max, abs_at) : formatString("%s %d", what, abs_max == 0 ? 0 : abs_at + 1);
        std::string r = bound_block ? place(rel_max, rel_at) : formatString("%s %d", what, rel_max == 0 ? 0 : rel_at + 1);
        out.put(formatString("%s: max.abs.err = %.2e on %s\n", tag, abs_max, a.c_str()));
        out.put(formatString("        max.rel.err = %.2e on %s\n", rel_max, r.c_str()));
        out.put(formatString("%8s%s\n\n", "", quality(rel_max, bad).c_str()));
    };
    block("KKT.PE", errors.primal_residual_max, errors.primal_residual_max_at, errors.primal_residual_rel_max,
          errors.primal_residual_rel_max_at, "PRIMAL SOLUTION IS WRONG", false, "row");
    block("KKT.PB", errors.primal_infeas_max, errors.primal_infeas_max_at, errors.primal_infeas_rel_max,
          errors.primal_infeas_rel_max_at, "PRIMAL SOLUTION IS INFEASIBLE", true, "");
    // Without dual values the two dual checks would have nothing to measure, so the report stops
    // after the primal ones.
    if (solution.dual_valid) {
        block("KKT.DE", errors.dual_residual_max, errors.dual_residual_max_at, errors.dual_residual_rel_max,
              errors.dual_residual_rel_max_at, "DUAL SOLUTION IS WRONG", false, "column");
        block("KKT.DB", errors.dual_infeas_max, errors.dual_infeas_max_at, errors.dual_infeas_rel_max,
              errors.dual_infeas_rel_max_at, "DUAL SOLUTION IS INFEASIBLE", true, "");
    }
    out.put("End of output\n");
}

// ----- readers -----

namespace {

// Whitespace tokens over a whole file, with line skipping.
class TokenStream {
public:
    // Takes the text over by value, so callers can move a large file in without a copy.
    explicit TokenStream(std::string text) : text_(std::move(text)) {}
    // True when only white space is left; the position does not move.
    bool ended() const {
        for (std::size_t p = pos_; p < text_.size(); ++p)
            if (!isWhite(text_[p])) return false;
        return true;
    }
    // Unlike ended(), this asks for the very end of the text: trailing blanks or a last line end
    // still count as input here.
    bool atEnd() const { return pos_ >= text_.size(); }
    // Line ends count as white space, so a word may come from a later line than the one before.
    // The position stops right behind the word, which leaves the rest of its line for skipLine.
    // out keeps its old content on false.
    bool token(std::string& out) {
        skipBlank();
        if (pos_ >= text_.size()) return false;
        std::size_t start = pos_;
        while (pos_ < text_.size() && !isWhite(text_[pos_])) ++pos_;
        out = text_.substr(start, pos_ - start);
        return true;
    }
    // Discards up to and including the next line end; false when the input had already ended.
    bool skipLine() {
        if (pos_ >= text_.size()) return false;
        while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
        if (pos_ < text_.size()) {
            // A carriage return with a line feed is one line end, and either alone is one too.
            // Counting the pair twice would put the line skips of the solution reader out of step.
            if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
            ++pos_;
        }
        return true;
    }
    std::size_t position() const { return pos_; }
    const std::string& text() const { return text_; }

private:
    static bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
    void skipBlank() {
        while (pos_ < text_.size() && isWhite(text_[pos_])) ++pos_;
    }
    std::string text_;
    std::size_t pos_ = 0;
};

// A whole token that reads as a number; "nan" does not (a NaN in a read
// solution would pass as a valid point). Infinities stay legal.
bool toDouble(const std::string& token, double& value) {
    char* end = nullptr;
    value = tarvo::text::toDouble(token.c_str(), &end);
    return !token.empty() && end == token.c_str() + token.size() && !std::isnan(value);
}

bool toInt(const std::string& token, int& value) {
    char* end = nullptr;
    long v = std::strtol(token.c_str(), &end, 10);
    // The whole word has to be a number in 32-bit range, so "12x", "1.5" and the empty word fail.
    // value is left unchanged then.
    if (token.empty() || end != token.c_str() + token.size() || v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

bool readFile(const std::string& filename, std::string& text) {
    // Binary mode keeps the bytes as they are; TokenStream deals with the different line ends
    // itself.
    std::ifstream in(filename, std::ios::binary);
    if (!in.is_open()) return false;
    std::stringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

// Reads "# Columns n" or "# Rows n": two tokens and an integer. kEnded when
// the input ends before any of the three; kBad when the third is no integer
// (the token is kept for the message).
enum class SectionCount { kRead, kEnded, kBad };
SectionCount readSectionCount(TokenStream& in, int& count, std::string& n) {
    std::string a, b;
    n.clear();
    if (!in.token(a) || !in.token(b) || !in.token(n)) return SectionCount::kEnded;
    return toInt(n, count) ? SectionCount::kRead : SectionCount::kBad;
}

// Reads version, keyword and the two status sections, and is used both for basis files and for a
// basis at the end of a solution file. The caller's status vectors must already have the model's
// sizes, because the counts in the file are checked against them.
HgStatus readBasisStream(const HgLogOptions& log_options, HgBasis& basis, TokenStream& in) {
    std::string version;
    if (!in.token(version)) {
        hgUserLog(log_options, HgLogType::kError, "readBasisFile: Basis file holds no version line\n");
        return HgStatus::kError;
    }
    // A version word starting with Tarvos_ is complete by itself. Any other first word is taken as
    // the older two-word heading, whose second word must be v1.
    if (version.rfind("Tarvos_", 0) != 0) {
        std::string second;
        if (!in.token(second) || second != "v1") {
            hgUserLog(log_options, HgLogType::kError, "readBasisFile: Cannot read basis file for Tarvos10 %s\n",
                      second.c_str());
            return HgStatus::kError;
        }
    }
    std::string keyword;
    if (!in.token(keyword)) {
        hgUserLog(log_options, HgLogType::kError, "readBasisFile: Basis file ends after its version line\n");
        return HgStatus::kError;
    }
    if (keyword == "None") {
        basis.valid = false;
        return HgStatus::kOk;
    }
    // Statuses go into a copy that replaces the basis after both sections were read, so an error
    // halfway through the rows does not leave new column statuses behind.
    HgBasis read = basis;
    auto statuses = [&](std::vector<HgBasisStatus>& list, const char* what) {
        int n;
        std::string n_text;
        if (readSectionCount(in, n, n_text) != SectionCount::kRead) {
            hgUserLog(log_options, HgLogType::kError, "readBasisFile: Cannot read the number of %s\n", what);
            return false;
        }
        // The length is checked before any element is written, so list[i] below stays inside the
        // vector.
        if (n != static_cast<int>(list.size())) {
            hgUserLog(log_options, HgLogType::kError, "readBasisFile: Basis file is for %d %s, not %d\n", n, what,
                      static_cast<int>(list.size()));
            return false;
        }
        for (int i = 0; i < n; ++i) {
            std::string t;
            int s;
            if (!in.token(t) || !toInt(t, s)) {
                hgUserLog(log_options, HgLogType::kError, "readBasisFile: Status \"%s\" of %s %d is not a number\n",
                          t.c_str(), what, i);
                return false;
            }
            // The number is checked before the cast, as a cast would accept any integer and yield
            // a status that no switch knows.
            if (s < 0 || s > 4) {
                hgUserLog(log_options, HgLogType::kError, "readBasisFile: Status %d of %s %d is not in 0..4\n", s,
                          what, i);
                return false;
            }
            list[i] = static_cast<HgBasisStatus>(s);
        }
        return true;
    };
    if (!statuses(read.col_status, "columns") || !statuses(read.row_status, "rows")) return HgStatus::kError;
    basis = std::move(read);
    return HgStatus::kOk;
}

}  // namespace

// Layout as readBasisStream expects it: version line, Valid or None, then for columns and rows a
// count line and one line of status numbers. Write errors are not reported here; the variant that
// takes a file name checks the stream afterwards.
void writeBasisFile(FILE* file, const HgBasis& basis) {
    tarvo::text::fprint(file, "Tarvos_%s\n", kHgVersionText);
    // The reader stops at None, so nothing follows it.
    if (!basis.valid) {
        tarvo::text::fprint(file, "None\n");
        return;
    }
    tarvo::text::fprint(file, "Valid\n# Columns %d\n", static_cast<int>(basis.col_status.size()));
    std::string line;
    for (HgBasisStatus s : basis.col_status) line += formatString("%d ", static_cast<int>(s));
    tarvo::text::fprint(file, "%s\n# Rows %d\n", line.c_str(), static_cast<int>(basis.row_status.size()));
    line.clear();
    for (HgBasisStatus s : basis.row_status) line += formatString("%d ", static_cast<int>(s));
    tarvo::text::fprint(file, "%s\n", line.c_str());
}

HgStatus writeBasisFile(const HgLogOptions& log_options, const HgBasis& basis, const std::string& filename) {
    FILE* file = std::fopen(filename.c_str(), "w");
    if (!file) {
        hgUserLog(log_options, HgLogType::kError, "writeBasisFile: Cannot open file \"%s\"\n", filename.c_str());
        return HgStatus::kError;
    }
    writeBasisFile(file, basis);
    bool ok = std::fflush(file) == 0 && !std::ferror(file);
    // fclose stands first in the condition so that the file is closed even if the flush has
    // already failed.
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        hgUserLog(log_options, HgLogType::kError, "writeBasisFile: Cannot write file \"%s\"\n", filename.c_str());
        return HgStatus::kError;
    }
    return HgStatus::kOk;
}

HgStatus readBasisFile(const HgLogOptions& log_options, HgBasis& basis, const std::string& filename) {
    std::string text;
    if (!readFile(filename, text)) {
        hgUserLog(log_options, HgLogType::kError, "readBasisFile: Cannot open readable file \"%s\"\n",
                  filename.c_str());
        return HgStatus::kError;
    }
    // An empty file opens without trouble and is reported in readBasisStream, where the version
    // word is absent.
    TokenStream in(std::move(text));
    return readBasisStream(log_options, basis, in);
}

HgStatus readBasisFile(const HgLogOptions& log_options, HgBasis& basis, std::istream& stream) {
    std::stringstream buffer;
    // Takes the rest of the stream, from its current position to the end, so nothing after the
    // basis is left for the caller to read.
    buffer << stream.rdbuf();
    TokenStream in(buffer.str());
    return readBasisStream(log_options, basis, in);
}

// Accepts a raw file, dense or sparse, or a name and value list that starts with =obj=. The layout
// is found from the content: style is only checked, and the sign of the column count decides
// between dense and sparse. A warning is returned, with nothing stored, if the file says that it
// has no primal solution.
HgStatus readSolutionFile(const std::string& filename, const HgOptions& options, HgLp& lp, HgBasis& basis,
                          HgSolution& solution, int style) {
    const HgLogOptions& log = options.log_options;
    if (style != 0 && style != 4) {
        hgUserLog(log, HgLogType::kError, "readSolutionFile: Cannot read file of style %d\n", style);
        return HgStatus::kError;
    }
    std::string text;
    if (!readFile(filename, text)) {
        hgUserLog(log, HgLogType::kError, "readSolutionFile: Cannot open readable file \"%s\"\n", filename.c_str());
        return HgStatus::kError;
    }
    TokenStream in(std::move(text));
    const int num_col = lp.num_col_, num_row = lp.num_row_;
    HgSolution read_solution;
    // Everything starts at zero at full model size, so columns that a sparse or name-based file
    // leaves out have the value 0.
    read_solution.col_value.assign(num_col, 0.0);
    read_solution.col_dual.assign(num_col, 0.0);
    read_solution.row_value.assign(num_row, 0.0);
    read_solution.row_dual.assign(num_row, 0.0);
    HgBasis read_basis = basis;
    read_basis.clear();
    // The status vectors are sized here because readBasisStream compares its counts with their
    // lengths.
    read_basis.col_status.assign(num_col, HgBasisStatus::kLower);
    read_basis.row_status.assign(num_row, HgBasisStatus::kLower);

    auto truncated = [&]() {
        hgUserLog(log, HgLogType::kError, "readSolutionFile: File \"%s\" ends early\n", filename.c_str());
        return HgStatus::kError;
    };
    auto badNumber = [&](const std::string& token) {
        hgUserLog(log, HgLogType::kError, "readSolutionFile: Value \"%s\" is not a number\n", token.c_str());
        return HgStatus::kError;
    };
    // Reads count name-value pairs; values stored when target is given. The
    // values are taken by position: when `names` is given, names in the file
    // that are not the model's at that position (a reordered file, or one of
    // another model) are said once per section.
    using NameOf = std::string (*)(const HgLp&, int);
    // Both words are taken even without a target, which is how a section of no use is stepped
    // over.
    auto readPairs = [&](int count, std::vector<double>* target, NameOf names, const char* what) -> HgStatus {
        int differ = 0;
        std::string first;
        for (int i = 0; i < count; ++i) {
            std::string name, value;
            if (!in.token(name) || !in.token(value)) return truncated();
            double v;
            if (!toDouble(value, v)) return badNumber(value);
            if (target) (*target)[i] = v;
            // differ++ is evaluated for differing names only, and the text for the message is
            // built at the first of them. So a file with a thousand differing names gives one
            // warning with one example.
            if (names && name != names(lp, i) && differ++ == 0)
                first = formatString("%s %d is %s in the file and %s in the model", what, i, name.c_str(),
                                     names(lp, i).c_str());
        }
        if (differ)
            hgUserLog(log, HgLogType::kWarning,
                      "readSolutionFile: %d %s names differ from the model's (%s): values are taken by position\n",
                      differ, what, first.c_str());
        return HgStatus::kOk;
    };
    // The caller's solution and basis are assigned here and nowhere else in this function, so the
    // error returns before it change neither.
    auto finish = [&](HgStatus status) {
        if (status == HgStatus::kOk) {
            solution = read_solution;
            basis = read_basis;
        }
        return status;
    };
    // A column given a value twice keeps the later one; the file may have meant the other, so it is named.
    std::vector<char> given(num_col, 0);
    auto setColumnValue = [&](int c, double v) {
        if (given[c] && !(read_solution.col_value[c] == v))
            hgUserLog(log, HgLogType::kWarning,
                      "readSolutionFile: Column %s is given two values: %s replaces %s\n", colName(lp, c).c_str(),
                      vt(v).c_str(), vt(read_solution.col_value[c]).c_str());
        given[c] = 1;
        read_solution.col_value[c] = v;
    };
    // A section head whose count is no integer: the lines after it would be read as something else.
    auto badCount = [&](const char* what, const std::string& token) {
        hgUserLog(log, HgLogType::kError, "readSolutionFile: Number of %s \"%s\" is not an integer\n", what,
                  token.c_str());
        return HgStatus::kError;
    };
    // Used when the file gives no row values: they are computed from the columns, and a failure
    // there makes the whole read fail.
    auto rowsFromColumns = [&]() {
        if (calculateRowValuesQuad(lp, read_solution.col_value, read_solution.row_value) != HgStatus::kOk) return HgStatus::kError;
        return finish(HgStatus::kOk);
    };

    std::string first;
    if (!in.token(first)) return truncated();
    // Drops the rest of the first line. For a name-based list that is the objective value, for a
    // raw file the model name.
    in.skipLine();
    if (first == "=obj=") {
        if (lp.col_names_.empty()) {
            hgUserLog(log, HgLogType::kError,
                      "readSolutionFile: Cannot read a MIPLIB solution file without column names in the model\n");
            return HgStatus::kError;
        }
        // The map is built once and stays in the LP, so later look-ups by name find it ready.
        if (lp.col_name_map_.empty()) hgFormNameMap(lp.col_names_, lp.col_name_map_);
        std::string name, value;
        while (in.token(name)) {
            if (!in.token(value)) return truncated();
            double v;
            if (!toDouble(value, v)) return badNumber(value);
            auto it = lp.col_name_map_.find(name);
            if (it == lp.col_name_map_.end()) {
                hgUserLog(log, HgLogType::kError, "readSolutionFile: name %s is not found\n", name.c_str());
                return HgStatus::kError;
            }
            // A negative entry marks a name that several columns share, so it cannot be told which
            // of them is meant.
            if (it->second < 0) {
                hgUserLog(log, HgLogType::kError, "readSolutionFile: name %s is duplicated\n", name.c_str());
                return HgStatus::kError;
            }
            setColumnValue(it->second, v);
        }
        read_solution.value_valid = true;
        return rowsFromColumns();
    }
    // Steps over the model status, the empty line and the heading of the primal section; the next
    // word is then Feasible, Infeasible or None.
    for (int i = 0; i < 3; ++i)
        if (!in.skipLine()) return truncated();
    std::string keyword;
    if (!in.token(keyword)) return truncated();
    if (keyword == "None") return HgStatus::kWarning;
    // The first skip ends the line of the keyword, the second drops the objective line. The
    // objective in the file is therefore not used.
    if (!in.skipLine() || !in.skipLine()) return truncated();
    int count;
    std::string count_text;
    switch (readSectionCount(in, count, count_text)) {
        case SectionCount::kEnded: return truncated();
        case SectionCount::kBad: return badCount("columns", count_text);
        case SectionCount::kRead: break;
    }
    // Zero or less means the sparse form: "# Columns -3" is followed by three lines of name, value
    // and index. A count of 0 has no lines and gives a point with all columns at 0.
    if (count <= 0) {
        int differ = 0;
        std::string first;
        for (int k = 0; k < -count; ++k) {
            std::string name, value, index;
            if (!in.token(name) || !in.token(value) || !in.token(index)) return truncated();
            double v;
            int c;
            if (!toDouble(value, v)) return badNumber(value);
            // The index comes from the file and is used to address the value vector, so it has to
            // lie in 0..num_col - 1.
            if (!toInt(index, c) || c < 0 || c >= num_col) {
                hgUserLog(log, HgLogType::kError, "readSolutionFile: Column index \"%s\" is out of range\n",
                          index.c_str());
                return HgStatus::kError;
            }
            // The index decides and the name is only compared, so a different name leads to a
            // warning and not to an error.
            if (name != colName(lp, c) && differ++ == 0)
                first = formatString("column %d is %s in the file and %s in the model", c, name.c_str(),
                                     colName(lp, c).c_str());
            setColumnValue(c, v);
        }
        if (differ)
            hgUserLog(log, HgLogType::kWarning,
                      "readSolutionFile: %d column names differ from the model's (%s): values are taken by index\n",
                      differ, first.c_str());
        read_solution.value_valid = true;
        return rowsFromColumns();
    }
    if (count != num_col) {
        hgUserLog(log, HgLogType::kError, "readSolutionFile: Solution file is for %d columns, not %d\n", count, num_col);
        return HgStatus::kError;
    }
    if (HgStatus s = readPairs(count, &read_solution.col_value, colName, "column"); s != HgStatus::kOk) return s;
    read_solution.value_valid = true;
    // A file may stop after the columns; the row values then follow from them.
    if (in.ended()) return rowsFromColumns();
    int row_count;
    switch (readSectionCount(in, row_count, count_text)) {
        case SectionCount::kEnded: return rowsFromColumns();
        case SectionCount::kBad: return badCount("rows", count_text);
        case SectionCount::kRead: break;
    }
    // The negative form exists for columns only. As a loop limit, a negative row count would read
    // no pairs and leave the lines after it to be misread.
    if (row_count < 0) return badCount("rows", count_text);
    if (row_count == num_row) {
        if (HgStatus s = readPairs(row_count, &read_solution.row_value, rowName, "row"); s != HgStatus::kOk) return s;
    } else {
        hgUserLog(log, HgLogType::kWarning, "readSolutionFile: Solution file is for %d rows, not %d: row values ignored\n",
                  row_count, num_row);
        // Rows of another number cannot be matched by position. Their pairs are still read, to get
        // past them to the dual section, and the row values are computed from the columns instead.
        if (HgStatus s = readPairs(row_count, nullptr, nullptr, "row"); s != HgStatus::kOk) return s;
        if (calculateRowValuesQuad(lp, read_solution.col_value, read_solution.row_value) != HgStatus::kOk) return HgStatus::kError;
    }
    // The rest of the last row line, the empty line and the dual heading.
    if (!in.skipLine() || in.ended()) return finish(HgStatus::kOk);
    // These two skips pass the empty line and the heading, which puts the dual keyword next. They
    // rely on the skip in the condition above having finished the last row line.
    if (!in.skipLine()) return finish(HgStatus::kOk);
    if (!in.skipLine()) return finish(HgStatus::kOk);
    if (!in.token(keyword)) return truncated();
    if (keyword != "None") {
        in.skipLine();
        int dual_cols;
        switch (readSectionCount(in, dual_cols, count_text)) {
            case SectionCount::kEnded: return finish(HgStatus::kOk);
            case SectionCount::kBad: return badCount("dual column values", count_text);
            case SectionCount::kRead: break;
        }
        // Fewer values than columns are accepted, and the rest keep their zero. More would write
        // past the end of the vector, so they are refused before reading.
        if (dual_cols < 0 || dual_cols > num_col) {
            hgUserLog(log, HgLogType::kError, "readSolutionFile: Dual section holds %d column values, not at most %d\n",
                      dual_cols, num_col);
            return HgStatus::kError;
        }
        if (HgStatus s = readPairs(dual_cols, &read_solution.col_dual, colName, "column"); s != HgStatus::kOk) return s;
        int dual_rows;
        switch (readSectionCount(in, dual_rows, count_text)) {
            case SectionCount::kEnded: return finish(HgStatus::kOk);
            case SectionCount::kBad: return badCount("dual row values", count_text);
            case SectionCount::kRead: break;
        }
        if (dual_rows < 0 || dual_rows > num_row) {
            hgUserLog(log, HgLogType::kError, "readSolutionFile: Dual section holds %d row values, not at most %d\n",
                      dual_rows, num_row);
            return HgStatus::kError;
        }
        if (HgStatus s = readPairs(dual_rows, &read_solution.row_dual, rowName, "row"); s != HgStatus::kOk) return s;
    }
    // After the dual part there may be a basis in the format of a basis file. Without one, what
    // has been read so far is the result.
    if (in.ended()) return finish(HgStatus::kOk);
    HgStatus basis_status = readBasisStream(log, read_basis, in);
    // An error in the basis part discards the solution values too, since finish stores nothing
    // unless the status is kOk.
    return finish(basis_status);
}
