#pragma once
// The objective record of the MIP: the columns with a cost, binary columns
// first, then the other integral ones, then the continuous ones; the clique
// partitions of the binary front (groups of which at most one literal of
// smallest cost contribution can be true) and each column's partition
// position.
#include <cstdint>
#include <vector>

class HgMipSolver;
class HgCliqueTable;
class HgLp;

class HgObjectiveFunction {
public:
    explicit HgObjectiveFunction(const HgMipSolver& mipsolver);

    void buildCliquePartition(HgCliqueTable& cliquetable);

    const HgLp* model = nullptr;
    double integralScale = 0;
    int integralCount = 0;
    int binaryCount = 0;
    std::vector<int> costColumns;
    std::vector<double> costValues;
    std::vector<int> partitionStart{0};
    std::vector<int> partitionPosition;

    int numPartitions() const { return static_cast<int>(partitionStart.size()) - 1; }
    const std::vector<int>& objectiveNonzeros() const { return costColumns; }
    const std::vector<double>& objectiveValues() const { return costValues; }
    int numBinaryColumns() const { return binaryCount; }
    int numIntegral() const { return integralCount; }
    int partitionOfColumn(int col) const { return partitionPosition[col]; }
};
