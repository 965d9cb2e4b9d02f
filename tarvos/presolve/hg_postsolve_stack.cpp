/*
 * Records the reductions made while a model shrinks and replays them backwards, so that a solution
 * of the reduced model becomes one of the original. Push methods translate reduced indices to
 * original ones, then write a record and any entry lists to valueStack; reductionList pairs each
 * reduction's kind with the position where its data ends. undoReductions spreads the reduced
 * vectors to full size and walks that list from last to first, popping data in the reverse order
 * of the pushes. initIndexMaps must come before the pushes, and compressIndexMaps must follow each
 * renumbering of the reduced model.
 */
#include "tarvos/presolve/hg_postsolve_stack.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "tarvos/base/hg_log.h"
#include "tarvos/base/hg_numerics.h"

namespace presolve {

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
using Entry = HgPostsolveStack::Entry;
using RowType = HgPostsolveStack::RowType;

double roundHalfAway(double x) { return std::round(x); }
}  // namespace

// Starts with the identity maps, since nothing has been removed yet. origNumRow and origNumCol
// keep the full sizes, which undoReductions needs after the maps have shrunk.
void HgPostsolveStack::initIndexMaps(int numRow, int numCol) {
    origNumRow = numRow;
    origNumCol = numCol;
    origRowIndex.resize(numRow);
    origColIndex.resize(numCol);
    for (int i = 0; i < numRow; ++i) origRowIndex[i] = i;
    for (int j = 0; j < numCol; ++j) origColIndex[j] = j;
    colTransformable.resize(numCol, 1);
    feasiblePointsMayBeCut = false;
    feasiblePointsMayBeAdded = false;
    sidesRounded = false;
    toleranceAmplification = 1.0;
}

// Takes, for each current row and column, its new index or -1 if it was removed. The maps are
// compacted in place from front to back, so the kept indices must stay in ascending order: a new
// index is then at most the old one, and no entry is overwritten before it is read. With
// origRowIndex {0, 1, 2} and newRowIndex {0, -1, 1}, entry 2 moves to slot 1 and the map becomes
// {0, 2}.
void HgPostsolveStack::compressIndexMaps(const std::vector<int>& newRowIndex, const std::vector<int>& newColIndex) {
    int removed = 0;
    const int nr = static_cast<int>(newRowIndex.size());
    for (int i = 0; i < nr; ++i) {
        if (newRowIndex[i] == -1)
            ++removed;
        else
            origRowIndex[newRowIndex[i]] = origRowIndex[i];
    }
    origRowIndex.resize(origRowIndex.size() - removed);
    removed = 0;
    const int nc = static_cast<int>(newColIndex.size());
    for (int j = 0; j < nc; ++j) {
        if (newColIndex[j] == -1)
            ++removed;
        else
            origColIndex[newColIndex[j]] = origColIndex[j];
    }
    origColIndex.resize(origColIndex.size() - removed);
}

// Maps a point of the original model into the reduced one by replaying the reductions forwards,
// oldest first. Of the recorded kinds, only column transforms and parallel column merges change
// the value of a column that stays, so the others are skipped. The work is done in original
// indices; the gathering into reduced order comes last.
std::vector<double> HgPostsolveStack::reducedColValues(const std::vector<double>& origColValues) const {
    std::vector<double> x = origColValues;
    for (const auto& red : reductionList) {
        if (red.first == ReductionKind::kColTransform) {
            ColTransform r;
            // A column transform is pushed without entry lists, so its record is the last
            // sizeof(r) bytes before the stored end position. Adding a list to the push would
            // break this read. The same holds for the parallel column record below.
            std::memcpy(&r, valueStack.data() + red.second - sizeof(r), sizeof(r));
            // Inverse of the undo step, which computes scale * x + constant. With scale 2 and
            // constant 3, the original value 7 becomes 2 here, and the undo turns 2 back into 7.
            x[r.col] = (x[r.col] - r.constant) / r.scale;
        } else if (red.first == ReductionKind::kParallelCol) {
            ParallelCol r;
            std::memcpy(&r, valueStack.data() + red.second - sizeof(r), sizeof(r));
            x[r.col] = x[r.col] + r.colScale * x[r.duplicateCol];
        }
    }
    const std::size_t n = origColIndex.size();
    // Gathering in place works because origColIndex is ascending, so origColIndex[i] is at least i
    // and no value is overwritten before it is read.
    for (std::size_t i = 0; i < n; ++i) x[i] = x[origColIndex[i]];
    x.resize(n);
    return x;
}

// Rewrites reduced column indices as original ones into the shared rowEntries buffer and returns a
// reference to it. The next call overwrites the result, so callers push it at once; v must not be
// rowEntries itself, as the buffer is cleared first.
const std::vector<Entry>& HgPostsolveStack::translateRow(const std::vector<Entry>& v) {
    rowEntries.clear();
    for (const Entry& e : v) {
        ZK_DCHECK(e.index >= 0 && e.index < static_cast<int>(origColIndex.size()));
        rowEntries.push_back({origColIndex[e.index], e.value});
    }
    return rowEntries;
}
// The counterpart for a column's entries, whose indices are rows. It fills colEntries, so one
// translated row and one translated column can be held at the same time.
const std::vector<Entry>& HgPostsolveStack::translateCol(const std::vector<Entry>& v) {
    colEntries.clear();
    for (const Entry& e : v) {
        ZK_DCHECK(e.index >= 0 && e.index < static_cast<int>(origRowIndex.size()));
        colEntries.push_back({origRowIndex[e.index], e.value});
    }
    return colEntries;
}

// The undo computes x = scale * x + constant and divides the reduced cost by scale, so scale must
// not be zero.
void HgPostsolveStack::pushColTransform(int col, double scale, double constant) {
    pushRecord(ColTransform{scale, constant, origColIndex[col]});
    finish(ReductionKind::kColTransform);
}

// The row is pushed before the column, so the undo pops colEntries first and rowEntries second.
// rowVec has to contain col itself, because the undo finds the column's coefficient there and
// divides by it.
void HgPostsolveStack::pushFreeColSubstitution(int row, int col, double rhs, double colCost, RowType rowType,
                                               const std::vector<Entry>& rowVec, const std::vector<Entry>& colVec) {
    pushRecord(FreeColSubstitution{rhs, colCost, origRowIndex[row], origColIndex[col], rowType});
    pushList(translateRow(rowVec));
    pushList(translateCol(colVec));
    finish(ReductionKind::kFreeColSubstitution);
}

void HgPostsolveStack::pushDoubletonEquation(int row, int colSubst, int col, double coefSubst, double coef,
                                             double rhs, double substLower, double substUpper, double substCost,
                                             bool colLowerTightened, bool colUpperTightened, RowType rowType,
                                             const std::vector<Entry>& colVec) {
    // A row of -1 marks an equation with no row behind it and must bypass the index map. The undo
    // then restores the value of colSubst and leaves duals and statuses alone.
    pushRecord(DoubletonEquation{coef, coefSubst, rhs, substLower, substUpper, substCost,
                                 row == -1 ? -1 : origRowIndex[row], origColIndex[colSubst], origColIndex[col],
                                 colLowerTightened, colUpperTightened, rowType});
    pushList(translateCol(colVec));
    finish(ReductionKind::kDoubletonEquation);
}

