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

    EkkSimplex& ekk_instance;                       // the simplex instance whose row this is
    int capacity = -1;                              // entries the row can hold (num_tot, or a slice's columns)
    const int* workPermutation = nullptr;           // num_tot, tie-break order of equal pivots; not owned, may be null
    const int8_t* moves = nullptr;                  // num_tot nonbasic moves (+1 up, -1 down, 0); not owned
    const double* workDual = nullptr;               // num_tot duals; not owned
    const double* ranges = nullptr;                 // num_tot bound ranges upper - lower; not owned
    const int* devexFlags = nullptr;                // num_tot Devex reference-framework flags; not owned
    std::set<int> freeVariables;                    // nonbasic free variables, 0-based in [0, num_tot)
    int entryCount = 0;                             // packed entries of the row
    std::vector<int> entryIndex;                    // capacity: variable of each packed entry, rows after num_col
    std::vector<double> entryValue;                 // capacity: row value of each packed entry
    double packedMagnitude = 0;                     // largest |value| packed since entryCount was last set to 0
    double devexNorm = 0;                           // Devex norm of the chosen column's row
    double rowDelta = 0;                            // primal infeasibility of the leaving row (sign: direction)
    double pivotValue = 0;                          // pivot of the chosen entering variable, signed
    double step = 0;                                // dual step: ratio-test bound, then the chosen step
    int pivotVariable = -1;                         // entering variable chosen by CHUZC, -1 while none
    int workCount = 0;                              // candidates in workData, then the flips after CHUZC
    std::vector<std::pair<int, double>> workData;   // capacity: (variable, |alpha|) candidates; (variable, flip) after
    std::vector<int> groupStart;                    // ratio-test groups: start in workData, one more than groups
    SimplexAnalysis* analysis = nullptr;            // clocks and counters of the instance

private:
    double pivotTolerance() const;
    bool groupSearch();
    void chooseInGroups(int& break_index, int& break_group) const;
    void reportNorms(const char* first, double select_theta, double remain_theta, bool with_remain) const;
};
