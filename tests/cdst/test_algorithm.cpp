// The cdst algorithm under a live manager: files with both readers, handed-over
// storages, witnesses for every outcome, checking runs with a solution file.
#include <gtest/gtest.h>

#include <fstream>

#include "cnf/cnf_storage.h"
#include "cnf/witness_data.h"
#include "cnf_oracle.h"
#include "framework/app/manager_holder.h"
#include "framework/params/framework_params.h"
#include "sat/cdst/cdst_algorithm.h"
#include "sat/cdst/parser.h"
#include "tests/common/algorithm_fixture.h"

using namespace cdst_test;

namespace {

class cdst_algo : public zk_test::algorithm_fixture<cdst::cdst_algorithm, cdst::cdst_algorithm_impl> {
protected:
    std::vector<int> witness_model(int vars) {
        std::vector<int> m(std::size_t(vars) + 1, 0);
        auto w = impl().get_witness_data();
        if (!w) return m;
        for (std::int32_t d : w->get_witness())
            if (std::abs(d) <= vars) m[std::size_t(std::abs(d))] = d > 0 ? 1 : -1;
        return m;
    }
    // Sends the log to a file of its own, without time stamps, every level.
    std::string log_to_file(const std::string& name) {
        const std::string base = tmp_path(name);
        scope.params().set_bool(zk::store::fw::log_time, false);
        scope.log().enable_console_output(false);
        scope.log().set_log_file(base);
        scope.log().set_file_level(zk::logs::level_type::trace);
        return base + ".log";
    }
    // The log written so far; the file starts again empty.
    std::string take_log(const std::string& file) {
        scope.log().flush_log_file();
        std::ifstream in(file);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::remove(file.c_str());
        return text;
    }
};

std::shared_ptr<zk::cnf_storage> storage_of(const formula& f) {
    auto st = std::make_shared<zk::cnf_storage>();
    st->set_variable_count(std::uint64_t(f.vars));
    st->set_clause_count(f.clauses.size());
    for (const auto& c : f.clauses) st->add_clause(c);
    return st;
}

}  // namespace

TEST_F(cdst_algo, EnableParameterAndIdentity) {
    EXPECT_FALSE(algo.is_enabled());
    ASSERT_TRUE(scope.params().set_bool(1001, true));
    EXPECT_TRUE(algo.is_enabled());
    EXPECT_EQ(impl().get_code(), "CDST");
    EXPECT_STREQ(impl().get_version(), "1.8.0");
    ASSERT_TRUE(scope.params().set_int(1152, 7));
    EXPECT_EQ(cdst::options_from_params().seed, 7);
}

TEST_F(cdst_algo, FilesWithBothReaders) {
    const std::string sat_file = std::string(PALVEX_DATA_DIR) + "/sat/sat/aim/aim-50-2_0-yes1-1.cnf";
    const std::string unsat_file = std::string(PALVEX_DATA_DIR) + "/sat/unsat/aim/aim-50-2_0-no-1.cnf";
    for (bool universal : {true, false}) {
        ASSERT_TRUE(scope.params().set_bool(1071, universal));
        ASSERT_EQ(run_file(sat_file), 10) << universal;
        auto w = impl().get_witness_data();
        ASSERT_TRUE(w);
        EXPECT_EQ(w->get_res_status(), zk::result_status::sat);
        EXPECT_EQ(w->get_variable_count(), 50u);
        // model against the file's clauses, read independently
        cdst::cd_solver reader;
        reader.init();
        reader.text_parser = std::make_shared<cdst::text_reader>();
        reader.text_parser->cnf_file_name = sat_file;
        ASSERT_TRUE(reader.read_dimacs());
        formula f{50, {}};
        std::vector<int> cur;
        for (int l : reader.text_parser->literals) {
            if (l) cur.push_back(l);
            else f.clauses.push_back(cur), cur.clear();
        }
        EXPECT_TRUE(satisfies(f, witness_model(50)));
        EXPECT_EQ(run_file(unsat_file), 20) << universal;
        EXPECT_EQ(impl().get_witness_data()->get_res_status(), zk::result_status::unsat);
        EXPECT_EQ(impl().get_witness_data()->get_algorithm_name(), "cdst");
        EXPECT_EQ(run_file("/nonexistent/none.cnf"), 101);
        EXPECT_EQ(impl().get_witness_data()->get_res_status(), zk::result_status::error);
    }
}

TEST_F(cdst_algo, HandedOverStorages) {
    for (int i = 0; i < 6; i++) {
        const formula f = random_ksat(60, 255, 3, 500 + i);
        const int expected = minisat_status(f);
        auto st = storage_of(f);
        st->set_model_name("model_" + std::to_string(i));
        ASSERT_EQ(run_storage(st), expected);
        EXPECT_EQ(impl().get_input_cnf_file(), "model_" + std::to_string(i));
        if (expected == 10) {
            EXPECT_TRUE(satisfies(f, witness_model(60)));
        }
    }
    // A storage without clauses is satisfied by every assignment: 10, with a
    // value for every declared variable.
    EXPECT_EQ(run_storage(std::make_shared<zk::cnf_storage>()), 10);
    auto declared = std::make_shared<zk::cnf_storage>();
    declared->set_variable_count(4);
    EXPECT_EQ(run_storage(declared), 10);
    ASSERT_TRUE(impl().get_witness_data());
    EXPECT_EQ(impl().get_witness_data()->get_witness(), (std::vector<std::int32_t>{-1, -2, -3, -4}));
    // One whose header counts clauses it does not hold is refused.
    declared->set_clause_count(2);
    EXPECT_EQ(run_storage(declared), 101);
}

