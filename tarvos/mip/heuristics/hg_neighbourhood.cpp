// The neighbourhood heuristics: RENS and RINS dive in a private search on a
// copy of the LP relaxation, fixing integer columns by branching until a
// target share of the integral columns is fixed, and solve the rest as a
// sub-MIP (or finish the dive's tree depth-first when too little is fixed);
// the reduced-cost sub-MIP applies the bounds that the root reduced costs
// imply for tighter cutoffs.
#include <algorithm>
#include <cmath>
#include <utility>

#include "tarvos/mip/domain/hg_conflict_analysis.h"
#include "tarvos/mip/domain/hg_domain.h"
#include "tarvos/mip/heuristics/hg_fixing_rate_tracker.h"
#include "tarvos/mip/heuristics/hg_primal_heuristics.h"
#include "tarvos/mip/hg_lp_relaxation.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"
#include "tarvos/mip/hg_pseudocost.h"
#include "tarvos/mip/search/hg_search.h"

namespace {
// Fixing a column by branching in the dive's search, then propagating;
// false when the domain became infeasible (the conflict is then analysed).
bool branchAndPropagate(HgSearch& search, HgConflictPool& pool, int col, double value, bool up, double point,
                        bool propagate) {
    HgDomain& dom = search.localdom;
    if (up) search.branchUp(col, value, point);
    else search.branchDown(col, value, point);
    if (!dom.infeasible() && propagate) dom.propagate();
    if (dom.infeasible()) {
        analyzeConflict(dom, pool);
        return false;
    }
    return true;
}

// The value an integral column is fixed at in the fallback step: towards
// the better objective, limited to the domain.
double objectiveFixValue(const HgLp& model, const HgDomain& dom, int c, double v) {
    const double cost = model.col_cost_[c];
    const double f = cost > 0 ? std::ceil(v) : cost < 0 ? std::floor(v) : std::floor(v + 0.5);
    return std::max(dom.col_lower_[c], std::min(dom.col_upper_[c], f));
}

// Sorts the candidates by rounding distance, ties by a hash that mixes the
// column with the length of the fractional list.
template <typename FixValue>
void sortByFixDistance(std::vector<std::pair<int, double>>& cand, std::size_t frac_len, FixValue fix_value) {
    std::vector<std::pair<double, std::uint64_t>> keys(cand.size());
    std::vector<int> order(cand.size());
    for (std::size_t k = 0; k < cand.size(); ++k) {
        const int c = cand[k].first;
        const double v = cand[k].second;
        keys[k] = {std::fabs(fix_value(c, v) - v),
                   HgHashing::hash64((static_cast<std::uint64_t>(c) << 32) + static_cast<std::uint64_t>(frac_len))};
        order[k] = static_cast<int>(k);
    }
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        if (keys[a] != keys[b]) return keys[a] < keys[b];
        return cand[a].first < cand[b].first;
    });
    std::vector<std::pair<int, double>> sorted(cand.size());
    for (std::size_t k = 0; k < cand.size(); ++k) sorted[k] = cand[order[k]];
    cand.swap(sorted);
}

// Fixes the sorted candidates to their fix values, closest first, until the
// fixing rate reaches the target or the roundings moved 0.5 in total; the
// number of bound changes made.
template <typename FixValue>
int fixClosestFirst(HgSearch& search, HgConflictPool& pool, const std::vector<std::pair<int, double>>& cand,
                    FixValue fix_value, bool propagate, HgFixingRateTracker& tracker, double target) {
    HgDomain& dom = search.localdom;
    int changes = 0;
    double rate = tracker.fixingRate();
    double change = 0;
    for (const auto& [c, v] : cand) {
        const double f = fix_value(c, v);
        if (dom.col_lower_[c] < f) {
            ++changes;
            if (!branchAndPropagate(search, pool, c, f, true, v, propagate)) return changes;
            rate = tracker.fixingRate();
        }
        if (dom.col_upper_[c] > f) {
            ++changes;
            if (!branchAndPropagate(search, pool, c, f, false, v, propagate)) return changes;
            rate = tracker.fixingRate();
        }
        if (rate >= target) break;
        change += std::fabs(f - v);
        if (change >= 0.5) break;
    }
    return changes;
}
}  // namespace