// For a substitution known only as an equation between two columns: no row, no tightened bounds
// and no column entries. Only the primal value can be recovered from such a record.
void HgPostsolveStack::pushDoubletonEquation(int colSubst, int col, double coefSubst, double coef, double rhs,
                                             double substLower, double substUpper, double substCost) {
    pushDoubletonEquation(-1, colSubst, col, coefSubst, coef, rhs, substLower, substUpper, substCost, false, false,
                          RowType::kEq, {});
}

// Keeps the entries of the added equation with the record, though the undo only needs the two rows
// and the scale. It still has to pop the list to reach the record underneath.
void HgPostsolveStack::pushEqualityRowAddition(int row, int addedEqRow, double eqRowScale,
                                               const std::vector<Entry>& eqRowVec) {
    pushRecord(EqualityRowAddition{origRowIndex[row], origRowIndex[addedEqRow], eqRowScale});
    pushList(translateRow(eqRowVec));
    finish(ReductionKind::kEqualityRowAddition);
}

// One equation added to several rows, each with its own scale. The targets are stored as (original
// row, scale) entries, which lets the undo get the dual correction as one dualSum over them.
void HgPostsolveStack::pushEqualityRowAdditions(int addedEqRow, const std::vector<Entry>& eqRowVec,
                                                const std::vector<std::pair<int, double>>& targetRows) {
    pushRecord(EqualityRowAdditions{origRowIndex[addedEqRow]});
    pushList(translateRow(eqRowVec));
    colEntries.clear();
    // The pairs carry row indices and scales rather than a matrix column, so the translation is
    // done here in colEntries, which translateRow above does not touch.
    for (const auto& t : targetRows) colEntries.push_back({origRowIndex[t.first], t.second});
    pushList(colEntries);
    finish(ReductionKind::kEqualityRowAdditions);
}

// The flags tell whether the row gave col a tighter bound than it had. Without them the undo could
// not decide whether a column resting at a bound owes its dual to the row or to its own bound.
void HgPostsolveStack::pushSingletonRow(int row, int col, double coef, bool colLowerTightened,
                                        bool colUpperTightened) {
    pushRecord(SingletonRow{coef, origRowIndex[row], origColIndex[col], colLowerTightened, colUpperTightened});
    finish(ReductionKind::kSingletonRow);
}

// colVec is the column as it stood when it was fixed. The undo needs it to compute the reduced
// cost as colCost minus the sum of row duals times coefficients. A fixType of kNonbasic leaves the
// choice of bound to the sign of that reduced cost.
void HgPostsolveStack::pushFixedCol(int col, double fixValue, double colCost, HgBasisStatus fixType,
                                    const std::vector<Entry>& colVec) {
    pushRecord(FixedCol{fixValue, colCost, origColIndex[col], fixType});
    pushList(translateCol(colVec));
    finish(ReductionKind::kFixedCol);
}

void HgPostsolveStack::pushRedundantRow(int row) {
    pushRecord(RedundantRow{origRowIndex[row]});
    finish(ReductionKind::kRedundantRow);
}

void HgPostsolveStack::pushForcingRow(int row, double side, RowType rowType, const std::vector<Entry>& rowVec) {
    pushRecord(ForcingRow{side, origRowIndex[row], rowType});
    pushList(translateRow(rowVec));
    finish(ReductionKind::kForcingRow);
}

// Has to be pushed before the pushForcingColRemovedRow calls for the rows that go with the column.
// The undo runs backwards, so those rows have then already stored in row_value what they require
// of this column.
void HgPostsolveStack::pushForcingCol(int col, double colCost, double colBound, bool atInfiniteUpper,
                                      bool colIntegral, const std::vector<Entry>& colVec) {
    pushRecord(ForcingCol{colCost, colBound, origColIndex[col], atInfiniteUpper, colIntegral});
    pushList(translateCol(colVec));
    finish(ReductionKind::kForcingCol);
}

// Leaves col out of the stored row, so that the undo obtains side minus the activity of the other
// columns, which is the part that col has to supply. The test compares reduced indices and must
// come before the translation.
void HgPostsolveStack::pushForcingColRemovedRow(int col, int row, double side, const std::vector<Entry>& rowVec) {
    rowEntries.clear();
    for (const Entry& e : rowVec)
        if (e.index != col) rowEntries.push_back({origColIndex[e.index], e.value});
    pushRecord(ForcingColRemovedRow{side, origRowIndex[row]});
    pushList(rowEntries);
    finish(ReductionKind::kForcingColRemovedRow);
}

// parallelRow is the row that goes away and row the one that stays. The flags say which sides of
// row were taken over from parallelRow, and so when the undo must hand the dual back to it.
void HgPostsolveStack::pushParallelRow(int parallelRow, int row, double parallelRowScale, bool rowLowerTightened,
                                       bool rowUpperTightened) {
    pushRecord(ParallelRow{parallelRowScale, origRowIndex[parallelRow], origRowIndex[row], rowLowerTightened,
                           rowUpperTightened});
    finish(ReductionKind::kParallelRow);
}

// Merges duplicateCol into col as col + colScale * duplicateCol, or returns false with nothing
// recorded when some value of the merged column could not be split back within bounds and
// integralities. The caller must not merge on false. The rounded bounds serve these tests only;
// the record keeps the bounds as given.
bool HgPostsolveStack::pushParallelCol(double colScale, double colLower, double colUpper, double duplicateColLower,
                                       double duplicateColUpper, int col, int duplicateCol, bool colIntegral,
                                       bool duplicateColIntegral, double t) {
    double cl = colLower, cu = colUpper, dl = duplicateColLower, du = duplicateColUpper;
    if (colIntegral) {
        cl = std::ceil(cl - t);
        cu = std::floor(cu + t);
    }
    if (duplicateColIntegral) {
        dl = std::ceil(dl - t);
        du = std::floor(du + t);
    }
    if (colScale == 0) return false;
    if (colIntegral && duplicateColIntegral) {
        // With both integral, a fractional scale would give merged values that are not integers.
        if (std::fabs(colScale - roundHalfAway(colScale)) > t) return false;
        // Consecutive steps of duplicateCol must leave no gap that col cannot fill. With col in
        // {0, 1, 2} and a scale of 3, duplicateCol at 0 gives 0 to 2 and at 1 gives 3 to 5, so 3
        // passes. A scale of 4 exceeds 2 - 0 + 1 and is refused, since 3 could not be reached.
        if (std::fabs(colScale) > cu - cl + 1 + t) return false;
    } else if (colIntegral) {
        const double range = du - dl;
        // The continuous duplicateCol has to bridge the unit step between two integers of col, so
        // its range times |colScale| must be at least 1. A range of 0.5 needs a scale of at least
        // 2. The zero test comes first to keep the division defined; an infinite range gives a
        // limit of 0.
        if (range == 0 || std::fabs(colScale) < 1 / range) return false;
    } else if (duplicateColIntegral) {
        // Roles reversed: the continuous col has to cover one whole step of duplicateCol, which
        // moves the merged value by |colScale|.
        if (cu - cl < std::fabs(colScale)) return false;
    }
    const int oc = origColIndex[col], od = origColIndex[duplicateCol];
    pushRecord(ParallelCol{colScale, colLower, colUpper, duplicateColLower, duplicateColUpper, oc, od, colIntegral,
                           duplicateColIntegral});
    finish(ReductionKind::kParallelCol);
    // Both flags are cleared in original indices, and only once the merge has been recorded; a
    // refused merge leaves them as they were.
    colTransformable[oc] = 0;
    colTransformable[od] = 0;
    return true;
}

