"""The simplex basis through LinearSolver: with glpsol's optimal basis set on
each netlib model, the basic variables, basis solves, inverse rows and
columns and tableau rows and columns agree with dense NumPy solves; the run
from that basis is optimal at once with glpsol's primal and dual values and
a clean KKT check; netlib models solve to their known optima; ranging."""
import csv
import ctypes
import glob
import os
import shutil
import subprocess
import tempfile

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos

from conftest import DATA_DIR

NETLIB = os.path.join(DATA_DIR, "lp", "netlib")
OK = tarvos.TarvosStatus.kOk
ERROR = tarvos.TarvosStatus.kError
INF = tarvos.kTarvosInf
BS = tarvos.TarvosBasisStatus
MODELS = sorted(f[:-4] for f in os.listdir(NETLIB) if f.endswith(".mps")) if os.path.isdir(NETLIB) else []


def _single_threaded_blas():
    """Dense checks of a few hundred rows: BLAS threads only contend on a shared machine."""
    for lib in glob.glob(os.path.join(os.path.dirname(np.__file__), "..", "numpy.libs", "*openblas*")):
        for symbol in ("scipy_openblas_set_num_threads64_", "openblas_set_num_threads"):
            try:
                getattr(ctypes.CDLL(lib), symbol)(1)
                return
            except (OSError, AttributeError):
                continue


_single_threaded_blas()

pytestmark = pytest.mark.skipif(shutil.which("glpsol") is None or not MODELS, reason="needs glpsol and netlib")


def glpsol_solution(path):
    """Statuses and values of glpsol's optimal solution (plain solution file)."""
    with tempfile.TemporaryDirectory() as d:
        sol = os.path.join(d, "out.sol")
        subprocess.run(["glpsol", "--mps", path, "-w", sol], capture_output=True, check=True, timeout=120)
        rows, cols = {}, {}
        status = None
        with open(sol) as f:
            for line in f:
                t = line.split()
                if not t:
                    continue
                if t[0] == "s":
                    status = t[4]
                elif t[0] in ("i", "j"):
                    (rows if t[0] == "i" else cols)[int(t[1]) - 1] = (t[2], float(t[3]), float(t[4]))
    return status, rows, cols


CODE = {"b": BS.kBasic, "l": BS.kLower, "u": BS.kUpper, "f": BS.kLower, "s": BS.kZero}


def dense_matrix(lp):
    m = lp.a_matrix_
    assert m.format_ == tarvos.MatrixFormat.kColwise
    start, index, value = np.array(m.start_), np.array(m.index_), np.array(m.value_)
    a = np.zeros((lp.num_row_, lp.num_col_))
    columns = np.repeat(np.arange(lp.num_col_), np.diff(start))
    np.add.at(a, (index[:start[-1]], columns), value[:start[-1]])
    return a


def solver_with_glpsol_basis(name, **options):
    path = os.path.join(NETLIB, name + ".mps")
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    for key, value in options.items():
        s.setOptionValue(key, value)
    assert s.readModel(path) in (OK, tarvos.TarvosStatus.kWarning)
    status, rows, cols = glpsol_solution(path)
    lp = s.getLp()
    assert status == "f" and len(rows) == lp.num_row_ and len(cols) == lp.num_col_
    basis = tarvos.TarvosBasis()
    basis.col_status = [CODE[cols[j][0]] for j in range(lp.num_col_)]
    basis.row_status = [CODE[rows[i][0]] for i in range(lp.num_row_)]
    basis.alien = False
    basis.valid = True
    assert s.setBasis(basis) == OK
    return s, rows, cols


def close(got, want, tol=1e-9):
    got, want = np.asarray(got), np.asarray(want)
    return np.max(np.abs(got - want), initial=0.0) <= tol * max(1.0, np.max(np.abs(want), initial=0.0))


