// Objective propagation: the cutoff objective <= upper limit as a constraint
// of the domain, with clique partitions of binary objective columns kept as
// red-black trees of their possible literals.
#include <algorithm>
#include <cmath>
#include <limits>

#include "tarvos/mip/domain/hg_conflict_analysis.h"
#include "tarvos/mip/domain/hg_domain.h"
#include "tarvos/mip/domain/hg_objective_function.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"

namespace {
// Maintains a running lower bound on the objective, objectiveLower, and turns its distance to the
// upper limit into bound changes or infeasibility. A clique partition starts with its columns at
// their dearer value and gets back the largest saving still possible, held as the tree's worst
// node. Other columns count at their cheaper bound, with infinite terms counted in numInfObjLower
// instead. Bound notifications keep sums and trees in step, so they must also arrive when changes
// are undone. Propagation runs once the slack falls to capacityThreshold, and objectiveRow
// restates the cutoff as one linear row for a given stack position.
constexpr double kInf = std::numeric_limits<double>::infinity();

HgObjectiveBoundObserver g_boundObserver = nullptr;

// Applies a change derived from the cutoff, telling the observer first.
void applyObjectiveChange(HgDomain& d, const HgBoundChange& c) {
    // The observer runs before changeBound, so it still sees the domain with the old bound.
    if (g_boundObserver) g_boundObserver(d, c, d.mipsolver->mipdata_->upperLimit);
    d.changeBound(c, HgDomain::Reason::objective());
}

inline double upperLimitOf(const HgDomain* d) { return d->mipsolver->mipdata_->upperLimit; }
inline double feastolOf(const HgDomain* d) { return d->mipsolver->options->mip_feasibility_tolerance; }
inline bool integerColumn(const HgDomain* d, int col) {
    const HgLp& lp = *d->mipsolver->model;
    // An empty integrality list makes the columns continuous, so it is tested before the list is
    // indexed.
    return !lp.integrality_.empty() && lp.integrality_[col] != HgVarType::kContinuous;
}
}  // namespace

void setObjectiveBoundObserver(HgObjectiveBoundObserver observer) { g_boundObserver = observer; }

using ObjProp = HgDomain::ObjectivePropagator;

ObjProp::ObjectivePropagator(HgDomain& dom) {
    domain = &dom;
    objFunc = dom.mipsolver->mipdata_->objective.get();
    // This points into the model's own cost vector, so that vector must not be reallocated while
    // the propagator is in use.
    cost = dom.mipsolver->model->col_cost_.data();
    const std::vector<int>& cols = objFunc->costColumns;
    const std::vector<int>& starts = objFunc->partitionStart;
    // An empty start list gives -1 here, which is why the sizes below are guarded against negative
    // counts.
    const int nparts = static_cast<int>(starts.size()) - 1;
    if (nparts > 0) {
        objectiveRowValues = objFunc->costValues;
        partitionCliqueData.assign(nparts, PartitionCliqueData());
    }
    objectiveLower = HgDoubleDouble(0.0);
    numInfObjLower = 0;
    capacityThreshold = kInf;
    isPropagated = false;
    contributions.assign(nparts > 0 ? starts[nparts] : 0, Contribution());
    partitionTrees.assign(std::max(nparts, 0), PartitionTree());
    for (int p = 0; p < nparts; ++p) {
        // The clique says that at most one column takes its cheaper value. Written in the columns
        // themselves, each positive cost gives a term 1 - x, whose 1 moves to the right: costs 5,
        // 3, -2 give -x1 - x2 + x3 <= -1.
        int rhs = 1;
        for (int i = starts[p]; i < starts[p + 1]; ++i) {
            const int j = cols[i];
            const double c = cost[j];
            contributions[i].col = j;
            contributions[i].partition = p;
            if (c > 0) {
                // With c > 0 the dearer value is 1, so c joins the base and the saving literal is
                // x = 0. Otherwise the dearer value 0 costs nothing and the literal is x = 1.
                objectiveLower += c;
                contributions[i].contribution = c;
                --rhs;
                if (dom.col_lower_[j] == 0.0) insertContribution(i);
            } else {
                contributions[i].contribution = -c;
                if (dom.col_upper_[j] == 1.0) insertContribution(i);
            }
        }
        partitionCliqueData[p].rhs = rhs;
        // At most one literal holds, so just the largest saving is taken off: costs 5, 3, -2 have
        // the base 8 and the lower bound 8 - 5 = 3.
        if (partitionTrees[p].worst != -1) objectiveLower -= contributions[partitionTrees[p].worst].contribution;
    }
    const int ncost = static_cast<int>(cols.size());
    for (int i = nparts > 0 ? starts[nparts] : 0; i < ncost; ++i) {
        const int j = cols[i];
        const double c = cost[j];
        if (c > 0) {
            // An infinite term is counted rather than added, since it could not be subtracted
            // again when the bound becomes finite.
            if (dom.col_lower_[j] == -kInf) ++numInfObjLower;
            else objectiveLower += HgDoubleDouble(c) * dom.col_lower_[j];
        } else {
            if (dom.col_upper_[j] == kInf) ++numInfObjLower;
            else objectiveLower += HgDoubleDouble(c) * dom.col_upper_[j];
        }
    }
    recomputeThreshold();
}

