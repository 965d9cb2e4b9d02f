#pragma once
// The clique table: the MIP's conflict graph over binary literals.
//
// A clique is a set of literals of which at most one can be true in any
// feasible point (exactly one for an equality clique). Cliques come from model
// rows, cuts, the objective cutoff and separation; the table answers whether
// two literals share a clique, fixes columns whose literals are forced false,
// replaces a column by a literal of another when the two turn out to be
// complementary, and separates clique cuts by a weighted maximal-clique search.
//
// Members of two-literal cliques are indexed in per-literal pair trees and a
// pair hash index; larger cliques in per-literal trees holding the member's
// pool position. Work is bounded by query counters, never by time.
#include <climits>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tarvos/base/hg_numerics.h"
#include "tarvos/mip/clique/hg_hash_tree.h"

class HgDomain;
class HgMipSolver;
struct HgLp;

class HgCliqueTable {
public:
    struct CliqueVar {
        unsigned col : 31;
        unsigned val : 1;
        CliqueVar() : col(0), val(0) {}
        CliqueVar(int column, int value) : col(static_cast<unsigned>(column)), val(static_cast<unsigned>(value)) {}
        int index() const { return 2 * static_cast<int>(col) + static_cast<int>(val); }
        CliqueVar complement() const { return CliqueVar(static_cast<int>(col), 1 - static_cast<int>(val)); }
        std::uint32_t word() const { return col | (static_cast<std::uint32_t>(val) << 31); }
        double weight(const std::vector<double>& s) const { return val ? s[col] : 1.0 - s[col]; }
        bool operator==(const CliqueVar& o) const { return col == o.col && val == o.val; }
        bool operator!=(const CliqueVar& o) const { return !(*this == o); }
    };

    struct CliqueRecord {
        int firstPos = -1;
        int endPos = -1;
        int sourceRow = INT_MAX;
        int falseCount = 0;
        bool isEquality = false;
        int size() const { return endPos - firstPos; }
    };

    struct ColumnReplacement {
        int column;
        CliqueVar literal;
    };

    struct SizeTwoCliqueSet {
        int key;  // clique id
    };
    struct CliqueSet {
        int key;  // clique id
        int pos;  // position of the literal in the member pool
    };

    // A clique cut sum(lits of value 1) - sum(lits of value 0) <= rhs.
    struct CliqueCut {
        std::vector<int> inds;
        std::vector<double> vals;
        double rhs = 0;
    };

    struct CliqueSearchData {
        const std::vector<double>* solution = nullptr;
        std::vector<CliqueVar> candidates;
        std::vector<CliqueVar> current;
        std::vector<CliqueVar> zeroWeight;
        std::vector<std::vector<CliqueVar>> found;
        std::vector<int> scratch;
        double currentWeight = 0;
        double minWeight = 1.05;
        double feastol = 1e-6;
        int calls = 0;
        int maxCalls = 10000;
        int maxCliques = 100;
        std::int64_t maxQueries = INT64_MAX;
        std::int64_t queryCounter = 0;
    };

    explicit HgCliqueTable(int ncols = 0);
    HgCliqueTable(const HgCliqueTable&) = delete;
    HgCliqueTable& operator=(const HgCliqueTable&) = delete;

    int numCols() const { return static_cast<int>(colRetired.size()); }
    // Empties the table and sizes it for a model of `ncols` columns.
    void reset(int ncols);
    int numEntries() const { return totalMembers; }
    int numSubstitutions() const { return static_cast<int>(replacements.size()); }
    int numCliques() const { return static_cast<int>(cliqueRecords.size() - freeIds.size()); }
    int getNumFixings() const { return fixCount; }
    std::int64_t& queries() { return queryCount; }
    void setPresolveActive(bool on) { presolveActive = on; }
    void setMemberLimit(int limit) { memberLimit = limit; }
    int getMemberLimit() const { return memberLimit; }
    void setParallelThreshold(int threshold) { parallelThreshold = threshold; }
    const std::vector<CliqueRecord>& records() const { return cliqueRecords; }
    const std::vector<CliqueVar>& pool() const { return memberPool; }
    const std::vector<ColumnReplacement>& columnReplacements() const { return replacements; }
    const std::vector<int>& removedRowOrigins() const { return removedOrigins; }
    const std::vector<std::pair<int, CliqueVar>>& mergedAdditions() const { return mergeAdditions; }
    bool isRetired(int col) const { return colRetired[col] != 0; }
    bool isReplaced(int col) const { return replacementOfCol[col] != 0; }
    // The literal that replaces the column, or none.
    const CliqueVar* substitution(int col) const {
        if (col < 0 || col >= static_cast<int>(replacementOfCol.size()) || replacementOfCol[col] == 0) return nullptr;
        return &replacements[replacementOfCol[col] - 1].literal;
    }
    // A literal of a column the table was not sized for (any literal before
    // setup) is in no clique.
    bool holdsLiteral(CliqueVar v) const { return static_cast<int>(v.col) < numCols(); }
    int cliqueCount(CliqueVar v) const { return holdsLiteral(v) ? literalCliqueCount[v.index()] : 0; }
    const std::vector<CliqueVar>& pendingFalseLiterals() const { return pendingFalse; }

