// Input files and PCS parameter regions, with a live parameter manager.
#include <gtest/gtest.h>

#include "cnf/cnf_storage.h"
#include "cnf/input_data.h"
#include "cnf/witness_data.h"
#include "cnf_test_support.h"
#include "framework/app/manager_holder.h"

using zk::input_data;
using zk::store::value_type;

namespace {

// These ids are the table keys below and must come back in the param field of the parsed units.
constexpr zk::store::param k_rounds = 2901, k_flag = 2902, k_size = 2903;

// A manager holder with three parameters under the "ksat." prefix.
struct pcs_fixture : ::testing::Test {
    // As a fixture member, the scope is created anew for each test and keeps the parameter manager
    // alive until that test ends.
    zk::manager_holder_scope scope;
    pcs_fixture() {
        zk::store::param_table rows;
        rows[k_rounds] = zk::store::param_desc("ksat.eliminate_rounds", "2", "0", "100", value_type::integer, "r");
        rows[k_flag] = zk::store::param_desc("ksat.flag", "false", "false", "true", value_type::boolean, "f");
        rows[k_size] = zk::store::param_desc("ksat.size", "1", "-100", "100", value_type::integer, "s");
        // Until this merge the parser cannot resolve the three names to ids.
        scope.params().merge_map(rows);
    }
};

}  // namespace

// Blanks inside an item are dropped, so "1 0" reads as 10, and an item that is no number reads as
// 0. The empty items in {,3,,-4,} leave a single 0 in front. A boolean parameter gets the values
// {0, 1} even when its list says {x}. A missing blank after the name, an empty list or an empty
// default rejects the line.
TEST_F(pcs_fixture, ParameterLines) {
    struct pcs_case {
        const char* line;
        bool accepted;
        zk::store::param param;
        std::vector<std::int32_t> values;
        std::int32_t def;
    };
    const pcs_case cases[] = {
        {"eliminate_rounds {1, 2, 4} [2]", true, k_rounds, {1, 2, 4}, 2},
        {"flag {0,1} [yes]", true, k_flag, {0, 1}, 1},
        {"flag {x} [no]", true, k_flag, {0, 1}, 0},
        {"size {1 0, 2 0} [20]", true, k_size, {10, 20}, 20},
        {"size {1, abc} [7] trailing text", true, k_size, {1, 0}, 7},
        {"size {,3,,-4,} [-4]", true, k_size, {0, 3, -4}, -4},
        {"size{1,2}[1]", false, 0, {}, 0},
        {"size {} [1]", false, 0, {}, 0},
        {"size {1,2} []", false, 0, {}, 0},
        {"size {1,2}", false, 0, {}, 0},
        {"unknown {1,2} [1]", false, 0, {}, 0},
        {"# size {1,2} [1]", false, 0, {}, 0},
        {"// size {1,2} [1]", false, 0, {}, 0},
    };
    for (const auto& c : cases) {
        input_data in;
        // The short first line with its CRLF ending must be skipped without adding a unit or
        // spoiling the line after it.
        in.set_pcs_data(std::string("c\r\n") + c.line + "\n");
        EXPECT_EQ(in.parse_pcs_data("ksat."), c.accepted) << c.line;
        const auto& units = in.get_region()->units;
        // Asserted, not just expected, because units[0] is read next.
        ASSERT_EQ(units.size(), c.accepted ? 1u : 0u) << c.line;
        if (c.accepted) {
            EXPECT_EQ(units[0].param, c.param) << c.line;
            EXPECT_EQ(units[0].values, c.values) << c.line;
            EXPECT_EQ(units[0].default_value, c.def) << c.line;
        }
    }
}

// Every line that names a parameter (a name followed by a blank) has its
// key looked up, also when its values or default are missing afterwards; a
// line without a blank after the name names none.
TEST(InputData, EveryNamedLineIsLookedUp) {
    struct lookup_case {
        const char* line;
        const char* key;  // nullptr: no lookup
    };
    const lookup_case cases[] = {
        {"nosuch {} [1]", "ksat.nosuch"},       {"nosuch {1,2} []", "ksat.nosuch"},
        {"nosuch {1,2}", "ksat.nosuch"},        {"nosuch 1,2 1", "ksat.nosuch"},
        {"size {1,2} [1]", "ksat.size"},        {"size{1,2}[1]", nullptr},
        {"# size {1,2} [1]", nullptr},          {"// size {1,2} [1]", nullptr},
    };
    for (const auto& c : cases) {
        // Collects the keys passed to the callback, so the test sees lookups for lines that are
        // rejected later.
        std::vector<std::string> asked;
        input_data in;
        in.set_pcs_data(std::string(c.line) + "\n");
        const bool accepted =
            in.parse_pcs_data("ksat.", [&](const std::string& key, zk::store::param& id, zk::store::param_desc& desc) {
                // Recorded before the known-key check, so failed lookups are counted too.
                asked.push_back(key);
                if (key != "ksat.size") return false;
                // A callback that returns true must also fill in the id and the description, since
                // the parser takes both from here.
                id = 7;
                desc = zk::store::param_desc(key, "1", "0", "9", value_type::integer, "s");
                return true;
            });
        // Just one row has both a known key and complete values and default; being looked up does
        // not make a line accepted.
        EXPECT_EQ(accepted, std::string(c.line) == "size {1,2} [1]") << c.line;
        // Comparing whole vectors also checks the count: a named line is looked up exactly once.
        if (c.key)
            EXPECT_EQ(asked, std::vector<std::string>{c.key}) << c.line;
        else
            EXPECT_TRUE(asked.empty()) << c.line;
    }
}