// ---------------------------------------------------------------------------
// the trees

bool ObjProp::orderedBefore(int a, int b) const {
    // Larger savings come first, so the leftmost node is the worst and the rightmost the smallest
    // saving. The column index breaks ties, which makes the order strict and lets insertion and
    // lookup agree.
    const Contribution& x = contributions[a];
    const Contribution& y = contributions[b];
    if (x.contribution != y.contribution) return x.contribution > y.contribution;
    return x.col < y.col;
}

int ObjProp::treeFirst(int n) const {
    if (n == -1) return -1;
    while (contributions[n].left != -1) n = contributions[n].left;
    return n;
}

int ObjProp::treeLast(int n) const {
    if (n == -1) return -1;
    while (contributions[n].right != -1) n = contributions[n].right;
    return n;
}

int ObjProp::treeSuccessor(int n) const {
    if (contributions[n].right != -1) return treeFirst(contributions[n].right);
    int p = getParent(n);
    // A parent reached from its right child precedes n, so the climb goes on; passing the root
    // ends with -1, meaning that there is no successor.
    while (p != -1 && n == contributions[p].right) {
        n = p;
        p = getParent(p);
    }
    return p;
}

int ObjProp::treePredecessor(int n) const {
    if (contributions[n].left != -1) return treeLast(contributions[n].left);
    int p = getParent(n);
    while (p != -1 && n == contributions[p].left) {
        n = p;
        p = getParent(p);
    }
    return p;
}

// Handles both directions by swapping the roles of left and right. The child that moves up, y,
// must exist, and root is updated when x was the root.
void ObjProp::rotate(int& root, int x, bool leftRotation) {
    Contribution& cx = contributions[x];
    const int y = leftRotation ? cx.right : cx.left;
    int& inner = leftRotation ? contributions[y].left : contributions[y].right;
    if (leftRotation) cx.right = inner;
    else cx.left = inner;
    if (inner != -1) setParent(inner, x);
    const int px = getParent(x);
    setParent(y, px);
    if (px == -1) root = y;
    else if (x == contributions[px].left) contributions[px].left = y;
    else contributions[px].right = y;
    // inner refers to y's child slot. Its old subtree was handed to x above, so overwriting it
    // earlier would lose that subtree.
    inner = x;
    setParent(x, y);
}

