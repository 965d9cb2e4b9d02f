/*
 * Holds column bounds together with an undoable stack of bound changes, and derives further bounds
 * from model rows, pool cuts, conflicts and the objective. changeBound writes a bound, tells the
 * propagators through lowerBoundChanged or upperBoundChanged, and then pushes the change; the
 * notifications update activities in place and queue constraints that may now tighten something.
 * propagate drains those queues and feeds what it derives back into changeBound until no queue
 * holds work. Backtracking runs the same notifications from the top of the stack down, so
 * activities are maintained rather than summed anew. Once the domain is infeasible, bounds are
 * still written and stacked but notifications stop, and undoing skips them for the same entries.
 */
#include "tarvos/mip/domain/hg_domain.h"

#include <algorithm>
#include <cmath>

#include "framework/core/debug_check.h"
#include "tarvos/mip/clique/hg_mip_clique_hooks.h"
#include "tarvos/mip/domain/hg_conflict_pool.h"
#include "tarvos/mip/domain/hg_cut_pool.h"
#include "tarvos/mip/hg_mip_solver.h"
#include "tarvos/mip/hg_mip_solver_data.h"

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();

inline double feastolOf(const HgMipSolver* m) { return m->options->mip_feasibility_tolerance; }
inline double epsilonOf(const HgMipSolver* m) { return m->options->small_matrix_value; }

// An empty integrality_ vector means that the model has continuous columns only; any type other
// than kContinuous is handled as integer here.
inline bool isIntegerColumn(const HgMipSolver* m, int col) {
    const HgLp& lp = *m->model;
    return !lp.integrality_.empty() && lp.integrality_[col] != HgVarType::kContinuous;
}

// Plain-double screens ahead of the double-double tests of a row's
// activity against a side, used per nonzero of every bound change: each
// returns true only when the exact test would come out false, so the exact
// test runs only where the screen cannot settle it.
//
// (act - side).value() > tol: act - side sums hi - side = s1 + e (e its exact
// rounding error) and lo1 = fl(e + lo), and rounds s1 + lo1. With |e| at most
// 2^-53 |s1|, s1 + lo1 lies within 2^-52 (|s1| + |lo|) of s1 + lo, which the
// screen's sum misses by at most one more rounding; when the screen's sum plus
// 2^-50 (|s1| + |lo|) stays below tol, so does s1 + lo1, and its rounding is
// at most tol (tol a double).
inline bool activityMinusSideStaysBelow(const HgDoubleDouble& act, double side, double tol) {
    // An infinite or NaN activity makes this comparison false, so such a case goes on to the exact
    // test.
    const double s1 = act.hi - side;
    return (s1 + act.lo) + 0x1p-50 * (std::fabs(s1) + std::fabs(act.lo)) < tol;
}
// (HgDoubleDouble(side) - act).value() > tol: the exact difference forms
// s1 = fl(side - hi) and s2 = fl(s1 - lo) with exact errors e1, e2 of at most
// 2^-53 |s1| and 2^-53 |s2|, and rounds s2 + fl(e1 + e2); the screen bounds
// that by s2 + 2^-50 (|s1| + |s2|).
inline bool sideMinusActivityStaysBelow(double side, const HgDoubleDouble& act, double tol) {
    const double s1 = side - act.hi;
    const double s2 = s1 - act.lo;
    return s2 + 0x1p-50 * (std::fabs(s1) + std::fabs(s2)) < tol;
}

// t >= (act - side).value() is impossible: s1 + lo1 (see above) lies above
// the screen's fl(s1 + lo) less 2^-51.5 (|s1| + |lo|); when the screen's
// value minus 2^-50 (|s1| + |lo| + |t|) still exceeds t, s1 + lo1 passes t by
// more than half a unit in the last place of t and rounds above it.
inline bool activityMinusSideStaysAbove(const HgDoubleDouble& act, double side, double t) {
    // The negated use in offerRowForPropagation has the same fallback: with an infinite or NaN
    // term the comparison is false and the exact slack is computed.
    const double s1 = act.hi - side;
    return (s1 + act.lo) - 0x1p-50 * (std::fabs(s1) + std::fabs(act.lo) + std::fabs(t)) > t;
}
// t >= (HgDoubleDouble(side) - act).value() is impossible: the exact value
// rounds s2 + fl(e1 + e2), within 2^-51.9 (|s1| + |s2|) of s2.
inline bool sideMinusActivityStaysAbove(double side, const HgDoubleDouble& act, double t) {
    const double s1 = side - act.hi;
    const double s2 = s1 - act.lo;
    return s2 - 0x1p-50 * (std::fabs(s1) + std::fabs(s2) + std::fabs(t)) > t;
}

// hi + lo rounded into hi, the rounding error into lo.
inline void renormalize(HgDoubleDouble& x) {
    // The sum and its error are both taken from the old pair before either field is written, so
    // the represented value stays the same: hi = 1, lo = 0.5 becomes hi = 1.5, lo = 0.
    const double s = x.hi + x.lo;
    const double e = hg_detail::twoSumError(x.hi, x.lo);
    x.hi = s;
    x.lo = e;
}
}  // namespace

// ---------------------------------------------------------------------------
// construction and copying

HgDomain::HgDomain(HgMipSolver& solver) : mipsolver(&solver) {
    // Position -1 means that the bound still has its base value and no stack entry. The activity
    // arrays stay empty here; recomputeActivities sizes them and must run before a bound change,
    // because updateRowActivities writes through their data pointers without a size check.
    const HgLp& lp = *solver.model;
    col_lower_ = lp.col_lower_;
    col_upper_ = lp.col_upper_;
    colLowerPos_.assign(lp.num_col_, -1);
    colUpperPos_.assign(lp.num_col_, -1);
    changedcolsflags_.assign(lp.num_col_, 0);
    changedcols_.reserve(lp.num_col_);
}

// Copies bounds, stack, activities and queues, while the batch scratch starts empty and the
// recording of redundant rows starts switched off. Each copied pool propagator registers its own
// address with its pool, so the copy is notified separately from the source.
HgDomain::HgDomain(const HgDomain& other)
    : changedcolsflags_(other.changedcolsflags_),
      changedcols_(other.changedcols_),
      propRowNumChangedBounds_(),
      domchgstack_(other.domchgstack_),
      domchgreason_(other.domchgreason_),
      prevboundval_(other.prevboundval_),
      activitymin_(other.activitymin_),
      activitymax_(other.activitymax_),
      activitymininf_(other.activitymininf_),
      activitymaxinf_(other.activitymaxinf_),
      capacityThreshold_(other.capacityThreshold_),
      propagateflags_(other.propagateflags_),
      propagateinds_(other.propagateinds_),
      objProp_(other.objProp_),
      mipsolver(other.mipsolver),
      cutpoolprop_(other.cutpoolprop_),
      conflictprop_(other.conflictprop_),
      infeasible_(other.infeasible_),
      infeasible_reason(other.infeasible_reason),
      infeasible_pos(other.infeasible_pos),
      colLowerPos_(other.colLowerPos_),
      colUpperPos_(other.colUpperPos_),
      branchPos_(other.branchPos_),
      chainBranching_(other.chainBranching_),
      firstChangePos_(other.firstChangePos_),
      redundantRows_(),
      recordRedundantRows_(false),
      col_lower_(other.col_lower_),
      col_upper_(other.col_upper_) {
    // The copied propagators still point at the source domain. Without this step a notification
    // here would read the bounds of the source and mark the source infeasible.
    for (CutPoolPropagator& p : cutpoolprop_) p.domain = this;
    for (ConflictPoolPropagator& p : conflictprop_) p.domain = this;
    // A null domain pointer means that there is no objective propagator, and that state has to
    // survive the copy.
    if (objProp_.domain) objProp_.domain = this;
}

// Takes over the whole propagation state but leaves recordRedundantRows_, redundantRows_ and the
// scratch buffers of this domain as they are.
HgDomain& HgDomain::operator=(const HgDomain& other) {
    if (this == &other) return *this;
    changedcolsflags_ = other.changedcolsflags_;
    changedcols_ = other.changedcols_;
    domchgstack_ = other.domchgstack_;
    domchgreason_ = other.domchgreason_;
    prevboundval_ = other.prevboundval_;
    activitymin_ = other.activitymin_;
    activitymax_ = other.activitymax_;
    activitymininf_ = other.activitymininf_;
    activitymaxinf_ = other.activitymaxinf_;
    capacityThreshold_ = other.capacityThreshold_;
    propagateflags_ = other.propagateflags_;
    propagateinds_ = other.propagateinds_;
    objProp_ = other.objProp_;
    mipsolver = other.mipsolver;
    // propagators: assign in place, drop the surplus, copy the missing
    const std::size_t ncut = other.cutpoolprop_.size();
    // Pools know their propagators by address, so assigning in place keeps a registration when the
    // pool is the same. With three propagators here and one in the source, one is assigned and two
    // are popped, whose destructors deregister them.
    for (std::size_t i = 0; i < std::min(ncut, cutpoolprop_.size()); ++i) cutpoolprop_[i] = other.cutpoolprop_[i];
    while (cutpoolprop_.size() > ncut) cutpoolprop_.pop_back();
    for (std::size_t i = cutpoolprop_.size(); i < ncut; ++i) cutpoolprop_.push_back(other.cutpoolprop_[i]);
    const std::size_t nconf = other.conflictprop_.size();
    for (std::size_t i = 0; i < std::min(nconf, conflictprop_.size()); ++i)
        conflictprop_[i] = other.conflictprop_[i];
    while (conflictprop_.size() > nconf) conflictprop_.pop_back();
    for (std::size_t i = conflictprop_.size(); i < nconf; ++i) conflictprop_.push_back(other.conflictprop_[i]);
    infeasible_ = other.infeasible_;
    infeasible_reason = other.infeasible_reason;
    infeasible_pos = other.infeasible_pos;
    colLowerPos_ = other.colLowerPos_;
    colUpperPos_ = other.colUpperPos_;
    branchPos_ = other.branchPos_;
    chainBranching_ = other.chainBranching_;
    firstChangePos_ = other.firstChangePos_;
    col_lower_ = other.col_lower_;
    col_upper_ = other.col_upper_;
    // Assignment copied the source's domain pointer into the old and the appended propagators
    // alike, so all of them are pointed back here.
    for (CutPoolPropagator& p : cutpoolprop_) p.domain = this;
    for (ConflictPoolPropagator& p : conflictprop_) p.domain = this;
    if (objProp_.domain) objProp_.domain = this;
    return *this;
}

// The position in cutpoolprop_ becomes the propagator's index and also the reason type of its
// cuts. Conflict reasons use the number of cut pools plus the conflict pool's index, so adding a
// cut pool while conflict reasons are on the stack would change how those are decoded.
void HgDomain::registerCutPool(HgCutPool& pool) {
    cutpoolprop_.emplace_back(static_cast<int>(cutpoolprop_.size()), this, pool);
}

HgDomain::ConflictPoolPropagator& HgDomain::registerConflictPool(HgConflictPool& pool) {
    conflictprop_.emplace_back(static_cast<int>(conflictprop_.size()), this, pool);
    return conflictprop_.back();
}

// Without an objective in the solver data the propagator is reset to its default state, and the
// tests of objProp_.domain then skip it in notifications and propagation.
void HgDomain::setupObjectivePropagator() {
    if (!mipsolver->mipdata_ || !mipsolver->mipdata_->objective) {
        objProp_ = ObjectivePropagator();
        return;
    }
    objProp_ = ObjectivePropagator(*this);
}

// Judged by the current bounds, so a binary column that has been fixed to 0 or 1 no longer counts
// as binary.
bool HgDomain::isBinary(int col) const {
    return isIntegerColumn(mipsolver, col) && col_lower_[col] == 0 && col_upper_[col] == 1;
}

bool HgDomain::isGlobal() const { return mipsolver->mipdata_ && &mipsolver->mipdata_->domain == this; }

// ---------------------------------------------------------------------------
// bound changes

