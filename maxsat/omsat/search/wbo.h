#pragma once
// Weight-based unsatisfiability search: every soft clause is guarded by an
// assumption literal; each core raises the lower bound by its smallest
// weight, relaxes its clauses (splitting heavier ones) under an exactly-one
// constraint, and the solver is rebuilt. Optional stratification by weight
// and symmetry breaking between relaxation literals of repeated cores.
#include <set>

#include "maxsat/omsat/search/maxsat.h"

namespace omsat {

class WBO : public MaxSAT {
public:
    bool init() override;
    zk::result_status search() override;
    bool rebuildWeightSolver(std::int32_t strategy);
    bool rebuildSolver();
    bool rebuildHardSolver();

    std::int32_t symmetryClauses() const { return symmetryClauseCount; }

protected:
    // Weight levels of the stratification (the next lower weight; the level by diversity).
    std::uint64_t nextLowerWeight(std::uint64_t t) const;
    std::uint64_t nextDiverseWeight(std::uint64_t t) const;

private:
    zk::result_status hardClauseCheck();
    void addAssumptionLiterals();
    zk::result_status coreSearch();
    zk::result_status stratifiedSearch();
    std::uint64_t coreWeight(const lits_t& core) const;
    void relaxCore(const lits_t& core, std::uint64_t w);
    void addExactlyOne(const lits_t& x);
    bool rebuild(const char* fn, const char* text, int softs);

    std::uint64_t currentSoftCount = 0;  // soft clauses loaded by the last weight rebuild
    std::int32_t weightStrategy = 0;     // 0 none, 1 weight-based, 2 diversity-based
    lits_t assumptions;

protected:
    // Symmetry breaking between relaxation literals of clauses relaxed in
    // the same core and again in a later one: one log entry per soft clause,
    // each relaxation recorded with its core number and literal; the
    // clauses go to the formula's hard clauses before a rebuild.
    void initSymmetryLog();
    void logRelaxation(std::uint64_t i);
    void addSymmetryClauses();

    bool symmetryEnabled = true;
    std::vector<std::int32_t> symmetryIndexes;
    std::vector<std::vector<std::int32_t>> symmetryLog;
    std::vector<lits_t> symmetryLits;
    std::set<std::pair<std::int32_t, std::int32_t>> symmetryPairs;
    std::int32_t symmetryLimit = 2147483647;
};

}  // namespace omsat
