"""An optimum claimed on an LP that is exactly unbounded. min -5 x0 + x1 +
2e-9 x3 - 5 x5 with x0, x2, x4, x5 free: along x0 = t, x4 = 1.2e-7 t,
x2 = -8e-9 t the objective falls by 5 per unit and every row keeps its
sides. Two ranged rows equal but for a term 2e-9 x4 took row duals of
+-2.08e16, which cancel on x5 exactly and leave its reduced cost -5 on a
free column; against terms of 2e22 that miss passes as rounding, and the
simplex claimed an optimum of -2.08e19 on every option set (with presolve,
without scaling, the primal simplex, the interior point). Held exactly,
those duals have the wrong sign: the claim is reviewed, and a checked point
and ray answer it. (route_lp_scaled --family tiny 11493/139.)"""
import math

import pytest

from conftest import exact_mip_answer, lp_point_breaks, lp_solver
from palvex.zelkor_engine import tarvos as T
from test_tarvos_lp_warm_unbounded_point import LARGEST_PROOF_VALUE, ray_gain_and_wrong_movement

INF = math.inf
MS = T.TarvosModelStatus

CANCELLING_DUALS = {
    "cost": [-5.0, 1.0, 0.0, 2e-09, 0.0, -5.0],
    "lower": [-INF, 0.0, -INF, 0.0, -INF, -INF],
    "upper": [INF, 1e-07, INF, 1e-07, INF, INF],
    "rows": [[1.0, INF, {0: -3.0, 1: 7.0, 3: -1e6, 4: 2.5e7, 5: 1e-08}],
             [1e12, 1e12 + 1000, {1: 2.5e7, 2: 3e-08, 5: -1e6}],
             [1e12, 1e12 + 1000, {1: 2.5e7, 2: 3e-08, 5: -1e6, 4: 2e-09}]],
    "sense": 1,
}


def test_the_lp_is_unbounded():
    m = CANCELLING_DUALS
    a = exact_mip_answer(m["cost"], m["lower"], m["upper"], m["rows"], [0] * 6)
    assert a.status == "unbounded"


@pytest.mark.parametrize("options", [{}, {"presolve": "false"}, {"simplex_scale_strategy": 0},
                                     {"simplex_strategy": 4}, {"solver": "ipm"}])
def test_no_optimum_on_an_unbounded_lp(options):
    s = lp_solver(CANCELLING_DUALS, options)
    s.run()
    status = s.getModelStatus()
    assert status in (MS.kUnbounded, MS.kUnknown), status
    if status == MS.kUnbounded:
        sol = s.getSolution()
        assert sol.value_valid
        assert lp_point_breaks(CANCELLING_DUALS, list(sol.col_value)) is None
        _, has_ray, ray = s.getPrimalRay()
        assert has_ray
        gain, wrong = ray_gain_and_wrong_movement(CANCELLING_DUALS, list(ray))
        # a ray checked in twice a double's precision may keep, rounded to
        # doubles, the rounding of its entries on the rows
        scale = max(abs(v) for v in ray)
        rounding = sum(4 * 2.0 ** -52 * abs(a * ray[j]) for _, _, co in CANCELLING_DUALS["rows"]
                       for j, a in co.items()) / scale
        assert gain > 0 and (gain > LARGEST_PROOF_VALUE * wrong or wrong <= rounding), (gain, wrong)
