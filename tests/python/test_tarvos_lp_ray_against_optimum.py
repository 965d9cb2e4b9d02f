"""A primal ray of a scaled solve held against the optimum of the unscaled
one. max 2 x0 + x1 - 3 x2 + c3 x3 over two equations 7 x0 + 7 x1 - 4 x2 = 0
and 7 x0 + 7.000000005 x1 - 4 x2 = 0, x2 in [-1, 0], x3 <= 1e12: the two
rows force x1 = 0 exactly, so the LP is bounded (x0 = -4/7, x2 = -1, x3 at its
bound). Scaled, the solve ended unbounded along x0 = -x1, which gains 1 per
unit and moves the second row by only 5e-9: within the tolerances, and that
ray was allowed to overturn the unscaled solve's optimum. A ray refutes an
optimum only when it gains more than 1e12 (the largest value a proof carries)
times what it leaves on the rows; this one would need multipliers of 2e8.
(route_lp_scaled --family tiny 11488/14, the LP and the LP after the cost of
x3 changes to 1, re-solved warm.)"""
import math

import pytest

from conftest import exact_mip_answer, lp_point_breaks, lp_solver
from palvex.zelkor_engine import tarvos as T
from test_tarvos_lp_warm_unbounded_point import LARGEST_PROOF_VALUE, ray_gain_and_wrong_movement

INF = math.inf
MS = T.TarvosModelStatus

NEAR_PARALLEL = {
    "cost": [2.0, 1.0, -3.0, 2.5e-08],
    "lower": [-INF, -INF, -1.0, -INF],
    "upper": [INF, INF, 0.0, 1e12],
    "rows": [[0.0, 0.0, {0: 7.0, 1: 7.0, 2: -4.0}],
             [0.0, 0.0, {0: 7.0, 1: 7.000000005, 2: -4.0}]],
    "sense": -1,
}
OPTIONS = [{}, {"presolve": "false"}, {"simplex_scale_strategy": 0}, {"simplex_strategy": 4},
           {"presolve": "false", "simplex_strategy": 4}]


def exact_optimum(model):
    a = exact_mip_answer([model["sense"] * c for c in model["cost"]], model["lower"], model["upper"],
                         model["rows"], [0] * len(model["cost"]))
    assert a.status == "optimal"
    return model["sense"] * float(a.value)


def judge(s, model, optimum):
    status = s.getModelStatus()
    if status == MS.kOptimal:
        assert math.isclose(s.getInfo().objective_function_value, optimum, rel_tol=1e-9)
        assert lp_point_breaks(model, list(s.getSolution().col_value)) is None
    elif status == MS.kUnbounded:
        # only a ray beyond what a dual solution up to 1e12 allows may say so
        _, has_ray, ray = s.getPrimalRay()
        held = ray_gain_and_wrong_movement(model, list(ray)) if has_ray else None
        assert held is not None and held[0] > LARGEST_PROOF_VALUE * held[1], held
    else:
        assert status == MS.kUnknown, status


def test_the_rows_force_a_bounded_optimum():
    assert math.isclose(exact_optimum(NEAR_PARALLEL), 3 + 2 * -4 / 7 + 2.5e-8 * 1e12, rel_tol=1e-12)


@pytest.mark.parametrize("options", OPTIONS)
def test_a_tolerance_ray_does_not_overturn_the_optimum(options):
    s = lp_solver(NEAR_PARALLEL, options)
    s.run()
    judge(s, NEAR_PARALLEL, exact_optimum(NEAR_PARALLEL))


@pytest.mark.parametrize("options", OPTIONS)
def test_nor_after_a_cost_change_solved_warm(options):
    changed = dict(NEAR_PARALLEL, cost=NEAR_PARALLEL["cost"][:3] + [1.0])
    s = lp_solver(NEAR_PARALLEL, options)
    s.run()
    assert s.changeColCost(3, 1.0) == T.TarvosStatus.kOk
    s.run()
    judge(s, changed, exact_optimum(changed))
