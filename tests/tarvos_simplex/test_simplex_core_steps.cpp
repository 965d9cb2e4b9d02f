// Steps of the simplex core checked one by one: the index sets of the
// primal simplex and their reports, and the messages of the instance's
// consistency checks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "tarvos/factor/hvector.h"
#include "tests/tarvos/tarvos_test_support.h"
#include "tests/tarvos_simplex/simplex_test_support.h"

namespace {
using simplex_test::Engine;
using simplex_test::kInf;

// min x0 - 2 x1 + 0.5 x2  s.t.  1 <= x0 + 2 x1 <= 4,  x1 - x2 <= 3,  x in [0,4] x [-1,2] x [0,inf)
HgLp smallLp() {
    HgLp lp;
    lp.num_col_ = 3;
    lp.num_row_ = 2;
    lp.col_cost_ = {1, -2, 0.5};
    lp.col_lower_ = {0, -1, 0};
    lp.col_upper_ = {4, 2, kInf};
    lp.row_lower_ = {1, -kInf};
    lp.row_upper_ = {4, 3};
    lp.a_matrix_.num_col_ = 3;
    lp.a_matrix_.num_row_ = 2;
    lp.a_matrix_.start_ = {0, 1, 3, 4};
    lp.a_matrix_.index_ = {0, 0, 1, 1};
    lp.a_matrix_.value_ = {1, 2, 1, -1};
    return lp;
}

// Each case spoils one fact of the logical basis of smallLp (logicals 3 and
// 4 basic, x0 at its lower bound 0 moving up) and names the check's line.
TEST(ConsistencyChecks, EachFaultIsNamedByItsLine) {
    struct Case {
        const char* what;
        std::function<void(EkkSimplex&)> spoil;
        std::function<bool(EkkSimplex&)> check;  // true when the check found the fault
        const char* line;
    };
    const Case cases[] = {
        {"a basic variable listed twice", [](EkkSimplex& ekk) { ekk.basis_.basicIndex_[1] = 3; },
         [](EkkSimplex& ekk) { return ekk.checkBasisStructure() == kCheckLogicalError; },
         "Entry basicIndex_[1] = 3 is already basic"},
        {"a nonbasic variable listed as basic", [](EkkSimplex& ekk) { ekk.basis_.basicIndex_[1] = 0; },
         [](EkkSimplex& ekk) { return ekk.checkBasisStructure() == kCheckLogicalError; },
         "Entry basicIndex_[1] = 0 is not basic"},
        {"a boxed nonbasic variable with move 0", [](EkkSimplex& ekk) { ekk.basis_.nonbasicMove_[0] = 0; },
         [](EkkSimplex& ekk) { return !ekk.checkNonbasicVariable(0); },
         "Boxed variable 0 (lp.num_col_ = 3) [          0,           0,           4] range 4 so nonbasic move "
         "should be up/down but is  0"},
        {"a boxed variable at its lower bound moving down", [](EkkSimplex& ekk) { ekk.basis_.nonbasicMove_[0] = -1; },
         [](EkkSimplex& ekk) { return !ekk.checkNonbasicVariable(0); },
         "Boxed variable 0 (lp.num_col_ = 3) with kNonbasicMoveDn so work value should be 4 but is 0"},
        {"a nonbasic move against the LP's bounds", [](EkkSimplex& ekk) { ekk.basis_.nonbasicMove_[2] = -1; },
         [](EkkSimplex& ekk) { return ekk.checkNonbasicMovesAgainstLp() == kCheckLogicalError; },
         "There are 1 nonbasicMove errors: 0 free; 1 lower; 0 upper; 0 boxed; 0 fixed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tarvos_test::TrvsLog log;
        Engine e;
        e.lp = smallLp();
        e.options.output_flag = true;
        e.options.log_dev_level = 1;
        e.options.debug_level = 2;
        e.takeLp();
        e.ekk.setUpForSolve();
        ASSERT_EQ(e.ekk.checkBasisStructure(), kCheckOk);
        ASSERT_EQ(e.ekk.checkNonbasicMovesAgainstLp(), kCheckOk);
        for (int v = 0; v < 5; v++) ASSERT_TRUE(e.ekk.checkNonbasicVariable(v));
        log.take();
        c.spoil(e.ekk);
        EXPECT_TRUE(c.check(e.ekk));
        const std::string text = log.all();
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
    }
}

TEST(ConsistencyChecks, FreeColumnDataWithoutFreeVariablesLooksNoFurther) {
    Engine e;
    e.lp = smallLp();
    e.options.debug_level = 1;
    e.takeLp();
    e.ekk.setUpForSolve();
    HSet never_set_up;  // its own check would fail
    EXPECT_EQ(e.ekk.NonbasicFreeColumnData(0, never_set_up), kCheckOk);
    EXPECT_EQ(e.ekk.NonbasicFreeColumnData(1, never_set_up), kCheckLogicalError);
    e.options.debug_level = 0;
    EXPECT_EQ(e.ekk.NonbasicFreeColumnData(1, never_set_up), kCheckNotChecked);
}

// Within a solve a computation of the dual or basic primal values from the
// same data takes what the last one left; every change of its inputs (a
// cost, a shift, the duals or values themselves, a nonbasic value, the
// basis with its factor) must compute them afresh. Each case changes one
// input after the set-up's computation and compares the values computed
// again with those of a computation that cannot take the kept ones.
TEST(ValueComputations, AChangedInputIsComputedAfresh) {
    struct Case {
        const char* what;
        std::function<void(EkkSimplex&)> change;
    };
    // x1 basic in row 0 in place of its logical: its cost -2 gives row 0 a
    // nonzero dual, so the computations solve with the factor.
    const auto newBasis = [](EkkSimplex& ekk) {
        ekk.basis_.basicIndex_[0] = 1;
        ekk.basis_.nonbasicFlag_[1] = 0;
        ekk.basis_.nonbasicFlag_[3] = 1;
        ekk.basis_.nonbasicMove_[1] = 0;
        ekk.basis_.nonbasicMove_[3] = -1;
        ekk.info_.workValue_[3] = ekk.info_.workUpper_[3];
        ekk.status_.has_invert = false;
        ekk.status_.has_fresh_invert = false;
        ekk.computeFactor();
    };
    const Case cases[] = {
        {"nothing changed", [](EkkSimplex&) {}},
        {"a cost", [](EkkSimplex& ekk) { ekk.info_.workCost_[1] += 1.5; }},
        {"a shift", [](EkkSimplex& ekk) { ekk.info_.workShift_[0] = -0.25; }},
        {"a dual overwritten", [](EkkSimplex& ekk) { ekk.info_.workDual_[2] = 7; }},
        {"a basic value overwritten", [](EkkSimplex& ekk) { ekk.info_.baseValue_[0] = 7; }},
        {"a nonbasic value", [](EkkSimplex& ekk) { ekk.info_.workValue_[0] = ekk.info_.workUpper_[0]; }},
        {"the basis and its factor", newBasis},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        e.lp = smallLp();
        e.takeLp();
        e.ekk.setUpForSolve();
        ASSERT_TRUE(e.ekk.dual_values_memo_.valid);
        ASSERT_TRUE(e.ekk.primal_values_memo_.valid);
        c.change(e.ekk);
        e.ekk.computeDualValues();
        e.ekk.computePrimalValues();
        const std::vector<double> dual = e.ekk.info_.workDual_;
        const std::vector<double> base = e.ekk.info_.baseValue_;
        const double density = e.ekk.info_.dual_col_density;
        e.ekk.dropDualValuesMemo();
        e.ekk.info_.dual_col_density = density;
        e.ekk.computeDualValues();
        e.ekk.computePrimalValues();
        EXPECT_EQ(dual, e.ekk.info_.workDual_);
        EXPECT_EQ(base, e.ekk.info_.baseValue_);
        // the same computation a third time, now from kept values
        e.ekk.computeDualValues();
        e.ekk.computePrimalValues();
        EXPECT_EQ(dual, e.ekk.info_.workDual_);
        EXPECT_EQ(base, e.ekk.info_.baseValue_);
    }
}

// Everything written to a temporary file, read back.
std::string fileText(FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) text.append(buffer, n);
    return text;
}

TEST(IndexSet, PrintAndCheckWriteToTheSetsLogFile) {
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    HSet set;
    ASSERT_TRUE(set.setup(3, 5, true, f, false));
    EXPECT_TRUE(set.add(4));
    EXPECT_TRUE(set.add(1));
    set.print();
    // Pointers by value (1 -> position 1, 4 -> position 0), then the entries by position.
    EXPECT_EQ(fileText(f),
              "\nSet(3, 5):\n"
              "Pointers: Pointers|    1    0\n"
              "          Entries |    1    4\n"
              "Entries:  Indices |    0    1\n"
              "          Entries |    4    1\n");
    std::fclose(f);

    // A set-up of size 0 leaves the set not set up, with the output switch
    // and file of before: the check says so in the file.
    f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    HSet again;
    ASSERT_TRUE(again.setup(3, 5, true, f, false));
    EXPECT_FALSE(again.setup(0, 5, true, f, false));
    EXPECT_FALSE(again.debugCheck());
    EXPECT_EQ(fileText(f), "HSet: ERROR setup_ not called\n");
    std::fclose(f);
}

TEST(IndexSet, CheckWithOutputOnButNoLogFileOnlyAnswers) {
    // The primal simplex sets its free-column set up with the engine's log
    // stream, which is null when no log file is open: a failing check must
    // then answer false, not write through the null stream.
    EXPECT_EXIT(
        {
            HSet set;
            set.setup(3, 5, true, nullptr, true);
            set.setup(0, 5, true, nullptr, true);
            const bool ok = set.debugCheck();
            set.print();
            std::exit(ok ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

// min -x0  s.t.  x0 - x1 = 0, x >= 0: feasible and unbounded along x0 = x1.
HgLp unboundedLp() {
    HgLp lp;
    lp.num_col_ = 2;
    lp.num_row_ = 1;
    lp.col_cost_ = {-1, 0};
    lp.col_lower_ = {0, 0};
    lp.col_upper_ = {kInf, kInf};
    lp.row_lower_ = {0};
    lp.row_upper_ = {0};
    lp.a_matrix_.num_col_ = 2;
    lp.a_matrix_.num_row_ = 1;
    lp.a_matrix_.start_ = {0, 1, 2};
    lp.a_matrix_.index_ = {0, 0};
    lp.a_matrix_.value_ = {1, -1};
    return lp;
}

// The solve driver names the algorithm it runs, with the concurrency of a
// parallel dual variant, and reports what the algorithm returned. The start
// of smallLp (logical basis, x1 at its lower bound -1) misses row 0, so
// "choose" takes the dual simplex.
TEST(SolveDriver, NamesTheAlgorithmItRuns) {
    struct Case {
        int strategy;
        const char* line;
        const char* algorithm;
    };
    const Case cases[] = {
        {kSimplexStrategyChoose, "Using dual simplex solver - serial", "dual"},
        {kSimplexStrategyDual, "Using dual simplex solver - serial", "dual"},
        {kSimplexStrategyDualTasks, "Using parallel dual simplex solver - SIP with concurrency of 8", "dual"},
        {kSimplexStrategyDualMulti, "Using parallel dual simplex solver - PAMI with concurrency of 8", "dual"},
        {kSimplexStrategyPrimal, "Using primal simplex solver", "primal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        tarvos_test::TrvsLog log;
        Engine e;
        e.lp = smallLp();
        e.options.output_flag = true;
        e.options.log_dev_level = 1;
        e.options.simplex_strategy = c.strategy;
        e.takeLp();
        ASSERT_EQ(e.ekk.solve(false), HgStatus::kOk);
        EXPECT_EQ(e.ekk.model_status_, HgModelStatus::kOptimal);
        const std::string text = log.all();
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        // Only the chosen algorithm is named.
        const int named = (text.find("Using primal simplex solver") != std::string::npos) +
                          (text.find("Using dual simplex solver") != std::string::npos) +
                          (text.find("Using parallel dual simplex solver") != std::string::npos);
        EXPECT_EQ(named, 1) << text;
        EXPECT_NE(text.find(std::string(c.algorithm) +
                            " simplex solver returns 0 primal and 0 dual infeasibilities: Status Optimal"),
                  std::string::npos)
            << text;
        // The optimum: x1 = 2 on its upper bound, x0 = 0, x2 = 0 (row 0 at 4): objective -4.
        EXPECT_NEAR(e.ekk.info_.primal_objective_value, -4, 1e-9);
    }
}

// A dual simplex that leaves the LP unbounded or infeasible hands it to the
// primal simplex unless that verdict is allowed to stand.
TEST(SolveDriver, UnboundedOrInfeasibleIsSettledByThePrimalUnlessAllowed) {
    for (const bool allow : {false, true}) {
        SCOPED_TRACE(allow);
        Engine e;
        e.lp = unboundedLp();
        e.options.simplex_strategy = kSimplexStrategyDual;
        e.options.allow_unbounded_or_infeasible = allow;
        e.takeLp();
        const HgStatus status = e.ekk.solve(false);
        EXPECT_NE(status, HgStatus::kError);
        EXPECT_EQ(e.ekk.model_status_, allow ? HgModelStatus::kUnboundedOrInfeasible : HgModelStatus::kUnbounded);
    }
}

}  // namespace

namespace {

// The repair reports of a rank-deficient build write every fragment as a
// message of its own: a title, then one message per number.
TEST(FactorRepairReports, EveryFragmentIsAMessage) {
    tarvos_test::TrvsLog log;
    bool output_flag = true, to_console = true;
    int dev_level = 1;
    HgLogOptions log_options;
    log_options.output_flag = &output_flag;
    log_options.log_to_console = &to_console;
    log_options.log_dev_level = &dev_level;
    // Two rows, the logical of row 0 at both basic positions: row 1 gets no pivot.
    const std::vector<int> start = {0, 1, 2};
    const std::vector<int> index = {0, 1};
    const std::vector<double> value = {1.0, 1.0};
    std::vector<int> basic_index = {2, 2};
    HFactor factor;
    factor.configure(2, 2, 2, start.data(), index.data(), value.data(), basic_index.data(), 0.1, 1e-10, 1,
                     &log_options);
    ASSERT_EQ(factor.invert(), 1);
    EXPECT_EQ(basic_index[1], 3) << "the logical of the uncovered row takes the second position";
    std::vector<std::string> text;
    for (const auto& line : log.take()) text.push_back(line.text);
    auto after = [&](const std::string& title) {
        for (size_t k = 0; k < text.size(); k++)
            if (text[k] == title) return std::vector<std::string>(text.begin() + k + 1, text.end());
        ADD_FAILURE() << "no message " << title;
        return std::vector<std::string>();
    };
    const std::vector<std::string> report2 = after("buildRankDeficiency2:");
    ASSERT_GE(report2.size(), 4u);
    EXPECT_EQ(report2[0], "\nIndex  ");
    EXPECT_EQ(report2[1], "  0");
    EXPECT_EQ(report2[2], "  1");
    EXPECT_EQ(report2[3], "\nPerm   ");
    const std::vector<std::string> table = after("ASM:                    ");
    ASSERT_GE(table.size(), 1u);
    EXPECT_EQ(table[0], "           0");
}

}  // namespace

namespace {

// Two columns (x0 boxed in [0, 1], x1 >= 0) and twenty rows x0 + x1 >= -i,
// the first three boxed (at most 10 + i).
HgLp twentyRowLp() {
    HgLp lp;
    lp.num_col_ = 2;
    lp.num_row_ = 20;
    lp.col_cost_ = {1, 1};
    lp.col_lower_ = {0, 0};
    lp.col_upper_ = {1, kInf};
    lp.a_matrix_.num_col_ = 2;
    lp.a_matrix_.num_row_ = 20;
    lp.a_matrix_.start_ = {0, 20, 40};
    for (int j = 0; j < 2; j++)
        for (int i = 0; i < 20; i++) {
            lp.a_matrix_.index_.push_back(i);
            lp.a_matrix_.value_.push_back(1.0);
        }
    for (int i = 0; i < 20; i++) {
        lp.row_lower_.push_back(-i);
        lp.row_upper_.push_back(i < 3 ? 10 + i : kInf);
    }
    return lp;
}

// The dual LP's announcement is one log line, whatever pieces make it up.
TEST(Dualisation, AnnouncesTheDualLpOnOneLine) {
    tarvos_test::TrvsLog log;
    Engine e;
    e.lp = twentyRowLp();
    e.options.output_flag = true;
    e.takeLp();
    ASSERT_EQ(e.ekk.dualize(), HgStatus::kOk);
    EXPECT_EQ(e.ekk.lp_.num_col_, 24);
    EXPECT_EQ(e.ekk.lp_.num_row_, 2);
    int found = 0;
    for (const auto& line : log.take())
        if (line.text.find("Solving dual LP") != std::string::npos) {
            found++;
            EXPECT_EQ(line.text,
                      "Solving dual LP with 24 columns [4 extra from 1 boxed variable(s) and 3 boxed constraint(s)] "
                      "and 2 rows");
        }
    EXPECT_EQ(found, 1);
}

}  // namespace
