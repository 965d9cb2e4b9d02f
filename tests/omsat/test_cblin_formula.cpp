// The core-boosted formula's operations on the cases of its description:
// core relaxation, hardening against the gap, weight levels and resolutions;
// the search's phases on both SAT back ends.
#include <gtest/gtest.h>

#include "framework/app/manager_holder.h"
#include "framework/util/time_utils.h"
#include "tests/framework/log_capture.h"
#include "maxsat/omsat/msat_algorithm.h"
#include "maxsat/omsat/search/cblin.h"
#include "maxsat/omsat/search/cblin_formula.h"
#include "sat/cdst/cd_solver.h"
#include "sat/cdst/cdst_algorithm.h"
#include "sat/cdst/external.h"
#include "sat/cdst/internal.h"

namespace {

using omsat::cblin_formula;
using omsat::lits_t;

// Soft clauses (~x_i) of the given weights, assumption x_i, all loaded.
void fill(cblin_formula& f, const std::vector<std::uint64_t>& weights) {
    for (std::size_t i = 0; i < weights.size(); ++i) {
        const glcs::Lit x = glcs::mkLit(static_cast<int>(i));
        f.addSoftClause(weights[i], {~x});
        f.soft_clauses.back().assumption = glcs::toInt(x);
        f.assumption_index[glcs::toInt(x)] = i;
        f.updateSumWeights(weights[i]);
    }
    f.n_vars = weights.size();
    f.loaded_soft_clauses = f.soft_clauses.size();
}

TEST(cblin_formula_ops, relax_core_by_resolution) {
    zk::manager_holder_scope scope;
    cblin_formula f;
    fill(f, {4, 3, 3});
    const lits_t core = {glcs::mkLit(0), glcs::mkLit(1), glcs::mkLit(2)};
    f.processCore(core, 3);
    EXPECT_EQ(f.soft_clauses[0].weight, 1u);
    EXPECT_EQ(f.soft_clauses[1].assumption, -2);
    EXPECT_EQ(f.nb_removed_softs, 2u);
    // d0 = var 3, d1 = var 4: (d0 v ~r1), (d0 v ~d1), (d1 v ~r2), (~d1 v r2).
    ASSERT_EQ(f.hard_clauses.size(), 4u + 2u);  // four resolution clauses, two relaxations
    EXPECT_EQ(f.hard_clauses[0], (lits_t{glcs::mkLit(3), glcs::mkLit(1, true)}));
    EXPECT_EQ(f.hard_clauses[3], (lits_t{glcs::mkLit(4, true), glcs::mkLit(2)}));
    // Two relaxed soft clauses of weight 3 with their own relaxation variables.
    ASSERT_EQ(f.soft_clauses.size(), 5u);
    EXPECT_EQ(f.soft_clauses[3].weight, 3u);
    EXPECT_EQ(f.hard_clauses[4], (lits_t{glcs::mkLit(0, true), glcs::mkLit(3, true), glcs::mkLit(5)}));
    EXPECT_EQ(f.sum_core_sizes, 3u);
}

TEST(cblin_formula_ops, hardening_against_the_gap) {
    zk::manager_holder_scope scope;
    cblin_formula f;
    fill(f, {7, 6, 5});
    f.upper_bound = 10;
    f.lower_bound = 4;
    f.harden_threshold = 18;
    f.model = {glcs::l_False, glcs::l_True, glcs::l_False};  // soft 1's literal ~x1 is false
    std::vector<lits_t> added;
    ASSERT_TRUE(f.hardenClauses([&](const lits_t& c, omsat::solver_unit_type) { added.push_back(c); }));
    ASSERT_EQ(added.size(), 1u);  // weight 7 > gap 6; weight 6 = gap but falsified in the model stays
    EXPECT_EQ(added[0], (lits_t{glcs::mkLit(0, true)}));
    EXPECT_EQ(f.soft_clauses[0].assumption, -2);
    EXPECT_EQ(f.harden_threshold, 6u);
    EXPECT_FALSE(f.hardenClauses([&](const lits_t& c, omsat::solver_unit_type) { added.push_back(c); }));
    f.upper_bound = UINT64_MAX;  // no model yet: the gap is not valid
    EXPECT_FALSE(f.hardenClauses([&](const lits_t& c, omsat::solver_unit_type) { added.push_back(c); }));
}

TEST(cblin_formula_ops, levels_and_resolutions) {
    zk::manager_holder_scope scope;
    cblin_formula a;
    fill(a, {345, 20, 7});
    a.initResolution(true, false);
    EXPECT_EQ(a.maximum_weight, 1u);  // 100 and 10 hold one weight per clause
    cblin_formula b;
    fill(b, {300, 200, 200, 100, 7});
    b.initResolution(true, false);
    EXPECT_EQ(b.maximum_weight, 100u);
    b.nb_assumptions = 4;
    b.refineResolution();
    EXPECT_EQ(b.maximum_weight, 1u);  // at 10 the same four clauses count
    cblin_formula c;
    fill(c, {100, 50, 50, 50, 10});
    c.weight_strategy = 2;
    c.nb_satisfiable = 2;
    c.maximum_weight = 100;
    c.nextWeightLevel(false);
    EXPECT_EQ(c.maximum_weight, 50u);
    // Dividing below the base never ends at 0.
    cblin_formula d;
    fill(d, {3, 2});
    d.maximum_weight = 5;
    d.decreaseResolution(false);
    EXPECT_EQ(d.maximum_weight, 1u);
}

}  // namespace

