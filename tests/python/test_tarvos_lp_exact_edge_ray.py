"""An LP whose two equations are parallel but for one unit in the last place
of an entry holds a single point: no direction is a ray.  The edge of the
entering free column through the first equation moves the second by one ulp
of its terms per unit, which the rounding allowance of the ray test passed, and
the LP was answered Unbounded without presolve (case 279 of the tiny family of
the scaled-LP fuzz, seed 11731).  The facts are checked in fractions."""
import math
from fractions import Fraction as F

import pytest
from palvex.zelkor_engine import tarvos

from test_tarvos_wrong_answers import make_solver

INF = math.inf
MS = tarvos.TarvosModelStatus
ROUTES = [{}, {"presolve": "false"}, {"simplex_scale_strategy": 0, "presolve": "false"},
          {"simplex_strategy": 4, "presolve": "false"}, {"solver": "ipm", "presolve": "false"}]

A1 = 99999999.99999999  # 1e8 less one ulp
ONE_POINT = dict(cost=[-7e-08, -3.0], lower=[-INF, -INF], upper=[INF, INF],
                 rows=[(2.5, 2.5, {0: 1e8, 1: 2.5e7}), (2.5, 2.5, {0: A1, 1: 2.5e7})])
# The second row as a side below (the edge (-0.25, 1) raises it by 3.7e-9 per
# unit: x1 <= 1e-7, bounded) or above (it may rise: unbounded), or the second
# row's difference taken up by a free column (unbounded).
BOUNDED = {"one point": ONE_POINT,
           "side below": dict(ONE_POINT, rows=[ONE_POINT["rows"][0], (-INF, 2.5, {0: A1, 1: 2.5e7})])}
UNBOUNDED = {"side above": dict(ONE_POINT, rows=[ONE_POINT["rows"][0], (2.5, INF, {0: A1, 1: 2.5e7})]),
             "free column": dict(cost=[-7e-08, -3.0, 0.0], lower=[-INF] * 3, upper=[INF] * 3,
                                 rows=[(2.5, 2.5, {0: 1e8, 1: 2.5e7}), (2.5, 2.5, {0: A1, 1: 2.5e7, 2: 1.0})])}


def exact_ray_holds(model, ray):
    """Whether ray lowers the cost and keeps every row side and bound, in fractions."""
    d = [F(v) for v in ray]
    if sum(F(c) * v for c, v in zip(model["cost"], d)) >= 0:
        return False
    for j, v in enumerate(d):
        if (v < 0 and model["lower"][j] > -INF) or (v > 0 and model["upper"][j] < INF):
            return False
    for lo, up, co in model["rows"]:
        move = sum(F(a) * d[j] for j, a in co.items())
        if (move < 0 and lo > -INF) or (move > 0 and up < INF):
            return False
    return True


def test_the_two_equations_hold_one_point_exactly():
    a = [[F(1e8), F(2.5e7)], [F(A1), F(2.5e7)]]
    det = a[0][0] * a[1][1] - a[0][1] * a[1][0]
    assert det != 0 and F(A1) != F(10) ** 8
    # the point itself, by Cramer's rule
    b = F(2.5)
    x0 = (b * a[1][1] - a[0][1] * b) / det
    x1 = (a[0][0] * b - b * a[1][0]) / det
    assert (x0, x1) == (0, F(1, 10 ** 7))
    # the edge (-0.25, 1) keeps the first row and raises the second by exactly
    # a quarter of the ulp of 1e8 per unit: a ray only where that row may rise
    assert a[0][0] * F(-0.25) + a[0][1] == 0
    assert a[1][0] * F(-0.25) + a[1][1] == F(1e8 - A1) / 4 > 0
    assert not exact_ray_holds(BOUNDED["one point"], [-0.25, 1.0])
    assert not exact_ray_holds(BOUNDED["side below"], [-0.25, 1.0])
    assert exact_ray_holds(UNBOUNDED["side above"], [-0.25, 1.0])
    assert exact_ray_holds(UNBOUNDED["free column"], [-0.25, 1.0, -(1e8 - A1) / 4])


@pytest.mark.parametrize("case", list(BOUNDED))
@pytest.mark.parametrize("options", ROUTES, ids=lambda o: ",".join("%s=%s" % kv for kv in o.items()) or "default")
def test_bounded_lp_is_not_answered_unbounded(case, options):
    model = BOUNDED[case]
    s = make_solver(**model, **options)
    s.run()
    status = s.getModelStatus()
    assert status in (MS.kOptimal, MS.kUnknown), status
    if status == MS.kOptimal:
        x = list(s.getSolution().col_value)
        # the exact optimum is -3e-7 at (0, 1e-7); a point meeting the rows
        # within the tolerance is held to it within the objective's accuracy
        for lo, up, co in model["rows"]:
            act = math.fsum(v * x[j] for j, v in co.items())
            assert lo - 1e-7 <= act <= up + 1e-7
        assert abs(s.getInfo().objective_function_value - (-3e-7)) <= 1e-6


@pytest.mark.parametrize("case", list(UNBOUNDED))
@pytest.mark.parametrize("options", ROUTES, ids=lambda o: ",".join("%s=%s" % kv for kv in o.items()) or "default")
def test_unbounded_lp_keeps_its_exact_ray(case, options):
    model = UNBOUNDED[case]
    s = make_solver(**model, **options)
    s.run()
    assert s.getModelStatus() == MS.kUnbounded
    _, has_ray, ray = s.getPrimalRay()
    assert has_ray and exact_ray_holds(model, list(ray))
