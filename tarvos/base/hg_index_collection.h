#pragma once
// A selection of columns or rows out of 0 .. dimension_ - 1: an interval, an
// ascending set or a mask; exactly one form is in use.
#include <vector>

struct HgIndexCollection {
    int dimension_ = -1;          // number of indices the selection is taken from
    bool is_interval_ = false;    // the interval form is in use
    int from_ = -1;               // first index of the interval
    int to_ = -2;                 // last index of the interval (inclusive)
    bool is_set_ = false;         // the set form is in use
    int set_num_entries_ = -1;    // number of entries of the set
    std::vector<int> set_;        // the set's indices, ascending
    bool is_mask_ = false;        // the mask form is in use
    std::vector<int> mask_;       // one entry per index; nonzero means selected
};

// One step of the keep-interval walk: a delete interval [out_from, out_to]
// and the keep interval [in_from, in_to] that follows it. Before the first
// step set in_to = -1 and current_set_entry = 0.
inline void updateOutInIndex(const HgIndexCollection& c, int& out_from, int& out_to, int& in_from, int& in_to,
                             int& current_set_entry) {
    const int d = c.dimension_;
    if (c.is_interval_) {
        out_from = c.from_;
        out_to = c.to_;
        in_from = c.to_ + 1;
        in_to = d - 1;
    } else if (c.is_set_) {
        out_from = c.set_[current_set_entry];
        out_to = out_from;
        ++current_set_entry;
        while (current_set_entry < c.set_num_entries_ && c.set_[current_set_entry] <= out_to + 1)
            out_to = c.set_[current_set_entry++];
        in_from = out_to + 1;
        in_to = current_set_entry < c.set_num_entries_ ? c.set_[current_set_entry] - 1 : d - 1;
    } else {
        out_from = in_to + 1;
        out_to = d - 1;
        for (int i = out_from; i < d; ++i)
            if (!c.mask_[i]) {
                out_to = i - 1;
                break;
            }
        in_from = out_to + 1;
        in_to = d - 1;
        for (int i = in_from; i < d; ++i)
            if (c.mask_[i]) {
                in_to = i - 1;
                break;
            }
    }
}

// Largest number of walk steps: 1 for an interval, the set size, the dimension for a mask.
inline int outInIndexLimit(const HgIndexCollection& c) {
    if (c.is_interval_) return 1;
    if (c.is_set_) return c.set_num_entries_;
    return c.dimension_;
}

// True when the walk deletes nothing at all (an interval with to < from, an empty set).
inline bool walkSelectsNothing(const HgIndexCollection& c) {
    if (c.is_interval_) return c.to_ < c.from_;
    if (c.is_set_) return c.set_num_entries_ <= 0;
    return c.dimension_ <= 0;
}

// New index of every kept (unselected) entry of 0 .. dimension - 1, in order;
// -1 for a selected one. Returns the number kept.
inline int keptIndexMap(const HgIndexCollection& c, int dimension, std::vector<int>& new_index) {
    new_index.assign(dimension, -1);
    int kept = 0;
    if (c.is_mask_) {
        for (int i = 0; i < dimension; ++i)
            if (!c.mask_[i]) new_index[i] = kept++;
        return kept;
    }
    int out_from, out_to, in_from, in_to = -1, set_entry = 0;
    const int limit = outInIndexLimit(c);
    for (int k = 0; k < limit; ++k) {
        updateOutInIndex(c, out_from, out_to, in_from, in_to, set_entry);
        if (k == 0)
            for (int i = 0; i < out_from; ++i) new_index[i] = kept++;
        for (int i = in_from; i <= in_to; ++i) new_index[i] = kept++;
        if (in_to >= dimension - 1) break;
    }
    return kept;
}
