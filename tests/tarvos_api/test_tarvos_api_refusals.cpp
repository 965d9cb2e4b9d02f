// The solver object's refusals, as a caller meets them: for each refused call
// the status, the exact message line and what the object keeps afterwards;
// and the accepted edge forms of the same calls, checked against facts
// computed here (basis counts, activities, strong duality).
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tarvos/api/tarvos.h"
#include "tests/common/temp_files.h"
#include "tests/tarvos/tarvos_test_support.h"

using tarvos_test::TrvsLog;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// min x0 - 2 x1 + 0.5 x2 with x0 + 2 x1 in [1, 4], x1 - x2 <= 3;
// x0 in [0, 4], x1 in [-1, 2], x2 in [0, inf).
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
    // Column j owns the entries start_[j] up to start_[j + 1]: column 0 has one, column 1 has
    // entries 1 and 2 (rows 0 and 1), and column 2 has entry 3. The last value equals the number
    // of nonzeros, 4.
    lp.a_matrix_.start_ = {0, 1, 3, 4};
    lp.a_matrix_.index_ = {0, 0, 1, 1};
    lp.a_matrix_.value_ = {1, 2, 1, -1};
    return lp;
}

// Compares the whole text, not a part of it, so the expected messages must match down to each
// blank.
bool hasLine(const std::vector<TrvsLog::Line>& lines, const std::string& text) {
    for (const auto& l : lines)
        if (l.text == text) return true;
    return false;
}

std::string joined(const std::vector<TrvsLog::Line>& lines) {
    std::string s;
    // The bars make leading and trailing blanks visible when a comparison fails.
    for (const auto& l : lines) s += "  |" + l.text + "|\n";
    return s;
}

int numBasic(const HgBasis& b) {
    int n = 0;
    // Each comparison adds 1 or 0. A valid basis has as many basic variables, columns and rows
    // together, as the model has rows: 2 for smallLp.
    for (HgBasisStatus s : b.col_status) n += s == HgBasisStatus::kBasic;
    for (HgBasisStatus s : b.row_status) n += s == HgBasisStatus::kBasic;
    return n;
}

// All rows basic (the logical basis) of a model with 3 columns and 2 rows.
HgBasis logicalBasis() {
    HgBasis b;
    b.alien = false;
    // Each column of smallLp has a finite lower bound, so kLower is a usable status for all three.
    b.col_status.assign(3, HgBasisStatus::kLower);
    b.row_status.assign(2, HgBasisStatus::kBasic);
    return b;
}

// One table row for the loops below. The call runs on a fresh solver that already holds smallLp.
// It may make accepted setup calls first, each with its own check, and returns the status of the
// last one. The after function inspects what the object kept and may be null.
struct Refusal {
    const char* name;
    std::function<HgStatus(Tarvos&)> call;
    HgStatus status;
    std::string line;  // the exact message, without its final newline; empty: no line at all
    std::function<void(const Tarvos&)> after;
};

}  // namespace

