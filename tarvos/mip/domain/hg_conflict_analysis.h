#pragma once
// Conflict analysis of infeasible local domains and of proof rows: nothing
// is learned yet, so the conflict pool stays empty.
class HgDomain;
class HgConflictPool;

inline void analyzeConflict(HgDomain&, HgConflictPool&) {}
inline void analyzeProofConflict(HgDomain&, const int*, const double*, int, double, HgConflictPool&) {}