// With internal checking a solution file decides the run: its verdict on the
// clauses is the answer and nothing is solved; without checking it is not read.
TEST_F(cdst_algo, SolutionFileEndsACheckingRun) {
    const std::string log = log_to_file("solution_log");
    const std::string sol = tmp_path("algo.sol");
    const formula f{2, {{1, 2}, {-1, -2}}};  // satisfiable: the solver answers 10
    struct row {
        const char* values;
        bool checking;
        int status;
    };
    for (const row& r : {row{"v 1 -2 0", true, 10}, row{"v -1 -2 0", true, 101}, row{"v -1 -2 0", false, 10}}) {
        SCOPED_TRACE(testing::Message() << r.values << " " << r.checking);
        std::ofstream(sol) << "s SATISFIABLE\n" << r.values << "\n";
        ASSERT_TRUE(scope.params().set_string(zk::store::fw::input_solut_file, sol));
        ASSERT_TRUE(scope.params().set_bool(1014, r.checking));
        EXPECT_EQ(run_storage(storage_of(f)), r.status);
        EXPECT_EQ(impl().get_witness_data()->get_res_status(), zk::result_status(r.status));
        const std::string text = take_log(log);
        // A falsifying solution proves nothing: an error, never an unsatisfiable answer.
        EXPECT_EQ(text.find("does not satisfy the formula") != std::string::npos, r.status == 101);
        EXPECT_EQ(text.find("[SECTION = exit]") != std::string::npos, r.checking) << text.substr(0, 3000);
        EXPECT_EQ(text.find("[SECTION = solving]") != std::string::npos, !r.checking);
        EXPECT_EQ(text.find("[SECTION = result]") != std::string::npos, !r.checking);
        if (!r.checking) { EXPECT_TRUE(satisfies(f, witness_model(2))); }
    }
    std::remove(sol.c_str());
    ASSERT_TRUE(scope.params().set_string(zk::store::fw::input_solut_file, "/nonexistent/x.sol"));
    EXPECT_EQ(run_storage(storage_of(f)), 101);
}

// The proof-tracing section is printed by a verbose run that is not quiet.
TEST_F(cdst_algo, ProofTracingSection) {
    const std::string log = log_to_file("tracing_log");
    const formula f{2, {{1, 2}, {-1, -2}}};
    struct row {
        int verbose;
        bool quiet, shown;
    };
    for (const row& r : {row{0, false, false}, row{1, false, true}, row{2, true, false}, row{3, false, true}}) {
        SCOPED_TRACE(testing::Message() << r.verbose << " " << r.quiet);
        ASSERT_TRUE(scope.params().set_int(1088, r.verbose));
        ASSERT_TRUE(scope.params().set_bool(1005, r.quiet));
        EXPECT_EQ(run_storage(storage_of(f)), 10);
        const std::string text = take_log(log);
        const auto at = text.find("[SECTION = proof tracing]");
        EXPECT_EQ(at != std::string::npos, r.shown);
        if (r.shown) { EXPECT_LT(at, text.find("[SECTION = creating clauses]")); }
    }
}

// With a verbose run and a profiling level the statistics are preceded by the
// run-time profile of the solve; without a level there is no such section.
TEST_F(cdst_algo, RunTimeProfilingSection) {
    const std::string log = log_to_file("profile_log");
    ASSERT_TRUE(scope.params().set_int(1088, 1));
    ASSERT_TRUE(scope.params().set_bool(1006, true));
    for (const int level : {0, 2}) {
        SCOPED_TRACE(level);
        ASSERT_TRUE(scope.params().set_int(1139, level));
        ASSERT_EQ(run_storage(storage_of(random_ksat(100, 470, 3, 77))), minisat_status(random_ksat(100, 470, 3, 77)));
        const std::string text = take_log(log);
        const auto at = text.find("[SECTION = run-time profiling]");
        if (level == 0) {
            EXPECT_EQ(at, std::string::npos);
            continue;
        }
        ASSERT_NE(at, std::string::npos) << text.substr(0, 3000);
        const std::string rest = text.substr(at, text.find("[SECTION = statistics]") - at);
        EXPECT_NE(rest.find("% solve"), std::string::npos) << rest;
        EXPECT_NE(rest.find("% search"), std::string::npos) << rest;
        EXPECT_EQ(rest.find("% propagate"), std::string::npos) << "level 4 module shown at level 2: " << rest;
    }
}

