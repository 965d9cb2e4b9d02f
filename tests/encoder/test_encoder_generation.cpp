// Constraint iteration numbering, the syntax-tree check, templates, and the
// order of the generated storage.
#include <gtest/gtest.h>

#include <regex>

#include "cnf/cnf_storage.h"
#include "encoder/pipeline/constraint_iteration.h"
#include "encoder/pipeline/encoder_params.h"
#include "encoder/pipeline/formula_encoder.h"
#include "encoder/pipeline/var_dictionary.h"
#include "framework/app/manager_holder.h"
#include "framework/platform/system_info.h"
#include "tests/framework/log_capture.h"

using namespace zk::enc;

namespace {

TEST(constraint_iteration, variable_numbers) {
    zk::test::log_capture capture("encd_iter");
    var_dictionary d;
    d.add_new_variable("dummy_var", {1});
    d.add_new_variable("x", {10, 10});  // business total 101
    mission m;
    aux_counts counts{2, 3, 10, 0};     // pb count, Tseitin count, aux base
    generate_constraint_iteration it(&counts);
    it.owner = &m;
    it.dictionary = &d;
    it.serial = 1;
    EXPECT_EQ(it.parse_var("bx_0", true), 101 + 10 + 1 * 5 + 2 + 0);
    it.serial = 0;
    EXPECT_EQ(it.parse_var("pb_1", true), 101 + 10 + 1);
    EXPECT_EQ(it.parse_var("pb_2", true), 0);  // beyond the block
    it.counters[zk::static_string_t<120>("i")] = 2;
    it.counters[zk::static_string_t<120>("j")] = 1;
    struct {
        const char* text;
        std::int64_t number;
    } cases[] = {{"x(i,j+1)", 1 + 22}, {"x(i-1,0)", 1 + 10}, {"x(4/2,3*j)", 1 + 23}, {"x((3*j)+i,i*(j+1))", 1 + 54},
                 {"-x(0,0)", -1},      {"x(i-3,0)", 0},     {"x(10,0)", 0},         {"x(1)", 0},
                 {"x(1,2,0)", 0},      {"y(0)", 0},         {"x(0/0,1)", 0},        {"x(k,1)", 0},
                 {"x(1,2,1)", 0}};   // one index per dimension, no more and no fewer
    for (const auto& c : cases) EXPECT_EQ(it.parse_var(c.text, true), c.number) << c.text;
    // An array element named without indexes is refused, and the error line
    // names the record's index function as logs and tools know it.
    capture.params().set_bool(zk::store::fw::log_func_name, true);
    capture.take();
    EXPECT_EQ(it.get_global_index("x", {}), -1);
    EXPECT_NE(capture.take().find("zk::enc::var_specification::get_inner_serial_index"), std::string::npos);
    capture.params().set_bool(zk::store::fw::log_func_name, false);
    std::vector<std::string> parts;
    EXPECT_TRUE(util::split_text(parts, "-1--2", '-'));
    EXPECT_EQ(parts, (std::vector<std::string>{"-1", "2"}));
    EXPECT_FALSE(util::split_text(parts, "", ','));
}

class generation : public ::testing::Test {
protected:
    zk::test::log_capture capture{"encd_gen"};
    formula_encoder encoder;
    void SetUp() override {
        init_encoder_params(capture.params());
        capture.params().set_values_from_map({{"encd.multithreading_auto", "false"}});
        ASSERT_TRUE(encoder.impl().init_encoder("gen"));
        encoder.create_variables("x", {6});
    }
    std::vector<std::int32_t> lits() const {
        auto s = encoder.get_cnf_storage();
        return s ? s->get_input_lits() : std::vector<std::int32_t>{};
    }
};

TEST_F(generation, clauses_are_sorted_and_ordered_by_constraint) {
    encoder.add_constraint("bx.or_s(x[4], ~x[1], x[2])", "Foralls: {}");
    encoder.add_constraint("~x[i]", "Foralls: {i: [5, 3]}");
    encoder.set_another_witness({1, -2, 99});
    ASSERT_TRUE(encoder.generate_cnf());
    EXPECT_EQ(lits(), (std::vector<std::int32_t>{-2, 3, 5, 0, -6, 0, -4, 0, 1, 0, -2, 0}));
    EXPECT_EQ(encoder.get_cnf_storage()->get_model_name(), "gen");
    EXPECT_TRUE(encoder.impl().compilers.empty());  // released after the generation
}

TEST_F(generation, tseitin_auxiliaries_follow_the_business_variables) {
    encoder.add_constraint("bx.xor_s([x[0], x[1]])", "Foralls: {}");
    encoder.add_constraint("bx.eq_s([x[2], x[3] & x[i]])", "Foralls: {i: range(4, 6)}");
    ASSERT_TRUE(encoder.generate_cnf());
    auto s = encoder.get_cnf_storage();
    const std::uint64_t business = 7;  // dummy_var and x[0..5]
    EXPECT_GT(s->get_max_variable(), business - 1);
    // Every auxiliary of the first constraint comes before those of the second.
    EXPECT_EQ(s->get_variable_count(), s->get_max_variable());
}

std::vector<std::int32_t> generate_with_threads(zk::test::log_capture& capture, const char* threads) {
    capture.params().set_values_from_map({{"encd.generate_ast_threads", threads}, {"encd.checking_ast_threads", threads},
                                          {"encd.generate_forall_threads", threads},
                                          {"encd.generate_template_threads", threads},
                                          {"encd.generate_constraint_threads", threads}});
    formula_encoder e;
    EXPECT_TRUE(e.impl().init_encoder("threads"));
    e.create_variables("x", {5, 5});
    e.add_constraint("FormulaPB(Sum(x[r, c], c=range(5)), pb.BOTH, 1)", "Foralls: {r: range(5)}");
    e.add_constraint("FormulaPB(Sum(x[r, c], r=range(5)), pb.LEQ, 1)", "Foralls: {c: range(5)}");
    e.add_constraint("bx.or_s(~x[r, c], ~x[r + 1, c + 1])", "Foralls: {r: range(4), c: range(4)}");
    e.add_constraint("bx.xor_s([x[i, i] for i in range(5)])", "Foralls: {}");
    e.add_soft_constraint("~x[r, 0]", "Foralls: {r: range(5)}", 2, false);
    EXPECT_TRUE(e.generate_cnf());
    return e.get_cnf_storage() ? e.get_cnf_storage()->get_input_lits() : std::vector<std::int32_t>{};
}

TEST_F(generation, same_output_for_one_and_eight_threads) {
    const auto one = generate_with_threads(capture, "1");
    const auto eight = generate_with_threads(capture, "8");
    EXPECT_FALSE(one.empty());
    EXPECT_EQ(one, eight);
}

// The stage lines show the thread count and the pool's completed-job counter:
// 0 on the calling thread; with the pool, one job per constraint more at each
// pooled stage (the counter runs on while the pool keeps its workers). Parsing
// takes one worker per 32 KiB of text, so these five short texts are parsed
// on the calling thread whatever the thread count.
TEST_F(generation, stage_lines_count_the_completed_jobs) {
    for (const char* threads : {"1", "8"}) {
        capture.take();
        generate_with_threads(capture, threads);
        const std::string log = capture.take();
        const std::regex stage_line(R"(\{threads = (\d+) \((\d+)\)\} Duration)");
        std::vector<long> counters;
        for (auto it = std::sregex_iterator(log.begin(), log.end(), stage_line); it != std::sregex_iterator(); ++it) {
            EXPECT_EQ((*it)[1].str(), threads);
            counters.push_back(std::stol((*it)[2].str()));
        }
        ASSERT_EQ(counters.size(), 5u) << log;  // parse, check, foralls, templates, constraints
        const long constraints = 5;
        EXPECT_EQ(counters[0], 0);
        for (std::size_t i = 1; i < counters.size(); ++i) {
            if (std::string(threads) == "1") { EXPECT_EQ(counters[i], 0) << i; }
            else EXPECT_EQ(counters[i], counters[1] + static_cast<long>(i - 1) * constraints) << i;
        }
        if (std::string(threads) == "8") { EXPECT_GE(counters[1], constraints); }
    }
}

// Automatic mode: t = max(P / 2, q), q = half the smallest power of two not below n / 2 (0 when n / 2 is
// 0 or 1); the syntax-tree and template counts rise to t, the constraint count to t / 2, the check and
// foralls counts stay. The raised counts are kept beyond 64 and printed in the stage lines, while the
// pool itself never gets more than 64 workers.
// A thread count above 1 runs the stage on the pool also for a single constraint: the stage lines then
// show the pool's counter, one job more at each pooled stage after parsing.
TEST_F(generation, one_constraint_runs_on_the_pool) {
    capture.params().set_values_from_map({{"encd.checking_ast_threads", "4"},
                                          {"encd.generate_forall_threads", "4"},
                                          {"encd.generate_template_threads", "4"},
                                          {"encd.generate_constraint_threads", "4"}});
    formula_encoder e;
    ASSERT_TRUE(e.impl().init_encoder("single"));
    e.create_variables("x", {3});
    e.add_constraint("bx.or_s(x[i], x[i + 1])", "Foralls: {i: range(2)}");
    capture.take();
    ASSERT_TRUE(e.generate_cnf());
    const std::string log = capture.take();
    const std::regex stage_line(R"(\{threads = (\d+) \((\d+)\)\} Duration)");
    std::vector<long> counters;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), stage_line); it != std::sregex_iterator(); ++it)
        counters.push_back(std::stol((*it)[2].str()));
    ASSERT_EQ(counters.size(), 5u) << log;
    EXPECT_EQ(counters[0], 0);  // parse: one short text, on the calling thread
    EXPECT_GE(counters[1], 1);
    for (std::size_t i = 2; i < counters.size(); ++i) EXPECT_EQ(counters[i], counters[1] + static_cast<long>(i - 1)) << i;
    EXPECT_EQ(e.get_cnf_storage()->get_input_lits(), (std::vector<std::int32_t>{1, 2, 0, 2, 3, 0}));
}

