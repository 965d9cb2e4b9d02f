// Matrix store, activities, implied bounds, import, export and compaction.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "tarvos/base/hg_log.h"
#include "tarvos/presolve/hpresolve.h"

namespace presolve {

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();

template <class V, class T>
bool okAssign(const HgOptions* options, V& v, std::size_t n, const T& value) {
    try {
        v.assign(n, value);
    } catch (const std::bad_alloc& e) {
        logAllocationFailure(options, "HgMemoryAllocation::okAssign", e);
        return false;
    }
    return true;
}
template <class V, class T>
bool okResize(const HgOptions* options, V& v, std::size_t n, const T& value) {
    try {
        v.resize(n, value);
    } catch (const std::bad_alloc& e) {
        logAllocationFailure(options, "HgMemoryAllocation::okResize", e);
        return false;
    }
    return true;
}
template <class V>
bool okReserve(const HgOptions* options, V& v, std::size_t n) {
    try {
        v.reserve(n);
    } catch (const std::bad_alloc& e) {
        logAllocationFailure(options, "HgMemoryAllocation::okReserve", e);
        return false;
    }
    return true;
}
}  // namespace

// An allocation failure while presolve sizes its arrays goes to standard
// output: the log may itself need memory to write it.
void logAllocationFailure(const HgOptions*, const char* what, const std::exception& e) {
    std::printf("%s fails with %s\n", what, e.what());
}

// ------------------------------------------------------------ row trees

int HPresolve::splay(int key, int root) {
    if (root == -1) return -1;
    int leftRoot = -1, leftMax = -1, rightRoot = -1, rightMin = -1;
    RowTreeNode* const n = rowTreeNodes.data();
    int t = root;
    for (;;) {
        if (key < n[t].col) {
            int l = n[t].left;
            if (l == -1) break;
            if (key < n[l].col) {
                n[t].left = n[l].right;
                n[l].right = t;
                t = l;
                if (n[t].left == -1) break;
            }
            if (rightRoot == -1)
                rightRoot = t;
            else
                n[rightMin].left = t;
            rightMin = t;
            t = n[t].left;
        } else if (key > n[t].col) {
            int r = n[t].right;
            if (r == -1) break;
            if (key > n[r].col) {
                n[t].right = n[r].left;
                n[r].left = t;
                t = r;
                if (n[t].right == -1) break;
            }
            if (leftRoot == -1)
                leftRoot = t;
            else
                n[leftMax].right = t;
            leftMax = t;
            t = n[t].right;
        } else {
            break;
        }
    }
    if (leftRoot == -1)
        leftRoot = n[t].left;
    else
        n[leftMax].right = n[t].left;
    if (rightRoot == -1)
        rightRoot = n[t].right;
    else
        n[rightMin].left = n[t].right;
    n[t].left = leftRoot;
    n[t].right = rightRoot;
    return t;
}

// The new entry in slot heads its column's list.
__attribute__((always_inline)) inline void HPresolve::linkIntoColumn(int slot, int c) {
    colNextEntry[slot] = colFirst[c];
    colPrevEntry[slot] = -1;
    if (colFirst[c] != -1) colPrevEntry[colFirst[c]] = slot;
    colFirst[c] = slot;
    ++colLength[c];
}

// The new entry in slot, linked into row r's tree, becomes its root and is counted.
__attribute__((always_inline)) inline void HPresolve::countRowEntry(int slot, int r, int c) {
    rowTreeRoot[r] = slot;
    ++rowEntryStamp[r];
    ++rowLength[r];
    if (model->integrality_[c] == HgVarType::kInteger)
        ++rowIntegerCount[r];
    else if (model->integrality_[c] == HgVarType::kImplicitInteger)
        ++rowImplIntCount[r];
}

void HPresolve::linkEntry(int slot) {
    linkEntryStructure(slot);
    const int r = entryRow[slot], c = entryCol[slot];
    const double v = entryValue[slot];
    rowActivity.addTerm(r, c, v);
    colDualActivity.addTerm(c, r, v);
}

// The links, lengths and counts of a new entry, without its activity terms.
void HPresolve::linkEntryStructure(int slot) {
    const int r = entryRow[slot], c = entryCol[slot];
    linkIntoColumn(slot, c);
    rowTreeLeft[slot] = rowTreeRight[slot] = -1;
    const int root = rowTreeRoot[r];
    if (root != -1 && c > entryCol[root] && rowTreeRight[root] == -1) {
        // The root is the row's last column and the new one lies past it
        // (every entry of a column-wise load): the splay would leave the
        // tree as it is, and the old root becomes the left child.
        rowTreeLeft[slot] = root;
    } else if (root != -1) {
        const int a = splay(c, root);
        if (c < entryCol[a]) {
            rowTreeRight[slot] = a;
            rowTreeLeft[slot] = rowTreeLeft[a];
            rowTreeLeft[a] = -1;
        } else {
            rowTreeLeft[slot] = a;
            rowTreeRight[slot] = rowTreeRight[a];
            rowTreeRight[a] = -1;
        }
    }
    countRowEntry(slot, r, c);
}

// What an edit of the entry (row, col) withdraws: the dual bounds the
// column implied, the bounds the row implied and the row's probing record,
// each call made only when there is something to withdraw.
__attribute__((always_inline)) inline void HPresolve::dropImpliedAfterEdit(int row, int col) {
    if (!rowsDualImpliedByCol[col].empty()) dropDualBoundsImpliedByCol(col);
    if (!colsImpliedByRow[row].empty()) dropBoundsImpliedByRow(row);
    if (!probingRowRecords.empty()) dropProbingRecord(row);
}

