// The active-set QP solver: its vectors, basis, pricing rules, ratio tests and
// reduced Hessian factor, the driver's starts and outcomes, and random convex
// QPs under every pricing rule and ratio test, each optimum checked by a KKT
// check written here.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "tarvos/qp/qp_basis.h"
#include "tarvos/qp/qp_factor.h"
#include "tarvos/qp/qp_gradient.h"
#include "tarvos/qp/qp_pricing.h"
#include "tarvos/qp/qp_ratio_test.h"
#include "tarvos/qp/qp_solver.h"

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
using Dense = std::vector<std::vector<double>>;

QpWorkVector vec(std::vector<double> v) {
    QpWorkVector w(static_cast<int>(v.size()));
    for (size_t i = 0; i < v.size(); ++i) w.value[i] = v[i];
    w.rebuildIndex();
    return w;
}

QpMatrixBase columnwise(const Dense& M, int rows, int cols) {
    QpMatrixBase m;
    m.num_row = rows;
    m.num_col = cols;
    m.start.assign(1, 0);
    for (int j = 0; j < cols; ++j) {
        for (int i = 0; i < rows; ++i)
            if (M[i][j] != 0.0) {
                m.index.push_back(i);
                m.value.push_back(M[i][j]);
            }
        m.start.push_back(static_cast<int>(m.index.size()));
    }
    return m;
}

// Q square with every diagonal stored (above-diagonal rows first, then the diagonal, then below).
QpInstance instanceOf(const Dense& Q, const std::vector<double>& c, const Dense& A, const std::vector<double>& rl,
                      const std::vector<double>& ru, const std::vector<double>& l, const std::vector<double>& u) {
    const int n = static_cast<int>(c.size()), m = static_cast<int>(rl.size());
    QpInstance inst(n, m);
    for (int j = 0; j < n; ++j) inst.c.value[j] = c[j];
    inst.c.rebuildIndex();
    QpMatrixBase& q = inst.Q.mat;
    q.start.assign(1, 0);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i)
            if (i == j || Q[i][j] != 0.0) {
                q.index.push_back(i);
                q.value.push_back(Q[i][j]);
            }
        q.start.push_back(static_cast<int>(q.index.size()));
    }
    inst.A.mat = columnwise(A, m, n);
    inst.con_lo = rl;
    inst.con_up = ru;
    inst.var_lo = l;
    inst.var_up = u;
    return inst;
}

// Largest KKT violation of (x, row values, duals) for min 1/2 x'Qx + c'x.
double kktViolation(const Dense& Q, const std::vector<double>& c, const Dense& A, const std::vector<double>& rl,
                    const std::vector<double>& ru, const std::vector<double>& l, const std::vector<double>& u,
                    const HgSolution& s) {
    const int n = static_cast<int>(c.size()), m = static_cast<int>(rl.size());
    double worst = 0;
    std::vector<double> g(n, 0.0);
    for (int j = 0; j < n; ++j) {
        g[j] = c[j];
        for (int k = 0; k < n; ++k) g[j] += Q[j][k] * s.col_value[k];
        for (int i = 0; i < m; ++i) g[j] -= A[i][j] * s.row_dual[i];
        worst = std::max(worst, std::fabs(g[j] - s.col_dual[j]));
    }
    auto check = [&](double v, double d, double lo, double up) {
        worst = std::max({worst, lo - v, v - up});
        if (d > 0) worst = std::max(worst, std::min(d, std::fabs(v - lo)));
        if (d < 0) worst = std::max(worst, std::min(-d, std::fabs(v - up)));
    };
    for (int j = 0; j < n; ++j) check(s.col_value[j], s.col_dual[j], l[j], u[j]);
    for (int i = 0; i < m; ++i) {
        double r = 0;
        for (int j = 0; j < n; ++j) r += A[i][j] * s.col_value[j];
        worst = std::max(worst, std::fabs(r - s.row_value[i]));
        check(r, s.row_dual[i], rl[i], ru[i]);
    }
    return worst;
}

// A phase-1 stand-in that returns a known feasible box vertex with every row basic.
QpPhase1Runner vertexRunner(std::vector<double> x0, const Dense& A, const std::vector<double>& l, int* calls) {
    return [x0, A, l, calls](const HgLp& lp, const HgBasis*, double) {
        if (calls) ++*calls;
        QpPhase1Outcome out;
        out.run_status = HgStatus::kOk;
        out.model_status = HgModelStatus::kOptimal;
        out.simplex_iteration_count = 7;
        out.solution.col_value = x0;
        out.solution.row_value.assign(lp.num_row_, 0.0);
        for (int i = 0; i < lp.num_row_; ++i)
            for (int j = 0; j < lp.num_col_; ++j) out.solution.row_value[i] += A[i][j] * x0[j];
        out.solution.value_valid = true;
        out.basis.valid = true;
        out.basis.row_status.assign(lp.num_row_, HgBasisStatus::kBasic);
        for (int j = 0; j < lp.num_col_; ++j)
            out.basis.col_status.push_back(x0[j] == l[j] ? HgBasisStatus::kLower : HgBasisStatus::kUpper);
        return out;
    };
}