int HgPrimalHeuristics::rensFixingStep(HgSearch& search, HgLpRelaxation& lp, HgFixingRateTracker& tracker,
                                       double target) {
    HgMipSolverData& d = *mipsolver.mipdata_;
    const HgLp& model = *mipsolver.model;
    HgDomain& dom = search.localdom;
    const std::vector<double>& x = lp.colValues();
    if (static_cast<int>(x.size()) != model.num_col_) return 0;
    const double feastol = d.feastol;
    double rate = tracker.fixingRate();
    const double stop_rate = std::min(target, 1.0 - (1.0 - rate) * 0.9);
    int changes = 0;
    for (int c : integer_columns) {
        if (dom.col_lower_[c] == dom.col_upper_[c]) continue;
        const double down = std::min(std::floor(x[c] + feastol), dom.col_upper_[c]);
        const double up = std::max(std::ceil(x[c] - feastol), dom.col_lower_[c]);
        if (dom.col_lower_[c] < down) {
            ++changes;
            if (!branchAndPropagate(search, d.conflictPool, c, down, true, down - 0.5, true)) return changes;
        }
        if (dom.col_upper_[c] > up) {
            ++changes;
            if (!branchAndPropagate(search, d.conflictPool, c, up, false, up + 0.5, true)) return changes;
        }
        if (tracker.fixingRate() >= stop_rate) break;
    }
    if (changes != 0) return changes;

    // Nothing to tighten around the LP point: fix fractional columns towards
    // the objective, closest first, until the rounding moved 0.5 in total.
    std::vector<std::pair<int, double>> cand = lp.fractionalColumns();
    const std::size_t frac_len = cand.size();
    auto fix_value = [&](int c, double v) { return objectiveFixValue(model, dom, c, v); };
    sortByFixDistance(cand, frac_len, fix_value);
    return fixClosestFirst(search, d.conflictPool, cand, fix_value, true, tracker, target);
}

int HgPrimalHeuristics::rinsFixingStep(HgSearch& search, HgLpRelaxation& lp, HgFixingRateTracker& tracker,
                                       double target, const std::vector<double>& point) {
    HgMipSolverData& d = *mipsolver.mipdata_;
    const HgLp& model = *mipsolver.model;
    HgDomain& dom = search.localdom;
    const std::vector<double>& x = lp.colValues();
    const std::vector<double>& incumbent = d.incumbent;
    const int n = model.num_col_;
    if (static_cast<int>(x.size()) != n || static_cast<int>(incumbent.size()) != n) return 0;
    const double feastol = d.feastol;
    double rate = tracker.fixingRate();
    int changes = 0;

    std::vector<std::pair<int, double>> cand = lp.fractionalColumns();
    const std::size_t frac_len = cand.size();
    auto agree = std::partition(cand.begin(), cand.end(), [&](const std::pair<int, double>& e) {
        return std::fabs(point[e.first] - incumbent[e.first]) <= feastol;
    });
    bool fix_to_point = true;
    if (agree == cand.begin()) {
        // No fractional column where point and incumbent agree: fix the
        // integer columns whose LP value agrees with the incumbent.
        const double stop_rate = std::min(target, 1.0 - (1.0 - rate) * 0.9);
        for (int c : integer_columns) {
            if (dom.col_lower_[c] == dom.col_upper_[c]) continue;
            if (std::fabs(x[c] - incumbent[c]) > feastol) continue;
            const double f = std::trunc(x[c] + std::copysign(0.5, x[c]));
            if (dom.col_lower_[c] < f) {
                ++changes;
                if (!branchAndPropagate(search, d.conflictPool, c, f, true, f - 0.5, true)) return changes;
                rate = tracker.fixingRate();
            }
            if (f < dom.col_upper_[c]) {
                ++changes;
                if (!branchAndPropagate(search, d.conflictPool, c, f, false, f + 0.5, true)) return changes;
                rate = tracker.fixingRate();
            }
            if (rate >= stop_rate) break;
        }
        if (changes != 0) return changes;
        if (rate >= 0.25) return 0;
        fix_to_point = false;
    } else {
        cand.erase(agree, cand.end());
    }

    auto fix_value = [&](int c, double v) {
        if (!fix_to_point) return objectiveFixValue(model, dom, c, v);
        return std::max(dom.col_lower_[c], std::min(dom.col_upper_[c], std::floor(point[c] + 0.5)));
    };
    sortByFixDistance(cand, frac_len, fix_value);
    return fixClosestFirst(search, d.conflictPool, cand, fix_value, false, tracker, target);
}