@pytest.mark.parametrize("name", MODELS)
def test_basis_queries_agree_with_numpy(name):
    s, rows, cols = solver_with_glpsol_basis(name)
    st, row = s.getBasisInverseRow(0)
    assert st == ERROR  # setBasis alone does not factor
    st, basic = s.getBasicVariables()
    assert st == OK and len(set(basic)) == len(basic)
    lp = s.getLp()
    a = dense_matrix(lp)
    m = lp.num_row_
    eye = np.eye(m)
    b = np.column_stack([a[:, j] if j >= 0 else eye[:, -j - 1] for j in basic])
    assert sorted(int(j) for j in basic if j >= 0) == sorted(j for j in cols if cols[j][0] == "b")
    rng = np.random.default_rng(3)
    rhs = rng.standard_normal(m)
    st, x = s.getBasisSolve(rhs)
    assert st == OK and close(b @ x, rhs)
    assert close(x, np.linalg.solve(b, rhs), 1e-8)
    st, y = s.getBasisTransposeSolve(rhs)
    assert st == OK and close(b.T @ y, rhs)
    inverse = np.linalg.inv(b)
    for r in rng.choice(m, size=min(m, 5), replace=False):
        st, v = s.getBasisInverseRow(int(r))
        assert st == OK and close(v @ b, eye[r])
        st, v = s.getBasisInverseCol(int(r))
        assert st == OK and close(b @ v, eye[:, r])
        st, v = s.getReducedRow(int(r))
        want = inverse[r] @ a
        want[np.abs(want) <= 1e-14] = 0
        assert st == OK and close(v, want, 1e-8)
    for j in rng.choice(lp.num_col_, size=min(lp.num_col_, 5), replace=False):
        st, v = s.getReducedColumn(int(j))
        assert st == OK and close(b @ v, a[:, j])
    # The run from the optimal basis needs no iteration and gives glpsol's values.
    assert s.run() == OK
    assert s.getModelStatus() == tarvos.TarvosModelStatus.kOptimal
    info = s.getInfo()
    assert info.simplex_iteration_count == 0
    assert info.num_primal_infeasibilities == 0 and info.num_dual_infeasibilities == 0
    sol = s.getSolution()
    assert close(sol.col_value, [cols[j][1] for j in range(lp.num_col_)], 1e-6)
    assert close(sol.row_value, [rows[i][1] for i in range(m)], 1e-6)
    assert close(sol.col_dual, [cols[j][2] for j in range(lp.num_col_)], 1e-6)
    assert close(sol.row_dual, [rows[i][2] for i in range(m)], 1e-6)
    check_kkt(lp, a, sol)


def check_kkt(lp, a, sol, tol=1e-7):
    x, y = np.array(sol.col_value), np.array(sol.row_dual)
    d, r = np.array(sol.col_dual), np.array(sol.row_value)
    lo, up = np.array(lp.col_lower_), np.array(lp.col_upper_)
    rlo, rup = np.array(lp.row_lower_), np.array(lp.row_upper_)
    scale = 1 + np.abs(x).max(initial=0) + np.abs(y).max(initial=0)
    assert np.all(x >= lo - tol * (1 + np.abs(lo))) and np.all(x <= up + tol * (1 + np.abs(up)))
    assert np.all(r >= rlo - tol * (1 + np.abs(rlo))) and np.all(r <= rup + tol * (1 + np.abs(rup)))
    assert np.allclose(a @ x, r, atol=tol * scale)
    assert np.allclose(np.array(lp.col_cost_) - a.T @ y, d, atol=tol * scale)
    sense = 1 if lp.sense_ == tarvos.ObjSense.kMinimize else -1
    # Dual signs: a positive reduced cost only at the lower bound, a negative one only at the upper.
    at_lower = np.isclose(x, lo, atol=1e-7)
    at_upper = np.isclose(x, up, atol=1e-7)
    assert np.all((sense * d <= 1e-7) | at_lower)
    assert np.all((sense * d >= -1e-7) | at_upper)
    row_lower = np.isclose(r, rlo, atol=1e-7)
    row_upper = np.isclose(r, rup, atol=1e-7)
    assert np.all((sense * y <= 1e-7) | row_lower)
    assert np.all((sense * y >= -1e-7) | row_upper)


def netlib_optima():
    path = os.path.join(DATA_DIR, "lp", "netlib-optima.csv")
    with open(path) as f:
        return {row[0]: float(row[1]) for row in csv.reader(f) if row and not row[0].startswith("#")
                and row[0] != "name"}


@pytest.mark.parametrize("name", MODELS)
def test_netlib_models_solve_to_their_optima(name):
    optima = netlib_optima()
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    assert s.readModel(os.path.join(NETLIB, name + ".mps")) in (OK, tarvos.TarvosStatus.kWarning)
    assert s.run() == OK
    assert s.getModelStatus() == tarvos.TarvosModelStatus.kOptimal
    objective = s.getInfo().objective_function_value
    if name == "e226":  # the netlib figure leaves out the objective constant
        objective -= s.getLp().offset_
    assert abs(objective - optima[name]) <= 1e-6 * (1 + abs(optima[name]))
    lp = s.getLp()
    check_kkt(lp, dense_matrix(lp), s.getSolution())


