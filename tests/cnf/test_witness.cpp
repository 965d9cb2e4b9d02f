// Witness records, their lines and files, and the witness interpreter.
#include <gtest/gtest.h>

#include "cnf/witness_data.h"
#include "cnf/witness_interpreter.h"
#include "cnf_test_support.h"

using zk::wit::witness_data;
using zk::wit::witness_interpreter;

namespace {

// A count of 0 stands for "as many variables as literals", so make_witness({1, -2}) declares 2
// variables. A larger or smaller count has to be passed on its own.
std::shared_ptr<witness_data> make_witness(std::vector<std::int32_t> lits, std::uint64_t vars = 0) {
    auto w = std::make_shared<witness_data>();
    // The size has to be read before the next line moves lits away.
    w->set_variable_count(vars ? vars : lits.size());
    w->set_witness(std::move(lits));
    return w;
}

// Position i - 1 holds variable i, the order check_witness asks for. With alternate the even
// variables are negative: n = 4 gives 1 -2 3 -4.
std::vector<std::int32_t> identity_witness(int n, bool alternate) {
    std::vector<std::int32_t> v;
    for (int i = 1; i <= n; ++i) v.push_back(alternate && i % 2 == 0 ? -i : i);
    return v;
}

}  // namespace

// A model gives every declared variable a value: those beyond the solver's
// (no clause held them) are false; a model that covers them stays as it is.
TEST(WitnessData, CompletesTheDeclaredVariables) {
    cnf_test::log_capture log;
    auto w = make_witness({1, -2});
    w->complete_variables(5);
    EXPECT_EQ(w->get_witness(), (std::vector<std::int32_t>{1, -2, -3, -4, -5}));
    EXPECT_EQ(w->get_variable_count(), 5u);
    EXPECT_TRUE(w->check_witness());
    // A count below the model's size cuts nothing: all 5 values stay.
    w->complete_variables(3);
    EXPECT_EQ(w->get_witness().size(), 5u);
    // One above the limit is refused with a log message; the model keeps its 5 values instead of
    // growing.
    w->complete_variables(witness_data::max_completed_variables + 1);
    EXPECT_EQ(w->get_witness().size(), 5u);
    EXPECT_TRUE(log.has("Declared variable count"));
}

// check_witness wants the literal at position i to have the magnitude i + 1, with either sign. An
// empty list fails, and so does {1, 3, -2}, where position 1 holds 3 instead of 2.
TEST(WitnessData, DefaultsResetAndCheck) {
    witness_data w;
    EXPECT_EQ(w.get_res_status(), zk::result_status::unknown);
    EXPECT_EQ(w.get_optimum_value(), -1);
    EXPECT_TRUE(w.is_empty());
    EXPECT_FALSE(w.check_witness());
    w.set_witness({1, 3, -2});
    EXPECT_FALSE(w.check_witness());
    w.set_witness({1, -2, 3});
    EXPECT_TRUE(w.check_witness());
    EXPECT_TRUE(w.is_empty());  // count still 0
    // The check looks at the literals alone: two of them pass although 5 variables are declared.
    w.set_variable_count(5);
    w.set_witness({-1, 2});
    EXPECT_TRUE(w.check_witness());
    // INT32_MIN has no positive counterpart in 32 bits, so a plain negation would overflow; the
    // check has to refuse it.
    w.set_witness({INT32_MIN});
    EXPECT_FALSE(w.check_witness());
    w.set_output_switches(true, true, true);
    w.set_res_status(zk::result_status::sat);
    w.set_algorithm_name("cdst");
    w.reset_data();
    // One false result proves that all three switches are off after the reset.
    EXPECT_FALSE(w.is_witness_output() || w.is_witness_in_file() || w.is_witness_binary_format());
    EXPECT_EQ(w.get_variable_count(), 0u);
    EXPECT_TRUE(w.get_witness().empty());
    EXPECT_TRUE(w.get_algorithm_name().empty());
    EXPECT_EQ(w.get_res_status(), zk::result_status::unknown);
}

