"""Convex QPs that are unbounded along a direction the Hessian does not see
(Q d = 0, the objective linear along it), answered Unknown: the active-set
iteration stopped at a point far out, and the check of that point against
the best point of its flat (the LP with Q y = Q x) found the LP unbounded.
The flat's ray, read as a ray of integers and held exactly against the
model (Q d = 0, bounds, rows, a falling objective), now proves the QP
unbounded from the point (route qp, seed 11031 case 196; seed 10717 case 373;
seed 11046 case 11, where the rows hold the flat's ray to the rounding of
their entries 0.68, 4.99 and 1.58, the engine's test of an LP ray).

Each model's unboundedness is shown here independently: a feasible point and
a ray checked in fractions, the ray given or the exact rational active-set
solver's (bench/fuzz/exact_qp.py)."""
import os
import sys
from fractions import Fraction

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from bench.fuzz import exact_qp  # noqa: E402

INF = np.inf

# sense, cost, lower, upper, rows (lower, upper, {column: value}), Hessian factor L
# (the Hessian is sense * L L'), a feasible point and a ray of the model (None:
# the exact solver's)
CASES = {
    "min_rank_one_s11031_c196": (
        1, [2.0, -5.0, 3.0, 4.0, 4.0, -1.0, -2.0],
        [0.0, 0.0, -3e11, -3e11, 1.5, 0.0, 0.0], [INF, INF, 3e11, 3e11, INF, 3e11, INF],
        [(-INF, 0.5, {0: -0.001, 2: -100000.0, 3: 3.0, 4: 4.0, 6: 5.0}), (5.0, INF, {3: 9.0, 6: 0.001})],
        [[0.5], [-1.0], [-2.0], [0.0], [1.0], [1.0], [-3.0]],
        [0, 0, 1, 1, 1.5, 0, 0], [2, 1, 0, 0, 0, 0, 0]),
    "max_rank_two_s10717_c373": (
        -1, [6.08, -3.0, -5.0, 0.0, 3.0, 2.0, 3.0],
        [0.0, -1.0, 0.0, -INF, -INF, -INF, 3.0], [INF, -1.0, INF, 1.0, INF, -3.0, 3.0],
        [(-INF, 19.0, {1: 9.0, 2: -3.0, 3: 4.03, 4: 3.0, 5: 1.0, 6: -2.0})],
        [[-2.0 ** -12, 0.0], [-2.0 ** -12, 2.0 ** -12], [2048.0, 0.0], [0.0, 12288.0], [12288.0, 0.0],
         [0.0, 0.0], [0.0, 0.0]],
        [0, -1, 0, 0, 0, -3, 3], [2 ** 23, 0, 1, 0, 0, 0, 0]),
    "max_rank_one_inexact_rows_s11046_c11": (
        -1, [2.0, 0.0, 0.0, -3.0, 4.0, -1.0, 1.0, -1.0],
        [0.0, -3e11, -INF, 0.0, -0.5, 0.0, -0.5, -1e12], [1e12, INF, 2.0, 1e12, -0.5, INF, INF, INF],
        [(-7.014, INF, {0: 3.0, 1: -2.0, 2: -0.68, 5: 4.99, 6: -4.0}),
         (-9.0, -4.0, {1: 1.0, 3: -4.0, 4: -2.39, 5: -4.0, 6: 1.58})],
        [[1.0], [0.0], [-0.015625], [0.0], [32.0], [-512.0], [256.0], [-0.0625]],
        [0, -6, 0, 0, -0.5, 0, 0, 0], None),
}


def hessian(sense, factor):
    L = [[Fraction(v) for v in row] for row in factor]
    n, r = len(L), len(L[0])
    return [[sense * sum(L[i][k] * L[j][k] for k in range(r)) for j in range(n)] for i in range(n)]


