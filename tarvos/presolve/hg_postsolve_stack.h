#pragma once
// The record of all presolve reductions and their undo.
//
// Every reduction is appended to one byte buffer as a fixed-size record
// followed by its entry lists (elements, then the count), and listed in
// reductionList with its kind and the buffer size after the push. Indices
// are stored in the original index space: every push translates the reduced
// indices it is given through origRowIndex / origColIndex. The undo reads
// the buffer backwards without consuming it, so a stack can be undone any
// number of times.
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "framework/core/debug_check.h"
#include "tarvos/base/hg_options.h"
#include "tarvos/base/hg_solution.h"

namespace presolve {

class HgPostsolveStack {
public:
    struct Entry {
        int index;
        double value;
    };
    enum class RowType : int { kGeq = 0, kLeq = 1, kEq = 2 };
    enum class ReductionKind : std::uint8_t {
        kColTransform = 0,
        kFreeColSubstitution,
        kDoubletonEquation,
        kEqualityRowAddition,
        kEqualityRowAdditions,
        kSingletonRow,
        kFixedCol,
        kRedundantRow,
        kForcingRow,
        kForcingCol,
        kForcingColRemovedRow,
        kParallelRow,
        kParallelCol,
        kSlackSubstitution,
    };

    // ---- records (fields in stack order)
    struct ColTransform {
        double scale;
        double constant;
        int col;
    };
    struct FreeColSubstitution {
        double rhs;
        double colCost;
        int row;
        int col;
        RowType rowType;
    };
    struct DoubletonEquation {
        double coef;
        double coefSubst;
        double rhs;
        double substLower;
        double substUpper;
        double substCost;
        int row;
        int colSubst;
        int col;
        bool colLowerTightened;
        bool colUpperTightened;
        RowType rowType;
    };
    struct EqualityRowAddition {
        int row;
        int addedEqRow;
        double eqRowScale;
    };
    struct EqualityRowAdditions {
        int addedEqRow;
    };
    struct SingletonRow {
        double coef;
        int row;
        int col;
        bool colLowerTightened;
        bool colUpperTightened;
    };
    struct FixedCol {
        double fixValue;
        double colCost;
        int col;
        HgBasisStatus fixType;
    };
    struct RedundantRow {
        int row;
    };
    struct ForcingRow {
        double side;
        int row;
        RowType rowType;
    };
    struct ForcingCol {
        double colCost;
        double colBound;
        int col;
        bool atInfiniteUpper;
        bool colIntegral;
    };
    struct ForcingColRemovedRow {
        double side;
        int row;
    };
    struct ParallelRow {
        double parallelRowScale;
        int parallelRow;
        int row;
        bool rowLowerTightened;
        bool rowUpperTightened;
    };
    struct ParallelCol {
        double colScale;
        double colLower;
        double colUpper;
        double duplicateColLower;
        double duplicateColUpper;
        int col;
        int duplicateCol;
        bool colIntegral;
        bool duplicateColIntegral;
    };
    struct SlackSubstitution {
        double rhs;
        double colCost;  // the slack's cost, moved onto the row's other columns
        int row;
        int col;
    };

    // ---- set-up and maintenance
    void initIndexMaps(int numRow, int numCol);  // also forgets the notes below
    void compressIndexMaps(const std::vector<int>& newRowIndex, const std::vector<int>& newColIndex);
    std::size_t numReductions() const { return reductionList.size(); }
    ReductionKind reductionKind(std::size_t i) const { return reductionList[i].first; }
    bool hasReductionOfKind(ReductionKind kind) const {
        for (const auto& r : reductionList)
            if (r.first == kind) return true;
        return false;
    }
    std::vector<double> reducedColValues(const std::vector<double>& origColValues) const;
    int getOrigRowIndex(int row) const { return origRowIndex[row]; }
    int getOrigColIndex(int col) const { return origColIndex[col]; }
    bool isColTransformable(int origCol) const { return colTransformable[origCol] != 0; }
    int numReducedRows() const { return static_cast<int>(origRowIndex.size()); }
    int numReducedCols() const { return static_cast<int>(origColIndex.size()); }
    // Takes `count` rows appended to the reduced model (cuts of a MIP that
    // restarts) in as rows of the original model, numbered from the
    // original row count on.
    void appendOriginalRows(int count) {
        for (int k = 0; k < count; ++k) origRowIndex.push_back(origNumRow++);
    }

