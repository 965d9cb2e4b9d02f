// The encoder's parameters, variable dictionary, metrics store, compiler
// set-up with the parse stage, and the formula encoder's own operations.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cnf/var_mapping.h"
#include "encoder/pipeline/encoder_params.h"
#include "encoder/pipeline/formula_encoder.h"
#include "encoder/pipeline/var_dictionary.h"
#include "tests/common/temp_files.h"
#include "tests/framework/log_capture.h"

using namespace zk::enc;

namespace {

// The tests drive the encoder's supporting parts through their own calls and check return values,
// counts, written files and log lines. The parameter, dictionary and metrics tests each build
// their object alone, while the encoder_fixture tests first register the parameters and then call
// init_encoder. Metrics are followed from iteration records through constraint records and
// add_generation_totals into the JSON and CSV reports. The helper here sorts a name map by
// variable number, so that the dictionary test can look up a name by its number.
std::vector<std::pair<std::string, std::uint64_t>> names_by_index(const zk::var_mapping& m) {
    std::vector<std::pair<std::string, std::uint64_t>> v(m.get_var_map().begin(), m.get_var_map().end());
    std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return v;
}

TEST(encoder_params, table_defaults_and_clamping) {
    zk::test::log_capture capture("encd_params");
    auto& p = capture.params();
    init_encoder_params(p);
    const auto table = encoder_param_table();
    // Together with the two checks below this shows that the ids have no gap: the keys of the
    // table are unique, and 221 - 201 + 1 = 21.
    ASSERT_EQ(table.size(), 21u);
    EXPECT_EQ(table.begin()->first, 201u);
    EXPECT_EQ(table.rbegin()->first, 221u);
    // rfind with position 0 can match only at the start of the string, so this is a prefix test.
    for (const auto& [id, d] : table) EXPECT_EQ(d.key.rfind("encd.", 0), 0u) << d.key;
    // 33 is the 5 characters of "encd." plus the 28 of the constant's name, so a key with the last
    // word completed would fail here.
    EXPECT_EQ(table.at(prm::clear_compiles_after_generat).key.size(), 33u);
    EXPECT_TRUE(p.get_bool(prm::encoder_enable));
    EXPECT_TRUE(p.get_bool(prm::enable_tseytin));
    EXPECT_FALSE(p.get_bool(prm::enable_simplification));
    EXPECT_TRUE(p.get_bool(prm::clear_compiles_after_generat));
    EXPECT_EQ(p.get_int(prm::generate_ast_threads), 1);
    // Values outside the range are moved to its nearest end, not refused: 0 becomes 1 and 100
    // becomes 64.
    p.set_values_from_map({{"encd.generate_ast_threads", "0"}, {"encd.checking_ast_threads", "100"}});
    EXPECT_EQ(p.get_int(prm::generate_ast_threads), 1);
    EXPECT_EQ(p.get_int(prm::checking_ast_threads), 64);
    // Empties the capture, so that the message looked for below can only come from the second
    // registration.
    capture.take();
    init_encoder_params(p);  // a second registration keeps the first
    EXPECT_EQ(p.get_int(prm::checking_ast_threads), 64);
    EXPECT_NE(capture.take().find("already exists in map"), std::string::npos);
}

TEST(var_dictionary, numbering_names_and_refusals) {
    zk::test::log_capture capture("encd_dict");
    var_dictionary d;
    // The first variable added takes number 0, here the one element of dummy_var. The variables
    // after it start at 1 and can be written as signed CNF literals, where 0 could carry no sign.
    ASSERT_TRUE(d.add_new_variable("dummy_var", {1}));
    EXPECT_EQ(d.business_total(), 1u);
    ASSERT_TRUE(d.add_new_variable("x", {2, 3}));
    ASSERT_TRUE(d.add_new_variable("y", {5}));
    // A variable starts at the total reached before it: dummy_var takes 0, x takes the 2 * 3
    // numbers 1 to 6, and y starts at 7 and ends at 11.
    EXPECT_EQ(d.find("y")->first_index, 7u);
    auto names = names_by_index(*d.get_var_mapping());
    ASSERT_EQ(names.size(), 12u);
    EXPECT_EQ(names[0], (std::pair<std::string, std::uint64_t>{"dummy_var[0]", 0}));
    EXPECT_EQ(names[1].first, "x[0,0]");
    // The last index runs fastest: x[1,2] is 1 + 1 * 3 + 2 = 6.
    EXPECT_EQ(names[6].first, "x[1,2]");
    EXPECT_EQ(names[7].first, "y[0]");
    // Refusals leave everything unchanged.
    EXPECT_FALSE(d.add_new_variable("x", {4}));
    EXPECT_NE(capture.take().find("Variable name <x> already exists! No new variable will be added."), std::string::npos);
    // One zero size is enough to refuse the variable, whatever the other sizes are.
    EXPECT_FALSE(d.add_new_variable("z", {3, 0}));
    EXPECT_FALSE(d.add_new_variable("", {3}));
    EXPECT_EQ(d.business_total(), 12u);
    // No dimensions: a scalar with the one element "z[]".
    EXPECT_TRUE(d.add_new_variable("z", {}));
    // The scalar counts as one element, 12 + 1. The name z was still free although z with {3, 0}
    // was refused above, so a refusal does not reserve a name.
    EXPECT_EQ(d.business_total(), 13u);
    EXPECT_EQ(d.get_var_mapping()->get_var_map().at("z[]"), 12u);
    // A size below 1 and more than nine dimensions are refused with the reason; size-1 dimensions keep their place.
    EXPECT_FALSE(d.add_new_variable("n", {3, -2}));
    // The message counts dimensions from 0: the -2 in {3, -2} is dimension 1.
    EXPECT_NE(capture.take().find("Dimension 1 of variable <n> has size -2"), std::string::npos);
    EXPECT_FALSE(d.add_new_variable("t", {2, 2, 2, 2, 2, 2, 2, 2, 2, 2}));
    EXPECT_NE(capture.take().find("Variable <t> has 10 dimensions"), std::string::npos);
    EXPECT_EQ(d.find("n"), nullptr);
    EXPECT_EQ(d.business_total(), 13u);
    ASSERT_TRUE(d.add_new_variable("s", {1, 2}));
    EXPECT_TRUE(d.get_var_mapping()->get_var_map().count("s[0,1]"));
    // Names longer than the stored width are refused, not cut into collisions.
    const std::string long_a(121, 'a');
    EXPECT_FALSE(d.add_new_variable(long_a, {2}));
    // The limit applies to the element name with its index, not to the variable's name alone: 118
    // characters would fit, but the largest index adds four more. The same name can thus be
    // accepted or refused depending on the array's size.
    EXPECT_FALSE(d.add_new_variable(std::string(118, 'b'), {20}));  // "bbb...[19]" is 122 characters
    EXPECT_TRUE(d.add_new_variable(std::string(117, 'b'), {9}));    // "bbb...[8]" is 120
    // Each size fits an int, but the product is 10,000,000,000, which is beyond 32 bits.
    EXPECT_FALSE(d.add_new_variable("huge", {100000, 100000}));
    const std::string log = capture.take();
    EXPECT_NE(log.find("is longer than 120 characters"), std::string::npos) << log;
    EXPECT_NE(log.find("too many elements"), std::string::npos) << log;
    EXPECT_TRUE(d.has_name("x"));
    // Names are compared with their case.
    EXPECT_FALSE(d.has_name("X"));
}

TEST(metrics_store, reports_by_level) {
    zk::test::log_capture capture("encd_metrics");
    const std::string json_path = (capture.dir() / "m.json").string();
    const std::string csv_path = (capture.dir() / "m.csv").string();
    // At level none both reports are still written and report success, but hold only "null" and a
    // single line break.
    metrics_store none(metrics_level::none);
    ASSERT_TRUE(none.save_json(json_path));
    EXPECT_EQ(zk::test::read_file(json_path), "null");
    ASSERT_TRUE(none.save_csv(csv_path));
    EXPECT_EQ(zk::test::read_file(csv_path), "\n");

    metrics_store info(metrics_level::generation_info);
    ASSERT_TRUE(info.save_json(json_path));
    auto j = nlohmann::ordered_json::parse(zk::test::read_file(json_path));
    // Without constraints this is null and not an empty array, so a reader of the report has to
    // accept both forms.
    EXPECT_TRUE(j["constraints_info"].is_null());
    EXPECT_EQ(j["common_info"]["number_of_constraints"], 0);
    info.add_constraint("x[0]", "Foralls: {}");
    info.add_constraint("x[1]", "Foralls: {}");
    auto it = std::make_shared<constraint_iteration_metric>();
    // The key is a clause length and the value the number of clauses of that length. Three clauses
    // of length 2 give the total 3 and the length list {2} below.
    it->clause_sizes[2] = 3;
    // The six counters are totalled in pairs: the first two go to used_business_vars, the next two
    // to bx_vars and the last two to pb_vars, here 4 + 0 = 4.
    it->counters = {1, 2, 0, 0, 4, 0};
    info.get_constraint_metric(0)->add_iteration_metric(it);
    // The two constraints have the indexes 0 and 1; an index past the last gives null.
    EXPECT_EQ(info.get_constraint_metric(2), nullptr);
    info.add_generation_totals();
    EXPECT_EQ(info.number_of_clauses, 3u);
    EXPECT_EQ(info.clause_lengths, (std::vector<int>{2}));
    EXPECT_EQ(info.pb_vars, 4u);
    ASSERT_TRUE(info.save_csv(csv_path));
    const std::string csv = zk::test::read_file(csv_path);
    std::vector<std::string> lines;
    std::stringstream ss(csv);
    for (std::string l; std::getline(ss, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 3u);
    auto cells = [](const std::string& l) { return std::count(l.begin(), l.end(), '\t'); };
    EXPECT_EQ(cells(lines[0]), cells(lines[1]));  // header and first row with the common cells
    // Rows after the first stop before the common cells, so the rows of the file do not all have
    // the same width.
    EXPECT_LT(cells(lines[2]), cells(lines[1]));
    EXPECT_EQ(lines[0].rfind("id\tconstraint\tforalls\ttime_execute\t", 0), 0u);
}

// The end-of-generation step adds to the totals each time it runs; extra_vars takes the bx and pb
// totals as they stand after the step, so after two runs it holds (b + p) + 2 (b + p).
TEST(metrics_store, generation_totals_accumulate) {
    metrics_store s(metrics_level::generation_info);
    s.add_constraint("a", "Foralls: {}");
    s.add_constraint("b", "Foralls: {}");
    auto it = std::make_shared<constraint_iteration_metric>();
    // Two clauses of length 3 and one of length 1, so 3 clauses. The lengths are written here out
    // of order but come out ascending in clause_lengths.
    it->clause_sizes = {{3, 2}, {1, 1}};
    it->counters = {1, 2, 3, 4, 5, 6};
    s.get_constraint_metric(0)->add_iteration_metric(it);
    auto it2 = std::make_shared<constraint_iteration_metric>();
    it2->clause_sizes = {{2, 4}};
    it2->counters = {0, 1, 0, 0, 0, 2};
    s.get_constraint_metric(1)->add_iteration_metric(it2);
    // The same record is added a second time and counts as another iteration: its 4 clauses add 8
    // in total, and its last counter 2 adds 4 to pb_vars.
    s.get_constraint_metric(1)->add_iteration_metric(it2);
    // bx = 3+4 = 7, pb = 5+6 + 2*2 = 15, used = 1+2 + 2*1 = 5, clauses = 3 + 8, iterations 3
    struct row { std::uint32_t iterations, clauses, used, bx, pb, extra; };
    // Most fields simply double in the second run. extra_vars does not: the first run gives 7 + 15
    // = 22, and the second adds the new totals 14 + 30 = 44, which makes 66.
    const row after[] = {{3, 11, 5, 7, 15, 22}, {6, 22, 10, 14, 30, 22 + 44}};
    for (const row& r : after) {
        s.add_generation_totals();
        EXPECT_EQ(s.number_of_iterations, r.iterations);
        EXPECT_EQ(s.number_of_clauses, r.clauses);
        EXPECT_EQ(s.used_business_vars, r.used);
        EXPECT_EQ(s.bx_vars, r.bx);
        EXPECT_EQ(s.pb_vars, r.pb);
        EXPECT_EQ(s.extra_vars, r.extra);
    }
    EXPECT_EQ(s.number_of_constraints, 2u);
    // Lengths in order of first appearance: constraint 0 ascending (1, 3), then constraint 1 (2).
    EXPECT_EQ(s.clause_lengths, (std::vector<int>{1, 3, 2}));
    // ordered_json keeps the keys in the order of the text. The plain json type would sort them,
    // and the comparison below could not see a changed order.
    auto j = nlohmann::ordered_json::parse(s.json_text());
    std::vector<std::string> keys;
    for (auto& [k, v] : j["common_info"].items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"number_of_constraints", "number_of_iterations", "number_of_clauses",
                                              "clauses_sizes", "business_vars", "used_business_vars", "bx_vars",
                                              "pb_vars", "extra_vars", "start_time", "finish_time", "duration_ms"}));
    // Still 66: writing the report does not run the totals step again.
    EXPECT_EQ(j["common_info"]["extra_vars"], 66);
}

