"""Convex QPs through tarvos.LinearSolver: the active-set solver against
cvxopt's qp and a KKT check written here, its statuses and limits, warm
starts, and the first-order LP option."""
import os

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos

cvxopt = pytest.importorskip("cvxopt")
from cvxopt import matrix, solvers  # noqa: E402

DATA = os.environ.get("PALVEX_DATA_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "..", "shared", "data"))
INF = tarvos.kTarvosInf
OK = tarvos.TarvosStatus.kOk
MS = tarvos.TarvosModelStatus
BS = tarvos.TarvosBasisStatus


def triangle(Q):
    """Lower triangle column-wise, diagonal first in each column."""
    n = Q.shape[0]
    start, index, value = [0], [], []
    for j in range(n):
        index.append(j)
        value.append(Q[j, j])
        for i in range(j + 1, n):
            if Q[i, j] != 0.0:
                index.append(i)
                value.append(Q[i, j])
        start.append(len(index))
    return np.array(start, np.int32), np.array(index, np.int32), np.array(value)


class Qp:
    def __init__(self, Q, c, A, rl, ru, l, u, sense=1, offset=0.0):
        self.Q, self.c, self.A = np.array(Q, float), np.array(c, float), np.array(A, float).reshape(-1, len(c))
        self.rl, self.ru, self.l, self.u = (np.array(v, float) for v in (rl, ru, l, u))
        self.sense, self.offset = sense, offset

    def solver(self):
        s = tarvos.LinearSolver()
        assert s.setOptionValue("output_flag", False) == OK
        n, m = len(self.c), self.A.shape[0]
        start, index, value = [0], [], []
        for j in range(n):
            for i in range(m):
                if self.A[i, j] != 0.0:
                    index.append(i)
                    value.append(self.A[i, j])
            start.append(len(index))
        assert s.passModel(n, m, len(index), 1, self.sense, self.offset, self.c, self.l, self.u, self.rl, self.ru,
                           np.array(start, np.int32), np.array(index, np.int32), np.array(value),
                           np.zeros(n, np.int32)) == OK
        qs, qi, qv = triangle(self.Q)
        assert s.passHessian(n, len(qi), 1, qs, qi, qv) == OK
        return s

    def objective(self, x):
        return self.offset + self.c @ x + 0.5 * x @ self.Q @ x

    def cvxopt_objective(self):
        """Optimum by cvxopt (as a minimisation of sense * f)."""
        n = len(self.c)
        G, h, Ae, be = [], [], [], []
        for i in range(self.A.shape[0]):
            a = self.A[i]
            if self.rl[i] == self.ru[i]:
                Ae.append(a)
                be.append(self.ru[i])
                continue
            if self.ru[i] < INF:
                G.append(a)
                h.append(self.ru[i])
            if self.rl[i] > -INF:
                G.append(-a)
                h.append(-self.rl[i])
        for j in range(n):
            e = np.zeros(n)
            e[j] = 1.0
            if self.u[j] < INF:
                G.append(e)
                h.append(self.u[j])
            if self.l[j] > -INF:
                G.append(-e)
                h.append(-self.l[j])
        solvers.options.update({"show_progress": False, "abstol": 1e-9, "reltol": 1e-9, "feastol": 1e-9,
                                "maxiters": 200})
        args = [matrix(self.sense * self.Q), matrix(self.sense * self.c)]
        args += [matrix(np.array(G)), matrix(np.array(h))] if G else [None, None]
        if Ae:
            args += [matrix(np.array(Ae)), matrix(np.array(be))]
        for tol in (1e-9, 1e-8, 1e-7):
            solvers.options.update({"abstol": tol, "reltol": tol, "feastol": tol})
            r = solvers.qp(*args)
            if r["status"] == "optimal":
                break
        assert r["status"] == "optimal"
        return self.objective(np.array(r["x"]).ravel())


def assert_kkt(qp, sol, tol=1e-6):
    """Primal feasibility, stationarity, dual signs and complementarity."""
    x, z, r, y = (np.array(v) for v in (sol.col_value, sol.col_dual, sol.row_value, sol.row_dual))
    scale = 1.0 + np.abs(qp.c).max() + np.abs(qp.Q).max() * (1 + np.abs(x).max())
    assert np.allclose(r, qp.A @ x, atol=tol * (1 + np.abs(x).max()))
    assert np.all(x >= qp.l - tol) and np.all(x <= qp.u + tol)
    assert np.all(r >= qp.rl - tol) and np.all(r <= qp.ru + tol)
    grad = qp.Q @ x + qp.c
    assert np.abs(grad - qp.A.T @ y - z).max() <= tol * scale
    # For minimisation a dual > 0 needs the lower bound, < 0 the upper one.
    for vals, duals, lo, up in ((x, z, qp.l, qp.u), (r, y, qp.rl, qp.ru)):
        for v, d, a, b in zip(vals, qp.sense * duals, lo, up):
            if d > tol * scale:
                assert abs(v - a) <= tol * (1 + abs(a)), (v, d, a)
            if d < -tol * scale:
                assert abs(v - b) <= tol * (1 + abs(b)), (v, d, b)


def warm_start(s, qp, x0, col_status):
    sol = tarvos.TarvosSolution()
    sol.col_value = list(x0)
    assert s.setSolution(sol) == OK
    basis = tarvos.TarvosBasis()
    basis.alien = False
    basis.col_status = col_status
    basis.row_status = [BS.kBasic] * qp.A.shape[0]
    assert s.setBasis(basis) == OK


def random_qp(seed, n, m, kind):
    rng = np.random.default_rng(seed)
    rank = n if kind != "degenerate" else max(1, n // 3)
    M = rng.normal(size=(n, rank))
    Q = M @ M.T
    c = rng.normal(size=n) * 5
    l = -rng.uniform(0.5, 3, n)
    u = rng.uniform(0.5, 3, n)
    free = np.zeros(n, bool)
    if kind == "free":
        free[rng.choice(n, max(1, n // 4), replace=False)] = True
        l[free], u[free] = -INF, INF
    # Start at a box vertex (free variables at 0), rows around its activity.
    x0 = np.where(rng.random(n) < 0.5, l, u)
    x0[free] = 0.0
    status = [BS.kLower if x0[j] == l[j] else BS.kUpper for j in range(n)]
    for j in np.flatnonzero(free):
        status[j] = BS.kZero
    A = rng.normal(size=(m, n)) * (rng.random((m, n)) < 0.5)
    act = A @ x0
    rl, ru = act - rng.uniform(0.1, 2, m), act + rng.uniform(0.1, 2, m)
    if kind == "equality":
        rl[: m // 2] = ru[: m // 2] = act[: m // 2]
    if kind == "degenerate" and m:
        A[-1] = A[0]
        rl[-1], ru[-1] = rl[0], ru[0]
    sense = -1 if kind == "max" else 1
    if sense == -1:
        Q, c = -Q, -c
    return Qp(Q, c, A, rl, ru, l, u, sense=sense, offset=1.5), x0, status


CASES = [(seed, n, m, kind) for seed, (n, m, kind) in enumerate([
    (5, 0, "bounds"), (20, 0, "bounds"), (60, 0, "bounds"), (12, 0, "free"), (30, 0, "max"),
    (8, 3, "equality"), (25, 10, "equality"), (40, 20, "ranged"), (60, 30, "ranged"), (20, 8, "free"),
    (30, 12, "degenerate"), (15, 6, "max"), (50, 25, "free")])]


@pytest.mark.parametrize("seed,n,m,kind", CASES)
def test_random_convex_qps_match_cvxopt_and_kkt(seed, n, m, kind):
    qp, x0, status = random_qp(seed, n, m, kind)
    s = qp.solver()
    if m:
        warm_start(s, qp, x0, status)
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    sol = s.getSolution()
    assert sol.value_valid and sol.dual_valid and s.getBasis().valid
    assert_kkt(qp, sol)
    got = s.getInfo().objective_function_value
    assert got == pytest.approx(qp.objective(np.array(sol.col_value)), rel=1e-9, abs=1e-9)
    want = qp.cvxopt_objective()
    assert abs(got - want) <= 1e-6 * max(1.0, abs(want))
    if m:
        assert s.getInfo().simplex_iteration_count == 0  # the warm start skips the phase-1 LP


@pytest.mark.parametrize("seed,n,m,kind", [c for c in CASES if c[2]])
def test_random_convex_qps_with_rows_from_cold_start(seed, n, m, kind):
    qp, _, _ = random_qp(seed, n, m, kind)
    s = qp.solver()
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    assert_kkt(qp, s.getSolution())
    want = qp.cvxopt_objective()
    assert abs(s.getInfo().objective_function_value - want) <= 1e-6 * max(1.0, abs(want))


def mps_qp(name):
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    assert s.readModel(os.path.join(DATA, "lp", "formats", "mps", name)) == OK
    return s


@pytest.mark.parametrize("warm", [True, False])
@pytest.mark.parametrize("name", ["quadobj1.mps", "quadobj2.mps"])
def test_quadobj_files_match_cvxopt(name, warm):
    s = mps_qp(name)
    if warm:
        # a at its lower bound 0, the row at its lower bound 10, b basic.
        sol = tarvos.TarvosSolution()
        sol.col_value = [0.0, 10.0]
        assert s.setSolution(sol) == OK
        basis = tarvos.TarvosBasis()
        basis.alien = False
        basis.col_status = [BS.kLower, BS.kBasic]
        basis.row_status = [BS.kLower]
        assert s.setBasis(basis) == OK
    m = s.getModel()
    lp = m.lp_
    n = lp.num_col_
    Q = np.zeros((n, n))
    h = m.hessian_
    for j in range(h.dim_):
        for el in range(h.start_[j], h.start_[j + 1]):
            Q[h.index_[el], j] = Q[j, h.index_[el]] = h.value_[el]
    A = np.zeros((lp.num_row_, n))
    a = lp.a_matrix_
    for j in range(n):
        for el in range(a.start_[j], a.start_[j + 1]):
            A[a.index_[el], j] = a.value_[el]
    sense = 1 if lp.sense_ == tarvos.ObjSense.kMinimize else -1
    qp = Qp(Q, lp.col_cost_, A, lp.row_lower_, lp.row_upper_, lp.col_lower_, lp.col_upper_, sense, lp.offset_)
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    assert_kkt(qp, s.getSolution())
    want = qp.cvxopt_objective()
    assert abs(s.getInfo().objective_function_value - want) <= 1e-6 * max(1.0, abs(want))


def test_warm_start_after_cost_change_skips_phase1():
    qp, x0, status = random_qp(77, 20, 8, "ranged")
    s = qp.solver()
    warm_start(s, qp, x0, status)
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    solution, basis = s.getSolution(), s.getBasis()
    qp.c[3] += 4.0
    qp.c[7] -= 3.0
    assert s.changeColCost(3, qp.c[3]) == OK and s.changeColCost(7, qp.c[7]) == OK
    assert s.setSolution(solution) == OK and s.setBasis(basis) == OK
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    assert s.getInfo().simplex_iteration_count == 0
    assert_kkt(qp, s.getSolution())
    want = qp.cvxopt_objective()
    assert abs(s.getInfo().objective_function_value - want) <= 1e-6 * max(1.0, abs(want))


def test_unbounded_and_nonconvex_models():
    # Free variable without curvature and cost -1: unbounded at the bounded start.
    qp = Qp(np.diag([2.0, 0.0]), [1.0, -1.0], np.zeros((0, 2)), [], [], [-INF, -INF], [INF, INF])
    s = qp.solver()
    s.run()
    assert s.getModelStatus() == MS.kUnbounded
    assert not s.getSolution().value_valid and not s.getBasis().valid
    # A zero-curvature ray released by the iteration (rows present, warm start).
    qp = Qp(np.diag([0.0, 2.0]), [-1.0, 0.0], [[1.0, 1.0]], [-10.0], [INF], [0.0, -5.0], [INF, 5.0])
    s = qp.solver()
    warm_start(s, qp, [0.0, -5.0], [BS.kLower, BS.kLower])
    s.run()
    assert s.getModelStatus() == MS.kUnbounded
    # Indefinite Hessians with positive diagonals, bound-only and with rows.
    for A, rl, ru in ((np.zeros((0, 2)), [], []), ([[1.0, 1.0]], [-3.0], [3.0])):
        qp = Qp([[1.0, 2.0], [2.0, 1.0]], [0.0, 0.0], A, rl, ru, [-1.0, -1.0], [1.0, 1.0])
        s = qp.solver()
        if len(rl):
            warm_start(s, qp, [-1.0, -1.0], [BS.kLower, BS.kLower])
        s.run()
        assert s.getModelStatus() == MS.kSolveError
        assert not s.getSolution().value_valid
    # A negative diagonal.
    qp = Qp(np.diag([-1.0, 1.0]), [0.0, 0.0], np.zeros((0, 2)), [], [], [-1.0, -1.0], [1.0, 1.0])
    s = qp.solver()
    assert s.run() == tarvos.TarvosStatus.kError
    assert s.getModelStatus() == MS.kSolveError


# Singular Hessians, where the diagonal regularisation of the solver must not
# decide the outcome: (Q, c, A, row bounds, column bounds, ray). A ray d is
# given for the unbounded cases; the others are optimal.
SINGULAR = {
    # Bound-only, rank 1: the regularised minimiser runs off along (1, 1),
    # but the upper bound of x1 stops that ray; the optimum is (3, 2).
    "rank1_ray_stopped_by_bound": ([[1.0, -1.0], [-1.0, 1.0]], [-1.0, -1.0], np.zeros((0, 2)), [], [],
                                   [-1.0, -1.0], [INF, 2.0], None),
    # Bound-only: x1 has no curvature, a small cost and no lower bound.
    "small_slope_on_null_space": (np.diag([1.5, 0.0]), [0.0, 0.07], np.zeros((0, 2)), [], [],
                                  [-1.0, -INF], [1.0, 1.0], [0.0, -1.0]),
    # x1 has no curvature and no cost between two bounds: only the
    # regularisation gives it multipliers, of opposite sign at the two bounds.
    "flat_between_two_bounds": (np.diag([1.0, 0.0]), [0.0, 0.0], [[1.0, 0.0]], [-5.0], [5.0],
                                [-5.0, -2.0], [5.0, 3.0], None),
    # A zero-curvature step that a row blocks, then steps inside the new
    # working set that need the reduced Hessian of that set.
    "blocked_zero_curvature_step": (np.outer([1.95, 1.3], [1.95, 1.3]), [-0.084, -4.265],
                                    [[-0.681, 1.2225], [0, -0.4283], [0.3654, 0], [0, 2.1416], [-0.4064, 0],
                                     [-0.8138, 0.616], [1.129, 0]],
                                    [-2.813, -0.5337, -INF, -0.84, -1.0384, -INF, -0.0733],
                                    [INF, INF, 1.9896, INF, 0.9686, -0.3232, 2.8977],
                                    [-INF, -2.4341], [1.5368, 1.9979], None),
    # Bound-only, rank 1: x0 is free with no curvature and descends. The
    # regularised minimiser also runs along (0, -0.5, -1), which the lower
    # bound of x1 stops, so the candidate ray of the start is curved; the
    # regularised optimum (x0 = 1e6) must not be answered optimal.
    "free_flat_column_behind_blocked_ray": ([[0.0, 0.0, 0.0], [0.0, 1.0, -0.5], [0.0, -0.5, 0.25]],
                                            [-0.1, 1.8, -0.035], np.zeros((0, 3)), [], [],
                                            [-INF, -3.0, -INF], [INF, -0.2, 1.2], [1.0, 0.0, 0.0]),
    # Rows: x1 has no curvature and a small negative cost; the ray (0, 1)
    # raises the only row with a bound on x1, whose bound is below.
    "ray_through_a_row_with_lower_bound": (np.diag([0.026, 0.0]), [-0.017, -0.0016], [[1.46, 0.0], [2.2, 0.73]],
                                           [-0.6, 1.39], [2.63, INF], [0.0, -INF], [4.0, INF], [0.0, 1.0]),
    # Rows, only x4 curved: rays of the model that rows block far beyond the
    # regularised minimiser, Newton steps pulling back towards it (the two
    # took turns for ever); the ray (0, 0, 1, 0, 0) is left open.
    "blocked_rays_past_regularised_minimiser": (
        np.diag([0.0, 0.0, 0.0, 0.0, 1.0]), [-0.805, -0.022, -1.287, -0.82, -0.43],
        [[0, 0, 0, -2.941, 0], [1.505, 0, 0, -1.189, -0.98], [0, 0, 0, 0, 0], [0, -0.781, -0.575, 0, -0.541],
         [0, 0, -1.23, 0.175, 0.291], [0, 0, 0, 0, -0.441], [-0.697, 0, 0, 0, 0]],
        [-2.89, -1.844, -2.666, -INF, -INF, -2.997, -0.721], [-1.326, -1.844, 1.734, 0.074, 0.464, 2.457, INF],
        [-INF, -INF, -2.331, -0.326, -1.906], [INF, INF, INF, 3.637, 1.966], [0.0, 0.0, 1.0, 0.0, 0.0]),
    # A ray whose slope is small against |c|_max: d = (-1e5, -1, -1) keeps
    # the row (its entry 1e5 against a's 1) and descends by 2 per unit of
    # |d|_max = 1e5. The regularisation holds the optimum near the origin
    # (through a's 1e5 multiple), so the point was answered optimal.
    "flat_ray_through_a_row_with_a_large_entry": (np.array([[0.0, 0.0, 0.0], [0.0, 1.0, -1.0], [0.0, -1.0, 1.0]]),
                                                  [0.0, 0.0, 2.0], [[1.0, -1e5, 0.0]], [3.0], [13.0],
                                                  [-INF] * 3, [INF] * 3, [-1e5, -1.0, -1.0]),
    # The regularised optimum lies near x2 = 3.5e8 (the row's entry 1e-3
    # against x1 <= -3.5); the ray (x3, x7) = (-1, -3) keeps (3 x3 - 3 x2 -
    # x7)^2 and descends by 4. The polish's test of the held system took the
    # gradient 4 along that flat direction for rounding at that size and
    # answered optimal.
    "ray_beside_a_point_far_out": (
        9.0 * np.outer([0, 0, -1, 1, 0, 0, 0, -1 / 3], [0, 0, -1, 1, 0, 0, 0, -1 / 3]),
        [0, 0, 0, 4.0, 0, 0, 0, 0], [[0, 1e5, 1e-3, 0, 0, 0, 0, 0]], [-2.0], [INF],
        [-INF] * 8, [INF, -3.5] + [INF] * 6, [0, 0, 0, -1.0, 0, 0, 0, -3.0]),
}


@pytest.mark.parametrize("name", SINGULAR)
def test_singular_hessians_statuses_and_multipliers(name):
    Q, c, A, rl, ru, l, u, ray = SINGULAR[name]
    qp = Qp(Q, c, A, rl, ru, l, u)
    s = qp.solver()
    # A cycling iteration runs into this limit instead of hanging.
    assert s.setOptionValue("qp_iteration_limit", 1000) == OK
    s.run()
    if ray is not None:
        d = np.array(ray)
        # The ray is a recession direction with zero curvature that descends:
        # no bound and no row bound stops x + t d for any t >= 0.
        assert np.abs(qp.Q @ d).max() == 0.0 and qp.c @ d < 0
        assert np.all((d <= 0) | (qp.u == INF)) and np.all((d >= 0) | (qp.l == -INF))
        ad = qp.A @ d
        assert np.all((ad <= 0) | (qp.ru == INF)) and np.all((ad >= 0) | (qp.rl == -INF))
        assert s.getModelStatus() == MS.kUnbounded
        return
    assert s.getModelStatus() == MS.kOptimal
    assert_kkt(qp, s.getSolution())
    want = qp.cvxopt_objective()
    assert abs(s.getInfo().objective_function_value - want) <= 1e-6 * max(1.0, abs(want))


def test_weak_curvature_direction_is_no_ray():
    # Rank 1, Q = bb' with b3 = 1.8e-4: along x3 (which only raises a row
    # with a lower bound) the curvature b3^2 is below the curvature
    # tolerance but Qe3 is not zero, so the QP is bounded (its optimum lies
    # near x3 = 2.6e6). Such a direction was taken for a ray and the QP
    # answered unbounded. The answer is a feasible point no better than the
    # optimum; near-flat models like this one are solved with the bias of the
    # Hessian's regularisation, so only that side of the objective is exact.
    b = np.array([0.3, 0.24, 1.39, 1.8e-4, -0.43])
    A = [[0, -1, 0, 0, 0], [0, 3, 0, 0, -2], [0, 0, -2, 0, 0], [0, 0, 0, 2, 0], [2, -2, -1, 0, 0],
         [0, 0, 1, 0, 0], [-1, 0, 2, 0, 0], [1, 0, 0, 0, -1]]
    qp = Qp(np.outer(b, b), [0.112, 0.197, 0.245, -0.085, 0.024], A,
            [-INF, -INF, -4.725, 0.117, -2.021, -INF, 1.769, -INF], [0.954, 3.16, -0.082, INF, 0.113, 3.616, 2.569, 3.316],
            [-0.358, -INF, -0.38, -INF, -1.714], [0.11, INF, 1.566, INF, 0.853])
    s = qp.solver()
    assert s.setOptionValue("qp_iteration_limit", 1000) == OK
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    x = np.array(s.getSolution().col_value)
    tol = 1e-7 * max(1.0, np.abs(x).max())
    assert np.all(x >= qp.l - tol) and np.all(x <= qp.u + tol)
    ax = qp.A @ x
    assert np.all(ax >= qp.rl - tol) and np.all(ax <= qp.ru + tol)
    want = qp.cvxopt_objective()
    assert qp.objective(x) >= want - 1e-6 * max(1.0, abs(want))


def test_bounded_start_reports_small_values_exactly():
    # Unconstrained minimiser strictly inside the bounds with a tiny entry.
    qp = Qp(np.diag([1.0, 1.0]), [-3e-5, -0.5], np.zeros((0, 2)), [], [], [-1.0, -1.0], [1.0, 1.0])
    s = qp.solver()
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    x = np.array(s.getSolution().col_value)
    assert x[0] == pytest.approx(3e-5, rel=1e-5) and x[1] == pytest.approx(0.5, rel=1e-6)
    assert s.getInfo().qp_iteration_count == 0
    assert_kkt(qp, s.getSolution())


def test_bounded_start_factor_fills_in():
    # Q has no (1, 2) entry but its Cholesky factor has one; the minimiser
    # (1.5, 0.25, -2.25) lies inside the box.
    Q = [[2.0, 1.0, 1.0], [1.0, 2.0, 0.0], [1.0, 0.0, 2.0]]
    qp = Qp(Q, [-1.0, -2.0, 3.0], np.zeros((0, 3)), [], [], [-10.0] * 3, [10.0] * 3)
    s = qp.solver()
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    assert np.array(s.getSolution().col_value) == pytest.approx([1.5, 0.25, -2.25], abs=1e-6)
    assert_kkt(qp, s.getSolution())
    assert s.getInfo().objective_function_value == pytest.approx(qp.cvxopt_objective(), rel=1e-7, abs=1e-7)


def test_iteration_time_and_nullspace_limits():
    qp, _, _ = random_qp(5, 30, 0, "bounds")
    for option, value, status in (("qp_iteration_limit", 1, MS.kIterationLimit),
                                  ("time_limit", 0.0, MS.kTimeLimit),
                                  ("qp_nullspace_limit", 0, MS.kSolveError)):
        s = qp.solver()
        assert s.setOptionValue(option, value) == OK
        s.run()
        assert s.getModelStatus() == status, option
        if status != MS.kSolveError:
            sol = s.getSolution()
            x = np.array(sol.col_value)
            assert sol.value_valid and np.all(x >= qp.l - 1e-9) and np.all(x <= qp.u + 1e-9)


def test_hessian_larger_than_column_count_is_a_model_error():
    s = Qp(np.eye(2), [1.0, 1.0], np.zeros((0, 2)), [], [], [0.0, 0.0], [1.0, 1.0]).solver()
    qs, qi, qv = triangle(np.eye(3))
    # The model layer refuses the Hessian outright: the model keeps its own.
    assert s.passHessian(3, 3, 1, qs, qi, qv) == tarvos.TarvosStatus.kError


def test_infeasible_qp_has_no_valid_solution():
    qp = Qp(np.eye(2), [1.0, 1.0], [[1.0, 1.0]], [5.0], [INF], [0.0, 0.0], [1.0, 1.0])
    s = qp.solver()
    s.run()
    assert s.getModelStatus() == MS.kInfeasible
    assert not s.getSolution().value_valid and not s.getBasis().valid




def small_lp():
    s = tarvos.LinearSolver()
    assert s.setOptionValue("output_flag", False) == OK
    assert s.passModel(2, 1, 2, 1, 1, 0.0, np.array([1.0, 2.0]), np.zeros(2), np.array([10.0, 10.0]),
                       np.array([3.0]), np.array([3.0]), np.array([0, 1, 2], np.int32), np.array([0, 0], np.int32),
                       np.array([1.0, 1.0]), np.zeros(2, np.int32)) == OK
    return s


@pytest.mark.parametrize("text", ["admm", "bogus", ""])
def test_icrash_refuses_admm_and_unknown_strategies(text):
    s = small_lp()
    assert s.setOptionValue("icrash", True) == OK
    assert s.setOptionValue("icrash_strategy", text) == OK
    assert s.run() == tarvos.TarvosStatus.kError
    assert not s.getSolution().value_valid


@pytest.mark.parametrize("name", ["afiro", "sc50a", "blend"])
def test_icrash_then_crossover_reaches_netlib_optimum(name):
    optima = dict(line.strip().split(",") for line in open(os.path.join(DATA, "lp", "netlib-optima.csv"))
                  if not line.startswith("name"))
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    assert s.readModel(os.path.join(DATA, "lp", "netlib", name + ".mps")) == OK
    assert s.setOptionValue("icrash", True) == OK
    assert s.run() == OK
    assert s.getModelStatus() == MS.kOptimal
    want = float(optima[name])
    assert abs(s.getInfo().objective_function_value - want) <= 1e-6 * max(1.0, abs(want))


REFUSED_HESSIAN_CHILD = """
import sys
import numpy as np
from palvex.zelkor_engine import tarvos
start, index, value = (eval(a) for a in sys.argv[1:4])
s = tarvos.LinearSolver()
s.setOptionValue("output_flag", False)
inf = tarvos.kTarvosInf
# min 0.5 (x^2 + y^2) - x - y  s.t.  x + 2y <= 4, 3x + y <= 6, x, y >= 0
assert s.passModel(2, 2, 4, 1, 1, 0.0, np.array([-1.0, -1.0]), np.zeros(2), np.full(2, inf), np.full(2, -inf),
                   np.array([4.0, 6.0]), np.array([0, 2], dtype=np.int32), np.array([0, 1, 0, 1], dtype=np.int32),
                   np.array([1.0, 3.0, 2.0, 1.0]), np.zeros(2, dtype=np.int32)) == tarvos.TarvosStatus.kOk
assert s.passHessian(2, 2, 1, np.array([0, 1, 2], dtype=np.int32), np.array([0, 1], dtype=np.int32),
                     np.array([1.0, 1.0])) == tarvos.TarvosStatus.kOk
refused = s.passHessian(2, len(index), 1, np.array(start, dtype=np.int32), np.array(index, dtype=np.int32),
                        np.array(value, dtype=float))
s.run()
print(refused == tarvos.TarvosStatus.kError, s.getModelStatus() == tarvos.TarvosModelStatus.kOptimal,
      *s.getSolution().col_value)
"""


@pytest.mark.parametrize("start, index, value", [
    ("[0, 1, 2]", "[0, -1]", "[1.0, 1.0]"),          # negative row index
    ("[0, 1, 2]", "[0, 5]", "[1.0, 1.0]"),           # row index beyond the dimension
    ("[0, 3, 2]", "[0, 1]", "[1.0, 1.0]"),           # decreasing start
    ("[0, 1, 2]", "[0, 1]", "[float('nan'), 1.0]"),  # NaN entry
    ("[0, 1, 2]", "[0, 1]", "[float('inf'), 1.0]"),  # infinite entry
], ids=["negative_index", "index_beyond", "decreasing_start", "nan", "inf"])
def test_a_refused_hessian_leaves_the_model_as_it_was(start, index, value):
    """The refused Hessian does not replace the one passed before: the run solves the
    model held, whose optimum (1, 1) has a zero gradient Qx + c inside the rows."""
    import subprocess
    import sys
    done = subprocess.run([sys.executable, "-c", REFUSED_HESSIAN_CHILD, start, index, value],
                          capture_output=True, text=True, timeout=20)
    assert done.returncode == 0, done.stderr[-2000:]
    refused, optimal, x, y = done.stdout.split()
    assert refused == "True" and optimal == "True"
    x, y = float(x), float(y)
    assert abs(x - 1.0) < 1e-7 and abs(y - 1.0) < 1e-7          # gradient (x - 1, y - 1) = 0
    assert x + 2 * y <= 4 + 1e-9 and 3 * x + y <= 6 + 1e-9 and min(x, y) >= -1e-9


QUIET_CHILD = """
import json, sys
import numpy as np
from palvex.zelkor_engine import tarvos
inf = tarvos.kTarvosInf
output, log = sys.argv[1] == "on", sys.argv[2]
statuses = []


def solver():
    s = tarvos.LinearSolver()
    for key, value in (("output_flag", output), ("log_to_console", False), ("log_file", log)):
        assert s.setOptionValue(key, value) == tarvos.TarvosStatus.kOk, key
    return s


# The indefinite Hessian [[1, 2], [2, 1]] over the box [-1, 1]^2, bound-only
# (its factor meets a negative pivot) and with the row -3 <= x + y <= 3.
for rows in (0, 1):
    s = solver()
    assert s.passModel(2, rows, 2 * rows, 1, 1, 0.0, np.zeros(2), np.full(2, -1.0), np.full(2, 1.0),
                       np.full(rows, -3.0), np.full(rows, 3.0), np.array([0, rows], dtype=np.int32),
                       np.zeros(2 * rows, dtype=np.int32), np.ones(2 * rows), np.zeros(2, dtype=np.int32)) == \\
        tarvos.TarvosStatus.kOk
    assert s.passHessian(2, 3, 1, np.array([0, 2, 3], dtype=np.int32), np.array([0, 1, 1], dtype=np.int32),
                         np.array([1.0, 2.0, 1.0])) == tarvos.TarvosStatus.kOk
    s.run()
    statuses.append(int(s.getModelStatus()))
# The first-order LP method on an LP with a free row.
s = solver()
assert s.setOptionValue("solver", "pdhg") == tarvos.TarvosStatus.kOk
assert s.setOptionValue("presolve", "false") == tarvos.TarvosStatus.kOk
assert s.passModel(1, 2, 2, 1, 1, 0.0, np.ones(1), np.zeros(1), np.ones(1), np.array([-inf, 0.5]),
                   np.array([inf, inf]), np.array([0], dtype=np.int32), np.array([0, 1], dtype=np.int32),
                   np.ones(2), np.zeros(1, dtype=np.int32)) == tarvos.TarvosStatus.kOk
s.run()
statuses.append(int(s.getModelStatus()))
with open(log + ".json", "w") as f:
    json.dump(statuses, f)
"""


@pytest.mark.parametrize("output", ["off", "on"])
def test_solver_messages_go_to_the_log_only(tmp_path, output):
    """The QP solver's messages on an indefinite Hessian and the first-order
    method's on a free row go through the engine's log: with output_flag off
    nothing reaches file descriptors 1 and 2, with it on they are in the log
    file (and still not on the console, which log_to_console switches off)."""
    import json
    import subprocess
    import sys
    log = str(tmp_path / "run.log")
    done = subprocess.run([sys.executable, "-c", QUIET_CHILD, output, log], capture_output=True, timeout=60)
    assert done.returncode == 0, done.stderr.decode(errors="replace")[-2000:]
    assert done.stdout == b"" and done.stderr == b"", (done.stdout[-2000:], done.stderr[-2000:])
    statuses = json.load(open(log + ".json"))
    assert statuses[:2] == [int(MS.kSolveError)] * 2, statuses
    text = open(log).read() if os.path.exists(log) else ""
    messages = ("QP solver: Hessian factor pivot -3 of column 1 is not positive",
                "QP solver: the Hessian is not positive semidefinite",
                "Warning: constraint 0 has no lower and upper bound")
    for message in messages:
        assert (message in text) == (output == "on"), (message, text[-3000:])


@pytest.mark.parametrize("seed,n,m,kind", [(3, 2, 1, "ranged"), (21, 15, 6, "max"), (22, 20, 8, "free")])
@pytest.mark.parametrize("with_basis", [True, False])
def test_postsolve_of_a_qp_keeps_the_hessian(seed, n, m, kind, with_basis):
    # Nothing is presolved for a QP, so postsolve finishes the full model
    # from the caller's point: its answer is the QP's, not the LP part's.
    qp, _, _ = random_qp(seed, n, m, kind)
    first = qp.solver()
    first.run()
    assert first.getModelStatus() == MS.kOptimal
    want = qp.cvxopt_objective()
    s = qp.solver()
    if with_basis:
        assert s.postsolve(first.getSolution(), first.getBasis()) == OK
    else:
        assert s.postsolve2(first.getSolution()) == OK
    assert s.getModelStatus() == MS.kOptimal
    sol = s.getSolution()
    assert_kkt(qp, sol)
    got = s.getInfo().objective_function_value
    assert got == pytest.approx(qp.objective(np.array(sol.col_value)), rel=1e-9, abs=1e-9)
    assert abs(got - want) <= 1e-6 * max(1.0, abs(want))


@pytest.mark.parametrize("entry", [1e3, 1e5, -1e5])
@pytest.mark.parametrize("sense", [1, -1])
def test_dropping_a_row_with_large_entries_moves_off_it(entry, sense):
    """The phase-1 point stands at the bound of a row a x (entry |a| >= 1e3)
    whose multiplier has the wrong sign. The direction that leaves the row has
    length about 1/|a| and was taken for no move: the answer stayed at the
    row's bound (x = 0.0999 instead of 1, the minimiser of x^2/2 - x)."""
    bound = 0.0999 * entry
    rl, ru = ([-INF], [bound]) if entry < 0 else ([bound], [INF])
    qp = Qp([[sense * 1.0]], [-sense * 1.0], [[entry]], rl, ru, [-INF], [INF], sense=sense)
    s = qp.solver()
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    x = s.getSolution().col_value[0]
    assert abs(x - 1.0) <= 1e-6
    assert_kkt(qp, s.getSolution())
    assert abs(s.getInfo().objective_function_value - qp.cvxopt_objective()) <= 1e-6


# (Q, c, A, row bounds, column bounds, sense, offset, cvxopt's optimum): optima
# far out along a direction without curvature that a row with a small entry
# holds, where the Hessian's diagonal regularisation weighs as much as the
# model (its pull 1e-7 * x is of the order of the costs).
FAR_OUT = {
    # x1 has no curvature; row 0 holds it near 5e7 through its entry 1e-3. The
    # regularised optimum was answered (objective 31138186 for 58003863).
    "maximise_along_a_row_with_a_small_entry": (
        [[-11.0, 0.0, 7.0], [0.0, 0.0, 0.0], [7.0, 0.0, -5.0]], [0.0, 7 / 3, 1.0],
        [[0.0, 0.001, -8.05], [-4.0, 0.0, 0.64]], [-INF, -1.977], [-7.0, INF], [-INF, -INF, 0.0], [INF, INF, INF],
        -1, -2.5),
    # x5 has no curvature; row 0 ties it to x2 through the entries 1e5 and -1,
    # so the curvature along x5 is 1e-10 and the optimum lies at x5 = -3.26e6
    # with row 0 inactive (objective -1.8; the regularised one gave 4.61).
    "minimise_along_a_row_with_a_large_entry": (
        [[1, 1, 0, 0, 0, 0, 0, 0], [1, 10, 0, -1.5, 0, 0, 0, -6], [0, 0, 1, 2, 2, 0, -1, 0],
         [0, -1.5, 2, 4.25, 4, 0, -2, 1], [0, 0, 2, 4, 5, 0, -2, 0], [0, 0, 0, 0, 0, 0, 0, 0],
         [0, 0, -1, -2, -2, 0, 2, 0], [0, -6, 0, 1, 0, 0, 0, 4]], [0, 0, 0, 0, 0, 0, 0, -2.0],
        [[0, 0, 1e5, 0, 0, -1, 0, 0], [0, 0, 0, 0, 0, 0, 0, -1e5]], [-2.0, -90000.0], [-1.5, -89998.0],
        [-INF, 2.0] + [-INF] * 6, [INF] * 8, 1, 0.0),
    # x2 reaches its best value 3.26 only with x0 near 3.3e5 (row 2's entry
    # 1e5); row 0 (entry 1e5 too) then leaves its bound. At the first point
    # its multiplier was of the wrong sign by 5e-10 only, within the
    # tolerance unscaled: the answer -7.72 stood for the maximum 1.0556.
    "row_multiplier_judged_at_its_rows_scale": (
        np.diag([0.0, -9.0, 0.0, -2.0, 0.0, 0.0]), [0.0, 1.0, 0.0, -2.0, 0.0, 0.0],
        [[-1e5, 0, 0, 0, 0, 0], [0, -7 / 3, 1.0, 0, 0, 0], [1.0, 0, -1e5, 0, 0, 0]], [-INF, 3.0, 3.0], [-5.5, 8.0, 13.0],
        [-INF] * 4 + [0.0, 0.0], [INF] * 6, -1, 0.0),
    # x1 and x3 have no curvature; x3 (cost -1) is held by row 0 (entry 1e5),
    # which x1 relaxes through its entry -1e-3: x1's multiplier at its lower
    # bound 3 is -1e-8, within the multiplier tolerance, yet row 1 blocks x1
    # only near 1e4. The regularisation's curvature outweighed that descent,
    # and 21.24176 stood for the minimum 21.24166.
    "column_multiplier_within_tolerance_far_from_its_release": (
        [[0.44140625, 0, 0.4375, 0, -0.046875, 28, 0, -1.875], [0] * 8,
         [0.4375, 0, 5.25, 0, 0.03125, -24, 0, -7], [0] * 8,
         [-0.046875, 0, 0.03125, 0, 0.1484375, 0, 0, 0.125], [28, 0, -24, 0, 0, 3328, 0, -16], [0] * 8,
         [-1.875, 0, -7, 0, 0.125, -16, 0, 21]], [2, 0, -7 / 3, -1, -7 / 3, 3, 0, 3],
        [[0, -0.001, -4, 1e5, -7.88, 0, 0, 0], [0, 0.001, 0, -3, 0, 0, 2, 0], [7 / 3, 0, 2, 0, 0, 1.92, 0, 7.08],
         [0, 0, 0.001, 0, -4, 0, 0, 6], [-2, 4, 7.61, 0, -3, 0, -3, 0]], [-INF, -INF, -3, -INF, 5],
        [14, 4, -2, 8, INF], [3, 3, 0, -INF, -INF, -1, -3, -INF], [INF, INF, INF, INF, 1, INF, -3, INF], 1, -2.5),
}


@pytest.mark.parametrize("name", FAR_OUT)
def test_optimum_far_out_is_the_models_not_the_regularised_one(name):
    Q, c, A, rl, ru, l, u, sense, offset = FAR_OUT[name]
    qp = Qp(Q, c, A, rl, ru, l, u, sense=sense, offset=offset)
    s = qp.solver()
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    sol = s.getSolution()
    assert_kkt(qp, sol)
    got = s.getInfo().objective_function_value
    assert got == pytest.approx(qp.objective(np.array(sol.col_value)), rel=1e-9)
    want = qp.cvxopt_objective()
    assert abs(got - want) <= 1e-6 * max(1.0, abs(want))
    # Stationarity of the model itself, without the regularisation's pull.
    x, z, y = (np.array(v) for v in (sol.col_value, sol.col_dual, sol.row_dual))
    grad = qp.Q @ x + qp.c
    assert np.abs(grad - qp.A.T @ y - z).max() <= 1e-7 * (1 + np.abs(grad).max())


def test_rounding_of_large_reduced_hessian_entries_is_no_nonconvexity():
    """min (x4 + x6)^2 / 2 over 7350 <= -x1 - x3 <= 7351, -1e5 x1 + x3 + x4 >= 7
    (all columns free). The phase-1 vertex puts x4 near -7.35e8, and the null
    space couples x1 to the rows' entry 1e5: the reduced Hessian has entries
    near 1e10, and the pivot of a direction with the regularisation's
    curvature only came out a few roundings below zero. That convex QP ended
    as a solve error; its optimum is 0 (x4 + x6 = 0)."""
    Q = np.zeros((7, 7))
    Q[4, 4] = Q[6, 6] = Q[4, 6] = Q[6, 4] = 1.0
    A = np.zeros((2, 7))
    A[0, 1] = A[0, 3] = -1.0
    A[1, 1], A[1, 3], A[1, 4] = -1e5, 1.0, 1.0
    qp = Qp(Q, np.zeros(7), A, [7350.0, 7.0], [7351.0, INF], [-INF] * 7, [INF] * 7)
    s = qp.solver()
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    sol = s.getSolution()
    assert_kkt(qp, sol)
    assert abs(s.getInfo().objective_function_value) <= 1e-9


def test_flat_direction_without_cost_is_no_ray_far_out():
    """max -(x3 - x0 - x1/2)^2 / 2 without costs: -0.001 x5 = -4 and
    x3 + 1e5 x5 <= 0 put the start near x3 = -4e8. Along the flat directions
    the rounding of Qx at that size looked like descent, and this QP, whose
    maximum is 0, was answered unbounded."""
    b = np.array([-1.0, -0.5, 0.0, 1.0, 0.0, 0.0])
    A = [[0, 0, 0, 0, 0, -0.001], [0, 0, 0, 1.0, 0, 1e5]]
    qp = Qp(-np.outer(b, b), np.zeros(6), A, [-4.0, -INF], [-4.0, 0.0], [-INF] * 6, [1.25] + [INF] * 5, sense=-1)
    s = qp.solver()
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    x = np.array(s.getSolution().col_value)
    # The maximum 0 is met: b'x = 0 up to the rounding of terms near 4e8.
    assert abs(b @ x) <= 1e-9 * np.abs(x).max()
    assert abs(qp.A[0] @ x + 4.0) <= 1e-9 and qp.A[1] @ x <= 1e-7 * (1 + np.abs(x).max())


def test_ray_claim_weighs_small_entries_of_the_direction():
    """max -x5 - (x3 - x1/2 - 2 x5)^2 / 2 over -5 x0 - x5 = -4, x3 + 1e5 x5 <= 0,
    x0 <= 1.25: lowering x5 needs x0 to rise, which its bound stops (maximum
    2.25 at x0 = 1.25, x5 = -2.25). The flat direction that lowers x5 moves
    x3 by 5e5 times x0, so the ratio test's pivot tolerance dropped x0's
    entry and the QP was answered unbounded."""
    b = np.array([0.0, -0.5, 0.0, 1.0, 0.0, -2.0])
    A = [[-5.0, 0, 0, 0, 0, -1.0], [0, 0, 0, 1.0, 0, 1e5]]
    qp = Qp(-np.outer(b, b), [0, 0, 0, 0, 0, -1.0], A, [-4.0, -INF], [-4.0, 0.0], [-INF] * 6, [1.25] + [INF] * 5,
            sense=-1)
    s = qp.solver()
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    assert_kkt(qp, s.getSolution())
    assert abs(s.getInfo().objective_function_value - 2.25) <= 1e-9


def test_small_hessian_residual_beside_a_large_entry_is_no_ray():
    """max 1e-2 x1 - (x0 + 128 x3)^2 / 2 over -1e5 x0 + x1 = 6e4, x3 >= 0: x3
    cannot offset a positive x0, so the maximum is at x0 = 1000 (1e-2 * 1e5).
    The direction that raises x1 moves x0 by 1e-5 of it, and Qp (about 1e-3
    of |p|) passed as zero against the Hessian's entry 16384: the QP was
    answered unbounded."""
    b = np.zeros(8)
    b[0], b[3] = 1.0, 128.0
    A = np.zeros((1, 8))
    A[0, 0], A[0, 1] = -1e5, 1.0
    c = np.zeros(8)
    c[1] = 1e-2
    qp = Qp(-np.outer(b, b), c, A, [6e4], [6e4], [-INF] * 3 + [0.0] + [-INF] * 4, [INF] * 8, sense=-1)
    s = qp.solver()
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    x = np.array(s.getSolution().col_value)
    assert abs(x[0] + 128 * x[3] - 1000.0) <= 1e-6
    want = 1e-2 * (6e4 + 1e5 * 1000.0) - 0.5 * 1000.0 ** 2
    assert abs(s.getInfo().objective_function_value - want) <= 1e-6 * abs(want)


@pytest.mark.parametrize("edge_weight_strategy", [0, 1, 2])
def test_newton_steps_far_out_do_not_stand_still(edge_weight_strategy):
    """min 3 x0 + 1e-3 x1 + ... + (x3 + x5 - 2 x0 - 3 x2)^2 / 2: the ray
    d = (1, -1e8, 0, 2, 0, 0, 0, 0) keeps every row (the equality row trades
    x0 against x1 through 1e5 and 1e-3), has Qd = 0 and descends. Under
    Dantzig and steepest-edge pricing the iteration reached the regularised
    minimiser near x6 = -4.8e6, where the rounding of the gradient made
    Newton steps of 1e-2 for ever: the run stood still until its limit."""
    A = np.zeros((3, 8))
    A[0, [0, 2, 3, 6, 7]] = [3.0, -3.55, 3.17, -1e5, -1.0]
    A[1, [3, 6]] = [3.0, 0.001]
    A[2, [0, 1, 2, 7]] = [-1e5, -0.001, -7 / 3, -5.0]
    b = np.array([-2.0, 0, -3.0, 1.0, 0, 1.0, 0, 0])
    qp = Qp(np.outer(b, b), [3.0, 0.001, 3.0, -3.0, -2.0, -3.0, 1.0, -1.0], A, [4.0, -8.0, 4.0], [INF, INF, 4.0],
            [0.0, -INF, -1.5, 0.0, -INF, 0.0, -INF, 3.5], [INF, 0.0, 4.25, INF, 5.0, INF, 2.0, 6.25])
    d = np.array([1.0, -1e8, 0, 2.0, 0, 0, 0, 0])
    assert np.abs(qp.Q @ d).max() == 0.0 and qp.c @ d < 0
    assert np.all((d <= 0) | (qp.u == INF)) and np.all((d >= 0) | (qp.l == -INF))
    ad = qp.A @ d
    assert np.all((ad <= 0) | (qp.ru == INF)) and np.all((ad >= 0) | (qp.rl == -INF))
    s = qp.solver()
    assert s.setOptionValue("simplex_primal_edge_weight_strategy", edge_weight_strategy) == OK
    assert s.setOptionValue("qp_iteration_limit", 10000) == OK
    assert s.setOptionValue("time_limit", 10.0) == OK
    s.run()
    assert s.getModelStatus() == MS.kUnbounded
    assert s.getInfo().qp_iteration_count < 1000


def qp_from_rows(cost, lower, upper, rows, factor, sense):
    """A Qp from sparse rows [lo, up, {column: entry}] and a Hessian sense * L L'."""
    n = len(cost)
    A = np.zeros((len(rows), n))
    for i, (_, _, entries) in enumerate(rows):
        for j, v in entries.items():
            A[i, j] = v
    L = np.array(factor, float)
    return Qp(sense * (L @ L.T), cost, A, [r[0] for r in rows], [r[1] for r in rows], lower, upper, sense=sense)


def exact_row_misses(qp, x, row_status=None):
    """Per row: how far the exact activity of the double point x lies outside
    the row's bounds (or, with row statuses, from the bound that holds it),
    and the size of its terms."""
    from fractions import Fraction
    misses, terms = [], []
    for i in range(qp.A.shape[0]):
        a = sum(Fraction(float(v)) * Fraction(float(xj)) for v, xj in zip(qp.A[i], x) if v)
        lo, up = Fraction(float(qp.rl[i])) if qp.rl[i] > -INF else None, Fraction(float(qp.ru[i])) if qp.ru[i] < INF else None
        miss = max(lo - a if lo is not None else 0, a - up if up is not None else 0, 0)
        if row_status is not None and row_status[i] in (BS.kLower, BS.kUpper):
            miss = abs(a - (lo if row_status[i] == BS.kLower else up))
        misses.append(float(miss))
        terms.append(float(np.abs(qp.A[i] * x).sum()))
    return np.array(misses), np.array(terms)


# Optima far out that a double holds: (cost, lower, upper, rows, L, sense).
HELD_FAR_OUT = {
    # A rank-1 concave objective whose rows put x0 and x1 near 7.5e8 (x2 near
    # 15000 through the entry 1e5, their difference through 1e-3). The
    # polish found the optimum, but its held rows, scaled by rounded
    # quotients and refined with plain sums, missed their bounds by 3e-7 at
    # terms of 3.5e9: the engine's absolute check made it a solve error.
    "two_columns_near_7.5e8": (
        [-7 / 3, -1.0, -3.0, -3.0, -3.0, -1.0, -2.0], [0.0, 0.0, 3.5, 1.5, 0.0, -2.0, -1.0],
        [INF, INF, INF, 4.25, INF, INF, -1.0],
        [[5.0, 10.0, {1: 2.0, 2: -1e5, 5: -5.0}],
         [-INF, -3.0, {0: -7 / 3, 1: 7 / 3, 2: 1.0, 3: 1e5, 4: 9.0, 5: 9.0, 6: -7 / 3}],
         [77350.0, 77350.0, {0: 0.001, 1: -0.001, 2: 9.0, 3: 6.0, 4: 4.0, 5: -7 / 3, 6: -4.0}],
         [-60000.0, -59990.0, {2: -4.0, 3: -4.03, 5: 0.001}]],
        [[0.0], [-2.0], [1.0], [-3.0], [1.0], [0.0], [-3.0]], -1),
    # x3 near -1.7e9 in row 0 (entry -3: steps of 7e-7) and x4 = 50004.5 in
    # rows 0 and 1 (entry 1e5: steps of 7e-7 as well). The solved point
    # misses row 0 by 2e-7; a move of both by a few units in their last
    # place meets it.
    "row_of_large_terms_near_1.7e9": (
        [-3.0, 0.0, 1.0, -3.0, 3.0, -0.001], [-2.5, -4.0, -3.0, -INF, 0.0, 3.5], [1.25, INF, 1.0, 3.0, INF, 3.5],
        [[-INF, -2.0, {0: -0.001, 1: -1.0, 3: -3.0, 4: -1e5, 5: -3.0}], [-9.0, INF, {2: 1e5, 4: -2.0}],
         [-5.0, INF, {1: 9.0, 2: 1.0, 3: -3.0, 4: 9.0}], [-INF, 3.653, {5: -1e5}]],
        [[-1.0, 0.5], [3.0, 1.0], [0.0, 0.0], [0.0, 0.0], [0.5, -0.5], [-2.0, -3.0]], -1),
    # x5 near 5.5e9 (entry -7/3: steps of 2.2e-6) and x2 near -128572 (entry
    # -1e5: steps of 1.5e-6) hold row 0 together.
    "row_held_by_two_coarse_columns": (
        [1.0, -3.0, -1.0, -8.84, 2.0, 3.0], [2.0, 2.0, -INF, 0.0, 1.0, 0.0], [7.0, INF, 9.25, INF, 1.0, INF],
        [[-6.0, INF, {0: 4.0, 1: 7 / 3, 2: -1e5, 3: -4.0, 4: -2.0, 5: -7 / 3}], [-INF, 8.0, {1: 4.0, 2: 5.0, 4: -5.0}],
         [-INF, 6.0, {0: 3.0}]],
        [[0.0], [0.0], [-1.0], [3.0], [0.0], [0.0]], -1),
    # x5 near 2.5e9 at a vertex: row 3 (-2 x5 against 23555) moves in steps
    # of 1e-6 with x5; with x0 (entry 1e5 in row 4) moved by units in their
    # last place too, the rows are met. It ended as a solve error.
    "vertex_near_2.5e9": (
        [-3.0, 4.0, -5.0, 3.0, 1.0, 2.0], [-INF, -INF, -4.0, -INF, -2.0, 0.0], [INF, 9.0, -4.0, INF, 0.0, INF],
        [[-INF, 7.5, {}], [-INF, -49990.0, {3: 1.0}], [9.0, INF, {0: -4.0, 1: 0.001, 2: 7 / 3, 3: -2.0}],
         [-INF, -23555.0, {0: -5.63, 2: -7 / 3, 3: -1e5, 4: 6.0, 5: -2.0}],
         [-INF, 80010.0, {0: 1e5, 3: 3.0, 4: 1.68, 5: 0.34}]],
        [[-1, .5, -1, .5, 3, -1], [3, 2, 3, 3, 1, 2], [0] * 6, [0] * 6, [1, -1, -2, -1, -2, 1], [-3, -2, 1, .5, 3, -.5]],
        1),
    # x0 near 1.5e9 and x4 near 6.2e8 hold row 0 (entries 2 and -5: steps of
    # 1.2e-7 together); x0 also moves row 4, which x2 (entry 1e5) restores.
    # The solved point missed row 0 by 2.2e-7; a move of the three columns
    # by a few units in their last place meets the rows.
    "three_rows_near_1.5e9": (
        [0.0, 3.0, -1.0, -3.0, -6.06], [1.0, 0.0, -2.0, 2.0, -4.0], [INF, INF, INF, 7.0, INF],
        [[-INF, -3.0, {0: 2.0, 2: 2.0, 3: 7 / 3, 4: -5.0}], [46490.0, INF, {1: -7 / 3, 2: 3.0, 3: -0.001}],
         [1.0, INF, {0: 4.0, 4: 2.39}], [-7.0, -5.0, {1: -0.001, 3: -3.0}], [0.0, 0.0, {0: -1.0, 1: -3.0, 2: 1e5, 3: 1.0}]],
        [[1.0], [-3.0], [0.0], [-2.0], [1.0]], -1),
    # x1 near -2e12 (spacing 2.4e-4, terms up to 1.2e13): the iteration's
    # activities, updated step by step, drifted from A x by 1.9e-7 in row 2,
    # which the engine's check then took for off its bound (a solve error).
    # The point itself meets its rows.
    "column_near_2e12": (
        [3.0, -3.0, 1.0, -5.0, -1.0], [-0.5, -INF, 0.0, 2.5, -INF], [-0.5, 6.0, INF, 2.5, INF],
        [[-INF, 10010.0, {0: -5.0, 2: 3.61, 3: -8.73}], [-INF, -6.5, {1: 6.0, 2: 0.001, 3: 1e5, 4: -3.0}],
         [6.187, INF, {0: 5.06, 1: -0.001, 2: 3.0, 4: -1e5}], [-INF, -19995.0, {4: -1.0}],
         [-INF, 4.0, {1: 1.0, 2: -1.02}], [-INF, 4.0, {1: 2.5, 3: 4.0, 4: 7 / 3}]],
        [[0.0] * 5, [-1.0, -2.0, 3.0, -3.0, 1.0], [2.0, 3.0, 3.0, 1.0, -2.0], [-1.0, 2.0, -1.0, -2.0, 0.5],
         [1.0, -2.0, 1.0, 1.0, -1.0]], -1),
}


@pytest.mark.parametrize("name", HELD_FAR_OUT)
def test_optimum_far_out_is_a_kkt_point_the_engine_accepts(name):
    qp = qp_from_rows(*HELD_FAR_OUT[name])
    s = qp.solver()
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    sol = s.getSolution()
    x = np.array(sol.col_value)
    assert np.abs(x).max() > 1e8
    assert_kkt(qp, sol)
    misses, _ = exact_row_misses(qp, x, s.getBasis().row_status)
    assert misses.max() <= 1e-7
    info = s.getInfo()
    assert info.num_primal_infeasibilities == 0 and info.num_dual_infeasibilities == 0


# Optima whose rows no double near the point meets within the absolute primal
# tolerance: (cost, lower, upper, rows, L, sense). The answer is the point and
# its multipliers, honest about the rounding, not an optimum and no solve error.
ROUNDING_LIMITED = {
    # x4 and x6 near -/+6e6 with entries 1e5 in rows 0 and 4 (terms 1.2e12):
    # row 0 is met to 3e-5 only, and moves of the free columns by a few units
    # in their last place find no closer point.
    "rows_with_terms_near_1.2e12": (
        [-5.0, 3.0, -5.0, 0.0, 2.0, 3.0, -5.0], [-4.0, -1.0, 0.0, -2.0, -INF, -1.0, 0.0],
        [-2.0, 3.0, INF, INF, INF, INF, INF],
        [[-50000.0, INF, {3: 2.0, 4: 1e5, 5: -0.001, 6: 1e5}], [-INF, 50010.0, {2: -5.0, 3: 7 / 3}],
         [-INF, -59999.0, {1: 2.0, 3: 3.0, 4: 0.01, 5: -7 / 3}], [-1.0, INF, {0: 6.0, 2: 9.0, 5: -9.7}],
         [-INF, -3.5, {0: -5.0, 1: 1e5, 3: 4.8, 4: -0.001, 5: 6.56, 6: -1e5}], [-INF, -5.0, {0: 9.0, 2: 4.0, 5: 1.0}]],
        [[3.0, -3.0], [0.0, 0.0], [-3.0, -2.0], [-0.5, 3.0], [-2.0, -0.5], [0.0, 0.0], [0.0, 0.0]], -1),
}


@pytest.mark.parametrize("name", ROUNDING_LIMITED)
def test_optimum_the_doubles_cannot_hold_is_reported_as_unknown(name):
    qp = qp_from_rows(*ROUNDING_LIMITED[name])
    s = qp.solver()
    assert s.run() == tarvos.TarvosStatus.kWarning
    assert s.getModelStatus() == MS.kUnknown
    sol = s.getSolution()
    assert sol.value_valid and sol.dual_valid
    x = np.array(sol.col_value)
    # A KKT point up to the rounding of its rows' terms ...
    assert_kkt(qp, sol)
    misses, terms = exact_row_misses(qp, x, s.getBasis().row_status)
    assert np.all(misses <= 1e-15 * terms)
    # ... whose rows the doubles hold only beyond the primal tolerance, as
    # the info says (a row off its bound, or off the bound its multiplier needs).
    assert misses.max() > 1e-7
    info = s.getInfo()
    assert info.num_primal_infeasibilities > 0 or info.num_dual_infeasibilities > 0


RANGED_ROW_SPLIT_LP = """Maximize
 obj: + 5 c0 - 2 c1 + 5 c2 + 2 c3 - 3 c4 + 2 c5 + 1 c6 - 3 c7 - 2.5 + [ - 1 c0 ^ 2 - 1 c0 * c1 - 4 c0 * c2
  - 1 c0 * c3 + 2 c0 * c4 - 6 c0 * c5 - 2 c0 * c7 - 0.25 c1 * c1 - 2 c1 * c2 - 0.5 c1 * c3 + 1 c1 * c4
  - 3 c1 * c5 - 1 c1 * c7 - 4 c2 ^ 2 - 2 c2 * c3 + 4 c2 * c4 - 12 c2 * c5 - 4 c2 * c7 - 0.25 c3 * c3
  + 1 c3 * c4 - 3 c3 * c5 - 1 c3 * c7 - 1 c4 ^ 2 + 6 c4 * c5 + 2 c4 * c7 - 9 c5 * c5 - 6 c5 * c7 - 1 c7 * c7 ] / 2
Subject To
 r0_up: + 6 c2 - 5 c3 - 6.56 c5 - 4 c6 + 8.38 c7 <= -5
 r1_up: - 5 c5 <= 0
 r2_lo: - 2 c0 + 3.77 c1 - 5 c3 + 6 c5 + 8.6 c7 >= -3
 r3_up: - 5 c0 - 1 c2 + 3.21 c4 + 4 c5 <= 7
 r4_lo: + 4 c2 - 1 c3 - 3 c4 + 4.23 c5 + 6 c7 >= 4
 r4_up: + 4 c2 - 1 c3 - 3 c4 + 4.23 c5 + 6 c7 <= 14
 r5: + 6 c1 - 3.96 c4 + 1 c5 - 3 c7 = -1
 r6_lo: + 9 c3 >= 8
Bounds
 c0 >= 0
 c1 free
 c2 free
 -1 <= c3 <= 3
 c4 free
 -inf <= c5 <= 2
 c6 >= 0
 c7 free
End
"""


def test_row_parallel_to_an_active_one_does_not_block_a_ray(tmp_path):
    """A ranged row written as two rows: with one of them active the other
    keeps its activity along every direction, but the rounding of A p on a
    ray with entries near 1e7 made it block 5e9 steps out, and this
    unbounded QP ended in a solve error."""
    path = tmp_path / "ranged.lp"
    path.write_text(RANGED_ROW_SPLIT_LP)
    s = tarvos.LinearSolver()
    assert s.setOptionValue("output_flag", False) == OK
    assert s.readModel(str(path)) == OK
    s.run()
    assert s.getModelStatus() == MS.kUnbounded
    # The certificate: d0 = 1, d3 = d5 = d6 = 0, no curvature (L'd = 0 with
    # the Hessian -L L'), rows r2, r4 and r5 kept; c'd > 0 and the other rows
    # move away from their bounds.
    L = np.array([-1, -0.5, -2, -0.5, 1, -3, 0, -1.0])
    c = np.array([5, -2, 5, 2, -3, 2, 1, -3.0])
    A = np.array([[0, 0, 6, -5, 0, -6.56, -4, 8.38], [0, 0, 0, 0, 0, -5, 0, 0], [-2, 3.77, 0, -5, 0, 6, 0, 8.6],
                  [-5, 0, -1, 0, 3.21, 4, 0, 0], [0, 0, 4, -1, -3, 4.23, 0, 6], [0, 6, 0, 0, -3.96, 1, 0, -3]])
    E = np.zeros((8, 8))
    E[0, 0] = E[1, 3] = E[2, 5] = E[3, 6] = 1.0
    E[4], E[5], E[6], E[7] = L, A[2], A[4], A[5]
    d = np.linalg.solve(E, np.eye(8)[0])
    assert c @ d > 1.0 and d[0] > 0
    assert A[0] @ d < 0 and A[3] @ d < 0


def test_reduced_hessian_rounding_far_out_leaves_an_unbounded_qp_unbounded():
    """min (L'x)^2 / 2 + c'x, L = (1, 1/2, 1, 16, 0, 128, -3, -1/16), with rows
    of entries 1e5 and 1e-3: the start lies near |x| = 1e8 and, under
    steepest-edge pricing, a pivot of the reduced Hessian came out -7e-3
    against a diagonal of 3e8 (rounding of the null space). The run ended
    undetermined, with no warning, on a QP that a ray makes unbounded."""
    L = np.array([1, 0.5, 1, 16, 0, 128, -3, -0.0625])
    c = np.array([0, 3, 2, -5, -1, 0, 1, -2.0])
    A = np.array([[-2, 0, -6.21, 2, -3, -2, 1e5, -0.001], [6, 0, -4, 5.47, -2, 0, 0, 0],
                  [-7 / 3, -5, 1e5, -3.8, -0.001, 0, 2, 0], [0, 0, 0, 0.79, 0, 0.001, 2, -4],
                  [1, 0, -6.68, 6, 0.001, -4, 0, 0]])
    rl, ru = [0.044, 8, 90000, 0, -8], [0.044, INF, INF, 0, INF]
    lo, up = [0, -INF, -INF, 0, 0, -INF, -INF, -1.5], [INF, INF, INF, INF, INF, -0.75, INF, INF]
    qp = Qp(np.outer(L, L), c, A, rl, ru, lo, up)
    s = qp.solver()
    assert s.setOptionValue("simplex_primal_edge_weight_strategy", 2) == OK
    s.run()
    assert s.getModelStatus() == MS.kUnbounded
    # The certificate: d0 = 0, d1 = -1, d3 = d4 = 1; L'd = 0 and rows 0, 2, 3
    # kept fix the rest; c'd < 0 and every other bound and row allows it.
    E = np.zeros((8, 8))
    E[0, 0] = E[1, 1] = E[2, 3] = E[3, 4] = 1.0
    E[4], E[5], E[6], E[7] = L, A[0], A[2], A[3]
    d = np.linalg.solve(E, np.array([0, -1, 1, 1, 0, 0, 0, 0.0]))
    assert c @ d < -1.0
    assert A[1] @ d >= 0 and A[4] @ d >= 0 and d[5] <= 0 and d[7] >= 0


def test_column_multiplier_is_exact_in_its_own_stationarity_far_out():
    """Row 2 (x1 + x4 / 1000 = 3, x1 fixed at -1) puts x4 at 4000 with a
    Hessian entry 294912: its multiplier is 1.16e12 and the objective 2.3e12.
    Column 5 (cost 1, no curvature, only in the inactive row 0) stays at its
    bound with the multiplier 1 exactly; the joint solve's rounding had left
    it 6e-6 off, beyond its own terms (c_5 = 1)."""
    L = np.array([[-0.09375, 0, 0, 0, 0.0625, 0, 0.015625], [0] * 7, [1, 0, -0.5, 0, 2, 0, 0],
                  [1, 3, 3, -3, 0, -2, 0], [0, 128, 0, 0, 512, -128, 0], [0] * 7, [0, 0, -3, 0, 0, 3, -3]])
    c = np.array([3, 0.001, 1, 4, 1, 1, -2.0])
    A = np.array([[0, -7 / 3, -7 / 3, 6, 0, 1e5, 5], [-7 / 3, 3.15, -0.18, 0, 0, 0, 0], [0, 1, 0, 0, 0.001, 0, 0]])
    qp = Qp(L @ L.T, c, A, [80000, -INF, 3], [INF, -3, 3], [1, -1, 0, 0, 0, 0, 0], [1, -1] + [INF] * 5,
            offset=3.0)
    s = qp.solver()
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    sol = s.getSolution()
    assert_kkt(qp, sol)
    x, z, y = (np.array(v) for v in (sol.col_value, sol.col_dual, sol.row_dual))
    assert x[5] == 0.0 and x[4] == pytest.approx(4000.0, rel=1e-12)
    res = qp.Q @ x + c - A.T @ y - z
    terms = np.abs(c) + np.abs(qp.Q) @ np.abs(x) + np.abs(A.T) @ np.abs(y) + np.abs(z)
    assert abs(res[5]) <= 1e-12 * terms[5]
    assert np.all(np.abs(res) <= 1e-6 * terms + 2e-7 * np.abs(x))