QpPhase1Runner statusRunner(HgStatus run, HgModelStatus status) {
    return [run, status](const HgLp&, const HgBasis*, double) {
        QpPhase1Outcome out;
        out.run_status = run;
        out.model_status = status;
        out.simplex_iteration_count = 3;
        return out;
    };
}

struct RandomQp {
    Dense Q, A;
    std::vector<double> c, rl, ru, l, u, x0;
};

RandomQp randomQp(unsigned seed, int n, int m, int rank) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> uniform(0.5, 3.0);
    RandomQp q;
    Dense M(n, std::vector<double>(rank));
    for (auto& row : M)
        for (double& v : row) v = normal(gen);
    q.Q.assign(n, std::vector<double>(n, 0.0));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < rank; ++k) q.Q[i][j] += M[i][k] * M[j][k];
    for (int j = 0; j < n; ++j) {
        q.c.push_back(5 * normal(gen));
        q.l.push_back(-uniform(gen));
        q.u.push_back(uniform(gen));
        q.x0.push_back(gen() % 2 ? q.l.back() : q.u.back());
    }
    q.A.assign(m, std::vector<double>(n, 0.0));
    for (int i = 0; i < m; ++i) {
        double act = 0;
        for (int j = 0; j < n; ++j) {
            if (gen() % 2) q.A[i][j] = normal(gen);
            act += q.A[i][j] * q.x0[j];
        }
        q.rl.push_back(i % 3 == 0 ? act : act - uniform(gen));
        q.ru.push_back(i % 3 == 0 ? act : act + uniform(gen));
    }
    return q;
}

// A timer whose clock 0 (the run clock) is running.
HgTimer runClock() {
    HgTimer timer;
    timer.defineClock("Run");
    timer.start(0);
    return timer;
}

// A log that writes to the console, for the cases that look at the solver's messages.
const HgLogOptions* consoleLog() {
    static bool on = true;
    static HgLogOptions options;
    options.output_flag = &on;
    options.log_to_console = &on;
    return &options;
}

QpSettings quietSettings() {
    QpSettings s;
    s.iteration_limit = 1000000;
    return s;
}

// One driver run: quiet settings, the run clock going, and the outcome's
// statistics, status, basis and solution (a test may set the latter two as
// the start first).
struct DriverRun {
    QpSettings settings = quietSettings();
    Statistics stats;
    HgModelStatus status = HgModelStatus::kNotset;
    HgBasis basis;
    HgSolution solution;
    HgTimer timer = runClock();

    int32_t solve(QpSolver& solver, QpInstance& inst) {
        return solver.solve(inst, settings, stats, status, basis, solution, timer);
    }
};

}  // namespace

TEST(QpVector, ListsAndProducts) {
    QpWorkVector v = vec({0.0, 2.0, 0.0, -1.0});
    const QpWorkVector w = vec({1.0, 0.0, 3.0, 0.0});
    v.value[1] = 0.0;  // a listed zero stays listed until a rebuild
    EXPECT_EQ(v.num_nz, 2);
    v.saxpy(0.0, w);
    ASSERT_EQ(v.num_nz, 1);
    EXPECT_EQ(v.index[0], 3);
    v.value[2] = std::nan("");
    v.rebuildIndex();
    EXPECT_EQ(v.num_nz, 2);
    QpWorkVector s = vec({1e-15, 1.0, -1e-14, 2.0});
    s.dropSmall();
    EXPECT_EQ(s.num_nz, 2);
    EXPECT_EQ(s.value[0], 0.0);
    EXPECT_EQ(s.index[0], 1);
    EXPECT_EQ(s.index[1], 3);
    // A (2 x 3) and its transpose; the unit normal of a bound constraint.
    QpMatrix A;
    A.mat = columnwise({{1, 0, 2}, {0, 3, 4}}, 2, 3);
    A.ensureTranspose();
    QpWorkVector ax(2);
    A.mat.multiply(vec({1, 1, 1}), ax);
    EXPECT_EQ(ax.value[0], 3.0);
    EXPECT_EQ(ax.value[1], 7.0);
    const QpWorkVector row1 = A.transposed.extractColumn(1);
    EXPECT_EQ(row1.num_nz, 2);
    EXPECT_EQ(row1.value[2], 4.0);
    const QpWorkVector e2 = A.transposed.extractColumn(2 + 2);
    EXPECT_EQ(e2.num_nz, 1);
    EXPECT_EQ(e2.value[2], 1.0);
}

TEST(QpInstance, ObjectiveAndInfeasibility) {
    QpInstance inst = instanceOf({{2, 1}, {1, 4}}, {1, -1}, {{1, 1}}, {0}, {1}, {0, 0}, {1, 1});
    inst.offset = 0.5;
    // 1/2 x'Qx = 1/2 (2 + 2 + 4) = 4 at x = (1, 1); c'x = 0.
    EXPECT_DOUBLE_EQ(inst.objectiveValue(vec({1, 1})), 4.5);
    EXPECT_EQ(inst.primalInfeasibility(vec({0, 1}), vec({1})).count, 0);
    const QpInfeasibility two = inst.primalInfeasibility(vec({1.5, 0}), vec({-0.5}));
    EXPECT_EQ(two.count, 2);
    EXPECT_DOUBLE_EQ(two.sum, 1.0);
    EXPECT_EQ(qpModelStatusToString(QpModelStatus::kInterrupt), "Unidentified QP model status");
    EXPECT_EQ(qpModelStatusToString(QpModelStatus::kTimeLimit), "Time ;limit");
}