void HgDomain::changeBound(HgBoundChange c, Reason reason) {
    // The order here matters: screen the value, set the position, write the bound, notify, and
    // only then push. While the propagators run, the stack size is therefore still the position
    // this change is about to get, which is also the position given to conflictingBounds.
    const int j = c.column;
    const bool branching = reason.type == kHgReasonBranching;
    const double feastol = feastolOf(mipsolver);
    double v = c.boundval;
    const int stackpos = static_cast<int>(domchgstack_.size());
    int prevpos;
    double oldval;
    if (c.boundtype == HgBoundType::kLower) {
        // A change that does not tighten is dropped unless it is a branching. A branching is kept
        // with the present bound as its value, so that backtrack can find it: with a lower bound
        // of 3, branching on x >= 2 is stacked as x >= 3 and no propagator is notified.
        if (col_lower_[j] >= v) {
            if (!branching) return;
            v = col_lower_[j];
        }
        // Crossing the opposite bound by more than the tolerance is infeasible, though the value
        // is still written and stacked so that it can be undone. A smaller crossing is snapped:
        // with tolerance 1e-6 and an upper bound of 5, the value 5.0000005 becomes 5, while 5.1
        // marks the domain infeasible. If the column is already fixed, the snapped value changes
        // nothing and no entry is pushed.
        if (v > col_upper_[j]) {
            if (v - col_upper_[j] > feastol) {
                if (!infeasible_) markInfeasible(Reason::conflictingBounds(stackpos));
            } else {
                v = col_upper_[j];
                if (col_lower_[j] == col_upper_[j]) return;
            }
        }
        prevpos = colLowerPos_[j];
        colLowerPos_[j] = stackpos;
    } else {
        if (col_upper_[j] <= v) {
            if (!branching) return;
            v = col_upper_[j];
        }
        if (v < col_lower_[j]) {
            if (col_lower_[j] - v > feastol) {
                if (!infeasible_) markInfeasible(Reason::conflictingBounds(stackpos));
            } else {
                v = col_lower_[j];
                if (col_lower_[j] == col_upper_[j]) return;
            }
        }
        prevpos = colUpperPos_[j];
        colUpperPos_[j] = stackpos;
    }
    ZK_DCHECK_MSG(prevpos < stackpos && (prevpos < 0 || (domchgstack_[prevpos].column == j &&
                                                         domchgstack_[prevpos].boundtype == c.boundtype)),
                  "a column bound's position names its last change on the stack");
    ZK_DCHECK(branchPos_.empty() || branchPos_.back() < stackpos);
    // Positions are appended as the stack grows, so branchPos_ is ascending and its last element
    // is the topmost branching; both backtracking methods rely on that when they pop from its
    // back.
    if (branching) branchPos_.push_back(stackpos);
    // Has to be evaluated before the bound is written: after a fixing to 1 the bounds read [1, 1]
    // and the column would no longer look binary.
    const bool binary = isIntegerColumn(mipsolver, j) && col_lower_[j] == 0.0 && col_upper_[j] == 1.0;
    if (c.boundtype == HgBoundType::kLower) {
        oldval = col_lower_[j];
        col_lower_[j] = v;
        if (oldval != v) {
            // In an infeasible domain the activities are left alone. undoEntry skips its
            // notification under the same condition, which keeps the two in balance.
            if (!infeasible_) lowerBoundChanged(j, oldval, v);
            // The flag keeps a column from entering changedcols_ twice, however often its bounds
            // move.
            if (!changedcolsflags_[j]) {
                changedcolsflags_[j] = 1;
                changedcols_.push_back(j);
            }
        }
    } else {
        oldval = col_upper_[j];
        col_upper_[j] = v;
        if (oldval != v) {
            if (!infeasible_) upperBoundChanged(j, oldval, v);
            if (!changedcolsflags_[j]) {
                changedcolsflags_[j] = 1;
                changedcols_.push_back(j);
            }
        }
    }
    // The stack gets the value after clamping and snapping, not the requested one, because
    // undoEntry compares it with the previous value to see whether the bound moved at all.
    c.boundval = v;
    // Old value and old position link the changes of one column bound into a chain through the
    // stack. If a lower bound goes from 0 to 2 at position 4 and to 3 at position 9, entry 9
    // stores {2, 4} and entry 4 stores {0, -1}.
    prevboundval_.push_back({oldval, prevpos});
    domchgstack_.push_back(c);
    domchgreason_.push_back(reason);
    // Set when this change or an earlier one of the same column bound was a branching. If
    // branching gives x >= 2 and propagation later x >= 3, the later entry carries the mark too,
    // so reducedChangeStack can report the surviving change as a branching.
    chainBranching_.push_back(branching || (prevpos != -1 && chainBranching_[prevpos]) ? 1 : 0);
    if (prevpos == -1) firstChangePos_.push_back(stackpos);
    ZK_DCHECK(domchgreason_.size() == domchgstack_.size() && prevboundval_.size() == domchgstack_.size());
    // Called after the push, so the clique hook meets a domain whose stack already holds the
    // fixing.
    if (!infeasible_ && binary && col_lower_[j] == col_upper_[j])
        hgCliqueFixingsAfterChange(*this, j, oldval, c.boundtype);
}

// Raises the lower bound first and propagates, which may already move the upper bound or prove
// infeasibility; the upper bound is touched only if it still lies above the value. The propagation
// after the second change is left to the caller.
void HgDomain::fixColumnAt(int col, double value, Reason reason) {
    if (col_lower_[col] < value) {
        changeBound(HgBoundType::kLower, col, value, reason);
        if (!infeasible_) propagate();
    }
    if (!infeasible_ && col_upper_[col] > value) changeBound(HgBoundType::kUpper, col, value, reason);
}

void HgDomain::prefetchColumnStart(int col) const {
    const std::vector<int>& start = mipsolver->model->a_matrix_.start_;
    // A negative column turns into a huge unsigned number and fails this test as well.
    if (static_cast<std::size_t>(col) < start.size()) __builtin_prefetch(start.data() + col);
}

void HgDomain::prefetchColumnEntries(int col) const {
    const HgSparseMatrix& A = mipsolver->model->a_matrix_;
    // The column start is really read below, unlike the prefetched addresses, so the index has to
    // be in range.
    if (col < 0 || col + 1 >= static_cast<int>(A.start_.size())) return;
    const int start = A.start_[col];
    __builtin_prefetch(A.index_.data() + start);
    __builtin_prefetch(A.value_.data() + start);
    __builtin_prefetch(col_lower_.data() + col);
    __builtin_prefetch(col_upper_.data() + col);
}

// Undoing a long stack (the fixings of a probe, a deep dive) walks columns
// scattered over the model: the matrix data of the entries a few positions
// below i is fetched while entry i is undone.
inline void HgDomain::prefetchUndo(int i, int bottom) const {
    // The two distances work together: the column start requested eight entries ahead has had four
    // undo steps to arrive when prefetchColumnEntries reads it at distance four.
    if (i - 8 >= bottom) prefetchColumnStart(domchgstack_[i - 8].column);
    if (i - 4 >= bottom) prefetchColumnEntries(domchgstack_[i - 4].column);
}

// Restores one column bound from the entry's chain link and leaves the stack arrays alone, since
// the callers still read them afterwards. Entries must be undone from the top down, because only
// the newest change of a bound may be taken back.
void HgDomain::undoEntry(int i) {
    const HgBoundChange& c = domchgstack_[i];
    const int j = c.column;
    const PreviousBound& prev = prevboundval_[i];
    ZK_DCHECK_MSG((c.boundtype == HgBoundType::kLower ? colLowerPos_[j] : colUpperPos_[j]) == i,
                  "the stack is undone from the top");
    ZK_DCHECK(prev.position < i);
    if (c.boundtype == HgBoundType::kLower) {
        colLowerPos_[j] = prev.position;
        // A branching stacked without moving the bound has equal values here, so there is nothing
        // to write and nobody to notify.
        if (prev.value != c.boundval) {
            const double cur = col_lower_[j];
            col_lower_[j] = prev.value;
            if (cur != prev.value) {
                // Called with the current value as the old one and the earlier value as the new
                // one, so the propagators see a loosening and shift their activities back.
                if (!infeasible_) lowerBoundChanged(j, cur, prev.value);
                if (!changedcolsflags_[j]) {
                    changedcolsflags_[j] = 1;
                    changedcols_.push_back(j);
                }
            }
        }
    } else {
        colUpperPos_[j] = prev.position;
        if (prev.value != c.boundval) {
            const double cur = col_upper_[j];
            col_upper_[j] = prev.value;
            if (cur != prev.value) {
                if (!infeasible_) upperBoundChanged(j, cur, prev.value);
                if (!changedcolsflags_[j]) {
                    changedcolsflags_[j] = 1;
                    changedcols_.push_back(j);
                }
            }
        }
    }
}

// Cut pools own the reason types from 0 up to their count, and conflict pools the types after
// them; negative types are left alone. With two cut pools, type 1 is the second cut pool and type
// 3 is the conflict pool with index 1.
void HgDomain::requeueReasonConstraint(const Reason& reason) {
    if (reason.type < 0) return;
    const int ncut = static_cast<int>(cutpoolprop_.size());
    if (reason.type < ncut) {
        CutPoolPropagator& p = cutpoolprop_[reason.type];
        if (reason.index < static_cast<int>(p.propagatecutflags_.size())) p.queueCut(reason.index);
        return;
    }
    const int k = reason.type - ncut;
    if (k >= static_cast<int>(conflictprop_.size())) return;
    ConflictPoolPropagator& p = conflictprop_[k];
    const int c = reason.index;
    // The flag packs several things: the low bits count the open watched literals (0 to 2), 4
    // means queued and 8 means deleted. A value below 2 therefore says that the conflict is live,
    // not queued, and has at most one open literal.
    if (c < static_cast<int>(p.conflictFlag_.size()) && p.conflictFlag_[c] < 2) {
        p.propagateConflictInds_.push_back(c);
        p.conflictFlag_[c] |= 4;
    }
}

// A constraint whose derivation was undone may give a bound again at the looser bounds, so it is
// offered once more. The reasons are read from the stack, so this has to run before the stack is
// shortened.
void HgDomain::requeueEntries(int from, int to) {
    for (int i = from; i < to; ++i) requeueReasonConstraint(domchgreason_[i]);
}

// Keeps the entries below the given position. When the position is not below the stack size
// nothing happens at all, and an infeasibility mark stays as well.
void HgDomain::backtrackToPosition(int position) {
    const int size = static_cast<int>(domchgstack_.size());
    if (position >= size) return;
    // Clearing the mark overwrites the reason, yet the constraint behind it has to be requeued
    // after the undo.
    const Reason saved = infeasible_reason;
    const bool wasInfeasible = infeasible_;
    // An infeasibility at the position after the last entry has no stacked change of its own, as
    // when a conflict is found with all literals holding. It is cleared first, so that undoing the
    // entries below it does notify the propagators.
    if (infeasible_ && infeasible_pos == size) {
        infeasible_ = false;
        infeasible_reason = Reason::unspecified();
    }
    for (int i = size - 1; i >= position; --i) {
        prefetchUndo(i, position);
        undoEntry(i);
        // The mark is cleared after undoEntry, not before: the notification of the infeasible
        // change was already rolled back when it failed, so undoing it must not shift the row
        // activities a second time. The entries below it were notified normally and are undone
        // with notification.
        if (infeasible_ && i == infeasible_pos) {
            infeasible_ = false;
            infeasible_reason = Reason::unspecified();
        }
    }
    // The infeasibility ends only when its entry was undone (or it had none);
    // a branching pushed on top of an infeasible domain leaves it infeasible.
    if (wasInfeasible && !infeasible_) requeueReasonConstraint(saved);
    requeueEntries(position, size);
    // The parallel arrays must keep equal lengths. The position lists are ascending, so dropping
    // their tails is enough to remove what pointed into the cut part.
    domchgstack_.resize(position);
    domchgreason_.resize(position);
    prevboundval_.resize(position);
    chainBranching_.resize(position);
    while (!branchPos_.empty() && branchPos_.back() >= position) branchPos_.pop_back();
    while (!firstChangePos_.empty() && firstChangePos_.back() >= position) firstChangePos_.pop_back();
    ZK_DCHECK(domchgreason_.size() == domchgstack_.size() && prevboundval_.size() == domchgstack_.size());
}

void HgDomain::undoAllChanges() {
    backtrackToPosition(0);
    branchPos_.clear();
}