void HPresolve::unlinkEntry(int slot) {
    const int r = entryRow[slot], c = entryCol[slot];
    const double v = entryValue[slot];
    const int next = colNextEntry[slot], prev = colPrevEntry[slot];
    if (next != -1) colPrevEntry[next] = prev;
    if (prev != -1)
        colNextEntry[prev] = next;
    else
        colFirst[c] = next;
    --colLength[c];
    if (!colRemoved[c]) {
        ++rowEntryStamp[r];
        if (colLength[c] == 1)
            singletonColQueue.push_back(c);
        else
            queueChangedCol(c);
        colDualActivity.removeTerm(c, r, v);
    }

    int root = splay(c, rowTreeRoot[r]);
    if (root == slot) {
        root = detachRowTreeNode(slot, c);
    } else {
        // Another entry of the same column (a row given with a repeated
        // column) is the root: the slot is searched in the right subtrees,
        // each splayed for the column, and replaced there by the same rule.
        int parent = root;
        for (;;) {
            const int sub = splay(c, rowTreeRight[parent]);
            rowTreeRight[parent] = sub;
            if (sub == slot) {
                rowTreeRight[parent] = detachRowTreeNode(slot, c);
                break;
            }
            if (sub == -1 || entryCol[sub] != c) {
                // not among them: where the linking left it, by a full walk
                detachRowTreeNodeBySearch(root, slot, c);
                break;
            }
            parent = sub;
        }
    }
    rowTreeRoot[r] = root;

    --rowLength[r];
    if (model->integrality_[c] == HgVarType::kInteger)
        --rowIntegerCount[r];
    else if (model->integrality_[c] == HgVarType::kImplicitInteger)
        --rowImplIntCount[r];
    if (!rowRemoved[r]) {
        if (rowLength[r] == 1)
            singletonRowQueue.push_back(r);
        else
            queueChangedRow(r);
        rowActivity.removeTerm(r, c, v);
    }
    dropImpliedAfterEdit(r, c);
    entryValue[slot] = 0;
    freeSlots.push_back(slot);
}

// The subtree that takes the place of the tree node slot (of column c) when
// it leaves: its right subtree when it has no left one, else the left
// subtree splayed to its largest column with the slot's right subtree as
// its right child. The splay key lies above every column (for columns that
// are unique in the row the same splay as for c), so that a left subtree
// that holds c again still brings its last node to the top.
int HPresolve::detachRowTreeNode(int slot, int /*c*/) {
    if (rowTreeLeft[slot] == -1) return rowTreeRight[slot];
    const int right = rowTreeRight[slot];
    const int top = splay(std::numeric_limits<int>::max(), rowTreeLeft[slot]);
    rowTreeRight[top] = right;
    return top;
}

void HPresolve::detachRowTreeNodeBySearch(int root, int slot, int c) {
    std::vector<int> stack{root};
    while (!stack.empty()) {
        const int d = stack.back();
        stack.pop_back();
        for (const bool left : {true, false}) {
            const int child = left ? rowTreeLeft[d] : rowTreeRight[d];
            if (child == -1) continue;
            if (child == slot) {
                (left ? rowTreeLeft[d] : rowTreeRight[d]) = detachRowTreeNode(slot, c);
                return;
            }
            stack.push_back(child);
        }
    }
}

void HPresolve::dropProbingRecord(int row) {
    if (probingRowRecords.empty()) return;
    const auto it = probingRowRecords.find(row);
    if (it != probingRowRecords.end()) it->second.clear();
}

int HPresolve::locateEntry(int row, int col) {
    if (rowTreeRoot[row] == -1) return -1;
    rowTreeRoot[row] = splay(col, rowTreeRoot[row]);
    return entryCol[rowTreeRoot[row]] == col ? rowTreeRoot[row] : -1;
}

void HPresolve::noteTinyMipEntry(int col, double a) {
    if (!mipsolver || a == 0 || std::fabs(a) > options->small_matrix_value) return;
    const double reach = std::max(std::fabs(model->col_lower_[col]), std::fabs(model->col_upper_[col]));
    if (std::fabs(a) * reach <= primalFeasTol) return;
    if (currentStack) currentStack->noteRoundedSide();
}

void HPresolve::addToEntry(int row, int col, double delta) {
    int slot = -1;
    if (rowTreeRoot[row] != -1) {
        rowTreeRoot[row] = splay(col, rowTreeRoot[row]);
        if (entryCol[rowTreeRoot[row]] == col) slot = rowTreeRoot[row];
    }
    queueChangedRow(row);
    queueChangedCol(col);
    if (slot != -1) {
        const double nv = entryValue[slot] + delta;
        // A sum that cancels to the rounding of its terms (a few units in the
        // last place of the larger) is zero: the entries of a row that is a
        // multiple of an eliminated equation leave only that noise, and kept
        // as an entry it would make a singleton row of nothing.
        constexpr double kCancelledSum = 0x1p-50;
        noteTinyMipEntry(col, nv);
        if ((std::fabs(nv) <= options->small_matrix_value && tinyEntryIsNegligible(col, nv)) ||
            std::fabs(nv) <= kCancelledSum * std::max(std::fabs(entryValue[slot]), std::fabs(delta))) {
            unlinkEntry(slot);
            return;
        }
        dropImpliedAfterEdit(row, col);
        rowActivity.removeTerm(row, col, entryValue[slot]);
        colDualActivity.removeTerm(col, row, entryValue[slot]);
        entryValue[slot] = nv;
        ++rowEntryStamp[row];
        rowActivity.addTerm(row, col, nv);
        colDualActivity.addTerm(col, row, nv);
        return;
    }
    noteTinyMipEntry(col, delta);
    if (!freeSlots.empty()) {
        slot = freeSlots.back();
        freeSlots.pop_back();
        entryValue[slot] = delta;
        entryRow[slot] = row;
        entryCol[slot] = col;
        colPrevEntry[slot] = -1;
    } else {
        slot = static_cast<int>(entryValue.size());
        entryValue.push_back(delta);
        rowTreeNodes.push_back(RowTreeNode{row, col, -1, -1});
        colNextEntry.push_back(-1);
        colPrevEntry.push_back(-1);
    }
    linkEntry(slot);
    dropImpliedAfterEdit(row, col);
}

void HPresolve::rowSlotsPreorder(int row, std::vector<int>& out) const {
    // The tree holds rowLength[row] slots, and the stack never more than
    // one per slot besides the sentinel: both are sized once and filled
    // through pointers. Should the tree hold more, the walk goes on through
    // push_back from where it stands.
    const std::size_t n = static_cast<std::size_t>(rowLength[row]);
    out.resize(n);
    if (preorderStack.size() < n + 1) preorderStack.resize(n + 1);
    int* const o = out.data();
    int* const stack = preorderStack.data();
    const RowTreeNode* const node = rowTreeNodes.data();
    std::size_t k = 0, top = 0;
    stack[0] = -1;
    int d = rowTreeRoot[row];
    while (d != -1 && k < n) {
        o[k++] = d;
        const int l = node[d].left, r = node[d].right;
        if (l == -1) {
            d = r != -1 ? r : stack[top--];
        } else {
            if (r != -1) stack[++top] = r;
            d = l;
        }
    }
    if (d == -1) return;
    std::vector<int> rest(stack + 1, stack + top + 1);
    while (d != -1) {
        out.push_back(d);
        if (node[d].left == -1) {
            if (node[d].right != -1) {
                d = node[d].right;
            } else if (rest.empty()) {
                d = -1;
            } else {
                d = rest.back();
                rest.pop_back();
            }
        } else {
            if (node[d].right != -1) rest.push_back(node[d].right);
            d = node[d].left;
        }
    }
}

