// The progress table of the MIP solve and the test of its stop conditions.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tarvos/base/hg_log.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"

namespace {
struct SourceText {
    const char* name;
    const char* letter;
};
// Indexed directly by the source code, so the order of the entries must follow the numbering of
// the solution sources.
const SourceText kSources[] = {
    {"Branching", "B"},     {"Central rounding", "C"}, {"Feasibility pump", "F"},    {"Heuristic", "H"},
    {"Sub-MIP", "L"},       {"Empty MIP", "P"},        {"Randomized rounding", "R"}, {"Solve LP", "S"},
    {"Evaluate node", "T"}, {"Unbounded", "U"},        {"Trivial zero", "z"},        {"Trivial lower", "l"},
    {"Trivial upper", "u"}, {"Trivial point", "p"},    {"User solution", "X"},
};
}  // namespace

// Keeps in `direction` the running mean of the unit vectors from x to first, and returns the
// length of the current displacement along that mean. With first = (3,4) and x = (0,0), round 1
// gives direction (0.6,0.8) and returns 5. If round 2 then has displacement (0,5), direction
// becomes (0.3,0.9) and the result is 4.5/sqrt(0.9), about 4.74.
double HgRootSeparationProgress::update(const std::vector<double>& first, const std::vector<double>& x, int round) {
    const std::size_t n = std::min(first.size(), x.size());
    direction.resize(n, 0.0);
    HgDoubleDouble norm2;
    for (std::size_t j = 0; j < n; ++j) {
        const double d = first[j] - x[j];
        norm2 += d * d;
    }
    const double norm = HgDoubleDouble::sqrt(norm2).value();
    HgDoubleDouble dot, dir2;
    // Round 1 has weight 1 and so replaces whatever direction held before; the maximum also keeps
    // a round of 0 from dividing by zero.
    const double r = std::max(round, 1);
    for (std::size_t j = 0; j < n; ++j) {
        const double d = first[j] - x[j];
        const double unit = norm > 0 ? d / norm : 0.0;
        direction[j] += (unit - direction[j]) / r;
        dot += direction[j] * d;
        dir2 += direction[j] * direction[j];
    }
    const double len = HgDoubleDouble::sqrt(dir2).value();
    return len > 0 ? dot.value() / len : 0.0;
}

std::string solutionSourceToString(int source, bool letter) {
    if (source == kSolutionSourceNone) return letter ? " " : "None";
    if (source >= 0 && source < kSolutionSourceCount) return letter ? kSources[source].letter : kSources[source].name;
    // The count itself is accepted as a source with a blank label, and must not reach the table,
    // where it would index past the last source.
    if (source == kSolutionSourceCount) return letter ? " " : "";
    std::printf("MipSolverData solutionSourceToString: Unknown source = %d\n", source);
    return letter ? "*" : "None";
}

// Shortens by integer division, so digits are cut and not rounded: 999999 stays as it is, 1234567
// becomes "1234k" and 1234567890 becomes "1234m". The maximum with 1 keeps the logarithm defined
// for a zero count.
std::string formatCountText(std::int64_t count) {
    char buffer[22];
    const int d = static_cast<int>(std::log10(static_cast<double>(std::max<std::int64_t>(count, 1))));
    if (d <= 5) std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(count));
    else if (d <= 8) std::snprintf(buffer, sizeof buffer, "%lldk", static_cast<long long>(count / 1000));
    else std::snprintf(buffer, sizeof buffer, "%lldm", static_cast<long long>(count / 1000000));
    return buffer;
}

// Chooses the significant digits from the magnitude, so that mid-sized objectives keep their
// decimals: 12345.678 has d = 4 and gets 11 digits, while 1e12 falls back to 9. Infinity skips the
// logarithm, whose result could not be cast to int, and prints with d = 0.
std::string formatObjectiveText(double value, const char* suffix) {
    int d = 0;
    if (!std::isinf(value)) {
        const double a = std::fabs(value);
        d = static_cast<int>(std::log10(std::isnan(a) ? 1e-6 : std::max(a, 1e-6)));
    }
    const char* format = "%.9g%s";
    if (d >= 0 && d <= 3) format = "%.10g%s";
    else if (d == 4) format = "%.11g%s";
    else if (d == 5) format = "%.12g%s";
    else if (d >= 6 && d <= 10) format = "%.13g%s";
    char buffer[22];
    std::snprintf(buffer, sizeof buffer, format, value, suffix);
    return buffer;
}