// Undoes everything down to and including the topmost branching and returns that branching as it
// was stacked. Without a branching on the stack all changes are undone and the result has column
// -1, which callers must test for.
HgBoundChange HgDomain::backtrack() {
    const int size = static_cast<int>(domchgstack_.size());
    const Reason saved = infeasible_reason;
    const bool wasInfeasible = infeasible_;
    if (infeasible_ && infeasible_pos == size) {
        infeasible_ = false;
        infeasible_reason = Reason::unspecified();
    }
    int found = -1;
    for (int i = size - 1; i >= 0; --i) {
        prefetchUndo(i, 0);
        undoEntry(i);
        if (infeasible_ && i == infeasible_pos) {
            infeasible_ = false;
            infeasible_reason = Reason::unspecified();
        }
        if (domchgreason_[i].type == kHgReasonBranching) {
            found = i;
            // The branching just undone is the topmost one, and thus the last element of this
            // list.
            if (!branchPos_.empty()) branchPos_.pop_back();
            break;
        }
    }
    // The infeasibility ends only when its entry was undone (or it had none);
    // a branching pushed on top of an infeasible domain leaves it infeasible.
    if (wasInfeasible && !infeasible_) requeueReasonConstraint(saved);
    // Starts above the branching, which no constraint derived; with none found, found + 1 is 0 and
    // the whole stack is covered.
    requeueEntries(found + 1, size);
    if (found == -1) {
        domchgstack_.clear();
        domchgreason_.clear();
        prevboundval_.clear();
        chainBranching_.clear();
        branchPos_.clear();
        firstChangePos_.clear();
        return HgBoundChange{0.0, -1, HgBoundType::kLower};
    }
    // Copied out before the arrays shrink, because resize ends the life of the entry.
    const HgBoundChange result = domchgstack_[found];
    domchgstack_.resize(found);
    domchgreason_.resize(found);
    prevboundval_.resize(found);
    chainBranching_.resize(found);
    while (!firstChangePos_.empty() && firstChangePos_.back() >= found) firstChangePos_.pop_back();
    ZK_DCHECK_MSG(branchPos_.empty() || branchPos_.back() < found, "the undone branching left branchPos_");
    return result;
}

// Turns the current bounds into the new base: bounds and activities stay, while the history that
// could undo them is dropped. Positions are reset by walking the stack rather than all columns, so
// the cost follows the number of changes.
void HgDomain::forgetStack() {
    for (const HgBoundChange& c : domchgstack_) {
        if (c.boundtype == HgBoundType::kLower) colLowerPos_[c.column] = -1;
        else colUpperPos_[c.column] = -1;
    }
    prevboundval_.clear();
    domchgstack_.clear();
    domchgreason_.clear();
    chainBranching_.clear();
    branchPos_.clear();
    firstChangePos_.clear();
}

namespace {
inline bool tightens(const HgDomain& d, const HgBoundChange& c) {
    return c.boundtype == HgBoundType::kLower ? d.col_lower_[c.column] < c.boundval
                                              : c.boundval < d.col_upper_[c.column];
}
}  // namespace

// Applies the changes on top of the current bounds, which become the base, without propagating. A
// change that does not tighten is skipped, and the first infeasibility ends the replay.
void HgDomain::resetToChangeStack(const std::vector<HgBoundChange>& changes) {
    infeasible_ = false;
    forgetStack();
    for (const HgBoundChange& c : changes) {
        if (!tightens(*this, c)) continue;
        changeBound(c, Reason::unspecified());
        if (infeasible_) break;
    }
}

// Replays a node's changes in order, propagating after each one that is applied, and gives
// branching reasons to the listed positions. The positions index into changes and are expected in
// ascending order, since the cursor i moves forward only.
void HgDomain::replayNodeChanges(const std::vector<HgBoundChange>& changes,
                                 const std::vector<int>& branchingPositions) {
    infeasible_ = false;
    forgetStack();
    const std::size_t n = changes.size();
    std::size_t i = 0;
    // Applies the changes from the cursor up to the given index as plain ones, and returns false
    // as soon as the domain is infeasible.
    auto applyPlain = [&](std::size_t upto) {
        for (; i < upto; ++i) {
            if (!tightens(*this, changes[i])) continue;
            changeBound(changes[i], Reason::unspecified());
            if (!infeasible_) propagate();
            if (infeasible_) return false;
        }
        return true;
    };
    for (int b : branchingPositions) {
        if (b < 0 || static_cast<std::size_t>(b) >= n) continue;
        if (!applyPlain(static_cast<std::size_t>(b))) return;
        if (i == n) return;
        const HgBoundChange& c = changes[b];
        // A branching is left out if the bound is already stronger, or equal and set by a stacked
        // change. If it equals an untouched base bound it is still pushed: with a base lower bound
        // of 1, branching on x >= 1 gets its own entry, so the stack keeps a branching for it.
        bool skip;
        if (c.boundtype == HgBoundType::kLower)
            skip = c.boundval < col_lower_[c.column] ||
                   (c.boundval == col_lower_[c.column] && colLowerPos_[c.column] != -1);
        else
            skip = c.boundval > col_upper_[c.column] ||
                   (c.boundval == col_upper_[c.column] && colUpperPos_[c.column] != -1);
        // The cursor still stands at b afterwards, so the next applyPlain meets this change again;
        // the bound is in place by then and the repeated change has no effect.
        if (!skip) {
            changeBound(c, Reason::branching());
            if (!infeasible_) propagate();
            if (infeasible_) return;
        }
    }
    applyPlain(n);
}

// Brings this domain to the bounds of the global one, if possible by undoing the stack and
// tightening, which avoids copying the activities. Returns true when that worked and false when
// the whole domain had to be copied.
bool HgDomain::backtrackToGlobal(const HgDomain& global) {
    if (this == &global) return true;
    // In place only for a domain of the same lineage: same model, pools and
    // objective record, and a base that the global bounds tighten.
    bool same = mipsolver == global.mipsolver && !global.infeasible_ && col_lower_.size() == global.col_lower_.size() &&
                activitymin_.size() == global.activitymin_.size() &&
                cutpoolprop_.size() == global.cutpoolprop_.size() &&
                conflictprop_.size() == global.conflictprop_.size() &&
                (objProp_.domain == nullptr) == (global.objProp_.domain == nullptr) &&
                objProp_.objFunc == global.objProp_.objFunc;
    for (std::size_t i = 0; same && i < cutpoolprop_.size(); ++i)
        same = cutpoolprop_[i].cutpool == global.cutpoolprop_[i].cutpool;
    for (std::size_t i = 0; same && i < conflictprop_.size(); ++i)
        same = conflictprop_[i].conflictpool == global.conflictprop_[i].conflictpool;
    if (same) {
        undoAllChanges();
        const int n = static_cast<int>(col_lower_.size());
        // Tightening can only reach the global bounds if the base contains them. One column with a
        // tighter base, say a lower bound of 2 against a global 1, forces the copy.
        for (int j = 0; j < n && same; ++j)
            same = col_lower_[j] <= global.col_lower_[j] && col_upper_[j] >= global.col_upper_[j];
        // The differences are stacked as ordinary changes, so the activities follow them one by
        // one. In setChangeStack they become part of the base when replayNodeChanges forgets the
        // stack. An infeasibility met on the way also leads to the copy.
        for (int j = 0; j < n && same; ++j) {
            if (global.col_lower_[j] > col_lower_[j])
                changeBound(HgBoundChange{global.col_lower_[j], j, HgBoundType::kLower}, Reason::unspecified());
            if (!infeasible_ && global.col_upper_[j] < col_upper_[j])
                changeBound(HgBoundChange{global.col_upper_[j], j, HgBoundType::kUpper}, Reason::unspecified());
            same = !infeasible_;
        }
    }
    if (!same) {
        *this = global;
        return false;
    }
    return true;
}

void HgDomain::setChangeStack(const HgDomain& global, const std::vector<HgBoundChange>& changes,
                              const std::vector<int>& branchingPositions) {
    backtrackToGlobal(global);
    replayNodeChanges(changes, branchingPositions);
}

// Writes the last change of each changed column bound, in stack order, with branchingPositions
// indexing the output rather than the stack. For the stack x >= 1, y <= 4, x >= 2 the first
// changes sit at 0 and 1 and the current ones at 2 and 1, so the result is y <= 4, x >= 2.
void HgDomain::reducedChangeStack(std::vector<HgBoundChange>& changes, std::vector<int>& branchingPositions) const {
    // The current change of a column bound is the end of the chain that starts
    // at its first change, so the survivors are found from the first changes
    // alone and put back in stack order.
    std::vector<int>& pos = reducedPos_;
    // The scratch vector is a member changed in a const method, so two threads must not call this
    // on the same domain at once.
    pos.clear();
    for (int f : firstChangePos_) {
        const HgBoundChange& c = domchgstack_[f];
        pos.push_back(c.boundtype == HgBoundType::kLower ? colLowerPos_[c.column] : colUpperPos_[c.column]);
    }
    std::sort(pos.begin(), pos.end());
    changes.clear();
    branchingPositions.clear();
    changes.reserve(pos.size());
    branchingPositions.reserve(pos.size());
    for (int i : pos) {
        ZK_DCHECK(i >= 0 && i < static_cast<int>(domchgstack_.size()));
        if (chainBranching_[i]) branchingPositions.push_back(static_cast<int>(changes.size()));
        changes.push_back(domchgstack_[i]);
    }
    changes.shrink_to_fit();
    branchingPositions.shrink_to_fit();
}

// Forgets the columns recorded from index start on and clears their flags, so that a later change
// can record them again; columns recorded earlier stay.
void HgDomain::truncateChangedColumns(int start) {
    const int n = static_cast<int>(changedcols_.size());
    for (int i = start; i < n; ++i) changedcolsflags_[changedcols_[i]] = 0;
    if (start < n) changedcols_.resize(start);
}

// Gives the bound as it was right after the entry stackpos, by following the chain back; stackpos
// must be at least -1, which asks for the base value. With changes 0 to 2 at position 4 and 2 to 3
// at position 9, a query at 6 returns 2 with outpos 4, and a query at 3 returns 0 with outpos -1.
double HgDomain::boundAtPosition(int col, HgBoundType type, int stackpos, int& outpos) const {
    double val = type == HgBoundType::kLower ? col_lower_[col] : col_upper_[col];
    int p = type == HgBoundType::kLower ? colLowerPos_[col] : colUpperPos_[col];
    // The second condition steps over entries that left the value as it was, so outpos names the
    // entry that really set the bound.
    while (p > stackpos || (p != -1 && prevboundval_[p].value == val)) {
        val = prevboundval_[p].value;
        p = prevboundval_[p].position;
    }
    outpos = p;
    return val;
}

// ---------------------------------------------------------------------------
// activities

void HgDomain::rowMinActivity(int start, int end, const int* inds, const double* vals, int& ninfmin,
                              HgDoubleDouble& activitymin) const {
    // Sums the smallest value of each term and counts infinite terms apart, so that one bound
    // becoming finite can be handled without a new sum. For 2x - 3y with x in [1, 4] and y in [0,
    // inf) the result is activity 2 with one infinite term.
    activitymin = HgDoubleDouble(0.0);
    ninfmin = 0;
    for (int k = start; k < end; ++k) {
        const int j = inds[k];
        const double a = vals[k];
        double b;
        // In an infeasible domain the bounds before the failing change are used. The incrementally
        // kept row activities stopped at that same state, so sum and later undo steps fit
        // together.
        if (infeasible_) {
            int pos;
            b = a < 0 ? boundAtPosition(j, HgBoundType::kUpper, infeasible_pos - 1, pos)
                      : boundAtPosition(j, HgBoundType::kLower, infeasible_pos - 1, pos);
        } else {
            b = a < 0 ? col_upper_[j] : col_lower_[j];
        }
        if (std::isinf(b)) {
            ++ninfmin;
            continue;
        }
        // A finite bound can still overflow in the product; counting it as infinite keeps this
        // product out of the sum.
        const double t = a * b;
        if (t == -kInf) {
            ++ninfmin;
            continue;
        }
        activitymin += HgDoubleDouble(a) * b;
    }
    renormalize(activitymin);
}

void HgDomain::rowMaxActivity(int start, int end, const int* inds, const double* vals, int& ninfmax,
                              HgDoubleDouble& activitymax) const {
    // The largest value of each term is summed, with the same treatment of infinite terms and of
    // an infeasible domain as in rowMinActivity. For 2x - 3y with x in [1, 4] and y in [0, 5] it
    // gives 8.
    activitymax = HgDoubleDouble(0.0);
    ninfmax = 0;
    for (int k = start; k < end; ++k) {
        const int j = inds[k];
        const double a = vals[k];
        double b;
        if (infeasible_) {
            int pos;
            b = a < 0 ? boundAtPosition(j, HgBoundType::kLower, infeasible_pos - 1, pos)
                      : boundAtPosition(j, HgBoundType::kUpper, infeasible_pos - 1, pos);
        } else {
            b = a < 0 ? col_lower_[j] : col_upper_[j];
        }
        if (std::isinf(b)) {
            ++ninfmax;
            continue;
        }
        const double t = a * b;
        if (t == kInf) {
            ++ninfmax;
            continue;
        }
        activitymax += HgDoubleDouble(a) * b;
    }
    renormalize(activitymax);
}