namespace {

struct cblin_probe : omsat::CBLIN {
    using CBLIN::createUnitFormula;
    using CBLIN::formula;
    using CBLIN::formulas;
    using CBLIN::glcsSolver;
    using CBLIN::cdstSolver;
    using CBLIN::initialSearch;
    using CBLIN::setPhasesFromModel;
    using CBLIN::unit;
    using CBLIN::createSolverUnit;
    using CBLIN::addClauseToUnit;
    using CBLIN::globalTimerRecord;
    using CBLIN::phaseDeadline;
    using CBLIN::timeoutAsUnknown;
    using CBLIN::setCdstPhase;
    using CBLIN::getUnitModel;
    using CBLIN::update_time_limit;
    using CBLIN::nb_improvements;
    using CBLIN::last_improvement_time;
    using CBLIN::strategy;
};

// n + 1 pigeons in n holes (unsatisfiable) into the search's cdst solver.
void add_pigeons(cblin_probe& cb, int holes) {
    const int pigeons = holes + 1;
    auto p = [&](int i, int j) { return glcs::mkLit(i * holes + j); };
    for (int i = 0; i < pigeons; ++i) {
        omsat::lits_t c;
        for (int j = 0; j < holes; ++j) c.push_back(p(i, j));
        ASSERT_TRUE(cb.addClauseToUnit(c, omsat::cdst_unit));
    }
    for (int j = 0; j < holes; ++j)
        for (int i = 0; i < pigeons; ++i)
            for (int k = i + 1; k < pigeons; ++k) ASSERT_TRUE(cb.addClauseToUnit({~p(i, j), ~p(k, j)}, omsat::cdst_unit));
}

// Preferred phase of a DIMACS variable in a cdst solver (0 none).
int cdst_phase(const cdst::cd_solver& c, int v) {
    const int ilit = c.external->e2i[static_cast<std::size_t>(v)];
    return ilit ? c.internal->forced_phases[static_cast<std::size_t>(ilit < 0 ? -ilit : ilit)] : 0;
}

// Preferred phases given as the search gives the best model's: the cdst
// unit's formula takes the model and setPhasesFromModel hands it over.
void give_model_phases(cblin_probe& cb, const std::vector<glcs::lbool>& model) {
    cb.formulas[static_cast<std::size_t>(omsat::cdst_unit)]->model = model;
    cb.setPhasesFromModel(omsat::cdst_unit);
}

// A cdst unit with a formula of n variables (no clauses) and a fresh solver.
void cdst_unit_of(cblin_probe& cb, int n) {
    auto f = std::make_shared<omsat::MaxSATFormula>();
    f->n_vars = n;
    cb.loadFormula(f);
    cb.unit = omsat::cdst_unit;
    cb.formulas.clear();
    cb.createUnitFormula(cb.formula, omsat::glcs_unit);
    cb.createUnitFormula(cb.formula, omsat::cdst_unit);
    cb.createSolverUnit(omsat::cdst_unit);
}

}  // namespace

