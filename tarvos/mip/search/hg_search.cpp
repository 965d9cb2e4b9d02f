/*
 * Runs branch and bound along one path of nodes: nodePath holds a record per level, and localdom
 * stacks the bound changes made on the way down. A dive evaluates the top node by propagation, LP
 * and reduced-cost fixing, branches it and descends; backtracking then flips the branching of the
 * nearest record with an open child. The openChildren value steers this: 2 lets a node be
 * branched, 1 leaves a sibling to visit, 0 is closed. Strong branching borrows localdom and lp_,
 * so its trials are undone afterwards. A path must be started with setRootNode or
 * startFromQueuedNode before anything is evaluated.
 */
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
#include "tarvos/mip/symmetry/hg_symmetry.h"

namespace {

// Complement of an integer branching: x >= 4 turns into x <= 3, and x <= 3 into x >= 4. The step
// of 1 loses no solution only because the column is integer and the bound is integral.
HgBoundChange flipped(const HgBoundChange& c) {
    if (c.boundtype == HgBoundType::kLower) return HgBoundChange{c.boundval - 1, c.column, HgBoundType::kUpper};
    return HgBoundChange{c.boundval + 1, c.column, HgBoundType::kLower};
}
}  // namespace

// The solver's mipdata_ must exist already, since localdom is initialised from its domain. The
// relaxation lp_ is not among the initialisers, yet evaluation, branching and backtracking go
// through it, so it has to be set before they run.
HgSearch::HgSearch(HgMipSolver& solver, HgPseudocost& pseudocost)
    : localdom(solver.mipdata_->domain),
      childSelectionRule(solver.submip ? ChildRule::InferencePerCost : ChildRule::RootSolution),
      mipsolver(solver),
      pseudocost_(pseudocost) {}

// The search's own upperLimit can be tighter than the shared one: with 100 shared and 80 here,
// nodes above 80 close. The LP objective limit and the dual proofs use the shared limit instead.
double HgSearch::cutoffBound() const { return std::min(mipsolver.mipdata_->upperLimit, upperLimit); }

// Back to the global bounds in place (a copy only when the global domain
// was rebuilt): copying the watch lists of every conflict per reset is slow.
void HgSearch::resetLocalDomain() { localdom.setChangeStack(mipsolver.mipdata_->domain, {}, {}); }

// Discards the current path without queueing or weighing it. The estimate starts at the lower
// bound and is replaced once the node's LP has been solved.
void HgSearch::setRootNode() {
    resetLocalDomain();
    nodePath.clear();
    NodeRecord root;
    root.lowerBound = mipsolver.mipdata_->lowerBound;
    root.estimate = root.lowerBound;
    depthOffset = 0;
    weighPrunedNodes = true;
    nodePath.push_back(root);
}

// Rebuilds a queued node by replaying its bound changes on the global domain. The path then holds
// a single record that stands for the node and all its ancestors, so once that record closes,
// popClosedNodes ends the path rather than climbing further up the tree.
void HgSearch::startFromQueuedNode(HgNodeQueue::QueuedNode&& queued) {
    nodePath.clear();
    localdom.setChangeStack(mipsolver.mipdata_->domain, queued.domainChanges, queued.branchingIndices);
    HgMipSolverData& d = *mipsolver.mipdata_;
    NodeRecord node;
    node.lowerBound = queued.lowerBound;
    node.estimate = queued.estimate;
    // The replayed changes all belong to this one record, so its part of the stack begins at 0.
    node.domainChangePos = 0;
    // The root's orbits hold for the node unless one of its branchings
    // moved a symmetric column other than by fixing a 0-1 column to 0.
    if (d.globalOrbits) {
        bool valid = true;
        const std::vector<int>& position = d.symmetries.positionOfColumn;
        const std::vector<HgBoundChange>& stack = localdom.changeStack();
        // Only the branchings are tested, not the changes that propagation derived from them.
        for (int pos : localdom.branchingPositions()) {
            const HgBoundChange& ch = stack[pos];
            if (ch.column < 0 || ch.column >= static_cast<int>(position.size()) || position[ch.column] == -1)
                continue;
            const bool binary = !mipsolver.model->integrality_.empty() &&
                                mipsolver.model->integrality_[ch.column] != HgVarType::kContinuous &&
                                d.domain.col_lower_[ch.column] == 0 && d.domain.col_upper_[ch.column] == 1;
            // Example: a branching x <= 0 on a symmetric 0-1 column keeps the orbits, while x >= 1
            // drops them. Orbits dropped here can be computed afresh in evaluateNodeOnce when the
            // symmetry data keeps generators.
            if (!binary || ch.boundtype == HgBoundType::kLower) {
                valid = false;
                break;
            }
        }
        if (valid) node.orbits = d.globalOrbits;
    }
    // No basis of its own: the node starts from the basis the LP holds.
    nodePath.push_back(std::move(node));
    // Cleared so that upChildFirst takes its reference point from the first LP solved below this
    // node, not from the subtree searched before.
    diveReferenceSolution_.clear();
    // A node queued at depth 7 gives an offset of 6, which together with its single record makes 7
    // again; the tree weights depend on this depth.
    depthOffset = queued.depth - 1;
    weighPrunedNodes = true;
}

// Tells whether the orbits of the top record may be handed to the child that the change creates.
// It reads the top as the parent, so it has to be called before pushChild. A parent without
// orbits, or with none left, gives true, as nothing wrong can be inherited. As usual in orbital
// fixing, a 0-1 column set to 0 does not disturb the stabiliser, while one set to 1 does unless it
// is a fixed point.
bool HgSearch::stabilizerValidForChild(const HgBoundChange& change) const {
    const NodeRecord& top = nodePath.back();
    if (!top.orbits || top.orbits->orbitMembers.empty()) return true;
    const std::vector<int>& position = mipsolver.mipdata_->symmetries.positionOfColumn;
    const int c = change.column;
    if (c < 0 || c >= static_cast<int>(position.size()) || position[c] == -1) return true;
    if (top.orbits->isFixedPoint(c)) return true;
    const HgLp& model = *mipsolver.model;
    // The 0-1 test reads the bounds of the model, not those of the global or local domain, so a
    // column tightened since then still counts as 0-1.
    return change.boundtype == HgBoundType::kUpper && !model.integrality_.empty() &&
           model.integrality_[c] != HgVarType::kContinuous &&
           model.col_lower_[c] == 0 && model.col_upper_[c] == 1;
}

// Uses either the node's orbits or, without them, orbitope fixing. It may leave localdom
// infeasible, so callers test for that afterwards.
void HgSearch::symmetryFixingAtTop() {
    if (localdom.infeasible()) return;
    const NodeRecord& top = nodePath.back();
    if (top.orbits) top.orbits->fixOrbits(localdom);
    else mipsolver.mipdata_->symmetries.runOrbitopeFixing(localdom);
}

// Undoes the top record and its bound changes. The position stored in the record is that of the
// branching change itself, so the branching goes too and localdom is back at the parent's state.
void HgSearch::popNode() {
    NodeRecord& top = nodePath.back();
    // Takes back the offset that was lowered when strong branching moved into a child at the same
    // depth. Example: a parent at offset 0 with depthSkipped 1 ran its child at offset -1; popping
    // the parent restores 0.
    depthOffset += top.depthSkipped;
    weighPrunedNodes = true;
    localdom.backtrackToPosition(top.domainChangePos);
    nodePath.pop_back();
}

// Adds a child record on top of the path. The stack_pos passed in must be the stack size from
// before the branching change, because the pseudocost recording reads that entry as the branching
// and popNode backtracks to it. Objective, estimate and basis come from the parent and stand until
// the child's own LP is solved.
HgSearch::NodeRecord& HgSearch::pushChild(double lower_bound, int stack_pos, bool orbitsValid) {
    const NodeRecord& node = nodePath.back();
    NodeRecord child;
    child.lowerBound = lower_bound;
    child.estimate = node.estimate;
    child.lpObjective = node.lpObjective;
    child.domainChangePos = stack_pos;
    child.basis = node.basis;
    // Without inherited orbits the child computes its own when it is evaluated.
    if (orbitsValid) child.orbits = node.orbits;
    nodePath.push_back(std::move(child));
    return nodePath.back();
}

void HgSearch::pruneCurrent(const NodeRecord&, bool) {
    // Closed by its own evaluation: counted whatever weighPrunedNodes says.
    prunedWeight += hgNodeTreeWeight(depth());
    nodePath.back().openChildren = 0;
}

// Credits the parent's branching with the bound changes that followed from it. With the branching
// at position 5 and a stack of 9, the entries 6, 7 and 8 give 3 inferences. If the entry is beyond
// the stack or belongs to another column, nothing is recorded.
void HgSearch::recordNodeInferences() {
    const NodeRecord* parent = parentNode();
    if (!parent) return;
    const int pos = nodePath.back().domainChangePos;
    const std::vector<HgBoundChange>& stack = localdom.changeStack();
    if (pos < 0 || pos >= static_cast<int>(stack.size())) return;
    const HgBoundChange& br = stack[pos];
    if (br.column != parent->branching.column) return;
    pseudocost_.recordInferences(br.column, static_cast<int>(stack.size()) - (pos + 1),
                                 br.boundtype == HgBoundType::kLower);
}