// The two activities are the finite parts only; each is a true bound on the row only if its count
// of infinite terms is zero.
void HgDomain::rowActivity(int row, double& min_act, int& ninf_min, double& max_act, int& ninf_max) const {
    min_act = activitymin_[row].value();
    max_act = activitymax_[row].value();
    ninf_min = activitymininf_[row];
    ninf_max = activitymaxinf_[row];
}

// Minus infinity is the answer for an unregistered pool, an untracked cut or a cut with infinite
// terms, and it is a valid lower bound in all these cases.
double HgDomain::getCutMinActivity(const HgCutPool& pool, int cut) const {
    for (const CutPoolPropagator& p : cutpoolprop_) {
        if (p.cutpool != &pool) continue;
        if (!p.coversCut(cut) || p.activitycutsinf_[cut] != 0) return -kInf;
        return p.activitycuts_[cut].value();
    }
    return -kInf;
}

// A threshold estimates the largest slack at which a constraint can still tighten a column: |coef|
// times the range less a margin. With tolerance 1e-6 a binary with coefficient 5 gives 4.999995,
// so slack 4 can fix it and slack 6 cannot. A loosened bound must raise the value at once; after a
// tightening it may stay too large, which costs extra checks but loses nothing.
void HgDomain::raiseThresholdOnLowerChange(int col, double newlb, double coef, double& threshold) const {
    if (newlb == col_upper_[col]) return;
    const double feastol = feastolOf(mipsolver);
    const double range = col_upper_[col] - newlb;
    // The 0.3 and 1000 times tolerance parts match the smallest improvement that
    // candidateUpperBound and candidateLowerBound accept for a continuous column.
    const double margin = isIntegerColumn(mipsolver, col) ? feastol : std::max(1000.0 * feastol, 0.3 * range);
    threshold = std::max({threshold, std::fabs(coef) * (range - margin), feastol});
}

void HgDomain::raiseThresholdOnUpperChange(int col, double newub, double coef, double& threshold) const {
    if (newub == col_lower_[col]) return;
    const double feastol = feastolOf(mipsolver);
    const double range = newub - col_lower_[col];
    const double margin = isIntegerColumn(mipsolver, col) ? feastol : std::max(1000.0 * feastol, 0.3 * range);
    threshold = std::max({threshold, std::fabs(coef) * (range - margin), feastol});
}

// Computes the threshold from the present bounds, which also lowers a value left high by earlier,
// wider ranges. A row whose columns are all fixed keeps -feastol, so it is not offered merely for
// having a small slack.
void HgDomain::recomputeRowThreshold(int row) {
    const HgMipSolverData& d = *mipsolver->mipdata_;
    const double feastol = feastolOf(mipsolver);
    double t = -feastol;
    for (int k = d.rowStart[row]; k < d.rowStart[row + 1]; ++k) {
        const int j = d.rowIndex[k];
        if (col_lower_[j] == col_upper_[j]) continue;
        const double range = col_upper_[j] - col_lower_[j];
        const double margin = isIntegerColumn(mipsolver, j) ? feastol : std::max(1000.0 * feastol, 0.3 * range);
        t = std::max({t, std::fabs(d.rowValue[k]) * (range - margin), feastol});
    }
    capacityThreshold_[row] = t;
}

inline void HgDomain::offerRowForPropagation(int row, const HgLp& lp, double feastol) {
    // A queued row stays queued just once; propagate clears the flag when it takes the batch.
    if (propagateflags_[row]) return;
    const double t = capacityThreshold_[row];
    const double lower = lp.row_lower_[row], upper = lp.row_upper_[row];
    bool q = false;
    // The lower side is worth propagating if the minimum activity does not already guarantee it,
    // and if the maximum activity has a single infinite term or a slack within the threshold. For
    // lower side 4, maximum activity 10 and threshold 5 the slack 6 is too large and the row is
    // not queued. The plain-double screen comes first to avoid the exact subtraction.
    if (lower != -kInf && (activitymininf_[row] > 0 || lower - feastol > activitymin_[row].value()) &&
        (activitymaxinf_[row] == 1 || (!activityMinusSideStaysAbove(activitymax_[row], lower, t) &&
                                       t >= (activitymax_[row] - lower).value())))
        q = true;
    if (!q && upper != kInf && (activitymaxinf_[row] > 0 || activitymax_[row].value() > upper + feastol) &&
        (activitymininf_[row] == 1 || (!sideMinusActivityStaysAbove(upper, activitymin_[row], t) &&
                                       t >= (HgDoubleDouble(upper) - activitymin_[row]).value())))
        q = true;
    if (q) {
        propagateinds_.push_back(row);
        propagateflags_[row] = 1;
    }
}

void HgDomain::queueRowPropagation(int row) { offerRowForPropagation(row, *mipsolver->model, feastolOf(mipsolver)); }

// Rebuilds the state of all model rows from the current bounds, using the row-wise matrix in
// mipdata_, which must exist. Flags and queue are reset together, since a set flag without a queue
// entry would keep that row from being queued again.
void HgDomain::recomputeActivities() {
    const HgLp& lp = *mipsolver->model;
    const HgMipSolverData& d = *mipsolver->mipdata_;
    const int m = lp.num_row_;
    activitymin_.assign(m, HgDoubleDouble(0.0));
    activitymax_.assign(m, HgDoubleDouble(0.0));
    activitymininf_.assign(m, 0);
    activitymaxinf_.assign(m, 0);
    capacityThreshold_.assign(m, 0.0);
    propagateflags_.assign(m, 0);
    propagateinds_.clear();
    propagateinds_.reserve(m);
    for (int r = 0; r < m; ++r) {
        rowMinActivity(d.rowStart[r], d.rowStart[r + 1], d.rowIndex.data(), d.rowValue.data(), activitymininf_[r],
                       activitymin_[r]);
        rowMaxActivity(d.rowStart[r], d.rowStart[r + 1], d.rowIndex.data(), d.rowValue.data(), activitymaxinf_[r],
                       activitymax_[r]);
        // Must precede the queueing, which compares the slack with this threshold.
        recomputeRowThreshold(r);
        // With two or more infinite terms on the relevant activity no column has a finite
        // residual, so the row cannot give a bound yet.
        if ((activitymininf_[r] <= 1 && lp.row_upper_[r] != kInf) ||
            (activitymaxinf_[r] <= 1 && lp.row_lower_[r] != -kInf))
            queueRowPropagation(r);
    }
}

// Inlined into the notification loops: called per nonzero of every bound change.
__attribute__((always_inline)) inline void HgDomain::applyTermChange(HgDoubleDouble& activity, int& ninf, double coef, double oldbound, double newbound,
                                      double infinite) const {
    // The value infinite is -inf for a lower-bound change and +inf for an upper-bound change. A
    // term leaving it reduces the count and enters the sum in full: coefficient 2 and a lower
    // bound moving from -inf to 3 give one infinite term less and activity plus 6. Passing old and
    // new bound swapped takes a change back.
    if (oldbound == infinite) {
        --ninf;
        activity += HgDoubleDouble(coef) * newbound;
    } else if (newbound == infinite) {
        ++ninf;
        activity -= HgDoubleDouble(coef) * oldbound;
    } else {
        // A bound moved by exactly one (every binary fixing): the product
        // with the coefficient is exact, so the double-double product
        // reduces to the coefficient and a zero low part. The two additions
        // below are the ones the general product makes, in the same order.
        const double diff = newbound - oldbound;
        // The error test excludes differences that merely round to one: moving from 1e-17 to 1
        // gives diff 1.0, but the exact difference is smaller and needs the general product.
        if ((diff == 1.0 || diff == -1.0) && hg_detail::twoSumError(newbound, -oldbound) == 0.0) {
            activity += diff * coef;
            // Adding the zero low part: for a finite high part its sum
            // error is +0, so the addition leaves hi + 0.0 and +0.0 + lo
            // (signs of zero included).
            if (std::isfinite(activity.hi)) {
                activity.hi = activity.hi + 0.0;
                activity.lo = 0.0 + activity.lo;
            } else {
                activity += 0.0;
            }
            return;
        }
        activity += (HgDoubleDouble(newbound) - oldbound) * coef;
    }
}

namespace {
// The change a term makes, for the sign test of the notification.
inline double termDelta(double coef, double oldbound, double newbound, double infinite) {
    // Only the sign of the result matters to the callers, so a change from or to an infinite bound
    // may be reported as plain infinity.
    if (oldbound == infinite) return infinite == -kInf ? kInf : -kInf;  // an infinite term left: activity grows
    if (newbound == infinite) return infinite;
    return coef * (newbound - oldbound);
}
}  // namespace

// The rows of the notification, both bound types in one: a lower-bound
// change moves the minimum activity of rows with a > 0 and the maximum
// activity of rows with a < 0 (infinite value -inf), an upper-bound change
// the maximum activity of rows with a > 0 and the minimum activity of rows
// with a < 0 (infinite value +inf). Everything that stays the same over the
// column's nonzeros is taken once.
template <bool kLower>
int HgDomain::updateRowActivities(int col, double oldbound, double newbound) {
    // Walks the column, updates one activity per row, and returns the index after the last matrix
    // entry updated. On an infeasible row that is k + 1, since the term at k is already applied,
    // and revertRowActivities needs exactly this end.
    const HgLp& lp = *mipsolver->model;
    const HgSparseMatrix& A = lp.a_matrix_;
    const double feastol = feastolOf(mipsolver);
    const double infinite = kLower ? -kInf : kInf;
    const int start = A.start_[col], end = A.start_[col + 1];
    const int* index = A.index_.data();
    const double* value = A.value_.data();
    const double* rowLower = lp.row_lower_.data();
    const double* rowUpper = lp.row_upper_.data();
    HgDoubleDouble* actMin = activitymin_.data();
    HgDoubleDouble* actMax = activitymax_.data();
    int* infMin = activitymininf_.data();
    int* infMax = activitymaxinf_.data();
    double* threshold = capacityThreshold_.data();
    const bool recording = recordRedundantRows_;
    const double step = termDelta(1.0, oldbound, newbound, infinite);
    // the threshold raise of this change: nothing when the column becomes fixed
    const double opposite = kLower ? col_upper_[col] : col_lower_[col];
    const bool raises = newbound != opposite;
    double reach = 0.0;
    if (raises) {
        const double range = kLower ? opposite - newbound : newbound - opposite;
        const double margin = isIntegerColumn(mipsolver, col) ? feastol : std::max(1000.0 * feastol, 0.3 * range);
        reach = range - margin;
    }
    // Does the work of raiseThresholdOnLowerChange and raiseThresholdOnUpperChange with the range
    // part, which is the same for all rows of the column, computed beforehand.
    auto raise = [&](int r, double a) {
        if (!raises) return;
        double t = threshold[r];
        const double c = std::fabs(a) * reach;
        if (t < c) t = c;
        if (t < feastol) t = feastol;
        threshold[r] = t;
    };
    int k = start;
    for (; k < end; ++k) {
        const int r = index[k];
        const double a = value[k];
        const double delta = a * step;
        if (kLower == (a > 0)) {
            // minimum activity
            applyTermChange(actMin[r], infMin[r], a, oldbound, newbound, infinite);
            // A row with only a lower side is satisfied by all points within the bounds once its
            // minimum activity passes that side by more than the tolerance.
            if (recording && rowUpper[r] == kInf && rowLower[r] != -kInf && infMin[r] == 0 &&
                actMin[r].value() > rowLower[r] + feastol)
                redundantRows_.insert(r);
            // A loosened bound ends up here, for either sign of the coefficient, and can neither
            // violate nor tighten the row; it only widens the column's range. A tightened bound
            // goes on to the tests below: with upper side 10, a minimum activity rising to 11 is
            // infeasible, while one rising to 9 may make the row worth propagating.
            if (delta <= 0) {
                raise(r, a);
            } else if (rowUpper[r] != kInf && infMin[r] == 0 &&
                       !activityMinusSideStaysBelow(actMin[r], rowUpper[r], feastol) &&
                       (actMin[r] - rowUpper[r]).value() > feastol) {
                markInfeasible(Reason::modelRowUpper(r));
                return k + 1;
            } else if (infMin[r] <= 1 && !propagateflags_[r] && rowUpper[r] != kInf) {
                offerRowForPropagation(r, lp, feastol);
            }
        } else {
            // maximum activity
            applyTermChange(actMax[r], infMax[r], a, oldbound, newbound, infinite);
            if (recording && rowLower[r] == -kInf && rowUpper[r] != kInf && infMax[r] == 0 &&
                actMax[r].value() < rowUpper[r] - feastol)
                redundantRows_.insert(r);
            // The same split for the maximum activity, where loosening makes delta positive and
            // tightening makes it negative.
            if (delta >= 0) {
                raise(r, a);
            } else if (rowLower[r] != -kInf && infMax[r] == 0 &&
                       !sideMinusActivityStaysBelow(rowLower[r], actMax[r], feastol) &&
                       (HgDoubleDouble(rowLower[r]) - actMax[r]).value() > feastol) {
                markInfeasible(Reason::modelRowLower(r));
                return k + 1;
            } else if (infMax[r] <= 1 && !propagateflags_[r] && rowLower[r] != -kInf) {
                offerRowForPropagation(r, lp, feastol);
            }
        }
    }
    return k;
}