@pytest.mark.parametrize("name", ["afiro", "sc50b", "share2b", "israel"])
def test_expensive_checks_find_nothing(name):
    s, rows, cols = solver_with_glpsol_basis(name, debug_level=3)
    assert s.run() == OK
    assert s.getModelStatus() == tarvos.TarvosModelStatus.kOptimal


def test_ranging_of_a_small_lp():
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    # min -x - y s.t. x + 2y <= 4, 3x + y <= 6, x, y >= 0: optimum (1.6, 1.2)
    assert s.passModel(2, 2, 4, 1, 1, 0.0, np.array([-1.0, -1.0]), np.zeros(2), np.array([INF, INF]),
                       np.array([-INF, -INF]), np.array([4.0, 6.0]), np.array([0, 2], dtype=np.int32),
                       np.array([0, 1, 0, 1], dtype=np.int32), np.array([1.0, 3.0, 2.0, 1.0]),
                       np.zeros(2, dtype=np.int32)) == OK
    st, ranging = s.getRanging()
    assert st == ERROR and not ranging.valid  # no optimal solve yet
    assert s.run() == OK
    st, ranging = s.getRanging()
    assert st == OK and ranging.valid
    # The basis stays optimal while -1/2 <= c_x/c_y... : cost of x in [-3, -0.5], of y in [-2, -1/3].
    assert np.allclose(ranging.col_cost_dn.value_[:2], [-3.0, -2.0])
    assert np.allclose(ranging.col_cost_up.value_[:2], [-0.5, -1.0 / 3.0])


@pytest.mark.parametrize("name", ["afiro", "sc105", "israel", "bandm", "scorpion"])
def test_random_alien_bases_are_repaired_to_full_rank(name):
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    assert s.readModel(os.path.join(NETLIB, name + ".mps")) in (OK, tarvos.TarvosStatus.kWarning)
    lp = s.getLp()
    a = dense_matrix(lp)
    m, n = lp.num_row_, lp.num_col_
    eye = np.eye(m)
    rng = np.random.default_rng(5)
    for trial in range(3):
        # A random mix of structurals and logicals, too few, right or too many, often singular.
        count = [m - 3, m, m + 3][trial]
        chosen = rng.choice(n + m, size=min(count, n + m), replace=False)
        basis = tarvos.TarvosBasis()
        basis.col_status = [BS.kBasic if j in chosen else BS.kLower for j in range(n)]
        basis.row_status = [BS.kBasic if n + i in chosen else BS.kLower for i in range(m)]
        basis.alien = True
        assert s.setBasis(basis) == OK
        st, basic = s.getBasicVariables()
        assert st == OK and len(set(basic)) == m
        b = np.column_stack([a[:, j] if j >= 0 else eye[:, -j - 1] for j in basic])
        assert np.linalg.matrix_rank(b) == m
        rhs = rng.standard_normal(m)
        st, x = s.getBasisSolve(rhs)
        assert st == OK and close(b @ x, rhs, 1e-8)
        st, y = s.getBasisTransposeSolve(rhs)
        assert st == OK and close(b.T @ y, rhs, 1e-8)
    # A basis of the wrong size is refused.
    bad = tarvos.TarvosBasis()
    bad.col_status = [BS.kLower] * (n - 1)
    bad.row_status = [BS.kBasic] * m
    bad.alien = True
    assert s.setBasis(bad) == ERROR


IPM_THEN_BASIS = """
import numpy as np, sys
from palvex.zelkor_engine import tarvos as T
s = T.LinearSolver(); s.setOptionValue("output_flag", False); s.setOptionValue("solver", "ipm")
s.setOptionValue("run_crossover", sys.argv[1])
s.addVars(2, np.zeros(2), np.full(2, 10.0))
s.changeColsCost(2, np.array([0, 1], dtype=np.int32), np.array([-1.0, -2.0]))
s.addRow(-T.kTarvosInf, 7.0, 2, np.array([0, 1], dtype=np.int32), np.array([1.0, 3.0]))
s.addRow(-T.kTarvosInf, 9.0, 2, np.array([0, 1], dtype=np.int32), np.array([2.0, 1.0]))
s.run()
st, basic = s.getBasicVariables()
print(int(st == T.TarvosStatus.kOk), " ".join(str(int(j)) for j in basic))
"""


