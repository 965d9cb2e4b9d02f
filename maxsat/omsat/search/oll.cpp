/*
 * Computes a minimum-cost assignment by solving repeatedly under assumptions: a soft clause is
 * demanded by assuming its own literal false. Both search loops start with a call without
 * assumptions, then use models to lower upperBound and cores to raise lowerBound until the gap
 * closes. The members of a core give up their assumptions, wholly or by the core's weight, and a
 * totalizer output takes their place. Outputs in play live in outputSet, while outputMap tells
 * which encoder, position and weight belong to each. The soft literals must exist and be loaded by
 * rebuildSolver before coreMapping is filled and the first solve runs.
 */
#include "maxsat/omsat/search/oll.h"

#include <set>

#include "framework/logs/log.h"

namespace omsat {

namespace {
using zk::result_status;
using zk::logs::category_type;
using zk::logs::level_type;
}  // namespace

bool OLL::init() {
    MaxSAT::init();
    // Only the weighted loop reads the level, and it overwrites this value with the maximum weight
    // before its first solve.
    weightLevel = 1;
    return true;
}

zk::result_status OLL::search() {
    // Tested before the formula gains any literal, because both loops read totalizer inputs and
    // outputs directly and extend the bound in place.
    if (cardinalityEncoding != CARD_TOTALIZER) {
        ZK_LOG(level_type::error, category_type::msat, "omsat::OLL::search",
               "Error: Currently algorithm OLL with iterative encoding only supports the totalizer encoding (%d).",
               cardinalityEncoding);
        ZK_LOG(level_type::error, category_type::msat, "omsat::OLL::search", "%s", "s UNKNOWN");
        // A setting the search cannot take is an error of the run (as in
        // OLL_ITER and MSU3), not the "unknown" of a search without answer.
        return result_status::error;
    }
    printConfiguration();
    const result_status r = formula->problem_type == WEIGHTED ? weightedSearch() : unweightedSearch();
    // An error prints no answer; the other results, including a search stopped by a limit, do.
    if (r != result_status::error) printAnswer(r);
    return r;
}

// One new variable per clause plays two roles: true, it relaxes the clause; assumed false, it
// demands the clause. The integer form stored in assumption is the key used by coreMapping, so
// that map can be filled only after this has run.
void OLL::addSoftAssumptions() {
    for (Soft& s : formula->soft_clauses) {
        glcs::Lit r = formula->newLiteral();
        s.relaxation_vars.push_back(r);
        s.assumption = glcs::toInt(r);
    }
}

bool OLL::rebuildSolver() {
    return rebuildWithRelaxedSofts("omsat::OLL::rebuildSolver", 1);
}

std::shared_ptr<Encoder> OLL::newEncoder() { return iterativeTotalizer(); }

// A core of one soft clause fixes its relaxation literal; two or more
// members get a totalizer whose output 1 joins the soft items with weight w.
bool OLL::relaxCollected(const lits_t& softRelax, const lits_t& outputRelax, std::uint64_t w,
                         std::set<glcs::Lit>& outputSet) {
    if (softRelax.size() == 1 && outputRelax.empty()) {
        addClause(lits_t{softRelax[0]});
        return true;
    }
    // A core made of a single output gets no totalizer here: the caller has already replaced that
    // output by its successor through advanceOutput.
    if (softRelax.size() + outputRelax.size() < 2) return true;
    lits_t relax = softRelax;
    relax.insert(relax.end(), outputRelax.begin(), outputRelax.end());
    auto enc = newEncoder();
    // The core proves that at least one member is falsified, which is output 0 and is already paid
    // for in lowerBound. Bound 1 therefore asks for output 1, the first one that would cost
    // something new.
    if (!enc->buildCardinality(relax, 1)) return false;
    encoders.push_back(enc);
    const lits_t& outs = enc->totalizer().outputs();
    if (outs.size() > 1) {
        // The entry refers to its encoder by position, so encoders may only grow while outputMap
        // is in use; removing or reordering elements would redirect existing entries.
        outputMap[outs[1]] = {static_cast<std::int32_t>(encoders.size() - 1), 1, w};
        outputSet.insert(outs[1]);
    }
    return true;
}

void OLL::reportModel(std::uint64_t cost) {
    upperBound = boundOf(cost);
    // A pseudo-Boolean input without an objective only asks for satisfiability, so it gets no
    // bound line. Otherwise the constant part of the cost is added for printing only; upperBound
    // itself stays without it.
    if (!(formula->format == FORMAT_PB && !formula->objective))
        printBound(static_cast<std::uint64_t>(costConstant()) + upperBound);
}

// For an entry at bound 1 over four inputs, the totalizer is extended to bound 2 and output 2
// (three or more falsified) comes into play. An entry at bound 3 has no successor, since 4 is not
// below the four outputs, and its chain ends there.
void OLL::advanceOutput(const output_entry& e, std::uint64_t weight, std::set<glcs::Lit>& outputs) {
    Encoder& enc = *encoders[static_cast<std::size_t>(e.encoderIndex)];
    lits_t scratch;
    const lits_t inputs = enc.totalizer().inputs();
    enc.incUpdateCardinality(lits_t(), inputs, static_cast<std::int64_t>(e.bound + 1), scratch);
    // Read after the update, since the extension may have lengthened the list.
    const lits_t& outs = enc.totalizer().outputs();
    if (e.bound + 1 < outs.size()) {
        const glcs::Lit o = outs[e.bound + 1];
        outputMap[o] = {e.encoderIndex, e.bound + 1, weight};
        outputs.insert(o);
    }
}

zk::result_status OLL::unweightedSearch() {
    addSoftAssumptions();
    if (!rebuildSolver()) return failedStatus();
    const std::size_t n = formula->soft_clauses.size();
    relaxedSoft.assign(n, false);
    for (std::size_t i = 0; i < n; ++i) coreMapping[formula->soft_clauses[i].assumption] = i;
    lits_t assumptions;
    std::set<glcs::Lit> outputSet;
    encoders.clear();
    const bool opb_without_objective = formula->format == FORMAT_PB && !formula->objective;
    for (;;) {
        // The first pass assumes nothing, so it decides whether the hard clauses have a model at
        // all. The soft literals are assumed only after that.
        const result_status r = solve(assumptions);
        if (r == result_status::sat) {
            ++modelCount;
            std::vector<glcs::lbool>& model = unitModel();
            const std::uint64_t cost = computeCostModel(model);
            storeModel(model);
            reportModel(cost);
            // From the second model on, all unrelaxed clauses and all outputs in play were assumed
            // and held. The model then costs no more than the cores found so far have proved
            // necessary, so it is optimal.
            if (modelCount != 1 || upperBound == lowerBound) {
                lowerBound = upperBound;
                return result_status::optimum;
            }
            if (cost == 0) return opb_without_objective ? result_status::sat : result_status::optimum;
            for (const Soft& s : formula->soft_clauses) assumptions.push_back(~glcs::toLit(s.assumption));
            continue;
        }
        if (r != result_status::unsat) return stoppedStatus(r);
        ++lowerBound;
        ++coreCount;
        // Without an earlier model this was the call without assumptions, so the hard clauses
        // themselves conflict.
        if (modelCount == 0) return result_status::unsat;
        if (lowerBound == upperBound) return result_status::optimum;
        // The solver assumed ~r but reports r: core members appear in the polarity of the map keys
        // and can be looked up, or added as a clause, without negation.
        const lits_t core = unitConflict(assumptions);
        coreSizeSum += core.size();
        if (core.empty()) {
            lowerBound = upperBound;
            return result_status::optimum;
        }
        // With four soft clauses and a core {r0, r1, r2}, the next assumptions are ~r3 and ~o1, o1
        // being output 1 of the new totalizer. If {r3, o1} is the next core, o2 replaces o1, and a
        // second totalizer over r3 and o1 adds its own output 1.
        lits_t softRelax, outputRelax;
        for (glcs::Lit c : core) {
            auto sm = coreMapping.find(glcs::toInt(c));
            if (sm != coreMapping.end()) {
                relaxedSoft[sm->second] = true;
                softRelax.push_back(c);
                continue;
            }
            auto om = outputMap.find(c);
            if (om == outputMap.end()) continue;
            const output_entry e = om->second;
            outputSet.erase(c);
            outputRelax.push_back(c);
            advanceOutput(e, 1, outputSet);
        }
        if (!relaxCollected(softRelax, outputRelax, 1, outputSet)) return failedStatus();
        // Rebuilt from scratch, because a core can remove items from anywhere in the list.
        assumptions.clear();
        for (std::size_t i = 0; i < formula->soft_clauses.size(); ++i)
            if (!relaxedSoft[i]) assumptions.push_back(~glcs::toLit(formula->soft_clauses[i].assumption));
        for (glcs::Lit o : outputSet) assumptions.push_back(~o);
    }
}

std::uint64_t OLL::nextLowerWeight(std::uint64_t w, const std::set<glcs::Lit>& outputs) const {
    return next_lower_weight(formula->soft_clauses, outputs, outputMap, w);
}

// The level goes down one weight at a time until the items at or above it
// average more than 1.25 items per distinct weight, or until every item
// counts. After the first model the current level is tested first.
std::uint64_t OLL::nextDiverseWeight(std::uint64_t w, const std::set<glcs::Lit>& outputs) const {
    // Relaxed soft clauses are included here and in the count below, so the two totals can become
    // equal.
    const std::uint64_t all = formula->soft_clauses.size() + outputs.size();
    bool again = false;
    for (;;) {
        const std::uint64_t before = w;
        const bool lowered = modelCount > 1 || again;
        if (lowered) w = nextLowerWeight(w, outputs);
        std::uint64_t count = 0, distinct = 0;
        items_at_or_above(formula->soft_clauses, outputs, outputMap, w, count, distinct);
        // With weights 10, 7 and 7, level 10 gives 1 / 1 = 1.0 and is too thin; level 7 gives 3 /
        // 2 = 1.5 and is taken. Clauses sharing few distinct weights tend to give cores that need
        // little splitting.
        if (distinct != 0 && static_cast<float>(count) / static_cast<float>(distinct) > 1.25f) return w;
        if (count == all) return w;
        if (lowered && w == before) return w;  // at 1 with nothing lighter: every item of weight 1 or more counts
        again = true;
    }
}

zk::result_status OLL::weightedSearch() {
    addSoftAssumptions();
    if (!rebuildSolver()) return failedStatus();
    relaxedSoft.assign(formula->soft_clauses.size(), false);
    for (std::size_t i = 0; i < formula->soft_clauses.size(); ++i) coreMapping[formula->soft_clauses[i].assumption] = i;
    std::set<glcs::Lit> outputSet;
    encoders.clear();
    lits_t assumptions;
    weightLevel = formula->maximum_weight;
    // Captures by reference and must be called again after a change to weightLevel, relaxedSoft,
    // outputSet or a weight; until then the solver would be asked about the old items.
    auto rebuild_assumptions = [&]() {
        assumptions.clear();
        for (std::size_t i = 0; i < formula->soft_clauses.size(); ++i) {
            const Soft& s = formula->soft_clauses[i];
            if (!relaxedSoft[i] && s.weight >= weightLevel) assumptions.push_back(~glcs::toLit(s.assumption));
        }
        for (glcs::Lit o : outputSet)
            if (outputMap[o].weight >= weightLevel) assumptions.push_back(~o);
    };
    for (;;) {
        const result_status r = solve(assumptions);
        if (r == result_status::sat) {
            std::vector<glcs::lbool>& model = unitModel();
            ++modelCount;
            const std::uint64_t cost = computeCostModel(model);
            // A later model can be worse than the best one, since items below the level are not
            // assumed, so only an improvement is stored.
            if (boundOf(cost) < upperBound || modelCount == 1) {
                storeModel(model);
                reportModel(cost);
            }
            // A model at the lower bound ends the search only once nothing is
            // left below the level: the levels go on down to that point.
            if (modelCount == 1) {
                weightLevel = nextDiverseWeight(weightLevel, outputSet);
                rebuild_assumptions();
                continue;
            }
            // Relaxed clauses are counted as well, so the level has to reach the lightest weight
            // in the list before the search may stop.
            std::uint64_t below = 0;
            for (const Soft& s : formula->soft_clauses)
                if (s.weight < weightLevel) ++below;
            for (glcs::Lit o : outputSet)
                if (outputMap[o].weight < weightLevel) ++below;
            if (below == 0) {
                lowerBound = upperBound;
                return result_status::optimum;
            }
            weightLevel = nextDiverseWeight(weightLevel, outputSet);
            rebuild_assumptions();
            continue;
        }
        if (r != result_status::unsat) return stoppedStatus(r);
        const lits_t core = unitConflict(assumptions);
        // The smallest weight in the core is what every member can pay, hence the amount by which
        // the lower bound may rise. The maximum value marks a core in which no known item was
        // found.
        std::uint64_t u = UINT64_MAX;
        for (glcs::Lit c : core) {
            auto sm = coreMapping.find(glcs::toInt(c));
            if (sm != coreMapping.end()) u = std::min(u, formula->soft_clauses[sm->second].weight);
            auto om = outputMap.find(c);
            if (om != outputMap.end()) u = std::min(u, om->second.weight);
        }
        ++coreCount;
        if (modelCount == 0) return result_status::unsat;
        if (core.empty() || u == UINT64_MAX) {  // no assumption took part: the bound is proved
            lowerBound = upperBound;
            return result_status::optimum;
        }
        lowerBound += u;
        if (lowerBound >= upperBound) {
            lowerBound = upperBound;
            return result_status::optimum;
        }
        coreSizeSum += core.size();
        lits_t softRelax, outputRelax;
        for (glcs::Lit c : core) {
            auto sm = coreMapping.find(glcs::toInt(c));
            if (sm != coreMapping.end()) {
                const std::uint64_t i = sm->second;
                // With members of weight 5 and 3, u is 3: the first clause keeps weight 2 and its
                // own assumption, while a clone of weight 3 with a fresh literal enters the core
                // in its place. The total weight is unchanged.
                if (formula->soft_clauses[i].weight > u) {
                    formula->soft_clauses[i].weight -= u;
                    while (formula->n_vars < static_cast<std::uint64_t>(unitVarCount(unit))) ++formula->n_vars;
                    // Totalizers create variables in the solver too, so the formula's counter was
                    // first brought up to the solver's; otherwise this literal could reuse a taken
                    // number.
                    glcs::Lit rl = formula->newLiteral();
                    // Copied because adding a soft clause can reallocate the vector that holds the
                    // original.
                    const lits_t clause = formula->soft_clauses[i].clause;
                    formula->addSoftClauseWithVars(u, clause, lits_t{rl});
                    // The clone starts out relaxed, as it already belongs to this core. The push
                    // also keeps relaxedSoft as long as soft_clauses, which share their indices.
                    relaxedSoft.push_back(true);
                    unitNewVar(unit);
                    lits_t hc = clause;
                    hc.push_back(rl);
                    addClause(hc);
                    formula->soft_clauses.back().assumption = glcs::toInt(rl);
                    coreMapping[glcs::toInt(rl)] = formula->soft_clauses.size() - 1;
                    softRelax.push_back(rl);
                } else {
                    softRelax.push_back(c);
                    relaxedSoft[i] = true;
                }
                continue;
            }
            auto om = outputMap.find(c);
            if (om == outputMap.end()) continue;
            const output_entry e = om->second;
            if (e.weight == u) {
                outputSet.erase(c);
                outputRelax.push_back(c);
                advanceOutput(e, u, outputSet);
                continue;
            }
            // A heavier output is split: a copy of its totalizer carries the weight u.
            auto enc = newEncoder();
            // For an output at bound 1 with weight 5 and u = 2, the copy's output 1 joins the core
            // with weight 2 and its output 2 comes into play with the same weight. The original
            // stays in outputSet with weight 3.
            const lits_t inputs = encoders[static_cast<std::size_t>(e.encoderIndex)]->totalizer().inputs();
            if (!enc->buildCardinality(inputs, static_cast<std::int64_t>(e.bound))) return failedStatus();
            encoders.push_back(enc);
            const std::int32_t idx = static_cast<std::int32_t>(encoders.size() - 1);
            const glcs::Lit s = enc->totalizer().outputs()[e.bound];
            outputMap[s] = {idx, e.bound, u};
            outputRelax.push_back(s);
            outputMap[c] = {e.encoderIndex, e.bound, e.weight - u};
            // Passing a reference into the map is possible although advanceOutput inserts into it,
            // because std::map insertion does not move existing elements.
            advanceOutput(outputMap[s], u, outputSet);
        }
        if (!relaxCollected(softRelax, outputRelax, u, outputSet)) return failedStatus();
        rebuild_assumptions();
    }
}

}  // namespace omsat