// Each row writes one witness and compares the pieces handed to the callback as well as the start
// and end of the joined text. The index form ends in " 0"; the binary form has one character per
// variable and no end mark.
TEST(WitnessData, ValueTextLines) {
    struct text_case {
        const char* what;
        std::vector<std::int32_t> lits;
        std::uint64_t vars;
        bool binary, breaks;
        std::size_t line_count;          // lines passed to the output
        std::string expected_start;  // beginning of the text
        std::string expected_end;    // end of the text
    };
    // Even variables are false here, so the text starts with 1 -2 3 and ends with 249 -250.
    const std::vector<std::int32_t> v250 = identity_witness(250, true);
    const text_case cases[] = {
        {"250 with breaks", v250, 250, false, true, 3, "v 1 -2 3 ", " 249 -250 0"},
        {"250 without breaks", v250, 250, false, false, 3, "v 1 -2 3 ", " 249 -250 0"},
        {"cut to the count", identity_witness(5, false), 3, false, true, 1, "v 1 2 3 0", "v 1 2 3 0"},
        {"binary", {1, -2, 3}, 3, true, true, 1, "v 101", "v 101"},
        {"zero value binary", {1, -2, 3, 0, 5}, 5, true, true, 1, "v 101*1", "v 101*1"},
        {"zero value index", {1, -2, 3, 0, 5}, 5, false, true, 1, "v 1 -2 3 5 0", "v 1 -2 3 5 0"},
    };
    for (const auto& c : cases) {
        cnf_test::log_capture log;
        auto w = make_witness(c.lits, c.vars);
        w->set_output_switches(true, false, c.binary);
        std::vector<std::string> lines;
        std::string text;
        EXPECT_TRUE(w->witness_to_string(text, [&](const std::string& l) { lines.push_back(l); }, "v ", c.breaks));
        // The callback gets a piece per 100 values even when the text has no line breaks, so 250
        // values give 3 calls in both layouts.
        EXPECT_EQ(lines.size(), c.line_count) << c.what;
        EXPECT_EQ(text.substr(0, c.expected_start.size()), c.expected_start) << c.what;
        // Without this stop a shorter text would make the subtraction below wrap around and substr
        // throw.
        ASSERT_GE(text.size(), c.expected_end.size());
        EXPECT_EQ(text.substr(text.size() - c.expected_end.size()), c.expected_end) << c.what;
        // The size test comes first because some rows have only 3 literals. A zero at position 3
        // is logged in both forms; the binary text shows it as '*', the index text leaves it out.
        if (c.lits.size() > 3 && c.lits[3] == 0) {
            EXPECT_TRUE(log.has("Variable value [index = 3] is zero!")) << c.what;
        }
    }
    // Line layout of 250 values with breaks: 100 + 100 + 50, each full line ending in a blank and "\n".
    auto w = make_witness(v250);
    std::string text;
    // An empty callback is allowed; the text is still built.
    w->witness_to_string(text, {}, "v ", true);
    // If the first search finds nothing, npos + 1 wraps to 0 and the second one finds nothing
    // either, so the check of l2 covers both.
    const std::size_t l1 = text.find('\n'), l2 = text.find('\n', l1 + 1);
    ASSERT_NE(l2, std::string::npos);
    EXPECT_EQ(text[l1 - 1], ' ');
    EXPECT_EQ(text.substr(l1 + 1, 6), "v 101 ");
    EXPECT_EQ(text.substr(l2 + 1, 6), "v 201 ");
    // The last line, with its 50 values, has no line break after it.
    EXPECT_EQ(text.find('\n', l2 + 1), std::string::npos);
    // Without breaks the later parts carry no prefix.
    text.clear();
    w->witness_to_string(text, {}, "v ", false);
    // Searching from position 1 steps over the one prefix at the start.
    EXPECT_EQ(text.find("v ", 1), std::string::npos);
    // Values 100 and 101 sit on both sides of the border between two pieces; a single blank joins
    // them.
    EXPECT_NE(text.find(" -100 101 "), std::string::npos);
    // Nothing to write.
    witness_data empty;
    // A record without values returns false and must leave the caller's text as it was.
    text = "keep";
    EXPECT_FALSE(empty.witness_to_string(text, {}, "v ", true));
    EXPECT_EQ(text, "keep");
}