    // Some reductions keep an optimum of the model but say nothing about a
    // model without one: tightening a row to the side its dual is implied to
    // sit at, or eliminating a column through an inequality taken as tight,
    // may remove every feasible point of an unbounded model; a column bound
    // dropped because a row implies it from such a side may admit points of
    // an infeasible model. Presolve notes which kind it made, so that an
    // infeasible (resp. unbounded) reduced model proves only "unbounded or
    // infeasible" for the model.
    void noteFeasiblePointsMayBeCut() { feasiblePointsMayBeCut = true; }
    void noteFeasiblePointsMayBeAdded() { feasiblePointsMayBeAdded = true; }
    bool reducedInfeasibilityIsUndecided() const { return feasiblePointsMayBeCut; }
    bool reducedUnboundednessIsUndecided() const { return feasiblePointsMayBeAdded; }
    // A presolve that moved a row's side by an amount the side's double
    // cannot take (beyond a tenth of the tolerance: a side near 2^53 holds
    // no fraction) solved another model: its infeasibility, and a point the
    // model's rows miss, say nothing of the model itself.
    void noteRoundedSide() { sidesRounded = true; }
    bool reducedSidesRounded() const { return sidesRounded; }
    // Substitutions and fixings carry a row's slack into other rows and
    // bounds multiplied by a ratio of coefficients: a point of the model
    // within the primal tolerance may then miss it in the reduced model by
    // that ratio. Presolve notes the largest ratio; beyond
    // kToleranceAmplificationLimit an infeasible reduced model says nothing
    // sure about the model, which then has to be solved itself.
    static constexpr double kToleranceAmplificationLimit = 10.0;
    void noteToleranceAmplification(double ratio) {
        if (ratio > toleranceAmplification) toleranceAmplification = ratio;
    }
    double toleranceAmplificationRatio() const { return toleranceAmplification; }
    bool reducedInfeasibilityIsAmplified() const {
        return toleranceAmplification > kToleranceAmplificationLimit;
    }

    // ---- pushes; entry lists are given in reduced indices
    void pushColTransform(int col, double scale, double constant);
    void pushFreeColSubstitution(int row, int col, double rhs, double colCost, RowType rowType,
                                 const std::vector<Entry>& rowVec, const std::vector<Entry>& colVec);
    void pushDoubletonEquation(int row, int colSubst, int col, double coefSubst, double coef, double rhs,
                               double substLower, double substUpper, double substCost, bool colLowerTightened,
                               bool colUpperTightened, RowType rowType, const std::vector<Entry>& colVec);
    void pushDoubletonEquation(int colSubst, int col, double coefSubst, double coef, double rhs,
                               double substLower, double substUpper, double substCost);
    void pushEqualityRowAddition(int row, int addedEqRow, double eqRowScale, const std::vector<Entry>& eqRowVec);
    void pushEqualityRowAdditions(int addedEqRow, const std::vector<Entry>& eqRowVec,
                                  const std::vector<std::pair<int, double>>& targetRows);
    void pushSingletonRow(int row, int col, double coef, bool colLowerTightened, bool colUpperTightened);
    void pushFixedCol(int col, double fixValue, double colCost, HgBasisStatus fixType,
                      const std::vector<Entry>& colVec);
    void pushRedundantRow(int row);
    void pushForcingRow(int row, double side, RowType rowType, const std::vector<Entry>& rowVec);
    void pushForcingCol(int col, double colCost, double colBound, bool atInfiniteUpper, bool colIntegral,
                        const std::vector<Entry>& colVec);
    void pushForcingColRemovedRow(int col, int row, double side, const std::vector<Entry>& rowVec);
    void pushParallelRow(int parallelRow, int row, double parallelRowScale, bool rowLowerTightened,
                         bool rowUpperTightened);
    bool pushParallelCol(double colScale, double colLower, double colUpper, double duplicateColLower,
                         double duplicateColUpper, int col, int duplicateCol, bool colIntegral,
                         bool duplicateColIntegral, double tolerance);
    void pushSlackSubstitution(int row, int col, double rhs, double colCost, const std::vector<Entry>& rowVec);

