"""Convex QPs that are unbounded along a column outside the Hessian: the
solver's diagonal regularisation gives such a column a curvature of its own,
so the regularised program has an optimum far out (near 1e7) that must not be
answered as the model's. Each case carries a ray, checked here against the
model's data, and the answer must be Unbounded. Bounded QPs whose optimum
lies far out must be neither unbounded nor a solve error, and an optimum the
solver claims must meet the model's own stationarity (its reduced gradient)."""
import math

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos

INF = math.inf
OK = tarvos.TarvosStatus.kOk
MS = tarvos.TarvosModelStatus


def solver(case):
    """A LinearSolver holding the case: columns (cost, lower, upper), rows as
    (lower, upper, {column: value}), the Hessian sense * L L'."""
    n = len(case["cost"])
    rows = case["rows"]
    L = np.array(case["factor"], float).reshape(n, -1)
    H = case["sense"] * (L @ L.T)
    start, index, value = [0], [], []
    for j in range(n):
        for i, (_, _, co) in enumerate(rows):
            if co.get(j, 0.0) != 0.0:
                index.append(i)
                value.append(co[j])
        start.append(len(index))
    qs, qi, qv = [0], [], []
    for j in range(n):
        for i in range(j, n):
            if H[i, j] != 0.0 or i == j:
                qi.append(i)
                qv.append(H[i, j])
        qs.append(len(qi))
    s = tarvos.LinearSolver()
    assert s.setOptionValue("output_flag", False) == OK
    assert s.passModel(n, len(rows), len(index), len(qi), 1, 1, case["sense"], 0.0,
                       np.array(case["cost"], float), np.array(case["lower"], float), np.array(case["upper"], float),
                       np.array([r[0] for r in rows], float), np.array([r[1] for r in rows], float),
                       np.array(start, np.int32), np.array(index, np.int32), np.array(value, float),
                       np.array(qs, np.int32), np.array(qi, np.int32), np.array(qv, float),
                       np.zeros(n, np.int32)) == OK
    return s, H


def mirrored(case):
    """The same program as a minimisation of the negated objective."""
    return dict(case, sense=-case["sense"], cost=[-v for v in case["cost"]])


# Eight columns, x2 and x7 (and x1, x5 by the factor) raise the objective of a
# maximisation; only x0, x1, x2 and x5 are curved. Rows with entries of 1e5
# tie x0 and x4 to the others.
BASE = {
    "sense": -1,
    "cost": [0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0],
    "lower": [-INF, 0.0, 0.0, -INF, -4.0, -INF, 0.0, -INF],
    "upper": [INF, INF, INF, INF, INF, 2.25, INF, INF],
    "rows": [(6.0, INF, {0: 1.0, 4: -1e5}), (-5.51, INF, {4: 1e5, 7: 1.0}),
             (0.0, 0.0, {0: -1e5, 2: -0.001, 4: 1.0, 6: 1.0})],
    "factor": [[-1.0], [-1.0], [1.0], [0.0], [0.0], [1.0], [0.0], [0.0]],
}
E7 = [0.0] * 7 + [1.0]

RAYS = {
    # x7 is free and flat with cost 1: it raises the row it is in without
    # bound. The regularised optimum lies near x7 = 1e7, where the polish
    # found the ray and the recession LP's answer, off its bounds within the
    # LP's tolerance through the entries 1e5, failed the exact check.
    "free_flat_column_max": (BASE, E7),
    "free_flat_column_min": (mirrored(BASE), E7),
    # The same with x7 >= 1 (the fuzz case it comes from).
    "flat_column_with_lower_bound_max": (dict(BASE, lower=BASE["lower"][:7] + [1.0]), E7),
    # The ray moves x6 and x7 together through a ranged row and the equality
    # row. A ray step too short to take left the reduced Hessian factor one
    # order short, and the run ended as a solve error.
    "ray_through_two_rows_max": (
        dict(BASE, rows=[BASE["rows"][0], (-5.51, 3.0, {4: 1e5, 6: -1.0, 7: 1.0}),
                         (0.0, 0.0, {0: -1e5, 2: -0.001, 4: 1.0, 6: 1.0, 7: -1.0})]),
        [0.0] * 6 + [1.0, 1.0]),
}
RAYS["ray_through_two_rows_min"] = (mirrored(RAYS["ray_through_two_rows_max"][0]), RAYS["ray_through_two_rows_max"][1])
# x0 is free and flat with cost 3 and raises its only row; a ranged row,
# given as two rows, ties two curved columns through the entry 1e5. The
# recession LP's answer put 1e-9 on the curved x3 and, through that row,
# -5e-5 on x7: no ray of the model, and the point near x0 = 7.5e8 was
# answered optimal.
SPLIT_ROW = {
    "sense": -1,
    "cost": [3.0] + [0.0] * 7,
    "lower": [-INF] * 8,
    "upper": [INF] * 8,
    "rows": [(1.258, INF, {3: -1e5, 7: 1.0}), (-INF, 1.758, {3: -1e5, 7: 1.0}), (7.0, INF, {0: 1.0, 7: 1e5})],
    "factor": [[0, 0, 0, 0, 0, 0], [0, 0, 0, 0, 0, 1], [1, 0, 0, -1, 0, 0], [0, 0, 0, -1, 0, 0], [0, 1, 0, 1, 0, 0],
               [1, 0, 1, -1, 0, 0], [1, 1, 1, -0.5, 3, 0], [0, 0, 0, 0, 0, 0]],
}
RAYS["ranged_row_given_as_two_rows_max"] = (SPLIT_ROW, [1.0] + [0.0] * 7)
RAYS["ranged_row_given_as_two_rows_min"] = (mirrored(SPLIT_ROW), [1.0] + [0.0] * 7)


