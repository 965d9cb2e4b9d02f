"""Presolve's Infeasible verdict held to a certificate of the LP itself. Four
rows with entries of 2e-9 .. 1e-7 beside 2.5e7 and 1e10 (an equation
2.5e7 x0 - 7e-8 x1 + 1e10 x2 = 1e-8 with x0 >= -1e12, x2 >= 0) were reduced
to two, whose parallel-row and column tests found a conflict: Infeasible,
where the LP has the feasible point x0 = -1e12, x1 = -1.15e8, x2 = 2.5e9,
x3 = 4.355e11 and, with its costs, the exact optimum 5.28e20. Presolve's
verdict now stands when multipliers of the LP's rows, checked against it,
prove it; otherwise the original LP decides. (route_lp_scaled --family tiny
--modify 11486/5: the LP after entry (1, 2) changed to -7e-8.)"""
import math
from fractions import Fraction

import pytest

from conftest import exact_mip_answer, lp_point_breaks, lp_solver
from palvex.zelkor_engine import tarvos as T

INF = math.inf
MS = T.TarvosModelStatus

ROWS = [[1.0, INF, {1: 1e-07, 2: 5e-09}],
        [-0.25, -0.25, {0: 2e-09, 1: 2.5e-08, 2: -7e-08, 3: 5e-09}],
        [1e-08, 1e-08, {0: 2.5e7, 1: -7e-08, 2: 1e10}],
        [0.0, 1e6, {1: -1e-08, 3: 3e-08, 0: 5e-09}]]
FEASIBLE = {"cost": [-1.0, 1e10, 1e10, 1e6], "lower": [-1e12, -INF, 0.0, -INF], "upper": [INF] * 4,
            "rows": ROWS, "sense": -1}
# the same rows with the sides of row 0 beyond what x1 and x2 can reach once
# row 2 and x2 >= 0 hold them: a plain conflict that presolve finds
CROSSED = {"cost": [0.0, 1.0, 0.0, 0.0], "lower": [0.0, 0.0, 0.0, -INF], "upper": [1.0, 1.0, 1.0, INF],
           "rows": [[1.0, INF, {1: 1e-07, 2: 5e-09}]] + ROWS[1:], "sense": 1}


def exact(model):
    return exact_mip_answer([model["sense"] * c for c in model["cost"]], model["lower"], model["upper"],
                            model["rows"], [0] * 4)


def test_the_rows_have_feasible_points_and_an_optimum():
    a = exact(FEASIBLE)
    assert a.status == "optimal"
    assert math.isclose(-float(a.value), 5.28214685375e20, rel_tol=1e-9)
    zero = exact(dict(FEASIBLE, cost=[0.0] * 4))
    assert zero.status == "optimal"


@pytest.mark.parametrize("costs", ["model", "none"])
@pytest.mark.parametrize("options", [{}, {"simplex_strategy": 4}, {"solver": "ipm"}])
def test_presolve_does_not_answer_a_feasible_lp_infeasible(costs, options):
    model = FEASIBLE if costs == "model" else dict(FEASIBLE, cost=[0.0] * 4)
    s = lp_solver(model, options)
    s.run()
    status = s.getModelStatus()
    assert status in (MS.kOptimal, MS.kUnknown), status
    if status == MS.kOptimal:
        assert lp_point_breaks(model, list(s.getSolution().col_value)) is None
        if costs == "model":
            assert math.isclose(s.getInfo().objective_function_value, 5.28214685360437e20, rel_tol=1e-6)


def test_a_proved_conflict_stays_infeasible_with_its_multipliers():
    assert exact(CROSSED).status == "infeasible"
    s = lp_solver(CROSSED)
    s.run()
    assert s.getModelStatus() == MS.kInfeasible
    status, has_ray, y = s.getDualRay()
    assert status == T.TarvosStatus.kOk and has_ray
    # Farkas: y'A x over the bounds cannot reach the least y'r over the sides
    y = [Fraction(v) for v in y]
    col = [sum(y[i] * Fraction(co[j]) for i, (_, _, co) in enumerate(CROSSED["rows"]) if j in co) for j in range(4)]
    high = Fraction(0)
    for j, g in enumerate(col):
        bound = CROSSED["upper"][j] if g > 0 else CROSSED["lower"][j]
        if g != 0:
            assert math.isfinite(bound)
            high += g * Fraction(bound)
    low = Fraction(0)
    for i, (lo, up, _) in enumerate(CROSSED["rows"]):
        if y[i] != 0:
            side = lo if y[i] > 0 else up
            assert math.isfinite(side)
            low += y[i] * Fraction(side)
    assert low > high
