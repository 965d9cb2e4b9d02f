#pragma once
// Conflict analysis of infeasible local domains: the bound change that made
// the domain infeasible, or the row found infeasible, is explained by the
// bound changes it used; changes derived by row propagation are replaced by
// the changes their row used at that moment, until only branching and other
// unexplained changes remain. Changes implied by the global domain are left
// out. The resulting set cannot hold at once for any feasible point and goes
// to the conflict pool. Proof rows of infeasible LPs are not analysed yet.
class HgDomain;
class HgConflictPool;

// Returns whether a conflict was stored.
bool analyzeConflict(HgDomain& domain, HgConflictPool& pool);
inline void analyzeProofConflict(HgDomain&, const int*, const double*, int, double, HgConflictPool&) {}
