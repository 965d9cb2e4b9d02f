#pragma once
// What MIP presolve's probing uses of the MIP working data: the global
// domain, the clique table and the implication store, reached through this
// interface so that presolve stays below the MIP solver. The MIP solver
// implements it for its own data; every index is a column or row of the
// model presolve works on (reduced indices).
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

struct HgLp;

namespace presolve {

struct HgMipPresolveData;

class HgPresolveMipLink {
public:
    virtual ~HgPresolveMipLink() = default;

    // ---- the working data for presolve's current model
    // Rebuilds domain, clique table, implications and pools after presolve
    // renumbered the columns (newColIndex: old column -> new or -1);
    // linearColumns flags the new columns transformed only linearly.
    virtual void rebuildForModel(const std::vector<int>& newColIndex, const std::vector<std::uint8_t>& linearColumns) = 0;
    // Presolve replaced column col by x = scale * x' + constant.
    virtual void transformColumn(int col, double scale, double constant) = 0;
    // Row-wise copy of the current matrix and per-row data for propagation;
    // the domain starts again from the model's bounds.
    virtual void prepareDomainPropagation() = 0;
    virtual void propagate() = 0;
    virtual bool infeasible() const = 0;
    virtual const std::vector<double>& colLower() const = 0;
    virtual const std::vector<double>& colUpper() const = 0;
    virtual const std::vector<int>& changedColumns() const = 0;
    virtual bool isSubMip() const = 0;
    // starts or stops the MIP clock of presolve's probing
    virtual void probingClock(bool start) = 0;
    // set by the first probing call and never cleared
    virtual bool& cliquesExtracted() = 0;

    // ---- clique table
    virtual void setCliquePresolveMode(bool on) = 0;
    virtual void setCliqueEntryLimit(int limit) = 0;
    virtual int cliqueEntries() const = 0;
    virtual int cliqueEntryLimit() const = 0;
    virtual int numCliques() const = 0;
    virtual std::int64_t cliqueQueries() const = 0;
    virtual int numCliqueSubstitutions() const = 0;
    virtual bool cliqueSubstituted(int col) const = 0;
    // cliques of set-packing rows, and with allRows those of every row
    virtual void extractCliques(bool allRows) = 0;
    virtual void extractCliquesFromObjective(double upperLimit) = 0;
    virtual void removeFixedColumns() = 0;
    virtual void mergeCliques() = 0;
    virtual int literalImplicationCount(int col, int val) const = 0;
    // the number of cliques holding the literal (col, val)
    virtual int literalCliqueCount(int col, int val) const = 0;
    // the literals (colA, valA) and (colB, valB) share a clique
    virtual bool literalsShareClique(int colA, int valA, int colB, int valB) = 0;
    // rows whose set-packing clique turned out redundant, and literals
    // (column, value) that merging added to a row's clique; both lists are
    // handed over once and then emptied
    virtual void takeCliqueRowChanges(std::vector<int>& deletedRows,
                                      std::vector<std::pair<int, std::pair<int, int>>>& extensions) = 0;
    // cliques among the given literals (column, value): each result lists
    // positions into the input
    virtual std::vector<std::vector<int>> findCliquesAmongLiterals(const std::vector<std::pair<int, int>>& literals,
                                                                   double tolerance) = 0;

    // ---- implications
    virtual bool probeColumn(int col, int& numReductions) = 0;
    virtual std::int64_t numImplications() const = 0;
    virtual int numImplicationSubstitutions() const = 0;
    // an empty callback removes it
    virtual void setLiftingCallback(std::function<void(int row, int col, int val, double delta)> callback) = 0;
    // Moves the column substitutions found so far into presolve's lists.
    virtual void takeSubstitutions(HgMipPresolveData& data) = 0;

    // ---- cut pool
    // Stores a row that an earlier restart took from the cut pool into the
    // model back in the pool: sum vals[k] x[inds[k]] <= rhs, columns in
    // ascending order, propagated, no clique extraction. False when there
    // is no pool to take it: the row then stays in the model.
    virtual bool returnCutToPool(std::vector<int>& /*inds*/, std::vector<double>& /*vals*/, double /*rhs*/,
                                 bool /*integral*/) {
        return false;
    }
};

}  // namespace presolve
