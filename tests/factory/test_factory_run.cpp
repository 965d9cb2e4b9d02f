/*
 * Drives a scripted factory through init, start_and_run and stop, and checks which algorithm's
 * status becomes the run's result and whose witness is used. A test switches entries on through
 * f.of(type), gives each a status and a witness, and compares the returned integer with the number
 * of the expected status. Further tests follow the winning witness into an interpreter, the CNF
 * input into the algorithm, and the messages into the log text. Settings go in through init first,
 * while interpreter, storage and scripts are set between init and the run. The last two tests use
 * the plain base factory and a single handle instead.
 */
#include <gtest/gtest.h>

#include "cnf/cnf_storage.h"
#include "cnf/var_mapping.h"
#include "cnf/witness_interpreter.h"
#include "factory_fixture.h"
#include "framework/params/framework_params.h"

namespace {

using zk::algorithm_type;
using zk::result_status;
using zk::test::quiet_args;
using zk::test::scripted_factory;

constexpr auto cdst = algorithm_type::cdst;
constexpr auto glcs = algorithm_type::glcs;
constexpr auto ksat = algorithm_type::ksat;
constexpr auto msat = algorithm_type::msat;

// Unknown counts as 0 and is skipped, so any other status beats it. In "answer beats failures" the
// error is 101 and the optimum 30, so the run returns 30. With failures alone the smaller number
// still wins: error gives 101 and is preferred to abort.
TEST(FactoryRun, ResultIsTheSmallestNonZeroStatusFirstTypeWinningTies) {
    struct entry {
        algorithm_type type;
        result_status status;
    };
    struct row {
        const char* name;
        std::vector<entry> enabled;
        // Result and winner are checked separately because they can come from different
        // algorithms: in "sat beats optimum" the 10 is cdst's status while the winner is msat.
        // When no entry has an answer, the winner stays at cdst.
        int result;
        algorithm_type winner;
    } rows[] = {
        {"none enabled", {}, 0, cdst},
        {"all unknown", {{cdst, result_status::unknown}, {glcs, result_status::unknown}}, 0, cdst},
        // The interpreter takes the optimum's witness (see below).
        {"sat beats optimum", {{cdst, result_status::sat}, {msat, result_status::optimum}}, 10, msat},
        {"sat beats unsat", {{glcs, result_status::unsat}, {ksat, result_status::sat}}, 10, ksat},
        {"tie goes to the lower type", {{glcs, result_status::unsat}, {ksat, result_status::unsat}}, 20, glcs},
        {"answer beats failures",
         {{cdst, result_status::error}, {glcs, result_status::timeout}, {msat, result_status::optimum}},
         30,
         msat},
        {"failures only", {{glcs, result_status::abort}, {ksat, result_status::error}}, 101, ksat},
    };
    for (const row& r : rows) {
        // A new factory for each row keeps run counts and answers of one row out of the next.
        zk::test::temp_dir dir("choice");
        scripted_factory f;
        ASSERT_TRUE(f.init(quiet_args(dir)));
        for (const entry& e : r.enabled) {
            f.of(e.type).enabled = true;
            f.of(e.type).status = e.status;
            // Each enabled entry gets the same witness, even one that reports unsat or a failure,
            // so the winner can only be told by status and type, not by who has a witness.
            f.of(e.type).witness = {1, -2};
        }
        EXPECT_EQ(f.start_and_run(), r.result) << r.name;
        EXPECT_EQ(f.get_witness_winner(), r.winner) << r.name;
        // The loop covers all types, not just the enabled ones, so a disabled algorithm that was
        // started would show up too.
        for (unsigned i = 0; i < zk::algorithm_type_count; ++i)
            EXPECT_EQ(f.scripts[i].runs, f.scripts[i].enabled ? 1 : 0) << r.name << " type " << i;
        f.stop();
    }
}

// Three runs on one factory, with a different set of answers each time: sat from cdst, unsat from
// glcs, then unknown from cdst.
TEST(FactoryRun, AnEarlierRunsAnswerDoesNotCountLater) {
    zk::test::temp_dir dir("rerun");
    scripted_factory f;
    ASSERT_TRUE(f.init(quiet_args(dir)));
    f.of(cdst).arm(true, result_status::sat, {1, 2});
    ASSERT_EQ(f.start_and_run(), 10);
    // This record is kept through both later runs, to be compared at the end with the one the
    // third run makes.
    auto first = f.get_witness_data(cdst);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->get_witness(), (std::vector<std::int32_t>{1, 2}));

    // cdst is switched off; glcs says unsat. cdst's old sat must not win.
    f.of(cdst).enabled = false;
    f.of(glcs).arm(true, result_status::unsat, {});
    // A leftover sat would be 10 and beat 20 under the smallest-status rule, so 20 shows that only
    // algorithms of this run are counted.
    EXPECT_EQ(f.start_and_run(), 20);
    EXPECT_EQ(f.get_witness_winner(), glcs);

