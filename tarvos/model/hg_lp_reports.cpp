/*
 * Turns an LP into log text, from plain listings of its columns, rows and matrix to statistics on
 * the spread of its values. logLpReport writes to the user log and hands over to the column, row
 * and matrix listings, while analyseLpData writes to the developer log through the distribution
 * and sparsity reports. Many output lines are built from several log calls, with the newline sent
 * by the last one, so the order of the calls is part of the format. setUpValueDistribution must
 * succeed before logValueDistribution has limits to print, and the latter returns false while the
 * distribution holds no values. The LP itself is only read.
 */
#include "tarvos/model/hg_lp_reports.h"

#include <algorithm>
#include <cmath>

#include "tarvos/model/hg_lp_checks.h"

namespace {

// Adds one for each entry equal to kInteger, so other variable types don't count and an empty
// integrality_ gives 0.
int integerColumns(const HgLp& lp) {
    int n = 0;
    for (HgVarType t : lp.integrality_) n += t == HgVarType::kInteger;
    return n;
}

// A developer-log information line when log options are given.
template <typename... Args>
void devInfo(const HgLogOptions* log, const char* format, Args... args) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    // A null log makes this a no-op, which lets the distribution reports run their full
    // computation without output. The format arrives as a parameter rather than a literal, hence
    // the suppressed warnings; callers must match the arguments to it themselves.
    if (log) hgDevLog(*log, HgLogType::kInfo, format, args...);
#pragma GCC diagnostic pop
}

int percent(int count, int total) { return static_cast<int>(std::lround(100.0 * count / total)); }

}  // namespace

// Classifies by which bounds are finite: none gives FR, only the upper UB, only the lower LB. With
// both finite, BX needs lower strictly below upper, so [0, 4] is BX and [3, 3] is FX.
std::string boundTypeText(double lower, double upper) {
    const bool l = lower > -kHgInf, u = upper < kHgInf;
    if (!l && !u) return "FR";
    if (!l) return "UB";
    if (!u) return "LB";
    return lower < upper ? "BX" : "FX";
}

// The first message has no newline; the branch on integer columns finishes that line, so nothing
// may be logged between the two.
void logLpReport(const HgLogOptions& log, const HgLp& lp) {
    hgUserLog(log, HgLogType::kInfo, "LP has %d columns, %d rows", lp.num_col_, lp.num_row_);
    // start_ is read only when there are columns; its entry at num_col_ is the total number of
    // nonzeros.
    const int num_nz = lp.num_col_ ? lp.a_matrix_.start_[lp.num_col_] : 0;
    const int num_int = integerColumns(lp);
    if (num_int)
        hgUserLog(log, HgLogType::kInfo, ", %d nonzeros and %d integer columns\n", num_nz, num_int);
    else
        hgUserLog(log, HgLogType::kInfo, " and %d nonzeros\n", num_nz);
    // Comparing as an int lets a value outside the two known senses reach the last branch and be
    // printed as a number.
    const int sense = static_cast<int>(lp.sense_);
    if (sense == 1)
        hgUserLog(log, HgLogType::kInfo, "Objective sense is minimize\n");
    else if (sense == -1)
        hgUserLog(log, HgLogType::kInfo, "Objective sense is maximize\n");
    else
        hgUserLog(log, HgLogType::kInfo, "Objective sense is ill-defined as %d\n", sense);
    logLpColumns(log, lp);
    logLpRows(log, lp);
    // Without rows the index and value pointers are passed as null, which makes logPackedMatrix
    // print the starts alone.
    if (lp.num_col_)
        logPackedMatrix(log, "Column", lp.num_col_, num_nz, lp.a_matrix_.start_.data(),
                        lp.num_row_ ? lp.a_matrix_.index_.data() : nullptr,
                        lp.num_row_ ? lp.a_matrix_.value_.data() : nullptr);
}

