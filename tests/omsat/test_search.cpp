// Every search on both SAT back ends against the shared instances: status 30
// with the known optimum, the cost recomputed from the file with the
// witness; hard-UNSAT formulas; limits never read as optimal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>

#include "cnf/witness_data.h"
#include "framework/app/manager_holder.h"
#include "maxsat/omsat/msat_algorithm.h"
#include "maxsat/omsat/params.h"
#include "maxsat/omsat/search/maxsat.h"
#include "sat/cdst/cdst_algorithm.h"
#include "tests/common/algorithm_fixture.h"
#include "tests/common/temp_files.h"
#include "tests/common/sat_oracle.h"
#include "tests/omsat/data_files.h"
#include "tests/omsat/search_cases.h"

namespace {

using omsat_test::data_dir;
using omsat_test::search_case;

class msat_search : public omsat_test::search_fixture {};

// Instances a search solves within the test budget; the weighted ones are
// skipped by the unweighted-only searches.
bool hard_file(const std::string& f) {
    return f.find("large_") != std::string::npos || f.find("t3g3") != std::string::npos ||
           f.find("s15850") != std::string::npos || f.find("mot_comb3") != std::string::npos;
}

class msat_search_cblin : public zk_test::algorithm_fixture<omsat::msat_algorithm, omsat::msat_algorithm_impl> {};

TEST_P(msat_search, shared_instances_reach_their_optima) {
    const search_case c = GetParam();
    const bool unweighted_only = c.type == 3 || c.type == 4;
    for (const auto& [file, optimum] : omsat_test::maxsat_optima()) {
        if (hard_file(file)) continue;
        // The linear-only default strategy on the glcs back end spends 10-15 s on each of these; on the
        // default back end (cdst) it runs them all, and the core-guided strategies below cover glcs.
        if (c.type == 1 && !c.cdst && (file.find("c6288") != std::string::npos || file.find("mot_comb") != std::string::npos))
            continue;
        const std::string path = omsat_test::maxsat_path(file);
        omsat_test::wcnf_file reference(path);
        const bool weighted = reference.weighted();
        if (unweighted_only && weighted) continue;
        configure(c.type, c.cdst);
        const auto t0 = std::chrono::steady_clock::now();
        const int status = run_file(path);
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ASSERT_EQ(status, 30) << file;
        const std::vector<int> w = witness();
        EXPECT_EQ(reference.cost(w), static_cast<std::int64_t>(optimum)) << file;
        EXPECT_EQ(impl().get_witness_data()->get_optimum_value(), static_cast<std::int64_t>(optimum)) << file;
        if (secs > 2.0) std::fprintf(stderr, "%s: %.2f s\n", file.c_str(), secs);
    }
}

// The core-boosted strategies and settings on the partial, weighted and unweighted sets.
TEST_F(msat_search_cblin, strategies_reach_the_optima) {
    const std::vector<std::map<std::string, std::string>> settings = {
        {{"msat.core_g_linear_strategy", "0"}},
        {{"msat.core_g_linear_strategy", "1"}},
        {{"msat.core_g_linear_strategy", "1"}, {"msat.core_g_relax_stratific", "true"}},
        {{"msat.core_g_linear_strategy", "2"}, {"msat.core_g_inc_var_resolut", "true"}, {"msat.preprocess_min_strategy", "1"}},
        {{"msat.core_g_linear_strategy", "1"}, {"msat.wbo_weight_strategy", "1"}, {"msat.core_g_var_resolution_cg", "true"}},
    };
    for (const auto& set : settings) {
        for (bool cdst : {false, true}) {
            scope.params().set_values_from_map(set);
            scope.params().set_int(omsat::pid::msat_algorithm_type, 1);
            scope.params().set_bool(omsat::pid::use_c_solver, cdst);
            for (const auto& [file, optimum] : omsat_test::maxsat_optima()) {
                if (hard_file(file) || file.rfind("small/", 0) == 0) continue;
                const bool linear_only = set.at("msat.core_g_linear_strategy") == "2";
                if (linear_only && file.rfind("unweighted/", 0) == 0) continue;
                const std::string path = omsat_test::maxsat_path(file);
                ASSERT_EQ(run_file(path), 30) << file << " strategy " << set.at("msat.core_g_linear_strategy") << " cdst " << cdst;
                omsat_test::wcnf_file reference(path);
                EXPECT_EQ(reference.cost(impl().get_witness_data()->get_witness()), static_cast<std::int64_t>(optimum))
                    << file;
            }
        }
    }
}

// The linear calls of CBLIN on cdst start from the best model's phases,
// which lead each whole call. On s15850 (optimum 1) the search proves the
// optimum within 45 s, and the witness's cost, recomputed from the file, is
// it. The calls here are made without assumptions, where cdst's lucky-phase
// tries (cdst.lucky, on by default) answer before the phases lead any
// decision; they are off here, so that the calls show what the best model's
// phases do.
TEST_F(msat_search_cblin, cdst_linear_calls_led_by_the_best_model_reach_the_optimum) {
    const std::string file = "unweighted/s15850-bug-onevec-gate-0.dimacs.seq.filtered.cnf";
    const std::string path = omsat_test::maxsat_path(file);
    cdst::register_params(scope.params());
    scope.params().set_bool(1048, false);  // cdst.lucky
    scope.params().set_int(omsat::pid::msat_algorithm_type, 1);
    scope.params().set_bool(omsat::pid::use_c_solver, true);
    // A sanitized Debug build (scripts/sanitize.sh) runs about ten times slower.
    scope.params().set_double(omsat::pid::global_time_limit, std::getenv("PALVEX_SANITIZED") ? 450.0 : 45.0);
    ASSERT_EQ(run_file(path), 30);
    omsat_test::wcnf_file reference(path);
    const std::int64_t optimum = static_cast<std::int64_t>(omsat_test::maxsat_optima().at(file));
    EXPECT_EQ(reference.cost(impl().get_witness_data()->get_witness()), optimum);
    EXPECT_EQ(impl().get_witness_data()->get_optimum_value(), optimum);
}

// The cores of the core-guided phase are relaxed into the formula that the
// linear phase bounds, so that its objective counts only the weight above the
// cores' lower bound: on large_weights (where the linear-only default search
// sits for minutes in its call at divisor 1000) every resolution then ends
// within a second and the optimum is proved.
TEST_F(msat_search_cblin, core_lower_bound_carries_the_linear_phase_to_the_optimum) {
    const std::string file = "weighted/large_weights.wcnf";
    const std::string path = omsat_test::maxsat_path(file);
    scope.params().set_int(omsat::pid::msat_algorithm_type, 1);
    scope.params().set_int(omsat::pid::core_g_linear_strategy, 1);
    scope.params().set_bool(omsat::pid::use_c_solver, true);
    scope.params().set_double(omsat::pid::global_time_limit, std::getenv("PALVEX_SANITIZED") ? 300.0 : 30.0);
    ASSERT_EQ(run_file(path), 30);
    omsat_test::wcnf_file reference(path);
    const std::int64_t optimum = static_cast<std::int64_t>(omsat_test::maxsat_optima().at(file));
    EXPECT_EQ(reference.cost(impl().get_witness_data()->get_witness()), optimum);
    EXPECT_EQ(impl().get_witness_data()->get_optimum_value(), optimum);
}

TEST_P(msat_search, unsatisfiable_hard_part_answers_unsat) {
    // Hard part: an unsatisfiable aim instance; soft: unit clauses with weights 1..10.
    const std::string aim = data_dir() + "/sat/unsat/aim/aim-100-1_6-no-1.cnf";
    std::ifstream in(aim);
    zk_test::clause_list hard;
    std::string line, text;
    int nvars = 0;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string first;
        if (!(ls >> first) || first == "c" || first == "%") continue;
        if (first == "p") {
            std::string kind;
            ls >> kind >> nvars;
            continue;
        }
        std::vector<int> c{std::stoi(first)};
        int x;
        while (ls >> x && x != 0) c.push_back(x);
        if (c.back() == 0) c.pop_back();
        if (!c.empty() && c[0] != 0) hard.push_back(c);
    }
    ASSERT_EQ(zk_test::minisat_status(nvars, hard), 20) << "minisat disagrees on the hard part";
    text = "p wcnf " + std::to_string(nvars) + " " + std::to_string(hard.size() + 10) + " 100\n";
    for (const auto& c : hard) {
        text += "100";
        for (int l : c) text += " " + std::to_string(l);
        text += " 0\n";
    }
    // Unit weights, so that the unweighted-only searches (MSU3, PartMSU3) take it too.
    for (int i = 1; i <= 10; ++i) text += "1 " + std::to_string(i) + " 0\n";
    zk::test::temp_dir dir("omsat_unsat");
    const std::string path = (dir / "hard_unsat.wcnf").string();
    std::ofstream(path) << text;
    configure(GetParam().type, GetParam().cdst);
    EXPECT_EQ(run_file(path), 20);
    EXPECT_TRUE(witness().empty());
}