void HgMipSolverData::printProgressHeader() {
    std::string text;
    for (int s = 0; s < kSolutionSourceCount; ++s) {
        text += s == 0 ? "Source: " : "; ";
        text += solutionSourceToString(s, true) + " => " + solutionSourceToString(s, false);
    }
    hgUserLog(mipsolver.logOptions(), HgLogType::kInfo, "%s\n", text.c_str());
}

void HgMipSolverData::printProgressLine(int source) {
    const HgOptions& o = *mipsolver.options;
    const HgLogOptions& log = mipsolver.logOptions();
    // With output off the method ends here, so the logging callback at the bottom is not called
    // either.
    if (!log.output_flag || !*log.output_flag) return;
    // In a timeless log the clock is a count of calls, which makes the logging interval a number
    // of calls instead of seconds.
    displayTime = o.timeless_log ? displayTime + 1 : mipsolver.timer.read(0);
    // Only lines without a solution source are held back by the interval; a new solution is
    // printed at once.
    if (source == kSolutionSourceNone && displayTime - lastDisplayTime < o.mip_min_logging_interval) return;
    lastDisplayTime = displayTime;
    if (displayLineCount % 50 == 0) {
        if (displayLineCount == 0) printProgressHeader();
        hgUserLog(log, HgLogType::kInfo,
                  "|        Nodes      |    B&B Tree     |            Objective Bounds              |  Dynamic "
                  "Constraints | Work    |\n");
        hgUserLog(log, HgLogType::kInfo,
                  "|Src  Proc  InQueue |  Leaves   Explr | BestBound       BestSol              Gap |   Cuts   "
                  "InLp  Confl | LpIters |\n");
    }
    ++displayLineCount;
    // The stored bounds leave out the model's offset, so it is added before anything is shown or
    // compared.
    const double offset = presolvedModel.offset_;
    double lb = lowerBound + offset;
    if (std::fabs(lb) <= epsilon) lb = 0;
    double ub, gap;
    if (upperBound < kHgInf) {
        ub = upperBound + offset;
        if (std::fabs(ub) <= epsilon) ub = 0;
        // Clipping the lower bound to the upper one keeps the gap from going negative. For ub =
        // 100 and lb = 95 the gap is 0.05, shown as 5.00%; for ub = 0 it is zero only if lb is
        // zero too, and otherwise infinite.
        lb = std::min(lb, ub);
        gap = ub != 0 ? (ub - lb) / std::fabs(ub) : (lb == 0 ? 0.0 : kHgInf);
    } else {
        ub = gap = kHgInf;
    }
    gap *= 100;
    ub = std::min(ub, o.objective_bound);
    // The search minimises, so the sense turns the values back: an internal -42 of a maximisation
    // is shown as 42.
    const double sense = senseOf(*mipsolver.origModel);
    const std::string src = solutionSourceToString(source, true);
    const std::string proc = formatCountText(nodeCount), inq = formatCountText(nodeQueue.activeNodeCount()),
                      leaves = formatCountText(leafCount - leafCountBeforeRun),
                      iters = formatCountText(lpIterations);
    const std::string best_bound = formatObjectiveText(sense * lb), best_sol = formatObjectiveText(sense * ub);
    const double explored = 100 * (prunedTreeWeight.hi + prunedTreeWeight.lo);
    // Rows of the relaxation beyond the model's own are cuts. A relaxation that has no rows yet
    // counts as 0, not as a negative number.
    const int in_lp = lpRelaxation && lpRelaxation->numRows() ? lpRelaxation->numRows() - presolvedModel.num_row_ : 0;
    if (upperBound < kHgInf) {
        char gap_text[22];
        if (gap >= 9999) std::snprintf(gap_text, sizeof gap_text, "Large");
        else std::snprintf(gap_text, sizeof gap_text, "%.2f%%", gap);
        hgUserLog(log, HgLogType::kInfo, "| %s %7s %7s   %7s %6.2f%%   %-15s %-15s %8s   %6d %6d %6d   %7s |\n",
                  src.c_str(), proc.c_str(), inq.c_str(), leaves.c_str(), explored, best_bound.c_str(),
                  best_sol.c_str(), gap_text, cutPool.numCuts(), in_lp, conflictPool.numConflicts(), iters.c_str());
    } else {
        hgUserLog(log, HgLogType::kInfo, "| %s %7s %7s   %7s %6.2f%%   %-15s %-15s %8.2f   %6d %6d %6d   %7s |\n",
                  src.c_str(), proc.c_str(), inq.c_str(), leaves.c_str(), explored, best_bound.c_str(),
                  best_sol.c_str(), gap, cutPool.numCuts(), in_lp, conflictPool.numConflicts(), iters.c_str());
    }
    mipsolver.callback->clearDataOut();
    callbackWithProgress(kCallbackMipLogging, mipsolver.solutionObjective, "MIP logging");
}