// The CSV writer prints the finish stamp and time as the last JSON report left them: before any JSON
// report finish_time is empty and the duration is not positive (never a wrapped unsigned value).
TEST(metrics_store, csv_common_cells_follow_the_last_json_report) {
    zk::test::log_capture capture("encd_metrics_csv");
    const std::string csv_path = (capture.dir() / "m.csv").string();
    metrics_store s(metrics_level::generation_info);
    s.add_constraint("x[0]", "Foralls: {}");
    auto split = [](const std::string& line) {
        std::vector<std::string> cells;
        std::size_t at = 0;
        for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
            cells.push_back(line.substr(at, tab - at));
        // The loop collects only text that a tab closes. Anything after the last tab would be
        // missing from the cells, so the position must have reached the end of the line.
        EXPECT_EQ(at, line.size()) << "every cell ends with a tab";
        return cells;
    };
    // Each call saves the file anew, so that before and after are two reports of the same store.
    auto rows = [&]() {
        EXPECT_TRUE(s.save_csv(csv_path));
        std::vector<std::vector<std::string>> out;
        std::stringstream ss(zk::test::read_file(csv_path));
        for (std::string l; std::getline(ss, l);) out.push_back(split(l));
        return out;
    };
    auto before = rows();
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(before[0].size(), before[1].size());
    // The positions are counted from the end of the header and hold for the data row too, since
    // both were just found to have the same number of cells. The start time stands one cell before
    // the finish time.
    const std::size_t finish = before[0].size() - 2, duration = before[0].size() - 1;
    EXPECT_EQ(before[0][finish], "finish_time");
    EXPECT_EQ(before[0][duration], "duration_ms");
    EXPECT_EQ(before[1][finish], "");
    EXPECT_EQ(before[1][finish - 1], s.start_time);
    // A negative duration wrapped to an unsigned value would be a huge positive number, which
    // fails here either in the comparison or in stoll, which throws when the value is out of
    // range.
    EXPECT_LE(std::stoll(before[1][duration]), 0) << before[1][duration];
    // Called for its effect on the store, not for the text: it sets finish_time, which the next
    // CSV report repeats.
    s.json_text();
    auto after = rows();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1][finish], s.finish_time);
    EXPECT_EQ(after[1][finish].size(), 19u);  // YYYY-MM-DDTHH:MM:SS
    EXPECT_GE(std::stoll(after[1][duration]), 0);
}

