// The MSAT algorithm under a live manager: initialisation and input
// refusals, storages with complementary unit soft clauses (optimum by brute
// force), OPB problems, the result file, and the search base's helpers.
#include <gtest/gtest.h>

#include <fstream>

#include "cnf/cnf_storage.h"
#include "cnf/witness_data.h"
#include "maxsat/omsat/msat_algorithm.h"
#include "maxsat/omsat/params.h"
#include "maxsat/omsat/search/maxsat.h"
#include "tests/common/algorithm_fixture.h"
#include "tests/common/temp_files.h"
#include "tests/framework/log_capture.h"
#include "tests/omsat/data_files.h"

namespace {

using omsat_test::data_dir;

class msat_adapter : public zk_test::algorithm_fixture<omsat::msat_algorithm, omsat::msat_algorithm_impl> {};

TEST_F(msat_adapter, refusals_end_with_error) {
    EXPECT_FALSE(algo.is_enabled());
    EXPECT_EQ(impl().get_code(), "MSAT");
    EXPECT_STREQ(impl().get_version(), "2.0.10");
    // No search without init.
    EXPECT_TRUE(impl().init_memory());
    EXPECT_EQ(impl().app_main(), 101);
    // Type 7 ("best") is not a search.
    scope.params().set_int(omsat::pid::msat_algorithm_type, 7);
    EXPECT_FALSE(impl().init());
    scope.params().set_int(omsat::pid::msat_algorithm_type, 2);
    // A storage without clauses: every assignment is optimal at cost 0; one whose
    // header counts clauses it lacks is refused. No storage with no file name.
    auto none = std::make_shared<zk::wcnf_storage>();
    none->set_variable_count(3);
    EXPECT_EQ(run_storage(none), 30);
    ASSERT_TRUE(impl().get_witness_data());
    EXPECT_EQ(impl().get_witness_data()->get_witness(), (std::vector<std::int32_t>{-1, -2, -3}));
    EXPECT_EQ(impl().get_witness_data()->get_optimum_value(), 0);
    none->set_clause_count(1);
    EXPECT_EQ(run_storage(none), 101);
    EXPECT_EQ(run_file(""), 101);
    EXPECT_EQ(run_file(data_dir() + "/maxsat/no_such_file.wcnf"), 101);
    // An OPB problem cannot come from a storage.
    scope.params().set_int(omsat::pid::wbo_formula_type, 1);
    auto st = std::make_shared<zk::wcnf_storage>();
    st->set_variable_count(1);
    st->set_clause_count(1);
    st->add_soft_clause({1}, 2);
    EXPECT_EQ(run_storage(st), 101);
}

// Hard (1 v 2); soft (1):3, (-1):5, (2 v 3):4, (-2):2, (-3):1, (-1):2.
std::shared_ptr<zk::wcnf_storage> small_storage() {
    auto st = std::make_shared<zk::wcnf_storage>();
    st->set_variable_count(3);
    st->set_clause_count(7);
    st->add_clause({1, 2});
    st->add_soft_clause({1}, 3);
    st->add_soft_clause({-1}, 5);
    st->add_soft_clause({2, 3}, 4);
    st->add_soft_clause({-2}, 2);
    st->add_soft_clause({-3}, 1);
    st->add_soft_clause({-1}, 2);
    return st;
}

std::int64_t brute_force_optimum() {
    std::int64_t best = -1;
    for (int m = 0; m < 8; ++m) {
        const bool x1 = m & 1, x2 = m & 2, x3 = m & 4;
        if (!(x1 || x2)) continue;
        std::int64_t c = (x1 ? 0 : 3) + (x1 ? 5 : 0) + (x2 || x3 ? 0 : 4) + (x2 ? 2 : 0) + (x3 ? 1 : 0) + (x1 ? 2 : 0);
        if (best < 0 || c < best) best = c;
    }
    return best;
}

TEST_F(msat_adapter, storage_with_complementary_units_reaches_the_optimum) {
    const std::int64_t optimum = brute_force_optimum();
    for (int type : {0, 2, 5, 6}) {
        for (bool cdst : {false, true}) {
            scope.params().set_int(omsat::pid::msat_algorithm_type, type);
            scope.params().set_bool(omsat::pid::use_c_solver, cdst);
            ASSERT_EQ(run_storage(small_storage()), 30) << "type " << type << " cdst " << cdst;
            auto w = impl().get_witness_data();
            EXPECT_EQ(w->get_optimum_value(), optimum) << "type " << type;
            EXPECT_EQ(w->get_variable_count(), 3u);
            EXPECT_EQ(impl().search_algorithm()->getLowerBound(), static_cast<std::uint64_t>(optimum));
        }
    }
}

TEST_F(msat_adapter, result_file_in_both_formats) {
    zk::test::temp_dir dir("omsat_result");
    const std::string path = (dir / "f.wcnf").string();
    std::ofstream(path) << "p wcnf 3 4 9\n9 1 2 0\n9 -1 -2 0\n1 1 0\n1 3 0\n";
    scope.params().set_bool(omsat::pid::witness_in_result_file, true);
    scope.params().set_int(omsat::pid::msat_algorithm_type, 5);
    for (bool binary : {false, true}) {
        scope.params().set_bool(omsat::pid::witness_binary_format, binary);
        ASSERT_EQ(run_file(path), 30);
        const std::string text = zk::test::read_file("msat_result.w");
        ASSERT_EQ(text.rfind("s OPTIMUM_FOUND\nv ", 0), 0u) << text;
        const std::string values = text.substr(18);
        if (binary) {
            ASSERT_EQ(values.size(), 3u) << text;
            EXPECT_EQ(values[2], '1');  // x3 is free and wanted true
            EXPECT_NE(values[0], values[1]);
        } else {
            EXPECT_EQ(values.back(), '0');
            EXPECT_NE(values.find(" 3 0"), std::string::npos) << text;
        }
    }
    std::remove("msat_result.w");
}

TEST_F(msat_adapter, opb_problems) {
    scope.params().set_int(omsat::pid::wbo_formula_type, 1);
    for (int type : {2, 5}) {
        scope.params().set_int(omsat::pid::msat_algorithm_type, type);
        scope.params().set_bool(omsat::pid::use_c_solver, type == 2);
        EXPECT_EQ(run_file(data_dir() + "/pb/pbo/normalized-aries-da_network_20_2__17_12.opb"), 30) << type;
        EXPECT_EQ(impl().get_witness_data()->get_optimum_value(), 46877) << type;
        EXPECT_EQ(run_file(data_dir() + "/pb/pbs/pigeonhole_5_4.opb"), 20) << type;
        // No objective: every model is optimal with cost 0 (its constraints are checked before the answer).
        EXPECT_EQ(run_file(data_dir() + "/pb/pbs/normalized-1096.cudf.paranoid.opb"), 30) << type;
        EXPECT_EQ(impl().get_witness_data()->get_optimum_value(), 0) << type;
    }
    EXPECT_EQ(run_file(data_dir() + "/pb/pbo/example-nlc-1.opb"), 101);
}

TEST(msat_search_base, bmo_detection_and_soft_clause_text) {
    zk::manager_holder_scope scope;
    struct probe : omsat::MaxSAT {
        using omsat::MaxSAT::detectBMO;
    };
    auto run = [](std::vector<std::uint64_t> weights) {
        probe p;
        auto f = std::make_shared<omsat::MaxSATFormula>();
        for (std::size_t i = 0; i < weights.size(); ++i) f->addSoftClause(weights[i], {glcs::mkLit(static_cast<int>(i))});
        p.loadFormula(f);
        return p.detectBMO();
    };
    EXPECT_TRUE(run({4, 2, 1}));
    EXPECT_FALSE(run({3, 2, 2}));
    EXPECT_TRUE(run({2, 1, 1}));
    probe p;
    auto f = std::make_shared<omsat::MaxSATFormula>();
    p.loadFormula(f);
    std::string text;
    p.printSoftClause(omsat::Soft({glcs::mkLit(0), glcs::mkLit(1, true)}, 5), text);
    EXPECT_EQ(text, "5 1 -2  0\n");
}

}  // namespace

