// The linear phase of the core-boosted search: how a new objective encoding
// is fitted to the best model.
#include <gtest/gtest.h>

#include "framework/app/manager_holder.h"
#include "framework/util/time_utils.h"
#include "maxsat/omsat/msat_algorithm.h"
#include "maxsat/omsat/params.h"
#include "maxsat/omsat/search/cblin.h"
#include "sat/cdst/cd_solver.h"
#include "sat/cdst/cdst_algorithm.h"
#include "sat/cdst/external.h"
#include "sat/cdst/internal.h"

namespace {

struct linear_probe : omsat::CBLIN {
    using CBLIN::createUnitFormula;
    using CBLIN::encoder;
    using CBLIN::formula;
    using CBLIN::formulas;
    using CBLIN::glcsSolver;
    using CBLIN::cdstSolver;
    using CBLIN::initialSearch;
    using CBLIN::setCardVars;
    using CBLIN::setCdstPhase;
    using CBLIN::resetSolver;
    using CBLIN::solve;
    using CBLIN::setPhasesFromModel;
    using CBLIN::unit;
    using CBLIN::setup_timers;
    using CBLIN::globalTimerRecord;
    using CBLIN::extendBestModel;
    using CBLIN::minimize_linear_solution;
    using CBLIN::objective_lits;
    using CBLIN::prepareFormula;
    using CBLIN::upperBound;
    using CBLIN::lowerBound;
};

// A fresh search over f on unit u, its unit formulas made (as search does
// before the hard-part check).
void start_search(linear_probe& cb, const std::shared_ptr<omsat::MaxSATFormula>& f, omsat::solver_unit_type u) {
    ASSERT_TRUE(cb.init());
    cb.loadFormula(f);
    cb.unit = u;
    cb.formulas.clear();
    cb.createUnitFormula(cb.formula, omsat::glcs_unit);
    cb.createUnitFormula(cb.formula, omsat::cdst_unit);
}

const char* unit_label(omsat::solver_unit_type u) { return u == omsat::cdst_unit ? "cdst" : "glcs"; }

}  // namespace

// Input x0, x1; hard (x0 | x1 | x2), where x2 relaxes a standardised soft
// clause (x0 | x1) of weight 4, and the input's own soft clause (~x0) of
// weight 1. The objective counts x2 (4) and x0 (1) up to the bound.
// - A best model that keeps x2 on although (x0 | x1) holds charges 5 where
//   its cost is 1: under the bound 1 the fixing call keeps its input values
//   (x0 true, x1 false) and switches x2 off, instead of giving up the model
//   for a search from scratch (which would take x1 true, the phase each
//   solver is given for it here).
// - A model that needs x2 (both inputs false) keeps it under the bound 4.
// Either way the completed model satisfies the hard clause and charges at
// most the bound.
TEST(cblin_linear, card_vars_keep_the_best_model) {
    struct row {
        const char* name;
        std::vector<glcs::lbool> best;
        std::uint64_t bound;
        std::vector<glcs::lbool> want;
    };
    const glcs::lbool T = glcs::l_True, F = glcs::l_False;
    const row rows[] = {{"relaxation left on", {T, F, T}, 1, {T, F, F}},
                        {"relaxation needed", {F, F, T}, 4, {F, F, T}}};
    for (omsat::solver_unit_type u : {omsat::glcs_unit, omsat::cdst_unit})
        for (const row& r : rows) {
            SCOPED_TRACE(std::string(u == omsat::cdst_unit ? "cdst: " : "glcs: ") + r.name);
            zk::manager_holder_scope scope;
            omsat::msat_algorithm algo;  // registers the msat table
            cdst::register_params(scope.params());
            scope.params().set_bool(1048, false);  // cdst.lucky: the phases steer the search
            linear_probe cb;
            ASSERT_TRUE(cb.init());
            auto f = std::make_shared<omsat::MaxSATFormula>();
            const glcs::Lit x0 = glcs::mkLit(0), x1 = glcs::mkLit(1), x2 = glcs::mkLit(2);
            f->n_vars = 3;
            f->addHardClause({x0, x1, x2});
            f->addSoftClause(4, {~x2});
            f->addSoftClause(1, {~x0});
            f->updateSumWeights(5);
            f->setMaximumWeight(4);
            f->problem_type = omsat::WEIGHTED;
            cb.loadFormula(f);
            cb.unit = u;
            cb.formulas.clear();
            cb.createUnitFormula(cb.formula, omsat::glcs_unit);
            cb.createUnitFormula(cb.formula, omsat::cdst_unit);
            ASSERT_EQ(cb.initialSearch(u), zk::result_status::sat);
            const auto& uf = cb.formulas[static_cast<std::size_t>(u)];
            uf->n_initial_vars = 2;  // as after standardisation: x2 is not an input variable
            uf->model = r.best;
            uf->setMaximumWeight(1);

            cb.encoder->reconfigure(0, omsat::CARD_MTOTALIZER, omsat::AMO_LADDER, omsat::PB_GTE);
            cb.encoder->setSolvers(cb.glcsSolver, cb.cdstSolver);
            cb.encoder->setSolverUnit(u);
            ASSERT_TRUE(cb.encoder->encodePB({x2, x0}, {4, 1}, r.bound));
            if (u == omsat::glcs_unit) cb.glcsSolver->set_var_phase(1, false);
            else ASSERT_TRUE(cb.setCdstPhase(2, 1));

            ASSERT_TRUE(cb.setCardVars(false, uf));
            std::vector<glcs::lbool> m = cb.getUnitModel(u);
            ASSERT_GE(m.size(), 3u);
            m.resize(3);
            EXPECT_EQ(m, r.want);
            EXPECT_TRUE(m[0] == T || m[1] == T || m[2] == T) << "hard clause";
            EXPECT_LE((m[2] == T ? 4u : 0u) + (m[0] == T ? 1u : 0u), r.bound) << "charge within the bound";
        }
}