@pytest.mark.parametrize("crossover", ["false", "true"])
def test_basic_variables_after_an_interior_point_answer(crossover):
    # Crossover leaves an alien basis: asking for the basic variables
    # completes and factorises it (it read an empty basic index before).
    import sys
    p = subprocess.run([sys.executable, "-c", IPM_THEN_BASIS, crossover], capture_output=True, text=True, timeout=60)
    assert p.returncode == 0, p.stderr[-500:]
    ok, *basic = p.stdout.split()
    if crossover == "false":
        # No basis without crossover: refused, not read.
        assert ok == "0"
        return
    assert ok == "1" and len(basic) == 2 and len(set(basic)) == 2
    a = np.array([[1.0, 3.0], [2.0, 1.0]])
    b = np.column_stack([a[:, int(j)] if int(j) >= 0 else np.eye(2)[:, -int(j) - 1] for j in basic])
    assert np.linalg.matrix_rank(b) == 2


INFEASIBLE = os.path.join(DATA_DIR, "lp", "infeasible")
INFEASIBLE_MODELS = sorted(f[:-4] for f in os.listdir(INFEASIBLE) if f.endswith(".mps")) if os.path.isdir(
    INFEASIBLE) else []


def farkas_gap(lp, a, y):
    """How far the multipliers y prove the rows and bounds inconsistent (positive: proven)."""
    y = np.where(np.abs(y) <= 1e-9 * np.abs(y).max(initial=1.0), 0.0, y)
    g = a.T @ y
    g = np.where(np.abs(g) <= 1e-9 * (1 + np.abs(y).max(initial=0.0)), 0.0, g)
    rlo, rup = np.array(lp.row_lower_), np.array(lp.row_upper_)
    lo, up = np.array(lp.col_lower_), np.array(lp.col_upper_)
    with np.errstate(invalid="ignore"):
        row_min = np.where(y > 0, y * rlo, np.where(y < 0, y * rup, 0.0)).sum()  # least y'r over the row box
        col_max = np.where(g > 0, g * up, np.where(g < 0, g * lo, 0.0)).sum()  # largest g'x over the column box
    return row_min - col_max


@pytest.mark.parametrize("name", INFEASIBLE_MODELS)
def test_infeasible_models_are_reported_with_a_proof(name):
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    assert s.readModel(os.path.join(INFEASIBLE, name + ".mps")) in (OK, tarvos.TarvosStatus.kWarning)
    assert s.run() == OK
    assert s.getModelStatus() == tarvos.TarvosModelStatus.kInfeasible
    st, has_ray, y = s.getDualRay()
    assert st == OK and has_ray
    lp = s.getLp()
    assert farkas_gap(lp, dense_matrix(lp), np.array(y)) > 1e-6


