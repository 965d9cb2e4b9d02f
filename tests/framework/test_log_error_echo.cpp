// With the console sink off, the reason of an error goes to standard error;
// an error-level note does not. Run in a child process so the test runner's
// own streams stay untouched.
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

TEST(LogErrorEcho, ReasonsReachStandardErrorNotesStayInTheSinks) {
    auto dir = zk::test::fresh_temp_dir("echo");
    const std::string out = (dir / "out.txt").string(), err = (dir / "err.txt").string();
    const std::string base = (dir / "run").string();
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) _exit(1);
        int rc = 0;
        {
            zk::manager_holder_scope scope;
            auto& log = scope.log();
            if (!log.set_log_file(base)) rc = 2;
            log.set_file_level(level_type::trace);
            log.enable_console_output(false);
            ZK_LOG(level_type::error, category_type::core, "f", "reason %d", 1);
            ZK_LOG_NOTE(level_type::error, category_type::msat, "f", "note %d", 1);
            ZK_LOG(level_type::critical, category_type::core, "f", "critical reason");
            ZK_LOG_NOTE(level_type::alert, category_type::msat, "f", "alert note");
            ZK_LOG(level_type::warning, category_type::core, "f", "warning");
            log.enable_console_output(true);
            ZK_LOG_NOTE(level_type::error, category_type::msat, "f", "note %d", 2);
            ZK_LOG(level_type::error, category_type::core, "f", "reason %d", 2);
            log.flush_log_file();
        }
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(rc);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string o = zk::test::read_file(out), e = zk::test::read_file(err), f = zk::test::read_file(base + ".log");
    // Console off: only the reasons, on standard error.
    EXPECT_NE(e.find("{ERROR}|[core] reason 1\n"), std::string::npos) << e;
    EXPECT_NE(e.find("{CRITC}|[core] critical reason\n"), std::string::npos) << e;
    EXPECT_EQ(e.find("note"), std::string::npos) << e;
    EXPECT_EQ(e.find("warning"), std::string::npos) << e;
    EXPECT_EQ(e.find("reason 2"), std::string::npos) << e;
    // Console on: a note is a console line like any other.
    EXPECT_EQ(o.find("reason 1"), std::string::npos) << o;
    EXPECT_NE(o.find("{ERROR}|[msat] note 2\n"), std::string::npos) << o;
    EXPECT_NE(o.find("{ERROR}|[core] reason 2\n"), std::string::npos) << o;
    // The file holds every line at its own level.
    for (const char* line : {"{ERROR} |[core] reason 1", "{ERROR} |[msat] note 1", "{ALERT} |[msat] alert note",
                             "{ERROR} |[msat] note 2", "{WARNG} |[core] warning"})
        EXPECT_NE(f.find(line), std::string::npos) << line << "\n" << f;
    std::filesystem::remove_all(dir);
}

}  // namespace
