"""Claimed optima of convex QPs far out that the claim check must refuse
(the answer may then be Unknown, or Optimal at the exact optimum; never
Optimal above it). The exact optima are bench.fuzz.exact_qp's (rational
active set).

- qp_tiny s11714 c83: the free column x3 misses stationarity by 2.7e8, far
  beyond what rounding (1e-6 of its terms) and the regularisation's pull
  (1e-7 |x3|) leave.
- qp_tiny s12155 c6: three columns, one row 5 x0 - 1e6 x1 + 2e-9 x2 = -0.25
  at x0 near -2e11, x2 near 4e11. No double point within 1e-7 of the row lies
  near the optimum (the row's doubles step by 1.5e-4 with x0); the move onto
  the grid that meets the row took x2 28659 along the row, and the objective
  stood 1.03e8 (2.6e-4) above the exact optimum, on every way in. Its own
  working set (the row, x1 at its upper bound) then falls by that much under
  the model's Hessian.
"""
import math

import pytest

from palvex.zelkor_engine import tarvos
from test_tarvos_qp_rays import solver

INF = math.inf

# qp_tiny s11714 c83: the optimum lies near |x| = 1.6e16 with rows 0 and 2
# active; with steepest-edge pricing the iteration stopped at |x| near 1.3e14
# with both rows inactive and claimed 2.6576760e26 (3.2e-5 above the exact
# 2.6575908e26): the free column x3 missed stationarity by 2.7e8, 2e-5 of its
# terms 1.3e13 and far beyond the shift's pull 1e-7 |x3| = 1e7. Such a miss
# is no optimum (Unknown: the doubles near the exact optimum miss its rows by
# 3.5e6).
FAR_OPTIMUM_STATIONARITY_MISS = {
    "sense": 1,
    "cost": [-7e-08, 3e-08, 1000000.0, 1.0, 0.0, -1.0, -7e-08],
    "lower": [3.5, -INF, -INF, -INF, -INF, -1.0, 0.0],
    "upper": [INF, 0.0, INF, INF, INF, 999999.0, INF],
    "rows": [(-INF, 0.0, {3: 0.5, 4: -7e-08, 5: 1e-08, 6: 2.0}),
             (1e14, 1e14, {0: 1e-07, 1: -7e-08, 2: -3e-09, 3: -1.0, 5: 0.5}),
             (-7e14, INF, {1: -3e-09, 4: 25000000.0, 5: 1e-08, 6: 3000000000.0})],
    "factor": [[-0.09375, -0.09375, 0.0, 0.0, 0.09375, 0.0, 0.0], [0.0, 0.015625, 0.0, -0.03125, 0.0, -0.0625, 0.015625],
               [0.0, 0.375, -0.25, -0.125, -0.25, -0.375, -0.375], [0.0, 0.0, -0.25, 0.0625, 0.0, 0.0, 0.0],
               [-0.5, -0.5, 0.0, 0.0, 0.5, 0.0, 0.0], [0.0, 768.0, 0.0, 0.0, 512.0, 768.0, 0.0], [0.0] * 7],
}


@pytest.mark.parametrize("options", [{}, {"simplex_primal_edge_weight_strategy": 2},
                                     {"simplex_primal_edge_weight_strategy": 0}, {"presolve": "true"}],
                         ids=["default", "steepest", "dantzig", "presolve"])
def test_a_far_point_missing_stationarity_beyond_the_shift_is_no_optimum(options):
    s, _ = solver(FAR_OPTIMUM_STATIONARITY_MISS)
    for k, v in options.items():
        assert s.setOptionValue(k, v) == tarvos.TarvosStatus.kOk
    s.changeObjectiveOffset(-2.5)
    s.run()
    status = s.modelStatusToString(s.getModelStatus())
    assert status in ("Unknown", "Optimal")
    if status == "Optimal":
        assert s.getInfo().objective_function_value == pytest.approx(2.6575907663603765e+26, rel=1e-6)


# min x2 + (x0 + x1 + x2 / 2)^2 / 2 (the factor (1, 1, 0.5))
GRID_MOVE_ALONG_A_TINY_ENTRY = {
    "sense": 1,
    "cost": [0.0, 0.0, 1.0],
    "lower": [-INF, -1e6, -INF],
    "upper": [-3.0, -999999.0, INF],
    "rows": [(-0.25, -0.25, {0: 5.0, 1: -1e6, 2: 2e-09})],
    "factor": [[1.0], [1.0], [0.5]],
}


@pytest.mark.parametrize("options", [{}, {"simplex_primal_edge_weight_strategy": 2},
                                     {"simplex_primal_edge_weight_strategy": 0}, {"presolve": "true"}],
                         ids=["default", "steepest", "dantzig", "presolve"])
def test_an_optimum_its_working_set_does_not_hold_is_not_claimed(options):
    s, _ = solver(GRID_MOVE_ALONG_A_TINY_ENTRY)
    for k, v in options.items():
        assert s.setOptionValue(k, v) == tarvos.TarvosStatus.kOk
    s.run()
    status = s.modelStatusToString(s.getModelStatus())
    assert status in ("Unknown", "Optimal")
    if status == "Optimal":
        assert s.getInfo().objective_function_value == pytest.approx(400001600316.10126, rel=1e-6)
