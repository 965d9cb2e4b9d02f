/*
 * Checks the JSON wrapper in three respects: what an unparsable text leaves behind, which JSON
 * types each typed getter accepts, and how boxes are built, nested and written out. Getters report
 * failure by returning false and logging a message, and the output variable keeps its old value.
 * The tests therefore fill that variable with a marker first and read the log after each call.
 * Built boxes are checked by parsing their dump with nlohmann json directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/json/json_box.h"
#include "log_capture.h"

namespace {

using zk::json_box;

// The captured log must exist before any box is made, because parse errors are logged right in the
// constructor.
class JsonBox : public ::testing::Test {
protected:
    zk::test::log_capture cap{"json"};
};

TEST_F(JsonBox, BrokenTextLeavesInvalidBox) {
    for (const char* text : {"", "{", "{\"a\": }", "[1,2"}) {
        json_box box(text);
        EXPECT_FALSE(box.is_valid()) << text;
        std::string log = cap.take();
        EXPECT_NE(log.find("{ERROR} |[core] JSON format error! Message: " + std::string(text)), std::string::npos)
            << log;
        // The marker 3 must survive the failed getter. The key list is the exception: it is
        // emptied even on failure, so it starts with one entry here.
        int v = 3;
        std::string dump;
        std::vector<std::string> keys{"x"};
        EXPECT_FALSE(box.get_int("a", v));
        EXPECT_FALSE(box.set_int("a", 1));
        EXPECT_FALSE(box.get_dump(dump));
        EXPECT_FALSE(box.get_key_list(keys));
        EXPECT_TRUE(keys.empty());
        EXPECT_EQ(v, 3);
        log = cap.take();
        std::size_t n = 0;
        // Counts the message: the four calls above, including the setter, must each log it once.
        for (std::size_t p = log.find("Json system is invalid!"); p != std::string::npos;
             p = log.find("Json system is invalid!", p + 1))
            ++n;
        EXPECT_EQ(n, 4u) << log;
    }
}

TEST_F(JsonBox, TypedGetters) {
    json_box box(R"({"n": 5, "s5": "5", "s5b": "5 ", "f": 5.0, "se": "5e3", "sneg": "-12", "splus": "+3",
                    "yes": "YES", "one": 1, "t": true, "str": "hello", "nul": null, "big": 4294967297,
                    "sbig": "2147483648", "sx": "5x"})");
    ASSERT_TRUE(box.is_valid());
    cap.take();

    struct IntCase { const char* key; bool ok; int value; const char* message; };
    // A number that is too large is saturated, so 4294967297 gives 2147483647, where cutting it to
    // 32 bits would give 1. A string is stricter: "2147483648", one above the maximum, is refused,
    // as are a plus sign and a trailing blank. 5.0 is refused because its JSON type is floating
    // point.
    for (const IntCase& c : {
             IntCase{"n", true, 5, nullptr}, IntCase{"s5", true, 5, nullptr}, IntCase{"sneg", true, -12, nullptr},
             IntCase{"big", true, 2147483647, nullptr},
             IntCase{"s5b", false, 0, "Json: in key <s5b> value <5 > is not integer!"},
             IntCase{"splus", false, 0, "Json: in key <splus> value <+3> is not integer!"},
             IntCase{"sbig", false, 0, "Json: in key <sbig> value <2147483648> is not integer!"},
             IntCase{"f", false, 0, "Json: type of key <f> is not integer!"},
             IntCase{"t", false, 0, "Json: type of key <t> is not integer!"},
             IntCase{"nul", false, 0, "Json: key <nul> is null!"},
             IntCase{"missing", false, 0, "Json: key <missing> not found!"},
         }) {
        // No case expects -99, so an untouched variable cannot be mistaken for a result.
        int v = -99;
        EXPECT_EQ(box.get_int(c.key, v), c.ok) << c.key;
        EXPECT_EQ(v, c.ok ? c.value : -99) << c.key;
        std::string log = cap.take();
        if (c.message) {
            EXPECT_NE(log.find(std::string("{WARNG} |[core] ") + c.message), std::string::npos) << log;
        } else {
            EXPECT_EQ(log, "") << c.key;
        }
    }

    struct DoubleCase { const char* key; bool ok; double value; const char* message; };
    // The integer 5 is refused as a double, while the string "5e3" is converted to 5000.
    for (const DoubleCase& c : {
             DoubleCase{"f", true, 5.0, nullptr}, DoubleCase{"se", true, 5000.0, nullptr},
             DoubleCase{"n", false, 0, "Json: type of key <n> is not double!"},
             DoubleCase{"s5b", false, 0, "Json: in key <s5b> value <5 > is not double!"},
             DoubleCase{"sx", false, 0, "Json: in key <sx> value <5x> is not double!"},
         }) {
        double v = -99;
        EXPECT_EQ(box.get_double(c.key, v), c.ok) << c.key;
        EXPECT_EQ(v, c.ok ? c.value : -99) << c.key;
        std::string log = cap.take();
        if (c.message) {
            EXPECT_NE(log.find(c.message), std::string::npos) << log;
        }
    }

    struct BoolCase { const char* key; bool ok; bool value; const char* message; };
    for (const BoolCase& c : {
             BoolCase{"t", true, true, nullptr}, BoolCase{"yes", true, true, nullptr},
             BoolCase{"one", false, false, "Json: type of key <one> is not boolean!"},
             BoolCase{"str", false, false, "Json: in key <str> value <hello> is not boolean!"},
         }) {
        // Starting from the opposite of the table value makes a success visible as a change. For
        // "one" the variable starts as true and has to stay true after the refusal.
        bool v = !c.value;
        const bool before = v;
        EXPECT_EQ(box.get_bool(c.key, v), c.ok) << c.key;
        EXPECT_EQ(v, c.ok ? c.value : before) << c.key;
        std::string log = cap.take();
        if (c.message) {
            EXPECT_NE(log.find(c.message), std::string::npos) << log;
        }
    }

    std::string s = "keep";
    EXPECT_TRUE(box.get_string("str", s));
    EXPECT_EQ(s, "hello");
    s = "keep";
    EXPECT_FALSE(box.get_string("n", s));
    EXPECT_EQ(s, "keep");
    EXPECT_NE(cap.take().find("Json: type of key <n> is not string!"), std::string::npos);
}

// An array lists its indexes as keys and a single value lists one empty key. A null root fails and
// empties the list left by the call before.
TEST_F(JsonBox, KeyListsAndOrder) {
    std::vector<std::string> keys;
    EXPECT_TRUE(json_box("[7, 8, 9]").get_key_list(keys));
    EXPECT_EQ(keys, (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_TRUE(json_box("42").get_key_list(keys));
    EXPECT_EQ(keys, (std::vector<std::string>{""}));
    EXPECT_FALSE(json_box().get_key_list(keys));  // null root
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(json_box(R"({"z": 1, "a": 2, "m": 3})").get_key_list(keys));
    EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "m"}));  // text order, not sorted

    // A default box has a null root and becomes an object with the first set call; keys are dumped
    // in the order they were added.
    json_box built;
    EXPECT_TRUE(built.set_int("b", 1));
    EXPECT_TRUE(built.set_string("a", "x"));
    std::string dump;
    EXPECT_TRUE(built.get_dump(dump));
    EXPECT_EQ(dump, "{\n    \"b\": 1,\n    \"a\": \"x\"\n}");
}

TEST_F(JsonBox, BuildersAndDump) {
    json_box box;
    box.set_bool("flag", false);
    box.set_double("tol", 1e-9);
    box.set_int_array("ids", {3, 1, 2});
    json_box child;
    child.set_string("name", "c");
    box.add_child("child", child);
    // The same null root becomes an array when the first call is push_back.
    json_box list;
    list.push_back(child);
    list.push_back(child);
    box.add_child("list", list);
    box.add_child("self", box);  // a copy of the box as it stands
    std::string dump;
    ASSERT_TRUE(box.get_dump(dump));
    auto parsed = nlohmann::ordered_json::parse(dump);
    EXPECT_EQ(parsed["flag"], false);
    EXPECT_EQ(parsed["tol"].get<double>(), 1e-9);
    EXPECT_EQ(parsed["ids"], nlohmann::ordered_json::parse("[3,1,2]"));
    EXPECT_EQ(parsed["child"]["name"], "c");
    EXPECT_EQ(parsed["list"].size(), 2u);
    EXPECT_EQ(parsed["self"]["list"].size(), 2u);
    EXPECT_FALSE(parsed["self"].contains("self"));

    json_box bad;
    // nlohmann json refuses to write strings that are not valid UTF-8. The setter accepts the
    // bytes, so the error appears only at the dump, as false and a log entry.
    bad.set_string("s", std::string("\xff\xfe", 2));  // invalid UTF-8
    dump = "old";
    EXPECT_FALSE(bad.get_dump(dump));
    EXPECT_NE(cap.take().find("{ERROR} |[core] Json dump error:"), std::string::npos);

    json_box arr("[1]");
    // Using a box as the wrong kind of container is not turned into a false return: the library's
    // exception reaches the caller.
    EXPECT_THROW(arr.set_int("k", 1), nlohmann::json::type_error);
    json_box obj("{}");
    EXPECT_THROW(obj.push_back(child), nlohmann::json::type_error);
}

}  // namespace