void logLpColumns(const HgLogOptions& log, const HgLp& lp) {
    if (lp.num_col_ == 0) return;
    // Guards every later access to integrality_: a purely continuous LP may leave that vector
    // empty, and it is indexed per column only when at least one integer entry was found.
    const bool have_int = integerColumns(lp) > 0;
    // Names are all or nothing: once the vector is not empty, it is indexed for every column.
    const bool names = !lp.col_names_.empty();
    hgUserLog(log, HgLogType::kInfo, "  Column        Lower        Upper         Cost       Type        Count");
    if (have_int) hgUserLog(log, HgLogType::kInfo, "  Discrete");
    if (names) hgUserLog(log, HgLogType::kInfo, "  Name");
    hgUserLog(log, HgLogType::kInfo, "\n");
    for (int c = 0; c < lp.num_col_; ++c) {
        // The temporary string from boundTypeText lives until the end of this full statement, so
        // its c_str() stays valid during the call. The count is the difference of neighbouring
        // starts, which needs num_col_ + 1 entries in start_.
        hgUserLog(log, HgLogType::kInfo, "%8d %12g %12g %12g         %2s %12d", c, lp.col_lower_[c], lp.col_upper_[c],
                  lp.col_cost_[c], boundTypeText(lp.col_lower_[c], lp.col_upper_[c]).c_str(),
                  lp.a_matrix_.start_[c + 1] - lp.a_matrix_.start_[c]);
        if (have_int) {
            // Columns that are not kInteger keep the empty text, padded to the same width so that
            // the names stay aligned. An integer column is called Binary only when its bounds are
            // exactly 0 and 1.
            const char* kind = "";
            if (lp.integrality_[c] == HgVarType::kInteger)
                kind = lp.col_lower_[c] == 0 && lp.col_upper_[c] == 1 ? "Binary" : "Integer";
            hgUserLog(log, HgLogType::kInfo, "  %-8s", kind);
        }
        if (names) hgUserLog(log, HgLogType::kInfo, "  %-s", lp.col_names_[c].c_str());
        hgUserLog(log, HgLogType::kInfo, "\n");
    }
}

void logLpRows(const HgLogOptions& log, const HgLp& lp) {
    if (lp.num_row_ == 0) return;
    // The matrix is stored by column, so row lengths can't be read off the starts. One pass over
    // all row indices tallies them, and each index must lie in [0, num_row_).
    std::vector<int> count(lp.num_row_, 0);
    for (int el = 0; el < lp.a_matrix_.start_[lp.num_col_]; ++el) ++count[lp.a_matrix_.index_[el]];
    const bool names = !lp.row_names_.empty();
    hgUserLog(log, HgLogType::kInfo, "     Row        Lower        Upper       Type        Count");
    if (names) hgUserLog(log, HgLogType::kInfo, "  Name");
    hgUserLog(log, HgLogType::kInfo, "\n");
    for (int r = 0; r < lp.num_row_; ++r) {
        hgUserLog(log, HgLogType::kInfo, "%8d %12g %12g         %2s %12d", r, lp.row_lower_[r], lp.row_upper_[r],
                  boundTypeText(lp.row_lower_[r], lp.row_upper_[r]).c_str(), count[r]);
        if (names) hgUserLog(log, HgLogType::kInfo, "  %-s", lp.row_names_[r].c_str());
        hgUserLog(log, HgLogType::kInfo, "\n");
    }
}

// Prints each vector's start followed by its entries, then num_nz as the closing start. Either
// index or value being null suppresses the entries but not the starts.
void logPackedMatrix(const HgLogOptions& log, std::string name, int num_vec, int num_nz, const int* start,
                     const int* index, const double* value) {
    if (num_vec <= 0) return;
    hgUserLog(log, HgLogType::kInfo, "%-7s Index              Value\n", name.c_str());
    for (int i = 0; i < num_vec; ++i) {
        hgUserLog(log, HgLogType::kInfo, "    %8d Start   %10d\n", i, start[i]);
        // The last vector ends at num_nz, so start needs only num_vec entries. With starts 0, 2
        // and num_nz 5, vector 1 covers entries 2 to 4.
        const int to = i + 1 < num_vec ? start[i + 1] : num_nz;
        if (index && value)
            for (int el = start[i]; el < to; ++el)
                hgUserLog(log, HgLogType::kInfo, "          %8d %12g\n", index[el], value[el]);
    }
    hgUserLog(log, HgLogType::kInfo, "             Start   %10d\n", num_nz);
}

