/*
 * Divides a time limit among the techniques named in a script and decides whether a technique may
 * go on. initBudgets() has to run first; requestTime() then compares a technique's stopwatch with
 * its budget and, when the technique differs from the last one recorded, calls startTechnique(),
 * which can move unused seconds between budgets. The stopwatches advance only between begin() and
 * end(), so the budgets mean nothing unless callers pair those two.
 */
#include "maxsat/mxpr/technique_log.h"

#include <algorithm>
#include <map>
#include <set>

namespace mxpr {

int TechniqueLog::techniqueIndex(char letter) {
    switch (letter) {
        case 'b': return 1;
        case 'u': return 2;
        case 'v': return 3;
        case 's': return 4;
        case 'r': return 5;
        case 'l': return 6;
        case 'c': return 7;
        case 'i': return 8;
        case 'e': return 9;
        case 'a': return 10;
        case 'g': return 11;
        case 'p': return 12;
        case 'h': return 13;
        case 't': return 14;
        case 'm': case 'G': case 'S': case 'Q': return 15;
        case 'T': return 16;
        case 'V': return 17;
        case 'd': return 18;
        case 'D': return 19;
        case 'M': return 20;
        case 'L': return 21;
        case 'H': return 22;
        case 'U': case 'R': return 23;
        default: return 0;
    }
}

void TechniqueLog::initBudgets(double seconds, const std::string& script) {
    static const double fixed[24] = {0,    0.05, 0.03, 0.3,  0.2,  0.15,  0.03, 0.03, 0.05, 0.15, 0.15, 0.08,
                                     0.15, 0.15, 0.15, 0.01, 0.01, 0.07, 0.001, 0.01, 0.001, 0.01, 0.005, 0.03};
    shares.assign(index_count, 0.0);
    for (int i = 0; i < 24; ++i) shares[static_cast<std::size_t>(i)] = fixed[i];
    // A set, so a letter that occurs repeatedly, or several letters with one index, count once in
    // the sum.
    std::set<int> used;
    for (char ch : script)
        if (ch != '#' && ch != '[' && ch != ']') used.insert(techniqueIndex(ch));
    seconds = std::max(seconds, 0.0);
    timeLimit += seconds;
    double sum = 0;
    for (int i : used) sum += shares[static_cast<std::size_t>(i)];
    if (budget.size() < shares.size()) budget.resize(shares.size(), 0.0);
    // Shares are scaled to the techniques in use: for the script "bu" and 10 seconds, 0.05 and
    // 0.03 become 6.25 and 3.75. Repeated calls add to both the limit and the budgets.
    for (int i : used) {
        if (sum < 1e-9) budget[static_cast<std::size_t>(i)] = 0;
        else budget[static_cast<std::size_t>(i)] += seconds * shares[static_cast<std::size_t>(i)] / sum;
    }
}

bool TechniqueLog::requestTime(int index) {
    if (stopped()) return false;
    if (isUnlimited()) return true;
    if (history.empty() || history.back() != index) startTechnique(index);
    if (total.elapsed_seconds() > timeLimit) return false;
    const auto i = static_cast<std::size_t>(index);
    if (i >= budget.size()) return false;
    if (budget[i] > elapsed(index)) return true;
    // The first technique to run out takes the whole spare time, even if that is still not enough.
    budget[i] += spare;
    spare = 0;
    return elapsed(index) < budget[i];
}

// Counts the spare time as requestTime() would, but moves nothing. The result can be negative.
double TechniqueLog::remainingTime(int index) const {
    if (isUnlimited()) return 1e9;
    const auto i = static_cast<std::size_t>(index);
    const double b = i < budget.size() ? budget[i] : 0.0;
    return b - elapsed(index) + spare;
}

void TechniqueLog::startTechnique(int index) {
    history.push_back(index);
    const auto i = static_cast<std::size_t>(index);
    if (budget.size() < static_cast<std::size_t>(index_count)) budget.resize(index_count, 0.0);
    if (total.elapsed_seconds() > timeLimit || budget[i] > elapsed(index)) return;
    std::map<int, double> leftover;
    // Goes back from the entry before the one just pushed to the previous start of this technique,
    // or to the beginning of the history.
    for (std::size_t k = history.size() - 1; k-- > 0;) {
        const int d = history[k];
        if (d == index) break;
        if (leftover.count(d)) continue;
        const double left = budget[static_cast<std::size_t>(d)] - elapsed(d);
        if (left > 0) leftover[d] = left;
    }
    for (const auto& [d, left] : leftover) {
        // A donor with 6 seconds left gives 2 and keeps 4, so the sum of all budgets is unchanged.
        budget[i] += left / 3;
        budget[static_cast<std::size_t>(d)] -= left / 3;
    }
}

}  // namespace mxpr