    // ---- storage ----
    int sharedClique(std::int64_t& counter, CliqueVar a, CliqueVar b) const;
    bool haveCommonClique(CliqueVar a, CliqueVar b) {
        if (a.col == b.col) return false;
        return sharedClique(queryCount, a, b) != -1;
    }
    void insertCliqueRecord(const CliqueVar* lits, int n, bool equality, int sourceRow);
    void dropClique(int id);
    CliqueVar followReplacement(CliqueVar v) const;

    // ---- queries ----
    void queryNeighbourhood(std::vector<int>& neighbours, std::int64_t& counter, CliqueVar v, const CliqueVar* list,
                            int n) const;
    void accumulateNumImplications(CliqueVar v, int& counter) const;
    bool queryByMarks(std::vector<int>& neighbours, std::int64_t& counter, CliqueVar v, const CliqueVar* list,
                      int n) const;
    void partitionIntoCliques(const std::vector<double>& costs, std::vector<CliqueVar>& literals,
                              std::vector<int>& partitionStart);

    // ---- fixings ----
    void settlePendingFalse(HgDomain& domain);
    void markLiteralFalse(HgDomain& domain, int col, int val);
    void propagateAndSweep(HgDomain& domain);
    void fixImpliedByLiteral(HgDomain& domain, int col, int val);
    void removeFixedColumns(HgDomain& domain);

    // ---- adding cliques ----
    void registerClique(HgDomain& domain, CliqueVar* lits, int n, bool equality = false, int sourceRow = INT_MAX);
    bool checkNewEdge(HgDomain& domain, CliqueVar a, CliqueVar b);
    void moveLiteral(CliqueVar from, CliqueVar to);

    // ---- extraction ----
    // Cliques of the model rows over the domain's bounds: set-packing rows
    // directly; with transformRows every other row side, rewritten over the
    // column replacements and normalised, through cliquesFromNormalizedRow.
    void extractCliquesFromModel(HgDomain& domain, const HgLp& model, const std::vector<int>& rowStart,
                                 const std::vector<int>& rowIndex, const std::vector<double>& rowValue, double feastol,
                                 bool transformRows = true);
    // A normalised row sum vals y <= rhs, every y_k in [0, upper - lower]
    // standing for x - lower (orientation 1) or upper - x (255): the variable
    // bounds its binaries imply for the other columns, and its cliques.
    void cliquesFromNormalizedRow(HgDomain& domain, const HgLp& model, const std::vector<int>& inds,
                                  const std::vector<double>& vals, const std::vector<std::uint8_t>& orientation,
                                  double rhs, std::vector<int>& order,
                                  std::vector<std::pair<double, CliqueVar>>& cliqueBuffer, double feastol);
    void extractCliquesFromModel(HgMipSolver& mipsolver);
    // Cliques, tightened integer bounds and variable bounds of one row
    // sum vals x <= rhs (a cut or an aggregated row). The table's growth per
    // call is capped relative to `setupMembers`, the member count when the
    // solve's table was set up (-1: the count recorded by markSetupMembers).
    void extractCliquesFromRow(HgDomain& domain, const HgLp& model, const int* inds, const double* vals, int len,
                               double rhs, double feastol, int setupMembers = -1);
    // Records the current member count as the base of the growth cap above.
    void markSetupMembers() { setupMemberCount = totalMembers; }
    int setupMembers() const { return setupMemberCount; }
    // The objective cutoff row's cliques; runs only with objective propagation.
    void extractCliquesFromObjective(HgMipSolver& mipsolver);
    void extractCliquesFromCutoffRow(HgDomain& domain, const HgLp& model, const int* inds, const double* vals,
                                     int len, int numBinary, double rhs, double feastol);

    // ---- separation ----
    void separateCliqueCuts(HgDomain& domain, const std::vector<double>& sol, std::vector<CliqueCut>& cuts,
                            double feastol, std::int64_t queryBudget = INT64_MAX);
    std::vector<std::vector<CliqueVar>> findMaximumCliques(const std::vector<CliqueVar>& lits, double feastol);
    void searchCliques(CliqueSearchData& data, int p, CliqueVar* X, int x);
    int subsumeCliques(HgDomain& domain, std::vector<CliqueVar>& clique);