// Takes back updateRowActivities for the entries before end by applying each term with old and new
// bound exchanged. Thresholds and queue entries are not restored; a row queued without need costs
// one more check at most.
template <bool kLower>
void HgDomain::revertRowActivities(int col, int end, double oldbound, double newbound) {
    const HgSparseMatrix& A = mipsolver->model->a_matrix_;
    const double infinite = kLower ? -kInf : kInf;
    for (int k = A.start_[col]; k < end; ++k) {
        const int r = A.index_[k];
        const double a = A.value_[k];
        if (kLower == (a > 0)) applyTermChange(activitymin_[r], activitymininf_[r], a, newbound, oldbound, infinite);
        else applyTermChange(activitymax_[r], activitymaxinf_[r], a, newbound, oldbound, infinite);
    }
}

// Tells the objective first, then rows, cuts and conflicts, and stops at the first infeasibility.
// Conflicts come last, so their counts of open literals are touched only by a change that passed
// all the others.
void HgDomain::lowerBoundChanged(int col, double oldbound, double newbound) {
    if (objProp_.domain) {
        objProp_.lowerBoundChanged(col, oldbound, newbound);
        if (infeasible_) return;
    }
    const int k = updateRowActivities<true>(col, oldbound, newbound);
    if (!infeasible_) {
        for (CutPoolPropagator& p : cutpoolprop_) {
            p.lowerBoundChanged(col, oldbound, newbound);
            if (infeasible_) break;
        }
    }
    if (!infeasible_) {
        for (ConflictPoolPropagator& p : conflictprop_) p.lowerBoundChanged(col, oldbound, newbound);
        return;
    }
    // Reached only when a row or a cut failed. The rows handled so far, up to k, and the objective
    // are put back to the state before the change, as undoEntry expects when it later removes this
    // change without notifying.
    revertRowActivities<true>(col, k, oldbound, newbound);
    if (objProp_.domain) objProp_.lowerBoundChanged(col, newbound, oldbound);
}

// Same order and same rollback as lowerBoundChanged, with the activity roles exchanged by the sign
// of the coefficients.
void HgDomain::upperBoundChanged(int col, double oldbound, double newbound) {
    if (objProp_.domain) {
        objProp_.upperBoundChanged(col, oldbound, newbound);
        if (infeasible_) return;
    }
    const int k = updateRowActivities<false>(col, oldbound, newbound);
    if (!infeasible_) {
        for (CutPoolPropagator& p : cutpoolprop_) {
            p.upperBoundChanged(col, oldbound, newbound);
            if (infeasible_) break;
        }
    }
    if (!infeasible_) {
        for (ConflictPoolPropagator& p : conflictprop_) p.upperBoundChanged(col, oldbound, newbound);
        return;
    }
    revertRowActivities<false>(col, k, oldbound, newbound);
    if (objProp_.domain) objProp_.upperBoundChanged(col, newbound, oldbound);
}

// ---------------------------------------------------------------------------
// derivation

// A plain-double screen ahead of the exact derivation of a row a x <= rhs
// with finite minimum activity: the bound an entry would get is its
// opposite bound plus slack / a; when that lies clearly (beyond any rounding
// of the double estimate) where candidateUpperBound / candidateLowerBound
// turn it down, the exact double-double work is skipped. Only entries the
// exact test rejects are skipped, so the derived bounds are the same.
struct HgDomain::SlackScreen {
    double slack = 0;    // rhs - minimum activity, rounded
    double scale = 0;    // magnitudes the rounding error is relative to
    double feastol = 0;
    double epsilon = 0;  // the snap distance of a continuous candidate to the opposite bound
    bool active = false;

    // Stays inactive when the minimum activity has an infinite term or the numbers are not finite,
    // and then each entry takes the exact path.
    SlackScreen(double rhs, const HgDoubleDouble& minactivity, bool finite, double tol, double eps)
        : feastol(tol), epsilon(eps) {
        if (!finite) return;
        slack = (HgDoubleDouble(rhs) - minactivity).value();
        scale = std::fabs(rhs) + std::fabs(minactivity.value());
        active = std::isfinite(slack) && std::isfinite(scale);
    }
    // Entry with coefficient a > 0 at its lower bound lb: the candidate
    // upper bound lb + slack / a is turned down.
    bool upperCannotTighten(const HgDomain& d, int col, double a, double lb) const {
        // Example for an integer column in [0, 3] with a = 2: slack 7 gives 3.5, whose floor 3 is
        // no improvement, so the entry is skipped; slack 5 gives 2.5 and goes to the exact test.
        // The upper bound must itself be integral, because with 3.5 the floor 3 would be a real
        // tightening.
        const double ub = d.col_upper_[col];
        if (ub == kInf || std::isinf(lb)) return false;
        const double q = slack / a;
        const double v = lb + q;
        const double err = 1e-12 * (std::fabs(q) + std::fabs(lb) + std::fabs(ub) + scale / a);
        if (isIntegerColumn(d.mipsolver, col)) return ub == std::floor(ub) && err < 0.25 * feastol && v >= ub - 0.5 * feastol + err;
        // For a continuous column the exact test turns down gains up to 1000 times the tolerance.
        // The epsilon is added because that test may first snap the candidate down to the lower
        // bound by that much.
        return v >= ub - 1000.0 * feastol + err + epsilon;
    }
    // Entry with coefficient -a < 0 at its upper bound ub: the candidate
    // lower bound ub - slack / a is turned down.
    bool lowerCannotTighten(const HgDomain& d, int col, double a, double ub) const {
        // The caller passes the magnitude of the negative coefficient, so the candidate is the
        // upper bound less slack / a and the tests are those of upperCannotTighten turned around.
        const double lb = d.col_lower_[col];
        if (lb == -kInf || std::isinf(ub)) return false;
        const double q = slack / a;
        const double v = ub - q;
        const double err = 1e-12 * (std::fabs(q) + std::fabs(lb) + std::fabs(ub) + scale / a);
        if (isIntegerColumn(d.mipsolver, col)) return lb == std::floor(lb) && err < 0.25 * feastol && v <= lb + 0.5 * feastol - err;
        return v <= lb + 1000.0 * feastol - err - epsilon;
    }
};

// Rounds a derived upper bound and decides whether it is worth a bound change; the returned value
// is meaningful only if accept is true.
double HgDomain::candidateUpperBound(int col, const HgDoubleDouble& bound, bool& accept) const {
    const double feastol = feastolOf(mipsolver);
    const double ub = col_upper_[col], lb = col_lower_[col];
    if (isIntegerColumn(mipsolver, col)) {
        // The tolerance is added before rounding down, so 2.9999999 becomes 3 and not 2, while 2.7
        // becomes 2. The relative test then drops small steps on large values: with tolerance 1e-6
        // a new bound of 5000 has to improve the old one by more than 5.
        const double val = floor(bound + feastol).value();
        accept = ub > val && ub - val > 1000.0 * feastol * std::fabs(val);
        return val;
    }
    double val = bound.value();
    // A value next to the lower bound becomes that bound, so the column is fixed exactly instead
    // of keeping a tiny range.
    if (std::fabs(val - lb) <= epsilonOf(mipsolver)) val = lb;
    if (ub == kInf) {
        accept = true;
    } else if (ub > val + 1000.0 * feastol) {
        // At least 30 percent of the range must go: in [0, 10] a candidate of 8 is rejected and 6
        // is accepted. Without such a minimum, rows could tighten each other in endless small
        // steps. With no lower bound the gain is measured against the size of the values instead.
        const double gain = lb != -kInf ? (ub - val) / (ub - lb) : (ub - val) / std::max(std::fabs(val), std::fabs(ub));
        accept = gain >= 0.3;
    } else {
        accept = false;
    }
    return val;
}

// Mirrors candidateUpperBound. Rounding up is written as a negated floor after subtracting the
// tolerance, so 1.0000001 gives 1 and 2.3 gives 3.
double HgDomain::candidateLowerBound(int col, const HgDoubleDouble& bound, bool& accept) const {
    const double feastol = feastolOf(mipsolver);
    const double ub = col_upper_[col], lb = col_lower_[col];
    if (isIntegerColumn(mipsolver, col)) {
        const double val = -floor(-(bound - feastol)).value();
        accept = val > lb && val - lb > 1000.0 * feastol * std::fabs(val);
        return val;
    }
    double val = bound.value();
    if (std::fabs(val - ub) <= epsilonOf(mipsolver)) val = ub;
    if (lb == -kInf) {
        accept = true;
    } else if (lb < val - 1000.0 * feastol) {
        const double gain = ub != kInf ? (val - lb) / (ub - lb) : (val - lb) / std::max(std::fabs(val), std::fabs(lb));
        accept = gain >= 0.3;
    } else {
        accept = false;
    }
    return val;
}

// The side and the residual activity carry the rounding of the arithmetic
// that formed them (presolve's shifts and substitutions, the sums of the
// activity); divided by a small coefficient that rounding can move the
// bound by more than the tolerance, and the rounding of an integer bound
// then cuts off points that meet the row exactly: with a = 2.25e-9 beside
// a side of 28 the last bits of the side alone move the bound by 2e-6.
bool HgDomain::roundingExceedsTolerance(double side, const HgDoubleDouble& residual, double a, double feastol) {
    constexpr double kRounding = 0x1p-50;  // 16 units in the last place of a double
    // For the case above with tolerance 1e-6, the left side is about 2.5e-14 and the right side
    // 2.25e-15, so the entry is skipped; with coefficient 1 the right side is 1e-6 and the bound
    // is used.
    return kRounding * (std::fabs(side) + std::fabs(residual.value())) > feastol * std::fabs(a);
}

// For each entry the slack left by the other columns at their cheapest, divided by the
// coefficient, bounds its column. For 2x + 3y <= 12 with integer x and y in [0, 10] this gives x
// <= 6 and y <= 4. The results go to out, which needs room for len changes, and no bound is
// altered here, so all of them rest on the same activity.
int HgDomain::deriveFromUpperSide(const int* inds, const double* vals, int len, double rhs,
                                  const HgDoubleDouble& minactivity, int ninfmin, HgBoundChange* out) const {
    // With two infinite terms, removing any one entry still leaves an infinite residual, so no
    // column can be bounded.
    if (ninfmin > 1) return 0;
    const double feastol = feastolOf(mipsolver);
    const SlackScreen screen(rhs, minactivity, ninfmin == 0, feastol, epsilonOf(mipsolver));
    int n = 0;
    for (int k = 0; k < len; ++k) {
        const int j = inds[k];
        const double a = vals[k];
        const double b = a > 0 ? col_lower_[j] : col_upper_[j];
        if (screen.active && (a > 0 ? screen.upperCannotTighten(*this, j, a, b)
                                    : screen.lowerCannotTighten(*this, j, -a, b)))
            continue;
        const bool inf = std::isinf(b) || std::isinf(a * b);
        HgDoubleDouble residual;
        // With a single infinite term only that term's own column can be bounded, and minactivity,
        // which leaves infinite terms out, is already its residual. Otherwise the entry's own
        // contribution is subtracted.
        if (ninfmin == 1) {
            if (!inf) continue;
            residual = minactivity;
        } else {
            if (inf) continue;
            residual = minactivity - HgDoubleDouble(a) * b;
        }
        HgDoubleDouble bound = HgDoubleDouble(rhs) - residual;
        if (roundingExceedsTolerance(rhs, residual, a, feastol)) continue;
        bound /= a;
        // A double near the bound can no longer resolve the tolerance when the bound is too large;
        // at tolerance 1e-6 this drops magnitudes above 1e8.
        if (std::fabs(bound.value()) * 1e-14 > feastol) continue;
        bool accept;
        if (a > 0) {
            const double v = candidateUpperBound(j, bound, accept);
            if (accept) out[n++] = HgBoundChange{v, j, HgBoundType::kUpper};
        } else {
            const double v = candidateLowerBound(j, bound, accept);
            if (accept) out[n++] = HgBoundChange{v, j, HgBoundType::kLower};
        }
    }
    return n;
}