// Records that the branching leading here ended in a closed node. Unlike the inferences, this
// counts only branchings on a fractional LP value whose parent had a finite objective, so the
// choices of fallbackBranching leave no trace here.
void HgSearch::recordNodeCutoff() {
    const NodeRecord* parent = parentNode();
    if (!parent || !parent->lpBranch || !std::isfinite(parent->lpObjective)) return;
    const int pos = nodePath.back().domainChangePos;
    const std::vector<HgBoundChange>& stack = localdom.changeStack();
    if (pos < 0 || pos >= static_cast<int>(stack.size())) return;
    const HgBoundChange& br = stack[pos];
    if (br.column != parent->branching.column) return;
    pseudocost_.recordCutoff(br.column, br.boundtype == HgBoundType::kLower);
}

void HgSearch::recordNodeUnitGain(double objective) {
    // A child of a branching on a fractional LP value: its LP objective over
    // the parent's, per unit of the move from the parent's LP value.
    const NodeRecord* parent = parentNode();
    if (!parent || !parent->lpBranch || !std::isfinite(parent->lpObjective) || !std::isfinite(objective)) return;
    const int pos = nodePath.back().domainChangePos;
    const std::vector<HgBoundChange>& stack = localdom.changeStack();
    if (pos < 0 || pos >= static_cast<int>(stack.size())) return;
    const HgBoundChange& br = stack[pos];
    if (br.column != parent->branching.column) return;
    // The sign of the move carries the direction. With a parent LP value of 2.4 and the child x <=
    // 2, an objective going from 10 to 13 is recorded as a gain of 3 over a move of -0.4; for x >=
    // 3 the move is 0.6. A small drop in the objective counts as no gain.
    pseudocost_.recordUnitGain(br.column, br.boundval - parent->lpValueAtBranch,
                               std::max(0.0, objective - parent->lpObjective));
}

double HgSearch::computeEstimate() const { return lp_->pseudocostEstimate(pseudocost_); }

HgSearch::NodeOutcome HgSearch::evaluateNode() {
    // Reduced-cost propagation that changes columns makes the node's LP
    // stale: the evaluation starts over with the tightened domain.
    for (;;) {
        bool again = false;
        const NodeOutcome result = evaluateNodeOnce(again);
        if (!again) return result;
    }
}

// One pass over the top node, with propagation and symmetry fixing before the LP so that an
// infeasible domain costs no solve. When again is set, the returned Open says nothing about the
// node: bounds changed after the LP, and evaluateNode runs the pass once more.
HgSearch::NodeOutcome HgSearch::evaluateNodeOnce(bool& again) {
    HgMipSolverData& d = *mipsolver.mipdata_;
    NodeRecord& node = nodePath.back();
    node.evaluated = true;
    // A node beyond the optimality limit is neither closed nor weighed here, so its bound is still
    // there for the caller to deal with. Heuristic searches skip this test.
    if (!heuristic_ && node.lowerBound > d.optimalityLimit) return NodeOutcome::AboveOptimalityLimit;
    localdom.propagate();
    if (!heuristic_ && !localdom.infeasible()) {
        // Orbits are computed where they are not inherited, unless the
        // parent's stabiliser already left no orbit.
        const NodeRecord* parent = parentNode();
        if (d.symmetries.numKeptGenerators > 0 && !node.orbits &&
            (!parent || !parent->orbits || !parent->orbits->orbitMembers.empty()))
            node.orbits = d.symmetries.stabilizerOrbitsAt(localdom);
        symmetryFixingAtTop();
    }
    // Recorded after symmetry fixing and before the infeasibility test, so symmetry fixings count
    // as inferences and nodes that turn out infeasible contribute as well.
    recordNodeInferences();
    // Shared exit for an infeasible local domain. The conflict is analysed while localdom still
    // holds the contradictory changes; the record is closed, but its changes stay until it is
    // popped.
    auto prunedByDomain = [&]() {
        localdom.clearChangedColumns();
        recordNodeCutoff();
        analyzeConflict(localdom, d.conflictPool);
        pruneCurrent(node, false);
        return NodeOutcome::PrunedByDomain;
    };
    if (localdom.infeasible()) return prunedByDomain();
    const std::int64_t it_before = lp_->numLpIterations();
    lp_->setObjectiveLimit(d.upperLimit);
    const HgLpRelaxation::Status status = lp_->resolveForDomain(&localdom);
    // The relaxation's iteration counter runs on over many solves, so only the difference belongs
    // to this node.
    lpIterations += lp_->numLpIterations() - it_before;
    node.lowerBound = std::max(node.lowerBound, localdom.propagatedObjectiveBound());
    // The LP step gets localdom by pointer and the domain may be infeasible after it, so it is
    // tested again before the LP status is looked at.
    if (localdom.infeasible()) return prunedByDomain();
    // Kept from before a solution can be accepted below, so that the LP's objective limit is
    // lowered only when the new incumbent beats the cutoff in force at this point.
    const double cutoff = cutoffBound();
    if (status == HgLpRelaxation::Status::kInfeasible) {
        // An LP that stopped at its objective bound is cut off by the bound.
        const bool by_bound = lp_->lpSolver().getModelStatus() == HgModelStatus::kObjectiveBound;
        addLpInfeasibilityConflict();
        recordNodeCutoff();
        pruneCurrent(node, false);
        return by_bound ? NodeOutcome::PrunedByBound : NodeOutcome::PrunedByLp;
    }
    // Final decision for a node that nothing has closed. With an optimality limit of 95 and a
    // cutoff of 100, a bound of 97 is reported as AboveOptimalityLimit: too weak a node to branch,
    // but not proven closed. Otherwise openChildren is set to 2, without which branch() refuses
    // the node.
    auto openOrSubOptimal = [&]() {
        if (!heuristic_ && node.lowerBound > d.optimalityLimit) {
            addCutoffConflict();
            return NodeOutcome::AboveOptimalityLimit;
        }
        node.openChildren = 2;
        return NodeOutcome::Open;
    };
    // Without a solved LP the node stays open with its bound and is
    // branched on an unfixed integer column.
    if (!HgLpRelaxation::scaledOptimal(status)) return openOrSubOptimal();
    using S = HgLpRelaxation::Status;
    const double obj = lp_->objective();
    // The copy has to be made before storedBasis is read. The children share this basis as their
    // starting point, and backtracking returns to it.
    lp_->keepBasisCopy();
    lp_->ageLpCuts(false);
    node.basis = lp_->storedBasis();
    node.estimate = computeEstimate();
    node.lpObjective = obj;
    recordNodeUnitGain(obj);
    // A point that is only primal feasible may still become the incumbent, but its objective
    // bounds nothing, so the node is closed below only for an optimal LP.
    if ((status == S::kOptimal || status == S::kPrimalFeasibleOnly) && lp_->fractionalColumns().empty()) {
        // The incumbent handling checks the point against the original
        // model (repairing or refusing it) before it counts.
        d.acceptSolution(lp_->colValues(), obj, solutionSource(kSolutionSourceEvaluateNode), false);
        if (d.upperLimit < cutoff) lp_->setObjectiveLimit(d.upperLimit);
        // An integral LP point that breaks the original model met the LP's
        // rows only within the tolerance of their scaled form (a row scaled
        // by 2^-17 takes a miss of 0.08 for 6e-7): the node's LP did not
        // settle it, and it stays open to be branched on an unfixed integer
        // column; with every integer column fixed the repair LP has
        // already found no point.
        if (status == S::kOptimal && !d.lastPointBrokeModel) {
            addCutoffConflict();
            pruneCurrent(node, true);
            return NodeOutcome::PrunedByBound;
        }
    }
    // With a dual feasible LP the objective is a valid lower bound for the whole subtree. The
    // cutoff is read anew, since a solution accepted just above may have lowered it.
    if (status == S::kOptimal || status == S::kDualFeasibleOnly) {
        node.lowerBound = std::max(node.lowerBound, obj);
        if (node.lowerBound > cutoffBound()) {
            addCutoffConflict();
            pruneCurrent(node, true);
            return NodeOutcome::PrunedByBound;
        }
        const int stack_before = localdom.stackSize();
        if (d.upperLimit < kHgInf) {
            // Basic integer columns at a bound get the duals they would have
            // as nonbasic ones, so reduced-cost fixing reaches them as well.
            if (!heuristic_) {
                const double gap = d.upperLimit - obj;
                // The limit passed is a little wider than the gap: for a gap of 10 and a feastol
                // of 1e-6 it is at least 10.00001.
                lp_->assignDegenerateDuals(gap + std::max(d.epsilon * gap, 10 * d.feastol), &localdom);
            }
            HgReducedCostFixing::propagateAtNode(mipsolver, localdom, *lp_);
            // Reduced-cost fixing may already have emptied the domain, in which case there is
            // nothing left to propagate.
            if (!localdom.infeasible()) localdom.propagate();
        } else if (!heuristic_) {
            // Without an incumbent only the conflicts of columns that cannot
            // leave their bound are of use.
            lp_->assignDegenerateDuals(kHgInf, &localdom);
            localdom.propagate();
        }
        if (localdom.infeasible()) return prunedByDomain();
        // Any growth of the stack means that the LP was solved on wider bounds than the node now
        // has. The pass is then repeated, starting from the tightened domain.
        if (localdom.stackSize() != stack_before) {
            again = true;
            return NodeOutcome::Open;
        }
        return openOrSubOptimal();
    }
    // Not dual feasible: the objective bounds nothing, but a proof that it
    // passes the cutoff may still close the node.
    if (obj > cutoffBound()) {
        // The objective alone proves nothing here. The proof is added as a conflict and
        // propagated, and the node closes only if that makes the domain infeasible.
        addCutoffConflict();
        localdom.propagate();
        if (localdom.infeasible()) {
            pruneCurrent(node, true);
            return NodeOutcome::PrunedByBound;
        }
    }
    return openOrSubOptimal();
}