namespace {

// The adapter's refusals name their reason in the log, in order; a result
// without values writes the status line alone.
TEST(msat_adapter_messages, refusals_and_the_result_file_without_values) {
    zk::test::log_capture cap("omsat_adapter_messages");
    omsat::msat_algorithm algo;
    auto& impl = static_cast<omsat::msat_algorithm_impl&>(*algo.get_impl());
    ASSERT_TRUE(impl.init_memory());
    EXPECT_EQ(impl.app_main(), 101);
    cap.params().set_int(omsat::pid::msat_algorithm_type, 7);
    EXPECT_FALSE(impl.init());
    std::string log = cap.take();
    const char* refusals[] = {"MSAT algorithm running error", "Error: Invalid algorithm type (7)", "s UNKNOWN",
                              "MSAT algorithm is not initialized"};
    std::size_t at = 0;
    for (const char* m : refusals) {
        const std::size_t p = log.find(m, at);
        ASSERT_NE(p, std::string::npos) << m << "\n" << log;
        at = p;
    }
    cap.params().set_int(omsat::pid::msat_algorithm_type, 2);
    ASSERT_TRUE(impl.init());
    impl.set_cnf_storage(nullptr);
    impl.set_input_cnf_file("");
    EXPECT_EQ(impl.app_main(), 101);
    EXPECT_NE(cap.take().find("WCNF file name is empty"), std::string::npos);
    auto empty = std::make_shared<zk::wcnf_storage>();
    empty->set_variable_count(2);
    empty->add_int(1);  // a literal, but no clause ends
    impl.set_cnf_storage(empty);
    EXPECT_EQ(impl.app_main(), 101);
    EXPECT_EQ(cap.take().find("SECTION = result"), std::string::npos);

    // Unsatisfiable hard clauses: the answer has no values; an old result file is replaced.
    const std::string path = (cap.dir() / "u.wcnf").string();
    std::ofstream(path) << "p wcnf 1 3 9\n9 1 0\n9 -1 0\n1 1 0\n";
    std::ofstream("msat_result.w") << "old text\n";
    cap.params().set_bool(omsat::pid::witness_in_result_file, true);
    impl.set_cnf_storage(nullptr);
    impl.set_input_cnf_file(path);
    EXPECT_EQ(impl.app_main(), 20);
    EXPECT_EQ(zk::test::read_file("msat_result.w"), "s UNSATISFIABLE\n");
    EXPECT_NE(cap.take().find("Witness is empty."), std::string::npos);
    std::remove("msat_result.w");
}

}  // namespace

