/*
 * Judges a primal solution against an LP's bounds, integrality and matrix, cleans up name lists,
 * and logs how a set of bounds divides into kinds. The solution check makes one pass over the
 * columns and one over the rows, feeding violations into tallies that also decide which ones are
 * logged. Row values are tested against their bounds and against activities recomputed from the
 * columns. The tallies then settle the three flags and the returned status.
 */
#include "tarvos/model/hg_lp_checks.h"

#include <algorithm>
#include <cmath>

#include "tarvos/model/hg_lp_ops.h"

namespace {

// A count, a maximum and a sum; an offender is reported when it is more than
// twice the worst one before it.
struct Offenders {
    // Counts only values above the tolerance, while max and sum take in smaller ones too, so a
    // summary can show 0 offenders beside a nonzero max.
    int count = 0;
    double max = 0;
    double sum = 0;
    bool add(double v, double tolerance) {
        bool report = false;
        if (v > tolerance) {
            ++count;
            // Must come before max is raised, so that v is compared with earlier values only. If
            // 1, 1.5 and 4 arrive in turn, 1 > 0 and 4 > 3 are reported but 1.5 > 2 is not.
            report = v > 2 * max;
        }
        sum += v;
        max = std::max(max, v);
        return report;
    }
};

}  // namespace

// The solution must hold num_col_ column values and num_row_ row values, as the loops index them
// directly. The flags are cleared first and stay false on both early returns.
HgStatus assessPrimalSolution(const std::string& message, const HgOptions& options, const HgLp& lp,
                              const HgSolution& solution, bool& valid, bool& integral, bool& feasible) {
    const HgLogOptions& log = options.log_options;
    valid = integral = feasible = false;
    const double tp = options.primal_feasibility_tolerance;
    const double tm = options.mip_feasibility_tolerance;
    const bool is_mip = lp.isMip();
    const double tolerance = is_mip ? tm : tp;
    hgUserLog(log, HgLogType::kInfo, "%sAssessing feasibility of %s tolerance of %.4f\n", message.c_str(),
              is_mip ? "MIP using primal feasibility and integrality" : "LP using primal feasibility", tolerance);
    if (!solution.value_valid) return HgStatus::kError;
    Offenders col_infeasibility, integer_infeasibility, row_infeasibility, row_residual;
    for (int c = 0; c < lp.num_col_; ++c) {
        const double x = solution.col_value[c], l = lp.col_lower_[c], u = lp.col_upper_[c];
        const HgVarType t = lp.integrality_.empty() ? HgVarType::kContinuous : lp.integrality_[c];
        double v = 0;
        // Detection uses tp even for a MIP, while counting uses the chosen tolerance. With tp =
        // 1e-7 and tm = 1e-6, a violation of 5e-7 enters max and sum but not the count.
        if (x < l - tp)
            v = l - x;
        else if (x > u + tp)
            v = x - u;
        double w = (t == HgVarType::kInteger || t == HgVarType::kSemiInteger) ? std::fabs(x - std::round(x)) : 0.0;
        const bool semi = t == HgVarType::kSemiContinuous || t == HgVarType::kSemiInteger;
        // A semi-continuous or semi-integer column may be zero even when its lower bound is
        // positive. With bounds [2, 10], x = 0 is accepted, while x = 1 gives v = 1 and raises w
        // to 1, so it counts as both a column and an integer infeasibility.
        if (v > 0 && semi) {
            if (std::fabs(x) <= tm)
                v = 0;  // the column is off
            else if (u > x)
                w = std::max(w, v);
        }
        if (v > 0 && col_infeasibility.add(v, tolerance))
            hgUserLog(log, HgLogType::kWarning,
                      "Col %6d has         infeasibility of %.4f from [lower, value, upper] = [%15.8g; %15.8g; %15.8g]\n",
                      c, v, l, x, u);
        if (w > 0 && integer_infeasibility.add(w, tm))
            hgUserLog(log, HgLogType::kWarning, "Col %6d has integer infeasibility of %.4f\n", c, w);
    }
    std::vector<double> activity;
    // Recomputes the row activities from the column values, to be compared below with the row
    // values the solution supplies.
    HgStatus status = calculateRowValuesQuad(lp, solution.col_value, activity);
    if (status != HgStatus::kOk) return status;
    for (int r = 0; r < lp.num_row_; ++r) {
        const double y = solution.row_value[r], l = lp.row_lower_[r], u = lp.row_upper_[r];
        double v = 0;
        if (y < l - tolerance)
            v = l - y;
        else if (y > u + tolerance)
            v = y - u;
        if (v > 0 && row_infeasibility.add(v, tolerance))
            hgUserLog(log, HgLogType::kWarning,
                      "Row %6d has         infeasibility of %.4f from [lower, value, upper] = [%15.8g; %15.8g; %15.8g]\n",
                      r, v, l, y, u);
        const double residual = std::fabs(y - activity[r]);
        if (row_residual.add(residual, tp))
            hgUserLog(log, HgLogType::kWarning, "Row %6d has         residual      of %.4f\n", r, residual);
    }
    hgUserLog(log, HgLogType::kInfo, "Solution has               num          max          sum\n");
    hgUserLog(log, HgLogType::kInfo, "Col     infeasibilities %6d  %.4f  %.4f\n", col_infeasibility.count,
              col_infeasibility.max, col_infeasibility.sum);
    if (is_mip)
        hgUserLog(log, HgLogType::kInfo, "Integer infeasibilities %6d  %.4f  %.4f\n", integer_infeasibility.count,
                  integer_infeasibility.max, integer_infeasibility.sum);
    hgUserLog(log, HgLogType::kInfo, "Row     infeasibilities %6d  %.4f  %.4f\n", row_infeasibility.count,
              row_infeasibility.max, row_infeasibility.sum);
    hgUserLog(log, HgLogType::kInfo, "Row     residuals       %6d  %.4f  %.4f\n", row_residual.count, row_residual.max,
              row_residual.sum);
    // One residual above tp makes all three flags false, even with every bound respected. As
    // feasible includes the integer count it implies integral, so it alone decides between kOk and
    // kWarning.
    valid = row_residual.count == 0;
    integral = valid && integer_infeasibility.count == 0;
    feasible = valid && col_infeasibility.count == 0 && integer_infeasibility.count == 0 && row_infeasibility.count == 0;
    return integral && feasible ? HgStatus::kOk : HgStatus::kWarning;
}

