/*
 * Rescales one sum or renumbers all of them in place, keeping the four totals and their infinity
 * counts in step.
 */
#include "tarvos/presolve/hg_activity_bounds.h"

#include <utility>

void HgActivityBounds::rescaleSum(int i, double s) {
    for (auto* v : {&minSum[i], &maxSum[i], &ownMinSum[i], &ownMaxSum[i]}) *v = (*v) * s;
    // A negative factor exchanges the two ends: [2, 5] times -1 gives -2 and -5, stored as [-5,
    // -2].
    if (s < 0) {
        std::swap(minSum[i], maxSum[i]);
        std::swap(minInfCount[i], maxInfCount[i]);
        std::swap(ownMinSum[i], ownMaxSum[i]);
        std::swap(ownMinInfCount[i], ownMaxInfCount[i]);
    }
}

void HgActivityBounds::compact(const std::vector<int>& newIndex, int newCount) {
    const int n = static_cast<int>(newIndex.size());
    for (int i = 0; i < n; ++i) {
        const int k = newIndex[i];
        // Ascending, gapless new indices keep k <= i, so no copy overwrites a sum still to be
        // read: {0, -1, 1} moves sum 2 to slot 1.
        if (k < 0 || k == i) continue;
        minSum[k] = minSum[i];
        maxSum[k] = maxSum[i];
        ownMinSum[k] = ownMinSum[i];
        ownMaxSum[k] = ownMaxSum[i];
        minInfCount[k] = minInfCount[i];
        maxInfCount[k] = maxInfCount[i];
        ownMinInfCount[k] = ownMinInfCount[i];
        ownMaxInfCount[k] = ownMaxInfCount[i];
    }
    // Shrinking comes last because the copies read from the old tail.
    minSum.resize(newCount);
    maxSum.resize(newCount);
    ownMinSum.resize(newCount);
    ownMaxSum.resize(newCount);
    minInfCount.resize(newCount);
    maxInfCount.resize(newCount);
    ownMinInfCount.resize(newCount);
    ownMaxInfCount.resize(newCount);
}