TEST(QpBasis, SolvesUpdatesAndRefactors) {
    // Two rows over three variables; basis: row 0 and the bounds of x1 (active), row 1 nonactive.
    const Dense A = {{1, 2, 0}, {0, 1, 3}};
    QpInstance inst = instanceOf({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}, A, {0, 0}, {5, 5}, {0, 0, 0},
                                 {1, 1, 1});
    Statistics stats;
    QpSettings settings = quietSettings();
    settings.reinversion_frequency = 1;
    QpRuntime rt(inst, settings, stats);
    QpBasis basis(rt, {0, 2 + 1}, {1, 1}, {1});
    int outside = 0;
    for (int32_t p : basis.position_of) outside += p < 0;
    EXPECT_EQ(outside, 2);  // num_con + num_var - num_var constraints
    // B has the normals of the members as columns: check B^T (B^-T r) = r.
    const QpWorkVector r = vec({1.0, -2.0, 0.5});
    QpWorkVector y(3);
    basis.btran(r, y);
    auto normal = [&](int32_t c) {
        std::vector<double> a(3, 0.0);
        if (c < 2) a = A[c];
        else a[c - 2] = 1.0;
        return a;
    };
    for (int p = 0; p < 3; ++p) {
        const std::vector<double> a = normal(basis.basic_index[p]);
        double dot = 0;
        for (int i = 0; i < 3; ++i) dot += a[i] * y.value[i];
        EXPECT_NEAR(dot, r.value[p], 1e-12);
    }
    QpWorkVector x(3);
    basis.ftran(r, x);  // B x = r
    for (int i = 0; i < 3; ++i) {
        double sum = 0;
        for (int p = 0; p < 3; ++p) sum += normal(basis.basic_index[p])[i] * x.value[p];
        EXPECT_NEAR(sum, r.value[i], 1e-12);
    }
    QpGradient gradient(rt);
    QpReducedCosts rc(basis, gradient);
    std::unique_ptr<Pricing> pricing = createPricing(rt, basis, rc);
    // Equal entering and leaving: nothing changes.
    basis.update(settings, 1, 1, *pricing);
    EXPECT_EQ(basis.updates_since_refactor, 0);
    EXPECT_FALSE(basis.reinversion_wanted);
    // Exchange row 1 for the bound of x2 (entering 4), with aq saved by a tagged FTRAN.
    const int32_t leaving = 1, entering = 4;
    basis.ftran(vec({0, 0, 1}), basis.reduced_work, true, entering);
    basis.basic_index[basis.position_of[leaving]] = entering;
    basis.update(settings, entering, leaving, *pricing);
    EXPECT_EQ(basis.updates_since_refactor, 1);
    EXPECT_TRUE(basis.reinversion_wanted);
    EXPECT_EQ(basis.row_tag, -1);
    EXPECT_EQ(basis.column_tag, -1);
    basis.refactor();
    EXPECT_FALSE(basis.reinversion_wanted);
    EXPECT_EQ(basis.updates_since_refactor, 0);
    EXPECT_EQ(basis.position_of[leaving], -1);
    EXPECT_GE(basis.position_of[entering], 0);
}

TEST(QpBasis, NoMatrixEntriesGivesIdentity) {
    QpInstance inst = instanceOf({{1, 0}, {0, 1}}, {1, 1}, {}, {}, {}, {0, 0}, {1, 1});
    Statistics stats;
    QpRuntime rt(inst, quietSettings(), stats);
    QpBasis basis(rt, {0, 1}, {1, 2}, {});
    QpWorkVector out(2);
    basis.ftran(vec({3, -4}), out);
    EXPECT_EQ(out.value[basis.position_of[0]], 3.0);
    EXPECT_EQ(out.value[basis.position_of[1]], -4.0);
    QpWorkVector reduced(2);
    reduced.dim = 0;
    basis.reducedCoordinates(vec({1, 1}), reduced);
    EXPECT_EQ(reduced.num_nz, 0);
    QpWorkVector vertex(2);
    basis.recomputePrimal(vertex, inst);
    EXPECT_EQ(vertex.value[0], 0.0);
    EXPECT_EQ(vertex.value[1], 1.0);
}

