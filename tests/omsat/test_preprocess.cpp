// Searches on the preprocessed formula: every search on both SAT back ends
// reaches the known optima of the shared instances with the model mapped
// back to the input (cost recomputed from the file); what is handed to the
// preprocessor; formulas it cannot take; limits and UNSAT hard parts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "cnf/witness_data.h"
#include "framework/app/manager_holder.h"
#include "maxsat/mxpr/preprocessor_interface.h"
#include "maxsat/omsat/msat_algorithm.h"
#include "maxsat/omsat/params.h"
#include "maxsat/omsat/search/maxsat.h"
#include "tests/common/algorithm_fixture.h"
#include "tests/common/sat_oracle.h"
#include "tests/common/temp_files.h"
#include "tests/omsat/data_files.h"
#include "tests/omsat/search_cases.h"

namespace {

using omsat_test::data_dir;
using omsat_test::search_case;

// Hides configure() of the base fixture with one that also switches preprocessing on, so every run
// set up through it asks for the preprocessor. Calling the base version directly would leave that
// parameter as it was.
class msat_preprocess : public omsat_test::search_fixture {
protected:
    void configure(int type, bool cdst) {
        search_fixture::configure(type, cdst);
        scope.params().set_bool(omsat::pid::preprocess_use, true);
    }
    // Looks the search up anew on each call, so a check made after a run sees the search the
    // algorithm holds at that time.
    const omsat::MaxSAT& search() { return *impl().search_algorithm(); }
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = (dir / name).string();
        // The unnamed stream closes the file at the end of the statement, so the path returned can
        // be read at once.
        std::ofstream(path) << text;
        return path;
    }
    zk::test::temp_dir dir{"omsat_pre"};
};

// Instances outside the test budget of some search (seconds to minutes).
bool skipped(int type, const std::string& f) {
    if (f.find("large_") != std::string::npos || f.find("t3g3") != std::string::npos ||
        f.find("s15850") != std::string::npos || f.find("mot_comb3") != std::string::npos)
        return true;
    if (type == 1 && (f.find("c6288") != std::string::npos || f.find("mot_comb") != std::string::npos ||
                      f.find("c7552") != std::string::npos || f.find("term1") != std::string::npos))
        return true;
    if (type == 2 && f.find("c6288") != std::string::npos) return true;
    return type == 0 && f.find("c1355_F176") != std::string::npos;
}

TEST_P(msat_preprocess, shared_instances_reach_their_optima) {
    const search_case c = GetParam();
    for (const auto& [file, optimum] : omsat_test::maxsat_optima()) {
        if (skipped(c.type, file)) continue;
        const std::string path = omsat_test::maxsat_path(file);
        omsat_test::wcnf_file reference(path);
        const bool weighted = reference.weighted();
        // Types 3 and 4 take unit weights only, so the file has to be read before it is known
        // whether the case applies.
        if ((c.type == 3 || c.type == 4) && weighted) continue;  // unweighted searches
        configure(c.type, c.cdst);
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(run_file(path), 30) << file;
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Only a note for whoever tunes the list of skipped instances; a slow run does not fail.
        if (secs > 2.0) std::fprintf(stderr, "%s: %.2f s\n", file.c_str(), secs);
        // Without this check a run that quietly went on with the unprocessed formula would reach
        // the same optimum and pass.
        ASSERT_TRUE(search().isPreprocessed()) << file;
        // The cost is computed from the input file, so it comes out right only if the model was
        // mapped back to the original variables.
        EXPECT_EQ(reference.cost(witness()), static_cast<std::int64_t>(optimum)) << file;
        EXPECT_EQ(impl().get_witness_data()->get_optimum_value(), static_cast<std::int64_t>(optimum)) << file;
        EXPECT_EQ(search().getLowerBound(), optimum) << file;
        EXPECT_LE(search().getCostOffset(), optimum) << file;
    }
}

TEST_P(msat_preprocess, unsatisfiable_hard_part_answers_unsat) {
    // Pigeons 5 into holes 4 as hard clauses, a unit soft clause per variable.
    const int holes = 4;
    // Numbers the pairs of pigeon 0..4 and hole 0..3 from 1 to 20: v(0, 0) = 1, v(1, 0) = 5, v(4,
    // 3) = 20.
    auto v = [](int p, int h) { return p * holes + h + 1; };
    zk_test::clause_list hard;
    for (int p = 0; p <= holes; ++p) {
        std::vector<int> c;
        for (int h = 0; h < holes; ++h) c.push_back(v(p, h));
        hard.push_back(c);
    }
    // Two pigeons may not share a hole. Ten pairs for each of four holes give 40 clauses, which
    // with the five clauses above make 45 hard ones.
    for (int h = 0; h < holes; ++h)
        for (int p = 0; p <= holes; ++p)
            for (int q = p + 1; q <= holes; ++q) hard.push_back({-v(p, h), -v(q, h)});
    // A separate solver first confirms that the clauses are unsatisfiable, so a mistake in
    // building them is not blamed on the search.
    ASSERT_EQ(zk_test::minisat_status(20, hard), 20);
    // The header announces 45 + 20 = 65 clauses. The top weight 99 marks the hard ones and lies
    // well above 20, the sum of all soft weights.
    std::string text = "p wcnf 20 " + std::to_string(hard.size() + 20) + " 99\n";
    for (const auto& c : hard) {
        text += "99";
        for (int l : c) text += " " + std::to_string(l);
        text += " 0\n";
    }
    for (int i = 1; i <= 20; ++i) text += "1 -" + std::to_string(i) + " 0\n";
    configure(GetParam().type, GetParam().cdst);
    EXPECT_EQ(run_file(write("php.wcnf", text)), 20);
}

