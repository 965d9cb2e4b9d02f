/*
 * Minimises the cost of the falsified soft clauses while letting the first literal of a clause
 * stand for the clause, so no relaxation variables are made. The main loop reacts to a core by
 * lowering its members' weights and queueing it, and to a model by updating the upper bound,
 * hardening heavy items and then building totalizers for the queue. Setup has to come first: it
 * fills the literal maps and finds the first model. An item is out of play once its weight is 0,
 * which for a soft clause is also marked by assumption -2. Because the working weights shrink,
 * model costs are taken from formulas whose weights stay fixed.
 */
#include "maxsat/omsat/search/oll_iter.h"

#include <set>

#include "framework/logs/log.h"
#include "maxsat/omsat/params.h"

namespace omsat {

namespace {
using zk::result_status;
using zk::logs::category_type;
using zk::logs::level_type;
}  // namespace

bool OLL_ITER::init() {
    MaxSAT::init();
    weightLevel = 1;
    // Decides how updateModel prices a model of a preprocessed instance: on the model mapped back
    // to the input, or on the prepared formula plus the weight moved out.
    reconstructCosts = param_bool(pid::preprocess_reconstruct);
    removedCount = 0;
    pendingCount = 0;
    liveLiterals.clear();
    return true;
}

zk::result_status OLL_ITER::search() {
    if (cardinalityEncoding != CARD_TOTALIZER) {
        ZK_LOG(level_type::error, category_type::msat, "omsat::OLL_ITER::search",
               "Error: Currently algorithm OLL with iterative encoding only supports the totalizer encoding (%d).",
               cardinalityEncoding);
        ZK_LOG(level_type::error, category_type::msat, "omsat::OLL_ITER::search", "%s", "s UNKNOWN");
        return result_status::error;
    }
    ZK_LOG(level_type::warning, category_type::msat, "omsat::OLL_ITER::search", "%s",
           "WARNING: the OLL implementation has not been tested properly");
    printConfiguration();
    result_status r = setupSearch();
    if (r == result_status::error || r == result_status::unsat) return r;
    // From setupSearch, unknown means that a model exists and soft clauses remain, so the search
    // goes on. Other results at this point are limits.
    if (r != result_status::optimum && r != result_status::unknown) return stoppedStatus(r);
    if (r == result_status::optimum) {
        // No soft clause is left: the bound stays the recomputed cost of the
        // model, which holds the weight standardising cancelled as well as
        // the weight preprocessing proved lost.
        printBound(upperBound);
    } else {
        r = iterativeSearch();
        if (r == result_status::error) return r;
    }
    // The model was found on the preprocessed formula and has to be mapped back before the answer
    // is printed.
    if (r == result_status::optimum && preprocessed) reconstruct_original_model();
    printAnswer(r);
    return r;
}

bool OLL_ITER::rebuildSolver() { return rebuildHardPart("omsat::OLL_ITER::rebuildSolver"); }

std::shared_ptr<Encoder> OLL_ITER::newEncoder() { return iterativeTotalizer(); }

zk::result_status OLL_ITER::setupSearch() {
    formula->model.clear();
    for (std::size_t i = 0; i < formula->soft_clauses.size(); ++i) {
        Soft& s = formula->soft_clauses[i];
        if (s.clause.empty()) continue;  // always falsified: its weight is part of every cost
        // The literal a is true when the first literal is false. Assuming ~a makes the first
        // literal true, which is enough to satisfy a clause of any length.
        const glcs::Lit a = ~s.clause[0];
        s.assumption = glcs::toInt(a);
        coreMapping[glcs::toInt(a)] = i;
        liveLiterals.insert(a);
    }
    if (!rebuildSolver()) return failedStatus();
    // Starting at the heaviest weight lets the first level hold the heaviest items only. The same
    // value for the threshold skips hardening while the gap is too large for any item to exceed
    // it.
    weightLevel = formula->maximum_weight;
    hardenThreshold = formula->maximum_weight;
    // Solved without assumptions, so an unsatisfiable answer concerns the hard clauses alone and
    // needs no core.
    const result_status r = solve({});
    if (r == result_status::unsat) return result_status::unsat;
    if (r != result_status::sat) return r;
    // Raised before updateModel, which accepts the first model whatever it costs by testing for a
    // count of 1.
    ++modelCount;
    updateModel(unitModel());
    return formula->soft_clauses.empty() ? result_status::optimum : result_status::unknown;
}

// Returns how many items in play are lighter than the level and so were left out. A result of 0
// tells the caller that every item in play was assumed.
std::uint64_t OLL_ITER::collectAssumptions(lits_t& assumptions) const {
    assumptions.clear();
    std::uint64_t count = 0;
    for (const Soft& s : formula->soft_clauses) {
        // Tested before the conversion to a literal, as -2 marks a clause that has left the search
        // and stands for no item.
        if (s.assumption == -2) continue;
        if (s.weight < weightLevel) {
            if (s.weight != 0) ++count;
        } else {
            assumptions.push_back(~glcs::toLit(s.assumption));
        }
    }
    for (glcs::Lit o : outputSet) {
        const std::uint64_t w = outputMap.at(o).weight;
        if (w < weightLevel) {
            if (w != 0) ++count;
        } else {
            assumptions.push_back(~o);
        }
    }
    return count;
}

// Members of weight 5, 3 and 8 give 3, the amount that each of them can pay. In an unweighted
// problem the answer is 1 without any lookup.
std::uint64_t OLL_ITER::coreMinWeight(const lits_t& core) const {
    if (formula->problem_type == UNWEIGHTED) return 1;
    std::uint64_t u = UINT64_MAX;
    for (glcs::Lit c : core) {
        auto sm = coreMapping.find(glcs::toInt(c));
        if (sm != coreMapping.end()) u = std::min(u, formula->soft_clauses[sm->second].weight);
        auto om = outputMap.find(c);
        if (om != outputMap.end()) u = std::min(u, om->second.weight);
    }
    return u;
}

// With weights 5, 3 and 8 and u = 3, the members are left with 2, 0 and 5. The one at 0 goes out
// of play; the others can be assumed again at once with what remains, before any totalizer exists
// for this core.
void OLL_ITER::reduceCoreWeights(const lits_t& core, std::uint64_t u) {
    for (glcs::Lit c : core) {
        auto sm = coreMapping.find(glcs::toInt(c));
        if (sm == coreMapping.end()) {
            auto om = outputMap.find(c);
            if (om == outputMap.end()) continue;
            const output_entry e = om->second;
            om->second.weight = e.weight - u;
            Encoder& enc = *encoders[static_cast<std::size_t>(e.encoderIndex)];
            lits_t scratch;
            const lits_t inputs = enc.totalizer().inputs();
            // The totalizer is extended now so that output e.bound + 1 is available when
            // advanceOutput looks for it, which happens only when the queued core is relaxed.
            enc.incUpdateCardinality(lits_t(), inputs, static_cast<std::int64_t>(e.bound + 1), scratch);
            // The copy e still holds the weight from before the subtraction, so equality means
            // that nothing is left.
            if (e.weight == u) {
                ++removedCount;
                liveLiterals.erase(c);
            }
            continue;
        }
        Soft& s = formula->soft_clauses[sm->second];
        s.weight -= u;
        if (s.weight == 0) {
            ++removedCount;
            liveLiterals.erase(c);
            s.assumption = -2;
        }
    }
}

void OLL_ITER::advanceOutput(glcs::Lit c, std::uint64_t u) {
    const output_entry e = outputMap.at(c);
    const std::uint64_t k = e.bound + 1;
    const lits_t& outs = encoders[static_cast<std::size_t>(e.encoderIndex)]->totalizer().outputs();
    // The member was the last output of its totalizer: there is no higher count to charge for.
    if (k >= outs.size()) return;
    const glcs::Lit o = outs[k];
    // The successor may already be in play, because c kept a remainder after an earlier core and
    // has now been in another one. The weights then add up: 2 in place and u = 3 make 5.
    if (outputSet.count(o)) {
        outputMap[o] = {e.encoderIndex, k, outputMap[o].weight + u};
    } else {
        outputMap[o] = {e.encoderIndex, k, u};
        outputSet.insert(o);
    }
}

void OLL_ITER::relaxOneCore(const lits_t& core, std::uint64_t u) {
    lits_t relax;
    for (glcs::Lit c : core) {
        // A soft clause has no successor; only totalizer outputs move on to their next count.
        if (!coreMapping.count(glcs::toInt(c))) advanceOutput(c, u);
        relax.push_back(c);
    }
    // A single member leaves nothing to count: its weight is already in lowerBound, and an output
    // has just been advanced.
    if (relax.size() < 2) {
        --pendingCount;
        return;
    }
    auto enc = newEncoder();
    if (!enc->buildCardinality(relax, 1)) return;
    encoders.push_back(enc);
    const lits_t& outs = enc->totalizer().outputs();
    // Output 0 is what the core proved and lowerBound already contains, so the new item is output
    // 1, a second falsified member, with the weight the core had when found.
    if (outs.size() > 1) {
        const glcs::Lit o = outs[1];
        outputMap[o] = {static_cast<std::int32_t>(encoders.size() - 1), 1, u};
        outputSet.insert(o);
        liveLiterals.insert(o);
    }
    --pendingCount;
}

bool OLL_ITER::relaxPendingCores() {
    // Read before the loop, since relaxOneCore lowers the counter. The result tells the caller
    // whether cores were waiting, in which case the same level is solved again.
    const std::uint64_t b = pendingCount;
    while (!pendingCores.empty()) {
        // Cores and weights are parallel stacks, taken newest first, and must be popped together.
        relaxOneCore(pendingCores.back(), pendingWeights.back());
        pendingCores.pop_back();
        pendingWeights.pop_back();
    }
    return b != 0;
}

// An item whose falsification would push the cost above the best known can be fixed as satisfied.
// With bounds 12 and 20 the gap is 8: falsifying an item of weight 9 means at least 21, so it is
// hardened.
void OLL_ITER::hardenByGap() {
    const std::uint64_t gap = upperBound - lowerBound;
    if (gap >= hardenThreshold) return;
    // Rebuilt during the scan as the largest weight that was not hardened; later calls return
    // early until the gap drops below it.
    hardenThreshold = 0;
    // A copy, because the loop erases from liveLiterals.
    std::vector<glcs::Lit> visit(liveLiterals.begin(), liveLiterals.end());
    for (glcs::Lit r : visit) {
        auto om = outputMap.find(r);
        auto sm = coreMapping.find(glcs::toInt(r));
        std::uint64_t w = 0;
        if (om != outputMap.end()) w = om->second.weight;
        else if (sm != coreMapping.end()) w = formula->soft_clauses[sm->second].weight;
        const std::size_t v = static_cast<std::size_t>(glcs::var(r));
        // Whether the best model satisfies the item. At a weight equal to the gap, falsifying it
        // could only tie, but fixing it must not exclude the stored model. A variable beyond the
        // model's length counts as not satisfied.
        const bool sat = v < formula->model.size() && (formula->model[v] ^ glcs::sign(r)) == glcs::l_False;
        if (w > gap || (w == gap && sat)) {
            addClause(lits_t{~r});
            if (om != outputMap.end()) {
                om->second.weight = 0;
            } else if (sm != coreMapping.end()) {
                formula->soft_clauses[sm->second].weight = 0;
                formula->soft_clauses[sm->second].assumption = -2;
            }
            ++removedCount;
            liveLiterals.erase(r);
        } else {
            hardenThreshold = std::max(hardenThreshold, w);
        }
    }
}

bool OLL_ITER::updateModel(const std::vector<glcs::lbool>& model) {
    // The cost over fixed weights (the working weights change as cores are
    // found): the prepared soft clauses plus what preparation moved out, or,
    // after preprocessing with reconstruction, the input's soft clauses on
    // the model mapped back.
    auto falsified = [this](const MaxSATFormula& f, const std::vector<glcs::lbool>& m) {
        std::uint64_t c = 0;
        for (const Soft& s : f.soft_clauses) {
            bool sat = false;
            for (glcs::Lit l : s.clause) {
                if (literalTrueInModel(l, m)) {
                    sat = true;
                    break;
                }
            }
            if (!sat) c += s.weight;
        }
        return c;
    };
    std::uint64_t cost = 0;
    if (preprocessed && reconstructCosts) {
        std::vector<glcs::lbool> m;
        reconstructModel(model, m);
        cost = falsified(*inputFormula, m);
    } else if (preprocessed) {
        cost = cancelledWeight + falsified(*preparedFormula, model) + costOffset;
    } else {
        cost = falsified(*inputFormula, model);
    }
    // A tie keeps the older model.
    if (cost < upperBound || modelCount == 1) {
        upperBound = cost;
        storeModel(model);
        printBound(upperBound);
        return true;
    }
    return false;
}

std::uint64_t OLL_ITER::nextLowerWeight(std::uint64_t w) const {
    return next_lower_weight(formula->soft_clauses, outputSet, outputMap, w);
}

// As in OLL, except that the walk ends at level 1, once the items at or above
// the level are at least all live ones, or after 1000 passes.
std::uint64_t OLL_ITER::nextDiverseWeight(std::uint64_t w) const {
    const std::uint64_t all = static_cast<std::uint64_t>(static_cast<std::uint32_t>(formula->soft_clauses.size()) -
                                                         static_cast<std::uint32_t>(removedCount)) +
                              outputSet.size();
    bool again = false;
    for (int pass = 0; pass < 1000; ++pass) {
        // Level 1 already admits every item with weight left, so there is nothing lower to try.
        if (w <= 1) return w;
        if (modelCount > 1 || again) w = nextLowerWeight(w);
        std::uint64_t count = 0, distinct = 0;
        // The level is at least 1 here, so items of weight 0 are not counted.
        items_at_or_above(formula->soft_clauses, outputSet, outputMap, w, count, distinct);
        if (distinct != 0 && static_cast<float>(count) / static_cast<float>(distinct) > 1.25f) return w;
        if (static_cast<std::uint32_t>(count) >= all) return w;
        again = true;
    }
    return w;
}

zk::result_status OLL_ITER::iterativeSearch() {
    weightLevel = nextDiverseWeight(weightLevel);
    if (lowerBound > upperBound) return result_status::error;
    lits_t assumptions;
    for (;;) {
        const std::uint64_t count = collectAssumptions(assumptions);
        const result_status r = solve(assumptions);
        if (r == result_status::sat) {
            ++modelCount;
            updateModel(unitModel());
            if (lowerBound == upperBound) {
                printBound(upperBound);
                return result_status::optimum;
            }
            hardenByGap();
            // Relaxing comes before lowering the level: new outputs may be heavy enough for the
            // current one, and lighter items wait until no core is pending.
            if (!relaxPendingCores()) {
                // Every item assumed and satisfied, yet the bounds differ: no progress is possible.
                if (count == 0) return result_status::error;
                weightLevel = nextDiverseWeight(weightLevel);
            }
        } else if (r == result_status::unsat) {
            const lits_t core = unitConflict(assumptions);
            // An empty core means that the clauses allow nothing better, so the whole gap is added
            // and the next test reports the optimum.
            const std::uint64_t u = core.empty() ? upperBound - lowerBound : coreMinWeight(core);
            lowerBound += u;
            ++coreCount;
            if (lowerBound >= upperBound) {
                lowerBound = upperBound;
                printBound(upperBound);
                return result_status::optimum;
            }
            coreSizeSum += core.size();
            // Lowering the weights before the next solve removes exhausted members from the
            // assumptions, so further cores can be found without building a totalizer in between.
            reduceCoreWeights(core, u);
            // Core, weight and counter are added together; relaxPendingCores relies on all three
            // agreeing.
            pendingCores.push_back(core);
            pendingWeights.push_back(u);
            ++pendingCount;
        } else {
            return stoppedStatus(r);  // a limit is never read as a core
        }
        if (lowerBound > upperBound) return result_status::error;
    }
}

}  // namespace omsat