# Small LPs with entries 1e5 and 1e-3 beside ordinary ones, on which the
# simplex method used to answer wrongly: rows as {column: entry}, then costs,
# column bounds, row bounds and the answer that clp, glpsol and glpsol --exact
# agree on (objective of clp for the feasible one).
R3 = 7 / 3
BADLY_SCALED_LPS = {
    # Feasible (optimal values up to 1.5e10 in the rows): the dual simplex
    # called it infeasible, its primal phase 1 stopping with a phase-1 dual
    # of 1.4e-10 below the tolerance on a row that had to grow by 2e9.
    "feasible": (
        [{1: 1, 3: -1.12, 4: -3.51, 7: 3}, {0: 1e-3, 1: 3.36, 2: 4.16, 3: -5, 7: 3, 8: -1e5, 9: 1e5},
         {0: -1e5, 6: -1, 9: 1e5, 10: -2.16}, {0: -6.2, 3: R3, 4: -2.6, 6: 9, 10: R3},
         {0: -4, 1: R3, 2: 1e-3, 3: 1, 4: -0.05, 5: 1e5, 6: -6.15, 8: 1.13, 9: 9, 10: 2},
         {5: -2.36, 6: 5, 8: -0.14}, {1: -1, 4: R3, 5: 1e-3, 7: 5, 10: -6},
         {0: 1e-3, 1: 1e-3, 2: 7.45, 6: 9, 7: -1e5, 8: 5.31, 9: 9.99, 10: -7.41},
         {0: R3, 1: R3, 4: -5, 5: 1e5, 6: 3.86, 7: 3.08, 8: 5.96}, {3: 1e5, 8: 1e-3, 9: 2.21, 10: -4.71},
         {1: R3, 2: -3, 4: 4.23, 5: 1.19, 8: -6.63, 9: -1e5}, {2: 6.24, 6: -9, 7: -1e5, 8: 9.94}],
        [-3, -4, -1, 4, -4, -1, -2, -2, -5, 4, 5], -3,
        [0, 0, -INF, -INF, -INF, 0, 0, -4, 1, 0, -2], [INF, INF, INF, INF, -2, INF, INF, 2, 1, INF, -2],
        [-INF, -INF, 9, 8, -1, -5, 8, 0, 4, -3, -6, 5], [8, -4, INF, INF, INF, INF, 8, INF, INF, INF, -6, 5],
        -226719.9415276),
    # Infeasible: the primal simplex proved it on the scaled LP, and the
    # re-solve of the unscaled LP from phase 2 shifted bounds by 6e5 and
    # ended "Unknown".
    "infeasible_unknown": (
        [{1: -1e5, 4: -5.72, 8: -1e5, 9: -2.84}, {2: 1e-3, 5: 1e-3, 9: -4.78}, {2: 3.78, 4: 2.74, 9: -3},
         {4: 9.76, 5: 1e-3, 7: -4, 9: 1e5, 11: 1e5}, {0: -0.73, 3: -5, 4: 2.95, 6: R3, 10: 1e-3},
         {0: -1e5, 3: R3, 5: -8, 7: 5}, {2: R3, 7: 3.49, 8: 4, 9: 1e5, 10: 1e5},
         {0: 2.34, 1: 1e-3, 2: -7.29, 8: -3, 9: 0.83, 11: -8.7}],
        [-4, 0, 2, 2, -1, 3, -1, -1, 1, -3, 1, 3], 0,
        [2, -2, -1, -INF, -INF, -INF, -INF, -INF, -INF, -INF, -4, 0],
        [4, -2, INF, -2, -3, -4, 2, 0, INF, -2, -4, INF],
        [-INF, -1, -INF, -8, -8, -INF, -7, -6], [4, INF, 3, INF, 0, 7, 1, INF], None),
    # Infeasible: the same re-solve met no breakpoint in phase 1 and ended
    # with "Solve error".
    "infeasible_solve_error": (
        [{2: -5.35, 5: -1e5, 8: -0.52, 13: -9.56}, {4: -8, 5: -1e5, 7: -5.26, 9: -8, 11: 3, 13: 1e5},
         {0: 4, 3: 1e-3, 8: 3, 10: 8.02, 13: -1e5}, {0: 3, 1: -1e5, 4: 1e-3, 9: -9.29, 12: -5.38},
         {3: -9.92, 6: 1e5, 9: -7.88}, {1: -9, 7: 1e5, 12: 1e-3}, {0: 2, 1: 5.41, 5: 1e-3},
         {1: 8.98, 4: -5, 6: -6.25, 10: 9}, {3: 3.45, 4: -1e5, 5: -7.9, 7: 3.59, 12: -8.64}],
        [4, 2, -3, -4, -2, -3, -3, 2, 2, 0, -1, -4, -1, -5], 0,
        [1, 0, -2, 2, -INF, -INF, -4, 0, 2, -INF, 0, 1, 0, -1],
        [INF, 2, INF, INF, INF, INF, -4, 3, 7, 4, 0, INF, 0, INF],
        [-INF, -9, -3, 8, 8, 9, 2, -6, -8], [0, -9, INF, 8, 11, INF, INF, 3, INF], None),
}
def badly_scaled_solver(case, options):
    rows, cost, offset, lower, upper, row_lower, row_upper, _ = case
    n = len(cost)
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    for key, value in options.items():
        assert s.setOptionValue(key, value) == OK
    assert s.addVars(n, np.array(lower, float), np.array(upper, float)) == OK
    for j, c in enumerate(cost):
        s.changeColCost(j, float(c))
    a = np.zeros((len(rows), n))
    for i, row in enumerate(rows):
        index = np.array(sorted(row), dtype=np.int32)
        a[i, index] = [row[j] for j in index]
        assert s.addRow(float(row_lower[i]), float(row_upper[i]), len(index), index, a[i, index]) == OK
    s.changeObjectiveOffset(float(offset))
    return s, a


SOLVE_OPTIONS = [{}, {"presolve": "false"}, {"simplex_scale_strategy": 0}, {"simplex_strategy": 4},
                 {"presolve": "false", "simplex_scale_strategy": 0}]


@pytest.mark.parametrize("options", SOLVE_OPTIONS, ids=lambda o: ",".join("%s=%s" % kv for kv in o.items()) or "default")
@pytest.mark.parametrize("name", sorted(BADLY_SCALED_LPS))
def test_badly_scaled_lps_get_the_answer_clp_proves(name, options, capfd):
    _, _, _, lower, upper, row_lower, row_upper, optimum = BADLY_SCALED_LPS[name]
    s, a = badly_scaled_solver(BADLY_SCALED_LPS[name], options)
    assert s.run() == OK
    assert capfd.readouterr().out == ""  # nothing on the console with output off
    status = s.getModelStatus()
    if optimum is None:
        assert status == tarvos.TarvosModelStatus.kInfeasible
        return
    assert status == tarvos.TarvosModelStatus.kOptimal
    assert abs(s.getInfo().objective_function_value - optimum) <= 1e-8 * abs(optimum)
    x = np.array(s.getSolution().col_value)
    r = a @ x
    tol = 1e-6 * (1 + np.abs(r))
    assert np.all(x >= np.array(lower) - 1e-6) and np.all(x <= np.array(upper) + 1e-6)
    assert np.all(r >= np.array(row_lower) - tol) and np.all(r <= np.array(row_upper) + tol)