void HPresolve::storeRow(int row) {
    // In order of the row tree: ascending columns. The tree holds
    // rowLength[row] slots, so the output and the stack (never deeper than
    // the tree holds slots) are sized once and filled through pointers;
    // should the tree hold more, the walk goes on through push_back from
    // where it stands.
    const std::size_t n = static_cast<std::size_t>(rowLength[row]);
    storedRowSlots.resize(n);
    if (iterStack.size() < n) iterStack.resize(n);
    int* const o = storedRowSlots.data();
    int* const stack = iterStack.data();
    const RowTreeNode* const node = rowTreeNodes.data();
    std::size_t k = 0, top = 0;
    int d = rowTreeRoot[row];
    while (d != -1 || top > 0) {
        while (d != -1 && top < n) {
            stack[top++] = d;
            d = node[d].left;
        }
        if (d != -1 || (top > 0 && k == n)) break;
        d = stack[--top];
        o[k++] = d;
        d = node[d].right;
    }
    if (d == -1 && top == 0) {
        storedRowSlots.resize(k);
        return;
    }
    // more slots than the row's length: the rest through growing vectors
    std::vector<int> rest(stack, stack + top);
    storedRowSlots.resize(k);
    while (d != -1 || !rest.empty()) {
        while (d != -1) {
            rest.push_back(d);
            d = node[d].left;
        }
        d = rest.back();
        rest.pop_back();
        storedRowSlots.push_back(d);
        d = node[d].right;
    }
}

const std::vector<HPresolve::Entry>& HPresolve::getRowVector(int row) {
    rowSlotsPreorder(row, iterScratch);
    vecScratch.clear();
    for (int s : iterScratch) vecScratch.push_back({entryCol[s], entryValue[s]});
    return vecScratch;
}
const std::vector<HPresolve::Entry>& HPresolve::getStoredRow() {
    vecScratch.clear();
    for (int s : storedRowSlots) vecScratch.push_back({entryCol[s], entryValue[s]});
    return vecScratch;
}
const std::vector<HPresolve::Entry>& HPresolve::colVec(int col) {
    vecScratch.clear();
    for (int s = colFirst[col]; s != -1; s = colNextEntry[s]) vecScratch.push_back({entryRow[s], entryValue[s]});
    return vecScratch;
}


void HPresolve::markRowRemoved(int row) {
    if (isEquation(row) && eqHasIter[row]) {
        equationSet.erase(row);
        eqHasIter[row] = 0;
    }
    rowChanged[row] = 1;
    rowRemoved[row] = 1;
    ++numDeletedRows;
}

void HPresolve::markColRemoved(int col) {
    colChanged[col] = 1;
    colRemoved[col] = 1;
    ++numDeletedCols;
}

void HPresolve::refreshEquationEntry(int row) {
    if (!isEquation(row) || !eqHasIter[row]) return;
    if (equationSet.key(row) == rowLength[row]) return;
    equationSet.rekey(row, rowLength[row]);
}

double HPresolve::colMaxAbsCoef(int col) const {
    double m = 0;
    for (int s = colFirst[col]; s != -1; s = colNextEntry[s]) m = std::max(m, std::fabs(entryValue[s]));
    return m;
}
double HPresolve::rowMaxAbsCoef(int row) const {
    double m = 0;
    rowSlotsPreorder(row, iterScratch);
    for (int s : iterScratch) m = std::max(m, std::fabs(entryValue[s]));
    return m;
}
int HPresolve::countFillin(int row) {
    int n = 0;
    for (int s : storedRowSlots)
        if (locateEntry(row, entryCol[s]) == -1) ++n;
    return n;
}

// ------------------------------------------------------------ bounds

void HPresolve::setColUpper(int col, double value) {
    const double old = model->col_upper_[col];
    // only a rounded integer bound that stays the same is no change
    if (model->integrality_[col] != HgVarType::kContinuous) {
        value = std::floor(value + primalFeasTol);
        if (value == old) return;
    }
    model->col_upper_[col] = value;
    ++colBoundStamp;
    for (int s = colFirst[col]; s != -1; s = colNextEntry[s]) {
        rowActivity.varUpperChanged(entryRow[s], col, entryValue[s], old);
        queueChangedRow(entryRow[s]);
    }
}
void HPresolve::setColLower(int col, double value) {
    const double old = model->col_lower_[col];
    if (model->integrality_[col] != HgVarType::kContinuous) {
        value = std::ceil(value - primalFeasTol);
        if (value == old) return;
    }
    model->col_lower_[col] = value;
    ++colBoundStamp;
    for (int s = colFirst[col]; s != -1; s = colNextEntry[s]) {
        rowActivity.varLowerChanged(entryRow[s], col, entryValue[s], old);
        queueChangedRow(entryRow[s]);
    }
}
void HPresolve::setRowDualUpper(int row, double value) {
    const double old = rowDualUpper[row];
    rowDualUpper[row] = value;
    // the loop body walks no other row: one scratch list serves all four dual setters
    rowSlotsPreorder(row, dualScratch);
    for (int s : dualScratch) {
        colDualActivity.varUpperChanged(entryCol[s], row, entryValue[s], old);
        queueChangedCol(entryCol[s]);
    }
    if (value > old) dropDualBoundsRelyingOnRow(row);
}
void HPresolve::setRowDualLower(int row, double value) {
    const double old = rowDualLower[row];
    rowDualLower[row] = value;
    // the loop body walks no other row: one scratch list serves all four dual setters
    rowSlotsPreorder(row, dualScratch);
    for (int s : dualScratch) {
        colDualActivity.varLowerChanged(entryCol[s], row, entryValue[s], old);
        queueChangedCol(entryCol[s]);
    }
    if (value < old) dropDualBoundsRelyingOnRow(row);
}

