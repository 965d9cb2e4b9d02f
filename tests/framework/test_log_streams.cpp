// Console sink and standard-stream capture, run in child processes so the
// test runner's own streams stay untouched.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "framework/logs/log.h"
#include "log_capture.h"

namespace {

using zk::logs::category_type;
using zk::logs::level_type;

// Runs body in a child process; true when it exited with 0.
template <typename F>
bool in_child(F body) {
    // The child gets a copy of the stream buffers. Text still waiting in them would be written
    // twice, once by each process.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        // Objects made inside body, such as the holder scope, are destroyed before it returns, so
        // what they print at their end is still covered by the flushes below.
        int rc = body();
        std::fflush(stdout);
        std::fflush(stderr);
        // _exit() skips the exit handlers and static destructors copied from the test runner. It
        // does not flush the streams either, hence the two calls above.
        _exit(rc);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and gives false, like any code other than 0.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(LogStreams, ConsoleRouting) {
    auto dir = zk::test::fresh_temp_dir("console");
    const std::string out = (dir / "console.txt").string();
    // A failed EXPECT in the child would not reach the test runner, so the body answers with a
    // return code and the parent checks the text it left behind.
    ASSERT_TRUE(in_child([&] {
        if (!std::freopen(out.c_str(), "w", stdout)) return 1;
        zk::manager_holder_scope scope;
        auto& log = scope.log();
        log.enable_file_output(false);
        log.set_console_level(level_type::error);
        ZK_LOG(level_type::info, category_type::core, "f", "info hidden");
        // console_only does not depend on the console level: it is shown even though that is set
        // to error.
        ZK_LOG(level_type::console_only, category_type::cdst, "f", "console only %d", 1);
        ZK_LOG(level_type::file_only, category_type::core, "f", "file only");
        ZK_LOG(level_type::error, category_type::core, "f", "an error");
        log.enable_console_output(false);
        ZK_LOG(level_type::error, category_type::core, "f", "console off");
        return 0;
    }));
    std::string text = zk::test::read_file(out);
    // The text must begin with the run time, and the first line must be printed within the first
    // tenth of a second of it.
    EXPECT_TRUE(text.find("(00:00:00.0") == 0) << text;
    EXPECT_NE(text.find("{CONSL}|[cdst] console only 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("{ERROR}|[core] an error\n"), std::string::npos);
    EXPECT_EQ(text.find("hidden"), std::string::npos);
    EXPECT_EQ(text.find("file only"), std::string::npos);
    EXPECT_EQ(text.find("console off"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(LogStreams, UnopenableLogFileIsReportedOnTheConsoleOnly) {
    auto dir = zk::test::fresh_temp_dir("unopenable");
    const std::string out = (dir / "console.txt").string();
    const std::string base = (dir / "run").string();
    std::filesystem::create_directories(base + ".log");  // a folder where the file should be
    ASSERT_TRUE(in_child([&] {
        if (!std::freopen(out.c_str(), "w", stdout)) return 1;
        zk::manager_holder_scope scope;
        auto& log = scope.log();
        // Setting the path succeeds because its folder exists; the failure comes with the flush.
        // The codes tell the steps apart while debugging, but in_child() turns them all into
        // false.
        if (!log.set_log_file(base)) return 2;
        ZK_LOG(level_type::info, category_type::core, "f", "pending line");
        if (log.flush_log_file()) return 3;
        if (log.is_file_output_enabled() || log.pending_line_count() != 0) return 4;
        return 0;
    }));
    std::string text = zk::test::read_file(out);
    // The file layer's own message (errno 21, a directory), then the manager's.
    std::size_t open_line = text.find("{CONSL}|[core] Cannot open file: <" + base + ".log>. Error code: <21>\n");
    // Both messages have the tag of console_only, so reporting the failed file adds no new line to
    // the ones waiting for it.
    std::size_t flush_line = text.find("{CONSL}|[core] Error writing to log file: <" + base + ".log>\n");
    ASSERT_NE(open_line, std::string::npos) << text;
    ASSERT_NE(flush_line, std::string::npos) << text;
    EXPECT_LT(open_line, flush_line);
    std::filesystem::remove_all(dir);
}

TEST(LogStreams, StandardStreamCapture) {
    auto dir = zk::test::fresh_temp_dir("capture");
    const std::string base = (dir / "run").string();
    ASSERT_TRUE(in_child([&] {
        zk::manager_holder_scope scope;
        auto& log = scope.log();
        log.enable_stdout_file(true);  // no log path yet: nothing happens
        if (!log.get_stdout_file().empty()) return 2;
        if (!log.set_log_file(base)) return 3;
        log.enable_stdout_file(true);
        // Both capture names come from the log path, which is why the call without a path above
        // could do nothing.
        if (log.get_stdout_file() != base + "_out.log" || log.get_stderr_file() != base + "_err.log") return 4;
        std::printf("to stdout\n");
        std::fprintf(stderr, "to stderr\n");
        ZK_LOG(level_type::info, category_type::core, "f", "console line");  // not written to the capture
        log.enable_stdout_file(false);
        if (!log.get_stdout_file().empty()) return 5;
        return 0;
    }));
    // The comparison is exact, so it also proves that the console line stayed out of the capture.
    EXPECT_EQ(zk::test::read_file(base + "_out.log"), "to stdout\n");
    EXPECT_EQ(zk::test::read_file(base + "_err.log"), "to stderr\n");
    // The child does not call flush_log_file(), and one line is too few to set off a flush, so the
    // line must be written by the time the scope ends.
    std::string log_text = zk::test::read_file(base + ".log");
    EXPECT_NE(log_text.find("{INFOR} |[core] console line"), std::string::npos) << log_text;
    std::filesystem::remove_all(dir);
}

}  // namespace
