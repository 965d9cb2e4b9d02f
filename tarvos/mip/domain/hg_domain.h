#pragma once
// The MIP domain: the current bounds of every column with a reversible stack
// of bound changes, each with its reason and the bound it replaced, and the
// propagation of model rows, pool cuts, pool conflicts and the objective
// cutoff over those bounds.
//
// Row and cut activities are kept incrementally as compensated sums with
// separate counts of infinite terms; every bound change updates them through
// the bound-change notification, which detects infeasibility at once and
// queues the constraints that may now imply a bound. `propagate` drains the
// queues. Conflicts are watched with two literals each. Infeasibility is
// state (flag, reason, stack position), never an error.
#include <cstdint>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

#include "tarvos/base/hg_numerics.h"

class HgMipSolver;
class HgCutPool;
class HgConflictPool;
class HgObjectiveFunction;
class HgLp;

enum class HgBoundType : std::int32_t { kLower = 0, kUpper = 1 };

struct HgBoundChange {
    double boundval = 0;
    int column = -1;
    HgBoundType boundtype = HgBoundType::kLower;
};

// Reason types below zero; types >= 0 name a cut-pool propagator (then a
// conflict-pool propagator after the cut-pool ones).
constexpr int kHgReasonBranching = -1;
constexpr int kHgReasonUnknown = -2;
constexpr int kHgReasonModelRowUpper = -3;
constexpr int kHgReasonModelRowLower = -4;
constexpr int kHgReasonCliqueTable = -5;
constexpr int kHgReasonConflictingBounds = -6;
constexpr int kHgReasonObjective = -7;

class HgDomain {
public:
    struct Reason {
        int type = kHgReasonUnknown;
        int index = 0;
        constexpr Reason() = default;
        // A bare type (branching, unspecified, ...) converts with index 0.
        constexpr Reason(int t, int i = 0) : type(t), index(i) {}  // NOLINT
        static constexpr Reason branching() { return Reason(kHgReasonBranching, 0); }
        static constexpr Reason unspecified() { return Reason(kHgReasonUnknown, 0); }
        static constexpr Reason modelRowUpper(int row) { return Reason(kHgReasonModelRowUpper, row); }
        static constexpr Reason modelRowLower(int row) { return Reason(kHgReasonModelRowLower, row); }
        static constexpr Reason cliqueTable(int col, int val) { return Reason(kHgReasonCliqueTable, 2 * col + val); }
        static constexpr Reason conflictingBounds(int pos) { return Reason(kHgReasonConflictingBounds, pos); }
        static constexpr Reason objective() { return Reason(kHgReasonObjective, 0); }
        static constexpr Reason cut(int propagator, int cut) { return Reason(propagator, cut); }
        bool operator==(const Reason& o) const { return type == o.type && index == o.index; }
    };

    // A bound change with its place on a domain's change stack.
    struct PositionedChange {
        int position = -1;
        HgBoundChange change;
        bool operator<(const PositionedChange& o) const { return position < o.position; }
    };

    struct PreviousBound {
        double value;
        int position;
    };

    // Propagation of the cuts of one cut pool: per cut slot its minimum
    // activity, infinite count, flags (1 queued, 2 no valid cut here), the
    // capacity threshold, and the queue of cuts to propagate.
    class CutPoolPropagator {
    public:
        int index = 0;
        HgDomain* domain = nullptr;
        HgCutPool* cutpool = nullptr;
        std::vector<HgDoubleDouble> activitycuts_;
        std::vector<int> activitycutsinf_;
        std::vector<std::uint8_t> propagatecutflags_;
        std::vector<int> propagatecutinds_;
        std::vector<double> capacityThreshold_;

        CutPoolPropagator(int index, HgDomain* domain, HgCutPool& pool);
        CutPoolPropagator(const CutPoolPropagator& other);
        CutPoolPropagator& operator=(const CutPoolPropagator& other);
        ~CutPoolPropagator();