TEST(QpPricing, RulesAndTolerances) {
    // Bound-only instance: the basis is the unit matrix, lambda = gradient.
    QpInstance inst = instanceOf({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}, {}, {}, {}, {0, 0, 0}, {1, 1, 1});
    Statistics stats;
    QpSettings settings = quietSettings();
    settings.multiplier_tolerance = 1e-3;
    for (int rule : {0, 1, 2}) {
        settings.pricing = rule;
        QpRuntime rt(inst, settings, stats);
        QpBasis basis(rt, {0, 1, 2}, {1, 2, 1}, {});
        QpGradient g(rt);
        QpReducedCosts rc(basis, g);
        std::unique_ptr<Pricing> pricing = createPricing(rt, basis, rc);
        ASSERT_TRUE(pricing);
        if (rule == 0) {
            for (double w : static_cast<SteepestEdgePricing&>(*pricing).weights) EXPECT_DOUBLE_EQ(w, 1.0);
        }
        auto lambda_at = [&](std::vector<double> by_constraint) {
            rc.values.clear();
            for (int c = 0; c < 3; ++c) rc.values.value[basis.position_of[c]] = by_constraint[c];
            rc.values.rebuildIndex();
            rc.up_to_date = true;
        };
        // Wrong signs are never chosen (lower with lambda > 0, upper with lambda < 0).
        lambda_at({0.5, -0.5, 0.2});
        EXPECT_EQ(pricing->price(rt.primal, g.gradient), -1) << rule;
        // A violation exactly at the tolerance is not taken.
        lambda_at({-1e-3, 0.0, 0.0});
        EXPECT_EQ(pricing->price(rt.primal, g.gradient), -1) << rule;
        lambda_at({-0.2, 0.7, -0.3});
        EXPECT_EQ(pricing->price(rt.primal, g.gradient), 1) << rule;
    }
    settings.pricing = 7;
    QpRuntime rt(inst, settings, stats);
    QpBasis basis(rt, {}, {}, {0, 1, 2});
    QpGradient g(rt);
    QpReducedCosts rc(basis, g);
    EXPECT_EQ(createPricing(rt, basis, rc), nullptr);
    settings.pricing = 1;
    QpRuntime rt1(inst, settings, stats);
    QpBasis empty(rt1, {}, {}, {0, 1, 2});
    QpReducedCosts rc1(empty, g);
    EXPECT_EQ(createPricing(rt1, empty, rc1)->price(rt1.primal, g.gradient), -1);
    // Devex: a weight that grows past 1e7 reads 1.
    settings.pricing = 2;
    QpRuntime rt2(inst, settings, stats);
    QpBasis b2(rt2, {0, 1, 2}, {1, 1, 1}, {});
    QpReducedCosts rc2(b2, g);
    std::unique_ptr<Pricing> devex = createPricing(rt2, b2, rc2);
    auto& weights = static_cast<DevexPricing&>(*devex).weights;
    weights[b2.position_of[0]] = 5e3;  // leaving weight: others grow by (aq_i / alpha)^2 * 2.5e7
    devex->updateWeights(vec({1.0, 1.0, 1.0}), vec({1, 0, 0}), 0, 0);
    EXPECT_DOUBLE_EQ(weights[b2.position_of[1]], 1.0);
    EXPECT_DOUBLE_EQ(weights[b2.position_of[0]], 5e3);
}

TEST(QpRatioTest, TextbookAndTwoPass) {
    QpInstance inst = instanceOf({{1, 0}, {0, 1}}, {0, 0}, {{1, 1}}, {-kInf}, {3}, {0, 0}, {1, 1});
    Statistics stats;
    QpSettings settings = quietSettings();
    QpRuntime rt(inst, settings, stats);
    rt.relaxed_instance = inst;
    for (double& v : rt.relaxed_instance.var_up) v += 1e-8;
    for (double& v : rt.relaxed_instance.var_lo) v -= 1e-8;
    // Tiny direction: nothing blocks.
    const QpStep none = textbookStep(rt, vec({1e-10, -1e-10}), vec({0}), inst, kInf);
    EXPECT_EQ(none.blocking_constraint, -1);
    EXPECT_EQ(none.length, kInf);
    // Two variables reach their bounds at the same step: the first listed blocks.
    const QpStep tie = textbookStep(rt, vec({1, 1}), vec({2}), inst, kInf);
    EXPECT_EQ(tie.blocking_constraint, 1 + 0);
    EXPECT_DOUBLE_EQ(tie.length, 1.0);
    EXPECT_FALSE(tie.at_lower);
    // Two-pass: x0 reaches its exact bound a hair earlier, x1 has the larger entry within alpha1.
    rt.primal = vec({0.0, 0.0});
    const QpStep two = twoPassStep(rt, vec({1.0, 1.0 + 1e-9}), vec({0}), rt.relaxed_instance, kInf);
    EXPECT_EQ(two.blocking_constraint, 1 + 1);
    // A variable slightly beyond its exact lower bound moving further down: step 0.
    rt.primal = vec({-1e-9, 0.5});
    const QpStep zero = twoPassStep(rt, vec({-1.0, 0.0}), vec({0}), rt.relaxed_instance, kInf);
    EXPECT_EQ(zero.blocking_constraint, 1 + 0);
    EXPECT_TRUE(zero.at_lower);
    EXPECT_EQ(zero.length, 0.0);
}