// print sends lines to the callback, writes the witness file, or does both, as the switches say.
// In these rows it returns true just where a file was saved: output alone gives false although its
// lines were printed.
TEST(WitnessData, PrintAndWitnessFile) {
    cnf_test::scratch_dir dir;
    struct print_case {
        const char* what;
        bool output, in_file, binary;
        std::int64_t optimum;
        zk::result_status status;
        bool log_path;
        bool result;
        std::vector<std::string> lines;  // lines passed to the output
        const char* file_suffix;         // witness file name after the log path, "" = no file
        // The whole file is compared, so the order of its lines counts: name, optimum, variable
        // count, status, values. The optimum line is absent while the value is -1.
        const char* file_text;
    };
    const print_case cases[] = {
        {"output only", true, false, false, -1, zk::result_status::sat, true, false,
         {"variable count = 3", "s SATISFIABLE", "v 1 -2 3 0"}, "", ""},
        {"file, index form", false, true, false, -1, zk::result_status::sat, true, true,
         {"Witness file successfully saved as indices(-1 2 -3 4): <"}, "_(cdst)_a.cnf.wd",
         "c name a.cnf \nc vars 3\ns SATISFIABLE\nv 1 -2 3 0"},
        {"file, binary, optimum", true, true, true, 7, zk::result_status::optimum, true, true,
         {"variable count = 3", "s OPTIMUM_FOUND", "v 101", "Witness file successfully saved in binary format[0101]: <"},
         "_(cdst)_a.cnf@optim=7.wd", "c name a.cnf \nc optimum 7\nc vars 3\ns OPTIMUM_FOUND\nv 101"},
        {"no log path", true, true, false, -1, zk::result_status::unsat, false, false,
         {"variable count = 3", "s UNSATISFIABLE", "v 1 -2 3 0"}, "", ""},
        {"nothing asked", false, false, false, -1, zk::result_status::sat, true, false, {}, "", ""},
    };
    // A log path per row keeps a file written by one row from being read as the result of another.
    int round = 0;
    for (const auto& c : cases) {
        cnf_test::log_capture log;
        const std::string log_path = dir.file("run" + std::to_string(round++));
        witness_data w;
        w.set_output_switches(c.output, c.in_file, c.binary);
        w.set_variable_count(3);
        w.set_witness({1, -2, 3});
        w.set_optimum_value(c.optimum);
        w.set_res_status(c.status);
        w.set_algorithm_name("cdst");
        w.set_input_file_name("a.cnf");
        if (c.log_path) w.set_log_file_path(log_path);
        std::vector<std::string> lines;
        EXPECT_EQ(w.print([&](const std::string& l) { lines.push_back(l); }), c.result) << c.what;
        // Stops the test on a different count, as the loop below indexes both lists with the same
        // i.
        ASSERT_EQ(lines.size(), c.lines.size()) << c.what;
        // Only the beginning of each line is compared, because the message about the saved file
        // goes on with a path that differs from run to run.
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].substr(0, c.lines[i].size()), c.lines[i]) << c.what;
        if (*c.file_suffix) {
            EXPECT_EQ(cnf_test::read_file(log_path + c.file_suffix), c.file_text) << c.what;
        }
        // Asking for a file without a log path is reported in the log, since the file name is
        // built from that path.
        if (!c.log_path && c.in_file) {
            EXPECT_TRUE(log.has("Log file name is empty! Unable to create file name for witness."));
        }
    }
    // With neither algorithm nor input name set, their places stay empty, and the default optimum
    // of -1 adds no "@optim" part.
    EXPECT_EQ(make_witness({1})->witness_file_name("L"), "L_()_.wd");
    witness_data w;
    w.set_algorithm_name("cdst");
    w.set_input_file_name("x.wcnf");
    w.set_optimum_value(12);
    EXPECT_EQ(w.witness_file_name("/logs/run"), "/logs/run_(cdst)_x.wcnf@optim=12.wd");
    // An input named with its folders: the file stays next to the log file.
    for (const char* input : {"/data/sets/x.wcnf", "sets/x.wcnf", "C:\\data\\x.wcnf", "./x.wcnf"}) {
        // Both kinds of slash count as folder separators, so all four inputs shrink to x.wcnf.
        w.set_input_file_name(input);
        EXPECT_EQ(w.witness_file_name("/logs/run"), "/logs/run_(cdst)_x.wcnf@optim=12.wd") << input;
    }
    w.set_input_file_name("x.wcnf");

    // An unwritable witness file is a warning, never a failure of the run.
    cnf_test::log_capture log;
    w.set_output_switches(false, true, false);
    w.set_variable_count(1);
    w.set_witness({1});
    // "blocker" is a regular file, so no path below it can be opened, whatever rights the test
    // runs with.
    w.set_log_file_path(dir.write("blocker", "x") + "/sub/run");
    EXPECT_FALSE(w.print({}));
    EXPECT_TRUE(log.has("{cdst} Failed to open witness file <"));
}

