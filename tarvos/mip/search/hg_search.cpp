#include "tarvos/mip/search/hg_search.h"

#include <algorithm>
#include <cmath>

#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"
#include "tarvos/mip/hg_pseudocost.h"
#include "tarvos/mip/search/hg_node_queue.h"
#include "tarvos/mip/search/hg_redcost_fixing.h"
#include "tarvos/mip/clique/hg_mip_clique_hooks.h"
#include "tarvos/mip/cuts/hg_cut_generator.h"
#include "tarvos/mip/domain/hg_conflict_analysis.h"

namespace {
double treeWeight(int depth) { return std::ldexp(1.0, 1 - depth); }

HgBoundChange flipped(const HgBoundChange& c) {
    if (c.boundtype == HgBoundType::kLower) return HgBoundChange{c.boundval - 1, c.column, HgBoundType::kUpper};
    return HgBoundChange{c.boundval + 1, c.column, HgBoundType::kLower};
}
}  // namespace

HgSearch::HgSearch(HgMipSolver& solver, HgPseudocost& pseudocost)
    : localdom(solver.mipdata_->domain), mipsolver(solver), pseudocost_(pseudocost) {}

// Back to the global bounds in place (a copy only when the global domain
// was rebuilt): copying the watch lists of every conflict per reset is slow.
void HgSearch::resetLocalDomain() { localdom.setChangeStack(mipsolver.mipdata_->domain, {}, {}); }

void HgSearch::setRootNode() {
    resetLocalDomain();
    nodestack_.clear();
    NodeData root;
    root.lower_bound = mipsolver.mipdata_->lowerBound;
    root.estimate = root.lower_bound;
    root.depth = 1;
    nodestack_.push_back(root);
    pending_col_ = -1;
}

void HgSearch::installNode(std::vector<HgBoundChange>&& changes, std::vector<int>&& branchings,
                           double lower_bound, double estimate, int depth, std::shared_ptr<const HgBasis> basis) {
    nodestack_.clear();
    localdom.setChangeStack(mipsolver.mipdata_->domain, changes, branchings);
    NodeData node;
    node.lower_bound = lower_bound;
    node.estimate = estimate;
    node.depth = depth;
    node.domchgStackPos = 0;
    node.nodeBasis = std::move(basis);
    node.installBasis = node.nodeBasis != nullptr;
    nodestack_.push_back(std::move(node));
    pending_col_ = -1;
}

void HgSearch::pruneCurrent(const NodeData& node, bool) {
    if (!heuristic_) mipsolver.mipdata_->prunedTreeWeight += treeWeight(node.depth);
    nodestack_.back().opensubtrees = 0;
}

double HgSearch::computeEstimate() const { return lp_->pseudocostEstimate(pseudocost_); }