TEST(QpReducedHessianFactor, GrowShrinkSolveResize) {
    QpInstance inst = instanceOf({{4, 1}, {1, 3}}, {0, 0}, {}, {}, {}, {0, 0}, {1, 1});
    Statistics stats;
    QpSettings settings = quietSettings();
    settings.log_options = consoleLog();  // the message below goes through the log
    QpRuntime rt(inst, settings, stats);
    QpBasis basis(rt, {}, {}, {0, 1});
    QpReducedHessianFactor f(rt, basis, 0);
    f.recompute();
    ASSERT_EQ(f.dim, 2);
    // L L' = Z'QZ = Q (unit basis).
    EXPECT_NEAR(f.at(0, 0) * f.at(0, 0), 4.0, 1e-12);
    EXPECT_NEAR(f.at(1, 0) * f.at(0, 0), 1.0, 1e-12);
    EXPECT_NEAR(f.at(1, 0) * f.at(1, 0) + f.at(1, 1) * f.at(1, 1), 3.0, 1e-12);
    EXPECT_GT(f.density(), 0.99);
    QpWorkVector v = vec({4.0, 1.0});
    f.solveLower(v);
    f.solveLowerTransposed(v);  // Q^-1 (4, 1) = (1, 0)
    EXPECT_NEAR(v.value[0], 1.0, 1e-12);
    EXPECT_NEAR(v.value[1], 0.0, 1e-12);
    QpWorkVector wrong = vec({1.0, 2.0, 3.0});
    testing::internal::CaptureStdout();
    f.solveLower(wrong);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: dimension mismatch\n");  // an error of the log
    EXPECT_EQ(wrong.value[2], 3.0);
    // grow with curvature equal to |l|^2 is refused.
    QpWorkVector l = vec({1.0, 1.0});
    EXPECT_FALSE(f.grow(l, 2.0));
    EXPECT_EQ(f.dim, 2);
    EXPECT_TRUE(f.grow(l, 3.0));
    EXPECT_EQ(f.dim, 3);
    EXPECT_NEAR(f.at(2, 2), 1.0, 1e-12);
    // Shrinking through a nonactive entering constraint keeps L L' = M without that row and column.
    double M[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            M[r][c] = 0;
            for (int k = 0; k < 3; ++k) M[r][c] += f.at(r, k) * f.at(c, k);
        }
    QpWorkVector d(3);
    d.dim = 3;
    d.value[0] = 1.0;
    d.rebuildIndex();
    f.shrink(d, 0, true);
    EXPECT_EQ(f.dim, 2);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            double v = 0;
            for (int k = 0; k < 2; ++k) v += f.at(r, k) * f.at(c, k);
            EXPECT_NEAR(v, M[r + 1][c + 1], 1e-12) << r << c;
        }
    EXPECT_EQ(f.at(0, 1), 0.0);  // lower triangular again
    const double keep = f.at(0, 0);
    f.resize(1);
    EXPECT_EQ(f.capacity, 1);
    EXPECT_EQ(f.at(0, 0), keep);
    QpReducedHessianFactor one(rt, basis, 1);
    one.up_to_date = true;
    one.dim = 1;
    one.at(0, 0) = 2.0;
    one.shrink(vec({1.0}), 0, false);
    EXPECT_EQ(one.dim, 0);
    EXPECT_EQ(one.density(), 0.0);
}

TEST(QpDriver, BoundedStartOutcomes) {
    QpSolver solver;
    // Interior minimiser with a tiny entry: reported exactly, no iteration.
    {
        QpInstance inst = instanceOf({{1, 0}, {0, 1}}, {-3e-5, -0.5}, {}, {}, {}, {-1, -1}, {1, 1});
        DriverRun run;
        EXPECT_EQ(run.solve(solver, inst), 0);
        EXPECT_EQ(run.status, HgModelStatus::kOptimal);
        EXPECT_NEAR(run.solution.col_value[0], 3e-5, 1e-10);
        EXPECT_EQ(run.stats.num_iterations, 0);
        EXPECT_EQ(run.stats.phase1_iterations, 0);
        EXPECT_EQ(run.basis.col_status[0], HgBasisStatus::kBasic);
    }
    // Free variable without curvature: unbounded for cost -1 and +1, no point reported.
    for (double cost : {-1.0, 1.0}) {
        QpInstance inst = instanceOf({{2, 0}, {0, 0}}, {1, cost}, {}, {}, {}, {-kInf, -kInf}, {kInf, kInf});
        DriverRun run;
        run.basis.valid = true;
        run.solution.value_valid = run.solution.dual_valid = true;
        EXPECT_EQ(run.solve(solver, inst), 0);
        EXPECT_EQ(run.status, HgModelStatus::kUnbounded);
        EXPECT_FALSE(run.solution.value_valid || run.solution.dual_valid || run.basis.valid);
    }
    // A curvature of 2^-24, below the regularisation, is still curvature: the
    // optimum lies at 3 * 2^24, not on a ray (either side, and free).
    for (const auto& box : std::vector<std::pair<double, double>>{{0.0, kInf}, {-kInf, kInf}}) {
        QpInstance inst = instanceOf({{std::ldexp(1.0, -24)}}, {-3}, {}, {}, {}, {box.first}, {box.second});
        DriverRun run;
        EXPECT_EQ(run.solve(solver, inst), 0);
        ASSERT_EQ(run.status, HgModelStatus::kOptimal);
        EXPECT_NEAR(run.solution.col_value[0], 3.0 * std::ldexp(1.0, 24), 1e-9 * std::ldexp(1.0, 24));
    }
    // Indefinite Hessian with positive diagonal: a solve error with a message, never optimal.
    {
        QpInstance inst = instanceOf({{1, 2}, {2, 1}}, {0, 0}, {}, {}, {}, {-1, -1}, {1, 1});
        DriverRun run;
        testing::internal::CaptureStdout();
        EXPECT_EQ(run.solve(solver, inst), 2);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // no log: no message
        run.settings.log_options = consoleLog();
        testing::internal::CaptureStdout();
        EXPECT_EQ(run.solve(solver, inst), 2);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("not positive"), std::string::npos);
        EXPECT_EQ(run.status, HgModelStatus::kSolveError);
        EXPECT_FALSE(run.solution.value_valid);
    }
}