        void initCut(int cut, bool propagate);
        void queueCut(int cut);
        void recomputeCutThreshold(int cut);
        void lowerBoundChanged(int col, double oldbound, double newbound);
        void upperBoundChanged(int col, double oldbound, double newbound);
        // Per-cut rule of a bound change walk: updates the cut's activity and
        // may queue the cut or mark the domain infeasible (then returns true
        // so that the walk stops).
        bool updateActivityLbChange(int cut, int col, double coef, double oldbound, double newbound);
        bool updateActivityUbChange(int cut, int col, double coef, double oldbound, double newbound);
        // Reverting walk after an infeasibility (the change from n back to o).
        void revertActivityChange(int cut, double coef, double oldbound, double newbound, double infinite);
        void markCutDeleted(int cut) {
            if (cut < static_cast<int>(propagatecutflags_.size())) propagatecutflags_[cut] |= 2;
        }
        bool coversCut(int cut) const {
            return cut < static_cast<int>(propagatecutflags_.size()) && !(propagatecutflags_[cut] & 2);
        }
        void raiseThreshold(int cut, int col, double coef, double newbound, HgBoundType type);

    private:
        void growToCover(int cut);
    };

    // A watched literal: its value, the next watch in its column's list and
    // the literal as 2 * column + bound type (-1: empty slot). The previous
    // watches of the lists sit in a vector of their own, so that the walk
    // over a column's list reads one 16-byte record per watch.
    struct ConflictWatch {
        double boundval = 0.0;
        int next = -1;
        int literal = -1;
        int column() const { return literal >> 1; }
        HgBoundType boundtype() const { return static_cast<HgBoundType>(literal & 1); }
        void set(const HgBoundChange& c) {
            boundval = c.boundval;
            literal = 2 * c.column + static_cast<int>(c.boundtype);
        }
        bool holds(const HgBoundChange& c) const {
            return literal == 2 * c.column + static_cast<int>(c.boundtype) && boundval == c.boundval;
        }
    };
    static_assert(sizeof(ConflictWatch) == 16, "a watch is one aligned 16-byte record");

    // Two watched literals per conflict of one conflict pool.
    class ConflictPoolPropagator {
    public:
        int index = 0;
        HgDomain* domain = nullptr;
        HgConflictPool* conflictpool = nullptr;
        std::vector<int> colLowerWatched_;
        std::vector<int> colUpperWatched_;
        std::vector<std::uint8_t> conflictFlag_;  // bits 0-1 open watches, 4 queued, 8 deleted
        std::vector<int> propagateConflictInds_;
        std::vector<ConflictWatch> watchedLiterals_;
        std::vector<int> watchPrev_;  // per watch slot: the previous watch in its list, -1 none

        ConflictPoolPropagator(int index, HgDomain* domain, HgConflictPool& pool);
        ConflictPoolPropagator(const ConflictPoolPropagator& other);
        ConflictPoolPropagator& operator=(const ConflictPoolPropagator& other);
        ~ConflictPoolPropagator();

        void linkWatchedLiteral(int slot);
        void unwatch(int slot);
        void rewatch(int slot, const HgBoundChange& literal);
        void watchNewConflict(int conflict);
        void checkConflict(int conflict);
        void prefetchConflict(int conflict, bool withEntries) const;
        // Called by the pool when it deletes a conflict.
        void markConflictDeleted(int conflict);
        void lowerBoundChanged(int col, double oldbound, double newbound);
        void upperBoundChanged(int col, double oldbound, double newbound);
        bool isDeleted(int conflict) const {
            return conflict < static_cast<int>(conflictFlag_.size()) && (conflictFlag_[conflict] & 8);
        }
    };

    // The objective cutoff as a constraint of the domain: a lower bound of
    // the objective under the current bounds, with clique partitions of the
    // binary objective columns kept as red-black trees of their possible
    // literals (only the most valuable one counts).
    class ObjectivePropagator {
    public:
        struct Contribution {
            double contribution = 0;
            int col = -1;
            int partition = -1;
            int left = -1;
            int right = -1;
            std::uint32_t parentAndColor = 0;  // parent + 1 in bits 0-30, bit 31 red
        };
        struct PartitionTree {
            int root = -1;
            int worst = -1;
        };
        struct PartitionCliqueData {
            double multiplier = 0;
            int rhs = 0;
        };

        HgDomain* domain = nullptr;
        const HgObjectiveFunction* objFunc = nullptr;
        const double* cost = nullptr;
        HgDoubleDouble objectiveLower;
        int numInfObjLower = 0;
        double capacityThreshold = std::numeric_limits<double>::infinity();
        bool isPropagated = false;
        std::vector<Contribution> contributions;
        std::vector<PartitionTree> partitionTrees;
        std::vector<double> objectiveRowValues;
        std::vector<PartitionCliqueData> partitionCliqueData;

        ObjectivePropagator() = default;
        explicit ObjectivePropagator(HgDomain& domain);