// Which keys a constraint's JSON object holds at each level; level 3 writes what level 2 writes.
TEST(metrics_store, constraint_object_keys_by_level) {
    using keys = std::vector<std::string>;
    const keys info = {"id", "constraint", "foralls", "duration_ms", "var_metrics", "clause_metrics"};
    const keys detail = {"id", "constraint", "foralls", "common_clauses", "common_extra_vars", "duration_ms",
                         "var_metrics", "clause_metrics"};
    keys debug = detail;
    debug.insert(debug.end(), {"ast", "template"});
    struct row { metrics_level level; bool with_iteration; keys expected; };
    // The iteration key needs both level debug or higher and at least one iteration record, while
    // ineqs appears only at deep_debug.
    keys debug_it = debug, deep_it = debug;
    debug_it.push_back("iteration");
    deep_it.insert(deep_it.end(), {"iteration", "ineqs"});
    const row rows[] = {{metrics_level::generation_info, true, info},
                        {metrics_level::generation_detail, true, detail},
                        {metrics_level::generation_deep, true, detail},
                        {metrics_level::debug, false, debug},
                        {metrics_level::debug, true, debug_it},
                        {metrics_level::deep_debug, true, deep_it}};
    for (const row& r : rows) {
        metrics_store s(r.level);
        s.add_constraint("c", "Foralls: {}");
        auto c = s.get_constraint_metric(0);
        // Each row gets an inequality, so where ineqs is missing from the keys the level is the
        // reason, not a lack of data.
        c->ineqs.push_back(std::make_shared<inequality_metric>());
        if (r.with_iteration) {
            auto it = std::make_shared<constraint_iteration_metric>();
            it->clause_sizes[2] = 1;
            c->add_iteration_metric(it);
        }
        auto j = nlohmann::ordered_json::parse(s.json_text());
        const auto& obj = j["constraints_info"][0];
        keys got;
        for (auto& [k, v] : obj.items()) got.push_back(k);
        EXPECT_EQ(got, r.expected) << static_cast<int>(r.level);
        if (!r.with_iteration) {
            EXPECT_TRUE(obj["clause_metrics"]["clauses_sizes"].is_null());  // null, not an empty object
        } else if (r.level >= metrics_level::debug) {
            EXPECT_TRUE(obj["iteration"][0]["iteration"].is_null());  // a record without texts
            // In the same record this field is an empty string while the iteration text above is
            // null, so the two have to be tested differently.
            EXPECT_EQ(obj["iteration"][0]["known_indexes"], "");
        }
        // The top-level variables entry also begins at level debug.
        EXPECT_EQ(j.contains("variables"), r.level >= metrics_level::debug);
    }
}