HgSearch::NodeResult HgSearch::evaluateNode() {
    HgMipSolverData& d = *mipsolver.mipdata_;
    NodeData& node = nodestack_.back();
    ++nnodes;
    node.evaluated = true;
    localdom.propagate();
    hgSymmetryFixingAtNode(d.symmetries, localdom);
    if (localdom.infeasible()) {
        pruneCurrent(node, false);
        pending_col_ = -1;
        return NodeResult::kDomainInfeasible;
    }
    if (node.lower_bound >= d.upperLimit) {
        pruneCurrent(node, true);
        pending_col_ = -1;
        return NodeResult::kBoundExceeding;
    }
    if (node.lower_bound > d.optimalityLimit) {
        if (!heuristic_) d.gapClosedLowerBound = std::min(d.gapClosedLowerBound, node.lower_bound);
        pruneCurrent(node, true);
        pending_col_ = -1;
        return NodeResult::kBoundExceeding;
    }
    if (node.installBasis && node.nodeBasis) {
        lp_->setStoredBasis(node.nodeBasis);
        node.installBasis = false;
    }
    const std::int64_t it_before = lp_->numLpIterations();
    lp_->setObjectiveLimit(d.upperLimit);
    const HgLpRelaxation::Status status = lp_->resolveLp(&localdom);
    lpiterations += lp_->numLpIterations() - it_before;
    if (status == HgLpRelaxation::Status::kInfeasible) {
        addLpInfeasibilityConflict();
        if (pending_col_ >= 0) pseudocost_.addObservation(pending_col_, pending_delta_, std::max(1.0, std::fabs(pending_parent_obj_)));
        pending_col_ = -1;
        pruneCurrent(node, false);
        return NodeResult::kLpInfeasible;
    }
    if (!HgLpRelaxation::scaledOptimal(status)) {
        // No bound from this LP: the node stays open with the parent's
        // bound and is branched on an unfixed integer column.
        pending_col_ = -1;
        node.lp_objective = node.lower_bound;
        bool any_unfixed = false;
        for (int j : d.integerColumns) any_unfixed = any_unfixed || !localdom.isFixed(j);
        if (!any_unfixed) {
            hgDevLog(mipsolver.logOptions(), HgLogType::kWarning, "Node LP failed with all integer columns fixed\n");
            pruneCurrent(node, false);
            return NodeResult::kLpInfeasible;
        }
        node.opensubtrees = 2;
        return NodeResult::kOpen;
    }
    const double obj = lp_->objective();
    if (status == HgLpRelaxation::Status::kOptimal || status == HgLpRelaxation::Status::kDualFeasibleOnly)
        node.lower_bound = std::max(node.lower_bound, obj);
    node.lp_objective = obj;
    if (pending_col_ >= 0 && std::isfinite(pending_parent_obj_) && std::isfinite(obj))
        pseudocost_.addObservation(pending_col_, pending_delta_, obj - pending_parent_obj_);
    pending_col_ = -1;
    if (node.lower_bound >= d.upperLimit) {
        addCutoffConflict();
        pruneCurrent(node, true);
        return NodeResult::kBoundExceeding;
    }
    if (node.lower_bound > d.optimalityLimit) {
        // Within the gap tolerances of the incumbent: closed, its bound kept.
        if (!heuristic_) d.gapClosedLowerBound = std::min(d.gapClosedLowerBound, node.lower_bound);
        pruneCurrent(node, true);
        return NodeResult::kBoundExceeding;
    }
    if (lp_->fractionalColumns().empty() && status == HgLpRelaxation::Status::kOptimal) {
        d.checkAndAddSolution(lp_->colValues(), solutionSource(kSolutionSourceEvaluateNode));
        pruneCurrent(node, false);
        return NodeResult::kBoundExceeding;
    }
    if (d.upperLimit < kHgInf) {
        // Basic integer columns at a bound get the duals they would have as
        // nonbasic ones, so reduced-cost fixing reaches them as well.
        if (!heuristic_) {
            const double gap = d.upperLimit - obj;
            lp_->assignDegenerateDuals(gap + std::max(d.epsilon * gap, 10 * d.feastol), &localdom);
        }
        if (status == HgLpRelaxation::Status::kOptimal)
            HgRedcostFixing::propagateRedCost(mipsolver, localdom, *lp_, d.upperLimit);
    } else if (!heuristic_) {
        // Without an incumbent only the conflicts of columns that cannot
        // leave their bound are of use.
        lp_->assignDegenerateDuals(kHgInf, &localdom);
        localdom.propagate();
    }
    if (localdom.infeasible()) {
        pruneCurrent(node, false);
        return NodeResult::kDomainInfeasible;
    }
    node.estimate = computeEstimate();
    node.opensubtrees = 2;
    return NodeResult::kOpen;
}

void HgSearch::addCutoffConflict() {
    HgMipSolverData& d = *mipsolver.mipdata_;
    if (d.upperLimit == kHgInf || d.domain.infeasible()) return;
    double rhs = 0;
    if (!lp_->buildDualProof(d.domain, d.upperLimit, proof_inds_, proof_vals_, rhs)) return;
    analyzeProofConflict(localdom, proof_inds_.data(), proof_vals_.data(), static_cast<int>(proof_inds_.size()), rhs,
                         d.conflictPool);
    HgCutGenerator cutGen(*lp_, d.cutpool);
    cutGen.conflictFromProof(localdom, proof_inds_, proof_vals_, rhs);
}

void HgSearch::addLpInfeasibilityConflict() {
    HgMipSolverData& d = *mipsolver.mipdata_;
    if (!lp_->proofStored() || d.domain.infeasible()) return;
    proof_inds_ = lp_->proofIndices();
    proof_vals_ = lp_->proofValues();
    analyzeProofConflict(localdom, proof_inds_.data(), proof_vals_.data(), static_cast<int>(proof_inds_.size()),
                         lp_->proofRhs(), d.conflictPool);
    double rhs = lp_->proofRhs();
    HgCutGenerator cutGen(*lp_, d.cutpool);
    cutGen.conflictFromProof(localdom, proof_inds_, proof_vals_, rhs);
}

