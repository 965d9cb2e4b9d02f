// What the presolve driver and its rule logger write where: the line of a
// deletion made outside every logged reduction, the total check of the rule
// report, and the line of an allocation failure while presolve sizes its
// arrays. These lines go to standard output, not to the log.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "presolve_test_support.h"
#include "tarvos/presolve/hpresolve.h"

using namespace presolve_test;
using presolve::HgPostsolveStack;
using presolve::HPresolve;

namespace {

HgOptions quietOptions() {
    HgOptions o;
    o.output_flag = false;
    return o;
}

HgLp continuousLp(int rows, int cols) {
    HgLp lp;
    lp.model_name_ = "m";
    lp.num_row_ = rows;
    lp.num_col_ = cols;
    lp.integrality_.assign(cols, HgVarType::kContinuous);
    return lp;
}

}  // namespace

TEST(PresolveRuleLog, DeletionsOutsideALoggedReductionAreReportedOnStandardOutput) {
    HgLp lp = continuousLp(4, 3);
    HgOptions options = quietOptions();
    options.presolve_rule_logging = true;
    int rows = 0, cols = 0;
    HgPresolveRuleLogger logger;
    logger.setupPresolveRuleLog(&lp, &options, &rows, &cols);
    ASSERT_TRUE(logger.logRules);
    // a logged reduction books what it removed to its rule
    testing::internal::CaptureStdout();
    logger.startPresolveRuleLog(kPresolveRuleSingletonRow);
    rows += 1;
    logger.stopPresolveRuleLog(kPresolveRuleSingletonRow);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(logger.ruleRecords[kPresolveRuleSingletonRow].call, 1);
    EXPECT_EQ(logger.ruleRecords[kPresolveRuleSingletonRow].row_removed, 1);
    // two rows and a column go outside any logged reduction: the next start says so
    rows += 2;
    cols += 1;
    testing::internal::CaptureStdout();
    logger.startPresolveRuleLog(kPresolveRuleForcingRow);
    const std::string line = testing::internal::GetCapturedStdout();
    EXPECT_EQ(line,
              "ERROR: Model m: 1 = num_deleted_rows0_ != *numDeletedRows = 3 ||0 = num_deleted_cols0_ != "
              "*numDeletedCols = 1\n");
    logger.stopPresolveRuleLog(kPresolveRuleForcingRow);
    // what went unbooked leaves the totals short of the counters
    EXPECT_FALSE(logger.reportPresolveRuleLog());
    EXPECT_EQ(logger.ruleRecords[kPresolveRuleForcingRow].row_removed, 0);
    // a compacted model skips the total check
    lp.num_row_ = 1;
    EXPECT_TRUE(logger.reportPresolveRuleLog());
}

TEST(PresolveRuleLog, SwitchesAndLoggingFollowTheOptionsAndTheModel) {
    struct SwitchCase {
        int off;
        std::vector<int> disallowed;
    };
    const std::vector<SwitchCase> table{
        {0, {}},
        {4096 + 1, {12}},  // rule 0 cannot be switched off
        {2048, {11}},
        {(1 << 14) | 63, {}},  // bits above 13 and rules 0 to 5 change nothing
        {64 | 128 | 256 | 512 | 1024 | 8192, {6, 7, 8, 9, 10, 13}},
    };
    for (const SwitchCase& c : table) {
        HgLp lp = continuousLp(1, 1);
        HgOptions options = quietOptions();
        options.presolve_rule_off = c.off;
        int rows = 0, cols = 0;
        HgPresolveRuleLogger logger;
        logger.setupPresolveRuleLog(&lp, &options, &rows, &cols);
        for (int rule = 0; rule < kPresolveRuleCount; ++rule) {
            const bool off = std::find(c.disallowed.begin(), c.disallowed.end(), rule) != c.disallowed.end();
            EXPECT_EQ(logger.allow(rule), !off) << "off " << c.off << " rule " << rule;
        }
    }
    // logging needs the option and a model without integer columns
    struct LogCase {
        bool option;
        std::vector<HgVarType> types;
        bool logs;
    };
    const std::vector<LogCase> logs{
        {true, {HgVarType::kContinuous, HgVarType::kContinuous}, true},
        {true, {}, true},
        {true, {HgVarType::kContinuous, HgVarType::kInteger}, false},
        {false, {HgVarType::kContinuous}, false},
    };
    for (const LogCase& c : logs) {
        HgLp lp = continuousLp(1, 2);
        lp.integrality_ = c.types;
        HgOptions options = quietOptions();
        options.presolve_rule_logging = c.option;
        int rows = 0, cols = 0;
        HgPresolveRuleLogger logger;
        logger.setupPresolveRuleLog(&lp, &options, &rows, &cols);
        EXPECT_EQ(logger.logRules, c.logs);
        EXPECT_EQ(logger.loggingOn, c.logs);
    }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace {

// Runs okSetInput on a model whose column count its arrays cannot take, in a
// child process whose address space is capped; returns (okSetInput's result,
// what the child wrote to standard output).
std::pair<int, std::string> loadBeyondMemory(HgLp lp) {
    int fd[2];
    if (pipe(fd) != 0) return {-1, ""};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        dup2(fd[1], 1);
        long pages = 0, resident = 0;
        std::ifstream("/proc/self/statm") >> pages >> resident;
        const rlim_t cap = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (rlim_t{256} << 20);
        struct rlimit limit{cap, cap};
        setrlimit(RLIMIT_AS, &limit);
        HgOptions options = quietOptions();
        HgTimer timer;
        HPresolve p;
        const bool ok = p.okSetInput(lp, options, -1, &timer);
        std::fflush(stdout);
        _exit(ok ? 1 : 0);
    }
    close(fd[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(fd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

}  // namespace

TEST(PresolveDriver, AnAllocationFailureWhileLoadingIsReportedOnStandardOutput) {
    // 2^28 columns: the first implied-bound array alone needs 1 GiB
    HgLp lp = continuousLp(0, 1 << 28);
    lp.integrality_.clear();
    const auto [result, out] = loadBeyondMemory(lp);
    EXPECT_EQ(result, 0);  // okSetInput answered false and the child ended normally
    EXPECT_EQ(out, "HgMemoryAllocation::okResize fails with std::bad_alloc\n");
}
#endif