namespace {

struct output_probe : omsat::MaxSAT {
    using MaxSAT::formula;
    using MaxSAT::prefatoryUse;
    using MaxSAT::upperBound;
    using MaxSAT::witness;
};

// Answer, bound and prefatory comparison lines of the search base.
TEST(msat_output, answer_bound_and_prefatory_lines) {
    zk::test::log_capture cap("omsat_output");
    omsat::msat_algorithm facade;  // registers the msat parameters
    output_probe p;
    p.init();
    auto f = std::make_shared<omsat::MaxSATFormula>();
    f->n_vars = 3;
    f->hard_weight = 9;
    f->addSoftClause(1, {glcs::mkLit(0)});
    f->updateSumWeights(1);
    p.loadFormula(f);
    // Bounds above the hard weight are not reported for weighted CNF, but are for OPB.
    p.printBound(10);
    p.printBound(9);
    std::string log = cap.take();
    EXPECT_EQ(log.find("bound = 10"), std::string::npos) << log;
    EXPECT_NE(log.find("bound = 9"), std::string::npos) << log;
    p.formula->format = omsat::FORMAT_PB;
    p.printBound(10);
    EXPECT_NE(cap.take().find("bound = 10"), std::string::npos);
    p.formula->format = omsat::FORMAT_MAXSAT;
    // Statuses without an answer line of their own.
    for (int s : {21, 103}) {
        p.printAnswer(static_cast<zk::result_status>(s));
        log = cap.take();
        EXPECT_NE(log.find("MSAT answer: result code = " + std::to_string(s) + "; bound = 1"), std::string::npos) << log;
        EXPECT_NE(log.find("Error: Invalid answer result = " + std::to_string(s)), std::string::npos) << log;
    }
    // Prefatory values against the witness: two of three kept.
    p.prefatoryUse = true;
    p.formula->prefatory_values = {1, -2, 3};
    p.witness->set_witness({1, 2, 3});
    EXPECT_NEAR(p.compare_prefatory_and_witness(), 200.0 / 3.0, 1e-9);
    log = cap.take();
    EXPECT_NE(log.find("Equivalence percentage between prefatory and witness values = 66.67 % _ (2 / 3)"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Witness indexes are wrong"), std::string::npos) << log;
    p.formula->prefatory_values = {1, 5};
    p.compare_prefatory_and_witness();
    log = cap.take();
    EXPECT_NE(log.find("Prefatory value (5) more witness count (3)"), std::string::npos) << log;
    EXPECT_NE(log.find("Witness indexes are wrong (invalid count = 0)! (witness size = 3)"), std::string::npos) << log;
}

}  // namespace

namespace {

struct base_probe : omsat::MaxSAT {
    using MaxSAT::formula;
    using MaxSAT::objectiveOffset;
    using MaxSAT::upperBound;
};

// Solver names, the SAT call without a solver, costs by weight, literal
// truth in a model, and the objective taken over by loadFormula.
TEST(msat_search_base, solvers_costs_and_models) {
    zk::test::log_capture cap("omsat_base");
    omsat::msat_algorithm facade;
    base_probe p;
    p.init();
    // Solvers are numbered in creation order, each kind by its own counter.
    const std::string g1 = p.newGlcsSolver()->name(), g2 = p.newGlcsSolver()->name();
    ASSERT_EQ(g1.rfind("MSAT_", 0), 0u);
    EXPECT_EQ(g2, "MSAT_" + std::to_string(std::stoi(g1.substr(5)) + 1));
    const std::string c1 = p.newCdstSolver()->name, c2 = p.newCdstSolver()->name;
    ASSERT_EQ(c1.rfind("C_", 0), 0u);
    EXPECT_EQ(c2, "C_" + std::to_string(std::stoi(c1.substr(2)) + 1));
    cap.take();
    // A SAT call on a unit without its solver is an error, logged by nobody.
    EXPECT_EQ(p.searchSATSolver(omsat::cdst_unit, {}), zk::result_status::error);
    EXPECT_EQ(cap.take().find("[msat]"), std::string::npos);

    // Objective 3 x0 + 4 x1 + 7: soft (~x0) 3 and (~x1) 4, the constant kept aside.
    auto f = std::make_shared<omsat::MaxSATFormula>();
    f->n_vars = 3;
    f->objective = std::make_shared<omsat::PBObjFunction>();
    f->objective->coeffs = {3, 4};
    f->objective->lits = {glcs::mkLit(0), glcs::mkLit(1)};
    f->objective->constant = 7;
    p.loadFormula(f);
    EXPECT_EQ(p.objectiveOffset, 7);
    EXPECT_EQ(p.upperBound, 7u);
    ASSERT_EQ(f->soft_clauses.size(), 2u);
    // Costs by weight: only clauses of that weight, and those without literals always.
    f->addSoftClause(3, {glcs::mkLit(2)});
    f->addSoftClause(2, {});
    const std::vector<glcs::lbool> all_true(3, glcs::l_True), all_false(3, glcs::l_False);
    EXPECT_EQ(p.computeCostModel(all_true), 3u + 4u + 2u);  // (~x0), (~x1) and the empty clause
    EXPECT_EQ(p.computeCostModel(all_true, 3), 3u + 2u);
    EXPECT_EQ(p.computeCostModel(all_false), 3u + 2u);      // (x2) and the empty clause
    EXPECT_EQ(p.computeCostModel(all_false, 4), 2u);
    // Truth of a literal: an empty model answers false silently; beyond the model and undefined values are logged.
    cap.take();
    EXPECT_FALSE(p.literalTrueInModel(glcs::mkLit(0), {}));
    EXPECT_EQ(cap.take().find("[msat]"), std::string::npos);
    EXPECT_TRUE(p.literalTrueInModel(glcs::mkLit(1, true), all_false));
    EXPECT_FALSE(p.literalTrueInModel(glcs::mkLit(3), all_true));
    EXPECT_NE(cap.take().find("Error, asking for truthness of literal (3) beyond model size (3)"), std::string::npos);
    EXPECT_FALSE(p.literalTrueInModel(glcs::mkLit(1), {glcs::l_True, glcs::l_Undef}));
    EXPECT_NE(cap.take().find("Warning: undef literal (1) treated as false"), std::string::npos);
}

}  // namespace

namespace {

struct prepare_probe : omsat::MaxSAT {
    using MaxSAT::cancelledWeight;
};

// Standardising: longer (and empty) soft clauses relaxed by fresh variables
// in input order, then the unit soft clauses merged by literal, complements
// cancelled into the lower bound.
TEST(msat_prepare, standardised_formula) {
    zk::test::log_capture cap("omsat_standardise");
    omsat::msat_algorithm facade;
    prepare_probe p;
    p.init();
    auto f = std::make_shared<omsat::MaxSATFormula>();
    auto X = [](int d) { return glcs::mkLit(std::abs(d) - 1, d < 0); };
    f->n_vars = 2;
    f->addHardClause({X(1), X(-2)});
    const std::pair<std::uint64_t, omsat::lits_t> softs[] = {
        {3, {X(1)}}, {5, {X(-1)}}, {4, {X(1), X(2)}}, {2, {X(2)}}, {1, {X(2)}}, {7, {}}};
    for (const auto& [w, c] : softs) {
        f->addSoftClause(w, c);
        f->updateSumWeights(w);
    }
    f->setMaximumWeight(7);
    f->problem_type = omsat::WEIGHTED;
    p.loadFormula(f);
    const std::shared_ptr<omsat::MaxSATFormula> r = p.standardized_formula();
    EXPECT_NE(cap.take().find("Preprocessor disabled."), std::string::npos);
    EXPECT_EQ(r->n_vars, 4u);
    EXPECT_EQ(r->n_initial_vars, 2u);
    EXPECT_EQ(r->hard_clauses, (std::vector<omsat::lits_t>{{X(1), X(-2)}, {X(1), X(2), X(3)}, {X(4)}}));
    std::vector<std::pair<std::uint64_t, omsat::lits_t>> got;
    for (const omsat::Soft& s : r->soft_clauses) got.emplace_back(s.weight, s.clause);
    // (x1) 3 against (~x1) 5 leaves (~x1) 2; the two (x2) merge to 3.
    EXPECT_EQ(got, (std::vector<std::pair<std::uint64_t, omsat::lits_t>>{
                       {4, {X(-3)}}, {7, {X(-4)}}, {2, {X(-1)}}, {3, {X(2)}}}));
    EXPECT_EQ(p.getLowerBound(), 3u);
    EXPECT_EQ(p.cancelledWeight, 3u);
    EXPECT_EQ(r->sum_of_weights, 22u);
    EXPECT_EQ(r->maximum_weight, 7u);
    EXPECT_EQ(r->format, omsat::FORMAT_MAXSAT);
    // Equal complementary weights leave no soft clause.
    prepare_probe q;
    q.init();
    auto g = std::make_shared<omsat::MaxSATFormula>();
    g->n_vars = 1;
    g->addSoftClause(4, {X(1)});
    g->addSoftClause(4, {X(-1)});
    g->updateSumWeights(8);
    g->setMaximumWeight(4);
    q.loadFormula(g);
    EXPECT_TRUE(q.standardized_formula()->soft_clauses.empty());
    EXPECT_EQ(q.getLowerBound(), 4u);
    EXPECT_EQ(q.cancelledWeight, 4u);
}

}  // namespace
