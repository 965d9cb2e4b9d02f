// The LP handler: the reader's records turned into an HgModel, and an HgModel
// written as LP text that the reader reads back to the same model.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "tarvos/io/hg_filereader.h"
#include "tarvos/io/hg_lp_reader.h"
#include "tarvos/io/hg_number_text.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const char kRowNamePrefix[] = "Tarvos_R";

HgVarType toVarType(LpVarType type) {
    switch (type) {
        case LpVarType::kLpBinary:
        case LpVarType::kLpGeneral: return HgVarType::kInteger;
        case LpVarType::kLpSemiContinuous: return HgVarType::kSemiContinuous;
        case LpVarType::kLpSemiInteger: return HgVarType::kSemiInteger;
        default: return HgVarType::kContinuous;
    }
}

// Per variable, a list of (partner or row index, coefficient).
using TermLists = std::unordered_map<const LpVariable*, std::vector<std::pair<int, double>>>;

// Column-wise storage of the lists, in the reader's variable order; zero coefficients dropped.
void fillColumnwise(const std::vector<std::shared_ptr<LpVariable>>& variables, const TermLists& lists,
                    std::vector<int>& start, std::vector<int>& index, std::vector<double>& value) {
    start.clear();
    index.clear();
    value.clear();
    for (const auto& var : variables) {
        start.push_back(static_cast<int>(index.size()));
        auto it = lists.find(var.get());
        if (it == lists.end()) continue;
        for (const auto& [k, c] : it->second)
            if (c != 0) {
                index.push_back(k);
                value.push_back(c);
            }
    }
    start.push_back(static_cast<int>(index.size()));
}

}  // namespace