// With cdst.stats the statistics section lists every counter after an answer;
// after a run that ends without one (here the search time limit) only when
// cdst.report_all asks for it. Without cdst.stats no counter is listed.
TEST_F(cdst_algo, StatisticsAtTheEnd) {
    const std::string log = log_to_file("stats_log");
    formula php{110, {}};  // 11 pigeons, 10 holes: far beyond one second
    for (int p = 0; p < 11; p++) {
        std::vector<int> c;
        for (int h = 0; h < 10; h++) c.push_back(p * 10 + h + 1);
        php.clauses.push_back(c);
    }
    for (int h = 0; h < 10; h++)
        for (int p = 0; p < 11; p++)
            for (int q = p + 1; q < 11; q++) php.clauses.push_back({-(p * 10 + h + 1), -(q * 10 + h + 1)});
    const formula easy = random_ksat(60, 255, 3, 501);
    struct row {
        bool stats, report_all, answered, listed;
    };
    for (const row& r : {row{false, true, true, false}, row{true, false, true, true}, row{true, false, false, false},
                         row{true, true, false, true}}) {
        SCOPED_TRACE(testing::Message() << r.stats << r.report_all << r.answered);
        ASSERT_TRUE(scope.params().set_bool(1074, r.stats));
        ASSERT_TRUE(scope.params().set_bool(1057, r.report_all));
        ASSERT_TRUE(scope.params().set_double(1183, r.answered ? 86400.0 : 1.0));
        const int status = run_storage(storage_of(r.answered ? easy : php));
        if (r.answered) {
            EXPECT_EQ(status, minisat_status(easy));
        } else {
            EXPECT_EQ(status, 102);
        }
        const std::string text = take_log(log);
        const auto at = text.find("[SECTION = statistics]");
        const auto row_at = text.find("  conflicts  ");
        if (!r.listed) {
            EXPECT_EQ(row_at, std::string::npos) << text.substr(0, 3000);
            continue;
        }
        ASSERT_NE(at, std::string::npos) << text.substr(0, 3000);
        ASSERT_NE(row_at, std::string::npos) << text.substr(at, 3000);
        EXPECT_GT(row_at, at);
        for (const char* name : {"propagations", "learned_clauses", "vivify_checked", "eliminated", "restored_clauses"})
            EXPECT_NE(text.find(std::string("  ") + name + " ", at), std::string::npos) << name;
    }
}

// A solver kept across solves reads the options of their moment of use from the
// store as it stands at each solve; the ones fixed at construction stay.
TEST_F(cdst_algo, StoreChangesBetweenSolvesReachTheReadAtUseOptions) {
    cdst::cd_solver s(cdst::options_from_params());
    ASSERT_TRUE(s.init());
    const formula f = random_ksat(80, 240, 3, 11);
    load(s, f);
    struct step {
        bool probe_use;
        std::int64_t decompose_rounds;
    };
    for (const step& st : {step{true, 2}, step{false, 3}, step{true, 5}}) {
        ASSERT_TRUE(scope.params().set_bool(1053, st.probe_use));
        ASSERT_TRUE(scope.params().set_int(1108, int(st.decompose_rounds)));
        ASSERT_TRUE(s.limit("preprocessing", 1));
        const auto before = s.internal->simp.stats;
        const int res = s.solve();
        ASSERT_EQ(res, 10);
        EXPECT_EQ(s.internal->simp.stats.probe_phases > before.probe_phases, st.probe_use);
        EXPECT_EQ(s.internal->opts.decompose_rounds, st.decompose_rounds);
    }
    // Fixed at construction: a change reaches a solver built afterwards only.
    ASSERT_TRUE(scope.params().set_bool(1023, false));
    ASSERT_TRUE(s.limit("preprocessing", 0));
    s.solve();
    EXPECT_TRUE(s.internal->opts.chrono_use);
}

// Starting values are taken as phases; one whose variable the formula does
// not have is named in the log, the others still count and the answer holds.
TEST_F(cdst_algo, PrefatoryValuesBeyondTheVariablesAreNamed) {
    const std::string log = log_to_file("prefatory_log");
    ASSERT_TRUE(scope.params().set_bool(1064, true));
    const formula f{4, {{1, 2}, {-1, -2}, {3, 4}}};
    struct row {
        std::vector<std::int32_t> values;
        const char* warning;  // nullptr: no value is beyond
    };
    const row rows[] = {
        {{-1, 6, -9}, "Prefatory values (count = 2) name no variable of the formula (variables = 4) and are skipped; "
                      "the first is 6."},
        {{5}, "Prefatory values (count = 1) name no variable of the formula (variables = 4) and are skipped; "
              "the first is 5."},
        {{-1, 4}, nullptr},
    };
    for (const row& r : rows) {
        auto st = storage_of(f);
        for (std::int32_t v : r.values) ASSERT_TRUE(st->insert_prefatory_value(v));
        ASSERT_EQ(run_storage(st), 10);
        EXPECT_TRUE(satisfies(f, witness_model(4)));
        const std::string text = take_log(log);
        EXPECT_NE(text.find("were added to solver (as phases)."), std::string::npos);
        if (r.warning) {
            EXPECT_NE(text.find(r.warning), std::string::npos) << text;
        } else {
            EXPECT_EQ(text.find("name no variable of the formula"), std::string::npos) << text;
        }
    }
}