// The row is stored with the slack's own entry in it, since the undo reads the slack's coefficient
// from there. colCost is kept so that the row dual can take back the cost that was moved to the
// other columns.
void HgPostsolveStack::pushSlackSubstitution(int row, int col, double rhs, double colCost,
                                             const std::vector<Entry>& rowVec) {
    pushRecord(SlackSubstitution{rhs, colCost, origRowIndex[row], origColIndex[col]});
    pushList(translateRow(rowVec));
    finish(ReductionKind::kSlackSubstitution);
}

// ------------------------------------------------------------------ undo

namespace {

// What the undo helpers share for one run. solution and basis are held by reference and changed in
// place, while duals and basis are the validity flags as they stood at the start. Indices used
// with it are original ones, as the vectors have been expanded before it is built.
struct UndoContext {
    const HgOptions& options;
    HgSolution& s;
    HgBasis& b;
    bool duals;
    bool basis;
    double dualTol;

    // status of a column from its dual
    HgBasisStatus colStatusFromDual(int col) {
        const double d = s.col_dual[col];
        // With a valid basis this also writes: a dual beyond the tolerance overrides the stored
        // status, and one within it leaves the status alone, so a nonbasic column with a zero dual
        // stays nonbasic. Without a basis a dual near zero reads as basic and nothing is stored.
        if (basis) {
            if (d > dualTol)
                b.col_status[col] = HgBasisStatus::kLower;
            else if (d < -dualTol)
                b.col_status[col] = HgBasisStatus::kUpper;
            return b.col_status[col];
        }
        if (d > dualTol) return HgBasisStatus::kLower;
        if (d < -dualTol) return HgBasisStatus::kUpper;
        return HgBasisStatus::kBasic;
    }
    HgBasisStatus rowStatusFromDual(int row) {
        const double d = s.row_dual[row];
        // Same rule as for columns, including the write to the basis. A positive dual means the
        // lower side is active, a negative one the upper side.
        if (basis) {
            if (d > dualTol)
                b.row_status[row] = HgBasisStatus::kLower;
            else if (d < -dualTol)
                b.row_status[row] = HgBasisStatus::kUpper;
            return b.row_status[row];
        }
        if (d > dualTol) return HgBasisStatus::kLower;
        if (d < -dualTol) return HgBasisStatus::kUpper;
        return HgBasisStatus::kBasic;
    }
    HgBasisStatus rowStatusByType(RowType t, int row) const {
        // An equality has equal sides, so only the sign of its dual tells which one to report.
        // Inequalities have one side that can be active, whatever the dual.
        if (t == RowType::kEq) return s.row_dual[row] < 0 ? HgBasisStatus::kUpper : HgBasisStatus::kLower;
        return t == RowType::kLeq ? HgBasisStatus::kUpper : HgBasisStatus::kLower;
    }
    // False for -1 and for rows past the end of row_value; callers skip the row's values, duals
    // and status in that case but still restore the column.
    bool modelRow(int row) const { return row >= 0 && row < static_cast<int>(s.row_value.size()); }
    // sum of y[i] * a over column entries with i below the length of y
    HgDoubleDouble dualSum(const std::vector<Entry>& colVec) const {
        HgDoubleDouble sum = 0.0;
        const int m = static_cast<int>(s.row_dual.size());
        for (const Entry& e : colVec)
            if (e.index < m) sum += s.row_dual[e.index] * e.value;
        return sum;
    }
};


// num / den in double-double arithmetic, rounded once.
double quadDivide(double num, double den) {
    HgDoubleDouble q(num);
    q /= den;
    return q.value();
}

// The doubleton equation a x[col] + b x[colSubst] = rhs: the substituted value, then the duals
// and basis statuses of the row and both columns from which bound of col was tight.
void undoDoubletonEquation(const HgPostsolveStack::DoubletonEquation& rec, const std::vector<Entry>& colEntries,
                           UndoContext& c) {
    std::vector<double>& x = c.s.col_value;
    std::vector<double>& z = c.s.col_dual;
    std::vector<double>& y = c.s.row_dual;
    HgBasis& basis = c.b;
    {
        // Computed in double-double arithmetic because rhs and coef * x[col] can nearly cancel,
        // and dividing by a small coefSubst would magnify the lost digits.
        HgDoubleDouble v(rec.rhs);
        v -= HgDoubleDouble(rec.coef) * x[rec.col];
        v /= rec.coefSubst;
        x[rec.colSubst] = v.value();
    }
    if (rec.row == -1 || !c.duals) return;
    // Has to be read before the dual of col is changed below, as the status must reflect the
    // reduced model's dual.
    const HgBasisStatus st = c.colStatusFromDual(rec.col);
    const bool isRow = c.modelRow(rec.row);
    double d = 0;
    if (isRow) {
        // Zeroed first because the column's entries may include this row, and a leftover value
        // would then enter the sum. The result d is the dual the equation had implicitly:
        // eliminating colSubst added multiples of it to the other rows of that column.
        y[rec.row] = 0;
        HgDoubleDouble dd = -c.dualSum(colEntries);
        dd /= rec.coefSubst;
        d = dd.value();
        y[rec.row] = d;
    }
    // With dual d on the row, the reduced cost of colSubst is exactly its cost. The elimination
    // had also shifted substCost * coef / coefSubst out of the cost of col, which the next line
    // puts back.
    z[rec.colSubst] = rec.substCost;
    z[rec.col] = z[rec.col] + rec.substCost * rec.coef / rec.coefSubst;
    // True when col rests on a bound that it only got from the equation. That bound does not exist
    // in the original model, so col cannot keep a nonzero reduced cost: it becomes basic and
    // colSubst takes the nonbasic place.
    if ((rec.colUpperTightened && st == HgBasisStatus::kUpper) ||
        (rec.colLowerTightened && st == HgBasisStatus::kLower)) {
        // The change in the row dual that brings the reduced cost of col to zero. With z[col] = 6
        // and coef = 2 it is 3, and the reduced cost of colSubst then drops by 3 * coefSubst.
        const double m = z[rec.col] / rec.coef;
        if (isRow) y[rec.row] = d + m;
        z[rec.col] = 0;
        HgDoubleDouble zs(z[rec.colSubst]);
        zs -= HgDoubleDouble(m) * rec.coefSubst;
        z[rec.colSubst] = zs.value();
        if (c.basis) {
            // With equal signs the two columns move against each other. For x + s = 10 and s in
            // [0, 4], x at its derived lower bound 6 puts s at its upper bound 4. With opposite
            // signs they move together, so the status carries over unchanged. It must be read
            // before col is made basic.
            const bool sameSign = std::signbit(rec.coef) == std::signbit(rec.coefSubst);
            if (sameSign)
                basis.col_status[rec.colSubst] = basis.col_status[rec.col] == HgBasisStatus::kUpper
                                                     ? HgBasisStatus::kLower
                                                     : HgBasisStatus::kUpper;
            else
                basis.col_status[rec.colSubst] = basis.col_status[rec.col] == HgBasisStatus::kLower
                                                     ? HgBasisStatus::kLower
                                                     : HgBasisStatus::kUpper;
            basis.col_status[rec.col] = HgBasisStatus::kBasic;
        }
    } else {
        // Here col keeps its status, and the row dual is moved so that colSubst, now basic, gets a
        // zero reduced cost.
        const double m = z[rec.colSubst] / rec.coefSubst;
        if (isRow) y[rec.row] = d + m;
        z[rec.colSubst] = 0;
        HgDoubleDouble zc(z[rec.col]);
        zc -= HgDoubleDouble(m) * rec.coef;
        z[rec.col] = zc.value();
        if (c.basis) basis.col_status[rec.colSubst] = HgBasisStatus::kBasic;
    }
    // Comes last because for an equality the status depends on the sign of the final row dual.
    if (c.basis && isRow) basis.row_status[rec.row] = c.rowStatusByType(rec.rowType, rec.row);
}

// A forcing row: the column whose dual turns sign first becomes basic and takes the row dual.
void undoForcingRow(const HgPostsolveStack::ForcingRow& rec, const std::vector<Entry>& rowEntries, UndoContext& c) {
    std::vector<double>& z = c.s.col_dual;
    std::vector<double>& y = c.s.row_dual;
    HgBasis& basis = c.b;
    if (!c.duals || rowEntries.empty()) return;
    // Selects the direction in which the row dual may move: down from zero for kLeq, up for the
    // other types.
    const double dir = rec.rowType == RowType::kLeq ? 1.0 : -1.0;
    int basicCol = -1;
    double delta = 0;
    for (const Entry& e : rowEntries) {
        // Tests the reduced cost as it would be after the current delta, so the loop ends with the
        // most extreme ratio z / coefficient. For kLeq with (coefficient 2, z -4) and (1, -3),
        // delta becomes -2 and then -3, since -3 + 2 is still negative. The final reduced costs
        // are 2 and 0.
        if ((z[e.index] - e.value * delta) * dir * e.value < 0) {
            delta = z[e.index] / e.value;
            basicCol = e.index;
        }
    }
    // The duals already have the right signs for a zero row dual, so nothing has to change.
    if (basicCol == -1) return;
    const bool isRow = rec.row >= 0 && rec.row < static_cast<int>(y.size());
    if (isRow) y[rec.row] = y[rec.row] + delta;
    for (const Entry& e : rowEntries) {
        HgDoubleDouble v(z[e.index]);
        v -= HgDoubleDouble(e.value) * delta;
        z[e.index] = v.value();
    }
    // Set exactly, since the subtraction above may leave a rounding residue and a basic column
    // must have a zero reduced cost.
    z[basicCol] = 0;
    if (c.basis) {
        if (isRow)
            basis.row_status[rec.row] =
                rec.rowType != RowType::kGeq ? HgBasisStatus::kUpper : HgBasisStatus::kLower;
        basis.col_status[basicCol] = HgBasisStatus::kBasic;
    }
}

// A forcing column: its value at the bound or at the first row that binds it, that row then nonbasic.
void undoForcingCol(const HgPostsolveStack::ForcingCol& rec, const std::vector<Entry>& colEntries, UndoContext& c) {
    std::vector<double>& x = c.s.col_value;
    std::vector<double>& r = c.s.row_value;
    std::vector<double>& z = c.s.col_dual;
    HgBasis& basis = c.b;
    const double ftol = c.options.mip_feasibility_tolerance;
    double value = rec.colBound;
    int basicRow = -1;
    HgBasisStatus rowStatus = HgBasisStatus::kNonbasic;
    // Lets one loop serve both directions: 1 looks for the largest value the rows demand, -1 for
    // the smallest.
    const double dir = rec.atInfiniteUpper ? 1.0 : -1.0;
    const int m = static_cast<int>(r.size());
    for (const Entry& e : colEntries) {
        if (e.index >= m) continue;
        // row_value holds the side minus the other columns' activity, stored there by the undo of
        // the removed rows. Dividing by the coefficient gives the value at which col alone makes
        // the row tight.
        const double cv = r[e.index] / e.value;
        if (dir * cv > dir * value) {
            value = cv;
            basicRow = e.index;
            // With dir 1 and a positive coefficient the row limits the column from below, so it is
            // tight at its lower side; a negative coefficient or the other direction swaps the
            // side.
            rowStatus = dir * e.value > 0 ? HgBasisStatus::kLower : HgBasisStatus::kUpper;
        }
    }
    // Rounds away from the binding row to stay feasible: up for dir 1, where 3.4 becomes 4, and
    // down for dir -1, where 3.4 becomes 3. The tolerance keeps a value a hair past an integer
    // from moving a whole unit. A value taken from the bound is not rounded.
    if (basicRow != -1 && rec.colIntegral) value = dir * std::ceil(dir * value - ftol);
    x[rec.col] = value;
    if (c.duals) {
        z[rec.col] = 0;
        if (c.basis) {
            // With no binding row the column sits at its finite bound and is nonbasic there.
            // Otherwise it becomes basic, and the binding row gives up its basic place so that the
            // number of basic variables is kept.
            if (basicRow == -1) {
                basis.col_status[rec.col] =
                    rec.atInfiniteUpper ? HgBasisStatus::kLower : HgBasisStatus::kUpper;
            } else {
                basis.col_status[rec.col] = HgBasisStatus::kBasic;
                basis.row_status[basicRow] = rowStatus;
            }
        }
    }
}

// u + s*w = v over integers u in [cl, cu], w in [dl, du] for an integral s: the u of
// one residue class modulo |s| give integral w, and w steps by one when u steps by
// |s|, so the split is found directly (the step search above tries a bounded number of
// u only, too few when |s| exceeds it). u and w are left as they are when they already
// split v or when no split exists.
void integerParallelColSplit(double v, double s, double cl, double cu, double dl, double du, double ptol,
                             double ftol, double& u, double& w) {
    const double a = std::fabs(s);
    if (a < 1 || std::fabs(s - std::round(s)) > ftol || std::fabs(v - std::round(v)) > ftol) return;
    // A split that already holds is kept, so the shift below runs only when the step search did
    // not reach one.
    if (u >= cl - ptol && u <= cu + ptol && w >= dl - ptol && w <= du + ptol && std::fabs(u - std::round(u)) <= ftol &&
        std::fabs(w - std::round(w)) <= ftol && std::fabs(u + s * w - v) <= ptol)
        return;
    const double vi = std::round(v), si = std::round(s);
    // A finite bound as anchor puts u0 within |s| of that bound. The caller passes bounds already
    // rounded to integers, which makes u0 an integer too.
    const double anchor = std::isfinite(cl) ? cl : (std::isfinite(cu) ? cu : 0.0);
    double r = std::fmod(vi - anchor, a);
    // fmod takes the sign of its first argument, so a negative remainder is lifted into [0, |s|).
    if (r < 0) r += a;
    const double u0 = anchor + r;          // u0 = v (mod |s|), so w0 is an integer
    const double w0 = std::round((vi - u0) / si);
    // u = u0 + k |s| and w = w0 - k sign(s): the k both bounds allow
    double kLo = std::isfinite(cl) ? std::ceil((cl - u0) / a) : -kInf;
    double kHi = std::isfinite(cu) ? std::floor((cu - u0) / a) : kInf;
    // The bounds on w limit k as well, and the sign of s decides which bound limits which end.
    // Take v = 17, s = 5, u in [0, 20] and w in [0, 2]: u0 = 2 and w0 = 3, so k must be at least 3
    // - 2 = 1.
    if (si > 0) {
        if (std::isfinite(du)) kLo = std::max(kLo, w0 - du);
        if (std::isfinite(dl)) kHi = std::min(kHi, w0 - dl);
    } else {
        if (std::isfinite(dl)) kLo = std::max(kLo, dl - w0);
        if (std::isfinite(du)) kHi = std::min(kHi, du - w0);
    }
    if (kLo > kHi) return;
    // The k nearest zero that is allowed. In the example k lies in [1, 3], so k = 1 gives u = 7
    // and w = 2, and 7 + 5 * 2 = 17.
    const double k = std::min(std::max(0.0, kLo), kHi);
    u = u0 + k * a;
    w = w0 - k * (si > 0 ? 1.0 : -1.0);
}

// u + s*w = v with one of u, w integral and the other continuous: the bounds of the
// continuous one give the range of the integral one directly (the step search above
// tries a bounded number of values only, and the rounding before it goes up whatever
// side the continuous one was held at: u + 25000 w = -23330.9993 with w in [0, 5]
// needs u = -23331, not -23330 with w = -4e-5). Of the values the range allows, the
// one nearest the present one is taken; u and w are left as they are when none is.
void mixedParallelColSplit(double v, double s, bool colIntegral, double cl, double cu, double dl, double du,
                           double near, double& u, double& w) {
    // the integral one k over the range the continuous one's bounds [cLo, cHi] give it
    const double cLo = colIntegral ? dl : cl, cHi = colIntegral ? du : cu;
    auto kAt = [&](double c) {
        // An infinite bound of the continuous column leaves that end of the integral one open; the
        // sign of s decides whether it is open below or above. It is handled apart to keep
        // infinities out of the double-double arithmetic.
        if (std::isinf(c)) return (c > 0) == (s > 0) ? -kInf : kInf;
        HgDoubleDouble q(v);
        if (colIntegral) {  // u = v - s*w
            q -= HgDoubleDouble(s) * c;
        } else {  // w = (v - u) / s
            q -= c;
            q /= s;
        }
        return q.value();
    };
    const double a = kAt(cLo), b = kAt(cHi);
    // A negative s swaps the order of the two ends, hence the min and max. Rounding inwards keeps
    // the continuous column within its bounds for any integer chosen between the limits.
    const double kLo = std::max(colIntegral ? cl : dl, std::ceil(std::min(a, b)));
    const double kHi = std::min(colIntegral ? cu : du, std::floor(std::max(a, b)));
    if (!(kLo <= kHi)) return;
    // In the example above, a present value of -23330 is clamped to the upper limit -23331, and w
    // becomes 0.0007 / 25000, which lies inside [0, 5].
    const double k = std::min(std::max(std::isfinite(near) ? std::round(near) : 0.0, kLo), kHi);
    if (colIntegral) {
        u = k;
        w = quadDivide(v - u, s);
    } else {
        w = k;
        HgDoubleDouble uu(v);
        uu -= HgDoubleDouble(s) * w;
        u = uu.value();
    }
}

// The split search for u + s*w = v when the plain split leaves a bound or integrality violated: u and w
// are stored into x[col] and x[dup] only when a split within the bounds and integralities is found.
void searchParallelColSplit(const HgPostsolveStack::ParallelCol& rec, double v, double ptol, double ftol,
                            std::vector<double>& x) {
    const int col = rec.col, dup = rec.duplicateCol;
    const double s = rec.colScale;
    double cl = rec.colLower, cu = rec.colUpper, dl = rec.duplicateColLower,
           du = rec.duplicateColUpper;
    // Integral bounds are rounded inwards, with the tolerance keeping a bound such as 2.9999999
    // from losing the integer 3 next to it. For a continuous column cl and cu remain the recorded
    // bounds.
    if (rec.colIntegral) {
        cl = std::ceil(cl - ftol);
        cu = std::floor(cu + ftol);
    }
    if (rec.duplicateColIntegral) {
        dl = std::ceil(dl - ftol);
        du = std::floor(du + ftol);
    }
    double u = 0, w = 0;
    // Starts at a finite bound and walks towards the other one, or to a fixed cutoff when that one
    // is infinite. A free column is tried from 0 upwards only.
    auto stepRange = [](double lo, double hi, double& start, double& step, double& end) {
        if (std::isfinite(lo)) {
            start = lo;
            step = 1;
            end = std::isfinite(hi) ? hi : 1000;
        } else if (std::isfinite(hi)) {
            start = hi;
            step = -1;
            end = -1000;
        } else {
            start = 0;
            step = 1;
            end = 1000;
        }
    };
    if (rec.colIntegral) {
        double start, step, end;
        stepRange(cl, cu, start, step, end);
        for (u = start;; u += step) {
            // For a given integral u the partner follows from the equation, so only its bounds and
            // integrality need testing.
            w = quadDivide(v - u, s);
            if (w >= dl - ptol && w <= du + ptol &&
                (!rec.duplicateColIntegral || std::fabs(w - std::round(w)) <= ftol))
                break;
            const double next = u + step;
            // The margin lets the end value itself be tried. When the range runs out, u and w stay
            // at the last pair tried, which the checks further down then judge.
            if ((step > 0 && next >= end + 1e-8) || (step < 0 && next <= end - 1e-8)) break;
        }
    } else if (rec.duplicateColIntegral) {
        double start, step, end;
        stepRange(dl, du, start, step, end);
        for (w = start;; w += step) {
            HgDoubleDouble uu(v);
            uu -= HgDoubleDouble(s) * w;
            u = uu.value();
            if (u >= rec.colLower - ptol && u <= rec.colUpper + ptol) break;
            const double next = w + step;
            if ((step > 0 && next >= end + 1e-8) || (step < 0 && next <= end - 1e-8)) break;
        }
    } else {
        auto vms = [&](double b) {
            HgDoubleDouble q(v);
            q -= HgDoubleDouble(s) * b;
            return q.value();
        };
        // The values u would take with w at its lower and upper bound. An infinite bound sends u
        // to the opposite infinity for positive s and to the same one for negative s.
        const double uL = std::isinf(dl) ? (s > 0 ? kInf : -kInf) : vms(dl);
        const double uU = std::isinf(du) ? (s > 0 ? -kInf : kInf) : vms(du);
        if (std::isinf(dl) && std::isinf(du)) {
            u = rec.colLower > 0 ? rec.colLower : 0.0;
            // Both columns are continuous from here on: w is put at a finite bound if u can
            // follow, otherwise u goes to its own bound and w is solved for. For s = 2, v = 10 and
            // w at most 3, u would be 4. If u must be at least 6, it is set to 6 and w to 2.
            w = quadDivide(v - u, s);
        } else if (s > 0 && std::isfinite(du)) {
            if (uU >= rec.colLower - ptol) {
                u = uU;
                w = du;
            } else {
                u = rec.colLower;
                w = quadDivide(v - u, s);
                // Still outside after moving to the bound, so u uses up its feasibility tolerance,
                // which shifts w back towards its own range by ptol / |s|.
                if (w < dl - ptol) {
                    u = rec.colLower - ptol;
                    w = quadDivide(v - u, s);
                }
            }
        } else if (s > 0) {
            if (uL <= rec.colUpper + ptol) {
                u = uL;
                w = dl;
            } else {
                u = rec.colUpper;
                w = quadDivide(v - u, s);
                if (w > du + ptol) {
                    u = rec.colUpper + ptol;
                    w = quadDivide(v - u, s);
                }
            }
        } else if (std::isfinite(dl)) {
            if (uL >= rec.colLower - ptol) {
                u = uL;
                w = dl;
            } else {
                u = rec.colLower;
                w = quadDivide(v - u, s);
                if (w > du + ptol) {
                    u = rec.colLower - ptol;
                    w = quadDivide(v - u, s);
                }
            }
        } else {
            if (uU <= rec.colUpper + ptol) {
                u = uU;
                w = du;
            } else {
                u = rec.colUpper;
                w = quadDivide(v - u, s);
                if (w < dl - ptol) {
                    u = rec.colUpper + ptol;
                    w = quadDivide(v - u, s);
                }
            }
        }
    }
    // The step search may have ended without a valid pair, so the direct methods take over. In the
    // mixed case x[col] or x[dup] still holds the first split of undoParallelCol, and the search
    // stays as near to it as the range allows.
    if (rec.colIntegral && rec.duplicateColIntegral)
        integerParallelColSplit(v, s, cl, cu, dl, du, ptol, ftol, u, w);
    else if (rec.colIntegral != rec.duplicateColIntegral &&
             !(u >= cl - ptol && u <= cu + ptol && w >= dl - ptol && w <= du + ptol &&
               std::fabs((rec.colIntegral ? u : w) - std::round(rec.colIntegral ? u : w)) <= ftol))
        mixedParallelColSplit(v, s, rec.colIntegral, cl, cu, dl, du, rec.colIntegral ? x[col] : x[dup], u, w);
    // The equation is checked in extended precision and much more tightly than the bounds. If any
    // condition fails, x keeps the split it came in with.
    HgDoubleDouble chk = HgDoubleDouble(s) * w;
    chk += u;
    chk -= v;
    const bool good = u >= cl - ptol && u <= cu + ptol && w >= dl - ptol && w <= du + ptol &&
                      (!rec.colIntegral || std::fabs(u - std::round(u)) <= ftol) &&
                      (!rec.duplicateColIntegral || std::fabs(w - std::round(w)) <= ftol) &&
                      std::isfinite(u) && std::isfinite(w) && std::fabs(chk.value()) <= 1e-12;
    if (good) {
        x[col] = u;
        x[dup] = w;
    }
}

// Two parallel columns merged into col: the merged value v split between them within their bounds and
// integralities, with basis statuses that keep a valid basis.
void undoParallelCol(const HgPostsolveStack::ParallelCol& rec, UndoContext& c) {
    std::vector<double>& x = c.s.col_value;
    std::vector<double>& z = c.s.col_dual;
    HgBasis& basis = c.b;
    const double ptol = c.options.primal_feasibility_tolerance;
    const double ftol = c.options.mip_feasibility_tolerance;
    const double v = x[rec.col];
    const int col = rec.col, dup = rec.duplicateCol;
    const double s = rec.colScale;
    // duplicateCol is colScale times col in both the matrix and the cost, so its reduced cost is
    // the same multiple.
    if (c.duals) z[dup] = z[col] * s;
    if (c.basis) {
        const HgBasisStatus st = basis.col_status[col];
        // A merged column at a bound means that both parts are at a bound, so the values can be
        // copied without solving. A negative scale pairs the lower bound of one with the upper
        // bound of the other.
        if (st == HgBasisStatus::kLower) {
            x[col] = rec.colLower;
            if (s > 0) {
                basis.col_status[dup] = HgBasisStatus::kLower;
                x[dup] = rec.duplicateColLower;
            } else {
                basis.col_status[dup] = HgBasisStatus::kUpper;
                x[dup] = rec.duplicateColUpper;
            }
            return;
        }
        if (st == HgBasisStatus::kUpper) {
            x[col] = rec.colUpper;
            if (s > 0) {
                basis.col_status[dup] = HgBasisStatus::kUpper;
                x[dup] = rec.duplicateColUpper;
            } else {
                basis.col_status[dup] = HgBasisStatus::kLower;
                x[dup] = rec.duplicateColLower;
            }
            return;
        }
        if (st == HgBasisStatus::kZero) {
            x[col] = 0;
            basis.col_status[dup] = HgBasisStatus::kZero;
            x[dup] = 0;
            return;
        }
    }
    // No basis, or the merged column is not at a bound: col is first parked at its lower bound, or
    // at the value nearest zero when it has none, and duplicateCol takes the rest.
    if (std::isfinite(rec.colLower))
        x[col] = rec.colLower;
    else
        x[col] = rec.colUpper < 0 ? rec.colUpper : 0.0;
    {
        HgDoubleDouble num(v);
        num -= x[col];
        num /= s;
        x[dup] = num.value();
    }
    if (c.basis) basis.col_status[dup] = HgBasisStatus::kNonbasic;
    bool gotoAccept = false;
    // If the rest does not fit, duplicateCol is held at its violated bound and col is recomputed.
    // For v = 10, s = 2, col in [0, 10] and duplicateCol in [0, 3], the rest of 5 is cut to 3 and
    // col becomes 4.
    if (x[dup] > rec.duplicateColUpper) {
        x[dup] = rec.duplicateColUpper;
        if (c.basis) basis.col_status[dup] = HgBasisStatus::kUpper;
    } else if (x[dup] < rec.duplicateColLower) {
        x[dup] = rec.duplicateColLower;
        if (c.basis) basis.col_status[dup] = HgBasisStatus::kLower;
    } else if (rec.duplicateColIntegral && std::fabs(x[dup] - std::round(x[dup])) > ftol) {
        // An integral duplicateCol is rounded down and col takes up the remainder: v = 5 and s = 2
        // with col at 0 give 2.5, which becomes 2 with col at 1.
        x[dup] = std::floor(x[dup]);
    } else {
        if (c.basis) {
            basis.col_status[dup] = basis.col_status[col];
            basis.col_status[col] = HgBasisStatus::kLower;
        }
        gotoAccept = true;
    }
    if (!gotoAccept) {
        x[col] = v - x[dup] * s;
        // The recomputed col may be fractional although it must be an integer. It is rounded up,
        // and the continuous duplicateCol absorbs the difference.
        if (rec.colIntegral && !rec.duplicateColIntegral) {
            x[col] = std::ceil(x[col] - ftol);
            x[dup] = quadDivide(v - x[col], s);
        }
    }
    const bool ok = x[dup] >= rec.duplicateColLower - ftol && x[dup] <= rec.duplicateColUpper + ftol &&
                    x[col] >= rec.colLower - ftol && x[col] <= rec.colUpper + ftol &&
                    std::fabs(x[dup] * s + x[col] - v) <= ptol;
    // The cheap split usually suffices; the search and the new statuses below are needed only when
    // it breaks a bound or the sum.
    if (ok) return;
    searchParallelColSplit(rec, v, ptol, ftol, x);
    if (c.basis) {
        // The search may have moved both columns, so the statuses are derived anew from where the
        // values landed. When duplicateCol rests at a bound, or at zero while free, it is nonbasic
        // and col is basic; otherwise duplicateCol becomes basic and col gets a nonbasic status.
        if (std::isinf(rec.duplicateColLower) && std::isinf(rec.duplicateColUpper)) {
            if (x[dup] == 0) {
                basis.col_status[col] = HgBasisStatus::kBasic;
                basis.col_status[dup] = HgBasisStatus::kZero;
                return;
            }
            basis.col_status[dup] = HgBasisStatus::kBasic;
        } else if (std::fabs(x[dup] - rec.duplicateColLower) <= ptol) {
            basis.col_status[col] = HgBasisStatus::kBasic;
            basis.col_status[dup] = HgBasisStatus::kLower;
            return;
        } else if (std::fabs(x[dup] - rec.duplicateColUpper) <= ptol) {
            basis.col_status[col] = HgBasisStatus::kBasic;
            basis.col_status[dup] = HgBasisStatus::kUpper;
            return;
        } else {
            basis.col_status[dup] = HgBasisStatus::kBasic;
        }
        if (std::fabs(x[col] - rec.colLower) <= ptol)
            basis.col_status[col] = HgBasisStatus::kLower;
        else if (std::fabs(x[col] - rec.colUpper) <= ptol)
            basis.col_status[col] = HgBasisStatus::kUpper;
        else
            basis.col_status[col] = HgBasisStatus::kNonbasic;
    }
}
}  // namespace