def meets(lower, upper, rows, x, tol=Fraction(0)):
    X = [Fraction(v) for v in x]
    if any(X[j] < Fraction(lower[j]) - tol for j in range(len(X)) if lower[j] > -INF):
        return False
    if any(X[j] > Fraction(upper[j]) + tol for j in range(len(X)) if upper[j] < INF):
        return False
    for lo, up, co in rows:
        act = sum(Fraction(a) * X[j] for j, a in co.items())
        terms = sum(abs(Fraction(a) * X[j]) for j, a in co.items())
        slack = tol * (1 + terms)
        if (lo > -INF and act < Fraction(lo) - slack) or (up < INF and act > Fraction(up) + slack):
            return False
    return True


def is_ray(sense, cost, lower, upper, rows, Q, d):
    D = [Fraction(v) for v in d]
    n = len(D)
    if any(sum(Q[i][j] * D[j] for j in range(n)) != 0 for i in range(n)):
        return False
    if any((D[j] > 0 and upper[j] < INF) or (D[j] < 0 and lower[j] > -INF) for j in range(n)):
        return False
    for lo, up, co in rows:
        move = sum(Fraction(a) * D[j] for j, a in co.items())
        if (move > 0 and up < INF) or (move < 0 and lo > -INF):
            return False
    return sense * sum(Fraction(c) * D[j] for j, c in enumerate(cost)) < 0


def solve(sense, cost, lower, upper, rows, Q, presolve="auto"):
    n = len(cost)
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    assert s.setOptionValue("presolve", presolve) == tarvos.TarvosStatus.kOk
    s.addVars(n, np.array(lower), np.array(upper))
    for j, c in enumerate(cost):
        s.changeColCost(j, c)
    if sense < 0:
        s.changeObjectiveSense(tarvos.ObjSense.kMaximize)
    for lo, up, co in rows:
        s.addRow(lo, up, len(co), np.array(list(co), dtype=np.int32), np.array(list(co.values())))
    start, index, value = [], [], []
    for j in range(n):
        start.append(len(index))
        for i in range(j, n):
            if Q[i][j]:
                index.append(i)
                value.append(float(Q[i][j]))
    start.append(len(index))
    assert s.passHessian(n, len(index), 1, np.array(start, np.int32), np.array(index, np.int32),
                         np.array(value)) == tarvos.TarvosStatus.kOk
    s.run()
    return s.modelStatusToString(s.getModelStatus()), list(s.getSolution().col_value)


@pytest.mark.parametrize("presolve", ["false", "true"])
@pytest.mark.parametrize("name", sorted(CASES))
def test_a_ray_the_hessian_does_not_see_makes_the_qp_unbounded(name, presolve):
    sense, cost, lower, upper, rows, factor, point, ray = CASES[name]
    Q = hessian(sense, factor)
    if ray is None:
        exact = exact_qp.solve({"n": len(cost), "sense": sense, "cost": cost, "lower": lower, "upper": upper,
                                "rows": rows, "hessian": [[float(v) for v in row] for row in Q]})
        assert exact.status == "unbounded"
        ray = exact.ray
    assert meets(lower, upper, rows, point) and is_ray(sense, cost, lower, upper, rows, Q, ray)
    status, x = solve(sense, cost, lower, upper, rows, Q, presolve)
    assert status == "Unbounded"
    # the point the ray starts from meets the model within the tolerance
    assert meets(lower, upper, rows, x, tol=Fraction(1, 10 ** 6)), x


def test_a_bounded_qp_with_a_flat_direction_is_not_called_unbounded():
    # the first model with its flat directions boxed at 1e6
    sense, cost, lower, upper, rows, factor, point, ray = CASES["min_rank_one_s11031_c196"]
    upper = [1e6 if u == INF else u for u in upper]
    Q = hessian(sense, factor)
    assert not is_ray(sense, cost, lower, upper, rows, Q, ray)
    status, x = solve(sense, cost, lower, upper, rows, Q)
    assert status in ("Optimal", "Unknown")
    assert meets(lower, upper, rows, x, tol=Fraction(1, 10 ** 6)), x