TEST(TarvosApiRefusals, ModelInputAndOutputCallsGiveTheirStatusAndLine) {
    TrvsLog log;
    const std::string dir = zk::test::fresh_temp_dir("tarvos_refusals").string();
    const HgLp lp = smallLp();
    const std::vector<Refusal> cases = {
        {"column name index above", [](Tarvos& t) { return t.passColName(5, "x"); }, HgStatus::kError,
         "Index 5 for column name x is outside the range [0, num_col = 3)",
         [](const Tarvos& t) { EXPECT_TRUE(t.getLp().col_names_.empty()); }},
        {"row name index below", [](Tarvos& t) { return t.passRowName(-1, "r"); }, HgStatus::kError,
         "Index -1 for row name r is outside the range [0, num_row = 2)", nullptr},
        {"empty column name", [](Tarvos& t) { return t.passColName(0, ""); }, HgStatus::kError,
         "Cannot define empty column names", nullptr},
        {"objective of the wrong length",
         [](Tarvos& t) {
             // Two coefficients for three columns. The message compares both sizes, and its double
             // blank is part of the exact text.
             HgLinearObjective o;
             o.coefficients = {1, 2};
             return t.addLinearObjective(o);
         },
         HgStatus::kError, "Coefficient vector for linear objective  has size 2 != 3 = lp.num_col_",
         [](const Tarvos& t) { EXPECT_TRUE(t.getLinearObjectives().empty()); }},
        {"repeated priority",
         [](Tarvos& t) {
             // lexicographic mode (blending, the default, takes any priorities)
             EXPECT_EQ(t.setOptionValue("blend_multi_objectives", false), HgStatus::kOk);
             // Priorities 1, 2 and then 1 again. The first two objectives are accepted, and the
             // third is refused because lexicographic order needs distinct priorities. The check
             // afterwards finds two objectives, so the refused one was not added.
             HgLinearObjective o;
             o.coefficients = {1, 0, 0};
             o.priority = 1;
             EXPECT_EQ(t.addLinearObjective(o), HgStatus::kOk);
             o.priority = 2;
             EXPECT_EQ(t.addLinearObjective(o), HgStatus::kOk);
             o.priority = 1;
             return t.addLinearObjective(o);
         },
         HgStatus::kError, "Repeated priorities for lexicographic optimization is illegal",
         [](const Tarvos& t) { EXPECT_EQ(t.getLinearObjectives().size(), 2u); }},
        {"Hessian of another dimension",
         [](Tarvos& t) {
             // A 2 by 2 Hessian for a model with 3 columns. It is refused by status alone, without
             // an error line, and the model's Hessian keeps dimension 0.
             const int start[2] = {0, 1}, index[1] = {0};
             const double value[1] = {1};
             return t.passHessian(2, 1, 1, start, index, value);
         },
         HgStatus::kError, "", [](const Tarvos& t) { EXPECT_EQ(t.getModel().hessian_.dim_, 0); }},
        {"Hessian of a square format",
         [](Tarvos& t) {
             // There is one start per column and no closing entry, since the nonzero count passed
             // alongside ends the last column. The dimension matches the model, so the format 2 is
             // what gets refused.
             const int start[3] = {0, 1, 1}, index[1] = {0};
             const double value[1] = {1};
             return t.passHessian(3, 1, 2, start, index, value);
         },
         HgStatus::kError, "Non-empty Hessian matrix has illegal format = 2", nullptr},
        {"Hessian without nonzeros",
         [](Tarvos& t) {
             // With zero nonzeros the index and value arrays may be null. The call succeeds, but
             // the Hessian is dropped, so its dimension stays 0 instead of becoming 3.
             const int start[3] = {0, 0, 0};
             return t.passHessian(3, 0, 1, start, nullptr, nullptr);
         },
         HgStatus::kOk, "Hessian has dimension 3 but no nonzeros, so is ignored",
         [](const Tarvos& t) { EXPECT_EQ(t.getModel().hessian_.dim_, 0); }},
        {"repeated column names",
         [](Tarvos& t) {
             // Naming two columns "a" is accepted at this point; the repetition is reported only
             // when the model is written.
             EXPECT_EQ(t.passColName(0, "a"), HgStatus::kOk);
             EXPECT_EQ(t.passColName(1, "b"), HgStatus::kOk);
             EXPECT_EQ(t.passColName(2, "a"), HgStatus::kOk);
             return t.writeModel("");
         },
         HgStatus::kError, "Model has repeated column names", nullptr},
        {"repeated row names",
         [](Tarvos& t) {
             // Rows behave the same: passRowName takes the repeated name and writeModel refuses
             // it.
             EXPECT_EQ(t.passRowName(0, "r"), HgStatus::kOk);
             EXPECT_EQ(t.passRowName(1, "r"), HgStatus::kOk);
             return t.writeModel("");
         },
         HgStatus::kError, "Model has repeated row names", nullptr},
        {"model file of no known kind", [dir](Tarvos& t) { return t.writeModel(dir + "/m.xyz"); },
         HgStatus::kError, "Model file <" + dir + "/m.xyz> not supported",
         [dir](const Tarvos&) { EXPECT_FALSE(std::filesystem::exists(dir + "/m.xyz")); }},
        {"model file to read of no known kind", [dir](Tarvos& t) { return t.readModel(dir + "/m.xyz"); },
         HgStatus::kError, "Model file " + dir + "/m.xyz not supported",
         [](const Tarvos& t) { EXPECT_EQ(t.getLp().num_col_, 3); }},
        {"model file missing", [dir](Tarvos& t) { return t.readModel(dir + "/missing.mps"); }, HgStatus::kError,
         "File " + dir + "/missing.mps not found", [](const Tarvos& t) { EXPECT_EQ(t.getLp().num_col_, 3); }},
        {"basis with a basic status too few",
         [dir](Tarvos& t) {
             // One basic status for a model with two rows, so the statuses cannot form a basis.
             // The temporary stream is closed at the end of this statement, so the file is
             // complete before readBasis opens it.
             std::ofstream(dir + "/few.bas") << "Tarvos_1.1.102\nValid\n# Columns 3\n0 0 0 \n# Rows 2\n1 0 \n";
             // Installed first so that the check afterwards can show that a refused file leaves
             // the earlier basis valid and unchanged.
             EXPECT_EQ(t.setBasis(logicalBasis()), HgStatus::kOk);
             return t.readBasis(dir + "/few.bas");
         },
         HgStatus::kError, "readBasis: invalid basis",
         [](const Tarvos& t) {
             EXPECT_TRUE(t.getBasis().valid);
             EXPECT_EQ(t.getBasis().row_status, logicalBasis().row_status);
         }},
    };
    for (const Refusal& c : cases) {
        // A new solver per case keeps names, objectives and bases set by one case from reaching
        // the next.
        Tarvos t;
        ASSERT_EQ(t.passModel(lp), HgStatus::kOk);
        // Discards what passModel logged, so the lines taken below come from the call under test.
        log.take();
        EXPECT_EQ(c.call(t), c.status) << c.name;
        const auto lines = log.take();
        // For cases with an empty line the loop rejects messages of level error; lines of other
        // levels are let through.
        if (c.line.empty()) {
            for (const auto& l : lines) EXPECT_NE(l.level, "error") << c.name << ": " << l.text;
        } else {
            EXPECT_TRUE(hasLine(lines, c.line)) << c.name << ", wanted |" << c.line << "| in\n" << joined(lines);
        }
        // Runs after the log was taken, so nothing the getters might log can disturb the message
        // check.
        if (c.after) c.after(t);
    }
}

