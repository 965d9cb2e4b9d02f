/*
 * Checks the parameter manager: how rows are registered with their defaults, how values are
 * clamped or refused, and how they are read back, printed and copied into snapshots. The fixture
 * gives each test a new log_capture, adds the rows of test_table() to the framework's own and then
 * empties the log. Most misuse is answered with an empty value or false plus a warning, so many
 * checks come in pairs, one for the value and one for the log text. The last test goes through the
 * free access functions, first without a holder and then with one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "framework/params/framework_params.h"
#include "framework/params/param_access.h"
#include "framework/params/param_manager.h"
#include "log_capture.h"

namespace {

using zk::store::param;
using zk::store::param_desc;
using zk::store::param_table;
using zk::store::value_type;

// The ids lie above the framework's 1 to 26, so the rows do not collide and snapshots do not take
// them in by themselves.
constexpr param kInt = 1001, kBackwards = 1002, kDouble = 1003, kString = 1004, kReadOnly = 1005, kFlag = 1006,
                kRoInt = 1007, kTol = 1008;

// Each row gives name, default, minimum, maximum, kind, description and, where needed, the
// read-only mark. Default and bounds are texts that are turned into the kind of the row; an empty
// bound sets no limit.
param_table test_table() {
    param_table t;
    t.emplace(kInt, param_desc("test.threads", "4", "1", "64", value_type::integer, "worker threads"));
    // The minimum lies above the maximum on purpose, to fix the order in which the two bounds are
    // applied.
    t.emplace(kBackwards, param_desc("test.backwards", "5", "10", "3", value_type::integer, "min above max"));
    t.emplace(kDouble, param_desc("test.ratio", "0.5", "0", "1", value_type::real, "a ratio"));
    t.emplace(kString, param_desc("test.mode", "fast", "", "", value_type::string, "a mode"));
    t.emplace(kReadOnly, param_desc("test.locked", "fixed", "", "", value_type::string, "read-only text", true));
    t.emplace(kFlag, param_desc("test.flag", "yes", "false", "true", value_type::boolean, "a flag"));
    t.emplace(kRoInt, param_desc("test.locked_int", "3", "0", "9", value_type::integer, "read-only int", true));
    t.emplace(kTol, param_desc("test.tol", "1e-9", "0", "1", value_type::real, "a tolerance"));
    return t;
}

class ParamManager : public ::testing::Test {
protected:
    void SetUp() override {
        pm().merge_map(test_table());
        // Drops what registration logged, since clamping the default of kBackwards gives warnings.
        // Tests can then expect an empty log at their start.
        cap.take();
    }
    zk::store::param_manager& pm() { return cap.params(); }
    // Empties the log as well, so a second call for the same step finds nothing. Where two texts
    // are checked, take() is stored in a string first.
    bool logged(const std::string& text) { return cap.take().find(text) != std::string::npos; }
    zk::test::log_capture cap{"params"};
};

TEST_F(ParamManager, DefaultsAfterRegistration) {
    EXPECT_EQ(pm().get_int(kInt), 4);
    EXPECT_EQ(pm().get_double(kDouble), 0.5);
    EXPECT_EQ(pm().get_double(kTol), 1e-9);
    EXPECT_EQ(pm().get_string(kString), "fast");
    EXPECT_EQ(pm().get_string(kReadOnly), "fixed");  // read-only rows still get their default
    EXPECT_TRUE(pm().get_bool(kFlag));
    // 5 is raised to the minimum 10 and then lowered to the maximum 3.
    EXPECT_EQ(pm().get_int(kBackwards), 3);  // the default is clamped too
    // Framework defaults.
    namespace fw = zk::store::fw;
    EXPECT_TRUE(pm().get_bool(fw::log_file_enable));
    EXPECT_TRUE(pm().get_bool(fw::log_console_enable));
    EXPECT_FALSE(pm().get_bool(fw::log_vs_enable));
    EXPECT_FALSE(pm().get_bool(fw::log_stdout_dumped));
    EXPECT_FALSE(pm().get_bool(fw::log_func_name));
    EXPECT_FALSE(pm().get_bool(fw::log_thread_id));
    EXPECT_EQ(pm().get_string(fw::log_console_output_level), "info");
    EXPECT_EQ(pm().get_string(fw::log_syslog_output_level), "info");
    EXPECT_EQ(pm().get_string(fw::log_file_folder), "logs");
    EXPECT_EQ(pm().get_string(fw::syslog_server), "");
    EXPECT_EQ(pm().get_inverse_param("input_cnf_file"), fw::input_cnf_file);
    EXPECT_EQ(pm().get_inverse_param("mpsc_out_mps_file_saving"), 26u);
    EXPECT_EQ(pm().get_param_desc(fw::syslog_server).description, "IP address or hostname of linux syslog server");
    EXPECT_EQ(zk::store::framework_param_table().size(), 25u);  // ids 1..26 without 14
    // Reading registered parameters by their own kind logs nothing.
    EXPECT_EQ(cap.take(), "");
}

TEST_F(ParamManager, ClampingAndInvalidNumbers) {
    // warning is null where the value lies within its bounds, ends included, and nothing may be
    // logged. For kBackwards the minimum comes first: 0 becomes 10 and then 3, with a warning for
    // each step, while 50 meets just the maximum.
    struct IntCase { param p; int in; int stored; const char* warning; };
    for (const IntCase& c : {
             IntCase{kInt, 0, 1, "Setting <int> parameter <test.threads>: value <0> is less than minimum <1>. Value will be equal to minimum."},
             IntCase{kInt, 100, 64, "Setting <int> parameter <test.threads>: value <100> is greater than maximum <64>. Value will be equal to maximum."},
             IntCase{kInt, 64, 64, nullptr},
             IntCase{kInt, 1, 1, nullptr},
             IntCase{kBackwards, 0, 3, "value <10> is greater than maximum <3>"},  // both steps, ends at max
             IntCase{kBackwards, 7, 3, "value <7> is less than minimum <10>"},
             IntCase{kBackwards, 50, 3, "value <50> is greater than maximum <3>"},
         }) {
        // A clamped value still counts as set, so the answer is true.
        EXPECT_TRUE(pm().set_int(c.p, c.in)) << c.in;
        EXPECT_EQ(pm().get_int(c.p), c.stored) << c.in;
        std::string log = cap.take();
        if (c.warning) {
            EXPECT_NE(log.find(c.warning), std::string::npos) << log;
        } else {
            EXPECT_EQ(log, "");
        }
    }
    // The table holds one text for each case, so the first of the two warnings for 0 is checked
    // here.
    EXPECT_TRUE(pm().set_int(kBackwards, 0));
    EXPECT_NE(cap.take().find("value <0> is less than minimum <10>"), std::string::npos);

    struct DoubleCase { double in; double stored; bool ok; };
    const double inf = std::numeric_limits<double>::infinity();
    // Infinities compare like other numbers and end at the nearest bound: inf gives 1 and -inf
    // gives 0.
    for (const DoubleCase& c : {DoubleCase{-0.5, 0.0, true}, DoubleCase{2.0, 1.0, true}, DoubleCase{0.25, 0.25, true},
                                DoubleCase{inf, 1.0, true}, DoubleCase{-inf, 0.0, true}}) {
        EXPECT_EQ(pm().set_double(kDouble, c.in), c.ok) << c.in;
        EXPECT_EQ(pm().get_double(kDouble), c.stored) << c.in;
    }
    cap.take();
    // NaN passes no bound test: refused with a warning, the value stays.
    EXPECT_FALSE(pm().set_double(kDouble, std::nan("")));
    // 0 is what the last case, -inf, left behind.
    EXPECT_EQ(pm().get_double(kDouble), 0.0);
    EXPECT_TRUE(logged("{WARNG} |[core] Setting <double> parameter <test.ratio>: value is NaN. Value will not be set."));
    // The text form leads to the same refusal, so NaN cannot get in through a string.
    EXPECT_FALSE(pm().set_value_from_string(kDouble, "nan"));
    EXPECT_EQ(pm().get_double(kDouble), 0.0);
}

TEST_F(ParamManager, StringMinimumAndReadOnly) {
    param_table t;
    t.emplace(1100, param_desc("test.word", "m", "k", "", value_type::string, "lexicographic minimum"));
    pm().merge_map(t);
    // "abc" sorts before "k". A string below its minimum is refused and the old value stays, where
    // a number would be raised to the bound.
    EXPECT_FALSE(pm().set_string(1100, "abc"));
    EXPECT_EQ(pm().get_string(1100), "m");
    EXPECT_TRUE(logged("Setting <string> parameter <test.word>: value <abc> is less than minimum <k>. Value will not be set."));
    // The minimum itself is allowed.
    EXPECT_TRUE(pm().set_string(1100, "k"));
    EXPECT_TRUE(pm().set_string(kString, ""));  // empty minimum admits every text
    EXPECT_EQ(pm().get_string(kString), "");

    EXPECT_FALSE(pm().set_string(kReadOnly, "other"));
    EXPECT_TRUE(logged("Parameter <test.locked>(1005) has <read_only> mode."));
    EXPECT_FALSE(pm().set_int(kRoInt, 5));
    EXPECT_EQ(pm().get_int(kRoInt), 3);
    EXPECT_FALSE(pm().set_value_from_string(kRoInt, "5"));
    // Here read_only has no angle brackets, unlike in the warning of set_string() above. Both
    // wordings are checked, so changing one in the manager breaks its test.
    EXPECT_TRUE(logged("Parameter <test.locked_int>(1007) has read_only mode."));
    // A refused entry is not counted.
    EXPECT_EQ(pm().set_values_from_map({{"test.locked", "x"}}), 0u);
    EXPECT_EQ(pm().get_string(kReadOnly), "fixed");
    // JSON messages are not checked for read-only: the value changes and counts.
    EXPECT_EQ(pm().set_values_from_json(R"({"test.locked": "via json", "test.locked_int": 12})"), 2u);
    EXPECT_EQ(pm().get_string(kReadOnly), "via json");
    // 12 is above the maximum of 9: leaving out the read-only check does not leave out the bounds.
    EXPECT_EQ(pm().get_int(kRoInt), 9);  // still clamped
}

TEST_F(ParamManager, WrongKindsAndUnknownIds) {
    // Kinds are not converted: the flag is true, yet reading it as an integer gives 0 and a
    // warning.
    EXPECT_EQ(pm().get_int(kFlag), 0);
    EXPECT_TRUE(logged("{WARNG} |[core] This parameter <test.flag>(1006) is missing in map of <integer>."));
    // Two lines are logged, one for the id without a row and one for the missing value, where
    // "un-known" takes the place of the name. Both are read from one stored text.
    EXPECT_EQ(pm().get_string(4242), "");
    std::string log = cap.take();
    EXPECT_NE(log.find("Unregistered parameter: <4242>"), std::string::npos);
    EXPECT_NE(log.find("This parameter <un-known>(4242) is missing in map of <string>."), std::string::npos);
    // Writing with the wrong kind is refused too, even though 1.0 would fit an integer.
    EXPECT_FALSE(pm().set_double(kInt, 1.0));
    EXPECT_TRUE(logged("This setting parameter <test.threads>(1001) is missing in map of <double>."));
    EXPECT_EQ(pm().get_int(kInt), 4);
    EXPECT_EQ(pm().get_param_name(0), "");
    log = cap.take();
    EXPECT_NE(log.find("Unknown parameter: <0>"), std::string::npos);
    EXPECT_NE(log.find("Unable to get name for unknown parameter: <0>"), std::string::npos);
    // 0 is the answer for a name that is not found. It is the id of the placeholder row, so it
    // cannot be mistaken for a real parameter.
    EXPECT_EQ(pm().get_inverse_param("Test.Threads"), 0u);  // case-sensitive
    EXPECT_TRUE(logged("Unregistered parameter: Test.Threads"));
    EXPECT_FALSE(pm().has_value(0, value_type::string));
    EXPECT_TRUE(pm().has_value(kInt, value_type::integer));
    EXPECT_FALSE(pm().has_value(kInt, value_type::real));

    // A snapshot store answers misses with the kind's empty value.
    auto snap = pm().create_param_store([](param) { return false; });
    EXPECT_EQ(snap->get_int(kInt), 0);
    EXPECT_TRUE(logged("Integer value with name <test.threads>(1001) does not exist!"));
    EXPECT_EQ(&snap->get_string(999), &snap->get_string(998));  // one lasting empty text
    EXPECT_EQ(snap->get_string(999), "");
}

TEST_F(ParamManager, DuplicateRegistrations) {
    param_table again;
    // The two ways to collide: a known id under a new name, and a new id under a known name.
    again.emplace(kInt, param_desc("test.other", "9", "0", "99", value_type::integer, "same id"));
    again.emplace(1200, param_desc("test.threads", "7", "0", "99", value_type::integer, "same name"));
    // 10 is neither the old default 4 nor the new one 9, so the check below shows that registering
    // again does not reset a value.
    pm().set_int(kInt, 10);
    cap.take();
    pm().merge_map(again);
    std::string log = cap.take();
    EXPECT_NE(log.find("Such key(1001) already exists in map. Value<test.other> will not be added."), std::string::npos);
    EXPECT_NE(log.find("Such key(test.threads) already exists in inverse map. Value<1200> will not be added."),
              std::string::npos);
    EXPECT_EQ(pm().get_int(kInt), 10);  // first row and value kept
    EXPECT_EQ(pm().get_param_desc(kInt).key, "test.threads");
    EXPECT_EQ(pm().get_inverse_param("test.threads"), kInt);
    // The row was added although its name was not: the name still leads to kInt, and the new row
    // answers by id alone.
    EXPECT_EQ(pm().get_int(1200), 7);  // reachable by id
}

TEST_F(ParamManager, TextForms) {
    std::string out;
    EXPECT_TRUE(pm().get_value_text(kDouble, out));
    // Real values are written with six decimals.
    EXPECT_EQ(out, "0.500000");
    EXPECT_TRUE(pm().get_value_text(kFlag, out));
    EXPECT_EQ(out, "true");
    pm().set_int(kInt, -0);
    pm().set_int(kInt, 12);
    EXPECT_TRUE(pm().get_value_text(kInt, out));
    EXPECT_EQ(out, "12");

    std::string line;
    pm().format_value_line(kInt, pm().get_param_desc(kInt), line, false);
    // 12 differs from the default, so the default follows in round brackets with a star. The
    // bounds come last.
    EXPECT_EQ(line, "[1001] test.threads                     = 12         (4)*   [1, 64]");
    pm().format_value_line(kString, pm().get_param_desc(kString), line, true);
    // With true as the last argument the description is added after a tab. The line is replaced
    // and not extended, so one string serves all three calls.
    EXPECT_EQ(line, "[1004] test.mode                        = fast               \t# a mode");
    pm().format_value_line(kDouble, pm().get_param_desc(kDouble), line, false);
    // An unchanged value shows no default and no star. The number is written in short form here,
    // not as the "0.500000" of get_value_text().
    EXPECT_EQ(line, "[1003] test.ratio                       = 0.5           [0, 1]");

    cap.take();
    pm().print_values(false);
    std::string log = cap.take();
    const std::size_t rows = pm().registered_count();
    EXPECT_EQ(rows, 26u + 8u);  // placeholder, 25 framework rows, 8 test rows
    EXPECT_NE(log.find("{INFOR} |[core] Parameter values (count = 34):"), std::string::npos);
    EXPECT_NE(log.find("[index] <name>                          = <value>    (default_value)*=<changed> [min, max]"),
              std::string::npos);
    EXPECT_EQ(log.find("un-known"), std::string::npos);  // no line for id 0
    EXPECT_NE(log.find(std::string(100, '-')), std::string::npos);
    EXPECT_NE(log.find("{NOTIC} |[core] Statistics of Parameter Manager values (amount): key params:[34]"),
              std::string::npos);
}

TEST_F(ParamManager, ArgumentMapsAndSnapshots) {
    EXPECT_EQ(pm().set_values_from_map({}), 0u);
    EXPECT_EQ(cap.take(), "");
    // Three of the four entries count: "nope" is not registered, while 200 is clamped to 64 and
    // still counts.
    EXPECT_EQ(pm().set_values_from_map({{"test.threads", "200"}, {"nope", "1"}, {"test.flag", "no"},
                                        {"test.ratio", "0.125"}}),
              3u);
    EXPECT_EQ(pm().get_int(kInt), 64);
    EXPECT_FALSE(pm().get_bool(kFlag));
    EXPECT_EQ(pm().get_double(kDouble), 0.125);
    // The raw map keeps the text as it was given, before clamping, and leaves unknown names out.
    EXPECT_EQ(pm().get_raw_params().at("test.threads"), "200");
    EXPECT_EQ(pm().get_raw_params().count("nope"), 0u);

    // From 1001 up this picks 1001 to 1003, so kInt and kDouble are in and kString, 1004, is out.
    auto snap = pm().create_param_store([](param p) { return p - 1001 < 3; });
    pm().set_int(kInt, 2);
    EXPECT_EQ(snap->get_int(kInt), 64);  // a snapshot does not follow later changes
    EXPECT_TRUE(snap->contains(kDouble, value_type::real));
    EXPECT_FALSE(snap->contains(kString, value_type::string));
    EXPECT_TRUE(snap->contains(zk::store::fw::log_file_folder, value_type::string));  // ids up to 26 always
    auto none = pm().create_param_store([](param) { return false; });
    // The framework's rows are copied even when the filter refuses every id.
    EXPECT_TRUE(none->contains(zk::store::fw::log_time, value_type::boolean));
    EXPECT_FALSE(none->contains(kInt, value_type::integer));

    // Puts the defaults back over the changed values: kInt goes from 2 to 4 and kFlag from false
    // to true.
    pm().set_default_values();
    EXPECT_EQ(pm().get_int(kInt), 4);
    EXPECT_TRUE(pm().get_bool(kFlag));
}

TEST(ParamAccess, ThroughThePublishedHolder) {
    // These first checks need a process without a published holder, so the capture must not be
    // created before them.
    EXPECT_EQ(zk::store::get_int(zk::store::fw::log_time), 0);  // no holder: defaults
    EXPECT_FALSE(zk::store::get_bool(zk::store::fw::log_time));
    EXPECT_EQ(zk::store::get_string(zk::store::fw::log_file_folder), "");
    EXPECT_EQ(zk::store::get_double(1), 0.0);
    // There is no manager to take the rows, so the call reports false and the rows are lost. That
    // is why they are registered again below.
    EXPECT_FALSE(zk::store::merge_map(test_table()));
    zk::test::log_capture cap("access");
    EXPECT_TRUE(zk::store::get_bool(zk::store::fw::log_file_enable));
    EXPECT_EQ(zk::store::get_string(zk::store::fw::log_file_folder), "logs");
    zk::store::merge_map(test_table());
    EXPECT_EQ(zk::store::get_int(kInt), 4);
    EXPECT_EQ(zk::store::get_double(kDouble), 0.5);
    // With a holder the answer is still 0, but now the unknown id is also reported in the log.
    EXPECT_EQ(zk::store::get_int(77777), 0);
    EXPECT_NE(cap.take().find("Unregistered parameter: <77777>"), std::string::npos);
}

}  // namespace