void ObjProp::insertFixup(int& root, int z) {
    // A red parent cannot be the root, because the root is black between operations, so the
    // grandparent exists. The loop relies on isRed being false for -1, both for the root's parent
    // and for a lacking uncle.
    while (isRed(getParent(z))) {
        int zp = getParent(z);
        int zpp = getParent(zp);
        const bool zpIsLeft = zp == contributions[zpp].left;
        const int y = zpIsLeft ? contributions[zpp].right : contributions[zpp].left;
        if (isRed(y)) {
            makeBlack(zp);
            makeBlack(y);
            makeRed(zpp);
            z = zpp;
            continue;
        }
        // An inner grandchild is first rotated to the outside, as the single rotation at the
        // grandparent below repairs just the outer shape. Parent and grandparent are then read
        // again.
        if (z == (zpIsLeft ? contributions[zp].right : contributions[zp].left)) {
            z = zp;
            rotate(root, z, zpIsLeft);
            zp = getParent(z);
            zpp = getParent(zp);
        }
        makeBlack(zp);
        makeRed(zpp);
        rotate(root, zpp, !zpIsLeft);
    }
    makeBlack(root);
}

void ObjProp::insertContribution(int pos) {
    Contribution& node = contributions[pos];
    PartitionTree& tree = partitionTrees[node.partition];
    int y = -1, x = tree.root;
    while (x != -1) {
        y = x;
        x = orderedBefore(pos, x) ? contributions[x].left : contributions[x].right;
    }
    node.left = node.right = -1;
    node.parentAndColor = 0;
    setParent(pos, y);
    if (y == -1) tree.root = pos;
    else if (orderedBefore(pos, y)) contributions[y].left = pos;
    else contributions[y].right = pos;
    // The old worst is leftmost and has no left child, so a node that precedes it must end up
    // directly below it. Testing y is therefore enough to keep worst current without a walk down
    // the tree.
    if (tree.worst == -1 || (y == tree.worst && orderedBefore(pos, tree.worst))) tree.worst = pos;
    makeRed(pos);
    insertFixup(tree.root, pos);
}

void ObjProp::transplant(int& root, int u, int v) {
    const int up = getParent(u);
    if (up == -1) root = v;
    else if (u == contributions[up].left) contributions[up].left = v;
    else contributions[up].right = v;
    // Only the link to the parent is moved; u keeps its children and colour, which
    // removeContribution still reads afterwards.
    if (v != -1) setParent(v, up);
}

// Restores equal black heights when the path through x is one black node short. x may be -1 and
// then has no parent entry to read, so its parent is passed as xp.
void ObjProp::removeFixup(int& root, int x, int xp) {
    while (x != root && !isRed(x)) {
        if (xp == -1) break;
        const bool xIsLeft = x == contributions[xp].left;
        int w = xIsLeft ? contributions[xp].right : contributions[xp].left;
        if (isRed(w)) {
            makeBlack(w);
            makeRed(xp);
            rotate(root, xp, xIsLeft);
            w = xIsLeft ? contributions[xp].right : contributions[xp].left;
        }
        if (w == -1) {
            x = xp;
            xp = getParent(x);
            continue;
        }
        const int wNear = xIsLeft ? contributions[w].left : contributions[w].right;
        const int wFar = xIsLeft ? contributions[w].right : contributions[w].left;
        if (!isRed(wNear) && !isRed(wFar)) {
            makeRed(w);
            x = xp;
            xp = getParent(x);
            continue;
        }
        // The final rotation needs a red child on the side away from x; if only the near child is
        // red, rotating w brings it there.
        if (!isRed(wFar)) {
            makeBlack(wNear);
            makeRed(w);
            rotate(root, w, !xIsLeft);
            w = xIsLeft ? contributions[xp].right : contributions[xp].left;
        }
        if (isRed(xp)) makeRed(w);
        else makeBlack(w);
        makeBlack(xp);
        const int far = xIsLeft ? contributions[w].right : contributions[w].left;
        if (far != -1) makeBlack(far);
        rotate(root, xp, xIsLeft);
        x = root;
        break;
    }
    if (x != -1) makeBlack(x);
}