void HPresolve::dropDualBoundsRelyingOnRow(int row) {
    // A dual bound that a column implied for another row rests on the sign
    // this row's dual had then, that is on the side the column could push
    // this row's activity to. Once that sign is given up (the row became an
    // equation), the bound holds only for an optimum: kept, a second row
    // fixed to its side by it could cut the last improving ray of an
    // unbounded LP. The columns are queued and derive their bounds afresh.
    // the row's columns, gathered before any bound is dropped
    std::vector<int>& cols = relyingColsScratch;
    rowSlotsPreorder(row, cols);
    for (int& s : cols) s = entryCol[s];
    for (int c : cols) dropDualBoundsImpliedByCol(c);
}

void HPresolve::setImpliedColUpper(int col, double value, int originRow) {
    const double t = primalFeasTol;
    const double old = impliedColUpper[col];
    const int oldOrigin = impliedColUpperRow[col];
    const double cu = model->col_upper_[col], cl = model->col_lower_[col];
    if (old >= cu - t && value < cu - t) queueChangedCol(col);
    const bool newlyFree = (cl == -kInf || impliedColLower[col] >= cl - t) && old > cu + t && value <= cu + t;
    if (originRow != oldOrigin) {
        if (oldOrigin != -1 && oldOrigin != impliedColLowerRow[col]) colsImpliedByRow[oldOrigin].erase(col);
        if (originRow != -1) colsImpliedByRow[originRow].insert(col);
        impliedColUpperRow[col] = originRow;
    }
    impliedColUpper[col] = value;
    ++colBoundStamp;
    if (!newlyFree && cu <= std::min(value, old)) return;
    const auto change = rowActivity.impliedUpperChange(col, old, oldOrigin);
    for (int s = colFirst[col]; s != -1; s = colNextEntry[s]) {
        const int row = entryRow[s];
        rowActivity.applyImpliedUpperChange(row, entryValue[s], change);
        if (newlyFree && rowIsDualImpliedFree(row)) substitutionCandidates.emplace_back(row, col);
        queueChangedRow(row);
    }
}
void HPresolve::setImpliedColLower(int col, double value, int originRow) {
    const double t = primalFeasTol;
    const double old = impliedColLower[col];
    const int oldOrigin = impliedColLowerRow[col];
    const double cu = model->col_upper_[col], cl = model->col_lower_[col];
    if (old <= cl + t && value > cl + t) queueChangedCol(col);
    const bool newlyFree = (cu == kInf || impliedColUpper[col] <= cu + t) && old < cl - t && value >= cl - t;
    if (originRow != oldOrigin) {
        if (oldOrigin != -1 && oldOrigin != impliedColUpperRow[col]) colsImpliedByRow[oldOrigin].erase(col);
        if (originRow != -1) colsImpliedByRow[originRow].insert(col);
        impliedColLowerRow[col] = originRow;
    }
    impliedColLower[col] = value;
    ++colBoundStamp;
    if (!newlyFree && cl >= std::max(value, old)) return;
    const auto change = rowActivity.impliedLowerChange(col, old, oldOrigin);
    for (int s = colFirst[col]; s != -1; s = colNextEntry[s]) {
        const int row = entryRow[s];
        rowActivity.applyImpliedLowerChange(row, entryValue[s], change);
        if (newlyFree && rowIsDualImpliedFree(row)) substitutionCandidates.emplace_back(row, col);
        queueChangedRow(row);
    }
}

void HPresolve::setImpliedRowDualUpper(int row, double value, int originCol) {
    const double d = options->dual_feasibility_tolerance;
    const double old = impliedRowDualUpper[row];
    const int oldOrigin = impliedRowDualUpperCol[row];
    if (old >= -d && value < -d) queueChangedRow(row);
    const bool wasFree = rowIsDualImpliedFree(row);
    const bool newlyFree = !wasFree && old > rowDualUpper[row] + d && value <= rowDualUpper[row] + d;
    if (originCol != oldOrigin) {
        if (oldOrigin != -1 && oldOrigin != impliedRowDualLowerCol[row]) rowsDualImpliedByCol[oldOrigin].erase(row);
        if (originCol != -1) rowsDualImpliedByCol[originCol].insert(row);
        impliedRowDualUpperCol[row] = originCol;
    }
    impliedRowDualUpper[row] = value;
    if (!newlyFree && rowDualUpper[row] <= std::min(value, old)) return;
    // the loop body walks no other row: one scratch list serves all four dual setters
    rowSlotsPreorder(row, dualScratch);
    const auto change = colDualActivity.impliedUpperChange(row, old, oldOrigin);
    for (int s : dualScratch) {
        const int col = entryCol[s];
        colDualActivity.applyImpliedUpperChange(col, entryValue[s], change);
        queueChangedCol(col);
        if (newlyFree && colIsImpliedFree(col)) substitutionCandidates.emplace_back(row, col);
    }
}
void HPresolve::setImpliedRowDualLower(int row, double value, int originCol) {
    const double d = options->dual_feasibility_tolerance;
    const double old = impliedRowDualLower[row];
    const int oldOrigin = impliedRowDualLowerCol[row];
    if (old <= d && value > d) queueChangedRow(row);
    const bool wasFree = rowIsDualImpliedFree(row);
    const bool newlyFree = !wasFree && old < rowDualLower[row] - d && value >= rowDualLower[row] - d;
    if (originCol != oldOrigin) {
        if (oldOrigin != -1 && oldOrigin != impliedRowDualUpperCol[row]) rowsDualImpliedByCol[oldOrigin].erase(row);
        if (originCol != -1) rowsDualImpliedByCol[originCol].insert(row);
        impliedRowDualLowerCol[row] = originCol;
    }
    impliedRowDualLower[row] = value;
    if (!newlyFree && rowDualLower[row] >= std::max(value, old)) return;
    // the loop body walks no other row: one scratch list serves all four dual setters
    rowSlotsPreorder(row, dualScratch);
    const auto change = colDualActivity.impliedLowerChange(row, old, oldOrigin);
    for (int s : dualScratch) {
        const int col = entryCol[s];
        colDualActivity.applyImpliedLowerChange(col, entryValue[s], change);
        queueChangedCol(col);
        if (newlyFree && colIsImpliedFree(col)) substitutionCandidates.emplace_back(row, col);
    }
}