// The capture is declared before the encoder, so it is built first and destroyed last, and the
// encoder's whole life falls within it. SetUp registers the parameters before init_encoder runs;
// if that fails, the test body is skipped.
class encoder_fixture : public ::testing::Test {
protected:
    zk::test::log_capture capture{"encd_encoder"};
    std::shared_ptr<formula_encoder> encoder = std::make_shared<formula_encoder>();
    void SetUp() override {
        init_encoder_params(capture.params());
        ASSERT_TRUE(encoder->impl().init_encoder("test"));
    }
};

TEST_F(encoder_fixture, constraints_parse_into_missions) {
    encoder->create_variables("x", {4});
    encoder->add_constraint("bx.or_s([x[i] for i in range(4)])", "Foralls: {}");
    encoder->add_soft_constraint("~x[0]", "Foralls: {}", 5, true);
    encoder->add_target("x[1]");
    auto& impl = encoder->impl();
    // Hard constraints, soft constraints and targets share one list in the order they were added.
    // Index 1 is therefore the soft constraint with weight 5 and its min flag, and index 2 the
    // target, which was given no Foralls text and gets "Foralls: {}".
    ASSERT_EQ(impl.compilers.size(), 3u);
    EXPECT_EQ(impl.compilers[2]->foralls_text, "Foralls: {}");
    EXPECT_EQ(impl.compilers[1]->weight, 5u);
    EXPECT_TRUE(impl.compilers[1]->settings.min_flag);
    EXPECT_FALSE(impl.compilers[0]->settings.min_flag);
    for (auto& c : impl.compilers) EXPECT_TRUE(c->parse_python_constraint()) << c->expression_text;
    EXPECT_NE(impl.compilers[0]->current_mission->formulas->expression, nullptr);
    // A text without a constraint statement, and a refused text, fail the stage.
    auto empty = impl.add_base_constraint(type_expr::hard, "", "Foralls: {i: range(3)}");
    EXPECT_FALSE(empty->parse_python_constraint());
    auto bad = impl.add_base_constraint(type_expr::hard, "bx.and_s(x[0]", "Foralls: {}");
    EXPECT_FALSE(bad->parse_python_constraint());
    const std::string log = capture.take();
    EXPECT_NE(log.find("Error constraint parsing: formulas is empty!"), std::string::npos) << log;
    // Compilers are counted from 0: the three from the start, then empty as 3 and bad as 4. The
    // unclosed parenthesis fails when the mission is created, whereas the text without a
    // constraint has its own message, checked above.
    EXPECT_NE(log.find("Mission creation failed for compiler [4]"), std::string::npos) << log;
    impl.reset();
    EXPECT_TRUE(impl.compilers.empty());
    // Nothing was generated in this test, so there is no storage to return.
    EXPECT_EQ(encoder->get_cnf_storage(), nullptr);
}