bool namesContainSpaces(const HgLogOptions& log_options, int num_name, const std::vector<std::string>& names) {
    int num_with_spaces = 0;
    for (int i = 0; i < num_name; ++i) {
        std::size_t blank = names[i].find(' ');
        if (names[i].empty() || blank == std::string::npos) continue;
        if (num_with_spaces == 0)
            hgDevLog(log_options, HgLogType::kInfo, "Name |%s| contains a space character in position %d\n",
                     names[i].c_str(), static_cast<int>(blank));
        ++num_with_spaces;
    }
    if (num_with_spaces) hgDevLog(log_options, HgLogType::kInfo, "There are %d names with spaces\n", num_with_spaces);
    return num_with_spaces > 0;
}

// On entry max_name_length is the longest length accepted; on return it is the longest length in
// the resulting list, whatever the status.
HgStatus sanitiseNames(const HgLogOptions& log_options, const std::string& name_type, int num_name,
                       std::vector<std::string>& names, int& max_name_length) {
    const std::string prefix = name_type.substr(0, 1);
    bool empty = false;
    int longest = 0;
    for (int i = 0; i < num_name; ++i) {
        empty |= names[i].empty();
        longest = std::max(longest, static_cast<int>(names[i].size()));
    }
    bool constructed = false, spaces = false;
    if (empty || longest > max_name_length) {
        hgUserLog(log_options, HgLogType::kWarning,
                  "There are empty or excessively-long %s names: using constructed names with prefix \"%s\"\n",
                  name_type.c_str(), prefix.c_str());
        // A single empty or overlong name replaces the whole list, so constructed names cannot
        // clash with given ones. A name_type of "Row" yields R0, R1, R2.
        for (int i = 0; i < num_name; ++i) names[i] = prefix + std::to_string(i);
        constructed = true;
    } else {
        spaces = namesContainSpaces(log_options, num_name, names);
    }
    longest = 0;
    for (int i = 0; i < num_name; ++i) longest = std::max(longest, static_cast<int>(names[i].size()));
    max_name_length = longest;
    // Constructed names leave spaces false, so only given names can fail here. Spaces are
    // tolerated while no name in the list exceeds eight characters.
    if (longest > 8 && spaces) return HgStatus::kError;
    return constructed ? HgStatus::kWarning : HgStatus::kOk;
}

void analyseVectorBounds(const HgLogOptions& log_options, const char* kind, int num, const std::vector<double>& lower,
                         const std::vector<double>& upper) {
    if (num == 0) return;
    int free = 0, lb = 0, ub = 0, boxed = 0, fixed = 0;
    for (int i = 0; i < num; ++i) {
        // True when that side has a finite bound. [0, 5] is boxed; [5, 5] is fixed, and so is any
        // finite pair whose lower bound is not below its upper.
        const bool l = !(lower[i] <= -kHgInf), u = !(upper[i] >= kHgInf);
        if (!l && !u)
            ++free;
        else if (l && !u)
            ++lb;
        else if (!l && u)
            ++ub;
        else if (lower[i] < upper[i])
            ++boxed;
        else
            ++fixed;
    }
    hgDevLog(log_options, HgLogType::kInfo, "Analysing %d %s bounds\n", num, kind);
    const std::pair<const char*, int> classes[] = {{"   Free:  %7d (%d%%)\n", free},
                                                   {"   LB:    %7d (%d%%)\n", lb},
                                                   {"   UB:    %7d (%d%%)\n", ub},
                                                   {"   Boxed: %7d (%d%%)\n", boxed},
                                                   {"   Fixed: %7d (%d%%)\n", fixed}};
    // Percentages are truncated, so 1 of 3 shows as 33% and the lines may total less than 100.
    for (const auto& [format, count] : classes)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        if (count > 0) hgDevLog(log_options, HgLogType::kInfo, format, count, count * 100 / num);
#pragma GCC diagnostic pop
    hgDevLog(log_options, HgLogType::kInfo, "grep_CharMl,%s,Free,LB,UB,Boxed,Fixed\n", kind);
    hgDevLog(log_options, HgLogType::kInfo, "grep_CharMl,%d,%d,%d,%d,%d,%d\n", num, free, lb, ub, boxed, fixed);
}
