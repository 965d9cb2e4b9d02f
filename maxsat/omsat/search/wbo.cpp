/*
 * Solves MaxSAT from below: the hard clauses alone give a first model and the upper bound, then
 * each core raises the lower bound by its smallest weight and is relaxed so that exactly one of
 * its new literals is true. The formula itself carries the state: relaxing changes weights and
 * adds clauses, and the solver is rebuilt from it before the next call. The core search loads all
 * soft clauses at once; the stratified search loads those at or above a weight threshold, kept in
 * the formula's maximum weight, and lowers it after each model that does not end the search.
 */
#include "maxsat/omsat/search/wbo.h"

#include <set>

#include "framework/logs/log.h"
#include "framework/util/misc_utils.h"
#include "maxsat/omsat/params.h"

namespace omsat {

namespace {
using zk::result_status;
using zk::logs::category_type;
using zk::logs::level_type;
constexpr int LOAD_NONE = 0, LOAD_ALL = 1, LOAD_LEVEL = 2;
}  // namespace

bool WBO::init() {
    MaxSAT::init();
    weightStrategy = param_int(pid::wbo_weight_strategy);
    symmetryLimit = param_int(pid::wbo_symmetry_limit);
    symmetryEnabled = param_bool(pid::wbo_symmetry);
    currentSoftCount = 0;
    return true;
}

zk::result_status WBO::search() {
    if (formula->maximum_weight == 1) weightStrategy = 0;
    if (symmetryEnabled) initSymmetryLog();
    result_status r;
    if (formula->problem_type != UNWEIGHTED && weightStrategy != 0) {
        if (weightStrategy != 1 && weightStrategy != 2) return result_status::error;
        r = stratifiedSearch();
    } else {
        r = coreSearch();
    }
    if (r != result_status::error) printAnswer(r);
    return r;
}

// The hard part is loaded first, then the soft clauses that softs selects. When the hard part
// fails, the message is logged just if neither solver object exists; the caller gets false either
// way.
bool WBO::rebuild(const char* fn, const char* text, int softs) {
    if (!rebuildHardPart(fn)) {
        if (!glcsSolver && !cdstSolver)
            ZK_LOG(level_type::error, category_type::msat, fn, text, cdst_solver ? "true" : "false");
        return false;
    }
    if (softs != LOAD_NONE && symmetryEnabled) addSymmetryClauses();
    if (softs == LOAD_LEVEL) currentSoftCount = 0;
    lits_t c;
    for (const Soft& s : formula->soft_clauses) {
        if (softs == LOAD_NONE) break;
        if (softs == LOAD_LEVEL) {
            // A skipped clause keeps its entry in assumptions. That does no harm, because its
            // literal is in no loaded clause and assuming it constrains nothing.
            if (s.weight < formula->maximum_weight) continue;
            ++currentSoftCount;
        }
        c = s.clause;
        c.insert(c.end(), s.relaxation_vars.begin(), s.relaxation_vars.end());
        // Assuming the negated literal enforces the clause together with its relaxation literals.
        // When that fails, the literal in the core leads back to the clause through coreMapping.
        c.push_back(glcs::toLit(s.assumption));
        addClause(c);
    }
    return true;
}

bool WBO::rebuildWeightSolver(std::int32_t) {
    return rebuild("omsat::WBO::rebuildWeightSolver", "rebuild weight solver: Invalid solver (cdst_solver = %s)",
                   LOAD_LEVEL);
}
bool WBO::rebuildSolver() {
    return rebuild("omsat::WBO::rebuildSolver", "rebuild solver: Invalid solver (cdst_solver = %s)", LOAD_ALL);
}
bool WBO::rebuildHardSolver() {
    return rebuild("omsat::WBO::rebuildHardSolver", "rebuild solver: Invalid solver (cdst_solver = %s)", LOAD_NONE);
}

// Has to run before addAssumptionLiterals, while assumptions is still empty and no soft clause
// takes part. Its model sets the upper bound that both searches fall back on when a later core is
// empty.
zk::result_status WBO::hardClauseCheck() {
    if (!rebuildHardSolver()) return failedStatus();
    const result_status r = solve(assumptions);
    if (r == result_status::unsat) {
        ++coreCount;
        return result_status::unsat;
    }
    if (r != result_status::sat) return r;
    std::vector<glcs::lbool>& model = unitModel();
    ++modelCount;
    upperBound = boundOf(computeCostModel(model));
    storeModel(model);
    printBound(upperBound);
    return result_status::sat;
}

void WBO::addAssumptionLiterals() {
    for (std::size_t i = 0; i < formula->soft_clauses.size(); ++i) {
        glcs::Lit a = formula->newLiteral();
        formula->soft_clauses[i].assumption = glcs::toInt(a);
        coreMapping[glcs::toInt(a)] = i;
        assumptions.push_back(~a);
    }
}

// The smallest weight in the core is what any solution must pay for it. Callers handle the empty
// core themselves, since for a weighted formula it would give UINT64_MAX.
std::uint64_t WBO::coreWeight(const lits_t& core) const {
    if (formula->problem_type == UNWEIGHTED) return 1;
    std::uint64_t w = UINT64_MAX;
    for (glcs::Lit l : core) {
        auto it = coreMapping.find(glcs::toInt(l));
        if (it != coreMapping.end()) w = std::min(w, formula->soft_clauses[it->second].weight);
    }
    return w;
}

// A clause heavier than w is split so that just w of its weight is relaxed. For a core with
// weights 2 and 5, w is 2: the first clause gets a new literal in place, the second stays
// unrelaxed with weight 3, and a copy of weight 2 is added with its own relaxation and assumption
// literals.
void WBO::relaxCore(const lits_t& core, std::uint64_t w) {
    lits_t blocking;
    for (glcs::Lit l : core) {
        auto it = coreMapping.find(glcs::toInt(l));
        if (it == coreMapping.end()) continue;
        const std::uint64_t i = it->second;
        if (formula->soft_clauses[i].weight == w) {
            glcs::Lit b = formula->newLiteral();
            formula->soft_clauses[i].relaxation_vars.push_back(b);
            blocking.push_back(b);
            if (symmetryEnabled) logRelaxation(i);
        } else {
            formula->soft_clauses[i].weight -= w;
            // The clause and its literals are copied because adding a soft clause may move the
            // elements of soft_clauses, which would leave references into it dangling.
            const lits_t clause = formula->soft_clauses[i].clause;
            lits_t vars = formula->soft_clauses[i].relaxation_vars;
            glcs::Lit b = formula->newLiteral();
            vars.push_back(b);
            blocking.push_back(b);
            formula->addSoftClauseWithVars(w, clause, vars);
            glcs::Lit a = formula->newLiteral();
            formula->soft_clauses.back().assumption = glcs::toInt(a);
            coreMapping[glcs::toInt(a)] = formula->soft_clauses.size() - 1;
            assumptions.push_back(~a);
            if (symmetryEnabled) logRelaxation(formula->soft_clauses.size() - 1);
        }
    }
    addExactlyOne(blocking);
    coreSizeSum += core.size();
}

// Builds a ladder in which s[i] is true exactly when one of x[0] to x[i] is. With three literals
// and x[1] true, s[0] is false and s[1] true, which forces x[0] and x[2] to false. The last
// literal is the negation of s[n - 2], so all of them false is excluded too. The clauses go into
// the formula and reach the solver with the next rebuild.
void WBO::addExactlyOne(const lits_t& x) {
    const std::size_t n = x.size();
    if (n == 0) return;
    if (n == 1) {
        formula->addHardClause(lits_t{x[0]});
        return;
    }
    lits_t s;
    for (std::size_t i = 0; i + 1 < n; ++i) s.push_back(formula->newLiteral());
    for (std::size_t i = 0; i < n; ++i) {
        if (i == 0) {
            formula->addHardClause({x[0], ~s[0]});
            formula->addHardClause({~x[0], s[0]});
        } else if (i < n - 1) {
            formula->addHardClause({~s[i - 1], s[i]});
            formula->addHardClause({x[i], ~s[i], s[i - 1]});
            formula->addHardClause({~x[i], s[i]});
            formula->addHardClause({~x[i], ~s[i - 1]});
        } else {
            formula->addHardClause({x[n - 1], s[n - 2]});
            formula->addHardClause({~x[n - 1], ~s[n - 2]});
        }
    }
}

zk::result_status WBO::coreSearch() {
    const result_status h = hardClauseCheck();
    if (h == result_status::unsat) return result_status::unsat;
    if (h != result_status::sat) return h == result_status::error ? h : stoppedStatus(h);
    addAssumptionLiterals();
    if (!rebuildSolver()) return failedStatus();
    for (;;) {
        const result_status r = solve(assumptions);
        if (r == result_status::unsat) {
            ++coreCount;
            const lits_t core = unitConflict(assumptions);
            // An empty core blames no assumption, so nothing can be relaxed: w becomes the whole
            // gap and the stored model is the answer. Bounds of 5 and 7 with a core of weight 2
            // also end here, without another SAT call.
            const std::uint64_t w = core.empty() ? upperBound - lowerBound : coreWeight(core);
            lowerBound += w;
            if (lowerBound >= upperBound || core.empty()) {
                lowerBound = upperBound;
                return result_status::optimum;
            }
            relaxCore(core, w);
            // Every core grows the formula and the rebuild (with its symmetry
            // clauses) can cost more than a SAT call: the timer is read here too.
            if (timeUp()) return stoppedStatus(result_status::timeout);
            if (!rebuildSolver()) return failedStatus();
            continue;
        }
        if (r != result_status::sat) return stoppedStatus(r);
        std::vector<glcs::lbool>& model = unitModel();
        ++modelCount;
        upperBound = boundOf(computeCostModel(model));
        storeModel(model);
        printBound(lowerBound);
        // With every soft clause loaded, a model's cost has to equal the weight paid for the
        // cores. If it differs, an error is returned instead of an optimum.
        if (upperBound != lowerBound) {
            ZK_LOG(level_type::error, category_type::msat, "omsat::WBO::coreSearch", "Wrong optimum: UB = %s, LB = %s",
                   zk::weight_to_string(upperBound), zk::weight_to_string(lowerBound));
            return result_status::error;
        }
        return result_status::optimum;
    }
}

// Gives the largest weight below t, but at least 1. For weights 9, 4 and 1 the threshold goes from
// 9 to 4 to 1 and then stays there.
std::uint64_t WBO::nextLowerWeight(std::uint64_t t) const {
    std::uint64_t r = 1;
    for (const Soft& s : formula->soft_clauses)
        if (s.weight < t && s.weight > r) r = s.weight;
    return r;
}

// The threshold goes down one weight at a time until the clauses at or above
// it average more than 1.25 clauses per distinct weight, or until every soft
// clause is at or above it. After the first model the current threshold is
// tested first.
std::uint64_t WBO::nextDiverseWeight(std::uint64_t t) const {
    bool lower = false;
    for (;;) {
        const std::uint64_t before = t;
        const bool lowered = modelCount > 1 || lower;
        if (lowered) t = nextLowerWeight(t);
        std::set<std::uint64_t> distinct;
        std::uint64_t n = 0;
        for (const Soft& s : formula->soft_clauses) {
            if (s.weight < t) continue;
            ++n;
            distinct.insert(s.weight);
        }
        // For weights 10, 6, 6, 6 and 1 with t at 10, one clause over one weight gives 1.0, so t
        // drops to 6; four clauses over two weights give 2.0, and 6 is returned.
        if (!distinct.empty() && static_cast<float>(n) / static_cast<float>(distinct.size()) > 1.25f) return t;
        if (n == formula->soft_clauses.size()) return t;
        // Soft clauses of weight 0 stay below every threshold: at 1 the walk ends.
        if (lowered && t == before) return t;
        lower = true;
    }
}

zk::result_status WBO::stratifiedSearch() {
    const result_status h = hardClauseCheck();
    if (h == result_status::unsat) return result_status::unsat;
    if (h != result_status::sat) return h == result_status::error ? h : stoppedStatus(h);
    addAssumptionLiterals();
    const std::uint64_t m = formula->maximum_weight;
    // From here on the maximum weight serves as the loading threshold. It is lowered before the
    // first soft clause is loaded, so strategy 1 starts with the top weight and the next one down
    // together.
    formula->setMaximumWeight(weightStrategy == 1 ? nextLowerWeight(m) : nextDiverseWeight(m));
    for (;;) {
        if (timeUp()) return stoppedStatus(result_status::timeout);  // before the rebuild, as in the core search
        if (!rebuildWeightSolver(weightStrategy)) return failedStatus();
        const result_status r = solve(assumptions);
        if (r == result_status::unsat) {
            ++coreCount;
            const lits_t core = unitConflict(assumptions);
            if (core.empty()) {  // the hard part with the relaxations admits nothing better
                lowerBound = upperBound;
                return result_status::optimum;
            }
            const std::uint64_t w = coreWeight(core);
            lowerBound += w;
            // A core that lifts the lower bound to the best model's cost still
            // relaxes: the model of the formula with every soft clause loaded
            // ends the search. A bound above that cost cannot be.
            if (lowerBound > upperBound) {
                lowerBound = upperBound;
                return result_status::optimum;
            }
            relaxCore(core, w);
            continue;
        }
        if (r != result_status::sat) return stoppedStatus(r);
        std::vector<glcs::lbool>& model = unitModel();
        ++modelCount;
        const std::uint64_t cost = boundOf(computeCostModel(model));
        if (currentSoftCount == formula->soft_clauses.size()) {
            // Every soft clause is loaded: this model is an optimum. It takes
            // the place of the best model only when the lower bound is below
            // that model's cost (at the bound the best model stands).
            if (lowerBound < upperBound) {
                if (cost != lowerBound) {
                    ZK_LOG(level_type::error, category_type::msat, "omsat::WBO::stratifiedSearch",
                           "Wrong optimum: UB = %s, LB = %s", zk::weight_to_string(cost),
                           zk::weight_to_string(lowerBound));
                    return result_status::error;
                }
                upperBound = lowerBound;
                storeModel(model);
                printBound(lowerBound);
            }
            return result_status::optimum;
        }
        const std::uint64_t t = formula->maximum_weight;
        formula->setMaximumWeight(weightStrategy == 1 ? nextLowerWeight(t) : nextDiverseWeight(t));
        // A model of a partial level may violate clauses that were not loaded and cost more than
        // the best one, so it is kept only when cheaper.
        if (cost < upperBound) {
            upperBound = cost;
            storeModel(model);
            printBound(upperBound);
        }
        if (lowerBound == upperBound) return result_status::optimum;
    }
}

void WBO::initSymmetryLog() {
    for (std::size_t i = 0; i < formula->soft_clauses.size(); ++i) {
        symmetryLog.emplace_back();
        symmetryLits.emplace_back();
    }
}

// Has to run after the relaxation literal is appended, because it records the last one, and after
// coreCount is raised, because that number names the core. A clause is queued for symmetry clauses
// once it has been in two cores.
void WBO::logRelaxation(std::uint64_t i) {
    if (symmetryClauseCount >= symmetryLimit) return;
    while (i >= symmetryLog.size()) {
        symmetryLog.emplace_back();
        symmetryLits.emplace_back();
    }
    symmetryLog[i].push_back(coreCount);
    symmetryLits[i].push_back(formula->soft_clauses[i].relaxation_vars.back());
    if (symmetryLog[i].size() >= 2) symmetryIndexes.push_back(static_cast<std::int32_t>(i));
}

void WBO::addSymmetryClauses() {
    if (symmetryIndexes.empty()) return;
    if (symmetryClauseCount >= symmetryLimit) {
        symmetryIndexes.clear();
        return;
    }
    // Core numbers run up to coreCount itself, hence the extra slot. For an earlier core c, a[c]
    // collects the literals that clauses got in c, and b[c] those the same clauses got in their
    // latest core.
    std::vector<lits_t> a(static_cast<std::size_t>(coreCount) + 1), b(static_cast<std::size_t>(coreCount) + 1);
    std::vector<std::int32_t> cores;
    for (std::int32_t item : symmetryIndexes) {
        const std::vector<std::int32_t>& log = symmetryLog[static_cast<std::size_t>(item)];
        const lits_t& lits = symmetryLits[static_cast<std::size_t>(item)];
        std::vector<std::int32_t> noted;
        for (std::size_t k = 0; k + 1 < log.size(); ++k) {
            const std::int32_t c = log[k];
            noted.push_back(c);
            if (a[static_cast<std::size_t>(c)].empty()) cores.push_back(c);
            a[static_cast<std::size_t>(c)].push_back(lits[k]);
        }
        for (std::int32_t c : noted) b[static_cast<std::size_t>(c)].push_back(lits[log.size() - 1]);
        // The clauses only prune symmetric assignments: once the time is up
        // the rest is dropped instead of being generated past the limit.
        if (timeUp()) break;
        for (std::int32_t c : cores) {
            const lits_t& ac = a[static_cast<std::size_t>(c)];
            const lits_t& bc = b[static_cast<std::size_t>(c)];
            for (std::size_t e = 0; e < ac.size(); ++e) {
                // Taking just the pairs with l after e rules out one of two interchangeable
                // choices. If two clauses got r1 and r2 in core 1, then r3 and r4 in core 3, a[1]
                // is {r1, r2} and b[1] is {r3, r4}, and the one clause added forbids r1 and r4
                // together.
                for (std::size_t l = e + 1; l < bc.size(); ++l) {
                    const std::int32_t u = glcs::var(ac[e]), v = glcs::var(bc[l]);
                    const auto pair = std::make_pair(std::min(u, v), std::max(u, v));
                    // The cores are walked again for each item, so the same pairs come back. The
                    // set is kept across calls and stops repeats from using up the limit.
                    if (!symmetryPairs.insert(pair).second) continue;
                    formula->addHardClause({~ac[e], ~bc[l]});
                    if (++symmetryClauseCount == symmetryLimit) {
                        symmetryIndexes.clear();
                        return;
                    }
                }
            }
        }
    }
    symmetryIndexes.clear();
}

}  // namespace omsat
