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
#include <tuple>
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

namespace {

using Entry = HgPostsolveStack::Entry;
using BS = HgBasisStatus;

// A reduced solution with duals and a valid basis of the given sizes.
struct Reduced {
    HgSolution s;
    HgBasis b;
    Reduced(std::vector<double> x, std::vector<double> r, std::vector<double> z, std::vector<double> y,
            std::vector<BS> cs, std::vector<BS> rs) {
        s.value_valid = s.dual_valid = true;
        s.col_value = std::move(x);
        s.row_value = std::move(r);
        s.col_dual = std::move(z);
        s.row_dual = std::move(y);
        b.valid = true;
        b.col_status = std::move(cs);
        b.row_status = std::move(rs);
    }
};

}  // namespace

TEST(PostsolveUndo, EdgeRecordsRestoreTheValuesDualsAndStatusesWorkedOutByHand) {
    HgOptions options = quietOptions();
    {
        // x0 fixed at 2 as "removed" (the sign of its reduced cost decides): a reduced cost of exactly 0
        // (cost 3 less 3 times the dual 1 of its row) gives kLower
        HgPostsolveStack stack;
        stack.initIndexMaps(1, 2);
        stack.pushFixedCol(0, 2.0, 3.0, BS::kNonbasic, {Entry{0, 3.0}});
        stack.compressIndexMaps({0}, {-1, 0});
        for (int pass = 0; pass < 2; ++pass) {  // the stack is not consumed
            Reduced red({5.0}, {4.0}, {0.0}, {1.0}, {BS::kBasic}, {BS::kUpper});
            stack.undoReductions(options, red.s, red.b);
            EXPECT_EQ(red.s.col_value, (std::vector<double>{2.0, 5.0}));
            EXPECT_EQ(red.s.col_dual, (std::vector<double>{0.0, 0.0}));
            EXPECT_EQ(red.b.col_status, (std::vector<BS>{BS::kLower, BS::kBasic}));
        }
    }
    {
        // a forcing column x0 (cost pushes it to +inf, other bound 1) whose one row lies beyond the
        // solution's rows: the column stays at its bound, nonbasic at lower
        HgPostsolveStack stack;
        stack.initIndexMaps(1, 1);
        stack.pushForcingCol(0, -1.0, 1.0, true, false, {Entry{0, 2.0}});
        stack.compressIndexMaps({-1}, {-1});
        Reduced red({}, {}, {}, {}, {}, {});
        stack.undoReductions(options, red.s, red.b);
        ASSERT_EQ(red.s.col_value.size(), 1u);
        EXPECT_EQ(red.s.col_value[0], 1.0);
        EXPECT_EQ(red.s.col_dual[0], 0.0);
        EXPECT_EQ(red.b.col_status[0], BS::kLower);
    }
    {
        // parallel columns x0 + 2 x1 merged into x0; the merged column at kZero puts both at 0
        HgPostsolveStack stack;
        stack.initIndexMaps(0, 2);
        ASSERT_TRUE(stack.pushParallelCol(2.0, -kInf, kInf, -kInf, kInf, 0, 1, false, false, 1e-9));
        stack.compressIndexMaps({}, {0, -1});
        Reduced red({0.0}, {}, {0.0}, {}, {BS::kZero}, {});
        stack.undoReductions(options, red.s, red.b);
        EXPECT_EQ(red.s.col_value, (std::vector<double>{0.0, 0.0}));
        EXPECT_EQ(red.b.col_status, (std::vector<BS>{BS::kZero, BS::kZero}));
    }
    {
        // a row-less doubleton x1 = 3 - 2 x0 restores x1 only: no dual or status is touched
        HgPostsolveStack stack;
        stack.initIndexMaps(1, 2);
        stack.pushDoubletonEquation(1, 0, 1.0, 2.0, 3.0, -kInf, kInf, 0.0);
        stack.compressIndexMaps({0}, {0, -1});
        Reduced red({4.0}, {7.0}, {0.5}, {-2.0}, {BS::kUpper}, {BS::kLower});
        stack.undoReductions(options, red.s, red.b);
        EXPECT_EQ(red.s.col_value, (std::vector<double>{4.0, -5.0}));
        EXPECT_EQ(red.s.col_dual[0], 0.5);
        EXPECT_EQ(red.s.row_dual, (std::vector<double>{-2.0}));
        EXPECT_EQ(red.b.col_status[0], BS::kUpper);
        EXPECT_EQ(red.b.row_status, (std::vector<BS>{BS::kLower}));
    }
    {
        // without duals only the values move; a removed row of a forcing column still becomes basic
        HgPostsolveStack stack;
        stack.initIndexMaps(2, 2);
        // row 1: x0 + x1 with side 5 (x0 the forcing column, left out of the list)
        stack.pushForcingCol(0, -1.0, 0.0, true, false, {Entry{1, 1.0}});
        stack.pushForcingColRemovedRow(0, 1, 5.0, {Entry{0, 1.0}, Entry{1, 1.0}});
        stack.compressIndexMaps({0, -1}, {-1, 0});
        HgSolution s;
        s.value_valid = true;
        s.col_value = {2.0};
        s.row_value = {9.0};
        HgBasis b;
        b.valid = true;
        b.col_status = {BS::kBasic};
        b.row_status = {BS::kBasic};
        stack.undoReductions(options, s, b);
        // the row leaves 5 - x1 = 3 for x0, above its bound 0: x0 = 3
        EXPECT_EQ(s.col_value, (std::vector<double>{3.0, 2.0}));
        EXPECT_EQ(s.row_value[1], 3.0);
        EXPECT_EQ(b.row_status[1], BS::kBasic);
        EXPECT_TRUE(s.col_dual.empty());
    }
}