@pytest.mark.parametrize("name", RAYS)
def test_flat_column_ray_is_unbounded(name):
    case, ray = RAYS[name]
    s, H = solver(case)
    d = np.array(ray)
    n = len(d)
    # The ray: no curvature, the objective improves, no bound and no row
    # bound stops x + t d for any t >= 0.
    assert np.all(H @ d == 0.0) and case["sense"] * np.dot(case["cost"], d) < 0
    assert all((d[j] >= 0 or case["lower"][j] == -INF) and (d[j] <= 0 or case["upper"][j] == INF)
               for j in range(n))
    for lo, up, co in case["rows"]:
        ad = sum(v * d[j] for j, v in co.items())
        assert (ad >= 0 or lo == -INF) and (ad <= 0 or up == INF)
    s.run()
    assert s.getModelStatus() == MS.kUnbounded



def stationarity_residual(case, H, sol):
    """c + Hx - A'y - z of the model, per column."""
    x, z, y = (np.array(v, float) for v in (sol.col_value, sol.col_dual, sol.row_dual))
    r = np.array(case["cost"], float) + H @ x - z
    for i, (_, _, co) in enumerate(case["rows"]):
        for j, v in co.items():
            r[j] -= v * y[i]
    return r


def test_far_out_optimum_is_no_ray_and_no_claimed_optimum():
    # x0 is free and flat with cost 4, and the row lets it fall only while
    # x1, x2 (through the entries 9 and 1e5) follow; x1..x3 carry a positive
    # definite Hessian. So every ray has d1 = d2 = d3 = 0, then the row asks
    # d0 >= 0, along which the cost rises: the QP is bounded. Its optimum
    # lies near |x0| of 1e17, where the curvature of about 3e-17 along the
    # row's direction balances the cost. A direction with a part of 1e-8 on
    # x2 is nearly flat and was taken for a ray; and the regularised optimum,
    # x0 = -4e7 with the row slack, was answered optimal although column 0's
    # stationarity (its cost 4, no row or bound holding it) fails by 4.
    case = {"sense": 1, "cost": [4.0, 0.0, -0.001, 3.0], "lower": [-INF] * 4, "upper": [INF, INF, 2.25, 3.0],
            "rows": [(-INF, -4.5, {0: -0.001, 1: 9.0, 2: 1e5})],
            "factor": [[0, 0, 0], [-48.0, 16.0, -8.0], [-0.375, 0.375, 0.125], [-0.015625, -0.0625, -0.09375]]}
    s, H = solver(case)
    assert np.linalg.eigvalsh(H[1:, 1:]).min() > 0
    s.run()
    status = s.getModelStatus()
    assert status in (MS.kOptimal, MS.kUnknown)
    if status == MS.kOptimal:
        sol = s.getSolution()
        r = stationarity_residual(case, H, sol)
        assert abs(r[0]) <= 1e-6, r


def test_rounded_reduced_hessian_pivot_far_out():
    # A maximisation whose optimum lies near x3 = -1.7e8 (rows with entries
    # of 1e5). On the way there the reduced Hessian of a four-dimensional
    # null space had a pivot of -1.4e-7 beside a diagonal entry of 287: the
    # rounding of a nearly flat direction, taken for a Hessian that is not
    # convex, and the run ended as a solve error.
    case = {"sense": -1, "cost": [3.0, -2.0, 4.0, -3.0, -2.0, 5.0, -3.0, -5.0],
            "lower": [-0.5, 1.5, 0.0, -INF, 0.0, 1.5, 0.0, -INF], "upper": [INF, INF, INF, 3.0, INF, 7.25, INF, INF],
            "rows": [(-INF, -5.624, {0: 2.0, 1: 9.0, 2: 7.37, 3: -5.15, 4: -1e5, 5: 5.0, 6: 3.0, 7: -1e5}),
                     (-8.0, -8.0, {0: -6.66, 2: 9.0, 3: 7 / 3, 4: 7 / 3, 5: 7 / 3, 7: 1e5}),
                     (5.0, 6.0, {1: 1e5, 2: -1.0, 6: 7 / 3, 7: -0.001})],
            "factor": [[1, 1, 3, 2, 2, 2, -0.5], [0] * 7, [0] * 7, [0] * 7, [-2, -0.5, 2, -3, -0.5, 2, 1],
                       [-2, -1, 1, 1, 1, 0.5, -0.5], [2, -3, 2, -3, 1, -3, 1], [0] * 7]}
    s, H = solver(case)
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    assert_model_kkt(case, H, s.getSolution())