INSTANTIATE_TEST_SUITE_P(Searches, msat_preprocess,
                         ::testing::ValuesIn(omsat_test::all_search_cases()),
                         omsat_test::case_name);

// A class of its own for the TEST_F cases, since one test suite name cannot serve both TEST_F and
// TEST_P. These tests have no parameter value, so they must not call GetParam().
class msat_preprocess_cases : public msat_preprocess {};

TEST_F(msat_preprocess_cases, what_the_preprocessor_receives) {
    // Two hard clauses, soft clauses of weight 0 (left out), 3 and 5; the
    // file readers refuse weight 0, so the formula is built here.
    auto D = [](int d) { return glcs::mkLit(std::abs(d) - 1, d < 0); };
    auto f = std::make_shared<omsat::MaxSATFormula>();
    f->updateVarCount(3);
    f->addHardClause({D(1), D(2)});
    f->addHardClause({D(-2), D(3)});
    // The loop keeps the sum of weights by hand: 0 + 3 + 5 = 8, from which the top weight 9
    // checked below follows.
    for (const auto& [w, d] : {std::pair{0, -2}, std::pair{3, -1}, std::pair{5, -3}}) {
        f->addSoftClause(static_cast<std::uint64_t>(w), {D(d)});
        f->updateSumWeights(static_cast<std::uint64_t>(w));
        f->setMaximumWeight(5);
    }
    configure(2, false);
    // The search is driven directly, without the surrounding algorithm, so the steps appear here
    // in order: init, load, prepare, search, then the check of the status.
    std::shared_ptr<omsat::MaxSAT> s = omsat::make_search(2);
    ASSERT_TRUE(s->init());
    s->loadFormula(f);
    ASSERT_TRUE(s->prepareFormula());
    ASSERT_TRUE(s->isPreprocessed());
    const auto& pre = s->getPreprocessor();
    ASSERT_TRUE(pre);
    // Two hard clauses plus the soft ones of weight 3 and 5; counting the clause of weight 0 would
    // give 5.
    EXPECT_EQ(pre->preprocessor.originalClauses, 4);
    EXPECT_EQ(pre->top, 9u);  // the soft weights plus one
    // Optimum 3: x1 true; x1 false would force x2 and x3 true (cost 5).
    ASSERT_EQ(s->checkedStatus(s->search()), zk::result_status::optimum);
    EXPECT_EQ(s->getUpperBound(), 3u);
    const auto& m = s->getFormula()->model;
    ASSERT_EQ(m.size(), 3u);
    // The model covers the three input variables. x2 needs no check of its own: with x3 false the
    // hard clause (-2 3) already makes it false.
    EXPECT_TRUE(m[0] == glcs::l_True);
    EXPECT_TRUE(m[2] == glcs::l_False);
}

TEST_F(msat_preprocess_cases, variables_outside_every_clause_are_still_answered) {
    // Variables 4 and 5 occur in no clause; the witness still covers all five.
    const std::string path = write("gap.wcnf", "p wcnf 5 3 10\n10 1 2 0\n2 -1 0\n3 -2 0\n");
    for (int type : {0, 2, 5, 6}) {
        configure(type, type == 5);
        ASSERT_EQ(run_file(path), 30) << type;
        EXPECT_EQ(witness().size(), 5u) << type;
        // The hard clause (1 2) forces one of the soft clauses to fail, and giving up (-1) at
        // weight 2 is cheaper than (-2) at weight 3.
        EXPECT_EQ(impl().get_witness_data()->get_optimum_value(), 2) << type;
    }
}