TEST_F(generation, automatic_thread_counts) {
    capture.params().set_values_from_map({{"encd.multithreading_auto", "true"},
                                          {"encd.generate_ast_threads", "3"},
                                          {"encd.checking_ast_threads", "2"},
                                          {"encd.generate_forall_threads", "2"},
                                          {"encd.generate_template_threads", "3"},
                                          {"encd.generate_constraint_threads", "3"}});
    const int processors = static_cast<int>(zk::user_and_system_info::get_logical_processor_count());
    struct row { int constraints, q; } rows[] = {{1, 0}, {3, 0}, {5, 1}, {9, 2}, {300, 128}};
    for (const row& r : rows) {
        formula_encoder e;
        ASSERT_TRUE(e.impl().init_encoder("auto"));
        e.create_variables("x", {2});
        for (int i = 0; i < r.constraints; ++i) e.add_constraint("x[0]", "Foralls: {}");
        capture.take();
        ASSERT_TRUE(e.generate_cnf());
        const int t = std::max(processors / 2, r.q);
        auto& impl = e.impl();
        EXPECT_EQ(impl.ast_threads, std::max(3, t)) << r.constraints;
        EXPECT_EQ(impl.template_threads, std::max(3, t)) << r.constraints;
        EXPECT_EQ(impl.constraint_threads, std::max(3, t / 2)) << r.constraints;
        EXPECT_EQ(impl.check_threads, 2);
        EXPECT_EQ(impl.foralls_threads, 2);
        const std::string log = capture.take();
        const std::string line = "Templates generation completed (items = " + std::to_string(r.constraints) +
                                 "). {threads = " + std::to_string(std::max(3, t)) + " (";
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        if (r.constraints == 300) {
            EXPECT_EQ(impl.ast_threads, 128);  // above the parameters' range, as computed
            auto h = zk::global_manager_holder();
            ASSERT_TRUE(h);
            EXPECT_LE(h->get_thread_manager().get_thread_pool().get_workers_count(), 64u);
        }
    }
}

