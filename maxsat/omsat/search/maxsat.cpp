/*
 * Supplies what the searches share: loading the formula, building SAT solvers, running them under
 * time limits and checking the answer. Two kinds of solver, glcs and cdst, sit behind calls that
 * branch on the unit asked for. init() creates the encoder and starts the global timer,
 * loadFormula() sets the first upper bound, and the rebuild methods replace the solver and refill
 * it from the formula, pointing the encoder at the new one. A stop request travels through an
 * atomic flag, with a mutex guarding the solver pointers. checkedStatus() finally tests the model
 * against a copy of the loaded formula.
 */
#include "maxsat/omsat/search/maxsat.h"

#include <algorithm>
#include <cstdio>

#include "framework/app/manager_holder.h"
#include "framework/logs/log.h"
#include "framework/params/param_access.h"
#include "framework/util/misc_utils.h"
#include "maxsat/omsat/params.h"
#include "sat/cdst/cdst_algorithm.h"
#include "sat/cdst/external.h"
#include "sat/cdst/internal.h"
#include "sat/glcs/gs_solver.h"
#include "sat/glcs/solver_factory.h"

namespace omsat {

namespace {
using zk::logs::category_type;
using zk::logs::level_type;
constexpr category_type kCat = category_type::msat;
constexpr zk::store::param cdst_check_internal = 1014;

int glcs_counter = 0;  // names of the glcs solvers made by the searches
int cdst_counter = 0;  // names of the cdst solvers

// cdst options from the cdst.* parameters of the live manager.
cdst::options cdst_options() {
    // Starts from the defaults, so without a manager the caller still gets a complete set of
    // options.
    cdst::options o = cdst::options::defaults();
    zk::holder_ptr h = zk::global_manager_holder();
    if (!h) return o;
    for (const auto& [id, row] : cdst::make_param_table()) {
        // Rows the manager does not hold (no cdst algorithm registered) keep their defaults.
        if (!h->get_param_manager().has_value(id, row.type)) continue;
        // The options take their values as text, so each typed parameter is written out as a
        // string.
        switch (row.type) {
            case zk::store::value_type::boolean: o.set(row.key, zk::store::get_bool(id) ? "true" : "false"); break;
            case zk::store::value_type::integer: o.set(row.key, std::to_string(zk::store::get_int(id))); break;
            case zk::store::value_type::real: {
                char buf[64];
                // Seventeen significant digits let a double survive the trip through text
                // unchanged.
                std::snprintf(buf, sizeof buf, "%.17g", zk::store::get_double(id));
                o.set(row.key, buf);
                break;
            }
            case zk::store::value_type::string: o.set(row.key, zk::store::get_string(id)); break;
        }
    }
    return o;
}

// The xor with the sign turns the variable's value into the literal's value. A variable beyond the
// model makes both l and ~l count as not true, as does an undefined one.
bool lit_true(const std::vector<glcs::lbool>& m, glcs::Lit l) {
    const std::size_t v = static_cast<std::size_t>(glcs::var(l));
    return v < m.size() && (m[v] ^ glcs::sign(l)) == glcs::l_True;
}
}  // namespace

MaxSAT::MaxSAT() = default;

// The timer record came from the dispatcher and may outlive this object, so its running interval
// is closed here.
MaxSAT::~MaxSAT() {
    stopGlobalTimer();
    formula.reset();
}

bool MaxSAT::init() {
    timeoutAsUnknown = false;
    preprocessed = false;
    // The largest value stands for no bound yet, so a later minimum or comparison needs no special
    // case.
    preprocessUpperBound = UINT64_MAX;
    modelReconstructed = false;
    witness = std::make_shared<zk::wit::witness_data>();
    verbosity = param_int(pid::verbose_level);
    prefatoryUse = param_bool(pid::prefatory_use);
    preprocessUse = param_bool(pid::preprocess_use);
    preprocessTechniques = param_string(pid::preprocess_techniques);
    // A technique script of one's own means nothing while the preprocessor stays off.
    if (!preprocessUse && preprocessTechniques != "[u]#[uvsrgVGc]")
        ZK_LOG(level_type::warning, kCat, "omsat::MaxSAT::init",
               "msat.preprocess_techniques <%s> is applied only with msat.preprocess_use on: the instance is not "
               "preprocessed.",
               preprocessTechniques);
    cardinalityEncoding = param_int(pid::cardinality_encoding);
    incrementalStrategy = 3;
    // The searches run on glcs solvers; only the core-boosted search reads
    // msat.use_c_solver (in its own init).
    cdst_solver = false;
    unit = glcs_unit;
    if (zk::holder_ptr h = zk::global_manager_holder()) {
        h->get_log_manager().set_debug_depth(kCat, verbosity);
        globalTimerRecord = h->get_dispatcher().create_timer("global_timer");
        if (globalTimerRecord) {
            // The parameter is in seconds and the record in microseconds: 2.5 becomes 2500000. A
            // limit of 0 stays 0, which timeUp reads as no limit.
            globalTimerRecord->limit_mks = static_cast<std::int64_t>(param_double(pid::global_time_limit) * 1e6);
            startGlobalTimer();
        }
    }
    // No search solver need exist yet at this point; the encoder is handed the current pointers
    // again whenever a solver is created or rebuilt.
    encoder = std::make_shared<Encoder>(0, 1, 0, 0);
    encoder->setSolvers(glcsSolver, cdstSolver);
    encoder->card_encoding = cardinalityEncoding;
    encoder->amo_encoding = param_int(pid::amo_encoding);
    searchTimer.start();
    return true;
}

// Translates a core into the soft clauses behind it through coreMapping, whose values index
// soft_clauses. Literals without an entry are skipped. join is rebuilt from scratch, while flags
// in active are only ever raised, so active must already span the soft clauses and marks from
// earlier cores remain. A mapped soft clause must already have a relaxation literal.
void MaxSAT::activateCoreSofts(const lits_t& core, std::vector<bool>& active, lits_t& join) const {
    join.clear();
    for (glcs::Lit c : core) {
        auto it = coreMapping.find(glcs::toInt(c));
        if (it == coreMapping.end()) continue;
        active[it->second] = true;
        join.push_back(formula->soft_clauses[it->second].relaxation_vars[0]);
    }
}

// Folds the running interval into the accumulated time. The running test makes a second call
// harmless, so the destructor can call it whatever happened before.
void MaxSAT::stopGlobalTimer() {
    if (globalTimerRecord && globalTimerRecord->running) {
        globalTimerRecord->accumulated_mks += zk::get_run_time_mks() - globalTimerRecord->start_mks;
        globalTimerRecord->running = false;
    }
}

// Starts a new measurement rather than resuming the old one: the accumulated time drops to 0.
void MaxSAT::startGlobalTimer() {
    if (!globalTimerRecord) return;
    globalTimerRecord->start_mks = zk::get_run_time_mks();
    globalTimerRecord->accumulated_mks = 0;
    globalTimerRecord->running = true;
}

// Raises the flag first, so calls that begin later refuse to search, then interrupts the solvers
// at work. The lock is the one setUnitSolvers takes, so neither pointer is swapped while it is
// being used here.
void MaxSAT::requestStop() {
    stopRequested_.store(true, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(solverMutex_);
    if (auto g = std::dynamic_pointer_cast<glcs::gs_solver>(glcsSolver)) g->interrupt();
    if (cdstSolver && cdstSolver->solver) cdstSolver->solver->terminate();
}

// Both pointers are replaced together; a caller that renews one passes the current value of the
// other.
void MaxSAT::setUnitSolvers(std::shared_ptr<glcs::i_solver> glcs, std::shared_ptr<cd_unit> cdst) {
    // A solver made after the request is stopped before its first call.
    if (stopRequested()) {
        if (auto g = std::dynamic_pointer_cast<glcs::gs_solver>(glcs)) g->interrupt();
        if (cdst && cdst->solver) cdst->solver->terminate();
    }
    std::lock_guard<std::mutex> lock(solverMutex_);
    glcsSolver = std::move(glcs);
    cdstSolver = std::move(cdst);
}

// A stop request counts as time running out. A missing or stopped timer, or a zero limit, never
// expires. With 1000000 accumulated, 2000000 since the start and a limit of 3000000, the time is
// up, since reaching the limit is enough.
bool MaxSAT::timeUp() const {
    if (stopRequested()) return true;
    const zk::events::timer* t = globalTimerRecord.get();
    if (!t || !t->running || t->limit_mks == 0) return false;
    return t->accumulated_mks + (zk::get_run_time_mks() - t->start_mks) >= t->limit_mks;
}

// Reached only when a search class does not override it, and then reported as an error rather than
// as an answer.
zk::result_status MaxSAT::search() {
    ZK_LOG(level_type::error, kCat, "omsat::MaxSAT::search", "Error: Invalid %s algorithm. Did not implement AA::search() function.",
           "MSAT");
    return zk::result_status::error;
}

void MaxSAT::loadFormula(std::shared_ptr<MaxSATFormula> f) {
    formula = std::move(f);
    // Recorded before a search adds its own variables, so the input's variables can still be told
    // apart from them.
    formula->n_initial_vars = formula->n_vars;
    if (formula->objective) {
        // The constant belongs to no soft clause, so it is kept aside while the terms are turned
        // into clauses.
        objectiveOffset = formula->objective->constant;
        formula->objectiveToSoftClauses();
    }
    // Without a soft clause (an objective without terms, or none) nothing is
    // weighted: the unweighted-only searches take such a formula too, as they
    // take a weighted CNF input holding hard clauses only.
    if (formula->soft_clauses.empty()) formula->problem_type = UNWEIGHTED;
    // Falsifying all soft clauses costs this much, so no model can be worse.
    upperBound = formula->sum_of_weights;
    instanceName = formula->instance_name;
    // The copy is taken after the objective became soft clauses, so checkedStatus can recount the
    // cost from them.
    checkFormula = std::make_shared<MaxSATFormula>(*formula);
}

std::shared_ptr<glcs::i_solver> MaxSAT::newGlcsSolver() {
    auto s = glcs::create_solver("MSAT_" + std::to_string(glcs_counter));
    ++glcs_counter;
    return s;
}

std::shared_ptr<cdst::cd_solver> MaxSAT::newCdstSolver() {
    // The switch is turned off in the manager, which changes it for other readers too, and again
    // in the options below, which covers the case without a manager.
    if (zk::holder_ptr h = zk::global_manager_holder()) h->get_param_manager().set_bool(cdst_check_internal, false);
    cdst::options o = cdst_options();
    o.check_internal = false;
    auto s = std::make_shared<cdst::cd_solver>(o);
    // Each solve stops once the global timer's running time reaches its limit.
    s->internal->set_global_timer(cdst::read_global_timer);
    s->name = "C_" + std::to_string(cdst_counter);
    s->init();
    ++cdst_counter;
    return s;
}

// Replaces the solver of the given kind and keeps the other one. The member unit is not changed,
// so later calls that rely on it still address the previous kind.
void MaxSAT::createSolverUnit(solver_unit_type u) {
    if (u == glcs_unit) setUnitSolvers(newGlcsSolver(), cdstSolver);
    else if (u == cdst_unit) setUnitSolvers(glcsSolver, std::make_shared<cd_unit>(newCdstSolver()));
    encoder->setSolvers(glcsSolver, cdstSolver);
    encoder->setSolverUnit(u);
}

// False covers both a solver that does not exist and a clause the solver did not accept.
bool MaxSAT::addClauseToUnit(const lits_t& lits, solver_unit_type u) {
    if (u == glcs_unit) return glcsSolver && glcsSolver->add_clause(lits);
    if (u == cdst_unit && cdstSolver) return cdstSolver->add_clause(lits);
    return false;
}

int MaxSAT::unitVarCount(solver_unit_type u) const {
    if (u == glcs_unit && glcsSolver) return glcsSolver->var_count();
    if (u == cdst_unit && cdstSolver) return cdstSolver->var_count();
    return 0;
}

// Without a solver of that kind the result is lit_undef, which callers have to test before using
// it in a clause.
glcs::Lit MaxSAT::unitNewVar(solver_unit_type u) {
    if (u == glcs_unit && glcsSolver) return glcs::mkLit(glcsSolver->create_var(true, true));
    if (u == cdst_unit && cdstSolver) return glcs::mkLit(cdstSolver->new_var());
    return lit_undef;
}

zk::result_status MaxSAT::search_glcs_sat_solver(const std::shared_ptr<glcs::i_solver>& s, const lits_t& assumptions) {
    if (!s) {
        ZK_LOG(level_type::warning, kCat, "omsat::MaxSAT::search_glcs_sat_solver",
               "%s SAT solver: search is not possible - Solver is null!", "GLCS");
        return zk::result_status::error;
    }
    return s->solve_limited(assumptions, false, false);
}

namespace {
// The global timer as the cdst solver reads it at the start of a call, its
// limit cut to the end of a phase budget (run-time microseconds): the call
// then stops at whichever comes first, as one search.
cdst::global_timer_view phase_limited_timer(std::int64_t deadline) {
    cdst::global_timer_view v = cdst::read_global_timer();
    // A deadline already passed gives 0 rather than a negative budget.
    const double left = std::max(0.0, static_cast<double>(deadline - zk::get_run_time_mks()) * 1e-6);
    if (v.exists && v.running && v.limit_seconds > 0) {
        // The limit is measured on the same clock as elapsed_seconds: at 40 s elapsed with 10 s
        // left in the phase, a limit of 100 s is cut to 50 s.
        v.limit_seconds = std::min(v.limit_seconds, v.elapsed_seconds + left);
    } else {
        // Without a global limit the phase budget becomes a timer of its own that starts at zero.
        v.exists = true;
        v.running = true;
        v.elapsed_seconds = 0;
        v.limit_seconds = left;
    }
    // A budget already used up stops the call before it searches.
    if (v.limit_seconds <= 0) v.elapsed_seconds = v.limit_seconds = 1e-9;
    return v;
}
}  // namespace

// Pre: the solver of the unit holds the clauses. Post: 10 / 20 from the
// solver, 102 when the global timer (or a phase budget) ran out, 0 for
// another limit. One call is one solve of the unit's solver: its search mode,
// restart and rephase schedules run on through the whole call, and the
// preferred phases a search gave the cdst solver lead its decisions for all
// of it (they stay until the search clears or replaces them).
zk::result_status MaxSAT::searchSATSolver(solver_unit_type u, const lits_t& assumptions) {
    // The start observer receives the cdst solver itself, or null when the call goes to a glcs
    // solver.
    if (satCallStartObserver)
        satCallStartObserver(u == cdst_unit && cdstSolver ? cdstSolver->solver.get() : nullptr, assumptions);
    // Without an observer the statistics are neither copied nor compared, so an ordinary call pays
    // nothing for them.
    if (!satCallObserver) return searchSATSolverCall(u, assumptions);
    sat_call_figures f;
    f.unit = u;
    f.assumptions = assumptions.size();
    const cdst::statistics* st =
        u == cdst_unit && cdstSolver && cdstSolver->solver->internal ? &cdstSolver->solver->internal->stats : nullptr;
    // The counters run over the solver's whole life, so the call's own share is the difference
    // from this copy: 500 conflicts before and 620 after give 120. The irredundant and redundant
    // figures are current sizes and are taken as they stand. For a glcs call these figures keep
    // their initial values.
    const cdst::statistics before = st ? *st : cdst::statistics{};
    const std::int64_t t0 = zk::get_run_time_mks();
    const zk::result_status r = searchSATSolverCall(u, assumptions);
    f.micros = zk::get_run_time_mks() - t0;
    f.result = static_cast<int>(r);
    f.vars = unitVarCount(u);
    if (st) {
        f.irredundant = st->irredundant_current;
        f.redundant = st->redundant_current;
        f.conflicts = st->conflicts - before.conflicts;
        f.decisions = st->decisions - before.decisions;
        f.propagations = st->propagations - before.propagations;
        f.learned = st->learned_clauses - before.learned_clauses;
        f.learned_literals = st->learned_literals - before.learned_literals;
        f.restarts = st->restarts - before.restarts;
        f.reductions = st->reductions - before.reductions;
    }
    satCallObserver(f);
    return r;
}

// Runs the solver and folds the different ways of stopping into one status. A unit without a
// solver yields error.
zk::result_status MaxSAT::searchSATSolverCall(solver_unit_type u, const lits_t& assumptions) {
    // After a stop request no call searches: the answer is the time limit's.
    if (stopRequested()) return timeoutAsUnknown ? zk::result_status::unknown : zk::result_status::timeout;
    zk::result_status r = zk::result_status::error;
    if (u == glcs_unit && glcsSolver) {
        r = search_glcs_sat_solver(glcsSolver, assumptions);
        // A definite answer stands even if the clock ran out during the call; just an undecided
        // one becomes a timeout.
        if (r != zk::result_status::sat && r != zk::result_status::unsat && timeUp()) r = zk::result_status::timeout;
    } else if (u == cdst_unit && cdstSolver) {
        // The cached model belongs to the previous solve and would otherwise be returned for this
        // one.
        cdstModel.clear();
        cdst::cd_solver& s = *cdstSolver->solver;
        // A solver that cannot accept a new call is reported as undecided rather than asked to
        // solve.
        if (!s.require_ready_state()) {
            r = zk::result_status::unknown;
        } else {
            for (glcs::Lit a : assumptions) s.assume(lit_to_dimacs(a));
            // The lambda captures a local copy of the deadline, so the timer keeps one fixed end
            // for the whole call. The plain global timer is put back right after solving, or later
            // calls would inherit this phase's limit.
            const std::int64_t deadline = phaseDeadline;
            if (deadline != 0) s.internal->set_global_timer([deadline] { return phase_limited_timer(deadline); });
            const int res = s.solve();
            if (deadline != 0) s.internal->set_global_timer(cdst::read_global_timer);
            // The solver's 10 and 20 share their numeric values with the sat and unsat statuses,
            // so the result is cast directly.
            r = static_cast<zk::result_status>(res);
            if (res != 10 && res != 20 && (timeUp() || (deadline != 0 && zk::get_run_time_mks() >= deadline)))
                r = zk::result_status::timeout;
        }
    }
    // Applied last, so a timeout from either kind of solver is renamed in one place.
    if (r == zk::result_status::timeout && timeoutAsUnknown) return zk::result_status::unknown;
    return r;
}

// For glcs this is the solver's own vector; for cdst it is a cache filled on the first request
// after a solve. The reference is good until the next solve or rebuild, so a model that must last
// goes through storeModel.
std::vector<glcs::lbool>& MaxSAT::getUnitModel(solver_unit_type u) {
    if (u == glcs_unit && glcsSolver) return glcsSolver->model_values();
    if (u == cdst_unit && cdstSolver && cdstModel.empty() && cdstSolver->solver->require_valid_or_solving_state()) {
        cdst::cd_solver& s = *cdstSolver->solver;
        const int n = cdstSolver->var_count();
        cdstModel.reserve(static_cast<std::size_t>(n));
        // A variable the solver never saw takes the value false. The model is
        // read from the external values once they are extended (what each
        // value query of the solver would check and do first).
        cdstModel.assign(static_cast<std::size_t>(n), glcs::l_False);
        if (n > 0 && s.state() == cdst::SATISFIED && s.external) {
            cdst::External& e = *s.external;
            if (!e.extended) e.extend();
            // External values are indexed from 1, which is why one slot is taken off the vector's
            // size. The smallest of the three counts keeps the loop inside both arrays.
            const std::size_t known =
                std::min(static_cast<std::size_t>(n), std::min(static_cast<std::size_t>(std::max(e.max_var, 0)),
                                                               e.vals.empty() ? std::size_t(0) : e.vals.size() - 1));
            // External variable i is variable i - 1 here, so a true value at 3 sets entry 2.
            for (std::size_t i = 1; i <= known; ++i)
                if (e.vals[i]) cdstModel[i - 1] = glcs::l_True;
        }
    }
    return cdstModel;
}

// Returns the failed assumptions negated, so the result reads as a clause: if a and b cannot hold
// together, it holds ~a and ~b. The vector is reused, and the next call overwrites it.
const lits_t& MaxSAT::getUnitConflict(solver_unit_type u, const lits_t& assumptions) {
    conflict_.clear();
    if (u == glcs_unit && glcsSolver) {
        const std::vector<glcs::Lit>& c = glcsSolver->final_conflict();
        conflict_.assign(c.begin(), c.end());
    } else if (u == cdst_unit && cdstSolver && cdstSolver->solver->state() == cdst::UNSATISFIED) {
        for (glcs::Lit a : assumptions)
            if (cdstSolver->solver->failed(lit_to_dimacs(a))) conflict_.push_back(~a);
    }
    return conflict_;
}

// Puts the hard clauses and the formula's constraints into a new solver of the current unit.
// Learned clauses and encodings of the old solver are gone afterwards, so callers must encode
// their bounds again. False means that no solver could be made or that a constraint could not be
// encoded.
bool MaxSAT::rebuildHardPart(const char* fn) {
    if (unit == glcs_unit) {
        setUnitSolvers(newGlcsSolver(), cdstSolver);
        if (!glcsSolver) {
            ZK_LOG(level_type::error, kCat, fn, "rebuild solver: Invalid solver (cdst_solver = %s)",
                   cdst_solver ? "true" : "false");
            return false;
        }
        glcsSolver->reserve_vars(static_cast<int>(formula->n_vars));
        glcsSolver->reserve_clauses(static_cast<int>(formula->hard_clauses.size()));
        // The formula's variables are created before any encoding runs, so auxiliary variables
        // come after them and formula and solver numbers agree.
        for (std::uint64_t i = 0; i < formula->n_vars; ++i) glcsSolver->create_var(true, true);
    } else {
        setUnitSolvers(glcsSolver, std::make_shared<cd_unit>(newCdstSolver()));
        cdstSolver->reserve_vars(static_cast<int>(formula->n_vars));
    }
    // A model cached from the replaced solver must not answer for the new one.
    cdstModel.clear();
    encoder->setSolvers(glcsSolver, cdstSolver);
    encoder->setSolverUnit(unit);
    for (const lits_t& c : formula->hard_clauses) addClause(c);
    return encodeFormulaConstraints();
}

// Adds the soft clauses of weight minWeight or more, each joined with its relaxation literals:
// making one of those true satisfies the clause at the price of its weight. With weights 10, 3 and
// 1, a minWeight of 3 leaves out the last.
bool MaxSAT::rebuildWithRelaxedSofts(const char* fn, std::uint64_t minWeight) {
    if (!rebuildHardPart(fn)) return false;
    lits_t c;
    for (const Soft& s : formula->soft_clauses) {
        if (s.weight < minWeight) continue;
        c = s.clause;
        c.insert(c.end(), s.relaxation_vars.begin(), s.relaxation_vars.end());
        addClause(c);
    }
    return true;
}

// Gives the caller an encoder apart from the shared one, bound to the present solvers and unit.
// After a rebuild those solvers are replaced, so it has to be made anew.
std::shared_ptr<Encoder> MaxSAT::iterativeTotalizer() {
    auto e = std::make_shared<Encoder>(INCREMENTAL_ITERATIVE, CARD_TOTALIZER, AMO_LADDER, PB_SWC);
    e->setSolvers(glcsSolver, cdstSolver);
    e->setSolverUnit(unit);
    return e;
}

bool MaxSAT::encodeFormulaConstraints() {
    if (formula->pb_constraints.empty() && formula->cardinality_constraints.empty()) return true;
    // A local encoder keeps the formula's constraints apart from the objective bound, which the
    // searches later update through the shared encoder.
    Encoder e(0, CARD_MTOTALIZER, AMO_LADDER, PB_GTE);
    e.setSolvers(glcsSolver, cdstSolver);
    e.setSolverUnit(unit);
    for (const auto& pb : formula->pb_constraints) {
        // Also puts the GTE back after an earlier constraint switched to the adder.
        e.reconfigure(0, CARD_MTOTALIZER, AMO_LADDER, PB_GTE);
        // A true sign means sum <= rhs, the form that encodePB is given. The constraint is
        // rewritten in place, so a later rebuild finds it already in that form.
        if (!pb->sign) pb->changeSign();
        if (pb->rhs < 0) {  // sum <= negative: no assignment satisfies it
            addClause(lits_t());
            continue;
        }
        // A bound the GTE would grow too large for goes to the adder.
        if (e.predictPB(pb->lits, pb->coeffs, static_cast<std::uint64_t>(pb->rhs)) >= GTE::prediction_cap)
            e.pb_encoding = PB_ADDER;
        if (!e.encodePB(pb->lits, pb->coeffs, static_cast<std::uint64_t>(pb->rhs))) {
            if (glcsSolver) glcsSolver->set_reserved_flag(true);
            return false;
        }
    }
    for (const auto& card : formula->cardinality_constraints) {
        e.reconfigure(0, CARD_MTOTALIZER, AMO_LADDER, PB_GTE);
        bool ok = true;
        // With three literals, a bound of -1 adds the empty clause and makes the solver
        // unsatisfiable, 3 needs no clauses, 1 takes the dedicated at-most-one encoding, and 0 or
        // 2 takes the general one.
        if (card->rhs < 0) addClause(lits_t());
        else if (card->rhs >= static_cast<std::int64_t>(card->lits.size())) continue;  // always holds
        else if (card->rhs == 1) ok = e.encodeAMO(card->lits);
        else ok = e.encodeCardinality(card->lits, card->rhs);
        if (!ok) {
            if (glcsSolver) glcsSolver->set_reserved_flag(true);
            return false;
        }
    }
    return true;
}

// Lets a search tell a bound that contradicts the clauses from an encoding that failed for another
// reason. The test is made for glcs solvers; for the cdst unit the answer is false.
bool MaxSAT::unitInconsistent() const {
    if (unit == glcs_unit) return glcsSolver && !glcsSolver->is_ok();
    return false;
}

// A stored model is still a valid answer, though not a proved optimum, so the status becomes sat.
// Without one, unknown is reported as a timeout.
zk::result_status MaxSAT::stoppedStatus(zk::result_status r) const {
    if (!formula->model.empty()) return zk::result_status::sat;
    return r == zk::result_status::unknown ? zk::result_status::timeout : r;
}

// Copies the values, since the vector passed in usually belongs to the solver and changes with its
// next solve.
void MaxSAT::storeModel(const std::vector<glcs::lbool>& m) { formula->model = m; }

// Judges the soft clauses by their own literals, not by their relaxation literals, so one set true
// without need adds no cost. UINT64_MAX selects all weights. If clauses of weight 4 and 1 are
// falsified, the total is 5, and asking for weight 4 gives 4.
std::uint64_t MaxSAT::computeCostModel(const std::vector<glcs::lbool>& model, std::uint64_t weight) const {
    std::uint64_t cost = 0;
    for (const Soft& s : formula->soft_clauses) {
        if (weight != UINT64_MAX && s.weight != weight && !s.clause.empty()) continue;
        bool sat = false;
        for (glcs::Lit l : s.clause) {
            if (lit_true(model, l)) {
                sat = true;
                break;
            }
        }
        if (!sat) cost += s.weight;
    }
    return cost;
}

// Tests whether each weight is at least the sum of all lighter ones, so that levels can be
// optimised one after another. For 10, 3, 3, 1 the remainders are 7, 1 and 0, and the test holds.
// For 5, 3, 3 the remainder after 5 is 6, and it fails. orderWeights is filled in either case,
// heaviest first; without soft clauses it is empty and the result is true.
bool MaxSAT::detectBMO() {
    std::map<std::uint64_t, std::uint64_t> counts;
    for (const Soft& s : formula->soft_clauses) ++counts[s.weight];
    orderWeights.clear();
    for (const auto& [w, c] : counts) orderWeights.push_back(w);
    std::sort(orderWeights.begin(), orderWeights.end(), std::greater<>());
    std::uint64_t total = 0;
    for (const auto& [w, c] : counts) total += w * c;
    for (std::uint64_t w : orderWeights) {
        // Removes the whole level first, so total holds just the strictly lighter weights when
        // compared.
        total -= w * counts[w];
        if (w < total) return false;
    }
    return true;
}

bool MaxSAT::literalTrueInModel(glcs::Lit l, const std::vector<glcs::lbool>& model) const {
    if (model.empty()) return false;
    const std::size_t v = static_cast<std::size_t>(glcs::var(l));
    if (v >= model.size()) {
        ZK_LOG(level_type::error, kCat, "omsat::MaxSAT::literalTrueInModel",
               "Error, asking for truthness of literal (%d) beyond model size (%zd)", static_cast<int>(v), model.size());
        return false;
    }
    // Bit 2 marks an undefined value; it must be tested before the comparison below, which knows
    // just true and false.
    if (model[v].value & 2) {
        ZK_LOG(level_type::warning, kCat, "omsat::MaxSAT::literalTrueInModel", "Warning: undef literal (%d) treated as false",
               static_cast<int>(v));
        return false;
    }
    // Value 0 means true. A variable with value 1 therefore makes its negated literal true.
    return (model[v].value == 0) != glcs::sign(l);
}

// Statuses that claim no model pass through untouched. For the others the model is replayed
// against the loaded formula, and a mismatch turns the answer into error.
zk::result_status MaxSAT::checkedStatus(zk::result_status s) {
    if (s != zk::result_status::sat && s != zk::result_status::optimum) return s;
    // A model of the preprocessed formula answers for the input only once mapped back.
    if (preprocessed && !modelReconstructed) reconstruct_original_model();
    const std::vector<glcs::lbool>& m = formula->model;
    // A repeated request with the same status, model size and bound reuses the earlier verdict
    // instead of evaluating and logging again. It comes after the mapping back, which can change
    // the model.
    if (checkedFor_ == s && checkedModelSize_ == m.size() && checkedBound_ == upperBound)
        return checkedOk_ ? s : zk::result_status::error;
    constexpr const char* fn = "omsat::MaxSAT::checkedStatus";
    bool ok = true;
    const MaxSATFormula& in = checkFormula ? *checkFormula : *formula;
    // An empty model is acceptable just for a formula without variables.
    if (m.empty() && in.n_vars != 0) {
        ZK_LOG(level_type::error, kCat, fn, "%s", "Answer check failed: the answer has no model.");
        ok = false;
    }
    for (std::size_t i = 0; ok && i < in.hard_clauses.size(); ++i) {
        bool sat = false;
        for (glcs::Lit l : in.hard_clauses[i]) sat = sat || lit_true(m, l);
        if (!sat) {
            ZK_LOG(level_type::error, kCat, fn, "Answer check failed: hard clause %zd is falsified by the model.", i);
            ok = false;
        }
    }
    for (const auto& c : in.cardinality_constraints) {
        std::int64_t n = 0;
        for (glcs::Lit l : c->lits) n += lit_true(m, l) ? 1 : 0;
        if (ok && n > c->rhs) {
            ZK_LOG(level_type::error, kCat, fn, "%s", "Answer check failed: a cardinality constraint is violated.");
            ok = false;
        }
    }
    for (const auto& pb : in.pb_constraints) {
        // The sum is 128 bits wide, so adding many 64-bit coefficients cannot wrap and make a
        // violated constraint look satisfied.
        unsigned __int128 sum = 0;
        for (std::size_t i = 0; i < pb->lits.size(); ++i) sum += lit_true(m, pb->lits[i]) ? pb->coeffs[i] : 0;
        // The sign of rhs is settled before the cast to unsigned: at most a negative number never
        // holds, and at least zero or less always does.
        const bool holds = pb->sign ? (pb->rhs >= 0 && sum <= static_cast<unsigned __int128>(pb->rhs))
                                    : (pb->rhs <= 0 || sum >= static_cast<unsigned __int128>(pb->rhs));
        if (ok && !holds) {
            ZK_LOG(level_type::error, kCat, fn, "%s", "Answer check failed: a pseudo-Boolean constraint is violated.");
            ok = false;
        }
    }
    if (ok) {
        std::uint64_t cost = 0;
        for (const Soft& sc : in.soft_clauses) {
            bool sat = false;
            for (glcs::Lit l : sc.clause) sat = sat || lit_true(m, l);
            if (!sat) cost += sc.weight;
        }
        if (s == zk::result_status::sat && cost < upperBound) {
            // A model of the standardised formula may set the relaxing variable
            // of a soft clause that is satisfied anyway; a search stopped early
            // counted it, the input's clauses do not. The answer is that model
            // at its input cost.
            ZK_LOG(level_type::info, kCat, fn, "The answered model costs %s for the input (the search counted %s).",
                   zk::weight_to_string(cost), zk::weight_to_string(upperBound));
            upperBound = cost;
        }
        // For sat a lower cost was already accepted above, so a difference here means the model is
        // dearer than claimed. For optimum a difference either way is a failure.
        if (cost != upperBound) {
            ZK_LOG(level_type::error, kCat, fn, "Answer check failed: recomputed cost %s differs from the bound %s.",
                   zk::weight_to_string(cost), zk::weight_to_string(upperBound));
            ok = false;
        } else if (s == zk::result_status::optimum && lowerBound > upperBound) {
            ZK_LOG(level_type::error, kCat, fn, "Answer check failed: lower bound %s above the optimum %s.",
                   zk::weight_to_string(lowerBound), zk::weight_to_string(upperBound));
            ok = false;
        } else if (s == zk::result_status::optimum && modelReconstructed && upperBound > searchUpperBound) {
            // The optimum of the preprocessed formula must map to an input model of the same cost.
            ZK_LOG(level_type::error, kCat, fn, "Answer check failed: the model mapped back costs %s, the search proved %s.",
                   zk::weight_to_string(upperBound), zk::weight_to_string(searchUpperBound));
            ok = false;
        }
    }
    // The bound is recorded after a possible lowering above, so the same request made again
    // matches the stored verdict.
    checkedFor_ = s;
    checkedModelSize_ = m.size();
    checkedBound_ = upperBound;
    checkedOk_ = ok;
    return ok ? s : zk::result_status::error;
}

}  // namespace omsat
