/*
 * Keeps a set as two arrays that are inverses of each other: for k below count_,
 * pointer_[entry_[k]] equals k, and values outside the set have kNoPointer. Adding appends to the
 * dense list and removing fills the hole from its end, so the order of entries changes with
 * removals. A set that was not set up gets a minimal default on the first add, remove or clear.
 * With debug on, changes end in debugCheck, which verifies the pairing.
 */
#include "tarvos/factor/hvector.h"

#include <algorithm>
#include <cmath>

// ---- HSet

void HSet::defaultSetup(int max_entry) {
    debug = false;
    output = false;
    log_file = nullptr;
    max_entry_ = max_entry;
    entry_.assign(1, 0);
    pointer_.assign(max_entry_ + 1, kNoPointer);
    count_ = 0;
    setup_ = true;
}

// Rejected arguments leave setup_ false even if the set was usable before, so in() then answers
// false and the next add starts from the defaults. The size is just initial room, since add
// extends entry_ when it is full.
bool HSet::setup(int size, int max_entry, bool output_, FILE* log_file_, bool debug_) {
    setup_ = false;
    if (size <= 0 || max_entry < 0) return false;
    max_entry_ = max_entry;
    output = output_;
    log_file = log_file_;
    debug = debug_;
    entry_.resize(size);
    pointer_.assign(max_entry_ + 1, kNoPointer);
    count_ = 0;
    setup_ = true;
    return true;
}

// Rewrites the whole pointer table, so the cost grows with max_entry_ and not with the number of
// entries held.
void HSet::clear() {
    if (!setup_) defaultSetup(0);
    pointer_.assign(max_entry_ + 1, kNoPointer);
    count_ = 0;
    if (debug) debugCheck();
}

bool HSet::add(int entry) {
    if (entry < 0) return false;
    if (!setup_) defaultSetup(entry);
    // A value beyond the table cannot be a member yet, so growing it replaces the duplicate test.
    if (entry > max_entry_) {
        pointer_.resize(entry + 1, kNoPointer);
        max_entry_ = entry;
    } else if (pointer_[entry] > kNoPointer) {
        if (debug) debugCheck();
        return false;
    }
    if (count_ == static_cast<int>(entry_.size())) entry_.resize(count_ + 1);
    pointer_[entry] = count_;
    entry_[count_++] = entry;
    if (debug) debugCheck();
    return true;
}

bool HSet::remove(int entry) {
    if (!setup_) {
        defaultSetup(0);
        if (debug) debugCheck();
        return false;
    }
    if (entry < 0 || entry > max_entry_) return false;
    const int k = pointer_[entry];
    if (k == kNoPointer) return false;
    pointer_[entry] = kNoPointer;
    const int last = count_ - 1;
    // The last entry moves into the hole: removing 4 from {4, 7, 9} gives {9, 7} with pointer_[9]
    // = 0. If the removed entry is itself last, this must be skipped, or it would set again the
    // pointer just cleared.
    if (k < last) {
        const int moved = entry_[last];
        entry_[k] = moved;
        pointer_[moved] = k;
    }
    count_--;
    if (debug) debugCheck();
    return true;
}

bool HSet::in(int entry) const {
    if (!setup_ || entry < 0 || entry > max_entry_) return false;
    return pointer_[entry] != kNoPointer;
}

bool HSet::debugCheck() const {
    // Messages go to the log file the set was given; without one there is
    // nowhere to write them, and the check only answers.
    if (!setup_) {
        if (output && log_file) fprintf(log_file, "HSet: ERROR setup_ not called\n");
        return false;
    }
    bool ok = true;
    if (max_entry_ < 0) {
        if (output && log_file) fprintf(log_file, "HSet: ERROR max_entry_ = %d < %d\n", max_entry_, 0);
        ok = false;
    } else if (static_cast<int>(entry_.size()) < count_) {
        if (output && log_file) fprintf(log_file, "HSet: ERROR entry_.size() = %d is less than count_ = %d\n",
                            static_cast<int>(entry_.size()), count_);
        ok = false;
    } else {
        int num_pointers = 0;
        for (int v = 0; v <= max_entry_ && ok; v++) {
            const int p = pointer_[v];
            if (p == kNoPointer) continue;
            num_pointers++;
            if (p < 0 || p >= count_) {
                if (output && log_file)
                    fprintf(log_file, "HSet: ERROR pointer_[%d] = %d is not in [0, %d]\n", v, p, count_);
                ok = false;
            } else if (entry_[p] != v) {
                if (output && log_file) fprintf(log_file, "HSet: ERROR entry_[%d] is %d, not %d\n", p, entry_[p], v);
                ok = false;
            }
        }
        // The loop has shown that each pointer leads to its own value, so no two share a position.
        // Equal counts then prove that the first count_ entries are all covered, with no stale or
        // repeated one.
        if (ok && num_pointers != count_) {
            if (output && log_file)
                fprintf(log_file, "HSet: ERROR pointer_ has %d pointers, not %d\n", num_pointers, count_);
            ok = false;
        }
    }
    if (!ok && output) print();
    return ok;
}

void HSet::print() const {
    if (!setup_ || log_file == nullptr) return;
    fprintf(log_file, "\nSet(%d, %d):\n", static_cast<int>(entry_.size()), max_entry_);
    fprintf(log_file, "Pointers: Pointers|");
    // The first two rows run through the values in ascending order, the last two through the
    // positions in entry_.
    for (int v = 0; v <= max_entry_; v++)
        if (pointer_[v] != kNoPointer) fprintf(log_file, " %4d", pointer_[v]);
    fprintf(log_file, "\n");
    fprintf(log_file, "          Entries |");
    for (int v = 0; v <= max_entry_; v++)
        if (pointer_[v] != kNoPointer) fprintf(log_file, " %4d", v);
    fprintf(log_file, "\n");
    fprintf(log_file, "Entries:  Indices |");
    for (int k = 0; k < count_; k++) fprintf(log_file, " %4d", k);
    fprintf(log_file, "\n");
    fprintf(log_file, "          Entries |");
    for (int k = 0; k < count_; k++) fprintf(log_file, " %4d", entry_[k]);
    fprintf(log_file, "\n");
}