// Runs the same distribution report over each numeric vector, then looks at the matrix pattern and
// the bounds. Scaling factors are read only when the LP is marked as scaled.
void analyseLpData(const HgLogOptions& log, const HgLp& lp) {
    hgDevLog(log, HgLogType::kInfo, "%s model data: Analysis\n", lp.is_scaled_ ? "Scaled" : "Unscaled");
    if (lp.is_scaled_) {
        reportValueDistribution(&log, "Column scaling factors", lp.num_col_, lp.scale_.col, true, lp.model_name_);
        reportValueDistribution(&log, "Row    scaling factors", lp.num_row_, lp.scale_.row, true, lp.model_name_);
    }
    reportValueDistribution(&log, "Column costs", lp.num_col_, lp.col_cost_, true, lp.model_name_);
    reportValueDistribution(&log, "Column lower bounds", lp.num_col_, lp.col_lower_, true, lp.model_name_);
    reportValueDistribution(&log, "Column upper bounds", lp.num_col_, lp.col_upper_, true, lp.model_name_);
    reportValueDistribution(&log, "Row lower bounds", lp.num_row_, lp.row_lower_, true, lp.model_name_);
    reportValueDistribution(&log, "Row upper bounds", lp.num_row_, lp.row_upper_, true, lp.model_name_);
    // The dimension here is the number of stored entries, not rows times columns, so the
    // percentage of nonzeros refers to the stored values.
    reportValueDistribution(&log, "Matrix sparsity", lp.a_matrix_.start_[lp.num_col_], lp.a_matrix_.value_, true,
                            lp.model_name_);
    reportMatrixSparsity(log, lp.num_col_, lp.num_row_, lp.a_matrix_.start_, lp.a_matrix_.index_);
    analyseVectorBounds(log, "Column", lp.num_col_, lp.col_lower_, lp.col_upper_);
    analyseVectorBounds(log, "Row", lp.num_row_, lp.row_lower_, lp.row_upper_);
}