TEST_F(pcs_fixture, RegionIsRebuiltInPlace) {
    input_data in;
    // Taken before any parsing, to check that later parses refill this same object and do not swap
    // in a new one.
    auto region = in.get_region();
    // Mixes both line endings and puts an unknown name in the middle. That line is skipped and the
    // other two still count, so parsing succeeds.
    in.set_pcs_data("eliminate_rounds {1,2} [1]\nunknown {1} [1]\r\nsize {3} [3]\n");
    ASSERT_TRUE(in.parse_pcs_data("ksat."));
    ASSERT_TRUE(in.parse_pcs_data("ksat."));
    EXPECT_EQ(region->units.size(), 2u);  // not doubled; holders see the same region
    EXPECT_EQ(in.get_region(), region);
    in.set_pcs_data("# only comments\nab\n");
    // A parse that finds no usable line returns false and also empties the region, so no units of
    // the previous data stay behind.
    EXPECT_FALSE(in.parse_pcs_data("ksat."));
    EXPECT_TRUE(region->units.empty());
}

TEST_F(pcs_fixture, StorageSwitchesComeFromTheFrameworkParameters) {
    // Parameter 22 controls clause cleaning and 23 the variable names, as the checks below show. A
    // storage reads both when it is constructed, so they must be set first.
    ASSERT_TRUE(scope.params().set_bool(22, true));
    zk::cnf_storage a;
    EXPECT_TRUE(a.is_cleaning_clauses());
    EXPECT_FALSE(a.is_show_var_mapping());
    ASSERT_TRUE(scope.params().set_bool(23, true));
    ASSERT_TRUE(scope.params().set_bool(22, false));
    // At this point a still has cleaning on while the manager says off, so the result shows which
    // of the two sources wins.
    zk::wcnf_storage w(a);  // current values win over the copied switches
    EXPECT_FALSE(w.is_cleaning_clauses());
    EXPECT_TRUE(w.is_show_var_mapping());
    EXPECT_TRUE(a.is_cleaning_clauses());  // existing storages keep theirs
}

TEST(InputData, FileReadingMessages) {
    cnf_test::scratch_dir dir;
    struct read_case {
        const char* what;
        std::string path;
        bool ok;
        const char* message;
    };
    const read_case cases[] = {
        {"empty path", "", false, "Input PCS path is empty."},
        {"absent", dir.file("none.pcs"), false, "Unable to open and read PCS file: <"},
        {"empty file", dir.write("e.pcs", ""), false, "Unable to open and read PCS file: <"},
        {"read", dir.write("r.pcs", "size {1} [1]\n"), true, "PCS file opened successfully: <"},
    };
    for (const auto& c : cases) {
        cnf_test::log_capture log;
        input_data in;
        EXPECT_EQ(in.read_region_from_file(c.path), c.ok) << c.what;
        EXPECT_TRUE(log.has(c.message)) << c.what << "\n" << log.all();
        // The path is remembered even when reading failed.
        EXPECT_EQ(in.get_pcs_file_name(), c.path);
    }
    cnf_test::log_capture log;
    input_data in;
    in.set_cnf_file_name(dir.file("absent.cnf"));
    EXPECT_FALSE(in.read_cnf_data_from_file());
    // The success message must not be logged for a file that could not be read.
    EXPECT_FALSE(log.has("CNF file opened successfully"));
    // No PCS text has been set on this object yet, so parsing stops with a message of its own.
    EXPECT_FALSE(in.parse_pcs_data("ksat."));
    EXPECT_TRUE(log.has("PCS data is empty."));
    // Without a parameter manager no key is known.
    in.set_pcs_data("size {1,2} [1]\n");
    // This test does not use the fixture, so the same kind of line that parses there is refused
    // here.
    EXPECT_FALSE(in.parse_pcs_data("ksat."));
}

// With a manager holder published, files go through its file system and the
// witness file lands next to its log file.
TEST_F(pcs_fixture, FilesThroughTheHolder) {
    cnf_test::scratch_dir dir;
    input_data in;
    in.set_cnf_file_name(dir.write("h.cnf", "p cnf 1 1\n1 0\n"));
    EXPECT_TRUE(in.read_cnf_data_from_file());
    // The text is kept byte for byte, including the final newline.
    EXPECT_EQ(in.get_cnf_data(), "p cnf 1 1\n1 0\n");

    zk::cnf_storage s;
    s.set_variable_count(1);
    s.set_clause_count(1);
    s.add_clause({1});
    EXPECT_TRUE(s.save_to_file(dir.file("h_out"), zk::input_data_format::cnf, nullptr));
    EXPECT_EQ(cnf_test::read_file(dir.file("h_out.cnf")), "c name cnf\np cnf 1 1\n1 0\n");

    // Must come before print, because the witness path is built from the log path: logs/run, then
    // the algorithm name in parentheses, the input file name and .wd.
    ASSERT_TRUE(scope.log().set_log_file(dir.file("logs/run")));
    zk::wit::witness_data w;
    // Just the second of the three switches is on, and with it print writes the witness file.
    w.set_output_switches(false, true, false);
    w.set_variable_count(2);
    w.set_witness({-1, 2});
    w.set_res_status(zk::result_status::sat);
    w.set_algorithm_name("glcs");
    w.set_input_file_name("q.cnf");
    EXPECT_TRUE(w.print({}));
    // The value line closes with 0 and has no newline after it.
    EXPECT_EQ(cnf_test::read_file(dir.file("logs/run_(glcs)_q.cnf.wd")),
              "c name q.cnf \nc vars 2\ns SATISFIABLE\nv -1 2 0");
}