        bool isActive() const { return domain != nullptr; }
        void lowerBoundChanged(int col, double oldbound, double newbound);
        void upperBoundChanged(int col, double oldbound, double newbound);
        void propagate();
        void recomputeThreshold();
        bool hasWork() const;
        // The cutoff row as of a stack position, strengthened by the
        // partitions' clique rows; the pointers stay valid until the next call.
        void objectiveRow(int stackpos, int excludedCol, const int*& inds, const double*& vals, int& len,
                          double& rhs);
        double lowerBound() const {
            return domain == nullptr || numInfObjLower != 0 ? -std::numeric_limits<double>::infinity() : objectiveLower.value();
        }

        // tree operations
        void insertContribution(int pos);
        void removeContribution(int pos);
        int treeFirst(int root) const;
        int treeLast(int root) const;
        int treeSuccessor(int node) const;
        int treePredecessor(int node) const;

    private:
        bool orderedBefore(int a, int b) const;
        int getParent(int n) const { return static_cast<int>(contributions[n].parentAndColor & 0x7fffffffu) - 1; }
        void setParent(int n, int p) {
            contributions[n].parentAndColor =
                (contributions[n].parentAndColor & 0x80000000u) | static_cast<std::uint32_t>(p + 1);
        }
        bool isRed(int n) const { return n != -1 && (contributions[n].parentAndColor & 0x80000000u); }
        void makeRed(int n) { contributions[n].parentAndColor |= 0x80000000u; }
        void makeBlack(int n) { contributions[n].parentAndColor &= 0x7fffffffu; }
        void rotate(int& root, int x, bool left);
        void insertFixup(int& root, int z);
        void removeFixup(int& root, int x, int xparent);
        void transplant(int& root, int u, int v);
        double margin(int col, double range) const;
        void notifyChange(int col, double oldbound, double newbound, bool lowerbound);
    };

    class ConflictBuilder;

    // ---- data (read directly by the MIP parts) ----
    std::vector<std::uint8_t> changedcolsflags_;
    std::vector<int> changedcols_;
    std::vector<std::pair<int, int>> propRowNumChangedBounds_;  // derivation counts of one batch
    std::vector<HgBoundChange> domchgstack_;
    std::vector<Reason> domchgreason_;
    std::vector<PreviousBound> prevboundval_;
    std::vector<HgDoubleDouble> activitymin_;
    std::vector<HgDoubleDouble> activitymax_;
    std::vector<int> activitymininf_;
    std::vector<int> activitymaxinf_;
    std::vector<double> capacityThreshold_;
    std::vector<std::uint8_t> propagateflags_;
    std::vector<int> propagateinds_;
    ObjectivePropagator objProp_;
    HgMipSolver* mipsolver = nullptr;
    std::deque<CutPoolPropagator> cutpoolprop_;
    std::deque<ConflictPoolPropagator> conflictprop_;
    bool infeasible_ = false;
    Reason infeasible_reason{kHgReasonUnknown, 0};
    int infeasible_pos = 0;
    std::vector<int> colLowerPos_;
    std::vector<int> colUpperPos_;
    std::vector<int> branchPos_;
    // Per stack entry (size of domchgstack_): 1 when the entry or an earlier
    // change of the same column bound on the stack is a branching.
    std::vector<std::uint8_t> chainBranching_;
    // Stack positions, ascending, of the entries that change a column bound
    // for the first time on the stack (previous position -1): one per column
    // bound that the stack changes.
    std::vector<int> firstChangePos_;
    // Scratch of reducedChangeStack: positions of the surviving changes.
    mutable std::vector<int> reducedPos_;
    HgOpenHashTable<int> redundantRows_;
    bool recordRedundantRows_ = false;
    std::vector<double> col_lower_;
    std::vector<double> col_upper_;

    explicit HgDomain(HgMipSolver& solver);
    HgDomain(const HgDomain& other);
    HgDomain& operator=(const HgDomain& other);
    ~HgDomain() = default;

    // ---- registration ----
    void registerCutPool(HgCutPool& pool);
    ConflictPoolPropagator& registerConflictPool(HgConflictPool& pool);
    // Builds the objective propagator from the MIP data's objective record.
    void setupObjectivePropagator();

