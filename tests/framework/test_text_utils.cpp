/*
 * Table-driven checks of the text, path, time and small helper functions, pinning down their edge
 * cases. Most cases pair an input with its expected result and print the input on failure. Output
 * arguments often start with a marker such as "junk", "keep" or 7.0, which shows whether a call
 * overwrites, extends or leaves them. The clock checks use lower bounds or tolerances, since real
 * time passes while they run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "framework/util/misc_utils.h"
#include "framework/util/parse_position.h"
#include "framework/util/path_utils.h"
#include "framework/util/text_utils.h"
#include "framework/util/time_utils.h"

namespace {

using namespace zk;

TEST(TextUtils, Trim) {
    struct Case { std::string in, out; };
    // Blanks, tabs and line ends go from both ends while inner ones stay. A text made only of
    // blanks is the exception: it comes back unchanged, not empty.
    for (const Case& c : {Case{"  a b \r\n", "a b"}, Case{"   ", "   "}, Case{"", ""}, Case{"\tx", "x"},
                          Case{"x", "x"}, Case{" \n x y\t", "x y"}}) {
        std::string s = c.in;
        util::trim(s);
        EXPECT_EQ(s, c.out) << '[' << c.in << ']';
    }
}

TEST(TextUtils, ToIntAndToUint) {
    struct Case { const char* in; int value; };
    // Blanks around the number are skipped and reading ends at the first non-digit, so "12ab"
    // gives 12. A value outside the range gives 0 rather than the nearest limit, and so does a
    // leading plus. The smallest int is written as -2147483647 - 1 because the literal 2147483648
    // does not fit an int.
    for (const Case& c : {Case{" -2147483648 ", -2147483647 - 1}, Case{"2147483647", 2147483647},
                          Case{"2147483648", 0}, Case{"-2147483649", 0}, Case{"-", 0}, Case{"+12", 0},
                          Case{"007x", 7}, Case{"12ab", 12}, Case{"", 0}, Case{"abc", 0}, Case{" -0 ", 0},
                          Case{"99999999999999999999", 0}, Case{"\t42\r\n", 42}}) {
        EXPECT_EQ(util::to_int(c.in), c.value) << c.in;
    }
    struct UCase { const char* in; std::uint32_t value; };
    // The unsigned reader has the same overflow rule, 4294967296 giving 0, and a negative number
    // gives 0 instead of wrapping round.
    for (const UCase& c : {UCase{"4294967295", 4294967295u}, UCase{"4294967296", 0}, UCase{"-1", 0},
                           UCase{" 17 ", 17}, UCase{"", 0}}) {
        EXPECT_EQ(util::to_uint(c.in), c.value) << c.in;
    }
}

TEST(TextUtils, StringToDouble) {
    struct Case { const char* in; double value; };
    // The longest valid start of the text counts: "3.5abc" gives 3.5, and "1e" gives 1.0 because
    // the exponent has no digits. Overflow gives infinity, unlike the integer readers, which give
    // 0. A leading plus is refused here too.
    for (const Case& c : {Case{" 1.5 ", 1.5}, Case{"-2e3", -2000.0}, Case{"1e-7", 1e-7}, Case{".25", 0.25},
                          Case{"3.5abc", 3.5}, Case{"+1", 0.0}, Case{"", 0.0}, Case{"x", 0.0},
                          Case{"1e", 1.0}, Case{"1e400", std::numeric_limits<double>::infinity()},
                          Case{"-INF", -std::numeric_limits<double>::infinity()},
                          Case{"Infinity", std::numeric_limits<double>::infinity()}}) {
        EXPECT_EQ(string_to_double(c.in), c.value) << c.in;
    }
    // NaN is unequal to itself, so it cannot go in the table above, which compares with EXPECT_EQ.
    EXPECT_TRUE(std::isnan(string_to_double("NaN")));
    // The exact form accepts no blanks around the number. The value 7.0 must survive all three
    // failures, so a caller can preset a default.
    double out = 7.0;
    EXPECT_FALSE(text_to_double_exact(" 1", out));
    EXPECT_FALSE(text_to_double_exact("1 ", out));
    EXPECT_FALSE(text_to_double_exact("", out));
    EXPECT_EQ(out, 7.0);
    EXPECT_TRUE(text_to_double_exact("5e3", out));
    EXPECT_EQ(out, 5000.0);
}

TEST(TextUtils, Booleans) {
    for (const char* t : {"true", " TRUE ", "1", "Yes", "y\n"}) EXPECT_TRUE(util::string_to_bool(t)) << t;
    // Unknown words such as "on" give false just as "no" does, so a caller cannot tell the two
    // apart. text_to_bool below reports that difference through its return value.
    for (const char* t : {"false", "0", "no", "", "2", "yess", "on"}) EXPECT_FALSE(util::string_to_bool(t)) << t;
    struct Case { const char* in; bool known; bool value; };
    // Case is ignored, but unlike string_to_bool this form does not trim, so " true" is not
    // recognised.
    for (const Case& c : {Case{"YES", true, true}, Case{"y", true, true}, Case{"1", true, true},
                          Case{"False", true, false}, Case{"N", true, false}, Case{"0", true, false},
                          Case{" true", false, false}, Case{"maybe", false, false}, Case{"", false, false}}) {
        bool out = !c.value;  // sentinel: must flip when recognised, stay otherwise
        const bool before = out;
        EXPECT_EQ(util::text_to_bool(c.in, out), c.known) << c.in;
        EXPECT_EQ(out, c.known ? c.value : before) << c.in;
    }
}

TEST(TextUtils, SplitAndJoinLists) {
    struct Case { std::string in; std::vector<std::string> items; };
    // Commas and line ends both separate items, and a run of them adds nothing: "a,,b" gives two
    // items. Blanks between separators do make an empty item, so "a, ,b" gives three. Leading
    // blanks of an item are dropped but trailing ones are kept, as in "x ".
    for (const Case& c : {Case{"", {}}, Case{"   ", {""}}, Case{"a, ,b", {"a", "", "b"}}, Case{"a,", {"a"}},
                          Case{" x ,\n\ny", {"x ", "y"}}, Case{"one", {"one"}}, Case{"a,,b", {"a", "b"}}}) {
        // The item already present shows that the call appends to the list and does not clear it
        // first.
        std::vector<std::string> out{"keep"};
        util::split_list(c.in, out);
        std::vector<std::string> want{"keep"};
        want.insert(want.end(), c.items.begin(), c.items.end());
        EXPECT_EQ(out, want) << '[' << c.in << ']';
    }
    std::string s = "ids: ";
    util::append_int_list({3, -1, 20}, s);
    EXPECT_EQ(s, "ids: 3, -1, 20");
    // An empty list adds nothing, not even a separator.
    util::append_int_list({}, s);
    EXPECT_EQ(s, "ids: 3, -1, 20");
}

TEST(TextUtils, TextRangeToInt) {
    struct Case { const char* text; int first, last; int value; bool error; };
    // Both bounds are inclusive and the digits are read from last back to first. In "1a2" the 2 is
    // taken before the "a" stops the reading, so the value is 2 with the error set. Trailing
    // blanks are skipped first, which is how "w -45  " gives -45.
    for (const Case& c : {Case{"123", 0, 2, 123, false}, Case{"w -45  ", 2, 6, -45, false},
                          Case{"x 17", 0, 3, 17, false},       // a space ends the reading
                          Case{"1a2", 0, 2, 2, true},          // value read so far
                          Case{"987", 1, 2, 87, false},        // not below first
                          Case{"   ", 0, 2, 0, false}}) {
        bool error = false;
        EXPECT_EQ(text_range_to_int(c.text, c.first, c.last, error), c.value) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(PathUtils, Pieces) {
    struct Case { std::string path; std::uint32_t name_pos; std::string dir, file, no_ext, ext; bool has_ext; };
    // Both slash kinds separate folders, so the name in the mixed path starts at 6. A leading dot,
    // as in ".cfg", starts no extension. A dot at the end is removed with the extension, yet none
    // is reported. Extensions come back in lower case, "CNF" as "cnf".
    for (const Case& c : {
             Case{"dir.old/model", 8, "dir.old/", "model", "dir.old/model", "", false},
             Case{"dir/.cfg", 4, "dir/", ".cfg", "dir/.cfg", "", false},
             Case{"a/b.c.d", 2, "a/", "b.c.d", "a/b.c", "d", true},
             Case{"x/Model.CNF", 2, "x/", "Model.CNF", "x/Model", "cnf", true},
             Case{"name.", 0, "", "name.", "name", "", false},
             Case{"plain", 0, "", "plain", "plain", "", false},
             Case{"a\\b/c\\d.txt", 6, "a\\b/c\\", "d.txt", "a\\b/c\\d", "txt", true},
             Case{"dir/", 4, "dir/", "", "dir/", "", false},
         }) {
        EXPECT_EQ(util::get_name_position(c.path), c.name_pos) << c.path;
        // The marker must be gone even when a call returns false: the output is then emptied, not
        // left alone.
        std::string out = "junk";
        EXPECT_EQ(util::get_directory(c.path, out), !c.dir.empty()) << c.path;
        EXPECT_EQ(out, c.dir) << c.path;
        EXPECT_EQ(util::get_file_name(c.path, out), !c.file.empty()) << c.path;
        EXPECT_EQ(out, c.file) << c.path;
        std::string p = c.path;
        util::remove_extension(p);
        EXPECT_EQ(p, c.no_ext) << c.path;
        out = "junk";
        EXPECT_EQ(util::get_extension(c.path, out), c.has_ext) << c.path;
        EXPECT_EQ(out, c.ext) << c.path;
    }
}

TEST(TimeUtils, DurationTexts) {
    struct Case { std::uint64_t mks; const char* text; };
    // A unit is left only once its limit is passed: 1000 is still shown in mks, while 1500 becomes
    // 1.500 ms. Seconds still hold at 180, and 270 seconds are shown as 270 / 60 = 4.500 minutes.
    for (const Case& c : {Case{0, "0.000 (mks)"}, Case{999, "999.000 (mks)"}, Case{1000, "1000.000 (mks)"},
                          Case{1500, "1.500 (ms)"}, Case{1000000, "1000.000 (ms)"}, Case{2500000, "2.500 (sec)"},
                          Case{150000000, "150.000 (sec)"}, Case{180000000, "180.000 (sec)"},
                          Case{270000000, "4.500 (min)"}}) {
        EXPECT_STREQ(duration_to_string(c.mks), c.text) << c.mks;
    }
}

TEST(TimeUtils, StopwatchAndClocks) {
    stopwatch w;
    EXPECT_EQ(w.stop(), 0);  // not running: nothing changes
    EXPECT_EQ(w.accumulated, 0);
    const std::int64_t t0 = get_run_time_mks();
    w.start();
    // start_time is on the same clock as get_run_time_mks, so it cannot lie before t0.
    EXPECT_GE(w.start_time, t0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::int64_t lap = w.stop();
    // sleep_for waits at least the time asked for, possibly longer, so only a lower bound can be
    // checked.
    EXPECT_GE(lap, 5000);
    EXPECT_EQ(w.accumulated, lap);
    EXPECT_FALSE(w.running);
    EXPECT_EQ(w.stop(), 0);
    EXPECT_EQ(w.accumulated, lap);  // kept
    EXPECT_GE(w.elapsed_seconds(), 0.005);
    {
        stopwatch_guard g(w);
        w.start();
        w.limit = 1;  // one microsecond
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(w.expired());
    }
    EXPECT_FALSE(w.running);  // the guard stopped it
    // The limit of 1 is still set, but a stopped watch does not count as expired.
    EXPECT_FALSE(w.expired());
    EXPECT_NEAR(get_run_time_sec(), static_cast<double>(get_run_time_mks()) / 1e6, 0.01);
    // Time base plus run time rebuilds the system time; 1000 microseconds of slack allow for small
    // differences between the clocks.
    EXPECT_EQ(get_time_base_mks() + get_run_time_mks() <= get_system_time_mks() + 1000, true);
}

TEST(TimeUtils, LocalTime) {
    date_time fresh;
    EXPECT_EQ(fresh.year, 1);
    EXPECT_EQ(fresh.month, 1);
    EXPECT_EQ(fresh.day, 1);
    // 2025-01-02 03:04:05.678901 UTC, read in UTC.
    setenv("TZ", "UTC", 1);
    // tzset makes the C library read the new TZ value. The setting stays in force for the rest of
    // the process.
    tzset();
    date_time t;
    // The input is in microseconds since the epoch: 1735787045 whole seconds, and a rest of 678901
    // that splits into 678 ms and 901 mks.
    ASSERT_TRUE(to_local_time(1735787045678901LL, t));
    EXPECT_EQ(t.year, 2025);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 2);
    EXPECT_EQ(t.hour, 3);
    EXPECT_EQ(t.minute, 4);
    EXPECT_EQ(t.second, 5);
    EXPECT_EQ(t.millisecond, 678u);
    EXPECT_EQ(t.microsecond, 901u);
    EXPECT_TRUE(get_local_time(t));
    EXPECT_GE(t.year, 2024);
}

TEST(MiscUtils, WeightTexts) {
    // The largest signed and largest unsigned 64-bit values are shown by name; other values are
    // shown as numbers.
    EXPECT_STREQ(weight_to_string(std::uint64_t{9223372036854775807ull}).c_str(), "hard_weight");
    EXPECT_STREQ(weight_to_string(std::uint64_t{18446744073709551615ull}).c_str(), "weight_max");
    EXPECT_STREQ(weight_to_string(0).c_str(), "0");
    EXPECT_STREQ(weight_to_string(std::int64_t{-5}).c_str(), "-5");
    EXPECT_STREQ(weight_to_string(std::uint64_t{18446744073709551614ull}).c_str(), "-2");  // read as signed
    // A double with a fraction gets six decimals, while a whole one is printed like an integer.
    EXPECT_STREQ(weight_to_string(2.5).c_str(), "2.500000");
    EXPECT_STREQ(weight_to_string(12.0).c_str(), "12");
    // A double cannot hold 9223372036854775807 exactly; the nearest value is one higher, and that
    // one gets the name. The same holds for weight_max below.
    EXPECT_STREQ(weight_to_string(9223372036854775808.0).c_str(), "hard_weight");
    EXPECT_STREQ(weight_to_string(18446744073709551616.0).c_str(), "weight_max");
    // Written out in full, 1e300 would need 301 digits.
    EXPECT_LE(weight_to_string(1e300).length, 27u);  // capped
}

TEST(MiscUtils, CompilerVersion) {
    // Starting at -1 shows that each number was really written, even where the version part is 0.
    int major = -1, minor = -1, build = -1;
    std::string text = get_compiler_version(major, minor, build);
    EXPECT_EQ(major, __GNUC__);
    EXPECT_EQ(minor, __GNUC_MINOR__);
    EXPECT_EQ(build, __GNUC_PATCHLEVEL__);
    EXPECT_EQ(text, "g++ " + std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) + "." +
                        std::to_string(__GNUC_PATCHLEVEL__) + " (" + std::to_string(__cplusplus) + ")");
}

TEST(ParsePosition, TextForms) {
    std::string line = "p cnf 3 x";
    parse_position pos;
    pos.first = 100;
    pos.second = 8;
    pos.line_number = 4;
    pos.line = line;
    pos.error_desc = "bad digit";
    // With true, second is the offset inside the line, so the global position is 100 + 8 = 108.
    EXPECT_STREQ(pos.to_string(true),
                 "{Line number <4>; pos in line <8>; file global pos <108>; line data \"p cnf 3 x\"; err desc <bad digit> }");
    // With false, first is already the global position and second is where the line starts, so the
    // position in the line is 100 - 8 = 92.
    EXPECT_STREQ(pos.to_string(false),
                 "{Line number <4>; pos in line <92>; file global pos <100>; line data \"p cnf 3 x\"; err desc <bad digit> }");
    // reset clears the texts as well as the numbers.
    pos.reset();
    EXPECT_STREQ(pos.to_string(true),
                 "{Line number <0>; pos in line <0>; file global pos <0>; line data \"\"; err desc <> }");
}

}  // namespace
