/*
 * Implements presolve's link interface on top of one MIP solver, so that presolve can probe and
 * collect cliques through virtual calls. The class itself holds two references, a copy of the
 * clique entry limit and three cursors; the stores it works on belong to the solver's working
 * data.
 */
#pragma once
// The MIP working data as presolve's probing sees them: domain, clique table
// and implication store of one MIP solver, for the model presolve reduces in
// place (the solver's model pointer is pointed at it).
#include <cstdint>
#include <vector>

#include "tarvos/presolve/hpresolve_mip_link.h"

class HgMipSolver;
struct HgLp;

// Solver and model must outlive the link, which keeps references to both. A renumbering of the
// columns has to be followed by rebuildForModel, as the stores are indexed by column.
class HgMipPresolveLink : public presolve::HgPresolveMipLink {
public:
    // The solver must own its working data; its model becomes `model`.
    HgMipPresolveLink(HgMipSolver& solver, HgLp& model);

    void rebuildForModel(const std::vector<int>& newColIndex, const std::vector<std::uint8_t>& linearColumns) override;
    void transformColumn(int col, double scale, double constant) override;
    void prepareDomainPropagation() override;
    void propagate() override;
    bool infeasible() const override;
    const std::vector<double>& colLower() const override;
    const std::vector<double>& colUpper() const override;
    const std::vector<int>& changedColumns() const override;
    bool isSubMip() const override;
    void probingClock(bool start) override;
    bool& cliquesExtracted() override;

    void setCliquePresolveMode(bool on) override;
    void setCliqueEntryLimit(int limit) override;
    int cliqueEntries() const override;
    int cliqueEntryLimit() const override { return entryLimit_; }
    int numCliques() const override;
    std::int64_t cliqueQueries() const override;
    int numCliqueSubstitutions() const override;
    bool cliqueSubstituted(int col) const override;
    int literalCliqueCount(int col, int val) const override;
    bool literalsShareClique(int colA, int valA, int colB, int valB) override;
    void extractCliques(bool allRows) override;
    void extractCliquesFromObjective(double upperLimit) override;
    void removeFixedColumns() override;
    void mergeCliques() override;
    int literalImplicationCount(int col, int val) const override;
    void takeCliqueRowChanges(std::vector<int>& deletedRows,
                              std::vector<std::pair<int, std::pair<int, int>>>& extensions) override;
    std::vector<std::vector<int>> findCliquesAmongLiterals(const std::vector<std::pair<int, int>>& literals,
                                                           double tolerance) override;

    bool probeColumn(int col, int& numReductions) override;
    std::int64_t numImplications() const override;
    int numImplicationSubstitutions() const override;
    void setLiftingCallback(std::function<void(int, int, int, double)> callback) override;
    // Drains the substitutions: what one call delivers is not delivered again.
    void takeSubstitutions(presolve::HgMipPresolveData& data) override;
    bool returnCutToPool(std::vector<int>& inds, std::vector<double>& vals, double rhs, bool integral) override;

private:
    HgMipSolver& solver_;
    HgLp& model_;
    // The largest int, in effect no cap, until setCliqueEntryLimit is called; rebuildForModel
    // restores it.
    int entryLimit_ = 2147483647;
    // Numbers of records already handed out from the clique table's removed-row, addition and
    // replacement lists. They advance in the take methods and restart at 0 in rebuildForModel.
    std::size_t removedRowsTaken_ = 0;
    std::size_t additionsTaken_ = 0;
    std::size_t replacementsTaken_ = 0;
};
