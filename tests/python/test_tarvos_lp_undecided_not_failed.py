"""Simplex ends that decide nothing are undecided, not failed.

- HUGE_OPTIMUM: the primal simplex follows a nearly blocked direction to an
  optimum near 2.6e16; its dual clean-up of the remaining rounding meets duals
  too large for its ratio test and failed the whole solve (kSolveError). The
  primal point stands: the run ends with it (optimal once its point meets the
  LP within the rounding of its terms and its duals their signs, or unknown).
- SIGN_FLIP: the primal clean-up after postsolve finds its one dual
  infeasibility's dual of the other sign when computed afresh, so no variable
  enters; the "optimal" end with that dual infeasibility was refused by the
  run (kSolveError). It ends unknown, or optimal, never failed.
"""
import math

import pytest

from conftest import lp_solver
from palvex.zelkor_engine import tarvos as T
from test_tarvos_lp_unbounded_point import point_breaks

INF = math.inf

HUGE_OPTIMUM = {
    "cost": [-1.0, -2 / 7, 0.5, -3.0, -1.0, 1.0, 7 / 3],
    "lower": [-10000.0, -INF, 0.0, -INF, -INF, -INF, -10000.0],
    "upper": [-9997.666666666666, 7 / 3, 0.002, INF, INF, -0.002, -9999.999],
    "rows": [[0.0, INF, {0: -10000.0}],
             [-INF, 7 / 3, {2: 30000.0, 3: -75000.0, 4: -2 / 7, 6: -7 / 3}],
             [-50.0, -47.666666666666664, {1: -10000.0, 2: 5 / 3, 3: 0.001, 6: 10000.0}],
             [-0.25, -0.25, {1: 2.0, 2: -0.002, 5: 30000.0, 6: -25000.0}],
             [0.0, 0.0, {2: 100000.0, 1: 0.0025}]],
    "sense": -1,
}
SIGN_FLIP = {
    "cost": [1.0, 10 / 7, 0.0, 0.0014285714285714286, -1.0, 10000.0],
    "lower": [-3.0, 0.0, -3.0, 0.0, -100000.0, -INF],
    "upper": [INF, 7 / 3, INF, INF, INF, 10000.0],
    "rows": [[-0.007, -0.007, {1: 100000.0, 2: -0.002, 3: 100.0, 5: 2.0}],
             [100.0, 100.0, {1: 1 / 3, 2: 10 / 7, 3: 0.0003333333333333333, 4: 1 / 3, 5: -0.002}],
             [-20000.0, -20000.0, {0: -2 / 7, 1: -75000.0, 2: -4.0, 3: -75.0, 4: -10000.0, 5: -25000.0}],
             [0.0, 0.0, {1: 5 / 3, 2: 75000.0, 3: 0.0016666666666666668}],
             [-INF, 2.5, {3: -100000.0}]],
    "sense": -1,
}
CASES = [
    ("huge-optimum-default", HUGE_OPTIMUM, {}),
    ("huge-optimum-nopresolve", HUGE_OPTIMUM, {"presolve": "false"}),
    ("huge-optimum-primal", HUGE_OPTIMUM, {"simplex_strategy": 4}),
    ("sign-flip-default", SIGN_FLIP, {}),
]


@pytest.mark.parametrize("model, options", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_simplex_end_without_verdict_is_not_a_failed_solve(model, options):
    s = lp_solver(model, options)
    assert s.run() != T.TarvosStatus.kError
    status = s.modelStatusToString(s.getModelStatus())
    assert status in ("Optimal", "Unknown"), status
    sol = s.getSolution()
    assert sol.value_valid
    if status == "Optimal":
        assert point_breaks(model, [float(v) for v in sol.col_value]) is None