FilereaderRetcode FilereaderLp::readModelFromFile(const HgOptions& options, const std::string& filename,
                                                  HgModel& model) {
    const HgLogOptions& log_options = options.log_options;
    LpFileModel m;
    try {
        m = readLpModel(filename);
    } catch (const std::invalid_argument&) {
        FILE* file = std::fopen(filename.c_str(), "r");
        if (!file) return FilereaderRetcode::kFileNotFound;
        std::fclose(file);
        return FilereaderRetcode::kParserError;
    }
    if (!m.sos.empty()) {
        hgUserLog(log_options, HgLogType::kError, "SOS not supported by Tarvos\n");
        return FilereaderRetcode::kParserError;
    }
    for (const std::string& warning : m.warnings) hgUserLog(log_options, HgLogType::kWarning, "%s", warning.c_str());
    HgLp& lp = model.lp_;
    const int num_col = static_cast<int>(m.variables.size());
    const int num_row = static_cast<int>(m.constraints.size());
    lp.num_col_ = num_col;
    lp.num_row_ = num_row;
    lp.row_names_.assign(num_row, std::string());
    lp.integrality_.assign(num_col, HgVarType::kContinuous);
    std::unordered_map<const LpVariable*, int> col_of;
    bool any_integer = false;
    for (int j = 0; j < num_col; ++j) {
        const LpVariable& v = *m.variables[j];
        col_of[&v] = j;
        lp.col_lower_.push_back(v.lower);
        lp.col_upper_.push_back(v.upper);
        lp.col_names_.push_back(v.name);
        lp.integrality_[j] = toVarType(v.type);
        any_integer = any_integer || lp.integrality_[j] != HgVarType::kContinuous;
    }
    if (!any_integer) lp.integrality_.clear();
    lp.objective_name_ = m.objective->name;
    lp.offset_ = m.objective->offset;
    // A column named in several terms keeps the last coefficient, with a warning.
    lp.col_cost_.assign(num_col, 0.0);
    {
        std::vector<char> named(num_col, 0);
        for (const auto& term : m.objective->lin_terms) {
            const int j = col_of[term->var.get()];
            if (named[j] && !(lp.col_cost_[j] == term->coef))
                hgUserLog(log_options, HgLogType::kWarning,
                          "LP file: the objective names variable %s more than once: its cost is the last coefficient, %s\n",
                          term->var->name.c_str(), hgDoubleText(term->coef).c_str());
            named[j] = 1;
            lp.col_cost_[j] = term->coef;
        }
    }

    TermLists quad;
    for (const auto& term : m.objective->quad_terms) {
        if (term->var1 == term->var2) {
            quad[term->var1.get()].emplace_back(col_of[term->var2.get()], term->coef);
        } else {
            quad[term->var1.get()].emplace_back(col_of[term->var2.get()], term->coef * 0.5);
            quad[term->var2.get()].emplace_back(col_of[term->var1.get()], term->coef * 0.5);
        }
    }
    {
        // Every nonzero term is an entry of its own: a product named twice (x * y
        // and y * x alike) gives two entries, which the model's Hessian check
        // refuses; name each such product once (as its first term writes it),
        // in the order the repeats are met.
        std::map<std::pair<int, int>, std::pair<int, const LpQuadTerm*>> seen;
        std::vector<const LpQuadTerm*> repeated_terms;
        for (const auto& term : m.objective->quad_terms) {
            if (term->coef == 0) continue;
            const int a = col_of[term->var1.get()];
            const int b = col_of[term->var2.get()];
            auto& [times, first] = seen[std::make_pair(std::min(a, b), std::max(a, b))];
            if (times++ == 0) first = term.get();
            else if (times == 2) repeated_terms.push_back(first);
        }
        for (const LpQuadTerm* term : repeated_terms) {
            const std::string text = term->var1 == term->var2 ? term->var1->name + "^2"
                                                              : term->var1->name + " * " + term->var2->name;
            hgUserLog(log_options, HgLogType::kWarning,
                      "LP file: the quadratic objective names the term %s more than once\n", text.c_str());
        }
    }
    int quad_count = 0;
    for (const auto& [var, list] : quad)
        for (const auto& entry : list) quad_count += entry.second != 0;
    if (quad_count > 0) {
        HgHessian& hessian = model.hessian_;
        hessian.dim_ = num_col;
        fillColumnwise(m.variables, quad, hessian.start_, hessian.index_, hessian.value_);
        hessian.format_ = HessianFormat::kSquare;
    }

    TermLists rows;
    // (row, variable) of the terms that name a variable already named in their row.
    std::vector<std::pair<int, const LpVariable*>> repeated;
    for (int i = 0; i < num_row; ++i) {
        const LpConstraint& con = *m.constraints[i];
        lp.row_names_[i] = con.expr->name;
        const auto row_first_repeat = static_cast<std::ptrdiff_t>(repeated.size());
        for (const auto& term : con.expr->lin_terms) {
            // Every term is an entry of its own: a variable named twice in a row gives
            // two entries, which the model's matrix check refuses.
            const LpVariable* var = term->var.get();
            auto& list = rows[var];
            const bool again = !list.empty() && list.back().first == i;
            if (again && std::find(repeated.begin() + row_first_repeat, repeated.end(), std::make_pair(i, var)) ==
                             repeated.end())
                repeated.emplace_back(i, var);
            list.emplace_back(i, term->coef);
        }
        // A constant on the left moves to the right-hand side.
        lp.row_lower_.push_back(con.lower - con.expr->offset);
        lp.row_upper_.push_back(con.upper - con.expr->offset);
        if (!con.expr->quad_terms.empty()) {
            hgUserLog(log_options, HgLogType::kError, "Quadratic constraints not supported by Tarvos\n");
            return FilereaderRetcode::kParserError;
        }
    }
    bool clash = false, generated = false;
    for (int i = 0; i < num_row; ++i) {
        std::string& name = lp.row_names_[i];
        if (name.compare(0, sizeof(kRowNamePrefix) - 1, kRowNamePrefix) == 0) {
            hgUserLog(log_options, HgLogType::kInfo, "Name %s begins with \"Tarvos_R\"\n", name.c_str());
            clash = true;
        } else if (name.empty()) {
            name = kRowNamePrefix + std::to_string(i);
            generated = true;
        }
    }
    if (generated && clash) {
        lp.row_names_.clear();
        hgUserLog(log_options, HgLogType::kWarning,
                  "Cannot create row name beginning \"Tarvos_R\" due to others with same prefix: row names cleared\n");
    }
    if (!lp.row_names_.empty()) {
        // Rows are told apart by name (by getRowByName, and in every file written): the first
        // name given twice is reported; both rows are kept.
        std::unordered_map<std::string, int> first_row;
        for (int i = 0; i < num_row; ++i) {
            auto [it, fresh] = first_row.emplace(lp.row_names_[i], i);
            if (!fresh) {
                hgUserLog(log_options, HgLogType::kWarning, "LP file: rows %d and %d have the same name %s\n",
                          it->second, i, lp.row_names_[i].c_str());
                break;
            }
        }
    }
    for (const auto& [i, var] : repeated) {
        const std::string row = lp.row_names_.empty() ? std::to_string(i) : lp.row_names_[i];
        hgUserLog(log_options, HgLogType::kWarning, "LP file: row %s names variable %s more than once\n", row.c_str(),
                  var->name.c_str());
    }
    hgUserLog(log_options, HgLogType::kInfo, "LP reader: rows processing completed.\n");

    HgSparseMatrix& a = lp.a_matrix_;
    fillColumnwise(m.variables, rows, a.start_, a.index_, a.value_);
    a.format_ = MatrixFormat::kColwise;
    a.num_col_ = num_col;
    a.num_row_ = num_row;
    lp.sense_ = m.sense == LpSense::kMaximize ? ObjSense::kMaximize : ObjSense::kMinimize;
    return FilereaderRetcode::kOk;
}

