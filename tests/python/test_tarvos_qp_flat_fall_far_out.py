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
short of it."""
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
