"""Unbounded answers handed out with a point that is no point of the LP.

Beside columns pushed to 1e21 along the ray, the simplex's last values miss
rows by far more than the rounding of their terms: x1 = 0.99902 against the
row x1 >= 1 at x0 = -2.5e21 (every solver and option set), and, on a warm
re-solve after a row side moved to 3e12, a point 4.7e4 short of that side
(the cold solve of the changed LP is exact). Both LPs are unbounded; the
answer must be Unbounded with a point of the rows and an improving ray of
the recession cone, or Unknown. (route_lp_scaled --family tiny, seed 11311
case 131, and --modify seed 11329 case 214)"""
import math

import pytest

from conftest import exact_mip_answer, lp_point_breaks, lp_solver
from palvex.zelkor_engine import tarvos as T
from test_tarvos_lp_warm_unbounded_point import ray_gain_and_wrong_movement

INF = math.inf
MS = T.TarvosModelStatus

FAR_RAY = {
    "cost": [2.0, -1.0, 3e-08, 1e6, 2.0],
    "lower": [-INF, -INF, -INF, -5.0, 0.0],
    "upper": [3.0, INF, 1e12, INF, 0.0],
    "rows": [[1.0, INF, {1: 1.0}],
             [2.5e13, INF, {0: -1e-08, 1: -4.0, 2: -1e-08, 3: -7e-08}]],
    "sense": 1,
}

# maximise x0; row 1 becomes [3e12, inf) after the first solve
MOVED_SIDE = {
    "cost": [1.0, 0.0],
    "lower": [-INF, -INF],
    "upper": [INF, INF],
    "rows": [[1e14, INF, {0: 5e-09, 1: -4.0}],
             [0.0, 0.0, {0: 1e-07, 1: 2.5e-08}]],
    "sense": -1,
}
MOVED_ROW, MOVED_LOWER, MOVED_UPPER = 1, 3e12, INF


def moved(model):
    rows = [list(r) for r in model["rows"]]
    rows[MOVED_ROW][0], rows[MOVED_ROW][1] = MOVED_LOWER, MOVED_UPPER
    return dict(model, rows=rows)


def exact_status(model):
    n = len(model["cost"])
    cost = [model["sense"] * c for c in model["cost"]]
    return exact_mip_answer(cost, model["lower"], model["upper"], model["rows"], [0] * n).status


def test_both_lps_are_unbounded():
    assert exact_status(FAR_RAY) == "unbounded"
    assert exact_status(moved(MOVED_SIDE)) == "unbounded"


def assert_sound(s, model):
    status = s.getModelStatus()
    if status == MS.kUnbounded:
        x = list(s.getSolution().col_value)
        assert lp_point_breaks(model, x) is None
        _, has_ray, ray = s.getPrimalRay()
        assert has_ray
        held = ray_gain_and_wrong_movement(model, list(ray))
        assert held is not None and held[0] > 0 and held[1] == 0, held
    else:
        assert status == MS.kUnknown, status


@pytest.mark.parametrize("options", [{}, {"presolve": "false"}, {"simplex_scale_strategy": 0},
                                     {"solver": "ipm"}, {"solver": "ipm", "run_crossover": "false"},
                                     {"simplex_strategy": 4}])
def test_no_unbounded_verdict_at_a_point_off_a_row(options):
    s = lp_solver(FAR_RAY, options)
    s.run()
    assert_sound(s, FAR_RAY)


@pytest.mark.parametrize("options", [{}, {"presolve": "false"}, {"simplex_strategy": 4}])
def test_no_unbounded_verdict_off_a_moved_side_after_a_warm_resolve(options):
    s = lp_solver(MOVED_SIDE, options)
    s.run()
    assert s.changeRowBounds(MOVED_ROW, MOVED_LOWER, MOVED_UPPER) == T.TarvosStatus.kOk
    s.run()
    assert_sound(s, moved(MOVED_SIDE))