// Makes one pass that gathers the magnitude range, the counts per power of ten and, if asked for,
// up to ten distinct values; all output follows the pass. An empty vector returns at once, which
// also protects the divisions by n.
void reportValueDistribution(const HgLogOptions* log, std::string name, int n, const std::vector<double>& value,
                             bool distinct_values, std::string model_name) {
    if (n == 0) return;
    auto out = [log](const char* format, auto... args) { devInfo(log, format, args...); };
    double min_abs = kHgInf, max_abs = 0;
    int num_nz = 0, num_minus_inf = 0, num_plus_inf = 0;
    int positive[21] = {}, negative[21] = {};
    // The list is seeded with 1 and -1, which take two of its ten slots even if they never occur.
    // list_count runs parallel to it, so both must grow together.
    std::vector<double> list = {1.0, -1.0};
    std::vector<int> list_count = {0, 0};
    bool overflow = false;
    for (int i = 0; i < n; ++i) {
        const double v = value[i], a = std::fabs(v);
        // Infinite values pass this test too: they count as nonzeros and can make the reported
        // maximum infinite, but they are kept out of the power-of-ten slots.
        if (a > 0) {
            min_abs = std::min(min_abs, a);
            max_abs = std::max(max_abs, a);
            ++num_nz;
            if (v == -kHgInf) {
                ++num_minus_inf;
            } else if (v == kHgInf) {
                ++num_plus_inf;
            } else {
                // The quotient of logarithms can fall just short of a whole number, as for 1000,
                // where truncation would give 2 instead of 3; the small exact powers are therefore
                // matched first. The cast truncates towards zero, so 0.5 gives 0 and 0.05, at
                // about -1.3, gives -1. Exponents beyond 20 either way share the end slot.
                int e = a == 1 ? 0 : a == 10 ? 1 : a == 100 ? 2 : a == 1000 ? 3 : static_cast<int>(std::log(a) / std::log(10.0));
                if (e >= 0)
                    ++positive[std::min(e, 20)];
                else
                    ++negative[std::min(-e, 20)];
            }
        }
        if (distinct_values) {
            // Matching is by exact equality, so values that differ only by rounding take separate
            // slots. Once ten are held, a new value only sets the overflow flag, while those
            // already listed go on being counted.
            auto it = std::find(list.begin(), list.end(), v);
            if (it != list.end()) {
                ++list_count[it - list.begin()];
            } else if (list.size() < 10) {
                list.push_back(v);
                list_count.push_back(1);
            } else {
                overflow = true;
            }
        }
    }
    // With no nonzeros the minimum still holds its infinite starting value, so the range is reset
    // to [0, 0].
    if (num_nz == 0) min_abs = max_abs = 0;
    out("%s of dimension %d with %d nonzeros (%d%%) in [%11.4g, %11.4g]\n", name.c_str(), n, num_nz, num_nz * 100 / n,
        min_abs, max_abs);
    if (num_minus_inf) out("%12d values are -Inf\n", num_minus_inf);
    if (num_plus_inf) out("%12d values are +Inf\n", num_plus_inf);
    if (positive[20]) out("%12d values satisfy 10^(%3d) <= v < Inf\n", positive[20], 20);
    for (int k = 19; k >= 0; --k)
        if (positive[k]) out("%12d values satisfy 10^(%3d) <= v < 10^(%3d)\n", positive[k], k - 1, k);
    // Slot 0 is never filled, since only negative exponents are stored here. A value of 0.05 sits
    // in slot 1 and is printed as between 10^-2 and 10^-1.
    for (int k = 1; k <= 20; ++k)
        if (negative[k]) out("%12d values satisfy 10^(%3d) <= v < 10^(%3d)\n", negative[k], -k - 1, -k);
    if (n - num_nz > 0) out("%12d values are zero\n", n - num_nz);
    if (!distinct_values) return;
    out("           Value distribution:");
    if (overflow) out(" More than %d different values", static_cast<int>(list.size()));
    out("\n            Value        Count\n");
    // Seeds that never occurred have a zero count and are left out here, though the line for grep
    // below still lists them.
    for (std::size_t k = 0; k < list.size(); ++k)
        if (list_count[k]) out("     %12g %12d (%d%%)\n", list[k], list_count[k], percent(list_count[k], n));
    // Builds one comma-separated line: tag, model name, list length, an overflow field that is
    // empty or "!", then the values. For model m with the single extra value 5 it reads
    // grep_value_distrib,m,3,,1,-1,5.
    out("grep_value_distrib,%s,%d", model_name.c_str(), static_cast<int>(list.size()));
    out(",");
    if (overflow) out("!");
    for (double v : list) out(",%g", v);
    out("\n");
}

// Integer counterpart with no seeded values, so all ten slots go to values that occur. It is used
// for entry counts, which are nonnegative and so fit the maximum's start at 0.
void reportIntValueDistribution(const HgLogOptions* log, std::string name, int n, const std::vector<int>& value,
                                std::string) {
    if (n == 0) return;
    auto out = [log](const char* format, auto... args) { devInfo(log, format, args...); };
    std::vector<std::pair<int, int>> list;
    bool overflow = false;
    int num_nz = 0, largest = 0, smallest = 2147483647;
    for (int i = 0; i < n; ++i) {
        const int v = value[i];
        if (v) ++num_nz;
        largest = std::max(largest, v);
        smallest = std::min(smallest, v);
        auto it = std::find_if(list.begin(), list.end(), [v](const auto& p) { return p.first == v; });
        if (it != list.end())
            ++it->second;
        else if (list.size() < 10)
            list.emplace_back(v, 1);
        else
            overflow = true;
    }
    // Sorting pairs orders by value first, so the table ascends rather than following first
    // occurrence.
    std::sort(list.begin(), list.end());
    out("%s of dimension %d with %d nonzeros (%d%%) in [%d, %d]\n", name.c_str(), n, num_nz, num_nz * 100 / n, smallest,
        largest);
    out("           Value distribution:");
    if (overflow) out(" More than %d different values", 10);
    out("\n            Value        Count\n");
    for (const auto& [v, count] : list)
        if (count) out("     %12d %12d (%d%%)\n", v, count, percent(count, n));
}

