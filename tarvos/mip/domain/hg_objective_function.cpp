/*
 * Collects the columns with a nonzero cost and orders them binary, other integral, continuous,
 * with their costs in a parallel array. The clique step then groups binary columns by the literal
 * of smaller cost contribution and reorders only the binary front. It relies on the counts set at
 * construction, and afterwards partition starts index directly into the column list.
 */
#include "tarvos/mip/domain/hg_objective_function.h"

#include <algorithm>
#include <cmath>

#include "tarvos/base/hg_lp.h"
#include "tarvos/mip/clique/hg_clique_table.h"
#include "tarvos/mip/hg_mip_solver.h"

namespace {
// Moves the entries that satisfy the test to the front by swapping with the
// nearest passing entry from the back; returns their number.
template <typename Test>
int swapPartition(std::vector<int>& cols, int count, Test test) {
    int front = 0, back = count - 1;
    while (front <= back) {
        if (test(cols[front])) {
            ++front;
            continue;
        }
        while (back > front && !test(cols[back])) --back;
        // The entry at front has already failed the test here, so front is the number of passing
        // entries. The order within either part is not kept.
        if (back <= front) break;
        std::swap(cols[front], cols[back]);
        ++front;
        --back;
    }
    return front;
}

std::uint64_t columnHash(std::uint64_t c) {
    return ((c * 0x80c8963be3e4c2f3ull - 0x6110353018cfe21dull) >> 32) ^ (c * 0x8a183895eeac1536ull + 0x1da24fc66dd63e32ull);
}
}  // namespace

HgObjectiveFunction::HgObjectiveFunction(const HgMipSolver& mipsolver) : model(mipsolver.model) {
    const HgLp& lp = *model;
    const int n = lp.num_col_;
    costColumns.reserve(n);
    for (int i = 0; i < n; ++i)
        if (lp.col_cost_[i] != 0.0 || std::isnan(lp.col_cost_[i])) costColumns.push_back(i);
    partitionPosition.assign(n, -1);
    partitionStart.assign(1, 0);
    if (costColumns.empty()) {
        integralCount = binaryCount = 0;
        integralScale = 1.0;
        return;
    }
    const int ncost = static_cast<int>(costColumns.size());
    auto integral = [&](int c) { return !lp.integrality_.empty() && lp.integrality_[c] != HgVarType::kContinuous; };
    integralCount = swapPartition(costColumns, ncost, integral);
    // Only the integral prefix is permuted, so binaries lead without disturbing the integral
    // count. Any integral column with model bounds 0 and 1 qualifies.
    binaryCount = integralCount > 0 ? swapPartition(costColumns, integralCount, [&](int c) {
        return lp.col_lower_[c] == 0.0 && lp.col_upper_[c] == 1.0;
    })
                                    : 0;
    costValues.resize(costColumns.size());
    for (int k = 0; k < ncost; ++k) costValues[k] = lp.col_cost_[costColumns[k]];
    integralScale = 0;
}

void HgObjectiveFunction::buildCliquePartition(HgCliqueTable& cliquetable) {
    if (binaryCount <= 1) return;
    const HgLp& lp = *model;
    std::vector<HgCliqueTable::CliqueVar> lits;
    lits.reserve(binaryCount);
    for (int k = 0; k < binaryCount; ++k) {
        const int c = costColumns[k];
        // A negative cost is cheapest at 1, any other at 0.
        lits.emplace_back(c, lp.col_cost_[c] < 0 ? 1 : 0);
    }
    std::vector<int> starts;
    cliquetable.partitionIntoCliques(lp.col_cost_, lits, starts);
    const int nparts = static_cast<int>(starts.size()) - 1;
    if (nparts == binaryCount || nparts <= 0) {
        partitionStart.assign(1, 0);
        return;
    }
    partitionStart.assign(1, 0);
    int c = 0, k = 0;
    std::vector<int> newStart;
    for (int p = 0; p < nparts; ++p) {
        // Singletons are dropped and keep position -1. Starts 0, 3, 4, 6 give groups of 3, 1 and
        // 2, so the stored starts become 0, 3, 5.
        if (starts[p + 1] - starts[p] < 2) continue;
        newStart.push_back(c);
        for (int i = starts[p]; i < starts[p + 1]; ++i) partitionPosition[lits[i].col] = c++;
        ++k;
    }
    newStart.push_back(c);
    partitionStart = newStart;
    std::sort(costColumns.begin(), costColumns.begin() + binaryCount, [&](int a, int b) {
        // As unsigned, -1 becomes the largest value, so columns outside a partition sort last.
        // Positions 0 to c-1 are distinct, so the column with position p lands at index p.
        const std::uint32_t pa = static_cast<std::uint32_t>(partitionPosition[a]);
        const std::uint32_t pb = static_cast<std::uint32_t>(partitionPosition[b]);
        if (pa != pb) return pa < pb;
        const std::uint64_t ha = columnHash(static_cast<std::uint64_t>(a));
        const std::uint64_t hb = columnHash(static_cast<std::uint64_t>(b));
        // Only unpartitioned columns tie on position; the index settles equal hashes, keeping the
        // order strict and deterministic.
        if (ha != hb) return ha < hb;
        return a < b;
    });
    // The sort moved only the binary front, so later values still match their columns.
    for (int i = 0; i < binaryCount; ++i) costValues[i] = lp.col_cost_[costColumns[i]];
}