# Badly scaled LPs (layout as above; maximisations turned into minimisations
# by negating the costs) whose dual simplex left a dual infeasibility to the
# primal simplex, which then claimed "Unbounded" from a direction that the
# ratio test had not fully read: entries below its pivot tolerance, or a
# blocking row whose tolerance rounding had swallowed. Read fully, the
# direction is blocked and the primal simplex goes on to the optimum. The answers are those
# of glpsol --exact (and clp): an optimum, or None for an unbounded LP.
FALSE_RAY_LPS = {
    "tiny_pivots_optimal": (
        [{1: -4, 3: -0.61, 6: 1e-3, 11: 8.96}, {1: -3, 6: -9, 7: 6, 8: 1e5, 11: 2},
         {0: -4, 4: -1.82, 7: -6.92, 8: 4.58, 9: 1e-3, 11: 1}, {0: -4, 4: -1e5, 5: R3, 6: -1e5, 9: -8},
         {1: -7.76, 5: -1, 6: 1e-3, 9: 8.03, 10: 1e5, 11: -6}, {1: 2, 2: 1e5, 4: -0.49, 5: R3, 10: 7},
         {1: 1e-3, 9: -3.99, 11: -1}],
        [-4, -2, 3, 3, -3, 2, -2, 3, 1, -2, 0, -3], 0,
        [-INF, -INF, -3, -1, 0, -1, -2, -3, -1, 2, -INF, -INF], [INF, INF, -2, 2, INF, 2, INF, 0, INF, INF, INF, 4],
        [-1, 0, 3, 0, -4, -2, -3], [-1, INF, INF, INF, INF, -1, INF], -156306.8088),
    "large_values_optimal": (
        [{0: 7, 3: 1e-3, 5: -8, 11: -1e5}, {2: 1e5, 4: 1e5, 5: 7, 6: -1e5}, {0: R3, 7: 3, 8: 1e5, 9: 1e-3},
         {1: 1e5, 3: -0.44, 7: 3.42, 9: -1e5}, {0: R3, 1: -1e5, 4: 1e-3, 6: -2, 10: 2, 11: -6.57, 12: 1e-3},
         {1: 1e5, 4: 6, 6: -2}, {3: -3.03, 4: R3, 7: R3}, {0: -7.88, 1: 1e-3, 3: -1.8, 9: 9.34}, {0: 7, 8: R3},
         {0: 5.01, 5: 1e5, 7: 2.8, 9: 7.78, 10: 1e-3, 12: 1e5}],
        [5, -1, -4, 5, 5, 5, -5, -3, 2, 3, -5, 2, 0], 0,
        [-INF, -1, -1, 2, -INF, -INF, -INF, -1, -2, -4, -INF, 4, -2],
        [-1, INF, INF, 2, INF, INF, INF, INF, 2, -1, INF, 4, INF],
        [2, 0, -INF, 4, -2, 1, -INF, 2, -INF, -8], [2, 6, 4, INF, 6, INF, 8, 4, 8, -8], -35226287290.0),
    "tiny_pivot_rows_optimal": (
        [{0: -1e5, 1: R3, 10: -3.37, 13: 6}, {1: 9.86, 2: -1e5, 3: 8, 10: 1e-3, 11: 1e-3, 12: -4.02, 13: -2},
         {3: 1e5, 5: 6, 7: 9.61, 8: 1e-3}, {2: -1e5, 10: -1e5, 11: 5.61, 12: -9, 13: R3},
         {0: -6, 1: 1e-3, 2: -2, 5: 1e5, 6: -9.65, 7: -7.76, 8: 0.87, 9: -9, 12: -8},
         {1: -1.39, 8: 1e-3, 9: -7.15, 10: R3, 11: R3, 12: -1.41, 13: 1e-3},
         {1: 2, 2: -7.24, 3: -1e5, 7: 1, 13: -1e5}, {0: -1e5, 2: -1e5, 3: -1e5, 4: -5},
         {1: 9, 2: 1, 5: 9, 7: 1e5, 9: R3, 13: 1e-3}, {0: 7, 2: 1e-3, 4: 1, 7: 5, 12: 1e-3}],
        [4, -3, -3, -5, -3, 2, 2, 5, 5, -3, -3, -2, -3, 5], 0,
        [-2, -INF, 4, -INF, -INF, 2, 0, -INF, -2, -2, -INF, -INF, -INF, -1],
        [1, -1, 4, -3, -1, INF, INF, 1, INF, INF, INF, 2, 4, INF],
        [7, -INF, 1, -3, -8, 0, 7, -INF, -INF, -INF], [INF, 0, 8, INF, INF, 9, 7, 6, 5, 0], -764933.6688),
    "blocked_far_away_optimal": (
        [{2: 4, 4: 1e-3, 5: -8, 11: R3}, {1: 1e-3, 4: 1e5, 6: -9, 8: 7.48, 9: -9, 10: -1e5, 11: 9},
         {1: 5.94, 3: 8.67, 4: R3, 6: 4, 7: 6, 10: 9, 11: 1e5, 12: 1.57}, {4: R3, 6: 1.08, 7: -1.66, 8: 1e-3, 9: 1, 12: 0.18},
         {2: 7, 4: -7, 6: 4, 7: -7.73, 9: -9.9, 11: 1e-3, 12: -1e5, 13: -9.86}, {1: -1e5, 6: 7.51, 7: -1, 13: 1},
         {0: 5, 6: 1e5, 7: 1e-3, 9: 0.36, 10: -1e5, 11: 6.71}, {0: R3, 3: -7.98, 5: 1e-3, 12: -1e5, 13: 1e5}, {8: 7},
         {0: -9.53, 4: 2, 9: -1e5, 10: -4, 12: -1.39, 13: 2.66}, {3: -0.55, 5: -7, 9: -9, 13: 1e-3}],
        [-5, -2, 4, -3, 4, 0, 0, -2, 0, 4, -3, -4, 3, -5], 0,
        [-1, -1, -INF, -1, 3, -1, -3, -2, -INF, -1, -4, -INF, -1, -INF],
        [INF, INF, 1, INF, 3, INF, 2, INF, INF, -1, -1, 0, INF, -1],
        [-INF, -5, -INF, -INF, -6, -INF, -4, 0, -5, 9, -7], [5, INF, -8, -9, -6, -1, -4, 0, -3, INF, -7],
        -3273776848.0),
    "unbounded": (
        [{1: 1e5, 2: -5.14, 8: 4.84}, {5: 2.4, 7: -1.14, 10: -3, 13: 1e-3}, {0: -8.71, 4: 1e-3, 7: -4.76, 8: 8, 13: 2.59},
         {0: -4, 2: -3.04, 8: -1e5, 11: 7}, {1: -6, 2: 7, 7: 7.71, 8: -1e5}, {1: 1e-3, 2: 2.01, 3: 1e-3, 7: -9, 8: 4, 12: R3},
         {1: 8, 6: -5, 9: 3, 11: 8, 12: 1}, {2: 5, 4: -2, 11: 2, 12: 9.1},
         {0: -1e5, 2: -7.19, 3: 7, 4: -0.83, 5: R3, 6: 6.61, 8: -2.13, 9: 5, 10: -4, 12: 1e-3}],
        [5, 1, 0, -5, 5, 2, 5, 5, -1, 3, 3, 4, 5, 1], 0,
        [2, -1, -INF, -2, -INF, -INF, 0, -1, -INF, 1, -INF, -3, 4, -2],
        [INF, INF, 0, 3, -2, INF, 1, INF, -2, INF, -2, -3, 4, INF],
        [7, -6, 5, 7, 8, -7, 8, -INF, -4], [INF, INF, 7, 11, 8, INF, INF, 8, INF], None),
    # Unbounded along a ray that lowers the objective by only 4e-10 per unit
    # of its largest movement: still a ray.
    "unbounded_slow_descent": (
        [{1: -9.19, 2: -1e5, 5: -8.24, 8: 1e-3, 12: 1e-3, 13: -2}, {1: -9.65, 2: -6, 6: 1, 9: 1, 11: 1, 12: 0.78},
         {0: 1e5, 1: -8, 3: 1e-3, 4: 1e-3, 10: 3.16, 13: 4.55},
         {1: 5.5, 2: -1e5, 5: 1e-3, 6: -2.2, 7: R3, 8: -1.96, 11: 1e5, 13: R3}, {0: 5, 9: 1e5, 13: -7},
         {0: 1, 1: -1, 2: 1e5, 12: -1e5}, {1: -9.03, 3: 8, 6: -4, 11: 7.53, 13: R3}],
        [-3, -1, -5, 1, 0, 4, 5, 5, 5, 1, 3, 1, 5, 0], 0,
        [-INF, -4, 2, -1, -INF, -INF, -INF, -1, -INF, -INF, -1, 0, -INF, -2],
        [INF, -2, INF, INF, INF, 4, INF, 4, INF, INF, 0, 4, -2, INF],
        [1, -7, -INF, -INF, 3, -2, 1], [1, -3, 6, 7, INF, -2, INF], None),
}
# The unbounded ones whose rays every solve finds.
PROVED_RAY_LPS = {"unbounded_slow_descent"}