int HgSearch::selectBranchingCandidate(double& up_estimate, double& down_estimate) {
    HgMipSolverData& d = *mipsolver.mipdata_;
    cand_ = lp_->fractionalColumns();
    if (cand_.empty()) {
        // Fallback without an LP point: the unfixed integer column of
        // widest domain, split at its middle.
        int best = -1;
        double width = -1;
        for (int j : d.integerColumns) {
            const double w = localdom.col_upper_[j] - localdom.col_lower_[j];
            if (w > width && w > 0) {
                width = w;
                best = j;
            }
        }
        if (best < 0) return -1;
        const double lo = localdom.col_lower_[best], up = localdom.col_upper_[best];
        double mid = std::isinf(lo) ? (std::isinf(up) ? 0.5 : up - 0.5) : (std::isinf(up) ? lo + 0.5 : std::floor((lo + up) / 2) + 0.5);
        cand_.emplace_back(best, mid);
        up_estimate = down_estimate = nodestack_.back().lower_bound;
        return 0;
    }
    const NodeData& node = nodestack_.back();
    const double node_obj = node.lp_objective;
    int best = -1;
    double best_score = -1;
    double best_up = 0, best_down = 0;
    // Reliability branching: unreliable candidates of highest pseudocost
    // score are strong-branched with a small iteration limit.
    std::vector<std::pair<double, int>>& order = sb_order_;
    order.clear();
    for (int k = 0; k < static_cast<int>(cand_.size()); ++k)
        order.emplace_back(-pseudocost_.getScore(cand_[k].first, cand_[k].second), k);
    std::sort(order.begin(), order.end());
    sb_closed_side_ = -1;
    const int max_sb = 8;
    int num_sb = 0;
    std::shared_ptr<const HgBasis> basis;
    const bool can_sb = lp_->status() == HgLpRelaxation::Status::kOptimal && std::isfinite(node_obj);
    std::vector<double>& saved_lower = sb_lower_;
    std::vector<double>& saved_upper = sb_upper_;
    int lookahead_without_gain = 0;
    int saved_limit = 0;
    bool best_sb = false;
    for (const auto& entry : order) {
        const int k = entry.second;
        const int col = cand_[k].first;
        const double v = cand_[k].second;
        double upcost = pseudocost_.getPseudocostUp(col, v);
        double downcost = pseudocost_.getPseudocostDown(col, v);
        bool sb_done = false;
        if (can_sb && !pseudocost_.isReliable(col) && num_sb < max_sb && lookahead_without_gain < 4) {
            if (!basis) {
                saved_limit = lp_->lpSolver().getOptions().simplex_iteration_limit;
                lp_->keepBasisCopy();
                basis = lp_->storedBasis();
                saved_lower = localdom.col_lower_;
                saved_upper = localdom.col_upper_;
                lp_->setSimplexIterationLimit(
                    static_cast<int>(std::max<double>(100.0, 2.0 * lp_->avgSolveIterations())));
            }
            ++num_sb;
            sb_done = true;
            double child_obj[2] = {kHgInf, kHgInf};
            for (int side = 0; side < 2; ++side) {
                std::vector<double>& lo = saved_lower;
                std::vector<double>& up = saved_upper;
                const double old_lo = lo[col], old_up = up[col];
                if (side == 0) up[col] = std::floor(v);
                else lo[col] = std::ceil(v);
                lp_->setBounds(lo, up);
                lp_->setStoredBasis(basis);
                const std::int64_t before = lp_->numLpIterations();
                const HgLpRelaxation::Status s = lp_->resolveLp(nullptr, false);
                sbiterations += lp_->numLpIterations() - before;
                lo[col] = old_lo;
                up[col] = old_up;
                if (s == HgLpRelaxation::Status::kInfeasible) child_obj[side] = kHgInf;
                else if (s == HgLpRelaxation::Status::kOptimal || s == HgLpRelaxation::Status::kDualFeasibleOnly)
                    child_obj[side] = lp_->objective();
                else child_obj[side] = node_obj;
                if (s == HgLpRelaxation::Status::kOptimal && lp_->fractionalColumns().empty() &&
                    child_obj[side] < d.upperLimit)
                    d.checkAndAddSolution(lp_->colValues(), solutionSource(kSolutionSourceBranching));
            }
            if (std::isfinite(child_obj[0])) pseudocost_.addObservation(col, -(v - std::floor(v)), child_obj[0] - node_obj);
            if (std::isfinite(child_obj[1])) pseudocost_.addObservation(col, std::ceil(v) - v, child_obj[1] - node_obj);
            downcost = std::min(child_obj[0], 1e300) - node_obj;
            upcost = std::min(child_obj[1], 1e300) - node_obj;
            if (child_obj[0] >= d.upperLimit || child_obj[1] >= d.upperLimit) {
                // One side is pruned at once: branch here; the other side
                // takes the node's place (branch()).
                sb_closed_side_ = child_obj[0] >= d.upperLimit ? (child_obj[1] >= d.upperLimit ? 2 : 0) : 1;
                sb_child_bound_[0] = child_obj[0];
                sb_child_bound_[1] = child_obj[1];
                best = k;
                best_up = upcost;
                best_down = downcost;
                best_score = kHgInf;
                best_sb = true;
                break;
            }
        }
        const double score = pseudocost_.getScore(col, upcost, downcost);
        if (score > best_score) {
            best_score = score;
            best = k;
            best_up = upcost;
            best_down = downcost;
            best_sb = sb_done;
            lookahead_without_gain = 0;
        } else {
            ++lookahead_without_gain;
        }
    }
    if (basis) {
        // Back to the node LP.
        lp_->setBounds(localdom.col_lower_, localdom.col_upper_);
        lp_->setStoredBasis(basis);
        lp_->setSimplexIterationLimit(saved_limit);
        lp_->resolveLp(nullptr);
    }
    up_estimate = node_obj + best_up;
    down_estimate = node_obj + best_down;
    best_is_bound_ = best >= 0 && best_sb;
    return best;
}