// Hard (x4 | x5), soft (x0) .. (x3): no conflict ever arises, so the models
// show the phases the search gives. The hard-part call takes the soft
// literals as phases (every soft clause satisfied, cost 0) and clears them
// afterwards; the best model's phases then lead the next call. With cdst's
// lucky-phase tries on, a call without assumptions runs them first, phases
// given or not: every variable true satisfies the clauses, so they answer it
// before any decision.
TEST(cblin_phases, soft_and_model_phases_on_both_solvers) {
    for (omsat::solver_unit_type unit : {omsat::glcs_unit, omsat::cdst_unit})
        for (bool lucky : {false, true}) {
        SCOPED_TRACE(std::string(unit == omsat::cdst_unit ? "cdst" : "glcs") + (lucky ? ", lucky tries on" : ""));
        zk::manager_holder_scope scope;
        omsat::msat_algorithm algo;  // registers the msat table
        cdst::register_params(scope.params());
        scope.params().set_bool(1048, lucky);  // cdst.lucky
        cblin_probe cb;
        ASSERT_TRUE(cb.init());
        auto f = std::make_shared<omsat::MaxSATFormula>();
        f->n_vars = 6;
        f->addHardClause({glcs::mkLit(4), glcs::mkLit(5)});
        for (int v = 0; v < 4; ++v) {
            f->addSoftClause(1, {glcs::mkLit(v)});
            f->updateSumWeights(1);
        }
        f->setMaximumWeight(1);
        cb.loadFormula(f);
        cb.unit = unit;  // as the search sets it
        cb.formulas.clear();
        cb.createUnitFormula(cb.formula, omsat::glcs_unit);
        cb.createUnitFormula(cb.formula, omsat::cdst_unit);
        ASSERT_EQ(cb.initialSearch(unit), zk::result_status::sat);
        const auto& uf = cb.formulas[static_cast<std::size_t>(unit)];
        EXPECT_EQ(uf->upper_bound, 0u);
        if (unit == omsat::cdst_unit) {
            ASSERT_TRUE(cb.cdstSolver && cb.cdstSolver->solver);
            for (int v = 1; v <= 4; ++v) EXPECT_EQ(cdst_phase(*cb.cdstSolver->solver, v), 0) << "soft variable " << v;
        }
        const std::vector<glcs::lbool> wanted = {glcs::l_False, glcs::l_True, glcs::l_False,
                                                 glcs::l_True,  glcs::l_True, glcs::l_False};
        uf->model = wanted;
        cb.setPhasesFromModel(unit);
        if (unit == omsat::glcs_unit) cb.glcsSolver->use_preferred_phases(true);
        ASSERT_EQ(cb.searchSATSolver(unit, {}), zk::result_status::sat);
        std::vector<glcs::lbool> got = cb.getUnitModel(unit);
        ASSERT_GE(got.size(), wanted.size());
        got.resize(wanted.size());
        if (unit == omsat::cdst_unit && lucky) {
            EXPECT_EQ(cb.cdstSolver->solver->internal->stats.lucky_succeeded, 2);  // both calls
            EXPECT_EQ(got, std::vector<glcs::lbool>(wanted.size(), glcs::l_True));
        } else {
            EXPECT_EQ(got, wanted);
        }
    }
}

// A cdst solve of the search stops at the global timer's limit inside the
// solve, long before twelve pigeons in eleven holes are refuted.
TEST(cblin_phases, cdst_solves_stop_at_the_global_limit) {
    zk::manager_holder_scope scope;
    omsat::msat_algorithm algo;
    cdst::register_params(scope.params());
    cblin_probe cb;
    ASSERT_TRUE(cb.init());  // starts the global timer
    ASSERT_TRUE(cb.globalTimerRecord);
    cb.globalTimerRecord->limit_mks = 20000;  // 0.02 s, below the parameter's smallest value
    cb.createSolverUnit(omsat::cdst_unit);
    add_pigeons(cb, 11);  // 12 pigeons in 11 holes
    EXPECT_EQ(cb.searchSATSolver(omsat::cdst_unit, {}), zk::result_status::timeout);
    EXPECT_LT(cb.cdstSolver->solver->internal->stats.conflicts, 20000);
}