    // ---- bound changes ----
    void changeBound(HgBoundChange change, Reason reason = Reason::unspecified());
    void changeBound(HgBoundType type, int col, double value, Reason reason = Reason::unspecified()) {
        changeBound(HgBoundChange{value, col, type}, reason);
    }
    void fixColumnAt(int col, double value, Reason reason = Reason::unspecified());
    // Undoes the stack down to and including the last branching entry and
    // returns it; {0, -1, kLower} when there was none.
    HgBoundChange backtrack();
    void undoAllChanges();
    // Undoes every entry at or above the stack position.
    void backtrackToPosition(int position);
    void resetToChangeStack(const std::vector<HgBoundChange>& changes);
    void replayNodeChanges(const std::vector<HgBoundChange>& changes, const std::vector<int>& branchingPositions);
    // Brings a local copy back to the global bounds: undoes its stack and
    // applies the global tightenings since (reason -2), or copies the global
    // domain when it is not of the same lineage (then false).
    bool backtrackToGlobal(const HgDomain& global);
    // The global bounds with the node's changes re-applied (branchings as such).
    void setChangeStack(const HgDomain& global, const std::vector<HgBoundChange>& changes,
                        const std::vector<int>& branchingPositions);
    // The surviving current change of each column bound, in stack order.
    // Costs O(k log k) for the k column bounds that the stack changes,
    // whatever the stack's length.
    void reducedChangeStack(std::vector<HgBoundChange>& changes, std::vector<int>& branchingPositions) const;
    void truncateChangedColumns(int start);
    void forgetChangedColumns() { truncateChangedColumns(0); }
    void clearChangedColumns() { truncateChangedColumns(0); }

    // ---- propagation ----
    bool propagate();
    bool hasPropagationWork() const;
    void recomputeActivities();
    void rowMinActivity(int start, int end, const int* inds, const double* vals, int& ninfmin,
                        HgDoubleDouble& activitymin) const;
    void rowMaxActivity(int start, int end, const int* inds, const double* vals, int& ninfmax,
                        HgDoubleDouble& activitymax) const;
    void lowerBoundChanged(int col, double oldbound, double newbound);
    void upperBoundChanged(int col, double oldbound, double newbound);
    void queueRowPropagation(int row);
    void recomputeRowThreshold(int row);
    struct SlackScreen;  // plain-double screen of the entries that cannot tighten
    int deriveFromUpperSide(const int* inds, const double* vals, int len, double rhs,
                            const HgDoubleDouble& minactivity, int ninfmin, HgBoundChange* out) const;
    int deriveFromLowerSide(const int* inds, const double* vals, int len, double lhs,
                            const HgDoubleDouble& maxactivity, int ninfmax, HgBoundChange* out) const;
    double candidateUpperBound(int col, const HgDoubleDouble& bound, bool& accept) const;
    double candidateLowerBound(int col, const HgDoubleDouble& bound, bool& accept) const;
    // Whether the rounding the side and the residual activity carry, divided
    // by the coefficient a, can move a bound derived through a by more than
    // the tolerance: such a bound is not derived.
    static bool roundingExceedsTolerance(double side, const HgDoubleDouble& residual, double a, double feastol);
    // Threshold raise of a row or cut threshold t for a column's new bound.
    void raiseThresholdOnLowerChange(int col, double newlb, double coef, double& threshold) const;
    void raiseThresholdOnUpperChange(int col, double newub, double coef, double& threshold) const;
    // The bound in force after stack entry `stackpos`, and the position of
    // the last entry up to it that changed the bound (-1 none).
    double boundAtPosition(int col, HgBoundType type, int stackpos, int& outpos) const;
    double getColLowerPos(int col, int stackpos, int& outpos) const {
        return boundAtPosition(col, HgBoundType::kLower, stackpos, outpos);
    }
    double getColUpperPos(int col, int stackpos, int& outpos) const {
        return boundAtPosition(col, HgBoundType::kUpper, stackpos, outpos);
    }
    double propagatedObjectiveBound() const { return objProp_.lowerBound(); }
    // Requeues the cut or conflict named by a reason for propagation.
    void requeueReasonConstraint(const Reason& reason);

    // ---- conflict analysis (hg_conflict_analysis.cpp) ----
    void analyzeConflict(HgConflictPool& pool);
    void analyzeProofConflict(const int* inds, const double* vals, int len, double rhs, HgConflictPool& pool);
    // The global minimum activity of one proof row, kept between calls that
    // analyse several implied changes of the same row: it is reused while
    // the global change stack has the size it had when it was computed.
    struct ProofActivity {
        int globalStackSize = -1;
        int numInfinite = 0;
        HgDoubleDouble activity;
    };
    void analyzeProofConflictGivenActivity(const HgBoundChange& implied, const int* inds, const double* vals,
                                           int len, double rhs, HgConflictPool& pool,
                                           ProofActivity* sameRow = nullptr);
    void tightenRowCoefficients(int* inds, double* vals, int len, double& rhs) const;

