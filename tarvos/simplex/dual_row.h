#pragma once
// The pivotal row of one dual simplex iteration: packing of the row entries,
// collection of the candidate entering variables and the bound-flipping
// ratio test (CHUZC) with its flip list, and the updates of the duals and of
// the bounds of the flipped variables.
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "tarvos/base/hg_vector.h"

class EkkSimplex;
class SimplexAnalysis;

class DualRow {
public:
    explicit DualRow(EkkSimplex& simplex) : ekk_instance(simplex) {}

    void setUp(int size);
    void packRow(const HVector& row, int offset);
    void collectCandidates();
    int chooseFinal();
    void applyFlips(HVector& flip_column);
    void updateDual(double theta);
    void buildFreeList();
    void setFreeMoves(const HVector& row_ep);
    int debugCountNewDualInfeasibilities() const;
    // Devex norm over the packed entries of nonbasic variables.
    double computeDevexNorm() const;

    EkkSimplex& ekk_instance;
    int capacity = -1;
    const int* workPermutation = nullptr;
    const int8_t* moves = nullptr;
    const double* workDual = nullptr;
    const double* ranges = nullptr;
    const int* devexFlags = nullptr;
    std::set<int> freeVariables;
    int entryCount = 0;
    std::vector<int> entryIndex;
    std::vector<double> entryValue;
    double devexNorm = 0;
    double rowDelta = 0;
    double pivotValue = 0;
    double step = 0;
    int pivotVariable = -1;
    int workCount = 0;
    std::vector<std::pair<int, double>> workData;
    std::vector<int> groupStart;
    SimplexAnalysis* analysis = nullptr;

private:
    double pivotTolerance() const;
    bool groupSearch();
    void chooseInGroups(int& break_index, int& break_group) const;
    void reportNorms(const char* first, double select_theta, double remain_theta, bool with_remain) const;
};
