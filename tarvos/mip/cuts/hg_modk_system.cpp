#include "tarvos/mip/cuts/hg_modk_system.h"

#include <climits>

// Top-down splay of a row tree keyed by column; returns the new root (-1 for
// an empty tree).  The root holds the column when the row has an entry there.
int HgModkSystem::splay(int col, int root) {
    if (root == -1) return -1;
    int hdrLeft = -1;   // root of the tree of keys greater than col
    int hdrRight = -1;  // root of the tree of keys smaller than col
    int* leftMaxRight = &hdrRight;  // where the next smaller node hangs
    int* rightMinLeft = &hdrLeft;   // where the next greater node hangs
    int t = root;
    for (;;) {
        if (col < entryCol_[t]) {
            int y = treeLeft_[t];
            if (y == -1) break;
            if (col < entryCol_[y]) {
                treeLeft_[t] = treeRight_[y];
                treeRight_[y] = t;
                t = y;
                if (treeLeft_[t] == -1) break;
            }
            *rightMinLeft = t;
            rightMinLeft = &treeLeft_[t];
            t = treeLeft_[t];
        } else if (col > entryCol_[t]) {
            int y = treeRight_[t];
            if (y == -1) break;
            if (col > entryCol_[y]) {
                treeRight_[t] = treeLeft_[y];
                treeLeft_[y] = t;
                t = y;
                if (treeRight_[t] == -1) break;
            }
            *leftMaxRight = t;
            leftMaxRight = &treeRight_[t];
            t = treeRight_[t];
        } else {
            break;
        }
    }
    *leftMaxRight = treeLeft_[t];
    *rightMinLeft = treeRight_[t];
    treeLeft_[t] = hdrRight;
    treeRight_[t] = hdrLeft;
    return t;
}

void HgModkSystem::linkEntry(int pos) {
    const int col = entryCol_[pos];
    const int row = entryRow_[pos];
    const int head = colHead_[col];
    entryNext_[pos] = head;
    entryPrev_[pos] = -1;
    if (head != -1) entryPrev_[head] = pos;
    colHead_[col] = pos;
    ++colCount_[col];

    if (rowRoot_[row] == -1) {
        treeLeft_[pos] = -1;
        treeRight_[pos] = -1;
    } else {
        const int root = splay(col, rowRoot_[row]);
        if (col < entryCol_[root]) {
            treeLeft_[pos] = treeLeft_[root];
            treeRight_[pos] = root;
            treeLeft_[root] = -1;
        } else {
            treeRight_[pos] = treeRight_[root];
            treeLeft_[pos] = root;
            treeRight_[root] = -1;
        }
    }
    rowRoot_[row] = pos;
    ++rowCount_[row];
}

bool HgModkSystem::removeFromTree(int* slot, int pos, int col) {
    const int root = splay(col, *slot);
    *slot = root;
    if (root == -1 || entryCol_[root] != col) return false;
    if (root != pos) {
        // Another entry of the same column: look below it.
        return removeFromTree(&treeRight_[root], pos, col) ||
               removeFromTree(&treeLeft_[root], pos, col);
    }
    if (treeLeft_[pos] == -1) {
        *slot = treeRight_[pos];
    } else {
        // Bring the largest column of the left subtree to its top; it has no
        // right child then and takes the removed entry's right subtree.
        const int top = splay(INT_MAX, treeLeft_[pos]);
        treeRight_[top] = treeRight_[pos];
        *slot = top;
    }
    treeLeft_[pos] = -1;
    treeRight_[pos] = -1;
    return true;
}

void HgModkSystem::unlinkEntry(int pos) {
    const int col = entryCol_[pos];
    const int row = entryRow_[pos];
    const int next = entryNext_[pos];
    const int prev = entryPrev_[pos];
    if (next != -1) entryPrev_[next] = prev;
    if (prev != -1) entryNext_[prev] = next;
    else colHead_[col] = next;
    --colCount_[col];

    removeFromTree(&rowRoot_[row], pos, col);
    --rowCount_[row];
    entryValue_[pos] = 0;
    freeSlots_.push(pos);
}

void HgModkSystem::addEntry(int row, int col, uint32_t value) {
    int pos;
    if (!freeSlots_.empty()) {
        pos = freeSlots_.top();
        freeSlots_.pop();
        entryValue_[pos] = value;
        entryRow_[pos] = row;
        entryCol_[pos] = col;
        entryPrev_[pos] = -1;
    } else {
        pos = static_cast<int>(entryValue_.size());
        entryValue_.push_back(value);
        entryRow_.push_back(row);
        entryCol_.push_back(col);
        entryNext_.push_back(-1);
        entryPrev_.push_back(-1);
        treeLeft_.push_back(-1);
        treeRight_.push_back(-1);
    }
    linkEntry(pos);
}

void HgModkSystem::collectRowEntries(int root) {
    pivotRowEntries_.clear();
    pivotRowColCounts_.clear();
    walkStack_.clear();
    if (root != -1) walkStack_.push_back(root);
    while (!walkStack_.empty()) {
        const int pos = walkStack_.back();
        walkStack_.pop_back();
        pivotRowEntries_.push_back(pos);
        pivotRowColCounts_.push_back(colCount_[entryCol_[pos]]);
        if (treeLeft_[pos] != -1) walkStack_.push_back(treeLeft_[pos]);
        if (treeRight_[pos] != -1) walkStack_.push_back(treeRight_[pos]);
    }
}