    // Running cdst again gives it a fresh answer record; the old one stays intact.
    f.of(cdst).arm(true, result_status::unknown, {});
    f.of(glcs).enabled = false;
    // Both earlier answers, 10 and 20, must be gone here: cdst now says unknown and glcs is off.
    EXPECT_EQ(f.start_and_run(), 0);
    auto second = f.get_witness_data(cdst);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->is_empty());
    EXPECT_EQ(first->get_witness(), (std::vector<std::int32_t>{1, 2}));
    f.stop();
}

// x[0..2] are solver variables 1..3.
std::shared_ptr<zk::wit::witness_interpreter> interpreter_for_x() {
    auto mapping = std::make_shared<zk::var_mapping>();
    mapping->add_var("x[0]", 1);
    mapping->add_var("x[1]", 2);
    mapping->add_var("x[2]", 3);
    auto wi = std::make_shared<zk::wit::witness_interpreter>();
    wi->set_var_mapping(mapping);
    EXPECT_TRUE(wi->build_mapping_tables(true));
    return wi;
}

// When the interpreter has nothing for x the result is an empty vector, so the caller's comparison
// fails instead of a null pointer being read.
std::vector<int> values_of_x(const zk::wit::witness_interpreter& wi) {
    auto a = wi.get_var_values("x");
    std::vector<int> v;
    if (a)
        for (auto e : a->get_data()) v.push_back(e);
    return v;
}

// Both algorithms say sat, so the tie goes to glcs. Its literals 1, -2, 3 become the values 1, 0,
// 1; ksat's witness would have given 0, 0, 0.
TEST(FactoryRun, WinningWitnessReachesTheInterpreter) {
    zk::test::temp_dir dir("wit");
    scripted_factory f;
    auto args = quiet_args(dir);
    args["witness_interpreter_use"] = "true";
    ASSERT_TRUE(f.init(args));
    auto wi = interpreter_for_x();
    f.set_witness_interpreter(wi);
    f.of(glcs).arm(true, result_status::sat, {1, -2, 3});
    f.of(ksat).arm(true, result_status::sat, {-1, -2, -3});
    EXPECT_EQ(f.start_and_run(), 10);
    EXPECT_EQ(values_of_x(*wi), (std::vector<int>{1, 0, 1}));
    f.stop();
}

// The returned status is still the smaller 10, but the values come from msat: -1, 2, -3 reads as
// 0, 1, 0, where cdst's witness would read as 1, 1, 1.
TEST(FactoryRun, SatOnTheHardClausesDoesNotReplaceAnOptimumWitness) {
    zk::test::temp_dir dir("opt");
    scripted_factory f;
    auto args = quiet_args(dir);
    args["witness_interpreter_use"] = "true";
    ASSERT_TRUE(f.init(args));
    auto wi = interpreter_for_x();
    f.set_witness_interpreter(wi);
    f.of(cdst).arm(true, result_status::sat, {1, 2, 3});          // feasible only
    f.of(msat).arm(true, result_status::optimum, {-1, 2, -3});    // optimal
    EXPECT_EQ(f.start_and_run(), 10);
    EXPECT_EQ(f.get_witness_winner(), msat);
    EXPECT_EQ(values_of_x(*wi), (std::vector<int>{0, 1, 0}));
    f.stop();
}

// No algorithm is enabled, so both runs return 0. The first lacks an interpreter; the second has
// one but finds no witness in cdst, the default winner. Neither case turns the run into a failure.
TEST(FactoryRun, InterpreterMessages) {
    zk::test::temp_dir dir("msgs");
    scripted_factory f;
    auto args = quiet_args(dir);
    args["witness_interpreter_use"] = "true";
    ASSERT_TRUE(f.init(args));
    EXPECT_EQ(f.start_and_run(), 0);
    EXPECT_NE(f.log_text().find("Witness interpreter not specified."), std::string::npos);
    f.set_witness_interpreter(interpreter_for_x());
    EXPECT_EQ(f.start_and_run(), 0);
    EXPECT_NE(f.log_text().find("Witness data of algorithm <cdst>(0) is empty."), std::string::npos);
    f.stop();
}

// The first run has only paths, and "cnf" is taken over "input_cnf_file". Once a storage is set,
// the second run passes that same object to the algorithm.
TEST(FactoryRun, StorageIsHandedOverInsteadOfThePath) {
    zk::test::temp_dir dir("storage");
    scripted_factory f;
    auto args = quiet_args(dir);
    args["cnf"] = "a.cnf";
    args["input_cnf_file"] = "param.cnf";
    ASSERT_TRUE(f.init(args));
    f.of(cdst).enabled = true;
    f.start_and_run();
    EXPECT_EQ(f.of(cdst).seen_cnf_file, "a.cnf");
    EXPECT_EQ(f.of(cdst).seen_storage, nullptr);

    auto s = std::make_shared<zk::cnf_storage>();
    f.set_cnf_storage(s);
    EXPECT_EQ(f.get_cnf_storage(), s);
    f.of(cdst).seen_cnf_file = "untouched";
    f.start_and_run();
    EXPECT_EQ(f.of(cdst).seen_storage, s);
    // The count spans both runs, as the script is not reset between them.
    EXPECT_EQ(f.of(cdst).runs, 2);
    f.stop();
}