// Turns the LP's dual information into a proof that no point below the shared upper limit exists
// under the current bounds, then learns a conflict and a cut from it. Without an incumbent there
// is no limit to prove against, and nothing happens. It must run while localdom and lp_ still
// describe the same node or trial.
void HgSearch::addCutoffConflict() {
    HgMipSolverData& d = *mipsolver.mipdata_;
    if (d.upperLimit == kHgInf) return;
    double rhs = 0;
    // The proof is built on the global domain. If that domain is infeasible, the search is
    // finished anyway and nothing is learnt.
    if (!lp_->buildDualProof(d.domain, d.upperLimit, proof_inds_, proof_vals_, rhs, true) || d.domain.infeasible())
        return;
    analyzeProofConflict(localdom, proof_inds_.data(), proof_vals_.data(), static_cast<int>(proof_inds_.size()), rhs,
                         d.conflictPool);
    HgCutGenerator cutGen(*lp_, d.cutPool);
    cutGen.conflictFromProof(localdom, proof_inds_, proof_vals_, rhs);
}

// Learns from the infeasibility proof that the relaxation stored with its last solve. Without a
// stored proof nothing is added, and the caller closes the node all the same. In strong branching
// this has to come before the trial bounds are undone, since the analysis reads them from
// localdom.
void HgSearch::addLpInfeasibilityConflict() {
    HgMipSolverData& d = *mipsolver.mipdata_;
    // An LP that stopped at its objective bound still ages its cut rows.
    if (lp_->lpSolver().getModelStatus() == HgModelStatus::kObjectiveBound) lp_->ageLpCuts(false);
    if (!lp_->proofStored() || d.domain.infeasible()) return;
    // Copied into the search's own buffers, so that conflict and cut generation work on these
    // arrays and not on those of the relaxation.
    proof_inds_ = lp_->proofIndices();
    proof_vals_ = lp_->proofValues();
    analyzeProofConflict(localdom, proof_inds_.data(), proof_vals_.data(), static_cast<int>(proof_inds_.size()),
                         lp_->proofRhs(), d.conflictPool);
    double rhs = lp_->proofRhs();
    HgCutGenerator cutGen(*lp_, d.cutPool);
    cutGen.conflictFromProof(localdom, proof_inds_, proof_vals_, rhs);
}

// Scores the fractional columns and runs strong branching on them until the best one is known on
// both sides or a limit stops the work. It returns an index into cand_, or -1. The -1 has two
// meanings that sb_moved_into_child_ tells apart: nothing could be chosen, or one child was closed
// and the search already stands in the other, on a new top record.
int HgSearch::selectBranchingCandidate(double& up_estimate, double& down_estimate) {
    HgMipSolverData& d = *mipsolver.mipdata_;
    cand_ = lp_->fractionalColumns();
    fallback_branch_ = false;
    sb_moved_into_child_ = false;
    if (cand_.empty()) return -1;
    const NodeRecord& node = nodePath.back();
    const double node_obj = node.lpObjective;
    const double feastol = d.feastol;
    const int n = static_cast<int>(cand_.size());
    // An infinite gain means not known yet, which makes pickBestCandidate prefer the candidate for
    // evaluation. The child bounds start at the node's own bound, which holds for both children.
    upGain_.assign(n, kHgInf);
    downGain_.assign(n, kHgInf);
    upFinal_.assign(n, 0);
    downFinal_.assign(n, 0);
    upChildBound_.assign(n, node.lowerBound);
    downChildBound_.assign(n, node.lowerBound);
    for (int k = 0; k < n; ++k) {
        const int c = cand_[k].first;
        const double f = cand_[k].second;
        const double lo = localdom.col_lower_[c], up = localdom.col_upper_[c];
        // An LP value within feastol of a local bound means that the LP and localdom disagree.
        // This is logged, and the candidate stays in the list.
        if (f - lo - feastol <= 0)
            hgUserLog(mipsolver.logOptions(), HgLogType::kError,
                      "HgSearch::selectBranchingCandidate Error fracval = %g <= %g = %g + %g = "
                      "localdom.col_lower_[col] + mipsolver.mipdata_->feastol: Residual %g\n",
                      f, lo + feastol, lo, feastol, f - lo - feastol);
        if (up - f - feastol <= 0)
            hgUserLog(mipsolver.logOptions(), HgLogType::kError,
                      "HgSearch::selectBranchingCandidate Error fracval = %g >= %g = %g - %g = "
                      "localdom.col_upper_[col] - mipsolver.mipdata_->feastol: Residual %g\n",
                      f, up - feastol, up, feastol, up - f - feastol);
        // The flags remember, per direction, the columns already strong branched in this dive.
        // Their pseudocosts are used at later nodes instead of solving the child LPs again.
        const std::uint8_t flags = diveReliabilityFlags(c);
        if (pseudocost_.reliableBothWays(c) || (flags & kReliableUp)) {
            upGain_[k] = pseudocost_.upBranchCost(c, f);
            upFinal_[k] = 1;
        }
        if (pseudocost_.reliableBothWays(c) || (flags & kReliableDown)) {
            downGain_[k] = pseudocost_.downBranchCost(c, f);
            downFinal_[k] = 1;
        }
    }
    gainThreshold_ = feastol;
    sb_closed_side_ = -1;
    sb_closed_stays_open_ = false;
    std::shared_ptr<const HgBasis> basis;
    // Every child LP starts from the node's LP: its simplex iterate (basis,
    // factor and edge weights) when the solver could save it, else its basis.
    NodeStart start;
    // The gains are measured against the node's objective, so without a finite one no child LP is
    // worth solving.
    const bool can_sb = HgLpRelaxation::scaledOptimal(lp_->status()) && std::isfinite(node_obj);
    int best = -1;
    while (true) {
        // Once this holds, candidates are compared with pseudocosts in place of the missing gains
        // and the best one is taken as it is.
        const bool mustStop = !can_sb || sb_must_select_ ||
                              strongBranchingLpIterations + d.strongBranchingLpIterations >= sbBudget_ ||
                              d.checkLimits(0);
        best = pickBestCandidate(mustStop);
        if (best < 0) break;
        // An unknown candidate scores infinity, so when the best one is known on both sides, no
        // other can still be waiting for an evaluation.
        if ((upFinal_[best] && downFinal_[best]) || mustStop) break;
        const int k = best;
        const int col = cand_[k].first;
        // Evaluate the side that is not known yet, the costlier first.
        bool up;
        // At the start both gains are infinite and therefore equal, so the inferences decide which
        // side goes first.
        if (downFinal_[k]) up = true;
        else if (upFinal_[k]) up = false;
        else if (upGain_[k] != downGain_[k]) up = upGain_[k] > downGain_[k];
        else up = pseudocost_.upInferences(col) > pseudocost_.downInferences(col);
        // Saved only when the first trial is due, so a node decided by reliable pseudocosts pays
        // nothing. After the loop a set basis also tells that lp_ may have left the node's LP.
        if (!basis) {
            lp_->keepBasisCopy();
            basis = lp_->storedBasis();
            start.basis = basis;
            start.iterate = lp_->lpSolver().putIterate() == HgStatus::kOk;
        }
        // The return value is 1 if the up child closed, 0 if the down child closed and -1 if
        // neither did.
        const int closed = strongBranchSide(k, up, start);
        if (closed >= 0) {
            sb_closed_side_ = closed;
            break;
        }
    }
    // The trials leave their bounds and iterate in the LP. The node's bounds are put back and
    // solved again, because branching takes its basis from lp_. Clearing at_node makes
    // restoreNodeStart act rather than return at once.
    if (basis) {
        // Back to the node LP from its own start.
        lp_->setBounds(localdom.col_lower_, localdom.col_upper_);
        start.at_node = false;
        restoreNodeStart(start);
        lp_->run(true);
    }
    if (sb_closed_side_ >= 0) {
        // One child is closed: the search moves into the other one, which
        // keeps the node's depth; the closed child stays open only with its
        // bound between the optimality limit and the cutoff bound.
        const int col = cand_[best].first;
        const double f = cand_[best].second;
        const bool closed_up = sb_closed_side_ == 1;
        // Read before branching: the bound belongs to the closed side, while the search goes on in
        // the opposite one.
        const double childBound = closed_up ? upChildBound_[best] : downChildBound_[best];
        const bool staysOpen = sb_closed_stays_open_;
        sb_closed_side_ = -1;
        sb_closed_stays_open_ = false;
        if (closed_up) branchDown(col, std::floor(f), f);
        else branchUp(col, std::ceil(f), f);
        NodeRecord& parent = nodePath[nodePath.size() - 2];
        // Has to follow branchUp or branchDown, because branchOn sets openChildren to 1 for an
        // ordinary branching. With an optimality limit of 95 and a cutoff of 100, a closed child
        // at 97 stays open with that bound; one at 103 is gone.
        parent.openChildren = staysOpen ? 1 : 0;
        if (staysOpen) parent.otherChildLowerBound = childBound;
        // The new record adds a level to the path, and lowering the offset by one cancels it. The
        // parent remembers this in depthSkipped so that popping it corrects the offset again.
        parent.depthSkipped = 1;
        --depthOffset;
        sb_moved_into_child_ = true;
        best_is_bound_ = false;
        return -1;
    }
    if (best >= 0) {
        // A gain that is still infinite, because the loop stopped early, is replaced by the
        // pseudocost estimate. These sums are estimates; the proven child bounds are kept apart in
        // sb_child_bound_, with the down child at 0 and the up child at 1.
        up_estimate = node_obj + (std::isfinite(upGain_[best]) ? upGain_[best] : pseudocost_.upBranchCost(cand_[best].first, cand_[best].second));
        down_estimate = node_obj + (std::isfinite(downGain_[best]) ? downGain_[best] : pseudocost_.downBranchCost(cand_[best].first, cand_[best].second));
        sb_child_bound_[0] = downChildBound_[best];
        sb_child_bound_[1] = upChildBound_[best];
    }
    best_is_bound_ = best >= 0;
    return best;
}

