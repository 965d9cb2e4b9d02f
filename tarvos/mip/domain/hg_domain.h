#pragma once
// The MIP domain: current column bounds with a stack of bound changes that can
// be undone, and bound propagation over the model rows.
//
// Changes are recorded with their reason (-1 branching, -2 a fixing without
// recorded cause, a row index for a propagation) and the bound they replaced,
// so that backtracking restores the bounds exactly. Propagation keeps a queue
// of rows whose bounds of some column changed; each queued row is scanned once
// per pass with its minimal and maximal activity and their infinite counts.
#include <cstdint>
#include <vector>

class HgMipSolver;

enum class HgBoundType : std::uint8_t { kLower = 0, kUpper = 1 };

struct HgBoundChange {
    double boundval = 0;
    int column = -1;
    HgBoundType boundtype = HgBoundType::kLower;
};

constexpr int kHgReasonBranching = -1;
constexpr int kHgReasonUnknown = -2;

class HgDomain {
public:
    // A bound change with its place on a domain's change stack.
    struct PositionedChange {
        int position = -1;
        HgBoundChange change;
    };

    // Objective propagation: a named stub that learns nothing.
    struct ObjectivePropagator {
        bool active = false;
        HgDomain* domain = nullptr;
        ObjectivePropagator() = default;
        explicit ObjectivePropagator(HgDomain& dom) : domain(&dom) {}
        void propagate() {}
    };

    std::vector<double> col_lower_;
    std::vector<double> col_upper_;
    HgMipSolver* mipsolver = nullptr;

    explicit HgDomain(HgMipSolver& solver);
    HgDomain(const HgDomain&) = default;
    HgDomain& operator=(const HgDomain&) = default;

    bool infeasible() const { return infeasible_; }
    int infeasibleRow() const { return infeasible_ ? infeasible_row_ : -1; }
    void setInfeasible() { infeasible_ = true; }

    // Applies a tightening bound change; a change that does not tighten is
    // ignored. Bounds crossing by more than the MIP feasibility tolerance set
    // the infeasible flag.
    void changeBound(const HgBoundChange& change, int reason);
    void changeBound(HgBoundType type, int col, double value, int reason) {
        changeBound(HgBoundChange{value, col, type}, reason);
    }
    void fixColumnAt(int col, double value, int reason);

    void recomputeActivities() { markAllRowsForPropagation(); }
    void propagate();
    // Undoes the changes down to and including the last branching change.
    void backtrack();
    void undoAllChanges() { backtrackToPosition(0); }
    // Undoes every change recorded at or above the given stack position.
    void backtrackToPosition(int position);
    // Resets the stacks and replays the given changes; with an empty list
    // the current bounds become the domain's base.
    void resetToChangeStack(const std::vector<HgBoundChange>& changes);
    // Resets to the base bounds of the global domain and replays the changes:
    // those at branching positions as branchings, the others as fixings.
    void setChangeStack(const HgDomain& global, const std::vector<HgBoundChange>& changes,
                        const std::vector<int>& branching_positions);

    int stackSize() const { return static_cast<int>(changes_.size()); }
    const std::vector<HgBoundChange>& changeStack() const { return changes_; }
    const std::vector<int>& reasons() const { return reasons_; }
    const std::vector<int>& branchingPositions() const { return branch_positions_; }

    const std::vector<int>& changedColumns() const { return changed_cols_; }
    void forgetChangedColumns();
    void truncateChangedColumns(int count);

    bool isFixed(int col) const { return col_lower_[col] == col_upper_[col]; }
    bool isBinary(int col) const;
    // Activity bounds of a row over the current bounds (finite parts and
    // counts of infinite contributions).
    void rowActivity(int row, double& min_act, int& ninf_min, double& max_act, int& ninf_max) const;

    void registerObjectivePropagator(ObjectivePropagator propagator) { objective_propagator_ = propagator; }

private:
    void markColumnRows(int col);
    void markAllRowsForPropagation();
    bool propagateRow(int row);
    void undoTop();

    bool infeasible_ = false;
    int infeasible_row_ = -1;  // the row found infeasible by propagation, if any
    std::vector<HgBoundChange> changes_;
    std::vector<int> reasons_;
    std::vector<double> previous_;
    std::vector<int> branch_positions_;
    std::vector<int> changed_cols_;
    std::vector<std::uint8_t> changed_flag_;
    std::vector<int> prop_rows_;
    std::vector<std::uint8_t> prop_flag_;
    ObjectivePropagator objective_propagator_;
};