TEST_F(encoder_fixture, witnesses_run_print_and_text_files) {
    encoder->create_variables("x", {3});
    encoder->set_witness({1, -2, 3});
    // Only the first list is set at this point. True means that no difference was found, not that
    // two lists were compared.
    EXPECT_TRUE(encoder->check_another_witness());
    encoder->set_another_witness({1, -2, 3});
    EXPECT_TRUE(encoder->check_another_witness());
    encoder->set_another_witness({1, 2, 3});
    EXPECT_FALSE(encoder->check_another_witness());
    encoder->set_another_witness({1});
    EXPECT_FALSE(encoder->check_another_witness());  // never read beyond the second list
    encoder->set_witness({1});
    // Both lists are equal now, but a single value cannot cover the three elements of x, so
    // equality alone is not enough to pass.
    EXPECT_FALSE(encoder->check_another_witness());
    std::string log = capture.take();
    EXPECT_NE(log.find("Witness python != witness cpp"), std::string::npos);
    EXPECT_NE(log.find("Count business var cpp > witness cpp"), std::string::npos);

    EXPECT_FALSE(encoder->run_print(""));
    EXPECT_FALSE(encoder->run_print((capture.dir() / "missing.py").string()));
    const auto program = (capture.dir() / "program.py").string();
    // The stream is a temporary and is destroyed at the end of this statement, which flushes and
    // closes the file before run_print opens it.
    std::ofstream(program) << "bx.and_s(x[0], x[1])\nForalls: {}\n";
    EXPECT_TRUE(encoder->run_print(program));
    // No compiler is left behind after the run, so the encoder does not carry the program's
    // constraints into later work.
    EXPECT_TRUE(encoder->impl().compilers.empty());
    log = capture.take();
    EXPECT_NE(log.find("run print: Eval (python) file name is empty."), std::string::npos);
    EXPECT_NE(log.find("Unable to open and read eval(python) file: <"), std::string::npos);

    // Text files are named after the log file when switched on.
    capture.params().set_values_from_map({{"encd.soft_constr_to_file", "true"}, {"encd.hard_constr_to_file", "true"}});
    // A new encoder is initialised after the switches are set; the fixture's own was initialised
    // before that.
    formula_encoder files;
    ASSERT_TRUE(files.impl().init_encoder("files"));
    files.append_soft_constraint_str_to_file("a", "b", 5, true);
    // This weight, the largest signed 64-bit value, is written as the word hard_weight, while 5
    // above is written in digits.
    files.append_soft_constraint_str_to_file("c", "d", 0x7FFFFFFFFFFFFFFFull, false);
    files.append_hard_constraint_str_to_file("e", "f");
    // Both soft constraints land in one file, four lines each: expression, Foralls text, weight
    // and min flag. A hard constraint has only the first two.
    EXPECT_EQ(zk::test::read_file(capture.base() + "_soft_constr.txt"), "a\nb\n5\nmin = true\nc\nd\nhard_weight\nmin = false\n");
    EXPECT_EQ(zk::test::read_file(capture.base() + "_hard_constr.txt"), "e\nf\n");
}

TEST(formula_encoder, without_initialisation_fails_harmlessly) {
    zk::test::log_capture capture("encd_plain");
    formula_encoder plain;
    EXPECT_FALSE(plain.create_variables("x", {2}));
    EXPECT_EQ(plain.get_var_mapping(), nullptr);
    EXPECT_FALSE(plain.check_another_witness());
    // The call returns nothing to test, so the missing file is the sign that an encoder without
    // initialisation writes no report.
    plain.save_metrics_json((capture.dir() / "none.json").string());
    EXPECT_FALSE(std::filesystem::exists(capture.dir() / "none.json"));
}

}  // namespace