// One SAT call of the search is one solve of the cdst solver, however long
// it takes: its mode switches and restart and rephase schedules are not
// started again part way. With the global timer running, nine pigeons in
// eight holes take well over 20000 conflicts in that one solve. A phase
// budget ends the same single solve at its end time (about 0.05 s here,
// far below 20000 conflicts), answered as UNKNOWN while such a budget rules.
// Preferred phases given by the search (every pigeon in every hole) change
// none of that: the call is still one solve, the lucky-phase tries open it
// once (they fail on the pigeons), and the phases are still in place after
// the call, far past the solver's rephase interval: only the search clears
// or replaces them.
TEST(cblin_phases, cdst_call_is_one_solve) {
    struct row {
        const char* name;
        int holes;
        bool phase_budget;
        bool phases;
        zk::result_status want;
        bool lucky;
    };
    for (const row& r : {row{"global timer running", 8, false, false, zk::result_status::unsat, true},
                         row{"phase budget", 11, true, false, zk::result_status::unknown, true},
                         row{"preferred phases given", 8, false, true, zk::result_status::unsat, true},
                         row{"preferred phases given, no lucky tries", 8, false, true, zk::result_status::unsat, false}}) {
        SCOPED_TRACE(r.name);
        zk::manager_holder_scope scope;
        omsat::msat_algorithm algo;
        cdst::register_params(scope.params());
        scope.params().set_bool(1048, r.lucky);  // cdst.lucky
        cblin_probe cb;
        ASSERT_TRUE(cb.init());  // starts the global timer
        ASSERT_TRUE(cb.globalTimerRecord);
        cb.globalTimerRecord->limit_mks = 600000000;  // 600 s
        cdst_unit_of(cb, (r.holes + 1) * r.holes);
        add_pigeons(cb, r.holes);
        if (r.phase_budget) {
            cb.phaseDeadline = zk::get_run_time_mks() + 50000;
            cb.timeoutAsUnknown = true;
        }
        const int vars = (r.holes + 1) * r.holes;
        if (r.phases) give_model_phases(cb, std::vector<glcs::lbool>(static_cast<std::size_t>(vars), glcs::l_True));
        EXPECT_EQ(cb.searchSATSolver(omsat::cdst_unit, {}), r.want);
        const cdst::cd_solver& c = *cb.cdstSolver->solver;
        const cdst::statistics& st = c.internal->stats;
        EXPECT_EQ(st.solves, 1);
        EXPECT_EQ(st.lucky_tried, r.lucky ? 1 : 0);
        EXPECT_EQ(st.lucky_succeeded, 0);
        EXPECT_EQ(c.internal->opts.lucky, r.lucky);
        if (r.phase_budget) { EXPECT_LT(st.conflicts, 20000); }
        else EXPECT_GT(st.conflicts, 20000);
        if (r.phases) { EXPECT_GT(st.conflicts, c.internal->live->rephase_interval); }
        for (int v = 1; v <= vars; ++v) ASSERT_EQ(cdst_phase(c, v), r.phases ? 1 : 0) << "variable " << v;
    }
}