void HPresolve::deriveColBounds(int row, int col, double a) {
    const double dualTol = options->dual_feasibility_tolerance;
    const double upperSide = impliedRowDualLower[row] > dualTol ? model->row_lower_[row] : model->row_upper_[row];
    const double lowerSide = impliedRowDualUpper[row] < -dualTol ? model->row_upper_[row] : model->row_lower_[row];
    const double m = 1000 * primalFeasTol;
    // A side the row lacks but its implied dual puts it at gives bounds that
    // only an optimum obeys: what they tighten may cut feasible points, what
    // they make redundant may be dropped from a model that has none.
    const bool fromDualSide = upperSide != model->row_upper_[row] || lowerSide != model->row_lower_[row];
    // through a tiny coefficient the side is taken with the row's tolerance
    // (see tinyCoefficientSlack): the exact bound would cut off points that
    // meet the row within it
    const double slack = tinyCoefficientSlack(a);
    auto candidate = [&](double direction, double rhs, double residual) __attribute__((always_inline)) {
        if (direction * residual == -kInf) return;
        if (!mipsolver) {
            // The bound in plain double and a bound e on its distance to the
            // compensated one (rounding errors of at most 2.1 units of
            // 2^-53 of the operands' and the result's size, taken 60 times
            // over): when that settles that the bound passes the size test
            // and does not improve the implied bound, nothing below reads it.
            const double q = ((rhs + direction * slack) - residual) / a;
            const double e =
                0x1p-46 * ((std::fabs(rhs) + std::fabs(slack) + std::fabs(residual)) / std::fabs(a) + std::fabs(q)) +
                0x1p-1060;
            if (std::isfinite(q) && std::isfinite(e) && (std::fabs(q) + e) * 1e-14 <= primalFeasTol &&
                (direction * a > 0 ? q - e >= impliedColUpper[col] - m : q + e <= impliedColLower[col] + m)) {
                if (fromDualSide) {
                    noteFeasiblePointsMayBeCut();
                    noteFeasiblePointsMayBeAdded();
                }
                return;
            }
        }
        if (mipsolver) {
            // The same plain-double bound and error bound e: b, moved outward
            // below, is at least q - e (direction a > 0) or at most q + e;
            // when that bound changes neither the column's bound nor its
            // implied bound, the compensated quotient is not needed either.
            const double q = ((rhs + direction * slack) - residual) / a;
            const double e =
                0x1p-46 * ((std::fabs(rhs) + std::fabs(slack) + std::fabs(residual)) / std::fabs(a) + std::fabs(q)) +
                0x1p-1060;
            if (std::isfinite(q) && std::isfinite(e) && (std::fabs(q) + e) * 1e-14 <= primalFeasTol) {
                const bool continuous = model->integrality_[col] == HgVarType::kContinuous;
                const bool appendedRow =
                    currentStack && currentStack->getOrigRowIndex(row) >= mipsolver->orig_model_num_row;
                bool unchanged;
                if (direction * a > 0) {
                    const double least = q - e;
                    unchanged = (continuous || !(least < model->col_upper_[col] - primalFeasTol)) &&
                                (appendedRow ? !(least < model->col_upper_[col] - m)
                                             : !(least < impliedColUpper[col] - m));
                } else {
                    const double most = q + e;
                    unchanged = (continuous || !(most > model->col_lower_[col] + primalFeasTol)) &&
                                (appendedRow ? !(most > model->col_lower_[col] + m)
                                             : !(most > impliedColLower[col] + m));
                }
                if (unchanged) {
                    if (fromDualSide) {
                        noteFeasiblePointsMayBeCut();
                        noteFeasiblePointsMayBeAdded();
                    }
                    return;
                }
            }
        }
        HgDoubleDouble num(rhs);
        num += direction * slack;
        num -= residual;
        num /= a;
        double b = num.value();
        if (std::fabs(b) * 1e-14 > primalFeasTol) return;
        if (fromDualSide) {
            noteFeasiblePointsMayBeCut();
            noteFeasiblePointsMayBeAdded();
        }
        if (mipsolver) {
            // The residual activity carries the rounding of its terms (last
            // places of 7e12 are 1e-3), and an integer column's bound is
            // rounded to an integer within primalFeasTol: x1 >= -8 computed
            // as -7.9998 became x1 >= -7, cutting off the only points. The
            // bound is moved outward by the error bound of the non-MIP test
            // above.
            const double e =
                0x1p-46 * ((std::fabs(rhs) + std::fabs(slack) + std::fabs(residual)) / std::fabs(a) + std::fabs(b)) +
                0x1p-1060;
            b += direction * a > 0 ? e : -e;
        }
        if (direction * a > 0) {
            if (mipsolver) {
                if (!(model->integrality_[col] == HgVarType::kContinuous) && b < model->col_upper_[col] - primalFeasTol)
                    setColUpper(col, b);
                if (currentStack && currentStack->getOrigRowIndex(row) >= mipsolver->orig_model_num_row) {
                    if (b < model->col_upper_[col] - m) setColUpper(col, b);
                    return;
                }
            }
            if (b < impliedColUpper[col] - m) setImpliedColUpper(col, b, row);
        } else {
            if (mipsolver) {
                if (!(model->integrality_[col] == HgVarType::kContinuous) && b > model->col_lower_[col] + primalFeasTol)
                    setColLower(col, b);
                if (currentStack && currentStack->getOrigRowIndex(row) >= mipsolver->orig_model_num_row) {
                    if (b > model->col_lower_[col] + m) setColLower(col, b);
                    return;
                }
            }
            if (b > impliedColLower[col] + m) setImpliedColLower(col, b, row);
        }
    };
    if (upperSide != kInf) candidate(1.0, upperSide, rowActivity.residualOwnMinActivity(row, col, a));
    if (lowerSide != -kInf) candidate(-1.0, lowerSide, rowActivity.residualOwnMaxActivity(row, col, a));
}