void ObjProp::removeContribution(int z) {
    PartitionTree& tree = partitionTrees[contributions[z].partition];
    // The successor must be found before unlinking, while the links of z are still intact.
    if (tree.worst == z) tree.worst = treeSuccessor(z);
    int& root = tree.root;
    int y = z;
    bool yWasRed = isRed(y);
    int x, xp;
    if (contributions[z].left == -1) {
        x = contributions[z].right;
        xp = getParent(z);
        transplant(root, z, x);
    } else if (contributions[z].right == -1) {
        x = contributions[z].left;
        xp = getParent(z);
        transplant(root, z, x);
    } else {
        y = treeFirst(contributions[z].right);
        yWasRed = isRed(y);
        x = contributions[y].right;
        // When y is the direct right child of z, it moves up with its own right subtree, so x
        // stays below y rather than below z's parent.
        if (getParent(y) == z) {
            xp = y;
        } else {
            xp = getParent(y);
            transplant(root, y, x);
            contributions[y].right = contributions[z].right;
            setParent(contributions[y].right, y);
        }
        transplant(root, z, y);
        contributions[y].left = contributions[z].left;
        setParent(contributions[y].left, y);
        // y takes over the colour of z, so the black height can change only where y was taken out;
        // yWasRed records the colour of that place.
        if (isRed(z)) makeRed(y);
        else makeBlack(y);
    }
    contributions[z].left = contributions[z].right = -1;
    contributions[z].parentAndColor = 0;
    if (!yWasRed) removeFixup(root, x, xp);
}

// ---------------------------------------------------------------------------
// notifications

double ObjProp::margin(int col, double range) const {
    const double feastol = feastolOf(domain);
    // The margin is the least reduction of the range that makes a pass worthwhile. For a
    // continuous column with range 10 it is 3 at usual tolerances, so the column calls for
    // propagation once slack / |c| is at most 7.
    return integerColumn(domain, col) ? feastol : std::max(1000.0 * feastol, 0.3 * range);
}

void ObjProp::notifyChange(int col, double oldbound, double newbound, bool lowerbound) {
    const double c = cost[col];
    const HgDomain& d = *domain;
    const double feastol = feastolOf(domain);
    // This bound is not the one that the lower bound on the objective uses, so the sums stay as
    // they are. Loosening it widens the range and may make new tightenings possible, hence the
    // higher threshold; tightening leaves the threshold too high, which costs at most an idle
    // pass.
    if (lowerbound ? c <= 0 : c >= 0) {
        if (c == 0) return;
        if (lowerbound ? newbound < oldbound : newbound > oldbound) {
            const double range = lowerbound ? d.col_upper_[col] - newbound : newbound - d.col_lower_[col];
            capacityThreshold = std::max(capacityThreshold, std::fabs(c) * (range - margin(col, range)));
            isPropagated = false;
        }
        return;
    }
    isPropagated = false;
    const int pos = objFunc->partitionPosition[col];
    const double infinite = lowerbound ? -kInf : kInf;
    if (pos == -1) {
        if (oldbound == infinite) --numInfObjLower;
        else objectiveLower -= HgDoubleDouble(c) * oldbound;
        if (newbound == infinite) ++numInfObjLower;
        else objectiveLower += HgDoubleDouble(c) * newbound;
        if (lowerbound ? newbound < oldbound : newbound > oldbound) {
            const double range = d.col_upper_[col] - d.col_lower_[col];
            capacityThreshold = std::max(capacityThreshold, std::fabs(c) * (range - margin(col, range)));
            return;
        }
        // While some term is infinite, the finite part alone is no lower bound to compare with the
        // cutoff.
        if (numInfObjLower != 0) return;
    } else {
        PartitionTree& tree = partitionTrees[contributions[pos].partition];
        const double possibleValue = lowerbound ? 0.0 : 1.0;
        // The literal becomes possible again, as when a change is undone. The objective bound can
        // then only fall or stay, so no infeasibility test is needed.
        if (newbound == possibleValue) {
            const int oldWorst = tree.worst;
            const double oldContribution = oldWorst == -1 ? 0.0 : contributions[oldWorst].contribution;
            insertContribution(pos);
            const double mine = contributions[pos].contribution;
            // A new largest saving replaces the old one: with 5 before and 7 now, the lower bound
            // falls by 2. An equal saving changes nothing even if the tie-break makes it the
            // worst.
            if (tree.worst == pos && mine != oldContribution) {
                objectiveLower += oldContribution;
                objectiveLower -= mine;
                const int last = treeLast(tree.root);
                const double gap = last == pos ? mine : mine - contributions[last].contribution;
                capacityThreshold = std::max(capacityThreshold, (1.0 - feastol) * gap);
            } else {
                capacityThreshold = std::max(capacityThreshold, (1.0 - feastol) * (oldContribution - mine));
            }
            return;
        }
        const bool wasWorst = tree.worst == pos;
        // Losing the largest saving adds it back and takes off the next one: from savings 5 and 3,
        // losing the 5 raises the lower bound by 2.
        if (wasWorst) objectiveLower += contributions[pos].contribution;
        removeContribution(pos);
        if (wasWorst && tree.worst != -1) objectiveLower -= contributions[tree.worst].contribution;
        if (numInfObjLower != 0) return;
    }
    if (domain->infeasible_) return;
    if (upperLimitOf(domain) < objectiveLower.value()) {
        // Column -1 tells the observer that this is infeasibility and no bound change.
        if (g_boundObserver) g_boundObserver(*domain, HgBoundChange{0.0, -1, HgBoundType::kLower}, upperLimitOf(domain));
        domain->markInfeasible(Reason::objective());
        // Takes the sums and the tree back to their state before this change by notifying it in
        // reverse. The reversed change is a loosening, which returns before this test, so the
        // recursion is one level deep.
        notifyChange(col, newbound, oldbound, lowerbound);
    }
}