TEST_P(msat_search, a_time_limit_is_never_an_optimum) {
    const search_case c = GetParam();
    // The unweighted-only searches get an unweighted instance of the same kind of difficulty.
    const bool unweighted_only = c.type == 3 || c.type == 4;
    const std::string file = unweighted_only ? "unweighted/s15850-bug-onevec-gate-0.dimacs.seq.filtered.cnf"
                                             : "weighted/large_industrial.wcnf";
    const std::int64_t optimum = unweighted_only ? 1 : 68974;
    const std::string path = omsat_test::maxsat_path(file);
    configure(c.type, c.cdst);
    scope.params().set_double(omsat::pid::global_time_limit, unweighted_only ? 0.2 : 1.0);
    const int status = run_file(path);
    // Solved within the limit or stopped: never an unproved optimum.
    if (status == 30) {
        EXPECT_EQ(impl().get_witness_data()->get_optimum_value(), optimum);
        return;
    }
    ASSERT_TRUE(status == 10 || status == 102) << status;
    if (status == 10) {
        omsat_test::wcnf_file reference(path);
        const std::int64_t cost = reference.cost(witness());
        EXPECT_GE(cost, optimum);
        EXPECT_EQ(cost, impl().get_witness_data()->get_optimum_value());
    }
}

// Weights near 2^40 at varying resolution: the GTE of the first bound takes
// about 2 s on cdst, so a 1 s limit stops the search inside an encoding,
// where the solver refuses further clauses. The answer is the best model
// found (SAT), never an error.
TEST(msat_time_limit, a_limit_inside_an_encoding_answers_the_best_model) {
    const std::string text =
        "762597163153 5 0\n"
        "203759511376 -3 -7 4 0\n"
        "648461959440 9 0\n"
        "416020438796 7 -1 5 0\n"
        "210335806291 -5 -3 -2 0\n"
        "1071899448898 1 0\n"
        "244373378223 -3 4 0\n"
        "538767155441 5 4 0\n"
        "h -5 0\n"
        "91012165064 7 1 2 5 4 0\n"
        "410567807783 4 3 7 6 2 0\n"
        "608187591306 -4 5 8 0\n"
        "437267129394 3 1 -5 0\n"
        "336767524074 5 0\n"
        "710699780870 -6 7 -1 -5 9 0\n"
        "877815675806 3 -8 4 -2 7 0\n"
        "1047873302488 5 0\n"
        "195029189195 -1 5 -6 0\n"
        "332781921129 4 6 -1 0\n"
        "1018982839624 3 -6 0\n"
        "1029785291083 4 -2 -6 -3 0\n"
        "857498012750 2 1 7 8 -4 0\n"
        "409985913524 5 0\n"
        "852141372917 -6 0\n"
        "4198093460 -4 5 8 0\n"
        "874589532719 2 0\n"
        "204148870404 3 -9 -8 0\n"
        "153407430279 -3 6 8 -9 0\n"
        "788639678790 3 -4 -7 0\n"
        "273196603650 7 -8 -1 0\n"
        "770103336064 5 -7 -1 -5 0\n";
    zk::test::temp_dir dir("omsat_encoding_limit");
    const std::string path = (dir / "adder.wcnf").string();
    std::ofstream(path) << text;
    zk::manager_holder_scope scope;
    omsat::msat_algorithm algo;
    cdst::register_params(scope.params());
    scope.params().set_int(omsat::pid::msat_algorithm_type, 1);
    scope.params().set_bool(omsat::pid::use_c_solver, true);
    scope.params().set_bool(omsat::pid::core_g_inc_var_resolut, true);
    scope.params().set_double(omsat::pid::global_time_limit, 1.0);
    auto& impl = static_cast<omsat::msat_algorithm_impl&>(*algo.get_impl());
    ASSERT_TRUE(impl.init_memory());
    ASSERT_TRUE(impl.init());
    impl.set_input_cnf_file(path);
    const int status = impl.app_main();
    ASSERT_TRUE(status == 10 || status == 30) << status;
    omsat_test::wcnf_file reference(path);
    const std::int64_t cost = reference.cost(impl.get_witness_data()->get_witness());
    EXPECT_EQ(cost, impl.get_witness_data()->get_optimum_value());
    EXPECT_GE(cost, 2557223903239);
    if (status == 30) { EXPECT_EQ(cost, 2557223903239); }
}