TEST(TarvosApiRefusals, ArrayModelsWithBadFormatsOrTypesAreRefused) {
    TrvsLog log;
    const std::vector<double> cost{1, -2, 0.5}, lower{0, -1, 0}, upper{4, 2, kInf}, row_lower{1, -kInf},
        row_upper{4, 3}, value{1, 2, 1, -1};
    // As with the Hessian, there is one start per column without a closing entry: the third column
    // begins at 3 and ends at the nonzero count 4 passed to the call.
    const std::vector<int> start{0, 1, 3}, index{0, 0, 1, 1};
    // Passes the arrays of smallLp and varies only the matrix format, the Hessian's nonzero count
    // and format, and the integrality array. Each check below can therefore change one thing and
    // leave the rest acceptable. The Hessian arrays are local and live only for the duration of
    // the call.
    auto pass = [&](Tarvos& t, int a_format, int q_num_nz, int q_format, const int* integrality) {
        const int q_start[3] = {0, 1, 1}, q_index[1] = {0};
        const double q_value[1] = {2};
        return t.passModel(3, 2, 4, q_num_nz, a_format, q_format, 1, 0.0, cost.data(), lower.data(), upper.data(),
                           row_lower.data(), row_upper.data(), start.data(), index.data(), value.data(), q_start,
                           q_index, q_value, integrality);
    };
    {
        Tarvos t;
        log.take();
        // Two lines are expected for one fault: the matrix check names the format, and the model
        // check then reports that the model is refused.
        EXPECT_EQ(pass(t, 3, 0, 1, nullptr), HgStatus::kError);
        const auto lines = log.take();
        EXPECT_TRUE(hasLine(lines, "Non-empty Constraint matrix has illegal format = 3")) << joined(lines);
        EXPECT_TRUE(hasLine(lines, "Model has illegal constraint matrix format")) << joined(lines);
    }
    {
        Tarvos t;
        log.take();
        // The constraint matrix has the accepted format 1 here, and the Hessian has one nonzero,
        // so its format 2 is not excused by the Hessian being empty.
        EXPECT_EQ(pass(t, 1, 1, 2, nullptr), HgStatus::kError);
        const auto lines = log.take();
        EXPECT_TRUE(hasLine(lines, "Non-empty Hessian matrix has illegal format = 2")) << joined(lines);
        EXPECT_TRUE(hasLine(lines, "Model has illegal Hessian matrix format")) << joined(lines);
    }
    // Implicit integer (4) and negative types are refused, on the developer log only.
    for (int bad : {4, -1}) {
        // The bad value sits between two accepted ones, so the message must name position 1.
        const int integrality[3] = {0, bad, 1};
        // Two solvers get the same input: this one with default logging must refuse it without the
        // detailed line, while the second one must print it.
        Tarvos quiet;
        log.take();
        EXPECT_EQ(pass(quiet, 1, 0, 1, integrality), HgStatus::kError);
        const std::string text = "Model has illegal integer value of " + std::to_string(bad) + " for integrality[1]";
        EXPECT_FALSE(hasLine(log.take(), text)) << bad;
        Tarvos dev;
        // Has to be set before the model is passed, because the line is logged during that call.
        ASSERT_EQ(dev.setOptionValue("log_dev_level", 1), HgStatus::kOk);
        log.take();
        EXPECT_EQ(pass(dev, 1, 0, 1, integrality), HgStatus::kError);
        const auto lines = log.take();
        EXPECT_TRUE(hasLine(lines, text)) << bad << "\n" << joined(lines);
    }
    // The semi types 2 and 3 are accepted.
    const int semi[3] = {2, 3, 1};
    Tarvos t;
    EXPECT_EQ(pass(t, 1, 0, 1, semi), HgStatus::kOk);
    // Position 1 held the code 3, so this also checks how the code is mapped to the enum value.
    EXPECT_EQ(t.getLp().integrality_[1], HgVarType::kSemiInteger);
}

