#pragma once
// Symmetry handling of the MIP: detection of column permutations (with a
// matching row permutation) that map the presolved model onto itself, full
// orbitopes among the generators found, orbitope fixing and orbital fixing
// at search nodes.
//
// Detection turns the model into a vertex-coloured bipartite graph (columns
// and rows, edges coloured by coefficient classes) and searches its
// colour-preserving automorphisms with individualisation and refinement of
// ordered partitions, pruned by the orbits and automorphisms already found
// and by leaf certificates.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class HgDomain;
class HgCliqueTable;
struct HgLp;

class HgOrbitope {
public:
    int columnCount = 0;
    int rowCount = 0;
    int classifiedRows = 0;
    std::unordered_map<int, int> rowOfColumn;
    std::vector<std::int8_t> rowKind;  // 1 packing, 2 dual packing, 0 neither, -1 unknown
    std::vector<int> entries;          // column-major: entries[j * rowCount + r]

    int entry(int j, int r) const { return entries[static_cast<std::size_t>(j) * rowCount + r]; }
    void classifyRows(HgCliqueTable& cliquetable);
    int fixAtNode(HgDomain& domain) const;
    int fixAsPacking(const std::vector<int>& rows, HgDomain& domain) const;
    int fixAsFull(const std::vector<int>& rows, HgDomain& domain) const;
};

struct HgSymmetryResult;

struct StabilizerOrbits {
    std::vector<int> orbitMembers;
    std::vector<int> orbitBounds;
    std::vector<int> fixedPointColumns;
    HgSymmetryResult* result = nullptr;

    int fixOrbits(HgDomain& domain) const;
    bool isFixedPoint(int col) const;
};

struct HgSymmetryResult {
    std::vector<int> movedColumns;
    std::vector<int> generatorImages;
    std::vector<int> orbitParent;
    std::vector<int> classSize;
    std::vector<int> positionOfColumn;
    std::vector<int> findStack;
    std::vector<HgOrbitope> orbitopes;
    std::unordered_map<int, int> orbitopeOfColumn;
    int numKeptGenerators = 0;
    int numFoundGenerators = 0;

    void clear();
    int findOrbit(int column);
    std::shared_ptr<const StabilizerOrbits> stabilizerOrbitsAt(const HgDomain& domain);
    int runOrbitopeFixing(HgDomain& domain) const;
};

// Stop conditions of the search, tested once per leaf.
struct HgSymmetryStopCheck {
    const std::atomic<bool>* cancelled = nullptr;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    bool hit() const {
        if (cancelled && cancelled->load(std::memory_order_relaxed)) return true;
        return deadline != std::chrono::steady_clock::time_point::max() && std::chrono::steady_clock::now() >= deadline;
    }
};

class HgSymmetryDetection {
public:
    struct Arc {
        int head;
        int colour;
    };
    struct Node {
        int splitLogSize;
        int certificateSize;
        int targetCell;
        int lastChoice;
    };
    struct ArcKey {
        std::uint32_t colour, cell, other;
        bool operator==(const ArcKey& o) const { return colour == o.colour && cell == o.cell && other == o.other; }
    };
    struct ArcKeyHash {
        std::size_t operator()(const ArcKey& k) const {
            std::uint64_t h = (static_cast<std::uint64_t>(k.colour) << 32 | k.cell) * 0x9E3779B97F4A7C15ull;
            return static_cast<std::size_t>(h ^ (static_cast<std::uint64_t>(k.other) * 0xC2B2AE3D27D4EB4Full) ^ (h >> 29));
        }
    };
    using ArcSet = std::unordered_set<ArcKey, ArcKeyHash>;

    struct ComponentTable {
        std::vector<int> componentSetSize;
        std::vector<int> componentSetParent;
        std::vector<int> componentFindStack;
        std::vector<int> componentStarts;
        std::vector<int> componentColumns;
        std::vector<int> componentGeneratorStarts;
        std::vector<int> componentGenerators;
        std::vector<int> firstMovedIndex;
        std::vector<int> movedCount;
        int find(int p);
    };

    using StopCheck = HgSymmetryStopCheck;
    struct Interrupted {};

    void buildModelGraph(const HgLp& model, double tolerance);
    void seedVertexHashes();
    bool refinePartition();
    void dropFixedVertices();
    // The search and the result filling. Throws Interrupted when the stop
    // check fires at a leaf; the result is then to be discarded.
    void run(HgSymmetryResult& result, const StopCheck& stop = StopCheck());

    int numActiveColumns = 0;
    int numColumns = 0;
    int numRows = 0;
    int numVertices = 0;
    int leavesVisited = 0;

private:
    static void addTermModM31(std::uint32_t& hash, int cell, std::uint64_t colour);
    void queueCell(int cell);
    std::uint32_t hashOfVertex(int v) const { return hashSet[v] ? vertexHash[v] : 0u; }
    void addHash(int v, int cell, int colour);
    bool moveVertexToCell(int pos, int cell, bool propagate);
    bool splitCellAt(int cell, int pos);
    int cellStartOf(int pos);
    void clearHashes();
    void prepareSearch();
    int orbitRootOf(int vertex);
    bool mergeOrbits(int slot);
    bool chooseNextVertex();
    void pushNode();
    void relabelMergedCells(int n);
    void backtrackTo(int depth);
    bool individualize(bool& refined);
    ArcSet collectLeafArcs() const;
    bool leafArcsMatch(const ArcSet& set, int& failingCell) const;
    bool isBinaryColumn(int col) const;
    void storeAutomorphism(const std::vector<int>& reference, HgSymmetryResult& result);
    ComponentTable computeComponents(const HgSymmetryResult& result);
    bool detectFullOrbitope(ComponentTable& ct, int component, HgSymmetryResult& result);
    void fillResult(HgSymmetryResult& result);

    const HgLp* model = nullptr;
    std::vector<int> adjacencyStart;
    std::vector<int> adjacencyLiveEnd;
    std::vector<Arc> adjacency;
    std::vector<int> partitionOrder;
    std::vector<int> cellLinks;
    std::vector<int> cellOfVertex;
    std::vector<int> vertexSlot;
    std::vector<int> searchVertices;
    std::vector<int> groupOrbitParent;
    std::vector<int> groupOrbitSize;
    std::vector<int> splitLog;
    std::vector<std::uint8_t> cellQueued;
    std::vector<int> refineQueue;
    std::vector<int> candidates;
    std::vector<int> automorphismRing;
    std::vector<int> findScratch;
    std::vector<std::uint32_t> pathCertificate;
    std::vector<std::uint32_t> firstLeafCertificate;
    std::vector<std::uint32_t> bestLeafCertificate;
    std::vector<int> firstLeafOrder;
    std::vector<int> bestLeafOrder;
    std::vector<std::uint32_t> vertexHash;
    std::vector<std::uint8_t> hashSet;
    std::vector<int> hashedVertices;
    ArcSet firstLeafArcs;
    ArcSet bestLeafArcs;
    int firstLeafMatch = 0;
    int bestLeafMatch = 0;
    int firstLeafDepth = 0;
    int bestLeafDepth = 0;
    int numStoredAutomorphisms = 0;
    int generatorLimit = 0;
    bool stopSearch = false;
    std::vector<Node> nodeStack;
};

// Builds the graph, refines the root partition and searches; false when the
// search was stopped (the result is then left empty: no symmetry).
bool hgDetectSymmetries(const HgLp& model, double tolerance, HgSymmetryResult& result,
                        const HgSymmetryStopCheck& stop = HgSymmetryStopCheck(),
                        double* seconds = nullptr);