// The global time of the core-boosted search runs from the timer set-up
// before the strategy: what the hard-part check spent, and a timer stopped
// by then, start afresh there.
TEST(cblin_timers, setup_starts_the_global_timer) {
    zk::manager_holder_scope scope;
    omsat::msat_algorithm algo;  // registers the msat table
    linear_probe cb;
    ASSERT_TRUE(cb.init());
    ASSERT_TRUE(cb.globalTimerRecord);
    zk::events::timer& t = *cb.globalTimerRecord;
    t.accumulated_mks = 7000000;  // as after a long hard-part check, then stopped
    t.running = false;
    const std::int64_t before = zk::get_run_time_mks();
    ASSERT_TRUE(cb.setup_timers(omsat::cdst_unit));
    EXPECT_TRUE(t.running);
    EXPECT_EQ(t.accumulated_mks, 0);
    EXPECT_GE(t.start_mks, before);
    EXPECT_LE(t.start_mks, zk::get_run_time_mks());
}

// The preparation of the formula starts the global time afresh: what
// reading the input spent does not count.
TEST(cblin_timers, preparation_restarts_the_global_timer) {
    zk::manager_holder_scope scope;
    omsat::msat_algorithm algo;
    linear_probe cb;
    auto f = std::make_shared<omsat::MaxSATFormula>();
    f->n_vars = 1;
    f->addSoftClause(1, {glcs::mkLit(0)});
    f->updateSumWeights(1);
    f->setMaximumWeight(1);
    ASSERT_TRUE(cb.init());
    cb.loadFormula(f);
    ASSERT_TRUE(cb.globalTimerRecord);
    zk::events::timer& t = *cb.globalTimerRecord;
    t.accumulated_mks = 7000000;
    t.running = false;
    const std::int64_t before = zk::get_run_time_mks();
    ASSERT_TRUE(cb.prepareFormula());
    EXPECT_TRUE(t.running);
    EXPECT_EQ(t.accumulated_mks, 0);
    EXPECT_GE(t.start_mks, before);
}

// The hard-part check starts the global time afresh: a timer already run
// out by the preparation before it does not stop that call.
TEST(cblin_timers, hard_part_check_starts_the_global_timer) {
    for (omsat::solver_unit_type u : {omsat::glcs_unit, omsat::cdst_unit}) {
        SCOPED_TRACE(unit_label(u));
        zk::manager_holder_scope scope;
        omsat::msat_algorithm algo;  // registers the msat table
        cdst::register_params(scope.params());
        linear_probe cb;
        auto f = std::make_shared<omsat::MaxSATFormula>();
        const glcs::Lit x0 = glcs::mkLit(0), x1 = glcs::mkLit(1);
        f->n_vars = 2;
        f->addHardClause({x0, x1});
        f->addHardClause({~x0, x1});
        f->addSoftClause(1, {~x1});
        f->updateSumWeights(1);
        f->setMaximumWeight(1);
        start_search(cb, f, u);
        ASSERT_TRUE(cb.globalTimerRecord);
        zk::events::timer& t = *cb.globalTimerRecord;
        t.limit_mks = 1000000;
        t.accumulated_mks = 5000000;  // 5 s spent against a limit of 1 s
        t.running = true;
        EXPECT_EQ(cb.initialSearch(u), zk::result_status::sat);
        EXPECT_TRUE(t.running);
        EXPECT_LT(t.accumulated_mks, t.limit_mks);
    }
}