// Derives entries per column from the starts and per row from the indices, reports both as integer
// distributions, then groups them by powers of two. start needs num_col + 1 entries and each index
// must be below num_row.
void reportMatrixSparsity(const HgLogOptions& log, int num_col, int num_row, const std::vector<int>& start,
                          const std::vector<int>& index) {
    if (num_col == 0) return;
    std::vector<int> col_count(num_col), row_count(num_row, 0);
    for (int c = 0; c < num_col; ++c) col_count[c] = start[c + 1] - start[c];
    for (int el = 0; el < start[num_col]; ++el) ++row_count[index[el]];
    reportIntValueDistribution(&log, "Column counts", num_col, col_count, "Unknown");
    reportIntValueDistribution(&log, "Row counts", num_row, row_count, "Unknown");
    // Lower ends of the eleven groups. Being static, the array can be used in the lambdas without
    // capture.
    static const int kLimits[] = {0, 1, 2, 4, 8, 16, 32, 64, 128, 256, 512};
    // Searches down from the top for the last limit not above the count. A count of 5 stops at
    // slot 3, whose limit is 4, and is printed as [4, 7]; 512 or more stays in the open-ended slot
    // 10.
    auto bin = [](int c) {
        int k = 10;
        while (k > 0 && c < kLimits[k]) --k;
        return k;
    };
    hgDevLog(log, HgLogType::kInfo, "%s\n", "Constraint matrix");
    auto report = [&](const std::vector<int>& counts, int total, int other_dimension, const char* line,
                      const char* last_line) {
        int bins[11] = {};
        int max_count = 0;
        for (int c : counts) {
            ++bins[bin(c)];
            max_count = std::max(max_count, c);
        }
        // Empty groups above the highest used one are not printed, but empty ones below it are.
        // The search stops at slot 0, so there is at least one line even without counts.
        int top = 10;
        while (top > 0 && !bins[top]) --top;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        for (int k = 0; k <= top; ++k) {
            // A matrix with columns but no rows gives a total of 0 here, which percent could not
            // divide by.
            const int pct = total ? percent(bins[k], total) : 0;
            // The top group has no next limit to read and its format takes three arguments instead
            // of four, so the two format strings must stay matched to these branches.
            if (k == 10)
                hgDevLog(log, HgLogType::kInfo, last_line, bins[k], pct, 512);
            else
                hgDevLog(log, HgLogType::kInfo, line, bins[k], pct, kLimits[k], kLimits[k + 1] - 1);
        }
#pragma GCC diagnostic pop
        hgDevLog(log, HgLogType::kInfo, "Max count is %d / %d\n", max_count, other_dimension);
    };
    report(col_count, num_col, num_row, "%12d (%d%%) columns of count in [%3d, %3d]\n",
           "%12d (%d%%) columns of count in [%3d, inf]\n");
    report(row_count, num_row, num_col, "%12d (%d%%)    rows of count in [%3d, %3d]\n",
           "%12d (%d%%)    rows of count in [%3d, inf]\n");
}

// Covers just the two extremes, each line giving what remains and, in brackets, what was removed.
// For 3 rows, 4 columns and 7 elements, reduction to empty prints 0(-3), 0(-4) and 0(-7);
// otherwise it prints 3(-0), 4(-0) and 7(-0).
void logPresolveReductions(const HgLogOptions& log, const HgLp& lp, bool presolve_to_empty) {
    const int rows = lp.num_row_, cols = lp.num_col_, nz = lp.a_matrix_.start_[lp.num_col_];
    if (presolve_to_empty)
        hgUserLog(log, HgLogType::kInfo,
                  "Presolving finished. Reductions: rows %d(-%d); columns %d(-%d); elements %d(-%d) %s\n", 0, rows, 0,
                  cols, 0, nz, "- Reduced to empty");
    else
        hgUserLog(log, HgLogType::kInfo,
                  "Presolving finished. Reductions: rows %d(-%d); columns %d(-%d); elements %d(-%d) %s\n", rows, 0, cols,
                  0, nz, 0, "- Not reduced");
}