HgSearch::NodeResult HgSearch::branch() {
    if (nodestack_.back().opensubtrees != 2) return NodeResult::kOpen;
    double up_est = 0, down_est = 0;
    // A dual degenerate LP makes strong branching and the cost part of the
    // score of little use: the factor shifts the score to the inference and
    // conflict parts, and from 10 on every candidate counts as reliable.
    const int minReliable = pseudocost_.minReliable();
    const double degeneracy = lp_->degeneracyFactor(localdom);
    pseudocost_.setDegeneracyWeight(degeneracy);
    if (degeneracy >= 10) pseudocost_.setMinReliable(0);
    const int k = selectBranchingCandidate(up_est, down_est);
    pseudocost_.setMinReliable(minReliable);
    pseudocost_.setDegeneracyWeight(1.0);
    if (k < 0) {
        pruneCurrent(nodestack_.back(), false);
        return NodeResult::kOpen;
    }
    const int col = cand_[k].first;
    const double v = cand_[k].second;
    NodeData& node = nodestack_.back();
    if (sb_closed_side_ == 2) {
        // Both children cut off: the node is closed.
        sb_closed_side_ = -1;
        pruneCurrent(node, true);
        return NodeResult::kOpen;
    }
    const int closed_side = sb_closed_side_;
    sb_closed_side_ = -1;
    const bool up_first = closed_side >= 0 ? closed_side == 0
                                           : up_est < down_est || (up_est == down_est && v - std::floor(v) >= 0.5);
    HgBoundChange decision = up_first ? HgBoundChange{std::ceil(v), col, HgBoundType::kLower}
                                      : HgBoundChange{std::floor(v), col, HgBoundType::kUpper};
    node.branchingdecision = decision;
    node.branching_point = v;
    node.opensubtrees = closed_side >= 0 ? 0 : 1;
    node.depthSkipped = closed_side >= 0;
    lp_->keepBasisCopy();
    node.nodeBasis = lp_->storedBasis();
    NodeData child;
    // Strong-branching objectives bound both children; pseudocost
    // estimates do not.
    child.lower_bound = node.lower_bound;
    if (best_is_bound_ && std::isfinite(std::min(up_est, down_est)))
        child.lower_bound = std::max(node.lower_bound, std::min(up_est, down_est));
    child.estimate = node.estimate;
    child.lp_objective = node.lp_objective;
    // A child that replaces its closed sibling keeps the node's depth, so
    // the tree weight it closes includes the sibling's.
    child.depth = closed_side >= 0 ? node.depth : node.depth + 1;
    if (closed_side >= 0) {
        const double bound = sb_child_bound_[up_first ? 1 : 0];
        if (std::isfinite(bound)) child.lower_bound = std::max(child.lower_bound, bound);
    }
    child.domchgStackPos = localdom.stackSize();
    pending_col_ = col;
    pending_delta_ = up_first ? std::ceil(v) - v : -(v - std::floor(v));
    pending_parent_obj_ = node.lp_objective;
    nodestack_.push_back(child);
    localdom.changeBound(decision, kHgReasonBranching);
    return NodeResult::kBranched;
}