// Counterpart for lhs <= a x, using the maximum activity. For 2x + 3y >= 44 with both integer in
// [0, 10] the maximum is 50, which gives x >= 7 and y >= 8.
int HgDomain::deriveFromLowerSide(const int* inds, const double* vals, int len, double lhs,
                                  const HgDoubleDouble& maxactivity, int ninfmax, HgBoundChange* out) const {
    if (ninfmax > 1) return 0;
    const double feastol = feastolOf(mipsolver);
    // lhs <= a x reads -a x <= -lhs with the minimum activity -maxactivity.
    const SlackScreen screen(-lhs, -maxactivity, ninfmax == 0, feastol, epsilonOf(mipsolver));
    int n = 0;
    for (int k = 0; k < len; ++k) {
        const int j = inds[k];
        const double a = vals[k];
        const double b = a > 0 ? col_upper_[j] : col_lower_[j];
        // In the negated row the signs are turned, so a positive coefficient here takes the
        // lower-bound screen and a negative one is passed as its magnitude to the upper-bound
        // screen.
        if (screen.active && (a < 0 ? screen.upperCannotTighten(*this, j, -a, b)
                                    : screen.lowerCannotTighten(*this, j, a, b)))
            continue;
        const bool inf = std::isinf(b) || std::isinf(a * b);
        HgDoubleDouble residual;
        if (ninfmax == 1) {
            if (!inf) continue;
            residual = maxactivity;
        } else {
            if (inf) continue;
            residual = maxactivity - HgDoubleDouble(a) * b;
        }
        HgDoubleDouble bound = HgDoubleDouble(lhs) - residual;
        if (roundingExceedsTolerance(lhs, residual, a, feastol)) continue;
        bound /= a;
        if (std::fabs(bound.value()) * 1e-14 > feastol) continue;
        bool accept;
        if (a < 0) {
            const double v = candidateUpperBound(j, bound, accept);
            if (accept) out[n++] = HgBoundChange{v, j, HgBoundType::kUpper};
        } else {
            const double v = candidateLowerBound(j, bound, accept);
            if (accept) out[n++] = HgBoundChange{v, j, HgBoundType::kLower};
        }
    }
    return n;
}

// ---------------------------------------------------------------------------
// the propagation loop

bool HgDomain::hasPropagationWork() const {
    // Looks at the queues alone and not at infeasible_, so propagate also empties the queues of an
    // infeasible domain.
    if (!propagateinds_.empty()) return true;
    if (objProp_.domain && objProp_.hasWork()) return true;
    for (const CutPoolPropagator& p : cutpoolprop_)
        if (!p.propagatecutinds_.empty()) return true;
    for (const ConflictPoolPropagator& p : conflictprop_)
        if (!p.propagateConflictInds_.empty()) return true;
    return false;
}

// Returns room for length changes at the offset, growing the buffer to at least twice its size
// when it is short. Growth may move the buffer, so an earlier pointer is void after the next call;
// the second passes in propagate therefore address the results by offset again.
HgBoundChange* HgDomain::derivationSlot(std::size_t offset, std::size_t length) {
    const std::size_t need = offset + length;
    if (derivationBuffer_.size() < need) derivationBuffer_.resize(std::max(need, 2 * derivationBuffer_.size()) + 16);
    return derivationBuffer_.data() + offset;
}

