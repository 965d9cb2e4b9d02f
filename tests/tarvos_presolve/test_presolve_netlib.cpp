// Presolve, solve the reduced LP, postsolve, and check the result on the
// original model: the netlib optimum, KKT conditions and a consistent basis.
#include <gtest/gtest.h>

#include "presolve_test_support.h"
#include "tarvos/presolve/hpresolve.h"

using namespace presolve_test;
using presolve::HgPostsolveStack;
using presolve::HPresolve;

namespace {

// Result of one presolve run, copied out of the engine because that engine is local to presolveLp.
// The defaults describe a run that has not happened, and the removal counts are differences in
// model size, so they say nothing about which rule did the work.
struct Outcome {
    HgPresolveStatus status = HgPresolveStatus::kNotPresolved;
    HgModelStatus modelStatus = HgModelStatus::kNotset;
    int rowsRemoved = 0, colsRemoved = 0;
};

// Presolve shrinks its input in place, so the work happens on a copy in `reduced` while `original`
// stays intact for the later checks. Both `reduced` and `stack` are overwritten, whatever they
// held before.
Outcome presolveLp(const HgLp& original, const HgOptions& options, HgLp& reduced, HgPostsolveStack& stack) {
    reduced = original;
    stack = HgPostsolveStack();
    // The index maps take the original dimensions, since postsolve has to lead back to that
    // numbering. They must be set up before run() starts to record reductions.
    stack.initIndexMaps(original.num_row_, original.num_col_);
    HgTimer timer;
    HPresolve presolve;
    Outcome out;
    // EXPECT is used here because gtest's fatal ASSERT macros only compile in functions returning
    // void.
    EXPECT_TRUE(presolve.okSetInput(reduced, options, options.presolve_reduction_limit, &timer));
    out.modelStatus = presolve.run(stack);
    out.status = presolve.presolveStatus;
    out.rowsRemoved = original.num_row_ - reduced.num_row_;
    out.colsRemoved = original.num_col_ - reduced.num_col_;
    return out;
}

HgOptions quietOptions() {
    HgOptions o;
    o.output_flag = false;
    return o;
}

// Presolve, solve, postsolve (twice: the stack is not consumed) and check.
void presolveSolvePostsolve(const std::string& name, const HgLp& lp, double optimum, const HgOptions& options,
                            bool withBasis = true) {
    // The same checks run for many models, so the trace puts the model name into every failure
    // message raised below, including those from nested calls.
    SCOPED_TRACE(name);
    HgLp reduced;
    HgPostsolveStack stack;
    const Outcome out = presolveLp(lp, options, reduced, stack);
    // Any other status, such as infeasible, ends the check here, because these models have a known
    // finite optimum.
    ASSERT_TRUE(out.status == HgPresolveStatus::kReduced || out.status == HgPresolveStatus::kNotReduced ||
                out.status == HgPresolveStatus::kReducedToEmpty)
        << static_cast<int>(out.status);
    // The reduced LP is expected as a minimisation even when the original maximises. The sign
    // handling through sigma and the dual flip below both rest on this.
    EXPECT_EQ(reduced.sense_, ObjSense::kMinimize);
    HgSolution rs;
    HgBasis rb;
    ASSERT_TRUE(solveLp(reduced, rs, rb));
    const double reducedObj = objective(reduced, rs.col_value);
    // Brings the reduced objective back to the sense of lp. A maximisation with optimum 10 reduces
    // to a minimisation with value -10, and -1 * -10 gives 10 again.
    const double sigma = lp.sense_ == ObjSense::kMaximize ? -1.0 : 1.0;
    // The tolerance is absolute near zero and relative for large values: an optimum of 0 allows
    // 1e-6, one of 1000 allows about 1e-3.
    EXPECT_NEAR(sigma * reducedObj, optimum, 1e-6 * (1 + std::fabs(optimum)));
    HgSolution first;
    HgBasis firstBasis;
    for (int pass = 0; pass < 2; ++pass) {
        // Each pass starts from fresh copies of the reduced solution and basis, since
        // undoReductions rewrites its arguments to the size of the original model.
        HgSolution s = rs;
        HgBasis b = rb;
        if (!withBasis) b.valid = false;
        ASSERT_TRUE(stack.undoReductions(options, s, b));
        ASSERT_EQ(static_cast<int>(s.col_value.size()), lp.num_col_);
        ASSERT_EQ(static_cast<int>(s.row_dual.size()), lp.num_row_);
        // The duals come back with the signs of the minimised form. For a maximised lp they are
        // negated before kkt sees them next to the original costs.
        if (lp.sense_ == ObjSense::kMaximize) {
            for (double& d : s.col_dual) d = -d;
            for (double& d : s.row_dual) d = -d;
        }
        // Row activities are recomputed from the original matrix, so the checks below do not
        // depend on the row values postsolve delivered.
        rowValues(lp, s.col_value, s.row_value);
        EXPECT_NEAR(objective(lp, s.col_value), optimum, 1e-6 * (1 + std::fabs(optimum)));
        const KktResult k = kkt(lp, s, withBasis ? &b : nullptr);
        EXPECT_LE(k.maxPrimal, 1e-6);
        EXPECT_LE(k.maxResidual, 1e-6);
        EXPECT_LE(k.maxDual, 1e-6);
        EXPECT_LE(k.gap, 1e-6);
        if (withBasis) {
            // A basis of an LP has exactly one basic variable, structural or slack, for each row.
            EXPECT_EQ(k.basicCount, lp.num_row_);
            EXPECT_EQ(k.badStatus, 0);
        }
        if (pass == 0) {
            first = s;
            firstBasis = b;
        } else {
            // The comparison is exact, without tolerance: the second pass repeats the same
            // arithmetic on the same input, so any difference means the first pass changed the
            // stack.
            EXPECT_EQ(first.col_value, s.col_value);
            EXPECT_EQ(first.row_dual, s.row_dual);
            EXPECT_EQ(firstBasis.col_status, b.col_status);
        }
    }
}

}  // namespace