TEST(QpDriver, PhaseOneOutcomes) {
    const Dense A = {{1, 1}};
    const std::vector<double> l = {0, 0}, u = {1, 1};
    struct Case {
        HgStatus run;
        HgModelStatus lp;
        HgModelStatus want;
        int32_t result;
    };
    for (const Case& c : {Case{HgStatus::kOk, HgModelStatus::kInfeasible, HgModelStatus::kInfeasible, 0},
                          Case{HgStatus::kWarning, HgModelStatus::kTimeLimit, HgModelStatus::kTimeLimit, 1},
                          Case{HgStatus::kWarning, HgModelStatus::kInterrupt, HgModelStatus::kInterrupt, 1},
                          Case{HgStatus::kError, HgModelStatus::kSolveError, HgModelStatus::kSolveError, 2},
                          Case{HgStatus::kOk, HgModelStatus::kUnknown, HgModelStatus::kSolveError, 2}}) {
        QpSolver solver(statusRunner(c.run, c.lp));
        QpInstance inst = instanceOf({{1, 0}, {0, 1}}, {1, 1}, A, {0.5}, {1.5}, l, u);
        DriverRun run;
        run.basis.valid = true;
        run.solution.value_valid = run.solution.dual_valid = true;
        EXPECT_EQ(run.solve(solver, inst), c.result);
        EXPECT_EQ(run.status, c.want);
        if (c.result != 2) {
            // No point was computed: nothing valid is reported.
            EXPECT_FALSE(run.solution.value_valid || run.solution.dual_valid || run.basis.valid);
            EXPECT_EQ(run.stats.phase1_iterations, 3);
        } else {
            EXPECT_TRUE(run.solution.value_valid && run.basis.valid);  // left as they were
        }
    }
}

TEST(QpDriver, WarmStartNeedsFeasibleSolutionAndValidBasis) {
    const Dense Q = {{2, 0}, {0, 2}}, A = {{1, 1}};
    const std::vector<double> c = {-2, -2}, rl = {-kInf}, ru = {1.5}, l = {0, 0}, u = {1, 1};
    int calls = 0;
    QpSolver solver(vertexRunner({0, 0}, A, l, &calls));
    HgSolution warm;
    warm.value_valid = true;
    warm.col_value = {0, 1};
    warm.row_value = {1};
    HgBasis basis;
    basis.valid = true;
    basis.col_status = {HgBasisStatus::kLower, HgBasisStatus::kUpper};
    basis.row_status = {HgBasisStatus::kBasic};
    for (bool valid_basis : {true, false}) {
        QpInstance inst = instanceOf(Q, c, A, rl, ru, l, u);
        DriverRun run;
        run.basis = basis;
        run.basis.valid = valid_basis;
        run.solution = warm;
        calls = 0;
        EXPECT_EQ(run.solve(solver, inst), 0);
        EXPECT_EQ(run.status, HgModelStatus::kOptimal);
        EXPECT_EQ(calls, valid_basis ? 0 : 1);
        EXPECT_EQ(run.stats.phase1_iterations, valid_basis ? 0 : 7);
        EXPECT_LE(kktViolation(Q, c, A, rl, ru, l, u, run.solution), 1e-7);
        EXPECT_NEAR(run.solution.col_value[0], 0.75, 1e-7);
    }
}

TEST(QpDriver, PhaseOneSmallValuesKeptWhenDroppingBreaksFeasibility) {
    // The row forces x0 = 5e-5: dropping it from the start would leave the row violated.
    const Dense Q = {{1, 0}, {0, 1}}, A = {{1, 0}};
    const std::vector<double> c = {0, -10}, rl = {5e-5}, ru = {5e-5}, l = {0, 0}, u = {1, 1};
    QpSolver solver([&](const HgLp&, const HgBasis*, double) {
        QpPhase1Outcome out;
        out.run_status = HgStatus::kOk;
        out.model_status = HgModelStatus::kOptimal;
        out.solution.col_value = {5e-5, 0};
        out.solution.row_value = {5e-5};
        out.basis.valid = true;
        out.basis.col_status = {HgBasisStatus::kBasic, HgBasisStatus::kLower};
        out.basis.row_status = {HgBasisStatus::kLower};
        return out;
    });
    QpInstance inst = instanceOf(Q, c, A, rl, ru, l, u);
    DriverRun run;
    EXPECT_EQ(run.solve(solver, inst), 0);
    EXPECT_EQ(run.status, HgModelStatus::kOptimal);
    EXPECT_NEAR(run.solution.col_value[0], 5e-5, 1e-12);
    EXPECT_LE(kktViolation(Q, c, A, rl, ru, l, u, run.solution), 1e-7);
}