// Requires every column to have at most 24 entries, every entry to be exactly 1 or -1, and the
// average column to have at most 6. The first two tests return false without logging; only the
// average test is reported.
bool checkLiDseCandidate(const HgLogOptions& log, const HgLp& lp) {
    int max_count = -1;
    for (int c = 0; c < lp.num_col_; ++c) {
        const int count = lp.a_matrix_.start_[c + 1] - lp.a_matrix_.start_[c];
        if (count > 24) return false;
        for (int el = lp.a_matrix_.start_[c]; el < lp.a_matrix_.start_[c + 1]; ++el)
            if (std::fabs(lp.a_matrix_.value_[el]) != 1) return false;
        max_count = std::max(max_count, count);
    }
    // With no columns and no entries this is 0.0 / 0, a NaN, and the comparison below is then
    // false, so an empty LP is not a candidate.
    const double average = static_cast<double>(lp.a_matrix_.start_[lp.num_col_]) / lp.num_col_;
    const bool candidate = average <= 6;
    hgDevLog(log, HgLogType::kInfo,
             "LP %s has all |entries|=1; max column count = %d (limit %d); average column count = %0.2g (limit %d): LP "
             "is %s a candidate for LiDSE\n",
             lp.model_name_.c_str(), max_count, 24, average, 6, candidate ? "is" : "is not");
    return candidate;
}

// Builds geometrically spaced limits and clears the tallies. On false, the title and label have
// already been replaced but the limits and counts are unchanged, so the caller must check the
// result.
bool setUpValueDistribution(std::string title, std::string value_label, double min_value_limit,
                            double max_value_limit, double base_value_limit, HgValueDistribution& d) {
    d.title_ = std::move(title);
    d.value_label_ = std::move(value_label);
    // Written as a negated comparison so that a NaN minimum is refused too.
    if (!(min_value_limit > 0) || max_value_limit < min_value_limit) return false;
    int num_limits;
    if (min_value_limit == max_value_limit) {
        num_limits = 1;
    } else {
        if (!(base_value_limit > 0)) return false;
        // Counts how many steps of the base fit between the two limits, plus one for the minimum
        // itself. From 1 to 20 with base 2 the value is about 5.3, giving the five limits 1, 2, 4,
        // 8 and 16.
        num_limits = static_cast<int>(std::log(max_value_limit / min_value_limit) / std::log(base_value_limit) + 1);
    }
    // There is one more count than limits: slot 0 lies below the first limit, slot i runs from
    // limit i - 1 up to but excluding limit i, and the last slot is open-ended.
    d.counts_.assign(num_limits + 1, 0);
    d.limits_.assign(num_limits, 0.0);
    d.limits_[0] = min_value_limit;
    for (int i = 1; i < num_limits; ++i) d.limits_[i] = d.limits_[i - 1] * base_value_limit;
    d.num_limits_ = num_limits;
    d.num_zeros_ = d.num_ones_ = 0;
    // The extremes start at infinity and 0 so that the first nonnegative finite value recorded can
    // replace the minimum.
    d.smallest_ = kHgInf;
    d.largest_ = 0;
    d.num_values_ = 0;
    return true;
}