TEST(PresolveNetlib, PostsolvedOptimaAreKktCleanWithValidBasis) {
    const auto optima = readOptima(dataDir() + "/lp/netlib-optima.csv");
    const HgOptions options = quietOptions();
    int reducedCount = 0;
    for (const std::string& name : netlibNames()) {
        HgLp lp;
        ASSERT_TRUE(readModel(dataDir() + "/lp/netlib/" + name + ".mps", lp)) << name;
        const double opt = netlibOptimum(optima, name, lp);
        presolveSolvePostsolve(name, lp, opt, options);
        presolveSolvePostsolve(name + " without basis", lp, opt, options, false);
        // presolveSolvePostsolve returns nothing, so presolve runs once more here just to obtain
        // the removal counts.
        HgLp reduced;
        HgPostsolveStack stack;
        const Outcome out = presolveLp(lp, options, reduced, stack);
        // The sum is compared with zero first and the resulting 0 or 1 is added. A model that
        // loses 5 rows and 3 columns therefore counts once, not eight times.
        reducedCount += out.rowsRemoved + out.colsRemoved > 0;
    }
    // Without this bound the test would also pass with a presolve that removes nothing, since an
    // unreduced model trivially keeps its optimum.
    EXPECT_GE(reducedCount, 20);
}

TEST(PresolveNetlib, MaximisationGivesNegatedOptimumAndCleanDuals) {
    const auto optima = readOptima(dataDir() + "/lp/netlib-optima.csv");
    const HgOptions options = quietOptions();
    for (const std::string& name : netlibNames()) {
        HgLp lp;
        ASSERT_TRUE(readModel(dataDir() + "/lp/netlib/" + name + ".mps", lp)) << name;
        const double opt = netlibOptimum(optima, name, lp);
        // Maximising -cx - offset gives the negated minimum of cx + offset at the same points. The
        // offset has to change sign with the costs, otherwise the expected value -opt would be off
        // by twice the offset.
        for (double& c : lp.col_cost_) c = -c;
        lp.offset_ = -lp.offset_;
        lp.sense_ = ObjSense::kMaximize;
        presolveSolvePostsolve(name, lp, -opt, options);
    }
}


TEST(PresolveNetlib, EachRuleSwitchedOffStaysCorrect) {
    const auto optima = readOptima(dataDir() + "/lp/netlib-optima.csv");
    for (int rule = 0; rule < kPresolveRuleCount; ++rule) {
        HgOptions options = quietOptions();
        // The option is a bit mask with one bit per rule, so rule 3 sets the value 8 and leaves
        // the other rules on.
        options.presolve_rule_off = 1 << rule;
        for (const std::string& name : netlibNames()) {
            HgLp lp;
            ASSERT_TRUE(readModel(dataDir() + "/lp/netlib/" + name + ".mps", lp)) << name;
            const double opt = netlibOptimum(optima, name, lp);
            SCOPED_TRACE("rule " + std::to_string(rule));
            presolveSolvePostsolve(name, lp, opt, options);
        }
    }
}

TEST(PresolveNetlib, SlackRemovalAndImpliedBoundsStayCorrect) {
    const auto optima = readOptima(dataDir() + "/lp/netlib-optima.csv");
    HgOptions options = quietOptions();
    options.presolve_remove_slacks = true;
    options.use_implied_bounds_from_presolve = true;
    for (const std::string& name : netlibNames()) {
        HgLp lp;
        ASSERT_TRUE(readModel(dataDir() + "/lp/netlib/" + name + ".mps", lp)) << name;
        const double opt = netlibOptimum(optima, name, lp);
        presolveSolvePostsolve(name, lp, opt, options);
    }
}

