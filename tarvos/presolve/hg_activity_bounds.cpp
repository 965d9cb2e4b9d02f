#include "tarvos/presolve/hg_activity_bounds.h"

#include <utility>

void HgActivityBounds::varUpperChanged(int i, int v, double a, double oldUpper) {
    const double cur = (*upper_)[v];
    double oldTight, newTight;
    if ((*implUpperOrigin_)[v] == i) {
        oldTight = oldUpper;
        newTight = cur;
    } else {
        oldTight = std::min(oldUpper, (*implUpper_)[v]);
        newTight = std::min(cur, (*implUpper_)[v]);
    }
    HgDoubleDouble& tsum = a > 0 ? maxSum[i] : minSum[i];
    int& tcount = a > 0 ? maxInfCount[i] : minInfCount[i];
    if (oldTight != newTight) {
        put(tsum, tcount, oldTight, a, -1);
        put(tsum, tcount, newTight, a, 1);
    }
    HgDoubleDouble& osum = a > 0 ? ownMaxSum[i] : ownMinSum[i];
    int& ocount = a > 0 ? ownMaxInfCount[i] : ownMinInfCount[i];
    put(osum, ocount, oldUpper, a, -1);
    put(osum, ocount, cur, a, 1);
}

void HgActivityBounds::varLowerChanged(int i, int v, double a, double oldLower) {
    const double cur = (*lower_)[v];
    double oldTight, newTight;
    if ((*implLowerOrigin_)[v] == i) {
        oldTight = oldLower;
        newTight = cur;
    } else {
        oldTight = std::max(oldLower, (*implLower_)[v]);
        newTight = std::max(cur, (*implLower_)[v]);
    }
    HgDoubleDouble& tsum = a > 0 ? minSum[i] : maxSum[i];
    int& tcount = a > 0 ? minInfCount[i] : maxInfCount[i];
    if (oldTight != newTight) {
        put(tsum, tcount, oldTight, a, -1);
        put(tsum, tcount, newTight, a, 1);
    }
    HgDoubleDouble& osum = a > 0 ? ownMinSum[i] : ownMaxSum[i];
    int& ocount = a > 0 ? ownMinInfCount[i] : ownMaxInfCount[i];
    put(osum, ocount, oldLower, a, -1);
    put(osum, ocount, cur, a, 1);
}

void HgActivityBounds::rescaleSum(int i, double s) {
    for (auto* v : {&minSum[i], &maxSum[i], &ownMinSum[i], &ownMaxSum[i]}) *v = (*v) * s;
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
    minSum.resize(newCount);
    maxSum.resize(newCount);
    ownMinSum.resize(newCount);
    ownMaxSum.resize(newCount);
    minInfCount.resize(newCount);
    maxInfCount.resize(newCount);
    ownMinInfCount.resize(newCount);
    ownMaxInfCount.resize(newCount);
}