void ObjProp::lowerBoundChanged(int col, double oldbound, double newbound) {
    notifyChange(col, oldbound, newbound, true);
}

void ObjProp::upperBoundChanged(int col, double oldbound, double newbound) {
    notifyChange(col, oldbound, newbound, false);
}

// ---------------------------------------------------------------------------
// threshold and propagation

void ObjProp::recomputeThreshold() {
    const double feastol = feastolOf(domain);
    // The threshold is rebuilt from the current bounds as the largest slack at which some column
    // or partition could still give a change. Notifications in between only raise it.
    capacityThreshold = -feastol;
    const int nparts = static_cast<int>(partitionTrees.size());
    for (int p = 0; p < nparts; ++p) {
        const int w = partitionTrees[p].worst;
        if (w == -1) continue;
        const int j = contributions[w].col;
        if (domain->col_lower_[j] == domain->col_upper_[j]) continue;
        const int last = treeLast(partitionTrees[p].root);
        // The gap to the smallest saving is the largest in the partition, so it covers the other
        // fixings too: savings 7, 5, 3 give 4. A lone literal is measured against saving nothing.
        const double gap = last == w ? contributions[w].contribution
                                     : contributions[w].contribution - contributions[last].contribution;
        capacityThreshold = std::max(capacityThreshold, (1.0 - feastol) * gap);
    }
    const std::vector<int>& cols = objFunc->costColumns;
    const int ncost = static_cast<int>(cols.size());
    for (int i = nparts > 0 ? objFunc->partitionStart[nparts] : 0; i < ncost; ++i) {
        const int j = cols[i];
        const double range = domain->col_upper_[j] - domain->col_lower_[j];
        capacityThreshold = std::max(capacityThreshold, std::fabs(cost[j]) * (range - margin(j, range)));
    }
}

bool ObjProp::hasWork() const {
    // A finished pass stays good until a bound change clears the flag; a
    // lower upper limit alone does not clear it.
    if (domain == nullptr || isPropagated || numInfObjLower > 1 || domain->infeasible_) return false;
    const double u = upperLimitOf(domain);
    if (u == kInf) return false;
    // With one infinite term this is the slack of the remaining terms, which is what bounding that
    // one column needs.
    return (HgDoubleDouble(u) - objectiveLower).value() <= capacityThreshold;
}