TEST(QpDriver, LimitsAndNonconvexWithRows) {
    const RandomQp q = randomQp(3, 20, 0, 20);
    struct Limit {
        int32_t iterations;
        double seconds;
        int32_t nullspace;
        HgModelStatus want;
    };
    for (const Limit& lim : {Limit{0, kInf, 4000, HgModelStatus::kIterationLimit},
                             Limit{1000000, 0.0, 4000, HgModelStatus::kTimeLimit},
                             Limit{1000000, kInf, 0, HgModelStatus::kSolveError}}) {
        QpInstance inst = instanceOf(q.Q, q.c, {}, {}, {}, q.l, q.u);
        DriverRun run;
        run.settings.iteration_limit = lim.iterations;
        run.settings.time_limit = lim.seconds;
        run.settings.nullspace_limit = lim.nullspace;
        int32_t told = -1;
        run.settings.nullspace_limit_log.push_back([&](int32_t& v) { told = v; });
        QpSolver solver;
        run.solve(solver, inst);
        EXPECT_EQ(run.status, lim.want);
        if (lim.want == HgModelStatus::kSolveError) { EXPECT_EQ(told, 0); }
    }
    // Indefinite Hessian, rows present: a solve error before any LP.
    int calls = 0;
    QpSolver solver(vertexRunner({-1, -1}, {{1, 1}}, {-1, -1}, &calls));
    QpInstance inst = instanceOf({{1, 2}, {2, 1}}, {0, 0}, {{1, 1}}, {-3}, {3}, {-1, -1}, {1, 1});
    DriverRun run;
    testing::internal::CaptureStdout();
    EXPECT_EQ(run.solve(solver, inst), 2);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(run.status, HgModelStatus::kSolveError);
    EXPECT_EQ(calls, 0);
}

TEST(QpDriver, RandomConvexQpsUnderEveryRuleAndRatioTest) {
    int solved = 0, stalled = 0;
    for (unsigned seed = 0; seed < 12; ++seed) {
        const int n = 6 + 4 * static_cast<int>(seed), m = static_cast<int>(seed % 4) * n / 4;
        const int rank = seed % 3 == 2 ? std::max(1, n / 3) : n;
        const RandomQp q = randomQp(100 + seed, n, m, rank);
        for (int pricing : {0, 1, 2}) {
            for (int ratio_test : {0, 1}) {
                QpSolver solver(vertexRunner(q.x0, q.A, q.l, nullptr));
                QpInstance inst = instanceOf(q.Q, q.c, q.A, q.rl, q.ru, q.l, q.u);
                DriverRun run;
                run.settings.pricing = pricing;
                run.settings.ratio_test = ratio_test;
                const int32_t result = run.solve(solver, inst);
                if (ratio_test == 1 && result == 2) {
                    // The textbook test may stall at a degenerate vertex: a solve error, never a wrong optimum.
                    EXPECT_EQ(run.status, HgModelStatus::kSolveError);
                    ++stalled;
                    continue;
                }
                ASSERT_EQ(result, 0) << seed << " " << pricing << " " << ratio_test;
                ASSERT_EQ(run.status, HgModelStatus::kOptimal);
                EXPECT_LE(kktViolation(q.Q, q.c, q.A, q.rl, q.ru, q.l, q.u, run.solution), 1e-6)
                    << seed << " " << pricing << " " << ratio_test;
                ++solved;
            }
        }
    }
    std::printf("textbook ratio test stalled in %d of 36 solves\n", stalled);
    EXPECT_LE(stalled, 6);
    EXPECT_EQ(solved + stalled, 72);
}

TEST(QpDriver, LongRunsKeepTheBasisFactorAccurate) {
    // Hundreds of basis exchanges between refactorisations: an inaccurate
    // updated factor stalls the null-space Newton steps; the solve must end
    // optimal in a few thousand iterations.
    const int n = 500, m = 250;
    std::mt19937 gen(n + m);
    std::normal_distribution<double> N;
    std::uniform_real_distribution<double> U(0, 1);
    const int r = n / 2;
    std::vector<double> M(static_cast<size_t>(n) * r);
    for (double& v : M) v = N(gen);
    QpInstance inst(n, m);
    std::vector<double> x0(n);
    inst.var_lo.resize(n);
    inst.var_up.resize(n);
    for (int j = 0; j < n; ++j) {
        inst.c.value[j] = N(gen);
        inst.var_lo[j] = -0.5 - 1.5 * U(gen);
        inst.var_up[j] = 0.5 + 1.5 * U(gen);
        x0[j] = U(gen) < 0.5 ? inst.var_lo[j] : inst.var_up[j];
    }
    inst.c.rebuildIndex();
    QpMatrixBase& q = inst.Q.mat;
    q.start.assign(1, 0);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            double v = 0;
            for (int k = 0; k < r; ++k) v += M[i * r + k] * M[j * r + k];
            v /= n;
            if (i == j) v += 0.1 * U(gen);
            q.index.push_back(i);
            q.value.push_back(v);
        }
        q.start.push_back(static_cast<int>(q.index.size()));
    }
    Dense A(m, std::vector<double>(n, 0.0));
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            if (U(gen) < 10.0 / n) A[i][j] = N(gen);
    inst.A.mat = columnwise(A, m, n);
    inst.con_lo.resize(m);
    inst.con_up.resize(m);
    std::vector<double> act(m, 0.0);
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < n; ++j) act[i] += A[i][j] * x0[j];
        inst.con_lo[i] = act[i] - 0.1 - 1.9 * U(gen);
        inst.con_up[i] = act[i] + 0.1 + 1.9 * U(gen);
    }
    DriverRun run;
    run.solution.value_valid = true;
    run.solution.col_value = x0;
    run.solution.row_value = act;
    run.basis.valid = true;
    run.basis.row_status.assign(m, HgBasisStatus::kBasic);
    for (int j = 0; j < n; ++j)
        run.basis.col_status.push_back(x0[j] == inst.var_lo[j] ? HgBasisStatus::kLower : HgBasisStatus::kUpper);
    run.settings.time_limit = 30;
    run.settings.multiplier_tolerance = 1e-7;
    QpSolver solver;
    EXPECT_EQ(run.solve(solver, inst), 0);
    EXPECT_EQ(run.status, HgModelStatus::kOptimal);
    EXPECT_LT(run.stats.num_iterations, 5000);
}

