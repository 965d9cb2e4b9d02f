#pragma once
// The clique table and symmetry detection of the MIP: no clique is found and
// every partition is a singleton; symmetry detection finds no generator.
#include <vector>

class HgDomain;
class HgMipSolver;

class HgCliqueTable {
public:
    struct CliqueVar {
        unsigned col : 31;
        unsigned val : 1;
    };
    int numEntries() const { return 0; }
    int numSubstitutions() const { return 0; }
    void removeFixedColumns(HgDomain&) {}
    void extractCliquesFromObjective(HgMipSolver&) {}
    // Every literal forms its own partition.
    void cliquePartition(std::vector<int>& partition_start, int num_literals) const {
        partition_start.resize(num_literals + 1);
        for (int i = 0; i <= num_literals; ++i) partition_start[i] = i;
    }
};

struct HgSymmetryResult {
    int numGenerators = 0;
    void clear() { numGenerators = 0; }
};