namespace {

// Entries are added in the given order; a name given twice would end up as one entry with the
// later index.
std::shared_ptr<zk::var_mapping> mapping_of(std::vector<std::pair<std::string, std::uint64_t>> entries) {
    auto m = std::make_shared<zk::var_mapping>();
    for (const auto& [name, index] : entries) m->add_var(name, index);
    return m;
}

}  // namespace

// Each dimension is the largest index seen at that place plus one: x[0,1] and x[1,0] make x a 2 by
// 2 array, and y[2] alone makes y 3 long. The elements no name covers stay -1.
TEST(WitnessInterpreter, BuildsTablesFromNames) {
    cnf_test::log_capture log;
    witness_interpreter wi;
    wi.set_var_mapping(mapping_of({{"x[0,1]", 5}, {"x[1,0]", 6}, {"y[2]", 7}}));
    ASSERT_TRUE(wi.build_mapping_tables(false));
    EXPECT_EQ(wi.get_node_map().size(), 3u);
    ASSERT_EQ(wi.get_name_table().size(), 2u);
    // Collected into a set so that the order of the numbers in the name table does not matter.
    std::set<std::string> names;
    for (const auto& [n, name] : wi.get_name_table()) names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"x", "y"}));
    EXPECT_EQ(wi.get_var_table().at("x").dims, (std::vector<std::int32_t>{2, 2}));
    EXPECT_EQ(wi.get_var_table().at("y").dims, (std::vector<std::int32_t>{3}));
    EXPECT_TRUE(log.has("Building variable mapping tables was completed successfully (only main vars = false)."));

    // Seven literals are needed because y[2] is tied to variable 7. Variables 1 to 4 belong to no
    // name and are ignored.
    ASSERT_TRUE(wi.apply_witness(make_witness({1, 2, 3, 4, 5, -6, 7})));
    auto x = wi.get_var_values("x");
    ASSERT_TRUE(x);
    EXPECT_EQ(x->get_shape().get_shape_info(), (std::vector<std::uint32_t>{2, 2}));
    // In C order x[0,1] is position 0 * 2 + 1 = 1 and takes true from variable 5; x[1,0] is
    // position 2 and takes false from -6.
    EXPECT_EQ(x->get_data(), (std::vector<signed char>{-1, 1, 0, -1}));
    EXPECT_TRUE(log.has("Not all elements of mdn_array_t for variable <x> were filled (2 of 4)."));
    auto y = wi.get_var_values("y");
    ASSERT_TRUE(y);
    EXPECT_EQ(y->get_data(), (std::vector<signed char>{-1, -1, 1}));
    EXPECT_TRUE(log.has("(1 of 3)"));
}