// The preferred phases lead every decision of a call, however long it runs.
// Nine pigeons in eight holes, each clause widened by a selector s, with the
// preferred phase false for s and for 40 variables y that only the clauses
// (y | s) hold: the solver decides s false and must refute the pigeons under
// it (tens of thousands of conflicts, many rephase intervals) before it
// learns s; in the model every y then takes its preferred value, false,
// although the solver's own initial phase is true and its rephasing turns
// its saved phases over many times in that call (lucky tries off: all true
// is a model).
TEST(cblin_phases, cdst_preferred_phases_lead_the_whole_call) {
    zk::manager_holder_scope scope;
    omsat::msat_algorithm algo;
    cdst::register_params(scope.params());
    scope.params().set_bool(1048, false);  // cdst.lucky
    cblin_probe cb;
    ASSERT_TRUE(cb.init());
    ASSERT_TRUE(cb.globalTimerRecord);
    cb.globalTimerRecord->limit_mks = 600000000;  // 600 s
    const int holes = 8, pigeons = holes + 1, ys = 40;
    cdst_unit_of(cb, pigeons * holes + 1 + 2 * ys);
    const glcs::Lit sel = glcs::mkLit(pigeons * holes);
    auto p = [&](int i, int j) { return glcs::mkLit(i * holes + j); };
    for (int i = 0; i < pigeons; ++i) {
        omsat::lits_t c{sel};
        for (int j = 0; j < holes; ++j) c.push_back(p(i, j));
        ASSERT_TRUE(cb.addClauseToUnit(c, omsat::cdst_unit));
    }
    for (int j = 0; j < holes; ++j)
        for (int i = 0; i < pigeons; ++i)
            for (int k = i + 1; k < pigeons; ++k)
                ASSERT_TRUE(cb.addClauseToUnit({sel, ~p(i, j), ~p(k, j)}, omsat::cdst_unit));
    const int y0 = pigeons * holes + 1;  // first y, 0-based variable; t_i = y0 + ys + i
    for (int y = y0; y < y0 + ys; ++y)
        ASSERT_TRUE(cb.addClauseToUnit({~glcs::mkLit(y), glcs::mkLit(y + ys)}, omsat::cdst_unit));
    // The pigeons in every hole, s and the y false, the t true.
    std::vector<glcs::lbool> phases(static_cast<std::size_t>(y0 + 2 * ys), glcs::l_True);
    phases[static_cast<std::size_t>(glcs::var(sel))] = glcs::l_False;
    for (int y = y0; y < y0 + ys; ++y) phases[static_cast<std::size_t>(y)] = glcs::l_False;
    give_model_phases(cb, phases);
    ASSERT_EQ(cb.searchSATSolver(omsat::cdst_unit, {}), zk::result_status::sat);
    const cdst::cd_solver& c = *cb.cdstSolver->solver;
    EXPECT_EQ(c.internal->stats.solves, 1);
    EXPECT_GT(c.internal->stats.conflicts, c.internal->live->rephase_interval);
    const std::vector<glcs::lbool>& m = cb.getUnitModel(omsat::cdst_unit);
    ASSERT_GE(m.size(), static_cast<std::size_t>(y0 + ys));
    EXPECT_EQ(m[static_cast<std::size_t>(glcs::var(sel))], glcs::l_True);
    int preferred = 0;
    for (int y = y0; y < y0 + ys; ++y) preferred += m[static_cast<std::size_t>(y)] == glcs::l_False;
    EXPECT_EQ(preferred, ys);
    EXPECT_EQ(cdst_phase(c, glcs::var(sel) + 1), -1);
}

// The search's cdst solvers take their settings from the cdst.* parameters,
// the lucky-phase tries included: with the tries on, a call without
// assumptions is answered by them (every variable false satisfies the clause
// (-x1 | -x2)); with them off the search answers it, deciding first with
// the initial phase that cdst.phase_use gives (true: one of the two true).
TEST(cblin_phases, cdst_solver_follows_the_parameters) {
    for (bool lucky : {true, false})
        for (bool phase : {true, false}) {
            SCOPED_TRACE(std::string("lucky ") + (lucky ? "on" : "off") + ", phase " + (phase ? "true" : "false"));
            zk::manager_holder_scope scope;
            omsat::msat_algorithm algo;
            cdst::register_params(scope.params());
            scope.params().set_bool(1048, lucky);  // cdst.lucky
            scope.params().set_bool(1051, phase);  // cdst.phase_use
            cblin_probe cb;
            ASSERT_TRUE(cb.init());
            cb.createSolverUnit(omsat::cdst_unit);
            const cdst::InternalState& in = *cb.cdstSolver->solver->internal;
            EXPECT_EQ(in.opts.lucky, lucky);
            EXPECT_EQ(in.opts.phase_use, phase);
            ASSERT_TRUE(cb.addClauseToUnit({~glcs::mkLit(0), ~glcs::mkLit(1)}, omsat::cdst_unit));
            ASSERT_EQ(cb.searchSATSolver(omsat::cdst_unit, {}), zk::result_status::sat);
            EXPECT_EQ(in.stats.lucky_succeeded, lucky ? 1 : 0);
            const std::vector<glcs::lbool>& m = cb.getUnitModel(omsat::cdst_unit);
            ASSERT_EQ(m.size(), 2u);
            const int on = (m[0] == glcs::l_True) + (m[1] == glcs::l_True);
            if (!lucky) { EXPECT_EQ(on, phase ? 1 : 0); }
        }
}