// Each round handles the objective, conflicts, rows and cuts, and rounds repeat until no queue
// holds work. The result says whether there was anything to do, not whether a bound changed;
// callers have to test infeasible_ themselves.
bool HgDomain::propagate() {
    if (!hasPropagationWork()) return false;
    const HgLp& lp = *mipsolver->model;
    const HgMipSolverData* d = mipsolver->mipdata_.get();
    const double feastol = feastolOf(mipsolver);
    while (hasPropagationWork()) {
        if (objProp_.domain) objProp_.propagate();
        for (ConflictPoolPropagator& p : conflictprop_) {
            while (!p.propagateConflictInds_.empty()) {
                // Checks can change bounds and thereby queue more conflicts, so the batch is taken
                // out first and the loop picks up the additions in its next turn.
                conflictBatch_.swap(p.propagateConflictInds_);
                p.propagateConflictInds_.clear();
                // Conflicts lie scattered in the pool: their ranges and
                // first entries are fetched a few checks ahead.
                const int nb = static_cast<int>(conflictBatch_.size());
                for (int i = 0; i < nb; ++i) {
                    if (i + 8 < nb) p.prefetchConflict(conflictBatch_[i + 8], false);
                    if (i + 4 < nb) p.prefetchConflict(conflictBatch_[i + 4], true);
                    p.checkConflict(conflictBatch_[i]);
                }
                conflictBatch_.clear();
            }
        }
        if (!propagateinds_.empty()) {
            rowBatch_.swap(propagateinds_);
            propagateinds_.clear();
            // Cleared before anything is derived, so that the changes of this batch can queue the
            // same rows again for the next round.
            for (int r : rowBatch_) propagateflags_[r] = 0;
            if (!infeasible_ && d) {
                const int nb = static_cast<int>(rowBatch_.size());
                propRowNumChangedBounds_.resize(nb);
                // The derivations of the batch lie one after the other in
                // the buffer (a row adds at most two per nonzero).
                std::size_t used = 0;
                // The first pass derives for the whole batch from the same bounds and the second
                // applies. A derivation made stale by an earlier one of the batch is dropped by
                // changeBound if it no longer tightens.
                for (int bi = 0; bi < nb; ++bi) {
                    const int r = rowBatch_[bi];
                    const int start = d->rowStart[r];
                    const int len = d->rowStart[r + 1] - start;
                    HgBoundChange* out = derivationSlot(used, 2 * static_cast<std::size_t>(len));
                    const int* inds = d->rowIndex.data() + start;
                    const double* vals = d->rowValue.data() + start;
                    int nup = 0, nlo = 0;
                    bool upper = false;
                    // Skipped when the maximum activity already guarantees the upper side, since
                    // such a row cannot tighten anything.
                    if (lp.row_upper_[r] != kInf &&
                        (activitymaxinf_[r] > 0 || activitymax_[r].value() > lp.row_upper_[r] + feastol)) {
                        renormalize(activitymin_[r]);
                        nup = deriveFromUpperSide(inds, vals, len, lp.row_upper_[r], activitymin_[r],
                                                  activitymininf_[r], out);
                        upper = true;
                    }
                    if (lp.row_lower_[r] != -kInf &&
                        (activitymininf_[r] > 0 || lp.row_lower_[r] - feastol > activitymin_[r].value())) {
                        renormalize(activitymax_[r]);
                        nlo = deriveFromLowerSide(inds, vals, len, lp.row_lower_[r], activitymax_[r],
                                                  activitymaxinf_[r], out + nup);
                        // After a derivation the whole row has been visited anyway, so a threshold
                        // left too high by tightened bounds is brought down here.
                        recomputeRowThreshold(r);
                    } else if (upper) {
                        recomputeRowThreshold(r);
                    }
                    propRowNumChangedBounds_[bi] = {nup, nlo};
                    used += static_cast<std::size_t>(nup + nlo);
                }
                // The offsets are rebuilt from the stored counts: if the first row gave two upper
                // and one lower derivation, those of the second row start at 3. Once a change is
                // infeasible, the rest of the batch is dropped.
                used = 0;
                for (int bi = 0; bi < nb && !infeasible_; ++bi) {
                    const int r = rowBatch_[bi];
                    const HgBoundChange* out = derivationBuffer_.data() + used;
                    const int nup = propRowNumChangedBounds_[bi].first;
                    const int nlo = propRowNumChangedBounds_[bi].second;
                    used += static_cast<std::size_t>(nup + nlo);
                    for (int k = 0; k < nup && !infeasible_; ++k) changeBound(out[k], Reason::modelRowUpper(r));
                    for (int k = 0; k < nlo && !infeasible_; ++k)
                        changeBound(out[nup + k], Reason::modelRowLower(r));
                }
            }
            rowBatch_.clear();
        }
        const int ncut = static_cast<int>(cutpoolprop_.size());
        for (int i = 0; i < ncut; ++i) {
            CutPoolPropagator& p = cutpoolprop_[i];
            if (p.propagatecutinds_.empty()) continue;
            cutBatch_.swap(p.propagatecutinds_);
            p.propagatecutinds_.clear();
            // Removes the queued bit but keeps bit 2, which marks a cut whose activity this
            // propagator does not keep.
            for (int c : cutBatch_) p.propagatecutflags_[c] &= 2;
            if (!infeasible_ && p.cutpool) {
                HgCutPool& pool = *p.cutpool;
                const int nb = static_cast<int>(cutBatch_.size());
                propRowNumChangedBounds_.resize(nb);
                std::size_t used = 0;
                for (int bi = 0; bi < nb; ++bi) {
                    const int c = cutBatch_[bi];
                    propRowNumChangedBounds_[bi] = {0, 0};
                    // The activity of such a cut may be out of date, so nothing may be derived
                    // from it; its count stays zero for the second pass.
                    if (p.propagatecutflags_[c] & 2) continue;
                    const int len = pool.rowLength(c);
                    HgBoundChange* out = derivationSlot(used, static_cast<std::size_t>(len));
                    renormalize(p.activitycuts_[c]);
                    const int n = deriveFromUpperSide(pool.rowColumns(c), pool.rowValues(c), len, pool.getRhs(c),
                                                      p.activitycuts_[c], p.activitycutsinf_[c], out);
                    propRowNumChangedBounds_[bi].first = n;
                    used += static_cast<std::size_t>(n);
                    p.recomputeCutThreshold(c);
                }
                used = 0;
                for (int bi = 0; bi < nb && !infeasible_; ++bi) {
                    const int n = propRowNumChangedBounds_[bi].first;
                    if (n == 0) continue;
                    const int c = cutBatch_[bi];
                    // Only a cut that produced a derivation reaches this line; those without one
                    // were passed over above and go on aging.
                    pool.resetAge(c);
                    const HgBoundChange* out = derivationBuffer_.data() + used;
                    used += static_cast<std::size_t>(n);
                    for (int k = 0; k < n && !infeasible_; ++k) changeBound(out[k], Reason::cut(i, c));
                }
            }
            cutBatch_.clear();
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// cut-pool propagator

HgDomain::CutPoolPropagator::CutPoolPropagator(int idx, HgDomain* dom, HgCutPool& pool)
    : index(idx), domain(dom), cutpool(&pool) {
    // The pool stores this address, so each propagator must register itself when it is made and
    // deregister when it ends.
    pool.addPropagationDomain(this);
}

// Copies the cut activities instead of summing them again, which is valid as long as the new
// domain starts from the same bounds, and registers the copy's own address.
HgDomain::CutPoolPropagator::CutPoolPropagator(const CutPoolPropagator& o)
    : index(o.index),
      domain(o.domain),
      cutpool(o.cutpool),
      activitycuts_(o.activitycuts_),
      activitycutsinf_(o.activitycutsinf_),
      propagatecutflags_(o.propagatecutflags_),
      propagatecutinds_(o.propagatecutinds_),
      capacityThreshold_(o.capacityThreshold_) {
    if (cutpool) cutpool->addPropagationDomain(this);
}

HgDomain::CutPoolPropagator& HgDomain::CutPoolPropagator::operator=(const CutPoolPropagator& o) {
    if (this == &o) return *this;
    // The registration is tied to the address and not to the contents, so it changes only when the
    // pool does.
    if (cutpool != o.cutpool) {
        if (cutpool) cutpool->removePropagationDomain(this);
        if (o.cutpool) o.cutpool->addPropagationDomain(this);
    }
    index = o.index;
    domain = o.domain;
    cutpool = o.cutpool;
    activitycuts_ = o.activitycuts_;
    activitycutsinf_ = o.activitycutsinf_;
    propagatecutflags_ = o.propagatecutflags_;
    propagatecutinds_ = o.propagatecutinds_;
    capacityThreshold_ = o.capacityThreshold_;
    return *this;
}

HgDomain::CutPoolPropagator::~CutPoolPropagator() {
    if (cutpool) cutpool->removePropagationDomain(this);
}

// New places start with flag 2, meaning untracked, so activity updates pass over them until
// initCut fills them. Growing from three places to cover cut 5 marks cuts 3, 4 and 5 in this way.
void HgDomain::CutPoolPropagator::growToCover(int cut) {
    if (cut < static_cast<int>(propagatecutflags_.size())) return;
    const std::size_t n = static_cast<std::size_t>(cut) + 1;
    activitycuts_.resize(n, HgDoubleDouble(0.0));
    activitycutsinf_.resize(n, 0);
    propagatecutflags_.resize(n, 2);
    capacityThreshold_.resize(n, 0.0);
}

// Starts tracking a cut by summing its minimum activity from the current bounds. For a cut that is
// not propagated only the global domain does this, and the cut is not queued.
void HgDomain::CutPoolPropagator::initCut(int cut, bool propagate) {
    const HgCutPool& pool = *cutpool;
    if (!propagate) {
        if (!domain->isGlobal()) return;
        growToCover(cut);
        propagatecutflags_[cut] &= static_cast<std::uint8_t>(~2u);
        domain->rowMinActivity(pool.rowStart(cut), pool.rowEnd(cut), pool.rows.entryColumns.data(),
                               pool.rows.entryValues.data(), activitycutsinf_[cut], activitycuts_[cut]);
        return;
    }
    growToCover(cut);
    propagatecutflags_[cut] &= static_cast<std::uint8_t>(~2u);
    domain->rowMinActivity(pool.rowStart(cut), pool.rowEnd(cut), pool.rows.entryColumns.data(),
                           pool.rows.entryValues.data(), activitycutsinf_[cut], activitycuts_[cut]);
    // Needed before queueCut, which compares the cut's slack with this threshold.
    recomputeCutThreshold(cut);
    queueCut(cut);
}

void HgDomain::CutPoolPropagator::queueCut(int cut) {
    // A nonzero flag means that the cut is already queued or not tracked. For a cut with
    // right-hand side 10 and minimum activity 7 the slack is 3: threshold 4 queues it, threshold 2
    // does not.
    if (propagatecutflags_[cut] != 0) return;
    if (activitycutsinf_[cut] == 1 ||
        capacityThreshold_[cut] >= (HgDoubleDouble(cutpool->getRhs(cut)) - activitycuts_[cut]).value()) {
        propagatecutflags_[cut] |= 1;
        propagatecutinds_.push_back(cut);
    }
}

// Works as recomputeRowThreshold does, on the pool's entries of the cut.
void HgDomain::CutPoolPropagator::recomputeCutThreshold(int cut) {
    const HgCutPool& pool = *cutpool;
    const double feastol = feastolOf(domain->mipsolver);
    double t = -feastol;
    const int start = pool.rowStart(cut), end = pool.rowEnd(cut);
    for (int k = start; k < end; ++k) {
        const int j = pool.rows.entryColumns[k];
        const double lb = domain->col_lower_[j], ub = domain->col_upper_[j];
        if (lb == ub) continue;
        const double range = ub - lb;
        const double margin =
            isIntegerColumn(domain->mipsolver, j) ? feastol : std::max(1000.0 * feastol, 0.3 * range);
        t = std::max({t, std::fabs(pool.rows.entryValues[k]) * (range - margin), feastol});
    }
    capacityThreshold_[cut] = t;
}

void HgDomain::CutPoolPropagator::raiseThreshold(int cut, int col, double coef, double newbound, HgBoundType type) {
    // A cut may have been linked in the pool without this propagator having a place for it.
    if (cut >= static_cast<int>(capacityThreshold_.size())) return;
    if (type == HgBoundType::kLower) domain->raiseThresholdOnLowerChange(col, newbound, coef, capacityThreshold_[cut]);
    else domain->raiseThresholdOnUpperChange(col, newbound, coef, capacityThreshold_[cut]);
}

// Returns true when the cut became infeasible. Its activity already contains the change at that
// point, so the reverting walk has to include this cut.
bool HgDomain::CutPoolPropagator::updateActivityLbChange(int cut, int col, double coef, double oldbound,
                                                        double newbound) {
    if (cut >= static_cast<int>(propagatecutflags_.size()) || (propagatecutflags_[cut] & 2)) return false;
    const double delta = coef * termDelta(1.0, oldbound, newbound, -kInf);
    domain->applyTermChange(activitycuts_[cut], activitycutsinf_[cut], coef, oldbound, newbound, -kInf);
    // The activity did not grow, so the cut cannot have become violated and only its threshold may
    // have to rise.
    if (delta <= 0) {
        domain->raiseThresholdOnLowerChange(col, newbound, coef, capacityThreshold_[cut]);
        return false;
    }
    if (activitycutsinf_[cut] == 0 &&
        (activitycuts_[cut] - cutpool->getRhs(cut)).value() > feastolOf(domain->mipsolver)) {
        domain->markInfeasible(Reason::cut(index, cut));
        return true;
    }
    queueCut(cut);
    return false;
}

// The counterpart for upper bounds, which enter the minimum activity through negative
// coefficients, with +inf as the infinite value.
bool HgDomain::CutPoolPropagator::updateActivityUbChange(int cut, int col, double coef, double oldbound,
                                                        double newbound) {
    if (cut >= static_cast<int>(propagatecutflags_.size()) || (propagatecutflags_[cut] & 2)) return false;
    const double delta = coef * termDelta(1.0, oldbound, newbound, kInf);
    domain->applyTermChange(activitycuts_[cut], activitycutsinf_[cut], coef, oldbound, newbound, kInf);
    if (delta <= 0) {
        domain->raiseThresholdOnUpperChange(col, newbound, coef, capacityThreshold_[cut]);
        return false;
    }
    if (activitycutsinf_[cut] == 0 &&
        (activitycuts_[cut] - cutpool->getRhs(cut)).value() > feastolOf(domain->mipsolver)) {
        domain->markInfeasible(Reason::cut(index, cut));
        return true;
    }
    queueCut(cut);
    return false;
}

void HgDomain::CutPoolPropagator::revertActivityChange(int cut, double coef, double oldbound, double newbound,
                                                      double infinite) {
    // The same guard as in the two update methods, so exactly the cuts they changed are changed
    // back.
    if (cut >= static_cast<int>(propagatecutflags_.size()) || (propagatecutflags_[cut] & 2)) return;
    domain->applyTermChange(activitycuts_[cut], activitycutsinf_[cut], coef, newbound, oldbound, infinite);
}

void HgDomain::CutPoolPropagator::lowerBoundChanged(int col, double oldbound, double newbound) {
    if (!cutpool) return;
    HgCutPool& pool = *cutpool;
    // A falling lower bound also widens the range of this column in cuts where its coefficient is
    // negative. Their minimum activity uses the upper bound and does not move, so their thresholds
    // are raised here separately.
    if (newbound < oldbound) {
        for (int e = pool.rows.negativeHead[col]; e != -1; e = pool.rows.nextNegative[e])
            raiseThreshold(pool.rows.entryRows[e], col, pool.rows.entryValues[e], newbound, HgBoundType::kLower);
    }
    const HgCutPool::ColumnBoundChange change{oldbound, newbound, this, col};
    pool.lowerBoundChanged(col, change);
    // The domain was feasible before the walk, so an infeasibility now comes from a cut of this
    // pool, and the reason's index names the last cut that was updated.
    if (domain->infeasible_) pool.revertLowerBoundChange(change, domain->infeasible_reason.index);
}

void HgDomain::CutPoolPropagator::upperBoundChanged(int col, double oldbound, double newbound) {
    if (!cutpool) return;
    HgCutPool& pool = *cutpool;
    // The mirrored case: a rising upper bound widens the range in cuts with a positive
    // coefficient, whose minimum activity stays the same.
    if (newbound > oldbound) {
        for (int e = pool.rows.positiveHead[col]; e != -1; e = pool.rows.nextPositive[e])
            raiseThreshold(pool.rows.entryRows[e], col, pool.rows.entryValues[e], newbound, HgBoundType::kUpper);
    }
    const HgCutPool::ColumnBoundChange change{oldbound, newbound, this, col};
    pool.upperBoundChanged(col, change);
    if (domain->infeasible_) pool.revertUpperBoundChange(change, domain->infeasible_reason.index);
}

// ---------------------------------------------------------------------------
// conflict-pool propagator

HgDomain::ConflictPoolPropagator::ConflictPoolPropagator(int idx, HgDomain* dom, HgConflictPool& pool)
    : index(idx), domain(dom), conflictpool(&pool) {
    // Each column has one list of watched lower literals and one of watched upper literals; -1 is
    // an empty list. Conflict c owns the watch slots 2c and 2c + 1.
    const int n = dom->mipsolver->model->num_col_;
    colLowerWatched_.assign(n, -1);
    colUpperWatched_.assign(n, -1);
    pool.addPropagationDomain(this);
}

// The lists link slots by index and not by pointer, so they can be copied as they are and stay
// valid in the copy.
HgDomain::ConflictPoolPropagator::ConflictPoolPropagator(const ConflictPoolPropagator& o)
    : index(o.index),
      domain(o.domain),
      conflictpool(o.conflictpool),
      colLowerWatched_(o.colLowerWatched_),
      colUpperWatched_(o.colUpperWatched_),
      conflictFlag_(o.conflictFlag_),
      propagateConflictInds_(o.propagateConflictInds_),
      watchedLiterals_(o.watchedLiterals_),
      watchPrev_(o.watchPrev_) {
    if (conflictpool) conflictpool->addPropagationDomain(this);
}

HgDomain::ConflictPoolPropagator& HgDomain::ConflictPoolPropagator::operator=(const ConflictPoolPropagator& o) {
    if (this == &o) return *this;
    if (conflictpool != o.conflictpool) {
        if (conflictpool) conflictpool->removePropagationDomain(this);
        if (o.conflictpool) o.conflictpool->addPropagationDomain(this);
    }
    index = o.index;
    domain = o.domain;
    conflictpool = o.conflictpool;
    colLowerWatched_ = o.colLowerWatched_;
    colUpperWatched_ = o.colUpperWatched_;
    conflictFlag_ = o.conflictFlag_;
    propagateConflictInds_ = o.propagateConflictInds_;
    watchedLiterals_ = o.watchedLiterals_;
    watchPrev_ = o.watchPrev_;
    return *this;
}

HgDomain::ConflictPoolPropagator::~ConflictPoolPropagator() {
    if (conflictpool) conflictpool->removePropagationDomain(this);
}

// Puts the slot at the head of the list for its literal's column and bound type. The literal must
// be set already, and the slot must not be in a list, or the old neighbours would keep pointing at
// it.
void HgDomain::ConflictPoolPropagator::linkWatchedLiteral(int slot) {
    ConflictWatch& w = watchedLiterals_[slot];
    std::vector<int>& heads = w.boundtype() == HgBoundType::kLower ? colLowerWatched_ : colUpperWatched_;
    int& head = heads[w.column()];
    watchPrev_[slot] = -1;
    w.next = head;
    if (head != -1) watchPrev_[head] = slot;
    head = slot;
}

void HgDomain::ConflictPoolPropagator::unwatch(int slot) {
    ConflictWatch& w = watchedLiterals_[slot];
    // A negative literal marks a slot that is in no list, which makes a repeated call harmless.
    if (w.literal < 0) return;
    std::vector<int>& heads = w.boundtype() == HgBoundType::kLower ? colLowerWatched_ : colUpperWatched_;
    const int prev = watchPrev_[slot];
    // Without a predecessor the slot is the list head. The head is found through the literal, so
    // the literal is cleared only after this.
    if (prev != -1) watchedLiterals_[prev].next = w.next;
    else heads[w.column()] = w.next;
    if (w.next != -1) watchPrev_[w.next] = prev;
    w.literal = -1;
    watchPrev_[slot] = -1;
    w.next = -1;
}

// unwatch, set and linkWatchedLiteral in one: the slot leaves its list (if
// it is in one) and enters the literal's list at its head.
inline void HgDomain::ConflictPoolPropagator::rewatch(int slot, const HgBoundChange& l) {
    ConflictWatch& w = watchedLiterals_[slot];
    int* prevs = watchPrev_.data();
    if (w.literal >= 0) {
        const int prev = prevs[slot];
        if (prev != -1) watchedLiterals_[prev].next = w.next;
        else (w.boundtype() == HgBoundType::kLower ? colLowerWatched_ : colUpperWatched_)[w.column()] = w.next;
        if (w.next != -1) prevs[w.next] = prev;
    }
    w.set(l);
    int& head = (l.boundtype == HgBoundType::kLower ? colLowerWatched_ : colUpperWatched_)[l.column];
    prevs[slot] = -1;
    w.next = head;
    if (head != -1) prevs[head] = slot;
    head = slot;
}

namespace {
// A literal is open while the bounds do not yet imply it: x >= 3 is open at a lower bound of 2 and
// holds at 3. A conflict says that its literals cannot all hold together.
inline bool literalOpen(const HgDomain& d, const HgBoundChange& l) {
    return l.boundtype == HgBoundType::kLower ? d.col_lower_[l.column] < l.boundval
                                              : d.col_upper_[l.column] > l.boundval;
}
inline int literalPosition(const HgDomain& d, const HgBoundChange& l) {
    return l.boundtype == HgBoundType::kLower ? d.colLowerPos_[l.column] : d.colUpperPos_[l.column];
}
}  // namespace

void HgDomain::ConflictPoolPropagator::watchNewConflict(int c) {
    // The arrays grow to cover the conflict, with two watch slots for each index.
    if (c >= static_cast<int>(conflictFlag_.size())) {
        watchedLiterals_.resize(2 * static_cast<std::size_t>(c) + 2);
        watchPrev_.resize(2 * static_cast<std::size_t>(c) + 2, -1);
        conflictFlag_.resize(static_cast<std::size_t>(c) + 1, 0);
    }
    const std::pair<int, int> range = conflictpool->range(c);
    const HgBoundChange* e = conflictpool->entries().data();
    int open = 0;
    // Two open literals are enough to watch: as long as both stay open, the conflict can neither
    // fail nor imply a bound.
    for (int k = range.first; k < range.second && open < 2; ++k) {
        if (!literalOpen(*domain, e[k])) continue;
        watchedLiterals_[2 * c + open].set(e[k]);
        linkWatchedLiteral(2 * c + open);
        ++open;
    }
    // All literals hold, so the two set latest on the stack are watched, because backtracking
    // opens those first. For positions 3, 8 and 5 the choice is 8 and then 5.
    if (open == 0 && range.second > range.first) {
        int top = -1, second = -1, topPos = -1, secondPos = -1;
        for (int k = range.first; k < range.second; ++k) {
            const int p = literalPosition(*domain, e[k]);
            if (top == -1) {
                top = k;
                topPos = p;
            } else if (second == -1) {
                second = k;
                secondPos = p;
                if (secondPos > topPos) {
                    std::swap(top, second);
                    std::swap(topPos, secondPos);
                }
            } else if (p > secondPos) {
                second = k;
                secondPos = p;
                if (secondPos > topPos) {
                    std::swap(top, second);
                    std::swap(topPos, secondPos);
                }
            }
        }
        watchedLiterals_[2 * c].set(e[top]);
        linkWatchedLiteral(2 * c);
        if (second != -1) {
            watchedLiterals_[2 * c + 1].set(e[second]);
            linkWatchedLiteral(2 * c + 1);
        }
    } else if (open == 1) {
        // One literal is open and the second watch goes to the holding literal that was set last,
        // which reopens first. A literal holding by a base bound has position -1 and is not
        // chosen, since undoing the stack does not open it.
        int best = -1, bestPos = -1;
        for (int k = range.first; k < range.second; ++k) {
            if (literalOpen(*domain, e[k])) continue;
            const int p = literalPosition(*domain, e[k]);
            if (p > bestPos) {
                best = k;
                bestPos = p;
            }
        }
        if (best != -1) {
            watchedLiterals_[2 * c + 1].set(e[best]);
            linkWatchedLiteral(2 * c + 1);
        }
    }
    // The queued bit is kept and the deleted bit dropped, so an index that is used again becomes
    // live; the low bits take the number of open literals.
    conflictFlag_[c] = static_cast<std::uint8_t>((conflictFlag_[c] & 4) | open);
    if (conflictFlag_[c] < 2) {
        conflictFlag_[c] |= 4;
        propagateConflictInds_.push_back(c);
    }
}

void HgDomain::ConflictPoolPropagator::markConflictDeleted(int c) {
    if (c >= static_cast<int>(conflictFlag_.size())) return;
    // The conflict may still sit in the queue. With this bit its flag is at least 2, so
    // checkConflict leaves it at once and the bound notifications do not queue it again.
    conflictFlag_[c] |= 8;
    unwatch(2 * c);
    unwatch(2 * c + 1);
}

void HgDomain::ConflictPoolPropagator::prefetchConflict(int c, bool withEntries) const {
    __builtin_prefetch(conflictFlag_.data() + c);
    // A queued index can lie beyond the pool's present slots, and the range is read below.
    if (c >= conflictpool->numSlots()) return;
    if (!withEntries) {
        __builtin_prefetch(&conflictpool->range(c));
        return;
    }
    const int first = conflictpool->range(c).first;
    if (first >= 0) __builtin_prefetch(conflictpool->packedEntries().data() + first);
}

void HgDomain::ConflictPoolPropagator::checkConflict(int c) {
    // The mask 11 is 8 + 2 + 1, so only the queued bit 4 is removed. What then remains at 2 or
    // more is a conflict with two open watches again or a deleted one, and neither needs a scan.
    conflictFlag_[c] &= 11;
    if (conflictFlag_[c] >= 2 || domain->infeasible_) return;
    const std::pair<int, int> range = conflictpool->range(c);
    // The pool no longer stores this conflict, so its watches must leave the lists before a column
    // walk meets them.
    if (range.first == -1) {
        unwatch(2 * c);
        unwatch(2 * c + 1);
        return;
    }
    const HgBoundChange* e = conflictpool->entries().data();
    const HgConflictPool::PackedLiteral* packed = conflictpool->packedEntries().data();
    int openIdx[2];
    int open = 0;
    // The first two open literals in stored order, read from the packed
    // entries (the entry itself only for a value the float does not hold).
    // A literal is open when its column's bound of the literal's type lies
    // strictly beyond the literal's value: the bound minus the value, with
    // the sign turned for a lower literal, is positive (the difference of
    // two doubles is zero only when they are equal, and that of equal
    // infinities is NaN, which is not positive either). The bound array is
    // picked by address, so the only branches of the scan are the one that
    // ends it at an open literal and the rare one to an entry.
    const double* bounds[2] = {domain->col_lower_.data(), domain->col_upper_.data()};
    static constexpr double kBeyond[2] = {-1.0, 1.0};
    const auto valueAt = [&](int k) {
        // NaN is the mark for a value that the float cannot hold exactly; it is the one value
        // unequal to itself, so the comparison sends the read to the full entry.
        const double v = packed[k].value;
        return v == v ? v : e[k].boundval;
    };
    const auto isOpen = [&](int k) {
        // The packed number is twice the column plus the bound type: 13 means column 6 and its
        // upper bound.
        const int literal = packed[k].literal;
        const int upper = literal & 1;
        return (bounds[upper][literal >> 1] - valueAt(k)) * kBeyond[upper] > 0;
    };
    const int end = range.second;
    int k = range.first;
    while (k < end && !isOpen(k)) ++k;
    if (k < end) {
        openIdx[open++] = k++;
        while (k < end && !isOpen(k)) ++k;
        if (k < end) openIdx[open++] = k;
    }
    conflictFlag_[c] = static_cast<std::uint8_t>(open);
    // Both watches move to the open literals found. A slot that already watches the right literal
    // is left alone, which saves relinking. With fewer than two open literals the watches stay
    // where they are.
    if (open == 2) {
        for (int s = 0; s < 2; ++s) {
            const int kk = openIdx[s];
            const int literal = packed[kk].literal;
            const double v = valueAt(kk);
            ConflictWatch& w = watchedLiterals_[2 * c + s];
            if (w.literal != literal || w.boundval != v)
                rewatch(2 * c + s, HgBoundChange{v, literal >> 1, static_cast<HgBoundType>(literal & 1)});
        }
        return;
    }
    // Conflict reasons are numbered after the cut pools, as requeueReasonConstraint decodes them.
    const int P = static_cast<int>(domain->cutpoolprop_.size());
    const Reason reason(P + index, c);
    if (open == 0) {
        domain->markInfeasible(reason);
        conflictpool->resetAge(c);
        return;
    }
    if (open == 1) {
        // All other literals hold, so this one must fail and its negation becomes a bound. An open
        // x >= 3 gives x <= 2 for an integer column, as floor(3 - 1e-6) is 2, and x <= 3 - 1e-6
        // for a continuous one. If the bound is already that tight the method returns without
        // making the conflict young.
        const HgBoundChange& l = e[openIdx[0]];
        const double feastol = feastolOf(domain->mipsolver);
        const bool integer = isIntegerColumn(domain->mipsolver, l.column);
        if (l.boundtype == HgBoundType::kLower) {
            double v = l.boundval - feastol;
            if (integer) v = std::floor(v);
            if (v >= domain->col_upper_[l.column]) return;
            domain->changeBound(HgBoundChange{v, l.column, HgBoundType::kUpper}, reason);
        } else {
            double v = l.boundval + feastol;
            if (integer) v = std::ceil(v);
            if (v <= domain->col_lower_[l.column]) return;
            domain->changeBound(HgBoundChange{v, l.column, HgBoundType::kLower}, reason);
        }
        conflictpool->resetAge(c);
        return;
    }
}

void HgDomain::ConflictPoolPropagator::lowerBoundChanged(int col, double oldbound, double newbound) {
    // Only conflicts watching a lower literal of this column are visited, and their open counts
    // follow the change in either direction. For x >= 3 and a bound moving from 2 to 3 the flag
    // drops from 2 to 1 and becomes 5 when queued. If the change is undone before the check it
    // becomes 6, and the check masks that to 2 and returns.
    for (int w = colLowerWatched_[col]; w != -1; w = watchedLiterals_[w].next) {
        const double v = watchedLiterals_[w].boundval;
        const int nopen = newbound < v, oopen = oldbound < v;
        if (nopen == oopen) continue;
        const int c = w >> 1;
        conflictFlag_[c] = static_cast<std::uint8_t>(conflictFlag_[c] + nopen - oopen);
        // A queued conflict has a flag of at least 4, so it does not enter the queue twice.
        if (conflictFlag_[c] < 2) {
            conflictFlag_[c] |= 4;
            propagateConflictInds_.push_back(c);
            // The check of this conflict follows soon: start fetching its entries.
            const int first = conflictpool->range(c).first;
            if (first >= 0) __builtin_prefetch(conflictpool->packedEntries().data() + first);
        }
    }
}

void HgDomain::ConflictPoolPropagator::upperBoundChanged(int col, double oldbound, double newbound) {
    // An upper literal is open while the bound lies above its value; counting and queueing follow
    // lowerBoundChanged.
    for (int w = colUpperWatched_[col]; w != -1; w = watchedLiterals_[w].next) {
        const double v = watchedLiterals_[w].boundval;
        const int nopen = newbound > v, oopen = oldbound > v;
        if (nopen == oopen) continue;
        const int c = w >> 1;
        conflictFlag_[c] = static_cast<std::uint8_t>(conflictFlag_[c] + nopen - oopen);
        if (conflictFlag_[c] < 2) {
            conflictFlag_[c] |= 4;
            propagateConflictInds_.push_back(c);
            // The check of this conflict follows soon: start fetching its entries.
            const int first = conflictpool->range(c).first;
            if (first >= 0) __builtin_prefetch(conflictpool->packedEntries().data() + first);
        }
    }
}

bool HgDomain::termsWithinDoublePrecision(const int* inds, const double* vals, int len, double side,
                                          double feastol) const {
    // Below this size the spacing of doubles is at most the tolerance; for tolerance 1e-6 the
    // limit is about 4.5e9.
    const double limit = feastol / std::numeric_limits<double>::epsilon();
    // Written as a negated comparison so that a NaN side is turned down together with one that is
    // too large or infinite.
    if (!(std::fabs(side) <= limit)) return false;
    // Checks the product with both bounds of each column. Infinite bounds are passed over, so a
    // true result speaks only for the terms that are finite.
    for (int k = 0; k < len; ++k) {
        const double a = std::fabs(vals[k]);
        for (const double b : {col_lower_[inds[k]], col_upper_[inds[k]]})
            if (std::isfinite(b) && a * std::fabs(b) > limit) return false;
    }
    return true;
}
