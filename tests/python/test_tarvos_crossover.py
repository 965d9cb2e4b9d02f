"""Crossover from a given point through LinearSolver.crossover: glpsol's
optimal point in, an optimal basis out, checked with NumPy from the basis
statuses alone."""
import os
import shutil
import subprocess

import numpy as np
import pytest

from conftest import DATA_DIR
from palvex.zelkor_engine import tarvos

OK = tarvos.TarvosStatus.kOk
BS = tarvos.TarvosBasisStatus

pytestmark = pytest.mark.skipif(shutil.which("glpsol") is None, reason="glpsol not installed")


def glpsol_point(mps, num_col, num_row, tmp_path):
    out = tmp_path / "point.txt"
    subprocess.run(["glpsol", "--mps", mps, "-w", str(out)], check=True, stdout=subprocess.DEVNULL)
    sol = tarvos.TarvosSolution()
    cv, cd, rv, rd = [0.0] * num_col, [0.0] * num_col, [0.0] * num_row, [0.0] * num_row
    for line in out.read_text().splitlines():
        f = line.split()
        if len(f) == 5 and f[0] in ("i", "j"):
            k = int(f[1]) - 1
            if f[0] == "i":
                rv[k], rd[k] = float(f[3]), float(f[4])
            else:
                cv[k], cd[k] = float(f[3]), float(f[4])
    sol.col_value, sol.col_dual, sol.row_value, sol.row_dual = cv, cd, rv, rd
    sol.value_valid = sol.dual_valid = True
    return sol


def dense_matrix(lp):
    a = lp.a_matrix_
    m = np.zeros((lp.num_row_, lp.num_col_))
    for j in range(lp.num_col_):
        for p in range(a.start_[j], a.start_[j + 1]):
            m[a.index_[p], j] = a.value_[p]
    return m


def basis_kkt(lp, basis, tol=1e-7):
    """Primal and dual values of the basis from its statuses; KKT residuals."""
    n, m = lp.num_col_, lp.num_row_
    A = dense_matrix(lp)
    cl, cu = np.array(lp.col_lower_), np.array(lp.col_upper_)
    rl, ru = np.array(lp.row_lower_), np.array(lp.row_upper_)
    c = np.array(lp.col_cost_)
    # variables: columns then row activities r, with A x - r = 0
    full = np.hstack([A, -np.eye(m)])
    lower, upper = np.concatenate([cl, rl]), np.concatenate([cu, ru])
    status = list(basis.col_status) + list(basis.row_status)
    basic = [k for k, s in enumerate(status) if s == BS.kBasic]
    assert len(basic) == m
    v = np.zeros(n + m)
    for k, s in enumerate(status):
        if s == BS.kLower:
            v[k] = lower[k]
        elif s == BS.kUpper:
            v[k] = upper[k]
    nonbasic = [k for k in range(n + m) if k not in set(basic)]
    B = full[:, basic]
    v[basic] = np.linalg.solve(B, -full[:, nonbasic] @ v[nonbasic])
    cost = np.concatenate([c, np.zeros(m)])
    y = np.linalg.solve(B.T, cost[basic])
    d = cost - full.T @ y
    scale = 1 + max(np.abs(lower[np.isfinite(lower)]).max(initial=0), np.abs(upper[np.isfinite(upper)]).max(initial=0))
    assert np.all(v >= lower - tol * scale) and np.all(v <= upper + tol * scale), "primal infeasible"
    dtol = tol * (1 + np.abs(c).max())
    above, below = v > lower + tol * scale, v < upper - tol * scale
    assert not np.any(above & (d > dtol)) and not np.any(below & (d < -dtol)), "dual infeasible"
    return c @ v[:n] + lp.offset_


@pytest.mark.parametrize("name", ["afiro", "adlittle", "sc50a", "share2b", "blend"])
def test_crossover_from_glpsol_point(name, tmp_path):
    mps = os.path.join(DATA_DIR, "lp", "netlib", name + ".mps")
    for duals in (True, False):
        s = tarvos.LinearSolver()
        s.setOptionValue("output_flag", False)
        assert s.readModel(mps) == OK
        lp = s.getLp()
        point = glpsol_point(mps, lp.num_col_, lp.num_row_, tmp_path)
        if not duals:
            point.dual_valid = False
            point.col_dual, point.row_dual = [], []
        status = s.crossover(point)
        assert status != tarvos.TarvosStatus.kError
        assert s.getInfo().basis_validity == 1
        basis = s.getBasis()
        assert basis.valid
        if duals:
            assert status == OK
            assert s.getModelStatus() == tarvos.TarvosModelStatus.kOptimal
            objective = basis_kkt(lp, basis)
            assert objective == pytest.approx(s.getInfo().objective_function_value, rel=1e-9, abs=1e-9)
        else:
            assert s.getModelStatus() in (tarvos.TarvosModelStatus.kOptimal, tarvos.TarvosModelStatus.kUnknown)


