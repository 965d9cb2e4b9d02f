// The core-boosted search: settings, timers, unit formulas, loading the
// formula into the unit's solver, model checks and costs, phases.
#include "maxsat/omsat/search/cblin.h"

#include <cmath>

#include "framework/app/manager_holder.h"
#include "framework/logs/log.h"
#include "framework/params/param_access.h"
#include "framework/util/misc_utils.h"
#include "maxsat/omsat/params.h"
#include "sat/cdst/cd_solver.h"
#include "sat/cdst/external.h"
#include "sat/cdst/internal.h"

namespace omsat {

namespace {
using zk::result_status;
using zk::logs::category_type;
using zk::logs::level_type;
constexpr category_type kCat = category_type::msat;
// These parameter ids are read through param_or, so an unset value falls back to 3600 seconds for
// glcs and 86400 seconds for cdst.
constexpr zk::store::param glcs_search_time_limit = 3054;
constexpr zk::store::param cdst_search_time_limit = 1183;

// Yields the fallback both when no global manager holder exists and when the parameter has no
// value stored as a real, so callers need no check of their own.
double param_or(zk::store::param id, double fallback) {
    zk::holder_ptr h = zk::global_manager_holder();
    if (h && h->get_param_manager().has_value(id, zk::store::value_type::real)) return h->get_param_manager().get_double(id);
    return fallback;
}
const char* status_name(result_status r) { return zk::result_status_short_name(static_cast<int>(r)); }
}  // namespace

// A value that is neither unit gives an empty string rather than null, so the result can go
// straight to a "%s" in the log calls.
const char* unit_name(solver_unit_type unit) { return unit == glcs_unit ? "glcs" : unit == cdst_unit ? "cdst" : ""; }

// Reads the settings once, before search() uses them. MaxSAT::init() runs first, and the encoder
// it leaves behind is dereferenced here without a null check. A bad strategy number is replaced
// rather than refused, so the result is true on every path.
bool CBLIN::init() {
    constexpr const char* fn = "omsat::CBLIN::init";
    MaxSAT::init();
    const int s = param_int(pid::core_g_linear_strategy);
    core_phase_limit = param_double(pid::core_g_phase_limit);
    min_strategy = param_int(pid::preprocess_min_strategy);
    reinit_solver = param_bool(pid::core_g_reinit_solver);
    var_resolution = param_bool(pid::core_g_var_resolution);
    relax_before_lowering = param_bool(pid::core_g_relax_stratific);
    inc_var_resolution = param_bool(pid::core_g_inc_var_resolut);
    reconstruct_costs = param_bool(pid::preprocess_reconstruct);
    minimize_solutions = param_bool(pid::preprocess_minimize);
    encoder->card_encoding = CARD_MTOTALIZER;
    encoder->pb_encoding = PB_GTE;
    cdst_solver = param_bool(pid::use_c_solver);
    // The accepted values are 0, 1 and 2, which big_search maps to weightSearch,
    // coreGuidedLinearSearch and linearSearch. Anything else, for example 3 or -1, is logged and
    // becomes 1.
    if (s >= 0 && s < 3) {
        strategy = static_cast<std::uint8_t>(s);
    } else {
        ZK_LOG(level_type::warning, kCat, fn, "Invalid CB search strategy = %d. Strategy will be set to <%d> (%s)", s, 1,
               "Core guided linear search");
        strategy = 1;
    }
    global_time_limit = param_double(pid::global_time_limit);
    const char* label = "gt";
    if (globalTimerRecord) {
        // The parameter is in seconds and the timer counts microseconds, so 2.5 becomes 2500000.
        // Here the timer just gets its limit; setup_timers starts it.
        globalTimerRecord->limit_mks = static_cast<std::int64_t>(global_time_limit * 1e6);
        label = zk::duration_to_string(static_cast<std::uint64_t>(globalTimerRecord->limit_mks));
    }
    ZK_LOG(level_type::info, kCat, fn,
           "Global time lim : %s = %.1f (sec);   <%s> search time limit = %.1f (sec);   <%s> search time limit = %.1f (sec)",
           label, global_time_limit, "glcs", param_or(glcs_search_time_limit, 3600.0), "cdst",
           param_or(cdst_search_time_limit, 86400.0));
    ZK_LOG(level_type::notice, kCat, fn, "     CBLIN init : search strategy = %d", static_cast<int>(strategy));
    ZK_LOG(level_type::notice, kCat, fn, "CBLIN accelerat : prefatory = %s", prefatoryUse ? "true" : "false");
    return true;
}

// Runs in two stages: initialSearch decides whether the hard part has a model at all, then
// big_search improves on it. Afterwards the results of the unit's formula are copied into the
// members of this object, the model is brought back to the input's variables and the bounds are
// compared.
zk::result_status CBLIN::search() {
    constexpr const char* fn = "omsat::CBLIN::search";
    unit = cdst_solver ? cdst_unit : glcs_unit;
    ZK_LOG(level_type::notice, kCat, fn, "CBLIN solver unit = %d [%s]", unit, unit_name(unit));
    formulas.clear();
    // createUnitFormula appends to formulas, which is later indexed by the unit's numeric value.
    // The glcs formula therefore has to be pushed first and the cdst one second, and the clear()
    // above keeps a repeated search from shifting those positions.
    createUnitFormula(formula, glcs_unit);
    createUnitFormula(formula, cdst_unit);
    ZK_LOG(level_type::notice, kCat, fn, "%s",
           "----- ------------------------------ [SECTION = unsat search] --------------------------------------");
    const result_status r = initialSearch(unit);
    // Past this test r is either sat or optimum, so a model exists. An unknown answer is reported
    // to the caller as a timeout, without the warning.
    if (r == result_status::unsat || r == result_status::error || r == result_status::timeout ||
        r == result_status::unknown) {
        if (r != result_status::unknown)
            ZK_LOG(level_type::warning, kCat, fn, "No solutions for instance: hard clauses solving = <%s> (solver = %s)",
                   status_name(r), unit_name(unit));
        return r == result_status::unknown ? result_status::timeout : r;
    }
    const fptr& f = formulas[static_cast<std::size_t>(unit)];
    result_status result = result_status::optimum;
    bool searched = false;
    if (r == result_status::optimum) {
        ZK_LOG(level_type::info, kCat, fn, "Solved (optimum found) by preprocessing (solver = %s)", unit_name(unit));
        // Without hard clauses no solver was asked: the model satisfies the
        // heavier soft literal of each variable. Its cost counts the weight
        // standardising cancelled (one of x and -x is always falsified) besides
        // the weight preprocessing proved lost.
        printUnitBound(f->upper_bound, f);
    } else {
        result = big_search(unit);
        searched = true;
    }
    searchResult = result;
    // From here on the member formula is the unit's own formula with its model and bounds, no
    // longer the one both unit formulas were built from.
    formula = f;
    coreCount = f->nb_cores;
    coreSizeSum = f->sum_core_sizes;
    modelCount = f->nb_satisfiable;
    upperBound = f->upper_bound;
    lowerBound = f->lower_bound;
    std::uint64_t cost = f->upper_bound;
    // Recomputes the cost from the stored model as a cross-check on the bound recorded during the
    // search. It has to happen before the model is reconstructed or resized below. If big_search
    // did not run, cost stays equal to the bound.
    if (searched) cost = computeCostOfModel(f->model, f);
    if (preprocessed && (result == result_status::sat || result == result_status::optimum))
        reconstruct_original_model();
    else
        f->model.resize(static_cast<std::size_t>(f->n_initial_vars), glcs::l_False);
    // A mismatch is logged but does not change the result.
    if (cost != upperBound)
        ZK_LOG(level_type::warning, kCat, fn, "Finished UB1 (%s)  !=  UB2 (%s)", zk::weight_to_string(upperBound),
               zk::weight_to_string(cost));
    // An optimum is accepted when both bounds meet. For example, UB 12 with LB 10 leaves a gap of
    // 2 in which a better model could exist, so the answer becomes an error.
    if (result == result_status::optimum && lowerBound != upperBound) {
        ZK_LOG(level_type::error, kCat, fn, "Wrong optimum: UB (%s) != LB (%s)", zk::weight_to_string(upperBound),
               zk::weight_to_string(lowerBound));
        return result_status::error;
    }
    return result;
}

// Sets the starting point for the time bookkeeping, starts the timers and hands over to the chosen
// strategy. The result of the strategy is passed back unchanged.
zk::result_status CBLIN::big_search(solver_unit_type u) {
    constexpr const char* fn = "omsat::CBLIN::big_search";
    // update_time_limit measures the time to the first improvement from this moment, so both
    // values have to be reset before a strategy runs.
    last_improvement_time = zk::get_run_time_sec();
    nb_improvements = 0;
    const char* name = strategy == 0   ? "Weight search"
                       : strategy == 1 ? "Core guided linear search"
                       : strategy == 2 ? "Only linear search"
                                       : "wrong_core_search_strategy";
    ZK_LOG(level_type::notice, kCat, fn, "----- ------------------------------ [SECTION = %s]<%d> ----------------------",
           name, static_cast<int>(strategy));
    ZK_LOG(level_type::notice, kCat, fn, "Solver unit = %d [%s]", u, unit_name(u));
    if (!setup_timers(u)) {
        ZK_LOG(level_type::error, kCat, fn, "%s", "Failed to setup timers.");
        return result_status::error;
    }
    result_status r = strategy == 0 ? weightSearch(u) : strategy == 1 ? coreGuidedLinearSearch(u) : linearSearch(u);
    ZK_LOG(level_type::notice, kCat, fn, "~~~~~ CBLIN - <%d> {%s} finished:   Result = %s (%d)",
           static_cast<int>(strategy), name, status_name(r), static_cast<int>(r));
    return r;
}

// The unit's own limit applies only while its solver object exists; otherwise the global limit
// stands in.
double CBLIN::unitSearchTimeLimit(solver_unit_type u) const {
    if (u == glcs_unit && glcsSolver) return param_or(glcs_search_time_limit, 3600.0);
    if (u == cdst_unit && cdstSolver) return param_or(cdst_search_time_limit, 86400.0);
    return global_time_limit;
}

// Fails only when there is no global timer, and big_search then gives up with an error before any
// strategy starts.
bool CBLIN::setup_timers(solver_unit_type u) {
    constexpr const char* fn = "omsat::CBLIN::setup_timers";
    if (!globalTimerRecord) {
        ZK_LOG(level_type::error, kCat, fn, "%s", "Global timer is missing.");
        return false;
    }
    ZK_LOG(level_type::notice, kCat, fn,
           "Timers: weight disjoint cores time limit = %.1f (sec); global time limit = %.1f (sec); [%s] search time limit = %.1f (sec); exp time factor = %.1f",
           core_phase_limit, static_cast<double>(globalTimerRecord->limit_mks) * 1e-6, unit_name(u),
           unitSearchTimeLimit(u), param_double(pid::iter_exp_time_factor));
    // The global time runs from here (the hard-part check before does not count).
    startGlobalTimer();
    return true;
}

// Called by checkModel after a better model was found. It derives the next search limit from the
// time that improvement took and stops the global timer if that limit no longer fits into the
// global time. A false result means the scaling is switched off by a zero factor.
bool CBLIN::update_time_limit(solver_unit_type u) {
    constexpr const char* fn = "omsat::CBLIN::update_time_limit";
    ++nb_improvements;
    // Only the first improvement after big_search has reset the counter can restart the global
    // timer, and only if the parameter asks for it.
    if (param_bool(pid::reset_timer_init_search) && nb_improvements == 1 && globalTimerRecord) {
        startGlobalTimer();
        ZK_LOG(level_type::info, kCat, fn,
               "Restart global timer after initial search phase has completed. (Search bound step = %zd)",
               static_cast<std::size_t>(nb_improvements));
    }
    const double factor = param_double(pid::iter_exp_time_factor);
    if (factor == 0.0) return false;
    const double configured = unitSearchTimeLimit(u);
    const double now = zk::get_run_time_sec();
    // The time since the previous improvement is stretched by e to the power of the factor. With
    // factor 1 and 10 seconds elapsed, t is about 27.2 seconds.
    const double t = std::exp(factor) * (now - last_improvement_time);
    double next = configured;
    // The configured limit stays for the first improvement and whenever it is larger than t. With
    // t = 27.2, a configured 3600 is kept, while a configured 20 gives way to 27.2 from the second
    // improvement on.
    if (!(configured > t || nb_improvements < 2)) {
        next = t;
        ZK_LOG(level_type::notice, kCat, fn, "<%s> new search time limit = %.3f (sec)", unit_name(u), t);
    }
    last_improvement_time = now;
    if (globalTimerRecord) {
        const zk::events::timer& gt = *globalTimerRecord;
        const double g = static_cast<double>(gt.limit_mks) * 1e-6;
        // accumulated_mks does not include the stretch still running, so the time since start_mks
        // is added while the timer runs.
        const std::int64_t run = gt.running ? zk::get_run_time_mks() - gt.start_mks : 0;
        const double e = static_cast<double>(gt.accumulated_mks + run) * 1e-6;
        // With a global limit of 100 seconds, 70 used and a next limit of 40, 100 < 110 holds and
        // the timer is stopped.
        if (g < e + next) {
            ZK_LOG(level_type::info, kCat, fn,
                   "Global timer has been stopped. <%s> New search time limit (%.3f sec) + last searching duration (%.3f sec) exceeds global time limit (%.3f sec).",
                   unit_name(u), next, e, g);
            stopGlobalTimer();
        }
    }
    return true;
}

// Builds the working formula of one unit from the base and appends it to formulas. A null base
// still appends an entry, so the positions by unit number hold. The base's model and upper bound
// are not taken over.
void CBLIN::createUnitFormula(const std::shared_ptr<MaxSATFormula>& base, solver_unit_type u) {
    auto f = std::make_shared<cblin_formula>();
    if (base) {
        f->n_initial_vars = base->n_initial_vars;
        f->updateVarCount(static_cast<std::int64_t>(base->n_vars));
        f->replaceSoftClauses(base->soft_clauses);
        f->hard_clauses = base->hard_clauses;
        f->cardinality_constraints = base->cardinality_constraints;
        f->pb_constraints = base->pb_constraints;
        f->prefatory_values = base->prefatory_values;
        f->problem_type = base->problem_type;
        f->updateSumWeights(base->sum_of_weights);
        f->setMaximumWeight(base->maximum_weight);
        f->hard_weight = base->hard_weight;
        f->loaded_vars = base->loaded_vars;
        f->loaded_hard_clauses = base->loaded_hard_clauses;
        f->loaded_soft_clauses = base->loaded_soft_clauses;
        f->instance_name = base->instance_name;
        f->format = base->format;
    }
    // Bounds in terms of the input: preparation moved weight into the lower bound.
    f->lower_bound = lowerBound;
    f->solver_unit = u;
    formulas.push_back(std::move(f));
}

// Works incrementally: the loaded_* counters say how much of f the solver already has, and only
// hard clauses beyond them are added. With 120 of 150 loaded, clauses 120 to 149 go in. Soft
// clauses are merely counted here, and that count is returned.
std::uint64_t CBLIN::loadIntoSolver(const fptr& f, solver_unit_type u) {
    if (u == glcs_unit && glcsSolver) {
        // For glcs the variables are created one by one up to n_vars before any clause mentions
        // them; for cdst space is reserved and nothing more.
        glcsSolver->reserve_vars(static_cast<int>(f->n_vars));
        glcsSolver->reserve_clauses(static_cast<int>(f->hard_clauses.size()));
        while (static_cast<std::uint64_t>(glcsSolver->var_count()) < f->n_vars) glcsSolver->create_var(true, true);
    } else if (u == cdst_unit && cdstSolver) {
        cdstSolver->reserve_vars(static_cast<int>(f->n_vars));
    }
    for (std::uint64_t i = f->loaded_hard_clauses; i < f->hard_clauses.size(); ++i) addClauseToUnit(f->hard_clauses[i], u);
    // Both counters at zero mark a first load, or a reload after resetSolver. They must therefore
    // not be updated before this test.
    if (f->loaded_hard_clauses == 0 && f->loaded_vars == 0) {
        // The input's own cardinality and PB constraints go in with the first load.
        const auto saved = formula;
        // encodeFormulaConstraints takes no argument, so the member formula is pointed at f for
        // the call and put back afterwards.
        formula = f;
        encodeFormulaConstraints();
        formula = saved;
    }
    f->loaded_vars = f->n_vars;
    f->loaded_hard_clauses = f->hard_clauses.size();
    f->loaded_soft_clauses = f->soft_clauses.size();
    return f->loaded_soft_clauses;
}

// Replaces the unit's solver by a new one and loads the whole formula again. Anything held only in
// the old solver has to be in f already.
void CBLIN::resetSolver(const fptr& f) {
    ZK_LOG(level_type::info, kCat, "omsat::CBLIN::resetSolver", "New SAT solver [%s] was created. {%s}",
           unit_name(f->solver_unit), f->summaryText());
    createSolverUnit(f->solver_unit);
    // The new solver is empty. Without zeroing the counters, loadIntoSolver would skip the clauses
    // counted as loaded and leave out the cardinality and PB constraints.
    f->loaded_hard_clauses = 0;
    f->loaded_soft_clauses = 0;
    f->loaded_vars = 0;
    loadIntoSolver(f, f->solver_unit);
}

// Returns optimum if the problem is settled here, a failure status as unsatSearch gave it, or
// otherwise a result from which big_search can go on, with the first weight level already
// prepared.
zk::result_status CBLIN::initialSearch(solver_unit_type u) {
    const fptr& f = formulas[static_cast<std::size_t>(u)];
    // Without hard clauses (and constraints) nothing ties the soft clauses
    // together: no solver is asked.
    if (f->hard_clauses.empty() && f->pb_constraints.empty() && f->cardinality_constraints.empty() &&
        unconstrainedOptimum(f))
        return result_status::optimum;
    f->markSoftVariables();
    for (std::size_t i = 0; i < f->soft_clauses.size(); ++i) {
        Soft& s = f->soft_clauses[i];
        if (s.clause.empty()) continue;
        // A soft clause is represented by the negation of its first literal, and assumption_index
        // leads from that number back to the clause. Empty soft clauses get no entry. If two
        // clauses share a first literal, the index of the later one is kept.
        s.assumption = glcs::toInt(~s.clause[0]);
        f->assumption_index[s.assumption] = i;
    }
    createSolverUnit(u);
    if (u == glcs_unit && glcsSolver) {
        glcsSolver->reserve_vars(static_cast<int>(f->n_vars));
        glcsSolver->reserve_clauses(static_cast<int>(f->hard_clauses.size()));
        glcsSolver->use_preferred_phases(false);
    }
    const result_status r = unsatSearch(u);
    if (r == result_status::unsat || r == result_status::unknown || r == result_status::timeout ||
        r == result_status::error)
        return r;
    // With nothing soft left, every model of the hard part costs the same, so the one just found
    // is optimal.
    if (f->soft_clauses.empty()) {
        f->upper_bound = computeCostOfModel(f->model, f);
        return result_status::optimum;
    }
    // The member formula is still the common base at this point, as search() switches it to the
    // unit's formula only after the search.
    formula->model = getUnitModel(u);
    print_model(r, true);
    if (f->var_resolution_cg) f->initResolution(true, preprocessed);
    else f->nextWeightLevel(preprocessed);
    return r;
}

// Returns false as soon as a clause does not fit, before f is touched, so the caller can carry on
// with the normal search. Example: x with weight 5 and -x with weight 3 give x = true and a cost
// of 3. A tie, or a variable in no soft clause, gives false.
bool CBLIN::unconstrainedOptimum(const fptr& f) {
    // Pre: f has no hard clause. Each variable takes the value of the heavier
    // of its two soft literals, which is optimal when every soft clause has at
    // most one literal (a longer one, left by the preprocessor, goes to the search).
    std::vector<std::uint64_t> pos(static_cast<std::size_t>(f->n_vars), 0), neg(pos.size(), 0);
    for (const Soft& s : f->soft_clauses) {
        if (s.clause.size() > 1) return false;
        // An empty soft clause favours no value. Its weight is not lost, because
        // computeCostOfModel counts it as falsified.
        if (s.clause.empty()) continue;
        const std::size_t v = static_cast<std::size_t>(glcs::var(s.clause[0]));
        if (v >= pos.size()) return false;
        (glcs::sign(s.clause[0]) ? neg : pos)[v] += s.weight;
    }
    f->model.assign(pos.size(), glcs::l_False);
    for (std::size_t v = 0; v < pos.size(); ++v)
        if (pos[v] > neg[v]) f->model[v] = glcs::l_True;
    f->upper_bound = computeCostOfModel(f->model, f);
    // Nothing can be cheaper, so the bounds are closed; search() requires them to be equal for an
    // optimum.
    f->lower_bound = f->upper_bound;
    return true;
}

// Compares the solver's current model with the best one kept in the unit's formula. True means
// strictly better: an equal cost returns false, though the stored model may still be replaced by a
// longer one.
bool CBLIN::checkModel(solver_unit_type u, bool update_time) {
    constexpr const char* fn = "omsat::CBLIN::checkModel";
    std::vector<glcs::lbool>& model = getUnitModel(u);
    if (static_cast<std::size_t>(u) >= formulas.size() || !formulas[static_cast<std::size_t>(u)]) {
        ZK_LOG(level_type::error, kCat, fn, "Check model: Formula data missing (solver = %s)", unit_name(u));
        return false;
    }
    const fptr& f = formulas[static_cast<std::size_t>(u)];
    if (model.empty()) {
        // A fresh solver that has not been called yet holds no model (the
        // local improvement checks the unit's model also when it made no
        // call); the search goes on to its answer, so this is no reason for
        // the person running the program.
        ZK_LOG_NOTE(level_type::error, kCat, fn, "Check model: Model is empty! (solver = %s)", unit_name(u));
        return false;
    }
    const std::uint64_t c = computeCostOfModel(model, f);
    bool improved = false;
    if (c < f->upper_bound) {
        f->upper_bound = c;
        f->model = model;
        printUnitBound(c, f);
        // The bounds are unsigned, so the gap is taken only when it cannot wrap around to a huge
        // number.
        if (f->upper_bound >= f->lower_bound) f->min_gap = std::min(f->min_gap, f->upper_bound - f->lower_bound);
        if (update_time) update_time_limit(u);
        improved = true;
    }
    // At equal cost a longer model is preferred, since it also covers variables added after the
    // stored one was found. Right after an improvement the sizes are equal and nothing is copied
    // again.
    if (c == f->upper_bound && f->model.size() < model.size()) f->model = model;
    return improved;
}

// Measures a model in terms of the input. Without preprocessing the input's soft clauses are
// evaluated directly. With it, either the model is reconstructed and measured on the input
// formula, or the prepared formula is measured and the weight removed earlier is added back.
std::uint64_t CBLIN::computeCostOfModel(const std::vector<glcs::lbool>& model, const fptr& f) {
    if (model.empty() && !f->hard_clauses.empty()) {
        ZK_LOG(level_type::error, kCat, "omsat::CBLIN::computeCostOfModel",
               "Unable to compute model cost: model size = %zd,   hard clauses = %zd", model.size(), f->hard_clauses.size());
        // The largest value can never pass the "smaller than the upper bound" test in checkModel,
        // so a missing model is not taken for an improvement.
        return UINT64_MAX;
    }
    auto falsified = [&model](const MaxSATFormula& in) {
        std::uint64_t c = 0;
        for (const Soft& s : in.soft_clauses) {
            bool sat = false;
            for (glcs::Lit l : s.clause) {
                const std::size_t v = static_cast<std::size_t>(glcs::var(l));
                // The xor with the sign turns the variable's value into the literal's value: a
                // false x makes -x true. A variable beyond the end of the model satisfies neither
                // literal, so a short model can only make the cost higher.
                if (v < model.size() && (model[v] ^ glcs::sign(l)) == glcs::l_True) {
                    sat = true;
                    break;
                }
            }
            if (!sat) c += s.weight;
        }
        return c;
    };
    if (!preprocessed) return falsified(inputFormula ? *inputFormula : *f);
    // On this path no offset is added, because the input's soft clauses still carry their full
    // weight.
    if (reconstruct_costs && check_costs) {
        std::vector<glcs::lbool> rm;
        reconstructModel(model, rm);
        std::uint64_t c = 0;
        for (const Soft& s : inputFormula->soft_clauses) {
            bool sat = false;
            for (glcs::Lit l : s.clause) sat = sat || literalTrueInModel(l, rm);
            if (!sat) c += s.weight;
        }
        return c;
    }
    // The preprocessed formula's soft clauses plus the weight preprocessing proved lost.
    return cancelledWeight + falsified(*preparedFormula) + costOffset;
}

// A bound above hard_weight is silently dropped; an equal one is still printed.
void CBLIN::printUnitBound(std::uint64_t b, const fptr& f) {
    if (b > f->hard_weight) return;
    printBound(b);
}

// The set orders by absolute value, so v and -v count as the same entry and the first one wins:
// with 4 present, -4 is refused and logged.
bool CBLIN::insert_to_prefatory_set(std::set<int, zk::abs_less>& s, int v) {
    if (s.count(v) == 0) {
        s.insert(v);
        return true;
    }
    ZK_LOG(level_type::warning, kCat, "omsat::CBLIN::insert_to_prefatory_set",
           "Prefatory value (%d) is duplicated. Unable to insert this value!", v);
    return false;
}

// Here the later value wins, unlike in insert_to_prefatory_set: with 4 present, -4 takes its
// place. Set elements cannot be changed in place, hence the erase followed by an insert.
bool CBLIN::replace_prefatory_value(std::set<int, zk::abs_less>& s, int v) {
    auto it = s.find(v);
    if (it == s.end()) {
        s.insert(v);
        return true;
    }
    if (*it == v) return true;
    if (*it == -v) {
        s.erase(it);
        s.insert(v);
        return true;
    }
    ZK_LOG(level_type::warning, kCat, "omsat::CBLIN::replace_prefatory_value",
           "Error in inserting or replacing prefatory value (%d) in set.", v);
    return false;
}

// lit is a signed variable number counted from 1. A positive phase prefers lit true, a negative
// one prefers it false, and 0 removes the preference. False is returned, with nothing changed, if
// the solver is not ready or the variable has no internal counterpart.
bool CBLIN::setCdstPhase(int lit, int phase) {
    if (!cdstSolver || !cdstSolver->solver) return false;
    cdst::cd_solver& c = *cdstSolver->solver;
    if (!c.require_valid_or_solving_state() || !c.require_valid_lit(lit) || !c.external || !c.internal) return false;
    const int v = lit < 0 ? -lit : lit;
    const cdst::External& e = *c.external;
    if (v > e.max_var || static_cast<std::size_t>(v) >= e.e2i.size()) return false;
    // The solver renumbers variables internally, and the mapped number may be negative, meaning
    // that the internal variable has the opposite polarity. Zero means there is no mapping.
    const int ilit = e.e2i[static_cast<std::size_t>(v)];
    if (ilit == 0) return false;
    cdst::InternalState& in = *c.internal;
    const int iv = ilit < 0 ? -ilit : ilit;
    if (static_cast<std::size_t>(iv) >= in.forced_phases.size()) return false;
    if (phase == 0) in.forced_phases[static_cast<std::size_t>(iv)] = 0;
    else in.set_user_phase((lit < 0) == (phase > 0) ? -ilit : ilit);
    return true;
}

void CBLIN::setCdstPhasesFromModel(const std::vector<glcs::lbool>& model) {
    // setCdstPhase for variables 1 .. model size, its solver checks made once.
    if (model.empty() || !cdstSolver || !cdstSolver->solver) return;
    cdst::cd_solver& c = *cdstSolver->solver;
    if (!c.require_valid_or_solving_state() || !c.external || !c.internal) return;
    const cdst::External& e = *c.external;
    cdst::InternalState& in = *c.internal;
    // The range ends at the smallest of model size, max_var and the last index of e2i. A model of
    // 10 with max_var 8 and 9 entries in e2i gives 8. The clamp to 0 stops a negative max_var from
    // turning into a huge unsigned number, and the empty check does the same for size minus one.
    const std::size_t last = std::min(model.size(), std::min(static_cast<std::size_t>(std::max(e.max_var, 0)),
                                                             e.e2i.empty() ? std::size_t(0) : e.e2i.size() - 1));
    for (std::size_t v = 1; v <= last; ++v) {
        const int ilit = e.e2i[v];
        if (ilit == 0) continue;
        const std::size_t iv = static_cast<std::size_t>(ilit < 0 ? -ilit : ilit);
        if (iv >= in.forced_phases.size()) continue;
        // Model positions count from 0 and variables from 1. An undefined value is treated like
        // false.
        in.set_user_phase(model[v - 1] == glcs::l_True ? ilit : -ilit);
    }
}

// Makes the solver try the first literal of the soft clauses as true when it branches. False means
// that there was nothing to set or that the unit has no solver.
bool CBLIN::setSoftPhases(solver_unit_type u) {
    const fptr& f = formulas[static_cast<std::size_t>(u)];
    std::set<int, zk::abs_less> s;
    for (const Soft& c : f->soft_clauses)
        if (!c.clause.empty()) insert_to_prefatory_set(s, lit_to_dimacs(c.clause[0]));
    // Prefatory values come second so that they override the soft literal of the same variable.
    for (int v : f->prefatory_values) replace_prefatory_value(s, v);
    if (s.empty()) return false;
    if (u == cdst_unit && cdstSolver) {
        for (int v : s) setCdstPhase(v, 1);  // each soft literal true
        return true;
    }
    if (u == glcs_unit && glcsSolver) {
        for (int v : s) {
            // Signed numbers from 1 become variables from 0 plus a sign flag: -7 is variable 6
            // with flag true. Variables the solver has not created yet are skipped.
            const int var = (v < 0 ? -v : v) - 1;
            if (var < glcsSolver->var_count()) glcsSolver->set_var_phase(var, v < 0);
        }
        return true;
    }
    return false;
}

// For glcs all polarities are dropped in one call, while for cdst the preference is removed
// variable by variable, by passing phase 0 for the first literal of the soft clauses.
void CBLIN::clearSoftPhases(solver_unit_type u) {
    if (u == glcs_unit && glcsSolver) {
        glcsSolver->clear_polarities();
    } else if (u == cdst_unit && cdstSolver) {
        const fptr& f = formulas[static_cast<std::size_t>(u)];
        for (const Soft& c : f->soft_clauses)
            if (!c.clause.empty()) setCdstPhase(lit_to_dimacs(c.clause[0]), 0);
    }
}

// Steers the solver towards the best model stored in the unit's formula, not the solver's latest
// one.
void CBLIN::setPhasesFromModel(solver_unit_type u) {
    const fptr& f = formulas[static_cast<std::size_t>(u)];
    if (u == glcs_unit && glcsSolver) {
        // The values are appended in variable order, so old entries must go first or the new ones
        // would land at the wrong variables.
        glcsSolver->clear_preferred_phases();
        std::vector<glcs::lbool>& p = glcsSolver->preferred_phases();
        p.insert(p.end(), f->model.begin(), f->model.end());
    } else if (u == cdst_unit && cdstSolver) {
        setCdstPhasesFromModel(f->model);
    }
}

}  // namespace omsat