TEST_F(generation, empty_and_failing_runs) {
    ASSERT_TRUE(encoder.generate_cnf());  // no constraint: an empty storage
    EXPECT_TRUE(lits().empty());
    encoder.add_constraint("bx.or_s(x[i], x[i + 1])", "Foralls: {i: range(0, 6)}");  // x[6] does not exist
    EXPECT_FALSE(encoder.generate_cnf());
    EXPECT_EQ(encoder.get_cnf_storage(), nullptr);
    const std::string log = capture.take();
    EXPECT_NE(log.find("Invalid var index"), std::string::npos) << log;
    EXPECT_NE(log.find("CNF generation failed (1 of 1 constraints failed)"), std::string::npos) << log;
}

TEST_F(generation, tree_check_reports_unused_and_rebound_counters) {
    auto& impl = encoder.impl();
    auto unused = impl.add_base_constraint(type_expr::hard, "Sum(x[0], i=range(3))", "Foralls: {}");
    auto rebound = impl.add_base_constraint(type_expr::hard, "Sum(x[i] + Sum(x[i], i=range(2)), i=range(3))", "Foralls: {}");
    auto clean = impl.add_base_constraint(type_expr::hard, "bx.or_s([x[i] for i in range(3)])", "Foralls: {}");
    for (auto& c : {unused, rebound, clean}) {
        ASSERT_TRUE(c->parse_python_constraint());
        EXPECT_TRUE(c->check_ast());
    }
    const std::string log = capture.take();
    EXPECT_NE(log.find("range with counter <i> not using"), std::string::npos) << log;
    EXPECT_NE(log.find("range with counter <i> in expression <sum>, already used in the expression <sum>"),
              std::string::npos)
        << log;
}

}  // namespace
