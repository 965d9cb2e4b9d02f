/*
 * Minimises the weight of falsified soft clauses by asking a SAT solver for ever cheaper models.
 * search() picks one of two loops: a single one over the whole objective, or one that closes a
 * level per distinct weight when the weights are lexicographic. Both first create relaxation
 * literals, then build a solver, then alternate between solving and tightening a bound through the
 * shared encoder. The best model is kept in formula->model, and lowerBound meets upperBound once
 * the optimum is proved.
 */
#include "maxsat/omsat/search/linear_su.h"

#include "framework/logs/log.h"
#include "maxsat/omsat/params.h"

namespace omsat {

namespace {
using zk::result_status;
}

// The base init must run first: it creates the encoder that receives the PB encoding here.
bool LinearSU::init() {
    MaxSAT::init();
    pbEncoding = param_int(pid::pb_encoding);
    bmoEnabled = param_bool(pid::linear_search_bmo);
    encoder->pb_encoding = pbEncoding;
    return true;
}

zk::result_status LinearSU::search() {
    // detectBMO also fills orderWeights, the list of levels that bmoSearch walks from heaviest to
    // lightest.
    if (formula->problem_type == WEIGHTED) isBmo = detectBMO();
    encoder->setSolvers(glcsSolver, cdstSolver);
    if (isBmo || formula->problem_type == UNWEIGHTED) print_Card_configuration(encoder->card_encoding);
    else print_PB_configuration(encoder->pb_encoding);
    result_status r = formula->problem_type == WEIGHTED && bmoEnabled && isBmo && !orderWeights.empty()
                          ? bmoSearch()
                          : plainSearch();
    if (r != result_status::error) printAnswer(r);
    return r;
}

// Must run once per search, before the solver is built from the formula's variables. A second run
// would give the soft clauses two relaxation literals and the objective twice its terms.
void LinearSU::addRelaxationLiterals() {
    for (Soft& s : formula->soft_clauses) {
        glcs::Lit l = formula->newLiteral();
        s.relaxation_vars.push_back(l);
        objectiveLits.push_back(l);
        objectiveCoeffs.push_back(s.weight);
    }
}

bool LinearSU::rebuildSolver(std::uint64_t minWeight) {
    if (!rebuildWithRelaxedSofts("omsat::LinearSU::rebuildSolver", minWeight)) return false;
    encoder->setSolvers(glcsSolver, cdstSolver);
    encoder->setSolverUnit(unit);
    return true;
}

// Makes the next solve start near the model just stored. The flag passed is true for a variable
// that is false in the model; variables beyond the formula's own are left alone.
void LinearSU::setSolverPhases(const std::vector<glcs::lbool>& model) {
    if (unit != glcs_unit || !glcsSolver) return;  // the cdst solver keeps its own phases
    for (std::uint64_t v = 0; v < formula->n_vars && v < model.size(); ++v)
        glcsSolver->set_var_phase(static_cast<glcs::Var>(v), model[v] == glcs::l_False);
}

// A first model of cost 7 sets the bound to 6, a second of cost 4 tightens it to 3, and UNSAT then
// proves 4 optimal.
zk::result_status LinearSU::plainSearch() {
    addRelaxationLiterals();
    if (!rebuildSolver(1)) return failedStatus();
    const bool opb_without_objective = formula->format == FORMAT_PB && !formula->objective;
    for (;;) {
        const result_status r = solve({});
        if (r == result_status::sat) {
            std::vector<glcs::lbool>& model = unitModel();
            ++modelCount;
            const std::uint64_t cost = computeCostModel(model);
            storeModel(model);
            setSolverPhases(model);
            if (!opb_without_objective) printBound(static_cast<std::uint64_t>(costConstant()) + boundOf(cost));
            upperBound = boundOf(cost);
            // This exit also keeps cost - 1 below from wrapping around at zero.
            if (cost == 0) return opb_without_objective ? result_status::sat : result_status::optimum;
            bool ok = true;
            if (formula->problem_type == WEIGHTED) {
                // The constraint is encoded once; later models only lower its right-hand side.
                if (encoder->hasPBEncoding()) {
                    ok = encoder->updatePB(cost - 1);
                } else {
                    // The size is predicted before anything is encoded, since the choice of
                    // encoding stays for the rest of the search.
                    if (encoder->pb_encoding == PB_GTE &&
                        encoder->predictPB(objectiveLits, objectiveCoeffs, cost - 1) >= GTE::prediction_cap)
                        encoder->pb_encoding = PB_ADDER;
                    ok = encoder->encodePB(objectiveLits, objectiveCoeffs, cost - 1);
                }
            } else if (encoder->hasCardEncoding()) {
                ok = encoder->updateCardinality(static_cast<std::int64_t>(cost - 1));
            } else {
                ok = encoder->encodeCardinality(objectiveLits, static_cast<std::int64_t>(cost - 1));
            }
            // A failed bound on an inconsistent solver means no cheaper model exists, so the last
            // one is optimal. Another failure is a real error.
            if (!ok && !unitInconsistent()) return failedStatus();
            if (!ok) {
                lowerBound = upperBound;
                return result_status::optimum;
            }
            continue;
        }
        if (r == result_status::unsat) {
            ++coreCount;
            // Without a stored model no bound was ever added, so the hard part itself has no
            // solution.
            if (formula->model.empty()) return result_status::unsat;
            lowerBound = upperBound;
            return result_status::optimum;
        }
        return stoppedStatus(r);  // a limit, never read as UNSAT
    }
}

// Starts a level on a new solver. functions and bounds run in parallel: functions[i] may have at
// most bounds[i] true literals, which keeps the finished levels at their best cost.
bool LinearSU::rebuildLevelSolver(const std::vector<lits_t>& functions, const std::vector<std::int32_t>& bounds,
                                  std::uint64_t weight) {
    if (!rebuildSolver(weight)) return false;
    objectiveLits.clear();
    objectiveCoeffs.clear();
    for (const Soft& s : formula->soft_clauses) {
        if (s.weight != weight) continue;
        objectiveLits.push_back(s.relaxation_vars[0]);
        objectiveCoeffs.push_back(s.weight);
    }
    for (std::size_t i = 0; i < functions.size(); ++i) {
        if (!encoder->encodeCardinality(functions[i], bounds[i])) {
            if (glcsSolver) glcsSolver->set_reserved_flag(true);
            return false;
        }
        encoder->reconfigure(encoder->incremental_strategy, encoder->card_encoding, encoder->amo_encoding,
                             encoder->pb_encoding);
    }
    return true;
}

zk::result_status LinearSU::bmoSearch() {
    addRelaxationLiterals();
    std::vector<lits_t> functions;
    std::vector<std::int32_t> bounds;
    std::size_t level = 0;
    std::uint64_t currentWeight = orderWeights[0];
    const std::uint64_t minWeight = orderWeights.back();
    std::uint64_t localCost = 0;
    if (!rebuildLevelSolver(functions, bounds, currentWeight)) return failedStatus();
    const std::uint64_t base = lowerBound;  // weight moved out by preparation
    std::uint64_t levelsLB = 0;             // weight proved lost at finished levels
    // Callers have ruled out the last level, so ++level stays inside orderWeights. A localCost of
    // 0 marks a level whose cardinality constraint is not encoded yet.
    auto next_level = [&]() {
        currentWeight = orderWeights[++level];
        localCost = 0;
        return rebuildLevelSolver(functions, bounds, currentWeight);
    };
    for (;;) {
        const result_status r = solve({});
        if (r == result_status::sat) {
            std::vector<glcs::lbool>& model = unitModel();
            ++modelCount;
            const std::uint64_t levelCost = computeCostModel(model, currentWeight);
            // Every model satisfies the hard part: the best one found so far is kept.
            const std::uint64_t full = boundOf(computeCostModel(model));
            // At the last level the heavier levels are already fixed, so a new model replaces the
            // stored one unconditionally.
            if (formula->model.empty() || full < upperBound || currentWeight == minWeight) {
                storeModel(model);
                setSolverPhases(model);
                upperBound = full;
                if (currentWeight == minWeight) printBound(static_cast<std::uint64_t>(costConstant()) + upperBound);
            }
            if (levelCost > 0) {
                // The quotient is the number of falsified clauses: cost 30 at weight 10 gives 3,
                // so the next model may falsify at most 2.
                const std::int64_t k = static_cast<std::int64_t>(levelCost / currentWeight) - 1;
                const bool ok = localCost == 0 ? encoder->encodeCardinality(objectiveLits, k)
                                               : encoder->updateCardinality(k);
                if (!ok) return failedStatus();
                localCost = levelCost;
                continue;
            }
            if (currentWeight == minWeight) {
                lowerBound = upperBound;
                return result_status::optimum;
            }
            // The literals are copied before next_level, which clears objectiveLits for the new
            // weight.
            functions.push_back(objectiveLits);
            bounds.push_back(0);
            if (!next_level()) return failedStatus();
            continue;
        }
        if (r == result_status::unsat) {
            ++coreCount;
            if (currentWeight == minWeight) {
                if (formula->model.empty()) return result_status::unsat;
                lowerBound = upperBound;
                return result_status::optimum;
            }
            if (localCost == 0 && level == 0 && formula->model.empty() && modelCount == 0)
                return result_status::unsat;  // the hard part alone is unsatisfiable
            functions.push_back(objectiveLits);
            // One clause fewer was just refuted, so the last count is the level's optimum:
            // localCost 20 at weight 10 fixes the bound 2 and raises the lower bound by 20.
            bounds.push_back(static_cast<std::int32_t>(localCost / currentWeight));
            levelsLB += localCost;
            lowerBound = base + levelsLB;
            if (!next_level()) return failedStatus();
            continue;
        }
        // A limit: the last complete model, if any, stands (its level costs are exact only at the last level).
        return stoppedStatus(r);
    }
}

}  // namespace omsat
