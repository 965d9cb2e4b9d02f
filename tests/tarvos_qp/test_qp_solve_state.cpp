// What a QP solve leaves behind for the next one: the caller's instance as it
// was given (the regularisation is the solver's own), a basis reported valid
// only when its statuses form one, and a warm start taken only from a working
// set that its point holds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "tarvos/api/tarvos.h"
#include "tarvos/qp/qp_solver.h"

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
using Dense = std::vector<std::vector<double>>;

// min 1/2 x'Qx + c'x over rl <= A x <= ru, l <= x <= u; Q square with every
// diagonal entry stored.
QpInstance instanceOf(const Dense& Q, const std::vector<double>& c, const Dense& A, const std::vector<double>& rl,
                      const std::vector<double>& ru, const std::vector<double>& l, const std::vector<double>& u) {
    const int n = static_cast<int>(c.size()), m = static_cast<int>(rl.size());
    QpInstance inst(n, m);
    for (int j = 0; j < n; ++j) inst.c.value[j] = c[j];
    inst.c.rebuildIndex();
    QpMatrixBase& q = inst.Q.mat;
    q.num_row = q.num_col = n;
    q.start.assign(1, 0);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i)
            if (i == j || Q[i][j] != 0.0) {
                q.index.push_back(i);
                q.value.push_back(Q[i][j]);
            }
        q.start.push_back(static_cast<int>(q.index.size()));
    }
    QpMatrixBase& a = inst.A.mat;
    a.num_row = m;
    a.num_col = n;
    a.start.assign(1, 0);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < m; ++i)
            if (A[i][j] != 0.0) {
                a.index.push_back(i);
                a.value.push_back(A[i][j]);
            }
        a.start.push_back(static_cast<int>(a.index.size()));
    }
    inst.con_lo = rl;
    inst.con_up = ru;
    inst.var_lo = l;
    inst.var_up = u;
    return inst;
}

// The solver's auxiliary LPs (phase 1, the recession LP) on a private solver
// object, as the engine runs them; counts its calls.
QpPhase1Runner engineRunner(int* calls) {
    return [calls](const HgLp& lp, const HgBasis* start_basis, double time_limit) {
        ++*calls;
        QpPhase1Outcome out;
        Tarvos tarvos;
        tarvos.setOptionValue("output_flag", false);
        tarvos.setOptionValue("presolve", std::string("true"));
        tarvos.setOptionValue("time_limit", time_limit);
        tarvos.passModel(lp);
        if (start_basis) {
            tarvos.setBasis(*start_basis, "");
            tarvos.setOptionValue("simplex_strategy", 4);
        }
        out.run_status = tarvos.run();
        out.model_status = tarvos.getModelStatus();
        out.simplex_iteration_count = tarvos.getInfo().simplex_iteration_count;
        out.basis = tarvos.getBasis();
        out.solution = tarvos.getSolution();
        return out;
    };
}

struct SolveRun {
    QpSettings settings;
    Statistics stats;
    HgModelStatus status = HgModelStatus::kNotset;
    HgBasis basis;
    HgSolution solution;
    HgTimer timer;
    SolveRun() {
        settings.iteration_limit = 1000000;
        timer.defineClock("Run");
        timer.start(0);
    }
    int32_t solve(QpSolver& solver, QpInstance& inst) {
        return solver.solve(inst, settings, stats, status, basis, solution, timer);
    }
};

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

int numBasic(const HgBasis& basis) {
    int count = 0;
    for (HgBasisStatus s : basis.col_status) count += s == HgBasisStatus::kBasic;
    for (HgBasisStatus s : basis.row_status) count += s == HgBasisStatus::kBasic;
    return count;
}

// An interior optimum of a bound-only program (the bounded start) and one
// with a row (phase-1 vertex, then the iteration).
struct KeptCase {
    const char* name;
    Dense Q, A;
    std::vector<double> c, rl, ru, l, u;
};

const KeptCase kKeptCases[] = {
    {"bounded-start", {{2, 1}, {1, 3}}, {}, {1, -2}, {}, {}, {-5, -5}, {5, 5}},
    {"iteration", {{2, 0, 0}, {0, 1, 0}, {0, 0, 0}}, {{1, 1, 1}}, {-1, -3, 1}, {-kInf}, {1.5}, {-2, -2, 0},
     {2, 2, 1}},
};
}  // namespace