    // ---- undo. False when a record of an unknown kind is met: the solution
    // is then not a solution of the original model and must not be used.
    bool undoReductions(const HgOptions& options, HgSolution& solution, HgBasis& basis);
    bool undoReductions(const HgOptions& options, HgSolution& solution);

    // Test access: appends a reduction of the given raw kind with no data.
    void pushRawKindForTesting(std::uint8_t kind) {
        reductionList.emplace_back(static_cast<ReductionKind>(kind), valueStack.size());
    }

    int origNumCol = -1;
    int origNumRow = -1;

private:
    template <class T>
    void pushRecord(const T& r) {
        const std::size_t n = valueStack.size();
        valueStack.resize(n + sizeof(T));
        std::memcpy(valueStack.data() + n, &r, sizeof(T));
    }
    void pushList(const std::vector<Entry>& v) {
        const std::size_t n = valueStack.size();
        const std::uint64_t count = v.size();
        valueStack.resize(n + v.size() * sizeof(Entry) + sizeof(count));
        if (!v.empty()) std::memcpy(valueStack.data() + n, v.data(), v.size() * sizeof(Entry));
        std::memcpy(valueStack.data() + n + v.size() * sizeof(Entry), &count, sizeof(count));
    }
    template <class T>
    void popRecord(T& r) {
        ZK_DCHECK_MSG(readPos >= sizeof(T), "a record lies below the read position");
        readPos -= sizeof(T);
        std::memcpy(&r, valueStack.data() + readPos, sizeof(T));
    }
    void popList(std::vector<Entry>& v) {
        std::uint64_t count;
        ZK_DCHECK_MSG(readPos >= sizeof(count), "a list count lies below the read position");
        readPos -= sizeof(count);
        std::memcpy(&count, valueStack.data() + readPos, sizeof(count));
        ZK_DCHECK_MSG(count * sizeof(Entry) <= readPos, "the list's entries lie below its count");
        v.resize(count);
        readPos -= count * sizeof(Entry);
        if (count) std::memcpy(v.data(), valueStack.data() + readPos, count * sizeof(Entry));
    }
    void finish(ReductionKind kind) {
        ZK_DCHECK_MSG(reductionList.empty() || reductionList.back().second <= valueStack.size(),
                      "reductions end at growing buffer sizes");
        reductionList.emplace_back(kind, valueStack.size());
    }
    const std::vector<Entry>& translateRow(const std::vector<Entry>& v);   // column indices
    const std::vector<Entry>& translateCol(const std::vector<Entry>& v);   // row indices

    std::vector<char> valueStack;
    std::size_t readPos = 0;
    std::vector<std::pair<ReductionKind, std::size_t>> reductionList;
    std::vector<int> origColIndex;
    std::vector<int> origRowIndex;
    std::vector<std::uint8_t> colTransformable;
    bool feasiblePointsMayBeCut = false;
    bool feasiblePointsMayBeAdded = false;
    bool sidesRounded = false;
    double toleranceAmplification = 1.0;
    std::vector<Entry> rowEntries;
    std::vector<Entry> colEntries;
};

}  // namespace presolve