HgSearch::NodeResult HgSearch::dive() {
    NodeResult result = NodeResult::kOpen;
    if (!nodestack_.back().evaluated) result = evaluateNode();
    while (nodestack_.back().opensubtrees == 2) {
        if (mipsolver.mipdata_->checkLimits(nnodes)) {
            limitReached = true;
            return NodeResult::kOpen;
        }
        if (branch() != NodeResult::kBranched) break;
        result = evaluateNode();
    }
    return result;
}

bool HgSearch::backtrack() {
    while (!nodestack_.empty()) {
        localdom.backtrackToPosition(nodestack_.back().domchgStackPos);
        nodestack_.pop_back();
        if (nodestack_.empty()) break;
        NodeData& parent = nodestack_.back();
        if (parent.opensubtrees == 0) continue;
        parent.opensubtrees = 0;
        const HgBoundChange sibling = flipped(parent.branchingdecision);
        NodeData child;
        child.lower_bound = parent.lower_bound;
        child.estimate = parent.estimate;
        child.lp_objective = parent.lp_objective;
        child.depth = parent.depth + 1;
        child.domchgStackPos = localdom.stackSize();
        child.nodeBasis = parent.nodeBasis;
        child.installBasis = true;
        const double v = parent.branching_point;
        pending_col_ = sibling.column;
        pending_delta_ = sibling.boundtype == HgBoundType::kLower ? std::ceil(v) - v : -(v - std::floor(v));
        pending_parent_obj_ = parent.lp_objective;
        nodestack_.push_back(std::move(child));
        localdom.changeBound(sibling, kHgReasonBranching);
        return true;
    }
    resetLocalDomain();
    return false;
}

bool HgSearch::backtrackInPlunge(HgNodeQueue& queue) {
    HgMipSolverData& d = *mipsolver.mipdata_;
    while (!nodestack_.empty()) {
        localdom.backtrackToPosition(nodestack_.back().domchgStackPos);
        nodestack_.pop_back();
        if (nodestack_.empty()) break;
        const int top = static_cast<int>(nodestack_.size()) - 1;
        NodeData& parent = nodestack_[top];
        if (parent.opensubtrees == 0) continue;
        parent.opensubtrees = 0;
        const HgBoundChange sibling = flipped(parent.branchingdecision);
        const double child_lb = parent.lower_bound;
        if (child_lb >= d.upperLimit) {
            d.prunedTreeWeight += treeWeight(parent.depth + 1);
            continue;
        }
        // The remaining child goes to the queue when it cannot improve within
        // the gap tolerances, or when the nearest ancestor with an open child
        // promises clearly more than it.
        bool to_queue = child_lb > d.optimalityLimit;
        if (!to_queue) {
            const int col = sibling.column;
            const double x = parent.branching_point;
            const double s = sibling.boundtype == HgBoundType::kLower ? pseudocost_.upBranchScore(col, x)
                                                                        : pseudocost_.downBranchScore(col, x);
            for (int k = top - 1; k >= 0; --k) {
                const NodeData& a = nodestack_[k];
                if (a.opensubtrees == 0) continue;
                const int ac = a.branchingdecision.column;
                const double ax = a.branching_point;
                const bool taken_up = a.branchingdecision.boundtype == HgBoundType::kLower;
                const double own = taken_up ? pseudocost_.upBranchScore(ac, ax) : pseudocost_.downBranchScore(ac, ax);
                const double other = taken_up ? pseudocost_.downBranchScore(ac, ax) : pseudocost_.upBranchScore(ac, ax);
                to_queue = other - own > s + d.feastol;
                break;
            }
        }
        if (to_queue) {
            std::vector<int> branchings;
            std::vector<HgBoundChange> changes = nodeChanges(localdom.stackSize(), branchings);
            branchings.push_back(static_cast<int>(changes.size()));
            changes.push_back(sibling);
            queue.emplaceNode(std::move(changes), std::move(branchings), child_lb, parent.estimate, parent.depth + 1,
                              parent.nodeBasis);
            continue;
        }
        NodeData child;
        child.lower_bound = child_lb;
        child.estimate = parent.estimate;
        child.lp_objective = parent.lp_objective;
        child.depth = parent.depth + 1;
        child.domchgStackPos = localdom.stackSize();
        child.nodeBasis = parent.nodeBasis;
        child.installBasis = true;
        const double v = parent.branching_point;
        pending_col_ = sibling.column;
        pending_delta_ = sibling.boundtype == HgBoundType::kLower ? std::ceil(v) - v : -(v - std::floor(v));
        pending_parent_obj_ = parent.lp_objective;
        nodestack_.push_back(std::move(child));
        localdom.changeBound(sibling, kHgReasonBranching);
        return true;
    }
    resetLocalDomain();
    return false;
}