void HPresolve::deriveRowDualBounds(int row, int col, double a) {
    double t = primalFeasTol;
    // A singleton column's bound counts as implied when its row implies it
    // within the tolerance. The MIP holds the row to the tolerance in the
    // row's units: through an entry of 1e5 an implied x >= -6e-8 leaves the
    // bound x >= 0 binding (the row misses by 0.006 at the implied value),
    // and the dual bound it gives would fix the row's other columns at a
    // bound that no point of the row allows.
    if (colLength[col] == 1) t = mipsolver ? -primalFeasTol / std::max(1.0, std::fabs(a)) : -t;
    const double c = model->col_cost_[col];
    const double upperSide =
        (model->col_upper_[col] == kInf || model->col_upper_[col] - t > impliedColUpper[col]) ? c : kInf;
    const double lowerSide =
        (model->col_lower_[col] == -kInf || impliedColLower[col] > model->col_lower_[col] + t) ? c : -kInf;
    const double dualTol = options->dual_feasibility_tolerance;
    const double m = 1000 * dualTol;
    // through a tiny coefficient the side is taken with the row's tolerance
    // (see tinyCoefficientSlack): the exact bound would cut off points that
    // meet the row within it (the MIP's; the LP's dual bounds stay exact)
    const double slack = mipsolver ? tinyCoefficientSlack(a) : 0.0;
    auto candidate = [&](double direction, double rhs, double residual) {
        if (direction * residual == -kInf) return;
        HgDoubleDouble num(rhs);
        num += direction * slack;
        num -= residual;
        num /= a;
        const double b = num.value();
        if (std::fabs(b) * 1e-14 > dualTol) return;
        if (direction * a > 0) {
            if (b < impliedRowDualUpper[row] - m) setImpliedRowDualUpper(row, b, col);
        } else {
            if (b > impliedRowDualLower[row] + m) setImpliedRowDualLower(row, b, col);
        }
    };
    if (upperSide != kInf) candidate(1.0, upperSide, colDualActivity.residualOwnMinActivity(col, row, a));
    if (lowerSide != -kInf) candidate(-1.0, lowerSide, colDualActivity.residualOwnMaxActivity(col, row, a));
}

void HPresolve::dropColImpliedBounds(int col, int originRow) {
    if (colRemoved[col]) {
        if (originRow != -1 && !rowRemoved[originRow]) colsImpliedByRow[originRow].erase(col);
        return;
    }
    if (originRow == -1 || impliedColLowerRow[col] == originRow) setImpliedColLower(col, -kInf, -1);
    if (originRow == -1 || impliedColUpperRow[col] == originRow) setImpliedColUpper(col, kInf, -1);
}
void HPresolve::dropRowDualImpliedBounds(int row, int originCol) {
    if (rowRemoved[row]) {
        if (originCol != -1 && !colRemoved[originCol]) rowsDualImpliedByCol[originCol].erase(row);
        return;
    }
    if (originCol == -1 || impliedRowDualLowerCol[row] == originCol) setImpliedRowDualLower(row, -kInf, -1);
    if (originCol == -1 || impliedRowDualUpperCol[row] == originCol) setImpliedRowDualUpper(row, kInf, -1);
}
void HPresolve::dropBoundsImpliedByRow(int row) {
    if (colsImpliedByRow[row].empty()) return;
    std::vector<int>& cols = impliedByScratch;
    cols.assign(colsImpliedByRow[row].begin(), colsImpliedByRow[row].end());
    for (int col : cols) dropColImpliedBounds(col, row);
    // a deleted column leaves the set only through the branch above
    if (rowRemoved[row]) colsImpliedByRow[row].clear();
}
void HPresolve::dropDualBoundsImpliedByCol(int col) {
    if (rowsDualImpliedByCol[col].empty()) return;
    std::vector<int>& rows = dualImpliedByScratch;
    rows.assign(rowsDualImpliedByCol[col].begin(), rowsDualImpliedByCol[col].end());
    for (int row : rows) dropRowDualImpliedBounds(row, col);
    if (colRemoved[col]) rowsDualImpliedByCol[col].clear();
}

// ------------------------------------------------------------ import / export

bool HPresolve::okFromCSC(const std::vector<double>& values, const std::vector<int>& index,
                          const std::vector<int>& start) {
    return okLoadMatrix(values, index, start, true);
}

bool HPresolve::okFromCSR(const std::vector<double>& values, const std::vector<int>& index,
                          const std::vector<int>& start) {
    return okLoadMatrix(values, index, start, false);
}