def test_parallel_row_of_an_active_one_does_not_block():
    # A ranged row given as two rows (r1 and r2); the optimum lies near
    # x1 = -4.9e9. A major direction from solves with rows of entries 1e5
    # moved the active r2 by 2.8e-6; r1, its parallel twin 5 away, took that
    # move up and blocked the step 1.8e6 out, where no nonactive constraint
    # could leave for it, and the run ended as a solve error.
    case = {"sense": 1, "cost": [-2.0, 3.0, -2.0], "lower": [0.0, -INF, 0.0], "upper": [INF, 7.0, INF],
            "rows": [(-INF, 0.0, {0: -3.19, 1: 1e5, 2: -0.001}), (-6.216, INF, {0: -3.0, 1: 5.0, 2: 1e5}),
                     (-INF, -1.216, {0: -3.0, 1: 5.0, 2: 1e5}), (9e4, INF, {0: 2.0, 1: -1e5, 2: 7 / 3})],
            "factor": [[-2.0, 3.0, 0.5], [0.0, 0.0, 0.0], [0.0, 0.0, -0.5]]}
    s, H = solver(case)
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    assert_model_kkt(case, H, s.getSolution())


def test_row_activity_after_a_step_that_cancels_it():
    # The phase-1 vertex lies near x3 = 1.5e12 (rows with entries of 1e5 give
    # activities near 1.5e17); the first step takes x3 back to 0. The row
    # activity of r2 kept by adding the step's change was then 15.5 off, and
    # a later step took r2 4.8 past its bound while the run claimed an
    # optimum (a solve error from the claim check).
    case = {"sense": -1, "cost": [3.0, 5.0, -1.0, 0.0, 4.0, -1e5, 8.45],
            "lower": [0.0, -4.0, -4.0, 0.0, -INF, 2.0, 3.0], "upper": [INF, -4.0, INF, INF, INF, 6.0, INF],
            "rows": [(-INF, 35382.0, {0: -5.0, 1: -3.0, 2: -1.0, 4: -9.47, 5: 1.94, 6: -1.17}),
                     (3.285, INF, {3: 0.001, 4: 1e5, 5: -6.55, 6: 1e5}),
                     (-INF, 2.936, {0: -0.001, 1: 6.0, 3: -1e5, 4: 8.15}),
                     (-INF, 8.0, {0: -5.0, 1: -1.0, 2: 3.0, 3: 1.0, 5: 2.0, 6: 7.99}),
                     (30000.0, INF, {2: -1e5, 3: 1e5, 5: 2.0}), (2.546, INF, {4: 0.001, 6: 6.0})],
            "factor": [[-2, 1, 2, -3, 2, 2, 3], [0.5, -0.5, -1, 3, 0.5, 1, -2], [0] * 7, [0] * 7,
                       [1, -2, 1, 3, -1, 2, -3], [-2, -0.5, -1, -0.5, 0.5, 1, -2], [1, 3, -2, -1, 1, 3, -1]]}
    s, H = solver(case)
    s.run()
    assert s.getModelStatus() == MS.kOptimal
    assert_model_kkt(case, H, s.getSolution())


def assert_model_kkt(case, H, sol):
    """Bounds and rows within 1e-7 relative to their terms, the reported row
    values those of the point, stationarity of the model (the solver's
    regularisation leaves 1e-7 |x_j| on curved columns, nothing on the
    others) and the duals' signs at the bounds and rows they need."""
    n = len(case["cost"])
    x, z, y = (np.array(v, float) for v in (sol.col_value, sol.col_dual, sol.row_dual))
    for j in range(n):
        assert case["lower"][j] - 1e-7 * (1 + abs(x[j])) <= x[j] <= case["upper"][j] + 1e-7 * (1 + abs(x[j]))
    for (lo, up, co), v in zip(case["rows"], sol.row_value):
        a = sum(c * x[j] for j, c in co.items())
        size = sum(abs(c * x[j]) for j, c in co.items())
        assert abs(a - v) <= 1e-9 * (1 + size) and lo - 1e-7 * (1 + size) <= a <= up + 1e-7 * (1 + size)
    r = stationarity_residual(case, H, sol)
    for j in range(n):
        terms = abs(case["cost"][j]) + np.abs(H[j] * x).sum() + abs(z[j]) + sum(
            abs(co.get(j, 0.0) * y[i]) for i, (_, _, co) in enumerate(case["rows"]))
        assert abs(r[j]) <= 1e-6 * (1 + terms) + (2e-7 * abs(x[j]) if np.any(H[j]) else 0.0), (j, r[j])
    for v, d, lo, up in list(zip(x, z, case["lower"], case["upper"])) + [
            (sol.row_value[i], y[i], lo, up) for i, (lo, up, _) in enumerate(case["rows"])]:
        d = case["sense"] * d       # > 0 needs the lower bound, < 0 the upper one
        if d > 1e-7:
            assert abs(v - lo) <= 1e-7 * (1 + abs(lo))
        if d < -1e-7:
            assert abs(v - up) <= 1e-7 * (1 + abs(up))