void FilereaderLp::writeWrapped(FILE* file, const char* format, ...) {
    char buffer[561];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (lineLength + n < 560) {
        std::fputs(buffer, file);
        lineLength += n;
    } else {
        std::fputs("\n", file);
        std::fputs(buffer, file);
        lineLength = n;
    }
}

namespace {

// The names to write: the model's when all are usable and distinct, else
// constructed ones (prefix and 1-based index) for every entry.
std::vector<std::string> lpNames(const std::vector<std::string>& names, int count, const char* prefix,
                                 bool& replaced) {
    replaced = false;
    bool usable = static_cast<int>(names.size()) == count;
    if (usable) {
        std::unordered_set<std::string> seen;
        for (const std::string& name : names)
            if (!lpNameIsUsable(name) || !seen.insert(name).second) {
                usable = false;
                replaced = true;
                break;
            }
    }
    if (usable) return names;
    std::vector<std::string> out(count);
    for (int k = 0; k < count; ++k) out[k] = prefix + std::to_string(k + 1);
    return out;
}

// True when two rows written would carry the same label: a ranged row is
// written as two rows whose labels are its name with "lo" and "up" appended,
// which may be the name of another row (rows c, ranged, and clo).
bool rowLabelsRepeat(const HgLp& lp, const std::vector<std::string>& row_names) {
    std::unordered_set<std::string> seen;
    for (int i = 0; i < lp.num_row_; ++i) {
        const double lo = lp.row_lower_[i];
        const double up = lp.row_upper_[i];
        const bool ranged = lo != up && lo > -kInf && up < kInf;
        if (ranged) {
            if (!seen.insert(row_names[i] + "lo").second || !seen.insert(row_names[i] + "up").second) return true;
        } else if (lo == up || lo > -kInf || up < kInf) {
            if (!seen.insert(row_names[i]).second) return true;
        }
    }
    return false;
}

}  // namespace