// Limits strong branching to half the ordinary node iterations plus a fixed allowance, and lowers
// minReliable as it is used up. Example: 300000 iterations in all, 50000 heuristic and 120000 in
// strong branching give a budget of 65000 + 100000 = 165000. With minReliable 8, the 37500
// iterations past half of it give 8 - 0.4545 * 7 = 4.8, cut to 4. At the full budget it is 1,
// beyond it 0.
std::int64_t HgSearch::strongBranchingBudget(std::int64_t lpIterations, std::int64_t heuristicLpIterations,
                                             std::int64_t sbIterations, int& minReliable) {
    const int m = minReliable;
    // A budget of 0 makes the caller stop at once, so no child LP is solved.
    if (m <= 0) return 0;
    const std::int64_t budget = (lpIterations - heuristicLpIterations - sbIterations) / 2 + 100000;
    const std::int64_t half = budget / 2;
    if (sbIterations > budget)
        minReliable = 0;
    else if (sbIterations > half)
        minReliable = std::min(m, static_cast<int>(m - double(sbIterations - half) / double(budget - half) * (m - 1)));
    return budget;
}

int HgSearch::pickBestCandidate(bool finalSelection) {
    BranchingGains g{upGain_, downGain_, upFinal_, downFinal_, gainThreshold_};
    return pickBestCandidate(cand_, g, pseudocost_, mipsolver.mipdata_->nodeQueue, mipsolver.mipdata_->feastol,
                             finalSelection);
}

// One scoring round over all candidates. It also marks sides as final and raises the gain
// threshold for the next round; the scores of this round use the threshold from entry, held in m0.
// It returns -1 only when no candidate beats the starting score, as with an empty list.
int HgSearch::pickBestCandidate(const std::vector<std::pair<int, double>>& cand, BranchingGains& g,
                                const HgPseudocost& pseudocost, const HgNodeQueue& queue, double feastol,
                                bool finalSelection) {
    std::vector<double>& upGain_ = g.upGain;
    std::vector<double>& downGain_ = g.downGain;
    std::vector<std::uint8_t>& upFinal_ = g.upFinal;
    std::vector<std::uint8_t>& downFinal_ = g.downFinal;
    double& gainThreshold_ = g.gainThreshold;
    const HgPseudocost& pseudocost_ = pseudocost;
    int best = -1;
    double bestScore = -1.0, bestNodes = -1.0;
    int bestCount = 0;
    const double m0 = gainThreshold_;
    const int n = static_cast<int>(cand.size());
    for (int k = 0; k < n; ++k) {
        const int c = cand[k].first;
        const double f = cand[k].second;
        // A side at or below the threshold is settled: solving its LP could not make the candidate
        // attractive.
        if (upGain_[k] <= m0) upFinal_[k] = 1;
        if (downGain_[k] <= m0) downFinal_[k] = 1;
        // Raises the threshold to a thousandth of the weaker known gain: final gains of 50 and 20
        // give at least 0.02. A side not yet final counts as 0 and so raises nothing.
        gainThreshold_ = std::max(gainThreshold_, 0.001 * std::min(downFinal_[k] ? downGain_[k] : 0.0,
                                                                   upFinal_[k] ? upGain_[k] : 0.0));
        double score;
        // One weak side caps both gains at the threshold, so a large gain on the other side cannot
        // lift the candidate.
        if (upGain_[k] <= m0 || downGain_[k] <= m0)
            score = pseudocost_.branchingScore(c, std::min(upGain_[k], m0), std::min(downGain_[k], m0));
        else if (std::isinf(upGain_[k]) || std::isinf(downGain_[k]))
            score = finalSelection
                        ? pseudocost_.branchingScore(c, pseudocost_.upBranchCost(c, f), pseudocost_.downBranchCost(c, f))
                        : kHgInf;
        else
            score = pseudocost_.branchingScore(c, upGain_[k], downGain_[k]);
        const int u = queue.numNodesWithLowerChange(c);
        const int dn = queue.numNodesWithUpperChange(c);
        const int total = u + dn;
        // Tie-break by how evenly the queued nodes are split on this column: 2 up and 2 down give
        // 0.25, 3 and 1 give 0.1875, and a one-sided split gives 0. Equal splits go to the column
        // with more queued nodes.
        const double nodes = total == 0 ? 0.0 : (double(dn) / total) * (double(u) / total);
        if (score > bestScore ||
            (score > bestScore - feastol && (nodes > bestNodes || (nodes == bestNodes && total > bestCount)))) {
            best = k;
            bestScore = score;
            bestNodes = nodes;
            bestCount = total;
        }
    }
    return best;
}

// Brings the LP back to the node's starting point before a solve. If the saved iterate is refused
// once, the flag is dropped, and this and later restores use the stored basis.
void HgSearch::restoreNodeStart(NodeStart& start) {
    if (start.at_node) return;
    if (!start.iterate || lp_->lpSolver().getIterate() != HgStatus::kOk) {
        start.iterate = false;
        lp_->setStoredBasis(start.basis);
    }
}