// Fills the store from a compressed matrix, slots in the input's major order
// (column by column, or row by row), linked in slot order.
bool HPresolve::okLoadMatrix(const std::vector<double>& values, const std::vector<int>& index,
                             const std::vector<int>& start, bool colWise) {
    entryValue.clear();
    rowTreeNodes.clear();
    freeSlots.clear();
    const int nc = model->num_col_, nr = model->num_row_;
    // the link heads and counts of an empty matrix
    auto okResetLinks = [&]() {
        return okAssign(options, colFirst, nc, -1) && okAssign(options, rowTreeRoot, nr, -1) &&
               okAssign(options, colLength, nc, 0) && okAssign(options, rowLength, nr, 0) &&
               okAssign(options, rowIntegerCount, nr, 0) && okAssign(options, rowImplIntCount, nr, 0) &&
               okAssign(options, rowEntryStamp, nr, std::uint64_t{0});
    };
    if (!okResetLinks()) return false;
    rowActivity.resizeSums(0);
    colDualActivity.resizeSums(0);
    rowActivity.bind(&model->col_lower_, &model->col_upper_, &impliedColLower, &impliedColUpper, &impliedColLowerRow,
                     &impliedColUpperRow);
    colDualActivity.bind(&rowDualLower, &rowDualUpper, &impliedRowDualLower, &impliedRowDualUpper,
                         &impliedRowDualLowerCol, &impliedRowDualUpperCol);
    try {
        rowActivity.resizeSums(nr);
        colDualActivity.resizeSums(nc);
    } catch (const std::bad_alloc& e) {
        logAllocationFailure(options, "HgMemoryAllocation::okResize", e);
        return false;
    }
    const int nmajor = static_cast<int>(start.size()) - 1;
    const std::size_t nnz = static_cast<std::size_t>(start.empty() ? 0 : start[nmajor]);
    try {
        entryValue.assign(values.begin(), values.begin() + nnz);
    } catch (const std::bad_alloc& e) {
        logAllocationFailure(options, "HgMemoryAllocation::okAssign", e);
        return false;
    }
    if (!okReserve(options, rowTreeNodes, nnz)) return false;
    // within the capacity reserved above: no reallocation, no check per entry
    const std::size_t loaded = nmajor > 0 ? static_cast<std::size_t>(start[nmajor] - start[0]) : 0;
    rowTreeNodes.resize(loaded, RowTreeNode{0, 0, 0, 0});
    RowTreeNode* const node = rowTreeNodes.data();
    std::size_t k = 0;
    for (int j = 0; j < nmajor; ++j)
        for (int p = start[j]; p < start[j + 1]; ++p, ++k) {
            if (colWise) {
                node[k].col = j;
                node[k].row = index[p];
            } else {
                node[k].row = j;
                node[k].col = index[p];
            }
        }
    if (!okResize(options, colNextEntry, nnz, 0) || !okResize(options, colPrevEntry, nnz, 0) ||
        !okResize(options, rowTreeNodes, nnz, RowTreeNode{0, 0, 0, 0}))
        return false;
    // an explicit zero is not a nonzero: its slot starts free
    const bool rows_own = rowActivity.noImpliedBounds(), cols_own = colDualActivity.noImpliedBounds();
    // Linking: an entry whose column lies past every column its row holds
    // so far (each entry of a sorted load) is linked here as
    // linkEntryStructure links it, the row's root becoming its left child;
    // any other goes through linkEntryStructure.
    if (rows_own && cols_own) {
        using SkippingZeros = HgActivityBounds::OwnFillSkippingZeros;
        loadEntriesWithOwnBounds<SkippingZeros>(nnz);
        if (!rowActivity.ownSumsFinite() || !colDualActivity.ownSumsFinite()) {
            // a sum overflowed, and then the zero terms count: again, adding all
            // (the same sizes again: no allocation)
            okResetLinks();
            freeSlots.clear();
            rowActivity.resizeSums(0);
            colDualActivity.resizeSums(0);
            rowActivity.resizeSums(nr);
            colDualActivity.resizeSums(nc);
            loadEntriesWithOwnBounds<HgActivityBounds::OwnFill>(nnz);
        }
    } else {
        for (std::size_t s = 0; s < nnz; ++s) {
            if (entryValue[s] == 0) {
                freeSlots.push_back(static_cast<int>(s));
                continue;
            }
            const int slot = static_cast<int>(s);
            const int r = entryRow[slot], c = entryCol[slot];
            const int root = rowTreeRoot[r];
            if (root == -1 || (c > entryCol[root] && rowTreeRight[root] == -1)) {
                linkIntoColumn(slot, c);
                rowTreeLeft[slot] = root;
                rowTreeRight[slot] = -1;
                countRowEntry(slot, r, c);
            } else {
                linkEntryStructure(slot);
            }
            const double v = entryValue[slot];
            if (rows_own)
                rowActivity.addOwnTerm(r, c, v);
            else
                rowActivity.addTerm(r, c, v);
            if (cols_own)
                colDualActivity.addOwnTerm(c, r, v);
            else
                colDualActivity.addTerm(c, r, v);
        }
    }
    if (rows_own) rowActivity.copyOwnToTight();
    if (cols_own) colDualActivity.copyOwnToTight();
    if (equationSet.empty()) {
        try {
            equationSet.reset(nr);
            eqHasIter.assign(nr, 0);
        } catch (const std::bad_alloc& e) {
            logAllocationFailure(options, colWise ? "HPresolve::okFromCSC eqiters.assign"
                                                  : "HPresolve::okFromCSR eqiters.assign", e);
            return false;
        }
        for (int i = 0; i < nr; ++i)
            if (isEquation(i)) {
                equationSet.insert(rowLength[i], i);
                eqHasIter[i] = 1;
            }
    }
    return true;
}

// The linking loop of a load while no row and no column has an implied bound
// (every first load): the same links and own sums as the general loop, the
// arrays held in locals so that each entry reads them directly.
template <class Fill>
void HPresolve::loadEntriesWithOwnBounds(std::size_t nnz) {
    const double* const value = entryValue.data();
    RowTreeNode* const node = rowTreeNodes.data();
    int* const root = rowTreeRoot.data();
    int* const first = colFirst.data();
    int* const next = colNextEntry.data();
    int* const prev = colPrevEntry.data();
    int* const colLen = colLength.data();
    int* const rowLen = rowLength.data();
    std::uint64_t* const stamp = rowEntryStamp.data();
    int* const integers = rowIntegerCount.data();
    int* const implInts = rowImplIntCount.data();
    const HgVarType* const type = model->integrality_.data();
    const Fill rowSums{rowActivity.ownFill()};
    const Fill colSums{colDualActivity.ownFill()};
    for (std::size_t s = 0; s < nnz; ++s) {
        const double v = value[s];
        if (v == 0) {
            freeSlots.push_back(static_cast<int>(s));
            continue;
        }
        const int slot = static_cast<int>(s);
        const int r = node[slot].row, c = node[slot].col;
        const int rt = root[r];
        if (rt == -1 || (c > node[rt].col && node[rt].right == -1)) {
            next[slot] = first[c];
            prev[slot] = -1;
            if (first[c] != -1) prev[first[c]] = slot;
            first[c] = slot;
            ++colLen[c];
            node[slot].left = rt;
            node[slot].right = -1;
            root[r] = slot;
            ++stamp[r];
            ++rowLen[r];
            if (type[c] == HgVarType::kInteger)
                ++integers[r];
            else if (type[c] == HgVarType::kImplicitInteger)
                ++implInts[r];
        } else {
            linkEntryStructure(slot);
        }
        rowSums.add(r, c, v);
        colSums.add(c, r, v);
    }
}

void HPresolve::toCSC(std::vector<double>& values, std::vector<int>& index, std::vector<int>& start) {
    const int nc = static_cast<int>(colLength.size());
    start.assign(nc + 1, 0);
    for (int j = 0; j < nc; ++j) start[j + 1] = start[j] + colLength[j];
    const int T = start[nc];
    values.assign(T, 0.0);
    index.assign(T, 0);
    const int n = static_cast<int>(entryValue.size());
    // ascending slot order within each column: fill from the back
    for (int s = n - 1; s >= 0; --s) {
        if (entryValue[s] == 0) continue;
        const int j = entryCol[s];
        const int p = start[j] + colLength[j] - 1;
        --colLength[j];
        values[p] = entryValue[s];
        index[p] = entryRow[s];
    }
}