TEST(QpSolveState, InstanceAndRepeatedSolveAsGiven) {
    for (const KeptCase& k : kKeptCases) {
        SCOPED_TRACE(k.name);
        QpInstance inst = instanceOf(k.Q, k.c, k.A, k.rl, k.ru, k.l, k.u);
        const std::vector<double> given = inst.Q.mat.value;
        int calls = 0;
        QpSolver solver(engineRunner(&calls));
        SolveRun first;
        ASSERT_EQ(first.solve(solver, inst), 0);
        ASSERT_EQ(first.status, HgModelStatus::kOptimal);
        EXPECT_TRUE(sameBits(inst.Q.mat.value, given));
        // The same instance solved again from nothing gives the same point.
        SolveRun second;
        ASSERT_EQ(second.solve(solver, inst), 0);
        ASSERT_EQ(second.status, HgModelStatus::kOptimal);
        EXPECT_TRUE(sameBits(inst.Q.mat.value, given));
        EXPECT_TRUE(sameBits(second.solution.col_value, first.solution.col_value));
    }
}

TEST(QpSolveState, BasisValidOnlyWhenItsStatusesFormOne) {
    // min x0^2 + x1 with x1 free and only the row x0 + x1 <= 4: unbounded
    // along x1 -> -inf, found by the iteration from the phase-1 vertex.
    const Dense Q = {{2, 0}, {0, 0}}, A = {{1, 1}};
    const std::vector<double> c = {0, 1}, rl = {-kInf}, ru = {4}, l = {-1, -kInf}, u = {1, kInf};
    int calls = 0;
    {
        QpInstance inst = instanceOf(Q, c, A, rl, ru, l, u);
        QpSolver solver(engineRunner(&calls));
        SolveRun run;
        ASSERT_EQ(run.solve(solver, inst), 0);
        ASSERT_EQ(run.status, HgModelStatus::kUnbounded);
        EXPECT_TRUE(run.solution.value_valid);  // the last iterate is reported
        EXPECT_EQ(numBasic(run.basis), 3);
        EXPECT_FALSE(run.basis.valid);
        EXPECT_FALSE(run.basis.usable);
    }
    // Optimal ends: the statuses leave exactly one basic entry per row.
    for (const KeptCase& k : kKeptCases) {
        SCOPED_TRACE(k.name);
        QpInstance inst = instanceOf(k.Q, k.c, k.A, k.rl, k.ru, k.l, k.u);
        QpSolver solver(engineRunner(&calls));
        SolveRun run;
        ASSERT_EQ(run.solve(solver, inst), 0);
        ASSERT_EQ(run.status, HgModelStatus::kOptimal);
        const int m = static_cast<int>(k.rl.size());
        // the bounded start reports every column basic (no working set)
        EXPECT_EQ(run.basis.valid, numBasic(run.basis) == m);
        EXPECT_EQ(run.basis.valid, m > 0);
    }
}

TEST(QpSolveState, WarmStartOnlyFromAWorkingSetItsPointHolds) {
    // min (x0 - 1)^2 + (x1 - 1)^2 with x0 + x1 <= 1.5 in the box [0, 1]^2:
    // the optimum (0.75, 0.75) holds the row.
    const Dense Q = {{2, 0}, {0, 2}}, A = {{1, 1}};
    const std::vector<double> c = {-2, -2}, rl = {-kInf}, ru = {1.5}, l = {0, 0}, u = {1, 1};
    HgSolution kept;
    kept.value_valid = true;
    kept.col_value = {0.5, 0.5};
    kept.row_value = {1.0};
    const HgBasisStatus B = HgBasisStatus::kBasic, L = HgBasisStatus::kLower, N = HgBasisStatus::kNonbasic;
    struct Start {
        const char* name;
        std::vector<HgBasisStatus> col, row;
        bool taken;
    };
    const Start starts[] = {
        {"every status basic", {B, B}, {B}, false},       // an unbounded program's statuses
        {"held off its bound", {L, N}, {B}, false},       // x0 at 0.5, not at 0
        {"working set held by the point", {N, N}, {B}, true},
    };
    for (const Start& s : starts) {
        SCOPED_TRACE(s.name);
        QpInstance inst = instanceOf(Q, c, A, rl, ru, l, u);
        int calls = 0;
        QpSolver solver(engineRunner(&calls));
        SolveRun run;
        run.solution = kept;
        run.basis.valid = true;
        run.basis.col_status = s.col;
        run.basis.row_status = s.row;
        ASSERT_EQ(run.solve(solver, inst), 0);
        ASSERT_EQ(run.status, HgModelStatus::kOptimal);
        EXPECT_EQ(calls, s.taken ? 0 : 1);
        EXPECT_NEAR(run.solution.col_value[0], 0.75, 1e-6);
        EXPECT_NEAR(run.solution.col_value[1], 0.75, 1e-6);
        EXPECT_TRUE(run.basis.valid);
        EXPECT_EQ(numBasic(run.basis), 1);
    }
}