void ObjProp::propagate() {
    if (!hasWork()) return;
    HgDomain& d = *domain;
    const double u = upperLimitOf(domain);
    const double feastol = feastolOf(domain);
    if (numInfObjLower == 0 && u < objectiveLower.value()) {
        if (g_boundObserver) g_boundObserver(d, HgBoundChange{0.0, -1, HgBoundType::kLower}, u);
        d.markInfeasible(Reason::objective());
        return;
    }
    const std::vector<int>& cols = objFunc->costColumns;
    const int ncost = static_cast<int>(cols.size());
    const int nparts = static_cast<int>(partitionTrees.size());
    const int firstOther = nparts > 0 ? objFunc->partitionStart[nparts] : 0;
    HgDoubleDouble slack = HgDoubleDouble(u) - objectiveLower;
    if (numInfObjLower == 1) {
        // Only the column with the infinite term can be bounded, since any other would have that
        // term in its remainder. With an upper limit of 10, a finite part of 4 and c = 2, it gets
        // x <= 3; with c = -2, x >= -3.
        for (int i = objFunc->binaryCount; i < ncost; ++i) {
            const int j = cols[i];
            const double c = cost[j];
            if (!(c > 0 ? d.col_lower_[j] == -kInf : d.col_upper_[j] == kInf)) continue;
            HgDoubleDouble bound = slack;
            bound /= c;
            // Bounds too large for double precision to resolve within the tolerance are dropped; a
            // tolerance of 1e-6 drops those beyond about 1e8.
            if (std::fabs(bound.value()) * 1e-14 > feastol) continue;
            bool accept;
            if (c > 0) {
                const double v = d.candidateUpperBound(j, bound, accept);
                if (accept) applyObjectiveChange(d, HgBoundChange{v, j, HgBoundType::kUpper});
            } else {
                const double v = d.candidateLowerBound(j, bound, accept);
                if (accept) applyObjectiveChange(d, HgBoundChange{v, j, HgBoundType::kLower});
            }
            break;
        }
    } else if (numInfObjLower == 0) {
        // The slack stays fixed during a pass. Tightening can only raise objectiveLower, so an old
        // slack gives weaker but still valid bounds, and passes repeat until the lower bound stops
        // moving.
        for (;;) {
            const double lowerBefore = objectiveLower.value();
            for (int p = 0; p < nparts && !d.infeasible_; ++p) {
                int w = partitionTrees[p].worst;
                if (w == -1) continue;
                const int succ = treeSuccessor(w);
                const double gap = succ == -1 ? contributions[w].contribution
                                              : contributions[w].contribution - contributions[succ].contribution;
                // Without the worst literal the best saving left is the successor's, so the
                // objective rises by the gap. With savings 7 and 3 and slack 3, the rise of 4
                // breaks the cutoff, and the column must take its cheaper value.
                if (gap > slack.value()) {
                    const int j = contributions[w].col;
                    if (cost[j] > 0) {
                        if (d.col_upper_[j] != 0.0)
                            applyObjectiveChange(d, HgBoundChange{0.0, j, HgBoundType::kUpper});
                    } else {
                        if (d.col_lower_[j] != 1.0)
                            applyObjectiveChange(d, HgBoundChange{1.0, j, HgBoundType::kLower});
                    }
                    continue;
                }
                if (succ == -1) continue;
                int last = treeLast(partitionTrees[p].root);
                // Choosing the last literal instead of the worst costs their difference. With
                // savings 7, 6, 2 and slack 3, the 2 is ruled out as 5 > 3, while the 6 stays as 1
                // <= 3. A fixing takes its node out of the tree, so the next smallest comes up.
                while (last != -1 && last != w && !d.infeasible_ &&
                       slack.value() < contributions[w].contribution - contributions[last].contribution) {
                    const int j = contributions[last].col;
                    if (cost[j] > 0) applyObjectiveChange(d, HgBoundChange{1.0, j, HgBoundType::kLower});
                    else applyObjectiveChange(d, HgBoundChange{0.0, j, HgBoundType::kUpper});
                    w = partitionTrees[p].worst;
                    if (w == -1) break;
                    const int newLast = treeLast(partitionTrees[p].root);
                    if (newLast == last) break;  // the fixing did not take effect
                    last = newLast;
                }
            }
            for (int i = firstOther; i < ncost && !d.infeasible_; ++i) {
                const int j = cols[i];
                const double c = cost[j];
                HgDoubleDouble bound;
                bool accept;
                if (c > 0) {
                    bound = slack;
                    // The column's own term goes back into the slack before dividing: slack 6, c =
                    // 2 and lower bound 1 give (6 + 2) / 2 = 4 as the upper bound.
                    bound += HgDoubleDouble(c) * d.col_lower_[j];
                    bound /= c;
                    if (std::fabs(bound.value()) * 1e-14 > feastol) continue;
                    const double v = d.candidateUpperBound(j, bound, accept);
                    if (accept) applyObjectiveChange(d, HgBoundChange{v, j, HgBoundType::kUpper});
                } else {
                    bound = slack;
                    bound += HgDoubleDouble(c) * d.col_upper_[j];
                    bound /= c;
                    if (std::fabs(bound.value()) * 1e-14 > feastol) continue;
                    const double v = d.candidateLowerBound(j, bound, accept);
                    if (accept) applyObjectiveChange(d, HgBoundChange{v, j, HgBoundType::kLower});
                }
            }
            if (d.infeasible_ || objectiveLower.value() == lowerBefore) break;
            slack = HgDoubleDouble(u) - objectiveLower;
        }
    }
    if (d.infeasible_) return;
    recomputeThreshold();
    isPropagated = true;
}