// Primal-only variant: marking the duals and the basis as invalid makes the main version skip
// them. It also clears dual_valid in the caller's solution.
bool HgPostsolveStack::undoReductions(const HgOptions& options, HgSolution& solution) {
    HgBasis basis;
    basis.valid = false;
    solution.dual_valid = false;
    return undoReductions(options, solution, basis);
}

// solution and basis come in with the sizes of the reduced model and leave with those of the
// original. Returns false on an unknown reduction kind, in which case the vectors are already
// expanded but only partly restored.
bool HgPostsolveStack::undoReductions(const HgOptions& options, HgSolution& solution, HgBasis& basis) {
    readPos = valueStack.size();
    ZK_DCHECK_MSG(reductionList.empty() || reductionList.back().second == valueStack.size(),
                  "the last reduction ends the buffer");
    auto expand = [](auto& v, int origN, const std::vector<int>& map, auto fill) {
        v.resize(std::max<std::size_t>(v.size(), origN), fill);
        // Goes from the back because map[i] is at least i, so a value is moved before its slot is
        // overwritten. With map {1, 3} and values {5, 7}, 7 goes to slot 3 and then 5 to slot 1;
        // going forwards would put 5 over the 7. Slots of removed items hold leftovers until their
        // own reduction is undone.
        for (int i = static_cast<int>(map.size()) - 1; i >= 0; --i) v[map[i]] = v[i];
        v.resize(origN);
    };
    // Values of the reduced model beyond its size would be garbage: start from the reduced sizes.
    solution.col_value.resize(origColIndex.size());
    solution.row_value.resize(origRowIndex.size());
    expand(solution.col_value, origNumCol, origColIndex, 0.0);
    expand(solution.row_value, origNumRow, origRowIndex, 0.0);
    if (solution.dual_valid) {
        solution.col_dual.resize(origColIndex.size());
        solution.row_dual.resize(origRowIndex.size());
        expand(solution.col_dual, origNumCol, origColIndex, 0.0);
        expand(solution.row_dual, origNumRow, origRowIndex, 0.0);
    }
    if (basis.valid) {
        basis.col_status.resize(origColIndex.size());
        basis.row_status.resize(origRowIndex.size());
        expand(basis.col_status, origNumCol, origColIndex, HgBasisStatus::kLower);
        expand(basis.row_status, origNumRow, origRowIndex, HgBasisStatus::kLower);
    }

    UndoContext c{options, solution, basis, solution.dual_valid, basis.valid, options.dual_feasibility_tolerance};
    auto& x = solution.col_value;
    auto& r = solution.row_value;
    auto& z = solution.col_dual;
    auto& y = solution.row_dual;

    // The newest reduction is undone first, because its record refers to the model as the older
    // ones had left it.
    for (std::size_t k = reductionList.size(); k-- > 0;) {
        readPos = reductionList[k].second;
        switch (reductionList[k].first) {
            case ReductionKind::kColTransform: {
                ColTransform rec;
                popRecord(rec);
                x[rec.col] = rec.scale * x[rec.col] + rec.constant;
                if (c.duals) z[rec.col] /= rec.scale;
                break;
            }
            case ReductionKind::kFreeColSubstitution: {
                FreeColSubstitution rec;
                // The lists come off in the reverse order of pushFreeColSubstitution, and the
                // record last. The same holds for the cases below.
                popList(colEntries);
                popList(rowEntries);
                popRecord(rec);
                double colCoef = 0;
                HgDoubleDouble activity = 0.0;
                for (const Entry& e : rowEntries) {
                    if (e.index == rec.col)
                        colCoef = e.value;
                    else
                        activity += x[e.index] * e.value;
                }
                const bool isRow = c.modelRow(rec.row);
                if (isRow) r[rec.row] = activity.value() + colCoef * x[rec.col];
                // Solves the row for the eliminated column, using the activity of the other
                // columns, whose values are already restored.
                HgDoubleDouble v(rec.rhs);
                v -= activity;
                v /= colCoef;
                x[rec.col] = v.value();
                if (!c.duals) break;
                if (isRow) {
                    // Cleared before dualSum, since the column's entries may include this row. The
                    // dual is then chosen so that the reduced cost of the column is zero, as it
                    // must be for a basic column.
                    y[rec.row] = 0;
                    HgDoubleDouble d(rec.colCost);
                    d -= c.dualSum(colEntries);
                    d /= colCoef;
                    y[rec.row] = d.value();
                }
                z[rec.col] = 0;
                if (!c.basis) break;
                basis.col_status[rec.col] = HgBasisStatus::kBasic;
                if (isRow) basis.row_status[rec.row] = c.rowStatusByType(rec.rowType, rec.row);
                break;
            }
            case ReductionKind::kDoubletonEquation: {
                DoubletonEquation rec;
                popList(colEntries);
                popRecord(rec);
                undoDoubletonEquation(rec, colEntries, c);
                break;
            }
            case ReductionKind::kEqualityRowAddition: {
                EqualityRowAddition rec;
                popList(rowEntries);
                popRecord(rec);
                // Adding eqRowScale times the equation to a row means that the row's dual acts on
                // the equation as well, scaled by the same factor. With a dual of 2 and a scale of
                // 3, the equation's dual rises by 6.
                if (c.modelRow(rec.row) && c.modelRow(rec.addedEqRow) && c.duals && y[rec.row] != 0) {
                    HgDoubleDouble v(y[rec.addedEqRow]);
                    v += HgDoubleDouble(rec.eqRowScale) * y[rec.row];
                    y[rec.addedEqRow] = v.value();
                }
                break;
            }
            case ReductionKind::kEqualityRowAdditions: {
                EqualityRowAdditions rec;
                popList(colEntries);
                popList(rowEntries);
                popRecord(rec);
                if (c.modelRow(rec.addedEqRow) && c.duals) {
                    HgDoubleDouble v(y[rec.addedEqRow]);
                    v += c.dualSum(colEntries);
                    y[rec.addedEqRow] = v.value();
                }
                break;
            }
            case ReductionKind::kSingletonRow: {
                SingletonRow rec;
                popRecord(rec);
                if (!c.duals) break;
                const HgBasisStatus st = c.colStatusFromDual(rec.col);
                const bool isRow = c.modelRow(rec.row);
                // The column does not rest on a bound that came from the row, so the row was not
                // needed: it becomes basic with a zero dual and the column stays as it is.
                if (!((rec.colLowerTightened && st == HgBasisStatus::kLower) ||
                      (rec.colUpperTightened && st == HgBasisStatus::kUpper))) {
                    if (isRow) {
                        if (c.basis) basis.row_status[rec.row] = HgBasisStatus::kBasic;
                        y[rec.row] = 0;
                    }
                    break;
                }
                // The row takes over the whole reduced cost of the column, so 6 with a coefficient
                // of 2 gives a row dual of 3. The column becomes basic in exchange for the row
                // turning nonbasic.
                if (isRow) y[rec.row] = z[rec.col] / rec.coef;
                z[rec.col] = 0;
                if (c.basis) {
                    if (isRow) {
                        // A lower bound on the column comes from the row's lower side if the
                        // coefficient is positive, and from its upper side if it is negative. From
                        // -2 x <= 6 follows x >= -3.
                        if (st == HgBasisStatus::kLower)
                            basis.row_status[rec.row] = rec.coef > 0 ? HgBasisStatus::kLower : HgBasisStatus::kUpper;
                        else
                            basis.row_status[rec.row] = rec.coef > 0 ? HgBasisStatus::kUpper : HgBasisStatus::kLower;
                    }
                    basis.col_status[rec.col] = HgBasisStatus::kBasic;
                }
                break;
            }
            case ReductionKind::kFixedCol: {
                FixedCol rec;
                popList(colEntries);
                popRecord(rec);
                x[rec.col] = rec.fixValue;
                if (c.duals) {
                    // Uses the row duals as restored so far, which cover the rows present when the
                    // column was fixed.
                    HgDoubleDouble d(rec.colCost);
                    d -= c.dualSum(colEntries);
                    z[rec.col] = d.value();
                }
                if (c.basis) {
                    basis.col_status[rec.col] = rec.fixType;
                    if (rec.fixType == HgBasisStatus::kNonbasic)
                        basis.col_status[rec.col] = z[rec.col] >= 0 ? HgBasisStatus::kLower : HgBasisStatus::kUpper;
                }
                break;
            }
            case ReductionKind::kRedundantRow: {
                RedundantRow rec;
                popRecord(rec);
                if (c.modelRow(rec.row) && c.duals) {
                    // A row that limits nothing has a zero dual and is basic.
                    y[rec.row] = 0;
                    if (c.basis) basis.row_status[rec.row] = HgBasisStatus::kBasic;
                }
                break;
            }
            case ReductionKind::kForcingRow: {
                ForcingRow rec;
                popList(rowEntries);
                popRecord(rec);
                undoForcingRow(rec, rowEntries, c);
                break;
            }
            case ReductionKind::kForcingCol: {
                ForcingCol rec;
                popList(colEntries);
                popRecord(rec);
                undoForcingCol(rec, colEntries, c);
                break;
            }
            case ReductionKind::kForcingColRemovedRow: {
                ForcingColRemovedRow rec;
                popList(rowEntries);
                popRecord(rec);
                if (c.modelRow(rec.row)) {
                    // Stores what the forcing column still has to contribute to reach the side,
                    // for the undo of that column to read. The row starts out basic, and the
                    // forcing column's undo may turn one such row nonbasic.
                    HgDoubleDouble v(rec.side);
                    for (const Entry& e : rowEntries) v -= x[e.index] * e.value;
                    r[rec.row] = v.value();
                    if (c.duals) y[rec.row] = 0;
                    if (c.basis) basis.row_status[rec.row] = HgBasisStatus::kBasic;
                }
                break;
            }
            case ReductionKind::kParallelRow: {
                ParallelRow rec;
                popRecord(rec);
                if (!c.modelRow(rec.row) || !c.duals) break;
                // Gives the removed row a zero dual and makes it basic, for the cases in which its
                // sides are not what holds the remaining row.
                auto dropParallel = [&]() {
                    if (c.modelRow(rec.parallelRow)) {
                        y[rec.parallelRow] = 0;
                        if (c.basis) basis.row_status[rec.parallelRow] = HgBasisStatus::kBasic;
                    }
                };
                if (!rec.rowLowerTightened && !rec.rowUpperTightened) {
                    dropParallel();
                    break;
                }
                const HgBasisStatus st = c.rowStatusFromDual(rec.row);
                // The row is active at a side that it owes to the parallel row, so the dual moves
                // there and the row itself becomes basic. A negative scale swaps the lower and
                // upper side.
                if ((st == HgBasisStatus::kLower && rec.rowLowerTightened) ||
                    (st == HgBasisStatus::kUpper && rec.rowUpperTightened)) {
                    if (c.modelRow(rec.parallelRow)) {
                        y[rec.parallelRow] = y[rec.row] * rec.parallelRowScale;
                        if (c.basis) {
                            const bool pos = rec.parallelRowScale > 0;
                            basis.row_status[rec.parallelRow] =
                                (st == HgBasisStatus::kLower) == pos ? HgBasisStatus::kLower : HgBasisStatus::kUpper;
                        }
                    }
                    y[rec.row] = 0;
                    if (c.basis) basis.row_status[rec.row] = HgBasisStatus::kBasic;
                } else if (st == HgBasisStatus::kLower || st == HgBasisStatus::kUpper || st == HgBasisStatus::kBasic) {
                    dropParallel();
                }
                break;
            }
            case ReductionKind::kParallelCol: {
                ParallelCol rec;
                popRecord(rec);
                undoParallelCol(rec, c);
                break;
            }
            case ReductionKind::kSlackSubstitution: {
                SlackSubstitution rec;
                popList(rowEntries);
                popRecord(rec);
                double slackCoef = 0;
                HgDoubleDouble activity = 0.0;
                for (const Entry& e : rowEntries) {
                    if (e.index == rec.col)
                        slackCoef = e.value;
                    else
                        activity += x[e.index] * e.value;
                }
                const bool isRow = c.modelRow(rec.row);
                if (isRow) r[rec.row] = activity.value() + slackCoef * x[rec.col];
                // The slack fills the gap between rhs and the activity of the other columns.
                HgDoubleDouble v(rec.rhs);
                v -= activity;
                v /= slackCoef;
                x[rec.col] = v.value();
                if (c.duals && isRow) {
                    // The slack's cost went onto the row's other columns: the
                    // row dual takes it back, and the slack's reduced cost is
                    // its cost less its coefficient times that dual.
                    z[rec.col] = -slackCoef * y[rec.row];
                    // Must follow the line above, which needs the old dual. With cost 6,
                    // coefficient 2 and an old dual of 1, the reduced cost is -2 and the new dual
                    // 4, and indeed 6 - 2 * 4 = -2.
                    y[rec.row] += rec.colCost / slackCoef;
                }
                if (c.duals && c.basis) {
                    if (!isRow) {
                        basis.col_status[rec.col] = HgBasisStatus::kNonbasic;
                    } else if (basis.row_status[rec.row] == HgBasisStatus::kBasic) {
                        basis.col_status[rec.col] = HgBasisStatus::kBasic;
                        basis.row_status[rec.row] = y[rec.row] < 0 ? HgBasisStatus::kUpper : HgBasisStatus::kLower;
                    } else if (basis.row_status[rec.row] == HgBasisStatus::kLower) {
                        // At the row's lower side the other columns contribute least, so slackCoef
                        // times the slack is at its largest: the slack is at its upper bound for a
                        // positive coefficient and at its lower one for a negative.
                        basis.col_status[rec.col] = slackCoef > 0 ? HgBasisStatus::kUpper : HgBasisStatus::kLower;
                    } else {
                        basis.col_status[rec.col] = slackCoef > 0 ? HgBasisStatus::kLower : HgBasisStatus::kUpper;
                    }
                }
                break;
            }
            default:
                // The record's layout is unknown: every later record would be misread.
                hgUserLog(options.log_options, HgLogType::kError, "Reduction case %d not handled\n",
                          static_cast<int>(reductionList[k].first));
                return false;
        }
        // each record is read whole, down to where the one below it ends
        ZK_DCHECK_MSG(readPos == (k > 0 ? reductionList[k - 1].second : 0), "the undo read the record whole");
    }
    return true;
}

}  // namespace presolve