// Solves the child LP of one side of candidate k and stores its gain and bound. It returns the
// side, 0 or 1, if that child is closed, else -1. The trial is made on localdom itself, so each
// exit after the bound change goes through undo.
int HgSearch::strongBranchSide(int k, bool up, NodeStart& start) {
    HgMipSolverData& d = *mipsolver.mipdata_;
    const int col = cand_[k].first;
    const double f = cand_[k].second;
    const int side = up ? 1 : 0;
    // With an LP value of 2.4 the up trial is x >= 3 and the down trial x <= 2.
    const HgBoundChange trial = up ? HgBoundChange{std::ceil(f), col, HgBoundType::kLower}
                                   : HgBoundChange{std::floor(f), col, HgBoundType::kUpper};
    const int pos = localdom.stackSize();
    const int changedPos = static_cast<int>(localdom.changedColumns().size());
    // Removes the bounds of the trial and also its entries in the list of changed columns, so the
    // node looks as it did before.
    auto undo = [&]() {
        localdom.backtrackToPosition(pos);
        localdom.truncateChangedColumns(changedPos);
    };
    // Asked before the bound changes. If the trial breaks the stabiliser, the node's orbits do not
    // hold in the child and orbitope fixing is used instead.
    const bool useOrbits = nodePath.back().orbits && stabilizerValidForChild(trial);
    localdom.changeBound(trial, kHgReasonBranching);
    localdom.propagate();
    if (!localdom.infeasible()) {
        if (useOrbits) nodePath.back().orbits->fixOrbits(localdom);
        else d.symmetries.runOrbitopeFixing(localdom);
    }
    // The child closes without an LP. The conflict is learnt before the undo, which would remove
    // the contradiction it is derived from.
    if (localdom.infeasible()) {
        analyzeConflict(localdom, d.conflictPool);
        pseudocost_.recordCutoff(col, up);
        undo();
        return side;
    }
    // The extra 1 leaves out the branching change itself: from position 5 to a stack of 9 there
    // are 3 inferences.
    pseudocost_.recordInferences(col, localdom.stackSize() - pos - 1, up);
    lp_->setObjectiveLimit(d.upperLimit);
    lp_->setBounds(localdom.col_lower_, localdom.col_upper_);
    restoreNodeStart(start);
    // The coming solve moves the LP away from the node's start, so the next trial has to restore
    // it.
    start.at_node = false;
    const std::int64_t before = lp_->numLpIterations();
    // A bare solve: the relaxation keeps the node's status, objective and
    // fractional columns.
    const HgLpRelaxation::Status s = lp_->run(false);
    const std::int64_t used = lp_->numLpIterations() - before;
    strongBranchingLpIterations += used;
    lpIterations += used;
    double& gain = up ? upGain_[k] : downGain_[k];
    std::uint8_t& final = up ? upFinal_[k] : downFinal_[k];
    int closed = -1;
    if (s == HgLpRelaxation::Status::kInfeasible) {
        addLpInfeasibilityConflict();
        pseudocost_.recordCutoff(col, up);
        closed = side;
    } else if (HgLpRelaxation::scaledOptimal(s)) {
        lp_->ageLpCuts(false);
        // the child's objective over the model columns, against the node's
        // LP objective that the relaxation still holds
        const HgLp& model = *mipsolver.model;
        const std::vector<double>& x = lp_->colValues();
        // The gain is the small difference of two objectives that may be large and close together,
        // so the sum is kept in extended precision.
        HgDoubleDouble childObjective(0.0);
        for (int j = 0; j < model.num_col_; ++j) childObjective += model.col_cost_[j] * x[j];
        const double obj = childObjective.value();
        double g = std::max(0.0, obj - lp_->objective());
        if (g <= d.epsilon) g = 0;
        gain = g;
        final = 1;
        markDiveReliable(col, up ? kReliableUp : kReliableDown);
        // The signed distance tells the direction: at 2.4 it is 0.6 up and -0.4 down.
        pseudocost_.recordUnitGain(col, up ? std::ceil(f) - f : std::floor(f) - f, g);
        // Runs before the undo, so the other candidates are compared with the child's bounds as
        // well as with its LP point.
        propagateChildSolution(k, g, lp_->colValues());
        const bool primal = s == HgLpRelaxation::Status::kOptimal || s == HgLpRelaxation::Status::kPrimalFeasibleOnly;
        if (primal && integerColumnsIntegral(lp_->colValues())) {
            // A primal feasible child LP point with every integer column
            // integral is offered as it stands; the incumbent handling
            // checks it against the original model (repairing or refusing
            // it) before it counts.
            const double cutoff = cutoffBound();
            d.acceptSolution(lp_->colValues(), obj, solutionSource(kSolutionSourceBranching), false);
            if (d.upperLimit < cutoff) lp_->setObjectiveLimit(d.upperLimit);
        }
        // Only a dual feasible child LP gives a bound for the child. Up to the optimality limit
        // the bound is just stored, and branch() uses it for both children.
        if (s == HgLpRelaxation::Status::kOptimal || s == HgLpRelaxation::Status::kDualFeasibleOnly) {
            (up ? upChildBound_[k] : downChildBound_[k]) = obj;
            if (obj > d.optimalityLimit) {
                // Past the optimality limit: the search moves into the other
                // child; this one stays open with its bound (for the queue,
                // which keeps it for the dual bound) unless it passes the
                // cutoff bound.
                addCutoffConflict();
                closed = side;
                sb_closed_stays_open_ = obj <= cutoffBound();
            }
        } else if (obj > cutoffBound()) {
            addCutoffConflict();
            localdom.propagate();
            if (localdom.infeasible()) closed = side;
        }
    } else {
        // The child LP failed: this candidate is taken only if nothing better exists.
        upGain_[k] = downGain_[k] = 0;
        // Marked as final so that the loop does not try the failing LP again, and as reliable so
        // that later nodes of this dive do not either.
        upFinal_[k] = downFinal_[k] = 1;
        markDiveReliable(col, kReliableUp | kReliableDown);
    }
    undo();
    return closed;
}

// A point with fewer entries than the model has columns is refused. The comparison is written as a
// negated <=, so a NaN counts as not integral.
bool HgSearch::integerColumnsIntegral(const std::vector<double>& x) const {
    const HgLp& model = *mipsolver.model;
    const double feastol = mipsolver.mipdata_->feastol;
    if (static_cast<int>(x.size()) < model.num_col_) return false;
    if (model.integrality_.empty()) return true;
    for (int j = 0; j < model.num_col_; ++j)
        if (model.integrality_[j] == HgVarType::kInteger && !(std::fabs(x[j] - std::round(x[j])) <= feastol))
            return false;
    return true;
}

// Reuses the LP point of one evaluated child for the other candidates. If that point also
// satisfies another candidate's down or up bound, it is feasible for that child too, so the gain
// there is taken to be no larger than this one. Example: a candidate at 2.4 with x[c] = 2 in this
// point has its down gain capped at the gain just found.
void HgSearch::propagateChildSolution(int kEval, double gain, const std::vector<double>& x) {
    const double feastol = mipsolver.mipdata_->feastol;
    const int n = static_cast<int>(cand_.size());
    for (int k = 0; k < n; ++k) {
        if (k == kEval) continue;
        const int c = cand_[k].first;
        const double f = cand_[k].second;
        const double dn = std::floor(f), upv = std::ceil(f);
        bool atDown;
        if (x[c] <= dn + feastol) atDown = true;
        else if (x[c] >= upv - feastol) atDown = false;
        else continue;
        // No trial is needed when the current bounds already imply the branching.
        const bool needTrial = atDown ? localdom.col_upper_[c] > dn + feastol : localdom.col_lower_[c] < upv - feastol;
        if (needTrial) {
            const int pos = localdom.stackSize();
            const int changedPos = static_cast<int>(localdom.changedColumns().size());
            localdom.changeBound(atDown ? HgBoundChange{dn, c, HgBoundType::kUpper}
                                        : HgBoundChange{upv, c, HgBoundType::kLower},
                                 kHgReasonBranching);
            if (!localdom.infeasible()) localdom.propagate();
            bool valid = !localdom.infeasible();
            if (!valid) analyzeConflict(localdom, mipsolver.mipdata_->conflictPool);
            if (valid) {
                const std::vector<HgBoundChange>& stack = localdom.changeStack();
                // Starts after the trial change, which the point is known to meet. If a derived
                // bound cuts the point off, it does not carry over to that child.
                for (int i = pos + 1; i < static_cast<int>(stack.size()) && valid; ++i) {
                    const HgBoundChange& ch = stack[i];
                    if (ch.boundtype == HgBoundType::kLower) valid = ch.boundval <= x[ch.column] + feastol;
                    else valid = ch.boundval >= x[ch.column] - feastol;
                }
            }
            localdom.backtrackToPosition(pos);
            localdom.truncateChangedColumns(changedPos);
            if (!valid) continue;
        }
        // A zero gain cannot get smaller, so it counts as a sample and as reliable for this dive.
        // A positive one is only an upper limit and is not recorded.
        if (gain <= feastol) {
            pseudocost_.recordUnitGain(c, atDown ? dn - f : upv - f, gain);
            markDiveReliable(c, atDown ? kReliableDown : kReliableUp);
        }
        double& g = atDown ? downGain_[k] : upGain_[k];
        // The side is not marked final, so a later round may still solve its LP.
        g = std::min(g, gain);
    }
}