TEST(WitnessInterpreter, NameReading) {
    struct name_case {
        const char* name;
        bool accepted;
        const char* base;
        std::vector<std::int32_t> indexes;
    };
    // Outer blanks are trimmed and inner ones kept, as in "long name". A letter before the digits
    // is dropped (a5 reads as 5), a minus sign counts, and a number too large for 32 bits becomes
    // INT32_MAX.
    const name_case cases[] = {
        {"x[1, 2]", true, "x", {1, 2}},
        {"  long name [12, -3, a5]", true, "long name", {12, -3, 5}},
        {"v[7", true, "v", {}},  // list without ']' ends before the last character
        {"v[7,8", true, "v", {7}},
        {"a[]", false, "", {}},      // three characters
        {"abcd", false, "", {}},     // no bracket
        {"  [1,2]", false, "", {}},  // empty base name
        {"q[ , 4]", false, "q", {}},  // empty first index ends the reading
        {"z[99999999999]", true, "z", {INT32_MAX}},
    };
    witness_interpreter wi;
    for (const auto& c : cases) {
        std::string base;
        std::vector<std::int32_t> idx;
        const bool ok = wi.parse_var_name(c.name, false, base, idx);
        // A name without a single index is refused even if its base name can be read, as with
        // "v[7".
        const bool expect = c.accepted && !c.indexes.empty();
        EXPECT_EQ(ok, expect) << c.name;
        // Outputs are compared on success only; a refused name may leave anything in them as far
        // as this test goes.
        if (expect) {
            EXPECT_EQ(base, c.base) << c.name;
            EXPECT_EQ(idx, c.indexes) << c.name;
        }
    }
}

TEST(WitnessInterpreter, EdgeCases) {
    struct interp_case {
        const char* what;
        std::vector<std::pair<std::string, std::uint64_t>> entries;
        std::vector<std::string> aux;
        bool only_main;
        bool built;
        std::size_t nodes;
        const char* message;
    };
    // In the first row x[1] falls out because variables count from 1, and "ab" and "name" because
    // they have no index list, which leaves x[2]. The two aux rows differ only in only_main: the
    // list of auxiliary names takes effect in the build when it is true.
    const interp_case cases[] = {
        {"index 0 and names refused", {{"x[1]", 0}, {"ab", 2}, {"name", 3}, {"x[2]", 4}}, {}, false, true, 1, ""},
        {"aux skipped", {{"_pbct_aux[1,2,3]", 1}, {"x[0]", 2}}, {"_pbct_aux"}, true, true, 1, ""},
        {"aux kept", {{"_pbct_aux[1,2,3]", 1}, {"x[0]", 2}}, {"_pbct_aux"}, false, true, 2, ""},
        {"nothing usable", {{"abc", 1}}, {}, false, false, 0, "wit interpreter : Building variable mapping tables failed."},
    };
    for (const auto& c : cases) {
        cnf_test::log_capture log;
        witness_interpreter wi;
        wi.set_var_mapping(mapping_of(c.entries));
        // Set before the build, which reads the list when only main variables are wanted.
        wi.set_auxiliary_vars(c.aux);
        EXPECT_EQ(wi.build_mapping_tables(c.only_main), c.built) << c.what;
        EXPECT_EQ(wi.get_node_map().size(), c.nodes) << c.what;
        if (*c.message) {
            EXPECT_TRUE(log.has(c.message)) << c.what;
        }
    }

    // Two names on one index: the first one stays.
    {
        cnf_test::log_capture log;
        witness_interpreter wi;
        auto m = std::make_shared<zk::var_mapping>();
        m->add_var("a[0]", 1);
        m->add_var("b[0]", 1);
        wi.set_var_mapping(m);
        ASSERT_TRUE(wi.build_mapping_tables(false));
        EXPECT_EQ(wi.get_node_map().size(), 1u);
        // The name is left out of the expected text because the test does not fix which of the two
        // comes first.
        EXPECT_TRUE(log.has("Witness interpreter: such key (1) for var <"));
        EXPECT_TRUE(log.has("already found in index node map: [0]<1>=-1, var("));
    }

    // Witness checks and missing results.
    cnf_test::log_capture log;
    // One interpreter goes through all the steps below, so their order matters: each one relies on
    // the state the step before has left.
    witness_interpreter wi;
    EXPECT_FALSE(wi.build_mapping_tables(false));
    EXPECT_TRUE(log.has("Variable mapping is null."));
    EXPECT_FALSE(wi.apply_witness(make_witness({1})));
    EXPECT_TRUE(log.has("Witness interpreter does not have variable mapping tables and cannot use them."));
    wi.set_var_mapping(mapping_of({{"x[0]", 1}, {"x[1]", 3}}));
    ASSERT_TRUE(wi.build_mapping_tables(false));
    // Tables alone give no result: until a witness is applied the returned pointer is null.
    EXPECT_FALSE(wi.get_var_values("x"));
    EXPECT_TRUE(log.has("Values in index node map were empty or incorrect."));
    EXPECT_FALSE(wi.apply_witness(nullptr));
    EXPECT_FALSE(wi.apply_witness(make_witness({})));
    EXPECT_TRUE(log.has("Witness data is empty"));
    // The magnitudes are out of order, so check_witness fails before any value is taken over.
    EXPECT_FALSE(wi.apply_witness(make_witness({2, 1})));
    EXPECT_TRUE(log.has("Witness data is incorrect"));
    EXPECT_FALSE(wi.apply_witness(make_witness({1, -2})));  // key 3 beyond the witness
    // Key 3 reads position 2, while a list of two literals ends at position 1.
    EXPECT_TRUE(log.has("Key(3) and index(2) in index node map {size = 2} are incorrect."));
    EXPECT_TRUE(log.has("Index node map check is incorrect."));
    EXPECT_FALSE(wi.is_witness_applied());
    // Three literals now reach key 3. x[0] takes false from -1 and x[1] true from 3; variable 2
    // has no name.
    ASSERT_TRUE(wi.apply_witness(make_witness({-1, 2, 3})));
    auto x = wi.get_var_values("x");
    ASSERT_TRUE(x);
    EXPECT_EQ(x->get_data(), (std::vector<signed char>{0, 1}));
    EXPECT_FALSE(wi.get_var_values("nope"));
    EXPECT_TRUE(log.has("This variable name <nope> was not found. No result will be returned."));
    // The list is also consulted at lookup, so a name that gave values a moment ago is refused
    // without a new build.
    wi.set_auxiliary_vars({"x"});
    EXPECT_FALSE(wi.get_var_values("x"));
    EXPECT_TRUE(log.has("<x> is auxiliary variable name. No result will be returned."));
    wi.reset_data();
    EXPECT_FALSE(wi.get_var_mapping());
    EXPECT_FALSE(wi.is_tables_built());
    EXPECT_TRUE(wi.get_node_map().empty());
}

