// Start-up and closing banners: the lines, their layout and their facts,
// checked against what the kernel reports by other routes.
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "framework/net/network_manager.h"
#include "framework/params/framework_params.h"
#include "framework/platform/banner.h"
#include "tests/framework_platform/log_capture.h"

namespace {

namespace fw = zk::store::fw;

// Pads a number on the left to five places, as the banner does for process IDs: 42 becomes three
// blanks and "42". A longer number widens the field and is not cut.
std::string five(long v) {
    char b[32];
    std::snprintf(b, sizeof b, "%5ld", v);
    return b;
}

// Counts the logical processors by a route of its own, as the expected value for the banner's core
// count. Searching backwards from position 0 can match only at the start of a line. An unreadable
// file gives 0.
std::uint32_t cpuinfo_processors() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    std::uint32_t n = 0;
    while (std::getline(in, line))
        if (line.rfind("processor", 0) == 0) ++n;
    return n;
}

// Supplies a captured log, an initialised network manager and made-up start facts. GoogleTest
// builds a new fixture for each test, so neither the banner state nor changed parameters carry
// over to the next one.
class BannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // log that could not be opened.
        ASSERT_TRUE(cap.ready());
        auto& p = cap.scope().params();
        p.set_bool(fw::log_console_enable, false);  // keep the test's own output clean
        facts.log_app_name = "banner_test";
        // Each name and path differs from the others, so a value printed on the wrong line is
        // noticed.
        facts.app_name = "arg_zero";
        facts.exec_app_name = "exec_name";
        facts.app_full_path = "/opt/x/exec_name";
        facts.app_full_dir = "/opt/x/";
        facts.current_dir = "/work/dir/";
        // A fixed time makes the start time line predictable: 2025-01-02, 03:04:05.006, with the
        // millisecond padded to three digits.
        state.construction_time.year = 2025;
        state.construction_time.month = 1;
        state.construction_time.day = 2;
        state.construction_time.hour = 3;
        state.construction_time.minute = 4;
        state.construction_time.second = 5;
        state.construction_time.millisecond = 6;
        ASSERT_TRUE(net.init());
    }
    zk::startup_banner banner() { return zk::startup_banner(cap.scope().log(), cap.scope().params(), net); }

    // Declared first and so destroyed last: the log is still there while the network manager is
    // torn down.
    zk::test::log_capture cap;
    zk::net::network_manager net;
    zk::banner_state state;
    zk::banner_facts facts;
};

TEST_F(BannerTest, FullBannerWithDebugInfo) {
    // Must be set before the banner starts, since the extra lines checked below depend on it.
    cap.scope().params().set_bool(fw::log_debug_info, true);
    auto b = banner();
    b.begin_one(state, facts);
    b.begin_two(state, facts);
    const std::string t = cap.text();

    EXPECT_NE(t.find(std::string(100, '*')), std::string::npos);
    EXPECT_NE(t.find("         action : Application <banner_test> is starting."), std::string::npos);
    EXPECT_NE(t.find("     zk version : 0.2.5.2048"), std::string::npos);
    // The build time is not known here, so only its shape is checked, including the blank before
    // the line end.
    EXPECT_TRUE(std::regex_search(t, std::regex("     build time : \\d{4}-\\d\\d-\\d\\d, \\d\\d:\\d\\d \\n"))) << t;
    EXPECT_NE(t.find("     start time : 2025-01-02, 03:04:05.006"), std::string::npos);
    EXPECT_NE(t.find("   cpp compiler : "), std::string::npos);

    // The link names the binary that is really running. The facts hold invented paths, so this
    // line can match only if the banner asks the system itself.
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_NE(t.find("            pid : " + five(getpid()) + "  [application process ID].  Path: <" + exe + ">"),
              std::string::npos);
    // What follows the bracket depends on the machine and the account, so the match stops there.
    // The parent's path below is left open for the same reason.
    EXPECT_NE(t.find("            sid : " + five(getsid(0)) + "  [session ID, rdcId, win_user] ("), std::string::npos);
    EXPECT_NE(t.find("           ppid : " + five(getppid()) + "  [parent process ID, ppid]. Path: <"),
              std::string::npos);

    EXPECT_NE(t.find("    current dir : /work/dir/"), std::string::npos);
    EXPECT_NE(t.find("   arg app path : arg_zero"), std::string::npos);
    EXPECT_NE(t.find("  exec app name : exec_name"), std::string::npos);
    EXPECT_NE(t.find("  app full path : /opt/x/exec_name"), std::string::npos);
    EXPECT_NE(t.find("   app full dir : /opt/x/"), std::string::npos);
    // The facts name no config file, and the line is still printed with a note in place of the
    // path.
    EXPECT_NE(t.find("    config file :  (not present)"), std::string::npos);
    // get_log_file returns the name without its extension, so ".log" is added here.
    EXPECT_NE(t.find("       log file : " + cap.scope().log().get_log_file() + ".log \n"), std::string::npos);
    EXPECT_NE(t.find("log consl level : info"), std::string::npos);
    // The capture set the file level to trace, so the info shown here is not the level it chose.
    EXPECT_NE(t.find(" log file level : info"), std::string::npos);

    EXPECT_NE(t.find(" log debug info : true"), std::string::npos);
    EXPECT_NE(t.find("  log func name : false"), std::string::npos);
    EXPECT_NE(t.find("  log thread id : false"), std::string::npos);
    EXPECT_NE(t.find("  log time show : true"), std::string::npos);

    std::vector<std::string> ips;
    // A machine that reports no address skips this check. Each address is followed by "; ", the
    // last one too, which the loop reproduces.
    if (net.get_my_ip(ips, true)) {
        std::string joined;
        for (const auto& a : ips) joined += a + "; ";
        EXPECT_NE(t.find("my ip addresses : " + joined + "\n"), std::string::npos);
    }
    struct utsname un {};
    ASSERT_EQ(uname(&un), 0);
    EXPECT_NE(t.find("     OS version : "), std::string::npos);
    EXPECT_NE(t.find(std::string("version: ") + un.release), std::string::npos);
    char host[256] = {};
    // Leaving out the last byte of the zeroed buffer keeps a terminator in place even if a long
    // host name is cut.
    gethostname(host, sizeof host - 1);
    EXPECT_NE(t.find(std::string("      host name : ") + host + "\n"), std::string::npos);
    // The host name stands where a domain would, before the backslash. The user name after it
    // varies by account and is not compared.
    EXPECT_NE(t.find(std::string("      user info : {") + host + "\\"), std::string::npos);
    EXPECT_NE(t.find(std::string("; {host: <") + un.nodename + ">, domain: <"), std::string::npos);
    EXPECT_NE(t.find("      cpu cores : " + std::to_string(cpuinfo_processors()) + "\n"), std::string::npos);
    EXPECT_NE(t.find(" console output : disable (vs = disable)"), std::string::npos);
    EXPECT_NE(t.find("      copyright : "), std::string::npos);
    EXPECT_NE(t.find("         action : Initialization of all managers was successful."), std::string::npos);
    // The hardware line is expected only where the system has a machine ID file.
    if (std::filesystem::exists("/etc/machine-id")) {
        EXPECT_NE(t.find("   hardware uid : "), std::string::npos);
    }
    // The banner also fills the state it was given: the host name serves as domain name and the
    // user name is set.
    EXPECT_EQ(state.domain_name, host);
    EXPECT_FALSE(state.user_name.empty());

    // Lines come in the banner's order.
    EXPECT_LT(t.find("is starting."), t.find("     zk version"));
    // These comparisons rely on the presence checks above: a missing right-hand text would give
    // npos, the largest value, and pass.
    EXPECT_LT(t.find("            pid : "), t.find("    current dir : "));
    EXPECT_LT(t.find("  log time show"), t.find("     OS version"));
    EXPECT_LT(t.find("      host name"), t.find("      cpu cores"));

    // Moves the read mark to the end of the log, so the next text holds only what finished writes.
    cap.clear();
    b.finished(state, facts);
    const std::string e = cap.text();
    EXPECT_NE(e.find("         action : <banner_test> finished. Pid = <" + std::to_string(getpid()) + ">"),
              std::string::npos);
    // The finish time is taken from the running clock, so only its layout can be checked.
    EXPECT_TRUE(std::regex_search(e, std::regex("    finish time : \\d{4}-\\d\\d-\\d\\d, \\d\\d:\\d\\d:\\d\\d\\.\\d{3}")));
    EXPECT_NE(e.find(std::string(100, '=')), std::string::npos);
}