TEST(TarvosApiRefusals, BasisFilesOfInvalidBasesHoldTheVersionAndNone) {
    TrvsLog log;
    const std::string dir = zk::test::fresh_temp_dir("tarvos_refusals").string();
    Tarvos t;
    ASSERT_EQ(t.passModel(smallLp()), HgStatus::kOk);
    log.take();
    const std::string path = dir + "/none.bas";
    // Writing succeeds although no basis was ever set; the file then holds None in place of
    // statuses.
    ASSERT_EQ(t.writeBasis(path), HgStatus::kOk);
    EXPECT_TRUE(hasLine(log.take(), "Writing the basis to " + path));
    std::ifstream in(path);
    // Reads the raw characters, so the comparison covers line ends and would show any extra text.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "Tarvos_1.1.102\nNone\n");
    // Read back: "None" keeps the statuses, which form no basis of the model here.
    EXPECT_EQ(t.readBasis(path), HgStatus::kError);
    EXPECT_FALSE(t.getBasis().valid);
    // With the logical basis installed, the same file is accepted: its statuses stay.
    ASSERT_EQ(t.setBasis(logicalBasis()), HgStatus::kOk);
    EXPECT_EQ(t.readBasis(path), HgStatus::kOk);
    EXPECT_TRUE(t.getBasis().valid);
    EXPECT_EQ(numBasic(t.getBasis()), 2);
}

