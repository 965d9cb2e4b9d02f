/*
 * Solves unweighted formulas by raising a lower bound until it meets a model's cost. The search
 * first checks that the formula and encoding are supported, then loads the relaxed clauses and
 * calls the solver once without assumptions to get an upper bound. Later calls assume soft clauses
 * satisfied; each unsatisfiable answer adds one to lowerBound and frees the core's soft clauses,
 * whose literals are then counted by one growing totalizer. The bound k and the remaining soft
 * clauses are passed as assumptions.
 */
#include "maxsat/omsat/search/msu3.h"

#include "framework/logs/log.h"

namespace omsat {

namespace {
using zk::result_status;
using zk::logs::category_type;
using zk::logs::level_type;

void refuse_encoding(int code) {
    ZK_LOG(level_type::error, category_type::msat, "omsat::MSU3::search",
           "Error: Currently algorithm MSU3 with iterative encoding only supports the totalizer encoding (%d)", code);
    ZK_LOG(level_type::error, category_type::msat, "omsat::MSU3::search", "%s", "s UNKNOWN");
}
}  // namespace

zk::result_status MSU3::search() {
    // Each core raises the bound by exactly one, which is only right when falsifying a soft clause
    // costs one.
    if (formula->problem_type == WEIGHTED) {
        ZK_LOG(level_type::error, category_type::msat, "omsat::MSU3::search", "%s",
               "Error: Currently algorithm MSU3 does not support weighted Max SAT instances.");
        ZK_LOG(level_type::error, category_type::msat, "omsat::MSU3::search", "%s", "s UNKNOWN");
        return result_status::error;
    }
    if (incrementalStrategy == INCREMENTAL_ITERATIVE && cardinalityEncoding != CARD_TOTALIZER) {
        refuse_encoding(cardinalityEncoding);
        return result_status::error;
    }
    printConfiguration();
    const result_status r = MSU3_iterative();
    if (r != result_status::error) printAnswer(r);
    return r;
}

bool MSU3::rebuildSolver() {
    return rebuildWithRelaxedSofts("omsat::MSU3::rebuildSolver", 1);
}

zk::result_status MSU3::MSU3_iterative() {
    // Needed besides the check in search, which lets other encodings through when the strategy is
    // not iterative.
    if (cardinalityEncoding != CARD_TOTALIZER) {
        refuse_encoding(cardinalityEncoding);
        return result_status::error;
    }
    // One fresh literal serves both roles: true relaxes the clause, while assuming its negation
    // demands that the clause holds.
    for (Soft& s : formula->soft_clauses) {
        glcs::Lit l = formula->newLiteral();
        s.relaxation_vars.push_back(l);
        s.assumption = glcs::toInt(l);
        objectiveLits.push_back(l);
    }
    if (!rebuildSolver()) return failedStatus();
    lits_t assumptions, joinLits, activeLits, encodingAssumptions;
    Encoder enc(INCREMENTAL_ITERATIVE, CARD_TOTALIZER, AMO_LADDER, PB_SWC);
    enc.setSolvers(glcsSolver, cdstSolver);
    enc.setSolverUnit(unit);
    activeSoft.assign(formula->soft_clauses.size(), false);
    for (std::size_t i = 0; i < formula->soft_clauses.size(); ++i) coreMapping[formula->soft_clauses[i].assumption] = i;
    for (;;) {
        const result_status r = solve(assumptions);
        if (r == result_status::sat) {
            std::vector<glcs::lbool>& model = unitModel();
            ++modelCount;
            const std::uint64_t cost = computeCostModel(model);
            storeModel(model);
            upperBound = boundOf(cost);
            printBound(upperBound);
            // The first model is a model of the hard clauses alone; the first
            // model under the soft assumptions is the optimum (a free first
            // model too is followed by that call).
            if (modelCount != 1) {
                lowerBound = upperBound;
                return result_status::optimum;
            }
            for (glcs::Lit l : objectiveLits) assumptions.push_back(~l);
            continue;
        }
        if (r != result_status::unsat) return stoppedStatus(r);
        ++lowerBound;
        ++coreCount;
        if (modelCount == 0) return result_status::unsat;
        // The stored model already costs this much, so it is optimal. With a first model of cost 2
        // and a bound starting at 0, the second core ends the search here.
        if (lowerBound == upperBound) return result_status::optimum;
        const lits_t& core = unitConflict(assumptions);
        coreSizeSum += core.size();
        if (core.empty()) {  // the hard part with the encoded bound is unsatisfiable
            lowerBound = upperBound;
            return result_status::optimum;
        }
        activateCoreSofts(core, activeSoft, joinLits);
        activeLits.clear();
        // Cleared only now, because unitConflict above takes the assumptions of the failed call.
        assumptions.clear();
        for (std::size_t j = 0; j < formula->soft_clauses.size(); ++j) {
            if (activeSoft[j]) activeLits.push_back(formula->soft_clauses[j].relaxation_vars[0]);
            else assumptions.push_back(~glcs::toLit(formula->soft_clauses[j].assumption));
        }
        // The bound in terms of the working formula.
        const std::int64_t k = static_cast<std::int64_t>(lowerBound - boundOf(0));
        bool ok = true;
        // A core may hold only totalizer assumptions; joinLits is then empty and just the bound
        // moves.
        if (enc.hasCardEncoding()) {
            if (!joinLits.empty()) enc.joinEncoding(joinLits, k);
            // At most k of k literals excludes nothing, so no totalizer is built yet. A first core
            // of one soft clause gives k = 1 with one active literal; a first core of three builds
            // "at most 1 of 3".
            ok = enc.incUpdateCardinality(lits_t(), activeLits, k, encodingAssumptions);
        } else if (k != static_cast<std::int64_t>(activeLits.size())) {
            const bool built = enc.buildCardinality(activeLits, k);
            ok = enc.incUpdateCardinality(lits_t(), activeLits, k, encodingAssumptions) && built;
        } else {
            encodingAssumptions.clear();
        }
        if (!ok) return failedStatus();
        // As an assumption, the bound can be loosened in the next round; a clause would fix it for
        // good.
        assumptions.insert(assumptions.end(), encodingAssumptions.begin(), encodingAssumptions.end());
    }
}

}  // namespace omsat