namespace {

// Numbers the entries that are not removed in order (removed ones get -1)
// and returns how many are kept.
template <typename Flags>
int newIndices(const Flags& removed, std::vector<int>& newIndex) {
    int kept = 0;
    for (std::size_t j = 0; j < newIndex.size(); ++j) newIndex[j] = removed[j] ? -1 : kept++;
    return kept;
}

// Moves each kept entry of every array to its new index and cuts the arrays
// to the kept count.
template <typename... Arrays>
void compactArrays(const std::vector<int>& newIndex, int kept, Arrays&... arrays) {
    for (std::size_t j = 0; j < newIndex.size(); ++j) {
        const int k = newIndex[j];
        if (k >= 0 && k < static_cast<int>(j)) ((arrays[k] = std::move(arrays[j])), ...);
    }
    (arrays.resize(kept), ...);
}

}  // namespace

void HPresolve::shrinkProblem(HgPostsolveStack& ps, bool lastOfLpRun) {
    HgLp& lp = *model;
    const int oldNc = lp.num_col_, oldNr = lp.num_row_;
    std::vector<int> newColIndex(oldNc), newRowIndex(oldNr);
    const bool colNames = !lp.col_names_.empty(), rowNames = !lp.row_names_.empty();
    const int nc = newIndices(colRemoved, newColIndex);
    // What the model's output reads: the model's arrays, the column lengths
    // (toCSC), the implied column bounds and their rows (the relaxed implied
    // bounds) and the entries' indices. The rest serves only further
    // reductions, which the last compaction of an LP run is not followed by.
    compactArrays(newColIndex, nc, lp.col_cost_, lp.col_lower_, lp.col_upper_, lp.integrality_,
                  impliedColLower, impliedColUpper, impliedColLowerRow, impliedColUpperRow, colLength);
    if (!lastOfLpRun) compactArrays(newColIndex, nc, rowsDualImpliedByCol, colFirst, colChanged);
    if (colNames) compactArrays(newColIndex, nc, lp.col_names_);
    lp.num_col_ = nc;
    ++colBoundStamp;
    colRemoved.assign(nc, 0);
    numDeletedCols = 0;

    const int nr = newIndices(rowRemoved, newRowIndex);
    compactArrays(newRowIndex, nr, lp.row_lower_, lp.row_upper_);
    if (!lastOfLpRun)
        compactArrays(newRowIndex, nr, rowDualLower, rowDualUpper, impliedRowDualLower, impliedRowDualUpper,
                      impliedRowDualLowerCol, impliedRowDualUpperCol, colsImpliedByRow, rowTreeRoot, rowLength,
                      rowIntegerCount, rowImplIntCount, rowChanged, rowSideScale, rowEntryStamp);
    if (rowNames) compactArrays(newRowIndex, nr, lp.row_names_);
    lp.num_row_ = nr;
    rowRemoved.assign(nr, 0);
    numDeletedRows = 0;

    for (int j = 0; j < nc; ++j) {
        if (impliedColLowerRow[j] != -1) impliedColLowerRow[j] = newRowIndex[impliedColLowerRow[j]];
        if (impliedColUpperRow[j] != -1) impliedColUpperRow[j] = newRowIndex[impliedColUpperRow[j]];
    }
    ps.compressIndexMaps(newRowIndex, newColIndex);
    const int n = static_cast<int>(entryValue.size());
    for (int s = 0; s < n; ++s) {
        if (entryValue[s] == 0) continue;
        entryCol[s] = newColIndex[entryCol[s]];
        entryRow[s] = newRowIndex[entryRow[s]];
    }
    lp.a_matrix_.num_col_ = nc;
    lp.a_matrix_.num_row_ = nr;
    if (lastOfLpRun) {
        ruleLogger.resetDeletionCounts();
        return;
    }
    // the entries are renumbered: no copy of a row stays valid
    for (std::uint64_t& stamp : rowEntryStamp) ++stamp;
    for (int i = 0; i < nr; ++i) {
        if (impliedRowDualLowerCol[i] != -1) impliedRowDualLowerCol[i] = newColIndex[impliedRowDualLowerCol[i]];
        if (impliedRowDualUpperCol[i] != -1) impliedRowDualUpperCol[i] = newColIndex[impliedRowDualUpperCol[i]];
    }
    for (SortedIndexSet& rows : rowsDualImpliedByCol) rows.remap(newRowIndex);
    for (SortedIndexSet& cols : colsImpliedByRow) cols.remap(newColIndex);
    rowActivity.compact(newRowIndex, nr);
    colDualActivity.compact(newColIndex, nc);
    auto mapQueue = [](std::vector<int>& q, const std::vector<int>& map) {
        std::size_t k = 0;
        for (int v : q)
            if (map[v] != -1) q[k++] = map[v];
        q.resize(k);
    };
    mapQueue(singletonColQueue, newColIndex);
    mapQueue(changedCols, newColIndex);
    mapQueue(singletonRowQueue, newRowIndex);
    mapQueue(changedRows, newRowIndex);
    {
        std::size_t k = 0;
        for (auto& p : substitutionCandidates) {
            if (p.first == -1) continue;
            const int r = newRowIndex[p.first], c = newColIndex[p.second];
            if (r == -1 || c == -1) continue;
            substitutionCandidates[k++] = {r, c};
        }
        substitutionCandidates.resize(k);
    }
    equationSet.reset(nr);
    eqHasIter.assign(nr, 0);
    for (int i = 0; i < nr; ++i)
        if (isEquation(i)) {
            equationSet.insert(rowLength[i], i);
            eqHasIter[i] = 1;
        }
    lp.a_matrix_.num_col_ = nc;
    lp.a_matrix_.num_row_ = nr;
    if (mipsolver && mipsolver->link) {
        // the MIP working data follow the new numbering
        std::vector<std::uint8_t> linear(nc, 1);
        for (int j = 0; j < nc; ++j) linear[j] = ps.isColTransformable(ps.getOrigColIndex(j)) ? 1 : 0;
        mipsolver->link->rebuildForModel(newColIndex, linear);
        if (static_cast<int>(probeCount.size()) == oldNc) {
            for (int j = 0; j < oldNc; ++j)
                if (newColIndex[j] != -1) probeCount[newColIndex[j]] = probeCount[j];
            probeCount.resize(nc);
        }
    }
    ruleLogger.resetDeletionCounts();
}

}  // namespace presolve
