#include "tarvos/io/hg_mps_writer.h"

#include <cmath>
#include <cstdio>

#include "tarvos/io/hg_number_text.h"
#include "tarvos/model/hg_model_texts.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

bool isWhole(double v) { return std::isfinite(v) && v == std::trunc(v); }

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

int writeMPS(const HgLogOptions& log_options, const std::string& filename, const HgModel& model,
             const std::string& objective_name, const std::vector<std::string>& col_names,
             const std::vector<std::string>& row_names, bool free_format, int max_name_length) {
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
            if (lo > -kInf) {
                // Readers take L-row bounds as [rhs - range, rhs]; when that does not give the lower
                // bound back exactly, a G row [rhs, rhs + range] may.
                range[r] = up - lo;
                if (up - range[r] != lo && lo + range[r] == up) {
                    kind[r] = 'G';
                    rhs[r] = lo;
                }
            }
        }
        have_rhs = have_rhs || rhs[r] != 0;
        have_ranges = have_ranges || range[r] != 0;
    }
    auto typeOf = [&](int c) { return lp.integrality_.empty() ? HgVarType::kContinuous : lp.integrality_[c]; };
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
    auto num = [](double v) { return hgCompactDoubleText(v); };
    const char* obj = objective_name.c_str();
    // Objective terms are written times sign: a maximisation as the minimisation of its negation.
    const bool maximise = lp.sense_ == ObjSense::kMaximize;
    const double sign = maximise ? -1.0 : 1.0;
    std::fprintf(file, "NAME        %s\n", lp.model_name_.c_str());
    if (maximise) std::fprintf(file, "%s\n", kMpsNegatedMaximisationComment);
    std::fprintf(file, "ROWS\n N  %-8s\n", obj);
    for (int r = 0; r < num_row; ++r) std::fprintf(file, " %c  %-8s\n", kind[r], row_names[r].c_str());
    std::fprintf(file, "COLUMNS\n");
    int marker = 0;
    bool in_block = false;
    std::vector<bool> zero_column(num_col, false);
    int num_zero = 0;
    for (int c = 0; c < num_col; ++c) {
        const char* name = col_names[c].c_str();
        if (have_integer) {
            const bool is_int = typeOf(c) == HgVarType::kInteger;
            if (is_int && !in_block) {
                std::fprintf(file, "    MARK%04d  'MARKER'                 'INTORG'\n", marker++);
                in_block = true;
            } else if (!is_int && in_block) {
                std::fprintf(file, "    MARK%04d  'MARKER'                 'INTEND'\n", marker++);
                in_block = false;
            }
        }
        const double cost = lp.col_cost_[c];
        if (cost == 0 && a.start_[c] == a.start_[c + 1]) {
            std::fprintf(file, "    %-8s  %-8s  %s\n", name, obj, "0");
            zero_column[c] = true;
            ++num_zero;
            continue;
        }
        if (cost != 0) std::fprintf(file, "    %-8s  %-8s  %s\n", name, obj, num(sign * cost).c_str());
        for (int el = a.start_[c]; el < a.start_[c + 1]; ++el)
            std::fprintf(file, "    %-8s  %-8s  %s\n", name, row_names[a.index_[el]].c_str(), num(a.value_[el]).c_str());
    }
    if (in_block) std::fprintf(file, "    MARK%04d  'MARKER'                 'INTEND'\n", marker++);
    std::fprintf(file, "RHS\n");
    if (lp.offset_ != 0) std::fprintf(file, "    RHS_V     %-8s  %s\n", obj, num(-sign * lp.offset_).c_str());
    for (int r = 0; r < num_row; ++r)
        if (rhs[r] != 0) std::fprintf(file, "    RHS_V     %-8s  %s\n", row_names[r].c_str(), num(rhs[r]).c_str());
    if (have_ranges) {
        std::fprintf(file, "RANGES\n");
        for (int r = 0; r < num_row; ++r)
            if (range[r] != 0)
                std::fprintf(file, "    RANGE     %-8s  %s\n", row_names[r].c_str(), num(range[r]).c_str());
    }
    int num_zero_bounded = 0;
    if (have_bounds) {
        std::fprintf(file, "BOUNDS\n");
        for (int c = 0; c < num_col; ++c) {
            const double l = lp.col_lower_[c], u = lp.col_upper_[c];
            const char* name = col_names[c].c_str();
            const HgVarType t = typeOf(c);
            if (zero_column[c] && (u < kInf || l != 0)) ++num_zero_bounded;
            if (l == u) {
                std::fprintf(file, " FX BOUND     %-8s  %s\n", name, num(l).c_str());
                continue;
            }
            if (l <= -kInf && u >= kInf) {
                std::fprintf(file, " FR BOUND     %-8s\n", name);
                continue;
            }
            if (t == HgVarType::kInteger || t == HgVarType::kSemiInteger) {
                if (std::isfinite(l) && !isWhole(l))
                    hgUserLog(log_options, HgLogType::kWarning,
                              "Lower bound for integer or semi-integer column \"%s\" is %g: not integer\n", name, l);
                if (std::isfinite(u) && !isWhole(u))
                    hgUserLog(log_options, HgLogType::kWarning,
                              "Upper bound for integer or semi-integer column \"%s\" is %g: not integer\n", name, u);
            }
            // A negative upper bound after no lower bound would make the readers set the lower bound
            // to -infinity, so a lower bound 0 is then written.
            const bool lower_needed = l != 0 || (u < 0 && l == 0);
            if (t == HgVarType::kInteger) {
                if (l == 0 && u == 1) {
                    std::fprintf(file, " BV BOUND     %-8s\n", name);
                    continue;
                }
                if (l <= -kInf)
                    std::fprintf(file, " MI BOUND     %-8s\n", name);
                else if (lower_needed || u >= kInf)
                    std::fprintf(file, " LI BOUND     %-8s  %s\n", name, num(l).c_str());
                if (u < kInf) std::fprintf(file, " UI BOUND     %-8s  %s\n", name, num(u).c_str());
            } else if (t == HgVarType::kSemiContinuous || t == HgVarType::kSemiInteger) {
                double lw = l, uw = u;
                if (l <= -kInf) {
                    lw = -1e30;
                    hgUserLog(log_options, HgLogType::kWarning,
                              "Lower bound for semi-variable \"%s\" is %g but writing %g\n", name, l, lw);
                }
                if (u >= kInf) {
                    uw = 1e30;
                    hgUserLog(log_options, HgLogType::kWarning,
                              "Upper bound for semi-variable \"%s\" is %g but writing %g\n", name, u, uw);
                }
                std::fprintf(file, " LO BOUND     %-8s  %s\n", name, num(lw).c_str());
                std::fprintf(file, " %s BOUND     %-8s  %s\n", t == HgVarType::kSemiInteger ? "SI" : "SC", name,
                             num(uw).c_str());
            } else {
                if (l <= -kInf)
                    std::fprintf(file, " MI BOUND     %-8s\n", name);
                else if (lower_needed)
                    std::fprintf(file, " LO BOUND     %-8s  %s\n", name, num(l).c_str());
                if (u < kInf) std::fprintf(file, " UP BOUND     %-8s  %s\n", name, num(u).c_str());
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
                if (hessian.value_[el] != 0 && hessian.index_[el] >= j && hessian.index_[el] < num_col) {
                    has_entry = true;
                    has_diagonal = has_diagonal || hessian.index_[el] == j;
                }
            if (has_entry && !has_diagonal)
                std::fprintf(file, "    %-8s  %-8s  0\n", col_names[j].c_str(), col_names[j].c_str());
            for (int el = hessian.start_[j]; el < hessian.start_[j + 1]; ++el) {
                const int i = hessian.index_[el];
                if (hessian.value_[el] == 0 || i < j || i >= num_col) continue;
                std::fprintf(file, "    %-8s  %-8s  %s\n", col_names[j].c_str(), col_names[i].c_str(),
                             num(sign * hessian.value_[el]).c_str());
            }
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
    return 0;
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
    const int max_length = std::max(max_col_length, max_row_length);
    if (!free_format && max_length > 8) {
        hgUserLog(log_options, HgLogType::kWarning,
                  "Maximum name length is %d so using free format rather than fixed format\n", max_length);
        free_format = true;
        warning = true;
    }
    const std::string objective_name = findObjectiveName(lp, &model.hessian_.dim_);
    if (writeMPS(log_options, filename, model, objective_name, col_names, row_names, free_format, max_length) != 0)
        return HgStatus::kError;
    return warning ? HgStatus::kWarning : HgStatus::kOk;
}