// Prints the groups in ascending order, with exact zeros and ones on lines of their own. A
// positive m treats the values as fractions of m and adds the matching whole number, so with m =
// 200 a limit of 0.25 shows as 50.
bool logValueDistribution(const HgLogOptions& log, const HgValueDistribution& d, int m) {
    if (d.num_values_ <= 0 || d.num_limits_ < 0) return false;
    if (!d.title_.empty()) hgDevLog(log, HgLogType::kInfo, "%s\n", d.title_.c_str());
    // Zeros and ones are tallied apart from counts_, so all three are summed. A zero total returns
    // before pct could divide by it, though the title has been logged by then.
    int total = d.num_zeros_ + d.num_ones_;
    for (int c : d.counts_) total += c;
    if (total == 0) return false;
    const char* label = d.value_label_.c_str();
    auto pct = [&](int count) { return count * 100 / total; };
    hgDevLog(log, HgLogType::kInfo, "Min value = %g\n", d.smallest_);
    hgDevLog(log, HgLogType::kInfo, "     Minimum %svalue is %10.4g", label, d.smallest_);
    if (m > 0) hgDevLog(log, HgLogType::kInfo, "  corresponding to  %10d / %10d\n", static_cast<int>(m * d.smallest_), m);
    hgDevLog(log, HgLogType::kInfo, "     Maximum %svalue is %10.4g", label, d.largest_);
    if (m > 0) hgDevLog(log, HgLogType::kInfo, "  corresponding to  %10d / %10d\n", static_cast<int>(m * d.largest_), m);
    int printed = 0;
    bool ones_printed = false;
    // Sets the flag even when there are no ones, so the later call sites don't try again.
    auto printOnes = [&](const char* corresponding) {
        if (d.num_ones_ > 0) {
            hgDevLog(log, HgLogType::kInfo, "%12d %svalues (%d%%) are             %10.4g", d.num_ones_, label,
                     pct(d.num_ones_), 1.0);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            if (m > 0) hgDevLog(log, HgLogType::kInfo, corresponding, m);
#pragma GCC diagnostic pop
            printed += d.num_ones_;
        }
        ones_printed = true;
    };
    if (d.num_zeros_ > 0) {
        hgDevLog(log, HgLogType::kInfo, "%12d %svalues (%d%%) are %10.4g\n", d.num_zeros_, label, pct(d.num_zeros_), 0.0);
        printed += d.num_zeros_;
    }
    // The test on num_limits_ comes first because the line needs limits_[0].
    if (d.num_limits_ > 0 && d.counts_[0] > 0) {
        hgDevLog(log, HgLogType::kInfo, "%12d %svalues (%d%%) in (%10.4g, %10.4g)", d.counts_[0], label,
                 pct(d.counts_[0]), 0.0, d.limits_[0]);
        if (m > 0) hgDevLog(log, HgLogType::kInfo, " corresponding to (%10d, %10d)\n", 0, static_cast<int>(m * d.limits_[0]));
        printed += d.counts_[0];
    }
    for (int i = 1; i < d.num_limits_; ++i) {
        // Places the ones just before the first interval that starts at 1 or above. With limits
        // 0.25, 0.5, 1 and 2 that happens at i = 3, ahead of [1, 2).
        if (!ones_printed && d.limits_[i - 1] >= 1) printOnes(" corresponding to %10d\n");
        if (d.counts_[i] > 0) {
            hgDevLog(log, HgLogType::kInfo, "%12d %svalues (%d%%) in [%10.4g, %10.4g)", d.counts_[i], label,
                     pct(d.counts_[i]), d.limits_[i - 1], d.limits_[i]);
            if (m > 0)
                hgDevLog(log, HgLogType::kInfo, " corresponding to [%10d, %10d)\n", static_cast<int>(m * d.limits_[i - 1]),
                         static_cast<int>(m * d.limits_[i]));
            printed += d.counts_[i];
        }
    }
    // The loop doesn't test the last limit as a lower end. With limits 0.25, 0.5 and 1, the ones
    // are printed here, before the open-ended group from 1.
    if (!ones_printed && d.num_limits_ > 0 && d.limits_[d.num_limits_ - 1] >= 1) printOnes("  corresponding to  %10d\n");
    if (d.num_limits_ > 0 && d.counts_[d.num_limits_] > 0) {
        const double last = d.limits_[d.num_limits_ - 1];
        hgDevLog(log, HgLogType::kInfo, "%12d %svalues (%d%%) in [%10.4g,        inf)", d.counts_[d.num_limits_], label,
                 pct(d.counts_[d.num_limits_]), last);
        if (m > 0) hgDevLog(log, HgLogType::kInfo, " corresponding to [%10d,        inf)\n", static_cast<int>(m * last));
        printed += d.counts_[d.num_limits_];
    }
    // Reached with the flag unset when all limits are below 1 or there are none, so the ones come
    // last.
    if (!ones_printed) printOnes("  corresponding to  %10d\n");
    hgDevLog(log, HgLogType::kInfo, "%12d %svalues\n", total, label);
    // Cross-checks the lines against the total. They differ, for example, if counts_[0] is
    // positive while num_limits_ is 0, since that group is then not printed. The result is still
    // true.
    if (printed != total)
        hgDevLog(log, HgLogType::kInfo, "ERROR: %d = sum_report_count != sum_count = %d\n", printed, total);
    return true;
}
