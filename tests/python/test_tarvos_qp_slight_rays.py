"""Convex QPs that are unbounded along a ray descending by less than the dual
feasibility tolerance (1e-7) per unit: every point of the ray is an optimum
within that tolerance, so the active-set iteration (or the bounded start)
ends optimal, while the program has no optimum. Such a ray, where the
model's data hold it exactly, makes the answer Unbounded (route qp_tiny,
seed 11320 cases 61 and 144; the first model is that case's column of
cost -7e-8 in no row and without curvature). The same models with the ray
boxed have an optimum, which is checked against its closed form.

Each ray is checked here in fractions against the model: Q d = 0, d in the
recession cone of the bounds and rows, c'd < 0 (for the model's sense)."""
from fractions import Fraction

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos

INF = np.inf

# sense, cost, lower, upper, rows (lower, upper, {column: value}), Hessian
# (full, symmetric), a feasible point, a ray, and for the boxed model
# (upper bounds given) its optimal objective
CASES = {
    "column_in_no_row": (
        1, [-7e-8, 1.0], [0.0, 0.0], [INF, INF], [(1.0, INF, {1: 1.0})],
        [[0.0, 0.0], [0.0, 2.0]], [0, 1], [1, 0], ([1e3, INF], -7e-8 * 1e3 + 2.0)),
    "column_in_no_row_bounds_only": (
        1, [-7e-8, -1.0], [0.0, -INF], [INF, INF], [],
        [[0.0, 0.0], [0.0, 2.0]], [0, 0], [1, 0], ([1e3, INF], -7e-8 * 1e3 - 0.25)),
    "max_flat_pair_s11320_c144": (
        -1, [0.0, 0.0, 1e-7], [0.0, -1.0, -INF], [INF, -0.9999999, INF],
        [(-1.0, INF, {0: 3e-08, 1: 0.5, 2: 5.0})],
        [[-2.0 ** -10, 0.0, 2.0 ** -9], [0.0, 0.0, 0.0], [2.0 ** -9, 0.0, -2.0 ** -8]],
        [0, -1, 0], [2, 0, 1], None),
}


def is_ray(sense, cost, lower, upper, rows, Q, d):
    D = [Fraction(v) for v in d]
    n = len(D)
    if any(sum(Fraction(Q[i][j]) * D[j] for j in range(n)) != 0 for i in range(n)):
        return False
    if any((D[j] > 0 and upper[j] < INF) or (D[j] < 0 and lower[j] > -INF) for j in range(n)):
        return False
    for lo, up, co in rows:
        move = sum(Fraction(a) * D[j] for j, a in co.items())
        if (move > 0 and up < INF) or (move < 0 and lo > -INF):
            return False
    return sense * sum(Fraction(c) * D[j] for j, c in enumerate(cost)) < 0


def meets(lower, upper, rows, x, tol=1e-7):
    if any(x[j] < lower[j] - tol or x[j] > upper[j] + tol for j in range(len(x))):
        return False
    for lo, up, co in rows:
        act = sum(a * x[j] for j, a in co.items())
        if act < lo - tol or act > up + tol:
            return False
    return True


def solve(sense, cost, lower, upper, rows, Q):
    n = len(cost)
    s = tarvos.LinearSolver()
    s.setOptionValue("output_flag", False)
    s.addVars(n, np.array(lower, float), np.array(upper, float))
    for j, c in enumerate(cost):
        s.changeColCost(j, c)
    if sense < 0:
        s.changeObjectiveSense(tarvos.ObjSense.kMaximize)
    for lo, up, co in rows:
        s.addRow(lo, up, len(co), np.array(list(co), dtype=np.int32), np.array(list(co.values()), float))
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
    solve.last = s
    return s.modelStatusToString(s.getModelStatus()), list(s.getSolution().col_value), s.getInfo()


@pytest.mark.parametrize("name", sorted(CASES))
def test_a_ray_within_the_dual_tolerance_makes_the_qp_unbounded(name):
    sense, cost, lower, upper, rows, Q, point, ray, _ = CASES[name]
    assert meets(lower, upper, rows, point, 0.0) and is_ray(sense, cost, lower, upper, rows, Q, ray)
    status, x, _ = solve(sense, cost, lower, upper, rows, Q)
    assert status == "Unbounded"


@pytest.mark.parametrize("name", [k for k in sorted(CASES) if CASES[k][8]])
def test_the_same_qp_with_the_ray_boxed_is_optimal(name):
    sense, cost, lower, upper, rows, Q, point, ray, (boxed, best) = CASES[name]
    assert not is_ray(sense, cost, lower, boxed, rows, Q, ray)
    status, x, info = solve(sense, cost, lower, boxed, rows, Q)
    assert status == "Optimal"
    assert meets(lower, boxed, rows, x)
    assert info.objective_function_value == pytest.approx(best, rel=1e-9, abs=1e-9)


# Bound-only programs (the bounded start's path): a column without curvature
# and with a cost stands, in the regularised minimiser, at -cost / 1e-7 inside
# its box; the model's optimum holds it at the bound its cost points to.
# (cost of the flat column, its bounds, the optimal objective)
FLAT_BOXED = [
    (-7e-8, (0.0, 1e3), -7e-5 - 0.25),
    (-0.1, (0.0, 1e9), -1e8 - 0.25),
    (0.25, (-4e6, 10.0), -1e6 - 0.25),
]


