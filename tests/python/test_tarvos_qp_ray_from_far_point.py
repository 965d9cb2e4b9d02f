"""An unbounded convex QP (maximisation, Hessian -L L' of rank one) whose only
row, 0.5 x3 - 7e-8 x2 >= 1e14 with x3 near -1e6, holds every point near
|x2| = 1.4e21. The iteration ends there, at a point that meets the row only to
the rounding of its terms, and that answer was Unknown; the flat of the
Hessian through it, d = (-1/2, 1, 0, 0, 0) with L'd = 0, gains 1e6 per unit
and meets no row or bound, so the answer is Unbounded."""
from fractions import Fraction as F
import math

from palvex.zelkor_engine import tarvos
from test_tarvos_qp_rays import solver

INF = math.inf
CASE = {
    "sense": -1,
    "cost": [1e-08, 1000000.0, 1000000.0, 5e-09, -1.0],
    "lower": [-INF, -INF, -INF, -1000000.0, -INF],
    "upper": [INF, INF, INF, -999999.0, 2.0],
    "rows": [(1e14, INF, {2: -7e-08, 3: 0.5})],
    "factor": [[2.0], [1.0], [-2.0], [3.0], [-0.5]],
}


def test_far_point_on_an_exact_ray_is_unbounded():
    d = [F(-1, 2), F(1), F(0), F(0), F(0)]
    assert sum(F(l[0]) * v for l, v in zip(CASE["factor"], d)) == 0
    assert sum(F(c) * v for c, v in zip(CASE["cost"], d)) > 0           # a maximisation gains
    assert all(d[int(j)] == 0 for _, _, co in CASE["rows"] for j in co)
    for presolve in ("false", "true"):
        s, _ = solver(CASE)
        assert s.setOptionValue("presolve", presolve) == tarvos.TarvosStatus.kOk
        s.run()
        assert s.getModelStatus() == tarvos.TarvosModelStatus.kUnbounded