// Costs taken on the models mapped back (msat.preprocess_reconstruct) in the
// two searches that read it.
TEST_F(msat_preprocess_cases, costs_of_reconstructed_models) {
    const char* files[] = {"weighted/54.wcsp.log.wcnf", "weighted/404.wcsp.log.wcnf", "partial/c1355_F1229gat@1.wcnf",
                           "partial/normalized-s3-3-3-1pb.wcnf", "weighted/normalized-factor-size=9-P=13-Q=179.opb.wcnf"};
    // The table is read with at(), which throws for an unknown key, so every file named above must
    // have an entry in it.
    const auto optima = omsat_test::maxsat_optima();
    for (int type : {1, 6}) {
        for (bool cdst : {false, true}) {
            for (const char* file : files) {
                configure(type, cdst);
                scope.params().set_bool(omsat::pid::preprocess_reconstruct, true);
                const std::string path = omsat_test::maxsat_path(file);
                ASSERT_EQ(run_file(path), 30) << file << " type " << type;
                omsat_test::wcnf_file reference(path);
                EXPECT_EQ(reference.cost(witness()), static_cast<std::int64_t>(optima.at(file))) << file;
                EXPECT_EQ(impl().get_witness_data()->get_optimum_value(), static_cast<std::int64_t>(optima.at(file)));
            }
        }
    }
}

TEST_F(msat_preprocess_cases, unsatisfied_soft_clauses_are_the_inputs) {
    const std::string path = data_dir() + "/maxsat/weighted/54.wcsp.log.wcnf";
    const std::string out = (dir / "unsat.txt").string();
    scope.params().set_bool(omsat::pid::print_soft, true);
    scope.params().set_string(omsat::pid::print_unsat_soft_file, out);
    configure(5, false);
    ASSERT_EQ(run_file(path), 30);
    omsat_test::wcnf_file reference(path);
    const std::vector<int> w = witness();
    std::ifstream in(out);
    std::string line;
    std::uint64_t sum = 0;
    std::size_t listed = 0;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string first;
        // Skips blank lines and a header. On any other line the first word must be a weight, as
        // std::stoull throws on text that is not a number.
        if (!(ls >> first) || first == "p") continue;
        std::vector<int> clause;
        for (int x; ls >> x && x != 0;) clause.push_back(x);
        const std::uint64_t weight = std::stoull(first);
        bool found = false;
        // A listed clause has to match a soft clause of the input in weight and in the order of
        // its literals; a clause rewritten by preprocessing would not be found.
        for (const auto& [sw, sc] : reference.soft) found = found || (sw == weight && sc == clause);
        EXPECT_TRUE(found) << line;
        // The witness holds each variable as a signed number, so a literal is true when its entry
        // equals it. For literal -3 the third entry must not be -3; only then is the clause really
        // falsified.
        for (int l : clause) EXPECT_NE(w[static_cast<std::size_t>(std::abs(l) - 1)], l) << line;
        sum += weight;
        ++listed;
    }
    // With nothing listed the loop would have checked nothing, so an empty file must not pass.
    EXPECT_GT(listed, 0u);
    EXPECT_EQ(sum, 37u);
}

TEST_F(msat_preprocess_cases, a_script_the_preprocessor_refuses_ends_the_run) {
    configure(2, false);
    scope.params().set_string(omsat::pid::preprocess_techniques, "[u]#[u");  // unbalanced group
    EXPECT_EQ(run_file(data_dir() + "/maxsat/weighted/8.wcsp.log.wcnf"), 101);
    // The error must not leave a model behind that could be taken for an answer.
    EXPECT_TRUE(impl().search_algorithm()->getFormula()->model.empty());
}

TEST_F(msat_preprocess_cases, formulas_with_cardinality_constraints_are_only_standardised) {
    scope.params().set_int(omsat::pid::wbo_formula_type, 1);
    for (int type : {1, 2}) {
        configure(type, type == 2);
        EXPECT_EQ(run_file(data_dir() + "/pb/pbo/normalized-aries-da_network_20_2__17_12.opb"), 30) << type;
        EXPECT_EQ(impl().get_witness_data()->get_optimum_value(), 46877) << type;
        // configure() asks for preprocessing, but this formula must be solved without it: the
        // optimum is still reached while no preprocessor exists.
        EXPECT_FALSE(search().isPreprocessed());
        EXPECT_FALSE(search().getPreprocessor());
    }
}

TEST_F(msat_preprocess_cases, a_time_limit_is_never_an_optimum) {
    // Files named "large_" are skipped in the test over the shared instances, so this one is run
    // here under a limit instead.
    const std::string path = data_dir() + "/maxsat/weighted/large_industrial.wcnf";
    omsat_test::wcnf_file reference(path);
    for (int type : {1, 0, 2, 6}) {
        configure(type, type != 0);
        scope.params().set_double(omsat::pid::global_time_limit, 1.0);
        const int status = run_file(path);
        // Finishing in time is allowed, but a claimed optimum must then be the real one.
        if (status == 30) {
            EXPECT_EQ(impl().get_witness_data()->get_optimum_value(), 68974) << type;
            continue;
        }
        ASSERT_TRUE(status == 10 || status == 102) << type << " " << status;
        if (status == 10) {
            const std::int64_t cost = reference.cost(witness());
            // A model from an interrupted search may cost more than the optimum but never less,
            // and the reported value has to match its cost on the input file, after mapping back.
            EXPECT_GE(cost, 68974) << type;
            EXPECT_EQ(cost, impl().get_witness_data()->get_optimum_value()) << type;
        }
    }
}

}  // namespace