@pytest.mark.parametrize("cost, box, best", FLAT_BOXED)
def test_a_boxed_flat_column_of_a_bound_only_qp_ends_at_its_bound(cost, box, best):
    lower, upper = [box[0], -INF], [box[1], INF]
    status, x, info = solve(1, [cost, -1.0], lower, upper, [], [[0.0, 0.0], [0.0, 2.0]])
    assert status == "Optimal"
    assert meets(lower, upper, [], x)
    assert x[0] == (box[1] if cost < 0 else box[0])
    assert info.objective_function_value == pytest.approx(best, rel=1e-12)
    # the flat column's multiplier is its cost (the gradient there), the
    # curved one's is 0 at its unconstrained minimiser
    sol = solve.last.getSolution()
    assert sol.dual_valid
    assert sol.col_dual[0] == pytest.approx(cost, rel=1e-12)
    assert abs(sol.col_dual[1]) <= 1e-6
    assert x[1] == pytest.approx(0.5, rel=1e-6)


# A bounded QP whose optimum lies far out (near |x| of 9e27, route qp_tiny
# seed 11540 case 31): the recession LP's answer along the direction towards
# it has a curvature of 1e-28 relative to the Hessian, within the rounding of
# its terms, and was taken for a ray (Unbounded). The exact solver of the fuzz
# route says optimal; the answer may be Unknown (the doubles miss that
# optimum), never Unbounded.
FAR_OPTIMUM = dict(
    sense=1, cost=[-1.0, -1.0, -1.0, 5e-09, 1.0, 5e-09, -1e-08, 2.0],
    lower=[0.0, -1000000.0, -INF, 1.0, -2.0, -INF, -INF, -INF],
    upper=[INF, -999999.9999999, 3.0, 7.0, -2.0, INF, INF, 4.25],
    rows=[(1e-08, 2e-08, {0: 5.0, 1: 5.0, 2: -1000000.0, 3: 1e-08, 4: 5.0, 5: 1e-07, 7: 5e-09}),
          (0.0, 0.0, {0: 1e-08, 3: 25000000.0, 4: -7e-08, 5: 0.5, 6: 0.5})],
    hessian=[[18.0, -7.0, -3.0, -10.0, 3.0, 8.0, -4.0, 0.0], [-7.0, 14.25, -0.75, 1.5, -0.5, -3.5, 0.0, 0.0],
             [-3.0, -0.75, 9.25, 2.5, -1.0, 7.5, 4.0, 0.0], [-10.0, 1.5, 2.5, 27.25, -6.0, 4.0, 1.0, 0.0],
             [3.0, -0.5, -1.0, -6.0, 6.25, -4.5, -1.0, 0.0], [8.0, -3.5, 7.5, 4.0, -4.5, 36.0, 5.5, 0.0],
             [-4.0, 0.0, 4.0, 1.0, -1.0, 5.5, 4.25, 0.0], [0.0] * 8])


def test_a_bounded_qp_with_its_optimum_far_out_is_not_called_unbounded():
    import os
    import sys
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
    if root not in sys.path:
        sys.path.insert(0, root)
    from bench.fuzz import exact_qp
    f = FAR_OPTIMUM
    case = {"n": 8, "sense": 1, "cost": f["cost"], "lower": f["lower"], "upper": f["upper"],
            "rows": [[lo, up, {str(j): v for j, v in co.items()}] for lo, up, co in f["rows"]],
            "hessian": f["hessian"], "offset": 0.0}
    assert exact_qp.solve(case).status == "optimal"
    status, _, _ = solve(f["sense"], f["cost"], f["lower"], f["upper"], f["rows"], f["hessian"])
    assert status in ("Optimal", "Unknown")


# A rank-one Hessian, a flat column held near -3.3e19 by a row with the entry
# 3e-8 (route qp_tiny seed 11546 case 3): the point found missed the model's
# stationarity by 1.4 in a column whose terms are 3, with an objective of 0.82
# against the exact optimum -59.5 (the fuzz route's exact solver), and was
# answered optimal. The answer may be Unknown; an optimum claimed must be
# that one.
STATIONARITY_MISSED = dict(
    sense=1, cost=[2.0, -7e-08, -1.0, -3e-09, -5.0, 0.0], lower=[1.0, 0.0, 0.0, -1.0, -3.0, -INF],
    upper=[2.0, INF, INF, 0.0, 3.0, INF],
    rows=[(-INF, -1e12, {0: -3.0, 2: 25000000.0, 3: 3e-08, 5: 3e-08}),
          (1.0, 2.0, {0: -7e-08, 1: 2.0, 2: 1e-07, 4: -3.0})],
    hessian=[[0.25, 1.0, -0.25, -0.25, 1.5, 0.0], [1.0, 4.0, -1.0, -1.0, 6.0, 0.0],
             [-0.25, -1.0, 0.25, 0.25, -1.5, 0.0], [-0.25, -1.0, 0.25, 0.25, -1.5, 0.0],
             [1.5, 6.0, -1.5, -1.5, 9.0, 0.0], [0.0] * 6], offset=-2.5)


def test_a_point_that_misses_the_model_stationarity_is_not_claimed_optimal():
    import os
    import sys
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
    if root not in sys.path:
        sys.path.insert(0, root)
    from bench.fuzz import exact_qp
    f = STATIONARITY_MISSED
    case = {"n": 6, "sense": 1, "cost": f["cost"], "lower": f["lower"], "upper": f["upper"],
            "rows": [[lo, up, {str(j): v for j, v in co.items()}] for lo, up, co in f["rows"]],
            "hessian": f["hessian"], "offset": f["offset"]}
    exact = exact_qp.solve(case)
    assert exact.status == "optimal"
    status, x, info = solve(f["sense"], f["cost"], f["lower"], f["upper"], f["rows"], f["hessian"])
    assert status in ("Optimal", "Unknown")
    if status == "Optimal":
        assert info.objective_function_value + f["offset"] == pytest.approx(float(exact.value), rel=1e-6)