// Inputs that a run or a late setting leaves unused are named in a warning;
// the run's answer and the stored values stay as they were.
TEST(FactoryRun, UnusedInputsAreReportedBeforeTheRun) {
    struct row {
        const char* name;
        bool enable_cdst;
        bool storage;
        const char* late_key;    // set after init, nullptr for none
        const char* late_value;
        const char* warning;     // nullptr: no warning of these kinds
    };
    const row rows[] = {
        {"nothing enabled", false, false, nullptr, nullptr, "No algorithm is enabled"},
        {"a storage beside the file", true, true, nullptr, nullptr,
         "Both a CNF storage <cnf> and the CNF file <a.cnf> are given: the algorithms solve the storage"},
        {"the file level after init", true, false, "log_file_output_level", "error",
         "Parameter <log_file_output_level> is applied when init sets up the log: the new value <error>"},
        {"the log folder after init", true, false, "log_file_folder", "elsewhere",
         "Parameter <log_file_folder> is applied when init sets up the log: the new value <elsewhere>"},
        {"a line switch after init", true, false, "log_thread_id", "true", nullptr},
        {"the file alone", true, false, nullptr, nullptr, nullptr},
    };
    for (const row& r : rows) {
        zk::test::temp_dir dir("unused");
        scripted_factory f;
        auto args = quiet_args(dir);
        args["cnf"] = "a.cnf";
        ASSERT_TRUE(f.init(args)) << r.name;
        f.of(algorithm_type::cdst).enabled = r.enable_cdst;
        f.of(algorithm_type::cdst).status = result_status::sat;
        if (r.storage) f.set_cnf_storage(std::make_shared<zk::cnf_storage>());
        // A late value is accepted and stored even when the warning says it belongs to the log
        // setup in init, so set_params must return true here.
        if (r.late_key) {
            EXPECT_TRUE(f.set_params({{r.late_key, r.late_value}})) << r.name;
        }
        EXPECT_EQ(f.start_and_run(), r.enable_cdst ? 10 : 0) << r.name;
        const std::string log = f.log_text();
        if (r.late_key) {
            std::string stored;
            f.get_holder()->get_param_manager().get_value_text(
                f.get_holder()->get_param_manager().get_inverse_param(r.late_key), stored);
            EXPECT_EQ(stored, r.late_value) << r.name;
        }
        // Each row is tested against all three kinds of warning, so one that appears in the wrong
        // row fails as well. A row without a warning expects none of them.
        for (const char* kind : {"No algorithm is enabled", "are given: the algorithms solve the storage",
                                 "is applied when init sets up the log"}) {
            const bool expected = r.warning != nullptr && std::string(r.warning).find(kind) != std::string::npos;
            EXPECT_EQ(log.find(kind) != std::string::npos, expected) << r.name << ": " << kind;
        }
        if (r.warning) {
            EXPECT_NE(log.find(r.warning), std::string::npos) << r.name;
        }
        f.stop();
    }
}

// Each algorithm is enabled alone in a real factory without any CNF, so the error status cannot be
// hidden by another's answer.
TEST(FactoryRun, EveryAlgorithmWithoutInputReportsError) {
    for (const char* code : {"cdst", "glcs", "ksat", "msat", "linr", "trvs"}) {
        zk::test::temp_dir dir("no_input");
        zk::base_factory f;
        auto args = quiet_args(dir);
        args[std::string(code) + ".algorithm_enable"] = "true";
        ASSERT_TRUE(f.init(args)) << code;
        EXPECT_EQ(f.start_and_run(), static_cast<int>(result_status::error)) << code;
        f.stop();
    }
}

// Calling init_memory again replaces the parser, a second stop returns false, and a handle whose
// implementation was dropped falls back to a fixed name and has no witness data.
TEST(FactoryRun, HandleAndImplementationDefaults) {
    zk::base_factory f;  // a live holder for the parameter rows
    zk::test::script s;
    zk::test::scripted_handle h("CDST", s);
    auto impl = h.get_impl();
    EXPECT_EQ(h.get_name(), "CDST");
    EXPECT_EQ(impl->get_result_status(), result_status::unknown);
    EXPECT_TRUE(impl->init_memory());
    auto first = impl->get_cnf_parser();
    EXPECT_TRUE(impl->init_memory());
    EXPECT_NE(impl->get_cnf_parser(), first);
    EXPECT_TRUE(impl->init());
    EXPECT_TRUE(impl->stop());
    EXPECT_FALSE(impl->stop());
    h.drop_impl();
    EXPECT_EQ(h.get_name(), "no_name");
    EXPECT_EQ(h.get_witness_data(), nullptr);
}

}  // namespace
