/*
 * Keeps variables in a binary heap with the most active one at the root, plus an array giving the
 * slot of each variable, so membership tests and moves after a change need no search. The
 * activities belong to the caller and are passed in, so the order holds only if a rise is reported
 * through decrease. Inserting expects a variable not yet in the heap, and removing expects a
 * non-empty heap.
 */
#pragma once
// Binary max-heap of variables keyed by activity, with a position index.
#include <vector>

#include "sat/glcs/types.h"

namespace glcs {

class var_heap {
public:
    bool empty() const { return heap_.empty(); }
    int size() const { return static_cast<int>(heap_.size()); }
    bool inHeap(Var v) const { return v < static_cast<Var>(pos_.size()) && pos_[v] >= 0; }
    Var operator[](int i) const { return heap_[i]; }

    void grow(Var v) {
        if (static_cast<Var>(pos_.size()) <= v) pos_.resize(v + 1, -1);
    }
    void reserve(int n) { pos_.reserve(n); heap_.reserve(n); }

    void insert(Var v, const std::vector<double>& act) {
        grow(v);
        pos_[v] = static_cast<int>(heap_.size());
        heap_.push_back(v);
        up(pos_[v], act);
    }
    void decrease(Var v, const std::vector<double>& act) { up(pos_[v], act); }  // activity rose

    Var removeMax(const std::vector<double>& act) {
        Var top = heap_[0];
        heap_[0] = heap_.back();
        // These two writes must stay in this order: with one element left, heap_[0] is top itself,
        // and -1 has to be the final value.
        pos_[heap_[0]] = 0;
        pos_[top] = -1;
        heap_.pop_back();
        if (heap_.size() > 1) down(0, act);
        return top;
    }

    // Replaces the content by vs (bottom-up heapify).
    void build(const std::vector<Var>& vs, const std::vector<double>& act) {
        // Old slots are reset first, so variables missing from vs read as absent.
        for (Var v : heap_) pos_[v] = -1;
        heap_.clear();
        for (Var v : vs) {
            grow(v);
            pos_[v] = static_cast<int>(heap_.size());
            heap_.push_back(v);
        }
        // Starts at the last slot that has a child: 5 entries give i = 1, then 0.
        for (int i = static_cast<int>(heap_.size()) / 2 - 1; i >= 0; --i) down(i, act);
    }

private:
    void up(int i, const std::vector<double>& act) {
        Var v = heap_[i];
        while (i > 0) {
            int p = (i - 1) >> 1;
            if (!(act[v] > act[heap_[p]])) break;
            heap_[i] = heap_[p];
            pos_[heap_[i]] = i;
            i = p;
        }
        heap_[i] = v;
        pos_[v] = i;
    }
    void down(int i, const std::vector<double>& act) {
        Var v = heap_[i];
        int n = static_cast<int>(heap_.size());
        while (2 * i + 1 < n) {
            int c = 2 * i + 1;
            if (c + 1 < n && act[heap_[c + 1]] > act[heap_[c]]) ++c;
            if (!(act[heap_[c]] > act[v])) break;
            heap_[i] = heap_[c];
            pos_[heap_[i]] = i;
            i = c;
        }
        heap_[i] = v;
        pos_[v] = i;
    }

    std::vector<Var> heap_;  // heap order, root = highest activity
    std::vector<int> pos_;   // size num_vars, 0-based heap index or -1
};

}  // namespace glcs