    // ---- rebuilding ----
    // For a model whose columns were renumbered (colMap: old -> new or -1);
    // `keep` flags the new columns that may still be in cliques.
    void rebuildForColumns(int ncols, const std::vector<std::uint8_t>& keep, const HgDomain& domain,
                           const std::vector<int>& colMap);
    // Takes the live cliques of another table over, for the given model.
    void buildFromTable(const HgLp& model, const HgCliqueTable& source);
    void takeOver(HgCliqueTable& other);

    // ---- merging ----
    void mergeCliques(HgDomain& domain, int nonzeros);
    void extendClique(HgDomain& domain, std::vector<CliqueVar>& clique);
    // Variable bounds implied by a row's binaries go to the implication
    // store of the domain's MIP (nothing is kept for a domain without one).
    void recordVarUpperBound(HgDomain& domain, int col, int binCol, double coef, double constant);
    void recordVarLowerBound(HgDomain& domain, int col, int binCol, double coef, double constant);
    virtual ~HgCliqueTable() = default;

private:
    static std::uint64_t pairKey(CliqueVar a, CliqueVar b) {
        if (b.col < a.col) std::swap(a, b);
        return static_cast<std::uint64_t>(a.word()) | (static_cast<std::uint64_t>(b.word()) << 32);
    }
    void fixImpliedByOneLiteral(HgDomain& domain, int col, int val);
    void detachMember(int pos, int id);
    void attachMember(int pos, int id);
    void freeRecord(int id);
    bool makeTrue(HgDomain& domain, CliqueVar v);   // false on infeasibility
    bool makeFalse(HgDomain& domain, CliqueVar v);  // false on infeasibility
    bool fixFalseCounted(HgDomain& domain, CliqueVar v);
    bool handleFalseLiteral(HgDomain& domain, CliqueVar v);
    void gatherCandidates(HgDomain& domain, const std::vector<CliqueVar>& K, CliqueVar r, std::vector<CliqueVar>& cands);
    void filterAndComplete(const std::vector<CliqueVar>& K, CliqueVar r, std::vector<CliqueVar>& cands);
    void knapsackScan(HgDomain& domain, std::vector<std::pair<double, CliqueVar>>& bins, double capacity,
                      double feastol, std::int64_t limit, bool respectLimit);

    std::vector<CliqueVar> memberPool;
    std::vector<HgHashTree<CliqueSet>> largeCliqueTrees;
    std::vector<HgHashTree<SizeTwoCliqueSet>> pairCliqueTrees;
    std::unordered_map<std::uint64_t, int> pairCliqueIndex;
    std::set<std::pair<int, int>> freeRanges;
    std::vector<int> freeIds;
    std::vector<CliqueRecord> cliqueRecords;
    std::vector<int> literalCliqueCount;
    std::vector<CliqueVar> pendingFalse;
    std::vector<int> replacementOfCol;
    std::vector<ColumnReplacement> replacements;
    std::vector<int> removedOrigins;
    std::vector<std::pair<int, CliqueVar>> mergeAdditions;
    std::vector<std::uint8_t> literalMarks;
    std::vector<std::uint8_t> colRetired;
    std::vector<int> hitCounter;
    std::vector<int> hitList;
    // Scratch of the neighbourhood query: per literal (index 2 col + val) the
    // epoch of the query that last stamped it.
    mutable std::vector<std::uint32_t> literalStamp_;
    mutable std::uint32_t stampEpoch_ = 0;
    HgRandomGenerator rng;
    int fixCount = 0;
    int totalMembers = 0;
    int memberLimit = INT_MAX;
    int setupMemberCount = 0;
    int parallelThreshold = INT_MAX;
    bool presolveActive = false;
    std::int64_t queryCount = 0;
    bool inImpliedFixing = false;
    std::vector<CliqueVar> impliedQueue;
    // Work buffers of the row extraction, reused from row to row. The domain
    // does not change while a row's variable bounds are recorded.
    struct BoundTarget {
        int col;
        double val;
        double lower;
        double upper;
        double range;
        bool integer;
        bool upperSide;  // the entry stands for x - lower
    };
    std::vector<BoundTarget> boundTargets;
    std::vector<std::pair<double, CliqueVar>> rowBinaries;
    std::vector<int> rowBinaryPos;
    std::vector<int> rowOtherPos;
    std::vector<CliqueVar> scanClique;
};

// The symmetry result is owned beside the clique table by the MIP data.
#include "tarvos/mip/symmetry/hg_symmetry.h"