    // ---- read access ----
    bool infeasible() const { return infeasible_; }
    const Reason& infeasibleReason() const { return infeasible_reason; }
    int infeasiblePosition() const { return infeasible_pos; }
    // Marks the domain infeasible without a reason of its own (a fixing
    // routine that found a contradiction).
    void setInfeasible() {
        if (infeasible_) return;
        infeasible_ = true;
        infeasible_reason = Reason::unspecified();
        infeasible_pos = static_cast<int>(domchgstack_.size());
    }
    int stackSize() const { return static_cast<int>(domchgstack_.size()); }
    const std::vector<HgBoundChange>& changeStack() const { return domchgstack_; }
    const std::vector<HgBoundChange>& getDomainChangeStack() const { return domchgstack_; }
    const std::vector<Reason>& reasons() const { return domchgreason_; }
    const Reason& getReason(int pos) const { return domchgreason_[pos]; }
    const std::vector<PreviousBound>& previousBounds() const { return prevboundval_; }
    const std::vector<int>& branchingPositions() const { return branchPos_; }
    const std::vector<int>& changedColumns() const { return changedcols_; }
    bool isFixed(int col) const { return col_lower_[col] == col_upper_[col]; }
    // Whether a row or proof with these entries and this side stays below the
    // magnitude M at which M times the double precision (2^-52) exceeds the
    // feasibility tolerance: its side and every term (coefficient times a
    // finite bound of this domain). Past it, sums over the row round by more
    // than the tolerance, so proofs and explanations built from it are unsafe.
    bool termsWithinDoublePrecision(const int* inds, const double* vals, int len, double side, double feastol) const;
    // Callers that change the bounds of a list of columns one after the
    // other fetch the data a bound change reads a few columns ahead: first
    // the column's place in the model matrix, then (once that has arrived)
    // its entries and the column's bounds.
    void prefetchColumnStart(int col) const;
    void prefetchColumnEntries(int col) const;
    void prefetchUndo(int position, int bottom) const;
    bool isBinary(int col) const;
    bool isGlobal() const;
    int numCutPoolPropagators() const { return static_cast<int>(cutpoolprop_.size()); }
    const ObjectivePropagator& objectivePropagator() const { return objProp_; }
    ObjectivePropagator& objectivePropagator() { return objProp_; }
    const HgDoubleDouble& getMinActivity(int row) const { return activitymin_[row]; }
    const HgDoubleDouble& getMaxActivity(int row) const { return activitymax_[row]; }
    int getNumInfMin(int row) const { return activitymininf_[row]; }
    int getNumInfMax(int row) const { return activitymaxinf_[row]; }
    // Minimum activity of a cut of the given pool held by this domain, -inf
    // when the domain does not follow the cut or it has infinite terms.
    double getCutMinActivity(const HgCutPool& pool, int cut) const;
    // Legacy combined query over the stored activities of a model row.
    void rowActivity(int row, double& min_act, int& ninf_min, double& max_act, int& ninf_max) const;

private:
    friend class ConflictBuilder;
    void markInfeasible(Reason reason) {
        infeasible_ = true;
        infeasible_reason = reason;
        infeasible_pos = static_cast<int>(domchgstack_.size());
    }
    void undoEntry(int i);
    void requeueEntries(int from, int to);
    void forgetStack();
    void applyTermChange(HgDoubleDouble& activity, int& ninf, double coef, double oldbound, double newbound,
                         double infinite) const;
    // The model-row part of the bound-change notification of column col
    // (lower bound when kLower); returns the end of the nonzeros processed.
    template <bool kLower>
    int updateRowActivities(int col, double oldbound, double newbound);
    // Reverts the activity changes of nonzeros [start, end) of column col.
    template <bool kLower>
    void revertRowActivities(int col, int end, double oldbound, double newbound);
    // queueRowPropagation with the model and tolerance at hand (defined and
    // used in the domain's own source only).
    inline void offerRowForPropagation(int row, const HgLp& lp, double feastol);
    // Room for length derivations at offset of the derivation buffer (grown
    // on demand; earlier entries are kept).
    HgBoundChange* derivationSlot(std::size_t offset, std::size_t length);

    std::vector<HgBoundChange> derivationBuffer_;
    std::vector<int> rowBatch_;
    std::vector<int> cutBatch_;
    std::vector<int> conflictBatch_;
};
