#pragma once
// Conflict analysis entry points are members of HgDomain (analyzeConflict,
// analyzeProofConflict, analyzeProofConflictGivenActivity); this header keeps
// the free forms that report whether the pool received a conflict.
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
