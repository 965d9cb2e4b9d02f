"""Crossover from a point the caller holds (LinearSolver.crossover): how the
point is taken in and what comes back. Values outside their bounds are put
on them, rows take the slack their type allows, and the caller's duals are
used only when they have the solver's own sizes (an LP with a boxed or a
free row has a different number of columns or rows there), as the log says.
Every answer is checked against cbc and glpsol and, from its basis statuses
alone, for primal and dual feasibility with NumPy."""
import numpy as np
import pytest

import lp_oracle
from palvex.zelkor_engine import tarvos

OK = tarvos.TarvosStatus.kOk
MS = tarvos.TarvosModelStatus
BS = tarvos.TarvosBasisStatus
INF = np.inf

pytestmark = pytest.mark.skipif(not lp_oracle.have_peers(), reason="cbc and glpsol not installed")

ONLY_PRIMAL = "Calling IPK crossover with only primal values"
PRIMAL_DUAL = "Calling IPK crossover with primal and dual values"

# cost, column bounds, rows (coefficients, lower, upper), sense
LPS = {
    # '<' and '>' rows only: the solver has the LP's columns and rows
    "plain": ([-1.0, -2.0, 1.0], [0.0, 0.0, -1.0], [4.0, INF, 3.0],
              [([1, 1, 1], -INF, 5.0), ([1, -1, 0], -2.0, INF), ([0, 1, 2], -INF, 6.0)], 1),
    # a boxed row: one more column (its slack) in the solver
    "boxed_row": ([-1.0, -1.0, 0.5], [0.0, 0.0, 0.0], [3.0, 3.0, 2.0],
                  [([1, 1, 0], 1.0, 4.0), ([1, 0, 1], -INF, 3.0)], 1),
    # a free row: one row fewer in the solver
    "free_row": ([1.0, 2.0, -1.0], [0.0, -1.0, -2.0], [5.0, 4.0, 2.0],
                 [([1, 1, 1], -INF, INF), ([1, 0, -1], 1.0, 1.0), ([0, 1, 1], -INF, 3.0)], 1),
    # maximised, with an equality row
    "max_equality": ([3.0, 2.0, -1.0], [0.0, 0.0, 0.0], [4.0, 5.0, INF],
                     [([1, 1, 1], 6.0, 6.0), ([2, 1, 0], -INF, 9.0)], -1),
}


def build(name):
    cost, lower, upper, rows, sense = LPS[name]
    n, m = len(cost), len(rows)
    dense = np.array([r[0] for r in rows], dtype=float).reshape(m, n)
    start = np.array([0] + [int(np.count_nonzero(dense[:, :j + 1])) for j in range(n)], dtype=np.int32)
    index = np.array([i for j in range(n) for i in range(m) if dense[i, j]], dtype=np.int32)
    value = np.array([dense[i, j] for j in range(n) for i in range(m) if dense[i, j]])
    s = tarvos.LinearSolver()
    assert s.setOptionValue("log_to_console", False) == OK
    assert s.passModel(n, m, len(index), 1, sense, 0.0, np.array(cost), np.array(lower, float),
                       np.array(upper, float), np.array([r[1] for r in rows], float),
                       np.array([r[2] for r in rows], float), start, index, value,
                       np.zeros(n, dtype=np.int32)) == OK
    return s, dense


def basis_kkt(lp, basis, tol=1e-9):
    """Objective of a basis from its statuses alone, asserting its primal
    feasibility, and whether its duals have the signs of an optimum
    (minimisation or maximisation)."""
    n, m = lp.num_col_, lp.num_row_
    A = np.zeros((m, n))
    a = lp.a_matrix_
    for j in range(n):
        for p in range(a.start_[j], a.start_[j + 1]):
            A[a.index_[p], j] = a.value_[p]
    full = np.hstack([A, -np.eye(m)])
    lower = np.concatenate([lp.col_lower_, lp.row_lower_])
    upper = np.concatenate([lp.col_upper_, lp.row_upper_])
    status = list(basis.col_status) + list(basis.row_status)
    basic = [k for k, st in enumerate(status) if st == BS.kBasic]
    assert len(basic) == m
    v = np.zeros(n + m)
    for k, st in enumerate(status):
        if st == BS.kLower:
            v[k] = lower[k]
        elif st == BS.kUpper:
            v[k] = upper[k]
    nonbasic = [k for k in range(n + m) if k not in set(basic)]
    B = full[:, basic]
    v[basic] = np.linalg.solve(B, -full[:, nonbasic] @ v[nonbasic])
    sense = 1.0 if lp.sense_ == tarvos.ObjSense.kMinimize else -1.0
    cost = sense * np.concatenate([lp.col_cost_, np.zeros(m)])
    y = np.linalg.solve(B.T, cost[basic])
    d = cost - full.T @ y
    assert np.all(v >= lower - tol) and np.all(v <= upper + tol), "primal infeasible"
    dual_ok = not np.any((v > lower + tol) & (d > tol)) and not np.any((v < upper - tol) & (d < -tol))
    return float(np.dot(lp.col_cost_, v[:n])), dual_ok