std::vector<HgBoundChange> HgSearch::nodeChanges(int cutoff, std::vector<int>& branchings) const {
    // A queued node keeps the current change of each column bound only.
    (void)cutoff;
    std::vector<HgBoundChange> changes;
    localdom.reducedChangeStack(changes, branchings);
    return changes;
}

void HgSearch::queueOpenNodes() {
    HgMipSolverData& d = *mipsolver.mipdata_;
    const int n = static_cast<int>(nodestack_.size());
    // From the top down, undoing the local domain to each node's state.
    for (int i = n - 1; i >= 0; --i) {
        const NodeData& node = nodestack_[i];
        if (i + 1 == n) {
            if (node.opensubtrees != 2) continue;
            std::vector<int> branchings;
            std::vector<HgBoundChange> changes = nodeChanges(localdom.stackSize(), branchings);
            d.nodeQueue.emplaceNode(std::move(changes), std::move(branchings), node.lower_bound, node.estimate,
                                    node.depth, node.nodeBasis);
            continue;
        }
        if (node.opensubtrees != 1) continue;
        localdom.backtrackToPosition(nodestack_[i + 1].domchgStackPos);
        std::vector<int> branchings;
        std::vector<HgBoundChange> changes = nodeChanges(localdom.stackSize(), branchings);
        branchings.push_back(static_cast<int>(changes.size()));
        changes.push_back(flipped(node.branchingdecision));
        d.nodeQueue.emplaceNode(std::move(changes), std::move(branchings), node.lower_bound, node.estimate,
                                node.depth + 1, node.nodeBasis);
    }
    nodestack_.clear();
    resetLocalDomain();
    pending_col_ = -1;
}

void HgSearch::queueCurrentNode() {
    HgMipSolverData& d = *mipsolver.mipdata_;
    NodeData& node = nodestack_.back();
    std::vector<int> branchings;
    std::vector<HgBoundChange> changes = nodeChanges(localdom.stackSize(), branchings);
    lp_->keepBasisCopy();
    d.nodeQueue.emplaceNode(std::move(changes), std::move(branchings), node.lower_bound, node.estimate, node.depth,
                            lp_->storedBasis());
    node.opensubtrees = 0;
}

void HgSearch::flushCounters() {
    HgMipSolverData& d = *mipsolver.mipdata_;
    d.nodeCount += nnodes;
    d.strongBranchingLpIterations += sbiterations;
    nnodes = 0;
    lpiterations = 0;
    sbiterations = 0;
}

void HgSearch::branchOn(const HgBoundChange& decision, double branchpoint) {
    NodeData& node = nodestack_.back();
    node.branchingdecision = decision;
    node.branching_point = branchpoint;
    node.opensubtrees = 1;
    if (node.evaluated) {
        lp_->keepBasisCopy();
        node.nodeBasis = lp_->storedBasis();
    }
    NodeData child;
    child.lower_bound = node.lower_bound;
    child.estimate = node.estimate;
    child.lp_objective = node.lp_objective;
    child.depth = node.depth + 1;
    child.domchgStackPos = localdom.stackSize();
    child.nodeBasis = node.nodeBasis;
    pending_col_ = -1;
    nodestack_.push_back(std::move(child));
    localdom.changeBound(decision, kHgReasonBranching);
}

void HgSearch::branchUp(int col, double newlb, double branchpoint) {
    branchOn(HgBoundChange{newlb, col, HgBoundType::kLower}, branchpoint);
}

void HgSearch::branchDown(int col, double newub, double branchpoint) {
    branchOn(HgBoundChange{newub, col, HgBoundType::kUpper}, branchpoint);
}

bool HgSearch::backtrackToDepth(int depth) {
    if (nodestack_.empty()) return false;
    while (static_cast<int>(nodestack_.size()) > std::max(depth, 1) + 1) {
        localdom.backtrackToPosition(nodestack_.back().domchgStackPos);
        nodestack_.pop_back();
    }
    return backtrack();
}