TEST(PresolveNetlib, SparsifyWithoutBasisPostsolveStaysCorrect) {
    const auto optima = readOptima(dataDir() + "/lp/netlib-optima.csv");
    HgOptions options = quietOptions();
    options.lp_presolve_requires_basis_postsolve = false;
    for (const std::string& name : netlibNames()) {
        HgLp lp;
        ASSERT_TRUE(readModel(dataDir() + "/lp/netlib/" + name + ".mps", lp)) << name;
        const double opt = netlibOptimum(optima, name, lp);
        // With basis postsolve not required, the basis is marked invalid and only the primal and
        // dual values are checked.
        presolveSolvePostsolve(name, lp, opt, options, false);
    }
}

TEST(PresolveNetlib, RuleSwitchesTakeEffect) {
    // with the doubleton, aggregator and parallel rules off, no record of those kinds appears
    HgLp lp;
    ASSERT_TRUE(readModel(dataDir() + "/lp/netlib/scorpion.mps", lp));
    HgOptions on = quietOptions(), off = quietOptions();
    // Three bits are set together: doubleton equations, the aggregator and free column
    // substitution. The effect is measured through model size, and the run with all rules on must
    // end strictly smaller in rows plus columns.
    off.presolve_rule_off = (1 << kPresolveRuleDoubletonEquation) | (1 << kPresolveRuleAggregator) |
                            (1 << kPresolveRuleFreeColSubstitution);
    HgLp a, b;
    HgPostsolveStack sa, sb;
    presolveLp(lp, on, a, sa);
    presolveLp(lp, off, b, sb);
    EXPECT_LT(a.num_row_ + a.num_col_, b.num_row_ + b.num_col_);
}

TEST(PresolveNetlib, InfeasibleLpsNeverComeOutOptimal) {
    // Rule -1 stands for the run with nothing switched off. It needs the guard below, because
    // shifting by a negative amount is undefined.
    for (int rule = -1; rule < kPresolveRuleCount; ++rule) {
        HgOptions options = quietOptions();
        if (rule >= 0) options.presolve_rule_off = 1 << rule;
        for (const char* name : {"bgprtr", "ex73a", "forest6", "galenet", "itest2", "itest6", "klein1", "woodinfe"}) {
            SCOPED_TRACE(std::string(name) + " rule off " + std::to_string(rule));
            HgLp lp;
            ASSERT_TRUE(readModel(dataDir() + "/lp/infeasible/" + std::string(name) + ".mps", lp));
            HgLp reduced;
            HgPostsolveStack stack;
            const Outcome out = presolveLp(lp, options, reduced, stack);
            // Two outcomes are accepted: presolve proves infeasibility itself and both status
            // values agree, or it leaves a reduced LP that solveLp must then fail to solve.
            if (out.status == HgPresolveStatus::kInfeasible) {
                EXPECT_EQ(out.modelStatus, HgModelStatus::kInfeasible);
                continue;
            }
            ASSERT_NE(out.status, HgPresolveStatus::kUnboundedOrInfeasible);
            HgSolution s;
            HgBasis b;
            EXPECT_FALSE(solveLp(reduced, s, b));
        }
    }
}

TEST(PresolveNetlib, RuleLogBooksEveryDeletion) {
    HgOptions options = quietOptions();
    options.presolve_rule_logging = true;
    for (const std::string& name : netlibNames()) {
        SCOPED_TRACE(name);
        HgLp lp;
        ASSERT_TRUE(readModel(dataDir() + "/lp/netlib/" + name + ".mps", lp));
        // The steps of presolveLp are repeated here by hand because the test needs the engine
        // itself after the run, to read its rule log.
        HgLp reduced = lp;
        HgPostsolveStack stack;
        stack.initIndexMaps(lp.num_row_, lp.num_col_);
        HgTimer timer;
        HPresolve p;
        ASSERT_TRUE(p.okSetInput(reduced, options, -1, &timer));
        // Only the output of run() is captured, so that the search below for the error text sees
        // nothing printed elsewhere.
        testing::internal::CaptureStdout();
        p.run(stack);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("ERROR: Model"), std::string::npos) << out;
        int rows = 0, cols = 0, calls = 0;
        for (const auto& r : p.ruleLogger.ruleRecords) {
            rows += r.row_removed;
            cols += r.col_removed;
            calls += r.call;
        }
        // The rows and columns booked over all rules must add up to the actual shrinkage. A
        // deletion that no rule books makes the sum too small, one booked twice makes it too
        // large.
        EXPECT_EQ(rows, lp.num_row_ - reduced.num_row_);
        EXPECT_EQ(cols, lp.num_col_ - reduced.num_col_);
        EXPECT_GT(calls, 0);
    }
}