@pytest.mark.parametrize("options", SOLVE_OPTIONS, ids=lambda o: ",".join("%s=%s" % kv for kv in o.items()) or "default")
@pytest.mark.parametrize("name", sorted(FALSE_RAY_LPS))
def test_unbounded_only_with_a_primal_ray(name, options):
    case = FALSE_RAY_LPS[name]
    _, cost, _, lower, upper, row_lower, row_upper, optimum = case
    s, a = badly_scaled_solver(case, options)
    s.run()
    status = s.getModelStatus()
    M = tarvos.TarvosModelStatus
    if optimum is not None:
        assert status == M.kOptimal, s.modelStatusToString(status)
        assert abs(s.getInfo().objective_function_value - optimum) <= 1e-8 * abs(optimum)
        return
    # Undecided is an honest answer; a wrong one is not.
    assert status in ((M.kUnbounded,) if name in PROVED_RAY_LPS else (M.kUnbounded, M.kUnknown)), \
        s.modelStatusToString(status)
    if status != M.kUnbounded:
        return
    st, has_ray, ray = s.getPrimalRay()
    assert st == OK and has_ray
    d = np.array(ray) / np.max(np.abs(ray))
    r = a @ d
    assert float(np.dot(cost, d)) < -1e-9 * float(np.abs(np.array(cost) * d).sum())
    assert np.all(d[np.isfinite(lower)] >= -1e-9) and np.all(d[np.isfinite(upper)] <= 1e-9)
    assert np.all(r[np.isfinite(row_lower)] >= -1e-7) and np.all(r[np.isfinite(row_upper)] <= 1e-7)