// The completion of the best model assumes every variable the model has no
// value for true (only a false value is assumed false): with the hard
// clause (x0) and x0 without a value the completion succeeds and sets x0.
// The local minimisation fixes the variables outside the objective alike.
TEST(cblin_linear, completion_assumes_unvalued_variables_true) {
    const glcs::lbool T = glcs::l_True, F = glcs::l_False, U = glcs::l_Undef;
    for (omsat::solver_unit_type u : {omsat::glcs_unit, omsat::cdst_unit}) {
        SCOPED_TRACE(unit_label(u));
        zk::manager_holder_scope scope;
        omsat::msat_algorithm algo;
        cdst::register_params(scope.params());
        linear_probe cb;
        auto f = std::make_shared<omsat::MaxSATFormula>();
        const glcs::Lit x0 = glcs::mkLit(0), x1 = glcs::mkLit(1), x2 = glcs::mkLit(2);
        f->n_vars = 3;
        f->addHardClause({x0});
        f->addHardClause({x1, x2});
        f->addSoftClause(1, {~x2});
        f->updateSumWeights(1);
        f->setMaximumWeight(1);
        start_search(cb, f, u);
        ASSERT_EQ(cb.initialSearch(u), zk::result_status::sat);
        const auto& uf = cb.formulas[static_cast<std::size_t>(u)];
        uf->model = {U, T, F};
        cb.extendBestModel(uf);
        ASSERT_GE(uf->model.size(), 3u);
        EXPECT_EQ(uf->model[0], T);
        EXPECT_EQ(uf->model[1], T);
        EXPECT_EQ(uf->model[2], F);

        // Objective: the soft clause's relaxing literal x2, violated in the model given.
        cb.objective_lits = {x2};
        EXPECT_TRUE(cb.minimize_linear_solution({U, F, T}, uf));
        std::vector<glcs::lbool> m = cb.getUnitModel(u);
        ASSERT_GE(m.size(), 3u);
        EXPECT_EQ(m[0], T) << "x0 assumed true";
        EXPECT_EQ(m[2], T) << "x1 fixed false keeps x2 on";
    }
}

// A formula without hard clauses whose soft clauses are units is answered
// without a SAT call: each variable takes its heavier soft literal. Soft
// (x0, 5), (~x0, 3), (x1, 2), (~x2, 4) over three variables: optimum 3
// (x0 true, x1 true, x2 false), checked against all eight assignments.
TEST(cblin_search, unit_soft_clauses_alone_need_no_sat_call) {
    const std::vector<std::pair<std::uint64_t, glcs::Lit>> softs = {
        {5, glcs::mkLit(0)}, {3, ~glcs::mkLit(0)}, {2, glcs::mkLit(1)}, {4, ~glcs::mkLit(2)}};
    std::uint64_t best = UINT64_MAX;
    for (int a = 0; a < 8; ++a) {
        std::uint64_t c = 0;
        for (const auto& [w, l] : softs)
            if ((((a >> glcs::var(l)) & 1) != 0) == glcs::sign(l)) c += w;
        best = std::min(best, c);
    }
    ASSERT_EQ(best, 3u);
    for (omsat::solver_unit_type u : {omsat::glcs_unit, omsat::cdst_unit}) {
        SCOPED_TRACE(unit_label(u));
        zk::manager_holder_scope scope;
        omsat::msat_algorithm algo;
        cdst::register_params(scope.params());
        scope.params().set_bool(omsat::pid::use_c_solver, u == omsat::cdst_unit);
        linear_probe cb;
        auto f = std::make_shared<omsat::MaxSATFormula>();
        f->n_vars = 3;
        for (const auto& [w, l] : softs) f->addSoftClause(w, {l});
        f->updateSumWeights(14);
        f->setMaximumWeight(5);
        f->problem_type = omsat::WEIGHTED;
        ASSERT_TRUE(cb.init());
        cb.loadFormula(f);
        ASSERT_TRUE(cb.prepareFormula());
        EXPECT_EQ(cb.search(), zk::result_status::optimum);
        const auto& uf = cb.formulas[static_cast<std::size_t>(u)];
        EXPECT_EQ(uf->nb_satisfiable, 0);
        EXPECT_EQ(cb.upperBound, best);
        EXPECT_EQ(cb.lowerBound, best);
        ASSERT_GE(uf->model.size(), 3u);
        std::uint64_t c = 0;
        for (const auto& [w, l] : softs)
            if ((uf->model[static_cast<std::size_t>(glcs::var(l))] ^ glcs::sign(l)) != glcs::l_True) c += w;
        EXPECT_EQ(c, best) << "cost of the answered model";
    }
}