TEST(QpDriver, OptimumIsClaimedOnItsWorkingSet) {
    // The steps of a long run leave the point off its active constraints by
    // their rounding (6e-6 on a random QP of 600 columns and 300 rows, whose
    // optimum the KKT check then refused). Such a point is the start here:
    // each case is off its active constraints by 1e-6, and the claimed
    // optimum must hold them at their bounds, with multipliers meeting the
    // KKT conditions of the model.
    //   min (x0 - 1)^2 + (x1 - 2)^2 + x2^2 s.t. x0 + x1 + x2 <= 1 (row 0), x0 - x1 >= -3 (row 1), x in [-5, 5]^3;
    // optimum (1/3, 4/3, -2/3) with row 0 at its upper bound, multiplier -4/3.
    const Dense Q = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}};
    const std::vector<double> c = {-2, -4, 0};
    const Dense A = {{1, 1, 1}, {1, -1, 0}};
    const std::vector<double> rl = {-kInf, -3}, ru = {1, kInf}, l = {-5, -5, -5}, u = {5, 5, 5};
    struct Case {
        std::vector<int32_t> active, active_status, nonactive;
        std::vector<double> x;
    };
    const Case cases[] = {
        // row 0 active, two bounds as the basis's other members; the point above the row by 1e-6
        {{0}, {2}, {2, 3}, {0.2, 0.3, 0.5 + 1e-6}},
        // row 0 active with the bound x2 >= -5 held too (a vertex of the working set): x2 off it by 1e-6
        {{0, 4}, {2, 1}, {2}, {3.0, 3.0 - 1e-6, -5.0 + 1e-6}},
    };
    for (const Case& k : cases) {
        QpInstance inst = instanceOf(Q, c, A, rl, ru, l, u);
        QpSettings settings = quietSettings();
        QpStartPoint start;
        start.active = k.active;
        start.active_status = k.active_status;
        start.nonactive = k.nonactive;
        start.primal = vec(k.x);
        start.row_activity = vec({k.x[0] + k.x[1] + k.x[2], k.x[0] - k.x[1]});
        Statistics stats;
        QpModelStatus qp_status = QpModelStatus::kUndetermined;
        QpResult result(3, 2);
        HgTimer timer = runClock();
        QpSolver solver;
        solver.solveFromStart(inst, settings, start, stats, qp_status, result, timer);
        ASSERT_EQ(qp_status, QpModelStatus::kOptimal) << k.active.size();
        HgModelStatus status;
        HgBasis basis;
        HgSolution solution;
        ASSERT_EQ(solver.transferResult(inst, settings, qp_status, result, status, basis, solution), 0);
        EXPECT_LE(kktViolation(Q, c, A, rl, ru, l, u, solution), 1e-12) << k.active.size();
        EXPECT_NEAR(solution.col_value[0], 1.0 / 3, 1e-12);
        EXPECT_NEAR(solution.col_value[1], 4.0 / 3, 1e-12);
        EXPECT_NEAR(solution.col_value[2], -2.0 / 3, 1e-12);
        EXPECT_NEAR(solution.row_dual[0], -4.0 / 3, 1e-12);
    }
}

TEST(QpDriver, IndefiniteReducedHessianIsASolveError) {
    // An indefinite reduced Hessian (the start's null space is everything):
    // its factor meets a negative pivot, and the run reports no point.
    QpInstance inst = instanceOf({{1, 2}, {2, 1}}, {0, 0}, {{1, 1}}, {-3}, {3}, {-1, -1}, {1, 1});
    QpSettings settings = quietSettings();
    settings.iteration_limit = 50;
    QpStartPoint start;
    start.nonactive = {1, 2};
    start.primal = vec({0.5, 0.5});
    start.row_activity = vec({1.0});
    Statistics stats;
    QpModelStatus qp_status = QpModelStatus::kUndetermined;
    QpResult result(2, 1);
    HgTimer timer = runClock();
    QpSolver solver;
    solver.solveFromStart(inst, settings, start, stats, qp_status, result, timer);
    EXPECT_EQ(qp_status, QpModelStatus::kUndetermined);
    HgModelStatus status;
    HgBasis basis;
    HgSolution solution;
    EXPECT_EQ(solver.transferResult(inst, settings, qp_status, result, status, basis, solution), 2);
    EXPECT_EQ(status, HgModelStatus::kSolveError);
}