def test_crossover_refuses_a_mip_and_a_short_point():
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    assert s.readModel(os.path.join(DATA_DIR, "lp", "netlib", "afiro.mps")) == OK
    assert s.crossover(tarvos.TarvosSolution()) == tarvos.TarvosStatus.kError
    assert s.changeColIntegrality(0, tarvos.TarvosVarType.kInteger) == OK
    point = tarvos.TarvosSolution()
    point.col_value = [0.0] * s.getNumCol()
    point.value_valid = True
    assert s.crossover(point) == tarvos.TarvosStatus.kError


# cost, lower, upper, rows (coefficients, lower, upper)
START_POINT_LPS = {
    "no_rows": ([1.0, -1.0, 0.0], [0.0, -2.0, -1.0], [3.0, 3.0, 4.0], []),
    "no_rows_unbounded": ([-1.0, 2.0], [0.0, 0.0], [np.inf, 1.0], []),
    "two_rows": ([-1.0, -1.0], [0.0, 0.0], [np.inf, np.inf], [([1.0, 2.0], -np.inf, 4.0), ([3.0, 1.0], -np.inf, 6.0)]),
    "free_rows": ([4.0, 2.0, -1.0], [5.0, 0.0, -3.0], [5.0, 8.0, 2.0],
                  [([0, 2, 0], -np.inf, np.inf), ([1, 0, 2], -np.inf, np.inf)]),
    "infeasible": ([-3.0, -4.0, -1.0], [0.0, 3.0, -2.0], [np.inf] * 3,
                   [([-1, -2, -2], -np.inf, np.inf), ([3, -3, 1], -5.0, -5.0), ([0, -3, 2], -9.0, np.inf),
                    ([2, 4, 0], -8.0, 1.0), ([-4, -4, 0], -np.inf, 8.0)]),
}
START_POINT_ROUTES = {
    "icrash": dict(icrash=True),
    "icrash_then_ipm": dict(icrash=True, solver="ipm", presolve="false"),
    "crossover_call": None,
}


@pytest.mark.parametrize("route", sorted(START_POINT_ROUTES))
@pytest.mark.parametrize("name", sorted(START_POINT_LPS))
def test_start_point_routes_reach_the_peer_answer(name, route, tmp_path):
    import lp_oracle
    cost, lower, upper, rows = START_POINT_LPS[name]
    n, m = len(cost), len(rows)
    dense = np.array([r[0] for r in rows], dtype=float).reshape(m, n)
    start = np.array([0] + [int(np.count_nonzero(dense[:, :j + 1])) for j in range(n)], dtype=np.int32)
    index = np.array([i for j in range(n) for i in range(m) if dense[i, j]], dtype=np.int32)
    value = np.array([dense[i, j] for j in range(n) for i in range(m) if dense[i, j]])
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    for key, v in (START_POINT_ROUTES[route] or {}).items():
        assert s.setOptionValue(key, v) == OK
    assert s.passModel(n, m, len(index), 1, 1, 0.0, np.array(cost), np.array(lower, float), np.array(upper, float),
                       np.array([r[1] for r in rows], float), np.array([r[2] for r in rows], float), start, index,
                       value, np.zeros(n, dtype=np.int32)) == OK
    want, best, peer_x, data = lp_oracle.oracle(s, tmp_path)
    if route == "crossover_call":
        if want != "optimal":
            return      # crossover needs an optimum to cross over to
        point = tarvos.TarvosSolution()
        point.col_value = list(peer_x)
        point.value_valid = True
        assert s.crossover(point) == OK
    else:
        assert s.run() in (OK, tarvos.TarvosStatus.kWarning)
    status = s.getModelStatus()
    MS = tarvos.TarvosModelStatus
    if want == "optimal":
        assert status == MS.kOptimal
        x = np.array(s.getSolution().col_value)
        lp_oracle.check_point(data, x)
        assert data.objective(x) == pytest.approx(best, abs=1e-7)
        assert s.getInfo().objective_function_value == pytest.approx(best, abs=1e-7)
    elif want == "unbounded":
        assert status in (MS.kUnbounded, MS.kUnboundedOrInfeasible)
    else:
        assert status in (MS.kInfeasible, MS.kUnboundedOrInfeasible)