// A rebuilt solver leaves the best model as it is, the values the old
// solver gave its encoding variables included; the phases taken from it
// after the rebuild are those of the whole model.
TEST(cblin_linear, reset_solver_keeps_the_whole_best_model) {
    zk::manager_holder_scope scope;
    omsat::msat_algorithm algo;
    cdst::register_params(scope.params());
    linear_probe cb;
    auto f = std::make_shared<omsat::MaxSATFormula>();
    const glcs::Lit x0 = glcs::mkLit(0), x1 = glcs::mkLit(1), x2 = glcs::mkLit(2);
    f->n_vars = 3;
    f->addHardClause({x0, x1, x2});
    f->addSoftClause(4, {~x2});
    f->addSoftClause(1, {~x0});
    f->updateSumWeights(5);
    f->setMaximumWeight(4);
    f->problem_type = omsat::WEIGHTED;
    const omsat::solver_unit_type u = omsat::glcs_unit;
    start_search(cb, f, u);
    ASSERT_EQ(cb.initialSearch(u), zk::result_status::sat);
    const auto& uf = cb.formulas[static_cast<std::size_t>(u)];
    cb.encoder->reconfigure(0, omsat::CARD_MTOTALIZER, omsat::AMO_LADDER, omsat::PB_GTE);
    cb.encoder->setSolvers(cb.glcsSolver, cb.cdstSolver);
    cb.encoder->setSolverUnit(u);
    ASSERT_TRUE(cb.encoder->encodePB({x2, x0, x1}, {4, 1, 1}, 5));
    ASSERT_EQ(cb.solve({}), zk::result_status::sat);
    uf->model = cb.getUnitModel(u);
    ASSERT_GT(uf->model.size(), 3u) << "the model covers the encoding";
    const std::vector<glcs::lbool> before = uf->model;

    cb.resetSolver(uf);
    EXPECT_EQ(uf->model, before);
    cb.setPhasesFromModel(u);
    EXPECT_EQ(cb.glcsSolver->preferred_phases(), before);
}

// Hard (x0 | x1) and (~x0 | ~x1), soft (~x0, 5) and (~x1, 5): every model
// costs 5. The hard-part check finds one; the disjoint-core phase's first core {x0, x1}
// raises the lower bound to 5. The phase goes on to its next call, which at
// that level assumes nothing and is satisfiable, and the strategy answers the
// optimum from that model: two SAT answers in all, on both strategies with
// cores and both solvers.
TEST(cblin_search, a_core_that_closes_the_gap_is_followed_by_the_phases_next_call) {
    for (int strategy : {0, 1})
        for (omsat::solver_unit_type u : {omsat::glcs_unit, omsat::cdst_unit}) {
            SCOPED_TRACE(std::string(unit_label(u)) + " strategy " + std::to_string(strategy));
            zk::manager_holder_scope scope;
            omsat::msat_algorithm algo;
            cdst::register_params(scope.params());
            scope.params().set_bool(omsat::pid::use_c_solver, u == omsat::cdst_unit);
            scope.params().set_bool(omsat::pid::preprocess_use, false);
            scope.params().set_int(omsat::pid::core_g_linear_strategy, strategy);
            linear_probe cb;
            auto f = std::make_shared<omsat::MaxSATFormula>();
            const glcs::Lit x0 = glcs::mkLit(0), x1 = glcs::mkLit(1);
            f->n_vars = 2;
            f->addHardClause({x0, x1});
            f->addHardClause({~x0, ~x1});
            f->addSoftClause(5, {~x0});
            f->addSoftClause(5, {~x1});
            f->updateSumWeights(10);
            f->setMaximumWeight(5);
            f->problem_type = omsat::WEIGHTED;
            ASSERT_TRUE(cb.init());
            cb.loadFormula(f);
            ASSERT_TRUE(cb.prepareFormula());
            EXPECT_EQ(cb.search(), zk::result_status::optimum);
            EXPECT_EQ(cb.upperBound, 5u);
            EXPECT_EQ(cb.lowerBound, 5u);
            EXPECT_EQ(cb.satCalls(), 2);
            const auto& uf = cb.formulas[static_cast<std::size_t>(u)];
            EXPECT_EQ(uf->nb_cores, 1);
            ASSERT_GE(uf->model.size(), 2u);
            const bool a = uf->model[0] == glcs::l_True, b = uf->model[1] == glcs::l_True;
            EXPECT_NE(a, b) << "hard clauses";
        }
}

