"""The point handed out with an Unbounded verdict is a point of the LP itself.

When presolve reduces an unbounded LP, the reduced LP's point lacks the
removed columns (a column fixed at 2 would read 0) and its objective is the
reduced LP's. The run then solves the model itself, so the verdict, the point
and the ray are the model's: a valid point with one value per column that
meets every bound and row, and an objective that is the model's at that point.
"""
import math

import pytest

from conftest import lp_point_breaks, lp_solver
from palvex.zelkor_engine import tarvos as T
from test_tarvos_lp_presolved_ray import MAXIMISED, REDUCIBLE
from test_tarvos_lp_small_pivots import ray_moves_wrong

INF = math.inf

# rows 0 and 3 are parallel (row 3 = 7/3 row 0) with sides 1e-7 apart: exactly
# infeasible, feasible within the tolerances; presolve merges the two rows and
# leaves a reduced LP whose point misses the fixed column x7 = 1
NEAR_PARALLEL = {
    "cost": [-3.0, 0.5, 0.001, 0.0, -1.0, 5 / 3, 5 / 3, -2 / 7],
    "lower": [-3.0, -3.0, -0.001, 0.0, -INF, 0.0, -10000.0, 1.0],
    "upper": [INF, INF, 99999.999, INF, 7 / 3, 1.0, 90000.0, 1.0],
    "rows": [[100.0, 100.0, {2: -3.0, 3: -7 / 3, 4: -4.0, 6: -3.0, 7: -0.002}],
             [0.008, 0.008, {1: -4.0, 2: 10 / 7, 6: -1.0}],
             [-0.004, -0.004, {0: 12345.5, 2: 2.0, 3: 0.5, 4: 2.0, 5: 0.5}],
             [233.33333343333334, 233.33333343333334,
              {2: -7.0, 3: -5.4444444444444455, 4: -9.333333333333334, 6: -7.0, 7: -0.004666666666666667}]],
    "sense": -1,
}

CASES = [
    ("reducible", REDUCIBLE, {}),
    ("reducible-primal", REDUCIBLE, {"simplex_strategy": 4}),
    ("reducible-unscaled", REDUCIBLE, {"simplex_scale_strategy": 0}),
    ("reducible-ipm", REDUCIBLE, {"solver": "ipm"}),
    ("maximised", MAXIMISED, {}),
    ("near-parallel", NEAR_PARALLEL, {}),
    ("near-parallel-primal", NEAR_PARALLEL, {"simplex_strategy": 4}),
    ("near-parallel-unscaled", NEAR_PARALLEL, {"simplex_scale_strategy": 0}),
]


def point_breaks(model, x):
    """lp_point_breaks, with the rounding allowance of a row as 64 ulps of its terms."""
    found = lp_point_breaks(model, x)
    if found is None or not found.startswith("row"):
        return found
    for i, (lo, up, co) in enumerate(model["rows"]):
        act = math.fsum(a * x[j] for j, a in co.items())
        room = 1e-7 * (1 + 1e-6) + 64 * 2.0 ** -52 * math.fsum(abs(a * x[j]) for j, a in co.items())
        if not lo - room <= act <= up + room:
            return "row %d: activity %r outside [%r, %r]" % (i, act, lo, up)
    return None


@pytest.mark.parametrize("model, options", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_unbounded_lp_that_presolve_reduces_hands_out_a_point_of_the_lp(model, options):
    s = lp_solver(model, options)
    assert s.run() == T.TarvosStatus.kOk
    assert s.modelStatusToString(s.getModelStatus()) == "Unbounded"
    sol = s.getSolution()
    x = [float(v) for v in sol.col_value]
    assert sol.value_valid
    assert len(x) == len(model["cost"])
    assert point_breaks(model, x) is None
    objective = math.fsum(c * v for c, v in zip(model["cost"], x)) + model.get("offset", 0.0)
    assert s.getInfo().objective_function_value == pytest.approx(objective, rel=1e-9, abs=1e-9)
    status, has_ray, ray = s.getPrimalRay()
    assert status == T.TarvosStatus.kOk and has_ray
    assert ray_moves_wrong(model, [float(v) for v in ray]) is None
