// The core-guided phases of the core-boosted search: the hard-part check,
// the stratified disjoint-core phase, the weight search and the core-guided
// linear search.
#include "framework/logs/log.h"
#include "framework/util/misc_utils.h"
#include "maxsat/omsat/search/cblin.h"

namespace omsat {

namespace {
using zk::result_status;
using zk::logs::category_type;
using zk::logs::level_type;
constexpr category_type kCat = category_type::msat;
const char* status_name(result_status r) { return zk::result_status_short_name(static_cast<int>(r)); }

// Stops the global timer when the scope ends.
struct timer_stop {
    MaxSAT& search;
    // Running in a destructor covers every way out of coreGuidedLinearSearch, including the early
    // returns on error, timeout and optimum.
    ~timer_stop() { search.stopGlobalTimer(); }
};
}  // namespace

// The callback keeps a raw pointer to this search, so it must not outlive it. hardenClauses calls
// it with one unit clause at a time and the unit of the formula being hardened.
cblin_formula::add_clause_fn CBLIN::hardener() {
    return [this](const lits_t& c, solver_unit_type u) { addClauseToUnit(c, u); };
}

// Decides the hard part and, when it is satisfiable, hands the first model to checkModel. The unit
// must already have a working formula in formulas; without one the result is error. An unsat
// answer counts as a core here, since no soft clause is assumed.
zk::result_status CBLIN::unsatSearch(solver_unit_type u) {
    constexpr const char* fn = "omsat::CBLIN::unsatSearch";
    if (static_cast<std::size_t>(u) >= formulas.size() || !formulas[static_cast<std::size_t>(u)]) {
        ZK_LOG(level_type::error, kCat, fn, "Unsat search: Formula data missing (solver = %s)", unit_name(u));
        return result_status::error;
    }
    const fptr& f = formulas[static_cast<std::size_t>(u)];
    // A limit or budget left by an earlier phase would otherwise cut this call short or turn its
    // timeout into unknown.
    timeoutAsUnknown = false;
    if (u == glcs_unit && glcsSolver) glcsSolver->clear_budgets();
    ZK_LOG(level_type::info, kCat, fn, "[%s] UNSAT search time limit = %.1f (sec)", unit_name(u), global_time_limit);
    loadIntoSolver(f, u);
    ZK_LOG(level_type::info, kCat, fn, "SAT solver [%s] was created for UNSAT search. {%s} _ (weight_t = %s)",
           unit_name(u), f->summaryText(), "u64");
    const bool p = setSoftPhases(u);
    ZK_LOG(level_type::info, kCat, fn, "UNSAT search: soft satisfied result = %s", p ? "true" : "false");
    // The hard-part call has the whole global time, whatever was spent before it.
    startGlobalTimer();
    zk::stopwatch watch;
    watch.start();
    // The warm start passes the known values as assumptions, not as clauses, so they can be
    // dropped again without touching the solver's clauses.
    if (prefatoryUse && !f->prefatory_values.empty()) {
        f->assumptions.clear();
        for (int v : f->prefatory_values) f->assumptions.push_back(dimacs_to_lit(v));
    }
    result_status r = solve(f->assumptions);
    // Unsat under assumptions only refutes those values together with the hard part. The second
    // call is made for unsat alone: a timeout or unknown is kept as it is.
    if (r == result_status::unsat && !f->assumptions.empty()) {
        // The warm-start values do not fit the hard part; the hard part alone decides.
        f->assumptions.clear();
        r = solve(f->assumptions);
    }
    const std::int64_t lap = watch.stop();
    ZK_LOG(level_type::notice, kCat, fn, "Unsat search (solver = %s) finished: result = %s (%d); search time = %s",
           unit_name(u), status_name(r), static_cast<int>(r), zk::duration_to_string(static_cast<std::uint64_t>(lap)));
    // The phases were meant for this first model only, so they are cleared whatever the result
    // was.
    clearSoftPhases(u);
    if (r == result_status::unsat) {
        ++f->nb_cores;
        coreSizeSum = f->sum_core_sizes;
    } else if (r == result_status::sat) {
        ++f->nb_satisfiable;
        checkModel(u, false);
    }
    if (u == glcs_unit && glcsSolver) glcsSolver->set_time_budget(static_cast<int>(global_time_limit));
    return r;
}

// Assumes every loaded soft clause at or above the current level and solves until no core is left.
// Each core raises the lower bound by its smallest weight, and the relaxed clauses that replace it
// wait in the formula: they are not loaded here, so they cannot appear in a later core of the same
// call. Returns sat when the level is exhausted, optimum when the hard part alone admits nothing
// better, unknown when the phase budget runs out and timeout when the global time does.
zk::result_status CBLIN::weightDisjointCores(const fptr& f) {
    constexpr const char* fn = "omsat::CBLIN::weightDisjointCores";
    const solver_unit_type u = f->solver_unit;
    zk::stopwatch s;
    s.start();
    // phaseDeadline is a member shared with the other phases; resetting it on every return keeps
    // this phase's deadline from stopping their calls.
    struct deadline_reset {
        std::int64_t& d;
        ~deadline_reset() { d = 0; }
    } reset{phaseDeadline};
    for (;;) {
        // The stopwatch covers the whole call, so each round gets only what is left. With a limit
        // of 30 s and 12.5 s spent, the glcs budget is 17 whole seconds and the deadline lies
        // 17,500,000 microseconds ahead.
        if (core_phase_limit > 0) {
            const double remaining = core_phase_limit - s.elapsed_seconds();
            if (remaining < 0) return result_status::unknown;
            if (u == glcs_unit && glcsSolver) glcsSolver->set_time_budget(static_cast<int>(remaining));
            phaseDeadline = zk::get_run_time_mks() + static_cast<std::int64_t>(remaining * 1e6);
            timeoutAsUnknown = true;
        } else {
            if (u == glcs_unit && glcsSolver) glcsSolver->clear_budgets();
            phaseDeadline = 0;
            timeoutAsUnknown = false;
        }
        // Rebuilt in each round, because the last core lowered weights: a clause may have been
        // taken out or may have dropped below the level.
        f->buildAssumptions();
        const result_status r = solve(f->assumptions);
        if (r == result_status::sat) return r;
        if (r != result_status::unsat) {
            if (r == result_status::unknown && timeoutAsUnknown)
                ZK_LOG(level_type::info, kCat, fn, "Weight disjoint cores: SAT solver [%s] search result: <%s>(%d) = Soft finish.",
                       unit_name(u), status_name(r), static_cast<int>(r));
            else
                ZK_LOG(level_type::warning, kCat, fn, "Weight disjoint cores: Abnormal SAT solver [%s] search result: <%s>(%d)",
                       unit_name(u), status_name(r), static_cast<int>(r));
            // The global limit is not a phase budget: it ends the search.
            if (timeUp()) return result_status::timeout;
            return r;
        }
        ++f->nb_cores;
        const lits_t core = unitConflict(f->assumptions);
        if (core.empty()) {
            // The hard part (with the relaxations loaded) admits no better model.
            if (!f->model.empty()) {
                // Closing the gap here lets getModelAfterCG answer from the stored model without
                // another solver call.
                f->lower_bound = f->upper_bound;
                return result_status::optimum;
            }
            ZK_LOG(level_type::error, kCat, fn, "Weight disjoint Cores: unable to get core list (solver = %s): assumption size = %zd",
                   unit_name(u), f->assumptions.size());
            return result_status::error;
        }
        // The minimum has to be read before processCore subtracts it from the same weights. For a
        // core with weights 5, 3 and 3 the lower bound rises by 3, the first clause keeps weight
        // 2, the other two are taken out, and two relaxed clauses of weight 3 are added.
        const std::uint64_t w = f->minimumCoreWeight(core);
        f->lower_bound += w;
        // The bounds are unsigned, so the difference is taken only when it cannot wrap around.
        if (f->upper_bound >= f->lower_bound) f->min_gap = std::min(f->min_gap, f->upper_bound - f->lower_bound);
        f->processCore(core, w);
        if (f->upper_bound < f->lower_bound) {
            ZK_LOG(level_type::error, kCat, fn, "Error: Something fishy is going on: LB (%s) > UB (%s)",
                   zk::weight_to_string(f->lower_bound), zk::weight_to_string(f->upper_bound));
            return result_status::error;
        }
        // Bounds that meet leave the next call satisfiable (the lower bound
        // cannot pass the optimum): its caller answers the optimum.
    }
}

// Turns the end of the core phase into a final status. If the bounds do not meet yet, it loads the
// pending clauses and solves once more under the current assumptions; only a model that closes the
// gap is reported as the optimum.
zk::result_status CBLIN::getModelAfterCG(const fptr& f) {
    if (f->loaded_hard_clauses >= f->hard_clauses.size())
        ZK_LOG(level_type::error, kCat, "omsat::CBLIN::getModelAfterCG",
               "Error: CG phase proves UNSAT without finding new cores (solver = %s)", unit_name(f->solver_unit));
    // The best model is optimal once the bounds meet.
    if (f->upper_bound == f->lower_bound && !f->model.empty()) return result_status::optimum;
    loadIntoSolver(f, f->solver_unit);
    f->buildAssumptions();
    const result_status r = solve(f->assumptions);
    if (r == result_status::sat) {
        checkModel(f->solver_unit, false);
        return f->upper_bound == f->lower_bound ? result_status::optimum : stoppedStatus(result_status::timeout);
    }
    // Unsat here holds only under the assumptions, so it must not be reported as unsatisfiability
    // of the formula.
    return r == result_status::unsat ? stoppedStatus(result_status::timeout) : stoppedStatus(r);
}

// Strategy 0: closes the gap with cores alone, going down through the weight levels. After a model
// it hardens, loads any pending relaxations and repeats the same level, and lowers the level only
// when nothing is pending.
zk::result_status CBLIN::weightSearch(solver_unit_type u) {
    constexpr const char* fn = "omsat::CBLIN::weightSearch";
    // There is no linear phase to fall back on, so the core phase runs without its own time limit.
    core_phase_limit = -1;
    if (static_cast<std::size_t>(u) >= formulas.size() || !formulas[static_cast<std::size_t>(u)]) {
        ZK_LOG(level_type::error, kCat, fn, "Weight search: Formula data missing (solver = %s)", unit_name(u));
        return result_status::error;
    }
    const fptr& f = formulas[static_cast<std::size_t>(u)];
    bool ok = false;
    for (;;) {
        const result_status r = weightDisjointCores(f);
        timeoutAsUnknown = false;
        if (r == result_status::optimum) {
            if (f->upper_bound == f->lower_bound)
                ZK_LOG(level_type::info, kCat, fn, "UB = LB = %s", zk::weight_to_string(f->upper_bound));
            else
                ZK_LOG(level_type::warning, kCat, fn, "UB (%s)  !=  LB (%s)", zk::weight_to_string(f->upper_bound),
                       zk::weight_to_string(f->lower_bound));
            return getModelAfterCG(f);
        }
        if (r == result_status::sat) {
            ++f->nb_satisfiable;
            ok = checkModel(u, false);
            if (f->upper_bound == f->lower_bound) return result_status::optimum;
            // Relaxed clauses that are not loaded yet count as soft clauses but are not assumed,
            // so they keep the two sides apart. With 10 clauses and one core of three equal
            // weights, 12 - 3 = 9 clauses are live but only 7 are assumed, and the loop goes on.
            if (f->nb_assumptions == f->soft_clauses.size() - f->nb_removed_softs) break;
        } else if (r == result_status::error) {
            return r;
        } else if (timeUp() || r == result_status::timeout) {
            return stoppedStatus(result_status::timeout);  // no end of the loop without time
        }
        f->hardenClauses(hardener());
        // A relaxed clause carries the smallest weight of its core, which is at or above the
        // current level, so the level has to be solved again before it may fall.
        if (f->loaded_hard_clauses < f->hard_clauses.size()) {
            loadIntoSolver(f, u);
            continue;
        }
        f->nextWeightLevel(preprocessed);
    }
    if (ok && f->upper_bound == f->lower_bound) return result_status::optimum;
    // Every live soft clause was assumed and satisfied: the model's cost is the lower bound.
    std::vector<glcs::lbool>& m = getUnitModel(u);
    const std::uint64_t cost = computeCostOfModel(m, f);
    if (f->upper_bound != f->lower_bound)
        ZK_LOG(level_type::notice, kCat, fn,
               "Wrong optimum: current soft count(%d) == real soft count(%d), but UB (%s)  !=  LB (%s)  __ %s",
               static_cast<int>(f->nb_assumptions), static_cast<int>(f->soft_clauses.size() - f->nb_removed_softs),
               zk::weight_to_string(f->upper_bound), zk::weight_to_string(f->lower_bound), zk::weight_to_string(cost));
    // The stored model and the upper bound change together, so that the bound is always the cost
    // of that model.
    if (cost < f->upper_bound) {
        f->model = m;
        f->upper_bound = cost;
    }
    printUnitBound(f->upper_bound, f);
    // An optimum is answered only when the bounds meet.
    return f->upper_bound == f->lower_bound ? result_status::optimum : result_status::error;
}

// Strategy 1: the core phase raises the lower bound and the linear search then closes the
// remaining gap. The core phase is left when its budget runs out, when all live clauses are
// assumed, or when the level reaches 1 after a core has been found.
zk::result_status CBLIN::coreGuidedLinearSearch(solver_unit_type u) {
    constexpr const char* fn = "omsat::CBLIN::coreGuidedLinearSearch";
    if (static_cast<std::size_t>(u) >= formulas.size() || !formulas[static_cast<std::size_t>(u)]) {
        ZK_LOG(level_type::error, kCat, fn, "Formula data missing (solver = %s)", unit_name(u));
        return result_status::error;
    }
    const fptr& f = formulas[static_cast<std::size_t>(u)];
    timer_stop stop{*this};
    result_status r = weightDisjointCores(f);
    for (;;) {
        timeoutAsUnknown = false;
        if (r == result_status::optimum) {
            r = getModelAfterCG(f);
            ZK_LOG(level_type::info, kCat, fn,
                   "Result <%s> after weight DisjointCores, get ModelAfterCG: {UB = LB = %s}   | Core guided linear search <2>",
                   status_name(r), zk::weight_to_string(f->upper_bound));
            return r;
        }
        // Unknown means that the core phase stopped without a verdict. The bounds and relaxations
        // gained so far stay valid, so the linear search continues from them.
        if (r == result_status::unknown) break;
        if (r == result_status::error) return r;
        if (r == result_status::timeout) return stoppedStatus(r);
        ++f->nb_satisfiable;
        checkModel(u, true);
        if (f->upper_bound == f->lower_bound) return result_status::optimum;
        if (f->nb_assumptions == f->soft_clauses.size() - f->nb_removed_softs) {
            checkModel(u, false);
            if (f->upper_bound == f->lower_bound) return result_status::optimum;
            break;  // the relaxations are not in the solver yet: the linear phase closes the gap
        }
        f->hardenClauses(hardener());
        // In this mode the relaxations stay out of the solver while the level falls, so the cores
        // of all levels are built from clauses loaded earlier. When the level drops to 1 and a
        // core is known, no core pass is run at that level.
        if (!relax_before_lowering) {
            if (f->maximum_weight > 1) f->nextWeightLevel(preprocessed);
            if (f->maximum_weight <= 1 && f->nb_cores > 0) break;
            r = weightDisjointCores(f);
            continue;
        }
        // In the other mode the relaxations are loaded first and the same level is repeated until
        // it yields no new clauses.
        if (f->loaded_hard_clauses < f->hard_clauses.size()) {
            loadIntoSolver(f, u);
            r = weightDisjointCores(f);
            continue;
        }
        // At level 1 each live loaded clause is assumed, and nothing is pending at this point, so
        // the count test above should already have left the loop.
        if (f->maximum_weight < 2) {
            ZK_LOG(level_type::warning, kCat, fn, "%s", "Linear search error.   | Core guided linear search <7>");
            return result_status::error;
        }
        f->nextWeightLevel(preprocessed);
        if (f->maximum_weight != 1) {
            r = weightDisjointCores(f);
            continue;
        }
        r = linearSearch(u);
        ZK_LOG(level_type::info, kCat, fn, "Linear search result after (weight = 1): %s   | Core guided linear search <6>",
               status_name(r));
        return r;
    }
    // The linear search needs the clauses that define the relaxation literals, and both breaks
    // above can leave them unloaded.
    if (f->loaded_hard_clauses < f->hard_clauses.size()) loadIntoSolver(f, u);
    return linearSearch(u);
}

}  // namespace omsat