// Soft clauses (x0) 300, (x1) 200, (x2) 200, (x3) 100, (x4) 7 and the hard
// clause (~x0 | ~x3): the default linear search starts at divisor 100 (four
// clauses, three weights) with the bound 1 (one of x0, x3 must go), proves
// bound 0 impossible there, and goes on at divisor 1, not 10 (at 10 the same
// four clauses count), with the bound 100, down to the optimum 100. The
// measuring hooks see both objectives and every SAT call, the last one the
// UNSAT answer of the bound 99.
TEST(cblin_linear, observers_see_the_objectives_and_the_calls) {
    // The hooks are plain function pointers: they collect into these.
    static std::vector<omsat::objective_figures> objectives;
    static std::vector<omsat::sat_call_figures> calls;
    for (omsat::solver_unit_type u : {omsat::glcs_unit, omsat::cdst_unit}) {
        SCOPED_TRACE(unit_label(u));
        objectives.clear();
        calls.clear();
        zk::manager_holder_scope scope;
        omsat::msat_algorithm algo;
        cdst::register_params(scope.params());
        scope.params().set_bool(omsat::pid::use_c_solver, u == omsat::cdst_unit);
        omsat::MaxSAT::objectiveObserver = [](const omsat::objective_figures& f) { objectives.push_back(f); };
        omsat::MaxSAT::satCallObserver = [](const omsat::sat_call_figures& f) { calls.push_back(f); };
        linear_probe cb;
        auto f = std::make_shared<omsat::MaxSATFormula>();
        f->n_vars = 5;
        const std::uint64_t w[] = {300, 200, 200, 100, 7};
        for (int i = 0; i < 5; ++i) f->addSoftClause(w[i], {glcs::mkLit(i)});
        f->addHardClause({~glcs::mkLit(0), ~glcs::mkLit(3)});
        f->updateSumWeights(807);
        f->setMaximumWeight(300);
        f->problem_type = omsat::WEIGHTED;
        ASSERT_TRUE(cb.init());
        cb.loadFormula(f);
        ASSERT_TRUE(cb.prepareFormula());
        const zk::result_status r = cb.search();
        omsat::MaxSAT::objectiveObserver = nullptr;
        omsat::MaxSAT::satCallObserver = nullptr;
        EXPECT_EQ(r, zk::result_status::optimum);
        EXPECT_EQ(cb.upperBound, 100u);
        ASSERT_EQ(objectives.size(), 2u);
        EXPECT_EQ(objectives[0].divisor, 100u);
        EXPECT_EQ(objectives[0].bound, 1u);
        EXPECT_EQ(objectives[0].inputs, 4u);
        EXPECT_EQ(objectives[1].divisor, 1u);
        EXPECT_EQ(objectives[1].bound, 100u);
        EXPECT_EQ(objectives[1].inputs, 5u);
        for (const auto& o : objectives) EXPECT_EQ(o.encoding, omsat::PB_GTE);
        // Under the bound 1 the scaled weights 3, 2, 2 are fixed false and the
        // 1 alone is left: no tree. At divisor 1 the tree's outputs are new variables.
        EXPECT_EQ(objectives[0].vars_after, objectives[0].vars_before);
        EXPECT_GT(objectives[1].predicted, 0);
        EXPECT_GT(objectives[1].vars_after, objectives[1].vars_before);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().result, 20);
        for (const auto& c : calls) {
            EXPECT_EQ(c.unit, u);
            EXPECT_TRUE(c.result == 10 || c.result == 20) << c.result;
            EXPECT_GE(c.micros, 0);
            if (u == omsat::cdst_unit) {
                EXPECT_GE(c.conflicts, 0);
                EXPECT_GE(c.propagations, 0);
                EXPECT_GT(c.irredundant, 0);
            } else {
                EXPECT_EQ(c.conflicts, -1);
            }
        }
    }
}
