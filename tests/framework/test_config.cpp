/*
 * Checks how parameter values travel between text and the parameter manager, first through the
 * line scanner and the number writer alone, then through config files and JSON messages. The
 * fixture adds a small table of parameters with known types and ranges to a manager whose log can
 * be read back. Reading the log with take also removes it, so each check sees just the messages
 * since the previous take. Round trips load into a second manager, where a changed value can only
 * have come from the exported text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/config/config_file.h"
#include "framework/params/framework_params.h"
#include "framework/util/text_utils.h"
#include "framework/params/param_manager.h"
#include "log_capture.h"

namespace {

using zk::store::param;
using zk::store::param_desc;
using zk::store::param_table;
using zk::store::value_type;
using pairs = std::vector<std::pair<std::string, std::string>>;

// Pairs are kept in a vector in the order of the callbacks, so that repeated keys and their order
// stay visible; a map would hide them.
pairs scan(const std::string& text) {
    pairs out;
    zk::config::scan_config_text(text, [&](const std::string& k, const std::string& v) { out.emplace_back(k, v); });
    return out;
}

TEST(ConfigScanner, LineForms) {
    struct Case { std::string text; pairs expected; };
    // The scanner reports raw pairs and leaves their meaning to the caller, which is why "dup"
    // appears twice. The text with a NUL is built with its length of 17, since a plain literal
    // would be cut at the NUL and lose b and c.
    for (const Case& c : {
             Case{"a=1", {{"a", "1"}}},
             Case{"a=", {}},                                   // two... three characters, empty value
             Case{"ab", {}},                                   // shorter than 3
             Case{"# x = 1\n[section]\n// y = 2", {}},         // comments and sections
             Case{"key = word # comment", {{"key", "word"}}},
             Case{"key = #hash", {{"key", "#hash"}}},           // a value may begin with '#'
             Case{"key = a#b", {{"key", "a"}}},                 // '#' after the first character ends it
             Case{"key = \"two words\" # c", {{"key", "two words"}}},
             Case{"key = \"open quote rest", {{"key", "open quote rest"}}},
             Case{"key = \"\"", {}},                            // empty quoted value sets nothing
             Case{"key =    ", {}},
             Case{"no equals sign", {}},
             Case{"key\t=\tv1\tv2", {{"key", "v1"}}},           // a tab ends the value
             Case{"  \t indented = yes", {{"indented", "yes"}}},
             Case{"a = 1\r\nb = 2\r\n\r\n\nc = 3\rd = 4", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}},
             Case{"k=v=w", {{"k", "v=w"}}},
             Case{"dup = 1\ndup = 2", {{"dup", "1"}, {"dup", "2"}}},
             Case{std::string("a = 1\0b = 2\nc = 3", 17), {{"a", "1"}, {"b", "2"}, {"c", "3"}}},  // NUL ends a line
             Case{"=value", {}},                                 // no key end after the first character
         }) {
        EXPECT_EQ(scan(c.text), c.expected) << '[' << c.text << ']';
    }
}

// The comparison is exact, not near. 1/3 needs more digits than the usual six, and 5e-324 is the
// smallest positive double, which a fixed-point format would turn into zero.
TEST(ConfigScanner, DoubleTextsReadBackExactly) {
    for (double v : {1e-9, 0.1, 1.0 / 3.0, -2.5e300, 5e-324, 123456789.0, 0.0}) {
        std::string text = zk::config::write_double(v);
        EXPECT_EQ(zk::string_to_double(text), v) << text;
    }
}

// The ids show up in expected log texts, such as "<cfg.locked>(2006)" and "<cfg.text>(2007)", so
// renumbering them means changing those strings too.
constexpr param kInt = 2001, kDouble = 2002, kTol = 2003, kString = 2004, kFlag = 2005, kLocked = 2006,
                kQuoted = 2007;

// The narrow ranges make clamping visible: 500 for cfg.count ends as 100. The final true on
// cfg.locked makes that row read-only.
param_table test_table() {
    param_table t;
    t.emplace(kInt, param_desc("cfg.count", "3", "-100", "100", value_type::integer, "a count"));
    t.emplace(kDouble, param_desc("cfg.ratio", "0.5", "-1e9", "1e9", value_type::real, "a ratio"));
    t.emplace(kTol, param_desc("cfg.tol", "1e-6", "0", "1", value_type::real, "a tolerance"));
    t.emplace(kString, param_desc("cfg.name", "base", "", "", value_type::string, "a name"));
    t.emplace(kFlag, param_desc("cfg.flag", "false", "false", "true", value_type::boolean, "a flag"));
    t.emplace(kLocked, param_desc("cfg.locked", "7", "0", "10", value_type::integer, "read-only", true));
    t.emplace(kQuoted, param_desc("cfg.text", "plain", "", "", value_type::string, "free text"));
    return t;
}

class ConfigFile : public ::testing::Test {
protected:
    // The rows join those the manager already has, which is why log_file_folder can be used next
    // to them. The take drops whatever was logged during setup.
    void SetUp() override {
        pm().merge_map(test_table());
        cap.take();
    }
    zk::store::param_manager& pm() { return cap.params(); }
    std::string path(const std::string& name) { return (cap.dir() / name).string(); }
    // Binary mode keeps "\r\n" and single line ends exactly as given on every platform.
    void write(const std::string& name, const std::string& text) { std::ofstream(path(name), std::ios::binary) << text; }
    zk::test::log_capture cap{"config"};
};

// One file mixes good, clamped, read-only and unknown keys. The load still succeeds: a key that is
// refused costs a warning, not the rest of the file.
TEST_F(ConfigFile, LoadAppliesKnownKeysAndReportsTheRest) {
    write("a.cfg",
          "# comment\n[section]\ncfg.count = 500 # clamped\ncfg.name = \"a b\"\r\ncfg.locked = 1\n"
          "Cfg.Count = 9\nunknown.key = 1\ncfg.flag=yes\ncfg.tol = 1e-12\n");
    EXPECT_TRUE(pm().load_config_file(path("a.cfg")));
    EXPECT_TRUE(pm().is_config_loaded());
    EXPECT_TRUE(pm().config_file_exists());
    EXPECT_EQ(pm().get_config_file(), path("a.cfg"));
    // 500 was cut to the maximum of 100. "Cfg.Count = 9" comes later in the file but did not
    // overwrite it, because names are compared with their case.
    EXPECT_EQ(pm().get_int(kInt), 100);
    EXPECT_EQ(pm().get_string(kString), "a b");
    EXPECT_EQ(pm().get_int(kLocked), 7);
    EXPECT_TRUE(pm().get_bool(kFlag));
    EXPECT_EQ(pm().get_double(kTol), 1e-12);
    std::string log = cap.take();
    EXPECT_NE(log.find("{WARNG} |[core] Unregistered parameter: Cfg.Count"), std::string::npos) << log;
    EXPECT_NE(log.find("{WARNG} |[core] Unregistered parameter: unknown.key"), std::string::npos);
    EXPECT_NE(log.find("Parameter <cfg.locked>(2006) has read_only mode."), std::string::npos);
    EXPECT_NE(log.find("value <500> is greater than maximum <100>"), std::string::npos);
    // The raw map holds the text as it stood in the file, so "500" remains although the value is
    // 100. Refused and unknown keys leave no entry in it.
    const auto& raw = pm().get_raw_params();
    EXPECT_EQ(raw.at("cfg.count"), "500");
    EXPECT_EQ(raw.count("cfg.locked"), 0u);
    EXPECT_EQ(raw.count("unknown.key"), 0u);
}

// All three loads fail and leave the default 3 in place, but they differ in the log: a missing
// file is silent, while an empty file or a folder at that path is warned about.
TEST_F(ConfigFile, MissingEmptyAndUnreadableFiles) {
    EXPECT_FALSE(pm().load_config_file(path("missing.cfg")));
    EXPECT_FALSE(pm().config_file_exists());
    EXPECT_EQ(cap.take(), "");  // no message for a missing file
    EXPECT_FALSE(pm().is_config_loaded());
    write("empty.cfg", "");
    EXPECT_FALSE(pm().load_config_file(path("empty.cfg")));
    EXPECT_NE(cap.take().find("{WARNG} |[core] Unable to open and read CFG file: <" + path("empty.cfg") + ">"),
              std::string::npos);
    std::filesystem::create_directories(path("folder.cfg"));
    EXPECT_FALSE(pm().load_config_file(path("folder.cfg")));
    EXPECT_NE(cap.take().find("Unable to open and read CFG file"), std::string::npos);
    EXPECT_FALSE(pm().is_config_loaded());
    EXPECT_EQ(pm().get_int(kInt), 3);
}

// Every value differs from its default, so the second manager can only match if the file carried
// it.
TEST_F(ConfigFile, SaveLoadRoundTripOfEveryType) {
    pm().set_int(kInt, -42);
    pm().set_double(kDouble, 1.0 / 3.0);
    pm().set_double(kTol, 1e-9);  // "%f" would write 0.000000
    // This text has to be written in quotes: read as a bare value it would end at the '#', and
    // only "with blank" would come back.
    pm().set_string(kString, "with blank # and hash");
    pm().set_bool(kFlag, true);
    pm().set_string(zk::store::fw::log_file_folder, "");  // written as "", read back as nothing
    for (bool with_description : {false, true}) {
        const std::string file = path(with_description ? "d.cfg" : "p.cfg");
        ASSERT_TRUE(pm().save_config_file(file, with_description, {}, true));
        std::string text = zk::test::read_file(file);
        // rfind with position 0 can match only at the very start, so this tests that the file
        // begins with the header line.
        EXPECT_EQ(text.rfind("# configuration parameters\n", 0), 0u);
        // The description follows the value after a tab. As a tab ends a bare value for the
        // scanner, files with and without descriptions load the same values.
        EXPECT_NE(text.find(with_description ? "cfg.count = -42\t# a count\n" : "cfg.count = -42\n"), std::string::npos)
            << text;
        EXPECT_NE(text.find("cfg.flag = true"), std::string::npos);
        EXPECT_NE(text.find("log_file_folder = \"\""), std::string::npos);
        EXPECT_EQ(text.find("un-known"), std::string::npos);

        zk::test::log_capture other("config_other");
        other.params().merge_map(test_table());
        // An empty quoted value sets nothing on load. The target starts with "kept" so that this
        // can be told apart from setting an empty string.
        other.params().set_string(zk::store::fw::log_file_folder, "kept");
        ASSERT_TRUE(other.params().load_config_file(file));
        EXPECT_EQ(other.params().get_int(kInt), -42);
        EXPECT_EQ(other.params().get_double(kDouble), 1.0 / 3.0);
        EXPECT_EQ(other.params().get_double(kTol), 1e-9);
        EXPECT_EQ(other.params().get_string(kString), "with blank # and hash");
        EXPECT_TRUE(other.params().get_bool(kFlag));
        EXPECT_EQ(other.params().get_string(zk::store::fw::log_file_folder), "kept");
        // The read-only row is written but refused on the way back in.
        EXPECT_NE(other.take().find("Parameter <cfg.locked>(2006) has read_only mode."), std::string::npos);
    }
    // Selected ids only.
    std::string lines;
    // The function adds to the string and does not clear it, so a caller that reuses one string
    // must empty it first.
    EXPECT_TRUE(pm().save_values_in_config_str(lines, {kInt, kFlag}, false, false));
    EXPECT_EQ(lines, "cfg.count = -42\ncfg.flag = true\n");
    EXPECT_TRUE(pm().save_values_in_config_str(lines, {kFlag}, false, false));
    EXPECT_EQ(lines, "cfg.count = -42\ncfg.flag = true\ncfg.flag = true\n");  // appended
}

// The scanner ends a line at "\n" or "\r", so such a value would spill into a line of its own. The
// save leaves that one parameter out with a warning and still succeeds for the others.
TEST_F(ConfigFile, StringsThatCannotBeWrittenAreRefused) {
    for (const std::string& value : {std::string("two\nlines"), std::string("say \"hi\""), std::string("cr\rhere")}) {
        pm().set_string(kQuoted, value);
        const std::string file = path("q.cfg");
        ASSERT_TRUE(pm().save_config_file(file, false, {}, true));
        std::string text = zk::test::read_file(file);
        EXPECT_EQ(text.find("cfg.text"), std::string::npos) << text;  // no injected or broken line
        EXPECT_NE(cap.take().find("String value of parameter <cfg.text>(2007) holds a line break or a double quote"),
                  std::string::npos);
        pm().set_string(kString, "before");
        ASSERT_TRUE(pm().load_config_file(file));
        // The key is absent from the file, so the load has nothing to set and the value in memory
        // survives.
        EXPECT_EQ(pm().get_string(kQuoted), value);  // unchanged by the load
    }
}

TEST_F(ConfigFile, SaveFailures) {
    // No parameter has the id 9999, so there is nothing to write and no file is created. The count
    // in the message is the number of ids asked for, not of those found.
    EXPECT_FALSE(pm().save_config_file(path("none.cfg"), false, {9999}, false));
    EXPECT_NE(cap.take().find("Value map for Config string is empty. Filtered parameter count = <1>"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path("none.cfg")));
    // A plain file where a folder of the path should be: the folder cannot be made.
    write("blocker", "x");
    EXPECT_FALSE(pm().save_config_file(path("blocker/dir/x.cfg"), false, {}, true));
    EXPECT_NE(cap.take().find("Cannot open for writing config file: <" + path("blocker/dir/x.cfg") + ">"),
              std::string::npos);
    // Missing folders are made on the way, as for every file written through the file system.
    EXPECT_TRUE(pm().save_config_file(path("new/dir/x.cfg"), false, {kInt}, false));
    EXPECT_TRUE(pm().load_config_file(path("new/dir/x.cfg")));
    EXPECT_EQ(pm().get_raw_params().count("cfg.count"), 1u);
    EXPECT_TRUE(pm().save_config_file(path("ok.cfg"), false, {kInt}, false));
    EXPECT_NE(cap.take().find("{INFOR} |[core] Parameter values (count = 1) have been successfully written to config file: <" +
                              path("ok.cfg") + ">"),
              std::string::npos);
}

// The return value counts the parameters that were set. Broken text gives 0 and an error with the
// message size; "{}" is valid and gives 0 without any message.
TEST_F(ConfigFile, JsonMessagesIn) {
    EXPECT_EQ(pm().set_values_from_json(""), 0u);
    EXPECT_NE(cap.take().find("{ERROR} |[core] JSON format parsing error: json box error in <set values from json>. (Message size = 0)"),
              std::string::npos);
    EXPECT_EQ(pm().set_values_from_json("{bad"), 0u);
    EXPECT_NE(cap.take().find("(Message size = 4)"), std::string::npos);
    EXPECT_EQ(pm().set_values_from_json("{}"), 0u);
    EXPECT_EQ(cap.take(), "");

    // Of the eight keys five are set. cfg.tol and cfg.text have the wrong JSON type and "other" is
    // not registered. Numbers and switches may also come as strings, as "12" and "yes" do.
    unsigned n = pm().set_values_from_json(R"({"cfg.count": "12", "cfg.ratio": 2.5, "cfg.flag": "yes",
        "cfg.name": "json", "cfg.tol": 5, "cfg.text": 3, "other": 1, "cfg.locked": 500})");
    EXPECT_EQ(n, 5u);  // count, ratio, flag, name, locked (clamped)
    EXPECT_EQ(pm().get_int(kInt), 12);
    EXPECT_EQ(pm().get_double(kDouble), 2.5);
    EXPECT_TRUE(pm().get_bool(kFlag));
    EXPECT_EQ(pm().get_string(kString), "json");
    EXPECT_EQ(pm().get_double(kTol), 1e-6);      // integer for a double: refused
    EXPECT_EQ(pm().get_string(kQuoted), "plain"); // number for a string: refused
    // In contrast to a config file, a JSON message does set the read-only row, though its range
    // still holds: 500 becomes 10.
    EXPECT_EQ(pm().get_int(kLocked), 10);
    std::string log = cap.take();
    EXPECT_NE(log.find("Json: type of key <cfg.tol> is not double!"), std::string::npos);
    EXPECT_NE(log.find("Json: type of key <cfg.text> is not string!"), std::string::npos);
    // Raw texts are recorded by config file loads, not by JSON messages.
    EXPECT_EQ(pm().get_raw_params().size(), 0u);
    // 3000000000 does not fit an int, so it first becomes 2147483647 and is then cut to 100. A
    // plain wrap-around would have given a negative number.
    EXPECT_EQ(pm().set_values_from_json(R"({"cfg.count": 3000000000})"), 1u);  // saturated, then clamped
    EXPECT_EQ(pm().get_int(kInt), 100);
}

TEST_F(ConfigFile, JsonMessagesOut) {
    pm().set_double(kTol, 1e-9);
    std::string out;
    ASSERT_TRUE(pm().get_values_json(out, false, {kInt, kTol, kString, kFlag}, false));
    // The ordered type keeps the keys as they stand in the text, which the check on the first key
    // relies on; the default json type would sort them by name.
    auto j = nlohmann::ordered_json::parse(out);
    EXPECT_EQ(j.size(), 4u);
    EXPECT_TRUE(j["cfg.count"].is_number_integer());
    EXPECT_EQ(j["cfg.count"], 3);
    EXPECT_TRUE(j["cfg.tol"].is_number_float());
    EXPECT_EQ(j["cfg.tol"].get<double>(), 1e-9);
    EXPECT_EQ(j["cfg.name"], "base");
    EXPECT_EQ(j["cfg.flag"], false);
    EXPECT_EQ(j.begin().key(), "cfg.count");  // ascending id

    // The output string is replaced here, unlike in the config text function: the parser would
    // reject a second document placed behind the first.
    ASSERT_TRUE(pm().get_values_json(out, true));
    j = nlohmann::ordered_json::parse(out);
    EXPECT_FALSE(j.contains("un-known"));
    EXPECT_EQ(j["cfg.count_desc"], "a count");
    EXPECT_EQ(j["log_file_enable"], true);
    EXPECT_EQ(j["log_file_enable_desc"], "Enable/disable logging to file");

    // The export reads back into a fresh manager through a JSON message.
    zk::test::log_capture other("json_other");
    // The rows must be registered before the import, or the cfg keys would be unknown to this
    // manager.
    other.params().merge_map(test_table());
    // Just a lower bound, since the exact number depends on how many framework parameters the
    // export holds.
    EXPECT_GT(other.params().set_values_from_json(out), 0u);
    EXPECT_EQ(other.params().get_double(kTol), 1e-9);
}

}  // namespace
