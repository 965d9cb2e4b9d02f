// The glcs algorithm under a live manager: inputs, answers and witnesses.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "cnf/cnf_parser.h"
#include "cnf/cnf_storage.h"
#include "cnf/witness_data.h"
#include "framework/app/manager_holder.h"
#include "sat/glcs/glcs_algorithm.h"
#include "sat/glcs/params.h"
#include "tests/common/algorithm_fixture.h"
#include "tests/glcs/cnf_fixture.h"

namespace {

using glcs_test::cnf;

// Tests drive the algorithm through the inherited run_file() and run_storage() and compare the
// code that comes back: 10 for SAT, 20 for UNSAT, 101 for refused input or a missing solver. A SAT
// answer is then read back through impl() and judged by glcs_test::satisfies().
class glcs_algo : public zk_test::algorithm_fixture<glcs::glcs_algorithm, glcs::glcs_algorithm_impl> {
protected:
    // The witness literals as a model, checked against f by the caller.
    std::vector<glcs::lbool> witness_model() {
        // Stays empty when there is no witness; satisfies() rejects an empty model for any formula
        // that has a clause.
        std::vector<glcs::lbool> m;
        auto w = impl().get_witness_data();
        if (!w) return m;
        // Only the sign is used and the position stands for the variable, so the witness has to
        // list its literals in variable order: 1 -2 3 becomes True, False, True.
        for (std::int32_t d : w->get_witness()) m.push_back(d > 0 ? glcs::l_True : glcs::l_False);
        return m;
    }
};

// header_vars is passed apart from f.nvars so that a test can declare a count that disagrees with
// the literals. The clause count always matches the clauses added here; a test that wants a
// mismatch changes it afterwards.
std::shared_ptr<zk::cnf_storage> storage_of(const cnf& f, std::uint64_t header_vars) {
    auto st = std::make_shared<zk::cnf_storage>();
    st->set_variable_count(header_vars);
    st->set_clause_count(f.clauses.size());
    for (const auto& c : f.clauses) st->add_clause(c);
    return st;
}

std::string temp_file(const std::string& text) {
    // mkstemp() overwrites the X characters in place, so this must be a writable array, and they
    // must end the name. That is why the .cnf suffix comes later, by a rename.
    char name[] = "/tmp/glcs_algo_XXXXXX";
    int fd = mkstemp(name);
    close(fd);
    std::string path = std::string(name) + ".cnf";
    std::rename(name, path.c_str());
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the path is returned. The caller removes the file.
    std::ofstream(path) << text;
    return path;
}

TEST_F(glcs_algo, enable_parameter_and_identity) {
    EXPECT_FALSE(algo.is_enabled());
    ASSERT_TRUE(scope.params().set_bool(glcs::pid::algorithm_enable, true));
    // The flag was false a moment ago on the same object, so is_enabled() has to follow the live
    // parameter.
    EXPECT_TRUE(algo.is_enabled());
    EXPECT_EQ(impl().get_code(), "GLCS");
    EXPECT_STREQ(impl().get_version(), "4.2.1");
    EXPECT_STREQ(glcs::result_name(20), "UNSAT");
    EXPECT_STREQ(glcs::result_name(7), "wrong_status");
}

TEST_F(glcs_algo, files_with_both_readers) {
    const std::string sat_file = std::string(PALVEX_DATA_DIR) + "/sat/sat/aim/aim-50-2_0-yes1-1.cnf";
    const std::string unsat_file = std::string(PALVEX_DATA_DIR) + "/sat/unsat/aim/aim-50-2_0-no-1.cnf";
    cnf f = glcs_test::load_dimacs(sat_file);
    // Both readers must give the same answers for the same files. The second pass starts right
    // after a failed open (101), so the algorithm must also be able to run again after an error.
    for (bool universal : {true, false}) {
        ASSERT_TRUE(scope.params().set_bool(glcs::pid::univ_cnf_parser_use, universal));
        EXPECT_EQ(run_file(sat_file), 10) << universal;
        EXPECT_EQ(impl().get_result_status(), zk::result_status::sat);
        auto w = impl().get_witness_data();
        ASSERT_TRUE(w);
        EXPECT_EQ(w->get_res_status(), zk::result_status::sat);
        EXPECT_EQ(w->get_variable_count(), 50u);
        EXPECT_TRUE(w->check_witness());
        EXPECT_TRUE(glcs_test::satisfies(f, witness_model()));
        EXPECT_EQ(run_file(unsat_file), 20) << universal;
        EXPECT_EQ(run_file("/nonexistent/none.cnf"), 101);
    }
}

TEST_F(glcs_algo, own_reader_ends_at_percent_and_rejects_other_headers) {
    ASSERT_TRUE(scope.params().set_bool(glcs::pid::univ_cnf_parser_use, false));
    // Reading has to stop at the '%': the lone 0 after it, taken as an empty clause, would make
    // this satisfiable formula UNSAT. One model is 1, -2, 3.
    std::string a = temp_file("c x\np cnf 3 3\n1 2 0\n-1 3 0\n-3 -2 0\n%\n0\n");
    EXPECT_EQ(run_file(a), 10);
    cnf f{3, {{1, 2}, {-1, 3}, {-3, -2}}};
    EXPECT_TRUE(glcs_test::satisfies(f, witness_model()));
    // Two refusals with the same code: a header whose format is not cnf, then a token inside a
    // clause that is not a number.
    std::string b = temp_file("p wcnf 2 1\n1 1 2 0\n");
    EXPECT_EQ(run_file(b), 101);
    std::string c = temp_file("p cnf 2 1\n1 $ 0\n");
    EXPECT_EQ(run_file(c), 101);
    std::remove(a.c_str());
    std::remove(b.c_str());
    std::remove(c.c_str());
}

TEST_F(glcs_algo, handed_over_storages) {
    cnf f = glcs_test::random_ksat(40, 150, 3, 12);
    // With 40 variables oracle_sat() is past its brute-force limit of 16 and asks minisat. The
    // test accepts either answer as long as both solvers agree.
    bool expected = glcs_test::oracle_sat(f);
    auto st = storage_of(f, 40);
    st->set_model_name("model_a");
    int r = run_storage(st);
    EXPECT_EQ(r, expected ? 10 : 20);
    EXPECT_EQ(impl().get_input_cnf_file(), "model_a");
    if (expected) {
        EXPECT_TRUE(glcs_test::satisfies(f, witness_model()));
    }
    // An empty clause in the stream makes the answer UNSAT.
    cnf g{2, {{1, 2}}};
    auto e = storage_of(g, 2);
    // The 0 closes a clause that has no literals. The storage now holds two clauses, (1 2) and the
    // empty one, so the header count is raised from 1 to 2 to match.
    e->add_int(0);
    e->set_clause_count(2);
    EXPECT_EQ(run_storage(e), 20);
    // A literal beyond the header count is refused, as in a file.
    cnf h{3, {{1, 2}, {-1}, {-2, 3}, {-3, 1, 2}}};
    EXPECT_EQ(run_storage(storage_of(h, 2)), 101);
    EXPECT_EQ(run_storage(storage_of(h, 3)), 10);
    EXPECT_TRUE(glcs_test::satisfies(h, impl().solver()->model_values()));
    // A literal far beyond anything the input justifies is refused too.
    cnf far{1, {{1, 900000000}}};
    EXPECT_EQ(run_storage(storage_of(far, 1)), 101);
    // A header that announces more variables than the input can hold.
    cnf big{2, {{1, -2}}};
    EXPECT_EQ(run_storage(storage_of(big, 2000000000)), 10);
    // The solver is sized by the two variables the clause uses, not by the announced 2000000000.
    EXPECT_EQ(impl().solver()->var_count(), 2);
    // A storage without clauses is satisfied by every assignment: 10, with a
    // value for every declared variable; one whose header counts clauses it
    // does not hold is refused.
    EXPECT_EQ(run_storage(std::make_shared<zk::cnf_storage>()), 10);
    auto declared = std::make_shared<zk::cnf_storage>();
    declared->set_variable_count(4);
    EXPECT_EQ(run_storage(declared), 10);
    // No clause mentions these four variables, yet the witness still has an entry for each.
    EXPECT_EQ(witness_model().size(), 4u);
    declared->set_clause_count(2);
    EXPECT_EQ(run_storage(declared), 101);
}

TEST_F(glcs_algo, missing_solver_and_restart) {
    EXPECT_EQ(impl().app_main(), 101);  // no init_memory yet
    EXPECT_FALSE(impl().init());
    ASSERT_TRUE(impl().init_memory());
    // Kept for comparison: a second init_memory() must build a new solver instead of reusing this
    // one. The order checked here is init_memory(), then init(); stop() drops both the solver and
    // the initialised state.
    auto first = impl().solver();
    ASSERT_TRUE(impl().init_memory());
    EXPECT_NE(impl().solver(), first);
    EXPECT_TRUE(impl().init());
    EXPECT_TRUE(impl().is_initialised());
    impl().stop();
    EXPECT_FALSE(impl().is_initialised());
    EXPECT_FALSE(impl().solver());
}

}  // namespace