void HgPrimalHeuristics::RENS() { neighbourhoodDive(DiveKind::kRens, nullptr); }

void HgPrimalHeuristics::RINS(const std::vector<double>& point) {
    if (static_cast<int>(point.size()) != mipsolver.model->num_col_) return;
    if (mipsolver.mipdata_->incumbent.empty()) return;
    neighbourhoodDive(DiveKind::kRins, &point);
}

void HgPrimalHeuristics::finishDepthFirst(HgSearch& search, int rounds, std::int64_t node_budget) {
    for (int round = 0; round < rounds; ++round) {
        // A dive that ends at an open node hit a limit or its node budget there,
        // or could not branch it: the finish ends with that node on the stack.
        if (search.dive(node_budget) == HgSearch::NodeOutcome::Open) return;
        if (!search.backtrack()) return;
    }
}

void HgPrimalHeuristics::neighbourhoodDive(DiveKind kind, const std::vector<double>* point) {
    HgMipSolverData& d = *mipsolver.mipdata_;
    if (d.domain.infeasible() || !d.lpRelaxation) return;
    const int n = mipsolver.model->num_col_;

    // Columns fixed globally never come back.
    integer_columns.erase(std::remove_if(integer_columns.begin(), integer_columns.end(),
                                         [&](int c) { return d.domain.col_lower_[c] == d.domain.col_upper_[c]; }),
                          integer_columns.end());

    HgPseudocost pseudocost(d.pseudocost);
    HgSearch search(mipsolver, pseudocost);
    search.setHeuristic(true);
    HgLpRelaxation lp(*d.lpRelaxation);
    // A dive branches on the columns as they are.
    lp.setAdjustSymmetricBranching(false);
    lp.setObjectiveLimit(d.upperLimit);
    search.setLpRelaxation(&lp);
    search.setRootNode();
    lp.setBounds(search.localdom.col_lower_, search.localdom.col_upper_);
    search.localdom.forgetChangedColumns();

    double target = drawTargetFixingRate();
    HgFixingRateTracker tracker(mipsolver, search.localdom);
    int target_depth = 1;
    int backtracks = -1;
    auto finish = [&]() {
        addRelaxationIterations(lp.numLpIterations());
    };

    for (;;) {
        // Retry point.
        ++backtracks;
        tracker.reset();
        if (search.depth() > target_depth && !search.backtrackToDepth(target_depth)) {
            finish();
            return;
        }
        // The dive. Its evaluations are no nodes of the MIP: only the
        // depth-first finish below counts the nodes it evaluates.
        for (;;) {
            search.evaluateNode();
            if (search.currentNode().openChildren == 0) {
                ++backtracks;
                if (d.domain.infeasible()) {
                    finish();
                    return;
                }
                if (!search.backtrack()) break;
                tracker.reset();
                continue;
            }
            const double rate = tracker.fixingRate();
            if (rate >= target || backtracks >= 10) break;
            const int changes = kind == DiveKind::kRens ? rensFixingStep(search, lp, tracker, target)
                                                        : rinsFixingStep(search, lp, tracker, target, *point);
            if (changes == 0) break;
        }

        // After the dive.
        if (!search.hasNode()) {
            finish();
            return;
        }
        const double rate = tracker.fixingRate();
        if (rate < 0.1 || (mipsolver.submip && d.improvingSolutionCount > 0)) {
            // Too little fixed for a sub-MIP: finish the dive's tree
            // depth-first for a few rounds.
            // Each round's dive is held to a depth no search of these columns needs
            // unless unbounded integer columns let it step down their ranges one
            // value at a time: the way back from such a path (a conflict analysis
            // at every level) would outlast any limit.
            pseudocost.overrideMinReliable(0);
            const std::int64_t budget = 1000 + 20 * static_cast<std::int64_t>(d.integralColumns.size());
            finishDepthFirst(search, 10, budget);
            finish();
            if (mipsolver.submip) d.nodeCount += search.nodesEvaluated;
            return;
        }
        // The cuts that do not bind at the dive's LP solution stay behind.
        lp.removeNonbindingCuts(false);
        const HgLp& sub_lp = lp.lpSolver().getLp();
        const HgBasis basis = lp.lpSolver().getBasis();
        const int max_nodes = static_cast<int>(std::min<std::int64_t>(200 + d.nodeCount / 20, 2147483647));
        if (static_cast<int>(sub_lp.num_col_) != n) {
            finish();
            return;
        }
        if (solveSubMip(sub_lp, basis, rate, search.localdom.col_lower_, search.localdom.col_upper_, max_nodes)) {
            finish();
            return;
        }
        // Infeasible at the sub-MIP's root: retry from half the depth with
        // half the target rate, within the heuristics' iteration budget.
        const std::int64_t work = lp_iterations + lp.numLpIterations();
        const std::int64_t others = d.lpIterations - d.heuristicLpIterations - d.strongBranchingLpIterations;
        if (d.heuristicLpIterations + work > 100000 + (others >> 1)) {
            finish();
            return;
        }
        target_depth = search.depth() / 2;
        if (target_depth <= 1 || d.checkLimits(0)) {
            finish();
            return;
        }
        target *= 0.5;
    }
}

