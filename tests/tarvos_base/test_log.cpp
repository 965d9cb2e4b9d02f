// Engine logging: routing by type into the framework log (category trvs),
// developer levels, newline handling, the 2047-character cut, the output
// switches, locale-independent numbers and the text helpers.
#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "tarvos/base/hg_log.h"
#include "tarvos/base/hg_options.h"
#include "tarvos/base/hg_text.h"
#include "tests/tarvos/tarvos_test_support.h"

using tarvos_test::TrvsLog;

TEST(TarvosLog, RoutesByTypeToFrameworkLevels) {
    TrvsLog log;
    HgOptions options;
    hgUserLog(options.log_options, HgLogType::kInfo, "info %d\n", 1);
    hgUserLog(options.log_options, HgLogType::kWarning, "warning %d\n", 2);
    hgUserLog(options.log_options, HgLogType::kError, "error %d\n", 3);
    hgUserLog(options.log_options, HgLogType::kDetailed, "detailed\n");
    hgUserLog(options.log_options, HgLogType::kVerbose, "verbose\n");
    hgUserLog(options.log_options, HgLogType::kNone, "none\n");
    hgUserLog(options.log_options, static_cast<HgLogType>(9), "other\n");
    auto lines = log.take();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "info 1");
    EXPECT_EQ(lines[1].text, "warning 2");
    EXPECT_EQ(lines[2].text, "error 3");
    EXPECT_NE(lines[0].level, lines[1].level);
    EXPECT_NE(lines[1].level, lines[2].level);
}

TEST(TarvosLog, DeveloperLevels) {
    TrvsLog log;
    HgOptions options;
    const HgLogType types[] = {HgLogType::kInfo, HgLogType::kDetailed, HgLogType::kVerbose, HgLogType::kWarning,
                               HgLogType::kError};
    // Level 0 emits nothing, not even errors; any other level emits info, warning and error only.
    for (int level : {0, 1, 3}) {
        options.log_dev_level = level;
        for (HgLogType t : types) hgDevLog(options.log_options, t, "dev %d %d", level, static_cast<int>(t));
    }
    std::string all = log.all();
    EXPECT_EQ(all, "dev 1 1\ndev 1 4\ndev 1 5\ndev 3 1\ndev 3 4\ndev 3 5\n");
}

TEST(TarvosLog, NewlinesAndTheCut) {
    TrvsLog log;
    HgOptions options;
    hgUserLog(options.log_options, HgLogType::kInfo, "%s", "two\n\n");
    hgUserLog(options.log_options, HgLogType::kInfo, "%s", "");
    std::string raw = log.all();
    EXPECT_EQ(raw, "two\n\n\n");  // "two\n" then an empty message

    std::string long_text(3000, 'x');
    hgUserLog(options.log_options, HgLogType::kInfo, "%s\n", long_text.c_str());
    auto lines = log.take();
    ASSERT_EQ(lines.size(), 1u);
    // The engine hands over 2047 characters; the framework's file line then keeps what fits its slot.
    EXPECT_GT(lines[0].text.size(), 2000u);
    EXPECT_LE(lines[0].text.size(), 2047u);
    EXPECT_EQ(lines[0].text.find_first_not_of('x'), std::string::npos);
}

TEST(TarvosLog, OutputSwitches) {
    TrvsLog log;
    HgOptions options;
    options.output_flag = false;
    options.log_dev_level = 3;
    hgUserLog(options.log_options, HgLogType::kError, "silent\n");
    hgDevLog(options.log_options, HgLogType::kError, "silent\n");
    options.output_flag = true;
    options.log_to_console = false;
    hgUserLog(options.log_options, HgLogType::kError, "silent\n");
    EXPECT_TRUE(log.take().empty());
    // With a log file open the message still goes to the framework log only.
    zk::test::temp_dir dir("trvs_logfile");
    std::string path = (dir.path() / "engine.log").string();
    options.log_options.log_stream = std::fopen(path.c_str(), "a");
    hgUserLog(options.log_options, HgLogType::kInfo, "to the framework\n");
    std::fclose(options.log_options.log_stream);
    options.log_options.log_stream = nullptr;
    EXPECT_EQ(log.all(), "to the framework\n");
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    // hgWriteString: standard output goes through the user log, other files are written.
    options.log_to_console = true;
    options.output_flag = false;
    hgWriteString(stdout, options.log_options, "nothing\n");
    EXPECT_TRUE(log.take().empty());
}

// Makes a German numeric locale available (generated into the build tree when
// the system has none), or returns false.
static bool useGermanNumbers() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
        if (std::setlocale(LC_NUMERIC, name)) return true;
    std::string dir = (std::filesystem::current_path() / "locales").string();
    if (std::filesystem::exists(dir + "/de_DE.UTF-8")) {
        setenv("LOCPATH", dir.c_str(), 1);
        return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    std::string cmd = "mkdir -p '" + dir + "' && localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0 && !std::filesystem::exists(dir + "/de_DE.UTF-8")) return false;
    setenv("LOCPATH", dir.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

TEST(TarvosLog, NumbersIgnoreTheProcessLocale) {
    TrvsLog log;
    HgOptions options;
    if (!useGermanNumbers()) GTEST_SKIP() << "no German locale available";
    char check[32];
    std::snprintf(check, sizeof check, "%.1f", 1.5);
    ASSERT_STREQ(check, "1,5") << "the locale does not use a decimal comma";
    hgUserLog(options.log_options, HgLogType::kInfo, "%g %.3f %e", 0.25, 1.5, 1e-7);
    EXPECT_EQ(log.all(), "0.25 1.500 1.000000e-07\n");
    EXPECT_STREQ(hgValueToString(1.5, 1e-13).data(), "1.5");
    EXPECT_EQ(hgFormatString("%g", 2.5), "2.5");
    EXPECT_EQ(tarvo::text::atofC("2.5"), 2.5);
    std::setlocale(LC_NUMERIC, "C");
}

TEST(TarvosLog, ValueTexts) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0"},
        {1e-14, "0"},
        {1.5, "1.5"},                      // "%.14g"
        {0.1 + 0.2, "0.3"},               // 14 digits drop the rounding noise
        {100.0 / 3, "33.3333333333333"},  // "%.15g"
        {1e5 / 3, "33333.33333333334"},   // "%.16g"
        {kHgInf, "inf"},
        {std::nan(""), "0"},
    };
    for (const Case& c : cases) EXPECT_STREQ(hgValueToString(c.value, 1e-13).data(), c.text) << c.value;
    EXPECT_EQ(hgEscapeUnderscores("a_b_c"), "a\\_b\\_c");
    EXPECT_EQ(hgEscapeUnderscores("abc"), "abc");
    EXPECT_EQ(hgFormatString("%s", std::string(2000, 'y').c_str()).size(), 1023u);
    EXPECT_EQ(hgBoolToText(true), "true");
    for (double v : {0.1, 1.0 / 3, 1e-300, 123456789.123456789, -2.5e17, 5e-324})
        EXPECT_EQ(std::strtod(tarvo::text::roundTrip(v).c_str(), nullptr), v);
}
