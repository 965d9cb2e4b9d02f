#pragma once
// Conflict analysis entry points are members of HgDomain (analyzeConflict,
// analyzeProofConflict, analyzeProofConflictGivenActivity); this header keeps
// the free forms that report whether the pool received a conflict, and the
// observers through which tests see what the analysis and the objective
// propagation learn.
#include <vector>

#include "tarvos/mip/domain/hg_conflict_pool.h"
#include "tarvos/mip/domain/hg_domain.h"

inline bool analyzeConflict(HgDomain& domain, HgConflictPool& pool) {
    const int before = pool.numConflicts();
    const int slots = pool.numSlots();
    domain.analyzeConflict(pool);
    return pool.numConflicts() != before || pool.numSlots() != slots;
}
inline void analyzeProofConflict(HgDomain& domain, const int* inds, const double* vals, int len, double rhs,
                                 HgConflictPool& pool) {
    domain.analyzeProofConflict(inds, vals, len, rhs, pool);
}

// Called with every stored conflict (implied null) and reconvergence cut
// (the implied change that the set forces), before pool adjustments.
using HgConflictObserver = void (*)(const HgDomain& domain, const std::vector<HgDomain::PositionedChange>& set,
                                    const HgBoundChange* implied);
void setConflictObserver(HgConflictObserver observer);
HgConflictObserver conflictObserver();

// Called with every bound change that objective propagation applies, and
// with column -1 when it finds the domain infeasible.
using HgObjectiveBoundObserver = void (*)(const HgDomain& domain, const HgBoundChange& change, double upperLimit);
void setObjectiveBoundObserver(HgObjectiveBoundObserver observer);