// The timer rules after an improved bound: the improvement is counted; the
// first one restarts the global timer when msat.reset_timer_init_search asks
// for it; with msat.iter_exp_time_factor f the next search limit is
// e^f x (time since the previous improvement) once that exceeds the
// configured limit (from the second improvement on), and a next limit that
// no longer fits into the global one stops the global timer.
TEST(cblin_timers, update_time_limit) {
    struct row {
        const char* name;
        const char* factor;
        bool reset;
        bool glcs_solver;           // configured limit: glcs.search_time_limit, else the global limit
        std::uint64_t improvements;  // before the call
        double since;                // seconds since the previous improvement
        bool stopped;                // the global timer was stopped after 3500 s
        bool answer, running;
        std::vector<const char*> lines;
    };
    const row rows[] = {
        {"factor 0: counted only", "0.0", false, false, 0, 10, false, false, true, {}},
        {"factor 0, first improvement, reset", "0.0", true, false, 0, 10, false, false, true,
         {"Restart global timer after initial search phase has completed. (Search bound step = 1)"}},
        {"second improvement, fits", "1.0", false, true, 1, 100, false, true, true, {}},
        {"first improvement keeps the configured limit", "1.0", false, true, 0, 2000, false, true, true, {}},
        {"second improvement, e x 2000 s exceeds the global limit", "1.0", false, false, 1, 2000, false, true, false,
         // e x 2000 s = 5436.56 s, plus e x the few milliseconds the row itself takes.
         {"<glcs> new search time limit = 5436.",
          "Global timer has been stopped. <glcs> New search time limit (5436."}},
        // A stopped timer's elapsed time is what it counted: 3500 s + 3600 s > 3600 s.
        {"timer stopped before", "1.0", false, false, 1, 100, true, true, false,
         {"Global timer has been stopped. <glcs> New search time limit (3600.000 sec) + last searching duration "
          "(3500.000 sec) exceeds global time limit (3600.000 sec)."}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        zk::test::log_capture cap("cblin_timers");
        omsat::msat_algorithm algo;  // registers the msat table
        cap.params().set_values_from_map({{"msat.iter_exp_time_factor", r.factor},
                                          {"msat.reset_timer_init_search", r.reset ? "true" : "false"},
                                          {"msat.global_time_limit", "3600"}});
        cblin_probe cb;
        ASSERT_TRUE(cb.init());
        ASSERT_TRUE(cb.globalTimerRecord);
        if (r.glcs_solver) {
            cb.createSolverUnit(omsat::glcs_unit);  // configured limit 3600 s, global limit 18005 s
            cb.globalTimerRecord->limit_mks = 18005000000;
        }
        cb.globalTimerRecord->start_mks = zk::get_run_time_mks();
        cb.globalTimerRecord->accumulated_mks = r.stopped ? 3500000000 : 0;
        cb.globalTimerRecord->running = !r.stopped;
        cb.nb_improvements = r.improvements;
        cb.last_improvement_time = zk::get_run_time_sec() - r.since;
        cap.take();
        EXPECT_EQ(cb.update_time_limit(omsat::glcs_unit), r.answer);
        EXPECT_EQ(cb.nb_improvements, r.improvements + 1);
        EXPECT_EQ(cb.globalTimerRecord->running, r.running);
        const std::string log = cap.take();
        for (const char* line : r.lines) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        if (r.lines.empty()) { EXPECT_EQ(log.find("[msat]"), std::string::npos) << log; }
        if (r.answer) { EXPECT_NEAR(cb.last_improvement_time, zk::get_run_time_sec(), 1.0); }
    }
}

// msat.core_g_linear_strategy 3 (the parameter's top value) is no strategy:
// init warns and runs the core-guided linear search.
TEST(cblin_timers, invalid_strategy_becomes_core_guided_linear_search) {
    for (const char* value : {"3", "0", "2"}) {
        SCOPED_TRACE(value);
        zk::test::log_capture cap("cblin_strategy");
        omsat::msat_algorithm algo;
        cap.params().set_values_from_map({{"msat.core_g_linear_strategy", value}});
        cblin_probe cb;
        ASSERT_TRUE(cb.init());
        const std::string log = cap.take();
        const bool invalid = std::string(value) == "3";
        EXPECT_EQ(cb.strategy, invalid ? 1 : std::stoi(value));
        EXPECT_EQ(log.find("Invalid CB search strategy = 3. Strategy will be set to <1> (Core guided linear search)") !=
                      std::string::npos,
                  invalid)
            << log;
        EXPECT_NE(log.find("     CBLIN init : search strategy = " + std::to_string(cb.strategy)), std::string::npos);
    }
}