def log_of(s, tmp_path):
    path = str(tmp_path / "crossover.log")
    assert s.setOptionValue("log_file", path) == OK
    return path


# LP, how the start is made, whether duals are given, the log line expected,
# whether the answer must be optimal. Without duals the crossover knows no
# reduced costs: it moves the values onto bounds and may end at a vertex that
# is not optimal, which it must then call imprecise (model status unknown),
# never optimal.
CASES = [
    ("plain", "peer", False, ONLY_PRIMAL, False),
    ("plain", "peer", True, PRIMAL_DUAL, True),
    ("plain", "outside", False, ONLY_PRIMAL, False),
    ("boxed_row", "peer", True, ONLY_PRIMAL, False),
    ("boxed_row", "outside", False, ONLY_PRIMAL, False),
    ("free_row", "peer", True, ONLY_PRIMAL, False),
    ("free_row", "zero", False, ONLY_PRIMAL, False),
    ("max_equality", "peer", True, PRIMAL_DUAL, True),
    ("max_equality", "outside", False, ONLY_PRIMAL, False),
]


@pytest.mark.parametrize("name,start,duals,line,optimal", CASES)
def test_crossover_takes_in_the_point_as_documented(name, start, duals, line, optimal, tmp_path):
    s, dense = build(name)
    want, best, peer_x, data = lp_oracle.oracle(s, tmp_path)
    assert want == "optimal"
    cost, lower, upper, rows, sense = LPS[name]
    if start == "peer":
        x = np.array(peer_x, float)
    elif start == "zero":
        x = np.zeros(len(cost))
    else:
        # every value beyond one of its bounds (the crossover would refuse a
        # point outside the bounds, so only the move onto them lets it run)
        x = np.where(np.isfinite(lower), np.array(lower) - 3.0, np.array(upper) + 3.0)
    point = tarvos.TarvosSolution()
    point.col_value = list(x)
    point.value_valid = True
    if duals:
        # the peer's optimum's duals as the engine holds them: by a run of
        # the engine's simplex on the same LP
        ref, _ = build(name)
        assert ref.setOptionValue("output_flag", False) == OK
        assert ref.run() == OK
        ref_sol = ref.getSolution()
        point.col_value = list(ref_sol.col_value)
        point.col_dual = list(ref_sol.col_dual)
        point.row_dual = list(ref_sol.row_dual)
        point.dual_valid = True
    path = log_of(s, tmp_path)
    status = s.crossover(point)
    with open(path) as f:
        text = f.read()
    assert line in text, text
    other = PRIMAL_DUAL if line == ONLY_PRIMAL else ONLY_PRIMAL
    assert other not in text
    # a value outside its bounds is refused unless it is moved onto them first
    assert "IPK crossover error" not in text
    assert status in ((OK,) if optimal else (OK, tarvos.TarvosStatus.kWarning))
    info = s.getInfo()
    assert info.basis_validity == 1
    basis = s.getBasis()
    assert basis.valid
    assert len(basis.col_status) == len(cost) and len(basis.row_status) == len(rows)
    objective, dual_ok = basis_kkt(s.getLp(), basis)
    sol = s.getSolution()
    lp_oracle.check_point(data, np.array(sol.col_value))
    assert data.objective(np.array(sol.col_value)) == pytest.approx(objective, abs=1e-7)
    if status == OK:
        assert s.getModelStatus() == MS.kOptimal
        assert dual_ok
        assert objective == pytest.approx(best, abs=1e-7)
        assert info.objective_function_value == pytest.approx(best, abs=1e-7)
    else:
        assert s.getModelStatus() == MS.kUnknown