HgStatus FilereaderLp::writeModelToFile(const HgOptions& options, const std::string& filename, const HgModel& model) {
    const HgLogOptions& log_options = options.log_options;
    const HgLp& lp = model.lp_;
    const HgHessian& hessian = model.hessian_;
    bool cols_replaced, rows_replaced;
    const std::vector<std::string> col_names = lpNames(lp.col_names_, lp.num_col_, "x", cols_replaced);
    std::vector<std::string> row_names = lpNames(lp.row_names_, lp.num_row_, "con", rows_replaced);
    // Constructed names (con1, con1lo, con1up, con2, ...) never repeat.
    const bool labels_repeat = !rows_replaced && rowLabelsRepeat(lp, row_names);
    if (labels_repeat) {
        hgUserLog(log_options, HgLogType::kWarning,
                  "Row names repeat once the ranged rows carry their suffixes lo and up: using constructed names "
                  "with prefix \"con\"\n");
        bool unused;
        row_names = lpNames({}, lp.num_row_, "con", unused);
    }
    if (cols_replaced)
        hgUserLog(log_options, HgLogType::kWarning,
                  "There are column names that LP files cannot hold: using constructed names with prefix \"x\"\n");
    if (rows_replaced)
        hgUserLog(log_options, HgLogType::kWarning,
                  "There are row names that LP files cannot hold: using constructed names with prefix \"con\"\n");
    const bool free_rows = warnFreeRowsNotKept(log_options, lp, "LP files have no form for them");
    FILE* file = std::fopen(filename.c_str(), "w");
    if (!file) {
        hgUserLog(log_options, HgLogType::kError, "Cannot open file %s\n", filename.c_str());
        return HgStatus::kError;
    }
    HgSparseMatrix ar = lp.a_matrix_;
    ar.num_col_ = lp.num_col_;
    ar.num_row_ = lp.num_row_;
    ar.ensureRowwise();
    lineLength = 0;
    auto endLine = [&]() {
        std::fputs("\n", file);
        lineLength = 0;
    };
    auto number = [](double v) { return hgSignedDoubleText(v); };
    auto rowTerms = [&](int row) {
        // A row without entries gets a zero term, as LP readers want a term before the comparison.
        if (ar.start_[row] == ar.start_[row + 1] && lp.num_col_ > 0) {
            writeWrapped(file, " +0");
            writeWrapped(file, " %s", col_names[0].c_str());
        }
        for (int el = ar.start_[row]; el < ar.start_[row + 1]; ++el) {
            writeWrapped(file, " %s", number(ar.value_[el]).c_str());
            writeWrapped(file, " %s", col_names[ar.index_[el]].c_str());
        }
    };
    writeWrapped(file, "\\ %s", "File written by Tarvos10 .lp file handler");
    endLine();
    writeWrapped(file, "%s", lp.sense_ == ObjSense::kMinimize ? "min" : "max");
    endLine();
    writeWrapped(file, " obj:");
    bool objective_terms = false;
    for (int j = 0; j < lp.num_col_; ++j) {
        if (lp.col_cost_[j] == 0) continue;
        writeWrapped(file, " %s", number(lp.col_cost_[j]).c_str());
        writeWrapped(file, " %s", col_names[j].c_str());
        objective_terms = true;
    }
    // An objective without a linear term gets a zero one, as LP readers want a
    // term before a constant or the end of the objective.
    if (!objective_terms && hessian.dim_ == 0 && lp.num_col_ > 0) {
        writeWrapped(file, " +0");
        writeWrapped(file, " %s", col_names[0].c_str());
    }
    writeWrapped(file, " ");
    if (hessian.dim_ != 0) {
        writeWrapped(file, "+ [");
        for (int i = 0; i < hessian.dim_ && i < lp.num_col_; ++i)
            for (int el = hessian.start_[i]; el < hessian.start_[i + 1]; ++el) {
                const int r = hessian.index_[el];
                if (r < i || r >= lp.num_col_) continue;
                const double value = r == i ? hessian.value_[el] : 2 * hessian.value_[el];
                if (value == 0) continue;
                writeWrapped(file, " %s", number(value).c_str());
                writeWrapped(file, " %s", col_names[i].c_str());
                writeWrapped(file, " *");
                writeWrapped(file, " %s", col_names[r].c_str());
            }
        writeWrapped(file, "  ]/2 ");
    }
    if (lp.offset_ != 0) writeWrapped(file, " %s", number(lp.offset_).c_str());
    endLine();
    writeWrapped(file, "st");
    endLine();
    for (int i = 0; i < lp.num_row_; ++i) {
        const double lo = lp.row_lower_[i];
        const double up = lp.row_upper_[i];
        const char* name = row_names[i].c_str();
        if (lo != up) {
            const bool ranged = lo > -kInf && up < kInf;
            if (lo > -kInf) {
                writeWrapped(file, " %s%s", name, ranged ? "lo:" : ":");
                rowTerms(i);
                writeWrapped(file, " >=");
                writeWrapped(file, " %s", number(lo).c_str());
                endLine();
            }
            if (up < kInf) {
                writeWrapped(file, " %s%s", name, ranged ? "up:" : ":");
                rowTerms(i);
                writeWrapped(file, " <=");
                writeWrapped(file, " %s", number(up).c_str());
                endLine();
            }
        } else {
            writeWrapped(file, " %s:", name);
            rowTerms(i);
            writeWrapped(file, " =");
            writeWrapped(file, " %s", number(lo).c_str());
            endLine();
        }
    }
    // A column named nowhere else gets the bound line "name >= 0", so that it is not lost.
    std::vector<bool> named(lp.num_col_, false);
    for (int j = 0; j < lp.num_col_; ++j) named[j] = lp.col_cost_[j] != 0;
    for (int i = 0; i < lp.num_row_; ++i)
        if (lp.row_lower_[i] > -kInf || lp.row_upper_[i] < kInf)
            for (int el = ar.start_[i]; el < ar.start_[i + 1]; ++el) named[ar.index_[el]] = true;
    writeWrapped(file, "bounds");
    endLine();
    for (int j = 0; j < lp.num_col_; ++j) {
        const double lower = lp.col_lower_[j];
        const double upper = lp.col_upper_[j];
        const char* name = col_names[j].c_str();
        if (lower == 0 && !(upper < kInf)) {
            if (named[j]) continue;
            writeWrapped(file, " %s", name);
            writeWrapped(file, " >= 0");
        } else if (lower <= -kInf && upper >= kInf) {
            writeWrapped(file, " %s", name);
            writeWrapped(file, " free");
        } else if (lower != upper) {
            if (lower != 0) {
                writeWrapped(file, " %s", hgDoubleText(lower).c_str());
                writeWrapped(file, " <=");
            }
            writeWrapped(file, " %s", name);
            if (upper < kInf) {
                writeWrapped(file, " <=");
                writeWrapped(file, " %s", hgDoubleText(upper).c_str());
            }
        } else {
            writeWrapped(file, " %s", name);
            writeWrapped(file, " =");
            writeWrapped(file, " %s", hgDoubleText(upper).c_str());
        }
        endLine();
    }
    if (!lp.integrality_.empty()) {
        // An implicit-integer column is solved as an integer one and has no section of its own.
        auto typeOf = [&](int j) {
            return lp.integrality_[j] == HgVarType::kImplicitInteger ? HgVarType::kInteger : lp.integrality_[j];
        };
        auto isBinary = [&](int j) {
            return typeOf(j) == HgVarType::kInteger && lp.col_lower_[j] == 0 && lp.col_upper_[j] == 1;
        };
        // Each section is written only when it lists a column: a reader that
        // does not know a heading reads it as a column name. The headings are
        // the long forms, which every reader of the format knows.
        auto writeSection = [&](const char* heading, auto listed) {
            bool any = false;
            for (int j = 0; j < lp.num_col_ && !any; ++j) any = listed(j);
            if (!any) return;
            writeWrapped(file, "%s", heading);
            endLine();
            for (int j = 0; j < lp.num_col_; ++j)
                if (listed(j)) {
                    writeWrapped(file, " %s", col_names[j].c_str());
                    endLine();
                }
        };
        writeSection("binary", isBinary);
        // Semi-integer columns are listed here and under "semi", so that they read back semi-integer.
        writeSection("general", [&](int j) {
            return (typeOf(j) == HgVarType::kInteger && !isBinary(j)) || typeOf(j) == HgVarType::kSemiInteger;
        });
        writeSection("semi", [&](int j) {
            return typeOf(j) == HgVarType::kSemiContinuous || typeOf(j) == HgVarType::kSemiInteger;
        });
    }
    writeWrapped(file, "end");
    endLine();
    const bool write_failed = std::ferror(file) != 0 || std::fflush(file) != 0;
    const bool close_failed = std::fclose(file) != 0;
    if (write_failed || close_failed) {
        hgUserLog(log_options, HgLogType::kError, "Cannot write file %s\n", filename.c_str());
        return HgStatus::kError;
    }
    return cols_replaced || rows_replaced || labels_repeat || free_rows ? HgStatus::kWarning : HgStatus::kOk;
}
