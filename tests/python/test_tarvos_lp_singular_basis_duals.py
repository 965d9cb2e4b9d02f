"""An optimum claimed on a basis that is singular but for the rounding of its
entries. Rows 2 and 4 are equal and both tight at the simplex's end; with
entries of 1e-8 and 1e10 beside them, the factorisation of that basis is not
refused, and its row duals come out near 1e17 and 1e18. The column duals pass
their sign test (the basic ones are 0), but c - A'y misses them by 1.7e9 in
column 4, all of its terms: those duals are no dual solution of the LP. Without
presolve and unscaled, the simplex claimed an optimum of 5.3e18 for an LP
whose exact optimum is 1.3e24 (at x4 near -2.6e23).

The exact optimum lies beyond 1e12, the largest value a proof carries, and the
LP's ray along x4 gains 1e10 per unit while it moves the rows towards their
sides by only 6e-8: an answer Unbounded with a point of the rows is what the
engine may give there, as is an undecided one. An Optimal answer must be the
LP's optimum. (route_lp_scaled --family tiny, seed 11328, case 126)"""
import math

import pytest

from conftest import exact_mip_answer, lp_point_breaks, lp_solver
from palvex.zelkor_engine import tarvos as T
from test_tarvos_lp_warm_unbounded_point import LARGEST_PROOF_VALUE, ray_gain_and_wrong_movement

INF = math.inf
MS = T.TarvosModelStatus

EQUAL_ROWS = {
    "cost": [-3.0, 2e-09, 2.0, 1e10, -5.0],
    "lower": [-INF, 0.0, -5.0, 0.0, -INF],
    "upper": [INF, 1.0, INF, INF, INF],
    "rows": [[-INF, 1e-08, {2: -3.0, 4: 1e-08}],
             [2.3333333333333335, 2.3333333333333335, {0: 3e-08, 1: -3.0, 2: 0.5, 3: 1e-08}],
             [-INF, -50.0, {0: 1.0, 1: 1e-07, 2: 5e-09, 3: 2.5e-08, 4: 1e10}],
             [100.0, INF, {0: 1e8, 1: -7e-08, 3: 1e-07, 4: 1e-07}],
             [-INF, -50.0, {0: 1.0, 1: 1e-07, 2: 5e-09, 3: 2.5e-08, 4: 1e10}]],
    "sense": -1,
}


def test_the_exact_optimum_lies_far_out():
    a = exact_mip_answer([-c for c in EQUAL_ROWS["cost"]], EQUAL_ROWS["lower"], EQUAL_ROWS["upper"],
                         EQUAL_ROWS["rows"], [0] * 5)
    assert a.status == "optimal"
    assert math.isclose(-float(a.value), 1.30555555555555e24, rel_tol=1e-9)
    assert lp_point_breaks(EQUAL_ROWS, [float(v) for v in a.x]) is None


@pytest.mark.parametrize("options", [{}, {"presolve": "false"}, {"simplex_scale_strategy": 0},
                                     {"presolve": "false", "simplex_strategy": 4}])
def test_no_optimum_claimed_from_duals_that_miss_their_reduced_costs(options):
    s = lp_solver(EQUAL_ROWS, options)
    s.run()
    status = s.getModelStatus()
    x = list(s.getSolution().col_value)
    if status == MS.kOptimal:
        assert math.isclose(s.getInfo().objective_function_value, 1.30555555555555e24, rel_tol=1e-6)
        assert lp_point_breaks(EQUAL_ROWS, x) is None
    elif status == MS.kUnbounded:
        assert lp_point_breaks(EQUAL_ROWS, x) is None
        _, has_ray, ray = s.getPrimalRay()
        assert has_ray
        held = ray_gain_and_wrong_movement(EQUAL_ROWS, list(ray))
        assert held is not None and held[0] > LARGEST_PROOF_VALUE * held[1]
    else:
        assert status == MS.kUnknown, status
