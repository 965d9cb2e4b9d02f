// Blocked clause elimination (letter b): a clause all of whose resolvents on
// one of its literals are tautologies is removed, the literal kept as witness.
#include "maxsat/mxpr/pass_frame.h"

namespace mxpr {

// Walks the touched non-label variables and tries both literals of each. A try has two phases: it
// first collects the blocked clauses of the literal by reading only, then logs and removes them.
// The trace receives a clause's literals before the clause is removed.
int Preprocessor::tryBCE(int lit) {
    const auto& pos = instance.occurrences[static_cast<std::size_t>(lit)];
    const auto& neg = instance.occurrences[static_cast<std::size_t>(lit_neg(lit))];
    std::vector<int> blocked;
    for (int c : pos) {
        const Clause& cl = instance.clauses[static_cast<std::size_t>(c)];
        if (cl.lits.empty()) continue;
        // With no clause holding the negated literal this stays true, so a pure literal's
        // non-empty clauses all go.
        bool all = true;
        for (int d : neg) {
            const Clause& dl = instance.clauses[static_cast<std::size_t>(d)];
            bool taut = false;
            // The literal itself is left out, or every pair would count as a tautology.
            for (int e : cl.lits)
                if (e != lit && dl.contains(lit_neg(e))) {
                    taut = true;
                    break;
                }
            if (!taut) {
                all = false;
                break;
            }
        }
        if (all) blocked.push_back(c);
    }
    for (int c : blocked) {
        trace.pushBlockedClause(lit, instance.clauses[static_cast<std::size_t>(c)].lits);
        instance.removeClause(c);
    }
    return static_cast<int>(blocked.size());
}

int Preprocessor::doBCE() {
    if (!beginPass(1)) return 0;
    std::vector<int> cands = instance.changes.allTouchedVariables("BCE");
    sortByOccurrences(instance, log, cands);
    const int done = runPass({1, true, false}, std::move(cands), [&](int v) {
        if (instance.labelMask[static_cast<std::size_t>(v)] != 0) return 0;
        return tryBCE(neg_lit(v)) + tryBCE(pos_lit(v));
    });
    log.end(1);
    return done;
}

}  // namespace mxpr