// Only the core-boosted search reads msat.use_c_solver; every other search
// makes glcs solvers only. Making a cdst solver switches the process-wide
// cdst.check_internal off, which shows whether one was made.
TEST(msat_solver_choice, only_cblin_runs_on_cdst) {
    const std::string path = data_dir() + "/maxsat/partial/c1355_F176gat-1278gat@1.wcnf";
    for (int type = 0; type <= 6; ++type) {
        for (bool use_c : {false, true}) {
            zk::manager_holder_scope scope;
            omsat::msat_algorithm algo;
            cdst::register_params(scope.params());
            constexpr zk::store::param check_internal = 1014;
            ASSERT_TRUE(scope.params().set_bool(check_internal, true));
            scope.params().set_int(omsat::pid::msat_algorithm_type, type);
            scope.params().set_bool(omsat::pid::use_c_solver, use_c);
            auto& impl = static_cast<omsat::msat_algorithm_impl&>(*algo.get_impl());
            ASSERT_TRUE(impl.init_memory());
            ASSERT_TRUE(impl.init());
            impl.set_input_cnf_file(path);
            EXPECT_EQ(impl.app_main(), 30) << "type " << type << " use_c_solver " << use_c;
            EXPECT_EQ(impl.get_witness_data()->get_optimum_value(), 13);
            EXPECT_EQ(scope.params().get_bool(check_internal), !(type == 1 && use_c))
                << "type " << type << " use_c_solver " << use_c;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Searches, msat_search,
                         ::testing::ValuesIn(omsat_test::all_search_cases()),
                         omsat_test::case_name);

}  // namespace