# A maximisation with entries 1e5 and 1e-3 whose optimum is near 1.5e9; the
# parallel dual with two threads ended at a basis whose column values put row
# 5 at 12.57 against its upper side 1.054, while the basic row value read 1.054.
ILL_CONDITIONED_POINT_LP = (
    [{0: 4.0, 1: 1.0, 3: 6.0, 5: 1e5, 6: -1e-3, 7: -1e-3},
     {0: 3.0, 1: 1e5, 2: R3, 3: -4.0, 4: -5.0, 5: -9.11, 7: R3},
     {0: 8.61, 1: 0.86, 2: R3, 4: 8.63, 5: -1e-3, 6: 1e5, 7: 5.0},
     {5: -1e-3, 7: 2.0},
     {3: 1e-3, 4: 1e-3, 5: 9.0, 6: R3},
     {1: 5.12, 2: -3.0, 3: R3, 4: R3, 5: 2.0, 7: 1e5}],
    [-2.0, -1e5, -1.0, -2.0, 5.0, -4.0, 5.0, 3.0], 0.0,  # the negated costs: minimised
    [0.0, 0.0, -INF, 0.0, -2.5, -3.0, -INF, 0.0], [INF] * 8,
    [2.034, -4.939, -INF, 1.0, -INF, -INF], [2.034, 0.061, 85280.0, INF, -6.0, 1.054], None)


@pytest.mark.parametrize("strategy,threads", [(1, 1), (2, 2), (3, 1), (3, 2), (3, 4), (4, 1)])
def test_an_optimal_simplex_point_keeps_its_rows(strategy, threads):
    s, a = badly_scaled_solver(ILL_CONDITIONED_POINT_LP, {"simplex_strategy": strategy,
                                                          "simplex_max_concurrency": threads})
    s.run()
    if s.getModelStatus() != tarvos.TarvosModelStatus.kOptimal:
        return  # the peers split on this LP (clp optimal, cbc and glpsol unbounded): only "optimal" is checked
    x = np.array(s.getSolution().col_value)
    r, size = a @ x, np.abs(a) @ np.abs(x)
    rows = ILL_CONDITIONED_POINT_LP
    assert np.all(r >= np.array(rows[5]) - 1e-6 * (1 + size))
    assert np.all(r <= np.array(rows[6]) + 1e-6 * (1 + size))