// Splits the top node and pushes the child to visit first; Branched means that this child is on
// the path but not yet evaluated. Any other outcome belongs to a node that was closed or settled
// on the way, possibly a child that strong branching moved into. lp_ must still hold the solution
// of the top node.
HgSearch::NodeOutcome HgSearch::branch() {
    if (nodePath.back().openChildren != 2) return NodeOutcome::Open;
    HgMipSolverData& d = *mipsolver.mipdata_;
    nodePath.back().branching.column = -1;
    // Remembered because the loop overrides the reliability limit; it is put back below on the way
    // out of the loop, as is the degeneracy weight.
    const int m = pseudocost_.minReliable();
    double up_est = 0, down_est = 0;
    int k = -1;
    NodeOutcome outcome = NodeOutcome::Open;
    // When strong branching closes a child, the search stands in the other
    // one: that child is evaluated here (it is not counted as a node) and
    // branched in its turn.
    while (nodePath.back().openChildren == 2 && HgLpRelaxation::scaledOptimal(lp_->status()) &&
           !lp_->fractionalColumns().empty()) {
        // Strong-branching budget: half the node LP iterations so far plus
        // a fixed allowance; as strong branching uses up the budget, fewer
        // samples make a pseudocost reliable.
        int reliable = m;
        const std::int64_t sb = strongBranchingLpIterations + d.strongBranchingLpIterations;
        sbBudget_ = strongBranchingBudget(lpIterations + d.lpIterations, heuristicLpIterations + d.heuristicLpIterations,
                                          sb, reliable);
        if (m > 0 && sb > sbBudget_ / 2) pseudocost_.overrideMinReliable(reliable);
        // A dual degenerate LP makes strong branching and the cost part of
        // the score of little use: the factor shifts the score to the
        // inference and conflict parts, and from 10 on every candidate
        // counts as reliable.
        const double degeneracy = lp_->degeneracyFactor(localdom);
        pseudocost_.setDegeneracyWeight(degeneracy);
        // With a limit of 0 the candidates count as reliable and no child LP is solved.
        if (degeneracy >= 10.0) pseudocost_.overrideMinReliable(0);
        // A dive whose node budget is used up takes the best candidate as
        // it is scored and moves into no further child.
        sb_must_select_ = diveBudget_ && nodesEvaluated - diveBudget_->start + diveBudget_->moves >=
                                             diveBudget_->nodes;
        k = selectBranchingCandidate(up_est, down_est);
        sb_must_select_ = false;
        if (k >= 0) break;
        // Nothing changed (no candidate could be scored): evaluating the
        // same node again would give the same LP, so it is split below.
        if (!sb_moved_into_child_) break;
        if (diveBudget_) ++diveBudget_->moves;
        outcome = evaluateNode();
        // This outcome leaves openChildren untouched, so the loop condition alone would not stop
        // here.
        if (outcome == NodeOutcome::AboveOptimalityLimit) break;
    }
    pseudocost_.overrideMinReliable(m);
    pseudocost_.setDegeneracyWeight(1.0);
    // Fetched again, since moving into children put new records on the path and the top may differ
    // from the one on entry.
    NodeRecord& node = nodePath.back();
    if (node.openChildren != 2 || outcome == NodeOutcome::AboveOptimalityLimit) return outcome;
    if (k < 0) {
        HgBoundChange decision;
        if (!fallbackBranching(decision)) {
            // Every integer column is fixed: an optimal LP leaves nothing to
            // branch on; any other LP outcome is settled by solving again.
            if (lp_->status() == HgLpRelaxation::Status::kOptimal) {
                pruneCurrent(node, false);
                return NodeOutcome::PrunedByLp;
            }
            return solveWithIntegersFixed();
        }
        node.branching = decision;
        node.lpValueAtBranch = decision.boundval;
        // Without a fractional LP value there is no distance to relate a gain to. The flag keeps
        // cutoffs and unit gains of this branching out of the pseudocosts.
        node.lpBranch = false;
        node.openChildren = 1;
        lp_->keepBasisCopy();
        // The LP may have no basis after a failed solve; the node then keeps the one it inherited.
        if (lp_->storedBasis()) node.basis = lp_->storedBasis();
        // The order matters: validity is judged on the parent, then the stack size is noted, then
        // the bound changes. Taking the size later would make the child record point past its own
        // branching.
        const bool valid = stabilizerValidForChild(decision);
        const int pos = localdom.stackSize();
        localdom.changeBound(decision, kHgReasonBranching);
        pushChild(nodePath.back().lowerBound, pos, valid);
        return NodeOutcome::Branched;
    }
    const int col = cand_[k].first;
    const double v = cand_[k].second;
    node.lpValueAtBranch = v;
    const bool up_first = upChildFirst(col, v);
    HgBoundChange decision = up_first ? HgBoundChange{std::ceil(v), col, HgBoundType::kLower}
                                      : HgBoundChange{std::floor(v), col, HgBoundType::kUpper};
    node.branching = decision;
    // The sibling, entered only on backtracking, keeps its own strong-branching bound. It can be
    // cut off then without an LP.
    node.otherChildLowerBound = best_is_bound_ ? sb_child_bound_[up_first ? 0 : 1] : -kHgInf;
    node.lpBranch = !fallback_branch_;
    node.openChildren = 1;
    lp_->keepBasisCopy();
    node.basis = lp_->storedBasis();
    // Strong-branching objectives bound both children; pseudocost
    // estimates do not.
    double child_lb = node.lowerBound;
    if (best_is_bound_) {
        const double bound = sb_child_bound_[up_first ? 1 : 0];
        if (std::isfinite(bound)) child_lb = std::max(node.lowerBound, bound);
    }
    const bool valid = stabilizerValidForChild(decision);
    const int pos = localdom.stackSize();
    localdom.changeBound(decision, kHgReasonBranching);
    pushChild(child_lb, pos, valid);
    return NodeOutcome::Branched;
}

// Expected objective increase for moving the column to the next integer on one side. With few
// samples the column's own cost is mixed with the overall one: 4 samples of 8 give a weight of
// 0.95, so costs of 10 and 20 become 10.5, and at 2.4 the up side yields 10.5 * 0.6 = 6.3. A limit
// of 0 takes the first case and never divides by it.
double HgSearch::weightedBranchCost(int col, double v, bool up) const {
    const int samples = up ? pseudocost_.upSamples(col) : pseudocost_.downSamples(col);
    const double own = up ? pseudocost_.upCost(col) : pseudocost_.downCost(col);
    const double overall = pseudocost_.overallCost();
    const int m = pseudocost_.minReliable();
    double cost;
    if (samples >= m) cost = own;
    else if (samples == 0) cost = overall;
    else {
        const double w = 0.9 + 0.1 * samples / m;
        cost = w * own + (1 - w) * overall;
    }
    const double dist = up ? std::ceil(v) - v : v - std::floor(v);
    // The added feastol keeps the result positive for a fractional value even at zero cost, which
    // matters where upChildFirst divides by it.
    return (cost + mipsolver.mipdata_->feastol) * dist;
}

// Decides which child the dive enters first; the other waits for backtracking. Where two
// priorities are compared, ties go up. The branching value must already be stored in the top
// record.
bool HgSearch::upChildFirst(int col, double v) {
    HgMipSolverData& d = *mipsolver.mipdata_;
    switch (childSelectionRule) {
        case ChildRule::Up: return true;
        case ChildRule::Down: return false;
        case ChildRule::RootSolution: {
            const NodeRecord& node = nodePath.back();
            double upPrio = pseudocost_.upInferences(col) + d.epsilon;
            double downPrio = pseudocost_.downInferences(col) + d.epsilon;
            const double downVal = std::floor(v), upVal = std::ceil(v);
            // Favours the direction in which the LP value has moved away from the reference, which
            // is first clamped to the two integers around it. With a reference of 3 and a value of
            // 2.4, the down priority is multiplied by 1.6 and the up priority by 0.4.
            auto weigh = [&](double ref, double x) {
                const double r = std::min(std::max(ref, downVal), upVal);
                downPrio *= r - x + 1;
                upPrio *= x - r + 1;
            };
            if (!diveReferenceSolution_.empty()) {
                weigh(diveReferenceSolution_[col], v);
            } else {
                // The first branching of a dive compares with the root LP solution and stores its
                // own LP point; later branchings compare with that point.
                if (node.lpObjective != -kHgInf) diveReferenceSolution_ = lp_->colValues();
                if (!d.rootLpSolution.empty()) weigh(d.rootLpSolution[col], node.lpValueAtBranch);
            }
            return upPrio + d.epsilon >= downPrio;
        }
        case ChildRule::ObjectiveSign: return mipsolver.model->col_cost_[col] >= 0;
        case ChildRule::Random: return random_.drawInt(2) == 1;
        case ChildRule::CheaperPseudocost: return !(weightedBranchCost(col, v, true) > weightedBranchCost(col, v, false));
        case ChildRule::CostlierPseudocost:
            return pseudocost_.upBranchCost(col, v) >= pseudocost_.downBranchCost(col, v);
        case ChildRule::QueueDisjunction: {
            const int up = d.nodeQueue.numNodesWithLowerChange(col);
            const int down = d.nodeQueue.numNodesWithUpperChange(col);
            if (up != down) return up > down;
            return mipsolver.model->col_cost_[col] >= 0;
        }
        case ChildRule::InferencePerCost:
            return (1 + pseudocost_.upInferences(col)) / weightedBranchCost(col, v, true) >=
                   (1 + pseudocost_.downInferences(col)) / weightedBranchCost(col, v, false);
    }
    return true;
}

// Picks a branching when no fractional LP value is available, and returns false when each integer
// column is fixed. With bounds 0 and 5 the split point is 0.5, giving x >= 1 or x <= 0; with no
// lower bound and an upper bound of 7 it is 6.5; a free column is split at 0.5.
bool HgSearch::fallbackBranching(HgBoundChange& decision) {
    HgMipSolverData& d = *mipsolver.mipdata_;
    // Without an LP point every unfixed column is split at half a unit
    // inside its lower (else upper) bound; the pseudocost score with a
    // strong weight on inferences and conflicts picks the column.
    pseudocost_.setDegeneracyWeight(1e6);
    const HgLpRelaxation::Status status = lp_->status();
    const bool dual_feasible =
        status == HgLpRelaxation::Status::kOptimal || status == HgLpRelaxation::Status::kDualFeasibleOnly;
    const std::vector<double>& duals = lp_->colDuals();
    const double feastol = d.feastol;
    double best = -1;
    decision.column = -1;
    for (int j : d.integralColumns) {
        const double lo = localdom.col_lower_[j], up = localdom.col_upper_[j];
        if (up - lo < 0.5) continue;
        const double f = std::isfinite(lo) ? lo + 0.5 : std::isfinite(up) ? up - 0.5 : 0.5;
        const double score =
            pseudocost_.branchingScore(j, pseudocost_.upBranchCost(j, f), pseudocost_.downBranchCost(j, f));
        if (!(score > best)) continue;
        best = score;
        // Reduced costs count only from a dual feasible LP; otherwise the model's objective
        // coefficient stands in.
        const double c = dual_feasible && j < static_cast<int>(duals.size()) ? duals[j] : mipsolver.model->col_cost_[j];
        bool branch_up;
        // With a finite cutoff, the child that pushes the objective up comes first, as it is the
        // one more likely to meet the cutoff.
        if (std::fabs(c) > feastol && cutoffBound() < kHgInf) {
            branch_up = c > 0;
        } else if (pseudocost_.upInferences(j) > pseudocost_.downInferences(j) + feastol) {
            branch_up = true;
        } else if (pseudocost_.downInferences(j) - feastol > pseudocost_.upInferences(j)) {
            branch_up = false;
        } else {
            // The bound that was set earlier in the local stack is kept.
            const int top = localdom.stackSize() - 1;
            int lower_pos = -1, upper_pos = -1;
            localdom.getColLowerPos(j, top, lower_pos);
            localdom.getColUpperPos(j, top, upper_pos);
            branch_up = lower_pos <= upper_pos;
        }
        decision = branch_up ? HgBoundChange{std::ceil(f), j, HgBoundType::kLower}
                             : HgBoundChange{std::floor(f), j, HgBoundType::kUpper};
    }
    // The loop has no early return, so the strong weight cannot leak into later scores.
    pseudocost_.setDegeneracyWeight(1.0);
    return decision.column >= 0;
}