// Adds to the cutoff a multiple of each partition's clique row, chosen from the bounds at stackpos
// rather than the current ones, so the row reflects what was known at that position.
void ObjProp::objectiveRow(int stackpos, int excludedCol, const int*& inds, const double*& vals, int& len,
                           double& rhs) {
    inds = objFunc->costColumns.data();
    len = static_cast<int>(objFunc->costColumns.size());
    const double u = upperLimitOf(domain);
    const int nparts = static_cast<int>(partitionTrees.size());
    if (nparts == 0) {
        vals = objFunc->costValues.data();
        rhs = u;
        return;
    }
    HgDoubleDouble r(u);
    const std::vector<int>& starts = objFunc->partitionStart;
    for (int p = 0; p < nparts; ++p) {
        double m = 0;
        for (int i = starts[p]; i < starts[p + 1]; ++i) {
            const int j = contributions[i].col;
            // Leaving excludedCol out of the maximum keeps its own saving from setting the
            // multiplier, so its coefficient need not cancel to zero.
            if (j == excludedCol) continue;
            int pos;
            const bool possible = cost[j] > 0 ? domain->boundAtPosition(j, HgBoundType::kLower, stackpos, pos) < 1.0
                                              : domain->boundAtPosition(j, HgBoundType::kUpper, stackpos, pos) > 0.0;
            if (possible) m = std::max(m, contributions[i].contribution);
        }
        // For costs 5, 3, -2, the upper limit 10 and m = 5, the clique right side -1 gives 10 - 5
        // = 5, and the coefficients become 0, -2, 3.
        r += HgDoubleDouble(static_cast<double>(partitionCliqueData[p].rhs)) * m;
        if (m != partitionCliqueData[p].multiplier) {
            partitionCliqueData[p].multiplier = m;
            for (int i = starts[p]; i < starts[p + 1]; ++i)
                objectiveRowValues[i] = objFunc->costValues[i] - std::copysign(m, objFunc->costValues[i]);
        }
    }
    // The values lie in a buffer that the next call may rewrite, so the caller must be done with
    // them by then.
    vals = objectiveRowValues.data();
    rhs = r.value();
}