// Tests the stop conditions in a fixed order, and the first that holds decides. A model status
// that is already set is kept, yet the method still returns true. node_offset is added to
// nodeCount in both node limits, for nodes the counter does not include.
bool HgMipSolverData::checkLimits(std::int64_t node_offset) {
    const HgOptions& o = *mipsolver.options;
    const HgLogOptions& log = mipsolver.logOptions();
    HgModelStatus& status = mipsolver.modelStatus;
    if (!mipsolver.submip && mipsolver.callback->user_callback) {
        mipsolver.callback->clearDataOut();
        if (callbackWithProgress(kCallbackMipInterrupt, mipsolver.solutionObjective, "MIP check limits")) {
            if (status == HgModelStatus::kNotset) {
                hgDevLog(log, HgLogType::kInfo, "User interrupt\n");
                status = HgModelStatus::kInterrupt;
            }
            return true;
        }
    }
    auto stop = [&](const char* message, HgModelStatus limit_status) {
        if (status == HgModelStatus::kNotset) {
            hgDevLog(log, HgLogType::kInfo, "%s", message);
            status = limit_status;
        }
        return true;
    };
    if (mipsolver.callback->stopRequested()) return stop("Stop requested\n", HgModelStatus::kInterrupt);
    const double sense = senseOf(*mipsolver.origModel);
    // Multiplying by the sense serves both directions: a target of 100 stops a minimisation at 99
    // and a maximisation at 101, but neither at exactly 100.
    if (!mipsolver.submip && mipsolver.solutionObjective < kHgInf && o.objective_target > -kHgInf &&
        sense * o.objective_target > sense * mipsolver.solutionObjective)
        return stop("Reached objective target\n", HgModelStatus::kObjectiveTarget);
    // A negative limit switches this test off, and it applies only while no solution objective is
    // stored.
    if (mipsolver.nodeLimitWithoutPoint >= 0 && !(mipsolver.solutionObjective < kHgInf) &&
        nodeCount + node_offset >= mipsolver.nodeLimitWithoutPoint) {
        // The flag is set only when this test is the one that decides the status, so it does not
        // mark a solve already ended for another reason.
        if (status == HgModelStatus::kNotset) mipsolver.stoppedWithoutPoint = true;
        return stop("Reached node limit without a feasible point\n", HgModelStatus::kSolutionLimit);
    }
    // The largest int stands for no limit, here and in the two tests below.
    if (o.mip_max_nodes != 2147483647 && nodeCount + node_offset >= o.mip_max_nodes)
        return stop("Reached node limit\n", HgModelStatus::kSolutionLimit);
    if (o.mip_max_leaves != 2147483647 && leafCount >= o.mip_max_leaves)
        return stop("Reached leaf node limit\n", HgModelStatus::kSolutionLimit);
    if (o.mip_max_improving_sols != 2147483647 && improvingSolutionCount >= o.mip_max_improving_sols)
        return stop("Reached improving solution limit\n", HgModelStatus::kSolutionLimit);
    if (o.time_limit < kHgInf && mipsolver.timer.read(0) >= o.time_limit)
        return stop("Reached time limit\n", HgModelStatus::kTimeLimit);
    return false;
}