TEST_F(BannerTest, PlainPythonModuleBanner) {
    auto& p = cap.scope().params();
    // Module mode changes the wording of the first line from "Application" to "Python module".
    // Debug info is left at its default here.
    p.set_bool(fw::py_module_mode, true);
    auto b = banner();
    b.begin_one(state, facts);
    b.begin_two(state, facts);
    const std::string t = cap.text();
    EXPECT_NE(t.find("         action : Python module <banner_test> is starting."), std::string::npos);
    for (const char* present : {"     zk version : ", "     build time : ", "     start time : ", "            pid : ",
                                "    current dir : ", "       log file : ", "  log time show : ", "     OS version : ",
                                "      host name : ", "      cpu cores : ", " console output : ", "      copyright : "})
        EXPECT_NE(t.find(present), std::string::npos) << present;
    // Nearly all of these labels are ones the debug info test expects to find, so together the two
    // tests fix which lines are optional.
    for (const char* absent : {"   cpp compiler", "            sid :", "           ppid :", "   arg app path",
                               "  exec app name", "  app full path", "   app full dir", "    config file",
                               "log consl level", " log debug info", "my ip addresses", "           user :",
                               "      user info", "   hardware uid"})
        EXPECT_EQ(t.find(absent), std::string::npos) << absent;
}

TEST_F(BannerTest, StartBannerOnceClosingLinesOnlyAfterIt) {
    auto b = banner();
    zk::banner_state fresh;
    b.finished(fresh, facts);  // never started: no closing lines
    EXPECT_EQ(cap.text().find("finished. Pid"), std::string::npos);

    b.begin_one(state, facts);
    // Changing the parameter alone is not what the test relies on: the second begin_one passes the
    // switch on to the logger, which is checked below.
    cap.scope().params().set_bool(fw::log_vs_enable, true);
    b.begin_one(state, facts);  // switches applied again, lines not
    // The log has not been cleared since the start, so the count covers both begin_one calls.
    EXPECT_EQ(cap.count("is starting."), 1u);
    EXPECT_TRUE(cap.scope().log().is_vs_output_enabled());
    b.begin_two(state, facts);
    b.begin_two(state, facts);  // every start prints the second part
    EXPECT_EQ(cap.count("    current dir : "), 2u);
    // Both second parts were printed after the switch was turned on, so both show "on", while the
    // console stays disabled by SetUp.
    EXPECT_EQ(cap.count(" console output : disable (vs = on)"), 2u);
    b.finished(state, facts);
    // The earlier call with a state that was never started added nothing, so this is the only
    // closing line in the whole log.
    EXPECT_EQ(cap.count("finished. Pid"), 1u);
}

}  // namespace
