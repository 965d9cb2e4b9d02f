#pragma once
// The MIP cut pool: every cut (sum of coefficient times column <= rhs) found
// by separation or derived from conflicts, whether or not it is an LP row.
//
// Cuts live in one entry arena whose freed ranges are reused shortest-first;
// row indices of deleted cuts are reused last in, first out. Propagated cuts
// are linked into per-column chains of positive and of negative coefficients,
// so that a domain's bound change walks only the cuts of that column. Cuts
// age; old ones are deleted, and the effective age limit falls while more
// cuts than the soft limit sit outside the LP. The number of propagated
// nonzeros is capped at twice the model's.
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "tarvos/mip/domain/hg_domain.h"

// Cuts handed to the LP: indices (pool rows), row starts, columns,
// coefficients, lower and upper bounds.
struct HgCutSet {
    std::vector<int> cutindices;
    std::vector<int> ARstart;
    std::vector<int> ARindex;
    std::vector<double> ARvalue;
    std::vector<double> lower_;
    std::vector<double> upper_;
    int numCuts() const { return static_cast<int>(cutindices.size()); }
    bool empty() const { return cutindices.empty(); }
    void clear() {
        cutindices.clear();
        ARstart.clear();
        ARindex.clear();
        ARvalue.clear();
        lower_.clear();
        upper_.clear();
    }
};

// Sizes the six vectors of the set for its cut indices and a nonzero count.
void allocateRows(HgCutSet& cutset, int nnz);

namespace HgHashing {
// 64-bit hash of a sequence of 32-bit words.
std::uint64_t hashWords(const std::uint32_t* words, int count);
// 64-bit hash of one 64-bit value.
std::uint64_t hash64(std::uint64_t x);
}  // namespace HgHashing

// The dynamic row-wise matrix of the pool.
struct CutRowStorage {
    std::vector<std::pair<int, int>> rowRanges;
    std::vector<int> entryColumns;
    std::vector<double> entryValues;
    std::vector<int> entryRows;
    std::vector<int> nextPositive, prevPositive;
    std::vector<int> nextNegative, prevNegative;
    std::vector<int> positiveHead, negativeHead;
    std::vector<std::uint8_t> rowLinked;
    std::set<std::pair<int, int>> freeRanges;  // (length, start)
    std::vector<int> freeRows;

    void unlinkEntry(int pos);
    void linkEntry(int pos);
};

class HgCutPool {
public:
    // A bound change handed to the pool's column walks.
    struct ColumnBoundChange {
        double oldbound;
        double newbound;
        HgDomain::CutPoolPropagator* propagator;
        int column;
    };

    CutRowStorage rows;
    std::vector<double> cutRhs;
    std::vector<std::int16_t> cutAge;
    std::vector<double> cutInverseNorm;
    std::vector<double> cutMaxAbsCoef;
    std::vector<std::uint8_t> cutIntegral;
    std::multimap<std::uint64_t, int> duplicateIndex;
    std::vector<HgDomain::CutPoolPropagator*> propagationDomains;
    std::set<std::pair<int, int>> propagatedByAge;  // (age, row); LP rows have age -1
    void moveAgeEntry(int row, int from, int to);
    double bestObservedScore = 0;
    double minScoreFactor = 0.9;
    double minPropagatedRowLength = 0;
    int ageLimit = 0;
    int softLimit = 0;
    int numLpCuts = 0;
    int propagatedNonzeros = 0;
    int numPropagated = 0;
    std::vector<int> ageDistribution;
    std::vector<std::pair<int, double>> sortBuffer;

    HgCutPool(int ncols, int agelimit, int softlimit);
    HgCutPool(const HgCutPool&) = delete;
    HgCutPool& operator=(const HgCutPool&) = delete;
    ~HgCutPool();
    // Empties the pool for a model of ncols columns; registered propagators
    // stay registered.
    void reset(int ncols, int agelimit, int softlimit);

    // ---- storage ----
    // Stores a row, reusing the last freed row index and the shortest free
    // entry range that holds it; returns the row.
    int insertMatrixRow(const int* inds, const double* vals, int len, bool linkColumns);
    void deleteMatrixRow(int row);

    // ---- cuts ----
    // Stores a cut; returns its row, or -1 when it duplicates a stored cut.
    // On return the two arrays hold the cut sorted by column.
    int addCut(HgMipSolver& mipsolver, int* inds, double* vals, int len, double rhs, bool integral = false,
               bool propagate = true, bool extractCliques = true, bool isConflict = false);
    void selectViolatedCuts(const std::vector<double>& sol, const HgDomain& domain, HgCutSet& cutset,
                            double feastol);
    void collectAllCuts(HgCutSet& cutset);
    void takeAllCuts(HgCutSet& cutset) { collectAllCuts(cutset); }
    void noteCutLeftLp(int row);
    int ageCuts();

    // ---- propagation walks ----
    void lowerBoundChanged(int column, const ColumnBoundChange& change);
    void upperBoundChanged(int column, const ColumnBoundChange& change);
    // The reverting walk after an infeasibility found in a walk: from the
    // head through the cut named by `lastCut`.
    void revertLowerBoundChange(const ColumnBoundChange& change, int lastCut);
    void revertUpperBoundChange(const ColumnBoundChange& change, int lastCut);
    void addPropagationDomain(HgDomain::CutPoolPropagator* p) { propagationDomains.push_back(p); }
    void removePropagationDomain(HgDomain::CutPoolPropagator* p);
    // A domain derived something from the cut: it becomes young again.
    void resetAge(int row);

    // ---- read access ----
    int getNumRows() const { return static_cast<int>(rows.rowRanges.size()); }
    int numCuts() const { return getNumRows() - static_cast<int>(rows.freeRows.size()); }
    int getNumLpCuts() const { return numLpCuts; }
    int numCol() const { return static_cast<int>(rows.positiveHead.size()); }
    int rowStart(int row) const { return rows.rowRanges[row].first; }
    int rowEnd(int row) const { return rows.rowRanges[row].second; }
    int rowLength(int row) const { return rows.rowRanges[row].second - rows.rowRanges[row].first; }
    bool isDeleted(int row) const { return rows.rowRanges[row].first == -1; }
    const int* rowColumns(int row) const { return rows.entryColumns.data() + rows.rowRanges[row].first; }
    const double* rowValues(int row) const { return rows.entryValues.data() + rows.rowRanges[row].first; }
    double getRhs(int row) const { return cutRhs[row]; }
    int getAge(int row) const { return cutAge[row]; }
    bool isIntegral(int row) const { return cutIntegral[row] != 0; }
    double getMaxAbsCutCoef(int row) const { return cutMaxAbsCoef[row]; }
    int coefficientCapacity() const { return static_cast<int>(rows.entryColumns.size()); }

    // ---- internals ----
    std::uint64_t hashCut(const int* inds, const double* vals, double maxabscoef, int len) const;
    bool isDuplicateCut(std::uint64_t hash, double inverseNorm, const int* inds, const double* vals, int len) const;

private:
    int effectiveLimit(int floor) const;
    void deleteCut(int row, bool eraseDuplicateEntry);
};
