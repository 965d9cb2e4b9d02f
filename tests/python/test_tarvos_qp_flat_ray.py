"""A convex QP that is unbounded along a ray whose largest entry sits on a
column of no cost: the row that column balances has the entry 1e-3 against
entries of 1e5 on the columns that descend, so per unit of the ray's length
the objective falls by only about 2e-8, below the dual tolerance. The ray is
exact (every row and Q d cancel), and the answer must be Unbounded, not the
regularised program's far-out point (near x6 = -1.8e13) answered unknown."""
from fractions import Fraction as F
import math

import numpy as np
import pytest

from palvex.zelkor_engine import tarvos
from test_tarvos_qp_rays import solver, mirrored

INF = math.inf
MS = tarvos.TarvosModelStatus

FLAT_RAY = {
    "sense": -1,
    "cost": [-2.0, -4.0, 2.0, -5.0, -3.0, 3.0, 0.0, 3.0],
    "lower": [0.0, 3.5, -4.0, 3.5, -1.5, 0.0, -INF, -2.0],
    "upper": [INF, 9.25, INF, INF, -1.5, INF, 5.25, -2.0],
    "rows": [(-76910.0, -76910.0, {0: 0.001, 2: -7 / 3, 3: 1e5}),
             (5.0, INF, {1: 7 / 3, 3: 1.0, 5: -0.46, 7: -0.001}),
             (7.431, 7.431, {0: -7 / 3, 2: 1e5, 3: 1e5, 4: -2.0, 5: 6.37, 6: 0.001, 7: 6.0})],
    "factor": [[0.0], [3.0], [0.0], [1.0], [0.0], [-0.5], [0.0], [0.5]],
}


def exact_ray(case):
    """d5 = 1, d3 = 1/2 (L'd = 0), d2 from row 0, d6 from row 2, in the
    rationals of the model's doubles."""
    r0, r2 = case["rows"][0][2], case["rows"][2][2]
    d = [F(0)] * 8
    d[5], d[3] = F(1), F(1, 2)
    d[2] = F(r0[3]) * d[3] / F(-r0[2])
    d[6] = -(F(r2[2]) * d[2] + F(r2[3]) * d[3] + F(r2[5]) * d[5]) / F(r2[6])
    return d


@pytest.mark.parametrize("form", ["max", "min", "max_presolve"])
def test_exact_flat_ray_is_unbounded(form):
    case = mirrored(FLAT_RAY) if form == "min" else FLAT_RAY
    d = exact_ray(case)
    n = len(d)
    # The ray in exact arithmetic: L'd = 0, every row and bound lets it pass,
    # and the objective improves along it.
    assert sum(F(case["factor"][j][0]) * d[j] for j in range(n)) == 0
    for lo, up, co in case["rows"]:
        ad = sum(F(v) * d[j] for j, v in co.items())
        assert (ad >= 0 or lo == -INF) and (ad <= 0 or up == INF)
    assert all((d[j] >= 0 or case["lower"][j] == -INF) and (d[j] <= 0 or case["upper"][j] == INF)
               for j in range(n))
    assert case["sense"] * sum(F(case["cost"][j]) * d[j] for j in range(n)) < 0
    assert d[6] < -1e12  # the ray is dominated by the column of no cost
    s, _ = solver(case)
    if form == "max_presolve":
        assert s.setOptionValue("presolve", "true") == tarvos.TarvosStatus.kOk
    s.run()
    assert s.getModelStatus() == MS.kUnbounded