TEST(TarvosApiRefusals, SolutionAndBasisCallsGiveTheirStatusAndLine) {
    TrvsLog log;
    const HgLp lp = smallLp();
    const std::vector<Refusal> cases = {
        {"solution of no usable size",
         [](Tarvos& t) {
             // Neither vector fits: col_value has 2 entries for 3 columns and row_dual has 0 for 2
             // rows. The message gives the sizes in that order.
             HgSolution s;
             s.col_value = {1, 2};
             return t.setSolution(s);
         },
         HgStatus::kError,
         "setSolution: User solution is rejected due to mismatch between size of col_value and row_dual vectors (2, "
         "0) and number of columns and rows in the model (3, 2)",
         [](const Tarvos& t) { EXPECT_FALSE(t.getSolution().value_valid); }},
        {"column values too many",
         [](Tarvos& t) {
             // Four values for three columns. Unlike the case before, no error line may appear,
             // but the solution stays invalid all the same.
             HgSolution s;
             s.col_value = {1, 0, 0, 0};
             return t.setSolution(s);
         },
         HgStatus::kError, "", [](const Tarvos& t) { EXPECT_FALSE(t.getSolution().value_valid); }},
        {"partial point index out of range",
         [](Tarvos& t) {
             // Entry 1 of the index array holds 3, one past the last column. The message names the
             // position in the array first and the value found there second.
             const int index[2] = {0, 3};
             const double value[2] = {1, 1};
             return t.setSolution(2, index, value);
         },
         HgStatus::kError, "setSolution: User solution index 1 has value 3 out of range [0, 3)",
         [](const Tarvos& t) { EXPECT_FALSE(t.getSolution().value_valid); }},
        {"partial point outside its bounds",
         [](Tarvos& t) {
             // The value 2.5 exceeds the upper bound 2 of column 1. The 0 in the message is the
             // position in the passed arrays, not the column number.
             const int index[1] = {1};
             const double value[1] = {2.5};
             return t.setSolution(1, index, value);
         },
         HgStatus::kError, "setSolution: User solution value 0 of 2.5 is infeasible for bounds [-1, 2]", nullptr},
        {"partial point with a repeated index",
         [](Tarvos& t) {
             // Column 0 is given twice, first as 3 and then as 1. This is a warning and not a
             // refusal: the later value wins and the solution is kept.
             const int index[4] = {0, 1, 2, 0};
             const double value[4] = {3, 1, 0, 1};
             return t.setSolution(4, index, value);
         },
         HgStatus::kWarning, "setSolution: User set of indices has 1 duplicate: last value used",
         [](const Tarvos& t) {
             const HgSolution& s = t.getSolution();
             ASSERT_TRUE(s.value_valid);
             EXPECT_EQ(s.col_value[0], 1);
             // activities recomputed from the column values
             EXPECT_EQ(s.row_value[0], 1 + 2 * 1);
             EXPECT_EQ(s.row_value[1], 1 - 0);
         }},
        {"basic variables without a basis",
         [](Tarvos& t) {
             std::vector<int> basic(2, 7);
             return t.getBasicVariables(basic.data());
         },
         HgStatus::kError, "getBasicVariables called without a Tarvos10 basis", nullptr},
        {"basis inverse row before any factor",
         [](Tarvos& t) {
             // A valid basis alone is not enough: no factor has been computed for it yet, so the
             // inverse row cannot be given.
             EXPECT_EQ(t.setBasis(logicalBasis()), HgStatus::kOk);
             std::vector<double> row(2);
             return t.getBasisInverseRow(0, row.data());
         },
         HgStatus::kError, "No invertible representation for getBasisInverseRow", nullptr},
        {"basis inverse row without an array", [](Tarvos& t) { return t.getBasisInverseRow(0, nullptr); },
         HgStatus::kError, "getBasisInverseRow: row_vector is NULL", nullptr},
        {"basis inverse column at the row count",
         [](Tarvos& t) {
             // Column numbers of the inverse run from 0 to the row count minus 1, so 2 is the
             // first one refused. No basis is set here, yet the range is what gets reported, so it
             // is checked first.
             std::vector<double> col(2);
             return t.getBasisInverseCol(2, col.data());
         },
         HgStatus::kError, "Column index 2 out of range [0, 1] in getBasisInverseCol", nullptr},
        {"dual objective without duals",
         [](Tarvos& t) {
             // Starts at 9 to show that the failing call still writes 0 to its output. Callers
             // must look at the status, since 0 could also be a real objective value.
             double value = 9;
             const HgStatus status = t.getDualObjectiveValue(value);
             EXPECT_EQ(value, 0);
             return status;
         },
         HgStatus::kError, "", nullptr},
        {"basis with a basic status too many",
         [](Tarvos& t) {
             // The accepted basis is set first. Making column 0 basic as well gives three basic
             // variables for two rows, which is refused, and the check afterwards finds the first
             // basis still in place.
             EXPECT_EQ(t.setBasis(logicalBasis()), HgStatus::kOk);
             HgBasis b = logicalBasis();
             b.col_status[0] = HgBasisStatus::kBasic;
             return t.setBasis(b);
         },
         HgStatus::kError, "setBasis: invalid basis",
         [](const Tarvos& t) { EXPECT_EQ(t.getBasis().col_status, logicalBasis().col_status); }},
        {"iterate before any simplex", [](Tarvos& t) { return t.getIterate(); }, HgStatus::kError,
         "getIterate: no simplex iterate to get", nullptr},
    };
    for (const Refusal& c : cases) {
        // The same steps as in the model call test: fresh solver, log emptied, call, message
        // check, then the kept state.
        Tarvos t;
        ASSERT_EQ(t.passModel(lp), HgStatus::kOk);
        log.take();
        EXPECT_EQ(c.call(t), c.status) << c.name;
        const auto lines = log.take();
        if (c.line.empty()) {
            for (const auto& l : lines) EXPECT_NE(l.level, "error") << c.name << ": " << l.text;
        } else {
            EXPECT_TRUE(hasLine(lines, c.line)) << c.name << ", wanted |" << c.line << "| in\n" << joined(lines);
        }
        if (c.after) c.after(t);
    }
}