// Settles a node whose integer columns are all fixed by solving a fresh LP built from the model.
// evaluateNode works through lp_, so the local relaxation is swapped in and repeated with other
// solver settings while the outcome stays Open. The old pointer has to be restored before
// returning, because the local relaxation ends with this call.
HgSearch::NodeOutcome HgSearch::solveWithIntegersFixed() {
    lp_->setSimplexIterationLimit(2147483647);
    HgLpRelaxation* const saved = lp_;
    HgLpRelaxation fixed(mipsolver);
    fixed.buildFromModel();
    fixed.setBounds(localdom.col_lower_, localdom.col_upper_);
    lp_ = &fixed;
    HgLpSolver& solver = fixed.lpSolver();
    solver.setOptionValue("presolve", std::string("true"));
    NodeOutcome result = evaluateNode();
    if (result == NodeOutcome::Open) {
        // Cleared so that the next attempt does not start from the state that led nowhere.
        solver.clearSolver();
        solver.setOptionValue("simplex_strategy", 4);
        result = evaluateNode();
        solver.setOptionValue("simplex_strategy", 1);
    }
    if (result == NodeOutcome::Open) {
        solver.clearSolver();
        solver.setOptionValue("solver", std::string("ipm"));
        result = evaluateNode();
    }
    if (result == NodeOutcome::Open) {
        hgUserLog(mipsolver.logOptions(), HgLogType::kWarning,
                  "Failed to solve node with all integer columns fixed. Declaring node infeasible.\n");
        // Nothing is left to branch on, so the node is closed instead of being left open.
        pruneCurrent(nodePath.back(), false);
        result = NodeOutcome::PrunedByLp;
    }
    lp_ = saved;
    return result;
}

// The flag array is sized on first use. A column enters the touched list only while its flags are
// 0, so it is listed once, and clearing costs only as much as was marked.
void HgSearch::markDiveReliable(int col, std::uint8_t bits) {
    if (diveReliability_.empty()) diveReliability_.assign(localdom.col_lower_.size(), 0);
    if (diveReliability_[col] == 0) diveReliabilityTouched_.push_back(col);
    diveReliability_[col] |= bits;
}

void HgSearch::clearDiveReliability() {
    for (int c : diveReliabilityTouched_) diveReliability_[c] = 0;
    diveReliabilityTouched_.clear();
}

// Evaluates the top node and descends until a node closes, a limit is hit or the budget is spent;
// a negative budget means none. The final outcome may be Open, with limitReached or diveOutOfNodes
// giving the reason and the node still on the path. With a budget of 1 the first node is evaluated
// but not branched.
HgSearch::NodeOutcome HgSearch::dive(std::int64_t nodeBudget) {
    clearDiveReliability();
    diveOutOfNodes = false;
    const std::int64_t start = nodesEvaluated;
    // The node budget also counts the children that strong branching moved
    // into (evaluated within the branching, not counted as nodes): along an
    // integer column without a bound, whose every level strong branching
    // may close on one side, they would go on without end.
    DiveBudget budget{nodeBudget, start};
    // Points to a local object, so it is reset on both ways out of the dive.
    diveBudget_ = nodeBudget >= 0 ? &budget : nullptr;
    ++nodesEvaluated;
    NodeOutcome result = evaluateNode();
    if (mipsolver.mipdata_->checkLimits(nodesEvaluated)) {
        limitReached = true;
        diveBudget_ = nullptr;
        return result;
    }
    while (result == NodeOutcome::Open) {
        if (nodeBudget >= 0 && nodesEvaluated - start + budget.moves >= nodeBudget) {
            diveOutOfNodes = true;
            break;
        }
        result = branch();
        if (result != NodeOutcome::Branched) break;
        ++nodesEvaluated;
        result = evaluateNode();
        if (mipsolver.mipdata_->checkLimits(nodesEvaluated)) {
            limitReached = true;
            break;
        }
    }
    diveBudget_ = nullptr;
    return result;
}

// Looks at the local bounds, so branchings and propagation on the current path count.
bool HgSearch::unboundedIntegerColumn() const {
    for (int j : mipsolver.mipdata_->integralColumns)
        if (localdom.col_lower_[j] == -kHgInf || localdom.col_upper_[j] == kHgInf) return true;
    return false;
}

// Applies the opposite of the top record's branching to localdom. The first child must have been
// popped already, so that the stack stands at the parent's state. On true the sibling's changes
// are in place and the caller has to push or queue it; on false they are undone and the parent is
// closed, so the caller can simply go on popping.
bool HgSearch::flipToSibling(HgBoundChange& sibling, int& stack_pos, int& changed, bool& orbitsValid) {
    HgMipSolverData& d = *mipsolver.mipdata_;
    NodeRecord& parent = nodePath.back();
    parent.openChildren = 0;
    sibling = flipped(parent.branching);
    stack_pos = localdom.stackSize();
    changed = static_cast<int>(localdom.changedColumns().size());
    // Judged for the sibling anew: if x <= 0 kept the orbits for the first child, x >= 1 may not.
    orbitsValid = stabilizerValidForChild(sibling);
    localdom.changeBound(sibling, kHgReasonBranching);
    bool pruned = std::max(parent.lowerBound, parent.otherChildLowerBound) > cutoffBound() || localdom.infeasible();
    if (!pruned) {
        localdom.propagate();
        if (localdom.infeasible()) analyzeConflict(localdom, d.conflictPool);
        if (!localdom.infeasible()) d.symmetries.runOrbitopeFixing(localdom);
        if (!localdom.infeasible() && orbitsValid && parent.orbits) parent.orbits->fixOrbits(localdom);
        pruned = localdom.infeasible();
    }
    if (!pruned) return true;
    // The remaining child is closed: its weight counts and the walk goes on.
    localdom.backtrackToPosition(stack_pos);
    localdom.truncateChangedColumns(changed);
    // The parent is on top, so the sibling that is never pushed would lie one level deeper.
    if (weighPrunedNodes) prunedWeight += hgNodeTreeWeight(depth() + 1);
    return false;
}

void HgSearch::enterSibling(int stack_pos, double lower_bound, bool orbitsValid) {
    pushChild(lower_bound, stack_pos, orbitsValid);
}

// Pops closed records until the top has an open child, and returns true then. It returns false
// once the path is empty, with localdom and the LP bounds back at the global state.
bool HgSearch::popClosedNodes(bool recoverBasis) {
    while (nodePath.back().openChildren == 0) {
        if (nodePath.size() == 1) {
            // The last record: its basis is the LP's start for what comes next.
            std::shared_ptr<const HgBasis> basis = nodePath.back().basis;
            depthOffset += nodePath.back().depthSkipped;
            weighPrunedNodes = true;
            nodePath.pop_back();
            resetLocalDomain();
            lp_->setBounds(localdom.col_lower_, localdom.col_upper_);
            if (recoverBasis && basis) {
                lp_->replaceStoredBasis(std::move(basis));
                lp_->recoverBasis();
            }
            return false;
        }
        popNode();
        NodeRecord& top = nodePath.back();
        if (top.openChildren == 0) continue;
        // A child entered by strong branching kept its parent's depth and so carries the parent's
        // whole weight. Weighing the sibling too would count that part of the tree twice.
        weighPrunedNodes = top.depthSkipped == 0;
        // Global changes and conflicts found below may close the node now.
        const int stack_before = localdom.stackSize();
        const int changed = static_cast<int>(localdom.changedColumns().size());
        localdom.propagate();
        if (!localdom.infeasible() && localdom.stackSize() != stack_before) symmetryFixingAtTop();
        if (localdom.infeasible()) {
            // The bounds need no undo, because closing the record makes the loop pop it and
            // backtrack past them. The list of changed columns is not covered by that and is cut
            // back here.
            localdom.truncateChangedColumns(changed);
            if (weighPrunedNodes) prunedWeight += hgNodeTreeWeight(depth() + 1);
            top.openChildren = 0;
        }
    }
    return true;
}