void HgPrimalHeuristics::reducedCostSubMip() {
    HgMipSolverData& d = *mipsolver.mipdata_;
    if (d.domain.infeasible()) return;
    const double feastol = d.feastol;
    HgDomain& global = d.domain;

    // Lurking bounds of the root reduced costs: each bound holds once the
    // upper limit is at most its cutoff.
    struct Candidate {
        double cutoff;
        HgBoundChange change;
    };
    std::vector<Candidate> cand;
    const HgReducedCostFixing& rc = d.redcostFixing;
    if (!rc.lurkingLowerBounds.empty()) {
        const std::size_t n = std::min(rc.lurkingLowerBounds.size(), rc.lurkingUpperBounds.size());
        for (int c : d.integralColumns) {
            if (static_cast<std::size_t>(c) >= n) continue;
            for (const auto& [cutoff, b] : rc.lurkingLowerBounds[c])
                if (b > global.col_lower_[c])
                    cand.push_back({cutoff, HgBoundChange{static_cast<double>(b), c, HgBoundType::kLower}});
            for (const auto& [cutoff, b] : rc.lurkingUpperBounds[c])
                if (b < global.col_upper_[c])
                    cand.push_back({cutoff, HgBoundChange{static_cast<double>(b), c, HgBoundType::kUpper}});
        }
    }
    if (10 * cand.size() < d.integralColumns.size()) return;
    std::sort(cand.begin(), cand.end(), [](const Candidate& a, const Candidate& b) {
        if (a.cutoff != b.cutoff) return a.cutoff > b.cutoff;
        if (a.change.column != b.change.column) return a.change.column < b.change.column;
        return a.change.boundtype < b.change.boundtype;
    });

    HgDomain copy(global);
    HgFixingRateTracker tracker(mipsolver, copy);
    const double threshold = d.lowerBound + feastol;
    for (const Candidate& k : cand) {
        if (k.cutoff <= threshold) break;
        const HgBoundChange& ch = k.change;
        if (ch.boundtype == HgBoundType::kLower ? copy.col_lower_[ch.column] >= ch.boundval
                                                : copy.col_upper_[ch.column] <= ch.boundval)
            continue;
        copy.changeBound(ch, kHgReasonBranching);
        if (!copy.infeasible()) copy.propagate();
        while (copy.infeasible()) {
            // No solution below this cutoff has the bound: every solution
            // has an objective of at least the cutoff.
            analyzeConflict(copy, d.conflictPool);
            const double old = d.lowerBound;
            const double raised = std::max(d.lowerBound, k.cutoff);
            if (raised != old) {
                if (mipsolver.submip) d.lowerBound = raised;
                else d.updateLowerBound(raised);
            }
            if (copy.branchingPositions().empty()) break;
            copy.backtrack();
            tracker.reset();
            copy.propagate();
        }
        if (copy.infeasible()) break;
        if (tracker.fixingRate() >= 0.5) break;
    }
    if (copy.infeasible()) return;
    const double rate = tracker.fixingRate();
    if (rate < 0.3) return;
    const int max_nodes = static_cast<int>(std::min<std::int64_t>(200 + d.nodeCount / 20, 2147483647));
    solveSubMip(*mipsolver.model, d.rootLpBasis, rate, copy.col_lower_, copy.col_upper_, max_nodes);
}