TEST(TarvosApiRefusals, BasisGettersAfterAFactorAgreeWithTheModel) {
    TrvsLog log;
    Tarvos t;
    ASSERT_EQ(t.passModel(smallLp()), HgStatus::kOk);
    ASSERT_EQ(t.setBasis(logicalBasis()), HgStatus::kOk);
    // The logical basis: row r's slack at position r, reported as -(r+1).
    std::vector<int> basic(2, 7);
    // This call has to come before getBasisInverseRow: right after setBasis there is no factor and
    // the inverse row is refused, as a case above shows, while after this call it is available.
    ASSERT_EQ(t.getBasicVariables(basic.data()), HgStatus::kOk);
    EXPECT_EQ(basic, (std::vector<int>{-1, -2}));
    // Filled with 5 so that an entry the call failed to write would not pass for a 0 or a 1.
    std::vector<double> row(2, 5);
    EXPECT_EQ(t.getBasisInverseRow(0, row.data()), HgStatus::kOk);
    // The basis matrix holds only slack columns, so its inverse is diagonal. The check leaves the
    // sign of the entries open and demands just that row 0 has its nonzero at position 0.
    for (double v : row) EXPECT_TRUE(std::fabs(v) == 1 || v == 0);
    EXPECT_NE(row[0], 0);
    EXPECT_EQ(row[1], 0);

    // After an optimal run the dual objective equals the primal one (strong
    // duality), computed here from the duals and the active bounds.
    ASSERT_EQ(t.setOptionValue("output_flag", false), HgStatus::kOk);
    ASSERT_EQ(t.run(), HgStatus::kOk);
    ASSERT_EQ(t.getModelStatus(), HgModelStatus::kOptimal);
    double dual_objective = 0;
    ASSERT_EQ(t.getDualObjectiveValue(dual_objective), HgStatus::kOk);
    const HgSolution& s = t.getSolution();
    // A fresh copy of the model, so the primal value comes from the original costs and not from
    // data held by the solver.
    const HgLp lp = smallLp();
    double primal = 0;
    for (int j = 0; j < 3; ++j) primal += lp.col_cost_[j] * s.col_value[j];
    EXPECT_NEAR(dual_objective, primal, 1e-9);
    // x1 at its upper bound 2 and x0 at 0, x2 at 0: objective -4.
    EXPECT_NEAR(primal, -4, 1e-9);
}