// Steps to the nearest unvisited sibling and pushes it unevaluated; false means that the path is
// finished. An unbranched top is dropped without queueing or weight, so a node that still matters
// has to be queued before this call.
bool HgSearch::backtrack(bool recoverBasis) {
    if (nodePath.empty()) return false;
    // A top that was never branched has no sibling to enter.
    if (nodePath.back().openChildren == 2) nodePath.back().openChildren = 0;
    while (!nodePath.empty()) {
        if (!popClosedNodes(recoverBasis)) return false;
        HgBoundChange sibling;
        int stack_pos, changed;
        bool orbitsValid;
        if (!flipToSibling(sibling, stack_pos, changed, orbitsValid)) continue;
        const NodeRecord& parent = nodePath.back();
        enterSibling(stack_pos, std::max(parent.lowerBound, parent.otherChildLowerBound), orbitsValid);
        // The sibling starts from the basis it shares with its parent.
        if (recoverBasis && nodePath.back().basis) {
            lp_->replaceStoredBasis(nodePath.back().basis);
            lp_->recoverBasis();
        }
        return true;
    }
    return false;
}

// Like backtrack, but a sibling that looks poor goes to the queue, and the walk continues upwards.
// The LP starts from the basis of the record it enters.
bool HgSearch::backtrackInPlunge(HgNodeQueue& queue) {
    HgMipSolverData& d = *mipsolver.mipdata_;
    if (nodePath.empty()) return false;
    if (nodePath.back().openChildren == 2) nodePath.back().openChildren = 0;
    while (!nodePath.empty()) {
        if (!popClosedNodes(true)) return false;
        const int top = static_cast<int>(nodePath.size()) - 1;
        HgBoundChange sibling;
        int stack_pos, changed;
        bool orbitsValid;
        if (!flipToSibling(sibling, stack_pos, changed, orbitsValid)) continue;
        const NodeRecord& parent = nodePath[top];
        const double child_lb = std::max({parent.lowerBound, parent.otherChildLowerBound,
                                          localdom.propagatedObjectiveBound()});
        // The remaining child goes to the queue when it cannot improve within
        // the gap tolerances, or when the nearest ancestor with an open child
        // promises clearly more than it.
        bool to_queue = child_lb > d.optimalityLimit;
        if (!to_queue) {
            const int col = sibling.column;
            // Branchings without a fractional LP value have no distance to an integer, so one half
            // is used.
            const double x = parent.lpBranch ? parent.lpValueAtBranch : 0.5;
            const double s = sibling.boundtype == HgBoundType::kLower ? pseudocost_.upBranchScore(col, x)
                                                                        : pseudocost_.downBranchScore(col, x);
            for (int k = top - 1; k >= 0; --k) {
                const NodeRecord& a = nodePath[k];
                if (a.openChildren == 0) continue;
                const int ac = a.branching.column;
                const double ax = a.lpBranch ? a.lpValueAtBranch : 0.5;
                const bool taken_up = a.branching.boundtype == HgBoundType::kLower;
                const double own = taken_up ? pseudocost_.upBranchScore(ac, ax) : pseudocost_.downBranchScore(ac, ax);
                const double other = taken_up ? pseudocost_.downBranchScore(ac, ax) : pseudocost_.upBranchScore(ac, ax);
                // Only the nearest ancestor with an open child is compared. If its open side
                // scores 9 and the side taken scored 2, the difference of 7 beats a sibling
                // scoring 5, which is then queued.
                to_queue = other - own > s + d.feastol;
                break;
            }
        }
        if (to_queue) {
            std::vector<int> branchings;
            // Taken while localdom still holds the sibling's branching and propagated bounds; the
            // backtracking afterwards would remove them.
            std::vector<HgBoundChange> changes = nodeChanges(branchings);
            const double w = queue.addNode(std::move(changes), std::move(branchings), child_lb, parent.estimate,
                                           depth() + 1);
            if (weighPrunedNodes) prunedWeight += w;
            localdom.backtrackToPosition(stack_pos);
            localdom.truncateChangedColumns(changed);
            continue;
        }
        enterSibling(stack_pos, child_lb, orbitsValid);
        if (nodePath.back().basis) {
            lp_->replaceStoredBasis(nodePath.back().basis);
            lp_->recoverBasis();
        }
        return true;
    }
    resetLocalDomain();
    return false;
}

std::vector<HgBoundChange> HgSearch::nodeChanges(std::vector<int>& branchings) const {
    // A queued node keeps the current change of each column bound only.
    std::vector<HgBoundChange> changes;
    localdom.reducedChangeStack(changes, branchings);
    return changes;
}

// Empties the path into the queue and leaves localdom and the LP at the global bounds. Queueing
// closes the top record, and backtrack then supplies the next open sibling until none is left.
void HgSearch::queueOpenNodes() {
    if (nodePath.empty()) return;
    // The basis nearest the root of the stack becomes the LP's start once
    // every node is in the queue.
    std::shared_ptr<const HgBasis> basis;
    for (NodeRecord& node : nodePath)
        if (node.basis) {
            basis = std::move(node.basis);
            break;
        }
    // A closed top is not to be queued, so the walk first moves to an open sibling, if there is
    // one.
    if (nodePath.back().openChildren == 0) backtrack(false);
    while (!nodePath.empty()) {
        queueCurrentNode();
        backtrack(false);
    }
    lp_->setBounds(localdom.col_lower_, localdom.col_upper_);
    // The set of LP rows may have changed since the basis was stored; a basis with another row
    // count does not fit and is left out.
    if (basis && static_cast<int>(basis->row_status.size()) == lp_->numRows())
        lp_->replaceStoredBasis(std::move(basis));
    lp_->recoverBasis();
}

// Closes the top record by queueing or pruning it. Propagating first lets conflicts learnt since
// then close the node, and stores tighter bounds with it. A node between the optimality limit and
// the cutoff is queued, so its bound is kept.
void HgSearch::queueCurrentNode() {
    HgMipSolverData& d = *mipsolver.mipdata_;
    NodeRecord& node = nodePath.back();
    bool pruned = node.lowerBound > cutoffBound();
    if (!pruned) {
        const int changed = static_cast<int>(localdom.changedColumns().size());
        localdom.propagate();
        localdom.truncateChangedColumns(changed);
        if (localdom.infeasible()) {
            analyzeConflict(localdom, d.conflictPool);
            pruned = true;
        }
    }
    if (pruned) {
        if (weighPrunedNodes) prunedWeight += hgNodeTreeWeight(depth());
    } else {
        std::vector<int> branchings;
        std::vector<HgBoundChange> changes = nodeChanges(branchings);
        const double bound = std::max(node.lowerBound, localdom.propagatedObjectiveBound());
        const double w = d.nodeQueue.addNode(std::move(changes), std::move(branchings), bound, node.estimate,
                                             depth());
        if (weighPrunedNodes) prunedWeight += w;
    }
    node.openChildren = 0;
}

// Moves the local counters into the shared ones and zeroes them, so a second call adds nothing.
// The strong-branching budget sums both places and does not notice. It must not run inside a dive,
// whose budget is measured from the node count at its start.
void HgSearch::flushCounters() {
    HgMipSolverData& d = *mipsolver.mipdata_;
    d.nodeCount += nodesEvaluated;
    d.prunedTreeWeight += prunedWeight;
    d.lpIterations += lpIterations;
    d.heuristicLpIterations += heuristicLpIterations;
    d.strongBranchingLpIterations += strongBranchingLpIterations;
    prunedWeight = HgDoubleDouble();
    nodesEvaluated = 0;
    lpIterations = 0;
    heuristicLpIterations = 0;
    strongBranchingLpIterations = 0;
}

// Applies a given branching to the top node and pushes the child. A branch point equal to the new
// bound means there was no fractional LP value: branching up to 3 from 2.4 feeds the pseudocosts,
// from 3 it does not.
void HgSearch::branchOn(const HgBoundChange& decision, double branchpoint) {
    NodeRecord& node = nodePath.back();
    node.branching = decision;
    node.lpValueAtBranch = branchpoint;
    node.lpBranch = branchpoint != decision.boundval;
    node.openChildren = 1;
    // For a node that was never evaluated the LP holds some other node's basis, so the inherited
    // one is kept.
    if (node.evaluated) {
        lp_->keepBasisCopy();
        node.basis = lp_->storedBasis();
    }
    const bool valid = stabilizerValidForChild(decision);
    const int pos = localdom.stackSize();
    localdom.changeBound(decision, kHgReasonBranching);
    pushChild(node.lowerBound, pos, valid);
}

void HgSearch::branchUp(int col, double newlb, double branchpoint) {
    branchOn(HgBoundChange{newlb, col, HgBoundType::kLower}, branchpoint);
}

void HgSearch::branchDown(int col, double newub, double branchpoint) {
    branchOn(HgBoundChange{newub, col, HgBoundType::kUpper}, branchpoint);
}

// Abandons everything below the given depth and goes on with the nearest open sibling. With an
// offset of 0 and a depth of 3, records deeper than 4 are popped, the one at 4 is closed, and
// backtrack looks for an open child from depth 3 upwards. Open children of the popped records are
// neither queued nor weighed.
bool HgSearch::backtrackToDepth(int depth) {
    if (nodePath.empty()) return false;
    const int target = std::max(depth, depthOffset + 1) + 1;
    while (this->depth() > target) popNode();
    nodePath.back().openChildren = 0;
    return backtrack();
}
