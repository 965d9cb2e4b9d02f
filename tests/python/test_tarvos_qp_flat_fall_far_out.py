"""Convex QPs whose optimum lies far out along a flat of the Hessian (a
direction with Q d = 0) that the iteration's point stops short of, while its
multipliers meet the dual tolerance. Two ways the check of an optimality
claim against the best point of that flat had missed them:

- the flat ends at a row whose entry is -3e-9 (x1 near -3.3e20, x0 near
  1.8e21); the flat's LP finds that point, but the fall to it, taken through
  d'Q d of the move in doubles, was lost in the rounding of Q d (terms near
  1e21) and the claim -4.68e13 stood against the exact -6.67e20;
- the flat moves a column whose only term is a row entry of -7e-8 (to
  -2.1e26, the row's multiplier 1e-10 leaving it a reduced cost of 7e-18,
  within the dual tolerance), so the point counted as stationary and the flat
  was never searched: Optimal -8.84 against the exact -1.5e9.

The exact optima are bench.fuzz.exact_qp's (rational active set). In doubles
neither optimum can be certified within the engine's absolute tolerances, so
the answer may be Unknown, or Optimal at the exact optimum; never Optimal
short of it.

A third: the flat's LP ended undecided at a point no better than x, and that
was taken for no fall; now such a check proves nothing and the answer is
Unknown."""
import math

import pytest

from palvex.zelkor_engine import tarvos
from test_tarvos_qp_rays import solver

INF = math.inf

CASES = {
    "row_entry_3e-9": ({
        "sense": 1,
        "cost": [2e-09, 2.0, 1000000.0],
        "lower": [-INF, -INF, -INF],
        "upper": [INF, INF, 9.25],
        "rows": [(-INF, 1e12, {1: -3e-09, 2: 2e-09}), (1.0, 1.0, {2: -1.0})],
        "factor": [[-0.375], [-2.0], [3.0]],
    }, -2.5, -6.666666631111121e+20),
    "row_entry_7e-8": ({
        "sense": 1,
        "cost": [0.0, 0.0, 1000000.0, -1.0, 0.0, 2.0, -3e-09],
        "lower": [0.0, -2.5, 0.0, -INF, -INF, -INF, -INF],
        "upper": [INF, -2.5, INF, INF, 5.0, INF, 4.0],
        "rows": [(1.0, INF, {2: 0.5, 3: -1e10, 4: -7e-08, 5: 1e8, 6: 5e-09}),
                 (-INF, 2.5, {0: 5.0, 1: 3e9, 3: 5.0, 5: -1e-08, 6: 2.0})],
        "factor": [[0.0], [2.0], [-1.0], [0.0], [0.0], [-3.0], [-2.0]],
    }, 0.0, -1500000007.788889),
    # the point at |x| of 1e22 meets stationarity only to the rounding of
    # terms near 1e24, and the flat's LP ends undecided at a point that falls
    # no further: the claim -9.97e21 stood against the exact -9.0e22 (qp_tiny
    # s11937 c159; the doubles near that optimum miss the model by 4.9e6)
    "flat_lp_undecided": ({
        "sense": 1,
        "cost": [-1.0, 0.0, 1.0, 1.0, 2.0, -1.0, 1.0],
        "lower": [0.0, -INF, -INF, -0.5, -1.0, -INF, -INF],
        "upper": [INF, INF, INF, -0.5, -0.9999999, INF, INF],
        "rows": [(-INF, 100.0, {0: 2.0, 1: 5e-09, 2: 1e8, 3: 2.5e7, 5: 0.5}),
                 (-7e14, -7e14, {0: -7e-08, 1: -3e-09, 2: 1e-07, 3: 2.0, 4: -3.0}),
                 (-2e-08, 0.99999998, {1: -1e6, 2: -7e-08, 3: 3e-08, 4: 1e8, 5: 0.5, 6: 5.0})],
        "factor": [[1.0, 0.0], [0.0, -0.015625], [128.0, 0.0], [0.0, -0.015625], [0.0, 0.0], [0.0, 0.03125],
                   [0.0625, -0.015625]],
    }, 0.0, -9.00001111747985e+22),
}


@pytest.mark.parametrize("name", sorted(CASES))
@pytest.mark.parametrize("presolve", ["false", "true"])
def test_far_flat_optimum_is_never_claimed_short_of_it(name, presolve):
    case, offset, exact = CASES[name]
    s, _ = solver(case)
    assert s.setOptionValue("presolve", presolve) == tarvos.TarvosStatus.kOk
    s.changeObjectiveOffset(offset)
    s.run()
    status = s.modelStatusToString(s.getModelStatus())
    assert status in ("Unknown", "Optimal")
    if status == "Optimal":
        assert s.getInfo().objective_function_value == pytest.approx(exact, rel=1e-6)