// A business variable with a size-1 dimension between larger ones: every
// element lands in its own place of the C-order array.
TEST(WitnessInterpreter, SizeOneDimensionsDoNotCollide) {
    auto m = std::make_shared<zk::var_mapping>();
    std::uint64_t key = 1;
    std::vector<std::int32_t> lits;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k) {
            m->add_var("g[" + std::to_string(i) + ", 0, " + std::to_string(k) + "]", key);
            // The sign follows the parity of i + k, so neighbours differ and a value in the wrong
            // place shows up. The magnitude equals the key, which keeps the witness valid.
            lits.push_back((i + k) % 2 ? static_cast<std::int32_t>(key) : -static_cast<std::int32_t>(key));
            ++key;
        }
    cnf_test::log_capture log;
    witness_interpreter wi;
    wi.set_var_mapping(m);
    ASSERT_TRUE(wi.build_mapping_tables(true));
    ASSERT_TRUE(wi.apply_witness(make_witness(lits)));
    auto g = wi.get_var_values("g");
    ASSERT_TRUE(g);
    ASSERT_EQ(g->get_item_count(), 12u);
    // The dimensions are 3, 1, 4, so the middle index adds nothing to the position: i = 2, k = 3
    // is element 11, the last of 12.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(g->get_by_pos(i * 4 + k), (i + k) % 2 ? 1 : 0) << i << "," << k;
    EXPECT_FALSE(log.has("Not all elements"));
}

// The text shows the indexes, the key in angle brackets and the value, -1 before a witness is
// applied. A node with key 0 counts as empty even when it has indexes.
TEST(WitnessInterpreter, NodeText) {
    zk::wit::index_node n({1, 2}, 3);
    EXPECT_STREQ(n.to_string(), "[1, 2]<3>=-1");
    EXPECT_FALSE(n.is_empty());
    EXPECT_TRUE(zk::wit::index_node().is_empty());
    EXPECT_TRUE(zk::wit::index_node({1}, 0).is_empty());
}