namespace {

// x0 + x1 >= 1 and x0 - x1 <= 2 over 0 <= x <= 4, minimising x0 + 2 x1 (x1 marked integer)
HgLp smallLp() {
    HgLp lp = continuousLp(2, 2);
    lp.col_cost_ = {1.0, 2.0};
    lp.col_lower_ = {0.0, 0.0};
    lp.col_upper_ = {4.0, 4.0};
    lp.row_lower_ = {1.0, -kInf};
    lp.row_upper_ = {kInf, 2.0};
    lp.integrality_ = {HgVarType::kContinuous, HgVarType::kInteger};
    auto& A = lp.a_matrix_;
    A.format_ = MatrixFormat::kColwise;
    A.num_col_ = 2;
    A.num_row_ = 2;
    A.start_ = {0, 2, 4};
    A.index_ = {0, 1, 0, 1};
    A.value_ = {1.0, 1.0, 1.0, -1.0};
    return lp;
}

// Rows without columns (an empty matrix).
HgLp emptyRows(int rows) {
    HgLp lp = continuousLp(rows, 0);
    lp.row_lower_.assign(rows, -1.0);
    lp.row_upper_.assign(rows, 1.0);
    lp.a_matrix_.format_ = MatrixFormat::kColwise;
    lp.a_matrix_.num_row_ = rows;
    lp.a_matrix_.start_ = {0};
    return lp;
}

}  // namespace

TEST(PresolveDriver, RunEndsWithTheStatusesOfTheReducedModel) {
    struct RunCase {
        const char* name;
        HgLp lp;
        int limit;
        std::string presolve;
        HgPresolveStatus status;
        HgModelStatus modelStatus;
        int rows, cols;
    };
    std::vector<RunCase> table;
    // two empty rows: the limit stops presolve after the first is gone, and one row stays without columns
    table.push_back({"limit leaves a row", emptyRows(2), 1, "on", HgPresolveStatus::kNotPresolved,
                     HgModelStatus::kNotset, 1, 0});
    table.push_back({"nothing left", emptyRows(2), -1, "on", HgPresolveStatus::kReducedToEmpty,
                     HgModelStatus::kOptimal, 0, 0});
    table.push_back({"switched off, no model", emptyRows(0), -1, "false", HgPresolveStatus::kReducedToEmpty,
                     HgModelStatus::kOptimal, 0, 0});
    table.push_back({"switched off", smallLp(), -1, "false", HgPresolveStatus::kNotReduced, HgModelStatus::kNotset,
                     2, 2});
    table.push_back({"limit 0", smallLp(), 0, "on", HgPresolveStatus::kNotReduced, HgModelStatus::kNotset, 2, 2});
    for (RunCase& c : table) {
        HgOptions options = quietOptions();
        options.presolve = c.presolve;
        c.lp.sense_ = ObjSense::kMaximize;
        const std::vector<double> cost = c.lp.col_cost_;
        HgTimer timer;
        HPresolve p;
        HgPostsolveStack stack;
        stack.initIndexMaps(c.lp.num_row_, c.lp.num_col_);
        ASSERT_TRUE(p.okSetInput(c.lp, options, c.limit, &timer)) << c.name;
        EXPECT_EQ(p.run(stack), c.modelStatus) << c.name;
        EXPECT_EQ(p.presolveStatus, c.status) << c.name;
        EXPECT_EQ(c.lp.num_row_, c.rows) << c.name;
        EXPECT_EQ(c.lp.num_col_, c.cols) << c.name;
        // presolve minimises: a maximisation comes out negated, also when presolve is off
        EXPECT_EQ(c.lp.sense_, ObjSense::kMinimize) << c.name;
        for (int j = 0; j < c.lp.num_col_; ++j) EXPECT_EQ(c.lp.col_cost_[j], -cost[j]) << c.name;
        // an LP presolve takes every column as continuous
        for (HgVarType t : c.lp.integrality_) EXPECT_EQ(t, HgVarType::kContinuous) << c.name;
    }
}

TEST(PresolveDriver, AFiniteTimeLimitWithATimerWithoutClocksIsNeverReached) {
    // the limit tests read the timer's run clock; a timer that defines no
    // clock has none, and presolve makes the reductions it makes without a
    // limit (before, the read past the timer's clocks crashed)
    auto presolved = [](double limit) {
        HgLp lp = smallLp();
        lp.col_cost_ = {1.0, -2.0};  // x1 goes to its upper bound 4: the rows then reduce
        HgOptions options = quietOptions();
        options.time_limit = limit;
        HgTimer timer;
        HPresolve p;
        HgPostsolveStack stack;
        stack.initIndexMaps(lp.num_row_, lp.num_col_);
        EXPECT_TRUE(p.okSetInput(lp, options, -1, &timer));
        p.run(stack);
        return std::make_tuple(p.presolveStatus, stack.numReductions(), lp.num_row_, lp.num_col_);
    };
    const auto unlimited = presolved(kInf);
    EXPECT_NE(std::get<1>(unlimited), 0u);
    for (const double limit : {10.0, 0.0}) EXPECT_EQ(presolved(limit), unlimited) << limit;
}
