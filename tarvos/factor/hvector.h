#pragma once
// Work vectors (HVector, from the base) and small integer sets of the simplex solver.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tarvos/base/hg_vector.h"



// Set of small non-negative integers with constant-time add, remove and membership.
class HSet {
public:
    bool setup(int size, int max_entry, bool output = false, FILE* log_file = nullptr, bool debug = false);
    void clear();
    bool add(int entry);
    bool remove(int entry);
    bool in(int entry) const;
    int count() const { return count_; }
    const std::vector<int>& entry() const { return entry_; }
    bool debugCheck() const;
    void print() const;

private:
    void defaultSetup(int max_entry);
    int count_ = 0;                   // entries in the set
    std::vector<int> entry_;          // the entries; at least count_ elements
    bool setup_ = false;              // the set has been set up
    bool debug = false;               // run debugCheck after every change
    bool output = false;              // write error messages and prints
    FILE* log_file = nullptr;         // where messages go; not owned
    int max_entry_ = 0;               // largest value held without growing
    std::vector<int> pointer_;        // max_entry_ + 1: position of each value in entry_, -1 when absent
    static constexpr int kNoPointer = -1;
};
